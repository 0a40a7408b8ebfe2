#include "foundation/settings/Configuration.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <chrono>

#include "foundation/files/Paths.h"
#include "foundation/ProcessorFeatures.h"
#include "foundation/settings/SettingTable.h"
#include "foundation/desktop/SpecialFolders.h"
#include "foundation/TextConversion.h"

namespace zt {

// The configuration manager's General section, for the owner's name in copyrights (ConfigManager.cpp).
const TGeneralConfiguration* GlobalGeneralConfiguration();

namespace {

constexpr const char* kCopyrightMacro = "$copyright";
// SetSearchPaths splits at the semicolon alone and trims the pieces, so the space is only for the
// reader and does not come back as part of a path.
constexpr const char* kSearchPathSeparator = "; ";

// The system clock counts in UTC, so around New Year the result can differ from the local year.
int CurrentYear() {
  const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  return static_cast<int>(std::chrono::year_month_day(today).year());
}

}  // namespace

// ---- General ----

TGeneralConfiguration::TGeneralConfiguration() { TGeneralConfiguration::Serialize(DefaultReader()); }

// Constructors call this with the class name in front, which binds to this version rather than
// going through virtual dispatch.
void TGeneralConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TGeneralConfiguration;
  // Built once, on the first call, and shared by all objects: it holds member pointers, not
  // values. The names are the stored keys, so renaming one abandons what was saved under it.
  static const TSetting<C> kSettings[] = {
      BooleanSetting("GenerateSSE2Code", &C::FGenerateSSE2Code, true),
      BooleanSetting("GenerateWarnings", &C::FGenerateWarnings, false),
      StringSetting("FormulaLibraryServer", &C::FFormulaLibraryServer, kDefaultFormulaLibraryServer),
      StringSetting("FormulaLibraryCAFile", &C::FFormulaLibraryCAFile),
      StringSetting("Owner", &C::FOwner),
      IntegerSetting("RunTimeMessageCount", &C::FRunTimeMessageCount, 100, 10, 1000000),
      BooleanSetting("RunTimeMessagePosition", &C::FRunTimeMessagePosition, true),
  };
  SerializeSettings(s, *this, kSettings);
}

// ---- Fractal ----

TFractalConfiguration::TFractalConfiguration() { TFractalConfiguration::Serialize(DefaultReader()); }

// At least one thread per processor, and on small machines up to four per processor but no more
// than 8. So 1 processor gives 4, 2 give 8, 4 still give 8, and 16 give 16.
std::int32_t TFractalConfiguration::DefaultMaxThreads(std::int32_t processors) {
  return std::max(processors, std::min(4 * processors, 8));
}

void TFractalConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TFractalConfiguration;
  using enum TZoomFactor;
  // The two thread counts take a function as default, because it depends on the processor count of
  // the machine. Note that FMaxThreads is stored under the name MaxThreadsEx.
  static const TSetting<C> kSettings[] = {
      EnumSetting<&C::FAnimation>("Animation", TAnimationMode::animSingleLayer, TAnimationMode::animAlways),
      IntegerSetting("AnimationDuration", &C::FAnimationDuration, 1000, 100, 10000),
      BooleanSetting("AnimationLimitSize", &C::FAnimationLimitSize, true),
      IntegerSetting("AnimationMaxHeight", &C::FAnimationMaxHeight, 768, 120),
      IntegerSetting("AnimationMaxWidth", &C::FAnimationMaxWidth, 1024, 160),
      EnumSetting<&C::FArbitraryPrecision>("ArbitraryPrecision", TArbitraryPrecision::apUseWhenNecessary,
                                           TArbitraryPrecision::apUseAlways),
      ColorSetting("BackgroundColor", &C::FBackgroundColor, 0),
      BooleanSetting("CompressParameters", &C::FCompressParameters, true),
      BooleanSetting("DefaultAntiAliasing", &C::FDefaultAntiAliasing, true),
      StringSetting("DefaultComments", &C::FDefaultComments),
      StringSetting("DefaultCopyright", &C::FDefaultCopyright, "Copyright"),
      StringSetting("DefaultEntry", &C::FDefaultEntry),
      StringSetting("DefaultFile", &C::FDefaultFile),
      FloatSetting("DefaultGamma", &C::FDefaultGamma, 2.2, 0.1, 10),
      IntegerSetting("DefaultHeight", &C::FDefaultHeight, 600, 30),
      FloatSetting("DefaultResolution", &C::FDefaultResolution, 300, 1, 10000),
      IntegerSetting("DefaultWidth", &C::FDefaultWidth, 800, 40),
      BooleanSetting("EnablePerturbation", &C::FEnablePerturbation, true),
      BooleanSetting("EnableSeriesApproximation", &C::FEnableSeriesApproximation, true),
      IntegerSetting("MaxThreadsEx", &C::FMaxThreads, [](const C&) { return DefaultMaxThreads(GetProcessorCount()); }, 1),
      IntegerSetting("MinThreads", &C::FMinThreads, [](const C&) { return DefaultMinThreads(GetProcessorCount()); }, 1),
      BooleanSetting("SoundEnabled", &C::FSoundEnabled, false),
      StringSetting("SoundFile", &C::FSoundFile),
      BooleanSetting("UseParameterAntiAliasing", &C::FUseParameterAntiAliasing, true),
      BooleanSetting("UseParameterAspect", &C::FUseParameterAspect, true),
      BooleanSetting("UseParameterGamma", &C::FUseParameterGamma, true),
      BooleanSetting("UseParameterResolution", &C::FUseParameterResolution, true),
      BooleanSetting("UseParameterSize", &C::FUseParameterSize, false),
      EnumSetting<&C::FZoomDestination>("ZoomDestination", TZoomDestination::zoomToMouse,
                                        TZoomDestination::zoomToCenter),
      EnumSetting<&C::FZoomFactor>("ZoomFactor", zoom2x, zoom6x),
      EnumSetting<&C::FZoomShiftFactor>("ZoomShiftFactor", zoom4x, zoom6x),
  };
  SerializeSettings(s, *this, kSettings);
}

std::string FormatCopyright(const std::string& copyright, const std::string& owner, int year) {
  return copyright + " \xC2\xA9 " + std::to_string(year != 0 ? year : CurrentYear()) + " by " + owner + ".";
}

// Until the process has a configuration manager there is no owner to ask, and the name is left
// empty.
std::string TFractalConfiguration::GetCopyright() const {
  const TGeneralConfiguration* general = GlobalGeneralConfiguration();
  return FormatCopyright(FDefaultCopyright, general != nullptr ? general->Owner() : std::string());
}

std::string TFractalConfiguration::GetComments() const {
  const std::string macro = kCopyrightMacro;
  std::string result;
  std::string copyright;
  for (std::size_t i = 0; i < FDefaultComments.size();) {
    // The view avoids copying the rest of the text at each position.
    if (!StartsWithTextAscii(std::string_view(FDefaultComments).substr(i), macro)) {
      // Copying single bytes keeps UTF-8 intact: the macro starts with an ASCII character, which
      // cannot occur inside a multi-byte sequence.
      result += FDefaultComments[i++];
      continue;
    }
    // Worked out at the first macro and reused for later ones. FormatCopyright adds fixed text and
    // so does not return an empty string, which makes empty a sound mark for "not yet made".
    if (copyright.empty()) copyright = GetCopyright();
    result += copyright;
    i += macro.size();
  }
  return result;
}

// ---- Gradient, Editor ----

TGradientConfiguration::TGradientConfiguration() { TGradientConfiguration::Serialize(DefaultReader()); }

void TGradientConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TGradientConfiguration;
  // These names also occur in the Fractal section; they do not collide because the manager puts
  // each section into an object of its own.
  static const TSetting<C> kSettings[] = {
      StringSetting("DefaultEntry", &C::FDefaultEntry),
      StringSetting("DefaultFile", &C::FDefaultFile),
  };
  SerializeSettings(s, *this, kSettings);
}

TEditorConfiguration::TEditorConfiguration() { TEditorConfiguration::Serialize(DefaultReader()); }

void TEditorConfiguration::Serialize(TStructuredSerializer& s) {
  using C = TEditorConfiguration;
  static const TSetting<C> kSettings[] = {
      IntegerSetting("TabSize", &C::FTabSize, 2, 1, 16),
  };
  SerializeSettings(s, *this, kSettings);
}

