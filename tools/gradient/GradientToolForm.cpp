/*
 * Runs the Gradient tool window: it follows the active layer's gradient, shows it in seven curves,
 * a key panel and number inputs, and writes edits back. OnFractalChange picks the gradient,
 * SetGradient hands it to the views, and the gradient's change event returns through
 * GradientChanged to repaint and reload the properties. Input handlers look up the current
 * gradient when they fire. Layout starts from resizing or from rolling a bar, and two flags,
 * FRollChanging and FReadingConfiguration, hold back layout and storing while several values
 * change together. Dialog entry points and registration close the code.
 */
#include "tools/gradient/GradientToolForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <charconv>

#include "controls/widgets/AdvBar.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/ColorBoxes.h"
#include "controls/Cursors.h"
#include "controls/Eyedropper.h"
#include "controls/HelpContexts.h"
#include "controls/MouseInput.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "platform/MulDiv.h"
#include "shell/fractal/FractalManager.h"
#include "shell/ToolWindowServices.h"
#include "tools/gradient/ColorPicker.h"
#include "tools/gradient/GradientAdjustForm.h"
#include "tools/gradient/GradientRandomizeForm.h"

namespace zt {

namespace {

// Design sizes at 96 DPI.
constexpr int kBarsTop = 1;
// Between the curve bars and the band of the key panel and the track bar.
constexpr int kBarsGap = 5;
constexpr int kBandHeight = 30;
constexpr int kCurveLeft = 16;
// The curves start 16 in from the left and are 20 narrower than the client area, which leaves 4 at
// the right.
constexpr int kCurveWidthLess = 20;
constexpr int kMinimumClientWidth = 200;
constexpr int kMinimumCurveHeight = 32;
constexpr int kColorPanelWidth = 110;
constexpr int kGradientToolFormRowHeight = 24;
constexpr int kGradientToolFormLabelWidth = 66;
constexpr int kEditWidth = 44;
constexpr int kGradientToolFormUpDownWidth = 16;
// Label, edit and arrows plus 4 on each side: 66 + 44 + 16 + 8 = 134. The height below is three
// rows of 24 plus 4, so 76.
constexpr int kPanelWidth = kGradientToolFormLabelWidth + kEditWidth + kGradientToolFormUpDownWidth + 8;
constexpr int kPanelHeight = 3 * kGradientToolFormRowHeight + 4;
constexpr int kGradientToolFormButtonSize = 24;
constexpr int kGradientToolFormBoxSize = 44;
constexpr int kTrackBarHeight = 22;
// The rolled-out window keeps this far from the work area's bottom, and its height this far below the work area's.
constexpr int kWorkAreaBottomDistance = 8;
constexpr int kWorkAreaHeightLess = 16;

constexpr TColor kGradientToolFormBlack = 0x000000;

TColor BtnFace() {
  const QColor face = SystemColor(TSystemColor::clBtnFace);
  // TColor keeps red in the lowest byte: red 0x11, green 0x22 and blue 0x33 become 0x332211.
  return static_cast<TColor>(face.red()) | static_cast<TColor>(face.green()) << 8 |
         static_cast<TColor>(face.blue()) << 16;
}

// These two values stand for a state of the selection and must not reach a number field or a box
// as an opacity.
bool IsSentinel(std::int32_t value) { return value == kNoNodeSelected || value == kSelectedNodesDiffer; }

// The selected node of a group with exactly one selected, else nullptr.
TGradientNode* SingleSelected(TGradientItems& items) {
  if (items.Selected() != 1) return nullptr;
  for (int i = 0; i < items.Count(); ++i)
    if (items.GetItem(i).Selected()) return &items.GetItem(i);
  return nullptr;
}

const char* const kMaskCaption = "(Disabled because mask layers only use the opacity part of the gradient)";
const char* const kGroupCaption = "(Disabled because layer groups do not have a gradient)";
const char* const kNoWindowCaption = "(Disabled because there is no open fractal window)";

}  // namespace

// ---- TRotationTrackBar ----

TRotationTrackBar::TRotationTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  // The 400 steps cover one full turn of the gradient's positions, with no rotation near the
  // middle.
  setRange(-200, 199);
  setSingleStep(1);
  setPageStep(10);
  setTickPosition(QSlider::NoTicks);
}

void TRotationTrackBar::keyPressEvent(QKeyEvent* event) {
  static const std::pair<int, int> kExchanged[] = {
      {Qt::Key_PageUp, Qt::Key_PageDown}, {Qt::Key_PageDown, Qt::Key_PageUp},
      {Qt::Key_Left, Qt::Key_Right},      {Qt::Key_Right, Qt::Key_Left}};
  // Left and Right, and Page Up and Page Down, trade places, so Left raises the value and Page Up
  // lowers it. The base class gets a substitute event; other keys pass through unchanged.
  for (const auto& [from, to] : kExchanged) {
    if (event->key() == from) {
      QKeyEvent exchanged(event->type(), to, event->modifiers(), event->text(), event->isAutoRepeat());
      QSlider::keyPressEvent(&exchanged);
      // The base class marks only the substitute as accepted or ignored. Without copying that
      // back, Qt would judge the original event wrongly when deciding whether to offer it to the
      // parent.
      event->setAccepted(exchanged.isAccepted());
      return;
    }
  }
  QSlider::keyPressEvent(event);
}

// ---- TGradientInput ----

