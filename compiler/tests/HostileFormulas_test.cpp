// Formula text written to break the compiler and the code it generates: deep nesting on small stacks, huge
// frames and storage, faults that leave the number pool behind, and Booleans computed by arithmetic.

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <string>

#include "compiler/ImageClass.h"
#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/LinkedFormula.h"
#include "compiler/tests/support/TestFormula.h"
#include "formula/CompilerMessages.h"
#include "formula/ErrorManager.h"
#include "formula/Parser.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/GeneratedCode.h"
#include "platform/tests/CodeProbes.h"
#include "values/Animation.h"

namespace zt {
namespace {

using testing::TCheckedFormula;
using testing::TLinkedFormula;

constexpr std::size_t kSmallStack = 512 * 1024;

// Parses, checks and links the text in every precision.
void Compile(const std::string& text) {
  TCheckedFormula checked(text, "hostile.zfm");
  const TByteCodeSource source = checked.Source();
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) TLinkedFormula formula(precision, source);
}

std::string NestedIfs(int depth) {
  std::string text = "init:\n  z = 0\n  int i = 0\n";
  for (int d = 0; d < depth; ++d) text += "if i == 0\n";
  text += "i = 1\n";
  for (int d = 0; d < depth; ++d) text += "endif\n";
  return text + "loop:\n  z = sqr(z) + #pixel\nbailout:\n  |z| <= 4\n";
}

// Blocks nest as deep as the bound on a worker's small stack; deeper ones are refused at the block that passes it.
TEST(HostileFormulas, DeepBlocksAreBoundedAndCompileOnASmallStack) {
  std::string whiles = "init:\n  z = 0\n  int i = 0\n";
  for (int d = 0; d < kMaxBlockDepth; ++d) whiles += d % 2 ? "while i > 0\n" : "repeat\n";
  for (int d = kMaxBlockDepth - 1; d >= 0; --d) whiles += d % 2 ? "endwhile\n" : "until i == 0\n";
  whiles += "loop:\n  z = sqr(z) + #pixel\n";
  for (const std::string& text : {NestedIfs(kMaxBlockDepth), whiles}) {
    bool compiled = false;
    test::RunOnSmallStack(kSmallStack, [&] {
      Compile(text);
      compiled = true;
    });
    EXPECT_TRUE(compiled);
  }
  for (int depth : {kMaxBlockDepth + 1, 75937}) {
    std::string error;
    TCodePosition position;
    test::RunOnSmallStack(kSmallStack, [&] {
      try {
        Compile(NestedIfs(depth));
      } catch (const ECompileError& e) {
        error = e.what();
        position = e.Position();
      }
    });
    EXPECT_EQ(error, "Blocks nested too deeply") << depth;
    EXPECT_EQ(position, (TCodePosition{3 + kMaxBlockDepth, 0}));
  }
}

// A long chain of one operator is no nesting: the longest the parser takes compiles, and so does the deepest
// nesting.
TEST(HostileFormulas, LongChainsAndDeepExpressionsCompile) {
  std::string sum = "1";
  for (int i = 1; i < kMaxExpressionOperators; ++i) sum += "+1";  // and the assignment
  const std::string nested = std::string(kMaxExpressionDepth - 3, '-') + "z";
  Compile("init:\n  int x = " + sum + "\n  z = x\nloop:\n  z = sqr(z) + #pixel\n");
  Compile("init:\n  z = 0\nloop:\n  z = " + nested + "\n");
}

// A function's frame larger than what is left of the thread's stack raises the stack overflow before anything is
// written below the stack: the memory below (here a buffer in the same mapping) keeps its canary.
TEST(HostileFormulas, AHugeFrameDoesNotJumpOverTheStackGuard) {
  constexpr std::size_t kStack = 1 << 20, kBelow = 16 << 20;
  constexpr std::uint8_t kCanary = 0xA5;
  void* mapping = mmap(nullptr, kBelow + kStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapping, MAP_FAILED);
  auto* below = static_cast<std::uint8_t*>(mapping);
  std::fill_n(below, kBelow, kCanary);
  TCheckedFormula checked("init:\n  float func Big(float x)\n    float a[1110341]\n    a[1110340] = x\n"
                          "    return a[1110340]\n  endfunc\n  z = Big(1)\nloop:\n  z = sqr(z) + #pixel\n",
                          "hostile.zfm");
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    TLinkedFormula formula(precision, checked.Source());
    bool overflow = false;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstack(&attributes, below + kBelow, kStack);
    struct TRun {
      TLinkedFormula* Formula;
      bool* Overflow;
    } run{&formula, &overflow};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes,
                             [](void* argument) -> void* {
                               auto* r = static_cast<TRun*>(argument);
                               try {
                                 r->Formula->Iterate(0, 0, 1);
                               } catch (const platform::EStackOverflow&) {
                                 *r->Overflow = true;
                               }
                               return nullptr;
                             },
                             &run),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(std::count(below, below + kBelow, kCanary), static_cast<std::ptrdiff_t>(kBelow));
  }
  munmap(mapping, kBelow + kStack);
}

