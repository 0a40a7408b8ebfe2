// The compiler object: binding to an entry, sharing parsed front ends, and batching requests into at most one
// compile, relink or recalculation, seen through the events and hooks of a test formula.

#include "compiler/Compiler.h"

#include <gtest/gtest.h>
#include <valgrind/valgrind.h>

#include <atomic>
#include <bit>
#include <sstream>
#include <thread>

#include "compiler/runtime/ImageClass.h"
#include "compiler/tests/Binutils.h"
#include "compiler/tests/support/TestFormula.h"
#include "formula/entries/EntryError.h"
#include "formula/ErrorManager.h"
#include "formula/entries/FileManager.h"
#include "formula/tests/support/TestCorpus.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/tests/ImageTestTools.h"
#include "foundation/tests/TestEnvironment.h"
#include "platform/tests/ChildProcess.h"
#include "values/Animation.h"

namespace zt {
namespace {

using testing::TTestFormula;
using Events = std::vector<std::string>;

const char* const kFormulas = R"(Simple {
init:
  z = 0
loop:
  z = sqr(z) + #pixel + @offset
bailout:
  |z| <= @limit
default:
  title = "Simple set"
  float param limit
    default = 4.0
  endparam
  complex param offset
    default = (0, 0)
  endparam
  float param scale
    default = 1.0
  endparam
}

Other {
loop:
  z = sqr(z) + #pixel
bailout:
  |z| <= 4
}

Broken {
loop:
  z = sqr(z) +
bailout:
  |z| <= 4
}
)";

template <class T>
std::int32_t ReferenceIterations(T cr, T ci, T bailout, std::int32_t maxIter);

const Events kCompiled = {"start", "parse", "link", "recalculate Select Formula", "end"};

class Compiler : public ::testing::Test {
 protected:
  Compiler() : FKind(testing::CreateFormulaKind()), FRoot(DummyAnimationController()) {
    FFile = FFolder.Write("formulas.zfm", kFormulas);
  }

  std::unique_ptr<TTestFormula> NewFormula() { return std::make_unique<TTestFormula>(&FRoot, *FKind); }
  static TFloatParam& FloatParam(TCompiler& compiler, int index) {
    return dynamic_cast<TFloatParam&>(compiler.Params().GetParam(index));
  }

  test::TScratchFolder FFolder;
  std::unique_ptr<TCompilerConfiguration> FKind;
  TAnimationContainer FRoot;
  std::string FFile;
};

TEST_F(Compiler, AssignCompilesOnceAndAnUnchangedEntryNotAgain) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  EXPECT_EQ(formula->TakeEvents(), kCompiled);
  EXPECT_FALSE(formula->ContainsErrors());
  EXPECT_EQ(formula->Title, "Simple set");
  EXPECT_EQ(formula->Params().Count(), 3);
  EXPECT_NE(formula->BackEnd().GetCompiledSection("LOOP"), nullptr);
  EXPECT_NE(formula->Routine(), nullptr);

  formula->Assign(FFile, "Simple");
  EXPECT_EQ(formula->TakeEvents(), Events{});
  // Another entry of the same file compiles.
  formula->Assign(FFile, "Other");
  EXPECT_EQ(formula->TakeEvents(), kCompiled);
  EXPECT_EQ(formula->Title, "Other");
}

// Storage beyond the machine's memory is reported by the link, not raised out of Assign; the instance size then
// raises the error with its text.
TEST_F(Compiler, ExceededStorageIsReportedAndTheFormulaStaysUsable) {
  const std::string file = FFolder.Write("storage.zfm", "Vast {\ninit:\n  float a[2147483647, 1000]\n  z = 0\n}\n");
  auto formula = NewFormula();
  ASSERT_NO_THROW(formula->Assign(file, "Vast"));
  EXPECT_TRUE(formula->StorageExceeded);
  try {
    static_cast<void>(formula->BackEnd().InstanceAllocator().TotalSize());
    ADD_FAILURE() << "no error";
  } catch (const EStorageExceeded& error) {
    EXPECT_STREQ(error.what(), "Storage exceeds available memory");
  }
}

