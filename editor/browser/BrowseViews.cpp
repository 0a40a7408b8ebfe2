/*
 * Provides the model and the drawing behind the browser's tree, thumbnail and details views. The
 * model reads captions, pictures and marks from the shared item store on request, and the views'
 * delegate draws them, adding marks, ghosting and drop highlights. SetStyle picks the columns,
 * while SetRowCount says how many of the store's items are shown, so the store has to be filled
 * before the count is raised. Edited labels leave through the delegate's handler and do not reach
 * the model while one is set.
 */
#include "editor/browser/BrowseViews.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <cmath>

#include "editor/browser/BrowseImages.h"

namespace zt {
namespace {

constexpr int kTreeItemHeight = 20;
constexpr double kCutOpacity = 0.5;

// Restores the painter's state on every path.
class TPainterStateGuard {
 public:
  explicit TPainterStateGuard(QPainter& painter) : FPainter(painter) { FPainter.save(); }
  ~TPainterStateGuard() { FPainter.restore(); }
  TPainterStateGuard(const TPainterStateGuard&) = delete;
  TPainterStateGuard& operator=(const TPainterStateGuard&) = delete;

 private:
  QPainter& FPainter;
};

// Draws the rating mark over the picture of the first column, and cut items at half opacity. In the thumbnail
// view an item's thumbnail picture, which carries its mark, takes the picture's place.
class TOverlayDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool Thumbnails = false;

  // Puts the thumbnail in as the icon, so that layout and painting reserve its size. Sizes are
  // rounded up: 100 pixels at a ratio of 1.5 are 66.7 units and reserve 67, so the picture is not
  // cut off.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const QPixmap thumbnail = Thumbnail(index);
    if (thumbnail.isNull()) return;
    const QSizeF size = thumbnail.deviceIndependentSize();
    option->icon = QIcon(thumbnail);
    option->decorationSize = QSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Restores the opacity on both ways out, including the early return for thumbnails; otherwise
    // later items would be drawn ghosted too.
    const TPainterStateGuard state(*painter);
    if (index.data(brCut).toBool()) painter->setOpacity(kCutOpacity);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // A drop target borrows the selected look for this drawing only; the selection itself does not
    // change.
    if (index.data(brDropTarget).toBool()) item.state |= QStyle::State_Selected;
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // A thumbnail is drawn pixel for pixel rather than as an icon scaled to a size in whole units.
    const QPixmap thumbnail = Thumbnail(index);
    // The style then draws text and background without a scaled copy. The decoration size set in
    // initStyleOption stays, so the rectangle below still fits the thumbnail.
    if (!thumbnail.isNull()) item.icon = QIcon();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    const QRect picture = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, widget);
    if (!thumbnail.isNull()) return painter->drawPixmap(picture.topLeft(), thumbnail);
    // A role that was not set reads as 0, which is the recommended mark, so items without a mark
    // must carry -1.
    const int overlay = index.data(brOverlay).toInt();
    if (index.column() == 0 && (overlay == 0 || overlay == 1)) DrawBrowseImage(*painter, picture, -1, overlay);
  }

  // An edited label goes to the window, which renames what it names.
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // Without a handler, or with another kind of editor, the text takes Qt's usual way into the
    // model.
    const auto* line = qobject_cast<QLineEdit*>(editor);
    if (OnLabelEdited && line != nullptr)
      OnLabelEdited(index, line->text());
    else
      QStyledItemDelegate::setModelData(editor, model, index);
  }

  TLabelEditedEvent OnLabelEdited;

 private:
  QPixmap Thumbnail(const QModelIndex& index) const {
    // Null unless the view shows thumbnails, which sends the tree and the details down the
    // ordinary icon path.
    return Thumbnails ? index.data(brThumbnail).value<QPixmap>() : QPixmap();
  }
};

}  // namespace

