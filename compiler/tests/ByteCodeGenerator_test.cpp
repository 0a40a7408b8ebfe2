/*
 * Checks the byte code generated for small hand-built statement lists by comparing it with a
 * readable listing. TEntry owns the variables and statements of one entry, and TRecordingBackEnd
 * stands in for the back end: its Link runs the generator, which calls back with finished code
 * that is turned into text at once. Binary operators show their right operand pushed first, so the
 * left one is on top of the stack. Label numbers and temporaries are part of the expected text, so
 * a change in the order in which the generator creates them breaks these tests even where the code
 * stays equivalent.
 */
#include "compiler/bytecode/ByteCodeGenerator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/FormulaConstants.h"
#include "compiler/FractalVars.h"
#include "compiler/LinkContext.h"
#include "compiler/StorageAllocator.h"
#include "compiler/tests/support/CheckedTrees.h"
#include "formula/language/CompilerConfiguration.h"
#include "formula/language/Constants.h"
#include "formula/ErrorManager.h"
#include "formula/language/ExpressionList.h"
#include "formula/language/FloatConfiguration.h"
#include "formula/language/Functions.h"
#include "formula/parameters/Params.h"

namespace zt {
namespace {

using testing::At;
using testing::Bool;
using testing::Call;
using testing::Float;
using testing::Int;
using testing::Keyword;
using testing::Op;

TExpressionPtr Assign(TExpressionPtr left, TExpressionPtr right) {
  // The type is read before left is moved away; within the call below the order of evaluating
  // arguments is not fixed, and left could already be empty.
  const TVariableType type = left->ReturnType();
  return Op(boAssign, std::move(left), std::move(right), type);
}

// An entry: its variables and its statement list, opened by one section (a code section "LOOP" unless given).
class TEntry {
 public:
  // The section expression has to be the first statement, because it opens the section that the
  // following statements are generated into.
  explicit TEntry(TSectionType type = stCode) : FSection("LOOP", type) {
    Add(std::make_unique<TSectionExpression>(At(1), &FSection));
  }

  // The list takes ownership of the variable, but the object does not move, so the returned
  // reference stays good. The order of the calls fixes the index by which tests later ask for an
  // offset: the first variable is 0.
  TVariableStorage& Var(const std::string& name, TVariableType type, int dimensions = 0,
                        TVariableFlags flags = {}) {
    auto v = std::make_unique<TVariableStorage>(name, At(1), type);
    v->SetDimensionCount(dimensions);
    v->SetFlags(flags);
    TVariableStorage& result = *v;
    Variables.Add(std::move(v));
    return result;
  }
  // The index expressions are moved into the new node, so a vector of them serves one reference,
  // and each use of a variable needs its own call.
  TExpressionPtr Ref(TVariableStorage& v, std::vector<TExpressionPtr> indexes = {}) {
    auto e = std::make_unique<TStorageExpression>(At(1), &v, -1);
    for (auto& i : indexes) e->AddArgument(std::move(i));
    return e;
  }
  // The dimensions of a static array, written where it is declared.
  void Dimension(TVariableStorage& v, std::vector<std::int32_t> sizes) {
    // The sizes become the arguments of a declaration expression, and the array statement ties
    // that declaration to the variable. It must be added before the statements that use the
    // array's elements.
    auto declaration = std::make_unique<TVariableExpression>(At(1), v.Identifier());
    for (std::int32_t size : sizes) declaration->AddArgument(Int(size));
    Add(std::make_unique<TArrayInitExpression>(std::move(declaration), &v));
  }
  void Add(TExpressionPtr statement) { Statements.AddEnd(std::move(statement)); }
  void Directive(TDirectiveAction action, const std::string& name) {
    Add(std::make_unique<TDirectiveExpression>(At(1), action, name));
  }

  TVariableList Variables;
  TExpressionList Statements;

 private:
  TFormulaSection FSection;
};

// ---- The back end's side, recording listings ----

class TRecordingBackEnd : public ICodeGeneratorContext {
 public:
  // Instance and Pool are constructed from Config, so Config must stay declared in front of them.
  // The queries below that answer nil fit entries without a class, an ancestor or a front end.
  TRecordingBackEnd() : Instance(Config), Pool(Config), Params(nullptr) {}

