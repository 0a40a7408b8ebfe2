#pragma once
// TPlatformCodeGenerator: what turns one byte code list into the machine code of one routine on a platform (x86-64
// is the only one). A generator is made for one storage layout and float configuration and reused for every
// section of it; the routine of the last Generate belongs to the generator until it is cloned away. It does not
// own the storage allocator or the error-position list. The platform's class functions are in
// CodeGeneratorClasses.h.

#include "compiler/CodeAssembler.h"
#include "formula/language/CompilerConfiguration.h"

namespace zt {

class TByteCodeList;
class TErrorPosList;
class TFloatConfiguration;
class TStorageAllocator;

class TPlatformCodeGenerator {
 public:
  TPlatformCodeGenerator(const TFloatConfiguration& floatConfig, TStorageAllocator* allocator,
                         TColoringFormulaType coloringFormulaType)
      : FAllocator(allocator), FColoringFormulaType(coloringFormulaType), FFloatConfig(floatConfig) {}
  TPlatformCodeGenerator(const TPlatformCodeGenerator&) = delete;
  TPlatformCodeGenerator& operator=(const TPlatformCodeGenerator&) = delete;
  virtual ~TPlatformCodeGenerator() = default;

  // The code of the last Generate.
  virtual TRoutineAssembler& Routine() = 0;
  // Translates the list into a fresh routine.
  virtual void Generate(TByteCodeList& byteCode) = 0;

  TStorageAllocator* Allocator() const { return FAllocator; }
  TColoringFormulaType ColoringFormulaType() const { return FColoringFormulaType; }
  // Where generated code finds the source positions it reports run-time errors at.
  TErrorPosList* ErrorPosList() const { return FErrorPosList; }
  void SetErrorPosList(TErrorPosList* value) { FErrorPosList = value; }
  const TFloatConfiguration& FloatConfig() const { return FFloatConfig; }

 private:
  TStorageAllocator* FAllocator;
  TColoringFormulaType FColoringFormulaType;
  TErrorPosList* FErrorPosList = nullptr;
  const TFloatConfiguration& FFloatConfig;
};

}  // namespace zt
