// The currency editor: typing keeps a number with at most DecimalPlaces decimals (or as many as
// the amount shows), the decimal key follows the locale, the empty value is Null or 0, bounds
// clamp Value, and amounts past the currency range are refused.

#include <gtest/gtest.h>

#include <cmath>

#include "editors-extended/kcCurrencyEdit.h"
#include "platform/core/CurrencyFormat.h"
#include "platform/core/FormatSettings.h"
#include "platform/forms/Clipbrd.h"
#include "tests/editors-extended/TypedLocales.h"
#include "tests/platform/core/LocaleEnvironment.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace {
struct CurrencyFixture {
  TFormsSession session;
  TPlainForm form;
  TkcCurrencyEdit* edit;
  TEdit* other;
  TFormatSettings saved = FormatSettings;
  CurrencyFixture() {
    edit = new TkcCurrencyEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 21);
    edit->BeepOnEnter = false;
    other = new TEdit(&form);
    other->SetParent(&form);
    other->SetBounds(200, 10, 50, 20);
    form.Show();
    edit->SetFocus();
    session.ProcessMessages();
  }
  ~CurrencyFixture() { FormatSettings = saved; }
  void Leave() {
    other->SetFocus();
    session.ProcessMessages();
  }
  void Enter() {
    edit->SetFocus();
    session.ProcessMessages();
    edit->SelectAll();
  }
  void Paste(const String& AText) {
    Clipboard()->SetAsText(AText);
    session.KeyDown(VK_CONTROL);
    session.Key('V');
    session.KeyUp(VK_CONTROL);
  }
};
}  // namespace

TEST(KcCurrencyEdit, TypingKeepsANumberWithinDecimalPlaces) {
  CurrencyFixture f;
  ASSERT_EQ(f.edit->Properties()->DecimalPlaces(), FormatSettings.CurrencyDecimals);
  f.session.Type("12.345");
  EXPECT_EQ(f.edit->Text(), "12.34") << "a third decimal is refused";
  f.session.Type("x+");
  EXPECT_EQ(f.edit->Text(), "12.34") << "letters and a sign that breaks the number are refused";
  // A refused character beeps by the kind's BeepOnError, not by the control's Enter beep.
  f.edit->BeepOnEnter = true;
  const int beeps = MessageBeepCount();
  f.session.Type("x");
  EXPECT_EQ(MessageBeepCount(), beeps);
  f.edit->Properties()->BeepOnError = true;
  f.session.Type("x");
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
  f.edit->Properties()->BeepOnError = false;
  f.Leave();
  EXPECT_DOUBLE_EQ(f.edit->Value(), 12.34);

  // In a text with an exponent only the digits before the E count.
  EXPECT_TRUE(f.edit->Properties()->CheckNumberText("1.25e12"));
  EXPECT_FALSE(f.edit->Properties()->CheckNumberText("1.255e1"));
  f.Enter();
  f.session.Type("-");
  EXPECT_EQ(f.edit->Text(), "-") << "a lone minus starts a negative number";
  f.edit->Properties()->SetDecimalPlaces(0);
  f.Leave();
  f.edit->SetValue(5);  // an amount shown without decimals
  f.Enter();
  f.session.Type("7.5");
  EXPECT_EQ(f.edit->Text(), "7.") << "no digit after the separator";
}

TEST(KcCurrencyEdit, DecimalAndThousandKeysFollowTheLocale) {
  CurrencyFixture f;
  FormatSettings.DecimalSeparator = ",";
  FormatSettings.ThousandSeparator = ".";
  f.session.Type("3,5");
  EXPECT_EQ(f.edit->Text(), "3,5");
  f.Enter();
  f.session.Type("1.234,5");
  EXPECT_EQ(f.edit->Text(), "1234,5") << "the thousand point is dropped, never the decimal comma";
  FormatSettings.ThousandSeparator = "\u00A0";
  f.Enter();
  f.session.Type("3.5");
  EXPECT_EQ(f.edit->Text(), "3,5") << "where the point groups nothing it types the decimal comma";
  FormatSettings.ThousandSeparator = ".";
  f.edit->Properties()->SetUseThousandSeparator(true);
  f.Enter();
  f.session.Type("1.234,5");
  EXPECT_EQ(f.edit->Text(), "1.234,5");
  f.Leave();
  EXPECT_DOUBLE_EQ(f.edit->Value(), 1234.5);
}

