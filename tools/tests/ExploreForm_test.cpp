// The Exploring window over a fractal window's document: how it opens with Explore mode and ends it, its range (the
// edit, the zoom buttons, Shift-drags and the stored setting), panning by Ctrl-drags and the rulers, the starting
// value's circle, the rulers' labels, and what a click picks for the selected layers.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <cfloat>
#include <cmath>
#include <vector>

#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/Eyedropper.h"
#include "controls/settings/FormPlacement.h"
#include "controls/SystemColors.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/ExtendedText.h"
#include "shell/ToolWindowServices.h"
#include "tools/adapters/AnimationAdapters.h"
#include "tools/modes/ExploreForm.h"
#include "tools/modes/ExploreRuler.h"
#include "tools/tests/AdapterFixture.h"
#include "tools/tests/support/RecordingControls.h"

namespace zt {
namespace {

// Starts Explore mode in the two ways the tests need, for a scalar through an adapter and for a
// complex value through a plain callback, and hands out the window that opens. Input is sent as
// mouse events to the window's own widgets, and the results are read from the eyedropper, its view
// and the recorded callbacks.
class ExploreForm : public test::AdapterFixture {
 protected:
  void SetUp() override {
    AdapterFixture::SetUp();
    RegisterExploreForm();
  }
  void TearDown() override {
    Eyedropper().Abort();  // a failed test must not leave the mode to the next document
    // The window goes only when events are processed, so this has to happen while the fixture's
    // document and the registration still exist.
    QApplication::processEvents();
    Register<IExploreWindow>(nullptr);
    AdapterFixture::TearDown();
  }

  std::string Scale(int layer) const { return Param<IFloatValue>(layer, "scale")->Value(); }

  // Explore mode on the "scale" of these layers through a float adapter, as its edit starts it.
  TExploreForm& ExploreScale(std::initializer_list<int> layers) {
    // Kept in a member because Explore mode goes on using the adapter after this function has
    // returned.
    FAdapter = CreateFloatAdapter(FControl, nullptr);
    // The bracket joins the adding of all the layers into one update.
    FAdapter->BeginMultiUpdate();
    for (int layer : layers) FAdapter->AddSource(Param<IFloatValue>(layer, "scale"), 0);
    FAdapter->EndMultiUpdate();
    dynamic_cast<IAnimationEyedropSubject&>(*FAdapter).StartExplore();
    return Shown();
  }
  // Explore mode on layer 0's "seed" with a callback that counts what the requester hears.
  TExploreForm& ExploreSeed() {
    Eyedropper().StartExplore(
        [this](TEyedropAction action, TComplexValue* value) {
          // The value is null for actions that carry none, so FPicked keeps its last text then.
          FHeard.push_back(action);
          if (value != nullptr) FPicked = value->RealValue() + "/" + value->ImagValue();
        },
        Param<IComplexValue>(0, "seed").get());
    return Shown();
  }
  TExploreForm& Shown() {
    // The qualifier is needed because inside this class the plain name means the fixture itself
    // and not the function that returns the open window.
    TExploreForm* form = zt::ExploreForm();
    EXPECT_NE(form, nullptr);
    // A fixed size gives the pixel positions used by the tests the same room in each run.
    form->resize(320, 320);
    form->show();
    QApplication::processEvents();
    return *form;
  }
  // The value under a pixel of the plane, as a click there would pick it.
  static std::string ValueAt(TExploreForm& form, QPoint pos) {
    // Asks the view itself, so it works only while Explore mode is on. Tests have to take the
    // expected value before the click that ends the mode.
    TComplexValue value;
    Eyedropper().View()->GetPixelValue(form.Panel(), pos.x(), pos.y(), value);
    return value.RealValue() + "/" + value.ImagValue();
  }
  static void Mouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::KeyboardModifiers modifiers = {}) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)), Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(&widget, &event);
  }
  static void Drag(QWidget& widget, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers) {
    Mouse(widget, QEvent::MouseButtonPress, from, modifiers);
    // The stop halfway makes the drag arrive in two moves. Code that added up distances wrongly
    // from one move to the next would end in a different place than the pointer.
    Mouse(widget, QEvent::MouseMove, (from + to) / 2, modifiers);
    Mouse(widget, QEvent::MouseMove, to, modifiers);
    Mouse(widget, QEvent::MouseButtonRelease, to, modifiers);
  }
  static std::string Shown(const TExploreForm& form) { return form.RangeEdit().text().toStdString(); }
  static void WriteStoredRange(const char* objectName, const std::string& text) {
    // The probe is never shown. It only lends its object name, under which the settings are
    // written, so a range can be stored before any Explore window exists.
    QWidget probe;
    probe.setObjectName(objectName);
    const auto writer = AutoFormWriter(*UIConfigManager(), probe);
    writer->GetSerializer().SerializeString("Range", text);
  }

  test::TRecordingScalarControl FControl;
  // Declared after the control it was given, so it is destroyed first and does not outlive it.
  TInterfacePtr<IAnimationFloatAdapter> FAdapter;
  std::vector<TEyedropAction> FHeard;
  std::string FPicked;
};

