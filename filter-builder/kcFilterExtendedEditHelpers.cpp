/*
 * Supplies the filter value editors for the column editors beyond the standard set. Registration
 * pairs an editor's properties class with a helper class, and the helper then decides which
 * condition operators a column offers, which editor takes the value and how that editor is set up
 * from the column's own properties. ReadFilterValue turns the editor's content into a value plus
 * the text shown for it, and WriteFilterValue goes the other way. Check boxes and radio groups are
 * shown as fixed lists, so their three steps must agree on the order of the list. A shared count
 * makes registration happen once and removal on the last matching call.
 */
#include "filter-builder/kcFilterExtendedEditHelpers.h"

#include "data/kcFilter.h"
#include "editors-extended/kcCalcEdit.h"
#include "editors-extended/kcDBLookupComboBox.h"
#include "editors-extended/kcDBEdit.h"
#include "editors-extended/kcDateEdit.h"
#include "editors-extended/kcCurrencyEdit.h"
#include "editors-extended/kcHyperLinkEdit.h"
#include "editors-extended/kcImageComboBox.h"
#include "editors-extended/kcMRUEdit.h"
#include "editors-extended/kcMemo.h"
#include "editors-extended/kcRadioGroup.h"
#include "editors/kcComboBox.h"
#include "editors/kcDateUtils.h"
#include "editors/kcTextEditControl.h"
#include "platform/core/DateUtils.h"
#include "platform/core/Utf8.h"
#include "editors-extended/kcTimeEdit.h"

// The set is the same whatever the properties, the value type or the extended flag, so none of the
// three parameters is named.
TkcConditionOperators TkcFilterMemoHelper::GetSupportedOperators(TkcCustomEditProperties*, TkcValueTypeClass,
                                                                 bool) const {
  return TkcConditionOperators(0x780);
}

namespace {

// Number of RegisterExtendedFilterEditHelpers calls not yet matched by an unregister call. Only
// the steps 0 to 1 and 1 to 0 touch the controller.
int gInitCount = 0;

// Values chosen from a list: equal or not, blank or not, and in lists in the extended set.
TkcConditionOperators ChoiceOperators(bool AExtendedSet) {
  TkcConditionOperators result;
  result.Include(kcoEqual).Include(kcoNotEqual).Include(kcoBlanks).Include(kcoNonBlanks);
  // The lookup helper passes false here whatever set it was asked for, so its columns are never
  // offered the list operators.
  if (AExtendedSet) result.Include(kcoInList).Include(kcoNotInList);
  return result;
}

// Numbers: the comparisons and blanks; ranges and lists in the extended set.
TkcConditionOperators NumberOperators(bool AExtendedSet) {
  // Range depends on the declaration order of the operators: the comparisons must stay contiguous
  // from kcoEqual to kcoGreaterEqual, or the set for spin, currency and calculator columns changes
  // with them.
  TkcConditionOperators result = TkcConditionOperators::Range(kcoEqual, kcoGreaterEqual);
  result.Include(kcoBlanks).Include(kcoNonBlanks);
  if (AExtendedSet) result.Include(kcoBetween).Include(kcoNotBetween).Include(kcoInList).Include(kcoNotInList);
  return result;
}

}  // namespace

TkcFilterEditClass TkcFilterSpinEditHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcSpinEdit, TkcSpinEditProperties>();
}

TkcConditionOperators TkcFilterSpinEditHelper::GetSupportedOperators(TkcCustomEditProperties*, TkcValueTypeClass,
                                                                     bool AExtendedSet) const {
  return NumberOperators(AExtendedSet);
}

// The inherited setup runs first and CanEdit is switched on after it, so whatever that setup left
// in CanEdit does not last. Properties of another class keep the inherited setup alone.
void TkcFilterSpinEditHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                   TkcCustomEditProperties* ASourceProperties,
                                                   bool AKeepButtons) const {
  TkcFilterMaskEditHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  if (auto* spin = dynamic_cast<TkcCustomSpinEditProperties*>(AProperties)) spin->CanEdit = true;
}

