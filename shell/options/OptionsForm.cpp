/*
 * Builds the Preferences dialog from its pages, fills them from the configuration and writes them
 * back when OK passes the checks. All pages share one TOptionsInputs, which keeps for each checked
 * edit its test and its last valid text. The constructor creates the controls, lets LoadForm run
 * and then fills the pages. On OK, done commits the inputs, asks each page for an error, and only
 * then stores, closes and notifies, while Cancel skips all of that. The page base class adds the
 * shared builders for controls, the label fitting and the small choice dialogs.
 */
#include "shell/options/OptionsForm.h"

#include <QApplication>
#include <QColorDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolButton>
#include <algorithm>
#include <utility>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/ListControls.h"
#include "controls/MessageDialogs.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/files/Paths.h"
#include "shell/EditorServices.h"
#include "shell/options/OptionsPages.h"
#include "shell/ShellHooks.h"

namespace zt {
namespace {

// Moves a label down so that its text lines up with the text in the edit beside it; at 96 DPI,
// like the rectangles.
constexpr int kLabelOffset = 3;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
// Its right edge, 8 + 517 = 525, is also that of the Cancel button, 450 + 75. It ends at 376,
// which leaves 8 above the buttons.
constexpr QRect kPageControlRect(8, 8, 517, 368);

// The help contexts of the dialog's controls by name. A labelled input's label ("<input>Label") takes its number
// too; the other labels are named here.
constexpr std::pair<const char*, int> kHelpContexts[] = {
    // Mouse
    {"ActionList", 5000}, {"ActionInput", 5001}, {"ActionLabel", 5001}, {"AnimationOffRadio", 5002},
    {"AnimationSingleRadio", 5003}, {"AnimationAlwaysRadio", 5004}, {"AnimationLimitCheck", 5005},
    {"AnimationWidthInput", 5006}, {"AnimationHeightInput", 5007}, {"AnimationDurationInput", 5008},
    {"ZoomMouseRadio", 5009}, {"ZoomCenterRadio", 5010}, {"ZoomFactorInput", 5011}, {"ZoomFactorLabel", 5011},
    {"ZoomShiftFactorInput", 5012}, {"ZoomShiftFactorLabel", 5012}, {"SwitchNewRadio", 5013},
    {"SwitchSameRadio", 5014}, {"SwitchSizeCheck", 5015}, {"SwitchGradientCheck", 5016},
    {"SwitchColoringCheck", 5017},
    // Fractal
    {"MaxWidthInput", 5020}, {"MaxHeightInput", 5021}, {"BackgroundBox", 5022}, {"BackgroundButton", 5022},
    {"BackgroundLabel", 5022}, {"OpenGLCheck", 5023}, {"CrosshairCheck", 5024}, {"NewSelectFormulaRadio", 5025},
    {"NewLoadDefaultRadio", 5026}, {"PrecisionNeverRadio", 5027}, {"PrecisionNecessaryRadio", 5028},
    {"PrecisionAlwaysRadio", 5029}, {"FractalSoundCheck", 5030}, {"RenderSoundCheck", 5031},
    {"FractalSoundTestButton", 5032}, {"RenderSoundTestButton", 5032}, {"FractalSoundSelectButton", 5033},
    {"RenderSoundSelectButton", 5033}, {"MinThreadsInput", 5034}, {"MaxThreadsInput", 5035},
    {"PreviewSpeedInput", 5036}, {"CompressCheck", 5037},
    // Defaults
    {"WidthInput", 5040}, {"HeightInput", 5041}, {"SizeOverrideCheck", 5042}, {"AspectCheck", 5043},
    {"ResolutionInput", 5044}, {"ResolutionOverrideCheck", 5045}, {"AntiAliasingCheck", 5046},
    {"AntiAliasingLabel", 5046}, {"AntiAliasingOverrideCheck", 5047}, {"FileInput", 5048}, {"BrowseButton", 5049},
    {"EntryInput", 5050}, {"CommentsInput", 5051}, {"CommentsLabel", 5051}, {"CopyrightInput", 5052},
    {"SampleInput", 5053},
    // Gradient
    {"GradientFileInput", 5060}, {"GradientBrowseButton", 5061}, {"GradientEntryInput", 5062},
    // Editor
    {"TabCharactersCheck", 5070}, {"TabSizeInput", 5071}, {"EditorSample", 5072}, {"EditorFontButton", 5072},
    {"EditorFontLabel", 5072}, {"AutoIndentCheck", 5073}, {"SmartTabCheck", 5074}, {"SmartHomeCheck", 5075},
    {"LineNumbersCheck", 5076}, {"TemplateList", 5077}, {"AddTemplateButton", 5078},
    {"DeleteTemplateButton", 5079}, {"PatternInput", 5080}, {"DescriptionInput", 5081}, {"CodeInput", 5082},
    {"CodeLabel", 5082},
    // Syntax
    {"KindList", 5090}, {"BoldCheck", 5091}, {"ItalicCheck", 5092}, {"UnderlineCheck", 5093},
    {"TokenForegroundBox", 5094}, {"TokenForegroundLabel", 5094}, {"TokenForegroundDefaultCheck", 5095},
    {"TokenBackgroundBox", 5096}, {"TokenBackgroundLabel", 5096}, {"TokenBackgroundDefaultCheck", 5097},
    {"SyntaxSample", 5098},
    // Browser
    {"PreviewList", 5100}, {"PreviewModeInput", 5101}, {"PreviewModeLabel", 5101}, {"PreviewFileInput", 5102},
    {"PreviewFileLabel", 5102}, {"PreviewBrowseButton", 5103}, {"PreviewEntryInput", 5104},
    {"PreviewEntryLabel", 5104}, {"PreviewContextCheck", 5105}, {"EntrySample", 5106}, {"EntryFontButton", 5106},
    {"PreviewWidthInput", 5107}, {"PreviewHeightInput", 5108}, {"CacheSizeInput", 5109},
    {"CacheUsageInput", 5110}, {"EmptyCacheButton", 5111},
    // Environment
    {"WarningsCheck", 5120}, {"HideMessagesCheck", 5121}, {"MessagePositionCheck", 5122},
    {"MessageLimitInput", 5123}, {"StartupActionInput", 5124}, {"StartupActionLabel", 5124},
    {"AssociationsCheck", 5125}, {"InputDelayInput", 5126}, {"InputDelayLabel", 5126}, {"HistorySizeInput", 5127},
    {"OwnerInput", 5128}, {"UISample", 5129}, {"UIFontButton", 5129}, {"UIFontLabel", 5129},
    // Folders
    {"FolderList", 5140}, {"FolderInput", 5141}, {"FolderLabel", 5141}, {"FolderButton", 5142},
    {"RememberCheck", 5143},
    {"OkButton", 5150}, {"CancelButton", 5151},
};
constexpr QRect kOkRect(369, 384, kButtonWidth, kButtonHeight);
constexpr QRect kCancelRect(450, 384, kButtonWidth, kButtonHeight);

// The order must match the op constants that index FPages. The captions also build the pages'
// object names, such as "MousePage".
constexpr const char* kPageCaptions[TOptionsForm::kPageCount] = {
    "Mouse", "Fractal", "Defaults", "Gradient", "Editor", "Syntax", "Browser", "Environment", "Folders"};

// Qt reports the main key as Key_Return and the one on the number pad as Key_Enter.
bool IsEnter(const QKeyEvent& key) { return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter; }

// Left clicks on a control, handed to a function.
class TClickFilter : public QObject {
 public:
  // The watched control becomes the filter's parent, so the filter is destroyed along with it.
  TClickFilter(QWidget& control, std::function<void()> onClick) : QObject(&control), FOnClick(std::move(onClick)) {
    control.installEventFilter(this);
  }

