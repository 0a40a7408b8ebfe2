// The Fractal Properties window offscreen, docked in real fractal windows whose trees the tests write in the
// fixture's notation: its keys, the lines of the Layers list and what its mouse does, the merge modes and buttons
// it offers, the line geometry by the image's aspect, and the opacity bar's pixels against a Python model.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <string>
#include <vector>

#include "controls/widgets/AdvComboBox.h"
#include "controls/toolwindows/AdvDockBar.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/settings/FormPlacement.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "controls/animation/AnimationComboBox.h"
#include "controls/animation/AnimationTrackBar.h"
#include "controls/DrawingRoutines.h"
#include "controls/SystemColors.h"
#include "controls/toolwindows/ToolManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "shell/fractal/FractalForm.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/ShellTestSupport.h"
#include "tools/fractal/FractalToolForm.h"
#include "tools/tests/FractalPropertiesFixture.h"
#include "tools/tests/LayerTreeFixture.h"
#include "tools/tests/support/ModelQueries.h"

namespace zt {
namespace {

// Drives the layer window with real key and mouse events and reads the result back from the
// fractal's tree, the list lines, the buttons and painted pixels. The fixture tests first get a
// form, from Window with a written tree or from FloatingWithoutDocument, then choose an item with
// Activate and act through Key or a click. Direct changes of selection or size stand between
// BeginUpdate and EndUpdate. Pending events are processed before results that depend on them are
// read. Visual styles are process-wide state, so the two tests that switch them put the old value
// back at their end.
constexpr Qt::KeyboardModifiers kShiftAlt = Qt::ShiftModifier | Qt::AltModifier;

// Blue ends the list of modes, so Page Down wraps to its head and Page Up wraps back. For a layer
// the head is Normal; a group's list has Pass Through before it, so the same key gives another
// mode there.
TEST_F(FractalProperties, ShiftAltKeysStepTheMergeModeAndSetTheOpacityOfTheActiveItem) {
  TFractalToolForm& form = Window("A B G( C )");
  Activate("A");
  Item("A").MergeMode().SetValue(static_cast<int>(TMergeMode::mmBlue));
  Key(form, Qt::Key_PageDown, kShiftAlt);
  EXPECT_EQ(Item("A").MergeMode().Value(), static_cast<int>(TMergeMode::mmNormal));
  Key(form, Qt::Key_PageUp, kShiftAlt);
  EXPECT_EQ(Item("A").MergeMode().Value(), static_cast<int>(TMergeMode::mmBlue));
  Activate("G");
  Item("G").MergeMode().SetValue(static_cast<int>(TMergeMode::mmBlue));
  Key(form, Qt::Key_PageDown, kShiftAlt);
  EXPECT_EQ(Item("G").MergeMode().Value(), static_cast<int>(TMergeMode::mmPassThrough));

  Activate("B");
  // The steps build on each other, so their order matters. A digit sets ten times its value, with
  // 0 standing for 100, and an arrow moves by one: 7 gives 70, Left 69, two Rights 70 and 71. The
  // last Right finds 100 and stays there.
  const struct {
    Qt::Key Key;
    int Opacity;
  } kOpacity[] = {{Qt::Key_7, 70}, {Qt::Key_Left, 69}, {Qt::Key_Right, 70}, {Qt::Key_Right, 71},
                  {Qt::Key_1, 10}, {Qt::Key_0, 100}, {Qt::Key_Right, 100}};
  for (const auto& step : kOpacity) {
    Key(form, step.Key, kShiftAlt);
    EXPECT_EQ(Item("B").Opacity().Value(), step.Opacity) << QTest::toString(QKeySequence(step.Key));
  }
  // Keys of the window that do nothing here are still its own.
  EXPECT_TRUE(form.FormShortCut(Qt::Key_X, kShiftAlt));
  // The same unused key with Alt alone is refused, so claiming it depends on the modifiers as
  // well.
  EXPECT_FALSE(form.FormShortCut(Qt::Key_X, Qt::AltModifier));
}

TEST_F(FractalProperties, AltUpAndDownWalkTheFlatItemsAroundAndShiftAltMovesTheSelection) {
  TFractalToolForm& form = Window("A* G( B ) C");
  // The flat order is A, G, B, C, with the group before its children. Up from A therefore wraps to
  // C, Down from C wraps to A, and the next Down reaches G.
  Activate("A");
  Key(form, Qt::Key_Up, Qt::AltModifier);
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "C");
  Key(form, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "A");
  Key(form, Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "G");

