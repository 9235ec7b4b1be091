#include "KIVDUXBSPInsertPointOnEdgeHelper.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestRegionTrees.h"
#include "KIVDUXTestSplitOracle.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPoint> PointRef;
typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;

// The square [0,4]^2 on z = 0; its edge 0 runs from (0,0,0) to (4,0,0).
class InsertPointOnEdgeTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_Square = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
        KIVDUXTestRegionRectangle(m_Factory.get(), 2, 1, 0, 0, 4, 0, 4));
    m_Edge = m_Square->GetPolygonEdge(0);
    ASSERT_EQ(KIVDUXTestSplitSolvePoint(m_Edge[0]).x, 0);
    ASSERT_EQ(KIVDUXTestSplitSolvePoint(m_Edge[1]).x, 4);
  }

  // The point (x, y, 0); y = 0 puts it on edge 0's line.
  KIVDUXBSPPoint* Point(double x, double y) {
    PlaneRef a = PlaneRef::Adopt(KIVDUXTestRegionPlane(m_Factory.get(), 1, 0, 0, -x));
    PlaneRef b = PlaneRef::Adopt(KIVDUXTestRegionPlane(m_Factory.get(), 0, 1, 0, -y));
    PlaneRef c = PlaneRef::Adopt(KIVDUXTestRegionPlane(m_Factory.get(), 0, 0, 1, 0));
    bool ok = false;
    m_Points.push_back(PointRef::Adopt(m_Factory->CreatePoint(a.Get(), b.Get(), c.Get(), ok)));
    return m_Points.back().Get();
  }

  // The x coordinates of the vertices, in loop order.
  std::vector<mpq_class> Xs() const {
    std::vector<mpq_class> xs;
    for (int k = 0; k < m_Square->GetNbPoints(); ++k)
      xs.push_back(KIVDUXTestSplitSolvePoint(m_Square->GetCachedPoint(k)).x);
    return xs;
  }

  KIVDUXTestRegionFactory m_Factory = KIVDUXTestRegionMakeFactory();
  KIVDUXScopedRef<KIVDUXBSPPolygon> m_Square;
  KIVDUXBSPPolygonEdge m_Edge;
  std::vector<PointRef> m_Points;
};

std::vector<mpq_class> Q(std::initializer_list<int> values) {
  return std::vector<mpq_class>(values.begin(), values.end());
}
}  // namespace

// Whatever the order the points were found in, and whichever way round the edge key is
// written, they become vertices in their order along the edge, each once.
TEST_F(InsertPointOnEdgeTest, PointsBecomeVerticesInTheirOrderAlongTheEdge) {
  KIVDUXBSPPoint* one = Point(1, 0);
  KIVDUXBSPPoint* three = Point(3, 0);
  KIVDUXBSPPoint* two = Point(2, 0);
  struct Case {
    const char* name;
    std::vector<KIVDUXBSPPoint*> points;
    bool reversedKey;
    std::vector<mpq_class> xs;
  };
  // Edge 0 ends at vertex 0 = (4,0): the new vertices take the first slots, and the
  // loop goes on with (4,0) (4,4) (0,4) (0,0).
  const std::vector<Case> cases = {
      {"one point", {two}, false, Q({2, 4, 4, 0, 0})},
      {"two, found backwards", {three, one}, false, Q({1, 3, 4, 4, 0, 0})},
      {"three, one found twice", {two, three, one, three}, false, Q({1, 2, 3, 4, 4, 0, 0})},
      {"reversed key", {three, one, two}, true, Q({1, 2, 3, 4, 4, 0, 0})},
  };
  for (const Case& c : cases) {
    SetUp();
    KIVDUXBSPPlane* edgePlane = m_Square->GetEdgePlane(0);
    const KIVDUXOrientation orientation = m_Square->GetEdgeOrientation(0);
    KIVDUXBSPPointsOnEdge points(c.points.begin(), c.points.end());
    KIVDUXBSPPolygonEdge key = m_Edge;
    if (c.reversedKey) key.SwapPoints();
    EXPECT_EQ(InsertPointsInOneEdge(m_Square.Get(), key, points), KIVDUXNoError) << c.name;
    EXPECT_EQ(Xs(), c.xs) << c.name;
    EXPECT_EQ(KIVDUXTestSplitCheckPolygon(*m_Square), "") << c.name;
    EXPECT_EQ(KIVDUXTestRegionArea(*m_Square), 16) << c.name;
    // Every piece of the split edge keeps its plane and its side.
    for (int k = 0; k < m_Square->GetNbEdges(); ++k) {
      if (m_Square->GetEdgePlane(k) != edgePlane) continue;
      EXPECT_EQ(m_Square->GetEdgeOrientation(k), orientation) << c.name;
    }
  }
}

TEST_F(InsertPointOnEdgeTest, NothingIsInsertedWhenTheEdgeCannotTakeThePoints) {
  const std::vector<mpq_class> before = Xs();
  KIVDUXBSPPointsOnEdge none;
  EXPECT_EQ(InsertPointsInOneEdge(m_Square.Get(), m_Edge, none), KIVDUXNoError);
  EXPECT_EQ(Xs(), before);

  KIVDUXBSPPointsOnEdge some;
  some.push_back(Point(1, 0));
  EXPECT_EQ(InsertPointsInOneEdge(nullptr, m_Edge, some), KIVDUXFailure);
  // The diagonal is no edge of the square.
  EXPECT_EQ(InsertPointsInOneEdge(m_Square.Get(), KIVDUXBSPPolygonEdge(m_Square->GetCachedPoint(0),
                                                                        m_Square->GetCachedPoint(2)),
                                  some),
            KIVDUXFailure);
  EXPECT_EQ(Xs(), before);

  // A point off the edge's line cannot be ordered along it: the failure is reported and
  // the edge keeps its points uninserted.
  some.push_back(Point(2, 1));
  KIVPYXRecordingSink sink;
  KIVPYXOutput::GetOut().SetSink(&sink);
  const KIVDUXErrorTypes code = InsertPointsInOneEdge(m_Square.Get(), m_Edge, some);
  KIVPYXOutput::GetOut().SetSink(nullptr);
  EXPECT_NE(code, KIVDUXNoError);
  const std::string text = sink.Text();
  EXPECT_NE(text.find("[E] KIVDUXBSPPointOnEdgeComparator::SortPoints ( Error happened in function "
                      "InsertPointsInOneEdge / Source : src/stock/KIVDUXBSPInsertPointOnEdgeHelper.cpp / Line : 64)"),
            std::string::npos)
      << text;
  EXPECT_EQ(Xs(), before);
}
