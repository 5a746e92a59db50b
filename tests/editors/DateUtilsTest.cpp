/*
 * Checks the conversions between text and dates, along with week numbers, month arithmetic and the
 * date words added to input masks, largely through tables of cases run in a loop. The conversions
 * read global state: the clock, FormatSettings and the format controller, which is refreshed after
 * settings change. A test that needs a known day first creates a FixedToday, then edits
 * FormatSettings, usually refreshes the controller, and only then converts. Where a text must be
 * refused, both the false result and the null date left in the output are generally checked.
 */
#include <gtest/gtest.h>

#include "editors/kcDateUtils.h"
#include "editors/kcFormats.h"
#include "editors/kcRegExpr.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Variants.h"

namespace {

// Fixes "now" and the regional settings for one test.
class FixedToday {
public:
  // The default time is noon, so a time of day that leaks into a date-only result shows up as a
  // fraction of 0.5. The refresh here sees the settings as they were before the test's own
  // changes, so a test that edits them afterwards refreshes again.
  FixedToday(int y, int m, int d, double time = 0.5) {
    TDateTime now = EncodeDate(y, m, d) + time;
    SetNowProvider([now] { return now; });
    GetFormatController()->Refresh();
  }
  // The settings go back before the refresh; the other way round the controller would keep what it
  // took from the test's settings.
  ~FixedToday() {
    SetNowProvider({});
    FormatSettings = fSaved.Settings;
    GetFormatController()->Refresh();
  }
  struct Saved {
    // This copy is taken while the member is initialized, before the constructor body and before
    // any line of the test, so it holds the settings the destructor has to bring back.
    TFormatSettings Settings = FormatSettings;
  } fSaved;
};

String Ymd(TDateTime d) { return FormatDateTime("yyyy-mm-dd", d); }

// 13 February 2024 is a Tuesday, so "monday" moves on to the 19th. Week positions count from the
// locale's first day: with weeks from Sunday the 11th, "fifth" is Thursday the 15th, and "fifth -
// 10" gives the 5th.
TEST(DateUtils, SmartWordsRelativeToToday) {
  struct Case {
    int y, m, d;         // today
    int firstDayOfWeek;  // the locale's, 0 Monday .. 6 Sunday
    const char* text;
    const char* expected;
  } cases[] = {
      {2024, 2, 13, 6, "today", "2024-02-13"},
      {2024, 2, 13, 6, "  TOMORROW + 3 ", "2024-02-17"},
      {2024, 2, 13, 6, "today-2", "2024-02-11"},
      {2024, 2, 13, 6, "today+x", "2024-02-13"},  // an offset that is no number is ignored
      {2024, 2, 13, 6, "today+", "2024-02-13"},
      {2024, 2, 13, 6, "Yesterday", "2024-02-12"},
      {2024, 2, 13, 6, "monday", "2024-02-19"},  // the coming Monday
      {2024, 2, 12, 6, "Monday", "2024-02-12"},  // today when it is that day
      {2024, 2, 13, 6, "Saturday", "2024-02-17"},
      {2024, 2, 13, 6, "bom", "2024-02-01"},
      {2024, 2, 13, 6, "eom", "2024-02-29"},  // leap year
      {2023, 2, 13, 6, "eom", "2023-02-28"},
      {2024, 2, 11, 0, "first", "2024-02-05"},  // week from Monday, today a Sunday
      {2024, 2, 11, 6, "first", "2024-02-11"},  // week from Sunday
      {2024, 2, 13, 6, "seventh", "2024-02-17"},
      {2024, 2, 13, 6, "fifth - 10", "2024-02-05"},
  };
  for (const auto& c : cases) {
    FixedToday today(c.y, c.m, c.d);
    // This must follow the creation of FixedToday, which would otherwise save the changed value as
    // the one to restore.
    FormatSettings.FirstDayOfWeek = c.firstDayOfWeek;
    GetFormatController()->Refresh();
    TDateTime d;
    ASSERT_TRUE(TryTextToDate(c.text, d)) << c.text;
    EXPECT_EQ(Ymd(d), c.expected) << c.text << " on " << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(DateTimeFraction(d), 0.0) << c.text;
  }
  // The loop's instances are gone by now, each having restored the settings, so this one starts
  // from the original ones. Unlike the date words, "now" keeps the time: 0.25 is 6:00, and "now+1"
  // is 6:00 the next day.
  FixedToday today(2024, 2, 13, 0.25);
  TDateTime d;
  ASSERT_TRUE(TryTextToDate("now+1", d));
  EXPECT_DOUBLE_EQ(d, EncodeDate(2024, 2, 14) + 0.25);
}

// The offsets fail by range, not by syntax: 800000 days back from 2024 lies before year 1, which
// is only about 739000 days away.
TEST(DateUtils, TextToDateFailuresGiveTheNullDate) {
  FixedToday today(2024, 2, 13);
  const char* bad[] = {"", "   ", "today+2000000000", "today-800000", "1/1/10000", "13/45/2024", "hello"};
  for (const char* text : bad) {
    // A known start value proves that the failing call itself writes the null date and does not
    // leave the variable alone.
    TDateTime d = 1;
    EXPECT_FALSE(TryTextToDate(text, d)) << text;
    EXPECT_EQ(d, NullDate) << text;
  }
}

// A null expected text marks a refusal. Each row sets the format and the separator together, and
// the flag picks which of the two conversion modes reads the text.
TEST(DateUtils, TextToDateUnderTwoLocales) {
  struct Case {
    const char* shortDate;
    char separator;
    bool useFormatSettings;
    const char* text;
    const char* expected;
  } cases[] = {
      {"M/d/yyyy", '/', false, "12/31/2024", "2024-12-31"},
      {"M/d/yyyy", '/', true, "12/31/2024", "2024-12-31"},
      {"M/d/yyyy", '/', false, " 2/3/2024 x", "2024-02-03"},
      {"dd.MM.yyyy", '.', false, "31.12.2024", "2024-12-31"},
      {"dd.MM.yyyy", '.', true, "31.12.2024", "2024-12-31"},
      {"dd/MMM/yyyy", '/', false, "10 Jan 2005", "2005-01-10"},  // month names keep their month
      {"dd/MMM/yyyy", '/', true, "10/January/2005", "2005-01-10"},
      // a month name where the format has the day would be read as another date
      {"dd/MMM/yyyy", '/', false, "Jan 10 2005", nullptr},
      {"dd/MMM/yyyy", '/', true, "Jan/10/2005", nullptr},
      // a year of three or four digits is that year; one or two go through the century window
      {"dd.MM.yyyy", '.', false, "31.12.0099", "0099-12-31"},
      {"dd.MM.yyyy", '.', true, "31.12.0099", "0099-12-31"},
      {"dd.MM.yyyy", '.', false, "31.12.099", "0099-12-31"},
      {"dd.MM.yyyy", '.', false, "01.01.0001", "0001-01-01"},
      {"dd.MM.yyyy", '.', false, "31.12.99", "1999-12-31"},
      {"dd.MM.yyyy", '.', true, "31.12.5", "2005-12-31"},
  };
  for (const auto& c : cases) {
    FixedToday today(2024, 2, 13);
    FormatSettings.ShortDateFormat = c.shortDate;
    FormatSettings.DateSeparator = c.separator;
    GetFormatController()->SetUseFormatSettings(c.useFormatSettings);
    GetFormatController()->Refresh();
    TDateTime d;
    EXPECT_EQ(TryTextToDate(c.text, d), c.expected != nullptr) << c.text;
    if (c.expected) {
      EXPECT_EQ(Ymd(d), c.expected) << c.text;
    } else {
      EXPECT_EQ(d, NullDate) << c.text;
    }
    // FixedToday does not restore this flag, so it would carry over into later tests. The checks
    // in the loop are EXPECTs, which let a failing row still reach this line.
    GetFormatController()->SetUseFormatSettings(false);
  }
  FixedToday today(2024, 2, 13);
  TDateTime d;
  ASSERT_TRUE(TryStrToDateTimeEx("12/31/2024 10:30 PM", true, d));
  // 10:30 PM is 22.5 hours, or 0.9375 of a day.
  EXPECT_DOUBLE_EQ(d, EncodeDate(2024, 12, 31) + 22.5 / 24);
  EXPECT_FALSE(TryStrToDateTimeEx("nonsense", false, d));
  EXPECT_EQ(d, NullDate);
}

// A date is required where the text must give one: a time of day alone is refused then, a date
// with a time is read whole.
TEST(DateUtils, ATimeOfDayAloneIsNoDateWhereOneIsRequired) {
  FixedToday today(2024, 2, 13);
  FormatSettings.ShortDateFormat = "dd.MM.yyyy";
  FormatSettings.DateSeparator = '.';
  GetFormatController()->Refresh();
  for (bool locale : {true, false}) {
    for (const char* text : {"5p", "5 PM", "17:00", "17:00:00"}) {
      TDateTime d;
      // Without the fourth argument a bare time is accepted. That fills d, so the null date
      // expected after the refusal cannot be a leftover from this call.
      EXPECT_TRUE(TryStrToDateTimeEx(text, locale, d)) << text;
      EXPECT_FALSE(TryStrToDateTimeEx(text, locale, d, true)) << text;
      EXPECT_EQ(d, NullDate) << text;
    }
    TDateTime d;
    ASSERT_TRUE(TryStrToDateTimeEx("5.3.2004 17:00", locale, d, true));
    EXPECT_DOUBLE_EQ(d, EncodeDate(2004, 3, 5) + 17.0 / 24);
  }
  TDateTime d;
  EXPECT_FALSE(TryTextToDate("5p", d, true));
  // A date word counts as giving a date, although its text has no date fields.
  EXPECT_TRUE(TryTextToDate("today", d, true));
}

// A marker cut short by the room a mask gives it reads as the marker it starts, never as no
// marker (which would read the hour as a 24-hour one); one that starts both is refused.
TEST(DateUtils, TextToDateWithAPartialMarker) {
  // The texts are month first, and 2/29 has no day-first reading, so the test starts from the
  // default settings and not from those of the machine.
  FormatSettingsScope scope(DefaultFormatSettings());
  struct Case {
    const char* am;
    const char* pm;
    const char* text;
    int hour;  // -1: refused
  } cases[] = {
      {"AM", "PM", "2/29/2024 6:00:00 P", 18},      {"AM", "PM", "2/29/2024 12:00:00 a", 0},
      {"AM", "PM", "2/29/2024 6:00:00 PM", 18},     {"a.m.", "p.m.", "2/29/2024 6:00:00 p.", 18},
      {"오전", "오후", "2/29/2024 오 6:00:00", -1}, {"오전", "오후", "2/29/2024 오후 6:00:00", 18},
  };
  for (bool useVariant : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (useVariant ? " variant" : " settings"));
      FormatSettings.TimeAMString = c.am;
      FormatSettings.TimePMString = c.pm;
      TDateTime d;
      // Hour 0 is a real expectation, as 12 with a cut "a" is midnight, so only a negative hour
      // means refused. The lone Korean syllable is refused because both markers start with it.
      EXPECT_EQ(TryStrToDateTimeEx(c.text, useVariant, d), c.hour >= 0);
      if (c.hour >= 0) {
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", d),
                  FormatDateTime("yyyy-mm-dd hh:nn", EncodeDateTime(2024, 2, 29, c.hour, 0, 0, 0)));
      }
    }
  }
}

