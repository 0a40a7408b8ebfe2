/*
 * Keeps the list of tools, gives each one a floating form while it is undocked, and passes changes
 * of order or docking on to the registered dock bars. A tool's configuration holds the state that
 * outlives its form (rectangle, opacity, visibility, docked flag), so a form can be dropped on
 * docking and made anew on undocking. Setters update that state and, where a floating form exists,
 * the form too. The manager owns the configurations but only points to the dock bars.
 */
#include "controls/toolwindows/ToolManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

#include "controls/ModalWindows.h"
#include "controls/toolwindows/ToolForm.h"
#include "values/AnimationCurve.h"  // RoundHalfEven

namespace zt {

namespace {

// A share of the work area in whole pixels, halves to even.
std::int32_t WorkAreaPixels(double value) { return static_cast<std::int32_t>(RoundHalfEven(value)); }

}  // namespace

// Each edge is rounded on its own, so tools sharing a fraction share an edge. On a work area of 0,
// 0, 1920, 1080 the shares 0.25, 0.5, 0.75, 1 give 480, 540, 1440, 1078, the bottom being 2 pixels
// short.
TRect FloatRectOnWorkArea(const TRect& workArea, float left, float top, float right, float bottom) {
  const double width = workArea.Right - workArea.Left;
  const double height = workArea.Bottom - workArea.Top;
  return TRect{workArea.Left + WorkAreaPixels(left * width), workArea.Top + WorkAreaPixels(top * height),
               workArea.Left + WorkAreaPixels(right * width), workArea.Top + WorkAreaPixels(bottom * height) - 2};
}

// ---- TToolConfig ----

TToolConfig::TToolConfig(TToolManager& manager, TToolFormClass formClass)
    : FManager(manager), FFormClass(std::move(formClass)), FChildIndex(manager.ToolCount()) {}

TToolConfig::~TToolConfig() { delete FForm.data(); }

void TToolConfig::MakeFloatingForm() {
  std::unique_ptr<TToolForm> form = FFormClass.Create(*this, nullptr);
  form->ApplyPopupParent(FManager.PopupParent());
  form->AfterConstruction();
  // Set only now, so setters called during construction don't reach the unfinished form. Any
  // earlier form must already be gone, as the pointer is simply overwritten.
  FForm = form.release();
}

void TToolConfig::FreeFloatingForm() {
  // The form may be running the handler that docks it; it goes once control is back in the event loop.
  if (FForm) {
    FForm->hide();
    FForm->deleteLater();
  }
  FForm = nullptr;
}

void TToolConfig::SetOpacity(std::int32_t value) {
  // Clamped before the comparison, so stepping past a limit already reached changes nothing.
  value = std::clamp(value, MinOpacity, MaxOpacity);
  if (value == FOpacity) return;
  FOpacity = value;
  if (FForm) FForm->ApplyOpacity();
}

void TToolConfig::SetFloatingRect(const TRect& value) {
  if (value.Left == FFloatingRect.Left && value.Top == FFloatingRect.Top && value.Right == FFloatingRect.Right &&
      value.Bottom == FFloatingRect.Bottom)
    return;
  // Stored before the form moves, so a move event reporting the same rectangle back ends at the
  // comparison above.
  FFloatingRect = value;
  if (FForm) FForm->setGeometry(value.Left, value.Top, value.Right - value.Left, value.Bottom - value.Top);
}

void TToolConfig::SetDocked(bool value) {
  if (value == FDocked) return;
  // The flag changes before the sync, so dock bars read the new state. Docking drops the floating
  // form first; undocking makes one only after the bars have synced.
  FDocked = value;
  if (FDocked) FreeFloatingForm();
  FManager.SyncDockBars();
  if (!FDocked) {
    MakeFloatingForm();
    FForm->setVisible(FVisible);
  }
}

void TToolConfig::SetVisible(bool value) {
  if (value == FVisible) return;
  if (FForm) FForm->setVisible(value);
  FVisible = value;
}

void TToolConfig::ShowNoActivate() {
  if (FForm && !FVisible) {
    FForm->ShowNoActivate();
    FVisible = true;
  } else {
    Show();
  }
}

void TToolConfig::FloatOnScreen(float left, float top, float right, float bottom) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect's right() and bottom() lie one pixel inside, so the exclusive edges are built from width
  // and height.
  SetFloatingRect(FloatRectOnWorkArea(TRect{area.left(), area.top(), area.left() + area.width(),
                                            area.top() + area.height()},
                                      left, top, right, bottom));
}

