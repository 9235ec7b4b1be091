#include "KIVDUXAllocator.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
void* KIVDUXAllocate(size_t size) { return std::malloc(size); }
void KIVDUXDeallocate(void* p, size_t) { std::free(p); }
#else
#include <jemalloc/jemalloc.h>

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
// to jemalloc.
constinit __attribute__((tls_model("initial-exec"))) thread_local bool t_CacheGone = false;

// The blocks behind the cache come from jemalloc, through its own entry points, which
// leave the process's malloc as it is. A block freed by another thread than its maker
// stays with the freeing thread, to be handed out by it again while it is still in that
// thread's cache lines; TBB's scalable allocator sent each such block back to its maker,
// and a boolean on 8 threads, where most blocks are freed that way, ran 20% slower.
void* Fresh(size_t size) { return mallocx(size, 0); }
void GiveBack(void* p) { dallocx(p, 0); }
void GiveBackOfClass(void* p, size_t c) { sdallocx(p, SizeOfClass(c), 0); }

// Owns the thread's cache and gives its blocks back when the thread ends.
struct ThreadCacheOwner {
  ThreadCache cache;
  ~ThreadCacheOwner() {
    t_Cache = nullptr;
    t_CacheGone = true;
    for (size_t c = 0; c < kNbClasses; ++c)
      for (uint32_t i = 0; i < cache.counts[c]; ++i) GiveBackOfClass(cache.slots[c][i], c);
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
  // jemalloc takes no request of 0 bytes; a block of the first class stands for it.
  if (size == 0) return Fresh(kGranule);
  if (size > kNbClasses * kGranule) return Fresh(size);
  const size_t c = ClassOf(size);
  ThreadCache* cache = Cache();
  if (cache && cache->counts[c] > 0) return cache->slots[c][--cache->counts[c]];
  return Fresh(SizeOfClass(c));
}

void KIVDUXDeallocate(void* p, size_t size) {
  if (!p) return;
  if (size == 0 || size > kNbClasses * kGranule) return GiveBack(p);
  const size_t c = ClassOf(size);
  ThreadCache* cache = Cache();
  if (!cache) return GiveBackOfClass(p, c);
  uint32_t& count = cache->counts[c];
  void** slots = cache->slots[c];
  if (count == kSlots) {
    // The older half goes back: the newer blocks are the ones still in this thread's
    // cache lines.
    constexpr uint32_t kHalf = kSlots / 2;
    for (uint32_t i = 0; i < kHalf; ++i) GiveBackOfClass(slots[i], c);
    for (uint32_t i = kHalf; i < kSlots; ++i) slots[i - kHalf] = slots[i];
    count = kHalf;
  }
  slots[count++] = p;
}
#endif
