/*
 * Builds the solid that a tool of revolution covers along one trajectory segment, as a convex cell
 * cut out of a box by planes in a BSP tree. RunInternal goes through RunInternalOnSegment to
 * SweepSegment, which sets axis and segment and then picks a way: sweeping convex parts, hulls
 * between turned poses, or one straight translation. Several pieces are merged by
 * ReduceByBooleanOpe. The flags in m_Pending carry state between calls: SetSegment and a change of
 * axis raise them, and Init, ComputeSweepOBB and BuildSweepTree clear them as they redo the work.
 * A bottom plane can pass from one flat move to the next through m_PreviousInfo.
 */
#include "KIVDUXBSPSweepGeneratorFromProfile.h"

#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPNewObject.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPSilhouetteDescriptor.h"
#include "KIVDUXBSPSweepBottomPlane.h"
#include "KIVDUXBSPSweepConvexHull.h"
#include "KIVDUXBSPSweepMemory.h"
#include "KIVDUXBSPSweepPolyhedronPoints.h"
#include "KIVDUXBSPToolMeshBuilder.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXToolProfile.h"
#include "KIVDUXTrace.h"
#include "KIVPYXOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

namespace {
const char* const kInit = "KIVDUXBSPSweepGeneratorFromProfile::Init";
const char* const kRunInternal = "KIVDUXBSPSweepGeneratorFromProfile::RunInternal";
const char* const kRunOnSegment = "KIVDUXBSPSweepGeneratorFromProfile::RunInternalOnSegment";

// Squared sine of the angle between a silhouette edge and the sweep direction under which
// the edge gives no plane.
constexpr double kParallelSine2 = 1e-10;
// Squared sine under which a silhouette edge runs along the tool axis (a lateral plane).
constexpr double kAlongAxisSine2 = 1e-3;

KIVMathVector ToVector(const double v[3]) { return {v[0], v[1], v[2]}; }
KIVMathPoint Offset(const KIVMathPoint& p, const double v[3]) { return {p.x + v[0], p.y + v[1], p.z + v[2]}; }
}  // namespace

KIVDUXBSPSweepGeneratorFromProfile::KIVDUXBSPSweepGeneratorFromProfile(KIVDUXAnalyticalTool* tool,
                                                                       const KIVMathVector& axis,
                                                                       KIVVORNTrajectory::MoveType kind,
                                                                       KIVDUXBSPSweepGeneratorManager* manager)
    : KIVDUXBSPSweepGenerator(tool, kind, manager), m_ToolAxis(axis) {
  // Kept at unit length: SweepSegment compares it with a unit end axis to detect a turn, and
  // SweepTurn takes the angle from the dot product of the two.
  m_ToolAxis.Normalize();
  m_Pending.m_Owner = this;
  m_DiscretizationMode = 0;
}

KIVDUXBSPSweepGeneratorFromProfile::~KIVDUXBSPSweepGeneratorFromProfile() {
  ClearToolData();
  m_ObjectFactory = nullptr;
  m_SweepMemory = nullptr;
  m_StockOBB = nullptr;
  m_PreviousInfo = nullptr;
  m_ComputedSweepInfo.m_BottomPlane = nullptr;
}

void KIVDUXBSPSweepGeneratorFromProfile::SetFixedDiscretizationMode(int nbMeridians) {
  m_NbMeridians = static_cast<unsigned int>(nbMeridians);
  m_DiscretizationMode = 0;
}

// The tolerance does more than choose the meridians: it also inflates the sweep boxes and sets the
// angular step of SweepTurn.
void KIVDUXBSPSweepGeneratorFromProfile::SetToolChordalDiscretizationTol(double tolerance) {
  m_ChordalTolerance = tolerance;
  m_DiscretizationMode = 1;
}

// Faces are raw pointers that refer to one another through m_Neighbour of their edges, so the
// whole set is dropped together and no face can outlive its neighbours.
void KIVDUXBSPSweepGeneratorFromProfile::ClearToolData() {
  KIVDUXBSPToolMeshBuilder::DeleteFaces(m_ToolFaces);
  m_ToolPoints.clear();
}

KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::Init() {
  ClearToolData();
  KIVDUXBSPToolMeshBuilder builder(m_Tool, m_IsToolUsable, m_ToolAxis, m_ObjectFactory, kInit);
  if (m_DiscretizationMode == 1)
    builder.SetChordalTolerance(m_ChordalTolerance);
  else
    builder.SetFixedMeridianCount(m_NbMeridians);
  const KIVDUXErrorTypes code = builder.Run();
  // The old mesh is already gone here. m_Discretization is not cleared, so a rebuild that was
  // pending is tried again by the next run.
  if (code != KIVDUXNoError) return code;
  // In chordal mode the count comes out of the builder. Writing it back lets SweepTurn and the
  // convex parts use the same meridians as this mesh.
  m_NbMeridians = builder.GetMeridianCount();
  builder.TakeMesh(m_ToolFaces, m_ToolPoints);
  m_Pending.m_Discretization = false;
  return KIVDUXNoError;
}

KIVMathOBB KIVDUXBSPSweepGeneratorFromProfile::GetSweepOBB() const {
  // The box is worked out on first use after SetSegment. This is a const method, so the cached box
  // and its flag are changed from const code.
  if (m_Pending.m_SweepBox) ComputeSweepOBB();
  return m_SweepOBB;
}

void KIVDUXBSPSweepGeneratorFromProfile::ComputeSweepOBB() const {
  m_SweepOBB = KIVMathOBB();
  m_SweepOBB.DefineElements(GetSweepPoints());
  // With a positive tolerance the box faces stand clear of the swept points, so the planes cut in
  // later bound the cell rather than the box itself.
  m_SweepOBB.Inflate(m_ChordalTolerance);
  m_Pending.m_SweepBox = false;
}

