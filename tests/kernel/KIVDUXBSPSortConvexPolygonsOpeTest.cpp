/*
 * Checks the reordering of a polyhedron's polygons in its two modes. By distance to a point, the
 * nearest polygon is brought to the front or the whole list is sorted; by convex hull, the faces
 * on the hull are put last and counted. The operation permutes the polygon and orientation lists
 * of the polyhedron in place, so the tests keep the former order aside and identify polygons by
 * address.
 */
#include "KIVDUXBSPSortConvexPolygonsOpe.h"
#include "KIVDUXTestConvSolids.h"
#include "KIVPYXOutput.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

typedef KIVDUXScopedRef<KIVDUXBSPPlane> PlaneRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolygon> PolygonRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// Faces on the planes z = level (no plane for a NaN level), with orientations alternating
// +1, -1 so that a polygon that loses its orientation shows.
struct LevelFaces {
  // Stays in creation order and holds the polygons alive, while the list inside the polyhedron is
  // the one that gets permuted.
  std::vector<PolygonRef> polygons;
  PolyhedronRef polyhedron = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());

  explicit LevelFaces(const std::vector<double>& levels) {
    for (size_t k = 0; k < levels.size(); ++k) {
      PlaneRef plane;
      // Only NaN differs from itself, so such a level leaves the plane null. Level 3 gives the
      // equation 2z - 6 = 0, whose normal has length 2, not 1.
      if (levels[k] == levels[k]) plane = PlaneRef::Adopt(new KIVDUXBSPPlane(0, 0, 2, -2 * levels[k]));
      polygons.push_back(PolygonRef::Adopt(new KIVDUXBSPPolygon(plane.Get(), 0)));
      polyhedron->AddAPolygon(polygons.back().Get(), k % 2 ? -1 : 1);
    }
  }
  // The original index of each polygon now in the list.
  std::vector<int> Order() const {
    // The expected sign comes from the original index j, not from the present position k, so an
    // orientation that did not move with its polygon is caught. A polygon missing from the list
    // makes the result shorter, which fails the caller's comparison.
    std::vector<int> order;
    for (int k = 0; k < polyhedron->GetNbPolygons(); ++k)
      for (size_t j = 0; j < polygons.size(); ++j)
        if (polyhedron->GetPolygon(k) == polygons[j].Get()) {
          order.push_back(static_cast<int>(j));
          EXPECT_EQ(polyhedron->GetPolygonOrientation(k), j % 2 ? -1 : 1) << "orientation lost at " << k;
        }
    return order;
  }
};

TEST(KIVDUXBSPSortConvexPolygonsOpe, DistanceModes) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> levels;
    double z;
    bool fullSort;
    std::vector<int> order;
  };
  // Without full sort only one swap takes place: levels 3, -2, 0.5, 1 seen from z = 0 are 3, 2,
  // 0.5 and 1 away, so index 2 changes places with index 0 and the rest stay put. In the full sort
  // the distances 4, 1, 2, 0.25 and 3 give 3, 1, 2, 5, 0, and the polygon without plane comes
  // last.
  const Case cases[] = {
      {"nearest already first", {0.1, 3, -2}, 0, false, {0, 1, 2}},
      {"nearest swapped with the first", {3, -2, 0.5, 1}, 0, false, {2, 1, 0, 3}},
      {"a tie goes to the earlier polygon", {5, 2, -2, 3}, 0, false, {1, 0, 2, 3}},
      {"a tie with the first keeps it", {-2, 2, 3}, 0, false, {0, 1, 2}},
      {"a polygon without plane is never chosen", {3, none, 1}, 1.2, false, {2, 1, 0}},
      {"a first polygon without plane stays chosen", {none, 3, 1}, 1, false, {0, 1, 2}},
      {"full sort", {4, -1, 2, 0.25, none, -3}, 0, true, {3, 1, 2, 5, 0, 4}},
      {"empty polyhedron", {}, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LevelFaces faces(c.levels);
    // All planes are horizontal, so the x and y of the point must have no influence on the order.
    KIVDUXBSPSortConvexPolygonsOpe sort(faces.polyhedron.Get(), KIVMathPoint(7, -3, c.z), c.fullSort);
    EXPECT_EQ(sort.Run(), KIVDUXNoError);
    EXPECT_EQ(faces.Order(), c.order);
  }
  KIVDUXBSPSortConvexPolygonsOpe missing(nullptr, KIVMathPoint(), false);
  EXPECT_EQ(missing.Run(), KIVDUXFailure);
}

