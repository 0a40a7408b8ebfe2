#include "compiler/fuzz/LinkFuzzTarget.h"

#include <memory>
#include <new>
#include <string>

#include "compiler/CompilerBackEnd.h"
#include "compiler/FormulaConstants.h"
#include "compiler/LinkContext.h"
#include "compiler/tests/support/FormulaAssembly.h"
#include "formula/Checker.h"
#include "formula/CompilerMessages.h"
#include "formula/CompilerTypes.h"
#include "formula/EntryError.h"
#include "formula/FloatConfiguration.h"
#include "formula/Params.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "values/tests/TestDocument.h"

namespace zt {

namespace {

constexpr int kHugeDecimals = 30;

// Links the checked entry in one precision and assembles its per-pixel routine; the allowed failures end the link.
void LinkIn(TFloatPrecision precision, const TByteCodeSource& source, TParamList& params) {
  TFloatConfiguration config;
  config.SetPrecision(precision);
  if (precision == fpHuge) config.SetDecimals(kHugeDecimals);
  TFormulaConstants constants;
  TLinkContext linkContext(config, constants, cftNone);
  testing::TRecordingSettingContext settings(&params);
  TCompilerBackEnd backEnd(linkContext, &settings);
  try {
    backEnd.LinkSource(&source, &params, nullptr, {});
    static_cast<void>(testing::AssembleFormula(backEnd, config));
  } catch (const ECompileError&) {
  } catch (const EInternalCompilerError&) {
  } catch (const EEntryError&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

int FuzzCompilerLink(const std::uint8_t* data, std::size_t size) {
  static const auto formulaKind = testing::CreateFormulaKind();
  const std::string text(reinterpret_cast<const char*>(data), size);
  testing::TTestFrontEnd frontEnd(*formulaKind);
  try {
    frontEnd.Parse(text);
    TChecker(frontEnd).Check({});
  } catch (const ECompileError&) {
    return 0;
  }
  testing::TTestDocument document;
  TParamList params(&document);
  params.AddParams(frontEnd.GetParams());
  const TByteCodeSource source{&frontEnd.GetExpressionList(), &frontEnd.GetVariableList(),
                               &frontEnd.GetFunctionList(), formulaKind.get(), "Fuzz.zfm"};
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) LinkIn(precision, source, params);
  return 0;
}

}  // namespace zt
