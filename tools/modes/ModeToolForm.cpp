/*
 * Drives a tool window whose content follows state kept elsewhere: the mouse mode shared by the
 * fractal windows, the numeric eyedropper and the settings. A notification from any of these ends
 * in UpdateMode, which chooses a page and passes it to ShowPage; that lets go of the old page's
 * picture, timers and extra events, then fills the new one. Filling the page already shown is also
 * how it is refreshed, so the fill methods have to bear being called again and again. Timers do
 * the rest: polling the pointer for help text, ticking the live preview and scrolling a long text.
 */
#include "tools/modes/ModeToolForm.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QPainter>
#include <QShowEvent>
#include <array>
#include <cmath>

#include "controls/widgets/AdvSpeedButton.h"
#include "controls/ControlHelp.h"
#include "controls/HelpContexts.h"
#include "controls/Eyedropper.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "document/Fractal.h"
#include "engine/display/AnimatedCorners.h"
#include "engine/display/DirectBitmap.h"
#include "engine/Layer.h"
#include "engine/display/UpdateManager.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/UpdateBracket.h"
#include "layers/Formula.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalInteraction.h"
#include "shell/fractal/FractalManager.h"
#include "shell/help/HelpViewer.h"
#include "shell/MainForm.h"
#include "shell/MenuImages.h"
#include "shell/fractal/SelectArea.h"
#include "shell/ToolWindowServices.h"
#include "tools/ToolFormSupport.h"
#include "tools/modes/EyedropperPreview.h"

namespace zt {

namespace {

// Design sizes at 96 DPI.
constexpr int kModeToolFormButtonLeft = 4;
constexpr int kModeToolFormButtonTop = 4;
constexpr int kModeToolFormButtonSize = 24;
constexpr int kButtonGap = 2;
constexpr int kBevelLeft = 33;
// Constants ending in Less are taken off the width or height of the client area or page, after
// scaling to the window's DPI.
constexpr int kBevelHeightLess = 7;
constexpr int kPageLeft = 38;
constexpr int kPageWidthLess = 42;
constexpr int kNormalRowHeight = 17;
constexpr int kNormalValueLeft = 56;
constexpr int kSelectButtonsWidth = 55;  // the Select page's button columns at its right
// The pictures are fitted into the page less these.
constexpr int kSelectFitWidthLess = 67;
constexpr int kPreviewFitWidthLess = 8;
constexpr int kFitHeightLess = 6;
constexpr int kCentreHeightLess = 2;
// The Info page's frame keeps these margins in the page; the label's width limit is the client's less this.
constexpr int kInfoLeft = 4;
constexpr int kInfoTop = 2;
constexpr int kInfoRight = 8;
constexpr int kInfoBottom = 6;
constexpr int kInfoLabelWidthLess = 102;
constexpr int kInfoTextTop = 2;
constexpr int kInfoLinkBottom = 4;
constexpr int kInfoPanelLessWithLink = 26;
constexpr int kInfoPanelLessWithoutLink = 10;
constexpr int kInfoInnerMargin = 4;

// Row i of the Normal page uses caption i, action i and FNormalValues[i], so these lists keep one
// order and the length of five that the loops count to.
constexpr const char* kNormalCaptions[] = {"Zoom:", "Pan:", "Rotate:", "Stretch:", "Skew:"};
constexpr TMouseAction kNormalActions[] = {TMouseAction::maZoom, TMouseAction::maDrag, TMouseAction::maRotate,
                                           TMouseAction::maStretch, TMouseAction::maSkew};

// A speed button with a hint of a short and a long part ("Zoom In|") and a help context.
TAdvSpeedButton* NewButton(QWidget* parent, const char* hint, int helpContext, const char* glyph) {
  auto* button = new TAdvSpeedButton(parent);
  // What stands before the first bar becomes the tooltip and the rest the status tip: "Zoom In|"
  // gives "Zoom In" and an empty status tip.
  const QString text = QString::fromUtf8(hint);
  button->setToolTip(text.section('|', 0, 0));
  button->setStatusTip(text.section('|', 1));
  button->SetHelpContext(helpContext);
  button->SetCaption(QString::fromUtf8(glyph));
  return button;
}

// The tooltip-coloured frame of the Info page.
class TInfoShape : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so one is taken
    // off to keep the right and bottom edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

}  // namespace

std::string MouseAssignmentText(const TFractalUIConfiguration& settings, TMouseAction action) {
  // The order is the precedence. An action on both Ctrl + left and the plain right button is
  // reported as "Right-drag", since both buttons of one event are tried before the next event.
  static constexpr std::pair<TMouseActionEvent, const char*> kEvents[] = {
      {TMouseActionEvent::meClick, ""},
      {TMouseActionEvent::meShiftClick, "Shift + "},
      {TMouseActionEvent::meCtrlClick, "Ctrl + "},
      {TMouseActionEvent::meAltClick, "Alt + "},
      {TMouseActionEvent::meShiftCtrlClick, "Shift + Ctrl + "},
      {TMouseActionEvent::meCtrlAltClick, "Ctrl + Alt + "},
  };
  for (const auto& [event, prefix] : kEvents) {
    if (settings.GetMouseLeft(event) == action) return std::string(prefix) + "Left-drag";
    if (settings.GetMouseRight(event) == action) return std::string(prefix) + "Right-drag";
  }
  return "(nothing assigned)";
}

// ---- TModeDisplay ----

TModeDisplay::TModeDisplay(QWidget* parent) : TAdvHelpControl(parent) {}

// Draws the border, then moves the origin inside it, so OnPaint works from (0, 0) in an area two
// pixels smaller each way than the widget. Whoever sizes a display for a picture therefore adds 2
// to its width and height. The clip is set before the translation because it is given in widget
// coordinates.
void TModeDisplay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(SystemColor(TSystemColor::clWindowFrame));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setClipRect(rect().adjusted(1, 1, -1, -1));
  painter.translate(1, 1);
  if (OnPaint) OnPaint(painter);
}

