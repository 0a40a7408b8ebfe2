/*
 * Makes one QAction for each fractal command from a table and lets the window's menus, its two
 * popups and its tool bar share them. Whatever triggers an action, control ends in Run, one switch
 * that calls the form, the document, the selection box or a registered service. Enabled states,
 * check marks and the Undo and Redo captions live in the actions; UpdateMenus refreshes them from
 * the document, and the tool bar buttons follow through the changed signal. The constructor
 * creates the actions, so BuildMenu and BuildToolBar can rely on them. Services may be absent, in
 * which case their commands are disabled or do nothing.
 */
#include "shell/fractal/FractalCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/SmallControls.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "foundation/TextConversion.h"
#include "layers/CollectionParReader.h"
#include "layers/Gradient.h"
#include "layers/History.h"
#include "platform/AsciiCase.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/EditorServices.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalInteraction.h"
#include "shell/fractal/FractalProgress.h"
#include "shell/help/HelpTopics.h"
#include "shell/MainForm.h"
#include "shell/MenuImages.h"
#include "shell/fractal/SelectArea.h"
#include "shell/ShellHooks.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

using C = TFractalCommand;

// One row of the table below. CreateActions reads the texts as UTF-8, and an ampersand in a
// caption marks the menu's access key.
struct TCommandText {
  C Command;
  const char* Caption;
  // Read as a key sequence for the window's own commands and shown as plain text for popup
  // commands. An empty string means no key in both cases.
  const char* ShortCut;
  const char* Hint;
};

// Every command's caption, shortcut and status-bar hint. The punctuation shortcuts are shown here and matched by
// the window's key filter on the physical key.
constexpr TCommandText kCommandTexts[] = {
    {C::fcSaveParameters, "Save Parame&ters...", "Ctrl+A", "Saves a parameter set describing the fractal."},
    {C::fcExportImage, "&Export Image...", "Ctrl+E", "Exports the fractal as an image."},
    {C::fcPrintHelp, "How to &Print", "", "Opens the help file with information on how to print this fractal."},
    {C::fcUndo, "&Undo", "Ctrl+Z", "Undoes the last action."},
    {C::fcRedo, "&Redo", "Ctrl+Y", "Cancels the last Undo command."},
    {C::fcCopy, "&Copy", "Ctrl+C", "Copies the parameters of the fractal to the Clipboard."},
    {C::fcCopyFormulas, "Copy &Formulas", "", "Copies the parameters and the formulas of the fractal to the Clipboard."},
    {C::fcCopyImage, "Copy &Image", "Ctrl+I", "Copies the image of the fractal to the Clipboard."},
    {C::fcPaste, "P&aste", "Ctrl+V", "Pastes the contents of the Clipboard into the fractal."},
    {C::fcShowAnimationBar, "Show &Animation Bar", "", ""},
    {C::fcGradient, "&Gradient", "F4", "Shows the gradient editor to edit the colors of the fractal."},
    {C::fcResetLocation, "Reset &Location", "", "Resets the location of all layers to the default."},
    {C::fcZoomIn, "&Zoom In", "I", "Zooms in to the center."},
    {C::fcZoomOut, "Zoom &Out", "O", "Zooms out of the center."},
    {C::fcFullScreen, "&Full Screen", "Ctrl+F", "Shows the fractal in full screen mode."},
    {C::fcNormalMode, "&Normal Mode", "F5", "Sets Normal mode for zooming, panning and rotating by dragging the mouse."},
    {C::fcSelectMode, "&Select Mode", "F6", "Sets Select mode for zooming using a zoom box."},
    {C::fcSwitchMode, "S&witch Mode", "F7",
     "Sets Switch Mode for switching to a related fractal type (for example from Mandelbrot to Julia)."},
    {C::fcRender, "Render to &Disk...", "Ctrl+R", "Adds the fractal to the queue of render jobs."},
    {C::fcAnimate, "&Animate", "F3", "Enables or disables Animate mode to record animation keys."},
    {C::fcPlay, "&Play", "Ctrl+Space", "Plays the animation."},
    {C::fcRewind, "&Rewind", "", "Sets the current frame to the first frame."},
    {C::fcPreviousKey, "Pre&vious Key", "Ctrl+Shift+,", "Sets the current frame to the previous key, or to the first frame."},
    {C::fcNextKey, "&Next Key", "Ctrl+Shift+.", "Sets the current frame to the next key, or to the last frame."},
    {C::fcPreviousFrame, "Previ&ous Frame", "Ctrl+,", "Sets the current frame to the previous frame."},
    {C::fcNextFrame, "Ne&xt Frame", "Ctrl+.", "Sets the current frame to the next frame."},
    {C::fcTimeSettings, "Time &Settings...", "", "Edits length and frame rate of the animation."},
    {C::fcTimeline, "&Timeline", "Ctrl+T", "Shows the Timeline tool window to edit animation keys directly."},
    {C::fcSelectZoomIn, "&Zoom In", "Return", "Zooms in to the selected region."},
    {C::fcSelectZoomOut, "Zoom &Out", "Ctrl+Return", "Zooms out of the selected region."},
    {C::fcSelectCrop, "&Crop", "", "Reduces the fractal window to the selected region."},
    {C::fcSelectReset, "&Reset", "", "Resets the selection box to its original size and position."},
    {C::fcSelectResize, "R&esize Fractal", "", "Resizes the fractal to match the aspect ratio of the selection box."},
    {C::fcSelectStretch, "&Stretch Fractal", "", "Stretches the fractal to fit the selection box."},
    {C::fcSelectCancel, "C&ancel", "Esc", "Closes the selection box."},
    {C::fcRandomize, "&Randomize", "Ctrl+1", "Fills the gradient with random colors."},
    {C::fcRandomizeBright, "Randomize &Bright", "Ctrl+2", "Fills the gradient with bright random colors."},
    {C::fcRandomizeMisty, "Randomize &Misty", "Ctrl+3", "Fills the gradient with misty random colors."},
    {C::fcRandomizeCustom, "Randomize &Custom...", "Ctrl+4", "Shows a dialog with various options to randomize the gradient."},
    {C::fcAdjustColors, "&Adjust Colors...", "Ctrl+J", "Adjusts the color balance and brightness of the gradient."},
    {C::fcCycleForward, "Cycle Colors &Forward", "Ctrl+]", "Cycles the colors of the gradient from left to right."},
    {C::fcCycleBackward, "Cycle Colors &Backward", "Ctrl+[", "Cycles the colors of the gradient from right to left."},
    {C::fcReplaceGradient, "R&eplace...", "", "Opens an existing gradient from file to replace the current gradient."},
    {C::fcPopupDuplicate, "&Duplicate", "Ctrl+D", "Duplicates the active document in a new window."},
};
// Counts rows and nothing more: a command listed twice in place of another would still compile and
// leave the other one's slot in FActions unfilled. Give a new command exactly one row.
static_assert(std::size(kCommandTexts) == kFractalCommandCount);

