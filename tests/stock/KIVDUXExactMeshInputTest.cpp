/*
 * Converts triangle meshes into polyhedra bounded by planes and compares them with a reference
 * computed in rational arithmetic. Convert builds a mesh from a Shape, runs the converter and
 * keeps its code, result and trace. The conversion has to come first, because the grid step it
 * chose is what Snap needs to round the same corners; Volume then gives the exact volume expected.
 * Some tests measure the polyhedron itself, others build a stock or a tree from the mesh and
 * measure that, in places after material has been cut away.
 */
#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXCoplanarTriangleMerger.h"
#include "KIVDUXMeshToBSPConverter.h"
#include "KIVDUXTestBoolean.h"
#include "KIVDUXTestExactMeshes.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVPolyMeshFile.h"
#include "KIVDUXTestStock.h"
#include "KIVPYXOutput.h"
#include "KIVVORNMassProperties.h"
#include "KIVVORNStockInitData.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace {
using namespace KIVDUXTestExactMeshes;
typedef KIVDUXScopedRef<KIVIPolyMesh> MeshRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// Keeps the converter next to its result because the tests read the grid step and the turning flag
// after the run. The code stays KIVDUXFailure when no converter could be made.
struct Conversion {
  std::unique_ptr<KIVDUXMeshToBSPConverter> converter;
  PolyhedronRef polyhedron;
  KIVDUXErrorTypes code = KIVDUXFailure;
  std::string trace;
  // The cast is unchecked and dereferences the converter, so call this only where one exists; a
  // code of KIVDUXNoError proves it, since only a run can set that.
  const KIVDUXCoplanarTriangleMerger& merger() const {
    return static_cast<const KIVDUXCoplanarTriangleMerger&>(*converter);
  }
};

Conversion Convert(const Shape& shape) {
  Conversion c;
  MeshRef mesh = MeshRef::Adopt(MakeMesh(shape));
  // Recording starts before the factory call, so lines printed while the converter is built land
  // in the trace as well.
  KIVPYXScopedRecording recording;
  c.converter.reset(KIVCreateInstanceOfBrepToBSPConverter(mesh.Get(), nullptr));
  if (c.converter) {
    KIVDUXBSPPolyhedron* result = nullptr;
    c.code = c.converter->Run(result);
    // A run that leaves result null gives an empty reference here, which is how the tests
    // recognise that a refused mesh yields no polyhedron.
    c.polyhedron = PolyhedronRef::Adopt(result);
  }
  c.trace = recording.sink.Text();
  return c;
}

mpq_class Evaluate(const KIVDUXBSPPlane* plane, const RationalPoint& p) {
  // Each finite double is a rational number, so the conversion to mpq_class loses nothing and the
  // sum is exact. A result of 0 means the point lies on the plane, and no tolerance is needed; the
  // sign tells the side.
  const double* e = plane->GetEquation();
  return mpq_class(e[0]) * p[0] + mpq_class(e[1]) * p[1] + mpq_class(e[2]) * p[2] + mpq_class(e[3]);
}

// The shapes of the exactness tests, every one turned at random and moved off the grid.
std::vector<Shape> RandomShapes(int nbCubes) {
  std::mt19937 random(20270102);
  // The centres fall within 3 of (10, 5, 5) on each axis. Tests that put these shapes in a global
  // box depend on this range.
  std::uniform_real_distribution<double> shift(-3.0, 3.0);
  auto place = [&](const Shape& s) {
    return Rotated(s, random, KIVMathPoint(10 + shift(random), 5 + shift(random), 5 + shift(random)));
  };
  std::vector<Shape> shapes;
  for (int k = 0; k < nbCubes; ++k) shapes.push_back(place(Cube(20.0)));
  shapes.push_back(place(Icosphere(7.3, 2)));
  shapes.push_back(place(Torus(6.1, 2.3, 16, 9)));
  shapes.push_back(place(StarPrism(5, 8.7, 3.1, 6.3)));
  shapes.push_back(place(BlockWithHole(7.7, 2.9, 5.1)));
  return shapes;
}

