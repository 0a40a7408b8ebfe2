// The colour picker for an animated colour of the selected layers of a document: the layers preview while the dialog
// shows and apply as one undo step on OK, restore on Cancel, and end their previews also when the dialog fails.

#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>

#include "controls/animation/AnimationColorSelector.h"
#include "tools/adapters/AnimationAdapters.h"
#include "tools/gradient/ColorForm.h"
#include "tools/gradient/ColorPicker.h"
#include "tools/tests/AdapterFixture.h"

namespace zt::select_animated_color {
namespace {

class SelectAnimatedColor : public test::AdapterFixture {
 protected:
  void SetUp() override {
    AdapterFixture::SetUp();
    test::SelectLayers(Fractal(), {1, 3});
    FAdapter = CreateColorAdapter(FSelector, nullptr);
    FAdapter->BeginMultiUpdate();
    for (int layer : {1, 3}) FAdapter->AddSource(TInterfacePtr<IColorValue>(&SolidColor(layer)), 0);
    FAdapter->EndMultiUpdate();
    FSelector.OnSelect = [this](TAnimationColorSelector& selector) { FAccepted = zt::SelectAnimatedColor(selector, &Fractal()); };
    Steps();
  }

  // Like every owner of adapters, the test lets go of the layers' values before the layers go.
  void TearDown() override {
    FSelector.SetSubject(nullptr);
    FAdapter.reset();
    AdapterFixture::TearDown();
  }

  IColorValue& SolidColor(int layer) const { return Layer(layer).Outside().SolidColor(); }
  bool Previewing() const { return Layer(1).PreviewMode() || Layer(3).PreviewMode(); }
  // Opens the dialog through the selector; the dialog gets Color and then Close.
  void Pick(TColor color, std::function<void(TColorForm&)> close) {
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=, this] {
      auto* form = dynamic_cast<TColorForm*>(QApplication::activeModalWidget());
      if (form == nullptr || !form->isVisible()) return;
      timer->stop();
      timer->deleteLater();
      EXPECT_TRUE(Previewing());
      form->SetSelectedColor(color);
      FPreviewed = SolidColor(3).Value().Value();
      close(*form);
    });
    timer->start();
    FSelector.Select();
  }

  TAnimationColorSelector FSelector;
  TInterfacePtr<IAnimationColorAdapter> FAdapter;
  bool FAccepted = false;
  std::uint32_t FPreviewed = 0;
};

TEST_F(SelectAnimatedColor, OkChangesBothLayersAsOneStep) {
  Pick(RGB(10, 20, 30), [](TColorForm& form) { form.OkButton().click(); });
  EXPECT_TRUE(FAccepted);
  EXPECT_EQ(FPreviewed, ColorToRGBA(RGB(10, 20, 30), 255).Value());
  for (int layer : {1, 3}) EXPECT_EQ(SolidColor(layer).Value().Value(), ColorToRGBA(RGB(10, 20, 30), 255).Value());
  EXPECT_NE(SolidColor(0).Value().Value(), ColorToRGBA(RGB(10, 20, 30), 255).Value());
  EXPECT_EQ(Steps().size(), 1u);
  EXPECT_FALSE(Previewing());
  EXPECT_FALSE(Fractal().Updating());
}

TEST_F(SelectAnimatedColor, CancelRestoresBothLayersWithoutAStep) {
  const std::uint32_t before = SolidColor(1).Value().Value();
  Pick(RGB(10, 20, 30), [](TColorForm& form) { form.CancelButton().click(); });
  EXPECT_FALSE(FAccepted);
  EXPECT_EQ(FPreviewed, ColorToRGBA(RGB(10, 20, 30), 255).Value());
  for (int layer : {1, 3}) EXPECT_EQ(SolidColor(layer).Value().Value(), before);
  EXPECT_TRUE(Steps().empty());
  EXPECT_FALSE(Previewing());
}

TEST_F(SelectAnimatedColor, AFailureAfterTheDialogStillEndsEveryPreview) {
  // The selector's change after OK fails (the previews before went through).
  bool closed = false;
  FSelector.OnChange = [&](TAnimationColorSelector&) {
    if (closed) throw std::runtime_error("refused");
  };
  EXPECT_THROW(Pick(RGB(10, 20, 30),
                    [&](TColorForm& form) {
                      closed = true;
                      form.OkButton().click();
                    }),
               std::runtime_error);
  EXPECT_FALSE(Previewing());
  EXPECT_FALSE(Fractal().Updating());
}

}  // namespace
}  // namespace zt::select_animated_color
