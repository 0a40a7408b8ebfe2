#pragma once
// A stand-in for the fractal document, the root of an animation tree: it owns a controller, answers it as
// its Controller, and records what the controller's end of update hands it, deciding on undo steps the way
// the document does. It also records the value reports that reach it as an owner.

#include <string>
#include <vector>

#include "values/Animation.h"
#include "values/AnimationController.h"

namespace zt::testing {

class TTestDocument : public TAnimationContainer {
 public:
  struct TEndUpdate {
    TControllerHistoryMode Mode;
    std::string Description;
    // What the document asks of its history: a new undo step, or an update of the current one.
    bool NewStep;
  };

  TTestDocument() : TAnimationContainer(static_cast<IAnimationController*>(nullptr)) {
    FController.OnEndUpdate = [this](TAnimationController* Sender, TControllerHistoryMode Mode,
                                     const std::string& Description) { EndUpdate(Sender, Mode, Description); };
  }

  IAnimationController* Controller() override { return &FController; }
  TAnimationController& Time() { return FController; }

  void ValueChanging(IInterface* Obj) override { Changing.push_back(Obj); }
  void ValueChanged(IInterface* Obj) override { Changed.push_back(Obj); }

  std::vector<TEndUpdate> Updates;
  std::vector<IInterface*> Changing;
  std::vector<IInterface*> Changed;

  void ClearRecords() {
    Updates.clear();
    Changing.clear();
    Changed.clear();
  }

 private:
  void EndUpdate(TAnimationController* Sender, TControllerHistoryMode Mode, const std::string& Description) {
    bool newStep = false;
    switch (Mode) {
      case chNothing:
      case chUpdate:
        break;
      case chAddFirst:
      case chAddAlways:
        newStep = Mode == chAddAlways || Sender != FLastSender;
        FLastSender = Sender;
        break;
    }
    Updates.push_back({Mode, Description, newStep});
  }

  TAnimationController FController;
  TAnimationController* FLastSender = nullptr;
};

}  // namespace zt::testing
