// The per-pixel framing fragments, checked against objdump: every instruction at its offset, as the engine's
// contract lists them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/CodeGeneratorClasses.h"
#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "compiler/tests/Binutils.h"
#include "compiler/tests/support/CallerControlWords.h"
#include "compiler/tests/support/TestEngine.h"
#include "formula/language/FloatConfiguration.h"
#include "platform/CallingConvention.h"
#include "platform/FloatingPoint.h"
#include "platform/tests/CodeProbes.h"

namespace zt {
namespace {

// Checks the machine code the x86 assembler emits around a formula's per-pixel sections, first as
// text and then by running it. The listings feed one table-driven test, which emits each fragment
// into a fresh assembler and has ExpectListing disassemble and compare it. In these fragments r14
// holds the record and ebp counts the iterations left. Later tests build whole routines from start
// code, probes and end code, call them and look at the floating-point control words on both sides.
// The last test ties the reported fragment sizes to the jump displacements, since jumps over the
// loop code are computed from those sizes.
const std::vector<test::TListedInstruction> kDoubleLoopListing = {
    {0, "cmp ebp,DWORD PTR [r14+0xa0]"},
    {7, "jae 0x81"},
    {9, "test DWORD PTR [r14+0xa4],ebp"},
    {16, "je 0x4a"},
    {18, "movapd xmm0,XMMWORD PTR [r14+0x1b0]"},
    {27, "subpd xmm0,XMMWORD PTR [r14+0x1c0]"},
    {36, "andpd xmm0,XMMWORD PTR [r14+0x1a0]"},
    {45, "cvtpd2ps xmm0,xmm0"},
    {49, "movaps xmm1,xmm0"},
    {52, "shufps xmm1,xmm1,0x1"},
    {56, "maxss xmm0,xmm1"},
    {60, "comiss xmm0,DWORD PTR [r14+0xb4]"},
    {68, "ja 0x81"},
    {70, "xor ebp,ebp"},
    {72, "jmp 0x93"},
    {74, "movapd xmm0,XMMWORD PTR [r14+0x1b0]"},
    {83, "movapd XMMWORD PTR [r14+0x1c0],xmm0"},
    {92, "dec DWORD PTR [r14+0xa8]"},
    {99, "jne 0x81"},
    {101, "mov eax,DWORD PTR [r14+0xb0]"},
    {108, "shl DWORD PTR [r14+0xa4],1"},
    {115, "inc DWORD PTR [r14+0xa4]"},
    {122, "mov DWORD PTR [r14+0xa8],eax"},
    {129, "cmp BYTE PTR [r14+0xbb],0x0"},
    {137, "jne 0x93"},
    {139, "dec ebp"},
    {141, "jne 0x0"},
};

// With z in xmm14 and xmm15, the same test on the registers.
const std::vector<test::TListedInstruction> kDoubleRegisterLoopListing = {
    {0, "cmp ebp,DWORD PTR [r14+0xa0]"},
    {7, "jae 0x79"},
    {9, "test DWORD PTR [r14+0xa4],ebp"},
    {16, "movapd xmm0,xmm14"},
    {21, "unpcklpd xmm0,xmm15"},
    {26, "je 0x4b"},
    {28, "subpd xmm0,XMMWORD PTR [r14+0x1c0]"},
    {37, "andpd xmm0,XMMWORD PTR [r14+0x1a0]"},
    {46, "cvtpd2ps xmm0,xmm0"},
    {50, "movaps xmm1,xmm0"},
    {53, "shufps xmm1,xmm1,0x1"},
    {57, "maxss xmm0,xmm1"},
    {61, "comiss xmm0,DWORD PTR [r14+0xb4]"},
    {69, "ja 0x79"},
    {71, "xor ebp,ebp"},
    {73, "jmp 0x8b"},
    {75, "movapd XMMWORD PTR [r14+0x1c0],xmm0"},
    {84, "dec DWORD PTR [r14+0xa8]"},
    {91, "jne 0x79"},
    {93, "mov eax,DWORD PTR [r14+0xb0]"},
    {100, "shl DWORD PTR [r14+0xa4],1"},
    {107, "inc DWORD PTR [r14+0xa4]"},
    {114, "mov DWORD PTR [r14+0xa8],eax"},
    {121, "cmp BYTE PTR [r14+0xbb],0x0"},
    {129, "jne 0x8b"},
    {131, "dec ebp"},
    {133, "jne 0x0"},
};

// Each part gets a register of its own, 0x1b0 in xmm14 and 0x1b8 in xmm15. The register form of
// the loop joins them again with unpcklpd before it compares or saves.
const std::vector<test::TListedInstruction> kLoadZListing = {
    {0, "movsd xmm14,QWORD PTR [r14+0x1b0]"},
    {9, "movsd xmm15,QWORD PTR [r14+0x1b8]"},
};

// The part at 0x1c0 is loaded first, so the one at 0x1b0 ends in st(0) and the other in st(1).
const std::vector<test::TListedInstruction> kLoadZX87Listing = {
    {0, "fld TBYTE PTR [r14+0x1c0]"},
    {7, "fld TBYTE PTR [r14+0x1b0]"},
};

// The stores run in the opposite order to the loads, because the x87 stack gives back the last
// value first. Both pop, so the stack is as deep afterwards as before the load.
const std::vector<test::TListedInstruction> kDropZX87Listing = {
    {0, "fstp TBYTE PTR [r14+0x1b0]"},
    {7, "fstp TBYTE PTR [r14+0x1c0]"},
};

// Follows the double loop's plan. The test is skipped while ebp is not below [0xa0]; a counter
// sharing no bit with the mask at [0xa4] saves z, otherwise z is compared with the saved one. When
// [0xa8] counts down to 0 it is reloaded and the mask widens by one bit, for example 1 to 3. Each
// difference is stored as a float and compared as an integer, which works because non-negative
// floats order like their bits. The first jump takes 6 bytes: its target is 141 bytes past its
// end, beyond a short jump's 127.
const std::vector<test::TListedInstruction> kExtendedLoopListing = {
    {0, "cmp ebp,DWORD PTR [r14+0xa0]"},
    {7, "jae 0x9a"},
    {13, "test DWORD PTR [r14+0xa4],ebp"},
    {20, "je 0x55"},
    {22, "fld TBYTE PTR [r14+0x1b0]"},
    {29, "fld TBYTE PTR [r14+0x1d0]"},
    {36, "fsubp st(1),st"},
    {38, "mov eax,DWORD PTR [r14+0xb4]"},
    {45, "fabs"},
    {47, "fstp DWORD PTR [r14]"},
    {50, "cmp DWORD PTR [r14],eax"},
    {53, "ja 0x9a"},
    {55, "fld TBYTE PTR [r14+0x1c0]"},
    {62, "fld TBYTE PTR [r14+0x1e0]"},
    {69, "fsubp st(1),st"},
    {71, "fabs"},
    {73, "fstp DWORD PTR [r14]"},
    {76, "cmp DWORD PTR [r14],eax"},
    {79, "ja 0x9a"},
    {81, "xor ebp,ebp"},
    {83, "jmp 0xac"},
    {85, "movaps xmm0,XMMWORD PTR [r14+0x1b0]"},
    {93, "movaps xmm1,XMMWORD PTR [r14+0x1c0]"},
    {101, "movaps XMMWORD PTR [r14+0x1d0],xmm0"},
    {109, "movaps XMMWORD PTR [r14+0x1e0],xmm1"},
    {117, "dec DWORD PTR [r14+0xa8]"},
    {124, "jne 0x9a"},
    {126, "mov eax,DWORD PTR [r14+0xb0]"},
    {133, "shl DWORD PTR [r14+0xa4],1"},
    {140, "inc DWORD PTR [r14+0xa4]"},
    {147, "mov DWORD PTR [r14+0xa8],eax"},
    {154, "cmp BYTE PTR [r14+0xbb],0x0"},
    {162, "jne 0xac"},
    {164, "dec ebp"},
    {166, "jne 0x0"},
};

// The periodicity test is a call here, with the processor in rcx, the record in rdx and the
// counter in r8d. Its result replaces ebp: the same counter to go on, or 1 for a periodic point,
// which the following dec turns into 0 so that the loop ends as if the limit were reached. A set
// byte at [0xbb] jumps to the end with ebp still above 0.
const std::vector<test::TListedInstruction> kHugeLoopListing = {
    {0, "movabs r9,"},
    {10, "cmp ebp,DWORD PTR [r14+0xa0]"},
    {17, "jae 0x25"},
    {19, "mov r8d,ebp"},
    {22, "mov rcx,QWORD PTR [r14+0x168]"},
    {29, "mov rdx,r14"},
    {32, "call r9"},
    {35, "mov ebp,eax"},
    {37, "cmp BYTE PTR [r14+0xbb],0x0"},
    {45, "jne 0x37"},
    {47, "dec ebp"},
    {49, "jne 0x0"},
};

// The count stored at 0xd8 is the limit minus what is left in ebp: limit 100 with 96 left gives 4.
// The or sets the flags for the je: ebp 0 means the limit was reached or the point was periodic
// and calls through 0x108, while an escape or a termination leaves ebp above 0 and calls through
// 0x128.
const std::vector<test::TListedInstruction> kEndFormulaListing = {
    {0, "mov eax,DWORD PTR [r14+0xd4]"},
    {7, "sub eax,ebp"},
    {9, "mov DWORD PTR [r14+0xd8],eax"},
    {16, "mov rcx,r14"},
    {19, "or ebp,ebp"},
    {21, "je 0x20"},
    {23, "call QWORD PTR [r14+0x128]"},
    {30, "jmp 0x27"},
    {32, "call QWORD PTR [r14+0x108]"},
};

// With A at 0x200 and B at 0x210, A + 2A - 2A rounds away A's lowest bits. The orbit pointer
// advances before it is read, so entry 0 is never used by the first iteration. Z becomes entry +
// B, B moves to 0x200 and the rounded A to 0x210. The larger part of |(A - B) / B| is then held
// against the limit: A = 3, B = 2 gives 0.5. The jbe lets an equal value continue; a larger one
// clears [0xbc] and jumps to 0x11e, which is 139 + 147, past a loop fragment.
const std::vector<test::TListedInstruction> kDoubleIterationListing = {
    {0, "movapd xmm1,XMMWORD PTR [r14+0x200]"},
    {9, "movapd xmm0,XMMWORD PTR [r14+0x210]"},
    {18, "mov rax,QWORD PTR [r14+0x180]"},
    {25, "add rax,0x10"},
    {29, "mov QWORD PTR [r14+0x180],rax"},
    {36, "movapd xmm2,xmm1"},
    {40, "addpd xmm2,xmm2"},
    {44, "addpd xmm1,xmm2"},
    {48, "subpd xmm1,xmm2"},
    {52, "movapd xmm3,XMMWORD PTR [rax]"},
    {56, "addpd xmm3,xmm0"},
    {60, "movapd XMMWORD PTR [r14+0x1b0],xmm3"},
    {69, "movapd xmm2,XMMWORD PTR [r14+0x1a0]"},
    {78, "movapd XMMWORD PTR [r14+0x200],xmm0"},
    {87, "movapd XMMWORD PTR [r14+0x210],xmm1"},
    {96, "subpd xmm1,xmm0"},
    {100, "divpd xmm1,xmm0"},
    {104, "andpd xmm1,xmm2"},
    {108, "movhlps xmm0,xmm1"},
    {111, "maxsd xmm0,xmm1"},
    {115, "comisd xmm0,QWORD PTR [r14+0xe0]"},
    {124, "jbe 0x8b"},
    {126, "mov BYTE PTR [r14+0xbc],0x0"},
    {134, "jmp 0x11e"},
};

// Does the double iteration's work on the x87 stack, at most six deep, with 32-byte orbit entries.
// The status word's C0 bit, bit 0 of ah, is set when a quotient is below the limit; dl starts at 1
// and is anded with it for both parts, so only two quotients below the limit continue. A quotient
// equal to the limit therefore clears [0xbc] here, unlike in double code. The final jump goes to
// 0x15f = 179 + 172, past the extended loop fragment.
const std::vector<test::TListedInstruction> kExtendedIterationListing = {
    {0, "fld TBYTE PTR [r14+0x280]"},
    {7, "fld TBYTE PTR [r14+0x270]"},
    {14, "fld TBYTE PTR [r14+0x260]"},
    {21, "fld TBYTE PTR [r14+0x250]"},
    {28, "mov rax,QWORD PTR [r14+0x180]"},
    {35, "add rax,0x20"},
    {39, "mov QWORD PTR [r14+0x180],rax"},
    {46, "fld st(0)"},
    {48, "fadd st,st(0)"},
    {50, "fld st(2)"},
    {52, "fadd st,st(0)"},
    {54, "fxch st(2)"},
    {56, "fadd st,st(1)"},
    {58, "fsubrp st(1),st"},
    {60, "fxch st(1)"},
    {62, "fadd st(2),st"},
    {64, "fsubp st(2),st"},
    {66, "fld TBYTE PTR [rax]"},
    {69, "fld TBYTE PTR [rax+0x10]"},
    {73, "fadd st,st(5)"},
    {75, "fxch st(1)"},
    {77, "fadd st,st(4)"},
    {79, "fstp TBYTE PTR [r14+0x1b0]"},
    {86, "fstp TBYTE PTR [r14+0x1c0]"},
    {93, "fld st(0)"},
    {95, "fstp TBYTE PTR [r14+0x270]"},
    {102, "fld st(1)"},
    {104, "fstp TBYTE PTR [r14+0x280]"},
    {111, "fld st(2)"},
    {113, "fstp TBYTE PTR [r14+0x250]"},
    {120, "fld st(3)"},
    {122, "fstp TBYTE PTR [r14+0x260]"},
    {129, "fld QWORD PTR [r14+0xe0]"},
    {136, "fxch st(4)"},
    {138, "fsub st(2),st"},
    {140, "fdivp st(2),st"},
    {142, "fsub st,st(2)"},
    {144, "fdivrp st(2),st"},
    {146, "fabs"},
    {148, "fcomp st(2)"},
    {150, "fnstsw ax"},
    {152, "mov dl,0x1"},
    {154, "and dl,ah"},
    {156, "fabs"},
    {158, "fcompp"},
    {160, "fnstsw ax"},
    {162, "and dl,ah"},
    {164, "jne 0xb3"},
    {166, "mov BYTE PTR [r14+0xbc],0x0"},
    {174, "jmp 0x15f"},
};

// rcx is set again before the second call because the callee may change it. The counter is loaded
// last, so it takes the limit as it stands after both calls.
const std::vector<test::TListedInstruction> kStartFormulaListing = {
    {0, "mov rcx,r14"},
    {3, "call QWORD PTR [r14+0xf0]"},
    {10, "mov rcx,r14"},
    {13, "call QWORD PTR [r14+0x110]"},
    {20, "mov ebp,DWORD PTR [r14+0xd4]"},
};

const std::vector<test::TListedInstruction> kDoublePerturbInitListing = {
    {0, "movapd xmm0,XMMWORD PTR [r14+0x200]"},
    {9, "movapd XMMWORD PTR [r14+0x210],xmm0"},
};
// The part from 0x260 is on top after the loads, so it is stored first, to 0x280. Going through
// the x87 registers copies all 80 bits.
const std::vector<test::TListedInstruction> kExtendedPerturbInitListing = {
    {0, "fld TBYTE PTR [r14+0x250]"},
    {7, "fld TBYTE PTR [r14+0x260]"},
    {14, "fstp TBYTE PTR [r14+0x280]"},
    {21, "fstp TBYTE PTR [r14+0x270]"},
};
// Both values are read before either is written, otherwise the first store would destroy the
// second operand.
const std::vector<test::TListedInstruction> kDoublePerturbSwapListing = {
    {0, "movapd xmm0,XMMWORD PTR [r14+0x200]"},
    {9, "movapd xmm1,XMMWORD PTR [r14+0x210]"},
    {18, "movapd XMMWORD PTR [r14+0x200],xmm1"},
    {27, "movapd XMMWORD PTR [r14+0x210],xmm0"},
};
// All four parts sit on the stack before the first store. The pair loaded last, from 0x270 and
// 0x280, comes off first and goes to the other pair's place, imaginary part before real.
const std::vector<test::TListedInstruction> kExtendedPerturbSwapListing = {
    {0, "fld TBYTE PTR [r14+0x250]"},   {7, "fld TBYTE PTR [r14+0x260]"},   {14, "fld TBYTE PTR [r14+0x270]"},
    {21, "fld TBYTE PTR [r14+0x280]"},  {28, "fstp TBYTE PTR [r14+0x260]"}, {35, "fstp TBYTE PTR [r14+0x250]"},
    {42, "fstp TBYTE PTR [r14+0x280]"}, {49, "fstp TBYTE PTR [r14+0x270]"},
};

// objdump shows the redundant REX.W of the 80-bit loads and stores as a prefix of its own.
std::string WithoutRexPrefix(std::string text) {
  // Addresses based on r14 need the extension bit and show as rex.WB, those based on rax as rex.W.
  // The text has to start with the prefix, so other instructions pass through unchanged.
  for (const char* prefix : {"rex.WB ", "rex.W "})
    if (text.rfind(prefix, 0) == 0) text.erase(0, std::string(prefix).size());
  return text;
}

// Compares one fragment with its listing. The ASSERT macros leave only this function, so after a
// failure the caller still goes on to its next case.
void ExpectListing(const TX86ExecutableCodeAssembler& a, std::size_t size,
                   const std::vector<test::TListedInstruction>& expected) {
  ASSERT_EQ(static_cast<std::size_t>(a.RoutineSize()), size);
  // A fragment that emits nothing has no bytes to disassemble; its size was the whole check.
  if (size == 0) return;
  const test::TBytes bytes(a.Code(), a.Code() + a.RoutineSize());
  const auto listed = test::DisassembleBlock(bytes);
  // Equal counts keep the index below in range for both lists.
  ASSERT_EQ(listed.size(), expected.size()) << test::ToHex(bytes);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(listed[i].Offset, expected[i].Offset) << expected[i].Text;
    const std::string text = WithoutRexPrefix(listed[i].Text);
    // The address of the periodicity test differs from run to run.
    EXPECT_EQ(text.substr(0, expected[i].Text == "movabs r9," ? expected[i].Text.size() : std::string::npos),
              expected[i].Text)
        << "at " << expected[i].Offset;
  }
}

TEST(PixelFraming, FragmentsAreTheContractsInstructions) {
  struct TCase {
    const char* Name;
    TFloatPrecision Precision;
    std::function<void(TX86ExecutableCodeAssembler&)> Emit;
    std::size_t Size;
    // A reference is enough: the listings are globals, and the empty ones written as {} are
    // temporaries that live as long as the array initialized with them.
    const std::vector<test::TListedInstruction>& Listing;
  };
  // The distance 0 given to AddLoopCode makes the loop jump back to the fragment's own first byte,
  // hence the jne 0x0 in the listings. The extended swap is emitted under fpHuge, which shares the
  // 80-bit fragment.
  const TCase cases[] = {
      {"loop, double", fpDouble, [](auto& a) { a.AddLoopCode(0); }, 147, kDoubleLoopListing},
      {"loop, double, z in registers", fpDouble,
       [](auto& a) {
         // The setting has to come before the emit, since it selects which form of the fragment is
         // written.
         a.SetKeepsZInRegisters(true);
         a.AddLoopCode(0);
       },
       139, kDoubleRegisterLoopListing},
      {"load z, double", fpDouble,
       [](auto& a) {
         a.SetKeepsZInRegisters(true);
         a.AddLoadZCode();
       },
       18, kLoadZListing},
      {"load z, without registers", fpDouble, [](auto& a) { a.AddLoadZCode(); }, 0, {}},
      {"load z, extended", fpExtended,
       [](auto& a) {
         a.SetKeepsZInRegisters(true);
         a.AddLoadZCode();
       },
       14, kLoadZX87Listing},
      {"drop z, extended", fpExtended,
       [](auto& a) {
         a.SetKeepsZInRegisters(true);
         a.AddDropZCode();
       },
       14, kDropZX87Listing},
      {"drop z, double", fpDouble,
       [](auto& a) {
         // In double precision z is not on the x87 stack, so there is nothing to pop and the
         // fragment is empty even with the setting on.
         a.SetKeepsZInRegisters(true);
         a.AddDropZCode();
       },
       0, {}},
      {"loop, extended", fpExtended, [](auto& a) { a.AddLoopCode(0); }, 172, kExtendedLoopListing},
      {"loop, arbitrary precision", fpHuge, [](auto& a) { a.AddLoopCode(0); }, 55, kHugeLoopListing},
      {"start formula", fpDouble, [](auto& a) { a.AddStartFormulaCode(); }, 27, kStartFormulaListing},
      {"end formula", fpExtended, [](auto& a) { a.AddEndFormulaCode(); }, 39, kEndFormulaListing},
      {"perturbation init, double", fpDouble, [](auto& a) { a.AddPerturbInitCode(); }, 18,
       kDoublePerturbInitListing},
      {"perturbation init, extended", fpExtended, [](auto& a) { a.AddPerturbInitCode(); }, 28,
       kExtendedPerturbInitListing},
      {"perturbation swap, double", fpDouble, [](auto& a) { a.AddPerturbSwapCode(); }, 36,
       kDoublePerturbSwapListing},
      {"perturbation swap, extended", fpHuge, [](auto& a) { a.AddPerturbSwapCode(); }, 56,
       kExtendedPerturbSwapListing},
      {"perturbation iteration, double", fpDouble, [](auto& a) { a.AddPerturbIterationCode(0); }, 139,
       kDoubleIterationListing},
      {"perturbation iteration, extended", fpExtended, [](auto& a) { a.AddPerturbIterationCode(0); }, 179,
       kExtendedIterationListing},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TFloatConfiguration config;
    config.SetPrecision(c.Precision);
    // A new assembler for each case makes the offsets start at 0 and keeps the register setting
    // from reaching the next case.
    TX86ExecutableCodeAssembler a(config);
    c.Emit(a);
    ExpectListing(a, c.Size, c.Listing);
  }
}

TEST(PixelFraming, StartAndEndCodeFollowTheFrameSize) {
  for (const std::int32_t stackSize : {32, 256}) {
    SCOPED_TRACE(stackSize);
    TFloatConfiguration config;
    TX86ExecutableCodeAssembler a(config);
    a.AddStartCode({}, stackSize);
    // The extra 8 bytes hold the caller's two control words. They also align the stack: the return
    // address and eight pushes take 72 bytes, and 72 + 40 = 112 is a multiple of 16, as is 72 +
    // 264 = 336.
    const std::int32_t frame = stackSize + 8;
    EXPECT_EQ(a.FrameStackSize(), frame);
    a.AddEndCode();
    const auto listed = test::DisassembleBlock(test::TBytes(a.Code(), a.Code() + a.RoutineSize()));
    std::vector<std::string> texts;
    for (const auto& instruction : listed) texts.push_back(instruction.Text);
    char sub[32], add[32], fstcw[48], stmxcsr[48];
    std::snprintf(sub, sizeof sub, "sub rsp,0x%x", frame);
    std::snprintf(add, sizeof add, "add rsp,0x%x", frame);
    // The x87 word lies at frame - 8 and MXCSR at frame - 4, above the stackSize bytes: for 32
    // these are 0x20 and 0x24.
    std::snprintf(fstcw, sizeof fstcw, "fstcw WORD PTR [rsp+0x%x]", frame - 8);
    std::snprintf(stmxcsr, sizeof stmxcsr, "stmxcsr DWORD PTR [rsp+0x%x]", frame - 4);
    // The pushes and the allocation (what the unwind record describes), the caller's words saved, and at the end
    // the frame given back; what lies between loads and restores the words only where they differ (below).
    const std::vector<std::string> prologue = {"push rbx", "push rsi", "push rdi", "push r12", "push r13",
                                               "push rbp", "push r14", "push r15", sub, "mov r14,rcx", fstcw};
    const std::vector<std::string> epilogue = {add,        "pop r15",  "pop r14", "pop rbp", "pop r13",
                                               "pop r12", "pop rdi", "pop rsi", "pop rbx"};
    // Keeps the iterator ranges below inside the list and the two sequences from overlapping.
    ASSERT_GT(texts.size(), prologue.size() + epilogue.size());
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + prologue.size()), prologue);
    EXPECT_EQ(std::vector<std::string>(texts.end() - epilogue.size(), texts.end()), epilogue);
    // Only its presence is checked, since the place of this store after the prologue is not part
    // of the expectation.
    EXPECT_NE(std::find(texts.begin(), texts.end(), stmxcsr), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "finit"), texts.end());
    // The prologue is 16 bytes with the short allocation, 19 with the long one.
    EXPECT_EQ(listed[9].Offset, stackSize + 8 < 128 ? 16u : 19u);
  }
}

