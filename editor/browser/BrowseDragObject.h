#pragma once
// Files, folders and entries dragged out of a browser window travel as one drag object: a browser drop copies or
// moves them, and other windows (fractal windows, tool windows, the editor) read what was dragged through the
// shell's IBrowseDragData. Made by the browser at the start of a drag, with the browser window as its control,
// owned by the drag machinery until the next drag. Main thread only.

#include <Qt>

#include <string>
#include <vector>

#include "controls/DragSupport.h"
#include "shell/EditorServices.h"

class QWidget;

namespace zt {

class TBrowseDragObject : public TDragControlObject, public IBrowseDragData {
 public:
  explicit TBrowseDragObject(QWidget* control) : TDragControlObject(control) {}

  const std::string& Container() const override { return FContainer; }
  void SetContainer(std::string container) { FContainer = std::move(container); }
  bool DragEntries() const override { return FDragEntries; }
  void SetDragEntries(bool value) { FDragEntries = value; }
  const TFileType* DragType() const override { return FDragType; }
  void SetDragType(const TFileType* fileType) { FDragType = fileType; }
  const std::vector<std::string>& Items() const override { return FItems; }
  std::vector<std::string>& Items() { return FItems; }
  // The source cannot give its items up (entries of a fractal file or a palette): a drop always copies.
  bool DragCopyOnly() const { return FDragCopyOnly; }
  void SetDragCopyOnly(bool value) { FDragCopyOnly = value; }

 private:
  std::string FContainer;
  bool FDragEntries = false;
  const TFileType* FDragType = nullptr;
  std::vector<std::string> FItems;
  bool FDragCopyOnly = false;
};

// Runs the drag of Object from Control, showing "DragCopy" while it would copy and "Drag" while it would move.
void ExecuteBrowseDrag(QWidget& control, std::unique_ptr<TBrowseDragObject> object);

// What a drop of Object on Target does: over a control of a browser window it copies when the source allows only
// copies or Ctrl is held and moves otherwise; over any other window it copies.
Qt::DropAction BrowseDropAction(const TBrowseDragObject& object, const QWidget& target,
                                Qt::KeyboardModifiers modifiers);

// The browser marks its top-level widget; every control inside it then counts as a browser window's.
void MarkBrowserWindow(QWidget& window);
bool IsBrowserWindow(const QWidget& widget);

}  // namespace zt