// The box of the shape, widened a little, for random points.
void BoxOf(const Shape& shape, double low[3], double high[3]) {
  for (int a = 0; a < 3; ++a) {
    // These extremes lose against the first point, which then sets both bounds. A shape without
    // points would keep low above high, which a uniform distribution does not accept.
    low[a] = 1e300;
    high[a] = -1e300;
  }
  for (const KIVMathPoint& p : shape.points)
    for (int a = 0; a < 3; ++a) {
      // The margin of 0.5 lets random points fall outside the solid as well as inside it, so both
      // answers of the classification get tested.
      low[a] = std::min(low[a], p[a] - 0.5);
      high[a] = std::max(high[a], p[a] + 0.5);
    }
}

KIVDUXTestStockRef MeshStock(const Shape& shape, const KIVMathBox& globalBox, const std::vector<KIVDUXTestStockPass>& passes,
                             KIVDUXTestStockHostRef<KIVDUXTestHostScenario>& scenario, int& code) {
  // The scenario goes back through the caller's reference, because the init data only carries a
  // raw pointer to it. Keep it for as long as the stock is in use.
  scenario = KIVDUXTestStockScenario(globalBox, 2.0, passes);
  MeshRef mesh = MeshRef::Adopt(MakeMesh(shape));
  scenario->AddSolid(mesh.Get(), 200, 200, 155, 255);
  KIVDUXTestStockRef stock(KIVCreateBSPStock());
  KIVVORNStockInitData init;
  // Index 0 is the solid added just above, and m_StockIsBox at 0 asks for the mesh rather than a
  // box. The caller has to look at code before it measures the stock.
  init.m_Scenario = scenario.get();
  init.m_SolidIndex = 0;
  init.m_StockIsBox = 0;
  code = stock->InitializeStock(&init);
  return stock;
}
}  // namespace

