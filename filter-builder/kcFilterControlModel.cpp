/*
 * Holds the filter as a tree of group and condition rows, and translates that tree to and from the
 * model's own criteria object. Building rows walks the criteria recursively; building criteria
 * walks the rows back, and is done afresh before applying, saving or describing the filter. The
 * tree owns the rows, while a flat list of raw pointers mirrors it in display order and has to be
 * rebuilt after each structural change. Changes to the tree run inside a counted update bracket,
 * so listeners hear of them once the outermost bracket closes. Loading parses and checks a
 * separate criteria object before the current filter is replaced.
 */
#include "filter-builder/kcFilterControlModel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "controls/kcLocalize.h"
#include "editors/kcTextEdit.h"

namespace {

// A value a condition holds nothing in: Null, or an empty text.
bool IsBlankValue(const Variant& AValue) { return AValue.IsNull() || (AValue.IsStr() && VarToStr(AValue).empty()); }

[[noreturn]] void CantBuildFilter() { RaiseFilterControlError(LocalizeText("Can't build filter from source")); }

// Runs AWork inside the model's update bracket, closing it also when AWork raises.
template <class F>
void InModelUpdate(TkcFilterControlModel& AModel, F&& AWork) {
  // Brackets nest, so work done here may itself call methods that open another one.
  AModel.BeginUpdate();
  try {
    AWork();
  } catch (...) {
    // Closing the bracket can fire OnChanged while the exception is still on its way, so AWork
    // must leave fRows matching the tree before it throws. BuildRowsFromCriteria rebuilds the list
    // in its own catch for this reason.
    AModel.EndUpdate();
    throw;
  }
  AModel.EndUpdate();
}

}  // namespace

// ---- Criteria -------------------------------------------------------------------------------

int TkcFilterControlCriteria::GetIDByItemLink(TObject* AItemLink) {
  // The link is treated as a number carried in a pointer and is not dereferenced. Only numbers
  // that fit an int come back unchanged from GetItemLinkByID.
  return static_cast<int>(reinterpret_cast<std::intptr_t>(AItemLink));
}

// Widening through intptr_t keeps the sign, so an ID of -1 becomes a link that GetIDByItemLink
// turns into -1 again.
TObject* TkcFilterControlCriteria::GetItemLinkByID(int AID) {
  return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(AID));
}

TkcFilterCriteriaItemClass TkcFilterControlCriteria::GetItemClass() {
  return TkcFilterControlCriteriaItem::StaticClass();
}

// Gives -1 when the item sits in another kind of criteria, when there is no control, or when the
// link has no such item. The caption and field name are then empty instead of failing.
int TkcFilterControlCriteriaItem::LinkIndex() {
  auto* criteria = dynamic_cast<TkcFilterControlCriteria*>(GetCriteria());
  return criteria && criteria->Control() ? criteria->Control()->IndexOfItemLink(ItemLink()) : -1;
}

String TkcFilterControlCriteriaItem::GetFieldCaption() {
  int index = LinkIndex();
  // An index of 0 or more proves that the dynamic_cast in LinkIndex succeeded and that a link is
  // set, so neither is tested again here.
  return index < 0 ? String()
                   : static_cast<TkcFilterControlCriteria*>(GetCriteria())->Control()->Link()->GetCaption(index);
}

String TkcFilterControlCriteriaItem::GetFieldName() {
  int index = LinkIndex();
  return index < 0 ? String()
                   : static_cast<TkcFilterControlCriteria*>(GetCriteria())->Control()->Link()->GetFieldName(index);
}

// ---- Rows -----------------------------------------------------------------------------------

TkcCustomRowViewInfo::TkcCustomRowViewInfo(TkcFilterControlModel* AControl, TkcCustomFilterCriteriaItem* ACriteriaItem,
                                           TkcGroupViewInfo* AParent)
    : fControl(AControl), fParent(AParent), fCriteriaItem(ACriteriaItem), fLevel(AParent ? AParent->Level() + 1 : 0) {
  ButtonText = AParent ? String("...") : LocalizeText("Filter");
  // The parent holds the row by raw pointer and deletes it in DeleteRows. As this happens in the
  // base constructor, an exception in a derived constructor still runs the base destructor, which
  // takes the row out again.
  if (AParent) AParent->fRows.push_back(this);
}