 protected:
  // Acts when the left button is released and swallows that event, so the control itself never
  // sees it. Other events pass through.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
      return false;
    FOnClick();
    return true;
  }

 private:
  std::function<void()> FOnClick;
};

}  // namespace

// ---- Checks ----

std::optional<std::int32_t> IntegerInRange(const QString& text, std::int32_t min, std::int32_t max) {
  std::int32_t value = 0;
  // Text that is no number and a number outside the range give the same empty result. Both limits
  // belong to the range: with 10 and 1000000, "10" gives 10 and "9" gives nothing.
  if (!SettingTextToInteger(text.toStdString(), value) || value < min || value > max) return std::nullopt;
  return value;
}

std::optional<double> DecimalInRange(const QString& text, double min, double max) {
  double value = 0;
  // The range test is written as a negated "inside" so that NaN is turned down: every comparison
  // with NaN is false, and "value < min || value > max" would let it through.
  if (!SettingTextToFloat(text.toStdString(), value) || !(value >= min && value <= max)) return std::nullopt;
  return value;
}

bool IsPositiveInteger(const QString& text) { return IntegerInRange(text, 1, INT32_MAX).has_value(); }

QString DecimalText(double value) { return QString::fromStdString(SettingFloatToText(value)); }

// ---- TOptionsInputs ----

