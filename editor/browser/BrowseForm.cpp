/*
 * Builds the browser window, loads and saves its settings, and keeps list, preview, caption and
 * status in step with the tree. The constructor makes the controls and hooks; FormCreate then
 * subscribes to the shared managers, reads the settings and shows the first location.
 * RequestListUpdate fills the list for a tree node at once or, inside a TTreeUpdate, when the
 * outermost one ends. The same class serves as a free window and as an Open or Save dialog, told
 * apart by FModal; a dialog runs in ShowModal until closeEvent stops its loop.
 */
#include "editor/browser/BrowseForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/AdvStatusBar.h"
#include "controls/widgets/AdvToolBar.h"
#include "controls/widgets/AlignLayout.h"
#include "controls/settings/FormPlacement.h"
#include "controls/HelpContexts.h"
#include "controls/MessageDialogs.h"
#include "controls/settings/QtFonts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "document/PreviewThread.h"
#include "editor/browser/BrowseDragObject.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseStatus.h"
#include "editor/browser/EntryPreview.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/ItemList.h"
#include "editor/browser/PreviewUpdateRelay.h"
#include "formula/entries/FileManager.h"
#include "formula/entries/FormulaRatings.h"
#include "foundation/desktop/MainThreadServices.h"
#include "shell/desktop/ClipboardManager.h"
#include "shell/EditorServices.h"
#include "shell/help/HelpTopics.h"
#include "shell/ShellHooks.h"

namespace zt {
namespace {

constexpr char kBaseName[] = "BrowseForm";
constexpr char kBrowserCaption[] = "Browser";
constexpr char kBrowsingCaption[] = "Browsing - ";
constexpr char kHistoryPrefix[] = "Browser:";
// Sizes at 96 DPI.
constexpr int kClientWidth = 653;
constexpr int kClientHeight = 480;
constexpr int kMinimumSize = 200;
constexpr int kTreeWidth = 180;
constexpr int kPreviewWidth = 200;
constexpr int kBottomHeight = 150;
// Distances from the right edge of the client area to a button's left edge. In a 653 wide area
// Open spans 494 to 569 and Cancel 574 to 649, each 75 wide.
constexpr int kOpenOkRight = 159;
constexpr int kCancelRight = 79;
// What the Save inputs leave free: 72 on the left for the labels and 80 on the right for the
// buttons.
constexpr int kInputMargin = 152;
constexpr int kButtonWidth = 75;
constexpr int kDialogPanelHeight = 40;
constexpr int kSavePanelHeight = 96;
constexpr QRgb kScrollBoxColor = 0x929292;

// The first free name of "BrowseForm", "BrowseForm_2", "BrowseForm_3", ...
QString FreeWindowName() {
  // Only browser windows count as taking a name. With "BrowseForm" and "BrowseForm_3" open, the
  // next window becomes "BrowseForm_2".
  for (int n = 1;; ++n) {
    const QString name = n == 1 ? QString(kBaseName) : QString("%1_%2").arg(kBaseName).arg(n);
    bool taken = false;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == name && dynamic_cast<TBrowseForm*>(window) != nullptr) taken = true;
    if (!taken) return name;
  }
}

QPushButton* NewButton(QWidget* parent, const char* caption, int width) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->resize(width, button->sizeHint().height());
  return button;
}

}  // namespace

TBrowseForm::TBrowseForm(TBrowseModalStyle modal, const TFileType* fileType, const std::string& location,
                         std::shared_ptr<const IPreviewContext> previewContext)
    : TDocumentForm(modal == TBrowseModalStyle::bmModeless),
      FModal(modal),
      FListItems(std::make_unique<TVirtualListItems>()),
      FPreviewContext(std::move(previewContext)),
      FInitialFilter(fileType),
      FInitialLocation(location) {
  // The window has no document: the File menu offers no save commands.
  FCanSaveDocument = false;
  // Free windows need names of their own because FormCreate builds the history key from the name;
  // dialogs share one fixed name.
  setObjectName(modal == TBrowseModalStyle::bmModeless ? FreeWindowName() : QString(kModalName));
  setWindowTitle(kBrowserCaption);
  setMinimumSize(ScaleDpi(*this, kMinimumSize), ScaleDpi(*this, kMinimumSize));
  resize(ScaleDpi(*this, kClientWidth), ScaleDpi(*this, kClientHeight));
  MarkBrowserWindow(*this);
  if (modal != TBrowseModalStyle::bmModeless) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    // Released by the caller after ShowModal.
    setAttribute(Qt::WA_DeleteOnClose, false);
  }
  // BuildControls comes first because the later steps work on the widgets it makes.
  // ConnectFileOperations, for one, hooks label editing in the tree and both list views, and it
  // also needs the actions and the pop-up commands to exist by then.
  BuildControls();
  SetHelpContexts();
  CreateActions();
  BuildToolBar();
  BuildPopupMenu();
  InstallClipboard();
  ConnectFileOperations();
  ConnectDialogCommands();
  InstallDragDrop();
  InstallPreview();
  qApp->installEventFilter(this);
}