  void FixupExternalRef(std::uint8_t*, std::uint8_t*, const TExternalRef&) override {}
  ICodeLinkContext* Ancestor() override { return nullptr; }
  TStorageAllocator* GetInstanceAllocator() override { return &Instance; }
  const TClassDeclaration* GetThisClass() override { return nullptr; }
  void* const* GetVirtualMethodTable() override { return nullptr; }
  ICodeLinkContext* GetClassContext(const TClassDeclaration*) override { return nullptr; }
  ICodeLinkContext* GetClassParamContext(const std::string&) override { return nullptr; }
  TConstantAllocator* GetConstantAllocator() override { return &Pool; }
  TFormulaConstants* GetConstants() override { return &Constants; }
  ISettingExpressionContext* GetSettingContext() override { return nullptr; }
  const TFloatConfiguration* GetFloatConfig() override { return &Config; }
  ICompilerFrontEnd* GetFrontEnd() override { return nullptr; }
  TParamList* GetParams() override { return &Params; }
  // The code is converted to text during the callback, so nothing here refers to the generator's
  // list after it returns.
  void LinkFunction(std::int32_t index, TByteCodeList& code, TStorageAllocator&) override {
    Functions[index] = Listing(code);
  }
  void LinkSection(const std::string& identifier, TByteCodeList& code) override { Sections[identifier] = Listing(code); }

  std::string Link(TEntry& entry) {
    // Must be set before the generator runs, since the callbacks turn offsets into names through
    // this entry's variables.
    FEntry = &entry;
    TByteCodeGenerator generator(*this);
    generator.Link({&entry.Statements, &entry.Variables, nullptr, nullptr, "test.zfm"});
    // Indexing a map adds an absent key, so a LOOP section that was not linked shows up as an
    // empty listing and not as an error.
    return Sections["LOOP"];
  }

  TFloatConfiguration Config;
  TStorageAllocator Instance;
  TConstantAllocator Pool;
  TFormulaConstants Constants;
  TParamList Params;
  std::map<std::string, std::string> Sections;
  std::map<std::int32_t, std::string> Functions;

 private:
  // One instruction per item, "; " between them; variables by name, pooled constants by value, statement marks
  // left out.
  std::string Listing(const TByteCodeList& code) {
    std::string text;
    for (std::int32_t i = 0; i < code.Count(); ++i) {
      const TByteCodeInstruction& ins = code.Instructions(i);
      if (ins.OpCode == bcoStatement) continue;
      if (!text.empty()) text += "; ";
      text += Instruction(ins);
    }
    return text;
  }
  std::string Location(const TByteCodeInstruction& ins) {
    const TMemoryLocation& m = ins.Location;
    std::string where;
    switch (m.Segment) {
      case msGlobalData:
        if (ins.DataType == tyFloat) {
          double value;
          // For global data the offset is the constant's address itself, so the value is read
          // through it while the constant pool is still alive. The format %g prints 0.25 as "0.25"
          // and 2.0 as "2".
          std::memcpy(&value, reinterpret_cast<const void*>(m.Offset), sizeof value);
          char buffer[32];
          std::snprintf(buffer, sizeof buffer, "%g", value);
          return buffer;
        }
        return "const";
      case msInstanceData:
        where = "@" + std::to_string(m.Offset);
        // An offset that is the start of a variable prints as its name; otherwise the number after
        // the @ stays, as for a temporary or an array element past the first. Element 0 of an
        // array therefore reads like the array itself.
        for (std::int32_t v = 0; v < FEntry->Variables.Count(); ++v) {
          if (Instance.GetVariableOffset(v) == m.Offset) where = FEntry->Variables.GetVariable(v).Identifier();
        }
        break;
      case msFractalVars:
        where = m.Offset == static_cast<std::intptr_t>(offsetof(TCommonFractalVars, Terminated))
                    ? "Terminated"
                    : "fv+" + std::to_string(m.Offset);
        break;
      case msLocalData: where = "local" + std::to_string(m.Offset); break;
      case msIndirect: where = "[" + std::to_string(m.Offset) + "]"; break;
    }
    // Marks an access that adds an index from the stack to the fixed offset.
    if (m.Access.Contains(maIndexed)) where += "[i]";
    return where;
  }
  std::string Instruction(const TByteCodeInstruction& ins) {
    // Indexed by the numeric value of TVariableType, so the names must keep that enum's order; a
    // type beyond the list prints as its number.
    static const char* const kTypes[] = {"complex", "float", "int",   "bool",  "array", "string",
                                         "color",   "class", "object", "pointer", "int64"};
    auto type = [&](TVariableType t) {
      const auto i = static_cast<std::size_t>(t);
      return i < std::size(kTypes) ? std::string(kTypes[i]) : std::to_string(i);
    };
    // A dash stands for no jump: on that outcome of a conditional jump, execution runs on into the
    // next instruction.
    auto label = [](std::int32_t l) { return l == kNoLabel ? std::string("-") : "L" + std::to_string(l); };
    switch (ins.OpCode) {
      case bcoPush: return "push " + type(ins.DataType) + " " + Location(ins);
      case bcoPushRef: return "ref " + Location(ins);
      case bcoPop: return "pop " + type(ins.DataType) + " " + Location(ins);
      case bcoSaveTop: return "save " + type(ins.DataType) + " " + Location(ins);
      case bcoPushInt: return "int " + std::to_string(ins.IntValue);
      case bcoPushBool: return ins.BoolValue ? "true" : "false";
      case bcoPushPointer: return "pointer";
      case bcoPushString: return std::string("string ") + ins.StringValue;
      case bcoRemove: return "remove";
      case bcoBinaryOperator: {
        // The position in the list is the operator's number, so a change to TBinaryOperator has to
        // be followed here.
        static const char* const kOps[] = {"", "", "+", "-", "*", "/", "^", "=", "%", "==", "!=", "<", "<=", ">",
                                           ">=", "&&", "||", ".", ","};
        return kOps[ins.BinOp];
      }
      case bcoUnaryOperator: return ins.UnOp == uoNegate ? "neg" : ins.UnOp == uoBoolNot ? "not" : "sqrmod";
      case bcoFunction: {
        switch (ins.FnOp) {
          case fnSqr: return "sqr";
          case fnRecip: return "recip";
          case fnMul2: return "mul2";
          case fnPow3: return "pow3";
          case fnPow4: return "pow4";
          case fnPrint: return "print";
          case fnToComplex: return "tocomplex";
          case fnMul_i: return "mul_i";
          case fnMul_mi: return "mul_mi";
          default: return "fn" + std::to_string(ins.FnOp);
        }
      }
      // The return label is tested first because it is a special value and not one of the numbered
      // labels.
      case bcoJump: return ins.JumpLabel == kReturnLabel ? "return" : "jump " + label(ins.JumpLabel);
      case bcoConditionalJump: return "cjump " + label(ins.TrueLabel) + " " + label(ins.FalseLabel);
      case bcoLabel: return label(ins.LabelIndex) + ":";
      case bcoCheckArrayBounds:
        return "bounds " + std::to_string(ins.CheckArraySize) + (ins.CheckDebug ? " debug" : "");
      case bcoRunTimeError: return "error " + std::string(RunTimeErrorText(ins.ErrorCode));
      case bcoPrintEnd: return "printend";
      case bcoMemCopy: return "memcopy " + std::to_string(ins.MemCount);
      case bcoFloatCopy: return "floatcopy " + std::to_string(ins.MemCount);
      case bcoCall: return "call";
      default: return "op" + std::to_string(ins.OpCode);
    }
  }

