#include "KIVDUXBSPSweepGeneratorTruncateCones25X.h"

#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSweepGeneratorCylinder25X.h"
#include "KIVDUXBSPSweepGeneratorManager.h"
#include "KIVDUXParallel.h"
#include "KIVDUXTestSweepFixtures.h"
#include "KIVGetEnv.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <memory>

namespace {
// Volume of the discretised frustum between radii r0 at height 0 and r1 at height h swept
// square to its axis by length along a meridian's direction: the frustum, plus the length
// times its shadow, a trapezoid of widths 2 r0 and 2 r1.
double FrustumSweepVolume(double r0, double r1, double h, unsigned n, double length) {
  const double a0 = KIVDUXTestSweepPolygonArea(r0, n);
  const double a1 = KIVDUXTestSweepPolygonArea(r1, n);
  return h / 3 * (a0 + a1 + std::sqrt(a0 * a1)) + length * (r0 + r1) * h;
}

// Every face of a piece as its plane's equation and the facing the piece holds it with, in
// the piece's order: equal lists mean the same planes, shared the same way.
std::vector<std::array<double, 5>> FaceSignature(const KIVDUXBSPPolyhedron& polyhedron) {
  std::vector<KIVDUXBSPPolygon*> polygons;
  std::vector<KIVDUXOrientation> orientations;
  polyhedron.GetAllPolygonsAndOrientations(polygons, orientations);
  std::vector<std::array<double, 5>> faces;
  for (size_t k = 0; k < polygons.size(); ++k) {
    const KIVDUXBSPPlane* plane = polygons[k]->GetSupportingPlane();
    faces.push_back({plane->GetCoefficient(0), plane->GetCoefficient(1), plane->GetCoefficient(2),
                     plane->GetCoefficient(3), static_cast<double>(orientations[k])});
  }
  return faces;
}
}  // namespace

// A tool of two cones: one convex piece per cone, cone 0 first, each the hull of its
// frustum at both ends; the same in parallel and one after the other.
TEST(KIVDUXBSPSweepGeneratorTruncateCones25X, OnePiecePerConeSerialOrParallel) {
  std::vector<double> volumes[2];
  std::vector<std::vector<std::array<double, 5>>> faces[2];
  for (int serial = 0; serial < 2; ++serial) {
    SCOPED_TRACE(serial);
    if (serial) KIVDUXTestEnvironment::Set("DUX_DISABLE_PPL", "1");
    KIVDUXResetParallelismSwitch();
    std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
    KIVDUXBSPSweepGeneratorManager manager(factory.get());
    manager.SetMaxNbTruncateConesInDecomposition(3);
    KIVDUXAnalyticalTool* tool = KIVDUXTestSweepProfileTool({{0, 0}, {2, 0}, {3, 2}, {3, 5}, {0, 5}});
    KIVDUXTrajectory3X* path =
        KIVDUXTestSweepTrajectory({{0, 0, 0}, {0, 10, 0}, {0, 10, -1}}, {0, 0, 1}, KIVVORNTrajectory::Move25Axes);
    auto* generator = dynamic_cast<KIVDUXBSPSweepGeneratorTruncateCones25X*>(manager.CreateInstanceOfSweeper(tool, path));
    ASSERT_NE(nullptr, generator);
    ASSERT_EQ(2u, generator->GetNbCones());
    KIVDUXBSPSweepGenerator::SweepResult_t result;
    ASSERT_EQ(KIVDUXNoError, generator->Run(0, 1, result, nullptr, nullptr));
    ASSERT_EQ(2u, result.m_Pieces.size());
    EXPECT_FALSE(result.m_IsConvex);
    const double expected[2] = {FrustumSweepVolume(2, 3, 2, 16, 10), FrustumSweepVolume(3, 3, 3, 16, 10)};
    for (int k = 0; k < 2; ++k) {
      const auto& piece = result.m_Pieces[k];
      EXPECT_TRUE(piece.m_IsConvex);
      EXPECT_EQ(KIVDUXNoError, KIVDUXTestSweepCheckConvexClosed(*piece.m_Polyhedron));
      const double volume = KIVDUXTestSweepVolume(*piece.m_Polyhedron);
      EXPECT_NEAR(expected[k], volume, 1e-6 * expected[k]);
      volumes[serial].push_back(volume);
      faces[serial].push_back(FaceSignature(*piece.m_Polyhedron));
      EXPECT_TRUE(result.m_OBB.IsContaining(piece.m_Polyhedron->GetOBB(), 1e-9));
    }
    // Only cone 0's record reaches the manager: its bottom is the one handed on.
    EXPECT_EQ(result.m_Pieces[0].m_BoundingPlanes[0], manager.GetPreviousComputedSweepInfo()->m_BottomPlane);
    EXPECT_EQ(result.m_Pieces[0].m_BoundingPlanes[0], result.m_BoundingPlanes[0]);
    EXPECT_EQ(result.m_Pieces[1].m_BoundingPlanes[1], result.m_BoundingPlanes[1]);
    // The cones meet on one plane object.
    EXPECT_EQ(result.m_Pieces[0].m_BoundingPlanes[1], result.m_Pieces[1].m_BoundingPlanes[0]);
    // The cones keep their own discretisation settings.
    generator->SetToolChordalDiscretizationTol(0.001);
    EXPECT_EQ(0, generator->GetConeGenerator(0)->GetDiscretizationMode());
    // A tool dump gives one piece per cone.
    KIVDUXBSPSweepGenerator::SweepResult_t dump;
    ASSERT_EQ(KIVDUXNoError, generator->DumpToolAsPolyhedron(1, dump));
    EXPECT_EQ(2u, dump.m_Pieces.size());
    for (auto* r : {&result, &dump})
      for (auto& piece : r->m_Pieces) KIVDUXBSPSweepGenerator::ReleasePiece(piece);
    path->Release();
    tool->Release();
    KIVDUXTestEnvironment::Clear();
    KIVDUXResetParallelismSwitch();
  }
  // The same solids, made of the same planes held the same way: the plane that cone 0's top
  // and cone 1's bottom share faces as in a serial run whichever cone task comes first.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(volumes[0][k], volumes[1][k]);
    EXPECT_EQ(faces[0][k], faces[1][k]);
  }
}

TEST(KIVDUXBSPSweepGeneratorTruncateCones25X, RefusedTools) {
  struct Case {
    std::vector<KIVMathPoint2D> profile;
    size_t maxCones;
    int expected;
  };
  const Case cases[] = {
      {{{0, 0}, {3, 0}, {2, 2}, {3, 5}, {0, 5}}, 3, 33},        // not convex
      {{{0, 0}, {1, 0}, {2, 1}, {3, 3}, {3.5, 6}, {3.5, 8}, {0, 8}}, 3, 40},  // four cones
  };
  for (const Case& c : cases) {
    KIVDUXAnalyticalTool* tool = KIVDUXTestSweepProfileTool(c.profile);
    int error = -1;
    {
      KIVDUXBSPSweepGeneratorTruncateCones25X generator(tool, {0, 0, 1}, KIVVORNTrajectory::Move25Axes, nullptr,
                                                       &error, c.maxCones);
      EXPECT_EQ(0u, generator.GetNbCones());
      EXPECT_EQ(2, generator.GetComputedSweepInfo()->m_MoveKind);
    }
    EXPECT_EQ(c.expected, error);
    tool->Release();
  }
}

