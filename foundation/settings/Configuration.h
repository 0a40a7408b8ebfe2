#pragma once
// The sections of the program-wide configuration: plain objects with read-and-write properties that other
// subsystems consult while they work. Each section's Serialize loads, saves or resets it from one table of its
// keys with their defaults and limits (SettingTable.h), so every loaded number stays inside its range. The user
// interface derives its own sections from the ones with a virtual Serialize and serializes a table of its own
// keys after the inherited ones.
//
// A section starts with the defaults of its table, the same values a missing store gives, so a section that was
// never loaded (the calculation server reads only some) calculates as a fresh desktop program does.
//
// The configuration is used from the main thread; worker threads read values that do not change during their
// work. The server section (ServerConfiguration.h) has a lock of its own.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/FileTypes.h"
#include "foundation/Object.h"

namespace zt {

class TStructuredSerializer;

enum class TAnimationMode { animOff, animSingleLayer, animAlways };
enum class TArbitraryPrecision { apUseNever, apUseWhenNecessary, apUseAlways };
enum class TZoomDestination { zoomToMouse, zoomToCenter };
enum class TZoomFactor { zoom2x, zoom3x, zoom4x, zoom5x, zoom6x };
enum class TPreviewCacheUsage { pcFractalsAndFormulas, pcFractalsOnly };

// The formula library server that the update asks unless the setting "FormulaLibraryServer" names another.
inline constexpr const char* kDefaultFormulaLibraryServer = "formulas.zentrovarium.org";

class TGeneralConfiguration : public TObject {
 public:
  TGeneralConfiguration();
  virtual void Serialize(TStructuredSerializer& serializer);

  bool GenerateSSE2Code() const { return FGenerateSSE2Code; }
  void SetGenerateSSE2Code(bool value) { FGenerateSSE2Code = value; }
  bool GenerateWarnings() const { return FGenerateWarnings; }
  void SetGenerateWarnings(bool value) { FGenerateWarnings = value; }
  // The file of certificates the formula library server is checked against; empty for the system's store.
  const std::string& FormulaLibraryCAFile() const { return FFormulaLibraryCAFile; }
  void SetFormulaLibraryCAFile(const std::string& value) { FFormulaLibraryCAFile = value; }
  // Host name (with ":port" when needed) of the formula library server.
  const std::string& FormulaLibraryServer() const { return FFormulaLibraryServer; }
  void SetFormulaLibraryServer(const std::string& value) { FFormulaLibraryServer = value; }
  const std::string& Owner() const { return FOwner; }
  void SetOwner(const std::string& value) { FOwner = value; }
  std::int32_t RunTimeMessageCount() const { return FRunTimeMessageCount; }
  void SetRunTimeMessageCount(std::int32_t value) { FRunTimeMessageCount = value; }
  bool RunTimeMessagePosition() const { return FRunTimeMessagePosition; }
  void SetRunTimeMessagePosition(bool value) { FRunTimeMessagePosition = value; }

 private:
  bool FGenerateSSE2Code = false;
  bool FGenerateWarnings = false;
  std::string FFormulaLibraryCAFile;
  std::string FFormulaLibraryServer = kDefaultFormulaLibraryServer;
  std::string FOwner;
  std::int32_t FRunTimeMessageCount = 0;
  bool FRunTimeMessagePosition = false;
};

class TFractalConfiguration : public TObject {
 public:
  TFractalConfiguration();
  virtual void Serialize(TStructuredSerializer& serializer);

  // The thread count defaults for a machine with Processors processors.
  static std::int32_t DefaultMaxThreads(std::int32_t processors);
  static std::int32_t DefaultMinThreads(std::int32_t processors) { return processors; }

  // "Copyright © 2026 by Owner." from DefaultCopyright and the General section's Owner.
  std::string GetCopyright() const;
  // DefaultComments with every "$COPYRIGHT" (in any letter case) replaced by GetCopyright.
  std::string GetComments() const;

