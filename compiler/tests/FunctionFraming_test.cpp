// Frames of compiled functions, internal constructors and destructors, and forwarders, emitted and run.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <valgrind/valgrind.h>

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/StorageAllocator.h"
#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "compiler/tests/Binutils.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Variables.h"
#include "foundation/Color.h"

namespace zt {
namespace {

constexpr std::int32_t kFormDataOffset = 312;
constexpr std::int64_t kScratchResult = 16;  // where the test routines leave rax in the record

TX86MemRef At(TX86Register base, std::int64_t offset) { return TX86MemRef::Base(base, offset); }

std::vector<std::string> Listing(const TX86ExecutableCodeAssembler& a, std::int32_t from, std::int32_t to) {
  std::vector<std::string> texts;
  // Addresses differ from run to run: a jump keeps its mnemonic, a 64-bit move its destination.
  for (const auto& instruction : test::DisassembleBlock(test::TBytes(a.Code() + from, a.Code() + to))) {
    const std::string& text = instruction.Text;
    if (text.rfind("jmp", 0) == 0)
      texts.push_back("jmp");
    else if (text.rfind("movabs", 0) == 0)
      texts.push_back(text.substr(0, text.find(',') + 1));
    else
      texts.push_back(text);
  }
  return texts;
}

// A routine as the engine enters it: r14 the record, r15 its FormData; Body runs between, and rax is left in
// the record's scratch area.
template <typename TBody>
std::int32_t AddTestRoutine(TX86ExecutableCodeAssembler& a, std::int32_t outgoing, TBody body) {
  a.AlignTo16();
  const std::int32_t start = a.RoutineIndex();
  a.AddStartCode({}, outgoing);
  a.AddLoadDataCode(kFormDataOffset);
  body();
  a.Assembler().Add_MOV_M_R(xsNative, At(x86::r14, kScratchResult), x86::rax);
  a.AddEndCode();
  a.AddReturn();
  return start;
}

// Calls the function at Target from the write position (a 32-bit call inside the block).
void CallInBlock(TX86ExecutableCodeAssembler& a, std::int32_t target) {
  a.Assembler().Add_CALL_I(target - a.RoutineIndex());
}

std::int64_t RunAndResult(TX86ExecutableCodeAssembler& a, std::int32_t entry, testing::TTestEngine& engine) {
  CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(a.Routine() + entry), engine.Record());
  std::int64_t result;
  std::memcpy(&result, engine.Record()->ScratchSpace + kScratchResult, 8);
  return result;
}

// ---- forwarders

struct TCall {
  void* Self;
  std::int64_t Arguments[3];
  const void* Extra;
};
TCall gCall;

// An integer argument travels in the low half of a register; the upper half is not its own.
std::int64_t ZT_MSABI OneArgument(void* self, std::int32_t a) {
  gCall = {self, {a, 0, 0}, nullptr};
  return a + 1;
}
std::int64_t ZT_MSABI ThreeArguments(void* self, std::int64_t a, std::int64_t b, std::int64_t c) {
  gCall = {self, {a, b, c}, nullptr};
  return a * 100 + b * 10 + c;
}
std::int64_t ZT_MSABI UserConstructor(void* self, const void* context) {
  gCall = {self, {0, 0, 0}, context};
  return 5;
}
void ZT_MSABI ColorOfTwo(void* self, std::int64_t a, std::int64_t b, TFloatColor* result) {
  gCall = {self, {a, b, 0}, result};
  *result = {static_cast<float>(a), static_cast<float>(b), 0.5f, 1.0f};
}

TEST(FunctionFraming, ForwardersLoadTheCallersArguments) {
  struct TCase {
    const char* Name;
    TForwarderSignature Signature;
    std::vector<std::string> Expected;
  };
  const TCase cases[] = {
      {"one 8-byte argument", {{tyFloat}, false, false}, {"mov rdx,QWORD PTR [rsp+0x30]", "mov rcx,r15", "jmp"}},
      {"one integer", {{tyInt}, false, false}, {"mov rdx,QWORD PTR [rsp+0x34]", "mov rcx,r15", "jmp"}},
      {"three", {{tyInt, tyFloat, tyInt}, false, false},
       {"mov rdx,QWORD PTR [rsp+0x44]", "mov r8,QWORD PTR [rsp+0x38]", "mov r9,QWORD PTR [rsp+0x34]", "mov rcx,r15",
        "jmp"}},
      {"user constructor", {{}, true, false}, {"movabs rdx,", "mov rcx,r15", "jmp"}},
      {"colour of two", {{tyFloat, tyFloat}, false, true},
       {"mov rdx,QWORD PTR [rsp+0x30]", "mov r8,QWORD PTR [rsp+0x28]", "lea r9,[rsp+0x38]", "mov rcx,r15", "jmp"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFloatConfiguration config;
    TX86ExecutableCodeAssembler a(config);
    a.AddForwarder(reinterpret_cast<const void*>(&OneArgument), c.Signature, &gCall);
    EXPECT_EQ(Listing(a, 0, a.RoutineSize()), c.Expected);
  }
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  EXPECT_THROW(a.AddForwarder(nullptr, {{tyInt, tyInt, tyInt}, false, true}, nullptr), EInternalCompilerError);
}

TEST(FunctionFraming, ForwardersCallNativeMethodsWithTheObjectAndArguments) {
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  auto& x = a.Assembler();
  const std::int32_t one = a.AddForwarder(reinterpret_cast<const void*>(&OneArgument), {{tyInt}, false, false}, nullptr);
  const std::int32_t three = a.AddForwarder(reinterpret_cast<const void*>(&ThreeArguments),
                                            {{tyFloat, tyFloat, tyFloat}, false, false}, nullptr);
  static const int kContext = 0;
  const std::int32_t constructor =
      a.AddForwarder(reinterpret_cast<const void*>(&UserConstructor), {{}, true, false}, &kContext);
  const std::int32_t color =
      a.AddForwarder(reinterpret_cast<const void*>(&ColorOfTwo), {{tyFloat, tyFloat}, false, true}, nullptr);

  // Compiled callers put argument j at [rsp + b - s_j], the first highest; a colour result lies at [rsp + b].
  const std::int32_t callOne = AddTestRoutine(a, 48, [&] {
    x.Add_MOV_M_I(xs32Bit, At(x86::rsp, 48 - 4), 41);
    CallInBlock(a, one);
  });
  const std::int32_t callThree = AddTestRoutine(a, 64, [&] {
    x.Add_MOV_M_I(xsNative, At(x86::rsp, 64 - 8), 1);
    x.Add_MOV_M_I(xsNative, At(x86::rsp, 64 - 16), 2);
    x.Add_MOV_M_I(xsNative, At(x86::rsp, 64 - 24), 3);
    CallInBlock(a, three);
  });
  const std::int32_t callConstructor = AddTestRoutine(a, 32, [&] { CallInBlock(a, constructor); });
  const std::int32_t callColor = AddTestRoutine(a, 64, [&] {
    x.Add_MOV_M_I(xsNative, At(x86::rsp, 48 - 8), 7);
    x.Add_MOV_M_I(xsNative, At(x86::rsp, 48 - 16), 9);
    CallInBlock(a, color);
    x.Add_LEA_R_M(xsNative, x86::rax, At(x86::rsp, 48));  // the result area
    x.Add_MOV_R_M(xsNative, x86::rax, At(x86::rax, 0));  // red and green
  });
  testing::TTestEngine engine(fpDouble);
  int object = 0;
  engine.Record()->FormData = &object;

  EXPECT_EQ(RunAndResult(a, callOne, engine), 42);
  EXPECT_EQ(gCall.Self, &object);
  EXPECT_EQ(RunAndResult(a, callThree, engine), 123);
  EXPECT_EQ(RunAndResult(a, callConstructor, engine), 5);
  EXPECT_EQ(gCall.Extra, &kContext);
  const std::int64_t redGreen = RunAndResult(a, callColor, engine);
  float channels[2];
  std::memcpy(channels, &redGreen, 8);
  EXPECT_EQ(channels[0], 7.0f);
  EXPECT_EQ(channels[1], 9.0f);
}

// ---- variables, constructors and destructors

// A variable list with one variable per type, named v0, v1 and so on; Dynamic marks the dynamic arrays.
std::unique_ptr<TVariableList> Variables(std::initializer_list<std::pair<TVariableType, bool>> declared) {
  auto list = std::make_unique<TVariableList>();
  for (const auto& [type, dynamic] : declared) {
    auto variable = std::make_unique<TVariableStorage>("v" + std::to_string(list->Count()), TCodePosition{}, type);
    if (dynamic) variable->SetFlags(TVariableFlags{vfDynamicArray});
    list->Add(std::move(variable));
  }
  return list;
}

struct TFrameView {
  void* Array;
  void* Object;
};
TFrameView gSeen;
std::int64_t gArrayOffset, gObjectOffset;
PCommonFractalVars gRecord;

// Called by the function's body with its frame pointer: looks at the locals and puts an object into one.
void ZT_MSABI InspectFrame(std::uint8_t* frame) {
  std::memcpy(&gSeen.Array, frame + gArrayOffset, 8);
  std::memcpy(&gSeen.Object, frame + gObjectOffset, 8);
  void* object = testing::TTestClass::Create(gRecord);
  std::memcpy(frame + gObjectOffset, &object, 8);
}

// The frame of the tests below: an int argument, a float array, an object and a float.
std::unique_ptr<TVariableList> InspectedLocals(TStorageAllocator& allocator) {
  auto locals = Variables({{tyInt, false}, {tyFloat, true}, {tyObject, false}, {tyFloat, false}});
  allocator.Initialize(locals.get(), 1);  // the first is the argument
  gArrayOffset = allocator.GetVariableOffset(1);
  gObjectOffset = allocator.GetVariableOffset(2);
  return locals;
}

// A function whose body hands its frame to InspectFrame; then Result leaves the function's result.
template <typename TResult>
std::int32_t AddInspectingFunction(TX86ExecutableCodeAssembler& a, TStorageAllocator& allocator, TResult result) {
  auto& x = a.Assembler();
  const std::int32_t function = a.AddFunctionProlog(&allocator, {}, 32);
  x.Add_MOV_R_R(xsNative, x86::rcx, x86::rbp);
  x.Add_MOV_R_I(xsNative, x86::r11, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(&InspectFrame)));
  x.Add_CALL_R(x86::r11);
  result(x);
  a.AddFunctionEpilog(&allocator);
  return function;
}

TEST(FunctionFraming, FunctionsInitialiseAndReleaseTheirLocalsAndKeepTheirResult) {
  TFloatConfiguration config;
  TStorageAllocator allocator(config);
  const auto locals = InspectedLocals(allocator);
  TX86ExecutableCodeAssembler a(config);
  const std::int32_t function =
      AddInspectingFunction(a, allocator, [](TX86Assembler& x) { x.Add_MOV_R_I(xsNative, x86::rax, 1234); });
  const std::int32_t entry = AddTestRoutine(a, 32, [&] { CallInBlock(a, function); });

  testing::TTestEngine engine(fpDouble);
  gRecord = engine.Record();
  gSeen = {nullptr, reinterpret_cast<void*>(1)};
  testing::TTestClass::Reset();
  EXPECT_EQ(RunAndResult(a, entry, engine), 1234);
  EXPECT_EQ(gSeen.Array, EmptyArray());
  EXPECT_EQ(gSeen.Object, nullptr);
  // The object the body stored was released with the frame.
  ASSERT_EQ(testing::TTestClass::Destructions().size(), 1u);
  engine.Finish();
}

// A float result leaves a function on the x87 stack (in double precision too). Releasing the function's objects
// calls the program's routines, which need that stack empty; the result comes back afterwards.
const long double kFloatResult = 2.5L;

TEST(FunctionFraming, AFloatResultIsOffTheX87StackWhileTheLocalsAreReleased) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    SCOPED_TRACE(precision);
    TFloatConfiguration config;
    config.SetPrecision(precision);
    TStorageAllocator allocator(config);
    const auto locals = InspectedLocals(allocator);
    TX86ExecutableCodeAssembler a(config);
    const std::int32_t function = AddInspectingFunction(a, allocator, [](TX86Assembler& x) {
      x.Add_MOV_R_I(xsNative, x86::r11, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(&kFloatResult)));
      x.Add_FLD_M80(At(x86::r11, 0));
    });
    const std::int32_t entry = AddTestRoutine(a, 32, [&] {
      CallInBlock(a, function);
      a.Assembler().Add_FSTP_M64(At(x86::r14, kScratchResult + 8));
    });