TEST_F(Compiler, AMissingEntryChangesNothing) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  formula->TakeEvents();
  try {
    formula->Assign(FFile, "Nowhere");
    ADD_FAILURE() << "no error";
  } catch (const EEntryError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Could not open ", 0), 0u) << error.what();
    EXPECT_NE(std::string(error.what()).find("Nowhere"), std::string::npos) << error.what();
  }
  EXPECT_EQ(formula->Entry(), "Simple");
  EXPECT_EQ(formula->TakeEvents(), Events{});
}

TEST_F(Compiler, AssignInsideABatchCompilesAtOnceAndTheBatchEndRelinks) {
  auto formula = NewFormula();
  formula->BeginUpdate();
  formula->RequestRecalculate("before");
  formula->Assign(FFile, "Simple");
  // The compile ran inside the batch: its link waits for the batch's end.
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "parse", "end"}));
  formula->EndUpdate();
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "link", "recalculate Select Formula", "end"}));
}

TEST_F(Compiler, LaterCompilersShareTheFirstsFrontEndUnlessAttached) {
  auto first = NewFormula();
  auto second = NewFormula();
  auto third = NewFormula();
  first->Assign(FFile, "Simple");
  second->Assign(FFile, "Simple");
  third->Assign(FFile, "Simple");
  EXPECT_EQ(second->FrontEnd(), first->FrontEnd());
  EXPECT_EQ(third->FrontEnd(), first->FrontEnd());
  // Each links the shared entry into its own back end, with parameters of its own.
  EXPECT_NE(&second->Params(), &first->Params());
  EXPECT_NE(second->Routine(), nullptr);

  // The compiler the error manager is attached to parses anew, so that its messages are reported.
  auto attached = NewFormula();
  attached->AttachAndAssign(FFile, "Simple");
  EXPECT_NE(attached->FrontEnd(), first->FrontEnd());
  ErrorManager().Detach(attached.get());

  // A changed file is parsed anew.
  first.reset();
  FFolder.Write("formulas.zfm", std::string(kFormulas) + "\n");
  auto fourth = NewFormula();
  fourth->Assign(FFile, "Simple");
  EXPECT_NE(fourth->FrontEnd(), second->FrontEnd());
}

TEST_F(Compiler, ResettingThreeParametersRelinksOnce) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  FloatParam(*formula, 0).Value().SetValue("8");
  FloatParam(*formula, 2).Value().SetValue("3");
  dynamic_cast<TComplexParam&>(formula->Params().GetParam(1)).Value().SetValue("1", "2");
  formula->TakeEvents();
  formula->ResetParameters();
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "link", "recalculate Reset Parameters", "end"}));
  EXPECT_EQ(FloatParam(*formula, 0).Value().Value(), "4");
}

TEST_F(Compiler, AParameterChangedWhileLinkingRequestsNoRelink) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  formula->TakeEvents();
  FloatParam(*formula, 0).Value().SetValue("5");
  const Events changed = formula->TakeEvents();
  ASSERT_EQ(changed.size(), 4u);
  EXPECT_EQ(changed[1], "link");
  EXPECT_EQ(changed[2].rfind("recalculate ", 0), 0u);
  formula->OnAfterLink = [&] { FloatParam(*formula, 2).Value().SetValue("7"); };
  formula->RequestRelink("now");
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "link", "recalculate now", "end"}));
}

TEST_F(Compiler, LoadDefaultTwiceCompilesOnce) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  formula->TakeEvents();
  formula->LoadDefault();
  formula->LoadDefault();
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "parse", "link", "recalculate ", "end"}));
  EXPECT_TRUE(formula->None());
  EXPECT_EQ(formula->FileName(), "");
  EXPECT_EQ(formula->BackEnd().GetCompiledSection("LOOP"), nullptr);
  // The next real compile clears it.
  formula->Assign(FFile, "Simple");
  EXPECT_FALSE(formula->None());
}

