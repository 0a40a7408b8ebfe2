// The fractal window's mouse and keys on a real X server, driven by xdotool as a person would: Page Up shows the
// selection box, a left drag moves it, Enter zooms into it, and the layer's new location is the old view's points
// under the box's corners, checked in arbitrary precision by an mpmath model; a Shift drag of 100 pixels up zooms by
// e. Run by CTest on Xvfb with the other Xcb tests (96 and 144 DPI, with and without a window manager).

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <string>

#include "controls/AdvPanel.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "layers/History.h"
#include "layers/Mapping.h"
#include "shell/FractalForm.h"
#include "shell/SelectArea.h"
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
  // Until a window manager has framed and placed the window.
  test::WaitFor([] { return false; }, 300);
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

}  // namespace
}  // namespace zt
