#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <string>

// Writes the message as an error line, then calls the handler (default: abort).
// Messages of broken preconditions begin with "AssertionFailed:".
[[noreturn]] void KIVFatalError(const std::string& message);

// Tests replace the handler (for instance by one that throws); it must not return.
typedef void (*KIVFatalErrorHandler)(const std::string& message);
KIVFatalErrorHandler KIVSetFatalErrorHandler(KIVFatalErrorHandler handler);
KIVDUX_EXPORTED_END