TGradientInput::TGradientInput(QWidget* parent, const char* caption, int minimum, int maximum, bool anyInteger,
                               int helpContext)
    : QWidget(parent), FMinimum(minimum), FMaximum(maximum), FAnyInteger(anyInteger) {
  FLabel = new TAdvLabel(this);
  FLabel->SetCaption(QString::fromUtf8(caption));
  FLabel->SetHelpContext(helpContext);
  FEdit = new TAdvEdit(this);
  SetHelpContext(*FEdit, helpContext);
  FEdit->setAccessibleName(QString::fromUtf8(caption).remove('&'));
  FLabel->SetFocusControl(FEdit);
  FEdit->setText("0");
  // Empty text is valid, since Show blanks the field when the selected nodes differ. Parsing into
  // 64 bits lets numbers past 32 bits be read and then refused, and the end check refuses trailing
  // characters such as in "12a".
  FEdit->OnValidate = [this](TAdvEdit&, bool& isValid) {
    const std::string text = FEdit->text().trimmed().toStdString();
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    isValid = text.empty() || (error == std::errc() && end == text.data() + text.size() &&
                               (FAnyInteger || (value >= FMinimum && value <= FMaximum)) &&
                               value >= INT32_MIN && value <= INT32_MAX);
  };
  FEdit->OnInput = [this](TAdvEdit&) {
    // An emptied field is not passed on: Value would read it as 0 and overwrite the selected nodes
    // while the user is still typing.
    if (!FEdit->text().trimmed().isEmpty() && OnValue) OnValue(Value());
  };
  FUpDown = new QWidget(this);
  auto* layout = new QVBoxLayout(FUpDown);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (const auto& [arrow, delta] : {std::pair{Qt::UpArrow, 1}, std::pair{Qt::DownArrow, -1}}) {
    auto* button = new QToolButton(FUpDown);
    button->setArrowType(arrow);
    button->setAutoRepeat(true);
    // The arrows do not take the keyboard focus, so it stays in the edit while they are clicked.
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The init-capture copies delta into the handler, which outlives the loop's pair.
    QObject::connect(button, &QToolButton::clicked, button, [this, delta = delta] { Step(delta); });
    layout->addWidget(button);
  }
  const int row = ScaleDpi(*this, kGradientToolFormRowHeight) - ScaleDpi(*this, 2);
  FLabel->setGeometry(0, 0, ScaleDpi(*this, kGradientToolFormLabelWidth), row);
  FEdit->setGeometry(ScaleDpi(*this, kGradientToolFormLabelWidth), 0, ScaleDpi(*this, kEditWidth), row);
  FUpDown->setGeometry(ScaleDpi(*this, kGradientToolFormLabelWidth + kEditWidth), 0, ScaleDpi(*this, kGradientToolFormUpDownWidth), row);
  resize(ScaleDpi(*this, kGradientToolFormLabelWidth + kEditWidth + kGradientToolFormUpDownWidth), row);
}

std::int32_t TGradientInput::Value() const {
  const std::string text = FEdit->text().trimmed().toStdString();
  std::int64_t value = 0;
  // When nothing can be parsed, or the number passes 64 bits, value stays 0. A parsed number
  // beyond 32 bits is clamped: 3000000000 becomes 2147483647.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

void TGradientInput::Show(bool rowEnabled, std::int32_t value) {
  // Having no node selected disables the field, while differing nodes leave it blank but enabled,
  // so that typing a number can give them all the same value. The label follows the row alone.
  const bool enabled = rowEnabled && value != kNoNodeSelected;
  FEdit->AssignText(enabled && value != kSelectedNodesDiffer ? QString::number(value) : QString());
  FEdit->setEnabled(enabled);
  FLabel->setEnabled(rowEnabled);
  FUpDown->setEnabled(enabled);
}

void TGradientInput::Step(int delta) {
  if (!FEdit->isEnabled()) return;
  // A blank field counts from 0. The sum is taken in 64 bits, so it cannot overflow at the largest
  // 32-bit value. At a bound the value stays put, yet OnValue is still called.
  const std::int64_t value =
      std::clamp<std::int64_t>(std::int64_t{Value()} + delta, FMinimum, FMaximum);
  FEdit->AssignText(QString::number(value));
  if (OnValue) OnValue(static_cast<std::int32_t>(value));
}

// ---- TGradientToolForm ----

struct TGradientToolForm::TGradientChangeHandler {
  // A named type rather than a lambda, so that SetGradient can recognise this form's handler
  // inside a std::function through target.
  TGradientToolForm* Form;
  void operator()(TGradient*) const { Form->GradientChanged(); }
};

// Builds from the inside out: the client widget is the parent of the bars, the menu must exist
// before the curves take its pointer, and the key panel must exist before the settings are read,
// because ArrangeControls returns while it is null.
TGradientToolForm::TGradientToolForm(TToolConfig& config, TToolPanel* panel) : TContextualToolForm(config, panel) {
  setWindowTitle("Gradient");
  FClient = new QWidget(this);
  FPopupMenu = std::make_unique<QMenu>();
  CreateControls();
  FRotationTrackBar->setFixedHeight(ScaleDpi(*this, kTrackBarHeight));
  FractalManager().Subscribe(TNotifyEvent::Of<&TGradientToolForm::OnFractalChange>(this),
                             TFractalEvents{TFractalEvent::feChange}, this);
  CreateCurves();
  CreateMenu();
  FKeyPanel = new TGradientKeyPanel(FClient);
  FKeyPanel->SetHelpContext(4218);
  FKeyPanel->resize(FKeyPanel->width(), FKeyPanel->DefaultHeight());
  FKeyPanel->show();
  Eyedropper().Subscribe(TNotifyEvent::Of<&TGradientToolForm::EyedropperChanged>(this));
  ReadSettings();
  // Called by hand to adopt the current layer, since the subscription reports only later changes.
  // The argument is not used.
  OnFractalChange(nullptr);
  UpdateCurveCaptions();
  // SetGradient loads the properties only when the gradient pointer changes, so the first state is
  // loaded explicitly for a window that opens without a gradient.
  LoadProperties();
}

TGradientToolForm::~TGradientToolForm() {
  // Unsubscribing comes first, so that aborting the eyedropper below cannot call back into a form
  // that is being destroyed.
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TGradientToolForm::OnFractalChange>(this));
  Eyedropper().Unsubscribe(TNotifyEvent::Of<&TGradientToolForm::EyedropperChanged>(this));
  if (Eyedropper().Active()) Eyedropper().Abort();
  // The gradient's OnChange holds a pointer to this form and has to be released while the form
  // still exists.
  SetGradient(nullptr);
}

