/*
 * Shows a window that searches entry files (browser mode) or an editor's text (editor mode) and
 * lists what it finds. BuildControls creates the controls once; Layout fits columns, boxes and
 * captions to the mode and kind, and empties the results. FindNow gathers the criteria and runs
 * the search on the main thread, handling events between entries, so clicks arrive while it is
 * still on the stack; FSearching, FInterrupted and FClosed keep that in order. Results stay in
 * FRows in the order found, and list rows refer to them by index, so sorting rearranges just the
 * list.
 */
#include "editor/formulaeditor/FindEntriesForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "controls/widgets/AdvStatusBar.h"
#include "controls/settings/FormPlacement.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/formulaeditor/EditorIcons.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/files/Paths.h"
#include "foundation/TextConversion.h"
#include "platform/AsciiCase.h"
#include "platform/MulDiv.h"

namespace zt {

namespace {

// Sizes here are for the default pixel density and go through ScaleDpi before use.
constexpr int kMinimumWidth = 365;
constexpr int kMinimumHeight = 336;
constexpr int kBrowserCriteriaHeight = 135;
constexpr int kEditorCriteriaHeight = 97;
constexpr int kStatusWidths[] = {180, 50};
// The place of Location in the parameters layout, the widest one with columns 0 to 5. ColumnKey
// uses it in the other browser layouts too, where Location is column 3.
constexpr int kLocationColumnKey = 5;
constexpr int kIconSize = kKindIconSize;
// Item roles of the result list: the row's place in FRows, and its rating mark.
constexpr int kRowRole = Qt::UserRole + 1;
constexpr int kRatingRole = Qt::UserRole + 2;

struct TColumn {
  const char* Caption;
  int Width;
};
// Layout adds the columns in this order: base, parameter, location. AppendRow must supply its
// texts in the same order.
constexpr TColumn kBaseColumns[] = {{"Title", 160}, {"Identifier", 80}, {"Comments", 200}};
constexpr TColumn kParameterColumns[] = {{"Author", 80}, {"Date", 80}};
constexpr TColumn kLocationColumn = {"Location", 200};

std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) { return LowerAscii(c); });
  return text;
}

// The input boxes carry their names, by which the tests find them.
QLineEdit* NamedEdit(const char* name) {
  auto* edit = new QLineEdit;
  edit->setObjectName(name);
  return edit;
}

// The reverse of ScaleDpi, for stored widths: at twice the default density a column of 320 pixels
// is stored as 160.
int UnscaleDpi(const QWidget& control, int value) {
  return platform::MulDiv(value, kDefaultPixelsPerInch, control.logicalDpiY());
}

// Draws the rating mark over a row's icon: a green tick for recommended, a red cross for not recommended.
class TRatingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // The icon belongs to the first column; the other cells of the row get no mark.
    if (index.column() != 0) return;
    const auto rating = static_cast<TFormulaRating>(index.data(kRatingRole).toInt());
    if (rating != TFormulaRating::frRecommended && rating != TFormulaRating::frNotRecommended) return;
    const int size = option.decorationSize.height();
    const QRect icon(option.rect.left() + 3, option.rect.top() + (option.rect.height() - size) / 2, size, size);
    // The mark fills the lower right quarter of the icon: for an icon of 16 pixels it is 8 by 8,
    // starting 8 to the right and 8 down.
    const QRect mark(icon.left() + size / 2, icon.top() + size / 2, size / 2, size / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::white);
    painter->setPen(Qt::NoPen);
    painter->drawEllipse(mark);
    // Taken as a QRectF for the true middle: a QRect of width 8 at 8 gives 11 as its centre, this
    // gives 12.
    const QPointF c = QRectF(mark).center();
    const qreal r = mark.width() / 2.0 - 1;
    if (rating == TFormulaRating::frRecommended) {
      painter->setPen(QPen(QColor(0, 150, 0), 2));
      // The vertical axis points down, so the middle point with its positive offset is the low
      // corner of the tick.
      painter->drawPolyline(QPolygonF({c + QPointF(-r * 0.7, 0), c + QPointF(-r * 0.1, r * 0.6), c + QPointF(r * 0.7, -r * 0.6)}));
    } else {
      painter->setPen(QPen(QColor(210, 0, 0), 2));
      painter->drawLine(c + QPointF(-r * 0.6, -r * 0.6), c + QPointF(r * 0.6, r * 0.6));
      painter->drawLine(c + QPointF(-r * 0.6, r * 0.6), c + QPointF(r * 0.6, -r * 0.6));
    }
    painter->restore();
  }
};

}  // namespace

