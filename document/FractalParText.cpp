// The document's parameter text: the comment lines, the "fractal" section with the document's settings, then one
// section per item of the root list (read and written by the list). Also the credits text and the "created" date
// that the section carries, and the comment macro.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/Fractal.h"
#include "document/FractintImport.h"
#include "document/FractalVisitors.h"
#include "engine/calculation/CalculationTimer.h"
#include "formula/entries/EntryNames.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/AbortException.h"
#include "foundation/desktop/MainThreadServices.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "platform/AsciiCase.h"
#include "values/AnimationController.h"

namespace zt {

namespace {

constexpr std::string_view kFractalLabel = "fractal";
// The largest width or height a text may ask for; sizes derived from it are worked out in 64 bits.
constexpr std::int32_t kMaxImageSize = 100000;
// The controller keeps a slot for every frame.
constexpr std::int32_t kMaxFrameCount = 1000000;
constexpr std::string_view kCalcTimeMacro = "$calctime";
constexpr std::string_view kEstimated = " (estimated)";
constexpr char kCreditSeparator = ';';
// What a section without the animation keys stands for.
constexpr std::int32_t kDefaultFrameIndex = 1;
constexpr double kDefaultFramesPerSecond = 30;
// Tolerances below which a value counts as its default and is not written.
constexpr long double kFramesPerSecondTolerance = 0.001L;
constexpr long double kFloatSettingTolerance = 0.000001L;

// Where Macro (lower case) begins in Text from Start on, ignoring the letter case; npos when nowhere.
std::size_t FindNoCase(std::string_view text, std::string_view macro, std::size_t start) {
  for (std::size_t i = start; i + macro.size() <= text.size(); ++i)
    if (SameTextAscii(text.substr(i, macro.size()), macro)) return i;
  return std::string_view::npos;
}

// The progress handler's own abort on its way out of the layer list, told apart from the aborts of the formula
// objects ("Could not find ..."), which are the load's errors.
struct TProgressAborted {};

// An image dimension of the text; anything outside what a document can be is the entry's error.
std::int32_t ReadImageSize(const TParReader& reader) {
  const std::int32_t value = reader.ReadInt();
  if (value < 1 || value > kMaxImageSize) reader.InvalidEntry();
  return value;
}

// Keeps one dimension of the document and takes the other from the text's aspect ratio, in 64 bits: the product
// of two sizes does not fit 32. The result lies between 1 and the dimension it replaces.
std::int32_t ScaledSize(std::int32_t size, std::int32_t numerator, std::int32_t denominator) {
  const std::int64_t scaled = static_cast<std::int64_t>(size) * numerator / denominator;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 1, kMaxImageSize));
}

}  // namespace

// ---- reading ----

void TCustomFractal::LoadFromPar(TParReader& parReader) { LoadFromParEx(parReader, kFullLoadOptions, nullptr); }

