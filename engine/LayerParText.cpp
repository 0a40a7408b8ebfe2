// The "layer" section: the layer's own keys, then the sections of its mapping, formula, colorings and gradient.

#include <array>

#include "engine/Layer.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/UpdateBracket.h"

namespace zt {

namespace {

constexpr const char* kLayerLabel = "layer";

// A solid colour of sections written before the objects kept their own: colour and alpha are separate keys, so
// either may come first.
struct TLegacySolidColor {
  // A section with no alpha key stays opaque, and one with only an alpha key gets black.
  TRGBAColor Color{0, 0, 0, 255};

  // The alpha of Value is dropped, so an alpha key read earlier survives.
  void SetColorPart(const TRGBAColor& value) {
    Color.R = value.R;
    Color.G = value.G;
    Color.B = value.B;
  }
  // Only the low eight bits count: 256 becomes 0 and -1 becomes 255.
  void SetAlpha(std::int32_t value) { Color.A = static_cast<std::uint8_t>(value & 0xFF); }
};

// The sub-sections of a layer and the progress each one starts at.
enum class TLayerSubSection : std::uint8_t { ssMapping, ssFormula, ssInside, ssOutside, ssGradient, ssNone };

// A label's position in kLabels is cast straight to the enum, so both must keep the same order.
// Whatever matches none answers ssNone, which ends the section loop in LoadFromParEx.
TLayerSubSection SubSection(const std::string& label) {
  static constexpr std::array<const char*, 5> kLabels{"mapping", "formula", "inside", "outside", "gradient"};
  for (std::size_t i = 0; i < kLabels.size(); ++i)
    if (label == kLabels[i]) return static_cast<TLayerSubSection>(i);
  return TLayerSubSection::ssNone;
}

// Indexed by TLayerSubSection; ssNone has no entry here and must not be used as an index.
constexpr std::array<std::int32_t, 5> kSubSectionProgress{10, 30, 50, 70, 90};

}  // namespace

void TLayer::LoadFromParEx(TParReader& reader, const TReportProgressEvent& onProgress) {
  TUpdateBracket bracket(*this);
  // Starts from the defaults because keys may be absent. The locals below collect the layer's own
  // values and are set on the layer only after the last sub-section, so an exception on the way
  // leaves them unapplied.
  ResetParValues();
  std::string precision = "0";
  // Also stands for a missing key: SaveToParEx writes no method for fmGuessing.
  TMethod method = fmGuessing;
  TLayerMask mask = TLayerMask::lmNormal;
  bool transparent = false;
  if (onProgress) onProgress(this, 0);
  TLegacySolidColor inside, outside, mapping;

  for (std::string name = ReadFirstSetting(reader, kLayerLabel); !name.empty(); name = reader.ReadSetting()) {
    if (name == "insolid") {
      inside.SetColorPart(ColorToRGBA(static_cast<TColor>(reader.ReadColor()), 0));
    } else if (name == "outsolid") {
      outside.SetColorPart(ColorToRGBA(static_cast<TColor>(reader.ReadColor()), 0));
    } else if (name == "mapsolid") {
      mapping.SetColorPart(ColorToRGBA(static_cast<TColor>(reader.ReadColor()), 0));
    } else if (name == "inalpha") {
      inside.SetAlpha(reader.ReadInt());
    } else if (name == "outalpha") {
      outside.SetAlpha(reader.ReadInt());
    } else if (name == "mapalpha") {
      mapping.SetAlpha(reader.ReadInt());
    } else if (name == "method") {
      // An unknown word is ignored here and keeps the method found so far, whereas an unknown mask
      // word goes to InvalidEntry.
      const std::string value = reader.ReadIdentifier();
      if (value == "multipass")
        method = fmMultiPass;
      else if (value == "linear")
        method = fmLinear;
    } else if (name == "alpha" || name == "transparent") {
      // Both names are read, but SaveToParEx writes only "transparent".
      transparent = reader.ReadBool();
    } else if (name == "mask") {
      const std::string value = reader.ReadIdentifier();
      if (value == "no")
        mask = TLayerMask::lmNormal;
      else if (value == "yes")
        mask = TLayerMask::lmMask;
      else if (value == "maskonly")
        mask = TLayerMask::lmMaskOnly;
      else
        reader.InvalidEntry();
    } else if (name == "precision") {
      precision = reader.ReadString();
      // The text is checked while its entry is being read, although it is assigned only at the
      // end.
      reader.CheckOrdinalText(ExtraDecimals(), precision);
    } else {
      ReadParSetting(reader, name);
    }
  }

  // Sub-sections may come in any order or be absent; the first label that is none of the five ends
  // the loop.
  for (TLayerSubSection section = SubSection(reader.ReadLabel()); section != TLayerSubSection::ssNone;
       section = SubSection(reader.ReadLabel())) {
    // The value depends on the label, not on how many were read: gradient before formula reports
    // 90 and then 30.
    if (onProgress) onProgress(this, kSubSectionProgress[static_cast<std::size_t>(section)]);
    switch (section) {
      // The old solid colours are complete by now, since all of the layer's own keys were read
      // before the first sub-section.
      case TLayerSubSection::ssMapping: Mapping().LoadFromParEx(reader, mapping.Color); break;
      case TLayerSubSection::ssFormula: Formula().LoadFromPar(reader); break;
      case TLayerSubSection::ssInside: Inside().LoadFromParEx(reader, inside.Color); break;
      case TLayerSubSection::ssOutside: Outside().LoadFromParEx(reader, outside.Color); break;
      case TLayerSubSection::ssGradient:
        Gradient().LoadFromParEx(reader, {TGradientLoadOption::glLoadingFromFractal});
        break;
      case TLayerSubSection::ssNone: break;
    }
  }

  ApplyParValues(reader);
  reader.AssignParValue(ExtraDecimals(), precision);
  Method().SetValue(static_cast<std::int32_t>(method));
  SetMask(mask);
  // A mask-only layer stays one only with transparent content.
  SetTransparent(transparent);
}

// The layer's own keys must come before the sub-sections, because LoadFromParEx reads settings
// until they run out and from then on looks only for labels.
void TLayer::SaveToParEx(TParWriter& writer, TLayerSaveOptions options) {
  writer.WriteLabel(kLayerLabel);
  WriteParSettings(writer, options);
  const auto method = static_cast<TMethod>(Method().Value());
  if (method != fmGuessing) writer.WriteIdentifier("method", method == fmMultiPass ? "multipass" : "linear");
  if (Transparent()) writer.WriteBool("transparent", true);
  if (FMask != TLayerMask::lmNormal) {
    // Without lsSaveUIState a mask-only layer is written as "yes" and so comes back as an ordinary
    // mask.
    const bool maskOnly = FMask == TLayerMask::lmMaskOnly && options.Contains(TLayerSaveOption::lsSaveUIState);
    writer.WriteIdentifier("mask", maskOnly ? "maskonly" : "yes");
  }
  writer.WriteOrdinal("precision", ExtraDecimals(), 0);

  const bool relative = options.Contains(TLayerSaveOption::lsSaveRelativePaths);
  const bool uiState = options.Contains(TLayerSaveOption::lsSaveUIState);
  // Mapping and formulas have option sets of their own, so the two flags are translated for each;
  // formula, inside and outside share one set.
  TMappingSaveOptions mappingOptions;
  if (relative) mappingOptions.Include(TMappingSaveOption::msSaveRelativePaths);
  if (uiState) mappingOptions.Include(TMappingSaveOption::msSaveUIState);
  Mapping().SaveToPar(writer, mappingOptions);
  TFormulaSaveOptions formulaOptions;
  if (relative) formulaOptions.Include(TFormulaSaveOption::fsSaveRelativePaths);
  if (uiState) formulaOptions.Include(TFormulaSaveOption::fsSaveFormulaUIState);
  Formula().SaveToParEx(writer, formulaOptions);
  Inside().SaveToParEx(writer, formulaOptions);
  Outside().SaveToParEx(writer, formulaOptions);
  // Colour and opacity are passed whatever Options holds.
  Gradient().SaveToParEx(writer, {TGradientSaveOption::gsColor, TGradientSaveOption::gsOpacity}, {});
}

}  // namespace zt
