#include "KIVDUXBSPBooleanOperator.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestBooleanVisuBoxGrid.h"
#include "KIVDUXTestBooleanVisuListener.h"
#include "KIVDUXTestBooleanVisuStock.h"
#include "KIVDUXTestBooleanVisuSurface.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestConvSolids.h"
#include "KIVDUXTestOperand.h"
#include "KIVDUXTestPlanePrism.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

const KIVMathBox kStock(0, 0, 0, 10, 10, 10);

struct Step {
  KIVDUXBSPBooleanOperationType operation;
  KIVMathBox box;
  bool freshStock;
  int area;
};

// Each step on the stock left by the previous one, the last on a fresh stock.
const Step kSequence[] = {
    {KIVDUXBSPBooleanDifference, KIVMathBox(2, 2, 2, 4, 4, 4), false, 624},
    {KIVDUXBSPBooleanDifference, KIVMathBox(1, 1, 1, 5, 5, 5), false, 696},
    {KIVDUXBSPBooleanUnion, KIVMathBox(1, 1, 1, 5, 5, 5), false, 600},
    {KIVDUXBSPBooleanDifference, KIVMathBox(8, 0, 0, 12, 10, 10), false, 520},
    {KIVDUXBSPBooleanUnion, KIVMathBox(2, 2, 10, 4, 4, 12), true, 616},
};

std::vector<KIVMathBox> SequenceBoxes() {
  std::vector<KIVMathBox> boxes{kStock};
  for (const Step& step : kSequence) boxes.push_back(step.box);
  return boxes;
}

// The display polyhedron object and polygons of every inner node.
std::map<const KIVDUXBSPTreeNode*, std::pair<const KIVDUXBSPPolyhedron*, std::vector<KIVDUXBSPPolygon*>>>
DisplayByNode(const KIVDUXBSPTree& tree) {
  std::map<const KIVDUXBSPTreeNode*, std::pair<const KIVDUXBSPPolyhedron*, std::vector<KIVDUXBSPPolygon*>>> byNode;
  tree.IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    if (node->IsALeaf()) return;
    const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron();
    byNode[node] = {display, display ? display->CopyPolygons() : std::vector<KIVDUXBSPPolygon*>()};
  });
  return byNode;
}

mpq_class KeptArea(const KIVDUXBSPTree& tree) { return KIVDUXTestBooleanVisuKeptSurface(tree).area; }

class BooleanVisuTest : public ::testing::TestWithParam<bool> {
protected:
  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();
};
}  // namespace

// The kept display after every step equals the analytic area, the faces of an
// independent grid of the boxes, and a display computed from scratch; the listener's
// events lead from the first display to the kept one. Both roads: the display tasks
// stay asynchronous when every parallel loop is serial.
TEST_P(BooleanVisuTest, FixtureSequenceKeepsTheDisplay) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  std::unique_ptr<KIVDUXTestBooleanVisuListener> listener;
  TreeRef tree;
  std::unique_ptr<KIVDUXTestBooleanVisuBoxGrid> grid;
  for (size_t s = 0; s < std::size(kSequence); ++s) {
    const Step& step = kSequence[s];
    SCOPED_TRACE("step " + std::to_string(s + 1));
    if (s == 0 || step.freshStock) {
      tree = TreeRef();
      listener = std::make_unique<KIVDUXTestBooleanVisuListener>();
      tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, listener.get());
      grid = std::make_unique<KIVDUXTestBooleanVisuBoxGrid>(SequenceBoxes());
      grid->Unite(kStock);
    }
    grid->Apply(step.operation, step.box);
    KIVDUXTestBooleanVisuFlags flags;
    ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, step.box, step.operation, listener.get(), &flags), KIVDUXNoError);
    EXPECT_TRUE(flags.treeModified);
    EXPECT_TRUE(flags.visuModified);
    EXPECT_EQ(KeptArea(*tree), step.area);
    EXPECT_EQ(grid->Area(), step.area);
    for (const std::string& problem : KIVDUXTestBooleanVisuCheck(*tree, grid->Faces(), listener.get()))
      ADD_FAILURE() << problem;
  }
}

