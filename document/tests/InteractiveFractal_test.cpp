// The interactive fractal: mouse actions shown through the display's corners and committed as one undo step, the
// committed locations against an mpmath model of the window's corners, zoom commands about a point, pans in a
// row, touch gestures, crops, and the recalculation that starts from the moved picture.

#include "document/InteractiveFractal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "document/tests/ExportTestTools.h"
#include "document/tests/FractalTestDocuments.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

using test::ImageBytes;
using test::LayerAt;
using test::ShowView;
using test::WaitUntilFinished;

// The flags stand in the order Shift, Ctrl, Alt, as the three constants below set them.
constexpr TShiftState kNone{};
constexpr TShiftState kShift{true, false, false};
constexpr TShiftState kCtrl{false, true, false};
constexpr TShiftState kAlt{false, false, true};

// The zoom and animation settings of one test (no animation unless a test asks), given back afterwards.
class TZoomSettings {
 public:
  // The initializers read the old values before the body changes any. FSettings must stay the
  // first member, since the others are initialized through it in the order of their declaration.
  TZoomSettings()
      : FSettings(ConfigManager()->Fractal()),
        FAnimation(FSettings.Animation()),
        FDuration(FSettings.AnimationDuration()),
        FDestination(FSettings.ZoomDestination()),
        FFactor(FSettings.ZoomFactor()),
        FShiftFactor(FSettings.ZoomShiftFactor()) {
    FSettings.SetAnimation(TAnimationMode::animOff);
    FSettings.SetAnimationDuration(100);
  }
  // Runs also when an ASSERT leaves a test early, so the next test finds the configuration as it
  // was. The factors and the destination are restored too, though the constructor leaves them
  // alone: tests set them through operator->.
  ~TZoomSettings() {
    FSettings.SetAnimation(FAnimation);
    FSettings.SetAnimationDuration(FDuration);
    FSettings.SetZoomDestination(FDestination);
    FSettings.SetZoomFactor(FFactor);
    FSettings.SetZoomShiftFactor(FShiftFactor);
  }
  // A copy would write the saved values back a second time, at the end of its own life.
  TZoomSettings(const TZoomSettings&) = delete;
  TZoomSettings& operator=(const TZoomSettings&) = delete;
  TFractalConfiguration* operator->() { return &FSettings; }

 private:
  // Refers to the shared configuration, not to a copy, so that a setting made here reaches the
  // fractal under test.
  TFractalConfiguration& FSettings;
  TAnimationMode FAnimation;
  std::int32_t FDuration;
  TZoomDestination FDestination;
  TZoomFactor FFactor;
  TZoomFactor FShiftFactor;
};

// The captions come oldest first, so back() is the latest undo step.
std::vector<std::string> Captions(const THistoryList& history) {
  std::vector<std::string> captions;
  for (std::int32_t i = 0; i < history.Count(); ++i) captions.push_back(history.GetItem(i).Caption());
  return captions;
}

// The plane point of a layer pixel position, as numbers.
struct TPlanePoint {
  long double Re, Im;
};
// Goes through the layer's current mapping: the same pixel gives another point after a zoom or
// pan, so tests read the point before the command and again after it. Positions are pixels of the
// layer, which has twice the view's size with anti-aliasing.
TPlanePoint PlanePoint(TLayer& layer, double x, double y) {
  TComplexValue point;
  layer.Mapping().GetPixelCoordinates(x, y, point);
  return {point.RealFloat(), point.ImagFloat()};
}

class InteractiveFractal : public ::testing::Test {
 protected:
  // With the default view the history starts with one step, "Location", and the magnification is
  // 1; the counts and captions in the tests build on that.
  static std::unique_ptr<TInteractiveFractal> MakeFractal(std::int32_t width, std::int32_t height,
                                                         const test::TMandelbrotView& view = {}) {
    return test::MakeFractal<TInteractiveFractal>(width, height, view);
  }

  // Splits the corners on display into centre, magnification, angles and so on. The centre is
  // measured from the middle of the view in units of its height, so 1 pixel in a view 48 high is 1
  // / 48.
  static TCornerTransform Shown(TInteractiveFractal& fractal) { return fractal.UpdateManager().Corners().Extract(); }

  // Built before the body of each test and destroyed after it, so every test of the fixture starts
  // without animation.
  TZoomSettings FSettings;
};

