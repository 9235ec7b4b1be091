/*
 * Sweeps a faceted tool of revolution along one trajectory segment and delivers a convex
 * polyhedron with a BSP tree, a box and bounding planes. RunInternal drives one segment through
 * RunInternalOnSegment, the reduction and the output filling. RunInternalOnSegment orders the
 * segment ends along the tool axis, refreshes whatever the pending flags mark as stale, and picks
 * a builder: one for moves square to the axis, one for moves along it. Moves or meshes that fit
 * neither shape go to a 3-axis generator created on first need. The builders share the tool mesh,
 * the point cache and the bottom plane of the previous segment, so the mesh must exist before face
 * signs are computed, and the signs before a polyhedron is built.
 */
#include "KIVDUXBSPSweepGeneratorCylinder25X.h"

#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPSweepBottomPlane.h"
#include "KIVDUXBSPSweepGeneratorFromProfile.h"
#include "KIVDUXBSPSweepMemory.h"
#include "KIVDUXBSPSweepPolyhedronPoints.h"
#include "KIVDUXBSPNewObject.h"
#include "KIVDUXBSPToolMeshBuilder.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXBSPUtilities.h"
#include "KIVDUXTrace.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
const char* const kInit = "KIVDUXBSPSweepGeneratorCylinder25X::Init";
const char* const kRunInternal = "KIVDUXBSPSweepGeneratorCylinder25X::RunInternal";
const char* const kRunOnSegment = "KIVDUXBSPSweepGeneratorCylinder25X::RunInternalOnSegment";
const char* const kBuildPoints = "KIVDUXBSPSweepGeneratorCylinder25X::BuildPolyhedronPoints";

// Side faces whose normal is this close to square to the direction are tangent.
constexpr double kTangentDot = 1e-5;
// Squared sine above which a segment is not along, or not square to, the tool axis: the
// shapes of the two builders then leave the tool outside by more than the segment's length
// times 1e-10.
constexpr double kAxisDeviation = 1e-20;

KIVMathVector ToVector(const double v[3]) { return {v[0], v[1], v[2]}; }
KIVMathPoint Offset(const KIVMathPoint& p, const double v[3]) { return {p.x + v[0], p.y + v[1], p.z + v[2]}; }
// Gives a point strictly inside the edge; the lateral planes of the 2.5-axis sweep are put through
// it when an object factory makes them.
KIVMathPoint MidPoint(const ToolFaceEdge_t& e) {
  return {(e.m_StartPoint[0] + e.m_EndPoint[0]) / 2, (e.m_StartPoint[1] + e.m_EndPoint[1]) / 2,
          (e.m_StartPoint[2] + e.m_EndPoint[2]) / 2};
}
}  // namespace

// The axis is normalised here because later code relies on its unit length: axis times (direction
// dot axis) is the projection of the direction only when the axis has length 1.
KIVDUXBSPSweepGeneratorCylinder25X::KIVDUXBSPSweepGeneratorCylinder25X(KIVDUXAnalyticalTool* tool,
                                                                       const KIVMathVector& axis,
                                                                       KIVVORNTrajectory::MoveType kind,
                                                                       KIVDUXBSPSweepGeneratorManager* manager)
    : KIVDUXBSPSweepGenerator(tool, kind, manager), m_ToolAxis(axis),
      m_PointCache(std::make_unique<KIVDUXBSPSweepPointCache>()) {
  m_ToolAxis.Normalize();
}

size_t KIVDUXBSPSweepGeneratorCylinder25X::GetNbCachedPoints() const { return m_PointCache->GetSize(); }

// The mesh is the only thing deleted explicitly here. The factory, sweep memory, stock box,
// previous info and recorded bottom plane are just set to null, with no release call on them.
KIVDUXBSPSweepGeneratorCylinder25X::~KIVDUXBSPSweepGeneratorCylinder25X() {
  ClearToolData();
  m_ObjectFactory = nullptr;
  m_SweepMemory = nullptr;
  m_StockOBB = nullptr;
  m_PreviousInfo = nullptr;
  m_ComputedSweepInfo.m_BottomPlane = nullptr;
}

// Records the choice without building anything; Init reads it when it makes the mesh, so set it
// before then. The count must not be negative, since the cast to unsigned would turn -1 into a
// huge number.
void KIVDUXBSPSweepGeneratorCylinder25X::SetFixedDiscretizationMode(int nbMeridians) {
  m_NbMeridians = static_cast<unsigned int>(nbMeridians);
  m_DiscretizationMode = 0;
}

// Selects the tolerance-driven mesh at the next Init. The same value is also the margin by which
// ComputeSweepOBB inflates the sweep box.
void KIVDUXBSPSweepGeneratorCylinder25X::SetToolChordalDiscretizationTol(double tolerance) {
  m_ChordalTolerance = tolerance;
  m_DiscretizationMode = 1;
}

// The faces are held by raw pointers, so they must be deleted through the mesh builder and not
// merely dropped from the list. The cached vertices go with them, so that a new mesh does not pick
// up points of the old one.
void KIVDUXBSPSweepGeneratorCylinder25X::ClearToolData() {
  KIVDUXBSPToolMeshBuilder::DeleteFaces(m_ToolFaces);
  m_ToolPoints.clear();
  m_PointCache->Clear();
}

// Rebuilds the tool mesh from the chosen discretisation. The old mesh is cleared first, so a
// failed run leaves no faces at all, and since the pending flag is cleared only at the end, work
// that was pending stays pending and is tried again by the next caller.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorCylinder25X::Init() {
  ClearToolData();
  KIVDUXBSPToolMeshBuilder builder(m_Tool, m_IsToolUsable, m_ToolAxis, m_ObjectFactory, kInit);
  if (m_DiscretizationMode == 1)
    builder.SetChordalTolerance(m_ChordalTolerance);
  else
    builder.SetFixedMeridianCount(m_NbMeridians);
  const KIVDUXErrorTypes code = builder.Run();
  if (code != KIVDUXNoError) return code;
  // Reads back the count the builder settled on. With a chordal tolerance this is the only place
  // the number becomes known, and RunOnThreeAxisRoad needs it to give the other generator the same
  // facets.
  m_NbMeridians = builder.GetMeridianCount();
  builder.TakeMesh(m_ToolFaces, m_ToolPoints);
  m_Pending.m_Discretization = false;
  return KIVDUXNoError;
}

