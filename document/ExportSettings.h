#pragma once
// What an export writes and how: the output formats with their extensions, abilities and writer names, the
// export settings with their stream and settings-key forms, the layer information the layered writer needs, and
// the one exception class of every export failure.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/merge/MergeMode.h"
#include "foundation/streams/BinaryData.h"
#include "foundation/streams/Stream.h"
#include "values/Animation.h"

namespace zt {

class TSettingSerializer;

class EExportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Stored and passed as the ordinal; the order is also the order of the format lists of the dialogs.
enum class TExportFormat : std::uint8_t { efBitmap, efPhotoshop, efPNG, efJPEG, efTarga, efTIFF, efMovie };
inline constexpr int kExportFormatCount = 7;

enum class TExportOption : std::uint8_t {
  eoQuality,       // the format has a quality setting
  eoTransparency,  // it can store an alpha channel
  eoLayers,        // it can store the layers individually
  eoMovie,         // a movie with a video compressor and key frames
};
// Bit 0 eoQuality to bit 3 eoMovie.
using TExportOptions = TFlagSet<TExportOption>;

// Two extensions per format, the second empty where a format has one only; appending always uses the first.
extern const std::array<std::array<const char*, 2>, kExportFormatCount> ExportFormatExtensions;
extern const std::array<TExportOptions, kExportFormatCount> ExportFormatOptions;
// The format's name in progress texts ("Exporting PNG image").
extern const std::array<const char*, kExportFormatCount> ExportFormatNames;

inline int Ordinal(TExportFormat format) { return static_cast<int>(format); }

// One normal layer item as the layered writer sees it (filled from the item by TExportImage::GetLayerInfo).
struct TExportLayerInfo {
  std::string Caption;  // UTF-8
  TMergeMode MergeMode = TMergeMode::mmNormal;
  std::int32_t Opacity = 100;  // percent
  bool Visible = true;
  // The item reports itself transparent, or a visible mask layer follows it.
  bool Transparent = false;
};

// The settings of one export. Owned by whoever creates it; copied with Assign, never shared.
class TExportSettings {
 public:
  static constexpr std::int32_t kStreamVersion = 1;
  static constexpr std::int32_t kDefaultKeyFrames = 15;
  static constexpr std::int32_t kDefaultQuality = 100;

  TExportSettings() = default;
  TExportSettings(const TExportSettings&) = delete;
  TExportSettings& operator=(const TExportSettings&) = delete;

  // Copies every property; the compressor goes through its setter before the configuration is copied.
  void Assign(const TExportSettings& source);

  // The name of frame Frame of a sequence written to FileName: "Spiral.png" gives "Spiral-00007.png",
  // "Blue spiral.png" gives "Blue spiral 00007.png" (a blank separates when the name holds one).
  std::string FormatFileName(const std::string& fileName, std::int32_t frame) const;

  // Version 1 of the little-endian settings record. Another version raises EExportError and keeps the values.
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  // The settings keys; each key's default is the current value, so a missing key changes nothing.
  void Serialize(TSettingSerializer& serializer);

  // Drops what Format cannot store; a key-frame distance below 1 becomes 1.
  void Validate(TExportFormat format);

  // Four-character code of the video compressor, 0 for uncompressed frames. A different code empties the
  // configuration.
  std::uint32_t Compressor() const { return FCompressor; }
  void SetCompressor(std::uint32_t value);
  // The compressor's private state; kept and carried, not interpreted here.
  const TBinaryData& Configuration() const { return FConfiguration; }
  TBinaryData& Configuration() { return FConfiguration; }
  std::int32_t FileNumberOffset() const { return FFileNumberOffset; }
  void SetFileNumberOffset(std::int32_t value) { FFileNumberOffset = value; }
  std::int32_t KeyFrames() const { return FKeyFrames; }
  void SetKeyFrames(std::int32_t value) { FKeyFrames = value; }
  std::int32_t Quality() const { return FQuality; }
  void SetQuality(std::int32_t value) { FQuality = value; }
  bool SaveLayers() const { return FSaveLayers; }
  void SetSaveLayers(bool value) { FSaveLayers = value; }
  bool SaveTransparency() const { return FSaveTransparency; }
  void SetSaveTransparency(bool value) { FSaveTransparency = value; }

 private:
  std::uint32_t FCompressor = 0;
  TBinaryData FConfiguration;
  std::int32_t FFileNumberOffset = 0;
  std::int32_t FKeyFrames = kDefaultKeyFrames;
  std::int32_t FQuality = kDefaultQuality;
  bool FSaveLayers = false;
  bool FSaveTransparency = false;
};

}  // namespace zt
