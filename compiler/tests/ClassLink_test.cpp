// Classes of a class library linked and run: a formula imports the library through the real front end and class
// cache (whose class compilers link through the back end), the per-pixel routine runs once, and the test reads
// the formula's variables and the method tables the link left.

#include "compiler/ClassBackEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/CompilerBackEnd.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/FormulaConstants.h"
#include "compiler/StorageAllocator.h"
#include "compiler/SystemLinkContext.h"
#include "compiler/tests/support/FormulaAssembly.h"
#include "compiler/tests/support/ModelRun.h"
#include "compiler/tests/support/TestEngine.h"
#include "compiler/tests/support/TestPixelRoutine.h"
#include "formula/entries/EntryFiles.h"
#include "formula/EntryStream.h"
#include "formula/entries/FileManager.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/parameters/Params.h"
#include "formula/tests/support/TestCorpus.h"
#include "formula/tests/support/TestFrontEnd.h"
#include "foundation/AlignedMemory.h"
#include "platform/AsciiCase.h"
#include "values/tests/TestDocument.h"

namespace zt {
namespace {

struct TConfig : TFloatConfiguration {
  TConfig() { SetPrecision(fpDouble); }
};

const char* const kLibrary = R"(
class Base {
public:
  float x
  float arr[3]
  func Base()
    x = 5
    arr[2] = 10
  endfunc
  float func A()
    return 1
  endfunc
  float func B()
    return 2
  endfunc
  float func C()
    return 3
  endfunc
  float func Sum()
    return A() * 100 + B() * 10 + C()
  endfunc
}

class Derived(Base) {
public:
  float y
  float func B()
    return 20
  endfunc
  float func Last()
    return arr[2] + x + y
  endfunc
}

class Three {
public:
  float func A()
    return 1
  endfunc
  float func B()
    return 2
  endfunc
  float func C()
    return 3
  endfunc
}

class Second(Three) {
public:
  float func B()
    return 20
  endfunc
}

class Scaled {
public:
  float func Size()
    return @size
  endfunc
default:
  float param size
    default = 2.0
  endparam
}

class Bigger(Scaled) {
default:
  float param size
    default = 5.0
  endparam
}

class Maker {
public:
  Three func Make()
    return new @kind
  endfunc
default:
  Three param kind
    default = Second
  endparam
}

class Holder {
public:
  Pair inner
}

class Pair {
public:
  float first
  float second
  func Pair(const float a, const float b)
    first = a
    second = b
  endfunc
  float func Difference()
    return first - second
  endfunc
}
)";

// Classes parsed from now on link through the back end.
class ClassLink : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallSystemClassLinker();
    InstallClassCompiler();
  }
};

// The library Lib.zlb and formulas that import it, in virtual files. Parse gives a formula's front end, parsed and
// checked; the class cache makes the library's classes with the linking class compiler.
class TLibraryFiles : private IParserListener {
 public:
  TLibraryFiles() : FAccount(&FileManager().AddVirtualAccount()) {
    FLibrary = &Write("Lib.zlb", kLibrary);
  }
  ~TLibraryFiles() { FileManager().RemoveVirtualAccount(*FAccount); }

  TCompilerFrontEndPtr Parse(const std::string& formula) {
    TEntryFile& formulas = Write("Test" + std::to_string(++FCount) + ".zfm", "Test {\n" + formula + "\n}\n");
    std::unique_ptr<TEntryStream> code;
    {
      TLockGuard guard(formulas);
      code = TEntryStream::Create(formulas.GetEntryData(formulas.FindEntry("Test")));
    }
    TCompilerFrontEndPtr frontEnd = CreateCompilerFrontEnd(*FKind, nullptr);
    frontEnd->Parse(&formulas, *code, this);
    return frontEnd;
  }

 private:
  std::int32_t AddRef() override { return -1; }
  std::int32_t Release() override { return -1; }
  void AdjustEntryFile(std::string& fileName) override {
    if (SameTextAscii(fileName, "Lib.zlb")) fileName = FLibrary->FileName();
  }
  void ReportWarning(TCompileWarning, TCodePosition, const std::string&) override {}

