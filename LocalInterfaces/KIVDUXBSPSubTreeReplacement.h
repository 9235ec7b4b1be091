#pragma once
#include "KIVDUXVisibility.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXErrorTypes.h"
KIVDUX_INTERNAL_BEGIN

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlaneSelector;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPTree;
class KIVDUXBSPTreeNode;

// The steps that the rebuild of spatial-partition subtrees and the subtree
// recomputation share: a subtree made afresh from the visible surface of an old one,
// shown inside the old subtree's cell, and put in its place. Each step reports its own
// code so that the callers can write their own messages; nothing of the old subtree is
// touched before the new one is complete.
class KIVDUXBSPSubTreeReplacement {
public:
  struct ConversionSettings {
    KIVDUXBSPPlaneSelector* m_Selector = nullptr;  // not owned
    KIVDUXBSPObjectFactory* m_Factory = nullptr;   // not owned
    bool m_SortPolygons = true;
    bool m_ComputeVisu = false;
  };

  // Converts the surface into a new tree of its own. On success newTree holds the tree
  // (one reference); a conversion that leaves no tree or no root answers 1 with
  // conversionFailed false.
  static KIVDUXErrorTypes ConvertSurface(KIVDUXBSPPolyhedron& surface, const ConversionSettings& settings,
                                         KIVDUXScopedRef<KIVDUXBSPTree>& newTree, bool& conversionFailed);

  // Gives the new tree's root the old subtree's cell and computes the display polygons
  // of the new tree inside it, old ones removed first. 1 when the new tree then shows
  // no display polygon at all.
  static KIVDUXErrorTypes ShowInCell(KIVDUXBSPTree& newTree, KIVDUXBSPPolyhedron& cell,
                                     KIVDUXBSPObjectFactory* factory);

  // Puts the new tree's root where oldRoot stands in tree, as mother's child on side
  // (found by the caller, who may have to find it before parallel work begins), or as
  // the tree's root when there is no mother; then releases the old subtree with
  // FastKillSubTree. A mother with side 0 (a stale link), or no mother for a node that
  // is not the tree's root, answers 49 and nothing changes. On success the new tree has
  // given up its root.
  static KIVDUXErrorTypes Replace(KIVDUXBSPTree& tree, KIVDUXBSPTreeNode& oldRoot, KIVDUXBSPTreeNode* mother,
                                  int side, KIVDUXBSPTree& newTree);
};
KIVDUX_INTERNAL_END
