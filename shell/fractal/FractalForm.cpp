/*
 * Builds and runs the window of one fractal document, joining its display, mouse handling,
 * commands, dock bar and animation bar. The constructor makes the widgets and helpers; FormCreate
 * then applies the settings, subscribes to the managers and creates the document, so FFractal is
 * null until that point and again during teardown. A document change travels from the document's
 * OnChange to the fractal manager and comes back through FractalManagerEvent, which refreshes
 * size, caption, status and menus. Recording of changes starts from the event loop after opening,
 * so that setting up a document leaves nothing to undo.
 */
#include "shell/fractal/FractalForm.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvScrollControls.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "document/InteractiveFractal.h"
#include "engine/LayerDataVisitors.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/ScopeExit.h"
#include "foundation/TextConversion.h"
#include "foundation/UpdateBracket.h"
#include "platform/MulDiv.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/fractal/FractalCommands.h"
#include "shell/fractal/FractalDisplay.h"
#include "shell/fractal/FractalInteraction.h"
#include "shell/fractal/FractalManager.h"
#include "shell/fractal/FullScreenForm.h"
#include "shell/help/HelpTopics.h"
#include "shell/MainForm.h"
#include "shell/ShellHooks.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

constexpr const char* kFractalCaption = "Fractal";

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128, blue 255.
QColor ColorOf(TColorRef color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// Null while there is no configuration manager, which can be the case during creation and teardown
// alike, so callers test the result before they read a setting.
TFractalUIConfiguration* FractalSettings() {
  return UIConfigManager() != nullptr ? &UIConfigManager()->Fractal() : nullptr;
}

// The fractal windows, the given one left out.
template <class TVisit>
void ForOtherFractalForms(const TFractalForm* self, TVisit visit) {
  // Qt lists hidden top-level windows too, so the visitor may meet a window that has no document
  // yet.
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* form = dynamic_cast<TFractalForm*>(window); form != nullptr && form != self) visit(*form);
}

}  // namespace

TFractalForm::TFractalForm() : TFractalForm(std::string(), std::string()) {}

TFractalForm::TFractalForm(std::string formulaFile, std::string formulaEntry)
    : FInitEntry(std::move(formulaEntry)), FInitFileName(std::move(formulaFile)) {
  FToolBar = new TAdvToolBar(this);
  AlignLayout().AddWidget(FToolBar, TAlign::alTop);
  FDockBar = new TAdvDockBar(this);
  // The incoming answer is kept in the condition, so CanDockTool can turn an acceptance into a
  // refusal but not the reverse.
  FDockBar->OnCanDock = [](TToolForm& form, bool& accept) { accept = accept && CanDockTool(form); };
  AlignLayout().AddWidget(FDockBar, TAlign::alRight);
  auto* clientLayout = new TAlignLayout(&ClientArea());
  FScrollBox = new TAdvScrollDisplay(&ClientArea());
  FScrollBox->SetBorderStyle(TBorderStyle::bsSingle);
  FScrollBox->setFocusPolicy(Qt::StrongFocus);
  FScrollBox->SetAutoScroll(true);
  FScrollBox->HorzScrollBar().SetTracking(true);
  FScrollBox->VertScrollBar().SetTracking(true);
  clientLayout->AddWidget(FScrollBox, TAlign::alClient);
  FDefaultDisplay = new TAdvPanel(FScrollBox->viewport());
  FDefaultDisplay->setFrameStyle(QFrame::NoFrame);
  FDefaultDisplay->SetPaintInterior(false);
  FDefaultDisplay->setFocusPolicy(Qt::StrongFocus);
  FDisplayPart = std::make_unique<TFractalDisplay>(*this, *FScrollBox);
  FDisplayPart->OnResizeWithWindowChanged = [] { FractalManager().Notify(TFractalEvent::feChange, nullptr); };
  FDisplayPart->OnFollowOwnSize = [this](QSize imageSize) { FollowOwnSize(imageSize); };
  FInteraction = std::make_unique<TFractalInteraction>(*this);
  FCommands = std::make_unique<TFractalCommands>(*this);
  FCommands->BuildToolBar(*FToolBar);
  FToolBar->Loaded();
  // Needs FInteraction and FCommands, both made above: it hangs handlers on the first that call
  // the second.
  ConnectCommandKeys();
  CreateProgressTimer();
}

