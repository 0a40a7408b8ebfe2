#include "compiler/CompilerBackEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/FormulaConstants.h"
#include "compiler/StorageAllocator.h"
#include "compiler/tests/Binutils.h"
#include "compiler/tests/support/CheckedTrees.h"
#include "compiler/tests/support/FormulaAssembly.h"
#include "compiler/tests/support/HugeOrbit.h"
#include "compiler/tests/support/LinkedFormula.h"
#include "compiler/tests/support/ModelRun.h"
#include "compiler/tests/support/TestEngine.h"
#include "compiler/tests/support/TestPixelRoutine.h"
#include "formula/language/Constants.h"
#include "formula/ErrorManager.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Functions.h"
#include "formula/parameters/ParamInfo.h"
#include "formula/parameters/Params.h"
#include "formula/language/Checker.h"
#include "formula/entries/EntryFiles.h"
#include "formula/tests/support/TestCorpus.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "foundation/AlignedMemory.h"
#include "values/HugeFloat.h"
#include "values/HugeFloatOper.h"
#include "values/tests/TestDocument.h"

namespace zt::compiler_back_end {
namespace {

using testing::At;
using testing::Float;
using testing::Int;

TExpressionPtr Op(TBinaryOperator op, TExpressionPtr left, TExpressionPtr right, TVariableType type = tyFloat) {
  return testing::Op(op, std::move(left), std::move(right), type);
}
TExpressionPtr Part(TUserFunction function, TPredefined predefined) {
  auto e = std::make_unique<TBuiltInFunctionExpression>(
      At(1), function, std::make_unique<TPredefinedExpression>(At(1), predefined));
  e->SetReturnType(tyFloat);
  return e;
}

// The text of a formula of the corpus.
std::string CorpusText(testing::TCorpus& corpus, const std::string& name) {
  TLockGuard guard(corpus.Formulas());
  return corpus.Formulas().GetEntryData(corpus.Formulas().FindEntry(name)).Contents();
}

// A formula entry built as the checker leaves it: labelled sections with their statements.
class TFormulaEntry {
 public:
  TVariableStorage& Var(const std::string& name, TVariableType type, int dimensions = 0) {
    auto v = std::make_unique<TVariableStorage>(name, At(1), type);
    v->SetDimensionCount(dimensions);
    TVariableStorage& result = *v;
    Variables.Add(std::move(v));
    return result;
  }
  TExpressionPtr Ref(TVariableStorage& v) { return std::make_unique<TStorageExpression>(At(1), &v, -1); }
  TExpressionPtr Assign(TVariableStorage& v, TExpressionPtr value, TCodePosition position = At(1)) {
    auto e = std::make_unique<TBinaryOperatorExpression>(position, boAssign, Ref(v), std::move(value));
    e->SetReturnType(v.VariableType());
    return e;
  }
  void Section(const std::string& name, TSectionType type = stCode) {
    Add(std::make_unique<TSectionExpression>(At(1), FSections.emplace_back(std::make_unique<TFormulaSection>(name, type)).get()));
  }
  void Add(TExpressionPtr statement) { Statements.AddEnd(std::move(statement)); }
  TByteCodeSource Source() { return {&Statements, &Variables, &Functions, nullptr, "entry.zfm"}; }

  TVariableList Variables;
  TFunctionList Functions;
  TExpressionList Statements;