bool KIVDUXBSPSweepGeneratorFromProfile::IsBottomFace(const ToolFace_t* face) const {
  // A tool that starts with a cone from its apex has no bottom disc to share.
  return !m_ToolFaces.empty() && m_ToolFaces.front().size() == 1 && m_ToolFaces.front().front() == face;
}

// On return, flipped says whether the plane faces against the requested normal. Callers must pass
// it on to the tree or the polygon, or the wrong side would count as inside. Without a factory the
// plane is made directly from the equation and flipped stays false.
KIVDUXBSPPlane* KIVDUXBSPSweepGeneratorFromProfile::CreateFacePlane(const KIVMathPoint& point,
                                                                    const KIVMathVector& normal, int mode,
                                                                    bool& flipped) const {
  flipped = false;
  double equation[4];
  KIVDUXBSPPlaneNS::CreatePlaneEquation(point, normal, equation);
  if (!m_ObjectFactory) return KIVDUXBSPPlaneNS::CreateCartesianPlane(equation);
  return m_ObjectFactory->CreatePlane(equation[0], equation[1], equation[2], equation[3], flipped, mode);
}

// Sweeps the one segment from point start to point start + 1; end is used just for
// FillOutputStruct. The time is accounted at the bottom, so runs that return early with an error
// are not counted.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::RunInternal(int start, int end, SweepResult_t& result,
                                                                 PlanePositionMap* faceMap,
                                                                 KIVDUXBSPSilhouetteDescriptor* silhouette) {
  const auto began = std::chrono::steady_clock::now();
  std::vector<PieceOfSweepResult_t> pieces(1);
  KIVDUXErrorTypes code = RunInternalOnSegment(start, pieces.front(), faceMap, silhouette);
  if (code != KIVDUXNoError) {
    ReleasePiece(pieces.front());
    KIVDUXLogPlain(kRunInternal, " : error in RunInternalOnSegment");
    return code;
  }
  PieceOfSweepResult_t reduced;
  code = ReduceByBooleanOpe(pieces, reduced);
  ReleasePiece(pieces.front());
  if (code != KIVDUXNoError) {
    KIVDUXLogPlain(kRunInternal, " : error in ReduceByBooleanOpe ");
    return code;
  }
  result.m_Pieces.push_back(reduced);
  code = FillOutputStruct(pieces, result, start, end);
  if (code != KIVDUXNoError) {
    KIVDUXLogPlain(kRunInternal, " : error in fill struct");
    return code;
  }
  AccountRun(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count());
  return KIVDUXNoError;
}

// Leaves a single piece in the output. On every path but the single-piece one, the local pieces
// are released here, including those made before a failure.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::RunInternalOnSegment(int i, PieceOfSweepResult_t& piece,
                                                                          PlanePositionMap* faceMap,
                                                                          KIVDUXBSPSilhouetteDescriptor* silhouette) {
  std::vector<PieceOfSweepResult_t> pieces;
  KIVDUXErrorTypes code = SweepSegment(i, pieces, faceMap, silhouette);
  const auto releaseAll = [&pieces]() {
    for (PieceOfSweepResult_t& p : pieces) ReleasePiece(p);
  };
  if (code != KIVDUXNoError) {
    releaseAll();
    return code;
  }
  if (pieces.size() == 1) {
    // The piece is handed over as it is, so it must not be released here: the caller now holds its
    // tree and polyhedron.
    piece = pieces.front();
    return KIVDUXNoError;
  }
  // Several convex pieces (a tool that is not convex, a turning tool): their union.
  std::vector<PieceOfSweepResult_t> solids;
  // Pieces without a polyhedron are empty sweeps and would add nothing to the union. The copies in
  // solids refer to the same objects as pieces, which is why releaseAll runs over pieces alone and
  // after the union.
  for (const PieceOfSweepResult_t& p : pieces)
    if (p.m_Polyhedron) solids.push_back(p);
  if (solids.empty()) {
    releaseAll();
    KIVDUXLogPlain(kRunOnSegment, " : empty sweep ...");
    piece.m_IsConvex = true;
    return KIVDUXNoError;
  }
  code = ReduceByBooleanOpe(solids, piece);
  releaseAll();
  return code;
}

// Orients the segment so that the sweep never runs down the tool axis. With axis (0,0,1), p0 =
// (0,0,5) and p1 = (0,0,2), the dot product is -3: the start becomes (0,0,2), the direction
// (0,0,1), and m_IsReversed is set. The start point, end point and displacement in
// m_ComputedSweepInfo keep the order of the path, here a displacement of (0,0,-3).
void KIVDUXBSPSweepGeneratorFromProfile::SetSegment(const KIVMathPoint& p0, const KIVMathPoint& p1) {
  m_SegmentStart = p0;
  m_SegmentEnd = p1;
  m_IsReversed = false;
  if ((p1 - p0).Dot(m_ToolAxis) < 0) {
    m_SegmentStart = p1;
    m_SegmentEnd = p0;
    m_IsReversed = true;
  }
  m_SweepDirection = m_SegmentEnd - m_SegmentStart;
  // A segment of no length keeps a zero direction: every face then stands at the end and
  // the sweep is the tool itself.
  m_SweepDirection.Normalize();
  m_ComputedSweepInfo.m_SameOrientation = !m_IsReversed;
  for (int k = 0; k < 3; ++k) {
    m_ComputedSweepInfo.m_StartPoint[k] = p0[k];
    m_ComputedSweepInfo.m_EndPoint[k] = p1[k];
    m_ComputedSweepInfo.m_Displacement[k] = p1[k] - p0[k];
  }
  m_ComputedSweepInfo.m_MoveKind = m_MoveKind;
  // Signs, box and bounding planes belong to the previous segment from here on. The mesh itself
  // does not depend on the segment, so m_Discretization is left alone.
  m_Pending.m_Reset = m_Pending.m_SweepBox = m_Pending.m_FaceSigns = true;
}

