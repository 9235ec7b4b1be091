#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"

#include <cstddef>
#include <deque>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPolygon;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPTree;
class KIVDUXBSPTreeNode;

// Computes the region (convex cell) of every node of a tree and the sub-hyperplane of
// every inner node, top-down from the root's region. Only stale nodes are recomputed
// unless the update is forced. A node whose plane misses its cell is removed on the way
// (its child on the occupied side takes its place), and the tree is then simplified.
class KIVDUXBSPNodeRegionBuilder {
public:
  explicit KIVDUXBSPNodeRegionBuilder(KIVDUXBSPTree* tree);
  ~KIVDUXBSPNodeRegionBuilder();
  KIVDUXBSPNodeRegionBuilder(const KIVDUXBSPNodeRegionBuilder&) = delete;
  KIVDUXBSPNodeRegionBuilder& operator=(const KIVDUXBSPNodeRegionBuilder&) = delete;

  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_ObjectFactory = factory; }
  void SetForceUpdate(bool force) { m_ForceUpdate = force; }
  void SetSimplifySameMatterLeaves() { m_SimplifySameMatterLeaves = true; }

  KIVDUXErrorTypes Run();

private:
  // A node waiting for its children's regions, with its flag as it was when queued.
  struct PendingNode {
    KIVDUXBSPTreeNode* node;
    bool upToDate;
  };
  // The pending list keeps a running count of its stale entries: the choice between the
  // two roads is made before every step.
  struct PendingList {
    std::deque<PendingNode> entries;
    size_t staleCount = 0;
    void Push(KIVDUXBSPTreeNode* node);
    PendingNode PopFront();
  };
  struct NodeCut;

  KIVDUXErrorTypes ComputeNodesRegions(KIVDUXBSPTreeNode* node, bool force);
  KIVDUXErrorTypes CutNodeRegion(KIVDUXBSPTreeNode* node, bool force, bool parallelRoad, NodeCut& cut) const;
  KIVDUXErrorTypes ApplyNodeCut(NodeCut& cut, bool force, bool parallelRoad, PendingList& pending);
  KIVDUXErrorTypes RemoveNode(KIVDUXBSPTreeNode* node, bool keepLeft, PendingList& pending);
  KIVDUXErrorTypes TreatAllPendingInParallel(PendingList& pending, bool force);

  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  KIVDUXBSPTree* m_Tree = nullptr;
  bool m_SimplifySameMatterLeaves = false;
  bool m_ForceUpdate = true;
};
KIVDUX_EXPORTED_END
