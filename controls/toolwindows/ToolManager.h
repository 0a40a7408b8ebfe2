#pragma once
// The registry of the tool windows. TToolManager (one per program, owned by the main form) knows the registered
// tool window classes and the dock bars; TToolConfig (one per registered class, owned by the manager) holds where
// the tool is (docked or floating, shown, floating rectangle, opacity, docked height, order) and owns the tool's
// floating window while it floats.
//
// A tool is docked in every dock bar at once or floating: each dock bar holds one panel per registered tool, in
// the manager's order, and makes one docked form per docked tool; a floating tool has exactly one form, its
// configuration's Form().
//
// Main thread only.

#include <QMetaObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/toolwindows/ToolPlacement.h"

class QWidget;

namespace zt {

class TToolConfig;
class TToolForm;
class TToolManager;
class TToolPanel;

class EToolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A tool window class: its name (the one the settings store under "Tools\<name>") and how to make a form of it,
// floating (no panel) or docked in Panel. A docked form is the panel's child; the configuration owns a floating one.
struct TToolFormClass {
  std::string Name;
  std::function<std::unique_ptr<TToolForm>(TToolConfig& config, TToolPanel* panel)> Create;
};

// What the manager asks of a dock bar. A dock bar registers itself when its manager is set and unregisters when
// it is cleared.
class IToolDockBar {
 public:
  // Brings the panels in line with the tools: docked tools get a form in their panel, floating ones lose it.
  virtual void SyncToManager() = 0;
  // Moves the panel at position From to position To.
  virtual void MovePanel(int from, int to) = 0;
  // Sets the dock bar's manager to none: it frees its panels and unregisters itself.
  virtual void DetachFromManager() = 0;

 protected:
  ~IToolDockBar() = default;
};

class TToolConfig final : public IToolConfiguration {
 public:
  static constexpr std::int32_t MinOpacity = 31;
  static constexpr std::int32_t MaxOpacity = 255;

  // Appends itself to the manager's tools and makes the floating form; Visible takes the form's own visibility.
  TToolConfig(TToolManager& manager, TToolFormClass formClass);
  ~TToolConfig();
  TToolConfig(const TToolConfig&) = delete;
  TToolConfig& operator=(const TToolConfig&) = delete;

  TToolManager& Manager() const { return FManager; }
  const TToolFormClass& FormClass() const { return FFormClass; }
  // The floating form; none while docked.
  TToolForm* Form() const { return FForm; }
  int ChildIndex() const { return FChildIndex; }

  std::string FormClassName() const override { return FFormClass.Name; }
  std::int32_t FullHeight() const override { return FFullHeight; }
  // Stores the height only; the caller lays out.
  void SetFullHeight(std::int32_t value) override { FFullHeight = value; }
  std::int32_t Opacity() const override { return FOpacity; }
  // Clamped to MinOpacity..MaxOpacity; the floating form applies a changed value.
  void SetOpacity(std::int32_t value) override;
  TRect FloatingRect() const override { return FFloatingRect; }
  void SetFloatingRect(const TRect& value) override;
  bool Docked() const override { return FDocked; }
  // Docking frees the floating form (deferred: it may be the one handling the event); floating makes a new one.
  void SetDocked(bool value) override;
  bool Visible() const override { return FVisible; }
  // Shows or hides the floating form; for a docked tool only the flag changes (the dock bars keep it up to date).
  void SetVisible(bool value) override;
  void Move(int newIndex) override;

  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Show without taking the focus from the active window.
  void ShowNoActivate();
  // Sets FloatingRect from fractions of the primary screen's work area.
  void FloatOnScreen(float left, float top, float right, float bottom);

 private:
  friend class TToolManager;
  void MakeFloatingForm();
  void FreeFloatingForm();

  TToolManager& FManager;
  TToolFormClass FFormClass;
  int FChildIndex = 0;
  bool FDocked = false;
  TRect FFloatingRect;
  // Owned: deleted with the configuration, or through deleteLater when docking.
  QPointer<TToolForm> FForm;
  std::int32_t FOpacity = MaxOpacity;
  bool FVisible = false;
  std::int32_t FFullHeight = 0;
};

// The rectangle of fractions (Left, Top, Right, Bottom) of WorkArea, rounded half to even, two pixels off the
// bottom.
TRect FloatRectOnWorkArea(const TRect& workArea, float left, float top, float right, float bottom);

class TToolManager : public IToolManager {
 public:
  TToolManager();
  // Detaches every dock bar, last first, then frees the configurations and their floating forms.
  ~TToolManager();
  TToolManager(const TToolManager&) = delete;
  TToolManager& operator=(const TToolManager&) = delete;

  // All tools are registered before the first dock bar attaches.
  TToolConfig& RegisterTool(TToolFormClass formClass);
  void RegisterDockBar(IToolDockBar& dockBar);
  void UnregisterDockBar(IToolDockBar& dockBar);

  int ToolCount() const override { return static_cast<int>(FTools.size()); }
  TToolConfig& Tools(int index) override { return *FTools.at(static_cast<std::size_t>(index)); }
  int DockBarCount() const { return static_cast<int>(FDockBars.size()); }
  IToolDockBar& DockBars(int index) const { return *FDockBars.at(static_cast<std::size_t>(index)); }
  // The configuration of the tool class named Name; throws EToolError "Tool class not found".
  TToolConfig& ToolClasses(const std::string& name) const;

  // Every floating form shows when Show and its tool's Visible hold, without activation; docked tools stay.
  void ShowToolWindows(bool show);
  // Raises the shown floating forms over every other window, without activating them. Without a window manager
  // nothing keeps stay-on-top or transient windows above the others (a window made later lies over them), so the
  // document windows call this when they come to the front; a window manager keeps them there itself.
  void RaiseToolWindows();
  // The window floating tools are transient for; none makes them stay-on-top windows. Cleared when that window
  // is destroyed.
  QWidget* PopupParent() const { return FPopupParent; }
  void SetPopupParent(QWidget* value);

 private:
  friend class TToolConfig;
  void SyncDockBars();

  std::vector<std::unique_ptr<TToolConfig>> FTools;
  std::vector<IToolDockBar*> FDockBars;
  QWidget* FPopupParent = nullptr;
  QMetaObject::Connection FPopupParentWatch;
};

}  // namespace zt
