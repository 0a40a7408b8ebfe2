#include "platform/GeneratedCode.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#include "platform/FloatingPoint.h"

namespace zt::platform {

namespace {

// What the entry routine (GeneratedCodeEntry.S) notes before it calls generated code: the stack pointer at which
// an interrupted run resumes, and the control words its caller runs under.
struct TRunFrame {
  std::uintptr_t ResumeStackPointer;
  std::uint16_t X87ControlWord;
  std::uint32_t Mxcsr;
};
static_assert(offsetof(TRunFrame, X87ControlWord) == 8 && offsetof(TRunFrame, Mxcsr) == 12);

// Interrupted is 1 when a fault interrupted the run and it resumed at zt_ResumeInterruptedCode; Value is rax of a
// run that returned.
struct TEntryResult {
  std::uint64_t Value;
  std::uint64_t Interrupted;
};

}  // namespace

extern "C" TEntryResult zt_EnterGeneratedCode(const void* entry, const void* a1, const void* a2, const void* a3,
                                              const void* a4, TRunFrame* frame);
extern "C" void zt_ResumeInterruptedCode();

namespace {

constexpr std::size_t kSignalStackSize = 128 * 1024;
// Stack kept below the limit for what runs after the check fails: the run-time routine, the unwinder and the
// handlers it calls. At most half of a small stack.
constexpr std::uintptr_t kStackReserve = 128 * 1024;
// Page-fault details in the signal context.
constexpr greg_t kPageFaultTrap = 14;
constexpr greg_t kFaultWasWrite = 0x02;
constexpr greg_t kFaultWasFetch = 0x10;

// One live range. Start is written last and cleared first, so a reader that sees it sees the matching end.
struct TLiveSlot {
  std::atomic<std::uintptr_t> Start{0};
  std::atomic<std::uintptr_t> End{0};
};
std::array<TLiveSlot, kLiveCodeSlots> gLiveSlots;
std::atomic<std::size_t> gLiveSlotsUsed{0};  // high-water mark; readers look no further
std::mutex gLiveSlotsLock;                   // writers only

// Per-thread state the fault handler reads; initial-exec keeps these at a fixed offset from the fs base, which
// the handler may touch and which generated code reads directly (the stack limit).
// tRecovery is the frame of the innermost run that recovers faults; null outside such runs.
[[gnu::tls_model("initial-exec")]] thread_local TRunFrame* tRecovery = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local TCodeFault tFault;
[[gnu::tls_model("initial-exec")]] thread_local std::uintptr_t tStackLimit = 0;
[[gnu::tls_model("initial-exec")]] thread_local bool tPrepared = false;

struct sigaction gPreviousAction;

// Hands a fault that is not ours to whoever had the signal before.
void ForwardFault(int signal, siginfo_t* info, void* context) {
  const struct sigaction& previous = gPreviousAction;
  if (previous.sa_flags & SA_SIGINFO) {
    previous.sa_sigaction(signal, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
    return;
  }
  // The default action: a fault raised by the processor repeats when the handler returns; one sent by another
  // process is sent again.
  std::signal(signal, SIG_DFL);
  if (info->si_code <= 0) ::raise(signal);
}

void OnSegmentationFault(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  auto* const machine = &static_cast<ucontext_t*>(context)->uc_mcontext;
  const auto instruction = reinterpret_cast<const void*>(machine->gregs[REG_RIP]);
  TRunFrame* const recovery = tRecovery;
  if (recovery != nullptr && info->si_code > 0 && IsLiveCode(instruction)) {
    const bool pageFault = machine->gregs[REG_TRAPNO] == kPageFaultTrap;
    const greg_t error = machine->gregs[REG_ERR];
    tFault.InstructionAddress = instruction;
    tFault.DataAddress = info->si_addr;
    tFault.IsWrite = pageFault && (error & kFaultWasWrite) != 0;
    // A bad address that is not canonical, or a misaligned operand, also reports address 0, but as a general
    // protection fault: only a real page fault on a read of 0 is a nil reference.
    tFault.IsNullRead =
        pageFault && (error & (kFaultWasWrite | kFaultWasFetch)) == 0 && info->si_addr == nullptr;
    tRecovery = nullptr;
    // The thread goes on in the entry routine's frame, which gives the caller its registers back and reports
    // the interruption; returning from the handler restores the signal mask.
    machine->gregs[REG_RSP] = static_cast<greg_t>(recovery->ResumeStackPointer);
    machine->gregs[REG_RIP] = reinterpret_cast<greg_t>(&zt_ResumeInterruptedCode);
    errno = savedErrno;
    return;
  }
  errno = savedErrno;
  ForwardFault(signal, info, context);
}

void InstallFaultHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnSegmentationFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  if (::sigaction(SIGSEGV, &action, &gPreviousAction) != 0)
    throw std::runtime_error("Cannot install the handler of memory faults");
}

// The thread's alternate signal stack, so that faults are handled even when the thread's own stack is used
// up. An alternate stack that is already large enough (one of the sanitizer's) is kept; otherwise ours replaces
// it and the previous one comes back when the thread ends, before our memory is freed.
class TSignalStack {
 public:
  TSignalStack() {
    if (::sigaltstack(nullptr, &FPrevious) != 0) return;
    if (!(FPrevious.ss_flags & SS_DISABLE) && FPrevious.ss_size >= kSignalStackSize) return;
    void* memory = ::mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(memory, kSignalStackSize);
      return;
    }
    FMemory = memory;
  }
  TSignalStack(const TSignalStack&) = delete;
  TSignalStack& operator=(const TSignalStack&) = delete;
  ~TSignalStack() {
    if (!FMemory) return;
    if (FPrevious.ss_flags & SS_DISABLE) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      ::sigaltstack(&off, nullptr);
    } else {
      ::sigaltstack(&FPrevious, nullptr);
    }
    ::munmap(FMemory, kSignalStackSize);
  }

