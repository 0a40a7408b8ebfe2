#pragma once
// Tests of what happens when a new object takes the memory of a freed one need the allocator to hand that memory
// back. glibc's allocator returns the block freed last to the next request of its size, but only while its
// per-thread cache of that size has room; earlier tests of a process can have filled it, and the freed block then
// goes elsewhere.
//
//   test::TFreedBlockReuse reuse(key);   // the cache of the key's size now empty
//   value.DeleteKey(i);                  // the key's block goes into the cache...
//   value.InsertKey(frame);              // ...and the new key of that size gets it

#include <vector>

namespace zt::test {

class TFreedBlockReuse {
 public:
  // Takes every block of Object's size that the allocator keeps for reuse; they go back at the end of the scope.
  // Object is one made alone by new, seen through any of its (polymorphic) bases.
  template <class T>
  explicit TFreedBlockReuse(const T* object) {
    Hold(dynamic_cast<const void*>(object));
  }
  ~TFreedBlockReuse();
  TFreedBlockReuse(const TFreedBlockReuse&) = delete;
  TFreedBlockReuse& operator=(const TFreedBlockReuse&) = delete;

 private:
  void Hold(const void* block);

  std::vector<void*> FHeld;
};

}  // namespace zt::test
