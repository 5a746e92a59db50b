// Seeded random round trips over the locales and the editors: the text an editor shows, focused
// or not, typed back through key events gives the value it showed, and leaving is not refused.

#include <gtest/gtest.h>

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
#include "platform/core/FormatSettings.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace {

enum TEditorKind { ekDate, ekDateTime, ekTime, ekCurrency, ekSpinInt, ekSpinFloat, ekCalc, ekCount };
const char* const kEditorNames[ekCount] = {"date", "date-time", "time", "currency", "spin", "float spin", "calc"};

// A number with `digits` significant digits placed by `exponent`, exact as the text it is read from.
double RandomNumber(std::mt19937& rng, int maxDigits, int minExponent, int maxExponent) {
  const int digits = 1 + int(rng() % unsigned(maxDigits));
  String text = (rng() % 2 ? "-" : "") + std::to_string(1 + rng() % 9);
  for (int i = 1; i < digits; ++i) text += char('0' + rng() % 10);
  const int exponent = minExponent + int(rng() % unsigned(maxExponent - minExponent + 1));
  return std::stod(text + "e" + std::to_string(exponent));
}

struct Host {
  TFormsSession session;
  TPlainForm form{600, 400};
  TEdit* other;
  Host() {
    other = new TEdit(&form);
    other->SetParent(&form);
    other->SetBounds(10, 300, 50, 21);
    form.Show();
    session.ProcessMessages();
  }
  void Leave() {
    other->SetFocus();
    session.ProcessMessages();
  }
};

// One editor of a kind with its value as text, for the comparison and the failure message.
struct Editor {
  TkcCustomTextEdit* control = nullptr;
  std::function<void(std::mt19937&)> setRandom;
  std::function<String()> value;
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
        // half of them near today, where a locale's two-digit year reads back
        const int year = rng() % 2 ? 1930 + int(rng() % 150) : 100 + int(rng() % 9900);
        TDateTime d = EncodeDate(year, 1 + int(rng() % 12), 1 + int(rng() % 28));
        if (kind == ekDateTime || rng() % 2) d += EncodeTime(int(rng() % 24), int(rng() % 60), int(rng() % 60), 0);
        held = d;
        edit->SetEditValue(Variant::FromDate(d));
      };
      e.value = [edit] { return FormatDateTime("yyyy-mm-dd hh:nn:ss", edit->Date()); };
      break;
    }
    case ekTime: {
      auto* edit = new TkcTimeEdit(&form);
      place(edit);
      e.setRandom = [edit, &held](std::mt19937& rng) {
        held = EncodeTime(int(rng() % 24), int(rng() % 60), int(rng() % 60), 0);
        edit->SetEditValue(Variant::FromDate(held));
      };
      e.value = [edit] { return FormatDateTime("hh:nn:ss", edit->Time()); };
      break;
    }
    case ekCurrency: {
      auto* edit = new TkcCurrencyEdit(&form);
      place(edit);
      e.setRandom = [edit](std::mt19937& rng) {
        const std::int64_t unit = std::llround(std::pow(10, 4 - FormatSettings.CurrencyDecimals));
        Currency c;
        c.Val = std::int64_t(rng() % 2 ? 1 : -1) * std::int64_t((std::uint64_t(rng()) << 32 | rng()) >> (rng() % 64)) /
                unit * unit;
        edit->SetEditValue(Variant(c));
      };
      e.value = [edit] { return std::to_string(edit->EditValue().AsCurrency().Val); };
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
          edit->SetEditValue(Variant(RandomNumber(rng, 12, -6, 6)));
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
      break;
    }
  }
  return e;
}

TEST(EditorsTypedBack, ShownTextsGiveTheirValueBackInEveryLocale) {
  const std::vector<std::string> locales = AvailableLocaleNames();
  std::mt19937 rng(20261212);
  std::vector<String> failures;
  for (int round = 0; round < 1500; ++round) {
    const std::string& locale = locales[rng() % locales.size()];
    const auto kind = TEditorKind(rng() % ekCount);
    const auto input = TkcInputKind(rng() % 3);
    const bool typeUnfocused = rng() % 2;
    FormatSettingsScope scope(GetLocaleFormatSettings(locale));
    GetFormatController()->Refresh();
    Host host;
    TDateTime held = 0;
    Editor editor = MakeEditor(kind, input, host.form, held);
    editor.setRandom(rng);
    host.session.ProcessMessages();
    const String expected = editor.value(), unfocused = editor.control->Text();
    editor.control->SetFocus();
    host.session.ProcessMessages();
    const String focused = editor.control->Text();
    // The unfocused date shows the locale's own year digits and field widths. A fixed mask of
    // four-digit years and two-digit fields does not take them, two digits read in the century
    // window (the editing text has four), and a date-only editor with the expression input takes
    // no time of day: such editors are typed their focused text.
    const bool dates = kind == ekDate || kind == ekDateTime;
    const int year = GetDatePart(dpYear, held);
    const bool yearReads = unfocused.find(FormatDateTime("yyyy", held)) != String::npos ||
                           ExpandTwoDigitYear(year % 100, FormatSettings) == year;
    const bool timeShown = held != std::trunc(held);
    const bool ownText = dates && (input == ikMask || !yearReads || (kind == ekDate && input == ikRegExpr && timeShown));
    const String typed = typeUnfocused && !ownText ? unfocused : focused;
    editor.control->SelectAll();
    host.session.Type(typed);
    host.Leave();
    const String got = editor.value();
    if (!host.other->Focused() || got != expected)
      failures.push_back(String(locale) + " " + kEditorNames[kind] + " kind " + std::to_string(input) + " typed '" +
                         typed + "' (" + (host.other->Focused() ? "" : "refused, ") + "gave " + got + ", was " +
                         expected + ")");
  }
  GetFormatController()->Refresh();
  String all;
  for (std::size_t i = 0; i < failures.size() && i < 60; ++i) all += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures:\n" << all;
}

}  // namespace