void TOptionsInputs::Add(TAdvEdit& edit, TCheck check, std::function<void()> taken) {
  // Keeps the address of the edit, which must stay alive as long as it is registered. The text it
  // holds now counts as the first valid one, and the order of registration is the order in which
  // CommitAll checks.
  FInputs.push_back({&edit, std::move(check), std::move(taken), edit.text()});
  edit.OnValidate = [this](TAdvEdit& sender, bool& isValid) { isValid = IsValid(sender); };
  // The edit hands in only texts that passed, or the last valid one it put back.
  edit.OnInput = [this](TAdvEdit& sender) {
    // The entry is looked up on each call, so the handler holds no pointer into FInputs. It finds
    // one because the handler is set only on registered edits.
    TInput& input = *Find(sender);
    // The valid text is recorded before Taken runs, so a Taken that calls Assign has the last
    // word.
    input.LastValid = sender.text();
    if (input.Taken) input.Taken();
  };
}

// For text set by the program: it is not checked, so the caller must pass a valid one, or Revert
// would bring back a bad text. An edit that is not registered just gets the text.
void TOptionsInputs::Assign(TAdvEdit& edit, const QString& text) {
  edit.AssignText(text);
  if (TInput* input = Find(edit)) input->LastValid = text;
}

bool TOptionsInputs::Holds(const TAdvEdit& edit) const { return Find(edit) != nullptr; }

// An edit without an entry counts as valid, since there is no test it could fail.
bool TOptionsInputs::IsValid(const TAdvEdit& edit) const {
  const TInput* input = Find(edit);
  return input == nullptr || input->Check(edit.text());
}

void TOptionsInputs::Revert(TAdvEdit& edit) {
  if (TInput* input = Find(edit)) edit.AssignText(input->LastValid);
  // Selects the text so that the next key typed replaces it.
  edit.selectAll();
}

// Returns the first edit that fails, already put back to its last valid text, or null when all
// pass. Edits registered before the failing one have been committed by then, and those after it
// have not been looked at. With the message limit at "5", that edit is reverted and returned, and
// done moves the focus to it.
TAdvEdit* TOptionsInputs::CommitAll() {
  for (TInput& input : FInputs) {
    if (!input.Check(input.Edit->text())) {
      Revert(*input.Edit);
      return input.Edit;
    }
    // Pages such as Folders update their data in Taken, so input still pending must be handed in
    // before StoreError and Store read that data.
    input.Edit->CommitPendingInput();
  }
  return nullptr;
}

// Compares addresses, not names, so edits with the same object name would not be confused.
TOptionsInputs::TInput* TOptionsInputs::Find(const TAdvEdit& edit) {
  const auto found = std::find_if(FInputs.begin(), FInputs.end(), [&](const TInput& i) { return i.Edit == &edit; });
  return found != FInputs.end() ? &*found : nullptr;
}

