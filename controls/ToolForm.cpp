#include "controls/ToolForm.h"

#include <QCloseEvent>
#include <QWindow>
#include <algorithm>

#include "controls/QtFonts.h"
#include "controls/SmallControls.h"
#include "controls/AdvDockBar.h"
#include "controls/ToolManager.h"

namespace zt {

namespace {

// The docked panel around a form: caption bar above, splitter below, a frame pixel on either side (at 96 DPI).
constexpr int PanelFrame = 2;
// A form without its own minimum still shows this much of itself in a panel.
constexpr int MinFormHeight = 32;

}  // namespace

TToolForm::TToolForm(TToolConfig& config, TToolPanel* panel)
    : QWidget(panel), FToolConfig(config), FToolPanel(panel) {
  if (!panel) setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
}

void GetToolMinSize(const TToolForm* form, int& minWidth, int& minHeight) {
  minWidth = 0;
  minHeight = 0;
  if (form) {
    minWidth = form->minimumWidth() + PanelFrame;
    minHeight = std::max(form->minimumHeight(), MinFormHeight) + PanelFrame;
  }
  minHeight += form ? ScaleDpi(*form, TToolPanel::CaptionBarHeight) : TToolPanel::CaptionBarHeight;
}

void TToolForm::AfterConstruction() {
  const TRect rect = FToolConfig.FloatingRect();
  ApplyUIFont(*this);
  // An empty rectangle means the tool never floated: the form keeps its designed size.
  if (!FToolPanel && rect.Right > rect.Left && rect.Bottom > rect.Top)
    setGeometry(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top);
  if (FToolConfig.FullHeight() == 0)
    FToolConfig.SetFullHeight(ScaleDpi(*this, TToolPanel::CaptionBarHeight) + height() +
                              ScaleDpi(*this, TToolPanel::SplitterHeight) + PanelFrame);
  ApplyOpacity();
  FConstructed = true;
}

void TToolForm::ApplyOpacity() {
  const int opacity = FToolConfig.Opacity();
  setWindowOpacity(opacity < TToolConfig::MaxOpacity ? opacity / 255.0 : 1.0);
}

void TToolForm::ApplyPopupParent(QWidget* parent) {
  if (FToolPanel) return;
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
  // The form stays; the tool is only hidden or collapsed, so the next show finds it where it was.
  event->ignore();
  if (FToolPanel)
    FToolPanel->Hide();
  else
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
  if (!FConstructed || FToolPanel) return;
  const QRect bounds = geometry();
  FToolConfig.SetFloatingRect(
      TRect{bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()});
}

}  // namespace zt