// A piece's face lying in a node's plane where both sides are void (union) or both are
// matter (difference, intersection) becomes display there, the difference's turned
// towards the matter.
TEST_P(BooleanVisuTest, FaceInANodePlaneBecomesDisplay) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  struct Case {
    const char* name;
    std::vector<std::pair<KIVDUXBSPBooleanOperationType, KIVMathBox>> steps;
    int area;
  };
  const Case cases[] = {
      // The slab 8 < x < 10 is void on both sides of the stock's plane x = 10.
      {"union over void",
       {{KIVDUXBSPBooleanDifference, KIVMathBox(8, 0, 0, 12, 10, 10)},
        {KIVDUXBSPBooleanUnion, KIVMathBox(10, 2, 2, 11, 4, 4)}},
       536},
      // After the union the stock's plane x = 10 has matter on both sides.
      {"difference over matter",
       {{KIVDUXBSPBooleanUnion, KIVMathBox(10, 0, 0, 20, 10, 10)},
        {KIVDUXBSPBooleanDifference, KIVMathBox(9, 2, 2, 10, 4, 4)}},
       1016},
      // The stock's corner inside the piece: the piece's faces x = 3, y = 3, z = 3 lie in
      // the hole's planes over matter on both sides, and the stock's own faces are cut.
      {"intersection",
       {{KIVDUXBSPBooleanDifference, KIVMathBox(2, 2, 2, 4, 4, 4)},
        {KIVDUXBSPBooleanIntersection, KIVMathBox(3, 3, 3, 12, 12, 12)}},
       294},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXTestBooleanVisuListener listener;
    TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, &listener);
    std::vector<KIVMathBox> boxes{kStock};
    for (const auto& step : c.steps) boxes.push_back(step.second);
    KIVDUXTestBooleanVisuBoxGrid grid(boxes);
    grid.Unite(kStock);
    for (const auto& step : c.steps) {
      grid.Apply(step.first, step.second);
      ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, step.second, step.first, &listener), KIVDUXNoError);
      for (const std::string& problem : KIVDUXTestBooleanVisuCheck(*tree, grid.Faces(), &listener))
        ADD_FAILURE() << problem;
    }
    EXPECT_EQ(KeptArea(*tree), c.area);
  }
}

// A piece that passes a node wholly on one side without a face in its plane leaves the
// node's display object alone; a piece that crosses the node's plane away from its
// polygons gives the node a new display object with the same polygons, and the listener
// hears nothing of them.
TEST_P(BooleanVisuTest, UntouchedAndUnchangedDisplays) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, &listener);
  // A cap on the top face: its side x = 4 is shown on a plane that runs through the void
  // above the whole top face.
  const KIVMathBox cap(4, 4, 9, 6, 6, 11);
  ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, cap, KIVDUXBSPBooleanUnion, &listener), KIVDUXNoError);
  ASSERT_EQ(KeptArea(*tree), 608);
  std::vector<std::string> problems;
  listener.PlayEvents(problems);
  EXPECT_TRUE(problems.empty());

  const auto before = DisplayByNode(*tree);
  const KIVDUXBSPTreeNode* capSide = nullptr;
  const KIVDUXBSPTreeNode* stockSide = nullptr;
  for (const auto& entry : before) {
    if (!entry.second.first) continue;
    const KIVDUXBSPPolyhedron* display = entry.second.first;
    std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>> polygons;
    for (int k = 0; k < display->GetNbPolygons(); ++k)
      polygons.push_back({display->GetPolygon(k), display->GetPolygonOrientation(k)});
    const KIVDUXTestBooleanVisuFaces faces = KIVDUXTestBooleanVisuSurfaceOf(polygons, nullptr).faces;
    if (faces.size() != 1) continue;
    const KIVDUXTestBooleanVisuFaceKey& key = faces.begin()->first;
    if (key.axis == 0 && key.value == 4 && key.outward == -1) capSide = entry.first;
    if (key.axis == 0 && key.value == 0 && key.outward == -1) stockSide = entry.first;
  }
  ASSERT_NE(capSide, nullptr);
  ASSERT_NE(stockSide, nullptr);

  // Inside the void above the top face, crossing x = 4 beside the cap.
  const KIVMathBox beside(3, 7, 10.25, 5, 8, 10.75);
  ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, beside, KIVDUXBSPBooleanUnion, &listener), KIVDUXNoError);
  const auto after = DisplayByNode(*tree);
  ASSERT_EQ(after.count(capSide), 1u);
  EXPECT_NE(after.at(capSide).first, before.at(capSide).first);
  EXPECT_EQ(after.at(capSide).second, before.at(capSide).second);
  EXPECT_EQ(after.at(stockSide).first, before.at(stockSide).first);
  for (const KIVDUXTestBooleanVisuListener::Event& event : listener.GetEvents())
    for (const auto* polygons : {&before.at(capSide).second, &before.at(stockSide).second})
      EXPECT_EQ(std::count(polygons->begin(), polygons->end(), event.polygon), 0);
  EXPECT_EQ(KeptArea(*tree), 615);
  for (const std::string& problem : KIVDUXTestBooleanVisuCheck(*tree, [&] {
         KIVDUXTestBooleanVisuBoxGrid grid({kStock, cap, beside});
         grid.Unite(kStock);
         grid.Unite(cap);
         grid.Unite(beside);
         return grid.Faces();
       }(), &listener))
    ADD_FAILURE() << problem;
}

