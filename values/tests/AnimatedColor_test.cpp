/*
 * Checks how an animated colour turns into text and back, and how its channels move between keys
 * and when a new value is set. Each test builds its own document, creates the colour in it and
 * compares the four channels. The document's frame decides which value the colour shows.
 */
#include "values/AnimatedColor.h"

#include <gtest/gtest.h>

#include "foundation/TextConversion.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

using testing::TTestDocument;

TRGBAColor Rgba(int r, int g, int b, int a) {
  TRGBAColor c{};
  c.R = static_cast<std::uint8_t>(r);
  c.G = static_cast<std::uint8_t>(g);
  c.B = static_cast<std::uint8_t>(b);
  c.A = static_cast<std::uint8_t>(a);
  return c;
}

void ExpectColor(const TRGBAColor& c, int r, int g, int b, int a) {
  EXPECT_EQ(c.R, r);
  EXPECT_EQ(c.G, g);
  EXPECT_EQ(c.B, b);
  EXPECT_EQ(c.A, a);
}

// In these numbers red is the low byte: 255 is red, and 65280 (0xFF00) is green with alpha 255.
TEST(AnimatedColor, OpaqueColoursAreWrittenAsColourNumbers) {
  TTestDocument doc;
  auto color = TAnimatedColor::Create(&doc, Rgba(255, 0, 0, 255), {aoOpaqueColor});
  EXPECT_EQ(color->ValueText(), "255");
  color->SetValueText("65280");
  ExpectColor(color->Value(), 0, 255, 0, 255);
  EXPECT_THROW(color->SetValueText("green"), EConvertError);
  // A colour number is no packed colour: the swap switch of packed colour texts leaves it alone.
  SetSwapColorText(true);
  color->SetValueText("255");
  SetSwapColorText(false);
  ExpectColor(color->Value(), 255, 0, 0, 255);
}

// With alpha the order is alpha, red, green, blue from the top byte down, so 4278190080
// (0xFF000000) reads as opaque black.
TEST(AnimatedColor, ColoursWithAlphaAreWrittenAsUnsignedNumbers) {
  TTestDocument doc;
  auto color = TAnimatedColor::Create(&doc, Rgba(0x11, 0x22, 0x33, 0x80), {});
  EXPECT_EQ(color->ValueText(), std::to_string(0x80112233u));
  color->SetText("4278190080@#0LL4294967295@#160");
  EXPECT_EQ(color->Text(), "4278190080@#0LL4294967295@#160");
  ExpectColor(color->Value(), 0, 0, 0, 255);
}

TEST(AnimatedColor, ChannelsInterpolateOnTheirOwn) {
  TTestDocument doc;
  auto color = TAnimatedColor::Create(&doc, Rgba(0, 0, 0, 255), {aoOpaqueColor});
  color->SetText("0@#0LL16777215@#1600");  // black to white over frames 1..11
  doc.Time().SetFrameIndex(6);
  ExpectColor(color->Value(), 128, 128, 128, 255);  // 127.5 rounds to the even 128
}

// Both keys shift by the same +100: 100 becomes 200, while 200 would become 300 and stops at 255
// instead of wrapping round.
TEST(AnimatedColor, MovingKeysClampsEachChannel) {
  TTestDocument doc;
  auto color = TAnimatedColor::Create(&doc, Rgba(0, 0, 0, 255), {});
  color->SetText(std::to_string(0xFF640000u) + "@#0NN" + std::to_string(0xFFC80000u) + "@#160");  // red 100, 200
  color->SetValue(Rgba(200, 0, 0, 255));  // red +100 at frame 1
  ExpectColor(dynamic_cast<IColorValue*>(color->Key(0))->Value(), 200, 0, 0, 255);
  ExpectColor(dynamic_cast<IColorValue*>(color->Key(1))->Value(), 255, 0, 0, 255);
}

// The announcement comes before the comparison, so Changing gets an entry though no change
// follows.
TEST(AnimatedColor, SettingTheSameColourOnlyAnnouncesIt) {
  TTestDocument doc;
  auto color = CreateAnimatedColor(&doc, Rgba(1, 2, 3, 4), {});
  doc.ClearRecords();
  color->SetValue(Rgba(1, 2, 3, 4));
  EXPECT_EQ(doc.Changing.size(), 1u);
  EXPECT_TRUE(doc.Changed.empty());
}

}  // namespace
}  // namespace zt
