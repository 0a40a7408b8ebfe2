// The Statistics window: the histogram's arithmetic against a Python model of our own, and the window offscreen on
// real fractal windows whose layer statistics the tests set: its values, the histogram it paints, the label of the
// bin under the pointer and its settings.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QImage>
#include <QProgressBar>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "controls/SystemColors.h"
#include "controls/toolwindows/ToolManager.h"
#include "document/InteractiveFractal.h"
#include "engine/Layer.h"
#include "shell/fractal/FractalForm.h"
#include "shell/ToolWindowServices.h"
#include "shell/tests/ShellFixture.h"
#include "shell/tests/support/CalculationWait.h"
#include "tools/statistics/StatisticsToolForm.h"
#include "tools/tests/FractalWindowSettings.h"
#include "tools/tests/support/ModelQueries.h"

namespace zt {
namespace {

// Joins the values with single spaces and turns an empty list into "-", the same mark the bars
// query below uses for no bars, so an empty result is still a visible answer to compare with the
// model's.
std::string Join(const std::vector<int>& values) {
  std::string text;
  for (int value : values) text += (text.empty() ? "" : " ") + std::to_string(value);
  return text.empty() ? "-" : text;
}

// Builds two parallel lists, the question put to the Python model and the C++ class's own answer
// as text, and compares them at the end. The two must grow together: a push to one without the
// other shifts every later comparison.
TEST(IterationHistogram, BarsTicksAndBinsEqualTheModel) {
  // The 17 bins mix zeros, neighbouring sizes such as 999 and 1000, and a zero at the very start,
  // so rounding and empty bars are both covered.
  const std::vector<std::int32_t> bins = {0, 5, 1000, 3, 250, 999, 1, 0, 77, 12, 640, 2, 0, 0, 31, 500, 8};
  std::vector<std::string> queries, expected;
  // Widths 33..35 and heights 40/41 at 96 DPI are the edges of the room for bars.
  for (const int dpi : {96, 144}) {
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{
             {33, 100}, {34, 100}, {35, 100}, {200, 150}, {167, 120}, {400, 40}, {400, 41}, {52, 61}, {1000, 700}}) {
      for (const THistogramScale scale : {THistogramScale::hsLinear, THistogramScale::hsLogarithmic}) {
        const TIterationHistogram histogram(width, height, dpi, scale);
        const std::string size = std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(dpi) +
                                 (scale == THistogramScale::hsLinear ? " lin" : " log");
        // The question carries size, DPI, scale and all bins. Each bar of the answer is written as
        // left, right and top, with semicolons between bars, so the text must match the model's
        // character for character.
        std::string query = "bars " + size, answer;
        for (std::int32_t bin : bins) query += " " + std::to_string(bin);
        for (const THistogramBar& bar : histogram.Bars(bins))
          answer += (answer.empty() ? "" : ";") + std::to_string(bar.Left) + " " + std::to_string(bar.Right) + " " +
                    std::to_string(bar.Top);
        queries.push_back(query);
        expected.push_back(answer.empty() ? "-" : answer);
        // These maxima sit around the step from one decade to the next (9, 10, 11) and end at the
        // largest 32-bit signed value, where adding one no longer fits into 32 bits.
        for (const std::int32_t max : {1, 7, 9, 10, 11, 1000, 12345, 2147483647}) {
          queries.push_back("ticks " + size + " " + std::to_string(max));
          expected.push_back(Join(histogram.TickHeights(max)));
        }
      }
      // The bin questions name no scale, because the bin under an x does not depend on how tall
      // the bars are. They are therefore asked once per size, outside the scale loop.
      const TIterationHistogram histogram(width, height, dpi, THistogramScale::hsLinear);
      // The positions lie outside the panel on both sides, in the middle, and next to the 17
      // pixels that are half of the 34 kept free at 96 DPI. A count of 0 asks for a bin where
      // there are none.
      for (const int x : {-5, 0, 16, 17, 18, width / 2, width - 18, width - 17, width, width + 40}) {
        for (const int count : {0, 1, 17, 256}) {
          queries.push_back("bin " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(dpi) +
                            " " + std::to_string(x) + " " + std::to_string(count));
          expected.push_back(std::to_string(histogram.BinAt(x, count)));
        }
      }
    }
  }
  // All questions go to the model in one call and the answers are matched by index, so the
  // question is printed with a mismatch to show which case failed.
  const std::vector<std::string> answers = test::AskPythonModel(ZT_TEST_DATA "/histogram_model.py", queries);
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(expected[i], answers[i]) << queries[i];
}

// Width 35 leaves 35 - 34 = 1 column and height 41 leaves 41 - 40 = 1 row, the smallest charts
// with room. One pixel less in either direction, or a negative size, must give no bars and bin -1.
TEST(IterationHistogram, WithoutRoomForBarsOnlyTheAxesRemainAndNoBinIsNamed) {
  // 96 DPI: the bars span the width less 34 and the height less 40.
  for (const auto& [width, height, room] : std::vector<std::tuple<int, int, bool>>{
           {33, 100, false}, {34, 100, false}, {35, 100, true}, {200, 40, false}, {200, 41, true}, {-3, -3, false}}) {
    const TIterationHistogram histogram(width, height, 96, THistogramScale::hsLinear);
    EXPECT_EQ(histogram.HasRoom(), room) << width << " x " << height;
    EXPECT_EQ(histogram.Bars({1, 2, 3}).empty(), !room);
    EXPECT_EQ(histogram.BinAt(17, 3), room ? 0 : -1);
  }
  // A chart one column wide still returns a bar for each of the three bins, the empty one
  // included. An x of 100, far right of the 35 pixel panel, yields the last bin, 2, and not -1.
  const TIterationHistogram oneColumn(35, 100, 96, THistogramScale::hsLogarithmic);
  ASSERT_EQ(oneColumn.Bars({4, 0, 9}).size(), 3u);
  EXPECT_EQ(oneColumn.BinAt(100, 3), 2);
}

TEST(IterationHistogram, TicksOfAThousandComeEvery128OrAtEachDecadesSteps) {
  // The size is 1000 plus the free 34 and 40 pixels, so on the linear scale one count is one pixel
  // and the tick heights can be compared with the values themselves.
  const TIterationHistogram linear(1034, 1040, 96, THistogramScale::hsLinear);  // chart height 1000
  const std::vector<int> ticks = linear.TickHeights(1000);
  std::vector<int> expected;
  // The last multiple that fits is 896, since 1024 exceeds 1000. The linear scale adds no extra
  // tick at the maximum itself.
  for (int v = 0; v <= 1000; v += 128) expected.push_back(v);
  EXPECT_EQ(ticks, expected);
  const TIterationHistogram logarithmic(1034, 1040, 96, THistogramScale::hsLogarithmic);
  std::vector<int> heights;
  // A value v stands at 1000 / ln(1001) * ln(v + 1), so 0 is at height 0, 1 at 100 and 9 at 333.
  // Only the first decade starts at 0; starting the others there would repeat that tick.
  for (const int decade : {1, 10, 100})
    for (int d = decade == 1 ? 0 : 1; d < 10; ++d)
      heights.push_back(static_cast<int>(std::nearbyint(1000 / std::log(1001.0) * std::log(d * decade + 1.0))));
  // The loop ends at 900. The maximum, 1000, is the first step of the next decade and lands
  // exactly on the full height.
  heights.push_back(1000);
  EXPECT_EQ(logarithmic.TickHeights(1000), heights);
}

// ---- the window ----

class StatisticsWindow : public test::ShellFixture {
 protected:
  // A pixel that reports this count is an inside pixel, so the counts that fill bins run up to
  // 1000, and 1000 / 4 gives the 250 bins. The label test depends on both numbers.
  static constexpr std::int32_t kMaxIter = 1001;  // 250 bins of four iterations each

