#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVMathVector.h"
#include <atomic>

// The exact meet of three planes, holding a counted reference to each. The
// object's address is its identity (side maps, edge keys, rings).
class KIVDUXBSPPoint : public KIVDUXBSPRefCounted {
public:
  KIVDUXBSPPlane* GetPlane(int i) const { return m_Planes[i]; }
  // False when the three planes have no single common point.
  bool IsValid() const { return m_Valid; }
  // Approximations feed output only (centroids, areas, volumes, boxes, exports).
  KIVMathPoint GetApproximatedPoint() const { return m_Approx; }
  void GetApproximatedXYZ(double& x, double& y, double& z) const { x = m_Approx.x; y = m_Approx.y; z = m_Approx.z; }
  // Bound on |approximation - exact| per coordinate (infinite for an invalid point).
  const double* GetApproximationErrorBound() const { return m_ErrorBound; }


  struct ExactBlock;                          // integer cofactors, built lazily
  const ExactBlock* GetExactBlock() const;    // thread-safe, built once

  // Floating cofactors of the last row of [P1; P2; P3; q] and their permanents (filter data).
  const double* GetCofactors() const { return m_Cofactors; }
  const double* GetPermanents() const { return m_Permanents; }
  // Exact sign of D = det[n1; n2; n3] (0 for an invalid point).
  int GetSignOfDeterminant() const { return m_SignOfD; }
  // The largest magnitude exponent of the three planes (the filter's scale).
  int GetMagnitudeExponent() const { return m_Exponent; }

protected:
  KIVDUXBSPPoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3);
  ~KIVDUXBSPPoint() override;
  friend KIVDUXBSPPoint* KIVDUXBSPCreatePointObject(KIVDUXBSPPlane*, KIVDUXBSPPlane*, KIVDUXBSPPlane*, bool&);

private:
  // The small members first: they fill the counting base's tail padding.
  int16_t m_Exponent;
  int8_t m_SignOfD;
  bool m_Valid;
  KIVDUXBSPPlane* m_Planes[3];
  double m_Cofactors[4];
  double m_Permanents[4];
  double m_ErrorBound[3];
  KIVMathPoint m_Approx;
  mutable std::atomic<ExactBlock*> m_Exact{nullptr};
};

typedef KIVDUXBSPPoint KIVDUXBSP3PlanesPoint;

// Low-level creation shared by the factory and CreatePoint.
KIVDUXBSPPoint* KIVDUXBSPCreatePointObject(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3, bool& ok);

namespace KIVDUXBSPPointNS {
// The meet of three planes. Without a single common point ok is false and the
// returned object is flagged invalid. approximateNow is always true and changes nothing.
KIVDUXBSPPoint* CreatePoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2, KIVDUXBSPPlane* p3, bool& ok,
                            bool approximateNow = true);
}  // namespace KIVDUXBSPPointNS
KIVDUX_EXPORTED_END
