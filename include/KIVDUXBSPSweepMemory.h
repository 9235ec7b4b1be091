#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathVector.h"

#include <array>
#include <cstddef>
#include <deque>
#include <unordered_map>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;

// The cache of bottom planes that the generators of one generator manager share, so that
// sweep pieces whose bottoms lie in one plane share one plane object. A request is served
// only by the very plane it asks for (the same equation), never by a neighbour: a floor a
// hair deeper is another floor. Look-ups take constant time and the cache holds at most
// GetCapacity() planes, the oldest going first. No lock: it is used only from the thread
// that runs the generators.
class KIVDUXBSPSweepMemory {
public:
  explicit KIVDUXBSPSweepMemory(KIVDUXBSPObjectFactory* factory);
  // The cache holds plain references that a copy could not share.
  KIVDUXBSPSweepMemory(const KIVDUXBSPSweepMemory&) = delete;
  KIVDUXBSPSweepMemory& operator=(const KIVDUXBSPSweepMemory&) = delete;
  ~KIVDUXBSPSweepMemory();

  // Planes created from then on come from this factory (none: unshared planes).
  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_Factory = factory; }
  // The plane through the point with that normal, facing the same way: the cached one of
  // that equation, else a new one, cached. One reference for the caller, or null when no
  // plane could be made.
  KIVDUXBSPPlane* GetOrCreateBottomPlane(const KIVMathVector& normal, const KIVMathPoint& point);
  // Releases every cached plane and empties the cache.
  void KillData();

  size_t GetNbCachedPlanes() const { return m_PlaneCache.size(); }
  static constexpr size_t GetCapacity() { return kCapacity; }

private:
  typedef std::array<double, 4> Equation;
  struct EquationHash {
    size_t operator()(const Equation& e) const;
  };
  static constexpr size_t kCapacity = 4096;

  KIVDUXBSPPlane* CreatePlane(const Equation& equation) const;

  KIVDUXBSPObjectFactory* m_Factory = nullptr;
  // The plane of each equation, holding one reference; and the equations oldest first.
  std::unordered_map<Equation, KIVDUXBSPPlane*, EquationHash> m_PlaneCache;
  std::deque<Equation> m_Order;
};
KIVDUX_EXPORTED_END
