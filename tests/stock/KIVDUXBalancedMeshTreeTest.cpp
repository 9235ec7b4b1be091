#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXCoplanarTriangleMerger.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVDUXTestConvSerialSwitch.h"
#include "KIVDUXTestExactMeshes.h"
#include "KIVDUXTestStock.h"
#include "KIVPYXOutput.h"
#include "KIVVORNStockInitData.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>

// Large converted meshes grown into trees by halving cuts that carry no face: the trees are
// the exact solids of the snapped meshes, shallow, the same on the serial and the parallel
// road, and the booleans of a stock run on them.
namespace {
using namespace KIVDUXTestExactMeshes;
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;

struct Converted {
  PolyhedronRef polyhedron;
  double step = 0.0;
};

Converted ConvertMesh(const Shape& shape) {
  Converted result;
  MeshRef mesh = MeshRef::Adopt(MakeMesh(shape));
  KIVPYXScopedRecording quiet;
  std::unique_ptr<KIVDUXMeshToBSPConverter> converter(KIVCreateInstanceOfBrepToBSPConverter(mesh.Get(), nullptr));
  if (!converter) return result;
  KIVDUXBSPPolyhedron* polyhedron = nullptr;
  if (converter->Run(polyhedron) != KIVDUXNoError) return result;
  result.polyhedron = PolyhedronRef::Adopt(polyhedron);
  result.step = static_cast<const KIVDUXCoplanarTriangleMerger&>(*converter).GetGridStep();
  return result;
}

struct Grown {
  KIVDUXErrorTypes code = KIVDUXFailure;
  TreeRef tree;
};

// The tree of a copy of the polyhedron (the conversion may reorder its list).
Grown GrowTree(const KIVDUXBSPPolyhedron& polyhedron, KIVDUXBSPObjectFactory* factory, int balancingCutFrom) {
  PolyhedronRef copy = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(polyhedron));
  KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*copy, nullptr);
  conversion.m_ObjectFactory = factory;
  conversion.m_BalancingCutFrom = balancingCutFrom;
  Grown grown;
  grown.code = conversion.Run();
  grown.tree = TreeRef::Adopt(conversion.GetTree());
  return grown;
}

// Inner nodes whose plane supports none of the polyhedron's faces.
int CountBalancingNodes(const KIVDUXBSPTree& tree, const KIVDUXBSPPolyhedron& polyhedron) {
  std::set<const KIVDUXBSPPlane*> faces;
  for (const KIVDUXBSPPolygon* polygon : polyhedron.GetPolygons()) faces.insert(polygon->GetSupportingPlane());
  int count = 0;
  tree.IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    if (node->GetPlane() && !faces.count(node->GetPlane())) ++count;
  });
  return count;
}

// The tree in pre-order with exact plane coefficients.
std::string DescribeExactly(const KIVDUXBSPTree& tree) {
  std::string out;
  std::vector<const KIVDUXBSPTreeNode*> pending{tree.GetRootNode()};
  while (!pending.empty()) {
    const KIVDUXBSPTreeNode* node = pending.back();
    pending.pop_back();
    if (!node) {
      out += "#";
      continue;
    }
    out += std::to_string(int(node->GetMatterSide()));
    if (const KIVDUXBSPPlane* plane = node->GetPlane()) {
      char buffer[160];
      std::snprintf(buffer, sizeof buffer, "(%a %a %a %a)", (*plane)[0], (*plane)[1], (*plane)[2], (*plane)[3]);
      out += buffer;
    }
    if (node->IsALeaf()) continue;
    pending.push_back(node->GetRightChild());
    pending.push_back(node->GetLeftChild());
  }
  return out;
}

// Random points of the shape's box (widened) put by the tree where ray parity puts them.
void ExpectSameClassification(const KIVDUXBSPTree& tree, const Shape& shape, double step, int nbPoints, int seed) {
  const std::vector<RationalPoint> snapped = Snap(shape, step);
  double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
  for (const KIVMathPoint& p : shape.points)
    for (int a = 0; a < 3; ++a) {
      low[a] = std::min(low[a], p[a] - 0.5);
      high[a] = std::max(high[a], p[a] + 0.5);
    }
  std::mt19937 random(static_cast<unsigned>(seed));
  int classified = 0, inside = 0;
  for (int n = 0; n < nbPoints; ++n) {
    KIVMathPoint p;
    for (int a = 0; a < 3; ++a) p[a] = std::uniform_real_distribution<double>(low[a], high[a])(random);
    const int expected = Classify(snapped, shape.triangles, p);
    if (expected < 0) continue;
    ++classified;
    inside += expected;
    EXPECT_EQ(tree.ClassifyPoint(p, false), expected ? KIVDUXTrue : KIVDUXFalse) << p.x << " " << p.y << " " << p.z;
  }
  EXPECT_GT(classified, nbPoints * 9 / 10);
  EXPECT_GT(inside, 0);
  EXPECT_LT(inside, classified);
}

