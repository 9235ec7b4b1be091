#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include <unordered_map>

class KIVIPolyMesh;
class KIVDUXBSPObjectFactory;

// Turns a closed host triangle mesh into one exact plane-based polyhedron: the mesh is
// snapped to a fine power-of-two grid, then one convex polygon per triangle, bounded by edge
// planes that the two triangles of an edge share, with one exact point per grid vertex that
// lies exactly on every plane of every polygon around it.
class KIVDUXMeshToBSPConverter {
public:
  KIVDUXMeshToBSPConverter();
  KIVDUXMeshToBSPConverter(const KIVDUXMeshToBSPConverter&);
  KIVDUXMeshToBSPConverter& operator=(const KIVDUXMeshToBSPConverter&);
  virtual ~KIVDUXMeshToBSPConverter();

  // result receives a new polyhedron (the caller's reference) once the snapped mesh is known
  // to bound a solid, and keeps it even when the run fails afterwards: it then holds the
  // polygons made so far, each of them complete. Failures are returned, never thrown:
  // 1 without mesh, 47 when the mesh does not answer, 49 for a mesh that bounds no solid
  // once snapped (a non-finite vertex, a collapsed triangle, a border or non-manifold edge,
  // triangles that disagree on the orientation, no volume), each with a trace line naming
  // the first such triangle or edge; result stays null then. A closed mesh that faces
  // inwards as a whole is turned, not refused.
  virtual KIVDUXErrorTypes Run(KIVDUXBSPPolyhedron*& result) = 0;
  virtual void ClearOptionFlag() = 0;
  // Triangle index -> triangle plane (the map's references).
  virtual std::unordered_map<int, KIVDUXBSPPlane*>& GetTrianglePlaneMap() = 0;
};

// A converter working on its own copy of the mesh (the caller keeps its mesh and owns the
// converter), or null when it cannot be built; the reason is on the trace stream.
KIVDUXMeshToBSPConverter* KIVCreateInstanceOfBrepToBSPConverter(const KIVIPolyMesh* mesh,
                                                                 KIVDUXBSPObjectFactory* factory);
KIVDUX_EXPORTED_END