// ---- TModeToolForm ----

TModeToolForm::TModeToolForm(TToolConfig& config, TToolPanel* panel) : TContextualToolForm(config, panel) {
  setObjectName("ModeToolForm");
  setWindowTitle("Fractal Mode");
  CreateControls();
  const QMargins margins = contentsMargins();
  // The minimum constants describe the client area that resizeEvent lays out, so the contents
  // margins are added to get the widget's own minimum.
  setMinimumSize(ScaleDpi(*this, kMinClientWidth) + margins.left() + margins.right(),
                 ScaleDpi(*this, kMinClientHeight) + margins.top() + margins.bottom());
  FIdleTimer.setInterval(kIdleInterval);
  QObject::connect(&FIdleTimer, &QTimer::timeout, this, [this] { CheckControlUnderPointer(); });
  FInfoTimer.setInterval(kInfoInterval);
  // Made to fire once by stopping itself. The page is tested again because the mode may have
  // changed it since the timer was started.
  QObject::connect(&FInfoTimer, &QTimer::timeout, this, [this] {
    FInfoTimer.stop();
    if (Page() == TModePage::mpInfo) ShowPage(TModePage::mpNormal);
  });
  // No interval is set here: LayoutInfoPage sets the long first delay and InfoScrollTimerTimer the
  // short step after it.
  QObject::connect(&FInfoScrollTimer, &QTimer::timeout, this, [this] { InfoScrollTimerTimer(); });
  FPreviewTimer.setInterval(kPreviewInterval);
  QObject::connect(&FPreviewTimer, &QTimer::timeout, this, [this] { UpdatePreview(); });
  // Only form changes are heard at first; FillSelectPage widens the set of events while its page
  // shows and LeavePage narrows it again.
  FractalManager().Subscribe(TNotifyEvent::Of<&TModeToolForm::Changed>(this),
                             TFractalEvents{TFractalEvent::feFormChange}, nullptr);
  if (UIConfigManager() != nullptr) UIConfigManager()->Subscribe(TNotifyEvent::Of<&TModeToolForm::Changed>(this));
  Eyedropper().Subscribe(TNotifyEvent::Of<&TModeToolForm::Changed>(this));
  // The stored action has to be read before UpdateMode, which may fill the Select page with it at
  // once.
  ReadSettings();
  UpdateMode();
}

// The page is left first, because leaving the Select page changes the manager's subscription,
// which must still exist then. The three Unsubscribe calls name the same method and object as the
// Subscribe calls in the constructor.
TModeToolForm::~TModeToolForm() {
  if (FPageShown) LeavePage(Page());
  StoreSettings();
  Eyedropper().Unsubscribe(TNotifyEvent::Of<&TModeToolForm::Changed>(this));
  if (UIConfigManager() != nullptr) UIConfigManager()->Unsubscribe(TNotifyEvent::Of<&TModeToolForm::Changed>(this));
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TModeToolForm::Changed>(this));
}