  // C is the last line of the top level, so it cannot go down. Moving up takes it into the
  // expanded group above as its last child, not past the whole group.
  Activate("C");
  EXPECT_TRUE(form.LayerMoveUpItem().isEnabled());
  EXPECT_FALSE(form.LayerMoveDownItem().isEnabled());
  Key(form, Qt::Key_Up, kShiftAlt);
  EXPECT_EQ(Text(), "A G( B C )");
  // A is already first: the menu item is disabled, and the key must leave the tree as the previous
  // move made it.
  Activate("A");
  EXPECT_FALSE(form.LayerMoveUpItem().isEnabled());
  Key(form, Qt::Key_Up, kShiftAlt);
  EXPECT_EQ(Text(), "A G( B C )");
}

TEST_F(FractalProperties, WithoutADocumentTheKeysAndTheTimerDoNothing) {
  TFractalToolForm* floating = &FloatingWithoutDocument(TFractalToolForm::kLayersPage);
  EXPECT_FALSE(floating->FormShortCut(Qt::Key_7, kShiftAlt));
  EXPECT_FALSE(floating->FormShortCut(Qt::Key_Up, Qt::AltModifier));
  // The handler is called directly, as a tick arriving after the document went would do. It has to
  // cope with having no fractal and leave the timer stopped.
  floating->PreviewTimerTimer();
  EXPECT_FALSE(floating->PreviewTimer().isActive());
  EXPECT_EQ(floating->LayerList().Count(), 0);
  EXPECT_FALSE(floating->LayerList().isEnabled());
  EXPECT_EQ(floating->windowTitle(), "Fractal Properties");
}

// Stored values out of range are brought into it when read; what the window shows is stored when it goes.
TEST_F(FractalProperties, SettingsKeepThePageTheUnitsAndTheCreditsHeight) {
  // The client height the window is made with, at 96 DPI.
  constexpr int kClientHeight = 420;
  // Units go to the nearest valid index: 7 becomes 2, -2 becomes 0 and 5 becomes 1. Page 9 falls
  // back to page 0, not to the last page. A credits height of 5 rises to 55, 79 is kept, and
  // 100000 is cut to what the client height leaves.
  const struct {
    int Page, PixelUnits, ResolutionUnits, CreditsHeight;
    int ShownPage, ShownPixelUnits, ShownResolutionUnits;
    int CreditsAt96;  // 0: the client height less 70
  } kCases[] = {
      {3, 7, -2, 5, 3, 2, 0, 55},
      {1, 1, 1, 100000, 1, 1, 1, 0},
      {9, -1, 5, 79, 0, 0, 1, 79},
  };
  for (const auto& c : kCases) {
    // The probe is never shown. It carries the form's object name so that the writer and reader
    // made for it reach the settings the real form uses.
    QWidget probe;
    probe.setObjectName("FractalToolForm");
    {
      // The inner block ends the writer's life before Window makes the form that reads these
      // values.
      const auto writer = AutoFormWriter(*UIConfigManager(), probe);
      TStructuredSerializer& settings = writer->GetSerializer();
      settings.SerializeInteger("ActivePage", c.Page);
      settings.SerializeInteger("PixelUnits", c.PixelUnits);
      settings.SerializeInteger("ResolutionUnits", c.ResolutionUnits);
      // The height is stored in screen pixels, so the 96 DPI number is scaled first: at 192 DPI,
      // 79 is written as 158.
      settings.SerializeInteger("CreditsHeight", ScaleDpi(probe, c.CreditsHeight));
    }
    TFractalToolForm& form = Window("A");
    EXPECT_EQ(form.PageControl().currentIndex(), c.ShownPage) << c.Page;
    const char* const units[] = {"pixels", "inch", "cm"};
    EXPECT_EQ(form.ImgUnitInput().currentText().toStdString(), units[c.ShownPixelUnits]);
    EXPECT_EQ(form.ImgResolutionUnitInput().currentIndex(), c.ShownResolutionUnits);
    // The upper limit is 420 - 70 = 350 at 96 DPI. Both terms are scaled before subtracting,
    // because scaling 350 in one go could round differently.
    const int credits = c.CreditsAt96 != 0 ? ScaleDpi(form, c.CreditsAt96)
                                           : ScaleDpi(form, kClientHeight) - ScaleDpi(form, 70);
    EXPECT_EQ(form.ComCreditsPanel().height(), credits) << c.CreditsHeight;

    // Choosing inch changes the unit after loading, so in the cases that began with another unit
    // the stored 1 must come from the window.
    form.ImgUnitInput().setCurrentIndex(1);
    // The docked form goes with its fractal window, and that is when it stores its settings. The
    // reader must therefore be made after this.
    delete FWindow;
    FWindow = nullptr;
    const auto reader = AutoFormReader(*UIConfigManager(), probe);
    TStructuredSerializer& stored = reader->GetSerializer();
    // The default of -1 is none of the expected values, so an entry that was not written fails the
    // check.
    EXPECT_EQ(stored.SerializeInteger("ActivePage", -1), c.ShownPage);
    EXPECT_EQ(stored.SerializeInteger("PixelUnits", -1), 1);
    EXPECT_EQ(stored.SerializeInteger("ResolutionUnits", -1), c.ShownResolutionUnits);
    EXPECT_EQ(stored.SerializeInteger("CreditsHeight", -1), credits);
  }
}

TEST_F(FractalProperties, TheToolInputDelayReachesTheEditsWhenTheSettingsChange) {
  TFractalToolForm& form = Window("A");
  EXPECT_EQ(form.ImgUnitInput().Delay(), UIConfigManager()->General().ToolInputDelay());
  UIConfigManager()->General().SetToolInputDelay(-1);
  // The setter is followed by Notify, which tells the open windows to take the changed settings
  // over.
  UIConfigManager()->Notify();
  // The merge input has a type of its own; the cast gives the list's elements one common pointer
  // type.
  for (TAdvComboBox* input : {&form.ImgUnitInput(), &form.ImgResolutionUnitInput(),
                              static_cast<TAdvComboBox*>(&form.LayerMergeInput())})
    EXPECT_EQ(input->Delay(), -1);
}

TEST_F(FractalProperties, TheListShowsExpandedGroupsAndCollapsingTheGroupOfTheActiveLineActivatesIt) {
  TFractalToolForm& form = Window("A M~ G( B H-( C ) ) D");
  // H is written collapsed, so its child C has no line. G is expanded and shows B and H.
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"A", "M", "G", "B", "H", "D"}));
  EXPECT_TRUE(form.PreviewTimer().isActive());
  Activate("B");
  ASSERT_EQ(form.LayerList().ItemIndex(), 3);
  // A click on the group's expand button collapses it; its active line makes the group active.
  const QRect g = form.LayerList().ItemRect(2);
  // The point lies four pixels inside the expand glyph, which begins two scaled pixels after the
  // gutter. Moving it right by the glyph's 16 scaled pixels must miss.
  const QPoint expand(form.LayerList().Gutter() + ScaleDpi(form, 2) + 4, g.center().y());
  EXPECT_EQ(form.ExpandButtonAt(expand), 2);
  EXPECT_EQ(form.ExpandButtonAt(expand + QPoint(ScaleDpi(form, 16), 0)), -1);
  // B is a layer, so the same x position on its line has no expand button.
  EXPECT_EQ(form.ExpandButtonAt(QPoint(expand.x(), form.LayerList().ItemRect(3).center().y())), -1);
  QTest::mouseClick(form.LayerList().viewport(), Qt::LeftButton, {}, expand);
  QApplication::processEvents();
  // H keeps its own collapsed mark inside the collapsed G. That is why expanding G later brings
  // back six lines and not seven.
  EXPECT_EQ(Text(), "A M~ G-( B H-( C ) ) D");
  EXPECT_EQ(Lines(form), (std::vector<std::string>{"A", "M", "G", "D"}));
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "G");
  EXPECT_EQ(form.LayerList().ItemIndex(), 2);
  // Expanding it again leaves the active item alone.
  QTest::mouseClick(form.LayerList().viewport(), Qt::LeftButton, {}, expand);
  QApplication::processEvents();
  EXPECT_EQ(Lines(form).size(), 6u);
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "G");

  // A click on a line's text selects its item alone and makes it active.
  const QRect d = form.LayerList().ItemRect(5);
  // The click lands near the right edge, away from the line's buttons and expand glyph on the
  // left.
  QTest::mouseClick(form.LayerList().viewport(), Qt::LeftButton, {}, QPoint(d.right() - 5, d.center().y()));
  QApplication::processEvents();
  EXPECT_EQ(Fractal().ActiveItem()->Caption(), "D");
  EXPECT_TRUE(Item("D").Selected());
  EXPECT_FALSE(Item("G").Selected());
}