TEST_F(ExploreForm, EscOrTheCloseBoxAbortsExploreModeAndAPickClosesTheWindowWithoutASecondAbort) {
  for (const bool escape : {true, false}) {
    FHeard.clear();
    TExploreForm& form = ExploreSeed();
    EXPECT_TRUE(form.isVisible());
    if (escape) {
      // Also from the range edit.
      form.RangeEdit().setFocus();
      QTest::keyClick(&form.RangeEdit(), Qt::Key_Escape);
    } else {
      form.close();
    }
    QApplication::processEvents();
    EXPECT_FALSE(Eyedropper().Active()) << escape;
    EXPECT_EQ(zt::ExploreForm(), nullptr);
    // The list has to match exactly: one start and one abort. Closing the window and ending the
    // mode each lead to the other, and the requester must still hear of it once.
    EXPECT_EQ(FHeard, (std::vector<TEyedropAction>{TEyedropAction::eaDefault, TEyedropAction::eaAbort}));
  }

  FHeard.clear();
  TExploreForm& form = ExploreSeed();
  // A third across and a quarter down is off the centre and different on the two axes, so mixed-up
  // coordinates would give another value.
  const QPoint pos(form.Panel().width() / 3, form.Panel().height() / 4);
  const std::string expected = ValueAt(form, pos);
  Mouse(form.Panel(), QEvent::MouseButtonPress, pos);
  Mouse(form.Panel(), QEvent::MouseButtonRelease, pos);
  QApplication::processEvents();
  EXPECT_FALSE(Eyedropper().Active());
  EXPECT_EQ(zt::ExploreForm(), nullptr);
  // The window also closes after a pick, but that must not be reported as an abort following the
  // click.
  EXPECT_EQ(FHeard, (std::vector<TEyedropAction>{TEyedropAction::eaDefault, TEyedropAction::eaClick}));
  EXPECT_EQ(FPicked, expected);
}

TEST_F(ExploreForm, AScalarParameterShowsOnlyTheHorizontalRulerAndKeepsItsSettingsApart) {
  TExploreForm& scalar = ExploreScale({0});
  EXPECT_FALSE(scalar.IsComplex());
  EXPECT_EQ(scalar.objectName(), "ScalarExploreForm");
  EXPECT_TRUE(scalar.HorzRuler().isVisible());
  EXPECT_FALSE(scalar.VertRuler().isVisible());
  EXPECT_EQ(scalar.HorzRuler().x(), 0);
  EXPECT_EQ(scalar.HorzRuler().width(), scalar.width());
  // Doubles the scalar window's range from 4 to 8. The complex window opened next must still show
  // 4, and the scalar one opened last must come back with 8.
  scalar.ZoomOutButton().OnClick();
  Eyedropper().Abort();
  // Lets the first window go before another is asked for, so the next one is made anew with its
  // own object name and settings.
  QApplication::processEvents();

  TExploreForm& complex = ExploreSeed();
  EXPECT_TRUE(complex.IsComplex());
  EXPECT_TRUE(complex.VertRuler().isVisible());
  EXPECT_EQ(complex.HorzRuler().x(), complex.VertRuler().width());
  // The vertical ruler measures with the horizontal scale.
  EXPECT_EQ(complex.VertRuler().Size(), complex.HorzRuler().width());
  EXPECT_EQ(Shown(complex), "4");
  Eyedropper().Abort();
  QApplication::processEvents();
  EXPECT_EQ(Shown(ExploreScale({0})), "8");
}

TEST_F(ExploreForm, TheRangeEditRefusesZeroNegativeAndTextAndTheZoomButtonsHalveAndDouble) {
  TExploreForm& form = ExploreSeed();
  ASSERT_EQ(Shown(form), "4");
  TAdvEdit& edit = form.RangeEdit();
  // The last text is a positive number, but it lies below LDBL_MIN, the smallest normal long
  // double, about 3.4e-4932 on platforms with a 15-bit exponent. It is refused just like zero.
  for (const char* refused : {"0", "-1", "abc", "1e-4940"}) {
    edit.setFocus();
    edit.SetText(refused);
    edit.CommitPendingInput();
    EXPECT_EQ(form.Range(), 4.0L) << refused;
    // The edit, the form and the view each have the range, so a refused text must leave the view
    // unchanged too.
    EXPECT_EQ(Eyedropper().View()->Range(), 4.0L) << refused;
  }
  edit.SetText("16");
  edit.CommitPendingInput();
  EXPECT_EQ(form.Range(), 16.0L);
  EXPECT_EQ(Eyedropper().View()->Range(), 16.0L);
  form.SetRange(4);
  form.ZoomInButton().OnClick();
  EXPECT_EQ(Shown(form), "2");
  form.SetRange(4);
  form.ZoomOutButton().OnClick();
  EXPECT_EQ(Shown(form), "8");
  EXPECT_EQ(Eyedropper().View()->Range(), 8.0L);
}

