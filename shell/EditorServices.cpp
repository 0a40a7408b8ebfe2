/*
 * Makes a command that looks the editor up again when run, never keeping its pointer.
 */
#include "shell/EditorServices.h"

namespace zt {

std::function<void()> UpdatePublicFormulasCommand() {
  if (Registered<IEditorWindows>() == nullptr) return {};
  return [] {
    if (IEditorWindows* editor = Registered<IEditorWindows>()) editor->UpdatePublicFormulas({});
  };
}

}  // namespace zt
