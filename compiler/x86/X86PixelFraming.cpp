// The framing fragments of the per-pixel routine. Most are fixed byte sequences that the calculation engine's
// contract fixes to the byte (their sizes enter the displacements the layer code computes), so they are kept as
// bytes; the start and end code depend on the frame size and are encoded.

#include <functional>
#include <iterator>

#include "compiler/runtime/PixelSupportRoutines.h"
#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "formula/language/FloatConfiguration.h"

namespace zt {

namespace {

// Record offsets the encoded fragments use.
constexpr std::int32_t kX87ControlWordOffset = 190;
constexpr std::int32_t kSSEControlWordOffset = 232;
TX86MemRef RecordX87ControlWord() { return TX86MemRef::Base(x86::r14, kX87ControlWordOffset); }
TX86MemRef RecordMxcsr() { return TX86MemRef::Base(x86::r14, kSSEControlWordOffset); }
// The caller's control words lie in the top 8 bytes of the start code's allocation.
constexpr std::int32_t kSavedX87ControlWord = 8;
constexpr std::int32_t kSavedMxcsr = 4;

constexpr std::uint8_t kStartFormula[] = {
    0x4C, 0x89, 0xF1,                          // mov rcx, r14
    0x41, 0xFF, 0x96, 0xF0, 0x00, 0x00, 0x00,  // call [r14 + 240]: InInit
    0x4C, 0x89, 0xF1,                          // mov rcx, r14
    0x41, 0xFF, 0x96, 0x10, 0x01, 0x00, 0x00,  // call [r14 + 272]: OutInit
    0x41, 0x8B, 0xAE, 0xD4, 0x00, 0x00, 0x00,  // mov ebp, [r14 + 212]: MaxIter
};
static_assert(sizeof kStartFormula == 27);

constexpr std::uint8_t kEndFormula[] = {
    0x41, 0x8B, 0x86, 0xD4, 0x00, 0x00, 0x00,  // mov eax, [r14 + 0xD4]: MaxIter
    0x29, 0xE8,                                // sub eax, ebp
    0x41, 0x89, 0x86, 0xD8, 0x00, 0x00, 0x00,  // mov [r14 + 0xD8], eax: NumIter
    0x4C, 0x89, 0xF1,                          // mov rcx, r14
    0x09, 0xED,                                // or ebp, ebp
    0x74, 0x09,                                // je 32
    0x41, 0xFF, 0x96, 0x28, 0x01, 0x00, 0x00,  // call [r14 + 0x128]: OutFinal
    0xEB, 0x07,                                // jmp 39
    0x41, 0xFF, 0x96, 0x08, 0x01, 0x00, 0x00,  // call [r14 + 0x108]: InFinal
};
static_assert(sizeof kEndFormula == 39);

// The loop fragments are a head of their precision and this tail, without the closing jump's displacement: after
// Z was saved, the saves are counted down (PerInc) and the period widened (PerAnd) when they run out; then the
// Terminated test, the counter's decrement and the jump back. Its jumps stay within it.
constexpr std::uint8_t kLoopTail[] = {
    0x41, 0xFF, 0x8E, 0xA8, 0x00, 0x00, 0x00,        // dec dword [r14 + 0xA8]: PerInc
    0x75, 0x1C,                                      // jne to the Terminated test
    0x41, 0x8B, 0x86, 0xB0, 0x00, 0x00, 0x00,        // mov eax, [r14 + 0xB0]: NewPerInc
    0x41, 0xD1, 0xA6, 0xA4, 0x00, 0x00, 0x00,        // shl dword [r14 + 0xA4], 1: PerAnd
    0x41, 0xFF, 0x86, 0xA4, 0x00, 0x00, 0x00,        // inc dword [r14 + 0xA4]
    0x41, 0x89, 0x86, 0xA8, 0x00, 0x00, 0x00,        // mov [r14 + 0xA8], eax
    0x41, 0x80, 0xBE, 0xBB, 0x00, 0x00, 0x00, 0x00,  // cmp byte [r14 + 0xBB], 0: Terminated
    0x75, 0x08,                                      // jne past the fragment
    0xFF, 0xCD,                                      // dec ebp
    0x0F, 0x85,                                      // jne loop start
};
// The offset of the Terminated test in the tail.
constexpr std::size_t kTailTerminatedTest = 37;
static_assert(sizeof kLoopTail == 51);

// The double fragment: head, difference test, decision, tail. The difference test leaves the larger part of
// |Z - Saved_Z| (as singles) compared with PerDiff in the flags; xmm0 holds Z on entry.
constexpr std::uint8_t kDoubleLoopHead[] = {
    0x41, 0x3B, 0xAE, 0xA0, 0x00, 0x00, 0x00,              // cmp ebp, [r14 + 0xA0]: PerIter
    0x73, 0x78,                                            // jae 129
    0x41, 0x85, 0xAE, 0xA4, 0x00, 0x00, 0x00,              // test [r14 + 0xA4], ebp: PerAnd
    0x74, 0x38,                                            // je 74
    0x66, 0x41, 0x0F, 0x28, 0x86, 0xB0, 0x01, 0x00, 0x00,  // movapd xmm0, [r14 + 0x1B0]: Z
};
constexpr std::uint8_t kDoubleDifferenceTest[] = {
    0x66, 0x41, 0x0F, 0x5C, 0x86, 0xC0, 0x01, 0x00, 0x00,  // subpd xmm0, [r14 + 0x1C0]: Saved_Z
    0x66, 0x41, 0x0F, 0x54, 0x86, 0xA0, 0x01, 0x00, 0x00,  // andpd xmm0, [r14 + 0x1A0]: abs mask
    0x66, 0x0F, 0x5A, 0xC0,                                // cvtpd2ps xmm0, xmm0
    0x0F, 0x28, 0xC8,                                      // movaps xmm1, xmm0
    0x0F, 0xC6, 0xC9, 0x01,                                // shufps xmm1, xmm1, 1
    0xF3, 0x0F, 0x5F, 0xC1,                                // maxss xmm0, xmm1
    0x41, 0x0F, 0x2F, 0x86, 0xB4, 0x00, 0x00, 0x00,        // comiss xmm0, [r14 + 0xB4]: PerDiff
};
constexpr std::uint8_t kDoubleLoopDecision[] = {
    0x77, 0x3B,                                            // ja 129
    0x31, 0xED,                                            // xor ebp, ebp
    0xEB, 0x49,                                            // jmp 147
    0x66, 0x41, 0x0F, 0x28, 0x86, 0xB0, 0x01, 0x00, 0x00,  // movapd xmm0, [r14 + 0x1B0]
    0x66, 0x41, 0x0F, 0x29, 0x86, 0xC0, 0x01, 0x00, 0x00,  // movapd [r14 + 0x1C0], xmm0
};
constexpr std::size_t kDoubleLoopSize = sizeof kDoubleLoopHead + sizeof kDoubleDifferenceTest + sizeof kDoubleLoopDecision;
static_assert(kDoubleLoopSize + kTailTerminatedTest == 129 && kDoubleLoopSize + sizeof kLoopTail + 4 == 147);

constexpr std::uint8_t kExtendedLoop[] = {
    0x41, 0x3B, 0xAE, 0xA0, 0x00, 0x00, 0x00,        // cmp ebp, [r14 + 0xA0]
    0x0F, 0x83, 0x8D, 0x00, 0x00, 0x00,              // jae 154
    0x41, 0x85, 0xAE, 0xA4, 0x00, 0x00, 0x00,        // test [r14 + 0xA4], ebp
    0x74, 0x3F,                                      // je 85
    0x41, 0xDB, 0xAE, 0xB0, 0x01, 0x00, 0x00,        // fld tbyte [r14 + 0x1B0]
    0x41, 0xDB, 0xAE, 0xD0, 0x01, 0x00, 0x00,        // fld tbyte [r14 + 0x1D0]
    0xDE, 0xE9,                                      // fsubp st(1), st
    0x41, 0x8B, 0x86, 0xB4, 0x00, 0x00, 0x00,        // mov eax, [r14 + 0xB4]
    0xD9, 0xE1,                                      // fabs
    0x41, 0xD9, 0x1E,                                // fstp dword [r14]
    0x41, 0x39, 0x06,                                // cmp [r14], eax
    0x77, 0x63,                                      // ja 154
    0x41, 0xDB, 0xAE, 0xC0, 0x01, 0x00, 0x00,        // fld tbyte [r14 + 0x1C0]
    0x41, 0xDB, 0xAE, 0xE0, 0x01, 0x00, 0x00,        // fld tbyte [r14 + 0x1E0]
    0xDE, 0xE9,                                      // fsubp st(1), st
    0xD9, 0xE1,                                      // fabs
    0x41, 0xD9, 0x1E,                                // fstp dword [r14]
    0x41, 0x39, 0x06,                                // cmp [r14], eax
    0x77, 0x49,                                      // ja 154
    0x31, 0xED,                                      // xor ebp, ebp
    0xEB, 0x57,                                      // jmp 172
    0x41, 0x0F, 0x28, 0x86, 0xB0, 0x01, 0x00, 0x00,  // movaps xmm0, [r14 + 0x1B0]
    0x41, 0x0F, 0x28, 0x8E, 0xC0, 0x01, 0x00, 0x00,  // movaps xmm1, [r14 + 0x1C0]
    0x41, 0x0F, 0x29, 0x86, 0xD0, 0x01, 0x00, 0x00,  // movaps [r14 + 0x1D0], xmm0
    0x41, 0x0F, 0x29, 0x8E, 0xE0, 0x01, 0x00, 0x00,  // movaps [r14 + 0x1E0], xmm1
};
static_assert(sizeof kExtendedLoop + kTailTerminatedTest == 154 && sizeof kExtendedLoop + sizeof kLoopTail + 4 == 172);

// The double loop fragment of a routine that keeps z in xmm14 and xmm15 (the code generator's contract): the same
// test on the registers, which hold what the record's Z holds. Z is not read from the record, where the 16-byte
// load would wait for the two 8-byte stores of z just made (Saved_Z is stored whole, and reads as fast).
constexpr std::uint8_t kDoubleRegisterLoopHead[] = {
    0x41, 0x3B, 0xAE, 0xA0, 0x00, 0x00, 0x00,  // cmp ebp, [r14 + 0xA0]: PerIter
    0x73, 0x70,                                // jae 121
    0x41, 0x85, 0xAE, 0xA4, 0x00, 0x00, 0x00,  // test [r14 + 0xA4], ebp: PerAnd
    0x66, 0x41, 0x0F, 0x28, 0xC6,              // movapd xmm0, xmm14
    0x66, 0x41, 0x0F, 0x14, 0xC7,              // unpcklpd xmm0, xmm15: Z
    0x74, 0x2F,                                // je 75
};
constexpr std::uint8_t kDoubleRegisterLoopDecision[] = {
    0x77, 0x32,                                            // ja 121
    0x31, 0xED,                                            // xor ebp, ebp
    0xEB, 0x40,                                            // jmp 139
    0x66, 0x41, 0x0F, 0x29, 0x86, 0xC0, 0x01, 0x00, 0x00,  // movapd [r14 + 0x1C0], xmm0: Saved_Z := Z
};
constexpr std::size_t kDoubleRegisterLoopSize =
    sizeof kDoubleRegisterLoopHead + sizeof kDoubleDifferenceTest + sizeof kDoubleRegisterLoopDecision;
static_assert(kDoubleRegisterLoopSize + kTailTerminatedTest == 121 &&
              kDoubleRegisterLoopSize + sizeof kLoopTail + 4 == 139);

constexpr std::uint8_t kLoadZ[] = {
    0xF2, 0x45, 0x0F, 0x10, 0xB6, 0xB0, 0x01, 0x00, 0x00,  // movsd xmm14, [r14 + 0x1B0]: Z
    0xF2, 0x45, 0x0F, 0x10, 0xBE, 0xB8, 0x01, 0x00, 0x00,  // movsd xmm15, [r14 + 0x1B8]
};

// z on the x87 stack (extended precision): the imaginary part, then the real part above it; and given up to the
// record, which the sections leave behind.
constexpr std::uint8_t kLoadZX87[] = {
    0x41, 0xDB, 0xAE, 0xC0, 0x01, 0x00, 0x00,  // fld tbyte [r14 + 0x1C0]: Z.I
    0x41, 0xDB, 0xAE, 0xB0, 0x01, 0x00, 0x00,  // fld tbyte [r14 + 0x1B0]: Z.R
};
constexpr std::uint8_t kDropZX87[] = {
    0x41, 0xDB, 0xBE, 0xB0, 0x01, 0x00, 0x00,  // fstp tbyte [r14 + 0x1B0]
    0x41, 0xDB, 0xBE, 0xC0, 0x01, 0x00, 0x00,  // fstp tbyte [r14 + 0x1C0]
};

// The extended fragment of a routine that keeps z on the x87 stack: once the counter reaches PerIter, z goes
// to the record (the sections leave it there), then the same test.
constexpr std::uint8_t kExtendedX87LoopHead[] = {
    0x41, 0x3B, 0xAE, 0xA0, 0x00, 0x00, 0x00,  // cmp ebp, [r14 + 0xA0]
    0x0F, 0x83, 0x9F, 0x00, 0x00, 0x00,        // jae 172
    0xD9, 0xC0,                                // fld st(0)
    0x41, 0xDB, 0xBE, 0xB0, 0x01, 0x00, 0x00,  // fstp tbyte [r14 + 0x1B0]
    0xD9, 0xC1,                                // fld st(1)
    0x41, 0xDB, 0xBE, 0xC0, 0x01, 0x00, 0x00,  // fstp tbyte [r14 + 0x1C0]
};
// Where the plain extended fragment goes on after its head (cmp and jae).
constexpr std::size_t kExtendedLoopHeadSize = 13;

// After mov r9, PeriodicityCheckHuge (10 bytes).
constexpr std::uint8_t kHugeLoopAfterTest[] = {
    0x41, 0x3B, 0xAE, 0xA0, 0x00, 0x00, 0x00,        // cmp ebp, [r14 + 0xA0]
    0x73, 0x12,                                      // jae 37
    0x41, 0x89, 0xE8,                                // mov r8d, ebp
    0x49, 0x8B, 0x8E, 0x68, 0x01, 0x00, 0x00,        // mov rcx, [r14 + 0x168]: Processor
    0x4C, 0x89, 0xF2,                                // mov rdx, r14
    0x41, 0xFF, 0xD1,                                // call r9
    0x89, 0xC5,                                      // mov ebp, eax
};  // then the tail from its Terminated test
constexpr std::uint8_t kMovR9Imm64[] = {0x49, 0xB9};
constexpr std::size_t kTerminatedTestSize = sizeof kLoopTail - kTailTerminatedTest;
static_assert(sizeof kMovR9Imm64 + 8 + sizeof kHugeLoopAfterTest + kTerminatedTestSize + 4 == 55);

constexpr std::uint8_t kDoublePerturbInit[] = {
    0x66, 0x41, 0x0F, 0x28, 0x86, 0x00, 0x02, 0x00, 0x00,  // movapd xmm0, [r14 + 0x200]: DZ
    0x66, 0x41, 0x0F, 0x29, 0x86, 0x10, 0x02, 0x00, 0x00,  // movapd [r14 + 0x210], xmm0: DZ2
};
static_assert(sizeof kDoublePerturbInit == 18);

constexpr std::uint8_t kExtendedPerturbInit[] = {
    0x41, 0xDB, 0xAE, 0x50, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x250]
    0x41, 0xDB, 0xAE, 0x60, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x260]
    0x41, 0xDB, 0xBE, 0x80, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x280]
    0x41, 0xDB, 0xBE, 0x70, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x270]
};
static_assert(sizeof kExtendedPerturbInit == 28);