// The text without its verb. ShowAnimationBarChanged has the whole caption built from it, which
// then replaces the one in the table.
constexpr const char* kAnimationBarText = "&Animation Bar";
constexpr const char* kPopupPasteCaption = "&Paste";
// Keeps its dot because path::extension() returns the dot too.
constexpr const char* kMapExtension = ".map";

// The pictures of the commands that have one (the tool bar's buttons and the animation bar's show the same).
constexpr std::pair<C, int> kCommandImages[] = {
    {C::fcSaveParameters, kImageSaveParameters}, {C::fcUndo, kImageUndo},
    {C::fcRedo, kImageRedo},                     {C::fcCopy, kImageCopy},
    {C::fcPaste, kImagePaste},                   {C::fcGradient, kImageGradient},
    {C::fcNormalMode, kImageNormalMode},         {C::fcSelectMode, kImageSelectMode},
    {C::fcSwitchMode, kImageSwitchMode},         {C::fcRender, kImageRenderToDisk},
    {C::fcAnimate, kImageAnimate},               {C::fcPlay, kImagePlay},
    {C::fcPreviousKey, kImagePreviousKey},       {C::fcNextKey, kImageNextKey},
    {C::fcTimeSettings, kImageTimeSettings},     {C::fcTimeline, kImageTimeline},
    {C::fcCycleForward, kImageCycleForward},     {C::fcCycleBackward, kImageCycleBackward},
};

// Returns -1 for a command without a picture, so callers that set an icon have to test for it. The
// commands on the tool bar are all in the table.
int CommandImage(C command) {
  const auto* found = std::find_if(std::begin(kCommandImages), std::end(kCommandImages),
                                   [command](const auto& entry) { return entry.first == command; });
  return found != std::end(kCommandImages) ? found->second : -1;
}

// The tool bar's buttons, left to right: the label of its group (a group's buttons follow one another), whether a
// divider comes before the group, whether the label shows under the group, and a window command or a base-class
// one.
enum class TBaseCommand { bcNone, bcNew, bcSave, bcBrowse };
// BuildToolBar walks these rows in order and begins a new group where the label text changes, so a
// group's rows have to stay next to each other.
struct TToolButton {
  const char* Group;
  // Read just from the first row of a group, as CaptionShown is; the values in later rows have no
  // effect.
  bool DividerBefore;
  bool CaptionShown;
  const char* Name;
  // Ignored when Base is not bcNone. The New, Save and Browse rows hold fcUndo merely to fill the
  // field.
  C Command;
  TBaseCommand Base;
  // Tool tip and status-bar text in one string, parted by '|'.
  const char* Hint;
  int HelpContext;
};

constexpr int kToolBarHelpContext = 4106;
constexpr int kModeButtonGroup = 2;