TkcCustomRowViewInfo::~TkcCustomRowViewInfo() {
  if (fParent) {
    auto& rows = fParent->fRows;
    rows.erase(std::remove(rows.begin(), rows.end(), this), rows.end());
  }
}

TkcGroupViewInfo::TkcGroupViewInfo(TkcFilterControlModel* AControl, TkcFilterCriteriaItemList* ACriteriaItem,
                                   TkcGroupViewInfo* AParent)
    : TkcCustomRowViewInfo(AControl, ACriteriaItem, AParent) {
  // The root and newly added groups come without a criteria item and keep the default fboAnd.
  if (ACriteriaItem) BoolOperator = ACriteriaItem->BoolOperatorKind();
  Caption = AParent ? LocalizeText("applies to the following conditions") : LocalizeText("<root>");
}

// The rows must go in the destructor body, while fRows still exists, because each row's destructor
// erases itself from it.
TkcGroupViewInfo::~TkcGroupViewInfo() { DeleteRows(); }

// The loop ends because each deleted row removes itself from fRows. Deleting from the back also
// avoids shifting the remaining entries.
void TkcGroupViewInfo::DeleteRows() {
  while (!fRows.empty()) delete fRows.back();
}

int TkcGroupViewInfo::IndexOf(const TkcCustomRowViewInfo* ARow) const {
  auto it = std::find(fRows.begin(), fRows.end(), ARow);
  return it == fRows.end() ? -1 : static_cast<int>(it - fRows.begin());
}

// AIndex is the row's final position: moving A to 2 in A B C D first leaves B C D, then gives B C
// A D. A foreign row or an index out of range changes nothing. The model's flat list keeps the old
// order until RebuildRowList runs.
void TkcGroupViewInfo::MoveRow(TkcCustomRowViewInfo* ARow, int AIndex) {
  int from = IndexOf(ARow);
  if (from < 0 || AIndex < 0 || AIndex >= RowCount() || from == AIndex) return;
  fRows.erase(fRows.begin() + from);
  fRows.insert(fRows.begin() + AIndex, ARow);
}

TkcValueInfo* TkcValuesViewInfo::AddValue() {
  fValues.push_back(std::make_unique<TkcValueInfo>());
  return fValues.back().get();
}

void TkcValuesViewInfo::Delete(int AIndex) {
  if (AIndex >= 0 && AIndex < Count()) fValues.erase(fValues.begin() + AIndex);
}

String TkcValuesViewInfo::Separator() const {
  switch (fCondition->Operator()) {
    case kcoBetween:
    case kcoNotBetween: return LocalizeText("and");
    case kcoInList:
    case kcoNotInList: return ", ";
    default: return String();
  }
}

TkcConditionViewInfo::TkcConditionViewInfo(TkcFilterControlModel* AControl, TkcFilterCriteriaItem* ACriteriaItem,
                                           TkcGroupViewInfo* AParent)
    : TkcCustomRowViewInfo(AControl, ACriteriaItem, AParent), fValues(std::make_unique<TkcValuesViewInfo>(this)) {
  // A row made by AddCondition stops here without values or editor; AddCondition must follow with
  // RefreshEditor and SetItem.
  if (!ACriteriaItem) return;
  ItemLink = ACriteriaItem->ItemLink();
  ItemIndex = AControl->IndexOfItemLink(ItemLink);
  // A condition on an item the link does not offer can't be shown or edited, so the whole build is
  // given up.
  if (!AControl->HasItems() || ItemIndex < 0 || ItemIndex >= AControl->Link()->GetCount()) CantBuildFilter();
  ItemText = AControl->Link()->GetCaption(ItemIndex);
  SetOperator(ConditionOperatorOf(ACriteriaItem->OperatorKind(),
                                  ACriteriaItem->GetCriteria()->ValueIsNull(ACriteriaItem->Value())));
  const Variant& value = ACriteriaItem->Value();
  if (fOperator == kcoBetween || fOperator == kcoNotBetween || fOperator == kcoInList || fOperator == kcoNotInList) {
    // A scalar (a damaged or hand-made condition) is a one-item list.
    const int count = value.IsArray() ? value.ArrayCount() : 1;
    // The count is passed along so that the joined text can be matched to the values; a value left
    // without a text gets an empty one.
    const std::vector<String> texts = SplitDisplayTexts(ACriteriaItem->DisplayValue(), count);
    for (int i = 0; i < count; ++i) {
      TkcValueInfo* info = fValues->AddValue();
      // The array need not start at 0, so the position is counted from its low bound.
      info->Value = value.IsArray() ? value[value.ArrayLowBound() + i] : value;
      info->ValueText = i < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(i)] : String();
    }
  } else {
    TkcValueInfo* info = fValues->AddValue();
    // One value: of a list made elsewhere, its first.
    info->Value = !value.IsArray() ? value : value.ArrayCount() > 0 ? value[value.ArrayLowBound()] : Null();
    info->ValueText = ACriteriaItem->DisplayValue();
  }
  // A condition made elsewhere may hold too few or too many values for its operator.
  AdjustValues(true);
  // Relies on ItemIndex being set above. Although the method is virtual, a call from this
  // constructor runs this class's version, even for a derived row.
  RefreshEditor();
}

