// The run-time routines that run as ordinary functions: printing, numbers and objects for compiled code, colour
// addition and subtraction, and the merge modes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "compiler/runtime/ColorRoutines.h"
#include "compiler/runtime/CompiledObjects.h"
#include "compiler/runtime/PrintRoutines.h"
#include "compiler/runtime/Routines.h"
#include "compiler/runtime/StorageRoutines.h"
#include "compiler/tests/support/RoutineHarness.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/CompilerMessages.h"
#include "formula/ErrorManager.h"
#include "foundation/Object.h"
#include "values/HugeFloat.h"
#include "values/HugeProcessor.h"

namespace zt {
namespace {

using testing::TTestEngine;

// ---- printing ----

class PrintRoutines : public ::testing::Test {
 protected:
  // The error manager is shared by the whole process, so messages left by earlier tests must go
  // before this one counts its own.
  void SetUp() override {
    ErrorManager().ClearRunTimeMessages();
    ErrorManager().Attach(&FSender, "print test");
  }
  void TearDown() override {
    // FSender dies with the fixture, so neither a message nor the registration may stay behind in
    // the shared manager.
    ErrorManager().ClearRunTimeMessages();
    ErrorManager().Detach(&FSender);
  }
  std::string Text() { return MessageText(FEngine.Record()); }
  std::int32_t Messages() { return ErrorManager().Count(); }

  TObject FSender;
  TTestEngine FEngine{fpDouble};
};

TEST_F(PrintRoutines, ValuesAppendTheirTexts) {
  PCommonFractalVars fv = FEngine.Record();
  const double re = 1.5, im = -2, third = 1.0 / 3;
  PrintDoubleComplex(fv, &re, &im);
  EXPECT_EQ(Text(), "(1.5, -2)");
  PrintString(fv, " x=");
  // Texts are appended until someone clears them, which is why the next expectation still starts
  // with the complex number.
  PrintDoubleFloat(fv, &third);
  EXPECT_EQ(Text(), "(1.5, -2) x=0.333333333333333");
  MessageText(fv).clear();
  const long double ere = 0.1L, eim = 2;
  PrintExtendedComplex(fv, &ere, &eim);
  PrintExtendedFloat(fv, &ere);
  EXPECT_EQ(Text(), "(0.1, 2)0.1");
  MessageText(fv).clear();
  // Written as a subtraction because 2147483648 does not fit in an int, so the smallest value has
  // no literal of its own.
  PrintInt(fv, -2147483647 - 1);
  PrintBool(fv, 1);
  // Only the value 1 is shown to print true; 2 prints false, so the routine does not follow the
  // rule that anything nonzero is true.
  PrintBool(fv, 2);
  EXPECT_EQ(Text(), "-2147483648truefalse");
  MessageText(fv).clear();
  // The first three channels are exact in binary. 0.1f is not, and widening it to double exposes
  // its error in the 15 digits printed.
  const TFloatColor color{0.5f, 0.25f, 1, 0.1f};
  PrintColor(fv, &color);
  EXPECT_EQ(Text(), "(0.5, 0.25, 1, 0.100000001490116)");
}

// Fills the method slot of the test tables; the objects made here hold nothing that needs
// releasing.
void ZT_MSABI NoDestructor(void*, PCommonFractalVars) {}

class TTestClassId : public TInterfacedObject, public IClassId {
 public:
  explicit TTestClassId(std::string name) : FName(std::move(name)) {}
  std::string Identifier() const override { return FName; }