// Builds the widgets once; the fill methods and resizeEvent place most of them later. They are
// owned by their Qt parents, so the plain pointers are not deleted by hand.
void TModeToolForm::CreateControls() {
  FNormalButton = NewButton(this, "Normal Mode|", 1400, "\u2196");
  FSelectButton = NewButton(this, "Select Mode|", 1401, "\u2b1a");
  FSwitchButton = NewButton(this, "Switch Mode|", 1402, "\u21c4");
  FEyedropperButton = NewButton(this, "Eyedropper Mode|", 1412, "");
  FEyedropperButton->SetImages(MainMenuImages());
  FEyedropperButton->SetImageIndex(kImageEyedropper);
  FEyedropperButton->hide();
  for (TAdvSpeedButton* button : {FNormalButton, FSelectButton, FSwitchButton, FEyedropperButton})
    button->SetGroupIndex(1);
  FNormalButton->SetDown(true);
  FNormalButton->OnClick = [this] { NormalButtonClick(); };
  FSelectButton->OnClick = [this] { SetStatus(static_cast<int>(TAdjustStatus::adjSelect)); };
  FEyedropperButton->OnClick = FSelectButton->OnClick;
  FSwitchButton->OnClick = [this] { SetStatus(static_cast<int>(TAdjustStatus::adjSwitch)); };

  FBevel = new TAdvBevel(this);
  FBevel->setFrameShape(QFrame::VLine);
  FBevel->setFrameShadow(QFrame::Sunken);

  // The pages are added in the order of TModePage, because Page() and ShowPage convert between
  // that enum and the stack's index. A page added elsewhere in the order would need the enum
  // changed to match.
  FPageControl = new QStackedWidget(this);
  // Normal page.
  auto* normalTab = new QWidget;
  FNormalPanel = new QWidget(normalTab);
  for (int i = 0; i < 5; ++i) {
    auto* label = new TAdvLabel(FNormalPanel);
    label->SetCaption(kNormalCaptions[i]);
    label->SetHelpContext(1403);
    // The sum is scaled as a whole, so rounding does not add up from row to row. At 96 DPI the
    // rows stand at 4, 21, 38, 55 and 72.
    label->move(0, ScaleDpi(*this, kModeToolFormButtonTop + i * kNormalRowHeight));
    FNormalValues[i] = new TAdvLabel(FNormalPanel);
    FNormalValues[i]->SetHelpContext(1403);
    FNormalValues[i]->move(ScaleDpi(*this, kNormalValueLeft), label->y());
  }
  FPageControl->addWidget(normalTab);

  // Select page: the preview and the buttons at its right.
  auto* selectTab = new QWidget;
  FSelectDisplay = new TModeDisplay(selectTab);
  FSelectDisplay->SetHelpContext(1404);
  // Drawn without scaling, since DrawSelectPicture makes the display exactly as large as the
  // picture and its border. With no picture only the border is seen.
  FSelectDisplay->OnPaint = [this](QPainter& painter) {
    if (FSelectBitmap != nullptr) painter.drawImage(QPoint(0, 0), *FSelectBitmap);
  };
  static constexpr std::pair<const char*, const char*> kSelectActions[] = {
      {"Zoom In|", "+"}, {"Zoom Out|", "\u2212"}, {"Crop|", "\u2702"}};
  // The index is both the ordinal of TModeSelectAction and the offset of the help context: zoom in
  // has 1405, zoom out 1406 and crop 1407. The table above must keep the enum's order.
  for (int i = 0; i < 3; ++i) {
    FSelectActionButtons[i] = NewButton(selectTab, kSelectActions[i].first, 1405 + i, kSelectActions[i].second);
    FSelectActionButtons[i]->SetGroupIndex(1);
    FSelectActionButtons[i]->OnClick = [this, i] { SelectActionButtonClick(static_cast<TModeSelectAction>(i)); };
  }
  FSelectResizeButton = NewButton(selectTab, "Resize fractal to match aspect ratio of selection box|", 1408, "\u2922");
  FSelectStretchButton = NewButton(selectTab, "Stretch fractal to fit selection box|", 1409, "\u2194");
  FSelectResizeButton->SetGroupIndex(2);
  FSelectStretchButton->SetGroupIndex(2);
  FSelectResizeButton->OnClick = [this] { SelectBoxModeClick(false); };
  FSelectStretchButton->OnClick = [this] { SelectBoxModeClick(true); };
  FSelectApplyButton = NewButton(selectTab, "Apply|", 1410, "\u2713");
  FSelectApplyButton->OnClick = [this] { SelectApplyButtonClick(); };
  FPageControl->addWidget(selectTab);

  // Preview page.
  auto* previewTab = new QWidget;
  FPreviewDisplay = new TModeDisplay(previewTab);
  FPreviewDisplay->SetHelpContext(1411);
  FPreviewDisplay->OnPaint = [this](QPainter& painter) { PaintPreviewDisplay(painter); };
  FPageControl->addWidget(previewTab);

  // Info page.
  auto* infoTab = new QWidget;
  FInfoShape = new TInfoShape(infoTab);
  // The label has a panel of its own so that the panel clips it: scrolling moves the label up
  // inside the panel without running over the link line below.
  FInfoPanel = new QWidget(FInfoShape);
  FInfoLabel = new TAdvLabel(FInfoPanel);
  FInfoLabel->setWordWrap(true);
  FInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FInfoLinkLabel = new TAdvLabel(FInfoShape);
  FInfoLinkLabel->SetCaption("Press F1 for more information");
  QFont link = FInfoLinkLabel->font();
  link.setUnderline(true);
  FInfoLinkLabel->setFont(link);
  FPageControl->addWidget(infoTab);
  FPageControl->setCurrentIndex(static_cast<int>(TModePage::mpNormal));
}

// Lays out what depends on the client size and then calls UpdateMode, since the pages' pictures
// are fitted to the page and must be made anew for the new size.
void TModeToolForm::resizeEvent(QResizeEvent* event) {
  TContextualToolForm::resizeEvent(event);
  const QRect client = contentsRect();
  int top = client.top() + ScaleDpi(*this, kModeToolFormButtonTop);
  const int size = ScaleDpi(*this, kModeToolFormButtonSize);
  for (TAdvSpeedButton* button : {FNormalButton, FSelectButton, FSwitchButton}) {
    button->setGeometry(client.left() + ScaleDpi(*this, kModeToolFormButtonLeft), top, size, size);
    top += size + ScaleDpi(*this, kButtonGap);
  }
  // Takes the Select button's place, so it has to follow the loop that positions that button.
  // UpdateMode shows one of the two at a time.
  FEyedropperButton->setGeometry(FSelectButton->geometry());
  FBevel->setGeometry(client.left() + ScaleDpi(*this, kBevelLeft), client.top() + ScaleDpi(*this, kModeToolFormButtonTop), 2,
                      std::max(client.height() - ScaleDpi(*this, kBevelHeightLess), 0));
  FPageControl->setGeometry(client.left() + ScaleDpi(*this, kPageLeft), client.top(),
                            std::max(client.width() - ScaleDpi(*this, kPageWidthLess), 0), client.height());
  FInfoLabel->setMaximumWidth(std::max(client.width() - ScaleDpi(*this, kInfoLabelWidthLess), 0));
  FInfoLabel->setMinimumWidth(0);
  FNormalPanel->setGeometry(0, 0, FPageControl->width(), FPageControl->height());
  for (TAdvLabel* value : FNormalValues)
    value->resize(std::max(FNormalPanel->width() - value->x(), 0), value->height());
  UpdateMode();
}

// The pointer is polled only between showEvent and hideEvent, so a hidden window does not look up
// help texts.
void TModeToolForm::showEvent(QShowEvent* event) {
  TContextualToolForm::showEvent(event);
  FIdleTimer.start();
}

void TModeToolForm::hideEvent(QHideEvent* event) {
  FIdleTimer.stop();
  TContextualToolForm::hideEvent(event);
}

// Receives the notifications of the manager, the settings and the eyedropper alike. The sender
// does not matter, because UpdateMode reads the whole state again.
void TModeToolForm::Changed(TObject*) { UpdateMode(); }

