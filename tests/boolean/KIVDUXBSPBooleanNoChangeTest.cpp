#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestBooleanOracle.h"
#include "KIVDUXTestBooleanVisuListener.h"
#include "KIVDUXTestBooleanVisuSurface.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestOperand.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

// A boolean that can tell beforehand that it changes nothing stops early. The pieces
// below reach a cell of the kind they change only through an edge or a face, never with
// a vertex: each run is compared with the same run going down the tree, and with the
// exact point oracle.
namespace {
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

const KIVMathBox kStock(0, 0, 0, 10, 10, 10);

// A piece and the convex solids whose union it is (for the oracle).
struct Piece {
  PolyhedronRef polyhedron;
  std::vector<KIVDUXTestBooleanConvex> solids;
  bool convex = true;
};
typedef std::function<Piece(KIVDUXBSPObjectFactory*)> PieceMaker;

PieceMaker Box(const KIVMathBox& box) {
  return [box](KIVDUXBSPObjectFactory* factory) {
    return Piece{PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(box), factory)), {KIVDUXTestOracleBox(box)}};
  };
}
PieceMaker SplitFaceBox(const KIVMathBox& box, int cells) {
  return [box, cells](KIVDUXBSPObjectFactory* factory) {
    return Piece{PolyhedronRef::Adopt(KIVDUXTestOracleSplitFaceBox(factory, box, cells)), {KIVDUXTestOracleBox(box)}};
  };
}
PieceMaker Solid(const KIVDUXTestBooleanConvex& solid) {
  return [solid](KIVDUXBSPObjectFactory*) { return Piece{PolyhedronRef::Adopt(solid.Build()), {solid}}; };
}
// The L-shaped prism [0,2]x[0,1]x[0,1] + [0,1]x[1,2]x[0,1], not convex.
PieceMaker LShape() {
  return [](KIVDUXBSPObjectFactory* factory) {
    return Piece{PolyhedronRef::Adopt(KIVDUXTestOperandLShape(factory)),
                 {KIVDUXTestOracleBox(KIVMathBox(0, 0, 0, 2, 1, 1)), KIVDUXTestOracleBox(KIVMathBox(0, 1, 0, 1, 2, 1))},
                 false};
  };
}


// The L-shaped prism [x0,x2]x[y0,y1] + [x0,x1]x[y1,y2] over [z0,z1], not convex, as ten
// outward rectangles.
PieceMaker LPrism(double x0, double x1, double x2, double y0, double y1, double y2, double z0, double z1) {
  return [=](KIVDUXBSPObjectFactory* factory) {
    struct Face {
      int axis;
      double value;
      int outward;
      double u0, u1, w0, w1;
    };
    const Face faces[] = {
        {2, z0, -1, x0, x2, y0, y1}, {2, z0, -1, x0, x1, y1, y2}, {2, z1, 1, x0, x2, y0, y1}, {2, z1, 1, x0, x1, y1, y2},
        {0, x0, -1, y0, y2, z0, z1}, {0, x2, 1, y0, y1, z0, z1},  {0, x1, 1, y1, y2, z0, z1},  // u = y, w = z
        {1, y0, -1, z0, z1, x0, x2}, {1, y1, 1, z0, z1, x1, x2},  {1, y2, 1, z0, z1, x0, x1},  // u = z, w = x
    };
    PolyhedronRef polyhedron = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
    for (const Face& f : faces) {
      KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
          KIVDUXTestOperandAxisRectangle(factory, f.axis, f.value, f.outward, f.u0, f.u1, f.w0, f.w1));
      polyhedron->AddAPolygon(polygon.Get(), 1);
    }
    return Piece{std::move(polyhedron),
                 {KIVDUXTestOracleBox(KIVMathBox(x0, y0, z0, x2, y1, z1)), KIVDUXTestOracleBox(KIVMathBox(x0, y1, z0, x1, y2, z1))},
                 false};
  };
}

