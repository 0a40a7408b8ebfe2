#pragma once
// Typed constants: compile-time values of the formula language with their type. Float and complex constants
// exist once per float precision; the factories pick the class from the compilation's float configuration.
// Equal constants (IsEqual) share one storage slot, so equality is exact: by bit pattern for binary floats.
// Constants are plain objects owned by whoever made them; the arbitrary-precision ones own their numbers.

#include <cstdint>
#include <memory>
#include <string>

#include "formula/language/CompilerTypes.h"
#include "formula/language/FloatConfiguration.h"
#include "foundation/Color.h"
#include "foundation/Object.h"
#include "values/ValueHolders.h"

namespace zt {

class TConstant : public TObject {
 public:
  TVariableType Specifier() const { return FSpecifier; }
  // True only for a constant of the same kind, precision and value.
  virtual bool IsEqual(const TConstant& constant) const = 0;

 protected:
  explicit TConstant(TVariableType specifier) : FSpecifier(specifier) {}

 private:
  TVariableType FSpecifier;
};

class TBoolConstant : public TConstant {
 public:
  explicit TBoolConstant(bool value) : TConstant(tyBool), FValue(value) {}
  bool IsEqual(const TConstant& constant) const override;
  bool Value() const { return FValue; }
  void SetValue(bool value) { FValue = value; }

 private:
  bool FValue;
};

class TIntConstant : public TConstant {
 public:
  explicit TIntConstant(std::int32_t value) : TConstant(tyInt), FValue(value) {}
  bool IsEqual(const TConstant& constant) const override;
  std::int32_t Value() const { return FValue; }
  void SetValue(std::int32_t value) { FValue = value; }

 private:
  std::int32_t FValue;
};

class TColorConstant : public TConstant {
 public:
  TColorConstant() : TConstant(tyColor) {}
  explicit TColorConstant(const TFloatColor& value) : TConstant(tyColor), FValue(value) {}
  // Components compare as numbers: a NaN component is never equal.
  bool IsEqual(const TConstant& constant) const override;
  const TFloatColor& Value() const { return FValue; }
  void SetValue(const TFloatColor& value) { FValue = value; }

 private:
  TFloatColor FValue;
};

// The null object reference.
class TNullConstant : public TConstant {
 public:
  TNullConstant() : TConstant(tyObject) {}
  bool IsEqual(const TConstant& constant) const override;
};

class TFloatConstant : public TConstant {
 public:
  TFloatPrecision Precision() const { return FPrecision; }
  // From and into a parameter's value holder.
  virtual void Assign(IFloatValue& floatValue) = 0;
  virtual void AssignTo(IFloatValue& floatValue) const = 0;

 protected:
  explicit TFloatConstant(TFloatPrecision precision) : TConstant(tyFloat), FPrecision(precision) {}

 private:
  TFloatPrecision FPrecision;
};

class TDoubleFloatConstant : public TFloatConstant {
 public:
  explicit TDoubleFloatConstant(double value = 0) : TFloatConstant(fpDouble), FValue(value) {}
  // The text's 80-bit value rounded to double; raises EConvertError for an invalid text.
  explicit TDoubleFloatConstant(const std::string& text);
  bool IsEqual(const TConstant& constant) const override;
  void Assign(IFloatValue& floatValue) override;
  // Writes at most 15 significant digits.
  void AssignTo(IFloatValue& floatValue) const override;
  double Value() const { return FValue; }
  void SetValue(double value) { FValue = value; }

 private:
  double FValue;
};

class TExtendedFloatConstant : public TFloatConstant {
 public:
  explicit TExtendedFloatConstant(long double value = 0) : TFloatConstant(fpExtended), FValue(value) {}
  explicit TExtendedFloatConstant(const std::string& text);
  bool IsEqual(const TConstant& constant) const override;
  void Assign(IFloatValue& floatValue) override;
  void AssignTo(IFloatValue& floatValue) const override;
  long double Value() const { return FValue.Value(); }
  void SetValue(long double value) { FValue = value; }

