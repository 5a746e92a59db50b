/*
 * Binds a data controller to a TDataSet: controller fields are resolved to dataset fields, records
 * are loaded into the controller's storage or read live from the link's buffer in grid mode, and
 * edits go back through the dataset. Dataset notices enter at TkcDBDataLink, which chooses between
 * a full reload, a one-record refresh, a mirrored insert and a mere cursor move, and hands the
 * choice to TkcDBDataProvider. Several providers may share one dataset, so freeze counts, locate
 * locks, the post-locate flag and the listener list keep one reader's cursor moves from looking
 * like changes to the others. Walks that must give the cursor back run between SavePosition and
 * RestorePosition. Outside grid mode records are matched to the dataset by key, or by record
 * number when there is no key; in grid mode bookmarks stand for the selected rows.
 */
#include "data/kcDBData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// No field gives the string type, so an unbound column still has a type, and a field type without
// a case of its own falls to the variant type. RefreshField and TkcDBRecordsAhead both take their
// column types from here; records read ahead can only be handed over if the two agree on the type
// of a field.
TkcValueTypeClass GetValueTypeClassByField(TField* AField) {
  if (!AField) return TkcStringValueType::Class();
  switch (AField->DataType()) {
    case ftString: return TkcStringValueType::Class();
    case ftSmallint: return TkcSmallintValueType::Class();
    case ftInteger:
    case ftAutoInc: return TkcIntegerValueType::Class();
    case ftWord: return TkcWordValueType::Class();
    case ftBoolean: return TkcBooleanValueType::Class();
    case ftFloat:
    case ftCurrency: return TkcFloatValueType::Class();
    case ftBCD: return TkcCurrencyValueType::Class();
    case ftDate:
    case ftTime:
    case ftDateTime: return TkcDateTimeValueType::Class();
    case ftWideString: return TkcWideStringValueType::Class();
    case ftLargeint: return TkcLargeIntValueType::Class();
    case ftFMTBcd: return TkcFMTBcdValueType::Class();
    default: return TkcVariantValueType::Class();
  }
}

// ---- Field utilities --------------------------------------------------------------------------------

