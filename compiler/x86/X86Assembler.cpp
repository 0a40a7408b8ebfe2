/*
 * Turns requests for single x86-64 instructions into machine code bytes at the current write
 * position of FAssembler, so the order of calls is the order of the code. An Add_ method typically
 * describes its instruction in a TInstruction, directly or through helpers such as RegReg,
 * SseRegMem and OpMem, and Encode writes it out. Jumps, x87 register forms and fixed byte
 * sequences skip Encode and emit their bytes themselves. A zero displacement in a jump or call
 * gives the long form with an empty 32-bit field that can be filled in later. FCallCount counts
 * the calls emitted, and r11 is overwritten whenever a memory offset needs more than 32 bits.
 */
#include "compiler/x86/X86Assembler.h"

#include "compiler/runtime/CompiledObjects.h"
#include "compiler/x86/X86Allocators.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {

namespace {

// Indexed directly by TX86ConditionCode without a range check, so the entries must stay in the
// order of that enumeration. The nibble is the low half of the Jcc, SETcc and CMOVcc opcodes:
// nibble 4 (equal) gives 74 for a short jump, 0F 84 for a long one, 0F 94 for SETE and 0F 44 for
// CMOVE.
constexpr std::uint8_t kConditionNibbles[] = {4, 5, 7, 3, 2, 6, 0xF, 0xD, 0xC, 0xE, 8, 9};

// W selects 64-bit operands; R, X and B each supply the fourth bit of the register number in the
// reg field, the SIB index and the r/m, base or opcode register.
constexpr std::uint8_t kRex = 0x40, kRexW = 0x08, kRexR = 0x04, kRexX = 0x02, kRexB = 0x01;

bool FitsInt8(std::int64_t v) { return v >= -128 && v <= 127; }
bool FitsInt32(std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
bool IsHigh(int reg) { return reg >= 8; }

// The scale occupies the top two bits of the SIB byte. A scale of 1 takes the default branch, as
// does a value the processor cannot express.
std::uint8_t ScaleBits(std::int32_t scale) {
  switch (scale) {
    case 2: return 0x40;
    case 4: return 0x80;
    case 8: return 0xC0;
    default: return 0x00;
  }
}

// Arithmetic opcode extensions of the 80/81/83 group.
constexpr int kExtAdd = 0, kExtOr = 1, kExtAnd = 4, kExtSub = 5, kExtCmp = 7;
// Extensions of the FE/FF, F6/F7 and C0/C1 groups.
constexpr int kExtInc = 0, kExtDec = 1, kExtNeg = 3, kExtShl = 4, kExtIdiv = 7;

}  // namespace

std::uint8_t ConditionNibble(TX86ConditionCode cc) { return kConditionNibbles[cc]; }

// What one instruction form asks of the encoder.
struct TX86Assembler::TInstruction {
  // Zero means no prefix, which is how the packed-single moves share the SSE helpers with the
  // prefixed instructions.
  std::uint8_t Prefix = 0;  // 66, F2, F3 or 9B: stays in front of the REX byte
  std::uint8_t Opcode[3] = {};
  int OpcodeLength = 1;
  int Reg = 0;                // reg field: a register, or an opcode extension
  bool RegIsExtension = true;
  int Rm = kNoRegister;       // r/m register, or the register added to the opcode
  // Not owned: the operand must live until Encode returns. When it is set, Rm is ignored.
  const TX86MemRef* Mem = nullptr;
  // For forms that carry their register in the low three bits of the last opcode byte (OpcodeReg)
  // and so have no operand byte.
  bool NoModRM = false;
  bool OpcodeReg = false;
  bool Wide = false;
  // Only decides whether a REX byte is needed for the low byte registers; the byte opcode itself
  // must already be in Opcode.
  bool Byte = false;
  int ImmSize = 0;            // 0, 1, 4 or 8 bytes
  // Only the low ImmSize bytes are written; the processor extends them as the opcode demands.
  std::int64_t Imm = 0;

  // A general-register form of size whose byte form has an opcode of its own; reg is the reg field (an opcode
  // extension unless the caller says otherwise), rm the r/m register.
  static TInstruction Sized(TX86Size size, std::uint8_t byteOpcode, std::uint8_t opcode, int reg,
                            int rm = kNoRegister) {
    // Sizes other than xs8Bit and xsNative end up as the plain 32-bit form, with neither flag set.
    TInstruction ins;
    ins.Byte = size == xs8Bit;
    ins.Wide = size == xsNative;
    ins.Opcode[0] = ins.Byte ? byteOpcode : opcode;
    ins.Reg = reg;
    ins.Rm = rm;
    return ins;
  }

