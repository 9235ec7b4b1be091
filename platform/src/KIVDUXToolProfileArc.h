#pragma once
#include "KIVDUXToolProfileElement.h"
#include <cmath>

// The circle geometry of an arc element: centre, radius, start angle and signed sweep
// (positive counter-clockwise), with the start given by the previous element.
class KIVDUXToolProfileArc {
public:
  KIVDUXToolProfileArc(const KIVMathPoint2D& start, const KIVDUXToolProfileElement& arc)
      : m_Centre(arc.GetCentre()), m_Start(start), m_End(arc.GetEndPoint()) {
    m_Radius = std::hypot(start.x - m_Centre.x, start.y - m_Centre.y);
    m_StartAngle = std::atan2(start.y - m_Centre.y, start.x - m_Centre.x);
    const double endAngle = std::atan2(m_End.y - m_Centre.y, m_End.x - m_Centre.x);
    double sweep = arc.IsCounterClockwise() ? endAngle - m_StartAngle : m_StartAngle - endAngle;
    while (sweep <= 0.0) sweep += 2.0 * M_PI;  // at most one turn: the angles are within (-pi, pi]
    while (sweep > 2.0 * M_PI) sweep -= 2.0 * M_PI;
    m_Sweep = arc.IsCounterClockwise() ? sweep : -sweep;
  }

  double GetRadius() const { return m_Radius; }
  double GetSweep() const { return m_Sweep; }
  const KIVMathPoint2D& GetCentre() const { return m_Centre; }
  // Point at fraction t of the sweep; the ends are the element's own points exactly.
  KIVMathPoint2D PointAt(double t) const {
    if (t <= 0.0) return m_Start;
    if (t >= 1.0) return m_End;
    const double a = m_StartAngle + t * m_Sweep;
    return {m_Centre.x + m_Radius * std::cos(a), m_Centre.y + m_Radius * std::sin(a)};
  }
  // Whether the arc passes through the direction of the given angle.
  bool ContainsAngle(double angle) const {
    double d = m_Sweep >= 0.0 ? angle - m_StartAngle : m_StartAngle - angle;
    while (d < 0.0) d += 2.0 * M_PI;
    while (d >= 2.0 * M_PI) d -= 2.0 * M_PI;
    return d <= std::fabs(m_Sweep);
  }

private:
  KIVMathPoint2D m_Centre, m_Start, m_End;
  double m_Radius = 0.0, m_StartAngle = 0.0, m_Sweep = 0.0;
};
