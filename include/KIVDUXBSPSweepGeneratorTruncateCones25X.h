#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPSweepGenerator.h"

#include <cstddef>
#include <oneapi/tbb/concurrent_vector.h>
#include <vector>

class KIVDUXBSPSweepGeneratorCylinder25X;

// Sweeps a convex tool of revolution along 2.5-axis moves as a stack of truncated cones,
// each a flat-bottomed tool of its own with a cylinder generator of its own; a run sweeps
// every cone along the segment, in parallel, into one convex piece per cone, cone 0 first.
class KIVDUXBSPSweepGeneratorTruncateCones25X : public KIVDUXBSPSweepGenerator {
public:
  // error receives 0, or the code of the tool's conversion (the object is then complete
  // and the caller deletes it).
  KIVDUXBSPSweepGeneratorTruncateCones25X(KIVDUXAnalyticalTool* tool, const KIVMathVector& axis,
                                          KIVVORNTrajectory::MoveType kind, KIVDUXBSPSweepGeneratorManager* manager,
                                          int* error, size_t maxCones);
  ~KIVDUXBSPSweepGeneratorTruncateCones25X() override;

  void SetTrajectory(KIVVORNTrajectory* trajectory) override;
  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) override;
  void SetNoSweepComputationIfNoOntersectionWithStock(const KIVMathOBB* stockBox) override;
  void SetFixedDiscretizationMode(int nbMeridians) override;
  void SetToolChordalDiscretizationTol(double tolerance) override;
  void SetSweepMemory(KIVDUXBSPSweepMemory* memory) override { m_SweepMemory = memory; }
  void SetPreviousComputedSweepInfo(KIVDUXBSPComputedSweepInfo* previous) override;
  // Cone 0's record: the cone whose bottom starts the tool.
  KIVDUXBSPComputedSweepInfo* GetComputedSweepInfo() override;
  KIVMathOBB GetSweepOBB() const override;

  using KIVDUXBSPSweepGenerator::DumpToolAsPolyhedron;
  // The pieces of every cone placed at trajectory point index; empty on failure.
  std::vector<PieceOfSweepResult_t> DumpToolAsPolyhedron(int index);
  void ClearToolDataOfCones();
  void EnablePolygonFilteringOfCones(bool enable);
  size_t GetNbCones() const { return m_ConeGenerators.size(); }
  KIVDUXBSPSweepGeneratorCylinder25X* GetConeGenerator(size_t k) const { return m_ConeGenerators[k]; }
  const std::vector<KIVDUXAnalyticalTool*>& GetConeTools() const { return m_ConeTools; }

protected:
  KIVDUXErrorTypes RunInternal(int start, int end, SweepResult_t& result, PlanePositionMap* faceMap,
                               KIVDUXBSPSilhouetteDescriptor* silhouette) override;
  KIVDUXErrorTypes DumpToolAsPolyhedronInternal(int index, SweepResult_t& result) override;

private:
  struct PendingWork {
    KIVDUXBSPSweepGeneratorTruncateCones25X* m_Owner = nullptr;
    bool m_Reset = true;
    bool m_SweepBox = true;
    bool m_FaceSigns = true;
    bool m_Discretization = true;
  };
  KIVDUXErrorTypes FillVectorOfSweepers(size_t maxCones);
  void ComputeSweepOBB() const;

  KIVMathVector m_ToolAxis;
  KIVDUXBSPSweepMemory* m_SweepMemory = nullptr;
  mutable KIVMathOBB m_SweepOBB;
  KIVDUXBSPComputedSweepInfo m_ComputedSweepInfo;
  mutable PendingWork m_Pending;
  std::vector<KIVDUXAnalyticalTool*> m_ConeTools;
  oneapi::tbb::concurrent_vector<KIVDUXBSPSweepGeneratorCylinder25X*> m_ConeGenerators;
};
KIVDUX_EXPORTED_END
