#include "foundation/images/PNGWriter.h"

#include "foundation/streams/Checksum.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/images/ImageError.h"
#include "foundation/images/PNGFormat.h"
#include "foundation/ProgramVersion.h"
#include "foundation/TextConversion.h"
#include "foundation/streams/ZlibStream.h"

#include <algorithm>
#include <cmath>

namespace zt {

namespace {

// Metres per inch, as the resolution chunk counts pixels per metre.
constexpr double kInchesPerMetre = 39.3701;
constexpr std::uint8_t kUnitMetre = 1;
constexpr char32_t kLatin1Last = 0xFF;

// Rounds a setting to a positive 31-bit value for a chunk, or raises what describes it.
std::uint32_t ChunkValue(double value, const char* what) {
  const double rounded = std::nearbyint(value);
  if (!(rounded >= 0 && rounded <= png::kMaxChunkLength)) throw EImageError(std::string("Invalid PNG ") + what);
  return static_cast<std::uint32_t>(rounded);
}

// Decodes UTF-8 text into code points. A byte that does not start a valid sequence is taken as the Latin-1
// character of that value, so text from elsewhere is kept rather than lost. NUL characters are dropped: the
// format uses them as separators.
std::u32string DecodeText(const std::string& text) {
  // Smallest code point of a sequence with 1, 2 or 3 continuation bytes (shorter forms are overlong).
  static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
  std::u32string result;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    const int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    char32_t code = c;
    std::size_t length = 1;
    if (extra > 0 && i + extra < n) {
      char32_t value = c & (0x3F >> extra);
      int k = 1;
      for (; k <= extra && (p[i + k] & 0xC0) == 0x80; ++k) value = (value << 6) | (p[i + k] & 0x3F);
      if (k > extra && value >= kMinimum[extra] && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
        code = value;
        length += extra;
      }
    }
    i += length;
    if (code != 0) result.push_back(code);
  }
  return result;
}

void AppendUTF8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The configuration's product name and version; before the configuration exists (tools, tests) the same text
// from the program information, which the configuration takes it from.
std::string SoftwareText() {
  const TConfigManager* config = ConfigManager();
  return config ? config->ProductName() : ProgramInformation().NameAndVersion();
}

// Writes one chunk: length, type, data and the CRC-32 of type and data.
void WriteChunk(TStream& stream, const char* type, const std::uint8_t* data, std::size_t length) {
  std::uint8_t header[8];
  png::PutBigEndian32(header, static_cast<std::uint32_t>(length));
  std::copy_n(type, 4, header + 4);
  // Only continue the CRC over data that is there: UpdateCRC32 of no data at all is 0, not the CRC so far.
  std::uint32_t crcValue = UpdateCRC32(0, header + 4, 4);
  if (length > 0) crcValue = UpdateCRC32(crcValue, data, static_cast<std::int64_t>(length));
  std::uint8_t crc[4];
  png::PutBigEndian32(crc, crcValue);
  stream.WriteBuffer(header, sizeof header);
  stream.WriteBuffer(data, static_cast<std::int64_t>(length));
  stream.WriteBuffer(crc, sizeof crc);
}

}  // namespace

// Where the compressor writes: every block it emits becomes IDAT chunks of at most kMaxDataChunkLength bytes,
// so no image is too large for the format's chunk length and nothing needs to be patched afterwards.
class TPNGWriter::TDataChunkStream : public TStream {
 public:
  explicit TDataChunkStream(TStream& dest) : FDest(dest) {}

  std::int64_t Read(void*, std::int64_t) override { return 0; }

  std::int64_t Write(const void* buffer, std::int64_t count) override {
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    for (std::int64_t done = 0; done < count;) {
      const std::int64_t length = std::min(count - done, kMaxDataChunkLength);
      WriteChunk(FDest, "IDAT", data + done, static_cast<std::size_t>(length));
      done += length;
    }
    FWritten += count;
    return count;
  }

  // The compressor only asks where it is and returns there.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
    const std::int64_t target = origin == TSeekOrigin::soCurrent ? FWritten + offset : offset;
    if (origin == TSeekOrigin::soEnd || target != FWritten)
      throw EStreamError("Invalid stream operation");
    return FWritten;
  }

 private:
  TStream& FDest;
  std::int64_t FWritten = 0;
};

