#include "shell/DocumentOpeners.h"

#include <filesystem>

#include "foundation/FileTypes.h"
#include "shell/EditorServices.h"
#include "shell/render/RenderToolForm.h"

namespace zt {
namespace {

using TOpener = std::function<void(const std::string& fileName)>;

const TOpener& OpenerOf(const std::string& fileName) {
  const std::string extension = std::filesystem::path(fileName).extension().string();
  if (const TFileType* kind = FileTypeList().Find(extension)) {
    switch (kind->MostGenericType().Id()) {
      case TFileTypeId::fiFractal:
        return FractalWindowOpeners().OpenFractal;
      case TFileTypeId::fiParameters:
        return FractalWindowOpeners().OpenParameters;
      case TFileTypeId::fiRenderJob: {
        static const TOpener restore = [](const std::string& name) { RestoreRenderJob(name); };
        return restore;
      }
      default:
        break;
    }
  }
  return EditorServices().OpenInEditorWithRevert;
}

}  // namespace

TFractalWindowOpeners& FractalWindowOpeners() {
  static TFractalWindowOpeners openers;
  return openers;
}

void OpenFileByType(const std::string& fileName) {
  if (EditorServices().OpenFileByType) return EditorServices().OpenFileByType(fileName);
  const TOpener& opener = OpenerOf(fileName);
  if (!opener)
    throw EOpenDocumentError("Cannot open '" + fileName + "': documents of this kind cannot be opened in this version");
  opener(fileName);
}

}  // namespace zt
