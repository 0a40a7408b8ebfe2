#pragma once
// TBinaryData: a growable block of bytes with a stream form (32-bit little-endian signed size, then the
// bytes) and a text form (two upper-case hexadecimal digits per byte).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Object.h"
#include "foundation/streams/Stream.h"

namespace zt {

// A negative size, given or read from a stream.
class EBinaryDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBinaryData : public TObject {
 public:
  void Assign(const TBinaryData& source);
  void Clear();
  // The block becomes a copy of Size bytes from Data.
  void SetData(const void* data, std::int32_t size);

  // The first byte, or nullptr when the block is empty.
  std::uint8_t* Data();
  const std::uint8_t* Data() const;
  std::int32_t Size() const { return static_cast<std::int32_t>(FData.size()); }
  // Bytes added at the end are zero.
  void SetSize(std::int32_t size);

  std::string Text() const;
  // Converts pairs of hexadecimal digits from the start of Text until its end or the first pair that is not
  // two hexadecimal digits; the block becomes exactly the bytes converted.
  void SetText(std::string_view text);

  void SaveToStream(TStream& stream) const;
  // A stream that ends early raises EReadError and a negative size EBinaryDataError; either way the block
  // keeps its previous content.
  void LoadFromStream(TStream& stream);

 private:
  std::vector<std::uint8_t> FData;
};

}  // namespace zt
