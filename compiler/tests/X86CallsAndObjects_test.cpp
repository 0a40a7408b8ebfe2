// Generated code that calls compiled functions and methods and counts object references, emitted from byte code
// and run: functions, methods, internal constructors and entry routines are framed and linked into one block as
// the back end links them.

#include <sys/mman.h>

#include <gtest/gtest.h>
#include <valgrind/valgrind.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/runtime/CompiledObjects.h"
#include "compiler/LinkContext.h"
#include "compiler/x86/X86CodeGenerator.h"
#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "compiler/tests/support/FloatModes.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Functions.h"
#include "formula/language/SystemClass.h"
#include "formula/language/Variables.h"
#include "foundation/Color.h"
#include "values/HugeFloat.h"
#include "values/HugeProcessor.h"

namespace zt::x86_calls_and_objects {
namespace {

using test::GMode;
using test::kModes;
using test::TMode;
using test::TModeScope;
using testing::TTestClass;

constexpr int kHugeDecimals = 60;

struct TConfig : TFloatConfiguration {
  explicit TConfig(TMode mode) {
    SetPrecision(mode == TMode::Extended ? fpExtended : mode == TMode::Huge ? fpHuge : fpDouble);
    if (mode == TMode::Huge) SetDecimals(kHugeDecimals);
  }
};

// The variables of the test programs, at absolute addresses. Floats are double, long double in extended
// precision, and in arbitrary precision the address of a number (FloatVar picks).
struct TGlobals {
  double F[8];
  long double E[8];
  THugeFloatBase* H[8];
  std::int32_t I[8];
  bool B[8];
  void* O[8];
  alignas(16) TFloatColor C[4];
};
TGlobals G;

TMemoryLocation At(const void* p) { return {reinterpret_cast<std::intptr_t>(p), msGlobalData, {}}; }
TMemoryLocation FloatVar(int i) {
  return GMode == TMode::Extended ? At(&G.E[i]) : GMode == TMode::Huge ? At(&G.H[i]) : At(&G.F[i]);
}
TMemoryLocation IntVar(int i) { return At(&G.I[i]); }
TMemoryLocation BoolVar(int i) { return At(&G.B[i]); }
TMemoryLocation ObjectVar(int i) { return At(&G.O[i]); }
TMemoryLocation ColorVar(int i) { return At(&G.C[i]); }
TMemoryLocation Through(std::intptr_t offset) { return {offset, msIndirect, {}}; }
TMemoryLocation Own(std::intptr_t offset) { return {offset, msInstanceData, {}}; }
long double FloatResult(int i) { return GMode == TMode::Extended ? G.E[i] : G.F[i]; }
void SetFloat(int i, double value) { G.F[i] = value, G.E[i] = value; }

std::int32_t RefCount(void* obj) { return ObjectHeader(obj)->RefCount; }

// Resolves the calls of generated code: by function index, to an offset in the program's block or to an address
// anywhere.
class TLinkTargets : public ICodeLinkContext {
 public:
  std::map<std::int32_t, std::int32_t> Offsets;
  std::map<std::int32_t, const void*> Addresses;
  const TClassDeclaration* ThisClass = nullptr;  // nil: a formula entry's functions

  void FixupExternalRef(std::uint8_t* basePtr, std::uint8_t* longFixupSpace, const TExternalRef& ref) override {
    const auto address = Addresses.find(ref.Index);
    const void* target = address != Addresses.end() ? address->second : basePtr + Offsets.at(ref.Index);
    PlatformCodeGeneratorClass().FixupJumpDisplacement(basePtr, ref.Offset, target, longFixupSpace);
  }
  ICodeLinkContext* Ancestor() override { return nullptr; }
  TStorageAllocator* GetInstanceAllocator() override { return nullptr; }
  const TClassDeclaration* GetThisClass() override { return ThisClass; }
  void* const* GetVirtualMethodTable() override { return nullptr; }
};

// A declaration with arguments of the given types (named a0, a1, ...).
std::unique_ptr<TFunctionDeclaration> Declare(TVariableType result, const std::vector<TVariableType>& arguments,
                                              TFunctionFlags flags = {}) {
  auto decl = result == tyObject ? std::make_unique<TFunctionDeclaration>("f", TCodePosition{}, "Thing")
                                 : std::make_unique<TFunctionDeclaration>("f", TCodePosition{}, result);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    decl->Variables().Add(std::make_unique<TVariableStorage>("a" + std::to_string(i), TCodePosition{}, arguments[i]));
  }
  decl->SetFlags(flags);
  decl->EndDeclaration();
  return decl;
}

// Functions, methods and entry routines in one block of executable code, run with one record whose FormData is
// the entry routines' instance data. What compiled code leaves in the record is destroyed at the end.
class TProgram {
 public:
  explicit TProgram(TMode mode)
      : Mode(mode), Config(mode), Engine(Config), Block(Config), Instance(Config),
        Positions(ErrorManager().CreateErrorPosList("calls.zfm")) {
    Instance.Initialize(&NoVariables, -1);
    Engine.Record()->FormData = InstanceData;
  }
  ~TProgram() {
    Engine.Finish();
    if (Prepared) Instance.FinalizeData(InstanceData);
  }

  // The frame of a function, for its byte code's local locations.
  TStorageAllocator& Frame(TFunctionDeclaration& decl) {
    auto& frame = Frames[&decl];
    frame = std::make_unique<TStorageAllocator>(Config);
    frame->Initialize(&decl.Variables(), decl.ArgumentCount());
    return *frame;
  }
  TMemoryLocation Local(TFunctionDeclaration& decl, std::int32_t variable) {
    return {static_cast<std::intptr_t>(Frames.at(&decl)->GetVariableOffset(variable)), msLocalData, {}};
  }