 private:
  std::vector<std::unique_ptr<TFormulaSection>> FSections;
};

// The Mandelbrot set on float variables in the operation order of the test routine's reference:
// t = zr*zr - zi*zi + real(#pixel); zi = 2*zr*zi + imag(#pixel); zr = t; bailout zr*zr + zi*zi < limit.
void WriteMandelbrot(TFormulaEntry& entry, TExpressionPtr limit) {
  TVariableStorage& zr = entry.Var("zr", tyFloat);
  TVariableStorage& zi = entry.Var("zi", tyFloat);
  TVariableStorage& t = entry.Var("t", tyFloat);
  entry.Section("INIT");
  entry.Add(entry.Assign(zr, Float("0")));
  entry.Add(entry.Assign(zi, Float("0")));
  entry.Section("LOOP");
  entry.Add(entry.Assign(t, Op(boAdd, Op(boSubtract, Op(boMultiply, entry.Ref(zr), entry.Ref(zr)),
                                                 Op(boMultiply, entry.Ref(zi), entry.Ref(zi))),
                               Part(fnReal, prePixel))));
  entry.Add(entry.Assign(zi, Op(boAdd, Op(boMultiply, Op(boMultiply, Float("2"), entry.Ref(zr)), entry.Ref(zi)),
                                Part(fnImag, prePixel))));
  entry.Add(entry.Assign(zr, entry.Ref(t)));
  entry.Section("BAILOUT", stBoolExpr);
  entry.Add(Op(boBoolLess, Op(boAdd, Op(boMultiply, entry.Ref(zr), entry.Ref(zr)), Op(boMultiply, entry.Ref(zi), entry.Ref(zi))),
               std::move(limit), tyBool));
}

// The iteration count as the loop framing keeps it: the iteration that bails out is not counted.
template <class T>
std::int32_t Reference(T cr, T ci, T limit, std::int32_t maxIter) {
  T zr = 0, zi = 0;
  std::int32_t n = 0;
  while (n < maxIter) {
    const T t = (zr * zr - zi * zi) + cr;
    zi = (2 * zr) * zi + ci;
    zr = t;
    if (!(zr * zr + zi * zi < limit)) break;
    ++n;
  }
  return n;
}

// The numpy model's iteration counts for the input lines (compiler/tests/data/formula_model.py).
std::vector<std::int32_t> RunModel(const std::string& input) {
  return testing::RunCountModel(std::string(ZT_TEST_DATA) + "/formula_model.py", input);
}

constexpr int kDecimals = testing::kLinkedDecimals;
using TConfig = testing::TLinkedConfig;
using testing::TCheckedFormula;

// A linked entry built as the checker leaves it.
class TLinkedFormula : public testing::TLinkedFormula {
 public:
  using testing::TLinkedFormula::TLinkedFormula;
  TLinkedFormula(TFloatPrecision precision, TFormulaEntry& entry, TParamList* params = nullptr)
      : testing::TLinkedFormula(precision, entry.Source(), params) {}
};

// Text, link, assembled routine, run: every pixel of a grid iterates as often as the same formula in C++ with
// the same operation order (double on SSE2, long double for extended).
TEST(CompilerBackEnd, LinkedMandelbrotEqualsTheReference) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(precision == fpDouble ? "double" : "extended");
    TFormulaEntry entry;
    WriteMandelbrot(entry, Float("4"));
    TLinkedFormula formula(precision, entry);
    int differences = 0, inside = 0;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) {
        const long double cr = -2.5L + 3.5L * x / 64, ci = -1.0L + 2.0L * y / 48;
        const std::int32_t expected = precision == fpDouble
                                          ? Reference<double>(static_cast<double>(cr), static_cast<double>(ci), 4.0, 200)
                                          : Reference<long double>(cr, ci, 4.0L, 200);
        const std::int32_t n = formula.Iterate(cr, ci, 200);
        differences += n != expected;
        inside += n == 200;
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(inside, 100) << "the set itself is in the grid";
  }
}

// In extended precision a value that waits in memory reaches its place through SSE registers, sixteen bytes at a
// time, instead of through the x87 stack: INIT's `z = #pixel` holds no 80-bit load or store. Copies into locals,
// into an array element at a computed index, of floats and of a copy's copy give z bit for bit as the plain form.
TEST(CompilerBackEnd, ExtendedValuesInMemoryAreCopiedWhole) {
  const std::string bailout = "bailout:\n  |z| <= 4\n";
  TCheckedFormula plainText("init:\n  z = #pixel\nloop:\n  z = sqr(z) + #pixel\n" + bailout, "plain.zfm");
  TLinkedFormula plain(fpExtended, plainText.Source());
  TRoutineAssembler* init = plain.BackEnd.GetCompiledSection("INIT");
  ASSERT_NE(init, nullptr);
  const std::vector<std::string> lines =
      test::DisassembleLines(test::TBytes(init->Code(), init->Code() + init->RoutineSize()));
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("movups") == 0; }),
            4);
  for (const std::string& line : lines) EXPECT_EQ(line.find("tbyte"), std::string::npos) << line;

  const char* copies[] = {
      "init:\n  complex w = #pixel\n  complex v = w\n  z = v\nloop:\n  z = sqr(z) + w\n",
      "init:\n  complex a[3]\n  int i = 2\n  a[i] = #pixel\n  a[i - 1] = a[i]\n  z = a[1]\nloop:\n"
      "  z = sqr(z) + a[i]\n",
      "init:\n  float one = 1\n  float f = one\n  complex c = #pixel\n  z = c\nloop:\n  z = sqr(z) * f + c\n",
  };
  // The final z as bytes: the 80-bit parts without their padding.
  const auto finalZ = [](const TLinkedFormula& formula) {
    const auto* z = reinterpret_cast<const std::uint8_t*>(&formula.Engine.ExtendedRecord()->Z);
    std::vector<std::uint8_t> bytes(z, z + 10);
    bytes.insert(bytes.end(), z + 16, z + 26);
    return bytes;
  };
  for (const char* text : copies) {
    SCOPED_TRACE(text);
    TCheckedFormula checked(text + bailout, "copies.zfm");
    TLinkedFormula formula(fpExtended, checked.Source());
    int differences = 0, inside = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) {
        const long double cr = -2.0L + x / 4.0L + 0.1L, ci = -1.0L + y / 4.0L + 0.1L;
        const std::int32_t n = formula.Iterate(cr, ci, 50);
        differences += n != plain.Iterate(cr, ci, 50) || finalZ(formula) != finalZ(plain);
        inside += n == 50;
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(inside, 5);
  }
}