// The order of teardown matters: outside callers are cut off first, then the docked tools and the
// mouse handling that use the document go, and the document itself is destroyed last.
TFractalForm::~TFractalForm() {
  StopProgressReports();
  // Ends the full-screen view's loop; FullScreen finds the window gone.
  if (FFullScreenForm != nullptr) FFullScreenForm->close();
  // The display update thread stops calling into the window.
  FDisplayPart->SetFractal(nullptr);
  if (TFractalUIConfiguration* settings = FractalSettings()) {
    // The width is stored at the default density, so that a window on another screen can scale it:
    // at twice that density, 400 pixels are saved as 200.
    settings->SetDockBarWidth(platform::MulDiv(FDockBar->FullWidth(), kDefaultPixelsPerInch, logicalDpiY()));
    settings->SetDockBarRolledUp(FDockBar->RolledUp());
    settings->SetShowAnimationBar(FShowAnimationBar);
  }
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TFractalForm::FractalManagerEvent>(this));
  if (ConfigManager() != nullptr) ConfigManager()->Unsubscribe(TNotifyEvent::Of<&TFractalForm::ConfigChanged>(this));
  ClipboardManager().Unsubscribe(TNotifyEvent::Of<&TFractalForm::ClipboardChanged>(this));
  // The docked tool windows work on this window's document and its mouse mode: they go first.
  FDockBar->SetManager(nullptr);
  SetStatus(TAdjustStatus::adjNone);
  FInteraction.reset();
  if (FractalManager().FractalForm() == this) FractalManager().SetFractalForm(nullptr);
  // Moving the document out makes FFractal null before the document is destroyed, so a handler
  // called meanwhile that tests FFractal finds no document.
  std::unique_ptr<TInteractiveFractal> fractal = std::move(FFractal);
  fractal.reset();
}

void TFractalForm::BuildOwnMenu(TMenuItem& root) { FCommands->BuildMenu(root); }

void TFractalForm::ConnectCommandKeys() {
  FInteraction->OnGeneralPopup = [this](QPoint globalPos) { FCommands->PopupGeneral(globalPos); };
  FInteraction->OnSelectPopup = [this](QPoint globalPos) { FCommands->PopupSelect(globalPos); };
  FInteraction->OnGradientCommand = [this](TGradientCommand command) {
    // The gradient command's value is the index into this table. The entries must stay in the
    // order of TGradientCommand, and a new value there needs an entry here.
    static constexpr TFractalCommand kCommands[] = {
        TFractalCommand::fcRandomize,       TFractalCommand::fcRandomizeBright, TFractalCommand::fcRandomizeMisty,
        TFractalCommand::fcRandomizeCustom, TFractalCommand::fcAdjustColors,    TFractalCommand::fcCycleBackward,
        TFractalCommand::fcCycleForward};
    FCommands->UpdateMenus();
    FCommands->Execute(kCommands[static_cast<int>(command)]);
  };
  FInteraction->OnFrameStep = [this](bool forward, bool toKey) {
    FCommands->UpdateMenus();
    FCommands->Execute(forward ? (toKey ? TFractalCommand::fcNextKey : TFractalCommand::fcNextFrame)
                               : (toKey ? TFractalCommand::fcPreviousKey : TFractalCommand::fcPreviousFrame));
  };
}

