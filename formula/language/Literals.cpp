/*
 * Checks the written text of literals, stores it, and makes typed constants from it. SetText
 * raises ELiteralError for text it rejects, CreateConstant builds the constant, and Invert flips
 * the sign in place. Bool and int literals hold a value, while a complex literal hands its work to
 * two float literals. Bool and null have no negation, so Invert raises there.
 */
#include "formula/language/Literals.h"

#include <charconv>

#include "foundation/threads/FloatingPointState.h"
#include "foundation/TextConversion.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

}  // namespace

// ---- TBoolLiteral ----

void TBoolLiteral::SetText(const std::string& value) {
  if (SameTextAscii(value, "True")) {
    FValue = true;
  } else if (SameTextAscii(value, "False")) {
    FValue = false;
  } else {
    throw ELiteralError("TBoolLiteral.SetText: Invalid value");
  }
}

std::unique_ptr<TConstant> TBoolLiteral::CreateConstant(const TFloatConfiguration&) const {
  return std::make_unique<TBoolConstant>(FValue);
}

void TBoolLiteral::Invert() { throw ELiteralError("TBoolLiteral.Invert: Invalid operation"); }

// ---- TIntLiteral ----

void TIntLiteral::SetText(const std::string& value) {
  const char* begin = value.data();
  const char* end = begin + value.size();
  // std::from_chars takes a minus but no plus, so one leading plus is skipped here. "+5" gives 5;
  // "+-5" and a lone "+" keep their plus and are rejected below.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  std::int32_t result = 0;
  const std::from_chars_result parsed = std::from_chars(begin, end, result);
  // The parse must reach the end of the text, otherwise "12x" would pass as 12. A number beyond 32
  // bits, such as 2147483648, comes back with an error code.
  if (begin == end || parsed.ec != std::errc() || parsed.ptr != end) {
    throw ELiteralError("TIntLiteral.SetText: Invalid value");
  }
  FValue = result;
}

std::unique_ptr<TConstant> TIntLiteral::CreateConstant(const TFloatConfiguration&) const {
  return std::make_unique<TIntConstant>(FValue);
}

// The subtraction is unsigned because negating the smallest integer as a signed value would
// overflow, which is undefined.
void TIntLiteral::Invert() { FValue = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(FValue)); }

// ---- TFloatLiteral ----

void TFloatLiteral::SetText(const std::string& value) {
  if (!IsValidFloatText(value)) throw ELiteralError("TFloatLiteral.SetText: Invalid value");
  FText = value;
}

std::unique_ptr<TConstant> TFloatLiteral::CreateConstant(const TFloatConfiguration& config) const {
  TMaskedFPU masked;
  return CreateFloatConstant(config, FText);
}

// A written plus sign turns into the minus sign: "-+2.5" would be no number.
void TFloatLiteral::Invert() {
  if (FText.empty()) return;
  if (FText[0] == '-') {
    FText.erase(0, 1);
  } else if (FText[0] == '+') {
    FText[0] = '-';
  } else {
    FText.insert(0, 1, '-');
  }
}

// ---- TComplexLiteral ----

std::string TComplexLiteral::Text() const { return "(" + FReal.Text() + "," + FImag.Text() + ")"; }

void TComplexLiteral::SetText(const std::string& value) {
  static const char* const kInvalid = "TComplexLiteral.SetText: Invalid value";
  if (value.empty()) throw ELiteralError(kInvalid);
  try {
    if (value.front() == '(') {
      // In "(1.5, -2)" the comma is at index 4, so the real part is "1.5" and the imaginary part
      // is " -2", trimmed to "-2".
      const std::size_t comma = value.find(',');
      if (value.back() != ')' || comma == std::string::npos) throw ELiteralError(kInvalid);
      // Lets the literal keep its old value when the imaginary part is rejected after the real
      // part was already replaced.
      const std::string previousReal = FReal.Text();
      FReal.SetText(std::string(Trim(value.substr(1, comma - 1), " ")));
      try {
        FImag.SetText(std::string(Trim(value.substr(comma + 1, value.size() - comma - 2), " ")));
      } catch (const ELiteralError&) {
        FReal.SetText(previousReal);
        throw;
      }
    } else if (value.back() == 'i' || value.back() == 'I') {
      // The imaginary part goes first: if its text is rejected, the real part has not been touched
      // yet.
      FImag.SetText(value.substr(0, value.size() - 1));
      FReal.SetText("0");
    } else {
      FReal.SetText(value);
      FImag.SetText("0");
    }
  } catch (const ELiteralError&) {
    // An error from one of the parts is replaced here, so the caller sees the complex literal's
    // message.
    throw ELiteralError(kInvalid);
  }
}

std::unique_ptr<TConstant> TComplexLiteral::CreateConstant(const TFloatConfiguration& config) const {
  TMaskedFPU masked;
  return CreateComplexConstant(config, FReal.Text(), FImag.Text());
}

void TComplexLiteral::Invert() {
  FReal.Invert();
  FImag.Invert();
}

// ---- TNullLiteral ----

void TNullLiteral::SetText(const std::string&) { throw ELiteralError("TNullLiteral.SetText: Invalid operation"); }

std::unique_ptr<TConstant> TNullLiteral::CreateConstant(const TFloatConfiguration&) const {
  return std::make_unique<TNullConstant>();
}

void TNullLiteral::Invert() { throw ELiteralError("TNullLiteral.Invert: Invalid operation"); }

}  // namespace zt
