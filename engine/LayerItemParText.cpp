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

bool TLayerItem::ReadParSetting(TParReader& ParReader, const std::string& Name) {
  if (Name == "caption") {
    FParCaption = ParReader.ReadString();
  } else if (Name == "opacity") {
    FParOpacity = ParReader.ReadString();
    ParReader.CheckOrdinalText(*FOpacity, FParOpacity);
  } else if (Name == "visible") {
    FParVisible = ParReader.ReadBool();
  } else if (Name == "editable") {
    FParEditable = ParReader.ReadBool();
  } else if (Name == "selected") {
    SetSelected(ParReader.ReadBool());
  } else if (Name == "mergemode") {
    FParMergeMode = ParReader.ReadString();
    ParReader.CheckOrdinalText(*FMergeMode, FParMergeMode);
  } else {
    return false;
  }
  return true;
}

void TLayerItem::ApplyParValues(TParReader& ParReader) {
  ParReader.AssignParValue(*FOpacity, FParOpacity);
  ParReader.AssignParValue(*FMergeMode, FParMergeMode);
  SetVisible(FParVisible);
  SetEditable(FParEditable);
  SetCaption(FParCaption);
}

void TLayerItem::WriteParSettings(TParWriter& ParWriter, TLayerSaveOptions Options) {
  ParWriter.WriteString("caption", FCaption);
  ParWriter.WriteOrdinal("opacity", *FOpacity);
  if (!Visible()) ParWriter.WriteBool("visible", false);
  if (Options.Contains(TLayerSaveOption::lsSaveUIState)) {
    if (!FEditable) ParWriter.WriteBool("editable", false);
    ParWriter.WriteBool("selected", FSelected);
  }
  ParWriter.WriteOrdinal("mergemode", *FMergeMode, static_cast<std::int32_t>(TMergeMode::mmNormal));
}

std::string TLayerItem::ReadFirstSetting(TParReader& ParReader, std::string_view Label) {
  std::string name = ParReader.ReadSetting();
  if (name.empty()) {
    if (ParReader.ReadLabel() != Label) ParReader.InvalidEntry();
    name = ParReader.ReadSetting();
  }
  return name;
}

}  // namespace zt
