#pragma once
// The flat image formats: BMP, PNG, JPEG, Targa and TIFF. Each writes one complete image into the output stream
// its sequence opened, asking the provider for every merged row it needs and holding one row at a time.

#include <cstdint>
#include <vector>

#include "document/ExportImage.h"

namespace zt {

// 24-bit, rows bottom to top, each padded to four bytes; never transparent.
class TExportBitmapImage : public TExportImageSequence {
 public:
  using TExportImageSequence::TExportImageSequence;

 protected:
  void CheckImageSize() const override;
  void WriteImage(TStream& output) override;
};

// Through the foundation's PNG writer, with the texts, gamma and resolution of the export.
class TExportPNGImage : public TExportImageSequence {
 public:
  using TExportImageSequence::TExportImageSequence;

 protected:
  void CheckImageSize() const override;
  void WriteImage(TStream& output) override;
};

// Through the foundation's JPEG writer at Settings().Quality(); never transparent.
class TExportJPEGImage : public TExportImageSequence {
 public:
  using TExportImageSequence::TExportImageSequence;

 protected:
  void CheckImageSize() const override;
  void WriteImage(TStream& output) override;
};

// Uncompressed true colour, 24 or 32 bits, rows bottom to top.
class TExportTargaImage : public TExportImageSequence {
 public:
  using TExportImageSequence::TExportImageSequence;

 protected:
  void CheckImageSize() const override;
  void WriteImage(TStream& output) override;
};

// Little-endian, RGB or RGBA, one PackBits strip per row.
class TExportTIFFImage : public TExportImageSequence {
 public:
  using TExportImageSequence::TExportImageSequence;

 protected:
  void CheckImageSize() const override;
  void WriteImage(TStream& output) override;

 private:
  void WriteDirectory(TStream& output, bool transparency);
  void WriteStrips(TStream& output, bool transparency);

  std::vector<std::uint32_t> FStripOffsets;
  std::vector<std::uint32_t> FStripByteCounts;
  std::int64_t FStripOffsetsPosition = 0;      // where the offsets go: a table, or the entry of a one-row image
  std::int64_t FStripByteCountsPosition = 0;
};

// Raises EExportError "Cannot export an image of W x H pixels as FORMAT" unless 1 <= Width, Height <= Limit.
void CheckExportSize(const TExportImage& image, std::int64_t limit, const char* format);

// The bytes of a 24-bit bitmap row: three a pixel, padded to a multiple of four.
std::int64_t BitmapStride(std::int32_t width);
// Pixels per inch as a bitmap's pixels per metre.
std::uint32_t PixelsPerMetre(double resolution);

// Exchanges the first and third byte of every pixel of Count pixels of Size bytes (blue, green, red to red,
// green, blue).
void SwapRedBlue(std::uint8_t* line, std::int32_t count, std::int32_t size);

}  // namespace zt