// Appends the pieces of segment i to the vector and does not clear it, because the convex parts
// call this method with the same vector. On failure the pieces already added stay there for the
// caller to release.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::SweepSegment(int i, std::vector<PieceOfSweepResult_t>& pieces,
                                                                  PlanePositionMap* faceMap,
                                                                  KIVDUXBSPSilhouetteDescriptor* silhouette) {
  if (!m_Trajectory) return KIVDUXFailure;
  const int mode = m_Trajectory->GetManufacturingMode();
  KIVMathPoint p0;
  KIVMathPoint p1;
  if (!GetTrajectoryPoint(i, p0) || !GetTrajectoryPoint(i + 1, p1)) return KIVDUXBadIndexRange;
  // A per-point axis that the path cannot give, or a zero one, keeps the axis held.
  const auto readAxis = [&](int index, KIVMathVector& axis) {
    KIVMathPoint unused;
    const HRESULT read = mode == KIVVORNTrajectory::Machining ? m_Trajectory->GetPoint(index, unused, &axis)
                                                              : m_Trajectory->GetPointAt(index, unused, &axis);
    return KIVHostSucceeded(read) && axis.SquareNorm() > 0.0;
  };
  const bool perPointAxis = m_MoveKind == KIVVORNTrajectory::Move5Axes || m_MoveKind == KIVVORNTrajectory::Move4Axes;
  KIVMathVector axis;
  const bool axisRead = perPointAxis && readAxis(i, axis);
  KIVMathVector endAxis;
  const bool endAxisRead = axisRead && readAxis(i + 1, endAxis);
  // The axis must be settled before SetSegment, which orients the segment by it. A new axis also
  // makes the mesh stale, since the faces are built around the axis.
  if (axisRead) {
    if (axis != m_ToolAxis) m_Pending.m_Discretization = true;
    m_ToolAxis = axis;
    m_ToolAxis.Normalize();
  }
  SetSegment(p0, p1);

  // Done once per generator. A convex tool gets an empty list and goes on to the code below.
  if (!m_ConvexPartsMade) {
    const KIVDUXErrorTypes code = MakeConvexParts();
    if (code != KIVDUXNoError) return code;
  }
  if (!m_ConvexParts.empty()) {
    // Each part reads the path (and its axes) itself; the union of their sweeps is the sweep.
    for (const auto& part : m_ConvexParts) {
      part->SetTrajectory(m_Trajectory);
      const KIVDUXErrorTypes code = part->SweepSegment(i, pieces, faceMap, silhouette);
      if (code != KIVDUXNoError) return code;
    }
    // The planes and bottom plane of one part do not describe the union, so none are kept for this
    // segment or offered to the next.
    ClearBoundingPlanes();
    m_ComputedSweepInfo.m_BottomPlane = nullptr;
    if (m_PreviousInfo) m_PreviousInfo->m_BottomPlane = nullptr;
    return KIVDUXNoError;
  }

  if (endAxisRead) {
    KIVMathVector unitEnd = endAxis;
    unitEnd.Normalize();
    // A translation holds the axis fixed, so any difference between the unit axes at the two ends
    // goes to SweepTurn.
    if (unitEnd != m_ToolAxis) return SweepTurn(p0, p1, m_ToolAxis, unitEnd, pieces);
  }
  PieceOfSweepResult_t piece;
  const KIVDUXErrorTypes code = SweepTranslation(piece, faceMap, silhouette);
  // Added even after a failure: the piece may already hold a tree, and the caller releases what it
  // finds in the vector.
  pieces.push_back(piece);
  return code;
}

// Handles a convex tool moving with a fixed axis. The tree has one inside cell, so one region is
// expected: none means an empty sweep, which is a success without a polyhedron, and more than one
// is an error.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::SweepTranslation(PieceOfSweepResult_t& piece,
                                                                      PlanePositionMap* faceMap,
                                                                      KIVDUXBSPSilhouetteDescriptor* silhouette) {
  KIVDUXErrorTypes code = KIVDUXNoError;
  KIVDUXBSPTree* tree = BuildSweepTree(faceMap, silhouette, code);
  if (!tree) {
    KIVDUXLogPlain(kRunOnSegment, " error in internal run ");
    return code != KIVDUXNoError ? code : KIVDUXFailure;
  }
  // Stored before the regions are gathered, so that a later failure still leaves the tree within
  // reach of the caller's release.
  piece.m_Tree = tree;
  KIVDUXErrorTypes gathered = KIVDUXNoError;
  std::vector<KIVDUXBSPPolyhedron*> regions = tree->GatherRegionForAllInternalLeafs(gathered, nullptr);
  if (gathered != KIVDUXNoError) {
    for (KIVDUXBSPPolyhedron* region : regions) KIVDUXBSPPolyhedron::ReleaseObject(region);
    KIVDUXLogPlain(kRunOnSegment, " : error in GatherRegionForAllInternalLeafs !!!");
    return gathered;
  }
  if (regions.size() == 1) {
    piece.m_Polyhedron = regions.front();
    piece.m_IsConvex = true;
    piece.m_OBB = GetSweepOBB();
    // Slots 2 to 5 were filled for the turned-round segment. Swapping each pair brings them back
    // to the direction in which the path runs; slots 0 and 1 follow the tool axis and need no
    // swap.
    if (m_IsReversed) {
      std::swap(m_BoundingPlanes[2], m_BoundingPlanes[3]);
      std::swap(m_BoundingPlanes[4], m_BoundingPlanes[5]);
    }
    for (int k = 0; k < 6; ++k) piece.m_BoundingPlanes[k] = m_BoundingPlanes[k];
    return KIVDUXNoError;
  }
  for (KIVDUXBSPPolyhedron* region : regions) KIVDUXBSPPolyhedron::ReleaseObject(region);
  if (regions.size() > 1) {
    KIVDUXLogPlain(kRunOnSegment, " : too many parts in tree conversion !");
    return KIVDUXImpossibleCase;
  }
  KIVDUXLogPlain(kRunOnSegment, " : empty sweep ...");
  piece.m_IsConvex = true;
  return KIVDUXNoError;
}