TPNGWriter::TPNGWriter(TStream& stream, const TPNGWriteSettings& settings) : FStream(stream), FSettings(settings) {
  if (FSettings.Width <= 0 || FSettings.Height <= 0)
    throw EImageError("PNG image size " + std::to_string(FSettings.Width) + " x " + std::to_string(FSettings.Height) +
                      " is not supported");
  WriteHeaderChunks();
  FChunks = std::make_unique<TDataChunkStream>(FStream);
  FCompressor = std::make_unique<TParallelCompressionStream>(TCompressionLevel::clMax, *FChunks, FSettings.Workers);
  const int channels = FSettings.SaveTransparency ? 4 : 3;
  FLine.assign(static_cast<std::size_t>(FSettings.Width) * channels + 1, png::ftNone);
}

TPNGWriter::~TPNGWriter() = default;

void TPNGWriter::WriteHeaderChunks() {
  if (!(FSettings.Gamma > 0)) throw EImageError("Invalid PNG gamma");
  const std::uint32_t gamma = ChunkValue(png::kGammaUnit / FSettings.Gamma, "gamma");
  if (gamma == 0) throw EImageError("Invalid PNG gamma");
  const std::uint32_t pixelsPerMetre = ChunkValue(FSettings.Resolution * kInchesPerMetre, "resolution");

  FStream.WriteBuffer(png::kSignature.data(), png::kSignature.size());

  std::uint8_t header[png::kHeaderLength] = {};
  png::PutBigEndian32(header, static_cast<std::uint32_t>(FSettings.Width));
  png::PutBigEndian32(header + 4, static_cast<std::uint32_t>(FSettings.Height));
  header[8] = png::kBitDepth;
  header[9] = FSettings.SaveTransparency ? png::kColorTypeRGBA : png::kColorTypeRGB;
  WriteChunk(FStream, "IHDR", header, sizeof header);

  std::uint8_t gammaData[4];
  png::PutBigEndian32(gammaData, gamma);
  WriteChunk(FStream, "gAMA", gammaData, sizeof gammaData);

  std::uint8_t physical[9];
  png::PutBigEndian32(physical, pixelsPerMetre);
  png::PutBigEndian32(physical + 4, pixelsPerMetre);
  physical[8] = kUnitMetre;
  WriteChunk(FStream, "pHYs", physical, sizeof physical);

  std::string comments = FSettings.Comments;
  std::erase(comments, '\n');
  WriteTextChunk("Title", FSettings.Title);
  WriteTextChunk("Author", FSettings.Author);
  WriteTextChunk("Creation Time", DateToLongText(FSettings.Created.value_or(Now())));
  WriteTextChunk("Software", SoftwareText());
  WriteTextChunk("Comment", comments);
}

// tEXt holds Latin-1; text that does not fit goes into an iTXt chunk as UTF-8 instead of being garbled.
void TPNGWriter::WriteTextChunk(const std::string& keyword, const std::string& text) {
  const std::u32string codes = DecodeText(text);
  const bool latin1 = std::all_of(codes.begin(), codes.end(), [](char32_t c) { return c <= kLatin1Last; });
  std::string data = keyword;
  data.push_back('\0');
  if (latin1) {
    for (const char32_t c : codes) data.push_back(static_cast<char>(c));
  } else {
    // Compression flag and method 0, then an empty language tag and translated keyword.
    data.append(4, '\0');
    for (const char32_t c : codes) AppendUTF8(data, c);
  }
  WriteChunk(FStream, latin1 ? "tEXt" : "iTXt", reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
}

void TPNGWriter::WriteLine(const void* data) {
  if (FLinesWritten >= FSettings.Height)
    throw EWriteError("PNG image has only " + std::to_string(FSettings.Height) + " lines");
  std::copy_n(static_cast<const std::uint8_t*>(data), FLine.size() - 1, FLine.begin() + 1);
  FCompressor->WriteBuffer(FLine.data(), static_cast<std::int64_t>(FLine.size()));
  ++FLinesWritten;
}

void TPNGWriter::Finish() {
  if (FLinesWritten < FSettings.Height)
    throw EWriteError("Incomplete PNG image: " + std::to_string(FLinesWritten) + " of " +
                      std::to_string(FSettings.Height) + " lines written");
  FCompressor->Finish();
  WriteChunk(FStream, "IEND", nullptr, 0);
}

}  // namespace zt