  // Borrowed from the caller of Link, which keeps the entry alive while the listing is made.
  TEntry* FEntry = nullptr;
};

// Multiplications, divisions and powers by small constants, and folding of constant operands.
TEST(ByteCodeGenerator, StrengthReductionAndFolding) {
  // Expected holds the complete section, so a case also fails on an extra instruction.
  // ConstantLeft chooses the side of the constant, which matters for the operators that do not
  // commute and for the push order of the others.
  struct TCase {
    const char* Name;
    TBinaryOperator Op;
    bool ConstantLeft;
    const char* Constant;
    const char* Expected;
  };
  // A factor of 0 removes even the push of x, and dividing by 4 becomes multiplying by 0.25, while
  // 3 and 0.5 have no shorter form and keep the general operator. In the x-1 row the 1 is pushed
  // first because it is the right operand.
  const TCase cases[] = {
      {"x*0", boMultiply, false, "0", "push float 0; pop float y"},
      {"0*x", boMultiply, true, "0", "push float 0; pop float y"},
      {"x*1", boMultiply, false, "1", "push float x; pop float y"},
      {"x*-1", boMultiply, false, "-1", "push float x; neg; pop float y"},
      {"x*2", boMultiply, false, "2", "push float x; mul2; pop float y"},
      {"x*3", boMultiply, false, "3", "push float 3; push float x; *; pop float y"},
      {"3*x", boMultiply, true, "3", "push float x; push float 3; *; pop float y"},
      {"x^2", boPower, false, "2", "push float x; sqr; pop float y"},
      {"x^3", boPower, false, "3", "push float x; pow3; pop float y"},
      {"x^0", boPower, false, "0", "push float 1; pop float y"},
      {"x^-1", boPower, false, "-1", "push float x; recip; pop float y"},
      {"x^0.5", boPower, false, "0.5", "push float 0.5; push float x; ^; pop float y"},
      {"x/4", boDivide, false, "4", "push float 0.25; push float x; *; pop float y"},
      {"1/x", boDivide, true, "1", "push float x; recip; pop float y"},
      {"-1/x", boDivide, true, "-1", "push float x; recip; neg; pop float y"},
      {"x-1", boSubtract, false, "1", "push float 1; push float x; -; pop float y"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TEntry entry;
    TVariableStorage& x = entry.Var("x", tyFloat);
    TVariableStorage& y = entry.Var("y", tyFloat);
    // Both operands are built before the side is chosen, and the conditional below evaluates one
    // branch, so each is moved once.
    TExpressionPtr variable = entry.Ref(x), constant = Float(c.Constant);
    entry.Add(Assign(entry.Ref(y), c.ConstantLeft ? Op(c.Op, std::move(constant), std::move(variable), tyFloat)
                                                  : Op(c.Op, std::move(variable), std::move(constant), tyFloat)));
    // A new back end for every case starts with empty storage, constants and sections, so no case
    // sees another's results.
    TRecordingBackEnd backEnd;
    EXPECT_EQ(backEnd.Link(entry), c.Expected);
  }

  // With complex constants: a float operand is converted to complex first where the reduction needs a complex value.
  struct TComplexCase {
    const char* Name;
    TBinaryOperator Op;
    bool ConstantLeft;
    TVariableType OtherType;
    const char* Constant;
    const char* Expected;
  };
  // The target y is complex throughout. A float x times (1,0) still needs the conversion although
  // the multiplication vanishes, and multiplying by (0,1) or (0,-1) turns into a rotation without
  // loading a constant.
  const TComplexCase complexCases[] = {
      {"x*(2,0)", boMultiply, false, tyFloat, "(2,0)", "push float x; tocomplex; mul2; pop complex y"},
      {"x*(1,0)", boMultiply, false, tyFloat, "(1,0)", "push float x; tocomplex; pop complex y"},
      {"z*(0,1)", boMultiply, false, tyComplex, "(0,1)", "push complex z; mul_i; pop complex y"},
      {"(0,-1)*z", boMultiply, true, tyComplex, "(0,-1)", "push complex z; mul_mi; pop complex y"},
      {"(1,0)/x", boDivide, true, tyFloat, "(1,0)", "push float x; tocomplex; recip; pop complex y"},
      {"(-1,0)/z", boDivide, true, tyComplex, "(-1,0)", "push complex z; recip; neg; pop complex y"},
      {"z^(2,0)", boPower, false, tyComplex, "(2,0)", "push complex z; sqr; pop complex y"},
  };
  for (const TComplexCase& c : complexCases) {
    SCOPED_TRACE(c.Name);
    TEntry entry;
    // The name follows the type, x for float and z for complex, so that the listing reads like the
    // case's name.
    TVariableStorage& other = entry.Var(c.OtherType == tyFloat ? "x" : "z", c.OtherType);
    TVariableStorage& y = entry.Var("y", tyComplex);
    auto literal = std::make_unique<TComplexLiteral>();
    literal->SetText(c.Constant);
    TExpressionPtr variable = entry.Ref(other);
    TExpressionPtr constant = std::make_unique<TLiteralExpression>(At(1), std::move(literal));
    entry.Add(Assign(entry.Ref(y), c.ConstantLeft ? Op(c.Op, std::move(constant), std::move(variable), tyComplex)
                                                  : Op(c.Op, std::move(variable), std::move(constant), tyComplex)));
    TRecordingBackEnd backEnd;
    EXPECT_EQ(backEnd.Link(entry), c.Expected);
  }

  // ident is its argument, folded or not.
  {
    TEntry identEntry;
    TVariableStorage& x = identEntry.Var("x", tyFloat);
    TVariableStorage& y = identEntry.Var("y", tyFloat);
    std::vector<TExpressionPtr> arguments;
    arguments.push_back(identEntry.Ref(x));
    identEntry.Add(Assign(identEntry.Ref(y), Call(fnIdent, tyFloat, std::move(arguments))));
    std::vector<TExpressionPtr> constant;
    // The second call has a constant argument, which takes the folding path, and must give the
    // same shape of code as the variable does: one push and one pop.
    constant.push_back(Float("2.5"));
    identEntry.Add(Assign(identEntry.Ref(y), Call(fnIdent, tyFloat, std::move(constant))));
    TRecordingBackEnd identBackEnd;
    EXPECT_EQ(identBackEnd.Link(identEntry), "push float x; pop float y; push float 2.5; pop float y");
  }

  // 2 * 3 folds to 6, which is pushed only where the value is needed: here after the statement's other work.
  TEntry entry;
  TVariableStorage& n = entry.Var("n", tyInt);
  // Folding works through nested operators: 2 * 3 gives 6, and 6 + 1 gives the single constant 7.
  entry.Add(Assign(entry.Ref(n), Op(boAdd, Op(boMultiply, Int(2), Int(3), tyInt), Int(1), tyInt)));
  // Nothing uses this product, so it adds no instruction and the expected listing ends with the
  // pop into n.
  entry.Add(Op(boMultiply, Int(2), Int(3), tyInt));
  TRecordingBackEnd backEnd;
  EXPECT_EQ(backEnd.Link(entry), "int 7; pop int n");
}

TEST(ByteCodeGenerator, ConstantConditionsGenerateOneBranch) {
  for (bool condition : {true, false}) {
    SCOPED_TRACE(condition);
    TEntry entry;
    TVariableStorage& y = entry.Var("y", tyInt);
    // The comparison is 1 < 2 or 3 < 2, both known while generating, so neither listing contains a
    // jump or a label.
    entry.Add(Keyword(kwIf, Op(boBoolLess, Int(condition ? 1 : 3), Int(2), tyBool)));
    entry.Add(Assign(entry.Ref(y), Int(1)));
    entry.Add(Keyword(kwIf, Bool(true)));  // nested ifs are skipped whole
    entry.Add(Assign(entry.Ref(y), Int(5)));
    // Closes the inner if. When the outer condition is false, the skipping has to count this pair,
    // or it would stop here and take the following else for the wrong if.
    entry.Add(Keyword(kwEndIf));
    entry.Add(Keyword(kwElse));
    entry.Add(Assign(entry.Ref(y), Int(2)));
    entry.Add(Keyword(kwEndIf));
    // Stands behind the outer endif and so appears in both listings, which shows that generation
    // resumes after the skipped part.
    entry.Add(Assign(entry.Ref(y), Int(3)));
    TRecordingBackEnd backEnd;
    EXPECT_EQ(backEnd.Link(entry), condition ? "int 1; pop int y; int 5; pop int y; int 3; pop int y"
                                             : "int 2; pop int y; int 3; pop int y");
  }
}

// Covers the three ways an "and" is generated: as a condition, as a value, and with a constant on
// the left. The "or" in the last block shows the opposite constant rule.
TEST(ByteCodeGenerator, ShortCircuitAnd) {
  {
    // As a condition: a false left operand jumps straight to the else label (L1).
    TEntry entry;
    TVariableStorage& a = entry.Var("a", tyBool);
    TVariableStorage& b = entry.Var("b", tyBool);
    TVariableStorage& y = entry.Var("y", tyInt);
    entry.Add(Keyword(kwIf, Op(boBoolAnd, entry.Ref(a), entry.Ref(b), tyBool)));
    entry.Add(Assign(entry.Ref(y), Int(1)));
    entry.Add(Keyword(kwElse));
    entry.Add(Assign(entry.Ref(y), Int(2)));
    entry.Add(Keyword(kwEndIf));
    TRecordingBackEnd backEnd;
    // L2 opens the test of b, L0 the then part, L1 the else part and L3 what follows both. A true
    // operand falls through, so with a and b true neither conditional jump is taken, and the jump
    // to L3 passes over the else part.
    EXPECT_EQ(backEnd.Link(entry),
              "push bool a; cjump - L1; L2:; push bool b; cjump - L1; L0:; int 1; pop int y; jump L3; L1:; int 2; "
              "pop int y; L3:");
  }
  {
    // Assigned, the value is materialised: b's value, or false from the short cut.
    TEntry entry;
    TVariableStorage& a = entry.Var("a", tyBool);
    TVariableStorage& b = entry.Var("b", tyBool);
    TVariableStorage& c = entry.Var("c", tyBool);
    entry.Add(Assign(entry.Ref(c), Op(boBoolAnd, entry.Ref(a), entry.Ref(b), tyBool)));
    TRecordingBackEnd backEnd;
    // If a is true, b is pushed and the jump to L2 passes over the false; if a is false, L1 pushes
    // false. Either way one value is on the stack at L2, as the pop into c requires.
    EXPECT_EQ(backEnd.Link(entry), "push bool a; cjump - L1; L0:; push bool b; jump L2; L1:; false; L2:; pop bool c");
  }
  {
    // A constant left operand decides alone, or leaves the right operand as the value.
    TEntry entry;
    TVariableStorage& b = entry.Var("b", tyBool);
    TVariableStorage& c = entry.Var("c", tyBool);
    // With false on the left, "and" is false and b is not even pushed, while "or" has the value of
    // b, which is pushed without any jump.
    entry.Add(Assign(entry.Ref(c), Op(boBoolAnd, Bool(false), entry.Ref(b), tyBool)));
    entry.Add(Assign(entry.Ref(c), Op(boBoolOr, Bool(false), entry.Ref(b), tyBool)));
    TRecordingBackEnd backEnd;
    EXPECT_EQ(backEnd.Link(entry), "false; pop bool c; push bool b; pop bool c");
  }
}

// The loop condition sits behind the body, and the opening jump to L0 makes it the first thing
// tested, so a loop whose condition fails at once does not run its body.
TEST(ByteCodeGenerator, WhileTestsTerminatedAfterEachPass) {
  TEntry entry;
  TVariableStorage& n = entry.Var("n", tyInt);
  entry.Add(Keyword(kwWhile, Op(boBoolLess, entry.Ref(n), Int(10), tyBool)));
  entry.Add(Assign(entry.Ref(n), Op(boAdd, entry.Ref(n), Int(1), tyInt)));
  entry.Add(Keyword(kwEndWhile));
  TRecordingBackEnd backEnd;
  // Starting at n = 9, the test 9 < 10 jumps back to L1 and the body makes n 10. If Terminated is
  // set, control leaves for L2 without testing again; otherwise it runs into L0, where 10 < 10
  // fails and falls out at L2.
  EXPECT_EQ(backEnd.Link(entry),
            "jump L0; L1:; int 1; push int n; +; pop int n; push bool Terminated; cjump L2 -; L0:; int 10; push int n; "
            "<; cjump L1 -; L2:");
}

TEST(ByteCodeGenerator, RepeatAndElseIfChains) {
  {
    TEntry entry;
    TVariableStorage& n = entry.Var("n", tyInt);
    entry.Add(Keyword(kwRepeat));
    entry.Add(Assign(entry.Ref(n), Op(boAdd, entry.Ref(n), Int(1), tyInt)));
    entry.Add(Keyword(kwUntil, Op(boBoolMoreEqual, entry.Ref(n), Int(10), tyBool)));
    TRecordingBackEnd backEnd;
    // The body comes first and has no jump in front of it, so it runs at least once. Terminated
    // leaves through L1 before the condition is looked at. With n at 9 the body makes it 10, 10 >=
    // 10 holds and control falls through to L1; a false condition goes back to L0.
    EXPECT_EQ(backEnd.Link(entry), "L0:; int 1; push int n; +; pop int n; push bool Terminated; cjump L1 -; int 10; "
                                   "push int n; >=; cjump - L0; L1:");
  }
  {
    // if a .. elseif b .. else .. endif: the elseif is an if nested in the else part, sharing the endif.
    TEntry entry;
    TVariableStorage& a = entry.Var("a", tyBool);
    TVariableStorage& b = entry.Var("b", tyBool);
    TVariableStorage& y = entry.Var("y", tyInt);
    entry.Add(Keyword(kwIf, entry.Ref(a)));
    entry.Add(Assign(entry.Ref(y), Int(1)));
    entry.Add(Keyword(kwElseIf, entry.Ref(b)));
    entry.Add(Assign(entry.Ref(y), Int(2)));
    entry.Add(Keyword(kwElse));
    entry.Add(Assign(entry.Ref(y), Int(3)));
    entry.Add(Keyword(kwEndIf));
    entry.Add(Assign(entry.Ref(y), Int(4)));
    TRecordingBackEnd backEnd;
    // L1 and L4 begin the two else parts, L5 ends the inner if and L2 the outer one. The single
    // endif closes both, so L5 and L2 stand side by side. With a false and b true the path is L1,
    // L3, the assignment of 2, and on through L5 and L2 to the assignment of 4.
    EXPECT_EQ(backEnd.Link(entry),
              "push bool a; cjump - L1; L0:; int 1; pop int y; jump L2; L1:; push bool b; cjump - L4; L3:; int 2; "
              "pop int y; jump L5; L4:; int 3; pop int y; L5:; L2:; int 4; pop int y");
  }
}

TEST(ByteCodeGenerator, PrintOnlyAfterDebugIsDefined) {
  TEntry entry;
  TVariableStorage& x = entry.Var("x", tyFloat);
  // Builds a new call on each use, since an expression tree is moved into the statement list and
  // cannot be added twice.
  auto print = [&] {
    std::vector<TExpressionPtr> arguments;
    arguments.push_back(std::make_unique<TStringExpression>(At(1), "x ="));
    arguments.push_back(entry.Ref(x));
    return Call(fnPrint, tyUnknown, std::move(arguments));
  };
  entry.Add(print());
  // Defined in lower case and undefined in upper case, so the test also shows that the case of the
  // name does not matter.
  entry.Directive(daDefine, "debug");
  entry.Add(print());
  entry.Directive(daUndefine, "DEBUG");
  entry.Add(print());
  TRecordingBackEnd backEnd;
  // Of the three calls the middle one alone generates code: each argument is pushed and printed by
  // itself, and a closing printend ends the output of the call.
  EXPECT_EQ(backEnd.Link(entry), "string x =; print; push float x; print; printend");
}

TEST(ByteCodeGenerator, ConstantIndexOutOfRange) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    TEntry entry;
    TVariableStorage& a = entry.Var("a", tyFloat, 2);
    TVariableStorage& i = entry.Var("i", tyInt);
    TVariableStorage& y = entry.Var("y", tyFloat);
    // Six elements in rows of three: the index [r,c] is element r*3 + c.
    entry.Dimension(a, {2, 3});
    if (debug) entry.Directive(daDefine, "DEBUG");
    std::vector<TExpressionPtr> inRange, outOfRange, variable;
    inRange.push_back(Int(1));
    inRange.push_back(Int(2));
    outOfRange.push_back(Int(2));
    outOfRange.push_back(Int(0));
    variable.push_back(entry.Ref(i));
    variable.push_back(Int(1));
    entry.Add(Assign(entry.Ref(y), entry.Ref(a, std::move(inRange))));
    entry.Add(Assign(entry.Ref(y), entry.Ref(a, std::move(outOfRange))));
    entry.Add(Assign(entry.Ref(y), entry.Ref(a, std::move(variable))));
    TRecordingBackEnd backEnd;
    // The offsets read below exist only once linking has allocated the variables, so the expected
    // text is put together after this call.
    const std::string listing = backEnd.Link(entry);
    // a[1,2] is element 5 (40 bytes in); a[2,0] is element 6 of 6: element 0, reported only when debugging;
    // a[i,1]: index i*3 on the stack, checked against 6 - 1 elements, scaled by 8.
    const std::string a5 = "@" + std::to_string(backEnd.Instance.GetVariableOffset(0) + 40);
    // The constant second index moves into the address as 8 bytes, leaving i*3 to be computed at
    // run time. That is why 5 is the limit: i = 1 gives 3 and reaches element 4, while i = 2 gives
    // 6 and is refused.
    const std::string a1 = "@" + std::to_string(backEnd.Instance.GetVariableOffset(0) + 8);
    // The bounds instruction is there in both modes; debugging changes its flag, in contrast to
    // the constant index, where the error instruction itself comes and goes.
    const std::string d = debug ? " debug" : "";
    EXPECT_EQ(listing, "push float " + a5 + "; pop float y; " +
                           (debug ? "error Array index out of bounds.; " : "") + "push float a; pop float y; " +
                           "push int i; int 3; *; bounds 5" + d + "; int 8; *; push float " + a1 + "[i]; pop float y");
  }
}

TEST(ByteCodeGenerator, IncompatibleArrayCopy) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug);
    TEntry entry;
    TVariableStorage& a = entry.Var("a", tyFloat, 2);
    TVariableStorage& b = entry.Var("b", tyFloat, 2);
    TVariableStorage& c = entry.Var("c", tyFloat, 2);
    // Both a and b have six elements, so the mismatch lies in the shape and not in the amount of
    // storage. The array c has a's shape and shows the copy that is allowed.
    entry.Dimension(a, {2, 3});
    entry.Dimension(b, {3, 2});
    entry.Dimension(c, {2, 3});
    if (debug) entry.Directive(daDefine, "DEBUG");
    entry.Add(Assign(entry.Ref(b), entry.Ref(a)));
    entry.Add(Assign(entry.Ref(c), entry.Ref(a)));
    TRecordingBackEnd backEnd;
    // The mismatched assignment generates no copy in either mode and reports an error only when
    // debugging. The matching one pushes the source a, then the target c, and copies six numbers.
    EXPECT_EQ(backEnd.Link(entry), std::string(debug ? "error Arrays are not compatible.; " : "") +
                                       "ref a; ref c; floatcopy 6");
  }
}

