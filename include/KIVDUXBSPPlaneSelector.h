#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include <utility>
#include <vector>

// Strategy that chooses, among the faces of a piece, the one whose plane becomes the
// next node plane of a conversion. Selectors keep no state that a choice changes, so
// one selector may answer the queries of many conversions running at once.
class KIVDUXBSPPlaneSelector {
public:
  typedef std::vector<std::pair<KIVDUXBSPPolygon*, char>> PolygonAndOrientationList;

  // Holds a counted reference to a non-null source polyhedron.
  explicit KIVDUXBSPPlaneSelector(KIVDUXBSPPolyhedron* source);
  KIVDUXBSPPlaneSelector(const KIVDUXBSPPlaneSelector& other);
  KIVDUXBSPPlaneSelector& operator=(const KIVDUXBSPPlaneSelector& other);
  virtual ~KIVDUXBSPPlaneSelector();

  // The chosen polygon of the list: the first one here, the end of an empty list, and
  // a value-initialised iterator (the only end there is) for a null list.
  virtual std::vector<KIVDUXBSPPolygon*>::const_iterator SelectNextPolygonByPlane(
      const std::vector<KIVDUXBSPPolygon*>* polygons) const;
  // Index into the piece's polygon list.
  virtual int SelectNextPolygonIndexByPlane(const KIVDUXBSPPolyhedron& piece) const = 0;
  // Index into the pair list: 0 here.
  virtual int SelectNextPolygonIndexByPlane(const PolygonAndOrientationList& pairs) const;

  KIVDUXBSPPolyhedron* GetSourcePolyhedron() const { return m_SourcePolyhedron; }

protected:
  KIVDUXBSPPlaneSelector() = default;

private:
  KIVDUXBSPPolyhedron* m_SourcePolyhedron = nullptr;
};
KIVDUX_EXPORTED_END
