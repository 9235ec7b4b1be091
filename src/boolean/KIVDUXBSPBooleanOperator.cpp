#include "KIVDUXBSPBooleanOperator.h"

#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXBSPVisuCallback.h"
#include "KIVDUXBSPVisuOperator.h"
#include "KIVDUXParallel.h"
#include "KIVDUXPerfo.h"
#include "KIVDUXTrace.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

namespace {
const char* const kGroup = "KIVDUXBSPBooleanOperator";
const char* const kRunBoolean = "KIVDUXBSPBooleanOperator::RunBooleanOperation";
const char* const kSetSecondOperand = "KIVDUXBSPBooleanOperator::SetSecondOperand";
// Operands with fewer polygons in all run without tasks.
std::atomic<size_t> s_SerialOperandPolygons{256};
// Whether a run that can change nothing stops before the descent.
std::atomic<bool> s_NoChangeShortcut{true};

// Times one phase with the spy when there is one.
class PhaseTimer {
public:
  PhaseTimer(KIVDUXPerfo* spy, const char* name) : m_Spy(spy), m_Name(name) {
    if (m_Spy) m_Spy->StartTimer(kGroup, m_Name, 0);
  }
  ~PhaseTimer() {
    if (m_Spy) m_Spy->StopTimer(kGroup, m_Name);
  }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

private:
  KIVDUXPerfo* m_Spy;
  const char* m_Name;
};

// An operand of this many faces has its faces tested for a shared plane beside its box.
constexpr size_t kFacesTestedWithTheBox = 1024;
// Pieces of more polygons are not clipped down to the leaves they may reach.
constexpr int kCheckedPiecePolygons = 512;
// A larger piece has its vertices gathered, and placed against a plane, by several threads
// (from this many polygons, and vertices, in chunks of this many vertices): the walk lies
// on the boolean's serial start.
constexpr size_t kParallelWalkPolygons = 1024;
constexpr size_t kParallelWalkVertices = 4096;
constexpr size_t kWalkChunk = 512;

// One face of a piece as the walk below clips it: vertex i and vertex i+1 are joined by
// edge plane i.
struct ClippedFace {
  KIVDUXBSPPlane* support = nullptr;
  std::vector<KIVDUXBSPPoint*> points;
  std::vector<KIVDUXBSPPlane*> edges;
};

// A side of the section of a part by a clipping plane: the section's edge from a to b
// lies on the support of the face it comes from.
struct SectionSide {
  KIVDUXBSPPoint* a;
  KIVDUXBSPPoint* b;
  KIVDUXBSPPlane* support;
};

// The part of a convex face on one side of the plane (sides[i] is vertex i's: 1, 0 or -1;
// keep is 1 or -1), with the points it makes held by `made`; the face's side of the
// section goes to `section`. False when a point cannot be made.
bool ClipFace(const ClippedFace& face, const std::vector<int>& sides, int keep, KIVDUXBSPPlane* plane,
              std::vector<KIVDUXScopedRef<KIVDUXBSPPoint>>& made, ClippedFace& out,
              std::vector<SectionSide>& section) {
  out.support = face.support;
  out.points.clear();
  out.edges.clear();
  size_t alongPlane = SIZE_MAX;
  const size_t n = face.points.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t j = i + 1 == n ? 0 : i + 1;
    const int a = sides[i] * keep, b = sides[j] * keep;
    if (a >= 0) {
      // Leaving the kept side from a vertex on the plane runs along the plane.
      if (b < 0 && a == 0) alongPlane = out.points.size();
      out.points.push_back(face.points[i]);
      out.edges.push_back(b < 0 && a == 0 ? plane : face.edges[i]);
    }
    if ((a > 0 && b < 0) || (a < 0 && b > 0)) {
      bool ok = false;
      KIVDUXScopedRef<KIVDUXBSPPoint> crossing = KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(
          KIVDUXBSPPointNS::CreatePoint(face.support, face.edges[i], plane, ok));
      if (!ok || !crossing || !crossing->IsValid()) return false;
      if (a > 0) alongPlane = out.points.size();
      out.points.push_back(crossing.Get());
      out.edges.push_back(a > 0 ? plane : face.edges[i]);
      made.push_back(std::move(crossing));
    }
  }
  if (alongPlane != SIZE_MAX && out.points.size() >= 2)
    section.push_back({out.points[alongPlane], out.points[(alongPlane + 1) % out.points.size()], face.support});
  return true;
}

bool SamePoint(const KIVDUXBSPPoint* p, const KIVDUXBSPPoint* q) {
  return p == q || KIVDUXBSPPredicates::ArePointsEqual(p, q) == KIVDUXTrue;
}

// The section's sides chained into one loop in the plane; false when they do not close.
bool ChainSection(std::vector<SectionSide>& sides, KIVDUXBSPPlane* plane, ClippedFace& out) {
  out.support = plane;
  out.points.clear();
  out.edges.clear();
  if (sides.size() < 3) return false;
  out.points.push_back(sides[0].a);
  KIVDUXBSPPoint* end = sides[0].b;
  out.edges.push_back(sides[0].support);
  for (size_t used = 1; used < sides.size(); ++used) {
    size_t next = used;
    while (next < sides.size() && !SamePoint(sides[next].a, end) && !SamePoint(sides[next].b, end)) ++next;
    if (next == sides.size()) return false;
    std::swap(sides[used], sides[next]);
    out.points.push_back(end);
    end = SamePoint(sides[used].a, end) ? sides[used].b : sides[used].a;
    out.edges.push_back(sides[used].support);
  }
  return SamePoint(end, out.points.front());
}

// The piece's faces as ClipFace takes them; false when a face is not complete.
bool FacesOfPiece(const KIVDUXBSPPolyhedron& piece, std::vector<std::shared_ptr<const ClippedFace>>& faces) {
  faces.clear();
  for (int k = 0; k < piece.GetNbPolygons(); ++k) {
    const KIVDUXBSPPolygon* polygon = piece.GetPolygon(k);
    const int n = polygon ? polygon->GetNbPoints() : 0;
    if (n < 3 || polygon->GetNbEdges() != n) return false;
    auto made = std::make_shared<ClippedFace>();
    faces.push_back(made);
    ClippedFace& face = *made;
    face.support = polygon->GetSupportingPlane();
    for (int i = 0; i < n; ++i) {
      KIVDUXBSPPoint* point = polygon->GetCachedPoint(i);
      KIVDUXBSPPlane* edge = polygon->GetEdgePlane(i + 1 == n ? 0 : i + 1);
      if (!point || !point->IsValid() || !edge) return false;
      face.points.push_back(point);
      face.edges.push_back(edge);
    }
  }
  return !faces.empty();
}

