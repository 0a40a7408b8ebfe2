/*
 * Writes an image as BMP, PNG, JPEG, Targa or TIFF. Each format has a CheckImageSize, which throws
 * for sizes its fields cannot hold, and a WriteImage, which fetches one row at a time with
 * GetImageLine into a reused buffer, writes it and reports progress. Rows arrive as blue, green,
 * red and optionally alpha, which BMP and Targa store as they are, while PNG and TIFF swap red and
 * blue first. TIFF needs a seekable stream: its directory goes out first with empty strip tables,
 * which are overwritten once the strips are written.
 */
#include "document/ImageWriters.h"

#include <cmath>
#include <limits>

#include "document/ByteOrder.h"
#include "document/PackBits.h"
#include "foundation/AnsiCodePage.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/images/JPEGWriter.h"
#include "foundation/images/PNGWriter.h"

namespace zt {

namespace {

constexpr double kMetresPerInch = 39.3701;  // pixels per inch to pixels per metre
constexpr std::int64_t kLimit32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kLimitInt32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kJPEGMaxSide = 65500;   // libjpeg's own limit
constexpr std::int64_t kTargaMaxSide = 65535;  // sizes are 16-bit fields
constexpr std::int32_t kImageWritersRowSlack = 16;         // every row buffer has this much beyond the row

// 14 bytes of file header plus the 40 of the info header; the pixels start right after them.
constexpr std::uint32_t kBitmapHeaderSize = 54;
constexpr std::uint32_t kImageWritersBitmapInfoSize = 40;

std::int32_t PixelSize(bool transparency) { return transparency ? 4 : 3; }

// The vector starts as zeros, which the BMP writer relies on for its row padding.
std::vector<std::uint8_t> RowBuffer(std::int64_t bytes) { return std::vector<std::uint8_t>(bytes + kImageWritersRowSlack); }

// ---- TIFF ----

enum TTiffType : std::uint16_t { ttAscii = 2, ttShort = 3, ttLong = 4, ttRational = 5 };
constexpr std::uint16_t kTiffMagic = 42;
// This tag and the next have names because WriteDirectory asks for the positions of their values
// afterwards.
constexpr std::uint16_t kTagStripOffsets = 273;
constexpr std::uint16_t kTagStripByteCounts = 279;
// The directory follows directly on the 8 bytes of the file header.
constexpr std::uint32_t kTiffDirectoryOffset = 8;
// Keeps three decimals of the resolution: 72.5 is stored as 72500 / 1000.
constexpr std::uint32_t kTiffResolutionDenominator = 1000;
constexpr std::uint16_t kCompressionPackBits = 32773;
constexpr std::uint16_t kPhotometricRGB = 2;
constexpr std::uint16_t kResolutionUnitInch = 2;
constexpr std::uint16_t kExtraSampleUnassociatedAlpha = 2;

// Builds the bytes by shifting, so the order is little-endian on every host, matching the "II"
// mark of the file.
std::vector<std::uint8_t> LE32Bytes(const std::vector<std::uint32_t>& values) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(4 * values.size());
  for (std::uint32_t v : values)
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
  return bytes;
}

std::string TiffDateText(TDateTime created) {
  int year = 0, month = 0, day = 0;
  DecodeDate(created, year, month, day);
  // Rounds the fraction of the day to whole seconds: .5 gives 43200, which is 12:00:00. A time
  // within half a second of midnight would round to 86400 and show hour 24; the remainder turns it
  // into 00:00:00.
  const auto seconds = static_cast<int>(std::llround((created - std::floor(created)) * 86400)) % 86400;
  char text[32];
  // The year is cut to four digits to keep the text at 19 characters, the fixed length of a TIFF
  // date without its terminating zero.
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", year % 10000, month, day, seconds / 3600,
                seconds / 60 % 60, seconds % 60);
  return text;
}

// The one image file directory, written entry by entry. A value of up to four bytes is stored in its entry
// (left-justified); a longer one is written after the directory and the entry holds its offset.
class TTiffDirectory {
 public:
  // The position is taken before the placeholder is written, so Finish can return to it. FOutput
  // is declared first and thus initialized first.
  explicit TTiffDirectory(TStream& output) : FOutput(output), FCountPosition(output.Position()) {
    WriteLE16(FOutput, 0);  // the entry count, known at the end
  }