  void SetUp() override {
    ShellFixture::SetUp();
    // The shell's test tool stands in the slot until the main form is made again with the real window.
    RegisterStatisticsToolForm();
    // The existing main form is let go before the next one is made, so the two do not exist side
    // by side.
    FMain.reset();
    MakeMainForm();
    test::UseFixedFractalWindows(48, 36);
  }

  // Waits until the calculation is over, because a running one could overwrite the statistics a
  // test sets afterwards. The check is an EXPECT since gtest's ASSERT macros cannot be used in a
  // function that returns a value.
  TFractalForm* Window() {
    auto* form = CreateDocumentForm<TFractalForm>();
    form->show();
    Activate(*form);
    QApplication::processEvents();
    EXPECT_TRUE(test::WaitForCalculation(form->Fractal()));
    return form;
  }
  // The floating Statistics window.
  TStatisticsToolForm& Tool() {
    // The window is reached through the tool manager, as the slot's tool, and not constructed
    // here. The cast yields null if the slot holds another kind of form, which the check below
    // reports.
    TToolConfig& tool = FMain->ToolManager().ToolClasses(ToolClassName(TToolKind::tkStatistics));
    tool.SetDocked(false);
    tool.Show();
    auto* form = dynamic_cast<TStatisticsToolForm*>(tool.Form());
    EXPECT_NE(form, nullptr);
    QApplication::processEvents();
    return *form;
  }
  // The active layer's statistics as if a calculation of Total pixels had found these iteration counts (kMaxIter
  // for inside pixels); the fractal's timer reads the same counts.
  static void SetStatistics(TFractalForm& window, std::int32_t total, const std::vector<std::int32_t>& pixels) {
    // Start sets the total and the iteration limit, then the pixels are collected in a strip, and
    // Update comes after the last of them. Total may exceed the number of pixels given, which is
    // how the tests describe a half-finished layer.
    TLayerStatistics& statistics = window.Fractal().ActiveLayer()->Statistics();
    statistics.Start(total, kMaxIter);
    TComputeStatistics strip(statistics);
    for (std::int32_t iterations : pixels) strip.ReportPixel(iterations);
    strip.Update();
  }
  static std::string Text(const TAdvLabel& label) { return label.Caption().toStdString(); }
  // The colours the histogram panel shows.
  static std::set<QRgb> PanelColors(TStatisticsToolForm& form) {
    // RGB32 makes each pixel opaque, so its value can be compared directly with QColor::rgb(),
    // which also reports full alpha.
    const QImage image = form.IterationsPanel().grab().toImage().convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colors;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) colors.insert(image.pixel(x, y));
    return colors;
  }
};

