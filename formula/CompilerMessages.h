#pragma once
// The diagnostic codes of the formula compiler (compile errors, warnings) and of the code it generates (run-time
// errors) with their fixed English texts, the exception that carries a compile error out of the front end, and
// the immutable message record that the error manager lists. The codes and texts are defined once, in
// CompilerMessages.def.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formula/language/CompilerTypes.h"

namespace zt {

enum class TCompileError : std::uint8_t {
  ceNone,
#define ZT_COMPILE_ERROR(code, text) code,
#include "formula/CompilerMessages.def"
#undef ZT_COMPILE_ERROR
};

enum class TCompileWarning : std::uint8_t {
  cwNone,
#define ZT_COMPILE_WARNING(code, text) code,
#include "formula/CompilerMessages.def"
#undef ZT_COMPILE_WARNING
};

enum class TRunTimeError : std::uint8_t {
  reNone,
#define ZT_RUN_TIME_ERROR(code, text) code,
#include "formula/CompilerMessages.def"
#undef ZT_RUN_TIME_ERROR
};

enum class TCompilerMessageSpecifier : std::uint8_t { cmWarning, cmError, cmRunTimeMessage };

// The texts of the codes; empty for the none values and for numbers outside the tables.
std::string_view CompileErrorText(TCompileError code);
std::string_view CompileWarningText(TCompileWarning code);
std::string_view RunTimeErrorText(TRunTimeError code);

// Run-time errors listed whoever reports them; the others only for the attached sender.
bool IsAlwaysAdmittedRunTimeError(TRunTimeError code);

// A when it is not empty, else B.
const std::string& FirstNonEmptyStr(const std::string& a, const std::string& b);

// A compile error leaving the front end. The message is the code's text, followed by ": " and the detail when
// one is given. The file name is supplied on the way out of the compilation of an entry.
class ECompileError : public std::runtime_error {
 public:
  ECompileError(TCompileError code, TCodePosition position, const std::string& info = {});

  TCompileError Code() const { return FCode; }
  TCodePosition Position() const { return FPosition; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  // Sets the file name only when none is set yet, so an error raised in an imported file keeps that file.
  void SupplyFileName(const std::string& fileName);

 private:
  TCompileError FCode;
  std::string FFileName;
  TCodePosition FPosition;
};

// One line of the error manager's list; immutable. Only the code that matches the specifier is set.
class TCompilerMessage {
 public:
  static TCompilerMessage CreateError(TCompileError code, TCodePosition position, std::string msg,
                                      std::string fileName);
  static TCompilerMessage CreateRunTimeMessage(TRunTimeError code, TCodePosition position, std::string msg,
                                               std::string fileName);
  static TCompilerMessage CreateWarning(TCompileWarning code, TCodePosition position, std::string msg,
                                        std::string fileName);

  TCompileError Error() const { return FError; }
  const std::string& FileName() const { return FFileName; }
  TCodePosition Position() const { return FPosition; }
  TCompilerMessageSpecifier Specifier() const { return FSpecifier; }
  TRunTimeError RunTimeError() const { return FRunTimeError; }
  const std::string& Text() const { return FText; }
  TCompileWarning Warning() const { return FWarning; }

 private:
  TCompilerMessage(TCompilerMessageSpecifier specifier, TCodePosition position, std::string text,
                   std::string fileName);

  TCompileError FError = TCompileError::ceNone;
  std::string FFileName;
  TCodePosition FPosition;
  TCompilerMessageSpecifier FSpecifier;
  TRunTimeError FRunTimeError = TRunTimeError::reNone;
  std::string FText;
  TCompileWarning FWarning = TCompileWarning::cwNone;
};

}  // namespace zt
