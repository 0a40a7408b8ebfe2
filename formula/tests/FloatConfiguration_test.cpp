/*
 * Checks how a float configuration turns its precision and decimals into sizes, alignments and
 * storage codes, which setter calls notify a listener, and when two configurations count as equal.
 * Each test builds its own configurations, so no state passes from one to the next. Two further
 * tests cover the types of the predefined symbols and the wrappers for 80-bit values.
 */
#include "formula/language/FloatConfiguration.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

struct TChangeCounter {
  int Count = 0;
  void Attach(TFloatConfiguration& config) {
    // The callback captures this, so the counter has to stay alive and in place while the
    // configuration can still change.
    config.SetOnChange([this](TObject*) { ++Count; });
  }
};

TEST(FloatConfiguration, SizesFollowThePrecision) {
  TFloatConfiguration config;
  EXPECT_EQ(config.Precision(), fpDouble);
  EXPECT_EQ(config.Decimals(), 0);
  EXPECT_EQ(config.Size(), 8);
  struct TCase {
    TFloatPrecision Precision;
    std::int32_t Float, Complex;
  };
  // Complex takes twice the size of a float, and fpHuge gives the same 8 and 16 as fpDouble. The
  // other types checked below keep their sizes under each precision.
  for (const TCase& c : {TCase{fpDouble, 8, 16}, TCase{fpExtended, 16, 32}, TCase{fpHuge, 8, 16}}) {
    config.SetPrecision(c.Precision);
    EXPECT_EQ(config.DataTypeSize(tyFloat), c.Float);
    EXPECT_EQ(config.DataTypeSize(tyComplex), c.Complex);
    EXPECT_EQ(config.DataTypeSize(tyInt), 4);
    EXPECT_EQ(config.DataTypeSize(tyBool), 1);
    EXPECT_EQ(config.DataTypeSize(tyObject), 8);
    EXPECT_EQ(config.DataTypeSize(tyPointer), 8);
    EXPECT_EQ(config.DataTypeSize(tyColor), 16);
    EXPECT_EQ(config.DataTypeSize(tyArray), 16);
    std::int32_t size, align;
    config.GetTypeSizeAndAlignment(tyComplex, size, align);
    EXPECT_EQ(size, c.Complex);
    EXPECT_EQ(align, 16);
    config.GetTypeSizeAndAlignment(tyBool, size, align);
    EXPECT_EQ(align, 1);
  }
}

TEST(FloatConfiguration, DataStorageTypeCarriesTheDecimalsOfArbitraryPrecision) {
  TFloatConfiguration config;
  config.SetDecimals(40);
  EXPECT_EQ(config.DataStorageType(tyComplex), 16u);
  config.SetPrecision(fpHuge);
  // The decimals sit above the low 16 bits: 40 * 65536 + 16 = 2621456, whose low word is still the
  // size.
  EXPECT_EQ(config.DataStorageType(tyComplex), 16u + 40u * 65536u);
  EXPECT_EQ(config.DataStorageType(tyFloat), 8u + 40u * 65536u);
  EXPECT_EQ(config.DataStorageType(tyInt), 4u);
}

TEST(FloatConfiguration, OnlyArbitraryPrecisionReportsNewDecimals) {
  TFloatConfiguration config;
  TChangeCounter changes;
  changes.Attach(config);
  config.SetDecimals(30);
  EXPECT_EQ(config.Decimals(), 30);
  // Under fpDouble the decimals are stored but have no effect yet, so nothing is reported.
  EXPECT_EQ(changes.Count, 0);
  config.SetPrecision(fpHuge);
  EXPECT_EQ(changes.Count, 1);
  config.SetDecimals(40);
  config.SetDecimals(40);
  // One change came from the precision and one from 30 to 40; setting 40 again adds none.
  EXPECT_EQ(changes.Count, 2);

  TFloatConfiguration target;
  TChangeCounter targetChanges;
  targetChanges.Attach(target);
  target.Assign(config);
  // Precision and decimals both differ here, yet Assign reports them as a single change.
  EXPECT_EQ(targetChanges.Count, 1);
  EXPECT_TRUE(target.IsEqual(config));
  EXPECT_EQ(target.Size(), 8);
}

TEST(FloatConfiguration, EqualityIgnoresDecimalsBelowArbitraryPrecision) {
  TFloatConfiguration a, b;
  a.SetDecimals(10);
  EXPECT_TRUE(a.IsEqual(b));
  b.SetPrecision(fpExtended);
  EXPECT_FALSE(a.IsEqual(b));
  a.SetPrecision(fpHuge);
  b.SetPrecision(fpHuge);
  // Both are fpHuge now, and a still holds 10 decimals against the initial 0 of b.
  EXPECT_FALSE(a.IsEqual(b));
  b.SetDecimals(10);
  EXPECT_TRUE(a.IsEqual(b));
}

TEST(CompilerTypes, PredefinedSymbolsHaveTheirTypes) {
  EXPECT_EQ(GetPredefinedType(prePixel), tyComplex);
  EXPECT_EQ(GetPredefinedType(preMaxIter), tyInt);
  EXPECT_EQ(GetPredefinedType(preWhiteSq), tyBool);
  EXPECT_EQ(GetPredefinedType(preColor), tyColor);
  EXPECT_EQ(GetPredefinedType(preIndex), tyFloat);
  EXPECT_EQ(GetPredefinedType(preCalculationPurpose), tyInt);
  EXPECT_EQ(GetPredefinedType(preSA3), tyComplex);
  EXPECT_EQ(GetPredefinedType(static_cast<TPredefined>(30)), tyUnknown);
  EXPECT_EQ(GetPredefinedType(static_cast<TPredefined>(255)), tyUnknown);
  EXPECT_EQ(fnCast, 81);
  EXPECT_EQ(fnMergeBlue - fnMergeNormal, 18);
}

TEST(CompilerTypes, ExtendedValuesKeepTheirTenBytes) {
  const TExtendedX87 pi(3.14159265358979323846264338327950288L);
  EXPECT_EQ(pi.Value(), 3.14159265358979323846264338327950288L);
  // As plain long doubles the two zeros compare equal; the wrapper tells them apart.
  EXPECT_FALSE(TExtendedX87(0.0L) == TExtendedX87(-0.0L));
  TExtendedComplex c;
  c.I = 2.5L;
  EXPECT_EQ(c.I.Value(), 2.5L);
  EXPECT_EQ(c.R.Value(), 0.0L);
}

}  // namespace
}  // namespace zt
