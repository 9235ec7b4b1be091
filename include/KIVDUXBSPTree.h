#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXExtendedBool.h"
#include "KIVMathBox.h"
#include "KIVMathOBB.h"
#include "KIVMathVector.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include <oneapi/tbb/concurrent_unordered_set.h>
#include <oneapi/tbb/concurrent_vector.h>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPoint;
class KIVDUXBSPPolyhedron;
class KIVDUXPerfo;

// A set of nodes filled by parallel tasks (candidates of the simplification).
typedef oneapi::tbb::concurrent_unordered_set<KIVDUXBSPTreeNode*> KIVDUXBSPTreeNodeSet;

// A solid: the root of a BSP tree, the factory its geometry is made with, and the box
// of the space it partitions. Counted like the nodes (count 0 = one holder); the one
// virtual operation is the destructor, which only a release reaches.
class KIVDUXBSPTree {
public:
  // Every construction of a tree counts here; never decremented.
  static std::atomic<uint32_t> m_GID;

  typedef std::function<void(KIVDUXBSPTreeNode*, bool&)> NodeCallback;
  typedef std::function<void(const KIVDUXBSPTreeNode*, const KIVDUXExtendedBool&)> ClassifyCallback;

  explicit KIVDUXBSPTree(KIVDUXBSPObjectFactory* factory = nullptr);
  KIVDUXBSPTree(const KIVDUXBSPTree&) = delete;
  KIVDUXBSPTree& operator=(const KIVDUXBSPTree&) = delete;

  void AddRef() const noexcept { m_RefCount.fetch_add(1); }
  void Release() const noexcept;
  int GetRefCount() const noexcept { return m_RefCount.load(); }
  static void ReleaseObject(KIVDUXBSPTree* tree) noexcept {
    if (tree) tree->Release();
  }
  static void Replace(KIVDUXBSPTree*& ref, KIVDUXBSPTree* tree) noexcept;

  KIVDUXBSPTreeNode* GetRootNode() const { return m_Root; }
  KIVDUXBSPObjectFactory* GetFactory() const { return m_Factory; }
  void SetRootNode(KIVDUXBSPTreeNode* root);
  // The root, created as an open leaf when there is none.
  KIVDUXBSPTreeNode* BuildRootNode();
  void SetPerfoSpy(KIVDUXPerfo* spy) { m_PerfoSpy = spy; }

  const KIVMathOBB& GetOBB() const { return m_OBB; }
  KIVMathBox GetAABoundingBox() const;
  // The root's region; null for a tree without root.
  KIVDUXBSPPolyhedron* GetOBBAsPolyhedron() const;
  void SetOBB(const KIVMathOBB& box);
  void SetOBBAsPolyhedron(KIVDUXBSPPolyhedron* region);

  // Pre-order below start (the root when null), each node before its right subtree and
  // the right subtree before the left one; the callback may end the walk with stop.
  void IterateOverNodeAndCallFunction(const NodeCallback& callback, KIVDUXBSPTreeNode* start = nullptr) const;
  // 1 inside, 0 on the boundary, 0xFF outside, 2 without root. The callback sees every
  // inner node visited with the point's side of its plane, every leaf reached with 2.
  KIVDUXExtendedBool ClassifyPoint(const KIVDUXBSPPoint* point, bool fast,
                                   const ClassifyCallback& callback = ClassifyCallback()) const;
  KIVDUXExtendedBool ClassifyPoint(const KIVMathPoint& point, bool fast,
                                   const ClassifyCallback& callback = ClassifyCallback()) const;

  uint32_t GetNbNodes() const;
  uint64_t GetNbPolyhedralRegions() const;
  uint32_t GetDepth() const;
  // No IN leaf anywhere.
  bool IsEmpty() const;
  KIVDUXErrorTypes Invert();
  KIVDUXErrorTypes BuildBoundaryRepresentation(std::vector<KIVDUXBSPPolyhedron*>& boundary);
  // ASCII drawing of the tree on the trace stream.
  void Dump() const;

  void InvalidateAllRegions();

  // Folds, bottom-up, every inner node whose two children are leaves of one kind into a
  // leaf of that kind; spatial-partition nodes are never folded. Without candidates
  // the subtree of start (the root when null) is searched; with candidates only they
  // and their ancestors are touched. The climb never goes above a given start, so calls
  // on disjoint subtrees may run at once.
  KIVDUXErrorTypes SimplifySameMatterSideLeaves(KIVDUXBSPTreeNode* start,
                                                const KIVDUXBSPTreeNodeSet* candidates);
  // Stores the flag and lists the spatial-partition leaves (whatever the flag).
  void SetTreeContainSpatialNodes(bool contains);
  bool DoTreeContainSpatialNodes() const { return m_ContainsSpatialNodes; }
  const std::vector<KIVDUXBSPTreeNode*>& GetSpatialPartitionLeaves() const { return m_SpatialPartitionLeaves; }
  const std::map<KIVDUXBSPTreeNode*, int32_t>& GetRebuildCounters() const { return m_RebuildCounters; }

