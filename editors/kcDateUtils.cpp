#include "editors/kcDateUtils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "controls/kcLocalize.h"
#include "editors/kcEditChars.h"
#include "editors/kcFormats.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Variants.h"

namespace {

enum : int {
  swToday = 0,
  swYesterday = 1,
  swTomorrow = 2,
  swSunday = 3,
  swSaturday = 9,
  swFirst = 10,
  swSeventh = 16,
  swBom = 17,
  swEom = 18,
  swNow = 19,
  swCount = 20
};

const char* const kSmartWords[swCount] = {
    "today", "yesterday", "tomorrow", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
    "first", "second",    "third",    "fourth", "fifth",  "sixth",   "seventh",   "bom",      "eom",    "now"};

int Mod7(int v) { return ((v % 7) + 7) % 7; }

int YearOf(TDateTime d) { return GetDatePart(dpYear, d); }
int MonthOf(TDateTime d) { return GetDatePart(dpMonth, d); }

kcChars UpperChars(const String& s) {
  kcChars c = kcToChars(s);
  for (auto& ch : c) ch = kcUpperChar(ch);
  return c;
}

// The words as translated now, with their indexes, longest first, words of equal length in
// descending alphabetical order. Taken afresh on each use: a translation may change meanwhile.
std::vector<std::pair<int, String>> SortedWords() {
  std::vector<std::pair<int, String>> words;
  for (int i = 0; i < swCount; ++i) words.emplace_back(i, SmartDateWord(i));
  std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
    size_t la = kcToChars(a.second).size(), lb = kcToChars(b.second).size();
    if (la != lb) return la > lb;
    return AnsiCompareText(a.second, b.second) > 0;
  });
  return words;
}

// The smart word at the start of Text (trimmed), with its length in characters.
int FindSmartWord(const kcChars& UpperText, size_t& Length) {
  for (const auto& [i, word] : SortedWords()) {
    kcChars w = UpperChars(word);
    if (w.empty()) continue;
    if (w.size() <= UpperText.size() && std::equal(w.begin(), w.end(), UpperText.begin())) {
      Length = w.size();
      return i;
    }
  }
  return -1;
}

// AWhole: the word may be followed by its day offset and nothing else.
bool SmartTextToDate(const String& Text, TDateTime& Date, bool AWhole = false) {
  kcChars text = kcToChars(Text);
  size_t len = 0;
  int word = FindSmartWord(UpperChars(Text), len);
  if (word < 0) return false;
  const TDateTime today = ::Date();
  int y = YearOf(today), m = MonthOf(today);
  if (word == swToday) {
    Date = today;
  } else if (word == swYesterday) {
    Date = today - 1;
  } else if (word == swTomorrow) {
    Date = today + 1;
  } else if (word >= swSunday && word <= swSaturday) {
    int b = (word - 2) - DayOfWeek(today);
    Date = today + (b >= 0 ? b : 7 + b);
  } else if (word >= swFirst && word <= swSeventh) {
    Date = today - (GetDayOfWeekIndex(today) - (word - swFirst));
  } else if (word == swBom) {
    Date = EncodeDate(y, m, 1);
  } else if (word == swEom) {
    Date = EncodeDate(y, m, MonthDayCount(y, m));
  } else {
    Date = Now();
  }
  String rest = Trim(kcFromChars(text.substr(len)));
  if (rest.size() >= 2 && (rest[0] == '+' || rest[0] == '-')) {
    int n;
    if (TryStrToInt(Trim(rest.substr(1)), n))
      Date += rest[0] == '+' ? n : -double(n);
    else if (AWhole)
      return false;
  } else if (AWhole && !rest.empty()) {
    return false;
  }
  return true;
}

// The editors' range: from 1 January of year 1, year 9999 at most.
bool InRange(TDateTime d) {
  if (!(d > double(INT_MIN) && d < double(INT_MAX))) return false;
  if (d < GetMinDate()) return false;
  int y, m, day;
  DecodeDate(d, y, m, day);
  return day != 0 && y <= kcMaxYear;
}

