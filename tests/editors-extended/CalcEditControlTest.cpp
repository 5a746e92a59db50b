// The calc edit in a headless session: the popup calculator types into the edit's own text, Enter
// accepts the result, Escape closes with cancellation.

#include <gtest/gtest.h>

#include "editors-extended/kcCalcEdit.h"
#include "editors/kcFormats.h"
#include "platform/core/FormatSettings.h"
#include "platform/forms/Clipbrd.h"
#include "tests/editors-extended/TypedLocales.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace {

struct CalcEditFixture {
  TFormatSettings saved = FormatSettings;
  TFormsSession session;
  TPlainForm form{600, 400};
  TkcCalcEdit* edit;
  TEdit* other;
  CalcEditFixture() {
    edit = new TkcCalcEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 150, 21);
    other = new TEdit(&form);
    other->SetParent(&form);
    other->SetBounds(10, 300, 50, 21);
    form.Show();
    edit->SetFocus();
    session.ProcessMessages();
  }
  void Open() {
    session.Key(VK_F4);
    session.ProcessMessages();
    ASSERT_TRUE(edit->DroppedDown());
  }
  void Leave() {
    other->SetFocus();
    session.ProcessMessages();
  }
  ~CalcEditFixture() { FormatSettings = saved; }
};

TEST(KcCalcEditControl, StartsAtZeroAndFormatsByPrecision) {
  CalcEditFixture f;
  EXPECT_EQ(f.edit->Value(), 0) << "a new calc edit holds 0";
  EXPECT_EQ(f.edit->Text(), "0");
  f.edit->Properties()->SetPrecision(4);
  f.edit->SetValue(2.0 / 3);
  EXPECT_EQ(f.edit->Text(), "0.6667");
  // Typing keeps the text a number: letters and a second separator are dropped; "," is the
  // locale's thousand separator, which an editor that does not group drops.
  f.edit->SelectAll();
  f.session.Type("-1x2,5.3.4");
  EXPECT_EQ(f.edit->Text(), "-125.34");
}

