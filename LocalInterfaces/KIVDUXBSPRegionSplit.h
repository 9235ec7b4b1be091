#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXErrorTypes.h"
KIVDUX_INTERNAL_BEGIN

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;

// The cut of a closed convex cell by a plane: the sub-cell behind the plane (for the left
// child), the one in front (for the right child), and the polygon between them (the
// sub-hyperplane). Any of the three may be null when the plane misses the cell. The
// results are held here, so a caller that keeps one takes its own reference.
class KIVDUXBSPRegionSplit {
public:
  KIVDUXErrorTypes Run(KIVDUXBSPPlane* plane, KIVDUXBSPPolyhedron* region, KIVDUXBSPObjectFactory* factory);

  KIVDUXBSPPolyhedron* GetNegativePart() const { return m_Negative.Get(); }
  KIVDUXBSPPolyhedron* GetPositivePart() const { return m_Positive.Get(); }
  KIVDUXBSPPolygon* GetCutPolygon() const { return m_Cut.Get(); }

private:
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> m_Negative;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> m_Positive;
  KIVDUXScopedRef<KIVDUXBSPPolygon> m_Cut;
};
KIVDUX_INTERNAL_END
