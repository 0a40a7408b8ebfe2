/*
 * A string-to-integer index held as a table of buckets, plus the bounds check for list positions.
 * Each operation hashes its key to one bucket and scans that from the newest entry backwards, so a
 * later duplicate hides earlier ones. Only Add creates or enlarges the table; the other operations
 * cope with having none.
 */
#include "foundation/HashedObjectList.h"

#include <algorithm>
#include <utility>

namespace zt {

void CheckListIndex(int index, int count) {
  if (index < 0 || index >= count)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

namespace {

constexpr std::size_t kInitialBucketCount = 16;
// Entries per bucket on average before the table doubles.
constexpr std::size_t kMaxLoad = 2;

}  // namespace

std::uint32_t TStringHash::HashOf(std::string_view key) {
  // FNV-1a: cheap and spreads short names well.
  constexpr std::uint32_t kOffsetBasis = 2166136261u;
  constexpr std::uint32_t kPrime = 16777619u;
  std::uint32_t hash = kOffsetBasis;
  for (const char c : key) {
    // Without the cast, a negative char would sign-extend and disturb the upper 24 bits too.
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  return hash;
}

TStringHash::TBucket* TStringHash::BucketOf(std::string_view key) {
  // The mask needs a power of two: with 16 buckets, hash 35 falls in bucket 3.
  return FBuckets.empty() ? nullptr : &FBuckets[HashOf(key) & (FBuckets.size() - 1)];
}

const TStringHash::TBucket* TStringHash::BucketOf(std::string_view key) const {
  return FBuckets.empty() ? nullptr : &FBuckets[HashOf(key) & (FBuckets.size() - 1)];
}

int TStringHash::NewestIn(const TBucket& bucket, std::string_view key) {
  for (int i = static_cast<int>(bucket.size()) - 1; i >= 0; --i)
    if (bucket[i].Key == key) return i;
  return -1;
}

void TStringHash::Grow() {
  const std::size_t count = std::max(kInitialBucketCount, FBuckets.size() * 2);
  // The new table must be in place before entries move, since BucketOf masks with its size.
  std::vector<TBucket> old = std::exchange(FBuckets, std::vector<TBucket>(count));
  // Bucket by bucket, oldest first: the entries of one key come from one old bucket, in their order.
  for (TBucket& bucket : old)
    for (TEntry& entry : bucket) BucketOf(entry.Key)->push_back(std::move(entry));
}

void TStringHash::Add(std::string_view key, int value) {
  // Without a table this reads 0 >= 0, so the first Add makes one; with 16 buckets, the 33rd entry
  // doubles it.
  if (FCount >= FBuckets.size() * kMaxLoad) Grow();
  BucketOf(key)->push_back(TEntry{std::string(key), value});
  ++FCount;
}

int TStringHash::ValueOf(std::string_view key) const {
  const TBucket* bucket = BucketOf(key);
  if (bucket == nullptr) return -1;
  const int found = NewestIn(*bucket, key);
  return found >= 0 ? (*bucket)[found].Value : -1;
}

void TStringHash::Remove(std::string_view key) {
  TBucket* bucket = BucketOf(key);
  if (bucket == nullptr) return;
  const int found = NewestIn(*bucket, key);
  if (found < 0) return;
  // Erasing in place keeps the bucket in age order, which NewestIn relies on.
  bucket->erase(bucket->begin() + found);
  --FCount;
}

void TStringHash::Modify(std::string_view key, int value) {
  TBucket* bucket = BucketOf(key);
  if (bucket == nullptr) return;
  const int found = NewestIn(*bucket, key);
  if (found >= 0) (*bucket)[found].Value = value;
}

void TStringHash::Clear() {
  FBuckets.clear();
  FCount = 0;
}

}  // namespace zt
