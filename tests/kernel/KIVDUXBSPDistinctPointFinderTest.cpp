#include "KIVDUXBSPDistinctPointFinder.h"

#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;
typedef KIVDUXScopedRef<KIVDUXBSPPoint> PointRef;

PlaneRef Plane(double a, double b, double c, double d) {
  const double e[4] = {a, b, c, d};
  return PlaneRef::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
}
PointRef Meet(const PlaneRef& p, const PlaneRef& q, const PlaneRef& r) {
  bool ok = false;
  return PointRef::Adopt(KIVDUXBSPPointNS::CreatePoint(p.Get(), q.Get(), r.Get(), ok));
}
}  // namespace

// Every lattice point is offered twice, as the meet of two different plane triples (so the
// approximations may differ), between neighbours that differ by far less than a cell; an
// invalid point is offered too. Exact equality alone must decide.
TEST(KIVDUXBSPDistinctPointFinder, EqualPointsFromDifferentPlanesAndCloseDistinctOnes) {
  std::vector<PlaneRef> planes;
  std::vector<PointRef> points;
  const int n = 10;
  const double step = 1.0 / 3.0;  // not dyadic: the meets are rounded
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const double x = i * step, y = j * step, z = k * step;
        PlaneRef px = Plane(1, 0, 0, -x), py = Plane(0, 1, 0, -y), pz = Plane(0, 0, 1, -z);
        PlaneRef diagonal = Plane(1, 1, 1, -(x + y + z));
        points.push_back(Meet(px, py, pz));
        points.push_back(Meet(diagonal, py, pz));
        planes.push_back(std::move(px));
        planes.push_back(std::move(py));
        planes.push_back(std::move(pz));
        planes.push_back(std::move(diagonal));
      }
  // A distinct point closer to the first one than any cell.
  PlaneRef nearX = Plane(1, 0, 0, -0x1p-45), y0 = Plane(0, 1, 0, 0), z0 = Plane(0, 0, 1, 0);
  points.push_back(Meet(nearX, y0, z0));
  PlaneRef parallel = Plane(1, 0, 0, -1);
  points.push_back(Meet(nearX, parallel, z0));
  ASSERT_FALSE(points.back()->IsValid());

  std::vector<const KIVDUXBSPPoint*> candidates;
  for (const PointRef& p : points) candidates.push_back(p.Get());
  KIVDUXBSPDistinctPointFinder finder(candidates);
  std::vector<int> index;
  int nbNew = 0;
  for (const KIVDUXBSPPoint* p : candidates) {
    bool isNew = false;
    index.push_back(finder.FindOrAdd(p, isNew));
    nbNew += isNew ? 1 : 0;
  }
  // The two meets of one lattice point are equal exactly when their planes say so; count
  // against the truth: pairs 2m and 2m+1 are one point whenever the diagonal meet is exact.
  int expected = 0;
  for (size_t m = 0; m + 1 < 2 * static_cast<size_t>(n * n * n); m += 2) {
    const bool same = KIVDUXBSPPredicates::ArePointsEqual(points[m].Get(), points[m + 1].Get()) == KIVDUXTrue;
    expected += same ? 1 : 2;
    EXPECT_EQ(same, index[m] == index[m + 1]);
  }
  expected += 2;  // the close point and the invalid one
  EXPECT_EQ(expected, nbNew);
  EXPECT_NE(index[0], index[index.size() - 2]);
  EXPECT_EQ(static_cast<size_t>(nbNew), finder.GetDistinctPoints().size());
  bool isNew = true;
  EXPECT_EQ(-1, finder.FindOrAdd(nullptr, isNew));
  EXPECT_FALSE(isNew);
}
