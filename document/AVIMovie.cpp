/*
 * Exports a range of animation frames as one AVI stream. DoExport opens the destination, either
 * the caller's stream or a new file, and checks the compressor; WriteFrames then describes the
 * stream, pulls each frame row by row into one reused buffer and passes it, raw or as a JPEG, to
 * TAVIFileWriter. Stream errors raised by opening the file or by the writer reach the caller as
 * EExportError.
 */
#include "document/AVIMovie.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

#include "document/AVIWriter.h"
#include "document/ImageWriters.h"
#include "document/VideoCompressors.h"
#include "foundation/images/JPEGWriter.h"
#include "foundation/ScopeExit.h"

namespace zt {

namespace {

constexpr std::int32_t kQualityScale = 100;  // the stream header's quality runs to 10000
constexpr std::int32_t kRowSlack = 16;

}  // namespace

void TExportAVIMovie::CheckImageSize() const {
  CheckExportSize(*this, std::numeric_limits<std::uint16_t>::max(), "AVI");  // the frame rectangle has 16 bits
  // Both sides can fit 16 bits while the frame is still too large: 16384 x 16384 at 3 bytes a
  // pixel is 805306368 bytes, above the 536870912 of kMaxFrameSize.
  if (BitmapStride(Width()) * Height() > kMaxFrameSize) CheckExportSize(*this, 0, "AVI");
}

void TExportAVIMovie::DoExport() {
  std::unique_ptr<TFileStream> file;
  if (!DestStream()) {
    std::error_code error;
    // The error-code overloads do not throw, so a file that cannot be removed shows up as a
    // failure of the creation below.
    if (std::filesystem::is_regular_file(FileName(), error)) std::filesystem::remove(FileName(), error);
    try {
      file = std::make_unique<TFileStream>(FileName(), TFileMode::fmCreate);
    } catch (const EStreamError&) {
      char text[32];
      // The system error is appended as eight hex digits, so 13 reads " (0000000d)".
      std::snprintf(text, sizeof text, " (%.8x)", static_cast<unsigned>(errno));
      throw EExportError("Cannot open AVI file: " + FileName() + text);
    }
  }
  const std::uint32_t compressor = Settings().Compressor();
  if (FindVideoCompressor(VideoCompressors(), compressor) == nullptr) throw EExportError("Cannot open compressor.");
  WriteFrames(file ? *file : *DestStream());
}

void TExportAVIMovie::WriteFrames(TStream& output) {
  const std::uint32_t compressor = Settings().Compressor();
  const std::int64_t stride = BitmapStride(Width());
  const auto imageSize = static_cast<std::uint32_t>(stride * Height());
  TAVIStreamInfo info;
  info.Width = Width();
  info.Height = Height();
  info.Handler = compressor;
  info.Compression = compressor;
  info.Scale = kScale;
  // Rounded to 1024ths of a frame: 25 frames per second give 25600, and 29.97 give 30689.
  info.Rate = static_cast<std::uint32_t>(std::llrint(kScale * FramesPerSecond()));
  // A compressed frame's size is known once it is written.
  info.SuggestedBufferSize = compressor == 0 ? imageSize : 0;
  info.Quality = static_cast<std::uint32_t>(Settings().Quality() * kQualityScale);
  info.ImageSize = imageSize;
  info.PixelsPerMetre = PixelsPerMetre(Resolution());

  std::unique_ptr<TAVIFileWriter> writer;
  try {
    writer = std::make_unique<TAVIFileWriter>(output, info);
  } catch (const EStreamError&) {
    throw EExportError("Cannot open AVI stream.");
  }
  std::vector<std::uint8_t> frame(imageSize + kRowSlack);  // the row padding stays zero
  TMemoryStream compressed;
  const double frameCount = static_cast<double>(EndFrame()) - BeginFrame() + 1;
  {
    // When a frame fails, the frames written so far stay a readable movie where the stream still takes the indexes.
    TScopeExit finish([&] { writer->Finish(); });
    for (std::int32_t i = BeginFrame(); i <= EndFrame(); ++i) {
      BeginFile(i == BeginFrame() ? FileName() : std::string());
      // The frame is stored bottom-up: with a height of 3, row 2 goes to offset 0 and row 0 to 2 *
      // stride.
      for (std::int32_t y = Height() - 1; y >= 0; --y)
        GetImageLine(y, frame.data() + (Height() - 1 - y) * stride, false);
      const void* data = frame.data();
      std::uint32_t size = imageSize;
      if (compressor == kMotionJPEGCompressor) {
        compressed.Clear();
        TJPEGWriter jpeg(compressed);
        jpeg.SetWidth(Width());
        jpeg.SetHeight(Height());
        jpeg.SetQuality(Settings().Quality());
        // JPEG rows run from the top down, so the bottom-up buffer is walked from its end.
        for (std::int32_t y = 0; y < Height(); ++y) jpeg.WriteLine(frame.data() + (Height() - 1 - y) * stride);
        jpeg.Finish();
        // Points into the memory stream, so it holds only until the next frame clears it.
        data = compressed.Memory();
        size = static_cast<std::uint32_t>(compressed.Size());
      }
      try {
        writer->AddFrame(data, size, true);  // uncompressed and Motion JPEG frames stand alone
      } catch (const EStreamError&) {
        throw EExportError("Cannot write frame to AVI file.");
      }
      SetProgress((i - BeginFrame() + 1) / frameCount);
    }
    // From here the call below finishes the file; a second Finish would append another index.
    finish.Release();
  }
  try {
    writer->Finish();
  } catch (const EStreamError&) {
    throw EExportError("Cannot write frame to AVI file.");
  }
}

}  // namespace zt