// Computes the box on demand and keeps it until the next segment raises the flag again. The method
// is const, so the box and the flag are changed as cached state.
KIVMathOBB KIVDUXBSPSweepGeneratorCylinder25X::GetSweepOBB() const {
  if (m_Pending.m_SweepBox) ComputeSweepOBB();
  return m_SweepOBB;
}

// Starts from a fresh box, so that points of an earlier segment do not count, then encloses the
// current sweep points. The margin is the chordal tolerance member whichever discretisation mode
// is active.
void KIVDUXBSPSweepGeneratorCylinder25X::ComputeSweepOBB() const {
  m_SweepOBB = KIVMathOBB();
  m_SweepOBB.DefineElements(GetSweepPoints());
  m_SweepOBB.Inflate(m_ChordalTolerance);
  m_Pending.m_SweepBox = false;
}

// Sweeps the single segment beginning at start; end is only passed on to the output filling. Each
// failing step logs and returns its own code. The reduced piece is added to the result before
// FillOutputStruct runs, so when that last step fails the result already contains the piece.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorCylinder25X::RunInternal(int start, int end, SweepResult_t& result,
                                                                 PlanePositionMap* faceMap,
                                                                 KIVDUXBSPSilhouetteDescriptor* silhouette) {
  // A steady clock does not jump when the system time is changed, so the measured duration cannot
  // turn negative. Runs that end in an error return before AccountRun and are not counted.
  const auto began = std::chrono::steady_clock::now();
  std::vector<PieceOfSweepResult_t> pieces(1);
  KIVDUXErrorTypes code = RunInternalOnSegment(start, pieces.front(), faceMap, silhouette);
  if (code != KIVDUXNoError) {
    KIVDUXLogPlain(kRunInternal, " : error in RunInternalOnSegment");
    return code;
  }
  PieceOfSweepResult_t reduced;
  code = ReduceByBooleanOpe(pieces, reduced);
  // The segment run's references go whatever the reduction did: the reduced piece holds
  // its own.
  ReleasePiece(pieces.front());
  if (code != KIVDUXNoError) {
    KIVDUXLogPlain(kRunInternal, " : error in ReduceByBooleanOpe ");
    return code;
  }
  result.m_Pieces.push_back(reduced);
  code = FillOutputStruct(pieces, result, start, end);
  if (code != KIVDUXNoError) {
    KIVDUXLogPlain(kRunInternal, " : error in fill struct !");
    return code;
  }
  AccountRun(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - began).count());
  return KIVDUXNoError;
}

// Does the work a new segment has made stale, in an order that matters: the reset zeroes the face
// signs, so it must come before they are computed, or it would wipe the fresh values. The mesh
// must already exist, as both steps walk its faces.
void KIVDUXBSPSweepGeneratorCylinder25X::RefreshPendingWork() {
  if (m_Pending.m_Reset) {
    for (auto& group : m_ToolFaces)
      for (ToolFace_t* face : group) face->m_Sign = 0;
    // The axial builder sets no bounding planes of its own. Without this clearing, its piece would
    // be given the planes of the segment swept before it.
    ClearBoundingPlanes();
    m_Pending.m_Reset = false;
  }
  if (m_Pending.m_FaceSigns) {
    for (auto& group : m_ToolFaces)
      for (ToolFace_t* face : group)
        face->m_Sign = static_cast<int8_t>(KIVDUXBSPPredicates::SignOf3DimDotProduct(ToVector(face->m_Normal),
                                                                                     m_SweepDirection));
    m_Pending.m_FaceSigns = false;
  }
  if (m_Pending.m_SweepBox) ComputeSweepOBB();
}

// Hands the segment to a generator built for 3-axis moves and copies its record and planes back.
// The factory, memory, global box and meridian count are passed once, when that generator is
// created; the trajectory and the previous segment's info are passed on every call, because they
// change from run to run.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorCylinder25X::RunOnThreeAxisRoad(int i, PieceOfSweepResult_t& piece,
                                                                        PlanePositionMap* faceMap,
                                                                        KIVDUXBSPSilhouetteDescriptor* silhouette) {
  // A very short step arrives here before RunInternalOnSegment has reached its own Init call, so
  // the mesh may still be pending. The meridian count handed over below has to be the one Init
  // settles on.
  if (m_Pending.m_Discretization) {
    const KIVDUXErrorTypes code = Init();
    if (code != KIVDUXNoError) return code;
  }
  if (!m_ThreeAxisRoad) {
    m_ThreeAxisRoad = std::make_unique<KIVDUXBSPSweepGeneratorFromProfile>(m_Tool, m_ToolAxis,
                                                                           KIVVORNTrajectory::Move3Axes, nullptr);
    m_ThreeAxisRoad->SetObjectFactory(m_ObjectFactory);
    m_ThreeAxisRoad->SetSweepMemory(m_SweepMemory);
    m_ThreeAxisRoad->SetGlobalOBB(m_GlobalOBB);
    // The same discretisation as this generator's, so that both roads cut one tool.
    m_ThreeAxisRoad->SetFixedDiscretizationMode(static_cast<int>(m_NbMeridians));
  }
  m_ThreeAxisRoad->SetTrajectory(m_Trajectory);
  m_ThreeAxisRoad->SetPreviousComputedSweepInfo(m_PreviousInfo);
  // The other generator starts again from point i, so none of the end swapping done here carries
  // over. Its record and planes are copied back even when it returns an error code.
  const KIVDUXErrorTypes code = m_ThreeAxisRoad->RunInternalOnSegment(i, piece, faceMap, silhouette);
  // The record and the planes are this generator's: the manager reads them from here.
  m_ComputedSweepInfo = *m_ThreeAxisRoad->GetComputedSweepInfo();
  for (int k = 0; k < 6; ++k) m_BoundingPlanes[k] = m_ThreeAxisRoad->GetBoundingPlane(k);
  return code;
}