TEST(KcCurrencyEdit, EmptyValueIsNullOrZero) {
  CurrencyFixture f;
  f.edit->Properties()->SetNullString("<none>");
  f.edit->SetEditValue(Variant(5.0));
  f.Leave();
  // Cleared: Null, shown as the null text once left and empty while focused.
  f.Enter();
  f.session.Key(VK_DELETE);
  f.Leave();
  EXPECT_TRUE(VarIsNull(f.edit->EditValue()));
  EXPECT_EQ(f.edit->Text(), "<none>");
  f.edit->SetFocus();
  f.session.ProcessMessages();
  EXPECT_EQ(f.edit->Text(), "");
  EXPECT_TRUE(VarIsNull(f.edit->Properties()->DisplayTextToValue("<none>")));
  // Not nullable: cleared gives 0, shown in the currency format.
  f.edit->Properties()->SetNullable(false);
  f.edit->SetEditValue(Variant(5.0));
  f.Enter();
  f.session.Key(VK_DELETE);
  f.Leave();
  EXPECT_EQ(f.edit->EditValue().AsDouble(), 0.0);
  Variant shown;
  f.edit->Properties()->EditValueToDisplayValue(Null(), shown, false);
  EXPECT_EQ(f.edit->Text(), VarToStr(shown));
  EXPECT_NE(VarToStr(shown).find(FormatSettings.CurrencyString), String::npos);
}

