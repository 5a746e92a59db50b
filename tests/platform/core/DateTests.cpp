#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <vector>

#include "platform/core/SqlTimSt.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

namespace {

// Fixes "now" for the test's lifetime.
struct FixedNow {
  explicit FixedNow(TDateTime value) {
    SetNowProvider([value] { return value; });
  }
  ~FixedNow() { SetNowProvider(nullptr); }
};

TFormatSettings British() {
  TFormatSettings s;
  s.ShortDateFormat = "dd/mm/yyyy";
  s.LongTimeFormat = "hh:nn:ss";
  s.ShortTimeFormat = "hh:nn";
  return s;
}

}  // namespace

TEST(DateEncoding, KnownDaysAndRoundTrips) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(2024, 3, 15), 45366);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(1, 1, 1), MinDateTime);
  EXPECT_EQ(EncodeDate(1899, 12, 29), -1);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);  // time adds away from day 0
  for (double day : {-693593.0, -1.0, 0.0, 59.0, 60.0, 61.0, 45366.0, 2958465.0}) {
    int y, m, d;
    DecodeDate(day, y, m, d);
    EXPECT_EQ(EncodeDate(y, m, d), day) << day;
  }
  int y, m, d, h, n, s, ms;
  DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}), (std::vector<int>{1899, 12, 29, 6, 0, 0, 0}));
  DecodeDateTime(45366.0 + 0.99999999999, y, m, d, h, n, s, ms);  // rounds into the next day
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s}), (std::vector<int>{2024, 3, 16, 0, 0, 0}));
  TDateTime r;
  for (auto bad : {std::array<int, 3>{2023, 2, 29}, {2024, 13, 1}, {0, 1, 1}, {10000, 1, 1}, {2024, 4, 31}})
    EXPECT_FALSE(TryEncodeDate(bad[0], bad[1], bad[2], r)) << bad[0] << "-" << bad[1] << "-" << bad[2];
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, r));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, r));
  EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

// A day and a time of day as the server keeps them (the time in tenths of a millisecond) read
// back as that day and time, cut to the millisecond: before day 0, in year 1 and 9999, and in
// the last tenths of a millisecond of a day and a second.
TEST(DateEncoding, StampsAtTheEdgesReadBackOnTheirDayAndSecond) {
  FormatSettingsScope scope(DefaultFormatSettings());
  struct Case {
    int year, month, day;
    std::int64_t tenths;  // of a millisecond since midnight
    const char* text;     // DateTimeToStr
    int hour, minute, second, msec;
  } cases[] = {
      {1, 1, 1, 360000000, "1/1/0001 10:00:00 AM", 10, 0, 0, 0},
      {1, 1, 1, 0, "1/1/0001", 0, 0, 0, 0},
      {1899, 12, 29, 432000000, "12/29/1899 12:00:00 PM", 12, 0, 0, 0},
      {1899, 12, 29, 863999999, "12/29/1899 11:59:59 PM", 23, 59, 59, 999},
      {1, 1, 1, 863999999, "1/1/0001 11:59:59 PM", 23, 59, 59, 999},
      {2024, 3, 15, 863999996, "3/15/2024 11:59:59 PM", 23, 59, 59, 999},
      {2024, 3, 15, 450009999, "3/15/2024 12:30:00 PM", 12, 30, 0, 999},
      {9999, 12, 31, 863999999, "12/31/9999 11:59:59 PM", 23, 59, 59, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TDateTime v = CombineDateTime(EncodeDate(c.year, c.month, c.day), c.tenths / 864000000.0);
    int y, m, d, h, n, s, ms;
    DecodeDateTime(v, y, m, d, h, n, s, ms);
    EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}),
              (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second, c.msec}));
    EXPECT_EQ(DateTimeToStr(v), c.text);
    EXPECT_EQ(DateOf(v), EncodeDate(c.year, c.month, c.day));
    EXPECT_EQ(Variant::FromDate(v).AsString(), c.text);
    const TSQLTimeStamp ts = Variant::FromDate(v).AsSQLTimeStamp();
    EXPECT_EQ((std::vector<int>{ts.Year, ts.Month, ts.Day, ts.Hour}),
              (std::vector<int>{c.year, c.month, c.day, c.hour}));
  }
  // A time alone in its day's last half millisecond stays in that second.
  EXPECT_EQ(TimeToStr(863999995 / 864000000.0), "11:59:59 PM");
  // Year 1 is the calendar's first: converted, parsed and refused just before.
  TDateTime r = 0;
  EXPECT_TRUE(TryStrToDate("1/1/0001", r));
  EXPECT_EQ(r, MinDateTime);
  EXPECT_EQ(Variant(std::string("1/1/0001 10:00:00 AM")).AsDateTime(), CombineDateTime(MinDateTime, 10 / 24.0));
  EXPECT_THROW(Variant::FromDate(MinDateTime - 1).AsString(), EVariantOverflowError);
  EXPECT_EQ(Variant::FromDate(MinDateTime - 0.5).AsString(), "1/1/0001 12:00:00 PM");
}

