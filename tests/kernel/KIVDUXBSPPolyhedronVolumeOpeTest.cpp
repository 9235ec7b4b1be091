/*
 * Checks the volume and centroid computed for a polyhedron in three ways: against shapes with
 * known values, against the sum over the cells of a randomly cut box, and on faces whose points
 * were dropped beforehand. ExpectProperties runs one fresh operation per shape and compares the
 * result with an Expected row. The plane lists used to build cells are held by the tests, which
 * release them once the cells are built.
 */
#include "KIVDUXBSPPolyhedronVolumeOpe.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// A box from its six planes, exactly (the box constructor widens its box by a small margin).
PolyhedronRef Box(double x0, double y0, double z0, double x1, double y1, double z1) {
  // The plane list is still needed while the cell is built, so it is released only after that; the
  // cell itself is adopted and lives as long as the returned reference.
  std::vector<KIVDUXBSPPlane*> planes = KIVDUXTestCheckBoxPlanes({x0, y0, z0}, {x1, y1, z1});
  PolyhedronRef box = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(planes, {1, 1, 1, 1, 1, 1}));
  KIVDUXTestCheckReleasePlanes(planes);
  return box;
}

// One tolerance serves the volume and all three centroid coordinates, so it has to suit the
// largest of the four numbers.
struct Expected {
  const char* name;
  double volume, x, y, z, tolerance;
};

void ExpectProperties(const KIVDUXBSPPolyhedron& polyhedron, const Expected& e) {
  SCOPED_TRACE(e.name);
  KIVDUXBSPPolyhedronVolumeOpe ope(polyhedron);
  const KIVVORNMassProperties m = ope.ComputeGeometricProperties();
  EXPECT_EQ(KIVDUXNoError, ope.GetLastError());
  EXPECT_FALSE(m.m_Flag);
  EXPECT_NEAR(e.volume, m.m_Volume, e.tolerance);
  EXPECT_NEAR(e.x, m.m_CentroidX, e.tolerance);
  EXPECT_NEAR(e.y, m.m_CentroidY, e.tolerance);
  EXPECT_NEAR(e.z, m.m_CentroidZ, e.tolerance);
  // Compared exactly: the inertia terms must be plain zeros, not small results of a computation.
  EXPECT_EQ(0.0, m.m_Inertia.xx);
  EXPECT_EQ(0.0, m.m_Inertia.xy);
}
}  // namespace

TEST(KIVDUXBSPPolyhedronVolumeOpe, AnalyticVolumesAndCentroids) {
  PolyhedronRef cube = Box(0, 0, 0, 1, 1, 1);
  // At 1e4 neighbouring doubles are about 1.8e-12 apart, but at 1e12, the size of a product of
  // three such coordinates, they are about 1.2e-4 apart. The 1e-9 tolerance below therefore fails
  // if digits are lost to large terms that cancel.
  PolyhedronRef farCube = Box(1e4, 1e4, 1e4, 1e4 + 1, 1e4 + 1, 1e4 + 1);
  PolyhedronRef slab = Box(-1, 2, 3, 4, 5, 6.5);
  // Turning the faces round changes the sign of the volume and of the first moments together, so
  // the volume becomes -1 while the centroid stays at 0.5.
  PolyhedronRef reversed = Box(0, 0, 0, 1, 1, 1);
  reversed->ReversePolygonsOrientation();
  PolyhedronRef tetrahedron = PolyhedronRef::Adopt(KIVDUXTestCheckTetrahedron());
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  PolyhedronRef lShape = PolyhedronRef::Adopt(KIVDUXTestCheckLShape(factory.get()));
  // Both shapes are dereferenced below, so a null one has to end the test here.
  ASSERT_TRUE(tetrahedron && lShape);

  ExpectProperties(*cube, {"unit cube", 1, 0.5, 0.5, 0.5, 1e-15});
  ExpectProperties(*farCube, {"unit cube at 1e4", 1, 1e4 + 0.5, 1e4 + 0.5, 1e4 + 0.5, 1e-9});
  // The sides are 4 - -1 = 5, 5 - 2 = 3 and 6.5 - 3 = 3.5, and the centre is the mean of the
  // corners, for example (-1 + 4) / 2 = 1.5.
  ExpectProperties(*slab, {"box", 5 * 3 * 3.5, 1.5, 3.5, 4.75, 1e-12});
  ExpectProperties(*reversed, {"reversed cube", -1, 0.5, 0.5, 0.5, 1e-15});
  ExpectProperties(*tetrahedron, {"tetrahedron", 1.0 / 6, 0.25, 0.25, 0.25, 1e-15});
  // [0,1]x[0,1]x[0,2] (centroid (0.5, 0.5, 1)) and [1,2]x[0,1]x[0,1] (centroid (1.5, 0.5, 0.5)).
  ExpectProperties(*lShape, {"L shape", 3, 2.5 / 3, 0.5, 2.5 / 3, 1e-14});

  // Same box as slab, but from the constructor that widens it, hence 1e-9 instead of 1e-12.
  PolyhedronRef obbBox = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(-1, 2, 3, 4, 5, 6.5)), nullptr));
  ExpectProperties(*obbBox, {"box constructor", 5 * 3 * 3.5, 1.5, 3.5, 4.75, 1e-9});
  // With tolerance 0 the centroid must be exactly 0; a division of zero moment by zero volume
  // would give NaN and fail.
  PolyhedronRef empty = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  ExpectProperties(*empty, {"empty", 0, 0, 0, 0, 0});
}

