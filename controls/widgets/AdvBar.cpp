/*
 * Folds a bar down to a caption strip and back, keeping the grip, the child widgets and the
 * surrounding layout in step. A click on the grip goes through SetRolledUp to RollUp or RollOut,
 * which switch the glyph, the visibility of the children and the height between the two callbacks.
 * The height change reaches resizeEvent, which has the parent realign its children. FRolledUp is
 * the shared state: it decides the hint, the painting and the reaction to a font change.
 */
#include "controls/widgets/AdvBar.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>

#include "controls/Resources.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"

namespace zt {

namespace {

// The grip's border around its glyph and where a rolled-up bar's caption starts (at 96 DPI).
constexpr int GripBorder = 2;
constexpr int RolledUpGripExtraHeight = 3;
constexpr int CaptionLeft = 30;

}  // namespace

// ---- TGripButton ----

TGripButton::TGripButton(QWidget* parent) : TSpeedButton(parent) {
  setAutoRaise(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  UpdateGlyph();
}

void TGripButton::SetGripStyle(TGripStyle value) {
  if (value == FGripStyle) return;
  FGripStyle = value;
  UpdateGlyph();
}

// The button's fixed size follows the glyph's logical size, so a 20 pixel wide image at pixel
// ratio 2 counts as 10, plus the border scaled for the DPI. The bar's left margin and rolled-up
// height depend on this size, so both are worked out again after a style change.
void TGripButton::UpdateGlyph() {
  const std::string name = FGripStyle == TGripStyle::gsVertical ? "AdvBars_GripVer" : "AdvBars_GripHor";
  QImage glyph = LoadSysColorBitmap(name);
  int scale = 1;
  GetScaledResourceNameEx(name, scale);
  // A double-size glyph chosen for a high pixel ratio covers the same logical size as the plain one.
  if (scale > 1 && devicePixelRatioF() >= 1.5) glyph.setDevicePixelRatio(scale);
  SetGlyph(glyph);
  const QSize size = glyph.deviceIndependentSize().toSize();
  const int extraHeight = FGripStyle == TGripStyle::gsVertical ? GripBorder : RolledUpGripExtraHeight;
  setFixedSize(size.width() + ScaleDpi(*this, GripBorder), size.height() + ScaleDpi(*this, extraHeight));
}

// ---- TAdvBar ----

TAdvBar::TAdvBar(QWidget* parent)
    : QWidget(parent), FGripButton(new TGripButton(this)), FLayout(new TAlignLayout(this)) {
  FGripButton->move(0, 0);
  QObject::connect(FGripButton, &QToolButton::clicked, this, [this] { SetRolledUp(!FRolledUp); });
  UpdateClientArea();
  UpdateGripHint();
}

void TAdvBar::AddWidget(QWidget* widget, TAlign align) {
  widget->setParent(this);
  FLayout->AddWidget(widget, align);
  // A child added to a rolled-up bar joins the hidden ones until RollOut shows it.
  if (FRolledUp) widget->hide();
}

void TAdvBar::Loaded() {
  if (FRolledUp) HideChildren();
}

void TAdvBar::SetRolledUp(bool value) {
  if (value)
    RollUp();
  else
    RollOut();
}

void TAdvBar::RollUp() {
  if (FRolledUp) return;
  if (OnRollChanging) OnRollChanging();
  HideChildren();
  FGripButton->SetGripStyle(TGripStyle::gsHorizontal);
  // The height must be taken before the resize below, or rolling out would restore the strip's
  // height. The grip has its horizontal glyph by now, so RolledUpHeight measures the right button.
  FUnrolledHeight = height();
  FRolledUp = true;
  resize(width(), RolledUpHeight());
  UpdateClientArea();
  update();
  UpdateGripHint();
  if (OnRollChange) OnRollChange();
}

void TAdvBar::RollOut() {
  if (!FRolledUp) return;
  if (OnRollChanging) OnRollChanging();
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
  FGripButton->SetGripStyle(TGripStyle::gsVertical);
  FRolledUp = false;
  // FUnrolledHeight was set by RollUp, unless SetUnrolledHeight has replaced it since.
  resize(width(), FUnrolledHeight);
  UpdateClientArea();
  update();
  UpdateGripHint();
  if (OnRollChange) OnRollChange();
}

void TAdvBar::HideChildren() {
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != FGripButton) child->hide();
}

void TAdvBar::SetCaption(const std::string& value) {
  FCaption = value;
  update();
  UpdateGripHint();
}

void TAdvBar::SetShowGripHint(bool value) {
  FShowGripHint = value;
  UpdateGripHint();
}

// A rolled-up bar with the caption "Layers" gets the hint "Show Layers|" and the tool tip "Show
// Layers"; without a caption they are "Show|" and "Show". The tool tip ends at the first "|", even
// one inside the caption.
void TAdvBar::UpdateGripHint() {
  FGripHint = FRolledUp ? "Show" : "Hide";
  if (!FCaption.empty()) FGripHint += " " + FCaption;
  FGripHint += "|";
  const std::string shortHint = FGripHint.substr(0, FGripHint.find('|'));
  FGripButton->setToolTip(FShowGripHint ? QString::fromStdString(shortHint) : QString());
}

int TAdvBar::RolledUpHeight() const {
  return std::max(FGripButton->height(), fontMetrics().height());
}

void TAdvBar::UpdateClientArea() {
  // Aligned children share the part right of the grip.
  setContentsMargins(FGripButton->width(), 0, 0, 0);
}

void TAdvBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rolled up or out, the bar's height changed: the bars and panels around it move up or down.
  if (event->oldSize().height() != height() && parentWidget()) RealignChildren(*parentWidget());
}

void TAdvBar::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The strip is as tall as its caption needs, so a new font changes it at once. The height kept
  // for rolling out is left alone.
  if (event->type() == QEvent::FontChange && FRolledUp) resize(width(), RolledUpHeight());
}

void TAdvBar::paintEvent(QPaintEvent* /*event*/) {
  // Rolled out, the bar draws nothing of its own.
  if (!FRolledUp) return;
  QPainter painter(this);
  painter.setFont(font());
  const QRect area(ScaleDpi(*this, CaptionLeft), 0, width(), height());
  painter.fillRect(rect(), SystemColor(TSystemColor::clBtnFace));
  painter.setPen(SystemColor(TSystemColor::clBtnText));
  painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(FCaption));
}

}  // namespace zt
