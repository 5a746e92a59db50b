// Seeded random round trips over the locales and the editors, as users give a value back: the
// text an editor shows, focused or not, typed through key events or pasted; one field of a date
// or time selected and its new digits typed; an amount typed grouped and with the currency sign;
// the text typed with its last field unpadded ("…:4" for "…:04"). The value comes back (rounded
// only to the precision shown), and leaving is not refused; dates reach back to year 1. A paste
// of another kind (a time into an amount, an amount into a date) changes no value without a
// message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

#include "editors-extended/kcCalcEdit.h"
#include "editors-extended/kcCurrencyEdit.h"
#include "editors-extended/kcDateEdit.h"
#include "editors-extended/kcSpinEdit.h"
#include "editors-extended/kcTimeEdit.h"
#include "editors/kcDateUtils.h"
#include "editors/kcFormats.h"
#include "platform/core/CurrencyFormat.h"
#include "platform/core/FormatSettings.h"
#include "platform/forms/Clipbrd.h"
#include "support/Sanitized.h"
#include "tests/editors-extended/TypedFields.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace {

enum TEditorKind { ekDate, ekDateTime, ekTime, ekCurrency, ekSpinInt, ekSpinFloat, ekCalc, ekCount };
const char* const kEditorNames[ekCount] = {"date", "date-time", "time", "currency", "spin", "float spin", "calc"};

// What the user does with the text.
enum THabit {
  hTypeFocused,
  hTypeUnfocused,
  hPasteFocused,
  hPasteUnfocused,
  hTypeField,
  hTypeAmount,
  hTypeShortLast,
  hPasteOther,
  hCount
};
const char* const kHabitNames[hCount] = {"typed",
                                         "typed unfocused",
                                         "pasted",
                                         "pasted unfocused",
                                         "typed over a field",
                                         "typed as an amount",
                                         "typed with a short last field",
                                         "pasted of another kind"};

// The text with its last field, two digits with a leading zero at its end, written unpadded;
// empty when it ends otherwise.
String ShortLastField(const String& AText) {
  const String text = TrimRight(AText);
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  const std::size_t n = text.size();
  if (n < 2 || !digit(n - 1) || text[n - 2] != '0' || (n > 2 && digit(n - 3))) return String();
  return text.substr(0, n - 2) + text.substr(n - 1);
}

// A text of another kind than the editor's values, in the locale: an amount with its currency
// string, a time of day, a date, a word.
String OtherKindText(TEditorKind kind, std::mt19937& rng) {
  const TDateTime when = EncodeDateTime(2024, 12, 31, 13, 45, 0, 0);
  const String amount = FormatFloat(GetFormatController()->CurrencyDisplayFormat(), -1234.5);
  const String time = FormatDateTime(FormatSettings.LongTimeFormat, when);
  const String date = DateToStr(when);
  std::vector<String> texts{"abc"};
  if (kind == ekDate || kind == ekDateTime || kind == ekTime) texts.push_back(amount);
  if (kind != ekDate && kind != ekDateTime && kind != ekTime) texts.push_back(time);
  if (kind != ekDate && kind != ekDateTime) texts.push_back(date);
  return texts[rng() % texts.size()];
}

// A number with `digits` significant digits placed by `exponent`, exact as the text it is read from.
double RandomNumber(std::mt19937& rng, int maxDigits, int minExponent, int maxExponent) {
  const int digits = 1 + int(rng() % unsigned(maxDigits));
  String text = (rng() % 2 ? "-" : "") + std::to_string(1 + rng() % 9);
  for (int i = 1; i < digits; ++i) text += char('0' + rng() % 10);
  const int exponent = minExponent + int(rng() % unsigned(maxExponent - minExponent + 1));
  return std::stod(text + "e" + std::to_string(exponent));
}

// The places of a format that shows an amount with `decimals` decimals and no groups.
String PlainAmountFormat(int decimals) { return decimals > 0 ? "0." + String(std::size_t(decimals), '0') : "0"; }