// The routine runs under the record's control words (or the caller's, where they mean the same), and the caller
// gets its own words back without exceptions the routine raised pending.
TEST(PixelFraming, TheFrameRunsUnderTheRecordsControlWords) {
  constexpr std::int32_t kSeenX87 = 0, kSeenMxcsr = 4;  // in the record's scratch area
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  a.AddStartCode({}, 32);
  TX86Assembler& x = a.Assembler();
  // These probes store the words in force inside the routine, right after the start code, where
  // the test can read them after the call.
  x.Add_FSTCW(TX86MemRef::Base(x86::r14, kSeenX87));
  x.Add_STMXCSR(TX86MemRef::Base(x86::r14, kSeenMxcsr));
  // Dividing 1 by 0 sets the zero-divide flag, and the last pop leaves the x87 stack empty again.
  const std::uint8_t divideByZero[] = {0xD9, 0xE8, 0xD9, 0xEE, 0xDE, 0xF9, 0xDD, 0xD8};  // fld1 fldz fdivp fstp st0
  x.AddCode(divideByZero, sizeof divideByZero);
  a.AddEndCode();
  a.AddReturn();
  a.FinishRoutine();

  testing::TTestEngine engine(fpDouble);
  PCommonFractalVars fv = engine.Record();
  auto* seen = reinterpret_cast<std::uint8_t*>(fv);
  auto seenX87 = [&] { std::uint16_t w; std::memcpy(&w, seen + kSeenX87, 2); return w; };
  auto seenMxcsr = [&] { std::uint32_t w; std::memcpy(&w, seen + kSeenMxcsr, 4); return w; };
  // The non-waiting form reads the status without first raising a pending exception.
  auto x87Status = [] { std::uint16_t status; asm volatile("fnstsw %0" : "=m"(status)); return status; };
  // The thread's own words are put back before the expectations run, so that the test framework
  // does not work under changed rounding.
  const std::uint16_t threadX87 = platform::GetX87ControlWord();
  const std::uint32_t threadMxcsr = platform::GetMxcsr();
  struct TCase {
    std::uint16_t CallerX87;
    std::uint32_t CallerMxcsr;
  };
  // The thread's own words (0x037F agrees with the record's 0x137F), then rounding towards zero in both units.
  for (const TCase c : {TCase{0x037F, 0x1F80}, TCase{0x0F7F, 0x7F80}}) {
    SCOPED_TRACE(c.CallerX87);
    platform::SetX87ControlWord(c.CallerX87);
    platform::SetMxcsr(c.CallerMxcsr);
    // Starts each run with no flags set, so any flag read afterwards was raised during the call.
    platform::ClearX87Exceptions();
    a.Call(fv);
    const std::uint16_t callerX87 = platform::GetX87ControlWord();
    const std::uint32_t callerMxcsr = platform::GetMxcsr();
    const std::uint16_t status = x87Status();
    platform::SetX87ControlWord(threadX87);
    platform::SetMxcsr(threadMxcsr);
    // Bit 12 is left out because it has no effect on current x87 units; it is the only bit in
    // which 0x037F and 0x137F differ.
    EXPECT_EQ(seenX87() & ~0x1000, fv->X87ControlWord & ~0x1000);
    // The low six bits of MXCSR are sticky exception flags, which arithmetic may set at any time,
    // so only the control bits are compared.
    EXPECT_EQ(seenMxcsr() & ~0x3Fu, fv->SSEControlWord & ~0x3Fu);
    EXPECT_EQ(callerX87, c.CallerX87);
    EXPECT_EQ(callerMxcsr & ~0x3Fu, c.CallerMxcsr);
    // Masked in the routine and, with the same masks, in the caller: the flag may stay; under other masks not.
    if (c.CallerX87 != 0x037F) {
      // The six exception flags must all be clear, although the routine divided by zero.
      EXPECT_EQ(status & 0x3F, 0);
    }
  }

  // An exception that leaves the routine skips its end code: the entry gives the caller its words back.
  TX86ExecutableCodeAssembler throwing(config);
  throwing.AddStartCode({}, 32);
  throwing.Assembler().AddRoutineCall(reinterpret_cast<const void*>(&test::ThrowingHelper));
  throwing.AddEndCode();
  throwing.AddReturn();
  throwing.FinishRoutine();
  // The exception is caught inside the lambda, so the words are read after the unwinding is
  // complete.
  const test::TControlWords after =
      test::ControlWordsAfterCallerRun([&] { EXPECT_THROW(throwing.Call(fv), test::EFromHelper); });
  EXPECT_EQ(after.X87, test::kCallerX87ControlWord);
  EXPECT_EQ(after.Mxcsr & ~0x3Fu, test::kCallerMxcsr);
}

