#include "formula/fuzz/ParTextFuzzTarget.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/AnsiCodePage.h"
#include "formula/entries/EntryError.h"
#include "formula/entries/EntrySummary.h"
#include "formula/entries/EntryWriter.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "values/AnimatedComplex.h"
#include "values/AnimatedFloat.h"
#include "values/AnimatedOrdinal.h"
#include "values/AnimationController.h"
#include "values/ValueHolders.h"
#include "foundation/fuzz/FuzzCheck.h"

namespace zt {
namespace {

// Enough items for any input the fuzzer makes; a reader that stops moving would otherwise hang the run.
constexpr int kMaxItems = 100000;
// Items whose value every typed read tries. Most of those reads fail with an exception, which costs some
// microseconds under the sanitizers: an input of thousands of settings would take longer than the time allowed
// per input without finding anything new, so the settings after these are only read.
constexpr int kTypedReadItems = 100;

// Every typed read either converts or raises EInvalidParFile.
template <class TRead>
void Try(TRead read) {
  try {
    read();
  } catch (const EInvalidParFile&) {
  }
}

// A quoted value written back as a string reads back identical, however the line is split.
void CheckStringRoundTrip(const std::string& value) {
  TParWriter writer;
  writer.WriteString("s", value);
  writer.WriteEnd();
  TParReader reader(*TEntryStream::CreateFromContents(Utf8ToAnsi(writer.GetRawText())));
  FuzzCheck(reader.ReadSetting() == "s");
  FuzzCheck(reader.ReadString() == value);
}

void ReadAll(TParReader& reader, TAnimationContainer& owner) {
  auto animatedFloat = CreateAnimatedFloat(&owner, "0", 0, 0, {});
  auto named = CreateAnimatedOrdinalFromText(&owner, 0, "no,yes,\"Smooth In\"");
  TFloatValue plainFloat;
  TOrdinalValue plainOrdinal(-5, 5, 0);
  TComplexValue plainComplex;
  auto animatedComplex = CreateAnimatedComplex(&owner, "0", "0", -2, -2, 2, 2, {aoMinValid, aoMaxValid});
  for (int items = 0; items < kMaxItems; ++items) {
    const std::string name = reader.ReadSetting();
    if (name.empty() && reader.ReadLabel().empty()) return;
    if (name.empty() || items >= kTypedReadItems) continue;
    Try([&] { reader.ReadBool(); });
    Try([&] { reader.ReadInt(); });
    Try([&] { reader.ReadFloat(); });
    Try([&] { reader.ReadRGBAColor(); });
    Try([&] { reader.ReadFloat(*animatedFloat); });
    Try([&] { reader.ReadOrdinal(*named); });
    Try([&] { reader.ReadFloat(plainFloat); });
    Try([&] { reader.ReadOrdinal(plainOrdinal); });
    Try([&] { reader.ReadComplex(plainComplex); });
    Try([&] { reader.ReadComplex(*animatedComplex); });
    reader.ReadIdentifier();
    if (reader.StringValue()) CheckStringRoundTrip(reader.ReadString());
  }
  __builtin_trap();
}

}  // namespace

int FuzzParText(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TAnimationController controller;
  TAnimationContainer owner(static_cast<IAnimationController*>(&controller));
  for (bool animating : {false, true}) {
    TParReader reader(*TEntryStream::CreateFromContents(bytes));
    reader.SetAnimating(animating);
    ReadAll(reader, owner);
  }
  ReadEntryTitle(bytes, "Id");
  ReadEntryAuthor(bytes, "Id");
  ReadEntryCreated(bytes, "Id");
  ReadEntryComments(bytes);
  EntryUsesFormulaEntry(bytes, "Id", "x");
  EntryUsesFormulaFile(bytes, "Id", "x");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  RewriteEntryTitle(lines, "Fuzzed");
  return 0;
}

}  // namespace zt
