// Work handed to the user-interface thread from any thread. A worker (a playing MPEG device's
// decoder) must not touch dialogs or call the program: it posts a task, which the message loop
// runs in order with the dialogs' posted messages (ui::RunPostedMessages).
//
// Everything here may be called from any thread; nothing throws.
#pragma once

#include <chrono>
#include <functional>

namespace platform::tasks {

// Queues a task for the user-interface thread. False when it could not be queued (no memory).
bool Post(std::function<void()> task);

// Runs the tasks queued so far on the calling (user-interface) thread, oldest first; tasks that
// they queue run too. A task that throws is dropped. True when any ran.
bool RunQueued();
bool HasQueued();

// A source of later tasks: work under way on another thread that will post when it ends (a
// device playing a file). Waiting for the program's queue to become empty (a script's "wait")
// also waits for the sources to end.
void BeginSource();
void EndSource();
int ActiveSources();

// Blocks until a task is queued or no source is active, at most timeout. True when a task is
// queued.
bool WaitForTask(std::chrono::milliseconds timeout);

// Called (on the posting thread) each time a task is queued, so that a backend's event loop
// wakes up and runs them; nullptr to stop. The function must be safe to call from any thread.
void SetWakeUp(void (*wakeUp)());

}  // namespace platform::tasks
