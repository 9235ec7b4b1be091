#include "KIVDUXBSPRoughTreeVolumeOpe.h"

#include "KIVDUXBSPPolyhedronVolumeOpe.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXBSPTree.h"
#include "KIVDUXBSPTreeNode.h"
#include "KIVDUXTestCheckFixtures.h"
#include "KIVMathOBB.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <cmath>

namespace {
typedef KIVDUXScopedRef<KIVDUXBSPTree> TreeRef;
typedef KIVDUXScopedRef<KIVDUXBSPTreeNode> NodeRef;
typedef KIVDUXScopedRef<KIVDUXBSPPolyhedron> PolyhedronRef;

const KIVMathBox kBox(-1, 0, 2, 3, 1, 4);  // volume 4 * 1 * 2 = 8

// The sampled box: the axis-aligned box of the tree's oriented box, which is widened by a
// relative margin so that it surely encloses.
double SampledVolume(const KIVDUXBSPTree& tree) { return tree.GetOBB().GetBox().GetVolume(); }

// A tree over kBox: one IN leaf, or the plane x = 1 with IN behind it and OUT in front.
TreeRef BoxTree(bool halved) {
  TreeRef tree = TreeRef::Adopt(new KIVDUXBSPTree());
  NodeRef root = NodeRef::Adopt(new KIVDUXBSPTreeNode(KIVDUXBSPTreeNode::InSide));
  if (halved) {
    const double equation[4] = {1, 0, 0, -1};
    KIVDUXScopedRef<KIVDUXBSPPlane> plane =
        KIVDUXScopedRef<KIVDUXBSPPlane>::Adopt(KIVDUXBSPPlaneNS::CreateCartesianPlane(equation));
    NodeRef inner = NodeRef::Adopt(new KIVDUXBSPTreeNode(KIVDUXBSPTreeNode::InnerNode));
    inner->SetPlane(plane.Get());
    NodeRef in = NodeRef::Adopt(new KIVDUXBSPTreeNode(KIVDUXBSPTreeNode::InSide));
    NodeRef out = NodeRef::Adopt(new KIVDUXBSPTreeNode(KIVDUXBSPTreeNode::OutSide));
    inner->SetLeftChild(in.Get());
    inner->SetRightChild(out.Get());
    root = std::move(inner);
  }
  tree->SetRootNode(root.Get());
  tree->SetOBB(KIVMathOBB(kBox));
  return tree;
}
}  // namespace

TEST(KIVDUXBSPRoughTreeVolumeOpe, AllInTreeGivesTheBoxVolumeExactly) {
  TreeRef tree = BoxTree(false);
  KIVDUXBSPRoughTreeVolumeOpe ope(tree.Get());
  ope.SetSeed(7);
  ASSERT_EQ(KIVDUXNoError, ope.SetNumberOfSamples(4000));
  const KIVVORNMassProperties m = ope.ComputeGeometricProperties();
  EXPECT_EQ(SampledVolume(*tree), m.m_Volume);
  EXPECT_NEAR(8.0, m.m_Volume, 1e-9);
  EXPECT_FALSE(m.m_Flag);
  // Uniform samples: the mean of each coordinate within 5 standard errors of the centre.
  const double n = 4000;
  EXPECT_NEAR(1.0, m.m_CentroidX, 5 * 4 / std::sqrt(12 * n));
  EXPECT_NEAR(0.5, m.m_CentroidY, 5 * 1 / std::sqrt(12 * n));
  EXPECT_NEAR(3.0, m.m_CentroidZ, 5 * 2 / std::sqrt(12 * n));

  double exact = 0;
  EXPECT_EQ(KIVDUXNoError, KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(*tree, exact));
  EXPECT_NEAR(8.0, exact, 1e-9);
}

