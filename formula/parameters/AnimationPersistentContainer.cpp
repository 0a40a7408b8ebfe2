#include "formula/parameters/AnimationPersistentContainer.h"

#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"

namespace zt {
namespace {

constexpr std::string_view kCopyEntry = "Default";

}  // namespace

void TAnimationPersistentContainer::LoadFromPar(TParReader&) {}

void TAnimationPersistentContainer::SaveToPar(TParWriter&) {}

std::string TAnimationPersistentContainer::ParText(std::string_view Entry, bool Animating) {
  TParWriter writer;
  writer.SetAnimating(Animating);
  SaveToPar(writer);
  writer.WriteEnd();
  return writer.GetAsText(Entry, TEntrySaveCompression::ecUncompressed);
}

std::string TAnimationPersistentContainer::SaveToParText(std::string_view Entry) { return ParText(Entry, false); }

std::string TAnimationPersistentContainer::SaveCurrentFrameToParText(std::string_view Entry) {
  return ParText(Entry, true);
}

void TAnimationPersistentContainer::LoadFromParText(std::string_view ParText) {
  TParReader reader(*TEntryStream::CreateFromText(ParText));
  LoadFromPar(reader);
}

void TAnimationPersistentContainer::CopyFrom(TAnimationPersistentContainer& Source) {
  LoadFromParText(Source.SaveToParText(kCopyEntry));
}

}  // namespace zt
