#pragma once
// What a browser window's drag carries, made by tests that drop browser items on a window: as the drag's MIME data
// (TBrowseDrag, what fractal windows read) or as its drag object (TBrowseDragSource, what the program's own lists
// read).

#include <QMimeData>
#include <string>
#include <utility>
#include <vector>

#include "controls/DragSupport.h"
#include "foundation/files/FileTypes.h"
#include "shell/EditorServices.h"

namespace zt::test {

class TBrowseDragItems : public IBrowseDragData {
 public:
  TBrowseDragItems(std::string container, bool entries, TFileTypeId kind, std::vector<std::string> items)
      : FContainer(std::move(container)), FEntries(entries), FKind(&FileTypeList().FileTypes(kind)),
        FItems(std::move(items)) {}
  const std::string& Container() const override { return FContainer; }
  bool DragEntries() const override { return FEntries; }
  const TFileType* DragType() const override { return FKind; }
  const std::vector<std::string>& Items() const override { return FItems; }

 private:
  std::string FContainer;
  bool FEntries;
  const TFileType* FKind;
  std::vector<std::string> FItems;
};

class TBrowseDrag : public QMimeData, public TBrowseDragItems {
 public:
  using TBrowseDragItems::TBrowseDragItems;
};

class TBrowseDragSource : public TDragControlObject, public TBrowseDragItems {
 public:
  TBrowseDragSource(std::string container, bool entries, TFileTypeId kind, std::vector<std::string> items)
      : TDragControlObject(nullptr), TBrowseDragItems(std::move(container), entries, kind, std::move(items)) {}
};

}  // namespace zt::test