// One plane crossed by the piece on the way down, with the side taken, and the one
// crossed before it (-1 for none).
struct Crossing {
  KIVDUXBSPPlane* plane;
  int side;
  int previous;
};

// The part of a convex piece on the taken sides of the planes crossed down to one
// crossing: unknown until clipped, empty, undecidable, or these faces. Leaves below one
// crossing share its part, so each crossing is clipped once per walk.
struct PartOfPiece {
  enum State { Unknown, Empty, Undecidable, Faces };
  State state = Unknown;
  std::vector<std::shared_ptr<const ClippedFace>> faces;
};

// The piece's part at one crossing from the part before it, clipping its faces exactly by
// the crossed plane and closing the cut with its section; the points made are held by
// `made`. Undecidable cases count as volume.
void ClipPart(const std::vector<std::shared_ptr<const ClippedFace>>& faces, const Crossing& crossing,
              std::vector<KIVDUXScopedRef<KIVDUXBSPPoint>>& made, std::vector<std::vector<int>>& sides,
              PartOfPiece& out) {
  out.state = PartOfPiece::Undecidable;
  bool kept = false, dropped = false;
  sides.resize(faces.size());
  for (size_t f = 0; f < faces.size(); ++f) {
    const ClippedFace& face = *faces[f];
    sides[f].resize(face.points.size());
    for (size_t i = 0; i < face.points.size(); ++i) {
      const KIVDUXExtendedBool position = KIVDUXBSPPredicates::IsPointInFrontOfPlane(crossing.plane, face.points[i]);
      int side = 0;
      if (position == KIVDUXInFront)
        side = 1;
      else if (position == KIVDUXBehind)
        side = -1;
      else if (position != KIVDUXOnPlane)
        return;
      sides[f][i] = side;
      kept |= side == crossing.side;
      dropped |= side == -crossing.side;
    }
  }
  if (!kept) {
    out.state = PartOfPiece::Empty;
    return;
  }
  if (!dropped) {
    out.faces = faces;
    out.state = PartOfPiece::Faces;
    return;
  }
  // Faces that a cut leaves whole are shared with the part before, not copied.
  std::vector<std::shared_ptr<const ClippedFace>> clipped;
  clipped.reserve(faces.size() + 1);
  std::vector<SectionSide> section;
  for (size_t f = 0; f < faces.size(); ++f) {
    const std::vector<int>& at = sides[f];
    // A face in the plane of a crossing: the part is not convex, nothing is concluded.
    if (std::all_of(at.begin(), at.end(), [](int side) { return side == 0; })) return;
    const bool anyDropped = std::any_of(at.begin(), at.end(), [&](int side) { return side == -crossing.side; });
    const bool anyKept = std::any_of(at.begin(), at.end(), [&](int side) { return side == crossing.side; });
    // A face wholly on the kept side, or touching the plane without crossing it, adds
    // no side to the section.
    if (!anyDropped) {
      clipped.push_back(faces[f]);
      continue;
    }
    auto part = std::make_shared<ClippedFace>();
    if (!ClipFace(*faces[f], at, crossing.side, crossing.plane, made, *part, section)) return;
    if (anyKept && part->points.size() >= 3) clipped.push_back(std::move(part));
  }
  // The section closes the part: its vertices are the part's where no face is left.
  auto cap = std::make_shared<ClippedFace>();
  if (!ChainSection(section, crossing.plane, *cap)) return;
  clipped.push_back(std::move(cap));
  out.faces.swap(clipped);
  out.state = PartOfPiece::Faces;
}

// Whether the part of a convex piece on the given sides of the crossed planes has volume,
// clipping plane after plane from the nearest crossing already clipped. `parts` runs
// along `crossings`.
bool PartHasVolume(const std::vector<std::shared_ptr<const ClippedFace>>& piece, const std::vector<Crossing>& crossings,
                   int last, std::vector<PartOfPiece>& parts, std::vector<KIVDUXScopedRef<KIVDUXBSPPoint>>& made) {
  parts.resize(crossings.size());
  std::vector<int> chain;
  int known = last;
  for (; known >= 0 && parts[static_cast<size_t>(known)].state == PartOfPiece::Unknown;
       known = crossings[static_cast<size_t>(known)].previous)
    chain.push_back(known);
  if (known >= 0 && parts[static_cast<size_t>(known)].state != PartOfPiece::Faces)
    return parts[static_cast<size_t>(known)].state != PartOfPiece::Empty;
  const std::vector<std::shared_ptr<const ClippedFace>>* faces =
      known >= 0 ? &parts[static_cast<size_t>(known)].faces : &piece;
  std::vector<std::vector<int>> sides;
  for (size_t step = chain.size(); step-- > 0;) {
    PartOfPiece& part = parts[static_cast<size_t>(chain[step])];
    ClipPart(*faces, crossings[static_cast<size_t>(chain[step])], made, sides, part);
    if (part.state != PartOfPiece::Faces) return part.state != PartOfPiece::Empty;
    faces = &part.faces;
  }
  return true;
}

// Adds the sides of the plane that the points take, until both are seen; false when a
// point cannot be placed.
bool AddSidesOfPointsInOrder(const KIVDUXBSPPlane* plane, KIVDUXBSPPoint* const* begin, KIVDUXBSPPoint* const* end,
                             bool& front, bool& behind) {
  for (; begin != end && !(front && behind); ++begin) {
    const KIVDUXExtendedBool position = KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, *begin);
    if (position == KIVDUXInFront)
      front = true;
    else if (position == KIVDUXBehind)
      behind = true;
    else if (position != KIVDUXOnPlane)
      return false;
  }
  return true;
}

