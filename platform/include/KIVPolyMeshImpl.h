#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXLiveObjectCounter.h"
#include "KIVIPolyMesh.h"
#include <vector>

// The platform's triangle mesh: vertices are never merged, removed slots are kept as
// holes so that indices stay stable.
class KIVPolyMeshImpl : public KIVIPolyMesh {
public:
  // An empty mesh (one reference for the caller). The precision and the two other
  // arguments are accepted for the host's signature; this mesh never merges vertices.
  static KIVPolyMeshImpl* New(double precision, int reserved1, int reserved2);

  HRESULT GetMeshBox(KIVMathBox& box) const override;
  int GetNbTriangles() const override { return m_NbLiveTriangles; }
  int GetNbVertices() const override { return m_NbLiveVertices; }
  HRESULT GetTriangleIterator(KIVIPolyMeshTriangleIterator*& iterator) const override;
  HRESULT GetVertexNeighbourhood(KIVIPolyMeshVertexNeighbourhood*& neighbourhood) const override;
  HRESULT GetTriangle(int triangle, int vertices[3]) const override;
  HRESULT GetVertexPosition(int vertex, KIVMathPoint& position) const override;
  HRESULT AddVertex(const KIVMathPoint& position, int& vertex) override;
  HRESULT AddTriangle(int v0, int v1, int v2, int& triangle) override;
  HRESULT RemoveTriangle(int triangle, bool releaseIsolatedVertices) override;
  int GetTriangleIndexLimit() const override { return static_cast<int>(m_Triangles.size()); }
  int GetVertexIndexLimit() const override { return static_cast<int>(m_Vertices.size()); }
  bool IsVertexLive(int vertex) const override;

  bool IsTriangleLive(int triangle) const;
  // Live triangles of a vertex, increasing.
  const std::vector<int>* GetVertexTriangles(int vertex) const;

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVPolyMeshImpl() override = default;

private:
  KIVPolyMeshImpl() = default;

  struct Vertex {
    KIVMathPoint position;
    std::vector<int> triangles;  // live triangles using it, increasing
    bool live = true;
  };
  struct Triangle {
    int v[3];
    bool live = true;
  };
  std::vector<Vertex> m_Vertices;
  std::vector<Triangle> m_Triangles;
  int m_NbLiveVertices = 0;
  int m_NbLiveTriangles = 0;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
KIVDUX_EXPORTED_END
