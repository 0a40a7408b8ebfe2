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

// The edges a child keeps its distance to when its parent is resized (a bit set; left and top by default).
inline constexpr int akLeft = 1;
inline constexpr int akTop = 2;
inline constexpr int akRight = 4;
inline constexpr int akBottom = 8;

// A child's alignment and anchors as its parent sees them (scrolling controls compute their ranges from them).
TAlign ChildAlign(const QWidget& child);
void SetChildAlign(QWidget& child, TAlign align);
int ChildAnchors(const QWidget& child);
void SetChildAnchors(QWidget& child, int anchors);

// A child aligned in Parent changed its own size: Parent's layout (if any) places its children again.
void RealignChildren(QWidget& parent);

class TAlignLayout : public QLayout {
 public:
  explicit TAlignLayout(QWidget* parent = nullptr);
  ~TAlignLayout() override;

  // Adds Widget (a child of the layout's widget) with its alignment (also set as its ChildAlign).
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