// Null as long as there is no fractal. The page fill methods use the result unchecked and rely on
// UpdateMode having tested it before it calls ShowPage.
TFractalForm* TModeToolForm::Window() const { return Fractal() != nullptr ? TContextualToolForm::FractalForm() : nullptr; }

// Works out buttons, caption and page from scratch at each call, keeping no mode of its own. A
// numeric pick in progress goes before the shared mouse status, whatever that status is.
void TModeToolForm::UpdateMode() {
  TFractalForm* form = Window();
  FNormalButton->setEnabled(form != nullptr);
  FSelectButton->setEnabled(form != nullptr);
  FSwitchButton->setEnabled(form != nullptr && form->Interaction().CanSwitch());
  if (form == nullptr) {
    // The pages' pictures belong to a fractal that may be going.
    if (FPageShown) LeavePage(Page());
    // The stack keeps its current index while hidden, so Page() still names a page here. This flag
    // is what tells that none is active and keeps LeavePage from running twice for it.
    FPageShown = false;
    SetFormCaption(*this, "Fractal Mode", "");
    FPageControl->hide();
    FEyedropperButton->hide();
    return;
  }
  SetFormCaption(*this, "Fractal Mode", form->Fractal().Caption());
  FPageControl->show();
  TModePage page;
  if (Eyedropper().ActiveNumeric()) {
    const bool exploring = Eyedropper().Exploring();
    FEyedropperButton->SetImageIndex(exploring ? kImageExplore : kImageEyedropper);
    FEyedropperButton->setToolTip(exploring ? "Explore Mode" : "Eyedropper Mode");
    FEyedropperButton->show();
    FSelectButton->hide();
    FSwitchButton->hide();
    // Set before ShowPage, because FillPreviewPage compares it with the kind the preview document
    // was made for. Going from Switch to the eyedropper stays on the same page, so LeavePage does
    // not run and this comparison alone causes the rebuild.
    FPreviewKind = TModePreviewKind::pkEyedropper;
    page = TModePage::mpPreview;
  } else {
    FEyedropperButton->hide();
    FSelectButton->show();
    FSwitchButton->show();
    FPreviewKind = TModePreviewKind::pkSwitch;
    switch (TFractalForm::Status()) {
      case TAdjustStatus::adjSelect:
        page = TModePage::mpSelect;
        break;
      case TAdjustStatus::adjSwitch:
        page = TModePage::mpPreview;
        break;
      default:
        // A help text being shown outlasts a notification in normal mode; without this test any
        // change of the settings would throw the reader back to the Normal page.
        page = FPageShown && Page() == TModePage::mpInfo ? TModePage::mpInfo : TModePage::mpNormal;
    }
  }
  ShowPage(page);
}

void TModeToolForm::ShowPage(TModePage page) {
  // Leaving comes before the index changes, since Page() reads it from the stack. If the page
  // stays the same nothing is released, so a refresh keeps the preview document and its running
  // timer.
  if (FPageShown && page != Page()) LeavePage(Page());
  FPageShown = true;
  FPageControl->setCurrentIndex(static_cast<int>(page));
  switch (page) {
    case TModePage::mpNormal:
      FillNormalPage();
      break;
    case TModePage::mpSelect:
      FillSelectPage();
      break;
    case TModePage::mpPreview:
      FillPreviewPage();
      break;
    case TModePage::mpInfo:
      LayoutInfoPage();
      break;
  }
}

// Undoes what filling and showing a page set up. The Normal page holds nothing that needs
// releasing.
void TModeToolForm::LeavePage(TModePage page) {
  switch (page) {
    case TModePage::mpSelect:
      if (FSelectSubscribed) {
        FractalManager().ChangeSubscription(TNotifyEvent::Of<&TModeToolForm::Changed>(this),
                                            TFractalEvents{TFractalEvent::feFormChange});
        FSelectSubscribed = false;
      }
      FSelectBitmap.reset();
      break;
    case TModePage::mpPreview:
      FPreviewTimer.stop();
      FPreviewFractal.reset();
      break;
    case TModePage::mpInfo:
      // The keyword belongs to the text on the Info page, so it is withdrawn along with the page.
      if (TMainForm* main = TMainForm::Instance()) main->SetGlobalHelpKeyword({});
      FInfoTimer.stop();
      FInfoScrollTimer.stop();
      break;
    default:
      break;
  }
}

void TModeToolForm::FillNormalPage() {
  if (UIConfigManager() != nullptr)
    for (int i = 0; i < 5; ++i)
      FNormalValues[i]->SetCaption(
          QString::fromStdString(MouseAssignmentText(UIConfigManager()->Fractal(), kNormalActions[i])));
  FNormalButton->SetDown(true);
}

void TModeToolForm::FillSelectPage() {
  FSelectButton->SetDown(true);
  // While this page shows, changes and timer events of the fractals are heard too, and each leads
  // through Changed and UpdateMode back here to redraw the picture. The flag keeps these refills
  // from changing the subscription again.
  if (!FSelectSubscribed) {
    FractalManager().ChangeSubscription(
        TNotifyEvent::Of<&TModeToolForm::Changed>(this),
        TFractalEvents{TFractalEvent::feFormChange, TFractalEvent::feChange, TFractalEvent::feTimer});
    FSelectSubscribed = true;
  }
  FSelectActionButtons[static_cast<int>(FSelectAction)]->SetDown(true);
  // Cropping uses neither box mode, so both buttons are disabled. The selection area's own mode is
  // left alone and shows again once a zoom action is chosen.
  const bool crop = FSelectAction == TModeSelectAction::saCrop;
  FSelectResizeButton->setEnabled(!crop);
  FSelectStretchButton->setEnabled(!crop);
  if (!crop)
    (SelectArea().Mode() == TSelectMode::smStretch ? FSelectStretchButton : FSelectResizeButton)->SetDown(true);

  // The buttons in a column at the page's right, the preview centred in the rest.
  QWidget* page = FPageControl->currentWidget();
  const int size = ScaleDpi(*this, kModeToolFormButtonSize);
  // Two columns of 24 pixels fit into the 55 kept free: at 96 DPI the first starts 53 pixels from
  // the page's right edge, the second 29, which leaves 5 at the right.
  const int column = page->width() - ScaleDpi(*this, kSelectButtonsWidth) + ScaleDpi(*this, kButtonGap);
  int top = ScaleDpi(*this, kModeToolFormButtonTop);
  for (TAdvSpeedButton* button : FSelectActionButtons) {
    button->setGeometry(column, top, size, size);
    top += size;
  }
  top = ScaleDpi(*this, kModeToolFormButtonTop);
  for (TAdvSpeedButton* button : {FSelectResizeButton, FSelectStretchButton, FSelectApplyButton}) {
    button->setGeometry(column + size, top, size, size);
    top += size;
  }
  DrawSelectPicture();
}

