/*
 * Builds the timeline window's widgets in code and keeps a Qt tree view, a timeline view and a key
 * bar in step over one shared set of nodes. A fractal change reaches Refresh, which updates the
 * node tree, then the model, and then hands the nodes of the visible tree rows to the view and on
 * to the bar. Row numbers in the view are positions among the visible tree rows, so expanding or
 * collapsing has to rebuild that list. Focus and scrolling run both ways between tree and view,
 * while edits go back to the fractal through paired callbacks.
 */
#include "tools/animation/TimelineToolForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/widgets/AdvImageList.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/HelpContexts.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "controls/UIUtilities.h"
#include "document/InteractiveFractal.h"
#include "foundation/ScopeExit.h"
#include "shell/fractal/FractalManager.h"
#include "shell/MenuImages.h"
#include "shell/ToolFormControls.h"
#include "shell/ToolWindowServices.h"
#include "tools/animation/TimelineAxis.h"
#include "tools/animation/TimelineBar.h"
#include "tools/animation/TimelineTree.h"
#include "tools/animation/TimelineView.h"
#include "values/Animation.h"

namespace zt {

namespace {

// Design sizes at 96 DPI: the buttons above the tree, and the room between the caption label and the bar.
constexpr int kTimelineToolFormButtonSize = 26;
constexpr int kButtonTop = 1;
constexpr int kCaptionGap = 8;
constexpr int kBevelWidth = 8;
// A group number that no other button here uses, so pressing the insert button releases none of
// its neighbours.
constexpr int kInsertGroup = 1;

}  // namespace

// Takes the width from the base class, which measures the caption, and replaces only the height.
// The height must equal the one given to FView->SetItemHeight, or the rows of tree and view drift
// apart.
QSize TTimelineToolForm::TRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width(), ScaleDpi(FForm, kRowHeight)};
}

// The order matters: the connections need the widgets, ConnectTree needs the selection model that
// setModel made in CreateControls, and Refresh touches the menu items as well as the buttons.
TTimelineToolForm::TTimelineToolForm(TToolConfig& config, TToolPanel* panel)
    : TContextualToolForm(config, panel), FRoot(std::make_unique<TFractalTimelineNode>()) {
  setObjectName("TimelineToolForm");
  setWindowTitle("Timeline");
  CreateControls();
  CreatePopupMenu();
  ConnectTree();
  ConnectView();
  // The design sizes are for the client area, so the form's own margins are added on top of them.
  const QMargins margins = contentsMargins();
  resize(ScaleDpi(*this, kClientWidth) + margins.left() + margins.right(),
         ScaleDpi(*this, kClientHeight) + margins.top() + margins.bottom());
  setMinimumSize(ScaleDpi(*this, kMinClientWidth) + margins.left() + margins.right(),
                 ScaleDpi(*this, kMinClientHeight) + margins.top() + margins.bottom());
  FractalManager().Subscribe(TNotifyEvent::Of<&TTimelineToolForm::FractalEvent>(this),
                             TFractalEvents{TFractalEvent::feChange}, nullptr);
  // Moves the splitter now, but only returns the zoom, which has to wait until Refresh has given
  // the view its frame count.
  const int frameScale = ReadSettings();
  ArrangeBottom();
  Refresh();
  // Kept within the bounds of the axis the document gives the view.
  FView->SetFrameScale(frameScale);
}

TTimelineToolForm::~TTimelineToolForm() {
  // Comes first, while the splitter and the view still hold the values to be stored.
  StoreSettings();
  FractalManager().Unsubscribe(TNotifyEvent::Of<&TTimelineToolForm::FractalEvent>(this));
  // The tree view, the view and the bar go with the form after the model and the nodes; none of them may meet a
  // row or node on its way.
  FTree->setModel(nullptr);
  // With the model already detached, the tree view does not react to the rows vanishing here.
  FModel.Refresh(nullptr);
  FView->SetCount(0);
  FBar->UpdateBar({});
}