constexpr TToolButton kToolButtons[] = {
    {"New", false, false, "NewButton", C::fcUndo, TBaseCommand::bcNew, "New Fractal (Ctrl+N)|Creates a new fractal.",
     kToolBarHelpContext},
    {"Save", false, false, "SaveButton", C::fcUndo, TBaseCommand::bcSave,
     "Save (Ctrl+S)|Saves the fractal as an ZFR file.", kToolBarHelpContext},
    {"Undo", true, false, "UndoButton", C::fcUndo, TBaseCommand::bcNone, "Undo (Ctrl+Z)|Undoes the last action.",
     kToolBarHelpContext},
    {"Redo", false, false, "RedoButton", C::fcRedo, TBaseCommand::bcNone,
     "Redo (Ctrl+Y)|Cancels the last Undo command.", kToolBarHelpContext},
    {"Copy", true, false, "CopyButton", C::fcCopy, TBaseCommand::bcNone,
     "Copy (Ctrl+C)|Copies the parameters of the fractal to the Clipboard.", kToolBarHelpContext},
    {"Paste", false, false, "PasteButton", C::fcPaste, TBaseCommand::bcNone,
     "Paste (Ctrl+V)|Pastes the contents of the Clipboard into the fractal.", kToolBarHelpContext},
    {"Mouse Mode", true, true, "NormalButton", C::fcNormalMode, TBaseCommand::bcNone,
     "Normal Mode (F5)|Sets Normal Mode for zooming, panning and rotating by dragging the mouse", 4107},
    {"Mouse Mode", false, true, "SelectButton", C::fcSelectMode, TBaseCommand::bcNone,
     "Select Mode (F6)|Sets Select mode for zooming using a zoom box", 4108},
    {"Mouse Mode", false, true, "SwitchButton", C::fcSwitchMode, TBaseCommand::bcNone,
     "Switch Mode (F7)|Sets Switch Mode for switching to a related fractal type (for example from Mandelbrot to "
     "Julia).",
     4109},
    {"Gradient", true, true, "GradientButton", C::fcGradient, TBaseCommand::bcNone,
     "Gradient (F4)|Shows the gradient editor to edit the colors and opacity of the selected layer",
     kToolBarHelpContext},
    {"Render to Disk", false, true, "RenderButton", C::fcRender, TBaseCommand::bcNone,
     "Render to Disk (Ctrl+R)|Adds the fractal to the queue of render jobs.", 4111},
    {"Save Parameters", false, true, "SaveParamButton", C::fcSaveParameters, TBaseCommand::bcNone,
     "Save Parameters (Ctrl+A)|Saves a parameter set describing the fractal.", 4110},
    {"Browse", true, true, "BrowseButton", C::fcUndo, TBaseCommand::bcBrowse,
     "Browse (Ctrl+B)|Opens a browser window to open and organize your documents.", 3802},
};

// The picture of a button: the main form's for the base class's commands, else its command's.
int ButtonImage(const TToolButton& button) {
  // A base-class button must be settled here, since its Command is a filler and would give it the
  // picture for Undo.
  switch (button.Base) {
    case TBaseCommand::bcNew:
      return kImageNew;
    case TBaseCommand::bcSave:
      return kImageSave;
    case TBaseCommand::bcBrowse:
      return kImageBrowse;
    case TBaseCommand::bcNone:
      break;
  }
  return CommandImage(button.Command);
}

// The popups' own items: their keys are the selection box's (Return, Ctrl+Return, Esc), the window's key filter's
// (Ctrl+1 to Ctrl+4, Ctrl+J, the brackets) or the base class's Duplicate.
bool PopupOnly(C command) {
  // Depends on the order of the enumeration: a command placed after fcSelectZoomIn counts as the
  // popups' own, and its key is then shown but not registered as a shortcut. Put a new window
  // command before it.
  return command >= C::fcSelectZoomIn && command != C::fcReplaceGradient;
}

}  // namespace

// Cuts off the key that CreateActions appends to popup items: "&Zoom In", a tab and "Return" give
// "&Zoom In". The ampersand stays in the result.
std::string MenuItemCaption(const QAction& action) { return action.text().section('\t', 0, 0).toStdString(); }

// A real shortcut wins; otherwise the key is what follows the tab in the text, such as "Return"
// for the selection popup's Zoom In. The result is empty when the action has neither.
std::string MenuItemKey(const QAction& action) {
  if (!action.shortcut().isEmpty()) return action.shortcut().toString().toStdString();
  return action.text().section('\t', 1).toStdString();
}

TFractalCommands::TFractalCommands(TFractalForm& form) : FForm(form) { CreateActions(); }

TFractalCommands::~TFractalCommands() = default;

// FForm.FractalOrNull is the test for whether there is a fractal at all; UpdateMenus makes it
// before coming here.
TInteractiveFractal& TFractalCommands::Fractal() const { return FForm.Fractal(); }

