/*
 * Implements the constant values of compiled formulas: comparing them, moving them to and from
 * parameter values, and creating them from text or numbers. Floats and complex values exist in
 * double, extended and huge precision, and the factories pick the class from the configuration.
 * Comparison first matches the type and, where there is one, the precision, and only then casts
 * and looks at the value. Huge values travel as text, because passing through a long double would
 * cut their digits.
 */
#include "formula/language/Constants.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "foundation/ExtendedText.h"

namespace zt {

namespace {

// Double constants write what a double can hold.
constexpr int kDoubleTextDigits = 15;

// Differs from == in two cases: 0.0 and -0.0 count as different, and a NaN equals a NaN with the
// same bits. Constants that could give different results are therefore not taken for one another.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// Widened to extended, the double 0.1 is about 0.1000000000000000055; limiting the digits keeps
// that tail out of the text.
std::string DoubleToText(double value) { return ExtendedToTextDigits(value, kDoubleTextDigits); }

// A text read straight into a double: sign, digits, point, exponent, nothing else. A magnitude beyond the double
// range gives an infinity or zero, as the masked processor would.
double TextToDouble(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  const bool negative = begin != end && *begin == '-';
  // from_chars accepts a leading minus but not a plus, so the plus is stepped over here.
  if (begin != end && *begin == '+') ++begin;
  double value = 0;
  // Tested on the whole text, since from_chars by itself would also take words such as inf and
  // nan.
  const bool plain = IsValidFloatText(text);
  const std::from_chars_result result = std::from_chars(begin, end, value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so a pointer short of the end means
  // trailing text. The syntax is judged before the range because an out-of-range number still
  // moves the pointer past its digits.
  if (!plain || result.ptr != end) throw EConvertError("'" + text + "' is not a valid floating point value");
  // from_chars leaves value untouched in this case, so the result is built by hand: 1e400 becomes
  // infinity and -1e-400 becomes -0.0.
  if (result.ec == std::errc::result_out_of_range) {
    // Which way it left the range shows in the exponent's sign.
    const std::size_t e = text.find_first_of("eE");
    const bool tiny = e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  }
  return value;
}

// Nil means the constants cannot be equal. A match on type and precision is what lets the IsEqual
// methods cast on to the concrete class, so each concrete class must pass its own precision to the
// base constructor.
const TFloatConstant* AsFloat(const TConstant& constant, TFloatPrecision precision) {
  if (constant.Specifier() != tyFloat) return nullptr;
  const auto& other = static_cast<const TFloatConstant&>(constant);
  return other.Precision() == precision ? &other : nullptr;
}

// The complex counterpart of AsFloat. A float constant gives nil here even when its value equals
// the real part.
const TComplexConstant* AsComplex(const TConstant& constant, TFloatPrecision precision) {
  if (constant.Specifier() != tyComplex) return nullptr;
  const auto& other = static_cast<const TComplexConstant&>(constant);
  return other.Precision() == precision ? &other : nullptr;
}

// Round to nearest with ties to even, independent of the control word; the low 32 bits of the result, and the
// integer-indefinite value where the processor would give it.
std::int32_t RoundToInt(long double value) {
  constexpr long double kInt64Limit = 9223372036854775808.0L;
  // The limit is 2 to the power 63, and its negative is still accepted. NaN needs its own test
  // because both comparisons are false for it.
  if (std::isnan(value) || value >= kInt64Limit || value < -kInt64Limit) return std::numeric_limits<std::int32_t>::min();
  long double whole = std::floor(value);
  const long double fraction = value - whole;
  // With floor, the fraction is never negative, so one rule serves both signs. 2.5 has the even
  // whole 2 and stays 2; 3.5 goes from 3 to 4; -2.5 has whole -3 and fraction 0.5, and goes to -2.
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0)) whole += 1;
  // Going through the unsigned type keeps the low 32 bits instead of saturating: 4294967298 gives
  // 2.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(whole)));
}

}  // namespace

// ---- Plain constants ----

bool TBoolConstant::IsEqual(const TConstant& constant) const {
  // The specifier is tested first, so the cast is not reached for a constant of another type.
  return constant.Specifier() == tyBool && static_cast<const TBoolConstant&>(constant).FValue == FValue;
}

bool TIntConstant::IsEqual(const TConstant& constant) const {
  return constant.Specifier() == tyInt && static_cast<const TIntConstant&>(constant).FValue == FValue;
}

bool TColorConstant::IsEqual(const TConstant& constant) const {
  if (constant.Specifier() != tyColor) return false;
  const TFloatColor& other = static_cast<const TColorConstant&>(constant).FValue;
  // Channels are compared with ==, alpha included, not by bit pattern as the double constants are.
  return other.R == FValue.R && other.G == FValue.G && other.B == FValue.B && other.A == FValue.A;
}

