/*
 * Looks variables up by name, ignoring ASCII case, or by index, and works out which surely have a
 * value after a construct with several parts. A list may rest on an ancestor, whose variables come
 * first in the numbering but are searched last. The caller opens a construct with EnterLevel,
 * calls NextPart between its parts and closes it with LeaveLevel; the list passes this on to its
 * own variables, which keep a stack of initialisation records.
 */
#include "formula/language/Variables.h"

#include "formula/language/ClassDeclarations.h"

namespace zt {

// Changes only the bytes a to z, so the result does not depend on the locale.
std::string UpperCaseIdentifier(const std::string& identifier) {
  std::string upper = identifier;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// ---- TVariableStorage ----

TVariableStorage::TVariableStorage(const std::string& identifier, TCodePosition position, TVariableType type)
    : FIdentifier(identifier), FPosition(position), FVariableType(type) {}

// The class must not be null, since its identifier is read here.
TVariableStorage::TVariableStorage(const std::string& identifier, TCodePosition position,
                                   TClassDeclaration* variableClass)
    : FIdentifier(identifier),
      FPosition(position),
      FVariableClass(variableClass),
      FVariableClassIdentifier(variableClass->Identifier()),
      FVariableType(tyObject) {}

// Records the class by name alone; the type is tyObject all the same, so StorageType gives
// tyPointer.
std::unique_ptr<TVariableStorage> TVariableStorage::CreateOfClass(const std::string& identifier,
                                                                  TCodePosition position,
                                                                  const std::string& classIdentifier) {
  auto variable = std::make_unique<TVariableStorage>(identifier, position, tyObject);
  variable->FVariableClassIdentifier = classIdentifier;
  return variable;
}

std::unique_ptr<TVariableStorage> TVariableStorage::CreateTemp(const std::string& identifier, TVariableType type) {
  auto variable = std::make_unique<TVariableStorage>(identifier, TCodePosition{}, type);
  variable->RecordInitialization();
  variable->FUsed = true;
  return variable;
}

void TVariableStorage::RecordInitialization() {
  // One initialised record at level 0 matches no open level, so later NextPart and LeaveLevel
  // calls of the list pass the variable by.
  FInitInfo.assign(1, TVarInitInfo{0, true});
  FLevel = 0;
}

TVariableType TVariableStorage::StorageType() const {
  if (FVariableType == tyObject || FFlags.Contains(vfByReference) || FFlags.Contains(vfDynamicArray)) {
    return tyPointer;
  }
  return FVariableType;
}

// An uninitialised variable starts the level uninitialised; an initialised one stays so whatever the level does.
void TVariableStorage::EnterLevel(std::int32_t level) {
  if (Initialized()) return;
  FInitInfo.push_back(TVarInitInfo{});
  FLevel = level;
}

void TVariableStorage::NextPart() {
  TVarInitInfo& top = FInitInfo.back();
  if (top.Initialized) ++top.InitParts;
  // Cleared so that the next part has to initialise the variable itself.
  top.Initialized = false;
}

// Initialised after the construct only when every one of its parts initialised the variable.
void TVariableStorage::LeaveLevel(std::int32_t partCount) {
  const TVarInitInfo popped = FInitInfo.back();
  FInitInfo.pop_back();
  if (FInitInfo.empty()) FInitInfo.push_back(TVarInitInfo{});
  // No NextPart follows the last part, so its flag is tested separately. With two parts partCount
  // is 1, and InitParts 1 plus a set flag succeed; with a single part partCount is 0 and the outer
  // record stays as it was.
  if (partCount > 0 && partCount == popped.InitParts && popped.Initialized) FInitInfo.back().Initialized = true;
  --FLevel;
}

// ---- TVariableList ----

std::string TVariableList::THashedVariableList::GetKey(const TVariableStorage& item) const {
  return UpperCaseIdentifier(item.Identifier());
}

void TVariableList::Add(std::unique_ptr<TVariableStorage> variable) {
  // Taken before the insertion: over an ancestor of 5 variables the first own one gets index 5.
  // The ancestor must not grow afterwards, or the indexes no longer match.
  variable->FIndex = Count();
  TVariableStorage& added = *variable;
  FList.Add(std::move(variable));
  // LeaveLevel pops one record per level, so a variable added inside open levels needs them all.
  for (std::int32_t level = 1; level <= FCurLevel; ++level) added.EnterLevel(level);
}

TVariableStorage* TVariableList::Find(const std::string& identifier) const {
  const int index = FList.Find(UpperCaseIdentifier(identifier));
  if (index != -1) return &FList.Item(index);
  return FAncestor != nullptr ? FAncestor->Find(identifier) : nullptr;
}

bool TVariableList::IsFromAncestor(const TVariableStorage& variable) const {
  return FAncestor != nullptr && variable.Index() < FAncestor->Count();
}

void TVariableList::EnterLevel() {
  ++FCurLevel;
  FPartStack.push_back(0);
  for (int i = 0; i < FList.Count(); ++i) FList.Item(i).EnterLevel(FCurLevel);
}

void TVariableList::NextPart() {
  ++FPartStack.back();
  for (int i = 0; i < FList.Count(); ++i) {
    // A variable initialised before this level pushed no record for it and keeps a lower FLevel.
    if (FList.Item(i).FLevel == FCurLevel) FList.Item(i).NextPart();
  }
}

void TVariableList::LeaveLevel() {
  const std::int32_t partCount = FPartStack.back();
  if (FPartStack.size() > 1) FPartStack.pop_back();
  for (int i = 0; i < FList.Count(); ++i) {
    if (FList.Item(i).FLevel == FCurLevel) FList.Item(i).LeaveLevel(partCount);
  }
  --FCurLevel;
}

TVariableStorage& TVariableList::GetVariable(std::int32_t index) const {
  const std::int32_t inherited = FAncestor != nullptr ? FAncestor->Count() : 0;
  return index < inherited ? FAncestor->GetVariable(index) : FList.Item(index - inherited);
}

std::int32_t TVariableList::Count() const { return (FAncestor != nullptr ? FAncestor->Count() : 0) + FList.Count(); }

}  // namespace zt
