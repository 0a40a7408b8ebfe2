/*
 * Keeps two vectors in step, so that an index from FindClass selects both a class and its context
 * until Initialize empties them.
 */
#include "compiler/LinkContext.h"

#include <algorithm>

namespace zt {

std::int32_t TLinkContext::FindClass(const TClassDeclaration* classDecl) {
  const auto it = std::find(FClassList.begin(), FClassList.end(), classDecl);
  if (it != FClassList.end()) return static_cast<std::int32_t>(it - FClassList.begin());
  FClassList.push_back(classDecl);
  FClassContexts.emplace_back();
  return static_cast<std::int32_t>(FClassList.size() - 1);
}

void TLinkContext::SetClassContext(std::int32_t i, std::unique_ptr<TCodeContextProvider> value) {
  // at throws std::out_of_range for an index that FindClass has not handed out.
  FClassContexts.at(static_cast<std::size_t>(i)) = std::move(value);
}

void TLinkContext::Initialize() {
  FClassContexts.clear();
  FClassList.clear();
}

}  // namespace zt
