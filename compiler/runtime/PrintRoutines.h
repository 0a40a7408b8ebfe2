#pragma once
// The print routines of generated code: each appends a value's text to the record's MessageText; rtPrintEnd hands
// the text to the error manager and empties it, rtPrintError reports a run-time error. Nothing is reported while
// the record is marked terminated. Every routine takes the record first (Windows x64 convention); float values
// come by address.

#include <cstdint>

#include "compiler/FractalVars.h"
#include "foundation/Color.h"

namespace zt {

class TObject;

// Significant digits of doubles in printed text, the program's general number form.
inline constexpr int kPrintDoubleDigits = 15;

ZT_MSABI void PrintDoubleComplex(PCommonFractalVars fv, const double* re, const double* im);
ZT_MSABI void PrintExtendedComplex(PCommonFractalVars fv, const long double* re, const long double* im);
ZT_MSABI void PrintDoubleFloat(PCommonFractalVars fv, const double* value);
ZT_MSABI void PrintExtendedFloat(PCommonFractalVars fv, const long double* value);
ZT_MSABI void PrintInt(PCommonFractalVars fv, std::int32_t value);
ZT_MSABI void PrintBool(PCommonFractalVars fv, std::int32_t value);  // bit 0
ZT_MSABI void PrintColor(PCommonFractalVars fv, const TFloatColor* color);
ZT_MSABI void PrintString(PCommonFractalVars fv, const char* text);
// "0" for nil; otherwise the class name and the reference count, "Name (2)".
ZT_MSABI void PrintObject(PCommonFractalVars fv, void* obj);
ZT_MSABI void PrintEnd(PCommonFractalVars fv, TObject* sender, std::uint32_t errorPosId);
ZT_MSABI void PrintError(PCommonFractalVars fv, TObject* sender, std::uint32_t errorPosId, std::int32_t code);

// Arbitrary precision: the values are taken from the record's processor (top first) and popped.
ZT_MSABI void HugePrintComplex(PCommonFractalVars fv);
ZT_MSABI void HugePrintFloat(PCommonFractalVars fv);

// The record's message text, made when first written to.
std::string& MessageText(PCommonFractalVars fv);

}  // namespace zt
