/*
 * Checks the bytes the x86-64 assembler emits against GNU as and objdump. Most tests fill a table
 * of rows, each pairing Intel syntax with a function that emits the same instruction, and pass it
 * to CheckRows, which encodes our side, has as assemble the texts and compares the two. A row that
 * names its own bytes is compared with those, and both encodings must then disassemble to the same
 * text. The last two tests need no outside tool: they hold fixed byte strings and the reference
 * that a routine call leaves for the linker. The code is only encoded and never run, so the
 * addresses in it need not exist.
 */
#include "compiler/x86/X86Assembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "compiler/tests/Binutils.h"

namespace zt::x86_assembler {
namespace {

using test::TBytes;

// One instruction form with its operands. With expected bytes empty, our encoding must equal what GNU as makes of
// the text. Where as picks another valid encoding, the row names our bytes, and objdump must read both alike.
struct TRow {
  // Not explicit, so that the tables can write a row as a plain braced list; leaving out the third
  // element asks for a comparison with the bytes from as.
  TRow(std::string text, std::function<void(TX86Assembler&)> emit, std::string expected = {})
      : Text(std::move(text)), Emit(std::move(emit)), Expected(std::move(expected)) {}

  std::string Text;
  // Runs later, inside CheckRows, when the loops that built the row are over. It must therefore
  // hold copies of the loop variables, which is why the lambdas capture by value.
  std::function<void(TX86Assembler&)> Emit;
  // Written as test::ToHex prints it: upper-case pairs with single spaces, such as E9 00 00 00 00.
  std::string Expected;
};

// The index is the register number in the machine code, which is why rcx and rdx come before rbx.
// The 32-bit and 8-bit tables must keep the same order.
const char* const kReg64[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                              "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const kReg32[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
                              "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
// Numbers 4 to 7 are spl to dil, which exist only with a REX prefix. Without one the same numbers
// mean ah, ch, dh and bh.
const char* const kReg8[] = {"al",  "cl",  "dl",   "bl",   "spl",  "bpl",  "sil",  "dil",
                             "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
// Indexed by the value of TX86ConditionCode, from ccEqual to ccUnsigned, so a new condition needs
// its suffix here at the matching place.
const char* const kConditions[] = {"e", "ne", "a", "ae", "b", "be", "g", "ge", "l", "le", "s", "ns"};
// xsDouble is missing because it selects SSE registers, which have rows of their own.
constexpr TX86Size kIntSizes[] = {xs8Bit, xs32Bit, xsNative};

// Only xsDouble leaves the switch without returning, and it gets the name of an SSE register.
std::string Name(TX86Size size, int reg) {
  switch (size) {
    case xs8Bit: return kReg8[reg];
    case xs32Bit: return kReg32[reg];
    case xsNative: return kReg64[reg];
    case xsDouble: break;
  }
  return "xmm" + std::to_string(reg);
}

// The default serves xsNative and xsDouble, which are both 8 bytes wide in memory.
const char* PtrWord(TX86Size size) {
  switch (size) {
    case xs8Bit: return "byte ptr ";
    case xs32Bit: return "dword ptr ";
    default: return "qword ptr ";
  }
}

// Writes a negative number as a minus sign and its magnitude, not as two's complement: -128
// becomes -0x80.
std::string Hex(std::int64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s0x%llx", v < 0 ? "-" : "", static_cast<unsigned long long>(v < 0 ? -v : v));
  return buf;
}

// Intel text of a memory operand; the prefix ({disp8}) makes as keep the displacement byte we emit for a
// zero displacement from rsp or r12.
std::string MemText(const TX86MemRef& m, std::string& prefix) {
  std::string s;
  if (m.OffsetReg != kNoRegister) s += kReg64[m.OffsetReg];
  if (m.IndexReg != kNoRegister) s += (s.empty() ? "" : "+") + std::string(kReg64[m.IndexReg]) + "*" + std::to_string(m.Scale);
  // With neither base nor index the brackets hold the bare address, as in [0x1000] or [-0x8], and
  // the caller's prefix stays as it was.
  if (s.empty()) return "[" + Hex(m.Offset) + "]";
  if (m.Offset > 0) s += "+" + Hex(m.Offset);
  // Hex brings its own minus sign, so no operator is added: rbx with -128 gives [rbx-0x80].
  if (m.Offset < 0) s += Hex(m.Offset);
  // The low three bits are 4 for both rsp (4) and r12 (12). An operand with an index gets no
  // prefix, which also rules out one that has an index but no base.
  prefix = m.Offset == 0 && m.IndexReg == kNoRegister && (m.OffsetReg & 7) == 4 ? "{disp8} " : "";
  return "[" + s + "]";
}

// Each call starts an empty routine, so the bytes of one row never depend on the rows before it.
TBytes Encode(const std::function<void(TX86Assembler&)>& emit) {
  TRoutineAssembler code;
  TX86Assembler x86(code);
  emit(x86);
  return TBytes(code.Code(), code.Code() + code.RoutineSize());
}

// The four result lists run parallel to the rows, so entry i of each one belongs to row i. A row
// may hold several instructions separated by semicolons.
void CheckRows(const std::vector<TRow>& rows) {
  std::vector<std::string> texts;
  std::vector<TBytes> ours;
  for (const TRow& row : rows) {
    texts.push_back(row.Text);
    ours.push_back(Encode(row.Emit));
  }
  const std::vector<TBytes> theirs = test::Assemble(texts);
  const std::vector<std::string> oursText = test::Disassemble(ours);
  const std::vector<std::string> theirsText = test::Disassemble(theirs);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Adds the row's text to a failure message, which would otherwise show nothing but two byte
    // strings.
    SCOPED_TRACE(rows[i].Text);
    if (rows[i].Expected.empty()) {
      EXPECT_EQ(test::ToHex(ours[i]), test::ToHex(theirs[i]));
    } else {
      EXPECT_EQ(test::ToHex(ours[i]), rows[i].Expected);
      // Comparing the disassembly shows that the bytes named in the row really mean the
      // instruction in its text and differ from the choice of as only in form.
      EXPECT_EQ(oursText[i], theirsText[i]);
    }
  }
}

// Memory operands: no base; every base with no, 8-bit and 32-bit displacement; base and index with each scale;
// index alone; and rbp, r13 (which always need a displacement) and rsp, r12 (which need a SIB byte) as bases.
std::vector<TX86MemRef> MemoryOperands() {
  std::vector<TX86MemRef> refs = {TX86MemRef::Absolute(0x1000), TX86MemRef::Absolute(0x7FFFFFF0),
                                  TX86MemRef::Absolute(-8)};
  // The displacements sit on both sides of the limits: -128 and 127 still fit one signed byte,
  // while 128 already needs four. Zero needs no byte at all, except with the four special bases.
  for (int base = 0; base < 16; ++base)
    for (std::int64_t disp : {0LL, 8LL, -128LL, 127LL, 128LL, 0x1B0LL, -0x12345LL})
      refs.push_back(TX86MemRef::Base(base, disp));
  // Scale 8 goes with r9 as index and the other scales with rdx, so the prefix bit that extends
  // the index register is seen both set and clear.
  for (int scale : {1, 2, 4, 8}) {
    for (int base : {0, 4, 5, 12, 13, 15})
      for (std::int64_t disp : {0LL, 16LL, 0x12345LL}) refs.push_back({base, scale == 8 ? 9 : 2, scale, disp});
    refs.push_back({kNoRegister, 13, scale, 0x40});
    // An index without a base carries a 32-bit displacement in its encoding, even when the
    // displacement is zero.
    refs.push_back({kNoRegister, 1, scale, 0});
  }
  return refs;
}

TEST(X86AssemblerTest, RegisterFormsMatchTheAssembler) {
  std::vector<TRow> rows;
  struct TBinary {
    const char* Mnemonic;
    void (TX86Assembler::*Form)(TX86Size, TX86Register, TX86Register);
    bool Load;  // as picks the store direction unless told otherwise
  };
  const TBinary binaries[] = {
      {"add", &TX86Assembler::Add_ADD_R_R, true}, {"sub", &TX86Assembler::Add_SUB_R_R, true},
      {"cmp", &TX86Assembler::Add_CMP_R_R, true}, {"xor", &TX86Assembler::Add_XOR_R_R, true},
      {"mov", &TX86Assembler::Add_MOV_R_R, false}};
  for (int r = 0; r < 16; ++r) {
    // Register 15 - r and register r ^ 8 both lie in the other half of the sixteen, so exactly one
    // operand needs a prefix bit; with r itself, both or neither do. For r = 5 the partners are
    // 10, 13 and 5. The partner r ^ 8 also shares the low three bits, so only the prefix tells the
    // two apart.
    for (int s : {15 - r, r ^ 8, r}) {
      for (TX86Size size : kIntSizes) {
        const std::string d = Name(size, r), src = Name(size, s);
        // These instructions have two opcodes for a register pair, one for each direction. The
        // {load} prefix makes as use the one that puts the destination into the reg field; mov
        // matches without it.
        for (const TBinary& b : binaries)
          rows.push_back({std::string(b.Load ? "{load} " : "") + b.Mnemonic + " " + d + ", " + src,
                          [=](TX86Assembler& a) { (a.*b.Form)(size, r, s); }});
        // test is symmetric; as puts its second operand into the reg field, we put the first.
        rows.push_back({"test " + src + ", " + d, [=](TX86Assembler& a) { a.Add_TEST_R_R(size, r, s); }});
      }
      // The two-operand imul and cmov have no 8-bit form.
      for (TX86Size size : {xs32Bit, xsNative}) {
        const std::string d = Name(size, r), src = Name(size, s);
        rows.push_back({"imul " + d + ", " + src, [=](TX86Assembler& a) { a.Add_IMUL_R_R(size, r, s); }});
        rows.push_back({"cmovl " + d + ", " + src, [=](TX86Assembler& a) { a.Add_CMOV_R_R(size, ccLess, r, s); }});
      }
      const std::string x = "xmm" + std::to_string(r), xs = "xmm" + std::to_string(s);
      rows.push_back({"movsd " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_MOV_R_R(xsDouble, r, s); }});
      rows.push_back({"addsd " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_ADDSD_R_R(r, s); }});
      rows.push_back({"subsd " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_SUBSD_R_R(r, s); }});
      rows.push_back({"mulsd " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_MULSD_R_R(r, s); }});
      rows.push_back({"divsd " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_DIVSD_R_R(r, s); }});
      rows.push_back({"sqrtsd " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_SQRTSD_R_R(r, s); }});
      rows.push_back({"comisd " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_COMISD_R_R(r, s); }});
      rows.push_back({"xorpd " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_XORPD_R_R(r, s); }});
      rows.push_back({"movaps " + x + ", " + xs, [=](TX86Assembler& a) { a.Add_MOVAPS_R_R(r, s); }});
      // The two conversions mix register files, so a swapped operand order would still give a
      // valid instruction. The names keep the sides apart: an integer destination here, an integer
      // source in the next row.
      rows.push_back({"cvtsd2si " + Name(xs32Bit, r) + ", " + xs, [=](TX86Assembler& a) { a.Add_CVTSD2SI_R_R(r, s); }});
      rows.push_back({"cvtsi2sd " + x + ", " + Name(xs32Bit, s), [=](TX86Assembler& a) { a.Add_CVTSI2SD_R_R(r, s); }});
    }
    for (TX86Size size : kIntSizes) {
      const std::string d = Name(size, r);
      rows.push_back({"inc " + d, [=](TX86Assembler& a) { a.Add_INC_R(size, r); }});
      rows.push_back({"dec " + d, [=](TX86Assembler& a) { a.Add_DEC_R(size, r); }});
      rows.push_back({"neg " + d, [=](TX86Assembler& a) { a.Add_NEG_R(size, r); }});
      // A count of 5 is used because as has a shorter opcode for a shift by one, which
      // KnownEncodings covers.
      rows.push_back({"shl " + d + ", 5", [=](TX86Assembler& a) { a.Add_SHL_R_I(size, r, 5); }});
    }
    rows.push_back({"sete " + Name(xs8Bit, r), [=](TX86Assembler& a) { a.Add_SETCC(ccEqual, r); }});
    rows.push_back({"push " + Name(xsNative, r), [=](TX86Assembler& a) { a.Add_PUSH(r); }});
    rows.push_back({"pop " + Name(xsNative, r), [=](TX86Assembler& a) { a.Add_POP(r); }});
    rows.push_back({"call " + Name(xsNative, r), [=](TX86Assembler& a) { a.Add_CALL_R(r); }});
  }
  // The loop bound takes ccUnsigned as the last condition; one added behind it would not be
  // tested. The register sil forces a REX prefix in front of the set instruction.
  for (int cc = ccEqual; cc <= ccUnsigned; ++cc) {
    const auto c = static_cast<TX86ConditionCode>(cc);
    rows.push_back({std::string("set") + kConditions[cc] + " sil", [=](TX86Assembler& a) { a.Add_SETCC(c, x86::rsi); }});
    rows.push_back({std::string("cmov") + kConditions[cc] + " r9, rax",
                    [=](TX86Assembler& a) { a.Add_CMOV_R_R(xsNative, c, x86::r9, x86::rax); }});
  }
  for (int i = 0; i < 8; ++i) {
    const std::string st = "st(" + std::to_string(i) + ")";
    rows.push_back({"fld " + st, [=](TX86Assembler& a) { a.Add_FLD(i); }});
    rows.push_back({"fstp " + st, [=](TX86Assembler& a) { a.Add_FSTP(i); }});
    rows.push_back({"fst " + st, [=](TX86Assembler& a) { a.Add_FST(i); }});
    rows.push_back({"ffree " + st, [=](TX86Assembler& a) { a.Add_FFREE(i); }});
    rows.push_back({"fxch " + st, [=](TX86Assembler& a) { a.Add_FXCH(i); }});
  }
  rows.push_back({"ret", [](TX86Assembler& a) { a.Add_RET(); }});
  rows.push_back({"nop", [](TX86Assembler& a) { a.Add_NOP(); }});
  // finit and fclex are the waiting mnemonics: as puts a 9B byte before the instruction itself, so
  // our methods have to emit that byte too.
  rows.push_back({"finit", [](TX86Assembler& a) { a.Add_FINIT(); }});
  rows.push_back({"fclex", [](TX86Assembler& a) { a.Add_FCLEX(); }});
  rows.push_back({"fincstp", [](TX86Assembler& a) { a.Add_FINCSTP(); }});
  rows.push_back({"fdecstp", [](TX86Assembler& a) { a.Add_FDECSTP(); }});
  CheckRows(rows);
}