// The order matters: the actions come first, then the groups and enabled states that look them up,
// then the popups that show them. Without a main form the actions are made without icons.
void TFractalCommands::CreateActions() {
  TMainForm* main = TMainForm::Instance();
  for (const TCommandText& text : kCommandTexts) {
    const C command = text.Command;
    // The form is the parent, so Qt deletes the actions with the form and FActions just points at
    // them.
    auto* action = new QAction(QString::fromUtf8(text.Caption), &FForm);
    if (!PopupOnly(command)) {
      action->setShortcut(QKeySequence(QString::fromUtf8(text.ShortCut)));
    } else if (*text.ShortCut != '\0') {
      // Shown, not owned: a shortcut of its own would also fire outside the popup (Return would zoom in).
      action->setText(action->text() + '\t' + QString::fromUtf8(text.ShortCut));
    }
    action->setStatusTip(QString::fromUtf8(text.Hint));
    // The window's shortcuts are its own; the popups' keys reach them through the window's key filter.
    action->setShortcutContext(Qt::WindowShortcut);
    // The triggered signal comes from a click, a shortcut or trigger(), not from setChecked.
    // UpdateMenus and UpdateModeMarks can therefore correct the check marks without running a
    // command.
    QObject::connect(action, &QAction::triggered, action, [this, command] { Run(command); });
    if (const int image = CommandImage(command); image >= 0 && main != nullptr)
      action->setIcon(main->MenuImages().Icon(image));
    // Stored under the command's own value, so the order of the table's rows does not matter.
    FActions[static_cast<std::size_t>(command)] = action;
  }
  // An action group is exclusive by default: checking one mode unchecks the other two.
  // BuildToolBar also uses this group to recognise the mode buttons.
  FModeGroup = new QActionGroup(&FForm);
  for (C command : {C::fcNormalMode, C::fcSelectMode, C::fcSwitchMode}) {
    Action(command).setCheckable(true);
    FModeGroup->addAction(&Action(command));
  }
  Action(C::fcNormalMode).setChecked(true);
  // A second exclusive pair: what happens to the fractal's shape when the selection is applied.
  // PopupSelect sets the mark again from the selection box before the popup is shown.
  FSelectModeGroup = new QActionGroup(&FForm);
  for (C command : {C::fcSelectResize, C::fcSelectStretch}) {
    Action(command).setCheckable(true);
    FSelectModeGroup->addAction(&Action(command));
  }
  Action(C::fcSelectResize).setChecked(true);
  // Qt flips the mark of a checkable action by itself when it is triggered, so the mark can differ
  // from the real state until UpdateMenus sets it from the animation controller or the form.
  Action(C::fcAnimate).setCheckable(true);
  Action(C::fcFullScreen).setCheckable(true);
  // Commands whose service no library installed stay disabled.
  const bool animation = Registered<IAnimationTools>() != nullptr;
  // These services are looked up once, here, and UpdateMenus does not return to them. A library
  // has to register its service before the window's commands are created, or its commands stay
  // grey in this window.
  Action(C::fcPlay).setEnabled(animation);
  Action(C::fcCycleForward).setEnabled(animation);
  Action(C::fcCycleBackward).setEnabled(animation);
  Action(C::fcTimeSettings).setEnabled(animation);
  // Depends on a registered tool window class, not on the animation service, so the Timeline can
  // be available while Play is not.
  Action(C::fcTimeline).setEnabled(ToolWindowClass(TToolKind::tkTimeline) != nullptr);
  Action(C::fcRender).setEnabled(Registered<IRenderDialogs>() != nullptr);
  Action(C::fcPrintHelp).setEnabled(Registered<IHelpPages>() != nullptr);

  // The popups show the very actions created above, so an enabled state or a check mark set on an
  // action appears in them with no further work.
  FSelectMenu = new QMenu(&FForm);
  for (C command : {C::fcSelectZoomIn, C::fcSelectZoomOut, C::fcSelectCrop, C::fcSelectReset})
    FSelectMenu->addAction(&Action(command));
  FSelectMenu->addSeparator();
  FSelectMenu->addAction(&Action(C::fcSelectResize));
  FSelectMenu->addAction(&Action(C::fcSelectStretch));
  FSelectMenu->addSeparator();
  FSelectMenu->addAction(&Action(C::fcSelectCancel));

  FGeneralMenu = new QMenu(&FForm);
  FGeneralMenu->addAction(&Action(C::fcUndo));
  FGeneralMenu->addAction(&Action(C::fcRedo));
  FGeneralMenu->addSeparator();
  for (C command : {C::fcNormalMode, C::fcSelectMode, C::fcSwitchMode}) FGeneralMenu->addAction(&Action(command));
  FGeneralMenu->addSeparator();
  FGeneralMenu->addAction(&Action(C::fcFullScreen));
  FGeneralMenu->addSeparator();
  FGeneralMenu->addAction(&Action(C::fcCopy));
  // The popup's own caption; the key stays the main menu's.
  QAction* paste = FGeneralMenu->addAction(QString::fromUtf8(kPopupPasteCaption) + '\t' +
                                           Action(C::fcPaste).shortcut().toString());
  paste->setStatusTip(Action(C::fcPaste).statusTip());
  paste->setIcon(Action(C::fcPaste).icon());
  // The popup's item passes its click on to the real Paste action, so both go through the same
  // connection to Run.
  QObject::connect(paste, &QAction::triggered, &Action(C::fcPaste), &QAction::trigger);
  // Both actions start enabled, so following the changes is enough to keep them equal; UpdateMenus
  // sets just the main one.
  QObject::connect(&Action(C::fcPaste), &QAction::enabledChanged, paste, &QAction::setEnabled);
  FGeneralMenu->addSeparator();
  QMenu* gradient = FGeneralMenu->addMenu("&Gradient");
  // A submenu is represented in its parent menu by its menuAction, so that is where the status-bar
  // text has to go.
  gradient->menuAction()->setStatusTip("Contains commands to change the gradient of the active layer.");
  for (C command : {C::fcRandomize, C::fcRandomizeBright, C::fcRandomizeMisty, C::fcRandomizeCustom})
    gradient->addAction(&Action(command));
  gradient->addSeparator();
  gradient->addAction(&Action(C::fcAdjustColors));
  gradient->addSeparator();
  gradient->addAction(&Action(C::fcCycleForward));
  gradient->addAction(&Action(C::fcCycleBackward));
  gradient->addSeparator();
  gradient->addAction(&Action(C::fcReplaceGradient));
  FGeneralMenu->addSeparator();
  FGeneralMenu->addAction(&Action(C::fcPopupDuplicate));
}

