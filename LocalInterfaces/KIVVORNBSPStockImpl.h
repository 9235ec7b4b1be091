#pragma once
#include "KIVDUXVisibility.h"
#include "KIVMathBox.h"
#include "KIVMathOBB.h"
#include "KIVMathPoint.h"
#include "KIVMathVector.h"
#include "KIVVORNStock.h"

#include <cstdint>
#include <vector>
KIVDUX_INTERNAL_BEGIN

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPSweepGeneratorManager;
class KIVDUXBSPTree;
class KIVDUXScenario;
class KIVDUXSweepElementaryStructure;
class KIVDUXTool;
class KIVVORNBSPNTrajSweeper;
class KIVVORNTrajectory;

// The stock held as an exact BSP tree. The tree starts as the scenario's global box,
// pre-partitioned into spatial cells and united with the stock solid; every move batch
// then subtracts (milling) or unites (deposition) the volume the tool sweeps.
class KIVVORNBSPStockImpl : public KIVVORNStock {
public:
  KIVVORNBSPStockImpl();
  ~KIVVORNBSPStockImpl() override;
  KIVVORNBSPStockImpl(const KIVVORNBSPStockImpl&) = delete;
  KIVVORNBSPStockImpl& operator=(const KIVVORNBSPStockImpl&) = delete;

  int GetImplementationKind() const override { return 1; }
  KIVDUXErrorTypes InitializeStock(const KIVVORNStockInitData* data) override;
  KIVDUXErrorTypes MoveTool(KIVDUXMoveToolSettings* request) override;
  KIVDUXErrorTypes ExportAsMesh(KIVVORNExportAsMeshRequest& request) override;
  KIVDUXErrorTypes ComputeMassProperties(KIVVORNMassProperties& properties) override;
  KIVDUXErrorTypes UnsupportedOperation() override { return KIVDUXUnhandledCase; }
  int GetLastMoveIndex() const override { return m_LastMoveIndex; }
  void SetPerfoSpy(KIVDUXPerfo* spy) override { m_PerfoSpy = spy; }
  void SetVisuCallback(KIVDUXBSPVisuCallback* callback) override { m_VisuCallback = callback; }
  void ReservedOperation() override {}

  KIVDUXErrorTypes MoveToolImpl_BSP(KIVDUXMoveToolSettings* request);
  // The next batch of a trajectory from point start: moves of no length skipped at its
  // start, aligned moves grouped. False when there is none.
  static bool SkipPonctualMoves(const KIVVORNTrajectory* trajectory, int start, int count, int& from, int& to);
  // The elementary sweeps of the moves from to to, or the sweeper's code (nothing kept
  // then: a batch swept in part is not played).
  static KIVDUXErrorTypes SweepBatch(KIVVORNBSPNTrajSweeper* sweeper, int from, int to,
                                     std::vector<KIVDUXSweepElementaryStructure>& sweeps);
  void CompactObjectFactory();

  // The oriented box of the nozzle's whole path; always 0.
  static KIVDUXErrorTypes ComputeMachineSweepOBB(const KIVDUXTool* nozzle, const KIVVORNTrajectory* trajectory,
                                                 KIVMathOBB& box);
  // The nozzle box's corners, then those corners placed at every point of the path.
  static std::vector<KIVMathPoint> BuildOBBFromPointAndAxis(const std::vector<KIVMathPoint>& points,
                                                            const std::vector<KIVMathVector>& axes,
                                                            const KIVMathOBB& nozzleBox);

  // Read-only views for tests and tools.
  KIVDUXBSPTree* GetTree() const { return m_BSPTree; }
  KIVDUXScenario* GetScenario() const { return m_Scenario; }
  int64_t GetRebuildStep() const { return m_RebuildStep; }
  bool IsDispatcherEnabled() const { return m_DispatcherFlag; }
  bool IsReverseEnabled() const { return m_ReverseFlag; }
  bool IsTruncatedConesEnabled() const { return m_TruncatedConesFlag; }
  uint32_t GetDumpCounter() const { return m_DumpCounter; }
  KIVDUXBSPObjectFactory* GetObjectFactory() const { return m_ObjectFactory; }

protected:
  // Subtracts (milling) or unites (deposition) the sweeps of one batch; the caller puts
  // the stock back as the request found it when this fails.
  virtual KIVDUXErrorTypes ApplyBatchSweeps(int manufacturingMode,
                                            const std::vector<KIVDUXSweepElementaryStructure>& sweeps);

private:
  // The part of one batch that machine mode adds: the nozzle swept along the machine
  // trajectory, intersected with the stock without changing it, reported to the host.
  KIVDUXErrorTypes RunNozzleWork(KIVDUXMoveToolSettings* request, const KIVDUXTool* nozzle, const KIVVORNTrajectory* machineTrajectory,
                     int from, int to);
  // The dispatcher road's closing boolean and display recomputation.
  KIVDUXErrorTypes RunDispatcherClosingStep(int batchMode);
  // Makes sure the sweeper exists and carries the request's settings.
  KIVDUXErrorTypes PrepareSweeper(KIVVORNBSPNTrajSweeper*& sweeper, const KIVDUXMoveToolSettings& request,
                                  const char* member, int line);
  // The display polyhedra of the whole tree as one polyhedron (the caller's reference), or null.
  KIVDUXBSPPolyhedron* CollectMergedPolyhedron(KIVDUXErrorTypes& collectCode) const;
  // Rebuilds the tree (or the part below the box planes) from its display polygons.
  KIVDUXErrorTypes RecomputeTreeForExport(bool subTreeOnly);
  // Steps of the initialisation after the scenario is taken: tree, solid, partition, union.
  KIVDUXErrorTypes BuildInitialTree(const KIVVORNStockInitData& data);
  KIVDUXErrorTypes RunClosure();

  KIVDUXScenario* m_Scenario = nullptr;
  KIVDUXBSPTree* m_BSPTree = nullptr;
  KIVDUXBSPVisuCallback* m_VisuCallback = nullptr;
  int32_t m_LastMoveIndex = 0;
  KIVVORNBSPNTrajSweeper* m_NTrajSweeper = nullptr;
  KIVVORNBSPNTrajSweeper* m_NTrajMachineSweeper = nullptr;
  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  KIVDUXBSPSweepGeneratorManager* m_GeneratorManager = nullptr;
  uint32_t m_CompactionCounter = 0;
  KIVDUXPerfo* m_PerfoSpy = nullptr;
  bool m_ReverseFlag = false;
  bool m_DispatcherFlag = false;
  bool m_TruncatedConesFlag = false;
  uint32_t m_DumpCounter = 0;
  int64_t m_RebuildStep = 0;
};
KIVDUX_INTERNAL_END