// A blank date separator: what the editor shows reads back, in both conversion modes.
TEST(DateUtils, TextToDateWithABlankDateSeparator) {
  for (bool useFormatSettings : {false, true}) {
    for (const char* format : {"dd MM yyyy", "d M yy", "yyyy MM dd"}) {
      SCOPED_TRACE(std::string(format) + (useFormatSettings ? " settings" : " variant"));
      FixedToday today(2024, 2, 13);
      FormatSettings.ShortDateFormat = format;
      FormatSettings.DateSeparator = ' ';
      GetFormatController()->SetUseFormatSettings(useFormatSettings);
      GetFormatController()->Refresh();
      // The dates cover a day above 12, single digits that "d M yy" shortens to "1 2 03", and a
      // value with a time, where a blank also follows the year.
      for (TDateTime shown :
           {EncodeDate(2024, 12, 31), EncodeDate(2003, 2, 1), EncodeDateTime(2024, 3, 5, 14, 30, 0, 0)}) {
        String text;
        DateTimeToLocaleText(false, text, shown);
        TDateTime d;
        EXPECT_TRUE(TryTextToDate(text, d)) << text;
        // Only the day is compared; the time of the third value is not checked here.
        EXPECT_EQ(Ymd(d), Ymd(shown)) << text;
      }
      GetFormatController()->SetUseFormatSettings(false);
    }
  }
}

