// The statement half of the byte code generator: sections, blocks, control structures, functions, settings and
// directives. Expressions are in ByteCodeExpressions.cpp.

#include "compiler/bytecode/ByteCodeGenerator.h"

#include <algorithm>
#include <cstddef>

#include "compiler/bytecode/ConstantEvaluator.h"
#include "compiler/FractalVars.h"
#include "compiler/LinkContext.h"
#include "compiler/StorageAllocator.h"
#include "formula/language/ClassDeclarations.h"
#include "formula/language/CompilerConfiguration.h"
#include "formula/language/Constants.h"
#include "formula/ErrorManager.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Functions.h"
#include "platform/AsciiCase.h"

namespace zt {

namespace {

// Everything here moves one shared cursor, FNode, along a flat list in which if, else, endif and
// the like are statements of their own. Link sends each top-level statement to its handler, and
// GenerateSection or GenerateFunction decides which list FByteCode writes to. GenerateBlock then
// picks a method for each statement and stops at a closing keyword, which it leaves for its caller
// to consume. Every method must therefore leave the cursor exactly past what it handled. Storage
// overflow is caught per section or function, while other exceptions end the link.
const TKeywordExpression* AsKeyword(const TExpression& e) {
  return e.Specifier() == esKeyword ? &static_cast<const TKeywordExpression&>(e) : nullptr;
}

bool IsKeyword(const TExpression& e, TKeyword keyword) {
  const TKeywordExpression* k = AsKeyword(e);
  return k && k->Keyword() == keyword;
}

bool IsSectionMarker(const TExpression& e) { return e.Specifier() == esSection; }

// Where a block ends: the next section, or a keyword that belongs to the construct around it.
bool EndsBlock(const TExpression& e) {
  if (IsSectionMarker(e)) return true;
  const TKeywordExpression* k = AsKeyword(e);
  if (!k) return false;
  switch (k->Keyword()) {
    case kwElseIf: case kwElse: case kwEndIf: case kwEndWhile: case kwUntil: case kwEndFunc: return true;
    default: return false;
  }
}

bool IsEndFunc(const TExpression& e) { return IsKeyword(e, kwEndFunc); }

// The record's Terminated flag, which the engine sets to end a calculation.
TMemoryLocation TerminatedLocation() {
  return {static_cast<std::intptr_t>(offsetof(TCommonFractalVars, Terminated)), msFractalVars, {}};
}

// A bool-expression section leaves the iteration loop when its value is false, by its last jump, which the
// per-pixel framing aims; the code generator ends the code in that jump even when the value is known.
void EndBoolSection(TByteCodeList& code) { code.AddConditionalJump(kNoLabel, kReturnLabel); }

}  // namespace

// FSectionCode is constructed after FByteCode, but only its address is stored here. Outside a
// function FByteCode points to this list.
TByteCodeGenerator::TByteCodeGenerator(ICodeGeneratorContext& context)
    : FByteCode(&FSectionCode), FContext(context) {}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full definitions.
TByteCodeGenerator::~TByteCodeGenerator() = default;

void TByteCodeGenerator::Link(const TByteCodeSource& source) {
  if (!source.Statements) return;
  // Runs on normal return and on an exception alike, so no pointer into the source outlives the
  // call. FEvaluator is deliberately not in the list.
  struct TEndOfLink {
    TByteCodeGenerator& G;
    ~TEndOfLink() {
      G.FFunctionAllocator.reset();
      G.FFunctionDecl = nullptr;
      G.FByteCode = &G.FSectionCode;
      G.FSectionCode.Clear();
      G.FNode = nullptr;
      G.FStatement = nullptr;
      G.FSource = nullptr;
      G.FClassContexts.clear();
    }
  } endOfLink{*this};

  FSource = &source;
  FDebugMode = false;
  FBoolLabels = {};
  FContext.GetInstanceAllocator()->Initialize(source.Variables, -1);
  // One empty slot per class index; without a class list the vector is empty.
  FClassContexts.assign(static_cast<std::size_t>(source.Classes ? source.Classes->Count() : 0), nullptr);
  // The evaluator and its executable block serve every link of this generator; only a new precision needs a new
  // one (its record, storage layout and code generator are made for one).
  const TFloatConfiguration& floatConfig = *FContext.GetFloatConfig();
  if (!FEvaluator || FEvaluatorPrecision != floatConfig.Precision()) {
    // The old evaluator is destroyed before its successor is built. If construction throws,
    // FEvaluator stays null and the next link tries again.
    FEvaluator.reset();
    FEvaluator = std::make_unique<TConstantEvaluator>(floatConfig);
    FEvaluatorPrecision = floatConfig.Precision();
  }
  if (source.ThisClass) ReplayAncestorFields(*source.ThisClass);
  FNode = source.Statements->First();
  // Current dereferences the node's expression, so a first node without one has to be stepped
  // over.
  if (FNode && !FNode->Expression()) Advance();
  while (FNode) {
    TExpression& e = Current();
    if (e.Specifier() == esDirective) {
      ProcessDirective(static_cast<const TDirectiveExpression&>(e));
      Advance();
    } else if (e.Specifier() == esSetting) {
      GenerateSetting(static_cast<TSettingExpression&>(e));
      Advance();
    } else if (IsSectionMarker(e)) {
      GenerateSection();
    } else {
      throw EInternalCompilerError("A statement stands outside every section.");
    }
  }
}

void TByteCodeGenerator::GenerateSection() {
  const TFormulaSection& section = *static_cast<const TSectionExpression&>(Current()).Section();
  FIsZIndirect = section.IsZIndirect();
  Advance();
  FSectionCode.Clear();
  // An indirect z overrides the section's wish to keep z in registers.
  FSectionCode.SetKeepsZInRegisters(section.KeepsZInRegisters() && !FIsZIndirect);
  TStorageAllocator& instance = *FContext.GetInstanceAllocator();
  // After an earlier overflow of the instance data the statements are passed over without another
  // message. The section is still linked below, with empty code.
  if (instance.IsStorageExceeded()) {
    SkipTo(IsSectionMarker);
  } else {
    try {
      // A bool section consists of one expression. An empty one gets no code, not even the closing
      // jump.
      if (section.SectionType() == stBoolExpr) {
        if (FNode && !IsSectionMarker(Current())) {
          FStatement = &Current();
          PushExpression(Current());
          Advance();
          EndBoolSection(FSectionCode);
        }
      } else {
        GenerateBlock();
      }
      // Inside the try, so that an overflow found while allocating is handled like one found while
      // generating.
      instance.AllocateItems();
    } catch (const EStorageExceeded& error) {
      ReportStorageExceeded(error);
      // The exception can leave the cursor anywhere in the section; moving to the next marker lets
      // Link continue there, and the half-written code is dropped.
      SkipTo(IsSectionMarker);
      FSectionCode.Clear();
    }
  }
  FContext.LinkSection(section.Identifier(), FSectionCode);
}

void TByteCodeGenerator::ProcessDirective(const TDirectiveExpression& directive) {
  // Directives with another identifier are ignored. The mode carries over from section to section
  // until the next DEBUG directive, and Link starts with it off.
  if (SameTextAscii(directive.Identifier(), "DEBUG")) FDebugMode = directive.Action() == daDefine;
}

void TByteCodeGenerator::GenerateSetting(TSettingExpression& setting) {
  // Settings take effect at compile time, so the expression must fold. A null result means code
  // was written instead, and the link is given up.
  TConstantPtr value = GenerateExpression(*setting.Expression(), true);
  if (!value) throw EInternalCompilerError("The value of the setting " + setting.Setting() + " is not constant.");
  setting.Execute(*FContext.GetSettingContext(), *value);
}

void TByteCodeGenerator::SetArrayDimensions(const TArrayInitExpression& init) {
  const TVariableStorage& variable = *init.Variable();
  if (variable.Flags().Contains(vfDynamicArray)) return;
  // A local variable belongs to the function's frame only while a function is being generated;
  // otherwise its size goes to the instance data.
  TStorageAllocator& allocator =
      variable.Scope() == vsLocal && FFunctionAllocator ? *FFunctionAllocator : *FContext.GetInstanceAllocator();
  const TVariableExpression& declaration = *init.Declaration();
  for (int i = 0; i < declaration.Count(); ++i) {
    TConstantPtr size = GenerateExpression(*declaration.GetArgument(i), true);
    // The cast gives null both for a missing constant and for one that is not an integer, so one
    // test covers both. The pointer borrows from size, which must stay alive until the value is
    // read.
    const auto* count = dynamic_cast<const TIntConstant*>(size.get());
    if (!count) throw EInternalCompilerError("An array dimension of " + variable.Identifier() + " is not constant.");
    // Each dimension has at least one element: 5 stays 5, while 0 or -3 becomes 1.
    allocator.SetVariableDimension(variable.Index(), i, std::max(count->Value(), 1));
  }
}

void TByteCodeGenerator::GenerateBlock() {
  while (FNode && !EndsBlock(Current())) {
    const TExpression& e = Current();
    if (IsKeyword(e, kwIf)) {
      GenerateIf();
    } else if (IsKeyword(e, kwWhile)) {
      GenerateWhile();
    } else if (IsKeyword(e, kwRepeat)) {
      GenerateRepeat();
    } else if (e.Specifier() == esFunctionDecl) {
      GenerateFunction(*static_cast<const TFunctionDeclExpression&>(e).Declaration());
    } else {
      GenerateStatement();
    }
  }
}

void TByteCodeGenerator::GenerateStatement() {
  TExpression& e = Current();
  FStatement = &e;
  FByteCode->AddStatement(e.Position());
  switch (e.Specifier()) {
    case esDirective: ProcessDirective(static_cast<const TDirectiveExpression&>(e)); break;
    case esArrayInit: SetArrayDimensions(static_cast<const TArrayInitExpression&>(e)); break;
    case esSetting: GenerateSetting(static_cast<TSettingExpression&>(e)); break;
    default:
      // An expression statement discards its result, so one that folds to a constant writes no
      // code.
      if (IsKeyword(e, kwReturn))
        GenerateReturn(static_cast<const TKeywordExpression&>(e));
      else
        GenerateExpression(e, false);
  }
  FByteCode->CheckStackEmpty();
  Advance();
}

void TByteCodeGenerator::GenerateIf() {
  TByteCodeList& code = *FByteCode;
  const std::int32_t thenLabel = code.RegisterLabel();
  const std::int32_t elseLabel = code.RegisterLabel();
  const TKeywordExpression& statement = static_cast<const TKeywordExpression&>(Current());
  FStatement = &statement;
  code.AddStatement(statement.Position());
  // Both labels are passed in so that a short-circuit condition can jump straight to a branch.
  // What remains on the stack is tested by the conditional jump below.
  TConstantPtr condition = GenerateCondition(*statement.Argument(), thenLabel, elseLabel);
  Advance();
  if (condition) {
    // A known condition needs no jumps. For "if true A elseif c B else C endif" only A is
    // generated, then the cursor moves past the endif. Skipped branches are not processed at all,
    // so their settings, directives and array sizes have no effect.
    if (static_cast<const TBoolConstant&>(*condition).Value()) {
      GenerateBlock();
      SkipBranch(false);
      Advance();  // past the endif
    } else {
      SkipBranch(true);
      GenerateElsePart();
    }
    return;
  }
  // False jumps to the else part, true falls through. Without an else part, elseLabel and endLabel
  // end up at the same place.
  code.AddConditionalJump(kNoLabel, elseLabel);
  code.DefineLabel(thenLabel);
  GenerateBlock();
  const std::int32_t endLabel = code.RegisterLabel();
  code.AddJump(endLabel);
  code.DefineLabel(elseLabel);
  GenerateElsePart();
  code.DefineLabel(endLabel);
}

void TByteCodeGenerator::GenerateElsePart() {
  if (!FNode) return;
  if (AtKeyword(kwElseIf)) {
    GenerateIf();  // an elseif is an if nested in the else part, sharing the endif
  } else if (AtKeyword(kwElse)) {
    Advance();
    GenerateBlock();
    Advance();  // past the endif
  } else if (AtKeyword(kwEndIf)) {
    Advance();
  }
}

// The test is placed after the body and entered by a jump, so the body may run zero times. With a
// condition true once, the order is test, body, Terminated check, test, exit. The condition is
// fetched before the cursor moves because its code is written last.
void TByteCodeGenerator::GenerateWhile() {
  TByteCodeList& code = *FByteCode;
  const TExpression& condition = *static_cast<const TKeywordExpression&>(Current()).Argument();
  Advance();
  const std::int32_t testLabel = code.RegisterLabel();
  code.AddJump(testLabel);
  const std::int32_t bodyLabel = code.RegisterLabel();
  code.DefineLabel(bodyLabel);
  GenerateBlock();
  Advance();  // past the endwhile
  // A running loop ends early when the engine sets Terminated, checked once per pass.
  const std::int32_t exitLabel = code.RegisterLabel();
  code.AddPush(tyBool, TerminatedLocation());
  code.AddConditionalJump(exitLabel, kNoLabel);
  code.DefineLabel(testLabel);
  // Unlike in an if, a constant condition is pushed as a value, because the jump that follows
  // needs one on the stack.
  if (TConstantPtr value = GenerateCondition(condition, bodyLabel, exitLabel)) PushConstant(std::move(value));
  code.AddConditionalJump(bodyLabel, kNoLabel);
  code.DefineLabel(exitLabel);
}

// The body comes first and so runs at least once. The labels are the reverse of a while loop's: a
// true condition leaves, a false one goes back to the body.
void TByteCodeGenerator::GenerateRepeat() {
  TByteCodeList& code = *FByteCode;
  const std::int32_t bodyLabel = code.RegisterLabel();
  const std::int32_t exitLabel = code.RegisterLabel();
  code.DefineLabel(bodyLabel);
  Advance();
  GenerateBlock();
  code.AddPush(tyBool, TerminatedLocation());
  code.AddConditionalJump(exitLabel, kNoLabel);
  const TKeywordExpression& until = static_cast<const TKeywordExpression&>(Current());
  // Set again because the body's statements have changed it.
  FStatement = &until;
  code.AddStatement(until.Position());
  if (TConstantPtr value = GenerateCondition(*until.Argument(), exitLabel, bodyLabel)) PushConstant(std::move(value));
  Advance();
  code.AddConditionalJump(kNoLabel, bodyLabel);
  code.DefineLabel(exitLabel);
}

void TByteCodeGenerator::GenerateReturn(const TKeywordExpression& statement) {
  // The value stays on the stack across the jump; a return without an argument only jumps.
  if (statement.Argument()) PushExpression(*statement.Argument());
  FByteCode->AddJump(kReturnLabel);
}

void TByteCodeGenerator::GenerateFunction(TFunctionDeclaration& decl) {
  FFunctionDecl = &decl;
  Advance();
  FFunctionAllocator = std::make_unique<TStorageAllocator>(*FContext.GetFloatConfig());
  FFunctionAllocator->Initialize(&decl.Variables(), decl.ArgumentCount());
  // A function can be declared in the middle of a section, so it gets its own list and the
  // section's unfinished code stays untouched.
  TByteCodeList functionCode;
  FByteCode = &functionCode;
  // Declared after functionCode and therefore destroyed before it, so FByteCode never points to a
  // dead list. The frame allocator also lives until LinkFunction has used it.
  struct TRestore {
    TByteCodeGenerator& G;
    ~TRestore() {
      G.FByteCode = &G.FSectionCode;
      G.FFunctionAllocator.reset();
      G.FFunctionDecl = nullptr;
    }
  } restore{*this};

  TStorageAllocator& instance = *FContext.GetInstanceAllocator();
  if (instance.IsStorageExceeded()) {
    SkipTo(IsEndFunc);
  } else {
    try {
      GenerateBlock();
      instance.AllocateItems();
      FFunctionAllocator->AllocateItems();
    } catch (const EStorageExceeded& error) {
      ReportStorageExceeded(error);
      SkipTo(IsEndFunc);
      functionCode.Clear();
    }
  }
  // All paths above stop at the endfunc, whether the body was generated or skipped.
  Advance();  // past the endfunc
  FContext.LinkFunction(decl.Index(), functionCode, *FFunctionAllocator);
}

void TByteCodeGenerator::Advance() {
  // Always leaves the current node, so FNode must not be null on entry; it becomes null at the end
  // of the list.
  do {
    FNode = FNode->Next();
  } while (FNode && !FNode->Expression());
}

// Call it with the cursor already past the if being skipped, or that if would be counted as
// nested. In "if b X else Y endif else", the inner if raises depth to 1, its else is ignored, its
// endif brings depth back to 0, and the last else stops the search.
void TByteCodeGenerator::SkipBranch(bool stopAtElse) {
  int depth = 0;
  while (FNode) {
    const TExpression& e = Current();
    if (IsKeyword(e, kwIf)) {
      ++depth;
    } else if (IsKeyword(e, kwEndIf)) {
      if (depth == 0) return;
      --depth;
    } else if (depth == 0 && stopAtElse && (IsKeyword(e, kwElseIf) || IsKeyword(e, kwElse))) {
      return;
    }
    Advance();
  }
}

void TByteCodeGenerator::SkipTo(bool (*isEnd)(const TExpression&)) {
  while (FNode && !isEnd(Current())) Advance();
}

void TByteCodeGenerator::ReportStorageExceeded(const EStorageExceeded& error) {
  // Needs FSource, so it works only during Link.
  ErrorManager().ReportRunTimeMessage(nullptr, FSource->FileName, error.Position(), TRunTimeError::reStorageExceeded);
}

bool TByteCodeGenerator::AtKeyword(TKeyword keyword) const { return FNode && IsKeyword(Current(), keyword); }

// Requires a node that holds an expression; callers test FNode first where the list may have
// ended.
TExpression& TByteCodeGenerator::Current() const { return *FNode->Expression(); }

}  // namespace zt