  // Count is the number of values, not of bytes. TIFF wants entries in ascending order of tag, and
  // nothing is sorted here, so callers have to add them that way.
  void Add(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint8_t> value) {
    WriteLE16(FOutput, tag);
    WriteLE16(FOutput, type);
    WriteLE32(FOutput, count);
    const std::int64_t valuePosition = FOutput.Position();
    // One short takes 2 bytes and is filled up to 4 in its entry; three shorts take 6 and have to
    // go after the directory.
    if (value.size() <= 4) {
      value.resize(4);
      FOutput.WriteBuffer(value.data(), 4);
      // The empty byte list tells Finish that this value is already in place.
      FValues.push_back({tag, valuePosition, {}});
    } else {
      // Placeholder for the offset, which is unknown until all entries are written.
      WriteLE32(FOutput, 0);
      FValues.push_back({tag, valuePosition, std::move(value)});
    }
    ++FCount;
  }
  void AddShorts(std::uint16_t tag, const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values)
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    Add(tag, ttShort, static_cast<std::uint32_t>(values.size()), std::move(bytes));
  }
  void AddLongs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    Add(tag, ttLong, static_cast<std::uint32_t>(values.size()), LE32Bytes(values));
  }
  // Two 32-bit numbers make 8 bytes, so a rational is stored after the directory.
  void AddRational(std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator) {
    Add(tag, ttRational, 1, LE32Bytes({numerator, denominator}));
  }
  // The text in the ANSI code page with its terminating zero.
  void AddAscii(std::uint16_t tag, const std::string& utf8) {
    const std::string ansi = Utf8ToAnsi(utf8);
    std::vector<std::uint8_t> bytes(ansi.begin(), ansi.end());
    // TIFF counts the zero as part of the text, so an empty text still has a count of 1.
    bytes.push_back(0);
    const auto count = static_cast<std::uint32_t>(bytes.size());
    Add(tag, ttAscii, count, std::move(bytes));
  }

  // Writes the next-directory offset 0, then the long values in order (each padded to an even end) with their
  // entries patched, and the entry count.
  void Finish() {
    // To be called once, after the last Add: the long values start where the directory ends.
    WriteLE32(FOutput, 0);
    for (TValue& value : FValues) {
      if (value.Bytes.empty()) continue;
      const std::int64_t position = FOutput.Position();
      FOutput.WriteBuffer(value.Bytes.data(), static_cast<std::int64_t>(value.Bytes.size()));
      // The empty literal supplies its terminating zero as the padding byte.
      if (FOutput.Position() % 2 != 0) FOutput.WriteBuffer("", 1);
      const std::int64_t end = FOutput.Position();
      FOutput.SetPosition(value.Position);
      WriteLE32(FOutput, static_cast<std::uint32_t>(position));
      // From here on ValuePosition returns the place of the value itself instead of that of its
      // offset.
      value.Position = position;
      // Back to the end, where the next long value goes.
      FOutput.SetPosition(end);
    }
    const std::int64_t end = FOutput.Position();
    FOutput.SetPosition(FCountPosition);
    WriteLE16(FOutput, FCount);
    // Leaves the stream behind the last value, where WriteStrips continues.
    FOutput.SetPosition(end);
  }

  // Where the value of Tag lies in the file (in its entry or after the directory); valid after Finish.
  std::int64_t ValuePosition(std::uint16_t tag) const {
    // Returns -1 for a tag that was not added.
    for (const TValue& value : FValues)
      if (value.Tag == tag) return value.Position;
    return -1;
  }

 private:
  struct TValue {
    std::uint16_t Tag;
    std::int64_t Position;            // of the value in the entry, after Finish of a long value its own
    std::vector<std::uint8_t> Bytes;  // a long value until written; empty for a value in its entry
  };

  TStream& FOutput;
  std::int64_t FCountPosition;
  std::vector<TValue> FValues;
  std::uint16_t FCount = 0;
};