// One result. Its index in FRows is what the list row keeps under kRowRole, so FRows must not be
// reordered while the list shows it.
struct TFindEntriesForm::TRow {
  TFoundEntry Found;
  // The file as shown: the portable special-folder form.
  std::string Location;
};

// The order matters: the type box is filled from this list, and its item index is used as an index
// into it and back.
const std::vector<TFileTypeId>& TFindEntriesForm::SearchableKinds() {
  using enum TFileTypeId;
  static const std::vector<TFileTypeId> kinds = {fiParameters, fiGradient, fiTransform, fiFormula, fiColoring, fiClass};
  return kinds;
}

TFindEntriesForm::TFindEntriesForm(TFindEntriesMode mode, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      FMode(mode),
      FFileType(&FileTypeList().FileTypes(TFileTypeId::fiParameters)) {
  setObjectName("FindEntriesForm");
  // Closing destroys the window, and the destructor then stores placement and column widths.
  setAttribute(Qt::WA_DeleteOnClose);
  BuildControls();
  setMinimumSize(ScaleDpi(*this, kMinimumWidth), ScaleDpi(*this, kMinimumHeight));
  // Comes before Layout and LoadColumnWidths; the widths can be loaded only once Layout has
  // created the columns.
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  Layout();
  LoadColumnWidths();
  FormulaRatings().UpdateRatings();
}

TFindEntriesForm::~TFindEntriesForm() {
  // The list still exists here, since child widgets are deleted later, by the base class
  // destructor.
  SaveColumnWidths();
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TFindEntriesForm::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Puts a caption and its input side by side. As the label's buddy, the input gets the focus when
  // the caption's access key is pressed. The label is returned for callers that must hide it along
  // with the input.
  const auto labelled = [](QGridLayout& grid, int row, int column, const char* caption, QWidget* input) {
    auto* label = new QLabel(caption);
    label->setBuddy(input);
    grid.addWidget(label, row, column);
    grid.addWidget(input, row, column + 1);
    return label;
  };

  FLocationPanel = new QWidget;
  auto* location = new QGridLayout(FLocationPanel);
  FLocationInput = NamedEdit("LocationInput");
  FSubFoldersCheck = new QCheckBox("Include s&ubfolders");
  FSubFoldersCheck->setChecked(true);
  FBrowseButton = new QPushButton("&Browse...");
  FFilesInput = NamedEdit("FilesInput");
  FTypeInput = new QComboBox;
  FTypeInput->setObjectName("TypeInput");
  for (const TFileTypeId kind : SearchableKinds())
    FTypeInput->addItem(QString::fromStdString(FileTypeList().FileTypes(kind).FileDescription()));
  labelled(*location, 0, 0, "&Located in:", FLocationInput);
  location->addWidget(FBrowseButton, 0, 2);
  location->addWidget(FSubFoldersCheck, 1, 1);
  labelled(*location, 2, 0, "&Files:", FFilesInput);
  labelled(*location, 3, 0, "&Of type:", FTypeInput);
  location->setColumnStretch(1, 1);
  layout->addWidget(FLocationPanel);

  FCriteriaPanel = new QWidget;
  auto* criteria = new QGridLayout(FCriteriaPanel);
  criteria->setVerticalSpacing(2);
  FTitleInput = NamedEdit("TitleInput");
  FCommentsInput = NamedEdit("CommentsInput");
  FIdentifierInput = NamedEdit("IdentifierInput");
  FAuthorInput = NamedEdit("AuthorInput");
  FFormulaEntryInput = NamedEdit("FormulaEntryInput");
  FFormulaFileInput = NamedEdit("FormulaFileInput");
  labelled(*criteria, 0, 0, "&Title:", FTitleInput);
  labelled(*criteria, 1, 0, "&Comments:", FCommentsInput);
  labelled(*criteria, 2, 0, "&Identifier:", FIdentifierInput);
  FAuthorLabel = labelled(*criteria, 3, 0, "&Author:", FAuthorInput);
  auto* formulas = new QHBoxLayout;
  formulas->addWidget(FFormulaEntryInput);
  FFormulaFileLabel = new QLabel("in");
  FFormulaFileLabel->setBuddy(FFormulaFileInput);
  formulas->addWidget(FFormulaFileLabel);
  formulas->addWidget(FFormulaFileInput);
  FFormulaEntryLabel = new QLabel("For&mulas:");
  FFormulaEntryLabel->setBuddy(FFormulaEntryInput);
  criteria->addWidget(FFormulaEntryLabel, 4, 0);
  // Adding the inner layout to the panel's grid also makes the panel the parent of the two formula
  // boxes, which the search for line edits further down relies on.
  criteria->addLayout(formulas, 4, 1);
  FFindNowButton = new QPushButton("Find &Now");
  // Qt gives a default button its Enter key only inside a QDialog, and this window is a plain
  // QWidget; that is why the line edits are connected to FindNow themselves.
  FFindNowButton->setDefault(true);
  FStopButton = new QPushButton("&Stop");
  FStopButton->setEnabled(false);
  FCloseButton = new QPushButton("Close");
  criteria->addWidget(FFindNowButton, 0, 2);
  criteria->addWidget(FStopButton, 1, 2);
  criteria->addWidget(FCloseButton, 2, 2);
  criteria->setColumnStretch(1, 1);
  layout->addWidget(FCriteriaPanel);

  FList = new TAdvListView;
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setDragEnabled(false);
  FList->setIconSize(QSize(ScaleDpi(*this, kIconSize), ScaleDpi(*this, kIconSize)));
  // The view does not take ownership of a delegate; the list as its parent deletes it.
  FList->setItemDelegate(new TRatingDelegate(FList));
  FList->header()->setSectionsClickable(true);
  // Every column keeps the width it is given (and stored).
  FList->header()->setStretchLastSection(false);
  layout->addWidget(FList, 1);
  FStatusBar = new TAdvStatusBar;
  // Panel 0 shows the number of results, panel 1 the progress of the search.
  for (const int width : kStatusWidths) FStatusBar->AddPanel({QString(), ScaleDpi(*this, width)});
  layout->addWidget(FStatusBar);

  // These connections come after both panels have joined the window's layout, because findChildren
  // finds just those line edits that already descend from this window.
  connect(FFindNowButton, &QPushButton::clicked, this, &TFindEntriesForm::FindNow);
  // Find Now is the default button and Close the cancel button: Enter in a box searches, Escape closes.
  for (QLineEdit* input : findChildren<QLineEdit*>())
    connect(input, &QLineEdit::returnPressed, this, &TFindEntriesForm::FindNow);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  connect(FStopButton, &QPushButton::clicked, this, &TFindEntriesForm::Stop);
  connect(FCloseButton, &QPushButton::clicked, this, &QWidget::close);
  connect(FBrowseButton, &QPushButton::clicked, this, &TFindEntriesForm::Browse);
  // The activated signal comes from a choice by the user, not from setCurrentIndex. Layout can
  // therefore set the box without starting another SetFileType.
  connect(FTypeInput, &QComboBox::activated, this, [this](int index) {
    SetFileType(&FileTypeList().FileTypes(SearchableKinds()[static_cast<std::size_t>(index)]));
  });
  connect(FList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { RowChanged(current); });
  // A double click needs no selection code of its own: RowChanged has reported the row when it
  // became current.
  connect(FList, &QAbstractItemView::doubleClicked, this, &QWidget::close);
  connect(FList->header(), &QHeaderView::sectionClicked, this, &TFindEntriesForm::ColumnClicked);
}

// Decides on the author and formula boxes and on the Author and Date columns. Editor mode does
// without them even if the kind is parameter sets.
bool TFindEntriesForm::IsParametersLayout() const {
  return FMode == TFindEntriesMode::feBrowser && FFileType->Id() == TFileTypeId::fiParameters;
}

// Starts again with an empty list, since the columns depend on mode and kind: six for parameter
// sets in the browser, four for its other kinds, three in the editor.
void TFindEntriesForm::Layout() {
  FRows.clear();
  FList->Clear();
  FList->SetColumnCount(0);
  for (const TColumn& column : kBaseColumns) FList->AddColumn(column.Caption, ScaleDpi(*this, column.Width));
  std::string description;
  if (FMode == TFindEntriesMode::feBrowser) {
    description = FFileType->EntryCaption();
    const auto kinds = SearchableKinds();
    // The box offers the generic kinds, so a more special kind is shown as the generic one it
    // belongs to. If that is not offered either, the box stays as it is.
    const auto at = std::find(kinds.begin(), kinds.end(), FFileType->MostGenericType().Id());
    if (at != kinds.end()) FTypeInput->setCurrentIndex(static_cast<int>(at - kinds.begin()));
    FCriteriaPanel->setFixedHeight(ScaleDpi(*this, kBrowserCriteriaHeight));
    FLocationPanel->show();
    if (IsParametersLayout())
      for (const TColumn& column : kParameterColumns) FList->AddColumn(column.Caption, ScaleDpi(*this, column.Width));
    FList->AddColumn(kLocationColumn.Caption, ScaleDpi(*this, kLocationColumn.Width));
  } else {
    description = "Formula";
    FCriteriaPanel->setFixedHeight(ScaleDpi(*this, kEditorCriteriaHeight));
    FLocationPanel->hide();
  }
  for (QWidget* parameterOnly : std::initializer_list<QWidget*>{FAuthorLabel, FAuthorInput, FFormulaEntryLabel,
                                                               FFormulaEntryInput, FFormulaFileLabel, FFormulaFileInput})
    parameterOnly->setVisible(IsParametersLayout());
  setWindowTitle(QString::fromStdString("Find " + description + "s"));
  // Used in the status bar: "Formula" gives the title "Find Formulas" and the text "3 formula(s)
  // found".
  FTypeDescription = ToLower(description);
  // A sort column would change its meaning with the layout: column 3 is Author for parameter sets
  // and Location for other kinds.
  FSortColumn = -1;
  FList->SetSortFeedback(-1, TAdvSortOrder::soNone);
  EnableControls();
}

// Must follow each change of FSearching. While a search runs, the type box is off as well, because
// choosing a kind calls Layout, which would empty the results being collected. The list and the
// Close button are left alone and can be used meanwhile.
void TFindEntriesForm::EnableControls() {
  const bool idle = !FSearching;
  for (QWidget* control : std::initializer_list<QWidget*>{FTitleInput, FCommentsInput, FIdentifierInput, FLocationInput,
                                                         FBrowseButton, FSubFoldersCheck, FFilesInput, FFindNowButton})
    control->setEnabled(idle);
  for (QWidget* control : std::initializer_list<QWidget*>{FAuthorInput, FFormulaEntryInput, FFormulaFileInput})
    control->setEnabled(idle && IsParametersLayout());
  FTypeInput->setEnabled(idle && !FFileTypeFixed);
  FStopButton->setEnabled(FSearching);
}

void TFindEntriesForm::Relayout(const std::function<void()>& change) {
  // The keys of the widths depend on the mode, so they are stored before the change and read again
  // after it, when the new columns exist.
  SaveColumnWidths();
  change();
  Layout();
  LoadColumnWidths();
}

void TFindEntriesForm::SetMode(TFindEntriesMode mode) {
  Relayout([&] { FMode = mode; });
}

void TFindEntriesForm::SetFileType(const TFileType* fileType) {
  // Null leaves the kind as it is; FFileType is dereferenced without a check elsewhere.
  if (fileType != nullptr) Relayout([&] { FFileType = fileType; });
}

void TFindEntriesForm::SetFileTypeFixed(bool fixed) {
  Relayout([&] { FFileTypeFixed = fixed; });
}

void TFindEntriesForm::SetInitialPath(const std::string& path) {
  std::error_code error;
  // With an error code the test does not throw: a path that can't be examined counts as a file.
  // For "/data/std.zfm" the Files box gets "std.zfm", the location is "/data", and subfolders are
  // left out.
  if (std::filesystem::is_directory(path, error)) {
    FFilesInput->clear();
    FLocationInput->setText(QString::fromStdString(EncodeSpecialFolderPath(path)));
    FSubFoldersCheck->setChecked(true);
  } else {
    const std::filesystem::path file(path);
    FFilesInput->setText(QString::fromStdString(file.filename().string()));
    FLocationInput->setText(QString::fromStdString(EncodeSpecialFolderPath(file.parent_path().string())));
    FSubFoldersCheck->setChecked(false);
  }
}

QString TFindEntriesForm::StatusText(int panel) const { return FStatusBar->Panel(panel).Text; }

void TFindEntriesForm::FindNow() {
  // The search handles events while it runs, so this method can be called again before the first
  // call has returned.
  if (FSearching) return;
  FInterrupted = false;
  FSearching = true;
  EnableControls();
  FStatusBar->SetPanel(1, {" Searching...", FStatusBar->Panel(1).Width});
  FRows.clear();
  FList->Clear();
  FSortColumn = -1;
  FList->SetSortFeedback(-1, TAdvSortOrder::soNone);
  ShowFound();
  TEntrySearchCriteria criteria;
  criteria.Title = FTitleInput->text().toStdString();
  criteria.Comments = FCommentsInput->text().toStdString();
  criteria.Identifier = FIdentifierInput->text().toStdString();
  // The boxes keep their text when they are hidden; without this test, text no longer visible
  // would still narrow the search.
  if (IsParametersLayout()) {
    criteria.Author = FAuthorInput->text().toStdString();
    criteria.Formulas = FFormulaEntryInput->text().toStdString();
    criteria.FormulaFiles = FFormulaFileInput->text().toStdString();
  }
  criteria.Files = FFilesInput->text().toStdString();
  criteria.Restriction = FRestriction;
  TEntrySearch search(*FFileType, std::move(criteria));
  search.OnFound = [this](const TFoundEntry& found) { AddResult(found); };
  search.OnFile = [this](const std::string& fileName) {
    const QString text = QString::fromStdString(" Searching " + std::filesystem::path(fileName).filename().string() + "...");
    FStatusBar->SetPanel(1, {text, FStatusBar->Panel(1).Width});
  };
  search.Yield = [this] {
    // Delivers the waiting clicks and paints. Stop or closing the window can set FInterrupted in
    // here, and the search reads it right after.
    QCoreApplication::processEvents();
    return FInterrupted;
  };
  // Whatever ends the search, the controls come back and a close asked for meanwhile happens.
  struct TFinish {
    TFindEntriesForm& Form;
    ~TFinish() {
      // Must come before EnableControls, which reads it, and before close, since closeEvent
      // refuses to close while it is set. As a destructor this also runs when the search throws.
      Form.FSearching = false;
      Form.FStatusBar->SetPanel(1, {Form.FInterrupted ? " Interrupted" : " Finished", Form.FStatusBar->Panel(1).Width});
      Form.EnableControls();
      if (Form.FClosed) Form.close();
    }
  } finish{*this};
  if (FMode == TFindEntriesMode::feBrowser) {
    const std::string folder = DecodeSpecialFolderPath(FLocationInput->text().toStdString());
    // An empty location searches nothing and ends as finished with no results. The answer of
    // SearchFolder isn't needed, as FInterrupted already tells whether the search was stopped.
    if (!folder.empty()) search.SearchFolder(folder, FSubFoldersCheck->isChecked());
  } else {
    search.SearchText(FEditorText);
  }
}

void TFindEntriesForm::AddResult(const TFoundEntry& found) {
  // Location stays empty for results from an editor's text, which have no file name.
  FRows.push_back({found, found.FileName.empty() ? std::string() : EncodeSpecialFolderPath(found.FileName)});
  // Unsorted, a result goes below the others; sorted, the list is laid out again.
  if (FSortColumn < 0) {
    AppendRow(FRows.size() - 1, KindIcon());
  } else {
    // Happens when a column header was clicked during the search; the new result then has to find
    // its place among the sorted ones.
    FillList();
  }
  ShowFound();
}

void TFindEntriesForm::ShowFound() {
  const QString text = QString::fromStdString(" " + std::to_string(FRows.size()) + " " + FTypeDescription + "(s) found");
  FStatusBar->SetPanel(0, {text, FStatusBar->Panel(0).Width});
}

void TFindEntriesForm::FillList() {
  // The rows in the sort order; the current one stays current.
  std::vector<std::size_t> order(FRows.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (FSortColumn >= 0) {
    const bool parameters = IsParametersLayout();
    const auto text = [&](const TRow& row) -> std::string {
      // Columns 0 and 4 of the parameters layout are handled in the comparison below; column 5
      // there and column 3 of the other browser layout both lead to Location.
      switch (FSortColumn) {
        case 1:
          return row.Found.Identifier;
        case 2:
          return row.Found.Comments;
        case 3:
          return parameters ? row.Found.Author : row.Location;
        default:
          return row.Location;
      }
    };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      // Descending order swaps the two sides instead of negating the result, so equal rows still
      // compare as equal and keep the order in which they were found.
      const TRow& x = FRows[FSortAscending ? a : b];
      const TRow& y = FRows[FSortAscending ? b : a];
      // Dates are compared as numbers, not by their text. Entries without a date have 0 and come
      // first in ascending order.
      if (FSortColumn == 4 && parameters) return x.Found.Created < y.Found.Created;
      const std::string& left = FSortColumn == 0 ? x.Found.Title : text(x);
      const std::string& right = FSortColumn == 0 ? y.Found.Title : text(y);
      return LessTextAscii(left, right);
    });
  }
  const QModelIndex current = FList->currentIndex();
  // The current row is remembered by its index in FRows, since its position in the list is about
  // to change; -1 matches no row.
  const int currentRow = current.isValid() ? FList->model()->index(current.row(), 0).data(kRowRole).toInt() : -1;
  // Clearing the list and setting the current row again would otherwise call RowChanged, though
  // the user has chosen nothing new.
  const QSignalBlocker quiet(FList->selectionModel());
  FList->Clear();
  const QIcon icon = KindIcon();
  for (const std::size_t index : order) {
    AppendRow(index, icon);
    if (static_cast<int>(index) == currentRow) FList->setCurrentIndex(FList->model()->index(FList->ItemCount() - 1, 0));
  }
}