  TAnimationMode Animation() const { return FAnimation; }
  void SetAnimation(TAnimationMode value) { FAnimation = value; }
  std::int32_t AnimationDuration() const { return FAnimationDuration; }
  void SetAnimationDuration(std::int32_t value) { FAnimationDuration = value; }
  bool AnimationLimitSize() const { return FAnimationLimitSize; }
  void SetAnimationLimitSize(bool value) { FAnimationLimitSize = value; }
  std::int32_t AnimationMaxHeight() const { return FAnimationMaxHeight; }
  void SetAnimationMaxHeight(std::int32_t value) { FAnimationMaxHeight = value; }
  std::int32_t AnimationMaxWidth() const { return FAnimationMaxWidth; }
  void SetAnimationMaxWidth(std::int32_t value) { FAnimationMaxWidth = value; }
  TArbitraryPrecision ArbitraryPrecision() const { return FArbitraryPrecision; }
  void SetArbitraryPrecision(TArbitraryPrecision value) { FArbitraryPrecision = value; }
  std::uint32_t BackgroundColor() const { return FBackgroundColor; }
  bool CompressParameters() const { return FCompressParameters; }
  void SetCompressParameters(bool value) { FCompressParameters = value; }
  bool DefaultAntiAliasing() const { return FDefaultAntiAliasing; }
  void SetDefaultAntiAliasing(bool value) { FDefaultAntiAliasing = value; }
  const std::string& DefaultComments() const { return FDefaultComments; }
  void SetDefaultComments(const std::string& value) { FDefaultComments = value; }
  const std::string& DefaultCopyright() const { return FDefaultCopyright; }
  void SetDefaultCopyright(const std::string& value) { FDefaultCopyright = value; }
  const std::string& DefaultEntry() const { return FDefaultEntry; }
  void SetDefaultEntry(const std::string& value) { FDefaultEntry = value; }
  const std::string& DefaultFile() const { return FDefaultFile; }
  void SetDefaultFile(const std::string& value) { FDefaultFile = value; }
  double DefaultGamma() const { return FDefaultGamma; }
  void SetDefaultGamma(double value) { FDefaultGamma = value; }
  std::int32_t DefaultHeight() const { return FDefaultHeight; }
  void SetDefaultHeight(std::int32_t value) { FDefaultHeight = value; }
  double DefaultResolution() const { return FDefaultResolution; }
  void SetDefaultResolution(double value) { FDefaultResolution = value; }
  std::int32_t DefaultWidth() const { return FDefaultWidth; }
  void SetDefaultWidth(std::int32_t value) { FDefaultWidth = value; }
  bool EnablePerturbation() const { return FEnablePerturbation; }
  void SetEnablePerturbation(bool value) { FEnablePerturbation = value; }
  bool EnableSeriesApproximation() const { return FEnableSeriesApproximation; }
  void SetEnableSeriesApproximation(bool value) { FEnableSeriesApproximation = value; }
  std::int32_t MaxThreads() const { return FMaxThreads; }
  void SetMaxThreads(std::int32_t value) { FMaxThreads = value; }
  std::int32_t MinThreads() const { return FMinThreads; }
  void SetMinThreads(std::int32_t value) { FMinThreads = value; }
  bool SoundEnabled() const { return FSoundEnabled; }
  void SetSoundEnabled(bool value) { FSoundEnabled = value; }
  const std::string& SoundFile() const { return FSoundFile; }
  void SetSoundFile(const std::string& value) { FSoundFile = value; }
  bool UseParameterAntiAliasing() const { return FUseParameterAntiAliasing; }
  void SetUseParameterAntiAliasing(bool value) { FUseParameterAntiAliasing = value; }
  bool UseParameterAspect() const { return FUseParameterAspect; }
  void SetUseParameterAspect(bool value) { FUseParameterAspect = value; }
  bool UseParameterGamma() const { return FUseParameterGamma; }
  void SetUseParameterGamma(bool value) { FUseParameterGamma = value; }
  bool UseParameterResolution() const { return FUseParameterResolution; }
  void SetUseParameterResolution(bool value) { FUseParameterResolution = value; }
  bool UseParameterSize() const { return FUseParameterSize; }
  void SetUseParameterSize(bool value) { FUseParameterSize = value; }
  TZoomDestination ZoomDestination() const { return FZoomDestination; }
  void SetZoomDestination(TZoomDestination value) { FZoomDestination = value; }
  TZoomFactor ZoomFactor() const { return FZoomFactor; }
  void SetZoomFactor(TZoomFactor value) { FZoomFactor = value; }
  TZoomFactor ZoomShiftFactor() const { return FZoomShiftFactor; }
  void SetZoomShiftFactor(TZoomFactor value) { FZoomShiftFactor = value; }

