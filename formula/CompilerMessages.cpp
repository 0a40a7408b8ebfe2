/*
 * Turns diagnostic codes into their texts and builds the objects that carry them. Each text table
 * and its enum expand the same definition list, so a code's number is the index of its text. An
 * ECompileError composes its message from that table when it is constructed and can be given a
 * file name later, while a TCompilerMessage takes finished text from its caller.
 */
#include "formula/CompilerMessages.h"

#include <array>
#include <utility>

namespace zt {
namespace {

// The empty first element stands for the none value, which the enum declares ahead of the expanded
// codes. Without it every text would shift by one: the first listed code has the number 1 and must
// find its text at index 1. The two tables below are built alike.
constexpr std::array kCompileErrorTexts = {
    std::string_view{},
#define ZT_COMPILE_ERROR(code, text) std::string_view{text},
#include "formula/CompilerMessages.def"
#undef ZT_COMPILE_ERROR
};

constexpr std::array kCompileWarningTexts = {
    std::string_view{},
#define ZT_COMPILE_WARNING(code, text) std::string_view{text},
#include "formula/CompilerMessages.def"
#undef ZT_COMPILE_WARNING
};

constexpr std::array kRunTimeErrorTexts = {
    std::string_view{},
#define ZT_RUN_TIME_ERROR(code, text) std::string_view{text},
#include "formula/CompilerMessages.def"
#undef ZT_RUN_TIME_ERROR
};

// Codes are unsigned, so one upper bound check is enough; a number past the table gives an empty
// view instead of an out-of-range read.
template <typename Code, std::size_t N>
std::string_view TextOf(const std::array<std::string_view, N>& table, Code code) {
  const auto index = static_cast<std::size_t>(code);
  return index < N ? table[index] : std::string_view{};
}

std::string ComposeMessage(TCompileError code, const std::string& info) {
  std::string message{CompileErrorText(code)};
  if (!info.empty()) message += ": " + info;
  return message;
}

}  // namespace

std::string_view CompileErrorText(TCompileError code) { return TextOf(kCompileErrorTexts, code); }
std::string_view CompileWarningText(TCompileWarning code) { return TextOf(kCompileWarningTexts, code); }
std::string_view RunTimeErrorText(TRunTimeError code) { return TextOf(kRunTimeErrorTexts, code); }

bool IsAlwaysAdmittedRunTimeError(TRunTimeError code) {
  switch (code) {
    case TRunTimeError::reNullObjectReferenceAccess:
    case TRunTimeError::reStorageExceeded:
    case TRunTimeError::reOutOfMemory:
    case TRunTimeError::reStackOverflow:
      return true;
    default:
      return false;
  }
}

// Returns a reference to one of the arguments, so the result must not outlive them; when both are
// empty it is b.
const std::string& FirstNonEmptyStr(const std::string& a, const std::string& b) { return a.empty() ? b : a; }

ECompileError::ECompileError(TCompileError code, TCodePosition position, const std::string& info)
    : std::runtime_error(ComposeMessage(code, info)), FCode(code), FPosition(position) {}

void ECompileError::SupplyFileName(const std::string& fileName) {
  if (FFileName.empty()) FFileName = fileName;
}

TCompilerMessage::TCompilerMessage(TCompilerMessageSpecifier specifier, TCodePosition position, std::string text,
                                   std::string fileName)
    : FFileName(std::move(fileName)), FPosition(position), FSpecifier(specifier), FText(std::move(text)) {}

// The private constructor leaves all three codes at their none values; each factory fills the one
// that fits its specifier before handing the record out.
TCompilerMessage TCompilerMessage::CreateError(TCompileError code, TCodePosition position, std::string msg,
                                               std::string fileName) {
  TCompilerMessage message(TCompilerMessageSpecifier::cmError, position, std::move(msg), std::move(fileName));
  message.FError = code;
  return message;
}

TCompilerMessage TCompilerMessage::CreateRunTimeMessage(TRunTimeError code, TCodePosition position,
                                                        std::string msg, std::string fileName) {
  TCompilerMessage message(TCompilerMessageSpecifier::cmRunTimeMessage, position, std::move(msg),
                           std::move(fileName));
  message.FRunTimeError = code;
  return message;
}

TCompilerMessage TCompilerMessage::CreateWarning(TCompileWarning code, TCodePosition position, std::string msg,
                                                 std::string fileName) {
  TCompilerMessage message(TCompilerMessageSpecifier::cmWarning, position, std::move(msg), std::move(fileName));
  message.FWarning = code;
  return message;
}

}  // namespace zt