// Adds this window's share of the menus under root. The numbers are the groups handed to Add,
// AddSeparator and AddAction; a separator carries the same group as the items it divides.
void TFractalCommands::BuildMenu(TMenuItem& root) {
  constexpr int kFileGroup = 1;
  constexpr int kFileItemsGroup = 3;
  constexpr int kEditGroup = 2;
  // Used twice: for the View menu in root and for the items inside it, where it has to stay below
  // the main form's 4.
  constexpr int kViewGroup = 3;
  constexpr int kFractalGroup = 4;
  // Items go in the order listed. Menus that leave the group out use 0, as Edit, Fractal and
  // Animation do.
  const auto add = [this](TMenuItem& menu, std::initializer_list<C> commands, int group = 0) {
    for (C command : commands) menu.AddAction(Action(command), group);
  };
  TMenuItem& file = root.Add("&File", kFileGroup);
  file.Hint = "Contains commands for working with files.";
  file.AddSeparator(kFileItemsGroup);
  add(file, {C::fcSaveParameters, C::fcExportImage}, kFileItemsGroup);
  file.AddSeparator(kFileItemsGroup);
  add(file, {C::fcPrintHelp}, kFileItemsGroup);

  TMenuItem& edit = root.Add("&Edit", kEditGroup);
  edit.Hint = "Contains edit commands.";
  add(edit, {C::fcUndo, C::fcRedo});
  edit.AddSeparator();
  add(edit, {C::fcCopy, C::fcCopyFormulas, C::fcCopyImage, C::fcPaste});

  // Before the main form's View items (group 4).
  TMenuItem& view = root.Add("&View", kViewGroup);
  add(view, {C::fcShowAnimationBar}, kViewGroup);
  view.AddSeparator(kViewGroup);

  TMenuItem& fractal = root.Add("F&ractal", kFractalGroup);
  fractal.Hint = "Contains commands for manipulating the fractal.";
  add(fractal, {C::fcGradient});
  fractal.AddSeparator();
  add(fractal, {C::fcResetLocation, C::fcZoomIn, C::fcZoomOut, C::fcFullScreen});
  fractal.AddSeparator();
  add(fractal, {C::fcNormalMode, C::fcSelectMode, C::fcSwitchMode});
  fractal.AddSeparator();
  add(fractal, {C::fcRender});

  TMenuItem& animation = root.Add("&Animation", kFractalGroup);
  animation.Hint = "Contains animation commands.";
  add(animation, {C::fcAnimate, C::fcPlay});
  animation.AddSeparator();
  add(animation, {C::fcRewind, C::fcPreviousKey, C::fcNextKey, C::fcPreviousFrame, C::fcNextFrame});
  animation.AddSeparator();
  add(animation, {C::fcTimeSettings, C::fcTimeline});
}

// Places the buttons in one pass from left to right, with x as the next free position. The
// position of a group is not final until endGroup has compared its buttons with its label. Without
// a main form the bar gets no pictures.
void TFractalCommands::BuildToolBar(TAdvToolBar& bar) {
  // Laid out as designed (at 96 DPI): the buttons in a row, each group's label under it and wide gaps where
  // dividers go. A button alone in its group takes the bar's small or large pictures as large as its style makes
  // it; the mouse modes keep the small pictures on smaller buttons.
  constexpr int kButtonSize = 40;
  constexpr int kModeButtonSize = 24;
  constexpr int kLabelTop = 44;
  constexpr int kGroupGap = 4;
  constexpr int kDividerGap = 40;
  TMainForm* main = TMainForm::Instance();
  if (main != nullptr) {
    bar.SetSmallImages(&main->MenuImages());
    bar.SetLargeImages(&main->LargeImages());
  }
  const char* group = nullptr;
  QLabel* label = nullptr;
  std::vector<TAdvSpeedButton*> buttons;
  int x = 0;
  // The label spans its group's buttons, or its text when that is wider, with the buttons centred over it.
  const auto endGroup = [&] {
    // For three mode buttons at 96 DPI the span is 3 * 24 = 72. With a label 90 wide, the buttons
    // move right by (90 - 72) / 2 = 9 and the next group starts at the label's x + 90 + 4. A
    // narrower label is widened to 72 and the buttons stay.
    const int span = x - label->x();
    const int width = std::max(span, label->sizeHint().width());
    for (TAdvSpeedButton* button : buttons) button->move(button->x() + (width - span) / 2, button->y());
    label->resize(width, label->height());
    x = label->x() + width + ScaleDpi(bar, kGroupGap);
    // Emptied so that the next call does not shift this group's buttons again.
    buttons.clear();
  };
  for (const TToolButton& item : kToolButtons) {
    // Compares the text, not the pointers: equal string literals in different rows need not share
    // an address.
    if (group == nullptr || std::string_view(group) != item.Group) {
      if (group != nullptr) endGroup();
      // Comes on top of the gap endGroup has added. At 96 DPI, with labels no wider than their
      // buttons, New takes 0 to 40, Save 44 to 84, and Undo starts at 84 + 4 + 40 = 128.
      if (item.DividerBefore) x += ScaleDpi(bar, kDividerGap);
      group = item.Group;
      label = new QLabel(QString::fromUtf8(item.Group), &bar);
      // Width 0 is provisional, as the final one depends on buttons not made yet. The x matters at
      // once: endGroup measures the span from it.
      label->setGeometry(x, ScaleDpi(bar, kLabelTop), 0, label->sizeHint().height());
      // A label with a hidden caption still takes part in endGroup, so its text can widen the
      // group.
      if (!item.CaptionShown) bar.HideCaption(*label);
    }
    auto* button = new TAdvSpeedButton(&bar);
    button->setObjectName(item.Name);
    const QString hint = QString::fromUtf8(item.Hint);
    // "Undo (Ctrl+Z)|Undoes the last action." gives the tool tip "Undo (Ctrl+Z)", and the rest
    // becomes the status-bar text.
    button->setToolTip(hint.section('|', 0, 0));
    button->setStatusTip(hint.section('|', 1));
    button->SetHelpContext(item.HelpContext);
    if (main != nullptr) {
      button->SetImages(&main->MenuImages());
      button->SetImageIndex(ButtonImage(item));
    }
    // Recognised by the action's group rather than by a list of commands, so a further mode needs
    // its place in FModeGroup and a row in the table, but no change here.
    const bool mode = item.Base == TBaseCommand::bcNone && Action(item.Command).actionGroup() == FModeGroup;
    const int size = ScaleDpi(bar, mode ? kModeButtonSize : kButtonSize);
    button->setGeometry(x, 0, size, size);
    buttons.push_back(button);
    x += size;
    switch (item.Base) {
      case TBaseCommand::bcNew:
        // The base-class commands have no action in FActions, so these three buttons call the form
        // directly and do not follow an enabled state.
        button->OnClick = [this] { FForm.FileNewFractalClick(); };
        break;
      case TBaseCommand::bcSave:
        button->OnClick = [this] { FForm.FileSaveClick(); };
        break;
      case TBaseCommand::bcBrowse:
        button->OnClick = [this] { FForm.FileBrowseClick(); };
        break;
      case TBaseCommand::bcNone: {
        QAction* action = &Action(item.Command);
        // One mode button down at a time.
        if (mode) button->SetGroupIndex(kModeButtonGroup);
        // Goes through the action instead of calling Run, so a disabled command stays without
        // effect and a checkable one gets its mark.
        button->OnClick = [action] { action->trigger(); };
        const auto follow = [button, action] {
          button->setEnabled(action->isEnabled());
          if (action->isCheckable()) button->SetDown(action->isChecked());
        };
        // The button is the receiver, so Qt drops the connection when the button is deleted and
        // the captured pointer is not used after that.
        QObject::connect(action, &QAction::changed, button, follow);
        // The action has had its state since CreateActions and may not change soon, so the button
        // has to take it over once by hand.
        follow();
        break;
      }
    }
  }
  // The loop closes a group when the next one begins; the last group has no successor and is
  // closed here.
  endGroup();
}