// Produces the swept piece between points i and i + 1, so with N trajectory points the last valid
// i is N - 2. A step of zero length gives the standing tool, a step below 0.01 goes the 3-axis
// road, and longer ones go to a builder if move kind, direction and mesh allow it. For example, a
// step from x = 0 to x = 0.005 takes the 3-axis road, while one to x = 0.02 goes on to the tests
// further down.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorCylinder25X::RunInternalOnSegment(int i, PieceOfSweepResult_t& piece,
                                                                          PlanePositionMap* faceMap,
                                                                          KIVDUXBSPSilhouetteDescriptor* silhouette) {
  if (!m_Trajectory) return KIVDUXFailure;
  KIVMathPoint p0;
  KIVMathPoint p1;
  if (!GetTrajectoryPoint(i, p0) || !GetTrajectoryPoint(i + 1, p1)) return KIVDUXBadIndexRange;

  // Vertices shared with the last segment stay; older ones leave.
  m_PointCache->NextGeneration();
  // A short step is still a step: the tool standing at its start would leave the tool at
  // its end outside, by as much as a small tool's own size. Only a step of no length is
  // the tool itself; a short one is swept on the 3-axis road, which holds both ends.
  if (p0.DistanceTo(p1) < 0.01 && !(p0 == p1)) return RunOnThreeAxisRoad(i, piece, faceMap, silhouette);
  if (p0 == p1) {
    KIVDUXLogPlain(kRunOnSegment, " : super small sweep -> replace by tool polyhedron");
    KIVDUXErrorTypes code = KIVDUXNoError;
    KIVDUXBSPPolyhedron* tool = GetToolPolyhedronAtPoint(i, code);
    // A null polyhedron is an error even if no code was set, hence the generic failure as a
    // fallback.
    if (!tool) return code != KIVDUXNoError ? code : KIVDUXFailure;
    piece.m_IsConvex = true;
    piece.m_Polyhedron = tool;
    // BuildToolPolyhedron adds polygons group by group in mesh order, so polygon 0 comes from the
    // first group and the last polygon from the last group. On a mesh of bottom disc, band and top
    // disc these are the two end planes.
    piece.m_BoundingPlanes[0] = tool->GetPolygon(0)->GetSupportingPlane();
    piece.m_BoundingPlanes[1] = tool->GetPolygon(tool->GetNbPolygons() - 1)->GetSupportingPlane();
    // The box of the tool where it stands, not of the last segment swept.
    piece.m_OBB = GetToolOBBAtPos(p0);
    piece.m_Tree = nullptr;
    return KIVDUXNoError;
  }

  m_SegmentStart = p0;
  m_SegmentEnd = p1;
  m_IsReversed = false;
  // The builders place the bottom disc at the segment start, so the start has to be the lower end
  // along the axis. With axis (0,0,1), a move from z = 5 to z = 2 has a dot product of -3: the
  // start becomes z = 2, the end z = 5, and the direction (0,0,1). A move square to the axis gives
  // 0 and keeps its order.
  KIVMathVector direction = p1 - p0;
  if (direction.Dot(m_ToolAxis) < 0) {
    m_SegmentStart = p1;
    m_SegmentEnd = p0;
    m_IsReversed = true;
  }
  // Steps shorter than 0.01 have already left the method, so the vector has a real length to
  // normalise. The axis tests below need a unit direction.
  m_SweepDirection = m_SegmentEnd - m_SegmentStart;
  m_SweepDirection.Normalize();
  // Signs, bounding planes and box all depend on the direction or the position, so each new
  // segment marks them stale for RefreshPendingWork.
  m_Pending.m_Reset = m_Pending.m_SweepBox = m_Pending.m_FaceSigns = true;

  // The record keeps the programmed order, p0 to p1, and not the swapped one the builders use. For
  // the move from z = 5 to z = 2, the displacement stays (0,0,-3) and the orientation flag is
  // false.
  m_ComputedSweepInfo.m_SameOrientation = !m_IsReversed;
  for (int k = 0; k < 3; ++k) {
    m_ComputedSweepInfo.m_StartPoint[k] = p0[k];
    m_ComputedSweepInfo.m_EndPoint[k] = p1[k];
    m_ComputedSweepInfo.m_Displacement[k] = p1[k] - p0[k];
  }
  m_ComputedSweepInfo.m_MoveKind = m_MoveKind;

  if (m_Pending.m_Discretization) {
    const KIVDUXErrorTypes code = Init();
    if (code != KIVDUXNoError) return code;
  }
  RefreshPendingWork();
  // The builders shape a bottom disc, a band and a top disc; any other tool of revolution
  // (the pointed first cone of a V-bit) goes the 3-axis road.
  if (!HasSweepableMesh()) return RunOnThreeAxisRoad(i, piece, faceMap, silhouette);

  // The part of the unit direction that lies along the axis. Its squared length is the squared
  // sine of the climb angle, and the squared length of the remainder is the squared sine of the
  // angle to the axis. With axis (0,0,1) and direction (0.6,0,0.8) these are 0.64 and 0.36, so
  // such a ramp fails both tests and goes the 3-axis road.
  const KIVMathVector alongAxis = m_ToolAxis * m_SweepDirection.Dot(m_ToolAxis);
  KIVDUXBSPPolyhedron* built = nullptr;
  if (m_MoveKind == KIVVORNTrajectory::Move25Axes) {
    // The hull of the tool at both ends is this shape only when the tool stays at one
    // height: a ramp would leave the end's top above the top plane.
    if (alongAxis.SquareNorm() > kAxisDeviation) return RunOnThreeAxisRoad(i, piece, faceMap, silhouette);
    built = BuildSweepPolyhedron25X();
  } else if (m_MoveKind == KIVVORNTrajectory::MoveVertical) {
    if ((m_SweepDirection - alongAxis).SquareNorm() > kAxisDeviation)
      return RunOnThreeAxisRoad(i, piece, faceMap, silhouette);
    built = BuildSweepPolyhedronAxial();
  } else {
    KIVDUXLogPlain(kRunOnSegment, " : unable to handle this kind of traj");
    return KIVDUXUnhandledCase;
  }
  // The builders refuse a mesh they cannot close (too few meridians, no flat discs).
  if (!built) return KIVDUXToolNotDiscretisable;
  // The piece takes over the polyhedron, and its box must be set before the tree is chained,
  // because the tree is built from that box.
  piece.m_Polyhedron = built;
  piece.m_OBB = GetSweepOBB();

  const KIVDUXErrorTypes code = ChainPolyhedronInTree(piece);
  if (code != KIVDUXNoError) {
    // The piece owned the polyhedron, so it is released here and the pointer set to null;
    // otherwise the caller would be left with a pointer it might release a second time.
    KIVDUXBSPPolyhedron::ReleaseObject(piece.m_Polyhedron);
    piece.m_Polyhedron = nullptr;
    return code;
  }
  piece.m_IsConvex = true;
  // The planes were found for the swapped segment. Turned back to the programmed direction, the
  // two lateral sides change places, and so do the first and last side planes along the path.
  // Bottom and top belong to the axis and stay as they are.
  if (m_IsReversed) {
    std::swap(m_BoundingPlanes[2], m_BoundingPlanes[3]);
    std::swap(m_BoundingPlanes[4], m_BoundingPlanes[5]);
  }
  for (int k = 0; k < 6; ++k) piece.m_BoundingPlanes[k] = m_BoundingPlanes[k];
  return KIVDUXNoError;
}