// Rotated and rounded meshes become exact solids: every plane passes exactly through the
// snapped corners it stands for, every corner lies on every plane of every polygon around it,
// the volume is the snapped mesh's, and the tree puts random points where ray parity does.
TEST(KIVDUXExactMeshInputTest, RotatedMeshesBecomeExactSolids) {
  std::mt19937 random(77);
  int classified = 0;
  for (const Shape& shape : RandomShapes(30)) {
    SCOPED_TRACE(shape.name);
    Conversion c = Convert(shape);
    ASSERT_EQ(c.code, KIVDUXNoError) << c.trace;
    EXPECT_FALSE(c.merger().WasTurned());
    const double step = c.merger().GetGridStep();
    ASSERT_GT(step, 0.0);
    // Holds only for a power of two: a step of 0.75 has ilogb -1, and ldexp gives 0.5 back, which
    // differs.
    EXPECT_EQ(std::ldexp(1.0, std::ilogb(step)), step);
    // Rounding moves each coordinate by half a step at most, so a corner moves by at most sqrt(3)
    // / 2 = 0.86603 steps; 0.8661 lies just above that.
    EXPECT_LE(c.merger().GetLargestSnappingDisplacement(), step * 0.8661);
    EXPECT_NE(c.trace.find("largest snapping displacement"), std::string::npos);
    const std::vector<RationalPoint> snapped = Snap(shape, step);
    const KIVDUXBSPPolyhedron& polyhedron = *c.polyhedron;
    // One polygon per triangle, in the same order: the loop below takes polygon k for triangle k.
    // It stops the test here because a shorter or longer list would make that pairing meaningless.
    ASSERT_EQ(polyhedron.GetNbPolygons(), int(shape.triangles.size()));

    for (int k = 0; k < polyhedron.GetNbPolygons(); ++k) {
      const KIVDUXBSPPolygon* polygon = polyhedron.GetPolygon(k);
      const auto& t = shape.triangles[size_t(k)];
      const std::vector<KIVDUXBSPPoint*> points = polygon->GetPoints();
      ASSERT_EQ(points.size(), 3u);
      for (int i = 0; i < 3; ++i) {
        // Edge i runs from corner i to corner i + 1 of the triangle; polygon vertex i is corner i + 1.
        const RationalPoint& from = snapped[size_t(t[size_t(i)])];
        const RationalPoint& to = snapped[size_t(t[size_t((i + 1) % 3)])];
        const RationalPoint& third = snapped[size_t(t[size_t((i + 2) % 3)])];
        // Compared with exact zero: the supporting plane's double coefficients must hit the
        // snapped corner without any rounding error.
        ASSERT_EQ(Evaluate(polygon->GetSupportingPlane(), from), 0) << "polygon " << k;
        const KIVDUXBSPPlane* edge = polygon->GetEdgePlane(i);
        ASSERT_EQ(Evaluate(edge, from), 0) << "polygon " << k << " edge " << i;
        ASSERT_EQ(Evaluate(edge, to), 0) << "polygon " << k << " edge " << i;
        const mpq_class side = Evaluate(edge, third);
        // An edge plane through the third corner as well would have no side to call inner, and the
        // sign test that follows would mean nothing.
        ASSERT_NE(side, 0);
        // Orientation 1 says that the polygon lies where the edge plane evaluates negative, -1
        // that it lies where it evaluates positive.
        EXPECT_EQ(polygon->GetEdgeOrientation(i), side < 0 ? 1 : -1);
        // Vertex i ends edge i and starts edge i + 1, so it must lie on both edge planes and on
        // the support. For i = 2 these are edges 2 and 0, meeting at corner 0.
        for (const KIVDUXBSPPlane* plane : {polygon->GetSupportingPlane(), polygon->GetEdgePlane(i),
                                            polygon->GetEdgePlane((i + 1) % 3)})
          ASSERT_EQ(KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, points[size_t(i)]), KIVDUXOnPlane);
        const KIVMathPoint approximation = points[size_t(i)]->GetApproximatedPoint();
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(approximation[a], to[size_t(a)].get_d(), 1e-13);
      }
    }

    const mpq_class volume = Volume(snapped, shape.triangles);
    // A positive signed volume confirms that the triangles of the reference face outwards, in line
    // with the merger reporting that it turned nothing.
    ASSERT_GT(volume, 0);
    KIVDUXBSPPolyhedronVolumeOpe measure(polyhedron);
    EXPECT_NEAR(measure.ComputeGeometricProperties().m_Volume, volume.get_d(), 1e-11 * volume.get_d());

    // The factory is declared before the tree, so it is destroyed after it. It must be set on the
    // operator before Run.
    std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
    KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*c.polyhedron, nullptr);
    conversion.m_ObjectFactory = factory.get();
    ASSERT_EQ(conversion.Run(), KIVDUXNoError);
    KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(conversion.GetTree());
    double low[3], high[3];
    BoxOf(shape, low, high);
    for (int n = 0; n < 12; ++n) {
      KIVMathPoint p;
      for (int a = 0; a < 3; ++a) p[a] = std::uniform_real_distribution<double>(low[a], high[a])(random);
      const int inside = Classify(snapped, shape.triangles, p);
      // A negative answer is no verdict on the point, so it is left out instead of being held
      // against the tree.
      if (inside < 0) continue;
      ++classified;
      EXPECT_EQ(tree->ClassifyPoint(p, false), inside ? KIVDUXTrue : KIVDUXFalse) << p.x << " " << p.y << " " << p.z;
    }
  }
  // 30 cubes and 4 other shapes with 12 points each make 408 tries. The bound keeps the test from
  // passing when nearly all of them were skipped.
  EXPECT_GT(classified, 300);
}

