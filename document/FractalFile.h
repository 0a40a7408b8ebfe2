#pragma once
// Fractal files (.zfr): a whole document with its calculation state, so that opening one shows its image at once
// and a stopped calculation goes on. All numbers little-endian, offsets from the start of the file:
//
//   0  header (64 bytes, TFractalFileHeader)
//   64 the parameter text: one uncompressed entry in the entry-file form, Windows-1252, named after the caption
//      and written with relative file names
//   .. the resume state of every layer, in the order of the document's flat item list (groups have none)
//   .. for every layer in the same order, one zlib stream holding the layer image, up to the end of the file
//
// TFractalWriter writes a document through the safe save (the previous file stays until the new one is
// complete); TFractalReader replaces a document's content by a file as one undo step; ReadFractalFileEntry gives
// the browser the parameter text alone. A file is outside input: every offset, size and count of its header is
// checked against the file and against the document its parameter text makes, and every image must inflate to
// exactly the bytes of its layer's image.
//
// User-interface thread.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/TextConversion.h"

namespace zt {

class TEntryReader;
class TPersistentFractal;
class TStream;

// A fractal file that cannot be read or written; the message names the file.
class EFractalFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TFractalFileHeader {
  static constexpr std::int32_t kSize = 64;
  static constexpr std::int32_t kVersion = 1;
  // Written; read only with a version up to kVersion.
  static constexpr std::string_view kMagic = "Zentrovarium";
  // Read with any version.
  static constexpr std::string_view kMagicAnyVersion = "ZENTROVARIUM";
  static constexpr std::size_t kMagicLength = 12;

  std::array<char, kMagicLength> Magic{};
  std::int32_t Version = 0;
  std::int32_t ParamOffset = 0;
  std::int32_t ParamSize = 0;
  std::int32_t ResumeOffset = 0;
  std::int32_t ResumeSize = 0;
  std::int32_t ImageOffset = 0;
  // In layer pixels: the document's size times its anti-aliasing scale.
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  // Layers only; groups are not counted.
  std::int32_t LayerCount = 0;
  // Calculation time spent so far, in days.
  TDateTime Elapsed = 0;

  // A header of this program's magic and version with everything else zero.
  static TFractalFileHeader Create();
  // kSize bytes; EReadError when the stream ends before.
  static TFractalFileHeader Read(TStream& stream);
  void Write(TStream& stream) const;

  // Either magic, whatever the version.
  bool HasMagic() const;
  // A magic and version this program reads.
  bool IsSupported() const;
  // Every region lies inside a file of FileSize bytes, in the order the writer puts them, and the counts and
  // the calculation time are possible.
  bool IsConsistent(std::int64_t fileSize) const;
};

// A stream position or size as a header field; EFractalFileError naming FileName when it does not fit the
// header's 32 bits.
std::int32_t FractalFileField(std::int64_t value, const std::string& fileName);

// Reads or writes one fractal file for one document, which it does not own.
class TFractalFiler {
 public:
  TFractalFiler(TPersistentFractal& fractal, std::string fileName)
      : FFileName(std::move(fileName)), FFractal(fractal) {}
  virtual ~TFractalFiler() = default;
  TFractalFiler(const TFractalFiler&) = delete;
  TFractalFiler& operator=(const TFractalFiler&) = delete;

  virtual void Execute() = 0;

  const std::string& FileName() const { return FFileName; }
  TPersistentFractal& Fractal() const { return FFractal; }

 private:
  std::string FFileName;
  TPersistentFractal& FFractal;
};

class TFractalReader : public TFractalFiler {
 public:
  using TFractalFiler::TFractalFiler;

  // Replaces the document's content by the file in one update bracket named "Open Fractal". Failures raise
  // EFractalFileError ("Could not read '%s'. The file is corrupted", "Could not decompress '%s'. The file is
  // corrupted", "Could not open '%s'"); errors of the parameter text propagate as they are. The document then
  // keeps what was loaded up to the failure.
  void Execute() override;

 private:
  void ReadLayers(TStream& stream, const TFractalFileHeader& header);
};

class TFractalWriter : public TFractalFiler {
 public:
  using TFractalFiler::TFractalFiler;

  // Writes the file; the document's calculation stops meanwhile and is resumed afterwards, also on failure.
  // Failures raise EFractalFileError ("Could not write to '%s'. The destination drive may be full", "Could not
  // create '%s'", or that the file would be too large for its header) and leave a previous file of the name as
  // it was.
  void Execute() override;

 private:
  void Write(TStream& stream);
};

// The parameter text of a fractal file as the only entry of a collection, titled after the file name; nullptr
// when the file cannot be read or has neither magic (the version is not looked at).
std::unique_ptr<TEntryReader> ReadFractalFileEntry(const std::string& fileName);

}  // namespace zt
