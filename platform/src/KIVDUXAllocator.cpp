#include "KIVDUXAllocator.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
void* KIVDUXAllocate(size_t size) { return std::malloc(size); }
void KIVDUXDeallocate(void* p, size_t) { std::free(p); }
#else
#include <oneapi/tbb/scalable_allocator.h>

#include <cstdint>

namespace {
constexpr size_t kGranule = 16;
constexpr size_t kNbClasses = 32;  // blocks of 16 to 512 bytes
// Blocks a thread keeps per class. Few: only a block freed shortly before it is asked
// for again is still in this thread's cache lines; an older one is as cold as any.
constexpr uint32_t kSlots = 64;

size_t ClassOf(size_t size) { return (size + kGranule - 1) / kGranule - 1; }
size_t SizeOfClass(size_t c) { return (c + 1) * kGranule; }

// The kept blocks are held in arrays rather than chained through themselves, so that
// handing one out reads nothing from a block that may be cold.
struct ThreadCache {
  void* slots[kNbClasses][kSlots] = {};
  uint32_t counts[kNbClasses] = {};
};

constinit __attribute__((tls_model("initial-exec"))) thread_local ThreadCache* t_Cache = nullptr;
// Set once the thread's cache is gone: frees from later thread-exit code go straight
// to the scalable allocator.
constinit __attribute__((tls_model("initial-exec"))) thread_local bool t_CacheGone = false;

// Owns the thread's cache and gives its blocks back when the thread ends.
struct ThreadCacheOwner {
  ThreadCache cache;
  ~ThreadCacheOwner() {
    t_Cache = nullptr;
    t_CacheGone = true;
    for (size_t c = 0; c < kNbClasses; ++c)
      for (uint32_t i = 0; i < cache.counts[c]; ++i) scalable_free(cache.slots[c][i]);
  }
};

ThreadCache* Cache() {
  if (t_Cache) return t_Cache;
  if (t_CacheGone) return nullptr;
  thread_local ThreadCacheOwner owner;
  t_Cache = &owner.cache;
  return t_Cache;
}
}  // namespace

void* KIVDUXAllocate(size_t size) {
  if (size == 0 || size > kNbClasses * kGranule) return scalable_malloc(size);
  const size_t c = ClassOf(size);
  ThreadCache* cache = Cache();
  if (cache && cache->counts[c] > 0) return cache->slots[c][--cache->counts[c]];
  return scalable_malloc(SizeOfClass(c));
}

void KIVDUXDeallocate(void* p, size_t size) {
  if (!p) return;
  if (size == 0 || size > kNbClasses * kGranule) return scalable_free(p);
  const size_t c = ClassOf(size);
  ThreadCache* cache = Cache();
  if (!cache) return scalable_free(p);
  uint32_t& count = cache->counts[c];
  void** slots = cache->slots[c];
  if (count == kSlots) {
    // The older half goes back: the newer blocks are the ones still in this thread's
    // cache lines.
    constexpr uint32_t kHalf = kSlots / 2;
    for (uint32_t i = 0; i < kHalf; ++i) scalable_free(slots[i]);
    for (uint32_t i = kHalf; i < kSlots; ++i) slots[i - kHalf] = slots[i];
    count = kHalf;
  }
  slots[count++] = p;
}
#endif
