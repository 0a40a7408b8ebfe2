// The keys that every layer and group section shares: caption, opacity, visibility, the user interface's state and
// the merge mode. Opacity and merge mode are kept as text while the section is read and given to the animated
// values after it, so that a section without them leaves the item at opacity 50 and merge mode normal.

#include "engine/LayerItem.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"

namespace zt {

namespace {

constexpr const char* kDefaultParOpacity = "50";
constexpr const char* kDefaultParMergeMode = "1";

}  // namespace

void TLayerItem::ResetParValues() {
  FParOpacity = kDefaultParOpacity;
  FParMergeMode = kDefaultParMergeMode;
  FParVisible = true;
  FParEditable = true;
  FParCaption.clear();
}

bool TLayerItem::ReadParSetting(TParReader& parReader, const std::string& name) {
  if (name == "caption") {
    FParCaption = parReader.ReadString();
  } else if (name == "opacity") {
    FParOpacity = parReader.ReadString();
    parReader.CheckOrdinalText(*FOpacity, FParOpacity);
  } else if (name == "visible") {
    FParVisible = parReader.ReadBool();
  } else if (name == "editable") {
    FParEditable = parReader.ReadBool();
  } else if (name == "selected") {
    SetSelected(parReader.ReadBool());
  } else if (name == "mergemode") {
    FParMergeMode = parReader.ReadString();
    parReader.CheckOrdinalText(*FMergeMode, FParMergeMode);
  } else {
    return false;
  }
  return true;
}

void TLayerItem::ApplyParValues(TParReader& parReader) {
  parReader.AssignParValue(*FOpacity, FParOpacity);
  parReader.AssignParValue(*FMergeMode, FParMergeMode);
  SetVisible(FParVisible);
  SetEditable(FParEditable);
  SetCaption(FParCaption);
}

void TLayerItem::WriteParSettings(TParWriter& parWriter, TLayerSaveOptions options) {
  parWriter.WriteString("caption", FCaption);
  parWriter.WriteOrdinal("opacity", *FOpacity);
  if (!Visible()) parWriter.WriteBool("visible", false);
  if (options.Contains(TLayerSaveOption::lsSaveUIState)) {
    if (!FEditable) parWriter.WriteBool("editable", false);
    parWriter.WriteBool("selected", FSelected);
  }
  parWriter.WriteOrdinal("mergemode", *FMergeMode, static_cast<std::int32_t>(TMergeMode::mmNormal));
}

std::string TLayerItem::ReadFirstSetting(TParReader& parReader, std::string_view label) {
  std::string name = parReader.ReadSetting();
  if (name.empty()) {
    if (parReader.ReadLabel() != label) parReader.InvalidEntry();
    name = parReader.ReadSetting();
  }
  return name;
}

}  // namespace zt
