#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBase.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXToolProfile.h"

class KIVDUXAnalyticalToolImpl;

// A tool of revolution described by its profile.
class KIVDUXAnalyticalTool : public KIVDUXBase {
public:
  // Kinds decided from the profile's shape.
  enum Kind : int {
    KindNotUsable = 0,     // no element, not starting on the axis, non-finite or negative radius
    KindGeneral = 1,       // any other outline of straight segments
    KindCylinder = 2,      // flat bottom from the axis, vertical side, flat top back to the axis
    KindWithArcs = 3,      // an outline with at least one arc
    KindTruncatedCone = 4  // flat bottom from the axis, one slanted side, flat top back to the axis
  };

  virtual int GetToolKind() const = 0;
  // True when the profile can be discretised and swept: at least one element, finite
  // coordinates, no negative radius, a start on the axis. closed: the outline ends on
  // the axis; convex: the solid of revolution is convex.
  virtual bool IsUsable(bool& closed, bool& convex) const = 0;
  // Null when the profile has no element.
  virtual const KIVDUXToolProfile* GetProfile() const = 0;
  virtual KIVDUXAnalyticalToolImpl* GetToolImpl() = 0;
  virtual const KIVDUXAnalyticalToolImpl* GetToolImpl() const = 0;
  // Appends a straight element to point (kind 0; other kinds need a centre: AppendProfileArc).
  virtual HRESULT AppendProfilePoint(const KIVMathPoint2D& point, bool cutting, int kind) = 0;
  virtual HRESULT AppendProfileArc(const KIVMathPoint2D& end, const KIVMathPoint2D& centre, bool counterClockwise,
                                   bool cutting) = 0;

protected:
  ~KIVDUXAnalyticalTool() override = default;
};

// A new tool whose profile starts at the point and has no element yet (count 1), or
// null for a non-finite point or a negative radius.
KIVDUXAnalyticalTool* KIVCreateDUXAnalyticalTool(const KIVMathPoint2D& start);
KIVDUX_EXPORTED_END