std::vector<String> SplitFieldNames(const String& ANames) {
  // Parts are trimmed and empty ones dropped, so stray separators do no harm. "ID; Name;" has size
  // 9: the passes cut 0 to 2 as "ID", 3 to 8 as "Name", then an empty part at 9, which is skipped,
  // and start becomes 10, which ends the loop.
  std::vector<String> names;
  std::size_t start = 0;
  // Equality is allowed because a start equal to the size is still a legal position for substr and
  // just yields an empty part. The step to end + 1 guarantees that each pass moves on.
  while (start <= ANames.size()) {
    std::size_t end = ANames.find(';', start);
    if (end == String::npos) end = ANames.size();
    String name = Trim(ANames.substr(start, end - start));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

// Counts real names rather than separators, so "ID;" is a single name and may still share a column
// in ShareColumnByName.
bool IsMultipleFieldNames(const String& ANames) { return SplitFieldNames(ANames).size() > 1; }
int GetFieldNamesCount(const String& ANames) { return static_cast<int>(SplitFieldNames(ANames).size()); }

void GetFieldNames(const String& ANames, TStrings* AList) {
  AList->Clear();
  for (const String& n : SplitFieldNames(ANames)) AList->Add(n);
}

// The single place where a bound field's value becomes a Variant for storage. The reader for
// records ahead uses it too, so both ways of loading a record give the same values.
Variant ReadFieldValue(TField* AField) {
  // One read of the value (a null field answers Null).
  Variant value = AField->Value();
  if (AField->FieldKind() == fkAggregate || value.IsNull()) return value;
  // A wide-string field whose value arrives in another variant type is converted, so that its
  // column sees one kind of string. Null has already left on the line before and stays Null
  // instead of becoming text.
  if (AField->DataType() == ftWideString && value.VarType() != varOleStr) return Variant(value.AsWideString());
  return value;
}

// A double given to a date-time field is taken as a date-time number. Other values, and other
// fields, go through the field's general assignment.
void WriteFieldValue(TField* AField, const Variant& AValue) {
  if (dynamic_cast<TDateTimeField*>(AField) && AValue.VarType() == varDouble)
    AField->SetAsDateTime(AValue.AsDouble());
  else
    AField->SetValue(AValue);
}

// The shape of the result depends on the number of fields: none gives Null, one gives the bare
// value, several give an array indexed from 0 in field order. WriteFieldsValue, ItemOf and the key
// comparisons expect exactly this shape, so it must change in all of them together.
Variant ReadFieldsValue(const std::vector<TField*>& AFields) {
  if (AFields.empty()) return Null();
  if (AFields.size() == 1) return ReadFieldValue(AFields.front());
  Variant values = Variant::MakeArray(static_cast<int>(AFields.size()));
  for (std::size_t i = 0; i < AFields.size(); ++i) values.SetItem(static_cast<int>(i), ReadFieldValue(AFields[i]));
  return values;
}

// The counterpart of ReadFieldsValue. A single field takes the value as it is, even if it is an
// array; an empty list of fields writes nothing.
void WriteFieldsValue(const std::vector<TField*>& AFields, const Variant& AValue) {
  if (AFields.size() == 1) {
    AFields.front()->SetValue(AValue);
    return;
  }
  // Fields without a matching array item are set to Null and do not keep their old value. Three
  // fields with the array (7, "A") receive 7, "A" and Null; two fields with a plain 7 both receive
  // Null.
  for (std::size_t i = 0; i < AFields.size(); ++i)
    AFields[i]->SetValue(
        AValue.IsArray() && static_cast<int>(i) < AValue.ArrayCount() ? AValue.GetItem(static_cast<int>(i)) : Null());
}

// A lookup field changes through its key fields, so each name in KeyFields must be found in the
// same dataset and be modifiable. One unknown or read-only key, or no key names at all, makes the
// answer false.
bool CanModifyLookupField(TField* AField) {
  TDataSet* ds = AField->DataSet();
  if (!ds) return false;
  const std::vector<String> names = SplitFieldNames(AField->KeyFields);
  if (names.empty()) return false;
  for (const String& n : names) {
    TField* key = ds->FindField(n);
    if (!key || !key->CanModify()) return false;
  }
  return true;
}

namespace {
// The two ranges depend on the declaration order of TFieldType: the types declared between ftBlob
// and ftCursor, and between ftADT and ftDataSet, count as binary. A type inserted there would be
// drawn in without any change here.
bool IsBinaryLikeType(TFieldType t) {
  return t == ftBytes || t == ftVarBytes || (t >= ftBlob && t <= ftCursor) || (t >= ftADT && t <= ftDataSet);
}
}  // namespace

// With AByValue the field only has to be modifiable. Without it the change comes as text, which a
// binary-like field can take only through an OnSetText handler.
bool CanModifyField(TField* AField, bool AByValue) {
  if (!AField->CanModify()) return false;
  if (AByValue) return true;
  return !IsBinaryLikeType(AField->DataType()) || static_cast<bool>(AField->OnSetText);
}

// Tells whether the plain value is not enough to show the field, so that its display text must be
// stored next to the value. The tests run from the strongest reason down: a handler or mask
// decides at once, and ADefault counts only for binary-like and boolean fields that have neither.
bool NeedsFieldDisplayText(TField* AField, bool ADefault) {
  if (AField->OnGetText || !AField->EditMask().empty()) return true;
  if (IsBinaryLikeType(AField->DataType()) || AField->DataType() == ftBoolean) return ADefault;
  if (auto* agg = dynamic_cast<TAggregateField*>(AField)) return !agg->DisplayFormat.empty() || agg->Currency;
  // Numeric fields need the text when a display or edit format is set, or else when the field
  // class has a currency flag and it is on. The remaining numeric classes have no such flag and
  // answer false.
  if (auto* n = dynamic_cast<TNumericField*>(AField)) {
    if (!n->DisplayFormat().empty() || !n->EditFormat().empty()) return true;
    if (auto* f = dynamic_cast<TFloatField*>(AField)) return f->Currency();
    if (auto* b = dynamic_cast<TBCDField*>(AField)) return b->Currency();
    if (auto* b = dynamic_cast<TFMTBCDField*>(AField)) return b->Currency();
    return false;
  }
  // A time of day is a date-time value on day 0, whose plain text would be that day's date.
  if (AField->DataType() == ftTime) return true;
  if (auto* d = dynamic_cast<TDateTimeField*>(AField)) return !d->DisplayFormat().empty();
  if (auto* t = dynamic_cast<TSQLTimeStampField*>(AField)) return !t->DisplayFormat().empty();
  return false;
}

// A display format or an OnGetText handler overrides the currency flag, because the text then
// follows them and not the currency layout. UseItemStoredText relies on this answer to turn down
// the stored text of plain currency fields.
bool IsCurrencyField(TField* AField) {
  auto* n = dynamic_cast<TNumericField*>(AField);
  if (!n || !n->DisplayFormat().empty() || AField->OnGetText) return false;
  if (auto* f = dynamic_cast<TFloatField*>(AField)) return f->Currency();
  if (auto* b = dynamic_cast<TBCDField*>(AField)) return b->Currency();
  if (auto* b = dynamic_cast<TFMTBCDField*>(AField)) return b->Currency();
  return false;
}

// Gives the name to use in filter text. A non-empty Origin wins unless it is to be ignored, and is
// used exactly as written; otherwise the field name is used and quoted only if it is not a valid
// identifier. No field gives an empty string.
String GetFilterFieldName(TField* AField, bool AIgnoreOrigin) {
  if (!AField) return String();
  String name = AIgnoreOrigin ? String() : AField->Origin();
  if (!name.empty()) return name;
  name = AField->FieldName();
  if (IsValidIdent(name)) return name;
  // Inside the brackets each closing bracket is doubled, so that it does not end the quoted name
  // early. The field name "Qty [kg]" becomes "[Qty [kg]]]": one bracket of the name, its double,
  // and the one that closes the quoting.
  String quoted = "[";
  for (char ch : name) {
    quoted += ch;
    if (ch == ']') quoted += ']';
  }
  return quoted + "]";
}

bool SameFieldName(const String& AName1, const String& AName2) {
  return AnsiUpperCase(AName1) == AnsiUpperCase(AName2);
}

// ---- Adapters -----------------------------------------------------------------------------------------

bool TkcDBAdapterList::FindAdapter(TClass ADataSetClass, int& AIndex) {
  // The list keeps ancestors before their descendants, so the scan from the end meets the most
  // specific matching class first. True means AIndex is the entry for the class itself or its
  // nearest registered ancestor. False means AIndex is only a hint for inserting: the first
  // registered descendant, or -1.
  AIndex = -1;
  for (int i = Count() - 1; i >= 0; --i) {
    TClass registered = Items(i)->DataSetClass();
    if (ADataSetClass->InheritsFrom(registered)) {
      AIndex = i;
      return true;
    }
    // Noted without stopping, since an ancestor may still follow further down the list. Later
    // passes overwrite it, so the lowest index of a descendant is what remains when no ancestor is
    // found.
    if (registered->InheritsFrom(ADataSetClass)) AIndex = i;
  }
  return false;
}

// Keeps the ancestors-first order that FindAdapter depends on. With A and C registered, where C
// descends from B and B from A, registering B finds A at 0 and goes in at 1, giving A, B, C.
// Registering a class a second time places the new adapter after the old one, so the newer one is
// found first.
void TkcDBAdapterList::RegisterAdapter(TClass ADataSetClass, TkcDBAdapterItemClass AAdapterClass) {
  int index = -1;
  const bool ancestor = FindAdapter(ADataSetClass, index);
  TkcDBAdapterItem* item = AAdapterClass.Create(ADataSetClass);
  if (ancestor)
    fItems.insert(fItems.begin() + index + 1, item);
  else if (index >= 0)
    fItems.insert(fItems.begin() + index, item);
  else
    fItems.push_back(item);
}

void TkcDBAdapterList::UnregisterAdapter(TClass ADataSetClass, TkcDBAdapterItemClass AAdapterClass) {
  // Both the dataset class and the adapter class must match, and every matching entry goes.
  // Running backwards keeps the indexes still to be visited valid while entries are erased.
  for (int i = Count() - 1; i >= 0; --i)
    if (Items(i)->DataSetClass() == ADataSetClass && Items(i)->ClassType() == AAdapterClass.ClassInfo()) {
      delete Items(i);
      fItems.erase(fItems.begin() + i);
    }
}

void TkcDBAdapterList::Clear() {
  // The list owns its adapters, so each is deleted before its pointer is dropped.
  while (!fItems.empty()) {
    delete fItems.back();
    fItems.pop_back();
  }
}

void TkcDBFilterOperatorAdapter::PrepareOperatorClass(TkcFilterCriteriaItem* /*AItem*/, TDataSet* ADataSet,
                                                      TkcFilterOperatorClass& AClass) {
  // AClass is both input and result. It stays as it was when there is no dataset, no operator, or
  // an operator that is neither a null nor a not-null test.
  if (!ADataSet || !AClass) return;
  // The dataset is recognised by its class name alone: any name containing "query", in any case,
  // gets the SQL forms of the null tests. A dataset class whose name lacks the word keeps the
  // ordinary operators, even if it runs SQL.
  if (AnsiUpperCase(ADataSet->ClassName()).find("QUERY") == String::npos) return;
  if (AClass.InheritsFrom(TkcFilterNotNullOperator::StaticClass()))
    AClass = TkcFilterSQLNotNullOperator::StaticClass();
  else if (AClass.InheritsFrom(TkcFilterNullOperator::StaticClass()))
    AClass = TkcFilterSQLNullOperator::StaticClass();
}

namespace {
// A process-wide list, kept until the process ends, with one adapter registered for TDataSet.
TkcDBAdapterList* NewAdapterList(TkcDBAdapterItemClass AAdapterClass) {
  auto* list = new TkcDBAdapterList();
  list->RegisterAdapter(TDataSet::StaticClass(), AAdapterClass);
  return list;
}
}  // namespace

TkcDBAdapterList* FilterOperatorAdapters() {
  static TkcDBAdapterList* list = NewAdapterList(TkcDBFilterOperatorAdapter::StaticClass());
  return list;
}

TkcDBFilterOperatorAdapter* GetFilterOperatorAdapter(TDataSet* ADataSet) {
  if (!ADataSet) return nullptr;
  // The TDataSet entry made together with the list serves dataset classes without an adapter of
  // their own. Null therefore means no dataset, that this entry was unregistered, or that the item
  // found is not a filter operator adapter.
  int index = -1;
  if (!FilterOperatorAdapters()->FindAdapter(ADataSet->ClassType(), index)) return nullptr;
  return dynamic_cast<TkcDBFilterOperatorAdapter*>(FilterOperatorAdapters()->Items(index));
}

// ---- Detail filter adapter -------------------------------------------------------------------------------

namespace {
// Takes one item out of a key value in the shape ReadFieldsValue gives it: bare for a single name,
// an array for several. An array that is too short, or a bare value where several names are
// expected, yields Null.
Variant ItemOf(const Variant& AValues, std::size_t AIndex, std::size_t ACount) {
  if (ACount == 1 && !AValues.IsArray()) return AValues;
  return AValues.IsArray() && static_cast<int>(AIndex) < AValues.ArrayCount()
             ? AValues.GetItem(static_cast<int>(AIndex))
             : Null();
}
}  // namespace

// Compares the parameters a query now holds with the values a detail wants. A missing parameter
// means it is not the current query; with no names at all there is nothing to compare and the
// answer is true.
bool TkcDBProviderDetailFilterAdapter::IsCurrentQuery(TDataSet* ADataSet, const String& AParamNames,
                                                      const Variant& AValues) {
  TStrings* params = ADataSet ? ADataSet->ParamsList() : nullptr;
  if (!params) return false;
  const std::vector<String> names = SplitFieldNames(AParamNames);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (params->IndexOfName(names[i]) < 0) return false;
    const Variant value = ItemOf(AValues, i, names.size());
    const String text = params->Values(names[i]);
    // Parameters are held as text, so Null matches only an empty text, the same form
    // ReopenDetailQuery writes for it. Other values are compared with the text wrapped in a
    // variant.
    if (value.IsNull() ? !text.empty() : !VariantsEqual(Variant(text), value)) return false;
  }
  return true;
}

void TkcDBProviderDetailFilterAdapter::ReopenDetailQuery(TDataSet* ADataSet, const String& AParamNames,
                                                         const Variant& AValues, bool& AReopened) {
  TStrings* params = ADataSet ? ADataSet->ParamsList() : nullptr;
  if (!params) return;
  // A query that already holds these parameters is only rewound. AReopened is left alone then,
  // since the field objects are the same and need no new binding.
  if (IsCurrentQuery(ADataSet, AParamNames, AValues)) {
    ADataSet->First();
    return;
  }
  const std::vector<String> names = SplitFieldNames(AParamNames);
  kcBracket([ADataSet] { ADataSet->DisableControls(); },
            [&] {
              // The dataset is closed before its parameters change and opened again with all of
              // them set, so it never runs with a mix of old and new values. With the controls
              // disabled, the linked views do not see the closed state in between.
              ADataSet->Close();
              for (std::size_t i = 0; i < names.size(); ++i) {
                const Variant value = ItemOf(AValues, i, names.size());
                params->SetValues(names[i], value.IsNull() ? String() : value.AsString());
              }
              ADataSet->Open();
            },
            [ADataSet] { ADataSet->EnableControls(); });
  // Read by TkcDBDataProvider::First, which answers by binding the fields again and by replacing
  // its saved bookmark, both of which belonged to the dataset before the reopening.
  AReopened = true;
}

void TkcDBProviderDetailFilterAdapter::SelectDetail(TDataSet* ADataSet, const String& AKeyFieldNames,
                                                    const Variant& AValues, bool ASQLMode, bool& AReopened) {
  // In SQL mode the query is run again for the wanted keys, so it holds just this detail's rows.
  // Otherwise the shared dataset is placed on the first matching row, and IsEOF ends the read at
  // the first row with another key, so the rows of one master have to lie next to each other. A
  // failed Locate needs no handling here, because IsEOF compares the keys anyway.
  if (ASQLMode)
    ReopenDetailQuery(ADataSet, AKeyFieldNames, AValues, AReopened);
  else if (ADataSet)
    ADataSet->Locate(AKeyFieldNames, AValues);
}

TkcDBAdapterList* DetailFilterAdapters() {
  static TkcDBAdapterList* list = NewAdapterList(TkcDBProviderDetailFilterAdapter::StaticClass());
  return list;
}

// Never returns null: without a dataset or a fitting adapter it throws, so the callers can use the
// result directly.
TkcDBProviderDetailFilterAdapter* TkcDBDataController::GetDetailFilterAdapter() {
  int index = -1;
  TDataSet* ds = DataSet();
  if (ds && DetailFilterAdapters()->FindAdapter(ds->ClassType(), index))
    if (auto* adapter = dynamic_cast<TkcDBProviderDetailFilterAdapter*>(DetailFilterAdapters()->Items(index)))
      return adapter;
  throw EkcInvalidDataControllerOperation("DetailFilterController not found");
}

bool TkcDBDataModeController::DetailIsCurrentQuery(const String& AKeyFieldNames, const Variant& AKeyValues) {
  // A handler replaces the adapter's answer entirely, as it does in DetailFirst. An application
  // that selects its details in its own way should supply both, so that the test and the selection
  // agree.
  if (OnDetailIsCurrentQuery)
    return OnDetailIsCurrentQuery(this, fDataController->DataSet(), AKeyFieldNames, AKeyValues);
  return fDataController->GetDetailFilterAdapter()->IsCurrentQuery(fDataController->DataSet(), AKeyFieldNames,
                                                                   AKeyValues);
}

void TkcDBDataModeController::DetailFirst(const String& AKeyFieldNames, const Variant& AKeyValues, bool& AReopened) {
  // Reset before the handler or adapter runs, so one that does not touch it reports that the
  // dataset was not reopened.
  AReopened = false;
  if (OnDetailFirst) {
    OnDetailFirst(this, fDataController->DataSet(), AKeyFieldNames, AKeyValues, AReopened);
    return;
  }
  fDataController->GetDetailFilterAdapter()->SelectDetail(fDataController->DataSet(), AKeyFieldNames, AKeyValues,
                                                          DetailInSQLMode, AReopened);
}

// ---- Fields and the reader --------------------------------------------------------------------------

void TkcDBDataField::ComponentRemoved(TComponent* AComponent) {
  // RefreshField binds only the owner of a shared column, so a sharing field has no binding of its
  // own to drop.
  if (SharedField()) return;
  TkcCustomDataField::ComponentRemoved(AComponent);
  // Losing one of several fields unbinds them all. A shortened list would move the remaining
  // values to other places in the array that ReadFieldsValue builds.
  auto it = std::find(fDBFields.begin(), fDBFields.end(), AComponent);
  if (it == fDBFields.end()) return;
  // Unbound now; the rebuild follows from the dataset's own notice (closing, or its field list
  // changing), not from inside the field's destruction, when the dataset is half torn down.
  fDBFields.clear();
}

// Decides whether the value can be edited in place. A field bound to several dataset fields never
// can. A lookup can only be changed by key and is judged by its key fields, and any other bound
// field must be a data field of a modifiable dataset.
bool TkcDBDataField::CanModify(TkcDataEditValueSource AValueSource) {
  if (IsUnbound()) return TkcCustomDataField::CanModify(AValueSource);
  if (DBFields().size() != 1 || !TkcCustomDataField::CanModify(AValueSource)) return false;
  TField* f = DBFields().front();
  if (IsLookup()) {
    // A lookup value is changed through its key fields only.
    if (AValueSource != evsKey || SubFieldCount() == 0) return false;
    // The key sub-fields are taken from Owner() because a field sharing a column has none of its
    // own: ShareColumnByName clears them. One unbound or read-only key makes the whole lookup
    // read-only.
    for (TkcDBDataField* sub : Owner()->fSubFields)
      if (!sub->DBField() || !CanModifyField(sub->DBField(), true)) return false;
    return true;
  }
  return f->FieldKind() == fkData && f->DataSet() && f->DataSet()->CanModify();
}

bool TkcDBDataField::HasInternalValues() {
  // Bound fields take their values from the dataset record; unbound ones keep theirs.
  return DBFields().empty();
}

Variant TkcDBDataField::ReadValue() const { return ReadFieldsValue(DBFields()); }

void TkcDBDataField::TakeOverColumn(TkcCustomDataField* ASource) {
  TkcCustomDataField::TakeOverColumn(ASource);
  // The heir of a column is bound as its owner was, with its sub-fields.
  if (auto* source = dynamic_cast<TkcDBDataField*>(ASource)) {
    // The bindings move and are not copied, and the source's lists are emptied. Otherwise the
    // source's destructor would delete sub-fields that belong to this field from here on.
    fDBFields = std::move(source->fDBFields);
    source->fDBFields.clear();
    // This field's own sub-fields are deleted before the list is replaced; they would otherwise
    // lose their only owner.
    ClearSubFields();
    fSubFields = std::move(source->fSubFields);
    source->fSubFields.clear();
    // Each sub-field must point at its new parent, because its destructor takes itself out of the
    // parent's list through this pointer.
    for (TkcDBDataField* sub : fSubFields) sub->fParentField = this;
  }
}

TkcDBDataField::~TkcDBDataField() {
  // Leaves the parent's list first, so that the parent neither keeps a dangling pointer nor
  // deletes this field again. ClearSubFields depends on this step: its loop ends only because each
  // deleted sub-field removes itself.
  if (fParentField) fParentField->RemoveSubField(this);
  ClearSubFields();
}

void TkcDBDataField::AddSubField(TkcDBDataField* AField) {
  // Adding the same field twice is harmless. A field that already has another parent is refused,
  // because the parent deletes its sub-fields and two parents would delete the same one.
  if (std::find(fSubFields.begin(), fSubFields.end(), AField) != fSubFields.end()) return;
  if (AField->fParentField) throw EkcInvalidDataControllerOperation("ADataField.FParentField <> nil");
  fSubFields.push_back(AField);
  AField->fParentField = this;
}

void TkcDBDataField::RemoveSubField(TkcDBDataField* AField) {
  auto it = std::find(fSubFields.begin(), fSubFields.end(), AField);
  if (it == fSubFields.end()) return;
  fSubFields.erase(it);
  AField->fParentField = nullptr;
}

void TkcDBDataField::ClearSubFields() {
  while (!fSubFields.empty()) delete fSubFields.back();  // each one leaves the list itself
}

std::vector<TField*> TkcDBDataField::SubFieldDBFields() const {
  // Unbound sub-fields are skipped, so the result can be shorter than SubFieldCount. Code that
  // pairs it with values by position relies on all of the keys being bound.
  std::vector<TField*> fields;
  for (TkcDBDataField* sub : Owner()->fSubFields)
    if (TField* field = sub->DBField()) fields.push_back(field);
  return fields;
}

// Finds the cached facts about a column, or works them out on first use. The returned reference
// points into a vector, so it holds only until a later call adds another column.
const TkcValueDefDBReader::TColumn& TkcValueDefDBReader::ColumnOf(TkcValueDef* AValueDef) {
  const std::size_t n = fColumns.size();
  for (std::size_t k = 0; k < n; ++k) {
    // The search starts at the column found last and wraps round, because a reader asks for the
    // same or the following column nearly always. With four columns and fNext at 2 the order is 2,
    // 3, 0, 1: for k = 2 the sum 4 is not below 4, so 4 is subtracted.
    const std::size_t i = fNext + k < n ? fNext + k : fNext + k - n;
    if (fColumns[i].ValueDef == AValueDef) {
      fNext = i;
      return fColumns[i];
    }
  }
  TkcCustomDataField* field = FieldOfValueDef(AValueDef);
  auto* dbField = dynamic_cast<TkcDBDataField*>(field);
  // Whether the column is internal and whether it can be read in binary are settled once here, not
  // for each record. This is sound because the columns and their bindings stay as they are for the
  // life of a reader.
  fColumns.push_back({AValueDef, dbField, field && field->HasInternalValues(), BinaryField(AValueDef, dbField)});
  fNext = fColumns.size() - 1;
  return fColumns.back();
}

// A data field of a type whose value the column's type takes in its binary form.
TField* TkcValueDefDBReader::BinaryField(const TkcValueDef* AValueDef, const TkcDBDataField* AField) {
  // Only a column bound to exactly one dataset field can take raw data; several fields form an
  // array, which exists only as a variant.
  if (!AField || AField->DBFields().size() != 1) return nullptr;
  TField* f = AField->DBFields().front();
  return TakesBinary(AValueDef->ValueTypeClass(), f) ? f : nullptr;
}

// The types whose Value is the dataset's own value.
bool TkcValueDefDBReader::TakesBinary(TkcValueTypeClass AType, const TField* AField) {
  // Lists the pairs of field type and column type for which storing the raw data gives the same
  // result as storing the field's variant. Lookup and calculated fields are left out because they
  // have no data of their own in the record. Types without a case, such as ftAutoInc or
  // ftWideString, take the slower way through the variant.
  if (!kcFastPathsAllowed() || AField->FieldKind() != fkData || !AField->DataSet()) return false;
  switch (AField->DataType()) {
    case ftSmallint:
    case ftInteger:
      return AType == TkcSmallintValueType::Class() || AType == TkcIntegerValueType::Class() ||
             AType == TkcLargeIntValueType::Class();
    case ftLargeint: return AType == TkcLargeIntValueType::Class();
    case ftFloat: return AType == TkcFloatValueType::Class();
    case ftDate:
    case ftTime:
    case ftDateTime: return AType == TkcDateTimeValueType::Class();
    case ftFMTBcd: return AType == TkcFMTBcdValueType::Class();
    case ftString: return AType == TkcStringValueType::Class();
    case ftBoolean: return AType == TkcBooleanValueType::Class();
    default: return false;
  }
}

bool TkcValueDefDBReader::StoreValue(TkcValueDef* AValueDef, std::uint8_t* ARecord) {
  // False means that nothing was stored and the caller has to go through the variant. It happens
  // when the column has no binary field, the dataset gives no data, or StoreData turns the data
  // down.
  TField* field = ColumnOf(AValueDef).Binary;
  TFieldData d;
  return field && field->DataSet()->GetFieldData(field, d) && StoreData(AValueDef, ARecord, d);
}

bool TkcValueDefDBReader::ReadValues(TkcValueDefs* AList, std::uint8_t* ARecord) {
  // A reader lives for one read of records, during which their lists keep their columns.
  const int count = AList->Count();
  // Places in the list are translated to places in fColumns once per list and then reused for
  // every record. Indexes are kept instead of references, since fColumns may still grow while the
  // loop runs; fNext holds the index ColumnOf has just found or added.
  if (fList != AList || fListColumns.size() != static_cast<std::size_t>(count)) {
    fList = AList;
    fListColumns.clear();
    for (int i = 0; i < count; ++i) {
      ColumnOf(AList->Items(i));
      fListColumns.push_back(fNext);
    }
  }
  // The record the dataset's fields read, asked once per dataset.
  TDataSet* dataSet = nullptr;
  // A negative number means there is no record to read raw, which sends the columns of that
  // dataset through the variant.
  int record = -1;
  for (int i = 0; i < count; ++i) {
    const TColumn& c = fColumns[fListColumns[static_cast<std::size_t>(i)]];
    // Internal columns hold values that exist only in the controller's storage. Reading the
    // dataset again must leave them untouched.
    if (c.Internal) continue;
    TkcValueDef* column = c.ValueDef;
    bool stored = false;
    if (c.Binary) {
      // Neighbouring columns normally belong to one dataset, so the record number is asked again
      // only when the dataset changes from one column to the next.
      if (c.Binary->DataSet() != dataSet) {
        dataSet = c.Binary->DataSet();
        record = dataSet->FieldsRecord();
      }
      TFieldData d;
      stored = record >= 0 && dataSet->GetRecordData(record, c.Binary->FieldNo(), d) && StoreData(column, ARecord, d);
    }
    // A refusal on the binary way costs only time: the value is read through the field as if that
    // way did not exist.
    if (!stored) column->PutValue(ARecord, GetValue(column));
    if (column->KeepsDisplayText()) column->PutText(ARecord, GetDisplayText(column));
  }
  return true;
}

// Writes raw field data straight into the record's bytes. Every combination of data kind and
// column type that does not fit returns false before anything is written, so the caller can still
// store the value as a variant. A true result can also mean that PresentDataAt gave no place to
// write to.
bool TkcValueDefDBReader::StoreData(TkcValueDef* AValueDef, std::uint8_t* ARecord, const TFieldData& d) {
  if (d.Kind == TFieldData::fdNull) {
    AValueDef->MarkNull(ARecord, true);
    return true;
  }
  // Each as the type's StoreValue takes the variant the field's Value would be.
  const TkcValueTypeClass type = AValueDef->ValueTypeClass();
  // memcpy is used because a value's place in the record need not be aligned for its type. It
  // copies exactly the size of the argument, so each caller must first cast to the width the
  // column stores.
  auto put = [&](const auto& AValue) {
    if (std::uint8_t* data = AValueDef->PresentDataAt(ARecord)) std::memcpy(data, &AValue, sizeof AValue);
    return true;
  };
  switch (d.Kind) {
    case TFieldData::fdInteger:
      // A large-integer column takes all 64 bits, so it is handled before the 32-bit range test
      // that applies to the narrower types.
      if (type == TkcLargeIntValueType::Class()) return put(d.Integer);
      // A 32-bit value (wider ones fail the conversion as a variant); a Smallint keeps its low bits.
      if (d.Integer < INT32_MIN || d.Integer > INT32_MAX) return false;
      if (type == TkcIntegerValueType::Class()) return put(static_cast<std::int32_t>(d.Integer));
      // For example 70000 is stored as 4464, which is 70000 less 65536.
      if (type == TkcSmallintValueType::Class()) return put(static_cast<std::int16_t>(d.Integer));
      return false;
    case TFieldData::fdFloat:
      if (type != TkcFloatValueType::Class()) return false;
      return put(d.Float);
    case TFieldData::fdDateTime:
      if (type != TkcDateTimeValueType::Class()) return false;
      return put(d.Float);
    case TFieldData::fdBoolean:
      if (type != TkcBooleanValueType::Class()) return false;
      // Whatever non-zero number the dataset delivers, the column stores a single byte of 0 or 1.
      return put(static_cast<std::uint8_t>(d.Integer != 0));
    case TFieldData::fdScaled:
      // A number of places outside 0 to 63 is refused here, and the value then goes through the
      // variant.
      if (type != TkcFMTBcdValueType::Class() || d.Places < 0 || d.Places > 63) return false;
      if (std::uint8_t* data = AValueDef->PresentDataAt(ARecord))
        TkcFMTBcdValueType::StoreScaled(data, d.Integer, d.Places);
      return true;
    case TFieldData::fdText:
      if (type != TkcStringValueType::Class()) return false;
      if (std::uint8_t* data = AValueDef->PresentDataAt(ARecord)) TkcStringValueType::AssignText(data, d.Text);
      return true;
    default: return false;
  }
}

// ---- Records read ahead ------------------------------------------------------------------------------

// Reads record Record of the dataset as TkcValueDefDBReader reads the current record for a
// controller's columns bound one by one to the fields: the same roads, the same values.
class TkcDBRecordsAhead::TReader : public TkcValueDefReader {
public:
  TReader(TDataSet* ADataSet, const std::vector<TField*>& AFields, std::vector<bool> ABinary)
      : fDataSet(ADataSet), fFields(AFields), fBinary(std::move(ABinary)) {}
  // ReadAvailable sets this before each record; -1 means that no record has been chosen yet.
  int Record = -1;
  bool ReadValues(TkcValueDefs* AList, std::uint8_t* ARecord) override {
    for (int i = 0; i < AList->Count(); ++i) {
      TkcValueDef* column = AList->Items(i);
      TField* field = fFields[static_cast<std::size_t>(i)];
      bool stored = false;
      if (fBinary[static_cast<std::size_t>(i)]) {
        TFieldData d;
        // Raw data is fetched by record number, without moving the dataset's cursor. This is what
        // allows records to be read while the views go on showing the current one.
        stored = fDataSet->GetRecordData(Record, field->FieldNo(), d) &&
                 TkcValueDefDBReader::StoreData(column, ARecord, d);
      }
      // The dataset is pointed at the record only if the value could not be stored raw or a
      // display text is wanted. Both need the field objects, which read whatever record the
      // dataset stands on, so both are read inside the one callback.
      if (!stored || column->KeepsDisplayText())
        fDataSet->ReadFieldsAt(Record, [&] {
          if (!stored) column->PutValue(ARecord, ReadFieldValue(field));
          if (column->KeepsDisplayText()) column->PutText(ARecord, field->DisplayText());
        });
    }
    return true;
  }

private:
  TDataSet* fDataSet;
  // Refers to the list inside the TkcDBRecordsAhead that owns this reader, so the reader must not
  // outlive that object, nor may the list change once reading has begun.
  const std::vector<TField*>& fFields;
  std::vector<bool> fBinary;
};

TkcDBRecordsAhead::TkcDBRecordsAhead(TDataSet* ADataSet)
    : fDataSet(ADataSet), fStorage(std::make_unique<TkcDataStorage>()) {
  // Any condition that fails leaves the object alive but not usable: no column has been added,
  // Count stays 0 and ReadAvailable returns at once. Only a browsing, unfiltered dataset with
  // fields is accepted, because TakeLoadedRecords later insists on the same state.
  if (!fDataSet || !fDataSet->Active() || fDataSet->State() != dsBrowse || fDataSet->Filtered() ||
      !kcFastPathsAllowed() || fDataSet->FieldCount() == 0)
    return;
  std::vector<bool> binary;
  for (int i = 0; i < fDataSet->FieldCount(); ++i) {
    TField* field = fDataSet->Fields()[i];
    // One field that is not plain data of the record rules out reading ahead altogether. The
    // hand-over compares columns and fields place by place and cannot skip one.
    if (field->FieldKind() != fkData || field->FieldNo() <= 0) {
      fFields.clear();
      return;
    }
    // The column a controller's field bound to this one alone gets (RefreshField), keeping the
    // display text where its item may ask for it (a load that does not drops it).
    const TkcValueTypeClass type = GetValueTypeClassByField(field);
    // Column, field and binary flag are added in step, so index i means the same field in all
    // three. The reader and TakeLoadedRecords both depend on that.
    fStorage->ValueDefs()->AddColumn(type, true, NeedsFieldDisplayText(field, true), nullptr);
    fFields.push_back(field);
    binary.push_back(TkcValueDefDBReader::TakesBinary(type, field));
  }
  fReader = std::make_unique<TReader>(fDataSet, fFields, std::move(binary));
  fUsable = true;
}

// Defaulted here because TReader is complete only in this file, and the pointer that owns it needs
// the complete type in order to delete it.
TkcDBRecordsAhead::~TkcDBRecordsAhead() = default;

int TkcDBRecordsAhead::Count() const { return fStorage->RecordCount(); }

void TkcDBRecordsAhead::ReadAvailable(std::chrono::steady_clock::time_point AUntil) {
  if (!fUsable || !fDataSet->Active()) return;
  const int held = fDataSet->RecordCount();
  // Picks up where the last call stopped, as the records already stored equal the next record
  // number to read. For the same reason AppendRecord returns r, as long as nothing is removed from
  // this storage.
  for (int r = Count(); r < held; ++r) {
    fReader->Record = r;
    fStorage->ReadRecord(fStorage->AppendRecord(), fReader.get());
    // The clock is asked only after every 256th record, with r at 255, 511 and so on. A call can
    // therefore overrun its time by up to 255 records, but it never stops between the columns of
    // one record.
    if ((r & 255) == 255 && std::chrono::steady_clock::now() >= AUntil) break;
  }
}

Variant TkcValueDefDBReader::GetValue(TkcValueDef* AValueDef) {
  // Bound fields are read live from the dataset's current record; a column without bindings is
  // left to the base reader.
  if (TkcDBDataField* f = ColumnOf(AValueDef).Field; f && !f->DBFields().empty()) return f->ReadValue();
  return TkcValueDefReader::GetValue(AValueDef);
}

String TkcValueDefDBReader::GetDisplayText(TkcValueDef* AValueDef) {
  if (TkcDBDataField* f = ColumnOf(AValueDef).Field; f && f->DBField()) return f->DBField()->DisplayText();
  return TkcValueDefReader::GetDisplayText(AValueDef);
}

// ---- Data link -------------------------------------------------------------------------------------------

void TkcDBDataLink::ActiveChanged() {
  // The flag is up for the whole notice, also when the provider throws, in which case it is
  // lowered before the exception goes on. UpdateFocusing tests it, so a detail does not drag its
  // master's focus along while the dataset is being opened or closed.
  fProvider->SetActiveChanging(true);
  try {
    fProvider->ActiveChanged(Active());
  } catch (...) {
    fProvider->SetActiveChanging(false);
    throw;
  }
  fProvider->SetActiveChanging(false);
  auto* c = static_cast<TkcDBDataController*>(fProvider->DataController());
  // While the controller is still being loaded, the activation is only noted for later.
  if (c->IsLoading()) c->NoteActivatedWhileLoading();
}

void TkcDBDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // The base class deals with the event first, so a change notice it sends for this very event
  // still sees the old flag. The layout change is only remembered here, and the next
  // DataSetChanged carries it out.
  TDataLink::DataEvent(Event, Info);
  if (Event == deDisabledStateChange && Info == 0) fLayoutChangePending = true;
}