// Without a fractal the values are blank and not zero, and the panel is one flat colour: an axis
// or a bar would add a second entry to the set.
TEST_F(StatisticsWindow, WithoutAFractalEveryValueIsEmptyAndThePanelGreyAndEmpty) {
  TStatisticsToolForm& form = Tool();
  EXPECT_EQ(form.windowTitle(), "Statistics");
  EXPECT_EQ(form.ProgressBar().value(), 0);
  for (TAdvLabel* value : {&form.ProgressValue(), &form.ElapsedValue(), &form.RemainingValue(), &form.PixelsValue(),
                           &form.PrecisionValue(), &form.DecimalsValue(), &form.CalculatedValue(),
                           &form.InsideValue(), &form.MinIterValue(), &form.MaxIterValue()})
    EXPECT_EQ(Text(*value), "");
  EXPECT_FALSE(form.IterationsDisplayInput().isEnabled());
  EXPECT_FALSE(form.PrecisionValue().isEnabled());
  EXPECT_EQ(PanelColors(form), std::set<QRgb>{SystemColor(TSystemColor::clBtnFace).rgb()});
}

TEST_F(StatisticsWindow, ShowsTheFractalsProgressAndTheActiveLayersNumbers) {
  TFractalForm* window = Window();
  TStatisticsToolForm& form = Tool();
  // 8 pixels of 16 calculated, 2 of them inside.
  SetStatistics(*window, 16, {5, 9, 1, 400, 999, 3, kMaxIter, kMaxIter});
  form.Refresh();
  EXPECT_EQ(form.windowTitle().toStdString(), "Statistics - " + window->Fractal().Caption());
  EXPECT_EQ(Text(form.ProgressValue()), "50.0%");
  EXPECT_EQ(form.ProgressBar().value(), 50);
  EXPECT_EQ(Text(form.PrecisionValue()), "Double");
  EXPECT_EQ(Text(form.DecimalsValue()),
            std::to_string(window->Fractal().ActiveLayer()->FloatConfig().Decimals()));
  EXPECT_EQ(Text(form.CalculatedValue()), "50.0%");
  EXPECT_EQ(Text(form.InsideValue()), "12.5%");
  EXPECT_EQ(Text(form.MinIterValue()), "1");
  EXPECT_EQ(Text(form.MaxIterValue()), "999");
  EXPECT_FALSE(Text(form.ElapsedValue()).empty());
  EXPECT_TRUE(form.IterationsDisplayInput().isEnabled());

  // A layer of no pixels.
  SetStatistics(*window, 0, {});
  form.Refresh();
  EXPECT_EQ(Text(form.CalculatedValue()), "0%");
  EXPECT_EQ(Text(form.InsideValue()), "0%");
  EXPECT_EQ(Text(form.ProgressValue()), "0.0%");
}

