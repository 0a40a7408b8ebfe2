#pragma once
// Common base of the line-by-line image readers (PNG, JPEG) that the formula language's image objects use.
// A reader owns its input stream, knows the image size and whether lines can be read, and delivers one line
// of 32-bit colours at a time, top to bottom. A reader belongs to one thread at a time.

#include "foundation/Color.h"
#include "foundation/images/ImageError.h"
#include "foundation/streams/Stream.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zt {

class TGenericImageReader {
 public:
  // Opens the file for reading; a missing file raises EFOpenError. The derived reader parses the header.
  explicit TGenericImageReader(const std::string& fileName);
  // Reads from a stream the reader takes over, e.g. image data built into the program.
  explicit TGenericImageReader(std::unique_ptr<TStream> stream);
  TGenericImageReader(const TGenericImageReader&) = delete;
  TGenericImageReader& operator=(const TGenericImageReader&) = delete;
  virtual ~TGenericImageReader();

  std::int32_t Height() const { return FHeight; }
  bool IsValid() const { return FIsValid; }
  std::int32_t Width() const { return FWidth; }

  // Delivers the next line: Width() colours (blue, green, red, alpha). Only for a valid reader.
  virtual void ReadLine(TRGBAColor* line) = 0;

 protected:
  TStream& Stream() { return *FStream; }
  // Takes the image size; raises EImageError naming the format when it is empty, wider than kMaxImageWidth or
  // beyond kMaxImagePixels. Readers call it before they allocate anything for the image.
  void SetSize(std::int64_t width, std::int64_t height, const char* format);
  void SetValid(bool valid) { FIsValid = valid; }

 private:
  std::int32_t FHeight = 0;
  bool FIsValid = false;
  std::unique_ptr<TStream> FStream;
  std::int32_t FWidth = 0;
};

// What an image object registers per file extension: makes a reader for a file.
using TGenericImageReaderClass = std::unique_ptr<TGenericImageReader> (*)(const std::string& fileName);

}  // namespace zt