void TkcDBDataLink::DataSetChanged() {
  // The tests that follow are ordered and each one that applies ends the method. A pending layout
  // change comes first because the fields must be bound anew before any record is read; the full
  // reload stands last, for notices that nothing cheaper can answer.
  if (fLayoutChangePending) {
    // Cleared first: a layout change while inserting comes back here as a plain data change.
    fLayoutChangePending = false;
    LayoutChanged();
    return;
  }
  TDataSet* ds = DataSet();
  if (!ds) return;
  if (fProvider->SmartDeleting()) return;  // the deleting provider removes the record itself
  // Another controller reads the dataset now: this one hears again once that one has loaded.
  if (fProvider->IsAnotherProviderBusy() ||
      static_cast<TkcDBDataController*>(fProvider->DataController())->IsDetailQueryStale())
    return;
  // Grid mode is handled ahead of the test for editing states because its rows are read live: a
  // change in the buffer has to reach the views even while a record is being edited.
  if (fProvider->IsGridMode()) {
    TkcCustomDataController* c = fProvider->DataController();
    kcBracket([c] { c->BeginOwnerUpdate(); },
              [this, ds] {
                fProvider->ReloadGridModeBuffer();
                if (ds->State() == dsInsert && !fProvider->HasSyncedInsert() && fProvider->CanSyncInsert() &&
                    !fInInsertSync)
                  InsertSync();
              },
              [c] { c->EndOwnerUpdate(); });
    return;
  }
  const TDataSetState state = ds->State();
  // Mirrors an insert that was started on the dataset as a new row. It is done once per insert,
  // and not from inside the mirroring itself, which can send this notice again.
  if (state == dsInsert && !fProvider->HasSyncedInsert() && fProvider->CanSyncInsert() && !fInInsertSync) {
    InsertSync();
    return;
  }
  // While a record is edited the loaded records stay as they are. The notice that follows the post
  // or the cancel, with the dataset browsing again, brings them up to date.
  if (state == dsEdit || state == dsInsert || state == dsSetKey) return;
  if (fProvider->IsDataSetLocating()) {
    // A controller moved the dataset itself (a locate, a read): the cursor moved, nothing changed.
    DataSetScrolled(0);
    return;
  }
  // RefreshUpdatedRecord returns false when the record counts do not fit a single edit or insert,
  // and the code then falls through to the full reload.
  if (fProvider->IsSmartRefreshActive() && fProvider->RefreshUpdatedRecord()) {
    // The reload would have cleared this flag in LoadData. Since no reload takes place, it is
    // cleared here, or the next mere cursor move would be taken for a change.
    fProvider->ClearPostLocate();
    if (fProvider->DataChangedLocked())
      fProvider->EndChanging();
    else
      fProvider->ResetEditing();
  } else {
    fProvider->DataChanged(dcTotal, -1, -1);
    // The rows are read again; in sync mode the focus is the dataset's current row, not the
    // row focused before (a locate on the dataset sends this notice too).
    if (fProvider->IsSyncMode()) fProvider->DataController()->UpdateFocusing();
  }
  // The record remembered when the edit began serves one notice only, whichever branch has used
  // it.
  fProvider->ResetUpdatingRecord();
}

void TkcDBDataLink::EditingChanged() {
  // When an edit begins the record is remembered, because by the time the change notice comes the
  // dataset is browsing again and no longer tells whether it was an edit or an insert.
  if (Editing()) {
    if (fProvider->IsSmartRefreshActive()) fProvider->RememberUpdatingRecord();
    return;
  }
  // The dataset posted or cancelled, whoever asked: the controller edits nothing any more (its
  // change notice, which follows, reloads or refreshes the records).
  if (fProvider->EditingRecordIndex() != kcNoRecordIndex) fProvider->ResetEditing();
}

void TkcDBDataLink::InsertSync() {
  TDataSet* ds = DataSet();
  // Stops DataSetChanged from starting a second mirrored insert when DoInsert causes further
  // notices.
  fInInsertSync = true;
  // An insert at the end of the dataset counts as an append unless the user asked for an insert
  // through StartInsert. Without that exception, inserting into an empty dataset would be treated
  // as an append, because such a dataset is at its end too.
  kcBracket([] {}, [&] { fProvider->DoInsert(ds->Eof() && !fProvider->ExplicitInsert()); },
            [this] { fInInsertSync = false; });
  // Comes after DoInsert because it copies the index of the editing record, which is known only
  // once the row exists.
  fProvider->NoteSyncedInsert();
}

void TkcDBDataLink::FocusControl(TField** AField) {
  if (!AField || !*AField) return;
  TkcCustomDataController* c = fProvider->DataController();
  // Only the first visible item bound to the field is asked. If it cannot take the focus, AField
  // stays set and the framework goes on looking elsewhere.
  for (int i = 0; i < c->GetItemCount(); ++i) {
    auto* f = dynamic_cast<TkcDBDataField*>(c->GetItemField(i));
    if (!f || f->Internal() || f->DBField() != *AField) continue;
    bool done = false;
    c->FocusControl(i, done);
    if (done) *AField = nullptr;  // the framework stops looking for another control
    return;
  }
}

void TkcDBDataLink::RecordChanged(TField* /*AField*/) {
  const int record = fProvider->EditingRecordIndex();
  // Only a stored copy of the record being edited needs a re-read. In grid mode the values are
  // read live, and without an editing record there is no row to update.
  if (record < 0 || fProvider->IsGridMode() || !fProvider->IsEditing()) return;
  TkcCustomDataController* c = fProvider->DataController();
  if (record >= c->GetRecordCount()) return;
  fProvider->ReadRecordFromDataSet(record);
  c->DataChanged(dcRecord, -1, record);
}

void TkcDBDataLink::DataSetScrolled(int ADistance) { fProvider->LayoutChanged(ADistance); }

void TkcDBDataLink::LayoutChanged() {
  if (fProvider->SmartDeleting()) {
    fLayoutChangePending = false;
    return;
  }
  // During an insert the structure is not rebuilt, and the notice is treated as a change of data.
  // The pending flag is cleared by DataSetChanged before it comes back here, which keeps the two
  // from calling each other without end.
  if (DataSet() && DataSet()->State() == dsInsert) {
    DataSetChanged();
    return;
  }
  fProvider->StructureChanged(true);
  // Cleared after the rebuild, so a layout change signalled while the fields were being bound does
  // not start another one.
  fLayoutChangePending = false;
}

// ---- Provider --------------------------------------------------------------------------------------------

namespace {
// Every dataset provider of the process (the user-interface thread's only).
std::vector<TkcDBDataProvider*>& AllProviders() {
  static std::vector<TkcDBDataProvider*> providers;
  return providers;
}
}  // namespace

TkcDBDataProvider::TkcDBDataProvider(TkcCustomDataController* AController)
    : TkcCustomDataProvider(AController), fDataLink(std::make_unique<TkcDBDataLink>(this)) {
  AllProviders().push_back(this);
}

TkcDBDataProvider::~TkcDBDataProvider() {
  std::erase(AllProviders(), this);
  // Another provider may have noted this one as a listener in IsAnotherProviderBusy. It has to be
  // taken out of those lists, or NotifyListeners would call a deleted object.
  for (TkcDBDataProvider* p : AllProviders()) std::erase(p->fListeners, this);
  fDataLink->SetDataSource(nullptr);
}

// Compares the datasets as they are now, not as they were at some earlier time. Callers that keep
// provider pointers over a long operation use it to see which of them still live on this dataset.
std::vector<TkcDBDataProvider*> TkcDBDataProvider::ProvidersOnDataSet() const {
  std::vector<TkcDBDataProvider*> result;
  if (TDataSet* ds = DataSet())
    for (TkcDBDataProvider* p : AllProviders())
      if (p->DataSet() == ds) result.push_back(p);
  return result;
}

bool TkcDBDataProvider::IsAnotherProviderBusy() {
  for (TkcDBDataProvider* p : ProvidersOnDataSet()) {
    // A provider counts as busy while its freeze count is above zero, that is, while it walks the
    // dataset. The notice skipped now is not lost: this provider is put on the busy one's list,
    // once only, and NotifyListeners repeats it.
    if (p == this || p->FreezeCount() == 0) continue;
    if (std::find(p->fListeners.begin(), p->fListeners.end(), this) == p->fListeners.end())
      p->fListeners.push_back(this);
    return true;
  }
  return false;
}

bool TkcDBDataProvider::IsDataSetLocating() {
  for (TkcDBDataProvider* p : ProvidersOnDataSet())
    if (p->FreezeCount() > 0 || p->fInNotify || p->LocateCount() > 0) return !fPostLocate;
  return false;
}

void TkcDBDataProvider::MarkPostLocate() {
  // The edit that is about to be posted concerns every provider on the dataset, so each is marked,
  // detail templates excepted. LoadData and a successful smart refresh clear the mark.
  for (TkcDBDataProvider* p : ProvidersOnDataSet())
    if (!p->DataController()->IsDetailTemplate()) p->fPostLocate = true;
}

namespace {
bool IsDataSetEditing(TDataSet* ADataSet) {
  return ADataSet && ADataSet->Active() && (ADataSet->State() == dsEdit || ADataSet->State() == dsInsert);
}
}  // namespace

void TkcDBDataProvider::LockLocate() {
  TkcCustomDataProvider::LockLocate();
  // The move that follows ends the pending edit. The post is a real change which the other
  // providers must not mistake for a cursor move.
  if (IsDataSetEditing(DataSet())) MarkPostLocate();
}

void TkcDBDataProvider::BeginFreeze() {
  TkcCustomDataProvider::BeginFreeze();
  // The read's first move ends a pending edit by the dataset's own rules (a changed record is
  // posted, a refused post stops the read): what the user typed is never dropped.
  if (IsDataSetEditing(DataSet())) MarkPostLocate();
}

bool TkcDBDataProvider::IsDetailProviderFrozen() {
  for (TkcDBDataProvider* p : ProvidersOnDataSet())
    if (p->FreezeCount() > 0 && p->DataController()->GetDetailMode() != 0) return true;
  return false;
}

void TkcDBDataProvider::NotifyListeners() {
  // One round at a time: a nested call returns and leaves its listeners to the loop already
  // running. While fInNotify is up, IsDataSetLocating treats the dataset as being moved, so a
  // repeated notice means changed data only to a listener whose fPostLocate is set.
  if (fListeners.empty() || fInNotify) return;
  fInNotify = true;
  kcBracket([] {},
            [this] {
              while (!fListeners.empty()) {
                // Taken off the list before it is called, so a listener that finds someone busy
                // again can be listed anew without being lost or visited twice.
                TkcDBDataProvider* p = fListeners.back();
                fListeners.pop_back();
                p->DataLink()->ReplayDataSetChanged();
              }
            },
            [this] { fInNotify = false; });
}

void TkcDBDataProvider::StructureChanged(bool AFlag) {
  // A detail reading the shared dataset re-lays it out for everyone: the others only re-bind.
  if (IsDetailProviderFrozen()) {
    if (IsDataActive()) fDataController->UpdateFields();
    return;
  }
  TkcCustomDataProvider::StructureChanged(AFlag);
}

void TkcDBDataProvider::First() {
  TkcCustomDataProvider::First();
  TDataSet* ds = DataSet();
  if (!ds) return;
  // Only a detail outside grid mode has to look for its first row; everybody else starts at the
  // dataset's first record.
  if (!IsDetail() || IsGridMode()) {
    ds->First();
    return;
  }
  auto* c = static_cast<TkcDBDataController*>(fDataController);
  // Without master key values the detail has no rows. The cursor is left alone and IsEOF answers
  // true at once.
  if (c->MasterDetailKeyValues().IsEmpty()) return;
  bool reopened = false;
  c->DataModeController()->DetailFirst(c->GetLinkedDetailKeyFieldNames(), c->MasterDetailKeyValues(), reopened);
  if (reopened) {
    // The reopened dataset has new fields and knows no earlier bookmark: the fields are bound
    // again (also by the details sharing it) and the read ends on the first detail row.
    if (fPositionLock > 0) fSavedBookmark = ds->Active() && ds->BookmarkAvailable() ? ds->Bookmark() : String();
    c->UpdateFields();
    if (TkcCustomDataRelation* relation = c->GetMasterRelation())
      c->ForEachDetailController(relation, [c](TkcCustomDataController* other) {
        if (other == c) return;
        other->UpdateFields();
        other->AddChanges(dccData);
      });
  }
  // The record number of the detail's first row in the shared dataset. MoveDataSetToRecord and
  // DataSetCurrentRecordIndex add and subtract it when there are no key fields to go by.
  fDetailFirstRecNo = ds->Active() ? ds->RecNo() : 1;
  // A query reopened for this detail is positioned for it; a shared dataset read by locating
  // is current for the detail whose rows hold the cursor once the read ends.
  if (c->DataModeController()->DetailInSQLMode) SetDataSetCurrent(true);
}

bool TkcDBDataProvider::IsEOF() {
  TDataSet* ds = DataSet();
  if (!ds) return true;
  if (!IsDetail() || IsGridMode()) return ds->Eof();
  auto* c = static_cast<TkcDBDataController*>(fDataController);
  // The end for a detail is the first row whose key differs from the master's, or the dataset's
  // own end. The rows of one master are expected to stand together.
  if (c->MasterDetailKeyValues().IsEmpty() || ds->Eof()) return true;
  // While a row is edited or inserted its key may not be written yet, so the row under the cursor
  // counts as belonging to this detail whatever its key says.
  if (IsEditing()) return false;
  return !VariantsEqual(ReadFieldsValue(c->GetDetailKeyDataSetFields()), c->MasterDetailKeyValues());
}

bool TkcDBDataProvider::IsDetail() { return fDataController->GetDetailMode() == 2; }

bool TkcDBDataProvider::IsDataSetCurrent() { return !IsDetail() || fDataSetCurrent; }

void TkcDBDataProvider::SetDataSetCurrent(bool Value) {
  // Keeps at most one current detail per relation: taking the role first takes it from all the
  // others. An unchanged value returns at once and sends no notice.
  if (fDataSetCurrent == Value) return;
  auto* c = static_cast<TkcDBDataController*>(fDataController);
  if (Value && c->GetMasterRelation() && IsDetail()) {
    // The dataset is positioned for this detail now: the others of the relation lose their focus.
    c->ForEachDetailController(c->GetMasterRelation(), [c](TkcCustomDataController* other) {
      auto* d = dynamic_cast<TkcDBDataController*>(other);
      if (!d || d == c || d->IsResettingDataSetCurrent()) return;
      // While the flag is up the other detail gives up its focus without a fight:
      // CanFocusedRowChange agrees at once, CanFocusRecord does not reopen its query, and
      // FocusedRecordChanged does not claim the dataset back.
      d->SetResettingDataSetCurrent(true);
      kcBracket([] {},
                [d] {
                  d->Provider()->SetDataSetCurrent(false);
                  d->FocusRecord(-1);
                },
                [d] { d->SetResettingDataSetCurrent(false); });
    });
  }
  fDataSetCurrent = Value;
  c->DataSetCurrentChanged(Value);
}

bool TkcDBDataProvider::SourceHasDetails(int ARecordIndex, int ARelationIndex) {
  TkcCustomDataController* templ = fDataController->GetDetailTemplateController();
  // The relation is looked up on the template controller, which holds the detail's settings. If it
  // is not a relation between dataset controllers, the base class answers.
  if (!templ->HasRelations() || ARelationIndex < 0 || ARelationIndex >= templ->GetRelations()->GetCount())
    return TkcCustomDataProvider::SourceHasDetails(ARecordIndex, ARelationIndex);
  auto* relation = dynamic_cast<TkcDBDataRelation*>(templ->GetRelations()->GetItem(ARelationIndex));
  auto* detail = relation ? dynamic_cast<TkcDBDataController*>(relation->DetailDataController()) : nullptr;
  if (!detail) return TkcCustomDataProvider::SourceHasDetails(ARecordIndex, ARelationIndex);
  // Stays true when nothing cheaper decides, as with a detail dataset that is closed: the record
  // then offers to expand. Without a handler, a detail in grid mode or SQL mode gives false, since
  // it cannot be searched for rows here.
  bool has = true;
  // A detail of a record asks its own relation of that index (its master key field).
  TkcCustomDataRelation* own = fDataController->HasRelations() &&
                                       ARelationIndex < fDataController->GetRelations()->GetCount()
                                   ? fDataController->GetRelations()->GetItem(ARelationIndex)
                                   : nullptr;
  auto* ownRelation = dynamic_cast<TkcDBDataRelation*>(own);
  const Variant values = ownRelation ? ownRelation->GetMasterKeyValues(ARecordIndex) : Unassigned();
  const String names = detail->GetLinkedDetailKeyFieldNames();
  auto* c = static_cast<TkcDBDataController*>(fDataController);
  if (c->OnDetailHasChildren) {
    c->OnDetailHasChildren(c, ARecordIndex, ARelationIndex, names, values, has);
  } else if (!detail->DataModeController()->GridMode() && !detail->DataModeController()->DetailInSQLMode) {
    TDataSet* dds = detail->DataSet();
    if (!dds) {
      has = false;
    } else if (dds->Active()) {
      if (names.empty() || values.IsEmpty()) return false;
      TkcDBDataProvider* dp = detail->Provider();
      // The search moves the detail's dataset, so it is frozen against reacting providers and its
      // cursor is brought back afterwards. The release runs in the reverse order of the two calls.
      dp->BeginFreeze();
      dp->SavePosition();
      kcBracket([] {}, [&] { has = dds->Locate(names, values); },
                [dp] {
                  dp->RestorePosition();
                  dp->EndFreeze();
                });
    }
  } else {
    has = false;
  }
  return has;
}

