/*
 * Converts between TDateTime, a double whose whole part counts days from 1899-12-30 and whose
 * fraction is the time of day, and calendar fields or text. Decoding goes through ToStamp, so the
 * functions that split a value round alike. Writing walks a format string in FormatInto; reading
 * tries a free field scan first and then walks the settings' own format in ReadByFormat, the
 * mirror of the writer. Date, Time and the filling in of a missing or two-digit year depend on
 * Now, whose provider is shared behind a mutex.
 */
#include "platform/core/DateUtils.h"

#include <QDateTime>

#include <array>
#include <cctype>
#include <cmath>
#include <mutex>
#include <string>

#include "platform/core/SysUtils.h"

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr double kTenthsOfMsPerDay = 864000000.0;
// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kDayOffset = -25569;

// Days since 1970-01-01 from a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and the leap
  // day falls last. That keeps the month lengths regular for the doy formula.
  y -= m <= 2;
  // An era is 400 years, after which the Gregorian pattern repeats. The y - 399 makes the division
  // round down for negative years, leaving yoe in 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // For m > 2 the unsigned sum with -3 wraps round to the right result, giving March 0; February
  // becomes 11. For 1 January m becomes 10 and doy is (153 * 10 + 2) / 5 + 1 - 1 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in an era, and 719468 the days from 1 March of year 0 to 1970-01-01. For
  // 1970-01-01 itself era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far before dividing by 365, so that the last day of a leap
  // year is not counted into the next. Day 0 gives doe 135080 and (135080 - 92 + 3) / 365 = 369.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// The day number and the milliseconds of the day. The day is the value's whole part; the time
// is read to a tenth of a millisecond (what a double keeps of a stamp in year 9999 and what the
// server stores) and then cut to the millisecond, so that a value never moves to the next second
// or day by rounding (23:59:59.9999 stays on its day). Only a value within half a tenth of a
// millisecond of the next midnight, the noise of arithmetic on a midnight, reads as that midnight.
void ToStampTenths(TDateTime value, std::int64_t& day, std::int64_t& tenths) {
  // The fraction counts forward from midnight for negative values too, so the sign is set aside:
  // -1.25 is day -1 at 06:00, not 18:00 of the day before.
  const double magnitude = std::fabs(value);
  // Written as a negated less-than because comparisons with NaN are false; the bound also keeps
  // the cast to int64 in range. Such values read as day 0, midnight.
  if (!(magnitude < 9e15)) {  // NaN and values no calendar holds
    day = tenths = 0;
    return;
  }
  const double whole = std::trunc(magnitude);
  tenths = static_cast<std::int64_t>(std::nearbyint((magnitude - whole) * kTenthsOfMsPerDay));
  day = static_cast<std::int64_t>(whole);
  if (value < 0) day = -day;
  // Rounding can yield 864000000, a full day, which would otherwise decode as hour 24.
  if (tenths >= static_cast<std::int64_t>(kTenthsOfMsPerDay)) {
    // the calendar's next day: one further from day 0 when positive, one nearer when negative
    day += 1;
    tenths = 0;
  }
}

void ToStamp(TDateTime value, std::int64_t& day, std::int64_t& ms) {
  ToStampTenths(value, day, ms);
  // Division cuts instead of rounding: 863999999 tenths become 86399999 ms, still 23:59:59.999.
  ms /= 10;
}

std::mutex gNowMutex;
TNowProvider gNowProvider;

TDateTime RealNow() {
  // The clock is read once and then split, so that date and time agree even when midnight passes
  // in between.
  QDateTime now = QDateTime::currentDateTime();
  QDate d = now.date();
  QTime t = now.time();
  return CombineDateTime(EncodeDate(d.year(), d.month(), d.day()),
                         EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
}

std::string Pad(int value, int width) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<std::size_t>(width) - s.size(), '0');
  return s;
}

// The word must be lower case, since the text alone is folded. A text that ends inside the word
// does not match.
bool StartsWithNoCase(const std::string& s, std::size_t i, const char* word) {
  for (std::size_t k = 0; word[k]; ++k)
    if (i + k >= s.size() || std::tolower(static_cast<unsigned char>(s[i + k])) != word[k]) return false;
  return true;
}

// Whether the format holds an AM/PM token (outside quotes), making h 12-hour: after the hour
// as in "h:nn AMPM", or before it as in "AMPM h:nn" (Korean, Tamil, Chinese of Hong Kong).
bool HasAmPm(const std::string& f) {
  // Holds the open quote character, so an apostrophe inside double quotes does not close them; an
  // unclosed quote hides the rest of the format.
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (StartsWithNoCase(f, i, "am/pm") || StartsWithNoCase(f, i, "a/p") || StartsWithNoCase(f, i, "ampm")) {
      return true;
    }
  }
  return false;
}

std::size_t RunLength(const std::string& f, std::size_t i, char upper) {
  std::size_t n = 0;
  while (i + n < f.size() && std::toupper(static_cast<unsigned char>(f[i + n])) == upper) ++n;
  return n;
}