TEST_F(InteractiveFractal, MouseActionsAreShownThroughTheCorners) {
  auto fractal = MakeFractal(64, 48);
  TInteractiveFractal& f = *fractal;
  EXPECT_EQ(f.Concurrency(), TCalculateConcurrency::ccMultiThreadedWithNetwork);
  EXPECT_FALSE(f.GetActive());
  f.SetActive(true);
  EXPECT_TRUE(f.GetActive());
  // A drag of 100 pixels upwards zooms in by e, with Ctrl by e^0.25; the start point stays where it is.
  f.StartAction(TFractalAction::faZoom, {20, 30});
  EXPECT_EQ(f.Action(), TFractalAction::faZoom);
  f.UpdateAction({20, -70}, kNone);
  EXPECT_DOUBLE_EQ(f.Magnification(), std::exp(1.0));
  EXPECT_NEAR(Shown(f).Magnification, std::exp(1.0), 1e-12);
  // The start point from the middle of the view in units of the height: -0.25 and 0.125. A point k
  // stays in place if centre + m * k = k, so the centre must move to k * (1 - m), here to about
  // 0.43 and -0.21.
  const double kx = (20.0 - 32) / 48, ky = (30.0 - 24) / 48;
  EXPECT_NEAR(Shown(f).CenterX, kx * (1 - std::exp(1.0)), 1e-12);
  EXPECT_NEAR(Shown(f).CenterY, ky * (1 - std::exp(1.0)), 1e-12);
  f.UpdateAction({20, -70}, kCtrl);  // the same position: nothing
  EXPECT_DOUBLE_EQ(f.Magnification(), std::exp(1.0));
  // A changed key alone has no effect at an unchanged position, so the mouse moves by a pixel
  // whenever a new key is to count. 99 pixels with Ctrl give e^(0.99 / 4).
  f.UpdateAction({20, -69}, kCtrl);
  EXPECT_DOUBLE_EQ(f.Magnification(), std::exp(99.0 / 400));
  f.CancelAction();
  EXPECT_EQ(f.Action(), TFractalAction::faNone);
  EXPECT_TRUE(f.UpdateManager().Corners().IsDefault());

  // A pan with Ctrl moves a quarter as far, truncated: 7 pixels are 1.
  f.StartAction(TFractalAction::faPan, {10, 10});
  // 7 / 4 is 1.75 and becomes 1, -1.75 becomes -1: the cut is towards zero, where rounding down
  // would give -2.
  f.UpdateAction({17, 3}, kCtrl);
  EXPECT_EQ(f.CenterDX(), 1);
  EXPECT_EQ(f.CenterDY(), -1);
  EXPECT_NEAR(Shown(f).CenterX, 1.0 / 48, 1e-12);
  EXPECT_NEAR(Shown(f).CenterY, -1.0 / 48, 1e-12);
  // Distances count from the start of the action, not from the last update: 17 - 10 = 7 and 4 - 10
  // = -6, without the pixel moved before.
  f.UpdateAction({17, 4}, kNone);
  EXPECT_EQ(f.CenterDX(), 7);
  EXPECT_EQ(f.CenterDY(), -6);
  f.CancelAction();

  // A rotation follows the mouse around the centre; with Shift it snaps to multiples of 45 degrees.
  f.StartAction(TFractalAction::faRotate, {50, 24});
  // The start lies right of the centre (32, 24), at angle 0; the mouse is now 8 right of it and 10
  // below. As y grows downwards, that is a positive turn of about 51 degrees.
  f.UpdateAction({40, 34}, kNone);
  const double turned = std::numbers::pi / 2 - std::atan2(8.0, 10.0);
  EXPECT_NEAR(f.Angle(), turned, 1e-7);
  EXPECT_NEAR(Shown(f).Angle, turned, 1e-7);
  // 8 right and 11 below is about 54 degrees, nearest to 45.
  f.UpdateAction({40, 35}, kShift);
  EXPECT_DOUBLE_EQ(f.Angle(), std::numbers::pi / 4);
  // 10 left and 10 above the centre is -135 degrees, already a multiple of 45.
  f.UpdateAction({22, 14}, kShift);  // three eighths of a turn the other way
  EXPECT_DOUBLE_EQ(f.Angle(), -3 * std::numbers::pi / 4);
  f.CancelAction();

  // A stretch by e^(distance / 400) along the drag, Alt shrinking.
  f.StartAction(TFractalAction::faStretch, {10, 10});
  // The drag of 30 by 40 pixels is 50 long, which gives a factor of about 1.13 in its own
  // direction.
  f.UpdateAction({40, 50}, kNone);
  EXPECT_DOUBLE_EQ(f.StretchFactor(), std::exp(50.0 / 400));
  EXPECT_NEAR(f.StretchAngle(), std::atan2(40.0, 30.0), 1e-7);
  f.UpdateAction({40, 51}, kAlt);
  EXPECT_DOUBLE_EQ(f.StretchFactor(), 1 / std::exp(std::sqrt(30.0 * 30 + 41 * 41) / 400));
  f.CancelAction();

  // A skew ends at 81 degrees either way; below the middle row the sign turns.
  f.StartAction(TFractalAction::faSkew, {32, 10});
  // The start is 14 pixels straight above the centre, and 8 pixels to the side make about 30
  // degrees. The corners show the skew with the opposite sign.
  f.UpdateAction({40, 10}, kNone);
  EXPECT_NEAR(f.Skew(), std::atan2(8.0, 14.0), 1e-7);
  EXPECT_NEAR(Shown(f).SkewAngle, -f.Skew(), 1e-9);
  // 268 pixels to the side would be 87 degrees, past the limit.
  f.UpdateAction({300, 10}, kNone);
  EXPECT_DOUBLE_EQ(f.Skew(), TInteractiveFractal::kMaxSkew);
  f.UpdateAction({-300, 10}, kNone);
  EXPECT_DOUBLE_EQ(f.Skew(), -TInteractiveFractal::kMaxSkew);
  // 14 pixels below the centre, the same move to the right skews the other way.
  f.UpdateAction({40, 38}, kNone);
  EXPECT_NEAR(f.Skew(), -std::atan2(8.0, 14.0), 1e-7);
  f.CancelAction();
  EXPECT_TRUE(f.UpdateManager().Corners().IsDefault());
  EXPECT_EQ(f.History().Count(), 1);  // nothing committed

  // Without an editable layer nothing is shown and nothing committed; the calculation goes on.
  f.BeginUpdate();
  LayerAt(f, 0).SetEditable(false);
  f.EndUpdate("Lock");
  // Locking the layer is an undo step itself, so the count is taken after it.
  const std::int32_t steps = f.History().Count();
  f.StartAction(TFractalAction::faPan, {10, 10});
  f.UpdateAction({30, 10}, kNone);
  EXPECT_TRUE(f.UpdateManager().Corners().IsDefault());
  f.ApplyAction({30, 10}, kNone);
  EXPECT_EQ(f.History().Count(), steps);
  EXPECT_EQ(LayerAt(f, 0).Mapping().Center().RealValue(), "-0.75");
}