void TkcDBDataProvider::Prior() {
  if (DataSet()) DataSet()->Prior();
}

void TkcDBDataProvider::Next() {
  if (DataSet()) DataSet()->Next();
}

void TkcDBDataProvider::Last() {
  if (DataSet()) DataSet()->Last();
}

void TkcDBDataProvider::MoveBy(int ADistance) {
  if (DataSet()) DataSet()->MoveBy(ADistance);
}

void TkcDBDataProvider::SavePosition() {
  // Calls nest and only the outermost one saves anything. The count goes up even without an active
  // dataset, so every call needs its RestorePosition or KeepPosition. The controls stay disabled
  // until then.
  if (fPositionLock++ > 0 || !DataSet() || !DataSet()->Active()) return;
  // Reading every record moves the cursor: the controls stay still and the cursor comes back.
  TDataSet* ds = DataSet();
  ds->DisableControls();
  fSavedBookmark = ds->BookmarkAvailable() ? ds->Bookmark() : String();
  // The walk drags the windows of the grid-mode buffers along: each buffer's row of the current
  // record is given back afterwards.
  fSavedBufferRows.clear();
  for (TkcDBDataProvider* p : ProvidersOnDataSet())
    if (p->IsGridMode() && p->DataLink()->Active())
      fSavedBufferRows.emplace_back(p, p->DataLink()->ActiveRecord());
}

void TkcDBDataProvider::RestorePosition() {
  // Only the call that matches the outermost SavePosition moves the cursor. An empty or no longer
  // valid bookmark leaves it where the walk ended, and the controls are enabled either way.
  if (--fPositionLock > 0 || !DataSet() || !DataSet()->Active()) return;
  TDataSet* ds = DataSet();
  try {
    if (!fSavedBookmark.empty() && ds->BookmarkValid(fSavedBookmark)) {
      ds->GotoBookmark(fSavedBookmark);
      const std::vector<TkcDBDataProvider*> others = ProvidersOnDataSet();
      for (const auto& [provider, row] : fSavedBufferRows) {
        // A provider may have been destroyed, or moved to another dataset, during the walk. Its
        // saved pointer is used only if it is still found among those on this dataset.
        if (std::find(others.begin(), others.end(), provider) == others.end()) continue;
        TkcDBDataLink* link = provider->DataLink();
        if (!link->Active()) continue;
        // Moving away and back by as far as the dataset really went puts the window's edge so
        // that the record comes back to its row.
        const int current = link->ActiveRecord();
        // Take ten buffer rows, the record now in row 7 and wanted in row 2. Moving 10 - 2 - 1 = 7
        // down leaves the record reached in the bottom row, and moving 7 back up puts the old
        // record 7 rows above it, in row 2. When the wanted row lies lower, the detour goes up by
        // that row's number.
        const int away = row < current ? link->BufferCount() - row - 1 : row > current ? -row : 0;
        if (away != 0) ds->MoveBy(-ds->MoveBy(away));
      }
    }
  } catch (const EDatabaseError&) {
    // The record went away meanwhile: the cursor stays where the load left it.
  }
  fSavedBookmark.clear();
  fSavedBufferRows.clear();
  ds->EnableControls();
}

// ---- Grid mode ---------------------------------------------------------------------------------------------

namespace {
TkcDBDataModeController* ModeOf(TkcCustomDataController* AController) {
  // Nil while the controller is being destroyed (its mode controller goes first).
  return static_cast<TkcDBDataController*>(AController)->DataModeController();
}
}  // namespace

bool TkcDBDataProvider::IsGridMode() {
  TkcDBDataModeController* mode = ModeOf(fDataController);
  TDataSet* ds = DataSet();
  // The setting alone is not enough. A dataset that only reads forward, a need for all of the
  // records, or a detail template switches grid mode off in effect, so other code asks this method
  // and not the setting.
  return mode && mode->GridMode() && ds && !ds->IsUniDirectional() && !LoadAllNeeded() &&
         !fDataController->IsDetailTemplate();
}

int TkcDBDataProvider::GetGridModeBufferCount() {
  TkcDBDataModeController* mode = ModeOf(fDataController);
  const int count = mode ? mode->GridModeBufferCount() : 0;
  // Zero stands for "not set" and selects the controller's default count.
  return count != 0 ? count : static_cast<TkcDBDataController*>(fDataController)->GetDefaultGridModeBufferCount();
}

void TkcDBDataProvider::LoadRecords() {
  if (!IsGridMode() || !fDataLink->Active()) return;
  fDataLink->SetBufferCount(GetGridModeBufferCount());
  // In grid mode the storage only learns how many rows there are. The values are fetched on demand
  // by GetExternalValue and GetExternalDisplayText from the link's buffer.
  fDataController->GetDataStorage()->SetRecordCount(fDataLink->RecordCount());
  fCurrentRecordIndex = fDataLink->ActiveRecord();
}

template <class R>
R TkcDBDataProvider::ReadBufferRow(int ARecordIndex, TkcCustomDataField* AField, R ANone, R (*ARead)(TkcDBDataField*)) {
  // Reads one value from a given buffer row by pointing the dataset's fields at that row for the
  // length of the call. ARead runs only for a bound field on an active link; otherwise ANone is
  // returned.
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  TDataSet* ds = DataSet();
  if (!f || f->DBFields().empty() || !ds || !fDataLink->Active()) return ANone;
  if (ARecordIndex < 0 || ARecordIndex >= fDataLink->RecordCount())
    return IsInserting() ? ARead(f) : ANone;  // the new record being inserted
  // The saved position is put back even if the read fails. Left on another row, the fields would
  // show, and an edit would change, the wrong record.
  const int saved = ds->ActiveRecordPos();
  fDataLink->SetActiveRecord(ARecordIndex);
  R result = ANone;
  kcBracket([] {}, [&] { result = ARead(f); }, [&] { ds->SetActiveRecordPos(saved); });
  return result;
}

Variant TkcDBDataProvider::GetExternalValue(int ARecordIndex, TkcCustomDataField* AField) {
  return ReadBufferRow<Variant>(ARecordIndex, AField, Null(), [](TkcDBDataField* f) { return f->ReadValue(); });
}

String TkcDBDataProvider::GetExternalDisplayText(int ARecordIndex, TkcCustomDataField* AField) {
  return ReadBufferRow<String>(ARecordIndex, AField, String(),
                               [](TkcDBDataField* f) { return f->DBField()->DisplayText(); });
}

void TkcDBDataProvider::ReloadGridModeBuffer() {
  if (!fDataLink->Active() || !IsGridMode()) return;
  // Taken before the buffer size is set, because the comparison below decides between rebuilding
  // the rows and merely repainting them.
  const int previous = fDataController->GetDataStorage()->RecordCount();
  fDataLink->SetBufferCount(GetGridModeBufferCount());
  fCurrentRecordIndex = fDataLink->ActiveRecord();
  if (fDataLink->RecordCount() != previous || IsInserting()) {
    DataChanged(dcTotal, -1, -1);
  } else {
    // Same rows, other records or values in them: read live, so only the views need to know.
    if (fDataController->MultiSelect())
      static_cast<TkcDBDataController*>(fDataController)->Selection()->DropInvalidBookmarks();
    DataChanged(dcRecord, -1, -1);
    fDataController->UpdateFocusing();
  }
}

void TkcDBDataProvider::LayoutChanged(int ADistance) {
  if (IsGridMode()) {
    fCurrentRecordIndex = fDataLink->ActiveRecord();
    if (ADistance != 0) {
      auto* c = static_cast<TkcDBDataController*>(fDataController);
      kcBracket([c] { c->BeginUpdate(); },
                [&] {
                  c->BufferScrolled(ADistance);
                  // The rows show other records now.
                  c->AddChanges(dccData);
                  // Expanded details hang on row indexes, and after the scroll those rows show
                  // other records.
                  if (c->HasRelations()) c->CollapseAllDetails();
                },
                [c] { c->EndUpdate(); });
    }
  }
  TkcCustomDataProvider::LayoutChanged(ADistance);
}

void TkcDBDataProvider::Scroll(int ADistance) {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || ADistance == 0) return;
  // Outside grid mode there is no buffer to move past, so the dataset simply moves by the distance
  // asked for.
  if (!IsGridMode()) {
    ds->MoveBy(ADistance);
    return;
  }
  // The move starts from the buffer's top or bottom row.
  if (ADistance < 0)
    ADistance -= fDataLink->ActiveRecord();
  else
    ADistance += fDataLink->RecordCount() - fDataLink->ActiveRecord() - 1;
  // With ten rows and the cursor in row 3, a distance of -1 becomes -4 and lands one record above
  // the top row; a distance of 1 becomes 1 + 10 - 3 - 1 = 7 and lands one record below the bottom
  // row.
  ds->MoveBy(ADistance);
  fDataController->UpdateSelectionSnapshot();
  fDataController->SetFocusedSelected(true);
}

// ---- Smart refresh -----------------------------------------------------------------------------------------

bool TkcDBDataProvider::IsSmartRefreshActive() {
  TkcDBDataModeController* mode = ModeOf(fDataController);
  // The setting has an effect only together with key fields, since single records are then found
  // and deleted by their key.
  return mode && mode->SmartRefresh() && fDataController->IsKeyBased();
}

void TkcDBDataProvider::RememberUpdatingRecord() {
  TDataSet* ds = DataSet();
  // Three states can result: an insert without a row of its own, an edit of a known record, or
  // neither. RefreshUpdatedRecord reads these two fields together, so they have to be set
  // together. For a mirrored insert NoteSyncedInsert fills in the row later.
  fUpdatingInserting = ds && ds->State() == dsInsert;
  fUpdatingRecord = fUpdatingInserting
                        ? kcNoRecordIndex
                        : static_cast<TkcDBDataController*>(fDataController)->DataSetCurrentRecordIndex();
}

void TkcDBDataProvider::ReadRecordFromDataSet(int ARecordIndex) {
  // A reader caches columns and bindings and is meant for a single read, so a fresh one is made
  // each time. It reads the dataset's current record, which the caller must already have
  // positioned.
  std::unique_ptr<TkcValueDefReader> reader(CreateValueDefReader());
  fDataController->GetDataStorage()->ReadRecord(ARecordIndex, reader.get());
  fDataController->AfterRecordRead(ARecordIndex);
}

// Brings the controller up to date after one edit, insert or cancel without reading all the
// records again. It judges by the difference in record counts, and false tells DataSetChanged to
// reload everything.
bool TkcDBDataProvider::RefreshUpdatedRecord() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return false;
  TkcCustomDataController* c = fDataController;
  // The dataset and the controller held the same records before: one more is a posted insert,
  // as many is an edit (posted or cancelled), a cancelled insert or a cursor move (a locate,
  // First, Last); anything else is unknown.
  const int difference = ds->RecordCount() - c->GetRecordCount();
  // No edit was remembered. An equal count is taken for a cursor move, so changed values alone
  // would go unnoticed here; RefreshData therefore asks for its own reload.
  if (fUpdatingRecord == kcNoRecordIndex && !fUpdatingInserting) {
    if (difference != 0) return false;
    c->UpdateFocusing();
    return true;
  }
  // Suppose the controller shows 10 rows including the new one. If the dataset now counts 10, the
  // insert was posted and the row is read again; if it counts 9, the insert was cancelled and the
  // row goes.
  if (fUpdatingInserting && fUpdatingRecord >= 0 && fUpdatingRecord < c->GetRecordCount()) {
    // The insert showed as a row already: a post keeps it with the values the dataset stored,
    // a cancel removes it.
    if (difference == 0) {
      ReadRecordFromDataSet(fUpdatingRecord);
      c->DataChanged(dcRecord, -1, fUpdatingRecord);
    } else if (difference == -1) {
      c->RemoveRecord(fUpdatingRecord);
    } else {
      return false;
    }
    c->UpdateFocusing();
    return true;
  }
  if (fUpdatingInserting) {
    if (difference == 0) {
      c->UpdateFocusing();
      return true;
    }
    // The insert had no row in the controller. With 10 records held, a dataset count of 11 means
    // it was posted and a record is added for it; a count of 10 was handled above as a cancel.
    if (difference != 1) return false;
    const int r = c->GetDataStorage()->AppendRecord();
    ReadRecordFromDataSet(r);
    c->DataChanged(dcNew, -1, r);
    c->UpdateFocusing();
    return true;
  }
  // An edit does not change the number of records. Any difference, or a remembered index that no
  // longer exists, means that something else happened too.
  if (difference != 0 || fUpdatingRecord < 0 || fUpdatingRecord >= c->GetRecordCount()) return false;
  // The cursor stays on the edited record, also when its key changed: it is re-read in place.
  ReadRecordFromDataSet(fUpdatingRecord);
  c->DataChanged(dcRecord, -1, fUpdatingRecord);
  c->UpdateFocusing();
  return true;
}

void TkcDBDataModeController::SetSmartRefresh(bool Value) {
  if (fSmartRefresh == Value) return;
  fSmartRefresh = Value;
  if (!fDataController->IsGridMode() && fDataController->Provider()->IsDataActive())
    fDataController->Provider()->LayoutChanged(0);
}

void TkcDBDataController::UpdateStructure() {
  // Outside grid mode the records live in the storage, and the link needs only the row of the
  // current record.
  if (!IsGridMode()) Provider()->DataLink()->SetBufferCount(1);
  TkcCustomDataController::UpdateStructure();
}

void TkcDBDataController::ApplyGridModeBufferCount() {
  if (IsGridMode()) Provider()->ReloadGridModeBuffer();
}

void TkcDBDataModeController::SetGridMode(bool Value) {
  if (fGridMode == Value) return;
  // Compares the effective mode before and after, not the setting. A change that has no effect
  // yet, for instance without a dataset, causes no rebuild.
  const bool was = fDataController->IsGridMode();
  fGridMode = Value;
  if (fDataController->IsGridMode() != was) fDataController->UpdateStructure();
}

void TkcDBDataModeController::SetGridModeBufferCount(int Value) {
  // Negative counts are treated as 0, which stands for the default size.
  Value = std::max(Value, 0);
  if (fGridModeBufferCount == Value) return;
  fGridModeBufferCount = Value;
  fDataController->ApplyGridModeBufferCount();
}

void TkcDBDataProvider::KeepPosition() {
  // The other way to end a SavePosition: the controls come back but the cursor stays where it was
  // moved. It counts as one level of nesting, just like RestorePosition.
  if (--fPositionLock > 0 || !DataSet() || !DataSet()->Active()) return;
  fSavedBookmark.clear();
  fSavedBufferRows.clear();
  DataSet()->EnableControls();
}

bool TkcDBDataProvider::TakeLoadedRecords() {
  // The offered records are used up by the first load that looks at them, whether they fit or not,
  // so a later load can never take stale ones. SavePosition must have run before this, as an empty
  // saved bookmark refuses them.
  TkcDBRecordsAhead* ahead = std::exchange(fRecordsAhead, nullptr);
  TDataSet* ds = DataSet();
  // Only for a load that would read every record of the dataset in order from the first, the
  // cursor going back to its bookmark afterwards, with no other reader on the dataset.
  if (!ahead || !ahead->Usable() || !ds || ahead->DataSet() != ds || !ds->Active() || ds->State() != dsBrowse ||
      ds->Filtered() || IsDetail() || IsGridMode() || fSavedBookmark.empty() || !ds->AllFetched() ||
      ahead->Count() != ds->RecordCount() || ProvidersOnDataSet().size() != 1)
    return false;
  TkcDataStorage* storage = fDataController->GetDataStorage();
  TkcValueDefs* columns = storage->ValueDefs();
  if (columns->Count() != ahead->FieldCount()) return false;
  // Every column must be bound to the very field that was read ahead at the same place. One column
  // that is unbound, internal, bound to several fields or in another order makes the load read the
  // dataset itself.
  for (int i = 0; i < columns->Count(); ++i) {
    TkcValueDef* column = columns->Items(i);
    auto* field = dynamic_cast<TkcDBDataField*>(FieldOfValueDef(column));
    if (!field || field->HasInternalValues() || field->DBFields().size() != 1 || field->DBFields().front() != ahead->Field(i))
      return false;
    // Texts read ahead for a column that keeps none go (the other way round, the load reads).
    TkcValueDef* read = ahead->Storage()->ValueDefs()->Items(i);
    if (column->KeepsDisplayText() != read->KeepsDisplayText()) {
      if (column->KeepsDisplayText()) return false;
      read->SetKeepsDisplayText(false);
    }
  }
  return storage->TakeRecords(*ahead->Storage());
}

void TkcDBDataProvider::ActiveChanged(bool AActive) {
  fDataController->ActiveChanged(AActive);
  ResetEditing();
}

// ---- Controller ------------------------------------------------------------------------------------------

TkcDBDataController::TkcDBDataController(TComponent* AOwner) : TkcCustomDataController(AOwner, TDeferCreation{}) {
  // Done here and not in the base constructor, because a virtual call made there would not reach
  // the overrides of this class yet. TDeferCreation tells the base class to leave it out.
  CreateOwnedObjects();
}

TkcDBDataController::~TkcDBDataController() {
  // Set before the link is detached, so that notices caused by the detaching already find the
  // controller marked as being destroyed.
  fDestroying = true;
  Provider()->DataLink()->SetDataSource(nullptr);
}

void TkcDBDataController::SetDataSource(TDataSource* Value) {
  if (Value == DataSource()) return;
  Provider()->DataLink()->SetDataSource(Value);
  if (!Value) ActiveChanged(false);
  DataSourceChanged();
}

bool TkcDBDataController::IsSourceField(TkcCustomDataField* AField) {
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  return (f && !f->DBFields().empty()) || TkcCustomDataController::IsSourceField(AField);
}

// Binds a field to the dataset by its names and derives the column's type and text-keeping from
// what was found. A sharing field is skipped because it uses the column of its owner.
void TkcDBDataController::RefreshField(TkcCustomDataField* AField) {
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  if (!f || f->SharedField()) return;
  std::vector<TField*> bound;
  if (TDataSet* ds = DataSet(); ds && !f->FieldName().empty()) {
    // A name the dataset does not know leaves the field unbound.
    for (const String& name : SplitFieldNames(f->FieldName())) {
      TField* field = ds->FindField(name);
      if (!field) {
        bound.clear();
        break;
      }
      bound.push_back(field);
    }
  }
  f->SetDBFields(bound);
  // The controller is told when a dataset field is freed, which ends in ComponentRemoved dropping
  // the binding before it can dangle.
  for (TField* field : bound) field->FreeNotification(Notifier());
  // Several fields together form an array value, which only a variant column can hold.
  TkcValueTypeClass type = bound.size() > 1 ? TkcVariantValueType::Class() : GetValueTypeClassByField(f->DBField());
  if (bound.empty() && f->ColumnTypeClass() && f->FieldName().empty())
    type = f->ColumnTypeClass();  // an unbound item keeps its type
  // A field with a display format or its own text keeps the display text the dataset shows.
  bool keepsText = false;
  if (TField* field = f->DBField())
    keepsText = NeedsFieldDisplayText(field, !f->Internal() && GetItemValueSource(GetItemIndexOfField(f)) == evsText);
  // The column is rebuilt only if its type or its text-keeping really changes, and both are
  // changed within the same rebuild. Items sharing the column are told afterwards, since their
  // type has changed with it.
  if (f->ColumnTypeClass() != type || f->KeepsText() != keepsText) {
    f->BeginColumnRebuild();
    f->SetKeepsText(keepsText);
    f->SetColumnTypeClass(type);
    f->EndColumnRebuild();
    if (!f->Internal()) ItemValueTypeClassChanged(GetItemIndexOfField(f));
    for (int i = 0; i < Fields()->Count(); ++i)  // the items sharing its column changed type too
      if (TkcCustomDataField* g = Fields()->Fields(i); g->SharedField() == f && !g->Internal())
        ItemValueTypeClassChanged(GetItemIndexOfField(g));
  }
  // Comes after the binding, because whether the field is a lookup, and which key fields it names,
  // is known only from the dataset field.
  UpdateLookupKeyFields(f);
}

