/*
 * Draws a row of framed text panels and keeps an optional progress bar over one of them. Panel
 * positions are not stored: PanelBounds adds up the widths each time, for painting and for the
 * progress bar alike. Adding, replacing, deleting or scaling panels therefore ends in
 * PanelsChanged, which places the bar again and repaints.
 */
#include "controls/widgets/AdvStatusBar.h"

#include <QPainter>
#include <QSizeGrip>
#include <QStyle>
#include <algorithm>

#include "platform/MulDiv.h"

namespace zt {
namespace {

constexpr int kBorderWidth = 1;  // each panel's frame
constexpr int kTextMargin = 2;   // between the frame and the text

}  // namespace

TAdvStatusBar::TAdvStatusBar(QWidget* parent) : QWidget(parent), FSizeGrip(new QSizeGrip(this)) {
  setFixedHeight(fontMetrics().height() + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4);
}

void TAdvStatusBar::AddPanel(const TStatusPanel& panel) {
  FPanels.push_back(panel);
  PanelsChanged();
}

void TAdvStatusBar::SetPanel(int index, const TStatusPanel& panel) {
  FPanels.at(static_cast<std::size_t>(index)) = panel;
  PanelsChanged();
}

void TAdvStatusBar::DeletePanel(int index) {
  // Called only for its range check: it throws on a bad index before erase gets an invalid
  // iterator.
  FPanels.at(static_cast<std::size_t>(index));
  FPanels.erase(FPanels.begin() + index);
  PanelsChanged();
}

void TAdvStatusBar::PanelsChanged() {
  PlaceProgressBar();
  update();
}

void TAdvStatusBar::SetProgressPanel(int index) {
  if (index == FProgressPanel) return;
  delete FProgressBar;
  FProgressPanel = index;
  if (index == -1) return;
  FProgressBar = new QProgressBar(this);
  FProgressBar->setTextVisible(false);
  PlaceProgressBar();
}

// A panel index beyond the panels takes the bar away.
void TAdvStatusBar::PlaceProgressBar() {
  if (FProgressBar == nullptr) return;
  if (FProgressPanel >= PanelCount()) return SetProgressPanel(-1);
  FProgressBar->setGeometry(PanelBounds(FProgressPanel));
  FProgressBar->show();
}

QRect TAdvStatusBar::PanelBounds(int index) const {
  int left = 0;
  for (int i = 0; i < index; ++i) left += FPanels[static_cast<std::size_t>(i)].Width;
  const bool last = index == PanelCount() - 1;
  // The last panel ignores its own Width. With widths 50 and 80, a bar 300 wide and a grip of 16,
  // it spans 50 to 284; the maximum keeps its width from going negative in a narrow bar.
  const int right = last ? std::max(left, width() - FSizeGrip->width()) : left + Panel(index).Width;
  return QRect(left, 0, right - left, height());
}

QRect TAdvStatusBar::GetPanelRect(int index) const {
  if (index < 0 || index >= PanelCount()) return {};
  return PanelBounds(index).adjusted(kBorderWidth, kBorderWidth, -kBorderWidth, -kBorderWidth);
}

int TAdvStatusBar::PanelWidthFor(const QString& text) const {
  // Must match the insets of paintEvent: a text of 40 pixels needs 46, with 1 for the frame and 2
  // for the margin on either side.
  return fontMetrics().horizontalAdvance(text) + 2 * (kBorderWidth + kTextMargin);
}

void TAdvStatusBar::ChangeScale(int m, int d) {
  for (TStatusPanel& panel : FPanels) panel.Width = platform::MulDiv(panel.Width, m, d);
  PanelsChanged();
}

void TAdvStatusBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  for (int i = 0; i < PanelCount(); ++i) {
    const QRect inner = GetPanelRect(i);
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect strokes one pixel past the rectangle's width and height, hence the reduction.
    painter.drawRect(inner.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inner.adjusted(kTextMargin, 0, -kTextMargin, 0), Qt::AlignVCenter | Qt::AlignLeft, Panel(i).Text);
  }
}

void TAdvStatusBar::resizeEvent(QResizeEvent*) {
  const QSize grip = FSizeGrip->sizeHint();
  // The grip comes first, because PanelBounds reads its width to end the last panel.
  FSizeGrip->setGeometry(width() - grip.width(), height() - grip.height(), grip.width(), grip.height());
  PlaceProgressBar();
}

void TAdvStatusBar::showEvent(QShowEvent*) { PlaceProgressBar(); }

}  // namespace zt