void SetLabelEditedHandler(QAbstractItemView& view, TLabelEditedEvent handler) {
  // Views with another delegate are left alone. The delegate class declares no Q_OBJECT, so
  // qobject_cast could not be used here.
  if (auto* delegate = dynamic_cast<TOverlayDelegate*>(view.itemDelegate())) delegate->OnLabelEdited = std::move(handler);
}

// The tables are static, so the returned reference stays valid. Their order has to match the
// store: column 0 is the caption and column n is subitem n - 1.
const std::vector<TColumnData>& StyleColumns(TBrowseListStyle style) {
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  static const std::vector<TColumnData> kNone;
  static const std::vector<TColumnData> kComputer = {
      {"Name", 200, left}, {"Type", 90, left}, {"Total Size", 80, right}, {"Free Space", 80, right}};
  static const std::vector<TColumnData> kFolder = {
      {"Name", 200, left}, {"Size", 80, right}, {"Type", 90, left}, {"Modified", 100, left}};
  static const std::vector<TColumnData> kParameters = {{"Title", 200, left}, {"Identifier", 80, left},
                                                       {"Type", 80, left},   {"Author", 90, left},
                                                       {"Date", 80, left},   {"Comments", 200, left}};
  static const std::vector<TColumnData> kEntries = {
      {"Title", 200, left}, {"Identifier", 80, left}, {"Type", 80, left}, {"Comments", 200, left}};
  switch (style) {
    case TBrowseListStyle::lsComputer:
      return kComputer;
    case TBrowseListStyle::lsFolder:
      return kFolder;
    case TBrowseListStyle::lsParameters:
      return kParameters;
    case TBrowseListStyle::lsGradient:
    case TBrowseListStyle::lsFormula:
      return kEntries;
    case TBrowseListStyle::lsNone:
      break;
  }
  return kNone;
}

TBrowseItemModel::TBrowseItemModel(TVirtualListItems& items, QObject* parent)
    : QAbstractTableModel(parent), FItems(items) {}

// The reset makes the views drop their selection and current item. FRowCount is kept, so a
// different number of rows needs its own SetRowCount.
void TBrowseItemModel::SetStyle(TBrowseListStyle style) {
  beginResetModel();
  FStyle = style;
  FDropRow = -1;
  endResetModel();
}

void TBrowseItemModel::SetRowCount(int count) {
  // Qt takes inclusive ranges and needs the count to change between begin and end. Going from 5
  // rows to 3 removes rows 3 to 4, and going from 3 to 5 inserts the same range.
  if (count < FRowCount) {
    beginRemoveRows({}, count, FRowCount - 1);
    FRowCount = count;
    endRemoveRows();
  } else if (count > FRowCount) {
    beginInsertRows({}, FRowCount, count - 1);
    FRowCount = count;
    endInsertRows();
  }
}

void TBrowseItemModel::SetDropTarget(int row) {
  if (row == FDropRow) return;
  const int old = FDropRow;
  FDropRow = row;
  // Both rows are redrawn, the old one to lose its highlight and the new one to gain it.
  // RowChanged skips -1.
  for (int changed : {old, row}) RowChanged(changed);
}

void TBrowseItemModel::RowChanged(int row) {
  if (row >= 0 && row < FRowCount) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TBrowseItemModel::RowsChanged() {
  if (FRowCount > 0) emit dataChanged(index(0, 0), index(FRowCount - 1, columnCount() - 1));
}

// The model is a flat table, so a valid parent has no rows.
int TBrowseItemModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRowCount; }

int TBrowseItemModel::columnCount(const QModelIndex& parent) const {
  // The thumbnails show the first column even without a style.
  return parent.isValid() ? 0 : std::max<int>(1, static_cast<int>(StyleColumns(FStyle).size()));
}

