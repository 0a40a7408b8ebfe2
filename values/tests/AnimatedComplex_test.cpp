/*
 * Checks complex values, whose two parts are kept as decimal texts joined by a slash, and centres
 * that follow an animated magnification. The first fixture covers parsing, recording, moving keys
 * and limits. The second ties a centre to a magnification in the same document, so that one frame
 * index drives both and the centre's path depends on the zoom at that frame.
 */
#include "values/AnimatedComplex.h"

#include <gtest/gtest.h>

#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

// The four zeros are bounds, which have no effect here because no limit option is given.
class AnimatedComplexTest : public ::testing::Test {
 protected:
  TTestDocument doc;
  TInterfacePtr<TAnimatedComplex> value = TAnimatedComplex::Create(&doc, "1", "2", 0, 0, 0, 0, {});
};

// A text without a slash sets the real part and makes the imaginary part 0.
TEST_F(AnimatedComplexTest, ValueTexts) {
  EXPECT_EQ(value->ValueText(), "1/2");
  value->SetValueText("0.25");
  EXPECT_EQ(value->RealValue(), "0.25");
  EXPECT_EQ(value->ImagValue(), "0");
  value->SetValueText("1/2/3");  // the imaginary text 2/3 is no number: nothing changes
  EXPECT_EQ(value->ValueText(), "0.25/0");
  value->SetText("1/2@#0LL3/-4@#480");
  EXPECT_EQ(value->Text(), "1/2@#0LL3/-4@#480");
  EXPECT_TRUE(value->Capabilities().Contains(acInterpolation));
  EXPECT_FALSE(value->Capabilities().Contains(acExponential));
}

// Frame 3 is position 320, at 160 per frame. Recording there also creates a key at frame 1 with
// the old pair, and the untouched imaginary part goes into both keys.
TEST_F(AnimatedComplexTest, SettingOnePartKeepsTheOther) {
  value->SetRealValue("5");
  EXPECT_EQ(value->ValueText(), "5/2");
  value->SetImagFloat(-0.5L);
  EXPECT_EQ(value->ValueText(), "5/-0.5");
  doc.Time().SetAnimating(true);
  doc.Time().SetFrameIndex(3);
  value->SetRealValue("7");
  EXPECT_EQ(value->Text(), "5/-0.5@#0SS7/-0.5@#320");
}

// Halfway the value is 2/20. Setting 12/19 adds 10 to the real parts and takes 1 from the
// imaginary parts.
TEST_F(AnimatedComplexTest, MovingKeysMovesEachPartByItsOwnDifference) {
  value->SetText("1/10@#0LL3/30@#1600");
  doc.Time().SetFrameIndex(6);
  EXPECT_EQ(value->ValueText(), "2/20");
  value->SetValue("12", "19");
  EXPECT_EQ(value->Text(), "11/9@#0LL13/29@#1600");
}

// The bounds are passed as both minima, then both maxima: real -2..2, imaginary -1..1. One part
// out of range rejects the whole pair, so a valid real 1.5 is not stored either.
TEST_F(AnimatedComplexTest, LimitsApplyToEachPart) {
  auto limited = TAnimatedComplex::Create(&doc, "0", "0", -2, -1, 2, 1, {aoMinValid, aoMaxValid});
  EXPECT_TRUE(limited->IsValidRealValue("1.5"));
  EXPECT_FALSE(limited->IsValidImagValue("1.5"));
  limited->SetValue("1.5", "1.5");
  EXPECT_EQ(limited->ValueText(), "0/0");
  auto& key = dynamic_cast<IComplexValue&>(*limited);
  key.SetValue("1", "-1");
  EXPECT_EQ(limited->ValueText(), "1/-1");
}

class AnimatedCenterTest : public ::testing::Test {
 protected:
  TTestDocument doc;
  TInterfacePtr<TAnimatedFloat> magnification = TAnimatedFloat::Create(&doc, "1", 0, 0, {aoExponential});
  TInterfacePtr<TAnimatedCenter> center =
      TAnimatedCenter::Create(&doc, TInterfacePtr<IAnimatedFloatValue>(magnification.get()));
};

// The expected figures fit T' = 1 - R * (1 - T), with R the start magnification over the current
// one: 1 - 0.1 * 0.5 = 0.95.
TEST_F(AnimatedCenterTest, FollowsTheZoom) {
  // Magnification 1 -> 100 exponentially over frames 1..11: 10 at frame 6.
  magnification->SetText("1@#0LL100@#1600E");
  center->SetText("0/0@#0LL1/-2@#1600");
  doc.Time().SetFrameIndex(6);
  // T = 0.5, R = 0.1, T' = 0.95.
  EXPECT_EQ(center->ValueText(), "0.95/-1.9");
  doc.Time().SetFrameIndex(11);
  EXPECT_EQ(center->ValueText(), "1/-2");
  doc.Time().SetFrameIndex(1);
  EXPECT_EQ(center->ValueText(), "0/0");
}

TEST_F(AnimatedCenterTest, DeepZoomComputesWithEnoughDigits) {
  magnification->SetText("1@#0LL1e30@#1600E");
  const std::string start = "-0.743643887037158704752191506114774";
  const std::string end = "-0.743643887037158704752191506114775";
  center->SetText(start + "/0@#0LL" + end + "/0@#1600");
  doc.Time().SetFrameIndex(11);
  EXPECT_EQ(center->RealValue(), end);
  doc.Time().SetFrameIndex(10);
  // Magnification 1e27: T = 0.9, R = 1e-27, so the centre is 1e-27 * 0.1 short of the end: still the end
  // to 35 digits, which 36 digits of working precision resolve.
  const std::string at10 = center->RealValue();
  // The last digit is left out because a value just short of the end may read ...774999 rather
  // than ...775.
  EXPECT_EQ(at10.substr(0, end.size() - 1), end.substr(0, end.size() - 1));
  doc.Time().SetFrameIndex(1);
  EXPECT_EQ(center->RealValue(), start);
}

TEST_F(AnimatedCenterTest, WorksWithDigitsForTheDepthOfTheZoom) {
  // Magnification 1 -> 1e30 over frames 1..11: 1e27 at frame 10, where T' = 1 - 1e-28. Only with 36 digits
  // (30 for the zoom, 6 more) does the centre differ from the end key there.
  magnification->SetText("1@#0LL1e30@#1600E");
  center->SetText("0/0@#0LL1/0@#1600");
  doc.Time().SetFrameIndex(10);
  EXPECT_EQ(center->RealValue(), "0." + std::string(28, '9'));
}

// The magnification has no keys and stays 1, so R is 1 and T' equals T.
TEST_F(AnimatedCenterTest, WithoutZoomItInterpolatesLikeAnyComplexValue) {
  center->SetText("0/0@#0LL10/20@#1600");
  doc.Time().SetFrameIndex(6);
  EXPECT_EQ(center->ValueText(), "5/10");
  center->SetText("0/0@#0NN10/20@#1600");
  EXPECT_EQ(center->ValueText(), "0/0");
}

}  // namespace
}  // namespace zt
