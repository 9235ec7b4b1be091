#pragma once
#include <new>
#include <utility>

// A new counted object (count 0: the caller is its one holder), or null when memory is
// exhausted: operators report that as a code, never as an exception across the library.
template <class T, class... Args> T* KIVDUXBSPNewObject(Args&&... args) noexcept {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