// The second stage of construction, and its order counts. The bars take their places before
// CreateFractal measures the room left for the image, the display is set before
// ApplyFractalSettings gives it a cursor, and the fractal manager is subscribed to before the
// document can report changes.
void TFractalForm::FormCreate() {
  FToolBarSetting = kToolBarSetting;
  TFractalUIConfiguration* settings = FractalSettings();
  if (IAnimationTools* animation = Registered<IAnimationTools>()) {
    FAnimationBar = animation->CreateAnimationBar(*this, ClientArea());
    // The tools may decline to make a bar. The cast below relies on the constructor having given
    // the client area a TAlignLayout.
    if (FAnimationBar != nullptr)
      static_cast<TAlignLayout*>(ClientArea().layout())->AddWidget(FAnimationBar, TAlign::alBottom);
  }
  // The window is made at its size with the bar as the settings left it.
  FShowAnimationBar = settings != nullptr && settings->ShowAnimationBar();
  if (FAnimationBar != nullptr) FAnimationBar->setVisible(FShowAnimationBar);
  FCommands->ShowAnimationBarChanged(FShowAnimationBar);
  // The flag alone is set, because the full setter would write the setting back and send a change
  // notice before there is a document.
  FDisplayPart->SetResizeWithWindowFlag(settings != nullptr && settings->ResizeWithWindow());
  if (TMainForm* main = TMainForm::Instance()) FDockBar->SetManager(&main->ToolManager());
  if (settings != nullptr) {
    // A stored width below the bar's own is raised to it: if 200 scales to 300 and the bar has
    // 350, it stays at 350.
    FDockBar->SetFullWidth(std::max(ScaleDpi(*this, settings->DockBarWidth()), FDockBar->FullWidth()));
    FDockBar->SetRolledUp(settings->DockBarRolledUp());
  }
  FDisplayPart->SetDisplay(FDefaultDisplay);
  FInteraction->SetDisplay(FDefaultDisplay);
  InstallDropSupport(*FDefaultDisplay);
  FractalManager().Subscribe(TNotifyEvent::Of<&TFractalForm::FractalManagerEvent>(this),
                             {TFractalEvent::feChange, TFractalEvent::feStartStop}, nullptr);
  ApplyFractalSettings();
  if (IFileHistory* history = Registered<IFileHistory>()) history->SetForm(*this);
  CreateFractal();
  if (ConfigManager() != nullptr) ConfigManager()->Subscribe(TNotifyEvent::Of<&TFractalForm::ConfigChanged>(this));
  ClipboardManager().Subscribe(TNotifyEvent::Of<&TFractalForm::ClipboardChanged>(this));
  FCommands->UpdateMenus();
  FCommands->UpdateModeMarks();
}

void TFractalForm::CreateFractal() {
  std::int32_t width = 0, height = 0;
  // With ResizeWithWindow on, the image takes the room the window offers; otherwise the default
  // size of the settings is used.
  if (ResizeWithWindow()) {
    // The window is not shown yet: its bars and the scroll box take their places now.
    for (QLayout* layout : {layout(), ClientArea().layout()}) {
      layout->invalidate();
      layout->activate();
    }
    const QSize client = FDisplayPart->AvailableDisplaySize();
    width = client.width();
    height = client.height();
  } else if (TFractalUIConfiguration* settings = FractalSettings()) {
    width = settings->DefaultWidth();
    height = settings->DefaultHeight();
  }
  FFractal = zt::CreateFractal<TInteractiveFractal>();
  TInteractiveFractal& fractal = *FFractal;
  // Nothing before the history reset counts as the user's change.
  fractal.SetRecordChanges(false);
  // The bracket runs to EndUpdate below, so size, resolution and formula reach the document as one
  // update.
  fractal.BeginUpdate();
  fractal.SetCaption(UniqueFormCaption(kFractalCaption));
  fractal.Resize(width, height);
  const QScreen* screen = this->screen();
  // The logical density is multiplied by the device pixel ratio because the image is shown one
  // pixel to one screen pixel: 96 at a ratio of 1.5 gives 144.
  if (screen != nullptr)
    fractal.SetPixelsPerInch(static_cast<std::int32_t>(std::lround(screen->logicalDotsPerInch() * devicePixelRatioF())));
  if (TFractalUIConfiguration* settings = FractalSettings()) {
    fractal.SetAntiAliasing(settings->DefaultAntiAliasing());
    fractal.Resolution().SetFloat(settings->DefaultResolution());
    fractal.Gamma().SetFloat(settings->DefaultGamma());
  }
  FDisplayPart->SetFractal(&fractal);
  FProgress = DocumentProgress(fractal);
  fractal.OnChange = [this](TObject* sender) { FractalChange(sender); };
  ListenForStarts();
  if (!FInitFileName.empty() && !FInitEntry.empty() && fractal.All().Count() > 0) {
    // A formula that cannot be attached leaves the default one, without a word.
    try {
      // When the attach throws, ResetLocation is skipped as well, and the layer keeps its
      // location.
      if (TLayer* layer = fractal.All().GetLayer(0)) {
        layer->Formula().AttachAndAssign(FInitFileName, FInitEntry);
        layer->ResetLocation();
      }
    } catch (const std::exception&) {
    }
  }
  fractal.EndUpdate(kNewFractalText);
  PostHistoryReset();
}

