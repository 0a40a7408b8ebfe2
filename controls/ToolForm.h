#pragma once
// The base of every tool window. An instance is either floating (a frameless Qt::Tool window owned by its tool's
// configuration, staying on top unless the manager names a popup parent, with the tool's opacity) or docked (a
// plain child of a dock bar's panel, owned by the panel).
//
// Closing a floating tool hides the tool (its Visible goes false); the form stays for the next show. Closing a
// docked one collapses its panel.
//
// Main thread only.

#include <QWidget>

namespace zt {

class TToolConfig;
class TToolPanel;

class TToolForm : public QWidget {
 public:
  // Without a panel the form floats; with one it is the panel's child.
  TToolForm(TToolConfig& config, TToolPanel* panel);

  TToolConfig& ToolConfig() const { return FToolConfig; }
  // The panel of a docked instance; none for the floating one.
  TToolPanel* ToolPanel() const { return FToolPanel; }

  // Finishes the made form: the UI font, the floating rectangle the tool had before the form existed, and the
  // tool's docked height when none is known yet.
  void AfterConstruction();
  // Opacity below the full value makes the floating window translucent (seen only with a compositing manager).
  void ApplyOpacity();
  // Transient for Parent, or a stay-on-top window when Parent is none (floating forms only).
  void ApplyPopupParent(QWidget* parent);
  // Shows the form without taking the focus from the active window (a hint the window manager may ignore).
  void ShowNoActivate();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void StoreFloatingRect();

  TToolConfig& FToolConfig;
  TToolPanel* FToolPanel;
  // Until then the form's geometry is its design's, not where the tool floats.
  bool FConstructed = false;
};

// The smallest panel a form fits in: its minimum size (height at least 32) with the panel's frame and caption bar;
// without a form only the caption bar.
void GetToolMinSize(const TToolForm* form, int& minWidth, int& minHeight);

}  // namespace zt
