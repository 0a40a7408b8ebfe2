#pragma once
// TByteCodeGenerator walks the checked statements of a parsed entry and writes byte code: one list per section and
// one per formula function, each handed to the back end (ICodeGeneratorContext::LinkSection, LinkFunction) as soon
// as it is complete. On the way it folds every operation whose operands are constants by running it
// (TConstantEvaluator), compiles parameter values and location constants into the code, places predefined symbols
// in the per-pixel record, lays out arrays, turns conditions into jumps with short-circuit evaluation and rewrites
// multiplications, divisions and powers by small constants into cheaper operations. Debug checks (array bounds,
// incompatible arrays, print) are written only while "DEBUG" is defined.
//
// Generating an expression either writes code that leaves its value on the stack, or writes nothing and returns
// the value as a constant that the caller owns.
//
// The generator belongs to its back end and reads the entry only while Link runs; it owns the evaluator and a
// function's frame layout only for that time. Compiling thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/bytecode/ByteCode.h"

namespace zt {

class EStorageExceeded;
class ICodeGeneratorContext;
class TArrayInitExpression;
class TBinaryOperatorExpression;
class TBuiltInFunctionExpression;
class TCompilerConfiguration;
class TConstant;
class TConstantEvaluator;
class TDirectiveExpression;
class TExpression;
class TExpressionList;
class TExpressionNode;
class TFunctionCallExpression;
class TFunctionDeclaration;
class TFunctionList;
class TKeywordExpression;
class TSettingExpression;
class TStorageAllocator;
class TStorageExpression;
class TVariableList;
class TCompoundExpression;
class TCastExpression;
class TClassDeclaration;
class TClassDeclarationList;
class TIsClassExpression;
class TNewExpression;
class ICodeLinkContext;
enum TKeyword : std::uint8_t;
enum TPredefined : std::uint8_t;

// What one link generates code for: the statements of the parsed entry, its variables and functions, the
// configuration of its kind (which predefined symbols fold to constants) and its file name (where run-time errors
// and storage overflows are reported).
struct TByteCodeSource {
  const TExpressionList* Statements = nullptr;
  const TVariableList* Variables = nullptr;
  const TFunctionList* Functions = nullptr;
  const TCompilerConfiguration* Configuration = nullptr;
  std::string FileName;
  // For a class: the class compiled (its ancestors' fields are laid out first), nil for a formula.
  TClassDeclaration* ThisClass = nullptr;
  // The classes the entry uses; class indexes of the checked tree point into it.
  TClassDeclarationList* Classes = nullptr;
};

class TByteCodeGenerator {
 public:
  explicit TByteCodeGenerator(ICodeGeneratorContext& context);
  TByteCodeGenerator(const TByteCodeGenerator&) = delete;
  TByteCodeGenerator& operator=(const TByteCodeGenerator&) = delete;
  ~TByteCodeGenerator();

  // Generates every section and function of the entry. The instance allocator of the context is initialised with
  // the entry's variables; a storage overflow is reported as a run-time message and leaves the sections and
  // functions it hits empty. Any other failure escapes.
  void Link(const TByteCodeSource& source);

 private:
  friend class TBinOpGenerator;
  using TConstantPtr = std::unique_ptr<TConstant>;
  // Jump targets of the condition being generated, indexed by the outcome; kNoLabel: the value goes on the stack.
  struct TBoolLabels {
    std::int32_t Label[2] = {kNoLabel, kNoLabel};
  };