struct Host {
  TFormsSession session;
  TPlainForm form{600, 400};
  TEdit* other;
  String refusal;
  Host() {
    other = new TEdit(&form);
    other->SetParent(&form);
    other->SetBounds(10, 300, 50, 21);
    form.Show();
    session.ProcessMessages();
    Application->OnException = [this](TObject*, Exception& e) { refusal = e.Message(); };
  }
  void Leave() {
    other->SetFocus();
    session.ProcessMessages();
  }
  void Paste(const String& AText) {
    Clipboard()->SetAsText(AText);
    session.KeyDown(VK_CONTROL);
    session.Key('V');
    session.KeyUp(VK_CONTROL);
  }
};

// One editor of a kind with its value as text, for the comparison and the failure message.
struct Editor {
  TkcCustomTextEdit* control = nullptr;
  std::function<void(std::mt19937&)> setRandom;
  std::function<String()> value;
  // The amount in a format (FormatFloat's language) under the given settings.
  std::function<String(const String&, const TFormatSettings&)> formatted;
  // The value a text showing the amount with that many decimals gives back; empty when that
  // amount lies past what the editor holds.
  std::function<String(int)> rounded;
  // Another value, the same but in one field (dates and times).
  std::function<void(std::mt19937&)> changeField;
};

Editor MakeEditor(TEditorKind kind, TkcInputKind input, TPlainForm& form, TDateTime& held) {
  Editor e;
  const auto place = [&](TkcCustomTextEdit* c) {
    c->SetParent(&form);
    c->SetBounds(10, 10, 400, 21);
    e.control = c;
  };
  switch (kind) {
    case ekDate:
    case ekDateTime: {
      auto* edit = new TkcDateEdit(&form);
      place(edit);
      edit->Properties()->SetKind(kind == ekDate ? ckDate : ckDateTime);
      edit->Properties()->SetInputKind(input);
      e.setRandom = [edit, kind, &held](std::mt19937& rng) {
        // half of them near today, where a locale's two-digit year reads back; some in years 1..99
        const int year = rng() % 8 == 0 ? 1 + int(rng() % 99)
                         : rng() % 2    ? 1930 + int(rng() % 150)
                                        : 100 + int(rng() % 9900);
        TDateTime d = EncodeDate(year, 1 + int(rng() % 12), 1 + int(rng() % 28));
        // on its own day also before 1900, where a time of day counts away from day 0
        if (kind == ekDateTime || rng() % 2)
          d = CombineDateTime(d, EncodeTime(int(rng() % 24), int(rng() % 60), int(rng() % 60), 0));
        held = d;
        edit->SetEditValue(Variant::FromDate(d));
      };
      e.value = [edit] { return FormatDateTime("yyyy-mm-dd hh:nn:ss", edit->Date()); };
      e.changeField = [edit, kind, &held](std::mt19937& rng) {
        int y, m, d, h, n, s, z;
        DecodeDateTime(held, y, m, d, h, n, s, z);
        // a date-only editor shows no time to type over
        switch (rng() % (kind == ekDate || held == std::trunc(held) ? 3 : 6)) {
          case 0: y = 1000 + int(rng() % 9000); break;
          case 1: m = 1 + int(rng() % 12); break;
          case 2: d = 1 + int(rng() % 28); break;
          case 3: h = int(rng() % 24); break;
          case 4: n = int(rng() % 60); break;
          default: s = int(rng() % 60); break;
        }
        edit->SetEditValue(Variant::FromDate(EncodeDateTime(y, m, d, h, n, s, 0)));
      };
      break;
    }
    case ekTime: {
      auto* edit = new TkcTimeEdit(&form);
      place(edit);
      edit->Properties()->SetUse24HourFormat(input != ikMask);
      e.setRandom = [edit, &held](std::mt19937& rng) {
        held = EncodeTime(int(rng() % 24), int(rng() % 60), int(rng() % 60), 0);
        edit->SetEditValue(Variant::FromDate(held));
      };
      e.value = [edit] { return FormatDateTime("hh:nn:ss", edit->Time()); };
      e.changeField = [edit, &held](std::mt19937& rng) {
        int h, n, s, z;
        DecodeTime(held, h, n, s, z);
        switch (rng() % 3) {
          case 0: h = int(rng() % 24); break;
          case 1: n = int(rng() % 60); break;
          default: s = int(rng() % 60); break;
        }
        edit->SetEditValue(Variant::FromDate(EncodeTime(h, n, s, 0)));
      };
      break;
    }
    case ekCurrency: {
      auto* edit = new TkcCurrencyEdit(&form);
      place(edit);
      edit->Properties()->SetUseThousandSeparator(input == ikMask);
      e.setRandom = [edit](std::mt19937& rng) {
        // all four decimals, or as many as the locale's amounts show
        const std::int64_t unit = rng() % 2 ? 1 : std::llround(std::pow(10, 4 - FormatSettings.CurrencyDecimals));
        Currency c;
        c.Val = std::int64_t(rng() % 2 ? 1 : -1) * std::int64_t((std::uint64_t(rng()) << 32 | rng()) >> (rng() % 64)) /
                unit * unit;
        edit->SetEditValue(Variant(c));
      };
      e.value = [edit] { return std::to_string(edit->EditValue().AsCurrency().Val); };
      e.formatted = [edit](const String& AFormat, const TFormatSettings& ASettings) {
        return FormatCurr(AFormat, edit->EditValue().AsCurrency(), ASettings);
      };
      e.rounded = [formatted = e.formatted](int decimals) {
        Currency c;
        const bool held =
            TryStrToCurr(formatted(PlainAmountFormat(decimals), DefaultFormatSettings()), c, DefaultFormatSettings());
        return held ? std::to_string(c.Val) : String();
      };
      break;
    }
    case ekSpinInt:
    case ekSpinFloat: {
      auto* edit = new TkcSpinEdit(&form);
      place(edit);
      edit->Properties()->SetValueType(kind == ekSpinInt ? vtInt : vtFloat);
      e.setRandom = [edit, kind](std::mt19937& rng) {
        if (kind == ekSpinInt)
          edit->SetEditValue(Variant::FromInt64(std::int64_t((std::uint64_t(rng()) << 32 | rng()) >> (rng() % 64))));
        else
          edit->SetEditValue(Variant(RandomNumber(rng, 12, rng() % 4 ? -6 : -300, rng() % 4 ? 6 : 295)));
      };
      e.value = [edit] { return VarToStr(edit->EditValue()); };
      break;
    }
    case ekCalc:
    default: {
      auto* edit = new TkcCalcEdit(&form);
      place(edit);
      edit->Properties()->SetUseThousandSeparator(input == ikMask);
      e.setRandom = [edit](std::mt19937& rng) { edit->SetValue(RandomNumber(rng, 14, -40, 40)); };
      e.value = [edit] { return FloatToStr(edit->Value()); };
      e.formatted = [edit](const String& AFormat, const TFormatSettings& ASettings) {
        return FormatFloat(AFormat, edit->Value(), ASettings);
      };
      e.rounded = [formatted = e.formatted](int decimals) {
        double d = 0;
        TryStrToFloat(formatted(PlainAmountFormat(decimals), DefaultFormatSettings()), d, DefaultFormatSettings());
        return FloatToStr(d);
      };
      break;
    }
  }
  return e;
}