// A thin prism of square section 0.4 about the segment from (2, 8, 5) to (8, 2, 5).
KIVDUXTestBooleanConvex DiagonalNeedle() {
  KIVDUXTestBooleanConvex solid;
  solid.planes = {{5, 5, 0, -51}, {-5, -5, 0, 49}, {0, 0, 5, -26}, {0, 0, -5, 24}, {1, -1, 0, -6}, {-1, 1, 0, -6}};
  return solid;
}

struct Step {
  KIVDUXBSPBooleanOperationType operation;
  std::vector<PieceMaker> pieces;
  // Pieces of a second element standing at a node below the root (applied within its cell).
  std::vector<PieceMaker> nested = {};
  KIVDUXBSPTreeNode* nestedNode = nullptr;
};

const KIVDUXBSPBooleanOperationType kUnion = KIVDUXBSPBooleanUnion;
const KIVDUXBSPBooleanOperationType kDifference = KIVDUXBSPBooleanDifference;

// Runs the step on the tree (one element of all its pieces) and records it in the oracle.
KIVDUXErrorTypes RunStep(KIVDUXBSPTree& tree, KIVDUXTestBooleanOracle& oracle, const Step& step,
                         KIVDUXTestBooleanVisuListener* listener) {
  std::vector<Piece> pieces;
  std::vector<KIVDUXBSPPolyhedron*> polyhedra;
  std::vector<KIVDUXTestBooleanConvex> solids;
  bool convex = true;
  for (const PieceMaker& make : step.pieces) {
    pieces.push_back(make(tree.GetFactory()));
    polyhedra.push_back(pieces.back().polyhedron.Get());
    convex = convex && pieces.back().convex;
    for (const KIVDUXTestBooleanConvex& solid : pieces.back().solids) solids.push_back(solid);
  }
  std::vector<KIVDUXBSPPolyhedron*> nested;
  bool nestedConvex = true;
  for (const PieceMaker& make : step.nested) {
    pieces.push_back(make(tree.GetFactory()));
    nested.push_back(pieces.back().polyhedron.Get());
    nestedConvex = nestedConvex && pieces.back().convex;
    for (KIVDUXTestBooleanConvex solid : pieces.back().solids) {
      KIVDUXTestOracleAddCellOf(step.nestedNode, solid);
      solids.push_back(solid);
    }
  }
  oracle.Apply(step.operation, solids);
  oneapi::tbb::concurrent_vector<KIVVORBSPSweepSpatialDispatcherNS::DispatcherElem> elements;
  elements.push_back(KIVDUXTestOracleElement(nullptr, polyhedra, convex));
  if (!nested.empty()) elements.push_back(KIVDUXTestOracleElement(step.nestedNode, nested, nestedConvex));
  KIVPYXScopedRecording quiet;
  return KIVDUXTestOracleRun(tree, step.operation, std::move(elements), listener);
}

double Volume(const KIVDUXBSPTree& tree) {
  bool ok = false;
  const double volume = KIVDUXTestBooleanVolume(*KIVDUXTestBooleanVisuRecomputedCopy(tree), ok);
  EXPECT_TRUE(ok);
  return volume;
}

// Restores the early stop however the test ends.
struct ShortcutScope {
  explicit ShortcutScope(bool on) { KIVDUXBSPBooleanOperator::SetNoChangeShortcut(on); }
  ~ShortcutScope() { KIVDUXBSPBooleanOperator::SetNoChangeShortcut(true); }
};

struct Outcome {
  double before = 0, after = 0;
  std::string treeBefore, treeAfter;
};