// Runs a command by way of its action and returns false when it is disabled, so the caller can
// tell that nothing was started. True means that it was triggered, not that it changed something:
// Run may still find no layer or no service.
bool TFractalCommands::Execute(C command) {
  QAction& action = Action(command);
  if (!action.isEnabled()) return false;
  action.trigger();
  return true;
}

// The states are brought up to date first, since nothing else guarantees that they match the
// document at this moment. popup() returns at once, and the chosen command arrives later through
// its action.
void TFractalCommands::PopupGeneral(QPoint globalPos) {
  UpdateMenus();
  UpdateModeMarks();
  FGeneralMenu->popup(globalPos);
}

void TFractalCommands::PopupSelect(QPoint globalPos) {
  // The selection box holds the mode, so the mark is read from it each time. UpdateMenus is not
  // needed here: it changes none of this popup's commands.
  Action(SelectArea().Mode() == TSelectMode::smStretch ? C::fcSelectStretch : C::fcSelectResize).setChecked(true);
  FSelectMenu->popup(globalPos);
}

// Copies the present state of document, clipboard and form into the actions. Without a fractal it
// leaves them as they are. Tool bar buttons and popup items need no call of their own, because
// they follow the actions.
void TFractalCommands::UpdateMenus() {
  if (FForm.FractalOrNull() == nullptr) return;
  TInteractiveFractal& fractal = Fractal();
  // Exporting or copying the image has to wait until the drawing has finished.
  const bool finished = FForm.Progress().Finished();
  Action(C::fcExportImage).setEnabled(finished);
  Action(C::fcCopyImage).setEnabled(finished);
  const THistoryList& history = fractal.History();
  const bool canUndo = history.CanUndo();
  Action(C::fcUndo).setEnabled(canUndo);
  // Undo names the active history item and Redo the one after it. With an active item called
  // "Zoom" the caption reads "&Undo Zoom"; with nothing to undo it falls back to the bare word, so
  // no old name is left behind.
  Action(C::fcUndo).setText(QString::fromStdString(
      canUndo ? "&Undo " + history.ActiveItem().Caption() : std::string("&Undo")));
  const bool canRedo = history.CanRedo();
  Action(C::fcRedo).setEnabled(canRedo);
  // CanRedo is asked first because the item at ActiveIndex() + 1 is read just when there is
  // something to redo.
  Action(C::fcRedo).setText(QString::fromStdString(
      canRedo ? "&Redo " + history.GetItem(history.ActiveIndex() + 1).Caption() : std::string("&Redo")));
  Action(C::fcPaste).setEnabled(ClipboardManager().Format() == TClipboardFormat::cfFractal);
  Action(C::fcSwitchMode).setEnabled(FForm.Interaction().CanSwitch());
  TAnimationController& controller = fractal.AnimationController();
  Action(C::fcAnimate).setChecked(controller.Animating());
  // Frames count from 1. With 100 frames, frame 1 disables Rewind and the two Previous commands,
  // and frame 100 disables the two Next commands; an animation of a single frame disables all
  // five. Run does not test the range itself before it steps.
  const bool afterFirst = controller.FrameIndex() > 1;
  const bool beforeLast = controller.FrameIndex() < controller.FrameCount();
  for (C command : {C::fcRewind, C::fcPreviousKey, C::fcPreviousFrame}) Action(command).setEnabled(afterFirst);
  for (C command : {C::fcNextKey, C::fcNextFrame}) Action(command).setEnabled(beforeLast);
  // Unlike the services checked in CreateActions, this one is looked up at each refresh. The two
  // commands that open a color dialog need both the service and a layer; the other four need just
  // a layer.
  const bool colorDialogs = Registered<IColorDialogs>() != nullptr;
  const bool layer = fractal.ActiveLayer() != nullptr;
  for (C command : {C::fcRandomize, C::fcRandomizeBright, C::fcRandomizeMisty, C::fcReplaceGradient})
    Action(command).setEnabled(layer);
  Action(C::fcRandomizeCustom).setEnabled(layer && colorDialogs);
  Action(C::fcAdjustColors).setEnabled(layer && colorDialogs);
  Action(C::fcShowAnimationBar).setEnabled(FForm.AnimationBar() != nullptr);
  Action(C::fcFullScreen).setChecked(FForm.FullScreenShown());
  Action(C::fcPopupDuplicate).setEnabled(!FForm.FullScreenShown());
}