// Needs up-to-date face signs. Starting from the faces that look back yields an edge once,
// although both of its faces list it. An edge next to a face of sign 0 is left out: that face is
// parallel to the move, and its own plane already bounds the sweep there.
std::vector<const ToolFaceEdge_t*> KIVDUXBSPSweepGeneratorFromProfile::CollectSilhouetteEdges() const {
  // Every edge between a face looking back and one looking forward bounds the hull. The
  // discs of a move square to the axis look neither way and give none; on a ramp they do,
  // and so do the apex faces of a tool without a bottom disc.
  std::vector<const ToolFaceEdge_t*> edges;
  for (const auto& group : m_ToolFaces)
    for (const ToolFace_t* face : group) {
      if (!face || face->m_Sign >= 0) continue;
      for (const ToolFaceEdge_t& edge : face->m_Edges) {
        const ToolFace_t* other = edge.m_Neighbour;
        if (!other || other->m_Sign < 1) continue;
        edges.push_back(&edge);
      }
    }
  return edges;
}

// Cuts the sweep of a convex tool out of its box. Such a sweep is bounded by two sorts of planes:
// tool faces placed at the start or end of the segment, and planes spanned by a silhouette edge
// and the sweep direction. The order matters: mesh first, then signs and box, then the planes. The
// caller gets the reference to the tree.
KIVDUXBSPTree* KIVDUXBSPSweepGeneratorFromProfile::BuildSweepTree(PlanePositionMap* faceMap,
                                                                  KIVDUXBSPSilhouetteDescriptor* silhouette,
                                                                  KIVDUXErrorTypes& error) {
  error = KIVDUXNoError;
  if (m_Pending.m_Discretization) {
    // Without its faces the sweep would be the bare box: the failure is the run's.
    error = Init();
    if (error != KIVDUXNoError) return nullptr;
  }
  // Decides what may be shared with the previous segment before any plane is made. A tool without
  // a bottom disc has nothing to share, so the old plane is dropped.
  if (!m_PreviousInfo) {
    m_ComputedSweepInfo.m_BottomPlane = nullptr;
  } else if (m_ToolFaces.front().size() == 1) {
    const ToolFace_t* bottom = m_ToolFaces.front().front();
    KIVDUXBSPSweepBottomPlane::ForgetUnsharable(*m_PreviousInfo, m_ComputedSweepInfo, ToVector(bottom->m_Centre),
                                                ToVector(bottom->m_Normal));
  } else {
    m_PreviousInfo->m_BottomPlane = nullptr;
  }
  if (m_Pending.m_Reset) {
    for (auto& group : m_ToolFaces)
      for (ToolFace_t* face : group) face->m_Sign = 0;
    ClearBoundingPlanes();
    m_Pending.m_Reset = false;
  }
  // Sign 1 means the face looks along the move, -1 against it, and 0 parallel to it. Both the
  // silhouette and the placing of the faces below rest on these values.
  if (m_Pending.m_FaceSigns) {
    for (auto& group : m_ToolFaces)
      for (ToolFace_t* face : group)
        face->m_Sign = static_cast<int8_t>(
            KIVDUXBSPPredicates::SignOf3DimDotProduct(ToVector(face->m_Normal), m_SweepDirection));
    m_Pending.m_FaceSigns = false;
  }
  if (m_Pending.m_SweepBox) ComputeSweepOBB();
  if (m_StockOBB && m_SweepOBB.IsIntersecting(*m_StockOBB) == 0) return nullptr;

  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
      KIVDUXBSPNewObject<KIVDUXBSPTree>(m_SweepOBB, m_ObjectFactory, KIVDUXBSPTreeNode::InSide));
  if (!tree) return nullptr;
  std::vector<KIVDUXBSPTreeNode*> inLeaves;
  if (tree->GetBoxTreeStatus() == KIVDUXNoError)
    tree->IterateOverNodeAndCallFunction([&inLeaves](KIVDUXBSPTreeNode* node, bool&) {
      if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) inLeaves.push_back(node);
    });
  if (inLeaves.size() != 1) KIVPYXOutput::GetOut() << "NANANANANANNA" << KIVPYXEndl;
  if (inLeaves.empty()) return nullptr;
  KIVDUXBSPTreeNode* node = inLeaves.front();
  // The leaf stops being matter while planes are added. The node gets InSide back after the last
  // one; without that last step the tree would have no inside cell to gather.
  node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);

  for (const ToolFaceEdge_t* edge : CollectSilhouetteEdges()) {
    const KIVMathVector along = ToVector(edge->m_EndPoint) - ToVector(edge->m_StartPoint);
    const KIVMathVector normal = m_SweepDirection.Cross(along);
    // Thresholds on sines, not lengths: a small tool's short edges are as sharp as a big
    // one's. An edge left out lets the cell grow by about its length times that sine.
    const double length2 = along.SquareNorm();
    // The direction has unit length, so the squared length of the cross product is the squared
    // sine times length2, and both sides scale alike. The limit 1e-10 stands for a sine of 1e-5.
    // Nearly parallel edges are skipped because rounding would decide their normal.
    if (normal.SquareNorm() < kParallelSine2 * length2) continue;
    // The start of the segment serves as well as its end: the plane contains the sweep direction,
    // so moving the edge along it gives the same plane.
    const KIVMathPoint through = m_SegmentStart + (ToVector(edge->m_StartPoint) + ToVector(edge->m_EndPoint)) * 0.5;
    bool flipped = false;
    KIVDUXBSPPlane* plane = CreateFacePlane(through, normal, KIVDUXBSPObjectFactory::ModeAllowFlip, flipped);
    if (!plane) continue;
    if (faceMap) {
      ToolFacePosition position;
      position.m_PositionKind = 2;
      position.m_EdgeStart = KIVMathPoint(ToVector(edge->m_StartPoint));
      position.m_EdgeEnd = KIVMathPoint(ToVector(edge->m_EndPoint));
      (*faceMap)[plane] = position;
    }
    // The limit 1e-3 is a sine of about 0.032, or 1.8 degrees from the axis. An edge going up
    // takes slot 2, one going down slot 3. For a move along x with axis z, an edge going up has
    // the normal (1,0,0) x (0,0,1) = (0,-1,0). If several edges qualify, the last one stays.
    if (along.Cross(m_ToolAxis).SquareNorm() < kAlongAxisSine2 * length2) m_BoundingPlanes[along.Dot(m_ToolAxis) > 0 ? 2 : 3] = plane;
    // A plane handed back facing the other way keeps the sweep on its front side.
    KIVDUXBSPUtilities::AddAPlane(plane, node, flipped, 1e-8);
    // Reached just by edges that gave a plane, so the descriptor matches the tree and not the full
    // list of candidates.
    if (silhouette) silhouette->Insert(edge->m_Identifier);
  }

  std::vector<KIVDUXBSPPlane*> facePlanes;
  const bool flatMove = m_MoveKind == KIVVORNTrajectory::Move25Axes;
  for (size_t g = 0; g < m_ToolFaces.size(); ++g) {
    for (const ToolFace_t* face : m_ToolFaces[g]) {
      if (!face) continue;
      // For a move along x, a face with normal (1,0,0) belongs at the end and one with (-1,0,0) at
      // the start. Faces of sign 0 give the same plane at both places, so the choice does not
      // matter for them.
      const bool atEnd = face->m_Sign >= 0;
      const KIVMathPoint through = Offset(atEnd ? m_SegmentEnd : m_SegmentStart, face->m_Centre);
      const KIVMathVector normal = ToVector(face->m_Normal);
      const bool bottom = IsBottomFace(face);
      bool flipped = false;
      KIVDUXBSPPlane* plane = nullptr;
      if (bottom) {
        KIVDUXBSPSweepGenerator::s_NbTotalBottomPlanes.fetch_add(1, std::memory_order_relaxed);
        // A bottom plane is carried over just for Move25Axes, and then only if it still fits this
        // point and normal. Otherwise the sweep memory is asked, and a new plane is the last
        // resort.
        KIVDUXBSPPlane* previous = flatMove && m_PreviousInfo ? m_PreviousInfo->m_BottomPlane : nullptr;
        if (KIVDUXBSPSweepBottomPlane::IsUsableAt(previous, through, normal)) {
          plane = previous;
          // A plane that is created brings a reference of its own; the extra one puts the reused
          // plane on the same footing.
          plane->AddRef();
          s_NbReusedBottomPlanes.fetch_add(1, std::memory_order_relaxed);
        } else if (m_SweepMemory) {
          plane = m_SweepMemory->GetOrCreateBottomPlane(normal, through);
        } else {
          const int mode = flatMove && atEnd ? KIVDUXBSPObjectFactory::ModeNoFlip : KIVDUXBSPObjectFactory::ModeDefault;
          plane = CreateFacePlane(through, normal, mode, flipped);
        }
        // Planes taken from the previous segment or the memory never went through CreateFacePlane,
        // so their facing is tested against the normal here.
        if (plane) flipped = KIVDUXBSPSweepBottomPlane::FacesAgainst(plane, normal);
      } else {
        plane = CreateFacePlane(through, normal, KIVDUXBSPObjectFactory::ModeDefault, flipped);
      }
      if (!plane) continue;
      if (faceMap) {
        ToolFacePosition position;
        position.m_Face = face;
        position.m_PositionKind = atEnd ? 1 : 0;
        (*faceMap)[plane] = position;
      }
      facePlanes.push_back(plane);
      if (g + 1 == m_ToolFaces.size() && m_ToolFaces[g].size() == 1 && atEnd) m_BoundingPlanes[1] = plane;
      if (g == 0 && m_ToolFaces[g].size() == 1) {
        m_BoundingPlanes[0] = plane;
        m_ComputedSweepInfo.m_BottomPlane = plane;
      }
      KIVDUXBSPUtilities::AddAPlane(plane, node, flipped, 1e-8);
    }
  }
  // Just the face planes are sorted, not the silhouette planes, which run along the move. The
  // first and last in the order become slots 4 and 5, the two ends of the sweep along its
  // direction.
  std::sort(facePlanes.begin(), facePlanes.end(), [this](const KIVDUXBSPPlane* a, const KIVDUXBSPPlane* b) {
    return ComparePlanesAlongDirection(a, b);
  });
  if (!facePlanes.empty()) {
    m_BoundingPlanes[4] = facePlanes.front();
    m_BoundingPlanes[5] = facePlanes.back();
  }
  // For these kinds the plane serves this sweep alone and is not left for the next one.
  if (m_MoveKind == KIVVORNTrajectory::Move3Axes || m_MoveKind == KIVVORNTrajectory::MoveVertical)
    m_ComputedSweepInfo.m_BottomPlane = nullptr;
  node->SetMatterSide(KIVDUXBSPTreeNode::InSide);
  return tree.Detach();
}

KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::DumpToolAsPolyhedronInternal(int index, SweepResult_t& result) {
  if (m_Pending.m_Discretization) {
    const KIVDUXErrorTypes code = Init();
    if (code != KIVDUXNoError) return code;
  }
  if (!m_Trajectory) return KIVDUXFailure;
  KIVMathPoint position;
  if (!GetTrajectoryPoint(index, position)) return KIVDUXBadIndexRange;
  KIVDUXBSPPolyhedron* tool = BuildToolPolyhedron(position);
  if (!tool) return KIVDUXFailure;
  // BuildToolPolyhedron adds polygons in the order of m_ToolFaces, so the first and last polygons
  // belong to the first and last face groups.
  result.m_BoundingPlanes[0] = tool->GetPolygon(0)->GetSupportingPlane();
  result.m_BoundingPlanes[1] = tool->GetPolygon(tool->GetNbPolygons() - 1)->GetSupportingPlane();
  // The box of the tool where it stands, not of the last segment swept.
  result.m_OBB = GetToolOBBAtPos(position);
  PieceOfSweepResult_t piece;
  piece.m_Polyhedron = tool;
  // The tool's mesh is convex only when its profile is.
  bool closed = false;
  bool convex = false;
  // IsUsable fills in convex and therefore has to stand to the left. A tool that is not usable is
  // reported as not convex.
  piece.m_IsConvex = m_Tool->IsUsable(closed, convex) && convex;
  result.m_Pieces.push_back(piece);
  return KIVDUXNoError;
}