QIcon TFindEntriesForm::KindIcon() const {
  const auto kinds = SearchableKinds();
  const auto kind = std::find(kinds.begin(), kinds.end(), FFileType->MostGenericType().Id());
  // A kind that is not among the searchable ones gets the icon of parameter sets.
  return DrawKindIcon(&FileTypeList().FileTypes(kind != kinds.end() ? *kind : TFileTypeId::fiParameters));
}

// Adds the row at the end of the list. Index is the place in FRows and differs from the list
// position once the list is sorted.
void TFindEntriesForm::AppendRow(std::size_t index, const QIcon& icon) {
  const TRow& row = FRows[index];
  QStringList texts = {QString::fromStdString(row.Found.Title), QString::fromStdString(row.Found.Identifier),
                       QString::fromStdString(row.Found.Comments)};
  if (IsParametersLayout()) {
    // A date of 0 means that the entry names none, and the cell stays empty.
    texts << QString::fromStdString(row.Found.Author)
          << (row.Found.Created > 0 ? QString::fromStdString(DateToLongText(row.Found.Created)) : QString());
  }
  if (FMode == TFindEntriesMode::feBrowser) texts << QString::fromStdString(row.Location);
  FList->AddItem(texts);
  const int at = FList->ItemCount() - 1;
  FList->SetItemData(at, icon, Qt::DecorationRole);
  FList->SetItemData(at, static_cast<int>(index), kRowRole);
  FList->SetItemData(at, static_cast<int>(row.Found.Rating), kRatingRole);
}

