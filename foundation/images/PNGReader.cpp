/*
 * Decodes 8-bit RGB and RGBA PNG images one line at a time. Construction walks the chunks up to
 * the first IDAT and sets up decompression there. ReadLine then pulls a filtered line from the
 * decompressor, which reads through the chunk stream, which in turn calls back into the reader for
 * a further chunk. Lines come strictly in order, because undoing a filter may need the line
 * before.
 */
#include "foundation/images/PNGReader.h"

#include "foundation/images/PNGFormat.h"
#include "foundation/streams/ZlibStream.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace zt {

namespace {

[[noreturn]] void RaiseInvalid() { throw EImageError("Invalid PNG file"); }

}  // namespace

// A read-only window on the source stream over the data of the image data chunks. When the decompressor wants
// more than the current chunk holds, NextChunk moves the window on to the next chunk (or raises); its positions
// continue across chunks, so the decompressor never notices the chunk boundaries.
class TPNGChunkStream : public TStream {
 public:
  TPNGChunkStream(TStream& source, std::int64_t length, std::function<void()> nextChunk)
      : FSource(source), FNextChunk(std::move(nextChunk)) {
    Initialize(length);
  }

  // The window now ends length bytes after its current position, which maps to the source's current one.
  void Initialize(std::int64_t length) {
    // The source must stand at the chunk's first data byte. Example: data at 41 with length 100
    // gives start 41 and end 100. If the next chunk's data begins at 153, the start becomes 153 -
    // 100 = 53, so position 100 maps to 153.
    FSourceStart = FSource.Position() - FPosition;
    FLength = FPosition + length;
  }

  std::int64_t Read(void* buffer, std::int64_t count) override {
    // The loop below, rather than a single call, copes with empty IDAT chunks, which leave the
    // window still used up.
    if (count <= 0) return 0;
    while (FPosition >= FLength) FNextChunk();
    // Reading chunk headers moves the same source, so its position is set anew for every read.
    FSource.SetPosition(FSourceStart + FPosition);
    const std::int64_t read = FSource.Read(buffer, std::min(count, FLength - FPosition));
    if (read <= 0) RaiseInvalid();  // the file ends inside the chunk
    FPosition += read;
    return read;
  }

  std::int64_t Write(const void*, std::int64_t) override { return 0; }

  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = FPosition;
    if (origin == TSeekOrigin::soEnd) base = FLength;
    if (base + offset < 0) throw EStreamError("Invalid stream position");
    FPosition = base + offset;
    return FPosition;
  }

 private:
  std::int64_t FLength = 0;
  std::int64_t FPosition = 0;
  TStream& FSource;
  std::function<void()> FNextChunk;
  std::int64_t FSourceStart = 0;
};

TPNGReader::TPNGReader(const std::string& fileName) : TGenericImageReader(fileName) { ReadHeader(); }

TPNGReader::TPNGReader(std::unique_ptr<TStream> stream) : TGenericImageReader(std::move(stream)) { ReadHeader(); }

TPNGReader::~TPNGReader() = default;

std::unique_ptr<TGenericImageReader> TPNGReader::Open(const std::string& fileName) {
  return std::make_unique<TPNGReader>(fileName);
}

void TPNGReader::ReadChunkHeader() {
  TStream& stream = Stream();
  stream.SetPosition(FNextPosition);
  std::uint8_t header[8];
  stream.ReadBuffer(header, sizeof header);
  FChunkLength = png::GetBigEndian32(header);
  if (FChunkLength > png::kMaxChunkLength) RaiseInvalid();
  std::copy(header + 4, header + 8, FChunkType.begin());
  // Steps over the data and the 4-byte CRC. An IHDR chunk at 8 puts the next one at 8 + 8 + 13 + 4
  // = 33. The 64-bit sum cannot wrap for large lengths.
  FNextPosition += sizeof header + std::int64_t{FChunkLength} + 4;
}

void TPNGReader::ReadHeader() {
  // Returning early leaves a reader that is not valid, for files that are no PNG or use an
  // unsupported variant; malformed chunks raise instead.
  SetValid(false);
  std::uint8_t signature[png::kSignature.size()];
  if (Stream().Read(signature, sizeof signature) != sizeof signature ||
      !std::equal(png::kSignature.begin(), png::kSignature.end(), signature))
    return;
  FNextPosition = sizeof signature;
  bool haveHeader = false;
  // Chunks of other types need no branch: the next header is sought by position, whatever was read
  // of this one.
  for (;;) {
    ReadChunkHeader();
    if (png::IsType(FChunkType, "IHDR")) {
      if (FChunkLength != png::kHeaderLength) RaiseInvalid();
      std::uint8_t data[png::kHeaderLength];
      Stream().ReadBuffer(data, sizeof data);
      const std::uint8_t depth = data[8], colorType = data[9];
      // The last three bytes are the compression, filter and interlace methods; interlaced images
      // are thus turned away.
      if (depth != png::kBitDepth || (colorType != png::kColorTypeRGB && colorType != png::kColorTypeRGBA) ||
          data[10] != 0 || data[11] != 0 || data[12] != 0)
        return;
      SetSize(png::GetBigEndian32(data), png::GetBigEndian32(data + 4), "PNG");
      FChannels = colorType == png::kColorTypeRGBA ? 4 : 3;
      haveHeader = true;
    } else if (png::IsType(FChunkType, "gAMA")) {
      // The exponent is the inverse of file gamma times display gamma. A stored 100000 means 1.0
      // and gives 1 / 2.2, about 0.45, which lifts a sample of 64 to 136.
      if (FChunkLength < 4) RaiseInvalid();
      std::uint8_t data[4];
      Stream().ReadBuffer(data, sizeof data);
      // A gamma of 0 means nothing (and would divide by zero): treat it as absent.
      if (const std::uint32_t gamma = png::GetBigEndian32(data); gamma != 0)
        FGammaCorrection = 1.0 / (gamma / png::kGammaUnit * png::kDisplayGamma);
    } else if (png::IsType(FChunkType, "IDAT")) {
      // Without IHDR there is no size or channel count to lay out the line buffers.
      if (!haveHeader) RaiseInvalid();
      StartImageData();
      return;
    } else if (png::IsType(FChunkType, "IEND")) {
      return;
    }
  }
}

