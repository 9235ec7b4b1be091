#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXAnalyticalTool.h"
#include <vector>

namespace KIVDUXToolUtilities {
// The profile as a polyline (x radius, y height), start point first. Arcs are split so
// that no chord strays more than tolerance from its arc (every point lies on the arc);
// points closer than minimalLength to the previous one are dropped, the profile's end
// always kept. error: 0, 1 without a tool, 28 for an unusable profile or tolerance.
std::vector<KIVMathPoint2D> DiscretizeProfile2(KIVDUXErrorTypes& error, const KIVDUXAnalyticalTool* tool,
                                               double tolerance, double minimalLength);
// The same with every arc split into parallelsPerArc equal segments (at least 1).
std::vector<KIVMathPoint2D> DiscretizeProfileFixedParallels(KIVDUXErrorTypes& error, const KIVDUXAnalyticalTool* tool,
                                                            int parallelsPerArc, double minimalLength);
// The common road of both: tolerance > 0 splits arcs by chordal error, else every arc
// gets fixedSegmentsPerArc segments; maxSegmentsPerArc (> 0) caps either count.
std::vector<KIVMathPoint2D> DiscretizeToolProfile(KIVDUXErrorTypes& error, const KIVDUXToolProfile& profile,
                                                  double tolerance, int fixedSegmentsPerArc, int maxSegmentsPerArc,
                                                  double minimalLength);
// Drops the points that lie within tolerance of the segment joining their neighbours
// and between them; the first and last points stay.
void RemoveColinearPoints(std::vector<KIVMathPoint2D>& polyline, double tolerance);
}  // namespace KIVDUXToolUtilities
KIVDUX_EXPORTED_END
