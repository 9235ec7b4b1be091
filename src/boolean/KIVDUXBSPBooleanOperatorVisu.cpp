#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXBSPClassifyPolyhedronInTreeOpe.h"
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolygonToTreeOperator.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPSplitPolygonByPlaneOpe.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"
#include "KIVMathBox.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace {
constexpr const char* kUpdateVisuInNodeName = "KIVDUXBSPBooleanOperator::UpdateVisuInNode";
constexpr const char* kUpdateExistingPVName = "KIVDUXBSPBooleanOperator::UpdateExistingPV";
constexpr const char* kAddNewPVInNodeName = "KIVDUXBSPBooleanOperator::AddNewPVInNode";
constexpr const char* kClipCandidateName = "KIVDUXBSPBooleanOperator::AddNewPVInNode::ClipCandidate";

// Candidates of the clipping loop at or above this count are classified in parallel: a
// classification in a polygon's cell takes a few microseconds, about what a task costs.
constexpr size_t kParallelCandidates = 64;

typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;

// Boxes that certainly do not meet: what they hold cannot meet either. Touching boxes,
// and unknown ones, are not apart.
bool AreApart(const KIVMathBox& a, const KIVMathBox& b) {
  if (!a.IsSet() || !b.IsSet()) return false;
  for (int k = 0; k < 3; ++k)
    if (a.high[k] < b.low[k] || b.high[k] < a.low[k]) return true;
  return false;
}

// Whether every vertex of the polygon lies strictly on the outer side of one face plane of
// a convex piece: the polygon is then outside the piece.
bool IsOutsideAFace(const KIVDUXBSPPolygon& polygon, const KIVDUXBSPPolyhedron& faces) {
  const int nbPoints = polygon.GetNbPoints();
  if (nbPoints == 0) return false;
  for (int f = 0; f < faces.GetNbPolygons(); ++f) {
    const KIVDUXBSPPlane* plane = faces.GetPolygon(f)->GetSupportingPlane();
    const KIVDUXExtendedBool outside = faces.GetPolygonOrientation(f) < 0 ? KIVDUXBehind : KIVDUXInFront;
    bool allOutside = true;
    for (int i = 0; i < nbPoints && allOutside; ++i) {
      const KIVDUXBSPPoint* point = polygon.GetCachedPoint(i);
      allOutside = point && KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point) == outside;
    }
    if (allOutside) return true;
  }
  return false;
}

// Where a polygon lies against a convex polygon of the same plane: 1 wholly outside it,
// -1 wholly inside it (touching its boundary or not), 0 across its boundary or when a
// vertex cannot be placed. Inside the plane the polygon's edge planes bound it exactly.
// For 0, `mayCut` gets a bit for every edge (from the 64th on, always) with a vertex of the
// polygon beyond it or not placed: the others have every vertex on their inner side or
// on them, and no piece of the polygon can cross them.
int PlaceAgainst(const KIVDUXBSPPolygon& polygon, const KIVDUXBSPPolygon& shown, uint64_t& mayCut) {
  mayCut = ~uint64_t(0);
  const int nbPoints = polygon.GetNbPoints();
  if (nbPoints == 0) return 0;
  uint64_t beyond = 0;
  bool inside = true;
  for (int e = 0; e < shown.GetNbEdges(); ++e) {
    const KIVDUXBSPPlane* edge = shown.GetEdgePlane(e);
    if (!edge) return 0;
    const KIVDUXExtendedBool inner = shown.GetEdgeOrientation(e) > 0 ? KIVDUXBehind : KIVDUXInFront;
    bool anyInner = false, anyOuter = false;
    int i = 0;
    for (; i < nbPoints; ++i) {
      const KIVDUXBSPPoint* point = polygon.GetCachedPoint(i);
      if (!point) return 0;
      const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(edge, point);
      if (side == KIVDUXNotEvaluated) return 0;
      if (side == inner)
        anyInner = true;
      else if (side != KIVDUXOnPlane)
        anyOuter = true;
      if (anyInner && (anyOuter || !inside)) break;
    }
    if (!anyInner) return 1;
    if (anyOuter) inside = false;
    // The vertices after an early stop are looked at for the edge's bit only.
    for (++i; i < nbPoints && !anyOuter; ++i) {
      const KIVDUXBSPPoint* point = polygon.GetCachedPoint(i);
      const KIVDUXExtendedBool side =
          point ? KIVDUXBSPPredicates::IsPointInFrontOfPlane(edge, point) : KIVDUXNotEvaluated;
      anyOuter = side != inner && side != KIVDUXOnPlane;
    }
    if (anyOuter && e < 64) beyond |= uint64_t(1) << e;
  }
  if (inside) return -1;
  mayCut = beyond;
  return 0;
}

// Whether every vertex of the polygon lies inside or on every face plane of a convex
// piece. When none of the piece's faces lies in the polygon's plane, the polygon is then
// inside the piece, nowhere on its boundary; when one does, it lies on that face.
bool IsInsideEveryFace(const KIVDUXBSPPolygon& polygon, const KIVDUXBSPPolyhedron& faces) {
  const int nbPoints = polygon.GetNbPoints();
  if (nbPoints == 0) return false;
  for (int f = 0; f < faces.GetNbPolygons(); ++f) {
    const KIVDUXBSPPlane* plane = faces.GetPolygon(f)->GetSupportingPlane();
    const KIVDUXExtendedBool outside = faces.GetPolygonOrientation(f) < 0 ? KIVDUXBehind : KIVDUXInFront;
    for (int i = 0; i < nbPoints; ++i) {
      const KIVDUXBSPPoint* point = polygon.GetCachedPoint(i);
      if (!point) return false;
      const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point);
      if (side == outside || side == KIVDUXNotEvaluated) return false;
    }
  }
  return true;
}