TEST(KcCalcEditControl, PopupComputesIntoTheText) {
  CalcEditFixture f;
  f.Open();
  f.session.Type("2+3");
  f.session.ProcessMessages();
  EXPECT_EQ(f.edit->Text(), "3") << "the calculator's display is the edit's text";
  f.session.Key(VK_RETURN);
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
  EXPECT_EQ(f.edit->Text(), "5");
  f.Leave();
  EXPECT_EQ(f.edit->Value(), 5);

  // The mouse: 7 / 0 = shows the error, which leaves 0 when the popup closes.
  f.edit->SetFocus();
  f.session.ProcessMessages();
  f.Open();
  TkcPopupCalculator* calc = f.edit->Calculator();
  for (TkcCalculatorButton b : {cbtDigit7, cbtDivide, cbtDigit0, cbtEquals}) {
    const TRect r = calc->ButtonInfo(b).Bounds;
    f.session.Click(TFormsSession::At(calc, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }
  f.session.ProcessMessages();
  EXPECT_EQ(f.edit->Text(), "Error");
  f.session.Key(VK_F4);
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
  EXPECT_EQ(f.edit->Value(), 0);
  EXPECT_EQ(f.edit->Text(), "0");

  // Escape closes with cancellation: nothing is posted by the closing.
  f.edit->SetValue(8);
  f.Open();
  f.session.Type("4");
  f.session.Key(VK_ESCAPE);
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
  EXPECT_EQ(f.edit->Value(), 8);
}

// Each drop-down starts the calculator afresh, whatever the last one left pending or stored.
TEST(KcCalcEditControl, EachDropDownStartsTheEngineAfresh) {
  CalcEditFixture f;
  f.Open();
  TkcPopupCalculator* calc = f.edit->Calculator();
  f.session.Type("9");
  calc->ExecuteButton(cbtMemoryStore);
  f.session.Type("+");
  ASSERT_EQ(calc->PendingOperator(), cbtAdd);
  ASSERT_FALSE(calc->ButtonInfo(cbtMemoryRecall).Disabled);
  f.session.Key(VK_F4);
  f.session.ProcessMessages();
  ASSERT_FALSE(f.edit->DroppedDown());
  f.Open();
  EXPECT_EQ(calc->PendingOperator(), cbtEquals);
  EXPECT_EQ(calc->Memory(), 0);
  EXPECT_EQ(calc->Status(), cstStart);
  EXPECT_TRUE(calc->ButtonInfo(cbtMemoryRecall).Disabled);
}

TEST(KcCalcEditControl, KeypadDrawsInTheEditsLookAndFeel) {
  CalcEditFixture f;
  TkcLookAndFeel* look = f.edit->Style()->LookAndFeel();
  TkcPopupCalculator* calc = f.edit->Calculator();
  look->SetKind(lfUltraFlat);
  look->SetNativeStyle(false);
  EXPECT_EQ(calc->GetPainter(), TkcUltraFlatLookAndFeelPainter::Instance());
  look->SetKind(lfFlat);
  EXPECT_EQ(calc->GetPainter(), TkcFlatLookAndFeelPainter::Instance());
  // Office 11 has no push button of its own: without themes the standard one.
  look->SetKind(lfOffice11);
  EXPECT_EQ(calc->GetPainter(), TkcStandardLookAndFeelPainter::Instance());
}

TEST(KcCalcEditControl, EscapeKeepsTheNumberTheUserHad) {
  CalcEditFixture f;
  f.edit->SelectAll();
  f.session.Type("42");
  f.Open();
  f.session.Type("*2");
  EXPECT_EQ(f.edit->Text(), "2");
  f.session.Key(VK_ESCAPE);
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
  EXPECT_EQ(f.edit->Text(), "42") << "cancelling neither clears nor keeps the calculator's display";
  f.Leave();
  EXPECT_EQ(f.edit->Value(), 42);
}

TEST(KcCalcEditControl, TypedTextsAndTheCalculatorOnThem) {
  CalcEditFixture f;
  FormatSettings.DecimalSeparator = ".";
  FormatSettings.ThousandSeparator = ",";
  f.edit->Properties()->SetUseThousandSeparator(true);
  f.edit->SetValue(1234567);
  EXPECT_EQ(f.edit->Text(), "1,234,567");
  // Typing between the separators keeps a number: they are dropped before reading it.
  f.edit->SetSelStart(static_cast<int>(f.edit->Text().size()));
  f.edit->SetSelLength(0);
  const int beeps = MessageBeepCount();
  f.session.Type("8x");
  EXPECT_EQ(f.edit->Text(), "1,234,5678");
  EXPECT_EQ(MessageBeepCount(), beeps + 1) << "the refused letter beeps";
  f.Leave();
  EXPECT_EQ(f.edit->Value(), 12345678);
  EXPECT_EQ(f.edit->Text(), "12,345,678");

  // A lone minus is typed; the calculator cannot read it and shows the error, which closing
  // turns into 0.
  f.edit->SetFocus();
  f.session.ProcessMessages();
  f.edit->SelectAll();
  f.session.Type("-");
  EXPECT_EQ(f.edit->Text(), "-");
  f.Open();
  f.session.Type("+");
  EXPECT_EQ(f.edit->Text(), "Error");
  f.session.Key(VK_RETURN);
  f.session.ProcessMessages();
  EXPECT_EQ(f.edit->Value(), 0);
  EXPECT_EQ(f.edit->SelLength(), static_cast<int>(f.edit->Text().size())) << "AutoSelect selects the result";

  // With QuickClose "=" closes and accepts; without AutoSelect the caret goes to the end.
  f.edit->Properties()->QuickClose = true;
  f.edit->Properties()->SetAutoSelect(false);
  f.edit->SetValue(6);
  f.Open();
  f.session.Type("*7=");
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
  EXPECT_EQ(f.edit->Text(), "42");
  EXPECT_EQ(f.edit->SelStart(), 2);
  EXPECT_EQ(f.edit->SelLength(), 0);

  // Pasting goes through the calculator: a currency text becomes its number.
  Clipboard()->SetAsText(FormatSettings.CurrencyString + "12.5");
  f.edit->PasteFromClipboard();
  EXPECT_EQ(f.edit->Text(), "12.5");

  // Read-only: no calculator.
  f.edit->Properties()->SetReadOnly(true);
  f.session.Key(VK_F4);
  f.session.ProcessMessages();
  EXPECT_FALSE(f.edit->DroppedDown());
}

}  // namespace

namespace {

// The texts the calc edit shows type back as the same number in every locale: an exponent is
// taken before its digits are typed, and a thousand separator is never a decimal separator.
TEST(KcCalcEditControl, ItsOwnTextsTypeBackInEveryLocale) {
  for (const char* locale : kTypedLocales) {
    FormatSettingsScope scope(GetLocaleFormatSettings(locale));
    CalcEditFixture f;
    for (bool grouped : {false, true}) {
      f.edit->Properties()->SetUseThousandSeparator(grouped);
      for (double value : {2.5e15, 1e20, -1234567.125, 0.000123, -4.5e-20}) {
        f.Leave();
        f.edit->SetValue(value);
        f.edit->SetFocus();
        f.session.ProcessMessages();
        const String shown = f.edit->Text();
        SCOPED_TRACE(String(locale) + " " + shown);
        f.edit->SelectAll();
        f.session.Type(shown);
        EXPECT_EQ(f.edit->Text(), shown);
        f.Leave();
        EXPECT_EQ(f.edit->Value(), value);
      }
    }
  }
}

}  // namespace

namespace {

// A text that reads as no number is refused with a message and the focus stays; Escape brings
// the number back. An emptied editor holds Null.
TEST(KcCalcEditControl, TextsThatAreNoNumberAreRefused) {
  for (const char* text : {"2.5E", "-", "1e+", "+"}) {
    SCOPED_TRACE(text);
    CalcEditFixture f;
    FormatSettings.DecimalSeparator = ".";
    String raised;
    Application->OnException = [&](TObject*, Exception& e) { raised = e.Message(); };
    f.Leave();
    f.edit->SetValue(7.5);
    f.edit->SetFocus();
    f.session.ProcessMessages();
    f.edit->SelectAll();
    f.session.Type(text);
    EXPECT_EQ(f.edit->Text(), text);
    f.Leave();
    EXPECT_EQ(raised, "Invalid input value. Use escape key to abandon changes");
    EXPECT_TRUE(f.edit->Focused());
    EXPECT_EQ(f.edit->Value(), 7.5);
    f.session.Key(VK_ESCAPE);
    f.Leave();
    EXPECT_TRUE(f.other->Focused());
    EXPECT_EQ(f.edit->Value(), 7.5);
  }
  CalcEditFixture f;
  f.edit->SelectAll();
  f.session.Key(VK_DELETE);
  f.Leave();
  EXPECT_TRUE(f.other->Focused());
  EXPECT_TRUE(f.edit->EditValue().IsNull());
}

}  // namespace

namespace {

// A paste that reads as a number in the locale, grouped and with the currency string before or
// after it, gives that number; a text that reads as none is refused with the editor's message,
// and the number stays.
TEST(KcCalcEditControl, PastedAmountsReadAsTheLocaleWritesThem) {
  struct Case {
    const char* locale;
    bool grouped;
    const char* pasted;
    double expected;  // the value kept (77) when refused
    bool refused;
  } cases[] = {
      {"en_US", true, "1,234", 1234, false},
      {"de_DE", true, "-987.654.321,125", -987654321.125, false},
      {"en_SZ", false, "1E20", 1e20, false},  // the currency is "E": here it is the exponent's
      {"en_SZ", false, "E20", 20, false},
      {"en_US", false, " $1,234.50 ", 1234.5, false},
      {"en_US", false, "($1,234.50)", -1234.5, false},
      {"de_DE", false, "1.234,57 €", 1234.57, false},
      {"de_DE", false, "-1,5E-3", -0.0015, false},
      {"en_US", false, "1,5", 77, true},  // the comma groups no thousands
      {"en_US", false, "1e-400", 77, true},
      {"en_US", false, "twelve", 77, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(String(c.locale) + " '" + c.pasted + "'");
    FormatSettingsScope scope(GetLocaleFormatSettings(c.locale));
    CalcEditFixture f;
    String raised;
    Application->OnException = [&](TObject*, Exception& e) { raised = e.Message(); };
    f.edit->Properties()->SetUseThousandSeparator(c.grouped);
    f.Leave();
    f.edit->SetValue(77);
    f.edit->SetFocus();
    f.session.ProcessMessages();
    f.edit->SelectAll();
    Clipboard()->SetAsText(c.pasted);
    f.session.KeyDown(VK_CONTROL);
    f.session.Key('V');
    f.session.KeyUp(VK_CONTROL);
    EXPECT_EQ(raised, c.refused ? "Invalid input value. Use escape key to abandon changes" : "");
    f.Leave();
    EXPECT_TRUE(f.other->Focused());
    EXPECT_EQ(f.edit->Value(), c.expected);
  }
}

}  // namespace

namespace {

// An amount typed as the locale shows it, with the currency string before or after it and its
// groups, keeps its value (to the decimals shown): the points and letters of the currency string
// ("Nu.", "B/.", "د.إ.‏", "AED") never become the decimal separator or an exponent, and a negative
// amount in parentheses keeps its minus.
TEST(KcCalcEditControl, AmountsTypedWithTheCurrencyStringKeepTheirValue) {
  for (const char* locale : {"dz_Tibt_BT", "es_Latn_PA", "ar_Arab_AE", "sq_Latn_AL", "en_Latn_SL", "en_Latn_AE",
                             "da_Latn_DK", "en_Latn_SZ", "en_US", "de_DE"}) {
    FormatSettingsScope scope(GetLocaleFormatSettings(locale));
    GetFormatController()->Refresh();
    CalcEditFixture f;
    for (bool grouped : {false, true}) {
      f.edit->Properties()->SetUseThousandSeparator(grouped);
      for (double value : {732.2, -1234567.5, 0.25, -7e20}) {
        const String typed = FormatFloat(GetFormatController()->CurrencyDisplayFormat(), value);
        SCOPED_TRACE(String(locale) + " '" + typed + "'");
        f.edit->SetFocus();
        f.session.ProcessMessages();
        f.edit->SelectAll();
        f.session.Type(typed);
        f.Leave();
        EXPECT_TRUE(f.other->Focused());
        const String rounded = FormatFloat(
            FormatSettings.CurrencyDecimals ? "0." + String(std::size_t(FormatSettings.CurrencyDecimals), '0') : "0",
            value, DefaultFormatSettings());
        double expected = 0;
        ASSERT_TRUE(TryStrToFloat(rounded, expected, DefaultFormatSettings()));
        EXPECT_EQ(f.edit->Value(), expected);
      }
    }
  }
  GetFormatController()->Refresh();
}

}  // namespace
