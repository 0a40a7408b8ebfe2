#pragma once
// Writes a JPEG image line by line through libjpeg into a stream. Set Width, Height and Quality, feed Height
// lines of blue, green, red bytes, then call Finish. libjpeg failures raise EWriteError "JPEG Error".

#include "foundation/streams/Stream.h"

#include <cstdint>
#include <memory>

namespace zt {

class TJPEGWriter {
 public:
  // libjpeg's own default on its 1..100 quality scale.
  static constexpr std::int32_t kDefaultQuality = 75;

  // The stream stays the caller's; nothing is written before the first line.
  explicit TJPEGWriter(TStream& stream);
  TJPEGWriter(const TJPEGWriter&) = delete;
  TJPEGWriter& operator=(const TJPEGWriter&) = delete;
  // Frees libjpeg's state. Without Finish after the last line the file is incomplete.
  ~TJPEGWriter();

  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t height) { FHeight = height; }
  std::int32_t Quality() const { return FQuality; }
  void SetQuality(std::int32_t quality) { FQuality = quality; }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t width) { FWidth = width; }

  // Compresses one line of Width pixels, 3 bytes each (blue, green, red); the first call starts the image
  // with the properties as they are then, the Height-th ends it.
  void WriteLine(const void* data);
  // Confirms the image is complete: raises EWriteError when fewer than Height lines were written, because the
  // stream then holds an unfinished JPEG.
  void Finish();

 private:
  struct TContext;

  void Initialize();

  std::unique_ptr<TContext> FContext;
  std::int32_t FHeight = 0;
  std::int32_t FLinesWritten = 0;
  std::int32_t FQuality = kDefaultQuality;
  TStream& FStream;
  std::int32_t FWidth = 0;
};

}  // namespace zt
