#pragma once
// Types shared by every layer of the formula compiler and by the code it generates: the language's value types,
// the built-in functions and predefined symbols, the float precisions, source positions and the binary forms of
// complex numbers that compiled code reads and writes. The enumerations are one byte wide and keep their order:
// generated code and run-time tables index by their ordinals.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "foundation/OwnedObject.h"
#include "values/Animation.h"

namespace zt {

enum TVariableType : std::uint8_t {
  tyComplex,
  tyFloat,
  tyInt,
  tyBool,
  tyArray,
  tyString,
  tyColor,
  tyClass,
  tyObject,
  tyPointer,
  tyInt64,
  tyFunction,
  tyColorFunction,
  tyHeading,
  tyUnknown
};

enum TFloatPrecision : std::uint8_t { fpDouble, fpExtended, fpHuge };

// The built-in functions of the formula language. The code generator maps them to run-time routines by ordinal;
// fnMergeNormal .. fnMergeBlue form one contiguous run.
enum TUserFunction : std::uint8_t {
  fnSin, fnSinHyp, fnArcSin, fnArcSinHyp, fnCos, fnCosHyp, fnArcCos, fnArcCosHyp, fnTan, fnTanHyp, fnArcTan,
  fnArcTanHyp, fnCoTan, fnCoTanHyp, fnSqr, fnSqrt, fnLog, fnExp, fnAbs, fnCAbs_User, fnConj, fnFlip, fnIdent,
  fnZero, fnRecip, fnCeil, fnFloor, fnTrunc, fnRound,
  fnMergeNormal, fnMergeMultiply, fnMergeScreen, fnMergeOverlay, fnMergeSoftLight, fnMergeHardLight,
  fnMergeDarken, fnMergeLighten, fnMergeDifference, fnMergeHue, fnMergeSaturation, fnMergeColor,
  fnMergeLuminance, fnMergeAddition, fnMergeSubtraction, fnMergeHSLAddition, fnMergeRed, fnMergeGreen,
  fnMergeBlue,
  fnCAbs, fnReal, fnImag, fnArcTan2, fnRandom, fnPrint, fnLength, fnSetLength, fnIsInf, fnIsNaN, fnRGB, fnRGBA,
  fnHSL, fnHSLA, fnRed, fnGreen, fnBlue, fnAlpha, fnHue, fnSat, fnLum, fnBlend, fnCompose, fnGradient, fnToInt,
  fnToFloat, fnToComplex, fnMul2, fnMul_i, fnMul_mi, fnPow3, fnPow4, fnSelect, fnCast
};
inline constexpr int kUserFunctionCount = fnCast + 1;

// The predefined symbols of the formula language.
enum TPredefined : std::uint8_t {
  prePixel, preLastSqr, preRandom, prePi, preE, preMaxIter, preNumIter, preScreenMax, preScreenPixel, preWhiteSq,
  preWidth, preHeight, preX, preY, preCenter, preMagn, preAngle, preStretch, preSkew, preIndex, preZ, preSolid,
  preRandomRange, preColor, preCalculationPurpose, preDZ, preDPixel, preSA1, preSA2, preSA3
};
inline constexpr int kPredefinedCount = preSA3 + 1;
using TPredefinedSet = TFlagSet<TPredefined>;

// The data type of a predefined symbol; tyUnknown for any other value.
TVariableType GetPredefinedType(TPredefined predefined);

// A position in an entry body; row and column count from 0 (messages show them from 1).
struct TCodePosition {
  std::int32_t Row = 0;
  std::int32_t Column = 0;

  // Ordered by row, then column: the order in which messages of one entry are listed.
  friend constexpr auto operator<=>(const TCodePosition&, const TCodePosition&) = default;
};

// An 80-bit extended value in its 10 bytes, as compiled code and the per-pixel record store it (a long double
// takes 16 bytes here). Compares by bit pattern.
struct TExtendedX87 {
  std::uint8_t Bytes[10] = {};

  TExtendedX87() = default;
  TExtendedX87(long double value) { std::memcpy(Bytes, &value, sizeof(Bytes)); }  // NOLINT: a plain conversion
  long double Value() const {
    long double value = 0;
    std::memcpy(&value, Bytes, sizeof(Bytes));
    return value;
  }
  friend bool operator==(const TExtendedX87& a, const TExtendedX87& b) {
    return std::memcmp(a.Bytes, b.Bytes, sizeof(a.Bytes)) == 0;
  }
};
static_assert(sizeof(TExtendedX87) == 10);

struct TDoubleComplex {
  double R = 0;
  double I = 0;
};
static_assert(sizeof(TDoubleComplex) == 16);

// Each part starts on a 16-byte boundary, so that a pair moves with two 16-byte loads.
struct TExtendedComplex {
  TExtendedX87 R;
  std::uint8_t _Pad1[6] = {};
  TExtendedX87 I;
  std::uint8_t _Pad2[6] = {};
};
static_assert(sizeof(TExtendedComplex) == 32 && offsetof(TExtendedComplex, I) == 16);

// An internal inconsistency of the compiler: a defect of the program, never the user's mistake. The shell hands
// it to the crash reporter instead of showing it as a message.
class EInternalCompilerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Hands the linker the context of a class (what its compiled code is linked against). Owned by whoever made it.
class TCodeContextProvider : public TOwnedObject {
 public:
  virtual void* GetContext() = 0;
};

}  // namespace zt
