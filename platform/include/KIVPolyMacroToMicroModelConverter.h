#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVIPolyMesh.h"
#include "KIVPolyBars.h"
#include "KIVPolyBody.h"

// Body to mesh: appends the body's vertices and triangles to the mesh and replaces
// bars with the body's feature edges in the mesh's vertex indices.
class KIVPolyMacroToMicroModelConverter {
public:
  static HRESULT Convert(const KIVPolyBody* body, KIVIPolyMesh* mesh, KIVPolyBars& bars);
};
KIVDUX_EXPORTED_END
