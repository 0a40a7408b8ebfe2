#include "editor/files/OpenFiles.h"

#include <filesystem>

#include "controls/ToolManager.h"
#include "document/RenderManager.h"
#include "editor/browser/BrowseForm.h"
#include "foundation/FileTypes.h"
#include "shell/DocumentOpeners.h"
#include "shell/EditorServices.h"
#include "shell/MainForm.h"
#include "shell/ToolWindowServices.h"

namespace zt {
namespace {

void ShowRenderToolWindow() {
  TMainForm* main = TMainForm::Instance();
  if (main == nullptr) return;
  TToolManager& tools = main->ToolManager();
  for (int i = 0; i < tools.ToolCount(); ++i)
    if (tools.Tools(i).FormClass().Name == ToolClassName(TToolKind::tkRender)) tools.Tools(i).SetVisible(true);
}

}  // namespace

void OpenFileOfKind(const std::string& fileName) {
  const TFileType* kind = FileTypeList().Find(std::filesystem::path(fileName).extension().string());
  for (; kind != nullptr; kind = kind->GenericType()) {
    switch (kind->Id()) {
      case TFileTypeId::fiFractal:
        CallIfSet(FractalWindowOpeners().OpenFractal, fileName);
        return;
      case TFileTypeId::fiParameters:
      case TFileTypeId::fiGradient:
        BrowseFile(kind, fileName, std::string());
        return;
      case TFileTypeId::fiRenderJob:
        RenderManager().Restore(fileName);
        ShowRenderToolWindow();
        return;
      default:
        break;
    }
  }
  CallIfSet(EditorServices().OpenInEditorWithRevert, fileName);
}

}  // namespace zt
