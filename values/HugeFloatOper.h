#pragma once
// THugeFloatOper: the arithmetic of the arbitrary-precision floats, in place (the value is the left operand and
// receives the result). Products go through one scratch buffer of 2 x FCount limbs, owned by the value or shared
// by a stack processor. The temporaries and constants an operation needs come from virtual factory slots, so that
// the stack processor can hand out pooled objects; they are released last in, first out, also when an exception
// passes.

#include "values/HugeFloat.h"

namespace zt {

class THugeFloatOper : public THugeFloatBase {
 public:
  explicit THugeFloatOper(int numDecimals);
  THugeFloatOper(int numDecimals, std::int32_t value);
  explicit THugeFloatOper(THugeSize size);
  THugeFloatOper(const THugeFloatOper& source);
  ~THugeFloatOper() override;

  void Invert() { FSigned = !FSigned; }
  void Add(const THugeFloatBase& value);
  void Subtract(const THugeFloatBase& value);
  void SubtractReverse(const THugeFloatBase& value);
  void Multiply(const THugeFloatBase& value);
  void Recip();
  void Divide(const THugeFloatBase& value);
  void DivideReverse(const THugeFloatBase& value);
  void Double();
  void Half();
  void Square();

  // Factory slots: constants and temporaries with this value's decimals and current limb count.
  virtual THugeFloatBase* NewOne();
  virtual THugeFloatBase* NewTwo();
  virtual THugeFloatOper* NewTemp();
  virtual void ReleaseConst(THugeFloatBase* value);
  virtual void ReleaseTemp(THugeFloatOper* value);

 protected:
  // A value whose product buffer belongs to someone else (the stack processor); storage must outlive it.
  THugeFloatOper(int numDecimals, THugeLimb* storage);

  void AddMagnitude(const THugeFloatBase& value);
  // Adds value, or subtracts it when Subtract is set, taking both signs into account.
  void AddSigned(const THugeFloatBase& value, bool subtract);
  void SubtractMagnitude(const THugeFloatBase& value);
  void AddMagnitudeOfFour(const THugeFloatBase& value, int d);
  void SubtractMagnitudeOfFour(const THugeFloatBase& value, int d);
  // Runs an operation with a copy of value at this value's limb count when the counts differ.
  template <typename TOperation>
  void WithMatchingCount(const THugeFloatBase& value, TOperation operation);
  // Removes leading zero limbs after a subtraction.
  void NormalizeLimbs();

  THugeLimb* FStorage = nullptr;

 private:
  std::unique_ptr<THugeLimb[]> FOwnStorage;
};

// Holds a constant or temporary from a factory slot and gives it back when it goes out of scope.
template <typename TOwner, typename T, void (TOwner::*Release)(T*)>
class THugeHold {
 public:
  THugeHold(TOwner& owner, T* value) : FOwner(owner), FValue(value) {}
  THugeHold(const THugeHold&) = delete;
  THugeHold& operator=(const THugeHold&) = delete;
  ~THugeHold() { (FOwner.*Release)(FValue); }
  T& operator*() const { return *FValue; }
  T* operator->() const { return FValue; }

 private:
  TOwner& FOwner;
  T* const FValue;
};

using THugeConstHold = THugeHold<THugeFloatOper, THugeFloatBase, &THugeFloatOper::ReleaseConst>;
using THugeTempHold = THugeHold<THugeFloatOper, THugeFloatOper, &THugeFloatOper::ReleaseTemp>;

}  // namespace zt
