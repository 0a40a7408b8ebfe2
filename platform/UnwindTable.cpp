/*
 * Translates Windows x64 unwind records into a DWARF call-frame image and hands it to the
 * unwinder. BuildEhFrame writes one common entry, then one entry per function: the record's codes
 * are decoded, put into prologue order and replayed as DWARF instructions while the distance to
 * the frame address is tracked. A record that cannot be translated raises EUnwindDataError before
 * a new image is registered. TUnwindTable owns the image, and a non-empty FFrames is its only mark
 * of a live registration.
 */
#include "platform/UnwindTable.h"

#include <algorithm>
#include <cstring>
#include <string>

// Exported by the unwinder library; no header declares them.
extern "C" void __register_frame(void* frames);
extern "C" void __deregister_frame(void* frames);

namespace zt::platform {

namespace {

// Windows x64 unwind operations that generated code uses.
enum : std::uint8_t { kPushNonVolatile = 0, kAllocLarge = 1, kAllocSmall = 2, kSetFramePointer = 3 };
constexpr std::uint8_t kUnwindVersion = 1;
constexpr int kHeaderSize = 4;

// DWARF call-frame instructions and numbers.
enum : std::uint8_t {
  DW_CFA_advance_loc = 0x40,
  DW_CFA_offset = 0x80,
  DW_CFA_nop = 0x00,
  DW_CFA_advance_loc1 = 0x02,
  DW_CFA_advance_loc2 = 0x03,
  DW_CFA_def_cfa = 0x0C,
  DW_CFA_def_cfa_offset = 0x0E,
};
constexpr std::uint8_t kDwarfRsp = 7;
constexpr std::uint8_t kDwarfReturnAddress = 16;
constexpr int kDataAlignment = -8;
constexpr std::uint8_t kPointerEncodingAbsolute = 0x00;
constexpr std::size_t kEntryAlignment = 8;

// Windows register numbers (rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8 ...) to DWARF's (rax, rdx, rcx, rbx,
// rsi, rdi, rbp, rsp, r8 ...).
constexpr std::uint8_t kDwarfRegister[16] = {0, 2, 1, 3, 7, 6, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15};

class TWriter {
 public:
  explicit TWriter(std::vector<std::uint8_t>& out) : FOut(out) {}
  void Byte(std::uint8_t value) { FOut.push_back(value); }
  void U32(std::uint32_t value) { Raw(&value, 4); }
  void U64(std::uint64_t value) { Raw(&value, 8); }
  // Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
  // 0x02. The loop tests at the end so that zero still yields one byte.
  void Uleb(std::uint64_t value) {
    do {
      std::uint8_t b = value & 0x7F;
      value >>= 7;
      Byte(value ? b | 0x80 : b);
    } while (value);
  }
  // Ends once the remaining value is pure sign and bit 6 of the last byte agrees with it, since a
  // reader extends the sign from that bit: -8 fits in the single byte 0x78.
  void Sleb(std::int64_t value) {
    for (;;) {
      const std::uint8_t b = value & 0x7F;
      value >>= 7;  // arithmetic shift keeps the sign
      if ((value == 0 && !(b & 0x40)) || (value == -1 && (b & 0x40))) {
        Byte(b);
        return;
      }
      Byte(b | 0x80);
    }
  }
  void Raw(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    FOut.insert(FOut.end(), bytes, bytes + size);
  }
  std::size_t Position() const { return FOut.size(); }
  // Starts an entry with a length field patched by EndEntry, which pads the entry with no-operations.
  std::size_t BeginEntry() {
    const std::size_t at = Position();
    U32(0);
    return at;
  }
  // The padding counts the length field too, while the stored length leaves out its own four
  // bytes: 22 bytes grow to 24 and store 20. The field is found by index because the vector may
  // have moved as it grew.
  void EndEntry(std::size_t at) {
    while ((Position() - at) % kEntryAlignment != 0) Byte(DW_CFA_nop);
    const auto length = static_cast<std::uint32_t>(Position() - at - 4);
    std::memcpy(FOut.data() + at, &length, 4);
  }

