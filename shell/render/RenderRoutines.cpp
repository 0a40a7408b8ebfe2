/*
 * Brings the different render sources to one modal dialog and passes what the dialog defined to
 * the render queue. An entry is first loaded into a temporary document and reduced to a
 * TRenderSet; an open window's document is read directly and saved as text. A whole parameter file
 * skips this step and goes to the dialog by name. The routes meet in RunRenderForm, which owns the
 * dialog. InitializeRenderQueue and InstallRenderRoutines are the set-up side: they connect the
 * queue's sound and register the same routines behind IRenderDialogs for the windows that offer
 * them.
 */
#include "shell/render/RenderRoutines.h"

#include <QApplication>
#include <QScopeGuard>
#include <memory>

#include "controls/toolwindows/ToolManager.h"
#include "document/FractalFile.h"
#include "document/InteractiveFractal.h"
#include "document/RenderJob.h"
#include "document/RenderManager.h"
#include "engine/Layer.h"
#include "formula/entries/EntryNames.h"
#include "formula/entries/EntryWriter.h"
#include "formula/entries/FileManager.h"
#include "foundation/threads/LockedObject.h"
#include "formula/parameters/ParWriter.h"
#include "foundation/UpdateBracket.h"
#include "layers/CollectionParReader.h"
#include "platform/ProcessStart.h"
#include "shell/MainForm.h"
#include "shell/ToolWindowServices.h"
#include "shell/render/RenderDialog.h"
#include "shell/render/RenderToolForm.h"

