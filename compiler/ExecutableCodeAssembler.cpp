#include "compiler/ExecutableCodeAssembler.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

#include "compiler/LinkContext.h"
#include "compiler/CodeGeneratorClasses.h"
#include "formula/ErrorManager.h"
#include "formula/language/FloatConfiguration.h"
#include "platform/GeneratedCode.h"

namespace zt {

namespace {

// Every assembler whose block is locked. The fault handler does not read this list: it has the platform's
// lock-free table of live code ranges, kept beside it.
class TLiveExecutables {
 public:
  void Add(TExecutableCodeAssembler* assembler, const std::uint8_t* start, std::int32_t size) {
    std::lock_guard guard(FLock);
    FList.push_back(assembler);
    if (size > 0) platform::AddLiveCode(start, static_cast<std::size_t>(size));
  }
  void Remove(TExecutableCodeAssembler* assembler, const std::uint8_t* start) {
    std::lock_guard guard(FLock);
    FList.erase(std::remove(FList.begin(), FList.end(), assembler), FList.end());
    if (start) platform::RemoveLiveCode(start);
  }
  bool Find(const void* address, std::uint32_t& id) {
    std::lock_guard guard(FLock);
    for (TExecutableCodeAssembler* assembler : FList)
      if (assembler->FindErrorPosition(address, id)) return true;
    return false;
  }

 private:
  std::recursive_mutex FLock;
  std::vector<TExecutableCodeAssembler*> FList;
};

TLiveExecutables& LiveExecutables() {
  static TLiveExecutables list;
  return list;
}

// The epilogues of compiled functions give their arbitrary-precision numbers back to the record's pool; an
// exception or a converted fault leaves through none of them, so the pool's index is put back then. A normal
// return keeps the index: numbers of objects that outlive the call stay taken.
class TPoolIndexRestore {
 public:
  explicit TPoolIndexRestore(PCommonFractalVars fv)
      : FRecord(fv != nullptr && fv->Processor != nullptr ? reinterpret_cast<PHugeFractalVars>(fv) : nullptr),
        FIndex(FRecord != nullptr ? FRecord->LocalVarIndex : 0) {}
  TPoolIndexRestore(const TPoolIndexRestore&) = delete;
  TPoolIndexRestore& operator=(const TPoolIndexRestore&) = delete;
  ~TPoolIndexRestore() {
    if (FRecord != nullptr && !FReturned) FRecord->LocalVarIndex = FIndex;
  }
  void Returned() { FReturned = true; }

