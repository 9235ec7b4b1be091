#pragma once
// Independent truth for sequences of booleans of convex pieces: an exact point oracle
// (every plane equation evaluated in GMP rationals at the point's exact coordinates),
// the checks of a tree against it, and checks of a tree's display that hold for any
// plane (rotated pieces included).
#include "KIVDUXBSPBooleanOperationType.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXTestBoolean.h"
#include "KIVMathBox.h"
#include "KIVVORBSPSweepSpatialDispatcherElem.h"

#include <oneapi/tbb/concurrent_vector.h>

#include <string>
#include <vector>

class KIVDUXBSPVisuCallback;
class KIVDUXTestBooleanVisuListener;

// The solid box as outward planes.
KIVDUXTestBooleanConvex KIVDUXTestOracleBox(const KIVMathBox& box);
// The solid adds the planes of the cell of node, from the tree's root down (its cell in
// the tree, whatever the tree's box).
void KIVDUXTestOracleAddCellOf(const KIVDUXBSPTreeNode* node, KIVDUXTestBooleanConvex& solid);
// An axis-aligned box whose every face is cut into cells x cells rectangles on one
// plane: convex, but with several polygons per face plane. Count 0: the caller holds it.
KIVDUXBSPPolyhedron* KIVDUXTestOracleSplitFaceBox(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box, int cells);

class KIVDUXTestBooleanOracle {
public:
  // The stock: matter in box (only points of box are ever asked).
  explicit KIVDUXTestBooleanOracle(const KIVMathBox& box);
  // One boolean whose operand is the union of the pieces.
  void Apply(KIVDUXBSPBooleanOperationType operation, const std::vector<KIVDUXTestBooleanConvex>& pieces);
  // 1 inside, -1 outside, 0 on some plane of the sequence (the point decides nothing).
  int Side(const KIVMathPoint& p) const;
  // The exact volume, when every plane is axis-aligned (ok false otherwise).
  double AxisAlignedVolume(bool& ok) const;
  const KIVMathBox& Box() const { return m_Box; }

private:
  struct Step {
    KIVDUXBSPBooleanOperationType operation;
    std::vector<KIVDUXTestBooleanConvex> pieces;
  };
  KIVMathBox m_Box;
  std::vector<Step> m_Steps;
};

// What is wrong with the tree against the oracle at count points of the oracle's box
// drawn with the seed (at most a few mismatches are described); empty when all agree.
// With volume given, the tree's volume is also compared with the oracle's estimate from
// the same points (within four standard deviations of the estimate).
std::vector<std::string> KIVDUXTestOracleCompare(const KIVDUXBSPTree& tree, const KIVDUXTestBooleanOracle& oracle,
                                                 int count, unsigned seed, const double* volume = nullptr);

// What is wrong with the tree's display: polygons pointing inwards, a kept area other
// than that of a display computed from scratch, with closed an open surface (the volume
// its polygons enclose, measured about two far apart points, differs from the tree's;
// a tree without its box's faces as nodes, such as a bare spatial partition, shows none
// of them), and, with a listener, events that do not lead to the kept polygons.
std::vector<std::string> KIVDUXTestOracleDisplayProblems(KIVDUXBSPTree& tree, KIVDUXTestBooleanVisuListener* listener,
                                                         bool closed);

// A stock of matter with its display computed (the listener, when given, is shown it):
// the box tree, with its inner cell cut into spatial cells by the longest-side partition
// when partitioned is set (as the stock builds it).
KIVDUXScopedRef<KIVDUXBSPTree> KIVDUXTestOracleStock(KIVDUXBSPObjectFactory* factory, const KIVMathBox& box,
                                                     bool partitioned, KIVDUXTestBooleanVisuListener* listener);

// One boolean of the tree with the elements, as the stock runs it (the tree's box is not
// grown, the display upkeep is on, the listener told); a display left stale by a run
// of several pieces is then recomputed, the listener told as well.
KIVDUXErrorTypes KIVDUXTestOracleRun(KIVDUXBSPTree& tree, KIVDUXBSPBooleanOperationType operation,
                                     oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem> elements,
                                     KIVDUXBSPVisuCallback* listener);
// One element of pieces standing at node (null: the start node); each piece is held by
// the element.
KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem KIVDUXTestOracleElement(
    KIVDUXBSPTreeNode* node, const std::vector<KIVDUXBSPPolyhedron*>& pieces, bool convex = true);

// The tree's structure and kinds as text (planes by their equations), to compare trees.
std::string KIVDUXTestOracleSignature(const KIVDUXBSPTree& tree);