// Starts from a tree for the piece's box and continues it below the one leaf marked inside with
// the planes of the polyhedron, so that matter lies within the box and behind every face. Needs
// the box and the polyhedron already set in the piece, and sets the tree only on success.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorCylinder25X::ChainPolyhedronInTree(PieceOfSweepResult_t& piece) {
  // The scoped reference drops the tree on each early return; Detach at the end passes that
  // reference to the piece.
  KIVDUXScopedRef<KIVDUXBSPTree> tree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(
      KIVDUXBSPNewObject<KIVDUXBSPTree>(piece.m_OBB, m_ObjectFactory, KIVDUXBSPTreeNode::InSide));
  if (!tree) return KIVDUXFailure;
  std::vector<KIVDUXBSPTreeNode*> inLeaves;
  // If the box tree could not be built, the list stays empty, so the single check on its size
  // catches that case as well as a tree with no inside leaf or several.
  if (tree->GetBoxTreeStatus() == KIVDUXNoError) {
    tree->IterateOverNodeAndCallFunction([&inLeaves](KIVDUXBSPTreeNode* node, bool&) {
      if (node->IsALeaf() && node->GetMatterSide() == KIVDUXBSPTreeNode::InSide) inLeaves.push_back(node);
    });
  }
  if (inLeaves.size() != 1) {
    KIVDUXLogPlain(kRunOnSegment, " : unable to find the single in leaf");
    return KIVDUXImpossibleCase;
  }
  KIVDUXBSPTreeNode* node = inLeaves.front();
  // The leaf is about to get planes below it, so it stops being an inside leaf. The same mark is
  // set after each plane, and the node held after the last one is marked inside again.
  node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
  std::vector<KIVDUXBSPPolygon*> polygons;
  std::vector<KIVDUXOrientation> orientations;
  piece.m_Polyhedron->GetAllPolygonsAndOrientations(polygons, orientations);
  for (size_t k = 0; k < polygons.size(); ++k) {
    KIVDUXBSPPlane* plane = polygons[k]->GetSupportingPlane();
    // The polygon goes on using its plane, so a reference is added for the tree before the plane
    // is handed over. A face stored with orientation -1 passes true as the third argument, which
    // tells the tree that the plane's normal points into the solid.
    plane->AddRef();
    KIVDUXBSPUtilities::AddAPlane(plane, node, orientations[k] != 1, 1e-8);
    node->SetMatterSide(KIVDUXBSPTreeNode::InnerNode);
  }
  node->SetMatterSide(KIVDUXBSPTreeNode::InSide);
  piece.m_Tree = tree.Detach();
  return KIVDUXNoError;
}

// Gives the tool standing at one trajectory point as a single convex piece. The two end planes and
// the box go into the result itself and not into the piece.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorCylinder25X::DumpToolAsPolyhedronInternal(int index, SweepResult_t& result) {
  KIVDUXErrorTypes code = KIVDUXNoError;
  KIVDUXBSPPolyhedron* tool = GetToolPolyhedronAtPoint(index, code);
  if (!tool) return code != KIVDUXNoError ? code : KIVDUXFailure;
  PieceOfSweepResult_t piece;
  piece.m_IsConvex = true;
  piece.m_Polyhedron = tool;
  result.m_BoundingPlanes[0] = tool->GetPolygon(0)->GetSupportingPlane();
  result.m_BoundingPlanes[1] = tool->GetPolygon(tool->GetNbPolygons() - 1)->GetSupportingPlane();
  KIVMathPoint position;
  // The return value needs no check: GetToolPolyhedronAtPoint has just read the same index
  // successfully, or the method would have returned.
  GetTrajectoryPoint(index, position);
  // The box of the tool where it stands, not of the last segment swept.
  result.m_OBB = GetToolOBBAtPos(position);
  result.m_Pieces.push_back(piece);
  return KIVDUXNoError;
}

// ---------------------------------------------------------------------------------------
// Sweep polyhedron builders

bool KIVDUXBSPSweepGeneratorCylinder25X::HasSweepableMesh() const {
  // The builders index the groups as 0 for the bottom disc, 1 for the band and 2 for the top disc,
  // and three is the fewest side faces that can close around an axis. The group count is tested
  // first, so the indexing after it stays in range.
  return m_ToolFaces.size() == 3 && m_ToolFaces[0].size() == 1 && m_ToolFaces[2].size() == 1 &&
         m_ToolFaces[1].size() >= 3;
}