  TVirtualEntryFile& Write(const std::string& name, const std::string& text) {
    TVirtualEntryFile& file = FAccount->GetVirtualFile(name);
    file.Stream().WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    file.Reload(elLoadContents);
    return file;
  }

  TVirtualAccount* FAccount;
  int FCount = 0;
  TVirtualEntryFile* FLibrary = nullptr;
  std::unique_ptr<TCompilerConfiguration> FKind = testing::CreateFormulaKind();
};

// A parsed formula linked with its parameters (loaded with their defaults) and run in double precision with SSE2
// code; the per-pixel routine is assembled as the layer's formula assembles it.
class TLinkedProgram {
 public:
  explicit TLinkedProgram(TCompilerFrontEndPtr frontEnd) : Engine(Config), Params(&Document), FrontEnd(std::move(frontEnd)) {
    Params.AddParams(FrontEnd->GetParams());
    for (int i = 0; i < Params.Count(); ++i) Params.GetParam(i).LoadDefault();
  }
  ~TLinkedProgram() {
    ReleaseData();
    BackEnd.Link(nullptr, nullptr, nullptr, {});
  }

  void Link() {
    ReleaseData();
    BackEnd.Link(FrontEnd.get(), &Params, nullptr, {});
    FRoutine = testing::AssembleFormula(BackEnd, Config);
    FData = AllocData(static_cast<std::uint64_t>(std::max<std::int64_t>(BackEnd.InstanceAllocator().TotalSize(), 16)));
    BackEnd.InstanceAllocator().InitializeData(FData, nullptr);
    Engine.Record()->FormData = FData;
    testing::TTestMandelbrot::SetColorings(Engine.Record());
  }
  // The iterations of one pixel.
  std::int32_t Iterate(double cr, double ci, std::int32_t maxIter) {
    Engine.SetPixel(0, 0, 1, 1, maxIter);
    Engine.DoubleRecord()->Pixel = {cr, ci};
    FRoutine->Call(Engine.Record());
    testing::TTestMandelbrot::Finals().clear();
    return Engine.Record()->NumIter;
  }
  void Run() { Iterate(0, 0, 1); }

  // A variable of the formula after the run.
  template <class T>
  T Value(const std::string& name) {
    TVariableStorage* v = FrontEnd->GetVariableList().Find(name);
    EXPECT_NE(v, nullptr) << name;
    T value{};
    if (v) std::memcpy(&value, static_cast<char*>(FData) + BackEnd.InstanceAllocator().GetVariableOffset(v->Index()), sizeof value);
    return value;
  }
  TClassDeclaration& Class(const std::string& identifier) { return *FrontEnd->ClassList().Find(identifier); }
  // The shared back end of a class in this program's link context.
  TCompilerBackEnd& ClassBackEnd(const std::string& identifier) {
    auto* context = static_cast<ICodeLinkContext*>(Class(identifier).GetContext(&LinkContext, Params));
    return dynamic_cast<TCompilerBackEnd&>(*context);
  }
  TParam& Param(TParamList& list, const std::string& name) { return list.GetParam(list.Find(name, {pcParameter})); }

  TConfig Config;
  TFormulaConstants Constants;
  TLinkContext LinkContext{Config, Constants, cftNone};
  testing::TRecordingSettingContext Settings;
  TCompilerBackEnd BackEnd{LinkContext, &Settings};
  testing::TTestEngine Engine;
  testing::TTestDocument Document;
  TParamList Params;
  TCompilerFrontEndPtr FrontEnd;

 private:
  void ReleaseData() {
    Engine.Finish();
    if (!FData) return;
    BackEnd.InstanceAllocator().FinalizeData(FData);
    FreeData(FData);
    FData = nullptr;
  }

  std::unique_ptr<TExecutableCodeAssembler> FRoutine;
  void* FData = nullptr;
};

