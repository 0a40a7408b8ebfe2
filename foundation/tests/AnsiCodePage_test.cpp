#include "foundation/AnsiCodePage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace zt {
namespace {

// The bytes Windows-1252 leaves undefined; iconv rejects them, we keep them as C1 controls.
bool IsUndefined(int b) { return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D; }

// Runs the system's iconv over a file, dropping what it cannot convert.
std::string Iconv(const std::string& bytes) {
  char scratch[] = "/tmp/zt_cp1252_XXXXXX";
  const int fd = mkstemp(scratch);
  if (fd < 0) return {};
  close(fd);
  std::ofstream(scratch, std::ios::binary) << bytes;
  const std::string command = std::string("iconv -c -f CP1252 -t UTF-8 '") + scratch + "' 2>/dev/null";
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    pclose(pipe);
  }
  std::remove(scratch);
  return output;
}

TEST(AnsiCodePage, EveryByteMatchesIconvAndRoundTrips) {
  // Every byte value followed by a line feed, so a mismatch shows which byte it was.
  std::string all;
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    const std::string ansi(1, static_cast<char>(b));
    const std::string ours = AnsiToUtf8(ansi);
    EXPECT_EQ(Utf8ToAnsi(ours), ansi) << "byte " << b;
    all += ansi + "\n";
    if (IsUndefined(b)) {
      EXPECT_EQ(AnsiCharToCodePoint(static_cast<unsigned char>(b)), static_cast<char32_t>(b));
    } else {
      expected += ours;
    }
    expected += "\n";
  }
  EXPECT_EQ(Iconv(all), expected);
  EXPECT_EQ(AnsiToUtf8(all).size(), expected.size() + 5 * 2);
}

TEST(AnsiCodePage, CharactersOutsideTheCodePageBecomeQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"abc", "abc"},
      {"\xE2\x82\xAC", "\x80"},                   // euro sign
      {"Z\xC3\xBCrich", "Z\xFCrich"},             // u with diaeresis
      {"\xE4\xB8\xAD", "?"},                      // a CJK character
      {"\xF0\x9F\x98\x80", "?"},                  // beyond the basic plane
      {"a\xC3", "a?"},                            // truncated sequence
      {"\xC0\xAF", "??"},                         // overlong form
      {"\xED\xA0\x80", "???"},                    // encoded surrogate
      {std::string("x\0y", 3), std::string("x\0y", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

}  // namespace
}  // namespace zt