    testing::TTestEngine engine(precision);
    gRecord = engine.Record();
    testing::TTestClass::Reset();
    RunAndResult(a, entry, engine);
    double result = 0;
    std::memcpy(&result, engine.Record()->ScratchSpace + kScratchResult + 8, 8);
    EXPECT_EQ(result, 2.5);
    // The object the body stored was the last reference: released with the frame, on an empty x87 stack (which
    // valgrind's model of the x87 does not report after FNSAVE).
    ASSERT_EQ(testing::TTestClass::Destructions().size(), 1u);
    if (!RUNNING_ON_VALGRIND) {
      EXPECT_EQ(testing::TTestClass::Destructions()[0].X87Depth, 0);
    }
    engine.Finish();
  }
}

// Numbers and objects a function holds, in every precision: the numbers of arbitrary precision come from the
// record's pool and go back to it, arrays of objects start nil and are released with the frame.
struct TLocalsSeen {
  std::vector<void*> Numbers;
  std::vector<void*> Objects;
};
TLocalsSeen gLocals;
std::int64_t gFloatOffset, gComplexOffset, gObjectsOffset;
constexpr int kNumberCount = 5;  // a float and two complex numbers
constexpr int kObjectCount = 3;

void ZT_MSABI InspectLocals(std::uint8_t* frame) {
  gLocals.Numbers.assign(kNumberCount, nullptr);
  gLocals.Objects.assign(kObjectCount, reinterpret_cast<void*>(1));
  // Only meaningful in arbitrary precision, where the slots hold the numbers' addresses.
  std::memcpy(gLocals.Numbers.data(), frame + gFloatOffset, 8);
  std::memcpy(gLocals.Numbers.data() + 1, frame + gComplexOffset, 4 * 8);
  std::memcpy(gLocals.Objects.data(), frame + gObjectsOffset, kObjectCount * 8);
  for (int k = 0; k < kObjectCount; ++k) {
    void* object = testing::TTestClass::Create(gRecord);
    std::memcpy(frame + gObjectsOffset + 8 * k, &object, 8);
  }
}