TEST_F(Compiler, ARequestFromAnEventHandlerRunsAsANewCycle) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  formula->TakeEvents();
  bool once = true;
  formula->OnRecalculate = [&](TObject*, const std::string& description) {
    formula->Events.push_back("recalculate " + description);
    if (std::exchange(once, false)) formula->RequestChange();
  };
  formula->RequestRelink("edit");
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "link", "recalculate edit", "change", "end"}));
}

TEST_F(Compiler, EndUpdateWithoutBeginUpdateLeavesTheCounterAtZero) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  formula->TakeEvents();
  formula->BeginUpdate();
  formula->RequestChange();
  formula->RequestRecalculate("first");
  formula->RequestRecalculate("second");  // the first description stays
  EXPECT_EQ(formula->TakeEvents(), Events{});
  formula->EndUpdate();
  EXPECT_EQ(formula->TakeEvents(), Events{"recalculate first"});
  formula->EndUpdate();
  formula->RequestChange();
  EXPECT_EQ(formula->TakeEvents(), Events{"change"});
}

TEST_F(Compiler, ACompileErrorIsKeptUntilTheNextCompile) {
  auto formula = NewFormula();
  formula->AttachAndAssign(FFile, "Broken");
  EXPECT_TRUE(formula->ContainsErrors());
  EXPECT_EQ(formula->ErrorFileName(), FFile);
  EXPECT_GE(formula->ErrorPosition().Row, 2);  // rows count from 0: the statement left open
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "parse", "link", "recalculate Select Formula", "end"}));
  // The reported message ends with a full stop.
  ASSERT_GE(ErrorManager().Count(), 1);
  const TCompilerMessage message = ErrorManager().GetMessage(0);
  EXPECT_EQ(message.Position().Row, formula->ErrorPosition().Row);
  EXPECT_EQ(message.Text().back(), '.') << message.Text();
  ErrorManager().Detach(formula.get());
  // Relinks do nothing while the error stands; an unchanged entry with errors compiles again.
  formula->RequestRelink("x");
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "recalculate x", "end"}));
  formula->Assign(FFile, "Simple");
  EXPECT_FALSE(formula->ContainsErrors());
  EXPECT_EQ(formula->ErrorPosition().Row, 0);
}

TEST_F(Compiler, ReloadReadsTheChangedFileAndKeepsTheParameterValues) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  FloatParam(*formula, 0).Value().SetValue("9");
  std::string changed = kFormulas;
  changed.replace(changed.find("\"Simple set\""), 12, "\"Renamed\"");
  FFolder.Write("formulas.zfm", changed);
  formula->TakeEvents();
  formula->ReloadSilently();
  EXPECT_EQ(formula->Title, "Renamed");
  EXPECT_EQ(FloatParam(*formula, 0).Value().Value(), "9");
  EXPECT_EQ(formula->TakeEvents(), kCompiled);
  const std::vector<std::string>& files = formula->DependentFiles();
  EXPECT_EQ(files, std::vector<std::string>{FFile});
}