// The cells of a box cut by random planes fill the box: their volumes add up to its volume
// and their first moments to its moment.
TEST(KIVDUXBSPPolyhedronVolumeOpe, CellsOfRandomCutsFillTheBox) {
  // The fixed seed repeats the same cuts from run to run with one build. Another standard library
  // may draw other planes, as it is free in how it maps the generator to doubles, so the checks
  // must hold for any cuts.
  std::mt19937 random(42);
  std::uniform_real_distribution<double> unit(0.0, 1.0), normal(-1.0, 1.0);
  const KIVMathPoint low(-2, 1, 0.5), high(3, 2.5, 4);
  const double boxVolume = 5 * 1.5 * 3.5;
  for (int trial = 0; trial < 5; ++trial) {
    std::vector<KIVDUXBSPPlane*> planes = KIVDUXTestCheckBoxPlanes(low, high);
    const int nbCuts = 3;
    for (int c = 0; c < nbCuts; ++c) {
      // The point lies inside the box, so each cut passes through it and none misses it.
      const KIVMathPoint through(low.x + 5 * unit(random), low.y + 1.5 * unit(random), low.z + 3.5 * unit(random));
      double equation[4];
      KIVDUXBSPPlaneNS::CreatePlaneEquation(through, KIVMathVector(normal(random), normal(random), normal(random)),
                                            equation);
      planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(equation));
    }
    double volume = 0, mx = 0, my = 0, mz = 0;
    int nbCells = 0;
    // Each bit of signs picks a side of one cut: signs = 5, binary 101, gives the orientations 1,
    // -1, 1 after the six ones that keep the cell in the box.
    for (int signs = 0; signs < (1 << nbCuts); ++signs) {
      std::vector<KIVDUXOrientation> orientations(6, 1);
      for (int c = 0; c < nbCuts; ++c) orientations.push_back((signs >> c) & 1 ? 1 : -1);
      PolyhedronRef cell = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(planes, orientations));
      // Not every combination of sides needs to meet inside the box; a null cell counts as empty.
      if (!cell) continue;
      ++nbCells;
      KIVDUXBSPPolyhedronVolumeOpe ope(*cell);
      const KIVVORNMassProperties m = ope.ComputeGeometricProperties();
      EXPECT_GT(m.m_Volume, 0.0);
      volume += m.m_Volume;
      // Centroids do not add up, but volume times centroid is the first moment, which does.
      mx += m.m_Volume * m.m_CentroidX;
      my += m.m_Volume * m.m_CentroidY;
      mz += m.m_Volume * m.m_CentroidZ;
    }
    // The first cut leaves two cells and each further distinct plane through the interior adds at
    // least one, so three cuts give 4 or more.
    EXPECT_GE(nbCells, 4);
    EXPECT_NEAR(boxVolume, volume, 1e-12);
    // The box centre is ((-2 + 3) / 2, (1 + 2.5) / 2, (0.5 + 4) / 2) = (0.5, 1.75, 2.25).
    EXPECT_NEAR(boxVolume * 0.5, mx, 1e-11);
    EXPECT_NEAR(boxVolume * 1.75, my, 1e-11);
    EXPECT_NEAR(boxVolume * 2.25, mz, 1e-11);
    KIVDUXTestCheckReleasePlanes(planes);
  }
}

TEST(KIVDUXBSPPolyhedronVolumeOpe, FacesWithoutPointsAreCompletedOrReported) {
  PolyhedronRef cube = Box(0, 0, 0, 1, 1, 1);
  cube->GetPolygon(2)->ResizePoints(cube->GetPolygon(2)->GetNbEdges());
  ExpectProperties(*cube, {"cube with an emptied face", 1, 0.5, 0.5, 0.5, 1e-15});

  // A face whose consecutive edge planes are one plane has a corner that cannot be built.
  PolyhedronRef broken = Box(0, 0, 0, 1, 1, 1);
  KIVDUXBSPPolygon* face = broken->GetPolygon(0);
  face->SetEdgePlane(1, face->GetEdgePlane(0));
  // The points go after the edge plane has changed; points left from the intact face would hide
  // the corner that cannot be built.
  face->ResizePoints(face->GetNbEdges());
  // Recording starts before the computation so that its message is caught; the comparison below is
  // for the whole text, so a second message would fail too.
  KIVPYXScopedRecording recording;
  KIVDUXBSPPolyhedronVolumeOpe ope(*broken);
  const KIVVORNMassProperties m = ope.ComputeGeometricProperties();
  EXPECT_NE(KIVDUXNoError, ope.GetLastError());
  // A failure is reported twice, by the last error and by the flag, and the volume is 0, not the
  // sum of the faces handled so far.
  EXPECT_TRUE(m.m_Flag);
  EXPECT_EQ(0.0, m.m_Volume);
  EXPECT_EQ("KIVDUXBSPPolyhedronVolumeOpe::ComputeGeometricProperties : polygon points can not be computed !\n",
            recording.sink.Text());
}
