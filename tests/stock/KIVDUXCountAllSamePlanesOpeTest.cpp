/*
 * Runs the same-plane count over small scenarios and compares the returned code, the printed
 * statistics and the list of planes with their counts. Path builds the trajectories, a scenario
 * hands them to the counter, and HeightsAndRelease turns the plane pointers of the result into
 * plain heights. FaultyScenario takes the scenario's place for the failure cases. The fixture puts
 * a leak check around each test, so plane references taken from a result have to be given back
 * before the test ends.
 */
#include "KIVDUXAnalyticalTool.h"
#include "KIVDUXBSPObjectFactory.h"
#include "KIVDUXCountAllSamePlanesOpe.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXTestHostMeshes.h"
#include "KIVDUXTestHostScenario.h"
#include "KIVDUXTestHostScenarioReader.h"
#include "KIVDUXTestHostTool.h"
#include "KIVPYXOutput.h"
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {
typedef std::vector<std::pair<KIVDUXBSPPlane*, int>> Counts;

// The planes' heights (z = -d / c) with their counts; releases the caller's references.
std::vector<std::pair<double, int>> HeightsAndRelease(const Counts& counts) {
  // Call this once per result: it drops one reference for each entry, so the plane pointers in
  // counts must not be used afterwards.
  std::vector<std::pair<double, int>> heights;
  for (const auto& entry : counts) {
    const KIVDUXBSPPlane* plane = entry.first;
    // The plane must be horizontal with its normal upwards: c z + d = 0 with c > 0. Coefficients
    // (0, 0, 1, -25) give the height 25. The checks are EXPECT because ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_EQ(plane->GetCoefficient(0), 0.0);
    EXPECT_EQ(plane->GetCoefficient(1), 0.0);
    EXPECT_GT(plane->GetCoefficient(2), 0.0);
    heights.emplace_back(-plane->GetCoefficient(3) / plane->GetCoefficient(2), entry.second);
    plane->Release();
  }
  return heights;
}

KIVDUXTestHostPath Path(const std::vector<double>& heights, int mode = KIVVORNTrajectory::Machining) {
  KIVDUXTestHostPath path;
  path.m_Type = KIVVORNTrajectory::Move25Axes;
  path.m_ManufacturingMode = mode;
  // x and y grow with k, so neighbouring points differ even at equal heights: {3, 3} gives (0, 0,
  // 3) and (1, 2, 3).
  for (size_t k = 0; k < heights.size(); ++k) path.m_Points.push_back({double(k), 2.0 * double(k), heights[k]});
  return path;
}

// A scenario whose generation fails, or hands out a trajectory the count must refuse.
class FaultyScenario : public KIVDUXScenario {
public:
  bool m_FailGeneration = false;
  int m_BadMode = -1;  // a trajectory of this manufacturing mode after a sound one; -1: a null one
  HRESULT GetGlobalBox(KIVMathBox&) const override { return E_FAIL; }
  HRESULT GenerateTrajectoriesFrom(int, int, KIVRawCollPV&, KIVRawCollPV&, KIVRawCollPV&, KIVRawCollPV&, int,
                                   bool) const override {
    return E_FAIL;
  }
  HRESULT GenerateTrajectoriesFrom(int, int, KIVRawCollPV& trajectories, KIVRawCollPV& tools, int, bool) const override {
    // A sound trajectory goes in first in every case, so there is already something to release
    // when the failure shows.
    trajectories.Append(KIVDUXTestHostScenario::MakeTrajectory(Path({1, 2}), 0, 1, 0));
    tools.Append(nullptr);
    if (m_FailGeneration) return E_FAIL;
    trajectories.Append(m_BadMode < 0 ? nullptr : KIVDUXTestHostScenario::MakeTrajectory(Path({1, 2}, m_BadMode), 0, 1, 1));
    tools.Append(nullptr);
    return S_OK;
  }
  int GetNbMoves() const override { return 3; }
  const KIVDUXScenarioSolid* GetSolid(unsigned int) const override { return nullptr; }
};

class KIVDUXCountAllSamePlanesOpeTest : public KIVDUXTestHostLeakCheck {
protected:
  void SetUp() override {
    KIVDUXTestHostLeakCheck::SetUp();
    // The output stream is shared between tests and a test may change its precision, so the value
    // found here is put back in TearDown.
    m_Precision = KIVPYXOutput::GetOut().GetPrecision();
  }
  void TearDown() override {
    KIVPYXOutput::GetOut().SetPrecision(m_Precision);
    KIVDUXTestHostLeakCheck::TearDown();
  }
  int m_Precision = 6;
};
}  // namespace

