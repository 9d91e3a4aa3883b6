/*
 * Reads today's date in the local time zone, or returns 1970-01-01 when conversion fails.
 */
#include "platform/local_time.h"

#include <ctime>

namespace platform {

LocalDate Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return LocalDate{};
  return LocalDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace platform