TEST(DateArithmetic, WeekdaysMonthsAndNow) {
  EXPECT_EQ(DayOfWeek(0), 7);                        // 1899-12-30 was a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 15)), 6);  // a Friday
  EXPECT_EQ(DayOfWeek(-1.5), 6);
  EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 17)), 7);  // Sunday, counted from Monday
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31)), EncodeDate(2024, 2, 29));
  EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 31), -2), EncodeDate(2023, 11, 30));
  EXPECT_DOUBLE_EQ(IncMonth(EncodeDate(2024, 12, 15) + 0.25, 1), EncodeDate(2025, 1, 15) + 0.25);
  FixedNow now(EncodeDate(2024, 3, 15) + 0.75);
  EXPECT_EQ(Date(), 45366);
  EXPECT_DOUBLE_EQ(Time(), 0.75);
  EXPECT_DOUBLE_EQ(Now(), 45366.75);
}

TEST(DateFormat, FormatDateTimeTable) {
  FormatSettingsScope scope(DefaultFormatSettings());
  TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"yyyy-mm-dd", "2024-03-05"},
      {"d/m/yy", "5/3/24"},
      {"ddd dddd", "Tue Tuesday"},
      {"mmm mmmm", "Mar March"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"h:mm", "14:07"},  // m after h is the minute
      {"hh mm", "14 07"},
      {"h d m", "14 5 3"},  // a day token in between makes it the month again
      {"h:nn am/pm", "2:07 pm"},
      {"h:nn AM/PM", "2:07 PM"},
      {"h a/p", "2 p"},
      {"hh ampm", "02 PM"},
      {"s z", "9 45"},
      {"ddddd", "3/5/2024"},
      {"dddddd", "Tuesday, March 5, 2024"},
      {"t", "2:07 PM"},
      {"tt", "2:07:09 PM"},
      {"c", "3/5/2024 2:07:09 PM"},
      {"\"at\" hh 'o''clock'", "at 14 oclock"},
      {"yyyy/mm/dd", "2024/03/05"},  // '/' is the locale date separator
      {"", "3/5/2024 2:07:09 PM"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, v), c.expected) << c.format;
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5)), "3/5/2024");  // no time at midnight
  EXPECT_EQ(FormatDateTime("h:nn am/pm", 0), "12:00 am");
  // The marker may also come before the hour, as in Korean and Tamil formats.
  EXPECT_EQ(FormatDateTime("AMPM h:nn", EncodeDateTime(2024, 3, 5, 23, 7, 0, 0)), "PM 11:07");
  EXPECT_EQ(FormatDateTime("a/p hh:nn", EncodeDateTime(2024, 3, 5, 0, 7, 0, 0)), "a 12:07");
  TFormatSettings german = British();
  german.DateSeparator = '.';
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy", v, german), "05.03.2024");
  TFormatSettings looping = DefaultFormatSettings();
  looping.ShortDateFormat = "c";  // a format naming itself ends instead of recursing
  EXPECT_NO_THROW(FormatDateTime("c", v, looping));
  EXPECT_EQ(DateTimeToStr(v, British()), "05/03/2024 14:07:09");
  EXPECT_EQ(DateToStr(v), "3/5/2024");
  EXPECT_EQ(TimeToStr(v), "2:07:09 PM");
}