// Creates the widgets from top to bottom: button panel, splitter with tree and view, bottom panel.
// The tree must be added to the splitter before the view, since the sizes and stretch factors go
// by that order.
void TTimelineToolForm::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The buttons above the tree; the ruler is placed beside them by the view, level with its client area.
  FTopPanel = new QWidget(this);
  FTopPanel->setFixedHeight(ScaleDpi(*this, kPanelHeight));
  layout->addWidget(FTopPanel);
  FInsertButton = NewToolButton(*FTopPanel, "InsertButton", "Insert Key (Ins)", kImageTimelineInsertKey, 3700);
  // A group of its own that may have no button down makes this a toggle; SetInsertDown sets its
  // state.
  FInsertButton->SetGroupIndex(kInsertGroup);
  FInsertButton->SetAllowAllUp(true);
  FDeleteButton = NewToolButton(*FTopPanel, "DeleteButton", "Delete Selection (Del)", kImageTimelineDeleteSelection, 3701);
  auto* bevel = new TAdvBevel(FTopPanel);
  bevel->setFrameShape(QFrame::VLine);
  bevel->setFrameShadow(QFrame::Sunken);
  FZoomInButton = NewToolButton(*FTopPanel, "ZoomInButton", "Zoom In", kImageTimelineZoomIn, 3702);
  FZoomOutButton = NewToolButton(*FTopPanel, "ZoomOutButton", "Zoom Out", kImageTimelineZoomOut, 3703);
  FResetViewButton = NewToolButton(*FTopPanel, "ResetViewButton", "Reset View", kImageTimelineResetView, 3704);
  const int button = ScaleDpi(*this, kTimelineToolFormButtonSize);
  const int top = ScaleDpi(*this, kButtonTop);
  // Running x position of the button row. At 96 DPI Insert and Delete start at 0 and 26, the bevel
  // at 52, and the zoom buttons at 60, 86 and 112, so the row ends at 138.
  int left = 0;
  for (TAdvSpeedButton* control : {FInsertButton, FDeleteButton}) {
    control->setGeometry(left, top, button, button);
    left += button;
  }
  bevel->setGeometry(left, top, ScaleDpi(*this, kBevelWidth), button);
  left += ScaleDpi(*this, kBevelWidth);
  for (TAdvSpeedButton* control : {FZoomInButton, FZoomOutButton, FResetViewButton}) {
    control->setGeometry(left, top, button, button);
    left += button;
  }

  // The tree and the view side by side.
  FPanel = new QFrame(this);
  static_cast<QFrame*>(FPanel)->setFrameStyle(QFrame::Box | QFrame::Plain);
  layout->addWidget(FPanel, 1);
  auto* panelLayout = new QHBoxLayout(FPanel);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  FSplitter = new QSplitter(Qt::Horizontal, FPanel);
  FSplitter->setOpaqueResize(true);
  FSplitter->setChildrenCollapsible(false);
  panelLayout->addWidget(FSplitter);
  FTree = new QTreeView(FSplitter);
  FTree->setObjectName("Tree");
  FTree->setHeaderHidden(true);
  FTree->setFrameShape(QFrame::NoFrame);
  // Lets the tree measure one row and use its height for the rest, which holds because
  // TRowDelegate gives a fixed height.
  FTree->setUniformRowHeights(true);
  // The delegate is a child of the form; a Qt view does not take ownership of its delegate.
  FTree->setItemDelegate(new TRowDelegate(*this));
  FTree->setIndentation(ScaleDpi(*this, kIndent));
  FTree->setAnimated(true);
  FTree->setAutoScroll(true);
  // Per-pixel scrolling makes the scroll bar's value a pixel offset, the unit exchanged with the
  // view's scroll offset.
  FTree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  FTree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Hidden but still working: the bar keeps the scroll value that the two scroll connections read
  // and set.
  FTree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always shown, so that the height of the tree's viewport does not change when captions grow or
  // shrink.
  FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  // One column as wide as its widest row, so that long captions scroll sideways instead of being cut.
  FTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  FTree->header()->setStretchLastSection(false);
  if (const TAdvImageList* images = MainFormMenuImages())
    FTree->setIconSize(QSize(images->Width(), images->Height()));
  // Also creates the selection model that ConnectTree connects to; setting another model later
  // would leave that connection on the old one.
  FTree->setModel(&FModel);
  SetHelpContext(*FTree, 3705);
  FView = new TTimelineView(FSplitter);
  FView->setObjectName("View");
  FView->SetItemHeight(ScaleDpi(*this, kRowHeight));
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  SetHelpContext(*FView, 3706);
  // Extra width from resizing the window goes to the view, and the tree keeps its width.
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  FSplitter->setSizes({ScaleDpi(*this, kTreeWidth), ScaleDpi(*this, kClientWidth - kTreeWidth)});
  // The view makes its ruler beside itself; it belongs above the view, level with the buttons.
  FRuler = new TTimelineRuler(*FView);
  // Changing the parent hides a widget in Qt, hence the explicit show below.
  FRuler->setParent(FTopPanel);
  FRuler->setGeometry(FRuler->x(), 0, FRuler->width(), FTopPanel->height());
  FRuler->show();
  // A narrow tree leaves the buttons their place above the ruler.
  FRuler->lower();
  SetHelpContext(*FRuler, 3715);

  // The focused row's caption and the key editors.
  FBottomPanel = new QWidget(this);
  FBottomPanel->setFixedHeight(ScaleDpi(*this, kPanelHeight));
  layout->addWidget(FBottomPanel);
  FCaptionLabel = new TAdvLabel(FBottomPanel);
  FCaptionLabel->setObjectName("CaptionLabel");
  FCaptionLabel->SetShowAccelChar(false);
  FCaptionLabel->SetClipStyle(TClipStyle::csEndEllipsis);
  FCaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont bold = FCaptionLabel->font();
  bold.setBold(true);
  FCaptionLabel->setFont(bold);
  FBar = new TTimelineBar(FBottomPanel);
  SetHelpContext(*FBar, 3707);

  FInsertButton->OnClick = [this] { InsertButtonClick(); };
  FDeleteButton->OnClick = [this] { FView->DeleteSelection(); };
  FZoomInButton->OnClick = [this] { FView->ZoomIn(); };
  FZoomOutButton->OnClick = [this] { FView->ZoomOut(); };
  FResetViewButton->OnClick = [this] { FView->ResetView(); };
  // Reports moves of the handle by the user; setSizes does not send this signal, so the
  // constructor calls ArrangeBottom itself after reading the settings.
  QObject::connect(FSplitter, &QSplitter::splitterMoved, this, [this] { ArrangeBottom(); });
}

