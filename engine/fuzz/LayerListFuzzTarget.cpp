#include "engine/fuzz/LayerListFuzzTarget.h"

#include <string>
#include <vector>

#include "engine/LayerLists.h"
#include "engine/LayerVisitors.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestLayerLoadListener.h"
#include "foundation/AnsiCodePage.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "layers/fuzz/FuzzCorpusFiles.h"
#include "values/AnimationController.h"
#include "foundation/fuzz/FuzzCheck.h"

namespace zt {
namespace {

constexpr std::int32_t kMaxSections = 8;

// False for the outcomes bad text may have. Formula file names go to the corpus files in memory.
bool Read(TLayerList& list, const std::string& text, std::int32_t count, ILayerLoadListener& listener) {
  static const TFuzzCorpusFiles files;
  return ReadFuzzText(text, files, [&](TParReader& reader) {
    reader.ReadSetting();
    list.LoadFromPar(reader, count, listener, nullptr);
  });
}

// The text as it is stored (the reader takes stored bytes).
std::string Write(TLayerList& list) {
  TParWriter writer;
  list.SaveToPar(writer, {TLayerSaveOption::lsSaveUIState});
  writer.WriteEnd();
  return Utf8ToAnsi(writer.GetRawText());
}

// The flat list holds the tree depth first, every item at its absolute index and its position in its list.
void CheckFlatList(TLayerList& list) {
  std::vector<TLayerItem*> walk;
  TLayerEnumAction collect(walk);
  list.Enumerate(collect);
  FuzzCheck(list.All().Count() == static_cast<std::int32_t>(walk.size()));
  for (std::size_t i = 0; i < walk.size(); ++i) {
    FuzzCheck(&list.All().GetItem(static_cast<std::int32_t>(i)) == walk[i]);
    FuzzCheck(walk[i]->AbsoluteIndex() == static_cast<std::int32_t>(i));
    FuzzCheck(walk[i]->Parent() != nullptr && walk[i]->Parent()->IndexOf(walk[i]) == walk[i]->Index());
  }
}

}  // namespace

int FuzzLayerLists(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t count = data[0] % kMaxSections;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  TAnimationController controller;
  TAnimationContainer document(&controller);
  // Layers of a document that has never been sized: nothing is calculated.
  TInterfacePtr<TTestCalculatePolicy> policy = MakeInterfaced<TTestCalculatePolicy>();
  testing::TTestLayerLoadListener listener(&document, *policy);
  TLayerList list(&document);
  const bool read = Read(list, text, count, listener);
  CheckFlatList(list);
  if (!read) return 0;

  const std::string written = Write(list);
  TLayerList copy(&document);
  FuzzCheck(Read(copy, written, count, listener));
  CheckFlatList(copy);
  FuzzCheck(Write(copy) == written);
  FuzzCheck(Read(list, written, count, listener));
  CheckFlatList(list);
  FuzzCheck(Write(list) == written);
  return 0;
}

}  // namespace zt