 private:
  std::string FName;
};

// Method tables laid out as the back end lays them out: ancestor's table, class id, then the methods.
struct TClassTables {
  // The tables point into this struct itself, so it must not be copied and must outlive the
  // objects that use it.
  TTestClassId BaseId{"Base"}, DerivedId{"Derived"}, OtherId{"Other"};
  // The cast to IClassId has to come before the conversion to an untyped pointer. TTestClassId has
  // two bases, and its own address need not be that of its IClassId part.
  void* Base[3] = {nullptr, static_cast<IClassId*>(&BaseId), reinterpret_cast<void*>(&NoDestructor)};
  void* Derived[3] = {&Base[2], static_cast<IClassId*>(&DerivedId), reinterpret_cast<void*>(&NoDestructor)};
  void* Other[3] = {nullptr, static_cast<IClassId*>(&OtherId), reinterpret_cast<void*>(&NoDestructor)};
  // A table is addressed by its first method, so the class id sits one slot before the pointer and
  // the ancestor's table two slots before it. Derived refers to Base in the same way.
  void* const* BaseTable() { return &Base[2]; }
  void* const* DerivedTable() { return &Derived[2]; }
  void* const* OtherTable() { return &Other[2]; }
};

void* NewObject(PCommonFractalVars fv, void* const* table) {
  void* obj = AllocObject(16, fv);
  // The table is set by hand, as a constructor in compiled code would do; printing and casting
  // find the class through it.
  ObjectHeader(obj)->MethodTable = table;
  return obj;
}

TEST_F(PrintRoutines, ObjectsPrintTheirClassAndCount) {
  PCommonFractalVars fv = FEngine.Record();
  TClassTables tables;
  PrintObject(fv, nullptr);
  EXPECT_EQ(Text(), "0");
  void* obj = NewObject(fv, tables.DerivedTable());
  // A new object starts with a count of 1, so the text below shows 2.
  ++ObjectHeader(obj)->RefCount;
  PrintObject(fv, obj);
  EXPECT_EQ(Text(), "0Derived (2)");
  FEngine.Finish();
}

TEST_F(PrintRoutines, EndReportsAndEmptiesTheTextUnlessTerminated) {
  PCommonFractalVars fv = FEngine.Record();
  PrintString(fv, "hello");
  PrintEnd(fv, &FSender, NoErrorPosId);
  ASSERT_EQ(Messages(), 1);
  EXPECT_EQ(ErrorManager().GetMessage(0).Text(), "hello");
  EXPECT_EQ(Text(), "");

  // While the record is terminated, PrintEnd still empties the text but reports nothing, and
  // PrintError adds no message either, so the count stays at 1.
  fv->Terminated = true;
  PrintString(fv, "late");
  PrintEnd(fv, &FSender, NoErrorPosId);
  PrintError(fv, &FSender, NoErrorPosId, static_cast<std::int32_t>(TRunTimeError::reArrayIndexOutOfBounds));
  EXPECT_EQ(Messages(), 1);
  EXPECT_EQ(Text(), "");

  fv->Terminated = false;
  PrintError(fv, &FSender, NoErrorPosId, static_cast<std::int32_t>(TRunTimeError::reArrayIndexOutOfBounds));
  ASSERT_EQ(Messages(), 2);
  EXPECT_EQ(ErrorManager().GetMessage(1).RunTimeError(), TRunTimeError::reArrayIndexOutOfBounds);
}

// ---- numbers and objects ----

TEST(StorageRoutines, AllocHugeGrowsThePoolAndHandsOutInOrder) {
  TTestEngine engine(fpHuge, 40);
  PHugeFractalVars fv = engine.HugeRecord();
  THugeFloatBase* numbers[8] = {};
  AllocHuge(&fv->Common, 2, numbers);
  ASSERT_NE(fv->LocalVars, nullptr);
  EXPECT_EQ(fv->LocalVars->size(), 5u);  // 0 + max(2 + 3, 0)
  EXPECT_EQ(fv->LocalVarIndex, 2);
  // The pool owns the numbers and the caller's array only borrows them. Growth may move the pool's
  // pointers but not the numbers, so addresses handed out earlier stay valid.
  EXPECT_EQ(numbers[0], (*fv->LocalVars)[0].get());
  EXPECT_EQ(numbers[1], (*fv->LocalVars)[1].get());
  EXPECT_EQ(numbers[0]->Decimals(), fv->ZR->Decimals());
  AllocHuge(&fv->Common, 3, numbers + 2);  // fits exactly
  EXPECT_EQ(fv->LocalVars->size(), 5u);
  // All 5 numbers are in use, so the pool grows by max(1 + 3, 5) = 5, more than the request needs.
  AllocHuge(&fv->Common, 1, numbers + 5);  // 5 + max(4, 5)
  EXPECT_EQ(fv->LocalVars->size(), 10u);
  EXPECT_EQ(numbers[5], (*fv->LocalVars)[5].get());
  EXPECT_EQ(fv->LocalVarIndex, 6);

  // Copies by value.
  THugeFloatBase a(40, 7), b(40, 9);
  THugeFloatBase* sources[] = {&a, &b};
  // The source comes first and the destination second, the reverse of memcpy.
  MemCopyHuge(sources, numbers, 2);
  EXPECT_EQ(numbers[0]->Compare(a), 0);
  EXPECT_EQ(numbers[1]->Compare(b), 0);
  EXPECT_NE(numbers[0], &a);
}

TEST(StorageRoutines, ObjectArraysAndCasts) {
  TTestEngine engine(fpDouble);
  PCommonFractalVars fv = engine.Record();
  TClassTables tables;
  // Starts with addresses that are not null, so that the clearing can be seen.
  void* array[3] = {&array, &array, &array};
  InitObjectArray(3, array);
  EXPECT_EQ(array[0], nullptr);
  EXPECT_EQ(array[2], nullptr);

  void* derived = NewObject(fv, tables.DerivedTable());
  ObjectHeader(derived)->RefCount = 3;
  EXPECT_EQ(CastObject(fv, nullptr, tables.BaseTable()), nullptr);
  EXPECT_EQ(CastObject(fv, derived, tables.DerivedTable()), derived);
  EXPECT_EQ(CastObject(fv, derived, tables.BaseTable()), derived);  // an ancestor
  EXPECT_EQ(ObjectHeader(derived)->RefCount, 3);
  // A failed cast gives the reference back.
  EXPECT_EQ(CastObject(fv, derived, tables.OtherTable()), nullptr);
  EXPECT_EQ(ObjectHeader(derived)->RefCount, 2);
  void* base = NewObject(fv, tables.BaseTable());
  ObjectHeader(base)->RefCount = 2;
  // The object really is a Base, so asking for the more specific class fails and its count drops
  // from 2 to 1.
  EXPECT_EQ(CastObject(fv, base, tables.DerivedTable()), nullptr);
  EXPECT_EQ(ObjectHeader(base)->RefCount, 1);

  void* refs[3] = {derived, nullptr, base};
  // The null in the middle must be skipped. The object behind derived drops from 2 to 1 and may
  // still be inspected; the one behind base drops to 0, so its header is not read again.
  ReleaseObjectArray(fv, 3, refs);
  EXPECT_EQ(ObjectHeader(derived)->RefCount, 1);
  engine.Finish();
}

// ---- colours ----

struct TMergeCase {
  const char* Name;
  TColorOperation Merge;
  TFloatColor Expected;
};

TEST(ColorRoutines, AdditionSubtractionAndChannelMerges) {
  const TFloatColor a{0.25f, 0.75f, 0.5f, 0.5f}, b{0.75f, 0.25f, 0.5f, 1};
  TFloatColor r;
  ColorAdd(&a, &b, &r);
  EXPECT_EQ(r.R, 1);
  // Plain addition and subtraction treat alpha like the other channels and clamp nothing, so
  // results may leave the range from 0 to 1. The merges below take alpha from b.
  EXPECT_EQ(r.A, 1.5f);
  ColorSub(&a, &b, &r);
  EXPECT_EQ(r.R, -0.5f);
  EXPECT_EQ(r.A, -0.5f);
  // a (under) and b (on top) per channel: (0.25, 0.75), (0.75, 0.25), (0.5, 0.5).
  const TMergeCase cases[] = {
      {"Normal", MergeNormal, b},
      {"Multiply", MergeMultiply, {0.1875f, 0.1875f, 0.25f, 1}},
      {"Screen", MergeScreen, {0.8125f, 0.8125f, 0.75f, 1}},
      // Overlay decides on a: 2ab below 0.5, else 1 - 2(1 - b)(1 - a).
      {"Overlay", MergeOverlay, {0.375f, 0.625f, 0.5f, 1}},
      // Hard light decides on b.
      {"HardLight", MergeHardLight, {0.625f, 0.375f, 0.5f, 1}},
      // Soft light: (b + 0.5) a below 0.5 (on b), else 1 - (1.5 - b)(1 - a).
      {"SoftLight", MergeSoftLight, {0.4375f, 0.5625f, 0.5f, 1}},
      {"Darken", MergeDarken, {0.25f, 0.25f, 0.5f, 1}},
      {"Lighten", MergeLighten, {0.75f, 0.75f, 0.5f, 1}},
      {"Difference", MergeDifference, {0.5f, 0.5f, 0, 1}},
      {"Addition", MergeAddition, {1, 1, 1, 1}},
      {"Subtraction", MergeSubtraction, {0, 0.5f, 0, 1}},
      {"Red", MergeRed, {0.75f, 0.75f, 0.5f, 1}},
      {"Green", MergeGreen, {0.25f, 0.25f, 0.5f, 1}},
      {"Blue", MergeBlue, {0.25f, 0.75f, 0.5f, 1}},
  };
  // Soft light traced: for red b is 0.75, giving 1 - (1.5 - 0.75)(1 - 0.25) = 0.4375; for green b
  // is 0.25, giving (0.25 + 0.5) * 0.75 = 0.5625.
  for (const TMergeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Merge(&a, &b, &r);
    EXPECT_FLOAT_EQ(r.R, c.Expected.R);
    EXPECT_FLOAT_EQ(r.G, c.Expected.G);
    EXPECT_FLOAT_EQ(r.B, c.Expected.B);
    // Alpha is copied and not computed, so it must match exactly, while the channels may differ by
    // a few units in the last place.
    EXPECT_EQ(r.A, c.Expected.A);
  }
  // Addition is capped at 1 and subtraction at 0 per channel.
  const TFloatColor bright{0.9f, 0.9f, 0.9f, 0.3f};
  MergeAddition(&bright, &bright, &r);
  EXPECT_EQ(r.R, 1);
  EXPECT_EQ(r.A, 0.3f);
}

float SingleFromBits(const std::string& hex) {
  const std::uint32_t bits = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
  float value;
  // Copies the bits unchanged; a conversion would turn the integer's value into a float instead.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Addition, subtraction and the channel-wise merge modes against data/merge_reference.txt (written by
// data/make_merge_reference.py), bit for bit, called through the routine table.
TEST(ColorRoutines, ChannelMergesAgreeWithTheReference) {
  std::ifstream in(std::string(ZT_TEST_DATA) + "/merge_reference.txt");
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, hex;
    words >> name;
    // Four channels each for a, b and the expected result, in that order.
    float v[12];
    for (float& value : v) {
      words >> hex;
      value = SingleFromBits(hex);
    }
    const TFloatColor a{v[0], v[1], v[2], v[3]}, b{v[4], v[5], v[6], v[7]};
    TFloatColor r;
    // The table holds untyped addresses, so the cast is right only while each name in the file
    // belongs to a routine of this signature.
    reinterpret_cast<TColorOperation>(RoutineAddress(testing::RoutineNamed(name)))(&a, &b, &r);
    SCOPED_TRACE(line);
    // Comparing bytes also tells 0 from -0, which == would not.
    EXPECT_EQ(std::memcmp(&r.R, &v[8], 4), 0);
    EXPECT_EQ(std::memcmp(&r.G, &v[9], 4), 0);
    EXPECT_EQ(std::memcmp(&r.B, &v[10], 4), 0);
    EXPECT_EQ(std::memcmp(&r.A, &v[11], 4), 0);
    ++checked;
  }
  // If the data file were missing, the loop would not run at all; the count keeps that from
  // passing.
  EXPECT_EQ(checked, 400);
}

TEST(ColorRoutines, HSLMergesTakeTheirPartsFromEachColour) {
  const TFloatColor a{0.8f, 0.4f, 0.2f, 0.25f}, b{0.1f, 0.3f, 0.7f, 0.75f};
  float ha, sa, la, hb, sb, lb;
  FloatRGBToHSL(a.R, a.G, a.B, ha, sa, la);
  FloatRGBToHSL(b.R, b.G, b.B, hb, sb, lb);
  struct THSLCase {
    const char* Name;
    TColorOperation Merge;
    float H, S, L;
  };
  // Hue runs around a circle of length 6, so a sum of 7 becomes 1. Saturation and lightness are
  // shifted by 0.5 and clamped instead.
  const float hsum = ha + hb >= 6 ? ha + hb - 6 : ha + hb;
  const THSLCase cases[] = {
      {"Hue", MergeHue, hb, sa, la},
      {"Saturation", MergeSaturation, ha, sb, la},
      {"Color", MergeColor, hb, sb, la},
      {"Luminance", MergeLuminance, ha, sa, lb},
      {"HSLAddition", MergeHSLAddition, hsum, std::clamp(sa + sb - 0.5f, 0.0f, 1.0f),
       std::clamp(la + lb - 0.5f, 0.0f, 1.0f)},
  };
  for (const THSLCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFloatColor r, expected{0, 0, 0, b.A};
    c.Merge(&a, &b, &r);
    // The expectation uses the same conversions as this test's inputs, so what is checked is which
    // part comes from which colour, not the conversions themselves.
    FloatHSLToRGB(c.H, c.S, c.L, expected.R, expected.G, expected.B);
    EXPECT_FLOAT_EQ(r.R, expected.R);
    EXPECT_FLOAT_EQ(r.G, expected.G);
    EXPECT_FLOAT_EQ(r.B, expected.B);
    EXPECT_EQ(r.A, b.A);
  }
}

}  // namespace
}  // namespace zt