 private:
  TAnimationMode FAnimation = TAnimationMode::animOff;
  std::int32_t FAnimationDuration = 0;
  bool FAnimationLimitSize = false;
  std::int32_t FAnimationMaxHeight = 0;
  std::int32_t FAnimationMaxWidth = 0;
  TArbitraryPrecision FArbitraryPrecision = TArbitraryPrecision::apUseNever;
  std::uint32_t FBackgroundColor = 0;
  bool FCompressParameters = false;
  bool FDefaultAntiAliasing = false;
  std::string FDefaultComments;
  std::string FDefaultCopyright;
  std::string FDefaultEntry;
  std::string FDefaultFile;
  double FDefaultGamma = 0;
  std::int32_t FDefaultHeight = 0;
  double FDefaultResolution = 0;
  std::int32_t FDefaultWidth = 0;
  bool FEnablePerturbation = true;
  bool FEnableSeriesApproximation = true;
  std::int32_t FMaxThreads = 0;
  std::int32_t FMinThreads = 0;
  bool FSoundEnabled = false;
  std::string FSoundFile;
  bool FUseParameterAntiAliasing = false;
  bool FUseParameterAspect = false;
  bool FUseParameterGamma = false;
  bool FUseParameterResolution = false;
  bool FUseParameterSize = false;
  TZoomDestination FZoomDestination = TZoomDestination::zoomToMouse;
  TZoomFactor FZoomFactor = TZoomFactor::zoom2x;
  TZoomFactor FZoomShiftFactor = TZoomFactor::zoom2x;
};

// "%s © %d by %s." of the copyright text, the year (the current one when 0) and the owner.
std::string FormatCopyright(const std::string& copyright, const std::string& owner, int year = 0);

class TGradientConfiguration : public TObject {
 public:
  TGradientConfiguration();
  virtual void Serialize(TStructuredSerializer& serializer);

  const std::string& DefaultEntry() const { return FDefaultEntry; }
  void SetDefaultEntry(const std::string& value) { FDefaultEntry = value; }
  const std::string& DefaultFile() const { return FDefaultFile; }
  void SetDefaultFile(const std::string& value) { FDefaultFile = value; }

 private:
  std::string FDefaultEntry;
  std::string FDefaultFile;
};

class TEditorConfiguration : public TObject {
 public:
  TEditorConfiguration();
  virtual void Serialize(TStructuredSerializer& serializer);

  std::int32_t TabSize() const { return FTabSize; }
  void SetTabSize(std::int32_t value) { FTabSize = value; }

 private:
  std::int32_t FTabSize = 0;
};

class TBrowserConfiguration : public TObject {
 public:
  TBrowserConfiguration();
  static constexpr int kPreviewSlotCount = 3;

  virtual void Serialize(TStructuredSerializer& serializer);

  // Per file type; a type stands for its most general type.
  const std::string& PreviewEntries(const TFileType& fileType) const;
  void SetPreviewEntries(const TFileType& fileType, const std::string& value);
  const std::string& PreviewFileNames(const TFileType& fileType) const;
  void SetPreviewFileNames(const TFileType& fileType, const std::string& value);
  bool PreviewFormulaContext(const TFileType& fileType) const;
  void SetPreviewFormulaContext(const TFileType& fileType, bool value);
  // The file type of preview slot Index: Transformation, Formula, Coloring.
  static const TFileType& PreviewTypes(int index);

  std::int32_t PreviewCacheSize() const { return FPreviewCacheSize; }
  void SetPreviewCacheSize(std::int32_t value) { FPreviewCacheSize = value; }
  TPreviewCacheUsage PreviewCacheUsage() const { return FPreviewCacheUsage; }
  void SetPreviewCacheUsage(TPreviewCacheUsage value) { FPreviewCacheUsage = value; }
  std::int32_t PreviewHeight() const { return FPreviewHeight; }
  void SetPreviewHeight(std::int32_t value) { FPreviewHeight = value; }
  std::int32_t PreviewWidth() const { return FPreviewWidth; }
  void SetPreviewWidth(std::int32_t value) { FPreviewWidth = value; }

