/*
 * Measures a help text, computes a rectangle for it and shows one reusable window there. Popup
 * works in a fixed order: font and text first, then the wrap decision, then the size and the
 * position, since each step depends on the one before. FitPopupToMonitor is plain geometry on the
 * rectangles it is given and asks for no screens itself.
 */
#include "shell/help/HelpPopup.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "controls/settings/QtFonts.h"

namespace zt {

QRect FitPopupToMonitor(QRect rect, QPoint pointer, const std::vector<QRect>& monitors) {
  if (monitors.empty()) return rect;
  QRect monitor = monitors.back();
  for (const QRect& candidate : monitors)
    if (candidate.contains(pointer)) {
      monitor = candidate;
      break;
    }
  if (monitor.contains(rect)) return rect;
  // The later moves win when the popup is larger than the monitor. On a monitor spanning 0 to 99,
  // a popup 150 wide at -10 moves to 0, then its right edge moves to 99, which leaves its left
  // edge at -50.
  if (rect.left() < monitor.left()) rect.moveLeft(monitor.left());
  if (rect.right() > monitor.right()) rect.moveRight(monitor.right());
  if (rect.top() < monitor.top()) rect.moveTop(monitor.top());
  if (rect.bottom() > monitor.bottom()) rect.moveBottom(monitor.bottom());
  return rect;
}

THelpPopup::THelpPopup()
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      FLabel(new QLabel(this)) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setObjectName("HelpPopup");
  setBackgroundRole(QPalette::ToolTipBase);
  setForegroundRole(QPalette::ToolTipText);
  setAutoFillBackground(true);
  FLabel->setTextFormat(Qt::PlainText);
  FLabel->setForegroundRole(QPalette::ToolTipText);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kPopupMarginLeft, kPopupMarginTop, kPopupMarginRight, kPopupMarginBottom);
  layout->addWidget(FLabel);
}

void THelpPopup::Popup(const std::string& text, QPoint pointer) {
  setFont(ToQFont(GetUIFont()));
  FLabel->setText(QString::fromStdString(text));
  // Short texts keep their lines; long ones wrap at the width limit.
  FLabel->setWordWrap(false);
  // Wrapping is off at this point, so the size hint is the width of the longest unwrapped line.
  FLabel->setWordWrap(FLabel->sizeHint().width() > kPopupMaxTextWidth);
  if (FLabel->wordWrap()) {
    FLabel->setFixedWidth(kPopupMaxTextWidth);
  } else {
    // Lifts the fixed width that an earlier, wrapped text may have left on the same label.
    FLabel->setMinimumWidth(0);
    FLabel->setMaximumWidth(QWIDGETSIZE_MAX);
  }
  // Makes the layout take in the new text now, so that sizeHint does not give the size of the
  // previous one.
  layout()->activate();
  const QSize size = sizeHint();
  std::vector<QRect> monitors;
  for (const QScreen* screen : QGuiApplication::screens()) monitors.push_back(screen->geometry());
  const QRect rect =
      FitPopupToMonitor(QRect(QPoint(pointer.x() - size.width() / 2, pointer.y()), size), pointer, monitors);
  hide();
  setGeometry(rect);
  show();
  raise();
}

QString THelpPopup::Text() const { return FLabel->text(); }

void THelpPopup::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::ToolTipText));
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, so it
  // is shrunk by one to keep them inside the window.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void THelpPopup::keyPressEvent(QKeyEvent* event) {
  event->accept();
  // Closing only hides the window, as WA_DeleteOnClose is not set, and Popup can show it again.
  close();
}

void THelpPopup::mousePressEvent(QMouseEvent* event) {
  event->accept();
  close();
}

}  // namespace zt
