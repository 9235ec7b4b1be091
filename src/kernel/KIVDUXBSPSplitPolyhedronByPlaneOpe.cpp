#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"

#include "KIVDUXAllocator.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTaskGroup.h"
#include "KIVDUXTrace.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>

namespace {
// Polygons from which the proof that a box encloses the input runs in parallel.
constexpr int kParallelEnclosurePolygons = 1024;
// Polygons from which a closed convex input is split by the parallel general pass rather
// than by the walk around the cut, when several threads are there.
constexpr int kParallelPassPolygons = 1024;
// Vertices from which a polygon counts as heavy in the parallel pass.
constexpr int kHeavyPolygonPoints = 64;
// The search for a face on the splitting plane reads a large input by chunks of this many
// polygons on several threads, from this many polygons.
constexpr size_t kSearchChunk = 256;
constexpr int kParallelSearchPolygons = 1024;

// A cut part's edge 1 lies on the input edge where its cut edge starts: the plane of the
// part's own split edge (the positive part's for split edge 0, the negative part's for 1).
std::array<KIVDUXBSPPlane*, 2> SplitEdgePlanes(const KIVDUXBSPSplitPolygonByPlaneOpe& split) {
  KIVDUXBSPPolygon *negative = nullptr, *positive = nullptr, *coplanar = nullptr;
  split.GetResult(negative, positive, coplanar);
  std::array<KIVDUXBSPPlane*, 2> planes{};
  if (negative && positive && negative->GetNbEdges() > 1 && positive->GetNbEdges() > 1) {
    planes[0] = positive->GetEdgePlane(1);
    planes[1] = negative->GetEdgePlane(1);
  }
  return planes;
}

// 1 when every vertex of the polygon lies strictly in front of the plane, -1 when every
// one lies strictly behind, 0 otherwise (or when a vertex is missing): such a polygon is
// its own piece on its side, with nothing on the plane.
int StrictSideOfPolygon(const KIVDUXBSPPlane* plane, const KIVDUXBSPPolygon* polygon) {
  const int n = polygon ? polygon->GetNbPoints() : 0;
  if (n == 0 || polygon->GetSupportingPlane() == plane) return 0;
  int side = 0;
  for (int v = 0; v < n; ++v) {
    const KIVDUXBSPPoint* point = polygon->GetCachedPoint(v);
    if (!point) return 0;
    const KIVDUXExtendedBool s = KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point);
    const int here = s == KIVDUXInFront ? 1 : s == KIVDUXBehind ? -1 : 0;
    if (here == 0 || (side != 0 && here != side)) return 0;
    side = here;
  }
  return side;
}

// Slot of a plane in a table of power-of-two capacity: its address mixed so that planes
// made one after the other spread over the table.
size_t PlaneSlot(const KIVDUXBSPPlane* plane, size_t capacity) {
  uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(plane));
  key ^= key >> 33;
  key *= 0xff51afd7ed558ccdULL;
  key ^= key >> 33;
  return static_cast<size_t>(key) & (capacity - 1);
}

const char* const kRun = "KIVDUXBSPSplitPolyhedronByPlaneOpe::Run";
const char* const kCapping = "KIVDUXBSPSplitPolyhedronByPlaneOpe::ComputeBouchonningFace";
const char* const kFlat = "KIVDUXBSPPolyhedron::SplitByPlane Impossible situation (flat polyhedron ?";
const char* const kSplitFailed = "Error While trying to split polygon by plane";
const char* const kRemoveFailed = "KIVDUXBSPSplitPolyhedronByPlaneOpe::RemovePolygonsFromPolyhedron";
}  // namespace

KIVDUXBSPSplitPolyhedronByPlaneOpe::KIVDUXBSPSplitPolyhedronByPlaneOpe(KIVDUXBSPPlane* splittingPlane,
                                                                       KIVDUXBSPPolyhedron* inputPolyhedron)
    : m_SplittingPlane(splittingPlane) {
  Reset(inputPolyhedron);
}

KIVDUXBSPSplitPolyhedronByPlaneOpe::~KIVDUXBSPSplitPolyhedronByPlaneOpe() {
  KIVDUXBSPRefCounted::ReleaseObject(m_SplittingPolygon);
  KIVDUXBSPRefCounted::ReleaseObject(m_NegPart);
  KIVDUXBSPRefCounted::ReleaseObject(m_PosPart);
  KIVDUXBSPRefCounted::ReleaseObject(m_CoplanarPolyhedron);
}

void KIVDUXBSPSplitPolyhedronByPlaneOpe::Reset(KIVDUXBSPPolyhedron* inputPolyhedron) {
  m_InputPolyhedron = inputPolyhedron;
  const int count = inputPolyhedron ? inputPolyhedron->GetNbPolygons() : 0;
  m_Treated.assign(static_cast<size_t>(count), false);
  m_NbTreated = 0;
  m_FirstCutIndex = count;
  m_LastSplitEdges = {};
  m_LastSplitEdgePlanes = {};
  m_Journal.clear();
  m_Journal.reserve(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k)
    m_Journal.push_back({inputPolyhedron->GetPolygon(k), {KIVDUXBSPJournalNotTouched, {nullptr, nullptr}}});
  ReleaseParts();
  KIVDUXBSPRefCounted::Replace(m_CoplanarPolyhedron, static_cast<KIVDUXBSPPolyhedron*>(nullptr));
  KIVDUXBSPRefCounted::Replace(m_SplittingPolygon, static_cast<KIVDUXBSPPolygon*>(nullptr));
  m_Result = KIVDUXNotEvaluated;
  // Every map is keyed by raw addresses: none survives the objects it names, so a
  // reused address can never bring back a stale side or point.
  m_EdgeIntersectionMap.clear();
  m_IntersectionPointHolds.clear();
  m_CutSegmentMap.clear();
  m_PointSideMap.clear();
  m_InputVertices.clear();
  m_VertexOffsets.clear();
  m_FirstPolygonOnPlane.clear();
  m_NextPolygonOnPlane.clear();
  m_CuttedPlanesTips = nullptr;
  m_OBB = nullptr;
  m_BoxGiven = false;
  m_BoxEncloses = 0;
  m_HeavyPolygons.clear();
  m_HeavyPolygonsKnown = false;
}

void KIVDUXBSPSplitPolyhedronByPlaneOpe::SetNewPolyhedronToSplit(KIVDUXBSPPolyhedron* inputPolyhedron) {
  Reset(inputPolyhedron);
}

void KIVDUXBSPSplitPolyhedronByPlaneOpe::ReleaseParts() {
  KIVDUXBSPRefCounted::Replace(m_NegPart, static_cast<KIVDUXBSPPolyhedron*>(nullptr));
  KIVDUXBSPRefCounted::Replace(m_PosPart, static_cast<KIVDUXBSPPolyhedron*>(nullptr));
  // Pieces made by the polygon splits died with the parts; an uncut polygon is its own
  // piece and lives on in the input.
  for (KIVDUXBSPJournalSplitRecord& record : m_Journal)
    for (KIVDUXBSPPolygon*& piece : record.second.second)
      if (piece != record.first) piece = nullptr;
  m_CutSegmentMap.clear();
}

void KIVDUXBSPSplitPolyhedronByPlaneOpe::MarkTreated(int k) {
  if (m_Treated[static_cast<size_t>(k)]) return;
  m_Treated[static_cast<size_t>(k)] = true;
  ++m_NbTreated;
}

KIVDUXExtendedBool KIVDUXBSPSplitPolyhedronByPlaneOpe::GetResult(KIVDUXBSPPolyhedron*& negative,
                                                                 KIVDUXBSPPolyhedron*& positive) const {
  negative = m_NegPart;
  positive = m_PosPart;
  return m_Result;
}

void KIVDUXBSPSplitPolyhedronByPlaneOpe::SetBouchonningFace(KIVDUXBSPPolygon* polygon) {
  KIVDUXBSPRefCounted::Replace(m_SplittingPolygon, polygon);
}

