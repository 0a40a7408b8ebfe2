#pragma once
// The storage and object routines of generated code beyond the object helpers of CompiledObjects.h: numbers from
// the record's pool for arbitrary-precision variables, arrays of object references, copying numbers, and the
// checked class cast. All follow the Windows x64 convention.
//
// A method table as these routines read it: the object header points at its first method entry; the 8 bytes
// before it hold the class's IClassId (whose identifier is the class name), the 8 before those the ancestor's
// method table (nil at the root).

#include <cstdint>

#include "compiler/FractalVars.h"

namespace zt {

// Hands out count numbers of the record's pool from LocalVarIndex on into dest and advances the index; a pool
// of L numbers that is too short grows by max(count + 3, L), each new number with the decimals of the record's ZR.
ZT_MSABI void AllocHuge(PCommonFractalVars fv, std::int32_t count, THugeFloatBase** dest);
// dest[i] := source[i] by value, for count numbers.
ZT_MSABI void MemCopyHuge(THugeFloatBase* const* source, THugeFloatBase* const* dest, std::int64_t count);
// Sets count references to nil.
ZT_MSABI void InitObjectArray(std::int64_t count, void** array);
// Releases count references in order.
ZT_MSABI void ReleaseObjectArray(PCommonFractalVars fv, std::int64_t count, void** array);
// obj when its class is methodTable's class or derives from it; otherwise the reference is released and nil
// returned. Nil stays nil.
ZT_MSABI void* CastObject(PCommonFractalVars fv, void* obj, void* const* methodTable);

// The class name of an object's method table ("" without a class id).
std::string ClassNameOf(void* const* methodTable);

}  // namespace zt
