/*
 * Keeps one list of equally sized pictures for the thumbnail view and fills it from a group of
 * preview threads. The list starts with the framed kind pictures and two rating overlays; previews
 * follow in slots that the rows refer to by index. A restart hands out rows through NextThumbnail,
 * ThumbnailUpdate draws a thread's preview into its row's slot, and a finished or failed preview
 * sends the thread on to another row. The threads share one row cursor, so no two get the same row
 * in one pass.
 */
#include "editor/browser/Thumbnails.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <filesystem>

#include "controls/PainterCanvas.h"
#include "document/FractalFile.h"
#include "document/PreviewThread.h"
#include "editor/browser/BrowseForm.h"
#include "editor/browser/BrowseImages.h"
#include "editor/browser/BrowseViews.h"
#include "editor/browser/EntryPreview.h"
#include "editor/browser/ItemList.h"
#include "formula/entries/EntryFiles.h"
#include "formula/entries/FileManager.h"
#include "foundation/files/Paths.h"

namespace zt {
namespace {

// The rating marks' size and their distance from the thumbnail's border, at 96 DPI.
constexpr int kMarkSize = 32;
constexpr int kMarkInset = 4;

}  // namespace

// ---- the pictures ----

QPixmap TThumbnailImages::NewPicture() const {
  QPixmap picture(FSize);
  picture.fill(Qt::transparent);
  return picture;
}

// Rebuilds the list for a preview size in device pixels, which drops all earlier thumbnails. The
// order matters: kind pictures below biRecommended, then the recommended mark, then the not
// recommended one, since Image looks them up at biRecommended + overlay.
void TThumbnailImages::Build(QSize preview, double ratio, QColor window, QColor text) {
  FSize = QSize(std::max(preview.width(), 0) + 2, std::max(preview.height(), 0) + 2);
  FRatio = ratio;
  FImages.clear();
  for (int image = 0; image < biRecommended; ++image) {
    QPixmap framed = NewPicture();
    QPainter painter(&framed);
    painter.setPen(text);
    painter.setBrush(window);
    // The outline reaches one pixel past the given width and height, hence the - 1: a preview 100
    // wide gives a picture 102 wide and an outline from 0 to 101.
    painter.drawRect(0, 0, FSize.width() - 1, FSize.height() - 1);
    const int large = static_cast<int>(std::lround(kLargeBrowseImageSize * ratio));
    DrawBrowseImage(painter, QRect((FSize.width() - large) / 2, (FSize.height() - large) / 2, large, large), image, -1);
    FImages.push_back(framed);
  }
  const int mark = static_cast<int>(std::lround(kMarkSize * ratio));
  const int inset = static_cast<int>(std::lround(kMarkInset * ratio));
  // Recommended: the mark in the top right corner, nothing else.
  QPixmap recommended = NewPicture();
  {
    QPainter painter(&recommended);
    DrawBrowseImage(painter, QRect(FSize.width() - inset - mark, inset, mark, mark), -1, 0);
  }
  FImages.push_back(recommended);
  // Not recommended: every second pixel in the window colour, and the mark in the bottom right corner.
  QPixmap greyed = NewPicture();
  {
    QPainter painter(&greyed);
    painter.fillRect(greyed.rect(), QBrush(window, Qt::Dense4Pattern));
    DrawBrowseImage(painter, QRect(FSize.width() - mark, FSize.height() - mark, mark, mark), -1, 1);
  }
  FImages.push_back(greyed);
}

// Replaces a slot or appends right after the last one. An index further out is ignored, so new
// slots have to be filled without gaps.
void TThumbnailImages::SetSlot(int index, const QPixmap& image) {
  if (index == Count())
    FImages.push_back(image);
  else if (index >= 0 && index < Count())
    FImages[static_cast<std::size_t>(index)] = image;
}

QPixmap TThumbnailImages::Image(int index, int overlay) const {
  if (index < 0 || index >= Count()) return {};
  QPixmap image = FImages[static_cast<std::size_t>(index)];
  if (overlay == 0 || overlay == 1) {
    // The mark goes on a copy, so that the stored picture stays unmarked for other rows.
    image = image.copy();
    QPainter painter(&image);
    painter.drawPixmap(0, 0, FImages[static_cast<std::size_t>(biRecommended + overlay)]);
  }
  // Set only on the returned picture: the stored ones keep ratio 1, so that Build and Framed draw
  // in device pixels.
  image.setDevicePixelRatio(FRatio);
  return image;
}

QPixmap TThumbnailImages::Framed(QSize preview, const std::function<void(QPainter& painter, QPoint origin)>& draw) const {
  QPixmap framed = NewPicture();
  QPainter painter(&framed);
  // Centres the preview with its one-pixel black border. In a picture of 102 x 102 a preview of 60
  // x 40 gets a box of 62 x 42 at (20, 30), and its drawing starts at (21, 31).
  const QRect box((FSize.width() - preview.width() - 2) / 2, (FSize.height() - preview.height() - 2) / 2,
                  preview.width() + 2, preview.height() + 2);
  painter.fillRect(box, Qt::black);
  draw(painter, box.topLeft() + QPoint(1, 1));
  return framed;
}

// ---- the window's part ----

void TBrowseForm::ApplyThumbnailConfiguration() {
  const int density = PreviewPixelsPerInch();
  FPreviewThread->SetPixelsPerInch(density);
  for (const auto& thread : FThumbThreads) thread->SetPixelsPerInch(density);
  std::int32_t width = 0;
  std::int32_t height = 0;
  FThumbThreads[0]->GetMaxPreviewSize(width, height);
  const double ratio = devicePixelRatioF();
  FThumbImages.Build(QSize(width, height), ratio, palette().color(QPalette::Base), palette().color(QPalette::Text));
  const QSize size = FThumbImages.Size();
  // Icon sizes are in logical pixels. Rounding up keeps the picture from being squeezed: 103
  // pixels at ratio 1.5 make 69, not 68.
  FThumbnailView->setIconSize(QSize(static_cast<int>(std::ceil(size.width() / ratio)),
                                    static_cast<int>(std::ceil(size.height() / ratio))));
  FListModel->RowsChanged();
  if (FViewStyle == TBrowseViewStyle::bvThumbnails) RestartThumbnails();
}

void TBrowseForm::RestartThumbnails() {
  // One before the first row, because NextThumbnail advances the cursor before it reads a row.
  FThumbIndex = -1;
  for (const auto& thread : FThumbThreads) thread->Clear();
  // The slots are filled anew from the first: a row keeps none of them (after a new preview size the rows are
  // still those of the old thumbnails).
  FThumbImageIndex = kBrowseImageCount;
  for (int row = 0; row < FListItems->Count(); ++row) FListItems->Items(row).SetThumbnailIndex(-1);
  for (int thread = 0; thread < kThumbThreadCount; ++thread) NextThumbnail(thread);
}

// Gives the thread the next row that can be previewed; rows passed over are not tried again in
// this pass. The thread counts as busy only once a request is made, so it stays idle when the rows
// run out.
void TBrowseForm::NextThumbnail(int thread) {
  bool& busy = FThumbBusy[static_cast<std::size_t>(thread)];
  busy = false;
  if (FViewStyle != TBrowseViewStyle::bvThumbnails) return;
  TPreviewThread& worker = *FThumbThreads[static_cast<std::size_t>(thread)];
  // The row the thread works for from now on.
  const auto request = [&] {
    // ThumbnailUpdate reads the row back from this tag.
    worker.SetTag(FThumbIndex);
    busy = true;
  };
  using enum TFileTypeId;
  while (++FThumbIndex < FListItems->Count()) {
    const TVirtualListItem& item = FListItems->Items(FThumbIndex);
    const TFileType* kind = item.ItemType();
    if (kind == nullptr) continue;
    const bool folder = FListStyle == TBrowseListStyle::lsFolder;
    // In a folder list each row is a file of its own; otherwise the rows are entries of the one
    // listed file.
    const std::string fileName = folder ? JoinPath(FLocation, item.Caption().toStdString()) : FListFileName;
    const TFileType* generic = &kind->MostGenericType();
    const std::string identifier = item.SubItems().isEmpty() ? std::string() : item.SubItems()[0].toStdString();
    // A fractal file is shown by its first entry; one without entries keeps its kind picture.
    if (kind->Id() == fiFractal) {
      const std::unique_ptr<TEntryReader> stored = ReadFractalFileEntry(fileName);
      if (stored == nullptr || stored->Count() == 0) continue;
      worker.AssignText(EntryText(stored->GetEntryData(0)), &FileTypeList().FileTypes(fiParameters));
      return request();
    }
    if (kind->Id() == fiMapPalette) {
      worker.Assign(fileName, {}, &FileTypeList().FileTypes(fiGradient));
      return request();
    }
    // Other files keep their framed kind picture.
    if (folder) continue;
    if (generic->Id() == fiParameters || generic->Id() == fiGradient) {
      // An entry that cannot be found, or a file that cannot be read, leaves the thread idle until the next
      // restart; its finished preview is dropped, so that no late report draws it again.
      try {
        TLockedEntryFile opened(FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting));
        const std::int32_t index = opened.File().FindEntry(identifier);
        if (index >= 0) {
          worker.AssignText(EntryText(opened.File().GetEntryData(index)), kind);
          return request();
        }
      } catch (const std::exception&) {
      }
      worker.Clear();
      return;
    }
    if (generic->Id() == fiTransform || generic->Id() == fiFormula || generic->Id() == fiColoring ||
        generic->Id() == fiClass) {
      worker.Assign(fileName, identifier, ColoringItemType(kind, FVisibleFiles));
      return request();
    }
  }
}