// A piece with a face on the stock's top plane, which shows the top face cut around a cap.
// A difference from the void above keeps every polygon of that plane, in its order, and
// the listener hears of none; one that notches the cap also shows the notch's floor; a
// union over the top face hides what it covers. The display matches the boxes' grid.
TEST_P(BooleanVisuTest, PieceWithAFaceOnAShownPlane) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  const KIVMathBox cap(4, 4, 9, 6, 6, 11);
  struct Case {
    const char* name;
    KIVDUXBSPBooleanOperationType operation;
    KIVMathBox box;
    bool changesNothing;
    int area;
  };
  const Case cases[] = {
      {"difference in the void on the top face", KIVDUXBSPBooleanDifference, KIVMathBox(1, 1, 10, 3, 3, 12), true, 608},
      {"difference notching the cap", KIVDUXBSPBooleanDifference, KIVMathBox(3, 3, 10, 5, 5, 12), false, 608},
      {"union over the top face", KIVDUXBSPBooleanUnion, KIVMathBox(1, 1, 10, 3, 3, 12), false, 624},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KIVDUXTestBooleanVisuListener listener;
    TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, &listener);
    ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, cap, KIVDUXBSPBooleanUnion, &listener), KIVDUXNoError);
    ASSERT_EQ(KeptArea(*tree), 608);
    const auto before = DisplayByNode(*tree);
    const size_t eventsBefore = listener.GetEvents().size();

    ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, c.box, c.operation, &listener), KIVDUXNoError);
    if (c.changesNothing) {
      const auto after = DisplayByNode(*tree);
      ASSERT_EQ(after.size(), before.size());
      for (const auto& entry : before) {
        ASSERT_EQ(after.count(entry.first), 1u);
        EXPECT_EQ(after.at(entry.first).second, entry.second.second);
      }
      EXPECT_EQ(listener.GetEvents().size(), eventsBefore);
    }
    EXPECT_EQ(KeptArea(*tree), c.area);
    KIVDUXTestBooleanVisuBoxGrid grid({kStock, cap, c.box});
    grid.Unite(kStock);
    grid.Unite(cap);
    grid.Apply(c.operation, c.box);
    for (const std::string& problem : KIVDUXTestBooleanVisuCheck(*tree, grid.Faces(), &listener))
      ADD_FAILURE() << problem;
  }
}