// What a committed transformation did to one layer, for the model.
struct TMove {
  // Must run while the action is still shown: it reads the layer's location before the commit and
  // copies the corners, which applying the action resets. After stays empty until the caller fills
  // it.
  TMove(std::string name, TLayer& layer, const TCustomFractal& fractal, const TAnimatedCorners& shown);
  std::string Name;
  // Not owned; the fractal must outlive the move.
  TLayer* Layer;
  // The size is recorded per move because anti-aliasing is switched on between them; the layer's
  // width in pixels is Width * Scale.
  std::int32_t Width, Height, Scale;
  std::vector<std::string> Before, After;
  TAnimatedCorners Corners;  // where the old picture lies in the new view
};

// The order is fixed: real part, imaginary part, magnification, angle, stretch, skew. The lines
// for the model and the indices of want and got below depend on it.
std::vector<std::string> LocationTexts(TLayer& layer) {
  TMapping& m = layer.Mapping();
  return {m.Center().RealValue(), m.Center().ImagValue(), m.Magnification().Value(),
          m.Angle().Value(),      m.Stretch().Value(),    m.Skew().Value()};
}

TMove::TMove(std::string name, TLayer& layer, const TCustomFractal& fractal, const TAnimatedCorners& shown)
    : Name(std::move(name)),
      Layer(&layer),
      Width(fractal.Width()),
      Height(fractal.Height()),
      Scale(fractal.AntiAliasingScale()),
      Before(LocationTexts(layer)),
      Corners(shown) {}