// Works in two passes, because a polygon is bounded by the planes of its neighbours: the first
// makes a plane and a polygon for every face, the second links them. Returns null if there is no
// mesh, a plane cannot be made or a neighbour is missing; the scoped references then free what was
// made. The caller takes the reference to the result.
KIVDUXBSPPolyhedron* KIVDUXBSPSweepGeneratorFromProfile::BuildToolPolyhedron(const KIVMathPoint& position) {
  if (m_ToolFaces.empty()) return nullptr;
  std::map<const ToolFace_t*, KIVDUXBSPPolygon*> polygonOfFace;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> polygons;
  std::vector<bool> flips;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> polyhedron = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  for (const auto& group : m_ToolFaces) {
    for (const ToolFace_t* face : group) {
      const KIVMathPoint through = Offset(position, face->m_Centre);
      const KIVMathVector normal = ToVector(face->m_Normal);
      bool flipped = false;
      KIVDUXBSPPlane* made = nullptr;
      if (IsBottomFace(face)) {
        KIVDUXBSPPlane* previous = m_PreviousInfo ? m_PreviousInfo->m_BottomPlane : nullptr;
        if (KIVDUXBSPSweepBottomPlane::IsUsableAt(previous, through, normal)) {
          made = previous;
          made->AddRef();
          s_NbReusedBottomPlanes.fetch_add(1, std::memory_order_relaxed);
        } else if (m_SweepMemory) {
          made = m_SweepMemory->GetOrCreateBottomPlane(normal, through);
        } else {
          made = CreateFacePlane(m_ObjectFactory ? through : Offset(position, face->m_Edges[0].m_StartPoint), normal,
                                 KIVDUXBSPObjectFactory::ModeDefault, flipped);
        }
        if (made) flipped = KIVDUXBSPSweepBottomPlane::FacesAgainst(made, normal);
      } else {
        made = CreateFacePlane(through, normal, KIVDUXBSPObjectFactory::ModeDefault, flipped);
      }
      KIVDUXScopedRef<KIVDUXBSPPlane> plane = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(made);
      if (!plane) return nullptr;
      polygons.push_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(plane.Get(), 0)));
      flips.push_back(flipped);
      polygonOfFace[face] = polygons.back().Get();
      polyhedron->AddAPolygon(polygons.back().Get(), static_cast<KIVDUXOrientation>(flipped ? -1 : 1));
    }
  }
  // Counts faces across groups. It has to follow the same loop order as the first pass, since
  // polygons and flips are indexed by it.
  size_t k = 0;
  for (const auto& group : m_ToolFaces)
    for (const ToolFace_t* face : group) {
      for (size_t e = 0; e < face->m_Edges.size(); ++e) {
        const auto found = polygonOfFace.find(face->m_Edges[e].m_Neighbour);
        if (found == polygonOfFace.end()) return nullptr;
        polygons[k]->AddBoundary(found->second->GetSupportingPlane(), static_cast<int>(e), 0);
      }
      ++k;
    }
  // The boundaries were added in the edge order of the face, which fits the outward normal. Where
  // the plane faces the other way, the loop is turned round to match it.
  for (size_t j = 0; j < polygons.size(); ++j)
    if (flips[j]) polygons[j]->ReverseLoopWithoutPoint();
  m_ComputedSweepInfo.m_BottomPlane = nullptr;
  // Handed out like the sweeps' regions: with its vertices, shared by the faces that meet.
  KIVDUXBSPSweepPointCache points;
  KIVDUXBSPSweepPolyhedronPoints(m_ObjectFactory, points, "KIVDUXBSPSweepGeneratorFromProfile::BuildToolPolyhedron")
      .Run(polyhedron.Get());
  return polyhedron.Detach();
}

// ---------------------------------------------------------------------------------------
// Tools that are not convex, and tools that turn