// The steps on a fresh stock; the volumes before and after the last one.
Outcome Play(KIVDUXBSPObjectFactory* factory, const std::vector<Step>& steps, bool partitioned, bool shortcut,
             KIVDUXTestBooleanOracle& oracle) {
  ShortcutScope scope(shortcut);
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestOracleStock(factory, kStock, partitioned, &listener);
  Outcome outcome;
  if (!tree) {
    ADD_FAILURE() << "no stock";
    return outcome;
  }
  for (size_t k = 0; k < steps.size(); ++k) {
    if (k + 1 == steps.size()) {
      outcome.before = Volume(*tree);
      outcome.treeBefore = KIVDUXTestOracleSignature(*tree);
    }
    EXPECT_EQ(RunStep(*tree, oracle, steps[k], &listener), KIVDUXNoError) << "step " << k + 1;
  }
  outcome.after = Volume(*tree);
  outcome.treeAfter = KIVDUXTestOracleSignature(*tree);
  for (const std::string& problem : KIVDUXTestOracleCompare(*tree, oracle, 3000, 17)) ADD_FAILURE() << problem;
  const bool closed = !tree->GetRootNode()->IsSpartialPartitionNode();
  for (const std::string& problem : KIVDUXTestOracleDisplayProblems(*tree, &listener, closed)) ADD_FAILURE() << problem;
  bool axisAligned = false;
  const double expected = oracle.AxisAlignedVolume(axisAligned);
  if (axisAligned) {
    EXPECT_NEAR(outcome.after, expected, 1e-9 * expected);
  }
  return outcome;
}
}  // namespace

