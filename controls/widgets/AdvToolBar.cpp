/*
 * Turns a bar's labels and controls into groups that can be hidden one by one and shown in two
 * styles. Loaded sorts the children into items and builds the context menu from them; Arrange then
 * walks the items from left to right, each placing its own widgets and returning the width it
 * used. Menu clicks and visibility changes lead back to Arrange and then to OnChange, while
 * Serialize sets the stored state directly and arranges once at the end. Positions are carried
 * from one arrangement to the next, so each works from where the widgets stand.
 */
#include "controls/widgets/AdvToolBar.h"

#include <QContextMenuEvent>
#include <algorithm>
#include <cstdlib>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/widgets/SmallControls.h"
#include "foundation/settings/SettingSerializer.h"

namespace zt {
namespace {

// Pixels at 96 DPI by style: small icons, large icons with text.
struct TLayout {
  // Side of a lone image button, and the height within which other controls are centred.
  int RowSize;
  int LeftMargin;
  // Added before a group with a divider, on top of GroupGap, when a visible group precedes it.
  int DividerGap;
  int GroupGap;
  int BarHeight;
};
// Indexed by the numeric value of the style, so the order of the entries must follow the
// enumeration.
constexpr TLayout kLayouts[] = {{26, 2, 0, 4, 30}, {40, 8, 24, 8, 60}};
constexpr int kTopMargin = 2;
constexpr int kDividerShift = 4;
constexpr int kDividerWidth = 4;  // not scaled
constexpr int kDividerThreshold = 20;
constexpr int kDividerMinimumX = 10;  // not scaled

const TLayout& LayoutOf(TAdvToolBarStyle style) { return kLayouts[static_cast<int>(style)]; }

}  // namespace

// ---- TAdvToolBarItem ----

TAdvToolBarItem::TAdvToolBarItem(TAdvToolBar& bar, QLabel& caption)
    : FBar(bar),
      FCaption(caption),
      FBevel(new TAdvBevel(&bar)),
      FVisible(!caption.isHidden()),
      FCaptionShown(std::find(bar.FHiddenCaptions.begin(), bar.FHiddenCaptions.end(), &caption) ==
                    bar.FHiddenCaptions.end()) {
  FBevel->setFrameStyle(QFrame::VLine | QFrame::Sunken);
  FBevel->hide();
}

// The bevel is a child of the bar, so without this a second Loaded would leave the old dividers
// standing there.
TAdvToolBarItem::~TAdvToolBarItem() { delete FBevel; }

void TAdvToolBarItem::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  FBar.LayoutChanged();
}