void TFindEntriesForm::RowChanged(const QModelIndex& current) {
  if (!current.isValid()) return;
  // The clicked cell can be in another column, so the index into FRows is read from column 0 of
  // that row.
  const TRow& row = FRows[static_cast<std::size_t>(FList->model()->index(current.row(), 0).data(kRowRole).toInt())];
  const std::string file = FMode == TFindEntriesMode::feBrowser ? row.Location : std::string();
  // Keeps OnSelect from being called again for the entry reported last, for example when a new
  // search finds it once more.
  if (SameTextAscii(row.Found.Identifier, FEntry) && SameTextAscii(file, FFileName)) return;
  // Both fields are set before OnSelect, so that its handler can read the new choice from the
  // form. The file name is kept in its portable form, as in the Location column.
  FEntry = row.Found.Identifier;
  FFileName = file;
  if (OnSelect) OnSelect(*this);
}

void TFindEntriesForm::ColumnClicked(int column) {
  // Can also happen during a search; from then on AddResult refills the list for each new result.
  ToggleSortColumn(column, FSortColumn, FSortAscending);
  FList->SetSortFeedback(FSortColumn, SortOrder(FSortAscending));
  FillList();
}

void TFindEntriesForm::Browse() {
  // The box holds the portable form of the path, while the folder dialog starts from the real one.
  const std::string start = DecodeSpecialFolderPath(FLocationInput->text().toStdString());
  const std::string chosen =
      DesktopServices().BrowseForFolder(static_cast<TWindowHandle>(winId()), "Select Folder", start);
  FLocationInput->setText(QString::fromStdString(EncodeSpecialFolderPath(chosen)));
}