  // A function with the arguments' types whose body the emitter writes (argument(i): the location of argument i),
  // returning the value the body leaves; linked through targets.
  using TBodyEmitter = std::function<void(TByteCodeList& code, const std::function<TMemoryLocation(int)>& argument)>;
  std::unique_ptr<TFunctionDeclaration> Define(TLinkTargets& targets, TVariableType result,
                                               const std::vector<TVariableType>& arguments, const TBodyEmitter& body) {
    auto decl = Declare(result, arguments);
    Frame(*decl);
    TByteCodeList code;
    body(code, [&](int i) { return Local(*decl, i); });
    code.AddJump(kReturnLabel);
    AddFunction(*decl, code, targets);
    return decl;
  }

  void AddFunction(TFunctionDeclaration& decl, TByteCodeList& code, TLinkTargets& targets) {
    TStorageAllocator& frame = *Frames.at(&decl);
    TRoutineAssembler& routine = Generate(code, frame);
    targets.Offsets[decl.Index()] = Block.AddFunctionProlog(&frame, routine.NonVolatileRegs(), routine.StackSize());
    Block.AddRoutine(&routine);
    Block.AddFunctionEpilog(&frame);
  }
  void AddConstructor(std::int32_t index, TStorageAllocator& fields, const void* methodTable, TLinkTargets& targets) {
    targets.Offsets[index] = Block.AddInternalConstructor(fields, methodTable);
  }
  // An entry routine framed as the engine runs one.
  std::int32_t AddEntry(TByteCodeList& code) {
    TRoutineAssembler& routine = Generate(code, Instance);
    Block.AlignTo16();
    const std::int32_t start = Block.RoutineIndex();
    Block.AddStartCode(routine.NonVolatileRegs(), routine.StackSize());
    Block.AddLoadDataCode(static_cast<std::int32_t>(offsetof(TCommonFractalVars, FormData)));
    Block.AddRoutine(&routine);
    Block.AddEndCode();
    Block.AddReturn();
    return start;
  }
  void Run(std::int32_t entry) {
    // The entries' temporaries get their numbers (arbitrary precision) once all code is generated.
    if (!Prepared) Instance.InitializeData(InstanceData, nullptr);
    Prepared = true;
    CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(Block.Routine() + entry), Engine.Record());
  }
  const void* Address(std::int32_t offset) { return Block.Routine() + offset; }
  PCommonFractalVars Record() { return Engine.Record(); }

  TMode Mode;
  TConfig Config;

 private:
  TRoutineAssembler& Generate(TByteCodeList& code, TStorageAllocator& storage) {
    TX86CodeGenerator generator(Config, &storage, cftNone, {Mode == TMode::SSE2, 0x1F});
    generator.SetErrorPosList(Positions.get());
    const std::int32_t before = storage.Count();
    generator.Generate(code);
    EXPECT_EQ(storage.FreeTempVariableCount(), storage.Count() - before) << "every temporary given back";
    Routines.push_back(generator.Routine().CloneAndReset());
    Routines.back()->Routine();  // locked: appended with its references
    return *Routines.back();
  }

  testing::TTestEngine Engine;
  TX86ExecutableCodeAssembler Block;
  TVariableList NoVariables;
  TStorageAllocator Instance;
  std::unique_ptr<TErrorPosList> Positions;
  std::map<const TFunctionDeclaration*, std::unique_ptr<TStorageAllocator>> Frames;
  std::vector<std::unique_ptr<TRoutineAssembler>> Routines;
  bool Prepared = false;
  alignas(16) std::uint8_t InstanceData[1024] = {};
};

// Objects of the tests: a float at offset 16 and an int at offset 32 behind the owner word.
constexpr std::intptr_t kFloatField = 16;
constexpr std::intptr_t kIntField = 32;
constexpr std::int32_t kObjectSize = 48;

void* NewObject(PCommonFractalVars record, double value, std::int32_t number = 0) {
  void* obj = TTestClass::Create(record, kObjectSize);
  auto* data = static_cast<std::uint8_t*>(obj);
  if (GMode == TMode::Extended) {
    const long double extended = value;
    std::memcpy(data + kFloatField, &extended, sizeof extended);
  } else {
    std::memcpy(data + kFloatField, &value, sizeof value);
  }
  std::memcpy(data + kIntField, &number, sizeof number);
  return obj;
}

std::string LastMessage() {
  const std::int32_t count = ErrorManager().Count();
  return count > 0 ? ErrorManager().GetMessage(count - 1).Text() : std::string();
}

