/*
 * Compares the live host-object counts with zero around a test; the fatal ASSERT_EQ in SetUp keeps
 * the test body from running on leftovers.
 */
#include "KIVDUXTestHostLeakCheck.h"
#include "KIVDUXLiveObjectCounter.h"

void KIVDUXTestHostLeakCheck::SetUp() {
  ASSERT_EQ(KIVDUXLiveObjectCounter::GetTotalLive(), 0) << "live before the test: " << KIVDUXLiveObjectCounter::DescribeNonZero();
}

void KIVDUXTestHostLeakCheck::TearDown() {
  EXPECT_EQ(KIVDUXLiveObjectCounter::DescribeNonZero(), "") << "host objects leaked (positive) or released twice (negative)";
}