constexpr std::uint8_t kDoublePerturbSwap[] = {
    0x66, 0x41, 0x0F, 0x28, 0x86, 0x00, 0x02, 0x00, 0x00,  // movapd xmm0, [r14 + 0x200]
    0x66, 0x41, 0x0F, 0x28, 0x8E, 0x10, 0x02, 0x00, 0x00,  // movapd xmm1, [r14 + 0x210]
    0x66, 0x41, 0x0F, 0x29, 0x8E, 0x00, 0x02, 0x00, 0x00,  // movapd [r14 + 0x200], xmm1
    0x66, 0x41, 0x0F, 0x29, 0x86, 0x10, 0x02, 0x00, 0x00,  // movapd [r14 + 0x210], xmm0
};
static_assert(sizeof kDoublePerturbSwap == 36);

constexpr std::uint8_t kExtendedPerturbSwap[] = {
    0x41, 0xDB, 0xAE, 0x50, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x250]
    0x41, 0xDB, 0xAE, 0x60, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x260]
    0x41, 0xDB, 0xAE, 0x70, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x270]
    0x41, 0xDB, 0xAE, 0x80, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x280]
    0x41, 0xDB, 0xBE, 0x60, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x260]
    0x41, 0xDB, 0xBE, 0x50, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x250]
    0x41, 0xDB, 0xBE, 0x80, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x280]
    0x41, 0xDB, 0xBE, 0x70, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x270]
};
static_assert(sizeof kExtendedPerturbSwap == 56);

