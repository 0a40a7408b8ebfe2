// The strip resume record: its layout, what its reader rejects, what binding it checks, and the committed
// corpus of the record readers' fuzz target.

#include "engine/calculation/ComputeResumeState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "engine/calculation/ResumeState.h"
#include "engine/fuzz/ResumeRecordFuzzTarget.h"
#include "foundation/streams/Stream.h"
#include "foundation/tests/support/CorpusReplay.h"

namespace zt::compute_resume_state {
namespace {

// Passes records through memory: a state is saved, rewound and loaded again, as written or with
// one byte patched in between. Loading judges the record alone against a pass limit, while the
// binding check compares it with an image rectangle. Both refuse by throwing EResumeStateError.
std::unique_ptr<TMemoryStream> Saved(const TComputeResumeState& state) {
  auto stream = std::make_unique<TMemoryStream>();
  SaveComputeResumeState(*stream, state);
  stream->SetPosition(0);
  return stream;
}

// The area's four 32-bit edges fill bytes 4 to 19, the status byte 20, the pass 21 to 24 and the
// pixel 25 to 32.
TEST(ComputeResumeState, RoundTripsIn33LittleEndianBytes) {
  const TComputeResumeState state{{1, 2, 30, 40}, TComputeStatus::csInterrupted, 3, {5, 16}};
  auto stream = Saved(state);
  ASSERT_EQ(stream->Size(), 33);
  EXPECT_EQ(stream->Memory()[4], 1);
  EXPECT_EQ(stream->Memory()[20], 2);  // the status ordinal
  EXPECT_EQ(stream->Memory()[21], 3);
  const TComputeResumeState read = LoadComputeResumeState(*stream, 4);
  EXPECT_EQ(read.Area.Right, 30);
  EXPECT_EQ(read.Status, TComputeStatus::csInterrupted);
  EXPECT_EQ(read.LastPass, 3);
  EXPECT_EQ(read.LastPixel.Y, 16);
}

TEST(ComputeResumeState, RejectsRecordsThatDoNotFit) {
  const TComputeResumeState good{{0, 0, 10, 10}, TComputeStatus::csInterrupted, 2, {3, 4}};
  struct TCase {
    const char* Name;
    std::size_t Offset;
    std::uint8_t Byte;
  };
  // A patched high byte makes a field negative: 0x80 at 24 turns pass 2 into -2147483646, and 0xFF
  // at 15 turns the right edge 10 into -16777206, left of 0.
  for (const TCase& c : {TCase{"version", 0, 1}, TCase{"status", 20, 4}, TCase{"pass above", 21, 5},
                         TCase{"pass below", 24, 0x80}, TCase{"right before left", 15, 0xFF},
                         TCase{"bottom before top", 19, 0xFF}}) {
    auto stream = Saved(good);
    stream->Memory()[c.Offset] = c.Byte;
    try {
      LoadComputeResumeState(*stream, 4);
      ADD_FAILURE() << c.Name;
    } catch (const EResumeStateError& e) {
      EXPECT_STREQ(e.what(), "Invalid resume state") << c.Name;
    }
  }
  EXPECT_NO_THROW(LoadComputeResumeState(*Saved(good), 4));
  // An empty area and a pass of -1 are valid and must stay loadable.
  EXPECT_NO_THROW(LoadComputeResumeState(*Saved({{7, 7, 7, 7}, TComputeStatus::csFinished, -1, {}}), 2));
}

TEST(ComputeResumeState, BindingChecksTheAreaAndTheResumePosition) {
  const TRect image{0, 0, 64, 48};
  auto check = [&](const TComputeResumeState& s) {
    try {
      CheckComputeResumeState(s, image);
      return true;
    } catch (const EResumeStateError&) {
      return false;
    }
  };
  EXPECT_TRUE(check({{0, 0, 64, 48}, TComputeStatus::csInterrupted, 0, {63, 47}}));
  EXPECT_TRUE(check({{0, 0, 64, 48}, TComputeStatus::csFinished, 0, {500, -9}}));  // no resume position
  EXPECT_FALSE(check({{0, 0, 65, 48}, TComputeStatus::csEmpty, 0, {}}));
  EXPECT_FALSE(check({{-1, 0, 10, 48}, TComputeStatus::csEmpty, 0, {}}));
  EXPECT_FALSE(check({{0, 0, 64, 49}, TComputeStatus::csEmpty, 0, {}}));
  // The right edge is exclusive: column 64 is already outside, while (63, 47) above is the last
  // pixel accepted.
  EXPECT_FALSE(check({{0, 0, 64, 48}, TComputeStatus::csInterrupted, 0, {64, 0}}));
  // Row 7 is inside the image but above the area's top of 8: the position is held against the
  // area.
  EXPECT_FALSE(check({{8, 8, 16, 16}, TComputeStatus::csInterrupted, 0, {8, 7}}));
}

TEST(ResumeRecordFuzzReplay, CorpusRunsCleanly) {
  EXPECT_EQ(test::ReplayCorpus("engine/fuzz/corpus", FuzzResumeRecords), "");
}

}  // namespace
}  // namespace zt::compute_resume_state
