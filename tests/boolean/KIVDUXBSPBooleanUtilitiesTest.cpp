#include "KIVDUXBSPBooleanUtilities.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTestOperand.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

typedef KIVDUXBSPTreeNode::MatterSide Side;

struct FactoryDeleter {
  void operator()(KIVDUXBSPObjectFactory* f) const { delete f; }
};

// A probe rectangle on the plane x_axis = value: its vertices in their order are
// (u0, w0), (u1, w0), (u1, w1), (u0, w1) in the axes (axis + 1) % 3, (axis + 2) % 3.
struct Probe {
  int axis;
  double value, u0, u1, w0, w1;
  std::vector<KIVMathPoint> Vertices() const {
    const double uw[4][2] = {{u0, w0}, {u1, w0}, {u1, w1}, {u0, w1}};
    std::vector<KIVMathPoint> vertices(4);
    for (int k = 0; k < 4; ++k) {
      vertices[k][axis] = value;
      vertices[k][(axis + 1) % 3] = uw[k][0];
      vertices[k][(axis + 2) % 3] = uw[k][1];
    }
    return vertices;
  }
};

// What the probe points decide against an analytic side function: the first vertex off
// the boundary, else the first of the inner points (the centre, then the points halfway
// between the centre and each vertex); OpenSide when all are on it. consistent tells
// whether all the points off the boundary agree, as they do on the border of a region
// that lies wholly inside or outside (the only use of the classification).
template <class SideOf> Side ExpectedSide(const Probe& probe, SideOf sideOf, bool* consistent = nullptr) {
  const std::vector<KIVMathPoint> vertices = probe.Vertices();
  std::vector<KIVMathPoint> points = vertices;
  KIVMathPoint centre(0, 0, 0);
  for (const KIVMathPoint& v : vertices)
    for (int a = 0; a < 3; ++a) centre[a] += 0.25 * v[a];
  points.push_back(centre);
  for (const KIVMathPoint& v : vertices) {
    KIVMathPoint between;
    for (int a = 0; a < 3; ++a) between[a] = 0.5 * (centre[a] + v[a]);
    points.push_back(between);
  }
  Side first = KIVDUXBSPTreeNode::OpenSide;
  if (consistent) *consistent = true;
  for (const KIVMathPoint& p : points) {
    const KIVDUXExtendedBool side = sideOf(p);
    if (side == KIVDUXNeither) continue;
    const Side pointSide = side == KIVDUXTrue ? KIVDUXBSPTreeNode::InSide : KIVDUXBSPTreeNode::OutSide;
    if (first == KIVDUXBSPTreeNode::OpenSide) first = pointSide;
    else if (pointSide != first && consistent) *consistent = false;
  }
  return first;
}

class KIVDUXBSPBooleanUtilitiesTest : public ::testing::Test {
protected:
  void SetUp() override {
    factory.reset(KIVDUXCreateObjectFactory(false));
    box = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestOperandBox(factory.get(), boxExtent));
    farBox = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestOperandBox(factory.get(), farExtent));
    lShape = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(KIVDUXTestOperandLShape(factory.get()));
    lShapeTree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(KIVDUXTestOperandLShapeTree(factory.get()));
  }

  // A mother whose sub-hyperplane is the probe rectangle.
  KIVDUXScopedRef<KIVDUXBSPTreeNode> Mother(const Probe& p, KIVDUXBSPPolyhedron* display = nullptr) {
    KIVDUXScopedRef<KIVDUXBSPPolygon> polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        KIVDUXTestOperandAxisRectangle(factory.get(), p.axis, p.value, 1, p.u0, p.u1, p.w0, p.w1));
    return KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(KIVDUXTestOperandMother(polygon.Get(), display));
  }

  KIVDUXErrorTypes Classify(KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPConvexity convexity, const Probe& p, Side& side,
                            KIVDUXBSPTree* tree = nullptr) {
    KIVDUXScopedRef<KIVDUXBSPTreeNode> mother = Mother(p);
    side = KIVDUXBSPTreeNode::InnerNode;  // must be overwritten
    return KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithOnlyOneBRep(polyhedron, convexity,
                                                                                         mother.Get(), side, tree);
  }

  std::unique_ptr<KIVDUXBSPObjectFactory, FactoryDeleter> factory;
  const KIVMathBox boxExtent{0, 0, 0, 4, 4, 4};
  const KIVMathBox farExtent{10, 0, 0, 14, 4, 4};
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> box, farBox, lShape;
  KIVDUXScopedRef<KIVDUXBSPTree> lShapeTree;
};

}  // namespace

