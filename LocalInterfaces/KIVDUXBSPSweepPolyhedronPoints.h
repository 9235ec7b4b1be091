#pragma once
#include "KIVDUXVisibility.h"
#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
KIVDUX_INTERNAL_BEGIN

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPPoint;
class KIVDUXBSPPolyhedron;

// Vertices already computed, keyed by their three planes sorted by address. An entry holds
// one reference to its point and one to each of its planes, so that no other plane can
// take a cached plane's address. The cache keeps two generations, the segment being swept
// and the one before: vertices that consecutive sweeps share are found, and the cache stays
// the size of two sweeps however long the path.
class KIVDUXBSPSweepPointCache {
public:
  typedef std::array<KIVDUXBSPPlane*, 3> PlaneTriple;

  KIVDUXBSPSweepPointCache() = default;
  KIVDUXBSPSweepPointCache(const KIVDUXBSPSweepPointCache&) = delete;
  KIVDUXBSPSweepPointCache& operator=(const KIVDUXBSPSweepPointCache&) = delete;
  ~KIVDUXBSPSweepPointCache() { Clear(); }

  // The cached point of the sorted triple, or null; a point of the generation before is
  // kept on into this one.
  KIVDUXBSPPoint* Find(const PlaneTriple& key);
  // Caches a point made of the sorted triple; the cache takes over the caller's reference.
  void Insert(const PlaneTriple& key, KIVDUXBSPPoint* point);
  // A new segment: the entries its predecessor did not use leave.
  void NextGeneration();
  void Clear();
  size_t GetSize() const { return m_Current.size() + m_Previous.size(); }

private:
  struct TripleHash {
    size_t operator()(const PlaneTriple& key) const;
  };
  typedef std::unordered_map<PlaneTriple, KIVDUXBSPPoint*, TripleHash> Generation;
  static void Release(Generation& generation);

  Generation m_Current;
  Generation m_Previous;
};

// The vertices of a polyhedron built from planes, each the meet of a polygon's support and
// two consecutive edge planes, found in or added to a point cache, so that the polygons
// meeting at a vertex, and sweeps sharing planes, share one point object.
class KIVDUXBSPSweepPolyhedronPoints {
public:
  KIVDUXBSPSweepPolyhedronPoints(KIVDUXBSPObjectFactory* factory, KIVDUXBSPSweepPointCache& cache,
                                 std::string qualifiedName)
      : m_Factory(factory), m_Cache(cache), m_QualifiedName(std::move(qualifiedName)) {}
  // Fills every missing point of every polygon; reports, without stopping, a null
  // polyhedron and a point whose planes have no single common point.
  void Run(KIVDUXBSPPolyhedron* polyhedron);

private:
  KIVDUXBSPObjectFactory* m_Factory;
  KIVDUXBSPSweepPointCache& m_Cache;
  std::string m_QualifiedName;
};
KIVDUX_INTERNAL_END
