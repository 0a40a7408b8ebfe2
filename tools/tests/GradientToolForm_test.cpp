// The Gradient window, offscreen, on real fractal windows: what it shows of the selected nodes, groups, mask layers
// and the caption; its inputs and keys; the layout of its bars and panels; rolling its bars while it floats.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <string>
#include <vector>

#include "controls/widgets/AdvBar.h"
#include "controls/widgets/AdvEdit.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/widgets/ColorBoxes.h"
#include "controls/Cursors.h"
#include "controls/Eyedropper.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "shell/fractal/FractalForm.h"
#include "shell/fractal/FractalManager.h"
#include "shell/tests/ShellFixture.h"
#include "tools/gradient/GradientToolForm.h"
#include "tools/tests/GradientToolFixture.h"

namespace zt {
namespace {

using test::ColorOf;
using test::Rgb;

class GradientToolForm : public test::GradientToolFixture {};

// Nodes 0 and 1 agree in red (10) and blue (30) but not in green (20 and 50). Common values are
// shown, and a differing one leaves its input empty but enabled.
TEST_F(GradientToolForm, SeveralSelectedNodesShowTheirCommonValuesAndNoPosition) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  TGradient& gradient = GradientOf(*window);
  // The Gradient window must have picked up the active fractal window's gradient by itself; all
  // later checks rest on that.
  ASSERT_EQ(form.Gradient(), &gradient);
  SetColors(gradient, {{0, Rgb(10, 20, 30)}, {100, Rgb(10, 50, 30)}, {200, Rgb(90, 90, 90)}});
  gradient.Color().SetActive(true);
  Select(gradient.Color(), {0, 1});
  // Several nodes have no common position, so this input is disabled, unlike the green one.
  EXPECT_FALSE(form.PositionInput().Edit().isEnabled());
  EXPECT_EQ(Text(form.PositionInput()), "");
  using C = TGradientColorChannel;
  EXPECT_EQ(Text(form.ChannelInput(C::gcRed)), "10");
  EXPECT_EQ(Text(form.ChannelInput(C::gcGreen)), "");
  EXPECT_TRUE(form.ChannelInput(C::gcGreen).Edit().isEnabled());
  EXPECT_EQ(Text(form.ChannelInput(C::gcBlue)), "30");
  // With several nodes selected the box shows black and not the colour of one of them.
  EXPECT_EQ(form.SelectedBox().Color(), ColorOf(0, 0, 0));
  Select(gradient.Color(), {1});
  EXPECT_EQ(Text(form.PositionInput()), "100");
  EXPECT_EQ(form.SelectedBox().Color(), ColorOf(10, 50, 30));
  EXPECT_EQ(form.SelectedBox().Opacity(), 255);
  // Nothing selected: the channel inputs are disabled and empty, the box shows the button face.
  Select(gradient.Color(), {});
  EXPECT_FALSE(form.ChannelInput(C::gcRed).Edit().isEnabled());
  EXPECT_EQ(Text(form.ChannelInput(C::gcRed)), "");
  // Rotation belongs to the whole row of nodes and needs no selection.
  EXPECT_TRUE(form.RotationInput().Edit().isEnabled());
}

TEST_F(GradientToolForm, AGroupShowsNoGradientAndSaysWhy) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  window->Fractal().AddNewGroup("Group 1");
  // The window is brought up to date through the event loop, so the events are handled before it
  // is checked.
  QApplication::processEvents();
  EXPECT_EQ(form.Gradient(), nullptr);
  // The reason is written on the green and the saturation curve; the red curve's caption stays
  // empty.
  for (TGradientCurveType type : {TGradientCurveType::gtGreen, TGradientCurveType::gtSaturation})
    EXPECT_EQ(form.GetCurve(type).Caption(), "(Disabled because layer groups do not have a gradient)");
  EXPECT_EQ(form.GetCurve(TGradientCurveType::gtRed).Caption(), "");
  EXPECT_FALSE(form.RotationInput().Edit().isEnabled());
  EXPECT_FALSE(form.RotationTrackBar().isEnabled());
  EXPECT_EQ(form.windowTitle().toStdString(), "Gradient - " + window->Fractal().Caption() + ", Group 1");
  // The Gradient window outlives the fractal window. It has to let go of the deleted document and
  // give the other reason.
  delete window;
  QApplication::processEvents();
  EXPECT_EQ(form.GetCurve(TGradientCurveType::gtGreen).Caption(), "(Disabled because there is no open fractal window)");
  EXPECT_EQ(form.windowTitle().toStdString(), "Gradient");
}

