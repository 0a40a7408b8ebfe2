#pragma once
// The keywords of the formula language. The tokenizer recognises kwIf .. kwEndHeading; the class-syntax words
// after them reach the parser as identifiers and are recognised where the class syntax allows them.

#include <cstdint>

namespace zt {

enum TKeyword : std::uint8_t {
  kwIf,
  kwElseIf,
  kwElse,
  kwEndIf,
  kwComplex,
  kwFloat,
  kwInt,
  kwBool,
  kwColor,
  kwTrue,
  kwFalse,
  kwWhile,
  kwEndWhile,
  kwRepeat,
  kwUntil,
  kwParam,
  kwEndParam,
  kwFunc,
  kwEndFunc,
  kwHeading,
  kwEndHeading,
  kwReturn,
  kwConst,
  kwNew,
  kwStatic,
  kwThis,
  kwImport
};

}  // namespace zt