namespace {

// Ten-thousandths of a second in a day: 24 * 60 * 60 * 10000 = 864000000. It is a double, so
// dividing by it gives the fraction of a day that a TDateTime holds.
constexpr double kTenthsPerDay = 864000000.0;

// A time of day typed for the server, as the ten-thousandths of a second it keeps, on day 0 as
// the server's values are read; false for a text that is no time of day.
bool ReadTypedTime(const String& AText, TDateTime& ATime) {
  TDateTime t = 0;
  // On failure ATime is left as the caller set it, so callers must test the result before using
  // it.
  if (!TryStrToTypedTime(Trim(AText), t, FormatSettings)) return false;
  // Going through whole ten-thousandths drops any finer part, and only the time of day is kept.
  // Noon gives 432000000 / 864000000 = 0.5, which is 12:00 on day 0.
  ATime = static_cast<double>(TimeOfDayTenths(t)) / kTenthsPerDay;
  return true;
}

// A time as the locale writes it, or, where it has a part of a second, which the locale's
// format drops, with its fraction in the 24-hour form ("16:41:09.5"); either reads back.
String TypedTimeText(TDateTime ATime) {
  const std::int64_t tenths = TimeOfDayTenths(ATime);
  // A remainder of 0 means whole seconds, which the locale's format shows without loss.
  if (tenths % 10000 == 0) return TimeToStr(ATime);
  // Adding 10000 before the conversion keeps the leading zeros, and substr(1) drops the extra 1.
  // For 0.05 seconds the remainder is 500, 10500 becomes "0500", and removing the trailing zeros
  // leaves "05".
  String fraction = std::to_string(10000 + tenths % 10000).substr(1);
  // The remainder is not 0 here, so a digit other than '0' is always found and at least one digit
  // stays after the point.
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return FormatDateTime("hh:nn:ss", ATime, IsoDateTimeSettings(FormatSettings)) + "." + fraction;
}

}  // namespace

// The value is typed into a plain text editor rather than a time editor. That is why this helper
// parses the text itself when reading and formats the time itself when writing.
TkcFilterEditClass TkcFilterTimeEditHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcTextEdit, TkcTextEditProperties>();
}

// Gives one of three results: Null with no text for an empty editor, a date variant on day 0 for a
// readable time, or the typed string unchanged. The last is not refused here; AcceptsValue turns
// it down later because it cannot be parsed.
void TkcFilterTimeEditHelper::ReadFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties*, Variant& AValue,
                                              String& ADisplayText) const {
  const Variant typed = AEdit->GetFilterEditValue();
  const String text = typed.IsNull() || typed.IsEmpty() ? String() : Trim(VarToStr(typed));
  TDateTime time = 0;
  if (text.empty()) {
    AValue = Null();
    ADisplayText.clear();
  } else if (ReadTypedTime(text, time)) {
    AValue = Variant::FromDate(time);
    // The text is built from the parsed time, not from what was typed, so different spellings of
    // one time show the same condition text.
    ADisplayText = TypedTimeText(time);
  } else {
    AValue = text;
    ADisplayText = text;
  }
}

void TkcFilterTimeEditHelper::WriteFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties*,
                                               const Variant& AValue) const {
  // Numbers and dates are both taken as a TDateTime, so 0.5 is shown as noon. Anything else, such
  // as Null or a text that was no time, goes to the editor as it is, so an unreadable entry comes
  // back the way it was typed.
  if (AValue.IsNumeric() || AValue.VarType() == varDate)
    AEdit->SetFilterEditValue(Variant(TypedTimeText(AValue.AsDouble())));
  else
    AEdit->SetFilterEditValue(AValue);
}

// AValue is both input and output. A string must parse as a time and is replaced by the date
// variant before the column's value type converts it; other values go straight to the conversion.
// When only the conversion fails, AValue already holds the parsed time and no longer the string.
bool TkcFilterTimeEditHelper::AcceptsValue(TkcValueTypeClass AValueTypeClass, Variant& AValue) const {
  if (AValue.IsStr()) {
    TDateTime time = 0;
    if (!ReadTypedTime(VarToStr(AValue), time)) return false;
    AValue = Variant::FromDate(time);
  }
  return AValueTypeClass->TryConvert(AValue);
}

namespace {

// Whether the properties edit a field of dates without times.
bool IsDateOnlyField(TkcCustomEditProperties* AProperties) {
  // Each link of the chain may be missing: no properties, no provider, a provider that is not
  // bound to a database field, or no field. All of these answer false, which leaves typing a time
  // of day allowed.
  IkcEditDefaultValuesProvider* provider = AProperties ? AProperties->DefaultValuesProvider() : nullptr;
  auto* db = provider ? dynamic_cast<TkcCustomDBEditDefaultValuesProvider*>(provider->GetInstance()) : nullptr;
  return db && db->Field() && db->Field()->DataType() == ftDate;
}

}  // namespace