// The mode is a static of TFractalForm and so shared by the fractal windows, while the marks
// belong to one window. A mode chosen in another window appears here when this is called again,
// for example by PopupGeneral.
void TFractalCommands::UpdateModeMarks() {
  switch (TFractalForm::Status()) {
    case TAdjustStatus::adjSelect:
      Action(C::fcSelectMode).setChecked(true);
      break;
    case TAdjustStatus::adjSwitch:
      Action(C::fcSwitchMode).setChecked(true);
      break;
    // Every status other than Select and Switch shows as Normal, so one of the three marks is set
    // whatever the status is.
    default:
      Action(C::fcNormalMode).setChecked(true);
      break;
  }
}

void TFractalCommands::ShowAnimationBarChanged(bool shown) {
  Action(C::fcShowAnimationBar).setText(QString::fromStdString(ShowHideCaption(kAnimationBarText, shown ? 1 : 0)));
}

// Names the fractal for the render job by the best source there is: its own file, else the
// parameter entry it came from, else the caption. An entry "Spiral" with the parameter file name
// "art.par" gives "Spiral in art.par". Both parts must be present, or the caption is used.
std::string TFractalCommands::RenderSourceText() const {
  if (!FForm.FileName().empty()) return FForm.FileName();
  if (!FForm.ParameterEntry().empty() && !FForm.ParameterFileName().empty())
    return FForm.ParameterEntry() + " in " + FForm.ParameterFileName();
  return Fractal().Caption();
}

void TFractalCommands::ShowDockedTool(const char* className, bool toggle) {
  TMainForm* main = TMainForm::Instance();
  if (main == nullptr) return;
  TToolManager& tools = main->ToolManager();
  // The tool manager is searched first because ToolClasses returns a reference and so has no way
  // to say that there is no such panel.
  bool registered = false;
  for (int i = 0; i < tools.ToolCount(); ++i) registered = registered || tools.Tools(i).FormClass().Name == className;
  // Nothing while the program has no such tool window.
  if (!registered) return;
  TAdvDockBar& bar = FForm.FractalDockBar();
  TToolPanel& panel = bar.ToolClasses(className);
  // A rolled-up bar is opened before the panel is switched. This happens for a toggle as well,
  // even one that then hides the panel.
  if (bar.RolledUp()) bar.SetRolledUp(false);
  // Without toggle the result is true whatever the panel's state, so a repeated command keeps it
  // open. With toggle it becomes the opposite of WantsVisible.
  panel.MakeVisible(!toggle || !panel.WantsVisible());
  main->UpdateActions();
}

// Asks for a gradient and loads it into the active layer. It ends without a change when there is
// no browse service, when the dialog returns false or when there is no active layer. The layer is
// fetched after the dialog, so it is the one active at the time of loading.
void TFractalCommands::ReplaceGradient() {
  std::string fileName;
  std::string entry;
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (dialogs == nullptr || !dialogs->BrowseForEntry(TFileTypeId::fiGradient, fileName, entry)) return;
  TLayer* layer = Fractal().ActiveLayer();
  if (layer == nullptr) return;
  // A palette file is loaded whole by its name; the chosen entry matters just for the other files,
  // which are read through the entry source below.
  if (SameTextAscii(std::filesystem::path(fileName).extension().string(), kMapExtension)) {
    layer->Gradient().LoadMapPalette(fileName);
    return;
  }
  TParEntrySource source = TParEntrySource::CreateFromFile(fileName, entry);
  // The reader works on this stream, so the stream has to live until LoadFromParEx has returned.
  const std::unique_ptr<TEntryStream> stream = source.OpenEntry();
  TParReader reader(*stream);
  layer->Gradient().LoadFromParEx(reader, {TGradientLoadOption::glLoadParComments});
}