void TAdvToolBarItem::AddControl(QWidget* control) {
  FControls.push_back(control);
  // Arrange takes the front control as the leftmost one when it aligns the group in the small
  // style.
  std::stable_sort(FControls.begin(), FControls.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
}

bool TAdvToolBarItem::IsSingleImageButton() const {
  if (FControls.size() != 1) return false;
  const auto* button = dynamic_cast<const TAdvSpeedButton*>(FControls.front());
  return button != nullptr && button->Images() != nullptr &&
         (button->Images() == FBar.FLargeImages || button->Images() == FBar.FSmallImages);
}

int TAdvToolBarItem::Arrange(int x) {
  const TAdvToolBarStyle style = FBar.FStyle;
  const bool small = style == TAdvToolBarStyle::tbsSmallIcons;
  const int s = ScaleDpi(FBar, LayoutOf(style).RowSize);
  const int t = ScaleDpi(FBar, kTopMargin);
  int left;
  int width;
  if (small) {
    // Places the hidden caption so that the first control lands on x. With the caption at 10, the
    // control at 22 and x 100, left is 88 and the control goes to 88 + 22 - 10 = 100.
    left = FControls.empty() ? x : x - (FControls.front()->x() - FCaption.x());
    if (FHasDividerOnLeft) left += ScaleDpi(FBar, kDividerShift);
    width = 0;
  } else {
    left = x;
    width = FCaption.width();
  }
  // Read before the caption moves: the controls keep their distance from it, which lets the group
  // return to its place when the style changes back.
  const int oldLabelLeft = FCaption.x();
  FCaption.move(left, FCaption.y());
  FCaption.setVisible(FVisible && !small && FCaptionShown);
  FBevel->setVisible(FHasDividerOnLeft && small && x > kDividerMinimumX);
  FBevel->setGeometry(x, 2 * t, kDividerWidth, s - 2 * t);
  if (IsSingleImageButton()) {
    auto* button = static_cast<TAdvSpeedButton*>(FControls.front());
    button->SetImages(small ? FBar.FSmallImages : FBar.FLargeImages);
    button->setGeometry(button->x(), t, s, s);
  }
  for (QWidget* control : FControls) {
    control->setGeometry(left + control->x() - oldLabelLeft, t + (s - control->height()) / 2, control->width(),
                         control->height());
    control->setVisible(FVisible);
    // With the caption hidden, the width reaches from x to the farthest right edge and so includes
    // the divider's shift; a group without controls takes 0.
    if (small) width = std::max(width, control->x() + control->width() - x);
  }
  return width;
}

// ---- TAdvToolBar ----

TAdvToolBar::TAdvToolBar(QWidget* parent) : TAdvPanel(parent) {
  // In a box layout the bar keeps the height its style gives it (Arrange).
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TAdvToolBar::sizeHint() const { return {width(), height()}; }

TAdvToolBar::~TAdvToolBar() = default;

// Items look up this list when they are created, so call it before Loaded.
void TAdvToolBar::HideCaption(QLabel& label) { FHiddenCaptions.push_back(&label); }

// Labels make the groups (in the order of their left edges); a group has a divider when a clear gap separates it
// from the label before; every other control joins the group whose label centre is nearest (the earlier on ties).
void TAdvToolBar::Loaded() {
  FItems.clear();
  FPopupMenu.clear();
  std::vector<QWidget*> others;
  // A copy: every group adds its divider to the bar's children.
  const QObjectList objects = children();
  for (QObject* object : objects) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || widget->isWindow() || dynamic_cast<TAdvBevel*>(widget) != nullptr) continue;
    if (widget == OpenGLWindowContainer()) continue;
    if (auto* label = qobject_cast<QLabel*>(widget))
      FItems.push_back(std::make_unique<TAdvToolBarItem>(*this, *label));
    else
      others.push_back(widget);
  }
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& a, const auto& b) { return a->FCaption.x() < b->FCaption.x(); });
  int previousRight = 0;
  for (const auto& item : FItems) {
    // At 96 DPI, after a label ending at 60, one starting at 85 gets a divider and one at 80 does
    // not.
    item->FHasDividerOnLeft = previousRight + ScaleDpi(*this, kDividerThreshold) < item->FCaption.x();
    previousRight = item->FCaption.x() + item->FCaption.width();
  }
  for (QWidget* control : others) {
    TAdvToolBarItem* nearest = nullptr;
    int nearestDistance = 0;
    for (const auto& item : FItems) {
      const QLabel& label = item->FCaption;
      const int distance = std::abs(label.width() / 2 + label.x() - (control->width() / 2 + control->x()));
      if (nearest == nullptr || distance < nearestDistance) {
        nearest = item.get();
        nearestDistance = distance;
      }
    }
    // In a bar without labels the controls join no group, and Arrange leaves them where they are.
    if (nearest != nullptr) nearest->AddControl(control);
  }
  const auto addItem = [this](const QString& text) {
    QAction* action = FPopupMenu.addAction(text);
    action->setCheckable(true);
    action->setChecked(true);
    // The tag equals the action's index in the menu. With three groups they are 0 to 2, the
    // separator is 3 and the styles are 4 and 5; MenuItemClick and Arrange count on this order.
    const int tag = static_cast<int>(FPopupMenu.actions().size()) - 1;
    action->setData(tag);
    connect(action, &QAction::triggered, this, [this, tag] { MenuItemClick(tag); });
  };
  for (const auto& item : FItems) addItem(item->FCaption.text());
  FPopupMenu.addSeparator()->setData(Count());
  addItem("Small Icons");
  addItem("Large Icons with Text");
  Arrange();
}

