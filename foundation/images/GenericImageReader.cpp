/*
 * Keeps the source stream and the checked image size for the derived readers.
 */
#include "foundation/images/GenericImageReader.h"

#include <string>

namespace zt {

TGenericImageReader::TGenericImageReader(const std::string& fileName)
    : FStream(std::make_unique<TFileStream>(fileName, TFileMode::fmOpenRead)) {}

TGenericImageReader::TGenericImageReader(std::unique_ptr<TStream> stream) : FStream(std::move(stream)) {
  // Stream() dereferences the pointer unchecked, so null has to stop here.
  if (!FStream) throw EImageError("No image data");
}

TGenericImageReader::~TGenericImageReader() = default;

void TGenericImageReader::SetSize(std::int64_t width, std::int64_t height, const char* format) {
  // The 64-bit parameters keep large unsigned header values positive. Past this check both sides
  // are at most 2^28, so the narrowing below loses nothing.
  if (width <= 0 || height <= 0 || width > kMaxImageWidth || width > kMaxImagePixels / height)
    throw EImageError(std::string(format) + " image size " + std::to_string(width) + " x " + std::to_string(height) +
                      " is not supported");
  FWidth = static_cast<std::int32_t>(width);
  FHeight = static_cast<std::int32_t>(height);
}

}  // namespace zt