QVariant TBrowseItemModel::data(const QModelIndex& index, int role) const {
  // Checked against the store as well, so a row it does not hold gives an empty value instead of
  // reading past its end.
  if (!index.isValid() || index.row() >= FRowCount || index.row() >= FItems.Count()) return {};
  const TVirtualListItem& item = FItems.Items(index.row());
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if (column == 0) return item.Caption();
      // Items may have fewer subitems than the style has columns; with two subitems, column 3
      // stays blank.
      return column - 1 < item.SubItems().size() ? item.SubItems()[column - 1] : QString();
    case Qt::DecorationRole:
      // Picture indexes outside the image range give no icon.
      if (column == 0 && item.ImageIndex() >= 0 && item.ImageIndex() < kBrowseImageCount)
        return BrowseIcon(item.ImageIndex());
      return {};
    case Qt::TextAlignmentRole: {
      const auto& columns = StyleColumns(FStyle);
      if (column < static_cast<int>(columns.size())) return static_cast<int>(columns[column].Alignment);
      return {};
    }
    case brImage:
      return item.ImageIndex();
    case brOverlay:
      return item.OverlayIndex();
    case brCut:
      return item.Cut();
    case brDropTarget:
      return index.row() == FDropRow;
    case brThumbnail:
      // Only the first column carries a thumbnail, and the window's callback builds it.
      if (column != 0 || !OnThumbnail) return {};
      return OnThumbnail(item.ThumbnailIndex(), item.ImageIndex(), item.OverlayIndex());
    default:
      return {};
  }
}

QVariant TBrowseItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const auto& columns = StyleColumns(FStyle);
  // Also covers the one column that columnCount reports without a style, which has no caption to
  // return.
  if (orientation != Qt::Horizontal || section >= static_cast<int>(columns.size())) return {};
  if (role == Qt::DisplayRole) return QString::fromUtf8(columns[section].Caption);
  if (role == Qt::TextAlignmentRole) return static_cast<int>(columns[section].Alignment);
  return {};
}

Qt::ItemFlags TBrowseItemModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Labels of the first column can be edited (renaming acts on the result); items can be dragged.
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (index.column() == 0) flags |= Qt::ItemIsEditable;
  return flags;
}

TBrowseTreeView::TBrowseTreeView(QWidget* parent) : TAdvTreeView(parent) {
  setHeaderHidden(true);
  setRootIsDecorated(false);
  // With no edit triggers, a label is edited only when code asks for it, not by a click or a key.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new TOverlayDelegate(this));
  setIconSize(QSize(kSmallBrowseImageSize, kSmallBrowseImageSize));
  // Lets Qt measure one row for all of them; the style sheet below fixes that height.
  setUniformRowHeights(true);
  setStyleSheet(QString("QTreeView::item { height: %1px; }").arg(kTreeItemHeight));
}

TBrowseListView::TBrowseListView(QWidget* parent) : TBrowseItemView(parent) {
  setViewMode(QListView::IconMode);
  setResizeMode(QListView::Adjust);
  // Static keeps the user from moving items about in the grid.
  setMovement(QListView::Static);
  setWrapping(true);
  // Qt then reuses one measured size for the whole grid, so thumbnails have to share the same
  // size.
  setUniformItemSizes(true);
  setIconSize(QSize(kLargeBrowseImageSize, kLargeBrowseImageSize));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* delegate = new TOverlayDelegate(this);
  // Only this view turns thumbnails on; it has to be set for the delegate to ask the model for
  // them.
  delegate->Thumbnails = true;
  setItemDelegate(delegate);
}

TBrowseReportView::TBrowseReportView(QWidget* parent) : TBrowseItemView(parent) {
  setItemsExpandable(false);
  setAllColumnsShowFocus(true);
  setIconSize(QSize(kSmallBrowseImageSize, kSmallBrowseImageSize));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new TOverlayDelegate(this));
  // Keeps the last column at its own width instead of filling the view.
  header()->setStretchLastSection(false);
  // Needed for the header to report clicks on its columns.
  header()->setSectionsClickable(true);
}

}  // namespace zt
