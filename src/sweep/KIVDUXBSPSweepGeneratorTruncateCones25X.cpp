/*
 * Sweeps a convex tool as a stack of truncated cones, one cylinder/cone generator per profile
 * segment. The constructor splits the tool and reports through its error argument whether that
 * worked; the manager deletes the object on a non-zero code and falls back to the profile
 * generator. After that, settings such as the trajectory, factory and meridian count are handed on
 * to the cone generators. RunInternal sweeps the cones in parallel and joins their pieces in
 * profile order, and DumpToolAsPolyhedron does the same for the tool at rest.
 */
#include "KIVDUXBSPSweepGeneratorTruncateCones25X.h"

#include "KIVDUXAnalyticalToolImpl.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPSweepGeneratorCylinder25X.h"
#include "KIVDUXBSPToolMeshBuilder.h"
#include "KIVDUXParallel.h"
#include "KIVDUXToolProfile.h"
#include "KIVDUXTrace.h"
#include "KIVUnicodeString.h"

#include <atomic>

namespace {
const char* const kConstructor = "KIVDUXBSPSweepGeneratorTruncateCones25X::KIVDUXBSPSweepGeneratorTruncateCones25X";
const char* const kFill = "KIVDUXBSPSweepGeneratorTruncateCones25X::FillVectorOfSweepers";
const char* const kRunInternal = "KIVDUXBSPSweepGeneratorTruncateCones25X::RunInternal";
const char* const kDump = "KIVDUXBSPSweepGeneratorTruncateCones25X::DumpToolAsPolyhedron";
}  // namespace

// The axis is normalised first, because the cone generators are built from m_ToolAxis and not from
// the argument. On failure m_ConeGenerators stays empty, while m_ConeTools may hold the cones made
// before the failure; the destructor releases them.
KIVDUXBSPSweepGeneratorTruncateCones25X::KIVDUXBSPSweepGeneratorTruncateCones25X(
    KIVDUXAnalyticalTool* tool, const KIVMathVector& axis, KIVVORNTrajectory::MoveType kind,
    KIVDUXBSPSweepGeneratorManager* manager, int* error, size_t maxCones)
    : KIVDUXBSPSweepGenerator(tool, kind, manager), m_ToolAxis(axis) {
  m_ToolAxis.Normalize();
  m_Pending.m_Owner = this;
  m_DiscretizationMode = 0;
  const KIVDUXErrorTypes code = FillVectorOfSweepers(maxCones);
  if (code == KIVDUXNoError) {
    for (KIVDUXAnalyticalTool* cone : m_ConeTools)
      m_ConeGenerators.push_back(new KIVDUXBSPSweepGeneratorCylinder25X(cone, m_ToolAxis, kind, manager));
  } else {
    KIVDUXLogPlain(kConstructor, " : can not convert tool !");
  }
  if (error) *error = code;
}

// Cone tools are reference counted and released, whereas the generators are owned outright and
// deleted. The factory and the sweep memory are only forgotten: the manager owns the memory and
// deletes it after its generators.
KIVDUXBSPSweepGeneratorTruncateCones25X::~KIVDUXBSPSweepGeneratorTruncateCones25X() {
  ClearToolDataOfCones();
  m_ObjectFactory = nullptr;
  m_SweepMemory = nullptr;
  for (KIVDUXAnalyticalTool* cone : m_ConeTools) KIVDUXBase::ReleaseObject(cone);
  m_ConeTools.clear();
  for (size_t k = m_ConeGenerators.size(); k > 0; --k) delete m_ConeGenerators[k - 1];
  m_ConeGenerators.clear();
}