// The same, many points by chunks on several threads; a chunk is skipped once both sides
// are seen. (A point that cannot be placed may then be met where the walk in order would
// have stopped before it: the answer is only "cannot tell" the sooner.)
bool AddSidesOfPoints(const KIVDUXBSPPlane* plane, KIVDUXBSPPoint* const* begin, KIVDUXBSPPoint* const* end,
                      bool& front, bool& behind) {
  const size_t count = static_cast<size_t>(end - begin);
  if (!KIVDUXUseParallelLoop(count, kParallelWalkVertices))
    return AddSidesOfPointsInOrder(plane, begin, end, front, behind);
  std::atomic<bool> seenFront{front}, seenBehind{behind}, failed{false};
  KIVDUXParallelFor((count + kWalkChunk - 1) / kWalkChunk, 2, [&](size_t c) {
    bool f = seenFront.load(std::memory_order_relaxed), b = seenBehind.load(std::memory_order_relaxed);
    if ((f && b) || failed.load(std::memory_order_relaxed)) return;
    KIVDUXBSPPoint* const* first = begin + c * kWalkChunk;
    if (!AddSidesOfPointsInOrder(plane, first, std::min(end, first + kWalkChunk), f, b))
      failed.store(true, std::memory_order_relaxed);
    if (f) seenFront.store(true, std::memory_order_relaxed);
    if (b) seenBehind.store(true, std::memory_order_relaxed);
  });
  front = seenFront.load();
  behind = seenBehind.load();
  return !failed.load();
}

// The piece's vertices, polygon after polygon, a shared one as often as it is used; false
// when a polygon or a vertex is missing or not valid.
bool GatherVertices(const KIVDUXBSPPolyhedron& piece, std::vector<KIVDUXBSPPoint*>& points) {
  const size_t n = static_cast<size_t>(piece.GetNbPolygons());
  // The counts are read by the threads too: one thread reading every polygon of a large
  // piece would wait for each.
  std::vector<size_t> offsets(n + 1, 0);
  std::atomic<bool> missing{false};
  KIVDUXParallelFor(n, kParallelWalkPolygons, [&](size_t k) {
    const KIVDUXBSPPolygon* polygon = piece.GetPolygon(static_cast<int>(k));
    if (polygon)
      offsets[k + 1] = static_cast<size_t>(polygon->GetNbPoints());
    else
      missing.store(true, std::memory_order_relaxed);
  });
  if (missing.load()) return false;
  for (size_t k = 0; k < n; ++k) offsets[k + 1] += offsets[k];
  points.resize(offsets[n]);
  KIVDUXParallelFor(n, kParallelWalkPolygons, [&](size_t k) {
    const KIVDUXBSPPolygon* polygon = piece.GetPolygon(static_cast<int>(k));
    for (size_t i = 0; i < offsets[k + 1] - offsets[k]; ++i) {
      KIVDUXBSPPoint* point = polygon->GetCachedPoint(static_cast<int>(i));
      if (!point || !point->IsValid()) {
        missing.store(true, std::memory_order_relaxed);
        return;
      }
      points[offsets[k] + i] = point;
    }
  });
  return !missing.load();
}

// A piece's vertices grouped into nested boxes that surely enclose them, so that a plane
// crossing the piece's box settles whole groups by their boxes and tests one by one only
// the vertices of the groups it crosses.
class VertexClusters {
public:
  // Reorders the points; none may be null.
  explicit VertexClusters(std::vector<KIVDUXBSPPoint*>& points) : m_Points(points) {
    if (points.empty()) return;
    m_Clusters.resize(1);
    Fill(0, 0, points.size());
  }

  // Adds the sides of the plane that the vertices take, for a plane that crosses the
  // root's box; false when a vertex cannot be placed.
  bool AddSides(const KIVDUXBSPPlane* plane, bool& front, bool& behind) {
    if (m_Clusters.empty()) return true;
    // No vertex is placed against a plane without a normal.
    if (!plane->IsValid()) return false;
    m_Pending.assign(1, 0);
    bool root = true;
    while (!m_Pending.empty() && !(front && behind)) {
      const Cluster& cluster = m_Clusters[m_Pending.back()];
      m_Pending.pop_back();
      const int side = root ? 0 : SideOfBox(plane->GetEquation(), cluster);
      root = false;
      if (side != 0) {
        (side > 0 ? front : behind) = true;
        continue;
      }
      if (cluster.first > 0) {
        m_Pending.push_back(cluster.first);
        m_Pending.push_back(cluster.first + 1);
        continue;
      }
      if (!AddSidesOfPointsInOrder(plane, m_Points.data() + cluster.begin, m_Points.data() + cluster.end, front,
                                   behind))
        return false;
    }
    return true;
  }

private:
  // Smaller groups are tested vertex by vertex.
  static constexpr size_t kLeafVertices = 16;

