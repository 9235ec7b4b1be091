/*
 * Holds a tool outline as a start point followed by segments and arcs in radius and height, and
 * classifies, offsets, simplifies or converts it into a stack of truncated cones. An element
 * stores its end, and its start is the end of the one before, so the order of appending defines
 * the shape. The outline runs with the material on its left, which the offset direction and the
 * convexity test both depend on. Classification and conversion first go through the same usability
 * check. The offset works on local copies and writes the profile back only after its failure
 * checks have passed.
 */
#include "KIVDUXAnalyticalToolImpl.h"
#include "KIVDUXHostResults.h"
#include "KIVDUXToolProfileArc.h"
#include "KIVDUXToolUtilities.h"
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

KIVDUXLiveObjectCounter KIVDUXAnalyticalToolImpl::s_LiveObjects("KIVDUXAnalyticalToolImpl");

namespace {
// Radius under which a profile point counts as on the axis, and heights within which an
// element counts as flat: the same thresholds the tool discretisation of the sweeps uses.
constexpr double OnAxis = 1e-4;
constexpr double Flat = 1e-4;
// A start (or an end) this close to the axis is meant to be on it.
constexpr double StartOnAxis = 1e-3;

bool IsFinite(const KIVMathPoint2D& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// The curve an element's offset lies on: a line (point and direction) or a circle.
struct OffsetCurve {
  // Selects which fields are meaningful: point and direction for a line, centre and radius for a
  // circle. The direction must be a unit vector, because the line-circle formula relies on it.
  bool circle = false;
  KIVMathPoint2D point, direction;  // line
  KIVMathPoint2D centre;            // circle
  double radius = 0.0;
  KIVMathPoint2D start, end;        // the offset element's own ends
};

// Treats lines as infinite and circles as complete, so the points returned may lie outside the
// actual elements; callers choose among them by distance. The result is empty when the curves do
// not meet.
std::vector<KIVMathPoint2D> Intersections(const OffsetCurve& a, const OffsetCurve& b) {
  std::vector<KIVMathPoint2D> result;
  if (!a.circle && !b.circle) {
    const double det = a.direction.x * b.direction.y - a.direction.y * b.direction.x;
    // With unit directions this determinant is the sine of the angle between the lines. Parallel
    // lines, even coincident ones, give no point.
    if (std::fabs(det) < 1e-15) return result;
    const double dx = b.point.x - a.point.x, dy = b.point.y - a.point.y;
    // Parameter along line a. For a through (0, -1) along (1, 0) and b through (6, 0) along (0,
    // 1), det is 1, t is 6 and the point is (6, -1).
    const double t = (dx * b.direction.y - dy * b.direction.x) / det;
    result.push_back({a.point.x + t * a.direction.x, a.point.y + t * a.direction.y});
    return result;
  }
  if (a.circle != b.circle) {
    const OffsetCurve& line = a.circle ? b : a;
    const OffsetCurve& circle = a.circle ? a : b;
    // |p + t u - c|^2 = r^2 with u unit.
    const double fx = line.point.x - circle.centre.x, fy = line.point.y - circle.centre.y;
    // Half the usual linear coefficient, so the roots are simply -bq plus or minus the square root
    // of disc.
    const double bq = fx * line.direction.x + fy * line.direction.y;
    const double cq = fx * fx + fy * fy - circle.radius * circle.radius;
    const double disc = bq * bq - cq;
    // A negative value means the line misses the circle; at exactly zero the tangent point is
    // added twice, which does not affect a nearest-point choice.
    if (disc < 0.0) return result;
    for (double s : {-1.0, 1.0}) {
      const double t = -bq + s * std::sqrt(disc);
      result.push_back({line.point.x + t * line.direction.x, line.point.y + t * line.direction.y});
    }
    return result;
  }
  const double dx = b.centre.x - a.centre.x, dy = b.centre.y - a.centre.y, d = std::hypot(dx, dy);
  // No crossing when the circles share a centre, are too far apart, or one lies inside the other.
  if (d < 1e-15 || d > a.radius + b.radius || d < std::fabs(a.radius - b.radius)) return result;
  // Distance from a's centre, towards b's, to the chord through both crossings. With two radii of
  // 5 and centres 6 apart, along is 3 and h is 4.
  const double along = (d * d + a.radius * a.radius - b.radius * b.radius) / (2.0 * d);
  // Near tangency rounding can make the difference slightly negative, and the clamp keeps the
  // square root from giving NaN.
  const double h = std::sqrt(std::max(0.0, a.radius * a.radius - along * along));
  const double mx = a.centre.x + along * dx / d, my = a.centre.y + along * dy / d;
  result.push_back({mx - h * dy / d, my + h * dx / d});
  result.push_back({mx + h * dy / d, my - h * dx / d});
  return result;
}

// On equal distances the first candidate wins; an empty list gives no value.
std::optional<KIVMathPoint2D> Nearest(const std::vector<KIVMathPoint2D>& candidates, const KIVMathPoint2D& to) {
  std::optional<KIVMathPoint2D> best;
  double bestDistance = 0.0;
  for (const KIVMathPoint2D& p : candidates) {
    const double d = std::hypot(p.x - to.x, p.y - to.y);
    if (!best || d < bestDistance) { best = p; bestDistance = d; }
  }
  return best;
}

// Where the curve meets the axis (radius 0), nearest to the given point.
std::optional<KIVMathPoint2D> OnAxisPoint(const OffsetCurve& curve, const KIVMathPoint2D& near) {
  // The axis is modelled as a vertical line through radius 0, so a vertical offset line is
  // parallel to it and yields no point.
  OffsetCurve axis;
  axis.point = {0.0, 0.0};
  axis.direction = {0.0, 1.0};
  return Nearest(Intersections(curve, axis), near);
}
}  // namespace

// Gives null for a non-finite start, a negative radius or a failed allocation, so the result must
// be tested before use.
KIVDUXAnalyticalTool* KIVCreateDUXAnalyticalTool(const KIVMathPoint2D& start) {
  if (!IsFinite(start) || start.x < 0.0) return nullptr;
  return new (std::nothrow) KIVDUXAnalyticalToolImpl(start);
}

KIVDUXAnalyticalToolImpl::KIVDUXAnalyticalToolImpl(const KIVMathPoint2D& start) : m_Profile(start) {}

const KIVDUXToolProfile* KIVDUXAnalyticalToolImpl::GetProfile() const {
  // An outline that has only its start point is reported as null rather than as an empty profile.
  return m_Profile.GetNbElements() == 0 ? nullptr : &m_Profile;
}

HRESULT KIVDUXAnalyticalToolImpl::AppendProfilePoint(const KIVMathPoint2D& point, bool cutting, int kind) {
  // Arcs need a centre and a direction, so this call accepts the segment kind only. A refused
  // point leaves the profile as it was.
  if (kind != KIVDUXToolProfileElement::Segment || !IsFinite(point) || point.x < 0.0) return E_INVALIDARG;
  m_Profile.Append(KIVDUXToolProfileElement(point, cutting));
  return S_OK;
}

HRESULT KIVDUXAnalyticalToolImpl::AppendProfileArc(const KIVMathPoint2D& end, const KIVMathPoint2D& centre,
                                                   bool counterClockwise, bool cutting) {
  if (!IsFinite(end) || !IsFinite(centre) || end.x < 0.0) return E_INVALIDARG;
  // The index one past the last element stands for the element about to be added, whose start is
  // the current end of the profile.
  const KIVMathPoint2D start = m_Profile.GetElementStart(m_Profile.GetNbElements());
  // The two radii may differ by 1e-9, scaled by the radius above 1: at radius 50 the allowance is
  // 5e-8. Because equal ends are refused, a full circle has to be given as several arcs.
  const double r0 = std::hypot(start.x - centre.x, start.y - centre.y);
  const double r1 = std::hypot(end.x - centre.x, end.y - centre.y);
  // Both ends on one circle, the arc not reduced to a point.
  if (!(r0 > 0.0) || std::fabs(r0 - r1) > 1e-9 * std::max(1.0, r0) || (start == end)) return E_INVALIDARG;
  m_Profile.Append(KIVDUXToolProfileElement(end, centre, counterClockwise, cutting));
  return S_OK;
}

// The return value says whether the outline can be used at all; an open outline still gives true,
// with closed and convex false. Both outputs are reset first, so they are defined on every return.
bool KIVDUXAnalyticalToolImpl::IsUsable(bool& closed, bool& convex) const {
  closed = false;
  convex = false;
  const int n = m_Profile.GetNbElements();
  if (n == 0 || !IsFinite(m_Profile.GetStartPoint()) || m_Profile.GetStartPoint().x > StartOnAxis) return false;
  for (int i = 0; i < n; ++i) {
    const KIVDUXToolProfileElement& e = m_Profile.GetElement(i);
    if (!IsFinite(e.GetEndPoint()) || e.GetEndPoint().x < 0.0) return false;
    if (e.GetKind() != KIVDUXToolProfileElement::Segment) {
      const KIVDUXToolProfileArc arc(m_Profile.GetElementStart(i), e);
      // An arc whose ends have valid radii can still bulge across the axis. Its smallest radius is
      // at angle pi, if the arc passes there: centre radius 2 with arc radius 3 reaches -1 and is
      // refused.
      if (arc.ContainsAngle(M_PI) && arc.GetCentre().x - arc.GetRadius() < -1e-12) return false;
    }
  }
  closed = m_Profile.GetElement(n - 1).GetEndPoint().x <= StartOnAxis;
  if (!closed) return true;
  // The meridian section of the solid: the outline and its mirror image across the axis,
  // counter-clockwise since the material lies on the left. Convex when it turns left at
  // every corner and once in all.
  KIVDUXErrorTypes error = KIVDUXNoError;
  // The deviation allowed is a thousandth of the tool radius, but at least 1e-3: a radius of 20
  // gives 0.02.
  std::vector<KIVMathPoint2D> outline = KIVDUXToolUtilities::DiscretizeToolProfile(error, m_Profile, 1e-3 * std::max(1.0, m_Profile.GetToolRadius()), 0, 64, 0.0);
  // Without points convexity cannot be judged, so the tool remains usable and closed but is
  // reported as not convex.
  if (error != KIVDUXNoError) return true;
  std::vector<KIVMathPoint2D> section = outline;
  // Walks back from the last point but one to the second. The two ends lie at the axis and are not
  // mirrored, so a 4-point outline gives a 6-point section.
  for (size_t i = outline.size() - 1; i-- > 1;) section.push_back({-outline[i].x, outline[i].y});
  double turning = 0.0;
  bool allLeft = true;
  const size_t m = section.size();
  for (size_t i = 0; i < m && allLeft; ++i) {
    const KIVMathPoint2D& a = section[(i + m - 1) % m];
    const KIVMathPoint2D& b = section[i];
    const KIVMathPoint2D& c = section[(i + 1) % m];
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const double cross = ux * vy - uy * vx, dot = ux * vx + uy * vy;
    // Scaling by both lengths makes this a bound on the sine of the turn, independent of tool
    // size. Straight corners pass as left turns.
    if (cross < -1e-12 * std::hypot(ux, uy) * std::hypot(vx, vy)) allLeft = false;
    // Adds the signed turn at this corner, between -pi and pi; a repeated point contributes
    // nothing.
    turning += std::atan2(cross, dot);
  }
  // Left turns alone are not enough, since a loop that winds round twice also turns left
  // everywhere but totals 4 pi.
  convex = allLeft && std::fabs(turning - 2.0 * M_PI) < 1e-6;
  return true;
}

int KIVDUXAnalyticalToolImpl::GetToolKind() const {
  bool closed = false, convex = false;
  if (!IsUsable(closed, convex)) return KindNotUsable;
  const int n = m_Profile.GetNbElements();
  // One arc decides the kind before the element count is looked at, so the shape test below deals
  // with segments only.
  for (int i = 0; i < n; ++i)
    if (m_Profile.GetElement(i).GetKind() != KIVDUXToolProfileElement::Segment) return KindWithArcs;
  if (n != 3) return KindGeneral;
  const KIVMathPoint2D p0 = m_Profile.GetStartPoint(), p1 = m_Profile.GetElement(0).GetEndPoint(),
                       p2 = m_Profile.GetElement(1).GetEndPoint(), p3 = m_Profile.GetElement(2).GetEndPoint();
  // Flat bottom from the axis, a side going up that stays off the axis, flat top back to it.
  const bool shape = p0.x < OnAxis && std::fabs(p1.y - p0.y) < Flat && p1.x >= OnAxis && p2.y > p1.y + Flat &&
                     p2.x >= OnAxis && std::fabs(p3.y - p2.y) < Flat && p3.x < OnAxis;
  if (!shape) return KindGeneral;
  // Radii 10 and 10.00005 count as a cylinder; 10 and 12 as a truncated cone, whichever end is
  // wider.
  return std::fabs(p2.x - p1.x) < OnAxis ? KindCylinder : KindTruncatedCone;
}

// A positive distance grows the tool and a negative one shrinks it. Each element is moved along
// its outward normal, then neighbours are joined again at their corners. A zero distance or an
// empty profile succeeds without any change.
KIVDUXErrorTypes KIVDUXAnalyticalToolImpl::OffsetProfile(double distance) {
  if (!std::isfinite(distance)) return KIVDUXToolProfileFailure;
  if (distance == 0.0 || m_Profile.GetNbElements() == 0) return KIVDUXNoError;
  std::vector<KIVDUXToolProfileElement> elements;
  std::vector<KIVMathPoint2D> starts;
  // Elements of no length have no normal: they are left out.
  for (int i = 0; i < m_Profile.GetNbElements(); ++i) {
    const KIVMathPoint2D s = m_Profile.GetElementStart(i);
    const KIVDUXToolProfileElement& e = m_Profile.GetElement(i);
    // Such a segment would cause a division by zero when its direction is made unit below.
    if (e.GetKind() == KIVDUXToolProfileElement::Segment && std::hypot(e.GetEndPoint().x - s.x, e.GetEndPoint().y - s.y) < 1e-12) continue;
    starts.push_back(s);
    elements.push_back(e);
  }
  if (elements.empty()) return KIVDUXToolProfileFailure;
  std::vector<OffsetCurve> curves;
  for (size_t i = 0; i < elements.size(); ++i) {
    const KIVDUXToolProfileElement& e = elements[i];
    const KIVMathPoint2D s = starts[i], t = e.GetEndPoint();
    OffsetCurve c;
    if (e.GetKind() == KIVDUXToolProfileElement::Segment) {
      const double length = std::hypot(t.x - s.x, t.y - s.y);
      const KIVMathPoint2D u{(t.x - s.x) / length, (t.y - s.y) / length};
      // For a bottom running outwards, u is (1, 0) and the normal (0, -1) points down; for a side
      // going up, u is (0, 1) and the normal (1, 0) points away from the axis.
      const KIVMathPoint2D normal{u.y, -u.x};  // outward: the material is on the left
      c.point = {s.x + distance * normal.x, s.y + distance * normal.y};
      c.direction = u;
      c.start = c.point;
      c.end = {t.x + distance * normal.x, t.y + distance * normal.y};
    } else {
      const KIVDUXToolProfileArc arc(s, e);
      // Counter-clockwise, the centre is on the material's side: the radius grows.
      const double radius = arc.GetRadius() + (e.IsCounterClockwise() ? distance : -distance);
      // Shrinking a convex arc of radius 5 by 5 or more leaves no arc, and the whole offset fails
      // with the profile untouched.
      if (!(radius > 0.0)) return KIVDUXToolProfileFailure;
      c.circle = true;
      c.centre = e.GetCentre();
      c.radius = radius;
      // Scaling about the centre keeps both end angles, so only the radius of the arc changes.
      const double k = radius / arc.GetRadius();
      c.start = {c.centre.x + k * (s.x - c.centre.x), c.centre.y + k * (s.y - c.centre.y)};
      c.end = {c.centre.x + k * (t.x - c.centre.x), c.centre.y + k * (t.y - c.centre.y)};
    }
    curves.push_back(c);
  }
  // Corners: where consecutive offset curves meet, nearest to the original corner; a
  // corner they do not meet at is bridged by a short segment.
  std::vector<KIVDUXToolProfileElement> result;
  KIVMathPoint2D start = curves.front().start;
  if (m_Profile.GetStartPoint().x <= StartOnAxis) {
    // Extends the first offset curve to the axis so that the tool stays closed there. A 45-degree
    // tip at height 0, offset by 1, starts at about (0.707, -0.707) and is extended to (0,
    // -1.414).
    const auto onAxis = OnAxisPoint(curves.front(), curves.front().start);
    start = onAxis ? *onAxis : KIVMathPoint2D{0.0, curves.front().start.y};
    // When the curve never reaches the axis, a flat segment at the same height joins the axis to
    // the start of the curve.
    if (!onAxis) result.push_back(KIVDUXToolProfileElement(curves.front().start, elements.front().IsCutting()));
  }
  for (size_t i = 0; i < curves.size(); ++i) {
    const KIVDUXToolProfileElement& e = elements[i];
    KIVMathPoint2D end = curves[i].end;
    bool bridge = false;
    if (i + 1 < curves.size()) {
      const double gap = std::hypot(curves[i].end.x - curves[i + 1].start.x, curves[i].end.y - curves[i + 1].start.y);
      // Neighbours that were tangent still touch after the offset. Skipping them avoids
      // intersecting nearly parallel curves, where the result is unstable.
      if (gap > 1e-12 * std::max(1.0, std::fabs(distance))) {
        const auto corner = Nearest(Intersections(curves[i], curves[i + 1]), e.GetEndPoint());
        // The limit stops a very sharp corner from shooting far away. For a cylinder of radius 5
        // offset by 1, the corner (5, 0) moves to (6, -1), about 1.41 away, and is accepted.
        if (corner && std::hypot(corner->x - e.GetEndPoint().x, corner->y - e.GetEndPoint().y) < 100.0 * std::fabs(distance))
          end = *corner;
        else
          bridge = true;
      }
    } else if (e.GetEndPoint().x <= StartOnAxis) {
      // Only the last element gets here: a profile that ended on the axis has to end on it again.
      const auto onAxis = OnAxisPoint(curves[i], curves[i].end);
      if (onAxis) end = *onAxis;
      else bridge = true;
    }
    // Only the end is stored, so moving it also moves the start of the following element. An arc
    // keeps its centre, and its new radius follows from its moved ends.
    if (e.GetKind() == KIVDUXToolProfileElement::Segment) result.push_back(KIVDUXToolProfileElement(end, e.IsCutting()));
    else result.push_back(KIVDUXToolProfileElement(end, e.GetCentre(), e.IsCounterClockwise(), e.IsCutting()));
    if (bridge) {
      // The bridge leads to the start of the next offset curve or, after the last element, to the
      // axis at the same height. It takes the cutting flag of the element before it.
      const KIVMathPoint2D next = i + 1 < curves.size() ? curves[i + 1].start : KIVMathPoint2D{0.0, end.y};
      result.push_back(KIVDUXToolProfileElement(next, e.IsCutting()));
    }
  }
  // This check has to stay ahead of the first write to the profile, so that a failure leaves the
  // old outline whole.
  for (const KIVDUXToolProfileElement& e : result)
    if (!IsFinite(e.GetEndPoint())) return KIVDUXToolProfileFailure;
  // An end pulled onto the axis may land a hair on the wrong side of it.
  if (start.x < 0.0) start.x = 0.0;
  m_Profile.SetStartPoint(start);
  for (auto& e : result)
    if (e.GetEndPoint().x < 0.0 && e.GetEndPoint().x > -1e-9) {
      e = e.GetKind() == KIVDUXToolProfileElement::Segment
              ? KIVDUXToolProfileElement({0.0, e.GetEndPoint().y}, e.IsCutting())
              : KIVDUXToolProfileElement({0.0, e.GetEndPoint().y}, e.GetCentre(), e.IsCounterClockwise(), e.IsCutting());
    }
  m_Profile.SetElements(result);
  return KIVDUXNoError;
}

// Drops segments no longer than the tolerance and merges consecutive straight ones. A negative,
// zero or non-finite tolerance becomes 0, which leaves only exact matches. Arcs are kept as they
// are.
void KIVDUXAnalyticalToolImpl::RemoveColinearSegment(float tolerance) {
  const double tol = std::isfinite(tolerance) && tolerance > 0.0f ? static_cast<double>(tolerance) : 0.0;
  std::vector<KIVDUXToolProfileElement> kept;
  std::vector<KIVMathPoint2D> keptStarts;
  const int n = m_Profile.GetNbElements();
  for (int i = 0; i < n; ++i) {
    const KIVDUXToolProfileElement& e = m_Profile.GetElement(i);
    // Taken from what was kept, not from the original profile: after a dropped segment the next
    // element starts at the last kept end, so the outline stays connected.
    const KIVMathPoint2D start = kept.empty() ? m_Profile.GetStartPoint() : kept.back().GetEndPoint();
    const KIVMathPoint2D end = e.GetEndPoint();
    const bool segment = e.GetKind() == KIVDUXToolProfileElement::Segment;
    // The last condition keeps the final element when nothing else has been kept, so a non-empty
    // profile never becomes empty.
    if (segment && std::hypot(end.x - start.x, end.y - start.y) <= tol && !(kept.empty() && i + 1 == n)) {
      // A segment of no length: the last one hands its end to the previous segment, so
      // that the profile still ends where it did.
      if (i + 1 == n && !kept.empty() && kept.back().GetKind() == KIVDUXToolProfileElement::Segment)
        kept.back() = KIVDUXToolProfileElement(end, kept.back().IsCutting());
      else if (i + 1 == n)
        kept.push_back(e);
      continue;
    }
    if (segment && !kept.empty() && kept.back().GetKind() == KIVDUXToolProfileElement::Segment &&
        kept.back().IsCutting() == e.IsCutting()) {
      // The start of the last kept segment, which stays put while merges move its end. Thus (0,
      // 0), (5, 0), (10, 0) becomes one segment from (0, 0) to (10, 0).
      const KIVMathPoint2D a = keptStarts.back(), b = start, c = end;
      const double ux = c.x - a.x, uy = c.y - a.y, length = std::hypot(ux, uy);
      // A positive dot product means the path carries on forwards. One that doubles back on the
      // same line is not merged, as that would lose its furthest point.
      const bool between = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) > 0.0;
      // The cross product divided by the length is the distance of the middle point from the line
      // through the outer two.
      if (length > 0.0 && between && std::fabs(ux * (b.y - a.y) - uy * (b.x - a.x)) / length <= tol) {
        kept.back() = KIVDUXToolProfileElement(end, e.IsCutting());
        continue;
      }
    }
    // Both lists grow together here, so that the last start belongs to the last kept element when
    // a merge is tried.
    keptStarts.push_back(start);
    kept.push_back(e);
  }
  m_Profile.SetElements(kept);
}

