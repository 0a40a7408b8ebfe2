#pragma once
// THashedObjectList: an owning list of objects with an index from each item's key (its name) to its
// position. Descendants say what the key of an item is (GetKey). Keys compare case-sensitively; when a key
// occurs twice, Find returns the position entered last. THashedObjectRefList is the same list over objects that
// others own: deleting and clearing only forget them. Not thread-safe: users lock around them.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zt {

class EListError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// Raises EListError "List index out of bounds (<index>)" unless 0 <= Index < Count.
void CheckListIndex(int index, int count);

// A string-to-integer hash table. An entry added later hides an earlier one with the same key until it is
// removed. The table of buckets is made on the first Add and grows with the entries: most lists of a compile hold
// a handful of names or none, and a table of fixed size would be zeroed, walked and freed for each of them.
class TStringHash {
 public:
  void Add(std::string_view key, int value);
  // The value of the newest entry with Key, or -1.
  int ValueOf(std::string_view key) const;
  // Remove or change the newest entry with Key; nothing happens when there is none.
  void Remove(std::string_view key);
  void Modify(std::string_view key, int value);
  void Clear();

 private:
  struct TEntry {
    std::string Key;
    int Value;
  };
  using TBucket = std::vector<TEntry>;

  static std::uint32_t HashOf(std::string_view key);
  // The bucket Key falls in; nil while there is no table.
  TBucket* BucketOf(std::string_view key);
  const TBucket* BucketOf(std::string_view key) const;
  // Position of the newest entry with Key in Bucket, or -1.
  static int NewestIn(const TBucket& bucket, std::string_view key);
  // Doubles the table; the entries of a key keep their order.
  void Grow();

  std::vector<TBucket> FBuckets;  // empty, or a power of two of buckets
  std::size_t FCount = 0;
};

// The list over any holder of a T: std::unique_ptr<T> owns, T* does not.
template <class T, class THolder>
class THashedListBase {
 public:
  // Negative when A sorts before B, 0 when equal, positive after.
  using TCompare = std::function<int(const T& a, const T& b)>;

  THashedListBase() = default;
  THashedListBase(const THashedListBase&) = delete;
  THashedListBase& operator=(const THashedListBase&) = delete;
  virtual ~THashedListBase() = default;

  // Takes Item (ownership, for the owning list) and indexes its key; returns its position.
  int Add(THolder item) {
    std::string key = GetKey(*item);
    FItems.push_back(std::move(item));
    const int index = Count() - 1;
    FHash.Add(key, index);
    return index;
  }

  // The position of the item with Key, or -1.
  int Find(std::string_view key) const { return FHash.ValueOf(key); }

  // Drops (frees, for the owning list) the item at Index and moves the index entries of the items after it.
  void Delete(int index) {
    CheckListIndex(index, Count());
    FHash.Remove(GetKey(*FItems[index]));
    FItems.erase(FItems.begin() + index);
    for (int i = index; i < Count(); ++i) FHash.Modify(GetKey(*FItems[i]), i);
  }

  // Sorts with Compare (equal items keep their order) and rebuilds the index.
  void Sort(const TCompare& compare) {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](const THolder& a, const THolder& b) { return compare(*a, *b) < 0; });
    FHash.Clear();
    for (int i = 0; i < Count(); ++i) FHash.Add(GetKey(*FItems[i]), i);
  }

  // Drops (frees, for the owning list) every item and empties the index.
  virtual void Clear() {
    FHash.Clear();
    FItems.clear();
  }

  int Count() const { return static_cast<int>(FItems.size()); }
  T& Item(int index) const {
    CheckListIndex(index, Count());
    return *FItems[index];
  }
  T& operator[](int index) const { return Item(index); }

 protected:
  // The key under which Item is found.
  virtual std::string GetKey(const T& item) const = 0;

 private:
  std::vector<THolder> FItems;
  TStringHash FHash;
};

template <class T>
class THashedObjectList : public THashedListBase<T, std::unique_ptr<T>> {};

template <class T>
class THashedObjectRefList : public THashedListBase<T, T*> {};

}  // namespace zt
