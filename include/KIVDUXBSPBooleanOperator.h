#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN

#include "KIVDUXBSPBooleanOperationType.h"
#include "KIVDUXBSPConvexity.h"
#include "KIVDUXBSPJournalSplitInfo.h"
#include "KIVDUXBSPPieceOfOperand.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXErrorTypes.h"
#include "KIVMathOBB.h"
#include "KIVVORBSPSweepSpatialDispatcherElem.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <oneapi/tbb/concurrent_unordered_set.h>
#include <oneapi/tbb/concurrent_vector.h>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlaneSelector;
class KIVDUXBSPPolygon;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPTree;
class KIVDUXBSPVisuCallback;
class KIVDUXPerfo;
class KIVDUXTaskGroup;

// Combines a tree (the first operand, usually the stock) in place with a set of operand
// pieces (usually one tool sweep): union, difference, intersection, or the collection of
// what of the tree lies inside the pieces without changing it. The pieces are pushed
// down the tree and split by the node planes; a child that no part reaches is decided as
// a whole; a leaf that a part reaches and that the operation changes grows the part's
// subtree. One operator serves one run.
class KIVDUXBSPBooleanOperator {
public:
  typedef KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem DispatcherElem;
  typedef oneapi::tbb::concurrent_vector<std::pair<KIVDUXBSPPolygon*, char>> IntersectionResult;
  typedef oneapi::tbb::concurrent_unordered_set<KIVDUXBSPTreeNode*> NodeSet;

  // Told of every point classification of a child that no part reached.
  class ClassificationCallBack {
  public:
    virtual ~ClassificationCallBack() = default;
    virtual void OnLeafClassified(KIVDUXBSPTreeNode* child, KIVDUXBSPPolyhedron* piece,
                                  KIVDUXBSPTreeNode::MatterSide side) = 0;
  };

  KIVDUXBSPBooleanOperator();
  // Releases the references of the intersection result it handed out.
  virtual ~KIVDUXBSPBooleanOperator();
  // A copy would share the result references and release them twice.
  KIVDUXBSPBooleanOperator(const KIVDUXBSPBooleanOperator&) = delete;
  KIVDUXBSPBooleanOperator& operator=(const KIVDUXBSPBooleanOperator&) = delete;

  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_ObjectFactory = factory; }
  void SetFirstOperand(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* start, KIVDUXBSPTreeNode* third);
  // One piece made of the polyhedron, standing at the start node: call after the first operand.
  KIVDUXErrorTypes SetSecondOperand(KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPTree* tree, bool convex,
                                    const KIVMathOBB* box);
  KIVDUXErrorTypes SetSecondOperand(oneapi::tbb::concurrent_vector<DispatcherElem>&& elements, bool flag);
  void SetPerfoSpy(KIVDUXPerfo* spy) { m_PerfoSpy = spy; }
  void SetVisuCallback(KIVDUXBSPVisuCallback* callback) { m_VisuCallback = callback; }
  void SetClassificationCallback(ClassificationCallBack* callback) { m_ClassificationCallback = callback; }
  void SetUpdateVisu(bool update) { m_UpdateVisu = update; }
  void SetDisableUpdateVisu() { m_UpdateVisu = false; }
  void DisableOBBInclusionTest() { m_NoOBBInclusionTest = true; }
  void SetProtoPolyhedronBoolean() { m_ProtoPolyhedronBoolean = true; }
  void SetEnableDebug(bool debug) { m_Debug = debug; }
  void SetRebuildNbSteps(size_t steps) { m_RebuildNbSteps = steps; }

  KIVDUXErrorTypes RunIntersection(unsigned char simplify, KIVDUXBSPPlaneSelector* selector);
  KIVDUXErrorTypes RunIntersectionNoModification(unsigned char simplify, KIVDUXBSPPlaneSelector* selector);
  KIVDUXErrorTypes RunUnion(unsigned char simplify, KIVDUXBSPPlaneSelector* selector);
  KIVDUXErrorTypes RunSubstract(unsigned char simplify, KIVDUXBSPPlaneSelector* selector);

  // The operator keeps the references of these polygons: a reader that keeps one adds its own.
  const IntersectionResult& GetResultIntersection() const { return m_IntersectionResult; }
  const NodeSet& GetImpactedSpatialLeaves() const { return m_ImpactedSpatialLeaves; }
  const oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*>& GetImpactedSpatialNodes() const {
    return m_ImpactedSpatialNodes;
  }
  bool IsTreeModified() const { return m_TreeModified.load(); }
  bool IsVisuModified() const { return m_VisuModified.load(); }
  KIVDUXBSPTreeNode* GetStartNode() const { return m_StartNode; }
  bool IsUpdateVisuOn() const { return m_UpdateVisu; }

  // Display polyhedra left behind by a run without display upkeep (several pieces) no
  // longer match the tree: the run marks the tree, and every reader of the display
  // calls this first, which recomputes the whole display of a marked tree.
  // The listener, when given, is told of the polygons removed and added.
  static KIVDUXErrorTypes RefreshStaleVisu(KIVDUXBSPTree& tree, KIVDUXBSPObjectFactory* factory,
                                           KIVDUXBSPVisuCallback* listener = nullptr);
  // Operands with fewer polygons in all run in the calling thread alone, their tasks too
  // (256 by default): for them the tasks cost more than they share. 0 sends every operand
  // down the parallel road (tests of that road).
  static void SetSerialOperandPolygons(size_t polygons);
  // Off, every union and difference goes down the tree even when it can tell beforehand
  // that it changes nothing (tests compare both roads). On by default.
  static void SetNoChangeShortcut(bool enabled);

