/*
 * Collects dirty rectangles in a list of limited length, joining a new one to an old one where
 * that costs little extra area. Each addition is passed on to the parent lists, and RetrieveList
 * hands the contents over and empties the list. A TUpdateRect stays registered with its list and
 * all parents, so its area is reported again at each retrieval until it is cleared.
 */
#include "engine/display/UpdateRect.h"

#include <algorithm>
#include <limits>

namespace zt {
namespace {

std::int64_t UpdateRectArea(const TRect& r) {
  return static_cast<std::int64_t>(r.Right - r.Left) * static_cast<std::int64_t>(r.Bottom - r.Top);
}

}  // namespace

bool IsEmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

TRect UnionRect(const TRect& a, const TRect& b) {
  // An empty rectangle must not count, or its coordinates would stretch the union.
  if (IsEmptyRect(a)) return b;
  if (IsEmptyRect(b)) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

// ---- TUpdateRectList ----

TUpdateRectList::TUpdateRectList(TUpdateRectList* parent) : FParent(parent) {}

TUpdateRectList::~TUpdateRectList() = default;

void TUpdateRectList::Invalidate(const TRect& r) {
  TLockGuard guard(*this);
  Merge(r, true);
}

void TUpdateRectList::Merge(const TRect& r, bool propagate) {
  if (IsEmptyRect(r)) return;
  if (propagate && FParent) FParent->Invalidate(r);
  std::int32_t best = -1;
  std::int64_t bestArea = std::numeric_limits<std::int64_t>::max();
  for (std::int32_t i = 0; i < FCount; ++i) {
    const std::int64_t area = UpdateRectArea(UnionRect(FList[i], r));
    if (area < bestArea) {
      best = i;
      bestArea = area;
    }
  }
  // Two 10 x 10 squares side by side have a union of 200, no more than their sum, and are joined.
  // With a gap of 10 the union is 300, so they stay apart unless the list is full.
  if (best >= 0 && (FCount == kMaxUpdateRects || UpdateRectArea(FList[best]) + UpdateRectArea(r) >= bestArea))
    FList[best] = UnionRect(FList[best], r);
  else
    FList[FCount++] = r;
}

std::vector<TRect> TUpdateRectList::RetrieveList() {
  TLockGuard guard(*this);
  std::vector<TRect> result(FList.begin(), FList.begin() + FCount);
  FCount = 0;
  // The parents have these already.
  for (const TUpdateRect* rect : FUpdateRects) Merge(rect->UpdateRect(), false);
  return result;
}

void TUpdateRectList::Register(TUpdateRect* rect) {
  TLockGuard guard(*this);
  FUpdateRects.push_back(rect);
}

void TUpdateRectList::Unregister(TUpdateRect* rect) {
  TLockGuard guard(*this);
  std::erase(FUpdateRects, rect);
}

// ---- TUpdateRect ----

TUpdateRect::TUpdateRect(TUpdateRectList& list) : FList(list) {
  for (TUpdateRectList* l = &FList; l; l = l->FParent) l->Register(this);
}

TUpdateRect::~TUpdateRect() {
  for (TUpdateRectList* l = &FList; l; l = l->FParent) l->Unregister(this);
}

TRect TUpdateRect::UpdateRect() const {
  std::lock_guard guard(FSection);
  return FUpdateRect;
}

void TUpdateRect::SetUpdateRect(const TRect& r) {
  TLockGuard guard(FList);
  {
    // Released before Merge, which locks the parents: a parent in RetrieveList holds its own lock
    // while it waits for this one, and both would wait forever.
    std::lock_guard rectGuard(FSection);
    FUpdateRect = r;
  }
  FList.Merge(r, true);
}

void TUpdateRect::Clear() {
  std::lock_guard guard(FSection);
  // Merge skips an empty rectangle, so later retrievals no longer add it; what the lists already
  // hold stays.
  FUpdateRect = {};
}

}  // namespace zt
