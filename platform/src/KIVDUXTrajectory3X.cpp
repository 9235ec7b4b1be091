/*
 * Stores a path of points that share one tool axis, with an optional cutting index for each point.
 * Indexed reads check their range and answer with an HRESULT.
 */
#include "KIVDUXTrajectory3X.h"
#include "KIVDUXHostResults.h"

KIVDUXLiveObjectCounter KIVDUXTrajectory3X::s_LiveObjects("KIVDUXTrajectory3X");

KIVDUXTrajectory3X::KIVDUXTrajectory3X(const std::vector<KIVMathPoint>& points, const KIVMathVector& axis, MoveType type)
    : m_Points(points), m_Axis(axis), m_Type(type) {
  // An axis that cannot be normalised is replaced by +Z.
  if (!m_Axis.Normalize()) m_Axis = KIVMathVector(0, 0, 1);
}

// The list is either empty or as long as the points. A list of another length also drops the one
// held before: 2 indices for 3 points leave none.
void KIVDUXTrajectory3X::SetCuttingIndices(const std::vector<int>& indices) {
  m_CuttingIndices = indices.size() == m_Points.size() ? indices : std::vector<int>();
}

int KIVDUXTrajectory3X::GetNbIntervals() const { return m_Points.empty() ? 0 : static_cast<int>(m_Points.size()) - 1; }

// The pointer leads into the member vector, so a later SetCuttingIndices can invalidate it.
const int* KIVDUXTrajectory3X::GetAllCuttingIndices() const {
  return m_CuttingIndices.empty() ? nullptr : m_CuttingIndices.data();
}

HRESULT KIVDUXTrajectory3X::GetPoint(int i, KIVMathPoint& point, KIVMathVector* axis) const {
  if (i < 0 || i >= static_cast<int>(m_Points.size())) return E_BOUNDS;
  point = m_Points[static_cast<size_t>(i)];
  if (axis) *axis = m_Axis;
  return S_OK;
}

HRESULT KIVDUXTrajectory3X::GetInitialAxis(KIVMathVector& axis) const {
  axis = m_Axis;
  return S_OK;
}

HRESULT KIVDUXTrajectory3X::GetPointAt(int i, KIVMathPoint& point, KIVMathVector* axis) const {
  return GetPoint(i, point, axis);
}

HRESULT KIVDUXTrajectory3X::GetStartAxis(KIVMathVector& axis) const { return GetInitialAxis(axis); }
