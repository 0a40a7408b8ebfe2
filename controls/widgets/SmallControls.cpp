/*
 * Scales sizes to the screen's DPI and implements small widgets: a self-painting label, a bevel, a
 * button, a check box, a group box, a help control and a dialog. The label keeps its grabbed
 * shortcut and its height in step with its text, and it measures, elides and paints with the same
 * TextFlags so that the results agree. Several widgets catch WhatsThis in event() and turn it into
 * a help request at the event's screen position. The button also filters its window's events to
 * hold back the Enter key.
 */
#include "controls/widgets/SmallControls.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcutEvent>

#include "controls/ClientSize.h"
#include "controls/DrawingRoutines.h"
#include "controls/SystemColors.h"
#include "foundation/desktop/DesktopServices.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

constexpr int kLabelHeight = 17;
constexpr int kCheckBoxWidth = 97;
constexpr int kCheckBoxHeight = 17;

// A help request at the point of the event, in screen coordinates.
QPoint HelpPosition(QEvent* event) { return static_cast<QHelpEvent*>(event)->globalPos(); }

}  // namespace

// With 96 as the default pixels per inch, a value of 40 on a 120 DPI control becomes 50.
int ScaleDpi(const QWidget& control, int value) {
  return platform::MulDiv(value, control.logicalDpiY(), kDefaultPixelsPerInch);
}

QSize ScaledClientSize(const QWidget& form, int width, int height) {
  const QMargins frame = form.contentsMargins();
  // The margins are added unscaled, as they are already in the form's own pixels: a width of 200
  // at 144 DPI with margins of 4 on both sides gives 300 + 8 = 308.
  return QSize(ScaleDpi(form, width) + frame.left() + frame.right(),
               ScaleDpi(form, height) + frame.top() + frame.bottom());
}

QRect ScaleDpi(const QWidget& control, const QRect& rect) {
  // Width and height are scaled by themselves, not derived from scaled edges, so rectangles of
  // equal size stay equal wherever they lie.
  return QRect(ScaleDpi(control, rect.x()), ScaleDpi(control, rect.y()), ScaleDpi(control, rect.width()),
               ScaleDpi(control, rect.height()));
}

// ---- TAdvLabel ----

TAdvLabel::TAdvLabel(QWidget* parent) : QLabel(parent) { resize(width(), ScaleDpi(*this, kLabelHeight)); }

void TAdvLabel::SetCaption(const QString& caption) {
  setText(caption);
  // Reads the mnemonic from text(), so the new caption must be set before.
  UpdateAccelerator();
  AdjustHeight();
  update();
}

void TAdvLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustHeight();
}

void TAdvLabel::SetClipStyle(TClipStyle value) {
  if (value == FClipStyle) return;
  FClipStyle = value;
  update();
}

void TAdvLabel::SetShowAccelChar(bool value) {
  FShowAccelChar = value;
  UpdateAccelerator();
  update();
}

int TAdvLabel::TextFlags() const {
  // Without TextShowMnemonic an ampersand is drawn as a plain character; with it the following
  // letter is underlined.
  int flags = static_cast<int>(alignment()) | Qt::TextExpandTabs;
  if (wordWrap()) flags |= Qt::TextWordWrap;
  flags |= FShowAccelChar ? Qt::TextShowMnemonic : 0;
  return flags;
}

void TAdvLabel::AdjustHeight() {
  if (!FAutoSize) return;
  // An empty text, or a lone accelerator mark, measures as one blank.
  QString measured = text();
  if (measured.isEmpty() || (FShowAccelChar && measured == "&")) measured = " ";
  // The height of 0 is only a start: the result grows to what the text needs, wrapped at the
  // current width if word wrap is on.
  const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, width(), 0), TextFlags(), measured);
  resize(width(), bounds.height());
}

void TAdvLabel::UpdateAccelerator() {
  // The old key is released first, or the label would go on answering the previous caption's
  // accelerator. An id of 0 means none is grabbed.
  if (FAcceleratorId != 0) releaseShortcut(FAcceleratorId);
  FAcceleratorId = 0;
  if (FShowAccelChar) {
    // "&Name" gives Alt+N; a text without a marked letter gives an empty sequence and nothing is
    // grabbed.
    const QKeySequence accelerator = QKeySequence::mnemonic(text());
    if (!accelerator.isEmpty()) FAcceleratorId = grabShortcut(accelerator);
  }
}

QString TAdvLabel::DisplayedText() const {
  const QString caption = text();
  switch (FClipStyle) {
    case TClipStyle::csEndEllipsis:
      return fontMetrics().elidedText(caption, Qt::ElideRight, contentsRect().width(), TextFlags());
    case TClipStyle::csPathEllipsis:
      // Cutting in the middle keeps both the start of a path and the file name at its end.
      return fontMetrics().elidedText(caption, Qt::ElideMiddle, contentsRect().width(), TextFlags());
    case TClipStyle::csClip:
      break;
  }
  return caption;
}

// The control's own help text goes first: the help context is returned only if no text was shown.
int TAdvLabel::AnswerHelp(QPoint globalPos) { return ShowControlHelpText(*this, globalPos) ? 0 : FHelpContext; }