// Appends the value to out as the format's tokens direct, calling itself for the settings' formats
// behind c, t, ddddd and dddddd. A token's branch advances i past the letters it took, so what is
// left of a longer run starts a new token.
void FormatInto(std::string& out, const std::string& format, TDateTime value, const TFormatSettings& st, int depth) {
  if (depth > 2) return;  // a locale format that names itself must not recurse forever
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  char lastToken = 0;
  const std::string& f = format;
  for (std::size_t i = 0; i < f.size();) {
    char c = f[i];
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An m after an hour token means minutes. Separators and literals leave lastToken alone, so in
    // "h:mm" the H is still remembered, while in "d/m" the m stays a month.
    if (u == 'M' && lastToken == 'H') u = 'N';
    switch (u) {
      case '"':
      case '\'': {
        std::size_t j = f.find(c, i + 1);
        // An unclosed quote takes the rest of the format; i then lands past the end and the loop
        // stops.
        if (j == std::string::npos) j = f.size();
        out.append(f, i + 1, j - i - 1);
        i = j + 1;
        continue;
      }
      case '/':
        out += st.DateSeparator;
        ++i;
        continue;
      case ':':
        out += st.TimeSeparator;
        ++i;
        continue;
      case 'C': {
        FormatInto(out, st.ShortDateFormat, value, st, depth + 1);
        // Midnight is written as a date alone, which is why ReadByFormat lets the time be absent
        // for c.
        if (HasTimeOfDay(value)) {
          out += ' ';
          FormatInto(out, st.LongTimeFormat, value, st, depth + 1);
        }
        ++i;
        break;
      }
      // DayOfWeek gives 1 for Sunday, so the day-name arrays must start with Sunday at index 0.
      case 'D': {
        std::size_t n = RunLength(f, i, 'D');
        if (n == 1)
          out += std::to_string(day);
        else if (n == 2)
          out += Pad(day, 2);
        else if (n == 3)
          out += st.ShortDayNames[static_cast<std::size_t>(DayOfWeek(value) - 1)];
        else if (n == 4)
          out += st.LongDayNames[static_cast<std::size_t>(DayOfWeek(value) - 1)];
        else if (n == 5)
          FormatInto(out, st.ShortDateFormat, value, st, depth + 1);
        else
          FormatInto(out, st.LongDateFormat, value, st, depth + 1);
        i += std::min<std::size_t>(n, 6);
        break;
      }
      case 'M': {
        std::size_t n = RunLength(f, i, 'M');
        if (n == 1)
          out += std::to_string(month);
        else if (n == 2)
          out += Pad(month, 2);
        else if (n == 3)
          out += st.ShortMonthNames[static_cast<std::size_t>(month - 1)];
        else
          out += st.LongMonthNames[static_cast<std::size_t>(month - 1)];
        i += std::min<std::size_t>(n, 4);
        break;
      }
      case 'Y': {
        std::size_t n = RunLength(f, i, 'Y');
        out += n <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        i += n;
        break;
      }
      case 'H': {
        std::size_t n = RunLength(f, i, 'H');
        int h = hour;
        // The whole format is searched, since the designator may come before or after the hour. On
        // the 12-hour clock 0 and 12 both show as 12, and 17 shows as 5.
        if (HasAmPm(f)) {
          h = hour % 12;
          if (h == 0) h = 12;
        }
        out += n == 1 ? std::to_string(h) : Pad(h, 2);
        i += std::min<std::size_t>(n, 2);
        break;
      }
      case 'N': {
        // The token may be a run of m recast as minutes, so the run is counted by whichever letter
        // stands there.
        std::size_t n = RunLength(f, i, 'M') ? RunLength(f, i, 'M') : RunLength(f, i, 'N');
        n = std::min<std::size_t>(n, 2);
        out += n == 1 ? std::to_string(minute) : Pad(minute, 2);
        i += n;
        break;
      }
      case 'S': {
        std::size_t n = std::min<std::size_t>(RunLength(f, i, 'S'), 2);
        out += n == 1 ? std::to_string(second) : Pad(second, 2);
        i += n;
        break;
      }
      case 'Z': {
        std::size_t n = RunLength(f, i, 'Z');
        out += n < 3 ? std::to_string(msec) : Pad(msec, 3);
        i += std::min<std::size_t>(n, 3);
        break;
      }
      case 'T': {
        std::size_t n = std::min<std::size_t>(RunLength(f, i, 'T'), 2);
        FormatInto(out, n == 1 ? st.ShortTimeFormat : st.LongTimeFormat, value, st, depth + 1);
        i += n;
        break;
      }
      case 'A': {
        bool pm = hour >= 12;
        if (StartsWithNoCase(f, i, "am/pm")) {
          // The text is copied from the format itself, so AM/PM and am/pm keep their letter case;
          // the second half begins 3 characters on.
          out.append(f, pm ? i + 3 : i, 2);
          i += 5;
        } else if (StartsWithNoCase(f, i, "a/p")) {
          out += f[pm ? i + 2 : i];
          i += 3;
        } else if (StartsWithNoCase(f, i, "ampm")) {
          out += pm ? st.TimePMString : st.TimeAMString;
          i += 4;
        } else {
          out += c;
          ++i;
        }
        break;
      }
      default:
        out += c;
        ++i;
        continue;
    }
    // After minutes this holds N, so a later m is a month again.
    if (std::isalpha(static_cast<unsigned char>(u))) lastToken = u == 'N' ? 'N' : u;
  }
}

// ---- Parsing ------------------------------------------------------------------------------

