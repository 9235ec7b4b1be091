#pragma once
#include <gtest/gtest.h>

// Base of the host tests: every counted host object made during a test must be gone at
// its end, and none destroyed more often than made.
class KIVDUXTestHostLeakCheck : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
};
