#pragma once
// TX86Assembler: encodes single x86-64 instructions into a TRoutineAssembler, one method per instruction form.
// A method's name is the mnemonic and the operand kinds (R register, M memory, I immediate); the destination comes
// first. Integer forms take the operand size first; SSE and x87 forms take none. The encoder never fails: it emits
// what the form says. It does not own the buffer it writes to.

#include <cstdint>

#include "compiler/CodeAssembler.h"
#include "compiler/runtime/Routines.h"

namespace zt {

class TFloatConfiguration;
class TX86RegisterAllocator;

// General-purpose registers by hardware number, SSE registers by their number, x87 registers by stack position.
using TX86Register = std::int32_t;
inline constexpr TX86Register kNoRegister = -1;

namespace x86 {
inline constexpr TX86Register rax = 0, rcx = 1, rdx = 2, rbx = 3, rsp = 4, rbp = 5, rsi = 6, rdi = 7;
inline constexpr TX86Register r8 = 8, r9 = 9, r10 = 10, r11 = 11, r12 = 12, r13 = 13, r14 = 14, r15 = 15;
// The per-pixel routine's register contract for z in double precision: the real part in xmm14, the imaginary
// part in xmm15 (see TX86CodeGenerator and TX86ExecutableCodeAssembler).
inline constexpr TX86Register xmmZReal = 14, xmmZImag = 15;
}  // namespace x86

enum TX86ConditionCode : std::uint8_t {
  ccEqual, ccNotEqual, ccAbove, ccAboveEqual, ccBelow, ccBelowEqual,
  ccGreater, ccGreaterEqual, ccLess, ccLessEqual, ccSigned, ccUnsigned
};
// The condition nibble of jcc, setcc and cmovcc.
std::uint8_t ConditionNibble(TX86ConditionCode cc);

enum TX86BranchHint : std::uint8_t { bhUnknown, bhNotTaken, bhTaken };

// xsDouble: a scalar double in an SSE register (the MOV forms only).
enum TX86Size : std::uint8_t { xs8Bit, xs32Bit, xsNative, xsDouble };

// [OffsetReg + IndexReg * Scale + Offset]; kNoRegister leaves a part out.
struct TX86MemRef {
  std::int32_t OffsetReg = kNoRegister;
  std::int32_t IndexReg = kNoRegister;
  std::int32_t Scale = 1;
  std::int64_t Offset = 0;

  static TX86MemRef Base(TX86Register base, std::int64_t offset) { return {base, kNoRegister, 1, offset}; }
  static TX86MemRef Absolute(std::int64_t address) { return {kNoRegister, kNoRegister, 1, address}; }
  friend bool operator==(const TX86MemRef&, const TX86MemRef&) = default;
};

class TX86Assembler {
 public:
  explicit TX86Assembler(TRoutineAssembler& assembler) : FAssembler(assembler) {}

  TRoutineAssembler& Assembler() { return FAssembler; }
  // Call instructions emitted so far (what they call may change any register the convention lets it change).
  std::int32_t CallCount() const { return FCallCount; }
  // Raw bytes into the buffer.
  void AddCode(const void* p, std::int32_t size) { FAssembler.AddCode(p, size); }
  // A 32-bit relative call whose displacement linking fills in (an erGlobalFunction reference to address).
  void AddRoutineCall(const void* address);
  // A call of a run-time routine, or the copy of its code without the final return (ResolveRoutine).
  void AddRoutine(TRoutine routine, const TFloatConfiguration& floatConfig);
  // Drops one reference of the object whose address reg holds and frees it with the last one. With an allocator,
  // the registers a call destroys are saved around the call and the allocator's state is restored after it.
  void AddReleaseObject(TX86Register reg, TX86RegisterAllocator* cpu);
  // The same for the object whose address lies at mem.
  void AddReleaseObject(const TX86MemRef& mem);