 private:
  TExtendedX87 FValue;
};

class THugeFloatConstant : public TFloatConstant {
 public:
  explicit THugeFloatConstant(int numDecimals) : TFloatConstant(fpHuge), FValue(numDecimals) {}
  THugeFloatConstant(int numDecimals, long double value);
  // Raises the number's conversion error for an invalid text.
  THugeFloatConstant(int numDecimals, const std::string& text);
  bool IsEqual(const TConstant& constant) const override;
  void Assign(IFloatValue& floatValue) override;
  void AssignTo(IFloatValue& floatValue) const override;
  THugeFloatMath& Value() { return FValue; }
  const THugeFloatMath& Value() const { return FValue; }

 private:
  THugeFloatMath FValue;
};

class TComplexConstant : public TConstant {
 public:
  TFloatPrecision Precision() const { return FPrecision; }
  virtual void Assign(IComplexValue& complexValue) = 0;
  virtual void AssignTo(IComplexValue& complexValue) const = 0;

 protected:
  explicit TComplexConstant(TFloatPrecision precision) : TConstant(tyComplex), FPrecision(precision) {}

 private:
  TFloatPrecision FPrecision;
};

class TDoubleComplexConstant : public TComplexConstant {
 public:
  // The real part (the imaginary part is 0).
  explicit TDoubleComplexConstant(double value = 0) : TComplexConstant(fpDouble), FValue{value, 0} {}
  // Each text converted straight to double; raises EConvertError for an invalid one.
  TDoubleComplexConstant(const std::string& realValue, const std::string& imagValue);
  bool IsEqual(const TConstant& constant) const override;
  void Assign(IComplexValue& complexValue) override;
  void AssignTo(IComplexValue& complexValue) const override;
  const TDoubleComplex& Value() const { return FValue; }
  void SetValue(const TDoubleComplex& value) { FValue = value; }

 private:
  TDoubleComplex FValue;
};

class TExtendedComplexConstant : public TComplexConstant {
 public:
  explicit TExtendedComplexConstant(long double value = 0);
  TExtendedComplexConstant(const std::string& realValue, const std::string& imagValue);
  bool IsEqual(const TConstant& constant) const override;
  void Assign(IComplexValue& complexValue) override;
  // Writes each part with the 19 digits of the extended text form.
  void AssignTo(IComplexValue& complexValue) const override;
  const TExtendedComplex& Value() const { return FValue; }
  void SetValue(const TExtendedComplex& value) { FValue = value; }

 private:
  TExtendedComplex FValue;
};

class THugeComplexConstant : public TComplexConstant {
 public:
  explicit THugeComplexConstant(int numDecimals) : TComplexConstant(fpHuge), FValue(numDecimals) {}
  THugeComplexConstant(int numDecimals, long double value);
  THugeComplexConstant(int numDecimals, const std::string& realValue, const std::string& imagValue);
  bool IsEqual(const TConstant& constant) const override;
  void Assign(IComplexValue& complexValue) override;
  void AssignTo(IComplexValue& complexValue) const override;
  THugeComplex& Value() { return FValue; }
  const THugeComplex& Value() const { return FValue; }

 private:
  THugeComplex FValue;
};

// ---- Factories: the class of the configuration's precision (arbitrary precision with its decimals) ----

std::unique_ptr<TFloatConstant> CreateFloatConstant(const TFloatConfiguration& config, const std::string& text);
std::unique_ptr<TComplexConstant> CreateComplexConstant(const TFloatConfiguration& config,
                                                        const std::string& realText, const std::string& imagText);
std::unique_ptr<TComplexConstant> CreateComplexConstantFromValue(const TFloatConfiguration& config,
                                                                 IComplexValue& complexValue);
// A constant of the type: complex (real part Value) and float of the configuration's precision; an integer
// rounded to nearest, ties to even; a Boolean always False; any other type a colour of zeros.
std::unique_ptr<TConstant> CreateTypedConstant(TVariableType type, const TFloatConfiguration& config,
                                               long double value);

}  // namespace zt