// The built-in receives nothing but the record, so the routine it runs is handed over here. It
// points to a local of the test below and must be set before the outer routine is called.
TExecutableCodeAssembler* gNestedRoutine = nullptr;
// A built-in that runs a compiled routine of its own.
ZT_MSABI void RunNestedRoutine(PCommonFractalVars fv) { gNestedRoutine->Call(fv); }

// A routine with the same framing called from inside another, directly (as the colorings' INIT and FINAL are) or
// through a built-in, keeps the record's words for its caller: the outer routine goes on under them, and only its
// own end gives the entering C++ code its words back.
TEST(PixelFraming, ANestedRoutineLeavesItsCallerUnderTheRecordsControlWords) {
  constexpr std::int32_t kSeenX87 = 0, kSeenMxcsr = 4;  // in the record's scratch area
  TFloatConfiguration config;
  // The inner routine is finished first because its address is written into the outer one as a
  // constant.
  TX86ExecutableCodeAssembler inner(config);
  inner.AddStartCode({}, 32);
  inner.AddEndCode();
  inner.AddReturn();
  inner.FinishRoutine();
  TX86ExecutableCodeAssembler outer(config);
  outer.AddStartCode({}, 32);
  TX86Assembler& x = outer.Assembler();
  gNestedRoutine = &inner;
  // Directly, through the built-in, and directly again after both came back.
  for (const bool direct : {true, false, true}) {
    // rcx carries the record as first argument and does not survive a call, so it is loaded from
    // r14 before each one.
    x.Add_MOV_R_R(xsNative, x86::rcx, x86::r14);
    if (direct) {
      x.Add_MOV_R_I(xsNative, x86::rax, reinterpret_cast<std::int64_t>(inner.Routine()));
      x.Add_CALL_R(x86::rax);
    } else {
      x.AddRoutineCall(reinterpret_cast<const void*>(&RunNestedRoutine));
    }
  }
  // Taken after all three calls: had a nested end code put back the words of the entering C++
  // code, rounding towards zero would show here.
  x.Add_FSTCW(TX86MemRef::Base(x86::r14, kSeenX87));
  x.Add_STMXCSR(TX86MemRef::Base(x86::r14, kSeenMxcsr));
  outer.AddEndCode();
  outer.AddReturn();
  outer.FinishRoutine();

  testing::TTestEngine engine(fpDouble);
  PCommonFractalVars fv = engine.Record();
  const auto* seen = reinterpret_cast<const std::uint8_t*>(fv);
  const std::uint16_t threadX87 = platform::GetX87ControlWord();
  const std::uint32_t threadMxcsr = platform::GetMxcsr();
  // Differs from the record's words in the rounding bits, so both a leak into the routine and a
  // missing restore at its end become visible.
  platform::SetX87ControlWord(0x0F7F);
  platform::SetMxcsr(0x7F80);
  outer.Call(fv);
  const std::uint16_t afterX87 = platform::GetX87ControlWord();
  const std::uint32_t afterMxcsr = platform::GetMxcsr();
  platform::SetX87ControlWord(threadX87);
  platform::SetMxcsr(threadMxcsr);
  std::uint16_t seenX87;
  std::uint32_t seenMxcsr;
  std::memcpy(&seenX87, seen + kSeenX87, 2);
  std::memcpy(&seenMxcsr, seen + kSeenMxcsr, 4);
  EXPECT_EQ(seenX87 & ~0x1000, fv->X87ControlWord & ~0x1000);
  EXPECT_EQ(seenMxcsr & ~0x3Fu, fv->SSEControlWord & ~0x3Fu);
  EXPECT_EQ(afterX87, 0x0F7F);
  EXPECT_EQ(afterMxcsr & ~0x3Fu, 0x7F80u);
}

