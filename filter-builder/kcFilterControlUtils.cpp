/*
 * Maps filter operators between the numbers the user interface works with and the kinds stored in
 * criteria, and prepares, reads and checks the editors in which filter values are typed. A caller
 * asks the controller for the helper of an editor properties class, then passes that helper to
 * CreateFilterEdit and later to ValidateConditionValue. The helpers build on one another, from
 * custom to text, mask and combo box, each calling its base first. The shared state is the one
 * controller in gController: a lookup needs a registered pair, and the controller frees itself
 * when its last pair goes.
 */
#include "filter-builder/kcFilterControlUtils.h"

#include <bit>

#include "controls/kcLocalize.h"
#include "editors/kcComboBox.h"
#include "editors/kcMaskEdit.h"
#include "editors/kcTextEdit.h"
#include "platform/core/FMTBcd.h"
#include "platform/core/Utf8.h"
#include "platform/core/Variants.h"

namespace {

struct TOperatorInfo {
  // Untranslated text; GetConditionOperatorText localizes it on each call, so no translated copy
  // is kept here.
  const char* Text;
  TkcFilterOperatorKind Kind;
};

// Indexed by TkcConditionOperator, so the rows must stay in the order of that enum. Number 11, for
// example, is kcoBetween and row 11 is "between". The blank tests share their kinds with the
// equality rows, so a kind alone does not identify a row.
constexpr TOperatorInfo kOperators[kLastConditionOperator + 1] = {
    {"", foEqual},
    {"equals", foEqual},
    {"does not equal", foNotEqual},
    {"is less than", foLess},
    {"is less than or equal to", foLessEqual},
    {"is greater than", foGreater},
    {"is greater than or equal to", foGreaterEqual},
    {"like", foLike},
    {"not like", foNotLike},
    {"is blank", foEqual},
    {"is not blank", foNotEqual},
    {"between", foBetween},
    {"not between", foNotBetween},
    {"in", foInList},
    {"not in", foNotInList},
    {"is yesterday", foYesterday},
    {"is today", foToday},
    {"is tomorrow", foTomorrow},
    {"is last week", foLastWeek},
    {"is last month", foLastMonth},
    {"is last year", foLastYear},
    {"is this week", foThisWeek},
    {"is this month", foThisMonth},
    {"is this year", foThisYear},
    {"is next week", foNextWeek},
    {"is next month", foNextMonth},
    {"is next year", foNextYear},
};

// Set by GetFilterEditsController and cleared in RemovePairs just before the controller deletes
// itself.
TkcFilterEditsController* gController = nullptr;

}  // namespace

TkcConditionOperator TkcConditionOperators::First() const {
  // The number of trailing zero bits is the number of the lowest operator: a set of like and not
  // like has bits 7 and 8, which gives 7, kcoLike. An empty set is tested first because its count
  // would be 32, which is no operator.
  return fBits ? static_cast<TkcConditionOperator>(std::countr_zero(fBits)) : kcoNone;
}

String GetConditionOperatorText(TkcConditionOperator AOperator) {
  // The upper check keeps a number cast from elsewhere from indexing past the table.
  if (AOperator == kcoNone || AOperator > kLastConditionOperator) return String();
  return LocalizeText(kOperators[AOperator].Text);
}

// The blank tests lose their identity here, so whoever stores the kind must store Null with it, as
// the filter dialog does. Numbers outside the table give foEqual.
TkcFilterOperatorKind ConditionOperatorKind(TkcConditionOperator AOperator) {
  return AOperator <= kLastConditionOperator ? kOperators[AOperator].Kind : foEqual;
}

TkcConditionOperator ConditionOperatorOf(TkcFilterOperatorKind AKind, bool AValueIsNull) {
  switch (AKind) {
    case foEqual: return AValueIsNull ? kcoBlanks : kcoEqual;
    case foNotEqual: return AValueIsNull ? kcoNonBlanks : kcoNotEqual;
    case foNull: return kcoBlanks;
    case foNotNull: return kcoNonBlanks;
    default: break;
  }
  // The switch has settled equality and the null kinds, so the search starts at kcoLess. For
  // foBetween it stops at row 11 and returns kcoBetween; a kind with no row ends as kcoEqual.
  for (int i = kcoLess; i <= kLastConditionOperator; ++i)
    if (i != kcoBlanks && i != kcoNonBlanks && kOperators[i].Kind == AKind) return static_cast<TkcConditionOperator>(i);
  return kcoEqual;
}

bool ConditionOperatorHasValues(TkcConditionOperator AOperator) {
  // Relies on the enum order: the date periods start at kcoYesterday and run to the end. A new
  // operator that takes values has to be placed before them. kcoNone also answers true.
  return AOperator != kcoBlanks && AOperator != kcoNonBlanks && AOperator < kcoYesterday;
}

