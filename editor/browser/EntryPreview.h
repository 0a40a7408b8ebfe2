#pragma once
// The browser's preview of the focused entry or file (the browser window's part is in EntryPreview.cpp): the panel
// that shows the preview thread's current image, or a caption in its place, and the kind a coloring entry is
// previewed as.
//
// Main thread only.

#include <QWidget>
#include <functional>
#include <string>

class QPainter;

namespace zt {

class TEntryData;
class TFileType;

// The entry as it stands in its file: the header, the body and the closing brace, as UTF-8.
std::string EntryText(TEntryData& entry);

// The coloring kind becomes the inside-coloring kind when Filter is that kind and the outside-coloring kind
// otherwise; every other kind (and nullptr) is returned unchanged.
const TFileType* ColoringItemType(const TFileType* kind, const TFileType* filter);

// The preview panel: while its text is empty, OnPaint draws the preview at (0, 0); otherwise it shows the text
// centred on its own background.
class TPreviewDisplay : public QWidget {
 public:
  explicit TPreviewDisplay(QWidget* parent = nullptr);

  const QString& Text() const { return FText; }
  void SetText(const QString& text);
  // Painter and the painter's device pixel ratio.
  std::function<void(QPainter& painter, double ratio)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString FText;
};

}  // namespace zt
