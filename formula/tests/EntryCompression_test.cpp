/*
 * Checks the packed form of an entry body: leading comment lines stay readable, the rest becomes
 * text after a "::" lead, wrapped into lines. Compressing and decompressing both change the string
 * in place, and decompressing reports whether it succeeded and leaves a body it cannot decode
 * untouched. Round trips are tested on awkward bodies, on damaged and reformatted ones, and
 * against a separate coder run as a Python process.
 */
#include "formula/entries/EntryCompression.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "formula/tests/TestFiles.h"

namespace zt {
namespace {

// Two comment lines that stay readable, then code. The comment behind the formula in the loop
// section is not a leading one, so it belongs to the encoded part.
const std::string kBody =
    "; A formula for the tests\r\n"
    ";   by the test suite\r\n"
    "init:\r\n"
    "  z = #pixel\r\n"
    "loop:\r\n"
    "  z = z^2 + #pixel  ; the classic\r\n"
    "bailout:\r\n"
    "  |z| < @bailout\r\n";

// Runs the independent Python coder committed beside the test data; false when it fails.
bool RunPython(const std::string& mode, const std::string& input, std::string& output) {
  // Gives this run a folder of its own for the input and output files.
  test::TScratchFolder folder;
  const std::string in = folder.Write("in", input);
  const std::string out = folder.Path("out");
  const std::string command = "/usr/bin/python3 '" ZT_TEST_DATA "/entry_compression.py' " + mode + " '" + in +
                              "' '" + out + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) return false;
  output = test::ReadFile(out);
  return true;
}

// Takes the body by value, as the compressor overwrites its argument and the callers still need
// the original for comparison.
std::string Compressed(std::string body) {
  TEntryCompressor::Compress(body);
  return body;
}

TEST(EntryCompression, KeepsLeadingCommentsAndEncodesTheRest) {
  const std::string stored = Compressed(kBody);
  ASSERT_EQ(stored.rfind("; A formula for the tests\r\n;   by the test suite\r\n::", 0), 0u) << stored;
  EXPECT_EQ(stored.substr(stored.size() - 2), "\r\n");
  // 72 code characters per line after the two-character lead.
  const std::size_t firstLineEnd = stored.find("\r\n", 51);
  // The two comment lines take 27 and 23 characters with their line ends, so the lead stands at 50
  // and the search from 51 finds the end of the first encoded line, not that of a comment.
  EXPECT_LE(firstLineEnd - 51, 74u);
  std::string roundTrip = stored;
  EXPECT_TRUE(TEntryDecompressor::Decompress(roundTrip));
  EXPECT_EQ(roundTrip, kBody);
}

TEST(EntryCompression, LongBodiesWrapAt72CodeCharacters) {
  std::string body;
  // The factor scatters the numbers (0, 919, 838 and so on), so the body does not shrink to a line
  // or two and there is something to wrap.
  for (int i = 0; i < 400; ++i) body += "z = z * " + std::to_string(i * 7919 % 1000) + "\r\n";
  const std::string stored = Compressed(body);
  std::size_t lines = 0, start = 0;
  while (start < stored.size()) {
    const std::size_t end = stored.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string line = stored.substr(start, end - start);
    EXPECT_EQ(line.substr(0, 2), lines == 0 ? "::" : "  ");
    // Lines before the last must be full: 2 characters of lead or indent plus 72 of code. The last
    // one holds what is left.
    if (end + 2 < stored.size()) {
      EXPECT_EQ(line.size(), 74u);
    }
    ++lines;
    start = end + 2;
  }
  EXPECT_GT(lines, 2u);
  std::string back = stored;
  ASSERT_TRUE(TEntryDecompressor::Decompress(back));
  EXPECT_EQ(back, body);
}

TEST(EntryCompression, OnlyCommentsGiveAnEmptyStream) {
  const std::string body = ";one\r\n;two\r\n";
  const std::string stored = Compressed(body);
  EXPECT_EQ(stored.rfind(body + "::", 0), 0u);
  std::string back = stored;
  ASSERT_TRUE(TEntryDecompressor::Decompress(back));
  EXPECT_EQ(back, body);
}

// Blank lines end the run of leading comments, so they go into the encoded part, and the lead
// follows the comment directly.
TEST(EntryCompression, EmptyLinesAfterCommentsAreCompressed) {
  const std::string body = ";c\r\n\r\n\r\nx";
  const std::string stored = Compressed(body);
  EXPECT_EQ(stored.rfind(";c\r\n::", 0), 0u);
  std::string back = stored;
  ASSERT_TRUE(TEntryDecompressor::Decompress(back));
  EXPECT_EQ(back, body);
}

// A comment stays readable only if it has a line end. A last one without it goes into the encoded
// part, since nothing else would record that the line end was missing.
TEST(EntryCompression, ABodyEndingInACommentWithoutLineEndComesBack) {
  for (const std::string body : {";only", ";first\r\n;last", "\r\n  ;c"}) {
    std::string stored = Compressed(body);
    ASSERT_TRUE(TEntryDecompressor::Decompress(stored)) << body;
    EXPECT_EQ(stored, body);
  }
  EXPECT_EQ(Compressed(";first\r\n;last").rfind(";first\r\n::", 0), 0u);
}

TEST(EntryCompression, DamagedBodiesStayAsStored) {
  const std::string stored = Compressed(kBody);
  // Eight characters behind the two colons, well inside the encoded text.
  const std::size_t code = stored.find("::") + 10;
  std::string changed = stored;
  // Choosing between two letters makes sure the character really changes, whatever it was before.
  changed[code] = changed[code] == 'A' ? 'B' : 'A';
  std::string result = changed;
  EXPECT_FALSE(TEntryDecompressor::Decompress(result));
  EXPECT_EQ(result, changed);

  // A bare "::" is refused too: even when nothing follows the comments, the compressor stores
  // something after the lead.
  const std::string notEncoded[] = {"", "  \r\n", "::", "::!!!!", ":: not an encoding\r\n", "plain text", ";c\r\n::AAAA"};
  for (const std::string& body : notEncoded) {
    std::string same = body;
    EXPECT_FALSE(TEntryDecompressor::Decompress(same)) << body;
    EXPECT_EQ(same, body);
  }
}

TEST(EntryCompression, ReindentedAndJoinedLinesStillDecode) {
  const std::string stored = Compressed(kBody);
  const std::size_t encoded = stored.find("::");
  std::string joined = stored.substr(0, encoded) + "\r\n\t ::";
  // Drops the original white space and puts a line break and indent after each index divisible by
  // 13, so the breaks fall where the compressor would not put them.
  for (std::size_t i = encoded + 2; i < stored.size(); ++i) {
    if (stored[i] != ' ' && stored[i] != '\r' && stored[i] != '\n') joined += stored[i];
    if (i % 13 == 0) joined += "\r\n    ";
  }
  ASSERT_TRUE(TEntryDecompressor::Decompress(joined));
  EXPECT_EQ(joined, kBody);
}

TEST(EntryCompression, IndependentCoderAgrees) {
  // Covers nothing at all, lengths from one to three, comments alone, bytes that are not valid
  // UTF-8 and a long run of one character.
  const std::string bodies[] = {kBody, "", "x", "ab", "abc", ";only\r\n", "\xE9\xFC\x80\x81 bytes\r\n",
                                std::string(5000, 'q') + "\r\n"};
  for (const std::string& body : bodies) {
    const std::string ours = Compressed(body);
    std::string decoded;
    ASSERT_TRUE(RunPython("decode", ours, decoded)) << body;
    EXPECT_EQ(decoded, body);
    std::string theirs;
    ASSERT_TRUE(RunPython("encode", body, theirs));
    EXPECT_EQ(theirs, ours);  // one zlib at level 9 on both sides
    // Closes the circle: what the other coder wrote has to be readable here too.
    ASSERT_TRUE(TEntryDecompressor::Decompress(theirs));
    EXPECT_EQ(theirs, body);
  }
}

}  // namespace
}  // namespace zt
