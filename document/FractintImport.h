#pragma once
// The import of Fractint parameter entries: an entry whose first line is a setting ("type=mandel corners=...")
// instead of a section label replaces the document's layers by one layer, "Background", built on entries of the
// public formula library's files "Fractint.zfm" (a formula per fractal type), "Fractint.zcl" (the colorings
// "inside", "outside", "decomp" and "potential") and "Fractint.zxf" (the transformations "ViewWindow",
// "SkewStretch" and "Inverse"), whose parameters it sets by name. Settings it does not know are skipped.
//
// Malformed values raise the reader's invalid-entry error; a library entry that cannot be found is the reader's
// to replace. An import that fails half-way leaves the document with the new layer as far as it got.
//
// One importer serves one Import, on the user-interface thread, inside the document's update.

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/ProgressManager.h"
#include "foundation/Color.h"

namespace zt {

class TAbstractFormula;
class TCustomFractal;
class TLayer;
class TParReader;

// A malformed value of a Fractint entry; Import turns it into the reader's invalid-entry error.
class EImportError : public std::exception {
 public:
  const char* what() const noexcept override { return "Invalid Fractint value"; }
};

class TFractintImporter {
 public:
  static constexpr const char* kFormulaFile = "Fractint.zfm";
  static constexpr const char* kColoringFile = "Fractint.zcl";
  static constexpr const char* kTransformFile = "Fractint.zxf";
  static constexpr std::int32_t kPaletteSize = 256;
  using TPalette = std::array<TRGBColor, kPaletteSize>;

  explicit TFractintImporter(TCustomFractal& fractal) : FFractal(fractal) {}

  // Take the image size from "viewwindows".
  void SetLoadImageSize(bool value) { FLoadImageSize = value; }
  // Kept for the reader's sake; the import reports no progress.
  void SetOnProgress(TReportProgressEvent handler) { FOnProgress = std::move(handler); }

  // Reads the rest of the entry; the caller has read the first setting, whose name is FirstSetting, and the reader
  // still holds its value.
  void Import(TParReader& reader, const std::string& firstSetting);

  // The 256 colours of a "colors" text: three characters a colour (0-9, A-Z, _, `, a-z as 0..63 per channel) and
  // runs "<N>" of N colours interpolated to the next one. EImportError for anything else.
  static TPalette DecodeColors(std::string_view text);

 private:
  struct TState;

  void ReadSettings(TParReader& reader, const std::string& firstSetting, TLayer& layer, TState& state);
  void SetCorners(TLayer& layer, const std::string& text);
  void SetCenterMag(TLayer& layer, const std::string& text, TState& state);
  void SetViewWindows(TLayer& layer, const std::string& text, TState& state);
  void SetColors(TLayer& layer, const std::string& text);
  void AddSkewStretch(TParReader& reader, TLayer& layer, long double skew, long double stretch);
  void AddInversion(TParReader& reader, TLayer& layer, const std::string& text);
  void SetOutsideColoring(TParReader& reader, TLayer& layer, const TState& state);
  void ApplyBuiltInParams(TParReader& reader, TAbstractFormula& formula, const TState& state);
  void ApplyFormulaParams(TParReader& reader, TAbstractFormula& formula, const TState& state);

  TCustomFractal& FFractal;
  bool FLoadImageSize = false;
  TReportProgressEvent FOnProgress;
};

}  // namespace zt
