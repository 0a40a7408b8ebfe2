/*
 * Turns a missing entry's file name and entry name into a choice the caller can act on. The
 * constructor builds the controls, loads the stored settings and then looks up the file's kind,
 * which decides the wording, whether anything is searched and whether downloading is offered. The
 * first show event queues the search, which walks the folders recursively and adds a row for each
 * file that holds the entry. Closing goes through done, which reads the radio buttons and the
 * current row into the action and file name. The closed flag set there is what the search polls,
 * since both run on one thread and take turns through processed events.
 */
#include "editor/messages/MissingFormulaForm.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/ListControls.h"
#include "controls/MessageDialogs.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/messages/WarningDialogParts.h"
#include "editor/formulaeditor/EntrySearch.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/FileManager.h"
#include "foundation/settings/Configuration.h"
#include "foundation/files/FileTypes.h"
#include "foundation/files/Paths.h"
#include "foundation/ScopeExit.h"

namespace zt {
namespace {

// Column widths at 96 DPI, scaled where they are used; together they take 350 of the client width
// of 420.
constexpr int kFormulaWidth = 120;
constexpr int kFileWidth = 230;
constexpr int kMissingFormulaFormListHelp = 2500;
constexpr int kUseSelectedHelp = 2501;
constexpr int kBrowseHelp = 2502;
constexpr int kDownloadHelp = 2503;
constexpr int kTryAgainHelp = 2504;
constexpr int kMissingFormulaFormOkHelp = 2505;
constexpr int kCancelHelp = 2506;
constexpr int kMissingFormulaFormButtonWidth = 75;

constexpr char kSearchingText[] = "Searching for possible matches...";
constexpr char kNoMatchesText[] = "No matches were found.";
constexpr char kMatchesText[] = "The following possible matches were found:";

// The kinds whose files hold the entries a layer refers to.
bool IsFormulaKind(const TFileType* kind) {
  // The type list gives a null kind for an extension it does not know, so such names are refused
  // here.
  if (kind == nullptr) return false;
  switch (kind->Id()) {
    case TFileTypeId::fiTransform:
    case TFileTypeId::fiFormula:
    case TFileTypeId::fiColoring:
    case TFileTypeId::fiInside:
    case TFileTypeId::fiOutside:
    case TFileTypeId::fiClass:
      return true;
    default:
      return false;
  }
}

// The point stays part of the result: "a.b.xyz" gives ".xyz", and a name without a point gives an
// empty string. A point in a folder name would be taken too, so callers strip or refuse folders
// first.
std::string ExtensionOf(const std::string& name) {
  const std::size_t point = name.rfind('.');
  return point == std::string::npos ? std::string() : name.substr(point);
}

const std::vector<std::string>& SearchPaths() {
  // The function returns a reference, so the empty list has to outlive the call. Without a
  // configuration manager the search then visits no folder and ends with the "no matches" text.
  static const std::vector<std::string> none;
  return ConfigManager() ? ConfigManager()->Folder().FormulaSearchPaths() : none;
}

}  // namespace

// Both separators count on every platform: "a/b\c.xyz" gives "c.xyz", and a name that ends in a
// separator gives an empty string.
std::string NameWithoutFolder(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

bool IsDownloadableFormulaFile(const std::string& fileName) {
  // The colon is refused as well because a drive prefix such as "C:x.xyz" names a place without
  // any slash. With separators gone, the extension taken below is that of the file itself.
  if (fileName.empty() || fileName.find_first_of("/\\:") != std::string::npos) return false;
  if (fileName.find("..") != std::string::npos) return false;
  return IsFormulaKind(FileTypeList().Find(ExtensionOf(fileName)));
}

TMissingFormulaForm::TMissingFormulaForm(QWidget* owner, std::string fileName, std::string entry)
    : TAdvResizableDialog(owner), FEntry(std::move(entry)), FFileName(std::move(fileName)) {
  setObjectName("MissingFormulaForm");
  setWindowTitle("Missing Formula");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
  CreateControls();
  const QSize designed(ScaleDpi(*this, kClientWidth), ScaleDpi(*this, kClientHeight));
  setMinimumSize(designed);
  resize(designed);
  // Comes after CreateControls, because loading sets the list's column widths, and after resize,
  // so that a remembered size replaces the designed one. CheckRemembered needs the loaded action
  // and so has to follow.
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  CheckRemembered();
  FFileType = FileTypeList().Find(ExtensionOf(NameWithoutFolder(FFileName)));
  const bool plugIn = FFileType != nullptr && FFileType->Id() == TFileTypeId::fiClass;
  // The entry kind goes into the message and into the lookup in each file, so a plug-in is
  // searched for as a class and not as an ordinary entry.
  FEntryKind = plugIn ? TEntryKind::ekClass : TEntryKind::ekEntry;
  FMessageLabel->SetCaption(QString::fromStdString(
      "Zentrovarium was unable to find " + DescribeEntry(NameWithoutFolder(FFileName), FEntry, FEntryKind, true) +
      "."));
  if (plugIn) UsePlugInTexts();
  // The name comes from parameter text and would end up in an address and a path: only a plain formula file
  // name is fetched.
  FDownloadRadio->setEnabled(IsDownloadableFormulaFile(NameWithoutFolder(FFileName)));
  // The remembered action may have checked the download button before it was disabled. Without
  // this step OK would still return the download for a name that was just refused.
  if (FDownloadRadio->isChecked() && !FDownloadRadio->isEnabled()) FUseSelectedRadio->setChecked(true);
  // No search is started without a kind, so the initial "Searching" text would otherwise stay for
  // good.
  if (FFileType == nullptr) FStatusLabel->SetCaption(kNoMatchesText);
}

TMissingFormulaForm::~TMissingFormulaForm() {
  // The settings are saved while the list still exists: Qt deletes child widgets in the base class
  // destructor, which runs after this body.
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TMissingFormulaForm::CreateControls() {
  const auto label = [this](const char* name, const QString& caption) {
    auto* control = new TAdvLabel(this);
    control->setObjectName(name);
    // The message contains names from parameter text, where an "&" has to appear as itself and not
    // mark an access key.
    control->SetShowAccelChar(false);
    control->SetCaption(caption);
    return control;
  };
  const auto radio = [this](const char* name, const QString& caption, int helpContext) {
    auto* control = new TAdvRadioButton(caption, this);
    control->setObjectName(name);
    SetHelpContext(*control, helpContext);
    return control;
  };
  const auto button = [this](const char* name, const QString& caption, int helpContext) {
    auto* control = new TAdvButton(caption, this);
    control->setObjectName(name);
    control->SetHelpContext(helpContext);
    control->setFixedWidth(ScaleDpi(*this, kMissingFormulaFormButtonWidth));
    return control;
  };
  QLabel* icon = CreateWarningIcon(*this);
  FMessageLabel = label("MessageLabel", {});
  FMessageLabel->setWordWrap(true);
  FMessageLabel->SetAutoSize(true);
  FList = new TAdvListView(this);
  FList->setObjectName("List");
  MakeReadOnlyRowList(*FList);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  // Report-style columns keep their widths; the last one does not fill the rest.
  FList->header()->setStretchLastSection(false);
  FList->AddColumn("Formula", ScaleDpi(*this, kFormulaWidth));
  FList->AddColumn("File", ScaleDpi(*this, kFileWidth));
  SetHelpContext(*FList, kMissingFormulaFormListHelp);
  FStatusLabel = label("StatusLabel", kSearchingText);
  FQuestionLabel = label("QuestionLabel", "What do you want to do?");
  FUseSelectedRadio = radio("UseSelectedRadio", "&Use the formula selected in the list above", kUseSelectedHelp);
  // One button has to be checked from the start, because CheckRemembered leaves the selection
  // alone for a remembered mfCancel.
  FUseSelectedRadio->setChecked(true);
  FBrowseRadio = radio("BrowseRadio", "&Look for the formula on your computer", kBrowseHelp);
  FDownloadRadio = radio("DownloadRadio", "&Download the formula from the online formula library", kDownloadHelp);
  FTryAgainRadio = radio("TryAgainRadio", "&Try again", kTryAgainHelp);
  FOkButton = button("OkButton", "OK", kMissingFormulaFormOkHelp);
  FOkButton->setDefault(true);
  // QDialog's accept and reject both end in the virtual done, so the choice is evaluated there and
  // needs no handler of its own.
  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  FCancelButton = button("CancelButton", "Cancel", kCancelHelp);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addWidget(FMessageLabel, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FOkButton);
  buttons->addWidget(FCancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  // The list alone has a stretch factor, so it takes the extra height when the dialog grows.
  layout->addWidget(FList, 1);
  for (QWidget* control : std::initializer_list<QWidget*>{FStatusLabel, FQuestionLabel, FUseSelectedRadio,
                                                          FBrowseRadio, FDownloadRadio, FTryAgainRadio})
    layout->addWidget(control);
  layout->addLayout(buttons);
}

void TMissingFormulaForm::UsePlugInTexts() {
  setWindowTitle("Missing Plug-In");
  FUseSelectedRadio->setText("&Use the plug-in selected in the list above");
  FBrowseRadio->setText("&Look for the plug-in on your computer");
  FDownloadRadio->setText("&Download the plug-in from the online formula library");
  FList->model()->setHeaderData(0, Qt::Horizontal, "Plug-In");
}

void TMissingFormulaForm::CheckRemembered() {
  switch (FPersistentAction) {
    case TMissingFormulaAction::mfUseSelected: FUseSelectedRadio->setChecked(true); break;
    case TMissingFormulaAction::mfBrowse: FBrowseRadio->setChecked(true); break;
    case TMissingFormulaAction::mfDownload: FDownloadRadio->setChecked(true); break;
    case TMissingFormulaAction::mfTryAgain: FTryAgainRadio->setChecked(true); break;
    case TMissingFormulaAction::mfCancel: break;
  }
}

void TMissingFormulaForm::Serialize(TStructuredSerializer& serializer) {
  // The same code loads and saves: each call receives the present value, and what it returns is
  // put back into the control or field.
  FList->SetColumnWidth(0, serializer.SerializeDpiInteger("FormulaWidth", FList->ColumnWidth(0),
                                                          ScaleDpi(*this, kFormulaWidth)));
  FList->SetColumnWidth(1, serializer.SerializeDpiInteger("FileWidth", FList->ColumnWidth(1),
                                                          ScaleDpi(*this, kFileWidth)));
  // A stored number outside the enumeration is brought to its nearest end before the cast: 9
  // becomes 4, mfCancel, which preselects nothing new, and -3 becomes 0, mfUseSelected. A new
  // action has to keep mfCancel last, or this bound cuts it off.
  const int action = std::clamp(serializer.SerializeInteger("Action", static_cast<int>(FPersistentAction), 0), 0,
                                static_cast<int>(TMissingFormulaAction::mfCancel));
  FPersistentAction = static_cast<TMissingFormulaAction>(action);
}

void TMissingFormulaForm::showEvent(QShowEvent* event) {
  TAdvResizableDialog::showEvent(event);
  // The search starts once the dialog stands on the screen, so the user sees it while it runs.
  if (FFileType == nullptr || FSearchPosted) return;
  // A dialog can get further show events, for example when it is restored after being minimized.
  // The flag keeps a second search from listing every match again.
  FSearchPosted = true;
  // With the dialog as context object, Qt drops the queued call if the dialog is destroyed before
  // it is delivered.
  QMetaObject::invokeMethod(this, [this] { Search(); }, Qt::QueuedConnection);
}

void TMissingFormulaForm::Search() {
  // Closed before the queued call came: nothing to search for.
  if (FClosed) return;
  FSearching = true;
  bool finished = true;
  for (const std::string& folder : SearchPaths()) {
    // Turns false only when the dialog was closed; a folder without matches still counts as
    // finished. The status text below is therefore set only after a complete search.
    finished = !FClosed && SearchFolder(IncludeTrailingPathDelimiterOrEmpty(folder));
    if (!finished) break;
  }
  FSearching = false;
  if (finished) FStatusLabel->SetCaption(FList->ItemCount() == 0 ? kNoMatchesText : kMatchesText);
}

bool TMissingFormulaForm::SearchFolder(const std::string& folder) {
  // An empty path counts as searched, so the remaining search paths still get their turn. Any
  // other folder arrives with its trailing delimiter, which the plain joining of folder and name
  // below relies on.
  if (folder.empty()) return true;
  for (const std::string& name : SortedSubfolders(folder))
    if (!SearchFolder(folder + name + "/")) return false;
  for (int i = 0; i < FFileType->ExtensionCount(); ++i) {
    for (const std::string& name : SortedFiles(folder, FFileType->Extensions(i).Mask())) {
      SearchFile(folder + name);
      // The user may choose and close meanwhile; then the search ends at once.
      QCoreApplication::processEvents();
      // The false result passes up through every level of the recursion, so no further folder or
      // file is opened after closing.
      if (FClosed) return false;
    }
  }
  return true;
}

void TMissingFormulaForm::SearchFile(const std::string& fileName) {
  bool found = false;
  try {
    TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
    // Declared only after the open succeeded, so a failed open releases nothing, while an
    // exception from the lookup still releases the file.
    TScopeExit release([&] { file.Release(); });
    found = file.FindEntry(FEntry, FEntryKind) >= 0;
  } catch (const std::exception&) {
    // A file that cannot be read holds nothing to offer; the search goes on.
  }
  if (!found) return;
  // The row shows the encoded path, and done decodes this same column to get the full path back. A
  // change to the column order or the encoding has to be made in both places.
  FList->AddItem({QString::fromStdString(FEntry), QString::fromStdString(EncodeSpecialFolderPath(fileName))});
  // The first match becomes the current row, so OK works without a click. Later matches leave the
  // current row alone, as the user may have moved it by then.
  if (FList->ItemCount() == 1) FList->setCurrentIndex(FList->model()->index(0, 0));
}

void TMissingFormulaForm::done(int result) {
  if (result != QDialog::Accepted) {
    FAction = TMissingFormulaAction::mfCancel;
  } else if (FUseSelectedRadio->isChecked()) {
    const QModelIndex row = FList->currentIndex();
    if (!row.isValid()) {
      AdvMessageDlg(kSelectFileMessage, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK});
      // Returning without the base call keeps the dialog open. The closed flag is still false, so
      // a running search goes on and may yet supply a row.
      return;
    }
    FAction = TMissingFormulaAction::mfUseSelected;
    // Only this choice replaces the file name; after the others it is still the one the caller
    // asked for.
    FFileName = DecodeSpecialFolderPath(FList->model()->index(row.row(), 1).data().toString().toStdString());
  } else if (FBrowseRadio->isChecked()) {
    FAction = TMissingFormulaAction::mfBrowse;
  } else if (FDownloadRadio->isChecked()) {
    FAction = TMissingFormulaAction::mfDownload;
  } else {
    FAction = TMissingFormulaAction::mfTryAgain;
  }
  // Cancelling leaves the remembered action as it was, so the next dialog preselects the last
  // choice confirmed with OK.
  if (result == QDialog::Accepted) FPersistentAction = FAction;
  // A running search sees this after its current file and returns before the modal loop ends.
  FClosed = true;
  TAdvResizableDialog::done(result);
}

}  // namespace zt
