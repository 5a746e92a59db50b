// Seeded random round trips of the Custom Filter's values over every locale, as a user filters by
// a value he sees: the text a date or number column shows, the text the dialog shows for a
// condition it opens on, or the date in ISO order, typed key by key or pasted into the value
// editor, becomes a condition on that very value; none is refused and none turns into another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "editors-extended/kcDateEdit.h"
#include "editors/kcFormats.h"
#include "editors/kcMaskEdit.h"
#include "editors/kcTextEditControl.h"
#include "filter-builder/FakeLink.h"
#include "filter-builder/kcFilterDialog.h"
#include "filter-builder/kcFilterExtendedEditHelpers.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/FormsTestUtil.h"
#include "support/Sanitized.h"

namespace {

TObject* const kColumn = reinterpret_cast<TObject*>(std::intptr_t(10));

enum TValueKind { vkDate, vkTimestamp, vkInteger, vkLargeInt, vkFloat, vkNumeric, vkCurrency, vkCount };
const char* const kKindNames[vkCount] = {"date", "timestamp", "integer", "bigint", "double", "numeric", "currency"};

enum TTextKind { tkShown, tkReopened, tkIso, tkCount };
const char* const kTextNames[tkCount] = {"as shown", "as the dialog shows it", "in ISO order"};

TkcValueTypeClass ValueTypeOf(TValueKind AKind) {
  switch (AKind) {
    case vkDate:
    case vkTimestamp: return TkcDateTimeValueType::Class();
    case vkInteger: return TkcIntegerValueType::Class();
    case vkLargeInt: return TkcLargeIntValueType::Class();
    case vkFloat: return TkcFloatValueType::Class();
    case vkNumeric: return TkcFMTBcdValueType::Class();
    default: return TkcCurrencyValueType::Class();
  }
}

// Up to `maxDigits` random digits, the first not 0.
String Digits(std::mt19937& rng, int maxDigits) {
  String text(1, char('1' + rng() % 9));
  for (int i = 1 + int(rng() % unsigned(maxDigits)); i > 1; --i) text += char('0' + rng() % 10);
  return text;
}

Variant RandomValue(TValueKind AKind, std::mt19937& rng) {
  const String sign = rng() % 2 ? "-" : "";
  switch (AKind) {
    case vkDate:
    case vkTimestamp: {
      const int year = rng() % 8 == 0 ? 1 + int(rng() % 99) : rng() % 2 ? 1930 + int(rng() % 150) : 100 + int(rng() % 9900);
      TDateTime d = EncodeDate(year, 1 + int(rng() % 12), 1 + int(rng() % 28));
      if (AKind == vkTimestamp) d = CombineDateTime(d, EncodeTime(int(rng() % 24), int(rng() % 60), int(rng() % 60), 0));
      return Variant::FromDate(d);
    }
    case vkInteger: return Variant(int(std::int32_t(rng())));
    case vkLargeInt: return Variant::FromInt64(std::int64_t((std::uint64_t(rng()) << 32 | rng()) >> (rng() % 64)));
    case vkFloat: return Variant(std::stod(sign + Digits(rng, 15) + "e" + std::to_string(int(rng() % 41) - 20)));
    case vkNumeric: {
      const String digits = Digits(rng, 18);
      const std::size_t places = std::min<std::size_t>(rng() % 5, digits.size() - 1);
      return VarFMTBcdCreate(StrToBcd(sign + digits.substr(0, digits.size() - places) +
                                      (places ? FormatSettings.DecimalSeparator + digits.substr(digits.size() - places)
                                              : String())));
    }
    default: {
      Currency c;
      c.Val = (rng() % 2 ? 1 : -1) * std::int64_t((std::uint64_t(rng()) << 32 | rng()) >> (1 + rng() % 63));
      return Variant(c);
    }
  }
}

// The rounds go in groups, a test each, so that ctest runs them side by side: every group draws
// every round's case from the one seeded sequence and runs the rounds k, k + kRoundGroups, ...
constexpr std::size_t kRoundGroups = 4;
class CustomFilterTypedBackRounds : public ::testing::TestWithParam<std::size_t> {};
INSTANTIATE_TEST_SUITE_P(CustomFilterTypedBack, CustomFilterTypedBackRounds, ::testing::Range<std::size_t>(0, kRoundGroups));

}  // namespace

