// The time edit control in a headless session: typed parts, spinning the part at the caret,
// the kept date part.

#include <gtest/gtest.h>

#include "editors-extended/kcTimeEdit.h"
#include "platform/core/DateUtils.h"
#include "platform/core/FormatSettings.h"
#include "platform/forms/Clipbrd.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace {

struct TimeFixture {
  TFormsSession session;
  TPlainForm form;
  TkcTimeEdit* edit;
  TimeFixture() {
    edit = new TkcTimeEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 21);
    form.Show();
    edit->SetFocus();
    session.ProcessMessages();
  }
};

TEST(KcTimeEdit, TypingFollowsThePartRules) {
  struct Case {
    const char* keys;
    const char* text;
  } cases[] = {
      {"123456", "12:34:56"},
      {"7", "07:00:00"},  // above the hours' first digit: "0" before it
      {"2x5", "05:00:00"},  // 25 is no hour: the first digit becomes "0"
      {"1261", "12:06:10"},
  };
  for (const Case& c : cases) {
    TimeFixture f;
    f.edit->SetSelStart(0);
    f.edit->SetSelLength(0);
    f.session.Type(c.keys);
    EXPECT_EQ(f.edit->Text(), c.text) << c.keys;
  }
}

TEST(KcTimeEdit, SpinsThePartAtTheCaretAndKeepsTheDate) {
  TimeFixture f;
  const double date = EncodeDate(2024, 3, 9);
  f.edit->SetEditValue(Variant::FromDate(date + EncodeTime(23, 59, 30, 0)));
  f.session.ProcessMessages();
  EXPECT_EQ(f.edit->Text(), "23:59:30");
  f.edit->SetSelStart(4);  // minutes
  f.session.Key(VK_DOWN);
  EXPECT_EQ(f.edit->Text(), "23:58:30");
  f.edit->SetSelStart(0);
  f.session.Key(VK_UP);
  EXPECT_EQ(f.edit->Text(), "23:58:30") << "past midnight is refused";
  f.edit->Properties()->Circular = true;
  f.session.Key(VK_UP);
  EXPECT_EQ(f.edit->Text(), "00:58:30") << "or wraps";
  auto* other = new TEdit(&f.form);
  other->SetParent(&f.form);
  other->SetBounds(10, 50, 50, 21);
  other->SetFocus();
  f.session.ProcessMessages();
  const double value = f.edit->EditValue().AsDouble();
  EXPECT_DOUBLE_EQ(std::trunc(value), date) << "the date part stays";
  EXPECT_NEAR(f.edit->Time(), EncodeTime(0, 58, 30, 0), 1e-9);
}

}  // namespace

namespace {

TEST(KcTimeEdit, TwelveHourTypingInSomeLocales) {
  FormatSettingsScope scope{DefaultFormatSettings()};
  int tried = 0;
  for (const char* name : {"en_US", "fi_FI", "ko_KR", "zh_CN", "ar_EG"}) {
    FormatSettings = GetLocaleFormatSettings(name);
    RebuildTimeEditMasks();
    TimeFixture f;
    f.edit->Properties()->SetUse24HourFormat(false);
    f.edit->Properties()->FormatChanged();
    f.edit->SetTime(0);
    f.session.ProcessMessages();
    f.edit->SetSelStart(0);
    f.edit->SetSelLength(0);
    String am, pm;
    GetTimeEditDesignators(am, pm);
    f.session.Type("093015");
    // The designator is chosen by its first character that differs from the other one.
    std::size_t k = 0;
    while (k < am.size() && k < pm.size() && am[k] == pm[k]) ++k;
    if (k < pm.size() && static_cast<unsigned char>(pm[k]) < 0x80) {
      f.session.Type(std::string(1, pm[k]));
      EXPECT_NEAR(f.edit->Time() * 86400, 21 * 3600 + 30 * 60 + 15, 0.5) << name << " '" << f.edit->Text() << "'";
    } else {
      EXPECT_NEAR(f.edit->Time() * 86400, 9 * 3600 + 30 * 60 + 15, 0.5) << name << " '" << f.edit->Text() << "'";
    }
    ++tried;
  }
  RebuildTimeEditMasks();
  EXPECT_GT(tried, 0);
}

}  // namespace