// Makes a plane through a point and hands its reference to the caller. With an object factory the
// plane goes through point, and its normal may come back opposite to the one asked for, reported
// in flipped; the caller must then turn the polygon as well. Without a factory the plane goes
// through fallbackPoint and is not flipped.
KIVDUXBSPPlane* KIVDUXBSPSweepGeneratorCylinder25X::CreateSweepPlane(const KIVMathPoint& point,
                                                                     const KIVMathVector& normal,
                                                                     const KIVMathPoint& fallbackPoint,
                                                                     bool& flipped) const {
  flipped = false;
  double equation[4];
  if (!m_ObjectFactory) {
    KIVDUXBSPPlaneNS::CreatePlaneEquation(fallbackPoint, normal, equation);
    return KIVDUXBSPPlaneNS::CreateCartesianPlane(equation);
  }
  KIVDUXBSPPlaneNS::CreatePlaneEquation(point, normal, equation);
  return m_ObjectFactory->CreatePlane(equation[0], equation[1], equation[2], equation[3], flipped,
                                      KIVDUXBSPObjectFactory::ModeAllowFlip);
}

// Both builders call this before they check the mesh, hence its own tests. It has to run ahead of
// AcquireBottomPlane, which reads the bottom plane from the same previous record, and after this
// segment's points have been recorded.
void KIVDUXBSPSweepGeneratorCylinder25X::ForgetUnsharableBottomPlane() {
  if (!m_PreviousInfo || m_ToolFaces.empty() || m_ToolFaces[0].size() != 1) return;
  const ToolFace_t* bottom = m_ToolFaces[0][0];
  KIVDUXBSPSweepBottomPlane::ForgetUnsharable(*m_PreviousInfo, m_ComputedSweepInfo, ToVector(bottom->m_Centre),
                                              ToVector(bottom->m_Normal));
}

// Looks for the bottom plane in three places, in this order: the previous segment, the sweep
// memory, a new plane. Sharing one plane lets neighbouring segments meet on the same bottom
// instead of two nearly equal ones. The caller adopts the returned reference and must make sure
// that the first mesh group has a face.
KIVDUXBSPPlane* KIVDUXBSPSweepGeneratorCylinder25X::AcquireBottomPlane(const KIVMathPoint& position, bool& flipped) {
  const ToolFace_t* bottom = m_ToolFaces[0][0];
  const KIVMathVector normal = ToVector(bottom->m_Normal);
  const KIVMathPoint through = Offset(position, bottom->m_Centre);
  flipped = false;
  KIVDUXBSPPlane* plane = nullptr;
  bool shared = false;
  KIVDUXBSPPlane* previous = m_PreviousInfo ? m_PreviousInfo->m_BottomPlane : nullptr;
  if (KIVDUXBSPSweepBottomPlane::IsUsableAt(previous, through, normal)) {
    // The previous record still refers to this plane, so the caller needs a reference of its own
    // to adopt.
    plane = previous;
    plane->AddRef();
    s_NbReusedBottomPlanes.fetch_add(1, std::memory_order_relaxed);
    shared = true;
  } else if (m_SweepMemory) {
    plane = m_SweepMemory->GetOrCreateBottomPlane(normal, through);
    shared = true;
  } else {
    KIVDUXBSPPlane* made = CreateSweepPlane(through, normal, Offset(position, bottom->m_Edges[0].m_StartPoint), flipped);
    plane = made;
  }
  // A shared plane got its orientation from whoever made it first, so the flip is worked out
  // against the normal wanted here. A newly created plane has already reported its own.
  if (plane && shared) flipped = KIVDUXBSPSweepBottomPlane::FacesAgainst(plane, normal);
  return plane;
}

// Builds, without sweeping, the top plane that the 2.5-axis builder would make for segment i. The
// caller gets the reference, and null stands for no factory, no trajectory, a bad index or a mesh
// without a single top disc. The flip is not passed on, so the normal may point either way.
KIVDUXBSPPlane* KIVDUXBSPSweepGeneratorCylinder25X::CreateTopPlaneOfSegment(int i) {
  if (!m_ObjectFactory || !m_Trajectory) return nullptr;
  if (m_Pending.m_Discretization && Init() != KIVDUXNoError) return nullptr;
  if (m_ToolFaces.size() != 3 || m_ToolFaces[2].size() != 1) return nullptr;
  KIVMathPoint p0;
  KIVMathPoint p1;
  if (!GetTrajectoryPoint(i, p0) || !GetTrajectoryPoint(i + 1, p1)) return nullptr;
  // The segment's own choice of its start: the tool stands at point i on a very short
  // segment, and a sweep against the axis starts at its end.
  const KIVMathPoint& start = !(p0 == p1) && (p1 - p0).Dot(m_ToolAxis) < 0 ? p1 : p0;
  const ToolFace_t* topFace = m_ToolFaces[2][0];
  bool flipped = false;
  return CreateSweepPlane(Offset(start, topFace->m_Centre), ToVector(topFace->m_Normal),
                          Offset(start, topFace->m_Edges[0].m_StartPoint), flipped);
}

namespace {
// Adds the finished polygon with the orientation its plane asks for: a plane that came
// back flipped faces into the solid, so the loop turns and the outside is behind it.
void AddOrientedPolygon(KIVDUXBSPPolyhedron& polyhedron, KIVDUXBSPPolygon* polygon, bool flipped) {
  if (flipped) polygon->ReverseLoopWithoutPoint();
  // The -1 stored here is what ChainPolyhedronInTree later reads to orient the plane in the tree.
  polyhedron.AddAPolygon(polygon, static_cast<KIVDUXOrientation>(flipped ? -1 : 1));
}
}  // namespace

