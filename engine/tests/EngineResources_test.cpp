// The engine's resources: bitmap resources loaded into the direct bitmap (24-bit bottom-up rows with padding, other
// kinds and unknown names refused), and the selection images of the accelerated display decoded with their colours
// premultiplied.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/opengl/AcceleratedTextures.h"
#include "engine/display/DirectBitmap.h"
#include "engine/opengl/EngineResources.h"
#include "foundation/images/PNGWriter.h"
#include "foundation/streams/Stream.h"

namespace zt::test {
namespace {

// A bitmap resource: the 40-byte header and Rows as they stand.
std::vector<std::uint8_t> BitmapResource(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                         const std::vector<std::uint8_t>& rows) {
  // Rows are copied unchanged and their length is not checked against the size, which lets a test
  // build a resource that is too short. Header bytes not set below stay zero.
  std::vector<std::uint8_t> bytes(40 + rows.size(), 0);
  std::copy(rows.begin(), rows.end(), bytes.begin() + 40);
  // Stores the low byte first whatever the host's byte order. The cast to unsigned makes a
  // negative height such as -1 come out as four 0xFF bytes.
  const auto put32 = [&](std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  };
  put32(0, 40);
  put32(4, width);
  put32(8, height);
  // The plane count, 1 in every bitmap header. The bit count after it needs just its low byte, as
  // the depths used here are below 256.
  bytes[12] = 1;
  bytes[14] = static_cast<std::uint8_t>(bits);
  return bytes;
}

TEST(EngineResources, ABitmapResourceIsReadBottomUpWithPaddedRows) {
  // 3 x 2 pixels: rows of 9 bytes padded to 12, the bottom row first.
  static const std::vector<std::uint8_t> bitmap = BitmapResource(
      3, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE});
  AddEngineResource("TestBitmap", bitmap);
  TDirectBitmap target;
  // The name differs in case from the registered one, so the lookup has to ignore case.
  target.LoadFromResourceName("testbitmap");
  ASSERT_EQ(target.Width(), 3);
  ASSERT_EQ(target.Height(), 2);
  // The top row comes from the second half of the data. The colour's fields are in the file's
  // order, blue first, and alpha is set to 255 because 24-bit pixels carry none.
  EXPECT_EQ(target.GetPixel(0, 0).Value(), (TRGBAColor{11, 12, 13, 255}.Value()));
  EXPECT_EQ(target.GetPixel(2, 0).Value(), (TRGBAColor{17, 18, 19, 255}.Value()));
  EXPECT_EQ(target.GetPixel(0, 1).Value(), (TRGBAColor{1, 2, 3, 255}.Value()));
  EXPECT_EQ(target.GetPixel(2, 1).Value(), (TRGBAColor{7, 8, 9, 255}.Value()));
}

TEST(EngineResources, OtherBitmapsAndUnknownNamesAreRefused) {
  static const std::vector<std::uint8_t> bits32 = BitmapResource(1, 1, 32, {1, 2, 3, 4});
  static const std::vector<std::uint8_t> bits8 = BitmapResource(4, 1, 8, {1, 2, 3, 4});
  static const std::vector<std::uint8_t> topDown = BitmapResource(1, -1, 24, {1, 2, 3, 0});
  // Two rows of 6 bytes padded to 8 need 16 bytes, and only 8 are there: the size must be checked
  // before any row is read.
  static const std::vector<std::uint8_t> short24 = BitmapResource(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0});
  AddEngineResource("Bits32", bits32);
  AddEngineResource("Bits8", bits8);
  AddEngineResource("TopDown", topDown);
  AddEngineResource("Short24", short24);
  // A resource that exists but cannot be used and a name that is not registered give different
  // messages, both with the name as the caller wrote it.
  const std::pair<const char*, const char*> cases[] = {
      {"Bits32", "Invalid bitmap resource 'Bits32'"},
      {"Bits8", "Invalid bitmap resource 'Bits8'"},
      {"TopDown", "Invalid bitmap resource 'TopDown'"},
      {"Short24", "Invalid bitmap resource 'Short24'"},
      {"NoSuchBitmap", "Could not load bitmap resource 'NoSuchBitmap'"},
  };
  for (const auto& [name, message] : cases) {
    TDirectBitmap target;
    try {
      target.LoadFromResourceName(name);
      // Reached only if loading returned normally; without it a bitmap taken by mistake would pass
      // unnoticed.
      ADD_FAILURE() << name << ": no exception";
    } catch (const EDIBError& error) {
      EXPECT_STREQ(error.what(), message);
    }
  }
}

TEST(EngineResources, SelectionImagesArePremultiplied) {
  // Built in: the small and the large image.
  EXPECT_EQ(LoadSelectionImage("SelectArea").Width, 256);
  EXPECT_EQ(LoadSelectionImage("SelectArea_2x").Height, 512);

  TMemoryStream stream;
  {
    TPNGWriteSettings settings;
    settings.Width = 2;
    settings.Height = 1;
    settings.SaveTransparency = true;
    TPNGWriter writer(stream, settings);
    // Two pixels, red first: a half transparent white one and an opaque one.
    const std::uint8_t line[] = {255, 255, 255, 128, 200, 100, 50, 255};
    writer.WriteLine(line);
    writer.Finish();
  }
  // Copied after Finish, since a PNG is complete only with its closing chunk.
  static const std::vector<std::uint8_t> png = stream.Bytes();
  AddEngineResource("TestSelection", png);
  const TSelectionImage image = LoadSelectionImage("TestSelection");
  ASSERT_EQ(image.Pixels.size(), 2u);
  // Each white channel becomes 255 * 128 / 255 = 128. The opaque pixel keeps its values but comes
  // out blue first, so 200, 100, 50 is expected as 50, 100, 200.
  EXPECT_EQ(image.Pixels[0].Value(), (TRGBAColor{128, 128, 128, 128}.Value()));
  EXPECT_EQ(image.Pixels[1].Value(), (TRGBAColor{50, 100, 200, 255}.Value()));
}

}  // namespace
}  // namespace zt::test
