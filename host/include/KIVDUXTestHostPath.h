#pragma once
#include "KIVMathVector.h"
#include "KIVVORNTrajectory.h"
#include <vector>

// A tool path as the test host keeps it, before it is cut into the moves asked for.
struct KIVDUXTestHostPath {
  std::vector<KIVMathPoint> m_Points;
  // One per point for the axis-per-point types (1, 2, 4); empty for the others, which
  // use m_Axis everywhere.
  std::vector<KIVMathVector> m_Axes;
  KIVMathVector m_Axis{0, 0, 1};
  KIVVORNTrajectory::MoveType m_Type = KIVVORNTrajectory::Move3Axes;
  int m_ManufacturingMode = KIVVORNTrajectory::Machining;

  static bool HasAxisPerPoint(int type) {
    return type == KIVVORNTrajectory::Move5Axes || type == KIVVORNTrajectory::Move6Axes ||
           type == KIVVORNTrajectory::Move4Axes;
  }
};
