/*
 * Builds the faces of a tool by turning its profile, a chain of (radius, height) points, around an
 * axis in a given number of meridians. Run makes one group per profile segment, either a single
 * flat disc or a ring of n faces, and links the edges of neighbouring faces. The builder owns the
 * faces until TakeMesh hands them to the caller. The static helpers give the same frame, profile
 * points and meridian count to code that needs them without a mesh.
 */
#include "KIVDUXBSPToolMeshBuilder.h"

#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXToolProfile.h"
#include "KIVDUXTrace.h"
#include "KIVPYXOutput.h"

#include <cmath>
#include <numbers>
#include <new>
#include <utility>
#include <vector>

// Both counters are shared by all builders. Atomic increments keep identifiers distinct between
// threads, until the 32 bits wrap; nothing else is ordered by them, so relaxed order is enough.
std::atomic<uint32_t> KIVDUXBSPToolMeshBuilder::s_NextFaceIdentifier{0};
std::atomic<uint32_t> KIVDUXBSPToolMeshBuilder::s_NextEdgeIdentifier{0};

namespace {
// Radii and heights closer than this are equal: a point on the axis, a flat element.
constexpr double kProfileTolerance = 1e-4;
// A sweep of fewer meridians has no face looking back and one looking forward.
constexpr unsigned int kMinimalMeridians = 3;
// More would only come from a tolerance far below the coordinates' precision.
constexpr double kMaximalMeridians = 1e6;

void SetPoint(double target[3], const KIVMathVector& v) {
  target[0] = v.x;
  target[1] = v.y;
  target[2] = v.z;
}
KIVMathVector ToVector(const double v[3]) { return {v[0], v[1], v[2]}; }
}  // namespace

KIVDUXBSPToolMeshBuilder::KIVDUXBSPToolMeshBuilder(const KIVDUXAnalyticalTool* tool, bool toolUsable,
                                                   const KIVMathVector& axis, KIVDUXBSPObjectFactory* factory,
                                                   std::string qualifiedName)
    : m_Tool(tool), m_IsToolUsable(toolUsable), m_Axis(axis), m_Factory(factory),
      m_QualifiedName(std::move(qualifiedName)) {}

KIVDUXBSPToolMeshBuilder::~KIVDUXBSPToolMeshBuilder() { DeleteFaces(m_Faces); }

void KIVDUXBSPToolMeshBuilder::DeleteFaces(std::vector<std::vector<ToolFace_t*>>& faces) {
  for (auto& group : faces)
    for (ToolFace_t* face : group) delete face;
  faces.clear();
}

// Finds two unit vectors perpendicular to the axis, crossing it with x, then y, then z until the
// result is not almost zero. Axis (0,0,1) gives w = (0,1,0) and v = (-1,0,0), so angles grow
// counter-clockwise around the axis. The choice fixes where meridian 0 lies, so meshes that must
// line up need the same axis.
void KIVDUXBSPToolMeshBuilder::Frame(const KIVMathVector& axis, KIVMathVector& w, KIVMathVector& v) {
  w = axis.Cross(KIVMathVector(1, 0, 0));
  if (w.SquareNorm() < 1e-8) w = axis.Cross(KIVMathVector(0, 1, 0));
  if (w.SquareNorm() < 1e-8) w = axis.Cross(KIVMathVector(0, 0, 1));
  v = axis.Cross(w);
  w.Normalize();
  v.Normalize();
}

// Returns radius in x and height in y, stopping at the first element that is not a segment. The
// size test stops a chain that loops back on itself: 3 elements give at most 4 points.
std::vector<KIVMathPoint> KIVDUXBSPToolMeshBuilder::ProfilePoints(const KIVDUXToolProfile& profile) {
  std::vector<KIVMathPoint> points;
  points.push_back(KIVMathPoint(profile.GetStartPoint().x, profile.GetStartPoint().y, 0));
  for (const KIVDUXToolProfileElement* e = profile.GetFirstElement();
       e && e->GetKind() == KIVDUXToolProfileElement::Segment && points.size() <= static_cast<size_t>(profile.GetNbElements());
       e = e->GetNext())
    points.push_back(KIVMathPoint(e->GetEndPoint().x, e->GetEndPoint().y, 0));
  return points;
}

