#pragma once
// Children aligned to their parent's edges: top ones stack downward from the top, bottom ones upward from the
// bottom, then left ones rightward and right ones leftward in the space between, and a client child takes what is
// left. Each keeps its own height (top, bottom) or width (left, right); children are taken in the order they were
// added. Children without an alignment keep their geometry.
//
// Main thread only.

#include <QLayout>
#include <vector>

namespace zt {

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TAlignLayout : public QLayout {
 public:
  explicit TAlignLayout(QWidget* parent = nullptr);
  ~TAlignLayout() override;

  // Adds Widget (a child of the layout's widget) with its alignment.
  void AddWidget(QWidget* widget, TAlign align);
  TAlign Align(const QWidget* widget) const;
  // The aligned child just before Widget on the same side (its neighbour for a splitter); nullptr when none.
  QWidget* Neighbour(const QWidget* widget) const;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override { return static_cast<int>(FItems.size()); }
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct TItem {
    QLayoutItem* Item;
    TAlign Align;
  };
  std::vector<TItem> FItems;
};

}  // namespace zt
