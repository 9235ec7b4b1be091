#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathVector.h"
#include <map>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;

// The cache of bottom planes that the generators of one generator manager share, so that
// sweep pieces whose bottoms lie in one plane share one plane object. No lock: it is used
// only from the thread that runs the generators.
class KIVDUXBSPSweepMemory {
public:
  explicit KIVDUXBSPSweepMemory(KIVDUXBSPObjectFactory* factory);
  // The cache holds plain references that a copy could not share.
  KIVDUXBSPSweepMemory(const KIVDUXBSPSweepMemory&) = delete;
  KIVDUXBSPSweepMemory& operator=(const KIVDUXBSPSweepMemory&) = delete;
  ~KIVDUXBSPSweepMemory();

  // Planes created from then on come from this factory (none: unshared planes).
  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_Factory = factory; }
  // A plane through the point with that normal, facing the same way: a cached one when
  // it is close enough, else a new one, cached. One reference for the caller, or null
  // when no plane could be made.
  KIVDUXBSPPlane* GetOrCreateBottomPlane(const KIVMathVector& normal, const KIVMathPoint& point);
  // Releases every cached plane and empties the cache.
  void KillData();

  size_t GetNbCachedNormals() const { return m_PlaneCache.size(); }

private:
  KIVDUXBSPPlane* CreatePlane(const KIVMathVector& normal, const KIVMathPoint& point) const;

  KIVDUXBSPObjectFactory* m_Factory = nullptr;
  // Normal, then a point of the plane: the plane, holding one reference.
  std::map<KIVMathVector, std::map<KIVMathPoint, KIVDUXBSPPlane*>> m_PlaneCache;
  // Compared with |N x normal|^2.
  double m_NormalTolerance = 1e-6;
  // Compared with the squared distance from the point to a cached plane.
  double m_DistanceTolerance = 1e-6;
};
KIVDUX_EXPORTED_END
