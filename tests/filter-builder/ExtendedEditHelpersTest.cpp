// The extended editor kinds find their filter helpers, by their own pair or their ancestry.

#include <gtest/gtest.h>

#include "editors-extended/kcBlobEdit.h"
#include "editors-extended/kcButtonEdit.h"
#include "editors-extended/kcCalcEdit.h"
#include "editors-extended/kcCheckBox.h"
#include "editors-extended/kcCurrencyEdit.h"
#include "editors-extended/kcDBLookupComboBox.h"
#include "editors-extended/kcDateEdit.h"
#include "editors-extended/kcHyperLinkEdit.h"
#include "editors-extended/kcImage.h"
#include "editors-extended/kcImageComboBox.h"
#include "editors-extended/kcMRUEdit.h"
#include "editors-extended/kcMemo.h"
#include "editors-extended/kcRadioGroup.h"
#include "editors-extended/kcSpinEdit.h"
#include "editors-extended/kcTimeEdit.h"
#include "editors/kcComboBox.h"
#include "editors/kcPopupEdit.h"
#include "filter-builder/kcFilterExtendedEditHelpers.h"

namespace {

// Looks filter helpers up by an editor's properties class and checks what they offer: their
// operators, the value editors they create, and the values written to and read from those editors.
// The controller is shared, so each test registers the extended helpers before its first lookup
// and unregisters them at its end. Where a value editor is needed, the path is the same: the
// helper's edit class creates it, InitializeFilterEdit sets it up from the source properties, and
// only then are its properties inspected or values passed through WriteFilterValue and
// ReadFilterValue.
TEST(ExtendedEditHelpers, OwnPairOrNearestAncestor) {
  RegisterExtendedFilterEditHelpers();
  TkcFilterEditsController* controller = GetFilterEditsController();
  EXPECT_EQ(controller->GetHelperClass(TkcMemoProperties::StaticClass()), TkcFilterMemoHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TkcBlobEditProperties::StaticClass()), TkcFilterMaskEditHelper::Class());
  // A kind without a helper gives null rather than some general helper, so a caller has to test
  // the result before using it.
  EXPECT_EQ(controller->GetHelperClass(TkcImageProperties::StaticClass()), nullptr);
  EXPECT_EQ(controller->GetHelperClass(TkcButtonEditProperties::StaticClass()), TkcFilterMaskEditHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TkcHyperLinkEditProperties::StaticClass()),
            TkcFilterHyperLinkEditHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TkcCurrencyEditProperties::StaticClass()),
            TkcFilterCurrencyEditHelper::Class());
  // Amounts: comparisons and blanks, ranges and lists only in the extended set, never like.
  const TkcFilterEditHelperClass currency = TkcFilterCurrencyEditHelper::Class();
  EXPECT_TRUE(currency->GetSupportedOperators(nullptr, nullptr, false).Contains(kcoLessEqual));
  EXPECT_FALSE(currency->GetSupportedOperators(nullptr, nullptr, false).Contains(kcoBetween));
  EXPECT_TRUE(currency->GetSupportedOperators(nullptr, nullptr, true).Contains(kcoNotInList));
  // Neither set may hold these operators; asking for the extended one must not let them in.
  for (bool extended : {false, true}) {
    const TkcConditionOperators ops = currency->GetSupportedOperators(nullptr, nullptr, extended);
    EXPECT_FALSE(ops.Contains(kcoLike) || ops.Contains(kcoNotLike) || ops.Contains(kcoToday));
  }
  // The source stands for the column's editor, the value for the one a filter condition is typed
  // into. They are separate objects, so the checks below show what InitializeProperties carries
  // over.
  TkcCurrencyEditProperties source(nullptr), value(nullptr);
  source.SetMinValue(5);
  source.SetNullable(false);
  source.SetNullString("none");
  currency->InitializeProperties(&value, &source, false);
  // None of the three source settings may arrive: a filter value can be left blank, shows no
  // "none" for it, and has its minimum at 0 instead of 5.
  EXPECT_TRUE(value.Nullable());
  EXPECT_EQ(value.NullString(), "");
  EXPECT_EQ(value.MinValue(), 0);
  const TkcConditionOperators memo = TkcFilterMemoHelper::Class()->GetSupportedOperators(nullptr, nullptr, true);
  EXPECT_TRUE(memo.Contains(kcoLike));
  EXPECT_FALSE(memo.Contains(kcoEqual));
  // A memo has no larger set to offer, so the extended flag makes no difference to it.
  EXPECT_EQ(memo, TkcFilterMemoHelper::Class()->GetSupportedOperators(nullptr, nullptr, false));
  UnregisterExtendedFilterEditHelpers();
  EXPECT_NE(GetFilterEditsController()->GetHelperClass(TkcTextEditProperties::StaticClass()), nullptr)
      << "the standard pairs stay";
}

}  // namespace

