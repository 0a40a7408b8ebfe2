#pragma once
// The export framework: a source of pixel rows (IExportImageProvider) and the writer base classes. A writer
// never touches a document; it pulls rows from its provider, one at a time, as often as its format needs them.
// TExportImageSequence writes one file, or one numbered file per frame, through the format's WriteImage, and
// takes care of creating, closing and (after a failure) deleting the files.
//
// A writer is created for one export, configured, started once and freed by its owner, on one thread.

#include <cstdint>
#include <memory>
#include <string>

#include "document/ExportSettings.h"
#include "foundation/streams/Stream.h"
#include "foundation/TextConversion.h"

namespace zt {

class TLayerItem;
class TWorkerPool;

// The rows of an export. A provider may abort the export by raising EAbortException from any operation: the
// file being written is then deleted and a sequence goes on with its next frame.
class IExportImageProvider {
 public:
  // Row Row (0 = top) of the merged image, Width pixels: without Transparency 3 bytes blue, green, red, merged
  // over the background; with it 4 bytes blue, green, red, alpha, not merged over a background.
  virtual void GetImageLine(std::int32_t row, void* line, bool transparency) = 0;
  // The Index-th normal layer item (mask layers not counted; 0 is the top of the layer list, LayerCount - 1 the
  // bottom). The item stays the provider's.
  virtual TLayerItem& GetLayer(std::int32_t index) = 0;
  // Row Row of the Index-th normal layer item alone, 4 bytes blue, green, red, alpha, its masks applied.
  virtual void GetLayerLine(std::int32_t index, std::int32_t row, void* line) = 0;
  // Announces the next file before any of its rows: each file of a sequence with its name, each frame of a
  // movie (the movie's name for the first, empty text for the others).
  virtual void BeginFile(const std::string& fileName) = 0;

 protected:
  ~IExportImageProvider() = default;
};

class TExportImage {
 public:
  static constexpr double kDefaultFramesPerSecond = 30;
  static constexpr double kDefaultGamma = 2.2;
  static constexpr double kDefaultResolution = 300;  // pixels per inch

  // Writes to the file FileName (numbered per frame in a sequence). The provider must outlive the writer.
  TExportImage(IExportImageProvider& provider, const std::string& fileName);
  // Writes every image into DestStream, which stays the caller's; no file is created or deleted.
  TExportImage(IExportImageProvider& provider, TStream& destStream);
  TExportImage(const TExportImage&) = delete;
  TExportImage& operator=(const TExportImage&) = delete;
  virtual ~TExportImage() = default;

  // Checks that the format can hold the image, runs the export and sets Progress to 1. Failures raise
  // EExportError (or what the provider raised).
  void Start();

  const std::string& Author() const { return FAuthor; }
  void SetAuthor(const std::string& value) { FAuthor = value; }
  std::int32_t BeginFrame() const { return FBeginFrame; }
  void SetBeginFrame(std::int32_t value) { FBeginFrame = value; }
  const std::string& Comments() const { return FComments; }
  void SetComments(const std::string& value) { FComments = value; }
  TDateTime Created() const { return FCreated; }
  void SetCreated(TDateTime value) { FCreated = value; }
  std::int32_t EndFrame() const { return FEndFrame; }
  void SetEndFrame(std::int32_t value) { FEndFrame = value; }
  const std::string& FileName() const { return FFileName; }
  double FramesPerSecond() const { return FFramesPerSecond; }
  void SetFramesPerSecond(double value) { FFramesPerSecond = value; }
  double Gamma() const { return FGamma; }
  void SetGamma(double value) { FGamma = value; }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { FHeight = value; }
  bool IsAnimation() const { return FIsAnimation; }
  void SetIsAnimation(bool value) { FIsAnimation = value; }
  std::int32_t LayerCount() const { return FLayerCount; }
  void SetLayerCount(std::int32_t value) { FLayerCount = value; }
  double Progress() const { return FProgress; }
  double Resolution() const { return FResolution; }
  void SetResolution(double value) { FResolution = value; }
  TExportSettings& Settings() { return FSettings; }
  const TExportSettings& Settings() const { return FSettings; }
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& value) { FTitle = value; }
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { FWidth = value; }
  // Helpers that may compress beside the exporting thread (nullptr: none); they must outlive the export.
  TWorkerPool* Workers() const { return FWorkers; }
  void SetWorkers(TWorkerPool* value) { FWorkers = value; }

 protected:
  // Raises EExportError when the file format cannot describe an image of this size.
  virtual void CheckImageSize() const = 0;
  virtual void DoExport() = 0;

  void GetImageLine(std::int32_t row, void* line, bool transparency) {
    FProvider.GetImageLine(row, line, transparency);
  }
  // The caption, current merge mode and opacity, visibility and transparency of the Index-th normal layer item.
  void GetLayerInfo(std::int32_t index, TExportLayerInfo& info);
  void GetLayerLine(std::int32_t index, std::int32_t row, void* line) { FProvider.GetLayerLine(index, row, line); }
  void BeginFile(const std::string& fileName) { FProvider.BeginFile(fileName); }
  void SetProgress(double fraction) { FProgress = fraction; }
  // The caller's stream, or nullptr when the writer writes files of its own.
  TStream* DestStream() const { return FDestStream; }

 private:
  std::string FAuthor;
  std::int32_t FBeginFrame = 1;
  std::string FComments;
  TDateTime FCreated;
  TStream* FDestStream = nullptr;
  std::int32_t FEndFrame = 1;
  std::string FFileName;
  double FFramesPerSecond = kDefaultFramesPerSecond;
  double FGamma = kDefaultGamma;
  std::int32_t FHeight = 0;
  bool FIsAnimation = false;
  std::int32_t FLayerCount = 0;
  double FProgress = 0;
  IExportImageProvider& FProvider;
  double FResolution = kDefaultResolution;
  TExportSettings FSettings;
  std::string FTitle;
  std::int32_t FWidth = 0;
  TWorkerPool* FWorkers = nullptr;
};

// Base of the still image writers: one file, or a numbered file per frame.
class TExportImageSequence : public TExportImage {
 public:
  using TExportImage::TExportImage;

 protected:
  void DoExport() override;
  // Writes one complete image into Output.
  virtual void WriteImage(TStream& output) = 0;
  // Turns the fraction done of the current file into the overall progress.
  void SetFileProgress(double fraction);

 private:
  void SaveFile(const std::string& name);

  std::int32_t FFrame = 0;
};

// The writer of Format, writing to the named file or into Stream (which stays the caller's).
std::unique_ptr<TExportImage> CreateExportImage(IExportImageProvider& provider, const std::string& fileName,
                                                TExportFormat format);
std::unique_ptr<TExportImage> CreateStreamExportImage(IExportImageProvider& provider, TStream& stream,
                                                      TExportFormat format);

}  // namespace zt
