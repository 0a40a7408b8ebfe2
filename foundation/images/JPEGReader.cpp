#include "foundation/images/JPEGReader.h"

#include "foundation/images/JPEGErrorManager.h"

#include <jerror.h>

namespace zt {

static_assert(sizeof(TRGBAColor) == 4, "libjpeg decodes straight into the colours of a line");

// A named namespace, not an anonymous one: TJPEGReader::TContext, a class of the library, holds a member of it.
namespace JPEGReader {

// Bytes read from the stream per refill of libjpeg's input.
constexpr std::size_t kSourceBufferSize = 4096;
// What libjpeg may allocate for one image. A baseline image needs a few lines; a progressive one keeps the
// whole image's coefficients (up to 6 bytes a pixel), so this admits progressive pictures of some 40 million
// pixels, while a crafted header claiming a huge progressive image fails instead of taking gigabytes. libjpeg
// has no backing store here, so going beyond the budget is an error.
constexpr long kDecoderMemoryBudget = 256L << 20;

// libjpeg's data source over our stream.
struct TStreamSource {
  jpeg_source_mgr Pub;  // first, so that libjpeg's src pointer is also ours
  TStream* Stream;
  jpeg::TErrorManager* Errors;
  JOCTET Buffer[kSourceBufferSize];
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
  auto* source = reinterpret_cast<TStreamSource*>(info->src);
  std::int64_t count = 0;
  try {
    count = source->Stream->Read(source->Buffer, kSourceBufferSize);
  } catch (...) {
    source->Errors->Pending = std::current_exception();
  }
  // Leave the catch block before jumping, so the exception object is released properly.
  if (source->Errors->Pending) jpeg::FailCallback(reinterpret_cast<j_common_ptr>(info), JERR_FILE_READ);
  if (count <= 0) {
    // A truncated file: end it with an end-of-image marker, as libjpeg's own sources do.
    WARNMS(info, JWRN_JPEG_EOF);
    source->Buffer[0] = 0xFF;
    source->Buffer[1] = JPEG_EOI;
    count = 2;
  }
  source->Pub.next_input_byte = source->Buffer;
  source->Pub.bytes_in_buffer = static_cast<std::size_t>(count);
  return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
  jpeg_source_mgr* source = info->src;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    FillInputBuffer(info);
  }
  if (count > 0) {
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
  }
}

void TermSource(j_decompress_ptr) {}

}  // namespace JPEGReader

// Owns the libjpeg decompressor; destroying it frees everything libjpeg allocated, also when the reader's
// construction failed half-way.
struct TJPEGReader::TContext {
  jpeg::TErrorManager Errors;
  jpeg_decompress_struct Info;
  JPEGReader::TStreamSource Source;
  bool Created = false;

  ~TContext() {
    if (Created) jpeg_destroy_decompress(&Info);
  }
};

TJPEGReader::TJPEGReader(const std::string& fileName) : TGenericImageReader(fileName) { Start(); }

TJPEGReader::TJPEGReader(std::unique_ptr<TStream> stream) : TGenericImageReader(std::move(stream)) { Start(); }

std::unique_ptr<TGenericImageReader> TJPEGReader::Open(const std::string& fileName) {
  return std::make_unique<TJPEGReader>(fileName);
}

void TJPEGReader::Start() {
  FDecompressor = std::make_unique<TContext>();
  TContext& c = *FDecompressor;
  c.Info.err = jpeg::InitErrorManager(c.Errors);
  if (!jpeg::Guarded(c.Errors, [&c] { jpeg_CreateDecompress(&c.Info, JPEG_LIB_VERSION, sizeof(c.Info)); }))
    jpeg::RaiseError(c.Errors);
  c.Created = true;
  c.Info.mem->max_memory_to_use = JPEGReader::kDecoderMemoryBudget;

  c.Source.Pub.init_source = JPEGReader::InitSource;
  c.Source.Pub.fill_input_buffer = JPEGReader::FillInputBuffer;
  c.Source.Pub.skip_input_data = JPEGReader::SkipInputData;
  c.Source.Pub.resync_to_restart = jpeg_resync_to_restart;
  c.Source.Pub.term_source = JPEGReader::TermSource;
  c.Source.Pub.bytes_in_buffer = 0;
  c.Source.Pub.next_input_byte = nullptr;
  c.Source.Stream = &Stream();
  c.Source.Errors = &c.Errors;
  c.Info.src = &c.Source.Pub;

  if (!jpeg::Guarded(c.Errors, [&c] { jpeg_read_header(&c.Info, TRUE); })) jpeg::RaiseError(c.Errors);
  SetSize(c.Info.image_width, c.Info.image_height, "JPEG");
  // libjpeg writes blue, green, red and an alpha of 255 straight into our colours.
  c.Info.out_color_space = JCS_EXT_BGRA;
  if (!jpeg::Guarded(c.Errors, [&c] { jpeg_start_decompress(&c.Info); })) jpeg::RaiseError(c.Errors);
  FAvailable = Height();
  SetValid(true);
}

TJPEGReader::~TJPEGReader() {
  TContext& c = *FDecompressor;
  if (FAvailable == 0) {
    // Only trailing markers remain to be checked; a problem there cannot harm the lines already delivered,
    // and a destructor has nobody to report it to.
    jpeg::Guarded(c.Errors, [&c] { jpeg_finish_decompress(&c.Info); });
  }
}

void TJPEGReader::ReadLine(TRGBAColor* line) {
  TContext& c = *FDecompressor;
  JSAMPROW row = reinterpret_cast<JSAMPROW>(line);
  JDIMENSION count = 0;
  if (!jpeg::Guarded(c.Errors, [&c, &row, &count] { count = jpeg_read_scanlines(&c.Info, &row, 1); })) {
    // After an error libjpeg's state is undefined; aborting makes every further line fail cleanly.
    jpeg_abort_decompress(&c.Info);
    FAvailable = -1;
    jpeg::RaiseError(c.Errors);
  }
  if (count != 1) throw EReadError("Error reading from JPEG file");
  --FAvailable;
}

}  // namespace zt
