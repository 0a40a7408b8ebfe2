#include "foundation/Configuration.h"

#include <algorithm>
#include <chrono>

#include "foundation/Paths.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/SettingSerializer.h"
#include "foundation/SpecialFolders.h"

namespace zt {

// The configuration manager's General section, for the owner's name in copyrights (ConfigManager.cpp).
const TGeneralConfiguration* GlobalGeneralConfiguration();

namespace {

// Keeps the three colour bytes of a TColor and clears bits 24-31.
constexpr std::uint32_t kColorMask = 0xFFFFFF;
// Must stay in lower case, because GetComments lowers only the text it compares with this.
constexpr const char* kCopyrightMacro = "$copyright";
constexpr const char* kSearchPathSeparator = "; ";

// Taking doubles lets callers pass whole-number bounds such as 10, which std::clamp itself would
// reject next to a double because its arguments must share one type.
double ClampFloat(double value, double low, double high) { return std::clamp(value, low, high); }

// Changes only A to Z whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Trim(const std::string& text) {
  // Text of nothing but blanks has to leave early, since substr throws when started at npos. For "
  // ab " the first kept index is 2 and the last 3, which gives a length of 2.
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int CurrentYear() {
  // The system clock counts in UTC, so around New Year the result can differ from the local
  // calendar year.
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

}  // namespace

// ---- General ----

void TGeneralConfiguration::Serialize(TStructuredSerializer& s) {
  FGenerateSSE2Code = s.SerializeBool("GenerateSSE2Code", FGenerateSSE2Code, true);
  FGenerateWarnings = s.SerializeBool("GenerateWarnings", FGenerateWarnings, false);
  FOwner = s.SerializeString("Owner", FOwner, "");
  // The limits apply to the value that comes back, so a stored 5 becomes 10.
  FRunTimeMessageCount = std::clamp(s.SerializeInteger("RunTimeMessageCount", FRunTimeMessageCount, 100), 10, 1000000);
  FRunTimeMessagePosition = s.SerializeBool("RunTimeMessagePosition", FRunTimeMessagePosition, true);
}

// ---- Fractal ----

std::int32_t TFractalConfiguration::DefaultMaxThreads(std::int32_t processors) {
  // Gives few processors extra threads, up to 8, but never fewer threads than processors: 1
  // processor gives 4, 2 give 8, 4 give 8 and 16 give 16.
  return std::max(processors, std::min(4 * processors, 8));
}

void TFractalConfiguration::Serialize(TStructuredSerializer& s) {
  // Read once because both thread defaults below depend on it.
  const std::int32_t processors = GetProcessorCount();
  using enum TZoomFactor;
  FAnimation = SerializeEnum(s, "Animation", FAnimation, TAnimationMode::animSingleLayer, TAnimationMode::animAlways);
  // Out-of-range numbers are pulled to the nearest limit rather than replaced by the default: 50
  // becomes 100 and 20000 becomes 10000.
  FAnimationDuration = std::clamp(s.SerializeInteger("AnimationDuration", FAnimationDuration, 1000), 100, 10000);
  FAnimationLimitSize = s.SerializeBool("AnimationLimitSize", FAnimationLimitSize, true);
  FAnimationMaxHeight = std::max(s.SerializeInteger("AnimationMaxHeight", FAnimationMaxHeight, 768), 120);
  FAnimationMaxWidth = std::max(s.SerializeInteger("AnimationMaxWidth", FAnimationMaxWidth, 1024), 160);
  FArbitraryPrecision = SerializeEnum(s, "ArbitraryPrecision", FArbitraryPrecision,
                                      TArbitraryPrecision::apUseWhenNecessary, TArbitraryPrecision::apUseAlways);
  // The serializer works with signed integers, so the colour is cast both ways. The mask then
  // removes whatever the top byte held; a stored -1 ends up as 0xFFFFFF, white.
  FBackgroundColor = static_cast<std::uint32_t>(s.SerializeInteger(
                         "BackgroundColor", static_cast<std::int32_t>(FBackgroundColor), 0)) & kColorMask;
  FCompressParameters = s.SerializeBool("CompressParameters", FCompressParameters, true);
  FDefaultAntiAliasing = s.SerializeBool("DefaultAntiAliasing", FDefaultAntiAliasing, true);
  FDefaultComments = s.SerializeString("DefaultComments", FDefaultComments, "");
  FDefaultCopyright = s.SerializeString("DefaultCopyright", FDefaultCopyright, "Copyright");
  FDefaultEntry = s.SerializeString("DefaultEntry", FDefaultEntry, "");
  FDefaultFile = s.SerializeString("DefaultFile", FDefaultFile, "");
  FDefaultGamma = ClampFloat(s.SerializeFloat("DefaultGamma", FDefaultGamma, 2.2), 0.1, 10);
  FDefaultHeight = std::max(s.SerializeInteger("DefaultHeight", FDefaultHeight, 600), 30);
  FDefaultResolution = ClampFloat(s.SerializeFloat("DefaultResolution", FDefaultResolution, 300), 1, 10000);
  FDefaultWidth = std::max(s.SerializeInteger("DefaultWidth", FDefaultWidth, 800), 40);
  FEnablePerturbation = s.SerializeBool("EnablePerturbation", FEnablePerturbation, true);
  FEnableSeriesApproximation = s.SerializeBool("EnableSeriesApproximation", FEnableSeriesApproximation, true);
  // At least one thread remains even if zero or a negative number was stored. The lower limit for
  // MinThreads works the same way.
  FMaxThreads = std::max(s.SerializeInteger("MaxThreadsEx", FMaxThreads, DefaultMaxThreads(processors)), 1);
  FMinThreads = std::max(s.SerializeInteger("MinThreads", FMinThreads, DefaultMinThreads(processors)), 1);
  FSoundEnabled = s.SerializeBool("SoundEnabled", FSoundEnabled, false);
  FSoundFile = s.SerializeString("SoundFile", FSoundFile, "");
  FUseParameterAntiAliasing = s.SerializeBool("UseParameterAntiAliasing", FUseParameterAntiAliasing, true);
  FUseParameterAspect = s.SerializeBool("UseParameterAspect", FUseParameterAspect, true);
  FUseParameterGamma = s.SerializeBool("UseParameterGamma", FUseParameterGamma, true);
  FUseParameterResolution = s.SerializeBool("UseParameterResolution", FUseParameterResolution, true);
  FUseParameterSize = s.SerializeBool("UseParameterSize", FUseParameterSize, false);
  FZoomDestination = SerializeEnum(s, "ZoomDestination", FZoomDestination, TZoomDestination::zoomToMouse,
                                   TZoomDestination::zoomToCenter);
  FZoomFactor = SerializeEnum(s, "ZoomFactor", FZoomFactor, zoom2x, zoom6x);
  FZoomShiftFactor = SerializeEnum(s, "ZoomShiftFactor", FZoomShiftFactor, zoom4x, zoom6x);
}

std::string FormatCopyright(const std::string& copyright, const std::string& owner, int year) {
  return copyright + " \xC2\xA9 " + std::to_string(year != 0 ? year : CurrentYear()) + " by " + owner + ".";
}

std::string TFractalConfiguration::GetCopyright() const {
  // The general section may be absent, in which case the owner is taken as empty text.
  const TGeneralConfiguration* general = GlobalGeneralConfiguration();
  return FormatCopyright(FDefaultCopyright, general != nullptr ? general->Owner() : std::string());
}

std::string TFractalConfiguration::GetComments() const {
  const std::string macro = kCopyrightMacro;
  std::string result;
  std::string copyright;
  for (std::size_t i = 0; i < FDefaultComments.size();) {
    // The length test comes first and keeps i + k inside the text when fewer characters remain
    // than the macro has.
    bool match = i + macro.size() <= FDefaultComments.size();
    for (std::size_t k = 0; match && k < macro.size(); ++k) match = LowerAscii(FDefaultComments[i + k]) == macro[k];
    if (!match) {
      result += FDefaultComments[i++];
      continue;
    }
    // Built at the first match and reused for later ones, so comments without the macro never ask
    // for the owner or the year.
    if (copyright.empty()) copyright = GetCopyright();
    result += copyright;
    i += macro.size();
  }
  return result;
}

// ---- Gradient, Editor ----

void TGradientConfiguration::Serialize(TStructuredSerializer& s) {
  FDefaultEntry = s.SerializeString("DefaultEntry", FDefaultEntry, "");
  FDefaultFile = s.SerializeString("DefaultFile", FDefaultFile, "");
}

void TEditorConfiguration::Serialize(TStructuredSerializer& s) {
  FTabSize = std::clamp(s.SerializeInteger("TabSize", FTabSize, 2), 1, 16);
}

// ---- Browser ----

const TFileType& TBrowserConfiguration::PreviewTypes(int index) {
  // The order here is the order in which Serialize visits the preview types. An index outside the
  // range is pulled to the nearest end instead of failing.
  static constexpr TFileTypeId kSlots[kPreviewSlotCount] = {TFileTypeId::fiTransform, TFileTypeId::fiFormula,
                                                            TFileTypeId::fiColoring};
  return FileTypeList().FileTypes(kSlots[std::clamp(index, 0, kPreviewSlotCount - 1)]);
}

std::size_t TBrowserConfiguration::Slot(const TFileType& fileType) {
  // File types that share a most generic type share one slot, so setting a preview entry through
  // one of them changes it for the others as well.
  return static_cast<std::size_t>(fileType.MostGenericType().Id());
}

const std::string& TBrowserConfiguration::PreviewEntries(const TFileType& t) const { return FPreviewEntries[Slot(t)]; }
void TBrowserConfiguration::SetPreviewEntries(const TFileType& t, const std::string& value) {
  FPreviewEntries[Slot(t)] = value;
}
const std::string& TBrowserConfiguration::PreviewFileNames(const TFileType& t) const {
  return FPreviewFileNames[Slot(t)];
}
void TBrowserConfiguration::SetPreviewFileNames(const TFileType& t, const std::string& value) {
  FPreviewFileNames[Slot(t)] = value;
}
bool TBrowserConfiguration::PreviewFormulaContext(const TFileType& t) const { return FPreviewFormulaContext[Slot(t)]; }
void TBrowserConfiguration::SetPreviewFormulaContext(const TFileType& t, bool value) {
  FPreviewFormulaContext[Slot(t)] = value;
}

void TBrowserConfiguration::Serialize(TStructuredSerializer& s) {
  for (int i = 0; i < kPreviewSlotCount; ++i) {
    const TFileType& type = PreviewTypes(i);
    const std::size_t slot = Slot(type);
    // The caption is the prefix of the three keys, so changing a file type's caption also changes
    // where its preview settings are stored.
    const std::string& caption = type.Caption();
    FPreviewEntries[slot] = s.SerializeString(caption + "PreviewEntry", FPreviewEntries[slot], "");
    FPreviewFileNames[slot] = s.SerializeString(caption + "PreviewFileName", FPreviewFileNames[slot], "");
    FPreviewFormulaContext[slot] =
        s.SerializeBool(caption + "PreviewFormulaContext", FPreviewFormulaContext[slot], true);
  }
  FPreviewCacheSize = std::clamp(s.SerializeInteger("PreviewCacheSize", FPreviewCacheSize, 1024), 0, 1000000);
  // The current value doubles as the default here, unlike the fixed defaults of the neighbouring
  // settings.
  FPreviewCacheUsage = SerializeEnum(s, "PreviewCacheUsage", FPreviewCacheUsage, FPreviewCacheUsage,
                                     TPreviewCacheUsage::pcFractalsOnly);
  FPreviewHeight = s.SerializeInteger("PreviewHeight", FPreviewHeight, 90);
  FPreviewWidth = s.SerializeInteger("PreviewWidth", FPreviewWidth, 120);
}

// ---- Render ----

void TRenderConfiguration::SetCount(std::int32_t count) {
  // Jobs below the new count keep their contents, added ones start with default values and those
  // beyond it are dropped. A negative count empties the list.
  FJobs.resize(static_cast<std::size_t>(std::clamp(count, 0, kMaxJobCount)));
}

void TRenderConfiguration::Serialize(TStructuredSerializer& s) {
  // The count has to be settled before the loop, which runs over the resized list and numbers its
  // keys from 0: JobId0, JobId1 and so on.
  SetCount(s.SerializeInteger("JobCount", Count(), 0));
  for (std::int32_t i = 0; i < Count(); ++i) {
    const std::string number = std::to_string(i);
    TJob& job = FJobs[static_cast<std::size_t>(i)];
    job.Calculating = s.SerializeBool("JobCalculating" + number, job.Calculating, false);
    job.Id = s.SerializeInteger("JobId" + number, job.Id, 0);
  }
  FSoundEnabled = s.SerializeBool("SoundEnabled", FSoundEnabled, false);
  FSoundFile = s.SerializeString("SoundFile", FSoundFile, "");
}

// ---- Folder ----

void TFolderConfiguration::SetFolders(TFolderType type, const std::string& folder) {
  FFolders[static_cast<std::size_t>(type)] = folder;
  // The formula folder heads the derived list, which would keep the old folder without this call.
  RebuildFormulaSearchPaths();
}

// Joins the paths in the form SetSearchPaths takes apart; the blank after the semicolon is trimmed
// away there.
std::string TFolderConfiguration::SearchPaths() const {
  std::string text;
  for (const std::string& path : FSearchPathList) {
    if (!text.empty()) text += kSearchPathSeparator;
    text += path;
  }
  return text;
}

void TFolderConfiguration::SetSearchPaths(const std::string& text) {
  FSearchPathList.clear();
  std::size_t start = 0;
  // The last piece sets start to one past the text size, which ends the loop. Empty text makes one
  // pass and leaves an empty list.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = Trim(text.substr(start, end - start));
    start = end + 1;
    // Blank pieces are skipped, so "a;; b" yields two paths and not three.
    if (piece.empty()) continue;
    std::string path = IncludeTrailingPathDelimiterOrEmpty(piece);
    // Relative paths are anchored at the program's own folder, so the result does not depend on
    // the current directory. SearchPaths later returns the extended form, not the text as entered.
    if (IsRelativeFolderPath(path)) path = GetExecutableFolder() + path;
    FSearchPathList.push_back(path);
  }
  RebuildFormulaSearchPaths();
}

void TFolderConfiguration::RebuildFormulaSearchPaths() {
  // Assigning one element discards the old list and puts the formula folder first, ahead of the
  // search paths in their given order.
  FFormulaSearchPaths.assign(1, Folders(TFolderType::foFormula));
  FFormulaSearchPaths.insert(FFormulaSearchPaths.end(), FSearchPathList.begin(), FSearchPathList.end());
}

void TFolderConfiguration::Serialize(TStructuredSerializer& s) {
  // The position of a name must match the value of its TFolderType, because the loop index is used
  // for both.
  static constexpr const char* kFolderNames[kFolderTypeCount] = {
      "Open", "Fractal", "Export", "System", "Parameter", "Gradient", "Formula", "FormulaPublic", "FormulaHelp",
      "Image"};
  const std::string documents = GetDocumentsFolder();
  for (int i = 0; i < kFolderTypeCount; ++i) {
    const auto type = static_cast<TFolderType>(i);
    const bool inDocuments = type == TFolderType::foOpen || type == TFolderType::foExport;
    const std::string read = s.SerializeString(kFolderNames[i], Folders(type), inDocuments ? documents : "");
    // Writes the array directly and not through SetFolders, so the derived list stays outdated
    // until SetSearchPaths rebuilds it below. Keep that call after this loop.
    FFolders[static_cast<std::size_t>(i)] = IncludeTrailingPathDelimiterOrEmpty(read);
  }
  const std::string searchPaths = SearchPaths();
  // The present list is passed as the default too, and what comes back is parsed again, even if
  // unchanged.
  SetSearchPaths(s.SerializeString("SearchPaths", searchPaths, searchPaths));
  FRememberExportFolder = s.SerializeBool("RememberExportFolder", FRememberExportFolder, true);
  FRememberFractalFolder = s.SerializeBool("RememberFractalFolder", FRememberFractalFolder, true);
  FRememberOpenFolder = s.SerializeBool("RememberOpenFolder", FRememberOpenFolder, true);
  FImageImportFolder = s.SerializeString("ImageImportFolder", FImageImportFolder, FImageImportFolder);
}

}  // namespace zt