// The shipped pocket: a plunge from 35 to 25, then a lap of five points at 25.
TEST_F(KIVDUXCountAllSamePlanesOpeTest, PocketScenario) {
  KIVDUXTestHostScenario* raw = nullptr;
  std::string message;
  // The raw pointer is adopted only once this holds; from then on the scoped reference releases
  // the scenario, however the test ends.
  ASSERT_GE(KIVDUXTestHostScenarioReader::Read(KIVDUXTestHostMeshes::FindSourceFile("examples/pocket.scenario"), raw, message), 0)
      << message;
  KIVDUXScopedRef<KIVDUXTestHostScenario> scenario = KIVDUXScopedRef<KIVDUXTestHostScenario>::Adopt(raw);
  std::unique_ptr<KIVDUXBSPObjectFactory> factory(KIVDUXCreateObjectFactory(false));
  KIVPYXScopedRecording recording;
  // The statistics print at their own precision and give the stream's back.
  KIVPYXOutput::GetOut().SetPrecision(9);
  KIVDUXCountAllSamePlanesOpe counter(scenario.Get(), factory.get());
  ASSERT_EQ(counter.Run(), KIVDUXNoError);
  EXPECT_EQ(KIVPYXOutput::GetOut().GetPrecision(), 9);
  // The whole text must match, so an extra line fails too. Two plunge points and five lap points
  // make 7 initial planes, and 2 distinct ones of 7 are 28.57 %, printed short although the stream
  // stands at 9 digits.
  EXPECT_EQ(recording.sink.Text(),
            " [I:] TOTAL_NB_FUSION_POINTS=6\n"
            " [I:] Plane Factory is given in Input of KIVDUXCountAllSamePlanesOpe\n"
            " [I:] nb of initial planes = 7, nb and % of distinct planes = 2 and 28.57 %\n"
            " [I:] MAX and MIN occurence of same plane = 6 and 1\n");
  // Height 25 is met at the end of the plunge and at the five lap points, 35 only at the start.
  EXPECT_EQ(HeightsAndRelease(counter.GetResult()), (std::vector<std::pair<double, int>>{{25, 6}, {35, 1}}));
}

// Three heights over three paths, one of them a deposition path: n intervals give n + 1
// points, the same height on two paths is one plane, most frequent first. Without a factory
// the run makes its own, and the result's planes outlive it.
TEST_F(KIVDUXCountAllSamePlanesOpeTest, PlanesOfSeveralPathsSortedByCount) {
  KIVDUXScopedRef<KIVDUXTestHostScenario> scenario = KIVDUXScopedRef<KIVDUXTestHostScenario>::Adopt(new KIVDUXTestHostScenario());
  KIVDUXScopedRef<KIVDUXAnalyticalTool> analytical = KIVDUXScopedRef<KIVDUXAnalyticalTool>::Adopt(KIVCreateDUXAnalyticalTool({0, 0}));
  analytical->AppendProfilePoint({2, 0}, true, 0);
  analytical->AppendProfilePoint({2, 10}, true, 0);
  analytical->AppendProfilePoint({0, 10}, true, 0);
  KIVDUXScopedRef<KIVDUXTestHostTool> tool = KIVDUXScopedRef<KIVDUXTestHostTool>::Adopt(new KIVDUXTestHostTool(analytical.Get()));
  // The three paths have 5, 3 and 4 points, so 12 planes are made before equal ones are merged.
  ASSERT_GE(scenario->AddTrajectory(Path({3, 3, 1, 1, 1}), tool.Get()), 0);
  ASSERT_GE(scenario->AddTrajectory(Path({1, 2, 1}), tool.Get()), 0);
  ASSERT_GE(scenario->AddTrajectory(Path({2, 2, 2, 2}, KIVVORNTrajectory::Deposition), tool.Get()), 0);
  KIVPYXScopedRecording recording;
  KIVDUXCountAllSamePlanesOpe counter(scenario.Get(), nullptr);
  counter.SetCountingOption(3);
  ASSERT_EQ(counter.Run(), KIVDUXNoError);
  EXPECT_NE(recording.sink.Text().find(" [I:] Plane Factory is Internal to KIVDUXCountAllSamePlanesOpe\n"), std::string::npos);
  EXPECT_NE(recording.sink.Text().find(" [I:] nb of initial planes = 12, nb and % of distinct planes = 3 and 25 %\n"),
            std::string::npos)
      << recording.sink.Text();
  // Height 1 counts 2 fewer on the second path than on the first, 3 + 2 in all; height 2 counts 1
  // + 4, and height 3 only the 2 points that open the first path.
  EXPECT_EQ(HeightsAndRelease(counter.GetResult()), (std::vector<std::pair<double, int>>{{1, 5}, {2, 5}, {3, 2}}));
}

// Failures: a code and a line, and nothing left behind (trajectories released, no result).
TEST_F(KIVDUXCountAllSamePlanesOpeTest, FailuresReleaseWhatTheyTook) {
  EXPECT_EQ(KIVDUXCountAllSamePlanesOpe(nullptr, nullptr).Run(), KIVDUXFailure);
  struct Case {
    bool failGeneration;
    int badMode;
    const char* line;
    KIVDUXErrorTypes code;
  };
  for (const Case& c : {Case{true, -1, "KIVDUXCountAllSamePlanesOpe::Run : error in GenerateTrajectoriesFrom !!!\n", KIVDUXImpossibleCase},
                        Case{false, -1, "KIVDUXCountAllSamePlanesOpe::Run : bad trajectory !!!\n", KIVDUXBadTrajectory},
                        Case{false, 2, "KIVDUXCountAllSamePlanesOpe::Run : bad trajectory !!!\n", KIVDUXBadTrajectory}}) {
    KIVDUXScopedRef<FaultyScenario> scenario = KIVDUXScopedRef<FaultyScenario>::Adopt(new FaultyScenario());
    scenario->m_FailGeneration = c.failGeneration;
    scenario->m_BadMode = c.badMode;
    KIVPYXScopedRecording recording;
    KIVDUXCountAllSamePlanesOpe counter(scenario.Get(), nullptr);
    EXPECT_EQ(counter.Run(), c.code);
    EXPECT_NE(recording.sink.Text().find(c.line), std::string::npos) << recording.sink.Text();
    // The first trajectory was sound, yet a failed run must not leave its planes in the result.
    EXPECT_TRUE(counter.GetResult().empty());
  }
}
