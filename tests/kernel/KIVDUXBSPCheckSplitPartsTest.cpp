// The checkers, the one-rings and the volume as oracles of the polyhedron split: every part of
// repeated random convex cuts is a closed convex polyhedron, the parts fill the box, and the
// capping faces (orientation -1 on every positive part) give proper vertex rings.
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedronChecker.h"
#include "KIVDUXBSPPolyhedronOneRingOpe.h"
#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;
typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;

// The two closed parts of a convex split, or the input itself when the plane misses it.
std::vector<PolyhedronRef> SplitConvex(KIVDUXBSPPolyhedron* input, KIVDUXBSPPlane* plane,
                                       KIVDUXBSPObjectFactory* factory) {
  KIVDUXBSPSplitPolyhedronByPlaneOpe ope(plane, input);
  ope.SetObjectFactory(factory);
  // This promise holds for all callers here: they start from a cube, and cutting a convex solid by
  // a plane leaves convex parts.
  ope.SetInputConvexity(true);
  ope.SetClosure(true);
  ope.SetComputeSplittingPolygons(true);
  std::vector<PolyhedronRef> parts;
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used in
  // a function that returns one.
  EXPECT_EQ(KIVDUXNoError, ope.Run());
  KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
  ope.GetResult(negative, positive);
  // Negative comes before positive, and the one-ring test relies on that order. Share takes a
  // reference of its own, so the parts remain valid after the local operator is destroyed.
  for (KIVDUXBSPPolyhedron* part : {negative, positive})
    if (part) parts.push_back(PolyhedronRef::Share(part));
  return parts;
}

PolyhedronRef UnitCube(KIVDUXBSPObjectFactory* factory) {
  return PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), factory));
}
}  // namespace

TEST(KIVDUXBSPPolyhedronChecker, EveryPartOfRepeatedRandomSplitsPasses) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  // The fixed seed repeats the same cuts on each run with a given standard library.
  std::mt19937 random(123);
  // The plane's point lies strictly inside the cube, so each plane really cuts it.
  std::uniform_real_distribution<double> unit(0.05, 0.95), normal(-1.0, 1.0);
  for (int trial = 0; trial < 4; ++trial) {
    PolyhedronRef cube = UnitCube(factory.get());
    // Measured now, because the cube is moved into the list just below.
    const double boxVolume = KIVDUXBSPPolyhedronVolumeOpe(*cube).ComputeGeometricProperties().m_Volume;
    std::vector<PolyhedronRef> parts;
    parts.push_back(std::move(cube));
    for (int round = 0; round < 3; ++round) {
      double equation[4];
      KIVDUXBSPPlaneNS::CreatePlaneEquation(KIVMathPoint(unit(random), unit(random), unit(random)),
                                            KIVMathVector(normal(random), normal(random), normal(random)), equation);
      PlaneRef plane = PlaneRef::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(equation));
      std::vector<PolyhedronRef> next;
      // Each round cuts all current parts by the same plane and replaces them with the pieces. A
      // part that the plane misses is carried over, so no volume is lost.
      for (PolyhedronRef& part : parts)
        for (PolyhedronRef& piece : SplitConvex(part.Get(), plane.Get(), factory.get())) next.push_back(std::move(piece));
      parts = std::move(next);
    }
    // Each plane splits at least one part, so three rounds give 2, 3 and then at least 4 parts;
    // the most possible is 8.
    EXPECT_GE(parts.size(), 4u);
    double volume = 0;
    for (const PolyhedronRef& part : parts) {
      KIVPYXScopedRecording recording;
      EXPECT_EQ(KIVDUXNoError, AreAllTestsOK(KIVDUXBSPPolyhedronChecker(*part).RunAllTests())) << recording.sink.Text();
      volume += KIVDUXBSPPolyhedronVolumeOpe(*part).ComputeGeometricProperties().m_Volume;
    }
    // The checker looks at each part alone; the sum reveals gaps or overlaps between them.
    EXPECT_NEAR(boxVolume, volume, 1e-12);
  }
}

TEST(KIVDUXBSPPolyhedronOneRingOpe, PositiveHalfOfASplitCube) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  PolyhedronRef cube = UnitCube(factory.get());
  // The plane x + y + z = 1.5 passes through the cube's centre and crosses six edges at their
  // midpoints, such as (1, 0.5, 0), so the cut face is a hexagon.
  const double equation[4] = {1, 1, 1, -1.5};
  PlaneRef plane = PlaneRef::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(equation));
  std::vector<PolyhedronRef> parts = SplitConvex(cube.Get(), plane.Get(), factory.get());
  // Must be fatal, since parts[1] is read next.
  ASSERT_EQ(2u, parts.size());
  KIVDUXBSPPolyhedron* positive = parts[1].Get();
  bool cappedWithMinusOne = false;
  // Looks for the face lying on the cutting plane. Its outward side is opposite to the plane's
  // normal on the positive half, hence the orientation -1.
  for (int k = 0; k < positive->GetNbPolygons(); ++k)
    cappedWithMinusOne |= positive->GetPolygon(k)->GetSupportingPlane() == plane.Get() &&
                          positive->GetPolygonOrientation(k) == -1;
  EXPECT_TRUE(cappedWithMinusOne);

  for (KIVDUXBSPPolyhedron* part : {parts[0].Get(), parts[1].Get()}) {
    KIVDUXBSPPolyhedronOneRingOpe rings(part);
    KIVPYXScopedRecording recording;
    ASSERT_EQ(KIVDUXNoError, rings.Run()) << recording.sink.Text();
    // Each half keeps 4 of the cube's 8 corners and gains the 6 cut points.
    EXPECT_EQ(10, rings.GetNbVertices());
    for (const KIVDUXBSPPolygon* face : part->GetPolygons()) {
      const std::vector<int>* corners = rings.GetCornerNumbers(face);
      ASSERT_TRUE(corners);
      for (int k = 0; k < face->GetNbEdges(); ++k) {
        // Entry k of the corner numbers belongs to the face's vertex k and selects that vertex's
        // ring.
        const KIVDUXBSPPolyhedronOneRingOpe::VertexRing& ring = rings.GetVertexRing((*corners)[static_cast<size_t>(k)]);
        std::set<const KIVDUXBSPPolygon*> through;
        // Finds the expected ring by brute force: all faces of the part with a point equal to this
        // corner. Points are compared by position, as faces may hold separate point objects.
        for (const KIVDUXBSPPolygon* other : part->GetPolygons())
          for (const KIVDUXBSPPoint* p : other->GetPoints())
            if (KIVDUXBSPPredicates::ArePointsEqual(p, face->GetCachedPoint(k)) == KIVDUXTrue) through.insert(other);
        // Compared as sets, so this checks which faces meet at the vertex, not their order around
        // it.
        EXPECT_EQ(through, std::set<const KIVDUXBSPPolygon*>(ring.begin(), ring.end()));
      }
    }
  }
}
