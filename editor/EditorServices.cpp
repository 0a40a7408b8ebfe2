#include "editor/EditorServices.h"

#include "editor/editor/SyntaxSample.h"
#include "shell/EditorServices.h"

namespace zt {

void InstallEditorServices() {
  TEditorServices& services = EditorServices();
  services.CreateSyntaxSample = [](QWidget* parent, const QString& text) -> std::unique_ptr<ISyntaxSample> {
    return std::make_unique<TSyntaxSample>(parent, text);
  };
}

}  // namespace zt
