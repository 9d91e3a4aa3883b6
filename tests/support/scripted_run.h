// Running a piece of the program under the headless backend with a script, as the unattended mode
// does: what it printed. A script that does not parse, a script error or a failed run fails the
// calling test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/headless.h"
#include "platform/ui/script.h"

namespace testsupport {

inline std::string RunScripted(ui::HeadlessBackend& backend, std::ostringstream& out,
                               std::ostringstream& err, const std::string& script,
                               const std::function<void()>& program) {
  out.str("");
  err.str("");
  std::vector<ui::script::Action> actions;
  ui::script::ParseError error;
  EXPECT_TRUE(ui::script::ParseScript(script, &actions, &error)) << error.message;
  backend.SetScript(std::move(actions));
  const int code = backend.Run(program);
  EXPECT_EQ(code, 0) << err.str();
  EXPECT_EQ(err.str(), "");
  return out.str();
}

}  // namespace testsupport
