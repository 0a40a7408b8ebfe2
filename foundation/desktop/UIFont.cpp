/*
 * Keeps one font, built on first use; a reference from GetUIFont shows whatever SetUIFont assigns
 * later.
 */
#include "foundation/desktop/UIFont.h"

namespace zt {
namespace {

TFontDescription& SharedUIFont() {
  static TFontDescription font{"Sans Serif", 9, 0};
  return font;
}

}  // namespace

const TFontDescription& GetUIFont() { return SharedUIFont(); }

void SetUIFont(const TFontDescription& font) { SharedUIFont() = font; }

}  // namespace zt