// A formula whose class library changes on disk: Reload parses both anew and keeps the parameter values. Imports
// are found in the formula folder of the program's configuration, which is process-wide: the test runs in a child.
TEST_F(Compiler, ReloadAfterAClassFileChangedUsesTheNewClass) {
  auto library = [&](const char* gain) {
    return FFolder.Write("gain.zlb", std::string("class Gain {\npublic:\n  float func Value()\n    return ") + gain +
                                         "\n  endfunc\n}\n");
  };
  library("2");
  const std::string file = FFolder.Write("uses.zfm", "UsesClass {\ninit:\n  import \"gain.zlb\"\n"
                                                     "  Gain g = new Gain\n  z = 0\nloop:\n"
                                                     "  z = sqr(z) + #pixel * g.Value()\nbailout:\n"
                                                     "  |z| <= @limit\ndefault:\n  float param limit\n"
                                                     "    default = 4.0\n  endparam\n}\n");
  const int result = test::RunInChild([&] {
    setenv("XDG_CONFIG_HOME", FFolder.Path().c_str(), 1);
    InitializeConfigManager(MakeConfigManager<TConfigManager>("\\Software\\Zentrovarium\\6.0\\"));
    ConfigManager()->Folder().SetFolders(TFolderType::foFormula, FFolder.Path() + "/");
    auto formula = NewFormula();
    formula->Assign(file, "UsesClass");
    if (formula->ContainsErrors()) return 10;
    FloatParam(*formula, 0).Value().SetValue("100");
    auto iterations = [&] {
      testing::TFormulaRun run(*formula);
      return run.Iterate(0.3L, 0.1L, 500);
    };
    // The pixel scaled by the gain: 0.6 + 0.2i, and after the change 0.9 + 0.3i.
    if (iterations() != ReferenceIterations<double>(0.6, 0.2, 100, 500)) return 11;
    if (formula->DependentFiles() != std::vector<std::string>{FFolder.Path("gain.zlb"), file}) return 12;
    library("3");
    formula->Reload();
    ErrorManager().Detach(formula.get());
    if (formula->ContainsErrors()) return 13;
    if (FloatParam(*formula, 0).Value().Value() != "100") return 14;
    if (iterations() != ReferenceIterations<double>(0.9, 0.3, 100, 500)) return 15;
    return 0;
  });
  EXPECT_EQ(result, 0);
}

template <class T>
std::int32_t ReferenceIterations(T cr, T ci, T bailout, std::int32_t maxIter) {
  T zr = 0, zi = 0;
  std::int32_t n = 0;
  while (n < maxIter) {
    const T r = zr * zr - zi * zi + cr;
    zi = 2 * zr * zi + ci;
    zr = r;
    // The count is of the iterations that stayed within the bailout.
    if (!(zr * zr + zi * zi <= bailout)) break;
    ++n;
  }
  return n;
}

// The corpus's Mandelbrot from its text through the compiler object, run, relinked after a parameter change and
// after the precision switched: the iteration counts of a grid equal the same loop in C++.
TEST_F(Compiler, TheCorpusMandelbrotRunsAndFollowsItsParametersAndPrecision) {
  auto formula = NewFormula();
  formula->Assign(testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot");
  ASSERT_FALSE(formula->ContainsErrors());
  auto grid = [&](auto reference, long double bailout) {
    testing::TFormulaRun run(*formula);
    int differences = 0;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x) {
        const long double cr = -2.2L + 3.0L * x / 16, ci = -1.2L + 2.4L * y / 12;
        if (run.Iterate(cr, ci, 200) != reference(cr, ci, bailout)) ++differences;
      }
    }
    return differences;
  };
  auto asDouble = [](long double cr, long double ci, long double bailout) {
    return ReferenceIterations<double>(static_cast<double>(cr), static_cast<double>(ci),
                                       static_cast<double>(bailout), 200);
  };
  auto asExtended = [](long double cr, long double ci, long double bailout) {
    return ReferenceIterations<long double>(cr, ci, bailout, 200);
  };
  EXPECT_EQ(grid(asDouble, 4), 0);
  formula->TakeEvents();
  dynamic_cast<TFloatParam&>(formula->Params().GetParam(1)).Value().SetValue("9");
  EXPECT_EQ(formula->TakeEvents().size(), 4u);
  EXPECT_EQ(grid(asDouble, 9), 0);
  formula->FloatConfig().SetPrecision(fpExtended);
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "link", "recalculate ", "end"}));
  EXPECT_EQ(grid(asExtended, 9), 0);
}