TEST_F(FractalProperties, TheExpandButtonUnderTheMouseLiesOnAButtonFaceUntilTheMouseLeaves) {
  TFractalToolForm& form = Window("G( A ) B");
  QWidget& viewport = *form.LayerList().viewport();
  const int glyph = ScaleDpi(form, 16);
  const QRect g = form.LayerList().ItemRect(0);
  const QPoint expand(form.LayerList().Gutter() + ScaleDpi(form, 2) + 4, g.center().y());
  // The face: two pixels wider than the glyph, one above it.
  const QPoint corner(form.LayerList().Gutter() + ScaleDpi(form, 2), g.top() + g.height() / 2 - glyph / 2 - 2);
  const QPoint away = form.LayerList().ItemRect(2).center();
  // Only the face is compared: the thumbnails of the other lines follow the calculation.
  const auto faceOf = [&](const QImage& image) {
    const qreal ratio = image.devicePixelRatio();
    // A grabbed image is measured in device pixels, so the rectangle is scaled by its ratio: at
    // ratio 2 a face of 18 by 18 is copied as 36 by 36.
    return image.copy(QRectF(QPointF(corner) * ratio, QSizeF(glyph + 2, glyph + 2) * ratio).toRect());
  };
  const bool styles = VisualStylesActive();
  for (const bool themed : {false, true}) {
    SetVisualStylesActive(themed);
    QTest::mouseMove(&viewport, away);
    QApplication::processEvents();
    const QImage plain = viewport.grab().toImage();
    QTest::mouseMove(&viewport, expand);
    QApplication::processEvents();
    EXPECT_EQ(form.LayerRolloverItem(), 0);
    const QImage hovered = viewport.grab().toImage();
    EXPECT_NE(faceOf(hovered), faceOf(plain)) << themed;
    // The exact colour is checked for the classic look alone, where the face's top left corner is
    // the button highlight. For the themed look it is enough that the face differs.
    if (!themed) {
      const qreal ratio = hovered.devicePixelRatio();
      EXPECT_EQ(QColor(hovered.pixel(qRound(corner.x() * ratio), qRound(corner.y() * ratio))),
                SystemColor(TSystemColor::clBtnHighlight));
    }
    QTest::mouseMove(&viewport, away);
    QApplication::processEvents();
    EXPECT_EQ(form.LayerRolloverItem(), -1);
    // Equality with the first picture shows that leaving repaints the place, and does not just
    // reset the rollover index.
    EXPECT_EQ(faceOf(viewport.grab().toImage()), faceOf(plain)) << themed;
  }
  SetVisualStylesActive(styles);
}