// The bytes of a blank or a mark that only steers the direction of right-to-left text (no-break
// spaces, U+200E, U+200F, U+061C) at `i`, else 0: none of them carries a date's meaning.
std::size_t BlankAt(const std::string& s, std::size_t i) {
  static const char* const kMarks[] = {" ", "\xC2\xA0", "\xE2\x80\xAF", "\xE2\x80\x8E", "\xE2\x80\x8F", "\xD8\x9C"};
  for (const char* mark : kMarks) {
    const std::size_t n = std::char_traits<char>::length(mark);
    // compare limits itself to the bytes left, so a mark cut off by the end does not match; i may
    // equal s.size() but must not pass it.
    if (s.compare(i, n, mark) == 0) return n;
  }
  return 0;
}

// A cursor over a text it refers to but does not own, so the text must outlive it. The reading
// methods skip blanks first, and that skip stays even when they then fail; callers that must go
// back save and restore i.
struct Scanner {
  const std::string& s;
  std::size_t i = 0;
  void Blanks() {
    while (i < s.size())
      if (const std::size_t n = BlankAt(s, i))
        i += n;
      else
        break;
  }
  bool Number(int& value, int& digits) {
    Blanks();
    value = 0;
    digits = 0;
    // Nine digits at most keep the value within an int; a tenth is left unread for the next item.
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < 9) {
      value = value * 10 + (s[i++] - '0');
      ++digits;
    }
    return digits > 0;
  }
  bool Char(char c) {
    Blanks();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool Word(const std::string& w) {
    Blanks();
    // An empty word never matches, so a locale without designators does not appear to have found
    // one. The subtraction cannot wrap, because i stays at or below s.size().
    if (w.empty() || s.size() - i < w.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(s[i + k])) != std::tolower(static_cast<unsigned char>(w[k])))
        return false;
    i += w.size();
    return true;
  }
  bool AtEnd() {
    Blanks();
    return i >= s.size();
  }
};

// The field order of the short date format: 0 = M D Y, 1 = D M Y, 2 = Y M D.
int DateOrder(const std::string& fmt) {
  // The first year, month or day letter decides: "dd.MM.yyyy" gives 1, "yyyy/MM/dd" gives 2. A
  // format with none falls to month first.
  for (char c : fmt) {
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (u == 'E' || u == 'Y') return 2;
    if (u == 'M') return 0;
    if (u == 'D') return 1;
  }
  return 0;
}

}  // namespace

// Places a short year in the hundred years that begin window years before this one. With 2024 and
// a window of 50 the start is 1974: 80 becomes 1980, and 30 becomes 1930, then 2030. A window of 0
// puts the year in the current century.
int ExpandTwoDigitYear(int year, const TFormatSettings& settings) {
  int thisYear, month, day;
  DecodeDate(Date(), thisYear, month, day);
  const int window = settings.TwoDigitYearCenturyWindow;
  const int century = thisYear - window;
  year += century / 100 * 100;
  if (window > 0 && year < century) year += 100;
  return year;
}

