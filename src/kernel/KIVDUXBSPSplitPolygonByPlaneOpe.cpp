#include "KIVDUXBSPSplitPolygonByPlaneOpe.h"
#include "KIVDUXParallel.h"

#include "KIVDUXBSPPredicates.h"
#include "KIVDUXTrace.h"
#include <atomic>
#include <string>

namespace {
// Vertices from which a polygon allowed threads has them placed by several, and its parts
// built side by side; a chunk of them is one task.
constexpr size_t kParallelVertices = 1024;
constexpr size_t kVertexChunk = 256;
const char* const kRun = "KIVDUXBSPSplitPolygonByPlaneOpe::Run";

// The warning about polygons without cached vertices is written once per process.
std::atomic<int> g_NoPointsCacheWarnings{0};

bool HasEveryPoint(const KIVDUXBSPPolygon& polygon) {
  const int n = polygon.GetNbEdges();
  if (polygon.GetNbPoints() != n) return false;
  for (int i = 0; i < n; ++i)
    if (!polygon.GetCachedPoint(i)) return false;
  return true;
}
}  // namespace

KIVDUXBSPSplitPolygonByPlaneOpe::KIVDUXBSPSplitPolygonByPlaneOpe(KIVDUXBSPPlane* splittingPlane,
                                                                 KIVDUXBSPPolygon* inputPolygon,
                                                                 PointSideMap& pointSides,
                                                                 EdgeIntersectionMap& edgeIntersections)
    : m_SplittingPlane(splittingPlane),
      m_InputPolygon(inputPolygon),
      m_PointSideMap(pointSides),
      m_EdgeIntersectionMap(edgeIntersections) {
  if (m_InputPolygon) m_LocalSideCache.assign(static_cast<size_t>(m_InputPolygon->GetNbEdges()), KIVDUXNotEvaluated);
}

KIVDUXBSPSplitPolygonByPlaneOpe::~KIVDUXBSPSplitPolygonByPlaneOpe() {
  KIVDUXBSPRefCounted::ReleaseObject(m_CoplanarPart);
  KIVDUXBSPRefCounted::ReleaseObject(m_NegPart);
  KIVDUXBSPRefCounted::ReleaseObject(m_PosPart);
}

KIVDUXExtendedBool KIVDUXBSPSplitPolygonByPlaneOpe::GetResult(KIVDUXBSPPolygon*& negative,
                                                              KIVDUXBSPPolygon*& positive,
                                                              KIVDUXBSPPolygon*& coplanar) const {
  negative = m_NegPart;
  positive = m_PosPart;
  coplanar = m_CoplanarPart;
  return m_Result;
}

void KIVDUXBSPSplitPolygonByPlaneOpe::GetResultIntersectionPoints(KIVDUXBSPPoint*& first,
                                                                  KIVDUXBSPPoint*& second) const {
  first = m_IntersectionPoints[0];
  second = m_IntersectionPoints[1];
}

std::vector<KIVDUXBSPPolygonEdge> KIVDUXBSPSplitPolygonByPlaneOpe::GetTangentEdges() const {
  return std::vector<KIVDUXBSPPolygonEdge>(m_TangentEdges.begin(), m_TangentEdges.end());
}

KIVDUXExtendedBool KIVDUXBSPSplitPolygonByPlaneOpe::ClassifyPointUsingLocalCache(size_t i) {
  const size_t n = m_InputPolygon ? static_cast<size_t>(m_InputPolygon->GetNbEdges()) : 0;
  if (i >= n || m_LocalSideCache.size() != n) {
    KIVDUXLogError(KIVDUXFailure,
                   "Debordement Tableau acces a" + std::to_string(i) + " max size =" + std::to_string(n),
                   "KIVDUXBSPSplitPolygonByPlaneOpe::ClassifyPointUsingLocalCache", KIVDUX_SOURCE, 202);
    return KIVDUXNotEvaluated;
  }
  KIVDUXExtendedBool& side = m_LocalSideCache[i];
  if (side == KIVDUXNotEvaluated) {
    const KIVDUXBSPPoint* point = m_InputPolygon->GetCachedPoint(static_cast<int>(i));
    if (point) side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(m_SplittingPlane, point);
  }
  return side;
}