void TkcDBDataController::UpdateLookupKeyFields(TkcDBDataField* AField) {
  std::vector<String> names;
  // Sub-fields get none themselves, so the nesting stops after one level. For a field that is no
  // lookup the list stays empty, which removes any sub-fields left from an earlier binding.
  if (AField->IsLookup() && !AField->ParentField()) names = SplitFieldNames(AField->DBField()->KeyFields);
  bool same = static_cast<int>(names.size()) == AField->SubFieldCount();
  for (std::size_t i = 0; same && i < names.size(); ++i)
    same = AField->SubFields(static_cast<int>(i))->FieldName() == names[i];
  // Leaving unchanged sub-fields alone matters for more than speed: replacing them on each pass
  // would restart the scan of the field list every time.
  if (same) return;
  // The field list's scan starts again when fields come or go, so the new sub-fields are bound
  // after their parent.
  AField->ClearSubFields();
  for (const String& name : names) {
    auto* sub = static_cast<TkcDBDataField*>(CreateHiddenField());
    AField->AddSubField(sub);
    sub->SetFieldName(name);
    // A key field that an item already shows shares that item's column, so the value is stored
    // once and both see the same one.
    ShareColumnByName(sub);
  }
}

bool TkcDBDataController::IsFilterValueStored(TkcCustomDataField* AField) {
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  // The filter value of a lookup is put together from its key fields in GetFilterFieldValue, so it
  // is not found in the lookup's own column.
  return !(f && f->IsLookup()) && TkcCustomDataController::IsFilterValueStored(AField);
}

std::function<String(const Variant&)> TkcDBDataController::FilterDisplayTextMaker(TkcCustomDataField* AField) {
  // A kept text is the field's DisplayText of its value: for the date and time fields' own
  // formatting (no handler, no mask), the value decides it.
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  if (!f || !IsFilterValueStored(AField) || !AField->ValueColumn()->KeepsDisplayText() || f->DBFields().size() != 1)
    return {};
  TField* field = f->DBFields().front();
  // The classes are compared for equality, not descent, because a derived field class might format
  // its text in another way.
  const TClass type = field->ClassType();
  if (field->FieldKind() != fkData || field->OnGetText || !field->EditMask().empty() ||
      (type != TDateTimeField::StaticClass() && type != TDateField::StaticClass() && type != TTimeField::StaticClass()))
    return {};
  // Type and format are captured as copies, so the returned function depends on neither the field
  // nor the dataset's current record.
  return [dataType = field->DataType(), format = static_cast<TDateTimeField*>(field)->DisplayFormat()](
             const Variant& AValue) { return TDateTimeField::TextOf(AValue.AsDateTime(), dataType, format, true); };
}

Variant TkcDBDataController::GetFilterFieldValue(int ARecordIndex, TkcCustomDataField* AField) {
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  if (!f || !f->IsLookup()) return TkcCustomDataController::GetFilterFieldValue(ARecordIndex, AField);
  // The value follows the shape used for keys everywhere: one key field gives its bare value,
  // several give an array in the order of the sub-fields, and none gives Unassigned.
  // GetFilterItemFieldName lists the names in the same order.
  const int n = f->SubFieldCount();
  if (n == 0) return Unassigned();
  if (n == 1) return TkcCustomDataController::GetFilterFieldValue(ARecordIndex, f->SubFields(0));
  Variant values = Variant::MakeArray(n);
  for (int i = 0; i < n; ++i)
    values.SetItem(i, TkcCustomDataController::GetFilterFieldValue(ARecordIndex, f->SubFields(i)));
  return values;
}

Variant TkcDBDataController::GetGroupingFieldValue(int ARecordIndex, TkcCustomDataField* AField) {
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  // Groups lookups by their key values, in the same shape as the filter values. A lookup without
  // key sub-fields is grouped by its own shown value instead.
  if (!f || !f->IsLookup() || f->SubFieldCount() == 0)
    return TkcCustomDataController::GetGroupingFieldValue(ARecordIndex, AField);
  const int n = f->SubFieldCount();
  if (n == 1) return TkcCustomDataController::GetGroupingFieldValue(ARecordIndex, f->SubFields(0));
  Variant values = Variant::MakeArray(n);
  for (int i = 0; i < n; ++i)
    values.SetItem(i, TkcCustomDataController::GetGroupingFieldValue(ARecordIndex, f->SubFields(i)));
  return values;
}

void TkcDBDataController::ChangeValueTypeClass(int AItemIndex, TkcValueTypeClass AClass) {
  auto* f = dynamic_cast<TkcDBDataField*>(GetItemField(AItemIndex));
  if (f && f->DBField()) return;  // the type follows the dataset field
  TkcCustomDataController::ChangeValueTypeClass(AItemIndex, AClass);
}

void TkcDBDataController::SetItemFieldName(int AItemIndex, const String& ANames) {
  auto* f = static_cast<TkcDBDataField*>(GetItemField(AItemIndex));
  if (f->FieldName() == ANames) return;
  AssignFieldNames(f, ANames);
}

void TkcDBDataController::AssignFieldNames(TkcDBDataField* AField, const String& ANames) {
  if (AField->FieldName() != ANames) {
    // Collected before the renaming, so that the fields sharing this column can be released and
    // can look for a new one under the old name. Say A owns the column of "Id" and B and C share
    // it: after A is renamed, B finds C and shares its column, and C, having a sharer now, stays
    // an owner.
    std::vector<TkcDBDataField*> sharers;
    for (int i = 0; i < Fields()->Count(); ++i)
      if (auto* g = dynamic_cast<TkcDBDataField*>(Fields()->Fields(i)); g && g != AField && g->SharedField() == AField)
        sharers.push_back(g);
    AField->SetFieldName(ANames);
    // They named the old name: each finds its column again (the first of them owns one now).
    for (TkcDBDataField* g : sharers) g->SetSharedField(nullptr);
    for (TkcDBDataField* g : sharers) ShareColumnByName(g);
  }
  ShareColumnByName(AField);
  StructureChanged(true);
}

void TkcDBDataController::ShareColumnByName(TkcDBDataField* AField) {
  // Looks for a field with the same single name whose column this one can use. Only fields that
  // share nothing themselves qualify as owners, so sharing never forms a chain. Names are compared
  // without regard to case, and lists of several names never share.
  TkcDBDataField* owner = nullptr;
  bool shared = false;  // others share this field's column: it stays their owner
  for (int i = 0; i < Fields()->Count(); ++i) {
    auto* g = dynamic_cast<TkcDBDataField*>(Fields()->Fields(i));
    if (!g || g == AField || g->ParentField() == AField) continue;  // its own sub-fields go with it
    if (g->SharedField() == AField) shared = true;
    if (!owner && !g->SharedField() && !AField->FieldName().empty() && !IsMultipleFieldNames(AField->FieldName()) &&
        !IsMultipleFieldNames(g->FieldName()) && SameFieldName(g->FieldName(), AField->FieldName()))
      owner = g;
  }
  // A field whose column others use cannot start sharing itself, or its sharers would hang on a
  // field that has no column of its own.
  if (shared) owner = nullptr;
  if (owner == AField->SharedField()) return;
  if (owner) AField->ClearSubFields();  // a sharing field uses its owner's
  AField->SetSharedField(owner);
}

String TkcDBDataController::GetItemFieldName(int AItemIndex) {
  return static_cast<TkcDBDataField*>(GetItemField(AItemIndex))->FieldName();
}

TField* TkcDBDataController::GetItemDBField(int AItemIndex) {
  return static_cast<TkcDBDataField*>(GetItemField(AItemIndex))->DBField();
}

void TkcDBDataController::SetKeyFieldNames(const String& Value) {
  if (Value == fKeyFieldNames) return;
  fKeyFieldNames = Value;
  if (Value.empty()) {
    TkcDBDataField* f = fKeyField;
    // The member is cleared before the field is deleted, so whatever the deletion calls back does
    // not find a half-destroyed key field. SetFieldNamesOf and the destructors of the summary item
    // and the relation follow the same order.
    fKeyField = nullptr;
    delete f;
    AddChanges(dccData);
  } else {
    if (!fKeyField) fKeyField = static_cast<TkcDBDataField*>(CreateHiddenField());
    AssignFieldNames(fKeyField, Value);
  }
  // The index holds key values of the old fields and is rebuilt on the next search.
  fKeyIndexValid = false;
}

void TkcDBDataController::FieldRemoved(TkcCustomDataField* AField) {
  if (AField == fKeyField) fKeyField = nullptr;
  TkcCustomDataController::FieldRemoved(AField);
}

void TkcDBDataController::GetKeyFields(std::vector<TkcCustomDataField*>& AList) {
  // A key whose names were not found in the dataset counts as no key. The controller then
  // identifies records by their place in the dataset.
  if (fKeyField && !fKeyField->DBFields().empty()) AList.push_back(fKeyField);
}

Variant TkcDBDataController::GetRecordId(int ARecordIndex) {
  if (ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) throw EkcInvalidDataControllerOperation(kcRecordIndexError);
  // Without key fields the answer is Null, not an error; only an index outside the records throws.
  std::vector<TkcCustomDataField*> keys;
  GetKeyFields(keys);
  return keys.empty() ? Null() : GetRecordFieldsValue(ARecordIndex, keys);
}

void TkcDBDataController::DataChanged(TkcDataChangeKind AKind, int AItemIndex, int ARecordIndex) {
  // Invalidated before the base class acts, because its reactions may already search for a record
  // by key.
  fKeyIndexValid = false;
  TkcCustomDataController::DataChanged(AKind, AItemIndex, ARecordIndex);
}

void TkcDBDataController::LoadData() {
  fKeyIndexValid = false;
  kcBracket([this] { BeginKeysSaving(); }, [this] { TkcCustomDataController::LoadData(); },
            [this] { EndKeysSaving(); });
  // The load has now answered the change that the mark stood for; left set, the next cursor move
  // would cause another full load.
  Provider()->ClearPostLocate();
}

void TkcDBDataController::RebuildKeyIndex() {
  // Builds a list of key and record index, sorted by key, for the binary search in
  // FindRecordIndexByKey. Keys 30, 10, 20, 10 of records 0 to 3 give (10, 1), (10, 3), (20, 2),
  // (30, 0). Without key fields the index is empty but valid.
  fKeyIndex.clear();
  std::vector<TkcCustomDataField*> keys;
  GetKeyFields(keys);
  if (!keys.empty()) {
    const int count = GetRecordCount();
    fKeyIndex.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) fKeyIndex.emplace_back(GetRecordFieldsValue(r, keys), r);
    std::vector<int> order(fKeyIndex.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // A list of positions is sorted and not the entries, because the comparison looks the keys up
    // by their original position. Equal keys are ordered by record index, which makes the earliest
    // record the one that is found.
    SortRecordList(order, 0, static_cast<int>(order.size()) - 1, [this](int a, int b) {
      const int c =
          CompareVariants(fKeyIndex[static_cast<std::size_t>(a)].first, fKeyIndex[static_cast<std::size_t>(b)].first);
      return c != 0 ? c : (a < b ? -1 : (a > b ? 1 : 0));
    });
    std::vector<std::pair<Variant, int>> sorted;
    sorted.reserve(order.size());
    for (int i : order) sorted.push_back(std::move(fKeyIndex[static_cast<std::size_t>(i)]));
    fKeyIndex.swap(sorted);
  }
  fKeyIndexValid = true;
}

int TkcDBDataController::FindRecordIndexByKey(const Variant& AKey) {
  std::vector<TkcCustomDataField*> keys;
  GetKeyFields(keys);
  if (keys.empty()) return -1;
  if (IsGridMode()) {
    // Only the buffer's records are known: a scan of at most the buffer's rows.
    for (int r = 0; r < GetRecordCount(); ++r)
      if (VariantsSame(GetRecordFieldsValue(r, keys), AKey)) return r;
    return -1;
  }
  // Several key fields want an array of as many values.
  if (fKeyField->DBFields().size() > 1 &&
      (!AKey.IsArray() || AKey.ArrayCount() != static_cast<int>(fKeyField->DBFields().size())))
    return -1;
  // The size is compared as well, so an index that missed a change in the number of records is not
  // used.
  if (!fKeyIndexValid || static_cast<int>(fKeyIndex.size()) != GetRecordCount()) RebuildKeyIndex();
  auto it = std::lower_bound(
      fKeyIndex.begin(), fKeyIndex.end(), AKey,
      [](const std::pair<Variant, int>& e, const Variant& k) { return CompareVariants(e.first, k) < 0; });
  // Two values that compare as 0 need not be equal for VariantsEqual, so the whole run of such
  // entries is tried. Among true duplicates the lowest record index is returned.
  for (; it != fKeyIndex.end() && CompareVariants(it->first, AKey) == 0; ++it)
    if (VariantsEqual(it->first, AKey)) return it->second;
  return -1;
}

bool TkcDBDataController::LocateByKey(const Variant& AKey) {
  const int record = FindRecordIndexByKey(AKey);
  if (record == -1 && IsGridMode()) {
    // The record may lie outside the buffer: the dataset finds it and the buffer follows.
    TDataSet* ds = DataSet();
    bool found = false;
    kcBracket([this] { Provider()->LockLocate(); }, [&] { found = ds && ds->Locate(KeyFieldNames(), AKey); },
              [this] { Provider()->UnlockLocate(); });
    if (found) {
      UpdateFocusing();
      SetFocusedSelected(true);
    }
    return found;
  }
  // A key that is not found leads to FocusRecord(-1), and the answer is false whatever that call
  // returns.
  return FocusRecord(record) && record >= 0;
}

// ---- Filtering through the dataset -----------------------------------------------------------------------

TkcFilterOperatorClass TkcDBDataFilterCriteriaItem::GetFilterOperatorClass() {
  TkcFilterOperatorClass c = TkcDataFilterCriteriaItem::GetFilterOperatorClass();
  auto* criteria = static_cast<TkcDataFilterCriteria*>(GetCriteria());
  auto* controller = dynamic_cast<TkcDBDataController*>(criteria ? criteria->DataController() : nullptr);
  TDataSet* ds = controller ? controller->DataSet() : nullptr;
  if (TkcDBFilterOperatorAdapter* adapter = GetFilterOperatorAdapter(ds)) adapter->PrepareOperatorClass(this, ds, c);
  return c;
}

bool TkcDBDataFilterCriteria::DataSetFilterInForce() const {
  auto* controller = dynamic_cast<TkcDBDataController*>(DataController());
  // With smart refresh active the dataset's filter is not used even if the automatic filter is on.
  // IsFiltering then stays true and the controller filters its loaded records itself.
  return fAutoDataSetFilter && !(controller && controller->Provider()->IsSmartRefreshActive());
}

TDataSet* TkcDBDataFilterCriteria::DataSet() const {
  auto* controller = dynamic_cast<TkcDBDataController*>(DataController());
  return controller ? controller->DataSet() : nullptr;
}

void TkcDBDataFilterCriteria::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcDBDataFilterCriteria*>(Source)) {
    // Inside one update, so the filter is applied once and not again for each of the two settings.
    kcBracket([this] { BeginUpdate(); },
              [&] {
                TkcDataFilterCriteria::Assign(Source);
                SetAutoDataSetFilter(s->AutoDataSetFilter());
                SetIgnoreOrigin(s->IgnoreOrigin());
              },
              [this] { EndUpdate(); });
    return;
  }
  TkcDataFilterCriteria::Assign(Source);
}

void TkcDBDataFilterCriteria::AssignEvents(TPersistent* Source) {
  TkcDataFilterCriteria::AssignEvents(Source);
  if (auto* s = dynamic_cast<TkcDBDataFilterCriteria*>(Source)) {
    OnBeforeChange = s->OnBeforeChange;
    OnFormatFilterTextValue = s->OnFormatFilterTextValue;
  }
}

void TkcDBDataFilterCriteria::RestoreDefaults() {
  kcBracket([this] { BeginUpdate(); },
            [this] {
              TkcDataFilterCriteria::RestoreDefaults();
              SetAutoDataSetFilter(false);
              SetIgnoreOrigin(true);
            },
            [this] { EndUpdate(); });
}

void TkcDBDataFilterCriteria::DoFormatFilterTextValue(TkcFilterCriteriaItem*, const Variant& AValue, String& AText) {
  if (OnFormatFilterTextValue) OnFormatFilterTextValue(this, AValue, AText);
}

void TkcDBDataFilterCriteria::SetAutoDataSetFilter(bool Value) {
  if (fAutoDataSetFilter == Value) return;
  fAutoDataSetFilter = Value;
  Changed();
}

void TkcDBDataFilterCriteria::SetIgnoreOrigin(bool Value) {
  if (fIgnoreOrigin == Value) return;
  fIgnoreOrigin = Value;
  Changed();
}

bool TkcDBDataFilterCriteria::IsFiltering() {
  // The controller hides rows itself only if nobody else does: an OnBeforeChange handler or the
  // dataset's own filter takes over the job entirely.
  return TkcDataFilterCriteria::IsFiltering() && !OnBeforeChange && !DataSetFilterInForce();
}

void TkcDBDataFilterCriteria::DoChanged() {
  TkcCustomDataController* c = DataController();
  if (c->FilterList()->Contains(this)) return;
  if (!Destroying() && !c->IsDestroying()) {
    TDataSet* ds = DataSet();
    if (ds && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey)) {
      try {
        // A changed filter can move the dataset off the record being edited, so the edit is
        // finished first. If the post is refused the criteria are switched off before the
        // exception goes on, so that they do not appear active without having been applied.
        c->FinishEditing();
      } catch (...) {
        DeactivateQuietly();
        throw;
      }
    }
    if (OnBeforeChange && !c->IsLoading()) OnBeforeChange(this, ds, GetFilterText());
    if (DataSetFilterInForce() && ds) {
      const String text = GetFilterText();
      const TFilterOptions options =
          Options().Contains(fcoCaseInsensitive) ? TFilterOptions{foCaseInsensitive} : TFilterOptions{};
      const bool filtered = Active() && !text.empty();
      // The dataset is touched only if something really differs, since each of these settings can
      // make it read its records again. All three are set with the controls disabled, so that no
      // view sees a new text with old options.
      if (ds->Filter() != text || ds->FilterOptions() != options || ds->Filtered() != filtered) {
        kcBracket([ds] { ds->DisableControls(); },
                  [&] {
                    ds->SetFilter(text);
                    ds->SetFilterOptions(options);
                    ds->SetFiltered(filtered);
                  },
                  [ds] { ds->EnableControls(); });
      }
    }
  }
  TkcDataFilterCriteria::DoChanged();
}