std::string ProductName() {
  // Without a configuration manager the name is empty, and the file gets an empty text.
  const TConfigManager* manager = ConfigManager();
  return manager ? manager->ProductName() : std::string();
}

}  // namespace

void CheckExportSize(const TExportImage& image, std::int64_t limit, const char* format) {
  // No image passes a limit of 0, so callers use that to raise the same error after a test of
  // their own.
  if (image.Width() >= 1 && image.Height() >= 1 && image.Width() <= limit && image.Height() <= limit) return;
  throw EExportError("Cannot export an image of " + std::to_string(image.Width()) + " x " +
                     std::to_string(image.Height()) + " pixels as " + format);
}

// Rows of a bitmap are filled up to a multiple of 4 bytes: a width of 5 needs 15 and takes 16, a
// width of 4 needs 12 and takes 12.
std::int64_t BitmapStride(std::int32_t width) { return (3 * static_cast<std::int64_t>(width) + 3) & ~std::int64_t{3}; }

// Rounded to the nearest whole number: 72 pixels per inch are 2834.6 per metre and give 2835.
std::uint32_t PixelsPerMetre(double resolution) {
  return static_cast<std::uint32_t>(std::llrint(resolution * kMetresPerInch));
}

// Size is the distance between pixels, 3 or 4; a fourth byte, the alpha, stays where it is.
void SwapRedBlue(std::uint8_t* line, std::int32_t count, std::int32_t size) {
  for (std::int32_t i = 0; i < count; ++i, line += size) std::swap(line[0], line[2]);
}

// ---- BMP ----

void TExportBitmapImage::CheckImageSize() const {
  CheckExportSize(*this, kLimitInt32, "bitmap");
  // 40000 x 40000 pixels pass the first check, but their 4.8 billion bytes do not fit the field.
  if (kBitmapHeaderSize + BitmapStride(Width()) * Height() > kLimit32)
    CheckExportSize(*this, 0, "bitmap");  // the file size field has 32 bits
}

void TExportBitmapImage::WriteImage(TStream& output) {
  const std::int64_t stride = BitmapStride(Width());
  const auto imageSize = static_cast<std::uint32_t>(stride * Height());
  output.WriteBuffer("BM", 2);
  WriteLE32(output, kBitmapHeaderSize + imageSize);
  WriteLE32(output, 0);
  WriteLE32(output, kBitmapHeaderSize);
  WriteLE32(output, kImageWritersBitmapInfoSize);
  WriteLE32(output, static_cast<std::uint32_t>(Width()));
  // A positive height means that the bottom row comes first, which is why the loop below runs from
  // the last row up.
  WriteLE32(output, static_cast<std::uint32_t>(Height()));
  // One plane of 24 bits per pixel, followed by 0 for no compression.
  WriteLE16(output, 1);
  WriteLE16(output, 24);
  WriteLE32(output, 0);
  WriteLE32(output, imageSize);
  WriteLE32(output, PixelsPerMetre(Resolution()));
  WriteLE32(output, PixelsPerMetre(Resolution()));
  WriteLE32(output, 0);
  WriteLE32(output, 0);
  std::vector<std::uint8_t> row = RowBuffer(stride);  // zeros: the padding stays zero
  for (std::int32_t y = Height() - 1; y >= 0; --y) {
    GetImageLine(y, row.data(), false);
    output.WriteBuffer(row.data(), stride);
    // y counts down, so Height() - y is the number of rows written, and the last row reports 1.
    SetFileProgress(static_cast<double>(Height() - y) / Height());
  }
}

// ---- PNG ----

void TExportPNGImage::CheckImageSize() const { CheckExportSize(*this, kLimitInt32, "PNG"); }

