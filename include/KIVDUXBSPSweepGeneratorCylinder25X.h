#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPSweepGenerator.h"

#include <memory>

class KIVDUXBSPSweepGeneratorFromProfile;
class KIVDUXBSPSweepPointCache;

// Sweeps a tool of revolution with a flat bottom along straight segments of two move
// kinds: 3, the tool travelling square to its axis, and 5, the tool moving along its
// axis. The tool is discretised once into a closed mesh of faces that know their
// neighbours; each segment gives one exact convex polyhedron and a one-leaf tree of it.
class KIVDUXBSPSweepGeneratorCylinder25X : public KIVDUXBSPSweepGenerator {
public:
  KIVDUXBSPSweepGeneratorCylinder25X(KIVDUXAnalyticalTool* tool, const KIVMathVector& axis,
                                     KIVVORNTrajectory::MoveType kind, KIVDUXBSPSweepGeneratorManager* manager);
  ~KIVDUXBSPSweepGeneratorCylinder25X() override;

  void SetNoSweepComputationIfNoOntersectionWithStock(const KIVMathOBB* stockBox) override { m_StockOBB = stockBox; }
  void SetFixedDiscretizationMode(int nbMeridians) override;
  void SetToolChordalDiscretizationTol(double tolerance) override;
  void SetSweepMemory(KIVDUXBSPSweepMemory* memory) override { m_SweepMemory = memory; }
  void SetPreviousComputedSweepInfo(KIVDUXBSPComputedSweepInfo* previous) override { m_PreviousInfo = previous; }
  KIVDUXBSPComputedSweepInfo* GetComputedSweepInfo() override { return &m_ComputedSweepInfo; }
  KIVMathOBB GetSweepOBB() const override;

  // Discretises the tool; run when the discretisation is pending, before any use of the faces.
  KIVDUXErrorTypes Init();
  // Deletes the faces, the tool points, the cached vertices and the filtering state.
  void ClearToolData();
  const KIVMathVector& GetToolAxis() const { return m_ToolAxis; }
  // Vertices held for the sweeps to share.
  size_t GetNbCachedPoints() const;

protected:
  // The truncated-cones generator runs its cones' segments itself, framed by its own run.
  friend class KIVDUXBSPSweepGeneratorTruncateCones25X;
  KIVDUXErrorTypes RunInternal(int start, int end, SweepResult_t& result, PlanePositionMap* faceMap,
                               KIVDUXBSPSilhouetteDescriptor* silhouette) override;
  KIVDUXErrorTypes DumpToolAsPolyhedronInternal(int index, SweepResult_t& result) override;

private:
  struct PendingWork {
    bool m_Reset = true;
    bool m_SweepBox = true;
    bool m_FaceSigns = true;
    bool m_Discretization = true;
  };

  KIVDUXErrorTypes RunInternalOnSegment(int i, PieceOfSweepResult_t& piece, PlanePositionMap* faceMap,
                                        KIVDUXBSPSilhouetteDescriptor* silhouette);
  KIVDUXErrorTypes ChainPolyhedronInTree(PieceOfSweepResult_t& piece);
  void ComputeSweepOBB() const;
  void RefreshPendingWork();

  // Each builder returns a new polyhedron with one reference for the caller, or null.
  KIVDUXBSPPolyhedron* BuildSweepPolyhedron25X();
  KIVDUXBSPPolyhedron* BuildSweepPolyhedronAxial();
  KIVDUXBSPPolyhedron* BuildToolPolyhedron(const KIVMathPoint& position);
  KIVDUXBSPPolyhedron* GetToolPolyhedronAtPoint(int i, KIVDUXErrorTypes& error);
  void BuildPolyhedronPoints(KIVDUXBSPPolyhedron* polyhedron);

  bool HasSweepableMesh() const;
  // The sweep builders' test of the previous segment's bottom plane.
  void ForgetUnsharableBottomPlane();
  // The bottom plane of the tool placed at position, one reference for the caller;
  // flipped tells that the plane faces the tool's inside.
  KIVDUXBSPPlane* AcquireBottomPlane(const KIVMathPoint& position, bool& flipped);
  // The plane of the tool's top face on the segment from point i, made as the sweep of that
  // segment (or the tool standing in for a very short one) makes it; one reference for the
  // caller, null when the tool, the point or the factory cannot give it.
  KIVDUXBSPPlane* CreateTopPlaneOfSegment(int i);
  // A plane through point with normal: the factory's, possibly an opposite one (flipped),
  // else an unshared one through fallbackPoint.
  KIVDUXBSPPlane* CreateSweepPlane(const KIVMathPoint& point, const KIVMathVector& normal,
                                   const KIVMathPoint& fallbackPoint, bool& flipped) const;
  // A segment that is neither square to the axis (kind 3) nor along it (kind 5), a ramp or a
  // plunge inside a 2.5-axis path, is swept on the 3-axis road: the profile generator.
  KIVDUXErrorTypes RunOnThreeAxisRoad(int i, PieceOfSweepResult_t& piece, PlanePositionMap* faceMap,
                                      KIVDUXBSPSilhouetteDescriptor* silhouette);

  KIVMathVector m_ToolAxis;
  KIVDUXBSPSweepMemory* m_SweepMemory = nullptr;
  const KIVMathOBB* m_StockOBB = nullptr;
  mutable KIVMathOBB m_SweepOBB;
  KIVDUXBSPComputedSweepInfo m_ComputedSweepInfo;
  KIVDUXBSPComputedSweepInfo* m_PreviousInfo = nullptr;
  mutable PendingWork m_Pending;
  // Vertices of this segment's and the last segment's sweeps, keyed by their three planes.
  std::unique_ptr<KIVDUXBSPSweepPointCache> m_PointCache;
  std::unique_ptr<KIVDUXBSPSweepGeneratorFromProfile> m_ThreeAxisRoad;
};
KIVDUX_EXPORTED_END
