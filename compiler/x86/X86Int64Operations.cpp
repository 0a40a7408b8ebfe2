// 64-bit integers in the code generator. Most operations are the int ones at 64 bits (X86CodeGenerator.cpp); the
// run-time routines of integers take 32-bit operands, so the modulus and the absolute value of int64 values are
// emitted inline here.

#include "compiler/x86/X86CodeGenerator.h"

namespace zt {

using namespace x86;

// An int operand of an operation with an int64 one, sign-extended.
void TX86CodeGenerator::WidenToInt64(PX86StackItem item) {
  if (item->Location != ilImmediate) {
    const TX86Register reg = LoadToRegister(item);
    FAssembler->Add_MOVSXD_R_R(reg, reg);
  }
  item->DataType = tyInt64;
}

// left mod right on top of the stack, with the sign of the dividend; 0 when right is 0 or -1 (idiv would fault).
void TX86CodeGenerator::Int64Modulus() {
  TX86Assembler& x = *FAssembler;
  FCPU->BeginUse(rax, nullptr);
  FCPU->BeginUse(rdx, nullptr);
  const PX86StackItem left = FStack->GetItem(0);
  const PX86StackItem right = FStack->GetItem(1);
  const TX86Register l = LoadToRegister(left);
  const TX86Register r = LoadToRegister(right);
  x.Add_MOV_R_R(xsNative, rax, l);
  x.Add_XOR_R_R(xs32Bit, rdx, rdx);
  x.Add_CMP_R_I(xsNative, r, -1);
  const std::int32_t minusOne = EmitForwardJump(ccEqual, bhNotTaken);
  x.Add_TEST_R_R(xsNative, r, r);
  const std::int32_t zero = EmitForwardJump(ccEqual, bhNotTaken);
  x.Add_CDQ(xsNative);
  x.Add_IDIV_R(xsNative, r);
  PatchForwardJump(zero);
  PatchForwardJump(minusOne);
  x.Add_MOV_R_R(xsNative, l, rdx);
  FCPU->EndUse(rdx);
  FCPU->EndUse(rax);
  Release(right);
  FStack->Pop();
  FStack->Pop();
  FCPU->EndUse(l);
  PushRegister(tyInt64, l);
}

// |x|; the smallest int64 stays as it is.
void TX86CodeGenerator::Int64Abs() {
  TX86Assembler& x = *FAssembler;
  const TX86Register reg = LoadToRegister(FStack->Top());
  const TX86Register negated = FCPU->BeginUseAny(nullptr);
  x.Add_MOV_R_R(xsNative, negated, reg);
  x.Add_NEG_R(xsNative, negated);
  x.Add_CMOV_R_R(xsNative, ccUnsigned, reg, negated);
  FCPU->EndUse(negated);
}

}  // namespace zt
