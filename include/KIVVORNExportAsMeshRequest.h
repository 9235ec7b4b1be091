#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPExtraAttribute.h"
#include <map>

class KIVIPolyMesh;

// An export of the stock into a host mesh.
struct KIVVORNExportAsMeshRequest {
  KIVIPolyMesh* Mesh = nullptr;                               // the host's; filled by the export
  std::map<int, KIVDUXBSPExtraAttribute>* Attributes = nullptr;  // handed to the mesh writer, left untouched
  double ChordalDeviation = 0.0;                              // for the decimation
  bool CloseVisu = true;                                      // make the display polygons watertight first
  bool Decimate = false;
};
KIVDUX_EXPORTED_END