TEST(KcCurrencyEdit, ValueClampsToBoundsAndNumbersAreChecked) {
  CurrencyFixture f;
  f.edit->Properties()->SetMinValue(10);
  f.edit->Properties()->SetMaxValue(20);
  f.edit->SetValue(3);
  EXPECT_EQ(f.edit->Value(), 10);
  f.edit->SetValue(30);
  EXPECT_EQ(f.edit->Value(), 20);
  double v = 1;
  EXPECT_FALSE(TkcCustomCurrencyEditProperties::TryTextToNumber("1e400", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(TkcCustomCurrencyEditProperties::TryTextToNumber("1,234.5", v));
  EXPECT_EQ(v, 1234.5);
}

TEST(KcCurrencyEdit, ValueSetBeforeTheBoundsIsClampedWhenTheyChange) {
  const double kNone = -1e9;  // no such bound
  struct Case {
    double min, max;
    Variant value, expected;
  } cases[] = {
      {10, 20, Variant(30.0), Variant(20.0)},  {10, 20, Variant(3.0), Variant(10.0)},
      {10, 20, Variant(15.0), Variant(15.0)},  {kNone, 20, Variant(-5.0), Variant(-5.0)},
      {kNone, 20, Variant(30.0), Variant(20.0)}, {10, kNone, Variant(3.0), Variant(10.0)},
      {10, 20, Null(), Null()},
  };
  for (const Case& c : cases) {
    CurrencyFixture f;
    f.Leave();
    f.edit->SetEditValue(c.value);
    if (c.min != kNone) f.edit->Properties()->SetMinValue(c.min);
    if (c.max != kNone) f.edit->Properties()->SetMaxValue(c.max);
    const String label = VarToStr(c.value) + " in [" + FloatToStr(c.min) + ", " + FloatToStr(c.max) + "]";
    EXPECT_TRUE(VarEqualsWithType(f.edit->EditValue(), c.expected)) << label << " gave " << VarToStr(f.edit->EditValue());
    Variant shown;
    f.edit->Properties()->EditValueToDisplayValue(c.expected, shown, false);
    EXPECT_EQ(f.edit->Text(), VarToStr(shown)) << label << ": the display follows the value";
  }
}

TEST(KcCurrencyEdit, DisplayFollowsTheLocaleCurrencyFormat) {
  TFormatSettings saved = FormatSettings;
  struct Case {
    const char* symbol;
    int format, decimals;
    const char* text;
  };
  const Case cases[] = {
      {"$", 0, 2, "$1,234.50"}, {"$", 1, 2, "1,234.50$"}, {"$", 2, 2, "$ 1,234.50"},
      {"€", 3, 2, "1,234.50 €"}, {"$", 0, 0, "$1,235"},
  };
  for (const Case& c : cases) {
    FormatSettings.DecimalSeparator = ".";
    FormatSettings.ThousandSeparator = ",";
    FormatSettings.CurrencyString = c.symbol;
    FormatSettings.CurrencyFormat = c.format;
    FormatSettings.CurrencyDecimals = c.decimals;
    GetFormatController()->Refresh();
    TkcCurrencyEditProperties p(nullptr);
    Variant shown;
    p.EditValueToDisplayValue(Variant(1234.5), shown, false);
    EXPECT_EQ(VarToStr(shown), c.text) << c.format << " " << c.decimals;
    // DecimalPlaces only limits typing: the stored value is not rounded.
    EXPECT_EQ(p.DecimalPlaces(), c.decimals);
  }
  FormatSettings = saved;
  GetFormatController()->Refresh();
  // An assigned count travels with Assign; restoring the defaults follows the locale again.
  TkcCurrencyEditProperties a(nullptr), b(nullptr);
  a.SetDecimalPlaces(4);
  b.Assign(&a);
  EXPECT_TRUE(b.AssignedValues()->DecimalPlaces());
  EXPECT_EQ(b.DecimalPlaces(), 4);
  b.AssignedValues()->RestoreDefaults();
  EXPECT_EQ(b.DecimalPlaces(), FormatSettings.CurrencyDecimals);
}

// Amounts over the whole currency range keep every digit: shown in full while focused, and an
// amount the user touched (its last digit taken back and typed again) is stored as it was.
TEST(KcCurrencyEdit, AmountsKeepAllFourDecimalsOverTheRange) {
  CurrencyFixture f;
  FormatSettings.DecimalSeparator = ".";
  FormatSettings.ThousandSeparator = ",";
  f.edit->Properties()->SetDecimalPlaces(4);
  for (const char* amount : {"12345678901234.56", "922337203685477.5807", "-922337203685477.5808",
                             "123456789012345.6789", "0.0001", "-0.5"}) {
    SCOPED_TRACE(amount);
    const Currency value = StrToCurr(amount);
    f.Leave();
    f.edit->SetEditValue(Variant(value));
    f.Enter();
    EXPECT_EQ(f.edit->Text(), amount);
    f.session.Key(VK_END);
    f.session.Key(VK_BACK);
    f.session.Type(String(1, String(amount).back()));
    f.Leave();
    EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, value.Val);
    // Typed in full, the amount is stored exactly too.
    f.Enter();
    f.session.Type(amount);
    f.Leave();
    EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, value.Val);
  }
}

// Not focused, the amount shows through the currency display format digit for digit.
TEST(KcCurrencyEdit, DisplayFormatShowsTheAmountsOwnDigits) {
  {
    FormatSettingsScope scope;
    FormatSettings.DecimalSeparator = ".";
    FormatSettings.ThousandSeparator = ",";
    FormatSettings.CurrencyString = "$";
    FormatSettings.CurrencyFormat = 0;
    FormatSettings.NegCurrFormat = 1;
    FormatSettings.CurrencyDecimals = 4;
    GetFormatController()->Refresh();
    TkcCurrencyEditProperties p(nullptr);
    struct Case {
      const char* amount;
      const char* shown;
    } cases[] = {
        {"922337203685477.5807", "$922,337,203,685,477.5807"},
        {"-922337203685477.5808", "-$922,337,203,685,477.5808"},
        {"12345678901234.56", "$12,345,678,901,234.5600"},
        {"0", "$0.0000"},
    };
    for (const Case& c : cases) {
      Variant shown;
      p.EditValueToDisplayValue(Variant(StrToCurr(c.amount)), shown, false);
      EXPECT_EQ(VarToStr(shown), c.shown);
    }
    EXPECT_EQ(FormatCurr("0.00;(0.00);'zero'", StrToCurr("-0.004")), "zero") << "the zero section";
    EXPECT_EQ(FormatCurr("0.00E+00", StrToCurr("922337203685477.5807")), "9.22E+14");
  }
  GetFormatController()->Refresh();
}

