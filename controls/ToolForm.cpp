#include "controls/ToolForm.h"

#include <QCloseEvent>
#include <QWindow>

#include "controls/QtFonts.h"
#include "controls/SmallControls.h"
#include "controls/ToolManager.h"

namespace zt {

namespace {

// The docked panel around a form: caption bar above, splitter below, a frame pixel on either side (at 96 DPI).
constexpr int CaptionBarHeight = 22;
constexpr int SplitterHeight = 4;
constexpr int PanelFrame = 2;

}  // namespace

TToolForm::TToolForm(TToolConfig& config) : QWidget(nullptr), FToolConfig(config) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

void TToolForm::AfterConstruction() {
  const TRect rect = FToolConfig.FloatingRect();
  ApplyUIFont(*this);
  // An empty rectangle means the tool never floated: the form keeps its designed size.
  if (rect.Right > rect.Left && rect.Bottom > rect.Top)
    setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
  if (FToolConfig.FullHeight() == 0)
    FToolConfig.SetFullHeight(ScaleDpi(*this, CaptionBarHeight) + height() + ScaleDpi(*this, SplitterHeight) +
                              PanelFrame);
  ApplyOpacity();
  FConstructed = true;
}

void TToolForm::ApplyOpacity() {
  const int opacity = FToolConfig.Opacity();
  setWindowOpacity(opacity < TToolConfig::MaxOpacity ? opacity / 255.0 : 1.0);
}

void TToolForm::ApplyPopupParent(QWidget* parent) {
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, parent == nullptr);
  // Changing the flags hides the window and may drop its native window; the transient parent goes on the new one.
  create();
  QWindow* transientParent = nullptr;
  if (parent) {
    parent->winId();
    transientParent = parent->windowHandle();
  }
  windowHandle()->setTransientParent(transientParent);
  if (shown) ShowNoActivate();
}

void TToolForm::ShowNoActivate() {
  const bool was = testAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  show();
  setAttribute(Qt::WA_ShowWithoutActivating, was);
}

void TToolForm::closeEvent(QCloseEvent* event) {
  // The form stays; the tool is only hidden, so the next show finds it where it was.
  event->ignore();
  FToolConfig.Hide();
}

void TToolForm::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  StoreFloatingRect();
}

void TToolForm::resizeEvent(QResizeEvent* event) {
  StoreFloatingRect();
  QWidget::resizeEvent(event);
}

void TToolForm::StoreFloatingRect() {
  if (!FConstructed) return;
  const QRect bounds = geometry();
  FToolConfig.SetFloatingRect(
      TRect{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()});
}

}  // namespace zt