TEST_F(FractalProperties, MergeModesAndButtonsFollowTheSelection) {
  TFractalToolForm& form = Window("A M~ G( B )");
  Activate("G");
  EXPECT_EQ(form.LayerMergeInput().itemText(0).toStdString(), "Pass Through");
  EXPECT_EQ(form.LayerMergeInput().count(), 20);
  // Adding layer A to the selected group mixes the kinds. Pass Through belongs to groups, so it
  // drops out and the count goes from 20 to 19.
  Fractal().BeginUpdate();
  Item("A").SetSelected(true);
  Fractal().EndUpdate();
  EXPECT_EQ(form.LayerMergeInput().itemText(0).toStdString(), "Normal");
  EXPECT_EQ(form.LayerMergeInput().count(), 19);
  // Use as Mask needs a layer that is not the first of its list.
  Activate("A");
  EXPECT_FALSE(form.LayerMaskButton().isEnabled());
  EXPECT_FALSE(form.LayerMaskOnlyButton().isEnabled());
  // B is not the fractal's first item but is the first in G's own list, and that list is what
  // counts.
  Activate("B");
  EXPECT_FALSE(form.LayerMaskButton().isEnabled());
  Activate("M");
  EXPECT_TRUE(form.LayerMaskButton().isEnabled());
  EXPECT_TRUE(form.LayerMaskButton().Down());
  EXPECT_TRUE(form.LayerMaskOnlyButton().isEnabled());
  EXPECT_FALSE(form.LayerVisibleItem().isEnabled());
}