  struct Cluster {
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};  // exact bounds of the group's exact vertices
    bool sure = false;                            // false when a bound is not finite
    size_t begin = 0, end = 0;
    size_t first = 0;  // the first of its two children, next to each other; 0 for none
  };

  // 1 when every point of the box is strictly in front of the plane q, -1 when strictly
  // behind, 0 when it cannot tell. The box's bounds and the plane's doubles are exact, and
  // the lowest and highest values of the equation on the box are sums of three products
  // and the offset: rounded, they are off by a few units of 2^-53 of the sum of the terms'
  // magnitudes, far inside the margin of 2^-46 of it.
  static int SideOfBox(const double* q, const Cluster& box) {
    if (!box.sure) return 0;
    double lowest = q[3], highest = q[3], magnitude = std::fabs(q[3]);
    for (int i = 0; i < 3; ++i) {
      const double a = q[i] * box.lo[i], b = q[i] * box.hi[i];
      lowest += std::min(a, b);
      highest += std::max(a, b);
      magnitude += std::max(std::fabs(a), std::fabs(b));
    }
    if (!std::isfinite(lowest) || !std::isfinite(highest) || !std::isfinite(magnitude)) return 0;
    const double error = magnitude * 0x1p-46 + 0x1p-1000;
    if (lowest > error) return 1;
    if (highest < -error) return -1;
    return 0;
  }

  // Cluster `index` takes the vertices of [begin, end), halved along their longest extent
  // until small.
  void Fill(size_t index, size_t begin, size_t end) {
    Cluster& cluster = m_Clusters[index];
    cluster.begin = begin;
    cluster.end = end;
    double magnitude = 0;
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      cluster.lo[k] = std::numeric_limits<double>::infinity();
      cluster.hi[k] = -std::numeric_limits<double>::infinity();
    }
    for (size_t i = begin; i < end; ++i) {
      const KIVMathPoint a = m_Points[i]->GetApproximatedPoint();
      const double* bound = m_Points[i]->GetApproximationErrorBound();
      for (int k = 0; k < 3; ++k) {
        finite = finite && std::isfinite(a[k]) && std::isfinite(bound[k]);
        cluster.lo[k] = std::min(cluster.lo[k], a[k] - bound[k]);
        cluster.hi[k] = std::max(cluster.hi[k], a[k] + bound[k]);
        magnitude = std::max({magnitude, std::fabs(a[k]), bound[k]});
      }
    }
    // Widened past the rounding of the bounds above.
    const double widening = magnitude * 0x1p-40 + 0x1p-1000;
    cluster.sure = finite && std::isfinite(widening);
    for (int k = 0; k < 3; ++k) {
      cluster.lo[k] -= widening;
      cluster.hi[k] += widening;
      cluster.sure = cluster.sure && std::isfinite(cluster.lo[k]) && std::isfinite(cluster.hi[k]);
    }
    if (end - begin <= kLeafVertices) return;
    int axis = 0;
    for (int k = 1; k < 3; ++k)
      if (cluster.hi[k] - cluster.lo[k] > cluster.hi[axis] - cluster.lo[axis]) axis = k;
    const auto at = [this](size_t i) { return m_Points.begin() + static_cast<std::ptrdiff_t>(i); };
    const size_t middle = begin + (end - begin) / 2;
    std::nth_element(at(begin), at(middle), at(end), [axis](const KIVDUXBSPPoint* a, const KIVDUXBSPPoint* b) {
      return a->GetApproximatedPoint()[axis] < b->GetApproximatedPoint()[axis];
    });
    const size_t first = m_Clusters.size();
    m_Clusters.resize(first + 2);  // `cluster` is not used past here
    m_Clusters[index].first = first;
    Fill(first, begin, middle);
    Fill(first + 1, middle, end);
  }

  std::vector<KIVDUXBSPPoint*>& m_Points;
  std::vector<Cluster> m_Clusters;
  std::vector<size_t> m_Pending;
};

// Whether one of a few of the piece's vertices lies strictly inside a leaf's cell of
// another kind than `unchanged`: the piece then has volume in that cell. Most pieces that
// cut are told apart this way before their vertices are gathered and walked down together,
// a pass over every vertex that lies on a large boolean's serial start. False says only
// that the probe could not tell.
bool ProbedVertexReachesOtherKind(KIVDUXBSPTreeNode* start, const KIVDUXBSPPolyhedron& piece,
                                  KIVDUXBSPTreeNode::MatterSide unchanged) {
  constexpr int kProbes = 8;
  const int polygons = piece.GetNbPolygons();
  for (int probe = 0; probe < std::min(kProbes, polygons); ++probe) {
    const KIVDUXBSPPolygon* polygon = piece.GetPolygon(static_cast<int>(int64_t{probe} * polygons / kProbes));
    const KIVDUXBSPPoint* point = polygon && polygon->GetNbPoints() > 0 ? polygon->GetCachedPoint(0) : nullptr;
    if (!point) continue;
    KIVDUXBSPTreeNode* node = start;
    while (node && !node->IsALeaf()) {
      const KIVDUXBSPPlane* plane = node->GetPlane();
      const KIVDUXExtendedBool side = plane ? KIVDUXBSPPredicates::IsPointInFrontOfPlane(plane, point) : KIVDUXNotEvaluated;
      if (side == KIVDUXInFront)
        node = node->GetRightChild();
      else if (side == KIVDUXBehind)
        node = node->GetLeftChild();
      else
        node = nullptr;
    }
    if (node && node->GetMatterSide() != unchanged) return true;
  }
  return false;
}

// Whether some leaf whose cell may meet the piece is not of the kind `unchanged`. A piece
// lies within the hull of its vertices, so a plane that leaves every vertex on one side
// (or on the plane) leaves the piece there: the walk follows the children the piece's
// vertices reach, without splitting anything. A leaf of another kind reached that way is
// checked exactly, for a convex piece, by clipping it with the planes it crossed on the way. Nothing of
// the tree or of the piece is touched. It answers true whenever it cannot tell. A given
// box surely encloses the piece's exact vertices (else it is gathered from them).
bool PieceMayReachOtherKind(KIVDUXBSPTreeNode* start, const KIVDUXBSPPolyhedron* piece, bool convex,
                            KIVDUXBSPTreeNode::MatterSide unchanged, const KIVMathOBB* sureBox) {
  if (!start || !piece) return true;
  if (ProbedVertexReachesOtherKind(start, *piece, unchanged)) return true;
  std::vector<KIVDUXBSPPoint*> points;
  if (!GatherVertices(*piece, points)) return true;
  // Checking a leaf clips every face once per plane crossed: for a large piece that costs
  // more than the boolean it might spare.
  const bool checkLeaves = convex && piece->GetNbPolygons() <= kCheckedPiecePolygons;
  // Such a piece (a swept tool's, of hundreds of vertices, meeting the many planes of a
  // carved floor) has each distinct vertex tested once, by groups: a swept round tool
  // shares each vertex between three or four faces. A large piece goes down a few levels
  // only, where sorting and grouping its vertices would cost more than testing them all.
  if (checkLeaves) {
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
  }
  const KIVMathOBB box = sureBox ? *sureBox : KIVDUXBSPPolyhedron::GetOBBOfPoints(points);
  if (points.empty() || !box.IsSet()) return true;
  std::optional<VertexClusters> clusters;
  if (checkLeaves) clusters.emplace(points);
  std::vector<std::shared_ptr<const ClippedFace>> faces;
  bool facesRead = false;
  std::vector<PartOfPiece> parts;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPoint>> made;
  std::vector<Crossing> crossings;
  std::vector<std::pair<KIVDUXBSPTreeNode*, int>> pending{{start, -1}};
  while (!pending.empty()) {
    KIVDUXBSPTreeNode* node = pending.back().first;
    const int crossed = pending.back().second;
    pending.pop_back();
    if (node->IsALeaf()) {
      if (node->GetMatterSide() == unchanged) continue;
      // A leaf reached without a crossing meets the piece itself.
      const bool decided = node->GetMatterSide() == KIVDUXBSPTreeNode::InSide ||
                           node->GetMatterSide() == KIVDUXBSPTreeNode::OutSide;
      if (crossed < 0 || !decided || !checkLeaves) return true;
      if (!facesRead) {
        if (!FacesOfPiece(*piece, faces)) return true;
        facesRead = true;
      }
      if (PartHasVolume(faces, crossings, crossed, parts, made)) return true;
      continue;
    }
    KIVDUXBSPPlane* plane = node->GetPlane();
    KIVDUXBSPTreeNode* left = node->GetLeftChild();
    KIVDUXBSPTreeNode* right = node->GetRightChild();
    if (!plane || !left || !right) return true;
    bool front = false, behind = false;
    KIVDUXExtendedBool side = KIVDUXNotEvaluated;
    if (!KIVDUXBSPPredicates::IsCrossingOBB(plane, box, &side) && (side == KIVDUXInFront || side == KIVDUXBehind)) {
      front = side == KIVDUXInFront;
      behind = side == KIVDUXBehind;
    } else if (clusters) {
      if (!clusters->AddSides(plane, front, behind)) return true;
    } else if (!AddSidesOfPoints(plane, points.data(), points.data() + points.size(), front, behind)) {
      return true;
    }
    // A piece with every vertex on the plane has no volume.
    if (!front && !behind) return false;
    if (front && behind) {
      crossings.push_back({plane, -1, crossed});
      pending.emplace_back(left, static_cast<int>(crossings.size()) - 1);
      crossings.push_back({plane, 1, crossed});
      pending.emplace_back(right, static_cast<int>(crossings.size()) - 1);
      continue;
    }
    pending.emplace_back(front ? right : left, crossed);
  }
  return false;
}

