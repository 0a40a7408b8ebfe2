#pragma once
// The corpus of formula-language entries written for the tests (formula/tests/data/corpus, free of GoogleTest):
// formulas in Fractals.zfm and a class library with inheritance in Shapes.zlb, which the formulas import. Later
// libraries compile and run the same entries.
//
// A TCorpus opens the formula file through the file manager and gives the class library to the formulas as a
// virtual file, so their import finds it without any configured search folder.

#include <memory>
#include <string>
#include <vector>

#include "formula/language/CompilerConfiguration.h"
#include "formula/language/CompilerFrontEnd.h"
#include "formula/language/ParserListener.h"

namespace zt {
class TEntryFile;
class TVirtualAccount;
class TVirtualEntryFile;
}  // namespace zt

namespace zt::testing {

// The folder of the corpus files.
std::string CorpusFolder();

class TCorpus : private IParserListener {
 public:
  TCorpus();
  ~TCorpus();
  TCorpus(const TCorpus&) = delete;
  TCorpus& operator=(const TCorpus&) = delete;

  TEntryFile& Formulas() const { return *FFormulas; }
  TEntryFile& Classes() const;
  // The identifiers of the entries of Fractals.zfm, in file order.
  std::vector<std::string> FormulaEntries() const;
  // The largest formula of the corpus (by its text).
  std::string LargestFormula() const;
  // A new front end of the formula kind (CreateFormulaKind) over the entry, parsed and checked; throws what the
  // front end raises. Warnings are collected as "entry row:column text".
  TCompilerFrontEndPtr Parse(const std::string& entry);
  const std::vector<std::string>& Warnings() const { return FWarnings; }
  IParserListener& Listener() { return *this; }

 private:
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  // "Shapes.zlb" leads to the virtual copy of the class library.
  void AdjustEntryFile(std::string& fileName) override;
  void ReportWarning(TCompileWarning code, TCodePosition position, const std::string& fileName) override;

  TVirtualAccount* FAccount;
  TVirtualEntryFile* FClasses;
  TEntryFile* FFormulas;
  std::unique_ptr<TCompilerConfiguration> FKind;
  std::vector<std::string> FWarnings;
};

}  // namespace zt::testing
