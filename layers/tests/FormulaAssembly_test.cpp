// The bytes of the fractal formula's per-pixel routine: with colorings that have loop code, the fragments in their
// order with the sizes that aim the loop's jumps, emitted here once more; with colorings without loop code the
// compiler's own assembly of the same sections; and no code at all for an empty formula.

#include <gtest/gtest.h>

#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/tests/support/FormulaAssembly.h"
#include "layers/tests/FormulaTestFixture.h"

namespace zt {
namespace {

// The routine's bytes with the 32-bit fields that locking resolves (calls of routines, far addresses) zeroed:
// they depend on where the block lies.
std::vector<std::uint8_t> BytesOf(TExecutableCodeAssembler& a) {
  const std::uint8_t* code = a.Routine();
  std::vector<std::uint8_t> bytes(code, code + a.RoutineSize());
  for (int i = 0; i < a.ExternalRefs().Count(); ++i) {
    const auto offset = static_cast<std::size_t>(a.ExternalRefs().GetRef(i).Offset);
    for (std::size_t b = offset; b < offset + 4 && b < bytes.size(); ++b) bytes[b] = 0;
  }
  return bytes;
}

class FormulaAssembly : public test::TFormulaTest {
 protected:
  TRoutineAssembler* Section(const char* name) { return FFormula.BackEnd().GetCompiledSection(name); }
};

// INIT, LOOP, BAILOUT and two colorings with loop code: start, data register, INIT, start-formula, z into its
// registers, the loop top with the data register again, LOOP, BAILOUT leaving past the colorings' code and the
// loop fragment, z given up (on the x87 stack in extended precision), each coloring's data register and LOOP, z
// into its registers again, the loop fragment jumping back over everything from the loop top, end.
TEST_F(FormulaAssembly, ColoringLoopCodeIsInlinedInTheOrderAndSizesOfTheLoop) {
  Bind(FFormula, Corpus("Fractals.zfm"), "Mandelbrot");
  Bind(FInside, Corpus("Colorings.zcl"), "Loop_Sum");
  Bind(FOutside, Corpus("Colorings.zcl"), "Orbit_Memory");
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(precision);
    Prepare(precision);
    TRoutineAssembler *init = Section("INIT"), *loop = Section("LOOP"), *bailout = Section("BAILOUT");
    TRoutineAssembler *insideLoop = FInside.LoopRoutine(), *outsideLoop = FOutside.LoopRoutine();
    ASSERT_TRUE(init && loop && bailout && insideLoop && outsideLoop);
    EXPECT_TRUE(loop->KeepsZInRegisters());

    auto expected = ExecutableCodeAssemblerClass().Create(FFormula.FloatConfig());
    TExecutableCodeAssembler& a = *expected;
    a.SetKeepsZInRegisters(true);
    TUnifiedRegisterSet registers;
    std::int32_t stackSize = 0;
    for (TRoutineAssembler* section : {init, loop, bailout, insideLoop, outsideLoop}) {
      registers |= section->NonVolatileRegs();
      stackSize = std::max(stackSize, section->StackSize());
    }
    const std::int32_t loadData = ExecutableCodeAssemblerClass().GetLoadDataCodeSize();
    const std::int32_t colorings =
        2 * loadData + insideLoop->RoutineSize() + outsideLoop->RoutineSize() + a.GetDropZCodeSize() +
        a.GetLoadZCodeSize();
    const auto formData = static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormData));
    a.AddStartCode(registers, stackSize);
    a.AddLoadDataCode(formData);
    a.AddRoutine(init);
    a.AddStartFormulaCode();
    a.AddLoadZCode();
    a.AddLoadDataCode(formData);
    a.AddRoutine(loop);
    a.AddBailoutCode(bailout, colorings);
    a.AddDropZCode();
    a.AddLoadDataCode(static_cast<std::int32_t>(offsetof(TCommonFractalVars, InData)));
    a.AddRoutine(insideLoop);
    a.AddLoadDataCode(static_cast<std::int32_t>(offsetof(TCommonFractalVars, OutData)));
    a.AddRoutine(outsideLoop);
    a.AddLoadZCode();
    a.AddLoopCode(loadData + loop->RoutineSize() + bailout->RoutineSize() + colorings);
    a.AddDropZCode();
    a.AddEndFormulaCode();
    a.AddEndCode();
    a.AddReturn();
    EXPECT_EQ(BytesOf(FFormula.Routine()), BytesOf(a));
    EXPECT_EQ(FFormula.Routine().ExternalRefs().Count(), a.ExternalRefs().Count());
  }
}

// Colorings without loop code: the routine of the compiler's tests, which assembles the same sections.
TEST_F(FormulaAssembly, WithoutColoringLoopCodeTheRoutineIsTheCompilersAssembly) {
  Bind(FFormula, Corpus("Fractals.zfm"), "Julia");
  Bind(FOutside, Corpus("Colorings.zcl"), "Scaled_Count");
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(precision);
    Prepare(precision);
    auto reference = testing::AssembleFormula(FFormula.BackEnd(), FFormula.FloatConfig());
    EXPECT_EQ(BytesOf(FFormula.Routine()), BytesOf(*reference));
  }
}

}  // namespace
}  // namespace zt