// Builds the hull of the tool at both ends of a move square to the axis: the faces looking back
// stay at the start, those looking forward go to the end, and two lateral planes close the gaps.
// For six side normals at 0, 60, 120, 180, 240 and 300 degrees and a sweep along 0, faces 0, 1 and
// 5 look forward and 2, 3 and 4 backward. That makes six sides, two lateral faces, a bottom and a
// top: ten polygons.
KIVDUXBSPPolyhedron* KIVDUXBSPSweepGeneratorCylinder25X::BuildSweepPolyhedron25X() {
  ForgetUnsharableBottomPlane();
  if (!HasSweepableMesh()) return nullptr;
  const ToolFace_t* topFace = m_ToolFaces[2][0];
  const std::vector<ToolFace_t*>& band = m_ToolFaces[1];
  const int n = static_cast<int>(band.size());

  bool bottomFlipped = false;
  KIVDUXScopedRef<KIVDUXBSPPlane> bottom =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(AcquireBottomPlane(m_SegmentStart, bottomFlipped));
  bool topFlipped = false;
  KIVDUXScopedRef<KIVDUXBSPPlane> top = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(
      CreateSweepPlane(Offset(m_SegmentStart, topFace->m_Centre), ToVector(topFace->m_Normal),
                       Offset(m_SegmentStart, topFace->m_Edges[0].m_StartPoint), topFlipped));
  if (!bottom || !top) return nullptr;
  m_BoundingPlanes[0] = bottom.Get();
  m_BoundingPlanes[1] = top.Get();

  // Holds -1 for a face kept at the start, 1 for one kept at the end and 0 for a tangent face,
  // which gets no polygon because a lateral plane takes its place. A dot product of 0.5 keeps a
  // face, one of 0.000001 drops it: its plane would be almost parallel to the lateral one and
  // their intersection unstable.
  std::vector<int> state(n, 0);
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> planes(n);
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> sides(n);
  std::vector<bool> flips(n, false);
  std::vector<KIVDUXBSPPlane*> sidePlanes;
  for (int j = 0; j < n; ++j) {
    const ToolFace_t* face = band[j];
    const double d = ToVector(face->m_Normal).Dot(m_SweepDirection);
    if (face->m_Sign < 0 && std::fabs(d) > kTangentDot)
      state[j] = -1;
    else if (face->m_Sign > 0 && std::fabs(d) > kTangentDot)
      state[j] = 1;
    else
      continue;
    const KIVMathPoint& placed = state[j] < 0 ? m_SegmentStart : m_SegmentEnd;
    bool flipped = false;
    planes[j] = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(
        CreateSweepPlane(Offset(placed, face->m_Centre), ToVector(face->m_Normal), Offset(placed, face->m_Centre), flipped));
    if (!planes[j]) return nullptr;
    flips[j] = flipped;
    sidePlanes.push_back(planes[j].Get());
    sides[j] = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(planes[j].Get(), 0));
    // The second argument is the place of the boundary in the side's loop: 0 for the next face, 1
    // for the top, 2 for the previous face, 3 for the bottom. Places 0 and 2 wait until all the
    // side planes exist.
    sides[j]->AddBoundary(top.Get(), 1, 0);
    sides[j]->AddBoundary(bottom.Get(), 3, 0);
  }

  // These mark where the backward and forward runs begin and end going round the band. In the
  // six-face example the backward run goes from 2 to 4 and the forward one from 5 through 0 to 1,
  // which is why the neighbours are found modulo n. A side whose neighbour has another state keeps
  // that place free for a lateral plane.
  int backwardEnd = -1, forwardEnd = -1, backwardStart = -1, forwardStart = -1;
  for (int j = 0; j < n; ++j) {
    if (state[j] == 0) continue;
    const int next = (j + 1) % n;
    const int previous = (j + n - 1) % n;
    if (state[next] == state[j]) sides[j]->AddBoundary(planes[next].Get(), 0, 0);
    if (state[previous] == state[j]) sides[j]->AddBoundary(planes[previous].Get(), 2, 0);
    if (state[j] == -1 && state[next] >= 0) backwardEnd = j;
    if (state[j] == 1 && state[next] <= 0) forwardEnd = j;
    if (state[j] == -1 && state[previous] >= 0) backwardStart = j;
    if (state[j] == 1 && state[previous] <= 0) forwardStart = j;
  }
  // The hull needs a face looking back and one looking forward.
  if (backwardEnd < 0 || forwardEnd < 0 || backwardStart < 0 || forwardStart < 0) return nullptr;

  // Edge 2 is the one a face shares with the previous face, so on the first face of a run it is
  // the silhouette edge where the tool turns from one state to the other.
  const ToolFaceEdge_t& edge1 = band[backwardStart]->m_Edges[2];
  const ToolFaceEdge_t& edge2 = band[forwardStart]->m_Edges[2];
  // Each lateral plane holds the direction and its own silhouette edge. The second one is
  // not the mirror image of the first: with an odd meridian count the two silhouettes are
  // not symmetric. Going round the tool, the first is where the faces turn backward, the
  // second where they turn forward, hence the opposite order of the cross product.
  const KIVMathVector e1 = ToVector(edge1.m_EndPoint) - ToVector(edge1.m_StartPoint);
  const KIVMathVector e2 = ToVector(edge2.m_EndPoint) - ToVector(edge2.m_StartPoint);
  // For a sweep along (1,0,0) and edge vectors of (0,0,-1), p is (0,1,0) and q is (0,-1,0): the
  // two normals point away from each other, out of the solid.
  const KIVMathVector p = m_SweepDirection.Cross(e1);
  const KIVMathVector q = e2.Cross(m_SweepDirection);
  bool l1Flipped = false;
  bool l2Flipped = false;
  // Both lateral planes are placed at the segment start. They contain the sweep direction, so
  // placing them at the end would give the same planes.
  KIVDUXScopedRef<KIVDUXBSPPlane> l1 = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(CreateSweepPlane(
      m_SegmentStart + MidPoint(edge1).AsVector(), p, Offset(m_SegmentStart, edge1.m_StartPoint), l1Flipped));
  KIVDUXScopedRef<KIVDUXBSPPlane> l2 = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(CreateSweepPlane(
      m_SegmentStart + MidPoint(edge2).AsVector(), q, Offset(m_SegmentStart, edge2.m_StartPoint), l2Flipped));
  if (!l1 || !l2) return nullptr;
  m_BoundingPlanes[2] = l1.Get();
  m_BoundingPlanes[3] = l2.Get();

  // The first lateral face lies between the end of the forward run and the start of the backward
  // run, the second between the other two ends. Each shared edge has to be named by both polygons,
  // so the four side polygons get the lateral planes in their free places right after.
  KIVDUXScopedRef<KIVDUXBSPPolygon> l1Polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(l1.Get(), 0));
  l1Polygon->AddBoundary(planes[backwardStart].Get(), 0, 0);
  l1Polygon->AddBoundary(top.Get(), 1, 0);
  l1Polygon->AddBoundary(planes[forwardEnd].Get(), 2, 0);
  l1Polygon->AddBoundary(bottom.Get(), 3, 0);
  KIVDUXScopedRef<KIVDUXBSPPolygon> l2Polygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(l2.Get(), 0));
  l2Polygon->AddBoundary(planes[forwardStart].Get(), 0, 0);
  l2Polygon->AddBoundary(top.Get(), 1, 0);
  l2Polygon->AddBoundary(planes[backwardEnd].Get(), 2, 0);
  l2Polygon->AddBoundary(bottom.Get(), 3, 0);
  sides[backwardStart]->AddBoundary(l1.Get(), 2, 0);
  sides[forwardEnd]->AddBoundary(l1.Get(), 0, 0);
  sides[forwardStart]->AddBoundary(l2.Get(), 2, 0);
  sides[backwardEnd]->AddBoundary(l2.Get(), 0, 0);

  KIVDUXScopedRef<KIVDUXBSPPolygon> bottomPolygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(bottom.Get(), 0));
  KIVDUXScopedRef<KIVDUXBSPPolygon> topPolygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(top.Get(), 0));
  // Walks the band in order, so that the caps list their edges in the order they meet round the
  // outline, with a lateral plane right after the run it closes. The six-face example gives 0, 1,
  // first lateral, 2, 3, 4, second lateral, 5.
  for (int j = 0; j < n; ++j) {
    if (state[j] != 0) {
      topPolygon->AddBoundary(planes[j].Get(), 0);
      bottomPolygon->AddBoundary(planes[j].Get(), 0);
    }
    if (j == backwardEnd) {
      topPolygon->AddBoundary(l2.Get(), 0);
      bottomPolygon->AddBoundary(l2.Get(), 0);
    }
    if (j == forwardEnd) {
      topPolygon->AddBoundary(l1.Get(), 0);
      bottomPolygon->AddBoundary(l1.Get(), 0);
    }
  }
  // The bottom faces down the axis: its loop runs the other way round.
  bottomPolygon->ReverseLoopWithoutPoint();

  // No early return follows, so a plain pointer is enough here; the caller receives the reference.
  KIVDUXBSPPolyhedron* polyhedron = new KIVDUXBSPPolyhedron();
  // If the bottom plane came back flipped, its loop is turned a second time here and ends up in
  // the same order as the top's.
  AddOrientedPolygon(*polyhedron, bottomPolygon.Get(), bottomFlipped);
  AddOrientedPolygon(*polyhedron, topPolygon.Get(), topFlipped);
  AddOrientedPolygon(*polyhedron, l1Polygon.Get(), l1Flipped);
  AddOrientedPolygon(*polyhedron, l2Polygon.Get(), l2Flipped);
  for (int j = 0; j < n; ++j)
    if (sides[j]) AddOrientedPolygon(*polyhedron, sides[j].Get(), flips[j]);
  // Runs last, when each polygon has its boundaries and its final winding, since the vertices come
  // from the planes that meet there.
  BuildPolyhedronPoints(polyhedron);
  // Recorded so that AcquireBottomPlane can reuse the plane when this record is passed in as the
  // previous one.
  m_ComputedSweepInfo.m_BottomPlane = bottom.Get();

  std::sort(sidePlanes.begin(), sidePlanes.end(), [this](const KIVDUXBSPPlane* a, const KIVDUXBSPPlane* b) {
    return ComparePlanesAlongDirection(a, b);
  });
  // The list cannot be empty, because the check on the runs has already required a backward and a
  // forward face.
  m_BoundingPlanes[4] = sidePlanes.front();
  m_BoundingPlanes[5] = sidePlanes.back();
  return polyhedron;
}

