// The document as parameter text: its comment lines, the "fractal" section with the document settings, and the
// sections of its items; the credits and their text.

#include <algorithm>

#include "document/Fractal.h"
#include "document/FractalVisitors.h"
#include "formula/ParReader.h"
#include "formula/ParWriter.h"
#include "foundation/MainThreadServices.h"

namespace zt {

namespace {

constexpr const char* kFractalLabel = "fractal";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

}  // namespace

void TCustomFractal::LoadFromPar(TParReader& parReader) { LoadFromParEx(parReader, kFullLoadOptions, nullptr); }

void TCustomFractal::LoadFromParEx(TParReader& parReader, TFractalLoadOptions options,
                                   const TReportProgressEvent& onProgress) {
  PushBusyCursor();
  std::int32_t count = 0;
  std::int32_t width = FWidth;
  std::int32_t height = FHeight;
  std::int32_t active = 0;
  bool antiAliasing = false;
  try {
    WithinUpdate({}, [&] {
      FItems->BeginUpdate();
      try {
        std::string caption = parReader.Entry();
        std::replace(caption.begin(), caption.end(), '_', ' ');
        SetCaption(caption);
        ResetSettings(options);
        if (onProgress) onProgress(this, 0);
        if (!parReader.ReadSetting().empty() || parReader.ReadLabel() != kFractalLabel) parReader.InvalidEntry();
        for (std::string name = parReader.ReadSetting(); !name.empty(); name = parReader.ReadSetting()) {
          if (name == "title")
            SetCaption(parReader.ReadString());
          else if (name == "width")
            width = parReader.ReadInt();
          else if (name == "height")
            height = parReader.ReadInt();
          else if (name == "layers")
            count = parReader.ReadInt();
          else if (name == "active")
            active = parReader.ReadInt();
          else if (name == "antialiasing")
            antiAliasing = parReader.ReadBool();
          else if (name == "resolution" && options.Contains(TFractalLoadOption::flLoadResolution))
            parReader.ReadFloat(FResolution);
          else if (name == "gamma" && options.Contains(TFractalLoadOption::flLoadGamma))
            parReader.ReadFloat(FGamma);
          else if (name == "credits")
            SetCreditsText(parReader.ReadString());
        }
        if (options.Contains(TFractalLoadOption::flLoadImageSize)) Resize(width, height);
        if (options.Contains(TFractalLoadOption::flLoadAntiAliasing)) SetAntiAliasing(antiAliasing);
        ++FUpdateActiveItemSuspended;
        try {
          FItems->LoadFromPar(parReader, count, *this, onProgress);
        } catch (...) {
          --FUpdateActiveItemSuspended;
          throw;
        }
        --FUpdateActiveItemSuspended;
        if (GetNumLayers() == 0) parReader.InvalidEntry();
        if (onProgress) onProgress(this, 100);
        FActiveIndex = std::clamp(active, 0, All().Count() - 1);
        UpdateActiveItem();
      } catch (...) {
        FItems->EndUpdate();
        throw;
      }
      FItems->EndUpdate();
    });
  } catch (...) {
    PopBusyCursor();
    throw;
  }
  PopBusyCursor();
}

void TCustomFractal::SaveToPar(TParWriter& parWriter) { SaveToParEx(parWriter, {TFractalSaveOption::fsSaveUIState}); }

void TCustomFractal::SaveToParEx(TParWriter& parWriter, TFractalSaveOptions options) {
  if (options.Contains(TFractalSaveOption::fsSaveSelectedLayersOnly)) {
    TLayerSaveSelectedAction save(parWriter);
    FItems->Enumerate(save);
    parWriter.WriteEnd();
    return;
  }
  TLayerSaveOptions layerOptions;
  if (options.Contains(TFractalSaveOption::fsSaveUIState)) layerOptions.Include(TLayerSaveOption::lsSaveUIState);
  if (options.Contains(TFractalSaveOption::fsSaveRelativePaths))
    layerOptions.Include(TLayerSaveOption::lsSaveRelativePaths);
  if (!FComments.empty())
    for (const std::string& line : SplitLines(FComments)) parWriter.WriteComment(ExpandCommentMacros(line));
  parWriter.WriteLabel(kFractalLabel);
  parWriter.WriteString("title", FCaption);
  parWriter.WriteInt("width", FWidth);
  parWriter.WriteInt("height", FHeight);
  parWriter.WriteInt("layers", FItems->Count());
  if (options.Contains(TFractalSaveOption::fsSaveUIState)) parWriter.WriteInt("active", FActiveIndex);
  parWriter.WriteFloat("resolution", FResolution, kDefaultResolution);
  parWriter.WriteFloat("gamma", FGamma, kDefaultGamma);
  if (!FCredits.empty() && !options.Contains(TFractalSaveOption::fsSaveNoCredits))
    parWriter.WriteString("credits", GetCreditsText());
  if (FAntiAliasing) parWriter.WriteBool("antialiasing", true);
  AfterSaveToPar(parWriter, options);
  FItems->SaveToPar(parWriter, layerOptions);
  parWriter.WriteEnd();
}

std::string TCustomFractal::ExpandCommentMacros(const std::string& line) { return line; }

std::string TCustomFractal::GetCreditsText() const {
  std::string text;
  for (const auto& credit : FCredits) {
    if (!text.empty()) text += ';';
    text += credit->Author() + ';' + DateToNumericText(credit->Date());
  }
  return text;
}

void TCustomFractal::SetCreditsText(const std::string& text) {
  FCredits.clear();
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() || parts[i + 1].empty()) continue;
    try {
      FCredits.push_back(std::make_unique<TFractalCredit>(parts[i], NumericTextToDate(parts[i + 1])));
    } catch (const EConvertError&) {
      // A credit whose date is no date is left out.
    }
  }
  RequestUpdate(TFractalHistoryMode::fhUpdate, {});
}

void TCustomFractal::SetCreated(const std::string& text) {
  TDateTime date;
  try {
    date = LongTextToDate(text);
  } catch (const EConvertError&) {
    return;
  }
  if (FCredits.size() == 1) {
    FCredits.front()->SetDate(date);
  } else {
    FCredits.clear();
    FCredits.push_back(std::make_unique<TFractalCredit>(OwnerName(), date));
  }
  RequestUpdate(TFractalHistoryMode::fhUpdate, {});
}

void TCustomFractal::SetAuthor(const std::string& name) {
  if (FCredits.size() == 1) {
    FCredits.front()->SetAuthor(name);
  } else {
    FCredits.clear();
    FCredits.push_back(std::make_unique<TFractalCredit>(name, Today()));
  }
  RequestUpdate(TFractalHistoryMode::fhUpdate, {});
}

void TCustomFractal::ResetSettings(TFractalLoadOptions options) {
  WithinUpdate({}, [&] {
    if (options.Contains(TFractalLoadOption::flLoadResolution)) FResolution.SetValue(kDefaultResolutionText);
    if (options.Contains(TFractalLoadOption::flLoadGamma)) FGamma.SetValue(kDefaultGammaText);
    if (!GetHistoryReplaying()) ResetCredits();
  });
}

}  // namespace zt
