// The date edit control in a headless session: a typed date validated on leaving (with the
// kept time of day), the popup calendar dropped down with F4 and a day chosen with the mouse.

#include <gtest/gtest.h>

#include <cmath>

#include "editors-extended/kcDateEdit.h"
#include "editors/kcEditChars.h"
#include "editors/kcFormats.h"
#include "platform/core/Utf8.h"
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
  const TDateTime values[] = {D(1950, 7, 4), D(1899, 12, 30), D(9999, 12, 31), D(100, 1, 1),
                              D(2024, 2, 29) + 0.75, D(1850, 6, 15) - 0.75};  // 18:00 (before 1900 away from 0)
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

// A date-time with a time of day in every twelve-hour locale and every input kind: the masked
// input's editing text holds the date and time fields in their places (a marker shorter than
// the other is followed by blanks), and the text cleared and typed again key by key shows as it
// did and gives the same value, in either half of the day and at the hours 12 and 0, whatever
// the markers' lengths, the blanks inside them or their place before the hour.
TEST(KcDateEditControl, TwelveHourTimesTypedAsShownKeepTheirValue) {
  const std::vector<std::string> locales = TwelveHourLocales();
  ASSERT_GT(locales.size(), 100u);
  const TDateTime values[] = {D(2024, 2, 29) + 0.75, D(2024, 2, 29) + 0.5, EncodeDateTime(1950, 7, 4, 0, 0, 1, 0),
                              EncodeDateTime(2024, 2, 29, 6, 0, 0, 0)};
  for (const std::string& locale : locales) {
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
TEST(KcDateEditControl, TwoDigitYearsTypedAsTheLocaleShowsThem) {
  const TDateTime values[] = {EncodeDateTime(2010, 10, 10, 12, 30, 0, 0), D(2024, 2, 29) + 0.75,
                              EncodeDateTime(2049, 12, 31, 0, 0, 1, 0)};
  int locales = 0;
  for (const std::string& locale : AvailableLocaleNames()) {
    DateEditFixture f(GetLocaleFormatSettings(locale));
    if (FormatDateTime(FormatSettings.ShortDateFormat, D(2024, 2, 29)).find("2024") == String::npos) continue;
    ++locales;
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
  EXPECT_GT(locales, 100);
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