namespace {

TEST(ExtendedEditHelpers, SpinAndTimeValueEditors) {
  RegisterExtendedFilterEditHelpers();
  TkcFilterEditsController* controller = GetFilterEditsController();
  EXPECT_EQ(controller->GetHelperClass(TkcSpinEditProperties::StaticClass()), TkcFilterSpinEditHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TkcTimeEditProperties::StaticClass()), TkcFilterTimeEditHelper::Class());
  // The same helper is asked twice, and only the last argument decides between the simple and the
  // extended set.
  const TkcConditionOperators simple = TkcFilterSpinEditHelper::Class()->GetSupportedOperators(nullptr, nullptr, false);
  const TkcConditionOperators extended = TkcFilterSpinEditHelper::Class()->GetSupportedOperators(nullptr, nullptr, true);
  EXPECT_TRUE(simple.Contains(kcoGreaterEqual));
  EXPECT_FALSE(simple.Contains(kcoBetween));
  EXPECT_TRUE(extended.Contains(kcoNotInList));
  EXPECT_FALSE(extended.Contains(kcoLike));
  // The time helper's editor is free text, with no mask to drop a designator or a fraction and no
  // spin buttons; a time written to it reads back as the server's very value, its fraction
  // included, and a text that is no time of day is refused.
  TkcTimeEditProperties source(nullptr);
  // Create hands over a new edit that the caller must delete, hence the unique_ptr. The edit is
  // not usable as a time editor until InitializeFilterEdit has run on it.
  std::unique_ptr<IkcFilterEdit> edit(TkcFilterTimeEditHelper::Class()->GetFilterEditClass()->Create());
  TkcFilterTimeEditHelper::Class()->InitializeFilterEdit(edit.get(), &source);
  TkcCustomEditProperties* properties = edit->GetFilterEditProperties();
  // TkcTextEditProperties alone would not rule out a mask editor if that derives from it, so the
  // next line excludes the mask kind separately.
  ASSERT_NE(dynamic_cast<TkcTextEditProperties*>(properties), nullptr);
  EXPECT_EQ(dynamic_cast<TkcCustomMaskEditProperties*>(properties), nullptr);
  EXPECT_EQ(properties->Buttons()->Count(), 0);
  {
    // Times pass through the editor as text here, so the format settings are pinned for the block
    // to keep the spelling independent of the machine.
    FormatSettingsScope scope(DefaultFormatSettings());
    // Counts of tenths of a millisecond since midnight: 602490000 is 60249 seconds, or 16:44:09
    // exactly; the next two add .5 and .1234 of a second; 863999999 is 23:59:59.9999, the last
    // step before the day ends.
    for (std::int64_t tenths : {std::int64_t{0}, std::int64_t{602490000}, std::int64_t{602495000},
                                std::int64_t{602491234}, std::int64_t{863999999}}) {
      // A day has 86400 * 10000 = 864000000 such steps, so this gives the fraction of a day. The
      // cast comes first because a division of integers would give 0 for each of them.
      const double time = static_cast<double>(tenths) / 864000000.0;
      TkcFilterTimeEditHelper::Class()->WriteFilterValue(edit.get(), properties, Variant::FromDate(time));
      Variant value;
      String shown;
      TkcFilterTimeEditHelper::Class()->ReadFilterValue(edit.get(), properties, value, shown);
      // Compared without a tolerance: a result that is merely close would make an equality filter
      // miss the row. The edit is reused, so each time also has to replace the one before it.
      EXPECT_EQ(value.AsDouble(), time) << VarToStr(edit->GetFilterEditValue());
      EXPECT_TRUE(TkcFilterTimeEditHelper::Class()->AcceptsValue(TkcDateTimeValueType::Class(), value));
    }
    for (const char* text : {"x", "25:00", "16:41:09 XM"}) {
      // One text that is no time at all, one with an hour past the end of the day, and one whose
      // time is good but whose designator is unknown.
      Variant value = String(text);
      EXPECT_FALSE(TkcFilterTimeEditHelper::Class()->AcceptsValue(TkcDateTimeValueType::Class(), value)) << text;
    }
  }
  // Dates: relative dates only in the extended set; a value editor of free text read as a typed
  // date, which refuses a text that is no date rather than take it for none.
  EXPECT_EQ(controller->GetHelperClass(TkcDateEditProperties::StaticClass()), TkcFilterDateEditHelper::Class());
  EXPECT_FALSE(TkcFilterDateEditHelper::Class()->GetSupportedOperators(nullptr, nullptr, false).Contains(kcoToday));
  EXPECT_TRUE(TkcFilterDateEditHelper::Class()->GetSupportedOperators(nullptr, nullptr, true).Contains(kcoNextYear));
  TkcDateEditProperties dateSource(nullptr);
  std::unique_ptr<IkcFilterEdit> dateEdit(TkcFilterDateEditHelper::Class()->GetFilterEditClass()->Create());
  TkcFilterDateEditHelper::Class()->InitializeFilterEdit(dateEdit.get(), &dateSource);
  // Unlike the time helper, this one keeps the editor of its own kind, so the cast must succeed
  // before the date settings can be read.
  auto* dateProperties = dynamic_cast<TkcDateEditProperties*>(dateEdit->GetFilterEditProperties());
  ASSERT_NE(dateProperties, nullptr);
  // These settings are read from the value editor after InitializeFilterEdit, so they describe
  // what a filter uses, not dateSource.
  EXPECT_EQ(dateProperties->DateOnError(), deNoChange);
  EXPECT_EQ(dateProperties->InputKind(), ikStandard);
  EXPECT_TRUE(dateProperties->TypedDates());
  EXPECT_NE(dynamic_cast<TkcDateEdit*>(dateEdit->GetFilterEditControl()), nullptr);
  UnregisterExtendedFilterEditHelpers();
}

}  // namespace

