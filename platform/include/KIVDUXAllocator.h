#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstddef>
#include <cstdlib>

#include <oneapi/tbb/scalable_allocator.h>

// Memory for the objects created by the million (primitives, nodes, polygon blocks).
// Under a sanitizer the plain allocator is used instead: the sanitizers watch malloc,
// not TBB's pools, and would otherwise miss a use after free or mistake the reuse of a
// block by another thread for a data race.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline void* KIVDUXAllocate(size_t size) { return std::malloc(size); }
inline void KIVDUXDeallocate(void* p) { std::free(p); }
#else
inline void* KIVDUXAllocate(size_t size) { return scalable_malloc(size); }
inline void KIVDUXDeallocate(void* p) { scalable_free(p); }
#endif
KIVDUX_EXPORTED_END
