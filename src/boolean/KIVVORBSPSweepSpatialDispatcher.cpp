#include "KIVVORBSPSweepSpatialDispatcher.h"

#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPolyhedronChecker.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"
#include "KIVPYXOutput.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

constexpr const char* kDispatchOBB = "KIVVORBSPSweepSpatialDispatcher::DispatchOBB";
constexpr const char* kDispatchForLevel = "KIVVORBSPSweepSpatialDispatcher::DispatchForLevel";
constexpr const char* kIsIntersecting = "KIVVORBSPSweepSpatialDispatcher::IsIntersecting";
constexpr const char* kDoTreeMustGrow = "KIVVORBSPSweepSpatialDispatcher::DoTreeMustGrow";

// From this many polygons the split is handed the piece's box, and from the second
// figure on it also runs in parallel.
constexpr int kBoxHintPolygons = 12;
constexpr int kParallelSplitPolygons = 24;

// Failure code shared by the tasks of a dispatch. The largest code is kept, so that the
// outcome does not depend on the order in which parallel tasks fail.
class FailureCode {
public:
  void Record(KIVDUXErrorTypes code) {
    KIVDUXErrorTypes seen = m_Code.load();
    while (code > seen && !m_Code.compare_exchange_weak(seen, code)) {
    }
  }
  KIVDUXErrorTypes Get() const { return m_Code.load(); }

private:
  std::atomic<KIVDUXErrorTypes> m_Code{KIVDUXNoError};
};

// A part of piece with the given convexity: the piece's box, no tree, and the data the
// piece carries.
KIVDUXBSPPieceOfOperand MakePart(const KIVDUXBSPPieceOfOperand& piece, KIVDUXBSPPolyhedron* part,
                                 KIVDUXBSPConvexity convexity) {
  KIVDUXBSPPieceOfOperand result(part, convexity, piece.m_OBB, nullptr);
  result.m_CachedFlag = piece.m_CachedFlag;
  std::copy(std::begin(piece.m_CachedValues), std::end(piece.m_CachedValues), std::begin(result.m_CachedValues));
  result.m_LastValue = piece.m_LastValue;
  return result;
}

KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem MakeChildElement(KIVDUXBSPTreeNode* child, uint64_t level) {
  KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem element;
  element.m_Node = child;
  element.m_Level = level;
  return element;
}

}  // namespace

KIVVORBSPSweepSpatialDispatcher::KIVVORBSPSweepSpatialDispatcher(KIVDUXBSPTree* tree) : m_Tree(tree) {
  if (m_Tree) m_MinRegionVolume = std::max(m_MinRegionVolume, 1e-6 * m_Tree->GetOBB().GetVolume());
  KIVPYXOutput::GetOut() << "Dispatcher Min Region Volume " << m_MinRegionVolume << KIVPYXEndl;
}

KIVVORBSPSweepSpatialDispatcher::~KIVVORBSPSweepSpatialDispatcher() = default;

KIVDUXErrorTypes KIVVORBSPSweepSpatialDispatcher::DispatchOBB(const PieceList& pieces,
                                                              KIVDUXBSPBooleanOperationType mode, double) {
  if (!m_Tree) return KIVDUXLogNullPointer("m_Tree", kDispatchOBB, KIVDUX_SOURCE, 74);

  ElementList current;
  ElementList next;
  DispatcherElem first = MakeChildElement(m_Tree->GetRootNode(), 0);
  first.m_Pieces = pieces;
  current.push_back(std::move(first));

  FailureCode failure;
  while (!current.empty()) {
    if (mode == KIVDUXBSPSpatialFiltering) {
      // The box tests of the level read these regions from several tasks: they are
      // made here, serially. A computation that fails leaves the node without region,
      // which the box test then reports; a node that needs no box test is not harmed.
      for (DispatcherElem& element : current)
        if (element.m_Node && !element.m_Node->IsRegionAvailable())
          element.m_Node->ComputeRegionAtNode(nullptr, nullptr);
    }
    next.clear();
    KIVDUXParallelForEach(current, 1, [&](DispatcherElem& element) {
      failure.Record(DispatchForLevel(element, mode, next));
    });
    current.swap(next);
  }
  return failure.Get();
}