TEST(X86CallsAndObjects, ArgumentsReachTheCalleesFrameAndValuesSurviveTheCall) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TProgram program(mode);
    TLinkTargets targets;
    // float Mix(float a, int n, bool b, object o, float c):
    //   t = a - c; if b then t = t * n; return t + o.field
    const auto mix = Declare(tyFloat, {tyFloat, tyInt, tyBool, tyObject, tyFloat});
    mix->Variables().Add(std::make_unique<TVariableStorage>("t", TCodePosition{}, tyFloat));
    program.Frame(*mix);
    auto local = [&](int v) { return program.Local(*mix, v); };
    TByteCodeList body;
    body.AddStatement({1, 0});
    body.AddPush(tyFloat, local(4));
    body.AddPush(tyFloat, local(0));
    body.AddBinaryOperator(boSubtract, tyFloat, tyFloat, tyFloat);
    body.AddPop(tyFloat, local(5));
    body.AddStatement({2, 0});
    const std::int32_t skip = body.RegisterLabel();
    body.AddPush(tyBool, local(2));
    body.AddConditionalJump(kNoLabel, skip);
    body.AddPush(tyInt, local(1));
    body.AddFunction(fnToFloat, 1, tyInt, tyFloat);
    body.AddPush(tyFloat, local(5));
    body.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
    body.AddPop(tyFloat, local(5));
    body.DefineLabel(skip);
    body.AddStatement({3, 0});
    body.AddPush(tyObject, local(3));
    body.AddPush(tyFloat, Through(kFloatField));
    body.AddPush(tyFloat, local(5));
    body.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    body.AddJump(kReturnLabel);
    program.AddFunction(*mix, body, targets);

    // F2 = Mix(F0, I0, B0, O0, F1) + F0 * F1: the product is live across the call.
    TByteCodeList entry;
    entry.AddStatement({5, 0});
    entry.AddPush(tyFloat, FloatVar(1));
    entry.AddPush(tyFloat, FloatVar(0));
    entry.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
    entry.AddPush(tyFloat, FloatVar(1));
    entry.AddPush(tyObject, ObjectVar(0));
    entry.AddPush(tyBool, BoolVar(0));
    entry.AddPush(tyInt, IntVar(0));
    entry.AddPush(tyFloat, FloatVar(0));
    entry.AddCall(*mix, &targets, {});  // a formula's function: called directly
    entry.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    entry.AddPop(tyFloat, FloatVar(2));
    const std::int32_t start = program.AddEntry(entry);

    G = {};
    G.O[0] = NewObject(program.Record(), 10.0);
    for (bool b : {false, true}) {
      SetFloat(0, 1.5);
      SetFloat(1, 0.25);
      G.I[0] = 3;
      G.B[0] = b;
      program.Run(start);
      const double t = b ? (1.5 - 0.25) * 3 : 1.5 - 0.25;
      EXPECT_EQ(FloatResult(2), t + 10.0 + 1.5 * 0.25) << b;
      EXPECT_EQ(RefCount(G.O[0]), 1) << "the callee released the reference it was given";
    }
    ReleaseObject(program.Record(), G.O[0]);
  }
}

// complex Scale(complex z, float f) = z * f and color Pick(float f, color c) = c, called with values from
// variables and with values computed on the spot.
TEST(X86CallsAndObjects, ComplexValuesAndColoursTravelBothWays) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TProgram program(mode);
    TLinkTargets targets, pickTargets;  // both functions have index 0
    const auto scale = program.Define(targets, tyComplex, {tyComplex, tyFloat}, [](auto& code, auto argument) {
      code.AddPush(tyFloat, argument(1));
      code.AddPush(tyComplex, argument(0));
      code.AddBinaryOperator(boMultiply, tyComplex, tyFloat, tyComplex);
    });
    const auto pick = program.Define(pickTargets, tyColor, {tyFloat, tyColor},
                                     [](auto& code, auto argument) { code.AddPush(tyColor, argument(1)); });

    // Z(F2, F3) = Scale(Z(F0, F1), F4) + Z(F0, F1); C1 = Pick(F4, C0)
    TByteCodeList e;
    e.AddPush(tyComplex, FloatVar(0));
    e.AddPush(tyFloat, FloatVar(4));
    e.AddPush(tyComplex, FloatVar(0));
    e.AddCall(*scale, &targets, {cfStatic});
    e.AddBinaryOperator(boAdd, tyComplex, tyComplex, tyComplex);
    e.AddPop(tyComplex, FloatVar(2));
    e.AddPush(tyColor, ColorVar(0));
    e.AddPush(tyFloat, FloatVar(4));
    e.AddCall(*pick, &pickTargets, {cfStatic});
    e.AddPop(tyColor, ColorVar(1));
    const std::int32_t start = program.AddEntry(e);
    G = {};
    SetFloat(0, 1.5);
    SetFloat(1, -2.0);
    SetFloat(4, 4.0);
    G.C[0] = {0.25f, 0.5f, 0.75f, 1.0f};
    program.Run(start);
    EXPECT_EQ(FloatResult(2), 7.5);
    EXPECT_EQ(FloatResult(3), -10.0);
    EXPECT_EQ(G.C[1].R, 0.25f);
    EXPECT_EQ(G.C[1].G, 0.5f);
    EXPECT_EQ(G.C[1].B, 0.75f);
    EXPECT_EQ(G.C[1].A, 1.0f);
  }
}