TBrowseForm::~TBrowseForm() {
  // The filter goes first, so that no application event reaches this window through it while the
  // members below are taken apart.
  qApp->removeEventFilter(this);
  // The controls go after this part of the window: what they say while they go reaches it no more.
  for (QObject* sender : std::initializer_list<QObject*>{qApp, FTree, FThumbnailView->selectionModel(), FMainSplitter,
                                                          FTopSplitter, FBottomSplitter})
    disconnect(sender, nullptr, this, nullptr);
  ReleasePreview();
  // A label still edited commits when the window goes: nothing is renamed then.
  for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{FTree, FThumbnailView, FReportView})
    SetLabelEditedHandler(*view, {});
  // The views and their model read the item store, which goes with this part of the window.
  delete FListPages;
  delete FListModel;
  if (FFindEntriesForm) {
    // Cleared before the close, so that the find window cannot call back into a browser that is
    // half destroyed.
    FFindEntriesForm->OnSelect = nullptr;
    FFindEntriesForm->close();
  }
  // Matches the subscriptions made in FormCreate; one left behind would be called on a window that
  // no longer exists.
  ClipboardManager().Unsubscribe(TNotifyEvent::Of<&TBrowseForm::ClipboardChanged>(this));
  FileManager().Unsubscribe(TFileChangeEvent::Of<&TBrowseForm::FileManagerChanged>(this));
  if (ConfigManager() != nullptr)
    ConfigManager()->Unsubscribe(TNotifyEvent::Of<&TBrowseForm::ConfigurationChanged>(this));
}

// ---- controls ----