void TFractalForm::PostHistoryReset() {
  // A zero timer fires when control is back in the event loop, after the code that opened the
  // window has finished filling the document. With the window as context, Qt drops the call if the
  // window is destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (FFractal) StartHistory();
  });
}

// Recording is switched on last, after the undo list and the modified mark have been cleared, so
// neither step can itself count as a change.
void TFractalForm::StartHistory() {
  FFractal->ResetHistory();
  FFractal->SetModified(false);
  FFractal->SetRecordChanges(true);
}

// Takes the size the window system finally gave the window without making it look like the user's
// edit. A document opened at 640 by 480 and answered with 641 by 480 still has an empty undo list
// and no modified mark.
void TFractalForm::FollowOwnSize(QSize imageSize) {
  if (!FFractal) return;
  TInteractiveFractal& fractal = *FFractal;
  const THistoryList& history = fractal.History();
  // With recording off, the history has not begun and its pending start will absorb a plain
  // resize. With changes made, or steps left to undo or redo, restarting the history would throw
  // the user's work away, so the resize is done as an ordinary change.
  if (!fractal.RecordChanges() || fractal.Modified() || history.CanUndo() || history.CanRedo()) {
    fractal.Resize(imageSize.width(), imageSize.height());
    return;
  }
  // The window's layout ended only after the history began (a window manager answered the size asked for once the
  // window showed, rounded by a pixel): the document is still as opened.
  fractal.SetRecordChanges(false);
  {
    // Covers a Resize that throws, after which recording would otherwise stay off. On the normal
    // path the guard is released and StartHistory turns recording on after its reset.
    TScopeExit recording([&] { fractal.SetRecordChanges(true); });
    fractal.Resize(imageSize.width(), imageSize.height());
    recording.Release();
  }
  StartHistory();
}

void TFractalForm::ResetFractalToDefault() {
  TFractalUIConfiguration* settings = FractalSettings();
  if (settings == nullptr) return;
  // An image that follows the window keeps its size, since the default would no longer match the
  // window.
  if (!ResizeWithWindow()) FFractal->Resize(settings->DefaultWidth(), settings->DefaultHeight());
  FFractal->SetAntiAliasing(settings->DefaultAntiAliasing());
  FFractal->Resolution().SetFloat(settings->DefaultResolution());
  FFractal->Gamma().SetFloat(settings->DefaultGamma());
}

void TFractalForm::SetParameterEntry(std::string fileName, std::string entry) {
  FParameterFileName = std::move(fileName);
  FParameterEntry = std::move(entry);
}

// Runs at creation and again whenever the configuration changes. MaintainAspect goes in through
// its flag setter, because the full one would store the setting again from within the
// configuration's own notice. ResizeWithWindow is not applied here, so an open window keeps its
// own choice.
void TFractalForm::ApplyFractalSettings() {
  TFractalUIConfiguration* settings = FractalSettings();
  if (settings == nullptr) return;
  SetCrossCursor(settings->CrosshairCursor());
  FDisplayPart->SetMaintainAspectFlag(settings->MaintainAspect());
  FScrollBox->SetColor(ColorOf(settings->FormBackgroundColor()));
}

