/*
 * Runs a colour dialog that keeps one colour in two forms, FRGB and FHSL, plus a separate opacity.
 * A change from a bar, an input, a command or a setter updates both forms and ends in Update,
 * which derives FSelectedColor, refreshes the controls and fires the preview. The track bars
 * follow later through a timer while the dialog is visible. Opacity takes its own path through
 * SetSelectedOpacity. The preview state lives in a button and a menu item that are kept in step.
 */
#include "tools/gradient/ColorForm.h"

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <chrono>
#include <optional>

#include "controls/widgets/ColorBoxes.h"
#include "controls/DrawingRoutines.h"
#include "controls/settings/FormPlacement.h"
#include "controls/animation/IntegerText.h"
#include "controls/widgets/SmallControls.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/TrackBar.h"
#include "controls/settings/UIConfigManager.h"
#include "shell/desktop/ClipboardManager.h"
#include "tools/gradient/NumberInput.h"

namespace zt {

namespace {

// The layout at 96 DPI.
constexpr int kColorFormMargin = 8;
constexpr int kBoxSize = 72;
constexpr int kSpeedButtonSize = 22;
// The columns build on each other from left to right: labels at 92, bars at 164, inputs at 346,
// buttons at 414, and a client width of 497. Widening one column moves everything to its right.
constexpr int kLabelLeft = kColorFormMargin + kBoxSize + 12;
constexpr int kLabelWidth = 72;
constexpr int kTrackLeft = kLabelLeft + kLabelWidth;
constexpr int kTrackWidth = 176;
constexpr int kInputLeft = kTrackLeft + kTrackWidth + 6;
constexpr int kInputWidth = 54;
constexpr int kRowHeight = 22;
constexpr int kButtonLeft = kInputLeft + kInputWidth + 14;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kColorFormClientWidth = kButtonLeft + kButtonWidth + kColorFormMargin;
// The tops of the rows: red, green, blue, then a gap, hue, saturation, luminance, and opacity below the line the
// dialog without opacity ends at.
constexpr std::array<int, TColorForm::kChannelCount> kRowTops = {8, 34, 60, 94, 120, 146, 196};
constexpr int kColorFormClientHeight = 230;
// Falls between the end of the luminance row (146 + 22 = 168) and the top of the opacity row
// (196), so the shorter client area cuts the opacity controls off without hiding them one by one.
constexpr int kClientHeightWithoutOpacity = 186;
// The checkerboard under the opacity ramp: columns of this many pixels, white and silver in turn.
constexpr int kCheckerColumns = 8;
constexpr TColorRef kColorFormSilver = RGB(0xC0, 0xC0, 0xC0);
constexpr TColorRef kColorFormWhite = RGB(0xFF, 0xFF, 0xFF);
// Milliseconds between the last colour change and the repaint of the track bars.
constexpr int kRedrawDelay = 100;
constexpr int kColorBoxCheckerSize = 7;

struct TChannelInfo {
  const char* Caption;
  int Max;
  int HelpContext;
};
// Indexed by TChannel, so the order must match the enum and kRowTops. Max limits both the bar and
// the input; hue ends at 359 because 360 would be the same hue as 0.
constexpr std::array<TChannelInfo, TColorForm::kChannelCount> kChannels = {{
    {"&Red:", 255, 1900},
    {"&Green:", 255, 1901},
    {"&Blue:", 255, 1902},
    {"&Hue:", 359, 1903},
    {"&Saturation:", 255, 1904},
    {"&Luminance:", 255, 1905},
    {"&Opacity:", 255, 1906},
}};

// A TColorRef holds red in its low byte, so 0x0000FF is pure red.
QColor ToQColor(TColorRef color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

TAdvSpeedButton* SpeedButton(QWidget* parent, const char* caption, const char* hint, int helpContext) {
  auto* button = new TAdvSpeedButton(parent);
  button->SetCaption(caption);
  button->setToolTip(hint);
  button->SetHelpContext(helpContext);
  return button;
}

}  // namespace

// One generator for the whole process, seeded from the clock on the first call. Later calls
// continue its sequence, so that dialogs opened in quick succession do not start from similar
// seeds.
std::mt19937& ColorFormRandom() {
  static std::mt19937 random(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  return random;
}

TColorForm::TColorForm(QWidget* parent) : QDialog(parent) {
  setObjectName("ColorForm");
  setWindowTitle("Select Color");
  FRedrawTimer = new QTimer(this);
  FRedrawTimer->setInterval(kRedrawDelay);
  FRedrawTimer->setSingleShot(true);
  QObject::connect(FRedrawTimer, &QTimer::timeout, this, [this] { RedrawTrackBars(); });
  // The order matters from here on: ClipboardChanged needs the paste item from BuildMenu, and
  // Update needs the timer and all the controls. Update comes last, while the dialog is still
  // hidden, so it sets the bars at once.
  BuildControls();
  BuildMenu();
  ApplyHeight();
  ClipboardManager().Subscribe(TNotifyEvent::Of<&TColorForm::ClipboardChanged>(this));
  ClipboardChanged(nullptr);
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  Update();
}

TColorForm::~TColorForm() {
  // The subscription holds a pointer to this form, so it has to end before the form does. The
  // child widgets still exist at this point, because QWidget deletes them after this body.
  ClipboardManager().Unsubscribe(TNotifyEvent::Of<&TColorForm::ClipboardChanged>(this));
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TColorForm::BuildControls() {
  const auto scaled = [this](int x, int y, int w, int h) {
    return QRect(ScaleDpi(*this, x), ScaleDpi(*this, y), ScaleDpi(*this, w), ScaleDpi(*this, h));
  };
  FColorBox = new TAdvColorBox(this);
  FColorBox->setObjectName("ColorBox");
  FColorBox->SetDualView(true);
  FColorBox->SetCheckerSize(kColorBoxCheckerSize);
  FColorBox->SetHelpContext(1912);
  FColorBox->setGeometry(scaled(kColorFormMargin, kColorFormMargin, kBoxSize, kBoxSize));
  // The swatch's clicks are handled in eventFilter.
  FColorBox->installEventFilter(this);

  for (int i = 0; i < kChannelCount; ++i) {
    const auto channel = static_cast<TChannel>(i);
    const TChannelInfo& info = kChannels[i];
    auto* bar = new TAdvTrackBar(this);
    bar->SetMax(info.Max);
    bar->SetHelpContext(info.HelpContext);
    bar->setGeometry(scaled(kTrackLeft, kRowTops[i], kTrackWidth, kRowHeight));
    // The channel is captured by value because the loop variable is gone by the time the bar
    // paints.
    bar->OnPaintInterior = [this, channel](TAdvTrackBar&, QPainter& painter, const QRect& rect) {
      PaintInterior(channel, painter, rect);
    };
    auto* input = new TNumberInput(0, info.Max, this);
    input->setGeometry(scaled(kInputLeft, kRowTops[i], kInputWidth, kRowHeight));
    auto* label = new QLabel(info.Caption, this);
    // The buddy makes the caption's Alt key move the focus to the input.
    label->setBuddy(input);
    label->setGeometry(scaled(kLabelLeft, kRowTops[i], kLabelWidth, kRowHeight));
    FTrackBars[i] = bar;
    FInputs[i] = input;
    FLabels[i] = label;
  }
  // Whichever bar moved, the handler reads all three, since the colour needs every channel of its
  // model. The HSL handler and those of the inputs work the same way.
  const auto rgbChanged = [this](auto& control) {
    (void)control;
    RGBChanged(FTrackBars[chRed]->Position(), FTrackBars[chGreen]->Position(), FTrackBars[chBlue]->Position());
  };
  const auto hslChanged = [this](auto&) {
    HSLChanged(FTrackBars[chHue]->Position(), FTrackBars[chSaturation]->Position(),
               FTrackBars[chLuminance]->Position());
  };
  for (TChannel channel : {chRed, chGreen, chBlue}) FTrackBars[channel]->OnChange = rgbChanged;
  for (TChannel channel : {chHue, chSaturation, chLuminance}) FTrackBars[channel]->OnChange = hslChanged;
  for (TChannel channel : {chRed, chGreen, chBlue})
    FInputs[channel]->OnChange = [this](TNumberInput&) {
      RGBChanged(FInputs[chRed]->Position(), FInputs[chGreen]->Position(), FInputs[chBlue]->Position());
    };
  for (TChannel channel : {chHue, chSaturation, chLuminance})
    FInputs[channel]->OnChange = [this](TNumberInput&) {
      HSLChanged(FInputs[chHue]->Position(), FInputs[chSaturation]->Position(), FInputs[chLuminance]->Position());
    };
  FTrackBars[chOpacity]->OnChange = [this](TAdvTrackBar& bar) { SetSelectedOpacity(bar.Position()); };
  FInputs[chOpacity]->OnChange = [this](TNumberInput& input) { SetSelectedOpacity(input.Position()); };
  FTrackBars[chOpacity]->SetPosition(FSelectedOpacity);
  FInputs[chOpacity]->SetPosition(FSelectedOpacity);

  // The buttons start at 88, below the swatch, at 8, 33 and 58 from the left; the third ends at
  // 80, flush with the swatch's right edge.
  const int buttonsTop = kColorFormMargin + kBoxSize + 8;
  FChooseButton = SpeedButton(this, "...", "Choose (Ctrl+Enter)|", 1909);
  FRandomizeButton = SpeedButton(this, "?", "Randomize (Ctrl+R)|", 1910);
  FPreviewButton = SpeedButton(this, "P", "Preview (Ctrl+P)|", 1911);
  // A group of one button that may be up makes it a toggle.
  FPreviewButton->SetGroupIndex(1);
  FPreviewButton->SetAllowAllUp(true);
  FPreviewButton->SetDown(true);
  const std::array<TAdvSpeedButton*, 3> speedButtons = {FChooseButton, FRandomizeButton, FPreviewButton};
  for (std::size_t i = 0; i < speedButtons.size(); ++i)
    speedButtons[i]->setGeometry(scaled(kColorFormMargin + static_cast<int>(i) * (kSpeedButtonSize + 3), buttonsTop,
                                        kSpeedButtonSize, kSpeedButtonSize));
  FChooseButton->OnClick = [this] { Choose(); };
  FRandomizeButton->OnClick = [this] { Randomize(); };
  FPreviewButton->OnClick = [this] {
    // The button has toggled itself; the menu item follows it.
    FPreviewItem->setChecked(FPreviewButton->Down());
    FirePreview();
  };

  FOkButton = new TAdvButton("OK", this);
  FOkButton->SetHelpContext(1907);
  FOkButton->setDefault(true);
  FOkButton->setGeometry(scaled(kButtonLeft, kColorFormMargin, kButtonWidth, kButtonHeight));
  QObject::connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = new TAdvButton("Cancel", this);
  FCancelButton->SetHelpContext(1908);
  FCancelButton->setGeometry(scaled(kButtonLeft, kColorFormMargin + kButtonHeight + 6, kButtonWidth, kButtonHeight));
  QObject::connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TColorForm::BuildMenu() {
  FPopupMenu = new QMenu(this);
  // The shortcuts work anywhere in the dialog (the speed buttons' Ctrl+Enter, Ctrl+R and Ctrl+P among them).
  const auto item = [this](const char* caption, QList<QKeySequence> shortcuts, std::function<void()> run) {
    QAction* action = FPopupMenu->addAction(caption);
    action->setShortcuts(shortcuts);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The action is added to the form as well as to the menu, because its shortcut context covers
    // only the widgets that own it and their children. With the menu alone, the keys would not
    // work in the dialog.
    addAction(action);
    QObject::connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
  };
  // Return on the main keyboard and Enter on the keypad are different keys in Qt, so both are
  // listed.
  item("&Choose...", {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}, [this] { Choose(); });
  item("&Randomize", {QKeySequence(Qt::CTRL | Qt::Key_R)}, [this] { Randomize(); });
  item("R&evert", {QKeySequence(Qt::CTRL | Qt::Key_E)}, [this] { Revert(); });
  FPopupMenu->addSeparator();
  item("C&opy", {QKeySequence(Qt::CTRL | Qt::Key_C)}, [this] { CopyToClipboard(); });
  FPasteItem = item("P&aste", {QKeySequence(Qt::CTRL | Qt::Key_V)}, [this] { PasteFromClipboard(); });
  FPopupMenu->addSeparator();
  FPreviewItem = item("&Preview", {QKeySequence(Qt::CTRL | Qt::Key_P)}, [this] {
    // The item has toggled its check; the button follows it.
    FPreviewButton->SetDown(FPreviewItem->isChecked());
    FirePreview();
  });
  FPreviewItem->setCheckable(true);
  // setChecked emits toggled but not triggered, so the handler above does not run and no preview
  // fires here.
  FPreviewItem->setChecked(true);
}

void TColorForm::ApplyHeight() {
  const int height = ScaleDpi(*this, FOpacityEnabled ? kColorFormClientHeight : kClientHeightWithoutOpacity);
  setFixedSize(ScaleDpi(*this, kColorFormClientWidth), height);
}

// ---- properties ----

void TColorForm::SetSelectedColor(TColor value) {
  // Only the 24 colour bits count. When they equal the current colour, FHSL stays untouched too,
  // so a hue picked for a grey survives setting that same grey again.
  value &= 0xFFFFFF;
  if (value == FSelectedColor) return;
  FRGB = ColorToRGBColor(value);
  FHSL = ColorToHSL(value);
  Update();
}

void TColorForm::SetSelectedOpacity(int value) {
  value = std::clamp(value, 0, 255);
  if (value == FSelectedOpacity) return;
  // Stored before the controls are set, so that a call coming back from them with the same value
  // ends at the test above.
  FSelectedOpacity = value;
  FColorBox->SetOpacity(value);
  FTrackBars[chOpacity]->SetPosition(value);
  FInputs[chOpacity]->SetPosition(value);
  if (PreviewEnabled()) FirePreview();
}

// Changes only the height. The opacity keeps its value and is still part of what CopyToClipboard
// writes.
void TColorForm::SetOpacityEnabled(bool value) {
  if (value == FOpacityEnabled) return;
  FOpacityEnabled = value;
  ApplyHeight();
}

bool TColorForm::PreviewEnabled() const { return FPreviewButton->Down(); }

// Sets both holders of the state, because the click handlers that normally keep them in step do
// not serve this path.
void TColorForm::SetPreviewEnabled(bool value) {
  FPreviewButton->SetDown(value);
  FPreviewItem->setChecked(value);
}

// ---- changes ----

void TColorForm::Update() {
  FSelectedColor = RGBColorToColor(FRGB);
  // While visible, each change restarts the timer, so a fast drag repaints the ramps once, 100 ms
  // after its last change. A hidden dialog needs no such delay. The inputs and the swatch below
  // are set at once in both cases.
  if (isVisible()) {
    FRedrawTimer->stop();
    FRedrawTimer->start();
  } else {
    RedrawTrackBars();
  }
  FInputs[chRed]->SetPosition(FRGB.R);
  FInputs[chGreen]->SetPosition(FRGB.G);
  FInputs[chBlue]->SetPosition(FRGB.B);
  FInputs[chHue]->SetPosition(FHSL.H);
  FInputs[chSaturation]->SetPosition(FHSL.S);
  FInputs[chLuminance]->SetPosition(FHSL.L);
  FColorBox->SetColor(FSelectedColor);
  if (PreviewEnabled()) FirePreview();
}

void TColorForm::RedrawTrackBars() {
  // Drops a pending timeout when the call comes straight from Update.
  FRedrawTimer->stop();
  // The values stand in the order of the first six channels, as they are matched to FTrackBars by
  // index.
  const std::array<int, 6> values = {FRGB.R, FRGB.G, FRGB.B, FHSL.H, FHSL.S, FHSL.L};
  for (int i = 0; i < 6; ++i) {
    TAdvTrackBar& bar = *FTrackBars[i];
    // A bar whose position stays is repainted all the same: its ramp depends on the other channels.
    if (bar.Position() == values[i])
      bar.Redraw();
    else
      bar.SetPosition(values[i]);
  }
  // SetSelectedOpacity sets this bar's position; only its ramp depends on the colour.
  FTrackBars[chOpacity]->Redraw();
}

void TColorForm::PaintInterior(TChannel channel, QPainter& painter, const QRect& rect) {
  const int w = rect.width();
  if (w <= 0) return;
  for (int x = rect.left(); x <= rect.right(); ++x) {
    const int t = x - rect.left();
    // Each column shows the colour the bar would give there with the other channels as they are.
    // In a rect 176 wide, the column at t = 88 has ramp 127, or hue 180. As t stays below w, the
    // hue stays below 360.
    const int ramp = t * 255 / w;
    TColorRef color = 0;
    switch (channel) {
      case chRed:
      case chGreen:
      case chBlue: {
        TRGBColor rgb = FRGB;
        (channel == chRed ? rgb.R : channel == chGreen ? rgb.G : rgb.B) = static_cast<std::uint8_t>(ramp);
        color = RGBColorToColor(rgb);
        break;
      }
      case chHue:
      case chSaturation:
      case chLuminance: {
        THSLColor hsl = FHSL;
        if (channel == chHue)
          hsl.H = static_cast<THueValue>(t * 360 / w);
        else
          (channel == chSaturation ? hsl.S : hsl.L) = static_cast<std::uint8_t>(ramp);
        color = HSLToColor(hsl);
        break;
      }
      case chOpacity: {
        // Columns 0 to 7 are silver, 8 to 15 white, and so on.
        const TColorRef checker = (t / kCheckerColumns) % 2 == 1 ? kColorFormWhite : kColorFormSilver;
        color = BlendColors(FSelectedColor, checker, ramp);
        break;
      }
    }
    painter.setPen(ToQColor(color));
    painter.drawLine(x, rect.top(), x, rect.bottom());
  }
}

void TColorForm::RGBChanged(int red, int green, int blue) {
  // The initialiser lists blue first, the reverse of the parameters.
  FRGB = {static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red)};
  FHSL = ColorToHSL(RGBColorToColor(FRGB));
  Update();
}

void TColorForm::HSLChanged(int hue, int saturation, int luminance) {
  // The entered values are kept as they are and not computed back from RGB. A grey has no hue of
  // its own, so a round trip would lose the hue and saturation while the user moves another bar.
  FHSL = {static_cast<THueValue>(hue), static_cast<std::uint8_t>(saturation), static_cast<std::uint8_t>(luminance)};
  FRGB = ColorToRGBColor(HSLToColor(FHSL));
  Update();
}

void TColorForm::FirePreview() {
  if (OnPreview) OnPreview(*this);
}

// ---- commands ----

void TColorForm::Choose() {
  QColorDialog dialog(ToQColor(FSelectedColor), this);
  dialog.setObjectName("ColorDialog");
  if (dialog.exec() != QDialog::Accepted) return;
  const QColor chosen = dialog.selectedColor();
  // The opacity is left alone, and choosing the current colour again changes nothing.
  SetSelectedColor(RGB(chosen.red(), chosen.green(), chosen.blue()));
}

void TColorForm::Randomize() {
  std::mt19937& random = ColorFormRandom();
  // Both bounds are inclusive, so every 24-bit colour can come up. Each setter previews for
  // itself, so one call can fire OnPreview twice.
  SetSelectedColor(std::uniform_int_distribution<TColor>(0, 0xFFFFFF)(random));
  if (FOpacityEnabled) SetSelectedOpacity(std::uniform_int_distribution<int>(0, 255)(random));
}

void TColorForm::Revert() {
  SetSelectedColor(FOriginalColor);
  SetSelectedOpacity(FOriginalOpacity);
}

void TColorForm::CopyToClipboard() {
  // The text is one decimal number with the opacity above the 24 colour bits. Red (0x0000FF) at
  // opacity 128 gives 2147483903, which no longer fits a signed 32-bit integer, hence the 64-bit
  // sum.
  const std::uint64_t value =
      (std::uint64_t{FSelectedColor} & 0xFFFFFF) + static_cast<std::uint64_t>(FSelectedOpacity) * 0x1000000;
  ClipboardManager().SetContents(std::to_string(value), TClipboardFormat::cfColor);
}

void TColorForm::PasteFromClipboard() {
  std::string text;
  // Contents that cannot be read, like text that is not a number below, leave the colour as it is.
  try {
    text = ClipboardManager().Contents();
  } catch (const EClipboardError&) {
    return;
  }
  const std::optional<std::int64_t> value = ParseInt64Text(text);
  if (!value) return;
  // Undoes the packing of CopyToClipboard: 2147483903 gives red and opacity 128. Bits above the
  // lowest 32 are dropped, and -1 reads as white at opacity 255.
  const auto bits = static_cast<std::uint64_t>(*value);
  SetSelectedColor(static_cast<TColor>(bits & 0xFFFFFF));
  SetSelectedOpacity(static_cast<int>((bits >> 24) & 0xFF));
}

// trigger acts like a click on the item: it flips the check and runs the handler, which moves the
// button and fires the preview.
void TColorForm::TogglePreview() { FPreviewItem->trigger(); }

void TColorForm::ClipboardChanged(TObject*) {
  FPasteItem->setEnabled(ClipboardManager().Format() == TClipboardFormat::cfColor);
}

// ---- events ----

void TColorForm::contextMenuEvent(QContextMenuEvent* event) {
  FPasteItem->setEnabled(ClipboardManager().Format() == TClipboardFormat::cfColor);
  // popup returns at once; the chosen action runs later through its own connection.
  FPopupMenu->popup(event->globalPos());
  event->accept();
}

bool TColorForm::eventFilter(QObject* watched, QEvent* event) {
  // A click on the swatch chooses a colour in the desktop's dialog.
  if (watched == FColorBox && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
      FColorBox->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
    Choose();
    // The release ends here and does not reach the swatch. A release outside its bounds opens
    // nothing.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TColorForm::showEvent(QShowEvent* event) {
  // Taken at the show event, so Revert goes back to what was set before the dialog appeared;
  // setters called later do not move that point.
  FOriginalColor = FSelectedColor;
  FOriginalOpacity = FSelectedOpacity;
  QDialog::showEvent(event);
}

}  // namespace zt