namespace {
// Twice the signed area turned at b on the way a, b, c (positive to the left).
double Turn(const KIVMathPoint& a, const KIVMathPoint& b, const KIVMathPoint& c) {
  // For a = (0,0), b = (1,0), c = (1,1) this gives 1 * 1 - 0 * 0 = 1, a left turn; with c = (1,-1)
  // it gives -1. Three points in line give 0.
  return (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
}

// The closed outline of the piece of the profile polyline from point s to point e, from
// the axis up and back to it.
std::vector<KIVMathPoint> PieceOutline(const std::vector<KIVMathPoint>& profile, size_t s, size_t e) {
  // Here x is the radius and y the height. A radius under this limit counts as on the axis and
  // needs no closing point. The profile (3,0), (5,10) becomes (0,0), (3,0), (5,10), (0,10).
  constexpr double onAxis = 1e-4;
  std::vector<KIVMathPoint> outline;
  if (profile[s].x >= onAxis) outline.push_back(KIVMathPoint(0, profile[s].y, 0));
  for (size_t k = s; k <= e; ++k) outline.push_back(profile[k]);
  if (profile[e].x >= onAxis) outline.push_back(KIVMathPoint(0, profile[e].y, 0));
  return outline;
}

// The solid of revolution of the outline is convex: its meridian section (the outline and
// its mirror image across the axis) turns left, or goes straight, at every corner.
bool IsConvexOutline(const std::vector<KIVMathPoint>& outline) {
  std::vector<KIVMathPoint> section = outline;
  // Runs from the last but one point down to index 1, so the two end points on the axis are not
  // doubled. The outline (0,0), (3,0), (5,10), (0,10) gains (-5,10) and (-3,0) and closes as a
  // hexagon.
  for (size_t k = outline.size() - 1; k-- > 1;) section.push_back(KIVMathPoint(-outline[k].x, outline[k].y, 0));
  const size_t m = section.size();
  if (m < 3) return false;
  // The largest coordinate scales the tolerance, since the turn is an area: with an extent of 10,
  // a right turn of up to 1e-10 still passes as straight.
  double extent = 0.0;
  for (const KIVMathPoint& p : section) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
  for (size_t k = 0; k < m; ++k)
    if (Turn(section[(k + m - 1) % m], section[k], section[(k + 1) % m]) < -1e-12 * extent * extent) return false;
  // Going up the outline: the section winds counter-clockwise.
  return outline.back().y > outline.front().y;
}
}  // namespace

// Splits a tool that is not convex into generators for convex tools, because the plane cutting in
// BuildSweepTree can only give a convex cell. The list stays empty if there is no profile or the
// tool is convex or not usable.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::MakeConvexParts() {
  m_ConvexPartsMade = true;
  bool closed = false;
  bool convex = false;
  const KIVDUXToolProfile* profile = m_Tool ? m_Tool->GetProfile() : nullptr;
  if (!profile || !m_Tool->IsUsable(closed, convex) || convex) return KIVDUXNoError;
  // The parts share the whole tool's meridians, so that their union is the tool's mesh.
  if (m_Pending.m_Discretization) {
    const KIVDUXErrorTypes code = Init();
    if (code != KIVDUXNoError) return code;
  }
  const std::vector<KIVMathPoint> points = KIVDUXBSPToolMeshBuilder::ProfilePoints(*profile);
  std::vector<std::vector<KIVMathPoint>> outlines;
  // Greedy: each piece runs as far up the profile as it stays convex. A segment that goes
  // down (an undercut) is a piece of its own, turned upright; a flat step has no volume.
  for (size_t s = 0; s + 1 < points.size();) {
    // For (0,0), (5,0), (5,10), (2,10), (2,30) the first piece grows to (2,10). Adding (2,30)
    // turns right there, with (-3) * 20 = -60, so the piece stops. The second piece starts at that
    // same point and is the narrow cylinder from height 10 to 30.
    size_t e = s + 1;
    while (e + 1 < points.size() && IsConvexOutline(PieceOutline(points, s, e + 1))) ++e;
    std::vector<KIVMathPoint> outline = PieceOutline(points, s, e);
    if (!IsConvexOutline(outline) && e == s + 1 && points[e].y < points[s].y)
      outline = PieceOutline({points[e], points[s]}, 0, 1);
    // A flat step fails here because its outline ends no higher than it starts. Its two ends still
    // link the neighbouring pieces, as the next one starts at e.
    if (IsConvexOutline(outline)) outlines.push_back(outline);
    s = e;
  }
  for (const std::vector<KIVMathPoint>& outline : outlines) {
    KIVDUXAnalyticalTool* partTool = KIVCreateDUXAnalyticalTool(KIVMathPoint2D{outline.front().x, outline.front().y});
    if (!partTool) return KIVDUXFailure;
    for (size_t k = 1; k < outline.size(); ++k) partTool->AppendProfilePoint({outline[k].x, outline[k].y}, true, 0);
    auto part = std::make_unique<KIVDUXBSPSweepGeneratorFromProfile>(partTool, m_ToolAxis, m_MoveKind, nullptr);
    KIVDUXBase::ReleaseObject(partTool);
    // A part is convex whatever the whole tool's test says: it needs no parts of its own.
    part->m_ConvexPartsMade = true;
    part->SetObjectFactory(m_ObjectFactory);
    part->SetGlobalOBB(m_GlobalOBB);
    // A fixed count is used even if the whole tool is meshed by tolerance: each part would
    // otherwise choose its own meridians from its own radius. The count is known because Init has
    // run by now.
    part->SetFixedDiscretizationMode(static_cast<int>(m_NbMeridians));
    m_ConvexParts.push_back(std::move(part));
  }
  return KIVDUXNoError;
}