constexpr std::uint8_t kDoublePerturbIteration[] = {
    0x66, 0x41, 0x0F, 0x28, 0x8E, 0x00, 0x02, 0x00, 0x00,  // movapd xmm1, [r14 + 0x200]
    0x66, 0x41, 0x0F, 0x28, 0x86, 0x10, 0x02, 0x00, 0x00,  // movapd xmm0, [r14 + 0x210]
    0x49, 0x8B, 0x86, 0x80, 0x01, 0x00, 0x00,              // mov rax, [r14 + 0x180]: PerturbOrbitEntry
    0x48, 0x83, 0xC0, 0x10,                                // add rax, 0x10
    0x49, 0x89, 0x86, 0x80, 0x01, 0x00, 0x00,              // mov [r14 + 0x180], rax
    0x66, 0x0F, 0x28, 0xD1,                                // movapd xmm2, xmm1
    0x66, 0x0F, 0x58, 0xD2,                                // addpd xmm2, xmm2
    0x66, 0x0F, 0x58, 0xCA,                                // addpd xmm1, xmm2
    0x66, 0x0F, 0x5C, 0xCA,                                // subpd xmm1, xmm2
    0x66, 0x0F, 0x28, 0x18,                                // movapd xmm3, [rax]
    0x66, 0x0F, 0x58, 0xD8,                                // addpd xmm3, xmm0
    0x66, 0x41, 0x0F, 0x29, 0x9E, 0xB0, 0x01, 0x00, 0x00,  // movapd [r14 + 0x1B0], xmm3
    0x66, 0x41, 0x0F, 0x28, 0x96, 0xA0, 0x01, 0x00, 0x00,  // movapd xmm2, [r14 + 0x1A0]
    0x66, 0x41, 0x0F, 0x29, 0x86, 0x00, 0x02, 0x00, 0x00,  // movapd [r14 + 0x200], xmm0
    0x66, 0x41, 0x0F, 0x29, 0x8E, 0x10, 0x02, 0x00, 0x00,  // movapd [r14 + 0x210], xmm1
    0x66, 0x0F, 0x5C, 0xC8,                                // subpd xmm1, xmm0
    0x66, 0x0F, 0x5E, 0xC8,                                // divpd xmm1, xmm0
    0x66, 0x0F, 0x54, 0xCA,                                // andpd xmm1, xmm2
    0x0F, 0x12, 0xC1,                                      // movhlps xmm0, xmm1
    0xF2, 0x0F, 0x5F, 0xC1,                                // maxsd xmm0, xmm1
    0x66, 0x41, 0x0F, 0x2F, 0x86, 0xE0, 0x00, 0x00, 0x00,  // comisd xmm0, [r14 + 0xE0]: PerturbMaxDiff
    0x76, 0x0D,                                            // jbe 139
    0x41, 0xC6, 0x86, 0xBC, 0x00, 0x00, 0x00, 0x00,        // mov byte [r14 + 0xBC], 0: PerturbValid
    0xE9,                                                  // jmp forward
};
static_assert(sizeof kDoublePerturbIteration == 135);