namespace {

TEST(ExtendedEditHelpers, CheckBoxAndRadioGroupChooseFromFixedLists) {
  RegisterExtendedFilterEditHelpers();
  TkcFilterEditHelperClass check = GetFilterEditsController()->GetHelperClass(TkcCheckBoxProperties::StaticClass());
  ASSERT_EQ(check, TkcFilterCheckBoxHelper::Class());
  // The set is compared as a whole, so an operator added to it fails the test just as a missing
  // one does.
  EXPECT_EQ(check->GetSupportedOperators(nullptr, nullptr, true), TkcConditionOperators(0x606));
  TkcCheckBoxProperties box(nullptr);
  std::unique_ptr<IkcFilterEdit> edit(check->GetFilterEditClass()->Create());
  check->InitializeFilterEdit(edit.get(), &box);
  // The value editor is a combo box, not a check box, so True, False and no choice can be told
  // apart.
  auto* combo = dynamic_cast<TkcCustomComboBoxProperties*>(edit->GetFilterEditProperties());
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->Items()->Count(), 2);
  EXPECT_EQ(combo->Items()->Strings(0), "True");
  EXPECT_EQ(combo->Items()->Strings(1), "False");
  EXPECT_EQ(combo->DropDownListStyle(), lsFixedList);
  struct Case {
    Variant written;
    bool null;
    const char* text;
  } cases[] = {{Variant(false), false, "False"}, {Variant(true), false, "True"}, {Null(), true, ""}};
  // All cases go through the same edit and the null comes last, so writing it has to clear the
  // "True" left there.
  for (const Case& c : cases) {
    // The second argument is the check box's own properties, not those of the combo that shows the
    // choice.
    check->WriteFilterValue(edit.get(), &box, c.written);
    Variant read;
    String text;
    check->ReadFilterValue(edit.get(), &box, read, text);
    EXPECT_EQ(VarIsNull(read), c.null) << c.text;
    if (!c.null) {
      EXPECT_TRUE(VarEqualsWithType(read, c.written));
    }
    EXPECT_EQ(text, c.text);
  }
  // The radio group lists its captions; no choice reads as the default value and caption.
  TkcFilterEditHelperClass radio = GetFilterEditsController()->GetHelperClass(TkcRadioGroupProperties::StaticClass());
  ASSERT_EQ(radio, TkcFilterRadioGroupHelper::Class());
  TkcRadioGroupProperties group(nullptr);
  group.Items()->Add()->SetCaption("Tree");
  group.Items()->Add()->SetCaption("Text");
  // The value 7 differs from the item's index 1, so a helper that mixed up index and value would
  // be caught. The first item is left without a value of its own.
  group.Items()->Items(1)->SetValue(Variant(7));
  group.SetDefaultCaption(u"(none)");
  std::unique_ptr<IkcFilterEdit> radioEdit(radio->GetFilterEditClass()->Create());
  radio->InitializeFilterEdit(radioEdit.get(), &group);
  auto* radioCombo = dynamic_cast<TkcCustomComboBoxProperties*>(radioEdit->GetFilterEditProperties());
  ASSERT_NE(radioCombo, nullptr);
  // The default caption is not listed as a choice, so the count stays at the group's two items.
  EXPECT_EQ(radioCombo->Items()->Count(), 2);
  radio->WriteFilterValue(radioEdit.get(), &group, Variant(7));
  Variant value;
  String caption;
  radio->ReadFilterValue(radioEdit.get(), &group, value, caption);
  EXPECT_EQ(value.AsInteger(), 7);
  EXPECT_EQ(caption, "Text");
  // No item has the value 99, so nothing is chosen. The same value and caption variables are read
  // into again, so the 7 and "Text" from before must be overwritten.
  radio->WriteFilterValue(radioEdit.get(), &group, Variant(99));
  radio->ReadFilterValue(radioEdit.get(), &group, value, caption);
  EXPECT_TRUE(VarIsNull(value));
  EXPECT_EQ(caption, "(none)");
  UnregisterExtendedFilterEditHelpers();
}

}  // namespace

