// The History tab of the Fractal Properties window: one line per undo step of the document with the step's
// thumbnail and caption; the active step is marked, highlighted and bold and shows the live thumbnail. A click
// returns the document to a step; the right button opens Undo, Redo and Clear History.

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/DrawingRoutines.h"
#include "controls/widgets/ListControls.h"
#include "controls/PainterCanvas.h"
#include "controls/widgets/SmallControls.h"
#include "controls/SystemColors.h"
#include "controls/UIUtilities.h"
#include "document/InteractiveFractal.h"
#include "tools/fractal/FractalToolForm.h"

namespace zt {

namespace {

// Design sizes at 96 DPI.
constexpr int kMarkerColumn = 13;
// Two more than kMarkerColumn, for the one-pixel frame on both sides of a thumbnail. With a widest
// preview of 64 at 96 DPI the frame starts at 13 and is 66 wide, so it ends exactly where the text
// column begins, at 15 + 64 = 79.
constexpr int kTextColumn = 15;
constexpr int kTextIndent = 6;
constexpr int kPreviewSpacing = 4;
// Lines are at least this high, unscaled.
constexpr int kMinHistoryLineHeight = 23;

// Lets the form draw every line, all of one fixed height.
class THistoryDelegate : public QStyledItemDelegate {
 public:
  // The form becomes the delegate's QObject parent and deletes it. This matters because
  // setItemDelegate does not take ownership.
  explicit THistoryDelegate(TFractalToolForm& form) : QStyledItemDelegate(&form), FForm(form) {}
  void SetLineHeight(int value) { FLineHeight = value; }

  // DrawHistoryItem changes the painter's font, pen and brush and leaves them changed, so the save
  // and restore here keep one row's settings from reaching the next.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painter->save();
    FForm.DrawHistoryItem(*painter, index.row(), option.rect, option.widget != nullptr && option.widget->hasFocus());
    painter->restore();
  }
  // Both arguments are ignored, which lets UpdateHistoryPage call this with empty ones to read the
  // current height. The width of 1 keeps the rows from asking for horizontal scrolling.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, FLineHeight}; }

 private:
  TFractalToolForm& FForm;
  int FLineHeight = kMinHistoryLineHeight;
};

// The cast is unchecked: it holds because CreateHistoryPage installs a THistoryDelegate on the
// list, so the page must exist before this is called.
THistoryDelegate& DelegateOf(TAdvListBox& list) { return *static_cast<THistoryDelegate*>(list.itemDelegate()); }

}  // namespace

QImage HistoryThumbPicture() {
  // A right-pointing arrow: purple face, white upper edge, grey lower edge, on silver.
  constexpr int kWidth = 9, kHeight = 15;
  QImage picture(kWidth, kHeight, QImage::Format_RGB32);
  picture.fill(QColor(192, 192, 192));
  for (int y = 0; y < kHeight; ++y) {
    // The last column reached in a row grows by one per row down to the middle and shrinks again:
    // 0 at y = 0, 7 at y = 7, 0 at y = 14. Column 8 therefore stays silver.
    const int reach = kHeight / 2 - std::abs(y - kHeight / 2);
    for (int x = 0; x <= reach && x < kWidth; ++x) {
      // The middle row, y = 7, counts as lower, so the tip of the arrow is grey.
      const bool upper = y < kHeight / 2 && x == reach, lower = y >= kHeight / 2 && x == reach;
      picture.setPixelColor(x, y, upper ? QColor(255, 255, 255) : lower ? QColor(128, 128, 128) : QColor(128, 0, 128));
    }
  }
  return picture;
}

// Swaps the four fixed colours that HistoryThumbPicture paints for the matching system colours.
// Pixels of another colour are kept, and the comparison masks out alpha.
QImage RecolorToSystemColors(const QImage& picture) {
  const struct {
    QRgb From;
    TSystemColor To;
  } kTable[] = {{qRgb(128, 0, 128), TSystemColor::clHighlight},
                {qRgb(128, 128, 128), TSystemColor::clBtnShadow},
                {qRgb(192, 192, 192), TSystemColor::clBtnFace},
                {qRgb(255, 255, 255), TSystemColor::clBtnHighlight}};
  // In a 32-bit format setPixel takes a colour value; in an indexed format it would take a palette
  // index.
  QImage result = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < result.height(); ++y)
    for (int x = 0; x < result.width(); ++x)
      for (const auto& entry : kTable)
        if ((result.pixel(x, y) & 0xFFFFFF) == (entry.From & 0xFFFFFF)) {
          // The loop reads the pixel again for each entry, so without the break a new colour that
          // happens to equal a later From value would be replaced a second time.
          result.setPixel(x, y, SystemColor(entry.To).rgb());
          break;
        }
  return result;
}

