#pragma once
#include "KIVIPolyMesh.h"
#include <set>

// A host mesh that forwards to a platform mesh and can be told to misbehave: refuse
// additions after a number of them, merge vertices added at one position (as some hosts
// do), fail chosen queries, or report a vertex at no finite place.
class KIVDUXTestMeshWrapper : public KIVIPolyMesh {
public:
  // An empty wrapped mesh (one reference for the caller).
  static KIVDUXTestMeshWrapper* New();

  int m_AcceptedVertices = -1;        // additions accepted before refusing (-1: all)
  int m_AcceptedTriangles = -1;
  bool m_MergeEqualPositions = false;
  bool m_FailTriangleIterator = false;
  bool m_FailNeighbourhood = false;
  int m_NotFiniteVertex = -1;          // reported at NaN
  std::set<int> m_FailingTriangles;    // GetTriangle fails for these

  KIVIPolyMesh* GetInner() const { return m_Inner; }

  HRESULT GetMeshBox(KIVMathBox& box) const override { return m_Inner->GetMeshBox(box); }
  int GetNbTriangles() const override { return m_Inner->GetNbTriangles(); }
  int GetNbVertices() const override { return m_Inner->GetNbVertices(); }
  HRESULT GetTriangleIterator(KIVIPolyMeshTriangleIterator*& iterator) const override;
  HRESULT GetVertexNeighbourhood(KIVIPolyMeshVertexNeighbourhood*& neighbourhood) const override;
  HRESULT GetTriangle(int triangle, int vertices[3]) const override;
  HRESULT GetVertexPosition(int vertex, KIVMathPoint& position) const override;
  HRESULT AddVertex(const KIVMathPoint& position, int& vertex) override;
  HRESULT AddTriangle(int v0, int v1, int v2, int& triangle) override;
  HRESULT RemoveTriangle(int triangle, bool releaseIsolatedVertices) override {
    return m_Inner->RemoveTriangle(triangle, releaseIsolatedVertices);
  }
  int GetTriangleIndexLimit() const override { return m_Inner->GetTriangleIndexLimit(); }
  int GetVertexIndexLimit() const override { return m_Inner->GetVertexIndexLimit(); }
  bool IsVertexLive(int vertex) const override { return m_Inner->IsVertexLive(vertex); }

protected:
  ~KIVDUXTestMeshWrapper() override;

private:
  KIVDUXTestMeshWrapper();
  KIVIPolyMesh* m_Inner;
};