// In extended precision the corpus's Mandelbrot hands z from LOOP to BAILOUT and on to the next pass on the x87
// stack: neither section loads or stores z in the record (0x1b0 and 0x1c0), and LOOP copies the registers below.
TEST_F(Compiler, ExtendedMandelbrotSectionsKeepZOnTheX87Stack) {
  auto formula = NewFormula();
  formula->FloatConfig().SetPrecision(fpExtended);
  formula->Assign(testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot");
  ASSERT_FALSE(formula->ContainsErrors());
  for (const char* name : {"LOOP", "BAILOUT"}) {
    SCOPED_TRACE(name);
    TRoutineAssembler* section = formula->BackEnd().GetCompiledSection(name);
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->KeepsZInRegisters());
    const test::TBytes code(section->Code(), section->Code() + section->RoutineSize());
    int copies = 0;
    for (const std::string& line : test::DisassembleLines(code)) {
      EXPECT_EQ(line.find("[r14+0x1b0]"), std::string::npos) << line;
      EXPECT_EQ(line.find("[r14+0x1c0]"), std::string::npos) << line;
      if (line.find("fld") == 0 && line.find("st(") != std::string::npos) ++copies;
    }
    EXPECT_GE(copies, 2);
  }
}

// A loop that replaces z with an expression of it works on z's own registers: LOOP squares z where it lies and
// leaves the sum there, with no copy of z beyond the squaring's own two and no move of the result back.
TEST_F(Compiler, ExtendedMandelbrotLoopReplacesZInItsRegisters) {
  auto formula = NewFormula();
  formula->FloatConfig().SetPrecision(fpExtended);
  formula->Assign(testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot");
  ASSERT_FALSE(formula->ContainsErrors());
  TRoutineAssembler* section = formula->BackEnd().GetCompiledSection("LOOP");
  ASSERT_NE(section, nullptr);
  const std::vector<std::string> lines =
      test::DisassembleLines(test::TBytes(section->Code(), section->Code() + section->RoutineSize()));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "fld st(0)");
  int copies = 0;
  for (const std::string& line : lines) {
    EXPECT_NE(line.find("fstp"), 0u) << line;
    if (line.find("fld st(") == 0) ++copies;
  }
  EXPECT_EQ(copies, 2);
}

// Constants are folded by running code in the configured precision; the evaluator that does it is kept from link
// to link, and a new precision folds with a new one.
TEST_F(Compiler, FoldedConstantsFollowThePrecisionFromLinkToLink) {
  const std::string file = FFolder.Write("third.zfm", "Third {\ninit:\n  z = 1.0 / 3.0 + @shift\nloop:\n"
                                                      "bailout:\n  |z| > 1e300\ndefault:\n  float param shift\n"
                                                      "    default = 0.0\n  endparam\n}\n");
  auto formula = NewFormula();
  formula->Assign(file, "Third");
  ASSERT_FALSE(formula->ContainsErrors());
  auto folded = [&] {
    testing::TFormulaRun run(*formula);
    run.Iterate(0, 0, 10);
    if (formula->FloatConfig().Precision() == fpDouble)
      return static_cast<long double>(reinterpret_cast<PDoubleFractalVars>(run.Record())->Z.R);
    return reinterpret_cast<PExtendedFractalVars>(run.Record())->Z.R.Value();
  };
  EXPECT_EQ(folded(), static_cast<long double>(1.0 / 3.0));
  FloatParam(*formula, 0).Value().SetValue("1");  // a relink with the same evaluator
  EXPECT_EQ(folded(), static_cast<long double>(1.0 / 3.0 + 1.0));
  formula->FloatConfig().SetPrecision(fpExtended);
  EXPECT_EQ(folded(), 1.0L / 3.0L + 1.0L);
  formula->FloatConfig().SetPrecision(fpDouble);
  EXPECT_EQ(folded(), static_cast<long double>(1.0 / 3.0 + 1.0));
}