  // A two-byte opcode 0F xx with a register in the reg field and rm as the r/m register.
  static TInstruction TwoByte(std::uint8_t opcode, int reg, int rm = kNoRegister) {
    TInstruction ins;
    ins.Opcode[0] = 0x0F;
    ins.Opcode[1] = opcode;
    ins.OpcodeLength = 2;
    ins.Reg = reg;
    // The reg field holds a real register here, so Encode has to set REX.R when it is 8 or higher.
    ins.RegIsExtension = false;
    ins.Rm = rm;
    return ins;
  }
};

void TX86Assembler::Encode(const TInstruction& insIn) {
  // Works on a copy because the memory operand may be rewritten below; the caller's TX86MemRef
  // stays as it was.
  TInstruction ins = insIn;
  TX86MemRef mem;
  if (ins.Mem) {
    mem = *ins.Mem;
    // The far address is built by code emitted ahead of the instruction, so r11 must not hold a
    // live value. This calls Encode again, but for an instruction without a memory operand, so it
    // goes no deeper.
    if (!FitsInt32(mem.Offset)) {
      // A displacement beyond 32 bits goes through r11, the scratch register for far addresses.
      Add_MOV_R_I(xsNative, x86::r11, mem.Offset);
      if (mem.OffsetReg == kNoRegister) {
        mem.OffsetReg = x86::r11;
      } else if (mem.IndexReg == kNoRegister) {
        mem.IndexReg = x86::r11;
        mem.Scale = 1;
      } else {
        // Base and index are both in use, so the base is folded into r11 and the scaled index
        // stays. Unlike the MOV above, this ADD changes the flags: code that relies on flags
        // across such an access would break.
        Add_ADD_R_R(xsNative, x86::r11, mem.OffsetReg);
        mem.OffsetReg = x86::r11;
      }
      mem.Offset = 0;
    }
    ins.Mem = &mem;
  }

  // A REX byte counts only when it stands directly before the opcode. Emitted ahead of the prefix
  // it would be ignored and registers 8-15 would turn into 0-7.
  if (ins.Prefix) Emit(ins.Prefix);
  std::uint8_t rex = 0;
  if (ins.Wide) rex |= kRexW;
  // An opcode extension is never a register number, so it must not set REX.R.
  if (!ins.RegIsExtension && IsHigh(ins.Reg)) rex |= kRexR;
  if (ins.Mem) {
    if (mem.IndexReg != kNoRegister && IsHigh(mem.IndexReg)) rex |= kRexX;
    if (mem.OffsetReg != kNoRegister && IsHigh(mem.OffsetReg)) rex |= kRexB;
  } else if (ins.Rm != kNoRegister && IsHigh(ins.Rm)) {
    rex |= kRexB;
  }
  // Byte registers 4-7 mean spl, bpl, sil and dil only with a REX byte (without one they are ah, ch, dh, bh).
  const bool byteNeedsRex =
      ins.Byte && ((!ins.Mem && ins.Rm >= 4) || (!ins.RegIsExtension && ins.Reg >= 4));
  if (rex || byteNeedsRex) Emit(kRex | rex);

  for (int i = 0; i < ins.OpcodeLength; ++i) {
    std::uint8_t op = ins.Opcode[i];
    // The low three bits of the register are added to the last opcode byte and REX.B carries the
    // fourth: PUSH r12 becomes 41 54, from 50 + (12 & 7).
    if (ins.OpcodeReg && i == ins.OpcodeLength - 1) op = static_cast<std::uint8_t>(op + (ins.Rm & 7));
    Emit(op);
  }
  if (!ins.NoModRM) {
    if (ins.Mem) {
      EncodeMemory(ins);
    } else {
      // Mod 11 (C0) marks the r/m field as a register. For reg 1 and r/m 3 the byte is C0 | 08 |
      // 03 = CB.
      Emit(static_cast<std::uint8_t>(0xC0 | (ins.Reg & 7) << 3 | (ins.Rm & 7)));
    }
  }
  switch (ins.ImmSize) {
    case 1: Emit(static_cast<std::uint8_t>(ins.Imm)); break;
    case 4: Emit32(static_cast<std::int32_t>(ins.Imm)); break;
    case 8: FAssembler.AddCode(&ins.Imm, 8); break;
    default: break;
  }
}

void TX86Assembler::EncodeMemory(const TInstruction& ins) {
  const TX86MemRef& m = *ins.Mem;
  const auto regBits = static_cast<std::uint8_t>((ins.Reg & 7) << 3);
  const auto disp = static_cast<std::int32_t>(m.Offset);
  const bool hasBase = m.OffsetReg != kNoRegister;
  // Only the low three bits matter here, since REX has already carried the fourth; r12 therefore
  // looks like rsp (4) and r13 like rbp (5). Without a base the value is meaningless and is not
  // used.
  const int base = m.OffsetReg & 7;
  auto emitDisplacement = [&](std::uint8_t rmBits, bool sib, std::uint8_t sibByte, bool forceDisp) {
    std::uint8_t mod = 0x00;
    // Picks the shortest displacement: none for zero, one byte for -128 to 127, else four. With
    // base rbp, offset -8 and reg field 0 this gives 45 F8. Base 5 must force a displacement
    // because mod 00 with that code means "no base register".
    if (disp != 0 || forceDisp) mod = FitsInt8(disp) ? 0x40 : 0x80;
    Emit(static_cast<std::uint8_t>(mod | regBits | rmBits));
    if (sib) Emit(sibByte);
    if (mod == 0x40) Emit(static_cast<std::uint8_t>(disp));
    if (mod == 0x80) Emit32(disp);
  };

  if (m.IndexReg == kNoRegister) {
    // The SIB byte 25 says neither base nor index. The shorter encoding without a SIB byte would
    // be relative to rip in 64-bit mode. The 32-bit address is sign-extended.
    if (!hasBase) {  // an absolute address
      Emit(static_cast<std::uint8_t>(regBits | 0x04));
      Emit(0x25);
      Emit32(disp);
      return;
    }
    // rsp, rbp, r12 and r13 as base always carry a displacement; rsp and r12 need a SIB byte.
    emitDisplacement(static_cast<std::uint8_t>(base), base == 4, 0x24, base == 4 || base == 5);
    return;
  }
  // Base rbx (3), index rcx (1) and scale 8 give C0 | 08 | 03 = CB. rsp cannot be an index, as
  // code 4 without REX.X means "no index"; r12 can, because REX.X tells it apart.
  const auto sib = static_cast<std::uint8_t>(ScaleBits(m.Scale) | (m.IndexReg & 7) << 3 | (hasBase ? base : 5));
  // Base code 5 under mod 00 requires a full 32-bit displacement even when it is zero or would fit
  // a byte, so the size choice of emitDisplacement cannot be used.
  if (!hasBase) {
    Emit(static_cast<std::uint8_t>(regBits | 0x04));
    Emit(sib);
    Emit32(disp);
    return;
  }
  emitDisplacement(0x04, true, sib, base == 5);
}

void TX86Assembler::ArithImmediate(int extension, TX86Size size, TX86Register reg, const TX86MemRef* mem,
                                   std::int32_t imm) {
  // The extension in the reg field selects the operation. Exactly one of reg and mem is
  // meaningful: callers pass kNoRegister with a memory operand and nullptr with a register.
  TInstruction ins;
  ins.Reg = extension;
  ins.Rm = reg;
  ins.Mem = mem;
  ins.Wide = size == xsNative;
  ins.Byte = size == xs8Bit;
  ins.Imm = imm;
  // Opcode 83 sign-extends its byte, so 127 takes one immediate byte while 128 needs the four of
  // opcode 81. With 64-bit operands those four are sign-extended too. The byte form keeps only the
  // low eight bits of imm.
  if (ins.Byte) {
    ins.Opcode[0] = 0x80;
    ins.ImmSize = 1;
  } else if (FitsInt8(imm)) {
    ins.Opcode[0] = 0x83;
    ins.ImmSize = 1;
  } else {
    ins.Opcode[0] = 0x81;
    ins.ImmSize = 4;
  }
  Encode(ins);
}

// The byte form of every register-and-r/m opcode used here is the opcode minus one.
void TX86Assembler::RegReg(TX86Size size, std::uint8_t opcode, TX86Register reg, TX86Register srcReg) {
  // reg goes into the reg field and srcReg into r/m, so the opcode must be of the "register from
  // r/m" direction for reg to be the destination. Add_MOV_R_R uses the opposite direction and
  // swaps its arguments.
  TInstruction ins = TInstruction::Sized(size, static_cast<std::uint8_t>(opcode - 1), opcode, reg, srcReg);
  ins.RegIsExtension = false;
  Encode(ins);
}

void TX86Assembler::RegMem(TX86Size size, std::uint8_t opcode, TX86Register reg, const TX86MemRef& mem) {
  TInstruction ins = TInstruction::Sized(size, static_cast<std::uint8_t>(opcode - 1), opcode, reg);
  ins.RegIsExtension = false;
  ins.Mem = &mem;
  Encode(ins);
}

void TX86Assembler::SseRegReg(std::uint8_t prefix, std::uint8_t opcode, TX86Register reg, TX86Register srcReg) {
  TInstruction ins = TInstruction::TwoByte(opcode, reg, srcReg);
  ins.Prefix = prefix;
  Encode(ins);
}

void TX86Assembler::SseRegMem(std::uint8_t prefix, std::uint8_t opcode, TX86Register reg, const TX86MemRef& mem) {
  TInstruction ins = TInstruction::TwoByte(opcode, reg);
  ins.Prefix = prefix;
  ins.Mem = &mem;
  Encode(ins);
}

// A memory form with an opcode extension; opcode2 0 means a one-byte opcode.
void TX86Assembler::X87Reg(std::uint8_t opcode, std::uint8_t base, int stackIndex) {
  // st(0) to st(7) are added to the second byte. These forms have no memory operand and no general
  // register, so no REX byte can be needed.
  Emit(opcode);
  Emit(static_cast<std::uint8_t>(base + (stackIndex & 7)));
}

void TX86Assembler::OpMem(std::uint8_t prefix, std::uint8_t opcode, std::uint8_t opcode2, int extension,
                          const TX86MemRef& mem) {
  TInstruction ins;
  ins.Prefix = prefix;
  ins.Opcode[0] = opcode;
  ins.Opcode[1] = opcode2;
  // Two-byte users are the MXCSR instructions (0F AE); for the one-byte ones the extension alone
  // separates, for example, the double load (DD /0) from the popping double store (DD /3).
  ins.OpcodeLength = opcode2 ? 2 : 1;
  ins.Reg = extension;
  ins.Mem = &mem;
  Encode(ins);
}

void TX86Assembler::AddRoutineCall(const void* address) {
  // Inlined routines in AddRoutine do not pass here and so do not raise the count.
  ++FCallCount;
  Emit(0xE8);
  // The displacement field stays zero at this point; the reference to the target is recorded
  // directly after it has been emitted.
  Emit32(0);
  FAssembler.AddExternalRef(erGlobalFunction, address, 0);
}

void TX86Assembler::AddRoutine(TRoutine routine, const TFloatConfiguration& floatConfig) {
  const TResolvedRoutine resolved = ResolveRoutine(routine, floatConfig.Precision() == fpHuge);
  // A size of zero or more means the routine's own machine code is copied into the stream at this
  // point, so it must run correctly at any address and fall through at its end instead of
  // returning.
  if (resolved.InlineSize >= 0) {
    AddCode(resolved.Address, resolved.InlineSize);
  } else {
    AddRoutineCall(resolved.Address);
  }
}

void TX86Assembler::AddReleaseObject(TX86Register reg, TX86RegisterAllocator* cpu) {
  // The reference count lies 16 bytes below the object's data (its header).
  constexpr std::int32_t kRefCountOffset = -16;
  TX86RegisterState state{};
  // The snapshot must be taken before any branch. Two paths skip the call, and where all paths
  // meet the registers must hold what they held here.
  if (cpu) cpu->MarkState(state);
  Add_TEST_R_R(xsNative, reg, reg);
  Add_JCC(ccEqual, 0, bhUnknown);
  // The zero displacement forces the long jump, whose field is its last four bytes; the patching
  // at the end depends on that.
  const std::int32_t ifNil = FAssembler.RoutineIndex() - 4;
  Add_SUB_M_I(xs32Bit, TX86MemRef::Base(reg, kRefCountOffset), 1);
  // The flags come from the subtraction: a count of 2 becomes 1 and the jump skips the release, a
  // count of 1 becomes 0 and falls through to it.
  Add_JCC(ccGreater, 0, bhUnknown);
  const std::int32_t ifReferenced = FAssembler.RoutineIndex() - 4;
  if (cpu) cpu->BeginCall(0, kNoRegister);
  // rdx, the second argument, is filled before rcx because reg may itself be rcx. BeginCall has
  // saved the volatile registers by now, but saving leaves reg readable.
  if (reg != x86::rdx) Add_MOV_R_R(xsNative, x86::rdx, reg);
  Add_MOV_R_R(xsNative, x86::rcx, x86::r14);
  AddRoutineCall(reinterpret_cast<const void*>(&FreeObject));
  // The saved contents are loaded back inside the conditional path, before the meeting point, so
  // that the skipping paths need no code of their own.
  if (cpu) {
    cpu->EndCall(nullptr);
    cpu->RestoreState(state);
  }
  const std::int32_t done = FAssembler.RoutineIndex();
  for (std::int32_t field : {ifNil, ifReferenced}) {
    // A jump is relative to the end of its instruction, which is four bytes past the start of the
    // field. For a field at 100 and a meeting point at 160 the value is 160 - 104 = 56.
    const std::int32_t displacement = done - (field + 4);
    FAssembler.SetRoutineIndex(field);
    FAssembler.AddCode(&displacement, 4);
  }
  // The write position must return to the end, or the next instruction would overwrite the code
  // behind the last patched field.
  FAssembler.SetRoutineIndex(done);
}

void TX86Assembler::AddReleaseObject(const TX86MemRef& mem) {
  // Loading straight into rdx spares the argument move. No allocator is passed, so nothing is
  // saved: the caller must keep no live values in the volatile registers.
  Add_MOV_R_M(xsNative, x86::rdx, mem);
  AddReleaseObject(x86::rdx, nullptr);
}

void TX86Assembler::Add_ADD_M_I(TX86Size size, const TX86MemRef& mem, std::int32_t imm) {
  ArithImmediate(kExtAdd, size, kNoRegister, &mem, imm);
}
void TX86Assembler::Add_ADD_R_I(TX86Size size, TX86Register reg, std::int32_t imm) {
  ArithImmediate(kExtAdd, size, reg, nullptr, imm);
}
void TX86Assembler::Add_ADD_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem) {
  RegMem(size, 0x03, reg, mem);
}
void TX86Assembler::Add_ADD_R_R(TX86Size size, TX86Register reg, TX86Register srcReg) {
  RegReg(size, 0x03, reg, srcReg);
}
void TX86Assembler::Add_AND_R_I(TX86Size size, TX86Register reg, std::int32_t imm) {
  ArithImmediate(kExtAnd, size, reg, nullptr, imm);
}
void TX86Assembler::Add_CMP_M_I(TX86Size size, const TX86MemRef& mem, std::int32_t imm) {
  ArithImmediate(kExtCmp, size, kNoRegister, &mem, imm);
}
void TX86Assembler::Add_CMP_R_I(TX86Size size, TX86Register reg, std::int32_t imm) {
  ArithImmediate(kExtCmp, size, reg, nullptr, imm);
}
void TX86Assembler::Add_CMP_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem) {
  RegMem(size, 0x3B, reg, mem);
}
void TX86Assembler::Add_CMP_R_R(TX86Size size, TX86Register reg, TX86Register srcReg) {
  RegReg(size, 0x3B, reg, srcReg);
}
void TX86Assembler::Add_OR_R_I(TX86Size size, TX86Register reg, std::int32_t imm) {
  ArithImmediate(kExtOr, size, reg, nullptr, imm);
}
void TX86Assembler::Add_SUB_M_I(TX86Size size, const TX86MemRef& mem, std::int32_t imm) {
  ArithImmediate(kExtSub, size, kNoRegister, &mem, imm);
}
void TX86Assembler::Add_SUB_R_I(TX86Size size, TX86Register reg, std::int32_t imm) {
  ArithImmediate(kExtSub, size, reg, nullptr, imm);
}
void TX86Assembler::Add_SUB_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem) {
  RegMem(size, 0x2B, reg, mem);
}
void TX86Assembler::Add_SUB_R_R(TX86Size size, TX86Register reg, TX86Register srcReg) {
  RegReg(size, 0x2B, reg, srcReg);
}
void TX86Assembler::Add_TEST_R_R(TX86Size size, TX86Register reg, TX86Register srcReg) {
  RegReg(size, 0x85, reg, srcReg);
}
void TX86Assembler::Add_XOR_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem) {
  RegMem(size, 0x33, reg, mem);
}
void TX86Assembler::Add_XOR_R_R(TX86Size size, TX86Register reg, TX86Register srcReg) {
  RegReg(size, 0x33, reg, srcReg);
}

