#pragma once
// The browser's preview threads. A browser window assigns an entry to one of its threads; the thread builds a small
// document (a thumbnail) for it and lets it calculate: a parameter set as it is; a formula, coloring or
// transformation inside a base fractal (the base parameter set the browser settings name for its kind, or, in a
// tool window's parameter panel, the user's own layer, carried by a preview context); a gradient over a
// checkerboard. Finished previews of parameter sets and, as the settings allow, of formula entries without a
// context go into the preview cache, where the next request finds them.
//
// Threads: the browser calls the public operations on the user-interface thread; the thread builds and owns the
// document. OnUpdate is called on the preview thread (the browser posts it to its own) at most once until the
// browser has read the preview again (Draw, GetDisplaySettings). A new request abandons the one in progress at once.
// Ownership: the browser holds a thread through CreateThread's pointer, or hands it over with Release, after which
// the thread frees itself. The program's preview manager ends every thread that is still running when it goes.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/display/DirectBitmap.h"
#include "foundation/threads/CommonThread.h"
#include "foundation/files/FileTypes.h"
#include "foundation/NotificationManager.h"
#include "values/Animation.h"

namespace zt {

class TFractal;
class TLayer;
class TMultiPreviewManager;

enum class TPreviewState : std::uint8_t { psInvalid, psAssigned, psLoading, psCalculating, psFinished, psError };

enum class TPreviewContextOption : std::uint8_t { pcInsertTransform };
using TPreviewContextOptions = TFlagSet<TPreviewContextOption>;

// The layer a parameter panel previews its entries in. Immutable once made; shared by the threads that use it.
class IPreviewContext {
 public:
  virtual ~IPreviewContext() = default;
  virtual double GetAspectRatio() const = 0;
  // The kind of formula object whose class parameter a class entry is previewed in; nullptr for none.
  virtual const TFileType* GetFormulaType() const = 0;
  virtual const std::string& GetLayerParText() const = 0;
  virtual TPreviewContextOptions GetOptions() const = 0;
  virtual const std::string& GetParamId() const = 0;
  virtual std::int32_t GetTransformIndex() const = 0;
};

class TPreviewContext : public IPreviewContext {
 public:
  TPreviewContext(TLayer& layer, const TFileType* formulaType);
  TPreviewContext(TLayer& layer, TPreviewContextOptions options);
  TPreviewContext(const IPreviewContext& context, std::string paramId);

  double GetAspectRatio() const override { return FAspectRatio; }
  const TFileType* GetFormulaType() const override { return FFormulaType; }
  const std::string& GetLayerParText() const override { return FLayerParText; }
  TPreviewContextOptions GetOptions() const override { return FOptions; }
  const std::string& GetParamId() const override { return FParamId; }
  std::int32_t GetTransformIndex() const override { return FTransformIndex; }

 private:
  double FAspectRatio = 1;
  const TFileType* FFormulaType = nullptr;
  std::string FLayerParText;
  TPreviewContextOptions FOptions;
  std::string FParamId;
  std::int32_t FTransformIndex = 0;
};

class TPreviewThread : public TGeneralThread {
 public:
  using TUpdateEvent = std::function<void(TPreviewThread* sender)>;
  // What Draw hands the painter: the preview's bitmap, or nullptr for an empty box of Width x Height.
  using TPaintEvent = std::function<void(const TDirectBitmap* bitmap, std::int32_t width, std::int32_t height)>;

  // What the thread was asked for last: a file's entry by name, or an entry text; no kind for none.
  struct TRequest {
    std::string FileName;
    std::string Entry;
    std::string EntryText;
    const TFileType* EntryType = nullptr;
  };

  static constexpr const char* kLoadingCaption = "Loading...";
  static constexpr const char* kErrorCaption = "Contains errors.";
  // While a preview calculates, the thread looks this often whether it has finished.
  static constexpr std::int32_t kPollMs = 100;

  // Context: the panel's layer, or nullptr in the plain browser. Previews: the caches; nullptr: the program's.
  explicit TPreviewThread(std::shared_ptr<const IPreviewContext> context = nullptr,
                          TMultiPreviewManager* previews = nullptr);
  ~TPreviewThread() override;

  // New requests: by file and entry name (the entry text cleared), by entry text (file and entry name kept), none.
  void Assign(const std::string& fileName, const std::string& entry, const TFileType* entryType);
  void AssignText(const std::string& entryText, const TFileType* entryType);
  void Clear();
  TRequest Request();

  // Calls Paint under the thread's lock with what the browser shows now.
  void Draw(const TPaintEvent& paint);
  void GetDisplaySettings(std::int32_t& width, std::int32_t& height, std::string& caption, std::string& hint,
                          TPreviewState& state);
  void GetMaxPreviewSize(std::int32_t& width, std::int32_t& height);
  void SetOnUpdate(TUpdateEvent handler);
  std::int32_t PixelsPerInch() const { return FPixelsPerInch.load(); }
  void SetPixelsPerInch(std::int32_t value) { FPixelsPerInch.store(value); }
  std::int32_t Tag() const { return FTag; }
  void SetTag(std::int32_t value) { FTag = value; }

  // Tells the browser (once until it reads the preview again) that the preview changed.
  void NotifyUpdate();
  // The browser lets go: no more notices; the thread ends and frees itself.
  void Release();
  // Ends the loop and wakes the thread.
  void Terminate() override;

 protected:
  void Execute() override;

 private:
  friend class TPreviewVisitor;

  void NewRequest(const std::function<void()>& store);
  void WakeUp();
  // Waits for a wake-up (at most Milliseconds when it is not negative); true when one came.
  bool WaitForWakeUp(std::int32_t milliseconds);
  void SetState(TPreviewState state, const std::string& hint);
  void SetFractal(std::unique_ptr<TFractal> fractal, const TFileType* kind);
  bool OpenCachedPreview(const std::string& key);
  void ConfigurationChanged(TObject* sender);
  void CheckFinished();
  void TakeRequest();
  TMultiPreviewManager& Previews() const;

  std::shared_ptr<const IPreviewContext> FContext;
  // Taken when the thread is made: while the program's caches go, they wait for the threads that still free
  // themselves, and the program's pointer to them is already empty then.
  TMultiPreviewManager* FPreviews;
  std::atomic<std::int32_t> FPixelsPerInch{96};
  std::int32_t FTag = 0;

  std::recursive_mutex FSection;  // guards what follows down to FDisplayHint
  TRequest FRequest;
  TPreviewState FState = TPreviewState::psAssigned;
  std::atomic<bool> FInterrupted{false};
  bool FRecreateFractal = false;
  std::unique_ptr<TFractal> FFractal;
  const TFileType* FFractalMode = nullptr;
  const TFileType* FActualFractalMode = nullptr;
  std::unique_ptr<TDirectBitmap> FBitmap;
  std::string FCacheEntryText;
  std::string FDisplayCaption;
  std::string FDisplayHint;

  std::mutex FUpdateSection;
  TUpdateEvent FOnUpdate;
  std::atomic<std::int32_t> FUpdatePending{0};

  std::mutex FWakeLock;
  std::condition_variable FWakeUp;
  bool FWakeSignalled = false;
};

}  // namespace zt
