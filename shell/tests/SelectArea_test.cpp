// The selection box: its geometry against a Python model written from the box's description (random boxes and
// points), the minimum size, the mouse's drawing, sizing, stretching, rotating and skewing, the keys, the
// auto-scroll at the window's edges, the XOR frame and its handles; and the zoom and crop plans against the model.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "engine/display/AnimatedCorners.h"
#include "shell/fractal/SelectArea.h"
#include "shell/fractal/SelectionZoom.h"

namespace zt {
namespace {

// A window of W x H image pixels at a pixel density, with a scroll box whose positions it keeps.
class TTestSelectWindow : public ISelectAreaWindow {
 public:
  // Stands in for the fractal window: it answers the box's questions from plain fields and records
  // each call, so tests set the fields before an action and read the records after it.
  TTestSelectWindow(int width, int height, int dpi = 96) : Width(width), Height(height), Dpi(dpi) {}
  std::int32_t ImageWidth() const override { return Width; }
  std::int32_t ImageHeight() const override { return Height; }
  std::int32_t PixelsPerInch() const override { return Dpi; }
  // A drag has to go further than this many pixels before it changes the box.
  std::int32_t DragThreshold() const override { return 4; }
  void InvalidateDisplay() override { ++Invalidations; }
  void SetDisplayCursor(Qt::CursorShape cursor) override { Cursor = cursor; }
  Qt::CursorShape DefaultCursor() const override { return Qt::ArrowCursor; }
  QPoint ClientCursorPos() const override { return CursorPos; }
  // The visible part is smaller than the 800 x 600 image most tests use, as in a scrolled window.
  // The edges for the auto-scroll are those of this area.
  QSize ClientSize() const override { return {400, 300}; }
  QPoint ScrollPosition() const override { return Scroll; }
  void ScrollBy(int dx, int dy) override {
    // The position is held between zero and MaxScroll like that of a real scroll box. With the
    // default MaxScroll of zero the window does not scroll at all.
    Scroll = {std::clamp(Scroll.x() + dx, 0, MaxScroll.x()), std::clamp(Scroll.y() + dy, 0, MaxScroll.y())};
  }
  void ZoomInToSelection() override { Zooms.push_back("in"); }
  void ZoomOutOfSelection() override { Zooms.push_back("out"); }
  void SelectModeChanged(bool shown) override { Modes.push_back(shown); }
  void SelectionChanged() override { ++Changes; }
  bool HasSelectOverlay() const override { return Overlay; }
  // Only the last placement is kept, while ShowSelectOverlay keeps each call, because the tests
  // check the order of showing and hiding.
  void PlaceSelectOverlay(const TRect& rect, float angle, float skew) override {
    OverlayRect = rect;
    OverlayAngle = angle;
    OverlaySkew = skew;
  }
  void ShowSelectOverlay(bool visible) override { OverlayShown.push_back(visible); }

  int Width, Height, Dpi;
  int Invalidations = 0, Changes = 0;
  Qt::CursorShape Cursor = Qt::ArrowCursor;
  // The middle of the 400 x 300 client area, away from the edges, so a drag does not scroll unless
  // a test moves the cursor.
  QPoint CursorPos{200, 150};
  QPoint Scroll{0, 0};
  QPoint MaxScroll{0, 0};
  std::vector<std::string> Zooms;
  std::vector<bool> Modes;
  // A display that draws with OpenGL, and what its box was given.
  bool Overlay = false;
  TRect OverlayRect{};
  float OverlayAngle = 0, OverlaySkew = 0;
  std::vector<bool> OverlayShown;
};

// The flags are given by position: the first is Shift and the second is Ctrl.
constexpr TShiftState kNone{};
constexpr TShiftState kCtrl{false, true, false};
constexpr TShiftState kShift{true, false, false};

class SelectArea : public ::testing::Test {
 protected:
  // The box is hidden and detached while the windows still exist, since hiding calls back into the
  // attached window.
  void TearDown() override {
    Area.Hide();
    Area.SetWindow(nullptr);
  }
  void Attach(TTestSelectWindow& window) { Area.SetWindow(&window); }
  // A window that lives as long as the test, attached.
  TTestSelectWindow& Make(int width, int height, int dpi = 96) {
    // The windows are held by pointer, so a reference returned earlier stays good when the vector
    // grows. Attaching a new window detaches the box from the one before.
    FWindows.push_back(std::make_unique<TTestSelectWindow>(width, height, dpi));
    Attach(*FWindows.back());
    return *FWindows.back();
  }
  // A whole gesture with a single move straight to the end point. The modifier is the same from
  // press to release.
  void Drag(TPoint from, TPoint to, TShiftState shift = kNone) {
    Area.MouseDown(TMouseButton::mbLeft, shift, false, from);
    Area.MouseMove(shift, to);
    Area.MouseUp(TMouseButton::mbLeft, shift, to);
  }
  // The half width of the box in image pixels.
  std::int32_t HalfWidth() const { return Area.BasicRect().Right; }

