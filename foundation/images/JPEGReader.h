#pragma once
// Reads JPEG images line by line through libjpeg (any colour JPEG libjpeg can turn into RGB, grey included).
// Every libjpeg failure, from the header on, raises EWriteError "JPEG Error"; a reader that exists is valid.

#include "foundation/images/GenericImageReader.h"

#include <memory>
#include <string>

namespace zt {

class TJPEGReader : public TGenericImageReader {
 public:
  explicit TJPEGReader(const std::string& fileName);
  explicit TJPEGReader(std::unique_ptr<TStream> stream);
  ~TJPEGReader() override;

  static std::unique_ptr<TGenericImageReader> Open(const std::string& fileName);

  // The next line with alpha 255; raises EReadError "Error reading from JPEG file" when no line comes.
  void ReadLine(TRGBAColor* line) override;

 private:
  struct TContext;

  void Start();

  std::int32_t FAvailable = 0;  // lines not read yet
  std::unique_ptr<TContext> FDecompressor;
};

}  // namespace zt
