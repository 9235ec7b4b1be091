#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXErrorTypes.h"
#include "KIVVORNMassProperties.h"

class KIVDUXBSPTree;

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

  // The sum of the exact volumes of the regions of the IN leaves. An IN leaf without a
  // region, or with one that cannot be measured, is reported (trace line and non-zero
  // code) rather than counted as empty; volume then holds the sum of the others.
  static KIVDUXErrorTypes ComputeBSPVolume(KIVDUXBSPTree& tree, double& volume);

private:
  const KIVDUXBSPPolyhedron* m_Polyhedron;
  KIVDUXErrorTypes m_LastError = KIVDUXNoError;
};
KIVDUX_EXPORTED_END
