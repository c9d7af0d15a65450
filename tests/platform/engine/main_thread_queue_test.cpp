/*
 * Checks the order and the limits of a queue that many threads fill and one thread empties. Pushes
 * from one producer stay in sequence, a push that follows another across threads is taken after
 * it, and a batch pushed under one lock stays together. A queue with a limit refuses what exceeds
 * it, counts the refusals and logs one line per overflow, a state that taking its items resets.
 */
#include "engine/main_thread_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "support/log_recorder.h"

namespace {

using engine::MainThreadQueue;

// (producer, its n-th push)
using Item = std::pair<int, int>;

TEST(MainThreadQueue, KeepsEveryProducersOrderAndLosesNothingWhileTakenConcurrently) {
  constexpr int PRODUCERS = 5;  // more than one per share for some
  constexpr int PUSHES = 20000;
  MainThreadQueue<Item> queue("test items", PUSHES);
  std::vector<std::thread> producers;
  for (int p = 0; p < PRODUCERS; ++p) {
    producers.emplace_back([&queue, p] {
      for (int n = 0; n < PUSHES; ++n) ASSERT_TRUE(queue.Push({p, n}));
    });
  }
  // A producer not seen before gets 0 from operator[], which is also the number of its first push.
  // A lost, repeated or reordered item then shows up as a mismatch.
  std::map<int, int> next;  // producer -> the push expected next
  int taken = 0;
  std::vector<Item> batch;
  while (taken < PRODUCERS * PUSHES) {
    // The size of the batch is added to the total below, so TakeAll has to replace the old
    // contents; items left from the last round would be counted twice.
    queue.TakeAll(batch);
    for (const auto& [producer, n] : batch) {
      ASSERT_EQ(n, next[producer]) << "producer " << producer;
      ++next[producer];
    }
    taken += static_cast<int>(batch.size());
  }
  for (auto& producer : producers) producer.join();
  EXPECT_EQ(queue.Size(), 0u);
  EXPECT_EQ(queue.Refused(), 0u);
}

// A push that happens after another, on whichever thread, is taken after it.
TEST(MainThreadQueue, PushesInAChainAcrossThreadsAreTakenInChainOrder) {
  MainThreadQueue<int> queue("chain");
  constexpr int THREADS = 12;  // spread over every share, some shared
  constexpr int ROUNDS = 25;
  std::atomic<int> turn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < ROUNDS; ++round) {
        // Gives each number from 0 to 299 to exactly one thread: thread 3 in round 2 waits for 2 *
        // 12 + 3 = 27.
        const int mine = round * THREADS + t;
        while (turn.load(std::memory_order_acquire) != mine) std::this_thread::yield();
        queue.Push(mine);
        // The release store pairs with the acquire load in the wait, so this push happens before
        // the next thread's push. Without that pairing the chain would promise no order.
        turn.store(mine + 1, std::memory_order_release);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  const std::vector<int> taken = queue.TakeAll();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(THREADS * ROUNDS));
  for (int i = 0; i < THREADS * ROUNDS; ++i) ASSERT_EQ(taken[i], i);
}

TEST(MainThreadQueue, ABatchLandsInOnePieceBetweenOtherThreadsPushes) {
  MainThreadQueue<Item> queue("batches");
  constexpr int BATCHES = 2000;
  constexpr int BATCH = 3;
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p) {
    producers.emplace_back([&queue, p] {
      for (int b = 0; b < BATCHES; ++b) {
        queue.PushLocked([&](auto& push) {
          // Batch 4 pushes 12, 13 and 14 within one PushLocked call, so another producer's item
          // may land before or after them but not between.
          for (int i = 0; i < BATCH; ++i) push({p, b * BATCH + i});
        });
      }
    });
  }
  for (auto& producer : producers) producer.join();
  const std::vector<Item> taken = queue.TakeAll();
  ASSERT_EQ(taken.size(), static_cast<std::size_t>(3 * BATCHES * BATCH));
  // Whole batches put a batch start at each multiple of 3 among the 18000 items. A split batch
  // would change the producer or break the run of numbers.
  for (std::size_t i = 0; i < taken.size(); i += BATCH) {
    for (int k = 1; k < BATCH; ++k) {
      ASSERT_EQ(taken[i + k].first, taken[i].first) << "at " << i;
      ASSERT_EQ(taken[i + k].second, taken[i].second + k) << "at " << i;
    }
  }
}

TEST(MainThreadQueue, AFullQueueRefusesWithOneLineNamingItselfUntilTaken) {
  engine::Log::SetConsoleOutput(false);
  testsupport::LogRecorder log;
  MainThreadQueue<int> queue("socket events", 2);
  EXPECT_TRUE(queue.Push(1));
  EXPECT_TRUE(queue.Push(2));
  EXPECT_FALSE(queue.Push(3));
  EXPECT_FALSE(queue.Push(4));
  EXPECT_EQ(queue.Refused(), 2u);
  EXPECT_EQ(log.Count("main-thread queue \"socket events\" is full"), 1u);

  // Taking the accepted items makes room and also lets the next overflow log again.
  EXPECT_EQ(queue.TakeAll(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(queue.Push(5));
  EXPECT_TRUE(queue.Push(6));
  EXPECT_FALSE(queue.Push(7));
  EXPECT_EQ(log.Count("main-thread queue \"socket events\" is full"), 2u) << "a new overflow is said again";
  queue.Clear();
  EXPECT_EQ(queue.Size(), 0u);
  // TakeAll made the count 1 and Clear makes it 2, so clearing a filled queue counts as a take.
  EXPECT_EQ(queue.TakeCount(), 2u);
  EXPECT_TRUE(queue.TakeAll().empty());
  EXPECT_EQ(queue.TakeCount(), 2u) << "an empty queue is not taken";
}

}  // namespace