void TCustomFractal::LoadFromParEx(TParReader& parReader, TFractalLoadOptions options,
                                   const TReportProgressEvent& onProgress) {
  TBusyCursor busy;
  TAnimationController& controller = AnimationController();
  const bool animating = parReader.Animating();
  std::int32_t count = 0;
  std::int32_t width = FWidth;
  std::int32_t height = FHeight;
  std::int32_t active = 0;
  bool antiAliasing = false;
  bool old = false;
  std::int32_t frames = animating ? controller.FrameCount() : kDefaultFrameCount;
  std::int32_t frame = animating ? controller.FrameIndex() : kDefaultFrameIndex;
  double framesPerSecond = animating ? controller.FramesPerSecond() : kDefaultFramesPerSecond;

  const TReportProgressEvent progress = [&onProgress](TObject* sender, std::int32_t percentDone) {
    if (!onProgress) return;
    try {
      onProgress(sender, percentDone);
    } catch (const EAbortException&) {
      throw TProgressAborted();
    }
  };

  TUpdateBracket bracket(*this);
  TUpdateBracket itemsBracket(*FItems);
  try {
    SetCaption(UnderscoresToSpaces(parReader.Entry()));
    ResetSettings(options);
    SetComments(parReader.Comments());
    progress(this, 0);

    // An entry that begins with a setting is a Fractint entry: imported as one layer.
    const std::string firstSetting = parReader.ReadSetting();
    if (!firstSetting.empty()) {
      TFractintImporter importer(*this);
      importer.SetLoadImageSize(options.Contains(TFractalLoadOption::flLoadImageSize));
      importer.SetOnProgress(progress);
      importer.Import(parReader, firstSetting);
      return;
    }
    if (parReader.ReadLabel() != kFractalLabel) parReader.InvalidEntry();
    for (std::string name = parReader.ReadSetting(); !name.empty(); name = parReader.ReadSetting()) {
      if (name == "title") {
        SetCaption(parReader.ReadString());
      } else if (name == "width") {
        width = ReadImageSize(parReader);
      } else if (name == "height") {
        height = ReadImageSize(parReader);
      } else if (name == "layers") {
        count = parReader.ReadInt();
      } else if (name == "numlayers") {
        count = parReader.ReadInt();
        old = true;
      } else if (name == "active") {
        active = parReader.ReadInt();
      } else if (name == "frames") {
        frames = parReader.ReadInt();
        // Every frame has its slot in the controller: a count beyond reason is a broken entry.
        if (frames < 1 || frames > kMaxFrameCount) parReader.InvalidEntry();
      } else if (name == "frame") {
        frame = parReader.ReadInt();
      } else if (name == "fps") {
        framesPerSecond = parReader.ReadFloat();
        if (!std::isfinite(framesPerSecond)) parReader.InvalidEntry();
      } else if (name == "resolution") {
        if (options.Contains(TFractalLoadOption::flLoadResolution)) parReader.ReadFloat(FResolution);
      } else if (name == "gamma") {
        if (options.Contains(TFractalLoadOption::flLoadGamma)) parReader.ReadFloat(FGamma);
      } else if (name == "author") {
        SetAuthor(parReader.ReadString());
      } else if (name == "created") {
        SetCreated(parReader.ReadString());
      } else if (name == "credits") {
        SetCreditsText(parReader.ReadString());
      } else if (name == "antialiasing") {
        antiAliasing = parReader.ReadBool();
      }
    }
    // Without an item section there is no layer: refused before the list would drop the items it has.
    if (count < 1) parReader.InvalidEntry();

    std::int32_t newWidth = FWidth;
    std::int32_t newHeight = FHeight;
    if (options.Contains(TFractalLoadOption::flLoadImageSize)) {
      newWidth = width;
      newHeight = height;
    } else if (options.Contains(TFractalLoadOption::flUseAspectRatio) && FWidth > 0 && FHeight > 0) {
      if (static_cast<std::int64_t>(FWidth) * height > static_cast<std::int64_t>(FHeight) * width)
        newWidth = ScaledSize(width, FHeight, height);
      else
        newHeight = ScaledSize(height, FWidth, width);
    }
    if (!options.Contains(TFractalLoadOption::flLoadAntiAliasing)) antiAliasing = FAntiAliasing;
    // Size and anti-aliasing together: a text whose images do not fit is refused before either changes.
    CheckImageSize(newWidth, newHeight, antiAliasing);
    Resize(newWidth, newHeight);
    SetAntiAliasing(antiAliasing);

    controller.SetFramesPerSecond(framesPerSecond);
    controller.SetFrameCount(frames);
    controller.SetFrameIndex(frame);

    {
      ++FUpdateActiveItemSuspended;
      TScopeExit resume([this] { --FUpdateActiveItemSuspended; });
      FItems->LoadFromPar(parReader, count, *this, progress);
    }

    if (GetNumLayers() == 0) parReader.InvalidEntry();
    progress(this, 100);

    if (old) {
      // Entries of the old form blend nothing into their bottom item.
      TLayerItem& bottom = All().GetItem(All().Count() - 1);
      parReader.AssignParValue(bottom.MergeMode(), "1");
      parReader.AssignParValue(bottom.Opacity(), "100");
      if (TLayer* layer = bottom.AsLayer()) layer->SetTransparent(false);
    }

    FActiveIndex = std::clamp(active, 0, All().Count() - 1);
    UpdateActiveItem();
  } catch (const TProgressAborted&) {
    // The caller stopped the load (a preview that is no longer wanted): what was read so far stays.
  }
}

// ---- writing ----

void TCustomFractal::SaveToPar(TParWriter& parWriter) {
  SaveToParEx(parWriter, {TFractalSaveOption::fsSaveUIState});
}