TkcConditionViewInfo::~TkcConditionViewInfo() = default;

void TkcConditionViewInfo::SetOperator(TkcConditionOperator Value) {
  fOperator = Value;
  // IsComplete tests this cached text, so the operator has to be changed through this method to
  // keep both in step.
  fOperatorText = GetConditionOperatorText(Value);
}

// Everything here is derived from ItemIndex, so it must run again whenever the item changes.
// Without a valid item, or when the link gives no properties, the model's default text properties
// stand in.
void TkcConditionViewInfo::RefreshEditor() {
  fEditorProperties.reset();
  TkcFilterControlModel* control = Control();
  bool valid = control->HasItems() && ItemIndex >= 0 && ItemIndex < control->Link()->GetCount();
  TkcCustomEditProperties* source = valid ? control->Link()->GetProperties(ItemIndex) : nullptr;
  if (!source) source = control->DefaultProperties();
  fEditorHelper = GetFilterEditsController()->GetHelperClass(source->ClassType());
  if (!fEditorHelper) fEditorHelper = TkcFilterTextEditHelper::Class();
  TkcFilterEditClass editClass = fEditorHelper->GetFilterEditClass();
  // The filter editor may need another properties class than the column's own editor; without a
  // filter edit class, the column's class is used.
  TkcCustomEditPropertiesClass propertiesClass =
      editClass ? editClass->PropertiesClass : TkcCustomEditPropertiesClass(source->ClassType());
  // The row owns this new object and fills it from the source, so the link's properties object is
  // not the one being edited.
  fEditorProperties.reset(propertiesClass.Create(nullptr));
  fEditorHelper->InitializeProperties(fEditorProperties.get(), source, true);
  fValueType = valid ? control->Link()->GetValueType(ItemIndex) : nullptr;
  fSupportedOperators = fEditorHelper->GetSupportedOperators(source, fValueType, true);
  // LIKE operators are withdrawn when the criteria report no support for them, whatever the helper
  // offers.
  if (!control->Criteria()->SupportedLike())
    fSupportedOperators = fSupportedOperators.Without(kcLikeConditionOperators);
}

void TkcConditionViewInfo::SetItem(int AIndex) {
  TkcFilterControlModel* control = Control();
  if (!control->HasItems()) return;
  IkcFilterControl* link = control->Link();
  bool useDefault = AIndex < 0;
  if (useDefault) {
    AIndex = 0;
    // With SortItems the default is the alphabetically first caption: for Name, City, Age it is
    // index 2, otherwise 0. The strict comparison keeps the earlier of two equal captions.
    if (control->SortItems)
      for (int i = 1; i < link->GetCount(); ++i)
        if (AnsiCompareText(link->GetCaption(i), link->GetCaption(AIndex)) < 0) AIndex = i;
  }
  if (AIndex >= link->GetCount()) return;
  // Choosing the same item again keeps operator and values, whereas asking for the default item
  // starts afresh even if it is the current one.
  if (!useDefault && AIndex == ItemIndex) return;
  ItemIndex = AIndex;
  ItemLink = link->GetItemLink(AIndex);
  ItemText = link->GetCaption(AIndex);
  // Only the class is remembered, because RefreshEditor destroys the properties object itself.
  TClass oldClass = fEditorProperties ? fEditorProperties->ClassType() : nullptr;
  RefreshEditor();
  // Must follow RefreshEditor, which works out the operators the new item supports.
  SetOperator(fSupportedOperators.Contains(kcoLike) ? kcoLike : fSupportedOperators.First());
  // The old values were entered for another item and may not suit its type, so they are dropped.
  AdjustValues(false);
  // The list's cached editor was set up for the old item.
  if (control->InplaceEditList && oldClass)
    control->InplaceEditList->RemoveItem(TkcCustomEditPropertiesClass(oldClass));
}