TEST(X86AssemblerTest, ImmediateFormsMatchTheAssembler) {
  std::vector<TRow> rows;
  struct TArith {
    const char* Mnemonic;
    void (TX86Assembler::*Form)(TX86Size, TX86Register, std::int32_t);
    // The byte is 0xC0 plus eight times the operation number in the opcode extension: 0 for add, 1
    // for or, 4 for and, 5 for sub, 7 for cmp.
    std::uint8_t ModRM;  // of register 0, for the rows where as takes the accumulator form
  };
  const TArith ariths[] = {{"add", &TX86Assembler::Add_ADD_R_I, 0xC0}, {"or", &TX86Assembler::Add_OR_R_I, 0xC8},
                           {"and", &TX86Assembler::Add_AND_R_I, 0xE0}, {"sub", &TX86Assembler::Add_SUB_R_I, 0xE8},
                           {"cmp", &TX86Assembler::Add_CMP_R_I, 0xF8}};
  for (int r = 0; r < 16; ++r) {
    for (const TArith& op : ariths) {
      for (std::int32_t imm : {5, -128, 127, 128, 0x12345, -0x12345}) {
        for (TX86Size size : {xs32Bit, xsNative}) {
          // For eax and rax with an immediate beyond one signed byte, as takes a form without a
          // ModRM byte. Ours keeps the general form, so such a row has to spell out its bytes.
          const bool accumulator = r == 0 && (imm < -128 || imm > 127);
          std::string expected;
          if (accumulator) {
            TBytes b = {0x81, op.ModRM};
            // The prefix for 64-bit operands goes in front of the opcode: add rax, 0x12345 is 48
            // 81 C0 45 23 01 00.
            if (size == xsNative) b.insert(b.begin(), 0x48);
            // The immediate follows with its lowest byte first; -0x12345 gives BB DC FE FF.
            for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(imm >> (8 * k)));
            expected = test::ToHex(b);
          }
          rows.push_back({std::string(op.Mnemonic) + " " + Name(size, r) + ", " + Hex(imm),
                          [=](TX86Assembler& a) { (a.*op.Form)(size, r, imm); }, expected});
        }
      }
      // The register al has a short form for any 8-bit immediate, so register 0 always names its
      // bytes here.
      rows.push_back({std::string(op.Mnemonic) + " " + Name(xs8Bit, r) + ", 0x45",
                      [=](TX86Assembler& a) { (a.*op.Form)(xs8Bit, r, 0x45); },
                      r == 0 ? test::ToHex({0x80, op.ModRM, 0x45}) : ""});
    }
    for (TX86Size size : {xs32Bit, xsNative})
      for (std::int32_t imm : {5, -3, 0x12345}) {
        const std::string d = Name(size, r);
        // The method takes one register, which is both source and destination, while the
        // instruction has a field for each; the text therefore names it twice.
        rows.push_back({"imul " + d + ", " + d + ", " + Hex(imm), [=](TX86Assembler& a) { a.Add_IMUL_R_I(size, r, imm); }});
      }
    rows.push_back({"mov " + Name(xs8Bit, r) + ", 0x45", [=](TX86Assembler& a) { a.Add_MOV_R_I(xs8Bit, r, 0x45); }});
    rows.push_back({"mov " + Name(xs32Bit, r) + ", 0x12345678",
                    [=](TX86Assembler& a) { a.Add_MOV_R_I(xs32Bit, r, 0x12345678); }});
    // The text says movabs because the 64-bit form carries all eight bytes even for 5 or -1, where
    // a plain mov could do with a sign-extended 32-bit immediate.
    for (std::int64_t imm : {5LL, -1LL, 0x123456789ABCDEF0LL})
      rows.push_back({"movabs " + Name(xsNative, r) + ", " + Hex(imm),
                      [=](TX86Assembler& a) { a.Add_MOV_R_I(xsNative, r, imm); }});
  }
  CheckRows(rows);
}

