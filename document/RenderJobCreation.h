#pragma once
// Render jobs made from what the render dialog accepted: one job per image, or one per tile when the image is
// split into tiles, each added to the render queue. TRenderDialogValues is the dialog's state as a plain record
// (the dialog keeps its controls; this is what they hold when the user presses Render), so that making jobs does
// not need the user interface.
//
// Main thread only: a parameter-file job reads the parameter file through the file manager, under its lock.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/RenderJob.h"

namespace zt {

class TRenderManager;

// The choices of the dialog's lists, in their order.
enum class TAntiAliasingChoice : std::uint8_t { acOff, acQuick, acNormal, acNonAdaptive, acCustom };
enum class TMotionBlurChoice : std::uint8_t { mcOff, mcMinimum, mcNormal, mcMaximum, mcCustom };
enum class TFrameRangeChoice : std::uint8_t { frSingleFrame, frEntireAnimation, frCustom };
enum class TFractalTypeChoice : std::uint8_t { ftStillsAndAnimations, ftOnlyStills, ftOnlyAnimations };

struct TAntiAliasingPreset {
  std::int32_t Depth;
  TAntiAliasingSubdivisions Subdivisions;
  double Threshold;
};

// Off, Quick, Normal and Non-adaptive; Custom takes the dialog's own values.
inline constexpr std::array<TAntiAliasingPreset, 4> kAntiAliasingPresets = {{
    {0, TAntiAliasingSubdivisions::aa2x2, 0},
    {1, TAntiAliasingSubdivisions::aa2x2, 0.3},
    {1, TAntiAliasingSubdivisions::aa3x3, 0.1},
    {1, TAntiAliasingSubdivisions::aa3x3, 0},
}};
// Off, Minimum, Normal and Maximum as a fraction (1 = 100 %); Custom takes the dialog's own amount.
inline constexpr std::array<double, 4> kMotionBlurAmounts = {0, 0.25, 0.5, 1.0};

struct TRenderDialogValues {
  TRenderMode Mode = TRenderMode::rmParameters;
  TExportFormat Format = TExportFormat::efPNG;
  TExportSettings Settings;
  std::int32_t Width = 640, Height = 480;
  double Resolution = 300;
  bool OriginalAspect = true;
  bool PortionEnabled = false;
  TRect Portion;
  bool TilesEnabled = false;
  std::int32_t HorTiles = 2, VerTiles = 2;

  TAntiAliasingChoice AntiAliasing = TAntiAliasingChoice::acNormal;
  TAntiAliasingPreset CustomAntiAliasing = {1, TAntiAliasingSubdivisions::aa3x3, 0.1};

  // Whether the animation choices apply (the fractal is animated, or a parameter file is rendered).
  bool ShowAnimation = false;
  TFrameRangeChoice FrameRange = TFrameRangeChoice::frEntireAnimation;
  std::int32_t BeginFrame = 1, EndFrame = 100;
  TMotionBlurChoice MotionBlur = TMotionBlurChoice::mcNormal;
  double CustomMotionBlur = 0.5;

  bool ForceLinear = false, GenerateLog = true, OpenFinished = false;

  // One parameter set (rmParameters): its text, where it came from, and the destination file.
  std::string Parameters;
  std::string Source;
  std::string DestinationFile;

  // A parameter file (rmParameterFile): the file, the titles of the checked sets in the list's order, which
  // kind of fractal to render, and the destination folder.
  std::string ParameterFile;
  std::vector<std::string> CheckedTitles;
  TFractalTypeChoice FractalType = TFractalTypeChoice::ftStillsAndAnimations;
  std::string DestinationFolder;
};

// The letter of a tile's column: "A" for the first, "B" for the second, ...
char TileColumnLetter(std::int32_t column);

TAntiAliasingPreset ChosenAntiAliasing(const TRenderDialogValues& values);
double ChosenMotionBlur(const TRenderDialogValues& values);

// One new job from the values, its job files to be kept in Folder; the caller owns it until it is queued.
// Raises the file manager's error when the parameter file of a parameter-file job cannot be read.
std::unique_ptr<TRenderJob> CreateRenderJob(const TRenderDialogValues& values, const std::string& folder);
// The jobs of the values: one, or one per tile (rows top to bottom, columns left to right), each tile's window
// its part of the image and its destination and caption marked " A1", " B1", ...
std::vector<std::unique_ptr<TRenderJob>> CreateRenderJobs(const TRenderDialogValues& values,
                                                          const std::string& folder);
// Adds the jobs of the values to Queue.
void AddToRenderQueue(const TRenderDialogValues& values, TRenderManager& queue);

}  // namespace zt
