/*
 * Estimates the volume and centroid of a tree's matter by drawing random points in the tree's box
 * and counting those classified as inside. A seed set beforehand makes the points repeatable;
 * otherwise the clock supplies one for each call.
 */
#include "KIVDUXBSPRoughTreeVolumeOpe.h"

#include "KIVDUXBSPTree.h"
#include "KIVDUXTrace.h"
#include "KIVMathBox.h"
#include <chrono>
#include <random>

namespace {
// A uniform number in [0, 1) from two 32-bit draws. Only the top 53 of the 64 bits are kept:
// the full 64-bit quotient would round up to exactly 1.0 for the largest draws.
double DrawUnit(std::mt19937& generator) {
  // The two draws are separate statements so that the first always fills the low half. Within one
  // expression their order would not be fixed, and a given seed could yield other points.
  const uint64_t low = generator();
  const uint64_t high = generator();
  const uint64_t bits = low + (high << 32);
  return static_cast<double>(bits >> 11) * 0x1p-53;
}

uint32_t ClockSeed() {
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
      std::chrono::system_clock::now().time_since_epoch());
  // The cast keeps the low 32 bits of the count of 100-nanosecond ticks, the part that changes
  // fastest.
  return static_cast<uint32_t>(ticks.count());
}
}  // namespace

KIVDUXBSPRoughTreeVolumeOpe::KIVDUXBSPRoughTreeVolumeOpe(const KIVDUXBSPTree* tree) : m_Tree(tree) {}

KIVDUXBSPRoughTreeVolumeOpe::~KIVDUXBSPRoughTreeVolumeOpe() { m_Tree = nullptr; }

KIVDUXErrorTypes KIVDUXBSPRoughTreeVolumeOpe::SetNumberOfSamples(unsigned int nbSamples) {
  // Zero is refused because the sample count is a divisor in the volume estimate.
  if (nbSamples == 0) {
    KIVDUXLogPlain("KIVDUXBSPRoughTreeVolumeOpe::SetNumberOfSamples", " : at least one sample is required !");
    return KIVDUXImpossibleCase;
  }
  m_NbSamples = nbSamples;
  return KIVDUXNoError;
}

void KIVDUXBSPRoughTreeVolumeOpe::SetSeed(uint32_t seed) {
  m_Seed = seed;
  m_HasSeed = true;
}

KIVVORNMassProperties KIVDUXBSPRoughTreeVolumeOpe::ComputeGeometricProperties() {
  KIVVORNMassProperties result;
  if (!m_Tree) return result;
  const KIVMathBox box = m_Tree->GetOBB().GetBox();
  if (!box.IsSet()) {
    KIVDUXLogPlain("KIVDUXBSPRoughTreeVolumeOpe::ComputeGeometricProperties", " : tree without box !");
    result.m_Flag = true;
    return result;
  }
  std::mt19937 generator(m_HasSeed ? m_Seed : ClockSeed());
  const KIVMathPoint low = box.GetLow(), high = box.GetHigh();
  uint64_t inside = 0;
  double sumX = 0.0, sumY = 0.0, sumZ = 0.0;
  for (unsigned int sample = 0; sample < m_NbSamples; ++sample) {
    // The order z, y, x decides which draw goes to which axis, so changing it changes the estimate
    // for a given seed.
    const double z = low.z + DrawUnit(generator) * (high.z - low.z);
    const double y = low.y + DrawUnit(generator) * (high.y - low.y);
    const double x = low.x + DrawUnit(generator) * (high.x - low.x);
    if (m_Tree->ClassifyPoint(KIVMathPoint(x, y, z), m_UseFastArithmetics) != KIVDUXTrue) continue;
    ++inside;
    sumX += x;
    sumY += y;
    sumZ += z;
  }
  // With a box volume of 8 and 250 of 1000 points inside, the estimate is 8 * 0.25 = 2.
  result.m_Volume = box.GetVolume() * (static_cast<double>(inside) / static_cast<double>(m_NbSamples));
  // With no point inside there is no mean to take, and the centroid keeps its initial values.
  if (inside > 0) {
    result.m_CentroidX = sumX / static_cast<double>(inside);
    result.m_CentroidY = sumY / static_cast<double>(inside);
    result.m_CentroidZ = sumZ / static_cast<double>(inside);
  }
  return result;
}