// ---------------------------------------------------------------------------------
// Run

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::Run() {
  // Only a closed convex input has a cap; the option stays as the caller set it, for the
  // next input.
  m_CapInThisRun = m_ComputeSplittingPolygons && m_InputConvexity && m_Closure;
  if (!m_SplittingPlane || !m_InputPolyhedron) return KIVDUXFailure;
  const int count = m_InputPolyhedron->GetNbPolygons();

  // A box wholly on one side of the plane, and enclosing the input, leaves no face on the
  // plane: it is asked first, and the faces are searched only when it cannot tell.
  if (TryBoxShortcut()) return KIVDUXNoError;
  if (m_InputConvexity) {
    const int k = FindPolygonOnSplittingPlane();
    if (k >= 0) {
      if (m_Debug) std::printf("%s : polygon coplanaire d\xE9tect\xE9\n", kRun);
      return TreatConvexCoplanarShortcut(k);
    }
  }

  bool needGeneralPass = true;
  if (m_InputConvexity && !m_InputOpen && !PrefersParallelPass(count)) {
    bool found = false, failed = false;
    int coplanar = -1;
    KIVDUXErrorTypes e = KIVDUXNoError;
    if (m_CuttedPlanesTips && !m_CuttedPlanesTips->empty()) {
      e = SplitTipsPolygons(found, coplanar);
      failed = e != KIVDUXNoError;
    }
    if (coplanar < 0 && !failed && !found) {
      e = FindFirstCutPolygon(found, coplanar);
      failed = e != KIVDUXNoError;
    }
    if (coplanar >= 0) {
      if (e) return e;
      if (m_BuildCoplanarPolyhedron && m_CoplanarPolyhedron) return ComputeResultForCoplanarCase();
      return KIVDUXNoError;
    }
    // Every failure below falls back to the general pass over what is left: a polygon
    // counts as treated only once its pieces are stored, so none is lost on the way.
    if (!failed && m_NbTreated < count) failed = !found || WalkAlongSplitEdges() != KIVDUXNoError;
    if (!failed && m_NbTreated < count) failed = ClassifyRemainingPolygonsWithOnePoint() != KIVDUXNoError;
    needGeneralPass = failed;
  }

  if (needGeneralPass && m_NbTreated < count) {
    int coplanar = -1;
    const int remaining = count - m_NbTreated;
    const KIVDUXErrorTypes e = m_AllowMultithreading && remaining >= ParallelThreshold
                                   ? SplitRemainingPolygonsInParallel(coplanar)
                                   : SplitRemainingPolygons(coplanar);
    if (e) {
      // Partial parts would pass for a split; the caller gets the failure and no part.
      ReleaseParts();
      m_Result = KIVDUXNotEvaluated;
      return e;
    }
  }
  return FinishWithParts();
}

bool KIVDUXBSPSplitPolyhedronByPlaneOpe::PrefersParallelPass(int count) const {
  // The walk around the cut is one thread's work, a polygon after the other; on a large
  // input several threads sort every polygon sooner. Alone, the walk is faster.
  if (!m_AllowMultithreading || count < kParallelPassPolygons) return false;
  if (!KIVDUXUseParallelLoop(static_cast<size_t>(count), static_cast<size_t>(ParallelThreshold))) return false;
  return oneapi::tbb::this_task_arena::max_concurrency() > 1 &&
         oneapi::tbb::global_control::active_value(oneapi::tbb::global_control::max_allowed_parallelism) > 1;
}

int KIVDUXBSPSplitPolyhedronByPlaneOpe::FindPolygonOnSplittingPlane() {
  m_HeavyPolygons.clear();
  m_HeavyPolygonsKnown = false;
  const int count = m_InputPolyhedron->GetNbPolygons();
  if (!m_AllowMultithreading || count < kParallelSearchPolygons) {
    for (int k = 0; k < count; ++k)
      if (m_InputPolyhedron->GetPolygon(k)->GetSupportingPlane() == m_SplittingPlane) return k;
    return -1;
  }
  // Each read is a miss on a polygon that another core made, and the split waits for the
  // answer: a large input is read by several threads. The lowest index wins, as in order.
  // The polygons of many vertices are listed on the way, from the same cache lines.
  std::atomic<int> first{count};
  const size_t chunks = (static_cast<size_t>(count) + kSearchChunk - 1) / kSearchChunk;
  std::vector<KIVDUXVector<int>> heavy(chunks);
  KIVDUXParallelFor(chunks, 2, [&](size_t c) {
    const int end = static_cast<int>(std::min(static_cast<size_t>(count), (c + 1) * kSearchChunk));
    for (int k = static_cast<int>(c * kSearchChunk); k < end; ++k) {
      const KIVDUXBSPPolygon* polygon = m_InputPolyhedron->GetPolygon(k);
      if (polygon->GetNbPoints() >= kHeavyPolygonPoints) heavy[c].push_back(k);
      if (k >= first.load(std::memory_order_relaxed) || polygon->GetSupportingPlane() != m_SplittingPlane) continue;
      int seen = first.load(std::memory_order_relaxed);
      while (k < seen && !first.compare_exchange_weak(seen, k, std::memory_order_relaxed)) {
      }
    }
  });
  for (const KIVDUXVector<int>& list : heavy) m_HeavyPolygons.insert(m_HeavyPolygons.end(), list.begin(), list.end());
  m_HeavyPolygonsKnown = true;
  const int k = first.load();
  return k < count ? k : -1;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::FinishWithParts() {
  if (m_BuildCoplanarPolyhedron && m_CoplanarPolyhedron) {
    if (KIVDUXErrorTypes e = ComputeResultForCoplanarCase())
      return KIVDUXLogError(e, " Coplanar treatment ComputeResultForCoplanarCase (failed !!!", kRun, KIVDUX_SOURCE, 481);
    // One side left once the faces in the plane are out: the input lay on that side.
    if (m_Result == KIVDUXNotEvaluated && (!m_NegPart) != (!m_PosPart)) m_Result = m_PosPart ? KIVDUXInFront : KIVDUXBehind;
    if (m_CapInThisRun && !m_SplittingPolygon) return ComputeBouchonningFace();
    return KIVDUXNoError;
  }
  if (m_PosPart && !m_NegPart) {
    KIVDUXBSPRefCounted::Replace(m_PosPart, m_InputPolyhedron);
    m_Result = KIVDUXInFront;
    return KIVDUXNoError;
  }
  if (m_NegPart && !m_PosPart) {
    KIVDUXBSPRefCounted::Replace(m_NegPart, m_InputPolyhedron);
    m_Result = KIVDUXBehind;
    return KIVDUXNoError;
  }
  if (m_CapInThisRun && !m_SplittingPolygon) return ComputeBouchonningFace();
  return KIVDUXNoError;
}

bool KIVDUXBSPSplitPolyhedronByPlaneOpe::IsBoxEnclosingInput(const KIVMathOBB& box) const {
  // The corners are floating point: they decide for the exact polyhedron only when the
  // box surely encloses every exact vertex. Checked here with the points' error bounds
  // and a relative margin covering the rounding of this test and of the corners.
  const KIVMathVector* axes = box.axis;
  double skew = 0;  // how far the frame is from orthonormal
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) {
      const double dot = axes[i].x * axes[j].x + axes[i].y * axes[j].y + axes[i].z * axes[j].z;
      skew = std::max(skew, std::fabs(dot - (i == j ? 1.0 : 0.0)));
    }
  if (!(skew <= 1e-13)) return false;
  const KIVMathPoint& c = box.center;
  const double centreSize = std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z);
  auto polygonInside = [&](int k) {
    const KIVDUXBSPPolygon* polygon = m_InputPolyhedron->GetPolygon(k);
    const int n = polygon->GetNbPoints();
    if (n == 0) return false;
    for (int v = 0; v < n; ++v) {
      const KIVDUXBSPPoint* point = polygon->GetCachedPoint(v);
      if (!point || !point->IsValid()) return false;
      const KIVMathPoint p = point->GetApproximatedPoint();
      const double* bound = point->GetApproximationErrorBound();
      const double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
      const double size = centreSize + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
      for (int i = 0; i < 3; ++i) {
        const KIVMathVector& a = axes[i];
        const double projection = dx * a.x + dy * a.y + dz * a.z;
        const double spread = bound[0] * std::fabs(a.x) + bound[1] * std::fabs(a.y) + bound[2] * std::fabs(a.z);
        const double margin = (1e-14 + 4 * skew) * (size + box.halfExtent[i]);
        if (!(std::fabs(projection) + spread + margin <= box.halfExtent[i])) return false;
      }
    }
    return true;
  };
  const int count = m_InputPolyhedron->GetNbPolygons();
  if (!m_AllowMultithreading || count < kParallelEnclosurePolygons) {
    for (int k = 0; k < count; ++k)
      if (!polygonInside(k)) return false;
    return true;
  }
  // A large piece's proof lies on the descent's serial start: its polygons are checked at once.
  std::atomic<bool> outside{false};
  KIVDUXIsolate([&] {
    KIVDUXParallelFor(static_cast<size_t>(count), kParallelEnclosurePolygons / 4, [&](size_t k) {
      if (!outside.load(std::memory_order_relaxed) && !polygonInside(static_cast<int>(k)))
        outside.store(true, std::memory_order_relaxed);
    });
  });
  return !outside.load();
}

