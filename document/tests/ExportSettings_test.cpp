/*
 * Checks that export settings survive a binary stream record, the settings store and Assign. Fill
 * sets values that all differ from the defaults and ExpectFilled looks for the same ones, so a
 * field lost on the way shows up as its default. The other tests cover the defaults themselves,
 * the rules that tie fields to the compressor or the format, and the numbering of file names.
 */
#include "document/ExportSettings.h"

#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "document/AVIMovie.h"
#include "foundation/settings/RegistrySerializer.h"

namespace zt::test {
namespace {

// The compressor comes first, because changing it later would empty the configuration set here. A
// new field needs a value here that is not its default, and a matching check in ExpectFilled.
void Fill(TExportSettings& settings) {
  settings.SetCompressor(kMotionJPEGCompressor);
  const std::uint8_t state[] = {1, 2, 0xFE};
  settings.Configuration().SetData(state, sizeof state);
  settings.SetFileNumberOffset(-7);
  settings.SetKeyFrames(4);
  settings.SetQuality(85);
  settings.SetSaveLayers(true);
  settings.SetSaveTransparency(true);
}

void ExpectFilled(const TExportSettings& settings) {
  EXPECT_EQ(settings.Compressor(), kMotionJPEGCompressor);
  // The text form has two uppercase hex digits for each byte, so 1, 2 and 0xFE give 0102FE.
  EXPECT_EQ(settings.Configuration().Text(), "0102FE");
  EXPECT_EQ(settings.FileNumberOffset(), -7);
  EXPECT_EQ(settings.KeyFrames(), 4);
  EXPECT_EQ(settings.Quality(), 85);
  EXPECT_TRUE(settings.SaveLayers());
  EXPECT_TRUE(settings.SaveTransparency());
}

TEST(ExportSettings, DefaultsAndTheFormatTable) {
  TExportSettings settings;
  EXPECT_EQ(settings.Compressor(), 0u);
  EXPECT_EQ(settings.Configuration().Size(), 0);
  EXPECT_EQ(settings.FileNumberOffset(), 0);
  EXPECT_EQ(settings.KeyFrames(), 15);
  EXPECT_EQ(settings.Quality(), 100);
  EXPECT_FALSE(settings.SaveLayers());
  EXPECT_FALSE(settings.SaveTransparency());
  EXPECT_STREQ(ExportFormatExtensions[Ordinal(TExportFormat::efJPEG)][1], ".jpeg");
  EXPECT_STREQ(ExportFormatExtensions[Ordinal(TExportFormat::efMovie)][0], ".avi");
  EXPECT_STREQ(ExportFormatNames[Ordinal(TExportFormat::efBitmap)], "bitmap");
  EXPECT_EQ(ExportFormatOptions[Ordinal(TExportFormat::efMovie)].Bits(), 0b1001u);
  EXPECT_EQ(ExportFormatOptions[Ordinal(TExportFormat::efPhotoshop)].Bits(), 0b0110u);
}

TEST(ExportSettings, StreamRecordRoundTripsAndOtherVersionsAreRefused) {
  TExportSettings settings;
  Fill(settings);
  TMemoryStream stream;
  settings.SaveToStream(stream);
  // The record is little-endian: version, compressor, file number offset, key frames and quality
  // take 4 bytes each, the two flags 1 byte each, then come a 4-byte length and the configuration
  // bytes. The offset -7 is 0xFFFFFFF9 and so starts with F9. In all that is 20 + 2 + 4 + 3 = 29
  // bytes.
  const std::vector<std::uint8_t> expected = {1, 0, 0, 0, 'M', 'J', 'P', 'G', 0xF9, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0,
                                              85, 0, 0, 0, 1, 1, 3, 0, 0, 0, 1, 2, 0xFE};
  EXPECT_EQ(stream.Bytes(), expected);
  TExportSettings loaded;
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  ExpectFilled(loaded);

  // Version 2 is refused and changes nothing.
  std::vector<std::uint8_t> version2 = expected;
  version2[0] = 2;
  // Byte 16 is the low byte of the quality. With 10 in place of 85, a load that stored fields
  // before refusing the version would fail ExpectFilled.
  version2[16] = 10;
  TMemoryStream other;
  other.WriteBuffer(version2.data(), static_cast<std::int64_t>(version2.size()));
  other.SetPosition(0);
  try {
    loaded.LoadFromStream(other);
    FAIL() << "version 2 read";
  } catch (const EExportError& e) {
    EXPECT_STREQ(e.what(), "Invalid export settings version");
  }
  ExpectFilled(loaded);
  // A record cut short changes nothing either.
  TMemoryStream cut;
  // The fields before the configuration bytes end after byte 26, so 27 bytes hold just one of the
  // three announced, and the load fails in the last field.
  cut.WriteBuffer(expected.data(), 27);
  cut.SetPosition(0);
  EXPECT_THROW(loaded.LoadFromStream(cut), EStreamError);
  ExpectFilled(loaded);
}

TEST(ExportSettings, KeysRoundTripThroughTheSettingsStore) {
  TScratchFolder scratch;
  TScopedEnvironment environment;
  // Points the settings store at the scratch folder, so the user's own settings are neither read
  // nor changed. This has to happen before the writer and readers below are made.
  environment.Set("XDG_CONFIG_HOME", scratch.Path());
  const std::string key = "\\Software\\Zentrovarium\\Export\\";
  {
    TExportSettings settings;
    Fill(settings);
    // Serialize works in both directions: with a writer's serializer it stores the values, with a
    // reader's it loads them.
    settings.Serialize(CreateRegistryWriter(key, TRegistryRoot::srCurrentUser)->GetSerializer());
  }
  TExportSettings loaded;
  loaded.Serialize(CreateRegistryReader(key, TRegistryRoot::srCurrentUser)->GetSerializer());
  ExpectFilled(loaded);
  // Missing keys leave the values as they are.
  TExportSettings kept;
  Fill(kept);
  kept.Serialize(CreateRegistryReader("\\Software\\Zentrovarium\\Nothing\\", TRegistryRoot::srCurrentUser)->GetSerializer());
  ExpectFilled(kept);
}

TEST(ExportSettings, ACompressorChangeEmptiesTheConfiguration) {
  TExportSettings settings;
  Fill(settings);
  // Setting the same compressor again is no change, so the three bytes stay. Setting 0 is one and
  // clears them.
  settings.SetCompressor(kMotionJPEGCompressor);
  EXPECT_EQ(settings.Configuration().Size(), 3);
  settings.SetCompressor(0);
  EXPECT_EQ(settings.Configuration().Size(), 0);

  // Assign takes the source's configuration after the compressor changed.
  TExportSettings source;
  Fill(source);
  TExportSettings copy;
  copy.Assign(source);
  ExpectFilled(copy);
}

TEST(ExportSettings, ValidateDropsWhatTheFormatCannotStore) {
  const struct {
    TExportFormat Format;
    bool Layers;
    bool Transparency;
  } cases[] = {
      {TExportFormat::efBitmap, false, false}, {TExportFormat::efPhotoshop, true, true},
      {TExportFormat::efPNG, false, true},     {TExportFormat::efJPEG, false, false},
      {TExportFormat::efTarga, false, true},   {TExportFormat::efTIFF, false, true},
      {TExportFormat::efMovie, false, false},
  };
  for (const auto& c : cases) {
    TExportSettings settings;
    // Fill turns both flags on, so a false in the table means that Validate cleared the flag. The
    // key-frame distance of 4 is valid and must stay as it is for each format.
    Fill(settings);
    settings.Validate(c.Format);
    EXPECT_EQ(settings.SaveLayers(), c.Layers) << Ordinal(c.Format);
    EXPECT_EQ(settings.SaveTransparency(), c.Transparency) << Ordinal(c.Format);
    EXPECT_EQ(settings.KeyFrames(), 4);
  }
  // A key-frame distance below 1 counts as 1.
  TExportSettings settings;
  for (std::int32_t keyFrames : {0, -5}) {
    settings.SetKeyFrames(keyFrames);
    settings.Validate(TExportFormat::efMovie);
    EXPECT_EQ(settings.KeyFrames(), 1);
  }
}

TEST(ExportSettings, NumberedFileNames) {
  // The number is frame plus offset, padded to five digits and put before the last extension: 1 +
  // 3 gives 00004. Longer numbers are not cut, and 2 - 4 gives a minus sign after the hyphen,
  // hence the two in a row. A space in the file name selects a space as separator; one in the
  // folder, as in /my dir, does not.
  const struct {
    const char* FileName;
    std::int32_t Frame;
    std::int32_t Offset;
    const char* Expected;
  } cases[] = {
      {"/out/Spiral.png", 1, 3, "/out/Spiral-00004.png"},
      {"/out/Spiral.png", 7, 0, "/out/Spiral-00007.png"},
      {"/out/Anim.png", 5, 0, "/out/Anim-00005.png"},
      {"/out/My anim.png", 5, 0, "/out/My anim 00005.png"},
      {"C:\\Out\\Blue spiral.png", 7, 0, "C:\\Out\\Blue spiral 00007.png"},
      {"/my dir/Spiral.tif", 123456, 0, "/my dir/Spiral-123456.tif"},
      {"Spiral", 2, 0, "Spiral-00002"},
      {"/out/a.b.jpg", 2, -4, "/out/a.b--00002.jpg"},
  };
  for (const auto& c : cases) {
    TExportSettings settings;
    settings.SetFileNumberOffset(c.Offset);
    EXPECT_EQ(settings.FormatFileName(c.FileName, c.Frame), c.Expected);
  }
}

}  // namespace
}  // namespace zt::test