void TX86Assembler::Add_MOV_M_I(TX86Size size, const TX86MemRef& mem, std::int32_t imm) {
  TInstruction ins = TInstruction::Sized(size, 0xC6, 0xC7, 0);
  ins.Mem = &mem;
  ins.Imm = imm;
  // For xsNative the immediate is still four bytes and is sign-extended, so an arbitrary 64-bit
  // constant has to go through a register.
  ins.ImmSize = ins.Byte ? 1 : 4;
  Encode(ins);
}

void TX86Assembler::Add_MOV_M_R(TX86Size size, const TX86MemRef& mem, TX86Register srcReg) {
  // The store form of MOVSD: the SSE register stays in the reg field although it is the source.
  if (size == xsDouble) return SseRegMem(0xF2, 0x11, srcReg, mem);
  RegMem(size, 0x89, srcReg, mem);
}

void TX86Assembler::Add_MOV_R_I(TX86Size size, TX86Register reg, std::int64_t imm) {
  TInstruction ins = TInstruction::Sized(size, 0xB0, 0xB8, 0, reg);
  ins.NoModRM = true;
  ins.OpcodeReg = true;
  ins.Imm = imm;
  // xsNative always takes the full eight-byte immediate, even for small values. The 32-bit form
  // clears the upper half of the register. Neither touches the flags.
  ins.ImmSize = ins.Byte ? 1 : ins.Wide ? 8 : 4;
  Encode(ins);
}

