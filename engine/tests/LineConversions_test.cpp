// The line conversions: table lookups, 24-bit forms, and the 2 x 2 averages against an independent Python model
// of the linear-light average.

#include "engine/display/LineConversions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "foundation/tests/TestEnvironment.h"

namespace zt {
namespace {

// Runs the line conversions on small made-up lines and compares the results value by value. The
// first test sends indices through a table to colours, then to 24 bits and back, each step using
// the output of the one before. The second averages the same pixels once as colours and once as
// indices, then has a Python script calculate the expected averages from a text file.
TEST(LineConversions, IndicesGoThroughTheTableAnd24BitLinesDropOrAddAlpha) {
  auto table = std::make_unique<TConvertTable>();
  // The low 24 bits hold the entry's own number, so a wrong lookup shows, and the alpha runs from
  // 0 to 6: entry 8 becomes 0x01000008.
  for (int e = 0; e < kConvertTableSize; ++e) (*table)[e] = TRGBAColor::FromValue(0x01000000u * (e % 7) + e);
  const std::vector<std::uint16_t> indices{0, 51199, kEmptyIndex, kTransformSolidIndex + 1023, 7};
  std::vector<TRGBAColor> colors(indices.size());
  IndexLineToColors(indices.data(), colors.data(), static_cast<std::int32_t>(indices.size()), *table);
  for (std::size_t i = 0; i < indices.size(); ++i) EXPECT_EQ(colors[i].Value(), (*table)[indices[i]].Value());
  // Only the first three pixels may be overwritten; the fourth must keep its colour from the
  // lookup.
  FillEmptyColorLine(colors.data(), 3, *table);
  EXPECT_EQ(colors[2].Value(), (*table)[kEmptyIndex].Value());
  EXPECT_EQ(colors[3].Value(), (*table)[kTransformSolidIndex + 1023].Value());
  std::vector<TRGBColor> rgb(colors.size());
  ColorLineTo24Bit(colors.data(), rgb.data(), static_cast<std::int32_t>(colors.size()));
  std::vector<TRGBAColor> back(colors.size());
  Line24BitToColor(rgb.data(), back.data(), static_cast<std::int32_t>(colors.size()));
  for (std::size_t i = 0; i < colors.size(); ++i) {
    EXPECT_EQ(rgb[i].R, colors[i].R);
    // Alpha is lost in the 24-bit form and comes back as 255. The table's alphas are at most 6, so
    // one passed through would be noticed.
    EXPECT_EQ(back[i].Value(), (colors[i].Value() | 0xFF000000u));
  }
}

TEST(LineConversions, AveragesEqualTheLinearLightModel) {
  std::mt19937 random(3);
  const auto byte = [&] {
    // Two of ten draws force 0 or 255, since those extremes matter most as alpha and would
    // otherwise be rare.
    const int kind = std::uniform_int_distribution<int>(0, 9)(random);
    return static_cast<std::uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : std::uniform_int_distribution<int>(0, 255)(random));
  };
  constexpr int kCount = 600;
  std::vector<TRGBAColor> line1(2 * kCount), line2(2 * kCount);
  for (auto* line : {&line1, &line2})
    for (TRGBAColor& c : *line) c = {byte(), byte(), byte(), byte()};
  // With no alpha in the block there is no weight to average by; the result has to be 0 in all
  // channels, which the last line checks.
  line1[0].A = line1[1].A = line2[0].A = line2[1].A = 0;  // all transparent
  // The index form sees the same colours through a table.
  auto table = std::make_unique<TConvertTable>();
  std::vector<std::uint16_t> index1(2 * kCount), index2(2 * kCount);
  // Each source pixel gets an entry of its own: 0 to 1199 for the first line, 1200 to 2399 for the
  // second.
  for (int i = 0; i < 2 * kCount; ++i) {
    index1[i] = static_cast<std::uint16_t>(i);
    index2[i] = static_cast<std::uint16_t>(2 * kCount + i);
    (*table)[index1[i]] = line1[i];
    (*table)[index2[i]] = line2[i];
  }
  std::vector<TRGBAColor> colors(kCount), indexed(kCount);
  AverageColorLines2x2(line1.data(), line2.data(), colors.data(), kCount);
  AverageIndexLines2x2(index1.data(), index2.data(), indexed.data(), kCount, *table);

  std::string input;
  // One text line for each averaged pixel: its four source pixels column by column, each as red,
  // green, blue, alpha.
  for (int i = 0; i < kCount; ++i) {
    for (const TRGBAColor& c : {line1[2 * i], line2[2 * i], line1[2 * i + 1], line2[2 * i + 1]})
      input += std::to_string(c.R) + ' ' + std::to_string(c.G) + ' ' + std::to_string(c.B) + ' ' + std::to_string(c.A) + ' ';
    input += '\n';
  }
  test::TScratchFolder folder;
  const std::string in = folder.Write("colours.txt", input), out = folder.Path("averages.txt");
  const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/linear_average.py' '" + in + "' '" + out + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream expected(out);
  for (int i = 0; i < kCount; ++i) {
    int r = -1, g = -1, b = -1, a = -1;
    ASSERT_TRUE(expected >> r >> g >> b >> a);
    // The model writes red first, while the members of TRGBAColor start with blue.
    EXPECT_EQ(colors[i].Value(), (TRGBAColor{std::uint8_t(b), std::uint8_t(g), std::uint8_t(r), std::uint8_t(a)}.Value()))
        << i;
    EXPECT_EQ(indexed[i].Value(), colors[i].Value()) << i;
  }
  EXPECT_EQ(colors[0].Value(), 0u);
}

}  // namespace
}  // namespace zt
