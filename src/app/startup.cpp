/*
 * Prepares one launch: the machine root and registry database, the program's version read from its
 * own file, and the start-up steps that parse the switches, name the settings key, settle the
 * configuration file and then tell the decoder's driver its path.
 */
#include "app/startup.h"

#include <string>

#include "app/startup_config.h"
#include "app/switches.h"
#include "common/config_file.h"
#include "common/decoder_key.h"
#include "common/settings.h"
#include "platform/mci.h"
#include "platform/module.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/string_ids.h"
#include "platform/strings.h"

namespace app {
namespace {

// Publishes the configuration file for the decoder's driver and lets the driver see a short
// test start: "Testmode" is 1 around the probe of its MCI device and 0 afterwards, whether or
// not the device opened.
void HandshakeWithDecoder() {
  common::DecoderKey key;
  // Without the decoder's key the driver is not told the configuration path and no MCI probe is
  // made.
  if (!key.IsOpen()) return;
  key.SetConfigFile(common::ConfigFilePath());
  key.SetTestmode(true);
  // A zero return means the device opened; only then is the alias closed again, since a failed
  // open leaves nothing to close.
  if (platform::mci::SendString("open mpegvideo alias mympeg", nullptr, 0, 0) == 0)
    platform::mci::SendString("close mympeg", nullptr, 0, 0);
  key.SetTestmode(false);
}

}  // namespace

bool PrepareMachine(std::string* error) {
  platform::ProvisionResult provision = platform::ProvisionMachineRoot();
  if (!provision.ok) {
    *error = "cannot set up the machine root " + platform::MachineRoot() + ": " + provision.message;
    return false;
  }
  if (long rc = platform::registry::CreateDatabase(); rc != platform::registry::kErrorSuccess) {
    std::string reason = platform::registry::LastErrorText();
    // When the registry gives no text, the message names the numeric code instead.
    if (reason.empty()) reason = "error " + std::to_string(rc);
    *error = "cannot open the registry " + platform::RegistryFile() + ": " + reason;
    return false;
  }
  return true;
}

std::string ProgramVersionText() {
  platform::module::FixedFileInfo info;
  if (!platform::module::ReadFileVersion(platform::ProgramFile(), &info)) return {};
  return std::to_string(info.fileVersionMs >> 16) + "." +
         std::to_string(info.fileVersionMs & 0xFFFF) + "." +
         std::to_string(info.fileVersionLs >> 16) + "." +
         std::to_string(info.fileVersionLs & 0xFFFF);
}

void StartUp(std::string_view commandLine) {
  namespace res = platform::resources;
  std::string product = res::LoadString(strings::kProductName, 80);
  std::string version = res::LoadString(strings::kVersionName, 80);
  std::string company = res::LoadString(strings::kCompanyName, 80);
  ParseCommandLine(commandLine);
  // The settings key must be named before FindConfigFile, which reads INIFILE from it;
  // EnsureWritableConfigFile then checks the file found, and the handshake publishes the final
  // path.
  common::InitSettingsKey(company, product, version);
  FindConfigFile();
  EnsureWritableConfigFile();
  HandshakeWithDecoder();
}

}  // namespace app