 private:
  stack_t FPrevious{};
  void* FMemory = nullptr;
};

std::uintptr_t ComputeStackLimit() {
  pthread_attr_t attributes;
  if (::pthread_getattr_np(::pthread_self(), &attributes) != 0) return 0;
  void* low = nullptr;
  std::size_t size = 0;
  const bool known = ::pthread_attr_getstack(&attributes, &low, &size) == 0;
  ::pthread_attr_destroy(&attributes);
  if (!known) return 0;
  const std::uintptr_t reserve = std::min<std::uintptr_t>(kStackReserve, size / 2);
  return reinterpret_cast<std::uintptr_t>(low) + reserve;
}

std::string AccessViolationText(const void* instruction, const void* data, bool isWrite) {
  char text[128];
  std::snprintf(text, sizeof text, "Access violation at address %p: %s of address %p", instruction,
                isWrite ? "write" : "read", data);
  return text;
}

// Generated code starts without resetting the x87 unit and keeps the caller's control words when they agree
// with its own. A run left by a fault or an exception may have left values on the x87 stack and its own control
// words: the caller gets an empty stack and its words back.
void RestoreFloatingPointState(const TRunFrame& frame) {
  ResetX87();
  SetX87ControlWord(frame.X87ControlWord);
  SetMxcsr(frame.Mxcsr);
}

}  // namespace

EAccessViolation::EAccessViolation(const void* instruction, const void* data, bool isWrite)
    : std::runtime_error(AccessViolationText(instruction, data, isWrite)),
      FInstruction(instruction),
      FData(data),
      FIsWrite(isWrite) {}

EStackOverflow::EStackOverflow() : std::runtime_error("Stack overflow") {}

ELiveCodeLimit::ELiveCodeLimit()
    : std::runtime_error("Too many compiled routines: the program can hold at most " +
                         std::to_string(kLiveCodeSlots) + " at once.") {}

