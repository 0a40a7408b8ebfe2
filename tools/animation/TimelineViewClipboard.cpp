// The timeline view and the clipboard: a key's value or a value with all its keys copied from the row under a point,
// and pasted onto a row whose value is of the same kind (complex, colour or any other).

#include <cstddef>
#include <string>

#include "foundation/UpdateBracket.h"
#include "shell/desktop/ClipboardManager.h"
#include "tools/animation/TimelineView.h"
#include "values/AnimatedValueText.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {

namespace {

// The undo step of a paste.
constexpr char kPasteKeyDescription[] = "Paste Key";

TClipboardFormat ValueFormat(IAnimatedObject& value) {
  if (dynamic_cast<IComplexValue*>(&value) != nullptr) return TClipboardFormat::cfComplex;
  if (dynamic_cast<IColorValue*>(&value) != nullptr) return TClipboardFormat::cfColor;
  return TClipboardFormat::cfText;
}

}  // namespace

IAnimatedObject* TTimelineView::ValueAt(QPoint p) const {
  const int row = RowAt(p.y());
  return row >= 0 ? ValueOf(row) : nullptr;
}

bool TTimelineView::CanCopyAtPos(QPoint p) const { return ValueAt(p) != nullptr; }

void TTimelineView::CopyAtPos(QPoint p) {
  IAnimatedObject* value = ValueAt(p);
  if (value == nullptr) return;
  const int key = KeyAt(RowAt(p.y()), p.x());
  ClipboardManager().SetContents(key >= 0 ? value->Key(key)->Text() : value->Text(), ValueFormat(*value));
}

bool TTimelineView::CanPasteAtPos(QPoint p) const {
  IAnimatedObject* value = ValueAt(p);
  return value != nullptr && ClipboardManager().Format() == ValueFormat(*value);
}

void TTimelineView::PasteAtPos(QPoint p) {
  if (!CanPasteAtPos(p)) return;
  IAnimatedObject& value = *ValueAt(p);
  const std::string text = ClipboardManager().Contents();
  // A text that goes on after its first value is a whole animated value with its keys.
  std::size_t end = 0;
  ReadKeyValueText(text, end, text.size());
  IAnimationController& controller = *value.Controller();
  Bracketed([&] {
    TUpdateBracket bracket(controller, kPasteKeyDescription);
    if (end < text.size()) {
      value.SetText(text);
    } else {
      int key = KeyAt(RowAt(p.y()), p.x());
      if (key < 0) key = value.InsertKey(XToFrame(p.x()));
      value.Key(key)->SetText(text);
    }
  }, kPasteKeyDescription);
  UpdateHorzRange();
  Repaint();
}

}  // namespace zt
