#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVIPolyMesh.h"

namespace KIVDUXMeshUtilities {
// True when the mesh is exactly its own axis-aligned box: 8 live vertices at the 8
// corners, 12 triangles, two per face splitting it along a diagonal, all facing outward.
bool IsMeshAnAlignedBox(const KIVIPolyMesh* mesh);
}  // namespace KIVDUXMeshUtilities
KIVDUX_EXPORTED_END