TEST(DateParse, TwoLocales) {
  FixedNow now(EncodeDate(2024, 6, 1));
  FormatSettingsScope scope(DefaultFormatSettings());
  TDateTime r = 0;
  struct Case {
    const char* text;
    bool ok;
    TDateTime expected;
  } us[] = {
      {"3/15/2024", true, EncodeDate(2024, 3, 15)},
      {" 3 / 15 / 2024 ", true, EncodeDate(2024, 3, 15)},
      {"3/15", true, EncodeDate(2024, 3, 15)},  // the current year
      {"3/15/24", true, EncodeDate(2024, 3, 15)},
      {"1/1/80", true, EncodeDate(1980, 1, 1)},  // two-digit years within the window
      {"1/1/73", true, EncodeDate(2073, 1, 1)},
      {"15/3/2024", false, 0},
      {"2/30/2024", false, 0},
      {"3-15-2024", false, 0},
      {"", false, 0},
  };
  for (const Case& c : us) {
    EXPECT_EQ(TryStrToDate(c.text, r), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(r, c.expected) << c.text;
    }
  }
  EXPECT_TRUE(TryStrToTime("2:30 PM", r));
  EXPECT_DOUBLE_EQ(r, EncodeTime(14, 30, 0, 0));
  EXPECT_TRUE(TryStrToTime("12:00:01 am", r));
  EXPECT_DOUBLE_EQ(r, EncodeTime(0, 0, 1, 0));
  EXPECT_TRUE(TryStrToTime("23:59:59.5", r));
  EXPECT_DOUBLE_EQ(r, EncodeTime(23, 59, 59, 500));
  EXPECT_TRUE(TryStrToTime("5 PM", r));
  EXPECT_DOUBLE_EQ(r, EncodeTime(17, 0, 0, 0));
  for (const char* bad : {"24:00", "13:00 PM", "5", "1:60", "x"}) EXPECT_FALSE(TryStrToTime(bad, r)) << bad;
  EXPECT_TRUE(TryStrToDateTime("3/15/2024 2:30:00 PM", r));
  EXPECT_DOUBLE_EQ(r, EncodeDateTime(2024, 3, 15, 14, 30, 0, 0));
  EXPECT_TRUE(TryStrToDateTime("14:30", r));
  EXPECT_DOUBLE_EQ(r, EncodeTime(14, 30, 0, 0));
  EXPECT_THROW(StrToDate("x"), EConvertError);

  FormatSettings = British();
  EXPECT_TRUE(TryStrToDate("15/3/2024", r));
  EXPECT_EQ(r, EncodeDate(2024, 3, 15));
  EXPECT_FALSE(TryStrToDate("3/15/2024", r));
  FormatSettings.ShortDateFormat = "yyyy-mm-dd";
  FormatSettings.DateSeparator = '-';
  EXPECT_TRUE(TryStrToDate("2024-03-15", r));
  EXPECT_EQ(r, EncodeDate(2024, 3, 15));
}

