#pragma once
// The variables a formula or class declares (globals, locals and arguments of a function, fields of a class),
// with the bookkeeping that tells the checker whether a variable is assigned on every path through IF and WHILE
// constructs. A list of a derived class continues its ancestor's list: indices run on from the ancestor's.
// Names are found ignoring case. One compilation on one thread uses these.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/language/CompilerTypes.h"
#include "foundation/HashedObjectList.h"
#include "values/Animation.h"

namespace zt {

class TClassDeclaration;

enum TVariableScope : std::uint8_t { vsInstance, vsGlobal, vsLocal };
enum TVariableFlag : std::uint8_t { vfByReference, vfConst, vfDynamicArray };
using TVariableFlags = TFlagSet<TVariableFlag>;
enum TMemberVisibility : std::uint8_t { mvPublic, mvProtected, mvPrivate };

// The upper-case form under which symbols are found.
std::string UpperCaseIdentifier(const std::string& identifier);

class TVariableStorage : public TObject {
 public:
  // A variable of a basic type.
  TVariableStorage(const std::string& identifier, TCodePosition position, TVariableType type);
  // An object variable of a known class.
  TVariableStorage(const std::string& identifier, TCodePosition position, TClassDeclaration* variableClass);
  // An object variable whose class is resolved later.
  static std::unique_ptr<TVariableStorage> CreateOfClass(const std::string& identifier, TCodePosition position,
                                                         const std::string& classIdentifier);
  // A variable the compiler makes: initialised and used from the start.
  static std::unique_ptr<TVariableStorage> CreateTemp(const std::string& identifier, TVariableType type);

  // The variable is assigned in the current part of the current construct.
  void RecordAssignment() { FInitInfo.back().Initialized = true; }
  // The variable is initialised everywhere from here on.
  void RecordInitialization();

  std::int32_t DimensionCount() const { return FDimensionCount; }
  void SetDimensionCount(std::int32_t value) { FDimensionCount = value; }
  TVariableFlags Flags() const { return FFlags; }
  void SetFlags(TVariableFlags value) { FFlags = value; }
  const std::string& Identifier() const { return FIdentifier; }
  std::int32_t Index() const { return FIndex; }
  bool Initialized() const { return FInitInfo.back().Initialized; }
  TCodePosition Position() const { return FPosition; }
  TVariableScope Scope() const { return FScope; }
  void SetScope(TVariableScope value) { FScope = value; }
  // tyPointer for objects, references and dynamic arrays; else the variable type.
  TVariableType StorageType() const;
  bool Used() const { return FUsed; }
  void SetUsed(bool value) { FUsed = value; }
  TClassDeclaration* VariableClass() const { return FVariableClass; }
  void SetVariableClass(TClassDeclaration* value) { FVariableClass = value; }
  const std::string& VariableClassIdentifier() const { return FVariableClassIdentifier; }
  TVariableType VariableType() const { return FVariableType; }
  TMemberVisibility Visibility() const { return FVisibility; }
  void SetVisibility(TMemberVisibility value) { FVisibility = value; }

 private:
  friend class TVariableList;

  // One level of the initialisation stack: parts of the current construct that initialised the variable.
  struct TVarInitInfo {
    std::int32_t InitParts = 0;
    bool Initialized = false;
  };

  void EnterLevel(std::int32_t level);
  void NextPart();
  void LeaveLevel(std::int32_t partCount);

  std::int32_t FDimensionCount = 0;
  TVariableFlags FFlags;
  std::string FIdentifier;
  std::int32_t FIndex = 0;
  std::vector<TVarInitInfo> FInitInfo{TVarInitInfo{}};  // never empty; the back is the top
  std::int32_t FLevel = 0;
  TCodePosition FPosition;
  TVariableScope FScope = vsGlobal;
  bool FUsed = false;
  TClassDeclaration* FVariableClass = nullptr;
  std::string FVariableClassIdentifier;
  TVariableType FVariableType;
  TMemberVisibility FVisibility = mvPublic;
};

class TVariableList {
 public:
  TVariableList() = default;
  TVariableList(const TVariableList&) = delete;
  TVariableList& operator=(const TVariableList&) = delete;

  // Takes Variable over and gives it the next index; inside open constructs it starts uninitialised there.
  void Add(std::unique_ptr<TVariableStorage> variable);
  // Ignoring case; asks the ancestor when this list does not hold the name. Nil when undeclared.
  TVariableStorage* Find(const std::string& identifier) const;
  bool IsFromAncestor(const TVariableStorage& variable) const;
  // IF and WHILE open a level; ELSEIF and ELSE start the next part; ENDIF and ENDWHILE leave the level.
  void EnterLevel();
  void NextPart();
  void LeaveLevel();
  // Indices below the ancestor's count are the ancestor's variables.
  TVariableStorage& GetVariable(std::int32_t index) const;
  std::int32_t Count() const;
  // The own variables (without the ancestor's).
  std::int32_t ThisCount() const { return FList.Count(); }
  TVariableStorage& GetThisVariable(std::int32_t index) const { return FList.Item(index); }
  TVariableList* Ancestor() const { return FAncestor; }
  void SetAncestor(TVariableList* value) { FAncestor = value; }

 private:
  class THashedVariableList : public THashedObjectList<TVariableStorage> {
   protected:
    std::string GetKey(const TVariableStorage& item) const override;
  };

  TVariableList* FAncestor = nullptr;
  std::int32_t FCurLevel = 0;
  THashedVariableList FList;
  std::vector<std::int32_t> FPartStack{0};  // never empty; the back is the top
};

}  // namespace zt