TEST_F(InteractiveFractal, CommittedTransformationsGiveEditableLayersTheLocationsOfTheCorners) {
  auto fractal = MakeFractal(48, 36);
  TInteractiveFractal& f = *fractal;
  TLayer& turned = LayerAt(f, 0);
  f.BeginUpdate();
  // Angle, stretch and skew start away from their neutral values, so each transformation must
  // combine with an existing one rather than simply set a value.
  turned.Mapping().Angle().SetValue("20");
  turned.Mapping().Stretch().SetValue("1.2");
  turned.Mapping().Skew().SetValue("10");
  f.EndUpdate("Turn");
  TLayer& fixed = f.AddNewLayer("Fixed");
  ShowView(f, fixed, {"-0.1", "0.8", "4", 50});
  f.BeginUpdate();
  fixed.SetEditable(false);
  f.EndUpdate("Lock");
  ASSERT_TRUE(turned.Editable());

  std::vector<TMove> moves;
  // Carries out one action and records it. The corners are taken between update and commit, and
  // the commit gets the same position and keys, so the location it writes belongs to the corners
  // recorded.
  const auto drag = [&](const std::string& name, TFractalAction action, TPoint from, TPoint to, TShiftState shift) {
    const std::vector<std::string> fixedBefore = LocationTexts(fixed);
    f.StartAction(action, from);
    f.UpdateAction(to, shift);
    TMove move(name, turned, f, f.UpdateManager().Corners());
    const std::int32_t steps = f.History().Count();
    f.ApplyAction(to, shift);
    EXPECT_EQ(f.History().Count(), steps + 1) << name;
    EXPECT_TRUE(f.UpdateManager().Corners().IsDefault()) << name;
    move.After = LocationTexts(turned);
    // Guards against a commit that adds a step but changes no location.
    EXPECT_NE(move.After, move.Before) << name;
    EXPECT_EQ(LocationTexts(fixed), fixedBefore) << name;  // not editable: stays
    moves.push_back(std::move(move));
  };
  // The drags build on one another: each starts from the location that the last one left. This one
  // goes 35 pixels up, a factor of e^0.35 or about 1.42.
  drag("zoom", TFractalAction::faZoom, {10, 30}, {10, -5}, kNone);
  drag("pan", TFractalAction::faPan, {10, 10}, {25, -3}, kNone);
  drag("rotate", TFractalAction::faRotate, {40, 18}, {30, 30}, kNone);
  drag("stretch", TFractalAction::faStretch, {10, 10}, {40, 30}, kNone);
  drag("skew", TFractalAction::faSkew, {24, 5}, {34, 8}, kNone);
  f.SetAntiAliasing(true);
  // 24 pixels down with Ctrl is e^(-0.06), about 0.94. A factor below 1 changes the caption to
  // "Zoom Out".
  drag("zoom out, anti-aliased", TFractalAction::faZoom, {40, 6}, {40, 30}, kCtrl);
  EXPECT_EQ(Captions(f.History()).back(), "Zoom Out");

  // With all layers affected the layer that is not editable moves too.
  TAnimatedCorners corners(48.0 / 36);
  corners.Magnify(1.5);
  corners.Rotate(0.3);
  corners.Move(0.1, -0.05);
  // Both moves are recorded before the call, because ZoomIn changes both layers at once.
  for (TLayer* layer : {&turned, &fixed}) moves.emplace_back("all layers", *layer, f, corners);
  // The last argument extends the zoom to the locked layer.
  f.ZoomIn(corners, false, true);
  for (auto it = moves.end() - 2; it != moves.end(); ++it) it->After = LocationTexts(*it->Layer);
  EXPECT_EQ(Captions(f.History()).back(), "Zoom In");
  f.Stop();

  // The model's locations, taken through the corners from the locations before.
  std::string cases;
  // Each move becomes one line: width, height and scale, the six texts of the old location, then x
  // and y of each corner. The results are read back in the same order.
  for (const TMove& m : moves) {
    cases += std::to_string(m.Width) + ' ' + std::to_string(m.Height) + ' ' + std::to_string(m.Scale);
    for (const std::string& text : m.Before) cases += ' ' + text;
    for (int i = 0; i < TAnimatedCorners::kCorners; ++i) {
      char hex[2][64];
      // %a writes a double in hexadecimal without rounding, so the model works with the very
      // corners that the fractal used.
      std::snprintf(hex[0], sizeof hex[0], "%a", m.Corners.Corner(i).X);
      std::snprintf(hex[1], sizeof hex[1], "%a", m.Corners.Corner(i).Y);
      cases += std::string(" ") + hex[0] + ' ' + hex[1];
    }
    cases += '\n';
  }
  test::TScratchFolder folder;
  std::istringstream model(test::RunTool(
      {"/usr/bin/python3", ZT_SOURCE_DIR "/document/tests/data/location_model.py", folder.Write("cases.txt", cases)}));
  for (const TMove& m : moves) {
    // Starting from zeros makes output that ends early fail: the ratio of the magnifications would
    // then divide by 0.
    long double want[6] = {};
    for (long double& v : want) model >> v;
    long double got[6];
    for (int i = 0; i < 6; ++i) got[i] = std::stold(m.After[static_cast<std::size_t>(i)]);
    // The centre to a thousandth of a new pixel, the magnification to its 8 digits, the angles and the stretch to
    // their 4 decimals.
    const long double pixel = 4 / (m.Width * m.Scale * want[2]);
    EXPECT_NEAR(static_cast<double>(got[0]), static_cast<double>(want[0]), static_cast<double>(pixel * 1e-3)) << m.Name;
    EXPECT_NEAR(static_cast<double>(got[1]), static_cast<double>(want[1]), static_cast<double>(pixel * 1e-3)) << m.Name;
    // Compared as a ratio, because an absolute tolerance would depend on how far the view is
    // zoomed in.
    EXPECT_NEAR(static_cast<double>(got[2] / want[2]), 1, 1e-7) << m.Name;
    EXPECT_NEAR(static_cast<double>(got[3]), static_cast<double>(want[3]), 1e-4) << m.Name;
    EXPECT_NEAR(static_cast<double>(got[4]), static_cast<double>(want[4]), 1e-4) << m.Name;
    EXPECT_NEAR(static_cast<double>(got[5]), static_cast<double>(want[5]), 1e-3) << m.Name;
  }
}

