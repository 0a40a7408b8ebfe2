/*
 * Checks which format ClassifyClipboardText gives a text, first for bare numbers and words, then
 * for whole entries, then for huge and random input. All of these call the classifier directly, so
 * no clipboard or window takes part. The last test replays a stored corpus through the fuzz target
 * instead.
 */
#include "shell/desktop/ClipboardFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "foundation/tests/support/CorpusReplay.h"
#include "shell/fuzz/ClipboardFuzzTarget.h"

namespace zt {
namespace {

using enum TClipboardFormat;

// One entry of an entry file around Body.
std::string Entry(const std::string& body) { return "Copied {\r\n" + body + "\r\n}\r\n"; }

// The two rows around 64 bits mark the limit of a plain number: 0x7fffffffffffffff is the largest
// signed value and still a colour, while 9223372036854775808 is one more and falls back to text.
// Written as a fraction over 1, the same digits pass as a complex number, so that form is not held
// to the integer range.
TEST(ClipboardFormat, ClassifiesTextsWithoutEntries) {
  const struct {
    std::string text;
    TClipboardFormat format;
  } cases[] = {
      {"", cfNothing},
      {"12345", cfColor},
      {"$FF", cfColor},
      {"0x1f", cfColor},
      {" -12", cfColor},
      {"+0X7fffffffffffffff", cfColor},
      {"12 ", cfText},  // nothing may follow the digits
      {"word", cfText},
      {"1/2", cfComplex},
      {"-0.5/1e-3", cfComplex},
      {"9223372036854775808", cfText},  // beyond 64 bits
      {"9223372036854775808/1", cfComplex},
      {"$", cfText},
      {"  ", cfText},
  };
  for (const auto& [text, format] : cases) EXPECT_EQ(ClassifyClipboardText(text), format) << '"' << text << '"';
}

// A body without a label is judged by its first setting: reset= makes it a fractal, while width=
// leaves it as code, as an unknown label does.
TEST(ClipboardFormat, ClassifiesEntriesByTheirFirstItem) {
  const struct {
    std::string body;
    TClipboardFormat format;
  } cases[] = {
      {"fractal:\r\n  title=\"Spiral\" width=640", cfFractal},
      {"Gradient:\r\n  smooth=yes", cfGradient},  // labels compare in lower case
      {"alpha:\r\n  smooth=no", cfGradient},
      {"OPACITY:", cfGradient},
      {"layer:\r\n  caption=\"Background\"", cfLayer},
      {"location:\r\n  center=0/0 magn=1", cfLocation},
      {"transform:\r\n  entry=Shift", cfTransform},
      {"formula:\r\n  filename=\"mine.zfm\" entry=Spiral", cfFormula},
      {"inside:\r\n  entry=Zero", cfColoring},
      {"outside:\r\n  entry=Smooth", cfColoring},
      {"files:\r\n  file=\"a.zpr\"", cfFiles},
      {"plugin:\r\n  class=Shape", cfPluginParam},
      {"reset=2000 type=generic", cfFractal},
      {"init:\r\n  z = 0\r\nloop:\r\n  z = z^2 + #pixel", cfCode},  // an entry of a formula file
      {"width=640", cfCode},
      {"unknown:\r\n  a=1", cfCode},
  };
  for (const auto& [body, format] : cases) EXPECT_EQ(ClassifyClipboardText(Entry(body)), format) << body;
  // Only the first entry counts.
  EXPECT_EQ(ClassifyClipboardText(Entry("layer:") + Entry("fractal:")), cfLayer);
}

// Huge texts and arbitrary bytes get an answer (the fuzz target checks the same over its corpus).
TEST(ClipboardFormat, AnyTextGetsAnAnswer) {
  EXPECT_EQ(ClassifyClipboardText(std::string(10 << 20, 'a')), cfText);
  EXPECT_EQ(ClassifyClipboardText(std::string(10 << 20, '7')), cfText);  // too large for 64 bits
  EXPECT_EQ(ClassifyClipboardText(Entry("layer:\r\n  caption=\"" + std::string(10 << 20, 'x') + "\"")), cfLayer);
  std::mt19937 random(57);
  for (int round = 0; round < 200; ++round) {
    // The length runs from 1 to 2000, never 0, which is why cfNothing can be ruled out below. The
    // fixed seed gives the same bytes on every run.
    std::string bytes(1 + random() % 2000, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    const TClipboardFormat format = ClassifyClipboardText(bytes);
    EXPECT_LE(static_cast<int>(format), static_cast<int>(cfPluginParam));
    EXPECT_NE(format, cfNothing);
  }
}

TEST(ClipboardFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("shell/fuzz/clipboard-corpus", FuzzClipboardText), "");
}

}  // namespace
}  // namespace zt
