#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include <cstdint>
#include <vector>

struct ToolFace_t;

// One edge of a face of a discretised tool; points are relative to the tool tip.
struct ToolFaceEdge_t {
  uint32_t m_Identifier = 0;
  // The face on the other side of the edge, null until known.
  ToolFace_t* m_Neighbour = nullptr;
  ToolFace_t* m_Owner = nullptr;
  double m_StartPoint[3] = {0.0, 0.0, 0.0};
  double m_EndPoint[3] = {0.0, 0.0, 0.0};
};

// One face of a discretised tool of revolution, owned by its generator. The loop runs
// counter-clockwise seen from outside the tool.
struct ToolFace_t {
  uint32_t m_Identifier = 0;
  // Exact sign of normal . sweep direction for the current segment.
  int8_t m_Sign = 0;
  std::vector<ToolFaceEdge_t> m_Edges;
  // Outward, unit.
  double m_Normal[3] = {0.0, 0.0, 0.0};
  // Square to the tool axis: a bottom or a top disc.
  bool m_Flat = false;
  // Relative to the tool tip.
  double m_Centre[3] = {0.0, 0.0, 0.0};
};
KIVDUX_EXPORTED_END
