/*
 * Feeds the same input bytes to the PNG reader and then to the JPEG reader, each decoding the
 * image line by line from its own memory stream.
 */
#include "foundation/fuzz/ImageFuzzTarget.h"

#include "foundation/images/JPEGReader.h"
#include "foundation/images/PNGReader.h"
#include "foundation/streams/ZlibStream.h"

#include <memory>
#include <vector>

namespace zt {

namespace {

template <class TReader>
void ReadAll(const std::uint8_t* data, std::size_t size) {
  auto stream = std::make_unique<TMemoryStream>();
  stream->WriteBuffer(data, static_cast<std::int64_t>(size));
  stream->SetPosition(0);
  // The exceptions caught below are the accepted ways to refuse a bad input; any other one leaves
  // the target and ends the run.
  try {
    TReader reader(std::move(stream));
    if (!reader.IsValid()) return;
    std::vector<TRGBAColor> line(static_cast<std::size_t>(reader.Width()));
    for (std::int32_t y = 0; y < reader.Height(); ++y) reader.ReadLine(line.data());
  } catch (const EImageError&) {
  } catch (const EStreamError&) {
  } catch (const EZlibError&) {
  }
}

}  // namespace

int FuzzImageReaders(const std::uint8_t* data, std::size_t size) {
  ReadAll<TPNGReader>(data, size);
  ReadAll<TJPEGReader>(data, size);
  return 0;
}

}  // namespace zt