TEST(X86AssemblerTest, MemoryOperandsMatchTheAssembler) {
  std::vector<TRow> rows;
  for (const TX86MemRef& m : MemoryOperands()) {
    std::string prefix;
    const std::string mem = MemText(m, prefix);
    for (int r : {0, 7, 8, 15})
      rows.push_back({prefix + "mov " + Name(xsNative, r) + ", qword ptr " + mem,
                      [=](TX86Assembler& a) { a.Add_MOV_R_M(xsNative, r, m); }});
    // An SSE register above 7 adds a REX prefix, which must stand between the F2 byte and the
    // opcode; before F2 the processor would ignore it.
    rows.push_back({prefix + "movsd xmm9, qword ptr " + mem, [=](TX86Assembler& a) { a.Add_MOV_R_M(xsDouble, 9, m); }});
  }
  CheckRows(rows);
}

TEST(X86AssemblerTest, EveryMemoryFormMatchesTheAssembler) {
  std::vector<TRow> rows;
  // Four addressing shapes are enough here, since the test above goes through the rest: r13, which
  // needs a zero displacement byte; r12 with a scaled index; rsp, which needs a SIB byte; and a
  // plain address.
  const TX86MemRef refs[] = {TX86MemRef::Base(x86::r13, 0), {x86::r12, x86::rax, 8, 0x1000}, TX86MemRef::Base(x86::rsp, 0),
                             TX86MemRef::Absolute(0x2000)};
  for (const TX86MemRef& m : refs) {
    std::string pre;
    const std::string mem = MemText(m, pre);
    for (TX86Size size : kIntSizes) {
      const std::string ptr = PtrWord(size) + mem;
      for (int r = 0; r < 16; ++r) {
        const std::string d = Name(size, r);
        rows.push_back({pre + "add " + d + ", " + ptr, [=](TX86Assembler& a) { a.Add_ADD_R_M(size, r, m); }});
        rows.push_back({pre + "sub " + d + ", " + ptr, [=](TX86Assembler& a) { a.Add_SUB_R_M(size, r, m); }});
        rows.push_back({pre + "cmp " + d + ", " + ptr, [=](TX86Assembler& a) { a.Add_CMP_R_M(size, r, m); }});
        rows.push_back({pre + "xor " + d + ", " + ptr, [=](TX86Assembler& a) { a.Add_XOR_R_M(size, r, m); }});
        rows.push_back({pre + "mov " + d + ", " + ptr, [=](TX86Assembler& a) { a.Add_MOV_R_M(size, r, m); }});
        rows.push_back({pre + "mov " + ptr + ", " + d, [=](TX86Assembler& a) { a.Add_MOV_M_R(size, m, r); }});
      }
      for (std::int32_t imm : {5, 0x12345}) {
        // The larger immediate does not fit a byte operand, so both passes use 0x45 for the 8-bit
        // size.
        const std::int32_t v = size == xs8Bit ? 0x45 : imm;
        const std::string i = ", " + Hex(v);
        rows.push_back({pre + "add " + ptr + i, [=](TX86Assembler& a) { a.Add_ADD_M_I(size, m, v); }});
        rows.push_back({pre + "sub " + ptr + i, [=](TX86Assembler& a) { a.Add_SUB_M_I(size, m, v); }});
        rows.push_back({pre + "cmp " + ptr + i, [=](TX86Assembler& a) { a.Add_CMP_M_I(size, m, v); }});
        // Unlike the three above, mov to memory has no short immediate: for the two larger sizes
        // even 5 takes four bytes.
        rows.push_back({pre + "mov " + ptr + i, [=](TX86Assembler& a) { a.Add_MOV_M_I(size, m, v); }});
      }
    }
    // The width in the text selects the operand: 8 bytes for a double, 16 for the packed forms, 4
    // for integers and the SSE control word.
    const std::string q = "qword ptr " + mem, o = "xmmword ptr " + mem, dw = "dword ptr " + mem;
    for (int r = 0; r < 16; ++r) {
      for (TX86Size size : {xs32Bit, xsNative}) {
        const std::string d = Name(size, r);
        rows.push_back({pre + "lea " + d + ", " + mem, [=](TX86Assembler& a) { a.Add_LEA_R_M(size, r, m); }});
        // Add_MOVZX_R_M16 takes no size, so its row is added in the 32-bit pass only. Writing a
        // 32-bit register clears the upper half, so the 64-bit register is extended as well.
        if (size == xs32Bit)
          rows.push_back({pre + "movzx " + d + ", word ptr " + mem, [=](TX86Assembler& a) { a.Add_MOVZX_R_M16(r, m); }});
        rows.push_back({pre + "imul " + d + ", " + PtrWord(size) + mem, [=](TX86Assembler& a) { a.Add_IMUL_R_M(size, r, m); }});
      }
      const std::string x = "xmm" + std::to_string(r);
      rows.push_back({pre + "movsd " + q + ", " + x, [=](TX86Assembler& a) { a.Add_MOV_M_R(xsDouble, m, r); }});
      rows.push_back({pre + "movsd " + x + ", " + q, [=](TX86Assembler& a) { a.Add_MOV_R_M(xsDouble, r, m); }});
      rows.push_back({pre + "addsd " + x + ", " + q, [=](TX86Assembler& a) { a.Add_ADDSD_R_M(r, m); }});
      rows.push_back({pre + "cvtsi2sd " + x + ", " + dw, [=](TX86Assembler& a) { a.Add_CVTSI2SD_R_M(r, m); }});
      rows.push_back({pre + "andpd " + x + ", " + o, [=](TX86Assembler& a) { a.Add_ANDPD_R_M(r, m); }});
      rows.push_back({pre + "xorpd " + x + ", " + o, [=](TX86Assembler& a) { a.Add_XORPD_R_M(r, m); }});
      rows.push_back({pre + "movaps " + o + ", " + x, [=](TX86Assembler& a) { a.Add_MOVAPS_M_R(m, r); }});
      rows.push_back({pre + "movaps " + x + ", " + o, [=](TX86Assembler& a) { a.Add_MOVAPS_R_M(r, m); }});
      rows.push_back({pre + "movups " + o + ", " + x, [=](TX86Assembler& a) { a.Add_MOVUPS_M_R(m, r); }});
      rows.push_back({pre + "movups " + x + ", " + o, [=](TX86Assembler& a) { a.Add_MOVUPS_R_M(r, m); }});
    }
    rows.push_back({pre + "ldmxcsr " + dw, [=](TX86Assembler& a) { a.Add_LDMXCSR(m); }});
    rows.push_back({pre + "stmxcsr " + dw, [=](TX86Assembler& a) { a.Add_STMXCSR(m); }});
    rows.push_back({pre + "call " + q, [=](TX86Assembler& a) { a.Add_CALL_M(m); }});
    rows.push_back({pre + "jmp " + q, [=](TX86Assembler& a) { a.Add_JMP_M(m); }});
    rows.push_back({pre + "fld " + q, [=](TX86Assembler& a) { a.Add_FLD_M64(m); }});
    rows.push_back({pre + "fld tbyte ptr " + mem, [=](TX86Assembler& a) { a.Add_FLD_M80(m); }});
    // The plain store exists for 64 bits but not for 80: the x87 can write an 80-bit number only
    // by popping it, which is why there is no fst row with tbyte.
    rows.push_back({pre + "fst " + q, [=](TX86Assembler& a) { a.Add_FST_M64(m); }});
    rows.push_back({pre + "fstp " + q, [=](TX86Assembler& a) { a.Add_FSTP_M64(m); }});
    rows.push_back({pre + "fstp tbyte ptr " + mem, [=](TX86Assembler& a) { a.Add_FSTP_M80(m); }});
    rows.push_back({pre + "fild " + dw, [=](TX86Assembler& a) { a.Add_FILD(m); }});
    rows.push_back({pre + "fisttp " + dw, [=](TX86Assembler& a) { a.Add_FISTTP(m); }});
    rows.push_back({pre + "fldcw word ptr " + mem, [=](TX86Assembler& a) { a.Add_FLDCW(m); }});
    // fstcw waits first, so a 9B byte comes before everything else, including a REX prefix such as
    // the one for r13. The fnsave below is the form without a wait.
    rows.push_back({pre + "fstcw word ptr " + mem, [=](TX86Assembler& a) { a.Add_FSTCW(m); }});
    rows.push_back({pre + "fnsave " + mem, [=](TX86Assembler& a) { a.Add_FNSAVE(m); }});
    rows.push_back({pre + "frstor " + mem, [=](TX86Assembler& a) { a.Add_FRSTOR(m); }});
  }
  CheckRows(rows);
}

