// The fractal window's mouse and keys on a real X server, driven by xdotool as a person would: Page Up shows the
// selection box, a left drag moves it, Enter zooms into it, and the layer's new location is the old view's points
// under the box's corners, checked in arbitrary precision by an mpmath model; a Shift drag of 100 pixels up zooms by
// e. F7 and a click on the shipped Mandelbrot formula show the Julia set of the clicked point, and back. Run by CTest
// on Xvfb with the other Xcb tests (96 and 144 DPI, with and without a window manager).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <string>

#include "controls/widgets/AdvPanel.h"
#include "controls/tests/XcbInput.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "engine/LayerImage.h"
#include "formula/parameters/Params.h"
#include "layers/History.h"
#include "layers/Mapping.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/SelectArea.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/CalculationWait.h"

namespace zt {
namespace {

class XcbFractalInteraction : public test::ShellFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    ShellFixture::SetUp();
    UIConfigManager()->Fractal().SetDefaultWidth(320);
    UIConfigManager()->Fractal().SetDefaultHeight(240);
    UIConfigManager()->Fractal().SetResizeWithWindow(false);
    UIConfigManager()->Fractal().SetShowAnimationBar(false);
  }
  // Xdotool's place of image pixel P of the window's display (device pixels from the window's origin).
  static std::string At(TFractalForm& form, TPoint p) {
    const double ratio = form.devicePixelRatioF();
    const QPoint origin = form.Display().mapTo(&form, QPoint(0, 0));
    return "--window " + std::to_string(form.winId()) + " " +
           std::to_string(static_cast<int>(std::lround(origin.x() * ratio)) + p.X) + " " +
           std::to_string(static_cast<int>(std::lround(origin.y() * ratio)) + p.Y);
  }
  static QJsonObject Corners(TFractalForm& form) {
    TMapping& mapping = form.Fractal().All().GetLayer(0)->Mapping();
    auto pair = [](TComplexValue& value) {
      return QJsonArray{QString::fromStdString(value.RealValue()), QString::fromStdString(value.ImagValue())};
    };
    return {{"lt", pair(mapping.LeftTop())}, {"rt", pair(mapping.RightTop())}, {"rb", pair(mapping.RightBottom())}};
  }
  static std::string LastStep(TFractalForm& form) {
    const THistoryList& history = form.Fractal().History();
    return history.GetItem(history.ActiveIndex()).Caption();
  }
  // The share of the layer's pixels equal to the pixel opposite them through the picture's centre (the point
  // (W / 2, H / 2) of the grid is the centre).
  static double PointSymmetry(TLayer& layer) {
    const TLayerImage& image = layer.Image();
    const std::int32_t width = image.Width(), height = image.Height(), size = image.PixelSize();
    std::int64_t same = 0, pairs = 0;
    for (std::int32_t y = 1; y < height; ++y) {
      for (std::int32_t x = 1; x < width; ++x) {
        const std::uint8_t* a = image.Data() + (std::int64_t{y} * width + x) * size;
        const std::uint8_t* b = image.Data() + (std::int64_t{height - y} * width + (width - x)) * size;
        same += std::equal(a, a + size, b);
        ++pairs;
      }
    }
    return static_cast<double>(same) / static_cast<double>(pairs);
  }
  static double ViewWidth(const QJsonObject& corners) {
    const double dx = corners["rt"][0].toString().toDouble() - corners["lt"][0].toString().toDouble();
    const double dy = corners["rt"][1].toString().toDouble() - corners["lt"][1].toString().toDouble();
    return std::hypot(dx, dy);
  }
};

TEST_F(XcbFractalInteraction, PageUpADragAndEnterZoomIntoTheBoxAndAShiftDragZoomsByE) {
  auto* form = CreateDocumentForm<TFractalForm>();
  form->show();
  Activate(*form);
  ASSERT_TRUE(test::WaitForCalculation(form->Fractal()));
  ASSERT_TRUE(testing::Settled(*form));
  const QJsonObject before = Corners(*form);

  Xdotool("mousemove --sync " + At(*form, {20, 20}) + " click 1");
  Xdotool("key Prior");
  ASSERT_TRUE(test::WaitFor([] { return SelectArea().Visible(); }));
  ASSERT_EQ(TFractalForm::Status(), TAdjustStatus::adjSelect);
  EXPECT_EQ(SelectArea().Center().X, 160);
  EXPECT_EQ(SelectArea().Size(), 40);
  // The box moved by a drag from its inside.
  Xdotool("mousemove --sync " + At(*form, {165, 125}) + " mousedown 1 sleep 0.1 mousemove --sync " +
          At(*form, {180, 135}) + " sleep 0.1 mousemove --sync " + At(*form, {195, 145}) + " sleep 0.1 mouseup 1");
  ASSERT_TRUE(test::WaitFor([] { return SelectArea().Status() == TSelectStatus::selStatic &&
                                        SelectArea().Center().X > 180; }));
  EXPECT_NEAR(SelectArea().Center().X, 190, 1);
  EXPECT_NEAR(SelectArea().Center().Y, 140, 1);
  Screenshot("selection-box");
  const TPoint center = SelectArea().Center();
  QJsonObject request{{"width", 320}, {"height", 240}, {"center", QJsonArray{center.X, center.Y}},
                      {"size", SelectArea().Size()}, {"stretch", SelectArea().Stretch()}, {"angle", SelectArea().Angle()},
                      {"skew", SelectArea().Skew()}, {"stretched", false}, {"old", before}};
  Xdotool("key Return");
  ASSERT_TRUE(test::WaitFor([] { return !SelectArea().Visible(); }));
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(LastStep(*form), "Zoom In");
  EXPECT_EQ(form->Fractal().Width(), 320);
  request["new"] = Corners(*form);
  QProcess model;
  model.start("/usr/bin/python3", {ZT_TEST_DATA "/zoom_location_model.py"});
  model.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
  model.closeWriteChannel();
  ASSERT_TRUE(model.waitForFinished(60000));
  ASSERT_EQ(model.exitCode(), 0) << model.readAllStandardError().toStdString();
  const QJsonObject answer = QJsonDocument::fromJson(model.readAllStandardOutput()).object();
  EXPECT_TRUE(answer["ok"].toBool()) << QJsonDocument(answer).toJson().toStdString() << " got "
                                     << QJsonDocument(request["new"].toObject()).toJson().toStdString();
  // The box was a third of the height: the view is three times smaller.
  EXPECT_NEAR(ViewWidth(before) / ViewWidth(request["new"].toObject()), 3, 1e-6);

  // Shift and a drag of 100 pixels up: a zoom by e about the press point.
  ASSERT_TRUE(test::WaitForCalculation(form->Fractal()));
  const QJsonObject zoomed = Corners(*form);
  const int steps = form->Fractal().History().Count();
  Xdotool("mousemove --sync " + At(*form, {160, 180}) + " keydown shift mousedown 1 sleep 0.1 mousemove --sync " +
          At(*form, {160, 150}) + " sleep 0.1 mousemove --sync " + At(*form, {160, 100}) + " sleep 0.1 mousemove --sync " +
          At(*form, {160, 80}) + " sleep 0.2 mouseup 1 keyup shift");
  ASSERT_TRUE(test::WaitFor([&] { return form->Fractal().History().Count() == steps + 1; }));
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(LastStep(*form), "Zoom In");
  // e to the 100 pixels over 100, within a pixel: at a device pixel ratio of 1.5 the toolkit's logical positions
  // may put the press and the release a pixel further apart than the X server's.
  EXPECT_NEAR(std::log(ViewWidth(zoomed) / ViewWidth(Corners(*form))), 1, 0.0101);
  Screenshot("zoomed-by-e");
}