String TkcDBDataController::GetFilterItemFieldName(TObject* AItem) {
  auto* f = dynamic_cast<TkcDBDataField*>(GetFieldByItem(AItem));
  if (!f || !f->DBField()) return String();
  const bool ignoreOrigin = Filter()->IgnoreOrigin();
  String names;
  // A lookup is filtered by its key fields, so their names are listed in its place, separated by
  // semicolons.
  for (TField* field : f->IsLookup() ? f->SubFieldDBFields() : f->DBFields()) {
    if (!names.empty()) names += ";";
    names += GetFilterFieldName(field, ignoreOrigin);
  }
  return names;
}

void TkcDBDataController::FinishEditing() {
  TDataSet* ds = DataSet();
  if (ds && (ds->State() == dsEdit || ds->State() == dsInsert)) {
    // A new record that got only automatic values is dropped, not posted.
    if (ds->State() == dsInsert && !Provider()->IsDataSetModified())
      ds->Cancel();
    else
      ds->Post();
  }
  // Runs in every case, as a detail may be editing while this controller's own dataset is not.
  FinishDetailsEditing();
}

void TkcDBDataController::SetFieldNamesOf(const String& ANames, TkcDBDataField*& AField) {
  // AField is the owner's own pointer, passed by reference. Empty names delete the hidden field
  // and leave null there; other names create the field on first use and keep it for later changes.
  if (ANames.empty()) {
    TkcDBDataField* f = AField;
    AField = nullptr;
    delete f;
    AddChanges(dccData);
    return;
  }
  if (!AField) AField = static_cast<TkcDBDataField*>(CreateHiddenField());
  AssignFieldNames(AField, ANames);
}

// ---- Summary items of dataset fields ---------------------------------------------------------------------

TkcDBDataSummaryItem::~TkcDBDataSummaryItem() {
  // The item owns its hidden field. The pointer is cleared first, so that nothing called during
  // the deletion can reach it through the item.
  TkcDBDataField* f = fField;
  fField = nullptr;
  delete f;
}

void TkcDBDataSummaryItem::SetFieldName(const String& Value) {
  if (fFieldName == Value) return;
  fFieldName = Value;
  auto* c = dynamic_cast<TkcDBDataController*>(GetDataController());
  if (c) c->SetFieldNamesOf(Value, fField);
  Changed(true);
}

void TkcDBDataSummaryItem::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcDBDataSummaryItem*>(Source)) {
    kcBracket(
        [this] {
          if (Collection()) Collection()->BeginUpdate();
        },
        [&] {
          TkcDataSummaryItem::Assign(Source);
          SetFieldName(s->FieldName());
        },
        [this] {
          if (Collection()) Collection()->EndUpdate();
        });
    return;
  }
  TkcDataSummaryItem::Assign(Source);
}

bool TkcDBDataSummaryItem::IsCurrency(TVarType AVarType) {
  auto* f = dynamic_cast<TkcDBDataField*>(GetField());
  // For a bound field the field's own settings decide, not the type of the value: a currency field
  // with a display format does not count as currency.
  if (f && f->DBField()) return IsCurrencyField(f->DBField());
  return TkcDataSummaryItem::IsCurrency(AVarType);
}

// ---- Editing through the dataset --------------------------------------------------------------------------

bool TkcDBDataController::MoveDataSetToRecord(int ARecordIndex) {
  TDataSet* ds = DataSet();
  // Places the dataset on a record of the controller and tells whether that worked. Outside grid
  // mode false means that the record cannot be found any more, and the callers then give up the
  // edit, the deletion or the focus change.
  if (!ds || !ds->Active() || ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) return false;
  if (IsGridMode()) {
    // A buffer row: the dataset moves by the rows between it and the current one.
    ds->MoveBy(ARecordIndex - Provider()->CurrentRecordIndex());
    return true;
  }
  // With key fields the record is found by its key; otherwise by its place in the dataset.
  std::vector<TkcCustomDataField*> keys;
  GetKeyFields(keys);
  if (!keys.empty()) return ds->Locate(KeyFieldNames(), GetRecordId(ARecordIndex));
  // Record indexes start at 0 and record numbers at 1, or at the detail's first row in a shared
  // dataset. If the detail starts at record number 41, record index 3 is 41 + 3 = 44.
  const int recNo = ARecordIndex + (GetDetailMode() == 2 ? Provider()->DetailFirstRecNo() : 1);
  // Setting the number only when it differs spares the dataset a needless scroll and its notices.
  if (ds->RecNo() != recNo) ds->SetRecNo(recNo);
  return ds->RecNo() == recNo;
}

int TkcDBDataProvider::GetActiveRecordIndex() {
  // During a mirrored insert the dataset stands on a record it has not stored, for which
  // DataSetCurrentRecordIndex gives -1. The index of the mirrored row is used instead.
  if (HasSyncedInsert() && IsInserting() && !IsGridMode()) return fEditingRecordIndex;
  return static_cast<TkcDBDataController*>(fDataController)->DataSetCurrentRecordIndex();
}

bool TkcDBDataProvider::CanSyncInsert() {
  TkcDBDataModeController* mode = ModeOf(fDataController);
  // Of the details sharing a dataset, only the current one shows the new row.
  return mode && mode->SyncInsert && IsSyncMode() && !fDataController->IsDetailTemplate() && IsDataSetCurrent();
}

void TkcDBDataProvider::NoteSyncedInsert() {
  // Smart refresh keeps the new row once the dataset posts it (or drops it on a cancel).
  if (HasSyncedInsert() && IsSmartRefreshActive()) {
    fUpdatingInserting = true;
    fUpdatingRecord = fEditingRecordIndex;
  }
}

void TkcDBDataProvider::SetValue(int ARecordIndex, TkcCustomDataField* AField, const Variant& AValue) {
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  if (!f || f->DBFields().empty() || !IsEditing()) {
    TkcCustomDataProvider::SetValue(ARecordIndex, AField, AValue);
    return;
  }
  // A lookup is written through the dataset fields of its keys.
  const std::vector<TField*> fields = f->IsLookup() ? f->SubFieldDBFields() : f->DBFields();
  WriteFieldsValue(fields, AValue);
  // Remembers which fields were filled automatically, each once. IsDataSetModified needs the list
  // to tell these values from what the user typed.
  for (TField* field : fields)
    if (std::find(fAssignedFields.begin(), fAssignedFields.end(), field) == fAssignedFields.end())
      fAssignedFields.push_back(field);
}

void TkcDBDataProvider::AssignDefaultValues(int ARecordIndex, const Variant& AGroupingValues) {
  auto* c = static_cast<TkcDBDataController*>(fDataController);
  // The list belongs to one insert, so it starts empty before any default value is written.
  fAssignedFields.clear();
  TkcCustomDataProvider::AssignDefaultValues(ARecordIndex, AGroupingValues);
  // A new detail row belongs to its master record.
  if (IsInserting() && IsDetail() && c->Options().Contains(dcoAssignMasterDetailKeys) &&
      !c->MasterDetailKeyValues().IsEmpty()) {
    const std::vector<TField*> keys = c->GetDetailKeyDataSetFields();
    if (!keys.empty()) {
      WriteFieldsValue(keys, c->MasterDetailKeyValues());
      for (TField* key : keys)
        if (std::find(fAssignedFields.begin(), fAssignedFields.end(), key) == fAssignedFields.end())
          fAssignedFields.push_back(key);
    }
  }
  c->InitInsertingRecord(ARecordIndex);
  // The defaults were written to the dataset, so the stored row is read again to show them. This
  // comes last, because InitInsertingRecord may have added more values. Grid mode reads the row
  // live and needs no copy.
  if (ARecordIndex >= 0 && ARecordIndex < fDataController->GetRecordCount() && !IsGridMode())
    ReadRecordFromDataSet(ARecordIndex);
}

bool TkcDBDataProvider::IsDataSetModified() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Modified()) return false;
  // For a new record, "modified" here means that some data field outside the automatically filled
  // ones holds a value. A detail row that has only its master's key counts as untouched, and
  // FinishEditing cancels it instead of posting it.
  if (fAssignedFields.empty() || ds->State() != dsInsert) return true;
  for (int i = 0; i < ds->Fields().Count(); ++i) {
    TField* field = ds->Fields().Fields(i);
    if (field->FieldKind() != fkData ||
        std::find(fAssignedFields.begin(), fAssignedFields.end(), field) != fAssignedFields.end())
      continue;
    if (!field->IsNull()) return true;
  }
  return false;
}

bool TkcDBDataProvider::IsSyncMode() {
  TkcDBDataModeController* mode = ModeOf(fDataController);
  TDataSet* ds = DataSet();
  // Sync mode means that the focused row and the dataset's current record follow each other. Grid
  // mode always implies it; otherwise the setting decides. A dataset that only reads forward is
  // ruled out, because it cannot go back to a record.
  if (!mode || !ds || !ds->Active() || ds->IsUniDirectional() || !(IsGridMode() || mode->SyncMode())) return false;
  if (!IsDetail()) return true;
  // A detail follows the shared dataset only while it can find its rows in it.
  if (!mode->DetailInSyncMode || (mode->DetailInSQLMode && !fDataSetCurrent)) return false;
  return IsGridMode() || fDataController->IsKeyBased();
}

bool TkcDBDataProvider::IsEditing() {
  TDataSet* ds = DataSet();
  return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

bool TkcDBDataProvider::IsInserting() { return DataSet() && DataSet()->State() == dsInsert; }

void TkcDBDataProvider::Edit() {
  TDataSet* ds = DataSet();
  if (!ds || IsEditing()) return;
  const int record = fDataController->GetFocusedRecordIndex();
  // The dataset edits whatever record it stands on, so it must first be brought to the focused
  // one. If that fails no edit starts, and another record is not changed by mistake.
  if (record < 0 || !static_cast<TkcDBDataController*>(fDataController)->MoveDataSetToRecord(record)) return;
  ds->Edit();
  fEditingRecordIndex = record;
  fInserting = false;
  // The values before the edit and the rows next to it keep the record in its group and its
  // place until the post, as unbound.
  if (IsEditing()) {
    RememberEditingNeighbours();
    SaveEditingRecord();
  }
}

void TkcDBDataProvider::Insert() { StartInsert(false); }
void TkcDBDataProvider::Append() { StartInsert(true); }

void TkcDBDataProvider::StartInsert(bool AAppend) {
  TDataSet* ds = DataSet();
  if (!ds) return;
  const int record = fDataController->GetFocusedRecordIndex();
  // An insert goes in at the dataset's current position, which is therefore moved to the focused
  // record. An append needs no such move.
  if (!AAppend && record >= 0) static_cast<TkcDBDataController*>(fDataController)->MoveDataSetToRecord(record);
  // A detail's new row is this detail's: the shared dataset is positioned for it from now on.
  if (IsDetail()) SetDataSetCurrent(true);
  if (CanSyncInsert()) {
    // The dataset's notice mirrors the insert as a new row (the insert's events go out there).
    fExplicitInsert = !AAppend;
    kcBracket([] {},
              [&] {
                if (AAppend)
                  ds->Append();
                else
                  ds->Insert();
              },
              [this] { fExplicitInsert = false; });
    return;
  }
  // Without mirroring no notice creates a row, so the insert events are sent from here, and the
  // new record exists only in the dataset until it is posted.
  fDataController->FireBeforeInsert();
  if (AAppend)
    ds->Append();
  else
    ds->Insert();
  fInserting = true;
  fDataController->FireAfterInsert();
}

bool TkcDBDataProvider::CanInitEditing(int ARecordIndex) {
  if (!IsEditing()) {
    if (ARecordIndex < 0) return false;
    // Edit works on the focused record, so the record asked for gets the focus first. If the
    // dataset is editing already, the index is not looked at.
    fDataController->FocusRecord(ARecordIndex);
    Edit();
  }
  if (IsEditing()) BeginChanging();
  return IsEditing();
}

Variant TkcDBDataProvider::GetEditValue(int ARecordIndex, TkcCustomDataField* AField,
                                        TkcDataEditValueSource AValueSource) {
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  // During an edit the value comes from the dataset's edit buffer, not from the stored record, so
  // changes not posted yet are seen. For a lookup the key or the shown value is read, as the
  // caller asks.
  if (IsEditing() && f && !f->DBFields().empty())
    return ReadFieldsValue(f->IsLookup() && AValueSource == evsKey ? f->SubFieldDBFields() : f->DBFields());
  return TkcCustomDataProvider::GetEditValue(ARecordIndex, AField, AValueSource);
}

bool TkcDBDataProvider::SetEditValue(int /*ARecordIndex*/, TkcCustomDataField* AField, const Variant& AValue,
                                     TkcDataEditValueSource AValueSource) {
  auto* f = dynamic_cast<TkcDBDataField*>(AField);
  if (!f || f->DBFields().empty() || !IsEditing()) return false;
  Variant value = AValue;
  // Clearing the text of an editor writes Null, not an empty string, so that emptying a number or
  // a date works as well.
  if (AValueSource == evsText && value.IsStr() && value.AsString().empty()) value = Null();
  if (f->IsLookup()) {
    // The lookup shows what its key fields find: only a key can be written.
    const std::vector<TField*> keys = f->SubFieldDBFields();
    if (AValueSource != evsKey || keys.empty()) return false;
    WriteFieldsValue(keys, value);
  } else {
    WriteFieldsValue(f->DBFields(), value);
  }
  MarkModified();
  return true;
}

void TkcDBDataProvider::Post() {
  TDataSet* ds = DataSet();
  if (!ds || !IsEditing()) return;
  fDataController->FireBeforePost();
  // A refused post leaves the dataset editing with its message; nothing typed is lost.
  ds->Post();
  ResetEditing();
  fDataController->FireAfterPost();
}

void TkcDBDataProvider::Cancel() {
  TDataSet* ds = DataSet();
  if (!ds || !IsEditing()) return;
  fDataController->FireBeforeCancel();
  CancelDataSet();
  ResetEditing();
  fDataController->FireAfterCancel();
}

void TkcDBDataProvider::CancelDataSet() {
  TDataSet* ds = DataSet();
  if (!ds) return;
  auto* c = static_cast<TkcDBDataController*>(fDataController);
  if (!IsDetail() || !IsEOF() || c->KeyFieldNames().empty()) {
    ds->Cancel();
    return;
  }
  // A row appended to a detail stands at the end of the shared dataset: after the cancel the
  // cursor goes back to the detail's own last row, not to another master record's.
  const int last = c->GetRowCount() - (HasSyncedInsert() ? 2 : 1);  // the new row is the last one
  const int record = last >= 0 ? c->GetRowInfo(last).RecordIndex : -1;
  // The key is read before the cancel, because the notices of the cancel may reload the rows and
  // shift the indexes.
  const Variant key = record >= 0 ? c->GetRecordId(record) : Unassigned();
  kcBracket([ds] { ds->DisableControls(); },
            [&] {
              ds->Cancel();
              if (!key.IsEmpty()) ds->Locate(c->KeyFieldNames(), key);
            },
            [ds] { ds->EnableControls(); });
}

void TkcDBDataProvider::Delete() {
  TDataSet* ds = DataSet();
  const int record = fDataController->GetFocusedRecordIndex();
  if (!ds || record < 0) return;
  auto* c = static_cast<TkcDBDataController*>(fDataController);
  if (!c->MoveDataSetToRecord(record)) return;
  c->FireBeforeDelete(record);
  if (IsSmartRefreshActive()) {
    kcBracket(
        [&] {
          // While this flag is up the data link ignores the dataset's notices, because the record
          // is taken out of the controller below. Reacting to them as well would remove it twice
          // or reload everything.
          fSmartDeleting = true;
          ds->DisableControls();
        },
        [ds] { ds->Delete(); },
        [&] {
          // The controls are enabled while the flag is still up, since that is when the held-back
          // change notice goes out and it has to be ignored too.
          ds->EnableControls();
          fSmartDeleting = false;
        });
    // Only the deleted record leaves the controller.
    c->RemoveRecord(record);
    c->UpdateFocusing();
  } else {
    ds->Delete();
  }
  c->RestoreFocusAfterDelete();
  c->FireAfterDelete();
}

void TkcDBDataProvider::DeleteRecords(std::vector<int>& AList) {
  TDataSet* ds = DataSet();
  if (!ds) return;
  auto* c = static_cast<TkcDBDataController*>(fDataController);
  if (IsSmartRefreshActive()) {
    // Each record is found by its key; the deleted ones then leave the controller, the others
    // stay loaded.
    std::vector<int> list = AList;
    // Sorted and without duplicates, so that the loop below can run from the highest index down
    // and meets each record once: 7, 2, 7 becomes 2, 7.
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    std::vector<Variant> keys;
    // All keys are read before the first deletion, while the indexes still match the records.
    for (int r : list) keys.push_back(c->GetRecordId(r));
    std::vector<int> deleted;
    kcBracket(
        [&] {
          fSmartDeleting = true;
          ds->DisableControls();
        },
        [&] {
          for (std::size_t i = list.size(); i-- > 0;) {
            // A record that has gone from the dataset in the meantime is skipped. It is not noted
            // as deleted, so it stays in the controller.
            if (!ds->Locate(c->KeyFieldNames(), keys[i])) continue;
            c->FireBeforeDelete(list[i]);
            ds->Delete();
            deleted.push_back(list[i]);
            c->FireAfterDelete();
          }
        },
        [&] {
          ds->EnableControls();
          fSmartDeleting = false;
          // Part of the closing step, so the records already deleted leave the controller even if
          // a later deletion fails. The link ignored their notices, and nothing else would take
          // them out.
          kcBracket([c] { c->BeginUpdate(); },
                    [&] {
                      for (int r : deleted) c->RemoveRecord(r);  // descending: earlier indexes stay valid
                      c->UpdateFocusing();
                    },
                    [c] { c->EndUpdate(); });
        });
    c->RestoreFocusAfterDelete();
    return;
  }
  // Deleting moves the later records up: the list goes from the last record to the first.
  kcBracket([ds] { ds->DisableControls(); },
            [&] {
              // The list is used in the order given, from its end, so it has to be ascending for
              // the indexes still to come to stay right.
              for (auto it = AList.rbegin(); it != AList.rend(); ++it) {
                if (!c->MoveDataSetToRecord(*it)) continue;
                c->FireBeforeDelete(*it);
                ds->Delete();
                c->FireAfterDelete();
              }
            },
            [ds] { ds->EnableControls(); });
  c->RestoreFocusAfterDelete();
}

void TkcDBDataProvider::DeleteSelection() {
  TDataSet* ds = DataSet();
  if (!IsGridMode() || !ds) {
    TkcCustomDataProvider::DeleteSelection();
    return;
  }
  TkcDBDataSelection* selection = static_cast<TkcDBDataController*>(fDataController)->Selection();
  kcBracket([ds] { ds->DisableControls(); },
            [&] {
              // Runs backwards because DeleteEntry shortens the list of bookmarks. An entry whose
              // bookmark is no longer valid has nothing to delete in the dataset and only leaves
              // the selection.
              for (int i = static_cast<int>(selection->Bookmarks().size()) - 1; i >= 0; --i) {
                const String bookmark = selection->Bookmarks()[static_cast<std::size_t>(i)];
                if (!bookmark.empty() && ds->BookmarkValid(bookmark)) {
                  ds->GotoBookmark(bookmark);
                  ds->Delete();
                }
                selection->DeleteEntry(i);
              }
            },
            [ds] { ds->EnableControls(); });
}

// ---- Data mode and sync mode ------------------------------------------------------------------------------

void TkcDBDataModeController::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcDBDataModeController*>(Source)) {
    DetailInSQLMode = s->DetailInSQLMode;
    DetailInSyncMode = s->DetailInSyncMode;
    SetGridMode(s->GridMode());
    SetGridModeBufferCount(s->GridModeBufferCount());
    SetSmartRefresh(s->SmartRefresh());
    SyncInsert = s->SyncInsert;
    SetSyncMode(s->SyncMode());
    OnDetailFirst = s->OnDetailFirst;
    OnDetailIsCurrentQuery = s->OnDetailIsCurrentQuery;
    return;
  }
  TPersistent::Assign(Source);
}

