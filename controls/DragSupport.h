#pragma once
// Drag and drop of the program's own objects between its controls. A drag carries a drag object of the owner's
// (or just the dragged control) in-process under a private MIME type and shows the program's "Drag" cursor; the
// target's handlers see the source as the dragged control when the drag object is a plain TDragControlObject, and
// as the drag object itself otherwise.
//
// Main thread only; one drag at a time.

#include <QPoint>
#include <QPointer>
#include <functional>
#include <memory>

#include "controls/Cursors.h"

class QDropEvent;
class QMimeData;
class QWidget;

namespace zt {

class TDragObject {
 public:
  virtual ~TDragObject() = default;
};

// The drag object that stands for the dragged control alone.
class TDragControlObject : public TDragObject {
 public:
  explicit TDragControlObject(QWidget* control) : FControl(control) {}
  QWidget* Control() const { return FControl; }

 private:
  QPointer<QWidget> FControl;
};

// What a drop target is told the source is: Control for a plain control drag, Object for any other drag object.
struct TDragSource {
  QWidget* Control = nullptr;
  TDragObject* Object = nullptr;
};

enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };

using TDragOverEvent = std::function<void(const TDragSource& source, QPoint point, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(const TDragSource& source, QPoint point)>;

// The MIME data of a drag of Object from Control (a TDragControlObject of Control when Object is empty); the drag
// stays the current one until the next.
std::unique_ptr<QMimeData> BeginDrag(QWidget& control, std::unique_ptr<TDragObject> object);
// Runs the drag with the program's drag cursor while it moves and CopyCursor while it copies (returns at once on
// the offscreen platform). The QDrag is a child of Control.
void ExecuteDrag(QWidget& control, std::unique_ptr<QMimeData> data, TCursor copyCursor = crDrag);
// The source of the drag whose data this is; empty for other data.
TDragSource DragSourceOf(const QMimeData* data);

// A target's handling of Qt's drag events: asks OnDragOver on enter and move (accepting as it answers, true when
// it does not answer) and calls OnDragDrop on the drop. Returns false for drags that are not the program's.
bool HandleDragEnterOrMove(QDropEvent& event, QPoint point, TDragState state, const TDragOverEvent& onDragOver);
void HandleDragLeave(const TDragOverEvent& onDragOver);
bool HandleDrop(QDropEvent& event, QPoint point, const TDragDropEvent& onDragDrop);

}  // namespace zt
