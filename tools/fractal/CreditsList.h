#pragma once
// The credits of a fractal document as a small painted list: a header row ("Author", "Date") and one row per
// credit, scrolled vertically. The date column is as wide as its widest text (at least the header's, at most the
// whole width); the author column takes the rest and disappears when nothing is left for it.
//
// Main thread only.

#include <QStringList>

#include "controls/widgets/AdvScrollControls.h"

namespace zt {

class TCreditsList : public TAdvScrollControl {
 public:
  static constexpr int kRowHeight = 17;  // at 96 DPI

  explicit TCreditsList(QWidget* parent = nullptr);

  // Changes inside a bracket repaint once, at its outermost end.
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();
  int Count() const { return FCount; }
  // Rows are cut from the end or added empty.
  void SetCount(int value);
  QString Author(int index) const { return FAuthorList.value(index); }
  void SetAuthor(int index, const QString& value);
  QString Date(int index) const { return FDateList.value(index); }
  void SetDate(int index, const QString& value);
  // The date column's width in the current client width.
  int DateColumnWidth() const;
  // How often the list was repainted because it changed (for the tests of the update bracket).
  int ChangeCount() const { return FChangeCount; }

 protected:
  void Paint(QPainter& painter) override;
  void ScrollClientBy(int deltaX, int deltaY) override;

 private:
  void Change();

  QStringList FAuthorList;
  int FCount = 0;
  QStringList FDateList;
  bool FUpdateRequired = false;
  int FUpdating = 0;
  int FChangeCount = 0;
};

}  // namespace zt