TkcFilterEditClass TkcFilterDateEditHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcDateEdit, TkcDateEditProperties>();
}

// The standard set has the comparisons and blanks. The extended set adds ranges, lists and the
// named periods.
TkcConditionOperators TkcFilterDateEditHelper::GetSupportedOperators(TkcCustomEditProperties*, TkcValueTypeClass,
                                                                     bool AExtendedSet) const {
  TkcConditionOperators result = TkcConditionOperators::Range(kcoEqual, kcoGreaterEqual);
  result.Include(kcoBlanks).Include(kcoNonBlanks);
  if (!AExtendedSet) return result;
  result.Include(kcoBetween).Include(kcoNotBetween).Include(kcoInList).Include(kcoNotInList);
  // The loop walks the enumeration by number, so every operator declared between kcoYesterday and
  // kcoNextYear is offered. One inserted between them appears for date columns without a change
  // here.
  for (int op = kcoYesterday; op <= kcoNextYear; ++op) result.Include(static_cast<TkcConditionOperator>(op));
  return result;
}

void TkcFilterDateEditHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                   TkcCustomEditProperties* ASourceProperties,
                                                   bool AKeepButtons) const {
  // The inherited setup has to come first: the settings below replace what it left in the same
  // properties, and in the other order it could undo them.
  TkcFilterDropDownEditHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  auto* date = dynamic_cast<TkcCustomDateEditProperties*>(AProperties);
  if (!date) return;
  date->SetDateButtons(TDateButtons{btnClear, btnToday});
  // A value is typed as a statement's parameter is: free text in ISO or the locale's order, a
  // text that is no date refused with a message and kept, never taken for a blank or another
  // year the way a mask would complete it.
  date->SetDateOnError(deNoChange);
  date->SetInputKind(ikStandard);
  date->SetTypedDates(true);
  date->SetSaveTime(true);
  // A DATE holds no time of day: a value with one would match no row, and SQL refuses it.
  date->SetTypedTimeOfDay(!IsDateOnlyField(ASourceProperties));
}

// The inherited read supplies the value and the text. Only the text is then adjusted, and only
// when the value is a valid date, so Null and text that is no date pass through untouched.
void TkcFilterDateEditHelper::ReadFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties* AEditProperties,
                                              Variant& AValue, String& ADisplayText) const {
  TkcFilterDropDownEditHelper::ReadFilterValue(AEdit, AEditProperties, AValue, ADisplayText);
  if (IsValidDateValue(AValue)) ADisplayText = WithReadableYear(ADisplayText, VarToDateTime(AValue));
}

namespace {

// Null both for a missing edit and for an edit whose control is not a combo box, so callers need a
// single test.
TkcCustomComboBox* ComboOf(IkcFilterEdit* AEdit) {
  return AEdit ? dynamic_cast<TkcCustomComboBox*>(AEdit->GetFilterEditControl()) : nullptr;
}

// A fixed list of texts for the value editor, without the source's defaults and events.
void FillFixedList(const TkcCustomFilterEditHelper* AHelper, TkcCustomEditProperties* AProperties,
                   const std::vector<String>& ATexts) {
  // Properties that are not a combo box's are left alone, without a message.
  auto* combo = dynamic_cast<TkcCustomComboBoxProperties*>(AProperties);
  if (!combo) return;
  // The whole change sits between BeginUpdate and EndUpdate, so there must be no early return
  // after this point.
  combo->BeginUpdate();
  // The list is emptied first, so a second call replaces the texts instead of adding to them. With
  // no texts given the list ends up empty.
  combo->Items()->Clear();
  for (const String& text : ATexts) combo->Items()->Add(text);
  combo->SetDropDownListStyle(lsFixedList);
  combo->ClearDefaultValuesProvider();
  AHelper->ClearPropertiesEvents(combo);
  combo->EndUpdate(true);
}

}  // namespace

TkcConditionOperators TkcFilterCheckBoxHelper::GetSupportedOperators(TkcCustomEditProperties*, TkcValueTypeClass,
                                                                     bool) const {
  return TkcConditionOperators(0x606);
}

// Puts the checked text at index 0 and the unchecked text at index 1. ReadFilterValue and
// WriteFilterValue use these positions, so a change of order must be made in all three. Without
// check box properties as the source the list is empty.
void TkcFilterCheckBoxHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                   TkcCustomEditProperties* ASourceProperties, bool) const {
  auto* source = dynamic_cast<TkcCustomCheckBoxProperties*>(ASourceProperties);
  if (!source) return FillFixedList(this, AProperties, {});
  FillFixedList(this, AProperties,
                {WideToUtf8(source->GetDisplayText(source->ValueChecked())),
                 WideToUtf8(source->GetDisplayText(source->ValueUnchecked()))});
}

