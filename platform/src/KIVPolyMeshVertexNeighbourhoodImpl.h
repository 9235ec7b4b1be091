/*
 * Declares the vertex-to-triangles query object of a mesh, which stores no adjacency of its own
 * and so reflects later edits.
 */
#pragma once
#include "KIVDUXLiveObjectCounter.h"
#include "KIVIPolyMeshVertexNeighbourhood.h"

class KIVPolyMeshImpl;

class KIVPolyMeshVertexNeighbourhoodImpl : public KIVIPolyMeshVertexNeighbourhood {
public:
  explicit KIVPolyMeshVertexNeighbourhoodImpl(const KIVPolyMeshImpl* mesh);
  HRESULT GetTrianglesAroundVertex(int vertex, std::vector<int>& triangles) const override;

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVPolyMeshVertexNeighbourhoodImpl() override;

private:
  /* Counted reference, taken in the constructor and released in the destructor. */
  const KIVPolyMeshImpl* m_Mesh;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