// Builds the list, its popup menu and their handlers once, and returns a page without a parent for
// the caller to place. Handlers ask Fractal() at the moment they run, so they follow whichever
// document is current and do nothing when there is none.
QWidget* TFractalToolForm::CreateHistoryPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  FHistoryList = new TAdvListBox(page);
  FHistoryList->setItemDelegate(new THistoryDelegate(*this));
  // Lets the view measure one row and use the result for the rest, which is valid because the
  // delegate reports one height for every row.
  FHistoryList->setUniformItemSizes(true);
  FHistoryList->setContextMenuPolicy(Qt::CustomContextMenu);
  column->addWidget(FHistoryList);
  FHistoryBitmap = RecolorToSystemColors(HistoryThumbPicture());

  FHistoryMenu = std::make_unique<QMenu>();
  const auto addItem = [this](const char* caption, const char* hint, const char* shortcut) {
    QAction* action = FHistoryMenu->addAction(caption);
    action->setStatusTip(hint);
    // Shown only: the menu belongs to no control, so the window does not act on the keys.
    action->setShortcut(QKeySequence(shortcut));
    action->setShortcutVisibleInContextMenu(true);
    action->setShortcutContext(Qt::WidgetShortcut);
    return action;
  };
  FHistoryUndoItem = addItem("&Undo", "Undoes the last action.", "Ctrl+Z");
  FHistoryRedoItem = addItem("&Redo", "Cancels the last Undo command.", "Ctrl+Y");
  FHistoryMenu->addSeparator();
  FHistoryClearItem = addItem("&Clear History",
                              "Clears the fractal history list. This will free memory and disk space occupied by the "
                              "history list.",
                              "");
  // CanUndo is asked again here because the item's enabled state dates from the last
  // UpdateHistoryPage and the history may have changed since.
  QObject::connect(FHistoryUndoItem, &QAction::triggered, this, [this] {
    if (TInteractiveFractal* fractal = Fractal(); fractal != nullptr && fractal->History().CanUndo())
      fractal->History().Undo();
  });
  QObject::connect(FHistoryRedoItem, &QAction::triggered, this, [this] {
    if (TInteractiveFractal* fractal = Fractal(); fractal != nullptr && fractal->History().CanRedo())
      fractal->History().Redo();
  });
  QObject::connect(FHistoryClearItem, &QAction::triggered, this, [this] {
    if (TInteractiveFractal* fractal = Fractal()) fractal->ResetHistory();
  });
  // A click, or the keys that move the current line: the document returns to that step.
  QObject::connect(FHistoryList, &QListWidget::currentRowChanged, this, [this](int row) {
    TInteractiveFractal* fractal = Fractal();
    // The row is -1 when the list has no current line. Skipping the step that is already active
    // avoids returning the document to where it stands.
    if (fractal == nullptr || row < 0 || row >= fractal->History().Count() || row == fractal->History().ActiveIndex())
      return;
    fractal->History().SetActiveIndex(row);
  });
  // For a scrolling widget Qt reports this point in viewport coordinates, so it is mapped through
  // the viewport and not through the list itself.
  QObject::connect(FHistoryList, &QWidget::customContextMenuRequested, this, [this](QPoint point) {
    if (Fractal() != nullptr) FHistoryMenu->popup(FHistoryList->viewport()->mapToGlobal(point));
  });
  return page;
}

// The active step takes its size from the live preview, other steps from their stored one. A step
// without data yields a default QSize, -1 by -1, which loses to a real size in the maximum taken
// by UpdateHistoryPage. The index goes to GetItem unchecked, so callers must keep it within the
// history.
QSize TFractalToolForm::HistoryPreviewSize(int index) const {
  TInteractiveFractal* fractal = Fractal();
  if (fractal == nullptr) return {};
  if (index == fractal->History().ActiveIndex())
    return {fractal->UpdateManager().PreviewWidth(), fractal->UpdateManager().PreviewHeight()};
  THistoryDataList* data = fractal->History().GetItem(index).Data();
  return data != nullptr ? QSize(data->Preview().Width(), data->Preview().Height()) : QSize();
}

