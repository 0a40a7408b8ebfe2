#pragma once
// The plain interactive reader of the shell tests, counting the readers made and the warnings shown (tests that
// check that a command reads once per layer and shows its warnings once).

#include <utility>

#include "shell/tests/support/StandInParReader.h"

namespace zt::test {

class TCountingParReader : public TStandInParReader {
 public:
  explicit TCountingParReader(TParEntrySource source) : TStandInParReader(std::move(source)) { ++Made; }
  void ShowWarnings() override {
    ++Shown;
    TStandInParReader::ShowWarnings();
  }
  static inline int Made = 0;
  static inline int Shown = 0;
};

}  // namespace zt::test
