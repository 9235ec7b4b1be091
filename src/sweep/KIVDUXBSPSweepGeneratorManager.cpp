#include "KIVDUXBSPSweepGeneratorManager.h"

#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPSweepGenerator.h"
#include "KIVDUXBSPSweepMemory.h"
#include "KIVGetEnv.h"

KIVDUXBSPSweepGeneratorManager::KIVDUXBSPSweepGeneratorManager(KIVDUXBSPObjectFactory* factory)
    : m_ObjectFactory(factory),
      m_SweepMemory(new KIVDUXBSPSweepMemory(factory)),
      m_PreviousInfo(new KIVDUXBSPComputedSweepInfo()),
      m_CurrentInfo(new KIVDUXBSPComputedSweepInfo()),
      m_PolygonFiltering(KIVGetEnv("ENABLE_SWEEP_POLYGON_FILTERING") != nullptr) {}

KIVDUXBSPSweepGeneratorManager::~KIVDUXBSPSweepGeneratorManager() {
  m_ObjectFactory = nullptr;
  for (auto& entry : m_Generators) delete entry.second;
  m_Generators.clear();
  delete m_CurrentInfo;
  delete m_PreviousInfo;
  delete m_SweepMemory;
}

void KIVDUXBSPSweepGeneratorManager::SetGlobalOBB(const KIVMathOBB& box) {
  if (m_ObjectFactory) m_ObjectFactory->SetGlobalOBB(box, 1e-6);
  m_GlobalOBB = box;
}

void KIVDUXBSPSweepGeneratorManager::PreRun(KIVDUXBSPSweepGenerator* generator) {
  if (generator) generator->SetPreviousComputedSweepInfo(m_PreviousInfo);
}

void KIVDUXBSPSweepGeneratorManager::PostRun(KIVDUXBSPSweepGenerator* generator) {
  if (generator) {
    if (const KIVDUXBSPComputedSweepInfo* own = generator->GetComputedSweepInfo()) *m_CurrentInfo = *own;
  }
  *m_PreviousInfo = *m_CurrentInfo;
}

bool KIVDUXBSPSweepGeneratorManager::CacheKey::operator<(const CacheKey& other) const {
  if (m_Tool != other.m_Tool) return std::less<KIVDUXAnalyticalTool*>()(m_Tool, other.m_Tool);
  if (m_MoveKind != other.m_MoveKind) return m_MoveKind < other.m_MoveKind;
  // One generator serves every axis of the kinds whose sweep does not depend on it.
  const auto axisFree = [](int32_t kind) { return kind == 0 || kind == 3; };
  if (axisFree(m_MoveKind) || axisFree(other.m_MoveKind)) return false;
  for (int c = 0; c < 3; ++c)
    if (m_Axis[c] != other.m_Axis[c]) return m_Axis[c] > other.m_Axis[c];
  return false;
}

KIVDUXBSPSweepGenerator* KIVDUXBSPSweepGeneratorManager::CreateInstanceOfSweeper(KIVDUXAnalyticalTool*,
                                                                                KIVVORNTrajectory*) {
  return nullptr;
}
