/*
 * Checks how TkcFormatController turns locale settings into date and time masks, display formats,
 * a currency format and a first day of the week. The usual path is to fill a TFormatSettings, put
 * it in force with a FormatSettingsScope and then build a controller, so the scope has to come
 * first. Regular expression masks are then compiled by TkcRegExpr and fed typed or formatted text,
 * which must come back unchanged and complete. Other tests parse format strings into items, find
 * the item at a text position and follow listeners through changes of the global FormatSettings.
 * The last test runs the mask checks over the platform's locales.
 */
#include <gtest/gtest.h>

#include "editors/kcDateUtils.h"
#include "editors/kcFormats.h"
#include "editors/kcRegExpr.h"
#include "editors/kcStandardMask.h"
#include "platform/core/DateUtils.h"
#include "platform/core/FormatSettings.h"
#include "platform/win/Windows.h"

namespace {

// A day-first locale with a 12-hour clock, and a German-style one with a 24-hour clock.
TFormatSettings DayFirst() {
  // Fields not set here keep the values of DefaultFormatSettings, among them the month names and
  // the first day of the week that the expectations rely on.
  TFormatSettings s = DefaultFormatSettings();
  s.ShortDateFormat = "dd/MM/yyyy";
  s.DateSeparator = '/';
  s.LongTimeFormat = "h:mm:ss AMPM";
  s.TimeSeparator = ':';
  s.TimeAMString = "AM";
  s.TimePMString = "PM";
  return s;
}

TFormatSettings German() {
  TFormatSettings s = DefaultFormatSettings();
  s.ShortDateFormat = "dd.MM.yyyy";
  s.DateSeparator = '.';
  s.LongTimeFormat = "HH:mm:ss";
  s.TimeSeparator = ':';
  s.ShortMonthNames = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  s.CurrencyString = "€";
  s.CurrencyFormat = 3;
  s.NegCurrFormat = 8;
  s.FirstDayOfWeek = 0;
  return s;
}

// German with the locale's two-digit year: what the editors edit in still has four.
TFormatSettings GermanTwoDigitYear() {
  TFormatSettings s = German();
  s.ShortDateFormat = "dd.MM.yy";
  return s;
}

// Writes the parsed items as text so that a whole parse compares in one line: the kind number,
// then a colon and the data if there is any, joined by commas. With DayFirst in force,
// "dd/MM/yyyy" gives "3:DD,9,2:MM,9,1:YYYY", where the separators of kind 9 carry no data.
String Kinds(const TkcDateTimeFormatInfo& info) {
  String r;
  for (const auto& item : info.Items) {
    if (!r.empty()) r += ",";
    r += std::to_string(item.Kind) + (item.Data.empty() ? "" : ":" + item.Data);
  }
  return r;
}

TEST(FormatController, MasksAndDisplayFormatsUnderThreeLocales) {
  struct Case {
    TFormatSettings settings;
    const char* dateItems;
    const char* dateMask;
    const char* dateTimeMask;
    const char* dateDisplay;
    const char* dateTimeDisplay;
    const char* dateExpr;  // before the smart words
    const char* timeExpr;
    uint8_t weekStart;
  } cases[] = {
      {DayFirst(), "3:DD,9,2:MM,9,1:YYYY", "!99/99/9999;1; ", "!99/99/9999\\ 99:99:99\\ cc;1; ", "dd/mm/yyyy",
       "dd/mm/yyyy' 'hh:nn:ss' 'ampm",
       "([012]?[1-9]|[123]0|31)\\/((0?[1-9]|1[012])|('Jan'|'Feb'|'Mar'|'Apr'|'May'|'Jun'|'Jul'|"
       "'Aug'|'Sep'|'Oct'|'Nov'|'Dec'))\\/\\d\\d(\\d\\d)?",
       "(0?[1-9]|1[012])\\:[0-5]?\\d\\:[0-5]?\\d' '('AM'|'PM')?", 0},
      {German(), "3:DD,9,2:MM,9,1:YYYY", "!99/99/9999;1; ", "!99/99/9999\\ 99:99:99;1; ", "dd/mm/yyyy",
       "dd/mm/yyyy' 'hh:nn:ss",
       "([012]?[1-9]|[123]0|31)\\.((0?[1-9]|1[012])|('Jan'|'Feb'|'Mär'|'Apr'|'Mai'|'Jun'|'Jul'|"
       "'Aug'|'Sep'|'Okt'|'Nov'|'Dez'))\\.\\d\\d(\\d\\d)?",
       "([01]?\\d|2[0-3])\\:[0-5]?\\d\\:[0-5]?\\d", 1},
      {GermanTwoDigitYear(), "3:DD,9,2:MM,9,1:YY", "!99/99/9999;1; ", "!99/99/9999\\ 99:99:99;1; ", "dd/mm/yyyy",
       "dd/mm/yyyy' 'hh:nn:ss",
       "([012]?[1-9]|[123]0|31)\\.((0?[1-9]|1[012])|('Jan'|'Feb'|'Mär'|'Apr'|'Mai'|'Jun'|'Jul'|"
       "'Aug'|'Sep'|'Okt'|'Nov'|'Dez'))\\.\\d\\d(\\d\\d)?",
       "([01]?\\d|2[0-3])\\:[0-5]?\\d\\:[0-5]?\\d", 1},
  };
  // The display formats and standard masks keep '/' and ':' as placeholders in all three cases,
  // while the regular expressions spell out the locale's own separator, escaped. The two-digit
  // year shows in the items as YY, yet the masks still have room for four digits. In the day part,
  // [012]?[1-9] covers 1 to 29 except 10 and 20, which [123]0 adds together with 30.
  for (const auto& c : cases) {
    FormatSettingsScope scope(c.settings);
    TkcFormatController fc;
    EXPECT_EQ(Kinds(fc.DateFormatInfo()), c.dateItems);
    EXPECT_EQ(fc.DateStandardMask(), c.dateMask);
    EXPECT_EQ(fc.DateMask(), c.dateMask);
    EXPECT_EQ(fc.DateTimeStandardMask(), c.dateTimeMask);
    EXPECT_EQ(fc.DateDisplayFormat(), c.dateDisplay);
    EXPECT_EQ(fc.DateTimeDisplayFormat(), c.dateTimeDisplay);
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the mask begins with this text. The smart words after 'today' are left open.
    EXPECT_EQ(fc.DateRegExprMask().rfind("(" + String(c.dateExpr) + ")|('today'|", 0), 0u) << fc.DateRegExprMask();
    EXPECT_EQ(fc.DateTimeRegExprMask().rfind("(" + String(c.dateExpr) + " ' '(" + c.timeExpr + ")?)|('today'|", 0), 0u)
        << fc.DateTimeRegExprMask();
    // The offset is optional as a whole: a sign and then one to four digits, so +7 and -1234 both
    // fit.
    const String offset = ")((\\+|-)\\d(\\d(\\d\\d?)?)?)?";  // the smart words' day offset closes the mask
    EXPECT_TRUE(fc.DateRegExprMask().ends_with(offset)) << fc.DateRegExprMask();
    EXPECT_EQ(fc.WeekStart(), c.weekStart);

    // the masks compile and accept a date typed in the locale's way
    TkcRegExpr date;
    date.Compile(fc.DateTimeRegExprMask());
    String typed = c.settings.DateSeparator == '.' ? "31.12.2024 23:59:00" : "31/12/2024 11:59:00 PM";
    // FilterText gives back what the mask accepted, so an equal result means no character was
    // refused. IsFinal adds that the text may end there; a text that is merely a valid beginning
    // would pass the first check alone.
    EXPECT_EQ(date.FilterText(typed), typed);
    EXPECT_TRUE(date.IsFinal());
    // and the two-digit year the locale's own text shows, which must not run into the time
    date.Reset();
    typed = c.settings.DateSeparator == '.' ? "31.12.24 23:59:00" : "31/12/24 11:59:00 PM";
    EXPECT_EQ(date.FilterText(typed), typed);
    EXPECT_TRUE(date.IsFinal());
    TkcStandardMask standard;
    standard.SetMask(fc.DateStandardMask());
    String text = "31122024";
    // The eight bare digits are spread over the mask's positions and its '/' comes out as the
    // locale's separator, so 31122024 becomes 31.12.2024 in the German cases.
    standard.FitText(text);
    EXPECT_EQ(text, c.settings.DateSeparator == '.' ? "31.12.2024" : "31/12/2024");
  }
}

TEST(FormatController, ParsingFormats) {
  FormatSettingsScope scope(DayFirst());
  struct Case {
    const char* format;
    bool ok;
    const char* items;
  } cases[] = {
      {"h:mm:ss AMPM", true, "4:12H,10,5:NN,10,6:SS,0: ,8:AMPM"},
      {"HH:nn", true, "4:24HH,10,5:NN"},
      {"hh:mm a/p", true, "4:12HH,10,5:NN,0: ,8:a/p"},
      {"yyyy am/pm", true, "1:YYYY,0: "},  // AM/PM without an hour is dropped
      {"d/M/yy", true, "3:D,9,2:M,9,1:YY"},
      {"dddd, MMMM d", true, "3:DDDD,0:, ,2:MMMM,0: "},  // a second day item is not added
      {"'Day' dd", true, "0:Day ,3:DD"},
      {"\"at\" hh", true, "0:at ,4:24HH"},
      {"yyyy \"g\" G", false, ""},              // an era fails the parse
      {"ddddd", true, "3:DD,9,2:MM,9,1:YYYY"},  // the short date format, nested
      {"", true, "3:DD,9,2:MM,9,1:YYYY,0: ,4:12H,10,5:NN,10,6:SS,0: ,8:AMPM"},
      {"aaaa zzz", true, "3:DDDD,0: ,7:ZZZ"},
      {"MM-dd", true, "2:MM,0:-,3:DD"},
  };
  // An "mm" that follows an hour is read as minutes and becomes NN. The hour's 12 or 24 depends on
  // whether an AM/PM marker is present, not on the letter case: "hh:mm a/p" gives 12HH but "hh"
  // alone gives 24HH. Data is put in upper case except for literals and the marker. An empty
  // format stands for the short date, a blank and the long time.
  for (const auto& c : cases) {
    TkcDateTimeFormatInfo info;
    EXPECT_EQ(TkcFormatController::ParseFormat(c.format, info), c.ok) << c.format;
    // A failed parse leaves no items behind, even those read before the failure: the year in 'yyyy
    // "g" G' is gone too. The quoted g is a plain literal and does no harm.
    EXPECT_EQ(Kinds(info), c.items) << c.format;
  }
  TkcDateTimeFormatInfo info;
  TkcFormatController::ParseFormat("yyyy am/pm", info);
  // DefinedItems has to agree with Items, so a dropped marker must not leave its flag set.
  EXPECT_FALSE(info.DefinedItems[dtikTimeSuffix]);
}

TEST(FormatController, RejectedFormatGivesEmptyMasks) {
  TFormatSettings s = DayFirst();
  // The unquoted "gg" is an era, which the parser refuses. The date-time masks come out empty as
  // well, although the time format is valid by itself.
  s.ShortDateFormat = "gg yyyy";
  FormatSettingsScope scope(s);
  TkcFormatController fc;
  EXPECT_TRUE(fc.DateFormatInfo().Items.empty());
  EXPECT_EQ(fc.DateStandardMask(), "");
  EXPECT_EQ(fc.DateRegExprMask(), "");
  EXPECT_EQ(fc.DateTimeRegExprMask(), "");
  EXPECT_EQ(fc.DateTimeStandardMask(), "");
}

TEST(FormatController, QuotesInLiteralsAndNamesStillCompile) {
  TFormatSettings s = DayFirst();
  // Single quotes delimit literal text in the regular expression masks, as in 'Jan'. A quote
  // inside a literal, a month name or a designator would end that text early if it were copied as
  // it is, so all three places are tried together.
  s.ShortDateFormat = "dd \"o'\" MMM yyyy";
  s.ShortMonthNames[0] = "J'an";
  s.TimeAMString = "a'm";
  FormatSettingsScope scope(s);
  TkcFormatController fc;
  TkcRegExpr r;
  EXPECT_NO_THROW(r.Compile(fc.DateTimeRegExprMask()));
  EXPECT_EQ(r.FilterText("05 o' J'an 2024 1:02:03 a'm"), "05 o' J'an 2024 1:02:03 a'm");
  EXPECT_TRUE(r.IsFinal());
}

TEST(FormatController, CurrencyWeekStartAndEditText) {
  struct Case {
    const char* currency;
    int format, negFormat, decimals;
    const char* expected;
  } cases[] = {
      {"$", 0, 0, 2, "$,0.00;($,0.00)"}, {"€", 3, 8, 2, ",0.00 €;-,0.00 €"},
      {"$", 1, 0, 0, ",0.$;($,0.)"},     {"kr.", 2, 12, 2, "kr'.' ,0.00;kr'.' -,0.00"},
      {"R", 0, 13, 1, "R,0.0;,0.0- R"},  {"", 0, 0, 2, ",0.00;-,0.00"},
  };
  // The expected text holds the positive and the negative form, divided by a semicolon. Zero
  // decimals still leave the point, as in ",0.$", and the dot of "kr." is quoted so that it is not
  // taken for a decimal point. Without a currency string the negative form is a plain minus,
  // although format 0 puts parentheses around an amount with one.
  for (const auto& c : cases) {
    TFormatSettings s = DayFirst();
    s.CurrencyString = c.currency;
    s.CurrencyFormat = c.format;
    s.NegCurrFormat = c.negFormat;
    s.CurrencyDecimals = c.decimals;
    FormatSettingsScope scope(s);
    TkcFormatController fc;
    EXPECT_EQ(fc.CurrencyDisplayFormat(), c.expected) << c.currency << c.negFormat;
  }
  struct WeekCase {
    int localeFirstDay;
    uint8_t weekStart;
  } weeks[] = {{0, 1}, {6, 0}, {5, 6}};
  // The result is the locale's number plus one, modulo seven: 0 gives 1, 5 gives 6, and 6 wraps to
  // 0.
  for (const auto& w : weeks) {
    TFormatSettings s = DayFirst();
    s.FirstDayOfWeek = w.localeFirstDay;
    FormatSettingsScope scope(s);
    EXPECT_EQ(TkcFormatController().WeekStart(), w.weekStart);
  }
  struct EditCase {
    const char* format;
    const char* edit;
  } edits[] = {{"d/M/yyyy", "dd/MM/yyyy"}, {"dd/MM/yy", "dd/MM/yy"}, {"M.d", "MM.dd"}};
  // Single day and month letters are doubled so that the edited text has a fixed width, while the
  // year keeps the digits it was given.
  for (const auto& e : edits) {
    TFormatSettings s = DayFirst();
    s.ShortDateFormat = e.format;
    FormatSettingsScope scope(s);
    EXPECT_EQ(TkcFormatController().DateEditText(), e.edit);
  }
}

TEST(FormatController, ItemAtPosition) {
  FormatSettingsScope scope(DayFirst());
  TkcDateTimeFormatInfo info;
  TkcFormatController::ParseFormat("dd/MMM/yyyy hh:nn AMPM", info);
  // Positions count from 1 and the marker takes the two characters of "AM" or "PM", not the four
  // letters of AMPM: 2+1+3+1+4+1+2+1+2+1+2 makes 20. The year therefore covers 8 to 11, so
  // position 9 reports a start of 8, and 21 is already past the end.
  EXPECT_EQ(TkcFormatController::GetFormatTextLength(info), 20);
  struct Case {
    int pos;
    bool found;
    uint8_t kind;
    int start, length, suffix;
  } cases[] = {
      {0, false, 0, 0, 0, 0},        {1, true, dtikDay, 1, 2, 0},  {3, true, dtikDateSeparator, 3, 1, 0},
      {4, true, dtikMonth, 4, 3, 0}, {9, true, dtikYear, 8, 4, 0}, {19, true, dtikTimeSuffix, 19, 2, 2},
      {21, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TkcDateTimeFormatItemInfo ii;
    ASSERT_EQ(TkcFormatController::FindFormatItemAtPos(info, c.pos, ii), c.found) << c.pos;
    if (!c.found) continue;
    EXPECT_EQ(ii.Kind, c.kind) << c.pos;
    EXPECT_EQ(ii.ItemZoneStart, c.start) << c.pos;
    EXPECT_EQ(ii.ItemZoneLength, c.length) << c.pos;
    EXPECT_EQ(ii.TimeSuffixKind, c.suffix) << c.pos;
  }
}

struct Listener : IkcFormatChangedListener {
  int changes = 0;
  std::function<void()> onChange;
  void FormatChanged() override {
    // Counted before the hook runs, so a call whose hook throws is still seen.
    ++changes;
    if (onChange) onChange();
  }
};

// Registered once, it is reached through both interfaces: setting changes raise changes and a
// change of the system time raises times.
struct TimeListener : Listener, IkcTimeChangedListener {
  int times = 0;
  void TimeChanged() override { ++times; }
};

TEST(FormatController, ListenersFollowSettingChanges) {
  FormatSettingsScope scope(DayFirst());
  TkcFormatController fc;
  Listener a, b;
  TimeListener t;
  fc.FormatSettingsChanged();  // nobody listens yet
  fc.AddListener(&a);
  // Adding a listener twice must not lead to two calls for one change.
  fc.AddListener(&a);
  EXPECT_EQ(fc.ListenerCount(), 1);
  EXPECT_TRUE(fc.IsWatching());
  fc.AddListener(&t);
  fc.AddListener(&b);
  // The order is a, t, b. Removing t from within a's call means that t must no longer be called,
  // and that b behind it must not be skipped when the list shrinks.
  a.onChange = [&] { fc.RemoveListener(&t); };  // a listener going away while they are told
  FormatSettings = German();
  fc.FormatSettingsChanged();
  // Still a '/', because it stands for whatever separator is in force; the regular expression
  // below is where the German dot shows.
  EXPECT_EQ(fc.DateDisplayFormat(), "dd/mm/yyyy");
  EXPECT_EQ(fc.DateStandardMask(), "!99/99/9999;1; ");
  EXPECT_NE(fc.DateRegExprMask().find("\\."), String::npos);
  EXPECT_EQ(a.changes, 1);
  EXPECT_EQ(t.changes, 0);
  EXPECT_EQ(b.changes, 1);
  fc.AddListener(&t);
  fc.SystemTimeChanged();
  EXPECT_EQ(t.times, 1);
  // The listeners are declared after the controller and so are destroyed before it. Taking them
  // out keeps it from holding dead pointers, and the last removal ends the watching.
  fc.RemoveListener(&a);
  fc.RemoveListener(&b);
  fc.RemoveListener(&t);
  EXPECT_FALSE(fc.IsWatching());
}

// The designators changed while nobody listened, announced or not: the masks the next editor
// takes show them.
TEST(FormatController, SettingsChangedWhileNobodyListensAreReadAgain) {
  FormatSettingsScope scope(DayFirst());
  TkcFormatController fc;
  ASSERT_FALSE(fc.IsWatching());
  FormatSettings.TimeAMString = "vorm.";
  FormatSettings.TimePMString = "nachm.";
  fc.FormatSettingsChanged();
  EXPECT_NE(fc.DateTimeRegExprMask().find("'nachm.'"), String::npos) << fc.DateTimeRegExprMask();
  FormatSettings.TimePMString = "p.m.";  // no notice at all
  Listener a;
  fc.AddListener(&a);
  EXPECT_NE(fc.DateTimeRegExprMask().find("'p.m.'"), String::npos) << fc.DateTimeRegExprMask();
  EXPECT_EQ(a.changes, 0) << "a new listener reads the controller as it is";
  fc.RemoveListener(&a);
}

TEST(FormatController, ListenerFailureGoesToTheApplicationHandler) {
  FormatSettingsScope scope(DayFirst());
  TkcFormatController fc;
  Listener failing, after;
  failing.onChange = [] { throw Exception("listener failed"); };
  fc.AddListener(&failing);
  fc.AddListener(&after);
  String handled;
  // The handler captures a local variable by reference, so the previous handler must be put back
  // before this test returns.
  TExceptionHandler previous = SetExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      handled = x.what();
    }
  });
  EXPECT_NO_THROW(fc.FormatSettingsChanged());
  SetExceptionHandler(previous);
  EXPECT_EQ(handled, "listener failed");
  EXPECT_EQ(failing.changes, 1);
  fc.RemoveListener(&failing);
  fc.RemoveListener(&after);
}