void TGradientToolForm::CreateControls() {
  const auto makeBar = [this](const char* caption) {
    auto* bar = new TAdvBar(FClient);
    bar->SetCaption(caption);
    // The two callbacks enclose a bar's rolling: the first suspends layout, and the second resumes
    // it and fits the window.
    bar->OnRollChanging = [this] { RollChanging(); };
    bar->OnRollChange = [this] { RollChanged(); };
    return bar;
  };
  FRGBColorBar = makeBar("Red/Green/Blue");
  FHSLColorBar = makeBar("Hue/Saturation/Luminance");
  FOpacityBar = makeBar("Opacity");
  FControlBar = makeBar("Controls");
  FRotationTrackBar = new TRotationTrackBar(FClient);
  SetHelpContext(*FRotationTrackBar, 4219);
  QObject::connect(FRotationTrackBar, &QSlider::valueChanged, FRotationTrackBar, [this](int value) {
    // Reacts to any value change, including one made by code, which is why LoadProperties blocks
    // the slider's signals while it sets the value.
    if (TGradientItems* group = EditedGroup()) group->SetNormalizedRotation(value);
  });

  const auto makePanel = [this] {
    auto* panel = new QWidget(FControlBar);
    panel->resize(ScaleDpi(*this, kPanelWidth), ScaleDpi(*this, kPanelHeight));
    return panel;
  };
  FRPOPanel = makePanel();
  FRGBPanel = makePanel();
  FHSLPanel = makePanel();
  FColorPanel = new QWidget(FControlBar);
  const auto place = [this](TGradientInput* input, int row) {
    input->move(ScaleDpi(*this, 4), ScaleDpi(*this, 2 + row * kGradientToolFormRowHeight));
    return input;
  };
  // Rotation and position take any typed integer; the range given here stops only the arrows.
  // Opacity and the colour channels are held to their range when typed as well.
  FRotationInput = place(new TGradientInput(FRPOPanel, "Rot&ation:", -32768, 32767, true, 4221), 0);
  FPositionInput = place(new TGradientInput(FRPOPanel, "&Position:", -32768, 32767, true, 4222), 1);
  FOpacityInput = place(new TGradientInput(FRPOPanel, "Opa&city:", 0, 255, false, 4223), 2);
  struct TChannelInput {
    TGradientColorChannel Channel;
    QWidget* Panel;
    const char* Caption;
    int Maximum;
    int HelpContext;
  };
  const TChannelInput channels[] = {
      {TGradientColorChannel::gcRed, FRGBPanel, "&Red:", 255, 4224},
      {TGradientColorChannel::gcGreen, FRGBPanel, "Gree&n:", 255, 4225},
      {TGradientColorChannel::gcBlue, FRGBPanel, "&Blue:", 255, 4226},
      {TGradientColorChannel::gcHue, FHSLPanel, "&Hue:", 359, 4227},
      {TGradientColorChannel::gcSaturation, FHSLPanel, "&Saturation:", 255, 4228},
      {TGradientColorChannel::gcLuminance, FHSLPanel, "&Luminance:", 255, 4229},
  };
  for (const TChannelInput& c : channels) {
    const int index = static_cast<int>(c.Channel);
    // The row is the channel's number modulo 3, so the enum must list the three channels of each
    // panel together and from top to bottom.
    auto* input = place(new TGradientInput(c.Panel, c.Caption, 0, c.Maximum, false, c.HelpContext), index % 3);
    input->OnValue = [this, channel = c.Channel](std::int32_t value) {
      // Reads FGradient when the value arrives instead of capturing the pointer, so the input
      // follows a switch to another layer and does nothing without a gradient.
      if (FGradient != nullptr) FGradient->Color().SetSelectedChannel(channel, value);
    };
    FChannelInputs[static_cast<std::size_t>(index)] = input;
  }
  FRotationInput->OnValue = [this](std::int32_t value) {
    if (TGradientItems* group = EditedGroup()) group->Rotation().SetValue(value);
  };
  FPositionInput->OnValue = [this](std::int32_t value) {
    if (TGradientItems* group = EditedGroup()) group->SetSelectedPosition(value);
  };
  FOpacityInput->OnValue = [this](std::int32_t value) {
    if (FGradient != nullptr) FGradient->Opacity().SetSelectedOpacity(value);
  };

  FSelectedBox = new TAdvColorBox(FColorPanel);
  FSelectedBox->SetDualView(true);
  FSelectedBox->SetCheckerSize(8);
  FSelectedBox->SetHelpContext(4220);
  FSelectedBox->setGeometry(ScaleDpi(*this, 4), ScaleDpi(*this, 4), ScaleDpi(*this, kGradientToolFormBoxSize),
                            ScaleDpi(*this, kGradientToolFormBoxSize));
  const auto makeButton = [this](const char* caption, const char* hint, int column, int helpContext) {
    auto* button = new TAdvSpeedButton(FColorPanel);
    button->SetCaption(QString::fromUtf8(caption));
    button->SetHelpContext(helpContext);
    // The part before the bar serves as the tool tip: "More|Opens a menu..." shows "More".
    button->setToolTip(QString::fromUtf8(hint).section('|', 0, 0));
    // Each column is a button plus a gap of 2 wide, so at 96 DPI the buttons start at 4, 30 and
    // 56.
    button->setGeometry(ScaleDpi(*this, 4 + column * (kGradientToolFormButtonSize + 2)), ScaleDpi(*this, 4 + kGradientToolFormBoxSize + 4),
                        ScaleDpi(*this, kGradientToolFormButtonSize), ScaleDpi(*this, kGradientToolFormButtonSize));
    return button;
  };
  FInsertButton = makeButton("+", "Insert (Ins)|Inserts a new control point.", 0, 4210);
  FInsertButton->SetGroupIndex(3);
  FInsertButton->SetAllowAllUp(true);
  // Takes the button's state after the click, so a click can switch insert mode on or off.
  // SetInserting then brings the menu item and the curves into line.
  FInsertButton->OnClick = [this] { SetInserting(FInsertButton->Down()); };
  FDeleteButton = makeButton("\u2212", "Delete (Ctrl+Del)|Deletes the selected control points.", 1, 4211);
  FMoreButton = makeButton("\u2026", "More|Opens a menu with more gradient commands.", 2, 4212);
  FMoreButton->OnClick = [this] { PopupMenuAt(FMoreButton->mapToGlobal(QPoint(0, FMoreButton->height())), true); };
  FControlBar->resize(FControlBar->width(), ScaleDpi(*this, kPanelHeight + 4));

  const auto shortcut = [this](const QKeySequence& keys, std::function<void()> action) {
    auto* result = new QShortcut(keys, this);
    // Limits the keys to the time the focus is in this window or one of its children, so other
    // windows keep their own Ctrl+Left and Ctrl+Right.
    result->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(result, &QShortcut::activated, result, std::move(action));
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Left), [this] { SelectNeighbour(false); });
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_Right), [this] { SelectNeighbour(true); });
}