// Cuts the converted profile into one small tool per pair of neighbouring points. Nothing is added
// to m_ConeTools until the convexity, the limit on cones and the number of points have been
// checked.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorTruncateCones25X::FillVectorOfSweepers(size_t maxCones) {
  if (!m_Tool) return KIVDUXFailure;
  const KIVDUXAnalyticalToolImpl* impl = m_Tool->GetToolImpl();
  DUXAnalyticalTool output;
  const KIVDUXAnalyticalToolImpl::DataForAnalyticalConversion settings;
  KIVUnicodeString message;
  if (!impl || !impl->ConvertToGPUDataStructures(output, 0, settings, message)) {
    KIVDUXLogPlain(kFill, " : error in tool conversion");
    return KIVDUXToolConversionFailure;
  }
  if (output.m_Convexity != 1) {
    KIVDUXLogPlain(kFill, " : can not handle non convex tool");
    return KIVDUXToolConversionFailure;
  }
  const auto nbCones = static_cast<size_t>(static_cast<int64_t>(output.m_NbTruncatedCones));
  if (nbCones > maxCones) {
    KIVDUXLogPlain(kFill, " : too many truncated cones. Can not convert");
    return KIVDUXToolProfileFailure;
  }
  // Without a cone there is nothing to run, to ask a record of or to hand one to: the
  // caller is told so that another generator takes the tool.
  if (nbCones == 0 || output.m_ProfilePoints.size() < nbCones + 1) return KIVDUXToolProfileFailure;
  // Each cone is closed on the axis at both heights. Points (0,0), (5,5), (5,20) give two cones:
  // (0,0) to (5,5) to (0,5), whose radius 0 skips the bottom point, then (0,5) to (5,5) to (5,20)
  // to (0,20).
  for (size_t k = 0; k < nbCones; ++k) {
    const double r0 = output.m_ProfilePoints[k].first;
    const double h0 = output.m_ProfilePoints[k].second;
    const double r1 = output.m_ProfilePoints[k + 1].first;
    const double h1 = output.m_ProfilePoints[k + 1].second;
    KIVDUXAnalyticalTool* cone = KIVCreateDUXAnalyticalTool(KIVMathPoint2D(0, h0));
    if (!cone) return KIVDUXToolProfileFailure;
    // The first cone of a tool with a pointed end starts from its apex, without a bottom.
    if (r0 >= 1e-4) cone->AppendProfilePoint(KIVMathPoint2D(r0, h0), output.m_Cutting, 0);
    cone->AppendProfilePoint(KIVMathPoint2D(r1, h1), output.m_Cutting, 0);
    cone->AppendProfilePoint(KIVMathPoint2D(0, h1), output.m_Cutting, 0);
    m_ConeTools.push_back(cone);
  }
  return KIVDUXNoError;
}

void KIVDUXBSPSweepGeneratorTruncateCones25X::SetTrajectory(KIVVORNTrajectory* trajectory) {
  for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) cone->SetTrajectory(trajectory);
  KIVDUXBSPSweepGenerator::SetTrajectory(trajectory);
}

void KIVDUXBSPSweepGeneratorTruncateCones25X::SetObjectFactory(KIVDUXBSPObjectFactory* factory) {
  for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) cone->SetObjectFactory(factory);
  m_ObjectFactory = factory;
}

void KIVDUXBSPSweepGeneratorTruncateCones25X::SetNoSweepComputationIfNoOntersectionWithStock(const KIVMathOBB* box) {
  for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) cone->SetNoSweepComputationIfNoOntersectionWithStock(box);
}

// The cones are discretised as the whole tool is: with their own counts, the stack would
// not be the tool that the other generators sweep. In chordal mode the count is the whole
// tool's, so that the cones' meridians line up.
void KIVDUXBSPSweepGeneratorTruncateCones25X::SetFixedDiscretizationMode(int nbMeridians) {
  m_NbMeridians = static_cast<unsigned int>(nbMeridians);
  m_DiscretizationMode = 0;
  for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) cone->SetFixedDiscretizationMode(nbMeridians);
}

// The count comes from the radius of the whole tool and reaches the cones as a fixed one. With
// tolerance 0.01 a tool of radius 5 gets 50 meridians; a cone of radius 2 counting for itself
// would get 32, and its vertices would miss those of its neighbour. Without a profile the cones
// keep their former setting.
void KIVDUXBSPSweepGeneratorTruncateCones25X::SetToolChordalDiscretizationTol(double tolerance) {
  m_ChordalTolerance = tolerance;
  m_DiscretizationMode = 1;
  const KIVDUXToolProfile* profile = m_Tool ? m_Tool->GetProfile() : nullptr;
  if (!profile) return;
  const unsigned int count = KIVDUXBSPToolMeshBuilder::ChordalMeridianCount(tolerance, profile->GetToolRadius());
  for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) cone->SetFixedDiscretizationMode(static_cast<int>(count));
}