const char* const kUseAll = R"(
init:
  import "Lib.zlb"
  Base b = new Base()
  Derived d = new Derived()
  d.y = 7
  Base asBase = d
  float baseSum = b.Sum()
  float derivedSum = asBase.Sum()
  float derivedB = asBase.B()
  float last = d.Last()
  float inherited = d.x
  Pair p = new Pair(9, 4)
  float difference = p.Difference()
  float second = p.second
  Three t = new Second()
  float viaTable = t.A() * 100 + t.B() * 10 + t.C()
loop:
bailout:
  false
)";

TEST_F(ClassLink, MethodsFieldsAndConstructorsRun) {
  TLibraryFiles library;
  TLinkedProgram program(library.Parse(kUseAll));
  program.Link();
  program.Run();
  EXPECT_EQ(program.Value<double>("baseSum"), 123.0);
  EXPECT_EQ(program.Value<double>("derivedSum"), 1 * 100 + 20 * 10 + 3) << "B dispatches to the override";
  EXPECT_EQ(program.Value<double>("derivedB"), 20.0);
  EXPECT_EQ(program.Value<double>("last"), 10.0 + 5.0 + 7.0) << "the inherited constructor filled the ancestor's fields";
  EXPECT_EQ(program.Value<double>("inherited"), 5.0);
  EXPECT_EQ(program.Value<double>("difference"), 5.0);
  EXPECT_EQ(program.Value<double>("second"), 4.0);
  EXPECT_EQ(program.Value<double>("viaTable"), 1 * 100 + 20 * 10 + 3);
}

// Entry = virtual index + 2. Virtual index 0 is the destructor, so a class's first own method is index 1: Three's
// A, B, C are entries 3, 4, 5, and Second, which overrides B, has its own code in entry 4 and Three's in 3 and 5.
// Entry 2 is every class's own internal destructor; entry 0 points at the ancestor's entry 2, entry 1 is the id.
TEST_F(ClassLink, MethodTablesFollowTheVirtualNumbering) {
  TLibraryFiles library;
  TLinkedProgram program(library.Parse(kUseAll));
  program.Link();
  TCompilerBackEnd& three = program.ClassBackEnd("Three");
  TCompilerBackEnd& second = program.ClassBackEnd("Second");
  TFunctionList& threeFunctions = program.Class("Three").Functions();
  TFunctionList& secondFunctions = program.Class("Second").Functions();
  const auto address = [](TCompilerBackEnd& backEnd, const TFunctionDeclaration& decl) -> void* {
    return backEnd.FunctionAssembler().Routine() + backEnd.FunctionOffsets().at(static_cast<std::size_t>(decl.Index()));
  };
  EXPECT_EQ(threeFunctions.Find("A")->VirtualIndex(), 1);
  EXPECT_EQ(threeFunctions.Find("B")->VirtualIndex(), 2);
  EXPECT_EQ(threeFunctions.Find("C")->VirtualIndex(), 3);
  TFunctionDeclaration& override = *secondFunctions.Find("B");
  EXPECT_EQ(override.VirtualIndex(), 2);

  const std::vector<void*>& t = three.VirtualMethodTable();
  const std::vector<void*>& s = second.VirtualMethodTable();
  ASSERT_EQ(t.size(), 6u);
  ASSERT_EQ(s.size(), 6u);
  EXPECT_EQ(s[0], three.GetVirtualMethodTable());
  EXPECT_EQ(s[1], program.Class("Second").ClassId());
  EXPECT_EQ(s[2], address(second, secondFunctions.GetFunction(1))) << "its own destructor";
  EXPECT_NE(s[2], t[2]);
  EXPECT_EQ(s[3], t[3]);
  EXPECT_EQ(s[4], address(second, override));
  EXPECT_NE(s[4], t[4]);
  EXPECT_EQ(s[5], t[5]);
  EXPECT_EQ(t[3], address(three, *threeFunctions.Find("A")));
  EXPECT_EQ(t[5], address(three, *threeFunctions.Find("C")));

  // The root class: its two implicit functions, and no table before its own.
  TClassDeclaration& root = *program.Class("Three").Ancestor();
  EXPECT_EQ(root.Identifier(), "Object");
  EXPECT_EQ(root.Functions().Count(), 2);
  auto* rootContext = static_cast<ICodeLinkContext*>(root.GetContext(&program.LinkContext, program.Params));
  EXPECT_EQ(rootContext->GetVirtualMethodTable()[-2], nullptr);
  EXPECT_EQ(t[0], rootContext->GetVirtualMethodTable());
}