// Shares the search with the version above; the cast is acceptable because the search changes
// nothing.
const TOptionsInputs::TInput* TOptionsInputs::Find(const TAdvEdit& edit) const {
  return const_cast<TOptionsInputs*>(this)->Find(edit);
}

// ---- TOptionsFontSample ----

TOptionsFontSample::TOptionsFontSample(QWidget* parent) : QLabel("AaBbXxZz", parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAlignment(Qt::AlignCenter);
}

// Keeps the description as given beside the converted font, so a font the user never changes is
// stored without a trip through QFont and back.
void TOptionsFontSample::SetFont(const TFontDescription& font) {
  FFont = font;
  setFont(ToQFont(font));
}

// Returns true only when the user accepted; on Cancel the sample keeps its font, and the caller
// runs no callback.
bool TOptionsFontSample::Choose() {
  QFontDialog dialog(ToQFont(FFont), window());
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  SetFont(FromQFont(dialog.selectedFont()));
  return true;
}

// ---- TOptionsPage ----

void TOptionsPage::Place(QWidget* control, const QRect& rect) { control->setGeometry(ScaleDpi(*this, rect)); }

// Called while the controls are created, before Fill. Labels still empty then, such as the folder
// label and note, are skipped, and later captions are not fitted.
void TOptionsPage::FitLabels() {
  for (QLabel* label : findChildren<QLabel*>()) FitLabel(*label);
}

// Enlarges a label whose text does not fit, for instance with a wider font, and looks for a place
// where it covers no new neighbour. It never shrinks a label.
void TOptionsPage::FitLabel(QLabel& label) {
  QWidget* parent = label.parentWidget();
  if (parent == nullptr || label.text().isEmpty()) return;
  const QRect now = label.geometry();
  // The space lost to the frame and the margin on both sides; it must be added to the size of the
  // bare text.
  const QSize frame = now.size() - label.contentsRect().size() + 2 * QSize(label.margin(), label.margin());
  // Without the mnemonic flag the ampersand would be measured as a visible character.
  const int flags = Qt::TextShowMnemonic | Qt::TextExpandTabs | (label.wordWrap() ? Qt::TextWordWrap : 0);
  const QFontMetrics metrics(label.font());
  // Wrapped text keeps its width and may only grow in height, so it is measured in a box of that
  // width and of practically unlimited height.
  const QSize text =
      label.wordWrap()
          ? metrics.boundingRect(QRect(0, 0, now.width() - frame.width(), 1 << 20), flags, label.text()).size()
          : metrics.size(flags, label.text());
  // Takes the larger value in each direction: a label of 86 by 18 whose text needs 95 by 16
  // becomes 95 by 18.
  const QSize needs = now.size().expandedTo(text + frame);
  if (needs == now.size()) return;
  // Inside the parent's frame, over no control the label was not already over.
  const int inset = ScaleDpi(label, 4);
  const QRect room = parent->rect().adjusted(inset, 0, -inset, -inset / 2);
  const auto free = [&](const QRect& rect) {
    if (!room.contains(rect)) return false;
    // Tests isHidden and not isVisible, because the dialog is not on screen yet and no control
    // would count as visible.
    for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (sibling != &label && !sibling->isHidden() && sibling->geometry().intersects(rect) &&
          !sibling->geometry().intersects(now))
        return false;
    return true;
  };
  // Tried in this order: grow to the right, grow to the left, move to the right edge of the room,
  // grow upwards. The + 1 is needed because right() is the last column inside. A label at x 10 and
  // 86 wide has right() 95; for a width of 95 the second place starts at 95 + 1 - 95 = 1, outside
  // an inset of 4, and is turned down.
  const std::vector<QRect> candidates = {
      QRect(now.topLeft(), needs),
      QRect(QPoint(now.right() + 1 - needs.width(), now.top()), needs),
      QRect(QPoint(room.right() + 1 - needs.width(), now.top()), needs),
      QRect(QPoint(now.left(), now.bottom() + 1 - needs.height()), needs),
  };
  const auto fits = std::find_if(candidates.begin(), candidates.end(), free);
  // When no place is free the label still grows from its top left corner, so the full text takes
  // precedence over the spacing.
  label.setGeometry(fits != candidates.end() ? *fits : candidates.front());
}

