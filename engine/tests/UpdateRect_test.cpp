// Dirty rectangles: merging into at most four, the parent list, and retrieval with strips still running.

#include "engine/display/UpdateRect.h"
#include "engine/tests/support/TestRects.h"

#include <gtest/gtest.h>

#include <thread>

namespace zt {
namespace {

using TRects = std::vector<TRect>;

// Rectangles are half-open, Left, Top, Right, Bottom, so rows 0 to 1 and 1 to 2 share an edge and
// join. With four held, {22, 0, 23, 1} goes to {20, 0, 21, 1}, where the union is 3 wide against 9
// for the one at 30.
TEST(UpdateRect, MergesRectanglesAsTheyArrive) {
  struct TCase {
    const char* Name;
    TRects In;
    TRects Out;
  };
  const TCase cases[] = {
      {"empty ones are ignored", {{5, 5, 5, 9}, {0, 3, 4, 3}}, {}},
      {"far apart stay apart", {{0, 0, 2, 2}, {100, 100, 102, 102}}, {{0, 0, 2, 2}, {100, 100, 102, 102}}},
      {"overlapping join", {{0, 0, 10, 10}, {5, 0, 15, 10}}, {{0, 0, 15, 10}}},
      {"touching rows join", {{0, 0, 10, 1}, {0, 1, 10, 2}}, {{0, 0, 10, 2}}},
      {"a fifth enlarges the nearest",
       {{0, 0, 1, 1}, {10, 0, 11, 1}, {20, 0, 21, 1}, {30, 0, 31, 1}, {22, 0, 23, 1}},
       {{0, 0, 1, 1}, {10, 0, 11, 1}, {20, 0, 23, 1}, {30, 0, 31, 1}}},
      {"the first of equal unions",
       {{0, 0, 1, 1}, {10, 0, 11, 1}, {20, 0, 21, 1}, {30, 0, 31, 1}, {5, 0, 6, 1}},
       {{0, 0, 6, 1}, {10, 0, 11, 1}, {20, 0, 21, 1}, {30, 0, 31, 1}}},
  };
  for (const TCase& c : cases) {
    TUpdateRectList list;
    for (const TRect& r : c.In) list.Invalidate(r);
    EXPECT_EQ(list.RetrieveList(), c.Out) << c.Name;
    // Retrieval empties the list, so a second one with nothing new in between returns nothing.
    EXPECT_EQ(list.RetrieveList(), TRects{}) << c.Name;
  }
}

TEST(UpdateRect, ParentsGetEveryRectangleAndRunningStripsStayDirty) {
  TUpdateRectList document;
  TUpdateRectList layer(&document);
  {
    TUpdateRect strip(layer);
    // Row 8 touches the invalidated rows 0 to 8, so both lists hold the single union {0, 0, 100,
    // 9}.
    strip.SetUpdateRect({0, 8, 100, 9});
    layer.Invalidate({0, 0, 100, 8});
    EXPECT_EQ(layer.RetrieveList(), (TRects{{0, 0, 100, 9}}));
    EXPECT_EQ(document.RetrieveList(), (TRects{{0, 0, 100, 9}}));
    // The strip is still on row 8.
    EXPECT_EQ(layer.RetrieveList(), (TRects{{0, 8, 100, 9}}));
    EXPECT_EQ(document.RetrieveList(), (TRects{{0, 8, 100, 9}}));
    // Clearing does not take back the row already marked: it comes out once more, and only then is
    // the list empty.
    strip.Clear();
    EXPECT_EQ(layer.RetrieveList(), (TRects{{0, 8, 100, 9}}));
    EXPECT_EQ(layer.RetrieveList(), TRects{});
    strip.SetUpdateRect({0, 20, 50, 21});
  }
  EXPECT_EQ(layer.RetrieveList(), (TRects{{0, 20, 50, 21}}));
  EXPECT_EQ(layer.RetrieveList(), TRects{});  // unregistered with the strip
  // The parent was last retrieved before Clear, so it still holds row 8 beside the later row 20,
  // although the layer has already handed out both.
  EXPECT_EQ(document.RetrieveList(), (TRects{{0, 8, 100, 9}, {0, 20, 50, 21}}));
}

TEST(UpdateRectThreads, StripsSetRectanglesWhileTheDisplayRetrieves) {
  TUpdateRectList document;
  TUpdateRectList layer(&document);
  std::vector<std::thread> strips;
  for (std::int32_t s = 0; s < 3; ++s) {
    strips.emplace_back([&, s] {
      TUpdateRect rect(layer);
      // Strip s covers columns s * 10 to s * 10 + 10, one row at a time, so the three together
      // span 0 to 30.
      for (std::int32_t y = 0; y < 2000; ++y) rect.SetUpdateRect({s * 10, y, s * 10 + 10, y + 1});
      rect.Clear();
    });
  }
  TRect all{};
  for (std::int32_t i = 0; i < 200; ++i)
    for (const TRect& r : document.RetrieveList()) all = UnionRect(all, r);
  for (std::thread& t : strips) t.join();
  // Rows set after the last of the 200 retrievals are collected here, once joining guarantees that
  // no strip is still writing.
  for (const TRect& r : document.RetrieveList()) all = UnionRect(all, r);
  EXPECT_EQ(all, (TRect{0, 0, 30, 2000}));
}

}  // namespace
}  // namespace zt