namespace zt {
namespace {

// What the dialog shows of one parameter set.
struct TRenderSet {
  std::string Parameters;
  std::string Title;
  double AspectRatio = 1;
  std::int32_t FrameIndex = 1;
  std::int32_t FrameCount = 1;
  TRenderFlags Flags;
};

// A height below 2 counts as 1.
double AspectRatio(std::int32_t width, std::int32_t height) {
  // The cast makes this a floating-point division: 640 by 480 gives 1.333, not 1. With a height of
  // 0 the result is 640 instead of a division by zero.
  return static_cast<double>(width) / (height < 2 ? 1 : height);
}

// Entry Index of Collection, loaded into a document of its own through the interactive reader; its layers are
// kept in an update, so nothing is calculated.
TRenderSet ReadRenderSet(TEntryCollection& collection, std::int32_t index) {
  TRenderSet set;
  {
    std::unique_ptr<TRenderFractal> fractal = CreateFractal<TRenderFractal>();
    // Declared after the document, so it is destroyed first and the update ends while the document
    // still exists.
    TUpdateBracket bracket(*fractal);
    {
      std::unique_ptr<TInteractiveParReaderBase> reader =
          CreateInteractiveParReader(TParEntrySource::Create(collection, index));
      fractal->LoadFromParEx(*reader, kFullLoadOptions, nullptr);
      reader->ShowWarnings();
    }
    // The layers stay in this update until the document is destroyed at the end of the block; it
    // is only read from here on.
    for (std::int32_t i = 0; i < fractal->All().Count(); ++i)
      if (TLayer* layer = fractal->All().GetLayer(i)) layer->BeginUpdate();
    set.Title = fractal->Caption();
    set.AspectRatio = AspectRatio(fractal->OriginalWidth(), fractal->OriginalHeight());
    set.FrameIndex = fractal->AnimationController().FrameIndex();
    set.FrameCount = fractal->AnimationController().FrameCount();
    set.Flags = GetRenderFlags(*fractal);
  }
  // The text is taken from the collection's own entry data, not written back from the loaded
  // document, so loading has no influence on what will be rendered.
  TEntryWriter writer;
  writer.SaveEntry(collection.GetEntryData(index), TEntryCopyCompression::ecUncompressed);
  set.Parameters = writer.GetAsText();
  return set;
}

void ShowRenderSet(const TRenderSet& set, const std::string& source) {
  ShowRenderDialog(set.Parameters, set.Title, source, set.AspectRatio, set.FrameIndex, set.FrameCount, set.Flags);
}

// Shows the dialog modally, queues what it defined, and frees it in every case.
void RunRenderForm(TRenderForm* created) {
  std::unique_ptr<TRenderForm> form(created);
  form->exec();
  // The result of exec is not tested, so this also runs after a cancelled dialog; whether there is
  // anything to queue is left to the form.
  form->AddToRenderQueue();
  // The dialog is destroyed before the pending events are handled, so they run with it already
  // gone from the screen.
  form.reset();
  QApplication::processEvents();
}

}  // namespace

TRenderFlags GetRenderFlags(TCustomFractal& fractal) {
  TRenderFlags flags;
  if (fractal.IsAnimated()) flags.Include(TRenderFlag::rfIsAnimation);
  if (fractal.RenderAllowed()) flags.Include(TRenderFlag::rfIsRenderAllowed);
  return flags;
}

void ShowRenderDialog(const std::string& parameters, const std::string& title, const std::string& source,
                      double aspectRatio, std::int32_t frameIndex, std::int32_t frameCount, TRenderFlags flags) {
  RunRenderForm(
      TRenderForm::CreateParameters(nullptr, parameters, title, source, aspectRatio, frameIndex, frameCount, flags));
}

void RenderFractal(TInteractiveFractal& fractal, const std::string& source) {
  // The whole animation with its keys, whether or not the window records keys (Animate mode): the writer's
  // current-frame form would render every frame as the same still.
  TParWriter writer;
  fractal.SaveToParEx(writer, {});
  const std::string text =
      writer.GetAsText(MakeEntryIdentifier(fractal.Caption()), TEntrySaveCompression::ecUncompressed);
  ShowRenderDialog(text, fractal.Caption(), source, AspectRatio(fractal.Width(), fractal.Height()),
                   fractal.AnimationController().FrameIndex(), fractal.AnimationController().FrameCount(),
                   GetRenderFlags(fractal));
}

void RenderEntry(TEntryCollection& collection, std::int32_t index, const std::string& source) {
  ShowRenderSet(ReadRenderSet(collection, index), source);
}

void RenderFractalFile(const std::string& fileName) {
  // A null result becomes an exception, which the render tool window turns into a warning before
  // it goes on with the next file. Entry 0 is the one rendered.
  std::unique_ptr<TEntryReader> collection = ReadFractalFileEntry(fileName);
  if (!collection) throw ERenderSourceError("Could not read '" + fileName + "'. The file is corrupted.");
  RenderEntry(*collection, 0, fileName);
}

void RenderParameterFile(const std::string& fileName) {
  RunRenderForm(TRenderForm::CreateParameterFile(nullptr, fileName));
}

void RenderParameterEntry(const std::string& identifier, const std::string& fileName) {
  TRenderSet set;
  {
    TEntryFile& file = FileManager().OpenEntryFile(fileName, TEntryFileMode::efOpenExisting);
    // Declared before the lock guard, so on leaving the block, also by the early return, the file
    // is unlocked first and released after that.
    const auto release = qScopeGuard([&file] { file.Release(); });
    TLockGuard guard(file);
    const std::int32_t index = file.FindEntry(identifier);
    if (index < 0) return;
    set = ReadRenderSet(file, index);
  }
  // The dialog opens after the block has ended, so the parameter file is neither locked nor held
  // while the user works in it.
  ShowRenderSet(set, identifier + " in " + fileName);
}

void ShowRenderQueueWindow() {
  TMainForm* mainForm = TMainForm::Instance();
  if (mainForm == nullptr) return;
  TToolManager& tools = mainForm->ToolManager();
  for (int i = 0; i < tools.ToolCount(); ++i)
    if (TToolConfig& tool = tools.Tools(i); tool.FormClassName() == ToolClassName(TToolKind::tkRender)) tool.Show();
}

void InitializeRenderQueue() {
  // Must come first, because the next line already sets a handler on the manager.
  InitializeRenderManager();
  RenderManager().OnPlaySound = [](const std::string& soundFile) { platform::PlaySoundFile(soundFile); };
}

void TRenderDialogs::RenderToDisk(TInteractiveFractal& fractal, const std::string& source) {
  RenderFractal(fractal, source);
}

// The zt:: prefix selects the free function; without it the name would mean this method, which
// would call itself without end.
void TRenderDialogs::RenderFractalFile(const std::string& fileName) { zt::RenderFractalFile(fileName); }

void TRenderDialogs::RenderParameterFile(const std::string& fileName) { zt::RenderParameterFile(fileName); }

void TRenderDialogs::RenderParameterEntry(const std::string& entry, const std::string& fileName) {
  zt::RenderParameterEntry(entry, fileName);
}

void InstallRenderRoutines() {
  // Static, because the registry is given its address and callers fetch the dialogs long after
  // this function has returned.
  static TRenderDialogs dialogs;
  Register<IRenderDialogs>(&dialogs);
  InstallRenderToolWindow();
}

}  // namespace zt
