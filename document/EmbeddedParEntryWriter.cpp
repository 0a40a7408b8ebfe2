#include "document/EmbeddedParEntryWriter.h"

#include "engine/Layer.h"
#include "foundation/files/Paths.h"
#include "layers/CollectionParReader.h"
#include "platform/AsciiCase.h"

namespace zt {

bool TEmbeddedParEntryWriter::AcceptEntry(std::string_view FileName, std::string_view Entry) {
  return TEmbeddedEntryWriter::AcceptEntry(FileName, Entry) &&
         !SameTextAscii(ExtractFileNameWithoutExt(FileName), kStandardFileName);
}

std::string TEmbeddedParEntryWriter::GetEntryName(std::string_view FileName, std::string_view Entry,
                                                  TEntryKind Kind) {
  return ParEntryIdentifier(FileName, Entry, Kind == TEntryKind::ekClass);
}

void TSaveFormulasAction::VisitLayer(TLayer& Layer) {
  TTransformList& transforms = Layer.Mapping().Transforms();
  for (int i = 0; i < transforms.Count(); ++i) transforms.GetTransform(i).SaveDependentEntries(FWriter);
  Layer.Formula().SaveDependentEntries(FWriter);
  Layer.Inside().SaveDependentEntries(FWriter);
  Layer.Outside().SaveDependentEntries(FWriter);
}

}  // namespace zt
