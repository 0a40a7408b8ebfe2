/*
 * Connects the abstract platform classes to their x86 implementations, so that callers can create
 * generators and assemblers and ask for sizes without including the x86 headers. The two classes
 * hold no state: their methods forward to x86 code, and each Create call returns a new object that
 * the caller owns. The two functions at the end give access to one shared instance of each class.
 */
#include "compiler/CodeGeneratorClasses.h"

#include "compiler/x86/LongJump.h"
#include "compiler/x86/X86CodeGenerator.h"
#include "compiler/x86/X86ExecutableCodeAssembler.h"

namespace zt {

namespace {

class TX86CodeGeneratorClass final : public TPlatformCodeGeneratorClass {
 public:
  std::unique_ptr<TPlatformCodeGenerator> Create(const TFloatConfiguration& floatConfig, TStorageAllocator* allocator,
                                                 TColoringFormulaType coloringFormulaType) const override {
    return std::make_unique<TX86CodeGenerator>(floatConfig, allocator, coloringFormulaType);
  }
  void FixupJumpDisplacement(std::uint8_t* basePtr, std::int32_t offset, const void* jumpPtr,
                             std::uint8_t* longFixupSpace) const override {
    // The qualifier selects the free function; the bare name would find this method and recurse
    // without end.
    zt::FixupJumpDisplacement(basePtr, offset, jumpPtr, longFixupSpace);
  }
  std::int32_t GetLongJumpFixupSize() const override { return kLongJumpFixupSize; }
  bool UsesSSE2Code(const TFloatConfiguration& floatConfig) const override {
    TFloatConfiguration asDouble;
    // Only the code setting is copied, so the precision stays that of a default-constructed
    // configuration and the precision of floatConfig cannot influence the answer.
    asDouble.SetCode(floatConfig.Code());
    return GeneratesSSE2Code(DefaultCodeGeneratorOptions(), asDouble);
  }
};

class TX86ExecutableCodeAssemblerClass final : public TExecutableCodeAssemblerClass {
 public:
  std::unique_ptr<TExecutableCodeAssembler> Create(const TFloatConfiguration& floatConfig) const override {
    return std::make_unique<TX86ExecutableCodeAssembler>(floatConfig);
  }
  std::unique_ptr<TExecutableCodeAssembler> CreateRewritable(const TFloatConfiguration& floatConfig) const override {
    return std::make_unique<TX86ExecutableCodeAssembler>(floatConfig, TX86ExecutableCodeAssembler::kRewritable);
  }
  std::int32_t GetLocalFunctionReservedSpace() const override {
    return TX86ExecutableCodeAssembler::GetLocalFunctionReservedSpace();
  }
  std::int32_t GetLoadDataCodeSize() const override { return TX86ExecutableCodeAssembler::GetLoadDataCodeSize(); }
};

}  // namespace

const TPlatformCodeGeneratorClass& PlatformCodeGeneratorClass() {
  // Constructed on the first call, and only once even if several threads make that call together.
  static const TX86CodeGeneratorClass instance;
  return instance;
}

const TExecutableCodeAssemblerClass& ExecutableCodeAssemblerClass() {
  static const TX86ExecutableCodeAssemblerClass instance;
  return instance;
}

}  // namespace zt
