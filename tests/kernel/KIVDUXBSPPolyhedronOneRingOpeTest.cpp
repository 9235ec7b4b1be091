/*
 * Computes the ring of faces round each vertex of a polyhedron and compares it with rings found
 * independently by comparing points. Run must succeed before vertex numbers, corner numbers and
 * rings are read. The shared helper does this for boxes, cut cubes, boxes with common planes and a
 * pyramid, with a watchdog thread that ends the process if the walk never stops. The last test
 * covers null input, bad indices, a face without neighbours, and assignment between operators.
 */
#include "KIVDUXBSPPolyhedronOneRingOpe.h"

#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

// The faces holding a point equal to the given one: the ring found from the points alone.
std::set<const KIVDUXBSPPolygon*> FacesThrough(const KIVDUXBSPPolyhedron& polyhedron, const KIVDUXBSPPoint* vertex) {
  // A set keeps each face once, and comparing with ArePointsEqual finds the faces even when they
  // hold separate point objects for the same corner.
  std::set<const KIVDUXBSPPolygon*> faces;
  for (const KIVDUXBSPPolygon* face : polyhedron.GetPolygons())
    for (const KIVDUXBSPPoint* p : face->GetPoints())
      if (KIVDUXBSPPredicates::ArePointsEqual(p, vertex) == KIVDUXTrue) faces.insert(face);
  return faces;
}

// A ring walk that never ends must fail the suite, not hang it: the process is ended when a
// run takes far longer than any of these small polyhedra can need.
class RunDeadline {
public:
  explicit RunDeadline(std::chrono::seconds limit)
      : m_Watcher([this, limit] {
          std::unique_lock<std::mutex> lock(m_Mutex);
          // The wait returns the value of the predicate, so false means the limit passed with the
          // run unfinished. The predicate also covers spurious wake-ups and a run that ends before
          // the watcher starts waiting.
          if (!m_Done.wait_for(lock, limit, [this] { return m_Finished; })) {
            std::fprintf(stderr, "KIVDUXBSPPolyhedronOneRingOpe::Run did not end\n");
            // The thread stuck in Run cannot be stopped or joined, so the process ends at once
            // without running destructors.
            std::_Exit(EXIT_FAILURE);
          }
        }) {}
  ~RunDeadline() {
    {
      // Setting the flag under the mutex prevents a lost wake-up: the watcher cannot test the flag
      // and then fall asleep between the change and the notification.
      std::lock_guard<std::mutex> lock(m_Mutex);
      m_Finished = true;
    }
    m_Done.notify_one();
    // The watcher uses the other members, so it must have finished before they are destroyed.
    // Destroying a thread that is still joinable would also terminate the program.
    m_Watcher.join();
  }

private:
  std::mutex m_Mutex;
  std::condition_variable m_Done;
  bool m_Finished = false;
  // Declared last because the thread starts during construction and uses the mutex, condition and
  // flag straight away. Members are initialised in declaration order, so placing it earlier would
  // let it touch objects that do not exist yet.
  std::thread m_Watcher;
};

KIVDUXErrorTypes RunWithDeadline(KIVDUXBSPPolyhedronOneRingOpe& rings) {
  // The watchdog lives until Run has returned, and its destructor then cancels the limit.
  RunDeadline deadline(std::chrono::seconds(60));
  return rings.Run();
}

// Runs the operator and checks every corner against the rings found from the points.
void ExpectRingsMatchPoints(KIVDUXBSPPolyhedron* polyhedron, int nbVertices, size_t ringSize) {
  KIVDUXBSPPolyhedronOneRingOpe rings(polyhedron);
  KIVPYXScopedRecording recording;
  ASSERT_EQ(KIVDUXNoError, RunWithDeadline(rings)) << recording.sink.Text();
  EXPECT_EQ(nbVertices, rings.GetNbVertices());
  // Counts how many face corners refer to each vertex number, to show later that no number is left
  // unused.
  std::vector<int> seen(static_cast<size_t>(nbVertices), 0);
  for (const KIVDUXBSPPolygon* face : polyhedron->GetPolygons()) {
    const std::vector<int>* corners = rings.GetCornerNumbers(face);
    ASSERT_TRUE(corners);
    ASSERT_EQ(static_cast<size_t>(face->GetNbEdges()), corners->size());
    for (int k = 0; k < face->GetNbEdges(); ++k) {
      const int vertex = (*corners)[static_cast<size_t>(k)];
      ASSERT_GE(vertex, 0);
      ASSERT_LT(vertex, nbVertices);
      ++seen[static_cast<size_t>(vertex)];
      const KIVDUXBSPPolyhedronOneRingOpe::VertexRing& ring = rings.GetVertexRing(vertex);
      // A ring size of 0 means that the vertices differ in their number of faces, so the size is
      // not compared.
      if (ringSize) {
        EXPECT_EQ(ringSize, ring.size());
      }
      // Comparing as sets ignores the face at which the walk began and the direction it took.
      EXPECT_EQ(FacesThrough(*polyhedron, face->GetCachedPoint(k)),
                std::set<const KIVDUXBSPPolygon*>(ring.begin(), ring.end()));
      EXPECT_TRUE(rings.IsVertexInRingPlanes(vertex));
      // Corner k lies where edge planes k and k + 1 cross the face's own plane. The modulo closes
      // the loop: on a face with four edges, corner 3 uses planes 3 and 0.
      EXPECT_EQ(vertex, rings.GetVertexNumFromPlanes(
                            {face->GetSupportingPlane(), face->GetEdgePlane(k),
                             face->GetEdgePlane((k + 1) % face->GetNbEdges())}));
    }
  }
  // A corner of a solid is shared by at least three faces, so a lower count would mean that one
  // vertex had been given several numbers.
  for (int count : seen) EXPECT_GE(count, 3);
  EXPECT_EQ("", recording.sink.Text());
}
}  // namespace

