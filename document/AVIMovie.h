#pragma once
// Animations as one AVI file with a single video stream: every frame from BeginFrame to EndFrame pulled row by row
// from the provider, stored as uncompressed 24-bit bottom-up frames (compressor 0) or as Motion JPEG frames at
// Settings().Quality() (compressor 'MJPG', every frame a key frame). The compressor configuration is kept in the
// settings and not used.

#include <cstdint>

#include "document/ExportImage.h"

namespace zt {

// The four-character code of a compressor as the settings store it.
constexpr std::uint32_t FourCharacterCode(const char (&code)[5]) {
  return static_cast<std::uint8_t>(code[0]) | static_cast<std::uint8_t>(code[1]) << 8 |
         static_cast<std::uint8_t>(code[2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24;
}
inline constexpr std::uint32_t kMotionJPEGCompressor = FourCharacterCode("MJPG");

class TExportAVIMovie : public TExportImage {
 public:
  // A frame's pixel data must fit a RIFF part of the file.
  static constexpr std::int64_t kMaxFrameSize = std::int64_t{1} << 29;
  static constexpr std::int32_t kScale = 1024;  // the frame rate is Round(1024 x FramesPerSecond) / 1024

  using TExportImage::TExportImage;

 protected:
  void CheckImageSize() const override;
  void DoExport() override;

 private:
  void WriteFrames(TStream& output);
};

}  // namespace zt
