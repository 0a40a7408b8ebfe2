/*
 * Lays out child widgets against the edges of their parent, and keeps each child's alignment and
 * anchors as dynamic properties on the widget itself. AddWidget stores the alignment twice, in the
 * child's property and in the layout's own item list; setGeometry, Align and Neighbour read only
 * the list, so a later SetChildAlign alone moves nothing. RealignChildren repeats the placement at
 * once after a child has changed its size.
 */
#include "controls/widgets/AlignLayout.h"

#include <QVariant>
#include <QWidget>
#include <QWidgetItem>

namespace zt {
namespace {

constexpr const char* kAlignProperty = "ztAlign";
constexpr const char* kAnchorsProperty = "ztAnchors";

}  // namespace

TAlign ChildAlign(const QWidget& child) {
  const QVariant align = child.property(kAlignProperty);
  return align.isValid() ? static_cast<TAlign>(align.toInt()) : TAlign::alNone;
}

void SetChildAlign(QWidget& child, TAlign align) { child.setProperty(kAlignProperty, static_cast<int>(align)); }

int ChildAnchors(const QWidget& child) {
  const QVariant anchors = child.property(kAnchorsProperty);
  return anchors.isValid() ? anchors.toInt() : akLeft | akTop;
}

void SetChildAnchors(QWidget& child, int anchors) { child.setProperty(kAnchorsProperty, anchors); }

void RealignChildren(QWidget& parent) {
  QLayout* layout = parent.layout();
  if (layout == nullptr) return;
  // A layout works in the contents rectangle below its menu bar, as Qt's own activation gives it.
  QRect area = parent.contentsRect();
  // QRect::bottom is the last row inside the rectangle, hence the + 1: a menu bar at y 0 with
  // height 21 ends at 20, and the area starts at 21.
  if (const QWidget* menu = layout->menuBar(); menu != nullptr && !menu->isHidden())
    area.setTop(menu->geometry().bottom() + 1);
  layout->setGeometry(area);
}

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }

// Deletes the items still in the list; one handed out by takeAt belongs to its caller. A
// QWidgetItem does not own its widget, so the children live on.
TAlignLayout::~TAlignLayout() {
  for (const TItem& item : FItems) delete item.Item;
}

void TAlignLayout::AddWidget(QWidget* widget, TAlign align) {
  addChildWidget(widget);
  SetChildAlign(*widget, align);
  FItems.push_back({new QWidgetItem(widget), align});
  invalidate();
}

TAlign TAlignLayout::Align(const QWidget* widget) const {
  for (const TItem& item : FItems)
    if (item.Item->widget() == widget) return item.Align;
  return TAlign::alNone;
}

QWidget* TAlignLayout::Neighbour(const QWidget* widget) const {
  const TAlign align = Align(widget);
  QWidget* before = nullptr;
  for (const TItem& item : FItems) {
    if (item.Item->widget() == widget) return before;
    // Children that are not visible are passed over: with A, B and a splitter added in that order
    // on one side, the splitter gets B, or A while B is hidden.
    if (item.Align == align && item.Item->widget()->isVisible()) before = item.Item->widget();
  }
  return nullptr;
}

void TAlignLayout::addItem(QLayoutItem* item) { FItems.push_back({item, TAlign::alNone}); }

QLayoutItem* TAlignLayout::itemAt(int index) const {
  return index >= 0 && index < count() ? FItems[static_cast<std::size_t>(index)].Item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
  if (index < 0 || index >= count()) return nullptr;
  QLayoutItem* item = FItems[static_cast<std::size_t>(index)].Item;
  FItems.erase(FItems.begin() + index);
  return item;
}

QSize TAlignLayout::sizeHint() const { return parentWidget() != nullptr ? parentWidget()->size() : QSize(); }

void TAlignLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  QRect space = rect;
  // Each pass takes its strip off space before the next starts, so the order decides who gets the
  // corners. In a 100 x 100 area a top child 20 high and a left child 30 wide leave the client 70
  // x 80 at (30, 20).
  for (const TAlign pass : {TAlign::alTop, TAlign::alBottom, TAlign::alLeft, TAlign::alRight, TAlign::alClient}) {
    for (const TItem& item : FItems) {
      QWidget* widget = item.Item->widget();
      if (item.Align != pass || widget == nullptr || widget->isHidden()) continue;
      const QSize own = widget->size();
      switch (pass) {
        case TAlign::alTop:
          widget->setGeometry(space.left(), space.top(), space.width(), own.height());
          space.setTop(space.top() + own.height());
          break;
        case TAlign::alBottom:
          widget->setGeometry(space.left(), space.bottom() + 1 - own.height(), space.width(), own.height());
          space.setBottom(space.bottom() - own.height());
          break;
        case TAlign::alLeft:
          widget->setGeometry(space.left(), space.top(), own.width(), space.height());
          space.setLeft(space.left() + own.width());
          break;
        case TAlign::alRight:
          widget->setGeometry(space.right() + 1 - own.width(), space.top(), own.width(), space.height());
          space.setRight(space.right() - own.width());
          break;
        case TAlign::alClient:
          widget->setGeometry(space);
          break;
        case TAlign::alNone:
          break;
      }
    }
  }
}

}  // namespace zt