// A plug-in parameter: new through it makes an object of the class it holds; class tests fold with the class it
// holds; a cast gives the object when its class descends from the target, else nil.
std::string UsingParameter(const std::string& shape) {
  return R"(
init:
  import "Lib.zlb"
  Three made = new @shape
  float viaParam = made.B()
  bool isSecond = @shape == Second
  bool isThree = @shape == Three
  bool notSecond = @shape != Second
  Second cast = Second(made)
  Three plain = new Three()
  Second failed = Second(plain)
loop:
bailout:
  false
default:
  Three param shape
    default = )" + shape + R"(
  endparam
)";
}

TEST_F(ClassLink, NewCastsAndClassTestsThroughAParameter) {
  TLibraryFiles library;
  {
    TLinkedProgram program(library.Parse(UsingParameter("Second")));
    program.Link();
    program.Run();
    EXPECT_EQ(program.Value<double>("viaParam"), 20.0);
    EXPECT_TRUE(program.Value<bool>("isSecond"));
    EXPECT_TRUE(program.Value<bool>("isThree"));
    EXPECT_FALSE(program.Value<bool>("notSecond"));
    EXPECT_EQ(program.Value<void*>("cast"), program.Value<void*>("made"));
    EXPECT_NE(program.Value<void*>("made"), nullptr);
    EXPECT_EQ(program.Value<void*>("failed"), nullptr);
  }
  TLinkedProgram program(library.Parse(UsingParameter("Three")));
  program.Link();
  program.Run();
  EXPECT_EQ(program.Value<double>("viaParam"), 2.0);
  EXPECT_FALSE(program.Value<bool>("isSecond"));
  EXPECT_TRUE(program.Value<bool>("isThree"));
  EXPECT_TRUE(program.Value<bool>("notSecond"));
  EXPECT_EQ(program.Value<void*>("cast"), nullptr);
}

// One shared back end per class and link context; every parameter context is a new back end with the values given.
TEST_F(ClassLink, GetContextReusesCreateParamContextMakesNew) {
  TLibraryFiles library;
  TLinkedProgram program(library.Parse(kUseAll));
  program.Link();
  TClassDeclaration& second = program.Class("Second");
  void* shared = second.GetContext(&program.LinkContext, program.Params);
  EXPECT_EQ(second.GetContext(&program.LinkContext, program.Params), shared);
  TParamList values(&program.Document);
  values.AddParams(second.Params());
  std::unique_ptr<TCodeContextProvider> first = second.CreateParamContext(&program.LinkContext, values, nullptr);
  std::unique_ptr<TCodeContextProvider> other = second.CreateParamContext(&program.LinkContext, values, nullptr);
  EXPECT_NE(first->GetContext(), shared);
  EXPECT_NE(first->GetContext(), other->GetContext());
  EXPECT_EQ(dynamic_cast<TClassBackEnd&>(*first).GetSettingParams(), &values);
  auto& linked = *static_cast<ICodeLinkContext*>(first->GetContext());
  EXPECT_EQ(linked.GetThisClass(), &second);
  EXPECT_NE(linked.GetVirtualMethodTable(), static_cast<ICodeLinkContext*>(shared)->GetVirtualMethodTable());
}

