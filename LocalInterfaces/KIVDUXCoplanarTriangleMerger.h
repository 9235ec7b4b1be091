#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVIPolyMesh.h"
#include "KIVIPolyMeshVertexNeighbourhood.h"
#include "KIVMathBox.h"
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
KIVDUX_INTERNAL_BEGIN

// The converter behind KIVCreateInstanceOfBrepToBSPConverter. Triangles are converted one
// by one (coplanar ones are not merged); the exact vertex points persist from run to run.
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

  KIVDUXErrorTypes ComputeAllTrianglePlanes();
  KIVDUXErrorTypes RunOnlyTriangles(KIVDUXBSPPolyhedron& polyhedron);

private:
  // What the mesh says about one edge, beyond its plane.
  enum EdgeTopology { ClosedEdge, BorderEdge, NonManifoldEdge, MisorientedEdge };
  struct TopologyFaults {
    int counts[4] = {0, 0, 0, 0};
    EdgeKey firstEdge[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
    void Record(EdgeTopology kind, const EdgeKey& edge);
  };

  // The plane through the edge from a to b that contains the mean normal of its triangles;
  // null when there is none.
  KIVDUXBSPPlane* ComputeEdgePlane(int a, int b, EdgeTopology& topology) const;
  // The unit normal of a triangle's plane, false when the triangle has none.
  bool GetUnitTriangleNormal(int triangle, KIVMathVector& normal) const;
  KIVDUXErrorTypes ReportTopologyFaults(const TopologyFaults& faults) const;

  KIVDUXScopedRef<KIVIPolyMesh> m_Mesh;
  KIVDUXBSPObjectFactory* m_Factory;
  KIVDUXScopedRef<KIVIPolyMeshVertexNeighbourhood> m_Neighbourhood;
  KIVMathBox m_MeshBox;
  bool m_OptionFlag = true;
  std::unordered_map<int, KIVDUXBSPPlane*> m_TrianglePlanes;
  std::unordered_map<int, KIVDUXBSPPoint*> m_VertexPoints;
};
KIVDUX_INTERNAL_END