// An operand holds a signed 32-bit displacement at most, so a larger one is loaded into r11 first.
// Alone or with just an index, r11 becomes the base; next to a base it becomes the index with
// scale 1; with both present the base is added to r11, which takes its place. The old value of r11
// is lost, so it cannot hold anything across such an access.
TEST(X86AssemblerTest, DisplacementsBeyondThirtyTwoBitsGoThroughR11) {
  const std::int64_t far = 0x123456789LL;
  const std::string load = "movabs r11, 0x123456789; ";
  CheckRows({
      {load + "mov rax, qword ptr [r11]",
       [=](TX86Assembler& a) { a.Add_MOV_R_M(xsNative, x86::rax, TX86MemRef::Absolute(far)); }},
      {load + "mov rax, qword ptr [rbx+r11*1]",
       [=](TX86Assembler& a) { a.Add_MOV_R_M(xsNative, x86::rax, TX86MemRef::Base(x86::rbx, far)); }},
      {"movabs r11, -0x123456789; movsd xmm8, qword ptr [r13+r11*1]",
       [=](TX86Assembler& a) { a.Add_MOV_R_M(xsDouble, 8, TX86MemRef::Base(x86::r13, -far)); }},
      {load + "{load} add r11, r12; mov ecx, dword ptr [r11+rsi*4]",
       [=](TX86Assembler& a) { a.Add_MOV_R_M(xs32Bit, x86::rcx, {x86::r12, x86::rsi, 4, far}); }},
      {load + "mov r9, qword ptr [r11+r10*8]",
       [=](TX86Assembler& a) { a.Add_MOV_R_M(xsNative, x86::r9, {kNoRegister, x86::r10, 8, far}); }},
  });
}