QSize TModeToolForm::FitAspect(double aspect, int width, int height) {
  // Aspect is width divided by height. Written as a negated comparison, the test also catches a
  // NaN aspect. Aspect 2 in 160 x 100 is wider than the area's 1.6 and gives 160 x 80; aspect 1
  // gives 100 x 100. The clamps keep a very flat or very narrow picture at least one pixel thick.
  if (width < 1 || height < 1 || !(aspect > 0)) return {1, 1};
  if (aspect > static_cast<double>(width) / height)
    return {width, std::clamp(static_cast<int>(std::lround(width / aspect)), 1, height)};
  return {std::clamp(static_cast<int>(std::lround(height * aspect)), 1, width), height};
}

// The picture of what the selection box would give: the window's picture through the box (zoom in and crop), or
// shrunk into the box's inverse (zoom out).
void TModeToolForm::DrawSelectPicture() {
  // Expects the Select page to be current and a window with a fractal to exist. The picture is
  // made new at each call.
  QWidget* page = FPageControl->currentWidget();
  TFractal& fractal = Window()->Fractal();
  const int w = fractal.Width(), h = fractal.Height();
  const bool crop = FSelectAction == TModeSelectAction::saCrop;
  const bool zoomOut = FSelectAction == TModeSelectAction::saZoomOut;
  // The box's stretch changes the picture's shape only when cropping or resizing; in stretch mode
  // the window's aspect is kept. With an 800 x 600 window and a stretch of 1.5 the aspect is 1.33
  // x 1.5 = 2, and for zooming out 1.33 / 1.5 = 0.89.
  double s = crop || SelectArea().Mode() == TSelectMode::smResize ? SelectArea().Stretch() : 1;
  if (zoomOut) s = 1 / s;
  const double aspect = h > 0 ? static_cast<double>(w) / h * s : 1;
  const QSize size = FitAspect(aspect, page->width() - ScaleDpi(*this, kSelectFitWidthLess),
                               page->height() - ScaleDpi(*this, kFitHeightLess));
  FSelectBitmap = std::make_unique<QImage>(size, QImage::Format_RGB32);
  // This colour stays visible wherever the transformed picture does not reach, as around the
  // shrunken view of a zoom out, and all over when nothing can be drawn.
  FSelectBitmap->fill(SystemColor(TSystemColor::clBtnFace));
  // The merged picture from the display's engine: with OpenGL the window's own bitmap holds no more than the
  // thumbnail's source.
  TUpdateManager& display = fractal.UpdateManager();
  // The lines are read into an image of w x h pixels, so the engine's size has to agree with the
  // document's. Until it does, or while the selection area has no window, the plain background is
  // shown.
  if (w > 0 && h > 0 && display.Width() == w && display.Height() == h && SelectArea().Window() != nullptr) {
    // The corners of the new view in the old one (view units: the height is 1, the centre 0, y down).
    TAnimatedCorners corners(static_cast<double>(w) / h);
    SelectArea().GetCorners(corners, !crop && SelectArea().Mode() == TSelectMode::smStretch);
    // Zooming out uses the corners as delivered, zooming in and cropping their inverse, so the
    // mapping below serves all three actions.
    if (!zoomOut) corners.Invert();
    // Turns view units into pixels of the window's picture. At 800 x 600 half the width is 0.667
    // units, so X from -0.667 to 0.667 becomes 0 to 800, and Y from -0.5 to 0.5 becomes 0 to 600.
    const auto pixel = [&](int index) {
      const TAnimatedPoint p = corners.Corner(index);
      return QPointF((p.X + 0.5 * w / h) * h, (p.Y + 0.5) * h);
    };
    const QPointF c0 = pixel(0), c1 = pixel(1), c2 = pixel(2);
    // The steps in the window's picture for one pixel to the right and one pixel down in the small
    // picture. If corners 0 and 1 lie 400 pixels apart and the small picture is 200 wide, the step
    // across is 2 pixels. Three corners are enough, since the transform is affine.
    const QPointF across = (c1 - c0) / size.width(), down = (c2 - c1) / size.height();
    const QTransform toSource(across.x(), across.y(), down.x(), down.y(), c0.x(), c0.y());
    bool invertible = false;
    // The painter needs the opposite direction, from the window's picture to the small one. A box
    // collapsed to a line or a point has no inverse, and then the background is left as it is.
    const QTransform toPicture = toSource.inverted(&invertible);
    if (invertible) {
      QImage image(w, h, QImage::Format_BGR888);
      // Each line is written straight into the image's memory, so the image format has to match
      // the three-byte pixels that GetImageLine delivers.
      for (int y = 0; y < h; ++y) display.GetImageLine(y, image.scanLine(y), TMergeBackgroundMode::mbBlocks);
      QPainter painter(FSelectBitmap.get());
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.setTransform(toPicture);
      painter.drawImage(QPoint(0, 0), image);
    }
  }
  const QSize outer = size + QSize(2, 2);
  // Centres the picture and its border in what the button columns leave. With the smallest client
  // area at 96 DPI the page is 191 x 112: the area is 136 x 110, the largest picture 124 x 106,
  // and with its border it then starts at (5, 1).
  const int areaWidth = page->width() - ScaleDpi(*this, kSelectButtonsWidth);
  const int areaHeight = page->height() - ScaleDpi(*this, kCentreHeightLess);
  FSelectDisplay->setGeometry((areaWidth - outer.width()) / 2, (areaHeight - outer.height()) / 2, outer.width(),
                              outer.height());
  FSelectDisplay->update();
}

