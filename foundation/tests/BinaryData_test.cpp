/*
 * Puts a resizable byte block through its hexadecimal text form, its size operations and its
 * stream format. On a stream the block is a four-byte little-endian length followed by its bytes.
 * Most cases compare the whole contents, and the failing loads also check that the earlier
 * contents survive.
 */
#include "foundation/streams/BinaryData.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

std::vector<std::uint8_t> BytesOf(const TBinaryData& data) {
  // An empty block hands out a null pointer, so the empty vector is made without using Data().
  return data.Size() ? std::vector<std::uint8_t>(data.Data(), data.Data() + data.Size())
                     : std::vector<std::uint8_t>();
}

TEST(BinaryData, TextForms) {
  struct TCase {
    const char* Text;
    std::vector<std::uint8_t> Bytes;
    const char* ReadBack;
  };
  const TCase cases[] = {
      {"0a1B", {0x0A, 0x1B}, "0A1B"},
      {"", {}, ""},
      {"FF00ee", {0xFF, 0x00, 0xEE}, "FF00EE"},
      {"0a1", {0x0A}, "0A"},        // a lone digit at the end is not a pair
      {"0aZZ1B", {0x0A}, "0A"},     // conversion stops at the first pair that is not hexadecimal
      {"g0", {}, ""},
      {"0 1B", {}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TBinaryData data;
    // The five bytes put there first show that SetText replaces the contents: "g0" must leave
    // nothing behind, not the old block.
    data.SetData("\x01\x02\x03\x04\x05", 5);
    data.SetText(c.Text);
    EXPECT_EQ(BytesOf(data), c.Bytes);
    EXPECT_EQ(data.Text(), c.ReadBack);
  }
  TBinaryData data;
  data.SetText("");
  EXPECT_EQ(data.Data(), nullptr);
}

TEST(BinaryData, SizeAssignAndClear) {
  TBinaryData data;
  data.SetData("\x11\x22", 2);
  // Growing from 2 to 4 keeps the first two bytes and fills the new ones with zero.
  data.SetSize(4);
  EXPECT_EQ(BytesOf(data), (std::vector<std::uint8_t>{0x11, 0x22, 0, 0}));
  TBinaryData copy;
  copy.Assign(data);
  EXPECT_EQ(BytesOf(copy), BytesOf(data));
  data.Clear();
  EXPECT_EQ(data.Size(), 0);
  EXPECT_EQ(data.Data(), nullptr);
  EXPECT_THROW(data.SetSize(-1), EBinaryDataError);
}

TEST(BinaryData, StreamRoundTrip) {
  TMemoryStream stream;
  TBinaryData empty;
  empty.SaveToStream(stream);
  EXPECT_EQ(stream.Bytes(), (std::vector<std::uint8_t>{0, 0, 0, 0}));

  TBinaryData data;
  data.SetText("DEADBEEF");
  stream.Clear();
  data.SaveToStream(stream);
  EXPECT_EQ(stream.Bytes(), (std::vector<std::uint8_t>{4, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0xEF}));
  // Saving leaves the position behind the last byte written, so the stream is rewound before
  // loading.
  stream.SetPosition(0);
  TBinaryData loaded;
  loaded.LoadFromStream(stream);
  EXPECT_EQ(loaded.Text(), "DEADBEEF");
}

TEST(BinaryData, MalformedStreamFailsAndKeepsTheBlock) {
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Bytes;
    bool NegativeSize;
  };
  const TCase cases[] = {
      {"short size", {4, 0}, false},
      {"short body", {4, 0, 0, 0, 1, 2}, false},
      {"negative size", {0xFF, 0xFF, 0xFF, 0xFF}, true},
      {"huge size, little data", {0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream stream;
    stream.WriteBuffer(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    stream.SetPosition(0);
    TBinaryData data;
    data.SetText("CAFE");
    // The size is signed: FF FF FF FF reads as -1 and is refused as a size, while FF FF FF 7F is
    // 2147483647, which is valid but runs out of data after three bytes.
    if (c.NegativeSize)
      EXPECT_THROW(data.LoadFromStream(stream), EBinaryDataError);
    else
      EXPECT_THROW(data.LoadFromStream(stream), EReadError);
    EXPECT_EQ(data.Text(), "CAFE");
  }
}

}  // namespace
}  // namespace zt