// A slab made of unit cells puts nine faces or more into the stock's top plane at once:
// enough for the candidates to be clipped in parallel, inside, outside and across the
// top face.
TEST_P(BooleanVisuTest, ManyFacesInOneNodePlane) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  struct Case {
    const char* name;
    KIVDUXBSPBooleanOperationType operation;
    KIVMathBox slab;
  };
  const Case cases[] = {
      {"union inside the top face", KIVDUXBSPBooleanUnion, KIVMathBox(0, 0, 10, 3, 3, 11)},
      {"union across the top face's edges", KIVDUXBSPBooleanUnion, KIVMathBox(-1, -1, 10, 3, 2, 11)},
      {"difference under the top face", KIVDUXBSPBooleanDifference, KIVMathBox(6, 6, 9, 10, 9, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KIVDUXTestConvCell> cells;
    for (int x = static_cast<int>(c.slab.low[0]); x < c.slab.high[0]; ++x)
      for (int y = static_cast<int>(c.slab.low[1]); y < c.slab.high[1]; ++y)
        cells.push_back({x, y, static_cast<int>(c.slab.low[2])});
    PolyhedronRef slab = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron(cells, m_Factory.get(), false));
    KIVDUXTestBooleanVisuListener listener;
    TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, &listener);
    ASSERT_EQ(KIVDUXTestBooleanVisuRun(*tree, slab.Get(), false, c.operation, &listener), KIVDUXNoError);
    KIVDUXTestBooleanVisuBoxGrid grid({kStock, c.slab});
    grid.Unite(kStock);
    grid.Apply(c.operation, c.slab);
    for (const std::string& problem : KIVDUXTestBooleanVisuCheck(*tree, grid.Faces(), &listener))
      ADD_FAILURE() << problem;
  }
}

// Collecting what lies inside the operand changes neither the tree nor its display and
// tells the listener nothing; the polygons collected bound the common part.
TEST_P(BooleanVisuTest, IntersectionWithoutModificationChangesNoDisplay) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, nullptr);
  const KIVMathBox hole(2, 2, 2, 4, 4, 4);
  ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, hole, KIVDUXBSPBooleanDifference, nullptr), KIVDUXNoError);
  const std::string shape = KIVDUXTestTreeDescribe(tree->GetRootNode());
  const auto before = DisplayByNode(*tree);

  const KIVMathBox operand(3, 3, 3, 12, 12, 12);
  PolyhedronRef piece = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(operand), m_Factory.get()));
  std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>> collected;
  KIVDUXTestBooleanVisuFlags flags;
  ASSERT_EQ(KIVDUXTestBooleanVisuRun(*tree, piece.Get(), true, KIVDUXBSPBooleanIntersectionWithoutModification,
                                     &listener, &collected, &flags),
            KIVDUXNoError);
  EXPECT_FALSE(flags.treeModified);
  EXPECT_FALSE(flags.visuModified);
  EXPECT_EQ(KIVDUXTestTreeDescribe(tree->GetRootNode()), shape);
  EXPECT_EQ(DisplayByNode(*tree), before);
  EXPECT_EQ(listener.GetNbCalls(), 0);

  KIVDUXTestBooleanVisuBoxGrid grid({kStock, hole, operand});
  grid.Unite(kStock);
  grid.Subtract(hole);
  grid.Intersect(operand);
  const KIVDUXTestBooleanVisuSurface common = KIVDUXTestBooleanVisuSurfaceOf(collected, nullptr);
  EXPECT_EQ(common.faces, grid.Faces()) << KIVDUXTestBooleanVisuDescribe(common.faces) << "\n  truth"
                                       << KIVDUXTestBooleanVisuDescribe(grid.Faces());
  EXPECT_TRUE(common.closed);
  for (const auto& entry : collected) entry.first->Release();
}