TEST_F(ExploreForm, TheRangeStaysWithinThePositiveNormalNumbers) {
  // 1e5000 is beyond even the largest 80-bit long double, and nan and inf are texts that some
  // number parsers accept. None of them is usable as a range, so the window opens with 4.
  for (const char* stored : {"0", "-1", "1e5000", "nan", "inf", "x"}) {
    WriteStoredRange("ExploreForm", stored);
    TExploreForm& form = ExploreSeed();
    EXPECT_EQ(form.Range(), 4.0L) << stored;
    EXPECT_EQ(Shown(form), "4") << stored;
    Eyedropper().Abort();
    QApplication::processEvents();
  }
  TExploreForm& form = ExploreSeed();
  // Half of LDBL_MIN would no longer be a normal number and twice LDBL_MAX would be infinite. At
  // either end the zoom button therefore leaves the range alone.
  form.SetRange(LDBL_MIN);
  form.ZoomInButton().OnClick();
  EXPECT_EQ(form.Range(), LDBL_MIN);
  form.SetRange(LDBL_MAX);
  form.ZoomOutButton().OnClick();
  EXPECT_EQ(form.Range(), LDBL_MAX);
  EXPECT_EQ(Eyedropper().View()->Range(), LDBL_MAX);
  // A Shift-drag that would reach infinity leaves the range too.
  Drag(form.Panel(), QPoint(10, 10), QPoint(10, 200), Qt::ShiftModifier);
  EXPECT_EQ(form.Range(), LDBL_MAX);
  EXPECT_TRUE(Eyedropper().Exploring());
}

TEST_F(ExploreForm, ShiftDragsZoomCtrlDragsAndRulerDragsPanAndOnlyAPlainClickPicks) {
  TExploreForm& form = ExploreSeed();
  QWidget& plane = form.Panel();
  Drag(plane, QPoint(50, 20), QPoint(50, 120), Qt::ShiftModifier);
  // A Shift-drag multiplies the range by e for each 100 pixels downwards: from y 20 to y 120 the
  // range of 4 becomes about 10.87.
  EXPECT_NEAR(static_cast<double>(form.Range()), 4 * std::exp(1.0), 1e-9);
  EXPECT_TRUE(Eyedropper().Exploring());
  form.SetRange(4);

  const auto centre = [] {
    TComplexValue& c = Eyedropper().View()->Center();
    return c.RealValue() + "/" + c.ImagValue();
  };
  const std::string before = centre();
  const QPoint at(plane.width() / 2, plane.height() / 2);
  // Taken before the drag, as the same pixel shows a different value afterwards.
  const std::string under = ValueAt(form, at);
  Drag(plane, at, at + QPoint(40, 30), Qt::ControlModifier);
  EXPECT_TRUE(Eyedropper().Exploring());
  EXPECT_NE(centre(), before);
  // The content followed the pointer: the value that was under it is under it still.
  EXPECT_EQ(ValueAt(form, at + QPoint(40, 30)), under);

  const std::string panned = centre();
  // The ruler pans without a modifier key, while the plane needs Ctrl because a plain press there
  // is a pick.
  Drag(form.HorzRuler(), QPoint(100, 5), QPoint(130, 5), {});
  EXPECT_TRUE(Eyedropper().Exploring());
  EXPECT_NE(centre(), panned);
  // After three drags the requester has heard nothing but the start, so zooming and panning stay
  // inside the window.
  EXPECT_EQ(FHeard, (std::vector<TEyedropAction>{TEyedropAction::eaDefault}));

  Mouse(plane, QEvent::MouseButtonPress, at);
  Mouse(plane, QEvent::MouseButtonRelease, at);
  EXPECT_FALSE(Eyedropper().Active());
  EXPECT_EQ(FHeard.back(), TEyedropAction::eaClick);
}