// Builds the sweep of a move along the axis. The side planes contain the direction, so all of them
// are kept and the tool is simply stretched: the bottom stays at the start and the top moves to
// the end. With discs at heights 0 and 10 on the tool and a move from z = 2 to z = 5, the solid
// reaches from z = 2 to z = 15.
KIVDUXBSPPolyhedron* KIVDUXBSPSweepGeneratorCylinder25X::BuildSweepPolyhedronAxial() {
  ForgetUnsharableBottomPlane();
  if (!HasSweepableMesh()) return nullptr;
  const ToolFace_t* topFace = m_ToolFaces[2][0];
  const std::vector<ToolFace_t*>& band = m_ToolFaces[1];
  const int n = static_cast<int>(band.size());

  bool bottomFlipped = false;
  KIVDUXScopedRef<KIVDUXBSPPlane> bottom =
      KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(AcquireBottomPlane(m_SegmentStart, bottomFlipped));
  const KIVMathPoint& topPoint = m_SweepDirection.Dot(m_ToolAxis) > 0 ? m_SegmentEnd : m_SegmentStart;
  bool topFlipped = false;
  KIVDUXScopedRef<KIVDUXBSPPlane> top = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(CreateSweepPlane(
      Offset(topPoint, topFace->m_Centre),
      m_ObjectFactory ? ToVector(topFace->m_Normal) : m_ToolAxis, Offset(topPoint, topFace->m_Centre), topFlipped));
  if (!bottom || !top) return nullptr;

  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> planes(n);
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> sides(n);
  std::vector<bool> flips(n, false);
  for (int j = 0; j < n; ++j) {
    bool flipped = false;
    const KIVMathPoint through = Offset(m_SegmentStart, band[j]->m_Centre);
    planes[j] = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(CreateSweepPlane(through, ToVector(band[j]->m_Normal), through, flipped));
    if (!planes[j]) return nullptr;
    flips[j] = flipped;
    sides[j] = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(planes[j].Get(), 0));
    sides[j]->AddBoundary(top.Get(), 1, 0);
    sides[j]->AddBoundary(bottom.Get(), 3, 0);
  }
  KIVDUXScopedRef<KIVDUXBSPPolygon> bottomPolygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(bottom.Get(), 0));
  KIVDUXScopedRef<KIVDUXBSPPolygon> topPolygon = KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(top.Get(), 0));
  // A second pass, because each side needs the planes of both neighbours. The modulo closes the
  // ring: with six faces, face 5 has face 0 as its next and face 0 has face 5 as its previous.
  for (int j = 0; j < n; ++j) {
    sides[j]->AddBoundary(planes[(j + 1) % n].Get(), 0, 0);
    sides[j]->AddBoundary(planes[(j + n - 1) % n].Get(), 2, 0);
    topPolygon->AddBoundary(planes[j].Get(), 0);
    bottomPolygon->AddBoundary(planes[j].Get(), 0);
  }
  bottomPolygon->ReverseLoopWithoutPoint();

  KIVDUXBSPPolyhedron* polyhedron = new KIVDUXBSPPolyhedron();
  AddOrientedPolygon(*polyhedron, bottomPolygon.Get(), bottomFlipped);
  for (int j = 0; j < n; ++j) AddOrientedPolygon(*polyhedron, sides[j].Get(), flips[j]);
  AddOrientedPolygon(*polyhedron, topPolygon.Get(), topFlipped);
  BuildPolyhedronPoints(polyhedron);
  m_ComputedSweepInfo.m_BottomPlane = bottom.Get();
  return polyhedron;
}

