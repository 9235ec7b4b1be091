#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"
#include "KIVMathOBB.h"
#include "KIVMathVector.h"
#include "KIVVORNTrajectory.h"
#include "ToolFacePosition.h"
#include "ToolFace_t.h"

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

class KIVDUXAnalyticalTool;
class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPSilhouetteDescriptor;
class KIVDUXBSPSweepGeneratorManager;
class KIVDUXBSPSweepMemory;
class KIVDUXBSPTree;
struct KIVDUXBSPComputedSweepInfo;

// Abstract base of the tool-sweep generators. A generator is made by the generator
// manager for one analytical tool and one move kind, is given a trajectory, and sweeps the
// tool over ranges of trajectory points into convex pieces, each a plane-based polyhedron
// and, for most variants, a one-leaf tree of it. Used by one thread at a time.
class KIVDUXBSPSweepGenerator {
public:
  // One convex piece of the volume swept along one segment. The record never releases
  // what it points to: whoever reads a piece takes over its polyhedron and tree.
  struct PieceOfSweepResult_t {
    KIVMathOBB m_OBB;
    KIVDUXBSPPolyhedron* m_Polyhedron = nullptr;
    KIVDUXBSPTree* m_Tree = nullptr;
    bool m_IsConvex = false;
    // By role: 0 bottom, 1 top, 2 and 3 lateral, 4 and 5 the tool-face planes looking
    // most backward and most forward along the sweep; null when there is none.
    KIVDUXBSPPlane* m_BoundingPlanes[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  };
  // The output of one run: its pieces and a box that encloses them.
  struct SweepResult_t {
    std::vector<PieceOfSweepResult_t> m_Pieces;
    bool m_IsConvex = false;
    KIVDUXBSPPlane* m_BoundingPlanes[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    KIVMathOBB m_OBB;
  };
  typedef std::unordered_map<KIVDUXBSPPlane*, ToolFacePosition> PlanePositionMap;
  // Releases what a piece holds and nulls it: for a reader that takes the piece over.
  static void ReleasePiece(PieceOfSweepResult_t& piece);

  // Bottom planes taken over from the previous segment, and bottom planes requested.
  static std::atomic<uint64_t> s_NbReusedBottomPlanes;
  static std::atomic<uint64_t> s_NbTotalBottomPlanes;

  virtual ~KIVDUXBSPSweepGenerator();
  // Takes a reference to the trajectory (which must not be null) and its move kind.
  virtual void SetTrajectory(KIVVORNTrajectory* trajectory);
  virtual void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_ObjectFactory = factory; }
  virtual void SetNoSweepComputationIfNoOntersectionWithStock(const KIVMathOBB*) {}
  virtual void SetFixedDiscretizationMode(int) {}
  virtual void SetToolChordalDiscretizationTol(double) {}
  virtual void SetSweepMemory(KIVDUXBSPSweepMemory*) {}
  virtual KIVVORNTrajectory::MoveType GetTrajectoryKind() const { return m_MoveKind; }
  virtual void SetPreviousComputedSweepInfo(KIVDUXBSPComputedSweepInfo*) {}
  virtual KIVDUXBSPComputedSweepInfo* GetComputedSweepInfo() = 0;
  virtual KIVMathOBB GetSweepOBB() const { return KIVMathOBB(); }

  void SetGlobalOBB(const KIVMathOBB& box) { m_GlobalOBB = box; }
  void EnablePolygonFiltering(bool enable) { m_PolygonFiltering = enable; }
  bool IsPolygonFilteringEnabled() const { return m_PolygonFiltering; }
  KIVVORNTrajectory* GetTrajectory() const { return m_Trajectory; }
  KIVDUXAnalyticalTool* GetTool() const { return m_Tool; }
  unsigned int GetMeridianCount() const { return m_NbMeridians; }
  int GetDiscretizationMode() const { return m_DiscretizationMode; }
  double GetChordalTolerance() const { return m_ChordalTolerance; }
  KIVDUXBSPPlane* GetBoundingPlane(int role) const { return m_BoundingPlanes[role]; }
  const std::vector<KIVMathPoint>& GetToolPoints() const { return m_ToolPoints; }
  const std::vector<std::vector<ToolFace_t*>>& GetToolFaces() const { return m_ToolFaces; }
  double GetSweeperTime() const { return m_SweeperTime; }
  uint64_t GetNbCalls() const { return m_NbCalls; }

