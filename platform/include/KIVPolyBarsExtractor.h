#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVIPolyMesh.h"
#include "KIVPolyBars.h"

// Finds the bars of a mesh: border edges (one triangle), edges shared by more than two
// triangles, and sharp edges whose two triangles' normals are more than the sharp angle apart.
class KIVPolyBarsExtractor {
public:
  static constexpr double DefaultSharpAngleDegrees = 30.0;

  void SetSharpAngle(double degrees) { m_SharpAngleDegrees = degrees; }
  double GetSharpAngle() const { return m_SharpAngleDegrees; }
  // Replaces the content of bars.
  HRESULT Run(const KIVIPolyMesh* mesh, KIVPolyBars& bars) const;

private:
  double m_SharpAngleDegrees = DefaultSharpAngleDegrees;
};
KIVDUX_EXPORTED_END