void TFindEntriesForm::closeEvent(QCloseEvent* event) {
  if (FSearching) {
    // The search is still on the stack: it stops after the current entry and closes the dialog then.
    FInterrupted = true;
    FClosed = true;
    // Accepting the event would let the window be deleted while FindNow is still using it; the
    // finish step there calls close again once FSearching is false.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// Location has the same key in the browser layouts: it is "BrowserColumn5" as column 5 for
// parameter sets and as column 3 for gradients, so both share one width. The title column is
// "BrowserColumn0" or "EditorColumn0", so the two modes keep separate widths.
std::string TFindEntriesForm::ColumnKey(int column) const {
  const bool location = FMode == TFindEntriesMode::feBrowser && column == FList->model()->columnCount() - 1;
  return std::string(FMode == TFindEntriesMode::feBrowser ? "Browser" : "Editor") + "Column" +
         std::to_string(location ? kLocationColumnKey : column);
}

// Widths are stored for the default density, so that they fit when the window next opens on a
// display with another one.
void TFindEntriesForm::SaveColumnWidths() {
  if (UIConfigManager() == nullptr) return;
  const auto writer = AutoFormWriter(*UIConfigManager(), *this);
  for (int column = 0; column < FList->model()->columnCount(); ++column)
    writer->GetSerializer().SerializeInteger(ColumnKey(column), UnscaleDpi(*this, FList->ColumnWidth(column)));
}

void TFindEntriesForm::LoadColumnWidths() {
  if (UIConfigManager() == nullptr) return;
  const auto reader = AutoFormReader(*UIConfigManager(), *this);
  for (int column = 0; column < FList->model()->columnCount(); ++column) {
    // The width Layout has just given the column, converted to the stored unit, is passed along as
    // the value to start from.
    const int stored = UnscaleDpi(*this, FList->ColumnWidth(column));
    FList->SetColumnWidth(column, ScaleDpi(*this, reader->GetSerializer().SerializeInteger(ColumnKey(column), stored)));
  }
}

}  // namespace zt