// Checks the mesh, the trajectory and the index in turn, and each null return comes with its own
// error code. A polyhedron that is returned belongs to the caller.
KIVDUXBSPPolyhedron* KIVDUXBSPSweepGeneratorCylinder25X::GetToolPolyhedronAtPoint(int i, KIVDUXErrorTypes& error) {
  error = KIVDUXNoError;
  if (m_Pending.m_Discretization) {
    error = Init();
    if (error != KIVDUXNoError) return nullptr;
  }
  KIVMathPoint position;
  if (!m_Trajectory) {
    error = KIVDUXFailure;
    return nullptr;
  }
  if (!GetTrajectoryPoint(i, position)) {
    error = KIVDUXBadIndexRange;
    return nullptr;
  }
  KIVDUXBSPPolyhedron* tool = BuildToolPolyhedron(position);
  if (!tool) error = KIVDUXToolNotDiscretisable;
  return tool;
}

// Places the tool mesh at a position with no sweep, for any grouping of faces and not just disc,
// band and disc. The first pass makes one plane and one polygon per face; the second joins them
// through the neighbours stored on the edges, which needs all the polygons to exist. Scoped
// references free everything if a plane is missing or an edge has no neighbour in the mesh.
KIVDUXBSPPolyhedron* KIVDUXBSPSweepGeneratorCylinder25X::BuildToolPolyhedron(const KIVMathPoint& position) {
  if (m_Pending.m_Discretization && Init() != KIVDUXNoError) return nullptr;
  if (m_ToolFaces.empty()) return nullptr;
  const bool bottomDisc = m_ToolFaces[0].size() == 1;
  std::map<const ToolFace_t*, KIVDUXBSPPolygon*> polygonOfFace;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPolygon>> polygons;
  std::vector<bool> flips;
  KIVDUXScopedRef<KIVDUXBSPPolyhedron> polyhedron = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron());
  for (size_t g = 0; g < m_ToolFaces.size(); ++g) {
    for (const ToolFace_t* face : m_ToolFaces[g]) {
      bool flipped = false;
      KIVDUXScopedRef<KIVDUXBSPPlane> plane;
      // A first group of one face is a flat bottom and may share its plane with the neighbouring
      // segments. A first group of several faces, such as a cone, gets a plane for each face.
      if (g == 0 && bottomDisc) {
        plane = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(AcquireBottomPlane(position, flipped));
      } else {
        const KIVMathPoint through = Offset(position, face->m_Centre);
        plane = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(CreateSweepPlane(through, ToVector(face->m_Normal), through, flipped));
      }
      if (!plane) return nullptr;
      polygons.push_back(KIVDUXScopedRef<KIVDUXBSPPolygon>::Adopt(new KIVDUXBSPPolygon(plane.Get(), 0)));
      flips.push_back(flipped);
      polygonOfFace[face] = polygons.back().Get();
      polyhedron->AddAPolygon(polygons.back().Get(), static_cast<KIVDUXOrientation>(flipped ? -1 : 1));
    }
  }
  // Counts through the polygons in the order the first pass stored them, so both loops must walk
  // groups and faces the same way.
  size_t k = 0;
  for (const auto& group : m_ToolFaces) {
    for (const ToolFace_t* face : group) {
      KIVDUXBSPPolygon* polygon = polygons[k].Get();
      for (size_t e = 0; e < face->m_Edges.size(); ++e) {
        const auto found = polygonOfFace.find(face->m_Edges[e].m_Neighbour);
        // An open mesh has no closed tool to place.
        if (found == polygonOfFace.end()) return nullptr;
        polygon->AddBoundary(found->second->GetSupportingPlane(), static_cast<int>(e), 0);
      }
      ++k;
    }
  }
  // Only a finished loop can be turned: reversing an empty one would leave the wrong winding.
  for (size_t j = 0; j < polygons.size(); ++j)
    if (flips[j]) polygons[j]->ReverseLoopWithoutPoint();
  // A standing tool leaves no bottom plane in the record, so a segment that later takes this
  // record as its previous one finds nothing to reuse.
  m_ComputedSweepInfo.m_BottomPlane = nullptr;
  BuildPolyhedronPoints(polyhedron.Get());
  return polyhedron.Detach();
}

// Turns the finished boundary lists into vertices. The point cache is passed along so that corners
// shared with the last segment are found again, which is why the boundaries and windings must be
// final before this call.
void KIVDUXBSPSweepGeneratorCylinder25X::BuildPolyhedronPoints(KIVDUXBSPPolyhedron* polyhedron) {
  KIVDUXBSPSweepPolyhedronPoints(m_ObjectFactory, *m_PointCache, kBuildPoints).Run(polyhedron);
}
