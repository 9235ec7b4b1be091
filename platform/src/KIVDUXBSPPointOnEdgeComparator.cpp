/*
 * Places points along a line by the exact parameter d . X, where d is the cross product of the
 * normals of the line's two planes. Both queries first check exactly that the points lie on the
 * line, then compare rational parameters with those of the two end points, so no rounding can swap
 * close points. The direction is held in the evaluator's scratch storage.
 */
#include "KIVDUXBSPPointOnEdgeComparator.h"

#include "KIVDUXBSPExactKernel.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPPredicatesEvaluatorScratch.h"
#include <algorithm>
#include <numeric>

namespace {

// d = nA x nB, exactly: the products of doubles are exact rationals.
void ExactDirection(const KIVDUXBSPLine& line, mpq_class d[3]) {
  const KIVDUXBSPPlane* a = line.GetPlane(0);
  const KIVDUXBSPPlane* b = line.GetPlane(1);
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    d[i] = mpq_class((*a)[j]) * mpq_class((*b)[k]) - mpq_class((*a)[k]) * mpq_class((*b)[j]);
  }
}

// d . X for the exact point X = (C1, C2, C3) / C4.
void Parameter(const KIVDUXBSPPoint* p, const mpq_class d[3], mpq_class& t) {
  // Callers pass valid points only: these have three planes, hence an exact block, and a nonzero
  // fourth cofactor to divide by.
  const KIVDUXBSPPoint::ExactBlock* block = p->GetExactBlock();
  mpq_class sum = 0;
  for (int i = 0; i < 3; ++i) sum += d[i] * mpq_class(block->cofactors[i]);
  t = sum / mpq_class(block->cofactors[3]);
}

}  // namespace

KIVDUXBSPPointOnEdgeComparator::KIVDUXBSPPointOnEdgeComparator(const KIVDUXBSPLine& line, const KIVDUXBSPPoint* p0,
                                                               const KIVDUXBSPPoint* p1,
                                                               KIVDUXBSPPredicatesEvaluator& evaluator)
    : m_Line(line), m_P0(p0), m_P1(p1), m_Evaluator(evaluator) {}

namespace {
bool IsOnLine(const KIVDUXBSPLine& line, const KIVDUXBSPPoint* p) {
  return p && p->IsValid() && line.GetPlane(0) && line.GetPlane(1) &&
         KIVDUXBSPPredicates::IsPointInFrontOfPlane(line.GetPlane(0), p) == KIVDUXNeither &&
         KIVDUXBSPPredicates::IsPointInFrontOfPlane(line.GetPlane(1), p) == KIVDUXNeither;
}
}  // namespace

bool KIVDUXBSPPointOnEdgeComparator::IsStrictlyInsideEdge(const KIVDUXBSPPoint* p, void*) {
  if (!IsOnLine(m_Line, p) || !m_P0 || !m_P1 || !m_P0->IsValid() || !m_P1->IsValid()) return false;
  KIVDUXBSPPredicatesEvaluator::Scratch& s = m_Evaluator.GetScratch();
  ExactDirection(m_Line, s.direction);
  mpq_class t0, t1;
  Parameter(m_P0, s.direction, t0);
  Parameter(m_P1, s.direction, t1);
  Parameter(p, s.direction, s.parameter);
  // The ends may come in either order along d: with t0 = 5 and t1 = 2, a parameter of 3 passes the
  // second half. A point equal to an end is not inside.
  return (t0 < s.parameter && s.parameter < t1) || (t1 < s.parameter && s.parameter < t0);
}

KIVDUXErrorTypes KIVDUXBSPPointOnEdgeComparator::SortPoints(std::vector<KIVDUXBSPPoint*>& points) {
  // Every check precedes the final swap, so a failure leaves the vector untouched.
  for (const KIVDUXBSPPoint* p : points)
    if (!IsOnLine(m_Line, p)) return KIVDUXFailure;
  if (!m_P0 || !m_P1 || !m_P0->IsValid() || !m_P1->IsValid()) return KIVDUXFailure;
  KIVDUXBSPPredicatesEvaluator::Scratch& s = m_Evaluator.GetScratch();
  ExactDirection(m_Line, s.direction);
  mpq_class t0, t1;
  Parameter(m_P0, s.direction, t0);
  Parameter(m_P1, s.direction, t1);
  const bool ascending = t0 <= t1;
  std::vector<mpq_class> t(points.size());
  for (size_t i = 0; i < points.size(); ++i) Parameter(points[i], s.direction, t[i]);
  std::vector<size_t> order(points.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // The order runs from m_P0 towards m_P1: with t0 = 4 and t1 = 1, parameters 2, 3 become 3, 2.
  // Coincident points keep their input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return ascending ? t[a] < t[b] : t[b] < t[a]; });
  std::vector<KIVDUXBSPPoint*> sorted(points.size());
  for (size_t i = 0; i < order.size(); ++i) sorted[i] = points[order[i]];
  points.swap(sorted);
  return KIVDUXNoError;
}
