#pragma once
// Embedding the formula entries a document uses into a parameter file: TEmbeddedParEntryWriter names each entry
// as parameter-entry readers look for it ("my_formulas.zfm:Spiral", "shapes.zlb:class:Circle") and leaves out
// the entries of the program's standard files; TSaveFormulasAction walks a layer tree and writes, for every
// layer, the entries of its transformations, formula and colorings with everything they depend on.
//
// Both live for one save, on the user-interface thread.

#include <string>
#include <string_view>

#include "engine/LayerVisitors.h"
#include "formula/entries/EntryWriter.h"

namespace zt {

class TEmbeddedParEntryWriter : public TEmbeddedEntryWriter {
 public:
  // The base name (without folder and extension) of the files whose entries every installation has.
  static constexpr std::string_view kStandardFileName = "Standard";

  using TEmbeddedEntryWriter::TEmbeddedEntryWriter;

 protected:
  bool AcceptEntry(std::string_view fileName, std::string_view entry) override;
  std::string GetEntryName(std::string_view fileName, std::string_view entry, TEntryKind kind) override;
};

class TSaveFormulasAction : public TLayerEnumerator {
 public:
  explicit TSaveFormulasAction(TEmbeddedParEntryWriter& writer) : FWriter(writer) {}

 protected:
  void VisitLayer(TLayer& layer) override;

 private:
  TEmbeddedParEntryWriter& FWriter;
};

}  // namespace zt