TEST_F(InteractiveFractal, ZoomCommandsKeepThePointUnderTheMouseOrCentreIt) {
  auto fractal = MakeFractal(64, 48);
  TInteractiveFractal& f = *fractal;
  TLayer& layer = LayerAt(f, 0);
  FSettings->SetZoomFactor(TZoomFactor::zoom3x);
  FSettings->SetZoomShiftFactor(TZoomFactor::zoom5x);
  // The pixel size before any zoom; it serves as the scale of the tolerances for both commands.
  const long double pixel = layer.Mapping().PixelDist();

  FSettings->SetZoomDestination(TZoomDestination::zoomToMouse);
  TPlanePoint before = PlanePoint(layer, 16, 12);
  // The same pixel is read before and after: zooming to the mouse must leave its plane point where
  // it was.
  f.ZoomIn({16, 12}, false);
  EXPECT_EQ(layer.Mapping().Magnification().Value(), "3");
  TPlanePoint after = PlanePoint(layer, 16, 12);
  EXPECT_NEAR(static_cast<double>(after.Re), static_cast<double>(before.Re), static_cast<double>(pixel * 1e-3));
  EXPECT_NEAR(static_cast<double>(after.Im), static_cast<double>(before.Im), static_cast<double>(pixel * 1e-3));

  FSettings->SetZoomDestination(TZoomDestination::zoomToCenter);
  before = PlanePoint(layer, 50, 40);
  // The true selects the Shift factor: 3 / 5 = 0.6. When centring, the point from pixel (50, 40)
  // must turn up at the middle, (32, 24).
  f.ZoomOut({50, 40}, true);
  EXPECT_EQ(layer.Mapping().Magnification().Value(), "0.6");
  after = PlanePoint(layer, 32, 24);
  EXPECT_NEAR(static_cast<double>(after.Re), static_cast<double>(before.Re), static_cast<double>(pixel * 1e-3));
  EXPECT_NEAR(static_cast<double>(after.Im), static_cast<double>(before.Im), static_cast<double>(pixel * 1e-3));
  // Unlike pans in a row, zoom commands each get a step of their own.
  EXPECT_EQ(Captions(f.History()), (std::vector<std::string>{"Location", "Zoom In", "Zoom Out"}));
  f.Stop();
}

TEST_F(InteractiveFractal, ZoomCommandsAnimateOnTheCallingThreadAsConfigured) {
  auto fractal = MakeFractal(64, 48);
  TInteractiveFractal& f = *fractal;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> drawn{0};
  // Other threads may ask for a redraw as well; just the calls on the test's thread are counted,
  // as the animation runs there.
  f.SetOnInvalidate([&](TObject*, const TRect&) {
    if (std::this_thread::get_id() == caller) ++drawn;
  });
  f.ZoomIn({32, 24}, false);
  EXPECT_EQ(drawn, 1);  // the view at its new place, no frames
  FSettings->SetAnimation(TAnimationMode::animAlways);
  drawn = 0;
  f.ZoomIn({32, 24}, false);
  EXPECT_GE(drawn, 2);  // frames, then the view
  f.Stop();
  // The callback refers to locals declared after the fractal, which are therefore destroyed before
  // it. It must be removed while they still exist.
  f.SetOnInvalidate(nullptr);
}

