#include "KIVDUXBSPClassifyPolyhedronInTreeOpe.h"

#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"
#include "KIVPYXOutput.h"

#include <unordered_map>
#include <utility>

namespace {
constexpr const char* kNodeStepName = "KIVDUXBSPClassifyPolyhedronInTreeOpe::TreatNode";

// Pieces with this many polygons may be split by a parallel pass: below it the tasks
// cost more than the split.
constexpr int kParallelSplitPolygons = 256;

// Parts from this many pieces on keep their pieces' places in a table while they merge;
// smaller ones are searched faster than the table is made.
constexpr size_t kIndexedMergePolygons = 64;

typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// The first piece that reaches a part becomes a copy; later pieces are appended.
void AddPieceToPart(KIVDUXBSPPolyhedron*& part, const KIVDUXBSPPolyhedron* piece) {
  if (!piece || piece->GetNbPolygons() == 0) return;
  if (!part) {
    part = new KIVDUXBSPPolyhedron(*piece);
    return;
  }
  part->AddPolygonsOf(*piece, false);
}

void AddPolygonToPart(KIVDUXBSPPolyhedron*& part, KIVDUXBSPPolygon* polygon, KIVDUXOrientation orientation) {
  if (!part) part = new KIVDUXBSPPolyhedron();
  part->AddAPolygon(polygon, orientation);
}

int FindPolygon(const KIVDUXVector<KIVDUXBSPPolygon*>& polygons, const KIVDUXBSPPolygon* polygon) {
  for (size_t k = 0; k < polygons.size(); ++k)
    if (polygons[k] == polygon) return static_cast<int>(k);
  return -1;
}
}  // namespace

// A piece on its way down, with the node it has reached.
struct KIVDUXBSPClassifyPolyhedronInTreeOpe::PendingPiece {
  PolyhedronRef piece;
  KIVDUXBSPTreeNode* node = nullptr;
};

KIVDUXBSPClassifyPolyhedronInTreeOpe::KIVDUXBSPClassifyPolyhedronInTreeOpe(KIVDUXBSPPolyhedron* input,
                                                                           KIVDUXBSPTreeNode* subtreeRoot)
    : m_Input(input), m_SubtreeRoot(subtreeRoot) {}

KIVDUXBSPClassifyPolyhedronInTreeOpe::~KIVDUXBSPClassifyPolyhedronInTreeOpe() {
  KIVDUXBSPPolyhedron::ReleaseObject(m_InParts);
  KIVDUXBSPPolyhedron::ReleaseObject(m_OutParts);
  KIVDUXBSPPolyhedron::ReleaseObject(m_OnBorderSameParts);
  KIVDUXBSPPolyhedron::ReleaseObject(m_OnBorderOppositeParts);
  for (SplitRecord& record : m_SplitRecords) {
    KIVDUXBSPPolygon::ReleaseObject(record.polygon);
    KIVDUXBSPPolygon::ReleaseObject(record.negative);
    KIVDUXBSPPolygon::ReleaseObject(record.positive);
  }
}

KIVDUXBSPClassifyPolyhedronInTreeOpe::KIVDUXBSPClassifyPolyhedronInTreeOpe(
    const KIVDUXBSPClassifyPolyhedronInTreeOpe& other)
    : m_ObjectFactory(other.m_ObjectFactory),
      m_Input(other.m_Input),
      m_SubtreeRoot(other.m_SubtreeRoot),
      m_InParts(other.m_InParts),
      m_OutParts(other.m_OutParts),
      m_OnBorderSameParts(other.m_OnBorderSameParts),
      m_OnBorderOppositeParts(other.m_OnBorderOppositeParts),
      m_PolyhedronConvexity(other.m_PolyhedronConvexity),
      m_FilterPlane(other.m_FilterPlane),
      m_FilterSide(other.m_FilterSide),
      m_MergePolygons(other.m_MergePolygons),
      m_PiecesDropped(other.m_PiecesDropped),
      m_SplitRecords(other.m_SplitRecords) {
  for (KIVDUXBSPPolyhedron* part : {m_InParts, m_OutParts, m_OnBorderSameParts, m_OnBorderOppositeParts})
    if (part) part->AddRef();
  for (SplitRecord& record : m_SplitRecords)
    for (KIVDUXBSPPolygon* polygon : {record.polygon, record.negative, record.positive})
      if (polygon) polygon->AddRef();
}

KIVDUXBSPClassifyPolyhedronInTreeOpe& KIVDUXBSPClassifyPolyhedronInTreeOpe::operator=(
    const KIVDUXBSPClassifyPolyhedronInTreeOpe& other) {
  // Copied first, so that an assignment to itself keeps what it releases.
  KIVDUXBSPClassifyPolyhedronInTreeOpe copy(other);
  Swap(copy);
  return *this;
}

