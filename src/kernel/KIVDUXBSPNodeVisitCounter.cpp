/*
 * Keeps one process-wide visit tally that threads may update concurrently.
 */
#include "KIVDUXBSPNodeVisitCounter.h"
#include <atomic>

namespace {
std::atomic<uint64_t> s_Visits{0};
}

// Relaxed order loses no concurrent addition, but orders no other memory.
void KIVDUXBSPNodeVisitCounter::Add(uint64_t visits) { s_Visits.fetch_add(visits, std::memory_order_relaxed); }
uint64_t KIVDUXBSPNodeVisitCounter::Get() { return s_Visits.load(std::memory_order_relaxed); }
void KIVDUXBSPNodeVisitCounter::Reset() { s_Visits.store(0, std::memory_order_relaxed); }