bool TAdvLabel::event(QEvent* event) {
  if (event->type() == QEvent::WhatsThis) {
    GraphicControlHelp(*this, *this, HelpPosition(event));
    return true;
  }
  // The id is compared so that a shortcut other than the label's accelerator still reaches QLabel.
  if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent*>(event)->shortcutId() == FAcceleratorId) {
    const QWidget* parent = parentWidget();
    if (OnSetFocus && isEnabled() && parent != nullptr && parent->isEnabled() && parent->isVisible()) OnSetFocus();
    // Comes after OnSetFocus, so a focus control, if set, has the last word on where the focus
    // goes. The checks on the label and its parent apply to the callback only.
    if (FFocusControl != nullptr) FFocusControl->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  return QLabel::event(event);
}

void TAdvLabel::paintEvent(QPaintEvent*) {
  // QLabel's own painting is not called, so the caption is drawn as plain text and markup in it is
  // not interpreted.
  QPainter painter(this);
  // With a style the parent shows through; classic labels fill their rectangle.
  if (!VisualStylesActive() && autoFillBackground()) painter.fillRect(rect(), palette().color(backgroundRole()));
  painter.setFont(font());
  const QRect area = contentsRect();
  const int flags = TextFlags();
  const QString shown = DisplayedText();
  if (isEnabled()) {
    painter.setPen(palette().color(QPalette::WindowText));
  } else {
    if (!VisualStylesActive()) {
      // The highlight copy, one pixel right and down, must be drawn before the shadow-coloured
      // text that partly covers it; together they give the etched look of classic disabled labels.
      painter.setPen(SystemColor(TSystemColor::clBtnHighlight));
      painter.drawText(area.translated(1, 1), flags, shown);
    }
    painter.setPen(SystemColor(TSystemColor::clBtnShadow));
  }
  painter.drawText(area, flags, shown);
}

void TAdvLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // A new width can change the number of lines. AdjustHeight keeps the width, so the resize it
  // causes measures the same height again and the recursion ends.
  if (FAutoSize && wordWrap()) AdjustHeight();
}

// ---- TAdvBevel ----

TAdvBevel::TAdvBevel(QWidget* parent) : QFrame(parent) { setFrameStyle(QFrame::Box | QFrame::Sunken); }

bool TAdvBevel::event(QEvent* event) {
  if (event->type() != QEvent::WhatsThis) return QFrame::event(event);
  GraphicControlHelp(*this, *this, HelpPosition(event));
  return true;
}

// ---- TAdvButton ----

TAdvButton::TAdvButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

bool TAdvButton::event(QEvent* event) {
  // With a help context of 0 the event is left to Qt's own handling.
  if (event->type() != QEvent::WhatsThis || FHelpContext == 0) return QPushButton::event(event);
  HelpViewer().ShowContextPopup(FHelpContext, HelpPosition(event));
  return true;
}

void TAdvButton::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  QWidget* top = window();
  // Checked at each show because the button may have been moved to another window; the filter then
  // moves along, and a repeated show does not install it anew.
  if (top == FWatchedWindow) return;
  if (FWatchedWindow != nullptr) FWatchedWindow->removeEventFilter(this);
  FWatchedWindow = top;
  top->installEventFilter(this);
}

// The dialog presses its default button on an Enter the focused control left alone; without dialog keys that
// Enter stays unused.
bool TAdvButton::eventFilter(QObject* watched, QEvent* event) {
  if (!FUseDialogKeys && watched == FWatchedWindow && event->type() == QEvent::KeyPress && isDefault()) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true ends the event here, before the dialog can press the default button. Both the
    // main Enter key and the keypad's count.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
  }
  return QPushButton::eventFilter(watched, event);
}

// ---- Check box, radio button ----

TAdvCheckBox::TAdvCheckBox(const QString& text, QWidget* parent) : TAdvHelpTextButton(text, parent) {
  // The starting size follows the DPI: 97 by 17 becomes 194 by 34 at 192 DPI.
  resize(ScaleDpi(*this, kCheckBoxWidth), ScaleDpi(*this, kCheckBoxHeight));
}

// ---- Group box, help control, resizable dialog ----

TAdvGroupBox::TAdvGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

bool TAdvGroupBox::event(QEvent* event) {
  if (event->type() != QEvent::WhatsThis) return QGroupBox::event(event);
  HelpRequested(HelpPosition(event));
  return true;
}

int TAdvHelpControl::AnswerHelp(QPoint globalPos) { return ShowControlHelpText(*this, globalPos) ? 0 : FHelpContext; }

bool TAdvHelpControl::event(QEvent* event) {
  if (event->type() != QEvent::WhatsThis) return QWidget::event(event);
  GraphicControlHelp(*this, *this, HelpPosition(event));
  return true;
}

TAdvResizableDialog::TAdvResizableDialog(QWidget* parent) : QDialog(parent) {
  setSizeGripEnabled(true);
  setWindowIcon(QIcon());
}

}  // namespace zt