// The corpus's formulas, from their text through the front end, the link and the assembled routine, give iteration
// maps equal to a numpy model of the same operation order: float64 for double precision with SSE2 code, longdouble
// for extended precision. Mandelbrot and Julia pixel for pixel; Twisted_Trap (its own functions, parameters, a
// bool parameter folding a branch away) runs sin and cos through the x87 routines, which differ from numpy's in the
// last bits, so a few pixels near the boundary may differ.
TEST(CompilerBackEnd, CorpusFormulasEqualTheirModel) {
  constexpr std::int32_t kMaxIter = 150;
  struct TParamValue {
    const char* Name;
    const char* Re;
    const char* Im;  // nil for a float
  };
  struct TFormula {
    const char* Name;
    std::vector<TParamValue> Params;  // in the model's order
    double AllowedShare;
  };
  const TFormula formulas[] = {
      {"Mandelbrot", {{"bailout", "4.0", nullptr}, {"start", "0", "0"}}, 0},
      {"Julia", {{"bailout", "4.0", nullptr}, {"seed", "-0.745", "0.113"}, {"power", "2.0", nullptr}}, 0},
      {"Twisted_Trap",
       {{"bailout", "16.0", nullptr}, {"twist", "15.0", nullptr}, {"radius", "0.5", nullptr},
        {"threshold", "0.001", nullptr}},
       0.02},
  };
  testing::TCorpus corpus;
  for (const TFormula& f : formulas) {
    SCOPED_TRACE(f.Name);
    // The front end does not run the checker yet: the test front end parses the corpus text and the checker runs
    // over it here.
    TCheckedFormula checked(CorpusText(corpus, f.Name), "Fractals.zfm");
    const TByteCodeSource parsed = checked.Source();
    std::string input;
    std::vector<std::int32_t> counts;
    for (TFloatPrecision precision : {fpDouble, fpExtended}) {
      testing::TTestDocument document;
      TParamList params(&document);
      params.AddParams(checked.FrontEnd.GetParams());
      // The values the parameters' defaults give (the compiler object assigns those).
      std::string values;
      for (const TParamValue& p : f.Params) {
        TParam& param = params.GetParam(params.Find(p.Name, {pcParameter}));
        if (p.Im) {
          static_cast<TComplexParam&>(param).Value().SetValue(p.Re, p.Im);
          values += std::string(" ") + p.Re + " " + p.Im;
        } else {
          static_cast<TFloatParam&>(param).Value().SetValue(p.Re);
          if (std::string(p.Name) != "power") values += std::string(" ") + p.Re;
        }
      }
      TLinkedFormula formula(precision, parsed, &params);
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 32; ++x) {
          const double cr = -2.0 + x / 10.0, ci = -1.2 + y / 10.0;
          counts.push_back(formula.Iterate(cr, ci, kMaxIter));
          char line[200];
          std::snprintf(line, sizeof line, "%s %s %d %a %a%s\n", precision == fpDouble ? "double" : "extended", f.Name,
                        kMaxIter, cr, ci, values.c_str());
          input += line;
        }
      }
    }
    const std::vector<std::int32_t> model = RunModel(input);
    ASSERT_EQ(model.size(), counts.size());
    int differences = 0, inside = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      differences += counts[i] != model[i];
      inside += counts[i] == kMaxIter;
    }
    EXPECT_LE(differences, static_cast<int>(f.AllowedShare * static_cast<double>(counts.size())));
    EXPECT_GT(inside, 20) << "the set itself is in the grid";
  }
}

// The iteration count of Mandelbrot (z from Start, c the pixel) or Julia (z from the pixel, c the seed) over our own
// truncating numbers, in the order the arbitrary-precision routines compute: sqr(a, b) = (a² - b², 2·(b·a)) with
// a² - b² as the reverse subtraction of b² from a², the sum as the right operand plus the left, |z| = a² + b².
// With conj or ident in place of sqr, the Mandelbrot form of z = conj(z) + c or z = z + c.
std::int32_t HugeReference(bool julia, long double cr, long double ci, long double pr, long double pi,
                           std::int32_t maxIter, TUserFunction function = fnSqr) {
  auto number = [](long double value) { return THugeFloatOper(THugeFloatConstant(kDecimals, value).Value()); };
  THugeFloatOper zr = number(julia ? cr : pr), zi = number(julia ? ci : pi);
  const THugeFloatOper addR = number(julia ? pr : cr), addI = number(julia ? pi : ci), bailout = number(4);
  std::int32_t n = 0;
  while (n < maxIter) {
    THugeFloatOper im(zi), re(zr);
    if (function == fnConj) {
      im.Invert();
    } else if (function != fnIdent) {
      testing::HugeSquare(zr, zi, re, im);
    }
    testing::HugeAssignSum(zr, zi, addR, addI, re, im);
    if (testing::HugeEscaped(zr, zi, bailout)) break;
    ++n;
  }
  return n;
}

