#pragma once
// Runs one run-time routine of the x87 register contract in generated code (free of GoogleTest): the harness
// routine, written with the encoder into executable memory, points r14 at a record, loads the x87 operands and the
// argument registers, calls the routine or copies it inline, and stores eax, the flags, the x87 results, the status
// word and the control word the routine left.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/FractalVars.h"
#include "compiler/runtime/Routines.h"

namespace zt::testing {

struct TRoutineOperands {
  std::vector<long double> X87;          // X87[0] on top
  std::array<std::int64_t, 4> Args{};    // rcx, rdx, r8, r9
  int Results = 0;                       // x87 registers the routine leaves
};

struct TRoutineOutcome {
  std::vector<long double> X87;  // X87[0] from the top
  std::int64_t Rax = 0;
  std::uint64_t Flags = 0;
  std::uint16_t StatusWord = 0;
  std::uint16_t ControlWord = 0;

  bool ZF() const { return Flags & 0x40; }
  bool CF() const { return Flags & 0x01; }
  bool PF() const { return Flags & 0x04; }
  // The x87 stack is back where it started once the results are stored.
  int StackTop() const { return (StatusWord >> 11) & 7; }
};

enum class TRoutineMode { Called, Inline };

// fv: a record of double or extended precision (r14). Called runs the routine at its address, Inline copies its
// code; a routine without an inline form is called in both modes.
TRoutineOutcome RunRoutine(TRoutine routine, TRoutineMode mode, PCommonFractalVars fv,
                           const TRoutineOperands& operands);

// Calls the code at address the same way (an arbitrary-precision routine that reads the record through r14).
TRoutineOutcome RunRoutineAt(const void* address, PCommonFractalVars fv, const TRoutineOperands& operands);

// The routine of a name as the routine table writes it ("rtcAdd"); raises std::out_of_range for another name.
TRoutine RoutineNamed(const std::string& name);

// The bits of an 80-bit value, for exact comparisons (the padding bytes excluded).
struct TExtendedBits {
  std::uint64_t Mantissa;
  std::uint16_t SignExponent;
  friend bool operator==(const TExtendedBits&, const TExtendedBits&) = default;
};
TExtendedBits BitsOf(long double value);

}  // namespace zt::testing