// An amount typed as the unfocused editor shows it is stored as shown in every locale: the
// thousand separators and the symbol are skipped, never taken for the decimal separator that
// would cut the amount, and the parentheses of a negative amount type its minus.
TEST(KcCurrencyEdit, AmountsTypedAsShownKeepTheirValueInEveryLocale) {
  for (const char* locale : kTypedLocales) {
    FormatSettingsScope scope(GetLocaleFormatSettings(locale));
    GetFormatController()->Refresh();
    CurrencyFixture f;
    const std::int64_t unit = std::llround(std::pow(10, 4 - FormatSettings.CurrencyDecimals));
    for (const char* amount : {"1234.5", "-1234.5", "922337203685477.58", "-922337203685477.58", "0.25"}) {
      Currency value;
      ASSERT_TRUE(TryStrToCurr(amount, value, DefaultFormatSettings()));
      value.Val = value.Val / unit * unit;  // no more decimals than the locale shows
      f.Leave();
      f.edit->SetEditValue(Variant(value));
      f.session.ProcessMessages();
      const String shown = f.edit->Text();
      SCOPED_TRACE(String(locale) + " " + shown);
      f.Enter();
      f.session.Type(shown);
      f.Leave();
      EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, value.Val);
    }
  }
  GetFormatController()->Refresh();
}

// The focused text shows every decimal an amount has (the currency type holds four), and typing
// takes as many as it shows, also where the locale's own amounts have two or none: the shown
// text typed back is the amount, never one cut to DecimalPlaces.
TEST(KcCurrencyEdit, FocusedAmountsTypeBackWithAllTheirDecimals) {
  for (const char* locale : {"de_DE", "is_IS", "ja_JP", "en_US"}) {
    FormatSettingsScope scope(GetLocaleFormatSettings(locale));
    GetFormatController()->Refresh();
    CurrencyFixture f;
    for (const char* amount : {"1234.5678", "1234567.89", "-0.0001", "922337203685477.5807"}) {
      Currency value;
      ASSERT_TRUE(TryStrToCurr(amount, value, DefaultFormatSettings()));
      f.Leave();
      f.edit->SetEditValue(Variant(value));
      f.Enter();
      const String shown = f.edit->Text();
      SCOPED_TRACE(String(locale) + " '" + shown + "'");
      f.session.Type(shown);
      EXPECT_EQ(f.edit->Text(), shown);
      f.Leave();
      EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, value.Val);
    }
  }
  GetFormatController()->Refresh();
}

// An amount past what the currency type holds is refused with a message when the editor is
// left, and the value stays a currency amount that reads without an error: the largest amount
// shown rounded to no decimals ("922337203685478"), typed back, is such an amount.
TEST(KcCurrencyEdit, AnAmountPastTheCurrencyRangeIsRefused) {
  FormatSettingsScope scope(GetLocaleFormatSettings("ja_JP"));
  GetFormatController()->Refresh();
  CurrencyFixture f;
  String raised;
  Application->OnException = [&](TObject*, Exception& e) { raised = e.Message(); };
  Currency largest;
  ASSERT_TRUE(TryStrToCurr("922337203685477.5807", largest, DefaultFormatSettings()));
  f.Leave();
  f.edit->SetEditValue(Variant(largest));
  f.session.ProcessMessages();
  const String shown = f.edit->Text();
  for (const String& typed : {shown, String("-922337203685478"), String("1000000000000000")}) {
    SCOPED_TRACE(typed);
    raised.clear();
    f.Enter();
    f.session.Type(typed);
    f.Leave();
    EXPECT_EQ(raised, "Value out of bounds");
    EXPECT_TRUE(f.edit->Focused());
    EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, largest.Val);
    f.session.Key(VK_ESCAPE);
  }
  f.Leave();
  EXPECT_TRUE(f.other->Focused());
  GetFormatController()->Refresh();
}

