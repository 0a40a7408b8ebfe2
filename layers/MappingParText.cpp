// The mapping's section of parameter text: "mapping" with the location and the transformations' sections after
// it, "location" with the location alone, or "transform" sections alone (a paste of transformations).

#include <algorithm>
#include <string>
#include <vector>

#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/ExtendedText.h"
#include "foundation/UpdateBracket.h"
#include "layers/Mapping.h"
#include "values/AnimatedComplex.h"
#include "values/AnimatedValueText.h"
#include "values/RecordingSuspension.h"

namespace zt {

namespace {

const char* const kMappingLabel = "mapping";
const char* const kLocationLabel = "location";
const char* const kTransformLabel = "transform";

// Decides what a read replaces: rmFull the location and the whole list, rmLocation the location
// with the list untouched, rmTransforms transformations with the location untouched.
enum class TMappingReadMode : std::uint8_t { rmFull, rmLocation, rmTransforms };

// The value texts a location value takes from Text: each key's and the static one, or while animating the text.
std::vector<std::string> ValueTexts(const TParReader& reader, const std::string& text) {
  if (reader.Animating()) return {text};
  TAnimatedTextParts parts = ParseAnimatedText(text);
  std::vector<std::string> values;
  for (TAnimatedTextKey& key : parts.Keys) values.push_back(std::move(key.Value));
  if (parts.StaticText) values.push_back(std::move(*parts.StaticText));
  return values;
}

// A number every step of the location can hold: one of 80 bits at least.
bool IsLocationNumber(const std::string& text) {
  long double value = 0;
  return TryTextToExtended(text, value);
}

// A value text the location value would refuse, or that no location arithmetic could hold, is an error of the text
// where it stands, not a silent default.
void CheckFloatText(const TParReader& reader, IFloatValue& value, const std::string& text) {
  for (const std::string& part : ValueTexts(reader, text)) {
    if (!value.IsValidValue(part) || !IsLocationNumber(part)) reader.InvalidEntry();
  }
}

// Splits each value, such as 0/0, into its real and imaginary text and tests both, because either
// half can be refused on its own.
void CheckComplexText(const TParReader& reader, IComplexValue& value, const std::string& text) {
  for (const std::string& part : ValueTexts(reader, text)) {
    std::string real, imag;
    TAnimatedComplex::TextToValue(part, real, imag);
    if (!value.IsValidRealValue(real) || !value.IsValidImagValue(imag) || !IsLocationNumber(real) ||
        !IsLocationNumber(imag)) {
      reader.InvalidEntry();
    }
  }
}

}  // namespace

// Gathers the location as texts first, then reads the transformations, and assigns the location
// last, so an exception on the way leaves the old location values in place. A setting the text
// lacks goes back to the starting text below and does not keep its present value; when a setting
// is repeated, the last one wins.
void TMapping::LoadFromParEx(TParReader& reader, TRGBAColor defaultSolidColor) {
  TUpdateBracket bracket(*this);
  std::string center = "0/0", magnification = "1", angle = "0", stretch = "1", skew = "0";
  std::int32_t declared = 0;

  // A setting that comes before any label is taken as the start of a full mapping. With neither
  // setting nor label the read is still a full one: the location returns to its defaults and, with
  // nothing declared, the list is emptied.
  std::string name = reader.ReadSetting();
  TMappingReadMode mode = TMappingReadMode::rmFull;
  if (name.empty()) {
    const std::string label = reader.ReadLabel();
    if (label == kLocationLabel) {
      mode = TMappingReadMode::rmLocation;
    } else if (label == kTransformLabel) {
      mode = TMappingReadMode::rmTransforms;
    } else if (!label.empty() && label != kMappingLabel) {
      reader.InvalidEntry();
    }
    // The settings after a transform label belong to the transformation, so they are left for its
    // own loader. For the other labels this fetches the first location setting, which the loop
    // below expects in name.
    if (!label.empty() && mode != TMappingReadMode::rmTransforms) name = reader.ReadSetting();
  }

  if (mode != TMappingReadMode::rmTransforms) {
    for (; !name.empty(); name = reader.ReadSetting()) {
      if (name == "center") {
        center = reader.ReadString();
        CheckComplexText(reader, *FCenter, center);
      } else if (name == "magn") {
        magnification = reader.ReadString();
        CheckFloatText(reader, *FMagnification, magnification);
      } else if (name == "angle") {
        angle = reader.ReadString();
        CheckFloatText(reader, *FAngle, angle);
      } else if (name == "stretch") {
        stretch = reader.ReadString();
        CheckFloatText(reader, *FStretch, stretch);
      } else if (name == "skew") {
        skew = reader.ReadString();
        CheckFloatText(reader, *FSkew, skew);
      } else if (name == "numtransforms" || name == "transforms") {
        declared = reader.ReadInt();
      }
    }
  }

  if (mode != TMappingReadMode::rmLocation) {
    // Suspends the key recording from the first new transformation to the end of the read.
    TRecordingSuspension recording(Controller(), false);
    // A plain paste inserts new transformations from the active index on, or from 0 when that
    // index is negative. With active index 2 and two sections, the new ones land at 2 and 3 and
    // the former item 2 moves to 4.
    const bool paste = mode == TMappingReadMode::rmTransforms && !reader.Animating();
    // While animating, a paste loads into the selected transformations in list order. With 1 and 3
    // selected among four, the first section goes to 1, the second to 3, and a third finds none
    // left and is appended at 4.
    const bool animatedPaste = mode == TMappingReadMode::rmTransforms && reader.Animating();
    int i = paste ? std::max(FActiveIndex, 0) : 0;
    int sections = 0;
    while (reader.ReadLabel() == kTransformLabel) {
      // Tested before the section is loaded, so a surplus section never reaches the list. A
      // negative count fails here at the first section, or at the comparison after the loop when
      // there are none.
      if (mode == TMappingReadMode::rmFull && i >= declared) reader.InvalidEntry();
      if (animatedPaste) {
        while (i < FTransforms->Count() && !FTransforms->GetTransform(i).Selected()) ++i;
      }
      // Outside a plain paste an existing transformation is loaded in place and keeps its object
      // and position; a new one is made only past the end of the list.
      if (paste || i >= FTransforms->Count()) {
        recording.Suspend();
        std::unique_ptr<TTransform> transform = NewTransform();
        transform->LoadFromParEx(reader, defaultSolidColor);
        // The active index may lie beyond the end, so the position is clamped to an append.
        FTransforms->Insert(std::min(i, FTransforms->Count()), std::move(transform));
      } else {
        FTransforms->GetTransform(i).LoadFromParEx(reader, defaultSolidColor);
      }
      ++i;
      ++sections;
    }
    if (mode == TMappingReadMode::rmFull) {
      // Catches too few sections, before the surplus transformations of the old list are deleted.
      if (sections != declared) reader.InvalidEntry();
      // Runs from the end so that the remaining indexes stay valid: with four in the list and two
      // declared, 3 goes first and then 2.
      for (int last = FTransforms->Count() - 1; last >= declared; --last) FTransforms->Delete(last);
    }
  }

  if (mode != TMappingReadMode::rmTransforms) {
    reader.AssignParValue(*FCenter, center);
    reader.AssignParValue(*FMagnification, magnification);
    reader.AssignParValue(*FAngle, angle);
    reader.AssignParValue(*FStretch, stretch);
    reader.AssignParValue(*FSkew, skew);
  }
}

void TMapping::SaveToPar(TParWriter& writer, TMappingSaveOptions options) {
  const bool locationOnly = options.Contains(TMappingSaveOption::msSaveLocationOnly);
  const bool selectedOnly = options.Contains(TMappingSaveOption::msSaveSelectedTransformsOnly);
  // A selection is written without label or location, which makes LoadFromParEx treat the text as
  // a paste. Together with the location-only option nothing is written at all.
  if (!selectedOnly) {
    writer.WriteLabel(locationOnly ? kLocationLabel : kMappingLabel);
    writer.WriteComplex("center", *FCenter);
    writer.WriteFloat("magn", *FMagnification);
    // The last arguments here and below equal the starting texts for angle, stretch and skew in
    // LoadFromParEx; change them together.
    writer.WriteFloat("angle", *FAngle, 0);
    writer.WriteFloat("stretch", *FStretch, 1);
    writer.WriteFloat("skew", *FSkew, 0);
    // The reader demands exactly this many sections. Zero can be left out because its count starts
    // at 0.
    if (FTransforms->Count() > 0 && !locationOnly) writer.WriteInt("transforms", FTransforms->Count());
  }
  if (locationOnly) return;
  TFormulaSaveOptions formulaOptions;
  if (options.Contains(TMappingSaveOption::msSaveRelativePaths)) {
    formulaOptions.Include(TFormulaSaveOption::fsSaveRelativePaths);
  }
  if (options.Contains(TMappingSaveOption::msSaveUIState)) {
    formulaOptions.Include(TFormulaSaveOption::fsSaveFormulaUIState);
  }
  for (int i = 0; i < FTransforms->Count(); ++i) {
    TTransform& transform = FTransforms->GetTransform(i);
    if (!selectedOnly || transform.Selected()) transform.SaveToParEx(writer, formulaOptions);
  }
}

}  // namespace zt