void TPNGReader::StartImageData() {
  for (int i = 0; i < 256; ++i)
    FGammaTable[i] = FGammaCorrection == 1.0
                         ? static_cast<std::uint8_t>(i)
                         : static_cast<std::uint8_t>(std::nearbyint(255.0 * std::pow(i / 255.0, FGammaCorrection)));
  // The source still stands just behind the IDAT header here, as Initialize requires.
  FChunkStream = std::make_unique<TPNGChunkStream>(Stream(), FChunkLength, [this] { NextImageDataChunk(); });
  FDecompressor = std::make_unique<TDecompressionStream>(*FChunkStream);
  const std::size_t samples = static_cast<std::size_t>(Width()) * FChannels;
  // One extra byte in front holds the line's filter type. The prior line starts as zeros because
  // the format treats the row above the first as zero.
  FBuffer.resize(samples + 1);
  FPriorLine.assign(samples, 0);
  SetValid(true);
}

void TPNGReader::NextImageDataChunk() {
  ReadChunkHeader();
  // Image data must lie in consecutive IDAT chunks; any other type while the decompressor still
  // wants input means it was cut short.
  if (!png::IsType(FChunkType, "IDAT")) RaiseInvalid();
  FChunkStream->Initialize(FChunkLength);
}

void TPNGReader::ReadLine(TRGBAColor* line) {
  if (!IsValid()) RaiseInvalid();
  const std::int64_t size = static_cast<std::int64_t>(FBuffer.size());
  // The compressed data ended inside this line.
  if (FDecompressor->Read(FBuffer.data(), size) != size) RaiseInvalid();

  std::uint8_t* samples = FBuffer.data() + 1;
  Unfilter(FBuffer[0], samples);
  // Saved before the gamma table is applied, since the next line's filter refers to the
  // uncorrected samples. Alpha bypasses the table.
  std::copy(samples, samples + FPriorLine.size(), FPriorLine.begin());

  const std::int32_t width = Width();
  for (std::int32_t x = 0; x < width; ++x, samples += FChannels) {
    line[x].R = FGammaTable[samples[0]];
    line[x].G = FGammaTable[samples[1]];
    line[x].B = FGammaTable[samples[2]];
    line[x].A = FChannels == 4 ? samples[3] : 255;
  }
}

// Works in place from left to right, so samples[i - bpp] is already restored when it is used. Sums
// wrap modulo 256 as the format demands: 200 + 100 gives 44.
void TPNGReader::Unfilter(std::uint8_t filter, std::uint8_t* samples) {
  const std::size_t count = FPriorLine.size();
  const std::size_t bpp = static_cast<std::size_t>(FChannels);
  const std::uint8_t* up = FPriorLine.data();
  switch (filter) {
    case png::ftSub:
      for (std::size_t i = bpp; i < count; ++i) samples[i] += samples[i - bpp];
      break;
    case png::ftUp:
      for (std::size_t i = 0; i < count; ++i) samples[i] += up[i];
      break;
    case png::ftAverage:
      for (std::size_t i = 0; i < bpp; ++i) samples[i] += up[i] >> 1;
      // The sum is formed as int and keeps its ninth bit: (200 + 101) >> 1 is 150.
      for (std::size_t i = bpp; i < count; ++i) samples[i] += (samples[i - bpp] + up[i]) >> 1;
      break;
    case png::ftPaeth:
      for (std::size_t i = 0; i < bpp; ++i) samples[i] += up[i];  // left and corner are 0: Paeth picks up
      for (std::size_t i = bpp; i < count; ++i) {
        const int a = samples[i - bpp], b = up[i], c = up[i - bpp];
        // Distances of a, b and c from the estimate a + b - c, with ties going to a, then b. For a
        // = 10, b = 20, c = 12 they are 8, 2 and 6, so b is added.
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        samples[i] += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      }
      break;
    default:  // none, and unknown types, leave the bytes as they are
      break;
  }
}

}  // namespace zt
