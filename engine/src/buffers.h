#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "kovrel/huge_pages.h"

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace kovrel {

// An allocator for large arrays that a run fills from the start: they begin
// at a 2 MiB boundary and are advised to be backed by huge pages, where an
// array that begins inside a page would take small pages, a fault each, up to
// the first boundary.
template <class T>
struct HugePageAllocator;

// The one type for a run's large arrays.
template <class T>
using LargeArray = std::vector<T, HugePageAllocator<T>>;

// The C library's aligned allocation; Windows's keeps it apart from free.
inline void* AlignedAllocate(size_t alignment, size_t bytes) {
#if defined(_WIN32)
  return _aligned_malloc(bytes, alignment);
#else
  return std::aligned_alloc(alignment, bytes);
#endif
}
inline void AlignedFree(void* data) {
#if defined(_WIN32)
  _aligned_free(data);
#else
  std::free(data);
#endif
}

// Room for count objects left unwritten (what std::make_unique_for_overwrite
// gives, which the standard library of the WebAssembly build lacks).
template <class T>
std::unique_ptr<T[]> UnwrittenArray(size_t count) {
  return std::unique_ptr<T[]>(new T[count]);
}

template <class T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() = default;
  template <class U>
  HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(size_t count) {
    constexpr size_t kHuge = 2 << 20;
    // No object may be larger than PTRDIFF_MAX bytes, the rounding included.
    if (count > (PTRDIFF_MAX - kHuge) / sizeof(T)) throw std::bad_alloc();
    size_t bytes = count * sizeof(T);
    const size_t alignment = bytes >= kHuge ? kHuge : alignof(std::max_align_t);
    bytes = (bytes + alignment - 1) / alignment * alignment;
    void* data = AlignedAllocate(alignment, bytes);
    if (data == nullptr) throw std::bad_alloc();
    AdviseHugePages(data, bytes);
    return static_cast<T*>(data);
  }
  void deallocate(T* data, size_t) { AlignedFree(data); }
  template <class U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

// Room for a line's units that grows without writing them first, where a
// string's resize would fill it with zeros just before the line is written.
template <class Unit>
class UnitBuffer {
 public:
  // Room for size units, the first kept of them kept.
  Unit* Room(size_t size, size_t kept = 0) {
    if (size > capacity_) {
      const size_t grown = std::max(size, 2 * capacity_);
      auto fresh = UnwrittenArray<Unit>(grown);
      std::copy_n(data_.get(), kept, fresh.get());
      data_ = std::move(fresh);
      capacity_ = grown;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<Unit[]> data_;
  size_t capacity_ = 0;
};

// Room for the output of an input of the given size: the input plus its
// indentation, which can double a script indented with tabs (real vJass
// comes back 2.04 times its size with four spaces a level). Pages reserved
// but never written cost no memory, while growing the buffer would copy it
// into fresh small pages.
inline size_t OutputRoom(size_t inputSize) { return 3 * inputSize + 4096; }

inline void ReserveOutput(std::string& buffer, size_t inputSize) {
  buffer.reserve(OutputRoom(inputSize));
  AdviseHugePages(buffer.data(), buffer.capacity());
}

}  // namespace kovrel