void TGradientToolForm::CreateCurves() {
  struct TCurveMaker {
    TGradientCurveType Type;
    TAdvBar* Bar;
    int HelpContext;
  };
  const TCurveMaker makers[] = {
      {TGradientCurveType::gtRed, FRGBColorBar, 4215},       {TGradientCurveType::gtGreen, FRGBColorBar, 4215},
      {TGradientCurveType::gtBlue, FRGBColorBar, 4215},      {TGradientCurveType::gtHue, FHSLColorBar, 4216},
      {TGradientCurveType::gtSaturation, FHSLColorBar, 4216}, {TGradientCurveType::gtLuminance, FHSLColorBar, 4216},
      {TGradientCurveType::gtOpacity, FOpacityBar, 4217},
  };
  // Each curve becomes a child of its bar. GradientChanged relies on that when it casts the parent
  // to TAdvBar, and so does ArrangeControls, which places the curves in the bar's coordinates.
  for (const TCurveMaker& maker : makers) {
    TGradientCurve* curve = nullptr;
    switch (maker.Type) {
      case TGradientCurveType::gtRed: curve = new TGradientRedCurve(maker.Bar); break;
      case TGradientCurveType::gtGreen: curve = new TGradientGreenCurve(maker.Bar); break;
      case TGradientCurveType::gtBlue: curve = new TGradientBlueCurve(maker.Bar); break;
      case TGradientCurveType::gtHue: curve = new TGradientHueCurve(maker.Bar); break;
      case TGradientCurveType::gtSaturation: curve = new TGradientSaturationCurve(maker.Bar); break;
      case TGradientCurveType::gtLuminance: curve = new TGradientLuminanceCurve(maker.Bar); break;
      case TGradientCurveType::gtOpacity: curve = new TGradientOpacityCurve(maker.Bar); break;
    }
    curve->SetHelpContext(maker.HelpContext);
    curve->SetPopupMenu(FPopupMenu.get());
    // Insert mode lasts for one insertion: the curve that used it switches it off for the button,
    // the menu and all curves.
    curve->OnInserted = [this] { SetInserting(false); };
    curve->OnMouseMove = [this](TGradientCurve& sender, QPoint pos, TShiftState shift) {
      UpdateCursor(sender, pos, shift);
    };
    // Stored under the type's number, which is how GetCurve callers name a curve; the order of the
    // table above does not matter.
    FCurves[static_cast<std::size_t>(maker.Type)] = curve;
  }
}

TGradientItems* TGradientToolForm::EditedGroup() const {
  // Null means that there is no gradient, and callers must test for it. Colour wins while it is
  // active; otherwise the opacity group is returned, active or not.
  if (FGradient == nullptr) return nullptr;
  if (FGradient->Color().Active()) return &FGradient->Color();
  return &FGradient->Opacity();
}

// ---- following the fractal ----

