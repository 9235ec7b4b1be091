#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <atomic>
#include <cstdint>

// Counting base of the host objects (scenario, trajectories, tools, the stock):
// a new object has one holder and count 1; the release that reaches 0 destroys it.
class KIVDUXBase {
public:
  void AddRef() const noexcept { m_Count.fetch_add(1); }
  void Release() const noexcept {
    if (m_Count.fetch_sub(1) == 1) delete this;
  }
  int GetRefCount() const noexcept { return m_Count.load(); }
  static void ReleaseObject(const KIVDUXBase* p) noexcept { if (p) p->Release(); }

protected:
  KIVDUXBase() = default;
  KIVDUXBase(const KIVDUXBase&) noexcept {}
  KIVDUXBase& operator=(const KIVDUXBase&) noexcept { return *this; }
  virtual ~KIVDUXBase() = default;

private:
  mutable std::atomic<int32_t> m_Count{1};
};
KIVDUX_EXPORTED_END
