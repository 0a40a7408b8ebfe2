#pragma once
// Code buffers of the back end. TCodeAssembler is a growing buffer of machine code with a write position that can
// move back to patch code already written; TRoutineAssembler adds what finished code needs later: the places that
// must be patched when the routine is linked (external references), the map from code offsets to source positions
// (error addresses), the non-volatile registers the code uses and its stack size.
// An assembler owns its buffer; the buffer comes from the virtual AllocRoutine/FreeRoutine pair, so that the
// executable assembler can hand out executable memory instead. Used by one compiling thread at a time.

#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace zt {

enum TExternalRefType : std::uint8_t { erFunction, erField, erGlobalFunction };

// A 32-bit field of finished code that linking patches.
struct TExternalRef {
  TExternalRefType RefType = erFunction;
  std::int32_t Offset = 0;     // code offset of the 32-bit field
  std::int32_t Index = 0;      // function index, or variable index for a field
  const void* Context = nullptr;  // the link context that resolves it, or the target address (erGlobalFunction)
};

class TExternalRefList {
 public:
  void Add(const TExternalRef& ref) { FList.push_back(ref); }
  const TExternalRef& GetRef(int i) const { return FList.at(static_cast<std::size_t>(i)); }
  int Count() const { return static_cast<int>(FList.size()); }
  void Clear() { FList.clear(); }

 private:
  std::vector<TExternalRef> FList;
};

// Code offset and the id of the source position (error-position list) that code at that offset reports.
struct TErrorAddressData {
  std::int32_t RoutineIndex = 0;
  std::uint32_t ErrorPosId = 0;
};

class TErrorAddressList {
 public:
  void Add(std::int32_t routineIndex, std::uint32_t id) { FItems.push_back({routineIndex, id}); }
  // Appends the pairs of list with offset added to their code offsets.
  void Copy(const TErrorAddressList& list, std::int32_t offset);
  // The id of the first pair recorded at exactly routineIndex; false and id 0 when there is none.
  bool Find(std::int32_t routineIndex, std::uint32_t& id) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const TErrorAddressData& Item(int i) const { return FItems.at(static_cast<std::size_t>(i)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TErrorAddressData> FItems;
};

// Register numbers of one routine: general-purpose registers 0-15, SSE registers 16-31.
using TUnifiedRegisterSet = std::bitset<256>;

class TCodeAssembler {
 public:
  TCodeAssembler() = default;
  TCodeAssembler(const TCodeAssembler&) = delete;
  TCodeAssembler& operator=(const TCodeAssembler&) = delete;
  virtual ~TCodeAssembler();

  // Copies size bytes from p to the write position (p nil only reserves them); nothing when size <= 0.
  void AddCode(const void* p, std::int32_t size) {
    // Mostly an instruction's few bytes that fit: written here, without a call (the assemblers emit byte by byte).
    if (p != nullptr && size > 0 && size <= FCapacity - FRoutineIndex) {
      std::memcpy(FRoutine + FRoutineIndex, p, static_cast<std::size_t>(size));
      FRoutineIndex += size;
      if (FRoutineIndex > FRoutineSize) FRoutineSize = FRoutineIndex;
      return;
    }
    AddCodeAny(p, size);
  }

  // The buffer; the assembler counts as locked from then on.
  virtual std::uint8_t* Routine();
  // Size 0, write position 0, unlocked; the buffer is kept.
  virtual void Reset();

  bool IsLocked() const { return FIsLocked; }
  std::int32_t RoutineSize() const { return FRoutineSize; }
  std::int32_t RoutineIndex() const { return FRoutineIndex; }
  // Moves the write position within 0..RoutineSize (to patch code already written); other values are ignored.
  void SetRoutineIndex(std::int32_t value);
  // The bytes written so far, without locking.
  const std::uint8_t* Code() const { return FRoutine; }

 protected:
  static constexpr std::int32_t kCapacityStep = 4096;

  virtual std::uint8_t* AllocRoutine(std::int32_t size);
  virtual void FreeRoutine(std::uint8_t* p);
  // Derived assemblers with their own memory release the buffer in their destructor and clear it through this.
  void ReleaseBuffer();
  // Moves what is written to a new buffer of the same capacity from AllocRoutine and frees the old one.
  void MoveBuffer();

  std::int32_t FCapacity = 0;
  bool FIsLocked = false;
  std::uint8_t* FRoutine = nullptr;
  std::int32_t FRoutineIndex = 0;
  std::int32_t FRoutineSize = 0;

 private:
  // AddCode for every case: nil p, a buffer to grow.
  void AddCodeAny(const void* p, std::int32_t size);
  void Reallocate(std::int32_t capacity);
};

class TRoutineAssembler : public TCodeAssembler {
 public:
  TRoutineAssembler();
  ~TRoutineAssembler() override;

  // Records (write position, id): code just written reports errors at that source position.
  void AddErrorAddress(std::uint32_t errorPosId);
  // Records a reference to the 32-bit field just written (write position - 4).
  void AddExternalRef(TExternalRefType refType, const void* context, std::int32_t index);
  void RecordNonVolatileRegUse(int reg);
  void Reset() override;
  // A new assembler takes over the buffer, the lists, the stack size and the register set; this one is left
  // empty, without a buffer.
  virtual std::unique_ptr<TRoutineAssembler> CloneAndReset();

  std::int32_t StackSize() const { return FStackSize; }
  void SetStackSize(std::int32_t value) { FStackSize = value; }
  TErrorAddressList& ErrorAddresses() { return FErrorAddresses; }
  TExternalRefList& ExternalRefs() { return FExternalRefs; }
  const TUnifiedRegisterSet& NonVolatileRegs() const { return FNonVolatileRegs; }
  // The code keeps z in the registers of the per-pixel contract (see TX86CodeGenerator): it expects z there on
  // entry and leaves it there, also stored in the record.
  bool KeepsZInRegisters() const { return FKeepsZInRegisters; }
  void SetKeepsZInRegisters(bool value) { FKeepsZInRegisters = value; }

 private:
  TErrorAddressList FErrorAddresses;
  TExternalRefList FExternalRefs;
  TUnifiedRegisterSet FNonVolatileRegs;
  std::int32_t FStackSize = 0;
  bool FKeepsZInRegisters = false;
};

}  // namespace zt
