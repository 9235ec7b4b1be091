/*
 * Computes volume and centroid of a polyhedron from its faces, and sums such volumes over the
 * inside leaves of a tree. ComputeGeometricProperties cuts each face into a fan of triangles and
 * adds up surface integrals, with the face orientation giving the sign. Its outcome is kept in
 * m_LastError, which ComputeBSPVolume reads after each region to tell a measured volume from a
 * failed one.
 */
#include "KIVDUXBSPPolyhedronVolumeOpe.h"

#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTrace.h"
#include <string>
#include <vector>

namespace {
const char* const kName = "KIVDUXBSPPolyhedronVolumeOpe::ComputeGeometricProperties";

// One valid point per edge: an invalid point has no coordinates to integrate.
bool HasAllPoints(const KIVDUXBSPPolygon& polygon) {
  if (polygon.GetNbPoints() != polygon.GetNbEdges()) return false;
  for (int i = 0; i < polygon.GetNbPoints(); ++i) {
    const KIVDUXBSPPoint* point = polygon.GetCachedPoint(i);
    if (!point || !point->IsValid()) return false;
  }
  return true;
}
}  // namespace

KIVDUXBSPPolyhedronVolumeOpe::KIVDUXBSPPolyhedronVolumeOpe(const KIVDUXBSPPolyhedron& polyhedron)
    : m_Polyhedron(&polyhedron) {}

KIVVORNMassProperties KIVDUXBSPPolyhedronVolumeOpe::ComputeGeometricProperties() {
  KIVVORNMassProperties result;
  m_LastError = KIVDUXNoError;
  // A failure is reported in three ways: the log text, m_LastError, and a fresh result with m_Flag
  // set, so that no partial sums get out.
  auto fail = [&](KIVDUXErrorTypes code, const char* text) {
    KIVDUXLogPlain(kName, text);
    m_LastError = code;
    KIVVORNMassProperties invalid;
    invalid.m_Flag = true;
    return invalid;
  };

  // The integrals are taken about a vertex of the solid rather than the origin: far from the
  // origin the moments would otherwise cancel in large terms and lose their low digits.
  bool haveOrigin = false;
  KIVMathPoint origin;
  double s0 = 0.0, sx = 0.0, sy = 0.0, sz = 0.0;
  std::vector<KIVMathPoint> corners;
  const int nbPolygons = m_Polyhedron->GetNbPolygons();
  for (int k = 0; k < nbPolygons; ++k) {
    KIVDUXBSPPolygon* polygon = m_Polyhedron->GetPolygon(k);
    if (!polygon) return fail(KIVDUXFailure, " : missing polygon !");
    // A missing corner is not at the origin: build it, or give no figure at all.
    if (!HasAllPoints(*polygon) && (polygon->UpdatePoints() != KIVDUXNoError || !HasAllPoints(*polygon)))
      return fail(KIVDUXImpossibleCase, " : polygon points can not be computed !");
    const int n = polygon->GetNbEdges();
    // Fewer than three corners enclose no area and would add nothing to the integrals.
    if (n < 3) continue;
    corners.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) corners[static_cast<size_t>(i)] = polygon->GetCachedPoint(i)->GetApproximatedPoint();
    if (!haveOrigin) {
      origin = corners[0];
      haveOrigin = true;
    }
    // The shift happens after the origin is fixed, so the first corner of the first measured face
    // becomes zero and later faces use the same reference.
    for (KIVMathPoint& corner : corners) corner = KIVMathPoint(corner.x - origin.x, corner.y - origin.y, corner.z - origin.z);
    const double sign = m_Polyhedron->GetPolygonOrientation(k) > 0 ? 1.0 : -1.0;
    const KIVMathPoint& p0 = corners[0];
    // Fan from corner 0: a face with n corners gives n - 2 triangles, so a quad gives (0, 1, 2)
    // and (0, 2, 3).
    for (int j = 1; j + 1 < n; ++j) {
      const KIVMathPoint& p1 = corners[static_cast<size_t>(j)];
      const KIVMathPoint& p2 = corners[static_cast<size_t>(j + 1)];
      // The cross product is twice the triangle's area in length, a factor already contained in
      // the divisors 6 and 24 below.
      const KIVMathVector normal = ((p1 - p0).Cross(p2 - p0)) * sign;
      const double f1x = p0.x + p1.x + p2.x;
      auto f2 = [](double w0, double w1, double w2) {
        return w0 * w0 + w1 * w1 + w2 * w2 + w0 * w1 + w0 * w2 + w1 * w2;
      };
      s0 += normal.x * f1x;
      sx += normal.x * f2(p0.x, p1.x, p2.x);
      sy += normal.y * f2(p0.y, p1.y, p2.y);
      sz += normal.z * f2(p0.z, p1.z, p2.z);
    }
  }
  // For the tetrahedron with corners at the origin and at 1 on each axis, only the slanted face
  // counts: its normal is (1, 1, 1), so s0 = 1 and the volume is 1/6. There sx is 1 too, and 1 /
  // 24 / (1/6) gives a centroid x of 0.25.
  result.m_Volume = s0 / 6.0;
  // A zero volume would divide by zero, so the centroid then keeps its initial values.
  if (result.m_Volume != 0.0) {
    result.m_CentroidX = origin.x + sx / 24.0 / result.m_Volume;
    result.m_CentroidY = origin.y + sy / 24.0 / result.m_Volume;
    result.m_CentroidZ = origin.z + sz / 24.0 / result.m_Volume;
  }
  return result;
}

KIVDUXErrorTypes KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(KIVDUXBSPTree& tree, double& volume) {
  // The sum is written as the leaves are visited, so after a failure volume holds the part that
  // could be measured.
  volume = 0.0;
  uint64_t withoutRegion = 0, unmeasurable = 0;
  tree.IterateOverNodeAndCallFunction([&](KIVDUXBSPTreeNode* node, bool&) {
    if (!node->IsALeaf() || node->GetMatterSide() != KIVDUXBSPTreeNode::InSide) return;
    const KIVDUXBSPPolyhedron* region = node->GetBoundaryPolyhedron();
    if (!region) {
      ++withoutRegion;
      return;
    }
    KIVDUXBSPPolyhedronVolumeOpe measure(*region);
    const KIVVORNMassProperties properties = measure.ComputeGeometricProperties();
    if (measure.GetLastError() != KIVDUXNoError) {
      ++unmeasurable;
      return;
    }
    volume += properties.m_Volume;
  });
  // Matter whose region is unknown is not void: a volume without it would be too small.
  if (withoutRegion == 0 && unmeasurable == 0) return KIVDUXNoError;
  KIVDUXLogPlain("KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume",
                 " : " + std::to_string(withoutRegion) + " IN leaves without region and " +
                     std::to_string(unmeasurable) + " unmeasurable regions, volume is incomplete !");
  return KIVDUXFailure;
}