// ---- Browser ----

TBrowserConfiguration::TBrowserConfiguration() { TBrowserConfiguration::Serialize(DefaultReader()); }

// An index out of range is clamped instead of raising: -1 gives the transform type, and one that
// is too large gives the last slot.
const TFileType& TBrowserConfiguration::PreviewTypes(int index) {
  static constexpr TFileTypeId kSlots[kPreviewSlotCount] = {TFileTypeId::fiTransform, TFileTypeId::fiFormula,
                                                            TFileTypeId::fiColoring};
  return FileTypeList().FileTypes(kSlots[std::clamp(index, 0, kPreviewSlotCount - 1)]);
}

// Maps a file type to its array index through its most generic type, so types with the same
// generic type share one set of preview settings. The arrays must have room for the ids of these
// types.
std::size_t TBrowserConfiguration::Slot(const TFileType& fileType) {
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

// The stored names begin with the type's caption, so a changed caption loses the saved preview
// settings. Each call passes the current value and stores what comes back, which lets one loop
// both read and write. Array slots of other file types are not touched.
void TBrowserConfiguration::Serialize(TStructuredSerializer& s) {
  for (int i = 0; i < kPreviewSlotCount; ++i) {
    const TFileType& type = PreviewTypes(i);
    const std::size_t slot = Slot(type);
    const std::string& caption = type.Caption();
    FPreviewEntries[slot] = s.SerializeString(caption + "PreviewEntry", FPreviewEntries[slot], "");
    FPreviewFileNames[slot] = s.SerializeString(caption + "PreviewFileName", FPreviewFileNames[slot], "");
    FPreviewFormulaContext[slot] =
        s.SerializeBool(caption + "PreviewFormulaContext", FPreviewFormulaContext[slot], true);
  }
  using C = TBrowserConfiguration;
  static const TSetting<C> kSettings[] = {
      IntegerSetting("PreviewCacheSize", &C::FPreviewCacheSize, 1024, 0, 1000000),
      // Resetting keeps the usage the user chose.
      EnumSetting<&C::FPreviewCacheUsage>("PreviewCacheUsage", TPreviewCacheUsage::pcFractalsAndFormulas,
                                          TPreviewCacheUsage::pcFractalsOnly,
                                          [](const C& c) { return static_cast<std::int32_t>(c.FPreviewCacheUsage); }),
      IntegerSetting("PreviewHeight", &C::FPreviewHeight, 90),
      IntegerSetting("PreviewWidth", &C::FPreviewWidth, 120),
  };
  SerializeSettings(s, *this, kSettings);
}

// ---- Render ----

TRenderConfiguration::TRenderConfiguration() { TRenderConfiguration::Serialize(DefaultReader()); }

// Shrinking drops the jobs at the end and growing adds default ones; a negative count gives an
// empty list.
void TRenderConfiguration::SetCount(std::int32_t count) {
  FJobs.resize(static_cast<std::size_t>(std::clamp(count, 0, kMaxJobCount)));
}

void TRenderConfiguration::Serialize(TStructuredSerializer& s) {
  // The count has to come first: when reading, it sizes the list that the loop below fills. The
  // default of 0 means that a reset removes all jobs.
  SetCount(s.SerializeInteger("JobCount", Count(), 0));
  for (std::int32_t i = 0; i < Count(); ++i) {
    // The job's index completes the names, so job 2 is kept under JobCalculating2, JobPaused2 and
    // JobId2.
    const std::string number = std::to_string(i);
    TJob& job = FJobs[static_cast<std::size_t>(i)];
    job.Calculating = s.SerializeBool("JobCalculating" + number, job.Calculating, false);
    job.Paused = s.SerializeBool("JobPaused" + number, job.Paused, false);
    job.Id = s.SerializeInteger("JobId" + number, job.Id, 0);
  }
  using C = TRenderConfiguration;
  static const TSetting<C> kSettings[] = {
      BooleanSetting("SoundEnabled", &C::FSoundEnabled, false),
      StringSetting("SoundFile", &C::FSoundFile),
  };
  SerializeSettings(s, *this, kSettings);
}

// ---- Folder ----

TFolderConfiguration::TFolderConfiguration() { TFolderConfiguration::Serialize(DefaultReader()); }

// The formula folder is also the first entry of the formula search paths, so that list is rebuilt,
// whichever folder was set.
void TFolderConfiguration::SetFolders(TFolderType type, const std::string& folder) {
  FFolders[static_cast<std::size_t>(type)] = folder;
  RebuildFormulaSearchPaths();
}

// Gives the paths as SetSearchPaths left them, that is, with relative ones already completed.
std::string TFolderConfiguration::SearchPaths() const {
  std::string text;
  for (const std::string& path : FSearchPathList) {
    if (!text.empty()) text += kSearchPathSeparator;
    text += path;
  }
  return text;
}

// Replaces the whole list. The text "C:\F\; sub;;" yields two paths: "C:\F\" and "sub\" placed
// below the program's folder; the empty pieces are skipped.
void TFolderConfiguration::SetSearchPaths(const std::string& text) {
  FSearchPathList.clear();
  std::size_t start = 0;
  // A start equal to the size is still allowed and gives an empty last piece, which also covers an
  // empty text. The step to end + 1 then passes the size and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece(Trim(text.substr(start, end - start)));
    // Must move on before the check for an empty piece, or two semicolons in a row would loop
    // forever.
    start = end + 1;
    if (piece.empty()) continue;
    std::string path = IncludeTrailingPathDelimiterOrEmpty(piece);
    // Relative folders count from the program's folder, not from the current directory, which can
    // change while the program runs.
    if (IsRelativeFolderPath(path)) path = GetExecutableFolder() + path;
    FSearchPathList.push_back(path);
  }
  RebuildFormulaSearchPaths();
}

