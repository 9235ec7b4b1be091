/*
 * Turns a tool profile of segments and arcs into a polyline. The two entry points that take a tool
 * check it and its profile, then call one shared routine, which picks its mode from the tolerance:
 * a positive one bounds the chord error, otherwise each arc gets a fixed number of chords. That
 * routine first collects raw points and then thins them by the minimal length. Failures are
 * reported through the error argument together with an empty result. Removing colinear points is a
 * separate step that works on a finished polyline.
 */
#include "KIVDUXToolUtilities.h"
#include "KIVDUXToolProfileArc.h"
#include <algorithm>
#include <cmath>

namespace {
// An arc of a millionth of the tolerance would give more points than anyone can use.
constexpr int MaxSegmentsPerArcAbsolute = 1 << 16;

double Distance(const KIVMathPoint2D& a, const KIVMathPoint2D& b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool IsFinite(const KIVMathPoint2D& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Gives the number of chords for one arc, at least 1. With radius 10, tolerance 0.1 and a quarter
// turn, c is 0.99, the largest step is about 0.283 rad, and 1.571 / 0.283 = 5.55 rounds up to 6.
// The caller must have ruled out a zero radius, since the tolerance is divided by it.
int SegmentsForArc(const KIVDUXToolProfileArc& arc, double tolerance, int fixedCount, int maxCount, double minimalLength) {
  const double sweep = std::fabs(arc.GetSweep());
  const double radius = arc.GetRadius();
  int n = fixedCount;
  if (tolerance > 0.0) {
    // The sagitta radius (1 - cos(step / 2)) of each chord stays within the tolerance.
    const double c = std::max(-1.0, 1.0 - tolerance / radius);
    // Without the lower bound on c, a tolerance above the diameter would give acos a value below
    // -1 and so NaN. At -1 the step is a full turn and one chord is enough. A tolerance so small
    // that c rounds to 1 gives a step of 0, which takes the absolute maximum instead of dividing
    // by zero.
    const double maxStep = 2.0 * std::acos(c);
    // The 1e-12 keeps a sweep that is a whole number of steps from gaining a chord through
    // rounding.
    n = maxStep > 0.0 ? static_cast<int>(std::min<double>(MaxSegmentsPerArcAbsolute, std::ceil(sweep / maxStep - 1e-12)))
                      : MaxSegmentsPerArcAbsolute;
  }
  // A cap of zero or less means no cap. When there is one it wins over the tolerance.
  if (maxCount > 0) n = std::min(n, maxCount);
  n = std::clamp(n, 1, MaxSegmentsPerArcAbsolute);
  // Chords shorter than the minimal length are not wanted: fewer, longer ones.
  while (n > 1 && 2.0 * radius * std::sin(sweep / (2.0 * n)) < minimalLength) --n;
  return n;
}
}  // namespace

std::vector<KIVMathPoint2D> KIVDUXToolUtilities::DiscretizeToolProfile(KIVDUXErrorTypes& error,
                                                                       const KIVDUXToolProfile& profile,
                                                                       double tolerance, int fixedSegmentsPerArc,
                                                                       int maxSegmentsPerArc, double minimalLength) {
  error = KIVDUXNoError;
  std::vector<KIVMathPoint2D> points;
  const bool chordal = tolerance > 0.0;
  // A NaN tolerance is not greater than zero, so it selects the fixed mode, which then needs at
  // least one segment per arc.
  if (profile.GetNbElements() == 0 || !IsFinite(profile.GetStartPoint()) || !std::isfinite(minimalLength) ||
      minimalLength < 0.0 || (chordal ? !std::isfinite(tolerance) : fixedSegmentsPerArc < 1)) {
    error = KIVDUXToolNotDiscretisable;
    return points;
  }
  std::vector<KIVMathPoint2D> raw{profile.GetStartPoint()};
  for (int i = 0; i < profile.GetNbElements(); ++i) {
    const KIVDUXToolProfileElement& e = profile.GetElement(i);
    if (!IsFinite(e.GetEndPoint())) {
      error = KIVDUXToolNotDiscretisable;
      return points;
    }
    if (e.GetKind() == KIVDUXToolProfileElement::Segment) {
      raw.push_back(e.GetEndPoint());
      continue;
    }
    const KIVDUXToolProfileArc arc(profile.GetElementStart(i), e);
    // Written as a negated comparison so that a NaN radius is refused as well.
    if (!(arc.GetRadius() > 0.0) || !std::isfinite(arc.GetRadius())) {
      error = KIVDUXToolNotDiscretisable;
      return points;
    }
    const int n = SegmentsForArc(arc, tolerance, fixedSegmentsPerArc, maxSegmentsPerArc, minimalLength);
    // k starts at 1 because the arc's start is already the last raw point. At k = n the fraction
    // is exactly 1, so the element's own end point is used and the next element joins without a
    // gap.
    for (int k = 1; k <= n; ++k) raw.push_back(arc.PointAt(static_cast<double>(k) / n));
  }
  points.push_back(raw.front());
  // Each point is measured from the last one kept. With a minimal length of 1, the x values 0,
  // 0.4, 1.2, 1.5 become 0, 1.5: 0.4 is too near, 1.2 is kept, and the final 1.5 replaces it. The
  // equality test matters at minimal length 0, where the distance test alone would let duplicates
  // through.
  for (size_t i = 1; i < raw.size(); ++i) {
    const bool last = i + 1 == raw.size();
    if (Distance(raw[i], points.back()) >= minimalLength && !(raw[i] == points.back())) points.push_back(raw[i]);
    else if (last && points.size() > 1) points.back() = raw[i];  // the profile's end is kept where it is
  }
  if (points.size() < 2) {
    error = KIVDUXToolNotDiscretisable;
    points.clear();
  }
  return points;
}

// Both ends are kept, and each inner point is judged between the last kept point and its
// successor. In (0,0), (1,0), (2,0), (2,1) the second point goes and the corner at (2,0) stays.
void KIVDUXToolUtilities::RemoveColinearPoints(std::vector<KIVMathPoint2D>& polyline, double tolerance) {
  if (polyline.size() < 3) return;
  std::vector<KIVMathPoint2D> kept{polyline.front()};
  for (size_t i = 1; i + 1 < polyline.size(); ++i) {
    const KIVMathPoint2D& a = kept.back();
    const KIVMathPoint2D& b = polyline[i];
    const KIVMathPoint2D& c = polyline[i + 1];
    const double ux = c.x - a.x, uy = c.y - a.y, length = std::hypot(ux, uy);
    // A positive dot product means the path goes on forwards at b. Where it turns back, as in x =
    // 0, 2, 1, the product is 2 * -1 and b stays, though it is on the line.
    const bool between = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) > 0.0;
    const bool onLine = length > 0.0 && std::fabs(ux * (b.y - a.y) - uy * (b.x - a.x)) / length <= tolerance;
    if (!(between && onLine)) kept.push_back(b);
  }
  kept.push_back(polyline.back());
  polyline.swap(kept);
}

std::vector<KIVMathPoint2D> KIVDUXToolUtilities::DiscretizeProfile2(KIVDUXErrorTypes& error,
                                                                    const KIVDUXAnalyticalTool* tool, double tolerance,
                                                                    double minimalLength) {
  error = KIVDUXNoError;
  if (!tool) {
    error = KIVDUXFailure;
    return {};
  }
  const KIVDUXToolProfile* profile = tool->GetProfile();
  if (!profile || !(tolerance > 0.0)) {
    error = KIVDUXToolNotDiscretisable;
    return {};
  }
  // The fixed count of 0 is not used, since the tolerance is known to be positive here, and the
  // last 0 means no cap.
  return DiscretizeToolProfile(error, *profile, tolerance, 0, 0, minimalLength);
}

std::vector<KIVMathPoint2D> KIVDUXToolUtilities::DiscretizeProfileFixedParallels(KIVDUXErrorTypes& error,
                                                                                 const KIVDUXAnalyticalTool* tool,
                                                                                 int parallelsPerArc,
                                                                                 double minimalLength) {
  error = KIVDUXNoError;
  if (!tool) {
    error = KIVDUXFailure;
    return {};
  }
  const KIVDUXToolProfile* profile = tool->GetProfile();
  if (!profile || parallelsPerArc < 1) {
    error = KIVDUXToolNotDiscretisable;
    return {};
  }
  // A tolerance of 0 selects the fixed mode.
  return DiscretizeToolProfile(error, *profile, 0.0, parallelsPerArc, 0, minimalLength);
}