constexpr std::uint8_t kExtendedPerturbIteration[] = {
    0x41, 0xDB, 0xAE, 0x80, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x280]
    0x41, 0xDB, 0xAE, 0x70, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x270]
    0x41, 0xDB, 0xAE, 0x60, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x260]
    0x41, 0xDB, 0xAE, 0x50, 0x02, 0x00, 0x00,  // fld tbyte [r14 + 0x250]
    0x49, 0x8B, 0x86, 0x80, 0x01, 0x00, 0x00,  // mov rax, [r14 + 0x180]
    0x48, 0x83, 0xC0, 0x20,                    // add rax, 0x20
    0x49, 0x89, 0x86, 0x80, 0x01, 0x00, 0x00,  // mov [r14 + 0x180], rax
    0xD9, 0xC0,                                // fld st(0)
    0xD8, 0xC0,                                // fadd st, st(0)
    0xD9, 0xC2,                                // fld st(2)
    0xD8, 0xC0,                                // fadd st, st(0)
    0xD9, 0xCA,                                // fxch st(2)
    0xD8, 0xC1,                                // fadd st, st(1)
    0xDE, 0xE1,                                // fsubrp st(1), st
    0xD9, 0xC9,                                // fxch st(1)
    0xDC, 0xC2,                                // fadd st(2), st
    0xDE, 0xEA,                                // fsubp st(2), st
    0x48, 0xDB, 0x28,                          // fld tbyte [rax]
    0x48, 0xDB, 0x68, 0x10,                    // fld tbyte [rax + 0x10]
    0xD8, 0xC5,                                // fadd st, st(5)
    0xD9, 0xC9,                                // fxch st(1)
    0xD8, 0xC4,                                // fadd st, st(4)
    0x41, 0xDB, 0xBE, 0xB0, 0x01, 0x00, 0x00,  // fstp tbyte [r14 + 0x1B0]
    0x41, 0xDB, 0xBE, 0xC0, 0x01, 0x00, 0x00,  // fstp tbyte [r14 + 0x1C0]
    0xD9, 0xC0,                                // fld st(0)
    0x41, 0xDB, 0xBE, 0x70, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x270]
    0xD9, 0xC1,                                // fld st(1)
    0x41, 0xDB, 0xBE, 0x80, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x280]
    0xD9, 0xC2,                                // fld st(2)
    0x41, 0xDB, 0xBE, 0x50, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x250]
    0xD9, 0xC3,                                // fld st(3)
    0x41, 0xDB, 0xBE, 0x60, 0x02, 0x00, 0x00,  // fstp tbyte [r14 + 0x260]
    0x41, 0xDD, 0x86, 0xE0, 0x00, 0x00, 0x00,  // fld qword [r14 + 0xE0]
    0xD9, 0xCC,                                // fxch st(4)
    0xDC, 0xEA,                                // fsub st(2), st
    0xDE, 0xFA,                                // fdivp st(2), st
    0xD8, 0xE2,                                // fsub st, st(2)
    0xDE, 0xF2,                                // fdivrp st(2), st
    0xD9, 0xE1,                                // fabs
    0xD8, 0xDA,                                // fcomp st(2)
    0xDF, 0xE0,                                // fnstsw ax
    0xB2, 0x01,                                // mov dl, 1
    0x20, 0xE2,                                // and dl, ah
    0xD9, 0xE1,                                // fabs
    0xDE, 0xD9,                                // fcompp
    0xDF, 0xE0,                                // fnstsw ax
    0x20, 0xE2,                                // and dl, ah
    0x75, 0x0D,                                // jne 179
    0x41, 0xC6, 0x86, 0xBC, 0x00, 0x00, 0x00, 0x00,  // mov byte [r14 + 0xBC], 0
    0xE9,                                      // jmp forward
};
static_assert(sizeof kExtendedPerturbIteration == 175);

