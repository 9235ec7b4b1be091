#include "KIVDUXBSPBooleanUtilities.h"

#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTrace.h"

#include <cmath>

namespace {
const char* const kMultiple = "KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps";
const char* const kOnlyOne = "KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithOnlyOneBRep";
const char* const kNotConvex = "KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWhenSecondOperandIsNOTConvex";
const char* const kConvex = "KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWhenSecondOperandISConvex";
const char* const kUnableToClassify = " : unable to classify !!!";

// Side of the point against the supporting plane of face k (1 in front, 0 on, 0xFF
// behind, 2 for an invalid point); false for a missing face, which is skipped.
bool TestFace(const KIVDUXBSPPolyhedron& polyhedron, int k, const KIVDUXBSPPoint* point, KIVDUXExtendedBool& side) {
  const KIVDUXBSPPolygon* face = polyhedron.GetPolygon(k);
  if (!face || !face->GetSupportingPlane()) return false;
  side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(face->GetSupportingPlane(), point);
  return true;
}

// Whether the point lies strictly inside the convex polygon: on the side of every edge
// plane where the polygon's vertices off that plane lie.
bool IsStrictlyInside(const KIVDUXBSPPolygon& polygon, const KIVDUXBSPPoint* point) {
  const int nbEdges = polygon.GetNbEdges();
  if (nbEdges < 3) return false;
  for (int e = 0; e < nbEdges; ++e) {
    const KIVDUXBSPPlane* edge = polygon.GetEdgePlane(e);
    if (!edge) return false;
    const KIVDUXExtendedBool side = KIVDUXBSPPredicates::IsPointInFrontOfPlane(edge, point);
    if (side != KIVDUXInFront && side != KIVDUXBehind) return false;
    KIVDUXExtendedBool inner = KIVDUXNotEvaluated;
    for (int v = 0; v < polygon.GetNbPoints() && inner == KIVDUXNotEvaluated; ++v) {
      const KIVDUXBSPPoint* vertex = polygon.GetCachedPoint(v);
      if (!vertex) continue;
      const KIVDUXExtendedBool vertexSide = KIVDUXBSPPredicates::IsPointInFrontOfPlane(edge, vertex);
      if (vertexSide == KIVDUXInFront || vertexSide == KIVDUXBehind) inner = vertexSide;
    }
    if (inner != side) return false;
  }
  return true;
}

// The points that probe a region, made as they are asked for: for each probe polygon
// in turn its vertices, then a few points strictly inside it (its centre and points
// between the centre and the vertices). An inner point is exact: the meet of the
// polygon's support with two planes across the axes its normal leans least on.
class ProbePoints {
public:
  explicit ProbePoints(const std::vector<KIVDUXBSPPolygon*>& polygons) : m_Polygons(polygons) {}
  // Null past the last point.
  const KIVDUXBSPPoint* Get(size_t i) {
    while (i >= m_Points.size() && m_Stage < 2 * m_Polygons.size()) Extend(m_Stage++);
    return i < m_Points.size() ? m_Points[i] : nullptr;
  }

private:
  void Extend(size_t stage) {
    const KIVDUXBSPPolygon* polygon = m_Polygons[stage / 2];
    if (!polygon) return;
    if (stage % 2 == 0) {
      for (int p = 0; p < polygon->GetNbPoints(); ++p)
        if (const KIVDUXBSPPoint* point = polygon->GetCachedPoint(p)) m_Points.push_back(point);
      return;
    }
    AddInnerPoints(*polygon);
  }

