// The corpus written for the compiler: every entry goes through the front end without an error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/language/ClassCache.h"
#include "formula/language/ClassCompiler.h"
#include "formula/CompilerMessages.h"
#include "formula/entries/EntryFiles.h"
#include "formula/language/ExpressionList.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/language/Variables.h"
#include "formula/tests/support/TestCorpus.h"

namespace zt {
namespace {

using testing::TCorpus;

// Rows and columns count from 0 inside the program, so 1 is added to each for the reader: an error
// at the very start of a file reads 1:1.
std::string Describe(const ECompileError& e) {
  return e.FileName() + " " + std::to_string(e.Position().Row + 1) + ":" + std::to_string(e.Position().Column + 1) +
         " " + e.what();
}

TEST(Corpus, EveryFormulaPassesTheFrontEnd) {
  TCorpus corpus;
  const std::vector<std::string> entries = corpus.FormulaEntries();
  // The order is compared as well as the names, so an entry added to the corpus has to be put in
  // its place here.
  EXPECT_EQ(entries, (std::vector<std::string>{"Mandelbrot", "Julia", "Twisted_Trap", "Old_Style_Magnet",
                                               "Shape_Trap"}));
  for (const std::string& entry : entries) {
    try {
      TCompilerFrontEndPtr frontEnd = corpus.Parse(entry);
      EXPECT_NE(frontEnd->GetExpressionList().First(), nullptr) << entry;
    } catch (const ECompileError& e) {
      // The exception is caught within the loop, so one broken entry does not keep the later ones
      // from being parsed.
      ADD_FAILURE() << entry << ": " << Describe(e);
    }
  }
  // Checked after the loop because the corpus object gathers the warnings of the entries parsed
  // through it.
  EXPECT_EQ(corpus.Warnings(), std::vector<std::string>{});
  EXPECT_EQ(corpus.LargestFormula(), "Twisted_Trap");
}

TEST(Corpus, TheShapeTrapTakesItsShapeFromTheClassLibrary) {
  TCorpus corpus;
  TCompilerFrontEndPtr frontEnd = corpus.Parse("Shape_Trap");
  TParamInfoList& params = frontEnd->GetParams();
  const int index = params.Find("shape", {pcParameter});
  ASSERT_NE(index, -1);
  // A cast to a reference throws if the parameter is of another class, so no null check is needed.
  auto& shape = dynamic_cast<TClassParamInfo&>(params.GetParam(index));
  ASSERT_NE(shape.ClassDecl(), nullptr);
  EXPECT_EQ(shape.ClassDecl()->Identifier(), "Shape");
  // The class has to come from the library's file, not from the formula's own.
  EXPECT_EQ(shape.ClassDecl()->FileName(), corpus.Classes().FileName());
  ASSERT_NE(shape.Default(), nullptr);
  EXPECT_EQ(shape.Default()->ClassDecl()->Identifier(), "Ring");
  EXPECT_TRUE(shape.Default()->ClassDecl()->InheritsFrom(shape.ClassDecl()));
  EXPECT_TRUE(shape.Selectable());
}

// Looks up "RING" and gets the class captioned "Ring", then walks up the chain: Ring, Disc, Shape
// and finally the default system class.
TEST(Corpus, TheShapesInheritFromEachOther) {
  TCorpus corpus;
  TMasterClassDeclarationList classes;
  try {
    const int index =
        ClassCompilerCache().RetrieveClass(classes, corpus.Classes(), "RING", nullptr, &corpus.Listener(), -1);
    ASSERT_NE(index, -1);
    auto& ring = dynamic_cast<TClassCompiler&>(classes.GetClass(index));
    EXPECT_EQ(ring.Caption(), "Ring");
    ASSERT_NE(ring.Ancestor(), nullptr);
    EXPECT_EQ(ring.Ancestor()->Identifier(), "Disc");
    EXPECT_EQ(ring.Ancestor()->Ancestor()->Identifier(), "Shape");
    EXPECT_EQ(ring.Ancestor()->Ancestor()->Ancestor(), DefaultSystemClass());
    // The ancestors' parameters come first.
    ASSERT_EQ(ring.Params().Count(), 3);
    // Of the three parameters, the inherited center stands at index 0 and width at index 2, behind
    // those of the ancestors.
    EXPECT_EQ(ring.Params().GetParam(0).Name(), "center");
    EXPECT_EQ(ring.Params().GetParam(2).Name(), "width");
  } catch (const ECompileError& e) {
    ADD_FAILURE() << Describe(e);
  }
}

}  // namespace
}  // namespace zt