TPersistent* TkcDBDataModeController::GetOwner() { return fDataController; }

void TkcDBDataModeController::SetSyncMode(bool Value) {
  if (fSyncMode == Value) return;
  fSyncMode = Value;
  // A distance of 0 means that no rows have scrolled: only the relation between focus and dataset
  // is looked at again.
  if (fDataController->Provider()->IsDataActive()) fDataController->Provider()->LayoutChanged(0);
}

int TkcDBDataController::DataSetCurrentRecordIndex() {
  TDataSet* ds = DataSet();
  // No controller record corresponds to an empty dataset or to a new record that is not stored
  // yet; both give -1.
  if (!ds || !ds->Active() || ds->IsEmpty() || ds->State() == dsInsert) return -1;
  if (IsGridMode()) return Provider()->CurrentRecordIndex();
  std::vector<TkcCustomDataField*> keys;
  GetKeyFields(keys);
  if (!keys.empty()) return FindRecordIndexByKey(ReadFieldsValue(fKeyField->DBFields()));
  // The reverse of the calculation in MoveDataSetToRecord: record number 44 with the detail's
  // first row at 41 gives index 3. A result outside the loaded records gives -1.
  const int record = ds->RecNo() - (GetDetailMode() == 2 ? Provider()->DetailFirstRecNo() : 1);
  return record >= 0 && record < GetRecordCount() ? record : -1;
}

int TkcDBDataController::GetCurrentRecordIndex() {
  if (IsGridMode()) return Provider()->DataLink()->ActiveRecord();
  return Provider()->IsSyncMode() ? DataSetCurrentRecordIndex() : TkcCustomDataController::GetCurrentRecordIndex();
}

bool TkcDBDataController::CanFocusRecord(int ARecordIndex) {
  if (!TkcCustomDataController::CanFocusRecord(ARecordIndex)) return false;
  // Taking the focus away needs no dataset, and without an active one there is nothing to move.
  if (!Provider()->IsActive() || ARecordIndex < 0) return true;
  if (Provider()->IsInserting() && ARecordIndex == Provider()->EditingRecordIndex()) return true;
  // A detail query is reopened for this detail's master record before its rows are visited.
  if (GetDetailMode() == 2 && fDataModeController->DetailInSyncMode) {
    if (fResettingDataSetCurrent) return true;
    CheckDetailQuery();
  }
  if (!Provider()->IsSyncMode()) return true;
  // The dataset stands on the record already. Moving it would send needless notices and could end
  // an edit on that record.
  if (ARecordIndex == DataSetCurrentRecordIndex()) return true;
  // The cursor move scrolls the dataset; its notice must not move the focus meanwhile.
  bool moved = false;
  kcBracket([this] { BeginCursorNavigation(); }, [&] { moved = MoveDataSetToRecord(ARecordIndex); },
            [this] { EndCursorNavigation(); });
  // The focus moves only if the dataset could follow, so the two do not drift apart in sync mode.
  return moved;
}

void TkcDBDataController::RefreshData() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) return;
  ds->Refresh();
  // Smart refresh takes the dataset's notice for a cursor move: the records are read again here.
  if (IsSmartRefresh()) DataChanged(dcTotal, -1, -1);
}

bool TkcDBDataController::UseItemStoredText(int AItemIndex, bool AFlag) {
  TField* field = GetItemDBField(AItemIndex);
  // A field shown by its currency flag alone does not use the stored text.
  if (AFlag && field && IsCurrencyField(field)) return false;
  return TkcCustomDataController::UseItemStoredText(AItemIndex, AFlag);
}

// ---- Assignment and dataset access -------------------------------------------------------------------------

void TkcDBDataController::Assign(TPersistent* Source) {
  TkcCustomDataController::Assign(Source);
  if (auto* s = dynamic_cast<TkcDBDataController*>(Source)) {
    // The mode is copied before the data source, so a load started by the new source already runs
    // in the copied mode.
    fDataModeController->Assign(s->DataModeController());
    SetDataSource(s->DataSource());
    SetKeyFieldNames(s->KeyFieldNames());
    SetDetailKeyFieldNames(s->DetailKeyFieldNames());
    SetMasterKeyFieldNames(s->MasterKeyFieldNames());
    OnDetailHasChildren = s->OnDetailHasChildren;
  }
}

int TkcDBDataController::GetDataSetRecordCount() {
  TDataSet* ds = DataSet();
  return ds && ds->Active() ? ds->RecordCount() : 0;
}

int TkcDBDataController::GetDataSetRecNo() {
  TDataSet* ds = DataSet();
  return ds && ds->Active() ? ds->RecNo() : -1;
}

void TkcDBDataController::SetDataSetRecNo(int Value) {
  if (TDataSet* ds = DataSet()) ds->SetRecNo(Value);
}

std::vector<TField*> TkcDBDataController::GetKeyDataSetFields() {
  std::vector<TField*> fields;
  if (!fKeyField) return fields;
  const std::vector<String> names = SplitFieldNames(fKeyField->FieldName());
  // RefreshField binds either all the names or none, so a different number of fields means that a
  // key name is missing in the dataset. That is an error here, while GetKeyFields just reports no
  // key.
  if (fKeyField->DBFields().size() != names.size()) throw EkcInvalidDataControllerOperation("Key Field not found");
  return fKeyField->DBFields();
}

Variant TkcDBDataController::GetDataSetKeyValues() { return ReadFieldsValue(GetKeyDataSetFields()); }

// ---- Grid-mode selection ------------------------------------------------------------------------------------

namespace {
const char* const kcNotInGridMode = "DataController not in GridMode";
}

bool TkcDBDataSelection::InGridMode() const { return DataController()->IsGridMode(); }

int TkcDBDataSelection::CompareBookmarks(const String& A, const String& B) const {
  auto* provider = static_cast<TkcDBDataProvider*>(DataController()->Provider());
  TDataSet* ds = provider->DataSet();
  // Without an active link the answer is -1 and never 0, so no two bookmarks pass for the same
  // record then.
  return ds && provider->DataLink()->Active() ? ds->CompareBookmarks(A, B) : -1;
}

void TkcDBDataSelection::ClearAnchor() {
  TkcDataSelection::ClearAnchor();
  fAnchorBookmark.clear();
}

void TkcDBDataSelection::InsertEntry(int APosition, int ARowIndex, int ARecordValue, int ALevel) {
  TkcDataSelection::InsertEntry(APosition, ARowIndex, ARecordValue, ALevel);
  // Bookmarks run parallel to the entries of the base class. While fSelectAll is up the base
  // entries are being adjusted to the bookmarks, so none may be added. The list stays sorted in
  // dataset order only if APosition is the place that FindByRowIndex gave.
  if (!InGridMode() || fSelectAll) return;
  String bookmark = static_cast<TkcDBDataController*>(DataController())->GetRowBookmark(ARowIndex);
  if (APosition < 0 || APosition >= static_cast<int>(fBookmarks.size()))
    fBookmarks.push_back(std::move(bookmark));
  else
    fBookmarks.insert(fBookmarks.begin() + APosition, std::move(bookmark));
}

void TkcDBDataSelection::ClearEntries() {
  TkcDataSelection::ClearEntries();
  fBookmarks.clear();
}

void TkcDBDataSelection::DeleteEntry(int APosition) {
  if (InGridMode() && !fSelectAll && APosition >= 0 && APosition < static_cast<int>(fBookmarks.size())) {
    // An anchor whose record leaves the selection is given up, or the next range would start from
    // a record that is no longer selected.
    if (fBookmarks[static_cast<std::size_t>(APosition)] == fAnchorBookmark) ClearAnchor();
    fBookmarks.erase(fBookmarks.begin() + APosition);
  }
  TkcDataSelection::DeleteEntry(APosition);
}

bool TkcDBDataSelection::FindByRowIndex(int ARowIndex, int& APosition) const {
  if (!InGridMode()) return TkcDataSelection::FindByRowIndex(ARowIndex, APosition);
  return FindBookmark(static_cast<TkcDBDataController*>(DataController())->GetRowBookmark(ARowIndex), APosition);
}

bool TkcDBDataSelection::FindBookmark(const String& ABookmark, int& APosition) const {
  // A binary search, which needs the bookmarks in dataset order. If the record is not selected,
  // APosition is the place where it would have to be inserted.
  auto it = std::lower_bound(fBookmarks.begin(), fBookmarks.end(), ABookmark,
                             [this](const String& e, const String& b) { return CompareBookmarks(e, b) < 0; });
  APosition = static_cast<int>(it - fBookmarks.begin());
  return it != fBookmarks.end() && CompareBookmarks(*it, ABookmark) == 0;
}

void TkcDBDataSelection::SyncEntryCount() {
  // Makes the number of base entries equal to the number of bookmarks. The flag stops InsertEntry
  // and DeleteEntry from changing the bookmarks meanwhile, and the base version of ClearEntries is
  // called by name because this class's own would empty them.
  fSelectAll = true;
  kcBracket([] {},
            [this] {
              if (GetCount() > static_cast<int>(fBookmarks.size())) TkcDataSelection::ClearEntries();
              SetEntryCount(static_cast<int>(fBookmarks.size()));
            },
            [this] { fSelectAll = false; });
}

void TkcDBDataSelection::SelectAllInGridMode() {
  auto* c = static_cast<TkcDBDataController*>(DataController());
  TDataSet* ds = c->DataSet();
  if (!InGridMode() || !ds) return;
  WalkDataSet([&] {
    std::vector<String> all;
    ds->First();
    while (!ds->Eof()) {
      // -1 asks about the record the dataset stands on, since most records of the walk have no row
      // in the buffer.
      if (c->CanSelectRow(-1)) all.push_back(ds->Bookmark());
      ds->Next();
    }
    fBookmarks.swap(all);
  });
}

// Runs AWork with the other providers held back and the cursor saved. AWork has to leave
// fBookmarks in dataset order, and the base entries are then matched to it. The change is
// announced only after the cursor is back, so listeners see the dataset in its old place.
void TkcDBDataSelection::WalkDataSet(const std::function<void()>& AWork) {
  TkcDBDataProvider* provider = static_cast<TkcDBDataController*>(DataController())->Provider();
  provider->BeginFreeze();
  provider->SavePosition();
  bool done = false;
  kcBracket([] {},
            [&] {
              AWork();
              done = true;
            },
            [&] {
              if (!done) fBookmarks.clear();  // a walk that failed half-way selects nothing
              SyncEntryCount();
              provider->RestorePosition();
              provider->EndFreeze();
            });
  Changed();
}

void TkcDBDataSelection::SelectBookmarkRange(const String& ABookmark, bool AKeep) {
  auto* c = static_cast<TkcDBDataController*>(DataController());
  TDataSet* ds = c->DataSet();
  if (!InGridMode() || !ds || ds->State() == dsInsert) return;
  // Without an anchor the range is the single given record. The ends are swapped if the anchor
  // lies after it, because the walk only runs forward.
  String from = fAnchorBookmark.empty() ? ABookmark : fAnchorBookmark, to = ABookmark;
  if (CompareBookmarks(from, to) > 0) std::swap(from, to);
  WalkDataSet([&] {
    // The walk runs forward, so the range comes out sorted.
    std::vector<String> range;
    ds->GotoBookmark(from);
    for (;;) {
      String bookmark = ds->Bookmark();
      // Decided before the record is added, so the far end belongs to the range. The comparison
      // accepts records beyond it too, which ends the walk even if that very record has gone.
      const bool last = CompareBookmarks(bookmark, to) >= 0;
      if (c->CanSelectRow(-1)) range.push_back(std::move(bookmark));
      if (last) break;
      ds->Next();
      if (ds->Eof()) break;
    }
    if (!AKeep || fBookmarks.empty()) {
      fBookmarks.swap(range);
    } else {
      // Merges two sorted lists and keeps the order that FindBookmark needs. With records 2 and 5
      // selected and a range of 4, 5, 6 the result is 2, 4, 5, 6.
      std::vector<String> merged;
      merged.reserve(fBookmarks.size() + range.size());
      std::size_t i = 0, j = 0;
      while (i < fBookmarks.size() && j < range.size()) {
        const int order = CompareBookmarks(fBookmarks[i], range[j]);
        if (order < 0) {
          merged.push_back(std::move(fBookmarks[i++]));
        } else {
          if (order == 0) ++i;  // selected already: kept once
          merged.push_back(std::move(range[j++]));
        }
      }
      for (; i < fBookmarks.size(); ++i) merged.push_back(std::move(fBookmarks[i]));
      for (; j < range.size(); ++j) merged.push_back(std::move(range[j]));
      fBookmarks.swap(merged);
    }
  });
}

bool TkcDBDataSelection::DropInvalidBookmarks() {
  TDataSet* ds = static_cast<TkcDBDataController*>(DataController())->DataSet();
  if (!InGridMode() || !ds) return false;
  const std::size_t before = fBookmarks.size();
  // Records deleted elsewhere leave invalid bookmarks behind. They are removed, together with an
  // anchor on such a record, and the change is announced only if something was removed.
  std::erase_if(fBookmarks, [&](const String& b) {
    if (!b.empty() && ds->BookmarkValid(b)) return false;
    if (b == fAnchorBookmark) fAnchorBookmark.clear();
    return true;
  });
  if (fBookmarks.size() == before) return false;
  SyncEntryCount();
  Changed();
  return true;
}

String TkcDBDataController::GetRowBookmark(int ARowIndex) {
  TDataSet* ds = DataSet();
  // A row outside the buffer, or a controller not in grid mode, gives an empty string, which
  // serves as "no bookmark" throughout the selection code.
  if (!IsGridMode() || !ds || ARowIndex < 0 || ARowIndex >= Provider()->GetBufferRecordCount()) return String();
  const int saved = ds->ActiveRecordPos();
  String bookmark;
  // The dataset is pointed at the buffer row just long enough to take its bookmark and is then set
  // back, also on failure; the cursor itself does not move.
  kcBracket([&] { Provider()->DataLink()->SetActiveRecord(ARowIndex); }, [&] { bookmark = ds->Bookmark(); },
            [&] { ds->SetActiveRecordPos(saved); });
  return bookmark;
}

Variant TkcDBDataController::GetRowIdentity(int ARowIndex) {
  if (!IsGridMode()) return TkcCustomDataController::GetRowIdentity(ARowIndex);
  return Variant(GetRowBookmark(ARowIndex));
}

String TkcDBDataController::GetSelectedBookmark(int AIndex) {
  if (!IsGridMode()) throw EkcInvalidDataControllerOperation(kcNotInGridMode);
  if (!MultiSelect()) return GetRowBookmark(GetFocusedRowIndex());
  return Selection()->Bookmarks().at(static_cast<std::size_t>(AIndex));
}

String TkcDBDataController::GetAnchorBookmark() {
  if (!IsGridMode()) throw EkcInvalidDataControllerOperation(kcNotInGridMode);
  return Selection()->AnchorBookmark();
}

int TkcDBDataController::GetSelectedRowIndex(int AIndex) {
  if (!IsGridMode() || !MultiSelect()) return TkcCustomDataController::GetSelectedRowIndex(AIndex);
  const String& bookmark = Selection()->Bookmarks().at(static_cast<std::size_t>(AIndex));
  const int rows = Provider()->GetBufferRecordCount();
  TDataSet* ds = DataSet();
  // A selected record may lie outside the buffer. Comparing it with the first and last rows
  // settles that with two comparisons before the rows are searched one by one.
  if (rows == 0 || ds->CompareBookmarks(bookmark, GetRowBookmark(0)) < 0 ||
      ds->CompareBookmarks(bookmark, GetRowBookmark(rows - 1)) > 0)
    return -1;
  for (int r = 0; r < rows; ++r)
    if (ds->CompareBookmarks(bookmark, GetRowBookmark(r)) == 0) return r;
  return -1;
}

int TkcDBDataController::GetSelectionAnchorRowIndex() {
  // The anchor is kept as a bookmark and may have no row in the buffer, so -1 does not mean there
  // is none; HasSelectionAnchor has to be asked for that.
  return IsGridMode() ? -1 : TkcCustomDataController::GetSelectionAnchorRowIndex();
}

bool TkcDBDataController::HasSelectionAnchor() {
  return IsGridMode() ? !Selection()->AnchorBookmark().empty() : TkcCustomDataController::HasSelectionAnchor();
}

void TkcDBDataController::SelectAll() {
  if (IsGridMode())
    Selection()->SelectAllInGridMode();
  else
    TkcCustomDataController::SelectAll();
}

void TkcDBDataController::SelectFromAnchor(int ARowIndex, bool AKeepSelection) {
  if (!IsGridMode()) {
    TkcCustomDataController::SelectFromAnchor(ARowIndex, AKeepSelection);
    return;
  }
  DataControllerInfo()->CheckRowIndex(ARowIndex);
  // Without an anchor nothing is selected, although the row index has been checked.
  if (HasSelectionAnchor()) Selection()->SelectBookmarkRange(GetRowBookmark(ARowIndex), AKeepSelection);
}

void TkcDBDataController::SetSelectionAnchor(int ARowIndex) {
  if (!IsGridMode()) {
    TkcCustomDataController::SetSelectionAnchor(ARowIndex);
    return;
  }
  DataControllerInfo()->CheckRowIndex(ARowIndex);
  Selection()->SetAnchorBookmark(GetRowBookmark(ARowIndex));
}

// ---- Grid-mode bookmark -------------------------------------------------------------------------------------

bool TkcDBDataController::IsBookmarkAvailable() {
  return IsGridMode() ? !fGridModeBookmark.empty() : TkcCustomDataController::IsBookmarkAvailable();
}