void TX86Assembler::Add_MOV_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem) {
  if (size == xsDouble) return SseRegMem(0xF2, 0x10, reg, mem);
  RegMem(size, 0x8B, reg, mem);
}

void TX86Assembler::Add_MOV_R_R(TX86Size size, TX86Register reg, TX86Register srcReg) {
  // Between registers MOVSD replaces only the low double and keeps the upper half of reg, whereas
  // the load from memory clears it. Add_MOVAPS_R_R copies the whole register.
  if (size == xsDouble) return SseRegReg(0xF2, 0x10, reg, srcReg);
  RegReg(size, 0x89, srcReg, reg);
}

void TX86Assembler::Add_MOVZX_R_M16(TX86Register reg, const TX86MemRef& mem) {
  // The 32-bit form is enough for a 16-bit load, as writing a 32-bit register clears its upper
  // half.
  TInstruction ins = TInstruction::TwoByte(0xB7, reg);
  ins.Mem = &mem;
  Encode(ins);
}

void TX86Assembler::Add_LEA_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem) {
  // LEA has no byte form, and the opcode minus one that RegMem would pick is a different
  // instruction, so a byte request is widened to 32 bits.
  RegMem(size == xs8Bit ? xs32Bit : size, 0x8D, reg, mem);
}

void TX86Assembler::Add_MOVSXD_R_R(TX86Register reg, TX86Register srcReg) { RegReg(xsNative, 0x63, reg, srcReg); }

