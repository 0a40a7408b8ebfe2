#pragma once
// The base of every tool window: a floating tool's window, a frameless Qt::Tool window owned by its tool's
// configuration, staying on top unless the manager names a popup parent, with the tool's opacity.
//
// Closing a floating tool hides the tool (its Visible goes false); the form stays for the next show.
//
// Main thread only.

#include <QWidget>

namespace zt {

class TToolConfig;

class TToolForm : public QWidget {
 public:
  explicit TToolForm(TToolConfig& config);

  TToolConfig& ToolConfig() const { return FToolConfig; }

  // Finishes the made form: the UI font, the floating rectangle the tool had before the form existed, and the
  // tool's docked height when none is known yet.
  void AfterConstruction();
  // Opacity below the full value makes the floating window translucent (seen only with a compositing manager).
  void ApplyOpacity();
  // Transient for Parent, or a stay-on-top window when Parent is none.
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
  // Until then the form's geometry is its design's, not where the tool floats.
  bool FConstructed = false;
};

}  // namespace zt
