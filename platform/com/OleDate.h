// OLE Automation dates (VT_DATE: days since 1899-12-30, the fraction the time of day), their
// calendar form, and the text forms of dates in the user's short-date format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/CivilCalendar.h"  // the days that variant dates count
#include "platform/win32/WinTypes.h"

// Flags of VarDateFromStr / VarBstrFromDate.
#define VAR_TIMEVALUEONLY 0x00000001
#define VAR_DATEVALUEONLY 0x00000002
#define VAR_VALIDDATE 0x00000004
#define VAR_CALENDAR_HIJRI 0x00000008
#define VAR_LOCALBOOL 0x00000010
#define VAR_FORMAT_NOSUBSTITUTE 0x00000020
#define VAR_FOURDIGITYEARS 0x00000040

// Flags of GetDateFormatW.
#define DATE_SHORTDATE 0x00000001
#define DATE_LONGDATE 0x00000002

// The calendar date and time of a variant date, to the nearest second (wMilliseconds 0).
// FALSE outside the years 100 to 9999.
STDAPI_(INT) VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME lpSystemTime);
// The variant date of a calendar date and time (milliseconds are ignored). Years 0 to 29 are taken
// as 2000 to 2029 and 30 to 99 as 1930 to 1999. FALSE for an invalid date or time.
STDAPI_(INT) SystemTimeToVariantTime(LPSYSTEMTIME lpSystemTime, DOUBLE* pvtime);

// Text to date: ISO "yyyy-mm-dd" (optionally followed by "T" or a blank and a time), or day, month
// and year separated by "/", "-" or "." in the order of the short-date format, and/or a time
// "h:mm[:ss]" with an optional "AM"/"PM". DISP_E_TYPEMISMATCH when the text is no date.
STDAPI VarDateFromStr(LPCOLESTR strIn, LCID lcid, ULONG dwFlags, DATE* pdateOut);
// Date to text: the short date, then a blank and the time "HH:mm:ss" when it is not midnight; only
// the time when the date part is 1899-12-30.
STDAPI VarBstrFromDate(DATE dateIn, LCID lcid, ULONG dwFlags, BSTR* pbstrOut);

// Formats a date (the current date when lpDate is null) with a picture ("d", "dd", "ddd", "dddd",
// "M" ... "MMMM", "y", "yy", "yyyy", "g", text in single quotes) or, with a null picture, with
// the user's short-date format (DATE_SHORTDATE) or long-date format (DATE_LONGDATE). English names.
// Returns the characters written including the terminator (the size needed when cchDate is 0),
// 0 on failure.
STDAPI_(int) GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr,
                            int cchDate);
#define GetDateFormat GetDateFormatW

namespace platform {
// The user's short-date picture. The default is the invariant locale's "MM/dd/yyyy"; tests and
// configuration may set another one (e.g. "dd.MM.yyyy"); an empty text restores the default.
PLATFORM_API std::wstring GetShortDateFormat();
PLATFORM_API void SetShortDateFormat(std::wstring_view picture);
// The long-date picture: the invariant locale's "dddd, dd MMMM yyyy".
PLATFORM_API std::wstring GetLongDateFormat();
// A calendar date formatted with a date picture (as GetDateFormatW).
PLATFORM_API std::wstring FormatDatePicture(const SYSTEMTIME& st, std::wstring_view picture);
}  // namespace platform
