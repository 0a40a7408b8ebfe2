#include "foundation/images/JPEGWriter.h"

#include "foundation/images/JPEGErrorManager.h"

#include <string>

#include <jerror.h>

namespace zt {

// A named namespace, not an anonymous one: TJPEGWriter::TContext, a class of the library, holds a member of it.
namespace JPEGWriter {

// Bytes handed to the stream per write; the buffer comes from libjpeg's per-image pool.
constexpr std::size_t kDestinationBufferSize = 4096;

// libjpeg's data destination over our stream.
struct TStreamDestination {
  jpeg_destination_mgr Pub;  // first, so that libjpeg's dest pointer is also ours
  TStream* Stream;
  jpeg::TErrorManager* Errors;
  JOCTET* Buffer;
};

// Writes count bytes of the buffer; a short write or a failing stream leaves libjpeg through error_exit.
void EmitBytes(j_compress_ptr info, std::size_t count) {
  auto* destination = reinterpret_cast<TStreamDestination*>(info->dest);
  std::int64_t written = 0;
  try {
    written = destination->Stream->Write(destination->Buffer, static_cast<std::int64_t>(count));
  } catch (...) {
    destination->Errors->Pending = std::current_exception();
  }
  // Leave the catch block before jumping, so the exception object is released properly.
  if (destination->Errors->Pending || written != static_cast<std::int64_t>(count))
    jpeg::FailCallback(reinterpret_cast<j_common_ptr>(info), JERR_FILE_WRITE);
}

void InitDestination(j_compress_ptr info) {
  auto* destination = reinterpret_cast<TStreamDestination*>(info->dest);
  destination->Buffer = static_cast<JOCTET*>(
      info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kDestinationBufferSize));
  destination->Pub.next_output_byte = destination->Buffer;
  destination->Pub.free_in_buffer = kDestinationBufferSize;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
  EmitBytes(info, kDestinationBufferSize);
  auto* destination = reinterpret_cast<TStreamDestination*>(info->dest);
  destination->Pub.next_output_byte = destination->Buffer;
  destination->Pub.free_in_buffer = kDestinationBufferSize;
  return TRUE;
}

void TermDestination(j_compress_ptr info) {
  const std::size_t used = kDestinationBufferSize - info->dest->free_in_buffer;
  if (used > 0) EmitBytes(info, used);
}

}  // namespace JPEGWriter

// Owns the libjpeg compressor; destroying it frees everything libjpeg allocated.
struct TJPEGWriter::TContext {
  jpeg::TErrorManager Errors;
  jpeg_compress_struct Info;
  JPEGWriter::TStreamDestination Destination;
  bool Created = false;

  ~TContext() {
    if (Created) jpeg_destroy_compress(&Info);
  }
};

TJPEGWriter::TJPEGWriter(TStream& stream) : FStream(stream) {}

TJPEGWriter::~TJPEGWriter() = default;

void TJPEGWriter::Initialize() {
  FContext = std::make_unique<TContext>();
  TContext& c = *FContext;
  c.Info.err = jpeg::InitErrorManager(c.Errors);
  if (!jpeg::Guarded(c.Errors, [&c] { jpeg_CreateCompress(&c.Info, JPEG_LIB_VERSION, sizeof(c.Info)); }))
    jpeg::RaiseError(c.Errors);
  c.Created = true;

  c.Destination.Pub.init_destination = JPEGWriter::InitDestination;
  c.Destination.Pub.empty_output_buffer = JPEGWriter::EmptyOutputBuffer;
  c.Destination.Pub.term_destination = JPEGWriter::TermDestination;
  c.Destination.Stream = &FStream;
  c.Destination.Errors = &c.Errors;
  c.Destination.Buffer = nullptr;
  c.Info.dest = &c.Destination.Pub;

  // Negative sizes would wrap to huge unsigned ones; libjpeg itself rejects 0 and sizes beyond its limit.
  c.Info.image_width = static_cast<JDIMENSION>(FWidth < 0 ? 0 : FWidth);
  c.Info.image_height = static_cast<JDIMENSION>(FHeight < 0 ? 0 : FHeight);
  c.Info.input_components = 3;
  c.Info.in_color_space = JCS_EXT_BGR;
  const int quality = FQuality;
  if (!jpeg::Guarded(c.Errors, [&c, quality] {
        jpeg_set_defaults(&c.Info);
        jpeg_set_quality(&c.Info, quality, TRUE);
        jpeg_start_compress(&c.Info, TRUE);
      }))
    jpeg::RaiseError(c.Errors);
}

void TJPEGWriter::WriteLine(const void* data) {
  if (!FContext) Initialize();
  TContext& c = *FContext;
  // libjpeg takes non-const rows but only reads them.
  JSAMPROW row = static_cast<JSAMPROW>(const_cast<void*>(data));
  const bool last = FLinesWritten + 1 == FHeight;
  if (!jpeg::Guarded(c.Errors, [&c, &row, last] {
        jpeg_write_scanlines(&c.Info, &row, 1);
        if (last) jpeg_finish_compress(&c.Info);
      })) {
    // After an error libjpeg's state is undefined; aborting makes every further line fail cleanly.
    jpeg_abort_compress(&c.Info);
    jpeg::RaiseError(c.Errors);
  }
  ++FLinesWritten;
}

void TJPEGWriter::Finish() {
  if (!FContext || FLinesWritten < FHeight)
    throw EWriteError("Incomplete JPEG image: " + std::to_string(FLinesWritten) + " of " + std::to_string(FHeight) +
                      " lines written");
}

}  // namespace zt
