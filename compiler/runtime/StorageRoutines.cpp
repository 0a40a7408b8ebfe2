/*
 * Serves generated code with pooled arbitrary-precision numbers, arrays of object references and
 * checked casts. Numbers stay owned by the record's pool, and generated code holds plain pointers
 * to them. References are counted: a failed cast gives one up, just as releasing an array does for
 * its elements.
 */
#include "compiler/runtime/StorageRoutines.h"

#include <algorithm>

#include "compiler/runtime/CompiledObjects.h"
#include "formula/language/ClassDeclarations.h"
#include "values/HugeFloat.h"

namespace zt {

namespace {

void* const* AncestorTable(void* const* methodTable) { return static_cast<void* const*>(methodTable[-2]); }
const IClassId* ClassIdOf(void* const* methodTable) { return static_cast<const IClassId*>(methodTable[-1]); }

}  // namespace

ZT_MSABI void AllocHuge(PCommonFractalVars fv, std::int32_t count, THugeFloatBase** dest) {
  auto* huge = reinterpret_cast<PHugeFractalVars>(fv);
  if (!huge->LocalVars) huge->LocalVars = new THugeNumberPool;
  THugeNumberPool& pool = *huge->LocalVars;
  const std::int32_t length = static_cast<std::int32_t>(pool.size());
  if (huge->LocalVarIndex + count > length) {
    // An empty pool asked for 2 grows by max(5, 0) to 5; with 4 of those in use, 2 more make it
    // 10. Each number is a separate heap object, so pointers handed out earlier survive the
    // growth.
    const std::int32_t grown = length + std::max(count + 3, length);
    const int decimals = huge->ZR->Decimals();
    pool.reserve(grown);
    while (static_cast<std::int32_t>(pool.size()) < grown) pool.push_back(std::make_unique<THugeFloatBase>(decimals));
  }
  for (std::int32_t i = 0; i < count; ++i) dest[i] = pool[huge->LocalVarIndex + i].get();
  huge->LocalVarIndex += count;
}

ZT_MSABI void MemCopyHuge(THugeFloatBase* const* source, THugeFloatBase* const* dest, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) dest[i]->Assign(*source[i]);
}

ZT_MSABI void InitObjectArray(std::int64_t count, void** array) { std::fill_n(array, count, nullptr); }

ZT_MSABI void ReleaseObjectArray(PCommonFractalVars fv, std::int64_t count, void** array) {
  for (std::int64_t i = 0; i < count; ++i) ReleaseObject(fv, array[i]);
}

ZT_MSABI void* CastObject(PCommonFractalVars fv, void* obj, void* const* methodTable) {
  if (!obj) return nullptr;
  const IClassId* wanted = ClassIdOf(methodTable);
  // Walks from the object's own class to the root. Comparing class ids as well as table addresses
  // lets two tables with the same id count as one class; a null wanted id is not compared, or it
  // would match a table without an id.
  for (void* const* table = ObjectHeader(obj)->MethodTable; table; table = AncestorTable(table))
    if (table == methodTable || (wanted && ClassIdOf(table) == wanted)) return obj;
  ReleaseObject(fv, obj);
  return nullptr;
}

std::string ClassNameOf(void* const* methodTable) {
  const IClassId* id = ClassIdOf(methodTable);
  return id ? id->Identifier() : std::string();
}

}  // namespace zt
