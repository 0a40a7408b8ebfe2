/*
 * Lists the templates whose pattern starts with a given text and shows the current one's content
 * in a memo below. SetPattern copies the matches into FRows; FillList sorts them and rebuilds the
 * list from them, so a row number means the same entry in both. Each change of the current row
 * goes through ShowTemplate, which keeps FTemplate in step with the selection. The panels are laid
 * out by hand whenever they are resized, and the height of the lower one is held in FBottomHeight
 * until the first show.
 */
#include "editor/formulaeditor/TemplatesForm.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QSplitter>
#include <algorithm>

#include "controls/widgets/AdvEdit.h"
#include "controls/EditorTemplates.h"
#include "controls/widgets/ListControls.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "editor/formulaeditor/EditorSettings.h"
#include "platform/AsciiCase.h"

namespace zt {
namespace {

// Sizes at 96 DPI.
constexpr int kTemplatesFormClientWidth = 420;
constexpr int kTemplatesFormClientHeight = 300;
constexpr int kTemplatesFormBottomHeight = 100;
constexpr int kPatternWidth = 80;
constexpr int kDescriptionWidth = 220;
constexpr int kTemplatesFormButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr int kMargin = 4;
constexpr int kButtonSpacing = 31;
// The buttons stand this far left of the top panel's right edge; the list is this much narrower than the panel.
constexpr int kButtonsFromRight = 79;
constexpr int kListNarrower = 89;
constexpr char kMemoFontName[] = "Courier New";
constexpr int kMemoFontSize = 10;

// The values serve as the list's column numbers, so they follow the order of the AddColumn calls.
enum TTemplateColumn { tcPattern, tcDescription };

}  // namespace

TTemplatesForm::TTemplatesForm(const TEditorTemplateList& templates, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      FTemplates(templates) {
  setObjectName("TemplatesForm");
  setWindowTitle("Matching Templates");
  setSizeGripEnabled(true);
  CreateControls();
  resize(ScaleDpi(*this, kTemplatesFormClientWidth), ScaleDpi(*this, kTemplatesFormClientHeight));
  // Set before LoadForm, because Serialize passes in the present height as well as the column
  // widths; the list must exist by then for the same reason.
  FBottomHeight = ScaleDpi(*this, kTemplatesFormBottomHeight);
  if (UIConfigManager() != nullptr) LoadForm(*UIConfigManager(), *this);
  FList->SetSortFeedback(FSortColumn, TAdvSortOrder::soAscending);
}

TTemplatesForm::~TTemplatesForm() {
  if (UIConfigManager() != nullptr) SaveForm(*UIConfigManager(), *this);
}

void TTemplatesForm::CreateControls() {
  FSplitter = new QSplitter(Qt::Vertical, this);
  FSplitter->setChildrenCollapsible(false);
  FTopPanel = new QWidget(FSplitter);
  FBottomPanel = new QWidget(FSplitter);
  FSplitter->setStretchFactor(0, 1);
  FSplitter->setStretchFactor(1, 0);

  FList = new TAdvListView(FTopPanel);
  FList->setObjectName("List");
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setDragEnabled(false);
  FList->AddColumn("Pattern", ScaleDpi(*this, kPatternWidth));
  FList->AddColumn("Description", ScaleDpi(*this, kDescriptionWidth));
  // The description takes the room the pattern leaves.
  FList->header()->setStretchLastSection(true);
  FList->header()->setSectionsClickable(true);
  FOkButton = new TAdvButton("OK", FTopPanel);
  FOkButton->setObjectName("OkButton");
  FOkButton->setDefault(true);
  FCancelButton = new TAdvButton("Cancel", FTopPanel);
  FCancelButton->setObjectName("CancelButton");

  auto* memo = new TAdvMemo(FBottomPanel);
  memo->setObjectName("Memo");
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setFont(EditorFontOf({kMemoFontName, kMemoFontSize}));
  FMemo = memo;

  connect(FOkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(FList, &QAbstractItemView::doubleClicked, this, &QDialog::accept);
  connect(FList->header(), &QHeaderView::sectionClicked, this, &TTemplatesForm::ColumnClicked);
  // Without a current row the index is invalid and its row is -1, which ShowTemplate answers with
  // an empty text.
  connect(FList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { ShowTemplate(current.row()); });
  FTopPanel->installEventFilter(this);
  FBottomPanel->installEventFilter(this);
  setTabOrder(FList, FOkButton);
  setTabOrder(FOkButton, FCancelButton);
  setTabOrder(FCancelButton, FMemo);
}

bool TTemplatesForm::eventFilter(QObject* watched, QEvent* event) {
  // A resize of the dialog and a move of the splitter both resize the panels.
  if ((watched == FTopPanel || watched == FBottomPanel) && event->type() == QEvent::Resize) LayOut();
  return QDialog::eventFilter(watched, event);
}

void TTemplatesForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show applies the wanted height; later ones keep the split as the user left it.
  if (FShown) return;
  FShown = true;
  FSplitter->setGeometry(rect());
  const int total = FSplitter->height() - FSplitter->handleWidth();
  // A stored height may exceed the present window, so it is limited. With a splitter 300 high, a
  // handle of 5 and a wanted height of 100, the panels get 195 and 100.
  const int bottom = std::clamp(FBottomHeight, 0, total);
  FSplitter->setSizes({total - bottom, bottom});
}

void TTemplatesForm::LayOut() {
  const int margin = ScaleDpi(*this, kMargin);
  const int top = FTopPanel->width();
  // At 96 DPI a panel 420 wide has the buttons from 341 to 416 and the list from 4 to 335, which
  // leaves 6 between them and 4 at the right edge.
  const int buttonsLeft = top - ScaleDpi(*this, kButtonsFromRight);
  FOkButton->setGeometry(buttonsLeft, margin, ScaleDpi(*this, kTemplatesFormButtonWidth), ScaleDpi(*this, kButtonHeight));
  FCancelButton->setGeometry(buttonsLeft, margin + ScaleDpi(*this, kButtonSpacing), ScaleDpi(*this, kTemplatesFormButtonWidth),
                             ScaleDpi(*this, kButtonHeight));
  const int listWidth = std::max(0, top - ScaleDpi(*this, kListNarrower));
  FList->setGeometry(margin, margin, listWidth, std::max(0, FTopPanel->height() - margin));
  FMemo->setGeometry(margin, 0, listWidth, std::max(0, FBottomPanel->height() - margin));
}

void TTemplatesForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FSplitter->setGeometry(rect());
}

// Before the first show the panel has not been given its height, so the wanted one counts; a
// dialog destroyed unshown then passes on the height it loaded.
int TTemplatesForm::BottomHeight() const { return FShown ? FBottomPanel->height() : FBottomHeight; }

void TTemplatesForm::Serialize(TStructuredSerializer& serializer) {
  FList->SetColumnWidth(tcPattern, serializer.SerializeDpiInteger("PatternWidth", FList->ColumnWidth(tcPattern)));
  FList->SetColumnWidth(tcDescription,
                        serializer.SerializeDpiInteger("DescriptionWidth", FList->ColumnWidth(tcDescription)));
  FBottomHeight = serializer.SerializeDpiInteger("BottomHeight", BottomHeight());
}

void TTemplatesForm::SetPattern(const std::string& value) {
  // The same pattern is not searched again unless the last search found nothing.
  if (value == FPattern && !FRows.empty()) return;
  FPattern = value;
  setWindowTitle(QString::fromStdString("Templates Matching '" + value + "'"));
  FRows.clear();
  for (int i = 0; i < FTemplates.Count(); ++i) {
    const TEditorTemplate& item = FTemplates.Templates(i);
    if (StartsWithTextAscii(item.Pattern(), value))
      FRows.push_back({item.Pattern(), item.Description(), item.Template()});
  }
  FillList(-1);
}

void TTemplatesForm::FillList(int focused) {
  // The copy is needed because sorting moves the rows while the pointer stays on its slot;
  // afterwards the pointer only tells whether a row is to be kept. A focused index must lie within
  // FRows.
  const TRow* keep = focused >= 0 ? &FRows[static_cast<std::size_t>(focused)] : nullptr;
  const TRow kept = keep != nullptr ? *keep : TRow{};
  const auto key = [this](const TRow& row) -> const std::string& {
    return FSortColumn == tcPattern ? row.Pattern : row.Description;
  };
  // Descending order swaps the arguments instead of reversing the result, so rows with equal keys
  // keep their relative order in both directions.
  std::stable_sort(FRows.begin(), FRows.end(), [&](const TRow& a, const TRow& b) {
    return FSortAscending ? LessTextAscii(key(a), key(b)) : LessTextAscii(key(b), key(a));
  });
  FList->Clear();
  int current = FRows.empty() ? -1 : 0;
  for (std::size_t i = 0; i < FRows.size(); ++i) {
    const TRow& row = FRows[i];
    FList->AddItem({QString::fromStdString(row.Pattern), QString::fromStdString(row.Description)});
    // The kept row is found again by content; if several rows agree in pattern and template, the
    // last one becomes current.
    if (keep != nullptr && row.Pattern == kept.Pattern && row.Template == kept.Template)
      current = static_cast<int>(i);
  }
  if (current >= 0) FList->setCurrentIndex(FList->model()->index(current, 0));
  // Called directly as well, because an empty list sets no current index and the template must
  // still be cleared.
  ShowTemplate(current);
}

void TTemplatesForm::ColumnClicked(int column) {
  ToggleSortColumn(column, FSortColumn, FSortAscending);
  FList->SetSortFeedback(FSortColumn, SortOrder(FSortAscending));
  // The current row is still numbered in the old order here, as FillList expects; it is -1 when no
  // row is current.
  FillList(FList->currentIndex().row());
}

void TTemplatesForm::ShowTemplate(int row) {
  FTemplate = row >= 0 && row < static_cast<int>(FRows.size()) ? FRows[static_cast<std::size_t>(row)].Template
                                                                 : std::string();
  // The stored text, bars and all, one line for each carriage return.
  QString text = QString::fromStdString(FTemplate);
  // Only the memo's text is converted: "a\rb" shows as two lines, while FTemplate keeps its
  // carriage return.
  text.replace('\r', '\n');
  FMemo->setPlainText(text);
}

}  // namespace zt