// A profile point on the axis gives one point, any other gives n. With n = 8, the profile (0,0),
// (5,0), (5,20), (0,20) gives 1 + 8 + 8 + 1 = 18.
std::vector<KIVMathPoint> KIVDUXBSPToolMeshBuilder::DiscretisedPoints(const std::vector<KIVMathPoint>& profile,
                                                                     const KIVMathVector& axis, unsigned int n) {
  KIVMathVector w, v;
  Frame(axis, w, v);
  std::vector<KIVMathPoint> points;
  for (const KIVMathPoint& q : profile) {
    if (q.x < kProfileTolerance) {
      points.push_back(KIVMathPoint(axis * q.y));
      continue;
    }
    // The angles as the mesh steps them, so that the points are the mesh's vertices.
    double theta = 0.0;
    for (unsigned int k = 0; k < n; ++k) {
      points.push_back(KIVMathPoint(axis * q.y + (w * std::cos(theta) + v * std::sin(theta)) * q.x));
      theta += 2 * std::numbers::pi / n;
    }
  }
  return points;
}

unsigned int KIVDUXBSPToolMeshBuilder::ChordalMeridianCount(double tolerance, double radius) {
  const double count = 2 * std::numbers::pi / std::sqrt(8 * tolerance / radius);
  // A tolerance or radius that is not positive gives no count, not an overflow.
  return std::isfinite(count) && count >= 0 && count < kMaximalMeridians
             ? static_cast<unsigned int>(static_cast<int>(count) + 1)
             : 0;
}

// Compares the squared sine of the angle with 1e-6, so directions within about 0.001 radian count
// as parallel whatever their lengths, opposite ones included. A zero vector is parallel to
// nothing.
bool KIVDUXBSPToolMeshBuilder::AreParallel(const KIVMathVector& a, const KIVMathVector& b) {
  const double scale = a.SquareNorm() * b.SquareNorm();
  return scale > 0.0 && a.Cross(b).SquareNorm() < 1e-6 * scale;
}

// The caller's old faces are deleted before the swap, which leaves m_Faces empty: the caller now
// owns the new faces, and the destructor has none of them to delete.
void KIVDUXBSPToolMeshBuilder::TakeMesh(std::vector<std::vector<ToolFace_t*>>& faces,
                                        std::vector<KIVMathPoint>& points) {
  DeleteFaces(faces);
  faces.swap(m_Faces);
  points.swap(m_Points);
  m_Points.clear();
}

// Both ways of running out of memory, for the face and for its edges, end in a null return, so Run
// has one case to handle.
ToolFace_t* KIVDUXBSPToolMeshBuilder::NewFace(size_t nbEdges) {
  ToolFace_t* face = new (std::nothrow) ToolFace_t();
  if (!face) return nullptr;
  face->m_Identifier = s_NextFaceIdentifier.fetch_add(1, std::memory_order_relaxed);
  try {
    face->m_Edges.resize(nbEdges);
  } catch (const std::bad_alloc&) {
    delete face;
    return nullptr;
  }
  for (ToolFaceEdge_t& edge : face->m_Edges) {
    edge.m_Identifier = s_NextEdgeIdentifier.fetch_add(1, std::memory_order_relaxed);
    edge.m_Owner = face;
  }
  return face;
}

void KIVDUXBSPToolMeshBuilder::MakeUnit(double normal[3]) const {
  KIVMathVector v = ToVector(normal);
  if (m_Factory)
    m_Factory->NormalizeVector(v);
  else
    v.Normalize();
  SetPoint(normal, v);
}