// A node whose display cannot be updated keeps it, and the tree is marked so that the
// display is computed again before it is read.
TEST_P(BooleanVisuTest, FailedUpdateMarksTheDisplayStale) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, nullptr);
  KIVDUXBSPTreeNode* top = nullptr;
  tree->IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    const KIVDUXBSPPolyhedron* display = node->GetVisuPolyhedron();
    if (node->IsALeaf() || !display || display->GetNbPolygons() != 1) return;
    std::vector<std::pair<KIVDUXBSPPolygon*, KIVDUXOrientation>> polygons{
        {display->GetPolygon(0), display->GetPolygonOrientation(0)}};
    const KIVDUXTestBooleanVisuFaces faces = KIVDUXTestBooleanVisuSurfaceOf(polygons, nullptr).faces;
    if (faces.begin()->first.axis == 2 && faces.begin()->first.value == 10) top = node;
  });
  ASSERT_NE(top, nullptr);
  // A polygon without edges in the top face's plane: no cell can be made of it.
  PolyhedronRef broken = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(*top->GetVisuPolyhedron()));
  KIVDUXScopedRef<KIVDUXBSPPolygon> edgeless = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
      new KIVDUXBSPPolygon(top->GetVisuPolyhedron()->GetPolygon(0)->GetSupportingPlane(), 0));
  broken->AddAPolygon(edgeless.Get(), 1);
  top->SetVisuPolyhedron(broken.Get());

  const KIVMathBox cap(2, 2, 10, 4, 4, 12);
  ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, cap, KIVDUXBSPBooleanUnion, nullptr), KIVDUXNoError);
  EXPECT_EQ(top->GetVisuPolyhedron(), broken.Get());
  EXPECT_TRUE(tree->IsVisuStale());
  ASSERT_EQ(KIVDUXBSPBooleanOperator::RefreshStaleVisu(*tree, m_Factory.get()), KIVDUXNoError);
  EXPECT_FALSE(tree->IsVisuStale());
  KIVDUXTestBooleanVisuBoxGrid grid({kStock, cap});
  grid.Unite(kStock);
  grid.Unite(cap);
  for (const std::string& problem : KIVDUXTestBooleanVisuCheck(*tree, grid.Faces(), nullptr)) ADD_FAILURE() << problem;
}

// Pieces that meet only void (a difference) or only matter (a union), touching faces or
// not, rotated or not, between cuts that do change the stock: a boolean that changes
// nothing says so, leaves every node and every display polyhedron as it was and tells the
// listener nothing; the cuts around it still change the stock.
TEST_P(BooleanVisuTest, BooleansThatChangeNothingTouchNothing) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  KIVDUXTestBooleanVisuListener listener;
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, &listener);
  auto box = [&](const KIVMathBox& b) { return PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(b), m_Factory.get())); };
  auto rotated = [](int x, int y, int z) { return PolyhedronRef::Adopt(KIVDUXTestBooleanRotatedBox({x, y, z}, {1, 1, 1}).Build()); };
  struct Case {
    const char* name;
    KIVDUXBSPBooleanOperationType operation;
    PolyhedronRef operand;
    bool changes;
  };
  Case cases[] = {
      {"hole", KIVDUXBSPBooleanDifference, box({2, 2, 2, 8, 8, 8}), true},
      {"the hole again", KIVDUXBSPBooleanDifference, box({2, 2, 2, 8, 8, 8}), false},
      {"rotated, inside the hole", KIVDUXBSPBooleanDifference, rotated(5, 5, 5), false},
      {"rotated, away from the stock", KIVDUXBSPBooleanDifference, rotated(20, 5, 5), false},
      {"against a side of the stock", KIVDUXBSPBooleanDifference, box({10, 0, 0, 12, 10, 10}), false},
      {"union inside the matter", KIVDUXBSPBooleanUnion, box({0.5, 0.5, 0.5, 1.5, 1.5, 1.5}), false},
      {"union on the hole's ceiling", KIVDUXBSPBooleanUnion, box({2, 2, 8, 8, 8, 10}), false},
      {"rotated, through the hole's ceiling", KIVDUXBSPBooleanDifference, rotated(5, 5, 8), true},
      {"through a wall of the hole", KIVDUXBSPBooleanDifference, box({7.5, 2, 2, 8.5, 8, 8}), true},
      {"the wall's cut again", KIVDUXBSPBooleanDifference, box({7.5, 2.5, 2.5, 8.5, 7.5, 7.5}), false},
  };
  for (Case& step : cases) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(step.operand);
    bool ok = false;
    const double volume = KIVDUXTestBooleanVolume(*tree, ok);
    ASSERT_TRUE(ok);
    const auto displays = DisplayByNode(*tree);
    const uint32_t nodes = tree->GetNbNodes();
    listener.ClearEvents();
    KIVDUXTestBooleanVisuFlags flags;
    ASSERT_EQ(KIVDUXTestBooleanVisuRun(*tree, step.operand.Get(), true, step.operation, &listener, nullptr, &flags),
              KIVDUXNoError);
    EXPECT_EQ(flags.treeModified, step.changes);
    EXPECT_EQ(flags.visuModified, step.changes);
    const double after = KIVDUXTestBooleanVolume(*tree, ok);
    ASSERT_TRUE(ok);
    if (step.changes) {
      EXPECT_LT(after, volume);
      continue;
    }
    EXPECT_EQ(after, volume);
    EXPECT_EQ(tree->GetNbNodes(), nodes);
    EXPECT_TRUE(DisplayByNode(*tree) == displays);
    EXPECT_TRUE(listener.GetEvents().empty());
  }
}