// The iteration sections hand z on in registers (xmm14 and xmm15 in double precision, the bottom of the x87 stack
// in extended precision): every iteration count and every final z is bit for bit what the same formulas give with
// z kept in the record only; among them stores of z on some paths, parts of z, a function that writes z through a
// reference, run-time routines called between uses of z, expressions deeper than the x87 stack, and a loop with
// a conditional inside the loop section.
TEST_F(Compiler, ZInRegistersGivesTheResultsOfZInTheRecord) {
  const char* const text = R"(Plain {
init:
  z = 0
loop:
  z = sqr(z) + #pixel
bailout:
  |z| <= 4
}

Branches {
init:
  z = #pixel
  float r = 0
loop:
  if real(z) > 0
    z = sqr(z) + #pixel
  else
    z = z * z * z + #pixel
  endif
  r = imag(z)
  z = z + r * 0.125
bailout:
  |z| <= 9 && real(z) < 2.5
}

Reference {
init:
  complex func Step(complex &v, const complex c)
    v = sqr(v) + c
    return v * 0.5
  endfunc
  z = 0
  complex w = 0
loop:
  w = Step(z, #pixel)
  z = z + w * 0.25
bailout:
  |z| <= 4 && |w| < 10
}

Routines {
init:
  z = #pixel * 0.5
loop:
  z = sin(z) * 0.75 + sqr(z) + #pixel
  z = z + cos(real(z)) * 0.01
bailout:
  |z| <= 16 && cabs(exp(z)) < 1e6
}

Deep {
init:
  z = #pixel
loop:
  z = (z * (z + 0.5 * (z - (z * 0.25 + (z * z - (z + 1) * (z - 1)) / (z * z + 2))))) * 0.5 + #pixel
bailout:
  |z| <= 4 && (real(z) + imag(z) * (real(z) - imag(z) * (real(z) + imag(z)))) < 1e6
}

Taken {
init:
  z = #pixel
  complex c = #pixel * 0.5
loop:
  z = ((c + 1) * (c - 1) * ((c + 2) * (c - 2)) * ((c + 3) * (c - 3) * ((c + 4) * (c - 4)))) * 0.01 * -sqr(z) + #pixel
bailout:
  |z| <= 4
}

Inner {
init:
  z = #pixel
  int k = 0
loop:
  k = 0
  while k < 3
    if real(z) > imag(z)
      z = sqr(z) * 0.5 + #pixel * 0.25
    else
      z = z * 0.75 + #pixel * 0.25
    endif
    k = k + 1
  endwhile
bailout:
  |z| <= 4
}
)";
  // Two files: compilers of one entry would share the first one's front end, with its kind.
  const std::string file = FFolder.Write("registers.zfm", text), recordFile = FFolder.Write("record.zfm", text);
  const auto withoutRegisters = testing::CreateFormulaKind(false);
  // The final z as bytes: the 80-bit parts without their padding in extended precision.
  const auto finalZ = [](const testing::TFormulaRun& run, TFloatPrecision precision) {
    std::vector<std::uint8_t> bytes;
    const auto add = [&bytes](const void* p, std::size_t size) {
      const auto* b = static_cast<const std::uint8_t*>(p);
      bytes.insert(bytes.end(), b, b + size);
    };
    if (precision == fpDouble) {
      const auto* fv = reinterpret_cast<PDoubleFractalVars>(run.Record());
      add(&fv->Z.R, sizeof fv->Z.R);
      add(&fv->Z.I, sizeof fv->Z.I);
    } else {
      const auto* fv = reinterpret_cast<PExtendedFractalVars>(run.Record());
      add(&fv->Z.R, 10);
      add(&fv->Z.I, 10);
    }
    return bytes;
  };
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    for (const char* entry : {"Plain", "Branches", "Reference", "Routines", "Deep", "Taken", "Inner"}) {
      // Taken fills the x87 stack, which then spills with fdecstp: an instruction valgrind does not know.
      if (precision == fpExtended && std::string(entry) == "Taken" && RUNNING_ON_VALGRIND) continue;
      SCOPED_TRACE(std::string(entry) + (precision == fpDouble ? ", double" : ", extended"));
      auto registers = NewFormula();
      TTestFormula record(&FRoot, *withoutRegisters);
      registers->FloatConfig().SetPrecision(precision);
      record.FloatConfig().SetPrecision(precision);
      registers->Assign(file, entry);
      record.Assign(recordFile, entry);
      ASSERT_FALSE(registers->ContainsErrors());
      ASSERT_FALSE(record.ContainsErrors());
      EXPECT_TRUE(registers->BackEnd().GetCompiledSection("LOOP")->KeepsZInRegisters());
      EXPECT_TRUE(registers->BackEnd().GetCompiledSection("BAILOUT")->KeepsZInRegisters());
      EXPECT_FALSE(record.BackEnd().GetCompiledSection("LOOP")->KeepsZInRegisters());
      testing::TFormulaRun inRegisters(*registers), inRecord(record);
      int differences = 0, outside = 0;
      for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 16; ++x) {
          const long double cr = -2.2L + 3.0L * x / 16, ci = -1.2L + 2.4L * y / 12;
          const std::int32_t n = inRegisters.Iterate(cr, ci, 100);
          if (n < 100) ++outside;
          if (n != inRecord.Iterate(cr, ci, 100) || finalZ(inRegisters, precision) != finalZ(inRecord, precision))
            ++differences;
        }
      }
      EXPECT_EQ(differences, 0);
      EXPECT_GT(outside, 0);
      EXPECT_LT(outside, 12 * 16);
    }
  }
}