KIVDUXErrorTypes KIVVORBSPSweepSpatialDispatcher::DispatchForLevel(DispatcherElem& element,
                                                                   KIVDUXBSPBooleanOperationType mode,
                                                                   ElementList& next) {
  KIVDUXBSPTreeNode* node = element.m_Node;
  if (!node) return KIVDUXLogNullPointer("CurrentNode", kDispatchForLevel, KIVDUX_SOURCE, 105);

  if (node->IsALeaf()) {
    // The splitting modes keep no record of the parts that reach a leaf (see the class).
    if (mode != KIVDUXBSPSpatialFiltering || node->GetMatterSide() != KIVDUXBSPTreeNode::InSide)
      return KIVDUXNoError;
    // An IN leaf here is a whole cell of matter (or the whole stock): the box of its
    // mother met a piece, its own box may not, so it is tested like any cell.
    for (const KIVDUXBSPPieceOfOperand& piece : element.m_Pieces) {
      int meets = 0;
      const KIVDUXErrorTypes code = TestPieceBox(piece, node, meets);
      if (code != KIVDUXNoError) return code;
      if (meets == 0) continue;
      m_ImpactedSpatialLeaves.insert(node);
      break;
    }
    return KIVDUXNoError;
  }
  if (element.m_Pieces.empty())
    return KIVDUXLogError(KIVDUXFailure, kDispatchForLevel, kDispatchForLevel, KIVDUX_SOURCE, 124);

  DispatcherElem left = MakeChildElement(node->GetLeftChild(), element.m_Level + 1);
  DispatcherElem right = MakeChildElement(node->GetRightChild(), element.m_Level + 1);
  FailureCode failure;
  KIVDUXParallelForEach(element.m_Pieces, 1, [&](const KIVDUXBSPPieceOfOperand& piece) {
    failure.Record(mode == KIVDUXBSPSpatialFiltering ? FilterPieceAtNode(piece, node, left, right)
                                                     : SplitPieceAtNode(piece, node, left, right));
  });
  if (!left.m_Pieces.empty()) next.push_back(std::move(left));
  if (!right.m_Pieces.empty()) next.push_back(std::move(right));
  return failure.Get();
}