// A null carries no value, so the type alone decides.
bool TNullConstant::IsEqual(const TConstant& constant) const { return constant.Specifier() == tyObject; }

// ---- Floats ----

TDoubleFloatConstant::TDoubleFloatConstant(const std::string& text)
    : TFloatConstant(fpDouble), FValue(static_cast<double>(TextToExtended(text))) {}

bool TDoubleFloatConstant::IsEqual(const TConstant& constant) const {
  const TFloatConstant* other = AsFloat(constant, fpDouble);
  return other != nullptr && SameBits(static_cast<const TDoubleFloatConstant*>(other)->FValue, FValue);
}

// Narrowing to double rounds away the digits that extended holds beyond it.
void TDoubleFloatConstant::Assign(IFloatValue& floatValue) { FValue = static_cast<double>(floatValue.Float()); }

// Passes text rather than the number, so the receiver gets the shortened digits of DoubleToText.
void TDoubleFloatConstant::AssignTo(IFloatValue& floatValue) const { floatValue.SetValue(DoubleToText(FValue)); }

TExtendedFloatConstant::TExtendedFloatConstant(const std::string& text)
    : TFloatConstant(fpExtended), FValue(TextToExtended(text)) {}

bool TExtendedFloatConstant::IsEqual(const TConstant& constant) const {
  const TFloatConstant* other = AsFloat(constant, fpExtended);
  // This == compares the ten stored bytes, so here too 0.0 and -0.0 differ.
  return other != nullptr && static_cast<const TExtendedFloatConstant*>(other)->FValue == FValue;
}

void TExtendedFloatConstant::Assign(IFloatValue& floatValue) { FValue = floatValue.Float(); }

// Hands over the number itself, rebuilt from its ten bytes, with no detour through text.
void TExtendedFloatConstant::AssignTo(IFloatValue& floatValue) const { floatValue.SetFloat(FValue.Value()); }

THugeFloatConstant::THugeFloatConstant(int numDecimals, long double value)
    : TFloatConstant(fpHuge), FValue(numDecimals) {
  // FValue already has its number of decimals from the initializer when the value is set.
  FValue.SetFloat(value);
}

THugeFloatConstant::THugeFloatConstant(int numDecimals, const std::string& text)
    : TFloatConstant(fpHuge), FValue(numDecimals) {
  FValue.SetText(text);
}

bool THugeFloatConstant::IsEqual(const TConstant& constant) const {
  const TFloatConstant* other = AsFloat(constant, fpHuge);
  return other != nullptr && static_cast<const THugeFloatConstant*>(other)->FValue.Equals(FValue);
}

// Reads the text, not Float(): a long double holds only about 19 significant digits, and a huge
// value may have more.
void THugeFloatConstant::Assign(IFloatValue& floatValue) { FValue.SetText(floatValue.Value()); }

void THugeFloatConstant::AssignTo(IFloatValue& floatValue) const { floatValue.SetValue(FValue.GetText()); }

// ---- Complex values ----

TDoubleComplexConstant::TDoubleComplexConstant(const std::string& realValue, const std::string& imagValue)
    : TComplexConstant(fpDouble), FValue{TextToDouble(realValue), TextToDouble(imagValue)} {}

bool TDoubleComplexConstant::IsEqual(const TConstant& constant) const {
  const TComplexConstant* other = AsComplex(constant, fpDouble);
  if (other == nullptr) return false;
  const TDoubleComplex& value = static_cast<const TDoubleComplexConstant*>(other)->FValue;
  return SameBits(value.R, FValue.R) && SameBits(value.I, FValue.I);
}

void TDoubleComplexConstant::Assign(IComplexValue& complexValue) {
  FValue.R = static_cast<double>(complexValue.RealFloat());
  FValue.I = static_cast<double>(complexValue.ImagFloat());
}

void TDoubleComplexConstant::AssignTo(IComplexValue& complexValue) const {
  // Both parts go over in one call, so the receiver is not left with a new real part and an old
  // imaginary one.
  complexValue.SetValue(DoubleToText(FValue.R), DoubleToText(FValue.I));
}

TExtendedComplexConstant::TExtendedComplexConstant(long double value) : TComplexConstant(fpExtended) {
  FValue.R = value;
  FValue.I = 0.0L;
}

TExtendedComplexConstant::TExtendedComplexConstant(const std::string& realValue, const std::string& imagValue)
    : TComplexConstant(fpExtended) {
  FValue.R = TextToExtended(realValue);
  FValue.I = TextToExtended(imagValue);
}

