/*
 * Collects timings, counters and peak memory readings by group in maps guarded by one mutex, so
 * threads can report concurrently. Starts and stops pair up by group and name, and time is added
 * only when the outermost stop arrives. The getters copy values out under the lock, and Dump
 * prints everything as text.
 */
#include "KIVDUXPerfo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace {
double NowSeconds() {
  using namespace std::chrono;
  // A steady clock never runs backwards, so differences survive changes to the system time.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

uint64_t KIVDUXGetResidentMemory() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long size = 0, resident = 0;
  const int n = std::fscanf(f, "%lu %lu", &size, &resident);
  std::fclose(f);
  if (n != 2) return 0;
  // The second field counts pages: 500 pages of 4096 bytes give 2048000. A result of 0 means the
  // reading failed.
  return static_cast<uint64_t>(resident) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

void KIVDUXPerfo::StartTimer(const char* group, const char* name, int flag) {
  const double now = NowSeconds();
  std::lock_guard<std::mutex> lock(m_Mutex);
  Timer& t = m_Timers[Key(group ? group : "", name ? name : "")];
  // Nested or overlapping starts of one key count once: starts at 0 s and 2 s with stops at 3 s
  // and 5 s add 5 s and one call.
  if (t.depth++ == 0) t.startedAt = now;
  t.lastFlag = flag;
}

void KIVDUXPerfo::StopTimer(const char* group, const char* name) {
  // Read before locking, so waiting for the mutex is not timed.
  const double now = NowSeconds();
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Timers.find(Key(group ? group : "", name ? name : ""));
  if (it == m_Timers.end() || it->second.depth == 0) return;  // a stop without start is ignored
  Timer& t = it->second;
  if (--t.depth == 0) {
    t.seconds += now - t.startedAt;
    ++t.calls;
  }
}

void KIVDUXPerfo::UpdateMaxMemUsed(const char* group, int) {
  const uint64_t rss = KIVDUXGetResidentMemory();
  std::lock_guard<std::mutex> lock(m_Mutex);
  uint64_t& m = m_Memory[group ? group : ""];
  m = std::max(m, rss);
}

void KIVDUXPerfo::UpdateCounterInt(const char* group, const char* name, int64_t value, KIVDUXPerfoCombiner combiner) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  Key key(group ? group : "", name ? name : "");
  auto it = m_Counters.find(key);
  const double v = static_cast<double>(value);
  if (it == m_Counters.end()) {
    // The first value is stored as it is, so a maximum over -5 and -3 gives -3, not 0.
    m_Counters.emplace(key, v);
  } else if (combiner == KIVDUXPerfoMaximum) {
    it->second = std::max(it->second, v);
  } else {
    it->second += v;
  }
}

bool KIVDUXPerfo::GetTimer(const std::string& group, const std::string& name, Timer& out) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Timers.find(Key(group, name));
  if (it == m_Timers.end()) return false;
  // For a timer still running, seconds lacks the current stretch.
  out = it->second;
  return true;
}

bool KIVDUXPerfo::GetCounter(const std::string& group, const std::string& name, double& out) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Counters.find(Key(group, name));
  if (it == m_Counters.end()) return false;
  out = it->second;
  return true;
}

bool KIVDUXPerfo::GetMaxMemory(const std::string& group, uint64_t& bytes) const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  auto it = m_Memory.find(group);
  if (it == m_Memory.end()) return false;
  bytes = it->second;
  return true;
}

std::string KIVDUXPerfo::Dump() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::ostringstream out;
  for (const auto& [key, t] : m_Timers)
    out << "timer " << key.first << "/" << key.second << " : " << t.seconds << " s, " << t.calls << " calls\n";
  for (const auto& [key, v] : m_Counters) out << "counter " << key.first << "/" << key.second << " : " << v << "\n";
  for (const auto& [group, bytes] : m_Memory) out << "memory " << group << " : " << bytes << " bytes\n";
  return out.str();
}