// Arbitrary precision, end to end: the corpus's Mandelbrot and Julia against the loop over our own numbers.
TEST(CompilerBackEnd, CorpusFormulasInArbitraryPrecision) {
  constexpr std::int32_t kMaxIter = 60;
  testing::TCorpus corpus;
  for (const bool julia : {false, true}) {
    const char* name = julia ? "Julia" : "Mandelbrot";
    SCOPED_TRACE(name);
    TCheckedFormula checked(CorpusText(corpus, name), "Fractals.zfm");
    const TByteCodeSource parsed = checked.Source();
    testing::TTestDocument document;
    TParamList params(&document);
    params.AddParams(checked.FrontEnd.GetParams());
    auto param = [&](const char* p) -> TParam& { return params.GetParam(params.Find(p, {pcParameter})); };
    static_cast<TFloatParam&>(param("bailout")).Value().SetValue("4");
    if (julia) {
      static_cast<TComplexParam&>(param("seed")).Value().SetValue("-0.75", "0.125");
      static_cast<TFloatParam&>(param("power")).Value().SetValue("2");
    } else {
      static_cast<TComplexParam&>(param("start")).Value().SetValue("0", "0");
    }
    TLinkedFormula formula(fpHuge, parsed, &params);
    int differences = 0, inside = 0;
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 16; ++x) {
        const long double cr = -2.0L + x / 5.0L, ci = -1.2L + y / 5.0L;
        const std::int32_t n = formula.Iterate(cr, ci, kMaxIter);
        differences += n != HugeReference(julia, cr, ci, julia ? -0.75L : 0, julia ? 0.125L : 0, kMaxIter);
        inside += n == kMaxIter;
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(inside, 5);
  }
}

// The corpus's Twisted_Trap calls two functions of its own with constant complex and float arguments, computed
// ones passed through temporaries: the linked code iterates as a model of the formula in long double, but where
// the transcendental routines and the library round apart near a decision.
TEST(CompilerBackEnd, TheCorpusFormulaWithFunctionsIteratesAsItsModel) {
  testing::TCorpus corpus;
  TCheckedFormula checked(CorpusText(corpus, "Twisted_Trap"), "Fractals.zfm");
  const TByteCodeSource parsed = checked.Source();
  testing::TTestDocument document;
  TParamList params(&document);
  params.AddParams(checked.FrontEnd.GetParams());
  // The parameters' defaults, which the compiler object would assign.
  for (auto [name, value] : {std::pair{"twist", "15.0"}, {"radius", "0.5"}, {"threshold", "0.001"}, {"bailout", "16.0"}}) {
    static_cast<TFloatParam&>(params.GetParam(params.Find(name, {pcParameter}))).Value().SetValue(value);
  }
  static_cast<TBoolParam&>(params.GetParam(params.Find("wide", {pcParameter}))).Value().SetValue(0);
  TLinkedFormula formula(fpExtended, parsed, &params);

  using TComplex = std::pair<long double, long double>;
  const long double pi = 3.14159265358979323846264338327950288L;
  auto model = [&](long double cr, long double ci, std::int32_t maxIter) {
    const long double angle = 15.0L * pi / 180, c = std::cos(angle), s = std::sin(angle);
    TComplex z{0, 0};
    long double nearest = 1e20L;
    std::int32_t steps = 0, n = 0;
    while (n < maxIter) {
      const TComplex square{z.first * z.first - z.second * z.second, 2 * z.first * z.second};
      z = {square.first * c - square.second * s + cr, square.second * c + square.first * s + ci};
      const long double d = std::fabs(std::sqrt(z.first * z.first + z.second * z.second) - 0.5L);
      if (d < nearest) nearest = d;
      ++steps;
      if (!(z.first * z.first + z.second * z.second <= 16 && (steps < 3 || nearest > 0.001L))) break;
      ++n;
    }
    return n;
  };
  int same = 0, total = 0, trapped = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      const long double cr = -2.0L + x / 5.0L, ci = -2.0L + y / 5.0L;
      const std::int32_t count = formula.Iterate(cr, ci, 100);
      same += count == model(cr, ci, 100);
      trapped += count < 100 && count > 2;
      ++total;
    }
  }
  EXPECT_GE(same, total * 19 / 20);
  EXPECT_GT(trapped, 10);
}


