/*
 * Provides the main form, fractal windows of a fixed size and the floating Gradient window, with
 * helpers that bring a gradient into a known state. The tests open a fractal window with Window()
 * first and then, where they need it, the Gradient window with Tool(). GradientOf leads from a
 * window to its active layer's gradient, which SetColors and Select then change.
 */
#pragma once
// The Gradient window's tests: a floating Gradient window over real fractal windows of a main form, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <utility>
#include <vector>

#include "controls/widgets/AdvEdit.h"
#include "controls/Eyedropper.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/tests/ShellFixture.h"
#include "tools/gradient/GradientToolForm.h"
#include "tools/tests/FractalWindowSettings.h"

namespace zt::test {

constexpr TRGBAColor Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {b, g, r, 255}; }
// Red is in the lowest byte: 10, 50, 30 gives 10 + 50 * 256 + 30 * 65536 = 1978890.
constexpr TColor ColorOf(int r, int g, int b) { return static_cast<TColor>(r | g << 8 | b << 16); }

class GradientToolFixture : public ShellFixture {
 protected:
  void SetUp() override {
    RegisterGradientToolForm();
    ShellFixture::SetUp();
    test::UseFixedFractalWindows(96, 72);
  }
  void TearDown() override {
    // The eyedropper is shared, so one left running would reach into the next test.
    if (Eyedropper().Active()) Eyedropper().Abort();
    ShellFixture::TearDown();
  }

  TFractalForm* Window() {
    auto* form = CreateDocumentForm<TFractalForm>();
    form->show();
    Activate(*form);
    QApplication::processEvents();
    return form;
  }
  // The floating Gradient window.
  TGradientToolForm& Tool() {
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkGradient));
    tool.SetDocked(false);
    tool.Show();
    auto* form = dynamic_cast<TGradientToolForm*>(tool.Form());
    // Not an ASSERT, which needs a function returning void.
    EXPECT_NE(form, nullptr);
    QApplication::processEvents();
    return *form;
  }
  static TGradient& GradientOf(TFractalForm& window) { return window.Fractal().ActiveLayer()->Gradient(); }
  static void SetColors(TGradient& gradient, const std::vector<std::pair<int, TRGBAColor>>& nodes) {
    // Clear and the inserts form one update.
    gradient.BeginUpdate();
    gradient.Color().Clear();
    for (const auto& [position, color] : nodes)
      gradient.Color().GetItem(gradient.Color().Insert(position)).Color().SetValue(color);
    gradient.EndUpdate("Test Gradient");
    gradient.FinishUpdate();
  }
  static void Select(TGradientItems& items, const std::vector<int>& indexes) {
    items.BeginUpdate();
    // The indexes replace the old selection; an empty list leaves nothing selected.
    items.SelectNone();
    for (int index : indexes) items.GetItem(index).SetSelected(true);
    items.EndUpdate({});
  }
  static std::string Text(const TGradientInput& input) { return input.Edit().text().toStdString(); }
};

}  // namespace zt::test