namespace {

// How a reader takes the fields of a date and the fraction of a second. The plain readers take
// the settings' separator and any year; a typed text (`kTypedRules`) takes any of the usual
// separators, the same one twice, refuses a year of three or more than four digits (a slip of the
// keys, never a year meant) and keeps ten-thousandths of a second, as the server does.
struct TScanRules {
  bool anySeparator = false;
  bool typedYear = false;
  int fractionDigits = 3;
};
constexpr TScanRules kPlainRules{};
constexpr TScanRules kTypedRules{true, true, 4};

bool TypedYearDigits(int digits) { return digits <= 2 || digits == 4; }

// The caller starts used at 0, and the separator found first is recorded there. From then on the
// same one is required, so "5.3/2011" does not read as three fields.
bool ScanDateSeparator(Scanner& sc, const TFormatSettings& st, const TScanRules& rules, char& used) {
  if (used) return sc.Char(used);
  for (char c : {st.DateSeparator, '/', '-', '.'}) {
    if (sc.Char(c)) {
      used = c;
      return true;
    }
    if (!rules.anySeparator) break;
  }
  return false;
}

bool ScanDate(Scanner& sc, TDateTime& result, const TFormatSettings& st, const TScanRules& rules = kPlainRules) {
  int n1, n2, n3 = 0, d1, d2, d3 = 0;
  char separator = 0;
  if (!sc.Number(n1, d1) || !ScanDateSeparator(sc, st, rules, separator) || !sc.Number(n2, d2)) return false;
  bool three = false;
  std::size_t save = sc.i;
  // With two fields read, a second separator promises a third: "5.3." fails here. Without one, the
  // blanks skipped in the attempt are given back.
  if (ScanDateSeparator(sc, st, rules, separator)) {
    if (!sc.Number(n3, d3)) return false;
    three = true;
  } else {
    sc.i = save;
  }
  int order = DateOrder(st.ShortDateFormat);
  int y, m, d, yDigits;
  int year, month, day;
  DecodeDate(Date(), year, month, day);
  if (!three) {
    y = year;
    // Counts as four digits so that the current year passes the typed rule and is not expanded.
    yDigits = 4;
    if (order == 1)
      d = n1, m = n2;
    else
      m = n1, d = n2;
  } else if (order == 0) {
    m = n1, d = n2, y = n3, yDigits = d3;
  } else if (order == 1) {
    d = n1, m = n2, y = n3, yDigits = d3;
  } else {
    y = n1, m = n2, d = n3, yDigits = d1;
  }
  if (rules.typedYear && !TypedYearDigits(yDigits)) return false;
  // The digit count matters as well as the value: 11 is expanded, 0011 stays the year 11.
  if (y <= 99 && yDigits <= 2) y = ExpandTwoDigitYear(y, st);
  return TryEncodeDate(y, m, d, result);
}

// The longest designator that matches wins: many locales' afternoon word begins like the morning
// one or like "A"/"AM" ("a.g"/"a.k", "am Vormittag"/"am Namittag"), and a shorter match would
// leave the rest of the word unread.
bool ScanAmPm(Scanner& sc, int& ampm, const TFormatSettings& st) {
  static const std::string kAM = "AM", kPM = "PM", kA = "A", kP = "P";
  const std::string* words[] = {&st.TimeAMString, &st.TimePMString, &kAM, &kPM, &kA, &kP};  // even: AM
  const std::size_t start = sc.i;
  std::size_t best = start;
  // Of matches of equal length the earlier is kept, so the locale's words come before the English
  // ones. With no match ampm stays as it was and the scanner returns to its start.
  for (std::size_t k = 0; k < std::size(words); ++k) {
    sc.i = start;
    if (sc.Word(*words[k]) && sc.i > best) {
      best = sc.i;
      ampm = static_cast<int>(k % 2);
    }
  }
  sc.i = best;
  return best != start;
}

// Reads an optional designator, the hour, then optional minutes, seconds and fraction, and a
// designator at the end if none stood in front. A separator once read requires its number, so
// "16:" fails.
bool ScanTime(Scanner& sc, TDateTime& result, const TFormatSettings& st, const TScanRules& rules = kPlainRules) {
  int ampm = -1;
  ScanAmPm(sc, ampm, st);
  int h, n = 0, s = 0, z = 0, dig;
  if (!sc.Number(h, dig)) return false;
  if (sc.Char(st.TimeSeparator)) {
    if (!sc.Number(n, dig)) return false;
    if (sc.Char(st.TimeSeparator)) {
      if (!sc.Number(s, dig)) return false;
      // The fraction is scaled to the digits the rules keep: under plain rules .123456 is cut to
      // 123.
      if (sc.Word(st.DecimalSeparator) || sc.Char('.')) {
        if (!sc.Number(z, dig)) return false;
        while (dig < rules.fractionDigits) z *= 10, ++dig;  // ".5" is 500 ms
        while (dig > rules.fractionDigits) z /= 10, --dig;
      }
    }
  } else if (ampm < 0) {
    // a bare number is a time only with a designator ("5 PM")
    std::size_t save = sc.i;
    // This just looks whether a designator follows; the position goes back so that the common step
    // after the fields reads it into ampm.
    int probe = -1;
    if (!ScanAmPm(sc, probe, st)) return false;
    sc.i = save;
  }
  if (ampm < 0) ScanAmPm(sc, ampm, st);
  if (ampm >= 0) {
    if (h < 1 || h > 12) return false;
    // h % 12 turns 12 into 0, so 12 AM becomes 0 and 12 PM stays 12; 5 PM becomes 17.
    h = h % 12 + (ampm == 1 ? 12 : 0);
  }
  if (rules.fractionDigits == 3) return TryEncodeTime(h, n, s, z, result);
  // z holds tenths of a millisecond here, which TryEncodeTime cannot take, so the whole seconds
  // are encoded first and the fraction added: .1234 adds 1234 / 864000000 of a day.
  if (!TryEncodeTime(h, n, s, 0, result)) return false;
  result += z / kTenthsOfMsPerDay;
  return true;
}

// The fields a text read against a format gave; -1 where the format has none.
struct TReadFields {
  // yearDigits tells 11 from 0011, and ampm is 0 for morning and 1 for afternoon.
  int year = -1, yearDigits = 0, month = -1, day = -1, hour = -1, minute = -1, second = -1, msec = -1, ampm = -1;
};

// The longest of `names` at the scanner (letter case of ASCII ignored); its index, or -1.
template <std::size_t N>
int ScanName(Scanner& sc, const std::array<std::string, N>& names) {
  const std::size_t start = sc.i;
  std::size_t best = start;
  int found = -1;
  for (std::size_t k = 0; k < N; ++k) {
    sc.i = start;
    // A name that begins another one does not win over it, and of equal names the first is kept.
    if (sc.Word(names[k]) && sc.i > best) best = sc.i, found = static_cast<int>(k);
  }
  sc.i = best;
  return found;
}

// Reads a text laid out as `format` writes one (FormatDateTime's language), item by item: for
// the layouts the plain readers cannot take, with words between the fields ("h시 n분 s초"), the
// designator first, names of months or days, or marks of direction. Blanks are free.
bool ReadByFormat(Scanner& sc, const std::string& f, const TFormatSettings& st, TReadFields& r, int depth) {
  if (depth > 2) return false;
  const bool twelveHour = HasAmPm(f);
  char lastToken = 0;
  for (std::size_t i = 0; i < f.size();) {
    const char c = f[i];
    char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The same rule as in FormatInto, so that m means the same when a written text is read back.
    if (u == 'M' && lastToken == 'H') u = 'N';
    int value = 0, digits = 0;
    bool ok = true;
    switch (u) {
      case '"':
      case '\'': {
        std::size_t j = f.find(c, i + 1);
        if (j == std::string::npos) j = f.size();
        // This second scanner walks the format's quoted words, not the text. A blank there matches
        // any number of blanks, even none; Char skips blanks in the text before comparing, so it
        // could not match one itself.
        Scanner literal{f, i + 1};
        while (ok && literal.i < j) {
          if (const std::size_t n = BlankAt(f, literal.i)) {
            literal.i += n;
            sc.Blanks();
          } else {
            ok = sc.Char(f[literal.i++]);
          }
        }
        i = j + 1;
        break;
      }
      case '/': ok = sc.Char(st.DateSeparator), ++i; break;
      case ':': ok = sc.Char(st.TimeSeparator), ++i; break;
      case 'C':
        ok = ReadByFormat(sc, st.ShortDateFormat, st, r, depth + 1);
        // A text that ends after the date is accepted, matching how c writes midnight.
        if (ok && !sc.AtEnd()) ok = ReadByFormat(sc, st.LongTimeFormat, st, r, depth + 1);
        ++i;
        break;
      case 'D': {
        const std::size_t n = std::min<std::size_t>(RunLength(f, i, 'D'), 6);
        // A weekday name must be one of the settings' names but is not compared with the date.
        if (n <= 2)
          ok = sc.Number(r.day, digits);
        else if (n <= 4)
          ok = ScanName(sc, n == 3 ? st.ShortDayNames : st.LongDayNames) >= 0;
        else
          ok = ReadByFormat(sc, n == 5 ? st.ShortDateFormat : st.LongDateFormat, st, r, depth + 1);
        i += n;
        break;
      }
      case 'M': {
        const std::size_t n = std::min<std::size_t>(RunLength(f, i, 'M'), 4);
        if (n <= 2) {
          ok = sc.Number(r.month, digits);
        } else {
          sc.Blanks();
          const int month = ScanName(sc, n == 3 ? st.ShortMonthNames : st.LongMonthNames);
          ok = month >= 0;
          r.month = month + 1;
        }
        i += n;
        break;
      }
      case 'Y':
        ok = sc.Number(r.year, r.yearDigits);
        i += RunLength(f, i, 'Y');
        break;
      case 'H':
        ok = sc.Number(value, digits) && (!twelveHour || (value >= 1 && value <= 12));
        r.hour = value;
        i += std::min<std::size_t>(RunLength(f, i, 'H'), 2);
        break;
      case 'N':
        ok = sc.Number(r.minute, digits);
        // u may be N for a letter m, so the run is counted by c, the letter in the format.
        i += std::min<std::size_t>(RunLength(f, i, c == 'm' || c == 'M' ? 'M' : 'N'), 2);
        break;
      case 'S':
        ok = sc.Number(r.second, digits);
        i += std::min<std::size_t>(RunLength(f, i, 'S'), 2);
        break;
      case 'Z': {
        const std::size_t n = std::min<std::size_t>(RunLength(f, i, 'Z'), 3);
        ok = sc.Number(value, digits);
        if (n == 3)
          for (; digits < 3; ++digits) value *= 10;  // "zzz" is padded; "z" writes the count
        r.msec = value;
        i += n;
        break;
      }
      case 'T': {
        const std::size_t n = std::min<std::size_t>(RunLength(f, i, 'T'), 2);
        ok = ReadByFormat(sc, n == 1 ? st.ShortTimeFormat : st.LongTimeFormat, st, r, depth + 1);
        i += n;
        break;
      }
      case 'A':
        if (StartsWithNoCase(f, i, "am/pm")) {
          ok = sc.Word("am") ? (r.ampm = 0, true) : sc.Word("pm") ? (r.ampm = 1, true) : false;
          i += 5;
        } else if (StartsWithNoCase(f, i, "a/p")) {
          ok = sc.Word("a") ? (r.ampm = 0, true) : sc.Word("p") ? (r.ampm = 1, true) : false;
          i += 3;
        } else if (StartsWithNoCase(f, i, "ampm")) {
          sc.Blanks();
          ok = ScanAmPm(sc, r.ampm, st);
          i += 4;
        } else {
          ok = sc.Char(c), ++i;
        }
        break;
      default:  // a literal character; no token for what follows
        if (const std::size_t n = BlankAt(f, i)) {
          sc.Blanks();
          i += n;
        } else if (!sc.Char(c)) {
          return false;
        } else {
          ++i;
        }
        // Leaves lastToken as it was, so words between hour and minutes do not turn m into a
        // month.
        continue;
    }
    if (!ok) return false;
    if (std::isalpha(static_cast<unsigned char>(u))) lastToken = u == 'N' ? 'N' : u;
  }
  return true;
}

// The date of the fields read (the year may be left out: this year), or false.
bool DateOfFields(const TReadFields& r, const TFormatSettings& st, TDateTime& result,
                  const TScanRules& rules = kPlainRules) {
  if (r.day < 0 || r.month < 0) return false;
  if (rules.typedYear && r.year >= 0 && !TypedYearDigits(r.yearDigits)) return false;
  int year = r.year, thisYear, month, day;
  if (year < 0) {
    DecodeDate(Date(), thisYear, month, day);
    year = thisYear;
  } else if (year <= 99 && r.yearDigits <= 2) {
    year = ExpandTwoDigitYear(year, st);
  }
  return TryEncodeDate(year, r.month, r.day, result);
}

// The time of the fields read, or false when there is no hour.
bool TimeOfFields(const TReadFields& r, TDateTime& result) {
  if (r.hour < 0) return false;
  int hour = r.hour;
  if (r.ampm >= 0) {
    if (hour < 1 || hour > 12) return false;
    hour = hour % 12 + (r.ampm == 1 ? 12 : 0);
  }
  // Minutes, seconds and milliseconds the format lacks are -1 and count as 0; range checks are
  // left to TryEncodeTime.
  return TryEncodeTime(hour, std::max(r.minute, 0), std::max(r.second, 0), std::max(r.msec, 0), result);
}

// The text read whole against one format.
bool ReadWhole(const std::string& text, const std::string& format, const TFormatSettings& st, TReadFields& r) {
  Scanner sc{text};
  // Clears what an earlier attempt left, since callers reuse r for a second format.
  r = TReadFields{};
  return !format.empty() && ReadByFormat(sc, format, st, r, 0) && sc.AtEnd();
}

bool ReadDateByFormat(const std::string& text, const TFormatSettings& st, TDateTime& result,
                      const TScanRules& rules = kPlainRules) {
  TReadFields r;
  return ReadWhole(text, st.ShortDateFormat, st, r) && DateOfFields(r, st, result, rules);
}

bool ReadTimeByFormat(const std::string& text, const TFormatSettings& st, TDateTime& result) {
  TReadFields r;
  // The test on r.day rejects a time format that also read a day number, so that a date is not
  // dropped unnoticed.
  for (const std::string* format : {&st.LongTimeFormat, &st.ShortTimeFormat})
    if (ReadWhole(text, *format, st, r) && r.day < 0 && TimeOfFields(r, result)) return true;
  return false;
}

// The short date and then, after a blank, the long or the short time (as DateTimeToStr writes).
bool ReadDateTimeByFormat(const std::string& text, const TFormatSettings& st, TDateTime& result,
                          const TScanRules& rules = kPlainRules) {
  TReadFields r;
  TDateTime date = 0, time = 0;
  for (const std::string* format : {&st.LongTimeFormat, &st.ShortTimeFormat})
    if (ReadWhole(text, st.ShortDateFormat + " " + *format, st, r) && DateOfFields(r, st, date, rules) &&
        TimeOfFields(r, time)) {
      result = CombineDateTime(date, time);
      return true;
    }
  return false;
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInAMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

int DaysInMonth(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  return DaysInAMonth(y, m);
}

int DaysInYear(int year) { return IsLeapYear(year) ? 366 : 365; }

// Accepts years 1 to 9999 and leaves result untouched on failure. 1970-01-01 gives 0 + 25569 =
// 25569.
bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month)) return false;
  result =
      static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kDayOffset);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r = 0;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 || msec > 999)
    return false;
  // The largest count, 86399999, fits an int. Noon is 43200000 / 86400000 = 0.5, and hour 24 has
  // been refused, so the result stays below 1.
  result = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) / static_cast<double>(kMsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime r = 0;
  if (!TryEncodeTime(hour, minute, second, msec, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& result) {
  TDateTime d = 0, t = 0;
  if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, minute, second, msec, t)) return false;
  result = CombineDateTime(d, t);
  return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  return CombineDateTime(EncodeDate(year, month, day), EncodeTime(hour, minute, second, msec));
}