bool TExtendedComplexConstant::IsEqual(const TConstant& constant) const {
  const TComplexConstant* other = AsComplex(constant, fpExtended);
  if (other == nullptr) return false;
  const TExtendedComplex& value = static_cast<const TExtendedComplexConstant*>(other)->FValue;
  // Compares the two parts and leaves out the padding bytes between them.
  return value.R == FValue.R && value.I == FValue.I;
}

void TExtendedComplexConstant::Assign(IComplexValue& complexValue) {
  FValue.R = complexValue.RealFloat();
  FValue.I = complexValue.ImagFloat();
}

void TExtendedComplexConstant::AssignTo(IComplexValue& complexValue) const {
  complexValue.SetValue(ExtendedToText(FValue.R.Value()), ExtendedToText(FValue.I.Value()));
}

THugeComplexConstant::THugeComplexConstant(int numDecimals, long double value)
    : TComplexConstant(fpHuge), FValue(numDecimals) {
  // Sets the real part alone; the imaginary part keeps what the THugeComplex constructor gave it.
  FValue.R().SetFloat(value);
}

THugeComplexConstant::THugeComplexConstant(int numDecimals, const std::string& realValue,
                                           const std::string& imagValue)
    : TComplexConstant(fpHuge), FValue(numDecimals) {
  FValue.R().SetText(realValue);
  FValue.I().SetText(imagValue);
}

bool THugeComplexConstant::IsEqual(const TConstant& constant) const {
  const TComplexConstant* other = AsComplex(constant, fpHuge);
  if (other == nullptr) return false;
  const THugeComplex& value = static_cast<const THugeComplexConstant*>(other)->FValue;
  return value.R().Equals(FValue.R()) && value.I().Equals(FValue.I());
}

void THugeComplexConstant::Assign(IComplexValue& complexValue) {
  FValue.R().SetText(complexValue.RealValue());
  FValue.I().SetText(complexValue.ImagValue());
}

void THugeComplexConstant::AssignTo(IComplexValue& complexValue) const {
  complexValue.SetValue(FValue.R().GetText(), FValue.I().GetText());
}

// ---- Factories ----

std::unique_ptr<TFloatConstant> CreateFloatConstant(const TFloatConfiguration& config, const std::string& text) {
  // Huge leaves the switch and is built after it, so the function ends in a return for any
  // precision value. The decimals are read for huge alone.
  switch (config.Precision()) {
    case fpDouble: return std::make_unique<TDoubleFloatConstant>(text);
    case fpExtended: return std::make_unique<TExtendedFloatConstant>(text);
    case fpHuge: break;
  }
  return std::make_unique<THugeFloatConstant>(config.Decimals(), text);
}

std::unique_ptr<TComplexConstant> CreateComplexConstant(const TFloatConfiguration& config,
                                                        const std::string& realText, const std::string& imagText) {
  switch (config.Precision()) {
    case fpDouble: return std::make_unique<TDoubleComplexConstant>(realText, imagText);
    case fpExtended: return std::make_unique<TExtendedComplexConstant>(realText, imagText);
    case fpHuge: break;
  }
  return std::make_unique<THugeComplexConstant>(config.Decimals(), realText, imagText);
}

std::unique_ptr<TComplexConstant> CreateComplexConstantFromValue(const TFloatConfiguration& config,
                                                                 IComplexValue& complexValue) {
  // Goes through the texts of both parts, so rounding happens only when the constant of the
  // configured precision is built.
  return CreateComplexConstant(config, complexValue.RealValue(), complexValue.ImagValue());
}

// The value counts for complex, float and int: 2.5 becomes 2.5 with imaginary part zero, 2.5, or
// the int 2. A bool is created as false and other types give a default color, whatever the value
// is.
std::unique_ptr<TConstant> CreateTypedConstant(TVariableType type, const TFloatConfiguration& config,
                                               long double value) {
  switch (type) {
    case tyComplex:
      switch (config.Precision()) {
        case fpDouble: return std::make_unique<TDoubleComplexConstant>(static_cast<double>(value));
        case fpExtended: return std::make_unique<TExtendedComplexConstant>(value);
        case fpHuge: return std::make_unique<THugeComplexConstant>(config.Decimals(), value);
      }
      // Reached only by a precision outside the three enumerators; control then continues to the
      // color constant at the end.
      break;
    case tyFloat:
      switch (config.Precision()) {
        case fpDouble: return std::make_unique<TDoubleFloatConstant>(static_cast<double>(value));
        case fpExtended: return std::make_unique<TExtendedFloatConstant>(value);
        case fpHuge: return std::make_unique<THugeFloatConstant>(config.Decimals(), value);
      }
      break;
    case tyInt: return std::make_unique<TIntConstant>(RoundToInt(value));
    case tyBool: return std::make_unique<TBoolConstant>(false);
    default: break;
  }
  return std::make_unique<TColorConstant>();
}

}  // namespace zt