  // Sweeps the tool over the trajectory points start to end and appends the pieces to
  // result; both pointers may be null. A failing variant's code comes back unchanged.
  KIVDUXErrorTypes Run(int start, int end, SweepResult_t& result, PlanePositionMap* faceMap,
                       KIVDUXBSPSilhouetteDescriptor* silhouette);
  // Appends the discretised tool placed at trajectory point index, as one convex piece.
  KIVDUXErrorTypes DumpToolAsPolyhedron(int index, SweepResult_t& result);

  // Every tool point plus position, in the order of the tool points.
  std::vector<KIVMathPoint> GetToolPointAtPos(const KIVMathPoint& position) const;
  // The box of the tool placed at position, widened by the chordal tolerance.
  KIVMathOBB GetToolOBBAtPos(const KIVMathPoint& position) const;
  // For every tool point p, in order: p + segment start, then p + segment end.
  std::vector<KIVMathPoint> GetSweepPoints() const;
  // Sort order of side planes: a's normal looks less along the sweep direction than b's.
  bool ComparePlanesAlongDirection(const KIVDUXBSPPlane* a, const KIVDUXBSPPlane* b) const;

protected:
  KIVDUXBSPSweepGenerator(KIVDUXAnalyticalTool* tool, KIVVORNTrajectory::MoveType kind,
                          KIVDUXBSPSweepGeneratorManager* manager);
  // Nothing copies a generator: a memberwise copy would share uncounted references.
  KIVDUXBSPSweepGenerator(const KIVDUXBSPSweepGenerator&) = delete;
  KIVDUXBSPSweepGenerator& operator=(const KIVDUXBSPSweepGenerator&) = delete;

  virtual KIVDUXErrorTypes RunInternal(int start, int end, SweepResult_t& result, PlanePositionMap* faceMap,
                                       KIVDUXBSPSilhouetteDescriptor* silhouette);
  virtual KIVDUXErrorTypes DumpToolAsPolyhedronInternal(int index, SweepResult_t& result);

  // The result's convex flag, plane slots and box from the pieces of one run.
  KIVDUXErrorTypes FillOutputStruct(const std::vector<PieceOfSweepResult_t>& pieces, SweepResult_t& result, int start,
                                    int end);
  // One piece from several: one piece is shared, several are united.
  KIVDUXErrorTypes ReduceByBooleanOpe(std::vector<PieceOfSweepResult_t>& pieces, PieceOfSweepResult_t& out);
  // The elapsed time of one variant run, counted in the sweeper time and the calls.
  void AccountRun(int64_t elapsedNanoseconds);
  void ClearBoundingPlanes();
  // Trajectory point i, false when there is none.
  bool GetTrajectoryPoint(int i, KIVMathPoint& point) const;

  KIVVORNTrajectory::MoveType m_MoveKind;
  bool m_IsToolUsable = false;
  KIVVORNTrajectory* m_Trajectory = nullptr;
  KIVDUXAnalyticalTool* m_Tool = nullptr;
  KIVDUXBSPPlane* m_BoundingPlanes[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  KIVMathPoint m_SegmentStart;
  KIVMathPoint m_SegmentEnd;
  bool m_IsReversed = false;
  KIVMathVector m_SweepDirection;
  // One group per element of the tool profile; the variant owns and deletes the records.
  std::vector<std::vector<ToolFace_t*>> m_ToolFaces;
  // Vertices of the discretised tool relative to the tool tip.
  std::vector<KIVMathPoint> m_ToolPoints;
  double m_ChordalTolerance = 0.05;
  unsigned int m_NbMeridians = 16;
  // 0 fixed meridian count, 1 chordal discretisation.
  int m_DiscretizationMode = 0;
  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  KIVDUXBSPSweepGeneratorManager* m_Manager = nullptr;
  KIVMathOBB m_GlobalOBB;
  double m_SweeperTime = 0.0;
  uint64_t m_NbCalls = 0;
  bool m_PolygonFiltering = false;
};
KIVDUX_EXPORTED_END