  // --- Box tree (KIVDUXBSPBoxTree.cpp) ---
  // The tree of an oriented box: a chain of its face planes ending in one cell of kind
  // side (1 the solid box, 0 undecided, 2 empty), every chain node with its region and
  // sub-hyperplane. When the chain cannot be built the tree holds one open leaf and
  // GetBoxTreeStatus() tells why.
  KIVDUXBSPTree(const KIVMathOBB& box, KIVDUXBSPObjectFactory* factory, KIVDUXBSPTreeNode::MatterSide side);
  // 0 for a box tree whose chain was built (and for every other tree).
  KIVDUXErrorTypes GetBoxTreeStatus() const { return m_BoxTreeStatus; }
  // The chain's one leaf that is not outside the box, when it holds matter; null otherwise.
  // With markSpatialNodes the nodes on the way are flagged as spatial-partition nodes.
  // The walk is bounded by the tree's depth.
  KIVDUXBSPTreeNode* FindBoxCell(bool markSpatialNodes);

  // ---- Rebuild of spatial-partition subtrees (defined in KIVDUXBSPTreeRebuild.cpp) ----
  // Counts one report for every listed spatial-partition leaf of nodes (nulls skipped);
  // a leaf reported more than threshold times since its last rebuild has the subtrees
  // below it made afresh from their display polygons. 16 for a node that is not in the
  // rebuild counters (nothing is rebuilt then); otherwise the first code of a failed
  // rebuild, whose old subtree stays in place. A listed leaf no longer in the tree is
  // skipped, its counter untouched.
  KIVDUXErrorTypes RebuildOldTreeNode(const oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*>& nodes,
                                      uint64_t threshold);
  // Lists the spatial-partition leaves of the tree as it is now: entries of nodes that
  // left the tree are dropped, the counters of the others kept. For callers that replace
  // subtrees holding spatial-partition nodes.
  void RefreshSpatialPartitionLeaves();

private:
  KIVDUXErrorTypes RebuildSpatialSubTree(KIVDUXBSPTreeNode* node, KIVDUXBSPTreeNode* mother, int side);

public:
  // ---- end of rebuild of spatial-partition subtrees ----

  // ---- Node regions and display polygons (defined in KIVDUXBSPTreeRegions.cpp and
  // KIVDUXBSPTreeVisu.cpp) ----
  // Runs the region builder with the tree's factory, recomputing only stale regions.
  KIVDUXErrorTypes ComputeAllRegionOfTree();
  // 1 when every node's region-up-to-date flag is set (also for a tree without root).
  uint8_t AreNodesRegionsUpToDate() const;
  // Regions below start (the root when null), one reference added to each.
  std::vector<KIVDUXBSPPolyhedron*> GatherRegionForAllInternalLeafs(KIVDUXErrorTypes& err, KIVDUXBSPTreeNode* start);
  std::vector<KIVDUXBSPPolyhedron*> GatherRegionForAllOutLeaves(KIVDUXErrorTypes& err, KIVDUXBSPTreeNode* start);
  std::vector<KIVDUXBSPPolyhedron*> GatherRegionForAllNodes(KIVDUXErrorTypes& err, KIVDUXBSPTreeNode* start);
  KIVDUXErrorTypes GatherRegionForAllNodes(KIVDUXBSPTreeNode* start, std::vector<KIVDUXBSPPolyhedron*>& inLeaves,
                                           std::vector<KIVDUXBSPPolyhedron*>& outLeaves,
                                           std::vector<KIVDUXBSPPolyhedron*>& innerNodes);
  // The display polyhedra of the inner nodes below start (no reference added).
  KIVDUXErrorTypes CollectVisuPolygon(std::vector<KIVDUXBSPPolyhedron*>& out, KIVDUXBSPTreeNode* start) const;

private:
  std::vector<KIVDUXBSPPolyhedron*> GatherRegionForAllLeaves(KIVDUXErrorTypes& err, KIVDUXBSPTreeNode::MatterSide side,
                                                             KIVDUXBSPTreeNode* start);
  // ---- end of node regions and display polygons ----

public:
  // ---- Display staleness (set by the boolean operator) ----
  // A boolean that ran without display upkeep leaves display polyhedra that no longer
  // match the tree; readers of the display recompute it first.
  void SetVisuStale(bool stale) { m_VisuStale.store(stale); }
  bool IsVisuStale() const { return m_VisuStale.load(); }
private:
  std::atomic<bool> m_VisuStale{false};
  // ---- end of display staleness ----
protected:
  virtual ~KIVDUXBSPTree();

private:
  void FillSpatialTreeNodesSet();
  // Empties the list of spatial-partition leaves and the rebuild counters, dropping the
  // references they hold.
  void ReleaseSpatialPartitionLists();

  KIVDUXBSPTreeNode* m_Root = nullptr;
  KIVDUXBSPObjectFactory* m_Factory = nullptr;
  KIVMathOBB m_OBB;
  mutable std::atomic<int32_t> m_RefCount{0};
  bool m_ContainsSpatialNodes = false;
  std::vector<KIVDUXBSPTreeNode*> m_SpatialPartitionLeaves;
  std::map<KIVDUXBSPTreeNode*, int32_t> m_RebuildCounters;
  KIVDUXPerfo* m_PerfoSpy = nullptr;

  // --- Box tree (KIVDUXBSPBoxTree.cpp) ---
  void InitRegionAndHyperplanesForBoxTree(KIVDUXBSPPolyhedron* box);
  KIVDUXErrorTypes m_BoxTreeStatus = KIVDUXNoError;
};
KIVDUX_EXPORTED_END
