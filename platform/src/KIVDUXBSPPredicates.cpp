/*
 * Finds on which side of a plane a point lies, and whether points or planes coincide, by computing
 * the sign of an expression and not its value. A cheap floating evaluation with an error bound
 * answers when its result is clear of that bound; exact arithmetic settles the rest, so nearly
 * degenerate input still gets its true sign. The public functions reject unusable input and lean
 * on the shared helpers of the unnamed namespace. Point queries are counted per thread, and the
 * statistics functions sum or clear those counts under one mutex.
 */
#include "KIVDUXBSPPredicates.h"

#include "KIVDUXBSPExactKernel.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

using namespace KIVDUXBSPExactKernel;

namespace {

// Per-thread counters, so that counting costs no shared cache line on the hot path.
// A thread's counts are folded into the retired totals when it ends.
struct ThreadCounters;
struct CounterRegistry {
  std::mutex mutex;
  std::vector<ThreadCounters*> live;
  unsigned long long retiredQueries = 0, retiredExact = 0;
};
CounterRegistry& Registry() {
  static CounterRegistry* registry = new CounterRegistry;  // outlives every thread's counters
  return *registry;
}
struct ThreadCounters {
  std::atomic<unsigned long long> queries{0}, exact{0};
  ThreadCounters() {
    CounterRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.live.push_back(this);
  }
  // Folding and erasing under one lock lets GetStatistics see a thread either as live or as
  // retired, so its counts are neither doubled nor missed.
  ~ThreadCounters() {
    CounterRegistry& r = Registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.retiredQueries += queries.load(std::memory_order_relaxed);
    r.retiredExact += exact.load(std::memory_order_relaxed);
    r.live.erase(std::find(r.live.begin(), r.live.end(), this));
  }
};
ThreadCounters* RegisterThreadCounters() {
  thread_local ThreadCounters counters;  // folded into the totals at thread exit
  return &counters;
}
// A trivially initialised thread-local pointer in the static TLS block: the hot path
// pays neither an initialisation guard nor a TLS look-up call.
#if defined(__GNUC__)
#define KIVDUX_FAST_TLS __attribute__((tls_model("initial-exec")))
#else
#define KIVDUX_FAST_TLS
#endif
inline ThreadCounters& Counters() {
  static thread_local ThreadCounters* counters KIVDUX_FAST_TLS = nullptr;
  if (!counters) counters = RegisterThreadCounters();
  return *counters;
}
// A separate load and store can replace an atomic add because increments come only from the owning
// thread; the atomic type still lets other threads read the value.
inline void Increment(std::atomic<unsigned long long>& c) {
  c.store(c.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// A zero sign becomes KIVDUXNeither, exactly on the plane, which differs from KIVDUXNotEvaluated,
// no answer.
inline KIVDUXExtendedBool FromSign(int s) { return s > 0 ? KIVDUXTrue : (s < 0 ? KIVDUXFalse : KIVDUXNeither); }

inline bool IsUsable(const KIVDUXBSPPlane* plane) { return plane && plane->IsValid(); }

// The certified floating filter on the point's cached cofactors; 2 when it cannot tell.
inline KIVDUXExtendedBool FilterStage(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  const int exponent = std::max(plane->GetMagnitudeExponent(), point->GetMagnitudeExponent());
  // Above the kernel's exponent limit the filter declines to decide, and PointAgainstPlane goes on
  // to the exact tests.
  if (exponent > kFilterLimitExponent) return KIVDUXNotEvaluated;
  const double* q = plane->GetEquation();
  const double* c = point->GetCofactors();
  const double* p = point->GetPermanents();
  // The point is held as cofactors over a determinant, so s gives the side only once multiplied by
  // the determinant's sign: s = 4 with a negative determinant yields KIVDUXFalse.
  const double s = q[0] * c[0] + q[1] * c[1] + q[2] * c[2] + q[3] * c[3];
  // t sums the magnitudes that may cancel in s, so it scales the rounding error: with t = 2^49 the
  // bound is 1 plus the guard, and s = 0.5 stays undecided.
  const double t = std::fabs(q[0]) * p[0] + std::fabs(q[1]) * p[1] + std::fabs(q[2]) * p[2] + std::fabs(q[3]) * p[3];
  // gamma_9 (1 + 2 gamma_9) < 2^-49: nine roundings per term, permanents low by at most gamma_9.
  if (std::fabs(s) > t * 0x1p-49 + UnderflowGuard(exponent))
    return FromSign((s > 0 ? 1 : -1) * point->GetSignOfDeterminant());
  return KIVDUXNotEvaluated;
}

inline KIVDUXExtendedBool ExactStage(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  const KIVDUXBSPPoint::ExactBlock* block = point->GetExactBlock();
  return FromSign(SignOfRowAgainstCofactors(plane->GetEquation(), block->cofactors) * block->signOfD);
}

KIVDUXExtendedBool PointAgainstPlane(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  if (!IsUsable(plane) || !point || !point->IsValid()) return KIVDUXNotEvaluated;
  // A vertex against its own planes is the most frequent true degeneracy.
  if (plane == point->GetPlane(0) || plane == point->GetPlane(1) || plane == point->GetPlane(2)) return KIVDUXNeither;
  // Calls settled by the checks above are not counted; the totals cover those that reach the
  // filter.
  ThreadCounters& counters = Counters();
  Increment(counters.queries);
  const KIVDUXExtendedBool filtered = FilterStage(plane, point);
  if (filtered != KIVDUXNotEvaluated) return filtered;
  // A plane proportional to one of the point's own planes contains the point, as (2,0,0,-4) does
  // for (1,0,0,-2), so the exact stage and its count are skipped.
  for (int i = 0; i < 3; ++i)
    if (AreEquationsProportional(point->GetPlane(i)->GetEquation(), plane->GetEquation())) return KIVDUXNeither;
  Increment(counters.exact);
  return ExactStage(plane, point);
}

// Takes the point's coordinates as exact, with 1 as fourth component: plane (0,0,1,-2) gives 3 - 2
// = 1, KIVDUXTrue, for z = 3 and KIVDUXNeither for z = 2. These calls do not enter the statistics.
KIVDUXExtendedBool DoublePointAgainstPlane(const KIVDUXBSPPlane* plane, const KIVMathPoint& point) {
  if (!IsUsable(plane) || !std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
    return KIVDUXNotEvaluated;
  const double x[4] = {point.x, point.y, point.z, 1.0};
  return FromSign(SignOfSumOfProductsFiltered(plane->GetEquation(), x, 4));
}

}  // namespace

namespace KIVDUXBSPPredicates {

KIVDUXExtendedBool IsPointInFrontOfPlane(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  return PointAgainstPlane(plane, point);
}
KIVDUXExtendedBool IsPointInFrontOfPlane(const KIVDUXBSPPlane* plane, const KIVMathPoint& point) {
  return DoublePointAgainstPlane(plane, point);
}
// The filtered predicate is already the fast one: the Fast names give the same answers by construction.
KIVDUXExtendedBool IsPointInFrontOfPlaneFast(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  return PointAgainstPlane(plane, point);
}
KIVDUXExtendedBool IsPointInFrontOfPlaneFast(const KIVDUXBSPPlane* plane, const KIVMathPoint& point) {
  return DoublePointAgainstPlane(plane, point);
}

// KIVDUXNotEvaluated here means either unusable input or a sign too close to the error bound.
KIVDUXExtendedBool IsPointInFrontOfPlaneFilterStage(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  if (!IsUsable(plane) || !point || !point->IsValid()) return KIVDUXNotEvaluated;
  return FilterStage(plane, point);
}

KIVDUXExtendedBool IsPointInFrontOfPlaneExactStage(const KIVDUXBSPPlane* plane, const KIVDUXBSPPoint* point) {
  if (!IsUsable(plane) || !point || !point->IsValid()) return KIVDUXNotEvaluated;
  return ExactStage(plane, point);
}

KIVDUXExtendedBool ArePointsEqual(const KIVDUXBSPPoint* p, const KIVDUXBSPPoint* q) {
  if (!p || !q || !p->IsValid() || !q->IsValid()) return KIVDUXNotEvaluated;
  if (p == q) return KIVDUXTrue;
  KIVDUXBSPPlane* const pp[3] = {p->GetPlane(0), p->GetPlane(1), p->GetPlane(2)};
  KIVDUXBSPPlane* const qp[3] = {q->GetPlane(0), q->GetPlane(1), q->GetPlane(2)};
  if (std::is_permutation(pp, pp + 3, qp)) return KIVDUXTrue;
  // Approximations further apart than their joint error bounds prove the points distinct: 1.0 and
  // 1.5 with bounds of 0.1 differ by 0.5 > 0.2. The factor just above 1 absorbs the rounding of
  // this test itself.
  const double* ep = p->GetApproximationErrorBound();
  const double* eq = q->GetApproximationErrorBound();
  const KIVMathPoint ap = p->GetApproximatedPoint(), aq = q->GetApproximatedPoint();
  for (int i = 0; i < 3; ++i)
    if (std::fabs(ap[i] - aq[i]) > (ep[i] + eq[i]) * (1.0 + 0x1p-40)) return KIVDUXFalse;
  // p is the only point of its three planes: q equals p exactly when it lies on all of them.
  for (int i = 0; i < 3; ++i)
    if (PointAgainstPlane(pp[i], q) != KIVDUXNeither) return KIVDUXFalse;
  return KIVDUXTrue;
}

KIVDUXExtendedBool ArePlanesCoincident(const KIVDUXBSPPlane* p, const KIVDUXBSPPlane* q) {
  if (!IsUsable(p) || !IsUsable(q)) return KIVDUXNotEvaluated;
  if (p == q) return KIVDUXTrue;
  return AreEquationsProportional(p->GetEquation(), q->GetEquation()) ? KIVDUXTrue : KIVDUXFalse;
}

KIVDUXExtendedBool CoincidentOrientation(const KIVDUXBSPPlane* p, const KIVDUXBSPPlane* q) {
  if (!IsUsable(p) || !IsUsable(q)) return KIVDUXNotEvaluated;
  if (p == q) return KIVDUXTrue;
  if (!AreEquationsProportional(p->GetEquation(), q->GetEquation())) return KIVDUXNeither;
  // Proportional equations differ by one factor, so comparing signs at a single coefficient tells
  // its sign: (1,0,0,-2) and (-1,0,0,2) disagree at index 0, hence KIVDUXFalse.
  const int k = PivotOf(p->GetEquation());
  return ((*p)[k] > 0) == ((*q)[k] > 0) ? KIVDUXTrue : KIVDUXFalse;
}

// Returns 0 both for an unusable plane and for linearly dependent normals, so callers that need
// the difference must check validity first.
int SignOf3PlanesDeterminant(const KIVDUXBSPPlane* p1, const KIVDUXBSPPlane* p2, const KIVDUXBSPPlane* p3) {
  if (!IsUsable(p1) || !IsUsable(p2) || !IsUsable(p3)) return 0;
  const double *x = p1->GetEquation(), *y = p2->GetEquation(), *z = p3->GetEquation();
  const int exponent = std::max({p1->GetMagnitudeExponent(), p2->GetMagnitudeExponent(), p3->GetMagnitudeExponent()});
  if (exponent <= kFilterLimitExponent) {
    const double m0 = y[1] * z[2] - y[2] * z[1], m1 = y[0] * z[2] - y[2] * z[0], m2 = y[0] * z[1] - y[1] * z[0];
    const double det = x[0] * m0 - x[1] * m1 + x[2] * m2;
    // Same expansion as det with every term made positive, which bounds its rounding error even
    // when det cancels to almost nothing.
    const double perm = std::fabs(x[0]) * (std::fabs(y[1] * z[2]) + std::fabs(y[2] * z[1])) +
                        std::fabs(x[1]) * (std::fabs(y[0] * z[2]) + std::fabs(y[2] * z[0])) +
                        std::fabs(x[2]) * (std::fabs(y[0] * z[1]) + std::fabs(y[1] * z[0]));
    if (std::fabs(det) > perm * 0x1p-50 + UnderflowGuard(exponent)) return det > 0 ? 1 : -1;
  }
  return SignOf3x3Determinant(x, y, z);
}

int SignOf3DimDotProduct(const KIVMathVector& u, const KIVMathVector& v) {
  const double x[3] = {u.x, u.y, u.z}, y[3] = {v.x, v.y, v.z};
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return 0;
  return SignOfSumOfProductsFiltered(x, y, 3);
}

// Returns 1 only when corners lie strictly on both sides; touching is no crossing. A box from z =
// 0 to 2 against plane (0,0,1,0) returns 0 with side KIVDUXTrue.
int IsCrossingOBB(const KIVDUXBSPPlane* plane, const KIVMathOBB& box, KIVDUXExtendedBool* side) {
  if (side) *side = KIVDUXNotEvaluated;
  if (!IsUsable(plane) || !box.IsSet()) return 0;
  KIVMathPoint corners[8];
  box.GetCorners(corners);
  bool front = false, behind = false;
  for (const KIVMathPoint& c : corners) {
    const KIVDUXExtendedBool s = DoublePointAgainstPlane(plane, c);
    // One undecidable corner ends the test with 0, and side, still KIVDUXNotEvaluated, tells this
    // from a real miss.
    if (s == KIVDUXNotEvaluated) return 0;
    front |= s == KIVDUXTrue;
    behind |= s == KIVDUXFalse;
    if (front && behind) return 1;
  }
  if (side) *side = front ? KIVDUXTrue : (behind ? KIVDUXFalse : KIVDUXNeither);
  return 0;
}

Statistics GetStatistics() {
  CounterRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  Statistics s;
  s.queries = r.retiredQueries;
  s.exactEvaluations = r.retiredExact;
  // The lock keeps these pointers valid, since a thread needs it to leave the list.
  for (ThreadCounters* c : r.live) {
    s.queries += c->queries.load(std::memory_order_relaxed);
    s.exactEvaluations += c->exact.load(std::memory_order_relaxed);
  }
  return s;
}

void ResetStatistics() {
  CounterRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.retiredQueries = r.retiredExact = 0;
  // Only an owner thread writes its counters on the hot path; a reset racing with
  // queries may lose a few counts, which diagnostics tolerate.
  for (ThreadCounters* c : r.live) {
    c->queries.store(0, std::memory_order_relaxed);
    c->exact.store(0, std::memory_order_relaxed);
  }
}

}  // namespace KIVDUXBSPPredicates
