#include "KIVDUXBSPRegionSplit.h"

#include "KIVDUXBSPSplitPolyhedronByPlaneOpe.h"

KIVDUXErrorTypes KIVDUXBSPRegionSplit::Run(KIVDUXBSPPlane* plane, KIVDUXBSPPolyhedron* region,
                                           KIVDUXBSPObjectFactory* factory) {
  m_Negative.Reset();
  m_Positive.Reset();
  m_Cut.Reset();
  KIVDUXBSPSplitPolyhedronByPlaneOpe splitter(plane, region);
  splitter.SetObjectFactory(factory);
  // Regions are closed convex cells: the convex walk applies and the capping face is the
  // polygon of the plane inside the cell.
  splitter.SetInputConvexity(true);
  splitter.SetClosure(true);
  splitter.SetComputeSplittingPolygons(true);
  const KIVDUXErrorTypes err = splitter.Run();
  if (err != KIVDUXNoError) return err;
  KIVDUXBSPPolyhedron* negative = nullptr;
  KIVDUXBSPPolyhedron* positive = nullptr;
  splitter.GetResult(negative, positive);
  m_Negative = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(negative);
  m_Positive = KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Share(positive);
  m_Cut = KIVDUXScopedRef<KIVDUXBSPPolygon>::Share(splitter.GetSplittingPolygon());
  return KIVDUXNoError;
}
