#include "editor/browser/BrowseDragObject.h"

#include <QMimeData>
#include <QVariant>
#include <QWidget>

#include "controls/Cursors.h"

namespace zt {

namespace {

constexpr const char* kBrowserWindowProperty = "zentrovariumBrowserWindow";

}  // namespace

void ExecuteBrowseDrag(QWidget& control, std::unique_ptr<TBrowseDragObject> object) {
  ExecuteDrag(control, BeginDrag(control, std::move(object)), crDragCopy);
}

Qt::DropAction BrowseDropAction(const TBrowseDragObject& object, const QWidget& target,
                                Qt::KeyboardModifiers modifiers) {
  if (!IsBrowserWindow(target)) return Qt::CopyAction;
  return object.DragCopyOnly() || modifiers.testFlag(Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

void MarkBrowserWindow(QWidget& window) { window.setProperty(kBrowserWindowProperty, true); }

bool IsBrowserWindow(const QWidget& widget) {
  const QWidget* window = widget.window();
  return window != nullptr && window->property(kBrowserWindowProperty).toBool();
}

}  // namespace zt
