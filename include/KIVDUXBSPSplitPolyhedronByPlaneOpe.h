#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXBSPJournalSplitInfo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPPlane.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPSplitPolygonByPlaneOpe.h"
#include "KIVDUXErrorTypes.h"
#include "KIVDUXExtendedBool.h"
#include "KIVMathOBB.h"
#include <map>
#include <vector>

// Cuts a polyhedron by a plane into a negative part (behind) and a positive part (in
// front), every polygon by KIVDUXBSPSplitPolygonByPlaneOpe with maps shared by the whole
// polyhedron so that both parts share their new vertices. Optionally gathers the
// polygons lying in the plane, closes both parts of a closed convex input with a
// capping face, and keeps a journal of what became of every input polygon.
//
// Result: 1 wholly in front, 0xFF wholly behind, 0 a convex input with a face in the
// plane or a split closed by the capping face, 2 a split without capping face.
class KIVDUXBSPSplitPolyhedronByPlaneOpe {
public:
  typedef KIVDUXBSPSplitPolygonByPlaneOpe::PointSideMap PointSideMap;
  typedef KIVDUXBSPSplitPolygonByPlaneOpe::EdgeIntersectionMap EdgeIntersectionMap;
  typedef std::map<KIVDUXBSPPolygonEdge, KIVDUXBSPPlane*> CutSegmentMap;

  // Remaining polygons from which the general pass runs in parallel (when allowed).
  static constexpr int ParallelThreshold = 16;

  KIVDUXBSPSplitPolyhedronByPlaneOpe(KIVDUXBSPPlane* splittingPlane, KIVDUXBSPPolyhedron* inputPolyhedron);
  ~KIVDUXBSPSplitPolyhedronByPlaneOpe();
  KIVDUXBSPSplitPolyhedronByPlaneOpe(const KIVDUXBSPSplitPolyhedronByPlaneOpe&) = delete;
  KIVDUXBSPSplitPolyhedronByPlaneOpe& operator=(const KIVDUXBSPSplitPolyhedronByPlaneOpe&) = delete;

  // Options: the setters only store their value.
  void AllowMultithreading() { m_AllowMultithreading = true; }
  void SetInputConvexity(bool convex) { m_InputConvexity = convex; }
  // An input known to be open (a part cut from a solid and left without its cap): the
  // walk around a convex input's cut cannot close its ring there, so it is not tried.
  void SetInputOpen(bool open) { m_InputOpen = open; }
  void SetClosure(bool closed) { m_Closure = closed; }
  void SetComputeSplittingPolygons(bool on) { m_ComputeSplittingPolygons = on; }
  void SetBuildCoplanarPolyhedron() { m_BuildCoplanarPolyhedron = true; }
  // The box must enclose the exact polyhedron; it is used only when it verifiably does.
  // `enclosure` is what an earlier run found for this box and this polyhedron (1: it
  // encloses, -1: it does not, 0: unknown), so that a piece going down unchanged is
  // checked once, not at every level.
  void SetPolyhedronOBB(const KIVMathOBB* box, signed char enclosure = 0) {
    m_OBB = box;
    m_BoxGiven = true;
    m_BoxEncloses = enclosure;
  }
  // What this run found out (or was told) of the box's enclosure; 0 when not looked at.
  signed char GetPolyhedronOBBEnclosure() const { return m_BoxEncloses; }
  void SetFillJournal() { m_FillJournal = true; }
  void SetEnableDebug() { m_Debug = true; }
  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_Factory = factory; }
  void SetCuttedPlanesTips(std::vector<KIVDUXBSPPlane*>* tips) { m_CuttedPlanesTips = tips; }

  // New input, same plane: the operator is reset (parts, maps, journal, tips and box).
  void SetNewPolyhedronToSplit(KIVDUXBSPPolyhedron* inputPolyhedron);

  KIVDUXErrorTypes Run();

  // Borrowed parts: a caller that keeps one adds its own reference.
  KIVDUXExtendedBool GetResult(KIVDUXBSPPolyhedron*& negative, KIVDUXBSPPolyhedron*& positive) const;
  KIVDUXBSPPolyhedron* GetCoplanarPolyhedron() const { return m_CoplanarPolyhedron; }
  KIVDUXBSPPolygon* GetSplittingPolygon() const { return m_SplittingPolygon; }
  const EdgeIntersectionMap& GetIntersectionPoints() const { return m_EdgeIntersectionMap; }
  KIVDUXBSPSplitJournal& GetJournal() { return m_Journal; }
  // Stores the splitting polygon (counted).
  void SetBouchonningFace(KIVDUXBSPPolygon* polygon);

