// The proleptic Gregorian calendar, counted in days from 1899-12-30 (day 0 of a variant date's
// whole part); 1970-01-01, the start of Unix time, is day kUnixEpochDay.
#pragma once

#include <cstdint>

#include "platform/win32/WinTypes.h"

namespace platform {

inline constexpr int64_t kUnixEpochDay = 25569;

// The day of a date (month 1..12, day 1..31), and the date of a day.
PLATFORM_API int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
PLATFORM_API void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);
// 0 for Sunday .. 6 for Saturday, as SYSTEMTIME counts them.
PLATFORM_API unsigned DayOfWeek(int64_t days);
PLATFORM_API bool IsLeapYear(int64_t year);
// The number of days of a month (1..12) of a year.
PLATFORM_API unsigned DaysInMonth(int64_t year, unsigned month);

}  // namespace platform
