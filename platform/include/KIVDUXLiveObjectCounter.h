#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <atomic>
#include <cstdint>
#include <string>

// Number of live objects of one counted host class. Each class holds one static
// counter; its constructors increment it and its destructor decrements it, so a test
// can prove that nothing leaked (every counter back to 0) and that nothing was
// destroyed twice (no counter below 0).
class KIVDUXLiveObjectCounter {
public:
  // The name is kept by address: pass a string literal.
  explicit KIVDUXLiveObjectCounter(const char* className);
  KIVDUXLiveObjectCounter(const KIVDUXLiveObjectCounter&) = delete;
  KIVDUXLiveObjectCounter& operator=(const KIVDUXLiveObjectCounter&) = delete;

  void Increment() noexcept { m_Live.fetch_add(1, std::memory_order_relaxed); m_Created.fetch_add(1, std::memory_order_relaxed); }
  void Decrement() noexcept { m_Live.fetch_sub(1, std::memory_order_relaxed); }
  int64_t GetLive() const noexcept { return m_Live.load(std::memory_order_relaxed); }
  int64_t GetCreated() const noexcept { return m_Created.load(std::memory_order_relaxed); }
  const char* GetClassName() const noexcept { return m_ClassName; }

  // Sum of the live objects of every registered class.
  static int64_t GetTotalLive();
  // "Class=n" for every class whose count is not 0, separated by blanks; empty when all are 0.
  static std::string DescribeNonZero();
  // The counter of a class by name, or null.
  static const KIVDUXLiveObjectCounter* Find(const std::string& className);

private:
  const char* m_ClassName;
  std::atomic<int64_t> m_Live{0};
  std::atomic<int64_t> m_Created{0};
  KIVDUXLiveObjectCounter* m_NextRegistered = nullptr;
};

// Member that ties an object's lifetime to its class counter; copies count as new objects.
class KIVDUXLiveObjectToken {
public:
  explicit KIVDUXLiveObjectToken(KIVDUXLiveObjectCounter& counter) noexcept : m_Counter(&counter) { m_Counter->Increment(); }
  KIVDUXLiveObjectToken(const KIVDUXLiveObjectToken& o) noexcept : m_Counter(o.m_Counter) { m_Counter->Increment(); }
  KIVDUXLiveObjectToken& operator=(const KIVDUXLiveObjectToken&) noexcept { return *this; }
  ~KIVDUXLiveObjectToken() { m_Counter->Decrement(); }

private:
  KIVDUXLiveObjectCounter* m_Counter;
};
KIVDUX_EXPORTED_END