// Random rotated boxes, each removed or added twice: the second time the piece meets only
// void (or only matter), touching the faces the first time made, and changes nothing.
TEST_P(BooleanVisuTest, RepeatedRandomBooleansChangeNothing) {
  KIVDUXTestConvSerialSwitch serial(GetParam());
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(m_Factory.get(), kStock, nullptr);
  std::mt19937 random(22);
  std::uniform_int_distribution<int> centre(1, 9), half(1, 2);
  for (int k = 0; k < 24; ++k) {
    SCOPED_TRACE(k);
    const KIVDUXBSPBooleanOperationType operation = k % 3 == 2 ? KIVDUXBSPBooleanUnion : KIVDUXBSPBooleanDifference;
    PolyhedronRef operand = PolyhedronRef::Adopt(
        KIVDUXTestBooleanRotatedBox({centre(random), centre(random), centre(random)}, {half(random), half(random), half(random)})
            .Build());
    ASSERT_TRUE(operand);
    ASSERT_EQ(KIVDUXTestBooleanVisuRun(*tree, operand.Get(), true, operation, nullptr), KIVDUXNoError);
    bool ok = false;
    const double volume = KIVDUXTestBooleanVolume(*tree, ok);
    ASSERT_TRUE(ok);
    const auto displays = DisplayByNode(*tree);
    KIVDUXTestBooleanVisuFlags flags;
    ASSERT_EQ(KIVDUXTestBooleanVisuRun(*tree, operand.Get(), true, operation, nullptr, nullptr, &flags), KIVDUXNoError);
    EXPECT_FALSE(flags.treeModified);
    EXPECT_FALSE(flags.visuModified);
    EXPECT_TRUE(DisplayByNode(*tree) == displays);
    EXPECT_EQ(KIVDUXTestBooleanVolume(*tree, ok), volume);
  }
}

// With the serial switch set the display upkeep runs in the calling thread too: every
// listener call of a run of cuts through the stock's top comes from the test's thread.
TEST(BooleanVisuSerialSwitch, DisplayUpkeepRunsInTheCallingThread) {
  KIVDUXTestConvSerialSwitch serial(true);
  struct ThreadListener : KIVDUXBSPVisuCallback {
    std::mutex mutex;
    std::set<std::thread::id> threads;
    int calls = 0;
    void Note() {
      std::lock_guard<std::mutex> lock(mutex);
      threads.insert(std::this_thread::get_id());
      ++calls;
    }
    void OnPolygonsAdded(std::vector<KIVDUXBSPPolygon*>&) override { Note(); }
    void OnPolygonRemoved(KIVDUXBSPPolygon*) override { Note(); }
    void OnPolygonsRemoved(std::vector<KIVDUXBSPPolygon*>&) override { Note(); }
  } listener;
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  TreeRef tree = KIVDUXTestBooleanVisuMakeStock(factory.get(), kStock, nullptr);
  for (int k = 0; k < 16; ++k) {
    const double x = 0.5 + 0.55 * k;
    ASSERT_EQ(KIVDUXTestBooleanVisuRunBox(*tree, {x, 1, 7, x + 1.5, 9, 11}, KIVDUXBSPBooleanDifference, &listener),
              KIVDUXNoError);
  }
  EXPECT_GT(listener.calls, 16);
  EXPECT_EQ(listener.threads, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A hole cut into a stock, then a plug added, on the parallel and on the serial road: the
// volume after the hole is `hollow` (analytic), and both roads keep the same tree volume
// and kept display, to the exact area. The volumes after the plug, by road.
std::array<double, 2> HoleThenPlugOnBothRoads(const std::function<TreeRef()>& makeStock,
                                              const std::function<std::array<PolyhedronRef, 2>()>& makePieces,
                                              double hollow) {
  mpq_class areas[2];
  std::array<double, 2> volumes{0, 0};
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road == 0 ? "parallel" : "serial");
    KIVDUXTestConvSerialSwitch serial(road == 1);
    TreeRef tree = makeStock();
    std::array<PolyhedronRef, 2> pieces = makePieces();
    const bool made = tree && pieces[0] && pieces[1];
    EXPECT_TRUE(made);
    if (!made) return volumes;
    const bool cut = KIVDUXTestBooleanVisuRun(*tree, pieces[0].Get(), true, KIVDUXBSPBooleanDifference, nullptr) ==
                     KIVDUXNoError;
    EXPECT_TRUE(cut);
    if (!cut) return volumes;
    bool ok = false;
    EXPECT_NEAR(KIVDUXTestBooleanVolume(*tree, ok), hollow, 1e-9 * hollow);
    EXPECT_TRUE(ok);
    const bool added =
        KIVDUXTestBooleanVisuRun(*tree, pieces[1].Get(), true, KIVDUXBSPBooleanUnion, nullptr) == KIVDUXNoError;
    EXPECT_TRUE(added);
    if (!added) return volumes;
    volumes[road] = KIVDUXTestBooleanVolume(*tree, ok);
    EXPECT_TRUE(ok);
    areas[road] = KeptArea(*tree);
  }
  EXPECT_EQ(areas[0], areas[1]);
  EXPECT_NEAR(volumes[0], volumes[1], 1e-12 * volumes[0]);
  return volumes;
}