void TExportPNGImage::WriteImage(TStream& output) {
  TPNGWriteSettings settings;
  settings.Width = Width();
  settings.Height = Height();
  settings.Author = Author();
  settings.Comments = Comments();
  settings.Title = Title();
  settings.Created = Created();
  settings.Gamma = Gamma();
  settings.Resolution = Resolution();
  settings.SaveTransparency = Settings().SaveTransparency();
  settings.Workers = Workers();
  TPNGWriter writer(output, settings);
  // Row size and GetImageLine have to follow the same transparency setting as the writer, or the
  // pixels would be read with the wrong spacing.
  const std::int32_t pixelSize = PixelSize(settings.SaveTransparency);
  std::vector<std::uint8_t> row = RowBuffer(std::int64_t{pixelSize} * Width());
  for (std::int32_t y = 0; y < Height(); ++y) {
    GetImageLine(y, row.data(), settings.SaveTransparency);
    // PNG stores red first.
    SwapRedBlue(row.data(), Width(), pixelSize);
    writer.WriteLine(row.data());
    SetFileProgress(static_cast<double>(y + 1) / Height());
  }
  // Comes after the last row, to complete the file.
  writer.Finish();
}

// ---- JPEG ----

void TExportJPEGImage::CheckImageSize() const { CheckExportSize(*this, kJPEGMaxSide, "JPEG"); }

void TExportJPEGImage::WriteImage(TStream& output) {
  TJPEGWriter writer(output);
  // The size and quality are set before the first row is passed on.
  writer.SetWidth(Width());
  writer.SetHeight(Height());
  writer.SetQuality(Settings().Quality());
  std::vector<std::uint8_t> row = RowBuffer(3 * std::int64_t{Width()});
  for (std::int32_t y = 0; y < Height(); ++y) {
    // JPEG has no alpha, so rows are requested with 3 bytes per pixel. They go to the writer
    // unswapped, in blue, green, red order.
    GetImageLine(y, row.data(), false);
    writer.WriteLine(row.data());
    SetFileProgress(static_cast<double>(y + 1) / Height());
  }
  writer.Finish();
}

// ---- Targa ----

void TExportTargaImage::CheckImageSize() const { CheckExportSize(*this, kTargaMaxSide, "Targa"); }

void TExportTargaImage::WriteImage(TStream& output) {
  const bool transparency = Settings().SaveTransparency();
  // Type 2 is uncompressed true color. Sizes are stored low byte first, so a width of 800 becomes
  // 32 and 3. The last byte gives the number of alpha bits and, with its origin bits zero, puts
  // the first row at the bottom.
  const std::uint8_t header[18] = {
      0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
      static_cast<std::uint8_t>(Width()), static_cast<std::uint8_t>(Width() >> 8),
      static_cast<std::uint8_t>(Height()), static_cast<std::uint8_t>(Height() >> 8),
      static_cast<std::uint8_t>(transparency ? 32 : 24), static_cast<std::uint8_t>(transparency ? 8 : 0)};
  output.WriteBuffer(header, sizeof header);
  const std::int64_t rowSize = std::int64_t{PixelSize(transparency)} * Width();
  std::vector<std::uint8_t> row = RowBuffer(rowSize);
  for (std::int32_t y = Height() - 1; y >= 0; --y) {
    GetImageLine(y, row.data(), transparency);
    // Targa rows have no padding, so exactly rowSize bytes are written.
    output.WriteBuffer(row.data(), rowSize);
    SetFileProgress(static_cast<double>(Height() - y) / Height());
  }
}

// ---- TIFF ----

void TExportTIFFImage::CheckImageSize() const {
  CheckExportSize(*this, kLimitInt32, "TIFF");
  // Offsets have 32 bits: refuse what could grow beyond them when PackBits gains nothing.
  const std::int64_t worstRow = PackBitsBufferSize(4 * std::int64_t{Width()});
  constexpr std::int64_t kDirectoryAndTexts = 1 << 20;
  // The 8 bytes per row are its two 32-bit entries in the strip tables.
  if (Height() * (worstRow + 8) + kDirectoryAndTexts > kLimit32) CheckExportSize(*this, 0, "TIFF");
}

void TExportTIFFImage::WriteImage(TStream& output) {
  const bool transparency = Settings().SaveTransparency();
  // Has to come first: it sets the two table positions that WriteStrips patches.
  WriteDirectory(output, transparency);
  WriteStrips(output, transparency);
}