  // The request goes to the script as one JSON document on its standard input, and the answer
  // comes back on its standard output. Callers put all their cases into one request, so Python
  // starts once per test.
  static QJsonObject Model(const QJsonObject& request) {
    QProcess process;
    process.start("/usr/bin/python3", {ZT_TEST_DATA "/select_area_model.py"});
    process.write(QJsonDocument(request).toJson(QJsonDocument::Compact));
    // Closing the channel tells the script that its input has ended; without it a script that
    // reads to the end would wait until the time limit.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
  }
  static QJsonArray Pair(TPoint p) { return {p.X, p.Y}; }

  // Declared before the box so that it is destroyed after it, and the windows outlive the box that
  // points to one of them.
  std::vector<std::unique_ptr<TTestSelectWindow>> FWindows;
  TSelectArea Area;
};

// Translates a cursor into the short names the model answers with. Any other shape becomes "?",
// which then shows up as a mismatch.
const char* CursorName(Qt::CursorShape cursor) {
  switch (cursor) {
    case Qt::SizeVerCursor:
      return "ns";
    case Qt::SizeHorCursor:
      return "we";
    case Qt::SizeFDiagCursor:
      return "nwse";
    case Qt::SizeBDiagCursor:
      return "nesw";
    default:
      return "?";
  }
}

TEST_F(SelectArea, GeometryEqualsTheModelForRandomBoxesAndPoints) {
  // The seed is fixed, so a failing box comes back on the next run.
  std::mt19937 random(20261215);
  auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  auto integer = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  struct TCase {
    int Width, Height, Dpi;
    TPoint Center;
    int Size;
    double Stretch, Angle, Skew;
    std::vector<TPoint> Points;
  };
  // Two passes: the first makes the boxes and their points and collects them for one request, the
  // second places each box again and compares it with the answer.
  std::vector<TCase> cases;
  QJsonArray boxes;
  for (int i = 0; i < 60; ++i) {
    // Values in braces are evaluated from left to right, which keeps the sequence of random draws
    // defined; as function arguments they could be drawn in any order. Densities alternate, and
    // each fifth angle and third skew is exactly 0, so upright and unskewed boxes occur too. The
    // skews stay just inside the limit of 81 degrees, about 1.414.
    TCase c{integer(40, 1600), integer(30, 1200), i % 2 == 0 ? 96 : 144, {}, 0, uniform(0.1, 10),
            i % 5 == 0 ? 0 : uniform(-7, 7), i % 3 == 0 ? 0 : uniform(-1.41, 1.41), {}};
    c.Center = {integer(0, c.Width), integer(0, c.Height)};
    // The smallest sizes lie below the minimum half size, so the way Place treats them is compared
    // as well.
    c.Size = integer(4, c.Height);
    Make(c.Width, c.Height, c.Dpi);
    Area.Place(c.Center, c.Size, c.Stretch, c.Angle, c.Skew);
    // Points near the corners, the handle and the edges, and anywhere.
    for (const TPoint& corner : Area.Corners())
      for (int k = 0; k < 4; ++k) c.Points.push_back({corner.X + integer(-12, 12), corner.Y + integer(-12, 12)});
    // Fifty pixels beyond each side, so that points outside the image are converted and tested
    // too.
    for (int k = 0; k < 40; ++k) c.Points.push_back({integer(-50, c.Width + 50), integer(-50, c.Height + 50)});
    QJsonArray points;
    for (const TPoint& p : c.Points) points.append(Pair(p));
    boxes.append(QJsonObject{{"width", c.Width}, {"height", c.Height}, {"dpi", c.Dpi}, {"center", Pair(c.Center)},
                             {"size", c.Size}, {"stretch", c.Stretch}, {"angle", c.Angle}, {"skew", c.Skew},
                             {"points", points}});
    cases.push_back(std::move(c));
    // The box is detached before the next round attaches a window of another size and density.
    Area.SetWindow(nullptr);
  }
  const QJsonArray answers = Model({{"boxes", boxes}})["boxes"].toArray();
  ASSERT_EQ(answers.size(), static_cast<qsizetype>(cases.size()));
  int hits = 0, inside = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TCase& c = cases[i];
    const QJsonObject answer = answers[static_cast<qsizetype>(i)].toObject();
    Make(c.Width, c.Height, c.Dpi);
    Area.Place(c.Center, c.Size, c.Stretch, c.Angle, c.Skew);
    // A failure prints the first 200 characters of the request, enough to find the box without its
    // long list of points.
    SCOPED_TRACE(QJsonDocument(boxes[static_cast<qsizetype>(i)].toObject()).toJson(QJsonDocument::Compact).left(200).toStdString());
    EXPECT_EQ(TSelectArea::MinHalfSize(c.Width, c.Height), answer["min"].toInt());
    const QJsonArray rect = answer["rect"].toArray();
    EXPECT_EQ(Area.BasicRect().Left, rect[0].toInt());
    EXPECT_EQ(Area.BasicRect().Right, rect[2].toInt());
    EXPECT_EQ(Area.BasicTop().X, answer["top"][0].toInt());
    EXPECT_EQ(Area.BasicTop().Y, answer["top"][1].toInt());
    for (int k = 0; k < TSelectArea::kCornerCount; ++k) {
      EXPECT_EQ(Area.Corners()[k].X, answer["corners"][k][0].toInt()) << "corner " << k;
      EXPECT_EQ(Area.Corners()[k].Y, answer["corners"][k][1].toInt()) << "corner " << k;
    }
    for (std::size_t k = 0; k < c.Points.size(); ++k) {
      const TPoint p = c.Points[k];
      const QJsonObject expected = answer["points"][static_cast<qsizetype>(k)].toObject();
      const TPoint box = Area.WindowToBox(p);
      EXPECT_EQ(box.X, expected["box"][0].toInt()) << p.X << "," << p.Y;
      EXPECT_EQ(box.Y, expected["box"][1].toInt()) << p.X << "," << p.Y;
      // The way back is compared with the model and not with the point itself, because rounding to
      // whole pixels can lose one on a turned or stretched box.
      const TPoint back = Area.BoxToWindow(box);
      EXPECT_EQ(back.X, answer["window"][static_cast<qsizetype>(k)][0].toInt());
      EXPECT_EQ(back.Y, answer["window"][static_cast<qsizetype>(k)][1].toInt());
      const int hit = Area.HitTest(p);
      EXPECT_EQ(hit, expected["hit"].toInt()) << p.X << "," << p.Y;
      EXPECT_EQ(Area.Contains(p), expected["contains"].toBool()) << p.X << "," << p.Y;
      // A result of 0 means that no handle was hit, so there is no cursor to compare.
      if (hit != 0) {
        EXPECT_EQ(CursorName(Area.HandleCursor(hit == 5 ? 2 : hit)), expected["cursor"].toString());
      }
      hits += hit != 0;
      inside += Area.Contains(p);
    }
    for (bool stretched : {false, true}) {
      // The corners are made with the aspect of the image, and both ways of reading the box, with
      // its stretch applied and without, are compared.
      TAnimatedCorners corners(static_cast<double>(c.Width) / c.Height);
      Area.GetCorners(corners, stretched);
      const QJsonArray location = answer[stretched ? "stretched_location" : "location"].toArray();
      for (int k = 0; k < TAnimatedCorners::kCorners; ++k) {
        // The tolerance grows with the value: about 1e-9 near zero and a relative 1e-9 for large
        // coordinates.
        EXPECT_NEAR(corners.Corner(k).X, location[k][0].toDouble(), 1e-9 * (1 + std::fabs(corners.Corner(k).X)));
        EXPECT_NEAR(corners.Corner(k).Y, location[k][1].toDouble(), 1e-9 * (1 + std::fabs(corners.Corner(k).Y)));
      }
    }
    Area.SetWindow(nullptr);
  }
  // The random points met the handles and the inside often enough to mean something.
  EXPECT_GT(hits, 200);
  EXPECT_GT(inside, 200);
}

TEST_F(SelectArea, MinimumHalfSizeFollowsTheAspectAndTheDensity) {
  // The expected values fit 16 x height / width, at least 12, times density / 96. For 600 x 800
  // that is 21.33, so 21, and 32 at 144 dpi. 300 x 1200 gives 64, and 100 x 1000 at 144 dpi gives
  // 160 x 1.5 = 240. Wide images and a width of 0 stay at 12.
  struct {
    int Width, Height, Dpi, Expected;
  } cases[] = {
      {0, 600, 96, 12},    {800, 600, 96, 12},  {800, 600, 144, 18},  {1920, 400, 96, 12},
      {600, 800, 96, 21},  {600, 800, 144, 32}, {300, 1200, 96, 64},  {799, 600, 96, 12},
      {100, 1000, 144, 240},
  };
  for (const auto& c : cases) {
    Make(c.Width, c.Height, c.Dpi);
    EXPECT_EQ(Area.ScaledMinHalfSize(), c.Expected) << c.Width << "x" << c.Height << " at " << c.Dpi;
  }
}

TEST_F(SelectArea, ShowUsesASixthOfTheHeightAndResetASixthOfTheWidthWithinTheKeyboardLimits) {
  TTestSelectWindow& window = Make(800, 600);
  Area.Show();
  EXPECT_TRUE(Area.Visible());
  EXPECT_EQ(window.Modes, std::vector<bool>{true});
  // Size is half the height of the box: 600 / 6 = 100, so the shown box is 200 pixels high.
  EXPECT_EQ(Area.Size(), 100);
  EXPECT_EQ(Area.Center().X, 400);
  EXPECT_EQ(Area.Center().Y, 300);
  // Every property is moved off its default first, so that Reset has something to put back.
  Area.Place({10, 10}, 50, 2, 1, 0.5);
  Area.Reset();
  // 800 / 6 = 133.33, cut to 133. Reset starts from the width, where Show used the height.
  EXPECT_EQ(Area.Size(), 133);
  EXPECT_EQ(Area.Center().X, 400);
  EXPECT_EQ(Area.Stretch(), 1);
  EXPECT_EQ(Area.Angle(), 0);
  EXPECT_EQ(Area.Skew(), 0);
  // A sixth of a wide image's width (320) would be taller than the image: the keyboard's limit, half the height.
  TTestSelectWindow& wide = Make(1920, 400);
  Area.Reset();
  EXPECT_EQ(Area.Size(), 200);
  Area.Hide();
  EXPECT_FALSE(Area.Visible());
  // Moving a shown box to another window does not report a mode change there. The first report
  // this window gets is the one from Hide.
  EXPECT_EQ(wide.Modes, std::vector<bool>{false});
}

// An OpenGL display draws the box itself: it gets the rectangle around the centre, the angle and the skew while the
// box shows, and is faded in and out; nothing is painted over it. A plain display is painted again instead.
TEST_F(SelectArea, AnOpenGLDisplayGetsTheBoxAsItsOverlayAndAPlainOneIsPainted) {
  TTestSelectWindow& window = Make(800, 600);
  window.Overlay = true;
  Area.Show();
  // The half width follows from the image's aspect, so it is read from the box and not written as
  // a number.
  const int half = HalfWidth();
  // With an overlay the window is not asked to repaint, as the display draws the box by itself.
  EXPECT_EQ(window.Invalidations, 0);
  EXPECT_EQ(window.OverlayShown, std::vector<bool>{true});
  EXPECT_EQ(window.OverlayRect.Left, 400 - half);
  EXPECT_EQ(window.OverlayRect.Right, 400 + half);
  // The centre at 300 and a half height of 100 give 200 and 400.
  EXPECT_EQ(window.OverlayRect.Top, 200);
  EXPECT_EQ(window.OverlayRect.Bottom, 400);
  Area.Place({300, 250}, 100, 1, 0.25, -0.5);
  // Size and stretch are the same as before, so the half width still holds. The rectangle moves
  // with the centre and stays upright, and angle and skew are passed beside it.
  EXPECT_EQ(window.OverlayRect.Left, 300 - half);
  EXPECT_EQ(window.OverlayRect.Top, 150);
  // The overlay takes floats while the box keeps doubles, hence the comparison in float.
  EXPECT_FLOAT_EQ(window.OverlayAngle, 0.25f);
  EXPECT_FLOAT_EQ(window.OverlaySkew, -0.5f);
  // The box moves to a plain window: the OpenGL one fades its box out, the plain one paints it.
  TTestSelectWindow& plain = Make(800, 600);
  // Attaching another window is enough to hide the overlay of the one before, with no call to
  // Hide.
  EXPECT_EQ(window.OverlayShown.back(), false);
  EXPECT_GT(plain.Invalidations, 0);
  // The box is still shown, so coming back to the OpenGL window brings the overlay up again.
  Attach(window);
  EXPECT_EQ(window.OverlayShown.back(), true);
  EXPECT_TRUE(Area.KeyDown(Qt::Key_Escape, kNone, false));
  EXPECT_EQ(window.OverlayShown.back(), false);
  EXPECT_FALSE(Area.Visible());
  // A window without an overlay gets no overlay calls, neither when the box arrives nor when it
  // leaves.
  EXPECT_TRUE(plain.OverlayShown.empty());
}

TEST_F(SelectArea, APressAndDragDrawsFromThePressPointAndAClickLeavesTheMinimumBox) {
  TTestSelectWindow& window = Make(800, 600);
  // With no box shown, a press starts one at the minimum half size, centred on the press point.
  Area.MouseDown(TMouseButton::mbLeft, kNone, false, {300, 200});
  EXPECT_EQ(Area.Status(), TSelectStatus::selSizing);
  EXPECT_EQ(Area.Size(), 12);
  // Within the drag threshold nothing changes.
  Area.MouseMove(kNone, {304, 196});
  EXPECT_EQ(Area.Size(), 12);
  // The press point stays the centre, and the mouse 60 pixels below it sets the half height to 60.
  Area.MouseMove(kNone, {300, 260});
  Area.MouseUp(TMouseButton::mbLeft, kNone, {300, 260});
  EXPECT_EQ(Area.Status(), TSelectStatus::selStatic);
  EXPECT_EQ(Area.Center().X, 300);
  EXPECT_EQ(Area.Center().Y, 200);
  EXPECT_EQ(Area.Size(), 60);
  Area.Hide();
  Area.MouseDown(TMouseButton::mbLeft, kNone, false, {500, 400});
  Area.MouseUp(TMouseButton::mbLeft, kNone, {500, 400});
  EXPECT_EQ(Area.Status(), TSelectStatus::selStatic);
  // A click without a drag leaves the box as the press made it, at the minimum size.
  EXPECT_EQ(Area.Size(), TSelectArea::MinHalfSize(800, 600));
  EXPECT_EQ(Area.Center().X, 500);
  EXPECT_EQ(Area.Center().Y, 400);
  // A press outside a shown box removes it; a double click on it zooms (with Ctrl out).
  Area.MouseDown(TMouseButton::mbLeft, kNone, false, {100, 100});
  EXPECT_FALSE(Area.Visible());
  Area.Show();
  // The third argument marks a double click. It takes the box away and asks the window for exactly
  // one zoom.
  Area.MouseDown(TMouseButton::mbLeft, kCtrl, true, {400, 300});
  EXPECT_FALSE(Area.Visible());
  EXPECT_EQ(window.Zooms, std::vector<std::string>{"out"});
}

TEST_F(SelectArea, TheCursorsTurnWithTheBoxAndTellWhatADragDoes) {
  TTestSelectWindow& window = Make(800, 600);
  Area.Show();
  // Upright: the top edge sizes up and down, the middle moves, outside cancels.
  Area.MouseMove(kNone, {400, 200});
  EXPECT_EQ(window.Cursor, Qt::SizeVerCursor);
  EXPECT_EQ(Area.StatusText().toStdString(), " Drag to resize the selection box. Use Ctrl to stretch, Esc to cancel.");
  Area.MouseMove(kNone, {410, 310});
  EXPECT_EQ(window.Cursor, Qt::SizeAllCursor);
  EXPECT_EQ(Area.StatusText().toStdString(), " Drag to move the selection box. Use Esc to cancel.");
  Area.MouseMove(kNone, {10, 10});
  EXPECT_EQ(window.Cursor, Qt::ArrowCursor);
  EXPECT_EQ(Area.StatusText().toStdString(), " Click or press Esc to cancel.");
  // Twenty pixels above the top edge the mouse is on the rotation handle, not outside the box.
  Area.MouseMove(kNone, {400, 180});
  EXPECT_EQ(Area.StatusText().toStdString(), " Drag to rotate the selection box. Use Ctrl to skew, Esc to cancel.");
  // Turned by 90 degrees the top edge lies at the right: the west-east cursor.
  Area.Place({400, 300}, 100, 1, std::numbers::pi / 2, 0);
  // The corners are read after Place, because turning the box moves them.
  const TPoint top = Area.Corners()[TSelectArea::kTopMiddleCorner];
  Area.MouseMove(kNone, top);
  EXPECT_EQ(window.Cursor, Qt::SizeHorCursor);
  // A positive angle turns to the right on the screen: the top middle goes from (400, 200) to
  // (500, 300).
  EXPECT_EQ(top.X, 500);
}

TEST_F(SelectArea, CtrlStretchesAndSkewsWhereThePlainDragSizesAndRotates) {
  Make(800, 600);
  Area.Show();  // half height 100, half width 133
  const std::int32_t width = HalfWidth();
  // Ctrl on the top edge: the height changes, the width stays.
  Drag({400, 200}, {400, 150}, kCtrl);
  EXPECT_EQ(Area.Size(), 150);
  EXPECT_NEAR(HalfWidth(), width, 1);
  // Ctrl on a corner: height and width each follow the mouse.
  const TPoint corner = Area.Corners()[2];
  // This is the lower right corner: moving it 40 to the right adds to the half width, and moving
  // it 20 up takes the half height from 150 to 130.
  Drag(corner, {corner.X + 40, corner.Y - 20}, kCtrl);
  EXPECT_EQ(Area.Size(), 130);
  EXPECT_NEAR(HalfWidth(), width + 40, 1);
  // Without Ctrl a corner sizes the box keeping its aspect.
  const double stretch = Area.Stretch();
  const TPoint again = Area.Corners()[2];
  // Thirty pixels further down take the half height from 130 to 160. The stretch has to stay
  // exactly equal, so it must not be worked out anew from rounded sizes.
  Drag(again, {again.X, again.Y + 30});
  EXPECT_EQ(Area.Size(), 160);
  EXPECT_EQ(Area.Stretch(), stretch);
  // Ctrl on the rotation handle skews, up to 81 degrees either way.
  Area.Reset();
  // The handle is read once for both drags, as each Reset puts the box back to the same place.
  const TPoint handle = Area.Corners()[TSelectArea::kRotationCorner];
  // Two thousand pixels are far beyond any permitted skew, so the value must stop at the limit.
  // Dragging to the right gives a negative skew, to the left a positive one.
  Drag(handle, {handle.X + 2000, handle.Y}, kCtrl);
  EXPECT_DOUBLE_EQ(Area.Skew(), -TSelectArea::kMaxSkew);
  Area.Reset();
  Drag(handle, {handle.X - 2000, handle.Y}, kCtrl);
  EXPECT_DOUBLE_EQ(Area.Skew(), TSelectArea::kMaxSkew);
  EXPECT_EQ(Area.Angle(), 0);
  // The rotation handle without Ctrl turns the box: a quarter turn to the right.
  Area.Reset();
  const TPoint h2 = Area.Corners()[TSelectArea::kRotationCorner];
  // The end point lies level with the centre and to its right, which is a quarter turn for a
  // handle that starts above the box. The mouse is on whole pixels, so the angle is compared
  // loosely.
  Drag(h2, {400 + 300, 300});
  EXPECT_NEAR(Area.Angle(), std::numbers::pi / 2, 0.01);
  EXPECT_EQ(Area.Skew(), 0);
}

TEST_F(SelectArea, TheKeyboardStaysWithinHalfTheImageWhileTheMouseReachesTheWholeHeight) {
  Make(800, 600);
  Area.Show();
  // Five a press takes the half height from 100 to 300 in 40 presses. The remaining 60 change
  // nothing, but the key still counts as handled.
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(Area.KeyDown(Qt::Key_PageDown, kNone, false));
  EXPECT_EQ(Area.Size(), 300);
  const TPoint top = Area.Corners()[TSelectArea::kTopMiddleCorner];
  // The top edge now lies at the upper border of the image, so the press is made one pixel inside.
  // The drag goes far above it, and the half height stops at 600, the whole image height.
  Drag({top.X, top.Y + 1}, {top.X, -1000});
  EXPECT_EQ(Area.Size(), 600);
  // From 600 down to the minimum of 12 takes 118 presses of five at most, so 200 are more than
  // enough and the last ones must have no effect.
  for (int i = 0; i < 200; ++i) Area.KeyDown(Qt::Key_PageUp, kNone, false);
  EXPECT_EQ(Area.Size(), 12);
}

TEST_F(SelectArea, KeysMoveSizeStretchTurnAndSkewByTheirSteps) {
  constexpr double kDegree = std::numbers::pi / 180;
  // What a key changes from the state after Show. Without Ctrl the steps are 5 pixels, 5 degrees
  // or a factor of 1.1; with Ctrl they are 1 pixel, 1 degree or 1.02. Stretching back divides by
  // the same factor. Turning left from 0 wraps round, so Ctrl with minus gives 359 degrees and not
  // -1.
  struct TKeyCase {
    int Key;
    TShiftState Shift;
    bool Keypad;
    int DX, DY, DSize;
    double StretchFactor, DAngle, DSkew;
  } cases[] = {
      {Qt::Key_PageUp, kNone, false, 0, 0, -5, 1, 0, 0},
      {Qt::Key_PageUp, kCtrl, false, 0, 0, -1, 1, 0, 0},
      {Qt::Key_PageDown, kNone, false, 0, 0, 5, 1, 0, 0},
      {Qt::Key_Home, kNone, false, 0, 0, 0, 1, 0, 5 * kDegree},
      {Qt::Key_End, kCtrl, false, 0, 0, 0, 1, 0, -kDegree},
      {Qt::Key_Left, kNone, false, -5, 0, 0, 1, 0, 0},
      {Qt::Key_Right, kCtrl, false, 1, 0, 0, 1, 0, 0},
      {Qt::Key_Up, kNone, false, 0, -5, 0, 1, 0, 0},
      {Qt::Key_Down, kCtrl, false, 0, 1, 0, 1, 0, 0},
      {Qt::Key_Up, kShift, false, 0, 0, 0, 1 / 1.1, 0, 0},
      {Qt::Key_Down, kShift, false, 0, 0, 0, 1.1, 0, 0},
      {Qt::Key_Insert, kCtrl, false, 0, 0, 0, 1 / 1.02, 0, 0},
      {Qt::Key_Delete, kNone, false, 0, 0, 0, 1.1, 0, 0},
      {Qt::Key_Plus, kNone, true, 0, 0, 0, 1, 5 * kDegree, 0},
      {Qt::Key_Minus, kCtrl, true, 0, 0, 0, 1, 2 * std::numbers::pi - kDegree, 0},
  };
  TTestSelectWindow& window = Make(800, 600);
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.Key);
    // Hiding and showing puts the box back to the centre, half height 100, stretch 1 and no angle
    // or skew, so the cases do not build on one another.
    Area.Hide();
    Area.Show();
    ASSERT_TRUE(Area.KeyDown(c.Key, c.Shift, c.Keypad));
    EXPECT_EQ(Area.Center().X, 400 + c.DX);
    EXPECT_EQ(Area.Center().Y, 300 + c.DY);
    EXPECT_EQ(Area.Size(), 100 + c.DSize);
    EXPECT_NEAR(Area.Stretch(), c.StretchFactor, 1e-12);
    EXPECT_NEAR(Area.Angle(), c.DAngle, 1e-12);
    EXPECT_NEAR(Area.Skew(), c.DSkew, 1e-12);
  }
  // Plus and minus of the main keyboard, and letters, are not the box's.
  EXPECT_FALSE(Area.KeyDown(Qt::Key_Plus, kNone, false));
  EXPECT_FALSE(Area.KeyDown(Qt::Key_A, kNone, false));
  // Return and the keypad's Enter both zoom in, and out when Ctrl is held.
  EXPECT_TRUE(Area.KeyDown(Qt::Key_Return, kNone, false));
  EXPECT_TRUE(Area.KeyDown(Qt::Key_Enter, kCtrl, true));
  EXPECT_EQ(window.Zooms, (std::vector<std::string>{"in", "out"}));
  EXPECT_TRUE(Area.KeyDown(Qt::Key_Escape, kNone, false));
  EXPECT_FALSE(Area.Visible());
}

