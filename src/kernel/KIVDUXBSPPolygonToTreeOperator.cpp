#include "KIVDUXBSPPolygonToTreeOperator.h"

#include "KIVDUXBSPNodeGrowth.h"
#include "KIVDUXTrace.h"


KIVDUXBSPPolygonToTreeOperator::KIVDUXBSPPolygonToTreeOperator(KIVDUXBSPPolygon& polygon, int side)
    : m_Polygon(&polygon), m_Side(side) {
  m_Polygon->AddRef();
}

KIVDUXBSPPolygonToTreeOperator::~KIVDUXBSPPolygonToTreeOperator() {
  KIVDUXBSPTreeNode::ReleaseObject(m_StartNode);
  m_StartNode = nullptr;
  KIVDUXBSPTree::ReleaseObject(m_Tree);
  m_Tree = nullptr;
  m_Polygon->Release();
}

void KIVDUXBSPPolygonToTreeOperator::SetRootNode(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* node) {
  if (!tree || !node) return;
  KIVDUXBSPTree::Replace(m_Tree, tree);
  KIVDUXBSPTreeNode::Replace(m_StartNode, node);
}

KIVDUXBSPTree* KIVDUXBSPPolygonToTreeOperator::GetTree() {
  if (m_Tree) m_Tree->AddRef();
  return m_Tree;
}

// Everything that can be wrong with the polygon is found before the tree is touched, so
// that a refused polygon leaves the tree as it was.
KIVDUXErrorTypes KIVDUXBSPPolygonToTreeOperator::CheckPolygon() {
  const KIVDUXErrorTypes code = m_Polygon->UpdatePoints();
  if (code != KIVDUXNoError)
    return KIVDUXLogError(code, "KIVDUXBSPPolygon::UpdatePoints", "KIVDUXBSPPolygonToTreeOperator::Run",
                          KIVDUX_SOURCE, 130);
  // Without edges there is no prism: an all-IN cell would fill the whole space.
  if (m_Polygon->GetNbEdges() == 0) return KIVDUXFailure;
  for (int i = 0; i < m_Polygon->GetNbEdges(); ++i)
    if (!m_Polygon->GetEdgePlane(i)) return KIVDUXFailure;
  if (m_UseSupportingPlane && !m_Polygon->GetSupportingPlane()) return KIVDUXFailure;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPPolygonToTreeOperator::Run() {
  if (!m_Tree) {
    m_Tree = KIVDUXBSPNewObject<KIVDUXBSPTree>();
    if (!m_Tree) return KIVDUXFailure;
    KIVDUXBSPTreeNode::Replace(m_StartNode, KIVDUXBSPBuildRootNode(*m_Tree));
  }
  if (!m_StartNode) return KIVDUXFailure;

  const KIVDUXErrorTypes check = CheckPolygon();
  if (check != KIVDUXNoError) return check;

  KIVDUXBSPTreeNode* current = m_StartNode;
  // Above 0 the kept side is behind the plane (the left child), as for the edges, whose
  // orientation +1 means that the polygon lies behind the edge plane.
  auto growTowards = [&current](KIVDUXBSPPlane* plane, bool keepBehind) {
    KIVDUXBSPTreeNode* left = nullptr;
    KIVDUXBSPTreeNode* right = nullptr;
    const KIVDUXErrorTypes code =
        KIVDUXBSPGrowNode(current, plane, keepBehind ? KIVDUXBSPTreeNode::OpenSide : KIVDUXBSPTreeNode::OutSide,
                          keepBehind ? KIVDUXBSPTreeNode::OutSide : KIVDUXBSPTreeNode::OpenSide, left, right);
    if (code == KIVDUXNoError) current = keepBehind ? left : right;
    return code;
  };
  if (m_UseSupportingPlane) {
    const KIVDUXErrorTypes code = growTowards(m_Polygon->GetSupportingPlane(), m_Side > 0);
    if (code != KIVDUXNoError) return code;
  }
  for (int i = m_Polygon->GetNbEdges() - 1; i >= 0; --i) {
    const KIVDUXErrorTypes code = growTowards(m_Polygon->GetEdgePlane(i), m_Polygon->GetEdgeOrientation(i) > 0);
    // The nodes made so far stay; the chain ends in an open leaf, a valid leaf.
    if (code != KIVDUXNoError) return code;
  }
  current->SetMatterSide(KIVDUXBSPTreeNode::InSide);
  return KIVDUXNoError;
}
