// Random convex polytopes cut by random planes, with a fixed seed: generic planes,
// planes through vertices and along edges (exact combinations of the polytope's own
// integer equations), and planes along faces, as the same object and as equal ones.
#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXTestPolytope.h"
#include "KIVDUXTestSplitOracle.h"
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One cutting plane with the label that SCOPED_TRACE prints when a check fails; the scoped
// reference holds the plane while the list of cuts is run.
struct CutPlane {
  std::string kind;
  KIVDUXScopedRef<KIVDUXBSPPlane> plane;
};

// Sums the chosen face equations with random non-zero weights. A point that satisfies all of them
// also satisfies the sum, so three planes of a vertex give a plane through that vertex, and two
// give a plane through their common line. Weights 2 and -3 turn (1,0,0,5) and (0,1,0,7) into
// (2,-3,0,-11). The normal can cancel to zero, which callers must test for.
KIVDUXTestPolytopeHalfSpace Combine(const std::vector<KIVDUXTestPolytopeHalfSpace>& h, std::initializer_list<int> faces,
                                    std::mt19937& rng) {
  std::uniform_int_distribution<int> weight(1, 3), sign(0, 1);
  KIVDUXTestPolytopeHalfSpace r{0, 0, 0, 0};
  for (int f : faces) {
    const int64_t w = weight(rng) * (sign(rng) ? 1 : -1);
    r.a += w * h[static_cast<size_t>(f)].a;
    r.b += w * h[static_cast<size_t>(f)].b;
    r.c += w * h[static_cast<size_t>(f)].c;
    r.d += w * h[static_cast<size_t>(f)].d;
  }
  return r;
}

KIVDUXScopedRef<KIVDUXBSPPlane> MakePlane(const KIVDUXTestPolytopeHalfSpace& e) {
  // The conversion keeps the integers exact only up to 2^53 in magnitude; beyond that, a plane
  // built to pass through a vertex could miss it.
  const double equation[4] = {double(e.a), double(e.b), double(e.c), double(e.d)};
  return KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(equation));
}

// Every check of one split against the exact truth; empty when all hold.
std::string CheckSplit(KIVDUXBSPSplitPolyhedronByPlaneOpe& ope, KIVDUXBSPPolyhedron* input, KIVDUXBSPPlane* plane,
                       const mpq_class& volume, bool capped) {
  std::ostringstream out;
  KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
  const KIVDUXExtendedBool result = ope.GetResult(negative, positive);
  // Everything below dereferences at least one part, so this case has to return first.
  if (!negative && !positive) return "no part";
  if (negative && positive) {
    if (capped && result != KIVDUXOnPlane) out << "result " << int(result) << " for a capped split; ";
    if (!capped && result != KIVDUXNotEvaluated) out << "result " << int(result) << " for an uncapped split; ";
    out << KIVDUXTestSplitCheckSide(*negative, plane, -1) << KIVDUXTestSplitCheckSide(*positive, plane, 1);
    if (capped) {
      // Two closed parts sharing their vertex objects, whose volumes add up.
      out << KIVDUXTestSplitCheckClosed(*negative) << KIVDUXTestSplitCheckClosed(*positive);
      const mpq_class vn = KIVDUXTestSplitVolume(*negative), vp = KIVDUXTestSplitVolume(*positive);
      // The sum alone would accept a zero or negative volume balanced by the other part, so each
      // sign is tested too.
      if (vn <= 0 || vp <= 0) out << "empty part; ";
      // Volumes are GMP rationals, so they are compared for equality without a tolerance.
      if (vn + vp != volume) out << "volumes " << KIVDUXTestSplitText(vn) << " + " << KIVDUXTestSplitText(vp) << " != " << KIVDUXTestSplitText(volume) << "; ";
    } else {
      // Without a cap, both parts together are the input's surface, cut watertight.
      KIVDUXScopedRef<KIVDUXBSPPolyhedron> both = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(
          new KIVDUXBSPPolyhedron(std::vector<KIVDUXBSPPolyhedron*>{negative, positive}));
      // Closedness is asked of the union only, because an uncapped part is open along the cut.
      out << KIVDUXTestSplitCheckClosed(*both);
      if (KIVDUXTestSplitVolume(*both) != volume) out << "surface volume differs; ";
    }
  } else {
    // Wholly on one side: the input itself, and the plane does not cross it.
    KIVDUXBSPPolyhedron* part = negative ? negative : positive;
    if (part != input) out << "one-sided part is not the input; ";
    // OnPlane is accepted beside the side's own value, since a plane along a face leaves the
    // polytope on one side while touching it.
    if (result != (negative ? KIVDUXBehind : KIVDUXInFront) && result != KIVDUXOnPlane)
      out << "result " << int(result) << "; ";
    out << KIVDUXTestSplitCheckSide(*part, plane, negative ? -1 : 1);
  }
  return out.str();
}