TEST(FormatController, ProcessController) {
  TkcFormatController* c = GetFormatController();
  ASSERT_NE(c, nullptr);
  // One controller is shared by the whole process, so a test that changes its state would affect
  // the values checked below.
  EXPECT_EQ(GetFormatController(), c);
  EXPECT_FALSE(c->UseFormatSettings());
  EXPECT_EQ(c->FirstWeekRule(), 0);
}

}  // namespace

// "a/p" and "am/pm" are accepted in the case they are written and shown in.
TEST(FormatController, AmPmMarkersInTheirWrittenCase) {
  for (const char* time : {"hh:mm:ss a/p", "hh:mm:ss am/pm", "hh:mm:ss A/P", "AMPM h:mm:ss", "am/pm hh:mm:ss"}) {
    SCOPED_TRACE(time);
    TFormatSettings s = DayFirst();
    s.LongTimeFormat = time;
    FormatSettingsScope scope(s);
    TkcFormatController fc;
    TkcRegExpr mask;
    mask.Compile(fc.DateTimeRegExprMask());
    // One stamp after noon and one before, so both designators pass through the mask.
    for (TDateTime stamp : {EncodeDateTime(2024, 3, 5, 21, 7, 3, 0), EncodeDateTime(2024, 3, 5, 9, 7, 3, 0)}) {
      const String text = FormatDateTime(fc.DateTimeDisplayFormat(), stamp);
      // The mask keeps its state between calls; without a reset the second text would be read as a
      // continuation of the first.
      mask.Reset();
      EXPECT_EQ(mask.FilterText(text), text);
      EXPECT_TRUE(mask.IsFinal()) << text;
    }
  }
}