namespace {

TEST(ExtendedEditHelpers, CalcEditClosesOnEqualsAndMRUFiltersAsText) {
  RegisterExtendedFilterEditHelpers();
  TkcFilterEditsController* controller = GetFilterEditsController();
  const TkcFilterEditHelperClass calc = TkcFilterCalcEditHelper::Class();
  EXPECT_EQ(controller->GetHelperClass(TkcCalcEditProperties::StaticClass()), calc);
  EXPECT_EQ(calc->GetSupportedOperators(nullptr, nullptr, false).Bits(), 0x67Eu);
  // Against the simple set 0x67E this adds the bits 0x7800 and drops none, so whatever is offered
  // in the simple set remains in the extended one.
  EXPECT_EQ(calc->GetSupportedOperators(nullptr, nullptr, true).Bits(), 0x7E7Eu);
  TkcCalcEditProperties source(nullptr);
  std::unique_ptr<IkcFilterEdit> edit(calc->GetFilterEditClass()->Create());
  calc->InitializeFilterEdit(edit.get(), &source);
  auto* properties = dynamic_cast<TkcCalcEditProperties*>(edit->GetFilterEditProperties());
  ASSERT_NE(properties, nullptr);
  EXPECT_TRUE(properties->QuickClose);
  // The setting belongs to the filter's editor alone; initializing it must not write back to the
  // source the column goes on using.
  EXPECT_FALSE(source.QuickClose);
  // The MRU list is a history, not a choice: its kind filters as plain text.
  EXPECT_EQ(controller->GetHelperClass(TkcMRUEditProperties::StaticClass()), TkcFilterTextEditHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TkcComboBoxProperties::StaticClass()), TkcFilterComboBoxHelper::Class());
  UnregisterExtendedFilterEditHelpers();
}

}  // namespace

namespace {

TEST(ExtendedEditHelpers, EveryKindFindsItsHelper) {
  RegisterExtendedFilterEditHelpers();
  TkcFilterEditsController* controller = GetFilterEditsController();
  // Expected helper for each properties class. Several kinds may share one, as the blob, button,
  // mask and popup editors do with the mask helper, and the null entry expects the lookup to find
  // nothing. A new editor kind needs a row here to be covered.
  const std::pair<TClass, TkcFilterEditHelperClass> kinds[] = {
      {TkcBlobEditProperties::StaticClass(), TkcFilterMaskEditHelper::Class()},
      {TkcButtonEditProperties::StaticClass(), TkcFilterMaskEditHelper::Class()},
      {TkcCalcEditProperties::StaticClass(), TkcFilterCalcEditHelper::Class()},
      {TkcCheckBoxProperties::StaticClass(), TkcFilterCheckBoxHelper::Class()},
      {TkcComboBoxProperties::StaticClass(), TkcFilterComboBoxHelper::Class()},
      {TkcCurrencyEditProperties::StaticClass(), TkcFilterCurrencyEditHelper::Class()},
      {TkcDateEditProperties::StaticClass(), TkcFilterDateEditHelper::Class()},
      {TkcHyperLinkEditProperties::StaticClass(), TkcFilterHyperLinkEditHelper::Class()},
      {TkcImageProperties::StaticClass(), nullptr},
      {TkcImageComboBoxProperties::StaticClass(), TkcFilterImageComboBoxHelper::Class()},
      {TkcLookupComboBoxProperties::StaticClass(), TkcFilterLookupComboBoxHelper::Class()},
      {TkcMaskEditProperties::StaticClass(), TkcFilterMaskEditHelper::Class()},
      {TkcMemoProperties::StaticClass(), TkcFilterMemoHelper::Class()},
      {TkcMRUEditProperties::StaticClass(), TkcFilterTextEditHelper::Class()},
      {TkcPopupEditProperties::StaticClass(), TkcFilterMaskEditHelper::Class()},
      {TkcRadioGroupProperties::StaticClass(), TkcFilterRadioGroupHelper::Class()},
      {TkcSpinEditProperties::StaticClass(), TkcFilterSpinEditHelper::Class()},
      {TkcTextEditProperties::StaticClass(), TkcFilterTextEditHelper::Class()},
      {TkcTimeEditProperties::StaticClass(), TkcFilterTimeEditHelper::Class()},
  };
  // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the class name tells which
  // rows failed.
  for (const auto& [properties, helper] : kinds)
    EXPECT_EQ(controller->GetHelperClass(properties), helper) << properties->ClassName();
  UnregisterExtendedFilterEditHelpers();
}

}  // namespace