// One character for the date and the time separator (Finnish, Danish "."): a text is a date
// only when its leading fields are one; a time alone ("12.30") is no date.
TEST(DateUtils, TextToDateWhereDateAndTimeShareTheSeparator) {
  // 30.12.1899 is day zero of TDateTime, so it must come back as a real date and not be confused
  // with the null date.
  struct Case {
    const char* text;
    const char* expected;  // yyyy-mm-dd hh:nn:ss, or no date
  } cases[] = {
      {"00.00.0000", nullptr},
      {"0.0.0", nullptr},
      {"12.30", nullptr},
      {"31.2.2024", nullptr},
      {"12.30.00", nullptr},
      {"4.7.2024", "2024-07-04 00:00:00"},
      {"04.07.1950", "1950-07-04 00:00:00"},
      {"30.12.1899", "1899-12-30 00:00:00"},
      {"12.3", "2024-03-12 00:00:00"},  // the year of today
      {"4.7.2024 12.30.05", "2024-07-04 12:30:05"},
      {"tomorrow", "2024-02-14 00:00:00"},
  };
  for (bool useFormatSettings : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (useFormatSettings ? " settings" : " variant"));
      FixedToday today(2024, 2, 13, 0);
      FormatSettings.ShortDateFormat = "d.M.yyyy";
      FormatSettings.DateSeparator = '.';
      FormatSettings.LongTimeFormat = "H.mm.ss";
      FormatSettings.TimeSeparator = '.';
      GetFormatController()->SetUseFormatSettings(useFormatSettings);
      GetFormatController()->Refresh();
      TDateTime d;
      EXPECT_EQ(TryTextToDate(c.text, d), c.expected != nullptr);
      // An unquoted colon would be replaced by the time separator, a dot here, hence the quotes.
      // Turning the null date into words lets one comparison cover refused and accepted rows.
      EXPECT_EQ(d == NullDate ? String("no date") : FormatDateTime("yyyy-mm-dd hh':'nn':'ss", d),
                c.expected ? c.expected : "no date");
      GetFormatController()->SetUseFormatSettings(false);
    }
  }
}