// A value with no calendar day, such as NaN, decodes as 1899-12-30 because the stamp gives day 0.
void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  std::int64_t d, ms;
  ToStamp(value, d, ms);
  CivilFromDays(d + kDayOffset, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  std::int64_t d, ms;
  ToStamp(value, d, ms);
  msec = static_cast<int>(ms % 1000);
  second = static_cast<int>(ms / 1000 % 60);
  minute = static_cast<int>(ms / 60000 % 60);
  hour = static_cast<int>(ms / 3600000);
}

bool HasTimeOfDay(TDateTime value) {
  std::int64_t d, ms;
  ToStamp(value, d, ms);
  return ms != 0;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec) {
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
}

int DayOfWeek(TDateTime value) {
  std::int64_t d, ms;
  ToStamp(value, d, ms);
  // Day 0 was a Saturday: (0 + 6) % 7 + 1 = 7, with Sunday as 1. The + 7 and second % lift
  // negative remainders: day -10 gives -4, then 3, then 4, a Wednesday.
  return static_cast<int>(((d + 6) % 7 + 7) % 7) + 1;
}

// Renumbers to Monday 1 through Sunday 7: Sunday's 1 becomes (1 + 5) % 7 + 1 = 7.
int DayOfTheWeek(TDateTime value) { return (DayOfWeek(value) + 5) % 7 + 1; }

