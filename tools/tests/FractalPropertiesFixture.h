#pragma once
// The Fractal Properties window docked in a real fractal window whose tree the tests write in the notation of
// LayerTreeFixture.h.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/SmallControls.h"
#include "controls/toolwindows/ToolManager.h"
#include "document/InteractiveFractal.h"
#include "shell/fractal/FractalForm.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/ShellFixture.h"
#include "tools/fractal/FractalToolForm.h"
#include "tools/tests/FractalWindowSettings.h"
#include "tools/tests/LayerTreeFixture.h"

namespace zt {

class FractalProperties : public test::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The shell's test tool stands in the slot until the main form is made again with the real window.
    RegisterFractalToolForm();
    FMain.reset();
    MakeMainForm();
    test::UseFixedFractalWindows(48, 36);
  }

  // A fractal window holding Tree, and its docked Fractal Properties window.
  TFractalToolForm& Window(const std::string& tree) {
    FWindow = CreateDocumentForm<TFractalForm>();
    FWindow->show();
    Activate(*FWindow);
    if (!tree.empty()) test::WriteTree(Fractal(), tree);
    QApplication::processEvents();
    TToolPanel& panel = FWindow->DockBar()->ToolClasses(ToolClassName(TToolKind::tkFractal));
    auto* form = dynamic_cast<TFractalToolForm*>(panel.Form());
    EXPECT_NE(form, nullptr);
    return *form;
  }
  // The Fractal Properties window floating, Page shown, after the last fractal window went: it follows the active
  // fractal window, and there is none.
  TFractalToolForm& FloatingWithoutDocument(int page) {
    Window("A");
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkFractal));
    delete FWindow;
    FWindow = nullptr;
    QApplication::processEvents();
    tool.SetDocked(false);
    tool.Show();
    auto* floating = dynamic_cast<TFractalToolForm*>(tool.Form());
    if (floating == nullptr) throw std::logic_error("no floating Fractal Properties window");
    floating->PageControl().setCurrentIndex(page);
    floating->UpdateCaption();
    return *floating;
  }
  TInteractiveFractal& Fractal() const { return FWindow->Fractal(); }
  std::string Text() const { return test::TreeText(Fractal().Items()); }
  TLayerItem& Item(const std::string& caption) const {
    for (std::int32_t i = 0; i < Fractal().All().Count(); ++i)
      if (Fractal().All().GetItem(i).Caption() == caption) return Fractal().All().GetItem(i);
    throw std::invalid_argument("no item " + caption);
  }
  void Activate(const std::string& caption) {
    Fractal().BeginUpdate();
    for (std::int32_t i = 0; i < Fractal().All().Count(); ++i)
      Fractal().All().GetItem(i).SetSelected(Fractal().All().GetItem(i).Caption() == caption);
    Fractal().SetActiveIndex(Item(caption).AbsoluteIndex());
    Fractal().EndUpdate();
  }
  using ShellFixture::Activate;
  static std::vector<std::string> Lines(TFractalToolForm& form) {
    std::vector<std::string> lines;
    for (int i = 0; i < form.LayerList().Count(); ++i) lines.push_back(form.LayerList().item(i)->text().toStdString());
    return lines;
  }
  // The key as the focused list gets it, through the window's shortcut handling.
  static void Key(TFractalToolForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    form.LayerList().setFocus();
    QTest::keyClick(&form.LayerList(), key, modifiers);
    QApplication::processEvents();
  }

  TFractalForm* FWindow = nullptr;
};

}  // namespace zt
