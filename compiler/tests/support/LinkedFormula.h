#pragma once
// Formula text taken through the whole compiler for tests, benchmarks and the link fuzz target (free of
// GoogleTest): TCheckedFormula parses and checks an entry's body with the test front end of the formula kind;
// TLinkedFormula links checked code in one precision, assembles its per-pixel routine (AssembleFormula) and runs
// it with instance data and an engine record of its own.

#include <cstdint>
#include <memory>
#include <string>

#include "compiler/bytecode/ByteCodeGenerator.h"
#include "compiler/CompilerBackEnd.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/FormulaConstants.h"
#include "compiler/LinkContext.h"
#include "compiler/tests/support/FormulaAssembly.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt::testing {

inline constexpr int kLinkedDecimals = 30;  // of arbitrary precision

struct TLinkedConfig : TFloatConfiguration {
  explicit TLinkedConfig(TFloatPrecision precision) {
    SetPrecision(precision);
    if (precision == fpHuge) SetDecimals(kLinkedDecimals);
  }
};

// Throws the compile error of the text.
struct TCheckedFormula {
  TCheckedFormula(const std::string& text, std::string fileName);
  TByteCodeSource Source();

  std::unique_ptr<TCompilerConfiguration> Kind;
  TTestFrontEnd FrontEnd;
  std::string FileName;
};

// The source (and the parameters) must outlive it. Linking throws what the back end raises.
class TLinkedFormula {
 public:
  TLinkedFormula(TFloatPrecision precision, const TByteCodeSource& source, TParamList* params = nullptr);
  TLinkedFormula(const TLinkedFormula&) = delete;
  TLinkedFormula& operator=(const TLinkedFormula&) = delete;
  ~TLinkedFormula();

  void Relink();
  // Runs the routine once at the pixel and returns the iteration count.
  std::int32_t Iterate(long double cr, long double ci, std::int32_t maxIter);

  TLinkedConfig Config;
  TFormulaConstants Constants;
  TLinkContext LinkContext;
  TRecordingSettingContext Settings;
  TCompilerBackEnd BackEnd;
  TTestEngine Engine;
  std::unique_ptr<TExecutableCodeAssembler> Routine;

 private:
  void ReleaseData();

  TByteCodeSource FSource;
  TParamList* FParams;
  void* FData = nullptr;
};

}  // namespace zt::testing
