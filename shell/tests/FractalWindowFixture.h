#pragma once
// A main form over fresh settings (ShellFixture) with helpers for the tests of fractal windows.

#include <QApplication>

#include "controls/UIConfigManager.h"
#include "document/InteractiveFractal.h"
#include "shell/FractalForm.h"
#include "shell/tests/ShellFixture.h"

namespace zt::test {

class FractalWindowFixture : public ShellFixture {
 protected:
  static TFractalUIConfiguration& Settings() { return UIConfigManager()->Fractal(); }

  // A shown, active fractal window whose history reset has run.
  template <class... TArgs>
  TFractalForm* Window(TArgs&&... args) {
    auto* form = CreateDocumentForm<TFractalForm>(std::forward<TArgs>(args)...);
    form->show();
    Activate(*form);
    QApplication::processEvents();
    return form;
  }
  // A recorded change of the document.
  static void Modify(TFractalForm& form) {
    form.Fractal().Resize(form.Fractal().Width() + 2, form.Fractal().Height());
    ASSERT_TRUE(form.Fractal().Modified());
  }
};

}  // namespace zt::test