// Pasting the editor's own display text reads it as the same text typed: the currency symbol and
// the thousand separators are passed over and the parentheses of a negative amount give its
// minus, also where the symbol holds points ("NAf.", "B/.", "د.إ.‏"). A paste of another kind
// is refused whole with the editor's message, the amount kept.
TEST(KcCurrencyEdit, ItsOwnDisplayTextPastesAsTyped) {
  std::vector<const char*> locales(std::begin(kTypedLocales), std::end(kTypedLocales));
  for (const char* locale : {"en_SX", "es_PA", "ar_AE", "ar_MA", "dz_BT", "si_LK"}) locales.push_back(locale);
  for (const char* locale : locales) {
    FormatSettingsScope scope(GetLocaleFormatSettings(locale));
    GetFormatController()->Refresh();
    CurrencyFixture f;
    String refusal;
    Application->OnException = [&refusal](TObject*, Exception& e) { refusal = e.Message(); };
    const std::int64_t unit = std::llround(std::pow(10, 4 - FormatSettings.CurrencyDecimals));
    for (const char* amount : {"1234.5", "-1234567.89", "0.25"}) {
      Currency value;
      ASSERT_TRUE(TryStrToCurr(amount, value, DefaultFormatSettings()));
      value.Val = value.Val / unit * unit;
      f.Leave();
      f.edit->SetEditValue(Variant(value));
      f.session.ProcessMessages();
      const String shown = f.edit->Text();
      SCOPED_TRACE(String(locale) + " '" + shown + "'");
      f.Leave();
      f.edit->SetEditValue(Variant(7.0));
      f.Enter();
      f.Paste(shown);
      f.Leave();
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, value.Val);
    }
    for (const String& other : {String("abc"), FormatDateTime(FormatSettings.LongTimeFormat, EncodeTime(13, 45, 0, 0)),
                                DateToStr(EncodeDate(2024, 12, 31))}) {
      SCOPED_TRACE(String(locale) + " '" + other + "'");
      // where thousands are grouped, a point or comma that groups them is typed as it is
      f.edit->Properties()->SetUseThousandSeparator(!f.edit->Properties()->UseThousandSeparator());
      refusal.clear();
      f.Leave();
      f.edit->SetEditValue(Variant(7.0));
      f.Enter();
      f.Paste(other);
      EXPECT_NE(refusal, "");
      f.Leave();
      EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, Currency(7).Val);
    }
  }
  GetFormatController()->Refresh();
  // An amount with more decimals than typing takes is refused whole, never cut; where the amount
  // shown has them, it is taken.
  FormatSettingsScope scope(GetLocaleFormatSettings("de_DE"));
  CurrencyFixture f;
  String refusal;
  Application->OnException = [&refusal](TObject*, Exception& e) { refusal = e.Message(); };
  for (const char* held : {"7", "0.0001"}) {
    Currency value;
    ASSERT_TRUE(TryStrToCurr(held, value, DefaultFormatSettings()));
    refusal.clear();
    f.Leave();
    f.edit->SetEditValue(Variant(value));
    f.Enter();
    f.Paste("1.234,5678 €");
    f.Leave();
    EXPECT_EQ(refusal.empty(), String(held) != "7") << held;
    EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, String(held) == "7" ? value.Val : 12345678) << held;
  }
}