void TBrowseForm::BuildControls() {
  FToolBar = new TAdvToolBar(this);
  AlignLayout().AddWidget(FToolBar, TAlign::alTop);
  auto* clientLayout = new QVBoxLayout(&ClientArea());
  clientLayout->setContentsMargins(0, 0, 0, 0);
  clientLayout->setSpacing(0);
  const int minimum = ScaleDpi(*this, kSplitterMinimum);

  // Three nested splitters make the layout: the main one stacks the upper part over the bottom
  // panel, the top one sets the tree beside the location bar and list, and the bottom one sets the
  // text beside the preview.
  FMainSplitter = new QSplitter(Qt::Vertical, &ClientArea());
  FMainSplitter->setChildrenCollapsible(false);
  clientLayout->addWidget(FMainSplitter);
  FTopSplitter = new QSplitter(Qt::Horizontal, FMainSplitter);
  FTopSplitter->setChildrenCollapsible(false);
  FTree = new TBrowseTreeView(FTopSplitter);
  FTree->setMinimumWidth(minimum);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FTree, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { PopupAt(true, FTree->viewport()->mapToGlobal(point)); });
  // Ignored while FormCreate runs, which sets the location itself; current is null when the tree
  // loses its current node, as when it is emptied.
  connect(FTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { if (!FCreating && current != nullptr) TreeChange(current); });
  connect(FTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { TreeExpanding(node); });

  auto* right = new QWidget(FTopSplitter);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(2);
  FTopPanel = new QWidget(right);
  auto* topLayout = new QHBoxLayout(FTopPanel);
  topLayout->setContentsMargins(2, 2, 2, 2);
  FLocationLabel = new QLabel("&Location:", FTopPanel);
  FToolUpButton = new QToolButton(FTopPanel);
  FToolUpButton->setArrowType(Qt::UpArrow);
  FToolUpButton->setAutoRaise(true);
  FToolUpButton->setToolTip("Up (Backspace)");
  FToolUpButton->setStatusTip("Goes up one level.");
  FLocationInput = new TAdvComboBox(TComboBoxStyle::csDropDown, FTopPanel);
  FLocationInput->setFont(FTree->font());
  FLocationInput->setCompleter(nullptr);
  FLocationInput->SetDropDownOwnerDraw(true);
  FLocationInput->SetItemHeight(ScaleDpi(*this, 16));
  FLocationInput->OnDrawItem = [this](TAdvComboBox&, int index, QPainter& painter, const QStyleOptionViewItem& option) {
    DrawLocationItem(index, painter, option);
  };
  // Entered, left or chosen from the list; a typed location is no item of the list.
  FLocationInput->setInsertPolicy(QComboBox::NoInsert);
  FLocationInput->SetDelay(-1);
  FLocationInput->OnInput = [this](TAdvComboBox&) { LocationInputClose(); };
  FLocationLabel->setBuddy(FLocationInput);
  FToolButtonPanel = new QWidget(FTopPanel);
  auto* toolButtons = new QHBoxLayout(FToolButtonPanel);
  toolButtons->setContentsMargins(0, 0, 0, 0);
  topLayout->addWidget(FLocationLabel);
  topLayout->addWidget(FToolUpButton);
  topLayout->addWidget(FLocationInput, 1);
  topLayout->addWidget(FToolButtonPanel);
  rightLayout->addWidget(FTopPanel);

  FListPages = new QStackedWidget(right);
  FListModel = new TBrowseItemModel(*FListItems, this);
  FThumbnailView = new TBrowseListView(FListPages);
  FReportView = new TBrowseReportView(FListPages);
  FThumbnailView->setModel(FListModel);
  FReportView->setModel(FListModel);
  // One selection for both views.
  QItemSelectionModel* thumbnailSelection = FThumbnailView->selectionModel();
  // setModel gives a view a new selection model of its own, so the sharing has to follow both
  // setModel calls; an earlier one would be undone.
  FReportView->setSelectionModel(thumbnailSelection);
  // Reads the sort settings anew at each comparison, so a change of column or direction needs only
  // a new sort, no new handler.
  FListItems->OnCompare = [this](const TVirtualListItem& item1, const TVirtualListItem& item2) {
    return CompareListItems({FListStyle, FSortColumn, FSortAscending, GroupByRating()}, item1, item2);
  };
  connect(FReportView->header(), &QHeaderView::sectionClicked, this, [this](int column) { ListColumnClick(column); });
  FThumbnailView->OnKeyboardSearch = [this](const QString& text) { ListKeyboardSearch(text); };
  FReportView->OnKeyboardSearch = FThumbnailView->OnKeyboardSearch;
  connect(thumbnailSelection, &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatus(); });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(FThumbnailView),
                                  static_cast<QAbstractItemView*>(FReportView)}) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& point) { PopupAt(false, view->viewport()->mapToGlobal(point)); });
    // The first page added becomes the current one, so List() has a view to return from here on.
    FListPages->addWidget(view);
  }
  rightLayout->addWidget(FListPages, 1);
  FTopSplitter->setStretchFactor(1, 1);
  // At 96 DPI the tree gets 180 and the list side 653 - 180 = 473. SetPaneSizes is used rather
  // than setSizes so that the sizes can still be read back while the window is hidden.
  SetPaneSizes(*FTopSplitter, {ScaleDpi(*this, kTreeWidth), ScaleDpi(*this, kClientWidth - kTreeWidth)});

  FBottomPanel = new QWidget(FMainSplitter);
  FBottomPanel->setMinimumHeight(minimum);
  auto* bottomLayout = new QVBoxLayout(FBottomPanel);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  FBottomSplitter = new QSplitter(Qt::Horizontal, FBottomPanel);
  FBottomSplitter->setChildrenCollapsible(false);
  bottomLayout->addWidget(FBottomSplitter);
  FMemo = new QPlainTextEdit(FBottomSplitter);
  FMemo->setReadOnly(true);
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FScrollBox = new QScrollArea(FBottomSplitter);
  FScrollBox->setMinimumWidth(minimum);
  QPalette dark = FScrollBox->palette();
  dark.setColor(QPalette::Window, QColor(kScrollBoxColor));
  FScrollBox->setPalette(dark);
  FScrollBox->setBackgroundRole(QPalette::Window);
  FScrollBox->setAlignment(Qt::AlignCenter);
  FDisplay = new TPreviewDisplay;
  FScrollBox->setWidget(FDisplay);
  FBottomSplitter->setStretchFactor(0, 1);
  SetPaneSizes(*FBottomSplitter, {ScaleDpi(*this, kClientWidth - kPreviewWidth), ScaleDpi(*this, kPreviewWidth)});
  FMainSplitter->setStretchFactor(0, 1);
  SetPaneSizes(*FMainSplitter, {ScaleDpi(*this, kClientHeight - kBottomHeight), ScaleDpi(*this, kBottomHeight)});
  for (QSplitter* splitter : {FMainSplitter, FTopSplitter, FBottomSplitter})
    connect(splitter, &QSplitter::splitterMoved, this, [this] { PlaceDialogControls(); });
  BuildBottomPanels();
}