TEST(PixelFraming, SizesAndDisplacementsForTheLayerCode) {
  struct TCase {
    TFloatPrecision Precision;
    bool ZInRegisters;  // double precision keeps z in xmm14 and xmm15, extended on the x87 stack
    std::int32_t Loop, PerturbLoop, LoadZ, DropZ;
  };
  // The perturbation sizes are the iteration and the swap together: 139 + 36 = 175 in double, 179
  // + 56 = 235 in extended. Arbitrary precision has a loop of its own but uses the extended
  // perturbation code.
  for (const TCase& c : {TCase{fpDouble, false, 147, 175, 0, 0}, TCase{fpDouble, true, 139, 175, 18, 0},
                         TCase{fpExtended, false, 172, 235, 0, 0}, TCase{fpExtended, true, 190, 235, 14, 14},
                         TCase{fpHuge, false, 55, 235, 0, 0}}) {
    SCOPED_TRACE(c.Loop);
    TFloatConfiguration config;
    config.SetPrecision(c.Precision);
    TX86ExecutableCodeAssembler a(config);
    a.SetKeepsZInRegisters(c.ZInRegisters);
    EXPECT_EQ(a.GetLoopCodeSize(), c.Loop);
    EXPECT_EQ(a.GetPerturbLoopCodeSize(), c.PerturbLoop);
    EXPECT_EQ(a.GetLoadZCodeSize(), c.LoadZ);
    EXPECT_EQ(a.GetDropZCodeSize(), c.DropZ);
    EXPECT_EQ(a.GetStoreZCodeSize(), 8);
    EXPECT_EQ(a.GetPerturbSaveCodeSize(), 8);
    EXPECT_EQ(ExecutableCodeAssemblerClass().GetLoadDataCodeSize(), 7);
    EXPECT_EQ(ExecutableCodeAssemblerClass().GetLocalFunctionReservedSpace(), 88);
    EXPECT_NE(dynamic_cast<TX86ExecutableCodeAssembler*>(ExecutableCodeAssemblerClass().Create(config).get()), nullptr);

    // The loop jumps back to the first byte of the loop section, the bailout's jump lands past the loop code.
    TRoutineAssembler section;
    // The zero displacement in the last four bytes is the field AddBailoutCode fills in.
    const std::uint8_t body[] = {0x90, 0x90, 0x0F, 0x83, 0, 0, 0, 0};  // nop; nop; jae rel32
    section.AddCode(body, sizeof body);
    a.AddLoadDataCode(312);
    // A missing section and an empty one both add nothing, so the size stays at the 7 bytes of the
    // load.
    a.AddBailoutCode(nullptr, 5);
    TRoutineAssembler empty;
    a.AddBailoutCode(&empty, 5);
    EXPECT_EQ(a.RoutineSize(), 7);
    a.AddBailoutCode(&section, 5);
    std::int32_t bailoutDisplacement;
    std::memcpy(&bailoutDisplacement, a.Code() + a.RoutineSize() - 4, 4);
    // A rel32 displacement counts from the end of the jump, which is the end of the section. It
    // therefore covers the 5 bytes announced as extra code plus the loop code: 5 + 147 = 152 in
    // plain double.
    EXPECT_EQ(bailoutDisplacement, 5 + c.Loop);
    const std::int32_t loopStart = 7;
    // The distance is the 8 bytes of the section. In plain double the routine is then 7 + 8 + 147
    // = 162 bytes long and the jump holds -155, which leads back to 7.
    a.AddLoopCode(a.RoutineIndex() - loopStart);
    std::int32_t loopDisplacement;
    std::memcpy(&loopDisplacement, a.Code() + a.RoutineSize() - 4, 4);
    EXPECT_EQ(a.RoutineSize() + loopDisplacement, loopStart);
    a.AddStoreZCode(c.Precision);
    EXPECT_EQ(a.ExternalRefs().Count(), 1);
    // The last four bytes of the store code are recorded as the place of its external reference.
    EXPECT_EQ(a.ExternalRefs().GetRef(0).Offset, a.RoutineSize() - 4);
    // The perturbation iteration's glitch jump skips the loop fragment too.
    if (c.Precision == fpDouble) {
      a.AddPerturbIterationCode(5);
      std::int32_t glitchDisplacement;
      std::memcpy(&glitchDisplacement, a.Code() + a.RoutineSize() - 4, 4);
      EXPECT_EQ(glitchDisplacement, 5 + c.Loop);
    }
  }
  // The last four bytes are the displacement in little-endian order, 0x138 = 312, the offset
  // passed to AddLoadDataCode.
  const std::uint8_t load[] = {0x4D, 0x8B, 0xBE, 0x38, 0x01, 0x00, 0x00};
  TFloatConfiguration config;
  TX86ExecutableCodeAssembler a(config);
  a.AddLoadDataCode(312);
  EXPECT_EQ(test::TBytes(a.Code(), a.Code() + 7), test::TBytes(load, load + 7));
}

}  // namespace
}  // namespace zt
