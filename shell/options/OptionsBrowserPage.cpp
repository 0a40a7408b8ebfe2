// The Browser page of the Preferences dialog: how the browsers make previews of formula entries, the font of their
// entry lists, and how large the preview cache may grow (with a button that empties it at once).

#include <QItemSelectionModel>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/ListControls.h"
#include "controls/MessageDialogs.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "document/PreviewCache.h"
#include "foundation/files/Paths.h"
#include "shell/options/OptionsPages.h"

namespace zt {
namespace {

// The page edits how previews are made for each formula kind, plus the entry font and the cache
// limits. The kinds live in arrays (FDefault, FFiles, FEntries, FContext) whose slot number equals
// the list row. Fill loads them, ShowPreviewRow puts the focused row into one shared set of
// inputs, and the handlers of those inputs write back into that row's slot. Store then writes all
// slots to the configuration. The cache numbers have no such copy: they stay as text in their
// inputs until Store parses them.
const QStringList kModeNames = {"Generate preview using default parameter set",
                                "Generate preview using custom parameter set"};
// The order has to match TPreviewCacheUsage, since Fill and Store cast between the enumeration and
// the index of the choice.
const QStringList kCacheUsageNames = {"Fractals and formulas", "Fractals only"};
// Positions in kModeNames; the two lists have to change together.
constexpr int kDefaultMode = 0;
constexpr int kCustomMode = 1;

// These limits serve the input checks, the cache note and Store alike. Store dereferences the
// parsed number, so a check that let through more than Store accepts would leave it without a
// value.
constexpr std::int32_t kMaxPreviewWidth = 640;
constexpr std::int32_t kMaxPreviewHeight = 480;
constexpr std::int32_t kMaxCacheSize = 1000000;
constexpr std::int64_t kBytesPerPixel = 3;
constexpr std::int64_t kBytesPerMegabyte = 1048576;

constexpr const char* kEmptyCacheQuestion =
    "Emptying the preview cache will remove all images from the cache. The cache will be rebuilt automatically when "
    "looking at parameter sets in the browsers.\n\nDo you want to empty the cache?";

// At 96 DPI, inside the page and its groups.
constexpr QRect kPreviewGroupRect(8, 4, 493, 200);
constexpr QRect kFontGroupRect(8, 206, 493, 48);
constexpr QRect kCacheGroupRect(8, 256, 493, 82);
constexpr QRect kPreviewListRect(10, 18, 473, 64);
constexpr int kFieldHeight = 21;

}  // namespace

std::int32_t PreviewCacheMegabytes(std::int32_t width, std::int32_t height, std::int32_t images) {
  // Widening the first factor makes the whole product 64-bit. At the page's limits it reaches
  // 921,600,000,000 bytes, far beyond 32 bits.
  const std::int64_t bytes = std::int64_t{width} * height * images * kBytesPerPixel;
  return std::max<std::int32_t>(1, static_cast<std::int32_t>((bytes + kBytesPerMegabyte / 2) / kBytesPerMegabyte));
}

// Builds the three groups and wires their inputs; the values come later, from Fill. The handlers
// look up the focused row when they run, so one set of inputs can serve every preview kind.
TOptionsBrowserPage::TOptionsBrowserPage(TOptionsInputs& inputs) : TOptionsPage(inputs) {
  TAdvGroupBox* previews = NewGroup("PreviewGroup", "Formula previews", kPreviewGroupRect);
  FPreviewList =
      NewList(previews, "PreviewList", {{"Type", 130}, {"How previews are generated", 300}}, kPreviewListRect);
  connect(FPreviewList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { ShowPreviewRow(); });
  FModeInput = NewChoice(previews, "PreviewModeInput", kModeNames, QRect(10, 102, 400, kFieldHeight));
  FModeInput->SetDelay(0);
  // Both events lead to the same handler. It reads the current index instead of the event, so
  // running twice for one choice gives the same result.
  FModeInput->OnClick = [this](TAdvComboBox&) { ModeInputChange(); };
  FModeInput->OnInput = [this](TAdvComboBox&) { ModeInputChange(); };
  FModeLabel = NewLabel(previews, "PreviewModeLabel", "&previews:", FModeInput, QRect(10, 86, 473, 16));
  FFileInput = NewEdit(previews, "PreviewFileInput", QRect(166, 127, 234, kFieldHeight));
  FFileLabel = NewLabel(previews, "PreviewFileLabel", "&Parameter set file name:", FFileInput,
                        QRect(10, 130, 154, kFieldHeight - 3));
  FBrowseButton = NewButton(previews, "PreviewBrowseButton", "Browse...", QRect(406, 126, 75, 23));
  FBrowseButton->setToolTip("Browse");
  connect(FBrowseButton, &QPushButton::clicked, this, [this] {
    // Without a focused row there is no slot to take the choice. Texts set in the two inputs reach
    // the row through their textChanged handlers below.
    if (FocusedRow() >= 0) BrowseForEntry(TFileTypeId::fiParameters, *FFileInput, *FEntryInput);
  });
  FEntryInput = NewEdit(previews, "PreviewEntryInput", QRect(166, 153, 200, kFieldHeight));
  FEntryLabel = NewLabel(previews, "PreviewEntryLabel", "&Entry:", FEntryInput, QRect(10, 156, 154, kFieldHeight - 3));
  FContextCheck = NewCheckBox(previews, "PreviewContextCheck", "Base preview on current layer where possible",
                              QRect(10, 178, 400, 17));
  // Runs for changes made by the program as well as by typing, so loading a row also passes
  // through here and writes to the focused slot.
  connect(FFileInput, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (const int row = FocusedRow(); row >= 0) FFiles[static_cast<std::size_t>(row)] = text.toStdString();
    WriteDescriptions();
  });
  connect(FEntryInput, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (const int row = FocusedRow(); row >= 0) FEntries[static_cast<std::size_t>(row)] = text.toStdString();
    WriteDescriptions();
  });
  // Listens to clicked, which setChecked does not emit; showing another row therefore never writes
  // its box back.
  connect(FContextCheck, &QAbstractButton::clicked, this, [this](bool checked) {
    if (const int row = FocusedRow(); row >= 0) FContext[static_cast<std::size_t>(row)] = checked;
    WriteDescriptions();
  });

  TAdvGroupBox* font = NewGroup("EntryFontGroup", "Entry font", kFontGroupRect);
  FFontSample = NewFontSample(font, "EntrySample", "", QRect(), QRect(10, 18, 160, 22));

  TAdvGroupBox* cache = NewGroup("CacheGroup", "Preview cache", kCacheGroupRect);
  FWidthInput =
      NewLabelledEdit(cache, "PreviewWidthInput", "&Width:", QRect(10, 0, 48, 0), QRect(60, 18, 50, kFieldHeight));
  FHeightInput = NewLabelledEdit(cache, "PreviewHeightInput", "&Height:", QRect(120, 0, 48, 0),
                                 QRect(170, 18, 50, kFieldHeight));
  FCacheSizeInput = NewLabelledEdit(cache, "CacheSizeInput", "&Images in cache:", QRect(232, 0, 112, 0),
                                    QRect(346, 18, 60, kFieldHeight));
  // Shared by the three cache inputs, as the note depends on all of them.
  const auto noteFollows = [this] { UpdateCacheNote(); };
  FInputs.Add(
      *FWidthInput, [](const QString& text) { return IntegerInRange(text, 1, kMaxPreviewWidth).has_value(); },
      noteFollows);
  FInputs.Add(
      *FHeightInput, [](const QString& text) { return IntegerInRange(text, 1, kMaxPreviewHeight).has_value(); },
      noteFollows);
  // Unlike width and height, the number of images may be 0.
  FInputs.Add(
      *FCacheSizeInput, [](const QString& text) { return IntegerInRange(text, 0, kMaxCacheSize).has_value(); },
      noteFollows);
  FCacheUsageInput = NewChoice(cache, "CacheUsageInput", kCacheUsageNames, QRect(10, 46, 150, kFieldHeight));
  FCacheNote = NewLabel(cache, "CacheNote", "", nullptr, QRect(166, 40, 236, 40));
  FCacheNote->setWordWrap(true);
  TAdvButton* empty = NewButton(cache, "EmptyCacheButton", "E&mpty Cache", QRect(406, 46, 79, 23));
  // Acts as soon as the question is answered with Yes, without waiting for Store.
  connect(empty, &QPushButton::clicked, this, [] {
    if (AdvMessageDlg(kEmptyCacheQuestion, TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) ==
        mrYes)
      EmptyPreviewCache();
  });
}

