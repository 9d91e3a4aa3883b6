// The calendar date of the machine's local time zone.
#pragma once

namespace platform {

struct LocalDate {
  int year = 1970;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
};

// Today in the local time zone (TZ, else the system's).
LocalDate Today();

}  // namespace platform
