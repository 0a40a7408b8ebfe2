#pragma once
// GNU as and objdump as independent references for machine code: assemble Intel-syntax lines one snippet each, and
// disassemble our own bytes. A missing tool makes the calls throw, so the tests fail instead of passing quietly.

#include <cstdint>
#include <string>
#include <vector>

namespace zt::test {

using TBytes = std::vector<std::uint8_t>;

std::string ToHex(const TBytes& bytes);
TBytes FromHex(const std::string& hex);

// Assembles each entry (one or more instructions separated by ';') and returns the bytes of each.
std::vector<TBytes> Assemble(const std::vector<std::string>& snippets);

// Disassembles the snippets laid end to end; each result is its instructions' texts joined by "; ".
std::vector<std::string> Disassemble(const std::vector<TBytes>& snippets);

// The instruction texts of one stretch of code.
std::vector<std::string> DisassembleLines(const TBytes& code);

// One stretch of code with each instruction's offset (jump targets print as offsets in the stretch).
struct TListedInstruction {
  std::size_t Offset;
  std::string Text;
};
std::vector<TListedInstruction> DisassembleBlock(const TBytes& code);

// "objdump -dr" of an object file.
std::string ObjdumpRelocated(const std::string& objectFile);

}  // namespace zt::test
