// The Image tab of the Fractal Properties window: its units against an exact decimal model in Python, what it
// refuses, what a commit does to the document and the fractal window, and the memory estimate.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <array>
#include <string>
#include <vector>

#include "controls/widgets/AdvComboBox.h"
#include "controls/widgets/SmallControls.h"
#include "controls/settings/UIConfigManager.h"
#include "foundation/TextConversion.h"
#include "tools/fractal/ImageSize.h"
#include "tools/tests/FractalPropertiesFixture.h"
#include "tools/tests/support/ModelQueries.h"

namespace zt {
namespace {

// Checks the conversions between pixels, inches, centimetres and resolutions twice: first as plain
// functions against the Python model, then through the tab's inputs. In the tab tests a text is
// either typed and committed with Enter, after which the document is read, or handed straight to
// the input's validation. Results depend on the chosen unit and the document's resolution, so
// tests set these before they enter a text. The names below are indexed by the value of TImageUnit
// and must keep its order.
const char* const kUnitNames[] = {"pixels", "inch", "cm"};

TEST(ImageSize, SizesResolutionsAndTheMemoryEstimateEqualTheDecimalModel) {
  // The two lists grow in step: a query and the program's own text for it share an index. A case
  // added to one without the other would shift the later comparisons.
  std::vector<std::string> queries, texts;
  for (const std::string resolution : {"300", "72", "118", "299.9994"})
    for (const int pixels : {3000, 1, 640, 1001})
      for (const TImageUnit unit : {TImageUnit::iuPixels, TImageUnit::iuInch, TImageUnit::iuCm}) {
        queries.push_back("show " + std::to_string(pixels) + " " + kUnitNames[static_cast<int>(unit)] + " " +
                          resolution);
        texts.push_back(ImageSizeText(pixels, unit, std::stod(resolution)));
      }
  // Half an inch at 3 and at 5 per inch is 1.5 and 2.5 pixels, which tells ways of rounding apart:
  // halves upwards give 2 and 3, halves to even give 2 and 2.
  const struct {
    const char* Text;
    TImageUnit Unit;
    int Resolution;
  } kTyped[] = {{"2", TImageUnit::iuInch, 300},     {"10", TImageUnit::iuCm, 300},  {"12.5", TImageUnit::iuPixels, 300},
                {"640", TImageUnit::iuPixels, 300}, {"0.5", TImageUnit::iuInch, 3}, {"0.5", TImageUnit::iuInch, 5},
                {"2.54", TImageUnit::iuCm, 300},    {"x", TImageUnit::iuInch, 300}, {"1.7", TImageUnit::iuCm, 72}};
  for (const auto& typed : kTyped) {
    queries.push_back(std::string("parse ") + typed.Text + " " + kUnitNames[static_cast<int>(typed.Unit)] + " " +
                      std::to_string(typed.Resolution));
    try {
      // A refused text becomes the word "error", which the model must answer as well. Another type
      // of exception is not caught here and fails the test.
      texts.push_back(std::to_string(ParseImageSize(typed.Text, typed.Unit, typed.Resolution)));
    } catch (const EConvertError&) {
      texts.push_back("error");
    }
  }
  for (const int resolution : {300, 72, 1}) {
    queries.push_back("percm " + std::to_string(resolution));
    texts.push_back(ResolutionText("", resolution, TResolutionUnit::ruPerCm));
  }
  for (const auto& [width, height, items] : std::vector<std::array<int, 3>>{{640, 480, 1}, {1024, 768, 5}, {1, 1, 1}}) {
    queries.push_back("memory " + std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(items));
    texts.push_back(MemoryEstimateText(width, height, items));
  }
  const std::vector<std::string> answers = test::AskPythonModel(ZT_TEST_DATA "/image_size_model.py", queries);
  // This must stop the test on a mismatch, since the loop below indexes the answers by the number
  // of queries.
  ASSERT_EQ(answers.size(), queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i) EXPECT_EQ(texts[i], answers[i]) << queries[i];
  // Per inch the stored text shows as it is.
  EXPECT_EQ(ResolutionText("300.50", 300.5, TResolutionUnit::ruPerInch), "300.50");
}

class ImagePage : public FractalProperties {
 protected:
  TFractalToolForm& Page() {
    TFractalToolForm& form = Window("A");
    form.PageControl().setCurrentIndex(TFractalToolForm::kImagePage);
    QApplication::processEvents();
    return form;
  }
  // Types Text into Input and presses Enter, as a person does.
  static void Type(TAdvComboBox& input, const QString& text) {
    input.setFocus();
    // Without the selection the keys would be added to the text already shown instead of replacing
    // it.
    input.lineEdit()->selectAll();
    QTest::keyClicks(input.lineEdit(), text);
    QTest::keyClick(&input, Qt::Key_Return);
    QApplication::processEvents();
  }
  static bool Valid(TAdvComboBox& input, const QString& text) {
    // Starts as true, so a text counts as valid unless the handler clears the flag.
    bool valid = true;
    input.lineEdit()->setText(text);
    input.OnValidate(input, valid);
    return valid;
  }
  // The active step, not the last line of the list; after an undo the two differ.
  std::string LastStep() const { return Fractal().History().ActiveItem().Caption(); }
};

TEST_F(ImagePage, SizesShowAndCommitInTheChosenUnit) {
  UIConfigManager()->General().SetToolInputDelay(-1);
  // With the ratio kept, the width typed below would change the height too, and the check for 200
  // would fail.
  UIConfigManager()->Fractal().SetMaintainAspect(false);
  TFractalToolForm& form = Page();
  Fractal().BeginUpdate();
  Fractal().Resize(3000, 200);
  Fractal().Resolution().SetValue("300");
  Fractal().EndUpdate();
  // 3000 pixels at 300 per inch are 10 inches, and 10 times 2.54 is 25.4 cm.
  const struct {
    int Unit;
    const char* Width;
  } kShown[] = {{0, "3000"}, {1, "10"}, {2, "25.4"}};
  for (const auto& shown : kShown) {
    form.ImgUnitInput().setCurrentIndex(shown.Unit);
    EXPECT_EQ(form.ImgWidthInput().Text().toStdString(), shown.Width);
  }
  form.ImgUnitInput().setCurrentIndex(1);
  Type(form.ImgWidthInput(), "2");
  EXPECT_EQ(Fractal().Width(), 600);
  EXPECT_EQ(Fractal().Height(), 200);
  EXPECT_EQ(LastStep(), "Image Size");
  EXPECT_EQ(form.ImgWidthInput().Text().toStdString(), "2");
  // Per cm the resolution shows cut after three decimals; a typed value is stored per inch.
  form.ImgResolutionUnitInput().setCurrentIndex(1);
  // 300 / 2.54 is 118.1102..., cut to three decimals with the last zero kept. Typing 118.11 back
  // gives 118.11 * 2.54 = 299.9994, so the round trip does not return to 300.
  EXPECT_EQ(form.ImgResolutionInput().Text().toStdString(), "118.110");
  Type(form.ImgResolutionInput(), "118.11");
  EXPECT_EQ(Fractal().Resolution().Value(), "299.9994");
  form.ImgResolutionUnitInput().setCurrentIndex(0);
  // The trailing zero must survive: per inch the text is stored as typed, not as a reformatted
  // number.
  Type(form.ImgResolutionInput(), "72.50");
  EXPECT_EQ(Fractal().Resolution().Value(), "72.50");
  EXPECT_EQ(form.ImgMemoryValue().text().toStdString(), "0.84 MB");
}

TEST_F(ImagePage, OutOfRangeAndMalformedTextsAreRefused) {
  UIConfigManager()->Fractal().SetMaxWidth(4000);
  UIConfigManager()->Fractal().SetMaxHeight(3000);
  TFractalToolForm& form = Page();
  Fractal().Resolution().SetValue("300");
  // The limits differ, so 4000 passes as a width only. At 300 per inch, 10 inches are 3000 pixels
  // and just fit the height, 13.34 inches are 4002 and too many, and 0.001 cm is about 0.12 pixel,
  // which leaves no whole pixel.
  const struct {
    int Unit;
    const char* Text;
    bool Width, Height;
  } kSizes[] = {{0, "0", false, false},     {0, "-5", false, false},   {0, "4000", true, false},
                {0, "4001", false, false},  {0, "12.5", false, false}, {0, "3000", true, true},
                {1, "10", true, true},      {1, "13.34", false, false}, {2, "0.001", false, false},
                {2, "x", false, false},     {0, "", false, false}};
  for (const auto& size : kSizes) {
    form.ImgUnitInput().setCurrentIndex(size.Unit);
    EXPECT_EQ(Valid(form.ImgWidthInput(), size.Text), size.Width) << size.Text << " " << size.Unit;
    EXPECT_EQ(Valid(form.ImgHeightInput(), size.Text), size.Height) << size.Text << " " << size.Unit;
  }
  // The range is 1 to 10000 per inch in either unit. Per cm, 3937 is 9999.98 per inch and fits,
  // 4000 is 10160 and does not, and 0.3 is 0.762, below the minimum.
  const struct {
    int Unit;
    const char* Text;
    bool Valid;
  } kResolutions[] = {{0, "1", true},  {0, "10000", true}, {0, "0.9", false}, {0, "10000.1", false},
                      {0, "1,5", false}, {1, "4000", false}, {1, "3937", true}, {1, "0.3", false}};
  for (const auto& resolution : kResolutions) {
    form.ImgResolutionUnitInput().setCurrentIndex(resolution.Unit);
    EXPECT_EQ(Valid(form.ImgResolutionInput(), resolution.Text), resolution.Valid) << resolution.Text;
  }
  // A refused text commits nothing and goes back to the document's value.
  UIConfigManager()->General().SetToolInputDelay(-1);
  form.ImgUnitInput().setCurrentIndex(0);
  const std::int32_t width = Fractal().Width();
  Type(form.ImgWidthInput(), "0");
  EXPECT_EQ(Fractal().Width(), width);
  EXPECT_EQ(form.ImgWidthInput().Text().toStdString(), std::to_string(width));
}

TEST_F(ImagePage, WithTheRatioKeptTheOtherSideFollowsAndNeverReachesZero) {
  UIConfigManager()->General().SetToolInputDelay(-1);
  UIConfigManager()->Fractal().SetMaintainAspect(false);
  TFractalToolForm& form = Page();
  Fractal().Resize(640, 480);
  form.ImgUnitInput().setCurrentIndex(0);
  form.ImgAspectCheck().click();
  EXPECT_TRUE(FWindow->MaintainAspect());
  EXPECT_TRUE(UIConfigManager()->Fractal().MaintainAspect());
  // 640 by 480 has 2.56 times the pixels of 600 by 200, which shows as 0.84 MB in the test of the
  // units, and 0.84 * 2.56 is 2.15.
  EXPECT_EQ(form.ImgMemoryValue().text().toStdString(), "2.15 MB");
  Type(form.ImgWidthInput(), "320");
  EXPECT_EQ(Fractal().Height(), 240);
  Type(form.ImgHeightInput(), "480");
  EXPECT_EQ(Fractal().Width(), 640);
  Type(form.ImgWidthInput(), "1");
  EXPECT_EQ(Fractal().Width(), 1);
  // The exact height would be 1 * 480 / 640 = 0.75, which must become 1 and not be cut to 0.
  EXPECT_EQ(Fractal().Height(), 1);
  form.ImgAspectCheck().click();
  EXPECT_FALSE(UIConfigManager()->Fractal().MaintainAspect());
  Type(form.ImgHeightInput(), "30");
  EXPECT_EQ(Fractal().Width(), 1);
  EXPECT_EQ(Fractal().Height(), 30);
}

TEST_F(ImagePage, TheChecksSetTheWindowsOptionsAndAntiAliasingIsOneStep) {
  TFractalToolForm& form = Page();
  const std::int32_t steps = Fractal().History().Count();
  const bool antiAliasing = Fractal().AntiAliasing();
  form.ImgAntiAliasingCheck().click();
  EXPECT_EQ(Fractal().AntiAliasing(), !antiAliasing);
  EXPECT_EQ(Fractal().History().Count(), steps + 1);
  EXPECT_EQ(LastStep(), "Anti-aliasing");
  Fractal().History().Undo();
  QApplication::processEvents();
  // The undo changes the document alone; the check box has to follow it.
  EXPECT_EQ(form.ImgAntiAliasingCheck().isChecked(), antiAliasing);
  form.ImgResizeCheck().click();
  EXPECT_TRUE(FWindow->ResizeWithWindow());
  EXPECT_TRUE(form.ImgResizeCheck().isChecked());
}

TEST_F(ImagePage, WithoutADocumentTheTabIsEmptyAndDisabled) {
  TFractalToolForm* floating = &FloatingWithoutDocument(TFractalToolForm::kImagePage);
  EXPECT_FALSE(floating->ImgWidthInput().isEnabled());
  EXPECT_FALSE(floating->ImgAntiAliasingCheck().isEnabled());
  // The texts must be blank, not 0, which would read as a size.
  EXPECT_TRUE(floating->ImgWidthInput().Text().isEmpty());
  EXPECT_TRUE(floating->ImgMemoryValue().text().isEmpty());
  EXPECT_FALSE(floating->ImgAntiAliasingCheck().isChecked());
}

}  // namespace
}  // namespace zt
