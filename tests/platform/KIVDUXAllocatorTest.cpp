#include "KIVDUXAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {
struct Block {
  unsigned char* memory;
  size_t size;
  unsigned char tag;
};

bool Intact(const Block& block) {
  for (size_t i = 0; i < block.size; ++i)
    if (block.memory[i] != block.tag) return false;
  return true;
}
}  // namespace

// Blocks of every size class (empty ones and those beyond the kept sizes too) are made on
// one thread and freed on another, by threads that end while they still hold freed
// blocks: no block may be handed out twice while alive, which would show as one block's
// bytes overwritten by another's tag, and every block is aligned as the containers need.
TEST(KIVDUXAllocator, BlocksFreedOnOtherThreadsAreNeverHandedOutTwice) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 3;
  std::mutex mutex;
  std::vector<Block> passed;  // made by one thread, freed by the next that takes them
  std::atomic<int> damaged{0};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t, round] {
        std::mt19937 random(static_cast<unsigned>(1000 * round + t));
        std::uniform_int_distribution<size_t> sizes(0, 700);
        std::vector<Block> live;
        for (int i = 0; i < 20000; ++i) {
          if (live.empty() || random() % 3 != 0) {
            Block block{nullptr, sizes(random), static_cast<unsigned char>(random())};
            block.memory = static_cast<unsigned char*>(KIVDUXAllocate(block.size));
            ASSERT_NE(block.memory, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(block.memory) % 16, 0u) << block.size;
            std::memset(block.memory, block.tag, block.size);
            live.push_back(block);
            continue;
          }
          const size_t k = random() % live.size();
          Block block = live[k];
          live[k] = live.back();
          live.pop_back();
          if (random() % 2 == 0) {
            std::lock_guard<std::mutex> lock(mutex);
            passed.push_back(block);  // another thread frees it
            continue;
          }
          if (!Intact(block)) ++damaged;
          KIVDUXDeallocate(block.memory, block.size);
        }
        // Some of the other threads' blocks are freed here, the rest by the next round.
        std::vector<Block> taken;
        {
          std::lock_guard<std::mutex> lock(mutex);
          const size_t n = passed.size() / 2;
          taken.assign(passed.end() - static_cast<std::ptrdiff_t>(n), passed.end());
          passed.resize(passed.size() - n);
        }
        for (const Block& block : taken) {
          if (!Intact(block)) ++damaged;
          KIVDUXDeallocate(block.memory, block.size);
        }
        for (const Block& block : live) {
          if (!Intact(block)) ++damaged;
          KIVDUXDeallocate(block.memory, block.size);
        }
      });
    for (std::thread& thread : threads) thread.join();
  }
  for (const Block& block : passed) {
    if (!Intact(block)) ++damaged;
    KIVDUXDeallocate(block.memory, block.size);
  }
  EXPECT_EQ(damaged.load(), 0);
}