// The group is a child of the page, which owns it; controls created inside it get coordinates
// relative to the group.
TAdvGroupBox* TOptionsPage::NewGroup(const char* name, const QString& title, const QRect& rect) {
  auto* group = new TAdvGroupBox(title, this);
  group->setObjectName(name);
  Place(group, rect);
  return group;
}

// A null focusControl is allowed and is used for plain notes that lead to no input.
TAdvLabel* TOptionsPage::NewLabel(QWidget* parent, const char* name, const QString& caption, QWidget* focusControl,
                                  const QRect& rect) {
  auto* label = new TAdvLabel(parent);
  label->setObjectName(name);
  label->SetCaption(caption);
  label->SetFocusControl(focusControl);
  Place(label, rect);
  return label;
}

TAdvEdit* TOptionsPage::NewEdit(QWidget* parent, const char* name, const QRect& rect) {
  auto* edit = new TAdvEdit(parent);
  edit->setObjectName(name);
  Place(edit, rect);
  return edit;
}

// The label is named after the edit with "Label" added, which is how CreateControls finds it and
// gives it the same help number. The y and height of labelRect are ignored.
TAdvEdit* TOptionsPage::NewLabelledEdit(QWidget* parent, const char* name, const QString& caption,
                                        const QRect& labelRect, const QRect& editRect) {
  TAdvEdit* edit = NewEdit(parent, name, editRect);
  NewLabel(parent, (std::string(name) + "Label").c_str(), caption, edit,
           QRect(labelRect.x(), editRect.y() + kLabelOffset, labelRect.width(), editRect.height() - kLabelOffset));
  return edit;
}

TAdvCheckBox* TOptionsPage::NewCheckBox(QWidget* parent, const char* name, const QString& caption,
                                        const QRect& rect) {
  auto* check = new TAdvCheckBox(caption, parent);
  check->setObjectName(name);
  Place(check, rect);
  return check;
}

TAdvRadioButton* TOptionsPage::NewRadio(QWidget* parent, const char* name, const QString& caption,
                                        const QRect& rect) {
  auto* radio = new TAdvRadioButton(caption, parent);
  radio->setObjectName(name);
  Place(radio, rect);
  return radio;
}

TAdvButton* TOptionsPage::NewButton(QWidget* parent, const char* name, const QString& caption, const QRect& rect) {
  auto* button = new TAdvButton(caption, parent);
  button->setObjectName(name);
  // A page's buttons never take Enter from the dialog's OK.
  button->setAutoDefault(false);
  Place(button, rect);
  return button;
}

// A list to choose from without free text; the pages rely on the items keeping the order passed
// in, since they use the index as a value.
TAdvComboBox* TOptionsPage::NewChoice(QWidget* parent, const char* name, const QStringList& items,
                                      const QRect& rect) {
  auto* box = new TAdvComboBox(TComboBoxStyle::csDropDownList, parent);
  box->setObjectName(name);
  box->addItems(items);
  Place(box, rect);
  return box;
}

// The list needs at least one column, because the last one is made to stretch. Its cells cannot be
// edited in place; the pages change them through SetCellText.
TAdvListView* TOptionsPage::NewList(QWidget* parent, const char* name,
                                    const std::vector<std::pair<QString, int>>& columns, const QRect& rect) {
  auto* list = new TAdvListView(parent);
  list->setObjectName(name);
  // The widths are given at 96 DPI like the rectangles, so they are scaled in the same way.
  for (const auto& [caption, width] : columns) list->AddColumn(caption, ScaleDpi(*this, width));
  list->header()->setSectionResizeMode(static_cast<int>(columns.size()) - 1, QHeaderView::Stretch);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setDragEnabled(false);
  list->setAcceptDrops(false);
  list->setDragDropMode(QAbstractItemView::NoDragDrop);
  Place(list, rect);
  return list;
}