TEST(EditorsTypedBack, ShownTextsGiveTheirValueBackInEveryLocale) {
  // Every locale in turn, each a few times (once under the sanitizer), with the settings built
  // again for it.
  std::vector<std::string> locales = AvailableLocaleNames();
  std::mt19937 rng(20261212);
  std::shuffle(locales.begin(), locales.end(), rng);
  const std::size_t rounds = SanitizedShare(5, 5) * locales.size();
  std::vector<String> failures;
  for (std::size_t round = 0; round < rounds; ++round) {
    const std::string& locale = locales[round % locales.size()];
    const auto kind = TEditorKind(rng() % ekCount);
    const auto input = TkcInputKind(rng() % 3);
    auto habit = THabit(rng() % hCount);
    FormatSettingsScope scope(GetLocaleFormatSettings(locale));
    GetFormatController()->Refresh();
    Host host;
    TDateTime held = 0;
    Editor editor = MakeEditor(kind, input, host.form, held);
    editor.setRandom(rng);
    host.session.ProcessMessages();
    String expected = editor.value();
    const String unfocused = editor.control->Text();
    editor.control->SetFocus();
    host.session.ProcessMessages();
    const String focused = editor.control->Text();
    // The unfocused date shows the locale's own year digits: two digits read in the century
    // window (the editing text has four), and a date-only editor with the expression input takes
    // no time of day: such editors are typed their focused text.
    const bool dates = kind == ekDate || kind == ekDateTime;
    const int year = GetDatePart(dpYear, held);
    const bool yearReads = unfocused.find(FormatDateTime("yyyy", held)) != String::npos ||
                           ExpandTwoDigitYear(year % 100, FormatSettings) == year;
    const bool timeShown = held != std::trunc(held);
    const bool ownText = dates && (!yearReads || (kind == ekDate && input == ikRegExpr && timeShown));
    if ((habit == hTypeField && !editor.changeField) || (habit == hTypeAmount && !editor.rounded) ||
        (habit == hTypeShortLast && (!editor.changeField || ShortLastField(focused).empty())))
      habit = hTypeFocused;
    String typed = (habit == hTypeUnfocused || habit == hPasteUnfocused) && !ownText ? unfocused : focused;
    if (habit == hTypeShortLast) typed = ShortLastField(focused);
    if (habit == hPasteOther) typed = OtherKindText(kind, rng);
    // An amount shown with fewer decimals than it has reads back rounded.
    const auto roundedTo = [&](int decimals) {
      if (editor.rounded) expected = editor.rounded(decimals);
    };
    if (kind == ekCurrency && typed == unfocused && typed != focused) roundedTo(FormatSettings.CurrencyDecimals);
    TChangedFields fields;
    if (habit == hTypeField) {
      host.Leave();
      editor.changeField(rng);
      editor.control->SetFocus();
      host.session.ProcessMessages();
      const String changed = editor.control->Text();
      expected = editor.value();
      host.Leave();
      editor.control->SetEditValue(Variant::FromDate(held));
      editor.control->SetFocus();
      host.session.ProcessMessages();
      fields = ChangedFields(focused, changed);
      typed = kcFromChars(fields.Typed);
    } else if (habit == hTypeAmount) {
      typed = editor.formatted(GetFormatController()->CurrencyDisplayFormat(), FormatSettings);
      roundedTo(FormatSettings.CurrencyDecimals);
    }
    if (habit == hTypeField) {
      editor.control->SetSelStart(fields.Start);
      editor.control->SetSelLength(fields.OldLength);
    } else {
      editor.control->SelectAll();
    }
    if (habit == hPasteFocused || habit == hPasteUnfocused || habit == hPasteOther)
      host.Paste(typed);
    else
      host.session.Type(typed);
    host.Leave();
    const String got = editor.value();
    // An amount past the editor's range is refused, and the value stays.
    const bool refusalExpected = expected.empty();
    // A paste of another kind leaves the value, or says why not.
    const bool failed = habit == hPasteOther ? got != expected && host.refusal.empty()
                                             : host.other->Focused() == refusalExpected ||
                                                   (!refusalExpected && got != expected);
    if (failed)
      failures.push_back(String(locale) + " " + kEditorNames[kind] + " kind " + std::to_string(input) + " " +
                         kHabitNames[habit] + " '" + typed + "' over '" + focused + "' (" +
                         (host.other->Focused() ? "" : "refused: " + host.refusal + ", ") + "gave " + got + ", was " +
                         expected + ")");
  }
  GetFormatController()->Refresh();
  String all;
  for (std::size_t i = 0; i < failures.size() && i < 60; ++i) all += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures of " << rounds << ":\n" << all;
}

}  // namespace
