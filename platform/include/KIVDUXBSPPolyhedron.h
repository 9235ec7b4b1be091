#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXAllocator.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVMathOBB.h"
#include <oneapi/tbb/concurrent_vector.h>
#include <utility>
#include <vector>

class KIVDUXBSPObjectFactory;

// A list of (polygon, orientation) pairs: +1 means the outside lies in front of the
// polygon's supporting plane, -1 behind it. Only +1 and -1 are stored.
class KIVDUXBSPPolyhedron : public KIVDUXBSPRefCounted {
public:
  KIVDUXBSPPolyhedron() = default;
  // Takes its own references to the polygons.
  KIVDUXBSPPolyhedron(const KIVDUXBSPPolyhedron& other);
  // All pairs of the given polyhedra, in order.
  explicit KIVDUXBSPPolyhedron(const std::vector<KIVDUXBSPPolyhedron*>& polyhedra);
  // The six outward faces of the box (orientation +1) sharing 8 corner points; each
  // face's edges are its four neighbours' planes, counter-clockwise. Planes come from
  // the factory in mode 0 when one is given, else they are unshared.
  KIVDUXBSPPolyhedron(const KIVMathOBB& box, KIVDUXBSPObjectFactory* factory);
  KIVDUXBSPPolyhedron& operator=(const KIVDUXBSPPolyhedron&) = delete;

  // Takes a reference.
  void AddAPolygon(KIVDUXBSPPolygon* polygon, KIVDUXOrientation orientation);
  // Takes over a reference the caller holds.
  void AdoptAPolygon(KIVDUXBSPPolygon* polygon, KIVDUXOrientation orientation);
  // Takes references; reverse negates the given orientations.
  void AddPolygons(const std::vector<KIVDUXBSPPolygon*>& polygons, const std::vector<KIVDUXOrientation>& orientations,
                   bool reverse) {
    AddPolygons(polygons.data(), polygons.size(), orientations.data(), orientations.size(), reverse);
  }
  // Every polygon of the source, in its order.
  void AddPolygonsOf(const KIVDUXBSPPolyhedron& source, bool reverse) {
    AddPolygons(source.m_Polygons.data(), source.m_Polygons.size(), source.m_Orientations.data(),
                source.m_Orientations.size(), reverse);
  }
  // A missing orientation counts as +1.
  void AddPolygons(KIVDUXBSPPolygon* const* polygons, size_t count, const KIVDUXOrientation* orientations,
                   size_t orientationCount, bool reverse);
  void AddPolygons(const oneapi::tbb::concurrent_vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>>& pairs);
  // By identity; releases the polyhedron's reference. Returns false when absent.
  bool RemovePolygon(KIVDUXBSPPolygon* polygon);

  int GetNbPolygons() const { return static_cast<int>(m_Polygons.size()); }
  KIVDUXBSPPolygon* GetPolygon(int k) const { return m_Polygons[static_cast<size_t>(k)]; }
  KIVDUXOrientation GetPolygonOrientation(int k) const { return m_Orientations[static_cast<size_t>(k)]; }
  // The lists themselves, for in-place reordering; whoever cuts them releases what it removes.
  KIVDUXVector<KIVDUXBSPPolygon*>& GetPolygons() { return m_Polygons; }
  KIVDUXVector<KIVDUXOrientation>& GetOrientations() { return m_Orientations; }
  const KIVDUXVector<KIVDUXBSPPolygon*>& GetPolygons() const { return m_Polygons; }
  const KIVDUXVector<KIVDUXOrientation>& GetOrientations() const { return m_Orientations; }
  // A copy of the polygon list in a plain vector (what listeners and callers' lists take);
  // no references added.
  std::vector<KIVDUXBSPPolygon*> CopyPolygons() const { return {m_Polygons.begin(), m_Polygons.end()}; }
  // A copy of both lists; no references added.
  void GetAllPolygonsAndOrientations(std::vector<KIVDUXBSPPolygon*>& polygons,
                                     std::vector<KIVDUXOrientation>& orientations) const;
  void ReversePolygonsOrientation();
  // The polygon other than current that has the point pair as a side, in either order.
  KIVDUXBSPPolygon* FindPolygonSharingEdge(const KIVDUXBSPPolygonEdge& edge, const KIVDUXBSPPolygon* current) const;
  // Distinct point objects in first-seen order (no references added).
  std::vector<KIVDUXBSPPoint*> GetAllPoints() const;
  // A box that surely encloses every exact vertex (approximations widened by their
  // error bounds). The argument is unused and may be null.
  KIVMathOBB GetOBB(const void* unused = nullptr) const;
  // The same box for the given points (invalid or null ones are left out).
  static KIVMathOBB GetOBBOfPoints(const std::vector<KIVDUXBSPPoint*>& points);
  // An axis box that surely holds the polygon's exact vertices; unset when one of them is
  // missing or not valid.
  static KIVMathBox GetSureBoxOfPolygon(const KIVDUXBSPPolygon& polygon);


protected:
  ~KIVDUXBSPPolyhedron() override;

private:
  KIVDUXVector<KIVDUXBSPPolygon*> m_Polygons;
  KIVDUXVector<KIVDUXOrientation> m_Orientations;
};
KIVDUX_EXPORTED_END
