/*
 * Loads picture files into the pixels of an ISystemImage. ImportImageFile asks the importers in
 * order: false passes the file on to the next one, true ends the search, and an exception ends it
 * with an error. An importer sets the image's size before it writes pixels, with row 0 at the top,
 * so a read that fails half way can leave a partly filled image.
 */
#include "compiler/runtime/ImageImporters.h"

#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/images/ImageError.h"
#include "foundation/streams/Stream.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

constexpr std::int64_t kBitmapFileHeaderSize = 14;
constexpr std::int64_t kBitmapInfoHeaderSize = 40;

const char* const kUnsupportedBitmap = "Only uncompressed 24-bit or 32-bit BMP files are supported";

std::string CouldNotOpen(const std::string& fileName) { return "Could not open image '" + fileName + "'"; }

// Case does not matter, so ".BMP" counts as ".bmp". Without the test for an empty ext, an importer
// with no second extension would claim files that have no extension.
bool HasExtension(const std::string& fileName, const std::string& ext) {
  return !ext.empty() && SameTextAscii(std::filesystem::path(fileName).extension().string(), ext);
}

// The lowest byte comes first: hex 36 04 00 00 reads as 0x436 = 1078. Widening before the shift
// keeps a top byte of 128 or more out of the sign bit of int.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

struct TImporterList {
  std::mutex Lock;
  std::vector<std::unique_ptr<TImageImporter>> Items;
};

TImporterList& Importers() {
  static TImporterList list;
  return list;
}

}  // namespace

bool TBitmapImageImporter::Import(ISystemImage& image, const std::string& fileName) {
  if (!HasExtension(fileName, ".bmp")) return false;
  TFileStream file(fileName, TFileMode::fmOpenRead);
  std::uint8_t fileHeader[kBitmapFileHeaderSize];
  if (file.Read(fileHeader, kBitmapFileHeaderSize) < kBitmapFileHeaderSize || fileHeader[0] != 'B' ||
      fileHeader[1] != 'M') {
    return false;
  }
  std::uint8_t info[kBitmapInfoHeaderSize];
  if (file.Read(info, kBitmapInfoHeaderSize) < kBitmapInfoHeaderSize) throw EImageLoadError(kUnsupportedBitmap);
  const auto width = static_cast<std::int32_t>(ReadU32(info + 4));
  // Read as signed because a BMP stored top row first has a negative height; such files are
  // refused below.
  const auto height = static_cast<std::int32_t>(ReadU32(info + 8));
  const std::uint16_t planes = ReadU16(info + 12);
  const std::uint16_t bitCount = ReadU16(info + 14);
  const std::uint32_t compression = ReadU32(info + 16);
  if (planes != 1 || compression != 0 || width <= 0 || height <= 0 || (bitCount != 24 && bitCount != 32)) {
    throw EImageLoadError(kUnsupportedBitmap);
  }
  // The header's size comes from outside: check it against the limit and the file before allocating anything.
  const std::int64_t bytesPerPixel = bitCount / 8;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and are stored as
  // (9 + 3) / 4 * 4 = 12.
  const std::int64_t rowSize = (width * bytesPerPixel + 3) / 4 * 4;
  const std::int64_t dataOffset = ReadU32(fileHeader + 10);
  // The pixel count is tested first, so rowSize * height is worked out only for sizes within the
  // limit.
  if (std::int64_t{width} * height > kMaxImagePixels || dataOffset + rowSize * height > file.Size()) {
    throw EImageLoadError(CouldNotOpen(fileName));
  }
  image.SetSize(width, height);
  // Going by the offset skips whatever lies between the 40 info bytes read and the pixels, such as
  // the rest of a longer header.
  file.SetPosition(dataOffset);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(rowSize));
  // Rows are stored bottom first.
  for (std::int32_t y = height - 1; y >= 0; --y) {
    file.ReadBuffer(row.data(), rowSize);
    TRGBAColor* pixel = image.GetData() + static_cast<std::size_t>(y) * width;
    for (std::int32_t x = 0; x < width; ++x, ++pixel) {
      const std::uint8_t* p = row.data() + x * bytesPerPixel;
      pixel->B = p[0];
      pixel->G = p[1];
      pixel->R = p[2];
      pixel->A = bytesPerPixel == 4 ? p[3] : 255;
    }
  }
  return true;
}

TGenericImageImporter::TGenericImageImporter(std::string fileExt1, std::string fileExt2,
                                             TGenericImageReaderClass readerClass)
    : FFileExt1(std::move(fileExt1)), FFileExt2(std::move(fileExt2)), FReaderClass(readerClass) {}

bool TGenericImageImporter::Import(ISystemImage& image, const std::string& fileName) {
  if (!HasExtension(fileName, FFileExt1) && !HasExtension(fileName, FFileExt2)) return false;
  std::unique_ptr<TGenericImageReader> reader = FReaderClass(fileName);
  if (!reader->IsValid()) return false;
  image.SetSize(reader->Width(), reader->Height());
  for (std::int32_t y = 0; y < reader->Height(); ++y) {
    reader->ReadLine(image.GetData() + static_cast<std::size_t>(y) * reader->Width());
  }
  return true;
}

void RegisterImporter(std::unique_ptr<TImageImporter> importer) {
  TImporterList& list = Importers();
  std::lock_guard<std::mutex> lock(list.Lock);
  list.Items.push_back(std::move(importer));
}

void ImportImageFile(ISystemImage& image, const std::string& fileName) {
  // Importers stay registered until shutdown: ask them without holding the lock through the file reads.
  std::vector<TImageImporter*> importers;
  {
    TImporterList& list = Importers();
    std::lock_guard<std::mutex> lock(list.Lock);
    // These pointers stay good when the list grows, since growing moves the owning pointers and
    // not the importers themselves.
    for (const auto& importer : list.Items) importers.push_back(importer.get());
  }
  for (TImageImporter* importer : importers) {
    if (importer->Import(image, fileName)) return;
  }
  throw EImageLoadError(CouldNotOpen(fileName));
}

}  // namespace zt