namespace {

// The twelve-hour masks follow the locale also when the settings change without a notice (as
// the suite changes them): a time editor made after the change takes its designators whole.
TEST(KcTimeEdit, TwelveHourMasksFollowALocaleChangedWithoutANotice) {
  FormatSettingsScope scope{GetLocaleFormatSettings("en_US")};
  {
    TimeFixture f;
    f.edit->Properties()->SetUse24HourFormat(false);
  }
  for (const char* locale : {"pt_PT", "en_US", "ko_KR"}) {
    FormatSettings = GetLocaleFormatSettings(locale);
    TimeFixture f;
    f.edit->Properties()->SetUse24HourFormat(false);
    const double noon = 0.5 + (5 * 60 + 9) / 86400.0;
    const String shown = f.edit->Properties()->FormatTime(noon);
    SCOPED_TRACE(String(locale) + " '" + shown + "'");
    f.edit->SetSelStart(0);
    f.edit->SetSelLength(0);
    f.session.Type(shown);
    EXPECT_EQ(TrimRight(f.edit->Text()), shown);
    EXPECT_NEAR(f.edit->Time(), noon, 1e-9);
  }
}

}  // namespace

namespace {

// The whole text typed over, or pasted: a last field left short is the number typed, as a field
// ended by its separator is; digits typed past the seconds of a twelve-hour time never land in
// its designator, which keeps the half of the day it showed. A digit typed into a field without
// a selection keeps the field's other digit.
TEST(KcTimeEdit, ALastFieldLeftShortIsTheNumberTyped) {
  struct Case {
    bool use24;
    double held;  // seconds
    bool selectAll;
    bool paste;
    const char* keys;
    const char* shown;  // once left and entered again
    int stored;         // seconds
  } cases[] = {
      {true, 13 * 3600 + 27 * 60 + 35, true, false, "9:5:4", "09:05:04", 9 * 3600 + 5 * 60 + 4},
      {true, 13 * 3600 + 27 * 60 + 35, true, true, "9:5:4", "09:05:04", 9 * 3600 + 5 * 60 + 4},
      {true, 13 * 3600 + 27 * 60 + 35, true, false, "13:27:5", "13:27:05", 13 * 3600 + 27 * 60 + 5},
      {true, 13 * 3600 + 27 * 60 + 35, true, false, "9:5", "09:05:00", 9 * 3600 + 5 * 60},
      {true, 13 * 3600 + 27 * 60 + 35, true, true, "123456", "12:34:56", 12 * 3600 + 34 * 60 + 56},
      {true, 13 * 3600 + 27 * 60 + 35, false, false, "1", "13:27:15", 13 * 3600 + 27 * 60 + 15},  // seconds' 1st digit
      {false, 0, true, false, "1234", "12:34:00 AM", 34 * 60},
      {false, 0, true, false, "12345678", "12:34:56 AM", 34 * 60 + 56},
      {false, 13 * 3600, true, true, "0930", "09:30:00 PM", 21 * 3600 + 30 * 60},
      {false, 13 * 3600, true, false, "9:5:4", "09:05:04 PM", 21 * 3600 + 5 * 60 + 4},
  };
  FormatSettingsScope scope{GetLocaleFormatSettings("en_US")};
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.paste ? "pasted '" : "typed '") + c.keys + "'");
    TimeFixture f;
    auto* other = new TEdit(&f.form);
    other->SetParent(&f.form);
    other->SetBounds(10, 50, 50, 21);
    f.edit->Properties()->SetUse24HourFormat(c.use24);
    f.edit->SetEditValue(Variant::FromDate(c.held / 86400));
    f.session.ProcessMessages();
    if (c.selectAll) {
      f.edit->SelectAll();
    } else {
      f.edit->SetSelStart(6);
      f.edit->SetSelLength(0);
    }
    if (c.paste) {
      Clipboard()->SetAsText(c.keys);
      f.session.KeyDown(VK_CONTROL);
      f.session.Key('V');
      f.session.KeyUp(VK_CONTROL);
    } else {
      f.session.Type(c.keys);
    }
    other->SetFocus();
    f.session.ProcessMessages();
    EXPECT_NEAR(f.edit->Time() * 86400, c.stored, 0.5);
    f.edit->SetFocus();
    f.session.ProcessMessages();
    EXPECT_EQ(TrimRight(f.edit->Text()), c.shown);
  }
}

}  // namespace

