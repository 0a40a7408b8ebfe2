#include "compiler/fuzz/LinkFuzzTarget.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "compiler/tests/support/LinkedFormula.h"
#include "formula/CompilerMessages.h"
#include "formula/language/CompilerTypes.h"
#include "formula/entries/EntryError.h"
#include "formula/ErrorManager.h"
#include "formula/parameters/Params.h"
#include "platform/GeneratedCode.h"
#include "values/tests/TestDocument.h"

namespace zt {

namespace {

constexpr std::int32_t kRunIterations = 100;
// After this, the pixel is ended as the engine ends a calculation: loops leave when they see Terminated.
constexpr std::chrono::milliseconds kRunTime{250};

// Sets the record's Terminated when the run takes longer than kRunTime.
class TWatchdog {
 public:
  explicit TWatchdog(PCommonFractalVars fv)
      : FThread([this, fv] {
          std::unique_lock lock(FLock);
          if (!FDone.wait_for(lock, kRunTime, [this] { return FFinished; }))
            std::atomic_ref<bool>(fv->Terminated).store(true);
        }) {}
  TWatchdog(const TWatchdog&) = delete;
  TWatchdog& operator=(const TWatchdog&) = delete;
  ~TWatchdog() {
    {
      std::lock_guard lock(FLock);
      FFinished = true;
    }
    FDone.notify_one();
    FThread.join();
  }

 private:
  std::mutex FLock;
  std::condition_variable FDone;
  bool FFinished = false;
  std::thread FThread;
};

// Links the checked entry in one precision, assembles its per-pixel routine and, when asked, runs one pixel;
// the allowed failures end the link or the run.
void LinkIn(TFloatPrecision precision, const TByteCodeSource& source, TParamList& params, bool run) {
  std::optional<testing::TLinkedFormula> formula;
  try {
    formula.emplace(precision, source, &params);
  } catch (const ECompileError&) {
    return;
  } catch (const EInternalCompilerError&) {
    return;
  } catch (const EEntryError&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!run) return;
  try {
    const TWatchdog watchdog(formula->Engine.Record());
    formula->Iterate(0.25L, 0.5L, kRunIterations);
  } catch (const platform::EStackOverflow&) {
  } catch (const std::bad_alloc&) {
  }
  ErrorManager().ClearRunTimeMessages();
}

}  // namespace

int FuzzCompilerLink(const std::uint8_t* data, std::size_t size, bool run) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<testing::TCheckedFormula> checked;
  try {
    checked.emplace(text, "Fuzz.zfm");
  } catch (const ECompileError&) {
    return 0;
  }
  testing::TTestDocument document;
  TParamList params(&document);
  params.AddParams(checked->FrontEnd.GetParams());
  const TByteCodeSource source = checked->Source();
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) LinkIn(precision, source, params, run);
  return 0;
}

}  // namespace zt