// The same meshes as stocks: initialised, of the snapped mesh's volume, exported closed.
TEST(KIVDUXExactMeshInputTest, RotatedMeshesInitialiseStocksOfTheirVolume) {
  // A cube of edge 20 reaches sqrt(3) * 10 = 17.32 from its centre, and the centre's x lies in 7
  // to 13, so x runs from -10.32 to 30.32 at most. The box has room for this; widen it if the
  // shapes or their shift grow.
  const KIVMathBox globalBox(-12, -17, -17, 32, 27, 27);
  std::vector<Shape> shapes = RandomShapes(24);
  // Small and plain solids: a tiny star prism, a diamond of integer coordinates and a wedge
  // (a triangular prism of six vertices).
  std::mt19937 random(41);
  // The star prism of the random shapes at a thousandth of its size. The volume tolerances below
  // are relative, so they still mean something for a solid this small.
  Shape tiny = Rotated(StarPrism(5, 0.0087, 0.0031, 0.0063), random, KIVMathPoint(10.01, 5.02, 4.97));
  tiny.name = "tiny star prism";
  shapes.push_back(tiny);
  // Two pyramids on a common square of area 32 and 10 high together, so the volume is 32 * 10 / 3
  // = 106.67.
  shapes.push_back(Shape{"diamond",
                         {{10, 5, 0}, {14, 5, 5}, {10, 9, 5}, {6, 5, 5}, {10, 1, 5}, {10, 5, 10}},
                         {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4}, {5, 1, 2}, {5, 2, 3}, {5, 3, 4}, {5, 4, 1}}});
  // Half of a 6 by 4 rectangle, 3 high: a volume of 36 before rotation and snapping.
  shapes.push_back(Rotated(Shape{"wedge",
                                 {{0, 0, 0}, {6, 0, 0}, {0, 4, 0}, {0, 0, 3}, {6, 0, 3}, {0, 4, 3}},
                                 {{0, 2, 1}, {3, 4, 5}, {0, 1, 4}, {0, 4, 3}, {1, 2, 5}, {1, 5, 4}, {2, 0, 3}, {2, 3, 5}}},
                           random, KIVMathPoint(10.3, 4.7, 5.2)));
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario;
    int code = -1;
    KIVDUXTestStockRef stock = MeshStock(shape, globalBox, {}, scenario, code);
    ASSERT_EQ(code, KIVDUXNoError);
    // This second conversion of the same shape serves to learn the grid step, which the stock does
    // not give out here. The expected volume is that of the corners snapped to it.
    Conversion c = Convert(shape);
    ASSERT_EQ(c.code, KIVDUXNoError);
    const double volume = Volume(Snap(shape, c.merger().GetGridStep()), shape.triangles).get_d();
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
    EXPECT_EQ(m.massCode, 0);
    EXPECT_EQ(m.exportCode, 0);
    EXPECT_NEAR(m.volume, volume, 1e-9 * volume);
    EXPECT_TRUE(m.meshClosed);
    // The exported mesh is allowed a hundred times the error of the stock's own volume.
    EXPECT_NEAR(m.meshVolume, volume, 1e-7 * volume);
  }
}

// A closed mesh that faces inwards is turned: the solid it bounds, not its complement.
TEST(KIVDUXExactMeshInputTest, InsideOutMeshesAreTurned) {
  std::mt19937 random(5);
  for (const Shape& shape : {Rotated(Cube(3.3), random, KIVMathPoint(0.1, 0.2, 0.3)),
                             Rotated(Torus(6.1, 2.3, 12, 7), random, KIVMathPoint(1, 2, 3))}) {
    SCOPED_TRACE(shape.name);
    // Only the triangles change, not the points, so the snapped corners of shape and inverted
    // agree and the untouched shape can serve as the reference.
    const Shape inverted = InsideOut(shape);
    Conversion c = Convert(inverted);
    ASSERT_EQ(c.code, KIVDUXNoError) << c.trace;
    EXPECT_TRUE(c.merger().WasTurned());
    EXPECT_NE(c.trace.find("the mesh is inside out: its " + std::to_string(shape.triangles.size()) + " triangles are turned"),
              std::string::npos)
        << c.trace;
    const mpq_class volume = Volume(Snap(shape, c.merger().GetGridStep()), shape.triangles);
    KIVDUXBSPPolyhedronVolumeOpe measure(*c.polyhedron);
    EXPECT_NEAR(measure.ComputeGeometricProperties().m_Volume, volume.get_d(), 1e-11 * volume.get_d());
  }
}