TEST(BooleanNoChange, PiecesReachingACellWithoutAVertexInIt) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  // Matter: a small island [4.5, 5.5]^3 in a cavity [2, 8]^3. Void: the same as a hole
  // in the matter.
  const std::vector<Step> island = {{kDifference, {Box(KIVMathBox(2, 2, 2, 8, 8, 8))}},
                                    {kUnion, {Box(KIVMathBox(4.5, 4.5, 4.5, 5.5, 5.5, 5.5))}}};
  const std::vector<Step> hole = {{kDifference, {Box(KIVMathBox(4.5, 4.5, 4.5, 5.5, 5.5, 5.5))}}};
  // An L-shaped cavity (arms along y at x in [1, 3] and along x at y in [1, 3]) and an
  // L-shaped matter (the quadrant x, y > 3 removed): the diagonal needle joins the two
  // arms through the corner between them.
  const std::vector<Step> cavityL = {{kDifference, {Box(KIVMathBox(1, 1, 4, 3, 9, 6))}},
                                     {kDifference, {Box(KIVMathBox(1, 1, 4, 9, 3, 6))}}};
  const std::vector<Step> matterL = {{kDifference, {Box(KIVMathBox(3, 3, 0, 10, 10, 10))}}};
  // An island inside the arm of the L-shaped piece at the stock's corner, in a cavity.
  const std::vector<Step> cornerIsland = {{kDifference, {Box(KIVMathBox(0, 0, 0, 3, 3, 2))}},
                                          {kUnion, {Box(KIVMathBox(1.2, 0.2, 0.2, 1.8, 0.8, 0.8))}}};
  const std::vector<Step> cornerHole = {{kDifference, {Box(KIVMathBox(1.2, 0.2, 0.2, 1.8, 0.8, 0.8))}}};
  // The same boxes turned: rotated slab, long beam, big cube.
  // Every vertex in the cavity: the slab and the beam cross the island, the cube holds it.
  const KIVDUXTestBooleanConvex rotatedSlab = KIVDUXTestBooleanRotatedBoxOfSizes({5, 5, 5}, {2, 2, 0.1});
  // (Off the centre: through the centre its edges would cross the island's edges.)
  const KIVDUXTestBooleanConvex rotatedBeam = KIVDUXTestBooleanRotatedBoxOfSizes({5.05, 4.9, 5.1}, {0.1, 0.1, 3});
  const KIVDUXTestBooleanConvex rotatedCube = KIVDUXTestBooleanRotatedBoxOfSizes({5, 5, 5}, {1.5, 1.5, 1.5});

  const struct {
    const char* name;
    std::vector<Step> setup;
    Step attack;
    bool changes;
  } cases[] = {
      {"thin slab across the island", island, {kDifference, {Box(KIVMathBox(3, 3, 4.9, 7, 7, 5.1))}}, true},
      {"needle through the island", island, {kDifference, {Box(KIVMathBox(2.5, 4.9, 4.9, 7.5, 5.1, 5.1))}}, true},
      {"cube around the island", island, {kDifference, {Box(KIVMathBox(3, 3, 3, 7, 7, 7))}}, true},
      {"split-face slab (600 polygons)", island, {kDifference, {SplitFaceBox(KIVMathBox(3, 3, 4.9, 7, 7, 5.1), 10)}}, true},
      {"slab, needle and cube together", island,
       {kDifference, {Box(KIVMathBox(3, 3, 2.5, 7, 7, 2.7)), Box(KIVMathBox(2.5, 4.9, 4.9, 7.5, 5.1, 5.1))}}, true},
      {"rotated slab across the island", island, {kDifference, {Solid(rotatedSlab)}}, true},
      {"rotated beam through the island", island, {kDifference, {Solid(rotatedBeam)}}, true},
      {"rotated cube around the island", island, {kDifference, {Solid(rotatedCube)}}, true},
      {"box on the island's face", island, {kDifference, {Box(KIVMathBox(5.5, 3, 3, 7, 7, 7))}}, false},
      {"box in the cavity only", island, {kDifference, {Box(KIVMathBox(6, 6, 6, 7.5, 7.5, 7.5))}}, false},
      // Pieces large enough for their vertices to be gathered and placed by several threads.
      {"split-face box in the cavity only (1,176 polygons)", island,
       {kDifference, {SplitFaceBox(KIVMathBox(6, 6, 6, 7.5, 7.5, 7.5), 14)}}, false},
      {"split-face slab across the island (1,176 polygons)", island,
       {kDifference, {SplitFaceBox(KIVMathBox(3, 3, 4.9, 7, 7, 5.1), 14)}}, true},
      {"thin slab across the hole", hole, {kUnion, {Box(KIVMathBox(3, 3, 4.9, 7, 7, 5.1))}}, true},
      {"needle through the hole", hole, {kUnion, {Box(KIVMathBox(2.5, 4.9, 4.9, 7.5, 5.1, 5.1))}}, true},
      {"cube around the hole", hole, {kUnion, {Box(KIVMathBox(3, 3, 3, 7, 7, 7))}}, true},
      {"split-face cube around the hole", hole, {kUnion, {SplitFaceBox(KIVMathBox(3, 3, 3, 7, 7, 7), 10)}}, true},
      {"rotated slab across the hole", hole, {kUnion, {Solid(rotatedSlab)}}, true},
      {"rotated beam through the hole", hole, {kUnion, {Solid(rotatedBeam)}}, true},
      {"box on the hole's face", hole, {kUnion, {Box(KIVMathBox(3, 3, 5.5, 7, 7, 7))}}, false},
      {"needle between the cavity's arms", cavityL, {kDifference, {Solid(DiagonalNeedle())}}, true},
      {"needle between the matter's arms", matterL, {kUnion, {Solid(DiagonalNeedle())}}, true},
      {"L-shaped piece around an island", cornerIsland, {kDifference, {LShape()}}, true},
      {"L-shaped piece around a hole", cornerHole, {kUnion, {LShape()}}, true},
  };
  for (const auto& c : cases) {
    std::vector<Step> steps = c.setup;
    steps.push_back(c.attack);
#ifdef DUX_TEST_SANITIZED
    // Ten times slower there: the box stock alone.
    for (bool partitioned : {false}) {
#else
    for (bool partitioned : {false, true}) {
#endif
      SCOPED_TRACE(std::string(c.name) + (partitioned ? ", partitioned stock" : ", box stock"));
      KIVDUXTestBooleanOracle withShortcut(kStock), without(kStock);
      const Outcome a = Play(factory.get(), steps, partitioned, true, withShortcut);
      const Outcome b = Play(factory.get(), steps, partitioned, false, without);
      EXPECT_NEAR(a.after, b.after, 1e-9 * b.after);
      if (c.changes) {
        EXPECT_GT(std::fabs(a.after - a.before), 1e-3);
      } else {
        // Stopped before the descent: not a node was split.
        EXPECT_NEAR(a.after, a.before, 1e-9 * a.before);
        EXPECT_TRUE(a.treeAfter == a.treeBefore);
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Random small pieces, many of them meeting only what they leave as it is, on a carved
// stock: the volume after each boolean is that of the same run going down the tree, and
// the matter is the oracle's. (The display is not checked here: on this grid the edges of
// rotated pieces often cross the cells' edges, where the display keeps polygons of no area.)
TEST(BooleanNoChange, RandomSequencesMatchTheFullRun) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
#ifdef DUX_TEST_SANITIZED
  int length = 10;
#else
  int length = 30;
#endif
  // DUX_TEST_RANDOM_SEED and DUX_TEST_RANDOM_BOOLEANS draw other and longer sequences.
  const char* seedText = std::getenv("DUX_TEST_RANDOM_SEED");
  const char* lengthText = std::getenv("DUX_TEST_RANDOM_BOOLEANS");
  const unsigned first = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 7u;
  if (lengthText) length = std::max(1, std::atoi(lengthText));
  for (unsigned seed : {first, first + 1}) {
    for (bool partitioned : {false, true}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + (partitioned ? ", partitioned stock" : ", box stock"));
      std::mt19937 random(seed);
      std::uniform_int_distribution<int> cell(0, 19), kind(0, 9), count(1, 3);
      std::uniform_real_distribution<double> size(0.05, 3.0);
      KIVDUXTestBooleanVisuListener listener[2];
      TreeRef trees[2] = {KIVDUXTestOracleStock(factory.get(), kStock, partitioned, &listener[0]),
                          KIVDUXTestOracleStock(factory.get(), kStock, partitioned, &listener[1])};
      KIVDUXTestBooleanOracle oracles[2] = {KIVDUXTestBooleanOracle(kStock), KIVDUXTestBooleanOracle(kStock)};
      ASSERT_TRUE(trees[0] && trees[1]);
      for (int k = 0; k < length; ++k) {
        SCOPED_TRACE("step " + std::to_string(k + 1));
        // Coordinates on a grid of halves so that faces often meet; thin and long boxes.
        Step step{kind(random) < 5 ? kDifference : kUnion, {}};
        const int pieces = kind(random) < 7 ? 1 : count(random) + 1;
        for (int p = 0; p < pieces; ++p) {
          double lo[3], hi[3];
          for (int a = 0; a < 3; ++a) {
            lo[a] = 0.5 * cell(random);
            hi[a] = lo[a] + (kind(random) < 3 ? 0.1 : std::round(2 * size(random)) / 2 + 0.5);
          }
          const KIVMathBox box(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
          const int drawn = kind(random);
          if (drawn == 0) {
            step.pieces.push_back(SplitFaceBox(box, 2));
          } else if (drawn == 1) {
            const std::array<double, 3> centre{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
            const std::array<double, 3> half{(hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2};
            step.pieces.push_back(Solid(KIVDUXTestBooleanRotatedBoxOfSizes(centre, half)));
          } else {
            step.pieces.push_back(Box(box));
          }
        }
        double volumes[2];
        for (int road = 0; road < 2; ++road) {
          ShortcutScope scope(road == 0);
          ASSERT_EQ(RunStep(*trees[road], oracles[road], step, &listener[road]), KIVDUXNoError);
          volumes[road] = Volume(*trees[road]);
        }
        ASSERT_NEAR(volumes[0], volumes[1], 1e-9 * volumes[1]);
      }
      for (const std::string& problem : KIVDUXTestOracleCompare(*trees[0], oracles[0], 5000, seed)) ADD_FAILURE() << problem;
    }
  }
}

// Sequences mixing L-shaped prisms (not convex), boxes, boxes with split faces and
// rotated boxes, one or several to an operand, now and then an element below the first
// one, on a plain and a partitioned stock: every
// run returns 0, the matter is the oracle's and the display closed and equal to a
// recomputation, on the serial and the parallel road alike.
TEST(BooleanNoChange, RandomSequencesWithNonConvexPieces) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
#ifdef DUX_TEST_SANITIZED
  int length = 8;
#else
  int length = 24;
#endif
  const char* seedText = std::getenv("DUX_TEST_RANDOM_SEED");
  const char* lengthText = std::getenv("DUX_TEST_RANDOM_BOOLEANS");
  const unsigned seed = seedText ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10)) : 31u;
  if (lengthText) length = std::max(1, std::atoi(lengthText));
  static const double kValues[] = {-1, 0, 1.5, 3, 4.25, 5, 6.5, 8, 10, 11};
  for (bool partitioned : {false, true}) {
    std::string signatures[2];
    for (int road = 0; road < 2; ++road) {
      SCOPED_TRACE(std::string(road ? "serial" : "parallel") + (partitioned ? ", partitioned stock" : ", box stock"));
      KIVDUXTestConvSerialSwitch serial(road == 1);
      std::mt19937 random(seed);
      std::uniform_int_distribution<int> pick(0, 9), kind(0, 9), count(1, 3), centre(2, 8), half(1, 2);
      KIVDUXTestBooleanVisuListener listener;
      TreeRef tree = KIVDUXTestOracleStock(factory.get(), kStock, partitioned, &listener);
      ASSERT_TRUE(tree);
      KIVDUXTestBooleanOracle oracle(kStock);
      auto sorted = [&](int n) {
        std::vector<double> values;
        while (static_cast<int>(values.size()) < n) {
          const double v = kValues[pick(random)];
          if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
        }
        std::sort(values.begin(), values.end());
        return values;
      };
      for (int k = 0; k < length; ++k) {
        SCOPED_TRACE("step " + std::to_string(k + 1));
        const int drawnOperation = kind(random);
        Step step{drawnOperation < 2 ? KIVDUXBSPBooleanIntersection : drawnOperation < 6 ? kDifference : kUnion, {}};
        const int pieces = kind(random) < 6 ? 1 : count(random) + 1;
        for (int p = 0; p < pieces; ++p) {
          const int drawn = kind(random);
          if (step.operation == KIVDUXBSPBooleanIntersection && p == 0) {
            // Wide, so that something is left.
            step.pieces.push_back(Box(KIVMathBox(-1, -1, -1, 11, 11, 6.5 + 4.5 * (drawn % 2))));
          } else if (drawn < 5) {
            const std::vector<double> x = sorted(3), y = sorted(3), z = sorted(2);
            step.pieces.push_back(LPrism(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1]));
          } else if (drawn < 7) {
            const std::vector<double> x = sorted(2), y = sorted(2), z = sorted(2);
            step.pieces.push_back(Box(KIVMathBox(x[0], y[0], z[0], x[1], y[1], z[1])));
          } else if (drawn == 7) {
            const std::vector<double> x = sorted(2), y = sorted(2), z = sorted(2);
            step.pieces.push_back(SplitFaceBox(KIVMathBox(x[0], y[0], z[0], x[1], y[1], z[1]), 2));
          } else {
            step.pieces.push_back(Solid(KIVDUXTestBooleanRotatedBox({centre(random), centre(random), centre(random)},
                                                                    {half(random), half(random), half(random)})));
          }
        }
        // Now and then an L-shaped piece in an element below the first one, at a node on
        // the way to a drawn point.
        if (kind(random) < 3) {
          std::uniform_real_distribution<double> inside(0.5, 9.5);
          const KIVMathPoint p(inside(random), inside(random), inside(random));
          const int levels = 2 + kind(random);
          KIVDUXBSPTreeNode* node = tree->GetRootNode();
          for (int level = 0; level < levels && node && !node->IsALeaf(); ++level) {
            const double* e = node->GetPlane()->GetEquation();
            node = e[0] * p.x + e[1] * p.y + e[2] * p.z + e[3] < 0 ? node->GetLeftChild() : node->GetRightChild();
          }
          const std::vector<double> x = sorted(3), y = sorted(3), z = sorted(2);
          if (node && !node->IsALeaf() && node != tree->GetRootNode()) {
            step.nestedNode = node;
            step.nested.push_back(LPrism(x[0], x[1], x[2], y[0], y[1], y[2], z[0], z[1]));
          }
        }
        ASSERT_EQ(RunStep(*tree, oracle, step, &listener), KIVDUXNoError);
        for (const std::string& problem : KIVDUXTestOracleCompare(*tree, oracle, 300, seed * 100 + k))
          ADD_FAILURE() << problem;
        if (k % 6 == 5 || k + 1 == length) {
          for (const std::string& problem : KIVDUXTestOracleDisplayProblems(*tree, &listener, !partitioned))
            ADD_FAILURE() << problem;
        }
        if (::testing::Test::HasFailure()) return;
      }
      for (const std::string& problem : KIVDUXTestOracleCompare(*tree, oracle, 10000, seed)) ADD_FAILURE() << problem;
      signatures[road] = KIVDUXTestOracleSignature(*tree);
    }
    EXPECT_TRUE(signatures[0] == signatures[1]) << (partitioned ? "partitioned stock" : "box stock");
  }
}

// Operands whose pieces touch along whole faces, repeat each other or nest, with a first
// carve that leaves cells of both kinds: the matter is the oracle's, to the exact volume,
// on both roads and both stocks.
TEST(BooleanNoChange, PiecesSharingFacesOrRepeated) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  const std::vector<PieceMaker> abutting = {Box(KIVMathBox(1, 1, 1, 5, 9, 6.5)), Box(KIVMathBox(5, 1, 1, 9, 9, 6.5))};
  const std::vector<PieceMaker> repeated = {Box(KIVMathBox(3, 3, 3, 8, 8, 8)), Box(KIVMathBox(3, 3, 3, 8, 8, 8)),
                                            SplitFaceBox(KIVMathBox(3, 3, 3, 8, 8, 8), 2)};
  const std::vector<PieceMaker> nested = {Box(KIVMathBox(2, 2, 2, 9, 9, 9)), Box(KIVMathBox(4, 4, 4, 5, 5, 5)),
                                          LPrism(2, 4.25, 9, 2, 5, 9, 2, 9)};
  const std::vector<PieceMaker> stair = {Box(KIVMathBox(0, 0, 0, 3, 10, 3)), Box(KIVMathBox(3, 0, 0, 6, 10, 6)),
                                         Box(KIVMathBox(6, 0, 0, 10, 10, 9)), Box(KIVMathBox(0, 0, 3, 3, 10, 4.25))};
  const Step carve{kDifference, {Box(KIVMathBox(4.25, -1, 5, 11, 6.5, 11)), LPrism(-1, 1.5, 6.5, -1, 3, 8, 8, 11)}};
  const KIVDUXBSPBooleanOperationType operations[] = {kDifference, kUnion, KIVDUXBSPBooleanIntersection};
  const struct {
    const char* name;
    const std::vector<PieceMaker>& pieces;
  } operands[] = {{"abutting", abutting}, {"repeated", repeated}, {"nested", nested}, {"stair", stair}};
  for (const auto& operand : operands) {
    for (const KIVDUXBSPBooleanOperationType operation : operations) {
#ifdef DUX_TEST_SANITIZED
      for (bool partitioned : {false}) {
#else
      for (bool partitioned : {false, true}) {
#endif
        std::string signatures[2];
        for (int road = 0; road < 2; ++road) {
          SCOPED_TRACE(std::string(operand.name) + " " + std::to_string(int(operation)) +
                       (partitioned ? ", partitioned stock" : ", box stock") + (road ? ", serial" : ", parallel"));
          KIVDUXTestConvSerialSwitch serial(road == 1);
          KIVDUXTestBooleanVisuListener listener;
          TreeRef tree = KIVDUXTestOracleStock(factory.get(), kStock, partitioned, &listener);
          ASSERT_TRUE(tree);
          KIVDUXTestBooleanOracle oracle(kStock);
          ASSERT_EQ(RunStep(*tree, oracle, carve, &listener), KIVDUXNoError);
          ASSERT_EQ(RunStep(*tree, oracle, Step{operation, operand.pieces}, &listener), KIVDUXNoError);
          bool axisAligned = false;
          const double expected = oracle.AxisAlignedVolume(axisAligned);
          ASSERT_TRUE(axisAligned);
          EXPECT_NEAR(Volume(*tree), expected, 1e-9 * expected);
          for (const std::string& problem : KIVDUXTestOracleCompare(*tree, oracle, 2000, 5)) ADD_FAILURE() << problem;
          for (const std::string& problem : KIVDUXTestOracleDisplayProblems(*tree, &listener, !partitioned))
            ADD_FAILURE() << problem;
          signatures[road] = KIVDUXTestOracleSignature(*tree);
        }
        EXPECT_TRUE(signatures[0] == signatures[1]);
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}
