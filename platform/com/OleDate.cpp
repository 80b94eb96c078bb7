/*
 * Converts between automation dates (a double counting days from 30 December 1899), SYSTEMTIME and
 * text. Reading splits a leading date from the time after it, then MakeDate checks the ranges and
 * builds the number. Writing turns the number into a SYSTEMTIME and lets a picture string decide
 * the spelling. The short-date picture is shared state behind a mutex; it steers both the output
 * and the field order expected on input, so changing it can change what the same text means.
 */
#include "platform/com/OleDate.h"

#include <cmath>
#include <cwctype>
#include <mutex>

#include "platform/com/Bstr.h"
#include "platform/win32/TextCase.h"
#include "platform/win32/Time.h"

using platform::CivilFromDays;
using platform::DayOfWeek;
using platform::DaysFromCivil;
using platform::DaysInMonth;

namespace {

// Two-digit years fall between 1930 and 2029: 29 gives 2029, 30 gives 1930. From 100 on the year
// is taken as it is.
int ExpandYear(int y) {
  if (y < 30) return y + 2000;
  if (y < 100) return y + 1900;
  return y;
}

constexpr double kMinDate = -657434.0;  // 0100-01-01
constexpr double kMaxDate = 2958466.0;  // 10000-01-01 (exclusive)

// Before day zero the time is subtracted, because the fraction counts forward within the day
// whatever the sign: 06:00 on 29 December 1899 is -1.25, not -0.75.
bool MakeDate(int y, unsigned m, unsigned d, unsigned hh, unsigned mm, unsigned ss, double* out) {
  if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
  if (hh > 23 || mm > 59 || ss > 59) return false;
  double days = static_cast<double>(DaysFromCivil(y, m, d));
  double frac = (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
  *out = days < 0 ? days - frac : days + frac;
  return true;
}

std::mutex g_formatMutex;
std::wstring g_shortDate;  // empty: the default

const wchar_t* const kDayNames[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday", L"Thursday", L"Friday", L"Saturday"};
const wchar_t* const kMonthNames[] = {L"January", L"February", L"March",     L"April",   L"May",      L"June",
                                      L"July",    L"August",   L"September", L"October", L"November", L"December"};

std::wstring Pad2(unsigned v) {
  std::wstring s = std::to_wstring(v);
  return s.size() < 2 ? L"0" + s : s;
}

// Order of day, month and year in a picture: e.g. "MDY".
std::string FieldOrder(const std::wstring& picture) {
  std::string order;
  bool quoted = false;
  for (wchar_t c : picture) {
    if (c == L'\'') quoted = !quoted;
    if (quoted) continue;
    char f = c == L'd' ? 'D' : c == L'M' ? 'M' : c == L'y' ? 'Y' : 0;
    if (f && order.find(f) == std::string::npos) order.push_back(f);
  }
  return order.size() == 3 ? order : "MDY";
}

// Reads 1 to maxDigits decimal digits at pos.
bool ReadNumber(const std::wstring& t, size_t& pos, size_t maxDigits, unsigned& value, size_t& digits) {
  value = 0;
  digits = 0;
  while (pos < t.size() && t[pos] >= L'0' && t[pos] <= L'9' && digits < maxDigits) {
    value = value * 10 + static_cast<unsigned>(t[pos] - L'0');
    ++pos, ++digits;
  }
  // A digit left over means the number was too long: "123" with a limit of 2 fails instead of
  // being split into 12 and 3.
  return digits > 0 && !(pos < t.size() && t[pos] >= L'0' && t[pos] <= L'9');
}

// "h:mm[:ss[.fff]] [AM|PM|A|P]".
bool ParseTime(const std::wstring& t, unsigned& hh, unsigned& mm, unsigned& ss) {
  size_t pos = 0, digits;
  if (!ReadNumber(t, pos, 2, hh, digits) || pos >= t.size() || t[pos] != L':') return false;
  ++pos;
  if (!ReadNumber(t, pos, 2, mm, digits)) return false;
  ss = 0;
  if (pos < t.size() && t[pos] == L':') {
    ++pos;
    if (!ReadNumber(t, pos, 2, ss, digits)) return false;
    if (pos < t.size() && t[pos] == L'.') {
      // Fractions of a second are skipped, not rounded.
      ++pos;
      while (pos < t.size() && t[pos] >= L'0' && t[pos] <= L'9') ++pos;
    }
  }
  while (pos < t.size() && std::iswspace(t[pos])) ++pos;
  if (pos < t.size()) {
    std::wstring rest;
    for (; pos < t.size(); ++pos) rest += platform::UpperChar(t[pos]);
    bool pm;
    if (rest == L"AM" || rest == L"A") pm = false;
    else if (rest == L"PM" || rest == L"P") pm = true;
    else return false;
    if (hh < 1 || hh > 12) return false;
    // The remainder turns 12 into 0, so 12:30 AM is 0:30, 12:30 PM stays 12:30 and 3:00 PM becomes
    // 15:00.
    hh = hh % 12 + (pm ? 12 : 0);
  }
  return hh <= 23 && mm <= 59 && ss <= 59;
}

// Three numbers with one separator ("/", "-" or "."); the rest (after "T" or blanks) goes to rest.
struct DateFields {
  unsigned v[3];
  // Digit counts are kept beside the values because "0024" and "24" are equal as numbers but
  // differ as years.
  size_t digits[3];
  wchar_t sep;
  std::wstring rest;
};

bool ParseDateFields(const std::wstring& t, DateFields& f) {
  size_t pos = 0;
  if (!ReadNumber(t, pos, 4, f.v[0], f.digits[0])) return false;
  if (pos >= t.size() || (t[pos] != L'/' && t[pos] != L'-' && t[pos] != L'.')) return false;
  f.sep = t[pos++];
  if (!ReadNumber(t, pos, 2, f.v[1], f.digits[1])) return false;
  if (pos >= t.size() || t[pos] != f.sep) return false;
  ++pos;
  if (!ReadNumber(t, pos, 4, f.v[2], f.digits[2])) return false;
  f.rest.clear();
  if (pos == t.size()) return true;
  // T is accepted after the ISO shape alone: "2024-03-05T10:20" passes, "03-05-2024T10:20" does
  // not.
  if (t[pos] == L'T' && f.digits[0] == 4 && f.sep == L'-') {
    f.rest = t.substr(pos + 1);
    return !f.rest.empty();
  }
  if (!std::iswspace(t[pos])) return false;
  f.rest = t.substr(pos);
  return true;
}

std::wstring Trim(std::wstring_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::iswspace(s[b])) ++b;
  while (e > b && std::iswspace(s[e - 1])) --e;
  return std::wstring(s.substr(b, e - b));
}

}  // namespace

INT VariantTimeToSystemTime(DOUBLE vtime, LPSYSTEMTIME st) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!st || !(vtime >= kMinDate && vtime < kMaxDate)) return FALSE;
  double whole = std::trunc(vtime);
  int64_t day = static_cast<int64_t>(whole);
  // The absolute value undoes the sign rule of MakeDate: -1.25 gives day -1 and 21600 seconds,
  // 06:00.
  int64_t secs = static_cast<int64_t>(std::llround(std::fabs(vtime - whole) * 86400.0));
  // Rounding can reach a full day; 23:59:59.7 then becomes midnight of the next day instead of
  // hour 24.
  if (secs >= 86400) {
    secs -= 86400;
    day += 1;
  }
  int64_t y;
  unsigned m, d;
  CivilFromDays(day, y, m, d);
  // That carry can push the last half second of 9999 into year 10000.
  if (y > 9999) return FALSE;
  st->wYear = static_cast<WORD>(y);
  st->wMonth = static_cast<WORD>(m);
  st->wDay = static_cast<WORD>(d);
  st->wDayOfWeek = static_cast<WORD>(DayOfWeek(day));
  st->wHour = static_cast<WORD>(secs / 3600);
  st->wMinute = static_cast<WORD>(secs / 60 % 60);
  st->wSecond = static_cast<WORD>(secs % 60);
  st->wMilliseconds = 0;
  return TRUE;
}

