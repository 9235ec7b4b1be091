#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVIPolyMesh.h"
#include "KIVIPolyMeshVertexNeighbourhood.h"
#include "KIVMathBox.h"
#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>
KIVDUX_INTERNAL_BEGIN

// The converter behind KIVCreateInstanceOfBrepToBSPConverter. The mesh is first snapped to a
// fixed-point grid whose power-of-two step is chosen from the mesh's extent and distance to
// the origin, so that the plane through any three grid points has integer coefficients that
// doubles hold exactly (the offset scaled by the step). Every plane is then computed exactly
// from grid vertices: a triangle's plane through its three corners, an edge's plane through
// its two ends and a grid point off both its triangles. Every vertex is thus the exact meet
// of any two edge planes and the face plane around it and lies exactly on every plane that
// passes through it, so neighbouring polygons agree exactly. Coplanar triangles of one
// orientation share one plane object but stay separate polygons. Vertices that snap to one
// grid point become one vertex. A snapped mesh that bounds no solid (a collapsed triangle,
// a border or non-manifold edge, disagreeing orientations, two triangles folded onto each
// other across their edge, two triangles without a common vertex that touch, no volume) is refused. A
// closed shell that faces its matter is turned, the matter being what lies inside an odd number
// of shells: a mesh inside out as a whole, or a cavity facing out. The vertex points persist
// from run to run.
class KIVDUXCoplanarTriangleMerger : public KIVDUXMeshToBSPConverter {
public:
  // An undirected mesh edge, stored as (smaller index, larger index).
  struct EdgeKey {
    int first;
    int second;
    EdgeKey(int a, int b) : first(a < b ? a : b), second(a < b ? b : a) {}
    bool operator==(const EdgeKey& other) const { return first == other.first && second == other.second; }
  };
  // Cantor pairing in 32-bit arithmetic; the product wraps as unsigned (no signed overflow),
  // then is read as signed before the halving.
  struct EdgeKeyHash {
    size_t operator()(const EdgeKey& key) const { return static_cast<size_t>(Hash(key.first, key.second)); }
    static uint32_t Hash(int a, int b) {
      const uint32_t sum = static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
      const int32_t product = static_cast<int32_t>((sum + 1u) * sum);
      return static_cast<uint32_t>(product / 2) + static_cast<uint32_t>(b);
    }
  };
  typedef std::unordered_map<EdgeKey, KIVDUXBSPPlane*, EdgeKeyHash> EdgePlaneMap;

  // Copies the mesh (a null mesh leaves the copy empty). Throws std::runtime_error when the
  // copy, its neighbourhood operator or its box cannot be had.
  KIVDUXCoplanarTriangleMerger(const KIVIPolyMesh* mesh, KIVDUXBSPObjectFactory* factory);
  ~KIVDUXCoplanarTriangleMerger() override;
  KIVDUXCoplanarTriangleMerger(const KIVDUXCoplanarTriangleMerger&) = delete;
  KIVDUXCoplanarTriangleMerger& operator=(const KIVDUXCoplanarTriangleMerger&) = delete;

  KIVDUXErrorTypes Run(KIVDUXBSPPolyhedron*& result) override;
  void ClearOptionFlag() override { m_OptionFlag = false; }
  std::unordered_map<int, KIVDUXBSPPlane*>& GetTrianglePlaneMap() override { return m_TrianglePlanes; }

  bool GetOptionFlag() const { return m_OptionFlag; }
  const KIVMathBox& GetMeshBox() const { return m_MeshBox; }
  const std::unordered_map<int, KIVDUXBSPPoint*>& GetVertexPointMap() const { return m_VertexPoints; }

  // Snaps the mesh, checks that it bounds a solid, turns the shells that face their matter and makes the
  // triangle planes; nothing is kept of a refused mesh.
  KIVDUXErrorTypes ComputeAllTrianglePlanes();
  // The polygons of the mesh checked by ComputeAllTrianglePlanes; 1 without such a mesh.
  KIVDUXErrorTypes RunOnlyTriangles(KIVDUXBSPPolyhedron& polyhedron);

  // The grid of the last snapping (0 before any), and the largest distance a vertex moved.
  double GetGridStep() const { return m_GridStep; }
  double GetLargestSnappingDisplacement() const { return m_LargestDisplacement; }
  bool WasTurned() const { return m_Turned; }

  // What the mesh says about one edge, beyond its plane.
  enum EdgeTopology { ClosedEdge, BorderEdge, NonManifoldEdge, MisorientedEdge, FoldedEdge };

private:
  struct TopologyFaults {
    int counts[5] = {0, 0, 0, 0, 0};
    EdgeKey firstEdge[5] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    void Record(EdgeTopology kind, const EdgeKey& edge);
  };
  typedef std::array<int64_t, 3> GridVector;
  // One triangle on the grid: its mesh index, its corners as welded vertices (mesh vertex
  // indices) in the order that makes it face outwards, and its integer normal.
  struct GridTriangle {
    int index;
    int corners[3];
    GridVector normal;
  };

  KIVDUXErrorTypes SnapToGrid();
  // Pairs the half-edges of the snapped triangles, refusing a surface that is not closed,
  // manifold and consistently oriented.
  KIVDUXErrorTypes PairHalfEdges();
  // Refuses a snapped surface in which two triangles without a common vertex touch.
  KIVDUXErrorTypes FindTouchingTriangles() const;
  // Turns every shell that faces its matter; refuses a shell that bounds no volume.
  KIVDUXErrorTypes OrientOutwards();
  // The exact plane through the edge of the two half-edges and a grid point off both their
  // triangles; null when none can be made.
  KIVDUXBSPPlane* MakeEdgePlane(int halfEdge, int otherHalfEdge, GridVector& normal, int64_t& offset) const;
  void ClearGrid();
  KIVDUXErrorTypes ReportTopologyFaults(const TopologyFaults& faults) const;

  KIVDUXScopedRef<KIVIPolyMesh> m_Mesh;
  KIVDUXBSPObjectFactory* m_Factory;
  KIVDUXScopedRef<KIVIPolyMeshVertexNeighbourhood> m_Neighbourhood;
  KIVMathBox m_MeshBox;
  bool m_OptionFlag = true;
  std::unordered_map<int, KIVDUXBSPPlane*> m_TrianglePlanes;
  std::unordered_map<int, KIVDUXBSPPoint*> m_VertexPoints;

  // The snapped mesh of the last ComputeAllTrianglePlanes.
  double m_GridStep = 0.0;
  double m_LargestDisplacement = 0.0;
  bool m_Turned = false;
  std::vector<GridVector> m_GridOfVertex;
  std::vector<GridTriangle> m_GridTriangles;
  std::vector<int> m_OppositeHalfEdge;  // half-edge 3 * triangle + k runs from corner k to corner k + 1
};
KIVDUX_INTERNAL_END