TEST_F(InteractiveFractal, PansInARowAreOneUndoStep) {
  auto fractal = MakeFractal(64, 48);
  TInteractiveFractal& f = *fractal;
  TLayer& layer = LayerAt(f, 0);
  const TPlanePoint start = PlanePoint(layer, 32, 24);
  // Three pans of (4, -2) add up to 12 pixels right and 6 up.
  for (int i = 0; i < 3; ++i) f.Pan(4, -2);
  EXPECT_EQ(Captions(f.History()), (std::vector<std::string>{"Location", "Pan"}));
  // The picture moved 12 pixels right and 6 up: the new centre is the old point 12 pixels left of the old centre
  // and 6 below it.
  const long double pixel = layer.Mapping().PixelDist();
  EXPECT_NEAR(static_cast<double>(PlanePoint(layer, 32, 24).Re), static_cast<double>(start.Re - 12 * pixel),
              static_cast<double>(pixel * 1e-3));
  // The imaginary part grows upwards while y grows downwards, so a point lower in the picture has
  // the smaller one.
  EXPECT_NEAR(static_cast<double>(PlanePoint(layer, 32, 24).Im), static_cast<double>(start.Im - 6 * pixel),
              static_cast<double>(pixel * 1e-3));
  // This pan still joins the first step. The change of iterations then ends the row, so the next
  // pan opens a step and the one after it joins that.
  f.Pan(1, 0);
  f.BeginUpdate();
  layer.Formula().MaxIter().SetValue(120);
  f.EndUpdate("Iterations");
  f.Pan(1, 0);
  EXPECT_EQ(Captions(f.History()), (std::vector<std::string>{"Location", "Pan", "Iterations", "Pan"}));
  f.Pan(0, 1);
  EXPECT_EQ(f.History().Count(), 4);
  f.Stop();
}

TEST_F(InteractiveFractal, GesturesShowWhatMovedAndCommitItAtTheirEnd) {
  auto fractal = MakeFractal(64, 48);
  TInteractiveFractal& f = *fractal;
  const auto shown = [&] { return Shown(f); };
  // Without a beginning a gesture does nothing.
  f.HandleGesture(TFractalGesture::fgMagnify, {10, 10}, 2);
  f.HandleGesture(TFractalGesture::fgEnd, {10, 10}, 0);
  EXPECT_TRUE(f.UpdateManager().Corners().IsDefault());
  EXPECT_EQ(f.History().Count(), 1);

  // Horizontal pans of 0.4 pixels move the view every third event, the fraction kept.
  f.HandleGesture(TFractalGesture::fgBegin, {0, 0}, 0);
  f.HandleGesture(TFractalGesture::fgPanHor, {0, 0}, 0.4);
  f.HandleGesture(TFractalGesture::fgPanHor, {0, 0}, 0.4);
  EXPECT_TRUE(f.UpdateManager().Corners().IsDefault());
  f.HandleGesture(TFractalGesture::fgPanHor, {0, 0}, 0.4);
  EXPECT_NEAR(shown().CenterX, 1.0 / 48, 1e-12);
  f.HandleGesture(TFractalGesture::fgPanHor, {0, 0}, 0.4);
  f.HandleGesture(TFractalGesture::fgPanHor, {0, 0}, 0.4);
  EXPECT_NEAR(shown().CenterX, 2.0 / 48, 1e-12);  // 0.2 kept, then 1.0
  // -1.5 shows as -1: whole pixels are cut towards zero in this direction too.
  f.HandleGesture(TFractalGesture::fgPanVer, {0, 0}, -1.5);
  EXPECT_NEAR(shown().CenterY, -1.0 / 48, 1e-12);
  f.HandleGesture(TFractalGesture::fgEnd, {0, 0}, 0);
  EXPECT_EQ(Captions(f.History()).back(), "Pan");
  EXPECT_TRUE(f.UpdateManager().Corners().IsDefault());

  // One that moves nothing adds no step.
  const std::int32_t steps = f.History().Count();
  f.HandleGesture(TFractalGesture::fgBegin, {0, 0}, 0);
  f.HandleGesture(TFractalGesture::fgPanHor, {0, 0}, 0.4);
  // Neither direction reaches a whole pixel, so there is nothing to commit.
  f.HandleGesture(TFractalGesture::fgPanVer, {0, 0}, -0.4);
  f.HandleGesture(TFractalGesture::fgEnd, {0, 0}, 0);
  EXPECT_EQ(f.History().Count(), steps);

  // The undo text names what the gesture did.
  const struct {
    bool Magnify, Rotate;
    const char* Caption;
  } kinds[] = {{true, true, "Zoom and Rotate"}, {true, false, "Zoom"}, {false, true, "Rotate"}};
  for (const auto& kind : kinds) {
    f.HandleGesture(TFractalGesture::fgBegin, {0, 0}, 0);
    if (kind.Magnify) f.HandleGesture(TFractalGesture::fgMagnify, {20, 20}, 1.5);
    if (kind.Rotate) f.HandleGesture(TFractalGesture::fgRotate, {20, 20}, 0.2);
    // The values are those of this gesture alone, since the end of the one before reset the
    // corners.
    EXPECT_NEAR(shown().Magnification, kind.Magnify ? 1.5 : 1, 1e-12);
    EXPECT_NEAR(shown().Angle, kind.Rotate ? 0.2 : 0, 1e-12);
    f.HandleGesture(TFractalGesture::fgEnd, {0, 0}, 0);
    EXPECT_EQ(Captions(f.History()).back(), kind.Caption);
  }
  f.Stop();
}