// A block turned about the vertical axis, milled by a straight slot inside it: the stock
// loses the discretised sweep's area times the depth.
TEST(KIVDUXExactMeshInputTest, MillingARotatedBlock) {
  const double angle = 0.4137;
  const KIVMathPoint centre(10.3, 5.7, 0.0);
  const Shape block = Turned(Block(20, 10, 10), angle, centre);
  const KIVMathPoint direction(std::cos(angle), std::sin(angle), 0);
  // The slot runs along the block's turned length, 4 to each side of its centre. Its ends and
  // flanks stay within the side faces, so the cut is a plain area times a depth.
  const KIVMathPoint a(centre.x - 4 * direction.x, centre.y - 4 * direction.y, 6.0);
  const KIVMathPoint b(centre.x + 4 * direction.x, centre.y + 4 * direction.y, 6.0);
  const KIVMathBox globalBox(-10, -10, -10, 30, 20, 20);
  KIVDUXTestStockHostRef<KIVDUXTestHostScenario> scenario;
  int code = -1;
  KIVDUXTestStockRef stock = MeshStock(block, globalBox, {{{a, b}}}, scenario, code);
  ASSERT_EQ(code, KIVDUXNoError);
  Conversion c = Convert(block);
  ASSERT_EQ(c.code, KIVDUXNoError);
  // Taken from the snapped corners rather than as 20 * 10 * 10, since rotation and snapping change
  // the volume slightly.
  const double volume = Volume(Snap(block, c.merger().GetGridStep()), block.triangles).get_d();
  ASSERT_EQ(KIVDUXTestStockPlay(*stock, 1), 0);
  // The 2.0 must equal the tool radius that MeshStock passes to the scenario. The profile offset
  // widens the tool and, in the depth below, lowers its bottom by the same amount.
  const double r = 2.0 + KIVDUXTestStockProfileOffset;
  // The block's top is at 10 and the path at 6, so the depth is 4 plus the profile offset.
  const double cut = KIVDUXTestStockSweptArea(r, 16, a.x, a.y, b.x, b.y, globalBox) * (10.0 - (6.0 - KIVDUXTestStockProfileOffset));
  const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
  EXPECT_EQ(m.massCode, 0);
  EXPECT_EQ(m.exportCode, 0);
  EXPECT_NEAR(m.volume, volume - cut, 1e-6 * volume);
  EXPECT_TRUE(m.meshClosed);
  EXPECT_NEAR(m.meshVolume, m.volume, 1e-6 * volume);
}