// Milliseconds are dropped, and years below 100 go through the two-digit rule.
INT SystemTimeToVariantTime(LPSYSTEMTIME st, DOUBLE* pvtime) {
  if (!st || !pvtime) return FALSE;
  return MakeDate(ExpandYear(st->wYear), st->wMonth, st->wDay, st->wHour, st->wMinute, st->wSecond, pvtime) ? TRUE
                                                                                                            : FALSE;
}

HRESULT VarDateFromStr(LPCOLESTR strIn, LCID, ULONG, DATE* pdateOut) {
  if (!strIn || !pdateOut) return E_INVALIDARG;
  std::wstring text = Trim(strIn);
  if (text.empty()) return DISP_E_TYPEMISMATCH;

  // Day zero is the default, so a time without a date yields a bare fraction: "06:00" gives 0.25.
  int y = 1899;
  unsigned mo = 12, d = 30, hh = 0, mi = 0, ss = 0;
  std::wstring timePart;
  DateFields f;
  if (ParseDateFields(text, f)) {
    // A leading year of three or four digits reads year, month, day; otherwise the order of the
    // short-date format decides.
    std::string order = f.digits[0] >= 3 ? std::string("YMD") : FieldOrder(platform::GetShortDateFormat());
    int yv = 0;
    unsigned mv = 0, dv = 0;
    bool yearWide = false;
    for (int i = 0; i < 3; ++i) {
      if (order[i] == 'Y') {
        yv = static_cast<int>(f.v[i]);
        // Three or more digits make the year literal. "0024" therefore stays 24 and fails the
        // range check, while "24" becomes 2024.
        yearWide = f.digits[i] >= 3;
      } else if (order[i] == 'M') {
        mv = f.v[i];
      } else {
        dv = f.v[i];
      }
    }
    // A month above 12 with a day that can be a month: the two are swapped (as Windows reads dates).
    if (mv > 12 && dv >= 1 && dv <= 12) std::swap(mv, dv);
    y = yearWide ? yv : ExpandYear(yv);
    mo = mv;
    d = dv;
    timePart = Trim(f.rest);
  } else {
    timePart = text;  // a time alone
  }
  // Text that didn't parse as a date arrives here whole, so this check also rejects plain
  // non-dates.
  if (!timePart.empty() && !ParseTime(Trim(timePart), hh, mi, ss)) return DISP_E_TYPEMISMATCH;
  double v;
  if (!MakeDate(y, mo, d, hh, mi, ss, &v)) return DISP_E_TYPEMISMATCH;
  *pdateOut = v;
  return S_OK;
}