void TGradientToolForm::OnFractalChange(TObject*) {
  if (TLayer* layer = ActiveLayer()) {
    // The gradient is set before the mask mode, because a mode change reloads the properties and
    // has to read them from the new layer. Without a layer the mode stays as it was.
    SetGradient(&layer->Gradient());
    SetMaskMode(layer->Mask() != TLayerMask::lmNormal);
  } else {
    SetGradient(nullptr);
  }
  std::string caption = "Gradient";
  if (TInteractiveFractal* fractal = Fractal()) {
    caption += " - " + fractal->Caption() + ", ";
    if (TLayerItem* item = fractal->ActiveItem()) caption += item->Caption();
    if (fractal->AnimationController().Animating()) caption += " (Animating)";
  }
  // Runs on each fractal change, so the title is compared first and set only when its text
  // differs.
  if (windowTitle().toStdString() != caption) setWindowTitle(QString::fromStdString(caption));
  // Needed even if SetGradient found no change: going from a layer group to no open window leaves
  // the gradient null, but the reason shown in the curves is a different one.
  UpdateCurveCaptions();
}

void TGradientToolForm::SetGradient(TGradient* value) {
  if (value != FGradient) {
    if (FGradient != nullptr) {
      // Another window may have taken the gradient's events meanwhile: only ours are taken back.
      if (const auto* handler = FGradient->OnChange.target<TGradientChangeHandler>(); handler && handler->Form == this)
        FGradient->OnChange = nullptr;
      if (const auto* handler = FGradient->OnDestroy.target<TGradientChangeHandler>();
          handler && handler->Form == this)
        FGradient->OnDestroy = nullptr;
    }
    // Assigned before the curves, captions and properties are refreshed, because
    // UpdateCurveCaptions and LoadProperties read this field.
    FGradient = value;
    for (TGradientCurve* curve : FCurves) curve->SetGradient(value);
    if (value != nullptr) {
      value->OnChange = TGradientChangeHandler{this};
      // The destroyed gradient is shown no more: the handler of OnDestroy is this form's change handler type,
      // told apart by the gradient being gone.
      value->OnDestroy = [this](TGradient*) { SetGradient(nullptr); };
    }
    UpdateCurveCaptions();
    LoadProperties();
  }
  // Outside the test for a new gradient on purpose: the same gradient may have switched its active
  // group, and the key panel must show the group now being edited.
  FKeyPanel->SetItems(EditedGroup());
  FKeyPanel->update();
}

void TGradientToolForm::SetMaskMode(bool value) {
  if (value == FMaskMode) return;
  FMaskMode = value;
  for (TGradientCurve* curve : FCurves) {
    // A mask uses opacity alone, so the other six curves are disabled and the opacity curve
    // changes its background to match.
    if (curve != &GetCurve(TGradientCurveType::gtOpacity)) curve->setEnabled(!value);
  }
  GetCurve(TGradientCurveType::gtOpacity)
      .SetBackground(value ? TGradientCurveBackground::gcOpacityOnly : TGradientCurveBackground::gcColorOpacity);
  UpdateCurveCaptions();
  LoadProperties();
}

void TGradientToolForm::GradientChanged() {
  for (TGradientCurve* curve : FCurves) {
    // Curves in a rolled-up bar are hidden and need no repaint.
    if (!static_cast<TAdvBar*>(curve->parentWidget())->RolledUp()) curve->update();
  }
  // Passed again on each change, because the change may have been a switch between the colour and
  // opacity groups.
  FKeyPanel->SetItems(EditedGroup());
  FKeyPanel->update();
  LoadProperties();
}

void TGradientToolForm::UpdateCurveCaptions() {
  std::string caption;
  // With a usable gradient the text is empty. The message goes to one curve in each of the two
  // colour bars, green and saturation, which are the middle ones there.
  if (FGradient != nullptr) caption = FMaskMode ? kMaskCaption : "";
  else caption = FractalFormValid() ? kGroupCaption : kNoWindowCaption;
  GetCurve(TGradientCurveType::gtGreen).SetCaption(caption);
  GetCurve(TGradientCurveType::gtSaturation).SetCaption(caption);
}

// ---- properties ----