// Whether a vertex of the polyhedron lies beyond the plane on the given side, or cannot be
// placed.
bool HasVertexBeyond(const KIVDUXBSPPolyhedron& polyhedron, const KIVDUXBSPPlane* plane, KIVDUXExtendedBool beyond) {
  for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* polygon = polyhedron.GetPolygon(k);
    if (!polygon || polygon->GetNbPoints() == 0) return true;
    for (int i = 0; i < polygon->GetNbPoints(); ++i) {
      const KIVDUXBSPPoint* point = polygon->GetCachedPoint(i);
      if (!point) return true;
      const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point);
      if (side == beyond || side == KIVDUXNotEvaluated) return true;
    }
  }
  return false;
}

// The faces of a convex section that can cut the polygons to classify, in their order: a
// face with every vertex on its inner side or on its plane hands every piece on whole (the
// pieces lie within the polygons), so the section's chain of faces classifies the same
// without it. Faces in the plane, and any face whose side is not known, stay.
PolyhedronRef FacesThatCanCut(KIVDUXBSPPolyhedron& section, const std::vector<char>& inPlane,
                              const KIVDUXBSPPolyhedron& polygons) {
  const int nbFaces = section.GetNbPolygons();
  std::vector<char> cuts(static_cast<size_t>(nbFaces), 1);
  int nbCutting = 0;
  for (int f = 0; f < nbFaces; ++f) {
    const KIVDUXBSPPolygon* face = section.GetPolygon(f);
    const KIVDUXOrientation orientation = section.GetPolygonOrientation(f);
    const KIVDUXBSPPlane* plane = face ? face->GetSupportingPlane() : nullptr;
    const bool known = plane && orientation != 0 && static_cast<size_t>(f) < inPlane.size() && !inPlane[f];
    if (known)
      cuts[static_cast<size_t>(f)] = HasVertexBeyond(polygons, plane, orientation < 0 ? KIVDUXBehind : KIVDUXInFront);
    if (cuts[static_cast<size_t>(f)]) ++nbCutting;
  }
  if (nbCutting == nbFaces || nbCutting == 0) return PolyhedronRef::Share(&section);
  PolyhedronRef kept = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  for (int f = 0; f < nbFaces; ++f)
    if (cuts[static_cast<size_t>(f)]) kept->AddAPolygon(section.GetPolygon(f), section.GetPolygonOrientation(f));
  return kept;
}

void AddToResult(KIVDUXBSPPolyhedron*& result, KIVDUXBSPPolygon* polygon, KIVDUXOrientation orientation) {
  if (!result) result = new KIVDUXBSPPolyhedron();
  result->AddAPolygon(polygon, orientation);
}

// The one face of a convex section that lies in the node's plane; no plane when there is
// none, several, or a face whose side is not known.
struct FaceInPlane {
  const KIVDUXBSPPlane* plane = nullptr;
  KIVDUXOrientation orientation = 0;

  // Whether an old polygon lying on the face stays: on the border, it faces the same way
  // as the piece when its normal, seen in the face's plane, points to the piece's void
  // (in front of the face's plane when the face's orientation is +1); a difference keeps
  // it when it faces the other way.
  bool KeepsOnBorder(const KIVDUXBSPPolygon& polygon, KIVDUXOrientation polygonOrientation, bool difference) const {
    int sign = polygonOrientation;
    if (KIVDUXBSPPredicates::CoincidentOrientation(polygon.GetSupportingPlane(), plane) != KIVDUXTrue) sign = -sign;
    const bool sameOrientation = orientation > 0 ? sign > 0 : sign < 0;
    return sameOrientation != difference;
  }
};

FaceInPlane FindTheFaceInPlane(const KIVDUXBSPPolyhedron& section, const std::vector<char>& inPlane) {
  FaceInPlane found;
  int count = 0;
  for (int f = 0; f < section.GetNbPolygons(); ++f) {
    const KIVDUXBSPPolygon* face = section.GetPolygon(f);
    const KIVDUXOrientation orientation = section.GetPolygonOrientation(f);
    if (!face || !face->GetSupportingPlane() || orientation == 0) return FaceInPlane();
    if (static_cast<size_t>(f) >= inPlane.size() || !inPlane[f]) continue;
    ++count;
    found.plane = face->GetSupportingPlane();
    found.orientation = orientation;
  }
  return count == 1 ? found : FaceInPlane();
}

// The nodes one level below the given ones.
void NextLevel(std::vector<const KIVDUXBSPTreeNode*>& level) {
  std::vector<const KIVDUXBSPTreeNode*> next;
  next.reserve(2 * level.size());
  for (const KIVDUXBSPTreeNode* node : level) {
    if (node->GetLeftChild()) next.push_back(node->GetLeftChild());
    if (node->GetRightChild()) next.push_back(node->GetRightChild());
  }
  level.swap(next);
}

// The left child when its subtree is strictly less deep than the right one's, else the
// right child. Both subtrees are walked level by level together and the walk stops at the
// shallower one's last level, so a small child next to a large one costs little.
KIVDUXBSPTreeNode* ShallowerChild(KIVDUXBSPTreeNode* left, KIVDUXBSPTreeNode* right) {
  std::vector<const KIVDUXBSPTreeNode*> leftLevel{left}, rightLevel{right};
  while (!leftLevel.empty() && !rightLevel.empty()) {
    NextLevel(leftLevel);
    NextLevel(rightLevel);
  }
  return rightLevel.empty() ? right : left;
}