void TFolderConfiguration::RebuildFormulaSearchPaths() {
  // Replaces the old list with this single entry, so the formula folder is at index 0 even when it
  // is empty; the search paths follow in their own order.
  FFormulaSearchPaths.assign(1, Folders(TFolderType::foFormula));
  FFormulaSearchPaths.insert(FFormulaSearchPaths.end(), FSearchPathList.begin(), FSearchPathList.end());
}

void TFolderConfiguration::Serialize(TStructuredSerializer& s) {
  // Indexed by the value of TFolderType, so the names must keep the order of that enumeration;
  // otherwise folders would be loaded into the wrong entries.
  static constexpr const char* kFolderNames[kFolderTypeCount] = {
      "Open", "Fractal", "Export", "System", "Parameter", "Gradient", "Formula", "FormulaPublic", "FormulaHelp",
      "Image"};
  const std::string documents = GetDocumentsFolder();
  for (int i = 0; i < kFolderTypeCount; ++i) {
    const auto type = static_cast<TFolderType>(i);
    // Just these two start in the user's documents folder; the others are empty by default.
    const bool inDocuments = type == TFolderType::foOpen || type == TFolderType::foExport;
    const std::string read = s.SerializeString(kFolderNames[i], Folders(type), inDocuments ? documents : "");
    // Stored directly instead of through SetFolders, as SetSearchPaths below rebuilds the formula
    // search paths once for all folders. It therefore has to run after this loop.
    FFolders[static_cast<std::size_t>(i)] = IncludeTrailingPathDelimiterOrEmpty(read);
  }
  // The current text is also the default, so a reset, or a store without this entry, keeps the
  // search paths.
  const std::string searchPaths = SearchPaths();
  SetSearchPaths(s.SerializeString("SearchPaths", searchPaths, searchPaths));
  using C = TFolderConfiguration;
  static const TSetting<C> kSettings[] = {
      BooleanSetting("RememberExportFolder", &C::FRememberExportFolder, true),
      BooleanSetting("RememberFractalFolder", &C::FRememberFractalFolder, true),
      BooleanSetting("RememberOpenFolder", &C::FRememberOpenFolder, true),
      // Resetting keeps the folder the user chose.
      StringSetting("ImageImportFolder", &C::FImageImportFolder, [](const C& c) { return c.FImageImportFolder; }),
  };
  SerializeSettings(s, *this, kSettings);
}

}  // namespace zt