// The list holds only display texts, so the value is taken by index from the column's own
// properties: 0 gives ValueChecked and 1 gives ValueUnchecked, whatever type those have. No
// selection, no combo box or no check box properties gives Null and an empty text.
void TkcFilterCheckBoxHelper::ReadFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties* AEditProperties,
                                              Variant& AValue, String& ADisplayText) const {
  auto* source = dynamic_cast<TkcCustomCheckBoxProperties*>(AEditProperties);
  TkcCustomComboBox* combo = ComboOf(AEdit);
  const int index = combo ? combo->ItemIndex() : -1;
  if (!source || index < 0 || index > 1) {
    AValue = Null();
    ADisplayText.clear();
    return;
  }
  AValue = index == 0 ? source->ValueChecked() : source->ValueUnchecked();
  ADisplayText = WideToUtf8(source->GetDisplayText(AValue));
}

void TkcFilterCheckBoxHelper::WriteFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties* AEditProperties,
                                               const Variant& AValue) const {
  auto* source = dynamic_cast<TkcCustomCheckBoxProperties*>(AEditProperties);
  TkcCustomComboBox* combo = ComboOf(AEdit);
  if (!source || !combo) return;
  const TkcCheckBoxState state = source->GetState(AValue);
  // A state that is neither checked nor unchecked has no row in the list and clears the selection
  // with -1. Reading the editor back then gives Null.
  combo->SetItemIndex(state == cbsChecked ? 0 : state == cbsUnchecked ? 1 : -1);
}

TkcConditionOperators TkcFilterRadioGroupHelper::GetSupportedOperators(TkcCustomEditProperties*, TkcValueTypeClass,
                                                                       bool AExtendedSet) const {
  return ChoiceOperators(AExtendedSet);
}

// The items' captions go into the list in their own order, so a row number there is also the item
// number in the radio group. Reading and writing depend on that match.
void TkcFilterRadioGroupHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                     TkcCustomEditProperties* ASourceProperties, bool) const {
  std::vector<String> captions;
  // An item that is null still adds an empty caption. Skipping it would move later rows up by one,
  // and row 2 would then stand for item 3.
  if (auto* source = dynamic_cast<TkcCustomRadioGroupProperties*>(ASourceProperties))
    for (int i = 0; i < source->Items()->Count(); ++i)
      captions.push_back(source->Items()->Items(i) ? source->Items()->Items(i)->Caption() : String());
  FillFixedList(this, AProperties, captions);
}

// Unlike the check box helper, a missing selection does not give Null directly: index -1 is passed
// to the source's GetItemValue, which decides the value, and the text becomes the source's
// DefaultCaption. Null is set here only when the properties are not a radio group's.
void TkcFilterRadioGroupHelper::ReadFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties* AEditProperties,
                                                Variant& AValue, String& ADisplayText) const {
  auto* source = dynamic_cast<TkcCustomRadioGroupProperties*>(AEditProperties);
  TkcCustomComboBox* combo = ComboOf(AEdit);
  if (!source) {
    AValue = Null();
    ADisplayText.clear();
    return;
  }
  const int index = combo ? combo->ItemIndex() : -1;
  AValue = source->GetItemValue(index);
  // The test for a negative index must come first, so that Items is not asked for item -1. A null
  // item at a valid index also falls back to the default caption.
  ADisplayText = index < 0 || !source->Items()->Items(index) ? WideToUtf8(source->DefaultCaption())
                                                              : source->Items()->Items(index)->Caption();
}

// The source finds the item for the value, and its index is used unchanged as the row of the list.
// Nothing happens without radio group properties or a combo box.
void TkcFilterRadioGroupHelper::WriteFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties* AEditProperties,
                                                 const Variant& AValue) const {
  auto* source = dynamic_cast<TkcCustomRadioGroupProperties*>(AEditProperties);
  if (TkcCustomComboBox* combo = ComboOf(AEdit); source && combo) combo->SetItemIndex(source->GetRadioGroupItemIndex(AValue));
}

TkcFilterEditClass TkcFilterCurrencyEditHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcCurrencyEdit, TkcCurrencyEditProperties>();
}

TkcConditionOperators TkcFilterCurrencyEditHelper::GetSupportedOperators(TkcCustomEditProperties*,
                                                                         TkcValueTypeClass, bool AExtendedSet) const {
  return NumberOperators(AExtendedSet);
}

