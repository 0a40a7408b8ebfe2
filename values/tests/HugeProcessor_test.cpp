/*
 * Drives THugeProcessor, an eight-slot stack of huge floats modelled on the x87 registers, through
 * its methods and through its exported entry points. Loads push onto the stack, index 0 is the
 * top, and higher indexes count downward from it. Top operations write their result to the top and
 * Stk operations to the indexed entry, while the Pop forms then remove the top. The tests mostly
 * run on from one state to the next, so the expected entries depend on every call made earlier in
 * the same test.
 */
#include "values/HugeProcessor.h"

#include <gtest/gtest.h>

#include "values/tests/AllocationCount.h"
#include "values/tests/HugeTestSupport.h"

namespace zt {
namespace {

using test::AllocationsOnThisThread;
using test::FormatValue;

std::string TopText(const THugeProcessor& processor) { return processor.GetText(); }

TEST(HugeProcessor, StackArithmetic) {
  THugeProcessor processor(30);
  processor.Initialize();
  processor.LoadInt(3);
  processor.LoadInt(4);
  // Top minus entry: 4 - 3 = 1. StkSubtractPop then works the other way, 3 - 1 = 2, and drops the
  // top.
  processor.TopSubtract(1);
  EXPECT_EQ(TopText(processor), "1");
  processor.StkSubtractPop(1);
  EXPECT_EQ(processor.Depth(), 1);
  EXPECT_EQ(TopText(processor), "2");

  struct TCase {
    // Pointers to members let one loop run every operation on the same two operands, and checking
    // both entries shows that the operand not written stays unchanged.
    void (THugeProcessor::*Operation)(int);
    const char* Top;
    const char* Entry;
  };
  // With x = 3 on top and e = 4 below it.
  const TCase cases[] = {
      {&THugeProcessor::TopAdd, "7", "4"},           {&THugeProcessor::TopSubtract, "-1", "4"},
      {&THugeProcessor::TopSubtractReverse, "1", "4"}, {&THugeProcessor::TopMultiply, "12", "4"},
      {&THugeProcessor::TopDivide, "0.75", "4"},     {&THugeProcessor::TopDivideReverse, "1.33333333333333333333333333333", "4"},
      {&THugeProcessor::StkAdd, "3", "7"},           {&THugeProcessor::StkSubtract, "3", "1"},
      {&THugeProcessor::StkSubtractReverse, "3", "-1"}, {&THugeProcessor::StkMultiply, "3", "12"},
      {&THugeProcessor::StkDivide, "3", "1.33333333333333333333333333333"},
      {&THugeProcessor::StkDivideReverse, "3", "0.75"},
  };
  for (const auto& c : cases) {
    processor.Initialize();
    processor.LoadInt(4);
    processor.LoadInt(3);
    (processor.*c.Operation)(1);
    EXPECT_EQ(processor.Entry(0).GetText(), c.Top);
    EXPECT_EQ(processor.Entry(1).GetText(), c.Entry);
  }
  const std::pair<void (THugeProcessor::*)(int), const char*> pops[] = {
      {&THugeProcessor::StkAddPop, "7"},      {&THugeProcessor::StkSubtractPop, "1"},
      {&THugeProcessor::StkSubtractReversePop, "-1"}, {&THugeProcessor::StkMultiplyPop, "12"},
      {&THugeProcessor::StkDividePop, "1.33333333333333333333333333333"}, {&THugeProcessor::StkDivideReversePop, "0.75"}};
  for (const auto& [operation, expected] : pops) {
    // Resets the stack for each case; otherwise entries left by earlier cases would break the
    // depth check of 1.
    processor.Initialize();
    processor.LoadInt(4);
    processor.LoadInt(3);
    (processor.*operation)(1);
    EXPECT_EQ(processor.Depth(), 1);
    EXPECT_EQ(TopText(processor), expected);
  }
}

TEST(HugeProcessor, MemoryOperands) {
  THugeProcessor processor(30);
  THugeFloatMath value(30, 5), stored(30), wide(100);
  wide.AssignPi();
  // A null operand pushes zero, which becomes entry 1 after the next load and is changed to 5 - 0
  // = 5 below.
  processor.LoadMem(nullptr);
  EXPECT_EQ(TopText(processor), "0");
  processor.LoadMem(&wide);  // truncated to the processor's precision
  EXPECT_EQ(TopText(processor), "3.14159265358979323846264338328");
  processor.StkMemAdd(0, value);
  processor.StkMemSubtractReverse(1, value);
  EXPECT_EQ(processor.Entry(1).GetText(), "5");
  processor.StkMemMultiply(0, value);
  processor.StkMemDivide(0, value);
  processor.StkMemSubtract(0, value);
  // The top went through + 5, * 5, / 5 and - 5, so it is pi again except for rounding. A size of
  // at most 2 means that the first difference lies in the last limbs compared.
  EXPECT_EQ(processor.CompareMem(wide) == 0 || std::abs(processor.CompareMem(wide)) <= 2, true);
  processor.StkMemDivideReverse(1, value);
  EXPECT_EQ(processor.Entry(1).GetText(), "1");
  processor.StoreMem(&stored);
  EXPECT_EQ(stored.GetText(), TopText(processor));
  // A null destination discards the top, so this acts as a plain pop.
  processor.StoreMemPop(nullptr);
  EXPECT_EQ(processor.Depth(), 1);
  processor.StoreMemPop(&stored);
  EXPECT_EQ(stored.GetText(), "1");
  processor.LoadInt(7);
  EXPECT_EQ(processor.CompareMemPop(value), 6);  // 7 against 5: the top limbs differ
  EXPECT_EQ(processor.Depth(), 0);
}

TEST(HugeProcessor, LoadsStoresAndOrder) {
  THugeProcessor processor(19);
  processor.LoadPi();
  processor.LoadE();
  processor.LoadOne();
  processor.LoadZero();
  processor.LoadFloat(-2.5L);
  EXPECT_EQ(processor.Depth(), 5);
  EXPECT_EQ(processor.GetFloat(), -2.5L);
  // The index is taken before the push: entry 4 is pi, the first value loaded, and a copy of it
  // becomes the new top.
  processor.Load(4);
  EXPECT_EQ(TopText(processor), "3.141592653589793238");
  processor.Exchange(0);
  EXPECT_EQ(TopText(processor), "3.141592653589793238");
  // From the top the stack is now pi, -2.5, 0, 1, e, pi, so this swaps the 1 to the top and pi
  // into entry 3.
  processor.Exchange(3);
  EXPECT_EQ(TopText(processor), "1");
  EXPECT_EQ(processor.Entry(3).GetText(), "3.141592653589793238");
  processor.Store(2);
  EXPECT_EQ(processor.Entry(2).GetText(), "1");
  // The index counts before the pop: e in entry 4 is overwritten with 1, and that entry is number
  // 3 once the top is gone.
  processor.StorePop(4);
  EXPECT_EQ(processor.Entry(3).GetText(), "1");
  EXPECT_EQ(processor.Compare(1), -4096);
  EXPECT_EQ(processor.CompareZero(), -1);
  EXPECT_EQ(processor.Depth(), 5);
}

TEST(HugeProcessor, RotateMovesPhysicalSlots) {
  THugeProcessor processor(19);
  for (int i = 1; i <= 8; ++i) processor.LoadInt(i);  // full: entry 0 is 8, entry 7 is 1
  processor.Rotate(-1);                                // the last slot to the front
  EXPECT_EQ(TopText(processor), "1");
  EXPECT_EQ(processor.Entry(1).GetText(), "8");
  processor.Rotate(1);
  EXPECT_EQ(TopText(processor), "8");
  // Opposite rotations cancel, so the oldest value, 1, must be back in entry 7.
  processor.Rotate(3);
  processor.Rotate(-3);
  EXPECT_EQ(processor.Entry(7).GetText(), "1");
  // A ninth push wraps onto the bottom entry instead of leaving the slots: eight entries stay, the oldest gone.
  processor.LoadInt(9);
  EXPECT_EQ(TopText(processor), "9");
  EXPECT_EQ(processor.Depth(), 8);
  EXPECT_EQ(processor.Entry(1).GetText(), "8");
  EXPECT_EQ(processor.Entry(7).GetText(), "2");
  // Pushing on a full stack again drops the oldest entry, now 2, and the depth stays at 8.
  processor.LoadInt(10);
  EXPECT_EQ(processor.Depth(), 8);
  EXPECT_EQ(processor.Entry(1).GetText(), "9");
  for (int depth = 7; depth >= 0; --depth) {
    processor.Pop();
    EXPECT_EQ(processor.Depth(), depth);
  }
}

// A complex number takes two entries with the real part on top, so the imaginary part is pushed
// first. Two-operand forms consume both pairs and leave one: (1 + 2i)(3 + 4i) = -5 + 10i.
TEST(HugeProcessor, ComplexOperations) {
  THugeProcessor processor(30);
  processor.LoadInt(4);  // z2 = 3 + 4i
  processor.LoadInt(3);
  processor.LoadInt(2);  // z1 = 1 + 2i
  processor.LoadInt(1);
  processor.ComplexMultiply();
  EXPECT_EQ(processor.Depth(), 2);
  EXPECT_EQ(processor.Entry(0).GetText(), "-5");
  EXPECT_EQ(processor.Entry(1).GetText(), "10");
  processor.ComplexSquare();  // (-5 + 10i)^2 = -75 - 100i
  EXPECT_EQ(processor.Entry(0).GetText(), "-75");
  EXPECT_EQ(processor.Entry(1).GetText(), "-100");
  // Doubling gives -150 - 200i, and adding 2 + i gives -148 - 199i.
  processor.ComplexDouble();
  processor.LoadInt(1);
  processor.LoadInt(2);
  processor.ComplexAdd();
  EXPECT_EQ(processor.Depth(), 2);
  EXPECT_EQ(processor.Entry(0).GetText(), "-148");
  EXPECT_EQ(processor.Entry(1).GetText(), "-199");
}

TEST(HugeProcessor, FunctionsAndIntegerResults) {
  THugeProcessor processor(30);
  processor.LoadInt(1);
  processor.LoadInt(1);
  // Replaces both operands with one result: the angle for 1 and 1 is pi / 4.
  processor.ArcTan2();
  EXPECT_EQ(processor.Depth(), 1);
  EXPECT_EQ(TopText(processor), "0.78539816339744830961566084582");
  processor.Pop();
  processor.LoadFloat(-2.5L);
  // The integer conversions leave the top as it is, so four of them can read the same -2.5.
  EXPECT_EQ(processor.Round(), -3);
  EXPECT_EQ(processor.Trunc(), -2);
  EXPECT_EQ(processor.Ceil(), -2);
  EXPECT_EQ(processor.Floor(), -3);
  processor.Abs();
  processor.Square();
  processor.Sqrt();
  EXPECT_EQ(TopText(processor), "2.5");
  // Invert changes the sign and Recip takes the reciprocal: 2.5 becomes -2.5, Double and Half
  // cancel, and 1 / -2.5 is -0.4.
  processor.Invert();
  processor.Double();
  processor.Half();
  processor.Recip();
  EXPECT_EQ(TopText(processor), "-0.4");
  processor.Frac();
  // Frac leaves -0.4 unchanged because it has no integer part, and Truncate then removes
  // everything.
  processor.Truncate();
  EXPECT_EQ(processor.CompareZero(), 0);
  processor.LoadInt(0);
  processor.Log();
  EXPECT_TRUE(processor.IsTopInf());
  processor.LoadInt(-1);
  processor.Sqrt();
  EXPECT_TRUE(processor.IsTopNaN());
  processor.LoadFloat(0.5L);
  processor.ArcSin();
  EXPECT_EQ(TopText(processor), "0.523598775598298873077107230547");
  processor.Sin();
  EXPECT_EQ(TopText(processor), "0.5");
  // ArcCos and Cos cancel, as do Exp and Log, leaving arctan 0.5 = 0.4636..., which Frac does not
  // change.
  processor.ArcCos();
  processor.Cos();
  processor.ArcTan();
  processor.Exp();
  processor.Log();
  processor.Frac();
  // Only 12 decimals are compared, because rounding errors from the whole chain may reach the last
  // digits.
  EXPECT_EQ(TopText(processor).substr(0, 14), "0.463647609000");
}

TEST(HugeProcessor, CalculatesWithoutAllocating) {
  // These precisions give 4, 12 and 106 limbs, so work space that depends on the size is covered
  // at small and larger counts.
  for (const int decimals : {19, 100, 1000}) {
    THugeProcessor processor(decimals);
    THugeFloatMath c(decimals), z(decimals);
    c.SetText("0.3");
    z.SetText("-0.4");
    // Read after the objects are built and their texts set, so that only allocations made by the
    // calculations count. The numeric results are not checked here.
    const std::size_t before = AllocationsOnThisThread();
    processor.Initialize();
    processor.LoadMem(&c);
    processor.LoadMem(&z);
    processor.LoadMem(&c);
    processor.LoadMem(&z);
    processor.ComplexSquare();
    processor.ComplexAdd();
    processor.ComplexMultiply();
    processor.LoadInt(7);
    processor.TopDivide(1);
    processor.Sqrt();
    processor.ArcSin();
    processor.ArcCos();
    processor.Sin();
    processor.Cos();
    processor.ArcTan();
    processor.Log();
    processor.Exp();
    processor.LoadInt(2);
    processor.ArcTan2();
    processor.StoreMemPop(&z);
    EXPECT_EQ(AllocationsOnThisThread(), before) << decimals;
  }
}

TEST(HugeProcessor, DecimalsSetterRebuildsOnlyOnChange) {
  THugeProcessor processor(30);
  processor.LoadInt(5);
  // Setting the same precision must keep the entries; a different one empties the stack and
  // rebuilds the slots, here with 12 limbs for 100 decimals.
  processor.SetDecimals(30);
  EXPECT_EQ(processor.Depth(), 1);
  EXPECT_EQ(TopText(processor), "5");
  processor.SetDecimals(100);
  EXPECT_EQ(processor.Depth(), 0);
  EXPECT_EQ(processor.Decimals(), 100);
  processor.LoadPi();
  EXPECT_EQ(processor.Entry(0).Count(), 12);
}

TEST(HugeProcessor, EntryPointsFollowTheGeneratedCodeConvention) {
  THugeProcessor processor(30);
  THugeFloatMath two(30, 2), result(30);
  // Storing the functions in pointers of the exact type makes the compiler check their signatures,
  // and the calls below go through the ZT_MSABI convention.
  void(ZT_MSABI * loadMem)(THugeProcessor*, const THugeFloatBase*) = HugeProcLoadMem;
  void(ZT_MSABI * stkMemAdd)(THugeProcessor*, int, const THugeFloatBase*) = HugeProcStkMemAdd;
  void(ZT_MSABI * stkMemSubtract)(THugeProcessor*, int, const THugeFloatBase*) = HugeProcStkMemSubtract;
  void(ZT_MSABI * exchange)(THugeProcessor*, int) = HugeProcExchange;
  void(ZT_MSABI * rotate)(THugeProcessor*, int) = HugeProcRotate;
  void(ZT_MSABI * pop)(THugeProcessor*) = HugeProcPop;
  void(ZT_MSABI * storeMem)(THugeProcessor*, THugeFloatBase*) = HugeProcStoreMem;
  void(ZT_MSABI * storeMemPop)(THugeProcessor*, THugeFloatBase*) = HugeProcStoreMemPop;
  std::int32_t(ZT_MSABI * compareMemPop)(THugeProcessor*, const THugeFloatBase*) = HugeProcCompareMemPop;
  loadMem(&processor, &two);
  loadMem(&processor, nullptr);
  stkMemAdd(&processor, 1, &two);
  stkMemSubtract(&processor, 0, &two);
  // Before this the entries are -2 on top and 2 + 2 = 4 below, so the swap brings 4 to the top.
  exchange(&processor, 1);
  EXPECT_EQ(processor.Entry(0).GetText(), "4");
  rotate(&processor, -1);
  rotate(&processor, 1);
  storeMem(&processor, &result);
  EXPECT_EQ(result.GetText(), "4");
  pop(&processor);
  // After the pop the top is -2; compared with 2 the signs differ, which gives the far result
  // -4096, and the stack is then empty.
  EXPECT_EQ(compareMemPop(&processor, &two), -4096);
  storeMemPop(&processor, nullptr);
  // Popping the empty stack wraps the top like the x87 register numbers but leaves no entries.
  EXPECT_EQ(processor.Depth(), 0);
  // A push must still work after the extra pop, giving a depth of exactly 1.
  processor.LoadInt(5);
  EXPECT_EQ(processor.Depth(), 1);
  EXPECT_EQ(TopText(processor), "5");
}

}  // namespace
}  // namespace zt