KIVDUXExtendedBool KIVDUXBSPSplitPolygonByPlaneOpe::ClassifyPointUsingMap(KIVDUXBSPPoint* point) {
  if (!point) return KIVDUXNotEvaluated;
  return KIVDUXBSPPredicates::IsPointInFrontOfPlane(m_SplittingPlane, point);
}

bool KIVDUXBSPSplitPolygonByPlaneOpe::IsInHintedRange(size_t i) const {
  if (!m_Hinted) return true;
  // Cyclic range [begin, end): the vertices from the end of the first hint edge up to,
  // not including, the end of the second.
  if (m_HintBegin <= m_HintEnd) return i >= m_HintBegin && i < m_HintEnd;
  return i >= m_HintBegin || i < m_HintEnd;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolygonByPlaneOpe::CompletePointEvaluationByDeduction(size_t i) {
  if (!m_InputPolygon) {
    KIVDUXLogPlain("KIVDUXBSPSplitPolygonByPlaneOpe::CompletePointEvaluationByDeduction", " : no Input Polygon !!!");
    return KIVDUXFailure;
  }
  const size_t n = m_Sides.size();
  const KIVDUXExtendedBool side = m_Sides[i];
  for (size_t j = i + 1; j < n; ++j) {
    if (!IsInHintedRange(j)) continue;  // already taken as behind
    m_Sides[j] = side;
    if (m_AutoComplete) {
      m_LocalSideCache[j] = side;
      if (KIVDUXBSPPoint* point = m_InputPolygon->GetCachedPoint(static_cast<int>(j)))
        m_PointSideMap.emplace(point, side);
    }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolygonByPlaneOpe::BuildTangentEdges(size_t i, std::array<size_t, 3>& range) {
  if (!m_InputPolygon)
    return KIVDUXLogNullPointer("m_InputPolygon", "KIVDUXBSPSplitPolygonByPlaneOpe::BuildTangentEdges", KIVDUX_SOURCE,
                                312);
  const size_t n = static_cast<size_t>(m_InputPolygon->GetNbEdges());
  // Edge i runs from vertex i-1 to vertex i, both on the plane. The counted growth
  // bounds both walks by the loop length.
  size_t first = (i + n - 1) % n, last = i % n, count = 1;
  while (count < n && ClassifyPointUsingLocalCache((first + n - 1) % n) == KIVDUXOnPlane) {
    first = (first + n - 1) % n;
    ++count;
  }
  while (count < n && ClassifyPointUsingLocalCache((last + 1) % n) == KIVDUXOnPlane) {
    last = (last + 1) % n;
    ++count;
  }
  range = {first, last, count};
  if (count >= n) return KIVDUXNoError;  // the whole loop lies in the plane
  for (size_t k = 0, edge = (first + 1) % n; k < count; ++k, edge = (edge + 1) % n)
    m_TangentEdges.push_back(m_InputPolygon->GetPolygonEdge(static_cast<int>(edge)).Undirected());
  return KIVDUXNoError;
}

void KIVDUXBSPSplitPolygonByPlaneOpe::TakeWholeInput(KIVDUXExtendedBool side) {
  KIVDUXBSPPolygon*& slot = side == KIVDUXInFront ? m_PosPart : (side == KIVDUXBehind ? m_NegPart : m_CoplanarPart);
  KIVDUXBSPRefCounted::Replace(slot, m_InputPolygon);
  m_Result = side;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolygonByPlaneOpe::TreatTangentToEdgeCase(size_t i) {
  if (!m_InputPolygon)
    return KIVDUXLogNullPointer("m_InputPolygon", "KIVDUXBSPSplitPolygonByPlaneOpe::TreatTangentToEdgeCase",
                                KIVDUX_SOURCE, 384);
  std::array<size_t, 3> range{};
  if (KIVDUXErrorTypes e = BuildTangentEdges(i, range)) return e;
  const size_t n = static_cast<size_t>(m_InputPolygon->GetNbEdges());
  const KIVDUXExtendedBool side =
      range[2] >= n ? KIVDUXOnPlane : ClassifyPointUsingLocalCache((range[1] + 1) % n);
  if (side == KIVDUXNotEvaluated) return KIVDUXUndeterminableSide;
  TakeWholeInput(side);
  return KIVDUXNoError;
}

template <class Fill>
void KIVDUXBSPSplitPolygonByPlaneOpe::ForInnerSlots(size_t count, Fill&& fill) const {
  const size_t inner = count >= 2 ? count - 2 : 0;
  const size_t threshold = m_Multithreading && count >= kParallelVertices ? 2 : SIZE_MAX;
  KIVDUXParallelFor((inner + kVertexChunk - 1) / kVertexChunk, threshold, [&](size_t chunk) {
    fill(1 + chunk * kVertexChunk, std::min(count - 1, 1 + (chunk + 1) * kVertexChunk));
  });
}

KIVDUXErrorTypes KIVDUXBSPSplitPolygonByPlaneOpe::StealPointsFromInputPolygon(KIVDUXBSPPolygon* part,
                                                                              const int* inputEdges, size_t count) {
  if (!m_InputPolygon)
    return KIVDUXLogNullPointer("m_InputPolygon", "KIVDUXBSPSplitPolygonByPlaneOpe::StealPointsFromInputPolygon",
                                KIVDUX_SOURCE, 118);
  const int n = m_InputPolygon->GetNbEdges();
  // Part edge 0 is the cut; slot k (0 < k < count-1) is the meet of part edges k and
  // k+1, two consecutive input edges a and a+1, hence input vertex a. A run that is
  // not consecutive means the loop was not convex: the inherited vertices cannot be placed.
  // The slots are sized: a large part's are filled by several threads, each taking the
  // references of its own points (a point made on another core costs a cache miss each).
  std::atomic<bool> notConvex{false};
  ForInnerSlots(count, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) {
      const int a = inputEdges[k];
      if (a < 0 || inputEdges[k + 1] != (a + 1) % n) {
        notConvex.store(true, std::memory_order_relaxed);
        return;
      }
      part->SetPoint(static_cast<int>(k), m_InputPolygon->GetCachedPoint(a));
    }
  });
  return notConvex.load() ? KIVDUXSplitEdgeNotFound : KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolygonByPlaneOpe::BuildPart(bool positive, KIVDUXBSPPolygon*& part,
                                                            int cutPosition) {
  const KIVDUXBSPSmallVector<int, 16>& edges = m_PartEdges[positive ? 0 : 1];
  const size_t m = edges.size();
  KIVDUXBSPSmallVector<int, 16> rotated;
  rotated.reserve(m);
  for (size_t k = 0; k < m; ++k) rotated.push_back(edges[(static_cast<size_t>(cutPosition) + k) % m]);

  KIVDUXScopedRef<KIVDUXBSPPolygon> polygon =
      KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(m_InputPolygon->GetSupportingPlane(),
                                                                   static_cast<int>(m)));
  // The positive part lies in front of the splitting plane, the negative part behind it.
  polygon->AddBoundary(m_SplittingPlane, static_cast<KIVDUXOrientation>(positive ? -1 : 1));
  // The last edge first sizes the loop; the others go to their slots, by several threads
  // for a large part.
  auto inherit = [&](size_t k) {
    polygon->AddBoundary(m_InputPolygon->GetEdgePlane(rotated[k]), static_cast<int>(k),
                         m_InputPolygon->GetEdgeOrientation(rotated[k]));
  };
  if (m > 1) inherit(m - 1);
  ForInnerSlots(m, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k) inherit(k);
  });
  polygon->ResizePoints(static_cast<int>(m));
  if (KIVDUXErrorTypes e = StealPointsFromInputPolygon(polygon.Get(), rotated.data(), m)) return e;
  polygon->SetAttribute(m_InputPolygon->GetAttribute());
  part = polygon.Detach();
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolygonByPlaneOpe::CreateIntersectionPointsAndUpdateCache(int positiveIndex,
                                                                                         int negativeIndex) {
  if (!m_PosPart) return KIVDUXLogNullPointer("m_PosPart", "KIVDUXBSPSplitPolygonByPlaneOpe::CreateIntersectionPointsAndUpdateCache", KIVDUX_SOURCE, 1010);
  if (!m_NegPart) return KIVDUXLogNullPointer("m_NegPart", "KIVDUXBSPSplitPolygonByPlaneOpe::CreateIntersectionPointsAndUpdateCache", KIVDUX_SOURCE, 1011);
  m_CutIndices[0] = positiveIndex;
  m_CutIndices[1] = negativeIndex;
  m_PointsPending = true;
  if (m_DeferPoints) return KIVDUXNoError;
  return CreateDeferredIntersectionPoints();
}

KIVDUXErrorTypes KIVDUXBSPSplitPolygonByPlaneOpe::CreateDeferredIntersectionPoints() {
  if (!m_PointsPending) return KIVDUXNoError;
  m_PointsPending = false;
  const int positiveIndex = m_CutIndices[0], negativeIndex = m_CutIndices[1];
  const int n = m_PosPart->GetNbEdges(), m = m_NegPart->GetNbEdges();
  KIVDUXBSPPlane* support = m_InputPolygon->GetSupportingPlane();
  // A: where the positive part's loop leaves the front (the negative-side split edge);
  // B: where it enters it. Each part's cut edge (its edge positiveIndex / negativeIndex)
  // runs between them, in opposite directions.
  const int pNext = (positiveIndex + 1) % n, pPrev = (positiveIndex + n - 1) % n;
  const int nPrev = (negativeIndex + m - 1) % m;
  KIVDUXScopedRef<KIVDUXBSPPoint> a = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
      FindOrCreatePointForIntersectionWithEdge(m_SplitEdges[1], support, m_PosPart->GetEdgePlane(pPrev), m_SplittingPlane));
  KIVDUXScopedRef<KIVDUXBSPPoint> b = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
      FindOrCreatePointForIntersectionWithEdge(m_SplitEdges[0], support, m_PosPart->GetEdgePlane(pNext), m_SplittingPlane));
  // The parts take their own references; ours are released on return. A cut point that
  // cannot be made (the three planes share no single point) stays out of both parts, so that
  // no part holds a vertex without a place, and the split fails.
  const bool aMade = a && a->IsValid(), bMade = b && b->IsValid();
  if (aMade) {
    m_PosPart->SetPoint(pPrev, a.Get());
    m_NegPart->SetPoint(negativeIndex, a.Get());
    m_IntersectionPoints[0] = a.Get();
  }
  if (bMade) {
    m_PosPart->SetPoint(positiveIndex, b.Get());
    m_NegPart->SetPoint(nPrev, b.Get());
    m_IntersectionPoints[1] = b.Get();
  }
  if (!aMade || !bMade) {
    KIVDUXLogPlain("KIVDUXBSPSplitPolygonByPlaneOpe::CreateDeferredIntersectionPoints",
                   " : the splitting plane meets a cut edge in no single point !!!");
    return KIVDUXImpossibleCase;
  }
  return KIVDUXNoError;
}

