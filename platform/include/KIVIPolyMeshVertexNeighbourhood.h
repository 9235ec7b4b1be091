#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"
#include "KIVPolyRefCounted.h"
#include <vector>

// Neighbourhood operator of a mesh: the triangles around a vertex. It answers from the
// mesh's current state and keeps the mesh alive.
class KIVIPolyMeshVertexNeighbourhood : public KIVPolyRefCounted {
public:
  // The live triangles that use the vertex, in increasing index order.
  virtual HRESULT GetTrianglesAroundVertex(int vertex, std::vector<int>& triangles) const = 0;

protected:
  ~KIVIPolyMeshVertexNeighbourhood() override = default;
};
KIVDUX_EXPORTED_END
