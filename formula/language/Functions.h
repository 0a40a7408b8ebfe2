#pragma once
// The functions of a formula and the methods of a class, with their arguments and locals. A class's method list
// continues its ancestor's: entries 0 and 1 are the class's own implicit constructor and destructor, which
// replace the ancestor's, and the other own methods follow the ancestor's methods. Virtual methods are numbered
// across the inheritance; an override keeps its ancestor's number. Names are found ignoring case.

#include <cstdint>
#include <memory>
#include <string>

#include "formula/language/Variables.h"

namespace zt {

enum TFunctionFlag : std::uint8_t { ffGlobal, ffConst, ffStatic, ffUserConstructor, ffConstructor, ffDestructor };
using TFunctionFlags = TFlagSet<TFunctionFlag>;

class TFunctionDeclaration : public TObject {
 public:
  // ReturnType tyUnknown for a procedure.
  TFunctionDeclaration(const std::string& identifier, TCodePosition position, TVariableType returnType);
  // Functions returning an object of a class resolved later, or of a known class.
  TFunctionDeclaration(const std::string& identifier, TCodePosition position,
                       const std::string& returnClassIdentifier);
  TFunctionDeclaration(const std::string& identifier, TCodePosition position, TClassDeclaration* returnClass);

  // Closes the argument list: the arguments are initialised and used; a constant complex, float or colour
  // argument is passed by reference.
  void EndDeclaration();
  // Every method but static ones and constructors.
  bool IsVirtual() const { return !FFlags.Contains(ffStatic) && !FFlags.Contains(ffConstructor); }

  std::int32_t ArgumentCount() const { return FArgumentCount; }
  TFunctionFlags Flags() const { return FFlags; }
  void SetFlags(TFunctionFlags value) { FFlags = value; }
  const std::string& Identifier() const { return FIdentifier; }
  std::int32_t Index() const { return FIndex; }
  TCodePosition Position() const { return FPosition; }
  TClassDeclaration* ReturnClass() const { return FReturnClass; }
  void SetReturnClass(TClassDeclaration* value) { FReturnClass = value; }
  const std::string& ReturnClassIdentifier() const { return FReturnClassIdentifier; }
  TVariableType ReturnType() const { return FReturnType; }
  // The arguments first, then the locals.
  TVariableList& Variables() { return FVariables; }
  const TVariableList& Variables() const { return FVariables; }
  std::int32_t VirtualIndex() const { return FVirtualIndex; }
  TMemberVisibility Visibility() const { return FVisibility; }
  void SetVisibility(TMemberVisibility value) { FVisibility = value; }

 private:
  friend class TFunctionList;

  std::int32_t FArgumentCount = 0;
  TFunctionFlags FFlags;
  std::string FIdentifier;
  std::int32_t FIndex = 0;
  TCodePosition FPosition;
  TClassDeclaration* FReturnClass = nullptr;
  std::string FReturnClassIdentifier;
  TVariableType FReturnType;
  TVariableList FVariables;
  std::int32_t FVirtualIndex = 0;
  TMemberVisibility FVisibility = mvPublic;
};

class TFunctionList {
 public:
  TFunctionList() = default;
  TFunctionList(const TFunctionList&) = delete;
  TFunctionList& operator=(const TFunctionList&) = delete;

  // Takes Decl over: the next index, and the next virtual index when it is virtual.
  void Add(std::unique_ptr<TFunctionDeclaration> decl);
  // Ignoring case; asks the ancestor when this list does not hold the name. Nil when undeclared.
  TFunctionDeclaration* Find(const std::string& identifier) const;
  TFunctionDeclaration* GetEffectiveUserConstructor() const;
  // What Decl overrides: the ancestor's effective user constructor for the user constructor, else the
  // ancestor's method of the same name; nil without one.
  TFunctionDeclaration* GetInherited(const TFunctionDeclaration& decl) const;
  // The own index of method Index; -1 for an inherited method.
  std::int32_t GetThisIndex(std::int32_t index) const;
  TFunctionDeclaration& GetFunction(std::int32_t index) const;
  TFunctionDeclaration& GetThisFunction(std::int32_t index) const { return FList.Item(index); }
  std::int32_t Count() const;
  std::int32_t ThisCount() const { return FList.Count(); }

  TFunctionList* Ancestor() const { return FAncestor; }
  // Renumbers the own methods after the ancestor's; a static method named like a virtual ancestor method raises
  // ECompileError ceInvalidOverride at it.
  void SetAncestor(TFunctionList* ancestor);
  TFunctionDeclaration* UserConstructor() const { return FUserConstructor; }
  void SetUserConstructor(TFunctionDeclaration* value) { FUserConstructor = value; }
  std::int32_t VirtualCount() const { return FVirtualCount; }

 private:
  class THashedFunctionList : public THashedObjectList<TFunctionDeclaration> {
   protected:
    std::string GetKey(const TFunctionDeclaration& item) const override;
  };

  TFunctionList* FAncestor = nullptr;
  THashedFunctionList FList;
  TFunctionDeclaration* FUserConstructor = nullptr;
  std::int32_t FVirtualCount = 0;
};

}  // namespace zt