void TX86Assembler::Add_INC_R(TX86Size size, TX86Register reg) {
  Encode(TInstruction::Sized(size, 0xFE, 0xFF, kExtInc, reg));
}

void TX86Assembler::Add_DEC_R(TX86Size size, TX86Register reg) {
  Encode(TInstruction::Sized(size, 0xFE, 0xFF, kExtDec, reg));
}

void TX86Assembler::Add_NEG_R(TX86Size size, TX86Register reg) {
  Encode(TInstruction::Sized(size, 0xF6, 0xF7, kExtNeg, reg));
}

void TX86Assembler::Add_CDQ(TX86Size size) {
  // With REX.W the same opcode spreads the sign of rax through rdx (CQO) instead of that of eax
  // through edx. It has to precede Add_IDIV_R of the same size, which divides rdx:rax.
  if (size == xsNative) Emit(0x48);
  Emit(0x99);
}

void TX86Assembler::Add_IDIV_R(TX86Size size, TX86Register reg) {
  TInstruction ins;
  // The quotient lands in rax and the remainder in rdx, so neither may hold a live value or serve
  // as the divisor. A zero divisor or an overflowing quotient raises a processor exception.
  ins.Wide = size == xsNative;
  ins.Opcode[0] = 0xF7;
  ins.Reg = kExtIdiv;
  ins.Rm = reg;
  Encode(ins);
}

