#pragma once
// TAnimationPersistentContainer: the base of every object that saves itself as parameter text (formulas and
// compilers, gradients, layer items, fractals). A descendant writes its settings in SaveToPar and reads them
// back in LoadFromPar; nested objects call the same operations of their children, so a whole document is one
// parameter entry. Main thread only, like the rest of the animation tree.

#include <string>
#include <string_view>

#include "values/Animation.h"

namespace zt {

class TParReader;
class TParWriter;

class TAnimationPersistentContainer : public TAnimationContainer {
 public:
  using TAnimationContainer::TAnimationContainer;

  // Both do nothing here.
  virtual void LoadFromPar(TParReader& parReader);
  virtual void SaveToPar(TParWriter& parWriter);

  // The object as one uncompressed entry named Entry, with all keys.
  std::string SaveToParText(std::string_view entry);
  // The same with every animated value at its current frame only.
  std::string SaveCurrentFrameToParText(std::string_view entry);
  // Reads the first entry of ParText; EEntryError "No entries available on stream" when it holds none.
  void LoadFromParText(std::string_view parText);
  // Takes over Source's settings through its parameter text.
  void CopyFrom(TAnimationPersistentContainer& source);

 private:
  std::string ParText(std::string_view entry, bool animating);
};

}  // namespace zt