// A cone whose apex is shared by all its side triangles: every plane near the apex cuts
// them all. The base is a fan of coplanar triangles, merged into one face.
Shape Cone(int sides, double radius, double height) {
  Shape cone{"cone", {KIVMathPoint(0, 0, height), KIVMathPoint(0, 0, 0)}, {}};
  const double pi = std::acos(-1.0);
  for (int k = 0; k < sides; ++k)
    cone.points.emplace_back(radius * std::cos(2 * pi * k / sides), radius * std::sin(2 * pi * k / sides), 0.0);
  for (int k = 0; k < sides; ++k) {
    const int a = 2 + k, b = 2 + (k + 1) % sides;
    cone.triangles.push_back({0, a, b});
    cone.triangles.push_back({1, b, a});
  }
  return cone;
}

// Volume of the snapped mesh's solid below the plane z = height, exactly: every triangle
// clipped to the lower side, as cones from a point of the plane (the cap in the plane adds
// nothing).
mpq_class VolumeBelow(const std::vector<RationalPoint>& points, const std::vector<std::array<int, 3>>& triangles,
                      const mpq_class& height) {
  mpq_class six;
  const RationalPoint apex = {mpq_class(0), mpq_class(0), height};
  for (const auto& t : triangles) {
    std::vector<RationalPoint> kept;
    for (int i = 0; i < 3; ++i) {
      const RationalPoint& p = points[size_t(t[size_t(i)])];
      const RationalPoint& q = points[size_t(t[size_t((i + 1) % 3)])];
      if (p[2] <= height) kept.push_back(p);
      if ((p[2] < height && q[2] > height) || (p[2] > height && q[2] < height)) {
        const mpq_class s = (height - p[2]) / (q[2] - p[2]);
        kept.push_back({p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1]), height});
      }
    }
    for (size_t i = 1; i + 1 < kept.size(); ++i) {
      RationalPoint u, v, w;
      for (size_t a = 0; a < 3; ++a) {
        u[a] = kept[0][a] - apex[a];
        v[a] = kept[i][a] - apex[a];
        w[a] = kept[i + 1][a] - apex[a];
      }
      six += u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
    }
  }
  return six / 6;
}
}  // namespace

// A sphere of some thousands of triangles, whose face planes cut none of its other faces, a
// torus, a cone whose apex all its sides share, and small rotated cubes cut from their first
// polygons on: the balanced trees put random points where exact ray parity does, and the
// trees of the sphere and the torus are about log n deep, not chains of their faces.
TEST(KIVDUXBalancedMeshTreeTest, BalancedTreesOfConvertedMeshesAreTheSnappedSolids) {
  std::mt19937 random(1602);
  struct Case {
    Shape shape;
    int balancingCutFrom;
    bool shallow;  // no vertex shared by many faces: depth about log n
  };
  // The cone's apex is parted by planes through it where they halve its fan; the rest of the
  // fan goes on with face planes.
  std::vector<Case> cases = {{Rotated(Icosphere(7.3, 4), random, KIVMathPoint(10.2, 5.1, 4.9)), 64, true},
                             {Rotated(Torus(6.1, 2.3, 64, 24), random, KIVMathPoint(-3.3, 2.2, 1.1)), 64, true},
                             {Rotated(Cone(600, 5.0, 7.0), random, KIVMathPoint(0.4, 0.1, -0.2)), 64, false}};
  // Rotated cubes apart from each other, one mesh of several shells, cut from four polygons on.
  for (int group = 0; group < 3; ++group) {
    Shape cubes{"rotated cubes", {}, {}};
    for (int k = 0; k < 8; ++k) {
      const Shape cube = Rotated(Cube(3.0 + 0.1 * group), random,
                                 KIVMathPoint(6.0 * (k & 1) + 0.3 * group, 6.0 * ((k >> 1) & 1), 6.0 * (k >> 2)));
      const int base = int(cubes.points.size());
      cubes.points.insert(cubes.points.end(), cube.points.begin(), cube.points.end());
      for (const auto& t : cube.triangles) cubes.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    }
    cases.push_back({cubes, 4, false});
  }
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.name);
    const Converted converted = ConvertMesh(c.shape);
    ASSERT_TRUE(converted.polyhedron);
    const Grown grown = GrowTree(*converted.polyhedron, factory.get(), c.balancingCutFrom);
    ASSERT_EQ(grown.code, KIVDUXNoError);
    ASSERT_TRUE(grown.tree);
    EXPECT_GT(CountBalancingNodes(*grown.tree, *converted.polyhedron), 0);
    ExpectSameClassification(*grown.tree, c.shape, converted.step, 150, 7);
    const double n = double(c.shape.triangles.size());
    if (c.shallow) {
      // Each halving cut keeps at most three quarters of a piece; pieces below 64 polygons
      // go on with face planes, at most one node per polygon.
      EXPECT_LE(grown.tree->GetDepth(), uint32_t(2.5 * std::log2(n) + 64)) << "of " << n << " triangles";
    }
  }
}