TEST_F(GradientToolForm, TheCaptionNamesDocumentActiveItemAndAnimation) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  // The title is put together from the document's caption and that of its active item; the
  // animation only adds a suffix.
  const std::string base = "Gradient - " + window->Fractal().Caption() + ", " +
                           window->Fractal().ActiveItem()->Caption();
  EXPECT_EQ(form.windowTitle().toStdString(), base);
  window->Fractal().AnimationController().SetAnimating(true);
  QApplication::processEvents();
  EXPECT_EQ(form.windowTitle().toStdString(), base + " (Animating)");
}

TEST_F(GradientToolForm, AMaskLayerEditsTheOpacityOnly) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  TLayer& layer = *window->Fractal().ActiveLayer();
  TGradient& gradient = layer.Gradient();
  // The colour nodes are made active on purpose, so that the switch to the opacity nodes below
  // must come from the mask.
  gradient.Color().SetActive(true);
  window->Fractal().BeginUpdate();
  layer.SetMask(TLayerMask::lmMask);
  window->Fractal().EndUpdate("Mask");
  QApplication::processEvents();
  ASSERT_TRUE(form.MaskMode());
  // A mask uses only the opacity nodes, so the active group has to move to them although the
  // colour nodes were active before.
  EXPECT_TRUE(gradient.Opacity().Active());
  for (int type = 0; type < kGradientCurveCount; ++type) {
    TGradientCurve& curve = form.GetCurve(static_cast<TGradientCurveType>(type));
    // Checked for every curve: the opacity curve is enabled and all others are not.
    EXPECT_EQ(curve.isEnabled(), type == static_cast<int>(TGradientCurveType::gtOpacity)) << type;
  }
  EXPECT_EQ(form.GetCurve(TGradientCurveType::gtOpacity).Background(), TGradientCurveBackground::gcOpacityOnly);
  EXPECT_EQ(form.GetCurve(TGradientCurveType::gtGreen).Caption(),
            "(Disabled because mask layers only use the opacity part of the gradient)");
  gradient.Opacity().GetItem(0).Opacity().SetValue(100);
  Select(gradient.Opacity(), {0});
  // For a mask the box shows the opacity as a grey: 100 becomes the colour 100, 100, 100.
  EXPECT_EQ(form.SelectedBox().Color(), ColorOf(100, 100, 100));
  EXPECT_EQ(Text(form.OpacityInput()), "100");
  EXPECT_FALSE(form.ChannelInput(TGradientColorChannel::gcRed).Edit().isEnabled());
}

