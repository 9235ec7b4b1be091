#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVMathOBB.h"

// Creates the shared primitives. Equal equations (in any positive or negative scaling)
// share one plane object; the factory's table holds a strong reference to every plane
// it made. Thread-safe.
class KIVDUXBSPObjectFactory {
public:
  // Modes of CreatePlane. Every mode shares an equal plane of the same orientation;
  // only mode 3 may return an equal plane of opposite orientation, with flipped set.
  enum { ModeDefault = 0, ModeNoFlip = 2, ModeAllowFlip = 3 };

  virtual void SetGlobalOBB(const KIVMathOBB& box, double tolerance = 1e-6) = 0;
  // One reference for the caller. flipped is set when the returned plane faces the other way.
  virtual KIVDUXBSPPlane* CreatePlane(double a, double b, double c, double d, bool& flipped, int mode = 0) = 0;
  // Not shared; ok is false when the planes have no single common point (the object is
  // returned all the same, flagged invalid). One reference for the caller.
  virtual KIVDUXBSPPoint* CreatePoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3, bool& ok) = 0;
  // Frees the planes that only the table holds. Never concurrent with other users.
  virtual void Compact() = 0;
  // Unit length; with snapSmall, components below 1e-12 become 0 first.
  virtual bool NormalizeVector(KIVMathVector& v, bool snapSmall = true) = 0;
  // Drops the table's references; planes held elsewhere stay valid.
  virtual ~KIVDUXBSPObjectFactory() = default;

  // Diagnostics.
  virtual size_t GetNbSharedPlanes() const = 0;
  virtual const KIVMathOBB& GetGlobalOBB() const = 0;
};

// withDiagnostics only selects diagnostics; every factory is thread-safe.
KIVDUXBSPObjectFactory* KIVDUXCreateObjectFactory(bool withDiagnostics);
KIVDUX_EXPORTED_END