// In arbitrary precision the arguments are numbers of the record's pool, given back by the callee, and results
// come on the processor: float Sub(float a, float b) = a - b and complex Shift(complex z, float a) = z + a.
TEST(X86CallsAndObjects, ArbitraryPrecisionArgumentsAreNumbersOfThePool) {
  const TModeScope scope(TMode::Huge);
  TProgram program(TMode::Huge);
  TLinkTargets subTargets, shiftTargets;  // both functions have index 0
  const auto sub = program.Define(subTargets, tyFloat, {tyFloat, tyFloat}, [](auto& code, auto argument) {
    code.AddPush(tyFloat, argument(1));
    code.AddPush(tyFloat, argument(0));
    code.AddBinaryOperator(boSubtract, tyFloat, tyFloat, tyFloat);
  });
  const auto shift = program.Define(shiftTargets, tyComplex, {tyComplex, tyFloat}, [](auto& code, auto argument) {
    code.AddPush(tyFloat, argument(1));
    code.AddPush(tyComplex, argument(0));
    code.AddBinaryOperator(boAdd, tyComplex, tyFloat, tyComplex);
  });

  // F2 = Sub(F0, F1) * F1; Z(F4, F5) = Shift(Z(F0, F1), F6); print(Sub(F1, F0)); then F0 and F1 copied to F6 and F7
  TByteCodeList e;
  e.AddStatement({1, 0});
  e.AddPush(tyFloat, FloatVar(1));
  e.AddPush(tyFloat, FloatVar(1));
  e.AddPush(tyFloat, FloatVar(0));
  e.AddCall(*sub, &subTargets, {cfStatic});
  e.AddBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  e.AddPop(tyFloat, FloatVar(2));
  e.AddStatement({2, 0});
  e.AddPush(tyFloat, FloatVar(6));
  e.AddPush(tyComplex, FloatVar(0));
  e.AddCall(*shift, &shiftTargets, {cfStatic});
  e.AddPop(tyComplex, FloatVar(4));
  e.AddStatement({3, 0});
  e.AddPush(tyFloat, FloatVar(0));
  e.AddPush(tyFloat, FloatVar(1));
  e.AddCall(*sub, &subTargets, {cfStatic});
  e.AddFunction(fnPrint, 1, tyFloat, tyUnknown);
  e.AddPrintEnd({3, 0});
  e.AddStatement({4, 0});  // F6, F7 = F0, F1 by value
  e.AddMemOp(moPushRef, tyPointer, FloatVar(0));
  e.AddMemOp(moPushRef, tyPointer, FloatVar(6));
  e.AddFloatCopy(2);
  const std::int32_t start = program.AddEntry(e);

  std::vector<std::unique_ptr<THugeFloatBase>> numbers;
  G = {};
  for (int i = 0; i < 8; ++i) {
    numbers.push_back(std::make_unique<THugeFloatBase>(kHugeDecimals));
    G.H[i] = numbers.back().get();
  }
  G.H[0]->SetFloat(2.5L);
  G.H[1]->SetFloat(0.75L);
  G.H[6]->SetFloat(4.0L);
  auto* record = reinterpret_cast<PHugeFractalVars>(program.Record());
  const std::int32_t poolIndex = record->LocalVarIndex;
  ErrorManager().ClearRunTimeMessages();
  program.Run(start);
  EXPECT_EQ(G.H[2]->GetFloat(), 1.75L * 0.75L);
  EXPECT_EQ(G.H[4]->GetFloat(), 6.5L);
  EXPECT_EQ(G.H[5]->GetFloat(), 0.75L);
  EXPECT_EQ(record->LocalVarIndex, poolIndex) << "every number of the pool given back";
  EXPECT_EQ(program.Record()->Processor->Depth(), 0);
  EXPECT_EQ(G.H[6]->GetFloat(), 2.5L);
  EXPECT_EQ(G.H[7]->GetFloat(), 0.75L);
  EXPECT_NE(G.H[6], G.H[0]) << "copied into the numbers, not their addresses";
  ASSERT_EQ(ErrorManager().Count(), 1);
  EXPECT_EQ(LastMessage(), "-1.75");
  ErrorManager().ClearRunTimeMessages();
}

// Sixteen values computed before a call and added up after it: the call's volatile registers, every SSE register
// and the x87 stack are saved around it and reloaded.
TEST(X86CallsAndObjects, ValuesLiveAcrossACallComeBack) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TProgram program(mode);
    TLinkTargets targets;
    const auto seven = program.Define(targets, tyInt, {}, [](auto& code, auto) { code.AddPushInt(7, tyInt); });

    // I7 = 7 + I6² + ... + I0²; F7 = F6² + ... + F0², the squares made before the call.
    TByteCodeList e;
    for (int i = 0; i < 7; ++i) {
      e.AddPush(tyFloat, FloatVar(i));
      e.AddFunction(fnSqr, 1, tyFloat, tyFloat);
    }
    for (int i = 0; i < 7; ++i) {
      e.AddPush(tyInt, IntVar(i));
      e.AddFunction(fnSqr, 1, tyInt, tyInt);
    }
    e.AddCall(*seven, &targets, {cfStatic});
    for (int i = 0; i < 7; ++i) e.AddBinaryOperator(boAdd, tyInt, tyInt, tyInt);
    e.AddPop(tyInt, IntVar(7));
    for (int i = 0; i < 6; ++i) e.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    e.AddPop(tyFloat, FloatVar(7));
    const std::int32_t start = program.AddEntry(e);
    G = {};
    std::int32_t ints = 7;
    double floats = 0;
    for (int i = 0; i < 7; ++i) {
      G.I[i] = i + 2;
      SetFloat(i, i + 0.5);
      ints += (i + 2) * (i + 2);
      floats += (i + 0.5) * (i + 0.5);
    }
    program.Run(start);
    EXPECT_EQ(G.I[7], ints);
    EXPECT_EQ(FloatResult(7), floats);
  }
}

