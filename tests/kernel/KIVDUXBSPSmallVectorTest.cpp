#include "KIVDUXBSPSmallVector.h"

#include <gtest/gtest.h>
#include <cstdint>

namespace {

// An item of the vector itself, appended or assigned while the heap buffer grows: the
// old buffer is freed by the growth, so the value must be read before it.
TEST(SmallVectorTest, OwnItemSurvivesTheGrowth) {
  KIVDUXBSPSmallVector<uint64_t, 2> items;
  for (uint64_t k = 0; k < 4; ++k) items.push_back(1000 + k);  // on the heap, full
  for (int round = 0; round < 3; ++round) {
    const size_t size = items.size();
    items.push_back(items[0]);
    ASSERT_EQ(items.size(), size + 1);
    EXPECT_EQ(items[size], 1000u);
    while (items.size() < 2 * size) items.push_back(7);  // full again
  }
  const uint64_t first = items[0];
  items.assign(4 * items.size(), items[0]);
  for (uint64_t item : items) EXPECT_EQ(item, first);
}

}  // namespace