  void AddInnerPoints(const KIVDUXBSPPolygon& polygon) {
    KIVDUXBSPPlane* support = polygon.GetSupportingPlane();
    if (!support) return;
    std::vector<KIVMathPoint> vertices;
    for (int p = 0; p < polygon.GetNbPoints(); ++p)
      if (const KIVDUXBSPPoint* point = polygon.GetCachedPoint(p)) vertices.push_back(point->GetApproximatedPoint());
    if (vertices.size() < 3) return;
    KIVMathPoint centre(0, 0, 0);
    for (const KIVMathPoint& v : vertices)
      for (int a = 0; a < 3; ++a) centre[a] += v[a] / static_cast<double>(vertices.size());
    int dropped = 0;
    for (int a = 1; a < 3; ++a)
      if (std::fabs(support->GetCoefficient(a)) > std::fabs(support->GetCoefficient(dropped))) dropped = a;
    std::vector<KIVMathPoint> targets{centre};
    for (size_t v = 0; v < vertices.size() && targets.size() < kMaxInnerPoints; ++v) {
      KIVMathPoint between;
      for (int a = 0; a < 3; ++a) between[a] = 0.5 * (centre[a] + vertices[v][a]);
      targets.push_back(between);
    }
    for (const KIVMathPoint& target : targets) {
      KIVDUXBSPPlane* across[2] = {nullptr, nullptr};
      int k = 0;
      for (int a = 0; a < 3; ++a) {
        if (a == dropped) continue;
        double equation[4] = {0, 0, 0, -target[a]};
        equation[a] = 1;
        across[k++] = KIVDUXBSPPlaneNS::CreateCartesianPlane(equation);
      }
      KIVDUXScopedRef<KIVDUXBSPPlane> first = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(across[0]);
      KIVDUXScopedRef<KIVDUXBSPPlane> second = KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(across[1]);
      bool ok = false;
      KIVDUXScopedRef<KIVDUXBSPPoint> point =
          KIVDUXScopedRef<KIVDUXBSPPoint>::Adopt(KIVDUXBSPPointNS::CreatePoint(support, first.Get(), second.Get(), ok));
      if (!ok || !point || !IsStrictlyInside(polygon, point.Get())) continue;
      m_Points.push_back(point.Get());
      m_Made.push_back(std::move(point));
    }
  }