// Assigned, passed, returned, dropped, read through and carried by a conditional value, ten times over: every
// count ends where it started, and an object assigned to its only variable survives.
TEST(X86CallsAndObjects, ReferencesCountedInLoopsEndWhereTheyStarted) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TProgram program(mode);
    TLinkTargets targets;
    // object Keep(object o, int n): return o
    const auto keep = program.Define(targets, tyObject, {tyObject, tyInt},
                                     [](auto& code, auto argument) { code.AddPush(tyObject, argument(0)); });

    TByteCodeList e;
    const std::int32_t top = e.RegisterLabel(), done = e.RegisterLabel();
    auto callKeep = [&](int object) {
      e.AddPush(tyInt, IntVar(0));
      e.AddPush(tyObject, ObjectVar(object));
      e.AddCall(*keep, &targets, {cfStatic});
    };
    e.DefineLabel(top);
    e.AddStatement({2, 0});  // while I0 < 10
    e.AddPushInt(10, tyInt);
    e.AddPush(tyInt, IntVar(0));
    e.AddBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
    e.AddConditionalJump(kNoLabel, done);
    e.AddStatement({3, 0});  // O1 = O0
    e.AddPush(tyObject, ObjectVar(0));
    e.AddPop(tyObject, ObjectVar(1));
    e.AddStatement({4, 0});  // O2 = Keep(O0, I0)
    callKeep(0);
    e.AddPop(tyObject, ObjectVar(2));
    e.AddStatement({5, 0});  // Keep(O1, I0)
    callKeep(1);
    e.AddPop(tyObject);
    e.AddStatement({6, 0});  // F0 = F0 + Keep(O0, I0).field
    e.AddPush(tyFloat, FloatVar(0));
    callKeep(0);
    e.AddPush(tyFloat, Through(kFloatField));
    e.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    e.AddPop(tyFloat, FloatVar(0));
    e.AddStatement({7, 0});  // O3 = nil
    e.AddPushNull();
    e.AddPop(tyObject, ObjectVar(3));
    e.AddStatement({8, 0});  // O5 = O5
    e.AddPush(tyObject, ObjectVar(5));
    e.AddSaveTop(tyObject, ObjectVar(5));
    e.AddPop(tyObject);
    e.AddStatement({9, 0});  // O4 = B0 ? Keep(O0, I0) : nil, with I1 = (O4 == O0)
    const std::int32_t otherwise = e.RegisterLabel(), join = e.RegisterLabel();
    e.AddPush(tyBool, BoolVar(0));
    e.AddConditionalJump(kNoLabel, otherwise);
    callKeep(0);
    e.AddJump(join);
    e.DefineLabel(otherwise);
    e.AddPushNull();
    e.DefineLabel(join);
    e.AddSaveTop(tyObject, ObjectVar(4));
    e.AddPush(tyObject, ObjectVar(0));
    e.AddBinaryOperator(boBoolEqual, tyObject, tyObject, tyBool);
    e.AddPop(tyBool, BoolVar(1));
    e.AddStatement({10, 0});  // B0 = not B0; I0 = I0 + 1
    e.AddPush(tyBool, BoolVar(0));
    e.AddUnaryOperator(uoBoolNot, tyBool, tyBool);
    e.AddPop(tyBool, BoolVar(0));
    e.AddPushInt(1, tyInt);
    e.AddPush(tyInt, IntVar(0));
    e.AddBinaryOperator(boAdd, tyInt, tyInt, tyInt);
    e.AddPop(tyInt, IntVar(0));
    e.AddJump(top);
    e.DefineLabel(done);
    const std::int32_t start = program.AddEntry(e);

    G = {};
    TTestClass::Reset();
    void* shared = NewObject(program.Record(), 0.5);
    void* dropped = NewObject(program.Record(), 0.0);
    void* alone = NewObject(program.Record(), 0.0);
    G.O[0] = shared;
    G.O[3] = dropped;  // its only reference goes with the first assignment of nil
    G.O[5] = alone;
    G.B[0] = true;
    program.Run(start);
    EXPECT_EQ(G.I[0], 10);
    EXPECT_EQ(FloatResult(0), 5.0);
    EXPECT_EQ(G.O[1], shared);
    EXPECT_EQ(G.O[2], shared);
    EXPECT_EQ(G.O[3], nullptr);
    EXPECT_EQ(G.O[4], nullptr) << "the last pass took the nil branch";
    EXPECT_FALSE(G.B[1]);
    EXPECT_EQ(G.O[5], alone);
    EXPECT_EQ(RefCount(shared), 3) << "O0, O1 and O2";
    EXPECT_EQ(RefCount(alone), 1);
    ASSERT_EQ(TTestClass::Destructions().size(), 1u);
    EXPECT_EQ(TTestClass::Destructions()[0].Object, dropped);
    // The pass with the Keep branch leaves O4 holding a reference of its own.
    G.I[0] = 9;
    G.B[0] = true;
    program.Run(start);
    EXPECT_EQ(G.O[4], shared);
    EXPECT_TRUE(G.B[1]);
    EXPECT_EQ(RefCount(shared), 4);
    for (void* obj : {G.O[0], G.O[1], G.O[2], G.O[4], G.O[5]}) ReleaseObject(program.Record(), obj);
    EXPECT_EQ(TTestClass::Destructions().size(), 3u);
  }
}

