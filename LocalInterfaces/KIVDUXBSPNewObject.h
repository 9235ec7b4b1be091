#pragma once
#include "KIVDUXVisibility.h"
#include <new>
#include <utility>
KIVDUX_INTERNAL_BEGIN

// A new counted object (count 0: the caller is its one holder), or null when memory is
// exhausted: operators report that as a code, never as an exception across the library.
template <class T, class... Args> T* KIVDUXBSPNewObject(Args&&... args) noexcept {
  try {
    return new T(std::forward<Args>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
KIVDUX_INTERNAL_END
