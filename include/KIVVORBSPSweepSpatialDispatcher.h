#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPBooleanOperationType.h"
#include "KIVDUXBSPPieceOfOperand.h"
#include "KIVDUXErrorTypes.h"
#include "KIVVORBSPSweepSpatialDispatcherElem.h"

#include <atomic>
#include <cstddef>
#include <unordered_map>

#include <oneapi/tbb/concurrent_unordered_set.h>
#include <oneapi/tbb/concurrent_vector.h>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPTree;
class KIVDUXBSPTreeNode;

// Pushes a set of operand pieces (typically tool sweeps) down a tree level by level
// from the root, so that each piece ends at the nodes whose regions it concerns.
//
// In the spatial filtering mode the dispatch follows only the spatial-partition nodes
// of a stock tree and collects, by box tests alone, the spatial-partition leaves and
// the IN leaves it reaches whose region box meets a piece box: the cells a nozzle's box
// reaches. In the other modes every piece is split by the plane of every inner node it
// meets, as the boolean descent does. The split parts are not recorded at the leaves:
// without the faces lying in the node planes and the children left empty, which a
// boolean would have to classify, such records could not be solved, so these modes
// only do (and report the failures of) the splits.
//
// Failures of an element or a piece do not stop the dispatch; the other elements are
// still treated and the dispatch returns a failure code.
class KIVVORBSPSweepSpatialDispatcher {
public:
  typedef KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem DispatcherElem;
  typedef oneapi::tbb::concurrent_vector<KIVDUXBSPPieceOfOperand> PieceList;
  typedef oneapi::tbb::concurrent_vector<DispatcherElem> ElementList;
  typedef oneapi::tbb::concurrent_unordered_set<KIVDUXBSPTreeNode*> NodeSet;

  static constexpr size_t kDefaultMaxTreeDepth = 22;
  static constexpr size_t kGrowthPolygonThreshold = 25;

  // The tree is not counted. The minimum region volume of the growth criterion is 1e-9,
  // or 1e-6 of the volume of the tree's box when that is larger.
  explicit KIVVORBSPSweepSpatialDispatcher(KIVDUXBSPTree* tree);
  // Virtual, as DoTreeMustGrow is meant to be overridden.
  virtual ~KIVVORBSPSweepSpatialDispatcher();
  KIVVORBSPSweepSpatialDispatcher(const KIVVORBSPSweepSpatialDispatcher&) = delete;
  KIVVORBSPSweepSpatialDispatcher& operator=(const KIVVORBSPSweepSpatialDispatcher&) = delete;

  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_ObjectFactory = factory; }
  void SetMaxTreeDepth(size_t depth) { m_MaxTreeDepth = depth; }
  void ReCheckConvexity(bool recheck) { m_ReCheckConvexity = recheck; }
  // Kept for callers that hand them over; the dispatch does not use them.
  void SetPlanesForDispatching(const std::unordered_map<KIVDUXBSPPlane*, int>& planes) {
    m_PlanesForDispatching = planes;
  }

  // The dispatch of the pieces from the tree's root in the given mode. The last
  // argument is accepted and not used. Returns 0 when every element and every piece
  // was treated, else the largest failure code met (the same code on the serial and
  // the parallel road).
  KIVDUXErrorTypes DispatchOBB(const PieceList& pieces, KIVDUXBSPBooleanOperationType mode, double unused);

  // Growth criterion of a spatial node: the element is not too deep, its pieces hold
  // more polygons than both its level and the threshold, and its node's region, made
  // up to date first when it is missing or stale, is larger than the minimum volume.
  virtual bool DoTreeMustGrow(const DispatcherElem& element);

  // The nodes collected by spatial filtering; they accumulate over dispatches.
  const NodeSet& GetImpactedSpatialLeaves() const { return m_ImpactedSpatialLeaves; }
  double GetMinRegionVolume() const { return m_MinRegionVolume; }

private:
  // One element of a level: the leaf rule, or the pieces pushed to the children.
  KIVDUXErrorTypes DispatchForLevel(DispatcherElem& element, KIVDUXBSPBooleanOperationType mode, ElementList& next);
  // The piece's lot at an inner node in spatial filtering: collected, sent down, or kept out.
  KIVDUXErrorTypes FilterPieceAtNode(const KIVDUXBSPPieceOfOperand& piece, KIVDUXBSPTreeNode* node,
                                     DispatcherElem& left, DispatcherElem& right);
  // The piece's split by the node's plane, its parts sent down.
  KIVDUXErrorTypes SplitPieceAtNode(const KIVDUXBSPPieceOfOperand& piece, KIVDUXBSPTreeNode* node,
                                    DispatcherElem& left, DispatcherElem& right) const;
  // IsIntersecting, its failure reported on behalf of the level.
  KIVDUXErrorTypes TestPieceBox(const KIVDUXBSPPieceOfOperand& piece, const KIVDUXBSPTreeNode* node, int& meets) const;
  // result 1 when the box of node's region meets the piece's box, 0 otherwise.
  KIVDUXErrorTypes IsIntersecting(const KIVDUXBSPPieceOfOperand& piece, const KIVDUXBSPTreeNode* node,
                                  int& result) const;
  // The region of node computed again from the nearest region still trusted above it.
  KIVDUXErrorTypes RefreshRegion(KIVDUXBSPTreeNode* node) const;

  std::unordered_map<KIVDUXBSPPlane*, int> m_PlanesForDispatching;
  NodeSet m_ImpactedSpatialLeaves;
  KIVDUXBSPTree* m_Tree = nullptr;
  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  size_t m_MaxTreeDepth = kDefaultMaxTreeDepth;
  size_t m_GrowthPolygonThreshold = kGrowthPolygonThreshold;
  double m_MinRegionVolume = 1e-9;
  bool m_ReCheckConvexity = false;
};
KIVDUX_EXPORTED_END