  static constexpr size_t kMaxInnerPoints = 6;
  std::vector<KIVDUXBSPPolygon*> m_Polygons;
  size_t m_Stage = 0;
  std::vector<const KIVDUXBSPPoint*> m_Points;
  std::vector<KIVDUXScopedRef<KIVDUXBSPPoint>> m_Made;
};

// The point's side of a convex piece: IN, OUT, or 0 when it touches a face plane
// without lying outside another face.
KIVDUXBSPTreeNode::MatterSide ConvexSide(const KIVDUXBSPPolyhedron& polyhedron, const KIVDUXBSPPoint* point) {
  bool touches = false;
  for (int k = polyhedron.GetNbPolygons() - 1; k >= 0; --k) {
    KIVDUXExtendedBool side = KIVDUXNotEvaluated;
    if (!TestFace(polyhedron, k, point, side)) continue;
    // On a face plane the point may still be outside another face; without an
    // answer it decides nothing.
    if (side != KIVDUXInFront && side != KIVDUXBehind) {
      touches = true;
      continue;
    }
    const bool outsideIsBehind = polyhedron.GetPolygonOrientation(k) == -1;
    if ((side == KIVDUXBehind) == outsideIsBehind) return KIVDUXBSPTreeNode::OutSide;
  }
  return touches ? KIVDUXBSPTreeNode::OpenSide : KIVDUXBSPTreeNode::InSide;
}

// The quick test of any piece: a point on the outer side of every face is outside, one
// on the inner side of every face is inside, whatever the shape; 0 otherwise.
KIVDUXBSPTreeNode::MatterSide SameSideOfEveryFace(const KIVDUXBSPPolyhedron& polyhedron, const KIVDUXBSPPoint* point) {
  KIVDUXExtendedBool common = KIVDUXNotEvaluated;
  for (int k = polyhedron.GetNbPolygons() - 1; k >= 0; --k) {
    KIVDUXExtendedBool side = KIVDUXNotEvaluated;
    if (!TestFace(polyhedron, k, point, side)) continue;
    if (side != KIVDUXInFront && side != KIVDUXBehind) return KIVDUXBSPTreeNode::OpenSide;
    // 1 on the outer side of the face, 0xFF on its inner side.
    const KIVDUXExtendedBool outer = polyhedron.GetPolygonOrientation(k) == -1 ? ExchangeBool(side) : side;
    if (common == KIVDUXNotEvaluated) common = outer;
    else if (outer != common) return KIVDUXBSPTreeNode::OpenSide;
  }
  if (common == KIVDUXNotEvaluated) return KIVDUXBSPTreeNode::OpenSide;
  return common == KIVDUXInFront ? KIVDUXBSPTreeNode::OutSide : KIVDUXBSPTreeNode::InSide;
}

KIVDUXErrorTypes ClassifyConvex(KIVDUXBSPPolyhedron* polyhedron, const std::vector<KIVDUXBSPPolygon*>& probes,
                                KIVDUXBSPTreeNode::MatterSide& result) {
  result = KIVDUXBSPTreeNode::OpenSide;
  if (probes.empty() || !probes.front()) return KIVDUXLogNullPointer("pProbePolygon", kConvex, KIVDUX_SOURCE, 170);
  // No operand is not a full space: calling it IN would fill a union's cell or empty a
  // difference's.
  if (!polyhedron) return KIVDUXLogNullPointer("pBRep", kConvex, KIVDUX_SOURCE, 173);
  if (polyhedron->GetNbPolygons() == 0) {
    result = KIVDUXBSPTreeNode::OutSide;
    return KIVDUXNoError;
  }
  ProbePoints points(probes);
  for (size_t i = 0; const KIVDUXBSPPoint* point = points.Get(i); ++i) {
    const KIVDUXBSPTreeNode::MatterSide side = ConvexSide(*polyhedron, point);
    if (side == KIVDUXBSPTreeNode::OpenSide) continue;
    result = side;
    return KIVDUXNoError;
  }
  KIVDUXLogPlain(kConvex, kUnableToClassify);
  return KIVDUXImpossibleCase;
}

KIVDUXErrorTypes ClassifyNotConvex(KIVDUXBSPPolyhedron* polyhedron, const std::vector<KIVDUXBSPPolygon*>& probes,
                                   KIVDUXBSPTreeNode::MatterSide& result, KIVDUXBSPTree* tree) {
  result = KIVDUXBSPTreeNode::OpenSide;
  if (!polyhedron) return KIVDUXLogNullPointer("pBRep", kNotConvex, KIVDUX_SOURCE, 191);
  if (probes.empty() || !probes.front()) return KIVDUXLogNullPointer("pProbePolygon", kNotConvex, KIVDUX_SOURCE, 192);
  ProbePoints points(probes);
  // The quick pass on the vertices of the first probe polygon only: the tree decides
  // the rest at no greater cost.
  const KIVDUXBSPPolygon* first = probes.front();
  for (size_t i = 0; i < static_cast<size_t>(first->GetNbPoints()); ++i) {
    const KIVDUXBSPPoint* point = points.Get(i);
    if (!point) break;
    const KIVDUXBSPTreeNode::MatterSide side = SameSideOfEveryFace(*polyhedron, point);
    if (side == KIVDUXBSPTreeNode::OpenSide) continue;
    result = side;
    return KIVDUXNoError;
  }

  KIVDUXScopedRef<KIVDUXBSPTree> pieceTree;
  if (tree) {
    pieceTree = KIVDUXScopedRef<KIVDUXBSPTree>::Share(tree);
  } else {
    // The conversion reorders the polygon list of its input, and the piece's polyhedron
    // is read by other tasks at the same time: a copy of the list is converted.
    KIVDUXScopedRef<KIVDUXBSPPolyhedron> copy =
        KIVDUXScopedRef<KIVDUXBSPPolyhedron>::Adopt(new KIVDUXBSPPolyhedron(*polyhedron));
    KIVDUXBSPConvertPolyhedronToTreeOperator conversion(*copy, nullptr);
    conversion.m_CheckInput = false;  // pieces made inside the library
    const KIVDUXErrorTypes error = conversion.Run();
    if (error != KIVDUXNoError) return error;
    pieceTree = KIVDUXScopedRef<KIVDUXBSPTree>::Adopt(conversion.GetTree());
    if (!pieceTree) return KIVDUXLogNullPointer("pTree", kNotConvex, KIVDUX_SOURCE, 217);
  }

  for (size_t i = 0; const KIVDUXBSPPoint* point = points.Get(i); ++i) {
    const KIVDUXExtendedBool side = pieceTree->ClassifyPoint(point, false);
    // On the boundary, or no leaf reached (the tree cannot tell): another point.
    if (side == KIVDUXTrue) {
      result = KIVDUXBSPTreeNode::InSide;
      return KIVDUXNoError;
    }
    if (side == KIVDUXFalse) {
      result = KIVDUXBSPTreeNode::OutSide;
      return KIVDUXNoError;
    }
  }
  KIVDUXLogPlain(kNotConvex, kUnableToClassify);
  return KIVDUXImpossibleCase;
}

KIVDUXErrorTypes ClassifyOnePiece(KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPConvexity convexity,
                                  const std::vector<KIVDUXBSPPolygon*>& probes, KIVDUXBSPTreeNode::MatterSide& result,
                                  KIVDUXBSPTree* tree) {
  if (convexity != KIVDUXBSPConvex && (!polyhedron || polyhedron->GetNbPolygons() > 1))
    return ClassifyNotConvex(polyhedron, probes, result, tree);
  return ClassifyConvex(polyhedron, probes, result);
}
}  // namespace

KIVDUXBSPPolygon* KIVDUXBSPBooleanUtilities::GetProbePolygon(const KIVDUXBSPTreeNode* mother) {
  if (!mother) return nullptr;
  const KIVDUXBSPPolyhedron* display = mother->GetVisuPolyhedron();
  if (display && display->GetNbPolygons() > 0 && display->GetPolygon(0)) return display->GetPolygon(0);
  return mother->GetSubHyperplane();
}