constexpr std::int32_t kDoubleLoopCodeSize = kDoubleLoopSize + sizeof kLoopTail + 4;
constexpr std::int32_t kDoubleRegisterLoopCodeSize = kDoubleRegisterLoopSize + sizeof kLoopTail + 4;
constexpr std::int32_t kExtendedLoopCodeSize = sizeof kExtendedLoop + sizeof kLoopTail + 4;
constexpr std::int32_t kExtendedX87LoopCodeSize =
    sizeof kExtendedX87LoopHead + sizeof kExtendedLoop - kExtendedLoopHeadSize + sizeof kLoopTail + 4;
static_assert(kExtendedX87LoopCodeSize == 190);
constexpr std::int32_t kHugeLoopCodeSize = sizeof kMovR9Imm64 + 8 + sizeof kHugeLoopAfterTest + kTerminatedTestSize + 4;

bool IsDoublePerturbation(const TFloatConfiguration& config) { return config.Precision() == fpDouble; }

}  // namespace

void TX86ExecutableCodeAssembler::AddFragment(const std::uint8_t* bytes, std::size_t size) {
  AddCode(bytes, static_cast<std::int32_t>(size));
}

void TX86ExecutableCodeAssembler::AddDisplacement(std::int32_t displacement) { AddCode(&displacement, 4); }