// ---- the Preview page ----

void TModeToolForm::FillPreviewPage() {
  // Runs at every refresh of the page. The document is built only when there is none or when it
  // was made for the other kind; its size and place are worked out each time.
  const bool switching = FPreviewKind == TModePreviewKind::pkSwitch;
  (switching ? FSwitchButton : FEyedropperButton)->SetDown(true);
  FPreviewDisplay->SetHelpContext(switching ? 1411 : 1413);
  TFractalForm* form = Window();
  if (FPreviewFractal == nullptr || FPreviewFractalKind != FPreviewKind) {
    const TBusyCursor busy;
    // Set before the document is prepared, because the Prepare methods report failure by changing
    // it to psError.
    FPreviewState = TModePreviewState::psInsideFractal;
    // The old document is released before the new one is created, so the two do not exist side by
    // side.
    FPreviewFractal.reset();
    FPreviewFractal = CreateFractal<TFractal>(TCalculationPurpose::cpLivePreview);
    FPreviewFractal->SetConcurrency(TCalculateConcurrency::ccMultiThreaded);
    FPreviewFractalKind = FPreviewKind;
    // Called on the preview's display thread; the repaint is the main thread's.
    FPreviewFractal->SetOnInvalidate([display = QPointer<TModeDisplay>(FPreviewDisplay)](TObject*, const TRect&) {
      // The guarded pointer is tested inside the queued call, on the main thread, because the
      // display may be deleted between posting the call and running it.
      QMetaObject::invokeMethod(
          qApp, [display] {
            if (display != nullptr) display->update();
          },
          Qt::QueuedConnection);
    });
    // After a failure the document is kept along with psError, so later refills do not try again
    // and again. A new attempt comes once the page has been left or the kind changes.
    try {
      {
        // The inner block ends the update before the formula and the colorings are asked for
        // errors, so the answer concerns the completed layer.
        TUpdateBracket bracket(*FPreviewFractal);
        if (switching)
          PrepareSwitchPreview();
        else
          PrepareEyedropperPreview();
      }
      TLayer& layer = *FPreviewFractal->All().GetLayer(0);
      if (layer.Formula().ContainsErrors() || layer.Inside().ContainsErrors() || layer.Outside().ContainsErrors())
        FPreviewState = TModePreviewState::psError;
    } catch (const std::exception&) {
      FPreviewState = TModePreviewState::psError;
    }
  }
  double aspect = static_cast<double>(form->Fractal().Width()) / std::max(form->Fractal().Height(), 1);
  // A switch preview takes the aspect of the default size from the settings unless the original
  // size is to be kept; the eyedropper's takes that of the fractal. The lower bound of 1 for the
  // heights avoids a division by zero.
  if (switching && UIConfigManager() != nullptr &&
      (UIConfigManager()->Fractal().SwitchOptions() & swOriginalSize) == 0)
    aspect = static_cast<double>(UIConfigManager()->Fractal().DefaultWidth()) /
             std::max(UIConfigManager()->Fractal().DefaultHeight(), 1);
  QWidget* page = FPageControl->currentWidget();
  const QSize size = FitAspect(aspect, page->width() - ScaleDpi(*this, kPreviewFitWidthLess),
                               page->height() - ScaleDpi(*this, kFitHeightLess));
  // Refills come with every notification, so the document is resized only when the fitted size has
  // really changed.
  if (FPreviewFractal->Width() != size.width() || FPreviewFractal->Height() != size.height())
    FPreviewFractal->Resize(size.width(), size.height());
  const QSize outer = size + QSize(2, 2);
  FPreviewDisplay->setGeometry((page->width() - outer.width()) / 2,
                               (page->height() - ScaleDpi(*this, kCentreHeightLess) - outer.height()) / 2,
                               outer.width(), outer.height());
  FPreviewDisplay->update();
  // The first fill ticks at once, so the display agrees with the pointer without waiting for the
  // interval. Later refills leave the timer alone, as starting it again would push the next tick
  // back.
  if (!FPreviewTimer.isActive()) {
    UpdatePreview();
    FPreviewTimer.start();
  }
}

void TModeToolForm::PrepareSwitchPreview() {
  // Called inside the update bracket of FillPreviewPage. Without an active layer, or with a
  // formula that cannot switch, the document stays as created and the page shows the error text.
  // Without settings the options are 0.
  TLayer* active = ActiveLayer();
  if (active == nullptr || !active->Formula().SwitchEnabled()) {
    FPreviewState = TModePreviewState::psError;
    return;
  }
  const TSwitchOptions options = UIConfigManager() != nullptr ? UIConfigManager()->Fractal().SwitchOptions() : 0;
  PrepareSwitchLayer(*FPreviewFractal->All().GetLayer(0), *active, options, nullptr);
}