// Where the currency's locale is not the numbers' one, the editor shows amounts with the
// currency locale's symbol, decimals and separators, types amounts with the separators it shows,
// and its own display text pastes back as the amount it shows.
TEST(KcCurrencyEdit, AmountsFollowTheCurrencyLocale) {
  struct Case {
    const char* monetary;
    const char* shown;         // 1234.5 unfocused
    std::int64_t pasteStored;  // that text pasted back, in ten-thousandths
    const char* typed;         // typed with the separators shown
    std::int64_t typeStored;
  } cases[] = {
      {"ja_JP.UTF-8", "￥1,235", 12350000, "1234", 12340000},
      {"de_DE.UTF-8", "1.234,50 €", 12345000, "1234,5", 12345000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monetary);
    TFormatSettings settings;
    {
      LocaleEnvironment environment({{"LANG", "en_US.UTF-8"}, {"LC_MONETARY", c.monetary}});
      settings = GetLocaleFormatSettings();
    }
    FormatSettingsScope scope(settings);
    GetFormatController()->Refresh();
    CurrencyFixture f;
    String refusal;
    Application->OnException = [&refusal](TObject*, Exception& e) { refusal = e.Message(); };
    f.Leave();
    f.edit->SetEditValue(Variant(1234.5));
    f.session.ProcessMessages();
    const String shown = f.edit->Text();
    EXPECT_EQ(shown, c.shown);
    f.edit->SetEditValue(Variant(7.0));
    f.Enter();
    f.Paste(shown);
    f.Leave();
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, c.pasteStored);
    f.Enter();
    f.session.Type(c.typed);
    f.Leave();
    EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, c.typeStored);
  }
  GetFormatController()->Refresh();
}