void TBrowseForm::BuildBottomPanels() {
  auto* clientLayout = static_cast<QVBoxLayout*>(ClientArea().layout());
  // Both panels are built whatever the mode, and FormCreate shows at most one of them. Their
  // buttons are in no layout: PlaceDialogControls has to move them whenever the width changes.
  FOpenPanel = new QWidget(&ClientArea());
  FOpenPanel->setFixedHeight(ScaleDpi(*this, kDialogPanelHeight));
  FOpenOkButton = NewButton(FOpenPanel, "Open", ScaleDpi(*this, kButtonWidth));
  FOpenOkButton->setDefault(true);
  FOpenCancelButton = NewButton(FOpenPanel, "Cancel", ScaleDpi(*this, kButtonWidth));
  connect(FOpenCancelButton, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  clientLayout->addWidget(FOpenPanel);

  FSavePanel = new QWidget(&ClientArea());
  FSavePanel->setFixedHeight(ScaleDpi(*this, kSavePanelHeight));
  // The step from row to row: at 96 DPI the title input sits at y 4, the file name at 30 and the
  // check boxes at 6 + 2 * 26 = 58.
  const int row = ScaleDpi(*this, 26);
  auto* titleLabel = new QLabel("&Title:", FSavePanel);
  FTitleInput = new QLineEdit(FSavePanel);
  titleLabel->setBuddy(FTitleInput);
  auto* fileNameLabel = new QLabel("File &name:", FSavePanel);
  FFileNameInput = new QLineEdit(FSavePanel);
  fileNameLabel->setBuddy(FFileNameInput);
  titleLabel->move(ScaleDpi(*this, 8), ScaleDpi(*this, 8));
  fileNameLabel->move(ScaleDpi(*this, 8), ScaleDpi(*this, 8) + row);
  FTitleInput->move(ScaleDpi(*this, 72), ScaleDpi(*this, 4));
  FFileNameInput->move(ScaleDpi(*this, 72), ScaleDpi(*this, 4) + row);
  FSaveOkButton = NewButton(FSavePanel, "Save", ScaleDpi(*this, kButtonWidth));
  FSaveOkButton->setDefault(true);
  FSaveCancelButton = NewButton(FSavePanel, "Cancel", ScaleDpi(*this, kButtonWidth));
  connect(FSaveCancelButton, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
  FSaveFormulasCheck = new QCheckBox("Save &Formulas", FSavePanel);
  FSaveColorCheck = new QCheckBox("Save &Color", FSavePanel);
  FSaveColorCheck->setChecked(true);
  FSaveOpacityCheck = new QCheckBox("Save &Opacity", FSavePanel);
  FSaveOpacityCheck->setChecked(true);
  int x = ScaleDpi(*this, 72);
  for (QCheckBox* check : {FSaveFormulasCheck, FSaveColorCheck, FSaveOpacityCheck}) {
    // Sized first, since the next box's x is computed from this one's width.
    check->adjustSize();
    check->move(x, ScaleDpi(*this, 6) + 2 * row);
    x += check->width() + ScaleDpi(*this, 12);
  }
  clientLayout->addWidget(FSavePanel);
}

// Every control answers F1 and the help button with its popup text; a label with the text of its input.
void TBrowseForm::SetHelpContexts() {
  // The qualifier picks the free function; unqualified, the name would find this member, which
  // takes no arguments. The two list views share a number, as do the two Cancel buttons, because
  // the same text fits both.
  zt::SetHelpContexts({
      {FToolBar, "ToolBar", 2100},
      {FTree, "FolderTree", 2101},
      {FToolUpButton, "ToolUpButton", 2102},
      {FLocationInput, "LocationInput", 2103},
      {FThumbnailView, "ThumbnailView", 2104},
      {FReportView, "ReportView", 2104},
      {FMemo, "ContentsMemo", 2105},
      {FScrollBox, "PreviewBox", 2106},
      {FOpenOkButton, "OpenOkButton", 2107},
      {FOpenCancelButton, "OpenCancelButton", 2108},
      {FTitleInput, "TitleInput", 2109},
      {FFileNameInput, "FileNameInput", 2110},
      {FSaveFormulasCheck, "SaveFormulasCheck", 2111},
      {FSaveColorCheck, "SaveColorCheck", 2112},
      {FSaveOpacityCheck, "SaveOpacityCheck", 2113},
      {FSaveOkButton, "SaveOkButton", 2114},
      {FSaveCancelButton, "SaveCancelButton", 2108},
  });
  SetLabelHelpContexts(*this);
}

// Keeps the buttons at the right edge and stretches the Save inputs up to them. For a width of 653
// at 96 DPI an input gets 653 - 152 = 501, from x 72 to 573, one short of the Save button at 574.
void TBrowseForm::PlaceDialogControls() {
  const int width = ClientArea().width();
  FOpenOkButton->move(width - ScaleDpi(*this, kOpenOkRight), ScaleDpi(*this, 8));
  FOpenCancelButton->move(width - ScaleDpi(*this, kCancelRight), ScaleDpi(*this, 8));
  const int row = ScaleDpi(*this, 26);
  FSaveOkButton->move(width - ScaleDpi(*this, kCancelRight), ScaleDpi(*this, 3));
  FSaveCancelButton->move(width - ScaleDpi(*this, kCancelRight), ScaleDpi(*this, 3) + row);
  for (QLineEdit* input : {FTitleInput, FFileNameInput})
    input->resize(std::max(0, width - ScaleDpi(*this, kInputMargin)), input->sizeHint().height());
}

void TBrowseForm::resizeEvent(QResizeEvent* event) {
  TDocumentForm::resizeEvent(event);
  PlaceDialogControls();
}

QWidget& TBrowseForm::List() const { return *FListPages->currentWidget(); }

// ---- creation and closing ----

void TBrowseForm::FormCreate() {
  FToolBarSetting = kToolBarSetting;
  ClipboardManager().Subscribe(TNotifyEvent::Of<&TBrowseForm::ClipboardChanged>(this));
  FileManager().Subscribe(TFileChangeEvent::Of<&TBrowseForm::FileManagerChanged>(this));
  FormulaRatings().UpdateRatings();
  if (ConfigManager() != nullptr)
    ConfigManager()->Subscribe(TNotifyEvent::Of<&TBrowseForm::ConfigurationChanged>(this));
  ApplyConfiguration();
  // Mutes the tree's selection handler and the refill in SetViewStyle while settings and tree are
  // loaded; showLocation brings up the list instead.
  FCreating = true;
  const TBusyCursor busy;
  // Builds the tree and goes to a location, falling back to the default one if it cannot be
  // reached. The TTreeUpdate holds list updates back until the lambda returns, so the list is
  // filled after the fallback is settled and not for each step on the way.
  const auto showLocation = [this](const std::string& location) {
    const TTreeUpdate update(*this);
    BuildTree();
    FLocation = kNoLocation;
    try {
      SetLocation(location.empty() ? DefaultLocation() : location);
    } catch (const EBrowseException&) {
      SetLocation(DefaultLocation());
    }
  };
  if (FModal != TBrowseModalStyle::bmModeless) {
    FToolBar->hide();
    if (ConfigManager() != nullptr) LoadForm(*ConfigManager(), *this);
    FOpenPanel->setVisible(FModal == TBrowseModalStyle::bmOpen);
    FSavePanel->setVisible(FModal == TBrowseModalStyle::bmSave);
    StatusBar().hide();
    SetVisibleFiles(FInitialFilter);
    showLocation(FInitialLocation);
  } else {
    FOpenPanel->hide();
    FSavePanel->hide();
    FToolButtonPanel->hide();
    if (ConfigManager() != nullptr) {
      const auto reader = ConfigManager()->AutoReader(kSettingsKey);
      reader->GetSerializer().SetPixelsPerInch(logicalDpiX());
      Serialize(reader->GetSerializer());
    }
    // The object name keeps the keys of open windows apart: the second one gets
    // "Browser:BrowseForm_2".
    const std::string historyKey = kHistoryPrefix + objectName().toStdString();
    if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyOpen(std::string(), historyKey);
    if (IFileHistory* history = Registered<IFileHistory>()) history->SetForm(static_cast<QWidget&>(*this));
    // A free window does not use FInitialLocation: it starts at the location CloseQuery last
    // stored, and an empty string leads to the default.
    showLocation(UIConfigManager() != nullptr ? UIConfigManager()->Browser().LastLocation() : std::string());
  }
  FCreating = false;
  FTree->setFocus();
  // No notification has come yet for what is on the clipboard now, so the handler is called once
  // directly.
  ClipboardChanged(nullptr);
  UpdateCaption();
  PlaceDialogControls();
}

void TBrowseForm::showEvent(QShowEvent* event) {
  TDocumentForm::showEvent(event);
  // Qt sends a show event each time a hidden window reappears; the rest is done only for the
  // first.
  if (FStarted) return;
  FStarted = true;
  ApplyConfiguration();
  if (QTreeWidgetItem* node = SelectedNode()) FTree->scrollToItem(node);
}

// The result is true on every path: this is where settings are saved, not where a close can be
// refused.
bool TBrowseForm::CloseQuery() {
  if (ConfigManager() != nullptr) {
    if (FModal != TBrowseModalStyle::bmModeless) {
      SaveForm(*ConfigManager(), *this);
    } else {
      {
        // The inner block ends this writer before the one below opens the same key.
        const auto writer = ConfigManager()->AutoWriter(kSettingsKey);
        writer->GetSerializer().SetPixelsPerInch(logicalDpiX());
        Serialize(writer->GetSerializer());
      }
      if (UIConfigManager() != nullptr) UIConfigManager()->Browser().SetLastLocation(FLocation);
    }
    // Only the style on show needs saving; SetListStyle stored the columns of earlier ones as it
    // left them.
    if (FListStyle != TBrowseListStyle::lsNone) {
      const auto writer = ConfigManager()->AutoWriter(kSettingsKey);
      writer->GetSerializer().SetPixelsPerInch(logicalDpiX());
      SerializeColumns(writer->GetSerializer());
    }
  }
  // Ends what NotifyOpen began in FormCreate; dialogs were not entered there.
  if (FModal == TBrowseModalStyle::bmModeless)
    if (IFileHistory* history = Registered<IFileHistory>()) history->NotifyClose(static_cast<QWidget&>(*this));
  return true;
}

// Blocks the caller in an event loop of its own until closeEvent quits it, then returns the
// result. FModalLoop points to a local object and is cleared right after the loop, so that a later
// close does not touch it.
int TBrowseForm::ShowModal() {
  FModalResult = 0;
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  FModalLoop = &loop;
  loop.exec(QEventLoop::DialogExec);
  FModalLoop = nullptr;
  return FModalResult;
}

void TBrowseForm::SetModalResult(int value) {
  // Zero only resets the result; another value also closes a dialog, and closeEvent then keeps it.
  FModalResult = value;
  if (value != 0 && FModal != TBrowseModalStyle::bmModeless) close();
}

void TBrowseForm::closeEvent(QCloseEvent* event) {
  TDocumentForm::closeEvent(event);
  if (!event->isAccepted()) return;
  // A dialog closed without a button, as from its title bar, counts as cancelled.
  if (FModalResult == 0) FModalResult = mrCancel;
  if (FModalLoop != nullptr) FModalLoop->quit();
}

// ---- settings ----

QList<int> TBrowseForm::PaneSizes(const QSplitter& splitter) const {
  // A splitter that is not visible does not report usable sizes, so the ones last given to
  // SetPaneSizes are returned; once it is visible, sizes() includes what the user dragged.
  // FormCreate depends on this, as it serializes before the window is shown.
  const auto given = FGivenPaneSizes.find(&splitter);
  if (!splitter.isVisible() && given != FGivenPaneSizes.end()) return given->second;
  return splitter.sizes();
}

void TBrowseForm::SetPaneSizes(QSplitter& splitter, const QList<int>& sizes) {
  splitter.setSizes(sizes);
  FGivenPaneSizes[&splitter] = sizes;
}

// Serves loading and saving alike: each value is passed in as it stands and the one that comes
// back is applied, so the key names cannot drift apart between the two directions.
void TBrowseForm::Serialize(TStructuredSerializer& s) {
  const int minimum = ScaleDpi(*this, kSplitterMinimum);
  QList<int> top = PaneSizes(*FTopSplitter);
  top[0] = std::max(minimum, static_cast<int>(s.SerializeDpiInteger("TreeWidth", top[0])));
  SetPaneSizes(*FTopSplitter, top);
  QList<int> bottom = PaneSizes(*FBottomSplitter);
  bottom[1] = std::max(minimum, static_cast<int>(s.SerializeDpiInteger("PreviewPanelWidth", bottom[1])));
  SetPaneSizes(*FBottomSplitter, bottom);
  QList<int> main = PaneSizes(*FMainSplitter);
  main[1] = std::max(minimum, static_cast<int>(s.SerializeDpiInteger("BottomHeight", main[1])));
  SetPaneSizes(*FMainSplitter, main);
  SetLibraryOnly(s.SerializeBool("LibraryOnly", FLibraryOnly, true));
  const int view = s.SerializeInteger("ViewStyleEx", static_cast<int>(FViewStyle), 0);
  // The clamp keeps an unknown stored number inside the enum: 7 becomes 1 and -3 becomes 0.
  SetViewStyle(static_cast<TBrowseViewStyle>(std::clamp(view, 0, 1)));
  if (FModal == TBrowseModalStyle::bmModeless) {
    const int filter = s.SerializeInteger("VisibleFiles", FileTypeImage(FVisibleFiles), biParameters);
    SetVisibleFiles(ImageFileType(filter));
  }
  const bool group = s.SerializeBool("GroupByRating", GroupByRating(), true);
  // GroupByRating() reads the action alone, so the pop-up's check mark has to be set along with
  // it.
  FActions.GroupByRating->setChecked(group);
  FPopup.GroupByRating->setChecked(group);
  FSaveFormulasCheck->setChecked(s.SerializeBool("SaveFormulas", SaveFormulas(), false));
  FSaveColorCheck->setChecked(s.SerializeBool("SaveColor", SaveColor(), true));
  FSaveOpacityCheck->setChecked(s.SerializeBool("SaveOpacity", SaveOpacity(), true));
}

std::string TBrowseForm::ColumnSettingPrefix(TBrowseListStyle style) const {
  // Indexed by the number of the style, so the order has to follow TBrowseListStyle. With the
  // "Folder" part an Open dialog gets "ColumnOpenFolder" and a free window "ColumnFolder", which
  // keeps their widths apart.
  static const char* const kStyleParts[] = {"", "Computer", "Folder", "Parameters", "Gradient", "Formula"};
  const char* dialog = FModal == TBrowseModalStyle::bmOpen ? "Open" : FModal == TBrowseModalStyle::bmSave ? "Save" : "";
  return std::string("Column") + dialog + kStyleParts[static_cast<int>(style)];
}

void TBrowseForm::SerializeColumns(TStructuredSerializer& s) {
  // Works on FListStyle and the columns now in the report view, so the two have to belong
  // together. The keys read "ColumnFolder0", "ColumnFolder1" and so on, then "ColumnFolderSort"
  // and "ColumnFolderSortDir".
  const std::string prefix = ColumnSettingPrefix(FListStyle);
  const int count = static_cast<int>(StyleColumns(FListStyle).size());
  for (int i = 0; i < count; ++i)
    FReportView->setColumnWidth(i, s.SerializeDpiInteger(prefix + std::to_string(i), FReportView->columnWidth(i)));
  FSortColumn = s.SerializeInteger(prefix + "Sort", FSortColumn, 0);
  FSortAscending = s.SerializeBool(prefix + "SortDir", FSortAscending, true);
}

void TBrowseForm::SetListStyle(TBrowseListStyle value) {
  if (value == FListStyle) return;
  // The old columns are saved before FListStyle changes, since SerializeColumns builds its keys
  // from it.
  if (ConfigManager() != nullptr && FListStyle != TBrowseListStyle::lsNone) {
    const auto writer = ConfigManager()->AutoWriter(kSettingsKey);
    writer->GetSerializer().SetPixelsPerInch(logicalDpiX());
    SerializeColumns(writer->GetSerializer());
  }
  FListStyle = value;
  FListModel->SetStyle(value);
  const auto& columns = StyleColumns(value);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i)
    FReportView->setColumnWidth(i, ScaleDpi(*this, columns[static_cast<std::size_t>(i)].Width));
  // Defaults are set first and stored values read over them, so a style never saved opens with its
  // built-in widths, sorted ascending by the first column.
  FSortColumn = 0;
  FSortAscending = true;
  if (ConfigManager() != nullptr && value != TBrowseListStyle::lsNone) {
    const auto reader = ConfigManager()->AutoReader(kSettingsKey);
    reader->GetSerializer().SetPixelsPerInch(logicalDpiX());
    SerializeColumns(reader->GetSerializer());
  }
  UpdateSortFeedback();
  UpdateStatus();
}

void TBrowseForm::ApplyConfiguration() {
  if (UIConfigManager() != nullptr) FMemo->setFont(ToQFont(UIConfigManager()->Browser().EntryFont()));
  ApplyThumbnailConfiguration();
}

void TBrowseForm::ConfigurationChanged(TObject* /*sender*/) { ApplyConfiguration(); }

// ---- properties ----

void TBrowseForm::SetViewStyle(TBrowseViewStyle value) {
  const bool thumbnails = value == TBrowseViewStyle::bvThumbnails;
  // The four check marks are set before the early return below, so choosing the view that is
  // already on show cannot leave its mark switched off.
  FActions.Thumbnails->setChecked(thumbnails);
  FActions.Details->setChecked(!thumbnails);
  FPopup.Thumbnails->setChecked(thumbnails);
  FPopup.Details->setChecked(!thumbnails);
  QWidget* view = thumbnails ? static_cast<QWidget*>(FThumbnailView) : FReportView;
  if (value == FViewStyle && FListPages->currentWidget() == view) return;
  FViewStyle = value;
  // Asked before the switch, because hiding the old page takes its focus away. List() means the
  // old view here and the new one two lines down.
  const bool focused = List().hasFocus();
  FListPages->setCurrentWidget(view);
  if (focused) List().setFocus();
  if (!FCreating && FListTreeNode != nullptr) FillList(SelectedNode());
}

bool TBrowseForm::GroupByRating() const { return FActions.GroupByRating->isChecked(); }
bool TBrowseForm::SaveFormulas() const { return FSaveFormulasCheck->isChecked(); }
bool TBrowseForm::SaveColor() const { return FSaveColorCheck->isChecked(); }
bool TBrowseForm::SaveOpacity() const { return FSaveOpacityCheck->isChecked(); }

// ---- tree and list ----

QTreeWidgetItem* TBrowseForm::SelectedNode() const { return FTree->currentItem(); }

int TBrowseForm::NodeImage(const QTreeWidgetItem* node) const {
  return node != nullptr ? node->data(0, brImage).toInt() : -1;
}

TBrowseForm::TTreeUpdate::TTreeUpdate(TBrowseForm& form) : FForm(form) {
  ++FForm.FUpdating;
  FForm.FTree->setUpdatesEnabled(false);
}

TBrowseForm::TTreeUpdate::~TTreeUpdate() {
  FForm.FTree->setUpdatesEnabled(true);
  // Only the end of the outermost update runs the postponed work, once however many requests came.
  // The flag is cleared before UpdateList, so that an update opened inside it does not start the
  // work again.
  if (--FForm.FUpdating == 0 && FForm.FUpdateRequired) {
    FForm.FUpdateRequired = false;
    FForm.UpdateList();
  }
}

void TBrowseForm::RequestListUpdate(QTreeWidgetItem* node) {
  // The last node asked for wins: several requests inside one TTreeUpdate lead to one fill, for
  // the latest node.
  FUpdateNode = node;
  if (FUpdating > 0)
    FUpdateRequired = true;
  else
    UpdateList();
}

void TBrowseForm::UpdateList() {
  if (FUpdateNode == nullptr) return;
  UpdateLocationInput(FUpdateNode);
  FillList(FUpdateNode);
  ShowLocationPreview();
  UpdateCaption();
}

// To be called after a change to FListItems: the model is told its row count here and would
// otherwise go on showing the old rows.
void TBrowseForm::ListItemsChanged() {
  FListModel->SetRowCount(FListItems->Count());
  FListModel->RowsChanged();
  UpdateStatus();
}

std::vector<int> TBrowseForm::SelectedRows() const {
  // By index, not by whole rows: the thumbnail view selects only the first of the model's columns.
  std::vector<int> rows;
  for (const QModelIndex& index : FThumbnailView->selectionModel()->selectedIndexes()) rows.push_back(index.row());
  // A row selected across three columns turns up three times, as 4, 4, 4, and is reduced to one 4.
  // DeleteItems relies on the ascending order to find the topmost row.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void TBrowseForm::UpdateCaption() {
  // A free window names the listed node; a dialog shows its replacement caption if it has one, or
  // else what it selects or saves, with a null filter read as the parameter type.
  if (FModal == TBrowseModalStyle::bmModeless) {
    setWindowTitle(FListTreeNode != nullptr ? kBrowsingCaption + FListTreeNode->text(0) : QString(kBrowserCaption));
  } else if (!FReplaceCaption.empty()) {
    setWindowTitle(QString::fromStdString(FReplaceCaption));
  } else {
    const TFileType* kind = FVisibleFiles != nullptr ? FVisibleFiles : &FileTypeList().FileTypes(TFileTypeId::fiParameters);
    const char* verb = FModal == TBrowseModalStyle::bmOpen ? "Select " : "Save ";
    setWindowTitle(QString::fromStdString(verb + kind->EntryCaption()));
  }
}

// ---- status bar ----

void TBrowseForm::CreateStatusPanels() {
  // UpdateStatus addresses the panels by position: 0 is the count, 1 the sizes.
  StatusBar().AddPanel({{}, ScaleDpi(*this, kCountPanelWidth)});
  StatusBar().AddPanel({{}, ScaleDpi(*this, kSizePanelWidth)});
  UpdateStatus();
}

void TBrowseForm::UpdateStatus() {
  TAdvStatusBar& bar = StatusBar();
  // Updates also arrive before the panels exist or while the bar belongs to another owner; the bar
  // is then left alone.
  if (bar.PanelCount() < 2 || StatusBarOwner() != TStatusBarOwner::sboDocument) return;
  const std::vector<int> selected = SelectedRows();
  const std::string count = selected.empty() ? ItemCountText(FListItems->Count())
                                             : SelectedCountText(static_cast<int>(selected.size()));
  std::string sizes;
  if (FListStyle == TBrowseListStyle::lsFolder) {
    // Files carry a kind; folders do not count.
    double total = 0;
    const auto add = [&](int row) {
      const TVirtualListItem& item = FListItems->Items(row);
      if (item.ItemType() != nullptr) total += item.Float1();
    };
    // With nothing selected the total covers the whole folder and goes out with the free disk
    // space; otherwise it covers the selection alone.
    if (selected.empty()) {
      for (int row = 0; row < FListItems->Count(); ++row) add(row);
      sizes = FolderSizeText(total, static_cast<double>(FreeDiskSpace(FLocation)));
    } else {
      for (int row : selected) add(row);
      sizes = " " + FormatSize(total);
    }
  }
  // A panel is set only when its text differs, and keeps its width, which spares needless updates
  // while a selection is being changed.
  for (const auto& [index, text] : {std::pair{0, count}, std::pair{1, sizes}})
    if (bar.Panel(index).Text.toStdString() != text)
      bar.SetPanel(index, {QString::fromStdString(text), bar.Panel(index).Width});
}

// ---- help ----

void TBrowseForm::ShowHelp() {
  ShowHelpPage(kHelpBrowsersTopic);
}

// ---- the windows ----

TBrowseForm* ShowBrowser() {
  auto* form = CreateDocumentForm<TBrowseForm>();
  form->show();
  return form;
}

TBrowseForm* BrowseFile(const TFileType* fileKind, const std::string& fileName, const std::string& entry) {
  TBrowseForm* form = ShowBrowser();
  form->SetVisibleFiles(fileKind);
  form->SetFileName(fileName);
  form->SetEntry(entry);
  return form;
}

void TBrowseForm::Duplicate() {
  TBrowseForm* copy = ShowBrowser();
  copy->SetVisibleFiles(FVisibleFiles);
  copy->SetLibraryOnly(FLibraryOnly);
  copy->SetViewStyle(FViewStyle);
  // The location comes last, so that it is opened under the copied filter, library setting and
  // view.
  copy->SetLocation(FLocation);
}

}  // namespace zt
