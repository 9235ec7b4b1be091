#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

// Memory for the objects created by the million (primitives, nodes, polygon blocks).
// The size given back must be the size asked for.
//
// A few blocks of each size up to 512 bytes are kept by the thread that frees them and
// handed out again by it: in a parallel boolean most objects are freed by another
// thread than the one that made them. Behind them is jemalloc, which keeps such blocks
// with the freeing thread too, rather than sending them back to their maker, which would
// then hand out blocks that are cold in its cache.
//
// A library built under a sanitizer uses the plain allocator instead: the sanitizers
// watch malloc, not pools, and would otherwise miss a use after free or mistake the reuse
// of a block by another thread for a data race. The choice is the library's, so that code
// inlined into a caller built otherwise frees blocks the way they were allocated.
void* KIVDUXAllocate(size_t size);
void KIVDUXDeallocate(void* p, size_t size);

// The same memory for a standard container. A large request of the plain allocator in a
// parallel loop first gathers every small block freed in its arena; this one does not.
template <class T> struct KIVDUXStdAllocator {
  using value_type = T;
  static_assert(alignof(T) <= 16, "blocks are aligned to 16 bytes");
  KIVDUXStdAllocator() noexcept = default;
  template <class U> KIVDUXStdAllocator(const KIVDUXStdAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* p = KIVDUXAllocate(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept { KIVDUXDeallocate(p, n * sizeof(T)); }
  template <class U> bool operator==(const KIVDUXStdAllocator<U>&) const noexcept { return true; }
};
template <class T> using KIVDUXVector = std::vector<T, KIVDUXStdAllocator<T>>;
KIVDUX_EXPORTED_END
