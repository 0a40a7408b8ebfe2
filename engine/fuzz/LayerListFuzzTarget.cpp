#include "engine/fuzz/LayerListFuzzTarget.h"

#include <string>
#include <vector>

#include "engine/LayerLists.h"
#include "engine/LayerVisitors.h"
#include "engine/tests/support/TestLayerItems.h"
#include "foundation/AnsiCodePage.h"
#include "formula/ParReader.h"
#include "formula/ParWriter.h"
#include "values/AnimationController.h"

namespace zt {
namespace {

constexpr std::int32_t kMaxSections = 8;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// False for the outcome bad text may have.
bool Read(TLayerList& list, const std::string& text, std::int32_t count, ILayerLoadListener& listener) {
  try {
    TParReader reader(*TEntryStream::CreateFromContents(text));
    reader.ReadSetting();
    list.LoadFromPar(reader, count, listener, nullptr);
  } catch (const EInvalidParFile&) {
    return false;
  }
  return true;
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
  Check(list.All().Count() == static_cast<std::int32_t>(walk.size()));
  for (std::size_t i = 0; i < walk.size(); ++i) {
    Check(&list.All().GetItem(static_cast<std::int32_t>(i)) == walk[i]);
    Check(walk[i]->AbsoluteIndex() == static_cast<std::int32_t>(i));
    Check(walk[i]->Parent() != nullptr && walk[i]->Parent()->IndexOf(walk[i]) == walk[i]->Index());
  }
}

}  // namespace

int FuzzLayerLists(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::int32_t count = data[0] % kMaxSections;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  TAnimationController controller;
  TAnimationContainer document(&controller);
  testing::TTestLoadListener listener(&document);
  TLayerList list(&document);
  const bool read = Read(list, text, count, listener);
  CheckFlatList(list);
  if (!read) return 0;

  const std::string written = Write(list);
  TLayerList copy(&document);
  Check(Read(copy, written, count, listener));
  CheckFlatList(copy);
  Check(Write(copy) == written);
  Check(Read(list, written, count, listener));
  CheckFlatList(list);
  Check(Write(list) == written);
  return 0;
}

}  // namespace zt