bool TX86ExecutableCodeAssembler::ZInRegisters() const {
  return KeepsZInRegisters() && FloatConfig().Precision() == fpDouble;
}

bool TX86ExecutableCodeAssembler::ZOnX87() const {
  return KeepsZInRegisters() && FloatConfig().Precision() == fpExtended;
}

std::int32_t TX86ExecutableCodeAssembler::GetLoadZCodeSize() const {
  if (ZOnX87()) return static_cast<std::int32_t>(sizeof kLoadZX87);
  return ZInRegisters() ? static_cast<std::int32_t>(sizeof kLoadZ) : 0;
}

void TX86ExecutableCodeAssembler::AddLoadZCode() {
  if (ZInRegisters()) AddFragment(kLoadZ, sizeof kLoadZ);
  if (ZOnX87()) AddFragment(kLoadZX87, sizeof kLoadZX87);
}

std::int32_t TX86ExecutableCodeAssembler::GetDropZCodeSize() const {
  return ZOnX87() ? static_cast<std::int32_t>(sizeof kDropZX87) : 0;
}

void TX86ExecutableCodeAssembler::AddDropZCode() {
  if (ZOnX87()) AddFragment(kDropZX87, sizeof kDropZX87);
}

std::int32_t TX86ExecutableCodeAssembler::GetLoopCodeSize() const {
  switch (FloatConfig().Precision()) {
    case fpDouble: return ZInRegisters() ? kDoubleRegisterLoopCodeSize : kDoubleLoopCodeSize;
    case fpExtended: return ZOnX87() ? kExtendedX87LoopCodeSize : kExtendedLoopCodeSize;
    case fpHuge: break;
  }
  return kHugeLoopCodeSize;
}

std::int32_t TX86ExecutableCodeAssembler::GetPerturbLoopCodeSize() const {
  if (IsDoublePerturbation(FloatConfig())) return sizeof kDoublePerturbIteration + 4 + sizeof kDoublePerturbSwap;
  return sizeof kExtendedPerturbIteration + 4 + sizeof kExtendedPerturbSwap;
}

