#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"
#include "KIVPYXOutput.h"
#include <string>

// Source path for the error trailer: the repository path of the calling file
// (the build maps the checkout's location away from __FILE__).
#define KIVDUX_SOURCE __FILE__

// "[E] <message> ( Error happened in function <function> / Source : <source> / Line : <line>)"
// in colour 12, then colour 7 again. Returns the code so call sites can `return KIVDUXLogError(...)`.
KIVDUXErrorTypes KIVDUXLogError(KIVDUXErrorTypes code, const std::string& message, const char* function,
                                const char* source, int line);

// The missing-input form: "Error Null Pointer : (<member>)", code 1.
KIVDUXErrorTypes KIVDUXLogNullPointer(const char* member, const char* function, const char* source, int line);

// "[i] " in colour 13, then the text in colour 7.
void KIVDUXLogInfo(const std::string& text);

// "[i] " in colour 13, then in colour 7 "<name> took <seconds> seconds".
void KIVDUXLogTiming(const std::string& qualifiedName, float seconds);

// A plain line without prefix or colour: "<qualifiedName><text>".
void KIVDUXLogPlain(const std::string& qualifiedName, const std::string& text);
KIVDUX_EXPORTED_END