void TFractalForm::SetCrossCursor(bool value) {
  FCrossCursor = value;
  FDefaultCursor = value ? Qt::CrossCursor : Qt::ArrowCursor;
  Display().setCursor(FDefaultCursor);
}

// Needs a display to have been set; FormCreate does so before it applies the settings.
TAdvPanel& TFractalForm::Display() const { return *FDisplayPart->Display(); }

bool TFractalForm::ResizeWithWindow() const { return FDisplayPart->ResizeWithWindow(); }

void TFractalForm::SetResizeWithWindow(bool value) { FDisplayPart->SetResizeWithWindow(value); }

bool TFractalForm::MaintainAspect() const { return FDisplayPart->MaintainAspect(); }

void TFractalForm::SetMaintainAspect(bool value) { FDisplayPart->SetMaintainAspect(value); }

bool TFractalForm::DropTarget() const { return FDisplayPart->DropTarget(); }

void TFractalForm::SetDropTarget(bool value) { FDisplayPart->SetDropTarget(value); }

void TFractalForm::SetShowAnimationBar(bool value) {
  // The flag is kept even when there is no bar, as the destructor writes it to the settings.
  FShowAnimationBar = value;
  if (FAnimationBar != nullptr) ShowBar(*FAnimationBar, value);
  FCommands->ShowAnimationBarChanged(value);
}

void TFractalForm::SetFlags(std::int32_t flags) {
  // -1 stands for no flags and must be tested first: its lowest bit is set, so it would read as
  // on. Otherwise bit 0 decides, so 3 switches the flag on and 2 switches it off.
  if (flags != -1) FDisplayPart->SetResizeWithWindowFlag((flags & 1) != 0);
}

// Tools are told apart by their form class name, and a kind not listed here may dock.
bool TFractalForm::CanDockTool(const TToolForm& form) {
  const std::string name = form.ToolConfig().FormClassName();
  for (TToolKind refused : {TToolKind::tkRender, TToolKind::tkMessages, TToolKind::tkNetwork})
    if (name == ToolClassName(refused)) return false;
  return true;
}

void TFractalForm::ShowHelp() {
  ShowHelpPage(kHelpFractalWindowsTopic);
}

// ---- notifications ----

void TFractalForm::FractalChange(TObject* /*sender*/) { FractalManager().Notify(TFractalEvent::feChange, this); }

// Serves both subscribed events; a start or stop skips the first block and refreshes just the
// texts and menus. It does not ask which document the event concerns, so the comparisons with the
// FCur values keep a notice without a new size or caption from resizing the window or announcing a
// caption.
void TFractalForm::FractalManagerEvent(TObject* /*sender*/) {
  if (!FFractal) return;
  TInteractiveFractal& fractal = *FFractal;
  if (FractalManager().Event() == TFractalEvent::feChange) {
    FInteraction->DocumentChanged();
    // The full-screen view sizes its own display; the window keeps its size meanwhile.
    if (!FullScreenShown() && (fractal.Width() != FCurWidth || fractal.Height() != FCurHeight)) {
      // The size is remembered inside this branch, so one changed during the full-screen view
      // still differs at a later feChange and is fitted then.
      FDisplayPart->FitWindowToFractal();
      FCurWidth = fractal.Width();
      FCurHeight = fractal.Height();
    }
    FDisplayPart->SetRedBorder(fractal.AnimationController().Animating());
    if (FCurCaption != fractal.Caption()) {
      // Stored before the notice goes out, so that a nested change event finds the caption equal
      // and does not announce it again.
      FCurCaption = fractal.Caption();
      FractalManager().Notify(TFractalEvent::feFormChange, this);
    }
  }
  UpdateCaption();
  UpdateStatusTexts();
  FCommands->UpdateMenus();
  // Changes made while recording is off belong to opening the document, and do not end its
  // standing as the startup default.
  if (fractal.RecordChanges() && fractal.Modified()) FIsStartupDefaultFractal = false;
}