TEST_F(GradientToolForm, InputsRefuseValuesOutOfTheirRangeAndCommitTheOthers) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  TGradient& gradient = GradientOf(*window);
  SetColors(gradient, {{0, Rgb(10, 20, 30)}, {200, Rgb(90, 90, 90)}});
  gradient.Color().SetActive(true);
  Select(gradient.Color(), {0});
  using C = TGradientColorChannel;
  // Hue ends at 359 and the colour channels and opacity at 255. Text that is not wholly a number,
  // such as 1x, is refused as well. A position is not held to such a range: -5000 passes.
  const struct {
    TGradientInput& Input;
    const char* Text;
    bool Valid;
  } cases[] = {
      {form.ChannelInput(C::gcHue), "360", false}, {form.ChannelInput(C::gcHue), "359", true},
      {form.ChannelInput(C::gcRed), "256", false}, {form.ChannelInput(C::gcRed), "-1", false},
      {form.ChannelInput(C::gcRed), "255", true},  {form.ChannelInput(C::gcRed), "1x", false},
      {form.OpacityInput(), "256", false},         {form.PositionInput(), "-5000", true},
  };
  for (const auto& c : cases) {
    TAdvEdit& edit = c.Input.Edit();
    edit.AssignText(c.Text);
    // Starts as the opposite of the expected answer, so a handler that leaves it untouched fails
    // the case.
    bool valid = !c.Valid;
    edit.OnValidate(edit, valid);
    EXPECT_EQ(valid, c.Valid) << c.Text;
  }
  TAdvEdit& red = form.ChannelInput(C::gcRed).Edit();
  red.setFocus();
  red.SetText("200");
  // The value reaches the node when the input is committed, so this has to come before the node is
  // read.
  red.CommitPendingInput();
  EXPECT_EQ(gradient.Color().GetItem(0).GetChannel(C::gcRed), 200);
  // An up-down click commits at once.
  QList<QToolButton*> buttons = form.ChannelInput(C::gcGreen).UpDown().findChildren<QToolButton*>();
  // The up-down consists of two buttons, and the first one counts up: green goes from 20 to 21.
  ASSERT_EQ(buttons.size(), 2);
  buttons[0]->click();
  EXPECT_EQ(gradient.Color().GetItem(0).GetChannel(C::gcGreen), 21);
}

// A Qt slider normally goes up with Page Up and Right and down with Page Down and Left. On this
// track bar Page Up takes 10 off and Page Down adds 10, while Left adds 1 and Right takes 1 off.
TEST_F(GradientToolForm, TheRotationTrackBarsPageAndArrowKeysAreExchanged) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  TGradient& gradient = GradientOf(*window);
  gradient.Color().SetActive(true);
  TRotationTrackBar& track = form.RotationTrackBar();
  ASSERT_EQ(track.value(), 0);
  const struct {
    Qt::Key Key;
    int Change;
  } cases[] = {{Qt::Key_PageUp, -10}, {Qt::Key_PageDown, 10}, {Qt::Key_Left, 1}, {Qt::Key_Right, -1}};
  // The four keys lead from 0 to -10, 0, 1 and back to 0, so the rotation stays close to zero and
  // each change can be checked by plain addition.
  for (const auto& c : cases) {
    const int before = gradient.Color().NormalizedRotation();
    QTest::keyClick(&track, c.Key);
    EXPECT_EQ(gradient.Color().NormalizedRotation(), before + c.Change) << c.Key;
  }
  // The input must have followed the keys.
  EXPECT_EQ(Text(form.RotationInput()), std::to_string(gradient.Color().Rotation().Value()));
}

TEST_F(GradientToolForm, CtrlRightOnTheLastNodeSelectsTheFirst) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  TGradient& gradient = GradientOf(*window);
  SetColors(gradient, {{0, Rgb(10, 20, 30)}, {100, Rgb(10, 50, 30)}, {200, Rgb(90, 90, 90)}});
  gradient.Color().SetActive(true);
  // Index 2 is the last of the three nodes, so the next step to the right has to wrap round to
  // index 0.
  Select(gradient.Color(), {2});
  Activate(form);
  form.Client().setFocus();
  QTest::keyClick(&form.Client(), Qt::Key_Right, Qt::ControlModifier);
  EXPECT_TRUE(gradient.Color().GetItem(0).Selected());
  // Here Selected() is a count: the old node must have been deselected, not just the new one
  // added.
  EXPECT_EQ(gradient.Color().Selected(), 1);
  QTest::keyClick(&form.Client(), Qt::Key_Left, Qt::ControlModifier);
  // From the first node the step to the left wraps round to the last.
  EXPECT_TRUE(gradient.Color().GetItem(2).Selected());
}

