#pragma once
// Reads 8-bit RGB and RGBA PNG images line by line: all five PNG filters, image data over any number of IDAT
// chunks, and the gAMA chunk (colour samples are corrected to the program's gamma of 2.2; alpha is kept as it
// is). Other PNG kinds (grey, palette, other bit depths, interlaced) give a reader that is not valid; malformed
// data raises EImageError "Invalid PNG file", a stream error or a decompression error. Chunk CRCs are not
// checked.

#include "foundation/images/GenericImageReader.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zt {

class TDecompressionStream;
class TPNGChunkStream;

class TPNGReader : public TGenericImageReader {
 public:
  explicit TPNGReader(const std::string& fileName);
  explicit TPNGReader(std::unique_ptr<TStream> stream);
  ~TPNGReader() override;

  static std::unique_ptr<TGenericImageReader> Open(const std::string& fileName);

  void ReadLine(TRGBAColor* line) override;

 private:
  void ReadHeader();
  // Reads the next chunk's length and type at FNextPosition and moves FNextPosition past the chunk.
  void ReadChunkHeader();
  void StartImageData();
  void NextImageDataChunk();
  void Unfilter(std::uint8_t filter, std::uint8_t* samples);

  std::vector<std::uint8_t> FBuffer;  // one raw line: filter byte and samples
  std::int32_t FChannels = 3;
  std::uint32_t FChunkLength = 0;
  std::unique_ptr<TPNGChunkStream> FChunkStream;
  std::array<char, 4> FChunkType{};
  std::unique_ptr<TDecompressionStream> FDecompressor;
  double FGammaCorrection = 1.0;  // exponent applied to colour samples
  std::array<std::uint8_t, 256> FGammaTable{};
  std::int64_t FNextPosition = 0;  // file position of the next chunk header
  std::vector<std::uint8_t> FPriorLine;
};

}  // namespace zt