// Cuts off the parts of a polygon of the node's plane that lie outside a convex polygon
// of the same plane, one edge plane after the other from the last edge to the first: the
// order in which the shown polygon's cell tree meets them, so the parts are the very ones a
// classification in that tree makes, without the tree and the one-polygon polyhedra.
// Edges without their bit in `mayCut` (as PlaceAgainst gives it) are passed by.
// `inside` tells whether a part is left inside the shown polygon. Anything but a plain cut
// (an edge plane holding the polygon, a failed split) returns non-zero and leaves the
// decision to the classification, which reports it.
KIVDUXErrorTypes CutOffOutside(KIVDUXBSPPolygon* polygon, const KIVDUXBSPPolygon& shown, uint64_t mayCut,
                               KIVDUXBSPObjectFactory* factory, std::vector<PolygonRef>& outside, bool& inside) {
  outside.clear();
  inside = false;
  if (shown.GetNbEdges() == 0) return KIVDUXFailure;
  PolygonRef remaining = PolygonRef::Share(polygon);
  KIVDUXErrorTypes code = KIVDUXNoError;
  for (int e = shown.GetNbEdges(); e-- > 0 && remaining && code == KIVDUXNoError;) {
    KIVDUXBSPPlane* edge = shown.GetEdgePlane(e);
    if (!edge) {
      code = KIVDUXFailure;
      break;
    }
    // The polygon on the inner side of the edge plane: the split would hand it back whole.
    if (e < 64 && !((mayCut >> e) & 1)) continue;
    KIVDUXBSPSplitPolygonByPlaneOpe::PointSideMap sides;
    KIVDUXBSPSplitPolygonByPlaneOpe::EdgeIntersectionMap meets;
    KIVDUXBSPSplitPolygonByPlaneOpe split(edge, remaining.Get(), sides, meets);
    split.SetObjectFactory(factory);
    code = split.Run();
    if (code != KIVDUXNoError) break;
    KIVDUXBSPPolygon *negative = nullptr, *positive = nullptr, *coplanar = nullptr;
    split.GetResult(negative, positive, coplanar);
    KIVDUXBSPPoint *first = nullptr, *second = nullptr;
    split.GetResultIntersectionPoints(first, second);
    if (coplanar || (negative && positive && (!first || !second))) {
      code = KIVDUXUnhandledCase;
      break;
    }
    // Edge orientation +1: the shown polygon lies behind the edge plane.
    const bool keepsBehind = shown.GetEdgeOrientation(e) > 0;
    KIVDUXBSPPolygon* outer = keepsBehind ? positive : negative;
    if (outer) outside.push_back(PolygonRef::Share(outer));
    remaining = PolygonRef::Share(keepsBehind ? negative : positive);
  }
  if (code != KIVDUXNoError) {
    outside.clear();
    return code;
  }
  inside = static_cast<bool>(remaining);
  return KIVDUXNoError;
}

struct Candidate {
  PolygonRef polygon;
  KIVDUXOrientation orientation = 1;
  KIVMathBox box;
};

Candidate MakeCandidate(KIVDUXBSPPolygon* polygon, KIVDUXOrientation orientation) {
  Candidate candidate;
  candidate.polygon = PolygonRef::Share(polygon);
  candidate.orientation = orientation;
  candidate.box = KIVDUXBSPPolyhedron::GetSureBoxOfPolygon(*polygon);
  return candidate;
}

// The journal lists the input polygons in input order, so the record index is the
// polygon's index in the operand unless the caller handed a different list.
KIVDUXOrientation OrientationInOperand(const KIVDUXBSPPolyhedron& operand, size_t index,
                                       const KIVDUXBSPPolygon* polygon) {
  const int k = static_cast<int>(index);
  if (k < operand.GetNbPolygons() && operand.GetPolygon(k) == polygon) return operand.GetPolygonOrientation(k);
  for (int j = 0; j < operand.GetNbPolygons(); ++j)
    if (operand.GetPolygon(j) == polygon) return operand.GetPolygonOrientation(j);
  return 1;
}

std::vector<KIVDUXBSPPolygon*> SortedPolygons(const KIVDUXBSPPolyhedron& polyhedron) {
  std::vector<KIVDUXBSPPolygon*> polygons = polyhedron.CopyPolygons();
  std::sort(polygons.begin(), polygons.end());
  return polygons;
}

// The polygons of `from` that are not in `without`, both sorted by address.
std::vector<KIVDUXBSPPolygon*> SortedDifference(const std::vector<KIVDUXBSPPolygon*>& from,
                                                const std::vector<KIVDUXBSPPolygon*>& without) {
  std::vector<KIVDUXBSPPolygon*> difference;
  std::set_difference(from.begin(), from.end(), without.begin(), without.end(), std::back_inserter(difference));
  return difference;
}

// Every classification of the upkeep merges back the polygons it cut where it can, so
// that unchanged display polygons keep their objects.
KIVDUXErrorTypes RunClassification(KIVDUXBSPClassifyPolyhedronInTreeOpe& classifier, KIVDUXBSPObjectFactory* factory,
                                   const char* function, int line) {
  classifier.SetObjectFactory(factory);
  classifier.SetEnableMergePolygons();
  const KIVDUXErrorTypes code = classifier.Run();
  if (code != KIVDUXNoError)
    return KIVDUXLogError(code, "KIVDUXBSPClassifyPolyhedronInTreeOpe::Run", function, KIVDUX_SOURCE, line);
  return KIVDUXNoError;
}

