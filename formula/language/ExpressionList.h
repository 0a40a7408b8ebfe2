#pragma once
// The containers the front end fills while parsing an entry: the statement list (each node owns one statement
// tree), the stack of open statement constructs, and the stack of open $IFDEF levels.

#include <cstdint>
#include <memory>
#include <vector>

#include "formula/language/CompilerConfiguration.h"
#include "formula/language/Expressions.h"
#include "formula/language/Keywords.h"

namespace zt {

class TExpressionNode {
 public:
  explicit TExpressionNode(TExpressionPtr expression) : FExpression(std::move(expression)) {}
  TExpression* Expression() const { return FExpression.get(); }
  void SetExpression(TExpressionPtr value) { FExpression = std::move(value); }
  TExpressionPtr ReleaseExpression() { return std::move(FExpression); }
  TExpressionNode* Next() const { return FNext.get(); }

 private:
  friend class TExpressionList;

  TExpressionPtr FExpression;
  std::unique_ptr<TExpressionNode> FNext;
};

// The top-level statements of an entry, singly linked.
class TExpressionList {
 public:
  TExpressionList() = default;
  TExpressionList(const TExpressionList&) = delete;
  TExpressionList& operator=(const TExpressionList&) = delete;
  ~TExpressionList();

  // A new node after AfterNode, or at the head when AfterNode is nil.
  TExpressionNode* AddAfter(TExpressionNode* afterNode, TExpressionPtr expression);
  TExpressionNode* AddEnd(TExpressionPtr expression) { return AddAfter(FLast, std::move(expression)); }
  // Puts a generated statement near the start: at the head unless the entry opens with a section; then at the
  // start of that section (of the next one, for spAfterGlobal after the global section), after its settings
  // of higher priority (a setting) or after all its settings and array initialisations (anything else).
  TExpressionNode* AddStart(TExpressionPtr expression, TExpressionAddStartPosition position);
  // The marker of Section; at the marker of Next, a new marker of Section is put in front of it. Nil when
  // neither is found.
  TExpressionNode* FindSection(TFormulaSection* section, TFormulaSection* next);
  // Unlinks and frees Node (Prev is the node before it, nil for the head); nil does nothing.
  void Remove(TExpressionNode* prev, TExpressionNode* node);
  void Clear();

  TExpressionNode* First() const { return FFirst.get(); }
  TExpressionNode* Last() const { return FLast; }

 private:
  std::unique_ptr<TExpressionNode> FFirst;
  TExpressionNode* FLast = nullptr;
};

// The statement constructs open at the current point (IF, WHILE, REPEAT, PARAM, FUNC, HEADING, ...).
class TConstructList {
 public:
  struct TConstructNode {
    TKeyword Keyword;
    std::int32_t StartIdx = 0;
    std::int32_t EndIdx = 0;
  };

  void Push(TKeyword keyword) { FStack.push_back({keyword}); }
  void Pop() {
    if (!FStack.empty()) FStack.pop_back();
  }
  void Clear() { FStack.clear(); }
  // Nil when no construct is open.
  TConstructNode* Top() { return FStack.empty() ? nullptr : &FStack.back(); }

 private:
  std::vector<TConstructNode> FStack;
};

class TConditionalDefine {
 public:
  // OuterEnabled: whether the text around this level is compiled.
  TConditionalDefine(bool defined, bool outerEnabled) : FDefined(defined), FOuterEnabled(outerEnabled) {}
  bool InElseBlock() const { return FInElseBlock; }
  void SetInElseBlock(bool value) { FInElseBlock = value; }
  // The text of this level is compiled: never inside text that is switched off, whichever branch.
  bool Enabled() const { return FOuterEnabled && FDefined != FInElseBlock; }

 private:
  bool FDefined;
  bool FOuterEnabled;
  bool FInElseBlock = false;
};

// The open $IFDEF levels.
class TConditionalDefineList {
 public:
  void ProcessIfDef(bool defined) { FList.emplace_back(defined, Enabled()); }
  // ECompileError ceDirectiveElseMisplaced without an open level, ceDirectiveElseAfterElse after an $ELSE.
  void ProcessElse(TCodePosition position);
  // ECompileError ceDirectiveEndIfMisplaced without an open level.
  void ProcessEndIf(TCodePosition position);
  void Clear() { FList.clear(); }
  bool Empty() const { return FList.empty(); }
  // The innermost level's state; true when none is open.
  bool Enabled() const { return FList.empty() || FList.back().Enabled(); }

 private:
  std::vector<TConditionalDefine> FList;
};

}  // namespace zt
