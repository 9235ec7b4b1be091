#pragma once
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include "KIVVORNMassProperties.h"

// Volume and centroid of a closed plane-based polyhedron, from the surface integrals of its
// face loops (divergence theorem over fan triangles). The volume is positive when the faces,
// with their orientations, point outward. Inertia is not computed. The polyhedron is borrowed.
class KIVDUXBSPPolyhedronVolumeOpe {
public:
  explicit KIVDUXBSPPolyhedronVolumeOpe(const KIVDUXBSPPolyhedron& polyhedron);
  ~KIVDUXBSPPolyhedronVolumeOpe() = default;

  // Faces whose points are not built yet are completed first. When a face's points cannot be
  // built, or a face is missing, the record comes back zeroed with its flag set and
  // GetLastError() tells why.
  KIVVORNMassProperties ComputeGeometricProperties();
  KIVDUXErrorTypes GetLastError() const { return m_LastError; }

private:
  const KIVDUXBSPPolyhedron* m_Polyhedron;
  KIVDUXErrorTypes m_LastError = KIVDUXNoError;
};