// Every locale of the platform's locale data: the date-time mask accepts the texts the editor
// shows, in the display format and in the locale's own formats.
TEST(FormatController, EveryLocaleAcceptsTheTextItShows) {
  // Chosen for the edges: single-digit day, month and hour, the last second of a year, just after
  // noon, and just after midnight, where a 12-hour clock shows 12.
  const TDateTime stamps[] = {EncodeDateTime(2024, 3, 5, 9, 7, 3, 0), EncodeDateTime(1999, 12, 31, 23, 59, 59, 0),
                              EncodeDateTime(2024, 7, 15, 12, 30, 45, 0), EncodeDateTime(2001, 10, 1, 0, 5, 0, 0)};
  int checked = 0;
  std::vector<std::string> failures;
  for (const std::string& name : AvailableLocaleNames()) {
    FormatSettingsScope scope(GetLocaleFormatSettings(name));
    TkcFormatController fc;
    // An empty mask means that the locale's format was rejected, so there is nothing to try and
    // the locale is not counted as checked.
    if (fc.DateTimeRegExprMask().empty()) continue;
    TkcRegExpr mask;
    try {
      mask.Compile(fc.DateTimeRegExprMask());
    } catch (const EkcRegExprError&) {
      failures.push_back(name + ": does not compile: " + fc.DateTimeRegExprMask());
      continue;
    }
    TkcRegExpr dateMask;
    dateMask.Compile(fc.DateRegExprMask());
    // The locale's own formats as the editor shows them while edited: with four year digits.
    auto localeText = [](TDateTime stamp) {
      String text;
      DateTimeToLocaleText(true, text, stamp);
      return text;
    };
    for (TDateTime stamp : stamps) {
      // DateOf drops the time of day, since the date mask is tried with dates alone.
      for (const String& text : {FormatDateTime(fc.DateDisplayFormat(), stamp), localeText(DateOf(stamp))}) {
        dateMask.Reset();
        if (dateMask.FilterText(text) != text || !dateMask.IsFinal())
          failures.push_back(name + ": date \"" + text + "\"");
      }
      for (const String& text : {FormatDateTime(fc.DateTimeDisplayFormat(), stamp), localeText(stamp)}) {
        mask.Reset();
        if (mask.FilterText(text) != text || !mask.IsFinal()) {
          failures.push_back(name + ": \"" + text + "\" by " + FormatSettings.ShortDateFormat + " | " +
                             FormatSettings.LongTimeFormat + " | " + fc.DateTimeDisplayFormat());
          // Leaves the loop over the texts only, so a stamp adds at most one date-time failure and
          // the next stamp is still tried.
          break;
        }
      }
    }
    ++checked;
  }
  // Guards against passing with nothing tested, as would happen if the locale list were empty or
  // most masks came out empty.
  EXPECT_GT(checked, 500);
  String all;
  for (const auto& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " locales:\n" << all;
}
