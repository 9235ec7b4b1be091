#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestBooleanOracle.h"
#include "KIVDUXTestBooleanVisuBoxGrid.h"
#include "KIVDUXTestBooleanVisuListener.h"
#include "KIVDUXTestBooleanVisuStock.h"
#include "KIVDUXTestBooleanVisuSurface.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestOperand.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVMathOBB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

const KIVMathBox kStock(0, 0, 0, 10, 10, 10);

struct RandomStep {
  KIVDUXBSPBooleanOperationType operation;
  KIVMathBox box;
};

// Each bound one of the values, low below high on every axis.
template <size_t N> void DrawBounds(std::mt19937& random, const double (&values)[N], double lo[3], double hi[3]) {
  std::uniform_int_distribution<int> pick(0, static_cast<int>(N) - 1);
  for (int axis = 0; axis < 3; ++axis) {
    int a = pick(random), b = pick(random);
    while (a == b) b = pick(random);
    lo[axis] = values[std::min(a, b)];
    hi[axis] = values[std::max(a, b)];
  }
}

// Box bounds drawn from few values, the stock's among them, so that faces and edges of
// the pieces and of the stock coincide often.
std::vector<RandomStep> DrawSequence(unsigned seed, int count) {
  static const double kValues[] = {-1, 0, 2, 3, 5, 6, 8, 10, 11};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> kind(0, 9);
  std::vector<RandomStep> steps;
  while (static_cast<int>(steps.size()) < count) {
    double lo[3], hi[3];
    DrawBounds(random, kValues, lo, hi);
    const int drawn = kind(random);
    if (drawn == 9) {
      // A wide box, so that an intersection leaves something to look at.
      for (int axis = 0; axis < 3; ++axis) {
        lo[axis] = std::min(lo[axis], 2.0);
        hi[axis] = std::max(hi[axis], 8.0);
      }
    }
    const KIVDUXBSPBooleanOperationType operation =
        drawn == 9 ? KIVDUXBSPBooleanIntersection : drawn < 5 ? KIVDUXBSPBooleanDifference : KIVDUXBSPBooleanUnion;
    steps.push_back({operation, KIVMathBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2])});
  }
  return steps;
}


class BooleanVisuRandomTest : public ::testing::TestWithParam<bool> {
protected:
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();
};
}  // namespace

// Unions, differences and a few intersections of boxes. After every boolean the kept
// display is a closed outward surface with the faces of the independent grid, the same
// as a display computed from scratch, and the listener's events lead to it.
TEST_P(BooleanVisuRandomTest, BoxSequencesKeepAClosedDisplay) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  for (unsigned seed : {11u, 12u, 13u, 14u, 15u}) {
    const std::vector<RandomStep> steps = DrawSequence(seed, 16);
    std::vector<KIVMathBox> boxes{kStock};
    for (const RandomStep& step : steps) boxes.push_back(step.box);
    KIVDUXTestBooleanVisuBoxGrid grid(boxes);
    grid.Unite(kStock);
    KIVDUXTestBooleanVisuListener listener;
    TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, &listener);
    for (size_t s = 0; s < steps.size(); ++s) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(s + 1));
      grid.Apply(steps[s].operation, steps[s].box);
      ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, steps[s].box, steps[s].operation, &listener), KIVDUXNoError);
      const std::vector<std::string> problems = KIVDUXTestBooleanVisuCheck(*tree, grid.Faces(), &listener);
      for (const std::string& problem : problems) ADD_FAILURE() << problem;
      if (!problems.empty()) return;
    }
  }
}

// A stock cut into spatial cells shows no face of its own; cavities drawn inside it, many
// of them with faces in the partition planes (matter on both sides), are kept closed.
TEST_P(BooleanVisuRandomTest, CavitiesInAPartitionedStock) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  static const double kInside[] = {1, 2, 3, 5, 6, 8, 9};
  std::mt19937 random(21);
  std::vector<RandomStep> steps;
  for (int k = 0; k < 12; ++k) {
    double lo[3], hi[3];
    DrawBounds(random, kInside, lo, hi);
    steps.push_back({k % 4 == 3 ? KIVDUXBSPBooleanUnion : KIVDUXBSPBooleanDifference,
                     KIVMathBox(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2])});
  }
  std::vector<KIVMathBox> boxes{kStock};
  for (const RandomStep& step : steps) boxes.push_back(step.box);
  KIVDUXTestBooleanVisuBoxGrid grid(boxes);
  grid.Unite(kStock);
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestBooleanPartitionedStock(m_Factory.get(), kStock, 0.25);
  ASSERT_TRUE(tree);
  for (size_t s = 0; s < steps.size(); ++s) {
    SCOPED_TRACE("step " + std::to_string(s + 1));
    grid.Apply(steps[s].operation, steps[s].box);
    ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, steps[s].box, steps[s].operation, &listener), KIVDUXNoError);
    // The stock's own faces are no node's plane: only the cavities show.
    KIVDUXTestBooleanVisuFaces truth = grid.Faces();
    for (int axis = 0; axis < 3; ++axis) {
      truth.erase({axis, mpq_class(kStock.low[axis]), -1});
      truth.erase({axis, mpq_class(kStock.high[axis]), 1});
    }
    const std::vector<std::string> problems = KIVDUXTestBooleanVisuCheck(*tree, truth, &listener);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
    if (!problems.empty()) return;
  }
}

