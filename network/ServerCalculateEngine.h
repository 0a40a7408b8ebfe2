#pragma once
// The calculation server's engine: one strip of one layer for one client. It holds a private, minimal layer
// (mapping, formula with both colorings, gradient, image; ServerLayer.h) built from the job text the client sent,
// or taken from the connection's cache of layers of that very text, prepares the strip with statistics and timer
// of its own, calculates it on a thread of its own, can be interrupted at any moment to write what it has so far
// with the state to resume from, and tells its owner (the client's connection) when its thread ends. When the
// engine goes, its layer goes back to the cache. The strips are the calculation engine's own: a strip calculated
// here equals, bit for bit, the same strip calculated on the client.
//
// Threads: LoadParameters, LoadCalculateData, Calculate, SaveData, Stop and GetPixelsPerSec run on the client's
// thread; the strip runs on the engine's calculation thread, which ends by telling the owner (EngineFinished,
// Log) after releasing the engine's lock; GetStatus is called from both, also under the owner's lock. The engine
// is reference counted; its owner outlives it, and the last reference is never dropped on its own calculation
// thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/calculation/Compute.h"
#include "foundation/images/BackingBitmap.h"
#include "foundation/Interface.h"

namespace zt {

class TStream;

// Failures of the engine, with the message the client's connection logs.
class EServerEngineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the engine reports as its status.
enum class TServerEngineStatus : std::uint8_t { esNoStrip, esReady, esCalculating, esFinished };

class IServerCalculateEngineOwner {
 public:
  // On the calculation thread, when it ended (unless the engine stopped it to write its data).
  virtual void EngineFinished() = 0;
  // On the calculation thread: the text of an error that ended the strip.
  virtual void Log(const std::string& msg) = 0;

 protected:
  ~IServerCalculateEngineOwner() = default;
};

class IServerCalculateEngine : public virtual IInterface {
 public:
  virtual double GetPixelsPerSec() = 0;
  virtual TServerEngineStatus GetStatus() = 0;
  // The start data of a calculation: a zlib stream (see NetworkJobText.h).
  virtual void LoadCalculateData(TStream& source) = 0;
  // Builds the layer from the job text and prepares the strip over Area.
  virtual void LoadParameters(std::int32_t frameIndex, std::int32_t virtualLeft, std::int32_t virtualTop,
                              const TRect& area, const std::string& text) = 0;
  // What the strip has: a zlib stream of its statistics, resume state and rows. A running strip is interrupted
  // for the moment of writing and goes on afterwards.
  virtual void SaveData(TStream& dest) = 0;
  virtual void Calculate() = 0;
  // Ends the calculation thread and waits for it; the strip stays resumable.
  virtual void Stop() = 0;
};

class TServerLayerCache;

// Layers, when given, is where the engine takes its layer from and gives it back to (it must outlive the engine);
// without it the engine loads each text onto a layer of its own.
TInterfacePtr<IServerCalculateEngine> CreateServerEngine(IServerCalculateEngineOwner& owner,
                                                         TServerLayerCache* layers = nullptr);

}  // namespace zt
