// Provisioning a machine root under faults: killed at any moment, a full disk, several programs
// starting at once, roots an older version left with files cut short.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/crash_trial.h"
#include "support/read_only_mount.h"
#include "support/scratch_mount.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// A template as the installed one is laid out, with a module large enough to take several
// writes to copy.
class Template {
 public:
  Template() {
    std::string module(300 * 1024, '\0');
    for (size_t i = 0; i < module.size(); ++i) module[i] = static_cast<char>((i * 131) >> 3);
    files_ = {
        {"WINDOWS/SYSTEM.INI", "[mci]\r\nmpegvideo=VOVOZOZU.DRV\r\n[display]\r\nprofile=TAVO\r\n"},
        {"WINDOWS/SYSTEM/DDRAW.DLL", module},
        {"WINDOWS/SYSTEM/TAVO.INI", "[Display]\r\nWidth=1024\r\nHeight=768\r\n"},
    };
    for (const auto& [name, bytes] : files_) WriteFile(dir_.Join(name), bytes);
  }
  const std::string& path() const { return dir_.path(); }
  const std::vector<std::pair<std::string, std::string>>& files() const { return files_; }

 private:
  TempDir dir_;
  std::vector<std::pair<std::string, std::string>> files_;
};

// Every file of the root, beside the template's, that provisioning may leave: none.
std::vector<std::string> Leftovers(const std::string& root) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    if (name.front() == '.') names.push_back(fs::relative(entry.path(), root).string());
  }
  return names;
}

void ExpectComplete(const Template& templ, const std::string& root) {
  for (const auto& [name, bytes] : templ.files())
    EXPECT_TRUE(ReadFile(root + "/" + name) == bytes) << name << " differs from the template";
  EXPECT_EQ(Leftovers(root), std::vector<std::string>{});
}

// A first start killed at any moment leaves each file whole or absent, and the next start
// delivers what is missing.
TEST(Provisioning, AStartKilledAtAnyMomentIsCompletedByTheNext) {
  Template templ;
  int kills = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed before file operation " + std::to_string(k));
    TempDir base;
    const std::string root = base.Join("machine");
    testsupport::TrialEnd end = testsupport::RunKilledBeforeFileOperation(
        k, [&] { return platform::ProvisionMachineRoot(root, templ.path()).ok; });
    if (end == testsupport::TrialEnd::Untraceable) GTEST_SKIP() << "ptrace is not allowed here";
    for (const auto& [name, bytes] : templ.files()) {
      std::string target = root + "/" + name;
      EXPECT_TRUE(!fs::exists(target) || ReadFile(target) == bytes) << name << " is cut short";
    }
    if (end == testsupport::TrialEnd::Completed) {
      ExpectComplete(templ, root);
      break;
    }
    ASSERT_EQ(end, testsupport::TrialEnd::Killed);
    ++kills;
    ASSERT_LT(k, 400) << "provisioning never got through";
    platform::ProvisionResult next = platform::ProvisionMachineRoot(root, templ.path());
    ASSERT_TRUE(next.ok) << next.message;
    ExpectComplete(templ, root);
  }
  EXPECT_GT(kills, 10);
}

// A full disk stops provisioning with a message and leaves no file cut short; once there is
// room, the next start delivers everything.
TEST(Provisioning, AFullDiskLeavesNothingCutShort) {
  Template templ;
  TempDir base;
  const std::string root = base.Join("machine");
  fs::create_directory(root);
  testsupport::ScratchMount disk(root, "size=256k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  platform::ProvisionResult full = platform::ProvisionMachineRoot(root, templ.path());
  EXPECT_FALSE(full.ok);
  EXPECT_NE(full.message.find("DDRAW.DLL"), std::string::npos) << full.message;
  EXPECT_NE(full.message.find("No space left on device"), std::string::npos) << full.message;
  EXPECT_FALSE(fs::exists(root + "/WINDOWS/SYSTEM/DDRAW.DLL"));
  EXPECT_EQ(Leftovers(root), std::vector<std::string>{});

  ASSERT_EQ(umount2(root.c_str(), MNT_DETACH), 0);  // room again
  platform::ProvisionResult next = platform::ProvisionMachineRoot(root, templ.path());
  ASSERT_TRUE(next.ok) << next.message;
  ExpectComplete(templ, root);
}

// Programs started at once provision one after the other: none fails, and none finds a file
// half copied.
TEST(Provisioning, StartsAtOnceAllFindTheRootComplete) {
  Template templ;
  constexpr int kRounds = 5;
  constexpr int kStarts = 4;
  for (int round = 0; round < kRounds; ++round) {
    TempDir base;
    const std::string root = base.Join("machine");
    std::vector<pid_t> starts;
    for (int s = 0; s < kStarts; ++s) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        bool ok = platform::ProvisionMachineRoot(root, templ.path()).ok;
        for (const auto& [name, bytes] : templ.files())
          ok = ok && ReadFile(root + "/" + name) == bytes;
        _exit(ok ? 0 : 1);
      }
      starts.push_back(pid);
    }
    for (pid_t pid : starts) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    ExpectComplete(templ, root);
  }
}

