#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>

// Every operation of the system returns one of these codes; 0 is success and a
// non-zero code is always passed on by the caller, never dropped.
enum KIVDUXErrorTypes : int32_t {
  KIVDUXNoError = 0,
  KIVDUXFailure = 1,                 // missing input or generic failure
  KIVDUXUnhandledCase = 2,           // a move kind or an operation that is not handled
  KIVDUXNoSweepPiece = 3,
  KIVDUXBadTrajectory = 7,
  KIVDUXMisclassifiedPolygon = 8,
  KIVDUXSplitWalkFailure = 11,
  KIVDUXTrajectoryFailure = 12,      // trajectory generation or incompatible trajectory
  KIVDUXBadIndexRange = 15,
  KIVDUXUndeterminableSide = 16,     // also: a node missing from the rebuild counters
  KIVDUXNoSweepPieceFound = 24,
  KIVDUXToolNotDiscretisable = 28,
  KIVDUXToolConversionFailure = 33,
  KIVDUXToolProfileFailure = 40,
  KIVDUXSplitEdgeNotFound = 45,
  KIVDUXHostFailure = 47,
  KIVDUXImpossibleCase = 49,         // impossible or unsupported case
  KIVDUXFlatPolyhedron = 50,
  KIVDUXCappingFaceChaining = 51
};

inline constexpr bool KIVDUXSucceeded(KIVDUXErrorTypes e) noexcept { return e == KIVDUXNoError; }
inline constexpr bool KIVDUXFailed(KIVDUXErrorTypes e) noexcept { return e != KIVDUXNoError; }

// Host result codes: 0 success, negative failure; the test host never returns a positive code.
typedef int32_t HRESULT;
#ifndef S_OK
#define S_OK ((HRESULT)0)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)-1)
#endif
inline constexpr bool KIVHostSucceeded(HRESULT hr) noexcept { return hr >= 0; }
KIVDUX_EXPORTED_END