private:
  enum class Pass { Tips, FirstCut, Walk, SerialGeneral, ParallelGeneral };
  // What sorting one polygon came to.
  enum class Sorted { Stored, Coplanar };

  void Reset(KIVDUXBSPPolyhedron* inputPolyhedron);
  void ReleaseParts();
  bool IsTreated(int k) const { return m_Treated[static_cast<size_t>(k)]; }
  void MarkTreated(int k);

  // The passes; each continues from the polygons not treated yet.
  KIVDUXErrorTypes SplitTipsPolygons(bool& found, int& coplanar);
  KIVDUXErrorTypes FindFirstCutPolygon(bool& found, int& coplanar);
  KIVDUXErrorTypes TryFirstCut(int k, Pass pass, bool& vertexMet, bool& found, int& coplanar, bool& done);
  KIVDUXErrorTypes WalkAlongSplitEdges();
  KIVDUXErrorTypes ClassifyRemainingPolygonsWithOnePoint();
  KIVDUXErrorTypes SplitRemainingPolygons(int& coplanar);
  KIVDUXErrorTypes SplitRemainingPolygonsInParallel(int& coplanar);

  // Runs the polygon split of polygon k.
  KIVDUXErrorTypes RunPolygonSplit(int k, KIVDUXBSPSplitPolygonByPlaneOpe& split, Pass pass);
  // Sorts the outcome of a polygon split that has run (with runCode) into the parts.
  KIVDUXErrorTypes SortSplitPolygon(int k, KIVDUXBSPSplitPolygonByPlaneOpe& split, KIVDUXErrorTypes runCode, Pass pass,
                                    bool& vertexMet, Sorted& sorted);
  void AddSplittedResult(int k, KIVDUXBSPPolygon* negative, KIVDUXBSPPolygon* positive, KIVDUXBSPPoint* first,
                         KIVDUXBSPPoint* second, const KIVDUXBSPSplitPolygonByPlaneOpe* split);
  void AddToPart(KIVDUXBSPPolyhedron*& part, KIVDUXBSPPolygon* polygon, KIVDUXOrientation orientation);
  void ClassifyPolygonWithOnePoint(KIVDUXBSPPolygon* polygon, KIVDUXBSPPolygon*& positive,
                                   KIVDUXBSPPolygon*& negative);

  // Coplanar cases.
  KIVDUXErrorTypes TreatConvexCoplanarShortcut(int k);
  KIVDUXErrorTypes TreatConvexCoplanarPolygonOfPass(int k, Pass pass);
  void AddToCoplanarPolyhedron(int k);
  KIVDUXErrorTypes ComputeResultForCoplanarCase();
  KIVDUXErrorTypes RemovePolygonsFromPolyhedron(const KIVDUXVector<KIVDUXBSPPolygon*>& polygons,
                                                const KIVDUXBSPPolyhedron& polyhedron,
                                                KIVDUXBSPPolyhedron*& output);
  KIVDUXExtendedBool ClassifyPolyhedronWithOnePoint(KIVDUXBSPPlane* plane, KIVDUXBSPPolygon* excluded);
  KIVDUXErrorTypes FillJournalWhenConvexAndCoplanarCut(const KIVDUXVector<KIVDUXBSPPolygon*>& polygons,
                                                       KIVDUXBSPPolygon* coplanar, int index);

  // Capping face.
  void AddAllOnPlaneToCoplanarPolyhedron(int k);
  KIVDUXErrorTypes ComputeBouchonningFace();
  KIVDUXErrorTypes OrientBouchonningPolygon(KIVDUXBSPPolygon* face);
  int FindInputPolygonOnPlane(const KIVDUXBSPPlane* plane) const;
  // Index of the input polygon other than current that has the edge's two points as a side;
  // the polygon on the edge's plane is tried first, as it is the neighbour in a cell.
  int FindInputPolygonSharingEdge(const KIVDUXBSPPolygonEdge& edge, int current, const KIVDUXBSPPlane* edgePlane);

  // The first input polygon whose support is the splitting plane; -1 for none. When it
  // reads a large input on several threads, it also lists the polygons of many vertices
  // in m_HeavyPolygons (in input order), so that their cuts can start first.
  int FindPolygonOnSplittingPlane();
  bool TryBoxShortcut();
  bool IsBoxEnclosingInput(const KIVMathOBB& box) const;
  KIVDUXErrorTypes FinishWithParts();
  // Whether a closed convex input of `count` polygons goes straight to the parallel pass.
  bool PrefersParallelPass(int count) const;

  KIVDUXVector<bool> m_Treated;
  int m_NbTreated = 0;
  PointSideMap m_PointSideMap;
  EdgeIntersectionMap m_EdgeIntersectionMap;
  // The edge map holds no reference; these keep its points alive as long as the map, so
  // that a part dropped by a failed or abandoned pass leaves no dangling entry behind.
  KIVDUXVector<KIVDUXScopedRef<KIVDUXBSPPoint>> m_IntersectionPointHolds;
  CutSegmentMap m_CutSegmentMap;
  // The input's vertex slots, flat, polygon k's from m_VertexOffsets[k]: the walk looks
  // its neighbours up there, read once per run instead of once per step.
  KIVDUXVector<KIVDUXBSPPoint*> m_InputVertices;
  KIVDUXVector<int> m_VertexOffsets;
  // The input polygons by supporting plane, built once per input at the first look-up,
  // so that the walk and the cap find a face's polygons in constant time instead of a
  // scan of every support at each step: an open-addressing table from plane to its first
  // polygon, and for each polygon the next one on its plane (-1 at the end), in index order.
  mutable KIVDUXVector<std::pair<const KIVDUXBSPPlane*, int>> m_FirstPolygonOnPlane;
  mutable KIVDUXVector<int> m_NextPolygonOnPlane;
  KIVDUXBSPSplitJournal m_Journal;
  int m_FirstCutIndex = 0;
  std::array<KIVDUXBSPPolygonEdge, 2> m_LastSplitEdges;
  // The input edge planes under the last split edges (null for a vertex).
  std::array<KIVDUXBSPPlane*, 2> m_LastSplitEdgePlanes{};
  KIVDUXBSPPlane* m_SplittingPlane = nullptr;
  KIVDUXBSPPolyhedron* m_InputPolyhedron = nullptr;
  KIVDUXBSPPolyhedron* m_NegPart = nullptr;
  KIVDUXBSPPolyhedron* m_PosPart = nullptr;
  KIVDUXBSPPolyhedron* m_CoplanarPolyhedron = nullptr;
  KIVDUXExtendedBool m_Result = KIVDUXNotEvaluated;
  KIVDUXBSPPolygon* m_SplittingPolygon = nullptr;
  std::vector<KIVDUXBSPPlane*>* m_CuttedPlanesTips = nullptr;
  KIVDUXBSPObjectFactory* m_Factory = nullptr;
  const KIVMathOBB* m_OBB = nullptr;
  bool m_AllowMultithreading = false;
  bool m_InputConvexity = false;
  bool m_InputOpen = false;
  bool m_Closure = false;
  bool m_ComputeSplittingPolygons = false;
  // The option as it applies to the current run's input.
  bool m_CapInThisRun = false;
  bool m_BuildCoplanarPolyhedron = false;
  bool m_BoxGiven = false;
  signed char m_BoxEncloses = 0;
  KIVDUXVector<int> m_HeavyPolygons;
  bool m_HeavyPolygonsKnown = false;
  bool m_FillJournal = false;
  bool m_Debug = false;
};
KIVDUX_EXPORTED_END
