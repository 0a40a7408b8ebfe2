#pragma once
// A formula object of the test formula kind (CreateFormulaKind), standing in for the fractal formula in the tests
// of the formula object base (free of GoogleTest). Its own settings are one text, "note"; it records the names
// given to it while a section is read, and its events as short texts.

#include <memory>
#include <string>
#include <vector>

#include "layers/AbstractFormula.h"

namespace zt::testing {

class TTestAbstractFormula : public TAbstractFormula {
 public:
  explicit TTestAbstractFormula(TAnimationContainer* container);
  ~TTestAbstractFormula() override;

  // The applied "note" (written when not empty).
  std::string Note;
  // The names ReadParSetting was given, in order.
  std::vector<std::string> OwnSettings;
  // Raised by ApplyParSettings when set.
  bool FailApply = false;
  // "start", "link", "end", "change", "recalculate <description>" in the order they happened.
  std::vector<std::string> Events;
  // The events since the last call.
  std::vector<std::string> TakeEvents();

 protected:
  void AfterLink() override;
  void ApplyParSettings(TParReader& reader) override;
  std::size_t GetDataSlot() const override;
  void InitParSettings() override;
  void ReadParSetting(TParReader& reader, const std::string& name) override;
  void WriteParSettings(TParWriter& writer) override;

 private:
  std::string FParNote;
};

}  // namespace zt::testing
