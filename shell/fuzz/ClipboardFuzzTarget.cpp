/*
 * Classifies the raw bytes as text and aborts, which libFuzzer reports as a crash, when the format
 * is out of range, disagrees about emptiness or changes on a second call.
 */
#include "shell/fuzz/ClipboardFuzzTarget.h"

#include <cstdlib>
#include <string_view>

#include "shell/desktop/ClipboardFormat.h"

namespace zt {

int FuzzClipboardText(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TClipboardFormat format = ClassifyClipboardText(text);
  if (format > TClipboardFormat::cfPluginParam || (format == TClipboardFormat::cfNothing) != text.empty() ||
      ClassifyClipboardText(text) != format)
    std::abort();
  return 0;
}

}  // namespace zt
