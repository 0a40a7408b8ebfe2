/*
 * Checks that a bracket calls BeginUpdate when constructed and EndUpdate when it leaves its scope,
 * also while an exception unwinds. TBracketLog records the calls in order, so a test compares the
 * whole sequence including its own changes. TCountedObject does the same with a real
 * TUpdatedObject, where the effect shows as a single notification.
 */
#include "foundation/UpdateBracket.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/UpdatedObject.h"

namespace zt::update_bracket {
namespace {

// Records its bracket calls; its EndUpdate raises on request.
class TBracketLog {
 public:
  void BeginUpdate() { Calls.push_back("begin"); }
  void EndUpdate(const std::string& description) {
    Calls.push_back("end " + description);
    // The call is recorded before the throw, so the log shows failed closings too.
    if (FailEnd) throw std::logic_error("end failed");
  }

  std::vector<std::string> Calls;
  bool FailEnd = false;
};

using TCalls = std::vector<std::string>;

TEST(UpdateBracket, OpensAndClosesWithTheDescription) {
  TBracketLog log;
  {
    TUpdateBracket bracket(log, "Edit");
    log.Calls.push_back("change");
  }
  EXPECT_EQ(log.Calls, (TCalls{"begin", "change", "end Edit"}));
}

TEST(UpdateBracket, ClosesWithTheDescriptionWhenTheChangeRaises) {
  TBracketLog log;
  EXPECT_THROW(
      {
        TUpdateBracket bracket(log, "Edit");
        throw std::runtime_error("change failed");
      },
      std::runtime_error);
  EXPECT_EQ(log.Calls, (TCalls{"begin", "end Edit"}));
}

TEST(UpdateBracket, ClosingErrorLeavesUnlessTheChangeAlreadyRaised) {
  TBracketLog log;
  log.FailEnd = true;
  // The error comes out of the bracket's destructor, which therefore must be allowed to throw.
  EXPECT_THROW({ TUpdateBracket bracket(log); }, std::logic_error);
  try {
    TUpdateBracket bracket(log);
    // Now EndUpdate fails during unwinding. A second exception leaving the destructor would
    // terminate the program, so the bracket has to swallow it and let the first one through.
    throw std::runtime_error("change failed");
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "change failed");
  }
  EXPECT_EQ(log.Calls, (TCalls{"begin", "end ", "begin", "end "}));
}

TEST(UpdateBracket, AdoptedBracketIsOnlyClosed) {
  TBracketLog log;
  log.BeginUpdate();
  {
    TUpdateBracket bracket(log, kAdoptBracket, "Open");
    // Replaces "Open", because the description is only used at closing.
    bracket.SetDescription("Paste");
  }
  EXPECT_EQ(log.Calls, (TCalls{"begin", "end Paste"}));
}

// An object whose EndUpdate takes no description.
class TCountedObject : public TUpdatedObject {
 public:
  TCountedObject() {
    SetOnChange([this](TObject*) { ++Notifications; });
  }
  void Change() { Changed(); }
  int Notifications = 0;
};

TEST(UpdateBracket, BracketsAnObjectWithoutDescriptions) {
  TCountedObject object;
  {
    TUpdateBracket bracket(object);
    object.Change();
    object.Change();
    // Both changes are held back until the bracket closes.
    EXPECT_EQ(object.Notifications, 0);
  }
  EXPECT_EQ(object.Notifications, 1);
}

}  // namespace
}  // namespace zt::update_bracket