void TModeToolForm::PrepareEyedropperPreview() {
  // Called inside the same kind of bracket. The layer is only copied here; the tracked value is
  // put in by the ticks of UpdatePreview.
  TLayer* active = ActiveLayer();
  if (active == nullptr) {
    FPreviewState = TModePreviewState::psError;
    return;
  }
  PrepareEyedropperLayer(*FPreviewFractal, Window()->Fractal(), *active);
}

void TModeToolForm::UpdatePreview() {
  // An error is final for this document: no tick clears psError, only building a new document
  // does.
  if (FPreviewFractal == nullptr || FPreviewState == TModePreviewState::psError || Page() != TModePage::mpPreview)
    return;
  const TModePreviewState old = FPreviewState;
  TFractalForm* form = Window();
  TLayer* active = ActiveLayer();
  TLayer& layer = *FPreviewFractal->All().GetLayer(0);
  bool over = false;
  if (form == nullptr || active == nullptr) {
    // Nothing to show.
  } else if (FPreviewKind == TModePreviewKind::pkEyedropper) {
    over = Eyedropper().IsMouseOnSurface();
    if (over) {
      layer.SetClear(false);
      // Compares the preview with the active layer of the moment and puts the tracked value in
      // where that layer holds the picked one.
      SubstitutePickedValue(layer, *active);
    }
  } else if (active->Formula().SwitchEnabled()) {
    QWidget& display = form->Display();
    const QWidget* control = QApplication::widgetAt(QCursor::pos());
    // The topmost widget under the pointer has to be the display or one of its children, so a tool
    // window lying over the fractal does not count as the fractal.
    over = control != nullptr && (control == &display || display.isAncestorOf(control));
    if (over) {
      layer.SetClear(false);
      // The pointer's position is in logical units and is multiplied by the device pixel ratio: at
      // a ratio of 2, (100, 50) in the display becomes pixel (200, 100).
      const QPointF point = display.mapFromGlobal(QPointF(QCursor::pos())) * display.devicePixelRatioF();
      TComplexValue pixel;
      form->Fractal().GetActiveLayerPixelCoordinates(point.x(), point.y(), pixel);
      layer.Formula().Switch(active->Formula(), pixel, true);
    }
  }
  FPreviewState = over ? TModePreviewState::psInsideFractal : TModePreviewState::psOutsideFractal;
  // Only the change between picture, blank and error is repainted from here. New picture content
  // asks for its own repaint through the handler set in FillPreviewPage.
  if (FPreviewState != old) FPreviewDisplay->update();
}

void TModeToolForm::PaintPreviewDisplay(QPainter& painter) {
  // The painter's origin already lies inside the border, so two pixels are taken off the widget's
  // size.
  const QRect client(0, 0, FPreviewDisplay->width() - 2, FPreviewDisplay->height() - 2);
  if (FPreviewFractal != nullptr && FPreviewState == TModePreviewState::psInsideFractal) {
    TDirectBitmap& bitmap = FPreviewFractal->Bitmap();
    if (bitmap.Width() > 0 && bitmap.Height() > 0) {
      // The image wraps the bitmap's memory without copying it and is used up within this call.
      // The row length is passed along because rows may be longer than their pixels. Drawing into
      // a rectangle scales a bitmap whose size differs from the display's.
      const QImage image(bitmap.Data(), bitmap.Width(), bitmap.Height(), bitmap.ByteWidth(), QImage::Format_RGB32);
      painter.drawImage(client, image);
      return;
    }
  }
  // Reached off the fractal, after an error, and while the bitmap has no size yet.
  painter.fillRect(client, SystemColor(TSystemColor::clBtnFace));
  if (FPreviewState == TModePreviewState::psError) {
    painter.setPen(SystemColor(TSystemColor::clBtnText));
    painter.drawText(client, Qt::AlignCenter | Qt::TextWordWrap, "Contains errors.");
  }
}

// ---- the Info page ----

void TModeToolForm::CheckControlUnderPointer() {
  // Help texts replace only the Normal page and each other; the Select and Preview pages are in
  // use by their mode and stay.
  if (Window() == nullptr || (Page() != TModePage::mpNormal && Page() != TModePage::mpInfo)) return;
  std::string text, keyword;
  QWidget* control = QApplication::widgetAt(QCursor::pos());
  // The Normal page's labels carry a help context themselves. Without this exception, pointing at
  // the page to read it would replace it with its own help.
  const bool onNormalPage = control != nullptr && (control == FNormalPanel || FNormalPanel->isAncestorOf(control));
  if (control != nullptr && !onNormalPage) {
    text = GetControlHelpText(*control);
    // The control's own help text comes first, then the popup text of its help context, then its
    // status tip. Only the help viewer supplies a keyword, so with the other two sources it stays
    // empty.
    if (text.empty()) {
      if (const int context = HelpContextOf(*control); context != 0 && THelpViewer::Instance() != nullptr)
        THelpViewer::Instance()->GetPopupInfo(context, text, keyword);
      else
        text = control->statusTip().toStdString();
    }
  }
  // The poll runs every 100 ms. Laying out the same text again would put it back to the top each
  // time, and a long text would never get to scroll.
  if (text == FInfoText) return;
  FInfoText = text;
  // Has to come before ShowPage, because LayoutInfoPage reads the keyword back to decide whether
  // the link line is shown.
  if (TMainForm* main = TMainForm::Instance()) main->SetGlobalHelpKeyword(keyword);
  if (text.empty()) {
    // An empty text leaves the Info page up for another 500 ms, so crossing a gap between two
    // controls does not flash the Normal page. A new text within that time stops the timer.
    FInfoTimer.start();
  } else {
    FInfoTimer.stop();
    ShowPage(TModePage::mpInfo);
  }
}