// Random programs of assignments, calls, drops, reads through returned references and conditional values over
// four object variables, against a model that counts each object's references: the counts, the variables and
// the destroyed objects agree after every program.
TEST(X86CallsAndObjects, RandomReferenceProgramsAgreeWithTheModel) {
  constexpr int kVariables = 4, kObjects = 3, kStatements = 40;
  std::mt19937 random(4711);
  for (int round = 0; round < 12; ++round) {
    const TModeScope scope(kModes[round % 3], ", round " + std::to_string(round));
    TProgram program(GMode);
    TLinkTargets targets;
    // object Keep(object o): return o
    const auto keep = program.Define(targets, tyObject, {tyObject},
                                     [](auto& code, auto argument) { code.AddPush(tyObject, argument(0)); });

    // The model: which object each variable holds (-1: nil) and each object's count (the test holds one).
    std::vector<int> holds(kVariables, -1);
    std::vector<int> counts(kObjects, 1);
    for (int v = 0; v < kObjects; ++v) {
      holds[static_cast<std::size_t>(v)] = v;
      ++counts[static_cast<std::size_t>(v)];
    }
    const bool condition = round % 2 == 0;
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto assign = [&](int target, int object) {
      if (object >= 0) ++counts[static_cast<std::size_t>(object)];
      if (const int old = holds[static_cast<std::size_t>(target)]; old >= 0) --counts[static_cast<std::size_t>(old)];
      holds[static_cast<std::size_t>(target)] = object;
    };
    TByteCodeList e;
    auto callKeep = [&](int source) {
      e.AddPush(tyObject, ObjectVar(source));
      e.AddCall(*keep, &targets, {});
    };
    double fieldSum = 0;
    for (int statement = 0; statement < kStatements; ++statement) {
      e.AddStatement({statement, 0});
      const int target = pick(kVariables), source = pick(kVariables), other = pick(kVariables);
      switch (pick(6)) {
        case 0:  // target = source
          e.AddPush(tyObject, ObjectVar(source));
          e.AddPop(tyObject, ObjectVar(target));
          assign(target, holds[static_cast<std::size_t>(source)]);
          break;
        case 1:  // target = nil
          e.AddPushNull();
          e.AddPop(tyObject, ObjectVar(target));
          assign(target, -1);
          break;
        case 2:  // target = Keep(source)
          callKeep(source);
          e.AddPop(tyObject, ObjectVar(target));
          assign(target, holds[static_cast<std::size_t>(source)]);
          break;
        case 3:  // Keep(source), dropped
          callKeep(source);
          e.AddPop(tyObject);
          break;
        case 4:  // F0 = F0 + Keep(source).field, through a reference released at the statement's end
          if (holds[static_cast<std::size_t>(source)] < 0) break;
          e.AddPush(tyFloat, FloatVar(0));
          callKeep(source);
          e.AddPush(tyFloat, Through(kFloatField));
          e.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
          e.AddPop(tyFloat, FloatVar(0));
          fieldSum += 0.5 * (holds[static_cast<std::size_t>(source)] + 1);
          break;
        default: {  // target = B0 ? source : Keep(other)
          const std::int32_t otherwise = e.RegisterLabel(), join = e.RegisterLabel();
          e.AddPush(tyBool, BoolVar(0));
          e.AddConditionalJump(kNoLabel, otherwise);
          e.AddPush(tyObject, ObjectVar(source));
          e.AddJump(join);
          e.DefineLabel(otherwise);
          callKeep(other);
          e.DefineLabel(join);
          e.AddPop(tyObject, ObjectVar(target));
          assign(target, holds[static_cast<std::size_t>(condition ? source : other)]);
        }
      }
    }
    const std::int32_t start = program.AddEntry(e);
    G = {};
    TTestClass::Reset();
    std::vector<void*> objects;
    for (int i = 0; i < kObjects; ++i) {
      objects.push_back(NewObject(program.Record(), 0.5 * (i + 1)));
      ObjectHeader(objects.back())->RefCount = 2;  // the test's and its variable's
      G.O[i] = objects.back();
    }
    G.B[0] = condition;
    program.Run(start);
    EXPECT_EQ(FloatResult(0), fieldSum);
    for (int v = 0; v < kVariables; ++v) {
      const int object = holds[static_cast<std::size_t>(v)];
      EXPECT_EQ(G.O[v], object < 0 ? nullptr : objects[static_cast<std::size_t>(object)]) << "variable " << v;
    }
    for (int i = 0; i < kObjects; ++i) {
      EXPECT_EQ(RefCount(objects[static_cast<std::size_t>(i)]), counts[static_cast<std::size_t>(i)]) << "object " << i;
    }
    EXPECT_TRUE(TTestClass::Destructions().empty()) << "the test's own references keep every object";
    for (int v = 0; v < kVariables; ++v) ReleaseObject(program.Record(), G.O[v]);
    for (void* obj : objects) ReleaseObject(program.Record(), obj);
    EXPECT_EQ(TTestClass::Destructions().size(), static_cast<std::size_t>(kObjects)) << "and nothing else does";
  }
}