// The column's currency settings are taken over by the inherited step, then the limits and the
// handling of Null are replaced, so a filter value does not depend on what the column itself sets
// for these.
void TkcFilterCurrencyEditHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                       TkcCustomEditProperties* ASourceProperties,
                                                       bool AKeepButtons) const {
  TkcFilterTextEditHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  auto* currency = dynamic_cast<TkcCustomCurrencyEditProperties*>(AProperties);
  if (!currency) return;
  currency->SetMinValue(0);
  currency->SetMaxValue(0);
  // The value editor must be able to hold Null even if the column's editor does not allow it,
  // since a condition row may have no value.
  currency->SetNullable(true);
  currency->SetNullString(String());
}

TkcFilterEditClass TkcFilterCalcEditHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcCalcEdit, TkcCalcEditProperties>();
}

TkcConditionOperators TkcFilterCalcEditHelper::GetSupportedOperators(TkcCustomEditProperties*, TkcValueTypeClass,
                                                                     bool AExtendedSet) const {
  return NumberOperators(AExtendedSet);
}

// QuickClose is set after the inherited setup, so the column's own choice for it does not carry
// over.
void TkcFilterCalcEditHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                   TkcCustomEditProperties* ASourceProperties,
                                                   bool AKeepButtons) const {
  TkcFilterMaskEditHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  if (auto* calc = dynamic_cast<TkcCustomCalcEditProperties*>(AProperties)) calc->QuickClose = true;
}

TkcFilterEditClass TkcFilterHyperLinkEditHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcHyperLinkEdit, TkcHyperLinkEditProperties>();
}

TkcFilterEditClass TkcFilterImageComboBoxHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcImageComboBox, TkcImageComboBoxProperties>();
}

TkcConditionOperators TkcFilterImageComboBoxHelper::GetSupportedOperators(TkcCustomEditProperties*,
                                                                          TkcValueTypeClass, bool AExtendedSet) const {
  return ChoiceOperators(AExtendedSet);
}

// Builds on the combo box helper's setup, then fixes the list style and the display of
// descriptions. These come last so that the column's own choices do not override them.
void TkcFilterImageComboBoxHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                        TkcCustomEditProperties* ASourceProperties,
                                                        bool AKeepButtons) const {
  TkcFilterComboBoxHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  auto* combo = dynamic_cast<TkcCustomImageComboBoxProperties*>(AProperties);
  if (!combo) return;
  combo->SetDropDownListStyle(lsFixedList);
  combo->ImmediateDropDown = true;
  combo->SetShowDescriptions(true);
}

// Answers true only for lookup properties that get their list from a lookup field; properties of
// any other class give false.
bool TkcFilterLookupComboBoxHelper::KeepsDefaultValuesProvider(TkcCustomEditProperties* ASourceProperties) const {
  // A lookup field defines the list: the value editor needs the field too.
  auto* source = dynamic_cast<TkcCustomLookupEditProperties*>(ASourceProperties);
  return source && source->IsDefinedByLookupField();
}

TkcFilterEditClass TkcFilterLookupComboBoxHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcLookupComboBox, TkcLookupComboBoxProperties>();
}

// The value is the key held by the editor, and the text is what the lookup data gives for that
// key, so the condition shows the readable entry while the filter compares keys. If the control is
// not a lookup editor the key is still returned, with an empty text.
void TkcFilterLookupComboBoxHelper::ReadFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties*, Variant& AValue,
                                                    String& ADisplayText) const {
  AValue = AEdit->GetFilterEditValue();
  ADisplayText.clear();
  if (auto* edit = dynamic_cast<TkcCustomLookupEdit*>(AEdit->GetFilterEditControl()))
    ADisplayText = edit->LookupEditData()->KeyText(AValue);
}

// The extended flag is ignored: ChoiceOperators(false) leaves equal, not equal, blank and not
// blank in both sets.
TkcConditionOperators TkcFilterLookupComboBoxHelper::GetSupportedOperators(TkcCustomEditProperties*,
                                                                           TkcValueTypeClass, bool) const {
  return ChoiceOperators(false);
}

