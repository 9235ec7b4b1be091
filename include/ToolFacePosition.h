#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVMathVector.h"
#include <cstdint>

struct ToolFace_t;

// Where a plane of a sweep comes from: a tool face placed at the segment start (0) or at
// its end (1), or a silhouette plane (2) through the silhouette edge's two points.
struct ToolFacePosition {
  const ToolFace_t* m_Face = nullptr;
  int32_t m_PositionKind = 0;
  KIVMathPoint m_EdgeStart;
  KIVMathPoint m_EdgeEnd;
};
KIVDUX_EXPORTED_END