// The corpus's orbit trap uses its class library through a plug-in parameter: the default Ring, which calls its
// ancestor Disc's method statically and a protected method of its own, with the parameter values nested in the
// plug-in parameter. Its iteration map equals a Python model of the same operation order pixel for pixel.
TEST_F(ClassLink, CorpusOrbitTrapEqualsItsModel) {
  constexpr std::int32_t kMaxIter = 60;
  testing::TCorpus corpus;
  TLinkedProgram program(corpus.Parse("Shape_Trap"));
  static_cast<TFloatParam&>(program.Param(program.Params, "threshold")).Value().SetValue("0.01");
  auto& shape = static_cast<TClassParam&>(program.Param(program.Params, "shape"));
  ASSERT_EQ(shape.Value().ClassDecl()->Identifier(), "Ring");
  static_cast<TComplexParam&>(program.Param(shape.Params(), "center")).Value().SetValue("0", "0");
  static_cast<TFloatParam&>(program.Param(shape.Params(), "radius")).Value().SetValue("1.0");
  static_cast<TFloatParam&>(program.Param(shape.Params(), "width")).Value().SetValue("0.1");
  program.Link();
  std::string input;
  std::vector<std::int32_t> counts;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 32; ++x) {
      const double cr = -2.0 + x / 10.0, ci = -1.2 + y / 10.0;
      counts.push_back(program.Iterate(cr, ci, kMaxIter));
      char line[160];
      std::snprintf(line, sizeof line, "%d 0.01 0 0 1.0 0.1 %a %a\n", kMaxIter, cr, ci);
      input += line;
    }
  }
  const std::vector<std::int32_t> model = testing::RunCountModel(std::string(ZT_TEST_DATA) + "/shape_trap_model.py", input);
  ASSERT_EQ(model.size(), counts.size());
  int differences = 0, inside = 0, trapped = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    differences += counts[i] != model[i];
    inside += counts[i] == kMaxIter;
    trapped += counts[i] > 0 && counts[i] < kMaxIter;
  }
  EXPECT_EQ(differences, 0);
  EXPECT_GT(inside, 20);
  EXPECT_GT(trapped, 100);
}

// An object's destructor, found in its method table, releases the objects its fields hold; whatever the formula
// still holds goes with the end of the calculation.
TEST_F(ClassLink, DestructorsReleaseTheFieldsObjects) {
  TLibraryFiles library;
  TLinkedProgram program(library.Parse(R"(
init:
  import "Lib.zlb"
  Pair kept = new Pair(1, 2)
  Holder first = new Holder()
  first.inner = kept
  Holder second = new Holder()
  second.inner = kept
  first = second
loop:
bailout:
  false
)"));
  program.Link();
  program.Run();
  void* kept = program.Value<void*>("kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(ObjectHeader(kept)->RefCount, 2) << "the formula and the second holder; the first holder is gone";
  EXPECT_EQ(program.Value<void*>("first"), program.Value<void*>("second"));
}

// Parameters inside classes: a class that overrides its ancestor's parameter gives the ancestor's code its value
// (the ancestor links with the derived class's values), and a class linked with its defaults creates objects of
// its class parameter's default class. Relinking runs the same code again.
TEST_F(ClassLink, ParametersOfClassesReachTheirCode) {
  TLibraryFiles library;
  TLinkedProgram program(library.Parse(R"(
init:
  import "Lib.zlb"
  Scaled plain = new Scaled()
  float plainSize = plain.Size()
  Scaled bigger = new Bigger()
  float biggerSize = bigger.Size()
  Maker maker = new Maker()
  Three made = maker.Make()
  float madeB = made.B()
loop:
bailout:
  false
)"));
  for (int link = 0; link < 2; ++link) {
    program.Link();
    program.Run();
    EXPECT_EQ(program.Value<double>("plainSize"), 2.0);
    EXPECT_EQ(program.Value<double>("biggerSize"), 5.0);
    EXPECT_EQ(program.Value<double>("madeB"), 20.0);
  }
}

}  // namespace
}  // namespace zt
