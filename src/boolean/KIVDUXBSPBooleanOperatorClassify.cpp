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
// From this many records on, they are handled in parallel: most are decided by a face
// in the mother's plane, in less time than a task takes to start.
constexpr size_t kRecordParallelThreshold = 32;

bool NeedsSubHyperplane(const KIVDUXBSPTreeNode* mother) {
  return mother && !mother->GetVisuPolyhedron() && !mother->GetSubHyperplane();
}
}  // namespace

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::ClassifyNewLeaves(
    oneapi::tbb::concurrent_vector<NodeClassificationStruct>& records) {
  if (records.empty()) return KIVDUXNoError;
  if (!m_BSP) {
    KIVDUXParallelForEach(records, kRecordParallelThreshold,
                          [](NodeClassificationStruct& record) { record.ReleaseCoplanarPolyhedrons(); });
    return KIVDUXLogNullPointer("m_BSP", kClassifyNewLeaves, KIVDUX_SOURCE, 39);
  }
  // One serial pass makes the probes (it writes regions along the paths). A record that
  // cannot be made ready leaves its own mother undecided, one whose cell turns out empty
  // has nothing to decide; every other record is still handled.
  std::vector<char> handled(records.size(), 1);
  KIVDUXErrorTypes failure = KIVDUXNoError;
  for (size_t i = 0; i < records.size(); ++i) {
    bool skip = false;
    const KIVDUXErrorTypes err = PrepareProbes(records[i], skip);
    if (err != KIVDUXNoError) {
      failure = KIVDUXLogError(err, kSubHyperplaneFailed, kClassifyNewLeaves, KIVDUX_SOURCE, 55);
      handled[i] = 0;
    } else if (skip) {
      handled[i] = 0;
    }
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
  std::atomic<KIVDUXErrorTypes> shared{failure};
  const bool parallel = KIVDUXUseParallelLoop(records.size(), kRecordParallelThreshold);
  KIVDUXParallelForEachItem(groups.size(), parallel ? 2 : SIZE_MAX, [&](size_t g) {
    for (size_t i = groups[g].first; i < groups[g].second; ++i) {
      NodeClassificationStruct& record = records[i];
      KIVDUXErrorTypes err = KIVDUXNoError;
      if (handled[i])
        err = record.m_Side < 0 ? HandleEmptyNegPart(record, m_BSP, nullptr) : HandleEmptyPosPart(record, m_BSP, nullptr);
      record.ReleaseCoplanarPolyhedrons();
      // The record's parts are needed no more: released here, where they were just read,
      // rather than in a loop of their own after the growth.
      std::vector<KIVDUXBSPPieceOfOperand>().swap(record.m_Pieces);
      if (err != KIVDUXNoError) shared = err;
    }
  });
  if (shared.load() != KIVDUXNoError)
    return KIVDUXLogError(shared.load(), kClassifyNewLeaves, kClassifyNewLeaves, KIVDUX_SOURCE, 85);
  return KIVDUXNoError;
}

namespace {
// Whether the regions computed on the way to node show its cell empty: a node on the
// way up without a region below a mother whose region was cut.
bool IsCellShownEmpty(const KIVDUXBSPTreeNode* node) {
  for (const KIVDUXBSPTreeNode* child = node; child && child->GetMother(); child = child->GetMother()) {
    if (child->IsRegionAvailable()) return false;
    const KIVDUXBSPTreeNode* mother = child->GetMother();
    if (mother->IsRegionAvailable() && mother->IsRegionUpToDate()) return true;
  }
  return false;
}
}  // namespace

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::PrepareProbes(NodeClassificationStruct& record, bool& skip) {
  skip = false;
  KIVDUXBSPTreeNode* mother = record.m_Node;
  if (!record.NeedsPointClassification() || !NeedsSubHyperplane(mother)) return KIVDUXNoError;
  KIVDUXBSPPolyhedron* rootRegion = m_BSP->GetOBBAsPolyhedron();
  if (!rootRegion) return KIVDUXLogNullPointer("pRootRegion", kClassifyNewLeaves, KIVDUX_SOURCE, 110);
  KIVDUXBSPPolygon* subHyperplane = nullptr;
  const KIVDUXErrorTypes err =
      KIVDUXBSPUtilities::ComputeSubHyperPlaneAtNode(*rootRegion, mother, subHyperplane, nullptr, m_ObjectFactory);
  if (err == KIVDUXNoError) return KIVDUXNoError;
  if (!mother->IsRegionAvailable()) {
    // A cell outside the tree's box (a subtree grown from a piece sticking out of it).
    if (IsCellShownEmpty(mother)) skip = true;
    return skip ? KIVDUXNoError : err;
  }
  KIVDUXBSPTreeNode* child = record.m_Side < 0 ? mother->GetLeftChild() : mother->GetRightChild();
  KIVDUXBSPTreeNode* sibling = record.m_Side < 0 ? mother->GetRightChild() : mother->GetLeftChild();
  if (!child) return err;
  if (!child->IsRegionAvailable()) {
    // The mother's cut gave its cell to the sibling alone; without any part the cut
    // itself failed.
    if (!sibling || !sibling->IsRegionAvailable()) return err;
    skip = true;
    return KIVDUXNoError;
  }
  // The mother's plane misses its cell and the child has all of it: the child's own
  // faces probe it.
  if (!mother->GetSubHyperplane()) {
    record.m_ProbeRegionNode = child;
    return KIVDUXNoError;
  }
  return err;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::ClassifyChildNode(NodeClassificationStruct& record,
                                                             KIVDUXBSPTreeNode::MatterSide& side, bool* postponed) {
  side = KIVDUXBSPTreeNode::OpenSide;
  if (postponed) *postponed = false;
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
    if (err == KIVDUXNoError && subHyperplane) {
      record.m_Node->SetSubHyperplane(subHyperplane);
      subHyperplane->Release();
    } else {
      KIVDUXBSPPolygon::ReleaseObject(subHyperplane);
      // Without a polygon in the mother's cell the regions tell what is left to do;
      // they are written only when no other element runs.
      if (postponed) {
        *postponed = true;
        return KIVDUXNoError;
      }
      bool skip = false;
      err = PrepareProbes(record, skip);
      if (err != KIVDUXNoError) {
        KIVDUXLogError(err, kSubHyperplaneFailed, kClassifyChildNode, KIVDUX_SOURCE, 99);
        record.ReleaseCoplanarPolyhedrons();
        return KIVDUXLogError(err, kClassifyChildNode, kClassifyChildNode, KIVDUX_SOURCE, 101);
      }
      if (skip) {
        record.ReleaseCoplanarPolyhedrons();
        return KIVDUXNoError;
      }
    }
  }
  const KIVDUXErrorTypes err =
      record.m_Side < 0 ? HandleEmptyNegPart(record, m_BSP, &side) : HandleEmptyPosPart(record, m_BSP, &side);
  record.ReleaseCoplanarPolyhedrons();
  return err;
}

void KIVDUXBSPBooleanOperator::ApplyDecisions(oneapi::tbb::concurrent_vector<ChildDecision>& decisions) {
  KIVDUXParallelForEach(decisions, kRecordParallelThreshold, [this](ChildDecision& decision) {
    NodeClassificationStruct& record = decision.m_Record;
    KIVDUXBSPTreeNode* child = record.m_Side < 0 ? record.m_Node->GetLeftChild() : record.m_Node->GetRightChild();
    if (!child) return;
    const KIVDUXErrorTypes err = ApplyEmptyChildKind(record, child, decision.m_Kind);
    if (err != KIVDUXNoError) RecordDeferredError(err);
  });
  decisions.clear();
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
  std::vector<KIVDUXBSPPolygon*> probes;
  if (const KIVDUXBSPPolyhedron* boundary =
          record.m_ProbeRegionNode ? record.m_ProbeRegionNode->GetBoundaryPolyhedron() : nullptr)
    probes = boundary->CopyPolygons();
  else
    probes = KIVDUXBSPBooleanUtilities::GetProbePolygons(mother);
  const KIVDUXErrorTypes err =
      KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps(byPoints, probes, byPointsKind);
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
  // A leaf shows nothing: a display left on it would show again once it grows.
  if (!child->IsSpartialPartitionNode() || child->IsASpatialPartitionLeaf()) {
    child->SetLeaf(kind);
    child->SetVisuPolyhedron(nullptr);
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
      node->SetVisuPolyhedron(nullptr);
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
  if (!child || record.m_DecideOnly) return KIVDUXNoError;
  return ApplyEmptyChildKind(record, child, kind);
}