void TGradientToolForm::LoadProperties() {
  // Keeps setValue below from emitting valueChanged, which would write the rotation back into the
  // gradient that is just being shown.
  const QSignalBlocker blocker(FRotationTrackBar);
  if (FGradient == nullptr) {
    // Without a gradient each row is disabled and blank; the 0 passed here is not shown.
    for (TGradientInput* input : {FRotationInput, FPositionInput, FOpacityInput}) input->Show(false, 0);
    for (TGradientInput* input : FChannelInputs) input->Show(false, 0);
    FRotationTrackBar->setEnabled(false);
    FSelectedBox->SetColor(BtnFace());
    FSelectedBox->SetOpacity(255);
    FSelectedBox->setEnabled(false);
    UpdateMenuItems();
    return;
  }
  TGradientOpacityItems& opacity = FGradient->Opacity();
  TGradientColorItems& color = FGradient->Color();
  // A mask has only opacity to edit, so that group is made active before the code below chooses
  // which one to show.
  if (FMaskMode && !opacity.Active()) opacity.SetActive(true);
  TGradientItems& shown = opacity.Active() ? static_cast<TGradientItems&>(opacity) : color;
  // A position only of a single selected node.
  FPositionInput->Show(true, shown.Selected() == 1 ? shown.SelectedPosition() : kNoNodeSelected);
  FRotationInput->Show(true, shown.Rotation().Value());
  FRotationTrackBar->setEnabled(true);
  FRotationTrackBar->setValue(shown.NormalizedRotation());

  const auto tableColor = [&](const TGradientNode& node) {
    // The table holds kEntriesPerPosition entries for each position, so the node's own colour is
    // at its position times that number.
    return FGradient->Table()[static_cast<std::size_t>(node.Position() * kEntriesPerPosition)];
  };
  TColor boxColor = BtnFace();
  std::int32_t shownOpacity = kNoNodeSelected;
  if (opacity.Active()) {
    shownOpacity = opacity.SelectedOpacity();
    if (const TGradientNode* node = SingleSelected(opacity)) {
      // Multiplying by 0x010101 repeats the opacity in all three colour bytes, so a mask's node
      // shows as grey: 128 gives 0x808080. With exactly one node selected the value is that node's
      // opacity.
      boxColor = FMaskMode ? static_cast<TColor>(shownOpacity * 0x010101) : RGBAToColor(tableColor(*node));
    } else if (opacity.Selected() > 1) {
      // Several nodes have no single colour to show, so the box turns black; with no selection it
      // keeps the button face colour.
      boxColor = kGradientToolFormBlack;
    }
  } else {
    const std::int32_t selected = color.SelectedColor();
    boxColor = selected == kNoNodeSelected ? BtnFace() : selected == kSelectedNodesDiffer ? kGradientToolFormBlack
                                                                                          : static_cast<TColor>(selected);
    // While colour is edited, the opacity at the node comes from the finished table. It reaches
    // only the colour box, since the opacity row is disabled and blank in this mode.
    if (const TGradientNode* node = SingleSelected(color)) shownOpacity = tableColor(*node).A;
    else if (color.Selected() > 1) shownOpacity = kSelectedNodesDiffer;
  }
  FOpacityInput->Show(opacity.Active(), shownOpacity);
  for (int channel = 0; channel < 6; ++channel) {
    FChannelInputs[static_cast<std::size_t>(channel)]->Show(
        color.Active(), color.GetSelectedChannel(static_cast<TGradientColorChannel>(channel)));
  }
  FSelectedBox->SetColor(boxColor);
  // A sentinel is not an opacity, so the box is drawn opaque for no selection and for differing
  // nodes.
  FSelectedBox->SetOpacity(IsSentinel(shownOpacity) ? 255 : shownOpacity);
  FSelectedBox->setEnabled(true);
  UpdateMenuItems();
}

// ---- insert mode and cursors ----

void TGradientToolForm::SetInserting(bool value) {
  // The one place that changes the mode: button, menu item, curves and cursor are set together,
  // whichever of them the change came from.
  FInserting = value;
  for (TGradientCurve* curve : FCurves) curve->SetInserting(value);
  FInsertButton->SetDown(value);
  MenuItem(TGradientMenuItem::miInsert).setChecked(value);
  UpdateCursors();
}

void TGradientToolForm::UpdateCursor(TGradientCurve& curve, QPoint pos, TShiftState shift) {
  TCursor cursor = crDefault;
  // The eyedropper comes before the edit cursors, since a click picks a colour while it is active.
  // Otherwise an item of -1 means an empty spot, where a point would be inserted, and any other
  // item would be deleted.
  if (Eyedropper().Active()) {
    cursor = crEyedropper;
  } else {
    const int item = curve.ItemAtPos(pos);
    if (curve.CanInsertDelete(shift, item)) cursor = item == -1 ? crInsert : crDelete;
  }
  curve.setCursor(CursorFor(cursor));
}

void TGradientToolForm::UpdateCursors() {
  // The mode can change without a mouse move, so the pointer position and modifier keys are read
  // afresh and mapped into each curve.
  const TShiftState shift = ShiftOf(QApplication::keyboardModifiers());
  for (TGradientCurve* curve : FCurves) UpdateCursor(*curve, curve->mapFromGlobal(QCursor::pos()), shift);
}

void TGradientToolForm::EyedropperChanged(TObject*) {
  // A click that picks a colour from the curves leaves the window that asked for it active.
  if (QWindow* window = windowHandle(); window != nullptr && ToolPanel() == nullptr)
    window->setFlag(Qt::WindowDoesNotAcceptFocus, Eyedropper().Status() == TEyedropStatus::eyColor);
  UpdateCursors();
}

void TGradientToolForm::SelectNeighbour(bool next) {
  TGradientItems* group = EditedGroup();
  if (group == nullptr) return;
  if (next) group->SelectNext();
  else group->SelectPrevious();
}

// ---- layout ----

int TGradientToolForm::BandHeight() const { return ScaleDpi(*this, kBandHeight) + FKeyPanel->height(); }