TEST(KIVDUXBSPPolyhedronOneRingOpe, BoxCellHasEightRingsOfThree) {
  PolyhedronRef box = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 2, 3, 4)), nullptr));
  ExpectRingsMatchPoints(box.Get(), 8, 3);
}

// Every capping face of a positive part has orientation -1; here two sides are also written
// with inward normals, so the neighbours' loops run both ways round the vertices.
TEST(KIVDUXBSPPolyhedronOneRingOpe, PositiveHalfOfACutCube) {
  std::vector<KIVDUXBSPPlane*> planes = KIVDUXTestCheckBoxPlanes({0, 0, 0}, {1, 1, 1});
  // The plane x + y + z = 1.5 leaves the four cube corners whose sum is 2 or 3 and crosses six
  // edges, giving 4 + 6 = 10 vertices. Orientation -1 keeps the side where the equation is
  // positive.
  const double cut[4] = {1, 1, 1, -1.5};
  planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(cut));
  PolyhedronRef positive = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(planes, {1, 1, 1, 1, 1, 1, -1}));
  ASSERT_TRUE(positive);
  {
    SCOPED_TRACE("outward sides");
    ExpectRingsMatchPoints(positive.Get(), 10, 3);
  }
  // These are the planes x = 0 and y = 1 with their normals reversed. Using orientation -1 for
  // both keeps the same solid, so the vertex count and ring size must not change.
  const double inwardLow[4] = {1, 0, 0, 0}, inwardHigh[4] = {0, -1, 0, 1};
  // The vector owns one reference per entry, so the old planes are released before their slots are
  // overwritten.
  KIVDUXBSPRefCounted::ReleaseObject(planes[0]);
  KIVDUXBSPRefCounted::ReleaseObject(planes[3]);
  planes[0] = KIVDUXBSPPlaneNS::CreateCartesianPlane(inwardLow);
  planes[3] = KIVDUXBSPPlaneNS::CreateCartesianPlane(inwardHigh);
  PolyhedronRef mixed = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(planes, {-1, 1, 1, -1, 1, 1, -1}));
  ASSERT_TRUE(mixed);
  {
    SCOPED_TRACE("mixed orientations");
    ExpectRingsMatchPoints(mixed.Get(), 10, 3);
  }
  KIVDUXTestCheckReleasePlanes(planes);
}

// Two separate boxes made from the same plane objects: four planes each carry two faces, and
// the walk must cross to the face that meets the vertex, not to the last face on the plane.
TEST(KIVDUXBSPPolyhedronOneRingOpe, PlanesCarryingSeveralFaces) {
  std::vector<KIVDUXBSPPlane*> first = KIVDUXTestCheckBoxPlanes({0, 0, 0}, {1, 1, 1});
  std::vector<KIVDUXBSPPlane*> second = KIVDUXTestCheckBoxPlanes({2, 0, 0}, {3, 1, 1});
  for (size_t i = 2; i < 6; ++i) {
    KIVDUXBSPRefCounted::ReleaseObject(second[i]);
    second[i] = first[i];
    // The plane now stands in both vectors, and each vector is released at the end, so it needs a
    // second reference.
    second[i]->AddRef();
  }
  PolyhedronRef a = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(first, {1, 1, 1, 1, 1, 1}));
  PolyhedronRef b = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(second, {1, 1, 1, 1, 1, 1}));
  ASSERT_TRUE(a && b);
  PolyhedronRef both = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(std::vector<KIVDUXBSPPolyhedron*>{a.Get(), b.Get()}));
  // The boxes are apart in x, so no corner is shared and 8 + 8 = 16 vertices are expected. Their
  // separate x planes keep the three-plane lookup unambiguous.
  ExpectRingsMatchPoints(both.Get(), 16, 3);
  KIVDUXTestCheckReleasePlanes(first);
  KIVDUXTestCheckReleasePlanes(second);
}