void TOptionsBrowserPage::Fill(const TUIConfigManager& config) {
  TBrowserUIConfiguration& browser = config.Browser();
  FPreviewList->Clear();
  // List row, array slot and PreviewTypes index are the same number, so rows must be added in this
  // order and not be sorted.
  for (int i = 0; i < kPreviewKindCount; ++i) {
    const TFileType& type = TBrowserConfiguration::PreviewTypes(i);
    const auto slot = static_cast<std::size_t>(i);
    FContext[slot] = browser.PreviewFormulaContext(type);
    // The working copy holds the encoded form of the path, which is also what the input shows;
    // Store decodes it again.
    FFiles[slot] = EncodeSpecialFolderPath(browser.PreviewFileNames(type));
    FEntries[slot] = browser.PreviewEntries(type);
    // A custom set needs both a file and an entry. If either is empty, the row starts in default
    // mode.
    FDefault[slot] = FFiles[slot].empty() || FEntries[slot].empty();
    FPreviewList->AddItem({QString::fromStdString(type.EntryCaption()), QString()});
  }
  // Needs the rows and slots filled above: it selects a row, fills the description column left
  // empty here and loads the inputs.
  Activated();
  FFontSample->SetFont(browser.EntryFont());
  FInputs.Assign(*FWidthInput, QString::number(browser.PreviewWidth()));
  FInputs.Assign(*FHeightInput, QString::number(browser.PreviewHeight()));
  FInputs.Assign(*FCacheSizeInput, QString::number(browser.PreviewCacheSize()));
  FCacheUsageInput->setCurrentIndex(static_cast<int>(browser.PreviewCacheUsage()));
  UpdateCacheNote();
}

