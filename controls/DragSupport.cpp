/*
 * Carries a drag object between controls within the process. BeginDrag puts the object in one
 * static slot and writes only a serial number into the MIME data; the enter, move and drop
 * handlers compare that number with the slot's before they hand the source to a callback. The
 * object stays in the slot after the drop.
 */
#include "controls/DragSupport.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include "controls/Cursors.h"

namespace zt {
namespace {

constexpr const char* kDragMimeType = "application/x-zentrovarium-drag";

struct TCurrentDrag {
  std::uint64_t Serial = 0;
  std::unique_ptr<TDragObject> Object;
};

TCurrentDrag& CurrentDrag() {
  static TCurrentDrag drag;
  return drag;
}

bool IsOurs(const QMimeData* data) {
  return data != nullptr && data->hasFormat(kDragMimeType) &&
         data->data(kDragMimeType).toULongLong() == CurrentDrag().Serial;
}

// The source as a target sees it: exactly the plain control object stands for its control; anything derived
// from it is passed as it is.
TDragSource CurrentSource() {
  TDragObject* object = CurrentDrag().Object.get();
  // A dynamic_cast would match derived classes too, hence typeid. Control() is null once the
  // dragged widget has been destroyed.
  if (object != nullptr && typeid(*object) == typeid(TDragControlObject))
    return {static_cast<TDragControlObject*>(object)->Control(), nullptr};
  return {nullptr, object};
}

}  // namespace

std::unique_ptr<QMimeData> BeginDrag(QWidget& control, std::unique_ptr<TDragObject> object) {
  TCurrentDrag& drag = CurrentDrag();
  // Data of earlier drags stops matching here, before the next line destroys their object: with
  // serial 3 current, data holding 2 is refused.
  ++drag.Serial;
  drag.Object = object ? std::move(object) : std::make_unique<TDragControlObject>(&control);
  auto data = std::make_unique<QMimeData>();
  data->setData(kDragMimeType, QByteArray::number(static_cast<qulonglong>(drag.Serial)));
  return data;
}

void ExecuteDrag(QWidget& control, std::unique_ptr<QMimeData> data, TCursor copyCursor) {
  auto* drag = new QDrag(&control);  // owned by the control: Qt may still use it after exec returns
  drag->setMimeData(data.release());
  drag->setDragCursor(CursorFor(crDrag).pixmap(), Qt::MoveAction);
  drag->setDragCursor(CursorFor(copyCursor).pixmap(), Qt::CopyAction);
  drag->exec(Qt::MoveAction | Qt::CopyAction);
}

TDragSource DragSourceOf(const QMimeData* data) { return IsOurs(data) ? CurrentSource() : TDragSource{}; }

bool HandleDragEnterOrMove(QDropEvent& event, QPoint point, TDragState state, const TDragOverEvent& onDragOver) {
  if (!IsOurs(event.mimeData())) return false;
  bool accept = true;
  if (onDragOver) onDragOver(DragSourceOf(event.mimeData()), point, state, accept);
  event.setAccepted(accept);
  // This call also marks the event accepted, so a refusal has to skip it.
  if (accept) event.acceptProposedAction();
  return true;
}

void HandleDragLeave(const TDragOverEvent& onDragOver) {
  bool accept = true;
  // Qt's leave event has no MIME data, so the slot's object is tested instead. The point passed is
  // (0, 0), and the handler's answer is dropped.
  if (onDragOver && CurrentDrag().Object) onDragOver(CurrentSource(), {}, TDragState::dsDragLeave, accept);
}

bool HandleDrop(QDropEvent& event, QPoint point, const TDragDropEvent& onDragDrop) {
  if (!IsOurs(event.mimeData())) return false;
  if (onDragDrop) onDragDrop(DragSourceOf(event.mimeData()), point);
  event.acceptProposedAction();
  return true;
}

}  // namespace zt
