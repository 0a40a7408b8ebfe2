#pragma once
// TFloatConfiguration: the float precision of one compilation (double, 80-bit extended or arbitrary with a
// number of decimals), the storage sizes that follow from it, and the kind of code doubles get. THugeComplex: a complex number of two
// arbitrary-precision parts. Both belong to the thread that compiles; nothing is locked.

#include <cstdint>
#include <memory>

#include "foundation/UpdatedObject.h"
#include "formula/language/CompilerTypes.h"
#include "values/HugeFloatMath.h"

namespace zt {

// The code generated for doubles: as the General setting "GenerateSSE2Code" says, or fixed by whoever compiles
// (a calculation server compiles as its client does, so that both calculate the same picture).
enum TFloatCode : std::uint8_t { fcSetting, fcX87, fcSSE2 };

class TFloatConfiguration : public TUpdatedObject {
 public:
  // fpDouble, 0 decimals, code as the setting says.
  TFloatConfiguration() = default;

  // Decimals, code, then Precision from Source, reported as one change.
  void Assign(const TFloatConfiguration& source);
  // Equal precisions, for fpHuge equal decimals, for fpDouble equal code.
  bool IsEqual(const TFloatConfiguration& config) const;

  std::int32_t Decimals() const { return FDecimals; }
  // Stores the value; only an arbitrary-precision configuration reports it as a change.
  void SetDecimals(std::int32_t value);
  TFloatPrecision Precision() const { return FPrecision; }
  void SetPrecision(TFloatPrecision value);
  TFloatCode Code() const { return FCode; }
  // Stores the value; only a double-precision configuration reports it as a change.
  void SetCode(TFloatCode value);
  // Bytes of one float: 8 for fpDouble, 16 for fpExtended, 8 for fpHuge (a pointer to the number).
  std::int32_t Size() const { return FSize; }

  // Bytes a value of the type occupies.
  std::int32_t DataTypeSize(TVariableType dataType) const;
  // DataTypeSize, with alignment the smaller of size and 16.
  void GetTypeSizeAndAlignment(TVariableType dataType, std::int32_t& size, std::int32_t& align) const;
  // The element description of a dynamic array of the type: the size, and for arbitrary-precision floats and
  // complex values the decimals in the high 16 bits.
  std::uint32_t DataStorageType(TVariableType dataType) const;

  using TUpdatedObject::OnChange;
  using TUpdatedObject::SetOnChange;

 private:
  TFloatCode FCode = fcSetting;
  std::int32_t FDecimals = 0;
  TFloatPrecision FPrecision = fpDouble;
  std::int32_t FSize = 8;
};

class THugeComplex {
 public:
  explicit THugeComplex(int numDecimals) : FR(numDecimals), FI(numDecimals) {}

  void Assign(const THugeComplex& source) {
    FR.Assign(source.FR);
    FI.Assign(source.FI);
  }
  THugeFloatMath& R() { return FR; }
  THugeFloatMath& I() { return FI; }
  const THugeFloatMath& R() const { return FR; }
  const THugeFloatMath& I() const { return FI; }

 private:
  THugeFloatMath FR;
  THugeFloatMath FI;
};

}  // namespace zt