TEST_F(StatisticsWindow, AnArbitraryPrecisionLayerCalculatedByPerturbationShowsItsShare) {
  TFractalForm* window = Window();
  TStatisticsToolForm& form = Tool();
  TLayer& layer = *window->Fractal().ActiveLayer();
  // 30 more decimals take the built-in Mandelbrot set into arbitrary precision, where it perturbs.
  layer.BeginUpdate();
  layer.Formula().LoadMandelbrot();
  layer.ExtraDecimals().SetValue(30);
  layer.EndUpdate("Precision");
  QApplication::processEvents();
  // These are ASSERTs because the rest of the test means nothing unless the layer has finished and
  // really perturbs.
  ASSERT_TRUE(test::WaitForCalculation(window->Fractal()));
  ASSERT_EQ(layer.FloatConfig().Precision(), fpHuge);
  ASSERT_TRUE(layer.Formula().IsPerturbActive());
  const std::int32_t references = layer.Formula().RefPoints().TotalRefPoints();
  // Eight of 16 pixels are calculated, and the share is taken of those eight: one reference point
  // would give (1 - 1 / 8) * 100 = 87.5%. Dividing by 8.0 keeps the fraction that integer division
  // would drop.
  SetStatistics(*window, 16, {5, 9, 1, 400, 999, 3, 7, 8});
  form.Refresh();
  EXPECT_EQ(Text(form.PrecisionValue()),
            QString::asprintf("Arbitrary (Perturbation: %.1f%%)", (1 - references / 8.0) * 100).toStdString());
  EXPECT_EQ(Text(form.DecimalsValue()), std::to_string(layer.FloatConfig().Decimals()));
  // Nothing calculated yet: no share.
  SetStatistics(*window, 16, {});
  form.Refresh();
  EXPECT_EQ(Text(form.PrecisionValue()), "Arbitrary");
}