// Two shells: apart, or one inside the other facing inwards (a cavity), they bound a solid;
// crossing or touching each other without a common vertex, they are refused.
TEST(KIVDUXExactMeshInputTest, ShellsThatMeetAreRefusedAndCavitiesKept) {
  std::mt19937 random(9);
  const Shape outer = Rotated(Cube(8.0), random, KIVMathPoint(0.3, 0.1, 0.2));
  auto join = [](const Shape& a, const Shape& b) {
    Shape s = a;
    // The second shape's corner numbers are shifted past the first's: with 8 points in a, corner 0
    // of b becomes 8. Points at equal places are not merged, so the two shells never share a
    // vertex.
    const int base = int(s.points.size());
    s.points.insert(s.points.end(), b.points.begin(), b.points.end());
    for (auto t : b.triangles) s.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    return s;
  };
  auto shifted = [](const Shape& a, double dx) {
    Shape s = a;
    for (KIVMathPoint& p : s.points) p.x += dx;
    return s;
  };
  const Shape cube = Cube(2.0);
  // The plain cube spans -1 to 1. Moved by 3 it leaves a gap of 1. Moved by 1.5 it crosses
  // whatever its rotation, as each cube holds a ball of radius 1. The small cube moved by 1.5
  // starts at x = 1, right on the face, and the cube turned by 45 degrees has an edge sqrt(2) from
  // its axis, which the shift also brings to x = 1.
  const struct {
    const char* name;
    Shape shape;
    bool accepted;
  } cases[] = {{"apart", join(cube, shifted(cube, 3.0)), true},
               {"cavity", join(outer, InsideOut(Rotated(Cube(3.0), random, KIVMathPoint(0.2, 0.3, 0.1)))), true},
               {"crossing", join(cube, shifted(Rotated(cube, random, KIVMathPoint()), 1.5)), false},
               {"face on a face", join(cube, shifted(Cube(1.0), 1.5)), false},
               {"edge on a face", join(cube, shifted(Turned(cube, std::atan(1.0), KIVMathPoint()), 1.0 + std::sqrt(2.0))),
                false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion conversion = Convert(c.shape);
    if (!c.accepted) {
      EXPECT_EQ(conversion.code, KIVDUXImpossibleCase);
      EXPECT_NE(conversion.trace.find("touch without a common vertex: the snapped mesh meets itself"), std::string::npos)
          << conversion.trace;
      EXPECT_FALSE(conversion.polyhedron);
      continue;
    }
    ASSERT_EQ(conversion.code, KIVDUXNoError) << conversion.trace;
    // The signed volume of an inward shell is negative, so the cavity case comes to about 512 - 27
    // = 485.
    const mpq_class volume = Volume(Snap(c.shape, conversion.merger().GetGridStep()), c.shape.triangles);
    KIVDUXBSPPolyhedronVolumeOpe measure(*conversion.polyhedron);
    EXPECT_NEAR(measure.ComputeGeometricProperties().m_Volume, volume.get_d(), 1e-11 * volume.get_d());
  }
}

// Shells that do not meet bound one solid whatever way each faces: a shell inside an odd
// number of others bounds a cavity, any other bounds matter. Each wrongly facing shell is
// turned on its own, so the solid is the one the correctly facing shells bound.
TEST(KIVDUXExactMeshInputTest, EachShellIsTurnedToFaceAwayFromTheMatter) {
  std::mt19937 random(13);
  auto join = [](std::initializer_list<Shape> parts) {
    Shape s;
    for (const Shape& part : parts) {
      const int base = int(s.points.size());
      s.points.insert(s.points.end(), part.points.begin(), part.points.end());
      for (auto t : part.triangles) s.triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
    }
    return s;
  };
  const Shape outer = Rotated(Cube(9.0), random, KIVMathPoint(0.3, 0.1, 0.2));
  const Shape inner = Rotated(Icosphere(3.1, 1), random, KIVMathPoint(0.2, -0.1, 0.3));
  const Shape island = Rotated(Cube(1.5), random, KIVMathPoint(0.25, -0.05, 0.35));
  const Shape beside = Rotated(Torus(2.5, 0.9, 12, 7), random, KIVMathPoint(12.1, 0.4, -0.3));
  // Nesting decides the right facing: outer lies in no other shell, inner in one, so it bounds a
  // cavity, and island in two, so it bounds matter again. The torus stands clear of the others.
  const struct {
    const char* name;
    Shape given;
    Shape right;  // the same shells, each facing away from its matter
    int turned;   // triangles turned
  } cases[] = {
      {"cavity facing out", join({outer, inner}), join({outer, InsideOut(inner)}), int(inner.triangles.size())},
      {"one of two apart inside out", join({InsideOut(outer), beside}), join({outer, beside}), int(outer.triangles.size())},
      {"island in a cavity, all facing out", join({outer, inner, island}), join({outer, InsideOut(inner), island}),
       int(inner.triangles.size())},
      {"island in a cavity, all facing in", join({InsideOut(outer), inner, InsideOut(island)}),
       join({outer, InsideOut(inner), island}),
       int(outer.triangles.size() + inner.triangles.size() + island.triangles.size())},
      {"island facing in, the rest right", join({outer, InsideOut(inner), InsideOut(island)}),
       join({outer, InsideOut(inner), island}), int(island.triangles.size())},
      {"right already", join({outer, InsideOut(inner), beside}), join({outer, InsideOut(inner), beside}), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Conversion conversion = Convert(c.given);
    ASSERT_EQ(conversion.code, KIVDUXNoError) << conversion.trace;
    // The flag must be set as soon as one shell was turned, even if the others were right from the
    // start.
    EXPECT_EQ(conversion.merger().WasTurned(), c.turned > 0);
    if (c.turned > 0) {
      EXPECT_NE(conversion.trace.find(std::to_string(c.turned) + " triangles are turned"), std::string::npos)
          << conversion.trace;
    }
    // The reference uses the correctly facing shells. They are joined in the same order as the
    // given ones, so both have the same points and snap alike.
    const mpq_class volume = Volume(Snap(c.right, conversion.merger().GetGridStep()), c.right.triangles);
    ASSERT_GT(volume, 0);
    KIVDUXBSPPolyhedronVolumeOpe measure(*conversion.polyhedron);
    EXPECT_NEAR(measure.ComputeGeometricProperties().m_Volume, volume.get_d(), 1e-11 * volume.get_d());
  }
}

// As stocks: an inside-out mesh gives the solid it bounds; an open mesh and a mesh with an
// edge of four triangles are refused with the edge named, and a stock that held matter keeps it.
TEST(KIVDUXExactMeshInputTest, StockFromTurnedOpenAndNonManifoldMeshes) {
  const KIVMathBox globalBox(-10, -10, -10, 30, 20, 20);
  std::mt19937 random(11);
  const Shape cube = Rotated(Cube(6.0), random, KIVMathPoint(10.1, 5.2, 4.9));
  Shape open = cube;
  // The removed triangle leaves its three edges with one neighbour each, hence the 3 border edges
  // in the expected message.
  open.triangles.pop_back();
  // Two rotated cubes sharing one edge: that edge has four triangles.
  Shape twoCubes = cube;
  {
    const Shape& a = cube;
    // The second cube is the first mirrored through the shared edge's midpoint, so it shares the edge.
    const int e0 = 0, e1 = 1;
    // Mirroring sends p to 2 m - p, which swaps the two ends of edge 0-1 and so lays the second
    // cube's edge on the first's.
    const KIVMathPoint m((a.points[e0].x + a.points[e1].x) / 2, (a.points[e0].y + a.points[e1].y) / 2,
                         (a.points[e0].z + a.points[e1].z) / 2);
    const int base = int(twoCubes.points.size());
    for (const KIVMathPoint& p : a.points) twoCubes.points.emplace_back(2 * m.x - p.x, 2 * m.y - p.y, 2 * m.z - p.z);
    // Reflection through a point keeps the orientation; the shared edge's ends swap.
    for (const auto& t : a.triangles) {
      std::array<int, 3> u;
      // The shared edge must use the same vertex numbers in both cubes, not merely the same
      // places. With a base of 8, corner 0 becomes 1, corner 1 becomes 0 and corner 5 becomes 13.
      for (int k = 0; k < 3; ++k) u[size_t(k)] = t[size_t(k)] == e0 ? e1 : t[size_t(k)] == e1 ? e0 : t[size_t(k)] + base;
      twoCubes.triangles.push_back(u);
    }
  }
  const struct {
    const char* name;
    Shape shape;
    int code;
    const char* message;
  } cases[] = {{"inside out", InsideOut(cube), KIVDUXNoError, "the mesh is inside out: its 12 triangles are turned"},
               {"open", open, KIVDUXImpossibleCase, "3 border edges: the mesh is not closed (first: edge "},
               {"edge of four triangles", twoCubes, KIVDUXImpossibleCase,
                "1 edges with more than two triangles: the mesh is not manifold (first: edge 0-1)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scenario = KIVDUXTestStockScenario(globalBox, 2.0, {});
    MeshRef mesh = MeshRef::Adopt(MakeMesh(c.shape));
    ASSERT_GE(scenario->AddSolid(mesh.Get(), 1, 1, 1, 255), 0);
    // The stock starts out as a box of 20 * 10 * 10 = 2000, so a refused mesh can be seen to leave
    // that matter alone, while an accepted one replaces it.
    KIVDUXTestStockRef stock = KIVDUXTestStockBoxStock(scenario.get(), KIVMathBox(0, 0, 0, 20, 10, 10), true);
    ASSERT_TRUE(stock);
    KIVVORNStockInitData init;
    init.m_Scenario = scenario.get();
    init.m_SolidIndex = 0;
    KIVPYXScopedRecording recording;
    EXPECT_EQ(stock->InitializeStock(&init), c.code);
    EXPECT_NE(recording.sink.Text().find(c.message), std::string::npos) << recording.sink.Text();
    const KIVDUXTestStockMeasure m = KIVDUXTestStockMeasureStock(*stock);
    if (c.code != KIVDUXNoError) {
      EXPECT_NEAR(m.volume, 2000.0, 1e-9);
      continue;
    }
    Conversion conversion = Convert(c.shape);
    ASSERT_EQ(conversion.code, KIVDUXNoError);
    // The reference is the cube as it was before it was turned inside out; its points are the
    // same, so they snap to the same corners.
    const double volume = Volume(Snap(cube, conversion.merger().GetGridStep()), cube.triangles).get_d();
    EXPECT_NEAR(m.volume, volume, 1e-9 * volume);
    EXPECT_TRUE(m.meshClosed);
  }
}

// Triangulated prisms written to OFF files and read back cut a box stock by exactly their
// snapped volume, as the same prisms built from their planes cut it by theirs.
TEST(KIVDUXExactMeshInputTest, PrismsReadFromOffFilesCutLikePrismsFromPlanes) {
  KIVDUXTestBooleanFactory factory = KIVDUXTestBooleanMakeFactory();
  const KIVMathBox stockBox(-10, -10, -10, 30, 20, 20);
  const double stockVolume = 40.0 * 30.0 * 30.0;
  const std::string folder = KIVDUXTestHostMeshes::MakeTemporaryFolder();
  std::mt19937 random(3);
  // A box in the rational frame (1, 2, 2) / 3, (2, 1, -2) / 3, (2, -2, 1) / 3: its corners are thirds.
  const std::array<int, 3> centre = {10, 5, 5}, half = {4, 3, 2};
  // The rows are orthogonal and of length 3, so dividing by 3 gives unit axes. The determinant is
  // -27, or -1 after the division: the frame also mirrors the box.
  const int frame[3][3] = {{1, 2, 2}, {2, 1, -2}, {2, -2, 1}};
  Shape box = Cube(2.0);
  box.name = "rotated box";
  for (KIVMathPoint& p : box.points) {
    // s is filled before p is overwritten, since each new coordinate needs all three old ones.
    // Corner (1, 1, 1) gives s = (4, 3, 2) and x = 10 + (4 + 6 + 4) / 3 = 14.67.
    const double s[3] = {p.x * half[0], p.y * half[1], p.z * half[2]};
    for (int a = 0; a < 3; ++a) p[a] = centre[size_t(a)] + (s[0] * frame[0][a] + s[1] * frame[1][a] + s[2] * frame[2][a]) / 3.0;
  }
  const Shape star = Rotated(StarPrism(6, 7.1, 2.9, 4.3), random, KIVMathPoint(10.2, 4.9, 5.1));
  for (const Shape& shape : {box, star}) {
    SCOPED_TRACE(shape.name);
    const std::string path = folder + "/prism.off";
    std::string message;
    MeshRef written = MeshRef::Adopt(MakeMesh(shape));
    // Both shapes go through the same path, so the second write replaces the first file after it
    // has been read.
    ASSERT_GE(KIVPolyMeshFile::Write(path, written.Get(), KIVPolyMeshFile::Off, message), 0) << message;
    KIVIPolyMesh* raw = nullptr;
    ASSERT_GE(KIVPolyMeshFile::Read(path, raw, message), 0) << message;
    MeshRef read = MeshRef::Adopt(raw);
    std::unique_ptr<KIVDUXMeshToBSPConverter> converter(KIVCreateInstanceOfBrepToBSPConverter(read.Get(), nullptr));
    KIVDUXBSPPolyhedron* result = nullptr;
    ASSERT_EQ(converter->Run(result), KIVDUXNoError);
    PolyhedronRef operand = PolyhedronRef::Adopt(result);
    // The step comes from the mesh that was read back, while the corners snapped with it are those
    // of the shape in memory; the file has to carry the coordinates well enough for both to agree.
    const double step = static_cast<const KIVDUXCoplanarTriangleMerger&>(*converter).GetGridStep();
    // The mirrored box has its triangles facing inwards and therefore a negative signed volume;
    // the absolute value is the matter that is cut away.
    const double snapped = std::fabs(Volume(Snap(shape, step), shape.triangles).get_d());

    KIVDUXScopedRef<KIVDUXBSPTree> stock = KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
    ASSERT_EQ(KIVDUXTestBooleanRun(*stock, factory.get(), operand.Get(), KIVDUXBSPBooleanDifference, false), KIVDUXNoError);
    bool ok = false;
    // The prism lies wholly inside the box stock, so the cut removes its full volume. The call
    // also sets ok, which is why the flag is checked only afterwards.
    EXPECT_NEAR(KIVDUXTestBooleanVolume(*stock, ok), stockVolume - snapped, 1e-9 * stockVolume);
    EXPECT_TRUE(ok);
    if (&shape != &box) continue;
    const double exact = 8.0 * half[0] * half[1] * half[2];
    PolyhedronRef fromPlanes = PolyhedronRef::Adopt(KIVDUXTestBooleanRotatedBox(centre, half).Build());
    KIVDUXScopedRef<KIVDUXBSPTree> other = KIVDUXTestBooleanBoxStock(factory.get(), stockBox);
    ASSERT_EQ(KIVDUXTestBooleanRun(*other, factory.get(), fromPlanes.Get(), KIVDUXBSPBooleanDifference, true), KIVDUXNoError);
    EXPECT_NEAR(KIVDUXTestBooleanVolume(*other, ok), stockVolume - exact, 1e-9 * stockVolume);
    // The snapped prism differs from the true one by less than its area times the step.
    EXPECT_NEAR(snapped, exact, 200.0 * step);
  }
}