// One menu serves both the tree and the view. Copy and Paste work at FPopupPoint, which PopupAt
// stores just before the menu opens; the other commands ignore the point.
void TTimelineToolForm::CreatePopupMenu() {
  FPopupMenu = new QMenu(this);
  QMenu& menu = *FPopupMenu;
  FInsertItem = &NewToolMenuItem(menu, *this, "InsertItem", "&Insert Key", kImageTimelineInsertKey, [this] { InsertButtonClick(); });
  // Qt flips a checkable item by itself when it is chosen; InsertButtonClick then sets the mark
  // from the view's real state.
  FInsertItem->setCheckable(true);
  FDeleteItem = &NewToolMenuItem(menu, *this, "DeleteItem", "&Delete Selection", kImageTimelineDeleteSelection,
                                 [this] { FView->DeleteSelection(); });
  menu.addSeparator();
  FCopyItem = &NewToolMenuItem(menu, *this, "CopyItem", "&Copy", kImageCopy, [this] { FView->CopyAtPos(FPopupPoint); });
  FPasteItem = &NewToolMenuItem(menu, *this, "PasteItem", "&Paste", kImagePaste, [this] { FView->PasteAtPos(FPopupPoint); });
  menu.addSeparator();
  FZoomInItem = &NewToolMenuItem(menu, *this, "ZoomInItem", "&Zoom In", kImageTimelineZoomIn, [this] { FView->ZoomIn(); });
  FZoomOutItem = &NewToolMenuItem(menu, *this, "ZoomOutItem", "Zoom &Out", kImageTimelineZoomOut, [this] { FView->ZoomOut(); });
  FResetViewItem = &NewToolMenuItem(menu, *this, "ResetViewItem", "&Reset View", -1, [this] { FView->ResetView(); });
  const auto popup = [this](QWidget& control) {
    QObject::connect(&control, &QWidget::customContextMenuRequested, this, [this, &control](QPoint pos) {
      // A scroll area such as the tree reports the position relative to its viewport, not to its
      // frame.
      QWidget* source = &control == FTree ? FTree->viewport() : &control;
      const QPoint global = source->mapToGlobal(pos);
      // Going through global coordinates turns a point over the tree into one left of the view at
      // the same height, which is enough to find the row. It must precede popup, so the menu opens
      // with Copy and Paste already enabled or disabled.
      PopupAt(FView->viewport()->mapFromGlobal(global));
      FPopupMenu->popup(global);
    });
  };
  popup(*FTree);
  popup(*FView);
}