void TX86ExecutableCodeAssembler::AddStartCode(const TUnifiedRegisterSet& nonVolatileRegs, std::int32_t stackSize) {
  FNonVolatileRegs = nonVolatileRegs;
  FFunctionStart = RoutineIndex();
  FStackSize = stackSize + 8;
  for (TX86Register reg : {x86::rbx, x86::rsi, x86::rdi, x86::r12, x86::r13, x86::rbp, x86::r14, x86::r15})
    FAssembler.Add_PUSH(reg);
  FAssembler.Add_SUB_R_I(xsNative, x86::rsp, FStackSize);
  FAssembler.Add_MOV_R_R(xsNative, x86::r14, x86::rcx);
  // The x87 stack is empty: the caller is C++ code (or generated code that balances its stack), and a run that a
  // fault interrupted is reset where it is recovered. Loading a control word costs far more than comparing it,
  // and a thread normally runs with the record's words already.
  FAssembler.Add_FSTCW(SavedX87ControlWord());
  SkipWhenControlWordsAgree(x86::rax, [this] { FAssembler.Add_FLDCW(RecordX87ControlWord()); });
  FAssembler.Add_STMXCSR(SavedMxcsr());
  SkipWhenMxcsrsAgree(x86::rax, [this] { FAssembler.Add_LDMXCSR(RecordMxcsr()); });
}

void TX86ExecutableCodeAssembler::AddLoadDataCode(std::int32_t offset) {
  // Always the 32-bit displacement form, so that the size is fixed.
  const std::uint8_t movR15[] = {0x4D, 0x8B, 0xBE};
  AddFragment(movR15, sizeof movR15);
  AddDisplacement(offset);
}

void TX86ExecutableCodeAssembler::AddStartFormulaCode() { AddFragment(kStartFormula, sizeof kStartFormula); }

void TX86ExecutableCodeAssembler::AddBailoutCode(TRoutineAssembler* routine, std::int32_t displacement) {
  if (!routine || routine->RoutineSize() == 0) return;
  AddRoutine(routine);
  // The section ends with the jump that leaves the loop: past the coloring code and the loop fragment.
  SetRoutineIndex(RoutineSize() - 4);
  AddDisplacement(displacement + GetLoopCodeSize());
}

void TX86ExecutableCodeAssembler::AddLoopCode(std::int32_t displacement) {
  switch (FloatConfig().Precision()) {
    case fpDouble:
      if (ZInRegisters()) {
        AddFragment(kDoubleRegisterLoopHead, sizeof kDoubleRegisterLoopHead);
        AddFragment(kDoubleDifferenceTest, sizeof kDoubleDifferenceTest);
        AddFragment(kDoubleRegisterLoopDecision, sizeof kDoubleRegisterLoopDecision);
      } else {
        AddFragment(kDoubleLoopHead, sizeof kDoubleLoopHead);
        AddFragment(kDoubleDifferenceTest, sizeof kDoubleDifferenceTest);
        AddFragment(kDoubleLoopDecision, sizeof kDoubleLoopDecision);
      }
      AddFragment(kLoopTail, sizeof kLoopTail);
      break;
    case fpExtended:
      if (ZOnX87()) {
        AddFragment(kExtendedX87LoopHead, sizeof kExtendedX87LoopHead);
        AddFragment(kExtendedLoop + kExtendedLoopHeadSize, sizeof kExtendedLoop - kExtendedLoopHeadSize);
      } else {
        AddFragment(kExtendedLoop, sizeof kExtendedLoop);
      }
      AddFragment(kLoopTail, sizeof kLoopTail);
      break;
    case fpHuge: {
      AddFragment(kMovR9Imm64, sizeof kMovR9Imm64);
      const auto test = reinterpret_cast<std::uint64_t>(&PeriodicityCheckHuge);
      AddCode(&test, 8);
      AddFragment(kHugeLoopAfterTest, sizeof kHugeLoopAfterTest);
      AddFragment(kLoopTail + kTailTerminatedTest, kTerminatedTestSize);
      break;
    }
  }
  AddDisplacement(-GetLoopCodeSize() - displacement);
}

void TX86ExecutableCodeAssembler::AddEndFormulaCode() { AddFragment(kEndFormula, sizeof kEndFormula); }

void TX86ExecutableCodeAssembler::AddEndCode() {
  // Restores only what the start code changed; with rcx and r11, never rax, which may hold a result.
  SkipWhenMxcsrsAgree(x86::rcx, [this] { FAssembler.Add_LDMXCSR(SavedMxcsr()); });
  SkipWhenControlWordsAgree(x86::rcx, [this] {
    // Exceptions the code raised under its own masks must not fire under the caller's.
    FAssembler.Add_FCLEX();
    FAssembler.Add_FLDCW(SavedX87ControlWord());
  });
  FAssembler.Add_ADD_R_I(xsNative, x86::rsp, FStackSize);
  for (TX86Register reg : {x86::r15, x86::r14, x86::rbp, x86::r13, x86::r12, x86::rdi, x86::rsi, x86::rbx})
    FAssembler.Add_POP(reg);
}