// Arguments from the last to the first: by value, by reference, and constant references to a folded value (from
// the constant pool) or to a computed one (through a temporary).
TEST(ByteCodeGenerator, CallArguments) {
  TEntry entry;
  TVariableStorage& x = entry.Var("x", tyFloat);
  TVariableStorage& y = entry.Var("y", tyFloat);
  TFunctionDeclaration f("f", At(1), tyFloat);
  // Parameters are local variables of the declaration, and their flags decide how the caller
  // passes them. They are added in the order a to d, which the arguments below must follow.
  auto argument = [&](const char* name, TVariableFlags flags) {
    auto v = std::make_unique<TVariableStorage>(name, At(1), tyFloat);
    v->SetFlags(flags);
    v->SetScope(vsLocal);
    f.Variables().Add(std::move(v));
  };
  argument("a", {});
  argument("b", {vfByReference});
  argument("c", {vfConst});
  argument("d", {vfConst});
  f.EndDeclaration();
  auto call = std::make_unique<TFunctionCallExpression>(At(1), &f, -1);
  call->AddArgument(entry.Ref(x));
  call->AddArgument(entry.Ref(y));
  call->AddArgument(Float("0.5"));
  // A computed value has no address of its own, yet d is a constant reference, so the result has
  // to be stored before a reference to it can be pushed.
  call->AddArgument(Op(boMultiply, entry.Ref(x), Float("2"), tyFloat));
  entry.Add(std::move(call));
  TRecordingBackEnd backEnd;
  const std::string listing = backEnd.Link(entry);
  // Index 2 is the temporary, allocated behind x and y, which have the indexes 0 and 1.
  const std::string temp = "@" + std::to_string(backEnd.Instance.GetVariableOffset(2));
  // The product is stored before the first argument is pushed. Then d passes as a reference to the
  // temporary, c as a pointer to the pooled 0.5, b as a reference to y and a as the value of x.
  // The final remove drops the function's result, which the statement does not use.
  EXPECT_EQ(listing, "push float x; mul2; pop float " + temp + "; ref " + temp +
                         "; pointer; ref y; push float x; call; remove");
  EXPECT_EQ(backEnd.Instance.FreeTempVariableCount(), 1) << "the temporary is given back after the call";
}

