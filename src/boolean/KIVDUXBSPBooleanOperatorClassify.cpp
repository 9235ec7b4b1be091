// Decision of the children that no part of a piece reaches.
#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXBSPBooleanUtilities.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTrace.h"

namespace {
const char* const kClassifyNewLeaves = "KIVDUXBSPBooleanOperator::ClassifyNewLeaves";
const char* const kClassifyChildNode = "KIVDUXBSPBooleanOperator::ClassifyChildNode";
const char* const kHandleNeg = "KIVDUXBSPBooleanOperator::HandleEmptyNegPart";
const char* const kHandlePos = "KIVDUXBSPBooleanOperator::HandleEmptyPosPart";
const char* const kSubHyperplaneFailed = "Error Occured in Computed SubHyperplane ... CleanUp and return";
// From this many records on, they are handled in parallel.
constexpr size_t kRecordParallelThreshold = 8;

bool NeedsSubHyperplane(const KIVDUXBSPTreeNode* mother) {
  return mother && !mother->GetVisuPolyhedron() && !mother->GetSubHyperplane();
}
}  // namespace

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::ClassifyNewLeaves(
    oneapi::tbb::concurrent_vector<NodeClassificationStruct>& records) {
  if (records.empty()) return KIVDUXNoError;
  auto releaseAll = [&records] {
    KIVDUXParallelForEach(records, kRecordParallelThreshold,
                          [](NodeClassificationStruct& record) { record.ReleaseCoplanarPolyhedrons(); });
  };
  if (!m_BSP) {
    releaseAll();
    return KIVDUXLogNullPointer("m_BSP", kClassifyNewLeaves, KIVDUX_SOURCE, 39);
  }
  KIVDUXBSPPolyhedron* rootRegion = m_BSP->GetOBBAsPolyhedron();
  KIVDUXErrorTypes failure = KIVDUXNoError;
  for (NodeClassificationStruct& record : records) {
    if (!record.NeedsPointClassification() || !NeedsSubHyperplane(record.m_Node)) continue;
    if (!rootRegion) {
      failure = KIVDUXLogNullPointer("pRootRegion", kClassifyNewLeaves, KIVDUX_SOURCE, 46);
      break;
    }
    KIVDUXBSPPolygon* subHyperplane = nullptr;
    failure = KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode(*rootRegion, record.m_Node, subHyperplane, nullptr,
                                                             m_ObjectFactory);
    if (failure != KIVDUXNoError) break;
  }
  if (failure != KIVDUXNoError) {
    KIVDUXLogError(failure, kSubHyperplaneFailed, kClassifyNewLeaves, KIVDUX_SOURCE, 55);
    releaseAll();
    return KIVDUXLogError(failure, kClassifyNewLeaves, kClassifyNewLeaves, KIVDUX_SOURCE, 57);
  }

  // The records of one mother stand next to each other; a group is handled by one task,
  // so that the mother's display is never released by two tasks at once.
  std::vector<std::pair<size_t, size_t>> groups;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!groups.empty() && records[groups.back().first].m_Node == records[i].m_Node)
      groups.back().second = i + 1;
    else
      groups.emplace_back(i, i + 1);
  }
  std::atomic<KIVDUXErrorTypes> shared{KIVDUXNoError};
  const bool parallel = KIVDUXUseParallelLoop(records.size(), kRecordParallelThreshold);
  KIVDUXParallelFor(groups.size(), parallel ? 2 : SIZE_MAX, [&](size_t g) {
    for (size_t i = groups[g].first; i < groups[g].second; ++i) {
      NodeClassificationStruct& record = records[i];
      const KIVDUXErrorTypes err = record.m_Side < 0 ? HandleEmptyNegPart(record, m_BSP, nullptr)
                                                     : HandleEmptyPosPart(record, m_BSP, nullptr);
      record.ReleaseCoplanarPolyhedrons();
      if (err != KIVDUXNoError) shared = err;
    }
  });
  return shared.load();
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::ClassifyChildNode(NodeClassificationStruct& record,
                                                             KIVDUXBSPTreeNode::MatterSide& side) {
  side = KIVDUXBSPTreeNode::OpenSide;
  if (!m_BSP) {
    record.ReleaseCoplanarPolyhedrons();
    return KIVDUXFailure;
  }
  if (record.NeedsPointClassification() && NeedsSubHyperplane(record.m_Node)) {
    KIVDUXBSPPolyhedron* rootRegion = m_BSP->GetOBBAsPolyhedron();
    KIVDUXBSPPolygon* subHyperplane = nullptr;
    KIVDUXErrorTypes err = KIVDUXFailure;
    if (rootRegion)
      err = KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNodeWithoutRegions(*rootRegion, record.m_Node, subHyperplane,
                                                                         nullptr, m_ObjectFactory);
    if (err != KIVDUXNoError) {
      KIVDUXBSPPolygon::ReleaseObject(subHyperplane);
      KIVDUXLogError(err, kSubHyperplaneFailed, kClassifyChildNode, KIVDUX_SOURCE, 99);
      record.ReleaseCoplanarPolyhedrons();
      return KIVDUXLogError(err, kClassifyChildNode, kClassifyChildNode, KIVDUX_SOURCE, 101);
    }
    if (!subHyperplane) {
      KIVDUXLogError(KIVDUXFailure, kClassifyChildNode, kClassifyChildNode, KIVDUX_SOURCE, 104);
    } else {
      record.m_Node->SetSubHyperplane(subHyperplane);
      subHyperplane->Release();
    }
  }
  const KIVDUXErrorTypes err =
      record.m_Side < 0 ? HandleEmptyNegPart(record, m_BSP, &side) : HandleEmptyPosPart(record, m_BSP, &side);
  record.ReleaseCoplanarPolyhedrons();
  return err;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::HandleEmptyNegPart(NodeClassificationStruct& record, KIVDUXBSPTree* tree,
                                                              KIVDUXBSPTreeNode::MatterSide* side) {
  return HandleEmptyPart(record, tree, side, -1, kHandleNeg);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::HandleEmptyPosPart(NodeClassificationStruct& record, KIVDUXBSPTree* tree,
                                                              KIVDUXBSPTreeNode::MatterSide* side) {
  return HandleEmptyPart(record, tree, side, 1, kHandlePos);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::DecideEmptyChildKind(NodeClassificationStruct& record,
                                                                KIVDUXBSPTreeNode* child, char childSide,
                                                                const char* function,
                                                                KIVDUXBSPTreeNode::MatterSide& kind) {
  KIVDUXBSPTreeNode* mother = record.m_Node;
  kind = KIVDUXBSPTreeNode::OutSide;
  // A piece with a face in the mother's plane is decided by that face's orientation.
  for (KIVDUXBSPPolyhedron* coplanar : record.m_CoplanarPolyhedrons) {
    if (!coplanar) continue;
    KIVDUXBSPPolygon* face = coplanar->GetNbPolygons() > 0 ? coplanar->GetPolygon(0) : nullptr;
    if (!face) {
      kind = KIVDUXBSPTreeNode::OpenSide;
      if (childSide < 0) return KIVDUXLogNullPointer("pCoplanarPolygon", function, KIVDUX_SOURCE, 138);
      return KIVDUXFailure;
    }
    const KIVDUXOrientation orientation = coplanar->GetPolygonOrientation(0);
    const KIVDUXExtendedBool coincidence =
        KIVDUXBSPPredicates::CoincidentOrientation(face->GetSupportingPlane(), mother->GetPlane());
    if (coincidence != KIVDUXTrue && coincidence != KIVDUXFalse) {
      kind = KIVDUXBSPTreeNode::OpenSide;
      return KIVDUXLogError(KIVDUXImpossibleCase, "CoincidentOrientation impossible situation", function,
                            KIVDUX_SOURCE, 147);
    }
    const bool alongNormal =
        (orientation == 1 && coincidence == KIVDUXTrue) || (orientation != 1 && coincidence == KIVDUXFalse);
    // Matter lies behind an outward face: on the left when it points along the normal.
    if (alongNormal == (childSide < 0)) {
      kind = KIVDUXBSPTreeNode::InSide;
      return KIVDUXNoError;
    }
  }
  // The other pieces by points, each against its own part.
  std::vector<KIVDUXBSPPieceOfOperand> byPoints;
  for (size_t i = 0; i < record.m_Pieces.size(); ++i) {
    const bool hasFace = i < record.m_CoplanarPolyhedrons.size() && record.m_CoplanarPolyhedrons[i];
    if (!hasFace && record.m_Pieces[i].m_Polyhedron) byPoints.push_back(record.m_Pieces[i]);
  }
  if (byPoints.empty()) return KIVDUXNoError;
  KIVDUXBSPTreeNode::MatterSide byPointsKind = KIVDUXBSPTreeNode::OpenSide;
  const KIVDUXErrorTypes err =
      KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps(byPoints, mother, byPointsKind);
  if (err != KIVDUXNoError) {
    kind = KIVDUXBSPTreeNode::OpenSide;
    return KIVDUXLogError(err, "error in KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassification !!!",
                          function, KIVDUX_SOURCE, 170);
  }
  if (m_ClassificationCallback)
    for (const KIVDUXBSPPieceOfOperand& piece : byPoints)
      m_ClassificationCallback->OnLeafClassified(child, piece.m_Polyhedron, byPointsKind);
  kind = byPointsKind;
  return KIVDUXNoError;
}

void KIVDUXBSPBooleanOperator::MakeLeaf(KIVDUXBSPTreeNode* child, KIVDUXBSPTreeNode::MatterSide kind) {
  if (m_VisuCallback && m_UpdateVisu) {
    m_BSP->IterateOverNodeAndCallFunction(
        [this](KIVDUXBSPTreeNode* node, bool&) {
          const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron();
          if (!display) return;
          for (KIVDUXBSPPolygon* polygon : display->GetPolygons()) m_VisuCallback->OnPolygonRemoved(polygon);
        },
        child);
  }
  m_TreeModified = true;
  if (!child->IsSpartialPartitionNode() || child->IsASpatialPartitionLeaf()) {
    child->SetLeaf(kind);
    return;
  }
  // The spatial partition is kept (the tree lists its leaves and later booleans start
  // from its cells): every spatial leaf below becomes a leaf of the kind, and the
  // spatial nodes between, which now part one kind from itself, lose their display.
  std::vector<KIVDUXBSPTreeNode*> pending{child};
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    if (!node->IsSpartialPartitionNode() || node->IsASpatialPartitionLeaf()) {
      node->SetLeaf(kind);
      continue;
    }
    node->SetVisuPolyhedron(nullptr);
    for (KIVDUXBSPTreeNode* below : {node->GetLeftChild(), node->GetRightChild()})
      if (below) pending.push_back(below);
  }
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::ApplyEmptyChildKind(NodeClassificationStruct& record,
                                                               KIVDUXBSPTreeNode* child,
                                                               KIVDUXBSPTreeNode::MatterSide kind) {
  KIVDUXBSPTreeNode* mother = record.m_Node;
  switch (m_OperationCode) {
    case KIVDUXBSPBooleanUnion:
      if (kind != KIVDUXBSPTreeNode::InSide) return KIVDUXNoError;
      if (child->GetMatterSide() != KIVDUXBSPTreeNode::InSide) MakeLeaf(child, KIVDUXBSPTreeNode::InSide);
      break;
    case KIVDUXBSPBooleanDifference:
      if (kind != KIVDUXBSPTreeNode::InSide) return KIVDUXNoError;
      if (child->GetMatterSide() != KIVDUXBSPTreeNode::OutSide) MakeLeaf(child, KIVDUXBSPTreeNode::OutSide);
      break;
    case KIVDUXBSPBooleanIntersection:
      // Emptied only on a definite OUT, and only when no other piece brings matter in.
      if (kind != KIVDUXBSPTreeNode::OutSide || record.m_ReachedByOtherPiece) return KIVDUXNoError;
      if (child->GetMatterSide() != KIVDUXBSPTreeNode::OutSide) MakeLeaf(child, KIVDUXBSPTreeNode::OutSide);
      break;
    case KIVDUXBSPBooleanIntersectionWithoutModification: {
      if (kind != KIVDUXBSPTreeNode::InSide) return KIVDUXNoError;
      std::vector<KIVDUXBSPPolyhedron*> displays;
      m_BSP->CollectVisuPolygon(displays, child);
      if (mother->GetVisuPolyhedron()) displays.push_back(mother->GetVisuPolyhedron());
      for (const KIVDUXBSPPolyhedron* display : displays)
        if (display) AppendPolygonsToIntersectionResult(*display);
      if (record.m_SpatialNode)
        InsertImpactedSpatialNode(child->IsSpartialPartitionNode() ? child : record.m_SpatialNode);
      return KIVDUXNoError;
    }
    default:
      return KIVDUXNoError;
  }
  if (!m_UpdateVisu) return KIVDUXNoError;
  child->SetVisuPolyhedron(nullptr);
  const bool hasCoplanar = record.HasCoplanarPolyhedron();
  if (m_VisuCallback) {
    if (hasCoplanar) return KIVDUXNoError;
    if (const KIVDUXBSPPolyhedron* display = mother->GetVisuPolyhedron())
      for (KIVDUXBSPPolygon* polygon : display->GetPolygons()) m_VisuCallback->OnPolygonRemoved(polygon);
  }
  if (hasCoplanar) return KIVDUXNoError;
  mother->SetVisuPolyhedron(nullptr);
  m_VisuModified = true;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::HandleEmptyPart(NodeClassificationStruct& record, KIVDUXBSPTree* tree,
                                                           KIVDUXBSPTreeNode::MatterSide* side, char childSide,
                                                           const char* function) {
  KIVDUXBSPTreeNode* mother = record.m_Node;
  if (!mother || !tree) return KIVDUXFailure;
  KIVDUXBSPTreeNode* child = childSide < 0 ? mother->GetLeftChild() : mother->GetRightChild();
  KIVDUXBSPTreeNode::MatterSide kind = KIVDUXBSPTreeNode::OpenSide;
  const KIVDUXErrorTypes err = DecideEmptyChildKind(record, child, childSide, function, kind);
  if (side) *side = kind;
  if (err != KIVDUXNoError) return err;
  if (!child) return KIVDUXNoError;
  return ApplyEmptyChildKind(record, child, kind);
}
