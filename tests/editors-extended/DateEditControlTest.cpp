// The date edit control in a headless session: a typed date validated on leaving (with the
// kept time of day), the popup calendar dropped down with F4 and a day chosen with the mouse.

#include <gtest/gtest.h>

#include <cmath>

#include "editors-extended/kcDateEdit.h"
#include "editors/kcEditChars.h"
#include "editors/kcFormats.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"
#include "tests/editors-extended/TypedFields.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

struct DateEditFixture {
  TFormsSession session;
  FormatSettingsScope settings;
  TPlainForm form{600, 400};
  TkcDateEdit* edit;
  TEdit* other;
  explicit DateEditFixture(const TFormatSettings& ASettings = DefaultFormatSettings())  // m/d/yyyy
      : settings(ASettings) {
    GetFormatController()->Refresh();
    SetNowProvider([] { return EncodeDate(2024, 9, 12) + 0.25; });
    edit = new TkcDateEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 150, 21);
    other = new TEdit(&form);
    other->SetParent(&form);
    other->SetBounds(10, 300, 50, 21);
    form.Show();
    edit->SetFocus();
    session.ProcessMessages();
  }
  ~DateEditFixture() {
    SetNowProvider(nullptr);
    GetFormatController()->Refresh();
  }
  void Leave() {
    other->SetFocus();
    session.ProcessMessages();
  }
};

TEST(KcDateEditControl, TypedDateKeepsTheTimeOfDay) {
  DateEditFixture f;
  f.edit->SetEditValue(Variant::FromDate(D(2004, 3, 5) + 14.5 / 24));
  f.session.ProcessMessages();
  EXPECT_NEAR(f.edit->SavedTime(), 14.5 / 24, 1e-9);
  f.edit->SelectAll();
  f.session.Type("3/7/2004");
  EXPECT_FALSE(f.edit->DroppedDown()) << "typing opens nothing";
  f.Leave();
  EXPECT_NEAR(f.edit->Date(), D(2004, 3, 7) + 14.5 / 24, 1e-9) << "the kept time comes back";
  // A text that is no date: kept (no change) and the focus comes back with the error.
  f.edit->SetFocus();
  f.session.ProcessMessages();
  f.edit->Properties()->SetDateOnError(deNull);
  f.edit->Properties()->SetInputKind(ikStandard);  // no mask to refuse the letters
  f.edit->SelectAll();
  f.session.Type("xx");
  f.Leave();
  EXPECT_TRUE(VarIsNull(f.edit->EditValue())) << "no date by DateOnError";
}

