// A shipped adapter profile with modelled timing, for runs of the program whose figures must be
// the same in every run: the copy NAMEMOD.INI in the machine's system directory has "Mode=real"
// changed to "Mode=modelled", and VIDPROBE_ADAPTER names it (the caller unsets it afterwards).
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "support/temp_dir.h"

namespace testsupport {

inline void UseModelledProfile(const TempMachineRoot& root, const std::string& name) {
  const std::string shipped =
      ReadFile(std::string(VIDPROBE_PROGRAM_DIR) + "/machine/WINDOWS/SYSTEM/" + name + ".INI");
  std::string modelled;
  int changed = 0;
  for (std::string line : SplitLines(shipped)) {
    const bool cr = line.ends_with('\r');
    if (line == (cr ? "Mode=real\r" : "Mode=real")) {
      line = cr ? "Mode=modelled\r" : "Mode=modelled";
      ++changed;
    }
    modelled += line + "\n";
  }
  ASSERT_EQ(changed, 1) << name << ".INI should have one line Mode=real";
  WriteFile(root.system() + "/" + name + "MOD.INI", modelled);
  setenv("VIDPROBE_ADAPTER", (name + "MOD").c_str(), 1);
}

}  // namespace testsupport