// Expects that the three cache inputs have passed their checks, because their parsed numbers are
// dereferenced without a test.
void TOptionsBrowserPage::Store(TUIConfigManager& config) {
  TBrowserUIConfiguration& browser = config.Browser();
  for (int i = 0; i < kPreviewKindCount; ++i) {
    const TFileType& type = TBrowserConfiguration::PreviewTypes(i);
    const auto slot = static_cast<std::size_t>(i);
    // Default mode is stored as an empty file and entry, which Fill reads back as default. A
    // custom row with only one of the two filled is stored as it stands and also comes back as
    // default.
    browser.SetPreviewFileNames(type, FDefault[slot] ? std::string() : DecodeSpecialFolderPath(FFiles[slot]));
    browser.SetPreviewEntries(type, FDefault[slot] ? std::string() : FEntries[slot]);
    browser.SetPreviewFormulaContext(type, FContext[slot]);
  }
  browser.EntryFont() = FFontSample->Font();
  browser.SetPreviewWidth(*IntegerInRange(FWidthInput->text(), 1, kMaxPreviewWidth));
  browser.SetPreviewHeight(*IntegerInRange(FHeightInput->text(), 1, kMaxPreviewHeight));
  browser.SetPreviewCacheSize(*IntegerInRange(FCacheSizeInput->text(), 0, kMaxCacheSize));
  browser.SetPreviewCacheUsage(static_cast<TPreviewCacheUsage>(FCacheUsageInput->currentIndex()));
}

// Shows the row explicitly, because currentChanged is not emitted when the first row was already
// the current one.
void TOptionsBrowserPage::Activated() {
  SelectFirstRow(*FPreviewList);
  WriteDescriptions();
  ShowPreviewRow();
}

// Gives -1 when no row is current, so callers must test the result before using it as a slot.
int TOptionsBrowserPage::FocusedRow() const {
  const int row = FPreviewList->currentIndex().row();
  return row >= 0 && row < kPreviewKindCount ? row : -1;
}

// Loads the focused row's slot into the shared inputs. File, entry and browse button are enabled
// in custom mode only, while the current-layer box applies to both modes.
void TOptionsBrowserPage::ShowPreviewRow() {
  const int row = FocusedRow();
  if (row < 0) return;
  const auto slot = static_cast<std::size_t>(row);
  FModeLabel->SetCaption(FPreviewList->Caption(row) + " &previews:");
  FModeInput->setCurrentIndex(FDefault[slot] ? kDefaultMode : kCustomMode);
  const bool custom = !FDefault[slot];
  for (QWidget* control : std::initializer_list<QWidget*>{FFileLabel, FFileInput, FEntryLabel, FEntryInput,
                                                         FBrowseButton})
    control->setEnabled(custom);
  // Both texts first: each change of an input writes the row's working copy.
  const std::string file = FFiles[slot];
  // Assigning the file text can run handlers that work on the slots, so the entry is copied before
  // that happens.
  const std::string entry = FEntries[slot];
  FFileInput->AssignText(QString::fromStdString(file));
  FEntryInput->AssignText(QString::fromStdString(entry));
  FContextCheck->setChecked(FContext[slot]);
}

// Changes only the row's default flag. File and entry stay in their slots, so going back to custom
// mode brings them back as long as the page has not been filled anew.
void TOptionsBrowserPage::ModeInputChange() {
  const int row = FocusedRow();
  if (row < 0 || FModeInput->currentIndex() < 0) return;
  FDefault[static_cast<std::size_t>(row)] = FModeInput->currentIndex() == kDefaultMode;
  ShowPreviewRow();
  WriteDescriptions();
}

// Rewrites the second column of every row from the slots. With the layer box set, entry "Leaf" and
// file "x.par" give "Based on current layer, or on Leaf in x.par".
void TOptionsBrowserPage::WriteDescriptions() {
  for (int row = 0; row < kPreviewKindCount; ++row) {
    const auto slot = static_cast<std::size_t>(row);
    QString text = "Based on ";
    if (FContext[slot]) text += "current layer, or on ";
    text += FDefault[slot] ? QString("default parameter set")
                           : QString::fromStdString(FEntries[slot] + " in " + FFiles[slot]);
    SetCellText(*FPreviewList, row, 1, text);
  }
}

void TOptionsBrowserPage::UpdateCacheNote() {
  const auto width = IntegerInRange(FWidthInput->text(), 1, kMaxPreviewWidth);
  const auto height = IntegerInRange(FHeightInput->text(), 1, kMaxPreviewHeight);
  const auto images = IntegerInRange(FCacheSizeInput->text(), 0, kMaxCacheSize);
  // While one of the numbers is missing or out of range, the note keeps its last valid size.
  if (!width || !height || !images) return;
  FCacheNote->SetCaption(QString("The maximum size of the preview cache in the system folder is now %1 MB.")
                             .arg(PreviewCacheMegabytes(*width, *height, *images)));
  FitLabel(*FCacheNote);
}

}  // namespace zt
