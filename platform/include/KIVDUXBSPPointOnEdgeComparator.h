#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPLine.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPredicatesEvaluator.h"
#include "KIVDUXErrorTypes.h"
#include <vector>

// Orders points of one line between two of its points, exactly.
class KIVDUXBSPPointOnEdgeComparator {
public:
  KIVDUXBSPPointOnEdgeComparator(const KIVDUXBSPLine& line, const KIVDUXBSPPoint* p0, const KIVDUXBSPPoint* p1,
                                 KIVDUXBSPPredicatesEvaluator& evaluator);
  // True when p lies on the line strictly between p0 and p1. The second argument is unused.
  bool IsStrictlyInsideEdge(const KIVDUXBSPPoint* p, void* unused = nullptr);
  // Orders the points from p0 to p1; non-zero for a point off the line.
  KIVDUXErrorTypes SortPoints(std::vector<KIVDUXBSPPoint*>& points);

private:
  const KIVDUXBSPLine& m_Line;
  const KIVDUXBSPPoint* m_P0;
  const KIVDUXBSPPoint* m_P1;
  KIVDUXBSPPredicatesEvaluator& m_Evaluator;
};
KIVDUX_EXPORTED_END