TEST_P(CustomFilterTypedBackRounds, ValuesShownGiveThemselvesBackInEveryLocale) {
  TFormsSession session;
  RegisterExtendedFilterEditHelpers();
  std::vector<String> shown;
  Application->OnException = [&](TObject*, Exception& e) { shown.push_back(e.Message()); };
  std::vector<std::string> locales = AvailableLocaleNames();
  std::mt19937 rng(20260403);
  std::shuffle(locales.begin(), locales.end(), rng);
  const std::size_t rounds = SanitizedShare(2, 2) * locales.size();
  std::vector<String> failures;
  int calls = 0;
  std::size_t ran = 0;
  for (std::size_t round = 0; round < rounds; ++round) {
    const std::string& locale = locales[round % locales.size()];
    FormatSettingsScope scope(GetLocaleFormatSettings(locale));
    GetFormatController()->Refresh();
    const auto kind = TValueKind(rng() % vkCount);
    const bool dates = kind == vkDate || kind == vkTimestamp;
    const auto textKind = TTextKind(rng() % (dates ? tkCount : tkIso));
    const bool paste = rng() % 2;
    const Variant value = RandomValue(kind, rng);
    TkcDateEditProperties dateColumn(nullptr);
    TkcMaskEditProperties numberColumn(nullptr);
    TkcCustomEditProperties* column = dates ? static_cast<TkcCustomEditProperties*>(&dateColumn) : &numberColumn;
    TkcFilterControlModel owner;
    TkcFilterControlCriteria criteria(&owner);
    String text;
    switch (textKind) {
      case tkShown: text = WideToUtf8(column->GetDisplayText(value, false, false)); break;
      case tkReopened: criteria.AddItem(nullptr, kColumn, foEqual, value, "shown"); break;
      default:
        // the time with ":" or the locale's own separator
        text = FormatDateTime(kind == vkDate ? "yyyy-mm-dd" : rng() % 2 ? "yyyy-mm-dd hh:nn:ss" : "yyyy-mm-dd hh':'nn':'ss",
                              VarToDateTime(value));
        break;
    }
    if (round % kRoundGroups != GetParam()) continue;
    ++ran;
    shown.clear();
    // Enter, then a step that cancels a dialog the value left open (one left over from a dialog
    // that closed does nothing in the next).
    const int call = ++calls;
    bool refused = false;
    session.Script([&] {
      auto* d = dynamic_cast<TkcFilterDialog*>(Screen->ActiveForm());
      ASSERT_TRUE(d);
      auto* edit = dynamic_cast<TkcCustomTextEdit*>(d->ValueEdit(0)->GetFilterEditControl());
      ASSERT_TRUE(edit);
      session.Click(TFormsSession::At(edit, 10, edit->Height() / 2));
      if (textKind == tkReopened) text = edit->Text();
      edit->SelectAll();
      if (paste) {
        Clipboard()->SetAsText(text);
        session.KeyDown(VK_CONTROL);
        session.Key('V');
        session.KeyUp(VK_CONTROL);
      } else {
        session.Type(text);
      }
      session.QueueKey(VK_RETURN, true);
      session.QueueKey(VK_RETURN, false);
    });
    session.Script([&, call] {
      auto* d = dynamic_cast<TkcFilterDialog*>(Screen->ActiveForm());
      if (!d || call != calls) return;
      refused = true;
      d->SetModalResult(mrCancel);
    });
    ExecuteFilterDialog(&criteria, kColumn, column, nullptr, nullptr, ValueTypeOf(kind), "C");
    Variant got = Null();
    if (criteria.Root()->GetCount() == 1 && !criteria.Root()->GetItem(0)->IsItemList())
      got = static_cast<TkcFilterCriteriaItem*>(criteria.Root()->GetItem(0))->Value();
    if (refused || VarCompareValue(got, value) != vrEqual || got.VarType() != value.VarType())
      failures.push_back(String(locale) + " " + kKindNames[kind] + " " + kTextNames[textKind] + (paste ? " pasted" : " typed") +
                         " '" + text + "': " + (refused ? "refused: " + (shown.empty() ? String() : shown[0]) : "gave " + VarToStr(got)) +
                         ", was " + VarToStr(value));
  }
  GetFormatController()->Refresh();
  UnregisterExtendedFilterEditHelpers();
  String all;
  for (std::size_t i = 0; i < failures.size() && i < 60; ++i) all += failures[i] + "\n";
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures of " << ran << ":\n" << all;
}