// The keys of an amount where the currency's locale is not the numbers' one (LC_MONETARY or
// LC_NUMERIC of another locale than LANG): the edit shows the amounts' separators focused and
// unfocused alike, and the keys follow them (the amount's group key never types a decimal one,
// which would store 1,200 for "12,00"); Arabic-Indic digits type the digits they stand for.
TEST(KcCurrencyEdit, KeysUnderSplitLocaleCategoriesKeepTheirMeaning) {
  struct Case {
    const char* lang;
    const char* category;  // the category of another locale
    const char* locale;
    bool grouping;         // UseThousandSeparator
    const char* typed;     // over the whole text, focused
    const char* focused;   // the text then
    std::int64_t stored;   // in ten-thousandths
  } cases[] = {
      {"en_US.UTF-8", "LC_MONETARY", "ar_EG.UTF-8", false, "12٫00 ج.م.\u200F", "12٫00", 120000},
      {"en_US.UTF-8", "LC_MONETARY", "ar_EG.UTF-8", false, "0٫50", "0٫50", 5000},
      {"en_US.UTF-8", "LC_MONETARY", "ar_EG.UTF-8", false, "1٬234٬567٫89", "1234567٫89", 12345678900},
      {"en_US.UTF-8", "LC_MONETARY", "ar_EG.UTF-8", true, "1٬234٬567٫89", "1٬234٬567٫89", 12345678900},
      {"en_US.UTF-8", "LC_MONETARY", "ar_EG.UTF-8", false, "12.5", "12٫5", 125000},
      {"en_US.UTF-8", "LC_MONETARY", "ar_EG.UTF-8", false, "١٢٫٥", "12٫5", 125000},
      {"en_US.UTF-8", "LC_MONETARY", "fa_IR.UTF-8", false, "۱۲۳", "123", 1230000},  // no decimals
      {"ar_EG.UTF-8", "LC_MONETARY", "en_US.UTF-8", false, "12.5", "12.5", 125000},
      {"ar_EG.UTF-8", "LC_MONETARY", "ar_EG.UTF-8", false, "١٢٫٥", "12٫5", 125000},
      // The amount's decimal comma is the numbers' thousand one, and the other way round.
      {"en_US.UTF-8", "LC_MONETARY", "de_DE.UTF-8", true, "12,00", "12,00", 120000},
      {"en_US.UTF-8", "LC_MONETARY", "de_DE.UTF-8", true, "0,50", "0,50", 5000},
      {"en_US.UTF-8", "LC_MONETARY", "de_DE.UTF-8", true, "1.234,56", "1.234,56", 12345600},
      {"en_US.UTF-8", "LC_MONETARY", "de_DE.UTF-8", false, "1.234,56", "1234,56", 12345600},
      {"en_US.UTF-8", "LC_MONETARY", "de_DE.UTF-8", false, "12,5", "12,5", 125000},
      {"de_DE.UTF-8", "LC_MONETARY", "en_US.UTF-8", false, "12.5", "12.5", 125000},
      {"de_DE.UTF-8", "LC_MONETARY", "en_US.UTF-8", true, "1,234.5", "1,234.5", 12345000},
      {"en_US.UTF-8", "LC_NUMERIC", "de_DE.UTF-8", true, "$1,234,567.89", "1,234,567.89", 12345678900},
      {"en_US.UTF-8", "LC_NUMERIC", "de_DE.UTF-8", true, "$12.00", "12.00", 120000},
      {"en_US.UTF-8", "LC_NUMERIC", "de_DE.UTF-8", false, "$1,234,567.89", "1234567.89", 12345678900},
      {"fr_FR.UTF-8", "LC_MONETARY", "en_US.UTF-8", true, "$1,234,567.89", "1,234,567.89", 12345678900},
      {"fr_FR.UTF-8", "LC_MONETARY", "en_US.UTF-8", true, "$12.00", "12.00", 120000},
      {"en_US.UTF-8", "LC_MONETARY", "fr_FR.UTF-8", true, "12,5", "12,5", 125000},
      {"fr_FR.UTF-8", "LC_NUMERIC", "en_US.UTF-8", true, "1\u202F234,5", "1\u202F234,5", 12345000},
      // Grouped as the locale groups: twos after the first three.
      {"hi_IN.UTF-8", "LC_MONETARY", "hi_IN.UTF-8", true, "1234567.89", "12,34,567.89", 12345678900},
      {"hi_IN.UTF-8", "LC_MONETARY", "hi_IN.UTF-8", true, "1,234,567.89", "12,34,567.89", 12345678900},
      {"en_US.UTF-8", "LC_MONETARY", "hi_IN.UTF-8", true, "1234567.89", "12,34,567.89", 12345678900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + c.category + "=" + c.locale + " '" + c.typed + "'");
    TFormatSettings settings;
    {
      LocaleEnvironment environment({{"LANG", c.lang}, {c.category, c.locale}});
      settings = GetLocaleFormatSettings();
    }
    FormatSettingsScope scope(settings);
    GetFormatController()->Refresh();
    CurrencyFixture f;
    f.edit->Properties()->SetUseThousandSeparator(c.grouping);
    f.Enter();
    f.session.Type(c.typed);
    EXPECT_EQ(f.edit->Text(), c.focused);
    f.Leave();
    EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, c.stored);
    // The text shown unfocused, and the text shown focused, typed and pasted back, are the
    // amount they show, grouped or not.
    const String shown = f.edit->Text();
    f.Enter();
    const String focused = f.edit->Text();
    for (bool grouping : {false, true}) {
      f.edit->Properties()->SetUseThousandSeparator(grouping);
      for (const String& text : {shown, focused}) {
        SCOPED_TRACE("'" + text + "'" + (grouping ? " grouped" : ""));
        f.edit->SetEditValue(Variant(7.0));
        f.Enter();
        f.session.Type(text);
        f.Leave();
        EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, c.stored);
        f.edit->SetEditValue(Variant(7.0));
        f.Enter();
        f.Paste(text);
        f.Leave();
        EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, c.stored);
      }
    }
  }
  // An amount shows as its locale groups it.
  {
    TFormatSettings settings;
    {
      LocaleEnvironment environment({{"LANG", "en_US.UTF-8"}, {"LC_MONETARY", "hi_IN.UTF-8"}});
      settings = GetLocaleFormatSettings();
    }
    FormatSettingsScope scope(settings);
    GetFormatController()->Refresh();
    CurrencyFixture f;
    f.Leave();
    f.edit->SetEditValue(Variant(1234567.89));
    f.session.ProcessMessages();
    EXPECT_EQ(f.edit->Text(), "₹12,34,567.89");
  }
  // An amount in the locale data's own Arabic-Indic digits pastes as the amount it is.
  {
    FormatSettingsScope scope(GetLocaleFormatSettings("ar_EG"));
    GetFormatController()->Refresh();
    CurrencyFixture f;
    f.edit->SetEditValue(Variant(7.0));
    f.Enter();
    f.Paste("١٬٢٣٤٫٥٠ " + FormatSettings.CurrencyString);
    f.Leave();
    EXPECT_EQ(f.edit->EditValue().AsCurrency().Val, 12345000);
  }
  GetFormatController()->Refresh();
}