TOptionsFontSample* TOptionsPage::NewFontSample(QWidget* parent, const char* name, const QString& caption,
                                                const QRect& labelRect, const QRect& sampleRect,
                                                std::function<void()> onChosen) {
  auto* sample = new TOptionsFontSample(parent);
  sample->setObjectName(name);
  Place(sample, sampleRect);
  // The names of the button and the label come from the sample's: "UISample" gives "UIFontButton"
  // and "UIFontLabel". These must match the entries in kHelpContexts.
  const QString prefix = QString(name).remove("Sample");
  // One action shared by the button and the label. It captures by value, as it outlives this
  // function, and reports to onChosen only after a font was accepted.
  const auto choose = [sample, onChosen = std::move(onChosen)] {
    if (sample->Choose() && onChosen) onChosen();
  };
  TAdvButton* button = NewButton(parent, (prefix + "FontButton").toLatin1().constData(), "Select...",
                                 QRect(sampleRect.right() + 7, sampleRect.y() - 1, 75, 23));
  button->setToolTip("Select Font");
  connect(button, &QPushButton::clicked, this, choose);
  if (caption.isEmpty()) return sample;
  TAdvLabel* label = NewLabel(parent, (prefix + "FontLabel").toLatin1().constData(), caption, nullptr,
                              QRect(labelRect.x(), sampleRect.y() + 3, labelRect.width(), sampleRect.height() - 3));
  // The label was given no control to focus, so its activation runs the font choice directly.
  label->OnSetFocus = choose;
  return sample;
}

// Returns false for an empty list, where the first index is invalid.
bool TOptionsPage::SelectFirstRow(TAdvListView& list) {
  const QModelIndex first = list.model()->index(0, 0);
  if (!first.isValid()) return false;
  // Moves the current row and the selection together; the flag for rows selects every cell of the
  // row and not just the first.
  list.selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  return true;
}

// Writes to the model directly, which works even though the list itself allows no editing.
void TOptionsPage::SetCellText(TAdvListView& list, int row, int column, const QString& text) {
  QAbstractItemModel& model = *list.model();
  model.setData(model.index(row, column), text);
}

// The dialog works on local copies, so both edits stay as they are when it is cancelled or when no
// browser is registered. The path is decoded for the dialog and encoded again for display.
bool TOptionsPage::BrowseForEntry(TFileTypeId fileType, TAdvEdit& file, TAdvEdit& entry) {
  std::string fileName = DecodeSpecialFolderPath(file.text().toStdString());
  std::string entryName = entry.text().toStdString();
  IBrowseDialogs* dialogs = Registered<IBrowseDialogs>();
  if (dialogs == nullptr || !dialogs->BrowseForEntry(fileType, fileName, entryName)) return false;
  file.SetText(QString::fromStdString(EncodeSpecialFolderPath(fileName)));
  entry.SetText(QString::fromStdString(entryName));
  return true;
}

bool TOptionsPage::ChooseColor(const char* dialogName, TColor& color) {
  // A TColor holds red in its lowest byte, then green, then blue. The value 0x0080FF opens as red
  // 255, green 128 and blue 0.
  QColorDialog dialog(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF), this);
  dialog.setObjectName(dialogName);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QColor chosen = dialog.selectedColor();
  // Puts the bytes back in the same order: 255 | 128 << 8 | 0 << 16 is 0x0080FF again. The shifts
  // bind tighter than the |, so no brackets are needed.
  color = static_cast<TColor>(chosen.red() | chosen.green() << 8 | chosen.blue() << 16);
  return true;
}

void TOptionsPage::OnLeftClick(QWidget& control, std::function<void()> onClick) {
  // The pointer need not be kept, as the control owns the filter.
  new TClickFilter(control, std::move(onClick));
}

// ---- TOptionsForm ----

