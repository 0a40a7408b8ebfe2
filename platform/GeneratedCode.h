#pragma once
// Running machine code generated at run time (Windows x64 convention, see CallingConvention.h).
//
// C++ enters generated code only through RunGeneratedCode or CallGeneratedCode, which pass through one assembly
// routine in the System V convention: no caller keeps a value in xmm6-xmm15 across it, so it does not matter that
// generated code does not keep them. A memory fault inside a block that was announced as live code (AddLiveCode)
// interrupts the block and returns to RunGeneratedCode, which tells the caller what happened; the caller decides
// whether to report it or raise EAccessViolation. Faults anywhere else go on to the handler that was installed
// before (the crash report, or the default action). The list of live blocks is read by the fault handler without
// locks; adding and removing blocks is safe from any thread.
//
// Generated functions check the stack themselves: they compare rsp with the calling thread's stack limit, a
// machine word at StackLimitThreadOffset() from the fs base, and call RaiseStackOverflow when it lies below.

#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "platform/CallingConvention.h"

namespace zt::platform {

// A memory fault in generated code that was not turned into a run-time message.
class EAccessViolation : public std::runtime_error {
 public:
  EAccessViolation(const void* instruction, const void* data, bool isWrite);
  const void* InstructionAddress() const { return FInstruction; }
  const void* DataAddress() const { return FData; }
  bool IsWrite() const { return FIsWrite; }

 private:
  const void* FInstruction;
  const void* FData;
  bool FIsWrite;
};

// Generated code used up the thread's stack.
class EStackOverflow : public std::runtime_error {
 public:
  EStackOverflow();
};

// The fault handler reads a fixed table of live ranges without locks, so the process can hold only so many live
// blocks at once: every locked routine takes one.
constexpr std::size_t kLiveCodeSlots = 16384;

// The table of live ranges is full; the message names the limit.
class ELiveCodeLimit : public std::runtime_error {
 public:
  ELiveCodeLimit();
};

// Announces the code range [Start, Start + Size) as live; raises ELiveCodeLimit when the table is full.
void AddLiveCode(const void* start, std::size_t size);
// Withdraws the range that begins at Start; nothing happens for an unknown start.
void RemoveLiveCode(const void* start) noexcept;
bool IsLiveCode(const void* address) noexcept;

// What interrupted a run of generated code.
struct TCodeFault {
  const void* InstructionAddress = nullptr;
  const void* DataAddress = nullptr;
  bool IsWrite = false;
  // A page-fault read of address 0, as a check of a nil reference produces.
  bool IsNullRead = false;
};

// Calls Entry(Argument). Returns null when the code returned; when a fault inside live code interrupted it, the
// calling thread's record of the fault (valid until the thread's next fault): the x87 stack is then empty and both
// control words are as they were before the call. C++ exceptions that the code's callees raise pass through
// unchanged.
const TCodeFault* RunGeneratedCode(const void* entry, void* argument);

// Calls Entry with up to four arguments and returns rax, without fault recovery (a fault ends the program
// through the crash report): for code whose faults are program defects.
std::uint64_t CallGeneratedCode(const void* entry, const void* a1 = nullptr, const void* a2 = nullptr,
                                const void* a3 = nullptr, const void* a4 = nullptr);

// Makes the calling thread ready to run generated code: the fault handler (once per process), an alternate
// signal stack and the stack limit. RunGeneratedCode and CallGeneratedCode call it; cheap after the first time.
void PrepareThreadForGeneratedCode();

// Offset from the fs base of the calling thread's stack limit word; the same for every thread.
std::int32_t StackLimitThreadOffset();
// The stack limit of the calling thread (0 before it was prepared: no generated check fires).
std::uintptr_t ThreadStackLimit();

// Raises EStackOverflow; called by generated code.
[[noreturn]] void ZT_MSABI RaiseStackOverflow();

}  // namespace zt::platform