void TExportTIFFImage::WriteDirectory(TStream& output, bool transparency) {
  // "II" announces little-endian numbers. Offsets in the file are taken from the stream position,
  // so the output has to stand at 0 here.
  output.WriteBuffer("II", 2);
  WriteLE16(output, kTiffMagic);
  WriteLE32(output, kTiffDirectoryOffset);
  const std::uint16_t samples = transparency ? 4 : 3;
  const auto height = static_cast<std::size_t>(Height());
  const auto resolution = static_cast<std::uint32_t>(std::llrint(Resolution() * kTiffResolutionDenominator));
  TTiffDirectory directory(output);
  // Tags must go up from here to the last one; a new entry belongs at its place in that order.
  directory.AddLongs(256, {static_cast<std::uint32_t>(Width())});
  directory.AddLongs(257, {static_cast<std::uint32_t>(Height())});
  // One value of 8 bits per sample. The parentheses matter: braces would make a list of the two
  // numbers.
  directory.AddShorts(258, std::vector<std::uint16_t>(samples, 8));
  directory.AddShorts(259, {kCompressionPackBits});
  directory.AddShorts(262, {kPhotometricRGB});
  directory.AddLongs(kTagStripOffsets, std::vector<std::uint32_t>(height));  // filled in after the strips
  directory.AddShorts(277, {samples});
  // One row per strip, which is why both strip tables have as many entries as the image has rows.
  directory.AddLongs(278, {1});
  directory.AddLongs(kTagStripByteCounts, std::vector<std::uint32_t>(height));
  directory.AddRational(282, resolution, kTiffResolutionDenominator);
  directory.AddRational(283, resolution, kTiffResolutionDenominator);
  directory.AddShorts(296, {kResolutionUnitInch});
  directory.AddAscii(305, ProductName());
  directory.AddAscii(306, TiffDateText(Created()));
  directory.AddAscii(315, Author());
  // Describes the fourth sample, so it appears only if there is one.
  if (transparency) directory.AddShorts(338, {kExtraSampleUnassociatedAlpha});
  directory.AddAscii(33432, Comments());
  directory.Finish();
  // With a single row the table fits into its entry and this is a position inside the directory;
  // otherwise it lies behind it. WriteStrips can patch both in the same way.
  FStripOffsetsPosition = directory.ValuePosition(kTagStripOffsets);
  FStripByteCountsPosition = directory.ValuePosition(kTagStripByteCounts);
}

void TExportTIFFImage::WriteStrips(TStream& output, bool transparency) {
  const std::int32_t pixelSize = PixelSize(transparency);
  const std::int64_t rowSize = std::int64_t{pixelSize} * Width();
  std::vector<std::uint8_t> row = RowBuffer(rowSize);
  std::vector<std::uint8_t> packed(PackBitsBufferSize(rowSize));
  FStripOffsets.assign(Height(), 0);
  FStripByteCounts.assign(Height(), 0);
  for (std::int32_t y = 0; y < Height(); ++y) {
    // Taken before the row is written, as this is where its strip starts.
    FStripOffsets[y] = static_cast<std::uint32_t>(output.Position());
    GetImageLine(y, row.data(), transparency);
    SwapRedBlue(row.data(), Width(), pixelSize);
    // Each row is packed on its own, as every strip has to be decodable alone.
    const std::int64_t length = PackBits(packed.data(), row.data(), rowSize);
    FStripByteCounts[y] = static_cast<std::uint32_t>(length);
    output.WriteBuffer(packed.data(), length);
    // Makes the next strip start at an even offset; the padding is not part of the byte count.
    if (output.Position() % 2 != 0) output.WriteBuffer("", 1);
    SetFileProgress(static_cast<double>(y + 1) / Height());
  }
  const std::int64_t end = output.Position();
  for (const auto& [position, table] :
       {std::pair{FStripOffsetsPosition, &FStripOffsets}, std::pair{FStripByteCountsPosition, &FStripByteCounts}}) {
    const std::vector<std::uint8_t> bytes = LE32Bytes(*table);
    // The tables have the same number of entries as the zeros written by WriteDirectory, so they
    // cover those exactly and overwrite nothing else.
    output.SetPosition(position);
    output.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  // Leaves the stream at the end of the file instead of inside the directory data.
  output.SetPosition(end);
}

}  // namespace zt
