#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include <unordered_map>

class KIVIPolyMesh;
class KIVDUXBSPObjectFactory;

// Turns a host triangle mesh into one plane-based polyhedron: one convex polygon per
// triangle, bounded by edge planes that the two triangles of an edge share, with one
// exact point per mesh vertex shared by every polygon around it.
class KIVDUXMeshToBSPConverter {
public:
  KIVDUXMeshToBSPConverter();
  KIVDUXMeshToBSPConverter(const KIVDUXMeshToBSPConverter&);
  KIVDUXMeshToBSPConverter& operator=(const KIVDUXMeshToBSPConverter&);
  virtual ~KIVDUXMeshToBSPConverter();

  // result receives a new polyhedron (the caller's reference) as soon as the triangle
  // planes are known, and keeps it even when the run fails afterwards: it then holds the
  // polygons made so far, each of them complete. Failures are returned, never thrown:
  // 1 without mesh, 47 when the mesh does not answer, 49 for a mesh that bounds no solid
  // (a degenerate or non-finite triangle, a border or non-manifold edge, triangles that
  // disagree on the orientation), each with a trace line saying which.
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
