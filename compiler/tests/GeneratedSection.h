#pragma once
// What the code generator's tests share: a section generated from byte code and framed as a function of (record,
// instance data) that returns rax and runs under the record's x87 control word; the emitter of expressions in the
// byte code's order; the count of reported index errors.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/bytecode/ByteCode.h"
#include "compiler/FractalVars.h"
#include "compiler/StorageAllocator.h"
#include "compiler/x86/X86CodeGenerator.h"
#include "compiler/x86/X86ExecutableCodeAssembler.h"
#include "compiler/tests/Binutils.h"
#include "formula/language/Variables.h"

namespace zt::test {

class TGeneratedSection {
 public:
  // A frame: the code runs as a function without arguments whose frame pointer rbp lies kFrameOffset bytes into
  // Instance (its temporaries lie below rbp), 8 bytes off 16 as in a call, where the caller's area above the frame
  // is 16-byte aligned.
  static constexpr int kFrameOffset = 2048 + 8;

  // config must outlive the section. Its temporaries lie in Instance.
  TGeneratedSection(const TFloatConfiguration& config, TByteCodeList& code, const TX86CodeGeneratorOptions& options,
                    bool frame = false);
  TGeneratedSection(const TGeneratedSection&) = delete;
  TGeneratedSection& operator=(const TGeneratedSection&) = delete;

  std::uint64_t Call();
  std::vector<std::string> Listing() const { return DisassembleLines(Body); }
  // Instructions of the section's body whose text contains mnemonic.
  int Count(const std::string& mnemonic) const;
  TCommonFractalVars& Record() const { return *FRecord; }

  TVariableList NoVariables;
  TStorageAllocator Storage;
  TBytes Body;
  alignas(16) std::uint8_t Instance[4096] = {};

 private:
  struct TRecordDeleter {
    void operator()(TCommonFractalVars* fv) const { FreeFractalVars(fv); }
  };

  TX86ExecutableCodeAssembler FBlock;
  std::unique_ptr<TCommonFractalVars, TRecordDeleter> FRecord;
  std::uint16_t FSavedControlWord = 0;
};

// Emits expressions in the byte code's order: the right operand first, so that the left one ends on top.
struct TEmitter {
  TByteCodeList Code;
  void Binary(TBinaryOperator op, const std::function<void()>& left, const std::function<void()>& right) {
    right();
    left();
    Code.AddBinaryOperator(op, tyUnknown, tyUnknown, tyUnknown);
  }
};

// The conditional value (left comparison right) ? a : b after its two compared operands, as the front end emits
// it: thenValue and elseValue emit a and b.
void EmitConditionalValue(TByteCodeList& code, const std::function<void()>& thenValue,
                          const std::function<void()>& elseValue, TBinaryOperator comparison = boBoolLess);

// ((v(0)² + v(1)²) + v(2)²) + ... + v(count - 1)², each square as x*x of its variable, computed right operand first:
// count squares live at once.
void EmitSumOfSquares(TEmitter& e, int count, const std::function<TMemoryLocation(int)>& variable);

// The byte offset of array[index] as the front end emits it: the index is checked against size elements (-1: a
// dynamic array's length, the array lying below the index), then scaled.
void EmitIndex(TByteCodeList& code, const TMemoryLocation& index, std::int32_t size, std::int32_t elementSize,
               bool debug);

// "Array index out of bounds." reports in the error manager.
std::int32_t IndexErrors();

}  // namespace zt::test