TEST_F(KIVDUXBSPBooleanUtilitiesTest, ConvexOperandByFacePlanes) {
  struct Case {
    const char* what;
    Probe probe;
    Side expected;
    KIVDUXErrorTypes code;
  };
  const Case cases[] = {
      {"inside", {2, 2, 1, 3, 1, 3}, KIVDUXBSPTreeNode::InSide, KIVDUXNoError},
      {"outside", {2, 6, 1, 3, 1, 3}, KIVDUXBSPTreeNode::OutSide, KIVDUXNoError},
      {"first vertices on the boundary, then inside", {2, 2, 0, 2, 0, 2}, KIVDUXBSPTreeNode::InSide, KIVDUXNoError},
      {"on the top face plane, then beyond a side face", {2, 4, 1, 6, 1, 3}, KIVDUXBSPTreeNode::OutSide,
       KIVDUXNoError},
      {"touching an edge from outside", {2, 4, 4, 6, 1, 3}, KIVDUXBSPTreeNode::OutSide, KIVDUXNoError},
      {"every vertex on the boundary, the centre inside", {2, 2, 0, 4, 0, 4}, KIVDUXBSPTreeNode::InSide,
       KIVDUXNoError},
      {"every point on the top face", {2, 4, 1, 3, 1, 3}, KIVDUXBSPTreeNode::OpenSide, KIVDUXImpossibleCase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ExpectedSide(c.probe, [&](const KIVMathPoint& p) { return KIVDUXTestOperandBoxSide(boxExtent, p); }),
              c.expected);
    KIVPYXScopedRecording recording;
    Side side;
    EXPECT_EQ(Classify(box.Get(), KIVDUXBSPConvex, c.probe, side), c.code);
    EXPECT_EQ(int(side), int(c.expected));
    if (c.code == KIVDUXImpossibleCase) {
      EXPECT_EQ(recording.sink.Text(),
                "KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWhenSecondOperandISConvex"
                " : unable to classify !!!\n");
    }
  }
}

TEST_F(KIVDUXBSPBooleanUtilitiesTest, RandomProbesAgreeWithTheAnalyticSolids) {
  // Coordinates on a coarse grid, so that many vertices fall on faces and edges.
  const double grid[] = {-1, 0, 0.5, 1, 1.5, 2, 3, 4, 5};
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> pick(0, 8), pickAxis(0, 2);
  const std::vector<KIVDUXBSPTreeNode*> noNodes;
  int decided = 0, undecided = 0;
  for (int sample = 0; sample < 600; ++sample) {
    Probe p{pickAxis(random), grid[pick(random)], grid[pick(random)], grid[pick(random)], grid[pick(random)],
            grid[pick(random)]};
    if (p.u0 == p.u1 || p.w0 == p.w1) continue;
    if (p.u0 > p.u1) std::swap(p.u0, p.u1);
    if (p.w0 > p.w1) std::swap(p.w0, p.w1);
    SCOPED_TRACE(testing::Message() << "probe " << p.axis << " " << p.value << " " << p.u0 << " " << p.u1 << " "
                                    << p.w0 << " " << p.w1);
    KIVPYXScopedRecording quiet;
    bool boxConsistent = false, lConsistent = false;
    const Side inBox = ExpectedSide(
        p, [&](const KIVMathPoint& q) { return KIVDUXTestOperandBoxSide(boxExtent, q); }, &boxConsistent);
    const Side inL =
        ExpectedSide(p, [](const KIVMathPoint& q) { return KIVDUXTestOperandLShapeSide(q); }, &lConsistent);
    const KIVDUXErrorTypes boxCode = inBox == KIVDUXBSPTreeNode::OpenSide ? KIVDUXImpossibleCase : KIVDUXNoError;
    const KIVDUXErrorTypes lCode = inL == KIVDUXBSPTreeNode::OpenSide ? KIVDUXImpossibleCase : KIVDUXNoError;

    // The face planes of a convex operand decide at the first vertex off its boundary.
    Side side;
    EXPECT_EQ(Classify(box.Get(), KIVDUXBSPConvex, p, side), boxCode);
    EXPECT_EQ(int(side), int(inBox));
    // The box as a non-convex operand: face planes first, then its converted tree.
    if (boxConsistent) {
      EXPECT_EQ(Classify(box.Get(), KIVDUXBSPNotConvex, p, side), boxCode);
      EXPECT_EQ(int(side), int(inBox));
    }
    if (!lConsistent) continue;
    (inL == KIVDUXBSPTreeNode::OpenSide ? undecided : decided)++;
    // The L-shape by its converted faces and by a tree given with it.
    EXPECT_EQ(Classify(lShape.Get(), KIVDUXBSPNotConvex, p, side), lCode);
    EXPECT_EQ(int(side), int(inL));
    EXPECT_EQ(Classify(lShape.Get(), KIVDUXBSPNotConvex, p, side, lShapeTree.Get()), lCode);
    EXPECT_EQ(int(side), int(inL));
  }
  EXPECT_GT(decided, 100);
  EXPECT_GT(undecided, 0);
}

