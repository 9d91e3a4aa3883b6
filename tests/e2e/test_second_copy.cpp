// A second start of the program with windows on a machine root where one already runs: it hands
// over to the running copy and says so on standard error. Both copies run off screen
// (QT_QPA_PLATFORM=offscreen); the test stops the first copy itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

// Long enough for a start of the sanitised program on a busy machine; only a fault waits this long.
constexpr auto kPatience = std::chrono::seconds(120);
constexpr auto kPoll = std::chrono::milliseconds(50);

// The program started in the background, its output into files; stopped (SIGTERM) when it is
// still running at the end.
class Started {
 public:
  Started(const std::string& out, const std::string& err) : out_(out), err_(err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = VIDPROBE_COMMAND;
    char* argv[] = {program.data(), nullptr};
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Started() {
    if (Running()) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }

  bool Running() {
    if (pid_ <= 0 || status_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
  }
  // The exit code once the program has ended by itself; none when it still runs after kPatience.
  std::optional<int> WaitForEnd() {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(kPoll);
    return status_;
  }
  std::string err() const { return testsupport::ReadFile(err_); }
  std::string out() const { return testsupport::ReadFile(out_); }

 private:
  std::string out_, err_;
  pid_t pid_ = 0;
  std::optional<int> status_;
};

// The first copy's socket (QLocalServer puts it into TMPDIR): it listens.
bool Listens(const std::string& tmp) {
  for (const auto& entry : std::filesystem::directory_iterator(tmp))
    if (entry.path().filename().string().starts_with("vidprobe-")) return true;
  return false;
}

TEST(SecondCopy, HandsOverToTheRunningCopyAndSaysSo) {
  testsupport::TempMachineRoot root;
  testsupport::TempDir tmp, logs;
  testsupport::ScopedEnv tmpVar("TMPDIR", tmp.path().c_str());
  testsupport::ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().c_str());

  Started first(logs.Join("first.out"), logs.Join("first.err"));
  ASSERT_TRUE(first.started());
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (first.Running() && !Listens(tmp.path()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(kPoll);
  ASSERT_TRUE(first.Running()) << "the first copy ended: " << first.err();
  ASSERT_TRUE(Listens(tmp.path())) << "the first copy does not listen";

  Started second(logs.Join("second.out"), logs.Join("second.err"));
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.WaitForEnd(), std::optional<int>(0)) << second.err();
  EXPECT_EQ(second.err(), "vidprobe: Vidprobe already runs on this machine root (" + root.path() +
                              "); its window has been brought to the front.\n");
  EXPECT_EQ(second.out(), "");
  // The first copy goes on running, with its windows.
  EXPECT_TRUE(first.Running()) << first.err();
}

}  // namespace
