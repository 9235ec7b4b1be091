#include "KIVDUXBSPSweepGeneratorManager.h"

#include "KIVDUXBSPComputedSweepInfo.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPSweepGenerator.h"
#include "KIVDUXBSPSweepGeneratorCylinder25X.h"
#include "KIVDUXBSPSweepGeneratorFromProfile.h"
#include "KIVDUXBSPSweepGeneratorTruncateCones25X.h"
#include "KIVDUXTrajectory3X.h"
#include "KIVDUXTrajectory5X.h"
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
  // A generator's tool mesh is built along its axis, so every kind is keyed by it; but the
  // kinds whose axis changes along the path re-read it at every point, and one generator
  // follows every such path.
  const auto axisFree = [](int32_t kind) {
    return kind == KIVVORNTrajectory::Move5Axes || kind == KIVVORNTrajectory::Move4Axes;
  };
  if (axisFree(m_MoveKind) || axisFree(other.m_MoveKind)) return false;
  for (int c = 0; c < 3; ++c)
    if (m_Axis[c] != other.m_Axis[c]) return m_Axis[c] > other.m_Axis[c];
  return false;
}

KIVDUXBSPSweepGenerator* KIVDUXBSPSweepGeneratorManager::CreateInstanceOfSweeper(KIVDUXAnalyticalTool* tool,
                                                                                KIVVORNTrajectory* trajectory) {
  if (!tool || !trajectory) return nullptr;
  CacheKey key;
  key.m_Tool = tool;
  const int toolKind = tool->GetToolKind();
  auto readAxis = [&key](bool found, const KIVMathVector& axis) {
    if (!found) return;
    key.m_Axis[0] = axis.x;
    key.m_Axis[1] = axis.y;
    key.m_Axis[2] = axis.z;
  };
  // A deposition path answers the axis queries of its own mode; a 2.5-axis one has no
  // axis-per-point view, and keying it without its kind and axis would sweep it with a zero
  // axis into an almost empty solid.
  const bool deposition = trajectory->GetManufacturingMode() != KIVVORNTrajectory::Machining;
  key.m_MoveKind = trajectory->GetTrajectoryType();
  // Every kind is built with its real axis: the path's one axis, or the first point's for
  // the kinds whose axis changes along the path.
  {
    KIVMathVector axis;
    KIVDUXTrajectory3X* view3 = trajectory->GetAsTrajectory3X();
    KIVDUXTrajectory5X* view5 = trajectory->GetAsTrajectory5X();
    if (view3 && (!deposition || trajectory->GetSecondaryMode() != 1)) {
      view3->GetToolAxis(axis);
      readAxis(true, axis);
    } else if (view5) {
      view5->GetToolAxis(axis);
      readAxis(true, axis);
    } else if (deposition) {
      readAxis(KIVHostSucceeded(trajectory->GetStartAxis(axis)), axis);
    } else {
      readAxis(KIVHostSucceeded(trajectory->GetInitialAxis(axis)), axis);
    }
  }

  KIVDUXBSPSweepGenerator* generator = nullptr;
  const auto cached = m_Generators.find(key);
  if (cached != m_Generators.end()) {
    generator = cached->second;
  } else {
    // A 6-axis path has no generator.
    if (key.m_MoveKind == KIVVORNTrajectory::Move6Axes) return nullptr;
    const KIVMathVector axis(key.m_Axis[0], key.m_Axis[1], key.m_Axis[2]);
    const auto kind = static_cast<KIVVORNTrajectory::MoveType>(key.m_MoveKind);
    if ((toolKind == KIVDUXAnalyticalTool::KindCylinder &&
         (kind == KIVVORNTrajectory::Move25Axes || kind == KIVVORNTrajectory::MoveVertical)) ||
        (toolKind == KIVDUXAnalyticalTool::KindTruncatedCone && kind == KIVVORNTrajectory::Move25Axes)) {
      generator = new KIVDUXBSPSweepGeneratorCylinder25X(tool, axis, kind, this);
      if (m_PolygonFiltering) generator->EnablePolygonFiltering(true);
    } else if (kind == KIVVORNTrajectory::Move25Axes && m_MaxNbTruncatedCones > 0) {
      int error = 0;
      auto* cones = new KIVDUXBSPSweepGeneratorTruncateCones25X(tool, axis, kind, this, &error, m_MaxNbTruncatedCones);
      if (error != 0) {
        delete cones;
        generator = new KIVDUXBSPSweepGeneratorFromProfile(tool, axis, kind, this);
      } else {
        if (m_PolygonFiltering) cones->EnablePolygonFilteringOfCones(true);
        generator = cones;
      }
    } else {
      generator = new KIVDUXBSPSweepGeneratorFromProfile(tool, axis, kind, this);
    }
    generator->SetObjectFactory(m_ObjectFactory);
    generator->SetSweepMemory(m_SweepMemory);
    generator->SetGlobalOBB(m_GlobalOBB);
    m_Generators.emplace(key, generator);
  }
  generator->SetTrajectory(trajectory);
  return generator;
}