TEST_F(KIVDUXBSPBooleanUtilitiesTest, NonConvexOperandRoads) {
  // Inside the long arm: in front of the inner face x = 1, behind the outer ones, so the
  // face planes cannot tell and the tree decides.
  const Probe arm{2, 0.5, 1.25, 1.75, 0.25, 0.75};
  // The notch: behind the faces x = 1 and y = 1, so again only the tree can tell.
  const Probe notch{2, 0.5, 1.25, 1.75, 1.25, 1.75};
  Side side;
  const int treeHolds = lShapeTree->GetRefCount();
  EXPECT_EQ(Classify(lShape.Get(), KIVDUXBSPNotConvex, arm, side, lShapeTree.Get()), KIVDUXNoError);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::InSide));
  EXPECT_EQ(lShapeTree->GetRefCount(), treeHolds);
  EXPECT_EQ(Classify(lShape.Get(), KIVDUXBSPNotConvex, notch, side, lShapeTree.Get()), KIVDUXNoError);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OutSide));

  // The conversion of a piece's polyhedron must not reorder the piece's faces, which
  // other tasks read at the same time.
  const KIVDUXVector<KIVDUXBSPPolygon*> facesBefore = lShape->GetPolygons();
  EXPECT_EQ(Classify(lShape.Get(), KIVDUXBSPNotConvex, notch, side), KIVDUXNoError);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OutSide));
  EXPECT_EQ(lShape->GetPolygons(), facesBefore);

  // A tree that reaches no leaf cannot tell: an error, and no answer.
  KIVDUXScopedRef<KIVDUXBSPTree> rootless = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(factory.get()));
  {
    KIVPYXScopedRecording recording;
    EXPECT_EQ(Classify(lShape.Get(), KIVDUXBSPNotConvex, arm, side, rootless.Get()), KIVDUXImpossibleCase);
    EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OpenSide));
    EXPECT_EQ(recording.sink.Text(),
              "KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWhenSecondOperandIsNOTConvex"
              " : unable to classify !!!\n");
  }

  // A probe behind every face plane (the corner where the arms meet) is decided without
  // a tree, even a rootless one.
  EXPECT_EQ(Classify(lShape.Get(), KIVDUXBSPNotConvex, Probe{2, 0.5, 0.25, 0.75, 0.25, 0.75}, side, rootless.Get()),
            KIVDUXNoError);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::InSide));
}

TEST_F(KIVDUXBSPBooleanUtilitiesTest, MissingAndEmptyOperands) {
  const Probe inside{2, 2, 1, 3, 1, 3};
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> empty = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVPYXScopedRecording quiet;
  Side side;
  // An empty operand holds no matter: never IN, or a union would fill the cell.
  for (KIVDUXBSPConvexity convexity : {KIVDUXBSPConvex, KIVDUXBSPNotConvex}) {
    EXPECT_EQ(Classify(empty.Get(), convexity, inside, side), KIVDUXNoError);
    EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OutSide));
    EXPECT_EQ(Classify(nullptr, convexity, inside, side), KIVDUXFailure);
    EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OpenSide));
  }

  // No mother, a mother without probe polygon.
  for (KIVDUXBSPConvexity convexity : {KIVDUXBSPConvex, KIVDUXBSPNotConvex}) {
    side = KIVDUXBSPTreeNode::InnerNode;
    EXPECT_EQ(KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithOnlyOneBRep(lShape.Get(), convexity,
                                                                                           nullptr, side, nullptr),
              KIVDUXFailure);
    EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OpenSide));
    KIVDUXScopedRef<KIVDUXBSPTreeNode> bare =
        KIVDUXScopedRef<KIVDUXBSPTreeNode>::Adopt(KIVDUXTestOperandMother(nullptr, nullptr));
    EXPECT_EQ(KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithOnlyOneBRep(lShape.Get(), convexity,
                                                                                           bare.Get(), side, nullptr),
              KIVDUXFailure);
  }
}

