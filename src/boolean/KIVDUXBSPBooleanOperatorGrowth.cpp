// Growth of the pieces' subtrees at the leaves the operation changes.
#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"

namespace {
const char* const kBlossoming = "KIVDUXBSPBooleanOperator::Blossoming";
const char* const kGrowLeaf = "KIVDUXBSPBooleanOperator::Blossoming (leaf)";
// From this many leaves on, they are grown in parallel.
constexpr size_t kGrowthParallelThreshold = 6;
}  // namespace

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::Blossoming(oneapi::tbb::concurrent_vector<BooleanStackElemStruct>& leaves,
                                                      KIVDUXBSPPlaneSelector* selector,
                                                      std::vector<BooleanStackElemStruct>& leftovers) {
  if (!m_BSP) return KIVDUXLogNullPointer("m_BSP", kBlossoming, KIVDUX_SOURCE, 21);
  if (!leaves.empty()) {
    m_TreeModified = true;
    if (m_UpdateVisu) m_VisuModified = true;
  }
  std::atomic<KIVDUXErrorTypes> shared{KIVDUXNoError};
  oneapi::tbb::concurrent_vector<BooleanStackElemStruct> pending;
  KIVDUXParallelForEachItem(leaves.size(), kGrowthParallelThreshold, [&](size_t i) {
    const KIVDUXErrorTypes err = GrowLeaf(leaves[i], selector, pending);
    if (err != KIVDUXNoError) shared = err;
  });
  for (BooleanStackElemStruct& element : pending) leftovers.push_back(std::move(element));
  return shared.load();
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::GrowFromOnePiece(KIVDUXBSPTreeNode* leaf,
                                                            const KIVDUXBSPPieceOfOperand& piece,
                                                            KIVDUXBSPPlaneSelector* selector) {
  KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*piece.m_Polyhedron, selector);
  conversion.m_CheckInput = false;  // pieces made inside the library
  conversion.m_ObjectFactory = m_ObjectFactory;
  conversion.SetTree(m_BSP, leaf);
  conversion.m_IsConvex = piece.m_Convexity == KIVDUXBSPConvex;
  conversion.m_VisuCallback = m_VisuCallback;
  if (m_UpdateVisu) {
    conversion.m_ComputeVisu = true;
    conversion.m_ReverseVisu = m_OperationCode == KIVDUXBSPBooleanDifference;
  }
  return conversion.Run();
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::GrowLeaf(BooleanStackElemStruct& entry, KIVDUXBSPPlaneSelector* selector,
                                                    oneapi::tbb::concurrent_vector<BooleanStackElemStruct>& leftovers) {
  KIVDUXBSPTreeNode* leaf = entry.m_Node;
  if (!leaf) return KIVDUXFailure;
  size_t first = entry.m_Pieces.size();
  for (size_t i = 0; i < entry.m_Pieces.size(); ++i) {
    if (entry.m_Pieces[i].m_Polyhedron) {
      first = i;
      break;
    }
    // A piece that cannot be grown is skipped alone; the run reports it in the end.
    RecordDeferredError(KIVDUXLogNullPointer("m_Polyhedron", kGrowLeaf, KIVDUX_SOURCE, 62));
  }
  // A leaf marked for growth never stays an inner node without plane and children.
  if (first == entry.m_Pieces.size()) {
    leaf->SetMatterSide(entry.m_OriginalSide);
    RecordDeferredError(KIVDUXFailure);
    return KIVDUXNoError;
  }
  // A display a leaf kept from the inner node it once was is no display of the new subtree.
  leaf->SetVisuPolyhedron(nullptr);
  KIVDUXErrorTypes err = GrowFromOnePiece(leaf, entry.m_Pieces[first], selector);
  if (err != KIVDUXNoError) {
    KIVDUXLogError(err, "KIVDUXBSPConvertPolyhedronToTreeOperator::Run", kGrowLeaf, KIVDUX_SOURCE, 72);
    // A half-grown subtree may hold undecided leaves: the leaf goes back to what it was.
    leaf->SetLeaf(entry.m_OriginalSide);
    return err;
  }
  if (leaf->IsALeaf()) {
    // A piece without faces grows nothing: the leaf keeps its kind, and the run says so.
    leaf->SetMatterSide(entry.m_OriginalSide);
    RecordDeferredError(
        KIVDUXLogError(KIVDUXFailure, "KIVDUXBSPConvertPolyhedronToTreeOperator::Run", kGrowLeaf, KIVDUX_SOURCE, 81));
    return KIVDUXNoError;
  }
  if (m_OperationCode == KIVDUXBSPBooleanDifference) {
    err = leaf->InvertSubTree();
    if (err != KIVDUXNoError) return err;
  }
  leaf->SetRegionIsUpToDate(false);
  if (first + 1 < entry.m_Pieces.size()) {
    BooleanStackElemStruct rest;
    rest.m_Node = leaf;
    rest.m_SpatialNode = entry.m_SpatialNode;
    for (size_t i = first + 1; i < entry.m_Pieces.size(); ++i) {
      if (entry.m_Pieces[i].m_Polyhedron)
        rest.m_Pieces.push_back(std::move(entry.m_Pieces[i]));
      else
        RecordDeferredError(KIVDUXLogNullPointer("m_Polyhedron", kGrowLeaf, KIVDUX_SOURCE, 97));
    }
    if (!rest.m_Pieces.empty()) leftovers.push_back(std::move(rest));
  }
  // Grown: the pieces go now, in this task, rather than with the descent's records in
  // one thread at the end of the run.
  std::vector<KIVDUXBSPPieceOfOperand>().swap(entry.m_Pieces);
  return KIVDUXNoError;
}
