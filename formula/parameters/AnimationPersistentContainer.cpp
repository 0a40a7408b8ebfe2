/*
 * Turns an object into parameter text and back by handing a fresh writer or reader to the virtual
 * SaveToPar and LoadFromPar, which descendants override; copying is one such round trip and
 * carries over only what these two handle.
 */
#include "formula/parameters/AnimationPersistentContainer.h"

#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"

namespace zt {
namespace {

constexpr std::string_view kCopyEntry = "Default";

}  // namespace

void TAnimationPersistentContainer::LoadFromPar(TParReader&) {}

void TAnimationPersistentContainer::SaveToPar(TParWriter&) {}

std::string TAnimationPersistentContainer::ParText(std::string_view entry, bool animating) {
  TParWriter writer;
  writer.SetAnimating(animating);
  SaveToPar(writer);
  // GetAsText returns an empty text until the end is written, and the last, partly filled line is
  // still pending here.
  writer.WriteEnd();
  return writer.GetAsText(entry, TEntrySaveCompression::ecUncompressed);
}

std::string TAnimationPersistentContainer::SaveToParText(std::string_view entry) { return ParText(entry, false); }

std::string TAnimationPersistentContainer::SaveCurrentFrameToParText(std::string_view entry) {
  return ParText(entry, true);
}

void TAnimationPersistentContainer::LoadFromParText(std::string_view parText) {
  TParReader reader(*TEntryStream::CreateFromText(parText));
  LoadFromPar(reader);
}

void TAnimationPersistentContainer::CopyFrom(TAnimationPersistentContainer& source) {
  LoadFromParText(source.SaveToParText(kCopyEntry));
}

}  // namespace zt