  void Add_ADD_M_I(TX86Size size, const TX86MemRef& mem, std::int32_t imm);
  void Add_ADD_R_I(TX86Size size, TX86Register reg, std::int32_t imm);
  void Add_ADD_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem);
  void Add_ADD_R_R(TX86Size size, TX86Register reg, TX86Register srcReg);
  void Add_AND_R_I(TX86Size size, TX86Register reg, std::int32_t imm);
  void Add_CMP_M_I(TX86Size size, const TX86MemRef& mem, std::int32_t imm);
  void Add_CMP_R_I(TX86Size size, TX86Register reg, std::int32_t imm);
  void Add_CMP_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem);
  void Add_CMP_R_R(TX86Size size, TX86Register reg, TX86Register srcReg);
  void Add_OR_R_I(TX86Size size, TX86Register reg, std::int32_t imm);
  void Add_SUB_M_I(TX86Size size, const TX86MemRef& mem, std::int32_t imm);
  void Add_SUB_R_I(TX86Size size, TX86Register reg, std::int32_t imm);
  void Add_SUB_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem);
  void Add_SUB_R_R(TX86Size size, TX86Register reg, TX86Register srcReg);
  void Add_TEST_R_R(TX86Size size, TX86Register reg, TX86Register srcReg);
  void Add_XOR_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem);
  void Add_XOR_R_R(TX86Size size, TX86Register reg, TX86Register srcReg);

  // xsDouble moves scalar doubles between SSE registers and memory.
  void Add_MOV_M_I(TX86Size size, const TX86MemRef& mem, std::int32_t imm);
  void Add_MOV_M_R(TX86Size size, const TX86MemRef& mem, TX86Register srcReg);
  // xsNative always carries the full 64-bit immediate.
  void Add_MOV_R_I(TX86Size size, TX86Register reg, std::int64_t imm);
  void Add_MOV_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem);
  void Add_MOV_R_R(TX86Size size, TX86Register reg, TX86Register srcReg);
  void Add_LEA_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem);
  // Zero-extends the 16-bit word at mem into the 32-bit reg.
  void Add_MOVZX_R_M16(TX86Register reg, const TX86MemRef& mem);
  // Sign-extends the 32-bit srcReg into the 64-bit reg.
  void Add_MOVSXD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_INC_R(TX86Size size, TX86Register reg);
  void Add_DEC_R(TX86Size size, TX86Register reg);
  void Add_NEG_R(TX86Size size, TX86Register reg);
  // cdq (xs32Bit) or cqo (xsNative): edx:eax or rdx:rax := eax or rax sign-extended.
  void Add_CDQ(TX86Size size);
  // Signed division of edx:eax or rdx:rax by reg: the quotient in eax or rax, the remainder in edx or rdx.
  void Add_IDIV_R(TX86Size size, TX86Register reg);
  void Add_IMUL_R_I(TX86Size size, TX86Register reg, std::int32_t imm);
  void Add_IMUL_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem);
  void Add_IMUL_R_R(TX86Size size, TX86Register reg, TX86Register srcReg);
  void Add_SHL_R_I(TX86Size size, TX86Register reg, std::uint8_t imm);
  void Add_CMOV_R_R(TX86Size size, TX86ConditionCode cc, TX86Register reg, TX86Register srcReg);
  void Add_SETCC(TX86ConditionCode cc, TX86Register reg);
  void Add_PUSH(TX86Register reg);
  void Add_POP(TX86Register reg);

  // Displacements count from the start of the instruction; 0 leaves the field for a fixup.
  void Add_CALL_I(std::int32_t displacement);
  void Add_CALL_M(const TX86MemRef& mem);
  void Add_CALL_R(TX86Register reg);
  void Add_JMP_I(std::int32_t displacement);
  void Add_JMP_M(const TX86MemRef& mem);
  // The displacement is taken as given (from the end of the instruction); 0 gives the 32-bit form for a fixup.
  void Add_JCC(TX86ConditionCode cc, std::int32_t displacement, TX86BranchHint hint);
  void Add_RET();
  void Add_NOP();

  void Add_ADDSD_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_ADDSD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_SUBSD_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_SUBSD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_MULSD_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_MULSD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_DIVSD_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_DIVSD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_SQRTSD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_COMISD_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_COMISD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_CVTSD2SI_R_R(TX86Register reg, TX86Register srcReg);
  void Add_CVTSI2SD_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_CVTSI2SD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_ANDPD_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_XORPD_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_XORPD_R_R(TX86Register reg, TX86Register srcReg);
  void Add_MOVAPS_M_R(const TX86MemRef& mem, TX86Register srcReg);
  void Add_MOVAPS_R_M(TX86Register reg, const TX86MemRef& mem);
  // The whole register: unlike movsd between registers it does not wait for the destination's old value.
  void Add_MOVAPS_R_R(TX86Register reg, TX86Register srcReg);
  // Sixteen bytes at any alignment.
  void Add_MOVUPS_M_R(const TX86MemRef& mem, TX86Register srcReg);
  void Add_MOVUPS_R_M(TX86Register reg, const TX86MemRef& mem);
  void Add_LDMXCSR(const TX86MemRef& mem);
  void Add_STMXCSR(const TX86MemRef& mem);

  // x87: st(i) forms take the stack index; memory forms name their width.
  void Add_FLD(int stackIndex);
  void Add_FSTP(int stackIndex);
  void Add_FST(int stackIndex);
  void Add_FFREE(int stackIndex);
  void Add_FXCH(int stackIndex);
  void Add_FLD_M64(const TX86MemRef& mem);
  void Add_FLD_M80(const TX86MemRef& mem);
  void Add_FST_M64(const TX86MemRef& mem);
  void Add_FSTP_M64(const TX86MemRef& mem);
  void Add_FSTP_M80(const TX86MemRef& mem);
  void Add_FILD(const TX86MemRef& mem);
  void Add_FISTTP(const TX86MemRef& mem);
  void Add_FLDCW(const TX86MemRef& mem);
  void Add_FSTCW(const TX86MemRef& mem);
  // The whole x87 state (108 bytes), after which the unit is initialised; and back.
  void Add_FNSAVE(const TX86MemRef& mem);
  void Add_FRSTOR(const TX86MemRef& mem);
  void Add_FINIT();
  void Add_FCLEX();
  void Add_FINCSTP();
  void Add_FDECSTP();

 private:
  struct TInstruction;
  void Encode(const TInstruction& ins);
  void EncodeMemory(const TInstruction& ins);
  void Emit(std::uint8_t byte) { FAssembler.AddCode(&byte, 1); }
  void Emit32(std::int32_t value) { FAssembler.AddCode(&value, 4); }
  void ArithImmediate(int extension, TX86Size size, TX86Register reg, const TX86MemRef* mem, std::int32_t imm);
  void RegReg(TX86Size size, std::uint8_t opcode, TX86Register reg, TX86Register srcReg);
  void RegMem(TX86Size size, std::uint8_t opcode, TX86Register reg, const TX86MemRef& mem);
  void SseRegReg(std::uint8_t prefix, std::uint8_t opcode, TX86Register reg, TX86Register srcReg);
  void SseRegMem(std::uint8_t prefix, std::uint8_t opcode, TX86Register reg, const TX86MemRef& mem);
  void OpMem(std::uint8_t prefix, std::uint8_t opcode, std::uint8_t opcode2, int extension, const TX86MemRef& mem);
  // An x87 instruction on st(stackIndex): the opcode byte, then base + the index.
  void X87Reg(std::uint8_t opcode, std::uint8_t base, int stackIndex);

  TRoutineAssembler& FAssembler;
  std::int32_t FCallCount = 0;
};

}  // namespace zt