// The iteration count of the corpus's Twisted_Trap (twist 15, radius 0.5, wide off, threshold 0.001, bailout 16)
// over our own truncating numbers, in the order the arbitrary-precision routines compute: the angle as
// (degrees·π)·(1/180) with the reciprocal folded, sin(angle)·i as (0, sin), v·(cos, sin) as
// (ac - bd, ad + bc), cabs as the root of a² + b², parameters and literals read from their texts.
std::int32_t TwistedTrapReference(long double cr, long double ci, std::int32_t maxIter) {
  auto text = [](const char* value) { return THugeFloatConstant(kDecimals, std::string(value)).Value(); };
  THugeFloatMath angle = text("15.0"), scale = text("180"), pi(kDecimals);
  pi.AssignPi();
  scale.Recip();
  angle.Multiply(pi);
  angle.Multiply(scale);
  THugeFloatMath cos(angle), sin(angle);
  cos.Cos();
  sin.Sin();
  const THugeFloatMath addR = THugeFloatConstant(kDecimals, cr).Value(), addI = THugeFloatConstant(kDecimals, ci).Value();
  const THugeFloatMath radius = text("0.5"), threshold = text("0.001"), bailout = text("16.0");
  THugeFloatMath zr(kDecimals), zi(kDecimals), nearest = text("1e20");
  std::int32_t steps = 0, n = 0;
  while (n < maxIter) {
    // sqr(z): (a² - b², 2·(b·a)), the real part in bb
    THugeFloatMath a(zr), b(zi), bb(zi);
    b.Multiply(zr);
    b.Double();
    a.Square();
    bb.Square();
    bb.SubtractReverse(a);
    // Rotate: (a, b)·(cos, sin), then + c
    THugeFloatMath re(bb), bd(b), im(bb), bc(b);
    re.Multiply(cos);
    bd.Multiply(sin);
    re.Subtract(bd);
    im.Multiply(sin);
    bc.Multiply(cos);
    im.Add(bc);
    zr.Assign(re);
    zr.Add(addR);
    zi.Assign(im);
    zi.Add(addI);
    // Distance: abs(cabs(z) - radius)
    THugeFloatMath d(zr), yy(zi);
    d.Square();
    yy.Square();
    d.Add(yy);
    THugeFloatMath modulus(d);
    d.Sqrt();
    d.Subtract(radius);
    d.Abs();
    if (d.Compare(nearest) < 0 && d.Compare(nearest) != HugeUnordered) nearest.Assign(d);
    ++steps;
    const std::int32_t inBailout = modulus.Compare(bailout), aboveThreshold = nearest.Compare(threshold);
    const bool keep = inBailout != HugeUnordered && inBailout <= 0 &&
                      (steps < 3 || (aboveThreshold != HugeUnordered && aboveThreshold > 0));
    if (!keep) break;
    ++n;
  }
  return n;
}

// Arbitrary precision, end to end, with the entry's own functions, sine, cosine and parameters: Twisted_Trap
// against the loop over our own numbers, pixel for pixel. Its functions take a complex value by constant
// reference, whose two parts load through the stack processor one call after the other.
TEST(CompilerBackEnd, TheCorpusFormulaWithFunctionsInArbitraryPrecision) {
  constexpr std::int32_t kMaxIter = 100;
  testing::TCorpus corpus;
  std::string text;
  {
    TLockGuard guard(corpus.Formulas());
    text = corpus.Formulas().GetEntryData(corpus.Formulas().FindEntry("Twisted_Trap")).Contents();
  }
  std::unique_ptr<TCompilerConfiguration> kind = testing::CreateFormulaKind();
  testing::TTestFrontEnd frontEnd(*kind);
  frontEnd.Parse(text);
  TChecker(frontEnd).Check({});
  const TByteCodeSource parsed{&frontEnd.GetExpressionList(), &frontEnd.GetVariableList(),
                               &frontEnd.GetFunctionList(), kind.get(), "Fractals.zfm"};
  testing::TTestDocument document;
  TParamList params(&document);
  params.AddParams(frontEnd.GetParams());
  for (auto [name, value] : {std::pair{"twist", "15.0"}, {"radius", "0.5"}, {"threshold", "0.001"}, {"bailout", "16.0"}}) {
    static_cast<TFloatParam&>(params.GetParam(params.Find(name, {pcParameter}))).Value().SetValue(value);
  }
  static_cast<TBoolParam&>(params.GetParam(params.Find("wide", {pcParameter}))).Value().SetValue(0);
  TLinkedFormula formula(fpHuge, parsed, &params);
  int differences = 0, trapped = 0, inside = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      const long double cr = -2.0L + x / 6.0L, ci = -2.0L + y / 6.0L;
      const std::int32_t n = formula.Iterate(cr, ci, kMaxIter);
      differences += n != TwistedTrapReference(cr, ci, kMaxIter);
      trapped += n < kMaxIter && n > 2;
      inside += n == kMaxIter;
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(trapped, 5);
  EXPECT_GT(inside, 5);
}
// A formula written here with a function parameter: z = @fn1(z) + c compiles the built-in the parameter selects;
// choosing another one relinks into another map. Exact functions (sqr, conj) equal the numpy model pixel for pixel,
// and in arbitrary precision the loop over our own numbers.
TEST(CompilerBackEnd, FunctionParameterSelectsTheBuiltIn) {
  const std::string text =
      "init:\n  z = 0\n  complex c = #pixel\nloop:\n  z = @fn1(z) + c\nbailout:\n  |z| <= @bailout\n"
      "default:\n  float param bailout\n    default = 4.0\n  endparam\n  func fn1\n    default = sqr()\n  endfunc\n";
  TCheckedFormula checked(text, "fn1.zfm");
  const TByteCodeSource parsed = checked.Source();
  for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(precision == fpDouble ? "double" : precision == fpExtended ? "extended" : "arbitrary");
    testing::TTestDocument document;
    TParamList params(&document);
    params.AddParams(checked.FrontEnd.GetParams());
    static_cast<TFloatParam&>(params.GetParam(params.Find("bailout", {pcParameter}))).Value().SetValue("4.0");
    auto& fn1 = static_cast<TFuncParam&>(params.GetParam(params.Find("fn1", {pcFunction})));
    fn1.SetFunctionValue(fnSqr);
    TLinkedFormula formula(precision, parsed, &params);
    std::string input;
    std::vector<std::int32_t> counts, huge;
    for (const auto& [function, name] : {std::pair{fnSqr, "sqr"}, {fnConj, "conj"}, {fnIdent, "ident"}}) {
      fn1.SetFunctionValue(function);
      formula.Relink();
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) {
          const double cr = -2.0 + x / 8.0, ci = -1.0 + y / 8.0;
          counts.push_back(formula.Iterate(cr, ci, 100));
          if (precision == fpHuge) {
            huge.push_back(HugeReference(false, cr, ci, 0, 0, 100, function));
            continue;
          }
          char line[160];
          std::snprintf(line, sizeof line, "%s Fn1 100 %a %a 4.0 %s\n", precision == fpDouble ? "double" : "extended",
                        cr, ci, name);
          input += line;
        }
      }
    }
    EXPECT_EQ(precision == fpHuge ? huge : RunModel(input), counts);
    EXPECT_NE(std::vector<std::int32_t>(counts.begin(), counts.begin() + 384),
              std::vector<std::int32_t>(counts.begin() + 384, counts.begin() + 768))
        << "conj draws another map than sqr";
  }
}