 private:
  static std::size_t Slot(const TFileType& fileType);

  std::array<std::string, kFileTypeCount> FPreviewEntries;
  std::array<std::string, kFileTypeCount> FPreviewFileNames;
  std::array<bool, kFileTypeCount> FPreviewFormulaContext{};
  std::int32_t FPreviewCacheSize = 0;
  TPreviewCacheUsage FPreviewCacheUsage = TPreviewCacheUsage::pcFractalsAndFormulas;
  std::int32_t FPreviewHeight = 0;
  std::int32_t FPreviewWidth = 0;
};

// The saved render queue.
class TRenderConfiguration : public TObject {
 public:
  TRenderConfiguration();
  // A stored job count beyond this is damaged and read as this many jobs.
  static constexpr std::int32_t kMaxJobCount = 100000;

  void Serialize(TStructuredSerializer& serializer);

  std::int32_t Count() const { return static_cast<std::int32_t>(FJobs.size()); }
  // Resizes the job table; new entries are neither calculating nor paused and have identifier 0.
  void SetCount(std::int32_t count);
  bool Calculating(int index) const { return FJobs.at(static_cast<std::size_t>(index)).Calculating; }
  void SetCalculating(int index, bool value) { FJobs.at(static_cast<std::size_t>(index)).Calculating = value; }
  // Paused jobs are not started by the queue until the user starts them.
  bool Paused(int index) const { return FJobs.at(static_cast<std::size_t>(index)).Paused; }
  void SetPaused(int index, bool value) { FJobs.at(static_cast<std::size_t>(index)).Paused = value; }
  std::int32_t Id(int index) const { return FJobs.at(static_cast<std::size_t>(index)).Id; }
  void SetId(int index, std::int32_t value) { FJobs.at(static_cast<std::size_t>(index)).Id = value; }

  bool SoundEnabled() const { return FSoundEnabled; }
  void SetSoundEnabled(bool value) { FSoundEnabled = value; }
  const std::string& SoundFile() const { return FSoundFile; }
  void SetSoundFile(const std::string& value) { FSoundFile = value; }

 private:
  struct TJob {
    bool Calculating = false;
    bool Paused = false;
    std::int32_t Id = 0;
  };
  std::vector<TJob> FJobs;
  bool FSoundEnabled = false;
  std::string FSoundFile;
};

// The standard folders and the formula search paths.
class TFolderConfiguration : public TObject {
 public:
  TFolderConfiguration();
  void Serialize(TStructuredSerializer& serializer);

  const std::string& Folders(TFolderType type) const { return FFolders[static_cast<std::size_t>(type)]; }
  // Stores the folder and rebuilds FormulaSearchPaths.
  void SetFolders(TFolderType type, const std::string& folder);
  // The search path list joined by "; ".
  std::string SearchPaths() const;
  // Splits Text at ";", trims the pieces and skips empty ones, adds a trailing delimiter and puts the program's
  // folder before relative paths; then rebuilds FormulaSearchPaths.
  void SetSearchPaths(const std::string& text);
  const std::vector<std::string>& SearchPathList() const { return FSearchPathList; }
  // The Formula folder (also when empty), then the search path list.
  const std::vector<std::string>& FormulaSearchPaths() const { return FFormulaSearchPaths; }

  const std::string& ImageImportFolder() const { return FImageImportFolder; }
  void SetImageImportFolder(const std::string& value) { FImageImportFolder = value; }
  bool RememberExportFolder() const { return FRememberExportFolder; }
  void SetRememberExportFolder(bool value) { FRememberExportFolder = value; }
  bool RememberFractalFolder() const { return FRememberFractalFolder; }
  void SetRememberFractalFolder(bool value) { FRememberFractalFolder = value; }
  bool RememberOpenFolder() const { return FRememberOpenFolder; }
  void SetRememberOpenFolder(bool value) { FRememberOpenFolder = value; }

 private:
  void RebuildFormulaSearchPaths();

  std::array<std::string, kFolderTypeCount> FFolders;
  std::vector<std::string> FFormulaSearchPaths;
  std::string FImageImportFolder;
  bool FRememberExportFolder = false;
  bool FRememberFractalFolder = false;
  bool FRememberOpenFolder = false;
  std::vector<std::string> FSearchPathList;
};

}  // namespace zt