void TX86Assembler::Add_IMUL_R_I(TX86Size size, TX86Register reg, std::int32_t imm) {
  TInstruction ins;
  ins.Wide = size == xsNative;
  // The three-operand form reads r/m and writes the reg field; naming reg in both makes it
  // multiply in place.
  ins.Reg = reg;
  ins.RegIsExtension = false;
  ins.Rm = reg;
  ins.Imm = imm;
  const bool shortForm = FitsInt8(imm);
  ins.Opcode[0] = shortForm ? 0x6B : 0x69;
  ins.ImmSize = shortForm ? 1 : 4;
  Encode(ins);
}

void TX86Assembler::Add_IMUL_R_M(TX86Size size, TX86Register reg, const TX86MemRef& mem) {
  TInstruction ins = TInstruction::TwoByte(0xAF, reg);
  ins.Wide = size == xsNative;
  ins.Mem = &mem;
  Encode(ins);
}

void TX86Assembler::Add_IMUL_R_R(TX86Size size, TX86Register reg, TX86Register srcReg) {
  TInstruction ins = TInstruction::TwoByte(0xAF, reg, srcReg);
  ins.Wide = size == xsNative;
  Encode(ins);
}

void TX86Assembler::Add_SHL_R_I(TX86Size size, TX86Register reg, std::uint8_t imm) {
  TInstruction ins = TInstruction::Sized(size, 0xC0, 0xC1, kExtShl, reg);
  // The processor uses only the low five bits of the count, or six for 64-bit operands, so
  // shifting by the full width leaves the value unchanged.
  ins.Imm = imm;
  ins.ImmSize = 1;
  Encode(ins);
}

void TX86Assembler::Add_CMOV_R_R(TX86Size size, TX86ConditionCode cc, TX86Register reg, TX86Register srcReg) {
  TInstruction ins = TInstruction::TwoByte(static_cast<std::uint8_t>(0x40 + ConditionNibble(cc)), reg, srcReg);
  // There is no byte form. The 32-bit form clears the upper half of reg even when the condition is
  // false.
  ins.Wide = size == xsNative;
  Encode(ins);
}

void TX86Assembler::Add_SETCC(TX86ConditionCode cc, TX86Register reg) {
  TInstruction ins;
  // Needed so that registers 4-7 get their REX byte. Only the low byte of reg is written; the rest
  // keeps its old value.
  ins.Byte = true;
  ins.Opcode[0] = 0x0F;
  ins.Opcode[1] = static_cast<std::uint8_t>(0x90 + ConditionNibble(cc));
  ins.OpcodeLength = 2;
  ins.Rm = reg;
  Encode(ins);
}

