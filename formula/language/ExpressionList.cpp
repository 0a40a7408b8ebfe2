/*
 * Edits the singly linked statement list of an entry and tracks nested conditional levels. Each
 * node owns its successor, so insertion and removal work on the owning link, either the head or
 * the previous node's. The raw tail pointer must follow every edit, because appending starts from
 * it.
 */
#include "formula/language/ExpressionList.h"

#include "formula/CompilerMessages.h"

namespace zt {

namespace {

bool IsSpecifier(const TExpressionNode* node, TExpressionSpecifier specifier) {
  return node != nullptr && node->Expression() != nullptr && node->Expression()->Specifier() == specifier;
}

}  // namespace

TExpressionList::~TExpressionList() { Clear(); }

TExpressionNode* TExpressionList::AddAfter(TExpressionNode* afterNode, TExpressionPtr expression) {
  auto node = std::make_unique<TExpressionNode>(std::move(expression));
  TExpressionNode* added = node.get();
  std::unique_ptr<TExpressionNode>& link = afterNode == nullptr ? FFirst : afterNode->FNext;
  // The new node takes over the rest of the list before the link is overwritten; the other order
  // would free that rest.
  node->FNext = std::move(link);
  link = std::move(node);
  if (added->FNext == nullptr) FLast = added;
  return added;
}

TExpressionNode* TExpressionList::AddStart(TExpressionPtr expression, TExpressionAddStartPosition position) {
  TExpressionNode* node = FFirst.get();
  // Skips emptied nodes and directives, so a section marker behind them still counts as the
  // opening one.
  while (node != nullptr && (node->Expression() == nullptr || node->Expression()->Specifier() == esDirective)) {
    node = node->Next();
  }
  if (!IsSpecifier(node, esSection)) return AddAfter(nullptr, std::move(expression));
  const auto* marker = static_cast<const TSectionExpression*>(node->Expression());
  if (marker->Section()->SectionType() == stGlobalCode && position == spAfterGlobal) {
    // Without a second section, the node stays at the global marker and the statement goes there.
    for (TExpressionNode* next = node->Next(); next != nullptr; next = next->Next()) {
      if (IsSpecifier(next, esSection)) {
        node = next;
        break;
      }
    }
  }
  if (expression->Specifier() == esSetting) {
    const int priority = static_cast<const TSettingExpression&>(*expression).Priority();
    // Strictly greater: with priorities 5, 3, 3 and a new 3, the setting lands after the 5 and
    // before the older 3s.
    while (IsSpecifier(node->Next(), esSetting) &&
           static_cast<const TSettingExpression*>(node->Next()->Expression())->Priority() > priority) {
      node = node->Next();
    }
  } else {
    while (IsSpecifier(node->Next(), esArrayInit) || IsSpecifier(node->Next(), esSetting)) node = node->Next();
  }
  return AddAfter(node, std::move(expression));
}

TExpressionNode* TExpressionList::FindSection(TFormulaSection* section, TFormulaSection* next) {
  TExpressionNode* prev = nullptr;
  for (TExpressionNode* node = FFirst.get(); node != nullptr; prev = node, node = node->Next()) {
    if (!IsSpecifier(node, esSection)) continue;
    const auto* marker = static_cast<const TSectionExpression*>(node->Expression());
    if (marker->Section() == section) return node;
    // The new marker takes the position of the one it precedes; a null prev puts it at the head.
    if (marker->Section() == next) {
      return AddAfter(prev, std::make_unique<TSectionExpression>(marker->Position(), section));
    }
  }
  return nullptr;
}

void TExpressionList::Remove(TExpressionNode* prev, TExpressionNode* node) {
  if (node == nullptr) return;
  std::unique_ptr<TExpressionNode>& link = prev == nullptr ? FFirst : prev->FNext;
  // Frees whatever follows prev, so prev must be the direct predecessor of node. The local keeps
  // it alive until the tail comparison is done.
  std::unique_ptr<TExpressionNode> removed = std::move(link);
  link = std::move(removed->FNext);
  if (FLast == node) FLast = prev;
}

// Node by node, so that a long list does not free itself recursively.
void TExpressionList::Clear() {
  while (FFirst != nullptr) FFirst = std::move(FFirst->FNext);
  FLast = nullptr;
}

void TConditionalDefineList::ProcessElse(TCodePosition position) {
  if (FList.empty()) throw ECompileError(TCompileError::ceDirectiveElseMisplaced, position);
  if (FList.back().InElseBlock()) throw ECompileError(TCompileError::ceDirectiveElseAfterElse, position);
  // Flips the level: a defined symbol gives true != true, so its else text is off.
  FList.back().SetInElseBlock(true);
}

void TConditionalDefineList::ProcessEndIf(TCodePosition position) {
  if (FList.empty()) throw ECompileError(TCompileError::ceDirectiveEndIfMisplaced, position);
  FList.pop_back();
}

}  // namespace zt