// The shipped formulas switch between each other: the Mandelbrot set's point becomes the Julia set's seed, and
// the bailout goes along both ways.
TEST_F(XcbFractalInteraction, F7AndAClickSwitchTheShippedMandelbrotToTheJuliaSetOfThePointAndBack) {
  UIConfigManager()->Fractal().SetSwitchOptions(0);
  auto* form = CreateDocumentForm<TFractalForm>();
  TInteractiveFractal& fractal = form->Fractal();
  TLayer& layer = *fractal.All().GetLayer(0);
  auto param = [&layer](const std::string& name) -> TParam& {
    TParamList& params = layer.Formula().Params();
    const int index = params.Find(name, {pcParameter});
    EXPECT_GE(index, 0) << name;
    return params.GetParam(std::max(index, 0));
  };
  auto bailout = [&] { return dynamic_cast<TFloatParam&>(param("bailout")).Value().Value(); };
  fractal.BeginUpdate();
  layer.Formula().AttachAndAssign(ZT_SOURCE_DIR "/shell/documents/Formulas/Standard.zfm", "Mandelbrot");
  dynamic_cast<TFloatParam&>(param("bailout")).Value().SetValue("16");
  layer.ResetLocation();
  fractal.EndUpdate("Formula");
  form->show();
  Activate(*form);
  ASSERT_TRUE(test::WaitFor([&] { return fractal.Finished(); }, 60000));
  ASSERT_LT(PointSymmetry(layer), 0.9);

  // Off the axis, inside the picture: a seed with an imaginary part.
  const TPoint point{100, 70};
  TComplexValue pixel;
  fractal.GetActiveLayerPixelCoordinates(point.X, point.Y, pixel);
  Xdotool("mousemove --sync " + At(*form, point) + " key F7");
  ASSERT_TRUE(test::WaitFor([] { return TFractalForm::Status() == TAdjustStatus::adjSwitch; }));
  Xdotool("click 1");
  ASSERT_TRUE(test::WaitFor([&] { return layer.Formula().Entry() == "Julia"; }));
  EXPECT_EQ(TFractalForm::Status(), TAdjustStatus::adjNone);
  EXPECT_EQ(LastStep(*form), "Switch");
  IComplexValue& seed = dynamic_cast<TComplexParam&>(param("seed")).Value();
  EXPECT_EQ(seed.RealValue(), pixel.RealValue());
  EXPECT_EQ(seed.ImagValue(), pixel.ImagValue());
  EXPECT_EQ(dynamic_cast<TFloatParam&>(param("power")).Value().Float(), 2);
  EXPECT_EQ(bailout(), "16");
  // A Julia set of z^2 + seed about the origin is symmetric about it: the picture turned by half a turn is the
  // same (rounding of the pixels' places aside), which the Mandelbrot set's view before was not.
  ASSERT_TRUE(test::WaitFor([&] { return fractal.Finished() && PointSymmetry(layer) > 0.99; }, 60000))
      << PointSymmetry(layer);

  // Back: the Julia set switches to the Mandelbrot set.
  Xdotool("key F7");
  ASSERT_TRUE(test::WaitFor([] { return TFractalForm::Status() == TAdjustStatus::adjSwitch; }));
  Xdotool("mousemove --sync " + At(*form, {40, 40}) + " click 1");
  ASSERT_TRUE(test::WaitFor([&] { return layer.Formula().Entry() == "Mandelbrot"; }));
  EXPECT_EQ(bailout(), "16");
  IComplexValue& start = dynamic_cast<TComplexParam&>(param("start")).Value();
  EXPECT_EQ(start.RealFloat(), 0);
  EXPECT_EQ(start.ImagFloat(), 0);
}

}  // namespace
}  // namespace zt
