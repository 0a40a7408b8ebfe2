/*
 * Turns the values of the render dialog into filled job headers and hands the jobs to the queue.
 * AddToRenderQueue takes its list from CreateRenderJobs, which calls CreateRenderJob once for a
 * whole image or once per tile, then overwrites window, destination and caption in each tile's
 * header. List choices are resolved to numbers on the way. A parameter file's entries are copied
 * into the job as text while the job is made.
 */
#include "document/RenderJobCreation.h"

#include <algorithm>
#include <filesystem>

#include "document/RenderManager.h"
#include "formula/entries/EntryWriter.h"
#include "formula/entries/FileManager.h"

namespace zt {

namespace {

// The entries of the checked sets, in the given order, then every formula entry embedded in the file (their
// identifiers hold a colon), in the file's order; written while the file is locked.
std::string ParameterFileEntries(const TRenderDialogValues& values) {
  TEntryFile& file = FileManager().LoadEntryFile(values.ParameterFile, TEntryFileMode::efOpenExisting);
  struct TRelease {
    TEntryFile& File;
    ~TRelease() { File.Release(); }
  } release{file};
  // Locals are destroyed in reverse order, so the lock is given up before the file is released,
  // also when a call below throws.
  TLockGuard guard(file);
  file.Reload(elLoadContents);
  TEntryWriter writer;
  for (const std::string& title : values.CheckedTitles) {
    const std::int32_t index = file.FindEntryByTitle(title);
    // A checked title that is not found gives a negative index and is skipped without an error.
    if (index >= 0) writer.SaveEntry(file.GetEntryData(index), TEntryCopyCompression::ecUncompressed);
  }
  for (std::int32_t i = 0; i < file.Count(); ++i)
    if (file.GetEntryData(i).Identifier().find(':') != std::string::npos)
      writer.SaveEntry(file.GetEntryData(i), TEntryCopyCompression::ecUncompressed);
  return writer.GetAsText();
}

}  // namespace

// Column counts from 0: 2 gives 'C', 25 gives 'Z'.
char TileColumnLetter(std::int32_t column) { return static_cast<char>('A' + column); }

TAntiAliasingPreset ChosenAntiAliasing(const TRenderDialogValues& values) {
  // The choice's position in the list is the index into the presets: acNormal is 2 and picks depth
  // 1, 3x3, 0.1. acCustom is 4, the size of the table, and so falls through to the dialog's own
  // values.
  const auto choice = static_cast<std::size_t>(values.AntiAliasing);
  return choice < kAntiAliasingPresets.size() ? kAntiAliasingPresets[choice] : values.CustomAntiAliasing;
}

double ChosenMotionBlur(const TRenderDialogValues& values) {
  // Works as in ChosenAntiAliasing: mcMaximum is 3 and gives 1.0, mcCustom is 4 and gives
  // CustomMotionBlur.
  const auto choice = static_cast<std::size_t>(values.MotionBlur);
  return choice < kMotionBlurAmounts.size() ? kMotionBlurAmounts[choice] : values.CustomMotionBlur;
}

std::unique_ptr<TRenderJob> CreateRenderJob(const TRenderDialogValues& values, const std::string& folder) {
  auto job = std::make_unique<TRenderJob>(folder);
  TRenderJobHeader& h = job->Settings();
  h.Mode = values.Mode;
  h.Format = values.Format;
  h.Width = values.Width;
  h.Height = values.Height;
  const TAntiAliasingPreset antiAliasing = ChosenAntiAliasing(values);
  h.AntiAliasing.SetDepth(antiAliasing.Depth);
  h.AntiAliasing.SetSubdivisions(antiAliasing.Subdivisions);
  h.AntiAliasing.SetThreshold(antiAliasing.Threshold);
  h.Resolution = values.Resolution;
  h.Window = values.PortionEnabled ? values.Portion : TRect{0, 0, values.Width, values.Height};
  h.Settings.Assign(values.Settings);
  // Runs on the job's own copy, so the dialog's values keep what the user entered.
  h.Settings.Validate(values.Format);

  TRenderOptions options;
  if (values.OriginalAspect) options.Include(TRenderOption::roOriginalAspectRatio);
  if (values.ForceLinear) options.Include(TRenderOption::roForceLinear);
  if (values.GenerateLog) options.Include(TRenderOption::roGenerateLog);
  if (values.ShowAnimation) {
    h.RequestedBeginFrame = values.BeginFrame;
    h.RequestedEndFrame = values.EndFrame;
    // frCustom sets neither flag; the requested first and last frame then describe the range by
    // themselves.
    if (values.FrameRange == TFrameRangeChoice::frSingleFrame) options.Include(TRenderOption::roSingleFrame);
    if (values.FrameRange == TFrameRangeChoice::frEntireAnimation) options.Include(TRenderOption::roEntireAnimation);
    h.MotionBlur = ChosenMotionBlur(values);
  } else {
    // A still is a range of one frame, 1 to 1, whatever frames and blur the values hold.
    h.RequestedBeginFrame = h.RequestedEndFrame = 1;
    h.MotionBlur = 0;
    options.Include(TRenderOption::roSingleFrame);
  }

  if (values.Mode == TRenderMode::rmParameterFile) {
    h.Parameters = ParameterFileEntries(values);
    h.Destination = values.DestinationFolder;
    h.Source = values.ParameterFile;
    h.Caption = std::filesystem::path(values.ParameterFile).filename().string();
    if (values.FractalType == TFractalTypeChoice::ftOnlyStills) options.Include(TRenderOption::roOnlyStills);
    if (values.FractalType == TFractalTypeChoice::ftOnlyAnimations) options.Include(TRenderOption::roOnlyAnimations);
  } else {
    h.Parameters = values.Parameters;
    h.Destination = values.DestinationFile;
    h.Source = values.Source;
    // The stem drops folder and extension: "out/sea.png" gives "sea". A parameter-file job keeps
    // the extension in its caption.
    h.Caption = std::filesystem::path(values.DestinationFile).stem().string();
    if (values.OpenFinished) options.Include(TRenderOption::roOpenFinished);
  }
  h.Options = options;
  return job;
}

std::vector<std::unique_ptr<TRenderJob>> CreateRenderJobs(const TRenderDialogValues& values,
                                                          const std::string& folder) {
  std::vector<std::unique_ptr<TRenderJob>> jobs;
  if (!values.TilesEnabled) {
    jobs.push_back(CreateRenderJob(values, folder));
    return jobs;
  }
  // At least one tile each way, so the divisions below cannot divide by zero.
  const std::int32_t columns = std::max(values.HorTiles, 1), rows = std::max(values.VerTiles, 1);
  // The division rounds down: 640 pixels in 3 columns give 213.
  const std::int32_t tileWidth = values.Width / columns;
  const std::int32_t tileHeight = values.Height / rows;
  for (std::int32_t row = 0; row < rows; ++row)
    for (std::int32_t column = 0; column < columns; ++column) {
      auto job = CreateRenderJob(values, folder);
      TRenderJobHeader& h = job->Settings();
      // Replaces the window CreateRenderJob set, a chosen portion included. The last column and
      // row end at the image's edge and take the remainder: with 640 pixels in 3 columns the last
      // tile runs from 426 to 640, 214 wide.
      h.Window = {column * tileWidth, row * tileHeight,
                  column == columns - 1 ? values.Width : (column + 1) * tileWidth,
                  row == rows - 1 ? values.Height : (row + 1) * tileHeight};
      const std::string suffix = std::string(" ") + TileColumnLetter(column) + std::to_string(row + 1);
      std::filesystem::path destination(h.Destination);
      // Read before replace_extension removes it, so the suffix lands in front: "out/sea.png"
      // becomes "out/sea B1.png" for column 1, row 0.
      const std::string extension = destination.extension().string();
      h.Destination = destination.replace_extension().string() + suffix + extension;
      h.Caption += suffix;
      jobs.push_back(std::move(job));
    }
  return jobs;
}

void AddToRenderQueue(const TRenderDialogValues& values, TRenderManager& queue) {
  // The whole list is made before the first Add, so an error while making a job leaves the queue
  // as it was.
  for (auto& job : CreateRenderJobs(values, queue.Folder())) queue.Add(std::move(job));
}

}  // namespace zt
