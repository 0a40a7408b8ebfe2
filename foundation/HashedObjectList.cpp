#include "foundation/HashedObjectList.h"

namespace zt {

void CheckListIndex(int index, int count) {
  if (index < 0 || index >= count)
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

std::size_t TStringHash::BucketOf(std::string_view key) {
  // FNV-1a: cheap and spreads short names well.
  constexpr std::uint32_t kOffsetBasis = 2166136261u;
  constexpr std::uint32_t kPrime = 16777619u;
  std::uint32_t hash = kOffsetBasis;
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  return hash % kBucketCount;
}

int TStringHash::NewestIn(const TBucket& bucket, std::string_view key) {
  for (int i = static_cast<int>(bucket.size()) - 1; i >= 0; --i)
    if (bucket[i].Key == key) return i;
  return -1;
}

void TStringHash::Add(std::string_view key, int value) {
  FBuckets[BucketOf(key)].push_back(TEntry{std::string(key), value});
}

int TStringHash::ValueOf(std::string_view key) const {
  const TBucket& bucket = FBuckets[BucketOf(key)];
  const int found = NewestIn(bucket, key);
  return found >= 0 ? bucket[found].Value : -1;
}

void TStringHash::Remove(std::string_view key) {
  TBucket& bucket = FBuckets[BucketOf(key)];
  const int found = NewestIn(bucket, key);
  if (found >= 0) bucket.erase(bucket.begin() + found);
}

void TStringHash::Modify(std::string_view key, int value) {
  TBucket& bucket = FBuckets[BucketOf(key)];
  const int found = NewestIn(bucket, key);
  if (found >= 0) bucket[found].Value = value;
}

void TStringHash::Clear() {
  for (TBucket& bucket : FBuckets) bucket.clear();
}

}  // namespace zt
