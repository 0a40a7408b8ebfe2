/*
 * Holds the precision, decimals and code kind of a compilation and derives storage sizes from
 * them. Decimals matter only under fpHuge and code only under fpDouble, and both the setters and
 * IsEqual follow that rule. SetPrecision stores the float size, from which DataTypeSize, the
 * alignment and the array descriptions are computed.
 */
#include "formula/language/FloatConfiguration.h"

#include "foundation/UpdateBracket.h"

namespace zt {

namespace {

constexpr std::int32_t kFloatSizes[] = {8, 16, 8};  // by TFloatPrecision
constexpr std::int32_t kMaxAlignment = 16;
constexpr int kDecimalsShift = 16;

}  // namespace

void TFloatConfiguration::Assign(const TFloatConfiguration& source) {
  TUpdateBracket bracket(*this);
  // Each setter may report a change, so all three run inside the bracket. Going from fpDouble to
  // fpHuge, the decimals are already in place when the precision switches.
  SetDecimals(source.FDecimals);
  SetCode(source.FCode);
  SetPrecision(source.FPrecision);
}

bool TFloatConfiguration::IsEqual(const TFloatConfiguration& config) const {
  return FPrecision == config.FPrecision && (FPrecision != fpHuge || FDecimals == config.FDecimals) &&
         (FPrecision != fpDouble || FCode == config.FCode);
}

void TFloatConfiguration::SetCode(TFloatCode value) {
  if (value == FCode) return;
  FCode = value;
  if (FPrecision == fpDouble) Changed();
}

void TFloatConfiguration::SetDecimals(std::int32_t value) {
  if (value == FDecimals) return;
  FDecimals = value;
  if (FPrecision == fpHuge) Changed();
}

void TFloatConfiguration::SetPrecision(TFloatPrecision value) {
  if (value == FPrecision) return;
  FPrecision = value;
  FSize = kFloatSizes[value];
  Changed();
}

std::int32_t TFloatConfiguration::DataTypeSize(TVariableType dataType) const {
  switch (dataType) {
    case tyComplex: return 2 * FSize;
    case tyFloat: return FSize;
    case tyInt: return 4;
    case tyBool: return 1;
    case tyObject:
    case tyPointer: return 8;
    default: return 16;
  }
}

void TFloatConfiguration::GetTypeSizeAndAlignment(TVariableType dataType, std::int32_t& size,
                                                  std::int32_t& align) const {
  size = DataTypeSize(dataType);
  // A complex under fpExtended takes 2 * 16 = 32 bytes but aligns to 16; a bool aligns to 1.
  align = size < kMaxAlignment ? size : kMaxAlignment;
}

std::uint32_t TFloatConfiguration::DataStorageType(TVariableType dataType) const {
  auto result = static_cast<std::uint32_t>(DataTypeSize(dataType));
  if (FPrecision == fpHuge && (dataType == tyComplex || dataType == tyFloat)) {
    // A fpHuge float with 100 decimals gives 8 + (100 << 16) = 6553608.
    result += static_cast<std::uint32_t>(FDecimals) << kDecimalsShift;
  }
  return result;
}

}  // namespace zt
