#pragma once
// Literals: constants as written in a formula (Boolean, integer, float, complex pair, null object). A float
// literal keeps its decimal text until the compilation's precision is known, so that an arbitrary-precision
// compilation gets every written digit; CreateConstant makes the typed constant of that precision. Plain
// objects, owned by the expression or declaration that holds them.

#include <cstdint>
#include <memory>
#include <string>

#include "formula/language/CompilerTypes.h"
#include "formula/language/Constants.h"
#include "foundation/Object.h"
#include "values/ValueHolders.h"

namespace zt {

// Misuse of a literal by the compiler, never a user's mistake.
class ELiteralError : public EInternalCompilerError {
 public:
  using EInternalCompilerError::EInternalCompilerError;
};

class TLiteral : public TObject {
 public:
  TVariableType Specifier() const { return FSpecifier; }
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& value) = 0;
  // The typed constant of the configuration's precision. Floating-point exceptions are masked while it is made.
  virtual std::unique_ptr<TConstant> CreateConstant(const TFloatConfiguration& config) const = 0;
  // Negates the literal.
  virtual void Invert() = 0;

 protected:
  explicit TLiteral(TVariableType specifier) : FSpecifier(specifier) {}

 private:
  TVariableType FSpecifier;
};

class TBoolLiteral : public TLiteral {
 public:
  explicit TBoolLiteral(bool value) : TLiteral(tyBool), FValue(value) {}
  std::string Text() const override { return FValue ? "True" : "False"; }
  // "True" or "False" in any case.
  void SetText(const std::string& value) override;
  std::unique_ptr<TConstant> CreateConstant(const TFloatConfiguration& config) const override;
  void Invert() override;
  bool Value() const { return FValue; }
  void SetValue(bool value) { FValue = value; }

 private:
  bool FValue;
};

class TIntLiteral : public TLiteral {
 public:
  explicit TIntLiteral(std::int32_t value) : TLiteral(tyInt), FValue(value) {}
  std::string Text() const override { return std::to_string(FValue); }
  // A decimal integer in the 32-bit range.
  void SetText(const std::string& value) override;
  std::unique_ptr<TConstant> CreateConstant(const TFloatConfiguration& config) const override;
  // Two's complement: the smallest integer stays itself.
  void Invert() override;
  std::int32_t Value() const { return FValue; }
  void SetValue(std::int32_t value) { FValue = value; }

 private:
  std::int32_t FValue;
};

class TFloatLiteral : public TLiteral {
 public:
  TFloatLiteral() : TLiteral(tyFloat) {}
  std::string Text() const override { return FText; }
  // Any text IsValidFloatText accepts, kept as written.
  void SetText(const std::string& value) override;
  std::unique_ptr<TConstant> CreateConstant(const TFloatConfiguration& config) const override;
  void Invert() override;
  // The written text into a parameter's value holder.
  void AssignTo(IFloatValue& floatValue) const { floatValue.SetValue(FText); }

 private:
  std::string FText = "0";
};

class TComplexLiteral : public TLiteral {
 public:
  TComplexLiteral() : TLiteral(tyComplex) {}
  // "(real,imag)".
  std::string Text() const override;
  // "(real, imag)" with blanks around the parts; "3i" (imaginary only); or a real number.
  void SetText(const std::string& value) override;
  std::unique_ptr<TConstant> CreateConstant(const TFloatConfiguration& config) const override;
  void Invert() override;
  void AssignTo(IComplexValue& complexValue) const { complexValue.SetValue(FReal.Text(), FImag.Text()); }
  const TFloatLiteral& Real() const { return FReal; }
  const TFloatLiteral& Imag() const { return FImag; }
  TFloatLiteral& Real() { return FReal; }
  TFloatLiteral& Imag() { return FImag; }

 private:
  TFloatLiteral FReal;
  TFloatLiteral FImag;
};

// The null object reference; reads "0" and takes no text.
class TNullLiteral : public TLiteral {
 public:
  TNullLiteral() : TLiteral(tyObject) {}
  std::string Text() const override { return "0"; }
  void SetText(const std::string& value) override;
  std::unique_ptr<TConstant> CreateConstant(const TFloatConfiguration& config) const override;
  void Invert() override;
};

}  // namespace zt
