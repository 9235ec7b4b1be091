#include "KIVDUXLiveObjectCounter.h"
#include <mutex>

namespace {
// Counters are static objects of several libraries; they register at load time, before
// any test reads the list, so a plain list under a mutex is enough.
std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
KIVDUXLiveObjectCounter*& RegistryHead() {
  static KIVDUXLiveObjectCounter* head = nullptr;
  return head;
}
}  // namespace

KIVDUXLiveObjectCounter::KIVDUXLiveObjectCounter(const char* className) : m_ClassName(className) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  m_NextRegistered = RegistryHead();
  RegistryHead() = this;
}

int64_t KIVDUXLiveObjectCounter::GetTotalLive() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  int64_t total = 0;
  for (const KIVDUXLiveObjectCounter* c = RegistryHead(); c; c = c->m_NextRegistered) total += c->GetLive();
  return total;
}

std::string KIVDUXLiveObjectCounter::DescribeNonZero() {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  std::string text;
  for (const KIVDUXLiveObjectCounter* c = RegistryHead(); c; c = c->m_NextRegistered) {
    if (c->GetLive() == 0) continue;
    if (!text.empty()) text += ' ';
    text += c->m_ClassName;
    text += '=';
    text += std::to_string(c->GetLive());
  }
  return text;
}

const KIVDUXLiveObjectCounter* KIVDUXLiveObjectCounter::Find(const std::string& className) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  for (const KIVDUXLiveObjectCounter* c = RegistryHead(); c; c = c->m_NextRegistered)
    if (className == c->m_ClassName) return c;
  return nullptr;
}
