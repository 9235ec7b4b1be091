/*
 * Three host helpers are driven by hand here and then asked what they recorded: a move request
 * that answers interruption questions, a deposition listener and a visualisation callback.
 * Notifications go in through the same calls a sender would make, and getters bring them back for
 * comparison. The fixture adds nothing of its own to its leak-checking base, so objects a test
 * creates have to be given back before it ends.
 */
#include "KIVDUXBSPPolyhedron.h"
#include "KIVDUXTestHostDepositionListener.h"
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXTestHostMoveToolSettings.h"
#include "KIVDUXTestHostRecordingVisuCallback.h"
#include <thread>

class KIVDUXTestHostRequestTest : public KIVDUXTestHostLeakCheck {};

TEST_F(KIVDUXTestHostRequestTest, InterruptionComesWhenTheTestAsks) {
  KIVDUXTestHostMoveToolSettings request(12);
  EXPECT_EQ(request.m_TargetMoveIndex, 12);
  EXPECT_EQ(request.m_DepositionListener, nullptr);
  EXPECT_EQ(request.m_NbParallelsPerCircle, 20);
  EXPECT_EQ(request.m_NbMeridians, 16);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(request.IsInterruptionRequested());
  // The limit counts from the request's creation, not from this call. Five questions are already
  // spent, so two more pass and the eighth is the first to get true.
  request.InterruptAfterChecks(7);
  EXPECT_FALSE(request.IsInterruptionRequested());  // the 6th and 7th questions still go on
  EXPECT_FALSE(request.IsInterruptionRequested());
  EXPECT_TRUE(request.IsInterruptionRequested());
  EXPECT_EQ(request.GetNbInterruptionChecks(), 8);
  KIVDUXTestHostMoveToolSettings stopNow;
  stopNow.RequestInterruption();
  EXPECT_TRUE(stopNow.IsInterruptionRequested());

  // A null tool is still recorded as a change, which is why the list ends up with one entry.
  request.NotifyToolChange(nullptr);
  request.NotifyProgress(3);
  request.NotifyProgress(5);
  EXPECT_EQ(request.GetToolChanges().size(), 1u);
  EXPECT_EQ(request.GetProgress(), (std::vector<int>{3, 5}));
  EXPECT_EQ(request.GetMinimalPlayableTime(), 0.0);
}

TEST_F(KIVDUXTestHostRequestTest, DepositionListenerCopiesTheRecord) {
  KIVDUXTestHostDepositionListener listener;
  KIVDUXDepositionRecord record;
  record.m_MoveIndex = 41;
  listener.NotifyDeposition(&record);
  // A null record is ignored, so the list stays at one entry after two notifications.
  listener.NotifyDeposition(nullptr);
  const auto entries = listener.GetEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].record.m_MoveIndex, 41);
  EXPECT_EQ(entries[0].record.m_Reserved1, 1);
  EXPECT_EQ(entries[0].record.m_Reserved2, 1);
  EXPECT_FALSE(entries[0].record.m_ReservedFlag);
  EXPECT_EQ(entries[0].nbPolygons, 0);

  // A polyhedron outlives the call only through the listener's own reference.
  KIVDUXBSPPolyhedron* box = new KIVDUXBSPPolyhedron(KIVMathOBB(KIVMathBox(0, 0, 0, 1, 1, 1)), nullptr);
  record.m_Polyhedron = box;
  listener.NotifyDeposition(&record);
  // The count leaves out the creator's own hold: it reads 1 with the listener's reference and 0
  // after Clear, and the creator still has to call Release.
  EXPECT_EQ(box->GetRefCount(), 1);
  EXPECT_EQ(listener.GetEntries().back().nbPolygons, 6);
  listener.Clear();
  EXPECT_EQ(box->GetRefCount(), 0);
  EXPECT_TRUE(listener.GetEntries().empty());
  box->Release();
}

TEST_F(KIVDUXTestHostRequestTest, RecordingCallbackLosesNothingAcrossThreads) {
  KIVDUXTestHostRecordingVisuCallback callback;
  KIVDUXBSPVisuCallback& base = callback;
  EXPECT_EQ(base.GetCallbackStatus(), 0);
  constexpr int threads = 8, perThread = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&base, t] {
      for (int i = 0; i < perThread; ++i) {
        // Distinct non-null values from 1 to 4000 stand in for polygons. They point at nothing, so
        // a callback used here may store them but must not look behind them.
        auto* p = reinterpret_cast<KIVDUXBSPPolygon*>(static_cast<uintptr_t>(1 + t * perThread + i));
        base.OnPolygonToShow(p);
        std::vector<KIVDUXBSPPolygon*> two{p, p};
        base.OnPolygonsAdded(two);
        base.OnPolygonRemoved(p);
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(callback.GetShown().size(), size_t(threads * perThread));
  EXPECT_EQ(callback.GetAdded().size(), size_t(2 * threads * perThread));
  EXPECT_EQ(callback.GetRemoved().size(), size_t(threads * perThread));
  // A call that adds two polygons counts once: 3 * 8 * 500 = 12000 calls, although 8000 added
  // entries are kept.
  EXPECT_EQ(callback.GetNbCalls(), 3 * threads * perThread);
  // The base listener does nothing, whatever it is told.
  KIVDUXBSPVisuCallback silent;
  std::vector<KIVDUXBSPPolygon*> none;
  silent.OnPolygonsRemoved(none);
  EXPECT_EQ(silent.GetCallbackStatus(), 0);
}
