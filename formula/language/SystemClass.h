#pragma once
// Classes built into the program: their methods are routines of the program instead of compiled code. A
// built-in class declares its fields and methods, and keeps one native routine per float precision for each
// method. Built-in classes live in the system class list from start-up to shutdown (they ignore Release); the
// root class "Object" is always the first of them, so it is the base of every class entry without one.
//
// Linking a built-in class (its link context, forwarders and method table) belongs to the compiler's back end,
// which installs an ISystemClassLinker; without one, asking for a code context raises EInternalCompilerError.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "formula/language/ClassDeclarations.h"
#include "formula/parameters/ParamInfo.h"

namespace zt {

class TSystemClass;

// One native routine per float precision (double, extended, arbitrary), indexed by TFloatPrecision.
using TSystemMethodRef = std::array<const void*, 3>;

// The back end's side of built-in classes.
class ISystemClassLinker {
 public:
  virtual ~ISystemClassLinker() = default;
  // A new link context of Class within LinkContext; the caller owns it.
  virtual std::unique_ptr<TOwnedObject> CreateLinkContext(TSystemClass& sysClass, TLinkContext* linkContext,
                                                          TParamList& params, TCodeContextProviderList* providers) = 0;
  // A new code context provider over CreateLinkContext; the caller owns it.
  virtual std::unique_ptr<TCodeContextProvider> CreateParamContext(TSystemClass& sysClass, TLinkContext* linkContext,
                                                                   TParamList& params,
                                                                   TCodeContextProviderList* providers) = 0;
  // The class's shared link context within LinkContext, made and cached there on first use.
  virtual void* GetContext(TSystemClass& sysClass, TLinkContext* linkContext, TParamList& params) = 0;
};

// Installs the linker (not owned; nil removes it); returns the previous one.
ISystemClassLinker* SetSystemClassLinker(ISystemClassLinker* linker);

class TSystemClass : public TClassDeclaration {
 public:
  // Ancestor nil for the root class. The field and method lists continue the ancestor's.
  TSystemClass(TClassDeclaration* ancestor, const std::string& identifier);

  // Declares a method. An argument type tyUnknown leaves that position unused; tyObject stands for this class.
  // A method named like the class is its user constructor.
  TFunctionDeclaration& AddMethod(const std::string& identifier, const void* routineDouble,
                                  const void* routineExtended, const void* routineHuge, TVariableType returnType,
                                  TVariableType argType1 = tyUnknown, TVariableType argType2 = tyUnknown,
                                  TVariableType argType3 = tyUnknown);
  // A method whose routine serves every precision.
  TFunctionDeclaration& AddMethod(const std::string& identifier, const void* routine, TVariableType returnType,
                                  TVariableType argType1 = tyUnknown, TVariableType argType2 = tyUnknown,
                                  TVariableType argType3 = tyUnknown);
  // The routines of method Index (any index: absent ones are nil).
  TSystemMethodRef MethodRef(std::int32_t index) const;

  // Built-in classes live until shutdown.
  std::int32_t Release() override { return RefCount(); }

  std::string Caption() const override { return Identifier(); }
  std::string HelpFile() const override { return {}; }
  std::string HelpTopic() const override { return {}; }
  TParamInfoList& Params() override { return FParams; }
  std::unique_ptr<TCodeContextProvider> CreateParamContext(TLinkContext* linkContext, TParamList& params,
                                                           TCodeContextProviderList* providers) override;
  void* GetContext(TLinkContext* linkContext, TParamList& params) override;
  // Built-in classes are never written into parameter files.
  void WriteEmbeddedEntry(TEmbeddedEntryWriter&) override {}
  TClassDeclaration* Ancestor() override { return FAncestor; }
  TClassDeclarationList& ClassList() override { return FClassList; }
  TVariableList& Fields() override { return FFields; }
  TFunctionList& Functions() override { return FFunctions; }
  // Built-in classes have nothing left to resolve.
  void ResolveFieldClassRef(TVariableStorage&) override {}
  void ResolveFunctionClassRefs(TFunctionDeclaration&) override {}

  // The link context of this class; a built-in class with a link context of its own overrides it.
  virtual std::unique_ptr<TOwnedObject> CreateLinkContext(TLinkContext* linkContext, TParamList& params,
                                                          TCodeContextProviderList* providers);

 private:
  TClassDeclaration* FAncestor;
  TClassDeclarationList FClassList;
  TVariableList FFields;
  TFunctionList FFunctions;
  std::vector<TSystemMethodRef> FMethodRefs;
  TParamInfoList FParams;
};

// The root class "Object": no ancestor, fields or methods of its own.
class TSystemObjectClass : public TSystemClass {
 public:
  TSystemObjectClass() : TSystemClass(nullptr, "Object") {}
};

}  // namespace zt
