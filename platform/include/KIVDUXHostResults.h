#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"

// Failure codes of the host objects (HRESULT: 0 success, negative failure).
#ifndef E_INVALIDARG
#define E_INVALIDARG ((HRESULT)0x80070057)
#endif
#ifndef E_POINTER
#define E_POINTER ((HRESULT)0x80004003)
#endif
#ifndef E_OUTOFMEMORY
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#endif
#ifndef E_BOUNDS
#define E_BOUNDS ((HRESULT)0x8000000B)
#endif
// A file that cannot be opened, read or written.
#define KIVHOST_E_FILE ((HRESULT)0x80030003)
// A file whose content is not what its format allows.
#define KIVHOST_E_BADFORMAT ((HRESULT)0x8003000D)
KIVDUX_EXPORTED_END