TDateTime DateOf(TDateTime value) {
  std::int64_t d, ms;
  ToStamp(value, d, ms);
  return static_cast<double>(d);
}

TDateTime TimeOf(TDateTime value) {
  std::int64_t d, ms;
  ToStamp(value, d, ms);
  return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

// The time moves away from zero on negative dates, as ToStampTenths reads it: day -1 with 0.25 is
// -1.25. The time must be a fraction of 0 or more.
TDateTime CombineDateTime(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

TDateTime IncMonth(TDateTime value, int months) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  // Counting in months makes the carry into years one division: December 2023 plus 2 gives 24289,
  // which is year 2024, month 2. Day 31 is then held to 29. EncodeDate raises if the year leaves 1
  // to 9999.
  int total = y * 12 + (m - 1) + months;
  y = total / 12;
  m = total % 12 + 1;
  d = std::min(d, DaysInAMonth(y, m));
  return CombineDateTime(EncodeDate(y, m, d), TimeOf(value));
}

// Days are added to the date alone, since the fraction of a negative value counts away from zero:
// -1.25 plus 2 gives 1.25, still 06:00, where plain addition would give 0.75.
TDateTime IncDay(TDateTime value, int days) { return CombineDateTime(DateOf(value) + days, TimeOf(value)); }

// An empty provider brings back the real clock.
void SetNowProvider(TNowProvider provider) {
  std::lock_guard<std::mutex> lock(gNowMutex);
  gNowProvider = std::move(provider);
}

TDateTime Now() {
  TNowProvider provider;
  {
    // The provider is copied under the lock and called after its release, so one that itself calls
    // SetNowProvider does not deadlock.
    std::lock_guard<std::mutex> lock(gNowMutex);
    provider = gNowProvider;
  }
  return provider ? provider() : RealNow();
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

std::string FormatDateTime(const std::string& format, TDateTime value) {
  return FormatDateTime(format, value, FormatSettings);
}

std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& st) {
  std::string out;
  FormatInto(out, format.empty() ? std::string("c") : format, value, st, 0);
  return out;
}

std::string DateToStr(TDateTime value) { return DateToStr(value, FormatSettings); }
std::string TimeToStr(TDateTime value) { return TimeToStr(value, FormatSettings); }
std::string DateTimeToStr(TDateTime value) { return DateTimeToStr(value, FormatSettings); }
std::string DateToStr(TDateTime value, const TFormatSettings& st) { return FormatDateTime("ddddd", value, st); }
std::string TimeToStr(TDateTime value, const TFormatSettings& st) { return FormatDateTime("tt", value, st); }
std::string DateTimeToStr(TDateTime value, const TFormatSettings& st) { return FormatDateTime("c", value, st); }

// Widens one- and two-letter years to four letters of the same case, so "dd.MM.yy" becomes
// "dd.MM.yyyy"; longer runs and quoted text are copied.
std::string WithFourDigitYears(const std::string& format) {
  std::string out;
  char quote = 0;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (quote || c == '"' || c == '\'') {
      quote = quote == c ? 0 : quote ? quote : c;
      out += format[i++];
      continue;
    }
    const std::size_t run = c == 'y' || c == 'Y' ? RunLength(format, i, 'Y') : 0;
    if (run == 0) {
      out += format[i++];
      continue;
    }
    out += run <= 2 ? std::string(4, c) : format.substr(i, run);
    i += run;
  }
  return out;
}

