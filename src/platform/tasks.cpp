/*
 * Keeps one process-wide queue of tasks and a count of sources behind a mutex. Post appends, wakes
 * WaitForTask through the condition variable and calls the wake-up hook. RunQueued takes tasks one
 * at a time and runs each with the lock released.
 */
#include "platform/tasks.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform::tasks {
namespace {

struct State {
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::function<void()>> queue;
  int sources = 0;
  std::atomic<void (*)()> wakeUp{nullptr};
};

State& S() {
  static State* state = new State;  // outlives workers that post while the process ends
  return *state;
}

}  // namespace

bool Post(std::function<void()> task) {
  State& s = S();
  try {
    std::lock_guard<std::mutex> guard(s.lock);
    s.queue.push_back(std::move(task));
  } catch (...) {
    return false;
  }
  s.changed.notify_all();
  // Loaded once into a local so a concurrent SetWakeUp(nullptr) cannot clear it between the test
  // and the call.
  if (auto wakeUp = s.wakeUp.load()) wakeUp();
  return true;
}

bool RunQueued() {
  State& s = S();
  bool ran = false;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      if (s.queue.empty()) return ran;
      task = std::move(s.queue.front());
      s.queue.pop_front();
    }
    ran = true;
    try {
      // The lock is not held here, so a task may call Post; what it queues is taken by a later
      // turn of the loop. An empty function is skipped.
      if (task) task();
    } catch (...) {
      // A failing task is dropped; the others still run.
    }
  }
}

bool HasQueued() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return !s.queue.empty();
}

void BeginSource() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  ++s.sources;
}

void EndSource() {
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    // An EndSource without a matching BeginSource leaves the count at 0.
    if (s.sources > 0) --s.sources;
  }
  s.changed.notify_all();
}

int ActiveSources() {
  State& s = S();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.sources;
}

bool WaitForTask(std::chrono::milliseconds timeout) {
  State& s = S();
  std::unique_lock<std::mutex> guard(s.lock);
  s.changed.wait_for(guard, timeout, [&] { return !s.queue.empty() || s.sources == 0; });
  // Answers from the queue, not from why the wait ended. A timeout, the last source ending, or no
  // source at entry all give false when the queue is empty.
  return !s.queue.empty();
}

void SetWakeUp(void (*wakeUp)()) {
  S().wakeUp.store(wakeUp);
}

}  // namespace platform::tasks