// On return there is at least one value, which AddConditionFromRow relies on for ranges and lists.
// With AKeep, a list of 3 values turned into a range keeps the first two, and a single value
// turned into a range gains an empty second one. Operators without values end with one empty
// value.
void TkcConditionViewInfo::AdjustValues(bool AKeep) {
  if (AKeep && HasValues()) {
    switch (fOperator) {
      case kcoBetween:
      case kcoNotBetween:
        while (fValues->Count() > 2) fValues->Delete(fValues->Count() - 1);
        while (fValues->Count() < 2) fValues->AddValue();
        return;
      case kcoInList:
      case kcoNotInList:
        if (fValues->Count() == 0) fValues->AddValue();
        return;
      default:
        while (fValues->Count() > 1) fValues->Delete(fValues->Count() - 1);
        if (fValues->Count() == 0) fValues->AddValue();
        return;
    }
  }
  fValues->Clear();
  fValues->AddValue();
}

// ---- Model ----------------------------------------------------------------------------------

TkcFilterControlModel::TkcFilterControlModel()
    : fCriteria(std::make_unique<TkcFilterControlCriteria>(this)),
      fDefaultProperties(std::make_unique<TkcTextEditProperties>(nullptr)) {
  // RefreshEditor looks up helper classes by properties class, so the standard ones are registered
  // before any row exists.
  RegisterStandardFilterEditHelpers();
  fRoot = std::make_unique<TkcGroupViewInfo>(this, nullptr, nullptr);
  fRows.push_back(fRoot.get());
}

TkcFilterControlModel::~TkcFilterControlModel() {
  // The flat list doesn't own its rows. The tree is destroyed explicitly here, while the criteria
  // and default properties its rows may refer to still exist.
  fRows.clear();
  fRoot.reset();
}

void TkcFilterControlModel::EndUpdate() {
  // Only the outermost bracket notifies. A caller that combines several operations, each with its
  // own bracket, can wrap them in one more to get a single OnChanged.
  if (--fLockCount == 0 && OnChanged) OnChanged();
}

int TkcFilterControlModel::IndexOfItemLink(TObject* AItemLink) {
  if (!fLink) return -1;
  int count = fLink->GetCount();
  for (int i = 0; i < count; ++i)
    if (fLink->GetItemLink(i) == AItemLink) return i;
  return -1;
}

// An explicit stack replaces recursion; children are pushed last first so that the first is popped
// next. A root holding A, a group G with B, and C gives root, A, G, B, C.
void TkcFilterControlModel::RebuildRowList() {
  fRows.clear();
  std::vector<TkcCustomRowViewInfo*> stack{fRoot.get()};
  while (!stack.empty()) {
    TkcCustomRowViewInfo* row = stack.back();
    stack.pop_back();
    fRows.push_back(row);
    if (auto* group = dynamic_cast<TkcGroupViewInfo*>(row))
      for (int i = group->RowCount() - 1; i >= 0; --i) stack.push_back(group->Rows(i));
  }
}

// The root itself survives. The list is replaced right after the deletion because it would
// otherwise still point to destroyed rows.
void TkcFilterControlModel::ResetRows() {
  fRoot->DeleteRows();
  fRoot->BoolOperator = fboAnd;
  fRows.assign(1, fRoot.get());
}

void TkcFilterControlModel::BuildGroup(TkcGroupViewInfo* ARow, TkcFilterCriteriaItemList* AGroup) {
  for (int i = 0; i < AGroup->GetCount(); ++i) {
    TkcCustomFilterCriteriaItem* node = AGroup->GetItem(i);
    if (node->IsItemList()) {
      auto* list = static_cast<TkcFilterCriteriaItemList*>(node);
      BuildGroup(new TkcGroupViewInfo(this, list, ARow), list);
    } else {
      // The row adds itself to its group; a failure in its constructor leaves none behind.
      new TkcConditionViewInfo(this, static_cast<TkcFilterCriteriaItem*>(node), ARow);
    }
  }
}

