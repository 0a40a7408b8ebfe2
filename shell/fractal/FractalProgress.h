#pragma once
// What a fractal window's status bar and progress timer read of its document's calculation: whether it is inside
// an edit bracket, computing or finished, and its calculation timer. The window reads its own document through
// DocumentProgress(); tests put in a double whose state and timer they set.
//
// Main thread only.

#include <memory>

namespace zt {

class TCalculationTimer;
class TInteractiveFractal;

class IFractalProgress {
 public:
  virtual ~IFractalProgress() = default;
  // Inside an edit bracket: the state is about to change.
  virtual bool Updating() const = 0;
  virtual bool Computing() const = 0;
  // Not computing and nothing left to resume.
  virtual bool Finished() const = 0;
  virtual TCalculationTimer& Timer() const = 0;
};

// The progress of Fractal, which outlives the object.
std::unique_ptr<IFractalProgress> DocumentProgress(TInteractiveFractal& fractal);

}  // namespace zt