// The polygons of the display polyhedra of the tree's inner nodes.
std::vector<KIVDUXBSPPolygon*> DisplayPolygons(KIVDUXBSPTree& tree) {
  std::vector<KIVDUXBSPPolyhedron*> displays;
  tree.CollectVisuPolygon(displays, nullptr);
  std::vector<KIVDUXBSPPolygon*> polygons;
  for (const KIVDUXBSPPolyhedron* display : displays)
    for (KIVDUXBSPPolygon* polygon : display->GetPolygons())
      if (polygon) polygons.push_back(polygon);
  return polygons;
}

// Counted references to the polygons, held while a listener may still be told of them.
std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> Hold(const std::vector<KIVDUXBSPPolygon*>& polygons) {
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held;
  held.reserve(polygons.size());
  for (KIVDUXBSPPolygon* polygon : polygons) held.push_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Share(polygon));
  return held;
}
}  // namespace

bool KIVDUXBSPBooleanOperator::MayChangeTree() const {
  // An intersection empties every cell the pieces miss: only a union or a difference is
  // decided by the cells the pieces reach.
  KIVDUXBSPTreeNode::MatterSide unchanged = KIVDUXBSPTreeNode::OpenSide;
  if (m_OperationCode == KIVDUXBSPBooleanUnion)
    unchanged = KIVDUXBSPTreeNode::InSide;
  else if (m_OperationCode == KIVDUXBSPBooleanDifference)
    unchanged = KIVDUXBSPTreeNode::OutSide;
  else
    return true;
  // A listener of the classifications expects to hear of them.
  if (m_ClassificationCallback) return true;
  for (const DispatcherElem& element : m_SecondOperand) {
    KIVDUXBSPTreeNode* start = element.m_Node ? element.m_Node : m_StartNode;
    for (const KIVDUXBSPPieceOfOperand& piece : element.m_Pieces)
      if (PieceMayReachOtherKind(start, piece.m_Polyhedron, piece.m_Convexity == KIVDUXBSPConvex, unchanged,
                                 piece.m_OBBEncloses > 0 ? &piece.m_OBB : nullptr))
        return true;
  }
  return false;
}

KIVDUXBSPBooleanOperator::KIVDUXBSPBooleanOperator() = default;

void KIVDUXBSPBooleanOperator::SetSerialOperandPolygons(size_t polygons) {
  s_SerialOperandPolygons.store(polygons, std::memory_order_relaxed);
}

void KIVDUXBSPBooleanOperator::SetNoChangeShortcut(bool enabled) {
  s_NoChangeShortcut.store(enabled, std::memory_order_relaxed);
}

KIVDUXBSPBooleanOperator::~KIVDUXBSPBooleanOperator() { ReleaseIntersectionResult(); }

void KIVDUXBSPBooleanOperator::ReleaseIntersectionResult() {
  for (auto& entry : m_IntersectionResult) KIVDUXBSPPolygon::ReleaseObject(entry.first);
  m_IntersectionResult.clear();
}

