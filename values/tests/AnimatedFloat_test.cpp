/*
 * Checks animated decimal numbers: their texts, limits, notifications, the way keys move for a new
 * value, and interpolation in linear, exponential and arbitrary precision form. The fixture owns
 * one document, whose frame index all values made from it share. Values are read either through
 * that current frame or with ValueAtFrame, which leaves it alone. Numbers are compared as texts in
 * most places, because the exact digits are part of the contract.
 */
#include "values/AnimatedFloat.h"

#include <gtest/gtest.h>

#include "foundation/ExtendedText.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

class AnimatedFloatTest : public ::testing::Test {
 protected:
  // Bounds count when the matching option is given, so the default 0..0 does not restrict a value.
  TInterfacePtr<TAnimatedFloat> Make(const std::string& text, TAnimatedOptions options = {}, long double min = 0,
                                     long double max = 0) {
    return TAnimatedFloat::Create(&doc, text, min, max, options);
  }
  std::vector<std::string> KeyTexts(TAnimatedFloat& value) {
    std::vector<std::string> texts;
    for (int i = 0; i < value.KeyCount(); ++i) texts.push_back(value.Key(i)->Text());
    return texts;
  }
  // Moves the document's frame and leaves it there, so later calls in a test, SetValue included,
  // work at that frame.
  std::string At(TAnimatedFloat& value, int frame) {
    doc.Time().SetFrameIndex(frame);
    return value.Value();
  }

  TTestDocument doc;
};

// A closing E after the last position marks exponential interpolation, while the E in 2.5E+12
// belongs to the number. Position -160 is frame 0: keys may lie before frame 1.
TEST_F(AnimatedFloatTest, ExampleTextsRoundTrip) {
  auto value = Make("0");
  for (const char* text : {"1.5", "1.5@#0LL2@#480", "1.5@#0SS2@#480E", "-0.7436438870371587",
                           "-1e-300@#0NN2.5E+12@#160", "0.1@#-160SL0.2@#0LS0.3@#160"}) {
    value->SetText(text);
    EXPECT_EQ(value->Text(), text);
  }
  EXPECT_FALSE(value->IsExponential());
  value->SetText("1.5@#0SS2@#480E");
  EXPECT_TRUE(value->IsExponential());
}

TEST_F(AnimatedFloatTest, KeepsTheTextAsGiven) {
  auto value = Make("1.50");
  EXPECT_EQ(value->Value(), "1.50");
  EXPECT_EQ(value->Text(), "1.50");
  EXPECT_EQ(value->Float(), 1.5L);
  const std::string digits = "0.123456789012345678901234567890";
  value->SetValue(digits);
  EXPECT_EQ(value->Text(), digits);
}

// The bounds are 0 and 10. Without limit options 1e400 passes, but a text that is no number fails
// whatever the options.
TEST_F(AnimatedFloatTest, Limits) {
  struct Case {
    TAnimatedOptions options;
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {{aoMinValid, aoMinExclusive}, "0", false}, {{aoMinValid, aoMinExclusive}, "0.0001", true},
      {{aoMinValid}, "0", true},                  {{aoMinValid}, "-0.0001", false},
      {{aoMaxValid}, "10", true},                 {{aoMaxValid, aoMaxExclusive}, "10", false},
      {{aoMaxValid}, "1e400", false},             {{}, "1e400", true},
      {{}, "abc", false},                         {{aoMinValid, aoMaxValid}, "5", true},
  };
  for (const Case& c : cases) {
    auto value = Make("1", c.options, 0, 10);
    EXPECT_EQ(value->IsValidValue(c.text), c.valid) << c.text << " options " << c.options.Bits();
  }
}

