#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVIPolyMesh.h"
#include <string>

// Mesh files: STL (binary and ASCII), OBJ and OFF, chosen by the file extension.
class KIVPolyMeshFile {
public:
  enum Format { Unknown = 0, StlBinary, StlAscii, Obj, Off };

  // The format an extension names (".stl" gives StlBinary; the reader detects ASCII).
  static Format FormatOfPath(const std::string& path);

  // A new mesh (one reference for the caller) read from the file, or null with a
  // negative code and a message naming the file and the fault: a missing or empty file,
  // a truncated one, a non-finite coordinate, a vertex index out of range. Polygons of
  // more than three vertices are fanned into triangles.
  static HRESULT Read(const std::string& path, KIVIPolyMesh*& mesh, std::string& message);
  // Writes the live triangles; format Unknown means "from the extension".
  static HRESULT Write(const std::string& path, const KIVIPolyMesh* mesh, Format format, std::string& message);
};
KIVDUX_EXPORTED_END
