/*
 * Pins down how TRoutineAssembler manages its code buffer, from appending and patching to growth
 * and the handover to a clone. Two values matter throughout: the size marks the end of the code,
 * and the index is where the next AddCode writes. They move together until SetRoutineIndex steps
 * back for a patch. References and error addresses are taken from the index at the time of the
 * call, so they depend on what was written just before.
 */
#include "compiler/CodeAssembler.h"

#include <gtest/gtest.h>

#include <vector>

namespace zt {
namespace {

TEST(CodeAssemblerTest, AddCodeCopiesReservesAndIgnoresEmptySizes) {
  TRoutineAssembler code;
  const std::uint8_t bytes[] = {1, 2, 3};
  code.AddCode(bytes, 3);
  code.AddCode(nullptr, 5);  // reserves without writing
  EXPECT_EQ(code.RoutineSize(), 8);
  EXPECT_EQ(code.RoutineIndex(), 8);
  // Sizes of zero and below are no-ops, so the size stays at 3 + 5 = 8 even though the pointer is
  // valid.
  code.AddCode(bytes, 0);
  code.AddCode(bytes, -4);
  EXPECT_EQ(code.RoutineSize(), 8);
  EXPECT_EQ(code.Code()[2], 3);
}

TEST(CodeAssemblerTest, PatchingMovesTheWritePositionOnlyWithinTheCode) {
  TRoutineAssembler code;
  const std::uint8_t bytes[] = {1, 2, 3, 4};
  code.AddCode(bytes, 4);
  code.SetRoutineIndex(5);  // beyond the code: ignored
  EXPECT_EQ(code.RoutineIndex(), 4);
  code.SetRoutineIndex(-1);
  EXPECT_EQ(code.RoutineIndex(), 4);
  code.SetRoutineIndex(1);
  const std::uint8_t patch = 9;
  // The write ends inside the code: the index goes from 1 to 2 while the size stays 4. Only a
  // write past the end makes the code longer.
  code.AddCode(&patch, 1);
  EXPECT_EQ(code.RoutineIndex(), 2);
  EXPECT_EQ(code.RoutineSize(), 4);
  EXPECT_EQ(code.Code()[1], 9);
  EXPECT_EQ(code.Code()[3], 4);
}

TEST(CodeAssemblerTest, GrowingKeepsCodeBeyondAPatchPosition) {
  TRoutineAssembler code;
  std::vector<std::uint8_t> block(4000);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 7);
  code.AddCode(block.data(), static_cast<std::int32_t>(block.size()));
  code.SetRoutineIndex(10);
  // Writing 200 bytes at 4000 - 100 would not grow; at 10 + 5000 it does, with the tail still in place.
  std::vector<std::uint8_t> big(5000, 0xAA);
  code.SetRoutineIndex(3990);
  code.AddCode(big.data(), 200);
  EXPECT_EQ(code.RoutineSize(), 4190);
  code.SetRoutineIndex(10);
  // The end is 10 + 5000 = 5010, which lies past the old end of 4190, so only the first ten bytes
  // of the original pattern survive.
  code.AddCode(big.data(), 5000);
  EXPECT_EQ(code.RoutineSize(), 5010);
  EXPECT_EQ(code.Code()[9], static_cast<std::uint8_t>(9 * 7));
  EXPECT_EQ(code.Code()[5009], 0xAA);
  EXPECT_FALSE(code.IsLocked());
  // Asking for the routine is what locks the assembler, so the unlocked state has to be checked
  // before this call.
  EXPECT_NE(code.Routine(), nullptr);
  EXPECT_TRUE(code.IsLocked());
  code.Reset();
  EXPECT_FALSE(code.IsLocked());
  EXPECT_EQ(code.RoutineSize(), 0);
}

// A block of many functions grows its buffer by doubling: the code is copied a bounded number of times, so that
// linking stays linear in the number of functions.
TEST(CodeAssemblerTest, GrowingDoublesTheBuffer) {
  class TCountingAssembler : public TRoutineAssembler {
   public:
    int Allocations = 0;

   protected:
    std::uint8_t* AllocRoutine(std::int32_t size) override {
      ++Allocations;
      return TRoutineAssembler::AllocRoutine(size);
    }
  } code;
  const std::vector<std::uint8_t> function(150, 0x90);
  for (int i = 0; i < 16000; ++i) code.AddCode(function.data(), static_cast<std::int32_t>(function.size()));
  EXPECT_EQ(code.RoutineSize(), 16000 * 150);
  // Twelve allocations allow eleven doublings, a factor of 2048, enough for 2,400,000 bytes from a
  // first buffer of about 1.2 KB. Growing by a fixed 4 KB would take 586.
  EXPECT_LE(code.Allocations, 12);
}

TEST(CodeAssemblerTest, ReferencesAndErrorAddressesRecordTheWritePosition) {
  TRoutineAssembler code;
  code.AddCode(nullptr, 6);
  code.AddExternalRef(erField, nullptr, 7);
  code.AddErrorAddress(0x401);
  // The reference points at the four-byte field that ends at the write position, 6 - 4 = 2, so it
  // is added right after that field is written.
  EXPECT_EQ(code.ExternalRefs().GetRef(0).Offset, 2);
  EXPECT_EQ(code.ExternalRefs().GetRef(0).Index, 7);
  std::uint32_t id = 99;
  EXPECT_TRUE(code.ErrorAddresses().Find(6, id));
  EXPECT_EQ(id, 0x401u);
  // A failed search sets id to 0 instead of leaving the 0x401 of the previous hit.
  EXPECT_FALSE(code.ErrorAddresses().Find(5, id));
  EXPECT_EQ(id, 0u);

  TErrorAddressList copy;
  copy.Add(0, 1);
  // Copying shifts the address by the given base, 6 + 100 = 106, and keeps the id.
  copy.Copy(code.ErrorAddresses(), 100);
  EXPECT_TRUE(copy.Find(106, id));
  EXPECT_EQ(id, 0x401u);

  code.RecordNonVolatileRegUse(3);
  code.RecordNonVolatileRegUse(19);
  code.RecordNonVolatileRegUse(256);  // outside the set: ignored
  EXPECT_EQ(code.NonVolatileRegs().count(), 2u);
}

TEST(CodeAssemblerTest, CloneAndResetHandsEverythingOver) {
  TRoutineAssembler code;
  const std::uint8_t bytes[] = {0xC3};
  code.AddCode(bytes, 1);
  for (int i = 0; i < 3; ++i) code.AddExternalRef(erFunction, nullptr, i);
  code.AddErrorAddress(5);
  code.SetStackSize(40);
  code.RecordNonVolatileRegUse(12);

  std::unique_ptr<TRoutineAssembler> clone = code.CloneAndReset();
  EXPECT_EQ(clone->ExternalRefs().Count(), 3);
  EXPECT_EQ(clone->ErrorAddresses().Count(), 1);
  EXPECT_EQ(clone->StackSize(), 40);
  EXPECT_TRUE(clone->NonVolatileRegs().test(12));
  EXPECT_EQ(clone->RoutineSize(), 1);
  EXPECT_EQ(clone->Code()[0], 0xC3);

  // Anything left behind here would be attributed to the bytes of the next routine built with the
  // source.
  EXPECT_EQ(code.ExternalRefs().Count(), 0);
  EXPECT_EQ(code.ErrorAddresses().Count(), 0);
  EXPECT_EQ(code.StackSize(), 0);
  EXPECT_TRUE(code.NonVolatileRegs().none());
  EXPECT_EQ(code.RoutineSize(), 0);
  EXPECT_EQ(code.Code(), nullptr);
  code.AddCode(bytes, 1);  // the source goes on with a buffer of its own
  EXPECT_EQ(code.RoutineSize(), 1);
}

}  // namespace
}  // namespace zt
