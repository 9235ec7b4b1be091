#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "DUXAnalyticalTool.h"
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXLiveObjectCounter.h"
#include "KIVUnicodeString.h"

class KIVDUXAnalyticalToolImpl : public KIVDUXAnalyticalTool {
public:
  // Settings of the conversion into truncated cones.
  struct DataForAnalyticalConversion {
    double m_ChordalTolerance = 0.01;    // arcs are discretised within it
    double m_MinimalSegmentLength = 0.0; // shorter segments are merged into their neighbours
    int32_t m_MaxNbSegmentsPerArc = 20;  // cap on the segments of one arc
    int32_t m_RemoveColinearSegments = 1;
  };

  explicit KIVDUXAnalyticalToolImpl(const KIVMathPoint2D& start);

  int GetToolKind() const override;
  bool IsUsable(bool& closed, bool& convex) const override;
  const KIVDUXToolProfile* GetProfile() const override;
  KIVDUXAnalyticalToolImpl* GetToolImpl() override { return this; }
  const KIVDUXAnalyticalToolImpl* GetToolImpl() const override { return this; }
  HRESULT AppendProfilePoint(const KIVMathPoint2D& point, bool cutting, int kind) override;
  HRESULT AppendProfileArc(const KIVMathPoint2D& end, const KIVMathPoint2D& centre, bool counterClockwise,
                           bool cutting) override;

  const KIVMathPoint2D& GetStartPoint() const { return m_Profile.GetStartPoint(); }
  const KIVDUXToolProfile& GetProfileData() const { return m_Profile; }

  // Moves the outline by distance along its outward normal (arcs change radius, corners
  // are re-intersected); a start or an end on the axis is slid back onto the axis.
  KIVDUXErrorTypes OffsetProfile(double distance);
  // Merges consecutive straight elements whose common point lies within tolerance of the
  // line through their outer ends, and drops straight elements shorter than tolerance.
  void RemoveColinearSegment(float tolerance);
  // The truncated cones of a convex tool with a flat bottom and a flat top. False, with
  // the reason in message, for a tool that cannot be converted.
  bool ConvertToGPUDataStructures(DUXAnalyticalTool& output, int reserved, const DataForAnalyticalConversion& settings,
                                  KIVUnicodeString& message) const;

  static KIVDUXLiveObjectCounter s_LiveObjects;

protected:
  ~KIVDUXAnalyticalToolImpl() override = default;

private:
  KIVDUXToolProfile m_Profile;
  KIVDUXLiveObjectToken m_Token{s_LiveObjects};
};
KIVDUX_EXPORTED_END