TEST_F(GradientToolForm, InsertModeInsertsOnePointAndShowsItsCursors) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  TGradient& gradient = GradientOf(*window);
  SetColors(gradient, {{0, Rgb(10, 20, 30)}, {200, Rgb(90, 90, 90)}});
  gradient.Color().SetActive(true);
  TGradientCurve& blue = form.GetCurve(TGradientCurveType::gtBlue);
  const auto moveTo = [&](QPoint pos) {
    // The move is sent straight to the curve with no button held, so it counts as hovering and not
    // as dragging.
    QMouseEvent move(QEvent::MouseMove, pos, blue.mapToGlobal(pos), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&blue, &move);
  };
  // Both parts are needed: cursors made from a picture all have the same shape and differ in their
  // pixmap, while the standard ones have no pixmap and differ in shape.
  const auto shows = [&](TCursor cursor) {
    return blue.cursor().pixmap().toImage() == CursorFor(cursor).pixmap().toImage() &&
           blue.cursor().shape() == CursorFor(cursor).shape();
  };
  QTest::mouseClick(&form.InsertButton(), Qt::LeftButton);
  EXPECT_TRUE(form.Inserting());
  const TGradientCurveGeometry g = blue.Geometry();
  // The nodes are at positions 0 and 200, so position 100 at value 128 is free space on the curve.
  // The other point is exactly on the second node.
  const QPoint space(g.NodeX(100), g.NodeY(128)), node(blue.NodePoint(gradient.Color().GetItem(1)).X,
                                                        blue.NodePoint(gradient.Color().GetItem(1)).Y);
  moveTo(space);
  EXPECT_TRUE(shows(crInsert));
  moveTo(node);
  // Insert mode also offers deletion: over an existing node the cursor changes.
  EXPECT_TRUE(shows(crDelete));
  QTest::mouseClick(&blue, Qt::LeftButton, {}, space);
  // One click inserts one node, and with that the mode ends and the button comes up again.
  EXPECT_EQ(gradient.Color().Count(), 3);
  EXPECT_FALSE(form.Inserting());
  EXPECT_FALSE(form.InsertButton().Down());
  // Moving by one pixel makes the curve choose its cursor anew, now outside insert mode.
  moveTo(space + QPoint(1, 0));
  EXPECT_TRUE(shows(crDefault));
}