TEST_F(FractalProperties, ShiftClickOnAVisibleButtonShowsTheItemAloneOrAllOfItsListAgain) {
  TFractalToolForm& form = Window("A* G( B ) C");
  TEditListBox& list = form.LayerList();
  const auto shiftClick = [&](int line) {
    // ButtonRect takes the button before the line, while ButtonState below takes the line before
    // the button.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, list.ButtonRect(0, line).center());
    QApplication::processEvents();
  };
  // One digit per item in the order A, G, B, C, giving each item's own flag whether or not its
  // group is shown.
  const auto visible = [&] {
    std::string flags;
    for (const char* caption : {"A", "G", "B", "C"}) flags += Item(caption).Visible() ? '1' : '0';
    return flags;
  };
  shiftClick(0);
  // Only the list of the clicked item changes: G and C are hidden beside A, while B, in G's list,
  // keeps its flag.
  EXPECT_EQ(visible(), "1010");
  // B's group is hidden: its button is checked but inactive.
  EXPECT_EQ(form.Rows().ButtonState(2, 0), TEditListButtonState::lbsCheckedInactive);
  // A is already alone, so the same click now shows its whole list again.
  shiftClick(0);
  EXPECT_EQ(visible(), "1111");
  shiftClick(3);
  EXPECT_EQ(visible(), "0011");
}

TEST_F(FractalProperties, LineHeightAndMarginFollowTheThumbnailOfTheImagesAspect) {
  TFractalToolForm& form = Window("A");
  const struct {
    int Width, Height;
    QSize Thumbnail;
  } kCases[] = {{48, 36, {36, 27}}, {36, 48, {27, 36}}, {100, 100, {27, 27}}};
  for (const auto& c : kCases) {
    Fractal().BeginUpdate();
    Fractal().Resize(c.Width, c.Height);
    Fractal().EndUpdate();
    QApplication::processEvents();
    const QSize thumbnail(ScaleDpi(form, c.Thumbnail.width()), ScaleDpi(form, c.Thumbnail.height()));
    EXPECT_EQ(form.ThumbnailSize(), thumbnail) << c.Width << " x " << c.Height;
    // At 96 DPI the landscape case gives 27 + 4 + 1 = 32 and the portrait one 36 + 4 + 1 = 41,
    // both above the floor of 23. The margins are 40 and 31.
    EXPECT_EQ(form.LayerList().ItemHeight(),
              std::max(thumbnail.height() + ScaleDpi(form, 4) + 1, ScaleDpi(form, 23)));
    EXPECT_EQ(form.LayerList().Margin(), thumbnail.width() + ScaleDpi(form, 4));
  }
}

