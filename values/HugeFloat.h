#pragma once
// THugeFloatBase: the storage, precision, conversions, comparison and integer rounding of our arbitrary-precision
// binary floats. A value is FCount 32-bit limbs (least significant first) with an exponent counted in limbs:
// value = sum over k of limb[FCount-1-k] * 2^(32 * (FExponent - k)), negated when FSigned. Arithmetic lives in
// THugeFloatOper (HugeFloatOper.h), the functions in THugeFloatMath (HugeFloatMath.h).
// A value belongs to one thread at a time; nothing here is locked.

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace zt {

using THugeLimb = std::uint32_t;

inline constexpr int HugeMinDecimals = 2;
inline constexpr int HugeMaxDecimals = 16384;
inline constexpr int HugeMinLimbs = 4;
inline constexpr int HugeMaxLimbs = 1702;        // the limb count of HugeMaxDecimals
inline constexpr int HugeMaxExponent = 4096;     // in limbs; above it a result is infinite
inline constexpr int HugeMinExponent = -4096;    // below it a result is zero
inline constexpr int HugeFarApart = 4096;        // Compare's result for values that differ in sign or exponent
inline constexpr std::int32_t HugeUnordered = INT32_MIN;  // Compare with a NaN, integer results of a NaN

// What FFlags says about a value.
enum THugeFlags : std::uint8_t { hfFinite = 0, hfInfinite = 1, hfNaN = 2 };

class EHugeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Copies 64-bit words one by one through general registers. The arithmetic writes whole words, and a block copy's
// wider reads of words just written would wait for them to reach the cache instead of taking them from the stores.
inline void HugeCopyWords(void* target, const void* source, int count) {
  auto* to = static_cast<unsigned char*>(target);
  const auto* from = static_cast<const unsigned char*>(source);
  for (int w = 0; w < count; ++w) {
    std::uint64_t word;
    std::memcpy(&word, from + 8 * w, sizeof word);
    asm("" : "+r"(word));
    std::memcpy(to + 8 * w, &word, sizeof word);
  }
}

// The limb count for a number of decimals (clamped to HugeMinDecimals..HugeMaxDecimals).
int HugeLimbCount(int numDecimals);

// A value of a given limb count (the working views of the iterative functions), for the factory slots.
struct THugeSize {
  int Decimals;
  int Count;
};

class THugeFloatBase {
 public:
  explicit THugeFloatBase(int numDecimals);                 // zero
  THugeFloatBase(int numDecimals, std::int32_t value);      // an integer
  explicit THugeFloatBase(THugeSize size);                  // zero with a limb count of its own
  THugeFloatBase(const THugeFloatBase& source);             // an identical copy
  THugeFloatBase& operator=(const THugeFloatBase&) = delete;
  virtual ~THugeFloatBase();

  int Count() const { return FCount; }
  int Decimals() const { return FDecimals; }
  int Exponent() const { return FExponent; }
  THugeFlags Flags() const { return THugeFlags(FFlags); }
  bool Signed() const { return FSigned; }
  bool IsZero() const { return FFlags == hfFinite && FDigits[FCount - 1] == 0; }
  bool IsInf() const { return FFlags == hfInfinite; }
  bool IsNaN() const { return FFlags == hfNaN; }

  void Reset();
  THugeLimb GetDigit(int i) const { return FDigits[i]; }
  const THugeLimb* Digits() const { return FDigits; }
  THugeLimb TopDigit() const { return FDigits[FCount - 1]; }
  void SetDigit(int i, THugeLimb value) { FDigits[i] = value; }

  // Copies exponent, flags, sign and the limbs aligned at the top: cut or zero-extended at the bottom.
  void Assign(const THugeFloatBase& value) {
    FExponent = value.FExponent;
    FFlags = value.FFlags;
    FSigned = value.FSigned;
    if (FCount == value.FCount) {
      CopyLimbs(FDigits, value.FDigits, FCount);
    } else {
      AssignLimbs(value);
    }
  }
  void AssignInt(std::int32_t value);
  void AssignPi();
  void AssignE();
  void AssignLog2E();
  void AssignLogE2();
  void Randomize();
  bool Equals(const THugeFloatBase& value) const;
  void Abs() { FSigned = false; }

  long double GetFloat() const;
  void SetFloat(long double value);
  std::string GetText() const;
  void SetText(const std::string& text);
  std::string GetDebugText() const;

  std::int32_t Compare(const THugeFloatBase& value) const;
  std::int32_t CompareInt(std::int32_t value) const;
  std::int32_t CompareZero() const;

  std::int32_t Trunc() const;
  std::int32_t Round() const;
  std::int32_t Ceil() const { return RoundToInteger(true); }
  std::int32_t Floor() const { return RoundToInteger(false); }
  void Frac();
  void Truncate();

  void AddSmallInt(std::int32_t a);
  void MultiplySmallInt(std::int32_t a);
  void DivideSmallInt(std::int32_t a);

 protected:
  // Limb memory that someone else owns (the stack processor's constant views).
  struct TBorrowed {};
  THugeFloatBase(TBorrowed, int numDecimals);
  // Shows count limbs from the start of this value's own memory (pooled temporaries of any view size).
  void ResizeView(int count) {
    FDigits = FMemory.get();
    FCount = count;
  }
  // Makes this borrowed value show the top count limbs of source, with its exponent, flags and sign.
  void ShowTopOf(const THugeFloatBase& source, int count);

  // Copies count limbs; the counts of 128 to 512 bits, which deep zooms use most, take fixed-size paths.
  static void CopyLimbs(THugeLimb* target, const THugeLimb* source, int count) {
    switch (count) {
      case 4: return CopyFixed<4>(target, source);
      case 6: return CopyFixed<6>(target, source);
      case 8: return CopyFixed<8>(target, source);
      case 16: return CopyFixed<16>(target, source);
      case 32: return CopyFixed<32>(target, source);
      default: std::memcpy(target, source, sizeof(THugeLimb) * count);
    }
  }
  template <int Count>
  static void CopyFixed(THugeLimb* target, const THugeLimb* source) {
    HugeCopyWords(target, source, Count / 2);
  }
  void AssignLimbs(const THugeFloatBase& value);
  // Ceil (up) or Floor (not up).
  std::int32_t RoundToInteger(bool up) const;
  void AssignTable(const THugeLimb* table, int exponent);
  // Scales a value (of any derived class) by 2^(32 limbs), without range checks.
  static void OffsetExponent(THugeFloatBase& value, int limbs) { value.FExponent += limbs; }
  // Moves the limbs up (toward the top) or down by whole limbs, zero-filling what comes free.
  void MoveLimbsUp(int positions);
  void MoveLimbsDown(int positions);
  // A limb carried out of the top becomes the new top limb: the limbs move down one position (the lowest is
  // dropped) and the exponent grows by one; at the largest exponent the value becomes infinite instead.
  void CarryOutOfTop(THugeLimb carry);
  void SetInfinite() { FFlags = hfInfinite; }
  void SetNaN() { FFlags = hfNaN; }
  void SetZero() { FDigits[FCount - 1] = 0; }
  THugeLimb& Top() { return FDigits[FCount - 1]; }
  THugeLimb Top() const { return FDigits[FCount - 1]; }

  std::int32_t FCount = 0;
  std::int32_t FDecimals = 0;
  THugeLimb* FDigits = nullptr;
  std::int32_t FExponent = 0;
  std::uint8_t FFlags = hfFinite;
  bool FSigned = false;

 private:
  friend class THugeView;
  void Allocate(int count);
  std::unique_ptr<THugeLimb[]> FMemory;  // null for borrowed limbs
};

// A working view on the top limbs of a value: the iterative functions narrow values to a few limbs and widen
// them step by step, without copying. The destructor restores the full view, also when an exception passes.
class THugeView {
 public:
  explicit THugeView(THugeFloatBase& value) : FValue(value), FDigits(value.FDigits), FCount(value.FCount) {}
  THugeView(const THugeView&) = delete;
  THugeView& operator=(const THugeView&) = delete;
  ~THugeView() { Narrow(FCount); }

  // Shows the top count limbs of the full view.
  void Narrow(int count) {
    FValue.FDigits = FDigits + (FCount - count);
    FValue.FCount = count;
  }

 private:
  THugeFloatBase& FValue;
  THugeLimb* const FDigits;
  const int FCount;
};

}  // namespace zt