void KIVDUXBSPClassifyPolyhedronInTreeOpe::Swap(KIVDUXBSPClassifyPolyhedronInTreeOpe& other) noexcept {
  std::swap(m_ObjectFactory, other.m_ObjectFactory);
  std::swap(m_Input, other.m_Input);
  std::swap(m_SubtreeRoot, other.m_SubtreeRoot);
  std::swap(m_InParts, other.m_InParts);
  std::swap(m_OutParts, other.m_OutParts);
  std::swap(m_OnBorderSameParts, other.m_OnBorderSameParts);
  std::swap(m_OnBorderOppositeParts, other.m_OnBorderOppositeParts);
  std::swap(m_PolyhedronConvexity, other.m_PolyhedronConvexity);
  std::swap(m_FilterPlane, other.m_FilterPlane);
  std::swap(m_FilterSide, other.m_FilterSide);
  std::swap(m_MergePolygons, other.m_MergePolygons);
  std::swap(m_PiecesDropped, other.m_PiecesDropped);
  m_SplitRecords.swap(other.m_SplitRecords);
}

void KIVDUXBSPClassifyPolyhedronInTreeOpe::SetFilterCoplanar(KIVDUXBSPPlane* plane, KIVDUXExtendedBool side) {
  m_FilterPlane = plane;
  m_FilterSide = side;
}

// The pieces are held too: their addresses identify them in the merge, and a freed
// piece's address could be taken by an unrelated polygon.
void KIVDUXBSPClassifyPolyhedronInTreeOpe::AddRecord(KIVDUXBSPPolygon* polygon, KIVDUXBSPPolygon* negative,
                                                     KIVDUXBSPPolygon* positive) {
  if (!polygon || !negative || !positive) return;
  polygon->AddRef();
  negative->AddRef();
  positive->AddRef();
  m_SplitRecords.push_back({polygon, negative, positive});
}

