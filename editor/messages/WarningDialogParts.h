#pragma once
// What the two dialogs of a reading of parameter text share (Missing Formula, Load Warnings): the warning picture
// at their top left, and a read-only list of whole rows. Main thread only.

#include <QAbstractItemView>
#include <QLabel>
#include <QStyle>

#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"

namespace zt {

// The warning picture, 32 x 32 at 96 DPI, as a child of Dialog.
inline QLabel* CreateWarningIcon(QWidget& dialog) {
  constexpr int kIconSize = 32;
  auto* icon = new QLabel(&dialog);
  icon->setObjectName("Icon");
  const int size = ScaleDpi(dialog, kIconSize);
  icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
  icon->setFixedSize(size, size);
  return icon;
}

// Rows are read and selected whole; nothing is edited or dragged.
inline void MakeReadOnlyRowList(TAdvListView& list) {
  list.setDragEnabled(false);
  list.setAcceptDrops(false);
  list.setEditTriggers(QAbstractItemView::NoEditTriggers);
  list.setSelectionBehavior(QAbstractItemView::SelectRows);
}

}  // namespace zt
