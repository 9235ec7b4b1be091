#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVIPolyMesh.h"
#include <vector>

class KIVPolyMeshCopier {
public:
  // Appends the live vertices and triangles of source to target, in index order.
  // vertexMap, when given, receives for each source vertex index its target index (-1
  // for a removed vertex). On failure target may hold part of the copy.
  static HRESULT Copy(const KIVIPolyMesh* source, KIVIPolyMesh* target, std::vector<int>* vertexMap = nullptr);
};
KIVDUX_EXPORTED_END