// A piece of 300 sides is large enough for the one-piece descent to send its parts down
// two subtrees side by side, with display tasks of their own: a plug across the wall of a
// hole is cut by the wall's planes into large parts.
TEST(BooleanVisuLargePiece, SubtreesSideBySideKeepTheDisplay) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  const int sides = 300;
  const double hollow = 1000 - KIVDUXTestPrismVolume(sides, 3.25, 6);
  const std::array<double, 2> volumes = HoleThenPlugOnBothRoads(
      [&] { return KIVDUXTestBooleanVisuMakeStock(factory.get(), kStock, nullptr); },
      [&] {
        return std::array<PolyhedronRef, 2>{KIVDUXTestPlanePrism(factory.get(), sides, {5, 5, 5}, 3.25, 6, 0, false),
                                            KIVDUXTestPlanePrism(factory.get(), sides, {7.5, 5, 5}, 2, 4, 0, false)};
      },
      hollow);
  for (double volume : volumes) EXPECT_GT(volume, hollow);
}

// Pieces large enough for the parallel split, tilted, going down a partitioned stock:
// whole through the levels whose planes miss them (the box's enclosure is checked once
// per piece there), cut into open parts below (split without the walk around the cut),
// with corners shared or not; the largest, closed, is split by the parallel pass rather
// than by the walk on the parallel road. A hole, then a plug inside it: analytic volumes.
TEST(BooleanVisuLargePiece, TiltedPiecesThroughPartitionedStock) {
  KIVDUXTestRegionFactory factory = KIVDUXTestRegionMakeFactory();
  const std::pair<int, bool> cases[] = {{600, true}, {600, false}, {1100, true}};
  for (const auto& [sides, share] : cases) {
    SCOPED_TRACE(std::to_string(sides) + (share ? " sides, shared corners" : " sides, corners per face"));
    const double hollow = 1000 - KIVDUXTestPrismVolume(sides, 3, 6);
    const double plugged = hollow + KIVDUXTestPrismVolume(sides, 2, 4);
    const std::array<double, 2> volumes = HoleThenPlugOnBothRoads(
        [&] { return KIVDUXTestBooleanPartitionedStock(factory.get(), kStock, 0.2); },
        [&] {
          const KIVMathPoint centre{5.1, 4.9, 5.05};
          return std::array<PolyhedronRef, 2>{KIVDUXTestPlanePrism(factory.get(), sides, centre, 3, 6, 0.3, share),
                                              KIVDUXTestPlanePrism(factory.get(), sides, centre, 2, 4, 0.3, share)};
        },
        hollow);
    for (double volume : volumes) EXPECT_NEAR(volume, plugged, 1e-9 * plugged);
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, BooleanVisuTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Serial" : "Parallel"; });