KIVDUXErrorTypes KIVDUXBSPClassifyPolyhedronInTreeOpe::Run() {
  if (!m_Input || !m_SubtreeRoot) return KIVDUXFailure;
  std::vector<PendingPiece> level(1);
  level[0].piece = PolyhedronRef::Share(m_Input);
  level[0].node = m_SubtreeRoot;
  std::vector<PendingPiece> next;
  while (!level.empty()) {
    next.clear();
    for (PendingPiece& pending : level) {
      const KIVDUXErrorTypes err = TreatNode(pending, next);
      if (err != KIVDUXNoError) {
        m_PiecesDropped = true;
        return err;
      }
    }
    level.swap(next);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPClassifyPolyhedronInTreeOpe::TreatNode(PendingPiece& pending,
                                                                 std::vector<PendingPiece>& next) {
  PolyhedronRef piece = std::move(pending.piece);
  KIVDUXBSPTreeNode* node = pending.node;
  if (!piece || !node) return KIVDUXNoError;
  if (node->IsALeaf()) {
    if (node->GetMatterSide() == KIVDUXBSPTreeNode::InSide)
      AddPieceToPart(m_InParts, piece.Get());
    else if (node->GetMatterSide() == KIVDUXBSPTreeNode::OutSide)
      AddPieceToPart(m_OutParts, piece.Get());
    else
      m_PiecesDropped = true;
    return KIVDUXNoError;
  }
  KIVDUXBSPPlane* plane = node->GetPlane();
  KIVDUXBSPSplitPolyhedronByPlaneOpe splitter(plane, piece.Get());
  splitter.SetObjectFactory(m_ObjectFactory);
  splitter.SetInputConvexity(m_PolyhedronConvexity);
  splitter.SetBuildCoplanarPolyhedron();
  splitter.SetFillJournal();
  splitter.SetClosure(false);
  splitter.SetComputeSplittingPolygons(false);
  if (!IsParallelismDisabled() && piece->GetNbPolygons() >= kParallelSplitPolygons) splitter.AllowMultithreading();
  const KIVDUXErrorTypes err = splitter.Run();
  if (err != KIVDUXNoError) {
    KIVDUXLogPlain(kNodeStepName, " : error in KIVDUXBSPSplitPolyhedronByPlaneOpe::Run");
    return err;
  }
  KIVDUXBSPPolyhedron* negative = nullptr;
  KIVDUXBSPPolyhedron* positive = nullptr;
  splitter.GetResult(negative, positive);
  if (negative) next.push_back({PolyhedronRef::Share(negative), node->GetLeftChild()});
  if (positive) next.push_back({PolyhedronRef::Share(positive), node->GetRightChild()});
  if (m_MergePolygons)
    for (const auto& record : splitter.GetJournal())
      if (record.second.first == KIVDUXBSPJournalCut)
        AddRecord(record.first, record.second.second[0], record.second.second[1]);

  KIVDUXBSPPolyhedron* coplanar = splitter.GetCoplanarPolyhedron();
  if (!coplanar) return KIVDUXNoError;
  if (!negative && !positive && m_FilterPlane &&
      KIVDUXBSPPredicates::ArePlanesCoincident(m_FilterPlane, plane) == KIVDUXTrue) {
    // A nested classification meets the plane it lies in again: it goes on the side
    // that the enclosing classification is looking at.
    const bool sameOrientation =
        m_FilterPlane == plane || KIVDUXBSPPredicates::CoincidentOrientation(m_FilterPlane, plane) == KIVDUXTrue;
    const bool toLeft = sameOrientation ? m_FilterSide == KIVDUXBehind : m_FilterSide == KIVDUXInFront;
    next.push_back({PolyhedronRef::Share(coplanar), toLeft ? node->GetLeftChild() : node->GetRightChild()});
    return KIVDUXNoError;
  }
  return ClassifyCoplanarPiece(coplanar, node);
}

KIVDUXErrorTypes KIVDUXBSPClassifyPolyhedronInTreeOpe::RunNested(KIVDUXBSPClassifyPolyhedronInTreeOpe& nested,
                                                                 int borderLine, int unclassifiedLine) {
  nested.SetObjectFactory(m_ObjectFactory);
  if (m_MergePolygons) nested.SetEnableMergePolygons();
  const KIVDUXErrorTypes err = nested.Run();
  for (SplitRecord& record : nested.m_SplitRecords) AddRecord(record.polygon, record.negative, record.positive);
  if (nested.m_PiecesDropped) m_PiecesDropped = true;
  if (err != KIVDUXNoError) return err;
  if (nested.m_OnBorderSameParts || nested.m_OnBorderOppositeParts)
    return KIVDUXLogError(KIVDUXMisclassifiedPolygon, "Error the Tree as two consecutives coplanar splitting plane",
                          kNodeStepName, KIVDUX_SOURCE, borderLine);
  if (!nested.m_InParts && !nested.m_OutParts)
    return KIVDUXLogError(KIVDUXMisclassifiedPolygon, "A Polygon has not been correctly classified in subtree",
                          kNodeStepName, KIVDUX_SOURCE, unclassifiedLine);
  return KIVDUXNoError;
}

// A piece lying in the node's plane is classified on both sides of that plane: it is
// boundary only where matter is on one side and void on the other.
KIVDUXErrorTypes KIVDUXBSPClassifyPolyhedronInTreeOpe::ClassifyCoplanarPiece(KIVDUXBSPPolyhedron* coplanar,
                                                                             KIVDUXBSPTreeNode* node) {
  KIVDUXBSPPlane* plane = node->GetPlane();
  KIVDUXBSPClassifyPolyhedronInTreeOpe behind(coplanar, node->GetLeftChild());
  behind.SetFilterCoplanar(plane, KIVDUXBehind);
  KIVDUXErrorTypes err = RunNested(behind, 246, 251);
  if (err != KIVDUXNoError) return err;
  KIVDUXBSPPolyhedron* behindParts[2] = {behind.m_InParts, behind.m_OutParts};
  for (int k = 0; k < 2; ++k) {
    if (!behindParts[k]) continue;
    const bool matterBehind = k == 0;
    KIVDUXBSPClassifyPolyhedronInTreeOpe inFront(behindParts[k], node->GetRightChild());
    inFront.SetFilterCoplanar(plane, KIVDUXInFront);
    err = RunNested(inFront, 287, 291);
    if (err != KIVDUXNoError) return err;
    if (inFront.m_InParts) {
      if (matterBehind)
        AddPieceToPart(m_InParts, inFront.m_InParts);
      else
        err = SortBorderPiece(inFront.m_InParts, plane, false);
    }
    if (err == KIVDUXNoError && inFront.m_OutParts) {
      if (matterBehind)
        err = SortBorderPiece(inFront.m_OutParts, plane, true);
      else
        AddPieceToPart(m_OutParts, inFront.m_OutParts);
    }
    if (err != KIVDUXNoError) return err;
  }
  return KIVDUXNoError;
}

// outwardInFront: matter behind the node's plane and void in front of it.
KIVDUXErrorTypes KIVDUXBSPClassifyPolyhedronInTreeOpe::SortBorderPiece(KIVDUXBSPPolyhedron* piece,
                                                                       KIVDUXBSPPlane* nodePlane, bool outwardInFront) {
  for (int k = 0; k < piece->GetNbPolygons(); ++k) {
    KIVDUXBSPPolygon* polygon = piece->GetPolygon(k);
    if (!polygon) return KIVDUXLogNullPointer("CurrentPolyg", kNodeStepName, KIVDUX_SOURCE, 340);
    const KIVDUXOrientation orientation = piece->GetPolygonOrientation(k);
    int sign = orientation;
    if (KIVDUXBSPPredicates::CoincidentOrientation(polygon->GetSupportingPlane(), nodePlane) != KIVDUXTrue)
      sign = -sign;
    const bool sameOrientation = outwardInFront ? sign > 0 : sign < 0;
    AddPolygonToPart(sameOrientation ? m_OnBorderSameParts : m_OnBorderOppositeParts, polygon, orientation);
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPClassifyPolyhedronInTreeOpe::MergePolygons(KIVDUXBSPPolyhedron*& part) {
  static constexpr const char* kName = "KIVDUXBSPClassifyPolyhedronInTreeOpe::MergePolygons";
  if (!part || part->GetNbPolygons() < 2) return KIVDUXNoError;
  auto& polygons = part->GetPolygons();
  auto& orientations = part->GetOrientations();

  KIVDUXBSPPolyhedron* results[4] = {m_InParts, m_OutParts, m_OnBorderSameParts, m_OnBorderOppositeParts};
  int nbResults = 0;
  bool isAResult = false;
  for (KIVDUXBSPPolyhedron* result : results) {
    if (result) ++nbResults;
    if (result && result == part) isAResult = true;
  }
  // All of the input in one part is the input itself, unless pieces were dropped on the way.
  if (isAResult && nbResults == 1 && !m_PiecesDropped && m_Input) {
    if (m_Input->GetNbPolygons() != part->GetNbPolygons()) {
      KIVDUXVector<KIVDUXBSPPolygon*> whole = m_Input->GetPolygons();
      for (KIVDUXBSPPolygon* polygon : whole) polygon->AddRef();
      for (KIVDUXBSPPolygon* polygon : polygons) KIVDUXBSPPolygon::ReleaseObject(polygon);
      polygons = std::move(whole);
      orientations = m_Input->GetOrientations();
    }
    return KIVDUXNoError;
  }
  // Later records come from deeper splits: their pieces are joined first, which makes
  // the pieces of earlier splits whole in turn. Every merge shortens the part, so the
  // sweeps end.
  //
  // A part of hundreds of pieces (an old display polygon clipped by a long section) meets
  // hundreds of records: each piece's place is kept in a table rather than searched for,
  // which made every sweep quadratic. The table holds while no polygon stands twice in the
  // part; from a merge that would make one do so, the places are searched for again, so
  // that the part comes out as the search alone makes it.
  std::unordered_map<const KIVDUXBSPPolygon*, int> places;
  bool placed = polygons.size() >= kIndexedMergePolygons;
  if (placed) places.reserve(polygons.size());
  for (size_t k = 0; k < polygons.size() && placed; ++k)
    placed = places.emplace(polygons[k], static_cast<int>(k)).second;
  auto find = [&](const KIVDUXBSPPolygon* polygon) {
    if (!placed) return FindPolygon(polygons, polygon);
    const auto found = places.find(polygon);
    return found == places.end() ? -1 : found->second;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t r = m_SplitRecords.size(); r-- > 0;) {
      const SplitRecord& record = m_SplitRecords[r];
      const int negative = find(record.negative);
      if (negative < 0) continue;
      const int positive = find(record.positive);
      if (positive < 0) continue;
      if (orientations[negative] != orientations[positive]) {
        KIVPYXOutput::GetOut() << "@@@@ " << kName << " : incoherent orientations" << KIVPYXEndl;
        continue;
      }
      if (placed && places.count(record.polygon)) placed = false;
      record.polygon->AddRef();
      polygons[negative]->Release();
      polygons[negative] = record.polygon;
      polygons[positive]->Release();
      polygons[positive] = polygons.back();
      orientations[positive] = orientations.back();
      polygons.pop_back();
      orientations.pop_back();
      changed = true;
      if (!placed) continue;
      // Only the two slots changed, and the last one went.
      places.erase(record.negative);
      places.erase(record.positive);
      for (const int k : {negative, positive})
        if (static_cast<size_t>(k) < polygons.size()) places[polygons[static_cast<size_t>(k)]] = k;
    }
  }
  return KIVDUXNoError;
}

const KIVDUXBSPPolygon* KIVDUXBSPClassifyPolyhedronInTreeOpe::GetInputPolygonOf(const KIVDUXBSPPolygon* piece) const {
  // Every step goes from a piece to the polygon it was cut from, one split up: there are
  // no more steps than records.
  for (size_t step = 0; step <= m_SplitRecords.size(); ++step) {
    const KIVDUXBSPPolygon* mother = nullptr;
    for (const SplitRecord& record : m_SplitRecords)
      if (record.negative == piece || record.positive == piece) {
        mother = record.polygon;
        break;
      }
    if (!mother) return piece;
    piece = mother;
  }
  return nullptr;
}