// Each reader takes the plain form first (fields and separators, the designator on either side)
// and then the text laid out as the settings' own formats write it.
bool TryStrToDate(const std::string& text, TDateTime& result, const TFormatSettings& st) {
  Scanner sc{text};
  TDateTime d = 0;
  // The free scan must use up the text; otherwise the layout reader starts again from the
  // beginning. d is local so that a failure leaves result alone.
  if ((ScanDate(sc, d, st) && sc.AtEnd()) || ReadDateByFormat(text, st, d)) {
    result = d;
    return true;
  }
  return false;
}

bool TryStrToTime(const std::string& text, TDateTime& result, const TFormatSettings& st) {
  Scanner sc{text};
  TDateTime t = 0;
  if ((ScanTime(sc, t, st) && sc.AtEnd()) || ReadTimeByFormat(text, st, t)) {
    result = t;
    return true;
  }
  return false;
}

bool TryStrToDateTime(const std::string& text, TDateTime& result, const TFormatSettings& st) {
  Scanner sc{text};
  TDateTime d = 0, t = 0;
  if (ScanDate(sc, d, st)) {
    if (sc.AtEnd()) {
      result = d;
      return true;
    }
    if (ScanTime(sc, t, st) && sc.AtEnd()) {
      result = CombineDateTime(d, t);
      return true;
    }
  }
  if (ReadDateByFormat(text, st, d)) {
    result = d;
    return true;
  }
  // A bare time comes last, after the date forms, and gives a fraction on day 0.
  return ReadDateTimeByFormat(text, st, result) || TryStrToTime(text, result, st);
}

bool TryStrToDate(const std::string& text, TDateTime& result) { return TryStrToDate(text, result, FormatSettings); }
bool TryStrToTime(const std::string& text, TDateTime& result) { return TryStrToTime(text, result, FormatSettings); }
bool TryStrToDateTime(const std::string& text, TDateTime& result) {
  return TryStrToDateTime(text, result, FormatSettings);
}