TEST_F(ExploreForm, TheStartingCircleGoesOnceTheValueIsPannedOutOfThePlane) {
  TExploreForm& form = ExploreSeed();
  QPoint start;
  ASSERT_TRUE(form.StartPosition(start));
  EXPECT_EQ(start, Eyedropper().View()->GetOriginalPos(form.Panel()));
  const QImage withCircle = form.Panel().grab().toImage();
  const QColor text = SystemColor(TSystemColor::clWindowText);
  // The circle is drawn around the starting position in the window text colour, and 4 pixels left
  // of its centre the line is hit.
  EXPECT_EQ(withCircle.pixelColor(start.x() - 4, start.y()), text);
  // Dragging down by the full height of the plane moves the starting value past the lower edge,
  // wherever in the plane it stood.
  Drag(form.VertRuler(), QPoint(5, 10), QPoint(5, 10 + form.Panel().height()), {});
  EXPECT_FALSE(form.StartPosition(start));
  // StartPosition fills in the position even when it returns false, and here it lies below the
  // plane.
  EXPECT_GT(start.y(), form.Panel().height());
}

TEST_F(ExploreForm, TheRulerLabelsAreTheViewsLabelRoundedValues) {
  TExploreForm& form = ExploreSeed();
  for (TExploreRuler* ruler : {&form.HorzRuler(), &form.VertRuler()}) {
    const bool horizontal = ruler == &form.HorzRuler();
    int labels = 0;
    for (const TRulerDivision& d : ruler->Divisions()) {
      if (!d.LabelDrawn) continue;
      ++labels;
      TComplexValue value;
      // A division knows its place along its own ruler only, so the other coordinate is 0. That
      // does no harm, because just the real part is compared for the horizontal ruler and the
      // imaginary part for the vertical one.
      Eyedropper().View()->GetPixelValue(form.Panel(), horizontal ? d.Pos : 0, horizontal ? 0 : d.Pos, value,
                                         TExplorePixelOptions{TExplorePixelOption::eoLabelRounding});
      EXPECT_EQ(d.Label.toStdString(), horizontal ? value.RealValue() : value.ImagValue());
    }
    // Without this the test would also pass for a ruler that draws no labels, since the loop would
    // then compare nothing.
    EXPECT_GE(labels, 2) << horizontal;
  }
  // Without Explore mode there is nothing to label (the window goes at the next turn of the event loop).
  Eyedropper().Abort();
  QString text;
  form.HorzRuler().OnLabel(form.HorzRuler(), 10, text);
  EXPECT_TRUE(text.isEmpty());
}

TEST_F(ExploreForm, ASecondShowWhileOpenShowsTheSameWindowAndOneAfterItClosedANewOne) {
  TExploreForm& form = ExploreSeed();
  // Becomes null when the window is destroyed. Comparing plain addresses would not do, because a
  // new window may be given the address of the old one.
  QPointer<TExploreForm> first(&form);
  ShowExploreForm();
  EXPECT_EQ(zt::ExploreForm(), first.data());
  Eyedropper().Abort();
  QApplication::processEvents();
  // Processing events outside a running event loop does not carry out deferred deletes, so they
  // are sent explicitly here.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  ExploreSeed();
  EXPECT_NE(zt::ExploreForm(), nullptr);
}

TEST_F(ExploreForm, WithTwoLayersSelectedAPickSetsBothInOneUndoStep) {
  Steps();
  TExploreForm& form = ExploreScale({0, 1});
  EXPECT_FALSE(form.IsComplex());
  const QPoint at(form.Panel().width() / 4, form.Panel().height() / 2);
  const std::string expected = ValueAt(form, at);
  // The scale is a scalar, so only the real part in front of the slash can reach it.
  const std::string real = expected.substr(0, expected.find('/'));
  // Trying the value under the pointer writes nothing.
  EXPECT_TRUE(form.TrackMouse(form.Panel().mapToGlobal(at)));
  EXPECT_EQ(FControl.Text, real);
  // The point is inside the window but outside the plane, so there is no value to try.
  EXPECT_FALSE(form.TrackMouse(form.mapToGlobal(QPoint(2, 2))));
  EXPECT_EQ(Scale(0), "0.5");
  Mouse(form.Panel(), QEvent::MouseButtonPress, at);
  Mouse(form.Panel(), QEvent::MouseButtonRelease, at);
  EXPECT_EQ(Scale(0), real);
  EXPECT_EQ(Scale(1), real);
  // The third layer was not among the adapter's sources and keeps its value.
  EXPECT_EQ(Scale(2), "0.5");
  EXPECT_EQ(Steps().size(), 1u);
}

TEST_F(ExploreForm, EveryHelpContextHasItsPopupText) {
  // Needs an open window, so Explore mode is started first. TearDown ends it again.
  EXPECT_EQ(test::HelpContextsWithoutTopic(ExploreSeed()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
