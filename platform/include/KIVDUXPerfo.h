#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

enum KIVDUXPerfoCombiner : int32_t {
  KIVDUXPerfoSum = 0,
  KIVDUXPerfoMaximum = 1
};

// Named timers, counters and memory marks (the performance spy). Every operator
// that accepts one treats null as "no timing".
class KIVDUXPerfo {
public:
  struct Timer {
    double seconds = 0.0;
    uint64_t calls = 0;
    int depth = 0;
    int lastFlag = 0;
    double startedAt = 0.0;
  };

  KIVDUXPerfo() = default;
  virtual ~KIVDUXPerfo() = default;

  // Nested starts of one key count a depth; only the outermost interval is timed.
  virtual void StartTimer(const char* group, const char* name, int flag);
  virtual void StopTimer(const char* group, const char* name);
  // Peak resident memory of the process seen at this mark, per group.
  virtual void UpdateMaxMemUsed(const char* group, int flag);
  virtual void UpdateCounterInt(const char* group, const char* name, int64_t value, KIVDUXPerfoCombiner combiner);

  // Readers for reports and tests.
  bool GetTimer(const std::string& group, const std::string& name, Timer& out) const;
  bool GetCounter(const std::string& group, const std::string& name, double& out) const;
  bool GetMaxMemory(const std::string& group, uint64_t& bytes) const;
  std::string Dump() const;

private:
  typedef std::pair<std::string, std::string> Key;
  mutable std::mutex m_Mutex;
  std::map<Key, Timer> m_Timers;
  std::map<Key, double> m_Counters;
  std::map<std::string, uint64_t> m_Memory;
};

// Resident set size of the process in bytes (0 when unknown).
uint64_t KIVDUXGetResidentMemory();
KIVDUX_EXPORTED_END