private:
  // Whether two faces of the polyhedron lie on one plane (a face split into several
  // polygons): the split of a convex piece expects one polygon per plane.
  static bool HasSeveralFacesOnOnePlane(const KIVDUXBSPPolyhedron& polyhedron);

  // ---- Descent, classification of empty children, growth ----
  // One node reached by the descent with the parts of the pieces that reached it.
  struct BooleanStackElemStruct {
    KIVDUXBSPTreeNode* m_Node = nullptr;
    KIVDUXBSPTreeNode* m_SpatialNode = nullptr;
    std::vector<KIVDUXBSPPieceOfOperand> m_Pieces;
    // The kind of a leaf before the descent marked it for growth, restored when nothing
    // can be grown there.
    KIVDUXBSPTreeNode::MatterSide m_OriginalSide = KIVDUXBSPTreeNode::OpenSide;
  };
  // One child that no part of some piece reached. Pieces and coplanar polyhedra run
  // side by side, one entry per piece that left the child empty (a null polyhedron
  // where that piece has no such part), so that each piece is decided by its own face
  // in the mother's plane when it has one, else by points.
  struct NodeClassificationStruct {
    KIVDUXBSPTreeNode* m_Node = nullptr;
    KIVDUXBSPTreeNode* m_SpatialNode = nullptr;
    std::vector<KIVDUXBSPPieceOfOperand> m_Pieces;
    std::vector<KIVDUXBSPPolyhedron*> m_CoplanarPolyhedrons;  // counted
    char m_Side = 0;
    // Whether some other piece reaches the child: an intersection then never empties it.
    bool m_ReachedByOtherPiece = false;
    // The kind is only decided, not applied (runs of several pieces apply the kinds
    // once every child of the round was decided).
    bool m_DecideOnly = false;
    // A node whose region polygons probe the child instead of the mother's polygons:
    // the child itself when the mother's plane misses the mother's cell.
    KIVDUXBSPTreeNode* m_ProbeRegionNode = nullptr;
    void ReleaseCoplanarPolyhedrons();
    bool HasCoplanarPolyhedron() const;
    // Some piece leaves the child empty without a face in the mother's plane: it is
    // decided by points, which need the mother's sub-hyperplane or display.
    bool NeedsPointClassification() const;
  };
  // A mother whose two children may end as leaves of one kind, with its spatial node.
  struct SimplificationCandidate {
    KIVDUXBSPTreeNode* m_Mother = nullptr;
    KIVDUXBSPTreeNode* m_SpatialNode = nullptr;
  };

  // A kind decided for a child during a run of several pieces, applied after the descent.
  struct ChildDecision {
    NodeClassificationStruct m_Record;
    KIVDUXBSPTreeNode::MatterSide m_Kind = KIVDUXBSPTreeNode::OpenSide;
  };
  // A child whose decision needs the regions of its ancestors, which the parallel
  // descent does not write: decided between two levels, then descended.
  struct PostponedChild {
    NodeClassificationStruct m_Record;
    std::vector<KIVDUXBSPPieceOfOperand> m_Pieces;
    KIVDUXBSPTreeNode* m_SpatialNode = nullptr;
  };

  struct ReachTheLeavesResult_t {
    oneapi::tbb::concurrent_vector<BooleanStackElemStruct> m_LeavesToGrow;
    oneapi::tbb::concurrent_vector<NodeClassificationStruct> m_ChildrenToClassify;
    oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*> m_SpatialLeavesPassed;
    oneapi::tbb::concurrent_vector<ChildDecision> m_Decisions;
    oneapi::tbb::concurrent_vector<PostponedChild> m_Postponed;
    // Some child of a run of several pieces could not be decided.
    std::atomic<bool> m_UndecidedChild{false};
    ~ReachTheLeavesResult_t();
  };

  // ---- Display upkeep records ----
  // The journal of one polyhedron split, taken over from the split, with one counted
  // reference to every polygon it names; destroying it releases them.
  struct SplitJournalAsyncStr : KIVDUXBSPSplitJournal {
    SplitJournalAsyncStr() = default;
    explicit SplitJournalAsyncStr(KIVDUXBSPSplitJournal&& journal);
    ~SplitJournalAsyncStr();
    SplitJournalAsyncStr(const SplitJournalAsyncStr&) = delete;
    SplitJournalAsyncStr& operator=(const SplitJournalAsyncStr&) = delete;
  };
  struct UpdateVisuInNodeStr {
    KIVDUXBSPTreeNode* m_Node = nullptr;
    KIVDUXBSPTreeNode* m_SpatialNode = nullptr;
    KIVDUXBSPPolyhedron* m_OperandPolyhedron = nullptr;
    KIVDUXBSPPolyhedron* m_CoplanarPolyhedron = nullptr;
    KIVDUXBSPPolyhedron* m_NegativePart = nullptr;
    KIVDUXBSPPolyhedron* m_PositivePart = nullptr;
    KIVDUXBSPConvexity m_Convexity = KIVDUXBSPNotConvex;
    KIVDUXBSPTree* m_Tree = nullptr;
    // Set from several tasks at once: an atomic, false to true only.
    std::atomic<bool>* m_VisuModified = nullptr;
    IntersectionResult* m_IntersectionResult = nullptr;
    NodeSet* m_ImpactedSpatialLeaves = nullptr;
    NodeSet* m_ImpactedSpatialInnerNodes = nullptr;
  };
  // The asynchronous form holds one counted reference to each of its four polyhedra and
  // to its tree, and owns its journal: destroying the record releases all of them.
  struct UpdateVisuInNodeAsyncStr : UpdateVisuInNodeStr {
    SplitJournalAsyncStr* m_Journal = nullptr;
    UpdateVisuInNodeAsyncStr() = default;
    ~UpdateVisuInNodeAsyncStr();
    UpdateVisuInNodeAsyncStr(const UpdateVisuInNodeAsyncStr&) = delete;
    UpdateVisuInNodeAsyncStr& operator=(const UpdateVisuInNodeAsyncStr&) = delete;
  };

  KIVDUXErrorTypes RunBooleanOperation(unsigned char simplify, KIVDUXBSPPlaneSelector* selector);
  KIVDUXErrorTypes RunEntryPoint(KIVDUXBSPBooleanOperationType code, const char* timerName, const char* function,
                                 unsigned char simplify, KIVDUXBSPPlaneSelector* selector);
  void UpdateTreeOBB();
  // False when every leaf the pieces can reach already has the kind the operation gives.
  bool MayChangeTree() const;
  void EncloseSpatialPartitionInBox(const KIVMathOBB& box);
  void SimplifyPhase(const std::vector<SimplificationCandidate>& candidates);
  void RebuildImpactedSpatialSubtrees(const oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*>& spatialLeavesPassed);
  // The second operand as the first level of the descent, one element per node. An
  // element standing below another joins it: its pieces, cut to its node's cell, start
  // from the upper node with the upper element's. Convex pieces with several faces on
  // one plane are treated as not convex.
  std::vector<BooleanStackElemStruct> FirstDescentLevel();
  // The pieces of a union cut to the tree's box (those it does not contain).
  void CutPiecesToTheBox(std::vector<BooleanStackElemStruct>& level);
  KIVDUXErrorTypes DescendFrom(std::vector<BooleanStackElemStruct>&& level, ReachTheLeavesResult_t& result);
  void RecordDeferredError(KIVDUXErrorTypes err) {
    if (err != KIVDUXNoError) m_DeferredError = err;
  }
  void GatherImpactedSpatialLeaves();
  void ReleaseIntersectionResult();

  KIVDUXErrorTypes ReachTheLeaves(ReachTheLeavesResult_t& result);
  // One element of the descent; elements for the next level go to nextLevel, display
  // tasks to tasks.
  KIVDUXErrorTypes ProcessDescentElement(BooleanStackElemStruct& element, ReachTheLeavesResult_t& result,
                                         oneapi::tbb::concurrent_vector<BooleanStackElemStruct>& nextLevel,
                                         KIVDUXTaskGroup& tasks, std::mutex& tasksMutex);
  KIVDUXErrorTypes ProcessLeafElement(BooleanStackElemStruct& element, ReachTheLeavesResult_t& result);
  // The element's whole subtree, depth first; where both children receive enough of the
  // pieces to pay for a task, they go down side by side.
  void DescendSubtree(BooleanStackElemStruct&& element, ReachTheLeavesResult_t& result, KIVDUXTaskGroup& tasks,
                      std::mutex& tasksMutex);
  KIVDUXErrorTypes ClassifyNewLeaves(oneapi::tbb::concurrent_vector<NodeClassificationStruct>& records);
  // With postponed given, a child that needs its ancestors' regions is not decided:
  // postponed is set and the record is kept as it is.
  KIVDUXErrorTypes ClassifyChildNode(NodeClassificationStruct& record, KIVDUXBSPTreeNode::MatterSide& side,
                                     bool* postponed = nullptr);
  // Makes the record ready for a point classification (the mother's sub-hyperplane,
  // computed and stored when missing). skip is set when the child's cell is empty, or its
  // mother's: there is nothing to decide.
  KIVDUXErrorTypes PrepareProbes(NodeClassificationStruct& record, bool& skip);
  // The decision of one child in a run of several pieces; whether the child is still
  // to be descended.
  bool DecideChildOfSeveralPieces(NodeClassificationStruct& record, bool reached, ReachTheLeavesResult_t& result,
                                  bool* postponed);
  // Applies the kinds decided in a round of several pieces.
  void ApplyDecisions(oneapi::tbb::concurrent_vector<ChildDecision>& decisions);
  KIVDUXErrorTypes HandleEmptyNegPart(NodeClassificationStruct& record, KIVDUXBSPTree* tree,
                                      KIVDUXBSPTreeNode::MatterSide* side);
  KIVDUXErrorTypes HandleEmptyPosPart(NodeClassificationStruct& record, KIVDUXBSPTree* tree,
                                      KIVDUXBSPTreeNode::MatterSide* side);
  // The common body of the two handlers; childSide is -1 or +1.
  KIVDUXErrorTypes HandleEmptyPart(NodeClassificationStruct& record, KIVDUXBSPTree* tree,
                                   KIVDUXBSPTreeNode::MatterSide* side, char childSide, const char* function);
  KIVDUXErrorTypes DecideEmptyChildKind(NodeClassificationStruct& record, KIVDUXBSPTreeNode* child, char childSide,
                                        const char* function, KIVDUXBSPTreeNode::MatterSide& kind);
  KIVDUXErrorTypes ApplyEmptyChildKind(NodeClassificationStruct& record, KIVDUXBSPTreeNode* child,
                                       KIVDUXBSPTreeNode::MatterSide kind);
  void MakeLeaf(KIVDUXBSPTreeNode* child, KIVDUXBSPTreeNode::MatterSide kind);
  void AppendPolygonsToIntersectionResult(const KIVDUXBSPPolyhedron& polyhedron);
  void InsertImpactedSpatialNode(KIVDUXBSPTreeNode* node);
  // Leaves reached by several pieces grow from the first; the others come back in
  // leftovers, standing at the grown leaf.
  KIVDUXErrorTypes Blossoming(oneapi::tbb::concurrent_vector<BooleanStackElemStruct>& leaves,
                              KIVDUXBSPPlaneSelector* selector, std::vector<BooleanStackElemStruct>& leftovers);
  KIVDUXErrorTypes GrowLeaf(BooleanStackElemStruct& entry, KIVDUXBSPPlaneSelector* selector,
                            oneapi::tbb::concurrent_vector<BooleanStackElemStruct>& leftovers);
  KIVDUXErrorTypes GrowFromOnePiece(KIVDUXBSPTreeNode* leaf, const KIVDUXBSPPieceOfOperand& piece,
                                    KIVDUXBSPPlaneSelector* selector);

  // ---- Display upkeep ----
  KIVDUXErrorTypes UpdateVisuInNodeAsync(UpdateVisuInNodeAsyncStr* record);
  KIVDUXErrorTypes UpdateVisuInNode(UpdateVisuInNodeStr& record, SplitJournalAsyncStr& journal);
  KIVDUXErrorTypes UpdateExistingPV(const KIVDUXBSPPolyhedron& old, KIVDUXBSPPolyhedron& operand,
                                    KIVDUXBSPConvexity convexity, KIVDUXBSPPolyhedron* coplanar,
                                    KIVDUXBSPPolyhedron* negative, KIVDUXBSPPolyhedron* positive,
                                    SplitJournalAsyncStr& journal, KIVDUXBSPTree* tree, KIVDUXBSPPolyhedron*& result);
  KIVDUXErrorTypes AddNewPVInNode(KIVDUXBSPTreeNode& node, KIVDUXBSPPolyhedron& coplanar, KIVDUXBSPPolyhedron* old,
                                  KIVDUXBSPPolyhedron*& result);

  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  KIVDUXBSPBooleanOperationType m_OperationCode = static_cast<KIVDUXBSPBooleanOperationType>(0);
  KIVDUXBSPTree* m_BSP = nullptr;                 // not counted
  KIVDUXBSPTreeNode* m_StartNode = nullptr;      // not counted
  KIVDUXBSPTreeNode* m_ThirdNode = nullptr;      // stored only
  oneapi::tbb::concurrent_vector<DispatcherElem> m_SecondOperand;
  uint32_t m_NbPieces = 0;
  IntersectionResult m_IntersectionResult;       // one counted reference per entry
  NodeSet m_ImpactedSpatialLeaves;
  NodeSet m_ImpactedSpatialInnerNodes;
  oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*> m_ImpactedSpatialNodes;
  KIVDUXPerfo* m_PerfoSpy = nullptr;
  ClassificationCallBack* m_ClassificationCallback = nullptr;
  std::atomic<bool> m_TreeModified{false};
  std::atomic<bool> m_VisuModified{false};
  bool m_Debug = false;
  // Set while a descent runs without level barriers: leaves to grow keep their kind until
  // every display task, which reads the subtrees, has ended.
  bool m_DeferLeafMarks = false;
  bool m_NoOBBInclusionTest = false;
  bool m_ProtoPolyhedronBoolean = false;
  KIVDUXBSPVisuCallback* m_VisuCallback = nullptr;
  bool m_UpdateVisu = true;
  bool m_SecondOperandFlag = true;
  size_t m_RebuildNbSteps = 0;
  // Set when a run with several pieces switched the display upkeep off.
  bool m_UpdateVisuSwitchedOff = false;
  // Failures that skip one piece or one child without stopping the run: the run still
  // returns non-zero. Written by tasks.
  std::atomic<KIVDUXErrorTypes> m_DeferredError{KIVDUXNoError};
};
KIVDUX_EXPORTED_END