// A compound expression over literals folds, operation by operation, to the value the same expression computes at
// run time over variables holding those literals, where the run-time code rounds each intermediate as a fold does:
// SSE2 code in double precision, the 80-bit x87 stack in extended precision.
TEST(CompilerBackEnd, FoldedCompoundExpressionsEqualRunTimeCode) {
  std::mt19937_64 random(2207);
  std::uniform_real_distribution<double> value(-50.0, 50.0);
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(precision == fpDouble ? "double" : "extended");
    for (int round = 0; round < 10; ++round) {
      TFormulaEntry entry;
      std::vector<std::string> texts;
      std::vector<TVariableStorage*> operands;
      for (const char* name : {"a", "b", "c", "d"}) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value(random));
        texts.push_back(text);
        operands.push_back(&entry.Var(name, tyFloat));
      }
      TVariableStorage& run = entry.Var("run", tyFloat);
      TVariableStorage& folded = entry.Var("folded", tyFloat);
      // ((a*b + c) / d - sqrt(|a|)) [* sin(b) in extended precision, where functions stay on the x87 stack]
      auto expression = [&](auto operand) {
        auto sqrtAbs = [&](TExpressionPtr e) {
          auto abs = std::make_unique<TBuiltInFunctionExpression>(At(1), fnAbs, std::move(e));
          abs->SetReturnType(tyFloat);
          auto root = std::make_unique<TBuiltInFunctionExpression>(At(1), fnSqrt, std::move(abs));
          root->SetReturnType(tyFloat);
          return root;
        };
        TExpressionPtr e = Op(boSubtract, Op(boDivide, Op(boAdd, Op(boMultiply, operand(0), operand(1)), operand(2)), operand(3)),
                              sqrtAbs(operand(0)));
        if (precision == fpExtended) {
          auto sine = std::make_unique<TBuiltInFunctionExpression>(At(1), fnSin, operand(1));
          sine->SetReturnType(tyFloat);
          e = Op(boMultiply, std::move(e), std::move(sine));
        }
        return e;
      };
      entry.Section("INIT");
      for (std::size_t i = 0; i < operands.size(); ++i) entry.Add(entry.Assign(*operands[i], Float(texts[i])));
      entry.Add(entry.Assign(run, expression([&](int i) { return entry.Ref(*operands[static_cast<std::size_t>(i)]); })));
      entry.Add(entry.Assign(folded, expression([&](int i) { return Float(texts[static_cast<std::size_t>(i)]); })));
      TLinkedFormula formula(precision, entry);
      formula.Iterate(0, 0, 1);
      const auto* data = static_cast<const std::uint8_t*>(formula.Engine.Record()->FormData);
      const std::size_t size = precision == fpDouble ? 8 : 10;
      EXPECT_EQ(std::memcmp(data + formula.BackEnd.InstanceAllocator().GetVariableOffset(run.Index()),
                            data + formula.BackEnd.InstanceAllocator().GetVariableOffset(folded.Index()), size),
                0)
          << texts[0] << " " << texts[1] << " " << texts[2] << " " << texts[3];
    }
  }
}

// A parameter is compiled in as a constant: changing it changes the map only after a relink.
TEST(CompilerBackEnd, ChangedParameterRelinks) {
  testing::TTestDocument document;
  TParamInfoList infos;
  infos.Add(std::make_unique<TFloatParamInfo>("limit", At(1)));
  TParamList params(&document);
  params.AddParams(infos);
  auto& limit = static_cast<TFloatParam&>(params.GetParam(0));
  limit.Value().SetValue("4");

  TFormulaEntry entry;
  auto parameter = std::make_unique<TParameterExpression>(At(1), "limit");
  parameter->SetReturnType(tyFloat);
  WriteMandelbrot(entry, std::move(parameter));
  TLinkedFormula formula(fpDouble, entry, &params);
  auto count = [&](double bailout) {
    int total = 0;
    for (int x = 0; x < 40; ++x) {
      const double cr = -2.0 + 0.06 * x;
      total += formula.Iterate(cr, 0.7L, 100);
      EXPECT_EQ(formula.Iterate(cr, 0.7L, 100), Reference<double>(cr, 0.7, bailout, 100)) << cr;
    }
    return total;
  };
  const int before = count(4);
  limit.Value().SetValue("100");
  EXPECT_EQ(count(4), before) << "the old code still holds 4";
  formula.Relink();
  EXPECT_GT(count(100), before);
}

