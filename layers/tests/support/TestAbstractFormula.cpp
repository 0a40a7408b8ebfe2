/*
 * Implements a formula object that logs what its base class does to it. The constructor hooks the
 * events into one list, and AfterLink adds its own entry there. A setting travels in two steps:
 * reading puts it in FParNote, and applying copies it to Note, which is what gets written.
 */
#include "layers/tests/support/TestAbstractFormula.h"

#include <stdexcept>
#include <utility>

#include "formula/language/CompilerConfiguration.h"
#include "formula/parameters/ParReader.h"
#include "formula/parameters/ParWriter.h"
#include "formula/tests/support/TestFrontEnd.h"

namespace zt::testing {

namespace {

// Built on first use and shared by all test formulas for the rest of the program.
TCompilerConfiguration& FormulaKind() {
  static const std::unique_ptr<TCompilerConfiguration> kind = CreateFormulaKind();
  return *kind;
}

}  // namespace

TTestAbstractFormula::TTestAbstractFormula(TAnimationContainer* container)
    : TAbstractFormula(container, FormulaKind(), TFileTypeId::fiFormula) {
  OnChange = [this](TObject*) { Events.push_back("change"); };
  OnEndCompile = [this](TObject*) { Events.push_back("end"); };
  OnRecalculate = [this](TObject*, const std::string& description) {
    Events.push_back("recalculate " + description);
  };
  OnStartCompile = [this](TObject*) { Events.push_back("start"); };
  // Comes after the handlers are set, so events raised while loading are recorded too.
  LoadDefault();
}

std::vector<std::string> TTestAbstractFormula::TakeEvents() { return std::exchange(Events, {}); }

void TTestAbstractFormula::AfterLink() {
  TAbstractFormula::AfterLink();
  Events.push_back("link");
}

TTestAbstractFormula::~TTestAbstractFormula() = default;

void TTestAbstractFormula::ApplyParSettings(TParReader&) {
  // Thrown before the copy, so a failed apply leaves the previous Note in place.
  if (FailApply) throw std::runtime_error("the note does not apply");
  Note = FParNote;
}

std::size_t TTestAbstractFormula::GetDataSlot() const { return offsetof(TCommonFractalVars, FormData); }

void TTestAbstractFormula::InitParSettings() { FParNote.clear(); }

void TTestAbstractFormula::ReadParSetting(TParReader& reader, const std::string& name) {
  // Every name is logged, including those that are not read below.
  OwnSettings.push_back(name);
  if (name == "note") FParNote = reader.ReadString();
}

void TTestAbstractFormula::WriteParSettings(TParWriter& writer) {
  if (!Note.empty()) writer.WriteString("note", Note);
}

}  // namespace zt::testing