HRESULT VarBstrFromDate(DATE dateIn, LCID, ULONG dwFlags, BSTR* pbstrOut) {
  if (!pbstrOut) return E_INVALIDARG;
  *pbstrOut = nullptr;
  SYSTEMTIME st;
  if (!VariantTimeToSystemTime(dateIn, &st)) return E_INVALIDARG;
  // Day zero is taken to mean "no date", mirroring how a lone time is read.
  bool hasDate = !(st.wYear == 1899 && st.wMonth == 12 && st.wDay == 30);
  bool hasTime = st.wHour || st.wMinute || st.wSecond;
  bool showDate = (dwFlags & VAR_TIMEVALUEONLY) ? false : (hasDate || (dwFlags & VAR_DATEVALUEONLY));
  // Midnight is left out after a date, yet day zero at midnight still prints "00:00:00" so the
  // result isn't blank.
  bool showTime = (dwFlags & VAR_DATEVALUEONLY) ? false : (hasTime || !showDate);
  std::wstring text;
  if (showDate) text = platform::FormatDatePicture(st, platform::GetShortDateFormat());
  if (showTime) {
    if (!text.empty()) text += L' ';
    text += Pad2(st.wHour) + L":" + Pad2(st.wMinute) + L":" + Pad2(st.wSecond);
  }
  *pbstrOut = platform::AllocBstr(text);
  return *pbstrOut ? S_OK : E_OUTOFMEMORY;
}

