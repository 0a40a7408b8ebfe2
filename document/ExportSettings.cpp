/*
 * Holds the format tables and moves the export settings between memory, a binary record and the
 * settings store. The tables are indexed by the ordinal of TExportFormat, and Validate uses the
 * ability table to switch off what a format cannot store. Compressor and configuration belong
 * together: changing the code through its setter empties the configuration, so code that goes
 * through the setter puts the compressor first. FormatFileName builds the names of numbered files.
 */
#include "document/ExportSettings.h"

#include <algorithm>
#include <cstdio>

#include "foundation/files/Paths.h"
#include "foundation/settings/SettingSerializer.h"

namespace zt {

using enum TExportOption;

// Entries follow the order of TExportFormat; a new format needs its place in all three tables and
// in kExportFormatCount.
const std::array<std::array<const char*, 2>, kExportFormatCount> ExportFormatExtensions = {{
    {".bmp", ""},
    {".psd", ""},
    {".png", ""},
    {".jpg", ".jpeg"},
    {".tga", ""},
    {".tif", ".tiff"},
    {".avi", ""},
}};

const std::array<TExportOptions, kExportFormatCount> ExportFormatOptions = {
    TExportOptions{},
    TExportOptions{eoTransparency, eoLayers},
    TExportOptions{eoTransparency},
    TExportOptions{eoQuality},
    TExportOptions{eoTransparency},
    TExportOptions{eoTransparency},
    TExportOptions{eoQuality, eoMovie},
};

const std::array<const char*, kExportFormatCount> ExportFormatNames = {"bitmap", "Photoshop", "PNG", "JPEG",
                                                                       "Targa",  "TIFF",      "AVI"};

namespace {

constexpr std::int32_t kMinimumFileNumberDigits = 5;

template <typename T>
void WriteValue(TStream& stream, T value) {
  stream.WriteBuffer(&value, sizeof value);  // the record is little-endian, as this machine is
}

template <typename T>
T ReadValue(TStream& stream) {
  T value{};
  stream.ReadBuffer(&value, sizeof value);
  return value;
}

}  // namespace

void TExportSettings::Assign(const TExportSettings& source) {
  // The setter may empty the configuration, so a copy made before it would be lost.
  SetCompressor(source.FCompressor);
  FConfiguration.Assign(source.FConfiguration);
  FFileNumberOffset = source.FFileNumberOffset;
  FKeyFrames = source.FKeyFrames;
  FQuality = source.FQuality;
  FSaveLayers = source.FSaveLayers;
  FSaveTransparency = source.FSaveTransparency;
}

void TExportSettings::SetCompressor(std::uint32_t value) {
  if (value == FCompressor) return;
  FCompressor = value;
  FConfiguration.Clear();
}

std::string TExportSettings::FormatFileName(const std::string& fileName, std::int32_t frame) const {
  const std::size_t nameStart = fileName.find_last_of("/\\") + 1;  // npos + 1 is 0: no folder
  const std::string name = ExtractFileNameWithoutExt(fileName);
  const std::string folder = fileName.substr(0, nameStart);
  const std::string extension = fileName.substr(nameStart + name.size());
  const char* separator = name.find(' ') != std::string::npos ? " " : "-";
  char number[16];
  // The precision pads with zeros but does not cut: 7 gives "00007", 123456 keeps six digits and
  // -3 gives "-00003". The sum is made in 64 bits, since frame plus offset may pass 32; its
  // longest text, ten digits and a sign, fits the buffer.
  std::snprintf(number, sizeof number, "%.*lld", static_cast<int>(kMinimumFileNumberDigits),
                static_cast<long long>(frame) + FFileNumberOffset);
  return folder + name + separator + number + extension;
}

// The reads follow SaveToStream field by field: five 32-bit values, two flag bytes and a 32-bit
// size, 26 bytes before the configuration.
void TExportSettings::LoadFromStream(TStream& stream) {
  if (ReadValue<std::int32_t>(stream) != kStreamVersion) throw EExportError("Invalid export settings version");
  const auto compressor = ReadValue<std::uint32_t>(stream);
  const auto fileNumberOffset = ReadValue<std::int32_t>(stream);
  const auto keyFrames = ReadValue<std::int32_t>(stream);
  const auto quality = ReadValue<std::int32_t>(stream);
  const auto saveLayers = ReadValue<std::uint8_t>(stream);
  const auto saveTransparency = ReadValue<std::uint8_t>(stream);
  TBinaryData configuration;
  // A negative size is taken as an empty configuration.
  configuration.SetSize(std::max(ReadValue<std::int32_t>(stream), 0));
  stream.ReadBuffer(configuration.Data(), configuration.Size());
  // Only a record read whole changes the settings.
  FCompressor = compressor;
  FConfiguration.Assign(configuration);
  FFileNumberOffset = fileNumberOffset;
  FKeyFrames = keyFrames;
  FQuality = quality;
  FSaveLayers = saveLayers != 0;
  FSaveTransparency = saveTransparency != 0;
}

void TExportSettings::SaveToStream(TStream& stream) const {
  // Order and widths are the record format; a change here needs the same change in LoadFromStream
  // and another kStreamVersion.
  WriteValue(stream, kStreamVersion);
  WriteValue(stream, FCompressor);
  WriteValue(stream, FFileNumberOffset);
  WriteValue(stream, FKeyFrames);
  WriteValue(stream, FQuality);
  WriteValue(stream, static_cast<std::uint8_t>(FSaveLayers));
  WriteValue(stream, static_cast<std::uint8_t>(FSaveTransparency));
  WriteValue(stream, FConfiguration.Size());
  stream.WriteBuffer(FConfiguration.Data(), FConfiguration.Size());
}

void TExportSettings::Serialize(TSettingSerializer& serializer) {
  // The settings store keeps 32-bit signed integers; the code's bits travel unchanged.
  SetCompressor(static_cast<std::uint32_t>(
      serializer.SerializeInteger("Compressor", static_cast<std::int32_t>(FCompressor))));
  // This must follow the compressor: when the stored code differs, the setter has emptied the
  // configuration, and that becomes the default for a missing key.
  FConfiguration.SetText(serializer.SerializeString("Configuration", FConfiguration.Text()));
  FFileNumberOffset = serializer.SerializeInteger("FileNumberOffset", FFileNumberOffset);
  FKeyFrames = serializer.SerializeInteger("KeyFrames", FKeyFrames);
  FQuality = serializer.SerializeInteger("Quality", FQuality);
  FSaveLayers = serializer.SerializeBool("SaveLayers", FSaveLayers);
  FSaveTransparency = serializer.SerializeBool("SaveTransparency", FSaveTransparency);
}

// For JPEG, whose one option is quality, both flags become false. Quality and compressor stay
// untouched whatever the format.
void TExportSettings::Validate(TExportFormat format) {
  const TExportOptions options = ExportFormatOptions[Ordinal(format)];
  if (!options.Contains(eoLayers)) FSaveLayers = false;
  if (!options.Contains(eoTransparency)) FSaveTransparency = false;
  FKeyFrames = std::max(FKeyFrames, 1);
}

}  // namespace zt
