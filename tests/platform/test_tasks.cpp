// Tasks handed to the user-interface thread by other threads: they run there, in the order they
// were posted, and waiting for them ends when the work that posts them has ended.
#include "platform/tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace tasks = platform::tasks;

TEST(Tasks, WorkersPostAndTheCallingThreadRunsThemInOrder) {
  std::atomic<int> wakeUps{0};
  static std::atomic<int>* counter = nullptr;
  counter = &wakeUps;
  tasks::SetWakeUp([] { ++*counter; });
  const std::thread::id self = std::this_thread::get_id();
  std::vector<int> ran;
  bool allHere = true;
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 2; ++worker) {
    workers.emplace_back([&, worker] {
      for (int i = 0; i < 100; ++i) {
        tasks::Post([&, worker, i] {
          allHere = allHere && std::this_thread::get_id() == self;
          ran.push_back(worker * 1000 + i);
        });
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  tasks::SetWakeUp(nullptr);
  EXPECT_EQ(wakeUps.load(), 200);
  EXPECT_TRUE(tasks::HasQueued());
  EXPECT_TRUE(tasks::RunQueued());
  EXPECT_FALSE(tasks::HasQueued());
  EXPECT_FALSE(tasks::RunQueued());
  EXPECT_TRUE(allHere);
  ASSERT_EQ(ran.size(), 200u);
  // Each worker's tasks keep their order.
  int last[2] = {-1, -1};
  for (int id : ran) {
    EXPECT_GT(id % 1000, last[id / 1000]);
    last[id / 1000] = id % 1000;
  }
}

// A task posted by a task runs in the same turn; one that throws is dropped and the rest run.
TEST(Tasks, TasksPostedByTasksRunAndAThrowingTaskIsDropped) {
  std::vector<int> ran;
  tasks::Post([&] {
    ran.push_back(1);
    tasks::Post([&] { ran.push_back(3); });
  });
  tasks::Post([] { throw 1; });
  tasks::Post([&] { ran.push_back(2); });
  tasks::RunQueued();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// Waiting returns as soon as a task comes, or when the last source ends without posting, and
// gives up after its time without either.
TEST(Tasks, WaitingEndsWithATaskOrTheLastSource) {
  EXPECT_FALSE(tasks::WaitForTask(10s));  // no source: nothing will come
  tasks::BeginSource();
  EXPECT_EQ(tasks::ActiveSources(), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(tasks::WaitForTask(50ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  std::thread worker([] {
    std::this_thread::sleep_for(20ms);
    tasks::Post([] {});
    tasks::EndSource();
  });
  EXPECT_TRUE(tasks::WaitForTask(10s) || tasks::ActiveSources() == 0);
  worker.join();
  EXPECT_EQ(tasks::ActiveSources(), 0);
  EXPECT_TRUE(tasks::RunQueued());

  tasks::BeginSource();
  std::thread ending([] {
    std::this_thread::sleep_for(20ms);
    tasks::EndSource();
  });
  EXPECT_FALSE(tasks::WaitForTask(10s));
  ending.join();
  tasks::EndSource();  // one too many does not go below none
  EXPECT_EQ(tasks::ActiveSources(), 0);
}

}  // namespace