// Two classes: B derives from A and overrides Get. Objects are made by the internal constructor and the user
// constructor, methods are called virtually with the object in r15, and a temporary object is released after the
// call that used it.
TEST(X86CallsAndObjects, MethodsRunOnTheirObjectAndVirtualCallsFindTheOverride) {
  GMode = TMode::SSE2;
  TProgram program(TMode::SSE2);
  TSystemObjectClass someClass;
  TLinkTargets a, b;
  a.ThisClass = b.ThisClass = &someClass;
  TFunctionList functions;
  auto constructor = std::make_unique<TFunctionDeclaration>("", TCodePosition{}, "A");
  constructor->SetFlags({ffConstructor});
  TFunctionDeclaration& create = *constructor;
  functions.Add(std::move(constructor));
  auto destructor = Declare(tyUnknown, {}, {ffDestructor});
  functions.Add(std::move(destructor));
  auto getDecl = Declare(tyInt, {});
  TFunctionDeclaration& get = *getDecl;
  functions.Add(std::move(getDecl));
  auto initDecl = Declare(tyUnknown, {tyInt}, {ffUserConstructor});
  TFunctionDeclaration& init = *initDecl;
  functions.Add(std::move(initDecl));
  ASSERT_EQ(get.VirtualIndex(), 1);
  ASSERT_EQ(init.VirtualIndex(), 2);

  // Method tables as the back end lays them out: the ancestor's table, the class id, then the virtual methods.
  void* tableA[5] = {nullptr, nullptr, const_cast<void*>(TTestClass::MethodTable()[0]), nullptr, nullptr};
  void* tableB[5] = {&tableA[2], nullptr, const_cast<void*>(TTestClass::MethodTable()[0]), nullptr, nullptr};
  TVariableList fieldList;
  fieldList.Add(std::make_unique<TVariableStorage>("k", TCodePosition{}, tyInt));
  TStorageAllocator fields(program.Config);
  fields.Initialize(&fieldList, -1);
  const std::intptr_t k = fields.GetVariableOffset(0);
  program.AddConstructor(create.Index(), fields, &tableA[2], a);
  program.AddConstructor(create.Index(), fields, &tableB[2], b);

  // A.Get: return k; B.Get: return k * 100; Init(v): k = v.
  auto method = [&](int multiplier) {
    TByteCodeList code;
    if (multiplier != 1) code.AddPushInt(multiplier, tyInt);
    code.AddPush(tyInt, Own(k));
    if (multiplier != 1) code.AddBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
    code.AddJump(kReturnLabel);
    return code;
  };
  program.Frame(get);
  TByteCodeList getA = method(1), getB = method(100);
  TLinkTargets getBTargets;
  program.AddFunction(get, getA, a);
  program.AddFunction(get, getB, getBTargets);
  program.Frame(init);
  TByteCodeList initCode;
  initCode.AddPush(tyInt, program.Local(init, 0));
  initCode.AddPop(tyInt, Own(k));
  program.AddFunction(init, initCode, a);

  const TByteCodeCallFlags onObject{cfLoadThisPtr};
  const TByteCodeCallFlags userConstructor{cfLoadThisPtr, cfUserConstructor};
  TByteCodeList e;
  auto make = [&](TLinkTargets& cls, int value) {
    e.AddCall(create, &cls, {});
    e.AddPushInt(value, tyInt);
    e.AddCall(init, &cls, userConstructor);
  };
  e.AddStatement({1, 0});  // O0 = new A(7); O1 = new B(9)
  make(a, 7);
  e.AddPop(tyObject, ObjectVar(0));
  make(b, 9);
  e.AddPop(tyObject, ObjectVar(1));
  e.AddStatement({2, 0});  // I0 = O0.Get(); I1 = O1.Get()
  e.AddPush(tyObject, ObjectVar(0));
  e.AddCall(get, &a, onObject);
  e.AddPop(tyInt, IntVar(0));
  e.AddPush(tyObject, ObjectVar(1));
  e.AddCall(get, &a, onObject);
  e.AddPop(tyInt, IntVar(1));
  e.AddStatement({3, 0});  // I2 = new B(5).Get(): the object goes with the call
  make(b, 5);
  e.AddCall(get, &b, onObject);
  e.AddPop(tyInt, IntVar(2));
  e.AddStatement({4, 0});  // O2 = cast(O1, A); O3 = cast(O0, B)
  e.AddPushPointer(&tableA[2]);
  e.AddPush(tyObject, ObjectVar(1));
  e.AddFunction(fnCast, 2, tyObject, tyObject);
  e.AddPop(tyObject, ObjectVar(2));
  e.AddPushPointer(&tableB[2]);
  e.AddPush(tyObject, ObjectVar(0));
  e.AddFunction(fnCast, 2, tyObject, tyObject);
  e.AddPop(tyObject, ObjectVar(3));
  const std::int32_t start = program.AddEntry(e);

  tableA[3] = const_cast<void*>(program.Address(a.Offsets.at(get.Index())));
  tableB[3] = const_cast<void*>(program.Address(getBTargets.Offsets.at(get.Index())));
  tableA[4] = tableB[4] = const_cast<void*>(program.Address(a.Offsets.at(init.Index())));
  G = {};
  TTestClass::Reset();
  program.Run(start);
  EXPECT_EQ(G.I[0], 7);
  EXPECT_EQ(G.I[1], 900);
  EXPECT_EQ(G.I[2], 500);
  ASSERT_NE(G.O[0], nullptr);
  ASSERT_NE(G.O[1], nullptr);
  EXPECT_EQ(ObjectHeader(G.O[0])->MethodTable, &tableA[2]);
  EXPECT_EQ(ObjectHeader(G.O[1])->MethodTable, &tableB[2]);
  ASSERT_EQ(TTestClass::Destructions().size(), 1u) << "the temporary B";
  EXPECT_EQ(G.O[2], G.O[1]) << "a B is an A";
  EXPECT_EQ(G.O[3], nullptr) << "an A is no B";
  EXPECT_EQ(RefCount(G.O[0]), 1);
  EXPECT_EQ(RefCount(G.O[1]), 2);
  for (int i : {0, 1, 2}) ReleaseObject(program.Record(), G.O[i]);
  EXPECT_EQ(TTestClass::Destructions().size(), 3u);
}

TEST(X86CallsAndObjects, ReadingThroughNilReportsAtTheStatementAndEndsThePixel) {
  if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "valgrind does not hand faults of generated code to the program";
  GMode = TMode::SSE2;
  TProgram program(TMode::SSE2);
  TLinkTargets targets;
  const auto method = program.Define(targets, tyInt, {}, [](auto& code, auto) { code.AddPushInt(1, tyInt); });

  // I0 = O0.Method() at (4, 2); I1 = O0.k at (6, 8); each followed by I2 = 1.
  auto entry = [&](bool call) {
    TByteCodeList e;
    e.AddStatement(call ? TCodePosition{4, 2} : TCodePosition{6, 8});
    e.AddPush(tyObject, ObjectVar(0));
    if (call) {
      e.AddCall(*method, &targets, {cfLoadThisPtr, cfStatic});
    } else {
      e.AddPush(tyInt, Through(kIntField));
    }
    e.AddPop(tyInt, IntVar(call ? 0 : 1));
    e.AddStatement({7, 0});
    e.AddPushInt(1, tyInt);
    e.AddPop(tyInt, IntVar(2));
    return program.AddEntry(e);
  };
  const std::int32_t viaCall = entry(true), viaField = entry(false);
  for (const auto& [start, position] : {std::pair{viaCall, TCodePosition{4, 2}}, {viaField, TCodePosition{6, 8}}}) {
    G = {};
    ErrorManager().ClearRunTimeMessages();
    program.Run(start);
    EXPECT_EQ(G.I[2], 0) << "the rest of the pixel's calculation is skipped";
    ASSERT_EQ(ErrorManager().Count(), 1);
    const TCompilerMessage message = ErrorManager().GetMessage(0);
    EXPECT_EQ(message.RunTimeError(), TRunTimeError::reNullObjectReferenceAccess);
    EXPECT_EQ(message.Position(), position);
  }
  // With an object both run through.
  G = {};
  G.O[0] = NewObject(program.Record(), 0.0, 12);
  program.Run(viaCall);
  program.Run(viaField);
  EXPECT_EQ(G.I[0], 1);
  EXPECT_EQ(G.I[1], 12);
  EXPECT_EQ(G.I[2], 1);
  ReleaseObject(program.Record(), G.O[0]);
  ErrorManager().ClearRunTimeMessages();
}