void TX86Assembler::Add_PUSH(TX86Register reg) {
  // Pushes and pops are 64 bits wide by default, so Wide stays off and a REX byte appears only for
  // r8 to r15.
  TInstruction ins;
  ins.Opcode[0] = 0x50;
  ins.OpcodeReg = true;
  ins.NoModRM = true;
  ins.Rm = reg;
  Encode(ins);
}

void TX86Assembler::Add_POP(TX86Register reg) {
  TInstruction ins;
  ins.Opcode[0] = 0x58;
  ins.OpcodeReg = true;
  ins.NoModRM = true;
  ins.Rm = reg;
  Encode(ins);
}

void TX86Assembler::Add_CALL_I(std::int32_t displacement) {
  ++FCallCount;
  Emit(0xE8);
  // displacement counts from the start of the call, while the processor counts from its end five
  // bytes later. Zero is kept as an empty field.
  Emit32(displacement ? displacement - 5 : 0);
}

void TX86Assembler::Add_CALL_M(const TX86MemRef& mem) {
  ++FCallCount;
  OpMem(0, 0xFF, 0, 2, mem);
}

void TX86Assembler::Add_CALL_R(TX86Register reg) {
  ++FCallCount;
  TInstruction ins;
  ins.Opcode[0] = 0xFF;
  ins.Reg = 2;
  ins.Rm = reg;
  Encode(ins);
}

void TX86Assembler::Add_JMP_I(std::int32_t displacement) {
  // The short form only when the distance from the end of the short jump still fits a byte.
  if (displacement != 0 && FitsInt8(std::int64_t{displacement} - 2)) {
    Emit(0xEB);
    Emit(static_cast<std::uint8_t>(displacement - 2));
    return;
  }
  Emit(0xE9);
  Emit32(displacement ? displacement - 5 : 0);
}

void TX86Assembler::Add_JMP_M(const TX86MemRef& mem) { OpMem(0, 0xFF, 0, 4, mem); }

void TX86Assembler::Add_JCC(TX86ConditionCode cc, std::int32_t displacement, TX86BranchHint hint) {
  // Branch hints are prefixes that every processor with SSE2 (which we require) accepts.
  if (hint == bhNotTaken) Emit(0x2E);
  if (hint == bhTaken) Emit(0x3E);
  // Here displacement already counts from the end of the instruction, unlike in Add_JMP_I, so both
  // forms store it unchanged and a hint prefix makes no difference. Zero takes the long form, as
  // AddReleaseObject needs.
  if (displacement != 0 && FitsInt8(displacement)) {
    Emit(static_cast<std::uint8_t>(0x70 + ConditionNibble(cc)));
    Emit(static_cast<std::uint8_t>(displacement));
    return;
  }
  Emit(0x0F);
  Emit(static_cast<std::uint8_t>(0x80 + ConditionNibble(cc)));
  Emit32(displacement);
}

void TX86Assembler::Add_RET() { Emit(0xC3); }
void TX86Assembler::Add_NOP() { Emit(0x90); }

void TX86Assembler::Add_ADDSD_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0xF2, 0x58, reg, mem); }
void TX86Assembler::Add_ADDSD_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0xF2, 0x58, reg, srcReg); }
void TX86Assembler::Add_SUBSD_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0xF2, 0x5C, reg, mem); }
void TX86Assembler::Add_SUBSD_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0xF2, 0x5C, reg, srcReg); }
void TX86Assembler::Add_MULSD_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0xF2, 0x59, reg, mem); }
void TX86Assembler::Add_MULSD_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0xF2, 0x59, reg, srcReg); }
void TX86Assembler::Add_DIVSD_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0xF2, 0x5E, reg, mem); }
void TX86Assembler::Add_DIVSD_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0xF2, 0x5E, reg, srcReg); }
void TX86Assembler::Add_SQRTSD_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0xF2, 0x51, reg, srcReg); }
// COMISD sets the flags like an unsigned comparison, so the above and below conditions apply, not
// greater and less. A NaN operand sets the equal, below and parity flags together.
void TX86Assembler::Add_COMISD_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0x66, 0x2F, reg, mem); }
void TX86Assembler::Add_COMISD_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0x66, 0x2F, reg, srcReg); }
// The integer side of these conversions is 32 bits wide. This one rounds by the mode set in MXCSR
// instead of truncating.
void TX86Assembler::Add_CVTSD2SI_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0xF2, 0x2D, reg, srcReg); }
void TX86Assembler::Add_CVTSI2SD_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0xF2, 0x2A, reg, mem); }
void TX86Assembler::Add_CVTSI2SD_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0xF2, 0x2A, reg, srcReg); }
// ANDPD, XORPD and MOVAPS access 16 bytes, which must be 16-byte aligned or the processor faults;
// MOVUPS accepts any address.
void TX86Assembler::Add_ANDPD_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0x66, 0x54, reg, mem); }
void TX86Assembler::Add_XORPD_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0x66, 0x57, reg, mem); }
void TX86Assembler::Add_XORPD_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0x66, 0x57, reg, srcReg); }
void TX86Assembler::Add_MOVAPS_M_R(const TX86MemRef& mem, TX86Register srcReg) { SseRegMem(0, 0x29, srcReg, mem); }
void TX86Assembler::Add_MOVAPS_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0, 0x28, reg, mem); }
void TX86Assembler::Add_MOVAPS_R_R(TX86Register reg, TX86Register srcReg) { SseRegReg(0, 0x28, reg, srcReg); }
void TX86Assembler::Add_MOVUPS_M_R(const TX86MemRef& mem, TX86Register srcReg) { SseRegMem(0, 0x11, srcReg, mem); }
void TX86Assembler::Add_MOVUPS_R_M(TX86Register reg, const TX86MemRef& mem) { SseRegMem(0, 0x10, reg, mem); }
void TX86Assembler::Add_LDMXCSR(const TX86MemRef& mem) { OpMem(0, 0x0F, 0xAE, 2, mem); }
void TX86Assembler::Add_STMXCSR(const TX86MemRef& mem) { OpMem(0, 0x0F, 0xAE, 3, mem); }

