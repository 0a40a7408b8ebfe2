#pragma once
// The ways into Render to Disk: the fractal window's command, a fractal file, one entry of a parameter file, or a
// whole parameter file (the browser and the Render to Disk tool window). Each routine shows the modal render
// dialog and returns once it has closed and the jobs it defined are in the render queue; after a queueing the
// "Render to Disk" tool window shows, when the program has one.
//
// Main thread only.

#include <cstdint>
#include <string>

#include <stdexcept>

#include "shell/ToolWindowServices.h"
#include "values/Animation.h"

namespace zt {

class TEntryCollection;
class TCustomFractal;
class TInteractiveFractal;

enum class TRenderFlag : std::uint8_t {
  rfIsAnimation,      // the fractal is animated
  rfIsRenderAllowed,  // every formula of the fractal allows rendering a portion of the image
};
using TRenderFlags = TFlagSet<TRenderFlag>;

// A source that cannot be rendered.
class ERenderSourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

TRenderFlags GetRenderFlags(TCustomFractal& fractal);

// The dialog for one parameter set: Parameters is the entry's text, Title the fractal's caption, Source where it
// came from; AspectRatio (width / height) 1 when not positive.
void ShowRenderDialog(const std::string& parameters, const std::string& title, const std::string& source,
                      double aspectRatio, std::int32_t frameIndex, std::int32_t frameCount, TRenderFlags flags);

// An open fractal window's document; Source names its file, else "<entry> in <parameter file>", else its caption.
void RenderFractal(TInteractiveFractal& fractal, const std::string& source);
// Entry Index of Collection, loaded into a document of its own (nothing is calculated) for its caption, size
// and frames.
void RenderEntry(TEntryCollection& collection, std::int32_t index, const std::string& source);
// Raises ERenderSourceError "Could not read '<FileName>'. The file is corrupted." when the file holds no
// parameters.
void RenderFractalFile(const std::string& fileName);
// The dialog on the parameter sets of the file, rendered into a folder.
void RenderParameterFile(const std::string& fileName);
// The entry Identifier of the parameter file; nothing when the file has no such entry.
void RenderParameterEntry(const std::string& identifier, const std::string& fileName);

// Shows the "Render to Disk" tool window when the program registered one.
void ShowRenderQueueWindow();
// Makes the process's render queue (InitializeRenderManager), which plays the "Render" settings' sound through the
// desktop's sound player when a job of over a minute ends.
void InitializeRenderQueue();
// The render dialogs of the fractal windows' Render to Disk command (RenderFractal) and of the browser's (the three
// routines above).
class TRenderDialogs final : public IRenderDialogs {
 public:
  void RenderToDisk(TInteractiveFractal& fractal, const std::string& source) override;
  void RenderFractalFile(const std::string& fileName) override;
  void RenderParameterFile(const std::string& fileName) override;
  void RenderParameterEntry(const std::string& entry, const std::string& fileName) override;
};

// Registers the render dialogs and the Render to Disk tool window.
void InstallRenderRoutines();

}  // namespace zt
