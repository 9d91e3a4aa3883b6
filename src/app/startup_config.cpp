#include "app/startup_config.h"

#include "common/config_file.h"
#include "common/path_ops.h"
#include "common/settings.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace app {

void FindConfigFile() {
  std::string path;
  common::GetSettingString(common::settings::kRoot, common::settings::kIniFile, &path,
                           common::kConfigPathBuffer, "");
  if (path.empty()) {
    path = platform::ProgramFile();
    common::ReplaceExtension(path, "INI");
    // The file beside the program is found whatever the letter case of its name.
    path = platform::ResolvePath(path);
  }
  common::SetConfigFilePath(std::move(path));
}

void EnsureWritableConfigFile() {
  const std::string current = common::ConfigFilePath();
  if (IsProfileWritable(current)) return;
  std::string target =
      common::JoinPath(platform::WindowsDirectory(),
                       std::string_view(current).substr(common::FileNamePart(current)));
  if (!CopyFileBlocks(target, current)) return;
  common::SetConfigFilePath(target);
  common::SetSettingString(common::settings::kRoot, common::settings::kIniFile, target);
}

int IsProfileWritable(std::string_view path) {
  // Asked without writing: a probe entry written and deleted again would replace the file (and
  // change its time stamp) at every start.
  return platform::profile::CanWrite(path) ? 1 : 0;
}

int CopyFileBlocks(std::string_view destination, std::string_view source) {
  using platform::files::File;
  File in;
  if (!in.Open(source, File::Mode::Read)) return 0;
  // A copy cut short never stands under the destination's name.
  File out;
  if (!out.Open(destination, File::Mode::Replace)) return 0;
  char block[2048];
  for (;;) {
    long n = in.Read(block, sizeof(block));
    if (n < 0) return 0;
    if (n == 0) break;
    if (!out.Write(block, static_cast<size_t>(n))) return 0;
  }
  return out.Close() ? 1 : 0;
}

}  // namespace app
