/*
 * Shows the one editor that suits the current timeline selection. UpdateBar walks the rows,
 * collects the selected nodes in FNodes and their selected keys in FKeys, and reduces the editor
 * kinds of the single rows to one. It then keeps or replaces FEditor and has it refresh from the
 * new selection.
 */
#include "tools/animation/TimelineBar.h"

#include <QResizeEvent>
#include <optional>

#include "tools/animation/TimelineEditors.h"
#include "tools/animation/TimelineTree.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {

namespace {

// A value row whose keys are selected: its value and the node that knows which keys.
const TKeysTimelineNode* KeysRow(const TTimelineNode& node) {
  if (node.Selected() != TTimelineNodeSelected::tsKeys) return nullptr;
  const auto* row = dynamic_cast<const TKeysTimelineNode*>(&node);
  return row != nullptr && row->Animated() != nullptr ? row : nullptr;
}

}  // namespace

TTimelineEditorKind EditorClassFor(const TTimelineNode& node) {
  using enum TTimelineEditorKind;
  const TKeysTimelineNode* row = KeysRow(node);
  if (row == nullptr) return ekRange;
  IAnimatedObject* value = row->Animated();
  if (dynamic_cast<IOrdinalValue*>(value) != nullptr) {
    // Asked before IsBool, so a row with a list of names gets the list editor in either case.
    if (node.EnumStrings() != nullptr) return ekEnum;
    return node.IsBool() ? ekBool : ekInt;
  }
  if (dynamic_cast<IFloatValue*>(value) != nullptr) return ekFloat;
  if (dynamic_cast<IComplexValue*>(value) != nullptr) return ekComplex;
  if (dynamic_cast<IColorValue*>(value) != nullptr) return ekColor;
  return ekRange;
}

TTimelineBar::TTimelineBar(QWidget* parent) : QWidget(parent) {}

TTimelineBar::~TTimelineBar() = default;

void TTimelineBar::UpdateBar(const std::vector<TTimelineNode*>& rows) {
  using enum TTimelineEditorKind;
  FKeys.clear();
  FNodes.clear();
  std::optional<TTimelineEditorKind> chosen;
  for (TTimelineNode* node : rows) {
    if (node == nullptr || node->Selected() == TTimelineNodeSelected::tsNone) continue;
    FNodes.push_back(node);
    const TTimelineEditorKind kind = EditorClassFor(*node);
    if (!chosen) {
      // Ranges win over everything and mixed value kinds fall back to ekKeyOnly. An int row and
      // then a float row give ekKeyOnly with the keys of both; a range row after them gives
      // ekRange and empties FKeys, and no later row changes that.
      chosen = kind;
    } else if (kind != *chosen && *chosen != ekRange) {
      // Once ranges are edited, keys selected with them are only moved with their rows.
      if (kind == ekRange) {
        chosen = ekRange;
        FKeys.clear();
      } else {
        chosen = ekKeyOnly;
      }
    }
    if (*chosen == ekRange) continue;
    if (const TKeysTimelineNode* row = KeysRow(*node)) {
      IAnimatedObject* value = row->Animated();
      for (int i = 0; i < value->KeyCount(); ++i)
        if (row->KeySelected(i)) FKeys.push_back(value->Key(i));
    }
  }
  // One list can stand only for rows whose lists are the same.
  if (chosen == ekEnum) {
    // Not null here: ekEnum survives the loop only if every selected row had a list.
    const std::vector<std::string>* first = FNodes.front()->EnumStrings();
    for (std::size_t i = 1; i < FNodes.size(); ++i) {
      const std::vector<std::string>* other = FNodes[i]->EnumStrings();
      if (other == nullptr || *other != *first) {
        chosen = ekKeyOnly;
        break;
      }
    }
  }
  // An editor of the same kind is reused; an empty selection leaves none.
  if (FEditor && (!chosen || FEditor->Kind() != *chosen)) FEditor.reset();
  if (chosen && !FEditor) {
    FEditor = TTimelineEditor::Create(*chosen, *this);
    // A new editor must be laid out here, since resizeEvent comes only when the bar itself changes
    // size.
    FEditor->Resize();
  }
  UpdateEditor();
}

void TTimelineBar::UpdateEditor() {
  if (FEditor) FEditor->Update();
}

void TTimelineBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (FEditor) FEditor->Resize();
}

}  // namespace zt