bool HasPolygons(const KIVDUXBSPPolyhedron* polyhedron) { return polyhedron && polyhedron->GetNbPolygons() > 0; }

void RaiseFlag(std::atomic<bool>* flag) {
  if (flag) flag->store(true, std::memory_order_relaxed);
}

// Tells the listener which polygons left the node's display and which came in, and raises
// the modified flag when the polygons changed. The flag does not depend on a listener
// being set: the run compares it with the tree's own flag.
void NotifyDisplayChange(KIVDUXBSPVisuCallback* listener, KIVDUXBSPPolyhedron* old, KIVDUXBSPPolyhedron* fresh,
                         std::atomic<bool>* modified) {
  if (old == fresh) return;
  if (!fresh) {
    RaiseFlag(modified);
    if (listener) {
      std::vector<KIVDUXBSPPolygon*> removed = old->CopyPolygons();
      listener->OnPolygonsRemoved(removed);
    }
    return;
  }
  if (!old) {
    RaiseFlag(modified);
    if (listener) {
      std::vector<KIVDUXBSPPolygon*> added = fresh->CopyPolygons();
      listener->OnPolygonsAdded(added);
    }
    return;
  }
  const std::vector<KIVDUXBSPPolygon*> oldSorted = SortedPolygons(*old);
  const std::vector<KIVDUXBSPPolygon*> freshSorted = SortedPolygons(*fresh);
  if (oldSorted == freshSorted) return;
  std::vector<KIVDUXBSPPolygon*> removed = SortedDifference(oldSorted, freshSorted);
  std::vector<KIVDUXBSPPolygon*> added = SortedDifference(freshSorted, oldSorted);
  if (!removed.empty() || !added.empty()) RaiseFlag(modified);
  if (!listener) return;
  listener->OnPolygonsRemoved(removed);
  listener->OnPolygonsAdded(added);
}
}  // namespace

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::UpdateVisuInNodeAsync(UpdateVisuInNodeAsyncStr* record) {
  if (!record) return KIVDUXFailure;
  // The record holds the inputs and the journal; whatever the outcome, destroying it
  // releases them.
  std::unique_ptr<UpdateVisuInNodeAsyncStr> owned(record);
  SplitJournalAsyncStr noJournal;
  // Isolated: a thread waiting in one of the update's short loops takes none of the
  // descent's subtrees meanwhile, which would hold the update (and the descent's end,
  // which waits for every update) until that whole subtree is done.
  KIVDUXErrorTypes code = KIVDUXNoError;
  KIVDUXIsolate([&] { code = UpdateVisuInNode(*owned, owned->m_Journal ? *owned->m_Journal : noJournal); });
  // The node keeps a display that no longer matches the tree: it is recomputed before
  // anyone reads it. An intersection without modification changes no display.
  if (code != KIVDUXNoError && m_OperationCode != KIVDUXBSPBooleanIntersectionWithoutModification && m_BSP)
    m_BSP->SetVisuStale(true);
  return code;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::UpdateVisuInNode(UpdateVisuInNodeStr& record,
                                                            SplitJournalAsyncStr& journal) {
  KIVDUXBSPTreeNode* node = record.m_Node;
  if (!node || !record.m_OperandPolyhedron) return KIVDUXFailure;
  KIVDUXBSPPolyhedron* coplanar = HasPolygons(record.m_CoplanarPolyhedron) ? record.m_CoplanarPolyhedron : nullptr;
  KIVDUXBSPPolyhedron* negative = HasPolygons(record.m_NegativePart) ? record.m_NegativePart : nullptr;
  KIVDUXBSPPolyhedron* positive = HasPolygons(record.m_PositivePart) ? record.m_PositivePart : nullptr;
  // A piece wholly on one side without a face in the plane (or with nothing left at all)
  // cannot change what the plane shows.
  if (!coplanar && !(negative && positive)) return KIVDUXNoError;

  // Only this task writes the node's display polyhedron during the level; the hold keeps
  // the old one alive for the comparison below even after the node has replaced it.
  PolyhedronRef old = PolyhedronRef::Share(node->GetVisuPolyhedron());
  if (old && old->GetNbPolygons() == 0) old.Reset();
  PolyhedronRef fresh;

  if (old) {
    KIVDUXBSPPolyhedron* result = nullptr;
    const KIVDUXErrorTypes code = UpdateExistingPV(*old, *record.m_OperandPolyhedron, record.m_Convexity, coplanar,
                                                   negative, positive, journal, record.m_Tree, result);
    fresh.ResetAdopt(result);
    if (code != KIVDUXNoError)
      return KIVDUXLogError(code, kUpdateExistingPVName, kUpdateVisuInNodeName, KIVDUX_SOURCE, 101);
  }
  if (coplanar) {
    KIVDUXBSPPolyhedron* result = fresh.Get();
    const KIVDUXErrorTypes code = AddNewPVInNode(*node, *coplanar, old.Get(), result);
    if (result != fresh.Get()) fresh.ResetAdopt(result);
    if (code != KIVDUXNoError)
      return KIVDUXLogError(code, kAddNewPVInNodeName, kUpdateVisuInNodeName, KIVDUX_SOURCE, 108);
  }
  // A display without polygons is no display.
  if (fresh && fresh->GetNbPolygons() == 0) fresh.Reset();

  if (m_OperationCode == KIVDUXBSPBooleanIntersectionWithoutModification) {
    // The tree stays as it is: the polygons go to the reader of the result, and neither
    // the listener nor the modified flag hears of a change that is not made.
    if (fresh && record.m_IntersectionResult) {
      if (record.m_SpatialNode && record.m_SpatialNode->IsASpatialPartitionLeaf() && record.m_ImpactedSpatialLeaves)
        record.m_ImpactedSpatialLeaves->insert(record.m_SpatialNode);
      for (int k = 0; k < fresh->GetNbPolygons(); ++k) {
        KIVDUXBSPPolygon* polygon = fresh->GetPolygon(k);
        polygon->AddRef();
        record.m_IntersectionResult->push_back({polygon, fresh->GetPolygonOrientation(k)});
      }
    }
    return KIVDUXNoError;
  }

  NotifyDisplayChange(m_VisuCallback, old.Get(), fresh.Get(), record.m_VisuModified);
  const int oldCount = old ? old->GetNbPolygons() : 0;
  const int freshCount = fresh ? fresh->GetNbPolygons() : 0;
  if (oldCount != freshCount) RaiseFlag(record.m_VisuModified);
  node->SetVisuPolyhedron(fresh.Get());
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::UpdateExistingPV(const KIVDUXBSPPolyhedron& old,
                                                            KIVDUXBSPPolyhedron& operand, KIVDUXBSPConvexity convexity,
                                                            KIVDUXBSPPolyhedron* coplanar,
                                                            KIVDUXBSPPolyhedron* negative,
                                                            KIVDUXBSPPolyhedron* positive,
                                                            SplitJournalAsyncStr& journal, KIVDUXBSPTree* tree,
                                                            KIVDUXBSPPolyhedron*& result) {
  // The piece's tree describes the whole piece; the classification needs only what
  // reaches the node's plane, which the journal gives.
  (void)tree;
  const bool convex = convexity == KIVDUXBSPConvex;
  PolyhedronRef against;
  bool againstSection = false;
  bool faceInPlane = false;
  std::vector<char> facesInPlane;  // by face of the section
  if (!convex) {
    against = PolyhedronRef::Share(&operand);
  } else if (!negative && !positive) {
    if (!coplanar) return KIVDUXFailure;
    against = PolyhedronRef::Share(coplanar);
  } else {
    // In the node's plane a convex piece is bounded by the faces that reach the plane:
    // those cut by it, those lying in it and, of those touching it along an edge, the
    // ones on one side (either side bounds the section the same way).
    bool negativeSide = !positive;
    if (negative && positive) negativeSide = negative->GetNbPolygons() < positive->GetNbPolygons();
    against = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
    againstSection = true;
    for (size_t r = 0; r < journal.size(); ++r) {
      const auto& entry = journal[r];
      KIVDUXBSPPolygon* polygon = nullptr;
      switch (entry.second.first) {
        case KIVDUXBSPJournalCut: polygon = entry.first; break;
        case KIVDUXBSPJournalCoplanar:
          polygon = entry.first;
          faceInPlane = true;
          break;
        case KIVDUXBSPJournalTangent: polygon = entry.second.second[negativeSide ? 0 : 1]; break;
        default: break;
      }
      if (!polygon) continue;
      against->AddAPolygon(polygon, OrientationInOperand(operand, r, polygon));
      facesInPlane.push_back(entry.second.first == KIVDUXBSPJournalCoplanar ? 1 : 0);
    }
  }
  if (against->GetNbPolygons() == 0) {
    // Parts on both sides and no face reaching the plane: inside the node's cell the
    // convex piece contains the whole plane, so every old polygon lies inside it. An
    // intersection keeps them all; a union or a difference keeps none.
    if (negative && positive) {
      if (m_OperationCode == KIVDUXBSPBooleanIntersection ||
          m_OperationCode == KIVDUXBSPBooleanIntersectionWithoutModification)
        return KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(old, result, false);
      if (m_OperationCode == KIVDUXBSPBooleanUnion || m_OperationCode == KIVDUXBSPBooleanDifference)
        return KIVDUXNoError;
    }
    KIVPYXOutput::GetOut() << "@@@@ " << kUpdateExistingPVName << " : pPolyhedronToUse is null" << KIVPYXEndl;
    return KIVDUXFailure;
  }

  bool keepsOutside = false;
  switch (m_OperationCode) {
    case KIVDUXBSPBooleanUnion:
    case KIVDUXBSPBooleanDifference: keepsOutside = true; break;
    case KIVDUXBSPBooleanIntersection:
    case KIVDUXBSPBooleanIntersectionWithoutModification: keepsOutside = false; break;
    default: return KIVDUXUnhandledCase;
  }
  const bool difference = m_OperationCode == KIVDUXBSPBooleanDifference;
  // In the node's plane the section's faces bound the piece: an old polygon wholly beyond
  // one of them lies outside, and a union or a difference keeps it as it is while an
  // intersection drops it, without splitting it down the section's tree.
  PolyhedronRef classified = PolyhedronRef::Share(const_cast<KIVDUXBSPPolyhedron*>(&old));
  std::vector<int> classifiedIndices;  // of the classified polygons in `old`, when not all
  // Without a face of the piece in the node's plane, an old polygon wholly inside the
  // section's faces lies inside the piece: an intersection keeps it, a union or a
  // difference drops it. With the piece's one face in the plane, it lies on that face
  // (whole on the border). Only the polygons across the section are classified.
  std::vector<int> onFace;  // indices in `old`
  const FaceInPlane face = againstSection ? FindTheFaceInPlane(*against, facesInPlane) : FaceInPlane();
  // A union or a difference keeps what lies outside the piece and, with the piece's face
  // in the plane, nothing of an old polygon lies inside the piece beyond that face. When
  // every old polygon stays where it meets the face, or lies outside the piece, every
  // piece of every old polygon would stay and join its polygon again: the display keeps
  // its polygons, in their order, without being cut.
  const bool mayKeepEverything = keepsOutside && faceInPlane && face.plane;
  // Without placements every old polygon is taken to meet the face.
  auto keepsEveryPolygon = [&](const std::vector<signed char>* placement) {
    for (int k = 0; k < old.GetNbPolygons(); ++k) {
      if (placement && (*placement)[static_cast<size_t>(k)] == 1) continue;
      const KIVDUXBSPPolygon* polygon = old.GetPolygon(k);
      if (!polygon || !face.KeepsOnBorder(*polygon, old.GetPolygonOrientation(k), difference)) return false;
    }
    return true;
  };
  if (mayKeepEverything && keepsEveryPolygon(nullptr))
    return KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(old, result, false);
  if (againstSection) {
    std::vector<signed char> placement(static_cast<size_t>(old.GetNbPolygons()), 0);
    int nbPlaced = 0;
    for (int k = 0; k < old.GetNbPolygons(); ++k) {
      const KIVDUXBSPPolygon* polygon = old.GetPolygon(k);
      if (!polygon) continue;
      signed char& place = placement[static_cast<size_t>(k)];
      if (IsOutsideAFace(*polygon, *against))
        place = 1;
      else if ((!faceInPlane || face.plane) && IsInsideEveryFace(*polygon, *against))
        place = faceInPlane ? 2 : -1;
      if (place != 0) ++nbPlaced;
    }
    if (mayKeepEverything && keepsEveryPolygon(&placement))
      return KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(old, result, false);
    if (nbPlaced > 0) {
      classified = PolyhedronRef::Adopt(nbPlaced < old.GetNbPolygons() ? new KIVDUXBSPPolyhedron() : nullptr);
      for (int k = 0; k < old.GetNbPolygons(); ++k) {
        const signed char place = placement[static_cast<size_t>(k)];
        if (place == 0) {
          classified->AddAPolygon(old.GetPolygon(k), old.GetPolygonOrientation(k));
          classifiedIndices.push_back(k);
        } else if (place == 2) {
          onFace.push_back(k);
        } else if ((place > 0) == keepsOutside) {
          if (!result) result = new KIVDUXBSPPolyhedron();
          result->AddAPolygon(old.GetPolygon(k), old.GetPolygonOrientation(k));
        }
      }
      if (!classified && onFace.empty()) return KIVDUXNoError;
    }
  }

  // Gathers what the operation keeps of `polygons` classified in the section, and of the
  // old polygons `whole` on the face in the plane, in the order the section's tree gives
  // when they all go through it: those outside first, then those on the border, by input
  // order (each old polygon leaves at most one piece in the piece's convex cell). Returns
  // KIVDUXUnhandledCase when a border piece cannot be put in that order.
  auto gather = [&](KIVDUXBSPPolyhedron* polygons, const std::vector<int>& indices, const std::vector<int>& whole,
                    KIVDUXBSPPolyhedron*& gathered) -> KIVDUXErrorTypes {
    std::vector<int> wholeKept;
    for (int k : whole)
      if (face.KeepsOnBorder(*old.GetPolygon(k), old.GetPolygonOrientation(k), difference)) wholeKept.push_back(k);
    if (!polygons) {
      for (int k : wholeKept) AddToResult(gathered, old.GetPolygon(k), old.GetPolygonOrientation(k));
      return KIVDUXNoError;
    }
    // Faces are left out only without a face in the plane: the tree's classification of a
    // piece in the plane runs at once while the others wait for their level, so a chain
    // shortened above that face would give the pieces in another order.
    PolyhedronRef faces = againstSection && !faceInPlane ? FacesThatCanCut(*against, facesInPlane, *polygons)
                                                         : PolyhedronRef::Share(against.Get());
    KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*faces, nullptr);
    conversion.m_CheckInput = false;  // pieces made inside the library
    conversion.m_IsConvex = convex;
    KIVDUXErrorTypes code = conversion.Run();
    if (code != KIVDUXNoError) return code;
    TreeRef cell = TreeRef::Adopt(conversion.GetTree());
    if (!cell || !cell->GetRootNode()) return KIVDUXFailure;

    KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(polygons, cell->GetRootNode());
    code = RunClassification(classifier, m_ObjectFactory, kUpdateExistingPVName, 171);
    if (code != KIVDUXNoError) return code;

    // A union and a difference keep what lies outside the piece, an intersection what lies
    // inside; on the piece's boundary a polygon stays where the piece's matter is on the
    // same side as the solid's (union, intersection) or on the other side (difference).
    KIVDUXBSPPolyhedron* kept = keepsOutside ? classifier.GetOutParts() : classifier.GetInParts();
    KIVDUXBSPPolyhedron* border = difference ? classifier.GetOnBorderWithOppositeOrientationParts()
                                             : classifier.GetOnBorderWithSameOrientationParts();
    if (kept) {
      code = KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(*kept, gathered, false);
      if (code != KIVDUXNoError) return code;
    }
    size_t next = 0;  // in wholeKept
    int last = -1;
    for (int j = 0; border && j < border->GetNbPolygons(); ++j) {
      int origin = -1;
      if (!wholeKept.empty()) {
        const KIVDUXBSPPolygon* mother = classifier.GetInputPolygonOf(border->GetPolygon(j));
        for (int i = 0; i < polygons->GetNbPolygons() && origin < 0; ++i)
          if (polygons->GetPolygon(i) == mother) origin = indices.empty() ? i : indices[static_cast<size_t>(i)];
        if (origin <= last) return KIVDUXUnhandledCase;
        last = origin;
      }
      for (; next < wholeKept.size() && wholeKept[next] < origin; ++next)
        AddToResult(gathered, old.GetPolygon(wholeKept[next]), old.GetPolygonOrientation(wholeKept[next]));
      AddToResult(gathered, border->GetPolygon(j), border->GetPolygonOrientation(j));
    }
    for (; next < wholeKept.size(); ++next)
      AddToResult(gathered, old.GetPolygon(wholeKept[next]), old.GetPolygonOrientation(wholeKept[next]));
    // Pieces of one old polygon that all stay are joined back into that polygon, so that
    // an unchanged display keeps its polygon objects and the listener hears nothing.
    if (gathered) return classifier.MergePolygons(gathered);
    return KIVDUXNoError;
  };

  KIVDUXBSPPolyhedron* gathered = nullptr;
  KIVDUXErrorTypes code = gather(classified.Get(), classifiedIndices, onFace, gathered);
  if (code == KIVDUXUnhandledCase && !onFace.empty()) {
    // The polygons on the face go through the tree with the others.
    KIVDUXBSPPolyhedron::ReleaseObject(gathered);
    gathered = nullptr;
    PolyhedronRef all = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
    std::vector<int> merged;
    std::merge(classifiedIndices.begin(), classifiedIndices.end(), onFace.begin(), onFace.end(),
               std::back_inserter(merged));
    for (int k : merged) all->AddAPolygon(old.GetPolygon(k), old.GetPolygonOrientation(k));
    code = gather(all.Get(), merged, {}, gathered);
  }
  if (code == KIVDUXNoError && gathered) code = KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(*gathered, result, false);
  KIVDUXBSPPolyhedron::ReleaseObject(gathered);
  return code;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::AddNewPVInNode(KIVDUXBSPTreeNode& node, KIVDUXBSPPolyhedron& coplanar,
                                                          KIVDUXBSPPolyhedron* old, KIVDUXBSPPolyhedron*& result) {
  PolyhedronRef faces = PolyhedronRef::Share(&coplanar);
  std::vector<Candidate> candidates;
  candidates.reserve(static_cast<size_t>(coplanar.GetNbPolygons()));
  for (int k = 0; k < coplanar.GetNbPolygons(); ++k)
    if (KIVDUXBSPPolygon* polygon = coplanar.GetPolygon(k))
      candidates.push_back(MakeCandidate(polygon, coplanar.GetPolygonOrientation(k)));

  // Where the node already shows a polygon the boundary is known (the old polygons have
  // been updated against the piece): the piece's faces count only outside of them.
  bool changed = false;
  if (old) {
    // Kept from one shown polygon to the next, so that their storage is made once.
    std::vector<signed char> placement;
    std::vector<uint64_t> mayCut;
    std::vector<char> kept, needsCell;
    std::vector<std::vector<Candidate>> outside;
    std::vector<Candidate> next;
    for (int e = old->GetNbPolygons(); e-- > 0 && !candidates.empty();) {
      KIVDUXBSPPolygon* shown = old->GetPolygon(e);
      if (!shown) continue;
      // Both lie in the node's plane: a candidate whose box misses the shown polygon's lies
      // outside its cell and passes unchanged.
      const KIVMathBox shownBox = KIVDUXBSPPolyhedron::GetSureBoxOfPolygon(*shown);
      // 1: passes unchanged, -1: dropped (inside the shown polygon), 0: to be clipped.
      placement.assign(candidates.size(), 1);
      mayCut.assign(candidates.size(), ~uint64_t(0));
      bool anyAcross = false, anyDropped = false;
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (AreApart(shownBox, candidates[i].box)) continue;
        placement[i] = static_cast<signed char>(PlaceAgainst(*candidates[i].polygon, *shown, mayCut[i]));
        if (placement[i] == -1) anyDropped = true;
        if (placement[i] == 0) anyAcross = true;
      }
      if (!anyAcross && !anyDropped) continue;
      if (anyDropped) changed = true;
      kept.assign(candidates.size(), 0);
      for (size_t i = 0; i < candidates.size(); ++i) kept[i] = placement[i] == 1 ? 1 : 0;
      if (!anyAcross) {
        next.clear();
        next.reserve(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i)
          if (kept[i]) next.push_back(std::move(candidates[i]));
        candidates.swap(next);
        continue;
      }
      // Only the candidates across the shown polygon's boundary need its cell.
      for (size_t i = 0; i < candidates.size(); ++i)
        if (placement[i] == -1) kept[i] = 2;
      // Each candidate writes only its own slots, so the next list keeps the order of the
      // serial road whatever the thread count.
      outside.clear();
      outside.resize(candidates.size());
      std::atomic<int> failure{KIVDUXNoError};
      KIVDUXBSPObjectFactory* factory = m_ObjectFactory;
      // The tasks read the shown polygon's vertices and edge sides: settled here, once.
      // A candidate the edge planes alone cannot cut is classified in the polygon's cell.
      const bool cutsAlongEdges = shown->UpdatePoints() == KIVDUXNoError;
      needsCell.assign(candidates.size(), 0);
      std::atomic<bool> anyNeedsCell{false};
      KIVDUXParallelFor(candidates.size(), kParallelCandidates, [&](size_t i) {
        if (kept[i]) return;
        std::vector<PolygonRef> parts;
        bool inside = false;
        if (!cutsAlongEdges ||
            CutOffOutside(candidates[i].polygon.Get(), *shown, mayCut[i], factory, parts, inside) != KIVDUXNoError) {
          needsCell[i] = 1;
          anyNeedsCell.store(true, std::memory_order_relaxed);
          return;
        }
        // No part outside: dropped. Nothing inside: the candidate passes as it is.
        if (parts.empty()) return;
        if (!inside) {
          kept[i] = 1;
          return;
        }
        for (const PolygonRef& part : parts) outside[i].push_back(MakeCandidate(part.Get(), candidates[i].orientation));
      });
      if (anyNeedsCell.load()) {
        KIVDUXBSPPolygonToTreeOperator cellMaker(*shown, old->GetPolygonOrientation(e));
        KIVDUXErrorTypes code = cellMaker.Run();
        TreeRef cell = TreeRef::Adopt(cellMaker.GetTree());
        if (code == KIVDUXNoError && (!cell || !cell->GetRootNode())) code = KIVDUXFailure;
        if (code != KIVDUXNoError)
          return KIVDUXLogError(code, "KIVDUXBSPPolygonToTreeOperator::Run", kAddNewPVInNodeName, KIVDUX_SOURCE, 226);
        KIVDUXBSPTreeNode* cellRoot = cell->GetRootNode();
        KIVDUXParallelFor(candidates.size(), kParallelCandidates, [&](size_t i) {
          if (!needsCell[i] || failure.load(std::memory_order_relaxed) != KIVDUXNoError) return;
          PolyhedronRef single = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
          single->AddAPolygon(candidates[i].polygon.Get(), candidates[i].orientation);
          KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(single.Get(), cellRoot);
          const KIVDUXErrorTypes classified = RunClassification(classifier, factory, kClipCandidateName, 241);
          if (classified != KIVDUXNoError) {
            failure.store(classified);
            return;
          }
          const KIVDUXBSPPolyhedron* out = classifier.GetOutParts();
          if (!classifier.GetInParts() && out) {
            kept[i] = 1;
            return;
          }
          if (!out) return;
          for (int k = 0; k < out->GetNbPolygons(); ++k)
            outside[i].push_back(MakeCandidate(out->GetPolygon(k), out->GetPolygonOrientation(k)));
        });
      }
      if (failure.load() != KIVDUXNoError)
        return KIVDUXLogError(static_cast<KIVDUXErrorTypes>(failure.load()), kAddNewPVInNodeName,
                              kAddNewPVInNodeName, KIVDUX_SOURCE, 256);
      next.clear();
      next.reserve(candidates.size());
      for (size_t i = 0; i < candidates.size(); ++i) {
        if (kept[i] == 1) {
          next.push_back(std::move(candidates[i]));
          continue;
        }
        // Dropped (inside the shown polygon) or replaced by its parts outside of it.
        changed = true;
        for (Candidate& piece : outside[i]) next.push_back(std::move(piece));
      }
      candidates.swap(next);
    }
  }
  if (changed) {
    faces.Reset();
    if (candidates.empty()) return KIVDUXNoError;
    faces = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
    for (const Candidate& candidate : candidates) faces->AddAPolygon(candidate.polygon.Get(), candidate.orientation);
  }
  candidates.clear();

  KIVDUXBSPTreeNode* left = node.GetLeftChild();
  KIVDUXBSPTreeNode* right = node.GetRightChild();
  if (!left || !right) return KIVDUXFailure;
  // Away from the old polygons both sides of the plane are alike: the shallower child answers.
  KIVDUXBSPTreeNode* side = ShallowerChild(left, right);
  KIVDUXBSPClassifyPolyhedronInTreeOpe classifier(faces.Get(), side);
  const KIVDUXErrorTypes code = RunClassification(classifier, m_ObjectFactory, kAddNewPVInNodeName, 252);
  if (code != KIVDUXNoError) return code;

  // A union shows the faces over void, an intersection or a difference those over matter
  // (the difference's faces turned towards the matter that remains).
  KIVDUXBSPPolyhedron* shown = nullptr;
  KIVDUXBSPPolyhedron* hidden = nullptr;
  switch (m_OperationCode) {
    case KIVDUXBSPBooleanUnion:
      shown = classifier.GetOutParts();
      hidden = classifier.GetInParts();
      break;
    case KIVDUXBSPBooleanIntersection:
    case KIVDUXBSPBooleanIntersectionWithoutModification:
    case KIVDUXBSPBooleanDifference:
      shown = classifier.GetInParts();
      hidden = classifier.GetOutParts();
      break;
    default: return KIVDUXNoError;
  }
  if (!shown) return KIVDUXNoError;
  const bool reverse = m_OperationCode == KIVDUXBSPBooleanDifference;
  const bool whole = !hidden && !classifier.GetOnBorderWithSameOrientationParts() &&
                     !classifier.GetOnBorderWithOppositeOrientationParts();
  if (whole) return KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(*faces, result, reverse);
  KIVDUXErrorTypes mergeCode = classifier.MergePolygons(shown);
  if (mergeCode != KIVDUXNoError) return mergeCode;
  return KIVDUXBSPUtilities::CopyPolygonsOfPolyhedron(*shown, result, reverse);
}
