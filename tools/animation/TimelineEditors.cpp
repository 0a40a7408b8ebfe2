/*
 * Builds the edit controls on the Timeline's bar and ties them to the selected rows and keys.
 * Create makes one editor while its adapter group is current, and Update then feeds the selection
 * into the adapters between BeginMultiUpdate and EndMultiUpdate. A change of frame, curve, begin
 * or end comes back through ApplyChange, which tells by the sending adapter which property to set
 * on the whole selection. Key values skip that path: their adapters get the keys themselves as
 * sources. Controls are placed in 96-DPI units, and Resize stretches the value controls between
 * the two curve lists. Because a change can lead to the editor being replaced, controls are
 * deleted late and ApplyChange touches no member after OnUpdate.
 */
#include "tools/animation/TimelineEditors.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>
#include <charconv>
#include <exception>
#include <optional>
#include <string>

#include "controls/animation/AnimationCheckBox.h"
#include "controls/animation/AnimationColorSelector.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationEdit.h"
#include "controls/animation/AnimationIndicator.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "foundation/ScopeExit.h"
#include "shell/ExceptionReport.h"
#include "tools/animation/TimelineTree.h"
#include "tools/gradient/ColorPicker.h"
#include "values/Animation.h"
#include "values/ValueHolders.h"