TEST(X86AssemblerTest, JumpsAndCalls) {
  std::vector<TRow> rows;
  for (int cc = ccEqual; cc <= ccUnsigned; ++cc) {
    const auto c = static_cast<TX86ConditionCode>(cc);
    const std::string j = std::string("j") + kConditions[cc];
    // Add_JCC counts from the end of the instruction, while the dot in the text is its start. The
    // short form has two bytes, so 0x10 becomes .+0x12 and -0x80 becomes .-0x7e.
    rows.push_back({j + " .+0x12", [=](TX86Assembler& a) { a.Add_JCC(c, 0x10, bhUnknown); }});
    rows.push_back({j + " .-0x7e", [=](TX86Assembler& a) { a.Add_JCC(c, -0x80, bhUnknown); }});
    // A branch hint is one more prefix byte, which moves the end of the jump: 0x10 + 3 = 0x13, and
    // for the long form below 0x1000 + 7 = 0x1007.
    rows.push_back({"cs " + j + " .+0x13", [=](TX86Assembler& a) { a.Add_JCC(c, 0x10, bhNotTaken); }});
    rows.push_back({"ds " + j + " .+0x1007", [=](TX86Assembler& a) { a.Add_JCC(c, 0x1000, bhTaken); }});
    // 0x80 no longer fits a signed byte, so the six-byte form is used and the target is 0x80 + 6 =
    // 0x86.
    rows.push_back({j + " .+0x86", [=](TX86Assembler& a) { a.Add_JCC(c, 0x80, bhUnknown); }});
    // Zero leaves the 32-bit field for a fixup, where as would take the short form.
    TBytes fixup = {0x0F, static_cast<std::uint8_t>(0x80 + ConditionNibble(c)), 0, 0, 0, 0};
    // The bytes differ but the target does not: as encodes two bytes with displacement 4, ours are
    // six bytes with displacement 0, and both lead to offset 6.
    rows.push_back({j + " .+6", [=](TX86Assembler& a) { a.Add_JCC(c, 0, bhUnknown); }, test::ToHex(fixup)});
  }
  for (std::int32_t d : {0x10, -0x7E, 0x81, -0x1000})
    rows.push_back({"jmp ." + std::string(d < 0 ? "-" : "+") + Hex(d < 0 ? -d : d),
                    [=](TX86Assembler& a) { a.Add_JMP_I(d); }});
  // -128 fits a byte, but the short jump would need -130 from its end.
  rows.push_back({"jmp .-0x80", [](TX86Assembler& a) { a.Add_JMP_I(-0x80); }});
  // Add_JMP_I counts from the start of the jump, unlike Add_JCC. Zero is the exception: it does
  // not mean a jump to itself but leaves an empty 32-bit field, which reads as a jump to the next
  // instruction.
  rows.push_back({"jmp .+5", [](TX86Assembler& a) { a.Add_JMP_I(0); }, "E9 00 00 00 00"});
  // Calls also count from their own start, so the stored displacement is 0x100 - 5 = 0xFB. A call
  // has no short form, and as agrees with our bytes even for the empty field two rows below.
  rows.push_back({"call .+0x100", [](TX86Assembler& a) { a.Add_CALL_I(0x100); }});
  rows.push_back({"call .-0x10", [](TX86Assembler& a) { a.Add_CALL_I(-0x10); }});
  rows.push_back({"call .+5", [](TX86Assembler& a) { a.Add_CALL_I(0); }});
  CheckRows(rows);
}

