#pragma once
// Reference-counted interfaces. Every interface derives virtually from IInterface, so that a class that
// implements several interfaces has one count and one AddRef/Release serving all of them. Asking an object
// for another of its interfaces is a dynamic_cast (InterfaceCast).
//
// TInterfacedObject counts references atomically and deletes itself when the last one goes; TInterfacePtr
// holds one reference. Owned objects (TOwnedObject) implement the same interface with counting switched off.

#include <atomic>
#include <cstdint>
#include <utility>

#include "foundation/Object.h"

namespace zt {

class IInterface {
 public:
  // Return the new count, or -1 where counting is switched off.
  virtual std::int32_t AddRef() = 0;
  virtual std::int32_t Release() = 0;

 protected:
  // Objects are freed by their count or their owner, never through an interface pointer.
  ~IInterface() = default;
};

// A reference-counted object: starts with count 0, freed when a Release brings the count back to 0.
// Create it with MakeInterfaced so that the first reference is taken at once.
class TInterfacedObject : public TObject, public virtual IInterface {
 public:
  std::int32_t AddRef() override;
  std::int32_t Release() override;
  std::int32_t RefCount() const { return FRefCount.load(std::memory_order_acquire); }

 private:
  std::atomic<std::int32_t> FRefCount{0};
};

// Holds one reference to an interface (or to an object implementing IInterface).
template <class T>
class TInterfacePtr {
 public:
  TInterfacePtr() = default;
  TInterfacePtr(std::nullptr_t) {}
  explicit TInterfacePtr(T* pointer) : FPointer(pointer) { AddRefPointer(); }
  TInterfacePtr(const TInterfacePtr& other) : FPointer(other.FPointer) { AddRefPointer(); }
  TInterfacePtr(TInterfacePtr&& other) noexcept : FPointer(std::exchange(other.FPointer, nullptr)) {}
  template <class U>
  TInterfacePtr(const TInterfacePtr<U>& other) : FPointer(other.get()) { AddRefPointer(); }
  ~TInterfacePtr() { ReleasePointer(); }

  TInterfacePtr& operator=(TInterfacePtr other) noexcept {
    std::swap(FPointer, other.FPointer);
    return *this;
  }

  T* get() const { return FPointer; }
  T* operator->() const { return FPointer; }
  T& operator*() const { return *FPointer; }
  explicit operator bool() const { return FPointer != nullptr; }
  void reset() { TInterfacePtr().swap(*this); }
  void swap(TInterfacePtr& other) noexcept { std::swap(FPointer, other.FPointer); }

  friend bool operator==(const TInterfacePtr& a, const TInterfacePtr& b) { return a.FPointer == b.FPointer; }

 private:
  void AddRefPointer() {
    if (FPointer) FPointer->AddRef();
  }
  void ReleasePointer() {
    if (FPointer) FPointer->Release();
  }

  T* FPointer = nullptr;
};

// Creates a reference-counted object and returns the first reference to it.
template <class T, class... TArgs>
TInterfacePtr<T> MakeInterfaced(TArgs&&... args) {
  return TInterfacePtr<T>(new T(std::forward<TArgs>(args)...));
}

// The interface U of the object behind Source, or null when the object does not implement it.
template <class U, class T>
TInterfacePtr<U> InterfaceCast(const TInterfacePtr<T>& source) {
  return TInterfacePtr<U>(dynamic_cast<U*>(source.get()));
}

}  // namespace zt