// Looks up the active fractal at the moment of the call and does nothing when there is none, so
// the view's callbacks need no check of their own.
template <class TAction>
void TTimelineToolForm::WithFractal(TAction action) {
  if (TInteractiveFractal* fractal = Fractal()) action(*fractal);
}

// The callbacks come in pairs: OnEditing opens the history block that OnEdit closes, and
// OnUpdating begins the update that OnUpdate ends with its description. Both halves look up the
// active fractal separately, so a pair relies on the same fractal being active throughout.
void TTimelineToolForm::ConnectView() {
  FView->OnClick = [this] { ViewClick(); };
  FView->OnEditing = [this] { WithFractal([](TInteractiveFractal& fractal) { fractal.BeginHistoryBlock(); }); };
  FView->OnEdit = [this] { WithFractal([](TInteractiveFractal& fractal) { fractal.EndHistoryBlock(); }); };
  FView->OnUpdating = [this] { WithFractal([](TInteractiveFractal& fractal) { fractal.BeginUpdate(); }); };
  FView->OnUpdate = [this](const std::string& description) {
    WithFractal([&](TInteractiveFractal& fractal) { fractal.EndUpdate(description); });
  };
  // Counterpart of the valueChanged connection in ConnectTree. The two do not chase each other,
  // because a Qt scroll bar sends no signal when set to the value it already has.
  FView->OnScroll = [this] { FTree->verticalScrollBar()->setValue(FView->ScrollOffset()); };
  // The bar takes over the handlers as they are now, so the view's must be assigned first.
  FBar->OnUpdating = FView->OnUpdating;
  FBar->OnUpdate = FView->OnUpdate;
}

void TTimelineToolForm::ConnectTree() {
  QObject::connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex& current) { TreeChange(current); });
  QObject::connect(FTree, &QTreeView::expanded, this, [this] { TreeExpanded(); });
  QObject::connect(FTree, &QTreeView::collapsed, this, [this](const QModelIndex& row) { TreeCollapsed(row); });
  QObject::connect(FTree->verticalScrollBar(), &QScrollBar::valueChanged, this,
                   [this](int value) { FView->SetScrollOffset(value); });
  // The root row starts expanded.
  QObject::connect(&FModel, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent) {
    if (!parent.isValid()) FTree->expand(FModel.index(0, 0));
  });
}

// The sender is not needed, since Refresh asks for the active fractal itself.
void TTimelineToolForm::FractalEvent(TObject*) { Refresh(); }

// The two branches run in opposite order. With a fractal the nodes are updated first and the model
// is then brought in line with them; without one the model lets go of its rows before the nodes
// lose their data. Copy and Paste are left out here, because PopupAt decides about them each time
// the menu opens.
void TTimelineToolForm::Refresh() {
  TInteractiveFractal* fractal = Fractal();
  const bool valid = fractal != nullptr;
  for (TAdvSpeedButton* button : {FInsertButton, FDeleteButton, FZoomInButton, FZoomOutButton, FResetViewButton})
    button->setEnabled(valid);
  for (QAction* item : {FInsertItem, FDeleteItem, FZoomInItem, FZoomOutItem, FResetViewItem}) item->setEnabled(valid);
  FRuler->setVisible(valid);
  if (valid) {
    SetFormCaption(*this, "Timeline", fractal->Caption());
    // Updates existing nodes in place, so rows that stay keep their selection.
    FRoot->Update(fractal);
    {
      // One repaint for all the rows that come and go.
      FTree->setUpdatesEnabled(false);
      // Turns painting back on at the end of the block, even when the model's refresh throws.
      TScopeExit enableUpdates([&] { FTree->setUpdatesEnabled(true); });
      FModel.Refresh(FRoot.get());
    }
    FView->SetFrameCount(fractal->AnimationController().FrameCount());
    UpdateRows();
    // When no row has the focus yet, the view starts on row 0, which is the fractal itself.
    if (FView->ItemIndex() < 0 && FView->Count() > 0) FView->SetItemIndex(0);
    FView->update();
  } else {
    SetFormCaption(*this, "Timeline", "");
    FModel.Refresh(nullptr);
    FRoot->Update(nullptr);
    FView->SetCount(0);
    FCaptionLabel->SetCaption("");
  }
  UpdateBar();
}