// A formula samples a picture through an image parameter: the bailout lets the iteration count carry 255 times the
// red channel of the picture's colour at the pixel, which equals the independent reference's sample.
TEST_F(Compiler, AFormulaSamplesAPictureThroughAnImageParameter) {
  const std::string file = FFolder.Write("sampled.zfm", "Sampled {\ninit:\n  Image img = new @picture\n  z = 0\n"
                                                        "loop:\n  z = z + 1\nbailout:\n"
                                                        "  real(z) < 255 * red(img.getColor(#pixel))\n"
                                                        "default:\n  Image param picture\n  endparam\n}\n");
  const std::string png = FFolder.Path("picture.png"), raw = FFolder.Path("picture.raw");
  test::ImageTool({"png-pillow", png, raw, "9", "7", "RGBA"});
  auto formula = NewFormula();
  formula->Assign(file, "Sampled");
  ASSERT_FALSE(formula->ContainsErrors());
  auto& picture = dynamic_cast<TClassParam&>(formula->Params().GetParam(0));
  ASSERT_TRUE(IsImageClassParam(picture));
  picture.SetValue(CreateImageReference(png));
  ASSERT_EQ(GetImageParamClass(picture)->Image().GetWidth(), 9);

  std::vector<std::pair<double, double>> points;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 11; ++x) points.emplace_back(-1.2 + 0.24 * x, -1.1 + 0.26 * y);
  std::ostringstream text;
  text.precision(17);
  for (const auto& [x, y] : points) text << x << ' ' << y << '\n';
  FFolder.Write("points.txt", text.str());
  const test::TRunResult reference = test::Run({"/usr/bin/python3", std::string(ZT_TEST_DATA) + "/image_sample.py",
                                                raw, "9", "7", FFolder.Path("points.txt")});
  ASSERT_EQ(reference.ExitCode, 0) << reference.Output;
  std::istringstream lines(reference.Output);
  testing::TFormulaRun run(*formula);
  int nonzero = 0;
  for (const auto& [x, y] : points) {
    std::uint32_t redBits = 0;
    lines >> std::hex >> redBits;
    std::string rest;
    std::getline(lines, rest);
    const double red = std::bit_cast<float>(redBits);
    std::int32_t expected = 0;
    while (expected + 1 < 255 * red && expected < 300) ++expected;
    nonzero += expected > 0;
    EXPECT_EQ(run.Iterate(x, y, 300), expected) << "at (" << x << ", " << y << ")";
  }
  EXPECT_GT(nonzero, 20);
}