TEST(FunctionFraming, NumbersComeFromThePoolAndGoBackAndObjectArraysAreReleased) {
  for (const TFloatPrecision precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(static_cast<int>(precision));
    TFloatConfiguration config;
    config.SetDecimals(30);
    config.SetPrecision(precision);
    auto locals = std::make_unique<TVariableList>();
    auto declare = [&](TVariableType type, std::int32_t dimensions) {
      auto variable = std::make_unique<TVariableStorage>("v" + std::to_string(locals->Count()), TCodePosition{}, type);
      variable->SetDimensionCount(dimensions);
      locals->Add(std::move(variable));
    };
    declare(tyInt, 0);  // the argument
    declare(tyFloat, 0);
    declare(tyComplex, 1);
    declare(tyObject, 1);
    TStorageAllocator allocator(config);
    allocator.Initialize(locals.get(), 1);
    allocator.SetVariableDimension(2, 0, 2);
    allocator.SetVariableDimension(3, 0, kObjectCount);
    gFloatOffset = allocator.GetVariableOffset(1);
    gComplexOffset = allocator.GetVariableOffset(2);
    gObjectsOffset = allocator.GetVariableOffset(3);

    TX86ExecutableCodeAssembler a(config);
    auto& x = a.Assembler();
    const std::int32_t function = a.AddFunctionProlog(&allocator, {}, 32);
    x.Add_MOV_R_R(xsNative, x86::rcx, x86::rbp);
    x.Add_MOV_R_I(xsNative, x86::r11, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(&InspectLocals)));
    x.Add_CALL_R(x86::r11);
    x.Add_MOV_R_I(xsNative, x86::rax, 1234);
    a.AddFunctionEpilog(&allocator);
    const std::int32_t entry = AddTestRoutine(a, 32, [&] { CallInBlock(a, function); });

    testing::TTestEngine engine(precision, 30);
    gRecord = engine.Record();
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run);
      testing::TTestClass::Reset();
      EXPECT_EQ(RunAndResult(a, entry, engine), 1234);
      EXPECT_EQ(gLocals.Objects, std::vector<void*>(kObjectCount, nullptr));
      EXPECT_EQ(testing::TTestClass::Destructions().size(), static_cast<std::size_t>(kObjectCount));
      if (precision != fpHuge) continue;
      // The same numbers of the pool each time: the frame handed them back.
      const PHugeFractalVars record = engine.HugeRecord();
      EXPECT_EQ(record->LocalVarIndex, 0);
      ASSERT_NE(record->LocalVars, nullptr);
      ASSERT_GE(record->LocalVars->size(), static_cast<std::size_t>(kNumberCount));
      for (int k = 0; k < kNumberCount; ++k) EXPECT_EQ(gLocals.Numbers[k], (*record->LocalVars)[k].get());
    }
    engine.Finish();
  }
}

