#pragma once
// Date and time values: a TDateTime is a double counting days since 1899-12-30, the time of day
// being the fraction. Before that day the integer part is negative and the fraction is still
// added as a positive time (-1.25 is 1899-12-29 06:00).

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/FormatSettings.h"
#include "platform/core/Math.h"

using TDateTime = double;

// The smallest and largest dates the encoders accept (0001-01-01 and 9999-12-31 23:59:59.999).
constexpr double MinDateTime = -693593.0;
constexpr double MaxDateTime = 2958465.99999;
constexpr double MSecsPerDay = 86400000.0;

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
int DaysInMonth(TDateTime value);
int DaysInYear(int year);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);  // EConvertError on an invalid date
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int minute, int second, int msec);  // EConvertError when invalid
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& minute, int& second, int& msec);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);
// 1 = Monday .. 7 = Sunday.
int DayOfTheWeek(TDateTime value);

// The date part (time 0) and the time part (date 0).
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);
// Whether the value's time of day, read to the millisecond as DecodeTime reads it, is not
// midnight: what decides whether a date-time's text shows a time (DateTimeToStr).
bool HasTimeOfDay(TDateTime value);

// The value of a date (a whole day) at a time of day (0 <= time < 1): before day 0 the time
// counts away from day 0.
TDateTime CombineDateTime(TDateTime date, TDateTime time);

// Date-times in order (-1, 0, 1): by day, then by time of day. Before day 0 the time counts away
// from day 0, so the numbers alone would order such a day backwards (-1.75, 18:00 of the day
// before, is the smaller number). NaN first and equal to NaN, as CompareDoubles. Inline:
// sorts call it once per comparison.
inline int CompareDateTimes(TDateTime X, TDateTime Y) {
  if (X >= 0 && Y >= 0) return X < Y ? -1 : X > Y ? 1 : 0;
  const double dx = std::trunc(X), dy = std::trunc(Y);
  if (const int days = CompareDoubles(dx, dy)) return days;
  return CompareDoubles(std::fabs(X - dx), std::fabs(Y - dy));
}

// Adds months, keeping the day when it exists and else taking the month's last day.
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncDay(TDateTime value, int days = 1);

// The wall clock. Tests install a provider (SetNowProvider) to fix "now"; an empty one restores
// the real clock.
using TNowProvider = std::function<TDateTime()>;
void SetNowProvider(TNowProvider provider);
TDateTime Now();
TDateTime Date();  // today, time 0
TDateTime Time();  // the time of day, date 0

// Formatting with the framework's date-time format language: d dd ddd dddd ddddd dddddd,
// m mm mmm mmmm (minutes right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz, am/pm a/p ampm,
// c, t, tt, '/' and ':' (the locale separators), "..." and '...' literals.
std::string FormatDateTime(const std::string& format, TDateTime value);
std::string FormatDateTime(const std::string& format, TDateTime value, const TFormatSettings& settings);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
// The date alone when the time is 0, else the date and the long time.
std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value, const TFormatSettings& settings);
std::string TimeToStr(TDateTime value, const TFormatSettings& settings);
std::string DateTimeToStr(TDateTime value, const TFormatSettings& settings);
// The format with each year of one or two letters (outside quotes) written with four, as the
// short date format of every locale is: a database holds years 1 to 9999.
std::string WithFourDigitYears(const std::string& format);

// Parsing by the short date format's order (d/m/y) with the locale date separator, and the time
// as h[:n[:s[.z]]] with an optional AM/PM designator. Failures raise EConvertError.
// A year written with one or two digits, read in the settings' century window around this year.
int ExpandTwoDigitYear(int year, const TFormatSettings& settings);
bool TryStrToDate(const std::string& text, TDateTime& result);
bool TryStrToTime(const std::string& text, TDateTime& result);
bool TryStrToDateTime(const std::string& text, TDateTime& result);
bool TryStrToDate(const std::string& text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToTime(const std::string& text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToDateTime(const std::string& text, TDateTime& result, const TFormatSettings& settings);
// The settings that read and write dates and times in ISO order (2026-04-03 13:45:30), the
// rest (designators, names) as `settings` has them: the form a date is typed in whatever the
// locale.
TFormatSettings IsoDateTimeSettings(const TFormatSettings& settings);
// A date, a time, or a date and time as a user types one for the server: ISO order when the year
// has four digits (2026-04-03 13:45:30.1234, "T" or a blank before the time), else the settings'
// order with "/", "-", "." or the settings' separator between the fields, and their own layouts.
// A year of three digits is refused, one or two read in the century window; seconds keep their
// ten-thousandths (TimeOfDayTenths). A time is read with the settings' separator or ":" between
// its fields, alone or after a date in either order. A typed date-time needs its date.
bool TryStrToTypedDate(const std::string& text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToTypedTime(const std::string& text, TDateTime& result, const TFormatSettings& settings);
bool TryStrToTypedDateTime(const std::string& text, TDateTime& result, const TFormatSettings& settings);
// The value's time of day in tenths of a millisecond, the unit the server keeps.
std::int64_t TimeOfDayTenths(TDateTime value);
TDateTime StrToDate(const std::string& text);
TDateTime StrToTime(const std::string& text);
TDateTime StrToDateTime(const std::string& text);
TDateTime StrToDateDef(const std::string& text, TDateTime defaultValue);
TDateTime StrToDateTimeDef(const std::string& text, TDateTime defaultValue);
