#pragma once
// Which symbols the shared libraries export. The libraries are built with hidden
// visibility by default; every exported header wraps its declarations in
// KIVDUX_EXPORTED_BEGIN / KIVDUX_EXPORTED_END, so that what a header declares is what
// the library exports, and nothing defined only in a source file leaks out.
//
// The private headers (LocalInterfaces) wrap theirs in KIVDUX_INTERNAL_BEGIN /
// KIVDUX_INTERNAL_END: left to the build's hidden default, exported only when the build
// defines DUX_EXPORT_INTERNALS, which the test suite needs because it calls the private
// helpers through the shared library. They never push "hidden" themselves: a forward
// declaration of an exported class under such a push would hide that class in every
// file that sees it first.
#define KIVDUX_EXPORTED_BEGIN _Pragma("GCC visibility push(default)")
#define KIVDUX_EXPORTED_END _Pragma("GCC visibility pop")
#if defined(DUX_EXPORT_INTERNALS)
#define KIVDUX_INTERNAL_BEGIN _Pragma("GCC visibility push(default)")
#define KIVDUX_INTERNAL_END _Pragma("GCC visibility pop")
#else
#define KIVDUX_INTERNAL_BEGIN
#define KIVDUX_INTERNAL_END
#endif