// Gestures are shown while the layers calculate and the display thread draws.
class InteractiveFractalThreads : public InteractiveFractal {};

TEST_F(InteractiveFractalThreads, GesturesAreShownWhileTheLayersCalculate) {
  auto fractal = MakeFractal(96, 64, {"-0.2", "0", "1", 100, false});
  TInteractiveFractal& f = *fractal;
  f.BeginUpdate();
  // 2000 iterations keep the layers calculating while the gestures arrive.
  LayerAt(f, 0).Formula().MaxIter().SetValue(2000);
  f.EndUpdate("Deeper");
  f.HandleGesture(TFractalGesture::fgBegin, {0, 0}, 0);
  for (int i = 0; i < 40; ++i) {
    f.HandleGesture(TFractalGesture::fgMagnify, {48, 32}, 1.01);
    f.HandleGesture(TFractalGesture::fgRotate, {48, 32}, 0.01);
    // The pauses stretch the gesture over at least 40 ms, which gives the calculation and the
    // display time to run in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  f.HandleGesture(TFractalGesture::fgEnd, {0, 0}, 0);
  EXPECT_EQ(Captions(f.History()).back(), "Zoom and Rotate");
  // Each event multiplies what is already shown: 1.01^40 is about 1.49. The tolerance leaves room
  // for the digits of the location's text.
  EXPECT_NEAR(std::stod(LayerAt(f, 0).Mapping().Magnification().Value()), std::pow(1.01, 40), 1e-6);
  WaitUntilFinished(f);
}

TEST_F(InteractiveFractal, ACropInsideKeepsThePixelsOnePartlyOutsideRecalculates) {
  auto fractal = MakeFractal(64, 48);
  TInteractiveFractal& f = *fractal;
  TLayer& layer = LayerAt(f, 0);
  // A copy of the 16-bit pixels row by row, so that pixel (x, y) is at x + 64 * y; the crop
  // replaces the layer's image.
  const std::vector<std::uint16_t> old = [&] {
    std::vector<std::uint16_t> pixels;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) pixels.push_back(*static_cast<const std::uint16_t*>(layer.Image().Address(x, y)));
    return pixels;
  }();
  // The middle of the rectangle cropped below: (8 + 40) / 2 and (6 + 30) / 2.
  const TPlanePoint middle = PlanePoint(layer, 24, 18);

  // An empty rectangle is ignored.
  f.Crop({10, 10, 10, 30});
  // The bottom lies above the top, which counts as empty too.
  f.Crop({10, 30, 40, 20});
  EXPECT_EQ(f.Width(), 64);
  EXPECT_EQ(f.History().Count(), 1);

  test::TStartCounter starts(f);
  f.Crop({8, 6, 40, 30});
  EXPECT_EQ(f.Width(), 32);
  EXPECT_EQ(f.Height(), 24);
  // No start means that the pixels were copied out of the old picture, which the comparison below
  // confirms.
  EXPECT_EQ(starts.Starts(), 0);
  EXPECT_FALSE(f.Computing());
  ASSERT_EQ(layer.Image().Width(), 32);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(*static_cast<const std::uint16_t*>(layer.Image().Address(x, y)),
                old[static_cast<std::size_t>(x + 8 + 64 * (y + 6))])
          << x << ' ' << y;
  // Half the width at the same pixel size is half the plane: 64 / 32 = 2.
  EXPECT_EQ(layer.Mapping().Magnification().Value(), "2");
  const TPlanePoint center = PlanePoint(layer, 16, 12);
  EXPECT_NEAR(static_cast<double>(center.Re), static_cast<double>(middle.Re), 1e-12);
  EXPECT_NEAR(static_cast<double>(center.Im), static_cast<double>(middle.Im), 1e-12);
  EXPECT_EQ(Captions(f.History()).back(), "Crop");
  // Undo brings the whole picture back without calculating.
  f.History().Undo();
  EXPECT_EQ(f.Width(), 64);
  EXPECT_EQ(starts.Starts(), 0);
  // This pixel lies outside the cropped rectangle, so it must come from the picture kept for the
  // undo.
  EXPECT_EQ(*static_cast<const std::uint16_t*>(layer.Image().Address(3, 40)), old[3 + 64 * 40]);

  // Partly outside the image: calculated again.
  f.Crop({-16, 0, 16, 24});
  EXPECT_EQ(f.Width(), 32);
  // The columns from -16 to -1 have no old pixels to take.
  EXPECT_GE(starts.Starts(), 1);
  WaitUntilFinished(f);
  EXPECT_EQ(layer.Mapping().Magnification().Value(), "2");

  // Anti-aliased layers are twice the size: their pixels of the rectangle are kept.
  f.SetAntiAliasing(true);
  WaitUntilFinished(f);
  // Pixel (10, 5) of the view is (20, 10) in a layer of twice the size, the first one that the
  // next crop keeps.
  const std::uint16_t corner = *static_cast<const std::uint16_t*>(layer.Image().Address(20, 10));
  // Switching on anti-aliasing has its own calculation, so the crop is compared with the count
  // from here.
  const std::int32_t calculations = starts.Starts();
  f.Crop({10, 5, 26, 17});
  EXPECT_EQ(starts.Starts(), calculations);
  EXPECT_EQ(layer.Image().Width(), 32);
  EXPECT_EQ(layer.Image().Height(), 24);
  EXPECT_EQ(*static_cast<const std::uint16_t*>(layer.Image().Address(0, 0)), corner);
}