// Every way out of a pixel leaves the arbitrary-precision number pool where the pixel found it: a read through nil
// in a function with local numbers, and a runaway recursion of such functions.
TEST(HostileFormulas, FaultingPixelsGiveThePoolsNumbersBack) {
  InitializeImageClass();
  test::TScratchFolder folder;
  const std::string file = folder.Write(
      "peek.zfm", "Peek {\ninit:\n  float func Peek(Image im)\n    float a = 1\n    complex b = 2\n"
                  "    return a + real(b) + im.getWidth()\n  endfunc\n  Image none\n  z = Peek(none)\n"
                  "loop:\n  z = sqr(z) + #pixel\n}\n");
  const auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  testing::TTestFormula formula(&root, *kind);
  formula.FloatConfig().SetPrecision(fpHuge);
  formula.Assign(file, "Peek");
  ASSERT_FALSE(formula.ContainsErrors());
  {
    testing::TFormulaRun reader(formula);
    const auto* record = reinterpret_cast<const THugeFractalVars*>(reader.Record());
    const std::int32_t start = record->LocalVarIndex;
    ErrorManager().ClearRunTimeMessages();
    const std::int32_t messages = ErrorManager().Count();
    for (int pixel = 0; pixel < 2000; ++pixel) reader.Iterate(0, 0, 1);
    ASSERT_GT(ErrorManager().Count(), messages);
    EXPECT_EQ(ErrorManager().GetMessage(messages).Text(), "Null object reference access");
    EXPECT_EQ(record->LocalVarIndex, start);
    ErrorManager().ClearRunTimeMessages();
  }

  TCheckedFormula recursion("init:\n  float func Down(float x)\n    float a = x + 1\n    return Down(a)\n"
                            "  endfunc\n  z = Down(1)\nloop:\n  z = sqr(z) + #pixel\n",
                            "hostile.zfm");
  TLinkedFormula runaway(fpHuge, recursion.Source());
  int overflows = 0;
  test::RunOnSmallStack(kSmallStack, [&] {
    for (int pixel = 0; pixel < 20; ++pixel) {
      try {
        runaway.Iterate(0, 0, 1);
      } catch (const platform::EStackOverflow&) {
        ++overflows;
      }
    }
  });
  EXPECT_EQ(overflows, 20);
  EXPECT_EQ(runaway.Engine.HugeRecord()->LocalVarIndex, 0);
}

// Arbitrary-precision storage counts its numbers' real size: an array whose slots fit the limit but whose numbers
// do not is refused when it is linked, as it would be in the other precisions at that size.
TEST(HostileFormulas, ArbitraryPrecisionStorageCountsItsNumbers) {
  const std::int64_t limit = StorageLimit();
  SetStorageLimit(64 << 20);
  TCheckedFormula checked("init:\n  float a[1000000]\n  a[0] = 1\n  z = a[0]\nloop:\n  z = sqr(z) + #pixel\n",
                          "hostile.zfm");
  for (TFloatPrecision precision : {fpDouble, fpHuge}) {
    TLinkedFormula formula(precision, checked.Source());
    EXPECT_EQ(formula.BackEnd.InstanceAllocator().IsStorageExceeded(), precision == fpHuge);
  }
  ErrorManager().ClearRunTimeMessages();
  SetStorageLimit(limit);
}

}  // namespace
}  // namespace zt