// The one place where a command turns into work. It trusts the enabled states just in part:
// services and the layer are tested again where they are used, while the cases that call Fractal()
// directly need a document to be there. A new command needs a case here as well as its row in the
// table.
void TFractalCommands::Run(C command) {
  TFractalInteraction& interaction = FForm.Interaction();
  IAnimationTools* animation = Registered<IAnimationTools>();
  IColorDialogs* colorDialogs = Registered<IColorDialogs>();
  // Null without a fractal as well as without an active layer, so the gradient commands need just
  // one test.
  TLayer* layer = FForm.FractalOrNull() != nullptr ? Fractal().ActiveLayer() : nullptr;
  switch (command) {
    case C::fcSaveParameters:
      return FForm.SaveParametersItemClick();
    case C::fcExportImage:
      return FForm.ExportImageItemClick();
    case C::fcPrintHelp:
      ShowHelpPage(kHelpPrintingTopic);
      return;
    case C::fcUndo:
      // Asked again because the action's enabled state dates from the last UpdateMenus, and a
      // shortcut can arrive after the history has changed.
      if (Fractal().History().CanUndo()) Fractal().History().Undo();
      return;
    case C::fcRedo:
      if (Fractal().History().CanRedo()) Fractal().History().Redo();
      return;
    case C::fcCopy:
      return FForm.CopyParameters();
    case C::fcCopyFormulas:
      return FForm.CopyFormulasItemClick();
    case C::fcCopyImage:
      return FForm.CopyImageToClipboard();
    case C::fcPaste:
      return FForm.PasteItemClick();
    case C::fcShowAnimationBar:
      return FForm.SetShowAnimationBar(!FForm.ShowAnimationBar());
    case C::fcGradient:
      // No toggle: F4 brings the gradient editor up even when it is already shown, whereas the
      // Timeline command further down switches its window on and off.
      return ShowDockedTool(ToolClassName(TToolKind::tkGradient), false);
    case C::fcResetLocation:
      return Fractal().ResetLocation();
    // The window's command and the popup's share one path, and the status decides, not the
    // command: in Select mode both zoom to the selection box, otherwise both zoom around
    // GetZoomCenter(). Zoom Out below works the same way.
    case C::fcZoomIn:
    case C::fcSelectZoomIn:
      if (TFractalForm::Status() == TAdjustStatus::adjSelect) return interaction.ZoomInToSelection();
      return Fractal().ZoomIn(interaction.GetZoomCenter(), false);
    case C::fcZoomOut:
    case C::fcSelectZoomOut:
      if (TFractalForm::Status() == TAdjustStatus::adjSelect) return interaction.ZoomOutOfSelection();
      return Fractal().ZoomOut(interaction.GetZoomCenter(), false);
    case C::fcFullScreen:
      return FForm.FullScreen();
    case C::fcNormalMode:
      // The status is set first, because UpdateModeMarks reads it back to choose the mark.
      FForm.SetStatus(TAdjustStatus::adjNone);
      return UpdateModeMarks();
    case C::fcSelectMode:
      FForm.SetStatus(TAdjustStatus::adjSelect);
      return UpdateModeMarks();
    case C::fcSwitchMode:
      FForm.SetStatus(TAdjustStatus::adjSwitch);
      return UpdateModeMarks();
    case C::fcRender:
      if (IRenderDialogs* render = Registered<IRenderDialogs>()) render->RenderToDisk(Fractal(), RenderSourceText());
      return;
    case C::fcAnimate: {
      TAnimationController& controller = Fractal().AnimationController();
      controller.SetAnimating(!controller.Animating());
      // Turning recording on also brings up the animation bar; turning it off leaves the bar as it
      // is.
      if (controller.Animating()) FForm.SetShowAnimationBar(true);
      FForm.UpdateCaption();
      // Sets the Animate mark from the controller, whatever Qt's own flip of it gave, and
      // refreshes the frame commands.
      return UpdateMenus();
    }
    case C::fcPlay:
      if (animation != nullptr) animation->Play(FForm);
      return;
    case C::fcRewind:
      return Fractal().AnimationController().SetFrameIndex(1);
    case C::fcPreviousKey:
      return Fractal().AnimationController().SetFrameIndex(Fractal().AnimationController().FindPreviousKey());
    case C::fcNextKey:
      return Fractal().AnimationController().SetFrameIndex(Fractal().AnimationController().FindNextKey());
    case C::fcPreviousFrame:
      return Fractal().AnimationController().SetFrameIndex(Fractal().AnimationController().FrameIndex() - 1);
    case C::fcNextFrame:
      return Fractal().AnimationController().SetFrameIndex(Fractal().AnimationController().FrameIndex() + 1);
    case C::fcTimeSettings:
      if (animation != nullptr) animation->TimeSettings(FForm);
      return;
    case C::fcTimeline:
      return ShowDockedTool(ToolClassName(TToolKind::tkTimeline), true);
    case C::fcSelectCrop:
      return interaction.CropToSelection();
    case C::fcSelectReset:
      return SelectArea().Reset();
    case C::fcSelectResize:
      // Sets the mode in the selection box as well as the action's mark; PopupSelect later reads
      // the mode back from there.
      return SelectArea().SetMode(TSelectMode::smResize);
    case C::fcSelectStretch:
      return SelectArea().SetMode(TSelectMode::smStretch);
    case C::fcSelectCancel:
      return SelectArea().Hide();
    case C::fcRandomize:
      if (layer != nullptr) layer->Gradient().Color().Randomize();
      return;
    case C::fcRandomizeBright:
      if (layer != nullptr) layer->Gradient().Color().RandomizeBright();
      return;
    case C::fcRandomizeMisty:
      if (layer != nullptr) layer->Gradient().Color().RandomizeMisty();
      return;
    case C::fcRandomizeCustom:
      if (layer != nullptr && colorDialogs != nullptr) colorDialogs->RandomizeCustom(layer->Gradient());
      return;
    case C::fcAdjustColors:
      if (layer != nullptr && colorDialogs != nullptr) colorDialogs->AdjustColors(layer->Gradient());
      return;
    case C::fcCycleForward:
    case C::fcCycleBackward:
      // Both directions use one service call; the flag is true for forward.
      if (animation != nullptr) animation->CycleColors(FForm, command == C::fcCycleForward);
      return;
    case C::fcReplaceGradient:
      return ReplaceGradient();
    case C::fcPopupDuplicate:
      return FForm.Duplicate();
  }
}

}  // namespace zt