TEST(ByteCodeGenerator, FunctionOverTheStorageLimit) {
  // The limit is shared by the whole program, so the old value is kept and put back right after
  // linking, before an assertion can leave the test early.
  const std::int64_t limit = StorageLimit();
  SetStorageLimit(1 << 20);
  ErrorManager().ClearRunTimeMessages();
  // Counted after the clearing, so the new message is the one at index before, even if other
  // messages remain in the list.
  const std::int32_t before = ErrorManager().Count();

  TEntry entry;
  TVariableStorage& y = entry.Var("y", tyFloat);
  TFunctionDeclaration decl("f", At(4, 3), tyFloat);
  decl.EndDeclaration();
  auto local = std::make_unique<TVariableStorage>("big", At(5, 7), tyFloat);
  local->SetDimensionCount(1);
  local->SetScope(vsLocal);
  // The reference is taken before ownership passes to the declaration; the variable itself stays
  // where it is, so it can still be given its dimensions below.
  TVariableStorage& big = *local;
  decl.Variables().Add(std::move(local));
  entry.Add(std::make_unique<TFunctionDeclExpression>(At(4, 3), &decl));
  // Between the function's declaration and endfunc, statements belong to its body. At 8 bytes a
  // float, 1048576 elements take 8388608 bytes, eight times the limit set above.
  entry.Dimension(big, {1 << 20});
  entry.Add(Keyword(kwReturn, Float("1")));
  entry.Add(Keyword(kwEndFunc));
  entry.Add(Assign(entry.Ref(y), Float("2")));

  TRecordingBackEnd backEnd;
  const std::string section = backEnd.Link(entry);
  SetStorageLimit(limit);
  // The function ends up without code, yet the section after it is generated as usual: one
  // oversized function does not stop the rest of the entry.
  EXPECT_EQ(backEnd.Functions[0], "");
  EXPECT_EQ(section, "push float 2; pop float y");
  // Stops the test if the count is wrong, since the next line reads the message at that index.
  ASSERT_EQ(ErrorManager().Count(), before + 1);
  const TCompilerMessage message = ErrorManager().GetMessage(before);
  EXPECT_EQ(message.Text(), "Storage exceeds available memory");
  EXPECT_EQ(message.FileName(), "test.zfm");
  // The position is that of the array big and not the function's own 4, 3, so the user is led to
  // the variable that is too large.
  EXPECT_EQ(message.Position(), At(5, 7));
  // The message list is shared too, so it is emptied for the tests that run afterwards.
  ErrorManager().ClearRunTimeMessages();
}

}  // namespace
}  // namespace zt
