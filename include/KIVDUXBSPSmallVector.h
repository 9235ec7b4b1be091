#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXAllocator.h"
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// A vector of trivially copyable items that keeps its first N items inside the
// object: the splits run once per polygon in every boolean and sweep, and a heap
// allocation per small list would cost more than the geometry. Longer lists (a cap's
// thousands of vertices) take the library's allocator: the system one would sort all
// its small free blocks for each such request.
template <class T, size_t N> class KIVDUXBSPSmallVector {
  static_assert(std::is_trivially_copyable_v<T>, "items are moved with memcpy");

public:
  KIVDUXBSPSmallVector() = default;
  KIVDUXBSPSmallVector(const KIVDUXBSPSmallVector& o) { Append(o.data(), o.size()); }
  KIVDUXBSPSmallVector& operator=(const KIVDUXBSPSmallVector& o) {
    if (this != &o) { clear(); Append(o.data(), o.size()); }
    return *this;
  }
  ~KIVDUXBSPSmallVector() { if (m_Heap) KIVDUXDeallocate(m_Heap, m_Capacity * sizeof(T)); }

  size_t size() const { return m_Size; }
  bool empty() const { return m_Size == 0; }
  T* data() { return m_Heap ? m_Heap : reinterpret_cast<T*>(m_Inline); }
  const T* data() const { return m_Heap ? m_Heap : reinterpret_cast<const T*>(m_Inline); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + m_Size; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + m_Size; }
  T& back() { return data()[m_Size - 1]; }

  void clear() { m_Size = 0; }
  void reserve(size_t n) {
    if (n <= m_Capacity) return;
    T* grown = static_cast<T*>(KIVDUXAllocate(n * sizeof(T)));
    if (!grown) throw std::bad_alloc();
    if (m_Size) std::memcpy(static_cast<void*>(grown), data(), m_Size * sizeof(T));
    if (m_Heap) KIVDUXDeallocate(m_Heap, m_Capacity * sizeof(T));
    m_Heap = grown;
    m_Capacity = n;
  }
  // v may be one of the items: it is copied before the growth frees the buffer it is in.
  void push_back(const T& v) {
    const T item = v;
    if (m_Size == m_Capacity) reserve(m_Capacity * 2);
    data()[m_Size++] = item;
  }
  // Every item becomes v, which may be one of them.
  void assign(size_t n, const T& v) {
    const T item = v;
    reserve(n);
    m_Size = n;
    T* d = data();
    for (size_t i = 0; i < n; ++i) d[i] = item;
  }

private:
  void Append(const T* items, size_t n) {
    reserve(m_Size + n);
    if (n) std::memcpy(static_cast<void*>(data() + m_Size), items, n * sizeof(T));
    m_Size += n;
  }

  alignas(T) unsigned char m_Inline[N * sizeof(T)];
  T* m_Heap = nullptr;
  size_t m_Size = 0;
  size_t m_Capacity = N;
};
KIVDUX_EXPORTED_END