void RaiseFilterControlError(const String& AText) { throw EkcFilterControlError(AText); }

// ---- TkcCustomFilterEditHelper --------------------------------------------------------------

void TkcCustomFilterEditHelper::ClearPropertiesEvents(TkcCustomEditProperties* AProperties) const {
  // Runs after Assign, so no handler of these four kinds that came from the source properties
  // stays on the filter editor.
  AProperties->OnButtonClick = {};
  AProperties->OnChange = {};
  AProperties->OnEditValueChanged = {};
  AProperties->OnValidate = {};
}

void TkcCustomFilterEditHelper::InitializeFilterEdit(IkcFilterEdit* AEdit,
                                                     TkcCustomEditProperties* ASourceProperties) const {
  // The target is the properties object the editor itself uses; the source is only read from. The
  // call is virtual, so the most derived helper's setup runs.
  InitializeProperties(AEdit->GetFilterEditProperties(), ASourceProperties, KeepsEditButtons());
}

// With this answer InitializeProperties leaves the provider alone; a derived helper returns false
// to have it removed.
bool TkcCustomFilterEditHelper::KeepsDefaultValuesProvider(TkcCustomEditProperties*) const { return true; }

void TkcCustomFilterEditHelper::ReadFilterValue(IkcFilterEdit* AEdit, TkcCustomEditProperties* AEditProperties,
                                                Variant& AValue, String& ADisplayText) const {
  AValue = AEdit->GetFilterEditValue();
  // The display text is formatted by the properties passed in, not by the editor's own, so a
  // caller can pass the column's to get text as the column shows it. It is taken before any
  // validation converts the value.
  ADisplayText = WideToUtf8(AEditProperties->GetDisplayText(AValue, false, true));
}

TkcConditionOperators TkcCustomFilterEditHelper::GetSupportedOperators(TkcCustomEditProperties*,
                                                                       TkcValueTypeClass AValueTypeClass,
                                                                       bool AExtendedSet) const {
  TkcConditionOperators result = AExtendedSet ? kcExtendedConditionOperators : kcSimpleConditionOperators;
  // Without a value type the column counts as not being text. The simple set of operators 1 to 10
  // then loses 7 and 8 and keeps eight.
  if (!AValueTypeClass || !AValueTypeClass->IsTextType()) result = result.Without(kcLikeConditionOperators);
  return result;
}

void TkcCustomFilterEditHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                     TkcCustomEditProperties* ASourceProperties,
                                                     bool AKeepButtons) const {
  AProperties->BeginUpdate();
  try {
    // Assign comes first because the lines after it override what it copies. The whole change sits
    // in one update, which both the normal and the failing path close, so the properties are not
    // left locked.
    AProperties->Assign(ASourceProperties);
    AProperties->Alignment()->SetHorz(taLeftJustify);
    AProperties->Alignment()->SetVert(taTopJustify);
    AProperties->BeepOnError = false;
    if (!AKeepButtons) AProperties->Buttons()->Clear();
    // A column that is read only still needs an editor in which a filter value can be typed.
    AProperties->SetReadOnly(false);
    AProperties->ValidateOnEnter = true;
    if (!KeepsDefaultValuesProvider(ASourceProperties)) AProperties->SetDefaultValuesProvider(nullptr);
    ClearPropertiesEvents(AProperties);
  } catch (...) {
    AProperties->EndUpdate(true);
    throw;
  }
  AProperties->EndUpdate(true);
}

TkcFilterEditClass TkcFilterTextEditHelper::GetFilterEditClass() const {
  // The result points to a static made once per pair of edit and properties types, so it stays
  // valid and the caller must not free it.
  return FilterEditClassOf<TkcTextEdit, TkcTextEditProperties>();
}

TkcFilterEditClass TkcFilterMaskEditHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcMaskEdit, TkcMaskEditProperties>();
}

TkcFilterEditClass TkcFilterComboBoxHelper::GetFilterEditClass() const {
  return FilterEditClassOf<TkcComboBox, TkcComboBoxProperties>();
}

void TkcFilterComboBoxHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                   TkcCustomEditProperties* ASourceProperties,
                                                   bool AKeepButtons) const {
  // The base steps must come first, since their Assign would overwrite the settings below. They
  // have closed their own update by then, so the combo box opens another.
  TkcFilterMaskEditHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  auto* combo = dynamic_cast<TkcCustomComboBoxProperties*>(AProperties);
  if (!combo) return;
  combo->BeginUpdate();
  combo->SetButtonGlyph(nullptr);
  combo->SetDropDownRows(8);
  combo->SetDropDownListStyle(lsEditList);
  combo->ImmediateDropDown = false;
  combo->SetPopupAlignment(taLeftJustify);
  combo->Revertable = false;
  combo->EndUpdate(true);
}

void TkcFilterTextEditHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                   TkcCustomEditProperties* ASourceProperties,
                                                   bool AKeepButtons) const {
  TkcCustomFilterEditHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  if (auto* text = dynamic_cast<TkcCustomTextEditProperties*>(AProperties)) text->OnNewLookupDisplayText = nullptr;
}

void TkcFilterMaskEditHelper::InitializeProperties(TkcCustomEditProperties* AProperties,
                                                   TkcCustomEditProperties* ASourceProperties,
                                                   bool AKeepButtons) const {
  TkcFilterTextEditHelper::InitializeProperties(AProperties, ASourceProperties, AKeepButtons);
  auto* mask = dynamic_cast<TkcCustomMaskEditProperties*>(AProperties);
  if (!mask) return;
  // Both mask lines test the properties after the base call, so they see the mask copied from the
  // column.
  if (mask->MaskKind() == emkRegExpr) mask->SetMaskKind(emkRegExprEx);
  mask->SetAutoSelect(!mask->IsMasked());
}

TkcConditionOperators TkcFilterMaskEditHelper::GetSupportedOperators(TkcCustomEditProperties* AProperties,
                                                                     TkcValueTypeClass AValueTypeClass,
                                                                     bool AExtendedSet) const {
  TkcConditionOperators result =
      TkcFilterTextEditHelper::GetSupportedOperators(AProperties, AValueTypeClass, AExtendedSet);
  auto* mask = dynamic_cast<TkcCustomMaskEditProperties*>(AProperties);
  // Properties that are null or of another kind fail the cast and keep the inherited set.
  return mask && mask->IsMasked() ? result.Without(kcLikeConditionOperators) : result;
}

namespace {

// A number typed for a filter is read as a statement's parameter is: with the decimal separator
// of the numbers' locale and no other, no groups, an integer without a fraction, a decimal
// exactly; so "1.200" where the point groups thousands is refused, never 1.2, and "1,5" is no
// integer. False for a text that is no number; AValue then stays.
bool ReadTypedNumber(TVarType AKind, Variant& AValue) {
  // Surrounding blanks are dropped, so " 12 " reads as 12.
  const String text = Trim(VarToStr(AValue));
  if (VarTypeIsOrdinal(AKind)) {
    // The value type's conversion then checks the range.
    std::int64_t v = 0;
    // Parsing as a 64-bit integer refuses any fraction, so "1.5" fails here instead of being
    // rounded later.
    if (!TryStrToInt64(text, v)) return false;
    AValue = Variant::FromInt64(v);
    return true;
  }
  switch (AKind) {
    case varSingle:
    case varDouble: {
      double v = 0;
      if (!TryStrToFloat(text, v)) return false;
      AValue = v;
      return true;
    }
    case varCurrency: {
      Currency v;
      if (!TryStrToCurr(text, v)) return false;
      AValue = Variant(v);
      return true;
    }
    case varFMTBcd: {
      // The decimal reader also takes a point whatever the locale: the number is checked first.
      double check = 0;
      TBcd v;
      // The double only serves as the check and is then dropped; the stored value comes from the
      // decimal reader, so digits beyond a double's precision are not lost through it.
      if (!TryStrToFloat(text, check) || !TryStrToBcd(text, v)) return false;
      AValue = VarFMTBcdCreate(v);
      return true;
    }
    // Other kinds, such as text, keep the typed string, and the value type's own conversion
    // decides about it.
    default: return true;
  }
}

}  // namespace

// Needs a value type that is not null. Only strings go through the number reader; other values go
// straight to the conversion. AValue can already have changed when the result is false.
bool TkcCustomFilterEditHelper::AcceptsValue(TkcValueTypeClass AValueTypeClass, Variant& AValue) const {
  if (AValue.IsStr() && !ReadTypedNumber(AValueTypeClass->VariantKind(), AValue)) return false;
  return AValueTypeClass->TryConvert(AValue);
}

// ---- TkcFilterEditsController ---------------------------------------------------------------

TClass TkcFilterEditsController::KeyClassOf(TClass APropertiesClass) {
  // Adding, removing and looking up must all use this same mapping, or pairs would not be found
  // again. A class without a parent is its own key.
  return APropertiesClass->ClassParent() ? APropertiesClass->ClassParent() : APropertiesClass;
}

void TkcFilterEditsController::AddPair(TClass APropertiesClass, TClass AHelperClass) {
  TkcRegisteredClassList::AddPair(KeyClassOf(APropertiesClass), AHelperClass);
}