// A designator is read whole whichever begins like the other or like "A"/"AM": the afternoon
// word read as far as the morning one matches would leave the rest unread.
TEST(DateParse, TheLongestDesignatorIsRead) {
  struct Case {
    const char* am;
    const char* pm;
    const char* text;
    int hour;  // -1: refused
  } cases[] = {
      {"uluchelo", "akasuba", "01:05:07 akasuba", 13},  {"uluchelo", "akasuba", "01:05:07 uluchelo", 1},
      {"a.g", "a.k", "01:05:07 a.k", 13},               {"a.g", "a.k", "01:05:07 a.g", 1},
      {"Adduha", "Aluula", "01:05:07 Aluula", 13},      {"Adduha", "Aluula", "Aluula 01:05:07", 13},
      {"am Vormittag", "am Namittag", "01:05:07 am Namittag", 13},
      {"am Vormittag", "am Namittag", "01:05:07 am Vormittag", 1},
      {"vorm.", "nachm.", "01:05:07 PM", 13},           {"vorm.", "nachm.", "01:05:07 a", 1},
      {"a.g", "a.k", "01:05:07 a.x", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TFormatSettings s = DefaultFormatSettings();
    s.TimeAMString = c.am;
    s.TimePMString = c.pm;
    TDateTime r = 0;
    EXPECT_EQ(TryStrToTime(c.text, r, s), c.hour >= 0);
    if (c.hour >= 0) {
      EXPECT_DOUBLE_EQ(r, EncodeTime(c.hour, 5, 7, 0));
    }
  }
}

TEST(DateSQLTimeStamp, ConversionsAndOrder) {
  TDateTime v = EncodeDateTime(2024, 3, 15, 10, 20, 30, 456);
  TSQLTimeStamp ts = DateTimeToSQLTimeStamp(v);
  EXPECT_EQ(ts.Year, 2024);
  EXPECT_EQ(ts.Fractions, 456u);
  EXPECT_DOUBLE_EQ(SQLTimeStampToDateTime(ts), v);
  EXPECT_EQ(SQLTimeStampToDateTime(TSQLTimeStamp{}), 0);
  TSQLTimeStamp later = ts;
  later.Fractions = 457;
  EXPECT_LT(ts, later);
  later = ts;
  later.Month = 2;  // an earlier month wins over a later day
  later.Day = 28;
  EXPECT_GT(ts, later);
  TSQLTimeStamp bad = ts;
  bad.Month = 13;
  EXPECT_FALSE(IsValidSQLTimeStamp(bad));
  EXPECT_THROW(SQLTimeStampToDateTime(bad), EConvertError);
  bad = ts;
  bad.Fractions = 1000;
  EXPECT_THROW(SQLTimeStampToDateTime(bad), EConvertError);
  FormatSettingsScope scope(DefaultFormatSettings());
  EXPECT_EQ(SQLTimeStampToStr("yyyy-mm-dd hh:nn:ss.zzz", ts), "2024-03-15 10:20:30.456");
  EXPECT_EQ(StrToSQLTimeStamp("3/15/2024 10:20:30 AM").Second, 30);
}

// Date-times order by day, then by time of day, also before 1899-12-30, where a later time of
// the same day is a number further from 0. Random days and times of the whole calendar against
// the plain (day, time) order, through the comparison and through variants of both date kinds.
TEST(DateOrder, DayThenTimeOfDayOverTheWholeCalendar) {
  const TDateTime day = EncodeDate(1899, 12, 29);
  const std::vector<TDateTime> ascending = {CombineDateTime(day, 0), CombineDateTime(day, 0.25),
                                            CombineDateTime(day, 0.75), 0, 0.25};
  for (std::size_t i = 0; i < ascending.size(); ++i)
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      const int want = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ(CompareDateTimes(ascending[i], ascending[j]), want) << i << " " << j;
      EXPECT_EQ(VarCompare(Variant::FromDate(ascending[i]), Variant::FromDate(ascending[j])), want) << i << " " << j;
    }
  std::mt19937 random(85);
  std::uniform_int_distribution<int> days(static_cast<int>(MinDateTime), static_cast<int>(MaxDateTime));
  std::uniform_int_distribution<int> msecs(0, 86399999), near(-3, 3), pick(0, 3);
  for (int i = 0; i < 20000; ++i) {
    // Days and times close to each other half of the time, so that equal days are common.
    const int d1 = days(random), d2 = pick(random) < 2 ? std::clamp(d1 + near(random), -693593, 2958465) : days(random);
    const int t1 = msecs(random), t2 = pick(random) == 0 ? t1 : msecs(random);
    const int want = d1 != d2 ? (d1 < d2 ? -1 : 1) : t1 != t2 ? (t1 < t2 ? -1 : 1) : 0;
    const TDateTime v1 = CombineDateTime(d1, t1 / MSecsPerDay), v2 = CombineDateTime(d2, t2 / MSecsPerDay);
    ASSERT_EQ(CompareDateTimes(v1, v2), want) << d1 << " " << t1 << " " << d2 << " " << t2;
    ASSERT_EQ(VarCompare(Variant::FromDate(v1), Variant(DateTimeToSQLTimeStamp(v2))), want)
        << d1 << " " << t1 << " " << d2 << " " << t2;
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(CompareDateTimes(nan, -1.5), -1);
  EXPECT_EQ(CompareDateTimes(-1.5, nan), 1);
  EXPECT_EQ(CompareDateTimes(nan, nan), 0);
}

// A date-time shows a time when its time of day, read to the millisecond, is not midnight: a
// tenth of a millisecond after midnight is the date alone, as its decoded parts say.
TEST(DateText, TimeOfDayAsReadDecidesTheText) {
  FormatSettingsScope scope(DefaultFormatSettings());
  const double tenth = 1 / 864000000.0;
  struct Case {
    TDateTime value;
    bool hasTime;
    const char* text;
  } cases[] = {
      {0, false, "12/30/1899"},
      {tenth, false, "12/30/1899"},
      {CombineDateTime(-1, tenth), false, "12/29/1899"},
      {10 * tenth, true, "12/30/1899 12:00:00 AM"},
      {1 - tenth, true, "12/30/1899 11:59:59 PM"},
      {CombineDateTime(-1, 0.25), true, "12/29/1899 6:00:00 AM"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasTimeOfDay(c.value), c.hasTime) << c.text;
    EXPECT_EQ(DateTimeToStr(c.value), c.text);
  }
}

// Over every locale of the locale data: each text the settings write reads back to the value
// written, through the readers that variants and date fields use. Locales put words between the
// time's fields ("AMPM h시 n분 s초"), the designator first, or direction marks in the date.
TEST(DateParse, EveryLocalesTextsReadBack) {
  FixedNow now(EncodeDate(2026, 6, 1));
  const TDateTime values[] = {EncodeDateTime(2026, 4, 3, 13, 45, 30, 0), EncodeDateTime(1, 1, 1, 0, 0, 0, 0),
                              EncodeDateTime(9999, 12, 31, 23, 59, 59, 0), EncodeDateTime(1899, 12, 30, 12, 0, 1, 0),
                              EncodeDateTime(1993, 11, 23, 0, 30, 5, 0)};
  int failures = 0;
  // `back` by reference: it is read after the reader that sets it has run.
  auto check = [&failures](bool ok, const TDateTime& back, TDateTime expected, const std::string& text) {
    if (ok && back == expected) return;
    if (++failures <= 20) ADD_FAILURE() << "'" << text << "' " << (ok ? "read as another value" : "not read");
  };
  for (const std::string& name : AvailableLocaleNames()) {
    SCOPED_TRACE(name);
    const TFormatSettings s = GetLocaleFormatSettings(name);
    for (const TDateTime v : values) {
      TDateTime back = 0;
      std::string text = FormatDateTime(s.LongTimeFormat, v, s);
      check(TryStrToTime(text, back, s), back, TimeOf(v), name + " " + text);
      text = TimeToStr(v, s);
      check(TryStrToTime(text, back, s), back, TimeOf(v), name + " " + text);
      text = DateToStr(v, s);
      check(TryStrToDate(text, back, s), back, DateOf(v), name + " " + text);
      check(TryStrToDateTime(text, back, s), back, DateOf(v), name + " " + text);
      text = DateTimeToStr(v, s);
      check(TryStrToDateTime(text, back, s), back, v, name + " " + text);
      // The short time leaves out the seconds: it reads back as the same text.
      text = FormatDateTime(s.ShortTimeFormat, v, s);
      const bool ok = TryStrToTime(text, back, s);
      check(ok && FormatDateTime(s.ShortTimeFormat, back, s) == text, back, back, name + " " + text);
    }
  }
  EXPECT_EQ(failures, 0);
  // The layouts that gave no reading before, as their locales write them.
  struct Case {
    const char* locale;
    const char* text;
    TDateTime value;
  } cases[] = {
      {"ko_KR", "오후 1시 45분 30초", EncodeTime(13, 45, 30, 0)},
      {"ko_KR", "2026. 4. 3. 오후 1시 45분 30초", EncodeDateTime(2026, 4, 3, 13, 45, 30, 0)},
      {"ar_EG", "3\u200F/4\u200F/2026 1:45:30 م", EncodeDateTime(2026, 4, 3, 13, 45, 30, 0)},
      {"ar_EG", "3/4/2026", EncodeDate(2026, 4, 3)},
  };
  for (const Case& c : cases) {
    const TFormatSettings s = GetLocaleFormatSettings(c.locale);
    TDateTime back = 0;
    EXPECT_TRUE(TryStrToDateTime(c.text, back, s) && back == c.value) << c.locale << " " << c.text;
  }
  // The words between the fields are read, not skipped.
  const TFormatSettings ko = GetLocaleFormatSettings("ko_KR");
  TDateTime back = 0;
  for (const char* text : {"오후 1시 45초 30분", "오후 1시 45분", "오후 13시 45분 30초", "오후 1시 45분 30초 x"})
    EXPECT_FALSE(TryStrToTime(text, back, ko)) << text;
}

// A date with a time typed for the server: in every locale whose times take another separator
// than ":" (Finnish and Danish "16.41.09"), a time typed with ":" or with the locale's separator
// reads after the date, in the locale's order or ISO's, as it reads alone.
TEST(DateParse, TypedTimesWithAColonAfterADateInEveryLocale) {
  FixedNow now(EncodeDate(2026, 6, 1));
  const TDateTime value = EncodeDateTime(2011, 3, 5, 16, 41, 9, 0);
  int locales = 0, failures = 0;
  for (const std::string& name : AvailableLocaleNames()) {
    const TFormatSettings s = GetLocaleFormatSettings(name);
    if (s.TimeSeparator == ':') continue;
    ++locales;
    TDateTime alone = 0, back = 0;
    for (const std::string& date : {DateToStr(value, s), std::string("2011-03-05")})
      for (const std::string& time : {std::string("16:41:09"), FormatDateTime("hh:nn:ss", value, s)}) {
        const bool read = TryStrToTypedTime(time, alone, s) && TryStrToTypedDateTime(date + " " + time, back, s) &&
                          alone == TimeOf(value) && back == value;
        if (!read && ++failures <= 20) ADD_FAILURE() << name << " '" << date << " " << time << "'";
      }
  }
  EXPECT_GE(locales, 14);
  EXPECT_EQ(failures, 0);
  // Mixed separators in one time are no time.
  const TFormatSettings fi = GetLocaleFormatSettings("fi_FI");
  TDateTime back = 0;
  for (const char* text : {"5.3.2011 16:41.09", "5.3.2011 16.41:09"})
    EXPECT_FALSE(TryStrToTypedDateTime(text, back, fi)) << text;
}