void TAdvToolBar::SetStyle(TAdvToolBarStyle value) {
  if (value == FStyle) return;
  FStyle = value;
  Arrange();
  Changed();
}

void TAdvToolBar::MenuItemClick(int tag) {
  if (tag < Count()) return Items(tag).SetVisible(!Items(tag).Visible());
  if (tag == Count() + 1) return SetStyle(TAdvToolBarStyle::tbsSmallIcons);
  if (tag == Count() + 2) SetStyle(TAdvToolBarStyle::tbsLargeIconsWithText);
}

void TAdvToolBar::Arrange() {
  const TLayout& layout = LayoutOf(FStyle);
  int x = ScaleDpi(*this, layout.LeftMargin);
  bool afterVisible = false;
  const QList<QAction*> actions = FPopupMenu.actions();
  for (int i = 0; i < Count(); ++i) {
    TAdvToolBarItem& item = Items(i);
    if (item.FHasDividerOnLeft && afterVisible) {
      x += ScaleDpi(*this, layout.DividerGap);
      // Cleared so that hidden groups with dividers, following one another, add the gap once and
      // not each time.
      afterVisible = false;
    }
    const int width = item.Arrange(x);
    if (item.FVisible) {
      x += width + ScaleDpi(*this, layout.GroupGap);
      afterVisible = true;
    }
    if (i < actions.size()) actions[i]->setChecked(item.FVisible);
  }
  // The last group's gap stands for the right margin.
  FContentWidth = x - (afterVisible ? ScaleDpi(*this, layout.GroupGap) : 0) + ScaleDpi(*this, layout.LeftMargin);
  // False until Loaded has filled the menu, since the style entries do not exist before.
  if (actions.size() >= Count() + 3) {
    actions[Count() + 1]->setChecked(FStyle == TAdvToolBarStyle::tbsSmallIcons);
    actions[Count() + 2]->setChecked(FStyle == TAdvToolBarStyle::tbsLargeIconsWithText);
  }
  const int height = ScaleDpi(*this, layout.BarHeight);
  if (height == this->height()) return;
  // A bar at the top of its parent takes the parent's height along.
  QWidget* parent = parentWidget();
  // Must precede the bar's own resize, as the difference is taken from its old height: going from
  // 30 to 60 makes the parent 30 taller, leaving the space below the bar unchanged.
  if (parent != nullptr && ChildAlign(*this) == TAlign::alTop)
    parent->resize(parent->width(), parent->height() + height - this->height());
  resize(width(), height);
  updateGeometry();
  if (parent != nullptr) RealignChildren(*parent);
}

void TAdvToolBar::Serialize(TStructuredSerializer& s) {
  // LayoutChanged does nothing while this is set; the guard below clears it even when reading
  // throws.
  FIsSerializing = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } done{FIsSerializing};
  const int stored = s.SerializeInteger("Style", static_cast<int>(FStyle));
  // Only the two styles index the layout table: any other stored value keeps the current style.
  if (stored == 0 || stored == 1) FStyle = static_cast<TAdvToolBarStyle>(stored);
  for (const auto& item : FItems) {
    // Visibility is kept under the caption's text, so Loaded must have made the items first.
    // FVisible is set directly, without an Arrange and OnChange for each group.
    s.SerializeObject(item->FCaption.text().toStdString(), [&item](TStructuredSerializer& object) {
      item->FVisible = object.SerializeBool("Visible", item->FVisible);
    });
  }
  Arrange();
}

void TAdvToolBar::Changed() {
  if (OnChange) OnChange();
}

void TAdvToolBar::LayoutChanged() {
  if (FIsSerializing) return;
  Arrange();
  Changed();
}

void TAdvToolBar::contextMenuEvent(QContextMenuEvent* event) { FPopupMenu.exec(event->globalPos()); }

}  // namespace zt
