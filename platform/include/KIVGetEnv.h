#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVUnicodeString.h"
#include <atomic>

// The value of an environment variable, or null when it is absent. Presence is
// the switch: an empty value counts as present.
const char* KIVGetEnv(const char* name);
// Fills value and returns true when the variable is present.
bool KIVGetEnv(const char* name, KIVUnicodeString& value);

// Test hooks: an overlay consulted before the process environment.
namespace KIVDUXTestEnvironment {
void Set(const char* name, const char* value);
void Unset(const char* name);   // hides the variable even if the process has it
void Clear();                   // removes every overlay entry
}  // namespace KIVDUXTestEnvironment

// A presence switch read once per process, thread-safely. Tests reset every
// such cache with KIVDUXResetEnvironmentCaches().
class KIVDUXOnceEnvSwitch {
public:
  explicit KIVDUXOnceEnvSwitch(const char* name);
  bool IsSet();
  void Reset() { m_State.store(-1, std::memory_order_release); }

private:
  const char* m_Name;
  std::atomic<int> m_State{-1};
  KIVDUXOnceEnvSwitch* m_Next = nullptr;
  friend void KIVDUXResetEnvironmentCaches();
};

// An integer read once per process with "%d" (absent: not present, value 0).
class KIVDUXOnceEnvInteger {
public:
  explicit KIVDUXOnceEnvInteger(const char* name);
  bool IsPresent();
  int Value();
  void Reset() { m_State.store(-1, std::memory_order_release); }

private:
  void Read();
  const char* m_Name;
  std::atomic<int> m_State{-1};
  int m_Value = 0;
  KIVDUXOnceEnvInteger* m_Next = nullptr;
  friend void KIVDUXResetEnvironmentCaches();
};

void KIVDUXResetEnvironmentCaches();
KIVDUX_EXPORTED_END