TEST(SplitPolytopeProperty, RandomPolytopesByRandomPlanes) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  // All shapes and cuts draw from this one generator, so adding, removing or reordering a draw
  // changes everything generated after it.
  std::mt19937 rng(20261231);
  int splits = 0, capped = 0;
  for (int shape = 0; shape < 24; ++shape) {
    KIVDUXTestPolytope polytope;
    ASSERT_TRUE(KIVDUXTestPolytopeBuildRandom(polytope, rng, shape % 12, 64, factory.get()));
    KIVDUXBSPPolyhedron* input = polytope.GetPolyhedron();
    // Computed once, before any cut, and used as the reference for every split of this shape.
    const mpq_class volume = KIVDUXTestSplitVolume(*input);
    ASSERT_TRUE(volume > 0);
    ASSERT_EQ(KIVDUXTestSplitCheckClosed(*input), "");
    const std::vector<KIVDUXTestPolytopeHalfSpace>& h = polytope.GetHalfSpaces();
    const std::vector<KIVDUXTestPolytope::Vertex>& vertices = polytope.GetVertices();
    std::uniform_int_distribution<size_t> anyVertex(0, vertices.size() - 1);
    std::uniform_int_distribution<int> coefficient(-9, 9), offset(-40, 40);

    std::vector<CutPlane> cuts;
    for (int k = 0; k < 3; ++k) {
      KIVDUXTestPolytopeHalfSpace e{coefficient(rng), coefficient(rng), coefficient(rng), 0};
      // A zero normal defines no plane, so it is replaced and the generic cut still takes place.
      if (e.a == 0 && e.b == 0 && e.c == 0) e.c = 1;
      e.d = offset(rng) * 8;
      cuts.push_back({"generic", MakePlane(e)});
    }
    for (int k = 0; k < 3; ++k) {
      const KIVDUXTestPolytope::Vertex& v = vertices[anyVertex(rng)];
      KIVDUXTestPolytopeHalfSpace e = Combine(h, {v.planes[0], v.planes[1], v.planes[2]}, rng);
      // Skips the edge cut of this round as well, so a shape can have fewer than twelve cuts.
      if (e.a == 0 && e.b == 0 && e.c == 0) continue;
      cuts.push_back({"through a vertex", MakePlane(e)});
      e = Combine(h, {v.planes[0], v.planes[1]}, rng);
      if (!(e.a == 0 && e.b == 0 && e.c == 0)) cuts.push_back({"along an edge", MakePlane(e)});
    }
    const KIVDUXTestPolytope::Vertex& v = vertices[anyVertex(rng)];
    const KIVDUXTestPolytopeHalfSpace face = h[static_cast<size_t>(v.planes[0])];
    cuts.push_back({"along a face, equal plane", MakePlane(face)});
    // Negating all four coefficients keeps the same points but swaps the sides, so the polytope
    // should come out as the other part.
    cuts.push_back({"along a face, opposite plane", MakePlane({-face.a, -face.b, -face.c, -face.d})});
    cuts.push_back({"along a face, same object", KIVDUXScopedRef<KIVDUXBSPPlane>::Share(polytope.GetPlane(v.planes[0]))});

    for (const CutPlane& cut : cuts) {
      // Each cut runs twice on the same input, once declared convex and once not.
      for (bool convex : {true, false}) {
        SCOPED_TRACE("shape " + std::to_string(shape) + ", " + cut.kind + (convex ? ", convex" : ", general pass"));
        KIVDUXBSPSplitPolyhedronByPlaneOpe ope(cut.plane.Get(), input);
        ope.SetObjectFactory(factory.get());
        ope.SetInputConvexity(convex);
        ope.SetClosure(true);
        ope.SetComputeSplittingPolygons(convex);
        if (!convex) ope.AllowMultithreading();
        ASSERT_EQ(ope.Run(), KIVDUXNoError);
        // Closure is requested in both runs, but capped parts are expected only from the convex
        // one.
        EXPECT_EQ(CheckSplit(ope, input, cut.plane.Get(), volume, convex), "");
        KIVDUXBSPPolyhedron *negative = nullptr, *positive = nullptr;
        ope.GetResult(negative, positive);
        ++splits;
        capped += convex && negative && positive;
      }
    }
  }
  // The sample really cuts: most convex runs end with two capped parts.
  EXPECT_GT(capped, splits / 6);
}

}  // namespace
