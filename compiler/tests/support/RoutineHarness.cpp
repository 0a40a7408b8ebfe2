/*
 * Generates a small wrapper around one routine, runs it and reports the machine state it left.
 * Inputs and outputs travel through a block on the C++ stack that the wrapper addresses through
 * rbx, while r14 holds the record. The order of the emitted instructions matters, since storing
 * one result can overwrite the register that held another.
 */
#include "compiler/tests/support/RoutineHarness.h"

#include <cstring>
#include <map>
#include <stdexcept>

#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "formula/language/FloatConfiguration.h"

namespace zt::testing {

namespace {

using namespace x86;

// The block the harness routine reads and writes through rbx.
struct TIOBlock {
  // Eight slots match the eight x87 registers. The wrapper steps through them 16 bytes at a time,
  // the size of a long double here, although only ten bytes carry the value.
  long double In[8];
  long double Out[8];
  std::int64_t Args[4];
  std::int64_t Rax;
  std::uint64_t Flags;
  // Wider than the status word because all of eax is stored here; Run keeps the low 16 bits.
  std::int32_t StatusWord;
  std::uint16_t ControlWord;
};

constexpr std::int32_t kInOffset = offsetof(TIOBlock, In);
constexpr std::int32_t kOutOffset = offsetof(TIOBlock, Out);
constexpr std::int32_t kArgsOffset = offsetof(TIOBlock, Args);
constexpr std::int32_t kRaxOffset = offsetof(TIOBlock, Rax);
constexpr std::int32_t kFlagsOffset = offsetof(TIOBlock, Flags);
constexpr std::int32_t kStatusOffset = offsetof(TIOBlock, StatusWord);
constexpr std::int32_t kControlOffset = offsetof(TIOBlock, ControlWord);
// Byte offset from r14 of the control word the wrapper loads; it is written out as a number, so it
// must be kept in step with the record's layout.
constexpr std::int32_t kX87ControlWordOffset = 190;

using THarness = void(ZT_MSABI*)(PCommonFractalVars fv, TIOBlock* io);

TX86MemRef At(std::int32_t offset) { return TX86MemRef::Base(rbx, offset); }

}  // namespace

namespace {

TRoutineOutcome Run(TRoutine routine, const void* address, PCommonFractalVars fv, const TRoutineOperands& operands) {
  if (operands.X87.size() > 8 || operands.Results > 8) throw std::invalid_argument("more than eight x87 values");
  TFloatConfiguration config;
  config.SetPrecision(fpExtended);
  TX86ExecutableCodeAssembler block(config);
  TX86Assembler& x86 = block.Assembler();
  // r14 and rbx are non-volatile in the Microsoft x64 convention, so they are saved here and
  // popped in reverse order at the end.
  x86.Add_PUSH(r14);
  x86.Add_PUSH(rbx);
  // Return address, two pushes and 40 bytes make 8 + 16 + 40 = 64, so rsp is 16-byte aligned at
  // the call, with room for the 32 bytes of shadow space.
  x86.Add_SUB_R_I(xsNative, rsp, 40);
  // Both parameters move to registers a callee preserves, before rcx and rdx are loaded with the
  // routine's own arguments.
  x86.Add_MOV_R_R(xsNative, r14, rcx);
  x86.Add_MOV_R_R(xsNative, rbx, rdx);
  x86.Add_FLDCW(TX86MemRef::Base(r14, kX87ControlWordOffset));
  // Runs must be alike: no sticky exception flags from before, nothing left in eax.
  x86.Add_FCLEX();
  x86.Add_XOR_R_R(xs32Bit, rax, rax);
  // Loads run from the last operand to the first, so that X87[0] ends on top: three operands are
  // read at offsets 32, 16 and 0.
  for (int i = static_cast<int>(operands.X87.size()) - 1; i >= 0; --i) x86.Add_FLD_M80(At(kInOffset + 16 * i));
  const TX86Register args[] = {rcx, rdx, r8, r9};
  for (int i = 0; i < 4; ++i) x86.Add_MOV_R_M(xsNative, args[i], At(kArgsOffset + 8 * i));
  if (address)
    x86.AddRoutineCall(address);
  else
    x86.AddRoutine(routine, config);
  // rax is stored before the flags are popped into it; a MOV leaves the flags as the routine set
  // them.
  x86.Add_MOV_M_R(xsNative, At(kRaxOffset), rax);
  const std::uint8_t pushfPopRax[] = {0x9C, 0x58};
  x86.AddCode(pushfPopRax, sizeof pushfPopRax);
  x86.Add_MOV_M_R(xsNative, At(kFlagsOffset), rax);
  // Each store pops one value, so a routine that leaves exactly Results values has the stack top
  // back at its start when the status word is read.
  for (int i = 0; i < operands.Results; ++i) x86.Add_FSTP_M80(At(kOutOffset + 16 * i));
  // Only ax is written, so the upper half of eax still holds bits of the flags.
  const std::uint8_t fnstswAx[] = {0xDF, 0xE0};
  x86.AddCode(fnstswAx, sizeof fnstswAx);
  x86.Add_MOV_M_R(xs32Bit, At(kStatusOffset), rax);
  x86.Add_FSTCW(At(kControlOffset));
  x86.Add_ADD_R_I(xsNative, rsp, 40);
  x86.Add_POP(rbx);
  x86.Add_POP(r14);
  x86.Add_RET();
  const auto harness = reinterpret_cast<THarness>(block.Routine());

  TIOBlock io{};
  for (std::size_t i = 0; i < operands.X87.size(); ++i) io.In[i] = operands.X87[i];
  for (int i = 0; i < 4; ++i) io.Args[i] = operands.Args[i];
  std::uint16_t callerControlWord;
  // The wrapper loads the record's control word and does not put the old one back, so the caller's
  // is saved around the call.
  asm volatile("fnstcw %0" : "=m"(callerControlWord));
  harness(fv, &io);
  asm volatile("fldcw %0" : : "m"(callerControlWord));

  TRoutineOutcome outcome;
  outcome.X87.assign(io.Out, io.Out + operands.Results);
  outcome.Rax = io.Rax;
  outcome.Flags = io.Flags;
  outcome.StatusWord = static_cast<std::uint16_t>(io.StatusWord);
  outcome.ControlWord = io.ControlWord;
  return outcome;
}

}  // namespace

TRoutineOutcome RunRoutine(TRoutine routine, TRoutineMode mode, PCommonFractalVars fv,
                           const TRoutineOperands& operands) {
  // A null address makes Run emit the routine through AddRoutine instead of a call to a fixed
  // address.
  return Run(routine, mode == TRoutineMode::Inline ? nullptr : RoutineAddress(routine), fv, operands);
}

TRoutineOutcome RunRoutineAt(const void* address, PCommonFractalVars fv, const TRoutineOperands& operands) {
  return Run(rtNone, address, fv, operands);
}

TRoutine RoutineNamed(const std::string& name) {
  // Built once, on the first call, by including the routine table with a ROUTINE macro that keeps
  // only the first argument, as text and as value.
  static const std::map<std::string, TRoutine> names = {
#define ROUTINE(routine, options, use, slots, huge, hugeSlots) {#routine, routine},
#include "compiler/runtime/Routines.def"
#undef ROUTINE
  };
  return names.at(name);
}

TExtendedBits BitsOf(long double value) {
  // The first eight bytes are the significand and the next two the sign and exponent: 1.0L gives
  // 0x8000000000000000 and 0x3FFF.
  TExtendedBits bits;
  std::memcpy(&bits.Mantissa, &value, 8);
  std::memcpy(&bits.SignExponent, reinterpret_cast<const char*>(&value) + 8, 2);
  return bits;
}

}  // namespace zt::testing