// The levels of four elements and more run in parallel: the tree is the same as in one thread.
TEST(KIVDUXBalancedMeshTreeTest, SerialAndParallelRoadsGiveTheSameBalancedTree) {
  std::mt19937 random(33);
  const Shape sphere = Rotated(Icosphere(5.1, 3), random, KIVMathPoint(0.3, 0.2, 0.1));
  const Converted converted = ConvertMesh(sphere);
  ASSERT_TRUE(converted.polyhedron);
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  std::string described[2];
  for (int serial = 0; serial < 2; ++serial) {
    KIVDUXTestConvSerialSwitch parallelism(serial == 1);
    const Grown grown = GrowTree(*converted.polyhedron, factory.get(), 64);
    ASSERT_EQ(grown.code, KIVDUXNoError);
    EXPECT_GT(CountBalancingNodes(*grown.tree, *converted.polyhedron), 0);
    described[serial] = DescribeExactly(*grown.tree);
  }
  EXPECT_EQ(described[0], described[1]);
}

// A stock made from a sphere of 5120 triangles, large against the cells of the stock's
// partition so that its pieces are cut to balance, milled by a wide flat end mill on a path
// of several moves across it: what stays is the exact solid of the snapped sphere below the
// tool's tip, and its export is closed.
TEST(KIVDUXBalancedMeshTreeTest, MillingASphereStock) {
  std::mt19937 random(808);
  const Shape sphere = Rotated(Icosphere(6.0, 4), random, KIVMathPoint(0.7, -0.4, 0.3));
  const Converted converted = ConvertMesh(sphere);
  ASSERT_TRUE(converted.polyhedron);
  const std::vector<RationalPoint> snapped = Snap(sphere, converted.step);
  const double tip = 2.5;
  const KIVMathBox globalBox(-50, -50, -50, 50, 50, 50);
  const std::vector<KIVDUXTestStockPass> passes = {
      {{KIVMathPoint(-40, 0, tip), KIVMathPoint(-12, 1.5, tip), KIVMathPoint(11, -1.5, tip), KIVMathPoint(40, 0, tip)}}};
  KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario = KIVDUXTestStockScenario(globalBox, 20.0, passes);
  MeshRef mesh = MeshRef::Adopt(MakeMesh(sphere));
  scenario->AddSolid(mesh.Get(), 200, 200, 155, 255);
  KIVDUXTestStockRef stock(KIVCreateBSPStock());
  KIVVORNStockInitData init;
  init.m_Scenario = scenario.get();
  init.m_SolidIndex = 0;
  init.m_StockIsBox = 0;
  ASSERT_EQ(stock->InitializeStock(&init), KIVDUXNoError);
  const double whole = Volume(snapped, sphere.triangles).get_d();
  const KIVDUXTestStockMeasure before = KIVDUXTestStockMeasureStock(*stock);
  EXPECT_EQ(before.massCode, 0);
  EXPECT_NEAR(before.volume, whole, 1e-9 * whole);
  EXPECT_TRUE(before.meshClosed);

  ASSERT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
  const double kept = VolumeBelow(snapped, sphere.triangles, mpq_class(tip - KIVDUXTestStockProfileOffset)).get_d();
  ASSERT_LT(kept, 0.9 * whole);
  const KIVDUXTestStockMeasure after = KIVDUXTestStockMeasureStock(*stock);
  EXPECT_EQ(after.massCode, 0);
  EXPECT_EQ(after.exportCode, 0);
  EXPECT_NEAR(after.volume, kept, 1e-7 * whole);
  EXPECT_TRUE(after.meshClosed);
  EXPECT_NEAR(after.meshVolume, after.volume, 1e-7 * whole);
}
