#include "KIVVORNBSPStockImpl.h"

#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestHostScenario.h"
#include "KIVDUXTestHostTool.h"
#include "KIVVORNTrajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

KIVDUXScopedRef<KIVVORNTrajectory> Trajectory(const std::vector<KIVMathPoint>& points, int mode = 0) {
  KIVDUXTestHostPath path;
  path.m_Points = points;
  path.m_Type = KIVVORNTrajectory::Move3Axes;
  path.m_ManufacturingMode = mode;
  return KIVDUXScopedRef<KIVVORNTrajectory>::Adopt(
      KIVDUXTestHostScenario::MakeTrajectory(path, 0, static_cast<int>(points.size()) - 1, 0));
}

std::vector<std::pair<int, int>> Batches(const KIVVORNTrajectory* trajectory) {
  std::vector<std::pair<int, int>> batches;
  const int n = trajectory->GetNbIntervals();
  int s = 0, from = 0, to = 0;
  while (KIVVORNBSPStockImpl::SkipPonctualMoves(trajectory, s, n, from, to) && batches.size() < 100) {
    batches.emplace_back(from, to);
    s = to;
  }
  return batches;
}

TEST(KIVVORNBSPStockImpl, BatchesOfATrajectory) {
  typedef std::vector<std::pair<int, int>> List;
  const struct {
    const char* name;
    std::vector<KIVMathPoint> points;
    List batches;
  } cases[] = {
      // A straight run is one batch, to the path's last point.
      {"straight line", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, {{0, 5}}},
      // A point off the line inside a run ends the batch at the point before it.
      {"kink", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 1, 0}, {4, 0, 0}, {5, 0, 0}}, {{0, 2}, {2, 3}, {3, 4}, {4, 5}}},
      {"one move", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}}},
      // Moves of no length at the start: the batch starts at the last of them.
      {"ponctual start", {{0, 0, 0}, {0, 0, 1e-6}, {0, 0, 0}, {1, 0, 0}}, {{2, 3}}},
      // Back along the line: the batch ends although the point is on it.
      {"backwards", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0.5, 0, 0}, {-1, 0, 0}}, {{0, 2}, {2, 4}}},
      {"corner", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}}, {{0, 2}, {2, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int mode : {0, 1}) {
      auto trajectory = Trajectory(c.points, mode);
      ASSERT_TRUE(trajectory);
      EXPECT_EQ(Batches(trajectory.Get()), c.batches);
    }
  }
  int from = -1, to = -1;
  EXPECT_FALSE(KIVVORNBSPStockImpl::SkipPonctualMoves(nullptr, 0, 3, from, to));
  auto trajectory = Trajectory({{0, 0, 0}, {1, 0, 0}});
  EXPECT_FALSE(KIVVORNBSPStockImpl::SkipPonctualMoves(trajectory.Get(), 1, 1, from, to));
}

// The nozzle box's corners, then the same corners turned onto each point's axis: the
// turned corners keep their distance to the point.
TEST(KIVVORNBSPStockImpl, MachineSweepBox) {
  const KIVMathBox nozzleBox(-1, -2, 0, 1, 2, 3);
  const std::vector<KIVMathPoint> points = {{10, 0, 0}, {20, 5, 1}};
  const std::vector<KIVMathVector> axes = {{0, 0, 1}, {0, 1, 0}};
  const std::vector<KIVMathPoint> corners =
      KIVVORNBSPStockImpl::BuildOBBFromPointAndAxis(points, axes, KIVMathOBB(nozzleBox));
  ASSERT_EQ(corners.size(), 24u);
  const std::vector<KIVMathPoint> own = KIVMathOBB(nozzleBox).GetCorners();
  for (size_t c = 0; c < 8; ++c) {
    EXPECT_NEAR(corners[c].x, own[c].x, 1e-12);
    const double norm = std::sqrt(own[c].x * own[c].x + own[c].y * own[c].y + own[c].z * own[c].z);
    for (size_t k = 0; k < points.size(); ++k) {
      const KIVMathPoint& q = corners[8 * (k + 1) + c];
      const double dx = q.x - points[k].x, dy = q.y - points[k].y, dz = q.z - points[k].z;
      EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), norm, 1e-9);
      // The height along the tool axis is the corner's third coordinate.
      EXPECT_NEAR(dx * axes[k].x + dy * axes[k].y + dz * axes[k].z, own[c].z, 1e-9);
    }
  }

  KIVDUXScopedRef<KIVDUXTestHostTool> nozzle = KIVDUXScopedRef<KIVDUXTestHostTool>::Adopt(new KIVDUXTestHostTool(nullptr));
  nozzle->SetNozzleBox(nozzleBox);
  auto trajectory = Trajectory(points);
  KIVMathOBB box;
  EXPECT_EQ(KIVVORNBSPStockImpl::ComputeMachineSweepOBB(nozzle.Get(), trajectory.Get(), box), 0);
  const KIVMathOBB untouched = box;
  for (const KIVMathPoint& p : KIVVORNBSPStockImpl::BuildOBBFromPointAndAxis(
           points, std::vector<KIVMathVector>(2, KIVMathVector(0, 0, 1)), KIVMathOBB(nozzleBox)))
    EXPECT_EQ(box.IsContaining(KIVMathOBB(KIVMathBox(p, p)), 1e-9), true);
  KIVMathOBB kept = untouched;
  EXPECT_EQ(KIVVORNBSPStockImpl::ComputeMachineSweepOBB(nullptr, trajectory.Get(), kept), 0);
  EXPECT_TRUE(kept.GetBox().GetLow().x == untouched.GetBox().GetLow().x);
}

}  // namespace
