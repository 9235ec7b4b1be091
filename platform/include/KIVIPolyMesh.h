#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"
#include "KIVMathBox.h"
#include "KIVMathVector.h"
#include "KIVPolyRefCounted.h"

class KIVIPolyMeshTriangleIterator;
class KIVIPolyMeshVertexNeighbourhood;

// The host's triangle mesh. Vertex and triangle indices are stable: removing a triangle
// never renumbers the others, and a removed index is not given again.
class KIVIPolyMesh : public KIVPolyRefCounted {
public:
  // The box of the live vertices; fails for a mesh without a vertex.
  virtual HRESULT GetMeshBox(KIVMathBox& box) const = 0;
  virtual int GetNbTriangles() const = 0;
  virtual int GetNbVertices() const = 0;
  // A new iterator (one reference for the caller), placed at the first live triangle.
  virtual HRESULT GetTriangleIterator(KIVIPolyMeshTriangleIterator*& iterator) const = 0;
  // A new neighbourhood operator (one reference for the caller).
  virtual HRESULT GetVertexNeighbourhood(KIVIPolyMeshVertexNeighbourhood*& neighbourhood) const = 0;
  virtual HRESULT GetTriangle(int triangle, int vertices[3]) const = 0;
  virtual HRESULT GetVertexPosition(int vertex, KIVMathPoint& position) const = 0;
  // Refuses non-finite coordinates.
  virtual HRESULT AddVertex(const KIVMathPoint& position, int& vertex) = 0;
  // Refuses unknown or repeated vertex indices.
  virtual HRESULT AddTriangle(int v0, int v1, int v2, int& triangle) = 0;
  // With releaseIsolatedVertices, vertices that no triangle uses any more are removed
  // too; once nothing is left the mesh numbers from 0 again.
  virtual HRESULT RemoveTriangle(int triangle, bool releaseIsolatedVertices) = 0;
  // Upper bounds of the indices ever given (live or removed).
  virtual int GetTriangleIndexLimit() const = 0;
  virtual int GetVertexIndexLimit() const = 0;
  virtual bool IsVertexLive(int vertex) const = 0;

protected:
  ~KIVIPolyMesh() override = default;
};
KIVDUX_EXPORTED_END