// Starts from an empty mesh each time. In chordal mode the computed count replaces m_NbMeridians.
KIVDUXErrorTypes KIVDUXBSPToolMeshBuilder::Run() {
  DeleteFaces(m_Faces);
  m_Points.clear();
  if (!m_Tool) return KIVDUXFailure;
  if (!m_IsToolUsable) return KIVDUXToolNotDiscretisable;
  const KIVDUXToolProfile* profile = m_Tool->GetProfile();
  if (!profile) return KIVDUXFailure;

  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  if (m_Chordal) {
    const double radius = profile->GetToolRadius();
    m_NbMeridians = ChordalMeridianCount(m_ChordalTolerance, radius);
    out << "# Tool discretization : Radius=" << radius << ", Tol=" << m_ChordalTolerance
        << " : Nb Meridians=" << m_NbMeridians << KIVPYXEndl;
  } else {
    out << "# Tool discretization : Fixed NbMeridans =" << m_NbMeridians << KIVPYXEndl;
  }
  const unsigned int n = m_NbMeridians;
  if (n < kMinimalMeridians || n > kMaximalMeridians) {
    KIVDUXLogPlain(m_QualifiedName, " : invalid tool (too few or too many meridians)");
    return KIVDUXToolNotDiscretisable;
  }

  KIVMathVector w, v;
  Frame(m_Axis, w, v);

  double r = profile->GetStartPoint().x;
  double h = profile->GetStartPoint().y;
  // Noted before the walk, which overwrites r; the check of the tool's first group at the end
  // needs the starting value.
  const bool startsOnAxis = r < kProfileTolerance;
  const KIVDUXToolProfileElement* element = profile->GetFirstElement();
  if (element && element->GetKind() != KIVDUXToolProfileElement::Segment) element = nullptr;
  std::vector<KIVMathVector> ringA(n), ringB(n);
  // The flat faces and the height of their vertices.
  std::vector<std::pair<ToolFace_t*, double>> discHeights;
  // One group per element: the walk is bounded by the profile's length.
  const int maxElements = profile->GetNbElements();
  for (int step = 0; element && step < maxElements; ++step) {
    const double r1 = element->GetEndPoint().x;
    const double h1 = element->GetEndPoint().y;
    const bool last = element->GetNext() == nullptr;
    double theta = 0.0;
    for (unsigned int k = 0; k < n; ++k) {
      const KIVMathVector radial = w * std::cos(theta) + v * std::sin(theta);
      ringA[k] = r < kProfileTolerance ? m_Axis * h : m_Axis * h + radial * r;
      ringB[k] = r1 < kProfileTolerance ? m_Axis * h1 : m_Axis * h1 + radial * r1;
      theta += 2 * std::numbers::pi / n;
    }
    for (unsigned int k = 0; k < n; ++k) {
      // Each ring is recorded as the lower ring of its element, and the upper one only for the
      // last element, so that a ring shared by two elements is not recorded twice. A lower ring on
      // the axis is a single point.
      if (k == 0 || r >= kProfileTolerance) m_Points.push_back(KIVMathPoint(ringA[k]));
      if (last) m_Points.push_back(KIVMathPoint(ringB[k]));
    }

    std::vector<ToolFace_t*> group;
    // Points into m_Faces, so it holds only until this group is pushed at the end of the step.
    std::vector<ToolFace_t*>* previous = m_Faces.empty() ? nullptr : &m_Faces.back();
    auto failed = [&]() {
      for (ToolFace_t* face : group) delete face;
      KIVDUXLogPlain(m_QualifiedName, " : error no NewFace!!!");
      return KIVDUXFailure;
    };
    // The lower edge of a face of this group meets the group below (a disc or a ring of faces).
    auto linkBelow = [&](ToolFace_t* face, unsigned int k, ToolFaceEdge_t& lower) {
      if (!previous || previous->empty()) return;
      // With at least 3 meridians, a group of one face can only be a disc. A bottom disc runs
      // round its ring backwards: for n = 8 and k = 2 its edge 5 goes from vertex 3 to 2, and the
      // face's lower edge from 2 to 3.
      if (previous->size() == 1) {
        ToolFace_t* disc = previous->front();
        lower.m_Neighbour = disc;
        if (disc->m_Edges.size() == n) disc->m_Edges[n - k - 1].m_Neighbour = face;
      } else if (previous->size() == n) {
        lower.m_Neighbour = (*previous)[k];
        (*previous)[k]->m_Edges[1].m_Neighbour = face;
      }
    };
    if (std::fabs(h1 - h) < kProfileTolerance) {
      ToolFace_t* face = NewFace(n);
      if (!face) return failed();
      group.push_back(face);
      face->m_Flat = true;
      discHeights.emplace_back(face, r < kProfileTolerance ? h1 : h);
      // Starting on the axis, the disc is a bottom: it faces against the axis and takes the outer
      // ring in reverse, so its edges turn counter-clockwise seen from outside. Its neighbours are
      // set later by the ring above it.
      if (r < kProfileTolerance) {
        SetPoint(face->m_Normal, -m_Axis);
        for (unsigned int e = 0; e < n; ++e) {
          const unsigned int from = (n - e) % n;
          SetPoint(face->m_Edges[e].m_StartPoint, ringB[from]);
          SetPoint(face->m_Edges[e].m_EndPoint, ringB[(from + n - 1) % n]);
        }
      } else {
        SetPoint(face->m_Normal, m_Axis);
        for (unsigned int k = 0; k < n; ++k) {
          SetPoint(face->m_Edges[k].m_StartPoint, ringA[k]);
          SetPoint(face->m_Edges[k].m_EndPoint, ringA[(k + 1) % n]);
          if (previous && previous->size() == n) {
            face->m_Edges[k].m_Neighbour = (*previous)[k];
            (*previous)[k]->m_Edges[1].m_Neighbour = face;
          }
        }
      }
    } else {
      const bool apexBelow = r < kProfileTolerance;
      const bool apexAbove = !apexBelow && r1 < kProfileTolerance;
      const size_t nbEdges = apexBelow || apexAbove ? 3 : 4;
      // The whole ring is allocated before any face is filled, because each face points to the
      // next one and the one before.
      for (unsigned int k = 0; k < n; ++k) {
        ToolFace_t* face = NewFace(nbEdges);
        if (!face) return failed();
        group.push_back(face);
      }
      for (unsigned int k = 0; k < n; ++k) {
        ToolFace_t* face = group[k];
        ToolFace_t* next = group[(k + 1) % n];
        ToolFace_t* before = group[(k + n - 1) % n];
        const KIVMathVector& a0 = ringA[k];
        const KIVMathVector& a1 = ringA[(k + 1) % n];
        const KIVMathVector& b0 = ringB[k];
        const KIVMathVector& b1 = ringB[(k + 1) % n];
        auto setEdge = [](ToolFaceEdge_t& edge, const KIVMathVector& from, const KIVMathVector& to, ToolFace_t* neighbour) {
          SetPoint(edge.m_StartPoint, from);
          SetPoint(edge.m_EndPoint, to);
          if (neighbour) edge.m_Neighbour = neighbour;
        };
        // In all three shapes the edges and the cross product follow the same turn, so normals
        // point away from the axis. Edge 1 is the upper edge when a ring can lie above, which is
        // where linkBelow attaches the next group.
        KIVMathVector normal;
        if (apexBelow) {
          const KIVMathVector apex = m_Axis * h;
          setEdge(face->m_Edges[0], apex, b1, next);
          setEdge(face->m_Edges[1], b1, b0, nullptr);
          setEdge(face->m_Edges[2], b0, apex, before);
          normal = (b1 - apex).Cross(b0 - apex);
        } else if (apexAbove) {
          const KIVMathVector apex = m_Axis * h1;
          setEdge(face->m_Edges[0], apex, a0, before);
          setEdge(face->m_Edges[1], a0, a1, nullptr);
          setEdge(face->m_Edges[2], a1, apex, next);
          linkBelow(face, k, face->m_Edges[1]);
          normal = (a0 - apex).Cross(a1 - apex);
        } else {
          setEdge(face->m_Edges[0], a1, b1, next);
          setEdge(face->m_Edges[1], b1, b0, nullptr);
          setEdge(face->m_Edges[2], b0, a0, before);
          setEdge(face->m_Edges[3], a0, a1, nullptr);
          linkBelow(face, k, face->m_Edges[3]);
          normal = (a1 - a0).Cross(b0 - a0);
        }
        SetPoint(face->m_Normal, normal);
      }
    }
    for (ToolFace_t* face : group) MakeUnit(face->m_Normal);
    m_Faces.push_back(std::move(group));
    r = r1;
    h = h1;
    element = element->GetNext();
    if (element && element->GetKind() != KIVDUXToolProfileElement::Segment) element = nullptr;
  }

  for (auto& group : m_Faces) {
    for (ToolFace_t* face : group) {
      double sum[3] = {0.0, 0.0, 0.0};
      // In a closed outline each vertex is the end of one edge and the start of another, so
      // dividing by twice the edge count gives the mean of the vertices.
      for (const ToolFaceEdge_t& edge : face->m_Edges)
        for (int c = 0; c < 3; ++c) sum[c] += edge.m_StartPoint[c] + edge.m_EndPoint[c];
      const double count = 2.0 * static_cast<double>(face->m_Edges.size());
      for (int c = 0; c < 3; ++c) face->m_Centre[c] = sum[c] / count;
    }
  }
  // The tool starts with a bottom disc, or, for a profile that leaves the axis with a
  // slope (ball end, V-bit, drill), with the apex faces of a cone.
  const bool disc = !m_Faces.empty() && m_Faces.front().size() == 1 && m_Faces.front().front()->m_Flat &&
                    startsOnAxis;
  // A profile that starts off the axis satisfies neither test, and the mesh is dropped.
  const bool apex = !m_Faces.empty() && m_Faces.front().size() == n && startsOnAxis;
  if (!disc && !apex) {
    KIVDUXLogPlain(m_QualifiedName, " : invalid tool (first profile elem must be an horizontal segment)");
    DeleteFaces(m_Faces);
    m_Points.clear();
    return KIVDUXToolNotDiscretisable;
  }
  // A disc's centre lies on the axis at the disc's height, without the rounding of the
  // ring's average: bottoms at one depth share one plane, and the top of one piece of a
  // tool and the bottom of the next meet on one plane, not a hair apart.
  for (const auto& [face, height] : discHeights) SetPoint(face->m_Centre, m_Axis * height);
  return KIVDUXNoError;
}
