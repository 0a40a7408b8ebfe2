/*
 * Feeds one input to the palette parser and then, without its first byte, to the parameter reader.
 * Rejected text ends the run quietly. The second load stands outside the try block, so an
 * exception from text the gradient itself wrote escapes to the caller.
 */
#include "layers/fuzz/GradientFuzzTarget.h"

#include <string>

#include "formula/EntryStream.h"
#include "formula/parameters/ParReader.h"
#include "layers/Gradient.h"
#include "foundation/fuzz/FuzzCheck.h"

namespace zt {
namespace {

}  // namespace

int FuzzGradient(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    ParseMapPalette(bytes);
  } catch (const EGradientError&) {
  }
  // The next line needs a first byte; its low three bits are the options, so 0x0A gives 2.
  if (size == 0) return 0;
  const TGradientLoadOptions options = TGradientLoadOptions::FromBits(data[0] & 7);
  TGradient gradient(nullptr);
  try {
    TParReader reader(*TEntryStream::CreateFromContents(bytes.substr(1)));
    gradient.LoadFromParEx(reader, options);
  } catch (const EInvalidParFile&) {
    return 0;
  }
  const std::string text = gradient.SaveToParText("Fuzzed");
  TGradient copy(nullptr);
  copy.LoadFromParText(text);
  FuzzCheck(copy.SaveToParText("Fuzzed") == text);
  return 0;
}

}  // namespace zt