namespace zt {

namespace {

// Frames and begin and end of ranges: any frame a key position can stand for.
constexpr std::int32_t kMinFrame = -2147483647;
// The two limits are symmetric: -2147483648 is left out, so negating a frame within them can't
// overflow.
constexpr std::int32_t kMaxFrame = 2147483647;
// These sizes are in 96-DPI units and have to go through ScaleDpi before they meet the bar's real
// pixels.
constexpr int kLabelTop = 7;
constexpr int kLabelHeight = 17;
constexpr int kUpDownWidth = 12;
// Between the curve lists and the value controls, and between the two edits of a complex value.
constexpr int kValueGap = 8;
constexpr int kRightMargin = 4;
constexpr int kCurvePictureSize = 16;
constexpr int kCurveListWidth = 44;

constexpr int kHelpBegin = 3708;
constexpr int kHelpEnd = 3709;
constexpr int kHelpExponential = 3710;
constexpr int kHelpLeftCurve = 3711;
constexpr int kHelpRightCurve = 3712;
constexpr int kHelpFrame = 3713;
constexpr int kHelpValue = 3714;

// The "TimelineCurves" pictures, 16 x 16 at 96 DPI: 0 to 2 the curve into a key (the key on the right), 3 to 5 the
// curve out of it (the key on the left), each for step, linear and smooth; drawn at the screen's own resolution.
QPixmap TimelineCurvePicture(int index, int size, qreal ratio) {
  // Adding 0.5 rounds to the nearest device pixel: size 18 at ratio 1.25 is 22.5 and gives 23.
  // With the ratio set on the pixmap, the painter still works in logical units from 0 to size.
  QPixmap picture(static_cast<int>(size * ratio + 0.5), static_cast<int>(size * ratio + 0.5));
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  // From here on all coordinates are on the 16 x 16 design grid, whatever the real size.
  painter.scale(size / 16.0, size / 16.0);
  const bool outgoing = index >= 3;
  // Index 4, for example, is outgoing with 4 % 3 = 1, linear. This needs the curve constants to be
  // 0, 1 and 2 in the order step, linear, smooth.
  const auto curve = static_cast<TAnimationCurve>(index % 3);
  // The key stands high, the neighbouring key's value low.
  const QPointF key(outgoing ? 3.5 : 12.5, 4.5);
  const QPointF other(outgoing ? 15.0 : 1.0, 12.5);
  QPainterPath path(other);
  switch (curve) {
    case acStep:
      // The value holds until the next key and jumps there.
      if (outgoing) {
        // The path made above starts at the neighbour, but here the line has to start at the key:
        // it runs level from x 3.5 to 13.5 and then drops to the neighbour's height.
        path = QPainterPath(key);
        path.lineTo(other.x() - 1.5, key.y());
        path.lineTo(other.x() - 1.5, other.y());
      } else {
        // Into the key the low value holds up to x 12.5 and then rises straight to the key.
        path.lineTo(key.x(), other.y());
        path.lineTo(key);
      }
      break;
    case acLinear:
      path.lineTo(key);
      break;
    case acSmooth: {
      // Both control points share the middle x, 6.75 for an incoming curve, and each has the
      // height of its own end, so the curve leaves and arrives level.
      const qreal middle = (key.x() + other.x()) / 2;
      path.cubicTo(QPointF(middle, other.y()), QPointF(middle, key.y()), key);
      break;
    }
  }
  painter.setPen(QPen(QColor(0, 0, 128), 1.2));
  painter.drawPath(path);
  // The diamond is drawn after the path so that it covers the path's end at the key.
  QPainterPath diamond;
  diamond.moveTo(key.x(), key.y() - 3);
  diamond.lineTo(key.x() + 3, key.y());
  diamond.lineTo(key.x(), key.y() + 3);
  diamond.lineTo(key.x() - 3, key.y());
  diamond.closeSubpath();
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(QColor(255, 200, 0));
  painter.drawPath(diamond);
  return picture;
}

// A curve list: the three curves as pictures, the item index being the curve.
class TTimelineCurveList : public TAnimationComboBox {
 public:
  // Items are added in the order of the curve constants, so an index can be used as a
  // TAnimationCurve without a table. The pictures are drawn once, for the DPI and pixel ratio
  // found at construction.
  TTimelineCurveList(bool outgoing, QWidget* parent) : TAnimationComboBox(TComboBoxStyle::csDropDownList, parent) {
    const int size = ScaleDpi(*this, kCurvePictureSize);
    setIconSize(QSize(size, size));
    const qreal ratio = devicePixelRatioF();
    static const char* const kNames[] = {"Step", "Linear", "Smooth"};
    for (int curve = acStep; curve <= acSmooth; ++curve) {
      // The item text stays empty because the picture stands for it; the name is kept in the
      // tooltip and accessible text roles.
      addItem(QIcon(TimelineCurvePicture(curve + (outgoing ? 3 : 0), size, ratio)), QString());
      setItemData(curve, QString::fromUtf8(kNames[curve]), Qt::ToolTipRole);
      setItemData(curve, QString::fromUtf8(kNames[curve]), Qt::AccessibleTextRole);
    }
    setAccessibleName(outgoing ? "Right curve" : "Left curve");
  }
};

// Reads the whole trimmed text as a decimal int, independent of the locale. Empty text, a rest as
// in "12a", a leading plus sign and a number too large for int all give nullopt.
std::optional<int> IntegerText(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Casts sideways from the key to the value interface that the same object implements. The result
// is null when the key has no such value, so the editor's kind must match its keys.
template <class TValue>
TInterfacePtr<TValue> KeyValue(IAnimationKey& key) {
  return TInterfacePtr<TValue>(dynamic_cast<TValue*>(&key));
}

}  // namespace

// ---- TTimelineUpDown ----

TTimelineUpDown::TTimelineUpDown(TAnimationEdit& edit, QWidget* parent) : QWidget(parent), FEdit(edit) {
  // Without a focus policy the buttons leave the keyboard focus where it is when clicked. With
  // auto-repeat, a button held down emits clicked again and again, and each one is a full Step
  // with its own commit.
  auto makeButton = [this](Qt::ArrowType arrow, int delta) {
    auto* button = new QToolButton(this);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    button->setFocusPolicy(Qt::NoFocus);
    QObject::connect(button, &QToolButton::clicked, this, [this, delta] { Step(delta); });
    return button;
  };
  FUp = makeButton(Qt::UpArrow, 1);
  FDown = makeButton(Qt::DownArrow, -1);
}

// Clamping makes steps stop at the ends: from 32767 a step up gives 32767 again.
void TTimelineUpDown::SetPosition(int value) { FPosition = std::clamp(value, kMin, kMax); }

// Text that is no integer, such as an empty edit, leaves the position alone, so the next step
// counts from the last known number.
void TTimelineUpDown::Sync() {
  setEnabled(FEdit.isEnabled());
  if (const std::optional<int> value = IntegerText(FEdit.text())) SetPosition(*value);
}

// The new text is put into the edit first and then set on the edit's subject, which is what
// carries the change to the adapter. With position 12 and delta -1 both get "11". The commit comes
// last because it may replace the editor that owns this widget.
void TTimelineUpDown::Step(int delta) {
  if (!FEdit.isEnabled()) return;
  SetPosition(FPosition + delta);
  // As if the number had been typed and committed.
  const QString text = QString::number(FPosition);
  FEdit.AssignText(text);
  TInterfacePtr<IAnimationSubject> subject;
  FEdit.GetSubject(subject);
  // The cast gives null for a missing subject as well as for one that isn't scalar; then only the
  // edit's text has changed and nothing is committed.
  auto* scalar = dynamic_cast<IAnimationScalarSubject*>(subject.get());
  if (scalar != nullptr && scalar->IsValidText(text.toStdString())) scalar->SetText(text.toStdString());
}

void TTimelineUpDown::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // With an odd height the lower button takes the spare pixel: 21 is split into 10 and 11.
  const int half = height() / 2;
  FUp->setGeometry(0, 0, width(), half);
  FDown->setGeometry(0, half, width(), height() - half);
}

// ---- TTimelineEditor ----

TTimelineEditor::TTimelineEditor(TTimelineBar& bar) : FBar(bar), FGroup(BeginAdapterGroup()) {}

// When this runs, the derived editor's members are already destroyed, so the adapters can be
// reached only through the group.
TTimelineEditor::~TTimelineEditor() {
  // Hiding a focused control passes the focus to another one, which reads its sources: they are dropped first, as
  // the rows and keys they came from may be gone.
  FGroup->BeginMultiUpdate();
  // Closing the update with nothing added since its beginning is what leaves the adapters without
  // sources.
  FGroup->EndMultiUpdate();
  // A control that was already deleted reads as null through its QPointer, and FreeControl skips
  // it.
  for (const QPointer<QWidget>& control : FControls) FreeControl(control);
}

// The base constructor begins the adapter group, and the adapters made in the derived constructors
// join it because it is current. Adapters made later, as in CreateValueControl, must be added to
// the group by hand.
std::unique_ptr<TTimelineEditor> TTimelineEditor::Create(TTimelineEditorKind kind, TTimelineBar& bar) {
  using enum TTimelineEditorKind;
  // A guard object resets the current group even when an editor's constructor throws; otherwise
  // adapters made elsewhere could join this editor's group.
  struct TGroupEnd {
    ~TGroupEnd() { SetCurrentAdapterGroup(nullptr); }
  };
  std::unique_ptr<TTimelineEditor> editor;
  {
    const TGroupEnd groupEnd;
    switch (kind) {
      case ekRange: editor = std::make_unique<TTimelineRangeEditor>(bar); break;
      case ekKeyOnly: editor = std::make_unique<TTimelineKeyOnlyEditor>(bar); break;
      case ekInt: editor = std::make_unique<TTimelineIntEditor>(bar); break;
      case ekEnum: editor = std::make_unique<TTimelineEnumEditor>(bar); break;
      case ekFloat: editor = std::make_unique<TTimelineFloatEditor>(bar); break;
      case ekBool: editor = std::make_unique<TTimelineBoolEditor>(bar); break;
      case ekComplex: editor = std::make_unique<TTimelineComplexEditor>(bar); break;
      case ekColor: editor = std::make_unique<TTimelineColorEditor>(bar); break;
    }
  }
  // Called here and not in the constructor, since a virtual call made there would not reach the
  // derived class.
  editor->Created();
  editor->FitLabels();
  return editor;
}

void TTimelineEditor::FitLabels() {
  // The design's room holds the labels' texts in the design's font; other fonts and resolutions can need more, and
  // the control after a label, or its indicator, would cut the text's end.
  std::vector<QWidget*> row;
  for (const QPointer<QWidget>& control : FControls)
    if (control) row.push_back(control);
  // FControls is in order of creation, where a label follows the edit it belongs to, so the
  // controls must be sorted by their left edge to find each label's right neighbour.
  std::stable_sort(row.begin(), row.end(), [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
  // The shift adds up from left to right. If a label at 4 needs 82 pixels and its neighbour starts
  // at 74, the room is 70: the label becomes 82 wide, and the neighbour and all after it move 12
  // to the right.
  int shift = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    QWidget& control = *row[i];
    control.move(control.x() + shift, control.y());
    const auto* label = dynamic_cast<const TAdvLabel*>(&control);
    if (label == nullptr) continue;
    const int needed = label->sizeHint().width();
    // The last label has no neighbour to push, so it just grows to its text and is not made
    // narrower.
    if (i + 1 == row.size()) {
      control.resize(std::max(control.width(), needed), control.height());
      continue;
    }
    // The neighbour has not been moved yet while this label has, so the shift so far is added to
    // the neighbour's side only.
    const int room = LeftWithIndicator(*row[i + 1]) + shift - control.x();
    shift += std::max(needed - room, 0);
    control.resize(std::max(needed, room), control.height());
  }
}

int TTimelineEditor::LeftWithIndicator(QWidget& control) const {
  const auto* animated = dynamic_cast<const TIndicatedControl*>(&control);
  if (animated == nullptr) return control.x();
  // Placed anew: a hidden control's indicator follows its moves only once it shows.
  TAnimationIndicator& indicator = animated->Indicator();
  indicator.UpdatePosition();
  return std::min(control.x(), indicator.x());
}

// Every selected row and key adds its value to the adapters inside one multi-update. The scope
// exit closes it even if reading a row or key throws. Overrides that look at the resulting control
// state do so after this call, when the group has been closed.
void TTimelineEditor::Update() {
  FGroup->BeginMultiUpdate();
  TScopeExit endMulti([&] { FGroup->EndMultiUpdate(); });
  for (int i = 0; i < FBar.NodeCount(); ++i) UpdateFromNode(FBar.Node(i));
  for (int i = 0; i < FBar.KeyCount(); ++i) UpdateFromKey(FBar.Key(i));
}

TInterfacePtr<IAnimationOrdinalDirectAdapter> TTimelineEditor::CreateDirectAdapter(IAnimationScalarControl& control,
                                                                                   QWidget* label,
                                                                                   std::int32_t minValue,
                                                                                   std::int32_t maxValue) {
  // The callback holds a bare pointer to the editor, so the adapter must not report a change once
  // the editor is gone.
  return CreateOrdinalDirectAdapter(
      control, label,
      [this](IAnimationOrdinalDirectAdapter& sender, std::int32_t value) { ApplyChange(sender, value); }, minValue,
      maxValue);
}

// The sender is passed on to ApplyToNode and ApplyToKey, which compare it with their own adapters
// to find the property. The first exception ends both loops: if the second of three keys throws,
// the third is not reached, and nothing here takes back the change to the first.
void TTimelineEditor::ApplyChange(IAnimationOrdinalDirectAdapter& adapter, std::int32_t value) {
  // A local reference to the bar is used because the bar outlives the editor, while FBar is gone
  // once the editor has been replaced.
  TTimelineBar& bar = FBar;
  if (bar.OnUpdating) bar.OnUpdating();
  // The update opened above is closed on every path. A failure is shown at the next turn of the event loop, not
  // from inside the key or click that made the change.
  try {
    for (int i = 0; i < bar.NodeCount(); ++i) ApplyToNode(adapter, bar.Node(i), value);
    for (int i = 0; i < bar.KeyCount(); ++i) ApplyToKey(adapter, bar.Key(i), value);
  } catch (...) {
    if (bar.OnUpdate) bar.OnUpdate({});
    // The captured exception_ptr keeps the exception alive after this handler ends, and it is
    // thrown again so that HandleCurrentException has a current one to show. With the bar as
    // context object, Qt drops the queued call if the bar is destroyed first.
    QMetaObject::invokeMethod(
        &bar,
        [error = std::current_exception()] {
          try {
            std::rethrow_exception(error);
          } catch (...) {
            HandleCurrentException();
          }
        },
        Qt::QueuedConnection);
    return;
  }
  // The window's refresh after the update may replace this editor: nothing of it is touched from here on.
  if (bar.OnUpdate) bar.OnUpdate({});
}

// The ampersand in a caption marks the accelerator key that leads to focusControl. A null
// focusControl is for labels whose control is made later and set with SetFocusControl.
TAdvLabel* TTimelineEditor::CreateLabel(int left, int width, const char* caption, QWidget* focusControl) {
  auto* label = new TAdvLabel(&FBar);
  label->SetCaption(QString::fromUtf8(caption));
  label->SetFocusControl(focusControl);
  Place(*label, left, kLabelTop, width, kLabelHeight);
  return label;
}

// The edit must have been placed before, as its geometry is read here. QRect::right() is left +
// width - 1, so an edit at 76 with width 56 has its right at 131 and the buttons start at 132. The
// edit's geometry is already scaled, so Place, which would scale it again, is not used.
TTimelineUpDown* TTimelineEditor::CreateUpDown(TAnimationEdit& edit) {
  auto* upDown = new TTimelineUpDown(edit, &FBar);
  Own(*upDown);
  upDown->setGeometry(edit.geometry().right() + 1, edit.geometry().top(), ScaleDpi(FBar, kUpDownWidth),
                      edit.geometry().height());
  return upDown;
}

void TTimelineEditor::Place(QWidget& control, int left, int top, int width, int height) {
  // Reparenting hides a widget, so it is done only when needed, and Own shows the control
  // afterwards.
  if (control.parentWidget() != &FBar) control.setParent(&FBar);
  control.setGeometry(ScaleDpi(FBar, left), ScaleDpi(FBar, top), ScaleDpi(FBar, width), ScaleDpi(FBar, height));
  Own(control);
}

// A child added to a visible parent stays hidden until it is shown. The search keeps a control
// that is placed twice from being listed twice.
void TTimelineEditor::Own(QWidget& control) {
  control.show();
  if (std::find(FControls.begin(), FControls.end(), &control) == FControls.end()) FControls.emplace_back(&control);
}

// Accepts null, so the first SetValueControl needs no special case. The entry in FControls may
// stay behind, since its QPointer turns null when the event loop deletes the control.
void TTimelineEditor::FreeControl(QWidget* control) {
  if (control == nullptr) return;
  control->hide();
  control->deleteLater();
}

// ---- TTimelineRangeEditor ----

TTimelineRangeEditor::TTimelineRangeEditor(TTimelineBar& bar) : TTimelineEditor(bar) {
  // The order matters: each edit comes first, because its label needs it as focus control and its
  // buttons need its geometry. The adapters follow once the controls and labels exist.
  FBeginEdit = CreateControl(new TAnimationEdit(&bar), 76, 56);
  auto* beginLabel = CreateLabel(4, 70, "&Begin Frame:", FBeginEdit);
  FBeginUpDown = CreateUpDown(*FBeginEdit);
  FEndEdit = CreateControl(new TAnimationEdit(&bar), 220, 56);
  auto* endLabel = CreateLabel(154, 64, "&End Frame:", FEndEdit);
  FEndUpDown = CreateUpDown(*FEndEdit);
  FExpCheck = CreateControl(new TAnimationCheckBox(QStringLiteral("&Exponential interpolation"), &bar), 300, 170);
  SetHelpContext(*FBeginEdit, kHelpBegin);
  SetHelpContext(*FEndEdit, kHelpEnd);
  SetHelpContext(*FExpCheck, kHelpExponential);
  FBeginAdapter = CreateDirectAdapter(*FBeginEdit, beginLabel, kMinFrame, kMaxFrame);
  FEndAdapter = CreateDirectAdapter(*FEndEdit, endLabel, kMinFrame, kMaxFrame);
  FExpAdapter = CreateDirectAdapter(*FExpCheck, nullptr, 0, 1);
}

// A row whose end lies before its begin has no keys and adds no frames, but it can still add its
// exponential state.
void TTimelineRangeEditor::UpdateFromNode(TTimelineNode& node) {
  IAnimatedRange* range = node.Range();
  if (range == nullptr) return;
  if (range->GetBeginFrame() <= range->GetEndFrame()) {
    FBeginAdapter->AddValue(range->GetBeginFrame());
    FEndAdapter->AddValue(range->GetEndFrame());
  }
  // Not every range is an animated value, so the cast may give null; such rows have no say in the
  // check box.
  auto* value = dynamic_cast<IAnimatedObject*>(range);
  if (value != nullptr && value->Capabilities().Contains(acExponential))
    FExpAdapter->AddValue(value->IsExponential() ? 1 : 0);
}

void TTimelineRangeEditor::ApplyToNode(IAnimationOrdinalDirectAdapter& adapter, TTimelineNode& node, int value) {
  IAnimatedRange* range = node.Range();
  if (range == nullptr) return;
  if (&adapter == FExpAdapter.get()) {
    auto* animated = dynamic_cast<IAnimatedObject*>(range);
    if (animated != nullptr && animated->Capabilities().Contains(acExponential)) animated->SetIsExponential(value != 0);
    return;
  }
  const int begin = range->GetBeginFrame();
  const int end = range->GetEndFrame();
  if (end < begin) return;  // no keys
  // The first two arguments are the present range and the last two the new one. For a row from 10
  // to 50, a new begin of 20 calls ScaleKeys(10, 50, 20, 50), so each row keeps its own other end.
  if (&adapter == FBeginAdapter.get()) range->ScaleKeys(begin, end, value, end);
  else if (&adapter == FEndAdapter.get()) range->ScaleKeys(begin, end, begin, value);
}

// The buttons and the check box follow the state the adapters leave in the controls, so they come
// after the base update. The check box is hidden, not just disabled, when its subject is missing
// or not enabled.
void TTimelineRangeEditor::Update() {
  TTimelineEditor::Update();
  FBeginUpDown->Sync();
  FEndUpDown->Sync();
  TInterfacePtr<IAnimationSubject> subject;
  FExpCheck->GetSubject(subject);
  FExpCheck->setVisible(subject && subject->GetState().Contains(TAnimationSubjectStateFlag::ssEnabled));
}

// ---- TTimelineKeyEditor ----

TTimelineKeyEditor::TTimelineKeyEditor(TTimelineBar& bar) : TTimelineEditor(bar) {
  FFrameEdit = CreateControl(new TAnimationEdit(&bar), 46, 56);
  auto* frameLabel = CreateLabel(4, 40, "&Frame:", FFrameEdit);
  FFrameUpDown = CreateUpDown(*FFrameEdit);
  // The label has no focus control yet; the derived editors that show a value set their own.
  FValueLabel = CreateLabel(124, 40, "&Value:", nullptr);
  FLeftInput = CreateControl(new TTimelineCurveList(false, &bar), 166, kCurveListWidth);
  // This position is provisional: Resize moves the list to the bar's right edge.
  FRightInput = CreateControl(new TTimelineCurveList(true, &bar), 166 + kCurveListWidth + 2 * kValueGap,
                              kCurveListWidth);
  SetHelpContext(*FFrameEdit, kHelpFrame);
  SetHelpContext(*FLeftInput, kHelpLeftCurve);
  SetHelpContext(*FRightInput, kHelpRightCurve);
  FFrameAdapter = CreateDirectAdapter(*FFrameEdit, frameLabel, kMinFrame, kMaxFrame);
  FLeftAdapter = CreateDirectAdapter(*FLeftInput, nullptr, acStep, acSmooth);
  FRightAdapter = CreateDirectAdapter(*FRightInput, nullptr, acStep, acSmooth);
}

void TTimelineKeyEditor::Created() {
  // The right curve list comes last in the tab order, after any value control.
  QWidget::setTabOrder(FLeftInput, FRightInput);
}

void TTimelineKeyEditor::PlaceBeforeRightCurve(QWidget& control) {
  // setTabOrder puts its second widget directly after its first, so the two calls give left list,
  // control, right list.
  QWidget::setTabOrder(FLeftInput, &control);
  QWidget::setTabOrder(&control, FRightInput);
}

void TTimelineKeyEditor::UpdateFromKey(IAnimationKey& key) {
  FFrameAdapter->AddValue(key.Frame());
  FLeftAdapter->AddValue(key.LeftCurve());
  FRightAdapter->AddValue(key.RightCurve());
}

// The casts rely on the limits acStep and acSmooth that the curve adapters were made with.
void TTimelineKeyEditor::ApplyToKey(IAnimationOrdinalDirectAdapter& adapter, IAnimationKey& key, int value) {
  if (&adapter == FFrameAdapter.get()) key.SetFrame(value);
  else if (&adapter == FLeftAdapter.get()) key.SetLeftCurve(static_cast<TAnimationCurve>(value));
  else if (&adapter == FRightAdapter.get()) key.SetRightCurve(static_cast<TAnimationCurve>(value));
}

// Only the right list moves with the bar. At 96 DPI a bar 600 wide puts it at 600 - 4 - 44 = 552.
// Overrides call this first, because ValueWidth measures up to the list's new place.
void TTimelineKeyEditor::Resize() {
  const QRect right = FRightInput->geometry();
  FRightInput->move(Bar().width() - ScaleDpi(Bar(), kRightMargin) - right.width(), right.top());
}

// Taken from the list's real geometry, so it includes any shift made by FitLabels. Unshifted at 96
// DPI it is 166 + 44 + 8 = 218.
int TTimelineKeyEditor::ValueLeft() const { return FLeftInput->geometry().right() + 1 + ScaleDpi(Bar(), kValueGap); }

int TTimelineKeyEditor::ValueWidth() const {
  // With the right list at 552 this gives 552 - 8 - 218 = 326. On a bar too narrow for both lists
  // it gives 0 and not a negative width.
  return std::max(0, FRightInput->geometry().left() - ScaleDpi(Bar(), kValueGap) - ValueLeft());
}

void TTimelineKeyEditor::Update() {
  TTimelineEditor::Update();
  FFrameUpDown->Sync();
}

// ---- TTimelineScalarEditor ----

void TTimelineScalarEditor::Update() {
  // This must come first: UpdateFromKey uses the adapter that CreateValueControl makes, and the
  // group's adapters are best swapped before the multi-update opens.
  EnsureValueControl();
  TTimelineKeyEditor::Update();
}

// Keeps the present control when it still suits the first row: a list must match the enumeration
// in count and in every text, and without an enumeration an edit is enough. A list of two names is
// remade for a row with three. Before the first update FValueCtrl is null, both casts fail and a
// control is made.
void TTimelineScalarEditor::EnsureValueControl() {
  const TTimelineNode* first = FirstNode();
  const std::vector<std::string>* enumeration = first != nullptr ? first->EnumStrings() : nullptr;
  bool fits;
  if (enumeration != nullptr) {
    auto* list = dynamic_cast<TAnimationComboBox*>(FValueCtrl);
    fits = list != nullptr && list->count() == static_cast<int>(enumeration->size());
    for (int i = 0; fits && i < list->count(); ++i)
      fits = list->itemText(i).toStdString() == (*enumeration)[static_cast<std::size_t>(i)];
  } else {
    fits = dynamic_cast<TAnimationEdit*>(FValueCtrl) != nullptr;
  }
  if (!fits) CreateValueControl(enumeration);
}

void TTimelineScalarEditor::SetValueControl(QWidget* control) {
  FreeControl(FValueCtrl);
  FValueCtrl = control;
  // Only top and height count here, and Resize keeps them; it fills in the left edge and width at
  // the end, when FValueCtrl already points to the new control.
  Place(*control, 0, kControlTop, 0, kControlHeight);
  SetHelpContext(*control, kHelpValue);
  ValueLabel().SetFocusControl(control);
  PlaceBeforeRightCurve(*control);
  Resize();
}

void TTimelineScalarEditor::Resize() {
  TTimelineKeyEditor::Resize();
  // The bar can be resized before the first update has made a value control.
  if (FValueCtrl != nullptr)
    FValueCtrl->setGeometry(ValueLeft(), FValueCtrl->geometry().top(), ValueWidth(), FValueCtrl->height());
}

// ---- TTimelineOrdinalEditor ----

void TTimelineOrdinalEditor::CreateValueControl(const std::vector<std::string>* enumeration) {
  // Both pointers refer to the same object: the adapter needs its control interface, the layout
  // its widget side.
  IAnimationScalarControl* control;
  QWidget* widget;
  if (enumeration != nullptr) {
    auto* list = new TAnimationComboBox(TComboBoxStyle::csDropDownList, &Bar());
    for (const std::string& name : *enumeration) list->addItem(QString::fromStdString(name));
    control = list;
    widget = list;
  } else {
    auto* edit = new TAnimationEdit(&Bar());
    control = edit;
    widget = edit;
  }
  SetValueControl(widget);
  // The old adapter is bound to the control just released, so it leaves the group before the new
  // one takes its place.
  if (FAdapter) Group().Remove(FAdapter.get());
  FAdapter = CreateOrdinalAdapter(*control, nullptr);
  Group().Add(FAdapter);
}

void TTimelineOrdinalEditor::UpdateFromKey(IAnimationKey& key) {
  TTimelineKeyEditor::UpdateFromKey(key);
  // FirstNode is used without a null check because this runs only for a selected key, and a
  // selected key's row is selected too.
  FAdapter->AddSource(KeyValue<IOrdinalValue>(key), 0, FirstNode()->EnumStart());
}

// ---- TTimelineFloatEditor ----

void TTimelineFloatEditor::CreateValueControl(const std::vector<std::string>* /*enumeration*/) {
  // The value is always edited as text here, so the enumeration is ignored. The adapter is swapped
  // in the same order as in the ordinal editor.
  auto* edit = new TAnimationEdit(&Bar());
  SetValueControl(edit);
  if (FAdapter) Group().Remove(FAdapter.get());
  FAdapter = CreateFloatAdapter(*edit, nullptr);
  Group().Add(FAdapter);
}

void TTimelineFloatEditor::UpdateFromKey(IAnimationKey& key) {
  TTimelineKeyEditor::UpdateFromKey(key);
  FAdapter->AddSource(KeyValue<IFloatValue>(key), 0);
}

// ---- TTimelineBoolEditor ----

TTimelineBoolEditor::TTimelineBoolEditor(TTimelineBar& bar) : TTimelineKeyEditor(bar) {
  // Made without a size, which Resize supplies. The control never needs replacing, so the adapter
  // is made in the constructor and joins the group without an Add.
  FCheck = CreateControl(new TAnimationCheckBox(QString(), &bar), 0, 0);
  SetHelpContext(*FCheck, kHelpValue);
  ValueLabel().SetFocusControl(FCheck);
  PlaceBeforeRightCurve(*FCheck);
  FAdapter = CreateOrdinalAdapter(*FCheck, nullptr);
}

void TTimelineBoolEditor::Resize() {
  TTimelineKeyEditor::Resize();
  FCheck->setGeometry(ValueLeft(), ScaleDpi(Bar(), kControlTop), ValueWidth(), ScaleDpi(Bar(), kControlHeight));
}

void TTimelineBoolEditor::UpdateFromKey(IAnimationKey& key) {
  TTimelineKeyEditor::UpdateFromKey(key);
  FAdapter->AddSource(KeyValue<IOrdinalValue>(key), 0, 0);
}

void TTimelineBoolEditor::Update() {
  TTimelineKeyEditor::Update();
  // The first row's caption serves as the check box's text; with nothing selected the old text
  // stays.
  if (const TTimelineNode* first = FirstNode()) FCheck->setText(QString::fromStdString(first->Caption()));
}

// ---- TTimelineComplexEditor ----

TTimelineComplexEditor::TTimelineComplexEditor(TTimelineBar& bar) : TTimelineKeyEditor(bar) {
  FRealEdit = CreateControl(new TAnimationRealEdit(&bar), 0, 0);
  FImagEdit = CreateControl(new TAnimationImagEdit(&bar), 0, 0);
  SetHelpContext(*FRealEdit, kHelpValue);
  SetHelpContext(*FImagEdit, kHelpValue);
  ValueLabel().SetFocusControl(FRealEdit);
  PlaceBeforeRightCurve(*FRealEdit);
  QWidget::setTabOrder(FRealEdit, FImagEdit);
  PlaceBeforeRightCurve(*FImagEdit);
  FAdapter = CreateComplexAdapter(*FRealEdit, *FImagEdit, nullptr, nullptr);
}

void TTimelineComplexEditor::Resize() {
  TTimelineKeyEditor::Resize();
  const int gap = ScaleDpi(Bar(), kValueGap);
  // The two edits share what the gap leaves: a value width of 326 gives (326 - 8) / 2 = 159 each.
  // An odd pixel stays unused at the right, and a space narrower than the gap gives 0.
  const int width = std::max(0, (ValueWidth() - gap) / 2);
  const int top = ScaleDpi(Bar(), kControlTop);
  const int height = ScaleDpi(Bar(), kControlHeight);
  FRealEdit->setGeometry(ValueLeft(), top, width, height);
  FImagEdit->setGeometry(ValueLeft() + width + gap, top, width, height);
}

void TTimelineComplexEditor::UpdateFromKey(IAnimationKey& key) {
  TTimelineKeyEditor::UpdateFromKey(key);
  FAdapter->AddSource(KeyValue<IComplexValue>(key), 0);
}

// ---- TTimelineColorEditor ----

TTimelineColorEditor::TTimelineColorEditor(TTimelineBar& bar) : TTimelineKeyEditor(bar) {
  FSelector = CreateControl(new TAnimationColorSelector(&bar), 0, 0);
  SetHelpContext(*FSelector, kHelpValue);
  // The picker changes nothing until it is confirmed; the keys are no part of the document's preview.
  FSelector->SetPreviewEnabled(false);
  FSelector->OnSelect = [](TAnimationColorSelector& selector) { SelectAnimatedColor(selector, nullptr); };
  ValueLabel().SetFocusControl(FSelector);
  // Focus alone would not open the picker, so the label's accelerator also runs Select on the
  // swatch.
  ValueLabel().OnSetFocus = [this] { FSelector->Select(); };
  PlaceBeforeRightCurve(*FSelector);
  FAdapter = CreateColorAdapter(*FSelector, nullptr);
}

void TTimelineColorEditor::Resize() {
  TTimelineKeyEditor::Resize();
  FSelector->setGeometry(ValueLeft(), ScaleDpi(Bar(), kControlTop), ValueWidth(), ScaleDpi(Bar(), kControlHeight));
}

void TTimelineColorEditor::UpdateFromKey(IAnimationKey& key) {
  TTimelineKeyEditor::UpdateFromKey(key);
  // Each selected key becomes a source of its own, so a confirmed colour goes to the keys through
  // the adapter and not through ApplyChange.
  FAdapter->AddSource(KeyValue<IColorValue>(key), 0);
}

}  // namespace zt