TEST(KIVDUXBSPRoughTreeVolumeOpe, HalfBoxWithinFiveSigmaAndReproducible) {
  TreeRef tree = BoxTree(true);
  KIVDUXBSPRoughTreeVolumeOpe ope(tree.Get());
  ope.SetSeed(20261231);
  ope.SetUseFastArithmetics(true);
  EXPECT_TRUE(ope.GetUseFastArithmetics());
  const KIVVORNMassProperties m = ope.ComputeGeometricProperties();  // 10000 samples by default
  const double n = 10000, p = 0.5;
  EXPECT_NEAR(4.0, m.m_Volume, 5 * 8 * std::sqrt(p * (1 - p) / n));
  // A whole number of samples inside, scaled by the box volume in floating point.
  const double boxVolume = SampledVolume(*tree);
  EXPECT_DOUBLE_EQ(m.m_Volume, boxVolume * (std::round(m.m_Volume / boxVolume * n) / n));
  EXPECT_NEAR(0.0, m.m_CentroidX, 5 * 2 / std::sqrt(12 * n * p));
  EXPECT_NEAR(0.5, m.m_CentroidY, 5 * 1 / std::sqrt(12 * n * p));
  EXPECT_NEAR(3.0, m.m_CentroidZ, 5 * 2 / std::sqrt(12 * n * p));
  // The same seed gives the same estimate, with either predicate.
  KIVDUXBSPRoughTreeVolumeOpe again(tree.Get());
  again.SetSeed(20261231);
  const KIVVORNMassProperties m2 = again.ComputeGeometricProperties();
  EXPECT_EQ(m.m_Volume, m2.m_Volume);
  EXPECT_EQ(m.m_CentroidX, m2.m_CentroidX);
}

TEST(KIVDUXBSPRoughTreeVolumeOpe, BadSettingsAndMissingTree) {
  KIVDUXBSPRoughTreeVolumeOpe none(nullptr);
  const KIVVORNMassProperties m = none.ComputeGeometricProperties();
  EXPECT_EQ(0.0, m.m_Volume);
  EXPECT_EQ(0.0, m.m_CentroidX);
  EXPECT_FALSE(m.m_Flag);

  KIVPYXScopedRecording recording;
  EXPECT_EQ(KIVDUXImpossibleCase, none.SetNumberOfSamples(0));
  EXPECT_EQ(10000u, none.GetNumberOfSamples());
  EXPECT_EQ("KIVDUXBSPRoughTreeVolumeOpe::SetNumberOfSamples : at least one sample is required !\n",
            recording.sink.Text());

  // One sample: the estimate is the whole box or nothing, never a truncated fraction.
  TreeRef tree = BoxTree(false);
  KIVDUXBSPRoughTreeVolumeOpe single(tree.Get());
  single.SetSeed(1);
  ASSERT_EQ(KIVDUXNoError, single.SetNumberOfSamples(1));
  EXPECT_EQ(SampledVolume(*tree), single.ComputeGeometricProperties().m_Volume);
}

TEST(KIVDUXBSPPolyhedronVolumeOpe, TreeVolumeSumsInLeafRegionsAndReportsMissingOnes) {
  TreeRef tree = BoxTree(true);
  KIVDUXBSPTreeNode* in = tree->GetRootNode()->GetLeftChild();
  KIVDUXBSPTreeNode* out = tree->GetRootNode()->GetRightChild();
  ASSERT_EQ(KIVDUXBSPTreeNode::InSide, in->GetMatterSide());
  KIVPYXScopedRecording recording;
  double volume = -1;
  EXPECT_EQ(KIVDUXFailure, KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(*tree, volume));
  EXPECT_EQ(0.0, volume);
  EXPECT_EQ("KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume : 1 IN leaves without region and 0 unmeasurable "
            "regions, volume is incomplete !\n",
            recording.sink.Text());

  // Regions given by hand: the halves behind and in front of x = 1.
  PolyhedronRef behind = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(-1, 0, 2, 1, 1, 4)), nullptr));
  PolyhedronRef front = PolyhedronRef::Adopt(new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(1, 0, 2, 3, 1, 4)), nullptr));
  in->SetBoundaryPolyhedron(behind.Get());
  out->SetBoundaryPolyhedron(front.Get());
  EXPECT_EQ(KIVDUXNoError, KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(*tree, volume));
  EXPECT_NEAR(4.0, volume, 1e-9);
  out->SetMatterSide(KIVDUXBSPTreeNode::InSide);
  EXPECT_EQ(KIVDUXNoError, KIVDUXBSPPolyhedronVolumeOpe::ComputeBSPVolume(*tree, volume));
  EXPECT_NEAR(8.0, volume, 1e-9);
}