TEST_F(InteractiveFractal, ADocumentWithoutPixelsHasNoViewToChange) {
  // Created without a size, the fractal has width 0. As shown positions are divided by the view's
  // height, each command must leave before it uses them.
  auto fractal = CreateFractal<TInteractiveFractal>();
  TInteractiveFractal& f = *fractal;
  const std::vector<std::string> location = LocationTexts(LayerAt(f, 0));
  f.ZoomIn({0, 0}, false);
  f.Pan(3, 4);
  f.StartAction(TFractalAction::faRotate, {0, 0});
  f.UpdateAction({5, 5}, kNone);
  f.ApplyAction({5, 5}, kNone);
  f.HandleGesture(TFractalGesture::fgBegin, {0, 0}, 0);
  f.HandleGesture(TFractalGesture::fgMagnify, {0, 0}, 2);
  f.HandleGesture(TFractalGesture::fgEnd, {0, 0}, 0);
  f.Crop({0, 0, 10, 10});
  EXPECT_EQ(f.Width(), 0);
  EXPECT_EQ(f.History().Count(), 1);
  EXPECT_EQ(LocationTexts(LayerAt(f, 0)), location);
}

TEST_F(InteractiveFractal, UndoOfAZoomBringsTheOldPictureBackWithoutCalculating) {
  auto fractal = MakeFractal(64, 48);
  TInteractiveFractal& f = *fractal;
  TLayer& layer = LayerAt(f, 0);
  const auto before = ImageBytes(layer);
  f.ZoomIn({20, 20}, false);
  // The redo is expected to bring back a complete picture, so the new one must be finished before
  // it is copied.
  WaitUntilFinished(f);
  const auto after = ImageBytes(layer);
  // Were both pictures equal, the comparisons below would prove nothing.
  ASSERT_NE(after, before);
  // Created after the zoom has finished, so it counts just what undo and redo start.
  test::TStartCounter starts(f);
  f.History().Undo();
  EXPECT_EQ(ImageBytes(layer), before);
  f.History().Redo();
  EXPECT_EQ(ImageBytes(layer), after);
  EXPECT_EQ(starts.Starts(), 0);
}

TEST_F(InteractiveFractal, AZoomRecalculatesFromTheMovedPicture) {
  auto fractal = MakeFractal(96, 64, {"-0.2", "0", "1", 100, false});
  TInteractiveFractal& f = *fractal;
  TLayer& layer = LayerAt(f, 0);
  // The zoom in one update with deep iterations mostly inside the set: the new calculation takes a while.
  f.BeginUpdate();
  layer.Formula().MaxIter().SetValue(100000);
  // Inside the update, the zoom and the new limit take effect together at EndUpdate.
  f.ZoomIn({48, 32}, false);
  f.EndUpdate("Deeper");
  f.Stop();
  // Shows that Stop came before the calculation had finished; otherwise the check of the pixels
  // would say nothing about the moved picture.
  EXPECT_TRUE(f.Resumable());
  // Pixels the new calculation has not reached show the old picture, moved into the new view: none is empty.
  int empty = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x)
      empty += *static_cast<const std::uint16_t*>(layer.Image().Address(x, y)) == kEmptyIndex;
  EXPECT_EQ(empty, 0);
}

}  // namespace
}  // namespace zt