// Compilers on several threads share one parsed front end, each linking it into its own back end.
TEST(CompilerThreads, CompilersOnSeveralThreadsShareAFrontEnd) {
  auto kind = testing::CreateFormulaKind();
  TAnimationContainer root(DummyAnimationController());
  const std::string file = testing::CorpusFolder() + "/Fractals.zfm";
  TTestFormula first(&root, *kind);
  first.Assign(file, "Julia");
  std::vector<ICompilerFrontEnd*> shared(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < shared.size(); ++i) {
    threads.emplace_back([&, i] {
      TAnimationContainer container(DummyAnimationController());
      TTestFormula formula(&container, *kind);
      formula.Assign(file, "Julia");
      shared[i] = formula.ContainsErrors() ? nullptr : formula.FrontEnd();
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (ICompilerFrontEnd* frontEnd : shared) EXPECT_EQ(frontEnd, first.FrontEnd());
}

// Compilers on several threads that bind to one entry and another at once find, take over and give up each
// other's front ends while the others change theirs.
TEST(CompilerThreads, CompilersRebindingOnSeveralThreadsAtOnce) {
  auto kind = testing::CreateFormulaKind();
  const std::string file = testing::CorpusFolder() + "/Fractals.zfm";
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      TAnimationContainer container(DummyAnimationController());
      TTestFormula formula(&container, *kind);
      for (int round = 0; round < 12; ++round) {
        formula.Assign(file, (round + i) % 2 == 0 ? "Julia" : "Mandelbrot");
        if (formula.ContainsErrors() || formula.FrontEnd() == nullptr) ++failures;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
}

TEST_F(Compiler, ALinkThatFailsAfterAPrecisionSwitchLeavesTheErrorAndEmptyRoutines) {
  // The default fits a double (as an infinity) but no extended float.
  const std::string file = FFolder.Write("wide.zfm",
                                         "Wide {\ninit:\n  z = @c\nloop:\n  z = sqr(z) + #pixel\nbailout:\n"
                                         "  |z| <= 4\ndefault:\n  complex param c\n    default = (-6.1e5745, 0.113)\n"
                                         "  endparam\n}\n");
  auto formula = NewFormula();
  formula->Assign(file, "Wide");
  ASSERT_FALSE(formula->ContainsErrors());
  ASSERT_NE(formula->BackEnd().GetCompiledSection("LOOP"), nullptr);
  formula->TakeEvents();
  EXPECT_NO_THROW(formula->FloatConfig().SetPrecision(fpExtended));
  EXPECT_TRUE(formula->ContainsErrors());
  EXPECT_EQ(formula->BackEnd().GetCompiledSection("LOOP"), nullptr);
  EXPECT_EQ(formula->TakeEvents(), (Events{"start", "link", "recalculate ", "end"}));
  // The error goes with the next link that succeeds.
  EXPECT_NO_THROW(formula->FloatConfig().SetPrecision(fpDouble));
  EXPECT_FALSE(formula->ContainsErrors());
  EXPECT_NE(formula->BackEnd().GetCompiledSection("LOOP"), nullptr);
}

TEST_F(Compiler, AParameterValueThatDoesNotConvertLeavesTheErrorUntilAGoodOne) {
  auto formula = NewFormula();
  formula->Assign(FFile, "Simple");
  // A float text, but beyond every precision's range.
  EXPECT_NO_THROW(FloatParam(*formula, 0).Value().SetValue("1e99999"));
  EXPECT_TRUE(formula->ContainsErrors());
  EXPECT_EQ(formula->BackEnd().GetCompiledSection("LOOP"), nullptr);
  FloatParam(*formula, 0).Value().SetValue("4");
  EXPECT_FALSE(formula->ContainsErrors());
  EXPECT_NE(formula->BackEnd().GetCompiledSection("LOOP"), nullptr);
}

}  // namespace
}  // namespace zt
