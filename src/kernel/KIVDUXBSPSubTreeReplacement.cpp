#include "KIVDUXBSPSubTreeReplacement.h"

#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPVisuOperator.h"

#include <vector>

KIVDUXErrorTypes KIVDUXBSPSubTreeReplacement::ConvertSurface(KIVDUXBSPPolyhedron& surface,
                                                            const ConversionSettings& settings,
                                                            KIVDUXScopedRef<KIVDUXBSPTree>& newTree,
                                                            bool& conversionFailed) {
  newTree.Reset();
  conversionFailed = false;
  KIVDUXBSPConvertPolyhedronToTreeOperator conversion(surface, settings.m_Selector);
  conversion.m_CheckInput = false;  // pieces made inside the library
  conversion.m_ObjectFactory = settings.m_Factory;
  conversion.m_SortPolygons = settings.m_SortPolygons;
  conversion.m_ComputeVisu = settings.m_ComputeVisu;
  const KIVDUXErrorTypes converted = conversion.Run();
  if (converted != KIVDUXNoError) {
    conversionFailed = true;
    return converted;
  }
  KIVDUXScopedRef<KIVDUXBSPTree> made = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(conversion.GetTree());
  if (!made || !made->GetRootNode()) return KIVDUXFailure;
  newTree = std::move(made);
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSubTreeReplacement::ShowInCell(KIVDUXBSPTree& newTree, KIVDUXBSPPolyhedron& cell,
                                                        KIVDUXBSPObjectFactory* factory) {
  KIVDUXBSPTreeNode* newRoot = newTree.GetRootNode();
  if (!newRoot) return KIVDUXFailure;
  newRoot->SetBoundaryPolyhedron(&cell);
  KIVDUXBSPVisuOperator visu(newTree, nullptr);
  visu.m_ObjectFactory = factory;
  visu.SetRemoveExistingVisu();
  const KIVDUXErrorTypes shown = visu.Run();
  if (shown != KIVDUXNoError) return shown;
  // The surface came from the old subtree's display polygons: a new subtree that shows
  // none would lose that surface from every later display and rebuild.
  std::vector<KIVDUXBSPPolyhedron*> displays;
  if (newTree.CollectVisuPolygon(displays, nullptr) != KIVDUXNoError || displays.empty()) return KIVDUXFailure;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPSubTreeReplacement::Replace(KIVDUXBSPTree& tree, KIVDUXBSPTreeNode& oldRoot,
                                                     KIVDUXBSPTreeNode* mother, int side, KIVDUXBSPTree& newTree) {
  KIVDUXBSPTreeNode* newRoot = newTree.GetRootNode();
  if (!newRoot) return KIVDUXFailure;
  // A stale mother link (the node is neither of its mother's children) must not cost the
  // mother an unrelated child, and a detached node must not take over the tree's root.
  if (mother ? side != KIVDUXBSPTreeNode::LeftSide && side != KIVDUXBSPTreeNode::RightSide
             : tree.GetRootNode() != &oldRoot)
    return KIVDUXImpossibleCase;

  // Our own hold on the old subtree, so that it dies in FastKillSubTree and not in the
  // recursive destructors behind the counted replace.
  KIVDUXBSPTreeNode* old = &oldRoot;
  old->AddRef();
  // Only the mother's field on this side is touched: the parallel rebuild may be
  // replacing the sibling at the same time.
  if (!mother)
    tree.SetRootNode(newRoot);
  else
    mother->ReplaceChildOnSide(static_cast<KIVDUXBSPTreeNode::MotherSide>(side), newRoot);
  newTree.SetRootNode(nullptr);
  old->SetMother(nullptr);
  return KIVDUXBSPTreeNode::FastKillSubTree(old);
}
