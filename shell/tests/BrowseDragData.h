#pragma once
// What a browser window's drag carries, made by tests that drop browser items on a window.

#include <QMimeData>
#include <string>
#include <utility>
#include <vector>

#include "foundation/FileTypes.h"
#include "shell/EditorServices.h"

namespace zt::test {

class TBrowseDrag : public QMimeData, public IBrowseDragData {
 public:
  TBrowseDrag(std::string container, bool entries, TFileTypeId kind, std::vector<std::string> items)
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

}  // namespace zt::test