TEST_F(SelectArea, ADragHeldInTheTopZoneScrollsUpEvery200MsUntilTheEdge) {
  TTestSelectWindow& window = Make(800, 600);
  // The picture is scrolled 70 pixels down, which is not a multiple of the step, so the last step
  // has to be a shorter one.
  window.Scroll = {0, 70};
  window.MaxScroll = {400, 300};
  Area.Show();
  // Ten pixels off the centre the press is inside the box and away from its handles, so it starts
  // a move.
  Area.MouseDown(TMouseButton::mbLeft, kNone, false, {410, 310});
  ASSERT_EQ(Area.Status(), TSelectStatus::selMoving);
  // The scroll zones are tested against the cursor in the client area, which is set apart from the
  // image position given to MouseMove. Ten pixels from the top is inside the upper zone.
  window.CursorPos = {200, 10};
  Area.MouseMove(kNone, {410, 250});
  // At once, then every 200 ms: 70 -> 50 -> 30 -> 10 -> 0, where it stops (timers fire late, never early).
  EXPECT_EQ(window.Scroll.y(), 50);
  QElapsedTimer clock;
  clock.start();
  // qWaitFor runs the event loop, which the scroll timer needs in order to fire.
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.Scroll.y() == 30; }, 5000));
  // The clock was started after the first step, so one interval has passed. The bound is a little
  // under 200 ms to leave room for the timer's precision.
  EXPECT_GE(clock.elapsed(), 180);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.Scroll.y() == 0; }, 5000));
  // Three intervals since the clock started: to 30, to 10 and to 0.
  EXPECT_GE(clock.elapsed(), 3 * 180);
  EXPECT_EQ(window.Scroll.x(), 0);
  // Out of the zones nothing scrolls.
  window.CursorPos = {200, 150};
  // There is room to scroll either way from 100, so a standstill can only mean that no zone was
  // hit.
  window.Scroll = {0, 100};
  Area.MouseMove(kNone, {410, 200});
  // Longer than two intervals, so a timer that was still running would have scrolled by now.
  QTest::qWait(450);
  EXPECT_EQ(window.Scroll.y(), 100);
  Area.MouseUp(TMouseButton::mbLeft, kNone, {410, 200});
}