namespace {

// Where the time separator is a point, a date pasted would type into the parts digit by digit
// (03.01.12): a paste that is neither digits nor a time of day as the locale writes it is refused
// with the editor's message, the time kept.
TEST(KcTimeEdit, APasteOfAnotherKindIsRefused) {
  FormatSettingsScope scope{GetLocaleFormatSettings("da_DK")};
  struct Case {
    const char* pasted;
    int stored;  // seconds
    bool refused;
  } cases[] = {
      {"31.12.2024", 15 * 3600 + 30, true},
      {"abc", 15 * 3600 + 30, true},
      {"9.05.04", 9 * 3600 + 5 * 60 + 4, false},
      {"0930", 9 * 3600 + 30 * 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    TimeFixture f;
    String refusal;
    Application->OnException = [&refusal](TObject*, Exception& e) { refusal = e.Message(); };
    auto* other = new TEdit(&f.form);
    other->SetParent(&f.form);
    other->SetBounds(10, 50, 50, 21);
    f.edit->SetEditValue(Variant::FromDate((15 * 3600 + 30) / 86400.0));
    f.session.ProcessMessages();
    f.edit->SelectAll();
    Clipboard()->SetAsText(c.pasted);
    f.session.KeyDown(VK_CONTROL);
    f.session.Key('V');
    f.session.KeyUp(VK_CONTROL);
    EXPECT_EQ(refusal.empty(), !c.refused);
    other->SetFocus();
    f.session.ProcessMessages();
    EXPECT_NEAR(f.edit->Time() * 86400, c.stored, 0.5);
  }
}

}  // namespace

namespace {

// The editor's own 12-hour text pastes back as the time it shows, also where the afternoon word
// begins like the morning one or like "A"/"AM", and in a locale that writes "AM"/"PM".
TEST(KcTimeEdit, ItsOwnTwelveHourTextPastesBack) {
  const TDateTime held = EncodeTime(13, 5, 7, 0), other = EncodeTime(4, 3, 2, 0);
  for (const char* locale : {"bem_ZM", "agq_CM", "khq_ML", "ses_ML", "gsw_CH", "gsw_FR", "gsw_LI", "en_US"}) {
    FormatSettingsScope scope{GetLocaleFormatSettings(locale)};
    for (TDateTime time : {held, other}) {
      SCOPED_TRACE(String(locale) + " " + FormatDateTime("hh:nn:ss", time));
      TimeFixture f;
      String refusal;
      Application->OnException = [&refusal](TObject*, Exception& e) { refusal = e.Message(); };
      f.edit->Properties()->SetUse24HourFormat(false);
      f.edit->SetEditValue(Variant::FromDate(time));
      f.session.ProcessMessages();
      const String shown = f.edit->Text();
      f.edit->SetEditValue(Variant::FromDate(time == held ? other : held));
      f.session.ProcessMessages();
      f.edit->SelectAll();
      Clipboard()->SetAsText(shown);
      f.session.KeyDown(VK_CONTROL);
      f.session.Key('V');
      f.session.KeyUp(VK_CONTROL);
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(f.edit->Text(), shown);
      EXPECT_NEAR(f.edit->Time() * 86400, time * 86400, 0.5);
    }
  }
}

}  // namespace
