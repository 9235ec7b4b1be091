#include "KIVDUXBSPBooleanUtilities.h"

#include "KIVDUXBSPConvertPolyhedronToTreeOperator.h"
#include "KIVDUXBSPPoint.h"
#include "KIVDUXBSPPolygon.h"
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXBSPPredicates.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXTrace.h"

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
}  // namespace

KIVDUXBSPPolygon* KIVDUXBSPBooleanUtilities::GetProbePolygon(const KIVDUXBSPTreeNode* mother) {
  if (!mother) return nullptr;
  const KIVDUXBSPPolyhedron* display = mother->GetVisuPolyhedron();
  if (display && display->GetNbPolygons() > 0 && display->GetPolygon(0)) return display->GetPolygon(0);
  return mother->GetSubHyperplane();
}

KIVDUXErrorTypes KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWithMultipleBReps(
    const std::vector<KIVDUXBSPPieceOfOperand>& pieces, KIVDUXBSPTreeNode* mother,
    KIVDUXBSPTreeNode::MatterSide& result) {
  if (pieces.size() == 1) {
    const KIVDUXBSPPieceOfOperand& piece = pieces.front();
    return ClassifyRegionByPointClassificationWithOnlyOneBRep(piece.m_Polyhedron, piece.m_Convexity, mother, result,
                                                              piece.m_Tree);
  }
  result = KIVDUXBSPTreeNode::OutSide;
  for (const KIVDUXBSPPieceOfOperand& piece : pieces) {
    KIVDUXBSPTreeNode::MatterSide side = KIVDUXBSPTreeNode::OpenSide;
    const KIVDUXErrorTypes error =
        ClassifyRegionByPointClassificationWithOnlyOneBRep(piece.m_Polyhedron, piece.m_Convexity, mother, side, nullptr);
    if (error != KIVDUXNoError) {
      // An answer made of the pieces seen so far would be a guess.
      result = KIVDUXBSPTreeNode::OpenSide;
      return KIVDUXLogError(error, kOnlyOne, kMultiple, KIVDUX_SOURCE, 52);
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
  if (!mother) return KIVDUXLogNullPointer("pMotherNode", kConvex, KIVDUX_SOURCE, 73);
  const KIVDUXBSPPolygon* probe = GetProbePolygon(mother);
  if (!probe) return KIVDUXLogNullPointer("pProbePolygon", kConvex, KIVDUX_SOURCE, 75);
  // No operand is not a full space: calling it IN would fill a union's cell or empty a
  // difference's.
  if (!polyhedron) return KIVDUXLogNullPointer("pBRep", kConvex, KIVDUX_SOURCE, 78);
  if (polyhedron->GetNbPolygons() == 0) {
    result = KIVDUXBSPTreeNode::OutSide;
    return KIVDUXNoError;
  }

  for (int p = 0; p < probe->GetNbPoints(); ++p) {
    const KIVDUXBSPPoint* point = probe->GetCachedPoint(p);
    if (!point) continue;
    bool decided = true;
    for (int k = polyhedron->GetNbPolygons() - 1; k >= 0; --k) {
      KIVDUXExtendedBool side = KIVDUXNotEvaluated;
      if (!TestFace(*polyhedron, k, point, side)) continue;
      // On a face plane the point may still be outside another face; without an
      // answer it decides nothing.
      if (side != KIVDUXInFront && side != KIVDUXBehind) {
        decided = false;
        continue;
      }
      const bool outsideIsBehind = polyhedron->GetPolygonOrientation(k) == -1;
      if ((side == KIVDUXBehind) == outsideIsBehind) {
        result = KIVDUXBSPTreeNode::OutSide;
        return KIVDUXNoError;
      }
    }
    if (decided) {
      result = KIVDUXBSPTreeNode::InSide;
      return KIVDUXNoError;
    }
  }
  KIVDUXLogPlain(kConvex, kUnableToClassify);
  return KIVDUXImpossibleCase;
}

KIVDUXErrorTypes KIVDUXBSPBooleanUtilities::ClassifyRegionByPointClassificationWhenSecondOperandIsNOTConvex(
    KIVDUXBSPPolyhedron* polyhedron, KIVDUXBSPTreeNode* mother, KIVDUXBSPTreeNode::MatterSide& result,
    KIVDUXBSPTree* tree) {
  result = KIVDUXBSPTreeNode::OpenSide;
  if (!polyhedron) return KIVDUXLogNullPointer("pBRep", kNotConvex, KIVDUX_SOURCE, 116);
  if (!mother) return KIVDUXLogNullPointer("pMotherNode", kNotConvex, KIVDUX_SOURCE, 117);
  const KIVDUXBSPPolygon* probe = GetProbePolygon(mother);
  if (!probe) return KIVDUXLogNullPointer("pProbePolygon", kNotConvex, KIVDUX_SOURCE, 119);

  // Quick pass: a point on the outer side of every face is outside, one on the inner
  // side of every face is inside, whatever the shape.
  for (int p = 0; p < probe->GetNbPoints(); ++p) {
    const KIVDUXBSPPoint* point = probe->GetCachedPoint(p);
    if (!point) continue;
    KIVDUXExtendedBool common = KIVDUXNotEvaluated;
    bool abandoned = false;
    for (int k = polyhedron->GetNbPolygons() - 1; k >= 0 && !abandoned; --k) {
      KIVDUXExtendedBool side = KIVDUXNotEvaluated;
      if (!TestFace(*polyhedron, k, point, side)) continue;
      if (side != KIVDUXInFront && side != KIVDUXBehind) {
        abandoned = true;
        continue;
      }
      // 1 on the outer side of the face, 0xFF on its inner side.
      const KIVDUXExtendedBool outer = polyhedron->GetPolygonOrientation(k) == -1 ? ExchangeBool(side) : side;
      if (common == KIVDUXNotEvaluated) common = outer;
      else if (outer != common) abandoned = true;
    }
    if (abandoned || common == KIVDUXNotEvaluated) continue;
    result = common == KIVDUXInFront ? KIVDUXBSPTreeNode::OutSide : KIVDUXBSPTreeNode::InSide;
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
    if (!pieceTree) return KIVDUXLogNullPointer("pTree", kNotConvex, KIVDUX_SOURCE, 157);
  }

  for (int p = 0; p < probe->GetNbPoints(); ++p) {
    const KIVDUXBSPPoint* point = probe->GetCachedPoint(p);
    if (!point) continue;
    const KIVDUXExtendedBool side = pieceTree->ClassifyPoint(point, false);
    if (side == KIVDUXNeither) continue;
    if (side == KIVDUXTrue) {
      result = KIVDUXBSPTreeNode::InSide;
      return KIVDUXNoError;
    }
    if (side == KIVDUXFalse) {
      result = KIVDUXBSPTreeNode::OutSide;
      return KIVDUXNoError;
    }
    // No leaf reached: the tree cannot tell, and guessing would change the solid.
    KIVDUXLogPlain(kNotConvex, kUnableToClassify);
    return KIVDUXImpossibleCase;
  }
  KIVDUXLogPlain(kNotConvex, kUnableToClassify);
  return KIVDUXImpossibleCase;
}
