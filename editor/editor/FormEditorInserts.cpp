// The formula editor window's Insert commands: Complete Template and New Formula.

#include "controls/UIConfigManager.h"
#include "editor/editor/CodeInserts.h"
#include "editor/editor/FormEditor.h"
#include "editor/editor/FormulaEdit.h"

namespace zt {

void TEditForm::CompleteItemClick() {
  if (UIConfigManager() == nullptr) return;
  CompleteTemplate(*this, *FEdit, UIConfigManager()->Editor().Templates());
}

}  // namespace zt