TEST_F(KIVDUXBSPBooleanUtilitiesTest, ProbePolygonOfTheMother) {
  // The first display polygon, when there is one, wins over the sub-hyperplane.
  KIVDUXScopedRef<KIVDUXBSPPolygon> displayed = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
      KIVDUXTestOperandAxisRectangle(factory.get(), 2, 2, 1, 11, 13, 1, 3));
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> display = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  display->AddAPolygon(displayed.Get(), 1);
  KIVDUXScopedRef<KIVDUXBSPTreeNode> mother = Mother(Probe{2, 2, 1, 3, 1, 3}, display.Get());
  EXPECT_EQ(KIVDUXBSPBooleanUtilities::GetProbePolygon(mother.Get()), displayed.Get());
  Side side;
  EXPECT_EQ(KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithOnlyOneBRep(box.Get(), KIVDUXBSPConvex,
                                                                                         mother.Get(), side, nullptr),
            KIVDUXNoError);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OutSide));

  // An empty display polyhedron: the sub-hyperplane probes.
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> none = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  KIVDUXScopedRef<KIVDUXBSPTreeNode> plain = Mother(Probe{2, 2, 1, 3, 1, 3}, none.Get());
  EXPECT_EQ(KIVDUXBSPBooleanUtilities::GetProbePolygon(plain.Get()), plain->GetSubHyperplane());
  EXPECT_EQ(KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithOnlyOneBRep(box.Get(), KIVDUXBSPConvex,
                                                                                         plain.Get(), side, nullptr),
            KIVDUXNoError);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::InSide));
}

TEST_F(KIVDUXBSPBooleanUtilitiesTest, SeveralPieces) {
  const KIVMathOBB obb;
  KIVDUXScopedRef<KIVDUXBSPTree> rootless = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(new KIVDUXBSPTree(factory.get()));
  std::vector<KIVDUXBSPPieceOfOperand> pieces;
  pieces.emplace_back(box.Get(), KIVDUXBSPConvex, obb, nullptr);
  // Its rootless tree would answer nothing: with several pieces no tree is used.
  pieces.emplace_back(lShape.Get(), KIVDUXBSPNotConvex, obb, rootless.Get());
  pieces.emplace_back(farBox.Get(), KIVDUXBSPConvex, obb, nullptr);
  struct Case {
    const char* what;
    Probe probe;
    Side expected;
  };
  const Case cases[] = {
      {"inside the last piece", {2, 2, 11, 13, 1, 3}, KIVDUXBSPTreeNode::InSide},
      {"inside the first piece", {2, 2, 1, 3, 1, 3}, KIVDUXBSPTreeNode::InSide},
      {"inside none", {2, 2, 6, 8, 1, 3}, KIVDUXBSPTreeNode::OutSide},
      {"below the first, in the L-shape", {2, -0.5, 0.25, 0.75, 0.25, 0.75}, KIVDUXBSPTreeNode::OutSide},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KIVDUXScopedRef<KIVDUXBSPTreeNode> mother = Mother(c.probe);
    Side side = KIVDUXBSPTreeNode::InnerNode;
    EXPECT_EQ(KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps(pieces, mother.Get(),
                                                                                             side),
              KIVDUXNoError);
    EXPECT_EQ(int(side), int(c.expected));
  }

  KIVDUXScopedRef<KIVDUXBSPTreeNode> mother = Mother(Probe{2, 2, 1, 3, 1, 3});
  Side side = KIVDUXBSPTreeNode::InnerNode;
  EXPECT_EQ(KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps({}, mother.Get(), side),
            KIVDUXNoError);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OutSide));

  // A single piece uses its own tree: the rootless one cannot tell.
  KIVPYXScopedRecording quiet;
  const std::vector<KIVDUXBSPPieceOfOperand> single(pieces.begin() + 1, pieces.begin() + 2);
  KIVDUXScopedRef<KIVDUXBSPTreeNode> inArm = Mother(Probe{2, 0.5, 1.25, 1.75, 0.25, 0.75});
  EXPECT_EQ(KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps(single, inArm.Get(), side),
            KIVDUXImpossibleCase);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OpenSide));
  // A failing piece fails the whole record, leaving no answer.
  std::vector<KIVDUXBSPPieceOfOperand> failing(pieces.begin(), pieces.begin() + 1);
  failing.emplace_back(nullptr, KIVDUXBSPNotConvex, obb, nullptr);
  KIVDUXScopedRef<KIVDUXBSPTreeNode> outside = Mother(Probe{2, 2, 6, 8, 1, 3});
  EXPECT_EQ(KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps(failing, outside.Get(),
                                                                                           side),
            KIVDUXFailure);
  EXPECT_EQ(int(side), int(KIVDUXBSPTreeNode::OpenSide));
}
