/*
 * Two thin vector wrappers whose element access counts from 1.
 */
#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstddef>
#include <vector>

// Raw collection of pointers, indexed from 1.
class KIVRawCollPV {
public:
  int Size() const { return static_cast<int>(m_Items.size()); }
  // Valid indices run from 1 to Size(); index 1 reads slot 0, and no range check is made.
  void* operator[](int i) const { return m_Items[static_cast<size_t>(i - 1)]; }
  void Append(void* p) { m_Items.push_back(p); }
  // Forgets the pointers only; the objects they point to are not destroyed.
  void RemoveAll() { m_Items.clear(); }

private:
  std::vector<void*> m_Items;
};

// Raw collection of integers, indexed from 1.
class KIVRawCollINT {
public:
  int Size() const { return static_cast<int>(m_Items.size()); }
  int operator[](int i) const { return m_Items[static_cast<size_t>(i - 1)]; }
  void Append(int v) { m_Items.push_back(v); }
  void RemoveAll() { m_Items.clear(); }

private:
  std::vector<int> m_Items;
};
KIVDUX_EXPORTED_END
