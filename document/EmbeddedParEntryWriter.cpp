/*
 * Filters and names the formula entries that the base writer embeds, and feeds that writer from
 * each visited layer: transformations in list order, then formula, inside and outside coloring.
 */
#include "document/EmbeddedParEntryWriter.h"

#include "engine/Layer.h"
#include "foundation/files/Paths.h"
#include "layers/CollectionParReader.h"
#include "platform/AsciiCase.h"

namespace zt {

bool TEmbeddedParEntryWriter::AcceptEntry(std::string_view fileName, std::string_view entry) {
  // The base class's own test comes first; the name test drops the folder, so "lib/Standard.zfm"
  // is left out too.
  return TEmbeddedEntryWriter::AcceptEntry(fileName, entry) &&
         !SameTextAscii(ExtractFileNameWithoutExt(fileName), kStandardFileName);
}

std::string TEmbeddedParEntryWriter::GetEntryName(std::string_view fileName, std::string_view entry,
                                                  TEntryKind kind) {
  return ParEntryIdentifier(fileName, entry, kind == TEntryKind::ekClass);
}

void TSaveFormulasAction::VisitLayer(TLayer& layer) {
  TTransformList& transforms = layer.Mapping().Transforms();
  for (int i = 0; i < transforms.Count(); ++i) transforms.GetTransform(i).SaveDependentEntries(FWriter);
  layer.Formula().SaveDependentEntries(FWriter);
  layer.Inside().SaveDependentEntries(FWriter);
  layer.Outside().SaveDependentEntries(FWriter);
}

}  // namespace zt