// Here firstDay is 0 for Sunday and 1 for Monday, unlike FirstDayOfWeek, where 0 is Monday. Rule 1
// starts with the week of 1 January, rule 2 with the first full week, rule 3 with the first week
// of four days. 1 January 2021 is a Friday, so its Monday-based week has three days in 2021 and
// under rule 3 stays week 53 of 2020.
TEST(DateUtils, WeekOfYearByEachRule) {
  struct Case {
    int firstDay, rule, y, m, d, week;
  } cases[] = {
      {0, 1, 2021, 12, 31, 1},                           // its Sunday-based week ends in January
      {1, 3, 2021, 3, 15, 11},  {1, 3, 2021, 1, 1, 53},  // before the first four-day week: last week of 2020
      {1, 3, 2021, 1, 3, 53},   {1, 3, 2021, 1, 4, 1},
      {1, 3, 2020, 12, 31, 53}, {1, 3, 2024, 12, 30, 1},  // week of 1 January 2025
      {1, 2, 2021, 1, 3, 52},                             // first full week starts 4 January
      {1, 2, 2021, 1, 4, 1},    {1, 1, 2021, 1, 1, 1},
      {1, 1, 2021, 1, 4, 2},    {0, 1, 2023, 1, 1, 1},  // a Sunday starting its own week
      {0, 2, 2022, 1, 1, 52},   {0, 2, 2022, 1, 2, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GetWeekOfYear(c.firstDay, c.rule, EncodeDate(c.y, c.m, c.d)), c.week)
        << c.firstDay << "/" << c.rule << " " << c.y << "-" << c.m << "-" << c.d;
  FormatSettingsScope scope;
  FormatSettings.FirstWeekOfYear = 2;  // the locale's "first four-day week"
  // Rule 0 takes the locale's rule, which counts from 0: its 2 is rule 3 of the table, so the
  // result is again 53.
  EXPECT_EQ(GetWeekOfYear(1, 0, EncodeDate(2021, 1, 1)), 53);
}

// ShiftMonth changes year and month in place and returns the whole years contained in delta, cut
// toward zero, not the difference of the years: -17 months from May 2000 reaches December 1998,
// two calendar years back, but returns -1.
TEST(DateUtils, MonthArithmetic) {
  struct Case {
    int y, m, delta, y2, m2, ret;
  } cases[] = {
      {2000, 1, -1, 1999, 12, 0},   {2000, 1, 13, 2001, 2, 1}, {2000, 12, 1, 2001, 1, 0},
      {2000, 5, -17, 1998, 12, -1}, {2000, 5, 24, 2002, 5, 2}, {2000, 5, 0, 2000, 5, 0},
  };
  for (const auto& c : cases) {
    uint16_t y = uint16_t(c.y), m = uint16_t(c.m);
    EXPECT_EQ(ShiftMonth(y, m, c.delta), c.ret) << c.delta;
    EXPECT_EQ(y, c.y2) << c.delta;
    EXPECT_EQ(m, c.m2) << c.delta;
  }
  uint16_t y = 2000, m = 1;
  PrevMonth(y, m);
  EXPECT_EQ(y * 100 + m, 199912);
  NextMonth(y, m);
  EXPECT_EQ(y * 100 + m, 200001);
  // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000 is.
  EXPECT_EQ(MonthDayCount(1900, 2), 28);
  EXPECT_EQ(MonthDayCount(2000, 2), 29);
  EXPECT_EQ(ClampDay(2023, 2, 31), 28);
  EXPECT_EQ(ClampDay(2023, 2, -3), 1);
  EXPECT_EQ(GetDatePart(dpMonth, EncodeDate(2024, 7, 9)), 7);
  EXPECT_EQ(Ymd(GetMinDate()), "0001-01-01");
}

TEST(DateUtils, DateToText) {
  FixedToday today(2024, 2, 13);
  // The text starts non-empty to show that the null date clears it.
  String t = "x";
  DateTimeToTextEx(true, true, false, t, NullDate);
  EXPECT_EQ(t, "");
  DateTimeToLocaleText(false, t, NullDate);
  EXPECT_EQ(t, "");
  const TDateTime d = EncodeDate(2024, 3, 5);
  FormatSettings.ShortDateFormat = "M/d/yy";
  DateTimeToLocaleText(false, t, d);
  EXPECT_EQ(t, "3/5/24");
  // With true as the first argument the year gets four digits even though the format says "yy".
  DateTimeToLocaleText(true, t, d);
  EXPECT_EQ(t, "3/5/2024");
  DateTimeToLocaleText(true, t, d + 0.75);
  EXPECT_EQ(t, "3/5/2024 6:00:00 PM");
  FormatSettings.ShortDateFormat = "dd/MM/yyyy";
  GetFormatController()->Refresh();
  // The second argument decides whether the time is written: false drops the 0.75 (18:00), true
  // appends it.
  DateTimeToTextEx(true, false, false, t, d + 0.75);
  EXPECT_EQ(t, "05/03/2024");
  DateTimeToTextEx(true, true, false, t, d + 0.75);
  EXPECT_EQ(t, "05/03/2024 06:00:00 PM");
  EXPECT_TRUE(IsValidDateValue(Variant(45000.0)));
  EXPECT_FALSE(IsValidDateValue(Variant(NullDate)));
  // A string is no date value even when it would read as one; numbers and SQL timestamps are.
  EXPECT_FALSE(IsValidDateValue(Variant("2024-01-01")));
  EXPECT_TRUE(IsValidDateValue(VarSQLTimeStampCreate(EncodeDateTime(2024, 1, 1, 10, 0, 0, 0))));
}

TEST(DateUtils, SmartWordsInMasks) {
  FixedToday today(2024, 2, 13);
  String mask = "\\d";
  AddSmartDateWordsToMask(mask, false);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // original mask comes first, in its own group, and the words follow as alternatives.
  EXPECT_EQ(mask.rfind("(\\d)|('today'|'yesterday'|", 0), 0u);
  EXPECT_EQ(mask.find("'now'"), String::npos);
  EXPECT_NE(mask.find("'eom')((\\+|-)\\d(\\d(\\d\\d?)?)?)?"), String::npos);
  TkcRegExpr r;
  r.SetCaseInsensitive(true);
  r.Compile(mask);
  // The match ignores case but gives the mask's spelling. The offset part takes one to four
  // digits, so the fifth is dropped.
  EXPECT_EQ(r.FilterText("TODAY+12345"), "today+1234");
  EXPECT_TRUE(r.IsFinal());
  String dt = "\\d";
  // Only a mask that allows a time gets "now", as the last of the words.
  AddSmartDateWordsToMask(dt, true);
  EXPECT_NE(dt.find("|'now')"), String::npos);
}

}  // namespace