void TkcFilterControlModel::BuildRowsFromCriteria() {
  InModelUpdate(*this, [&] {
    ResetRows();
    // The root row was created without a criteria item, so its operator has to be copied by hand.
    fRoot->BoolOperator = fCriteria->Root()->BoolOperatorKind();
    try {
      BuildGroup(fRoot.get(), fCriteria->Root());
    } catch (...) {
      // Rows built before the failure stay in the tree, and the list must include them before the
      // bracket closes and OnChanged runs.
      RebuildRowList();
      throw;
    }
    RebuildRowList();
  });
}

bool TkcFilterControlModel::AreAllRowsComplete() {
  // Groups count as complete; a condition needs an item and an operator, but an empty value
  // doesn't hold it back. The test reads the flat list, which must therefore be current.
  return std::all_of(fRows.begin(), fRows.end(), [](TkcCustomRowViewInfo* row) { return row->IsComplete(); });
}

void TkcFilterControlModel::AddConditionFromRow(TkcConditionViewInfo* ARow, TkcFilterCriteriaItemList* AGroup) {
  TkcValuesViewInfo* values = ARow->Values();
  String blank = LocalizeText("blank");
  Variant value = values->Count() > 0 ? values->Items(0)->Value : Null();
  String text = values->Count() > 0 ? values->Items(0)->ValueText : String();
  switch (ARow->Operator()) {
    case kcoEqual:
    case kcoNotEqual:
      // Only Null is shown as blank here. An empty string keeps its own text, unlike in the
      // default branch, where both read as blank.
      if (value.IsNull()) text = blank;
      break;
    case kcoBlanks:
    case kcoNonBlanks:
      value = Null();
      text = blank;
      break;
    case kcoBetween:
    case kcoNotBetween: {
      // The smaller bound first; a range with an empty bound stays as typed.
      int first = 0, second = values->Count() > 1 ? 1 : 0;
      const Variant& low = values->Items(first)->Value;
      const Variant& high = values->Items(second)->Value;
      // Only the indexes are swapped, so value and text stay paired and the row keeps its order.
      // Bounds typed as 20 and 5 are written as 5 and 20.
      if (!IsBlankValue(low) && !IsBlankValue(high) && CompareVariants(low, high) > 0) std::swap(first, second);
      value = VarArrayOf({values->Items(first)->Value, values->Items(second)->Value});
      text = JoinDisplayTexts({values->Items(first)->ValueText, values->Items(second)->ValueText});
      break;
    }
    case kcoInList:
    case kcoNotInList: {
      // The upper bound is inclusive: three values give 0 to 2. The list must hold at least one
      // value, as AdjustValues ensures.
      value = VarArrayCreate(0, values->Count() - 1);
      std::vector<String> texts;
      for (int i = 0; i < values->Count(); ++i) {
        value.SetItem(i, values->Items(i)->Value);
        texts.push_back(values->Items(i)->ValueText);
      }
      text = JoinDisplayTexts(texts);
      break;
    }
    default:
      if (IsBlankValue(value)) text = blank;
      break;
  }
  fCriteria->AddItem(AGroup, ARow->ItemLink, ConditionOperatorKind(ARow->Operator()), value, text);
}

// The counterpart of BuildGroup: nesting and order are kept, and an empty group is written as an
// empty list.
void TkcFilterControlModel::BuildCriteriaGroup(TkcGroupViewInfo* ARow, TkcFilterCriteriaItemList* AGroup) {
  for (int i = 0; i < ARow->RowCount(); ++i) {
    TkcCustomRowViewInfo* row = ARow->Rows(i);
    if (auto* group = dynamic_cast<TkcGroupViewInfo*>(row)) {
      TkcFilterCriteriaItemList* list = AGroup->AddItemList(fboAnd);
      list->SetBoolOperatorKind(group->BoolOperator);
      BuildCriteriaGroup(group, list);
    } else {
      AddConditionFromRow(static_cast<TkcConditionViewInfo*>(row), AGroup);
    }
  }
}

void TkcFilterControlModel::BuildCriteriaFromRows() {
  // Comes before the completeness test because the handler may still change the rows, for instance
  // by closing an editor.
  if (OnBeforeBuildCriteria) OnBeforeBuildCriteria();
  // No error is raised, so saving and the caption and text getters go on with the criteria as last
  // built.
  if (!AreAllRowsComplete()) return;
  fCriteria->BeginUpdate();
  try {
    fCriteria->Clear();
    fCriteria->Root()->SetBoolOperatorKind(fRoot->BoolOperator);
    BuildCriteriaGroup(fRoot.get(), fCriteria->Root());
  } catch (...) {
    fCriteria->EndUpdate();
    throw;
  }
  fCriteria->EndUpdate();
}

