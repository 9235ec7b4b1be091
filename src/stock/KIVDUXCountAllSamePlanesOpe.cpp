#include "KIVDUXCountAllSamePlanesOpe.h"

#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXBSPRefCounted.h"
#include "KIVDUXScenario.h"
#include "KIVDUXTrace.h"
#include "KIVDUXTrajectoryUtilities.h"
#include "KIVPYXOutput.h"
#include "KIVVORNTrajectory.h"
#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {
const char* const kRunName = "KIVDUXCountAllSamePlanesOpe::Run";

// The generated trajectories, released however the run ends.
struct GeneratedTrajectories {
  KIVRawCollPV trajectories;
  KIVRawCollPV tools;
  ~GeneratedTrajectories() { KIVDUXTrajectoryUtilities::ReleaseThoseTrajectories(trajectories, 1, -1); }
};

// Distinct planes in first-seen order with their counts; holds one reference per plane
// until the counts are handed over.
struct PlaneCounts {
  std::unordered_map<KIVDUXBSPPlane*, size_t> indexOfPlane;
  std::vector<std::pair<KIVDUXBSPPlane*, int>> counts;
  ~PlaneCounts() {
    for (auto& entry : counts) KIVDUXBSPRefCounted::ReleaseObject(entry.first);
  }
  // Takes over the factory's reference: kept for a new plane, given back for a known one.
  void Count(KIVDUXBSPPlane* plane) {
    const auto found = indexOfPlane.find(plane);
    if (found == indexOfPlane.end()) {
      indexOfPlane.emplace(plane, counts.size());
      counts.emplace_back(plane, 1);
      return;
    }
    ++counts[found->second].second;
    plane->Release();
  }
};

KIVDUXErrorTypes Fail(const char* text, KIVDUXErrorTypes code) {
  KIVDUXLogPlain(kRunName, text);
  return code;
}
}  // namespace

KIVDUXCountAllSamePlanesOpe::KIVDUXCountAllSamePlanesOpe(KIVDUXScenario* scenario, KIVDUXBSPObjectFactory* factory)
    : m_Scenario(scenario), m_Factory(factory) {}

KIVDUXCountAllSamePlanesOpe::~KIVDUXCountAllSamePlanesOpe() = default;

KIVDUXErrorTypes KIVDUXCountAllSamePlanesOpe::Run() {
  m_Result.clear();
  if (!m_Scenario) return KIVDUXFailure;
  KIVPYXOutput& out = KIVPYXOutput::GetOut();
  const int nbMoves = m_Scenario->GetNbMoves();
  out << " [I:] TOTAL_NB_FUSION_POINTS=" << nbMoves << KIVPYXEndl;

  // A factory the run makes goes at its end, whatever way it ends; the result's planes
  // outlive it.
  std::unique_ptr<KIVDUXBSPObjectFactory> ownFactory;
  KIVDUXBSPObjectFactory* factory = m_Factory;

  GeneratedTrajectories generated;
  if (m_Scenario->GenerateTrajectoriesFrom(0, nbMoves, generated.trajectories, generated.tools, 0, false) != S_OK)
    return Fail(" : error in GenerateTrajectoriesFrom !!!", KIVDUXImpossibleCase);
  out << (factory ? " [I:] Plane Factory is given in Input of KIVDUXCountAllSamePlanesOpe"
                  : " [I:] Plane Factory is Internal to KIVDUXCountAllSamePlanesOpe")
      << KIVPYXEndl;

  PlaneCounts planes;
  size_t total = 0;
  for (int i = 1; i <= generated.trajectories.Size(); ++i) {
    const KIVVORNTrajectory* trajectory = static_cast<const KIVVORNTrajectory*>(generated.trajectories[i]);
    if (!trajectory) return Fail(" : bad trajectory !!!", KIVDUXBadTrajectory);
    const int mode = trajectory->GetManufacturingMode();
    if (mode != KIVVORNTrajectory::Machining && mode != KIVVORNTrajectory::Deposition)
      return Fail(" : bad trajectory !!!", KIVDUXBadTrajectory);
    // Deposition paths count too, with the axis their own mode's query gives.
    KIVMathVector axis;
    const HRESULT axisResult =
        mode == KIVVORNTrajectory::Machining ? trajectory->GetInitialAxis(axis) : trajectory->GetStartAxis(axis);
    const std::vector<KIVMathPoint>& points = trajectory->GetAllPoints();
    const int nbIntervals = trajectory->GetNbIntervals();
    if (axisResult < 0 || nbIntervals < 0 || points.size() < static_cast<size_t>(nbIntervals) + 1)
      return Fail(" : bad trajectory !!!", KIVDUXBadTrajectory);

    for (int j = 0; j <= nbIntervals; ++j) {
      double equation[4];
      KIVDUXBSPPlaneNS::CreatePlaneEquation(points[static_cast<size_t>(j)], axis, equation);
      if (!factory) {
        ownFactory.reset(KIVDUXCreateObjectFactory(true));
        factory = ownFactory.get();
        if (!factory) return Fail(" : error in KIVDUXCreatePlaneFactory !!!", KIVDUXImpossibleCase);
      }
      bool flipped = false;
      KIVDUXBSPPlane* plane = factory->CreatePlane(equation[0], equation[1], equation[2], equation[3], flipped);
      // A zero axis gives no plane at all.
      if (!plane || !plane->IsValid()) {
        KIVDUXBSPRefCounted::ReleaseObject(plane);
        return Fail(" : bad trajectory !!!", KIVDUXBadTrajectory);
      }
      planes.Count(plane);
      ++total;
    }
  }

  // First-seen order among equal counts, so that the same scenario gives the same list.
  std::stable_sort(planes.counts.begin(), planes.counts.end(),
                   [](const std::pair<KIVDUXBSPPlane*, int>& a, const std::pair<KIVDUXBSPPlane*, int>& b) {
                     return a.second > b.second;
                   });
  m_Result.swap(planes.counts);
  m_Factory = nullptr;

  // The trace stream is shared: its precision is given back as it was.
  const int precision = out.GetPrecision();
  out.SetPrecision(4);
  const double ratio = total > 0 ? static_cast<double>(m_Result.size()) * 100.0 / static_cast<double>(total) : 0.0;
  out << " [I:] nb of initial planes = " << static_cast<unsigned long long>(total)
      << ", nb and % of distinct planes = " << static_cast<unsigned long long>(m_Result.size()) << " and " << ratio
      << " %" << KIVPYXEndl;
  const int maxCount = m_Result.empty() ? 0 : m_Result.front().second;
  const int minCount = m_Result.empty() ? 0 : m_Result.back().second;
  out << " [I:] MAX and MIN occurence of same plane = " << maxCount << " and " << minCount << KIVPYXEndl;
  out.SetPrecision(precision);
  return KIVDUXNoError;
}
