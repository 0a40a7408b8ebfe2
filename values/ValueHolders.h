#pragma once
// Values of one kind, whatever holds them: the interfaces that animated values, their keys and the plain
// holders below implement, and the plain holders for settings that are never animated. Real numbers are
// held as the decimal text that was typed or loaded, never as a binary number, so that a deep-zoom location
// keeps all its digits through editing, copying and saving; the 80-bit form is derived on demand.
// Holders are owned objects, freed by their owners. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Color.h"
#include "foundation/Interface.h"
#include "foundation/OwnedObject.h"
#include "foundation/UpdatedObject.h"

namespace zt {

class IOrdinalValue : public virtual IInterface {
 public:
  virtual std::int32_t Value() = 0;
  virtual bool IsValidValue(std::int32_t value) = 0;
  virtual void SetValue(std::int32_t value) = 0;

 protected:
  ~IOrdinalValue() = default;
};

class IColorValue : public virtual IInterface {
 public:
  virtual TRGBAColor Value() = 0;
  virtual void SetValue(TRGBAColor value) = 0;

 protected:
  ~IColorValue() = default;
};

class IFloatValue : public virtual IInterface {
 public:
  virtual long double Float() = 0;
  virtual std::string Value() = 0;
  virtual bool IsValidValue(const std::string& value) = 0;
  virtual void SetFloat(long double value) = 0;
  virtual void SetValue(const std::string& value) = 0;

 protected:
  ~IFloatValue() = default;
};

class IComplexValue : public virtual IInterface {
 public:
  virtual long double ImagFloat() = 0;
  virtual std::string ImagValue() = 0;
  virtual long double RealFloat() = 0;
  virtual std::string RealValue() = 0;
  virtual bool IsValidImagValue(const std::string& value) = 0;
  virtual bool IsValidRealValue(const std::string& value) = 0;
  virtual void SetImagFloat(long double value) = 0;
  virtual void SetImagValue(const std::string& value) = 0;
  virtual void SetRealFloat(long double value) = 0;
  virtual void SetRealValue(const std::string& value) = 0;
  virtual void SetValue(const std::string& realValue, const std::string& imagValue) = 0;

 protected:
  ~IComplexValue() = default;
};

// The decimal syntax every float text passes: optional sign, digits with an optional point (at least one
// digit), optional exponent "E"/"e" with optional sign and at least one digit. No blanks, no digit limit.
bool IsValidFloatText(const std::string& text);

// A bounded integer.
class TOrdinalValue : public TOwnedObject, public IOrdinalValue {
 public:
  // The value is clamped into the range (raised to the minimum first, then lowered to the maximum).
  TOrdinalValue(std::int32_t minValue, std::int32_t maxValue, std::int32_t value);

  void Assign(TOrdinalValue& source) { SetValue(source.Value()); }
  const TChangeEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TChangeEvent handler) { FOnChange = std::move(handler); }

  std::int32_t Value() override { return FValue; }
  bool IsValidValue(std::int32_t value) override { return FMinValue <= value && value <= FMaxValue; }
  // Ignored unless valid and different; fires OnChange after storing.
  void SetValue(std::int32_t value) override;

 private:
  std::int32_t FMaxValue;
  std::int32_t FMinValue;
  TChangeEvent FOnChange;
  std::int32_t FValue;
};

// Lets a handler veto a candidate text by clearing Valid.
using TValidateFloatEvent = std::function<void(TObject* sender, const std::string& newText, bool& valid)>;

// A real number kept as its decimal text; starts as "0".
class TFloatValue : public TOwnedObject, public IFloatValue {
 public:
  void Assign(IFloatValue& source) { SetValue(source.Value()); }
  void AssignTo(IFloatValue& dest) { dest.SetValue(FValue); }
  const TChangeEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TChangeEvent handler) { FOnChange = std::move(handler); }
  const TValidateFloatEvent& OnValidate() const { return FOnValidate; }
  void SetOnValidate(TValidateFloatEvent handler) { FOnValidate = std::move(handler); }

  long double Float() override;
  std::string Value() override { return FValue; }
  bool IsValidValue(const std::string& value) override;
  void SetFloat(long double value) override;
  // Ignored unless valid and different; fires OnChange after storing.
  void SetValue(const std::string& value) override;

 private:
  TChangeEvent FOnChange;
  TValidateFloatEvent FOnValidate;
  std::string FValue = "0";
};

// A complex number kept as two decimal texts; both start as "0". Every read fires OnRead first, so the
// owner can bring the texts up to date only when somebody looks.
class TComplexValue : public TOwnedObject, public IComplexValue {
 public:
  void Assign(IComplexValue& source) { SetValue(source.RealValue(), source.ImagValue()); }
  void AssignTo(IComplexValue& dest);
  const TChangeEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TChangeEvent handler) { FOnChange = std::move(handler); }
  void SetOnRead(TChangeEvent handler) { FOnRead = std::move(handler); }

  long double ImagFloat() override;
  std::string ImagValue() override;
  long double RealFloat() override;
  std::string RealValue() override;
  bool IsValidImagValue(const std::string& value) override { return IsValidFloatText(value); }
  bool IsValidRealValue(const std::string& value) override { return IsValidFloatText(value); }
  void SetImagFloat(long double value) override;
  void SetImagValue(const std::string& value) override;
  void SetRealFloat(long double value) override;
  void SetRealValue(const std::string& value) override;
  // Ignored when both texts are unchanged or either is invalid; otherwise stores both, one OnChange.
  void SetValue(const std::string& realValue, const std::string& imagValue) override;

 private:
  void Read();

  std::string FImagValue = "0";
  TChangeEvent FOnChange;
  TChangeEvent FOnRead;
  std::string FRealValue = "0";
};

}  // namespace zt