int GetDateFormatW(LCID, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate) {
  if (cchDate < 0 || (cchDate > 0 && !lpDateStr)) return 0;
  // A picture and a format flag contradict each other, so the pair is refused.
  if (lpFormat && (dwFlags & (DATE_SHORTDATE | DATE_LONGDATE))) return 0;
  SYSTEMTIME st{};
  if (lpDate) {
    st = *lpDate;
    if (st.wYear < 1 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > DaysInMonth(st.wYear, st.wMonth))
      return 0;
    // The weekday is worked out from the date, so the caller's wDayOfWeek is ignored.
    st.wDayOfWeek = static_cast<WORD>(DayOfWeek(DaysFromCivil(st.wYear, st.wMonth, st.wDay)));
  } else {
    GetLocalTime(&st);  // today on the platform clock
  }
  std::wstring picture = lpFormat                       ? std::wstring(lpFormat)
                         : (dwFlags & DATE_LONGDATE)    ? platform::GetLongDateFormat()
                                                        : platform::GetShortDateFormat();
  std::wstring text = platform::FormatDatePicture(st, picture);
  int needed = static_cast<int>(text.size()) + 1;
  // A zero size asks for the length, terminator included: "03/05/2024" needs 11.
  if (cchDate == 0) return needed;
  if (cchDate < needed) return 0;  // ERROR_INSUFFICIENT_BUFFER
  std::wmemcpy(lpDateStr, text.c_str(), text.size() + 1);
  return needed;
}

namespace platform {

std::wstring GetShortDateFormat() {
  std::lock_guard<std::mutex> lock(g_formatMutex);
  // Returns a copy made under the lock, so a later change can't alter text the caller is using.
  return g_shortDate.empty() ? std::wstring(L"MM/dd/yyyy") : g_shortDate;
}

void SetShortDateFormat(std::wstring_view picture) {
  std::lock_guard<std::mutex> lock(g_formatMutex);
  g_shortDate.assign(picture);
}

std::wstring GetLongDateFormat() { return L"dddd, dd MMMM yyyy"; }

// Expects valid st fields. Walks the picture by runs of one letter, the run length choosing the
// form; characters that aren't field letters are copied.
std::wstring FormatDatePicture(const SYSTEMTIME& st, std::wstring_view picture) {
  std::wstring out;
  size_t i = 0;
  while (i < picture.size()) {
    wchar_t c = picture[i];
    if (c == L'\'' && i + 1 < picture.size() && picture[i + 1] == L'\'') {
      out += L'\'';  // '' stands for one quote
      i += 2;
      continue;
    }
    if (c == L'\'') {
      // Quoted text; '' inside stands for one quote.
      ++i;
      // A quote without its partner runs to the end of the picture.
      while (i < picture.size()) {
        if (picture[i] == L'\'') {
          if (i + 1 < picture.size() && picture[i + 1] == L'\'') {
            out += L'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += picture[i++];
      }
      continue;
    }
    size_t n = 1;
    while (i + n < picture.size() && picture[i + n] == c) ++n;
    if (c == L'd') {
      if (n == 1) out += std::to_wstring(st.wDay);
      else if (n == 2) out += Pad2(st.wDay);
      else if (n == 3) out += std::wstring(kDayNames[st.wDayOfWeek % 7]).substr(0, 3);
      else out += kDayNames[st.wDayOfWeek % 7];
    } else if (c == L'M') {
      // The month index below is (month + 11) % 12, taking 1 to 0 and 12 to 11 and staying inside
      // the table for other values.
      if (n == 1) out += std::to_wstring(st.wMonth);
      else if (n == 2) out += Pad2(st.wMonth);
      else if (n == 3) out += std::wstring(kMonthNames[(st.wMonth + 11) % 12]).substr(0, 3);
      else out += kMonthNames[(st.wMonth + 11) % 12];
    } else if (c == L'y') {
      // For 2005, "y" gives 5, "yy" gives 05, and three or more give 2005.
      if (n == 1) out += std::to_wstring(st.wYear % 100);
      else if (n == 2) out += Pad2(st.wYear % 100);
      else {
        std::wstring y = std::to_wstring(st.wYear);
        while (y.size() < 4) y.insert(y.begin(), L'0');
        out += y;
      }
    } else if (c == L'g') {
      out += L"A.D.";
    } else {
      out.append(n, c);
    }
    i += n;
  }
  return out;
}

}  // namespace platform