// Replaces every occurrence of Pattern (case-insensitive) in Upper by blanks in Target.
void BlankOut(const kcChars& Upper, kcChars& Target, const String& Pattern) {
  kcChars p = UpperChars(Pattern);
  if (p.empty()) return;
  for (size_t i = Upper.find(p); i != kcChars::npos; i = Upper.find(p, i + p.size()))
    std::fill(Target.begin() + long(i), Target.begin() + long(i + p.size()), U' ');
}

// Month names of the short date format become month numbers, so that the digits-only text the
// converter sees keeps its month. A name standing where the format has no month makes the text
// fail: read by the format's order, the fields would give another date.
void ReplaceMonthNames(kcChars& Text) {
  bool hasNames = false;
  int monthField = -1, fields = 0;
  TkcDateTimeFormatInfo info;
  TkcFormatController::ParseFormat(FormatSettings.ShortDateFormat, info);
  for (const auto& item : info.Items) {
    if (item.Kind == dtikMonth) {
      hasNames = item.Data.size() > 2;
      monthField = fields++;
    } else if (item.Kind == dtikYear || (item.Kind == dtikDay && item.Data.size() <= 2)) {
      ++fields;
    }
  }
  if (!hasNames) return;
  auto fieldAt = [&](size_t At) {  // the number of digit runs before At
    int runs = 0;
    for (size_t i = 0; i < At; ++i)
      if (Text[i] >= U'0' && Text[i] <= U'9' && (i == 0 || Text[i - 1] < U'0' || Text[i - 1] > U'9')) ++runs;
    return runs;
  };
  for (const auto* names : {&FormatSettings.LongMonthNames, &FormatSettings.ShortMonthNames}) {
    for (size_t m = 0; m < names->size(); ++m) {
      kcChars name = UpperChars((*names)[m]);
      if (name.empty()) continue;
      kcChars upper = Text;
      for (auto& ch : upper) ch = kcUpperChar(ch);
      size_t at = upper.find(name);
      if (at == kcChars::npos) continue;
      if (fieldAt(at) != monthField) throw EConvertError("'" + kcFromChars(Text) + "' is not a valid date");
      Text.replace(at, name.size(), kcToChars(std::to_string(m + 1)));
      return;
    }
  }
}

