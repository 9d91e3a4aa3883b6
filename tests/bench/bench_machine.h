// What the Benchmark dialog's tests share: a temporary machine on the board maker's adapter with
// modelled timing, TM_VXD.VXD, a small configuration file, test pictures and two frames a
// measurement; and the report's parts, with the frame times masked, to compare runs with.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/config_file.h"
#include "common/settings.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "support/adapter_machine.h"
#include "support/temp_dir.h"

namespace benchtest {

// Three types the board maker's adapter creates, in this order in the combo box; one of them
// selected for the benchmark; one test mode selected, one more known.
inline constexpr char kTypes[] =
    "[TESTFILENAMES]\r\nOVL_YUY2=YUY2.DAT\r\nOFF_5R6G5B=RGB565.DAT\r\nPRI_5R6G5B=RGB565.DAT\r\n"
    "[TESTFILEDESCRIPTIONS]\r\nOVL_YUY2=Overlay YUY2\r\nOFF_5R6G5B=Offscreen 565\r\n"
    "PRI_5R6G5B=Primary 565\r\n";
inline constexpr char kModes[] =
    "[TESTMODES]\r\nNUMBERS=1\r\nMODE_1=352 x 288\r\n"
    "[NOTESTMODES]\r\nNUMBERS=1\r\nMODE_1=640 x 480\r\n";
inline constexpr char kYuy2Selected[] =
    "[TESTFILES]\r\nOVL_YUY2=YUY2.DAT\r\n"
    "[NOTESTFILES]\r\nOFF_5R6G5B=RGB565.DAT\r\nPRI_5R6G5B=RGB565.DAT\r\n";

inline std::string Config(const std::string& selection = kYuy2Selected) {
  return kTypes + selection + kModes;
}

// The report's parts with plain line ends, as the headless dump and the Qt widget show them.
inline constexpr char kRule[] = "==============================================================\n";
inline constexpr char kDashes[] =
    "--------------------------------------------------------------\n";
inline constexpr char kOverlay[] = "Overlay, 16 bit, YUY2";
inline constexpr char kOffscreen[] = "Offscreen, 16 bit, RGB, RRRRRGGGGGGBBBBB";
inline constexpr char kPrimary[] = "Primary, 16 bit, RGB, RRRRRGGGGGGBBBBB";
inline constexpr char kUserBreak[] = "User break.\n";

// CR LF as plain line breaks.
inline std::string PlainLines(const std::string& text) {
  return std::regex_replace(text, std::regex("\r\n"), "\n");
}

// The frame time and the processor's shares of every measurement replaced by placeholders.
inline std::string Masked(const std::string& text) {
  static const std::regex frameTime(R"(\d+\.\d\d msec, >?\d+ frames/sec\.)");
  static const std::regex share(R"((frames/sec\.: )>?\d+%)");
  return std::regex_replace(std::regex_replace(text, frameTime, "<time>"), share, "$1<n>%");
}

inline std::string Measurement(const std::string& line, const std::string& filter) {
  return line + "<time>" + filter +
         "\n    CPU usage for 25 frames/sec.: <n>%, for 30 frames/sec.: <n>%\n";
}

// The start of a type's block: its head and the memory test.
inline std::string BlockHead(const std::string& head) {
  return head + "\n" + kDashes + "Video memory is not fragmented.\n\n";
}

// The block of one type in a run on the board maker's adapter: its head, the memory test, and at
// each mode the plain and the overlapped draw with each of the driver's filters; a primary only
// plain, without filters.
inline std::string Block(const std::string& head, const std::vector<std::string>& modes) {
  std::string text = BlockHead(head);
  for (const std::string& mode : modes) {
    if (head == kPrimary) {
      text += Measurement("Testmode " + mode + " : ", "");
      continue;
    }
    for (const std::string& line :
         {"Testmode " + mode + " : ", "Testmode " + mode + " (Overlapped): "}) {
      for (const char* filter : {"", ", (X filter)", ", (Y filter)", ", (X and Y filter)"})
        text += Measurement(line, filter);
      text += "\n";
    }
  }
  return text + kRule + "\n";
}

// The measurements of a type other than a primary at one mode on the board maker's adapter.
inline constexpr int kMeasurementsPerMode = 8;

// The machine root with DDRAW.DLL and the adapter profiles (MODELLED.INI: the board maker's,
// GENERICM.INI: the generic one, both with modelled timing), TM_VXD.VXD, the registry, the
// configuration file and the picture folder, for the lifetime of the object.
class BenchMachine {
 public:
  BenchMachine() {
    machine_.WriteVariant("MODELLED.INI", "TAVO.INI", "Mode=real", "Mode=modelled");
    machine_.WriteVariant("GENERICM.INI", "GENERIC.INI", "Mode=real", "Mode=modelled");
    machine_.Select("MODELLED.INI");
    std::filesystem::copy_file(VIDPROBE_VXD_MODULE, machine_.system() + "/TM_VXD.VXD");
    platform::resources::OverrideLanguage(platform::resources::Language::English);
    common::InitSettingsKey("TAVO", "Vidprobe", "2");
    EXPECT_EQ(platform::registry::CreateDatabase(), platform::registry::kErrorSuccess);
    config_ = machine_.root().windows() + "/VIDPROBE.INI";
    testsupport::WriteFile(config_, Config());
    common::SetConfigFilePath(config_);
    testsupport::WriteFile(pictures_.Join("YUY2.DAT"), std::string(352 * 288 * 2, 'y'));
    testsupport::WriteFile(pictures_.Join("RGB565.DAT"), std::string(352 * 288 * 2, 'r'));
    common::SetSettingString("OPTIONS", "TESTFILEPATH", pictures_.path());
    common::SetSettingInt("BENCHMARK", "NMBTESTDRAWS", 2);
  }
  ~BenchMachine() {
    platform::registry::CloseDatabase();
    platform::resources::OverrideLanguage(std::nullopt);
    common::SetConfigFilePath(std::string());
  }
  BenchMachine(const BenchMachine&) = delete;
  BenchMachine& operator=(const BenchMachine&) = delete;

  testsupport::AdapterMachine& adapter() { return machine_; }
  const std::string& config() const { return config_; }
  const testsupport::TempDir& pictures() const { return pictures_; }

 private:
  testsupport::AdapterMachine machine_{VIDPROBE_ADAPTER_PROFILES, VIDPROBE_DDRAW_MODULE};
  testsupport::TempDir pictures_;
  std::string config_;
};

}  // namespace benchtest