 private:
  PHugeFractalVars FRecord;
  std::int32_t FIndex;
  bool FReturned = false;
};

}  // namespace

TExecutableCodeAssembler::TExecutableCodeAssembler(const TFloatConfiguration& floatConfig)
    : FFloatConfig(&floatConfig) {}

TExecutableCodeAssembler::~TExecutableCodeAssembler() { LeaveLiveExecutables(); }

void TExecutableCodeAssembler::AddRoutine(TRoutineAssembler* routine) {
  if (!routine) return;
  const std::int32_t size = routine->RoutineSize();
  const std::uint8_t* code = routine->Routine();
  const std::int32_t at = RoutineIndex();
  AddCode(code, size);
  TExternalRefList& refs = routine->ExternalRefs();
  for (int i = 0; i < refs.Count(); ++i) {
    TExternalRef ref = refs.GetRef(i);
    ref.Offset += at;
    ExternalRefs().Add(ref);
  }
  ErrorAddresses().Copy(routine->ErrorAddresses(), at);
}

void TExecutableCodeAssembler::AddGlobalFunctionRef(const void* target) {
  ExternalRefs().Add({erGlobalFunction, RoutineIndex() - 4, -1, target});
}

std::uint8_t* TExecutableCodeAssembler::Routine() {
  // Asked for every pixel the engine runs: a live block answers at once.
  if (FLiveCode) return FLiveCode;
  const bool wasLocked = IsLocked();
  const TPlatformCodeGeneratorClass& generator = PlatformCodeGeneratorClass();
  const std::int32_t stubSize = generator.GetLongJumpFixupSize();
  const std::int32_t count = ExternalRefs().Count();
  if (!wasLocked && count > 0) {
    // One stub space per reference, used only by those whose target is out of reach.
    SetRoutineIndex(RoutineSize());
    AddCode(nullptr, stubSize * count);
  }
  // Other compiled code is reached through its link context, which patches the code where it is written as if it
  // ran there: a block written through a second view leaves it for an ordinary one.
  if (!wasLocked && ExecutionShift() != 0) {
    for (int i = 0; i < count; ++i) {
      if (ExternalRefs().GetRef(i).RefType != erGlobalFunction) {
        LeaveRewritableBlock();
        break;
      }
    }
  }
  std::uint8_t* const block = TRoutineAssembler::Routine();
  // An empty block has no memory and runs nothing: it never becomes live, so nothing has to take it off the
  // list again.
  if (!block) return nullptr;
  const std::intptr_t shift = ExecutionShift();
  std::uint8_t* const code = block + shift;
  if (wasLocked) return code;
  std::uint8_t* const stubs = block + RoutineSize() - stubSize * count;
  for (int i = 0; i < count; ++i) {
    const TExternalRef& ref = ExternalRefs().GetRef(i);
    std::uint8_t* const stub = stubs + stubSize * i;
    if (ref.RefType == erGlobalFunction && shift == 0) {
      generator.FixupJumpDisplacement(block, ref.Offset, ref.Context, stub);
    } else if (ref.RefType == erGlobalFunction) {
      // Written through the buffer, counted from where the code runs: the block lies next to the program, so
      // its routines are in direct reach.
      const auto target = reinterpret_cast<std::intptr_t>(ref.Context);
      const std::int64_t distance = target - reinterpret_cast<std::intptr_t>(code + ref.Offset + 4);
      if (distance < INT32_MIN || distance > INT32_MAX)
        throw EInternalCompilerError("A routine is out of reach of a rewritable block.");
      generator.FixupJumpDisplacement(block, ref.Offset, reinterpret_cast<const void*>(target - shift), stub);
    } else {
      // Functions and fields of other compiled code: their link context (stored as ICodeLinkContext*) knows them.
      static_cast<ICodeLinkContext*>(const_cast<void*>(ref.Context))->FixupExternalRef(block, stub, ref);
    }
  }
  LiveExecutables().Add(this, code, RoutineSize());
  FLiveCode = code;
  return code;
}

void TExecutableCodeAssembler::Reset() {
  LeaveLiveExecutables();
  TRoutineAssembler::Reset();
}

void TExecutableCodeAssembler::LeaveLiveExecutables() {
  if (!FLiveCode) return;
  LiveExecutables().Remove(this, RoutineSize() > 0 ? FLiveCode : nullptr);
  FLiveCode = nullptr;
}

void TExecutableCodeAssembler::Call(PCommonFractalVars fv) {
  // Once per pixel: a live block is called directly, without the virtual Routine().
  if (FLiveCode) return CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(FLiveCode), fv);
  if (RoutineSize() == 0) return;
  CallCompiledRoutine(reinterpret_cast<TFormulaRoutine>(Routine()), fv);
}

void TExecutableCodeAssembler::CallFromEvaluator(PCommonFractalVars fv) {
  if (RoutineSize() == 0) return;
  TPoolIndexRestore pool(fv);
  platform::CallGeneratedCode(Routine(), fv);
  pool.Returned();
}

bool TExecutableCodeAssembler::FindErrorPosition(const void* address, std::uint32_t& id) {
  const std::uint8_t* start = Code() ? Code() + ExecutionShift() : nullptr;
  const auto offset = reinterpret_cast<std::intptr_t>(address) - reinterpret_cast<std::intptr_t>(start);
  if (!start || offset < 0 || offset >= RoutineSize()) return false;
  return ErrorAddresses().Find(static_cast<std::int32_t>(offset), id);
}

namespace {

// A nil read at a position the code recorded ends the pixel with the run-time message; any other fault is raised.
[[gnu::noinline, gnu::cold]] void ReportCodeFault(const platform::TCodeFault& fault) {
  std::uint32_t id = 0;
  if (fault.IsNullRead && FindInLiveExecutables(fault.InstructionAddress, id)) {
    // The pixel's calculation ends here; what it created stays in the record until the engine clears it.
    ErrorManager().ReportRunTimeMessage(nullptr, id, TRunTimeError::reNullObjectReferenceAccess);
    return;
  }
  throw platform::EAccessViolation(fault.InstructionAddress, fault.DataAddress, fault.IsWrite);
}

}  // namespace

void CallCompiledRoutine(TFormulaRoutine routine, PCommonFractalVars fv) {
  const auto* const entry = reinterpret_cast<const void*>(routine);
  // A record without arbitrary-precision numbers has no pool index to put back: the run keeps nothing across.
  if (fv == nullptr || fv->Processor == nullptr) {
    if (const platform::TCodeFault* const fault = platform::RunGeneratedCode(entry, fv)) ReportCodeFault(*fault);
    return;
  }
  TPoolIndexRestore pool(fv);
  const platform::TCodeFault* const fault = platform::RunGeneratedCode(entry, fv);
  if (!fault) {
    pool.Returned();
    return;
  }
  ReportCodeFault(*fault);
}

bool FindInLiveExecutables(const void* address, std::uint32_t& id) { return LiveExecutables().Find(address, id); }

}  // namespace zt