void TGradientToolForm::ArrangeControls() {
  // Leaves the layout alone while a bar is rolling, and during construction until the key panel
  // exists.
  if (FRollChanging || FKeyPanel == nullptr) return;
  const int clientWidth = FClient->width(), clientHeight = FClient->height();
  const std::array<TAdvBar*, kCurveBarCount> bars = {FRGBColorBar, FHSLColorBar, FOpacityBar};
  // What remains for the curve bars after the fixed parts. With a client height of 600, a control
  // bar of 80, a band of 40 and the gap of 5, 475 is left; with all bars out CurveBarHeights makes
  // that 207, 201 and 67.
  int left = clientHeight - FControlBar->height() - BandHeight() - kBarsGap;
  std::array<bool, kCurveBarCount> rolledOut{};
  for (int i = 0; i < kCurveBarCount; ++i) {
    rolledOut[i] = !bars[i]->RolledUp();
    // A rolled-up bar keeps its own height, which is taken away before the rest is shared out.
    if (!rolledOut[i]) left -= bars[i]->height();
  }
  const std::array<int, kCurveBarCount> heights = CurveBarHeights(left, rolledOut);
  // With every bar rolled up there is no share to take: the bars keep the heights they will roll out to.
  const bool anyRolledOut = std::find(rolledOut.begin(), rolledOut.end(), true) != rolledOut.end();
  int top = kBarsTop;
  for (int i = 0; i < kCurveBarCount; ++i) {
    if (rolledOut[i]) {
      // A window too small for the fixed parts makes the share negative, and the bar then gets
      // height 0.
      bars[i]->setGeometry(0, top, clientWidth, std::max(heights[i], 0));
    } else {
      if (anyRolledOut) bars[i]->SetUnrolledHeight(std::max(heights[i], 0));
      bars[i]->setGeometry(0, top, clientWidth, bars[i]->height());
    }
    // Adds up the heights the bars really have after setGeometry, so the parts below follow on
    // without a gap or an overlap.
    top += bars[i]->height();
  }
  const int curveLeft = ScaleDpi(*this, kCurveLeft), curveWidth = clientWidth - ScaleDpi(*this, kCurveWidthLess);
  FKeyPanel->setGeometry(curveLeft, top, curveWidth, FKeyPanel->DefaultHeight());
  // The track bar is placed from the bottom of the band, 3 pixels above its end, while the key
  // panel starts at the top.
  FRotationTrackBar->setGeometry(curveLeft + 2, top + BandHeight() - FRotationTrackBar->height() - 3, curveWidth - 3,
                                 FRotationTrackBar->height());
  FControlBar->setGeometry(0, top + BandHeight(), clientWidth, FControlBar->height());

  // The curves in their bars.
  const auto place = [&](TGradientCurveType type, int y, int height) {
    GetCurve(type).setGeometry(curveLeft, y, curveWidth, std::max(height, 0));
    return y + std::max(height, 0) + 2;
  };
  // Curves in a rolled-up bar are laid out for the height the bar will have when it rolls out, so
  // they already fit then.
  const int rgb = FRGBColorBar->RolledUp() ? FRGBColorBar->UnrolledHeight() : FRGBColorBar->height();
  const int hsl = FHSLColorBar->RolledUp() ? FHSLColorBar->UnrolledHeight() : FHSLColorBar->height();
  const int opacity = FOpacityBar->RolledUp() ? FOpacityBar->UnrolledHeight() : FOpacityBar->height();
  int y = place(TGradientCurveType::gtRed, 1, rgb / 3 - 2);
  y = place(TGradientCurveType::gtGreen, y, rgb / 3 - 2);
  // The last curve takes what the divisions leave over. For a bar of 200, red and green get 64
  // each and blue 200 - 128 - 6 = 66; they start at 1, 67 and 133, and the last ends at 199.
  place(TGradientCurveType::gtBlue, y, rgb - 2 * (rgb / 3 - 2) - 6);
  // Hue gets about half the bar and the other two about a quarter each: 200 gives 98, 48 and 48.
  y = place(TGradientCurveType::gtHue, 1, hsl / 2 - 2);
  y = place(TGradientCurveType::gtSaturation, y, hsl / 4 - 2);
  place(TGradientCurveType::gtLuminance, y, hsl - (hsl / 2 - 2) - (hsl / 4 - 2) - 6);
  place(TGradientCurveType::gtOpacity, 1, opacity - 2);

  // The input panels from the right: HSL, RGB, RPO, as far as the width allows; the colour panel takes the rest.
  const bool controls = !FControlBar->RolledUp();
  const int colorWidth = ScaleDpi(*this, kColorPanelWidth);
  int needed = colorWidth, x = clientWidth;
  // The width needed adds up from panel to panel, so a later one shows only if the earlier ones
  // fit too. At 96 DPI they appear from widths of 244, 378 and 512.
  for (QWidget* panel : {FRPOPanel, FRGBPanel, FHSLPanel}) {
    needed += panel->width();
    panel->setVisible(controls && clientWidth >= needed);
  }
  for (QWidget* panel : {FHSLPanel, FRGBPanel, FRPOPanel}) {
    // Asks whether the panel would show if the control bar did; isVisible would be false for all
    // of them before the window is first shown.
    if (!panel->isVisibleTo(FControlBar)) continue;
    x -= panel->width();
    panel->move(x, 0);
  }
  const int grip = FControlBar->GripButton().width();
  FColorPanel->setGeometry(grip, 0, std::max(x - grip, 0), FControlBar->height());
  FColorPanel->setVisible(controls);
}

void TGradientToolForm::resizeEvent(QResizeEvent* event) {
  TContextualToolForm::resizeEvent(event);
  FClient->setGeometry(contentsRect());
  // While the settings are being read, a resize must neither lay out a half-restored window nor
  // store its values over the saved ones.
  if (FReadingConfiguration) return;
  ArrangeControls();
  StoreSettings();
}

