// The object half of the byte code generator: the link contexts of the classes an entry uses, member access
// (fields through an object, method calls on it, static calls on a class), object creation, casts, class tests of
// class parameters, and the replay of the ancestors' field declarations before a class is generated.

#include "compiler/bytecode/ByteCodeGenerator.h"

#include "compiler/LinkContext.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/language/CompilerConfiguration.h"
#include "formula/language/Constants.h"
#include "formula/language/ExpressionList.h"
#include "formula/parameters/Params.h"

namespace zt {

ICodeLinkContext& TByteCodeGenerator::ClassContext(int classIndex) {
  const auto i = static_cast<std::size_t>(classIndex);
  if (!FSource->Classes || classIndex >= FSource->Classes->Count()) {
    throw EInternalCompilerError("Class " + std::to_string(classIndex) + " is not one the entry uses.");
  }
  if (FClassContexts.size() <= i) FClassContexts.resize(i + 1, nullptr);
  if (!FClassContexts[i]) FClassContexts[i] = FContext.GetClassContext(&FSource->Classes->GetClass(classIndex));
  return *FClassContexts[i];
}

void TByteCodeGenerator::ReplayAncestorFields(TClassDeclaration& thisClass) {
  TClassDeclaration* ancestor = thisClass.Ancestor();
  if (!ancestor) return;
  ReplayAncestorFields(*ancestor);
  auto* provider = dynamic_cast<IExpressionListProvider*>(ancestor);
  if (!provider) return;
  // The fields are declared before the first method: their array sizes and settings, nothing else.
  for (const TExpressionNode* node = provider->GetExpressionList().First(); node; node = node->Next()) {
    TExpression* e = node->Expression();
    if (!e) continue;
    if (e->Specifier() == esFunctionDecl) break;
    if (e->Specifier() == esArrayInit) {
      SetArrayDimensions(static_cast<const TArrayInitExpression&>(*e));
    } else if (e->Specifier() == esSetting) {
      GenerateSetting(static_cast<TSettingExpression&>(*e));
    }
  }
}

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateMember(const TBinaryOperatorExpression& e) {
  const TExpression& member = *e.Right();
  if (e.Left()->Specifier() == esClass) {
    GenerateCall(static_cast<const TFunctionCallExpression&>(member), {cfStatic});
    return nullptr;
  }
  // The object; the field is read through it, or the method runs on it.
  PushExpression(*e.Left());
  return GenerateExpression(member, true);
}

void TByteCodeGenerator::GenerateNew(const TNewExpression& e) {
  const auto& call = static_cast<const TFunctionCallExpression&>(*e.Argument());
  ICodeLinkContext& context =
      e.Parameter().empty() ? ClassContext(call.ClassIndex()) : *FContext.GetClassParamContext(e.Parameter());
  const TClassDeclaration* created = context.GetThisClass();
  if (!created) throw EInternalCompilerError("The class of a new object has no link context.");
  // Function 0 of every class is its internal constructor, which allocates and initialises the object.
  FByteCode->AddCall(const_cast<TClassDeclaration*>(created)->Functions().GetFunction(0), &context, {});
  if (call.Decl()) GenerateCall(call, {cfUserConstructor});
}

void TByteCodeGenerator::GenerateCast(const TCastExpression& e) {
  // The cast compares method tables (and class ids through the ancestors' tables).
  FByteCode->AddPushPointer(ClassContext(e.ClassIndex()).GetVirtualMethodTable());
  PushExpression(*e.Argument());
  FByteCode->AddFunction(fnCast, 2, tyObject, tyObject);
}

TByteCodeGenerator::TConstantPtr TByteCodeGenerator::GenerateIsClass(const TIsClassExpression& e) {
  TParamList& params = *FContext.GetParams();
  const int index = params.Find(e.Argument()->Identifier(), {pcParameter});
  auto* param = index < 0 ? nullptr : dynamic_cast<TClassParam*>(&params.GetParam(index));
  if (!param) throw EInternalCompilerError("No class parameter " + e.Argument()->Identifier() + ".");
  TAbstractClassDeclaration* selected = param->Value().ClassDecl();
  const bool inherits = selected && selected->InheritsFrom(&FSource->Classes->GetClass(e.ClassIndex()));
  return std::make_unique<TBoolConstant>(e.Operator() == boBoolNotEqual ? !inherits : inherits);
}

}  // namespace zt