// A root that cannot be written is used as it is when nothing is to be delivered, and named as
// the reason when something is.
TEST(Provisioning, AReadOnlyRootIsOnlyLookedAt) {
  Template templ;
  TempDir base;
  const std::string root = base.Join("machine");
  ASSERT_TRUE(platform::ProvisionMachineRoot(root, templ.path()).ok);
  {
    testsupport::ReadOnlyMount readOnly(root);
    if (!readOnly.mounted()) GTEST_SKIP() << "cannot mount read-only here";
    platform::ProvisionResult result = platform::ProvisionMachineRoot(root, templ.path());
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_FALSE(result.created);
  }
  fs::remove(root + "/PROVISIONED.LST");
  fs::remove(root + "/WINDOWS/SYSTEM/TAVO.INI");
  testsupport::ReadOnlyMount readOnly(root);
  platform::ProvisionResult result = platform::ProvisionMachineRoot(root, templ.path());
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.message.find("Read-only file system"), std::string::npos) << result.message;
}

// What an older version left: it copied in place, so a killed or starved first start could leave
// a file cut short, listed as delivered by a later start. Such a file is delivered again; the
// user's own changes stay, and so does a file the user removed.
TEST(Provisioning, FilesCutShortByAnOlderVersionAreDeliveredAgain) {
  Template templ;
  const std::string& module = templ.files()[1].second;
  struct Case {
    const char* name;
    std::string manifest;  // as the root holds it; "-": none
    std::string module;    // what the root holds as DDRAW.DLL; "-": removed
    std::string systemIni;
    bool moduleDelivered;
  };
  const std::string oldManifest = "WINDOWS/SYSTEM.INI\nWINDOWS/SYSTEM/DDRAW.DLL\n";
  const std::string newManifest = "#complete\n" + oldManifest;
  const Case cases[] = {
      {"listed by an older version", oldManifest, module.substr(0, 57344), "[mci]\r\n", true},
      {"no manifest yet", "-", module.substr(0, 4096), "[mci]\r\n", true},
      {"empty", oldManifest, "", "[mci]\r\n", true},
      {"not a page boundary", oldManifest, module.substr(0, 5000), "[mci]\r\n", false},
      {"another version", oldManifest, std::string(8192, 'u'), "[mci]\r\n", false},
      {"removed", oldManifest, "-", "[mci]\r\n", false},
      {"listed by this version", newManifest, module.substr(0, 4096), "[mci]\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    if (c.manifest != "-") WriteFile(root.Join("PROVISIONED.LST"), c.manifest);
    if (c.module != "-") WriteFile(root.Join("WINDOWS/SYSTEM/DDRAW.DLL"), c.module);
    WriteFile(root.Join("WINDOWS/SYSTEM.INI"), c.systemIni);
    platform::ProvisionResult result = platform::ProvisionMachineRoot(root.path(), templ.path());
    ASSERT_TRUE(result.ok) << result.message;
    const std::string dll = root.Join("WINDOWS/SYSTEM/DDRAW.DLL");
    if (c.moduleDelivered) {
      EXPECT_TRUE(ReadFile(dll) == module);
    } else if (c.module == "-") {
      EXPECT_FALSE(fs::exists(dll));
    } else {
      EXPECT_TRUE(ReadFile(dll) == c.module);
    }
    EXPECT_EQ(ReadFile(root.Join("WINDOWS/SYSTEM.INI")), c.systemIni);  // the user's, short or not
    EXPECT_TRUE(ReadFile(root.Join("PROVISIONED.LST")).starts_with("#complete\n"));
    // What is delivered now is trusted: a second start changes nothing.
    std::string before = ReadFile(dll);
    ASSERT_TRUE(platform::ProvisionMachineRoot(root.path(), templ.path()).ok);
    EXPECT_TRUE(ReadFile(dll) == before);
  }
}

}  // namespace
