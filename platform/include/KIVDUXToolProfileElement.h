#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathVector.h"

// One element of a tool profile in the (radius, height) half-plane: a straight segment
// (kind 0) or a circular arc (kind 1) from the previous element's end to its own end.
class KIVDUXToolProfileElement {
public:
  enum Kind : int { Segment = 0, Arc = 1 };

  KIVDUXToolProfileElement(const KIVMathPoint2D& end, bool cutting)
      : m_Kind(Segment), m_End(end), m_Cutting(cutting) {}
  // counterClockwise in the (radius, height) plane, radius along the first axis: a ball
  // end, drawn from the tip outward, turns counter-clockwise about its centre.
  KIVDUXToolProfileElement(const KIVMathPoint2D& end, const KIVMathPoint2D& centre, bool counterClockwise, bool cutting)
      : m_Kind(Arc), m_End(end), m_Centre(centre), m_CounterClockwise(counterClockwise), m_Cutting(cutting) {}

  int GetKind() const { return m_Kind; }
  const KIVMathPoint2D& GetEndPoint() const { return m_End; }
  const KIVDUXToolProfileElement* GetNext() const { return m_Next; }
  const KIVMathPoint2D& GetCentre() const { return m_Centre; }
  bool IsCounterClockwise() const { return m_CounterClockwise; }
  bool IsCutting() const { return m_Cutting; }

private:
  friend class KIVDUXToolProfile;
  int m_Kind;
  KIVMathPoint2D m_End;
  KIVMathPoint2D m_Centre;
  bool m_CounterClockwise = true;
  bool m_Cutting = true;
  const KIVDUXToolProfileElement* m_Next = nullptr;
};
KIVDUX_EXPORTED_END
