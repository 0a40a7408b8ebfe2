/*
 * Two lists of routine names are expanded by passing a macro as X, which is applied to each name
 * in turn. Here they yield declarations of byte arrays with C linkage: a start and an end symbol
 * for a routine that is copied, one entry symbol for a routine that is called. The symbols only
 * mark addresses in the assembled code.
 */
#pragma once
// The run-time routines of the x87 register contract (X87Routines.S). Those that generated code copies inline lie
// between zt_Routine_<name> and zt_Routine_<name>End (the final ret); the others are called at zt_Called_<name>.
// The lists below name them once; the routine table and the tests derive their declarations from them.

#include <cstdint>

// End minus start is the number of bytes to copy. The ret lies outside that range, so a copied
// body runs on into the code generated after it.
#define ZT_X87_INLINE_ROUTINES(X)                                                                                    \
  X(rtcPushZero) X(rtcAdd) X(rtcSub) X(rtcSubRev) X(rtcMul) X(rtcDiv) X(rtcDivRev) X(rtcNegate) X(rtcSqr)          \
  X(rtcMul2) X(rtcMul_i) X(rtcMul_mi) X(rtcPow3) X(rtcPow4) X(rtcAbs) X(rtcCAbs) X(rtcCAbs_User) X(rtcSqrMod)       \
  X(rtcRecip) X(rtcConj) X(rtcReal) X(rtcImag) X(rtcFlip) X(rtcZero) X(rtcCompare)                                 \
  X(rtfPushZero) X(rtfAdd) X(rtfSub) X(rtfSubRev) X(rtfMul) X(rtfDiv) X(rtfDivRev) X(rtfMod) X(rtfModRev)          \
  X(rtfNegate) X(rtfSin) X(rtfCos) X(rtfTan) X(rtfArcTan) X(rtfCoTan) X(rtfSqr) X(rtfMul2) X(rtfMul_i)             \
  X(rtfMul_mi) X(rtfPow3) X(rtfPow4) X(rtfSqrt) X(rtfAbs) X(rtfRecip) X(rtfCompare) X(rtfCompareRev) X(rtfIsInf)   \
  X(rtfIsNaN)                                                                                                      \
  X(rtiMod) X(rtiAbs) X(rtiRandom)                                                                                 \
  X(rtcfMul) X(rtfcMul) X(rtcfAdd) X(rtfcAdd) X(rtcfSub) X(rtfcSub) X(rtcfSubRev) X(rtfcSubRev) X(rtcfDiv)         \
  X(rtfcDivRev)                                                                                                    \
  X(rtcolMul) X(rtcolRGB) X(rtcolRGBA) X(rtcolRed) X(rtcolGreen) X(rtcolBlue) X(rtcolAlpha)                        \
  X(rtxFloatToComplex) X(rtxIntToComplex) X(rtxIntToFloat) X(rtxBoolToComplex) X(rtxBoolToFloat) X(rtxBoolToInt)

// Moving a name to the other list changes the symbols declared for it, so the labels in the
// assembly source have to change with it.
#define ZT_X87_CALLED_ROUTINES(X)                                                                                    \
  X(rtcPower) X(rtcPowerRev) X(rtcSin) X(rtcCos) X(rtcSinHyp) X(rtcCosHyp) X(rtcTan) X(rtcCoTan) X(rtcTanHyp)      \
  X(rtcCoTanHyp) X(rtcArcSin) X(rtcArcCos) X(rtcArcSinHyp) X(rtcArcCosHyp) X(rtcArcTan) X(rtcArcTanHyp) X(rtcSqrt) \
  X(rtcLog) X(rtcExp) X(rtcFloor) X(rtcCeil) X(rtcTrunc) X(rtcRound) X(rtcArcTan2)                                 \
  X(rtfPower) X(rtfPowerRev) X(rtfArcSin) X(rtfSinHyp) X(rtfArcSinHyp) X(rtfArcCos) X(rtfCosHyp) X(rtfArcCosHyp)   \
  X(rtfTanHyp) X(rtfArcTanHyp) X(rtfCoTanHyp) X(rtfLog) X(rtfExp) X(rtfFloor) X(rtfCeil) X(rtfRound) X(rtfTrunc)   \
  X(rtcolDiv) X(rtcolHSL) X(rtcolHSLA) X(rtcolHue) X(rtcolSat) X(rtcolLum) X(rtcolInsideGradient)                  \
  X(rtcolOutsideGradient) X(rtcolBlend) X(rtcolCompose)

extern "C" {
// For rtcAdd this declares zt_Routine_rtcAdd and zt_Routine_rtcAddEnd. The arrays have no bound,
// so sizeof cannot give a routine's length.
#define ZT_DECLARE_X87_INLINE(name) extern const std::uint8_t zt_Routine_##name[], zt_Routine_##name##End[];
#define ZT_DECLARE_X87_CALLED(name) extern const std::uint8_t zt_Called_##name[];
// The expansion sits inside extern "C" so that the unmangled names match the assembly labels.
ZT_X87_INLINE_ROUTINES(ZT_DECLARE_X87_INLINE)
ZT_X87_CALLED_ROUTINES(ZT_DECLARE_X87_CALLED)
#undef ZT_DECLARE_X87_INLINE
#undef ZT_DECLARE_X87_CALLED
}
