// The help file's context numbers of the dialogs, where each dialog's help button opens the help
// file, and that button's id.
#pragma once

#include <cstdint>

namespace common {

// Every dialog's help button has this id.
inline constexpr int kHelpButton = 9;

inline constexpr uint32_t kHelpMainDialog = 5376;
inline constexpr uint32_t kHelpDirectDrawDialog = 4608;
inline constexpr uint32_t kHelpMpegDialog = 4864;
inline constexpr uint32_t kHelpBenchmarkDialog = 4096;
inline constexpr uint32_t kHelpOptionsDialog = 5120;

}  // namespace common