// Brings menu items, row height and rows in line with the history. Without a document it stops
// after disabling the list and the menu items; rows left in the list then paint nothing, because
// DrawHistoryItem returns early.
void TFractalToolForm::UpdateHistoryPage() {
  TInteractiveFractal* fractal = Fractal();
  FHistoryList->setEnabled(fractal != nullptr);
  for (QAction* action : {FHistoryUndoItem, FHistoryRedoItem, FHistoryClearItem}) action->setEnabled(false);
  if (fractal == nullptr) return;
  THistoryList& history = fractal->History();
  FHistoryUndoItem->setEnabled(history.CanUndo());
  FHistoryRedoItem->setEnabled(history.CanRedo());
  FHistoryClearItem->setEnabled(history.Count() > 1);

  // The column must fit the largest thumbnail of the whole history, live or stored, so that
  // captions line up. HistoryPreviewRect and DrawHistoryItem rely on these two fields being
  // current.
  FHistoryPreviewWidth = fractal->UpdateManager().PreviewWidth();
  FHistoryPreviewHeight = fractal->UpdateManager().PreviewHeight();
  for (int i = 0; i < history.Count(); ++i) {
    const QSize size = HistoryPreviewSize(i);
    FHistoryPreviewWidth = std::max(FHistoryPreviewWidth, size.width());
    FHistoryPreviewHeight = std::max(FHistoryPreviewHeight, size.height());
  }
  // At 96 DPI a tallest preview of 48 gives 48 + 4 + 1 = 53 pixels, while one of 10 gives 15 and
  // is raised to 23.
  const int lineHeight =
      std::max(FHistoryPreviewHeight + ScaleDpi(*this, kPreviewSpacing) + 1, kMinHistoryLineHeight);

  // Clearing the list and setting its row would otherwise emit currentRowChanged, whose handler
  // moves the document to another step.
  const QSignalBlocker blocker(FHistoryList);
  THistoryDelegate& delegate = DelegateOf(*FHistoryList);
  // The old height has to be read before SetLineHeight overwrites it.
  const bool heightChanged = delegate.sizeHint({}, {}).height() != lineHeight;
  delegate.SetLineHeight(lineHeight);
  // With the same number of rows and the same height a repaint is enough, since captions and
  // thumbnails are read from the history while drawing. Otherwise the rows are rebuilt, which also
  // makes the view lay them out at the new height.
  if (FHistoryList->count() == history.Count() && !heightChanged) {
    FHistoryList->setCurrentRow(history.ActiveIndex());
    FHistoryList->viewport()->update();
  } else {
    FHistoryList->setUpdatesEnabled(false);
    FHistoryList->clear();
    // The rows hold no text of their own; they exist to be counted, selected and painted.
    for (int i = 0; i < history.Count(); ++i) FHistoryList->addItem(QString());
    FHistoryList->setCurrentRow(history.ActiveIndex());
    // The active step in the middle of the list.
    const int top = std::max(history.ActiveIndex() - FHistoryList->viewport()->height() / (2 * lineHeight), 0);
    // With a viewport of 530 and lines of 53, half a page is 530 / 106 = 5 rows: active step 12
    // puts row 7 on top, and step 3 gives -2, raised to 0. The test covers an empty list, which
    // has no item 0.
    if (top < FHistoryList->count())
      FHistoryList->scrollToItem(FHistoryList->item(top), QAbstractItemView::PositionAtTop);
    FHistoryList->setUpdatesEnabled(true);
  }
  FPreviewTimer.start();
}

// Returns the thumbnail's rectangle including its frame, centred in the preview column and in the
// row. At 96 DPI, with a column of 64, a 48 by 36 picture and a row from 0 to 52, it starts at x =
// 13 + 8 = 21 and y = 17 / 2 - 1 = 7 and measures 50 by 38.
QRect TFractalToolForm::HistoryPreviewRect(const QRect& r, int index) const {
  const QSize size = HistoryPreviewSize(index);
  return {ScaleDpi(*this, kMarkerColumn) + (FHistoryPreviewWidth - size.width()) / 2,
          (r.top() + r.bottom() + 1 - size.height()) / 2 - 1, size.width() + 2, size.height() + 2};
}