bool KIVDUXBSPSplitPolyhedronByPlaneOpe::TryBoxShortcut() {
  if (!m_BoxGiven || !m_OBB || !m_OBB->IsSet() || m_InputPolyhedron->GetNbPolygons() <= 6) return false;
  if (m_BoxEncloses < 0) return false;
  KIVMathPoint corners[8];
  m_OBB->GetCorners(corners);
  const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(m_SplittingPlane, corners[0]);
  if (side != KIVDUXInFront && side != KIVDUXBehind) return false;
  for (int i = 1; i < 8; ++i)
    if (KIVDUXBSPPredicates::IsPointInFrontOfPlane(m_SplittingPlane, corners[i]) != side) return false;
  // The walk over every vertex only once the box is seen on one side.
  if (m_BoxEncloses == 0) m_BoxEncloses = IsBoxEnclosingInput(*m_OBB) ? 1 : -1;
  if (m_BoxEncloses < 0) return false;
  KIVDUXBSPRefCounted::Replace(side == KIVDUXInFront ? m_PosPart : m_NegPart, m_InputPolyhedron);
  m_Result = side;
  return true;
}

// ---------------------------------------------------------------------------------
// Sorting one polygon

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::RunPolygonSplit(int k, KIVDUXBSPSplitPolygonByPlaneOpe& split,
                                                                     Pass pass) {
  (void)k;
  (void)pass;
  if (m_Factory) split.SetObjectFactory(m_Factory);
  return split.Run(nullptr, nullptr);
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::SortSplitPolygon(int k, KIVDUXBSPSplitPolygonByPlaneOpe& split,
                                                                      KIVDUXErrorTypes runCode, Pass pass,
                                                                      bool& vertexMet, Sorted& sorted) {
  KIVDUXBSPPoint* first = nullptr;
  KIVDUXBSPPoint* second = nullptr;
  split.GetResultIntersectionPoints(first, second);
  for (KIVDUXBSPPoint* point : {first, second})
    if (point) m_IntersectionPointHolds.push_back(KIVDUXScopedRef<KIVDUXBSPPoint>::Share(point));

  const char* function = pass == Pass::Tips ? "KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitTipsPolygons"
                         : pass == Pass::FirstCut ? "KIVDUXBSPSplitPolyhedronByPlaneOpe::FindFirstCutPolygon"
                         : pass == Pass::Walk ? "KIVDUXBSPSplitPolyhedronByPlaneOpe::WalkAlongSplitEdges"
                         : pass == Pass::SerialGeneral ? "KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitRemainingPolygons"
                                                       : "KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitRemainingPolygonsInParallel";
  if (runCode) {
    // The parallel body has logged its failure already.
    if (pass == Pass::ParallelGeneral) return runCode;
    const int line = pass == Pass::Tips ? 1035 : pass == Pass::Walk ? 1363 : 858;
    return KIVDUXLogError(runCode, kSplitFailed, function, KIVDUX_SOURCE, line);
  }
  KIVDUXBSPPolygon *negative = nullptr, *positive = nullptr, *coplanar = nullptr;
  split.GetResult(negative, positive, coplanar);
  KIVDUXBSPJournalSplitRecord& record = m_Journal[static_cast<size_t>(k)];
  if (split.HasBeenSplitThroughPoint()) {
    record.second.first = KIVDUXBSPJournalTouchedAtVertex;
    vertexMet = true;
  }
  if (pass != Pass::Walk) {
    m_LastSplitEdges = split.GetSplittedEdges();
    m_LastSplitEdgePlanes = SplitEdgePlanes(split);
  }
  if (negative && positive && (!first || !second)) {
    switch (pass) {
      case Pass::Walk:
        return KIVDUXLogError(KIVDUXCappingFaceChaining, "Warning ! Inconsistent Result (should Give the Intersection point !",
                              function, KIVDUX_SOURCE, 1378);
      case Pass::ParallelGeneral:
        return KIVDUXLogError(KIVDUXImpossibleCase,
                              "KIVDUXBSPSplitPolygonByPlaneOpeTS Inconsistent Result (should Give the Intersection point !",
                              function, KIVDUX_SOURCE, 715);
      default:
        return KIVDUXLogError(KIVDUXImpossibleCase,
                              "KIVDUXBSPSplitPolygonByPlaneOpe Inconsistent Result (should Give the Intersection point !",
                              function, KIVDUX_SOURCE, pass == Pass::Tips ? 1048 : 883);
    }
  }
  if (coplanar) {
    record.second.first = KIVDUXBSPJournalCoplanar;
    sorted = Sorted::Coplanar;
    // A convex input ends the run on it (its caller decides); elsewhere it goes to
    // neither part and the pass goes on.
    if (!m_InputConvexity) {
      if (m_BuildCoplanarPolyhedron) AddToCoplanarPolyhedron(k);
      MarkTreated(k);
    }
    return KIVDUXNoError;
  }
  AddSplittedResult(k, negative, positive, first, second, &split);
  MarkTreated(k);
  sorted = Sorted::Stored;
  return KIVDUXNoError;
}

void KIVDUXBSPSplitPolyhedronByPlaneOpe::AddToPart(KIVDUXBSPPolyhedron*& part, KIVDUXBSPPolygon* polygon,
                                                   KIVDUXOrientation orientation) {
  if (!part) part = new KIVDUXBSPPolyhedron();
  part->AddAPolygon(polygon, orientation);
}

void KIVDUXBSPSplitPolyhedronByPlaneOpe::AddSplittedResult(int k, KIVDUXBSPPolygon* negative,
                                                           KIVDUXBSPPolygon* positive, KIVDUXBSPPoint* first,
                                                           KIVDUXBSPPoint* second,
                                                           const KIVDUXBSPSplitPolygonByPlaneOpe* split) {
  KIVDUXBSPJournalSplitRecord& record = m_Journal[static_cast<size_t>(k)];
  KIVDUXBSPPlane* support = m_InputPolyhedron->GetPolygon(k)->GetSupportingPlane();
  if (first && second) {
    if (first != second)
      m_CutSegmentMap[KIVDUXBSPPolygonEdge(first, second).Undirected()] = support;
    else
      record.second.first = KIVDUXBSPJournalTouchedAtVertex;
  }
  const size_t tangents = split ? split->GetNbTangentEdges() : 0;
  for (size_t t = 0; t < tangents; ++t) {
    const KIVDUXBSPPolygonEdge& edge = split->GetTangentEdge(t);
    if (!edge.IsEmpty() && !edge.IsPonctual()) m_CutSegmentMap.emplace(edge, support);
  }
  if (negative && positive)
    record.second.first = KIVDUXBSPJournalCut;
  else if (tangents)
    record.second.first = KIVDUXBSPJournalTangent;
  const KIVDUXOrientation orientation = m_InputPolyhedron->GetPolygonOrientation(k);
  if (positive) {
    AddToPart(m_PosPart, positive, orientation);
    record.second.second[1] = positive;
  }
  if (negative) {
    AddToPart(m_NegPart, negative, orientation);
    record.second.second[0] = negative;
  }
}

// ---------------------------------------------------------------------------------
// Passes

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitTipsPolygons(bool& found, int& coplanar) {
  if (!m_InputPolyhedron)
    return KIVDUXLogNullPointer("m_InputPolyhedron", "KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitTipsPolygons",
                                KIVDUX_SOURCE, 988);
  bool vertexMet = false;
  for (KIVDUXBSPPlane* tip : *m_CuttedPlanesTips) {
    const int k = FindInputPolygonOnPlane(tip);
    if (k < 0 || IsTreated(k)) continue;
    bool done = false;
    if (KIVDUXErrorTypes e = TryFirstCut(k, Pass::Tips, vertexMet, found, coplanar, done)) return e;
    if (done) return KIVDUXNoError;
  }
  return KIVDUXNoError;
}

// One candidate of the search for the first cut polygon. The search is over at a face
// lying on the plane, or at a cut through two edges (not through a vertex).
KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::TryFirstCut(int k, Pass pass, bool& vertexMet, bool& found,
                                                                 int& coplanar, bool& done) {
  done = false;
  KIVDUXBSPSplitPolygonByPlaneOpe split(m_SplittingPlane, m_InputPolyhedron->GetPolygon(k), m_PointSideMap,
                                        m_EdgeIntersectionMap);
  Sorted sorted = Sorted::Stored;
  if (KIVDUXErrorTypes e = SortSplitPolygon(k, split, RunPolygonSplit(k, split, pass), pass, vertexMet, sorted))
    return e;
  if (sorted == Sorted::Coplanar) {
    coplanar = k;
    done = true;
    return TreatConvexCoplanarPolygonOfPass(k, pass);
  }
  KIVDUXBSPPoint *first = nullptr, *second = nullptr;
  split.GetResultIntersectionPoints(first, second);
  if (!vertexMet && first && second) {
    found = true;
    m_FirstCutIndex = k;
    done = true;
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::FindFirstCutPolygon(bool& found, int& coplanar) {
  if (!m_InputPolyhedron)
    return KIVDUXLogNullPointer("m_InputPolyhedron", "KIVDUXBSPSplitPolyhedronByPlaneOpe::FindFirstCutPolygon",
                                KIVDUX_SOURCE, 824);
  bool vertexMet = false;
  const int count = m_InputPolyhedron->GetNbPolygons();
  for (int k = 0; k < count; ++k) {
    if (IsTreated(k)) continue;
    bool done = false;
    if (KIVDUXErrorTypes e = TryFirstCut(k, Pass::FirstCut, vertexMet, found, coplanar, done)) return e;
    if (done) return KIVDUXNoError;
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::WalkAlongSplitEdges() {
  const char* function = "KIVDUXBSPSplitPolyhedronByPlaneOpe::WalkAlongSplitEdges";
  if (!m_InputPolyhedron) return KIVDUXLogNullPointer("m_InputPolyhedron", function, KIVDUX_SOURCE, 1315);
  const int count = m_InputPolyhedron->GetNbPolygons();
  if (m_FirstCutIndex < 0 || m_FirstCutIndex >= count) return KIVDUXCappingFaceChaining;
  KIVDUXBSPPolygon* start = m_InputPolyhedron->GetPolygon(m_FirstCutIndex);
  int current = m_FirstCutIndex;
  KIVDUXBSPPolygonEdge edge = m_LastSplitEdges[0];
  const KIVDUXBSPPlane* edgePlane = m_LastSplitEdgePlanes[0];
  bool vertexMet = false;
  // Each step treats one more polygon, so the ring closes within count steps.
  for (int step = 0; step <= count; ++step) {
    if (edge.IsEmpty() || edge.IsPonctual()) return KIVDUXCappingFaceChaining;
    const int k = FindInputPolygonSharingEdge(edge, current, edgePlane);
    if (k < 0) return KIVDUXCappingFaceChaining;
    KIVDUXBSPPolygon* next = m_InputPolyhedron->GetPolygon(k);
    if (next == start) return KIVDUXNoError;
    if (!next) return KIVDUXLogNullPointer("pPolygon", function, KIVDUX_SOURCE, 1354);
    if (IsTreated(k))
      return KIVDUXLogError(KIVDUXSplitWalkFailure, "FindPolygonPosition Failed", function, KIVDUX_SOURCE, 1349);
    KIVDUXBSPSplitPolygonByPlaneOpe split(m_SplittingPlane, next, m_PointSideMap, m_EdgeIntersectionMap);
    Sorted sorted = Sorted::Stored;
    if (KIVDUXErrorTypes e = SortSplitPolygon(k, split, RunPolygonSplit(k, split, Pass::Walk), Pass::Walk, vertexMet, sorted))
      return e;
    if (sorted == Sorted::Coplanar)
      return KIVDUXLogError(KIVDUXCappingFaceChaining, "Warning !  Coplanar Polygon un expected here !", function,
                            KIVDUX_SOURCE, 1388);
    if (split.HasBeenSplitThroughPoint()) return KIVDUXCappingFaceChaining;
    const std::array<KIVDUXBSPPolygonEdge, 2> splitEdges = split.GetSplittedEdges();
    const std::array<KIVDUXBSPPlane*, 2> splitPlanes = SplitEdgePlanes(split);
    const int leave = splitEdges[0] == edge ? 1 : 0;
    edge = splitEdges[static_cast<size_t>(leave)];
    edgePlane = splitPlanes[static_cast<size_t>(leave)];
    current = k;
  }
  return KIVDUXCappingFaceChaining;
}

void KIVDUXBSPSplitPolyhedronByPlaneOpe::ClassifyPolygonWithOnePoint(KIVDUXBSPPolygon* polygon,
                                                                     KIVDUXBSPPolygon*& positive,
                                                                     KIVDUXBSPPolygon*& negative) {
  positive = negative = nullptr;
  if (!polygon || polygon->GetNbPoints() == 0) return;
  const int n = polygon->GetNbPoints();
  KIVDUXExtendedBool side = KIVDUXNotEvaluated;
  const bool recording = !m_PointSideMap.empty();
  if (recording) {
    for (int v = 0; v < n && side == KIVDUXNotEvaluated; ++v) {
      const auto found = m_PointSideMap.find(polygon->GetCachedPoint(v));
      if (found != m_PointSideMap.end() && (found->second == KIVDUXInFront || found->second == KIVDUXBehind))
        side = found->second;
    }
  }
  for (int v = 0; v < n && side == KIVDUXNotEvaluated; ++v) {
    KIVDUXBSPPoint* point = polygon->GetCachedPoint(v);
    if (!point) continue;
    KIVDUXExtendedBool s = KIVDUXNotEvaluated;
    const auto found = recording ? m_PointSideMap.find(point) : m_PointSideMap.end();
    if (found != m_PointSideMap.end()) {
      s = found->second;
    } else {
      s = KIVDUXBSPPredicates::IsPointInFrontOfPlane(m_SplittingPlane, point);
      if (recording) m_PointSideMap.emplace(point, s);
    }
    if (s == KIVDUXInFront || s == KIVDUXBehind) side = s;
  }
  if (side == KIVDUXInFront) positive = polygon;
  if (side == KIVDUXBehind) negative = polygon;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::ClassifyRemainingPolygonsWithOnePoint() {
  if (!m_InputPolyhedron)
    return KIVDUXLogNullPointer("m_InputPolyhedron",
                                "KIVDUXBSPSplitPolyhedronByPlaneOpe::ClassifyRemainingPolygonsWithOnePoint",
                                KIVDUX_SOURCE, 824);
  // Once the walk has closed the ring of cut polygons of a convex polyhedron, every other
  // polygon lies wholly on one side, and one vertex tells which.
  const int count = m_InputPolyhedron->GetNbPolygons();
  for (int k = 0; k < count; ++k) {
    if (IsTreated(k)) continue;
    KIVDUXBSPPolygon *positive = nullptr, *negative = nullptr;
    ClassifyPolygonWithOnePoint(m_InputPolyhedron->GetPolygon(k), positive, negative);
    // A polygon that no vertex places is left to the general pass.
    if (!positive && !negative) return KIVDUXFailure;
    AddSplittedResult(k, negative, positive, nullptr, nullptr, nullptr);
    MarkTreated(k);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitRemainingPolygons(int& coplanar) {
  if (!m_InputPolyhedron)
    return KIVDUXLogNullPointer("m_InputPolyhedron", "KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitRemainingPolygons",
                                KIVDUX_SOURCE, 824);
  bool vertexMet = false;
  const int count = m_InputPolyhedron->GetNbPolygons();
  for (int k = 0; k < count; ++k) {
    if (IsTreated(k)) continue;
    KIVDUXBSPSplitPolygonByPlaneOpe split(m_SplittingPlane, m_InputPolyhedron->GetPolygon(k), m_PointSideMap,
                                          m_EdgeIntersectionMap);
    Sorted sorted = Sorted::Stored;
    if (KIVDUXErrorTypes e = SortSplitPolygon(k, split, RunPolygonSplit(k, split, Pass::SerialGeneral),
                                              Pass::SerialGeneral, vertexMet, sorted))
      return e;
    if (sorted == Sorted::Coplanar && m_InputConvexity) {
      coplanar = k;
      return TreatConvexCoplanarPolygonOfPass(k, Pass::SerialGeneral);
    }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitRemainingPolygonsInParallel(int& coplanar) {
  const char* function = "KIVDUXBSPSplitPolyhedronByPlaneOpe::SplitRemainingPolygonsInParallel";
  if (!m_InputPolyhedron) return KIVDUXLogNullPointer("m_InputPolyhedron", function, KIVDUX_SOURCE, 636);
  const int count = m_InputPolyhedron->GetNbPolygons();
  KIVDUXVector<int> indices;
  indices.reserve(static_cast<size_t>(count - m_NbTreated));
  for (int k = 0; k < count; ++k)
    if (!IsTreated(k)) indices.push_back(k);

  // Each task makes its own polygon's operator. The cut points are made in the merge, in
  // input order: a shared edge's point is then built from the same polygon's planes as in
  // the serial pass (neighbours on one edge plane with different supports give different
  // points), and a merge that stops early leaves no point of a later polygon in the map.
  auto runSplit = [&](std::optional<KIVDUXBSPSplitPolygonByPlaneOpe>& split, int k) {
    split.emplace(m_SplittingPlane, m_InputPolyhedron->GetPolygon(k), m_PointSideMap, m_EdgeIntersectionMap);
    split->SetDeferIntersectionPoints(true);
    split->AllowMultithreading(true);
    const KIVDUXErrorTypes code = RunPolygonSplit(k, *split, Pass::ParallelGeneral);
    if (code) KIVDUXLogError(code, kSplitFailed, function, KIVDUX_SOURCE, 666);
    return code;
  };

  // Most polygons of a large input lie wholly on one side. A first loop finds them and
  // takes the reference their part will hold (the tasks read those polygons anyway; one
  // thread taking thousands of references after them would wait for each cache line).
  // A polygon of many vertices (a prism's cap) costs as much as hundreds of others: the
  // loop starts its cut as a task of its own, without the test, so that the cut runs
  // beside both loops instead of after the first (the descent waits for this split
  // before it goes on below).
  constexpr signed char kCutInLoop = 2;
  struct HeavySplit {
    size_t position = 0;  // in `indices`
    std::optional<KIVDUXBSPSplitPolygonByPlaneOpe> split;
    KIVDUXErrorTypes code = KIVDUXNoError;
  };
  std::deque<HeavySplit, KIVDUXStdAllocator<HeavySplit>> heavySplits;  // stable addresses while the loop adds to it
  std::mutex heavyMutex;               // over the list and the group's spawns
  KIVDUXVector<signed char> whole(indices.size(), 0);
  // The others are cut by tasks that only classify and build pieces, in slots of one
  // array allocated here: thousands of operators made in the calling thread cost as much
  // as the tasks' work.
  KIVDUXVector<size_t> cut;  // positions in `indices`
  KIVDUXVector<std::optional<KIVDUXBSPSplitPolygonByPlaneOpe>> splits;
  KIVDUXVector<KIVDUXErrorTypes> codes;
  // Both loops and the heavy tasks in one isolated region: a thread waiting in it takes
  // none of the enclosing descent's work.
  KIVDUXIsolate([&] {
    KIVDUXTaskGroup heavyTasks;
    auto startHeavy = [&](size_t i) {
      whole[i] = kCutInLoop;
      std::lock_guard<std::mutex> lock(heavyMutex);
      HeavySplit* heavy = &heavySplits.emplace_back();
      heavy->position = i;
      heavyTasks.Run([&runSplit, heavy, k = indices[i]] { heavy->code = runSplit(heavy->split, k); });
    };
    // Listed by the search for a face on the plane: started before the loop, they are the
    // first tasks the other threads find.
    if (m_HeavyPolygonsKnown)
      for (const int k : m_HeavyPolygons) {
        const auto at = std::lower_bound(indices.begin(), indices.end(), k);
        if (at != indices.end() && *at == k) startHeavy(static_cast<size_t>(at - indices.begin()));
      }
    KIVDUXParallelFor(indices.size(), static_cast<size_t>(ParallelThreshold), [&](size_t i) {
      if (whole[i] == kCutInLoop) return;
      KIVDUXBSPPolygon* polygon = m_InputPolyhedron->GetPolygon(indices[i]);
      if (polygon->GetNbPoints() >= kHeavyPolygonPoints) {
        startHeavy(i);
        return;
      }
      const int side = StrictSideOfPolygon(m_SplittingPlane, polygon);
      if (side == 0) return;
      whole[i] = static_cast<signed char>(side);
      polygon->AddRef();
    });
    for (size_t i = 0; i < indices.size(); ++i)
      if (whole[i] == 0) cut.push_back(i);
    splits = KIVDUXVector<std::optional<KIVDUXBSPSplitPolygonByPlaneOpe>>(cut.size());
    codes.assign(cut.size(), KIVDUXNoError);
    KIVDUXParallelFor(cut.size(), 1, [&](size_t j) { codes[j] = runSplit(splits[j], indices[cut[j]]); });
    heavyTasks.Wait();
  });
  KIVDUXVector<HeavySplit*> heavyInOrder;
  for (HeavySplit& heavy : heavySplits) heavyInOrder.push_back(&heavy);
  std::sort(heavyInOrder.begin(), heavyInOrder.end(),
            [](const HeavySplit* a, const HeavySplit* b) { return a->position < b->position; });
  auto isWhole = [&](size_t i) { return whole[i] == -1 || whole[i] == 1; };
  size_t wholeCount[2] = {0, 0};  // behind, in front
  for (size_t i = 0; i < whole.size(); ++i)
    if (isWhole(i)) ++wholeCount[whole[i] < 0 ? 0 : 1];
  // The references taken for whole polygons that no part received (a failed merge).
  auto releaseWholeFrom = [&](size_t first) {
    for (size_t i = first; i < indices.size(); ++i)
      if (isWhole(i)) KIVDUXBSPRefCounted::ReleaseObject(m_InputPolyhedron->GetPolygon(indices[i]));
  };

  // Merged serially in input order: the parts and the journal come out as in the serial pass.
  for (int side = 0; side < 2; ++side) {
    if (wholeCount[side] == 0) continue;
    KIVDUXBSPPolyhedron*& part = side == 0 ? m_NegPart : m_PosPart;
    if (!part) part = new KIVDUXBSPPolyhedron();
    const size_t pieces = wholeCount[side] + cut.size() + heavySplits.size();
    part->GetPolygons().reserve(part->GetPolygons().size() + pieces);
    part->GetOrientations().reserve(part->GetOrientations().size() + pieces);
  }
  bool vertexMet = false;
  size_t next = 0, nextHeavy = 0;  // in `cut`, in `heavyInOrder`
  for (size_t i = 0; i < indices.size(); ++i) {
    const int k = indices[i];
    if (isWhole(i)) {
      // Stored as AddSplittedResult stores an uncut polygon, with the reference taken above.
      KIVDUXBSPPolygon* polygon = m_InputPolyhedron->GetPolygon(k);
      (whole[i] < 0 ? m_NegPart : m_PosPart)->AdoptAPolygon(polygon, m_InputPolyhedron->GetPolygonOrientation(k));
      m_Journal[static_cast<size_t>(k)].second.second[whole[i] < 0 ? 0 : 1] = polygon;
      MarkTreated(k);
      continue;
    }
    std::optional<KIVDUXBSPSplitPolygonByPlaneOpe>* split = nullptr;
    KIVDUXErrorTypes* code = nullptr;
    if (whole[i] == kCutInLoop) {
      HeavySplit* heavy = heavyInOrder[nextHeavy++];
      split = &heavy->split;
      code = &heavy->code;
    } else {
      const size_t j = next++;
      split = &splits[j];
      code = &codes[j];
    }
    Sorted sorted = Sorted::Stored;
    if (!*code) *code = (*split)->CreateDeferredIntersectionPoints();
    if (KIVDUXErrorTypes e = SortSplitPolygon(k, **split, *code, Pass::ParallelGeneral, vertexMet, sorted)) {
      releaseWholeFrom(i + 1);
      return e;
    }
    if (sorted == Sorted::Coplanar && m_InputConvexity) {
      releaseWholeFrom(i + 1);
      coplanar = k;
      return TreatConvexCoplanarPolygonOfPass(k, Pass::ParallelGeneral);
    }
    // Released while its data is still at hand.
    split->reset();
  }
  return KIVDUXNoError;
}

// ---------------------------------------------------------------------------------
// Coplanar cases

void KIVDUXBSPSplitPolyhedronByPlaneOpe::AddToCoplanarPolyhedron(int k) {
  if (!m_CoplanarPolyhedron) m_CoplanarPolyhedron = new KIVDUXBSPPolyhedron();
  m_CoplanarPolyhedron->AddAPolygon(m_InputPolyhedron->GetPolygon(k), m_InputPolyhedron->GetPolygonOrientation(k));
}

// A convex face may be made of several polygons on its plane (a box built from cells):
// every polygon on the plane of polygon k belongs to the face, not to a part.
void KIVDUXBSPSplitPolyhedronByPlaneOpe::AddAllOnPlaneToCoplanarPolyhedron(int k) {
  // Polygon k is among them, being on its own supporting plane.
  const int first = FindInputPolygonOnPlane(m_InputPolyhedron->GetPolygon(k)->GetSupportingPlane());
  for (int other = first; other >= 0; other = m_NextPolygonOnPlane[static_cast<size_t>(other)]) {
    AddToCoplanarPolyhedron(other);
    m_Journal[static_cast<size_t>(other)].second.first = KIVDUXBSPJournalCoplanar;
  }
  if (first < 0) AddToCoplanarPolyhedron(k);
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::TreatConvexCoplanarShortcut(int k) {
  KIVDUXBSPPolygon* face = m_InputPolyhedron->GetPolygon(k);
  const KIVDUXOrientation orientation = m_InputPolyhedron->GetPolygonOrientation(k);
  if (m_CapInThisRun) SetBouchonningFace(face);
  m_Journal[static_cast<size_t>(k)].second.first = KIVDUXBSPJournalCoplanar;
  // The face's outside lies in front of the plane (orientation +1): the rest is behind.
  KIVDUXBSPPolyhedron*& part = orientation >= 0 ? m_NegPart : m_PosPart;
  if (m_BuildCoplanarPolyhedron) {
    KIVDUXBSPRefCounted::Replace(m_CoplanarPolyhedron, static_cast<KIVDUXBSPPolyhedron*>(nullptr));
    AddAllOnPlaneToCoplanarPolyhedron(k);
    KIVDUXBSPPolyhedron* rest = nullptr;
    if (KIVDUXErrorTypes e = RemovePolygonsFromPolyhedron(m_CoplanarPolyhedron->GetPolygons(), *m_InputPolyhedron, rest))
      return KIVDUXLogError(e, kRemoveFailed, kRun, KIVDUX_SOURCE, 311);
    KIVDUXBSPRefCounted::ReleaseObject(part);
    part = rest;
  } else {
    KIVDUXBSPRefCounted::Replace(part, m_InputPolyhedron);
  }
  m_Result = orientation >= 0 ? KIVDUXBehind : KIVDUXInFront;
  if (m_FillJournal) return FillJournalWhenConvexAndCoplanarCut(m_InputPolyhedron->GetPolygons(), face, k);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::TreatConvexCoplanarPolygonOfPass(int k, Pass pass) {
  KIVDUXBSPPolygon* face = m_InputPolyhedron->GetPolygon(k);
  m_Journal[static_cast<size_t>(k)].second.first = KIVDUXBSPJournalCoplanar;
  if (m_BuildCoplanarPolyhedron) {
    if (m_InputPolyhedron->GetNbPolygons() == 1)
      KIVDUXBSPRefCounted::Replace(m_CoplanarPolyhedron, m_InputPolyhedron);
    else
      AddAllOnPlaneToCoplanarPolyhedron(k);
  }
  if (m_CapInThisRun) SetBouchonningFace(face);
  if (pass != Pass::Tips && m_FillJournal)
    if (KIVDUXErrorTypes e = FillJournalWhenConvexAndCoplanarCut(m_InputPolyhedron->GetPolygons(), face, k)) return e;
  ReleaseParts();
  const KIVDUXExtendedBool side = ClassifyPolyhedronWithOnePoint(m_SplittingPlane, face);
  if (side == KIVDUXInFront || side == KIVDUXBehind) {
    KIVDUXBSPRefCounted::Replace(side == KIVDUXInFront ? m_PosPart : m_NegPart, m_InputPolyhedron);
  } else if (m_BuildCoplanarPolyhedron) {
    KIVDUXBSPRefCounted::Replace(m_CoplanarPolyhedron, m_InputPolyhedron);
  } else {
    // Every vertex lies in the plane: no part to give, whichever pass found it.
    m_Result = KIVDUXNotEvaluated;
    return KIVDUXLogError(KIVDUXFlatPolyhedron, kFlat, "KIVDUXBSPSplitPolyhedronByPlaneOpe::Run", KIVDUX_SOURCE, 1086);
  }
  m_Result = KIVDUXOnPlane;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::ComputeResultForCoplanarCase() {
  if (!m_CoplanarPolyhedron) return KIVDUXFailure;
  if (!m_NegPart && !m_PosPart && m_CoplanarPolyhedron != m_InputPolyhedron)
    KIVDUXBSPRefCounted::Replace(m_CoplanarPolyhedron, m_InputPolyhedron);
  const auto& coplanar = m_CoplanarPolyhedron->GetPolygons();
  const char* function = "KIVDUXBSPSplitPolyhedronByPlaneOpe::ComputeResultForCoplanarCase";
  for (KIVDUXBSPPolyhedron** part : {&m_NegPart, &m_PosPart}) {
    if (!*part) continue;
    KIVDUXBSPPolyhedron* rest = nullptr;
    if (KIVDUXErrorTypes e = RemovePolygonsFromPolyhedron(coplanar, **part, rest))
      return KIVDUXLogError(e, kRemoveFailed, function, KIVDUX_SOURCE, part == &m_NegPart ? 235 : 243);
    KIVDUXBSPRefCounted::ReleaseObject(*part);
    *part = rest;
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::RemovePolygonsFromPolyhedron(
    const KIVDUXVector<KIVDUXBSPPolygon*>& polygons, const KIVDUXBSPPolyhedron& polyhedron,
    KIVDUXBSPPolyhedron*& output) {
  output = nullptr;
  try {
    const int count = polyhedron.GetNbPolygons();
    for (int k = 0; k < count; ++k) {
      KIVDUXBSPPolygon* polygon = polyhedron.GetPolygon(k);
      if (std::find(polygons.begin(), polygons.end(), polygon) != polygons.end()) continue;
      if (!output) output = new KIVDUXBSPPolyhedron();
      output->AddAPolygon(polygon, polyhedron.GetPolygonOrientation(k));
    }
  } catch (const std::bad_alloc&) {
    KIVDUXBSPRefCounted::ReleaseObject(output);
    output = nullptr;
    return KIVDUXFailure;
  }
  return KIVDUXNoError;
}

KIVDUXExtendedBool KIVDUXBSPSplitPolyhedronByPlaneOpe::ClassifyPolyhedronWithOnePoint(KIVDUXBSPPlane* plane,
                                                                                      KIVDUXBSPPolygon* excluded) {
  for (const auto& entry : m_PointSideMap)
    if (entry.second == KIVDUXInFront || entry.second == KIVDUXBehind) return entry.second;
  if (!m_InputPolyhedron) return KIVDUXOnPlane;
  const int count = m_InputPolyhedron->GetNbPolygons();
  for (int k = 0; k < count; ++k) {
    const KIVDUXBSPPolygon* polygon = m_InputPolyhedron->GetPolygon(k);
    if (polygon == excluded) continue;
    const int n = polygon->GetNbPoints();
    if (n == 0) {
      KIVDUXLogPlain("@@@@ Pb dans ", "KIVDUXBSPSplitPolyhedronByPlaneOpe::ClassifyPolyhedronWithOnePoint");
      continue;
    }
    for (int v = 0; v < n; ++v) {
      const KIVDUXBSPPoint* point = polygon->GetCachedPoint(v);
      if (!point) continue;
      const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point);
      if (side == KIVDUXInFront || side == KIVDUXBehind) return side;
    }
  }
  return KIVDUXOnPlane;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::FillJournalWhenConvexAndCoplanarCut(
    const KIVDUXVector<KIVDUXBSPPolygon*>& polygons, KIVDUXBSPPolygon* coplanar, int index) {
  if (!coplanar) return KIVDUXFailure;
  if (!m_InputConvexity || !m_FillJournal) return KIVDUXNoError;
  KIVDUXBSPSmallVector<const KIVDUXBSPPoint*, 16> onPlane;
  for (int v = 0; v < coplanar->GetNbPoints(); ++v) onPlane.push_back(coplanar->GetCachedPoint(v));
  for (int q = static_cast<int>(polygons.size()) - 1; q >= 0; --q) {
    KIVDUXBSPPolygon* polygon = polygons[static_cast<size_t>(q)];
    if (q == index || polygon == coplanar || static_cast<size_t>(q) >= m_Journal.size()) continue;
    // The other polygons of the face in the plane are recorded as such already.
    if (m_Journal[static_cast<size_t>(q)].second.first == KIVDUXBSPJournalCoplanar) continue;
    int onCount = 0;
    KIVDUXExtendedBool side = KIVDUXNotEvaluated;
    const int n = polygon->GetNbPoints();
    for (int v = 0; v < n && !(side != KIVDUXNotEvaluated && onCount >= 2); ++v) {
      KIVDUXBSPPoint* point = polygon->GetCachedPoint(v);
      if (!point) continue;
      KIVDUXExtendedBool s = KIVDUXOnPlane;
      if (std::find(onPlane.begin(), onPlane.end(), point) == onPlane.end()) {
        const auto found = m_PointSideMap.find(point);
        if (found != m_PointSideMap.end()) {
          s = found->second;
        } else {
          s = KIVDUXBSPPredicates::IsPointInFrontOfPlane(m_SplittingPlane, point);
          m_PointSideMap.emplace(point, s);
        }
      }
      if (s == KIVDUXOnPlane)
        ++onCount;
      else if (side == KIVDUXNotEvaluated && (s == KIVDUXInFront || s == KIVDUXBehind))
        side = s;
    }
    KIVDUXBSPJournalSplitRecord& record = m_Journal[static_cast<size_t>(q)];
    if (onCount == 1) record.second.first = KIVDUXBSPJournalTouchedAtVertex;
    if (onCount >= 2) record.second.first = KIVDUXBSPJournalTangent;
    record.second.second[side == KIVDUXBehind ? 0 : 1] = polygon;
  }
  return KIVDUXNoError;
}

// ---------------------------------------------------------------------------------
// Capping face

int KIVDUXBSPSplitPolyhedronByPlaneOpe::FindInputPolygonOnPlane(const KIVDUXBSPPlane* plane) const {
  if (!m_InputPolyhedron || !plane) return -1;
  const int nbPolygons = m_InputPolyhedron->GetNbPolygons();
  if (m_NextPolygonOnPlane.size() != static_cast<size_t>(nbPolygons)) {
    size_t capacity = 16;
    while (capacity < 2 * static_cast<size_t>(nbPolygons)) capacity *= 2;
    m_FirstPolygonOnPlane.assign(capacity, {nullptr, -1});
    m_NextPolygonOnPlane.assign(static_cast<size_t>(nbPolygons), -1);
    // Backwards, each polygon put in front of its plane's chain: the chains run in index order.
    for (int k = nbPolygons - 1; k >= 0; --k) {
      const KIVDUXBSPPolygon* polygon = m_InputPolyhedron->GetPolygon(k);
      const KIVDUXBSPPlane* support = polygon ? polygon->GetSupportingPlane() : nullptr;
      if (!support) continue;
      for (size_t slot = PlaneSlot(support, capacity);; slot = (slot + 1) & (capacity - 1)) {
        std::pair<const KIVDUXBSPPlane*, int>& entry = m_FirstPolygonOnPlane[slot];
        if (entry.first && entry.first != support) continue;
        m_NextPolygonOnPlane[static_cast<size_t>(k)] = entry.first ? entry.second : -1;
        entry = {support, k};
        break;
      }
    }
  }
  const size_t capacity = m_FirstPolygonOnPlane.size();
  for (size_t slot = PlaneSlot(plane, capacity);; slot = (slot + 1) & (capacity - 1)) {
    const std::pair<const KIVDUXBSPPlane*, int>& entry = m_FirstPolygonOnPlane[slot];
    if (!entry.first) return -1;
    if (entry.first == plane) return entry.second;
  }
}

int KIVDUXBSPSplitPolyhedronByPlaneOpe::FindInputPolygonSharingEdge(const KIVDUXBSPPolygonEdge& edge, int current,
                                                                    const KIVDUXBSPPlane* edgePlane) {
  const int count = m_InputPolyhedron->GetNbPolygons();
  // In a cell, the polygon across an edge lies on the edge's plane: a look-up of the
  // polygons on that plane and a check of their loops, instead of a scan of every loop.
  for (int k = FindInputPolygonOnPlane(edgePlane); k >= 0; k = m_NextPolygonOnPlane[static_cast<size_t>(k)])
    if (k != current && m_InputPolyhedron->GetPolygon(k)->FindEdgePosition(edge) >= 0) return k;
  if (m_VertexOffsets.size() != static_cast<size_t>(count) + 1) {
    m_InputVertices.clear();
    m_VertexOffsets.assign(1, 0);
    for (int k = 0; k < count; ++k) {
      const KIVDUXBSPPolygon* polygon = m_InputPolyhedron->GetPolygon(k);
      const int n = polygon ? polygon->GetNbPoints() : 0;
      for (int v = 0; v < n; ++v) m_InputVertices.push_back(polygon->GetCachedPoint(v));
      m_VertexOffsets.push_back(static_cast<int>(m_InputVertices.size()));
    }
  }
  const KIVDUXBSPPoint* a = edge[0];
  const KIVDUXBSPPoint* b = edge[1];
  for (int k = 0; k < count; ++k) {
    if (k == current) continue;
    const int begin = m_VertexOffsets[static_cast<size_t>(k)], end = m_VertexOffsets[static_cast<size_t>(k) + 1];
    for (int v = begin; v < end; ++v) {
      const KIVDUXBSPPoint* p = m_InputVertices[static_cast<size_t>(v)];
      const KIVDUXBSPPoint* q = m_InputVertices[static_cast<size_t>(v + 1 < end ? v + 1 : begin)];
      if ((p == a && q == b) || (p == b && q == a)) return k;
    }
  }
  return -1;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::ComputeBouchonningFace() {
  if (!m_PosPart) return KIVDUXLogNullPointer("m_PosPart", kCapping, KIVDUX_SOURCE, 1655);
  if (!m_NegPart) return KIVDUXLogNullPointer("m_NegPart", kCapping, KIVDUX_SOURCE, 1655);
  if (!m_InputPolyhedron) return KIVDUXLogNullPointer("m_InputPolyhedron", kCapping, KIVDUX_SOURCE, 1655);

  if (m_CutSegmentMap.size() < 3) {
    // The plane only touches the polyhedron: it lies wholly on the side of its other vertices.
    KIVDUXLogPlain("[W]arning KIVDUXBSPSplitPolyhedronByPlaneOpe::ComputeBouchonningFace() Coupe par un sommet ?", "");
    ReleaseParts();
    const KIVDUXExtendedBool side = ClassifyPolyhedronWithOnePoint(m_SplittingPlane, nullptr);
    if (side == KIVDUXInFront || side == KIVDUXBehind) {
      KIVDUXBSPRefCounted::Replace(side == KIVDUXInFront ? m_PosPart : m_NegPart, m_InputPolyhedron);
      m_Result = side;
      return KIVDUXNoError;
    }
    m_Result = KIVDUXNotEvaluated;
    return KIVDUXLogError(KIVDUXFlatPolyhedron, kFlat, kCapping, KIVDUX_SOURCE, 1667);
  }

  // Chaining, in key order: the segments are copied flat, and their ends sorted with the
  // segment index so that the first unused segment at a point is the first in key order.
  struct Segment {
    KIVDUXBSPPolygonEdge edge;
    KIVDUXBSPPlane* plane;
  };
  struct End {
    KIVDUXBSPPoint* point;
    size_t segment;
  };
  KIVDUXBSPSmallVector<Segment, 32> segments;
  KIVDUXBSPSmallVector<End, 64> ends;
  KIVDUXBSPSmallVector<bool, 32> used;
  for (const auto& entry : m_CutSegmentMap) {
    ends.push_back({entry.first[0], segments.size()});
    ends.push_back({entry.first[1], segments.size()});
    segments.push_back({entry.first, entry.second});
  }
  const size_t count = segments.size();
  used.assign(count, false);
  std::less<KIVDUXBSPPoint*> lessPoint;
  std::sort(ends.begin(), ends.end(), [&](const End& a, const End& b) {
    return lessPoint(a.point, b.point) || (a.point == b.point && a.segment < b.segment);
  });
  KIVDUXBSPSmallVector<Segment, 32> chain;
  chain.reserve(count);
  chain.push_back(segments[0]);
  used[0] = true;
  for (size_t step = 1; step <= count; ++step) {
    KIVDUXBSPPoint* target = chain.back().edge[1];
    if (step == count) {
      if (target == chain[0].edge[0]) break;  // the loop closes
    } else {
      const End* at = std::lower_bound(ends.begin(), ends.end(), target,
                                       [&](const End& e, KIVDUXBSPPoint* p) { return lessPoint(e.point, p); });
      for (; at != ends.end() && at->point == target && used[at->segment]; ++at) {}
      if (at != ends.end() && at->point == target) {
        Segment next = segments[at->segment];
        used[at->segment] = true;
        if (next.edge[0] != target) next.edge.SwapPoints();
        chain.push_back(next);
        continue;
      }
    }
    KIVDUXLogError(KIVDUXCappingFaceChaining, "Error :  Compute Bouchonning face : chaining pb !", kCapping,
                   KIVDUX_SOURCE, 1789);
    Reset(m_InputPolyhedron);
    return KIVDUXCappingFaceChaining;
  }

  // Edge k ends at vertex k, as in every polygon. The face lies inside, behind every
  // outward face plane: its edge orientation is the orientation of that face.
  KIVDUXScopedRef<KIVDUXBSPPolygon> face = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
      new KIVDUXBSPPolygon(m_SplittingPlane, static_cast<int>(count)));
  for (size_t k = 0; k < count; ++k) {
    const int owner = FindInputPolygonOnPlane(chain[k].plane);
    face->AddBoundary(chain[k].plane, owner >= 0 ? m_InputPolyhedron->GetPolygonOrientation(owner)
                                                 : static_cast<KIVDUXOrientation>(0));
  }
  face->ResizePoints(static_cast<int>(count));
  for (size_t k = 0; k < count; ++k) face->SetPoint(static_cast<int>(k), chain[k].edge[1]);
  if (KIVDUXErrorTypes e = OrientBouchonningPolygon(face.Get())) return e;

  m_PosPart->AddAPolygon(face.Get(), -1);
  m_NegPart->AddAPolygon(face.Get(), 1);
  KIVDUXBSPRefCounted::ReleaseObject(m_SplittingPolygon);
  m_SplittingPolygon = face.Detach();
  m_Result = KIVDUXOnPlane;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolyhedronByPlaneOpe::OrientBouchonningPolygon(KIVDUXBSPPolygon* face) {
  const char* function = "KIVDUXBSPSplitPolyhedronByPlaneOpe::OrientBouchonningPolygon";
  if (!face) return KIVDUXLogNullPointer("Bouchonningpoly", function, KIVDUX_SOURCE, 1572);
  if (!m_InputPolyhedron) return KIVDUXLogNullPointer("m_InputPolyhedron", function, KIVDUX_SOURCE, 1573);
  const int n = face->GetNbEdges();
  // The loop must turn counter-clockwise about the splitting plane's normal: for two
  // consecutive edges with outward normals, the sign of det[n1; n2; n] says so once
  // each plane's normal is taken outward (times its face orientation).
  for (int step = 0; step < n; ++step) {
    KIVDUXBSPPlane* first = face->GetEdgePlane((1 + step) % n);
    KIVDUXBSPPlane* second = face->GetEdgePlane((2 + step) % n);
    if (!first || !second) {
      KIVDUXLogInfo("OrientBouchonningPolygon Colinear Edges?");
      continue;
    }
    if (first == second) continue;
    const int k1 = FindInputPolygonOnPlane(first), k2 = FindInputPolygonOnPlane(second);
    if (k1 < 0 || k2 < 0) continue;
    const int sign = m_InputPolyhedron->GetPolygonOrientation(k1) * m_InputPolyhedron->GetPolygonOrientation(k2) *
                     KIVDUXBSPPredicates::SignOf3PlanesDeterminant(first, second, m_SplittingPlane);
    if (sign < 0) face->ReverseLoop();
    if (sign != 0) return KIVDUXNoError;
  }
  // No pair of edges tells the turn: the face cannot be oriented, and a wrongly turned cap
  // would corrupt both parts.
  return KIVDUXLogError(KIVDUXImpossibleCase, "OrientBouchonningPolygon : no pair of edges orients the face", function,
                        KIVDUX_SOURCE, 1572);
}
