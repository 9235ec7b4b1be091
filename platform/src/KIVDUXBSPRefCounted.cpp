#include "KIVDUXBSPRefCounted.h"

#include <new>
#include <oneapi/tbb/scalable_allocator.h>

void* KIVDUXBSPRefCounted::operator new(size_t size) {
  void* p = scalable_malloc(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void KIVDUXBSPRefCounted::operator delete(void* p) noexcept { scalable_free(p); }