void TCustomFractal::SaveToParEx(TParWriter& parWriter, TFractalSaveOptions options) {
  TLayerSaveOptions layerOptions;
  if (options.Contains(TFractalSaveOption::fsSaveUIState)) layerOptions.Include(TLayerSaveOption::lsSaveUIState);
  if (options.Contains(TFractalSaveOption::fsSaveRelativePaths))
    layerOptions.Include(TLayerSaveOption::lsSaveRelativePaths);

  if (options.Contains(TFractalSaveOption::fsSaveSelectedLayersOnly)) {
    TLayerSaveSelectedAction saveSelected(parWriter);
    FItems->Enumerate(saveSelected);
    parWriter.WriteEnd();
    return;
  }

  std::string_view comments = FComments;
  while (!comments.empty()) {
    const std::size_t end = comments.find_first_of("\r\n");
    parWriter.WriteComment(ExpandCommentMacros(std::string(comments.substr(0, end))));
    if (end == std::string_view::npos) break;
    // A line break is CR LF, or either alone.
    comments.remove_prefix(end + (comments.compare(end, 2, "\r\n") == 0 ? 2 : 1));
  }

  TAnimationController& controller = AnimationController();
  parWriter.WriteLabel(kFractalLabel);
  parWriter.WriteString("title", FCaption);
  parWriter.WriteInt("width", FWidth);
  parWriter.WriteInt("height", FHeight);
  parWriter.WriteInt("layers", FItems->Count());
  if (options.Contains(TFractalSaveOption::fsSaveUIState)) parWriter.WriteInt("active", FActiveIndex);
  if (!parWriter.Animating()) {
    if (controller.FrameCount() != kDefaultFrameCount) parWriter.WriteInt("frames", controller.FrameCount());
    if (controller.FrameIndex() != kDefaultFrameIndex) parWriter.WriteInt("frame", controller.FrameIndex());
    const double framesPerSecond = controller.FramesPerSecond();
    if (std::fabs(static_cast<long double>(framesPerSecond) - kDefaultFramesPerSecond) > kFramesPerSecondTolerance)
      parWriter.WriteFloat("fps", framesPerSecond);
  }
  if (std::fabs(FResolution.Float() - static_cast<long double>(kDefaultResolution)) > kFloatSettingTolerance)
    parWriter.WriteFloat("resolution", FResolution);
  if (std::fabs(FGamma.Float() - static_cast<long double>(kDefaultGamma)) > kFloatSettingTolerance)
    parWriter.WriteFloat("gamma", FGamma);
  if (!options.Contains(TFractalSaveOption::fsSaveNoCredits)) {
    const std::string credits = GetCreditsText();
    if (!credits.empty()) parWriter.WriteString("credits", credits);
  }
  if (FAntiAliasing) parWriter.WriteBool("antialiasing", true);

  AfterSaveToPar(parWriter, options);
  FItems->SaveToPar(parWriter, layerOptions);
  parWriter.WriteEnd();
}

std::string TCustomFractal::ExpandCommentMacros(const std::string& line) {
  std::string result;
  std::string time;  // worked out at the first macro only
  std::size_t start = 0;
  for (;;) {
    const std::size_t found = FindNoCase(line, kCalcTimeMacro, start);
    if (found == std::string::npos) break;
    if (time.empty()) {
      TFractalTimer& timer = Timer();
      time = Computing() || Resumable()
                 ? FormatCalculationTime(timer.Elapsed() + timer.Remaining()) + std::string(kEstimated)
                 : timer.ElapsedText();
    }
    result.append(line, start, found - start).append(time);
    start = found + kCalcTimeMacro.size();
  }
  return result.append(line, start);
}

// ---- credits ----

std::string TCustomFractal::GetCreditsText() const {
  std::string text;
  for (const auto& credit : FCredits) {
    // The text holds what reads back: no nameless credit, and no separator inside a name.
    if (credit->Author().empty()) continue;
    if (!text.empty()) text += kCreditSeparator;
    std::string author = credit->Author();
    std::replace(author.begin(), author.end(), kCreditSeparator, ',');
    text += author;
    text += kCreditSeparator;
    text += DateToNumericText(credit->Date());
  }
  return text;
}

void TCustomFractal::SetCreditsText(const std::string& text) {
  FCredits.clear();
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kCreditSeparator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    const std::string& author = parts[i];
    const std::string& date = parts[i + 1];
    if (author.empty() || date.empty()) continue;
    try {
      FCredits.push_back(std::make_unique<TFractalCredit>(author, NumericTextToDate(date)));
    } catch (const EConvertError&) {
      // A date that does not convert loses its credit, not the others.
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
  TUpdateBracket bracket(*this);
  if (options.Contains(TFractalLoadOption::flLoadResolution)) FResolution.SetValue(kDefaultResolutionText);
  if (options.Contains(TFractalLoadOption::flLoadGamma)) FGamma.SetValue(kDefaultGammaText);
  if (!GetHistoryReplaying()) ResetCredits();
}

}  // namespace zt