 private:
  std::vector<std::uint8_t>& FOut;
};

struct TUnwindOperation {
  std::uint8_t CodeOffset;
  std::uint8_t Operation;
  std::uint8_t Info;
  std::uint32_t Size;  // bytes allocated by an allocation
};

[[noreturn]] void Fail(const std::string& what, std::uint32_t offset) {
  throw EUnwindDataError("Unwind record at offset " + std::to_string(offset) + ": " + what);
}

// Reads the codes of one record, first operation of the prologue first.
std::vector<TUnwindOperation> ReadOperations(const std::uint8_t* record, std::uint32_t offset) {
  // Version and flags share this byte, so comparing it whole also rejects a record with any flag
  // set.
  if (record[0] != kUnwindVersion) Fail("unsupported version or flags", offset);
  const int slots = record[2];
  const std::uint8_t* codes = record + kHeaderSize;
  std::vector<TUnwindOperation> result;
  for (int i = 0; i < slots;) {
    TUnwindOperation op{codes[2 * i], std::uint8_t(codes[2 * i + 1] & 0x0F), std::uint8_t(codes[2 * i + 1] >> 4),
                        0};
    int used = 1;
    switch (op.Operation) {
      case kPushNonVolatile:
      case kSetFramePointer:
        break;
      case kAllocSmall:
        op.Size = op.Info * 8u + 8u;
        break;
      case kAllocLarge:
        if (op.Info == 0) {
          used = 2;
          if (i + used > slots) Fail("allocation code cut short", offset);
          // The next slot holds the size in units of eight: bytes 0x00 0x02 mean 512 units, or
          // 4096 bytes.
          op.Size = (codes[2 * i + 2] | codes[2 * i + 3] << 8) * 8u;
        } else if (op.Info == 1) {
          used = 3;
          if (i + used > slots) Fail("allocation code cut short", offset);
          std::memcpy(&op.Size, codes + 2 * i + 2, 4);
        } else {
          Fail("unknown allocation form", offset);
        }
        break;
      default:
        Fail("unsupported unwind operation " + std::to_string(op.Operation), offset);
    }
    result.push_back(op);
    i += used;
  }
  // Windows lists the last prologue step first, but DWARF locations can only advance.
  std::reverse(result.begin(), result.end());
  return result;
}

void WriteCommonEntry(TWriter& w) {
  const std::size_t at = w.BeginEntry();
  w.U32(0);  // common entry id
  w.Byte(1);  // version
  w.Raw("zR", 3);
  w.Uleb(1);  // code alignment
  w.Sleb(kDataAlignment);
  w.Uleb(kDwarfReturnAddress);
  w.Uleb(1);  // augmentation data: the pointer encoding of the frame entries
  w.Byte(kPointerEncodingAbsolute);
  // On entry the frame address is rsp + 8 and the return address lies just below it.
  w.Byte(DW_CFA_def_cfa);
  w.Uleb(kDwarfRsp);
  w.Uleb(8);
  // The operand is scaled by kDataAlignment: 1 times -8 puts the return address at the frame
  // address - 8.
  w.Byte(DW_CFA_offset | kDwarfReturnAddress);
  w.Uleb(1);
  w.EndEntry(at);
}

void WriteAdvance(TWriter& w, std::uint32_t delta) {
  if (delta == 0) return;
  if (delta < 0x40) {
    w.Byte(DW_CFA_advance_loc | delta);
  } else if (delta <= 0xFF) {
    w.Byte(DW_CFA_advance_loc1);
    w.Byte(static_cast<std::uint8_t>(delta));
  } else {
    w.Byte(DW_CFA_advance_loc2);
    w.Byte(delta & 0xFF);
    w.Byte(static_cast<std::uint8_t>(delta >> 8));
  }
}

void WriteFrameEntry(TWriter& w, const std::uint8_t* codeStart, const TRuntimeFunction& function) {
  if (function.EndAddress < function.BeginAddress) Fail("function ends before it begins", function.UnwindData);
  const std::uint8_t* record = codeStart + function.UnwindData;
  const auto operations = ReadOperations(record, function.UnwindData);
  const std::uint8_t frameRegister = record[3] & 0x0F;
  const std::uint32_t frameOffset = (record[3] >> 4) * 16u;

  const std::size_t at = w.BeginEntry();
  // Position is taken before the field is written, so it equals the field's own offset. The first
  // function's field lies at 28, after the 24-byte common entry and its own length.
  w.U32(static_cast<std::uint32_t>(w.Position()));  // distance back to the common entry at 0
  w.U64(reinterpret_cast<std::uintptr_t>(codeStart + function.BeginAddress));
  w.U64(function.EndAddress - function.BeginAddress);
  w.Uleb(0);  // no augmentation data

  std::uint32_t location = 0;
  std::uint32_t cfaOffset = 8;  // from rsp until the frame pointer is set
  bool onFramePointer = false;
  for (const TUnwindOperation& op : operations) {
    if (op.CodeOffset < location) Fail("unwind codes out of order", function.UnwindData);
    WriteAdvance(w, op.CodeOffset - location);
    location = op.CodeOffset;
    switch (op.Operation) {
      case kPushNonVolatile:
        // Counted even after the frame pointer is set: the frame address rule then stays as it is,
        // but the saved register's slot still depends on the depth. A first push of rbp gives 16,
        // stored as 2, meaning the frame address - 16.
        cfaOffset += 8;
        if (!onFramePointer) {
          w.Byte(DW_CFA_def_cfa_offset);
          w.Uleb(cfaOffset);
        }
        w.Byte(DW_CFA_offset | kDwarfRegister[op.Info]);
        w.Uleb(cfaOffset / 8);
        break;
      case kAllocSmall:
      case kAllocLarge:
        cfaOffset += op.Size;
        if (!onFramePointer) {
          w.Byte(DW_CFA_def_cfa_offset);
          w.Uleb(cfaOffset);
        }
        break;
      case kSetFramePointer:
        // The frame register holds rsp + frameOffset, so the frame address is that much closer to
        // it: depth 48 with offset 32 gives register + 16. The check keeps the unsigned
        // subtraction from wrapping.
        if (cfaOffset < frameOffset) Fail("frame offset beyond the frame", function.UnwindData);
        onFramePointer = true;
        w.Byte(DW_CFA_def_cfa);
        w.Uleb(kDwarfRegister[frameRegister]);
        w.Uleb(cfaOffset - frameOffset);
        break;
    }
  }
  w.EndEntry(at);
}

}  // namespace

std::vector<std::uint8_t> BuildEhFrame(const std::uint8_t* codeStart, std::span<const TRuntimeFunction> functions) {
  std::vector<std::uint8_t> frames;
  TWriter w(frames);
  WriteCommonEntry(w);
  for (const TRuntimeFunction& function : functions) WriteFrameEntry(w, codeStart, function);
  w.U32(0);  // the unwinder stops at a zero length
  return frames;
}

TUnwindTable::~TUnwindTable() { Unregister(); }

void TUnwindTable::Register(const std::uint8_t* codeStart, std::span<const TRuntimeFunction> functions) {
  // The old image goes first, since assigning FFrames would free memory the unwinder still refers
  // to. If building then throws, the table is left with no registration.
  Unregister();
  if (functions.empty()) return;
  FFrames = BuildEhFrame(codeStart, functions);
  __register_frame(FFrames.data());
}

void TUnwindTable::Update(const std::uint8_t* codeStart, std::span<const TRuntimeFunction> functions) {
  // The image contains absolute code addresses, so the same functions in a block at another
  // address compare as different.
  if (!functions.empty() && IsRegistered() && BuildEhFrame(codeStart, functions) == FFrames) return;
  Register(codeStart, functions);
}

void TUnwindTable::Unregister() noexcept {
  if (FFrames.empty()) return;
  __deregister_frame(FFrames.data());
  FFrames.clear();
  FFrames.shrink_to_fit();
}

}  // namespace zt::platform
