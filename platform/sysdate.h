// DOS's Get System Date: today's local date.
#pragma once

namespace platform {

struct SystemDate {
  int year = 1980;
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int weekday = 2;  // 0 to 6, 0 is Sunday
};

SystemDate GetSystemDate();

}  // namespace platform
