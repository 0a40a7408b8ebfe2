/*
 * Keeps two tables indexed by TRoutine: attributes expanded from Routines.def at compile time, and
 * code addresses collected at run time on first use. The small accessors read one or both, and
 * ResolveRoutine combines them into what the code generator acts on: an address, call options and
 * perhaps a length to copy. A routine therefore needs a row in Routines.def and, if it is to be
 * resolved, an entry in TRoutineCodeTable; without the entry resolving throws instead of handing
 * out nil.
 */
#include "compiler/runtime/Routines.h"

#include <array>
#include <stdexcept>
#include <string>
#include <utility>

#include "compiler/runtime/ColorRoutines.h"
#include "compiler/runtime/CompiledObjects.h"
#include "compiler/runtime/GeneralRoutines.h"
#include "compiler/runtime/HugeRoutines.h"
#include "compiler/runtime/PrintRoutines.h"
#include "compiler/runtime/StorageRoutines.h"
#include "compiler/x86/X87Routines.h"

namespace zt {

namespace {

enum TRoutineUse : std::uint8_t { kUseINLINE, kUseCALLED, kUseEXPANDED };

// The fields stand in the order in which a ROUTINE row initialises them below, so the two must
// change together.
struct TRoutineAttributes {
  TRoutineCallOptions Options;
  TRoutineUse Use;
  std::int8_t StackSlots;
  bool Huge;
  std::int8_t HugeStackSlots;
};

// ROUTINE pastes kOpt, kUse and kHas in front of the words in Routines.def, so these constants and
// the TRoutineUse values must match the spelling used there. A new word in a row needs a new
// constant here.
constexpr TRoutineCallOptions kOptX87{};
constexpr TRoutineCallOptions kOptX87_SSE{roPreserveVolatileSSE};
constexpr TRoutineCallOptions kOptNATIVE{roNative};
constexpr TRoutineCallOptions kOptNATIVE_RECORD{roNative, roPassFractalVars};
constexpr bool kHasHUGE = true, kHasNO_HUGE = false;

constexpr TRoutineAttributes kAttributes[] = {
#define ROUTINE(name, options, use, slots, huge, hugeSlots) \
  {kOpt##options, kUse##use, slots, kHas##huge, hugeSlots},
#include "compiler/runtime/Routines.def"
#undef ROUTINE
};
// The enum in the header expands the same rows, which keeps array index and TRoutine value in
// step. The count is taken from rtxBoolToInt, so a row added after that one stops the build here
// until kRoutineCount follows.
static_assert(std::size(kAttributes) == kRoutineCount);

// Where a routine's code lies. End is set for code copied inline: the address of its final return.
struct TRoutineCode {
  const void* Start = nullptr;
  const void* End = nullptr;
};

template <typename F>
const void* RoutinesCodeOf(F* function) {
  return reinterpret_cast<const void*>(function);
}

struct TRoutineCodeTable {
  std::array<TRoutineCode, kRoutineCount> Double{};
  std::array<const void*, kRoutineCount> Huge{};

  TRoutineCodeTable() {
    Double[rtReset] = {zt_RoutineReset, zt_RoutineResetEnd};
#define ZT_X87_INLINE(name) Double[name] = {zt_Routine_##name, zt_Routine_##name##End};
// A called routine gets no End, and the null left there is what makes RoutineInlineSize answer -1
// for it.
#define ZT_X87_CALLED(name) Double[name] = {zt_Called_##name};
    ZT_X87_INLINE_ROUTINES(ZT_X87_INLINE)
    ZT_X87_CALLED_ROUTINES(ZT_X87_CALLED)
#undef ZT_X87_INLINE
#undef ZT_X87_CALLED
    const std::pair<TRoutine, const void*> native[] = {
        {rtMemCopy, RoutinesCodeOf(&RoutineMemCopy)},
        {rtMemCopy_Huge, RoutinesCodeOf(&MemCopyHuge)},
        {rtPrintDoubleComplex, RoutinesCodeOf(&PrintDoubleComplex)},
        {rtPrintExtendedComplex, RoutinesCodeOf(&PrintExtendedComplex)},
        {rtPrintDoubleFloat, RoutinesCodeOf(&PrintDoubleFloat)},
        {rtPrintExtendedFloat, RoutinesCodeOf(&PrintExtendedFloat)},
        {rtPrintInt, RoutinesCodeOf(&PrintInt)},
        {rtPrintBool, RoutinesCodeOf(&PrintBool)},
        {rtPrintColor, RoutinesCodeOf(&PrintColor)},
        {rtPrintString, RoutinesCodeOf(&PrintString)},
        {rtPrintObject, RoutinesCodeOf(&PrintObject)},
        {rtPrintEnd, RoutinesCodeOf(&PrintEnd)},
        {rtPrintError, RoutinesCodeOf(&PrintError)},
        {rtAllocHuge, RoutinesCodeOf(&AllocHuge)},
        {rtSetDynamicArrayLength, RoutinesCodeOf(&SetDynamicArrayLength)},
        {rtInitObjectArray, RoutinesCodeOf(&InitObjectArray)},
        {rtReleaseObject, RoutinesCodeOf(&ReleaseObject)},
        {rtReleaseObjectArray, RoutinesCodeOf(&ReleaseObjectArray)},
        {rtFreeObject, RoutinesCodeOf(&FreeObject)},
        {rtCast, RoutinesCodeOf(&CastObject)},
        {rtcolAdd, RoutinesCodeOf(&ColorAdd)},
        {rtcolSub, RoutinesCodeOf(&ColorSub)},
        {rtcolMergeNormal, RoutinesCodeOf(&MergeNormal)},
        {rtcolMergeMultiply, RoutinesCodeOf(&MergeMultiply)},
        {rtcolMergeScreen, RoutinesCodeOf(&MergeScreen)},
        {rtcolMergeOverlay, RoutinesCodeOf(&MergeOverlay)},
        {rtcolMergeSoftLight, RoutinesCodeOf(&MergeSoftLight)},
        {rtcolMergeHardLight, RoutinesCodeOf(&MergeHardLight)},
        {rtcolMergeDarken, RoutinesCodeOf(&MergeDarken)},
        {rtcolMergeLighten, RoutinesCodeOf(&MergeLighten)},
        {rtcolMergeDifference, RoutinesCodeOf(&MergeDifference)},
        {rtcolMergeHue, RoutinesCodeOf(&MergeHue)},
        {rtcolMergeSaturation, RoutinesCodeOf(&MergeSaturation)},
        {rtcolMergeColor, RoutinesCodeOf(&MergeColor)},
        {rtcolMergeLuminance, RoutinesCodeOf(&MergeLuminance)},
        {rtcolMergeAddition, RoutinesCodeOf(&MergeAddition)},
        {rtcolMergeSubtraction, RoutinesCodeOf(&MergeSubtraction)},
        {rtcolMergeHSLAddition, RoutinesCodeOf(&MergeHSLAddition)},
        {rtcolMergeRed, RoutinesCodeOf(&MergeRed)},
        {rtcolMergeGreen, RoutinesCodeOf(&MergeGreen)},
        {rtcolMergeBlue, RoutinesCodeOf(&MergeBlue)},
    };
    // Sets Start and leaves End null, so a C++ function is called and not copied inline, whatever
    // its row says about use.
    for (const auto& [routine, code] : native) Double[routine] = {code};
    // A null answer is stored as it comes; ResolveRoutine tests for it before using the variant.
    for (int i = 0; i < kRoutineCount; ++i) Huge[i] = HugeRoutineCode(static_cast<TRoutine>(i));
  }
};

// The local static is built once, on the first call, even if several threads arrive together, so
// the table does not depend on the start-up order of other globals.
const TRoutineCodeTable& Code() {
  static const TRoutineCodeTable table;
  return table;
}

const TRoutineAttributes& Attributes(TRoutine routine) { return kAttributes[routine]; }

[[noreturn]] void RaiseNoCode(TRoutine routine) {
  throw std::logic_error("run-time routine " + std::to_string(routine) + " has no code");
}

}  // namespace

const void* RoutineAddress(TRoutine routine) { return Code().Double[routine].Start; }

TRoutineCallOptions RoutineFlags(TRoutine routine) { return Attributes(routine).Options; }

int RoutineInlineSize(TRoutine routine) {
  const TRoutineCode& code = Code().Double[routine];
  // Both the row and the table must agree before code is copied. With Start at 0x1000 and End at
  // 0x100B the size is 11: the return at End is left out, so the copy runs on into the code placed
  // after it.
  if (Attributes(routine).Use != kUseINLINE || !code.End) return -1;
  return static_cast<int>(static_cast<const std::uint8_t*>(code.End) - static_cast<const std::uint8_t*>(code.Start));
}

int RoutineStackSlots(TRoutine routine) { return Attributes(routine).StackSlots; }

bool HasHugeRoutine(TRoutine routine) { return Attributes(routine).Huge; }

const void* HugeRoutineAddress(TRoutine routine) { return Code().Huge[routine]; }

int HugeStackSlots(TRoutine routine) { return Attributes(routine).HugeStackSlots; }

TResolvedRoutine ResolveRoutine(TRoutine routine, bool arbitraryPrecision) {
  TResolvedRoutine result;
  result.Options = RoutineFlags(routine);
  // The flag in the row selects the variant, not the address table: a flagged routine whose
  // address is null throws and does not fall back to the double code.
  if (arbitraryPrecision && HasHugeRoutine(routine)) {
    result.Address = HugeRoutineAddress(routine);
    if (!result.Address) RaiseNoCode(routine);
    result.Options.Include(roNative);
    // The record and the processor exclude each other as the extra argument. A row with X87
    // options ends up with roNative and roPassHugeFPU, while a NATIVE_RECORD row keeps its two
    // options unchanged.
    if (!result.Options.Contains(roPassFractalVars)) result.Options.Include(roPassHugeFPU);
    return result;
  }
  result.Address = RoutineAddress(routine);
  if (!result.Address) RaiseNoCode(routine);
  result.InlineSize = RoutineInlineSize(routine);
  return result;
}

}  // namespace zt