// A piece given as not convex: the old display is classified against the piece's own tree.
TEST_P(BooleanVisuRandomTest, NonConvexPieceAtACorner) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  const KIVMathBox parts[] = {KIVMathBox(0, 0, 0, 2, 1, 1), KIVMathBox(0, 1, 0, 1, 2, 1)};
  KIVDUXTestBooleanVisuBoxGrid grid({kStock, parts[0], parts[1]});
  grid.Unite(kStock);
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, &listener);
  PolyhedronRef shape = PolyhedronRef::Adopt(KIVDUXTestOperandLShape(m_Factory.get()));
  for (KIVDUXBSPBooleanOperationType operation : {KIVDUXBSPBooleanDifference, KIVDUXBSPBooleanUnion}) {
    SCOPED_TRACE(operation == KIVDUXBSPBooleanUnion ? "union" : "difference");
    for (const KIVMathBox& part : parts) grid.Apply(operation, part);
    ASSERT_EQ(KIVDUXTestBooleanVisuRun(*tree, shape.Get(), false, operation, &listener), KIVDUXNoError);
    EXPECT_EQ(KIVDUXTestBooleanVisuKeptSurface(*tree).area, 600);
    for (const std::string& problem : KIVDUXTestBooleanVisuCheck(*tree, grid.Faces(), &listener))
      ADD_FAILURE() << problem;
  }
}

// Pieces on planes of no axis: the kept area against the analytic one and against a
// display computed from scratch.
TEST_P(BooleanVisuRandomTest, RotatedPieces) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, nullptr);
  const double c = std::cos(0.4), s = std::sin(0.4);
  const KIVMathVector turned[3] = {KIVMathVector(c, s, 0), KIVMathVector(-s, c, 0), KIVMathVector(0, 0, 1)};
  const KIVMathVector tilted[3] = {KIVMathVector(1, 0, 0), KIVMathVector(0, c, s), KIVMathVector(0, -s, c)};
  const double half[3] = {2, 1, 1};
  struct Case {
    KIVDUXBSPBooleanOperationType operation;
    KIVMathOBB box;
    double area;  // 0: compared with the recomputed display only
  };
  const Case cases[] = {
      // Wholly inside: a cavity of surface 2 (8 + 8 + 4).
      {KIVDUXBSPBooleanDifference, KIVMathOBB(KIVMathPoint(5, 5, 5), turned, half), 640},
      {KIVDUXBSPBooleanUnion, KIVMathOBB(KIVMathPoint(5, 5, 10), tilted, half), 0},
      {KIVDUXBSPBooleanDifference, KIVMathOBB(KIVMathPoint(1, 8, 5), turned, half), 0},
  };
  for (const Case& step : cases) {
    PolyhedronRef piece = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(step.box, m_Factory.get()));
    ASSERT_EQ(KIVDUXTestBooleanVisuRun(*tree, piece.Get(), true, step.operation, nullptr), KIVDUXNoError);
    const double kept = KIVDUXTestOracleInnerDisplayArea(*tree);
    const double recomputed = KIVDUXTestOracleInnerDisplayArea(*KIVDUXTestBooleanVisuRecomputedCopy(*tree));
    EXPECT_NEAR(kept, recomputed, 1e-9 * recomputed);
    if (step.area) {
      EXPECT_NEAR(kept, step.area, 1e-9 * step.area);
    }
    int nbPolygons = 0, inward = 0;
    KIVDUXTestRegionDisplayArea(*tree, nbPolygons, inward);
    EXPECT_EQ(inward, 0);
  }
}

// Random unions and differences of boxes turned off every axis (their planes exact with
// integer coefficients): after each the kept area is that of a display computed from
// scratch, and every kept polygon points outwards.
TEST_P(BooleanVisuRandomTest, RotatedBoxSequence) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, nullptr);
  std::mt19937 random(31);
  std::uniform_int_distribution<int> centre(2, 8), half(1, 3), kind(0, 2);
  for (int step = 0; step < 10; ++step) {
    SCOPED_TRACE("step " + std::to_string(step + 1));
    const KIVDUXTestBooleanConvex box = KIVDUXTestBooleanRotatedBox(
        {centre(random), centre(random), centre(random)}, {half(random), half(random), half(random)});
    PolyhedronRef piece = PolyhedronRef::Adopt(box.Build());
    ASSERT_TRUE(piece);
    const KIVDUXBSPBooleanOperationType operation =
        kind(random) == 0 ? KIVDUXBSPBooleanUnion : KIVDUXBSPBooleanDifference;
    ASSERT_EQ(KIVDUXTestBooleanVisuRun(*tree, piece.Get(), true, operation, nullptr), KIVDUXNoError);
    const double kept = KIVDUXTestOracleInnerDisplayArea(*tree);
    const double recomputed = KIVDUXTestOracleInnerDisplayArea(*KIVDUXTestBooleanVisuRecomputedCopy(*tree));
    EXPECT_NEAR(kept, recomputed, 1e-9 * recomputed);
    int nbPolygons = 0, inward = 0;
    KIVDUXTestRegionDisplayArea(*tree, nbPolygons, inward);
    EXPECT_EQ(inward, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, BooleanVisuRandomTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Serial" : "Parallel"; });