  // Statements (ByteCodeGenerator.cpp).
  void GenerateSection();
  void ProcessDirective(const TDirectiveExpression& directive);
  void GenerateSetting(TSettingExpression& setting);
  void SetArrayDimensions(const TArrayInitExpression& init);
  void GenerateBlock();
  void GenerateStatement();
  void GenerateIf();
  void GenerateElsePart();
  void GenerateWhile();
  void GenerateRepeat();
  void GenerateReturn(const TKeywordExpression& statement);
  void GenerateFunction(TFunctionDeclaration& decl);
  // Moves to the next node that holds a statement.
  void Advance();
  // Skips what follows up to this level's elseif, else or endif (stopAtElse) or up to its endif, nested ifs
  // counted; stops at that keyword.
  void SkipBranch(bool stopAtElse);
  void SkipTo(bool (*isEnd)(const TExpression&));
  void ReportStorageExceeded(const EStorageExceeded& error);
  // The keyword of the current statement when it is one of the given kind.
  bool AtKeyword(TKeyword keyword) const;
  TExpression& Current() const;

  // Expressions (ByteCodeExpressions.cpp).
  TConstantPtr GenerateExpression(const TExpression& e, bool wantResult);
  TConstantPtr GenerateCondition(const TExpression& e, std::int32_t trueLabel, std::int32_t falseLabel);
  // Generates e and makes sure its value is on the stack.
  void PushExpression(const TExpression& e);
  void PushConstant(TConstantPtr constant);
  TConstantPtr GenerateParameter(const std::string& name);
  TConstantPtr GeneratePredefined(TPredefined predefined, TVariableType type, TByteCodeMemOp memOp);
  TMemoryLocation PredefinedLocation(TPredefined predefined);
  void GenerateStorage(const TStorageExpression& e, TByteCodeMemOp memOp);
  // The variable's own place: the function frame for locals, else the instance data.
  TMemoryLocation VariableBase(const TStorageExpression& e);
  TStorageAllocator& VariableAllocator(const TStorageExpression& e);
  TConstantPtr GenerateAssignment(const TBinaryOperatorExpression& e, bool wantResult);
  void CopyArray(const TBinaryOperatorExpression& e, const TExpression& destination, const TExpression& source);
  TConstantPtr GenerateShortCircuit(const TBinaryOperatorExpression& e);
  TConstantPtr GenerateBinaryOperator(const TBinaryOperatorExpression& e);
  TConstantPtr GenerateBuiltIn(TUserFunction function, const TCompoundExpression& e);
  bool PushFloatPart(const TExpression& argument, bool imaginary);
  void GeneratePrint(const TCompoundExpression& e);
  TConstantPtr GenerateSelect(const TCompoundExpression& e);
  void GenerateCall(const TFunctionCallExpression& e, TByteCodeCallFlags flags);

  // Classes and objects (ByteCodeClasses.cpp).
  // The link context of class ClassIndex of the entry's class list, asked once per link.
  ICodeLinkContext& ClassContext(int classIndex);
  // The array sizes and settings of the ancestors' field declarations, the oldest ancestor first.
  void ReplayAncestorFields(TClassDeclaration& thisClass);
  TConstantPtr GenerateMember(const TBinaryOperatorExpression& e);
  void GenerateNew(const TNewExpression& e);
  void GenerateCast(const TCastExpression& e);
  TConstantPtr GenerateIsClass(const TIsClassExpression& e);

  TBoolLabels FBoolLabels;
  TByteCodeList* FByteCode;
  std::vector<ICodeLinkContext*> FClassContexts;  // per class index, nil until asked  // the list being written: FSectionCode, or a function's own
  TByteCodeList FSectionCode;
  ICodeGeneratorContext& FContext;
  bool FDebugMode = false;
  std::unique_ptr<TConstantEvaluator> FEvaluator;  // kept from link to link
  TFloatPrecision FEvaluatorPrecision = fpDouble;
  std::unique_ptr<TStorageAllocator> FFunctionAllocator;
  TFunctionDeclaration* FFunctionDecl = nullptr;
  bool FIsZIndirect = false;
  const TExpressionNode* FNode = nullptr;
  const TExpression* FStatement = nullptr;  // of the statement being generated, for print's position
  const TByteCodeSource* FSource = nullptr;
};

}  // namespace zt