// The records are cleared once, so the final count of one Changed entry covers all three calls:
// neither the equal text nor the invalid one added to it.
TEST_F(AnimatedFloatTest, SettingTheSameTextOrAnInvalidOneChangesNothing) {
  auto value = Make("2");
  doc.ClearRecords();
  value->SetValue("2");
  EXPECT_EQ(doc.Changing.size(), 1u);
  EXPECT_TRUE(doc.Changed.empty());
  value->SetValue("abc");
  EXPECT_EQ(value->Value(), "2");
  EXPECT_TRUE(doc.Changed.empty());
  EXPECT_TRUE(doc.Updates.empty());
  value->SetFloat(0.25L);
  EXPECT_EQ(value->Value(), "0.25");
  EXPECT_EQ(doc.Changed.size(), 1u);
}

// The keys are at frames 1, 11 and 21. Going from 2 to 5 at frame 11 adds 3 to each key, or
// multiplies each by 2.5 when the value is exponential. The second value shares the document and
// so is also at frame 11.
TEST_F(AnimatedFloatTest, MovingKeysForANewValue) {
  auto value = Make("0");
  value->SetText("1@#0LL2@#1600LL3@#3200");
  EXPECT_EQ(At(*value, 11), "2");
  value->SetValue("5");
  EXPECT_EQ(KeyTexts(*value), (std::vector<std::string>{"4", "5", "6"}));
  EXPECT_EQ(value->Value(), "5");

  auto ratio = Make("0", {aoExponential});
  ratio->SetText("1@#0LL2@#1600LL3@#3200E");
  ratio->SetValue("5");
  EXPECT_EQ(KeyTexts(*ratio), (std::vector<std::string>{"2.5", "5", "7.5"}));
}

// The shift is -1.5. It would take the first key to -0.5, below the minimum 0, so that key stays
// at 1 while the other two move.
TEST_F(AnimatedFloatTest, AMovedKeyBelowTheMinimumKeepsItsText) {
  auto value = Make("0", {aoMinValid}, 0, 0);
  value->SetText("1@#0LL2@#1600LL3@#3200");
  doc.Time().SetFrameIndex(11);
  value->SetValue("0.5");
  EXPECT_EQ(KeyTexts(*value), (std::vector<std::string>{"1", "0.5", "1.5"}));
}

// The nearest key's value holds outside the keys. Frame 7 is halfway between frames 2 and 12.
TEST_F(AnimatedFloatTest, ValueAtFrameOutsideAndBetweenKeys) {
  auto value = Make("0");
  value->SetText("10@#160LL20@#1760");  // frames 2 and 12
  EXPECT_EQ(value->ValueAtFrame(1), "10");
  EXPECT_EQ(value->ValueAtFrame(50), "20");
  EXPECT_EQ(value->ValueAtFrame(7), "15");
  EXPECT_EQ(doc.Time().FrameIndex(), 1) << "nothing changes";
}

TEST_F(AnimatedFloatTest, LinearMiddleIsTheExactMean) {
  auto value = Make("0");
  const char* pairs[][3] = {{"1", "2", "1.5"}, {"0", "10", "5"}, {"-3.25", "7.75", "2.25"}, {"0.1", "0.3", "0.2"}};
  for (const auto& p : pairs) {
    value->SetText(std::string(p[0]) + "@#0LL" + p[1] + "@#1600");
    EXPECT_EQ(value->ValueAtFrame(6), p[2]) << p[0] << " .. " << p[1];
  }
}

// Halfway from 1 to 100 is 10, the geometric mean, where the linear form would give 50.5. The
// ending of each new text sets the flag afresh: without E it is switched off.
TEST_F(AnimatedFloatTest, ExponentialInterpolation) {
  auto value = Make("0", {aoExponential});
  value->SetText("1@#0LL100@#1600E");
  EXPECT_NEAR(static_cast<double>(TextToExtended(value->ValueAtFrame(6))), 10.0, 1e-15);
  value->SetText("-1@#0LL1@#1600E");
  EXPECT_EQ(value->ValueAtFrame(6), "0") << "across zero the linear form applies";
  value->SetText("1@#0");
  EXPECT_FALSE(value->IsExponential());
  value->SetText("1@#0E");
  EXPECT_TRUE(value->IsExponential());
  auto plain = Make("0");
  plain->SetIsExponential(true);
  EXPECT_TRUE(plain->IsExponential());
}

