#pragma once
// THugeFloatMath: binary shifts, the square root and the elementary functions of the arbitrary-precision floats,
// in place. Sine and cosine reduce the argument and sum their series; arctangent and logarithm run Newton's
// method on the inverse function from a double start, doubling the working precision per pass on narrowed views
// of the same limbs; the exponential splits off a power of two. Temporaries come from the factory slots, so that
// in the stack processor they come from its pool; the deepest nesting (arcsine or arccosine through the
// two-argument arctangent, arctangent, sine or cosine and the reciprocal) holds 12 at once.

#include "values/HugeFloatOper.h"

namespace zt {

class THugeFloatMath : public THugeFloatOper {
 public:
  explicit THugeFloatMath(int numDecimals);
  THugeFloatMath(int numDecimals, std::int32_t value);
  explicit THugeFloatMath(THugeSize size);
  THugeFloatMath(const THugeFloatMath& source) = default;

  void Shift(int bits);
  void Sqrt();
  void Sin();
  void Cos();
  void ArcTan();
  void ArcTan2(const THugeFloatBase& value);  // this := arctan2(this, value), the angle of (value, this)
  void ArcSin();
  void ArcCos();
  void Log();
  void Exp();

  virtual THugeFloatBase* NewThree();
  virtual THugeFloatMath* NewMathTemp();
  virtual void ReleaseMathTemp(THugeFloatMath* value);

 protected:
  THugeFloatMath(int numDecimals, THugeLimb* storage) : THugeFloatOper(numDecimals, storage) {}

 private:
  // Brings a non-negative argument into [0, pi/2]; returns whether the result's sign flips.
  bool ReduceAngle(bool cosine, THugeFloatMath& t, THugeFloatMath& scratch);
  // Sums the alternating series s + sum of (-1)^k p_k / f_k, p and f growing by x^2 and two factors per term.
  void SumSeries(THugeFloatMath& s, THugeFloatMath& p, THugeFloatMath& f, THugeFloatMath& t, int n,
                 bool subtractFirst);
};

using THugeMathHold = THugeHold<THugeFloatMath, THugeFloatMath, &THugeFloatMath::ReleaseMathTemp>;

}  // namespace zt