void TBrowseForm::ThumbnailUpdate(int thread) {
  if (FViewStyle != TBrowseViewStyle::bvThumbnails) return;
  TPreviewThread& worker = *FThumbThreads[static_cast<std::size_t>(thread)];
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string caption;
  std::string hint;
  TPreviewState state;
  worker.GetDisplaySettings(width, height, caption, hint, state);
  const int row = worker.Tag();
  // A partial preview is drawn too; in other states the row keeps the picture it has.
  if ((state == TPreviewState::psCalculating || state == TPreviewState::psFinished) && row >= 0 &&
      row < FListItems->Count()) {
    const QPixmap framed = FThumbImages.Framed(QSize(width, height), [&worker](QPainter& painter, QPoint origin) {
      TPainterCanvas canvas(painter);
      worker.Draw([&](const TDirectBitmap* bitmap, std::int32_t w, std::int32_t h) {
        if (bitmap != nullptr) bitmap->Draw(canvas, {origin.x(), origin.y(), origin.x() + w, origin.y() + h});
      });
    });
    TVirtualListItem& item = FListItems->Items(row);
    // A row keeps its slot over repeated updates. A row without one takes the next free slot, so
    // slots follow the order in which previews arrive, not the row order.
    if (item.ThumbnailIndex() >= kBrowseImageCount && item.ThumbnailIndex() < FThumbImages.Count()) {
      FThumbImages.SetSlot(item.ThumbnailIndex(), framed);
    } else if (FThumbImageIndex <= FThumbImages.Count()) {
      FThumbImages.SetSlot(FThumbImageIndex, framed);
      item.SetThumbnailIndex(FThumbImageIndex++);
    }
    FListModel->RowChanged(row);
  }
  // A calculating thread keeps its row; one that is done or failed moves on, even if nothing was
  // drawn.
  if (state == TPreviewState::psFinished || state == TPreviewState::psError) NextThumbnail(thread);
}

}  // namespace zt