// The mode affects nothing but the path between keys, so without keys there is no update. The text
// without E first switches the mode off, which makes the last call a real change; clearing the
// records drops the update from SetText itself.
TEST_F(AnimatedFloatTest, AnExponentialValueWithoutKeysReportsNoKeyChangeToItsDocument) {
  auto value = Make("1", {aoExponential});
  value->SetIsExponential(false);
  EXPECT_TRUE(doc.Updates.empty());
  value->SetText("1@#0LL100@#1600");
  doc.Updates.clear();
  value->SetIsExponential(true);
  EXPECT_EQ(doc.Updates.size(), 1u);
}

// The second pair differs by 1e-36. The mean ends in 4565, with the trailing zeros dropped.
TEST_F(AnimatedFloatTest, NeighbouringKeysCloserThanExtendedInterpolateInArbitraryPrecision) {
  auto value = Make("0");
  value->SetText("1.0000000000000001@#0LL1.0000000000000003@#1600");
  EXPECT_EQ(value->ValueAtFrame(6), "1.0000000000000002");
  // Deep-zoom coordinates: 40 digits, the keys differing in the last ones.
  value->SetText("-0.7436438870371587048012345678901234560000@#0LL-0.7436438870371587048012345678901234570000@#1600");
  EXPECT_EQ(value->ValueAtFrame(6), "-0.7436438870371587048012345678901234565");
}

TEST_F(AnimatedFloatTest, KeysLongerThanTheExtendedConversionReadsInterpolateInArbitraryPrecision) {
  // Deep-zoom centres of thousands of digits are legal values; the extended conversion overflows on them.
  const std::string digits(5000, '3');
  auto value = Make("0");
  value->SetText("0." + digits + "1@#0LL0." + digits + "3@#1600");
  EXPECT_EQ(value->ValueAtFrame(6), "0." + digits + "2");
  EXPECT_EQ(At(*value, 6), "0." + digits + "2");
  // Only a neighbouring key too long to convert: the keys around it are far apart.
  value->SetText("0." + digits + "@#0LL1@#1600LL3@#3200");
  // Frame 16 lies halfway between the keys at frames 11 and 21, so the long key is not an end of
  // this segment but just its neighbour.
  EXPECT_EQ(At(*value, 16), "2");
  value->SetText("0.5@#0LL1@#1600LL2@#3200");  // a later text recomputes the value without raising
  EXPECT_EQ(value->Value(), "1.5");
}

TEST_F(AnimatedFloatTest, FactoriesFromNumbers) {
  auto a = CreateAnimatedFloatFromNumber(&doc, 0.5L, {});
  EXPECT_EQ(a->Value(), "0.5");
  auto b = CreateLimitedAnimatedFloatFromNumber(&doc, 2, 1, 3, {aoMinValid, aoMaxValid});
  EXPECT_FALSE(b->IsValidValue("4"));
  EXPECT_TRUE(b->IsValidValue("2.5"));
  auto c = CreateAnimatedFloat(&doc, "7", 0, 0, {aoExponential});
  EXPECT_TRUE(dynamic_cast<IAnimatedObject&>(*c).IsExponential());
}

// Position 640 is frame 5. Two keys are created, the first with the old value at frame 1, yet one
// change is reported.
TEST_F(AnimatedFloatTest, RecordingCreatesKeysWithTheOldAndNewValue) {
  auto value = Make("1.5");
  doc.Time().SetAnimating(true);
  doc.Time().SetFrameIndex(5);
  doc.ClearRecords();
  value->SetValue("2.5");
  EXPECT_EQ(value->Text(), "1.5@#0SS2.5@#640");
  EXPECT_EQ(doc.Changed.size(), 1u);
  EXPECT_EQ(At(*value, 3), "2") << "smooth on both sides, without neighbours: the middle is the mean";
}

}  // namespace
}  // namespace zt