KIVDUXBSPPoint* KIVDUXBSPSplitPolygonByPlaneOpe::CreateIntersectionPoint(KIVDUXBSPPlane* p1, KIVDUXBSPPlane* p2,
                                                                         KIVDUXBSPPlane* p3) {
  bool ok = true;
  // An invalid point comes back flagged; the caller refuses it.
  if (m_Factory) return m_Factory->CreatePoint(p1, p2, p3, ok);
  return KIVDUXBSPPointNS::CreatePoint(p1, p2, p3, ok, true);
}

KIVDUXBSPPoint* KIVDUXBSPSplitPolygonByPlaneOpe::FindOrCreatePointForIntersectionWithEdge(KIVDUXBSPPolygonEdge key,
                                                                                          KIVDUXBSPPlane* p1,
                                                                                          KIVDUXBSPPlane* p2,
                                                                                          KIVDUXBSPPlane* p3) {
  if (key.IsPonctual()) {
    if (key[0]) key[0]->AddRef();
    return key[0];
  }
  auto found = m_EdgeIntersectionMap.find(key);
  if (found != m_EdgeIntersectionMap.end()) {
    found->second->AddRef();
    return found->second;
  }
  KIVDUXBSPPoint* point = CreateIntersectionPoint(p1, p2, p3);
  // The neighbour across the edge must not reuse a point that has no place.
  if (point && point->IsValid()) m_EdgeIntersectionMap.emplace(key, point);
  return point;
}

