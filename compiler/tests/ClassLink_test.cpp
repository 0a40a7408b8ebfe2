// Classes of a class library linked and run: a formula imports the library through the real front end and class
// cache (whose class compilers link through the back end), the per-pixel routine runs once, and the test reads
// the formula's variables and the method tables the link left.

#include "compiler/ClassBackEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "compiler/CompilerBackEnd.h"
#include "compiler/ExecutableCodeAssembler.h"
#include "compiler/FormulaConstants.h"
#include "compiler/StorageAllocator.h"
#include "compiler/SystemLinkContext.h"
#include "compiler/tests/support/FormulaAssembly.h"
#include "compiler/tests/support/TestEngine.h"
#include "compiler/tests/support/TestPixelRoutine.h"
#include "formula/EntryFiles.h"
#include "formula/EntryStream.h"
#include "formula/FileManager.h"
#include "formula/FloatConfiguration.h"
#include "formula/Params.h"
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

// A formula Test of the library Lib.zlb: both live in virtual files, the formula's import of "Lib.zlb" leads to
// the library. The formula is parsed and checked at once; Link links it with its parameters' defaults.
class TClassProgram : private IParserListener {
 public:
  explicit TClassProgram(const std::string& formula)
      : FAccount(&FileManager().AddVirtualAccount()), Engine(Config), Params(&Document) {
    InstallSystemClassLinker();
    InstallClassCompiler();
    FLibrary = &Write("Lib.zlb", kLibrary);
    TEntryFile& formulas = Write("Test.zfm", "Test {\n" + formula + "\n}\n");
    std::unique_ptr<TEntryStream> code;
    {
      TLockGuard guard(formulas);
      code = TEntryStream::Create(formulas.GetEntryData(formulas.FindEntry("Test")));
    }
    FrontEnd = CreateCompilerFrontEnd(*FKind, nullptr);
    FrontEnd->Parse(&formulas, *code, this);
    Params.AddParams(FrontEnd->GetParams());
    for (int i = 0; i < Params.Count(); ++i) Params.GetParam(i).LoadDefault();
  }
  ~TClassProgram() {
    ReleaseData();
    BackEnd.Link(nullptr, nullptr, nullptr, {});
    FileManager().RemoveVirtualAccount(*FAccount);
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
  // One pass of the per-pixel routine.
  void Run() {
    Engine.SetPixel(0, 0, 1, 1, 1);
    FRoutine->Call(Engine.Record());
    testing::TTestMandelbrot::Finals().clear();
  }

  // A variable of the formula after the run.
  template <class T>
  T Value(const std::string& name) {
    TVariableStorage* v = FrontEnd->GetVariableList().Find(name);
    EXPECT_NE(v, nullptr) << name;
    T value{};
    if (v) std::memcpy(&value, static_cast<char*>(FData) + BackEnd.InstanceAllocator().GetVariableOffset(v->Index()), sizeof value);
    return value;
  }
  // The back end of a class that the link built in the link context.
  TCompilerBackEnd& ClassBackEnd(const std::string& identifier) {
    TClassDeclaration* decl = FrontEnd->ClassList().Find(identifier);
    EXPECT_NE(decl, nullptr) << identifier;
    auto* context = static_cast<ICodeLinkContext*>(decl->GetContext(&LinkContext, Params));
    return dynamic_cast<TCompilerBackEnd&>(*context);
  }
  TClassDeclaration& Class(const std::string& identifier) { return *FrontEnd->ClassList().Find(identifier); }

  TConfig Config;
  TFormulaConstants Constants;
  TLinkContext LinkContext{Config, Constants, cftNone};
  testing::TRecordingSettingContext Settings;
  TCompilerBackEnd BackEnd{LinkContext, &Settings};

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
  void ReleaseData() {
    Engine.Finish();
    if (!FData) return;
    BackEnd.InstanceAllocator().FinalizeData(FData);
    FreeData(FData);
    FData = nullptr;
  }

  TVirtualAccount* FAccount;
  TVirtualEntryFile* FLibrary = nullptr;
  std::unique_ptr<TCompilerConfiguration> FKind = testing::CreateFormulaKind();

 public:
  testing::TTestEngine Engine;
  testing::TTestDocument Document;
  TParamList Params;
  TCompilerFrontEndPtr FrontEnd;

 private:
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

TEST(ClassLink, MethodsFieldsAndConstructorsRun) {
  TClassProgram program(kUseAll);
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
TEST(ClassLink, MethodTablesFollowTheVirtualNumbering) {
  TClassProgram program(kUseAll);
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

}  // namespace
}  // namespace zt
