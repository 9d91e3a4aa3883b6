// Vidprobe: settles the machine root and the configuration file and says what it found.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/config_file.h"
#include "app/settings.h"
#include "app/startup_config.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

constexpr uint16_t kProductName = 138;
constexpr uint16_t kVersionName = 171;
constexpr uint16_t kCompanyName = 172;

void PrintUsage() {
  std::printf(
      "Usage: vidprobe [--help]\n"
      "\n"
      "Settles the machine root (VIDPROBE_ROOT, or $XDG_DATA_HOME/vidprobe/machine) and the\n"
      "configuration file, provisioning a new machine root from the installed files, and prints\n"
      "what it found.\n");
}

void Line(const char* label, const std::string& value) {
  std::printf("%-22s %s\n", label, platform::AnsiToUtf8(value).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage();
      return 0;
    }
  }

  namespace res = platform::resources;
  const std::string root = platform::MachineRoot();
  platform::ProvisionResult provision = platform::ProvisionMachineRoot();
  if (!provision.ok) {
    std::fprintf(stderr, "vidprobe: cannot set up the machine root %s: %s\n",
                 platform::AnsiToUtf8(root).c_str(), provision.message.c_str());
    return 1;
  }
  if (platform::registry::CreateDatabase() != platform::registry::kErrorSuccess) {
    std::fprintf(stderr, "vidprobe: cannot open the registry %s\n",
                 platform::OsPath(platform::RegistryFile()).c_str());
    return 1;
  }

  app::InitSettingsKey(res::LoadString(kCompanyName, 80), res::LoadString(kProductName, 80),
                       res::LoadString(kVersionName, 80));
  app::FindConfigFile();
  const std::string found = app::ConfigFilePath();
  const bool existed = platform::files::Exists(found);
  app::EnsureWritableConfigFile();

  std::printf("%s\n", platform::AnsiToUtf8(res::LoadString(1404, 80)).c_str());
  Line("Machine root:", root + (provision.created ? " (provisioned from " +
                                                        platform::MachineTemplateDirectory() + ")"
                                                  : ""));
  Line("Windows directory:", platform::WindowsDirectory());
  Line("System directory:", platform::SystemDirectory());
  Line("Registry:", platform::RegistryFile());
  Line("Settings key:", "HKEY_LOCAL_MACHINE\\" + app::SettingsKeyPath(""));
  const std::string& config = app::ConfigFilePath();
  std::string note;
  if (config != found) {
    note = " (copied from " + found + ", which cannot be written)";
  } else if (!existed) {
    note = " (there was none: a new, empty one was made)";
  }
  Line("Configuration file:", config + note);
  Line("Program directory:", platform::ProgramDirectory());
  Line("Language:", res::CurrentLanguage() == res::Language::German ? "German" : "English");
  platform::registry::CloseDatabase();
  return 0;
}