TEST(KcDateEditControl, PopupCalendarChoosesADay) {
  DateEditFixture f;
  f.edit->SetDate(D(2004, 3, 5) + 14.5 / 24);
  f.session.ProcessMessages();
  int changes = 0;
  f.edit->Properties()->OnEditValueChanged = [&](TObject*) { ++changes; };
  f.session.Key(VK_F4);
  f.session.ProcessMessages();
  ASSERT_TRUE(f.edit->DroppedDown());
  TkcPopupCalendar* cal = f.edit->Calendar();
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(cal->FirstDate(), D(2004, 3, 1)) << "the value's month";
  EXPECT_EQ(cal->SelectDate(), D(2004, 3, 5));
  // 10 March 2004 is a Wednesday: column 3 of the second week (weeks from Sunday).
  const TRect r = cal->CellRect(3, 1);
  f.session.Click(TFormsSession::At(cal, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
  EXPECT_NEAR(f.edit->Date(), D(2004, 3, 10) + 14.5 / 24, 1e-9) << "the day at the kept time";
  EXPECT_GE(changes, 1);
  // Escape closes without a change.
  f.session.Key(VK_F4);
  f.session.ProcessMessages();
  ASSERT_TRUE(f.edit->DroppedDown());
  f.session.Key(VK_ESCAPE);
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
  EXPECT_NEAR(f.edit->Date(), D(2004, 3, 10) + 14.5 / 24, 1e-9);
}

}  // namespace

namespace {

TEST(KcDateEditControl, CloseKeysReachTheCalendarFromItsTimeEditor) {
  DateEditFixture f;
  f.edit->Properties()->SetKind(ckDateTime);
  f.edit->SetDate(D(2004, 3, 5) + 14.5 / 24);
  f.session.ProcessMessages();
  f.session.Key(VK_F4);
  f.session.ProcessMessages();
  ASSERT_TRUE(f.edit->DroppedDown());
  TkcTimeEdit* time = f.edit->Calendar()->TimeEdit();
  EXPECT_NEAR(time->Time(), 14.5 / 24, 1e-9) << "the value's time";
  time->SetFocus();
  f.session.ProcessMessages();
  time->SetSelStart(0);
  f.session.Type("1");
  f.session.Key(VK_ESCAPE);
  f.session.ProcessMessages();
  EXPECT_TRUE(f.edit->DroppedDown()) << "the first Escape undoes the typing";
  f.session.Key(VK_ESCAPE);
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
  EXPECT_NEAR(f.edit->Date(), D(2004, 3, 5) + 14.5 / 24, 1e-9) << "cancelled";
}

}  // namespace

namespace {

// A date the user leaves as it was, or changes and restores, keeps its value in every locale
// and input kind, also where the locale writes two-digit years (04.07.50 is not 2050): the
// editing text has four year digits, while an unfocused editor shows the locale's own text.
TEST(KcDateEditControl, DatesKeepTheirValueInEveryLocaleAndInputKind) {
  const char* const locales[] = {"", "de_DE", "en_US", "en_GB", "ja_JP", "fi_FI"};
  const TDateTime values[] = {D(1950, 7, 4), D(1899, 12, 30), D(9999, 12, 31), D(100, 1, 1), D(99, 12, 31),
                              D(1, 1, 1), D(2024, 2, 29) + 0.75, D(1850, 6, 15) - 0.75};  // 18:00 (before 1900 away from 0)
  for (const char* locale : locales) {
    DateEditFixture f(*locale ? GetLocaleFormatSettings(locale) : DefaultFormatSettings());
    for (TkcInputKind kind : {ikStandard, ikMask, ikRegExpr}) {
      f.edit->Properties()->SetInputKind(kind);
      for (TDateTime value : values) {
        for (bool touch : {false, true}) {
          SCOPED_TRACE(String(locale) + " kind " + std::to_string(kind) + " " + FormatDateTime("yyyy-mm-dd hh:nn", value) +
                       (touch ? " touched" : ""));
          f.Leave();
          f.edit->SetEditValue(Variant::FromDate(value));
          f.session.ProcessMessages();
          if (value == std::trunc(value)) {
            EXPECT_EQ(f.edit->Text(), FormatDateTime(FormatSettings.ShortDateFormat, value)) << "the locale's own";
          }
          f.edit->SetFocus();
          f.session.ProcessMessages();
          const String shown = f.edit->Text();
          EXPECT_NE(shown.find(FormatDateTime("yyyy", value)), String::npos) << shown;
          if (touch) {  // the last character taken back and typed again
            f.session.Key(VK_END);
            f.session.Key(VK_BACK);
            size_t last = shown.size() - 1;  // the last character, UTF-8 ("秒" in ja_JP)
            while (last > 0 && (static_cast<unsigned char>(shown[last]) & 0xC0) == 0x80) --last;
            f.session.Type(shown.substr(last));
            EXPECT_EQ(f.edit->Text(), shown);
          }
          f.Leave();
          EXPECT_TRUE(f.other->Focused());
          EXPECT_EQ(f.edit->Date(), value);
        }
      }
    }
  }
}

}  // namespace

namespace {

// End, Backspace, and the character Backspace took typed again (a mask keeps its literals, and
// the blanks that hold a short marker's room stay blank).
void TouchTheEnd(DateEditFixture& f, const String& shown) {
  f.session.Key(VK_END);
  f.session.Key(VK_BACK);
  const UCS4String before = Utf8ToUcs4(shown), after = Utf8ToUcs4(f.edit->Text());
  std::size_t taken = 0;
  while (taken < after.size() && taken < before.size() && after[taken] == before[taken]) ++taken;
  if (taken < before.size()) f.session.Type(Utf8Encode(before[taken]));
}

// The locales whose times have an AM/PM marker: 06:00 and 18:00 show the same digits.
std::vector<std::string> TwelveHourLocales() {
  std::vector<std::string> names;
  const auto digits = [](const String& AText) {
    String d;
    for (char c : AText)
      if (c >= '0' && c <= '9') d += c;
    return d;
  };
  for (const std::string& name : AvailableLocaleNames()) {
    const TFormatSettings s = GetLocaleFormatSettings(name);
    if (digits(FormatDateTime("tt", EncodeTime(6, 0, 0, 0), s)) ==
        digits(FormatDateTime("tt", EncodeTime(18, 0, 0, 0), s)))
      names.push_back(name);
  }
  return names;
}

// The locales whose short date shows the year in four digits.
std::vector<std::string> FourDigitYearLocales() {
  std::vector<std::string> names;
  for (const std::string& name : AvailableLocaleNames()) {
    FormatSettingsScope scope(GetLocaleFormatSettings(name));
    if (FormatDateTime(FormatSettings.ShortDateFormat, D(2024, 2, 29)).find("2024") != String::npos)
      names.push_back(name);
  }
  return names;
}

// The tests over every locale take their locales in groups, a test each, so that ctest runs the
// groups side by side: group k takes the locales k, k + kLocaleGroups, ...
constexpr std::size_t kLocaleGroups = 8;
class KcDateEditControlLocales : public ::testing::TestWithParam<std::size_t> {};
INSTANTIATE_TEST_SUITE_P(KcDateEditControl, KcDateEditControlLocales, ::testing::Range<std::size_t>(0, kLocaleGroups));

// A date-time with a time of day in every twelve-hour locale and every input kind: the masked
// input's editing text holds the date and time fields in their places (a marker shorter than
// the other is followed by blanks), and the text cleared and typed again key by key shows as it
// did and gives the same value, in either half of the day and at the hours 12 and 0, whatever
// the markers' lengths, the blanks inside them or their place before the hour.
TEST_P(KcDateEditControlLocales, TwelveHourTimesTypedAsShownKeepTheirValue) {
  const std::vector<std::string> locales = TwelveHourLocales();
  ASSERT_GT(locales.size(), 100u);
  const TDateTime values[] = {D(2024, 2, 29) + 0.75, D(2024, 2, 29) + 0.5, EncodeDateTime(1950, 7, 4, 0, 0, 1, 0),
                              EncodeDateTime(2024, 2, 29, 6, 0, 0, 0)};
  for (std::size_t i = GetParam(); i < locales.size(); i += kLocaleGroups) {
    const std::string& locale = locales[i];
    DateEditFixture f(GetLocaleFormatSettings(locale));
    Application->OnException = [](TObject*, Exception&) {};  // a refusal shows as the focus kept
    f.edit->Properties()->SetKind(ckDateTime);
    ASSERT_EQ(f.edit->Properties()->InputKind(), ikMask);
    for (TkcInputKind kind : {ikMask, ikRegExpr, ikStandard}) {
      f.edit->Properties()->SetInputKind(kind);
      for (TDateTime value : values) {
        SCOPED_TRACE(locale + " kind " + std::to_string(kind) + " " + FormatDateTime("yyyy-mm-dd hh:nn:ss", value));
        f.Leave();
        f.edit->SetEditValue(Variant::FromDate(value));
        f.edit->SetFocus();
        f.session.ProcessMessages();
        const String shown = f.edit->Text();
        const auto collapsed = [](const String& AText) {  // runs of blanks as one, none at the ends
          String r;
          for (char c : AText)
            if (c != ' ' || (!r.empty() && r.back() != ' ')) r += c;
          return TrimRight(r);
        };
        if (kind == ikMask) {
          EXPECT_EQ(collapsed(shown), collapsed(FormatDateTime(GetFormatController()->DateTimeDisplayFormat(), value)));
          // Markers of two lengths, or with a blank inside, keep their room: a touch at the end
          // takes nothing away.
          const String &am = FormatSettings.TimeAMString, &pm = FormatSettings.TimePMString;
          if (kcToChars(am).size() != kcToChars(pm).size() || (am + pm).find(' ') != String::npos) {
            TouchTheEnd(f, shown);
            EXPECT_EQ(f.edit->Text(), shown);
            f.Leave();
            EXPECT_TRUE(f.other->Focused()) << "touched, refused";
            EXPECT_EQ(f.edit->Date(), value);
            f.edit->SetFocus();
            f.session.ProcessMessages();
          }
        }
        f.edit->SelectAll();
        f.session.Key(VK_DELETE);
        f.session.Type(shown);
        EXPECT_EQ(f.edit->Text(), shown);
        f.Leave();
        EXPECT_TRUE(f.other->Focused()) << shown;
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", f.edit->Date()), FormatDateTime("yyyy-mm-dd hh:nn:ss", value))
            << shown;
        if (!f.other->Focused()) {  // refused: back to the value, to go on with the next
          f.session.Key(VK_ESCAPE);
          f.Leave();
        }
      }
    }
  }
}

// The locale's own text typed with a two-digit year ("10/10/10 12:30:00 PM" in en_US, where it
// shows "10/10/2010 12:30:00 PM") into a date-time editor that takes free text reads in the
// century window: the year does not run into the time. In every locale.
TEST_P(KcDateEditControlLocales, TwoDigitYearsTypedAsTheLocaleShowsThem) {
  const TDateTime values[] = {EncodeDateTime(2010, 10, 10, 12, 30, 0, 0), D(2024, 2, 29) + 0.75,
                              EncodeDateTime(2049, 12, 31, 0, 0, 1, 0)};
  const std::vector<std::string> locales = FourDigitYearLocales();
  EXPECT_GT(locales.size(), 100u);
  for (std::size_t i = GetParam(); i < locales.size(); i += kLocaleGroups) {
    const std::string& locale = locales[i];
    DateEditFixture f(GetLocaleFormatSettings(locale));
    Application->OnException = [](TObject*, Exception&) {};
    f.edit->Properties()->SetKind(ckDateTime);
    for (TkcInputKind kind : {ikRegExpr, ikStandard}) {
      f.edit->Properties()->SetInputKind(kind);
      for (TDateTime value : values) {
        f.Leave();
        f.edit->SetEditValue(Variant::FromDate(value));
        f.session.ProcessMessages();
        const String year = FormatDateTime("yyyy", value);
        String shown = f.edit->Text();
        const size_t at = shown.find(year);
        ASSERT_NE(at, String::npos) << shown;
        shown.erase(at, 2);
        SCOPED_TRACE(locale + " kind " + std::to_string(kind) + " '" + shown + "'");
        f.edit->SetFocus();
        f.session.ProcessMessages();
        f.edit->SelectAll();
        f.session.Key(VK_DELETE);
        f.session.Type(shown);
        f.Leave();
        EXPECT_TRUE(f.other->Focused()) << "refused";
        EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", f.edit->Date()), FormatDateTime("yyyy-mm-dd hh:nn:ss", value));
        if (!f.other->Focused()) {
          f.session.Key(VK_ESCAPE);
          f.Leave();
        }
      }
    }
  }
}

// Locales whose time formats put their own text between the fields ("18.00:00 h", "18-a horo
// kaj 0:00", a Dzongkha word before the hour): the text a date or date-time editor shows, focused,
// reads back as the same value when touched, in every input kind.
TEST(KcDateEditControl, TimesWithTheLocalesOwnWordsReadBack) {
  const TDateTime values[] = {D(2024, 2, 29) + 0.75, D(1950, 7, 4) + (9 * 3600 + 30 * 60 + 15) / 86400.0};
  for (const char* locale : {"fr_CH", "eo", "bem_ZM", "dz_BT"}) {
    DateEditFixture f(GetLocaleFormatSettings(locale));
    for (TkcCalendarKind calendar : {ckDate, ckDateTime}) {
      f.edit->Properties()->SetKind(calendar);
      for (TkcInputKind kind : {ikStandard, ikMask, ikRegExpr}) {
        f.edit->Properties()->SetInputKind(kind);
        for (TDateTime value : values) {
          f.Leave();
          f.edit->SetEditValue(Variant::FromDate(value));
          f.edit->SetFocus();
          f.session.ProcessMessages();
          const String shown = f.edit->Text();
          SCOPED_TRACE(String(locale) + " calendar " + std::to_string(calendar) + " kind " + std::to_string(kind) +
                       " '" + shown + "'");
          TouchTheEnd(f, shown);
          EXPECT_EQ(f.edit->Text(), shown);
          f.Leave();
          EXPECT_TRUE(f.other->Focused()) << "refused";
          EXPECT_EQ(f.edit->Date(), value);
        }
      }
    }
  }
}

}  // namespace

namespace {

String Stamp(TDateTime AValue) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", AValue); }

// The text the editor shows focused for a value (the editor is left unfocused).
String FocusedText(DateEditFixture& f, TDateTime AValue) {
  f.Leave();
  f.edit->SetEditValue(Variant::FromDate(AValue));
  f.edit->SetFocus();
  f.session.ProcessMessages();
  const String text = f.edit->Text();
  f.Leave();
  return text;
}

void CtrlV(DateEditFixture& f) {
  f.session.KeyDown(VK_CONTROL);
  f.session.Key('V');
  f.session.KeyUp(VK_CONTROL);
}

// One field, or two, of the focused text selected in the middle and their new digits typed, as
// a user fixes a date: the text after the selection stays and reads on behind what was typed,
// so the other fields, the year and the time of day keep their values.
TEST(KcDateEditControl, FieldsTypedOverInTheMiddleKeepTheRest) {
  const TDateTime old = EncodeDateTime(2024, 2, 29, 18, 59, 59, 0);
  const TDateTime changed[] = {EncodeDateTime(2024, 3, 28, 18, 59, 59, 0), EncodeDateTime(2024, 2, 28, 18, 59, 59, 0),
                               EncodeDateTime(2024, 3, 29, 18, 59, 59, 0), EncodeDateTime(1996, 2, 29, 18, 59, 59, 0),
                               EncodeDateTime(2024, 2, 29, 21, 59, 59, 0), EncodeDateTime(2024, 2, 29, 18, 5, 59, 0),
                               EncodeDateTime(2024, 2, 29, 18, 59, 7, 0)};
  for (const char* locale : {"de_DE", "en_US", "sv_SE", "ja_JP", "ko_KR", "fi_FI", "hu_HU", "ar_EG"}) {
    DateEditFixture f(GetLocaleFormatSettings(locale));
    Application->OnException = [](TObject*, Exception&) {};  // a refusal shows as the focus kept
    for (TkcCalendarKind calendar : {ckDate, ckDateTime}) {
      f.edit->Properties()->SetKind(calendar);
      for (TkcInputKind kind : {ikRegExpr, ikMask}) {
        f.edit->Properties()->SetInputKind(kind);
        for (TDateTime value : changed) {
          if (calendar == ckDate && TimeOf(value) != TimeOf(old)) continue;  // no time to type
          const String shown = FocusedText(f, value), before = FocusedText(f, old);
          const TChangedFields fields = ChangedFields(before, shown);
          SCOPED_TRACE(String(locale) + " calendar " + std::to_string(calendar) + " kind " + std::to_string(kind) +
                       " '" + before + "' typed '" + kcFromChars(fields.Typed) + "' at " +
                       std::to_string(fields.Start));
          f.edit->SetFocus();
          f.session.ProcessMessages();
          f.edit->SetSelStart(fields.Start);
          f.edit->SetSelLength(fields.OldLength);
          f.session.Type(kcFromChars(fields.Typed));
          EXPECT_EQ(f.edit->Text(), shown);
          f.Leave();
          EXPECT_TRUE(f.other->Focused()) << "refused";
          EXPECT_EQ(Stamp(f.edit->Date()), Stamp(value));
          if (!f.other->Focused()) {
            f.session.Key(VK_ESCAPE);
            f.Leave();
          }
        }
      }
    }
  }
}

// A fixed mask typed as the locale writes a date or time: a separator (or blank) typed inside a
// short field ends it, the field keeps what was typed (a two-digit year written out as it reads),
// and the next digits go to the next field.
TEST(KcDateEditControl, SeparatorsTypedIntoTheMaskEndShortFields) {
  struct Case {
    const char* locale;
    TkcCalendarKind calendar;
    const char* typed;
    const char* shown;  // while focused (nullptr: not checked)
    TDateTime expected;
  } cases[] = {
      {"be_BY", ckDate, "1.01.00", " 1.01.00  ", D(2000, 1, 1)},  // the last field is not ended
      // a last field left short is the number typed, as one ended by its separator is
      {"de_DE", ckDateTime, "31.12.2024 12:27:1", nullptr, EncodeDateTime(2024, 12, 31, 12, 27, 1, 0)},
      {"de_DE", ckDateTime, "31.12.2024 12:27:7", nullptr, EncodeDateTime(2024, 12, 31, 12, 27, 7, 0)},
      {"de_DE", ckDateTime, "31.12.2024 12:2", nullptr, EncodeDateTime(2024, 12, 31, 12, 2, 0, 0)},
      {"de_DE", ckDate, "31.12.099", nullptr, D(99, 12, 31)},
      {"de_DE", ckDate, "31.12.5", nullptr, D(ExpandTwoDigitYear(5, GetLocaleFormatSettings("de_DE")), 12, 31)},
      {"nl_BE", ckDate, "1/01/1900", " 1/01/1900", D(1900, 1, 1)},
      {"de_DE", ckDate, "1.2.2024", " 1. 2.2024", D(2024, 2, 1)},
      {"de_DE", ckDate, "31.12.24 13:05:09", "31.12.2024", D(2024, 12, 31)},  // no room for the time
      {"de_DE", ckDateTime, "31.12.24 13:05:09", "31.12.2024 13:05:09", EncodeDateTime(2024, 12, 31, 13, 5, 9, 0)},
      {"de_DE", ckDateTime, "31.12.2024 1:05:09", "31.12.2024 01:05:09", EncodeDateTime(2024, 12, 31, 1, 5, 9, 0)},
      {"en_US", ckDateTime, "3/7/2024 1:05:09 PM", " 3/ 7/2024 01:05:09 PM", EncodeDateTime(2024, 3, 7, 13, 5, 9, 0)},
  };
  for (const Case& c : cases) {
    DateEditFixture f(GetLocaleFormatSettings(c.locale));
    Application->OnException = [](TObject*, Exception&) {};
    f.edit->Properties()->SetKind(c.calendar);
    f.edit->Properties()->SetInputKind(ikMask);
    f.edit->Properties()->SetSaveTime(false);
    SCOPED_TRACE(String(c.locale) + " typed '" + c.typed + "'");
    f.edit->SetEditValue(Variant::FromDate(EncodeDateTime(1987, 7, 7, 7, 7, 7, 0)));
    f.edit->SetFocus();
    f.session.ProcessMessages();
    f.edit->SelectAll();
    f.session.Type(c.typed);
    if (c.shown) {
      EXPECT_EQ(f.edit->Text(), c.shown);
    }
    f.Leave();
    EXPECT_TRUE(f.other->Focused()) << "refused";
    EXPECT_EQ(Stamp(f.edit->Date()), Stamp(c.expected));
  }
  // Every twelve-hour locale that writes its hour unpadded: the time shown typed back.
  int locales = 0;
  for (const std::string& locale : TwelveHourLocales()) {
    DateEditFixture f(GetLocaleFormatSettings(locale));
    const TDateTime value = EncodeDateTime(2024, 12, 31, 13, 5, 9, 0);
    const String time = FormatDateTime(FormatSettings.LongTimeFormat, value);
    if (time.find("01") != String::npos || time.find('1') == String::npos) continue;
    ++locales;
    Application->OnException = [](TObject*, Exception&) {};
    f.edit->Properties()->SetKind(ckDateTime);
    f.edit->Properties()->SetInputKind(ikMask);
    const String typed = FormatDateTime(GetFormatController()->DateDisplayFormat(), value) + " " + time;
    SCOPED_TRACE(locale + " typed '" + typed + "'");
    f.edit->SetEditValue(Variant::FromDate(EncodeDateTime(1987, 7, 7, 7, 7, 7, 0)));
    f.edit->SetFocus();
    f.session.ProcessMessages();
    f.edit->SelectAll();
    f.session.Type(typed);
    f.Leave();
    EXPECT_TRUE(f.other->Focused()) << "refused";
    EXPECT_EQ(Stamp(f.edit->Date()), Stamp(value));
  }
  EXPECT_GT(locales, 50);
}

// A paste replaces the whole selection: the mask reads the pasted text as typed (its literals
// matched, a short field ended by its separator) and what is left of the selection is cleared,
// so neither old digits nor an old time of day stay behind a shorter text.
TEST(KcDateEditControl, APasteReplacesTheWholeSelection) {
  struct Case {
    const char* locale;
    TkcCalendarKind calendar;
    TkcInputKind kind;
    const char* pasted;
    TDateTime expected;  // years 50 and 99 read in the century window
  } cases[] = {
      {"de_DE", ckDate, ikMask, "15.06.50", D(50, 6, 15)},
      {"en_US", ckDate, ikMask, "12/31/99", D(99, 12, 31)},
      {"de_DE", ckDateTime, ikMask, "15.06.1950", D(1950, 6, 15)},
      {"de_DE", ckDateTime, ikMask, "15.06.1950 13:05:09", EncodeDateTime(1950, 6, 15, 13, 5, 9, 0)},
      {"en_US", ckDateTime, ikMask, "1/5/2024 1:05:09 PM", EncodeDateTime(2024, 1, 5, 13, 5, 9, 0)},
      {"de_DE", ckDateTime, ikRegExpr, "15.06.1950", D(1950, 6, 15)},
      {"de_DE", ckDate, ikRegExpr, "15.06.50", D(50, 6, 15)},
  };
  for (const Case& c : cases) {
    DateEditFixture f(GetLocaleFormatSettings(c.locale));
    Application->OnException = [](TObject*, Exception&) {};
    f.edit->Properties()->SetKind(c.calendar);
    f.edit->Properties()->SetInputKind(c.kind);
    f.edit->Properties()->SetSaveTime(false);
    TDateTime expected = c.expected;
    int y, m, d;
    DecodeDate(expected, y, m, d);
    if (y < 100) expected = EncodeDate(ExpandTwoDigitYear(y, FormatSettings), m, d) + TimeOf(expected);
    SCOPED_TRACE(String(c.locale) + " kind " + std::to_string(c.kind) + " pasted '" + c.pasted + "'");
    f.edit->SetEditValue(Variant::FromDate(EncodeDateTime(1987, 7, 7, 7, 7, 7, 0)));
    f.edit->SetFocus();
    f.session.ProcessMessages();
    f.edit->SelectAll();
    Clipboard()->SetAsText(c.pasted);
    CtrlV(f);
    f.Leave();
    EXPECT_TRUE(f.other->Focused()) << "refused";
    EXPECT_EQ(Stamp(f.edit->Date()), Stamp(expected));
  }
}

}  // namespace

namespace {

// A date editor stores no time of day taken from a text that holds one alone ("5p" is 17:00 on
// no day): the text is refused, the date kept; a date with a time still gives its date.
TEST(KcDateEditControl, ADateEditorTakesNoTimeOfDayAlone) {
  struct Case {
    TkcInputKind kind;
    const char* typed;
    TDateTime expected;  // 0: refused, the old date kept
  } cases[] = {
      {ikStandard, "5p", 0},
      {ikStandard, "17:00", 0},
      {ikStandard, "17:00:00", 0},
      {ikStandard, "5.3.2004 17:00", EncodeDateTime(2004, 3, 5, 17, 0, 0, 0)},  // a date, with its time
      {ikStandard, "5.3.2004", D(2004, 3, 5)},
  };
  DateEditFixture f(GetLocaleFormatSettings("de_DE"));
  String refusal;
  Application->OnException = [&refusal](TObject*, Exception& e) { refusal = e.Message(); };
  f.edit->Properties()->SetSaveTime(false);
  const TDateTime held = D(2020, 1, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(String("typed '") + c.typed + "'");
    f.edit->Properties()->SetInputKind(c.kind);
    f.Leave();
    f.edit->SetEditValue(Variant::FromDate(held));
    f.edit->SetFocus();
    f.session.ProcessMessages();
    f.edit->SelectAll();
    refusal.clear();
    f.session.Type(c.typed);
    f.Leave();
    EXPECT_EQ(f.other->Focused(), c.expected != 0);
    EXPECT_EQ(refusal, c.expected != 0 ? "" : "Invalid Date");
    if (!f.other->Focused()) f.session.Key(VK_ESCAPE);
    EXPECT_EQ(Stamp(f.edit->Date()), Stamp(c.expected != 0 ? c.expected : held));
  }
  // Text that reached the editor past its mask (as Ctrl+Z brings it back) is read the same way.
  f.edit->Properties()->SetInputKind(ikRegExpr);
  f.Leave();
  f.edit->SetEditValue(Variant::FromDate(held));
  f.edit->SetFocus();
  f.session.ProcessMessages();
  refusal.clear();
  f.edit->InnerTextEdit()->SetText("5 PM");
  f.Leave();
  EXPECT_EQ(refusal, "Invalid Date");
  f.session.Key(VK_ESCAPE);
  EXPECT_EQ(Stamp(f.edit->Date()), Stamp(held));
}

// A paste of another kind (an amount, a number, a time of day) is refused whole with the
// editor's message, the text and the date kept, in each input kind that filters typing.
TEST(KcDateEditControl, APasteOfAnotherKindIsRefusedWhole) {
  const char* const pastes[] = {"1.234,00 €", "3,5", "13:45:00", "abc"};
  DateEditFixture f(GetLocaleFormatSettings("de_DE"));
  String refusal;
  Application->OnException = [&refusal](TObject*, Exception& e) { refusal = e.Message(); };
  const TDateTime held = EncodeDateTime(2020, 1, 2, 3, 4, 5, 0);
  for (TkcCalendarKind calendar : {ckDate, ckDateTime}) {
    for (TkcInputKind kind : {ikMask, ikRegExpr}) {
      f.edit->Properties()->SetKind(calendar);
      f.edit->Properties()->SetInputKind(kind);
      for (const char* pasted : pastes) {
        SCOPED_TRACE(String("kind ") + std::to_string(calendar) + "/" + std::to_string(kind) + " pasted '" + pasted +
                     "'");
        f.Leave();
        f.edit->SetEditValue(Variant::FromDate(held));
        f.edit->SetFocus();
        f.session.ProcessMessages();
        const String shown = f.edit->Text();
        f.edit->SelectAll();
        refusal.clear();
        Clipboard()->SetAsText(pasted);
        CtrlV(f);
        EXPECT_NE(refusal, "");
        EXPECT_EQ(f.edit->Text(), shown);
        f.Leave();
        EXPECT_TRUE(f.other->Focused());
        EXPECT_EQ(Stamp(f.edit->Date()), Stamp(held));
      }
    }
  }
}

// Editors made after the AM/PM designators changed show the settings as they are, whether the
// change was announced while nobody listened or not announced at all.
TEST(KcDateEditControl, EditorsMadeAfterADesignatorChangeShowIt) {
  FormatSettingsScope scope(GetLocaleFormatSettings("en_US"));
  GetFormatController()->Refresh();
  const TDateTime value = EncodeDateTime(2024, 3, 7, 13, 5, 7, 0);
  for (bool announced : {true, false}) {
    FormatSettings.TimeAMString = announced ? "vorm." : "a.m.";
    FormatSettings.TimePMString = announced ? "nachm." : "p.m.";
    if (announced) GetFormatController()->FormatSettingsChanged();
    TFormsSession session;
    TPlainForm form{600, 400};
    auto* edit = new TkcDateEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 250, 21);
    auto* other = new TEdit(&form);
    other->SetParent(&form);
    other->SetBounds(10, 300, 50, 21);
    edit->Properties()->SetKind(ckDateTime);
    edit->Properties()->SetInputKind(ikRegExpr);
    form.Show();
    edit->SetEditValue(Variant::FromDate(value));
    edit->SetFocus();
    session.ProcessMessages();
    const String shown = edit->Text();
    SCOPED_TRACE(shown);
    EXPECT_NE(shown.find(FormatSettings.TimePMString), String::npos);
    edit->SelectAll();
    session.Type(shown);
    other->SetFocus();
    session.ProcessMessages();
    EXPECT_EQ(Stamp(edit->Date()), Stamp(value));
  }
}

}  // namespace