TX86MemRef TX86ExecutableCodeAssembler::SavedX87ControlWord() const {
  return TX86MemRef::Base(x86::rsp, FStackSize - kSavedX87ControlWord);
}
TX86MemRef TX86ExecutableCodeAssembler::SavedMxcsr() const {
  return TX86MemRef::Base(x86::rsp, FStackSize - kSavedMxcsr);
}

void TX86ExecutableCodeAssembler::SkipWhenControlWordsAgree(TX86Register scratch, const std::function<void()>& emit) {
  // Bit 12 (infinity control) means nothing to the x87 since the 80287: 0x037F and 0x137F agree.
  constexpr std::int32_t kMeaningfulBits = 0xFFFF & ~0x1000;
  FAssembler.Add_MOVZX_R_M16(scratch, SavedX87ControlWord());
  FAssembler.Add_MOVZX_R_M16(x86::r11, RecordX87ControlWord());
  FAssembler.Add_XOR_R_R(xs32Bit, scratch, x86::r11);
  FAssembler.Add_AND_R_I(xs32Bit, scratch, kMeaningfulBits);
  SkipWhenEqual(emit);
}

void TX86ExecutableCodeAssembler::SkipWhenMxcsrsAgree(TX86Register scratch, const std::function<void()>& emit) {
  // The six exception flags are status, not control.
  constexpr std::int32_t kControlBits = ~0x3F;
  FAssembler.Add_MOV_R_M(xs32Bit, scratch, SavedMxcsr());
  FAssembler.Add_XOR_R_M(xs32Bit, scratch, RecordMxcsr());
  FAssembler.Add_AND_R_I(xs32Bit, scratch, kControlBits);
  SkipWhenEqual(emit);
}

void TX86ExecutableCodeAssembler::SkipWhenEqual(const std::function<void()>& emit) {
  FAssembler.Add_JCC(ccEqual, 1, bhUnknown);  // the short form; its displacement follows below
  const std::int32_t from = RoutineIndex();
  emit();
  const std::int32_t to = RoutineIndex();
  const auto skipped = static_cast<std::uint8_t>(to - from);
  SetRoutineIndex(from - 1);
  AddCode(&skipped, 1);
  SetRoutineIndex(to);
}

void TX86ExecutableCodeAssembler::AddReturn() {
  FAssembler.Add_RET();
  AddUnwindInfo(false);
}

void TX86ExecutableCodeAssembler::AddStoreZCode(TFloatPrecision precision) {
  FAssembler.Add_MOV_R_R(xsNative, x86::rcx, x86::r14);
  FAssembler.AddRoutineCall(precision == fpDouble ? reinterpret_cast<const void*>(&StoreZDouble)
                                                  : reinterpret_cast<const void*>(&StoreZExtended));
}

void TX86ExecutableCodeAssembler::AddPerturbSaveCode(TFloatPrecision precision) {
  FAssembler.Add_MOV_R_R(xsNative, x86::rcx, x86::r14);
  FAssembler.AddRoutineCall(precision == fpDouble ? reinterpret_cast<const void*>(&SaveOrbitDouble)
                                                  : reinterpret_cast<const void*>(&SaveOrbitExtended));
}

void TX86ExecutableCodeAssembler::AddPerturbInitCode() {
  if (IsDoublePerturbation(FloatConfig()))
    AddFragment(kDoublePerturbInit, sizeof kDoublePerturbInit);
  else
    AddFragment(kExtendedPerturbInit, sizeof kExtendedPerturbInit);
}

void TX86ExecutableCodeAssembler::AddPerturbSwapCode() {
  if (IsDoublePerturbation(FloatConfig()))
    AddFragment(kDoublePerturbSwap, sizeof kDoublePerturbSwap);
  else
    AddFragment(kExtendedPerturbSwap, sizeof kExtendedPerturbSwap);
}

void TX86ExecutableCodeAssembler::AddPerturbIterationCode(std::int32_t bailoutColoringSize) {
  // The glitch jump skips the bailout and coloring code and a loop fragment of the same precision.
  if (IsDoublePerturbation(FloatConfig())) {
    AddFragment(kDoublePerturbIteration, sizeof kDoublePerturbIteration);
    AddDisplacement(GetLoopCodeSize() + bailoutColoringSize);
  } else {
    AddFragment(kExtendedPerturbIteration, sizeof kExtendedPerturbIteration);
    AddDisplacement(kExtendedLoopCodeSize + bailoutColoringSize);
  }
}

}  // namespace zt