TEST_F(GradientToolForm, ClosingTheWindowAbortsARunningEyedropper) {
  Window();
  TGradientToolForm& form = Tool();
  std::vector<TEyedropAction> heard;
  // Keeps every action the eyedropper reports, so that the last one can be checked after closing.
  Eyedropper().StartEyedropper([&](TEyedropAction action, TColor) { heard.push_back(action); });
  ASSERT_TRUE(Eyedropper().Active());
  // Meanwhile a click into the window does not activate it.
  ASSERT_NE(form.windowHandle(), nullptr);
  EXPECT_TRUE(form.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
  form.close();
  EXPECT_FALSE(Eyedropper().Active());
  ASSERT_FALSE(heard.empty());
  // The listener has to be told of the abort; it is not enough that the eyedropper stops.
  EXPECT_EQ(heard.back(), TEyedropAction::eaAbort);
  // The flag was set only for the eyedropper's run. If it stayed, the window could not take the
  // focus when shown again.
  EXPECT_FALSE(form.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST_F(GradientToolForm, BarsShareTheHeightByWeightsAndPanelsGoFromTheRightAsTheWindowNarrows) {
  Window();
  TGradientToolForm& form = Tool();
  // The order RGB, HSL, opacity is also the order of the flags and heights of CurveBarHeights, so
  // the index has to mean the same bar throughout.
  const std::array<TAdvBar*, 3> bars = {&form.RGBColorBar(), &form.HSLColorBar(), &form.OpacityBar()};
  // All eight combinations of the three bars. A set bit means rolled out: mask 5 is binary 101, so
  // RGB and opacity are out and HSL is rolled up.
  for (int mask = 0; mask < 8; ++mask) {
    for (int bar = 0; bar < 3; ++bar) bars[bar]->SetRolledUp((mask & (1 << bar)) == 0);
    QApplication::processEvents();
    // The height the curves can share: the client area less the control bar, the key panel and the
    // fixed gaps. Bars that are rolled up keep their small height, which is taken off in the loop
    // below.
    int left = form.Client().height() - form.ControlBar().height() - ScaleDpi(form, 30) - form.KeyPanel().height() - 5;
    std::array<bool, 3> out{};
    for (int bar = 0; bar < 3; ++bar) {
      out[bar] = !bars[bar]->RolledUp();
      if (!out[bar]) left -= bars[bar]->height();
    }
    const std::array<int, 3> heights = CurveBarHeights(left, out);
    // Mask 0 is left out, as no bar is there to share the height. A rolled-up bar is checked by
    // the height it would return to, because its present one is only the rolled-up height.
    for (int bar = 0; bar < 3 && mask != 0; ++bar) {
      EXPECT_EQ(out[bar] ? bars[bar]->height() : bars[bar]->UnrolledHeight(), heights[bar]) << mask << " " << bar;
    }
    // Stacked from the top, the key panel right below them.
    EXPECT_EQ(form.KeyPanel().y(), bars[2]->geometry().bottom() + 1) << mask;
  }
  for (TAdvBar* bar : bars) bar->RollOut();
  const auto visible = [&] {
    // Asks whether a panel would be visible within the form, which depends on the layout and not
    // on the state of the screen.
    return std::vector<bool>{form.RPOPanel().isVisibleTo(&form), form.RGBPanel().isVisibleTo(&form),
                             form.HSLPanel().isVisibleTo(&form)};
  };
  const int panel = form.RPOPanel().width(), colorPanel = ScaleDpi(form, 110);
  // The cases are given as client widths, but resize takes the form's width, so the difference
  // between the two is added.
  const int extra = form.width() - form.Client().width();
  // The cases lie on the limits. The colour part needs 110 scaled pixels and each panel its own
  // width: exactly three panels fit in the first case, and one pixel less drops HSL. One pixel
  // short of two panels drops RGB too, and one pixel short of a single panel drops RPO.
  const struct {
    int ClientWidth;
    std::vector<bool> Visible;  // RPO, RGB, HSL
  } cases[] = {
      {colorPanel + 3 * panel, {true, true, true}}, {colorPanel + 3 * panel - 1, {true, true, false}},
      {colorPanel + 2 * panel - 1, {true, false, false}}, {colorPanel + panel - 1, {false, false, false}},
  };
  // Otherwise the form's minimum size could stop it from getting as narrow as the cases ask.
  form.setMinimumSize(0, 0);
  for (const auto& c : cases) {
    form.resize(c.ClientWidth + extra, form.height());
    QApplication::processEvents();
    // If the width was not reached, the visible panels would say nothing about the limit, so the
    // test ends here.
    ASSERT_EQ(form.Client().width(), c.ClientWidth);
    EXPECT_EQ(visible(), c.Visible) << c.ClientWidth;
  }
  // Right-aligned in the order RPO, RGB, HSL.
  form.resize(colorPanel + 3 * panel + 40 + extra, form.height());
  QApplication::processEvents();
  // QRect::right() is the last pixel inside, hence the + 1 to reach the neighbour's left edge. The
  // 40 spare pixels must lie left of the panels.
  EXPECT_EQ(form.HSLPanel().geometry().right() + 1, form.Client().width());
  EXPECT_EQ(form.RGBPanel().geometry().right() + 1, form.HSLPanel().x());
  EXPECT_EQ(form.RPOPanel().geometry().right() + 1, form.RGBPanel().x());
}

TEST_F(GradientToolForm, RollingABarResizesTheFloatingWindowWithinTheWorkArea) {
  Window();
  TGradientToolForm& form = Tool();
  const QRect work = form.screen()->availableGeometry();
  TAdvBar& rgb = form.RGBColorBar();
  rgb.RollOut();
  // Close to the top of the work area, so that there is room to grow downwards and the limit does
  // not play a part yet.
  form.move(work.left() + 20, work.top() + 20);
  QApplication::processEvents();
  const int before = form.height(), barHeight = rgb.height();
  rgb.RollUp();
  QApplication::processEvents();
  // The window loses just the height the bar gave up, so the other bars keep theirs.
  EXPECT_EQ(form.height(), before - (barHeight - rgb.height()));
  rgb.RollOut();
  QApplication::processEvents();
  EXPECT_EQ(form.height(), before);
  // Tall and low on the screen: rolling out stops at the work area less 16 and moves the window up.
  rgb.RollUp();
  form.setMaximumHeight(QWIDGETSIZE_MAX);
  // As high as the whole work area, so the window cannot hold it with its other parts and has to
  // run into the limit.
  rgb.SetUnrolledHeight(work.height());
  form.move(work.left() + 20, work.bottom() - form.height() - 2);
  QApplication::processEvents();
  rgb.RollOut();
  QApplication::processEvents();
  EXPECT_EQ(form.height(), work.height() - 16);
  // The 16 pixels are split into 8 above and 8 below: with this height and this bottom edge, the
  // window begins 8 pixels below the top of the work area.
  EXPECT_EQ(form.geometry().bottom(), work.bottom() - 8);
  // The settings keep the bars' state and the client size at 96 DPI.
  EXPECT_TRUE(UIConfigManager()->Gradient().RGBColorBar());
  // Converted so that the setting does not depend on the screen: at 144 DPI a client height of 600
  // is stored as 400.
  EXPECT_EQ(UIConfigManager()->Gradient().Height(), form.Client().height() * 96 / form.logicalDpiY());
}

TEST_F(GradientToolForm, ANodeDraggedOnTheRedCurveIsOneUndoStep) {
  TFractalForm* window = Window();
  TGradientToolForm& form = Tool();
  TGradient& gradient = GradientOf(*window);
  SetColors(gradient, {{0, Rgb(10, 20, 30)}, {200, Rgb(90, 90, 90)}});
  gradient.Color().SetActive(true);
  THistoryList& history = window->Fractal().History();
  // Counted after SetColors, so that the drag alone is measured.
  const int steps = history.Count();
  TGradientCurve& red = form.GetCurve(TGradientCurveType::gtRed);
  // The curve is asked where it draws the node, so the press hits it whatever size the curve has.
  const TCurvePoint node = red.NodePoint(gradient.Color().GetItem(1));
  const QPoint start(node.X, node.Y);
  QTest::mousePress(&red, Qt::LeftButton, {}, start);
  // Five moves of 4 pixels upwards, each changing the node while the button is held. The history
  // must still grow by only one step.
  for (int step = 1; step <= 5; ++step) {
    QMouseEvent move(QEvent::MouseMove, start + QPoint(0, -4 * step), red.mapToGlobal(start + QPoint(0, -4 * step)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&red, &move);
  }
  QTest::mouseRelease(&red, Qt::LeftButton, {}, start + QPoint(0, -20));
  QApplication::processEvents();
  // Upwards on the curve means a higher value, so red must now be above its old 90.
  EXPECT_GT(gradient.Color().GetItem(1).GetChannel(TGradientColorChannel::gcRed), 90);
  EXPECT_EQ(history.Count(), steps + 1);
  history.Undo();
  // One undo takes back the whole drag, not just its last move. The gradient is fetched from the
  // window again, so the check does not rest on the reference taken before the undo.
  EXPECT_EQ(GradientOf(*window).Color().GetItem(1).GetChannel(TGradientColorChannel::gcRed), 90);
}

TEST_F(GradientToolForm, EveryHelpContextHasItsPopupText) {
  Window();
  // Comparing with an empty list makes a failure print the contexts that have no text.
  EXPECT_EQ(test::HelpContextsWithoutTopic(Tool()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
