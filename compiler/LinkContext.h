#pragma once
// How the code generator, the back end and the built-in classes talk while code is generated and linked.
// ICodeLinkContext resolves what finished code refers to (functions, fields, virtual method tables) for a formula
// or a class; ICodeGeneratorContext is the back end's wider view while it generates code. TLinkContext is the
// per-compiler cache of the link contexts of the classes the compiled code uses, kept across relinks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CodeAssembler.h"
#include "formula/language/CompilerConfiguration.h"
#include "formula/language/CompilerTypes.h"

namespace zt {

class ICompilerFrontEnd;
class ISettingExpressionContext;
class TByteCodeList;
class TClassDeclaration;
class TConstantAllocator;
class TFloatConfiguration;
class TFormulaConstants;
class TParamList;
class TStorageAllocator;

class ICodeLinkContext {
 public:
  virtual ~ICodeLinkContext() = default;
  // Patches one reference of finished code; the long-jump stub goes to longFixupSpace when needed.
  virtual void FixupExternalRef(std::uint8_t* basePtr, std::uint8_t* longFixupSpace, const TExternalRef& ref) = 0;
  // The context of the ancestor class, or nil.
  virtual ICodeLinkContext* Ancestor() = 0;
  virtual TStorageAllocator* GetInstanceAllocator() = 0;
  // Nil for a formula.
  virtual const TClassDeclaration* GetThisClass() = 0;
  // The first method entry of the virtual method table.
  virtual void* const* GetVirtualMethodTable() = 0;
};

class ICodeGeneratorContext : public ICodeLinkContext {
 public:
  virtual ICodeLinkContext* GetClassContext(const TClassDeclaration* classDecl) = 0;
  // The context of the class currently selected in the class parameter name.
  virtual ICodeLinkContext* GetClassParamContext(const std::string& name) = 0;
  virtual TConstantAllocator* GetConstantAllocator() = 0;
  virtual TFormulaConstants* GetConstants() = 0;
  virtual ISettingExpressionContext* GetSettingContext() = 0;
  virtual const TFloatConfiguration* GetFloatConfig() = 0;
  // Nil outside a link.
  virtual ICompilerFrontEnd* GetFrontEnd() = 0;
  virtual TParamList* GetParams() = 0;
  // Machine code for one formula or class function (with its frame layout), and for one section; the back end
  // keeps the code.
  virtual void LinkFunction(std::int32_t index, TByteCodeList& byteCode, TStorageAllocator& allocator) = 0;
  virtual void LinkSection(const std::string& identifier, TByteCodeList& byteCode) = 0;
};

// The link contexts of the classes one compiler's code uses, in the order they were first asked for. The
// declarations belong to the front end that compiled them; the contexts are owned here.
class TLinkContext {
 public:
  TLinkContext(const TFloatConfiguration& floatConfig, TFormulaConstants& constants,
               TColoringFormulaType coloringFormulaType)
      : FColoringFormulaType(coloringFormulaType), FConstants(constants), FFloatConfig(floatConfig) {}

  // The index of the class, appended when it is new (with no context yet).
  std::int32_t FindClass(const TClassDeclaration* classDecl);
  TCodeContextProvider* GetClassContext(std::int32_t i) const { return FClassContexts.at(static_cast<std::size_t>(i)).get(); }
  // Takes ownership; a context already there is freed.
  void SetClassContext(std::int32_t i, std::unique_ptr<TCodeContextProvider> value);
  // Frees every class context and forgets the classes.
  void Initialize();

  std::int32_t ClassCount() const { return static_cast<std::int32_t>(FClassList.size()); }
  TColoringFormulaType ColoringFormulaType() const { return FColoringFormulaType; }
  TFormulaConstants& Constants() { return FConstants; }
  const TFloatConfiguration& FloatConfig() const { return FFloatConfig; }

 private:
  std::vector<std::unique_ptr<TCodeContextProvider>> FClassContexts;  // parallel to FClassList
  std::vector<const TClassDeclaration*> FClassList;
  TColoringFormulaType FColoringFormulaType;
  TFormulaConstants& FConstants;
  const TFloatConfiguration& FFloatConfig;
};

}  // namespace zt
