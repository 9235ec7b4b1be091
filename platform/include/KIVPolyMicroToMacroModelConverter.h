#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVIPolyMesh.h"
#include "KIVPolyBars.h"
#include "KIVPolyBody.h"
#include <map>

// Mesh to body. The layers are those the host's format may carry; this host has none
// and ignores them. A triangle the halfedge model refuses (a non-manifold edge or
// vertex, a degenerate triangle) fails the conversion: no surface is dropped silently.
class KIVPolyMicroToMacroModelConverter {
public:
  // body: a new body (one reference for the caller), or null on failure. vertexMap, when
  // given, receives host vertex index -> body vertex index for the vertices used.
  static HRESULT Convert(const KIVIPolyMesh* mesh, const void* normalsLayer, const void* textureLayer,
                         const void* facetSupportLayer, const KIVPolyBars* bars, const void* barSupportLayer,
                         KIVPolyBody*& body, std::map<int, int>* vertexMap);
};
KIVDUX_EXPORTED_END
