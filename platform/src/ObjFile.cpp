/*
 * Delegates Obj export to KIVPolyMeshFile; callers get its HRESULT, not its message.
 */
#include "ObjFile.h"
#include "KIVPolyMeshFile.h"

HRESULT ObjFile::CreateObjFile(const char* path, const KIVIPolyMesh* mesh) {
  if (!path) return E_FAIL;
  std::string message;
  return KIVPolyMeshFile::Write(path, mesh, KIVPolyMeshFile::Obj, message);
}