void AddLiveCode(const void* start, std::size_t size) {
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  std::lock_guard guard(gLiveSlotsLock);
  const std::size_t used = gLiveSlotsUsed.load(std::memory_order_relaxed);
  std::size_t slot = 0;
  while (slot < used && gLiveSlots[slot].Start.load(std::memory_order_relaxed) != 0) ++slot;
  if (slot == kLiveCodeSlots) throw ELiveCodeLimit();
  gLiveSlots[slot].End.store(begin + size, std::memory_order_relaxed);
  gLiveSlots[slot].Start.store(begin, std::memory_order_release);
  if (slot == used) gLiveSlotsUsed.store(used + 1, std::memory_order_release);
}

void RemoveLiveCode(const void* start) noexcept {
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  std::lock_guard guard(gLiveSlotsLock);
  const std::size_t used = gLiveSlotsUsed.load(std::memory_order_relaxed);
  for (std::size_t slot = 0; slot < used; ++slot) {
    if (gLiveSlots[slot].Start.load(std::memory_order_relaxed) != begin) continue;
    gLiveSlots[slot].Start.store(0, std::memory_order_release);
    gLiveSlots[slot].End.store(0, std::memory_order_relaxed);
    return;
  }
}

bool IsLiveCode(const void* address) noexcept {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  const std::size_t used = gLiveSlotsUsed.load(std::memory_order_acquire);
  for (std::size_t slot = 0; slot < used; ++slot) {
    const std::uintptr_t start = gLiveSlots[slot].Start.load(std::memory_order_acquire);
    if (start != 0 && a >= start && a < gLiveSlots[slot].End.load(std::memory_order_relaxed)) return true;
  }
  return false;
}

namespace {

[[gnu::noinline, gnu::cold]] void PrepareThread() {
  static std::once_flag installed;
  std::call_once(installed, InstallFaultHandler);
  static thread_local TSignalStack signalStack;
  tStackLimit = ComputeStackLimit();
  tPrepared = true;
}

// The entries below test the thread inline: the library is built position-independent, where a call of the
// exported function is not inlined (it could be interposed).
inline void PrepareThreadOnce() {
  if (!tPrepared) PrepareThread();
}

}  // namespace

void PrepareThreadForGeneratedCode() { PrepareThreadOnce(); }

const TCodeFault* RunGeneratedCode(const void* entry, void* argument) {
  PrepareThreadOnce();
  TRunFrame* const outer = tRecovery;
  TRunFrame frame;
  tRecovery = &frame;
  TEntryResult result;
  try {
    result = zt_EnterGeneratedCode(entry, argument, nullptr, nullptr, nullptr, &frame);
  } catch (...) {
    tRecovery = outer;
    RestoreFloatingPointState(frame);
    throw;
  }
  tRecovery = outer;
  if (!result.Interrupted) return nullptr;
  // Resumed after a fault: the interrupted code may have left values on the x87 stack and its own words.
  RestoreFloatingPointState(frame);
  return &tFault;
}

std::uint64_t CallGeneratedCode(const void* entry, const void* a1, const void* a2, const void* a3,
                                const void* a4) {
  PrepareThreadOnce();
  // A fault in here is not recovered, even inside an outer run.
  TRunFrame* const outer = tRecovery;
  tRecovery = nullptr;
  TRunFrame frame;
  try {
    const std::uint64_t result = zt_EnterGeneratedCode(entry, a1, a2, a3, a4, &frame).Value;
    tRecovery = outer;
    return result;
  } catch (...) {
    tRecovery = outer;
    RestoreFloatingPointState(frame);
    throw;
  }
}

std::int32_t StackLimitThreadOffset() {
  std::uintptr_t threadPointer;
  asm("mov %%fs:0, %0" : "=r"(threadPointer));
  return static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(&tStackLimit) - threadPointer);
}

std::uintptr_t ThreadStackLimit() { return tStackLimit; }

void ZT_MSABI RaiseStackOverflow() { throw EStackOverflow(); }

}  // namespace zt::platform