TEST(KIVDUXBSPPolyhedronOneRingOpe, PyramidApexHasARingOfFour) {
  // The base is z = 0 and each side rises from an edge of the unit square. The four sides meet at
  // (0.5, 0.5, 1): for example, -2 * 0.5 + 1 = 0 and 2 * 0.5 + 1 - 2 = 0.
  const double equations[5][4] = {{0, 0, -1, 0}, {0, -2, 1, 0}, {0, 2, 1, -2}, {-2, 0, 1, 0}, {2, 0, 1, -2}};
  std::vector<KIVDUXBSPPlane*> planes;
  for (const auto& e : equations) planes.push_back(KIVDUXBSPPlaneNS::CreateCartesianPlane(e));
  PolyhedronRef pyramid = PolyhedronRef::Adopt(KIVDUXTestCheckConvexCell(planes, {1, 1, 1, 1, 1}));
  ASSERT_TRUE(pyramid);
  // The apex has four faces and the base corners three, so no single ring size can be given.
  ExpectRingsMatchPoints(pyramid.Get(), 5, 0);
  KIVDUXBSPPolyhedronOneRingOpe rings(pyramid.Get());
  ASSERT_EQ(KIVDUXNoError, rings.Run());
  int apexes = 0;
  for (int v = 0; v < rings.GetNbVertices(); ++v) {
    if (rings.GetVertexRing(v).size() != 4) continue;
    ++apexes;
    // Three planes already fix the apex, so this also checks that the fourth one passes through
    // it.
    EXPECT_TRUE(rings.IsVertexInRingPlanes(v));
  }
  EXPECT_EQ(1, apexes);
  KIVDUXTestCheckReleasePlanes(planes);
}

TEST(KIVDUXBSPPolyhedronOneRingOpe, BadInputAndForeignTopology) {
  KIVDUXBSPPolyhedronOneRingOpe none(nullptr);
  {
    KIVPYXScopedRecording recording;
    EXPECT_EQ(KIVDUXFailure, none.Run());
    EXPECT_EQ("KIVDUXBSPPolyhedronOneRingOpe::Run : no m_Polyhedron !!!\n", recording.sink.Text());
  }
  {
    KIVPYXScopedRecording recording;
    EXPECT_TRUE(none.GetVertexRing(-1).empty());
    EXPECT_TRUE(none.GetVertexRing(0).empty());
    EXPECT_FALSE(none.IsVertexInRingPlanes(0));
    EXPECT_EQ(-1, none.GetVertexNumFromPlanes({nullptr, nullptr, nullptr}));
    // Each bad index gives one line, and the vertex test reports under its own name only. The
    // plane lookup returns -1 without writing, so three lines are expected from four calls.
    EXPECT_EQ("KIVDUXBSPPolyhedronOneRingOpe::GetVertexRing : bad vertex index!!!\n"
              "KIVDUXBSPPolyhedronOneRingOpe::GetVertexRing : bad vertex index!!!\n"
              "KIVDUXBSPPolyhedronOneRingOpe::IsVertexInRingPlanes : error - bad vertex index!!!\n",
              recording.sink.Text());
  }

  // A triangle whose edge planes stand across its sides are no face's supporting planes.
  const double support[4] = {0, 0, 1, 0};
  KIVDUXScopedRef<KIVDUXBSPPolygon> triangle = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(
      KIVDUXTestCheckPolygonFromCorners(support, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  PolyhedronRef flat = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron());
  flat->AddAPolygon(triangle.Get(), 1);
  KIVDUXBSPPolyhedronOneRingOpe foreign(flat.Get());
  KIVPYXScopedRecording recording;
  // The walk leaves a face through an edge plane and looks for the face lying on that plane. The
  // triangle is the only face here, so the first crossing fails.
  EXPECT_EQ(KIVDUXFailure, foreign.Run());
  EXPECT_EQ("KIVDUXBSPPolyhedronOneRingOpe::ComputeVertexRing : error unable to find polygon from plane !!!\n"
            "KIVDUXBSPPolyhedronOneRingOpe::Run : error in  : 1\n",
            recording.sink.Text());

  // Assignment takes its own reference and copies the rings.
  PolyhedronRef box = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), nullptr));
  KIVDUXBSPPolyhedronOneRingOpe original(box.Get());
  ASSERT_EQ(KIVDUXNoError, original.Run());
  // The count is measured while one operator holds the box, so the test does not depend on how
  // many references others keep.
  const int countWithOne = box->GetRefCount();
  foreign = original;
  EXPECT_EQ(countWithOne + 1, box->GetRefCount());
  // The rings arrive with the assignment, replacing the state of the failed run, so no further Run
  // is needed.
  EXPECT_EQ(8, foreign.GetNbVertices());
}