TEST(CompilerBackEnd, EmptyLinkAndSectionNames) {
  TFormulaEntry entry;
  WriteMandelbrot(entry, Float("4"));
  TLinkedFormula formula(fpDouble, entry);
  EXPECT_NE(formula.BackEnd.GetCompiledSection("loop"), nullptr);
  EXPECT_EQ(formula.BackEnd.GetCompiledSection("Loop"), formula.BackEnd.GetCompiledSection("LOOP"));
  EXPECT_EQ(formula.BackEnd.GetCompiledSection("GLOBAL"), nullptr);

  formula.BackEnd.Link(nullptr, nullptr, nullptr, {});
  for (const char* name : {"INIT", "LOOP", "BAILOUT", "GLOBAL"}) EXPECT_EQ(formula.BackEnd.GetCompiledSection(name), nullptr);
  EXPECT_TRUE(formula.BackEnd.FunctionOffsets().empty());
}

TEST(CompilerBackEnd, SettingsAreExecutedAtLinkTime) {
  TFormulaEntry entry;
  entry.Add(std::make_unique<TSettingExpression>("PRECISION", Op(boAdd, Int(20), Int(5), tyInt), tyInt));
  entry.Section("INIT");
  TLinkedFormula formula(fpDouble, entry);
  using TCall = std::pair<std::string, std::string>;
  EXPECT_EQ(formula.Settings.Calls, (std::vector<TCall>{{"PRECISION", "25"}}));
}

// A provider that counts its destruction.
class TCountedProvider : public TCodeContextProvider {
 public:
  explicit TCountedProvider(int& destroyed) : FDestroyed(destroyed) {}
  ~TCountedProvider() override { ++FDestroyed; }
  void* GetContext() override { return nullptr; }

 private:
  int& FDestroyed;
};

TEST(CompilerBackEnd, ProvidersGivenWithDefaultParamsStay) {
  TFormulaEntry entry;
  entry.Section("INIT");
  TLinkedFormula formula(fpDouble, entry);
  int destroyed = 0;
  TContextProviderList providers;
  providers.push_back(std::make_unique<TCountedProvider>(destroyed));
  const TByteCodeSource source = entry.Source();
  formula.BackEnd.LinkSource(&source, nullptr, &providers, {});
  EXPECT_EQ(formula.BackEnd.ClassParamContextProviders(), &providers);
  formula.BackEnd.LinkSource(&source, nullptr, nullptr, {loParamsAreDefault});
  EXPECT_EQ(formula.BackEnd.ClassParamContextProviders(), &providers);
  EXPECT_EQ(providers.size(), 1u);
  EXPECT_EQ(destroyed, 0);
  // Without the option the back end makes its own list again, one entry per parameter (none here).
  formula.BackEnd.LinkSource(&source, nullptr, nullptr, {});
  ASSERT_NE(formula.BackEnd.ClassParamContextProviders(), nullptr);
  EXPECT_NE(formula.BackEnd.ClassParamContextProviders(), &providers);
  EXPECT_TRUE(formula.BackEnd.ClassParamContextProviders()->empty());
  EXPECT_EQ(destroyed, 0);
}

// A reference to one of the entry's functions, met in code locked after the link, goes to the function's
// prologue in the function routine.
TEST(CompilerBackEnd, CallsReachTheFunctionPrologue) {
  TFormulaEntry entry;
  auto decl = std::make_unique<TFunctionDeclaration>("one", At(2), tyFloat);
  decl->EndDeclaration();
  TFunctionDeclaration& one = *decl;
  entry.Functions.Add(std::move(decl));
  entry.Section("INIT");
  entry.Add(std::make_unique<TFunctionDeclExpression>(At(2), &one));
  entry.Add(std::make_unique<TKeywordExpression>(At(3), kwReturn, Float("1")));
  entry.Add(std::make_unique<TKeywordExpression>(At(4), kwEndFunc, nullptr));
  TLinkedFormula formula(fpDouble, entry);
  ASSERT_EQ(formula.BackEnd.FunctionOffsets().size(), 1u);
  ASSERT_GE(formula.BackEnd.FunctionOffsets()[0], 0);

  // A block with one call whose target the back end fills in.
  auto caller = ExecutableCodeAssemblerClass().Create(formula.Config);
  const std::uint8_t call[] = {0xE8, 0, 0, 0, 0};
  caller->AddCode(call, sizeof call);
  caller->ExternalRefs().Add({erFunction, 1, one.Index(), static_cast<ICodeLinkContext*>(&formula.BackEnd)});
  const std::uint8_t* block = caller->Routine();
  std::int32_t displacement;
  std::memcpy(&displacement, block + 1, sizeof displacement);
  const std::uint8_t* target = block + 5 + displacement;
  if (block[5] != 0xFF) {  // not through a long-jump stub
    EXPECT_EQ(target, formula.BackEnd.FunctionAssembler().Routine() + formula.BackEnd.FunctionOffsets()[0]);
  }
}

