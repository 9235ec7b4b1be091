#include "KIVDUXBSPRefCounted.h"

#include <new>
#include "KIVDUXAllocator.h"

void* KIVDUXBSPRefCounted::operator new(size_t size) {
  void* p = KIVDUXAllocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

void KIVDUXBSPRefCounted::operator delete(void* p) noexcept { KIVDUXDeallocate(p); }
