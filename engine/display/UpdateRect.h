#pragma once
// Dirty rectangles: what running strips have changed in a layer image since the display last looked.
//
// TUpdateRectList keeps at most four rectangles, merging a new one into the stored one it enlarges least when
// that costs no more area than keeping both, or always once four are stored. A layer's list has its document's
// list as parent and passes every rectangle up first. TUpdateRect is the rectangle one running strip is working
// on; it is registered with its list and every parent, so that a retrieval leaves the rows still being
// calculated dirty for the next one.
//
// Lists lock themselves (child before parent). A TUpdateRect is set by its strip's thread and read by the
// threads that retrieve lists; it guards its rectangle with a lock of its own, taken last.

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/images/BackingBitmap.h"
#include "foundation/threads/LockedObject.h"

namespace zt {

inline constexpr std::int32_t kMaxUpdateRects = 4;

class TUpdateRect;

class TUpdateRectList : public TLockedObject {
 public:
  // The parent, when given, outlives the list.
  explicit TUpdateRectList(TUpdateRectList* parent = nullptr);
  ~TUpdateRectList() override;

  // Merges R into this list (and first into the parents).
  void Invalidate(const TRect& r);
  // The stored rectangles, leaving the list with only the current rectangles of the strips still running.
  std::vector<TRect> RetrieveList();

  TUpdateRectList* Parent() const { return FParent; }

 private:
  friend class TUpdateRect;

  // Under the list's lock; Propagate passes R to the parent first.
  void Merge(const TRect& r, bool propagate);
  void Register(TUpdateRect* rect);
  void Unregister(TUpdateRect* rect);

  std::int32_t FCount = 0;
  std::array<TRect, kMaxUpdateRects> FList{};
  TUpdateRectList* FParent;
  std::vector<TUpdateRect*> FUpdateRects;
};

class TUpdateRect {
 public:
  // Registers with List and each of its parents, which outlive the rectangle.
  explicit TUpdateRect(TUpdateRectList& list);
  ~TUpdateRect();
  TUpdateRect(const TUpdateRect&) = delete;
  TUpdateRect& operator=(const TUpdateRect&) = delete;

  TRect UpdateRect() const;
  // Stores R and makes it dirty at once.
  void SetUpdateRect(const TRect& r);
  // Empty: the strip is done.
  void Clear();
  void Invalidate(const TRect& r) { FList.Invalidate(r); }

 private:
  TUpdateRectList& FList;
  mutable std::mutex FSection;
  TRect FUpdateRect{};
};

bool IsEmptyRect(const TRect& r);
// The smallest rectangle holding both; an empty one adds nothing.
TRect UnionRect(const TRect& a, const TRect& b);

}  // namespace zt
