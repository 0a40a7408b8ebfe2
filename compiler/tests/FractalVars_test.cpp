/*
 * Checks the raw memory of freshly made fractal records, byte by byte. A list of offsets with
 * expected contents is compared with the record, and what neither that list nor a set of skipped
 * pointers covers has to be zero, so a field that moves or is left unset shows up. The
 * huge-precision record is also checked for the objects it owns and frees. The records come from a
 * test engine, which also runs a routine on one of them.
 */
#include "compiler/FractalVars.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "compiler/RefPoints.h"
#include "compiler/tests/support/TestEngine.h"
#include "foundation/threads/FloatingPointState.h"
#include "values/HugeProcessor.h"

namespace zt {
namespace {

using testing::TTestEngine;

// Byte ranges of a new record that may be non-zero, with their expected contents where they are fixed.
struct TExpectedBytes {
  std::size_t Offset;
  // The length decides how much of the record counts as covered.
  std::vector<std::uint8_t> Bytes;
};

std::vector<std::uint8_t> BytesOf(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  return {b, b + n};
}

// The size comes from the value's type, so the type has to match the field: 1.0f covers 4 bytes,
// std::uint16_t{...} 2, and a plain int literal would cover 4.
template <class T>
TExpectedBytes Expect(std::size_t offset, const T& value) {
  return {offset, BytesOf(&value, sizeof(T))};
}

// The constants the x87 unit loads, correctly rounded to 64 bits, as the processor delivers them.
std::vector<TExpectedBytes> CommonExpectation() {
  // Every bit except the sign bit of a double. The two copies at 416 and 424 fill one 16-byte
  // operand, which is aligned because 416 = 26 * 16 and the record itself is aligned to 16.
  const std::uint64_t absMask = 0x7FFFFFFFFFFFFFFF;
  return {
      Expect(64, TExtendedX87(0.693147180559945309417232121458176568L)),
      Expect(74, TExtendedX87(0.346573590279972654708616060729088284L)),
      Expect(84, TExtendedX87(1.44269504088896340735992468100189214L)),
      Expect(94, TExtendedX87(3.14159265358979323846264338327950288L)),
      Expect(104, TExtendedX87(1.57079632679489661923132169163975144L)),
      Expect(114, 1.0f),
      Expect(118, 0.5f),
      Expect(122, std::uint16_t{0x177F}),
      Expect(124, std::uint16_t{0x1B7F}),
      Expect(126, std::uint16_t{0x1F7F}),
      Expect(190, std::uint16_t{0x137F}),
      Expect(232, std::uint32_t{0x1F80}),
      Expect(416, absMask),
      Expect(424, absMask),
  };
}

// Checks the expected ranges and that every other byte below Size, outside Skip, is zero.
void CheckRecordBytes(PCommonFractalVars fv, std::size_t size, const std::vector<TExpectedBytes>& expected,
                      const std::set<std::size_t>& skip = {}) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fv);
  // One flag per byte of the record. Expected and skipped ranges must end within the size, as the
  // index is not checked.
  std::vector<bool> covered(size, false);
  for (const TExpectedBytes& e : expected) {
    EXPECT_EQ(BytesOf(bytes + e.Offset, e.Bytes.size()), e.Bytes) << "at offset " << e.Offset;
    for (std::size_t i = 0; i < e.Bytes.size(); ++i) covered[e.Offset + i] = true;
  }
  for (std::size_t offset : skip) {
    // Each skipped offset stands for one 8-byte pointer, whose value differs from run to run.
    for (std::size_t i = 0; i < 8; ++i) covered[offset + i] = true;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (!covered[i]) {
      EXPECT_EQ(bytes[i], 0) << "at offset " << i;
    }
  }
}

TEST(FractalVars, NewRecordsAreAlignedAndZeroApartFromTheirConstants) {
  for (TFloatPrecision precision : {fpDouble, fpExtended}) {
    TTestEngine engine(precision);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(engine.Record()) % 16, 0u);
    // The two precisions use records of different length, and the zero check has to stop at the
    // end of the one in use.
    const std::size_t size = precision == fpDouble ? kDoubleFractalVarsSize : kExtendedFractalVarsSize;
    CheckRecordBytes(engine.Record(), size, CommonExpectation());
  }
}

TEST(FractalVars, AHugeRecordOwnsItsProcessorReferencePointsAndNumbers) {
  TTestEngine engine(fpHuge, 40);
  PHugeFractalVars fv = engine.HugeRecord();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fv) % 16, 0u);
  // Stops the test here on null, since the next line dereferences the pointer.
  ASSERT_NE(fv->Common.Processor, nullptr);
  EXPECT_EQ(fv->Common.Processor->Decimals(), 40);
  ASSERT_NE(fv->RefPoints, nullptr);
  EXPECT_EQ(fv->RefPoints->Master(), nullptr);
  // The two non-null pointers outside the run of numbers, which the zero check has to pass over.
  std::set<std::size_t> owned = {360, 800};
  THugeFloatMath* numbers[] = {fv->ZR,           fv->ZI,           fv->Saved_ZR, fv->Saved_ZI,
                               fv->PixelR,       fv->PixelI,       fv->ScreenPixelR,
                               fv->ScreenPixelI, fv->RandR,        fv->RandI,    fv->Index};
  for (std::size_t i = 0; i < std::size(numbers); ++i) {
    ASSERT_NE(numbers[i], nullptr);
    EXPECT_EQ(numbers[i]->Decimals(), 40);
    EXPECT_TRUE(numbers[i]->IsZero());
    // The eleven pointers lie side by side from 816, the last one at 816 + 8 * 10 = 896.
    owned.insert(816 + 8 * i);
  }
  // The pool starts out null, so its bytes stay subject to the zero check.
  EXPECT_EQ(fv->LocalVars, nullptr);
  CheckRecordBytes(engine.Record(), kHugeFractalVarsSize, CommonExpectation(), owned);
  // Freeing the record frees the numbers, the pool and the message text too (the leak check watches).
  fv->LocalVars = new THugeNumberPool();
  fv->LocalVars->push_back(std::make_unique<THugeFloatBase>(40));
  fv->Common.MessageText = new std::string("left over");
}

TEST(FractalVars, TheProcessorOffsetIsTheRecordsField) {
  // The same offset that the huge record's check skips as its processor pointer.
  EXPECT_EQ(GetProcessorOffset(), 360);
  // Freeing a null record has to be harmless.
  FreeFractalVars(nullptr);
}

// Stands in for a compiled routine and so uses the same calling convention. The cast is valid only
// for a record made with fpDouble.
ZT_MSABI void SumPixelIntoIndex(PCommonFractalVars fv) {
  reinterpret_cast<PDoubleFractalVars>(fv)->Index = fv->X + fv->Y + fv->MaxIter;
}

TEST(FractalVars, TheEngineRunsRoutinesWithItsRecord) {
  TTestEngine engine(fpDouble);
  engine.SetPixel(3, 4, 640, 480, 100);
  engine.Run(SumPixelIntoIndex);
  // 3 + 4 + 100 = 107; the 640 and 480 do not enter the sum. Small whole numbers are exact in a
  // double, so plain equality is enough.
  EXPECT_EQ(engine.DoubleRecord()->Index, 107.0);
}

}  // namespace
}  // namespace zt