TOptionsForm::TOptionsForm(QWidget* parent) : QDialog(parent), FInputs(std::make_unique<TOptionsInputs>()) {
  setObjectName("OptionsForm");
  setWindowTitle("Preferences");
  setWindowFlag(Qt::WindowContextHelpButtonHint, true);
  CreateControls();
  // Comes after the controls exist, and before the pages are filled.
  LoadForm(*this);
  const TUIConfigManager& config = *UIConfigManager();
  for (TOptionsPage* page : FPages) page->Fill(config);
  PageControlChange();
  // Connected last, so a page change during loading does not activate a page that has no data yet.
  // The direct call above activates the first page shown.
  connect(FPageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
}

// Runs however the dialog was closed, so SaveForm is called after Cancel as well.
TOptionsForm::~TOptionsForm() { SaveForm(*this); }

// Creates all the pages at once, not when first shown, so that CommitAll, StoreError and Store can
// reach every page even if the user never opened it.
void TOptionsForm::CreateControls() {
  FPageControl = new TAdvPageControl(this);
  FPageControl->setObjectName("PageControl");
  FPages[opMouse] = new TOptionsMousePage(*FInputs);
  FPages[opFractal] = new TOptionsFractalPage(*FInputs);
  FPages[opDefaults] = new TOptionsDefaultsPage(*FInputs);
  FPages[opGradient] = new TOptionsGradientPage(*FInputs);
  auto* editor = new TOptionsEditorPage(*FInputs);
  auto* syntax = new TOptionsSyntaxPage(*FInputs);
  // A font chosen on the Editor page shows in the Syntax page's sample at once, before anything is
  // stored.
  editor->OnFontChosen = [syntax](const TFontDescription& font) { syntax->SetSampleFont(font); };
  FPages[opEditor] = editor;
  FPages[opSyntax] = syntax;
  FPages[opBrowser] = new TOptionsBrowserPage(*FInputs);
  FPages[opEnvironment] = new TOptionsEnvironmentPage(*FInputs);
  FPages[opFolders] = new TOptionsFoldersPage(*FInputs);
  for (int i = 0; i < kPageCount; ++i) {
    TOptionsPage* page = FPages[static_cast<std::size_t>(i)];
    page->setObjectName(QString(kPageCaptions[i]) + "Page");
    // The tab widget becomes the page's parent and owns it from here on; FPages only refers to it.
    FPageControl->addTab(page, kPageCaptions[i]);
    page->FitLabels();
  }
  // The tabs do not all fit: the bar's scroll buttons work by the mouse, the arrow keys move between pages.
  for (QWidget* button : FPageControl->tabBar()->findChildren<QToolButton*>()) button->setFocusPolicy(Qt::NoFocus);
  FOkButton = new TAdvButton("OK", this);
  FOkButton->setObjectName("OkButton");
  FOkButton->setDefault(true);
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = new TAdvButton("Cancel", this);
  FCancelButton->setObjectName("CancelButton");
  // An automatic default button would take over Enter while it has the focus; this way Enter stays
  // with OK.
  FCancelButton->setAutoDefault(false);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  FPageControl->setGeometry(ScaleDpi(*this, kPageControlRect));
  FOkButton->setGeometry(ScaleDpi(*this, kOkRect));
  FCancelButton->setGeometry(ScaleDpi(*this, kCancelRect));
  setFixedSize(ScaleDpi(*this, kClientWidth), ScaleDpi(*this, kClientHeight));
  // Every key reaches the active page's shortcuts first, and Enter the inputs' checks.
  for (QWidget* control : findChildren<QWidget*>()) control->installEventFilter(this);
  // Comes after all pages are built, since only existing controls can be found. Each name is tried
  // with and without "Label", and a name that matches no control is skipped.
  for (const auto& [name, context] : kHelpContexts) {
    for (const QString& control : {QString(name), QString(name) + "Label"})
      if (QWidget* widget = findChild<QWidget*>(control)) SetHelpContext(*widget, context);
  }
}

void TOptionsForm::Serialize(TStructuredSerializer& serializer) {
  // Passes the current tab in and selects what comes back, with 0 as the default. A number outside
  // the pages, such as 12, leads to the first page.
  const int page = serializer.SerializeInteger("ActivePage", FPageControl->currentIndex(), 0);
  FPageControl->setCurrentIndex(page >= 0 && page < kPageCount ? page : 0);
}

// Lets a page refresh itself each time it comes to the front; Folders, for example, returns to its
// first row.
void TOptionsForm::PageControlChange() {
  if (TOptionsPage* page = ActivePage()) page->Activated();
}

// Gives null when no tab is current, which Qt reports as index -1.
TOptionsPage* TOptionsForm::ActivePage() const {
  const int index = FPageControl->currentIndex();
  return index >= 0 && index < kPageCount ? FPages[static_cast<std::size_t>(index)] : nullptr;
}

// Tests for an ancestor and not for the direct parent, as the edits sit in groups inside the page.
// The dialog's own buttons belong to no page and give null.
TOptionsPage* TOptionsForm::PageOf(const QWidget& control) const {
  for (TOptionsPage* page : FPages)
    if (page->isAncestorOf(&control)) return page;
  return nullptr;
}

// Installed on every control of the dialog. A key that a control ignores goes on to its parent and
// can pass through here again, so ShortCut may see the same press more than once.
bool TOptionsForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto& key = *static_cast<QKeyEvent*>(event);
  // A page that handles the key ends its journey here, so neither the control nor the dialog's
  // default button gets it.
  if (TOptionsPage* page = ActivePage(); page != nullptr && page->ShortCut(key)) return true;
  auto* edit = dynamic_cast<TAdvEdit*>(watched);
  if (IsEnter(key) && edit != nullptr && FInputs->Holds(*edit) && !FInputs->IsValid(*edit)) {
    // Swallowing Enter after the revert keeps the dialog open; passed on, the key would press OK
    // with a value the user did not type.
    FInputs->Revert(*edit);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// OK and Cancel both end here. Returning without calling QDialog::done keeps the dialog open,
// which is how a failed check stops OK.
void TOptionsForm::done(int result) {
  if (result == QDialog::Accepted) {
    // Comes first, because StoreError judges data that the pages receive through the inputs' Taken
    // calls.
    if (TAdvEdit* failed = FInputs->CommitAll()) {
      // The page must be brought to the front before its edit gets the focus, or the user would
      // not see which input failed.
      if (TOptionsPage* page = PageOf(*failed)) FPageControl->setCurrentWidget(page);
      failed->setFocus();
      return;
    }
    // Nothing is stored while a page cannot be.
    for (TOptionsPage* page : FPages) {
      // An empty string means the page can be stored. At the first error its page is shown with
      // the message and the remaining pages are not asked.
      const QString error = page->StoreError();
      if (error.isEmpty()) continue;
      FPageControl->setCurrentWidget(page);
      AdvMessageDlg(error.toStdString(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK});
      return;
    }
    TUIConfigManager& config = *UIConfigManager();
    // A separate loop, so that an error on the last page is found before the first page has
    // written anything.
    for (TOptionsPage* page : FPages) page->Store(config);
    QDialog::done(result);
    // Called after every page has stored and the dialog has closed, so listeners see the complete
    // new settings and not a half-written set.
    config.Notify();
    return;
  }
  QDialog::done(result);
}

// Blocks until the dialog is closed. The form lives on the stack, so its destructor and SaveForm
// run before this returns. Without an active window the form simply has no parent.
void ShowPreferences() {
  TOptionsForm form(QApplication::activeWindow());
  form.exec();
}

namespace {

// Makes the dialog available through an interface, so callers need not know the form class.
class TPreferencesDialog final : public IPreferencesDialog {
 public:
  // The zt:: is required: without it the name would find this method itself and the call would
  // never end.
  void ShowPreferences() override { zt::ShowPreferences(); }
};

}  // namespace

void InstallOptionsForm() {
  // Static because only its address is registered; a local object would be gone once this function
  // returns.
  static TPreferencesDialog dialog;
  Register<IPreferencesDialog>(&dialog);
}

}  // namespace zt
