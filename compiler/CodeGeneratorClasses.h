#pragma once
// The platform's code generator class and executable assembler class: one of each exists (x86-64). They carry
// the class-level functions the rest of the back end asks of them before any generator or assembler is created;
// creating generators and assemblers is added to them with those classes.

#include <cstdint>
#include <memory>

namespace zt {

class TExecutableCodeAssembler;
class TFloatConfiguration;
class TPlatformCodeGenerator;
class TStorageAllocator;
enum TColoringFormulaType : std::uint8_t;

class TPlatformCodeGeneratorClass {
 public:
  virtual ~TPlatformCodeGeneratorClass() = default;
  // A generator for one storage layout (neither the configuration nor the allocator is owned; both must outlive
  // the generator), with the machine's and the settings' choice of SSE2 code.
  virtual std::unique_ptr<TPlatformCodeGenerator> Create(const TFloatConfiguration& floatConfig,
                                                         TStorageAllocator* allocator,
                                                         TColoringFormulaType coloringFormulaType) const = 0;
  // Makes the 32-bit displacement at basePtr + offset reach jumpPtr, through a long-jump stub written to
  // longFixupSpace when the target is out of 32-bit reach.
  virtual void FixupJumpDisplacement(std::uint8_t* basePtr, std::int32_t offset, const void* jumpPtr,
                                     std::uint8_t* longFixupSpace) const = 0;
  // Bytes of stub space one external reference needs.
  virtual std::int32_t GetLongJumpFixupSize() const = 0;
  // Whether a generator made for FloatConfig gives doubles SSE2 code (its own fixed code, else the machine's and
  // the settings' choice), whatever FloatConfig's precision: what a calculation server is told to generate.
  virtual bool UsesSSE2Code(const TFloatConfiguration& floatConfig) const = 0;
};

class TExecutableCodeAssemblerClass {
 public:
  virtual ~TExecutableCodeAssemblerClass() = default;
  // A new, empty assembler framing code for the configuration (not owned; it must outlive the assembler).
  virtual std::unique_ptr<TExecutableCodeAssembler> Create(const TFloatConfiguration& floatConfig) const = 0;
  // An assembler whose block is written, locked and run again and again (the constant evaluator's, a formula's
  // that is relinked): locking changes no memory protection and keeps the unwind table while the frame stays the
  // same. Code that calls other compiled code moves to an ordinary block when it is locked, for good.
  virtual std::unique_ptr<TExecutableCodeAssembler> CreateRewritable(const TFloatConfiguration& floatConfig) const = 0;
  // Bytes between a compiled function's frame pointer and its first argument.
  virtual std::int32_t GetLocalFunctionReservedSpace() const = 0;
  // Bytes of the fragment that loads a section's instance data.
  virtual std::int32_t GetLoadDataCodeSize() const = 0;
};

const TPlatformCodeGeneratorClass& PlatformCodeGeneratorClass();
const TExecutableCodeAssemblerClass& ExecutableCodeAssemblerClass();

}  // namespace zt