// Paints one row from left to right in pieces: marker strip, thumbnail background, caption, dotted
// line, then the framed thumbnail on top. The index is checked because the list can still hold
// rows for steps the history has dropped until UpdateHistoryPage runs.
void TFractalToolForm::DrawHistoryItem(QPainter& painter, int index, const QRect& r, bool focused) {
  TInteractiveFractal* fractal = Fractal();
  if (fractal == nullptr || index < 0 || index >= fractal->History().Count()) return;
  THistoryList& history = fractal->History();
  const bool active = index == history.ActiveIndex();
  // Steps before the active one get the window colour, and steps after it, which Redo would bring
  // back, get the button face colour.
  const QColor background = SystemColor(index < history.ActiveIndex() ? TSystemColor::clWindow
                                        : active                       ? TSystemColor::clHighlight
                                                                       : TSystemColor::clBtnFace);
  const QColor text = SystemColor(active ? TSystemColor::clHighlightText : TSystemColor::clWindowText);
  const QRect preview = HistoryPreviewRect(r, index);
  const int textLeft = ScaleDpi(*this, kTextColumn) + FHistoryPreviewWidth;

  // The strip left of the thumbnail, with the marker on the active line.
  const QRect strip(r.left(), r.top(), preview.left() - r.left(), r.height());
  painter.fillRect(strip, background);
  if (active) {
    if (VisualStylesActive()) {
      QStyleOption option;
      option.initFrom(FHistoryList);
      // The rectangle is twice the strip's width and centred on the row's left edge, so an arrow
      // that the style centres in it shows its right half in the strip.
      option.rect = QRect(r.left() - strip.width(), r.top(), 2 * strip.width(), r.height());
      option.palette.setColor(QPalette::ButtonText, text);
      option.palette.setColor(QPalette::WindowText, text);
      style()->drawPrimitive(QStyle::PE_IndicatorArrowRight, &option, &painter, FHistoryList);
    } else {
      painter.drawImage(QPoint(r.left(), r.top() + (r.height() - FHistoryBitmap.height()) / 2), FHistoryBitmap);
    }
  }
  // Around the thumbnail up to the text column.
  painter.fillRect(QRect(preview.left(), r.top(), textLeft - preview.left(), r.height()), background);

  // The caption; the last pixel row is a dotted line.
  const QRect textRect(textLeft, r.top(), r.right() + 1 - textLeft, active ? r.height() : r.height() - 1);
  // An inactive row leaves its last pixel row to the dotted line below; the active row is filled
  // to the bottom because without focus it gets no line.
  painter.fillRect(textRect, background);
  QFont font = FHistoryList->font();
  font.setBold(active);
  painter.setFont(font);
  painter.setPen(text);
  painter.drawText(textRect.adjusted(ScaleDpi(*this, kTextIndent), 0, 0, 0),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QString::fromStdString(history.GetItem(index).Caption()));
  // The line is filled solid first because a Dense4Pattern brush leaves its gaps unpainted. On the
  // active row it shows the keyboard focus, as black alternating with the highlight colour.
  if (!active || focused) {
    const QRect dots(textLeft, r.bottom(), r.right() + 1 - textLeft, 1);
    painter.fillRect(dots, active ? QColor(Qt::black) : background);
    painter.fillRect(dots, QBrush(active ? background : SystemColor(TSystemColor::clWindowText), Qt::Dense4Pattern));
  }

  // The thumbnail in a black frame.
  painter.setPen(Qt::black);
  painter.setBrush(Qt::NoBrush);
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so the size is
  // reduced to keep the frame inside the preview rectangle.
  painter.drawRect(preview.adjusted(0, 0, -1, -1));
  TPainterCanvas canvas(painter);
  if (active) {
    // The picture starts one pixel inside the frame. For a stored preview 48 wide in a frame from
    // 21 to 70, the target below runs from 22 to 70, a difference of 48, so it is drawn at its own
    // size.
    fractal->UpdateManager().DrawPreview(canvas, preview.left() + 1, preview.top() + 1);
  } else if (THistoryDataList* data = history.GetItem(index).Data()) {
    canvas.StretchDraw(data->Preview(), {preview.left() + 1, preview.top() + 1, preview.right(), preview.bottom()},
                       TStretchMode::smPlain);
  }
}

// Requests a repaint of just the active thumbnail's rectangle, for when the live preview changes
// but the history does not. The index is tested against the list's rows, not the history's count,
// because item() needs an existing row.
void TFractalToolForm::InvalidateActiveHistoryPreview() {
  TInteractiveFractal* fractal = Fractal();
  if (fractal == nullptr) return;
  const int index = fractal->History().ActiveIndex();
  if (index < 0 || index >= FHistoryList->count()) return;
  FHistoryList->viewport()->update(HistoryPreviewRect(FHistoryList->visualItemRect(FHistoryList->item(index)), index));
}

}  // namespace zt