// ---- rows ----

QModelIndex TTimelineToolForm::VisibleRow(int index) const {
  QModelIndex row = FModel.index(0, 0);
  for (int i = 0; i < index && row.isValid(); ++i) row = FTree->indexBelow(row);
  return row;
}

// Inverse of VisibleRow, found by the same walk. Gives -1 for a row hidden under a collapsed
// parent, and for an invalid index.
int TTimelineToolForm::VisibleIndexOf(const QModelIndex& row) const {
  int index = 0;
  for (QModelIndex at = FModel.index(0, 0); at.isValid(); at = FTree->indexBelow(at), ++index)
    if (at == row) return index;
  return -1;
}

// Hands the view plain pointers to nodes that FRoot owns. It has to run again whenever rows come,
// go, open or close, or the view's row numbers no longer match the tree's.
void TTimelineToolForm::UpdateRows() {
  std::vector<TTimelineNode*> nodes;
  for (QModelIndex row = FModel.index(0, 0); row.isValid(); row = FTree->indexBelow(row))
    nodes.push_back(FModel.Node(row));
  // The count is set before the items, so that a slot exists for every index filled below.
  FView->SetCount(static_cast<int>(nodes.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i) FView->SetItem(static_cast<int>(i), nodes[i]);
}

// Reads the rows back from the view, so UpdateRows must have run first.
void TTimelineToolForm::UpdateBar() {
  std::vector<TTimelineNode*> rows;
  for (int i = 0; i < FView->Count(); ++i) rows.push_back(FView->Item(i));
  FBar->UpdateBar(rows);
}

// Carries the tree's focus over to the view. After a click in the view this sets the same row
// number again, since VisibleIndexOf undoes VisibleRow.
void TTimelineToolForm::TreeChange(const QModelIndex& current) {
  // There is no current row once the model has been emptied; Refresh clears the caption in that
  // case.
  if (!current.isValid()) return;
  FView->SetItemIndex(VisibleIndexOf(current));
  FCaptionLabel->SetCaption(QString::fromStdString(FModel.Node(current)->Caption()));
  UpdateBar();
}

void TTimelineToolForm::TreeExpanded() { UpdateRows(); }

void TTimelineToolForm::TreeCollapsed(const QModelIndex& row) {
  // Has to come before the focus moves, because setCurrentIndex leads to TreeChange, which gives
  // the view a row number counted among the rows that are left.
  UpdateRows();
  // A focused row that went out of sight hands the focus to the collapsed one.
  for (QModelIndex up = FTree->currentIndex().parent(); up.isValid(); up = up.parent()) {
    if (up == row) {
      FTree->setCurrentIndex(row);
      break;
    }
  }
  // Hidden rows keep no selection.
  const auto deselect = [this](const auto& self, const QModelIndex& parent) -> void {
    for (int i = 0; i < FModel.rowCount(parent); ++i) {
      const QModelIndex child = FModel.index(i, 0, parent);
      FModel.Node(child)->SetSelected(TTimelineNodeSelected::tsNone);
      self(self, child);
    }
  };
  deselect(deselect, row);
  FView->update();
}

// Moves the tree's focus to the clicked row, which updates the caption through TreeChange.
void TTimelineToolForm::ViewClick() {
  const QModelIndex row = VisibleRow(FView->ItemIndex());
  if (row.isValid()) FTree->setCurrentIndex(row);
  // Needed even though TreeChange does this too: a click in the row that already has the focus
  // sends no currentChanged, yet it may have changed the selected keys.
  UpdateBar();
  // A key inserted by a click ends insert mode.
  SetInsertDown(FView->Inserting());
}

// ---- commands ----

void TTimelineToolForm::PopupAt(QPoint viewPoint) {
  FPopupPoint = viewPoint;
  const bool valid = FractalValid();
  FCopyItem->setEnabled(valid && FView->CanCopyAtPos(viewPoint));
  FPasteItem->setEnabled(valid && FView->CanPasteAtPos(viewPoint));
}

void TTimelineToolForm::SetInsertDown(bool value) {
  FInsertButton->SetDown(value);
  FInsertItem->setChecked(value);
}

// Both the button and the menu item come here. The state is read back from the view after the
// change, so the view decides what both of them show.
void TTimelineToolForm::InsertButtonClick() {
  FView->SetInserting(!FView->Inserting());
  SetInsertDown(FView->Inserting());
}

bool TTimelineToolForm::FormShortCut(int key, Qt::KeyboardModifiers modifiers) {
  // Insert and Delete on the numeric keypad carry this flag and would otherwise fail the test for
  // no modifiers.
  modifiers &= ~Qt::KeypadModifier;
  if (key == Qt::Key_T && modifiers == Qt::ControlModifier) {
    CloseByUser();
    return true;
  }
  QWidget* focus = focusWidget();
  // Either the scroll area or its viewport may hold the focus. When it is in the bar's editors,
  // Insert and Delete are left to them.
  const bool inRows = focus == FTree || focus == FTree->viewport() || focus == FView || focus == FView->viewport();
  if (!inRows || modifiers != Qt::NoModifier) return false;
  if (key == Qt::Key_Insert) {
    // With the button disabled the key does nothing, but it still counts as taken.
    if (FInsertButton->isEnabled()) InsertButtonClick();
    return true;
  }
  if (key == Qt::Key_Delete) {
    if (FDeleteButton->isEnabled()) FView->DeleteSelection();
    return true;
  }
  return false;
}

// Offers the event to FKeys first, with FormShortCut as the judge; an event taken there does not
// reach the base class.
bool TTimelineToolForm::event(QEvent* event) {
  if (FKeys.TakeShortcut(event, [this](int key, Qt::KeyboardModifiers modifiers) {
        return FormShortCut(key, modifiers);
      }))
    return true;
  return TContextualToolForm::event(event);
}

// ---- layout ----

void TTimelineToolForm::resizeEvent(QResizeEvent* event) {
  TContextualToolForm::resizeEvent(event);
  ArrangeBottom();
}

// Uses the view's left edge in form coordinates. With the view at x = 145 in a client 517 wide at
// 96 DPI, the label is 137 wide and the bar runs from 145 for 372. The lower limit of 0 prevents
// negative widths when the tree is very narrow.
void TTimelineToolForm::ArrangeBottom() {
  const int left = FView->mapTo(this, QPoint(0, 0)).x();
  FCaptionLabel->setGeometry(0, 0, std::max(left - ScaleDpi(*this, kCaptionGap), 0), FBottomPanel->height());
  FBar->setGeometry(left, 0, std::max(FBottomPanel->width() - left, 0), FBottomPanel->height());
}

// ---- settings ----

int TTimelineToolForm::ReadSettings() {
  // Without a settings manager the splitter stays where CreateControls put it, and the view's
  // current scale is returned unchanged.
  if (UIConfigManager() == nullptr) return FView->FrameScale();
  const auto reader = AutoFormReader(*UIConfigManager(), *this);
  TStructuredSerializer& settings = reader->GetSerializer();
  const int treeWidth = settings.SerializeDpiInteger("TreeWidth", ScaleDpi(*this, kTreeWidth));
  const QList<int> sizes = FSplitter->sizes();
  // Keeps the sum of both sizes: 137 and 380 with a stored width of 200 become 200 and 317. A
  // negative stored width counts as 0.
  FSplitter->setSizes({std::max(treeWidth, 0), sizes.value(0) + sizes.value(1) - std::max(treeWidth, 0)});
  return settings.SerializeInteger("ViewFrameScale", FView->FrameScale());
}

// The names must match those in ReadSettings, and the width has to go through the DPI variant in
// both places.
void TTimelineToolForm::StoreSettings() {
  if (UIConfigManager() == nullptr) return;
  const auto writer = AutoFormWriter(*UIConfigManager(), *this);
  TStructuredSerializer& settings = writer->GetSerializer();
  settings.SerializeDpiInteger("TreeWidth", FTree->width());
  settings.SerializeInteger("ViewFrameScale", FView->FrameScale());
}

void RegisterTimelineToolForm() { RegisterToolWindowClass<TTimelineToolForm>(TToolKind::tkTimeline); }

}  // namespace zt
