#pragma once
// Unwind data for generated code. Generated blocks describe their functions in the Windows x64 form (a table
// of function ranges, each pointing at an unwind record inside the block: version, prologue size, unwind codes);
// the C++ unwinder of this system reads DWARF call-frame information. TUnwindTable translates the records into
// an .eh_frame image and registers it with the unwinder, so that C++ exceptions and backtraces pass through the
// block's frames. A table is registered at most once and must be unregistered before the code's memory is
// reused or freed. Registration is process-wide; one table belongs to one thread at a time.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace zt::platform {

// One function of a block: offsets from the block's start of its first byte, of the byte after its last, and of
// its unwind record.
struct TRuntimeFunction {
  std::uint32_t BeginAddress = 0;
  std::uint32_t EndAddress = 0;
  std::uint32_t UnwindData = 0;
};

// An unwind record that cannot be translated (another version, handlers, an unknown operation).
class EUnwindDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The .eh_frame image (one common entry, one frame entry per function, the closing zero) for the functions of
// the block at CodeStart. Raises EUnwindDataError for records it cannot translate.
std::vector<std::uint8_t> BuildEhFrame(const std::uint8_t* codeStart, std::span<const TRuntimeFunction> functions);

class TUnwindTable {
 public:
  TUnwindTable() = default;
  TUnwindTable(const TUnwindTable&) = delete;
  TUnwindTable& operator=(const TUnwindTable&) = delete;
  ~TUnwindTable();

  // Builds and registers the table of the block's functions; an empty list registers nothing.
  void Register(const std::uint8_t* codeStart, std::span<const TRuntimeFunction> functions);
  // Registers the table unless the one registered is the same (a block rewritten with the same frame).
  void Update(const std::uint8_t* codeStart, std::span<const TRuntimeFunction> functions);
  // Removes the registration; nothing happens when none is held.
  void Unregister() noexcept;
  bool IsRegistered() const { return !FFrames.empty(); }

 private:
  std::vector<std::uint8_t> FFrames;  // must stay in place while registered
};

}  // namespace zt::platform