TEST_F(StatisticsWindow, TheHistogramDrawsBarsOnlyForCountedBinsAndFollowsTheDisplayChoice) {
  TFractalForm* window = Window();
  TStatisticsToolForm& form = Tool();
  // The form is enlarged and its layout processed first, so the panel has room for bars when it is
  // painted.
  form.resize(form.width() + 100, form.height() + 80);
  QApplication::processEvents();
  const QRgb window_ = SystemColor(TSystemColor::clWindow).rgb();
  const QRgb text = SystemColor(TSystemColor::clWindowText).rgb();
  // Every bin 0 (only inside pixels): the axes alone.
  SetStatistics(*window, 4, {kMaxIter, kMaxIter});
  form.Refresh();
  EXPECT_EQ(PanelColors(form), (std::set<QRgb>{window_, text}));
  // Counted bins add the bar colour.
  SetStatistics(*window, 40, {1, 2, 2, 3, 50, 51, 700, 999, 999, 999});
  form.Refresh();
  const std::set<QRgb> linear = PanelColors(form);
  EXPECT_EQ(linear.size(), 3u);
  // The image is kept because the colour set could be the same for both scales; only the pixels'
  // places tell them apart.
  const QImage linearImage = form.IterationsPanel().grab().toImage();
  form.IterationsDisplayInput().setCurrentIndex(1);
  // Qt emits activated only for a choice by the user, not for setCurrentIndex, so the test sends
  // the signal itself.
  emit form.IterationsDisplayInput().activated(1);
  EXPECT_EQ(form.IterationsDisplay(), 1);
  // The logarithmic bars of the small bins are taller.
  EXPECT_NE(form.IterationsPanel().grab().toImage(), linearImage);
}

TEST_F(StatisticsWindow, TheLabelNamesTheBinUnderThePointerAndClearsWhenItLeaves) {
  TFractalForm* window = Window();
  TStatisticsToolForm& form = Tool();
  form.resize(form.width() + 100, form.height() + 80);
  QApplication::processEvents();
  SetStatistics(*window, 40, {1, 2, 50, 999});
  form.Refresh();
  TIterationsDisplay& panel = form.IterationsPanel();
  // Taken after the resize, since the bin under a position depends on the panel's width.
  const TIterationHistogram histogram = form.Histogram();
  const QPoint inside(panel.width() / 2, panel.height() / 2);
  // The cursor is really moved as well as the mouse event sent, so the position is the same
  // whether it is read from the cursor or from the event.
  QCursor::setPos(panel.mapToGlobal(inside));
  QTest::mouseMove(&panel, inside);
  form.UpdateIterationsLabel();
  const int bin = histogram.BinAt(inside.x(), 250);
  // The label gives the first iteration count of the bin, not its index: with four counts to a
  // bin, bin 124 reads 497.
  EXPECT_EQ(Text(form.IterationsLabel()), "Iterations: " + std::to_string(bin * 4 + 1));
  EXPECT_TRUE(form.Timer().isActive());
  // Off the panel: the next tick empties the label and stops the timer.
  QCursor::setPos(form.mapToGlobal(QPoint(form.width() + 50, form.height() + 50)));
  EXPECT_TRUE(test::WaitFor([&] { return Text(form.IterationsLabel()).empty() && !form.Timer().isActive(); },
                            5 * TStatisticsToolForm::kTimerInterval));
}

TEST_F(StatisticsWindow, TheActivePageAndTheDisplayChoiceAreKept) {
  {
    // The starting values are checked first, so that finding the other ones later proves they were
    // kept and are not just the defaults. The block ends the reference before the main form that
    // holds the window goes away.
    TStatisticsToolForm& form = Tool();
    EXPECT_EQ(form.PageControl().currentIndex(), TStatisticsToolForm::kIterationsPage);
    EXPECT_EQ(form.IterationsDisplay(), 0);
    form.PageControl().setCurrentIndex(TStatisticsToolForm::kFractalPage);
    form.SetIterationsDisplay(1);
  }
  // Dropping the main form and making it again builds a new Statistics window, so the two choices
  // can only come from what was stored.
  FMain.reset();
  MakeMainForm();
  TStatisticsToolForm& form = Tool();
  EXPECT_EQ(form.PageControl().currentIndex(), TStatisticsToolForm::kFractalPage);
  EXPECT_EQ(form.IterationsDisplay(), 1);
  EXPECT_EQ(form.IterationsDisplayInput().currentText(), "Log");
}

TEST_F(StatisticsWindow, EveryHelpContextHasItsPopupText) {
  // Comparing with an empty list, and not just testing for emptiness, makes a failure print the
  // help contexts that lack a text.
  EXPECT_EQ(test::HelpContextsWithoutTopic(Tool()), std::vector<std::string>{});
}

}  // namespace
}  // namespace zt