KIVDUXErrorTypes KIVVORBSPSweepSpatialDispatcher::FilterPieceAtNode(const KIVDUXBSPPieceOfOperand& piece,
                                                                    KIVDUXBSPTreeNode* node, DispatcherElem& left,
                                                                    DispatcherElem& right) {
  // Below the spatial partition lies the solid itself, which filtering never enters.
  if (!node->IsSpartialPartitionNode()) return KIVDUXNoError;
  int meets = 0;
  const KIVDUXErrorTypes code = TestPieceBox(piece, node, meets);
  if (code != KIVDUXNoError) return code;
  if (meets == 0) return KIVDUXNoError;
  if (node->IsASpatialPartitionLeaf()) {
    m_ImpactedSpatialLeaves.insert(node);
    return KIVDUXNoError;
  }
  left.m_Pieces.push_back(piece);
  right.m_Pieces.push_back(piece);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORBSPSweepSpatialDispatcher::TestPieceBox(const KIVDUXBSPPieceOfOperand& piece,
                                                               const KIVDUXBSPTreeNode* node, int& meets) const {
  const KIVDUXErrorTypes code = IsIntersecting(piece, node, meets);
  if (code == KIVDUXNoError) return code;
  return KIVDUXLogError(code, "KIVDUXBSPDispatcher::IsIntersecting", kDispatchForLevel, KIVDUX_SOURCE, 160);
}

KIVDUXErrorTypes KIVVORBSPSweepSpatialDispatcher::SplitPieceAtNode(const KIVDUXBSPPieceOfOperand& piece,
                                                                   KIVDUXBSPTreeNode* node, DispatcherElem& left,
                                                                   DispatcherElem& right) const {
  KIVDUXBSPPolyhedron* polyhedron = piece.m_Polyhedron;
  if (!polyhedron) return KIVDUXNoError;
  const int polygons = polyhedron->GetNbPolygons();
  KIVDUXBSPSplitPolyhedronByPlaneOpe split(node->GetPlane(), polyhedron);
  if (m_ObjectFactory) split.SetObjectFactory(m_ObjectFactory);
  split.SetClosure(false);
  split.SetComputeSplittingPolygons(false);
  split.SetBuildCoplanarPolyhedron();
  split.SetInputConvexity(piece.m_Convexity == KIVDUXBSPConvex);
  if (polygons >= kBoxHintPolygons) split.SetPolyhedronOBB(&piece.m_OBB);
  if (polygons >= kParallelSplitPolygons && !IsParallelismDisabled()) split.AllowMultithreading();
  const KIVDUXErrorTypes code = split.Run();
  if (code != KIVDUXNoError)
    return KIVDUXLogError(code, "KIVDUXBSPSplitPolyhedronByPlaneOpe::Run", kDispatchForLevel, KIVDUX_SOURCE, 179);

  KIVDUXBSPPolyhedron* negative = nullptr;
  KIVDUXBSPPolyhedron* positive = nullptr;
  split.GetResult(negative, positive);
  KIVDUXBSPConvexity negativeConvexity = piece.m_Convexity;
  KIVDUXBSPConvexity positiveConvexity = piece.m_Convexity;
  // A cut may leave convex parts of a piece that is not convex; only a real cut can.
  if (m_ReCheckConvexity && piece.m_Convexity != KIVDUXBSPConvex && negative && positive) {
    if (KIVDUXBSPPolyhedronChecker(*negative).CheckConvexity() == KIVDUXNoError) negativeConvexity = KIVDUXBSPConvex;
    if (KIVDUXBSPPolyhedronChecker(*positive).CheckConvexity() == KIVDUXNoError) positiveConvexity = KIVDUXBSPConvex;
  }
  if (negative) left.m_Pieces.push_back(MakePart(piece, negative, negativeConvexity));
  if (positive) right.m_Pieces.push_back(MakePart(piece, positive, positiveConvexity));
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVVORBSPSweepSpatialDispatcher::IsIntersecting(const KIVDUXBSPPieceOfOperand& piece,
                                                                 const KIVDUXBSPTreeNode* node, int& result) const {
  result = 0;
  if (!node) return KIVDUXFailure;
  const KIVDUXBSPPolyhedron* region = node->GetBoundaryPolyhedron();
  if (!region)
    return KIVDUXLogError(KIVDUXFailure, "Il n'y a pas de BoundaryPolyhedron", kIsIntersecting, KIVDUX_SOURCE, 202);
  const int meets = region->GetOBB().IsIntersecting(piece.m_OBB);
  if (meets != 0 && meets != 1)
    return KIVDUXLogError(KIVDUXImpossibleCase, "Erreur dans le IsIntersecting ", kIsIntersecting, KIVDUX_SOURCE,
                          206);
  result = meets;
  return KIVDUXNoError;
}

bool KIVVORBSPSweepSpatialDispatcher::DoTreeMustGrow(const DispatcherElem& element) {
  if (element.m_Level >= m_MaxTreeDepth) return false;
  size_t polygons = 0;
  for (const KIVDUXBSPPieceOfOperand& piece : element.m_Pieces)
    if (piece.m_Polyhedron) polygons += static_cast<size_t>(piece.m_Polyhedron->GetNbPolygons());
  if (polygons <= element.m_Level || polygons <= m_GrowthPolygonThreshold) return false;
  KIVDUXBSPTreeNode* node = element.m_Node;
  if (!node) return false;
  if (!node->IsRegionAvailable() || !node->IsRegionUpToDate()) {
    const KIVDUXErrorTypes code = RefreshRegion(node);
    if (code != KIVDUXNoError || !node->IsRegionAvailable()) {
      KIVDUXLogError(code != KIVDUXNoError ? code : KIVDUXFailure,
                     "Probleme dans le calcul d'une region AVANT  @ Level : " + std::to_string(element.m_Level),
                     kDoTreeMustGrow, KIVDUX_SOURCE, 224);
      return false;
    }
  }
  KIVDUXBSPPolyhedronVolumeOpe volume(*node->GetBoundaryPolyhedron());
  return volume.ComputeGeometricProperties().m_Volume > m_MinRegionVolume;
}

KIVDUXErrorTypes KIVVORBSPSweepSpatialDispatcher::RefreshRegion(KIVDUXBSPTreeNode* node) const {
  // A region whose node is flagged stale was cut before the tree changed at or above
  // it; the region computation of the node would hand it back as it is. The stale
  // regions of the node and of its mothers are dropped so that the cut starts again
  // from the nearest mother whose region is up to date, or from the root's, which is
  // the tree's box and never stale.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> rootRegion;
  KIVDUXBSPTreeNode* root = m_Tree ? m_Tree->GetRootNode() : nullptr;
  if (root && root->IsRegionAvailable())
    rootRegion = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(root->GetBoundaryPolyhedron());
  else if (m_Tree && m_Tree->GetOBB().IsSet())
    rootRegion = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(m_Tree->GetOBB(), m_ObjectFactory));
  for (KIVDUXBSPTreeNode* above = node; above->GetMother(); above = above->GetMother()) {
    if (above != node && above->IsRegionUpToDate() && above->IsRegionAvailable()) break;
    above->SetBoundaryPolyhedron(nullptr);
  }
  // The flag of a node without region would make the computation skip it.
  node->SetRegionIsUpToDate(false);
  return node->ComputeRegionAtNode(rootRegion.Get(), m_ObjectFactory);
}
