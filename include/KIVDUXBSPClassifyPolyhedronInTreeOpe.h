#pragma once
#include "KIVDUXVisibility.h"
KIVDUX_EXPORTED_BEGIN
#include "KIVDUXErrorTypes.h"
#include "KIVDUXExtendedBool.h"

#include <vector>

#include <oneapi/tbb/concurrent_vector.h>

class KIVDUXBSPObjectFactory;
class KIVDUXBSPPlane;
class KIVDUXBSPPolygon;
class KIVDUXBSPPolyhedron;
class KIVDUXBSPTreeNode;

// Pushes a polyhedron (usually loose polygons) down a subtree and sorts its pieces:
// inside the solid (IN leaves), outside (OUT leaves), and, for pieces lying on a node
// plane where the solid's boundary is, on the border with the boundary's orientation or
// against it. With merging enabled the polygons cut in two are remembered, so that
// pieces that end in one result can be joined again.
class KIVDUXBSPClassifyPolyhedronInTreeOpe {
public:
  KIVDUXBSPClassifyPolyhedronInTreeOpe(KIVDUXBSPPolyhedron* input, KIVDUXBSPTreeNode* subtreeRoot);
  ~KIVDUXBSPClassifyPolyhedronInTreeOpe();
  // A copy holds references of its own to the results and to the split records.
  KIVDUXBSPClassifyPolyhedronInTreeOpe(const KIVDUXBSPClassifyPolyhedronInTreeOpe& other);
  KIVDUXBSPClassifyPolyhedronInTreeOpe& operator=(const KIVDUXBSPClassifyPolyhedronInTreeOpe& other);

  void SetObjectFactory(KIVDUXBSPObjectFactory* factory) { m_ObjectFactory = factory; }
  void SetPolyhedronConvexity(bool convex) { m_PolyhedronConvexity = convex; }
  void SetEnableMergePolygons() { m_MergePolygons = true; }

  KIVDUXErrorTypes Run();

  // No reference added.
  KIVDUXBSPPolyhedron* GetInParts() const { return m_InParts; }
  KIVDUXBSPPolyhedron* GetOutParts() const { return m_OutParts; }
  KIVDUXBSPPolyhedron* GetOnBorderWithSameOrientationParts() const { return m_OnBorderSameParts; }
  KIVDUXBSPPolyhedron* GetOnBorderWithOppositeOrientationParts() const { return m_OnBorderOppositeParts; }

  // Joins again, in part, the two pieces of every polygon that a split cut in two.
  KIVDUXErrorTypes MergePolygons(KIVDUXBSPPolyhedron*& part);
  // With merging enabled: the input polygon a result polygon was cut from, the polygon
  // itself when no split made it. No reference added.
  const KIVDUXBSPPolygon* GetInputPolygonOf(const KIVDUXBSPPolygon* piece) const;

private:
  // A polygon cut in two and its two pieces, each held by one reference.
  struct SplitRecord {
    KIVDUXBSPPolygon* polygon;
    KIVDUXBSPPolygon* negative;
    KIVDUXBSPPolygon* positive;
  };
  struct PendingPiece;

  void SetFilterCoplanar(KIVDUXBSPPlane* plane, KIVDUXExtendedBool side);
  KIVDUXErrorTypes TreatNode(PendingPiece& pending, std::vector<PendingPiece>& next);
  KIVDUXErrorTypes ClassifyCoplanarPiece(KIVDUXBSPPolyhedron* coplanar, KIVDUXBSPTreeNode* node);
  KIVDUXErrorTypes RunNested(KIVDUXBSPClassifyPolyhedronInTreeOpe& nested, int borderLine, int unclassifiedLine);
  KIVDUXErrorTypes SortBorderPiece(KIVDUXBSPPolyhedron* piece, KIVDUXBSPPlane* nodePlane, bool outwardInFront);
  void Swap(KIVDUXBSPClassifyPolyhedronInTreeOpe& other) noexcept;
  void AddRecord(KIVDUXBSPPolygon* polygon, KIVDUXBSPPolygon* negative, KIVDUXBSPPolygon* positive);

  KIVDUXBSPObjectFactory* m_ObjectFactory = nullptr;
  KIVDUXBSPPolyhedron* m_Input = nullptr;
  KIVDUXBSPTreeNode* m_SubtreeRoot = nullptr;
  KIVDUXBSPPolyhedron* m_InParts = nullptr;
  KIVDUXBSPPolyhedron* m_OutParts = nullptr;
  KIVDUXBSPPolyhedron* m_OnBorderSameParts = nullptr;
  KIVDUXBSPPolyhedron* m_OnBorderOppositeParts = nullptr;
  bool m_PolyhedronConvexity = false;
  KIVDUXBSPPlane* m_FilterPlane = nullptr;
  KIVDUXExtendedBool m_FilterSide = KIVDUXNotEvaluated;
  bool m_MergePolygons = false;
  // Some piece reached an undecided leaf: the results together are not the whole input.
  bool m_PiecesDropped = false;
  oneapi::tbb::concurrent_vector<SplitRecord> m_SplitRecords;
};
KIVDUX_EXPORTED_END