// The inherited combo box setup runs first and the list settings follow, so these apply whatever
// the column's own lookup editor uses. Properties that are not a lookup's keep the inherited setup
// alone.
void TkcFilterLookupComboBoxHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                         TkcCustomEditProperties* ASourceProperties,
                                                         bool AKeepButtons) const {
  TkcFilterComboBoxHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  auto* lookup = dynamic_cast<TkcCustomLookupEditProperties*>(AProperties);
  if (!lookup) return;
  lookup->SetDropDownAutoSize(true);
  lookup->SetDropDownListStyle(lsFixedList);
  lookup->SetDropDownSizeable(true);
  lookup->IncrementalFiltering = true;
}

// May be called several times; only the first call registers, and each call needs its own
// unregister call. The standard helpers are registered before the pairs below. A pair added here
// also needs its removal at the mirrored place in UnregisterExtendedFilterEditHelpers.
void RegisterExtendedFilterEditHelpers() {
  if (gInitCount++ != 0) return;
  RegisterStandardFilterEditHelpers();
  GetFilterEditsController()->Register(TkcMemoProperties::StaticClass(), TkcFilterMemoHelper::Class());
  GetFilterEditsController()->Register(TkcSpinEditProperties::StaticClass(), TkcFilterSpinEditHelper::Class());
  GetFilterEditsController()->Register(TkcTimeEditProperties::StaticClass(), TkcFilterTimeEditHelper::Class());
  GetFilterEditsController()->Register(TkcDateEditProperties::StaticClass(), TkcFilterDateEditHelper::Class());
  GetFilterEditsController()->Register(TkcCheckBoxProperties::StaticClass(), TkcFilterCheckBoxHelper::Class());
  GetFilterEditsController()->Register(TkcRadioGroupProperties::StaticClass(), TkcFilterRadioGroupHelper::Class());
  GetFilterEditsController()->Register(TkcHyperLinkEditProperties::StaticClass(), TkcFilterHyperLinkEditHelper::Class());
  GetFilterEditsController()->Register(TkcCurrencyEditProperties::StaticClass(), TkcFilterCurrencyEditHelper::Class());
  GetFilterEditsController()->Register(TkcImageComboBoxProperties::StaticClass(), TkcFilterImageComboBoxHelper::Class());
  GetFilterEditsController()->Register(TkcCalcEditProperties::StaticClass(), TkcFilterCalcEditHelper::Class());
  // The most-recently-used editor has no helper of its own and shares the text helper. Its removal
  // must name that same helper class.
  GetFilterEditsController()->Register(TkcMRUEditProperties::StaticClass(), TkcFilterTextEditHelper::Class());
  GetFilterEditsController()->Register(TkcLookupComboBoxProperties::StaticClass(),
                                       TkcFilterLookupComboBoxHelper::Class());
}

void UnregisterExtendedFilterEditHelpers() {
  // A call without a matching registration stops at the first test, so the count never goes below
  // 0. After two registrations the first call only takes the count from 2 to 1, and the second
  // takes it to 0 and removes the pairs.
  if (gInitCount == 0 || --gInitCount != 0) return;
  if (!FilterEditsControllerExists()) return;
  // In reverse order of the registration; the last pair gone frees the controller.
  GetFilterEditsController()->Unregister(TkcLookupComboBoxProperties::StaticClass(),
                                         TkcFilterLookupComboBoxHelper::Class());
  // Asked again before each further removal, because the one just made may have freed the
  // controller. Returning early is enough: with the controller gone no pairs are left to remove,
  // and the count is already 0, so a later registration starts afresh.
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcMRUEditProperties::StaticClass(), TkcFilterTextEditHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcCalcEditProperties::StaticClass(), TkcFilterCalcEditHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcImageComboBoxProperties::StaticClass(),
                                         TkcFilterImageComboBoxHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcCurrencyEditProperties::StaticClass(),
                                         TkcFilterCurrencyEditHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcHyperLinkEditProperties::StaticClass(),
                                         TkcFilterHyperLinkEditHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcRadioGroupProperties::StaticClass(), TkcFilterRadioGroupHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcCheckBoxProperties::StaticClass(), TkcFilterCheckBoxHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcDateEditProperties::StaticClass(), TkcFilterDateEditHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcTimeEditProperties::StaticClass(), TkcFilterTimeEditHelper::Class());
  if (!FilterEditsControllerExists()) return;
  GetFilterEditsController()->Unregister(TkcSpinEditProperties::StaticClass(), TkcFilterSpinEditHelper::Class());
  if (!FilterEditsControllerExists()) return;
  // The memo pair was the first one registered here after the standard helpers, so it goes last.
  // No test follows because the controller is not used again.
  GetFilterEditsController()->Unregister(TkcMemoProperties::StaticClass(), TkcFilterMemoHelper::Class());
}