// A word that is only the start of an AM/PM marker ("P" of "PM", as a mask with the marker's
// room half filled leaves it) becomes the marker it starts; one that starts both markers fails
// the text: dropped, it would leave the hour to be read as a 24-hour one.
void CompleteMarkers(kcChars& Text, const String& AM, const String& PM) {
  const kcChars am = UpperChars(AM), pm = UpperChars(PM);
  const auto isBreak = [](char32_t c) {
    return c == U' ' || (c >= U'0' && c <= U'9') || c == char32_t(FormatSettings.DateSeparator) ||
           c == char32_t(FormatSettings.TimeSeparator);
  };
  for (size_t i = 0; i < Text.size();) {
    if (isBreak(Text[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < Text.size() && !isBreak(Text[end])) ++end;
    kcChars word = Text.substr(i, end - i);
    for (auto& ch : word) ch = kcUpperChar(ch);
    const bool ofAm = word.size() < am.size() && am.compare(0, word.size(), word) == 0;
    const bool ofPm = word.size() < pm.size() && pm.compare(0, word.size(), word) == 0;
    if (word != am && word != pm && (ofAm || ofPm)) {
      if (ofAm && ofPm) throw EConvertError("'" + kcFromChars(Text) + "' is not a valid date");
      const kcChars marker = kcToChars(ofAm ? AM : PM);
      Text.replace(i, end - i, marker);
      end = i + marker.size();
    }
    i = end;
  }
}

String Normalise(const String& Text, bool LocaleMode) {
  kcChars text = kcToChars(Text);
  ReplaceMonthNames(text);
  const TFormatSettings& s = FormatSettings;
  const String dateSep(1, s.DateSeparator), timeSep(1, s.TimeSeparator);
  const String am = s.TimeAMString.empty() ? String("am") : s.TimeAMString;
  const String pm = s.TimePMString.empty() ? String("pm") : s.TimePMString;
  CompleteMarkers(text, am, pm);
  kcChars upper = text;
  for (auto& ch : upper) ch = kcUpperChar(ch);
  kcChars w = text;
  for (const String* p : {&dateSep, &timeSep, &am, &pm}) BlankOut(upper, w, *p);
  kcChars r = text;
  if (LocaleMode) BlankOut(upper, r, dateSep);
  for (size_t i = 0; i < r.size(); ++i)
    if (w[i] != U' ' && !(w[i] >= U'0' && w[i] <= U'9')) r[i] = U' ';
  kcChars out;
  for (char32_t c : r) {
    if (c == U' ' && (out.empty() || out.back() == U' ')) continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return kcFromChars(out);
}

// The platform's reading of a prepared text; ATimeOnly tells a time of day read without a date.
TDateTime ReadDateTime(const String& Text, const TFormatSettings& Settings, bool& ATimeOnly) {
  TDateTime d;
  if (!TryStrToDateTime(Text, d, Settings)) throw EConvertError("'" + Text + "' is not a valid date");
  TDateTime time;
  ATimeOnly = TryStrToTime(Text, time, Settings);
  return d;
}

// The locale conversion of a normalised text: its leading numbers are the date fields.
TDateTime LocaleTextToDateTime(const String& Normalised, bool& ATimeOnly) {
  std::vector<String> parts;
  for (size_t i = 0; i < Normalised.size();) {
    size_t j = Normalised.find(' ', i);
    if (j == String::npos) j = Normalised.size();
    parts.push_back(Normalised.substr(i, j - i));
    i = j + 1;
  }
  const auto isNumber = [](const String& Part) { return Part.find_first_not_of("0123456789") == String::npos; };
  // A blank date separator could not tell the date's fields from the time after them: the
  // fields are then joined by "/" and read with that separator.
  const bool blank = FormatSettings.DateSeparator == ' ';
  const char separator = blank ? '/' : FormatSettings.DateSeparator;
  String date, rest;
  size_t k = 0;
  for (; k < parts.size() && k < 3 && isNumber(parts[k]); ++k) date += (k ? String(1, separator) : String()) + parts[k];
  // A time written with letters between its fields (Japanese "H時mm分ss秒") or with the date's
  // separator arrives as numbers in a row: they are joined by the time separator.
  const String timeSeparator(1, FormatSettings.TimeSeparator);
  for (size_t i = k; i < parts.size(); ++i)
    rest += (i == k ? String() : isNumber(parts[i]) && isNumber(parts[i - 1]) ? timeSeparator : String(" ")) + parts[i];
  const String text = rest.empty() ? date : date.empty() ? rest : date + " " + rest;
  if (FormatSettings.DateSeparator == FormatSettings.TimeSeparator) {
    // One separator for both (Finnish "d.M.yyyy H.mm.ss"): the leading fields are the date and
    // must be one. Read on their own, "12.30" or "0.0.0" would be taken for a time of day.
    TDateTime d;
    if (date.empty() || !TryStrToDate(date, d) || !TryStrToDateTime(text, d))
      throw EConvertError("'" + Normalised + "' is not a valid date");
    ATimeOnly = false;
    return d;
  }
  if (!blank) return ReadDateTime(text, FormatSettings, ATimeOnly);
  TFormatSettings settings = FormatSettings;
  settings.DateSeparator = separator;
  return ReadDateTime(text, settings, ATimeOnly);
}

TDateTime ConvertText(const String& Text, bool LocaleMode, bool& ATimeOnly) {
  String n = Normalise(Text, LocaleMode);
  const char separator = FormatSettings.DateSeparator;
  if (!LocaleMode && separator == FormatSettings.TimeSeparator) {
    // Both separators become field breaks, as in locale mode, so the date is told from a time.
    std::replace(n.begin(), n.end(), separator, ' ');
    return LocaleTextToDateTime(Normalise(n, true), ATimeOnly);
  }
  return LocaleMode || separator == ' ' ? LocaleTextToDateTime(n, ATimeOnly)
                                        : ReadDateTime(n, FormatSettings, ATimeOnly);
}

// Reads a text laid out as the editor's own date-time format writes it, item by item. A
// locale's time format may put any text between its fields (Swiss French "18.00:00 h",
// Esperanto "18-a horo kaj 0:00"), which the conversion above, keyed to the two separators,
// cannot read. Blanks around the items are free; the time may be left off.
bool ReadByFormat(const String& Text, TDateTime& Date) {
  const kcChars t = kcToChars(Text);
  size_t i = 0;
  const auto blanks = [&] {
    while (i < t.size() && t[i] == U' ') ++i;
  };
  const auto number = [&](size_t maxDigits, int& value) {
    blanks();
    size_t n = 0;
    for (value = 0; i < t.size() && n < maxDigits && t[i] >= U'0' && t[i] <= U'9'; ++n)
      value = value * 10 + int(t[i++] - U'0');
    const bool whole = i == t.size() || t[i] < U'0' || t[i] > U'9';  // "10000" is no year
    return n > 0 && whole ? int(n) : 0;
  };
  const auto word = [&](const String& w) {
    blanks();
    const kcChars c = UpperChars(Trim(w));
    if (c.empty()) return true;
    if (i + c.size() > t.size()) return false;
    for (size_t k = 0; k < c.size(); ++k)
      if (kcUpperChar(t[i + k]) != c[k]) return false;
    i += c.size();
    return true;
  };
  const auto name = [&](const auto& names, int& index) {
    for (size_t k = 0; k < names.size(); ++k)
      if (!names[k].empty() && word(names[k])) return index = int(k) + 1, true;
    return false;
  };
  int y = 0, m = 0, d = 0, h = 0, n = 0, sec = 0, ms = 0, ampm = -1, unused = 0;
  bool twelveHour = false;
  for (const TkcDateTimeFormatItem& item : GetFormatController()->DateTimeFormatInfo().Items) {
    blanks();
    if (i == t.size() && y && m && d) break;  // the date without its time
    bool ok = true;
    switch (item.Kind) {
      case dtikString: ok = word(item.Data); break;
      case dtikYear: {
        const int digits = number(4, y);
        ok = digits > 0;
        if (digits <= 2) y = ExpandTwoDigitYear(y, FormatSettings);  // as the locale's short date writes it
        break;
      }
      case dtikMonth:
        ok = number(2, m) || name(FormatSettings.LongMonthNames, m) || name(FormatSettings.ShortMonthNames, m);
        break;
      case dtikDay:
        ok = item.Data.size() > 2
                 ? name(FormatSettings.LongDayNames, unused) || name(FormatSettings.ShortDayNames, unused)
                 : number(2, d) > 0;
        break;
      case dtikHour:
        ok = number(2, h) > 0;
        twelveHour = item.Data.rfind("12", 0) == 0;
        break;
      case dtikMin: ok = number(2, n) > 0; break;
      case dtikSec: ok = number(2, sec) > 0; break;
      case dtikMSec: ok = number(3, ms) > 0; break;
      case dtikTimeSuffix:
        if (!FormatSettings.TimeAMString.empty() && word(FormatSettings.TimeAMString))
          ampm = 0;
        else if (!FormatSettings.TimePMString.empty() && word(FormatSettings.TimePMString))
          ampm = 1;
        break;
      case dtikDateSeparator: ok = word(kcCharToStr(kcDateSeparator())); break;
      case dtikTimeSeparator: ok = word(kcCharToStr(kcTimeSeparator())); break;
      default: break;
    }
    if (!ok) return false;
  }
  blanks();
  if (i != t.size()) return false;
  if (twelveHour && ampm >= 0) {
    if (h < 1 || h > 12) return false;
    h = h % 12 + (ampm == 1 ? 12 : 0);
  }
  TDateTime day, time;
  if (!TryEncodeDate(y, m, d, day) || !TryEncodeTime(h, n, sec, ms, time)) return false;
  Date = day < 0 ? day - time : day + time;
  return true;
}

// The conversion above, and where it cannot read the text, the editor's own format (which
// always reads a date). With ADateRequired a time of day alone is no date.
TDateTime ConvertOwnText(const String& Text, bool LocaleMode, bool ADateRequired) {
  bool timeOnly = false;
  TDateTime d;
  try {
    d = ConvertText(Text, LocaleMode, timeOnly);
  } catch (...) {
    if (ReadByFormat(Trim(Text), d)) return d;
    throw;
  }
  if (!timeOnly || !ADateRequired) return d;
  if (ReadByFormat(Trim(Text), d)) return d;
  throw EConvertError("'" + Text + "' is not a valid date");
}

}  // namespace

void PrevMonth(uint16_t& Year, uint16_t& Month) { ShiftMonth(Year, Month, -1); }
void NextMonth(uint16_t& Year, uint16_t& Month) { ShiftMonth(Year, Month, 1); }

int ShiftMonth(uint16_t& Year, uint16_t& Month, int Delta) {
  int y = Year + Delta / 12;
  int m = Month + Delta % 12;
  if (m < 1) {
    m += 12;
    --y;
  } else if (m > 12) {
    m -= 12;
    ++y;
  }
  Year = uint16_t(y);
  Month = uint16_t(m);
  return Delta / 12;
}

uint16_t GetDatePart(int Part, TDateTime Date) {
  int y, m, d;
  DecodeDate(Date, y, m, d);
  return uint16_t(Part == dpYear ? y : Part == dpMonth ? m : d);
}

int ClampDay(int Year, int Month, int Day) { return std::max(1, std::min(Day, MonthDayCount(Year, Month))); }

int GetDayOfWeekIndex(TDateTime Date) { return Mod7(DayOfWeek(Date) - 1 - GetFormatController()->WeekStart()); }

int GetWeekOfYear(int FirstDay, int FirstWeekRule, TDateTime Date) {
  if (FirstWeekRule == 0) FirstWeekRule = FormatSettings.FirstWeekOfYear + 1;
  auto weekStartBefore = [&](TDateTime d) { return std::trunc(d) - Mod7(DayOfWeek(d) - 1 - FirstDay); };
  const int year = YearOf(Date);
  const TDateTime jan1 = EncodeDate(year, 1, 1);
  TDateTime w1 = weekStartBefore(jan1);
  if (FirstWeekRule == 2 && w1 < jan1) w1 += 7;
  if (FirstWeekRule == 3 && w1 + 3 < jan1) w1 += 7;
  const TDateTime day = std::trunc(Date);
  // days before the first week belong to the last week of the year before
  if (day < w1) return GetWeekOfYear(FirstDay, FirstWeekRule, jan1 - 1);
  int week = int(day - w1) / 7 + 1;
  if (MonthOf(Date) == 12) {
    TDateTime s = weekStartBefore(Date);
    if (FirstWeekRule == 1 && MonthOf(s + 6) == 1) return 1;
    if (FirstWeekRule == 3 && MonthOf(s + 3) == 1) return 1;
  }
  return week;
}

int SmartDateWordCount() { return swCount; }

String SmartDateWord(int Index) { return Index >= 0 && Index < swCount ? LocalizeText(kSmartWords[Index]) : String(); }

bool TryTextToDate(const String& Text, TDateTime& Date, bool ADateRequired) {
  try {
    String text = Trim(Text);
    TDateTime d = NullDate;
    bool ok = !text.empty();
    if (ok && !SmartTextToDate(text, d))
      d = ConvertOwnText(text, !GetFormatController()->UseFormatSettings(), ADateRequired);
    if (ok && InRange(d)) {
      Date = d;
      return true;
    }
  } catch (...) {}
  Date = NullDate;
  return false;
}

bool TryStrToDateTimeEx(const String& Text, bool UseVariant, TDateTime& Date, bool ADateRequired) {
  Date = NullDate;
  try {
    Date = ConvertOwnText(Text, UseVariant, ADateRequired);
    return true;
  } catch (...) {
    Date = NullDate;
    return false;
  }
}

bool TryTypedTextToDate(const String& Text, TDateTime& Date, bool ASmartWords, bool ATimeOfDay) {
  const String text = Trim(Text);
  TDateTime d = NullDate;
  bool ok = false;
  try {
    ok = (ASmartWords && SmartTextToDate(text, d, true)) ||
         (ATimeOfDay ? TryStrToTypedDateTime(text, d, FormatSettings) : TryStrToTypedDate(text, d, FormatSettings));
    if (ok && !ATimeOfDay && HasTimeOfDay(d)) ok = false;
  } catch (const Exception&) {
    ok = false;
  }
  Date = ok && InRange(d) ? d : NullDate;
  return Date != NullDate;
}

void DateTimeToLocaleText(bool FourDigitYear, String& Text, TDateTime Date) {
  Text.clear();
  if (Date == NullDate) return;
  const bool useSettings = GetFormatController()->UseFormatSettings();
  const bool hasTime = HasTimeOfDay(Date);
  String format = FormatSettings.ShortDateFormat;
  if (useSettings && hasTime) format += " " + FormatSettings.LongTimeFormat;
  if (FourDigitYear) {
    // A year of one or two letters (both show two digits) gets four.
    const String lower = LowerCase(format);
    const size_t at = lower.find('y');
    if (at != String::npos) {
      const size_t run = std::min(lower.find_first_not_of('y', at), lower.size()) - at;
      if (run < 3) format.insert(at + run, String(4 - run, format[at]));
    }
  }
  try {
    Text = FormatDateTime(format, Date);
    if (!useSettings && hasTime) Text += " " + FormatDateTime(FormatSettings.LongTimeFormat, Date);
  } catch (...) {
    try {
      Text = VarToStr(Variant(Date));
    } catch (...) {
      Text.clear();
    }
  }
}

void DateTimeToTextEx(bool UseDisplayFormat, bool WithTime, bool FourDigitYear, String& Text, TDateTime Date) {
  Text.clear();
  if (Date == NullDate) return;
  if (!UseDisplayFormat) return DateTimeToLocaleText(FourDigitYear, Text, Date);
  const TkcFormatController* c = GetFormatController();
  if (!WithTime) {
    Text = FormatDateTime(c->DateDisplayFormat(), DateTimeWholeDays(Date));
    return;
  }
  Text = FormatDateTime(c->DateTimeDisplayFormat(), Date);
  // The mask gives the locale's AM/PM marker the room of the longer one: the shorter is followed
  // by blanks, so that every field after it stays in its place.
  const auto& items = c->DateTimeFormatInfo().Items;
  const bool localeMarker = std::any_of(items.begin(), items.end(), [](const TkcDateTimeFormatItem& AItem) {
    return AItem.Kind == dtikTimeSuffix && AItem.Data.size() != 3 && AItem.Data.size() != 5;
  });
  if (!localeMarker) return;
  int h, n, sec, ms;
  DecodeTime(Date, h, n, sec, ms);
  const kcChars marker = kcToChars(h < 12 ? FormatSettings.TimeAMString : FormatSettings.TimePMString);
  const size_t room = std::max(kcToChars(FormatSettings.TimeAMString).size(), kcToChars(FormatSettings.TimePMString).size());
  kcChars text = kcToChars(Text);
  const size_t at = marker.empty() ? kcChars::npos : text.rfind(marker);
  if (at == kcChars::npos || marker.size() >= room) return;
  text.insert(at + marker.size(), room - marker.size(), U' ');
  Text = kcFromChars(text);
}

TDateTime GetMinDate() { return EncodeDate(1, 1, 1); }

bool IsValidDateValue(const Variant& Value) {
  if (VarType(Value) != varDate && VarType(Value) != varSQLTimeStamp && !VarIsNumeric(Value)) return false;
  try {
    return VarToDateTime(Value) != NullDate;
  } catch (...) {
    return false;
  }
}

void AddSmartDateWordsToMask(String& Mask, bool ForDateTime) {
  String words;
  for (int i = 0; i < swCount; ++i) {
    if (i == swNow && !ForDateTime) continue;
    String quoted;
    bool open = false;
    for (char c : SmartDateWord(i)) {
      if (c == '\'') {
        if (open) quoted += '\'';
        open = false;
        quoted += "\\'";
        continue;
      }
      if (!open) quoted += '\'';
      open = true;
      quoted += c;
    }
    if (open) quoted += '\'';
    words += (words.empty() ? "" : "|") + quoted;
  }
  Mask = "(" + Mask + ")|(" + words + ")((\\+|-)\\d(\\d(\\d\\d?)?)?)?";
}