// The new index is the final position: moving A in A, B, C, D to 2 gives B, C, A, D. Dock bars
// move their panels by the old and new index before the tools are renumbered, then sync.
void TToolConfig::Move(int newIndex) {
  auto& tools = FManager.FTools;
  const int from = FChildIndex;
  if (newIndex < 0 || newIndex >= static_cast<int>(tools.size()))
    throw EToolError("Tool index out of range");
  std::unique_ptr<TToolConfig> self = std::move(tools[static_cast<std::size_t>(from)]);
  tools.erase(tools.begin() + from);
  tools.insert(tools.begin() + newIndex, std::move(self));
  for (IToolDockBar* dockBar : FManager.FDockBars) dockBar->MovePanel(from, newIndex);
  for (std::size_t i = 0; i < tools.size(); ++i) tools[i]->FChildIndex = static_cast<int>(i);
  FManager.SyncDockBars();
}

// ---- TToolManager ----

TToolManager::TToolManager() = default;

TToolManager::~TToolManager() {
  while (!FDockBars.empty()) {
    IToolDockBar* last = FDockBars.back();
    last->DetachFromManager();
    // A dock bar that failed to unregister itself must not keep the loop going.
    if (!FDockBars.empty() && FDockBars.back() == last) FDockBars.pop_back();
  }
  // The connected lambda holds this manager's pointer and must not outlive it.
  QObject::disconnect(FPopupParentWatch);
}

TToolConfig& TToolManager::RegisterTool(TToolFormClass formClass) {
  auto config = std::make_unique<TToolConfig>(*this, std::move(formClass));
  TToolConfig& result = *config;
  FTools.push_back(std::move(config));
  // Made after the configuration is listed, at the index its constructor took from the tool count.
  result.MakeFloatingForm();
  result.FVisible = !result.FForm->isHidden();
  return result;
}

void TToolManager::RegisterDockBar(IToolDockBar& dockBar) { FDockBars.push_back(&dockBar); }

void TToolManager::UnregisterDockBar(IToolDockBar& dockBar) {
  std::erase(FDockBars, &dockBar);
}

TToolConfig& TToolManager::ToolClasses(const std::string& name) const {
  for (const auto& tool : FTools)
    if (tool->FormClassName() == name) return *tool;
  throw EToolError("Tool class not found");
}

// Leaves each tool's Visible untouched, so showing again brings back just those that were visible
// before hiding.
void TToolManager::ShowToolWindows(bool show) {
  for (const auto& tool : FTools) {
    TToolForm* form = tool->Form();
    if (!form) continue;
    if (show && tool->Visible())
      form->ShowNoActivate();
    else
      form->hide();
  }
}

void TToolManager::RaiseToolWindows() {
  if (WindowManagerRunning()) return;
  for (const auto& tool : FTools)
    if (TToolForm* form = tool->Form(); form && form->isVisible()) form->raise();
  // An open dialog still waits for an answer: it stays over them.
  RaiseModalWindows();
}

void TToolManager::SetPopupParent(QWidget* value) {
  if (value == FPopupParent) return;
  // Otherwise the former parent's destruction would clear the new one.
  QObject::disconnect(FPopupParentWatch);
  FPopupParent = value;
  if (value)
    FPopupParentWatch = QObject::connect(value, &QObject::destroyed, [this] { SetPopupParent(nullptr); });
  for (const auto& tool : FTools)
    if (tool->Form()) tool->Form()->ApplyPopupParent(value);
}

void TToolManager::SyncDockBars() {
  for (IToolDockBar* dockBar : FDockBars) dockBar->SyncToManager();
}

}  // namespace zt