std::vector<KIVDUXBSPPolygon*> KIVDUXBSPBooleanUtilities::GetProbePolygons(const KIVDUXBSPTreeNode* mother) {
  std::vector<KIVDUXBSPPolygon*> probes;
  KIVDUXBSPPolygon* first = GetProbePolygon(mother);
  if (!first) return probes;
  probes.push_back(first);
  if (const KIVDUXBSPPolyhedron* display = mother->GetVisuPolyhedron())
    for (int k = 1; k < display->GetNbPolygons(); ++k)
      if (KIVDUXBSPPolygon* polygon = display->GetPolygon(k)) probes.push_back(polygon);
  KIVDUXBSPPolygon* subHyperplane = mother->GetSubHyperplane();
  if (subHyperplane && subHyperplane != first) probes.push_back(subHyperplane);
  return probes;
}

KIVDUXErrorTypes KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps(
    const std::vector<KIVDUXBSPPieceOfOperand>& pieces, KIVDUXBSPTreeNode* mother,
    KIVDUXBSPTreeNode::MatterSide& result) {
  if (!mother) {
    result = KIVDUXBSPTreeNode::OpenSide;
    return KIVDUXLogNullPointer("pMotherNode", kMultiple, KIVDUX_SOURCE, 280);
  }
  return ClassifyRegionByPointClassificationWithMultipleBReps(pieces, GetProbePolygons(mother), result);
}

KIVDUXErrorTypes KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps(
    const std::vector<KIVDUXBSPPieceOfOperand>& pieces, const std::vector<KIVDUXBSPPolygon*>& probes,
    KIVDUXBSPTreeNode::MatterSide& result) {
  if (pieces.size() == 1) {
    const KIVDUXBSPPieceOfOperand& piece = pieces.front();
    return ClassifyOnePiece(piece.m_Polyhedron, piece.m_Convexity, probes, result, piece.m_Tree);
  }
  result = KIVDUXBSPTreeNode::OutSide;
  for (const KIVDUXBSPPieceOfOperand& piece : pieces) {
    KIVDUXBSPTreeNode::MatterSide side = KIVDUXBSPTreeNode::OpenSide;
    const KIVDUXErrorTypes error = ClassifyOnePiece(piece.m_Polyhedron, piece.m_Convexity, probes, side, nullptr);
    if (error != KIVDUXNoError) {
      // An answer made of the pieces seen so far would be a guess.
      result = KIVDUXBSPTreeNode::OpenSide;
      return KIVDUXLogError(error, kOnlyOne, kMultiple, KIVDUX_SOURCE, 300);
    }
    if (side == KIVDUXBSPTreeNode::InSide) {
      result = KIVDUXBSPTreeNode::InSide;
      return KIVDUXNoError;
    }
  }
  return KIVDUXNoError;
}

KIVDUXErrorTypes KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithOnlyOneBRep(
    KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPConvexity convexity, KIVDUXBSPTreeNode* mother,
    KIVDUXBSPTreeNode::MatterSide& result, KIVDUXBSPTree* tree) {
  if (convexity != KIVDUXBSPConvex && (!polyhedron || polyhedron->GetNbPolygons() > 1))
    return ClassifyRegionByPointClassificationWhenSecondOperandIsNOTConvex(polyhedron, mother, result, tree);
  return ClassifyRegionByPointClassificationWhenSecondOperandISConvex(polyhedron, mother, result);
}

KIVDUXErrorTypes KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWhenSecondOperandISConvex(
    KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPTreeNode* mother, KIVDUXBSPTreeNode::MatterSide& result) {
  result = KIVDUXBSPTreeNode::OpenSide;
  if (!mother) return KIVDUXLogNullPointer("pMotherNode", kConvex, KIVDUX_SOURCE, 320);
  return ClassifyConvex(polyhedron, GetProbePolygons(mother), result);
}

KIVDUXErrorTypes KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWhenSecondOperandIsNOTConvex(
    KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPTreeNode* mother, KIVDUXBSPTreeNode::MatterSide& result,
    KIVDUXBSPTree* tree) {
  result = KIVDUXBSPTreeNode::OpenSide;
  if (!polyhedron) return KIVDUXLogNullPointer("pBRep", kNotConvex, KIVDUX_SOURCE, 328);
  if (!mother) return KIVDUXLogNullPointer("pMotherNode", kNotConvex, KIVDUX_SOURCE, 329);
  return ClassifyNotConvex(polyhedron, GetProbePolygons(mother), result, tree);
}