bool KIVDUXAnalyticalToolImpl::ConvertToGPUDataStructures(DUXAnalyticalTool& output, int,
                                                          const DataForAnalyticalConversion& settings,
                                                          KIVUnicodeString& message) const {
  // Cleared first, so a refused profile leaves an empty result and only the message tells why. The
  // profile data is filled in after every check has passed.
  output = DUXAnalyticalTool();
  bool closed = false, convex = false;
  if (!IsUsable(closed, convex)) {
    message = "the tool profile is not usable";
    return false;
  }
  if (!closed) {
    message = "the tool profile does not end on the axis";
    return false;
  }
  // Written as a negation so that a NaN tolerance is refused too.
  if (!(settings.m_ChordalTolerance > 0.0)) {
    message = "the chordal tolerance must be positive";
    return false;
  }
  KIVDUXErrorTypes error = KIVDUXNoError;
  std::vector<KIVMathPoint2D> points = KIVDUXToolUtilities::DiscretizeToolProfile(
      error, m_Profile, settings.m_ChordalTolerance, 0, settings.m_MaxNbSegmentsPerArc, settings.m_MinimalSegmentLength);
  if (error != KIVDUXNoError) {
    message = "the tool profile cannot be discretised";
    return false;
  }
  // Done before the points are counted, because each remaining pair of outline points becomes a
  // cone.
  if (settings.m_RemoveColinearSegments) KIVDUXToolUtilities::RemoveColinearPoints(points, 1e-9);
  const size_t n = points.size();
  // Every cone has a flat top disc and a flat bottom disc, but the first, which may start
  // from an apex (a V-bit, a drill, a ball end): the outline runs from the rim of the flat
  // bottom, or from the apex, to the rim of the flat top.
  const bool apex = n >= 3 && points[0].x < OnAxis && points[1].y >= points[0].y + Flat && points[1].x >= OnAxis;
  // Four points are the least for this shape: (0, 0), (5, 0), (5, 20), (0, 20) has a flat bottom,
  // a side and a flat top.
  const bool flatBottom =
      n >= 4 && points[0].x < OnAxis && std::fabs(points[1].y - points[0].y) < Flat && points[1].x >= OnAxis;
  if (!apex && !flatBottom) {
    message = "the tool has no flat bottom";
    return false;
  }
  // The bottom test has already ensured at least three points, so n - 2 is a valid index.
  if (points[n - 1].x >= OnAxis || std::fabs(points[n - 2].y - points[n - 1].y) >= Flat || points[n - 2].x < OnAxis) {
    message = "the tool has no flat top";
    return false;
  }
  // With a flat bottom the axis point is skipped and the outline starts at the rim; an apex is
  // itself the first outline point.
  const size_t first = apex ? 0 : 1;
  // Stops before the closing axis point, which is level with the rim of the top. The strict
  // comparison gives each cone a positive height and also refuses NaN.
  for (size_t i = first; i + 2 < n; ++i)
    if (!(points[i + 1].y > points[i].y)) {
      message = "the tool outline does not rise from bottom to top";
      return false;
    }
  for (size_t i = first; i + 1 < n; ++i)
    output.m_ProfilePoints.emplace_back(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
  // One cone fewer than points: the cylinder above keeps (5, 0) and (5, 20) and gives 1, while (0,
  // 0), (5, 5), (5, 20), (0, 20) keeps three points and gives 2.
  output.m_NbTruncatedCones = static_cast<int32_t>(output.m_ProfilePoints.size()) - 1;
  // One flag serves the whole tool and comes from the first element; the flags of later elements
  // are not consulted.
  output.m_Cutting = m_Profile.GetElement(0).IsCutting();
  output.m_Convexity = convex ? 1 : 0;
  return true;
}