void TFractalForm::ClipboardChanged(TObject* /*sender*/) { FCommands->UpdateMenus(); }

void TFractalForm::ConfigChanged(TObject* /*sender*/) {
  if (FFractal) FFractal->LoadBackground();
  ApplyFractalSettings();
  // The "OpenGL" setting takes effect at once.
  FDisplayPart->UpdateOpenGL();
}

// ---- activation and closing ----

bool TFractalForm::event(QEvent* event) {
  const bool result = TDocumentForm::event(event);
  if (event->type() == QEvent::WindowActivate)
    FormActivate();
  else if (event->type() == QEvent::WindowDeactivate)
    FormDeactivate();
  return result;
}

void TFractalForm::FormActivate() {
  // While the eyedropper picks, the window it picks from does not take over the tool windows (the mode would end
  // before the click picks); that happens when the mode ends.
  if (!FFractal || Eyedropper().Eyedropping()) return;
  FractalManager().SetFractalForm(this);
  // The other documents are switched off before this one is switched on, so two are not active at
  // once. A window may still be without a document, hence the null test.
  ForOtherFractalForms(this, [](TFractalForm& other) {
    if (TInteractiveFractal* fractal = other.FractalOrNull()) fractal->SetActive(false);
  });
  FFractal->SetActive(true);
  FDockBar->SetActive(true);
  UpdateCaption();
  FInteraction->FormActivated();
}

void TFractalForm::FormDeactivate() {
  // The document itself stays active here. The next fractal window's FormActivate switches it off,
  // so moving the focus to a tool window leaves the tool a document to work on.
  FDockBar->SetActive(false);
  if (FFractal) UpdateCaption();
}

bool TFractalForm::CloseQuery() {
  TFractalUIConfiguration* settings = FractalSettings();
  // Without settings, or with SaveWhenClosing off, a modified document closes without a question.
  // Cancel or a failed save keeps the window open and returns before the file history hears of a
  // closing; an answer other than Yes or Cancel closes and drops the changes.
  if (FFractal->Modified() && settings != nullptr && settings->SaveWhenClosing()) {
    switch (AskSaveChanges(FFractal->Caption())) {
      case mrCancel:
        return false;
      case mrYes:
        if (!SaveDocument(0)) return false;
        break;
      default:
        break;
    }
  }
  if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyClose(*this);
  return true;
}

// ---- Duplicate ----

void TFractalForm::Duplicate() {
  const TBusyCursor busy;
  // The copy is owned here until release below, so an exception while copying destroys the window
  // before it was ever shown.
  auto copy = std::make_unique<TFractalForm>();
  copy->FormCreated();
  copy->SetResizeWithWindow(ResizeWithWindow());
  FFractal->Stop();
  {
    // The source is resumed at the end of the block, also when copying throws. The bracket on the
    // target is declared later and therefore closes first, before the source runs again.
    TScopeExit resume([&] { FFractal->Resume(); });
    TInteractiveFractal& target = copy->Fractal();
    TUpdateBracket bracket(target, kDuplicateText);
    target.CopyFrom(*FFractal);
    // The layers' data comes after CopyFrom, because the enumeration walks the target's items and
    // these must match the source's by then. The history start that FormCreate queued runs after
    // Duplicate returns, so the copied content counts as the opened state.
    TLayerCopyDataAction data(FFractal->Items());
    target.Items().Enumerate(data);
    target.SetCaption(MakeCopyName(FFractal->Caption()));
  }
  if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyOpenNew();
  // Shown in front and active, also where no window manager activates new windows.
  TFractalForm* shown = copy.release();
  shown->show();
  shown->raise();
  shown->activateWindow();
}

}  // namespace zt