void TX86Assembler::Add_FLD(int stackIndex) { X87Reg(0xD9, 0xC0, stackIndex); }
// Copies the top to st(i) and pops it, so index 0 simply drops the top.
void TX86Assembler::Add_FSTP(int stackIndex) { X87Reg(0xDD, 0xD8, stackIndex); }
void TX86Assembler::Add_FST(int stackIndex) { X87Reg(0xDD, 0xD0, stackIndex); }
// Only marks the register as empty; the stack top does not move.
void TX86Assembler::Add_FFREE(int stackIndex) { X87Reg(0xDD, 0xC0, stackIndex); }
void TX86Assembler::Add_FXCH(int stackIndex) { X87Reg(0xD9, 0xC8, stackIndex); }
void TX86Assembler::Add_FLD_M64(const TX86MemRef& mem) { OpMem(0, 0xDD, 0, 0, mem); }
void TX86Assembler::Add_FLD_M80(const TX86MemRef& mem) { OpMem(0, 0xDB, 0, 5, mem); }
void TX86Assembler::Add_FST_M64(const TX86MemRef& mem) { OpMem(0, 0xDD, 0, 2, mem); }
void TX86Assembler::Add_FSTP_M64(const TX86MemRef& mem) { OpMem(0, 0xDD, 0, 3, mem); }
// The x87 has no store of an 80-bit value that leaves it on the stack; keeping the value takes a
// copy of the top first, and so a free register.
void TX86Assembler::Add_FSTP_M80(const TX86MemRef& mem) { OpMem(0, 0xDB, 0, 7, mem); }
void TX86Assembler::Add_FILD(const TX86MemRef& mem) { OpMem(0, 0xDB, 0, 0, mem); }
// Truncates whatever the rounding mode in the control word, and pops; the integer is 32 bits wide,
// as for FILD.
void TX86Assembler::Add_FISTTP(const TX86MemRef& mem) { OpMem(0, 0xDB, 0, 1, mem); }
void TX86Assembler::Add_FLDCW(const TX86MemRef& mem) { OpMem(0, 0xD9, 0, 5, mem); }
// The 9B in front is a separate wait instruction that lets pending x87 exceptions surface before
// the control word is stored.
void TX86Assembler::Add_FSTCW(const TX86MemRef& mem) { OpMem(0x9B, 0xD9, 0, 7, mem); }
// Also resets the x87 unit after storing its state, so the stack is empty until Add_FRSTOR loads
// the state back.
void TX86Assembler::Add_FNSAVE(const TX86MemRef& mem) { OpMem(0, 0xDD, 0, 6, mem); }
void TX86Assembler::Add_FRSTOR(const TX86MemRef& mem) { OpMem(0, 0xDD, 0, 4, mem); }

void TX86Assembler::Add_FINIT() {
  static constexpr std::uint8_t kCode[] = {0x9B, 0xDB, 0xE3};
  AddCode(kCode, sizeof kCode);
}
void TX86Assembler::Add_FCLEX() {
  static constexpr std::uint8_t kCode[] = {0x9B, 0xDB, 0xE2};
  AddCode(kCode, sizeof kCode);
}
void TX86Assembler::Add_FINCSTP() {
  // Moves only the top-of-stack pointer, without changing a register's content or its empty mark,
  // so the stack is rotated and nothing is popped. Add_FDECSTP turns it the other way.
  static constexpr std::uint8_t kCode[] = {0xD9, 0xF7};
  AddCode(kCode, sizeof kCode);
}
void TX86Assembler::Add_FDECSTP() {
  static constexpr std::uint8_t kCode[] = {0xD9, 0xF6};
  AddCode(kCode, sizeof kCode);
}

}  // namespace zt