TEST(X86AssemblerTest, KnownEncodings) {
  struct TCase {
    std::function<void(TX86Assembler&)> Emit;
    const char* Bytes;
  };
  // In the first two rows the offsets 0x1B0 and 312 (0x138) appear lowest byte first, as B0 01 00
  // 00 and 38 01 00 00. In the set rows a bare 40 prefix is needed for sil, dil, bpl and spl, but
  // not for al.
  const TCase cases[] = {
      {[](TX86Assembler& a) { a.Add_MOV_R_M(xsNative, x86::rax, TX86MemRef::Base(x86::r14, 0x1B0)); },
       "49 8B 86 B0 01 00 00"},
      {[](TX86Assembler& a) { a.Add_MOV_R_M(xsNative, x86::r15, TX86MemRef::Base(x86::r14, 312)); },
       "4D 8B BE 38 01 00 00"},
      {[](TX86Assembler& a) { a.Add_MOV_R_M(xsDouble, 8, TX86MemRef::Base(x86::rax, 0)); }, "F2 44 0F 10 00"},
      {[](TX86Assembler& a) { a.Add_MOV_R_M(xs32Bit, x86::rax, TX86MemRef::Base(x86::rbp, 0)); }, "8B 45 00"},
      {[](TX86Assembler& a) { a.Add_MOV_R_M(xs32Bit, x86::rax, TX86MemRef::Base(x86::rsp, 8)); }, "8B 44 24 08"},
      {[](TX86Assembler& a) { a.Add_MOV_R_M(xs32Bit, x86::rax, TX86MemRef::Base(x86::r12, 0)); }, "41 8B 44 24 00"},
      {[](TX86Assembler& a) { a.Add_SETCC(ccEqual, x86::rsi); }, "40 0F 94 C6"},
      {[](TX86Assembler& a) { a.Add_SETCC(ccEqual, x86::rdi); }, "40 0F 94 C7"},
      {[](TX86Assembler& a) { a.Add_SETCC(ccEqual, x86::rbp); }, "40 0F 94 C5"},
      {[](TX86Assembler& a) { a.Add_SETCC(ccEqual, x86::rsp); }, "40 0F 94 C4"},
      {[](TX86Assembler& a) { a.Add_SETCC(ccEqual, x86::rax); }, "0F 94 C0"},
      {[](TX86Assembler& a) { a.Add_MOV_R_I(xsNative, x86::rax, 1); }, "48 B8 01 00 00 00 00 00 00 00"},
      // A shift by one keeps its count byte (as would take the D1 form).
      {[](TX86Assembler& a) { a.Add_SHL_R_I(xs32Bit, x86::rax, 1); }, "C1 E0 01"},
  };
  for (const TCase& c : cases) EXPECT_EQ(test::ToHex(Encode(c.Emit)), c.Bytes);
}

TEST(X86AssemblerTest, RoutineCallLeavesAReferenceToItsDisplacement) {
  TRoutineAssembler code;
  TX86Assembler x86(code);
  // The nop moves the call to offset 1, so the reference must point at 2, behind the E8 opcode.
  // Without it, an offset counted from the call and one counted from the routine would look the
  // same.
  x86.Add_NOP();
  // Only the address of this object matters; the call is never made.
  static const int target = 0;
  x86.AddRoutineCall(&target);
  // The displacement stays zero until the routine is linked, since the distance to the target
  // depends on where the code ends up.
  EXPECT_EQ(test::ToHex(TBytes(code.Code(), code.Code() + code.RoutineSize())), "90 E8 00 00 00 00");
  ASSERT_EQ(code.ExternalRefs().Count(), 1);
  const TExternalRef& ref = code.ExternalRefs().GetRef(0);
  EXPECT_EQ(ref.RefType, erGlobalFunction);
  EXPECT_EQ(ref.Offset, 2);
  EXPECT_EQ(ref.Context, &target);
}

}  // namespace
}  // namespace zt::x86_assembler
