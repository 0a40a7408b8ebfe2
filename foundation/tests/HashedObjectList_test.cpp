/*
 * Checks that the key index of the hashed lists stays in step with item positions through adding,
 * deleting, sorting and clearing. The list classes here supply only GetKey, which turns an item
 * into its key. Find then returns a position or -1, and a counter in TNamed shows when items are
 * destroyed.
 */
#include "foundation/HashedObjectList.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

struct TNamed {
  TNamed(std::string name, int* destroyed = nullptr) : Name(std::move(name)), Destroyed(destroyed) {}
  ~TNamed() {
    // Items made without a counter are destroyed uncounted.
    if (Destroyed) ++*Destroyed;
  }
  std::string Name;
  int* Destroyed;
};

class TNamedList : public THashedObjectList<TNamed> {
 public:
  int AddNamed(const std::string& name, int* destroyed = nullptr) {
    return Add(std::make_unique<TNamed>(name, destroyed));
  }

 protected:
  std::string GetKey(const TNamed& item) const override { return item.Name; }
};

TEST(HashedObjectList, FindsByCaseSensitiveKey) {
  TNamedList list;
  EXPECT_EQ(list.AddNamed("alpha"), 0);
  EXPECT_EQ(list.AddNamed("Beta"), 1);
  EXPECT_EQ(list.Find("alpha"), 0);
  EXPECT_EQ(list.Find("Beta"), 1);
  EXPECT_EQ(list.Find("beta"), -1);
  EXPECT_EQ(list.Find(""), -1);
  EXPECT_EQ(list[1].Name, "Beta");
}

TEST(HashedObjectList, DeleteFreesTheItemAndMovesTheIndexOfLaterItems) {
  int destroyed = 0;
  TNamedList list;
  list.AddNamed("a", &destroyed);
  list.AddNamed("b", &destroyed);
  list.AddNamed("c", &destroyed);
  list.Delete(0);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(list.Find("a"), -1);
  // Removing position 0 shifts b from 1 to 0 and c from 2 to 1, so the index has to be renumbered
  // as well.
  EXPECT_EQ(list.Find("b"), 0);
  EXPECT_EQ(list.Find("c"), 1);
  EXPECT_THROW(list.Delete(2), EListError);
  EXPECT_THROW(list.Item(-1), EListError);
  list.Clear();
  // One item went with Delete and the remaining two go with Clear.
  EXPECT_EQ(destroyed, 3);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Find("b"), -1);
}

TEST(HashedObjectList, DuplicateKeyFindsTheOneEnteredLast) {
  TNamedList list;
  list.AddNamed("x");
  list.AddNamed("x");
  list.AddNamed("y");
  EXPECT_EQ(list.Find("x"), 1);
  list.Delete(1);
  EXPECT_EQ(list.Find("x"), 0);
  EXPECT_EQ(list.Find("y"), 1);
}

// The index grows with the list: a key entered twice still finds its later item, and its earlier one once the later
// goes, however many items came between.
TEST(HashedObjectList, DuplicateKeysKeepTheirOrderWhileTheIndexGrows) {
  TNamedList list;
  constexpr int kFillers = 300;
  list.AddNamed("x");
  for (int i = 0; i < kFillers; ++i) list.AddNamed("f" + std::to_string(i));
  // The first x is at 0 and f0 to f299 take 1 to 300, so this one lands at 301. Deleting it later
  // moves f599 from 601 to 600, which is 2 * kFillers.
  const int later = list.AddNamed("x");
  for (int i = kFillers; i < 2 * kFillers; ++i) list.AddNamed("f" + std::to_string(i));
  EXPECT_EQ(list.Find("x"), later);
  list.Delete(later);
  EXPECT_EQ(list.Find("x"), 0);
  EXPECT_EQ(list.Find("f" + std::to_string(2 * kFillers - 1)), 2 * kFillers);
}

TEST(HashedObjectList, SortRebuildsTheIndex) {
  TNamedList list;
  // Enough keys to share buckets.
  constexpr int kItems = 600;
  // Starting at 1000 gives all numbers four digits, so text order equals number order. Adding them
  // backwards makes the sort move every item.
  for (int i = kItems - 1; i >= 0; --i) list.AddNamed("k" + std::to_string(1000 + i));
  list.Sort([](const TNamed& a, const TNamed& b) { return a.Name.compare(b.Name); });
  for (int i = 0; i < kItems; ++i) {
    EXPECT_EQ(list[i].Name, "k" + std::to_string(1000 + i));
    EXPECT_EQ(list.Find("k" + std::to_string(1000 + i)), i);
  }
}

class TNamedRefList : public THashedObjectRefList<TNamed> {
 protected:
  std::string GetKey(const TNamed& item) const override { return item.Name; }
};

TEST(HashedObjectRefList, ForgetsItemsWithoutFreeingThem) {
  int destroyed = 0;
  // These live on the stack and belong to the test, so the list must not free them; destroyed is
  // declared first because their destructors still write to it.
  TNamed a("a", &destroyed), b("b", &destroyed), c("c", &destroyed);
  TNamedRefList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  list.Delete(0);
  EXPECT_EQ(list.Find("b"), 0);
  EXPECT_EQ(&list[1], &c);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(destroyed, 0);
}

}  // namespace
}  // namespace zt