KIVDUXErrorTypes KIVDUXBSPSplitPolygonByPlaneOpe::Run(KIVDUXBSPPlane* firstHint, KIVDUXBSPPlane* lastHint) {
  if (!m_InputPolygon) return KIVDUXFailure;
  if (!m_SplittingPlane) return KIVDUXLogNullPointer("m_SplittingPlane", kRun, KIVDUX_SOURCE, 0);
  const size_t n = static_cast<size_t>(m_InputPolygon->GetNbEdges());
  if (!HasEveryPoint(*m_InputPolygon)) {
    if (g_NoPointsCacheWarnings.fetch_add(1, std::memory_order_relaxed) == 0)
      KIVDUXLogPlain("[W] KIVDUXBSPSplitPolygonByPlaneOpe::Run",
                     " :  : Performance/Robustess Pbm : input polygon have no points cache !");
    if (KIVDUXErrorTypes e = m_InputPolygon->UpdatePoints())
      return KIVDUXLogError(e, "No Point in input Polygon ! Update Points FAILED", kRun, KIVDUX_SOURCE, 573);
  }
  if (m_SplittingPlane == m_InputPolygon->GetSupportingPlane()) {
    TakeWholeInput(KIVDUXOnPlane);
    return KIVDUXNoError;
  }
  if (m_LocalSideCache.size() != n) m_LocalSideCache.assign(n, KIVDUXNotEvaluated);

  int firstHintPosition = -1, lastHintPosition = -1, tangentEdge = -1;
  for (size_t k = 0; k < n; ++k) {
    KIVDUXBSPPlane* plane = m_InputPolygon->GetEdgePlane(static_cast<int>(k));
    if (firstHintPosition < 0 && firstHint && plane == firstHint) firstHintPosition = static_cast<int>(k);
    if (lastHintPosition < 0 && lastHint && plane == lastHint) lastHintPosition = static_cast<int>(k);
    if (tangentEdge < 0 && plane == m_SplittingPlane) tangentEdge = static_cast<int>(k);
  }
  m_Hinted = firstHintPosition >= 0 && lastHintPosition >= 0;
  m_HintBegin = static_cast<size_t>(firstHintPosition);
  m_HintEnd = static_cast<size_t>(lastHintPosition);

  m_Sides.assign(n, KIVDUXNotEvaluated);
  // The walk below places the vertices one after the other until the second side change,
  // half the loop or more; several threads place them all sooner. The walk then reads
  // their sides from the cache.
  const bool parallel = m_Multithreading && !m_Hinted && n >= kParallelVertices;
  if (parallel) {
    KIVDUXParallelFor((n + kVertexChunk - 1) / kVertexChunk, 2, [&](size_t chunk) {
      const size_t end = std::min(n, (chunk + 1) * kVertexChunk);
      for (size_t i = chunk * kVertexChunk; i < end; ++i) ClassifyPointUsingLocalCache(i);
    });
  }
  bool seenBehind = false, seenOn = false, seenFront = false;
  if (tangentEdge >= 0) return TreatTangentToEdgeCase(static_cast<size_t>(tangentEdge));

  KIVDUXExtendedBool previous = KIVDUXNotEvaluated;
  int events = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!IsInHintedRange(i)) {
      m_Sides[i] = KIVDUXBehind;
      seenBehind = true;
      continue;
    }
    const KIVDUXExtendedBool side = ClassifyPointUsingLocalCache(i);
    // An invalid vertex gets no side: any part built around it would be a guess.
    if (side == KIVDUXNotEvaluated)
      return KIVDUXLogError(KIVDUXUndeterminableSide,
                            "Vertex " + std::to_string(i) + " of the input polygon has no side (invalid point)", kRun,
                            KIVDUX_SOURCE, 601);
    if (side == KIVDUXOnPlane) {
      ++events;
      m_SplitThroughPoint = true;
      if (previous == KIVDUXOnPlane) return TreatTangentToEdgeCase(i);
      if (i + 1 == n && m_Sides[0] == KIVDUXOnPlane) return TreatTangentToEdgeCase(0);
    } else if ((side == KIVDUXInFront && previous == KIVDUXBehind) ||
               (side == KIVDUXBehind && previous == KIVDUXInFront)) {
      ++events;
    }
    m_Sides[i] = side;
    seenBehind |= side == KIVDUXBehind;
    seenOn |= side == KIVDUXOnPlane;
    seenFront |= side == KIVDUXInFront;
    previous = side;
    // Past its two side events a convex loop keeps one side up to its end. A vertex on
    // the plane does not tell which, so the walk evaluates on until one that does: the
    // last vertex too, which the run F F B B O F shows to matter.
    if (events >= 2 && i + 1 < n && side != KIVDUXOnPlane && side != KIVDUXNotEvaluated) {
      if (CompletePointEvaluationByDeduction(i) == KIVDUXNoError) break;
    }
  }

  if (!seenFront && !seenBehind) {
    if (seenOn) {
      TakeWholeInput(KIVDUXOnPlane);
      return KIVDUXNoError;
    }
    // No vertex at all: nothing can be placed, and reporting success would lose the polygon.
    KIVDUXLogPlain(kRun, " DEBUG cas non prevu !");
    return KIVDUXUndeterminableSide;
  }
  if (!seenFront || !seenBehind) {
    if (seenOn) {
      for (size_t i = 0; i < n; ++i) {
        if (m_Sides[i] == KIVDUXOnPlane && m_Sides[(i + 1) % n] == KIVDUXOnPlane) {
          m_IntersectionPoints[0] = m_InputPolygon->GetCachedPoint(static_cast<int>(i));
          m_IntersectionPoints[1] = m_InputPolygon->GetCachedPoint(static_cast<int>((i + 1) % n));
          break;
        }
      }
    }
    TakeWholeInput(seenBehind ? KIVDUXBehind : KIVDUXInFront);
    return KIVDUXNoError;
  }

  // Cut in two. One rule builds both edge lists, the negative part seeing exchanged sides.
  int cutPositions[2] = {-1, -1};
  for (int part = 0; part < 2; ++part) {
    KIVDUXBSPSmallVector<int, 16>& edges = m_PartEdges[part];
    edges.clear();
    edges.reserve(n + 2);
    int cuts = 0;
    auto sideOf = [&](size_t v) { return part == 0 ? m_Sides[v] : ExchangeBool(m_Sides[v]); };
    for (size_t i = 0; i < n; ++i) {
      const size_t p = (i + n - 1) % n, q = (i + 1) % n;
      const KIVDUXExtendedBool si = sideOf(i), sp = sideOf(p), sq = sideOf(q);
      bool cut = false, edge = false;
      if (si == KIVDUXInFront) {
        edge = sq != KIVDUXNotEvaluated;
      } else if (si == KIVDUXBehind) {
        cut = edge = sq == KIVDUXInFront;
      } else if (sp == KIVDUXInFront) {
        edge = sq == KIVDUXInFront;
      } else if (sp != KIVDUXNotEvaluated) {
        cut = edge = sq == KIVDUXInFront;
      }
      if (cut) {
        ++cuts;
        cutPositions[part] = static_cast<int>(edges.size());
        edges.push_back(-1);
        KIVDUXBSPPoint* vi = m_InputPolygon->GetCachedPoint(static_cast<int>(i));
        m_SplitEdges[part] = m_Sides[i] == KIVDUXOnPlane
                                 ? KIVDUXBSPPolygonEdge(vi, vi)
                                 : KIVDUXBSPPolygonEdge(vi, m_InputPolygon->GetCachedPoint(static_cast<int>(q))).Undirected();
      }
      if (edge) edges.push_back(static_cast<int>(q));
    }
    // One crossing into each side and a real polygon on it, or the loop was not convex.
    if (cuts != 1 || edges.size() < 3) return KIVDUXSplitEdgeNotFound;
  }

  KIVDUXBSPPolygon* parts[2] = {nullptr, nullptr};  // positive, negative
  KIVDUXErrorTypes codes[2] = {KIVDUXNoError, KIVDUXNoError};
  KIVDUXParallelFor(2, parallel ? 2 : SIZE_MAX, [&](size_t s) {
    // In order, a failed positive part ends the split; side by side, the negative part
    // must not read the other task's code.
    if (s == 1 && !parallel && codes[0] != KIVDUXNoError) return;
    codes[s] = BuildPart(s == 0, parts[s], cutPositions[s]);
  });
  KIVDUXScopedRef<KIVDUXBSPPolygon> positiveHolder = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(parts[0]);
  KIVDUXScopedRef<KIVDUXBSPPolygon> negativeHolder = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(parts[1]);
  for (const KIVDUXErrorTypes e : codes)
    if (e) return e;
  m_PosPart = positiveHolder.Detach();
  m_NegPart = negativeHolder.Detach();
  if (KIVDUXErrorTypes e = CreateIntersectionPointsAndUpdateCache(0, 0)) return e;
  m_Result = KIVDUXOnPlane;
  return KIVDUXNoError;
}