TEST(KIVDUXBSPSortConvexPolygonsOpe, HullModePutsHullFacesLast) {
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  PolyhedronRef cube = PolyhedronRef::Adopt(KIVDUXTestConvCellsPolyhedron({{0, 0, 0}}, factory.get(), false));
  // An extra face on the top plane turned inward: every other vertex is in front of it.
  PlaneRef inward = PlaneRef::Adopt(KIVDUXTestConvPlane(factory.get(), 0, 0, -1, 1));
  // The plane is -z + 1 = 0, so a vertex at z = 0 gives 1, on the positive side, while the corners
  // of the face itself give 0.
  PolygonRef inwardFace = PolygonRef::Adopt(
      KIVDUXTestConvPolygon(factory.get(), inward.Get(), {{0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}}));
  cube->AddAPolygon(inwardFace.Get(), -1);
  // Moves the extra face from the end to index 2, so the sort has to bring it forward. Polygons
  // and orientations are parallel lists and must be swapped together.
  std::swap(cube->GetPolygons()[2], cube->GetPolygons()[6]);
  std::swap(cube->GetOrientations()[2], cube->GetOrientations()[6]);
  // Copied after the swap: without entry 2 it is the order expected of the hull faces.
  KIVDUXVector<KIVDUXBSPPolygon*> before = cube->GetPolygons();

  KIVPYXScopedRecording recording;
  KIVDUXBSPSortConvexPolygonsOpe sort(cube.Get());
  // The count is a result of Run and is 0 until then.
  EXPECT_EQ(sort.GetNbPolygonInConvexHull(), 0u);
  ASSERT_EQ(sort.Run(), KIVDUXNoError);
  EXPECT_EQ(sort.GetNbPolygonInConvexHull(), 6u);
  ASSERT_EQ(cube->GetNbPolygons(), 7);
  EXPECT_EQ(cube->GetPolygon(0), inwardFace.Get());
  EXPECT_EQ(cube->GetPolygonOrientation(0), -1);
  // The hull group keeps its former order.
  before.erase(before.begin() + 2);
  for (int k = 1; k < 7; ++k) EXPECT_EQ(cube->GetPolygon(k), before[static_cast<size_t>(k - 1)]);
  const std::string text = recording.sink.Text();
  size_t at = 0;
  // The octal escape ends after three digits; a hexadecimal one would also take in the c that
  // follows.
  for (const char* label : {"Temps pour r\351cuperer tous les points ",
                            "Temps pour r\351cuperer tous les polygones et orientations", "Temps boucle",
                            "Temps pour r\351cuperer tous les polygones dans result et orientations dans result orientation",
                            "Temps pour copier", "Temps Run"}) {
    // Each search starts where the last label was found, so the labels must appear in this order.
    // After a miss the position is npos and the remaining labels fail too.
    at = text.find(label, at);
    EXPECT_NE(at, std::string::npos) << label;
  }

  // A separate recording, so the timing text of the first run does not mix with the error text.
  KIVPYXScopedRecording errors;
  KIVDUXBSPSortConvexPolygonsOpe missing(nullptr);
  EXPECT_EQ(missing.Run(), KIVDUXFailure);
  EXPECT_NE(errors.sink.Text().find("[E] Error Null Pointer : (m_polyedron)"), std::string::npos);
  EXPECT_NE(errors.sink.Text().find("KIVDUXBSPSortConvexPolygonsOpe::Run"), std::string::npos);
  // The expected line number must be kept equal to the one the operation reports.
  EXPECT_NE(errors.sink.Text().find("Line : 103"), std::string::npos);
}

}  // namespace
