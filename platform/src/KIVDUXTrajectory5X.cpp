/*
 * Stores a path in which each point has its own tool axis, with an optional cutting index per
 * point. It is built from lists of points and axes or from a path with one fixed axis. Both ways
 * leave as many axes as points, which is why indexed reads check only the point count.
 */
#include "KIVDUXTrajectory5X.h"
#include "KIVDUXHostResults.h"
#include "KIVDUXTrajectory3X.h"

KIVDUXLiveObjectCounter KIVDUXTrajectory5X::s_LiveObjects("KIVDUXTrajectory5X");

KIVDUXTrajectory5X::KIVDUXTrajectory5X(const std::vector<KIVMathPoint>& points, const std::vector<KIVMathVector>& axes,
                                       MoveType type)
    : m_Points(points), m_Axes(axes), m_Type(type) {
  // Missing axes become +Z and surplus ones are dropped, so 3 points with 1 axis end up with that
  // axis followed by two of +Z.
  m_Axes.resize(m_Points.size(), KIVMathVector(0, 0, 1));
  for (KIVMathVector& a : m_Axes)
    if (!a.Normalize()) a = KIVMathVector(0, 0, 1);
}

// The single axis of the source is repeated for each point, so the path keeps its geometry while
// its type becomes Move5Axes.
KIVDUXTrajectory5X::KIVDUXTrajectory5X(const KIVDUXTrajectory3X& path)
    : m_Points(path.GetAllPoints()), m_CuttingIndices(path.GetCuttingIndices()), m_Type(Move5Axes),
      m_ManufacturingMode(path.GetManufacturingMode()), m_SweepCompatible(path.IsSweepCompatible()) {
  KIVMathVector axis;
  path.GetToolAxis(axis);
  m_Axes.assign(m_Points.size(), axis);
}

void KIVDUXTrajectory5X::SetCuttingIndices(const std::vector<int>& indices) {
  m_CuttingIndices = indices.size() == m_Points.size() ? indices : std::vector<int>();
}

int KIVDUXTrajectory5X::GetNbIntervals() const { return m_Points.empty() ? 0 : static_cast<int>(m_Points.size()) - 1; }

const int* KIVDUXTrajectory5X::GetAllCuttingIndices() const {
  return m_CuttingIndices.empty() ? nullptr : m_CuttingIndices.data();
}

HRESULT KIVDUXTrajectory5X::GetPoint(int i, KIVMathPoint& point, KIVMathVector* axis) const {
  if (i < 0 || i >= static_cast<int>(m_Points.size())) return E_BOUNDS;
  point = m_Points[static_cast<size_t>(i)];
  if (axis) *axis = m_Axes[static_cast<size_t>(i)];
  return S_OK;
}

// An empty path is reported as E_BOUNDS here and leaves the argument as it was, while GetToolAxis
// answers +Z for the same case.
HRESULT KIVDUXTrajectory5X::GetInitialAxis(KIVMathVector& axis) const {
  if (m_Axes.empty()) return E_BOUNDS;
  axis = m_Axes.front();
  return S_OK;
}

HRESULT KIVDUXTrajectory5X::GetPointAt(int i, KIVMathPoint& point, KIVMathVector* axis) const {
  return GetPoint(i, point, axis);
}

HRESULT KIVDUXTrajectory5X::GetStartAxis(KIVMathVector& axis) const { return GetInitialAxis(axis); }

void KIVDUXTrajectory5X::GetToolAxis(KIVMathVector& axis) const {
  axis = m_Axes.empty() ? KIVMathVector(0, 0, 1) : m_Axes.front();
}