TEST(X86CallsAndObjects, PrintCollectsTheValuesOfAStatement) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TProgram program(mode);
    TByteCodeList e;
    e.AddStatement({2, 4});
    e.AddPushString("i=");
    e.AddFunction(fnPrint, 1, tyString, tyUnknown);
    e.AddPush(tyInt, IntVar(0));
    e.AddFunction(fnPrint, 1, tyInt, tyUnknown);
    e.AddPushString(" f=");
    e.AddFunction(fnPrint, 1, tyString, tyUnknown);
    e.AddPush(tyFloat, FloatVar(1));
    e.AddPush(tyFloat, FloatVar(0));
    e.AddBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
    e.AddFunction(fnPrint, 1, tyFloat, tyUnknown);
    e.AddPushString(" less=");
    e.AddFunction(fnPrint, 1, tyString, tyUnknown);
    e.AddPushInt(5, tyInt);
    e.AddPush(tyInt, IntVar(0));
    e.AddBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
    e.AddFunction(fnPrint, 1, tyBool, tyUnknown);
    e.AddPushString(" o=");
    e.AddFunction(fnPrint, 1, tyString, tyUnknown);
    e.AddPush(tyObject, ObjectVar(0));
    e.AddFunction(fnPrint, 1, tyObject, tyUnknown);
    e.AddPushString(" z=");
    e.AddFunction(fnPrint, 1, tyString, tyUnknown);
    e.AddPush(tyComplex, FloatVar(2));
    e.AddFunction(fnPrint, 1, tyComplex, tyUnknown);
    e.AddPrintEnd({2, 4});
    const std::int32_t start = program.AddEntry(e);
    G = {};
    G.I[0] = 3;
    SetFloat(0, 2.0);
    SetFloat(1, 0.5);
    SetFloat(2, 1.25);
    SetFloat(3, -4.0);
    ErrorManager().ClearRunTimeMessages();
    program.Run(start);
    ASSERT_EQ(ErrorManager().Count(), 1);
    EXPECT_EQ(LastMessage(), "i=3 f=2.5 less=true o=0 z=(1.25, -4)");
    EXPECT_EQ(ErrorManager().GetMessage(0).Position(), (TCodePosition{2, 4}));
    ErrorManager().ClearRunTimeMessages();
  }
}

TEST(X86CallsAndObjects, MemoryAndFloatCopiesMoveWholeArrays) {
  for (TMode mode : kModes) {
    const TModeScope scope(mode);
    TProgram program(mode);
    TByteCodeList e;
    e.AddMemOp(moPushRef, tyPointer, IntVar(0));  // the source below
    e.AddMemOp(moPushRef, tyPointer, IntVar(4));
    e.AddMemCopy(3 * sizeof(std::int32_t));
    e.AddMemOp(moPushRef, tyPointer, FloatVar(0));
    e.AddMemOp(moPushRef, tyPointer, FloatVar(4));
    e.AddFloatCopy(3);
    const std::int32_t start = program.AddEntry(e);
    G = {};
    for (int i = 0; i < 4; ++i) {
      G.I[i] = i + 1;
      SetFloat(i, i + 0.5);
    }
    program.Run(start);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(G.I[4 + i], i + 1);
      EXPECT_EQ(FloatResult(4 + i), i + 0.5);
    }
    EXPECT_EQ(G.I[7], 0);
    EXPECT_EQ(FloatResult(7), 0.0);
  }
}

// A compiled function that lies more than 2 GiB away from its caller is reached through a 16-byte stub at the end
// of the caller's block.
TEST(X86CallsAndObjects, CallsBeyondTwoGigabytesGoThroughALongJumpStub) {
  GMode = TMode::SSE2;
  TProgram program(TMode::SSE2);
  TLinkTargets targets;
  const auto far = Declare(tyInt, {});
  TByteCodeList e;
  e.AddCall(*far, &targets, {cfStatic});
  e.AddPop(tyInt, IntVar(0));
  const std::int32_t start = program.AddEntry(e);

  // mov eax, 42; ret: a function that needs no frame, mapped 64 GiB from the block.
  const std::uint8_t code[] = {0xB8, 0x2A, 0x00, 0x00, 0x00, 0xC3};
  constexpr std::uintptr_t kDistance = std::uintptr_t{64} << 30;
  const auto near = reinterpret_cast<std::uintptr_t>(&G);
  void* page = MAP_FAILED;
  for (std::uintptr_t hint : {near + kDistance, near - kDistance, std::uintptr_t{0}}) {
    page = mmap(reinterpret_cast<void*>(hint), 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) break;
  }
  ASSERT_NE(page, MAP_FAILED);
  std::memcpy(page, code, sizeof code);
  ASSERT_EQ(mprotect(page, 4096, PROT_READ | PROT_EXEC), 0);
  targets.Addresses[far->Index()] = page;

  G = {};
  program.Run(start);
  const auto distance = reinterpret_cast<std::intptr_t>(page) - reinterpret_cast<std::intptr_t>(program.Address(0));
  munmap(page, 4096);
  if (distance > -(std::intptr_t{1} << 31) && distance < (std::intptr_t{1} << 31)) {
    GTEST_SKIP() << "no memory far enough from the code";
  }
  EXPECT_EQ(G.I[0], 42);
}

}  // namespace
}  // namespace zt::x86_calls_and_objects
