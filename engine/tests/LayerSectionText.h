#pragma once
// Sections of a layer list as the layer tests write and read them: written with plain line feeds, and read from
// the first label on, as a caller leaves the reader.

#include <cstdint>
#include <string>

#include "engine/LayerLists.h"
#include "engine/ProgressManager.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"

namespace zt::testing {

inline std::string SaveSections(TLayerItemList& list, TLayerSaveOptions options) {
  TParWriter writer;
  list.SaveToPar(writer, options);
  writer.WriteEnd();
  std::string text = writer.GetRawText();
  std::erase(text, '\r');
  return text;
}

inline void LoadSections(TLayerItemList& list, const std::string& text, std::int32_t count,
                         ILayerLoadListener& listener, const TReportProgressEvent& onProgress = nullptr) {
  TParReader reader(*TEntryStream::CreateFromContents(text));
  reader.ReadSetting();
  list.LoadFromPar(reader, count, listener, onProgress);
}

}  // namespace zt::testing