bool gUserDestructorRan;
void ZT_MSABI UserDestructor() { gUserDestructorRan = true; }

TEST(FunctionFraming, InternalConstructorAndDestructor) {
  TFloatConfiguration config;
  TStorageAllocator fields(config);
  const auto declared = Variables({{tyFloat, false}, {tyInt, true}, {tyObject, false}});
  fields.Initialize(declared.get(), -1);

  TX86ExecutableCodeAssembler a(config);
  // Method table: the internal destructor first, the user destructor at index 1; filled in once the block is
  // locked.
  static void* methodTable[2];
  const std::int32_t destructor = a.AddInternalDestructor(fields, 1);
  const std::int32_t constructor = a.AddInternalConstructor(fields, methodTable);
  const std::int32_t entry = AddTestRoutine(a, 32, [&] { CallInBlock(a, constructor); });
  std::uint8_t* block = a.Routine();
  methodTable[0] = block + destructor;
  methodTable[1] = reinterpret_cast<void*>(&UserDestructor);

  testing::TTestEngine engine(fpDouble);
  void* sender = reinterpret_cast<void*>(0x5E4D);
  void* creator[2] = {sender, nullptr};
  engine.Record()->FormData = creator;
  auto* object = reinterpret_cast<std::uint8_t*>(RunAndResult(a, entry, engine));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(ObjectHeader(object)->MethodTable, methodTable);
  void* first;
  std::memcpy(&first, object, 8);
  EXPECT_EQ(first, sender);
  void* array;
  std::memcpy(&array, object + fields.GetVariableOffset(1), 8);
  EXPECT_EQ(array, EmptyArray());

  // A field holding an object is released when the record's objects are cleared (destructor without record).
  void* inner = testing::TTestClass::Create(engine.Record());
  std::memcpy(object + fields.GetVariableOffset(2), &inner, 8);
  testing::TTestClass::Reset();
  gUserDestructorRan = false;
  engine.Finish();
  EXPECT_TRUE(gUserDestructorRan);
  EXPECT_EQ(testing::TTestClass::Destructions().size(), 1u);

  // Both got unwind entries: exceptions from AllocObject and the releases pass through them.
  EXPECT_EQ(a.RuntimeFunctions().size(), 3u);
}

}  // namespace
}  // namespace zt