void TGradientToolForm::UpdateMinimumSize() {
  // A maximized or minimized window, a bar still rolling or an empty client area gives no usable
  // sizes, so the last minimum stays in force.
  if (isMaximized() || isMinimized() || FRollChanging || FClient->width() <= 0 || FClient->height() <= 0) return;
  int height = BandHeight() + FControlBar->height() + kBarsGap;
  const int curve = ScaleDpi(*this, kMinimumCurveHeight);
  const std::array<std::pair<TAdvBar*, int>, kCurveBarCount> bars = {
      std::pair{FRGBColorBar, 3 * curve}, std::pair{FHSLColorBar, 3 * curve}, std::pair{FOpacityBar, curve}};
  // Rolled-out bars count with their least curve height, 96, 96 and 32 at 96 DPI, and rolled-up
  // ones with the height they have.
  for (const auto& [bar, rolledOutHeight] : bars) height += bar->RolledUp() ? bar->height() : rolledOutHeight;
  const QMargins margins = contentsMargins();
  setMinimumSize(ScaleDpi(*this, kMinimumClientWidth) + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

void TGradientToolForm::RollChanging() { FRollChanging = true; }

void TGradientToolForm::RollChanged() {
  // Cleared first, because UpdateMinimumSize and ArrangeControls both return while it is set.
  FRollChanging = false;
  // The client height that holds the bars as they are now (before the new minimum size lays them out again).
  int clientHeight = kBarsGap + BandHeight() + FControlBar->height();
  for (TAdvBar* bar : {FRGBColorBar, FHSLColorBar, FOpacityBar}) clientHeight += bar->height();
  UpdateMinimumSize();
  // A docked or maximized window does not choose its own height, so the bars share the existing
  // space anew.
  if (ToolPanel() != nullptr || isMaximized()) {
    ArrangeControls();
  } else {
    const QRect work = screen()->availableGeometry();
    const int frame = height() - FClient->height();
    // The inner max keeps the upper bound from falling below 0, as clamp requires. In a work area
    // of 1000 with a frame of 10, the client height ends at 974.
    clientHeight = std::clamp(clientHeight, 0, std::max(work.height() - frame - kWorkAreaHeightLess, 0));
    resize(width(), clientHeight + frame);
    const QRect rect = geometry();
    // QRect's bottom is the last row inside, hence the + 1 on both sides. A window reaching too
    // low is moved up and keeps its height.
    if (rect.bottom() + 1 > work.bottom() + 1 - kWorkAreaBottomDistance)
      move(rect.left(), work.bottom() + 1 - kWorkAreaBottomDistance - rect.height());
    // The resize may have changed nothing and so caused no resize event, yet the bars' rolled
    // state is new and needs a layout.
    ArrangeControls();
  }
  LoadProperties();
  StoreSettings();
}

// ---- settings ----

void TGradientToolForm::ReadSettings() {
  // Held until the size is restored, so that a resize event in between does not write half-read
  // values back through StoreSettings.
  FReadingConfiguration = true;
  TGradientUIConfiguration& settings = UIConfigManager()->Gradient();
  FRGBColorBar->SetRolledUp(!settings.RGBColorBar());
  FHSLColorBar->SetRolledUp(!settings.HSLColorBar());
  FOpacityBar->SetRolledUp(!settings.OpacityBar());
  FControlBar->SetRolledUp(!settings.ControlBar());
  for (TAdvBar* bar : {FRGBColorBar, FHSLColorBar, FOpacityBar, FControlBar}) bar->Loaded();
  const QMargins margins = contentsMargins();
  // The stored size is that of the client area at 96 DPI, so it is scaled to this screen and the
  // margins are added.
  resize(ScaleDpi(*this, settings.Width()) + margins.left() + margins.right(),
         ScaleDpi(*this, settings.Height()) + margins.top() + margins.bottom());
  // Set directly, because Qt may delay the resize event of a window not yet shown, and the layout
  // below needs the client's real size.
  FClient->setGeometry(contentsRect());
  FReadingConfiguration = false;
  ArrangeControls();
  UpdateMinimumSize();
}

void TGradientToolForm::StoreSettings() {
  if (FReadingConfiguration) return;
  TGradientUIConfiguration& settings = UIConfigManager()->Gradient();
  settings.SetRGBColorBar(!FRGBColorBar->RolledUp());
  settings.SetHSLColorBar(!FHSLColorBar->RolledUp());
  settings.SetOpacityBar(!FOpacityBar->RolledUp());
  settings.SetControlBar(!FControlBar->RolledUp());
  const int dpi = logicalDpiY();
  // The reverse of the scaling in ReadSettings: 300 pixels at 144 DPI are stored as 200, so the
  // window keeps its apparent size on a screen of another density.
  settings.SetWidth(platform::MulDiv(FClient->width(), 96, dpi));
  settings.SetHeight(platform::MulDiv(FClient->height(), 96, dpi));
}

void TGradientToolForm::closeEvent(QCloseEvent* event) {
  // An eyedropper picking for another window ends with this one.
  if (Eyedropper().Active()) Eyedropper().Abort();
  TContextualToolForm::closeEvent(event);
}

void TColorDialogs::RandomizeCustom(TGradient& gradient) {
  // The active window becomes the parent, so the modal dialog stays above the window it was called
  // from.
  ShowGradientRandomizeForm(gradient, QApplication::activeWindow());
}

void TColorDialogs::AdjustColors(TGradient& gradient) {
  ShowGradientAdjustForm(gradient, QApplication::activeWindow());
}

// The zt:: prefix selects the free function; without it the method would call itself without end.
TColor TColorDialogs::SelectColor(TColor color) { return zt::SelectColor(color); }

void RegisterGradientToolForm() {
  RegisterToolWindowClass<TGradientToolForm>(TToolKind::tkGradient);
  // Static, because the registry is given a pointer to it that must stay valid after this function
  // returns.
  static TColorDialogs dialogs;
  Register<IColorDialogs>(&dialogs);
}

}  // namespace zt
