#pragma once
// Menus as plain data, so that the hidden main form's menu can be merged into every document window's own menu
// by group index and each window builds its menu bar from the result. An item with an action shares the main
// form's QAction (its texts, state and shortcut come from the action); an item without one carries its own.
//
// Main thread only.

#include <QKeySequence>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QObject;

namespace zt {

class TAdvImageList;

struct TMenuItem {
  std::string Caption;  // "-" for a separator
  std::string Hint;
  int ImageIndex = -1;
  int GroupIndex = 0;
  QKeySequence ShortCut;
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
  bool RadioItem = false;
  std::function<void()> OnClick;
  QAction* Action = nullptr;  // not owned
  std::vector<std::unique_ptr<TMenuItem>> Items;

  // Appends an item and returns it.
  TMenuItem& Add(std::string caption, int groupIndex = 0);
  TMenuItem& AddSeparator(int groupIndex = 0) { return Add("-", groupIndex); }
  // Appends an item that shares Action.
  TMenuItem& AddAction(QAction& action, int groupIndex = 0);
  bool IsSeparator() const { return Caption == "-"; }
  // The first top-level item with the group index; nullptr when none.
  TMenuItem* FindGroup(int groupIndex);
  // The first item (anywhere below) with the caption; nullptr when none.
  TMenuItem* FindCaption(const std::string& caption);
};

// Merges the items of Source into Dest by group index: items of Dest with a smaller group index are passed over;
// an item of Dest with the same group index gets the source item's subitems merged into it, except the document's
// own first menu (Keep), which drops the source item; any other source item is copied in at its place.
void MergeMenu(TMenuItem& dest, const TMenuItem& source, const TMenuItem* keep);

// Fills Bar with one menu per top-level item of Root. Items with an action add that action; the others get a new
// action owned by their menu, showing the item's image from Images (may be nullptr). AboutToShow runs before any
// menu opens.
void BuildMenuBar(QMenuBar& bar, const TMenuItem& root, const TAdvImageList* images,
                  const std::function<void()>& aboutToShow);
// Fills Menu with the items (the same rules).
void BuildMenu(QMenu& menu, const TMenuItem& item, const TAdvImageList* images,
               const std::function<void()>& aboutToShow);

// The long part of a hint "short|long" (the whole hint without a bar).
std::string LongHint(const std::string& hint);

}  // namespace zt