// Covers a move in which the axis turns from a0 to a1, both of unit length. The turn is cut into
// steps, and each step gives the convex hull of the tool's points in two successive poses. This
// relies on a convex tool, as a hull would fill in any hollow; other tools reach it through their
// parts.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::SweepTurn(const KIVMathPoint& p0, const KIVMathPoint& p1,
                                                               const KIVMathVector& a0, const KIVMathVector& a1,
                                                               std::vector<PieceOfSweepResult_t>& pieces) {
  if (m_Pending.m_Discretization) {
    const KIVDUXErrorTypes code = Init();
    if (code != KIVDUXNoError) return code;
  }
  const KIVDUXToolProfile* profile = m_Tool ? m_Tool->GetProfile() : nullptr;
  if (!profile) return KIVDUXFailure;
  const std::vector<KIVMathPoint> outline = KIVDUXBSPToolMeshBuilder::ProfilePoints(*profile);
  // A point of the tool at q from the tip, turning by a step s, leaves the chord between
  // its two poses by at most |q| (1 - cos(s / 2)).
  double reach = 0.0;
  for (const KIVMathPoint& q : m_ToolPoints) reach = std::max(reach, std::sqrt(q.AsVector().SquareNorm()));
  // Rounding can push the dot product of two unit vectors just past 1, where acos has no value;
  // the clamp prevents that.
  const double angle = std::acos(std::clamp(a0.Dot(a1), -1.0, 1.0));
  const double tolerance = m_ChordalTolerance > 0.0 ? m_ChordalTolerance : 0.05;
  // Solves reach * (1 - cos(step / 2)) = tolerance for the step. With reach 50 and tolerance 0.05,
  // acos(0.999) is about 0.0447, so a step is about 0.0894 radians. A turn of 30 degrees (0.5236)
  // then needs 5.85, rounded up to 6 steps.
  const double step = reach > tolerance ? 2.0 * std::acos(1.0 - tolerance / reach) : angle;
  constexpr int kMaxSteps = 1024;
  // The small subtraction stops a ratio that is whole but for rounding from costing one more step.
  // If the cap of 1024 applies, the steps are coarser than the tolerance asks for.
  const int steps = std::clamp(static_cast<int>(std::ceil(angle / step - 1e-9)), 1, kMaxSteps);
  // The turn about the axis square to both, by the angle between them.
  KIVMathVector pivot = a0.Cross(a1);
  // Opposite axes have a zero cross product although they are half a turn apart. A direction
  // square to a0 then serves as pivot.
  if (!pivot.Normalize()) {
    KIVMathVector w, v;
    KIVDUXBSPToolMeshBuilder::Frame(a0, w, v);
    pivot = w;
  }
  const auto axisAt = [&](int k) {
    // The two ends return the given axes untouched, with no rounding from the rotation, so the end
    // poses stand exactly on the axes asked for.
    if (k == 0) return a0;
    if (k == steps) return a1;
    const double t = angle * k / steps;
    // Rodrigues' rotation of a0 about the pivot, which is square to it.
    KIVMathVector turned = a0 * std::cos(t) + pivot.Cross(a0) * std::sin(t);
    turned.Normalize();
    return turned;
  };
  const auto poseAt = [&](int k) {
    // The tip moves in a straight line while the axis turns at an even rate. The last tip is p1
    // itself and not an interpolated value.
    const KIVMathPoint tip = k == steps ? p1 : p0 + (p1 - p0) * (static_cast<double>(k) / steps);
    std::vector<KIVMathPoint> pose = KIVDUXBSPToolMeshBuilder::DiscretisedPoints(outline, axisAt(k), m_NbMeridians);
    for (KIVMathPoint& p : pose) p = tip + p.AsVector();
    return pose;
  };
  std::vector<KIVMathPoint> previous = poseAt(0);
  // Successive hulls share a whole pose, so they overlap and leave no gap; RunInternalOnSegment
  // unites them.
  for (int k = 1; k <= steps; ++k) {
    std::vector<KIVMathPoint> next = poseAt(k);
    std::vector<KIVMathPoint> both = previous;
    both.insert(both.end(), next.begin(), next.end());
    PieceOfSweepResult_t piece;
    const KIVDUXErrorTypes code = BuildHullPiece(both, piece);
    // Added before the code is checked, so that the caller also releases the pieces of the earlier
    // steps if this one fails.
    pieces.push_back(piece);
    if (code != KIVDUXNoError) return code;
    previous.swap(next);
  }
  ClearBoundingPlanes();
  m_ComputedSweepInfo.m_BottomPlane = nullptr;
  return KIVDUXNoError;
}

// Cuts the hull of the points out of their box, in the same way as BuildSweepTree. The piece is
// filled in at the very end, so a failure leaves it empty and the scoped reference frees the tree.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorFromProfile::BuildHullPiece(const std::vector<KIVMathPoint>& points,
                                                                    PieceOfSweepResult_t& piece) {
  const std::vector<KIVDUXBSPSweepConvexHull::FacePlane> planes = KIVDUXBSPSweepConvexHull::ComputeFacePlanes(points);
  if (planes.empty()) return KIVDUXImpossibleCase;
  KIVMathOBB box;
  box.DefineElements(points);
  box.Inflate(m_ChordalTolerance);
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
      KIVDUXBSPNewObject<KIVDUXBSPTree>(box, m_ObjectFactory, KIVDUXBSPTreeNode::InSide));
  if (!tree) return KIVDUXFailure;
  std::vector<KIVDUXBSPTreeNode*> inLeaves;
  if (tree->GetBoxTreeStatus() == KIVDUXNoError)
    tree->IterateOverNodeAndCallFunction([&inLeaves](KIVDUXBSPTreeNode* node, bool&) {
      if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) inLeaves.push_back(node);
    });
  if (inLeaves.size() != 1) return KIVDUXImpossibleCase;
  KIVDUXBSPTreeNode* node = inLeaves.front();
  node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
  for (const KIVDUXBSPSweepConvexHull::FacePlane& face : planes) {
    bool flipped = false;
    const KIVMathVector& n = face.m_Normal;
    // A hull face is given as normal and offset, while a plane takes the constant of its equation,
    // hence the minus: normal (0,0,1) with offset 5 becomes z - 5 = 0.
    KIVDUXBSPPlane* plane = m_ObjectFactory ? m_ObjectFactory->CreatePlane(n.x, n.y, n.z, -face.m_Offset, flipped,
                                                                           KIVDUXBSPObjectFactory::ModeAllowFlip)
                                            : new KIVDUXBSPPlane(n.x, n.y, n.z, -face.m_Offset);
    if (!plane) continue;
    KIVDUXBSPUtilities::AddAPlane(plane, node, flipped, 1e-8);
  }
  node->SetMatterSide(KIVDUXBSPTreeNode::InSide);
  KIVDUXErrorTypes gathered = KIVDUXNoError;
  std::vector<KIVDUXBSPPolyhedron*> regions = tree->GatherRegionForAllInternalLeafs(gathered, nullptr);
  // Planes cutting a single cell must leave exactly one region. In any other case the gathered
  // regions are released here, since nothing else holds them.
  if (gathered != KIVDUXNoError || regions.size() != 1) {
    for (KIVDUXBSPPolyhedron* region : regions) KIVDUXBSPPolyhedron::ReleaseObject(region);
    return gathered != KIVDUXNoError ? gathered : KIVDUXImpossibleCase;
  }
  piece.m_Polyhedron = regions.front();
  piece.m_Tree = tree.Detach();
  piece.m_IsConvex = true;
  piece.m_OBB = box;
  return KIVDUXNoError;
}
