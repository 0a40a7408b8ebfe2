/*
 * Runs a browser drag and decides what dropping it does. ExecuteBrowseDrag copies the dragged
 * items into mime data that also implements IBrowseDragData, adds the formats BeginDrag supplies
 * and starts the drag with it. BrowseDropAction picks copy or move, relying on the property that
 * MarkBrowserWindow sets on a top-level window and IsBrowserWindow reads back from a widget inside
 * it.
 */
#include "editor/browser/BrowseDragObject.h"

#include <QMimeData>
#include <QVariant>
#include <QWidget>

#include "controls/Cursors.h"

namespace zt {

namespace {

constexpr const char* kBrowserWindowProperty = "zentrovariumBrowserWindow";

// The drag's data: windows that take browser drags read what was dragged from it too.
class TBrowseDragMimeData : public QMimeData, public IBrowseDragData {
 public:
  explicit TBrowseDragMimeData(const TBrowseDragObject& object)
      : FContainer(object.Container()),
        FDragEntries(object.DragEntries()),
        FDragType(object.DragType()),
        FItems(object.Items()) {}

  const std::string& Container() const override { return FContainer; }
  bool DragEntries() const override { return FDragEntries; }
  const TFileType* DragType() const override { return FDragType; }
  const std::vector<std::string>& Items() const override { return FItems; }

 private:
  std::string FContainer;
  bool FDragEntries;
  const TFileType* FDragType;
  std::vector<std::string> FItems;
};

}  // namespace

void ExecuteBrowseDrag(QWidget& control, std::unique_ptr<TBrowseDragObject> object) {
  // The copy is taken first because the next statement moves object away, leaving nothing to read.
  auto data = std::make_unique<TBrowseDragMimeData>(*object);
  const std::unique_ptr<QMimeData> begun = BeginDrag(control, std::move(object));
  for (const QString& format : begun->formats()) data->setData(format, begun->data(format));
  ExecuteDrag(control, std::move(data), crDragCopy);
}

Qt::DropAction BrowseDropAction(const TBrowseDragObject& object, const QWidget& target,
                                Qt::KeyboardModifiers modifiers) {
  if (!IsBrowserWindow(target)) return Qt::CopyAction;
  return object.DragCopyOnly() || modifiers.testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

void MarkBrowserWindow(QWidget& window) { window.setProperty(kBrowserWindowProperty, true); }

bool IsBrowserWindow(const QWidget& widget) {
  // window() yields the top-level ancestor, so one mark there covers nested controls at any depth.
  const QWidget* window = widget.window();
  return window != nullptr && window->property(kBrowserWindowProperty).toBool();
}

}  // namespace zt