// Only the first cone exchanges records with the neighbouring segments: it receives the previous
// one here, and GetComputedSweepInfo returns its record, which the manager copies after the run.
void KIVDUXBSPSweepGeneratorTruncateCones25X::SetPreviousComputedSweepInfo(KIVDUXBSPComputedSweepInfo* previous) {
  if (!m_ConeGenerators.empty()) m_ConeGenerators.front()->SetPreviousComputedSweepInfo(previous);
}

KIVDUXBSPComputedSweepInfo* KIVDUXBSPSweepGeneratorTruncateCones25X::GetComputedSweepInfo() {
  // Without cones (a construction that failed) the own record, in its initial state,
  // stands in: nothing to share with the next segment.
  return m_ConeGenerators.empty() ? &m_ComputedSweepInfo : m_ConeGenerators.front()->GetComputedSweepInfo();
}

// The box is computed on first demand and kept until m_Pending.m_SweepBox is set again, so this
// const method may write the cached box.
KIVMathOBB KIVDUXBSPSweepGeneratorTruncateCones25X::GetSweepOBB() const {
  if (m_Pending.m_SweepBox) ComputeSweepOBB();
  return m_SweepOBB;
}

// One box is fitted around the sweep points of all cones together, then widened by the chordal
// tolerance, whichever discretization mode is in force.
void KIVDUXBSPSweepGeneratorTruncateCones25X::ComputeSweepOBB() const {
  std::vector<KIVMathPoint> points;
  for (const KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) {
    const std::vector<KIVMathPoint> conePoints = cone->GetSweepPoints();
    points.insert(points.end(), conePoints.begin(), conePoints.end());
  }
  m_SweepOBB = KIVMathOBB();
  m_SweepOBB.DefineElements(points);
  m_SweepOBB.Inflate(m_ChordalTolerance);
  m_Pending.m_SweepBox = false;
}

void KIVDUXBSPSweepGeneratorTruncateCones25X::ClearToolDataOfCones() {
  for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) cone->ClearToolData();
}

void KIVDUXBSPSweepGeneratorTruncateCones25X::EnablePolygonFilteringOfCones(bool enable) {
  for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) cone->EnablePolygonFiltering(enable);
}

// Appends one piece per cone to result, in profile order, or appends nothing and returns an error
// code. The position map and the silhouette descriptor are not used, and the cones are given null
// for both.
KIVDUXErrorTypes KIVDUXBSPSweepGeneratorTruncateCones25X::RunInternal(int start, int end, SweepResult_t& result,
                                                                      PlanePositionMap*,
                                                                      KIVDUXBSPSilhouetteDescriptor*) {
  const size_t n = m_ConeGenerators.size();
  result.m_Pieces.reserve(result.m_Pieces.size() + n);
  // One slot per cone: each task writes only its own, so the slots need no lock and the order of
  // the pieces does not depend on which task ends first.
  std::vector<SweepResult_t> results(n);
  // The top of each cone and the bottom of the next lie in one plane of opposite facings:
  // the factory hands the later of the two the earlier one's plane, flipped. Made here in
  // cone order, before the tasks, that plane and its facing are those of a serial run
  // whichever task comes first.
  std::vector<KIVDUXScopedRef<KIVDUXBSPPlane>> sharedPlanes;
  sharedPlanes.reserve(n);
  // Written as i + 1 < n because n - 1 would wrap round for an empty stack. The last cone is left
  // out, as no cone lies on its top.
  for (size_t i = 0; i + 1 < n; ++i)
    if (m_ConeGenerators[i])
      sharedPlanes.push_back(KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(m_ConeGenerators[i]->CreateTopPlaneOfSegment(start)));
  // Written by the cone tasks: any failing task's code survives.
  std::atomic<int32_t> error{0};
  KIVDUXParallelFor(n, 1, [&](size_t i) {
    KIVDUXBSPSweepGeneratorCylinder25X* cone = m_ConeGenerators[i];
    if (!cone) {
      KIVDUXLogPlain(kRunInternal, " : no sweeper ");
      error.store(KIVDUXFailure, std::memory_order_relaxed);
      return;
    }
    SweepResult_t own;
    const KIVDUXErrorTypes code = cone->RunInternal(start, end, own, nullptr, nullptr);
    if (code != KIVDUXNoError) {
      KIVDUXLogPlain(kRunInternal, " : error in RunInternal");
      error.store(code, std::memory_order_relaxed);
    }
    // A single piece is stored even when the cone reported an error, so that the clean-up after
    // the loop finds and releases it. Any other number of pieces is released on the spot, and
    // counts as an error of its own only if the cone reported none.
    if (own.m_Pieces.size() == 1) {
      results[i] = own;
    } else {
      for (PieceOfSweepResult_t& piece : own.m_Pieces) {
        ReleasePiece(piece);
      }
      if (code == KIVDUXNoError) {
        KIVDUXLogPlain(kRunInternal, " : bad nb elem in sweep vector");
        error.store(KIVDUXImpossibleCase, std::memory_order_relaxed);
      }
    }
  });
  if (error.load() != 0) {
    // The cones that did sweep hand nothing on: their pieces go with the failed run.
    for (SweepResult_t& own : results)
      for (PieceOfSweepResult_t& piece : own.m_Pieces) {
        ReleasePiece(piece);
      }
    return static_cast<KIVDUXErrorTypes>(error.load());
  }
  KIVMathBox box;
  // Past the error check each slot holds exactly one piece, so front() is valid. The pieces pass
  // to the caller here.
  for (const SweepResult_t& own : results) {
    box.AddInside(own.m_OBB.GetBox());
    result.m_Pieces.push_back(own.m_Pieces.front());
  }
  result.m_OBB = KIVMathOBB(box);
  // The stack is bounded by the first plane of the lowest entry in the profile and the second
  // plane of the last one; the planes between cones are inner ones.
  result.m_BoundingPlanes[0] = results.empty() ? nullptr : results.front().m_BoundingPlanes[0];
  result.m_BoundingPlanes[1] = results.empty() ? nullptr : results.back().m_BoundingPlanes[1];
  result.m_IsConvex = false;
  return KIVDUXNoError;
}