void KIVDUXBSPBooleanOperator::SetFirstOperand(KIVDUXBSPTree* tree, KIVDUXBSPTreeNode* start,
                                               KIVDUXBSPTreeNode* third) {
  m_BSP = tree;
  m_StartNode = start;
  m_ThirdNode = third;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::SetSecondOperand(KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPTree* tree,
                                                            bool convex, const KIVMathOBB* box) {
  m_SecondOperand.clear();
  if (!polyhedron) return KIVDUXLogNullPointer("ipBRep", kSetSecondOperand, KIVDUX_SOURCE, 60);
  DispatcherElem element;
  element.m_Node = m_StartNode;
  element.m_SpatialNode = m_StartNode && m_StartNode->IsSpartialPartitionNode() ? m_StartNode : nullptr;
  // A large convex operand's box and its test for faces on one plane (which the descent
  // makes otherwise) are two passes over it on the boolean's serial start: side by side.
  const bool testFaces = convex && static_cast<size_t>(polyhedron->GetNbPolygons()) >= kFacesTestedWithTheBox;
  KIVMathOBB obb = box ? *box : KIVMathOBB();
  bool several = false;
  KIVDUXParallelFor(2, testFaces && !box ? 2 : SIZE_MAX, [&](size_t task) {
    if (task == 0 && !box)
      obb = polyhedron->GetOBB();
    else if (task == 1 && testFaces)
      several = HasSeveralFacesOnOnePlane(*polyhedron);
  });
  element.m_Pieces.emplace_back(polyhedron, KIVDUXBSPConvexityFromFlag(convex && !several), obb, tree);
  element.m_Pieces.back().m_FacesChecked = testFaces;
  // A box made here surely encloses the exact polyhedron: the first split need not check it.
  if (!box) element.m_Pieces.back().m_OBBEncloses = 1;
  m_SecondOperand.push_back(std::move(element));
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::SetSecondOperand(oneapi::tbb::concurrent_vector<DispatcherElem>&& elements,
                                                            bool flag) {
  m_SecondOperand = std::move(elements);
  m_SecondOperandFlag = flag;
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunIntersection(unsigned char simplify, KIVDUXBSPPlaneSelector* selector) {
  return RunEntryPoint(KIVDUXBSPBooleanIntersection, "Intersection", "KIVDUXBSPBooleanOperator::RunIntersection",
                       simplify, selector);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunIntersectionNoModification(unsigned char simplify,
                                                                         KIVDUXBSPPlaneSelector* selector) {
  const KIVDUXErrorTypes err =
      RunEntryPoint(KIVDUXBSPBooleanIntersectionWithoutModification, "IntersectionNoModification",
                    "KIVDUXBSPBooleanOperator::RunIntersectionNoModification", simplify, selector);
  if (err != KIVDUXNoError) return err;
  GatherImpactedSpatialLeaves();
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunUnion(unsigned char simplify, KIVDUXBSPPlaneSelector* selector) {
  return RunEntryPoint(KIVDUXBSPBooleanUnion, "Union", "KIVDUXBSPBooleanOperator::RunUnion", simplify, selector);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunSubstract(unsigned char simplify, KIVDUXBSPPlaneSelector* selector) {
  return RunEntryPoint(KIVDUXBSPBooleanDifference, "Difference", "KIVDUXBSPBooleanOperator::RunSubstract", simplify,
                       selector);
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunEntryPoint(KIVDUXBSPBooleanOperationType code, const char* timerName,
                                                         const char* function, unsigned char simplify,
                                                         KIVDUXBSPPlaneSelector* selector) {
  m_OperationCode = code;
  KIVDUXErrorTypes err = KIVDUXNoError;
  {
    PhaseTimer timer(m_PerfoSpy, timerName);
    err = RunBooleanOperation(simplify, selector);
  }
  if (err != KIVDUXNoError) return KIVDUXLogError(err, kRunBoolean, function, KIVDUX_SOURCE, 110);
  return KIVDUXNoError;
}

void KIVDUXBSPBooleanOperator::GatherImpactedSpatialLeaves() {
  std::vector<KIVDUXBSPTreeNode*> collected;
  for (KIVDUXBSPTreeNode* top : m_ImpactedSpatialInnerNodes) {
    std::deque<KIVDUXBSPTreeNode*> pending{top};
    while (!pending.empty()) {
      KIVDUXBSPTreeNode* node = pending.front();
      pending.pop_front();
      if (!node) continue;
      if (node->IsASpatialPartitionLeaf()) {
        if (node->GetMatterSide() != KIVDUXBSPTreeNode::OutSide) collected.push_back(node);
        continue;
      }
      for (KIVDUXBSPTreeNode* child : {node->GetLeftChild(), node->GetRightChild()})
        if (child && child->IsSpartialPartitionNode()) pending.push_back(child);
    }
  }
  for (KIVDUXBSPTreeNode* node : collected) m_ImpactedSpatialLeaves.insert(node);
}

void KIVDUXBSPBooleanOperator::UpdateTreeOBB() {
  bool enclosed = false;
  for (const DispatcherElem& element : m_SecondOperand) {
    for (const KIVDUXBSPPieceOfOperand& piece : element.m_Pieces) {
      if (!piece.m_Polyhedron) continue;
      const KIVMathOBB box = piece.m_Polyhedron->GetOBB();
      if (m_BSP->GetOBB().IsContaining(box, 0.001)) continue;
      KIVDUXLogPlain(kRunBoolean, " : Tree OBB does not contain second operand one !");
      KIVMathOBB grown;
      if (KIVDUXBSPUtilities::ComputeUnion(m_BSP->GetOBB(), box, grown) != KIVDUXNoError) continue;
      if (!enclosed) {
        EncloseSpatialPartitionInBox(m_BSP->GetOBB());
        enclosed = true;
      }
      m_BSP->SetOBB(grown);
    }
  }
}

void KIVDUXBSPBooleanOperator::EncloseSpatialPartitionInBox(const KIVMathOBB& box) {
  // The outer cells of a spatial partition have no plane on the tree's box: a larger box
  // would stretch them, matter included. The old box's faces go above the partition
  // first, with void outside them.
  KIVDUXBSPTreeNode* oldRoot = m_BSP->GetRootNode();
  if (!oldRoot || !oldRoot->IsSpartialPartitionNode()) return;
  KIVDUXScopedRef<KIVDUXBSPTree> chain = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
      new KIVDUXBSPTree(box, m_BSP->GetFactory() ? m_BSP->GetFactory() : m_ObjectFactory, KIVDUXBSPTreeNode::InSide));
  if (chain->GetBoxTreeStatus() != KIVDUXNoError) return;
  KIVDUXBSPTreeNode* cell = nullptr;
  chain->IterateOverNodeAndCallFunction([&cell](KIVDUXBSPTreeNode* node, bool& stop) {
    if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) {
      cell = node;
      stop = true;
    }
  });
  KIVDUXBSPTreeNode* mother = cell ? cell->GetMother() : nullptr;
  if (!mother) return;
  KIVDUXScopedRef<KIVDUXBSPTreeNode> keepOld = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(oldRoot);
  KIVDUXScopedRef<KIVDUXBSPTreeNode> newRoot = KIVDUXScopedRef<KIVDUXBSPTreeNode>::Share(chain->GetRootNode());
  if (mother->GetLeftChild() == cell)
    mother->SetLeftChild(oldRoot);
  else
    mother->SetRightChild(oldRoot);
  chain->SetRootNode(nullptr);
  m_BSP->SetRootNode(newRoot.Get());
  newRoot->SetMother(nullptr);
  // Pieces meant for the whole tree start above the new faces.
  if (m_StartNode == oldRoot) m_StartNode = newRoot.Get();
  for (DispatcherElem& element : m_SecondOperand) {
    if (element.m_Node != oldRoot) continue;
    element.m_Node = newRoot.Get();
    // No spatial node governs the new faces; the partition's own nodes still do below.
    element.m_SpatialNode = nullptr;
  }
}

void KIVDUXBSPBooleanOperator::SimplifyPhase(const std::vector<SimplificationCandidate>& candidates) {
  std::map<KIVDUXBSPTreeNode*, KIVDUXBSPTreeNodeSet> bySpatialNode;
  for (const SimplificationCandidate& candidate : candidates) {
    KIVDUXBSPTreeNode* mother = candidate.m_Mother;
    KIVDUXBSPTreeNode* left = mother ? mother->GetLeftChild() : nullptr;
    KIVDUXBSPTreeNode* right = mother ? mother->GetRightChild() : nullptr;
    if (!left || !right || !left->IsALeaf() || !right->IsALeaf()) continue;
    if (left->GetMatterSide() != right->GetMatterSide()) continue;
    bySpatialNode[candidate.m_SpatialNode].insert(mother);
  }
  std::vector<std::pair<KIVDUXBSPTreeNode*, KIVDUXBSPTreeNodeSet*>> entries;
  for (auto& entry : bySpatialNode) entries.emplace_back(entry.first, &entry.second);
  // The null key stands for the whole tree: its climb may meet the others' subtrees.
  const bool overlapping = entries.size() > 1 && entries.front().first == nullptr;
  KIVDUXParallelFor(entries.size(), overlapping ? SIZE_MAX : 1, [&](size_t i) {
    m_BSP->SimplifySameMatterSideLeaves(entries[i].first, entries[i].second);
  });
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RunBooleanOperation(unsigned char simplify,
                                                               KIVDUXBSPPlaneSelector* selector) {
  m_TreeModified = false;
  m_VisuModified = false;
  m_DeferredError = KIVDUXNoError;
  ReleaseIntersectionResult();
  m_ImpactedSpatialLeaves.clear();
  m_ImpactedSpatialInnerNodes.clear();
  if (!m_BSP) return KIVDUXLogNullPointer("m_BSP", kRunBoolean, KIVDUX_SOURCE, 216);
  if (!m_StartNode) m_StartNode = m_BSP->GetRootNode();
  if (!m_StartNode) return KIVDUXLogNullPointer("m_StartNode", kRunBoolean, KIVDUX_SOURCE, 218);

  m_NbPieces = 0;
  for (const DispatcherElem& element : m_SecondOperand) m_NbPieces += static_cast<uint32_t>(element.m_Pieces.size());
  if (m_NbPieces > 1 && m_UpdateVisu) {
    m_UpdateVisu = false;
    m_UpdateVisuSwitchedOff = true;
  }

  // Without display upkeep the display polygons of the nodes a run removes would vanish
  // unseen by the listener, which still shows them: the run tells it of them at its end
  // (the others go when the stale display is recomputed).
  struct ShownPolygons {
    KIVDUXBSPTree* tree = nullptr;
    KIVDUXBSPVisuCallback* listener = nullptr;
    std::vector<KIVDUXBSPPolygon*> before;
    std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held;
    ~ShownPolygons() {
      if (!listener) return;
      const std::vector<KIVDUXBSPPolygon*> now = DisplayPolygons(*tree);
      const std::unordered_set<KIVDUXBSPPolygon*> still(now.begin(), now.end());
      std::vector<KIVDUXBSPPolygon*> gone;
      for (KIVDUXBSPPolygon* polygon : before)
        if (!still.count(polygon)) gone.push_back(polygon);
      if (!gone.empty()) listener->OnPolygonsRemoved(gone);
    }
  } shown;
  // Taken before the tree first changes, and not at all for a run that changes nothing.
  auto keepShown = [&]() {
    if (shown.listener || !m_UpdateVisuSwitchedOff || !m_VisuCallback ||
        m_OperationCode == KIVDUXBSPBooleanIntersectionWithoutModification)
      return;
    shown.tree = m_BSP;
    shown.listener = m_VisuCallback;
    shown.before = DisplayPolygons(*m_BSP);
    shown.held = Hold(shown.before);
  };

  if (m_OperationCode == KIVDUXBSPBooleanUnion && !m_NoOBBInclusionTest) {
    keepShown();
    PhaseTimer timer(m_PerfoSpy, "UpdateTreeOBB");
    UpdateTreeOBB();
  }
  // Pieces that meet only void (a difference) or only matter (a union) change nothing:
  // no display work, no split, no temporary tree.
  {
    PhaseTimer timer(m_PerfoSpy, "MayChangeTree");
    if (s_NoChangeShortcut.load(std::memory_order_relaxed) && !MayChangeTree()) return KIVDUXNoError;
  }
  keepShown();
  // Pieces this small are pushed through the tree faster by this thread alone than with
  // tasks, whose start and wake-up cost more than the splits they would share.
  size_t operandPolygons = 0;
  for (const DispatcherElem& element : m_SecondOperand)
    for (const KIVDUXBSPPieceOfOperand& piece : element.m_Pieces)
      if (piece.m_Polyhedron) operandPolygons += static_cast<size_t>(piece.m_Polyhedron->GetNbPolygons());
  std::optional<KIVDUXSerialScope> alone;
  if (operandPolygons < s_SerialOperandPolygons.load(std::memory_order_relaxed)) alone.emplace();

  std::vector<BooleanStackElemStruct> level;
  std::vector<SimplificationCandidate> candidates;
  oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*> spatialLeavesPassed;
  const KIVDUXBSPBooleanOperationType requested = m_OperationCode;
  // A leaf reached by several pieces grows from the first one; the others go down the
  // new subtree in a further round. Each round leaves fewer pieces per leaf, so the
  // loop ends after at most as many rounds as there are pieces.
  const uint32_t maximumRounds = m_NbPieces;
  for (uint32_t round = 0; round == 0 || (!level.empty() && round <= maximumRounds); ++round) {
    ReachTheLeavesResult_t result;
    {
      PhaseTimer timer(m_PerfoSpy, "ReachTheLeaves");
      const KIVDUXErrorTypes err = round == 0 ? ReachTheLeaves(result) : DescendFrom(std::move(level), result);
      level.clear();
      if (err != KIVDUXNoError) {
        m_OperationCode = requested;
        return KIVDUXLogError(err, kRunBoolean, kRunBoolean, KIVDUX_SOURCE, 248);
      }
    }
    if (result.m_UndecidedChild) {
      // A child that no retry could decide: the round changes nothing (its leaves go back
      // to their kinds, its decisions are dropped) and the run fails.
      for (BooleanStackElemStruct& entry : result.m_LeavesToGrow) entry.m_Node->SetMatterSide(entry.m_OriginalSide);
      m_OperationCode = requested;
      const KIVDUXErrorTypes err = m_DeferredError.load() != KIVDUXNoError ? m_DeferredError.load() : KIVDUXFailure;
      return KIVDUXLogError(err, kRunBoolean, kRunBoolean, KIVDUX_SOURCE, 258);
    }
    ApplyDecisions(result.m_Decisions);
    {
      PhaseTimer timer(m_PerfoSpy, "LeavesClassification");
      const KIVDUXErrorTypes err = ClassifyNewLeaves(result.m_ChildrenToClassify);
      if (err != KIVDUXNoError) m_DeferredError = err;
    }
    for (const NodeClassificationStruct& record : result.m_ChildrenToClassify)
      candidates.push_back({record.m_Node, record.m_SpatialNode});
    for (KIVDUXBSPTreeNode* node : result.m_SpatialLeavesPassed) spatialLeavesPassed.push_back(node);
    if (m_OperationCode != KIVDUXBSPBooleanIntersectionWithoutModification) {
      PhaseTimer timer(m_PerfoSpy, "Blossoming");
      const KIVDUXErrorTypes err = Blossoming(result.m_LeavesToGrow, selector, level);
      if (err != KIVDUXNoError) {
        m_OperationCode = requested;
        return KIVDUXLogError(err, "KIVDUXBSPBooleanOperator::RunBooleanOperation (Blossoming)", kRunBoolean,
                              KIVDUX_SOURCE, 265);
      }
    }
    // The pieces still to push at a grown leaf add their matter to what the first piece
    // made there: for an intersection that is a union inside the leaf's cell.
    if (m_OperationCode == KIVDUXBSPBooleanIntersection) m_OperationCode = KIVDUXBSPBooleanUnion;
    m_NbPieces = 0;
    for (const BooleanStackElemStruct& element : level) m_NbPieces += static_cast<uint32_t>(element.m_Pieces.size());
  }
  m_OperationCode = requested;

  // Simplification and rebuild change the tree, which an intersection without
  // modification must leave as it found it.
  const bool modifies = m_OperationCode != KIVDUXBSPBooleanIntersectionWithoutModification;
  if (simplify && modifies) {
    PhaseTimer timer(m_PerfoSpy, "Simplify");
    SimplifyPhase(candidates);
  }
  if (modifies && m_UpdateVisuSwitchedOff && m_TreeModified) m_BSP->SetVisuStale(true);
  if (m_RebuildNbSteps != 0 && modifies && !m_BSP->IsVisuStale()) RebuildImpactedSpatialSubtrees(spatialLeavesPassed);
  m_ImpactedSpatialNodes = std::move(spatialLeavesPassed);

  if (m_UpdateVisu && m_TreeModified.load() != m_VisuModified.load()) {
    KIVDUXLogPlain(std::string("/!\\ : ") + kRunBoolean,
                   " : bspHasBeenModified (" + std::to_string(m_TreeModified.load() ? 1 : 0) +
                       ") != visuHasBeenModified (" + std::to_string(m_VisuModified.load() ? 1 : 0) + ")");
  }
  return m_DeferredError.load();
}

void KIVDUXBSPBooleanOperator::RebuildImpactedSpatialSubtrees(
    const oneapi::tbb::concurrent_vector<KIVDUXBSPTreeNode*>& spatialLeavesPassed) {
  // A failed rebuild keeps the old subtree: the tree stays valid and the run reports it.
  const KIVDUXErrorTypes err = m_BSP->RebuildOldTreeNode(spatialLeavesPassed, m_RebuildNbSteps);
  if (err != KIVDUXNoError)
    RecordDeferredError(KIVDUXLogError(err, "KIVDUXBSPTree::RebuildOldTreeNode", kRunBoolean, KIVDUX_SOURCE, 300));
}

KIVDUXErrorTypes KIVDUXBSPBooleanOperator::RefreshStaleVisu(KIVDUXBSPTree& tree, KIVDUXBSPObjectFactory* factory,
                                                           KIVDUXBSPVisuCallback* listener) {
  if (!tree.IsVisuStale()) return KIVDUXNoError;
  // The old polygons are held until the listener has been told of their removal.
  std::vector<KIVDUXBSPPolygon*> removed;
  if (listener) removed = DisplayPolygons(tree);
  const std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> held = Hold(removed);
  KIVDUXBSPVisuOperator visu(tree, nullptr);
  visu.m_ObjectFactory = factory;
  visu.SetRemoveExistingVisu();
  const KIVDUXErrorTypes err = visu.Run();
  if (err == KIVDUXNoError) tree.SetVisuStale(false);
  // Even after a failure the listener learns what the nodes show now.
  if (listener) {
    std::vector<KIVDUXBSPPolygon*> added = DisplayPolygons(tree);
    if (!removed.empty()) listener->OnPolygonsRemoved(removed);
    if (!added.empty()) listener->OnPolygonsAdded(added);
  }
  if (err != KIVDUXNoError)
    return KIVDUXLogError(err, "KIVDUXBSPVisuOperator::Run", "KIVDUXBSPBooleanOperator::RefreshStaleVisu",
                          KIVDUX_SOURCE, 311);
  return KIVDUXNoError;
}