// Places frame, link line and text for the current page size and puts the text back at its top.
// Any scrolling in progress therefore starts over.
void TModeToolForm::LayoutInfoPage() {
  QWidget* page = FPageControl->currentWidget();
  FInfoShape->setGeometry(ScaleDpi(*this, kInfoLeft), ScaleDpi(*this, kInfoTop),
                          std::max(page->width() - ScaleDpi(*this, kInfoLeft + kInfoRight), 0),
                          std::max(page->height() - ScaleDpi(*this, kInfoTop + kInfoBottom), 0));
  const bool link = TMainForm::Instance() != nullptr && !TMainForm::Instance()->GlobalHelpKeyword().empty();
  const int inner = ScaleDpi(*this, kInfoInnerMargin);
  // The label's height is needed to set it at the frame's bottom, so it is sized before it is
  // moved.
  FInfoLinkLabel->adjustSize();
  FInfoLinkLabel->move(inner, FInfoShape->height() - ScaleDpi(*this, kInfoLinkBottom) - FInfoLinkLabel->height());
  FInfoLinkLabel->setVisible(link);
  // The panel is shorter when the link line needs room below it. In the smallest window at 96 DPI
  // the frame is 104 high, which leaves 78 with the link and 94 without.
  FInfoPanel->setGeometry(inner, 0, std::max(FInfoShape->width() - 2 * inner, 0),
                          std::max(FInfoShape->height() - ScaleDpi(*this, link ? kInfoPanelLessWithLink
                                                                              : kInfoPanelLessWithoutLink),
                                   0));
  FInfoLabel->SetCaption(QString::fromStdString(FInfoText));
  // The narrower of the panel and the limit set in resizeEvent counts. With a client width of 233
  // the panel has 171 and the limit is 233 - 102 = 131, so the text wraps at 131.
  const int width = std::min(FInfoPanel->width(), FInfoLabel->maximumWidth());
  FInfoLabel->setGeometry(0, ScaleDpi(*this, kInfoTextTop), width, FInfoLabel->heightForWidth(width));
  FInfoScrollTimer.stop();
  // The bottom of a QRect is its last row, top + height - 1. In a panel 94 high a label at 2 with
  // height 92 ends in row 93 and fits; with height 93 it ends in row 94 and scrolls.
  if (FInfoLabel->geometry().bottom() >= FInfoPanel->height()) {
    FInfoScrollTimer.setInterval(kScrollDelay);
    FInfoScrollTimer.start();
  }
}

// The first tick comes after the long delay and switches the timer to the short step. The text
// stops when its last row is inside the panel: from row 100 in a panel 94 high that takes seven
// ticks, to row 93.
void TModeToolForm::InfoScrollTimerTimer() {
  FInfoLabel->move(FInfoLabel->x(), FInfoLabel->y() - 1);
  FInfoScrollTimer.setInterval(kScrollInterval);
  if (FInfoLabel->geometry().bottom() < FInfoPanel->height()) FInfoScrollTimer.stop();
}

// ---- commands ----

void TModeToolForm::NormalButtonClick() {
  // During a pick the button ends the pick and leaves the shared mouse status as it was, so the
  // window can return to the page of that status.
  if (Eyedropper().ActiveNumeric())
    Eyedropper().Abort();
  else
    SetStatus(static_cast<int>(TAdjustStatus::adjNone));
}

// The number is the ordinal of a TAdjustStatus. The page is not changed here: the status belongs
// to the fractal windows, and UpdateMode reads it back from them.
void TModeToolForm::SetStatus(int status) {
  if (TFractalForm* form = Window()) form->SetStatus(static_cast<TAdjustStatus>(status));
}

void TModeToolForm::SelectActionButtonClick(TModeSelectAction action) {
  FSelectAction = action;
  // The page is filled again because the action decides which box mode buttons are enabled and how
  // the picture is drawn.
  if (Page() == TModePage::mpSelect) ShowPage(TModePage::mpSelect);
}

// Carries out the action chosen last on the window of the moment; without a window it does
// nothing.
void TModeToolForm::SelectApplyButtonClick() {
  TFractalForm* form = Window();
  if (form == nullptr) return;
  switch (FSelectAction) {
    case TModeSelectAction::saZoomIn:
      form->Interaction().ZoomInToSelection();
      break;
    case TModeSelectAction::saZoomOut:
      form->Interaction().ZoomOutOfSelection();
      break;
    case TModeSelectAction::saCrop:
      form->Interaction().CropToSelection();
      break;
  }
}

void TModeToolForm::SelectBoxModeClick(bool stretch) {
  // The mode is kept by the selection area, not by this window; FillSelectPage and
  // DrawSelectPicture read it from there.
  SelectArea().SetMode(stretch ? TSelectMode::smStretch : TSelectMode::smResize);
}

// ---- settings ----

void TModeToolForm::ReadSettings() {
  if (UIConfigManager() == nullptr) return;
  const auto reader = AutoFormReader(*UIConfigManager(), *this);
  // The current action is passed in as the value to start from. A result outside 0 to 2 is
  // ignored, because FSelectAction is used as an array index.
  const int action = reader->GetSerializer().SerializeInteger("SelectAction", static_cast<int>(FSelectAction));
  if (action >= 0 && action <= static_cast<int>(TModeSelectAction::saCrop))
    FSelectAction = static_cast<TModeSelectAction>(action);
}

// The action is stored as its ordinal, so reordering TModeSelectAction would change the meaning of
// settings already saved.
void TModeToolForm::StoreSettings() {
  if (UIConfigManager() == nullptr) return;
  const auto writer = AutoFormWriter(*UIConfigManager(), *this);
  writer->GetSerializer().SerializeInteger("SelectAction", static_cast<int>(FSelectAction));
}

void RegisterModeToolForm() { RegisterToolWindowClass<TModeToolForm>(TToolKind::tkMode); }

}  // namespace zt
