#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPSweepGenerator.h"

#include <memory>
#include <vector>

class KIVDUXBSPPolyhedron;

// The general tool-sweep generator: for one straight segment, a one-leaf tree of the
// segment's sweep box is cut by the planes of the tool's silhouette along the segment and
// by the tool's faces placed at the segment's start or end; the remaining IN cell is the
// convex sweep of the discretised tool.
class KIVDUXBSPSweepGeneratorFromProfile : public KIVDUXBSPSweepGenerator {
public:
  KIVDUXBSPSweepGeneratorFromProfile(KIVDUXAnalyticalTool* tool, const KIVMathVector& axis,
                                     KIVVORNTrajectory::MoveType kind, KIVDUXBSPSweepGeneratorManager* manager);
  ~KIVDUXBSPSweepGeneratorFromProfile() override;

  void SetNoSweepComputationIfNoOntersectionWithStock(const KIVMathOBB* stockBox) override { m_StockOBB = stockBox; }
  void SetFixedDiscretizationMode(int nbMeridians) override;
  void SetToolChordalDiscretizationTol(double tolerance) override;
  void SetSweepMemory(KIVDUXBSPSweepMemory* memory) override { m_SweepMemory = memory; }
  void SetPreviousComputedSweepInfo(KIVDUXBSPComputedSweepInfo* previous) override { m_PreviousInfo = previous; }
  KIVDUXBSPComputedSweepInfo* GetComputedSweepInfo() override { return &m_ComputedSweepInfo; }
  KIVMathOBB GetSweepOBB() const override;

  KIVDUXErrorTypes Init();
  void ClearToolData();
  const KIVMathVector& GetToolAxis() const { return m_ToolAxis; }

protected:
  // The cylinder generator hands the segments it cannot shape (ramps, plunges) to a profile
  // generator of its own, one segment at a time.
  friend class KIVDUXBSPSweepGeneratorCylinder25X;
  KIVDUXErrorTypes RunInternal(int start, int end, SweepResult_t& result, PlanePositionMap* faceMap,
                               KIVDUXBSPSilhouetteDescriptor* silhouette) override;
  KIVDUXErrorTypes DumpToolAsPolyhedronInternal(int index, SweepResult_t& result) override;

private:
  struct PendingWork {
    KIVDUXBSPSweepGeneratorFromProfile* m_Owner = nullptr;
    bool m_Reset = true;
    bool m_SweepBox = true;
    bool m_FaceSigns = true;
    bool m_Discretization = true;
  };

  KIVDUXErrorTypes RunInternalOnSegment(int i, PieceOfSweepResult_t& piece, PlanePositionMap* faceMap,
                                        KIVDUXBSPSilhouetteDescriptor* silhouette);
  // The convex pieces whose union is the sweep of the segment from point i, appended to
  // pieces, each holding one reference to its polyhedron and tree.
  KIVDUXErrorTypes SweepSegment(int i, std::vector<PieceOfSweepResult_t>& pieces, PlanePositionMap* faceMap,
                                KIVDUXBSPSilhouetteDescriptor* silhouette);
  // The sweep of the tool translated along the current segment: the convex cell of the tree.
  KIVDUXErrorTypes SweepTranslation(PieceOfSweepResult_t& piece, PlanePositionMap* faceMap,
                                    KIVDUXBSPSilhouetteDescriptor* silhouette);
  // The tool turning from axis a0 at p0 to axis a1 at p1: the hulls of consecutive poses, the
  // turn cut so finely that they cover the poses in between within the chordal tolerance.
  KIVDUXErrorTypes SweepTurn(const KIVMathPoint& p0, const KIVMathPoint& p1, const KIVMathVector& a0,
                             const KIVMathVector& a1, std::vector<PieceOfSweepResult_t>& pieces);
  // The convex cell of the hull of the points, as a piece with its tree.
  KIVDUXErrorTypes BuildHullPiece(const std::vector<KIVMathPoint>& points, PieceOfSweepResult_t& piece);
  // A tool that is not convex gets one generator per convex piece of its profile.
  KIVDUXErrorTypes MakeConvexParts();
  void SetSegment(const KIVMathPoint& p0, const KIVMathPoint& p1);
  // A new tree with one reference for the caller, or null with the reason in error.
  KIVDUXBSPTree* BuildSweepTree(PlanePositionMap* faceMap, KIVDUXBSPSilhouetteDescriptor* silhouette,
                                KIVDUXErrorTypes& error);
  std::vector<const ToolFaceEdge_t*> CollectSilhouetteEdges() const;
  void ComputeSweepOBB() const;
  KIVDUXBSPPolyhedron* BuildToolPolyhedron(const KIVMathPoint& position);
  // A plane through point with normal: mode for the factory, else an unshared one.
  KIVDUXBSPPlane* CreateFacePlane(const KIVMathPoint& point, const KIVMathVector& normal, int mode,
                                  bool& flipped) const;
  bool IsBottomFace(const ToolFace_t* face) const;

  KIVMathVector m_ToolAxis;
  KIVDUXBSPSweepMemory* m_SweepMemory = nullptr;
  const KIVMathOBB* m_StockOBB = nullptr;
  mutable KIVMathOBB m_SweepOBB;
  KIVDUXBSPComputedSweepInfo m_ComputedSweepInfo;
  KIVDUXBSPComputedSweepInfo* m_PreviousInfo = nullptr;
  mutable PendingWork m_Pending;
  bool m_ConvexPartsMade = false;
  std::vector<std::unique_ptr<KIVDUXBSPSweepGeneratorFromProfile>> m_ConvexParts;
};
KIVDUX_EXPORTED_END