TFormatSettings IsoDateTimeSettings(const TFormatSettings& settings) {
  TFormatSettings iso = settings;
  // The slashes stand for DateSeparator, so this writes 2011-03-05; it also makes DateOrder take
  // the year first. Designators and the decimal separator stay those of the settings.
  iso.ShortDateFormat = "yyyy/MM/dd";
  iso.DateSeparator = '-';
  iso.TimeSeparator = ':';
  iso.LongTimeFormat = "hh:nn:ss";
  iso.ShortTimeFormat = "hh:nn";
  return iso;
}

namespace {

// A date, then the end or a time after a blank (or ISO's "T"), read with `st` and the rules; the
// time also with `otherTimeSeparator` between its fields, as a time alone is read with the
// locale's separator or ISO's ":" ("5.3.2011 16:41:09" where the locale writes "16.41.09").
bool ScanTypedDateTime(const std::string& text, const TFormatSettings& st, const TScanRules& rules,
                       bool fourDigitYear, bool timeTaken, char otherTimeSeparator, TDateTime& result) {
  Scanner sc{text};
  TDateTime d = 0, t = 0;
  const std::size_t start = (sc.Blanks(), sc.i);
  int year = 0, digits = 0;
  // Peeks at the first number and then goes back. Without the check the year-first order would
  // read "05-03-11" with 05 as the year.
  if (fourDigitYear && (!sc.Number(year, digits) || digits != 4)) return false;
  sc.i = start;
  if (!ScanDate(sc, d, st, rules)) return false;
  if (sc.AtEnd()) {
    result = d;
    return true;
  }
  if (!timeTaken) return false;
  // A T directly after the date is skipped; after a space it is left for ScanTime, where it may
  // begin a designator. AtEnd has already moved past blanks, hence the look at what stands before.
  if (sc.i < text.size() && (text[sc.i] == 'T' || text[sc.i] == 't') && BlankAt(text, sc.i - 1) == 0) ++sc.i;
  const std::size_t timeStart = sc.i;
  if (!ScanTime(sc, t, st, rules) || !sc.AtEnd()) {
    if (otherTimeSeparator == st.TimeSeparator) return false;
    TFormatSettings other = st;
    other.TimeSeparator = otherTimeSeparator;
    // The failed attempt has moved the scanner, so the retry starts from the saved place.
    sc.i = timeStart;
    if (!ScanTime(sc, t, other, rules) || !sc.AtEnd()) return false;
  }
  result = CombineDateTime(d, t);
  return true;
}

bool TryStrToTypedMoment(const std::string& text, TDateTime& result, const TFormatSettings& st, bool timeTaken) {
  const TFormatSettings iso = IsoDateTimeSettings(st);
  // The ISO form comes first and demands a four-digit number in front, so a day-first text falls
  // through to the locale's order.
  if (ScanTypedDateTime(text, iso, kTypedRules, true, timeTaken, st.TimeSeparator, result)) return true;
  // The locale's order, and its own layouts with a year of any number of digits but three.
  if (ScanTypedDateTime(text, st, kTypedRules, false, timeTaken, ':', result)) return true;
  TDateTime d = 0;
  if (ReadDateByFormat(text, st, d, kTypedRules) || (timeTaken && ReadDateTimeByFormat(text, st, d, kTypedRules))) {
    result = d;
    return true;
  }
  return false;
}

}  // namespace

bool TryStrToTypedDate(const std::string& text, TDateTime& result, const TFormatSettings& settings) {
  return TryStrToTypedMoment(text, result, settings, false);
}

bool TryStrToTypedDateTime(const std::string& text, TDateTime& result, const TFormatSettings& settings) {
  return TryStrToTypedMoment(text, result, settings, true);
}

bool TryStrToTypedTime(const std::string& text, TDateTime& result, const TFormatSettings& settings) {
  // The settings' separator is tried before ISO's colon; ReadTimeByFormat then covers layouts with
  // words between the fields.
  for (const TFormatSettings& st : {settings, IsoDateTimeSettings(settings)}) {
    Scanner sc{text};
    if (ScanTime(sc, result, st, kTypedRules) && sc.AtEnd()) return true;
  }
  return ReadTimeByFormat(text, settings, result);
}

// Gives 0 to 863999999, finer than the millisecond of DecodeTime; noon is 432000000.
std::int64_t TimeOfDayTenths(TDateTime value) {
  std::int64_t d, tenths;
  ToStampTenths(value, d, tenths);
  return tenths;
}

TDateTime StrToDate(const std::string& text) {
  TDateTime r = 0;
  if (!TryStrToDate(text, r)) throw EConvertError("'" + text + "' is not a valid date");
  return r;
}

TDateTime StrToTime(const std::string& text) {
  TDateTime r = 0;
  if (!TryStrToTime(text, r)) throw EConvertError("'" + text + "' is not a valid time");
  return r;
}

TDateTime StrToDateTime(const std::string& text) {
  TDateTime r = 0;
  if (!TryStrToDateTime(text, r)) throw EConvertError("'" + text + "' is not a valid date and time");
  return r;
}

// Unreadable text gives the caller's default where StrToDate would raise.
TDateTime StrToDateDef(const std::string& text, TDateTime defaultValue) {
  TDateTime r = 0;
  return TryStrToDate(text, r) ? r : defaultValue;
}

TDateTime StrToDateTimeDef(const std::string& text, TDateTime defaultValue) {
  TDateTime r = 0;
  return TryStrToDateTime(text, r) ? r : defaultValue;
}