void TkcFilterEditsController::RemovePairs(TClass APropertiesClass, TClass AHelperClass) {
  TkcRegisteredClassList::RemovePairs(KeyClassOf(APropertiesClass), AHelperClass);
  if (Count() == 0) {
    // The global is cleared before the delete so that the next GetFilterEditsController makes a
    // new controller instead of returning a freed one.
    if (gController == this) gController = nullptr;
    delete this;
  }
}

void TkcFilterEditsController::Register(TClass APropertiesClass, TkcFilterEditHelperClass AHelper) {
  // The inherited list stores only class pairs, so this map leads from the helper's class back to
  // its instance. Registering one helper for several properties classes needs one entry.
  fHelpers[AHelper->ClassType()] = AHelper;
  AddPair(APropertiesClass, AHelper->ClassType());
}

void TkcFilterEditsController::Unregister(TClass APropertiesClass, TkcFilterEditHelperClass AHelper) {
  // May free this controller, so nothing may follow the call. The map entry stays, which keeps the
  // helper reachable for other classes registered with it.
  RemovePairs(APropertiesClass, AHelper->ClassType());
}

TkcFilterEditHelperClass TkcFilterEditsController::GetHelperClass(TClass APropertiesClass) {
  if (!APropertiesClass) return nullptr;
  TClass helper = FindRegisteredClass(KeyClassOf(APropertiesClass));
  if (!helper) return nullptr;
  // The list yields the helper's class and the map its instance; a pair added through AddPair
  // alone has no map entry and gives null.
  auto it = fHelpers.find(helper);
  return it == fHelpers.end() ? nullptr : it->second;
}

TkcFilterEditsController* GetFilterEditsController() {
  if (!gController) gController = new TkcFilterEditsController;
  return gController;
}

bool FilterEditsControllerExists() { return gController != nullptr; }

void RegisterStandardFilterEditHelpers() {
  auto* controller = GetFilterEditsController();
  // A helper found for the text properties is taken to mean that the standard ones are in place,
  // so repeated calls, such as one from each dialog's Prepare, add no second pairs.
  if (controller->GetHelperClass(TkcTextEditProperties::StaticClass())) return;
  controller->Register(TkcTextEditProperties::StaticClass(), TkcFilterTextEditHelper::Class());
  controller->Register(TkcMaskEditProperties::StaticClass(), TkcFilterMaskEditHelper::Class());
  controller->Register(TkcComboBoxProperties::StaticClass(), TkcFilterComboBoxHelper::Class());
}

void UnregisterStandardFilterEditHelpers() {
  if (!gController) return;
  // The last removal may free the controller.
  gController->Unregister(TkcComboBoxProperties::StaticClass(), TkcFilterComboBoxHelper::Class());
  // gController is read again before each step instead of being held in a local, which could point
  // to a freed object. The controller survives all three steps when other pairs remain.
  if (gController) gController->Unregister(TkcMaskEditProperties::StaticClass(), TkcFilterMaskEditHelper::Class());
  if (gController) gController->Unregister(TkcTextEditProperties::StaticClass(), TkcFilterTextEditHelper::Class());
}

// ---- Value editors --------------------------------------------------------------------------

IkcFilterEdit* CreateFilterEdit(TkcFilterEditHelperClass AHelper, TkcCustomEditProperties* ASourceProperties,
                                IkcFilterInplaceEditList* AInplaceEditList) {
  TkcFilterEditClass editClass = AHelper->GetFilterEditClass();
  if (!editClass) return nullptr;
  IkcFilterEdit* edit =
      AInplaceEditList ? AInplaceEditList->GetEditOfClass(editClass) : editClass->Create();
  // Runs for cached editors too, so one taken from the list receives the settings of the column
  // now being filtered.
  AHelper->InitializeFilterEdit(edit, ASourceProperties);
  return edit;
}

void ValidateConditionValue(IkcFilterEdit*, Variant& AValue, TkcConditionOperator AOperator,
                            TkcValueTypeClass AValueTypeClass, TkcFilterEditHelperClass AHelper) {
  if (!AValueTypeClass) return;
  // Emptying the editor of a number or date column means a blank value. For a text column the
  // empty string stays a string and goes on to the type check.
  if (AValue.IsStr() && VarToStr(AValue).empty() && !AValueTypeClass->IsTextType()) AValue = Null();
  // Null suits any type, and a like pattern is text whatever the column holds, so neither is
  // converted.
  if (AValue.IsNull() || AOperator == kcoLike || AOperator == kcoNotLike) return;
  bool accepted = false;
  try {
    // For an integer column "12" becomes a number that the type then converts, while "abc" is
    // refused. An exception during conversion counts as a refusal, so the caller meets the same
    // error either way.
    accepted = AHelper->AcceptsValue(AValueTypeClass, AValue);
  } catch (const Exception&) {
    accepted = false;
  }
  if (!accepted) RaiseFilterControlError(LocalizeText("Invalid value"));
}