bool TkcDBDataController::IsBookmarkRow(int ARowIndex) {
  if (!IsGridMode()) return TkcCustomDataController::IsBookmarkRow(ARowIndex);
  TDataSet* ds = DataSet();
  return !fGridModeBookmark.empty() && ds && ds->CompareBookmarks(GetRowBookmark(ARowIndex), fGridModeBookmark) == 0;
}

bool TkcDBDataController::IsBookmarkInvalid(int ARecordIndex) {
  if (!IsGridMode()) return TkcCustomDataController::IsBookmarkInvalid(ARecordIndex);
  TDataSet* ds = DataSet();
  return !ds || !ds->BookmarkValid(fGridModeBookmark);
}

void TkcDBDataController::ForgetBookmark() {
  fGridModeBookmark.clear();
  TkcCustomDataController::ForgetBookmark();
}

void TkcDBDataController::FocusBookmark() {
  if (!IsGridMode()) {
    TkcCustomDataController::FocusBookmark();
    return;
  }
  if (TDataSet* ds = DataSet()) {
    ds->GotoBookmark(fGridModeBookmark);
    UpdateSelectionSnapshot();
  }
}

bool TkcDBDataController::StoreBookmark() {
  if (!IsGridMode()) return TkcCustomDataController::StoreBookmark();
  TDataSet* ds = DataSet();
  if (!ds) return false;
  const String current = ds->Bookmark();
  // False means that the bookmark already stands on this record and nothing has changed.
  if (!fGridModeBookmark.empty() && ds->CompareBookmarks(current, fGridModeBookmark) == 0) return false;
  fGridModeBookmark = current;
  return true;
}

// ---- Grid-mode incremental search ---------------------------------------------------------------------------

bool TkcDBDataController::FindInSource(const String& AText, bool AForward, bool AFindNext) {
  TDataSet* ds = DataSet();
  auto* field = dynamic_cast<TkcDBDataField*>(SearchField());
  // A dataset that is at its beginning and its end at once is empty. A search is also refused
  // while editing, since moving the cursor would end the edit.
  if (!ds || IsEditing() || !ds->Active() || (ds->Bof() && ds->Eof()) || !field || !field->DBField()) return false;
  auto matches = [&] { return MatchTextCaseInsensitive(field->DBField()->DisplayText(), AText, true); };
  // A new search may stay on the current record if it matches. A continued one must leave it, or
  // it would find the same record for ever.
  if (!AFindNext && matches()) {
    UpdateFocusing();
    return true;
  }
  TkcDBDataProvider* provider = Provider();
  bool found = false;
  // The focus follows the moved dataset as part of the search, which must not end it: the
  // notices go out before the search is unlocked.
  kcBracket(
      [this] {
        Search()->Lock();
        BeginUpdate();
      },
      [&] {
        provider->BeginFreeze();
        provider->SavePosition();
        kcBracket([] {},
                  [&] {
                    const String start = ds->Bookmark();
                    for (;;) {
                      const String before = ds->Bookmark();
                      if (AForward)
                        ds->Next();
                      else
                        ds->Prior();
                      // The bookmark did not change, so the dataset is at its end. A new search
                      // goes on from the other end; a continued search stops without a result.
                      if (ds->CompareBookmarks(ds->Bookmark(), before) == 0) {  // at the end: wrap, unless continuing
                        if (AFindNext) break;
                        if (AForward)
                          ds->First();
                        else
                          ds->Last();
                      }
                      // Ends the round without testing the starting record again. From the second
                      // of three records, searching forward visits 3, then 1 after the wrap, and
                      // stops on reaching 2.
                      if (ds->CompareBookmarks(ds->Bookmark(), start) == 0) break;  // round once
                      if (matches()) {
                        found = true;
                        break;
                      }
                    }
                  },
                  [&] {
                    // Exactly one of the two has to balance SavePosition: a hit leaves the cursor
                    // on the record found, a miss brings it back to where the search began.
                    if (found)
                      provider->KeepPosition();
                    else
                      provider->RestorePosition();
                    provider->EndFreeze();
                  });
        if (found) {
          UpdateFocusing();
          UpdateSelectionSnapshot();
        }
      },
      [this] {
        EndUpdate();
        Search()->Unlock();
      });
  return found;
}

// ---- Loading ---------------------------------------------------------------------------------------------

bool TkcDBDataProvider::HasFieldList() {
  TDataSet* ds = DataSet();
  // A closed dataset counts as well if its fields are its own persistent ones and not made on
  // opening, so the columns can be built before any data is there.
  return ds && ds->FieldCount() > 0 && (ds->Active() || !ds->DefaultFields());
}

void TkcDBDataController::Loaded() {
  if (!fLoaded && Provider()->HasFieldList()) StructureChanged(true);
  TkcCustomDataController::Loaded();
  fLoaded = true;
}

// ---- Master-detail ----------------------------------------------------------------------------------------

TkcDBDataRelation::~TkcDBDataRelation() {
  TkcDBDataField* f = fMasterKeyField;
  fMasterKeyField = nullptr;
  delete f;
}

void TkcDBDataRelation::FieldRemoved(TkcCustomDataField* AField) {
  if (AField == fMasterKeyField) fMasterKeyField = nullptr;
}

TkcDBDataController* TkcDBDataRelation::TemplateController() {
  if (TkcCustomDataController* templ = DetailDataController()) return dynamic_cast<TkcDBDataController*>(templ);
  // A relation of a detail of a record: its template is that of the same relation of the
  // master's template (so a detail of a detail is keyed too).
  TkcCustomDataController* master = GetDataController();
  TkcCustomDataController* masterTemplate = master ? master->GetDetailTemplateController() : nullptr;
  const int index = GetIndex();
  if (!masterTemplate || masterTemplate == master || !masterTemplate->HasRelations() || index < 0 ||
      index >= masterTemplate->GetRelations()->GetCount())
    return nullptr;
  return dynamic_cast<TkcDBDataController*>(masterTemplate->GetRelations()->GetItem(index)->DetailDataController());
}

String TkcDBDataRelation::GetDetailKeyFieldNames() {
  TkcDBDataController* templ = TemplateController();
  return templ ? templ->DetailKeyFieldNames() : String();
}

String TkcDBDataRelation::GetMasterKeyFieldNames() {
  TkcDBDataController* templ = TemplateController();
  return templ ? templ->MasterKeyFieldNames() : String();
}

// Both halves are needed: a master field to take the value from and a detail name to compare it
// with.
bool TkcDBDataRelation::HasKeyLink() { return fMasterKeyField && !GetDetailKeyFieldNames().empty(); }

Variant TkcDBDataRelation::GetMasterKeyValues(int AMasterRecordIndex) {
  TkcCustomDataController* master = GetDataController();
  if (!master || AMasterRecordIndex < 0 || AMasterRecordIndex >= master->GetRecordCount())
    throw EkcInvalidDataControllerOperation(kcRecordIndexError);
  // Unassigned differs from a Null key. It says that there is no link, and First and IsEOF then
  // read no rows at all for the detail.
  if (!HasKeyLink()) return Unassigned();
  return master->GetRecordFieldsValue(AMasterRecordIndex, {fMasterKeyField});
}

void TkcDBDataRelation::ReportKeyFieldNamesChanged() {
  TkcCustomDataController* master = GetDataController();
  if (master && master->GetDetailMode() == 2) return;
  Changed();
}

void TkcDBDataController::SetDetailKeyFieldNames(const String& Value) {
  if (fDetailKeyFieldNames == Value) return;
  fDetailKeyFieldNames = Value;
  if (auto* relation = dynamic_cast<TkcDBDataRelation*>(GetMasterRelation())) relation->ReportKeyFieldNamesChanged();
}

void TkcDBDataController::SetMasterKeyFieldNames(const String& Value) {
  if (fMasterKeyFieldNames == Value) return;
  fMasterKeyFieldNames = Value;
  if (auto* relation = dynamic_cast<TkcDBDataRelation*>(GetMasterRelation())) relation->ReportKeyFieldNamesChanged();
}

String TkcDBDataController::GetLinkedDetailKeyFieldNames() const {
  // Half a link is no link: without master key names the detail's own names are not used either.
  return fMasterKeyFieldNames.empty() ? String() : fDetailKeyFieldNames;
}

std::vector<TField*> TkcDBDataController::GetDetailKeyDataSetFields() {
  std::vector<TField*> fields;
  if (TDataSet* ds = DataSet())
    for (const String& name : SplitFieldNames(GetLinkedDetailKeyFieldNames()))
      if (TField* field = ds->FindField(name)) fields.push_back(field);
  return fields;
}

void TkcDBDataController::SetMasterRelationAndRecord(TkcCustomDataRelation* ARelation, int ARecordIndex) {
  kcBracket([this] { BeginUpdate(); },
            [&] {
              // Known before the load that the base step asks for, which reads only these rows.
              auto* relation = dynamic_cast<TkcDBDataRelation*>(ARelation);
              fMasterDetailKeyValues =
                  relation && ARecordIndex != -1 ? relation->GetMasterKeyValues(ARecordIndex) : Unassigned();
              TkcCustomDataController::SetMasterRelationAndRecord(ARelation, ARecordIndex);
              // Relations made before the master was known find their template now.
              RefreshMasterKeyFields();
            },
            [this] { EndUpdate(); });
}

void TkcDBDataController::DetailStructureChanged() {
  TkcCustomDataController::DetailStructureChanged();
  RefreshMasterKeyFields();
}

void TkcDBDataController::RefreshMasterKeyFields() {
  if (IsDestroying() || !HasRelations()) return;
  // Each relation's master key field follows its template's master key names.
  TkcCustomDataRelationList* relations = GetRelations();
  for (int i = 0; i < relations->GetCount(); ++i)
    if (auto* relation = dynamic_cast<TkcDBDataRelation*>(relations->GetItem(i))) {
      const String names = relation->GetMasterKeyFieldNames();
      // An unchanged name keeps its field, since each assignment reports a change of structure.
      if (!relation->MasterKeyField() || relation->MasterKeyField()->FieldName() != names)
        SetFieldNamesOf(names, relation->MasterKeyField());
    }
}

void TkcDBDataController::FocusedRecordChanged() {
  TkcCustomDataController::FocusedRecordChanged();
  if (GetFocusedRecordIndex() < 0 || fResettingDataSetCurrent) return;
  // A focused record makes this detail the current one of its relation. The flag keeps the focus
  // changes this causes from entering here again.
  fResettingDataSetCurrent = true;
  kcBracket([] {}, [this] { Provider()->SetDataSetCurrent(true); }, [this] { fResettingDataSetCurrent = false; });
}

bool TkcDBDataController::CanFocusedRowChange() {
  if (fResettingDataSetCurrent) return true;
  TkcCustomDataController* master = dynamic_cast<TkcDBDataRelation*>(GetMasterRelation()) ? GetMasterDataController()
                                                                                          : nullptr;
  if (!master) return TkcCustomDataController::CanFocusedRowChange();
  // The master is asked before this controller, and below its edit is also finished first, so a
  // new master record is posted before a detail row that refers to it.
  if (!master->CanFocusedRowChange()) return false;
  // Finishing an edit may free either controller (an event of the application).
  TkcDataListenerLink* masterLink = master->AddListenerLink();
  TkcDataListenerLink* link = AddListenerLink();
  bool alive = false;
  // The links show whether each controller still exists after the application's events. If either
  // has gone the answer is false, and since this object may be the one, only local variables are
  // used from there on.
  kcBracket([] {},
            [&] {
              master->FinishEditing();
              if (masterLink->Ref && link->Ref) FinishEditing();
              alive = masterLink->Ref && link->Ref;
            },
            [&] {
              if (masterLink->Ref) master->RemoveListenerLink(masterLink);
              if (link->Ref) RemoveListenerLink(link);
            });
  return alive;
}

bool TkcDBDataController::CanChangeDetailExpanding(int ARecordIndex, bool AExpand) {
  if (AExpand && IsGridMode()) {
    // In grid mode a record's detail is read while the dataset stands on it.
    if (GetFocusedRecordIndex() != ARecordIndex) FocusRecord(ARecordIndex);
    if (GetFocusedRecordIndex() != ARecordIndex) FocusRecord(ARecordIndex);
    if (GetFocusedRecordIndex() != ARecordIndex) return false;
  }
  return TkcCustomDataController::CanChangeDetailExpanding(ARecordIndex, AExpand);
}

void TkcDBDataController::SyncDetailDataSet() {
  if (GetDetailMode() == 2 && fDataModeController->DetailInSyncMode) CheckDetailQuery();
}

void TkcDBDataController::AfterDataLoaded() {
  TkcCustomDataController::AfterDataLoaded();
  TDataSet* ds = DataSet();
  // After a load the cursor is back where the user left it. If that row carries this detail's key,
  // the detail becomes the current one; in SQL mode First has already settled it.
  if (GetDetailMode() == 2 && !fDataModeController->DetailInSQLMode && ds && ds->Active() &&
      !fMasterDetailKeyValues.IsEmpty() &&
      VariantsEqual(ReadFieldsValue(GetDetailKeyDataSetFields()), fMasterDetailKeyValues))
    Provider()->SetDataSetCurrent(true);
  // Comes at the end of each load: providers that skipped a notice because this one was reading
  // the dataset hear of it now.
  Provider()->NotifyListeners();
}

bool TkcDBDataController::IsDetailQueryStale() {
  // Tells whether a shared query holds rows for another master. A detail that does not follow the
  // dataset always regards it as not its own and keeps what it has loaded.
  if (GetDetailMode() != 2 || !fDataModeController->DetailInSQLMode) return false;
  if (!fDataModeController->DetailInSyncMode) return true;
  if (Provider()->IsDataSetCurrent() || fMasterDetailKeyValues.IsEmpty()) return false;
  // The key of the query's current row is compared with the master key values. The detail that is
  // current was let through above, so its own edits to the key cannot make it look stale.
  return !VariantsEqual(ReadFieldsValue(GetDetailKeyDataSetFields()), fMasterDetailKeyValues);
}

void TkcDBDataController::CheckDetailQuery() {
  if (GetDetailMode() != 2 || !fDataModeController->DetailInSQLMode || !DataSet()) return;
  // Nothing is reopened while the query still has this detail's parameters, which keeps repeated
  // calls during focusing cheap.
  if (fDataModeController->DetailIsCurrentQuery(GetLinkedDetailKeyFieldNames(), fMasterDetailKeyValues)) return;
  TkcDBDataProvider* provider = Provider();
  kcBracket(
      [&] {
        provider->BeginFreeze();
        fCheckingCurrentQuery = true;
      },
      [provider] {
        provider->SavePosition();
        // First reopens the query and replaces the bookmark that SavePosition took, so the
        // restoring step ends on the first row of the reopened query and not on a bookmark of the
        // old one.
        kcBracket([] {}, [provider] { provider->First(); }, [provider] { provider->RestorePosition(); });
      },
      [&] {
        fCheckingCurrentQuery = false;
        provider->EndFreeze();
      });
}

// A detail being made reads the shared dataset and gives its cursor back: that is no move of
// the user's to follow, so the master keeps its focus.
void TkcDBDataController::UpdateFocusing() {
  TkcCustomDataController::UpdateFocusing();
  // Following to the master is allowed only for a settled move of the dataset. The flags for
  // loading, activating, locating and creating details each mark moves the program makes itself,
  // and the last two position flags keep this controller and its master from setting each other
  // off in turn.
  if (GetDetailMode() == 1 && Provider()->IsSyncMode() && !IsLoading() && !Provider()->ActiveChanging() &&
      !Provider()->IsDataSetLocating() && !fUpdatingDataSetPosition && !fSyncingMasterFocus &&
      !IsCreatingDetailHolder() && !(GetMasterDataController() && GetMasterDataController()->IsCreatingDetailHolder()))
    SyncMasterFocus();
}

void TkcDBDataController::SyncMasterFocus() {
  auto* relation = dynamic_cast<TkcDBDataRelation*>(GetMasterRelation());
  auto* master = dynamic_cast<TkcDBDataController*>(GetMasterDataController());
  // A master or detail on its way out expands nothing: what it made now would outlive it.
  if (IsDestroying() || !master || master->IsDestroying()) return;
  const String detailNames = GetLinkedDetailKeyFieldNames();
  if (!relation || !master || detailNames.empty() || !Provider()->IsSyncMode()) return;
  // The whole chain of masters must be able to follow: found by key, in sync mode, and neither
  // editing nor already being positioned. One that cannot makes the sync give up before anything
  // has moved.
  for (TkcDBDataController* m = master; m; m = dynamic_cast<TkcDBDataController*>(m->GetMasterDataController()))
    if (!m->IsKeyBased() || !m->Provider()->IsSyncMode() || m->IsEditing() || m->fUpdatingDataSetPosition) return;
  TDataSet* masterDataSet = master->DataSet();
  TDataSet* ds = DataSet();
  if (!masterDataSet || !ds || ds->IsEmpty() || ds->State() != dsBrowse) return;
  std::vector<TField*> masterFields;
  for (const String& name : SplitFieldNames(fMasterKeyFieldNames))
    if (TField* field = masterDataSet->FindField(name)) masterFields.push_back(field);
  const std::vector<TField*> detailFields = GetDetailKeyDataSetFields();
  // The fields are compared by place, so a name missing on either side means the pairs no longer
  // match up.
  if (masterFields.empty() || masterFields.size() != detailFields.size()) return;
  kcBracket(
      [&] {
        master->fUpdatingDataSetPosition = true;
        fSyncingMasterFocus = true;
      },
      [&] {
        const Variant detailValues = ReadFieldsValue(detailFields);
        // If the master's dataset already stands on the right record it is not moved; otherwise it
        // is located under a lock, so that the move is not read as a change of data.
        bool matched = VariantsEqual(detailValues, ReadFieldsValue(masterFields));
        if (!matched)
          kcBracket([master] { master->Provider()->LockLocate(); },
                    [&] { matched = masterDataSet->Locate(fMasterKeyFieldNames, detailValues); },
                    [master] { master->Provider()->UnlockLocate(); });
        if (!matched) return;
        // The master's own master follows first, then the master record shows this detail.
        master->fUpdatingDataSetPosition = false;
        master->UpdateFocusing();
        master->fUpdatingDataSetPosition = true;
        const int record = master->GetFocusedRecordIndex();
        if (record < 0) return;
        master->SetDetailExpanded(record, true);
        const int active = master->GetDetailActiveRelationIndex(record);
        auto* shown = dynamic_cast<TkcDBDataController*>(master->GetDetailDataController(record, active));
        // Another relation is left in front if its detail is already shown with the same key
        // values, so that a view the user has chosen on the same rows is not switched away.
        if (active != relation->GetIndex() &&
            !(shown && VariantsEqual(shown->MasterDetailKeyValues(), relation->GetMasterKeyValues(record))))
          master->SetDetailActiveRelationIndex(record, relation->GetIndex());
        master->GetDetailHolder(record, relation->GetIndex());
        master->DataLoaded();
      },
      [&] {
        master->fUpdatingDataSetPosition = false;
        fSyncingMasterFocus = false;
      });
}
