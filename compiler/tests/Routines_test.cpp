/*
 * Checks the table of runtime routines that compiled formulas use, and the ways a routine gets
 * into generated code. A routine either has a short assembly body that is copied inline, has code
 * that is called, or has no address and cannot be resolved. ResolveRoutine gives the address,
 * inline size and options for the chosen precision, and the assembler's AddRoutine copies or calls
 * to match. Several tests loop over every TRoutine value, so a new one is checked without being
 * listed.
 */
#include "compiler/runtime/Routines.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/runtime/GeneralRoutines.h"
#include "compiler/x86/X86Assembler.h"
#include "compiler/tests/Binutils.h"
#include "formula/language/FloatConfiguration.h"
#include "values/HugeProcessor.h"

namespace zt {
namespace {

using test::TBytes;

// Both ends are included and the enum's declaration order decides membership, so inserting or
// moving a TRoutine value can change what the range checks below expect.
bool InRange(TRoutine r, TRoutine first, TRoutine last) { return r >= first && r <= last; }

TEST(RoutinesTest, CallOptionsAndInlineUseAgree) {
  for (int i = 0; i < kRoutineCount; ++i) {
    const auto r = static_cast<TRoutine>(i);
    SCOPED_TRACE(i);
    const TRoutineCallOptions options = RoutineFlags(r);
    // Native routines are always called, and only they take the record or processor as an argument.
    EXPECT_TRUE(!options.Contains(roNative) || RoutineInlineSize(r) == -1);
    EXPECT_TRUE(!options.Contains(roPassFractalVars) || options.Contains(roNative));
    // The table does not carry this option; ResolveRoutine adds it when it picks a huge variant,
    // as it does for rtReset below.
    EXPECT_FALSE(options.Contains(roPassHugeFPU));
    EXPECT_FALSE(options.Contains(roNative) && options.Contains(roPreserveVolatileSSE));
    // What a routine needs beyond its operands fits the x87 stack; complex routines keep room for two operands.
    EXPECT_LE(RoutineStackSlots(r), 8);
    // Two complex operands take four of the eight registers, one per real or imaginary part, which
    // leaves at most four for the routine itself.
    EXPECT_LE(RoutineStackSlots(r) + (InRange(r, rtcAdd, rtcCompare) ? 4 : 0), 8);
    EXPECT_LE(HugeStackSlots(r) + 4, 8);
    EXPECT_TRUE(HasHugeRoutine(r) || HugeStackSlots(r) == 0);
  }
  EXPECT_EQ(RoutineFlags(rtPrintError), (TRoutineCallOptions{roNative, roPassFractalVars}));
  EXPECT_EQ(RoutineFlags(rtcolMergeBlue), TRoutineCallOptions{roNative});
  EXPECT_EQ(RoutineFlags(rtcolHue), TRoutineCallOptions{roPreserveVolatileSSE});
  EXPECT_TRUE(RoutineFlags(rtcMul).Empty());
  EXPECT_EQ(RoutineStackSlots(rtcolHue), 8);
  EXPECT_EQ(RoutineStackSlots(rtcolInsideGradient), 7);
}

TEST(RoutinesTest, ArbitraryPrecisionVariantsExistWhereListed) {
  for (int i = 0; i < kRoutineCount; ++i) {
    const auto r = static_cast<TRoutine>(i);
    SCOPED_TRACE(i);
    const bool expected = r == rtReset || InRange(r, rtPrintDoubleComplex, rtPrintExtendedFloat) ||
                          InRange(r, rtcAdd, rtcCompare) || InRange(r, rtfAdd, rtfIsNaN) ||
                          InRange(r, rtcfMul, rtfcDivRev) || InRange(r, rtcolMul, rtcolCompose) ||
                          InRange(r, rtxFloatToComplex, rtxBoolToFloat);
    EXPECT_EQ(HasHugeRoutine(r), expected);
  }
}

TEST(RoutinesTest, EveryOtherRoutineHasItsCode) {
  for (int i = 0; i < kRoutineCount; ++i) {
    const auto r = static_cast<TRoutine>(i);
    SCOPED_TRACE(i);
    // Between rtiAdd and rtbNot, only rtiMod, rtiAbs and rtiRandom have code of their own; the
    // others must give a null address.
    const bool expanded = r == rtNone || (InRange(r, rtiAdd, rtbNot) && r != rtiMod && r != rtiAbs && r != rtiRandom);
    EXPECT_EQ(RoutineAddress(r) != nullptr, !expanded);
    EXPECT_EQ(HugeRoutineAddress(r) != nullptr, HasHugeRoutine(r));
  }
}

TEST(RoutinesTest, ExpandedRoutinesHaveNoCode) {
  for (TRoutine r : {rtNone, rtiAdd, rtiSub, rtiMul, rtiNegate, rtiSqr, rtiMul2, rtiCompare, rtbCompare, rtbAnd,
                     rtbOr, rtbNot}) {
    EXPECT_EQ(RoutineAddress(r), nullptr);
    EXPECT_THROW(ResolveRoutine(r, false), std::logic_error);
  }
}

TEST(RoutinesTest, ResolvingPicksTheVariantAndTheOptions) {
  const TResolvedRoutine reset = ResolveRoutine(rtReset, false);
  EXPECT_EQ(reset.Address, zt_RoutineReset);
  // The end label lies on the return, so the size leaves it out and a copied body runs on into
  // whatever follows it.
  EXPECT_EQ(reset.InlineSize, zt_RoutineResetEnd - zt_RoutineReset);
  EXPECT_TRUE(reset.Options.Empty());

  const TResolvedRoutine hugeReset = ResolveRoutine(rtReset, true);
  EXPECT_EQ(hugeReset.Address, reinterpret_cast<const void*>(&HugeRoutineReset));
  EXPECT_EQ(hugeReset.InlineSize, -1);
  EXPECT_EQ(hugeReset.Options, (TRoutineCallOptions{roNative, roPassHugeFPU}));

  // The object and array routines of compiled code pass the record where they need it.
  const TResolvedRoutine release = ResolveRoutine(rtReleaseObject, true);
  EXPECT_EQ(release.Address, reinterpret_cast<const void*>(&ReleaseObject));
  EXPECT_EQ(release.Options, (TRoutineCallOptions{roNative, roPassFractalVars}));
  EXPECT_EQ(ResolveRoutine(rtFreeObject, false).Address, reinterpret_cast<const void*>(&FreeObject));
  EXPECT_EQ(ResolveRoutine(rtSetDynamicArrayLength, false).Options, TRoutineCallOptions{roNative});

  // Without a variant of its own a routine runs as in double precision.
  for (bool huge : {false, true}) {
    const TResolvedRoutine copy = ResolveRoutine(rtMemCopy, huge);
    EXPECT_EQ(copy.Address, reinterpret_cast<const void*>(&RoutineMemCopy));
    EXPECT_EQ(copy.InlineSize, -1);
    EXPECT_EQ(copy.Options, TRoutineCallOptions{roNative});
  }
}

TEST(RoutinesTest, AssemblerCopiesInlineCodeAndCallsTheRest) {
  TFloatConfiguration doubles, huge;
  huge.SetPrecision(fpHuge);
  TRoutineAssembler code;
  TX86Assembler x86(code);
  x86.AddRoutine(rtReset, doubles);
  const int size = RoutineInlineSize(rtReset);
  ASSERT_EQ(code.RoutineSize(), size);
  EXPECT_EQ(TBytes(code.Code(), code.Code() + size), TBytes(zt_RoutineReset, zt_RoutineReset + size));
  EXPECT_EQ(code.ExternalRefs().Count(), 0);

  x86.AddRoutine(rtMemCopy, doubles);
  x86.AddRoutine(rtReset, huge);
  // Each call is 5 bytes, the opcode 0xE8 and a 4-byte displacement. Its target is recorded as an
  // external reference, in the order of the calls.
  ASSERT_EQ(code.RoutineSize(), size + 10);
  EXPECT_EQ(code.Code()[size], 0xE8);
  ASSERT_EQ(code.ExternalRefs().Count(), 2);
  EXPECT_EQ(code.ExternalRefs().GetRef(0).Context, reinterpret_cast<const void*>(&RoutineMemCopy));
  EXPECT_EQ(code.ExternalRefs().GetRef(1).Context, reinterpret_cast<const void*>(&HugeRoutineReset));
}

// Inline code is copied byte for byte into generated code: it must end in its one return and must not depend on
// where it lies.
TEST(RoutinesTest, InlineCodeEndsInItsReturnAndIsPositionIndependent) {
  std::vector<TBytes> bodies;
  for (int i = 0; i < kRoutineCount; ++i) {
    const auto r = static_cast<TRoutine>(i);
    const int size = RoutineInlineSize(r);
    if (size < 0) continue;
    const auto* start = static_cast<const std::uint8_t*>(RoutineAddress(r));
    EXPECT_EQ(start[size], 0xC3) << "routine " << i;
    bodies.emplace_back(start, start + size);
  }
  ASSERT_FALSE(bodies.empty());
  // A return inside the copied bytes would leave the generated routine early, so the disassembly
  // may not contain one.
  for (const TBytes& body : bodies)
    for (const std::string& text : test::DisassembleLines(body)) EXPECT_EQ(text.find("ret"), std::string::npos) << text;

  // Between each start label and its end label: no relocation and no RIP-relative operand.
  std::istringstream dump(test::ObjdumpRelocated(ZT_COMPILER_LIBRARY));
  const std::regex label(R"(^[0-9a-f]+ <(zt_Routine\w*)>:$)");
  std::string line, inside;
  int checked = 0;
  while (std::getline(dump, line)) {
    std::smatch m;
    if (std::regex_match(line, m, label)) {
      const std::string name = m[1];
      const bool isEnd = name.size() > 3 && name.compare(name.size() - 3, 3, "End") == 0;
      if (isEnd) ++checked;
      // A start label opens a region and its end label closes it; lines outside are skipped, so
      // routines that are called may have relocations.
      inside = isEnd ? "" : name;
      continue;
    }
    if (inside.empty()) continue;
    // A RIP-relative operand holds a distance from its original place, so the copied bytes would
    // reach the wrong address; a relocation is resolved only for the original.
    EXPECT_EQ(line.find("R_X86_64"), std::string::npos) << inside << ": " << line;
    EXPECT_EQ(line.find("rip"), std::string::npos) << inside << ": " << line;
  }
  // Ties the two halves together: each inline routine in the table needs its own labelled pair in
  // the dump, so an empty dump or a missing end label fails here.
  EXPECT_EQ(checked, static_cast<int>(bodies.size()));
}

TEST(RoutinesTest, GeneralRoutines) {
  char text[] = "abcdefgh";
  auto copy = &RoutineMemCopy;
  // The arguments are source, destination and count, so "abcde" lands at index 2. Copying forward
  // byte by byte would read bytes already overwritten and give "abababah".
  copy(text, text + 2, 5);  // overlapping ranges move like memmove
  EXPECT_STREQ(text, "ababcdeh");

  THugeProcessor processor(20);
  processor.LoadMem(nullptr);
  processor.LoadMem(nullptr);
  ASSERT_EQ(processor.Depth(), 2);
  HugeRoutineReset(&processor);
  EXPECT_EQ(processor.Depth(), 0);
}

}  // namespace
}  // namespace zt