// The active item's opacity shows whole in the track, in the window's font: "100%" fits the interior's width and a
// line of the font its height.
TEST_F(FractalProperties, TheOpacityPercentageFitsTheTrack) {
  TFractalToolForm& form = Window("A B");
  Activate("A");
  Item("A").Opacity().SetValue(100);
  TAnimationTrackBar& bar = form.LayerOpacityTrackBar();
  // The form's own handler is kept and wrapped, so the bar paints as usual while the test learns
  // the interior's rectangle.
  const auto paint = bar.OnPaintInterior;
  QRect interior;
  bar.OnPaintInterior = [&](TAdvTrackBar& painted, QPainter& painter, const QRect& rect) {
    interior = rect;
    paint(painted, painter, rect);
  };
  // Grabbing paints the bar at once, which fills in the rectangle before it is measured.
  bar.grab();
  const QFontMetrics metrics(bar.font());
  EXPECT_EQ(bar.Position(), 100);
  EXPECT_GE(interior.height(), metrics.height());
  EXPECT_GE(interior.width() - 1, metrics.horizontalAdvance("100%"));
  EXPECT_GE(bar.height(), interior.bottom() + 1);
  // The wrapper refers to locals of this test, so the original handler must be back before they go
  // out of scope.
  bar.OnPaintInterior = paint;
}

TEST(OpacityBar, StripesAndBlendEqualThePythonModel) {
  const bool styles = VisualStylesActive();
  SetVisualStylesActive(false);
  std::vector<std::string> queries, expected;
  // Pairs of interior width and stripe width. Widths 1 and 7 are narrower than a single stripe of
  // 8.
  for (const auto& [width, stripe] : std::vector<std::pair<int, int>>{{1, 8}, {7, 8}, {100, 8}, {161, 12}, {255, 8}}) {
    // The interior starts at (2, 1) and is four rows high, which leaves a red border of two
    // columns at either side and one row above and below.
    QImage image(width + 4, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
      // The painter's scope ends before the pixels are read, so its drawing is finished by then.
      QPainter painter(&image);
      PaintOpacityInterior(painter, QRect(2, 1, width, 4), true, stripe);
    }
    std::string row;
    for (int x = 0; x < image.width(); ++x) {
      const bool inside = x >= 2 && x < width + 2;
      // A column is written as six hex digits without the leading #, and a space separates the
      // columns.
      if (inside) row += (row.empty() ? "" : " ") + QColor(image.pixel(x, 1)).name().toStdString().substr(1);
      // Nothing outside the interior is painted; the interior's columns are one colour.
      for (int y = 0; y < image.height(); ++y)
        EXPECT_EQ(image.pixel(x, y), inside && y >= 1 && y < 5 ? image.pixel(x, 1) : QColor(Qt::red).rgb())
            << width << ": " << x << ", " << y;
    }
    queries.push_back(std::to_string(width) + " " + std::to_string(stripe));
    expected.push_back(row);
  }
  // The model gets all queries in one call, and answer i belongs to query i.
  const std::vector<std::string> answers = test::AskPythonModel(ZT_TEST_DATA "/opacity_bar_model.py", queries);
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(expected[i], answers[i]) << queries[i];
  // Disabled it is the button face.
  QImage disabled(10, 3, QImage::Format_RGB32);
  {
    QPainter painter(&disabled);
    PaintOpacityInterior(painter, disabled.rect(), false, 8);
  }
  EXPECT_EQ(QColor(disabled.pixel(5, 1)), SystemColor(TSystemColor::clBtnFace));
  SetVisualStylesActive(styles);
}

// F1 and the window's help button show the popup text of the control asked about.
TEST_F(FractalProperties, EveryControlCarriesAHelpContextWithItsPopupText) {
  // The tree has a group as well as layers. Comparing with empty lists makes a failure print the
  // controls concerned.
  TFractalToolForm& form = Window("A B G( C )");
  EXPECT_EQ(test::ControlsWithoutHelpContext(form), std::vector<std::string>{});
  EXPECT_EQ(test::HelpContextsWithoutTopic(form), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
