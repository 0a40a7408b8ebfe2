/*
 * Merges menu trees and turns the result into Qt menus. Add and AddAction put a tree together,
 * MergeMenu combines a second tree into it in place, and BuildMenuBar walks the result through
 * BuildMenu and ActionOf. Merging and copying call each other, so a copied item brings its whole
 * subtree. The Qt menus are a snapshot: later changes to the tree don't reach them, while shared
 * actions stay live.
 */
#include "shell/MenuModel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "controls/widgets/AdvImageList.h"

namespace zt {
namespace {

// A copy of Source that keeps its action or, without one, its own texts and state; subitems come by merging.
std::unique_ptr<TMenuItem> CopyItem(const TMenuItem& source) {
  auto copy = std::make_unique<TMenuItem>();
  if (source.Action != nullptr) {
    copy->Action = source.Action;
  } else {
    copy->Caption = source.Caption;
    copy->Hint = source.Hint;
    copy->ImageIndex = source.ImageIndex;
    copy->GroupIndex = source.GroupIndex;
    copy->Checked = source.Checked;
    copy->Enabled = source.Enabled;
    copy->ShortCut = source.ShortCut;
    copy->RadioItem = source.RadioItem;
    copy->Visible = source.Visible;
    copy->OnClick = source.OnClick;
  }
  // The copy has no items yet, so each subitem lands at the end in source order, whatever its
  // group index.
  MergeMenu(*copy, source, nullptr);
  return copy;
}

QAction* ActionOf(QMenu& menu, const TMenuItem& item, const TAdvImageList* images) {
  // A shared action is returned untouched, so the item's own Enabled or Visible has no effect on
  // it.
  if (item.Action != nullptr) return item.Action;
  auto* action = new QAction(&menu);
  if (item.IsSeparator()) {
    action->setSeparator(true);
  } else {
    action->setText(QString::fromStdString(item.Caption));
    action->setStatusTip(QString::fromStdString(LongHint(item.Hint)));
    action->setShortcut(item.ShortCut);
    action->setCheckable(item.Checked || item.RadioItem);
    action->setChecked(item.Checked);
    action->setEnabled(item.Enabled);
    if (images != nullptr && item.ImageIndex >= 0 && item.ImageIndex < images->Count())
      action->setIcon(images->Icon(item.ImageIndex));
    // The lambda holds its own copy of OnClick, so the action still works after the item is gone.
    if (item.OnClick) QObject::connect(action, &QAction::triggered, action, [click = item.OnClick] { click(); });
  }
  action->setVisible(item.Visible);
  return action;
}

}  // namespace

TMenuItem& TMenuItem::Add(std::string caption, int groupIndex) {
  auto item = std::make_unique<TMenuItem>();
  item->Caption = std::move(caption);
  item->GroupIndex = groupIndex;
  Items.push_back(std::move(item));
  // The reference survives later additions, because a growing vector moves only the owning
  // pointers.
  return *Items.back();
}

TMenuItem& TMenuItem::AddAction(QAction& action, int groupIndex) {
  TMenuItem& item = Add({}, groupIndex);
  item.Action = &action;
  return item;
}

TMenuItem* TMenuItem::FindGroup(int groupIndex) {
  for (auto& item : Items)
    if (item->GroupIndex == groupIndex) return item.get();
  return nullptr;
}

TMenuItem* TMenuItem::FindCaption(const std::string& caption) {
  for (auto& item : Items) {
    // An item is tested before its subitems, and its subtree before the next sibling. Captions
    // must match exactly, including any '&'.
    if (item->Caption == caption) return item.get();
    if (TMenuItem* found = item->FindCaption(caption)) return found;
  }
  return nullptr;
}

// Both lists should ascend by group index, since p never moves back. With groups 0, 9 in dest and
// 5, 5 in source, the result is 0, 5, 5, 9.
void MergeMenu(TMenuItem& dest, const TMenuItem& source, const TMenuItem* keep) {
  std::size_t p = 0;
  for (const auto& s : source.Items) {
    while (p < dest.Items.size() && dest.Items[p]->GroupIndex < s->GroupIndex) ++p;
    if (p < dest.Items.size() && dest.Items[p]->GroupIndex == s->GroupIndex) {
      // p stays here, so further source items of this group are dropped too.
      if (dest.Items[p].get() == keep) continue;
      MergeMenu(*dest.Items[p], *s, keep);
      ++p;
    } else {
      dest.Items.insert(dest.Items.begin() + static_cast<std::ptrdiff_t>(p), CopyItem(*s));
      ++p;
    }
  }
}

void BuildMenu(QMenu& menu, const TMenuItem& item, const TAdvImageList* images,
               const std::function<void()>& aboutToShow) {
  if (aboutToShow) QObject::connect(&menu, &QMenu::aboutToShow, &menu, aboutToShow);
  for (const auto& child : item.Items) {
    if (child->Items.empty()) {
      menu.addAction(ActionOf(menu, *child, images));
      continue;
    }
    auto* sub = new QMenu(QString::fromStdString(child->Caption), &menu);
    if (images != nullptr && child->ImageIndex >= 0 && child->ImageIndex < images->Count())
      sub->setIcon(images->Icon(child->ImageIndex));
    sub->menuAction()->setStatusTip(QString::fromStdString(LongHint(child->Hint)));
    sub->menuAction()->setVisible(child->Visible);
    BuildMenu(*sub, *child, images, aboutToShow);
    menu.addMenu(sub);
  }
}

void BuildMenuBar(QMenuBar& bar, const TMenuItem& root, const TAdvImageList* images,
                  const std::function<void()>& aboutToShow) {
  for (const auto& top : root.Items) {
    auto* menu = new QMenu(QString::fromStdString(top->Caption), &bar);
    menu->menuAction()->setVisible(top->Visible);
    BuildMenu(*menu, *top, images, aboutToShow);
    bar.addMenu(menu);
  }
}

std::string LongHint(const std::string& hint) {
  // Only the first bar splits: "a|b|c" gives "b|c", and "a|" gives an empty text.
  const auto bar = hint.find('|');
  return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

}  // namespace zt
