#include "shell/EditorServices.h"

namespace zt {

TEditorServices& EditorServices() {
  static TEditorServices services;
  return services;
}

std::function<void()> UpdatePublicFormulasCommand() {
  if (!EditorServices().UpdatePublicFormulas) return {};
  return [] { EditorServices().UpdatePublicFormulas({}); };
}

}  // namespace zt
