/*
 * Builds a 24-bit bitmap in memory from rows supplied by a callback and offers it to the clipboard
 * in two encodings. MakePackedBitmap writes the header and the rows; BitmapFile puts a file header
 * in front of them. SetClipboardBitmap reads the width and height back out of the packed header,
 * so it needs a string laid out exactly as MakePackedBitmap makes it.
 */
#include "shell/desktop/ClipboardBitmap.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <memory>

#include "document/ImageWriters.h"
#include "shell/desktop/ClipboardManager.h"

namespace zt {
namespace {

// Writes the low Size bytes of Value, lowest first, whatever the byte order of the machine: 300 in
// four bytes becomes 2C 01 00 00. The string must already reach past offset + size, since nothing
// is appended here.
void PutLittleEndian(std::string& bytes, std::size_t offset, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string MakePackedBitmap(std::int32_t width, std::int32_t height, double dotsPerInch,
                             const TBitmapRowReader& readRow) {
  const std::int64_t rowSize = BitmapStride(width);
  const std::int64_t imageSize = rowSize * height;
  // The sizes are 64-bit so that a large picture is refused instead of wrapping: 30000 x 30000
  // needs 2,700,000,000 bytes of rows, which passes the limit of 2,147,483,647. The test stands
  // before the allocation and the first call of the reader.
  if (width <= 0 || height <= 0 || kBitmapFileHeaderSize + kBitmapInfoHeaderSize + imageSize > kMaxBitmapFileSize)
    throw EClipboardError(kClipboardImageTooLargeMessage);
  std::string bitmap(static_cast<std::size_t>(kBitmapInfoHeaderSize + imageSize), '\0');
  const std::uint32_t resolution = PixelsPerMetre(dotsPerInch);
  PutLittleEndian(bitmap, 0, kBitmapInfoHeaderSize, 4);
  PutLittleEndian(bitmap, 4, static_cast<std::uint32_t>(width), 4);
  PutLittleEndian(bitmap, 8, static_cast<std::uint32_t>(height), 4);
  PutLittleEndian(bitmap, 12, 1, 2);   // planes
  PutLittleEndian(bitmap, 14, 24, 2);  // bits per pixel
  PutLittleEndian(bitmap, 20, static_cast<std::uint32_t>(imageSize), 4);
  PutLittleEndian(bitmap, 24, resolution, 4);
  PutLittleEndian(bitmap, 28, resolution, 4);
  // Rows are read into a zero-filled buffer of their padded size, so that the padding stays zero whatever the
  // reader writes beyond the pixels.
  std::string line(static_cast<std::size_t>(rowSize), '\0');
  auto* target = bitmap.data() + kBitmapInfoHeaderSize;
  for (std::int32_t y = height - 1; y >= 0; --y, target += rowSize) {
    readRow(y, reinterpret_cast<std::uint8_t*>(line.data()));
    std::copy_n(line.data(), 3 * static_cast<std::size_t>(width), target);
  }
  return bitmap;
}

std::string BitmapFile(const std::string& packedBitmap) {
  std::string file(kBitmapFileHeaderSize, '\0');
  file[0] = 'B';
  file[1] = 'M';
  PutLittleEndian(file, 2, static_cast<std::uint32_t>(kBitmapFileHeaderSize + packedBitmap.size()), 4);
  // The pixels start after both headers, at byte 14 + 40 = 54.
  PutLittleEndian(file, 10, kBitmapFileHeaderSize + kBitmapInfoHeaderSize, 4);
  return file + packedBitmap;
}

void SetClipboardBitmap(const std::string& packedBitmap) {
  const std::string file = BitmapFile(packedBitmap);
  const auto* header = reinterpret_cast<const std::uint8_t*>(packedBitmap.data());
  // Undoes PutLittleEndian: the bytes 2C 01 00 00 give 300 again.
  const auto field = [header](int offset) {
    return static_cast<int>(header[offset] | header[offset + 1] << 8 | header[offset + 2] << 16 | header[offset + 3] << 24);
  };
  const int width = field(4);
  const int height = field(8);
  // The rows as they are stored (bottom-up, blue first), turned upright for the PNG.
  const QImage bottomUp(header + kBitmapInfoHeaderSize, width, height, static_cast<qsizetype>(BitmapStride(width)),
                        QImage::Format_BGR888);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  bottomUp.mirrored().save(&buffer, "PNG");
  auto data = std::make_unique<QMimeData>();
  data->setData("image/bmp", QByteArray(file.data(), static_cast<qsizetype>(file.size())));
  data->setData("image/png", png);
  // The clipboard takes ownership of the data, hence release().
  QGuiApplication::clipboard()->setMimeData(data.release());
}

}  // namespace zt