// A run-time error of linked code names the file and the position of what failed.
TEST(CompilerBackEnd, RunTimeErrorsReportTheirPosition) {
  TFormulaEntry entry;
  TVariableStorage& a = entry.Var("a", tyFloat, 1);
  TVariableStorage& i = entry.Var("i", tyInt);
  TVariableStorage& y = entry.Var("y", tyFloat);
  entry.Section("INIT");
  auto dimensions = std::make_unique<TVariableExpression>(At(2), "a");
  dimensions->AddArgument(Int(3));
  entry.Add(std::make_unique<TArrayInitExpression>(std::move(dimensions), &a));
  entry.Add(std::make_unique<TDirectiveExpression>(At(3), daDefine, "DEBUG"));
  entry.Add(entry.Assign(i, Int(7)));
  auto element = std::make_unique<TStorageExpression>(At(5, 9), &a, -1);
  element->AddArgument(std::make_unique<TStorageExpression>(At(5, 11), &i, -1));
  entry.Add(entry.Assign(y, std::move(element), At(5, 7)));
  TLinkedFormula formula(fpDouble, entry);
  ErrorManager().ClearRunTimeMessages();
  const std::int32_t before = ErrorManager().Count();
  formula.Iterate(0, 0, 1);  // the data's owner, the message's sender, is nil: the manager's attached sender
  ASSERT_EQ(ErrorManager().Count(), before + 1);
  const TCompilerMessage message = ErrorManager().GetMessage(before);
  EXPECT_EQ(message.Text(), "Array index out of bounds.");
  EXPECT_EQ(message.FileName(), "entry.zfm");
  EXPECT_EQ(message.Position(), At(5, 11));
  ErrorManager().ClearRunTimeMessages();
}

// A literal out of range is a compile error at the literal where its precision cannot hold it: beyond the
// extended range in double and extended precision (a complex literal's parts are read straight into doubles, which
// keeps them as infinities), an exponent beyond 32 bits in arbitrary precision too.
TEST(CompilerBackEnd, LiteralsOutOfRange) {
  struct TCase {
    std::string Literal;
    std::vector<TFloatPrecision> Rejected;
  };
  for (const TCase& c : {TCase{"1e99999", {fpDouble, fpExtended}}, TCase{"4e60591i", {fpExtended}},
                         TCase{"(1, -4e60591)", {fpExtended}},
                         TCase{"1e+3000000000", {fpDouble, fpExtended, fpHuge}}}) {
    SCOPED_TRACE(c.Literal);
    TCheckedFormula checked("init:\n  z = 0\nloop:\n  z = z * " + c.Literal + " + #pixel\nbailout:\n  |z| < 4\n",
                            "range.zfm");
    const TByteCodeSource parsed = checked.Source();
    for (TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
      SCOPED_TRACE(precision == fpDouble ? "double" : precision == fpExtended ? "extended" : "arbitrary");
      if (std::find(c.Rejected.begin(), c.Rejected.end(), precision) == c.Rejected.end()) {
        TLinkedFormula formula(precision, parsed);
        EXPECT_NE(formula.Routine, nullptr);
        continue;
      }
      try {
        TLinkedFormula formula(precision, parsed);
        ADD_FAILURE() << "linked";
      } catch (const ECompileError& error) {
        EXPECT_EQ(error.Code(), TCompileError::ceLiteralOutOfRange);
        EXPECT_EQ(error.Position(), At(3, 10));
      }
    }
  }
}

// In arbitrary precision every load and store of a number is a call into the stack processor: a complex value
// behind an address (an array element at a computed index, a constant reference) keeps its address across the
// call for its first part. Both forms of the Mandelbrot set iterate as the loop over our own numbers.
TEST(CompilerBackEnd, ComplexValuesBehindAnAddressInArbitraryPrecision) {
  const char* texts[] = {
      "init:\n  complex a[3]\n  int i = 1\n  z = 0\nloop:\n  a[i] = sqr(z) + #pixel\n  z = a[i]\n"
      "bailout:\n  |z| <= 4\n",
      "init:\n  complex func Step(const complex v)\n    return sqr(v) + #pixel\n  endfunc\n  z = 0\nloop:\n"
      "  z = Step(z)\nbailout:\n  |z| <= 4\n",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TCheckedFormula checked(text, "address.zfm");
    TLinkedFormula formula(fpHuge, checked.Source());
    int differences = 0, inside = 0;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 12; ++x) {
        const long double cr = -2.0L + x / 4.0L, ci = -1.0L + y / 4.0L;
        const std::int32_t n = formula.Iterate(cr, ci, 50);
        differences += n != HugeReference(false, cr, ci, 0, 0, 50);
        inside += n == 50;
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(inside, 5);
  }
}

}  // namespace
}  // namespace zt::compiler_back_end
