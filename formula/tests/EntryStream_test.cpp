/*
 * Checks how TEntryStream turns the text of an entry into single characters with a row and a
 * column. The first tests read literal contents through Trace, which shows how line ends,
 * continued lines and tabs change both the characters and their positions. The others move the
 * stream by hand, save and restore its state, read the leading comments, or pick one entry out of
 * a larger text.
 */
#include "formula/EntryStream.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/entries/EntryError.h"
#include "foundation/streams/Stream.h"

namespace zt {
namespace {

// Reads the whole stream as characters with their positions: "c@row:col" items.
std::string Trace(TEntryStream& stream) {
  // Reads on from the current position and leaves the stream at its end.
  std::string trace;
  while (!stream.EndOfEntry()) {
    const TCodePosition p = stream.Position();
    trace += stream.QueryChar();
    trace += "@" + std::to_string(p.Row) + ":" + std::to_string(p.Column) + " ";
    stream.Advance();
  }
  return trace;
}

TEST(EntryStream, LineEndsReadAsOneBlankOnTheNextRow) {
  // The blank for a line end already carries the position of the next line's start. LF CR is one
  // line end here, unlike in ScanEntries.
  auto stream = TEntryStream::CreateFromContents("ab\r\nc\n\rd");
  EXPECT_EQ(Trace(*stream), "a@0:0 b@0:1  @1:0 c@1:0  @2:0 d@2:0 ");
  EXPECT_EQ(stream->QueryChar(), '\0');
}

TEST(EntryStream, EmptyLinesGiveOneBlankEach) {
  auto stream = TEntryStream::CreateFromContents("a\r\n\r\nb");
  EXPECT_EQ(Trace(*stream), "a@0:0  @1:0  @2:0 b@2:0 ");
}

TEST(EntryStream, BackslashBeforeALineEndJoinsTheNextLine) {
  // The backslash, the blanks after it, the line end and the next line's indentation vanish, yet y
  // keeps its true column 3. The backslash before z has text after it and stays.
  auto stream = TEntryStream::CreateFromContents("x = \\  \r\n   y\\z");
  EXPECT_EQ(Trace(*stream), "x@0:0  @0:1 =@0:2  @0:3 y@1:3 \\@1:4 z@1:5 ");
}

TEST(EntryStream, TabsSpanTheTabSize) {
  // A tab takes two columns and reports the second: the first tab covers 0 and 1, the other 3 and
  // 4.
  auto stream = TEntryStream::CreateFromContents("\ta\tb");
  EXPECT_EQ(Trace(*stream), "\t@0:1 a@0:2 \t@0:4 b@0:5 ");
}

TEST(EntryStream, EndOfLineAndAdvanceLine) {
  auto stream = TEntryStream::CreateFromContents("ab\ncd");
  EXPECT_FALSE(stream->EndOfLine());
  stream->Advance();
  // True while b, the last character of the line, is still to be read.
  EXPECT_TRUE(stream->EndOfLine());
  stream->Reset();
  stream->AdvanceLine();
  // The blank that stands for the line end is skipped as well.
  EXPECT_EQ(stream->QueryChar(), 'c');
  EXPECT_EQ(stream->Position(), (TCodePosition{1, 0}));
  stream->Advance();
  EXPECT_TRUE(stream->EndOfLine());
}

TEST(EntryStream, PushAndPopRestoreTheState) {
  auto stream = TEntryStream::CreateFromContents("abc");
  stream->Advance();
  stream->PushState();
  stream->Advance();
  stream->Advance();
  EXPECT_TRUE(stream->EndOfEntry());
  stream->PopState();
  EXPECT_EQ(stream->QueryChar(), 'b');
  EXPECT_EQ(stream->Position(), (TCodePosition{0, 1}));
  stream->PopState();  // nothing left: no change
  EXPECT_EQ(stream->QueryChar(), 'b');
  stream->PushState();  // freed with the stream
}

TEST(EntryStream, OffsetIsClamped) {
  auto stream = TEntryStream::CreateFromContents("abc");
  stream->SetOffset(-5);
  EXPECT_EQ(stream->Offset(), 0);
  stream->SetOffset(99);
  EXPECT_EQ(stream->Offset(), 3);
  EXPECT_TRUE(stream->EndOfEntry());
}

TEST(EntryStream, CommentsAreTheLeadingCommentLines) {
  // The empty line on top is skipped. Blanks before the text are dropped and those after it kept.
  // The lone ';' adds an empty line, hence the final CR LF.
  auto stream = TEntryStream::CreateFromContents("\r\n  ;  First line  \r\n;second\r\n;\r\n\r\n x ; not this\r\n");
  stream->Advance();
  EXPECT_EQ(stream->Comments(), "First line  \r\nsecond\r\n");
  EXPECT_EQ(stream->Position(), (TCodePosition{1, 0}));  // the state is kept
  EXPECT_EQ(TEntryStream::CreateFromContents("x")->Comments(), "");
  EXPECT_EQ(TEntryStream::CreateFromContents("; caf\xE9")->Comments(), "caf\xC3\xA9");
}

TEST(EntryStream, FromTextStreamsTheFirstEntry) {
  auto stream = TEntryStream::CreateFromText("junk\r\nfirst(opt) {\r\n  z\r\n}\r\nsecond {\r\n}\r\n");
  EXPECT_EQ(stream->Entry(), "first");
  EXPECT_EQ(stream->Option(), "opt");
  EXPECT_EQ(stream->Contents(), "  z\r\n");
  // Rows count from the start of the whole text, not of the contents.
  EXPECT_EQ(stream->StartPosition(), (TCodePosition{2, 0}));
  EXPECT_EQ(stream->Position(), (TCodePosition{2, 0}));
}

TEST(EntryStream, NoEntryIsAnError) {
  try {
    TEntryStream::CreateFromText("nothing here");
    FAIL();
  } catch (const EEntryError& e) {
    EXPECT_STREQ(e.what(), "No entries available on stream");
  }
}

TEST(EntryStream, FromStreamStartsAtTheStreamPosition) {
  TMemoryStream memory;
  const std::string text = "a {\n1\n}\nb {\n2\n}\n";
  memory.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  // The first entry takes 4 + 2 + 2 = 8 bytes, so reading starts at b.
  memory.SetPosition(8);
  auto stream = TEntryStream::CreateFromStream(memory);
  EXPECT_EQ(stream->Entry(), "b");
  EXPECT_EQ(stream->Contents(), "2\n");
}

}  // namespace
}  // namespace zt