// The frame on a picture of varied pixels at both densities: drawn twice it leaves every pixel as it was; the
// handles are squares of 2r + 1 pixels, black round a white inside.
TEST_F(SelectArea, TheXorFrameDrawnTwiceRestoresThePictureAndTheHandlesArePixelExact) {
  for (int dpi : {96, 144}) {
    const double ratio = dpi / 96.0;
    Make(200, 150, dpi);
    Area.Show();
    Area.Place({100, 80}, 40, 1.2, 0.4, 0.2);
    QImage picture(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    // The ratio is set after the pixels are filled. It scales what a painter draws, while pixel()
    // and setPixel() go on counting real pixels.
    picture.setDevicePixelRatio(ratio);
    // The copy shares its data until the painter writes to it, and then gets its own, so the
    // original picture stays as the reference.
    QImage framed = picture;
    {
      // The painter lives in a block of its own so that it has finished before the pixels are
      // read.
      QPainter painter(&framed);
      Area.DrawOutline(painter, ratio);
    }
    // Every pixel the outline touches is inverted: XOR with white.
    int changed = 0;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (framed.pixel(x, y) != picture.pixel(x, y)) {
          ++changed;
          // The mask leaves out the top byte, which carries no colour in this format.
          EXPECT_EQ(framed.pixel(x, y) & 0xFFFFFFu, (picture.pixel(x, y) ^ 0xFFFFFFu) & 0xFFFFFFu) << x << "," << y;
        }
    // About the outline's length (4 x 2 x 40 x 1.2 and more): one pixel wide.
    EXPECT_GT(changed, 300);
    EXPECT_LT(changed, 800);
    {
      QPainter painter(&framed);
      Area.DrawOutline(painter, ratio);
    }
    // XOR with the same value twice gives the old value back, so the second drawing must undo the
    // first on every pixel.
    EXPECT_EQ(framed, picture) << dpi;
    QImage handles = picture;
    {
      QPainter painter(&handles);
      Area.ShowFrame(painter, ratio);
    }
    // The handles grow with the density: squares of 5 pixels at 96 dpi and of 7 at 144.
    const int r = dpi == 96 ? 2 : 3;
    for (int i = 0; i <= TSelectArea::kRotationCorner; ++i) {
      const TPoint p = Area.Corners()[i];
      // One pixel more than the handle is visited on each side. That outer ring is not checked, as
      // the outline and the picture show there.
      for (int dy = -r - 1; dy <= r + 1; ++dy)
        for (int dx = -r - 1; dx <= r + 1; ++dx) {
          const QRgb pixel = handles.pixel(p.X + dx, p.Y + dy) & 0xFFFFFF;
          // The larger of the two distances numbers the square rings around the corner. With r = 2
          // the offset (2, 1) is on ring 2, the black border, and (1, 1) on ring 1, the white
          // inside.
          const int ring = std::max(std::abs(dx), std::abs(dy));
          if (ring < r) {
            EXPECT_EQ(pixel, 0xFFFFFFu) << i << " " << dx << "," << dy;
          } else if (ring == r) {
            EXPECT_EQ(pixel, 0u) << i << " " << dx << "," << dy;
          }
        }
    }
    Area.Hide();
  }
}

TEST_F(SelectArea, ZoomAndCropPlansEqualTheModel) {
  std::mt19937 random(61);
  auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
  auto integer = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  QJsonArray zooms, crops;
  // Plain inputs of one zoom plan: image width and height, stretch and select mode.
  struct TZoom {
    int W, H;
    double S;
    TSelectMode Mode;
  };
  struct TCrop {
    int W, H;
    double S, M;
    TPoint Center;
    double Angle, Skew;
  };
  std::vector<TZoom> zoomCases;
  // The first case is the worked example that is also checked with fixed numbers at the end of the
  // test; the random ones follow it.
  std::vector<TCrop> cropCases{{640, 480, 1, 2, {320, 240}, 0, 0}};
  for (int i = 0; i < 300; ++i) {
    // Landscape, portrait and near 4 : 3 images; stretches on both sides of 1 and exactly 1.
    const int w = integer(40, 2000);
    // The division drops the remainder, so these images are at or just beside 4 : 3. A width of 41
    // gives a height of 30.
    const int h = i % 3 == 0 ? w * 3 / 4 : integer(30, 2000);
    const double s = i % 7 == 0 ? 1 : uniform(0.1, 10);
    zoomCases.push_back({w, h, s, i % 4 == 0 ? TSelectMode::smStretch : TSelectMode::smResize});
    // Half of the angles are close to zero, where a plan changes between cutting out a rectangle
    // and turning the picture. The others cover nearly the whole circle.
    const double angle = i % 2 == 0 ? uniform(-0.02, 0.02) : uniform(-3, 3);
    cropCases.push_back({w, h, s, uniform(0.5, 20), {integer(0, w), integer(0, h)}, angle, i % 5 == 0 ? 0.3 : 0});
  }
  for (const TZoom& z : zoomCases)
    zooms.append(QJsonObject{{"width", z.W}, {"height", z.H}, {"stretch", z.S},
                             {"mode", z.Mode == TSelectMode::smResize ? "resize" : "stretch"}});
  for (const TCrop& c : cropCases)
    crops.append(QJsonObject{{"width", c.W}, {"height", c.H}, {"stretch", c.S}, {"magnification", c.M},
                             {"center", Pair(c.Center)}, {"angle", c.Angle}, {"skew", c.Skew}});
  // Both lists go to the model in one request, and the answers are matched to the cases by index.
  const QJsonObject answer = Model({{"zooms", zooms}, {"crops", crops}});
  for (std::size_t i = 0; i < zoomCases.size(); ++i) {
    const TZoom& z = zoomCases[i];
    SCOPED_TRACE(std::to_string(z.W) + "x" + std::to_string(z.H) + " S " + std::to_string(z.S));
    const QJsonObject expected = answer["zooms"][static_cast<qsizetype>(i)].toObject();
    // The same box is planned in both directions, and the flag printed with a failure tells which
    // one went wrong.
    for (bool in : {true, false}) {
      const TSelectionZoomPlan plan = in ? ZoomInPlan(z.W, z.H, z.S, z.Mode) : ZoomOutPlan(z.W, z.H, z.S, z.Mode);
      const QJsonObject e = expected[in ? "in" : "out"].toObject();
      EXPECT_EQ(plan.Width, e["width"].toInt()) << in;
      EXPECT_EQ(plan.Height, e["height"].toInt()) << in;
      EXPECT_EQ(plan.ApplyStretch, e["stretched"].toBool()) << in;
      EXPECT_DOUBLE_EQ(plan.Magnify, e["magnify"].toDouble()) << in;
      EXPECT_EQ(plan.Animated, e["animated"].toBool()) << in;
    }
  }
  for (std::size_t i = 0; i < cropCases.size(); ++i) {
    const TCrop& c = cropCases[i];
    const TCropPlan plan = CropPlan(c.W, c.H, c.S, c.M, c.Center, c.Angle, c.Skew);
    const QJsonObject e = answer["crops"][static_cast<qsizetype>(i)].toObject();
    // This one stops the test, because a turned plan is compared by size and magnification and an
    // upright one by its rectangle; with different kinds there is nothing to compare.
    ASSERT_EQ(plan.Turned, e["turned"].toBool()) << i;
    if (plan.Turned) {
      EXPECT_EQ(plan.Width, e["width"].toInt());
      EXPECT_EQ(plan.Height, e["height"].toInt());
      EXPECT_DOUBLE_EQ(plan.Magnify, e["magnify"].toDouble());
    } else {
      const QJsonArray rect = e["rect"].toArray();
      EXPECT_EQ(plan.Rect.Left, rect[0].toInt());
      EXPECT_EQ(plan.Rect.Top, rect[1].toInt());
      EXPECT_EQ(plan.Rect.Right, rect[2].toInt());
      EXPECT_EQ(plan.Rect.Bottom, rect[3].toInt());
    }
  }
  // The crop of the description: 640 x 480, magnification 2, stretch 1, about the centre.
  const TCropPlan crop = CropPlan(640, 480, 1, 2, {320, 240}, 0, 0);
  EXPECT_EQ(crop.Rect.Left, 160);
  EXPECT_EQ(crop.Rect.Top, 120);
  EXPECT_EQ(crop.Rect.Right, 480);
  EXPECT_EQ(crop.Rect.Bottom, 360);
  // In the resize mode a wide box keeps the width zooming in and the height zooming out.
  EXPECT_EQ(ZoomInPlan(800, 600, 2, TSelectMode::smResize).Height, 300);
  // A stretch of 2 halves the side that is not kept: zooming in gives 800 x 300, zooming out 400 x
  // 600.
  EXPECT_EQ(ZoomInPlan(800, 600, 2, TSelectMode::smResize).Width, 800);
  EXPECT_EQ(ZoomOutPlan(800, 600, 2, TSelectMode::smResize).Width, 400);
  EXPECT_EQ(ZoomOutPlan(800, 600, 2, TSelectMode::smResize).Height, 600);
  EXPECT_TRUE(ZoomInPlan(800, 600, 2, TSelectMode::smStretch).Animated);
}

}  // namespace
}  // namespace zt
