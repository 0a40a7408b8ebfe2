#pragma once
// The small controls every form uses in place of Qt's own: a label that draws its own clipped text and carries a
// help text, a bevel, a button that can leave Enter to the focused control, check boxes and radio buttons with
// help texts, a group box that answers help for its labels, the page control, a graphic control with a help text,
// and the base of resizable dialogs. Sizes are given at 96 DPI and scaled to the control's DPI.
//
// Main thread only.

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <functional>
#include <string>

#include "controls/ControlHelp.h"

namespace zt {

// The control's density: Value at 96 DPI scaled to the control's logical DPI.
int ScaleDpi(const QWidget& control, int value);
// A rectangle laid out at 96 DPI, each of its numbers scaled so.
QRect ScaleDpi(const QWidget& control, const QRect& rect);

enum class TClipStyle { csClip, csEndEllipsis, csPathEllipsis };

class TAdvLabel : public QLabel, public IHelpTextControl, public IGraphicHelpControl {
 public:
  explicit TAdvLabel(QWidget* parent = nullptr);

  // The caption; an '&' marks the accelerator while ShowAccelChar is on ("&&" is a literal '&').
  void SetCaption(const QString& caption);
  QString Caption() const { return text(); }
  // On: the height follows the text (an empty text is one line high).
  void SetAutoSize(bool value);
  void SetClipStyle(TClipStyle value);
  void SetShowAccelChar(bool value);
  // The control the accelerator focuses.
  void SetFocusControl(QWidget* control) { FFocusControl = control; }
  // Fired by the accelerator (the owner acts on it, for example by opening the colour the label names).
  std::function<void()> OnSetFocus;

  const std::string& HelpText() const override { return FHelpText; }
  void SetHelpText(const std::string& value) { FHelpText = value; }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int value) { FHelpContext = value; }
  int AnswerHelp(QPoint globalPos) override;

  // The text as drawn in the current width, with the clip style's ellipsis.
  QString DisplayedText() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int TextFlags() const;
  void AdjustHeight();
  void UpdateAccelerator();

  bool FAutoSize = false;
  TClipStyle FClipStyle = TClipStyle::csClip;
  bool FShowAccelChar = true;
  int FAcceleratorId = 0;
  QPointer<QWidget> FFocusControl;
  std::string FHelpText;
  int FHelpContext = 0;
};

class TAdvBevel : public QFrame, public IGraphicHelpControl {
 public:
  explicit TAdvBevel(QWidget* parent = nullptr);
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int value) { FHelpContext = value; }
  int AnswerHelp(QPoint) override { return FHelpContext; }

 protected:
  bool event(QEvent* event) override;

 private:
  int FHelpContext = 0;
};

// A button that, with UseDialogKeys off, leaves Enter to the focused control even when it is the default button.
// With a help context, a help request (F1, What's This) shows that context's popup.
class TAdvButton : public QPushButton {
 public:
  explicit TAdvButton(const QString& text = {}, QWidget* parent = nullptr);
  void SetUseDialogKeys(bool value) { FUseDialogKeys = value; }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int value) { FHelpContext = value; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool FUseDialogKeys = true;
  int FHelpContext = 0;
  QPointer<QWidget> FWatchedWindow;
};

// A check box or radio button that answers What's This with its help text.
template <class TButton>
class TAdvHelpTextButton : public TButton, public IHelpTextControl {
 public:
  using TButton::TButton;
  const std::string& HelpText() const override { return FHelpText; }
  void SetHelpText(const std::string& value) { FHelpText = value; }

 protected:
  bool event(QEvent* event) override { return ShowHelpTextOnRequest(*this, event) || TButton::event(event); }

 private:
  std::string FHelpText;
};

class TAdvCheckBox : public TAdvHelpTextButton<QCheckBox> {
 public:
  explicit TAdvCheckBox(const QString& text = {}, QWidget* parent = nullptr);
};

class TAdvRadioButton : public TAdvHelpTextButton<QRadioButton> {
 public:
  explicit TAdvRadioButton(const QString& text = {}, QWidget* parent = nullptr)
      : TAdvHelpTextButton(text, parent) {}
};

class TAdvGroupBox : public QGroupBox, public IHelpContainer {
 public:
  explicit TAdvGroupBox(const QString& title = {}, QWidget* parent = nullptr);
  void HelpRequested(QPoint globalPos) override { ForwardHelpToGraphicChildren(*this, globalPos); }

 protected:
  bool event(QEvent* event) override;
};

// Keyboard cues, which the page control exists for elsewhere, have no counterpart in Qt: it is Qt's tab widget.
class TAdvPageControl : public QTabWidget {
 public:
  using QTabWidget::QTabWidget;
};

// The base of graphic controls with a help text (colour boxes, the timeline ruler).
class TAdvHelpControl : public QWidget, public IHelpTextControl, public IGraphicHelpControl {
 public:
  using QWidget::QWidget;
  const std::string& HelpText() const override { return FHelpText; }
  void SetHelpText(const std::string& value) { FHelpText = value; }
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int value) { FHelpContext = value; }
  int AnswerHelp(QPoint globalPos) override;

 protected:
  bool event(QEvent* event) override;

 private:
  std::string FHelpText;
  int FHelpContext = 0;
};

// Sizeable dialogs: a size grip and no icon in the caption.
class TAdvResizableDialog : public QDialog {
 public:
  explicit TAdvResizableDialog(QWidget* parent = nullptr);
};

}  // namespace zt
