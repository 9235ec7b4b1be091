#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVIPolyMesh.h"

class ObjFile {
public:
  // Writes the mesh's vertices and triangles as "v" and "f" lines of an OBJ file.
  static HRESULT CreateObjFile(const char* path, const KIVIPolyMesh* mesh);
};
KIVDUX_EXPORTED_END
