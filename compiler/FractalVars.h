#pragma once
// The per-pixel data record through which compiled code and the calculation engine meet. The engine owns one
// record per calculation thread, fills in the pixel and the limits, and calls a compiled routine with the
// record's address; compiled code keeps that address in r14 and reaches every field at a fixed offset. The
// offsets are an interface like a file format; FractalVars.cpp checks every one of them.
//
// A record belongs to one thread at a time; nothing in it is locked. It owns what its pointer fields hold
// (processor, reference-point list, numbers, message text, number pool, objects of compiled code).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/language/CompilerTypes.h"
#include "foundation/Color.h"
#include "platform/CallingConvention.h"
#include "values/HugeFloatMath.h"

namespace zt {

class TFloatConfiguration;
class THugeProcessor;
class THugeRefPointList;
struct TObjectList;

enum TPerCheck : std::uint8_t { pcNone, pcConservative, pcNormal, pcRough };
enum TMethod : std::uint8_t { fmGuessing, fmMultiPass, fmLinear };

// An operand of packed SSE instructions (the record keeps it at a 16-byte aligned offset).
struct TDoubleSSEData {
  std::uint64_t Words[2];
};
static_assert(sizeof(TDoubleSSEData) == 16);

struct TCommonFractalVars;
using PCommonFractalVars = TCommonFractalVars*;

// An entry point of compiled code: takes the record, returns nothing.
using TFormulaRoutine = void(ZT_MSABI*)(PCommonFractalVars fv);

struct TSeriesApproximationInfo {
  TExtendedComplex A;
  TExtendedComplex B;
  TExtendedComplex C;
  std::int32_t Iteration;
};
using PSeriesApproximationInfo = TSeriesApproximationInfo*;

// The arbitrary-precision numbers of the local and instance variables of compiled code, handed out stack-wise.
using THugeNumberPool = std::vector<std::unique_ptr<THugeFloatBase>>;

// The head shared by every precision.
struct TCommonFractalVars {
  std::uint8_t ScratchSpace[128];  // 0-63 scratch for generated code; 64-127 constants written at creation
  TExtendedX87 PerDiffEx;
  std::uint8_t _Pad1[6];
  TExtendedX87 PixelDist;
  std::uint8_t _Pad2[6];
  std::int32_t PerIter;
  std::int32_t PerAnd;
  std::int32_t PerInc;
  std::int32_t NewPerAnd;
  std::int32_t NewPerInc;
  float PerDiff;
  TPerCheck PerCheck;
  bool WhiteSq;
  bool Solid;
  bool Terminated;
  bool PerturbValid;
  TFloatPrecision PerturbPrecision;
  std::uint16_t X87ControlWord;
  std::uint8_t _Pad3[4];
  std::int32_t X;
  std::int32_t Y;
  std::int32_t Width;
  std::int32_t Height;
  std::int32_t MaxIter;
  std::int32_t NumIter;
  std::int32_t MapOffset;
  double PerturbMaxDiff;
  std::uint32_t SSEControlWord;
  std::uint8_t _Pad4[4];
  TFormulaRoutine InInit;
  TFormulaRoutine InLoopAsm;
  TFormulaRoutine InLoop;
  TFormulaRoutine InFinal;
  TFormulaRoutine OutInit;
  TFormulaRoutine OutLoopAsm;
  TFormulaRoutine OutLoop;
  TFormulaRoutine OutFinal;
  void* MapData;
  void* FormData;
  void* FormPerturbData;
  void* InData;
  void* OutData;
  void* InsideMapper;
  void* OutsideMapper;
  THugeProcessor* Processor;  // owned; nil below fpHuge
  TObjectList* ObjectRefList;  // owned; nil until compiled code creates its first object
  std::string* MessageText;    // owned; nil until the print routines write; never addressed by generated code
  void* PerturbOrbitEntry;
  std::uint8_t _Pad5[8];
  TFloatColor Color;
  TDoubleSSEData SSEDoubleAbsMask;
};

struct TDoubleFractalVars {
  TCommonFractalVars Common;
  TDoubleComplex Z;
  TDoubleComplex Saved_Z;
  TDoubleComplex Pixel;
  TDoubleComplex ScreenPixel;
  TDoubleComplex Rand;
  TDoubleComplex DZ;
  TDoubleComplex DZ2;
  TDoubleComplex DPixel;
  double Index;
};

struct TExtendedFractalVars {
  TCommonFractalVars Common;
  TExtendedComplex Z;
  TExtendedComplex Saved_Z;
  TExtendedComplex Pixel;
  TExtendedComplex ScreenPixel;
  TExtendedComplex Rand;
  TExtendedComplex DZ;
  TExtendedComplex DZ2;
  TExtendedComplex DPixel;
  TExtendedX87 Index;
};

struct THugeFractalVars {
  TCommonFractalVars Common;
  std::uint8_t _Pad[368];  // where the other precisions keep Z .. Index
  THugeRefPointList* RefPoints;  // owned
  PSeriesApproximationInfo SAInfo;
  THugeFloatMath* ZR;  // the eleven numbers are owned
  THugeFloatMath* ZI;
  THugeFloatMath* Saved_ZR;
  THugeFloatMath* Saved_ZI;
  THugeFloatMath* PixelR;
  THugeFloatMath* PixelI;
  THugeFloatMath* ScreenPixelR;
  THugeFloatMath* ScreenPixelI;
  THugeFloatMath* RandR;
  THugeFloatMath* RandI;
  THugeFloatMath* Index;
  THugeNumberPool* LocalVars;  // owned; nil while empty
  std::int32_t LocalVarIndex;  // the first free number of LocalVars
};
using PDoubleFractalVars = TDoubleFractalVars*;
using PExtendedFractalVars = TExtendedFractalVars*;
using PHugeFractalVars = THugeFractalVars*;

// The record sizes compiled code relies on. The extended record ends with a 10-byte number at 698; its C++ type
// carries tail padding up to the next multiple of 8, which the allocation covers.
inline constexpr std::size_t kDoubleFractalVarsSize = 568;
inline constexpr std::size_t kExtendedFractalVarsSize = 698;
inline constexpr std::size_t kHugeFractalVarsSize = 920;

// Offsets of the scratch area's constants.
inline constexpr std::size_t kScratchLn2 = 64;
inline constexpr std::size_t kScratchHalfLn2 = 74;
inline constexpr std::size_t kScratchLog2E = 84;
inline constexpr std::size_t kScratchPi = 94;
inline constexpr std::size_t kScratchHalfPi = 104;
inline constexpr std::size_t kScratchOne = 114;
inline constexpr std::size_t kScratchHalf = 118;
inline constexpr std::size_t kScratchRoundDown = 122;
inline constexpr std::size_t kScratchRoundUp = 124;
inline constexpr std::size_t kScratchTruncate = 126;

inline constexpr std::uint16_t kX87RoundDownControlWord = 0x177F;
inline constexpr std::uint16_t kX87RoundUpControlWord = 0x1B7F;
inline constexpr std::uint16_t kX87TruncateControlWord = 0x1F7F;
inline constexpr std::uint64_t kDoubleAbsMask = 0x7FFFFFFFFFFFFFFF;

// A new record of the configured precision: zero-filled and 16-byte aligned, with the control words, the abs
// mask and the scratch constants set, and for fpHuge its processor, reference-point list and eleven numbers.
// Raises std::bad_alloc when memory runs out.
PCommonFractalVars CreateFractalVars(const TFloatConfiguration& config);
// Frees a record and everything it owns; nil is ignored.
void FreeFractalVars(PCommonFractalVars fv);
// Destroys every object that compiled code left in the record.
void ClearFractalVarsObjects(PCommonFractalVars fv);

// The offset of Processor in the record, for the code generator.
std::int32_t GetProcessorOffset();

}  // namespace zt