// Searches in display order. ABound is written only when a row is returned: 0 for the first bound,
// 1 for the second.
TkcConditionViewInfo* TkcFilterControlModel::FindOpenRange(int& ABound) const {
  for (TkcCustomRowViewInfo* row : fRows) {
    auto* condition = dynamic_cast<TkcConditionViewInfo*>(row);
    if (!condition || (condition->Operator() != kcoBetween && condition->Operator() != kcoNotBetween)) continue;
    TkcValuesViewInfo* values = condition->Values();
    for (int i = 0; i < values->Count(); ++i)
      if (IsBlankValue(values->Items(i)->Value)) {
        ABound = i;
        return condition;
      }
  }
  return nullptr;
}

void TkcFilterControlModel::ApplyFilter() {
  if (!fLink) return;
  TkcFilterCriteria* target = fLink->GetCriteria();
  if (!target) return;
  // Has to precede the range check, since its handler may still put a typed bound into a row.
  BuildCriteriaFromRows();
  // An empty bound sorts before every value, so such a range filters nothing the user meant.
  int bound;
  if (FindOpenRange(bound)) RaiseFilterControlError(LocalizeText("A range needs both of its values"));
  // The link may hand out the model's own criteria; copying them onto themselves and reading them
  // back would then be pointless.
  bool differs = target != fCriteria.get();
  // Reads back what the target really holds after success or failure, so the builder shows the
  // filter in force. Rows are rebuilt too, since they were made from the earlier criteria.
  auto restore = [&] {
    if (!differs) return;
    fCriteria->Assign(target);
    BuildRowsFromCriteria();
  };
  try {
    if (differs) target->AssignItems(fCriteria.get());
    if (OnApplyFilter) OnApplyFilter(Sender ? Sender : this);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TkcFilterControlModel::ClearAll() {
  InModelUpdate(*this, [&] {
    // Rows go before the criteria because they hold pointers to its items.
    ResetRows();
    fCriteria->Clear();
  });
}

// Walks nested groups and raises at the first misfit. It changes nothing, so a refused filter
// leaves the current one alone.
void TkcFilterControlModel::CheckLoadedCriteria(TkcFilterCriteriaItemList* AGroup) {
  for (int i = 0; i < AGroup->GetCount(); ++i) {
    TkcCustomFilterCriteriaItem* node = AGroup->GetItem(i);
    if (node->IsItemList()) {
      CheckLoadedCriteria(static_cast<TkcFilterCriteriaItemList*>(node));
      continue;
    }
    auto* item = static_cast<TkcFilterCriteriaItem*>(node);
    int index = IndexOfItemLink(item->ItemLink());
    if (index < 0) CantBuildFilter();
    // A range holds exactly two values, a list at least one, any other condition one value.
    const Variant& values = item->Value();
    // A count of -1 marks a scalar. A scalar suits a list, as one item, but not a range; a range
    // with 3 values, an empty list and an equality holding an array are all refused.
    const int count = values.IsArray() ? values.ArrayCount() : -1;
    bool fits = count < 0;
    switch (ConditionOperatorOf(item->OperatorKind(), false)) {
      case kcoBetween:
      case kcoNotBetween: fits = count == 2; break;
      case kcoInList:
      case kcoNotInList: fits = count != 0; break;
      default: break;
    }
    if (!fits) RaiseFilterControlError(LocalizeText("Invalid value"));
    TkcValueTypeClass type = fLink->GetValueType(index);
    // A LIKE pattern is text to match and need not convert to the item's type; without a value
    // type there is nothing to test against.
    if (!type || item->OperatorKind() == foLike || item->OperatorKind() == foNotLike) continue;
    const Variant& value = item->Value();
    bool accepted = true;
    auto check = [&](const Variant& AValue) {
      // The conversion is tried on a copy, so the loaded value stays as it was read.
      Variant copy = AValue;
      if (!type->TryConvert(copy)) accepted = false;
    };
    if (value.IsArray())
      for (int k = value.ArrayLowBound(); k <= value.ArrayHighBound(); ++k) check(value[k]);
    else
      check(value);
    if (!accepted) RaiseFilterControlError(LocalizeText("Invalid value"));
  }
}

void TkcFilterControlModel::LoadFromStream(TStream* AStream) {
  if (!HasItems()) CantBuildFilter();
  // Read and checked aside first, so that a damaged filter leaves the one in force.
  TkcFilterControlCriteria loaded(this);
  try {
    loaded.ReadData(AStream);
  } catch (const EkcFilterControlError&) {
    // These errors pass unchanged; other exceptions are reworded below as a damaged filter.
    throw;
  } catch (const Exception& E) {
    RaiseFilterControlError(LocalizeText("The filter is damaged") + " (" + E.Message() + ")");
  }
  CheckLoadedCriteria(loaded.Root());
  // The current filter is given up only from here on, once reading and checking have succeeded.
  ClearAll();
  fCriteria->Assign(&loaded);
  BuildRowsFromCriteria();
}

void TkcFilterControlModel::LoadFromFile(const String& AFileName) {
  TMemoryStream data;
  {
    TFileStream file(AFileName, fmOpenRead);
    // A count of 0 copies the whole source stream. The file is closed at the end of this block,
    // before any parsing.
    data.CopyFrom(&file, 0);
  }
  data.SetPosition(0);
  if (!HasItems()) CantBuildFilter();
  // This first reading is a trial whose result is dropped. It puts the file name into the error
  // and refuses trailing bytes, which LoadFromStream accepts because a stream may carry other data
  // after the filter.
  TkcFilterControlCriteria loaded(this);
  try {
    loaded.ReadData(&data);
    if (data.Position() != data.Size()) throw EReadError("data after the filter's end");
  } catch (const Exception& E) {
    RaiseFilterControlError(LocalizeText("The filter file is damaged") + " (" + E.Message() + "): " + AFileName);
  }
  // The trial left the position at the end, so LoadFromStream needs it back at the start to check
  // and install the filter.
  data.SetPosition(0);
  LoadFromStream(&data);
}

void TkcFilterControlModel::SaveToStream(TStream* AStream) {
  BuildCriteriaFromRows();
  fCriteria->WriteData(AStream);
}

void TkcFilterControlModel::SaveToFile(const String& AFileName) {
  TMemoryStream data;
  // The filter is completed in memory first, so an error while building it touches no file.
  SaveToStream(&data);
  // The temporary file lies beside the target, so the rename needn't cross to another volume.
  String temporary = AFileName + ".tmp";
  {
    // The inner block closes the file, and so finishes writing it, before the rename.
    TFileStream file(temporary, fmCreate);
    data.SetPosition(0);
    file.CopyFrom(&data, 0);
  }
  if (std::rename(temporary.c_str(), AFileName.c_str()) != 0) {
    DeleteFile(temporary);
    throw EFCreateError("Cannot create file \"" + AFileName + "\"");
  }
}

String TkcFilterControlModel::GetFilterCaption() {
  // Rebuilding first makes the caption reflect the rows as edited now, not the filter last
  // applied.
  BuildCriteriaFromRows();
  return fCriteria->GetFilterCaption();
}

String TkcFilterControlModel::GetFilterText() {
  BuildCriteriaFromRows();
  return fCriteria->GetFilterText();
}

TkcConditionViewInfo* TkcFilterControlModel::AddCondition(TkcGroupViewInfo* AGroup) {
  TkcConditionViewInfo* row = nullptr;
  InModelUpdate(*this, [&] {
    row = new TkcConditionViewInfo(this, nullptr, AGroup ? AGroup : fRoot.get());
    // SetItem returns early when the link has no items; this call still gives the row a usable
    // text editor in that case.
    row->RefreshEditor();
    row->SetItem(-1);
    RebuildRowList();
  });
  return row;
}

TkcGroupViewInfo* TkcFilterControlModel::AddGroup(TkcGroupViewInfo* AGroup) {
  TkcGroupViewInfo* row = nullptr;
  InModelUpdate(*this, [&] {
    // A null AGroup means the root; the new group starts empty.
    row = new TkcGroupViewInfo(this, nullptr, AGroup ? AGroup : fRoot.get());
    RebuildRowList();
  });
  return row;
}

void TkcFilterControlModel::RemoveRow(TkcCustomRowViewInfo* ARow) {
  if (!ARow || ARow == fRoot.get()) return;
  InModelUpdate(*this, [&] {
    // The row leaves its parent by itself, and a group takes its nested rows with it. The list
    // then points to destroyed rows until it is rebuilt, so both steps share one bracket and
    // OnChanged sees only the finished list.
    delete ARow;
    RebuildRowList();
  });
}
