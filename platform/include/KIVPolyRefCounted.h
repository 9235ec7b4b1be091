#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <atomic>
#include <cstdint>

// Counting base of the host's polyhedral objects (meshes, bodies, iterators,
// neighbourhood operators): a new object has one holder and count 1; the release
// that brings the count to 0 destroys it.
class KIVPolyRefCounted {
public:
  void AddRef() const noexcept { m_Count.fetch_add(1); }
  void Release() const noexcept {
    if (m_Count.fetch_sub(1) == 1) delete this;
  }
  int GetRefCount() const noexcept { return m_Count.load(); }
  static void ReleaseObject(const KIVPolyRefCounted* p) noexcept { if (p) p->Release(); }

protected:
  KIVPolyRefCounted() = default;
  KIVPolyRefCounted(const KIVPolyRefCounted&) noexcept {}
  KIVPolyRefCounted& operator=(const KIVPolyRefCounted&) noexcept { return *this; }
  virtual ~KIVPolyRefCounted() = default;

private:
  mutable std::atomic<int32_t> m_Count{1};
};
KIVDUX_EXPORTED_END
