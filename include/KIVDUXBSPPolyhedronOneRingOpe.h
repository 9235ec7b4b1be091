#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Numbers the vertices of a plane-based polyhedron and gives, for each, its one-ring: the
// faces around it. Meant for polyhedra whose face edge planes are the supporting planes of
// the neighbouring faces, as the faces of BSP cells are; vertices are identified by planes:
// corner k of a face is the meet of its supporting plane and its edge planes k and k + 1.
class KIVDUXBSPPolyhedronOneRingOpe {
public:
  typedef std::unordered_set<const KIVDUXBSPPolygon*> VertexRing;

  // Takes a counted reference to the polyhedron (when not null), released by the destructor.
  explicit KIVDUXBSPPolyhedronOneRingOpe(KIVDUXBSPPolyhedron* polyhedron);
  ~KIVDUXBSPPolyhedronOneRingOpe();
  KIVDUXBSPPolyhedronOneRingOpe& operator=(const KIVDUXBSPPolyhedronOneRingOpe& other);

  KIVDUXErrorTypes Run();

  int GetNbVertices() const { return static_cast<int>(m_VertexRings.size()); }
  // A bad index writes a trace line and gives an empty ring.
  const VertexRing& GetVertexRing(int vertex) const;
  // The vertex numbers of the corners of a face (entry k: corner k), or null for a face
  // that is not in the polyhedron.
  const std::vector<int>* GetCornerNumbers(const KIVDUXBSPPolygon* face) const;
  // The first vertex, in number order, whose ring holds faces on each of the three planes; -1 if none.
  int GetVertexNumFromPlanes(const std::array<const KIVDUXBSPPlane*, 3>& planes) const;
  // True when every face of the ring passes through the point where three independent
  // planes of the ring meet.
  bool IsVertexInRingPlanes(int vertex) const;

private:
  KIVDUXBSPPolyhedronOneRingOpe();
  KIVDUXBSPPolyhedronOneRingOpe(const KIVDUXBSPPolyhedronOneRingOpe&);

  KIVDUXErrorTypes FillMapPlaneToPolygon();
  // The faces around the corner of face between its edge planes first and second.
  KIVDUXErrorTypes ComputeVertexRing(const KIVDUXBSPPolygon* face, KIVDUXBSPPlane* first, KIVDUXBSPPlane* second,
                                     VertexRing& ring) const;
  int AddVertex(VertexRing&& ring);
  void Clear();

  KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;
  std::vector<VertexRing> m_VertexRings;
  std::unordered_map<const KIVDUXBSPPolygon*, std::vector<int>> m_CornerNumbers;
  // Every face on a supporting plane: a plane may carry several faces.
  std::unordered_map<const KIVDUXBSPPlane*, std::vector<const KIVDUXBSPPolygon*>> m_PlaneToPolygons;
  // For each plane, the vertices (ascending) whose ring holds a face on it.
  std::unordered_map<const KIVDUXBSPPlane*, std::vector<int>> m_VerticesOfPlane;
};
KIVDUX_EXPORTED_END