std::vector<KIVDUXBSPSweepGenerator::PieceOfSweepResult_t> KIVDUXBSPSweepGeneratorTruncateCones25X::DumpToolAsPolyhedron(
    int index) {
  std::vector<PieceOfSweepResult_t> pieces;
  // The cones are initialised again only when the discretization is pending. The flag is cleared
  // only if every Init succeeds, so a failure is tried again on the next call.
  if (m_Pending.m_Discretization) {
    ClearToolDataOfCones();
    bool all = true;
    for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators)
      if (cone->Init() != KIVDUXNoError) {
        all = false;
        break;
      }
    if (all) m_Pending.m_Discretization = false;
  }
  for (KIVDUXBSPSweepGeneratorCylinder25X* cone : m_ConeGenerators) {
    SweepResult_t own;
    if (cone->DumpToolAsPolyhedronInternal(index, own) != KIVDUXNoError) {
      KIVDUXLogPlain(kDump, " : error in DumpToolAsPolyhedronInternal");
      for (PieceOfSweepResult_t& piece : pieces) ReleasePiece(piece);
      return {};
    }
    if (own.m_Pieces.size() == 1) {
      // The planes and the box belong to the cone's result, not to its piece. They are copied into
      // the piece because DumpToolAsPolyhedronInternal later builds the bounds of the whole stack
      // from the pieces alone.
      PieceOfSweepResult_t piece = own.m_Pieces.front();
      piece.m_BoundingPlanes[0] = own.m_BoundingPlanes[0];
      piece.m_BoundingPlanes[1] = own.m_BoundingPlanes[1];
      piece.m_OBB = own.m_OBB;
      pieces.push_back(piece);
    }
  }
  return pieces;
}

KIVDUXErrorTypes KIVDUXBSPSweepGeneratorTruncateCones25X::DumpToolAsPolyhedronInternal(int index, SweepResult_t& result) {
  const std::vector<PieceOfSweepResult_t> pieces = DumpToolAsPolyhedron(index);
  if (pieces.empty()) return KIVDUXFailure;
  KIVMathBox box;
  for (const PieceOfSweepResult_t& piece : pieces) {
    box.AddInside(piece.m_OBB.GetBox());
    result.m_Pieces.push_back(piece);
  }
  result.m_OBB = KIVMathOBB(box);
  result.m_BoundingPlanes[0] = pieces.front().m_BoundingPlanes[0];
  result.m_BoundingPlanes[1] = pieces.back().m_BoundingPlanes[1];
  result.m_IsConvex = false;
  return KIVDUXNoError;
}
