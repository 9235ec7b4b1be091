/*
 * Looks up environment variables, with an in-process overlay that takes precedence over the real
 * environment, and caches single variables in switch and integer objects. Those objects read on
 * first use and add themselves to global lists, through which one reset call makes them read
 * again. A change to the overlay is therefore not seen by an object that has already read its
 * variable until that reset.
 */
#include "KIVGetEnv.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace {
struct Overlay {
  std::mutex mutex;
  // nullopt hides a variable of the process environment.
  std::map<std::string, std::optional<std::string>> entries;
};
// Allocated once and not freed, so lookups still work while static objects are destroyed at exit.
Overlay& GetOverlay() {
  static Overlay* overlay = new Overlay;
  return *overlay;
}

std::mutex& CacheListMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Returned by reference so that a constructor can put itself at the head. As a function-local
// static it is ready even for objects built during static initialisation.
KIVDUXOnceEnvSwitch*& SwitchList() {
  static KIVDUXOnceEnvSwitch* head = nullptr;
  return head;
}
KIVDUXOnceEnvInteger*& IntegerList() {
  static KIVDUXOnceEnvInteger* head = nullptr;
  return head;
}
}  // namespace

const char* KIVGetEnv(const char* name) {
  if (!name) return nullptr;
  Overlay& o = GetOverlay();
  {
    std::lock_guard<std::mutex> lock(o.mutex);
    auto it = o.entries.find(name);
    // Overlay values live until Clear(); tests set them before the code under test reads them.
    if (it != o.entries.end()) return it->second ? it->second->c_str() : nullptr;
  }
  return std::getenv(name);
}

bool KIVGetEnv(const char* name, KIVUnicodeString& value) {
  const char* v = KIVGetEnv(name);
  if (!v) return false;
  value = KIVUnicodeString(v);
  return true;
}

namespace KIVDUXTestEnvironment {
void Set(const char* name, const char* value) {
  Overlay& o = GetOverlay();
  std::lock_guard<std::mutex> lock(o.mutex);
  // A null value is stored as an empty string, which still counts as present.
  o.entries[name] = std::string(value ? value : "");
}
void Unset(const char* name) {
  Overlay& o = GetOverlay();
  std::lock_guard<std::mutex> lock(o.mutex);
  // The entry stays in the map as a marker, so the process variable remains hidden and is not
  // looked up.
  o.entries[name] = std::nullopt;
}
void Clear() {
  Overlay& o = GetOverlay();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.entries.clear();
}
}  // namespace KIVDUXTestEnvironment

KIVDUXOnceEnvSwitch::KIVDUXOnceEnvSwitch(const char* name) : m_Name(name) {
  std::lock_guard<std::mutex> lock(CacheListMutex());
  m_Next = SwitchList();
  SwitchList() = this;
}

// The state is -1 when unread, 0 when absent and 1 when present. Only presence counts, so a
// variable holding "0" is set.
bool KIVDUXOnceEnvSwitch::IsSet() {
  int s = m_State.load(std::memory_order_acquire);
  if (s >= 0) return s == 1;
  std::lock_guard<std::mutex> lock(CacheListMutex());
  // Checked again because another thread may have read the variable while this one waited for the
  // lock.
  s = m_State.load(std::memory_order_acquire);
  if (s < 0) {
    s = KIVGetEnv(m_Name) ? 1 : 0;
    m_State.store(s, std::memory_order_release);
  }
  return s == 1;
}

KIVDUXOnceEnvInteger::KIVDUXOnceEnvInteger(const char* name) : m_Name(name) {
  std::lock_guard<std::mutex> lock(CacheListMutex());
  m_Next = IntegerList();
  IntegerList() = this;
}

void KIVDUXOnceEnvInteger::Read() {
  if (m_State.load(std::memory_order_acquire) >= 0) return;
  std::lock_guard<std::mutex> lock(CacheListMutex());
  if (m_State.load(std::memory_order_acquire) >= 0) return;
  KIVUnicodeString text;
  int value = 0;
  // This takes the overlay's mutex while the cache mutex is held. Code holding the overlay's mutex
  // must not take the cache mutex, or the two can deadlock.
  const bool present = KIVGetEnv(m_Name, text);
  if (present) text.ConvertToNum(value, "%d");
  // The value goes in before the state is released, so a thread that sees a state of 0 or 1 also
  // sees the matching value. An absent variable gives 0.
  m_Value = value;
  m_State.store(present ? 1 : 0, std::memory_order_release);
}

bool KIVDUXOnceEnvInteger::IsPresent() { Read(); return m_State.load(std::memory_order_acquire) == 1; }
int KIVDUXOnceEnvInteger::Value() { Read(); return m_Value; }

void KIVDUXResetEnvironmentCaches() {
  std::lock_guard<std::mutex> lock(CacheListMutex());
  for (KIVDUXOnceEnvSwitch* s = SwitchList(); s; s = s->m_Next) s->m_State.store(-1);
  for (KIVDUXOnceEnvInteger* s = IntegerList(); s; s = s->m_Next) s->m_State.store(-1);
}
