// The data provider: where records come from (the controller's storage, optionally fed by an
// external record source) and the edit, insert, post, cancel and delete sequences.

#include <algorithm>

#include "data/kcCustomData.h"
#include "data/kcDataSummary.h"

TkcCustomDataProvider::TkcCustomDataProvider(TkcCustomDataController* AController) : fDataController(AController) {}

// The controller must still be alive here, because the saved copy is dropped through its storage.
// Leaving the source's provider list matters just as much, since the source would otherwise keep a
// dangling pointer to this provider.
TkcCustomDataProvider::~TkcCustomDataProvider() {
  DropSavedRecord();
  if (fRecordSource) {
    auto& list = fRecordSource->Providers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (fRecordSource->CurrentProvider == this) fRecordSource->CurrentProvider = nullptr;
  }
}

void TkcCustomDataProvider::SortBySource() {
  if (!fRecordSource) return;
  CallSource();
  fRecordSource->SortRecords();
}

bool TkcCustomDataProvider::SourceSortsItself() {
  if (!fRecordSource) return false;
  CallSource();
  return fRecordSource->SortsRecords();
}

bool TkcCustomDataProvider::SupportsRecordKeys() {
  if (!fRecordSource) return false;
  CallSource();
  return fRecordSource->HasRecordKeys();
}

bool TkcCustomDataProvider::CanDelete() { return fDataController->GetRecordCount() > 0; }

bool TkcCustomDataProvider::CanInitEditing(int ARecordIndex) {
  // The record already being edited skips the index check, as its index may belong to the new item
  // row and lie outside the normal records.
  if (ARecordIndex != fEditingRecordIndex) fDataController->CheckRecordIndex(ARecordIndex);
  if (!IsEditing()) DoEditing();
  if (IsEditing()) BeginChanging();
  return true;
}

// Applies the editor's value at most once at a time: a nested call made while ApplyEditorValue
// runs returns at once. The flag is also cleared when an exception passes through, or later calls
// would do nothing.
void TkcCustomDataProvider::UpdateData() {
  if (fInUpdateData) return;
  fInUpdateData = true;
  try {
    if (IsChanging()) fDataController->ApplyEditorValue();
  } catch (...) {
    fInUpdateData = false;
    throw;
  }
  fInUpdateData = false;
}

Variant TkcCustomDataProvider::GetEditValue(int ARecordIndex, TkcCustomDataField* AField, TkcDataEditValueSource) {
  if (ARecordIndex == kcNoRecordIndex) throw EkcInvalidDataControllerOperation(kcRecordIndexError);
  return fDataController->GetSourceValue(ARecordIndex, AField);
}

// The order matters: UpdateData applies the value only while IsChanging holds, so calling
// EndChanging first would lose the pending edit.
void TkcCustomDataProvider::PostEditingData() {
  UpdateData();
  EndChanging();
}

bool TkcCustomDataProvider::SetEditValue(int ARecordIndex, TkcCustomDataField* AField, const Variant& AValue,
                                         TkcDataEditValueSource AValueSource) {
  Variant value = AValue;
  // Empty text from an editor is stored as null, so clearing a cell gives no value rather than an
  // empty string. A value that can't be cast to a string is kept as it is.
  if (AValueSource == evsText && !value.IsNull()) {
    try {
      if (value.AsString().empty()) value = Null();
    } catch (const EVariantTypeCastError&) {}
  }
  const int item = fDataController->GetItemIndexOfField(AField);
  fDataController->SetValue(ARecordIndex, item, value);
  // Post reads this mark: a new record that was never modified is cancelled instead of posted.
  MarkModified();
  return true;
}

void TkcCustomDataProvider::SetValue(int ARecordIndex, TkcCustomDataField* AField, const Variant& AValue) {
  fDataController->SetValue(ARecordIndex, fDataController->GetItemIndexOfField(AField), AValue);
}

// Gives a new record the grouping values of its template, stopping at the shorter of the two
// lists: with two grouping fields and one value, only the first field is set. The values go
// through SetValue, which unlike SetEditValue does not call MarkModified here. FireNewRecord comes
// last, so its handler sees these values and can replace them.
void TkcCustomDataProvider::AssignDefaultValues(int ARecordIndex, const Variant& AGroupingValues) {
  TkcGroupingFieldList* grouping = fDataController->DataControllerInfo()->GroupingFieldList();
  if (grouping->GetCount() > 0 && fDataController->Options().Contains(dcoAssignGroupingValues) &&
      AGroupingValues.IsArray())
    for (int l = 0; l < grouping->GetCount() && l < AGroupingValues.ArrayCount(); ++l)
      SetValue(ARecordIndex, grouping->GetItem(l).Field, AGroupingValues.GetItem(l));
  fDataController->FireNewRecord(ARecordIndex);
}

// Keeps a copy of the record in an internal storage record, from which Cancel restores it. Index 0
// means there is no copy yet; an existing one is reused and overwritten.
void TkcCustomDataProvider::SaveEditingRecord() {
  if (fSavedRecordIndex == 0) fSavedRecordIndex = fDataController->GetDataStorage()->AddInternalRecord();
  fDataController->CopyRecordData(fEditingRecordIndex, fSavedRecordIndex);
}

void TkcCustomDataProvider::DropSavedRecord() {
  if (fSavedRecordIndex == 0) return;
  TkcDataStorage* storage = fDataController->GetDataStorage();
  // With the storage gone or being destroyed there is nothing to delete, and only the index is
  // forgotten.
  if (storage && !storage->Destroying()) storage->DeleteRecord(fSavedRecordIndex);
  fSavedRecordIndex = 0;
}

// Records one neighbour in row order, not record order: the next row's record, or the previous
// row's when the focus is on the last row. With 10 rows, focus on row 4 remembers the record of
// row 5, and focus on row 9 that of row 8.
void TkcCustomDataProvider::RememberEditingNeighbours() {
  TkcCustomDataController* c = fDataController;
  fPrevRecordIndex = fNextRecordIndex = kcNoRecordIndex;
  const int row = c->GetFocusedRowIndex();
  if (row < 0) return;
  if (row < c->GetRowCount() - 1)
    fNextRecordIndex = c->GetRowInfo(row + 1).RecordIndex;
  else
    fPrevRecordIndex = c->GetRowInfo(row == 0 ? row : row - 1).RecordIndex;
}

// Keeps the remembered indexes right after a record is removed. ALeader and AFollower are the
// records on either side of it, in the numbering before the removal. With record 5 edited and 6
// next, removing 3 gives 4 and 5.
void TkcCustomDataProvider::FollowRemoval(int ARecordIndex, int ALeader, int AFollower) {
  if (ARecordIndex < 0) return;
  const int editing = fEditingRecordIndex;
  // A replacement neighbour may be neither the removed record nor the one being edited; the latter
  // can't be its own neighbour.
  auto usable = [&](int r) { return r >= 0 && r != ARecordIndex && r != editing ? r : kcNoRecordIndex; };
  // A neighbour that goes hands its place on to the row beyond it; with none there, the record
  // being edited becomes the last row.
  if (fNextRecordIndex == ARecordIndex) {
    fNextRecordIndex = usable(AFollower);
    if (fNextRecordIndex == kcNoRecordIndex) fPrevRecordIndex = usable(ALeader);
  } else if (fPrevRecordIndex == ARecordIndex) {
    fPrevRecordIndex = usable(ALeader);
  }
  // The shift has to come after the replacement, because the follower still carries its old
  // number. If 6 was next and goes with follower 7, next becomes 7 and then 6.
  for (int* r : {&fEditingRecordIndex, &fPrevRecordIndex, &fNextRecordIndex})
    if (*r != kcNoRecordIndex && *r > ARecordIndex) --*r;
}

// Counterpart of FollowRemoval. An index equal to the insertion point moves too, since the new
// record takes that place: inserting at 5 turns an edited record 5 into 6.
void TkcCustomDataProvider::FollowInsertion(int ARecordIndex) {
  for (int* r : {&fEditingRecordIndex, &fPrevRecordIndex, &fNextRecordIndex})
    if (*r != kcNoRecordIndex && *r >= ARecordIndex) ++*r;
}

// Names the record to read in place of the one being edited, whose values are not posted yet. The
// saved copy is preferred; without one, as during an insert, the next neighbour stands in, then
// the previous one. Other records are returned unchanged.
int TkcCustomDataProvider::PostedValuesRecord(int ARecordIndex) const {
  if (ARecordIndex != fEditingRecordIndex || ARecordIndex == kcNoRecordIndex) return ARecordIndex;
  if (fSavedRecordIndex != 0) return fSavedRecordIndex;
  if (fNextRecordIndex != kcNoRecordIndex) return fNextRecordIndex;
  if (fPrevRecordIndex != kcNoRecordIndex) return fPrevRecordIndex;
  return ARecordIndex;
}

// Forgets neighbours that no longer exist once the count shrinks: with 5 records the last valid
// index is 4, so 5 is dropped.
void TkcCustomDataProvider::CheckNeighbours(int ARecordCount) {
  for (int* r : {&fPrevRecordIndex, &fNextRecordIndex})
    if (*r >= ARecordCount) *r = kcNoRecordIndex;
}

void TkcCustomDataProvider::DoEdit() {
  TkcCustomDataController* c = fDataController;
  // Editing in the focused new item row starts an insert, as there is no existing record to edit.
  // The IsInserting test keeps an insert under way from starting another.
  if (c->UseNewItemRowForEditing() && c->GetNewItemRowFocused() && !IsInserting()) {
    Insert();
    return;
  }
  fEditingRecordIndex = c->GetActiveRecordIndex();
  if (fEditingRecordIndex >= 0) RememberEditingNeighbours();
  if (fEditingRecordIndex == kcNoRecordIndex) return;
  // No copy is made while inserting, because Cancel then removes the record instead of restoring
  // it.
  if ((!IsActive() || c->IsSmartRefresh()) && !IsInserting()) SaveEditingRecord();
  c->AddChanges(dccUpdateRecord);
}

void TkcCustomDataProvider::DoInsert(bool AAppend) {
  TkcCustomDataController* c = fDataController;
  // A new record that has not been touched yet is simply kept, so repeated insert requests don't
  // pile up blank records.
  if (!IsActive() && IsInserting() && !IsChanging() && !IsModified()) return;
  // A pending edit is finished before the new record replaces it in fEditingRecordIndex; otherwise
  // its state would be overwritten.
  if (IsEditing() && (IsChanging() || IsModified()) && !IsActive()) {
    if (IsChanging()) PostEditingData();
    Post();
  }
  // The event fires before BeginUpdate, so an exception from the handler leaves no update open and
  // no record created.
  c->FireBeforeInsert();
  c->BeginUpdate();
  try {
    // The template's grouping values are read before the new record exists: an insert shifts
    // the template's index on by one.
    int templ = -1;
    Variant groupValues;
    if (c->UseNewItemRowForEditing()) {
      templ = c->GetFocusedRecordIndex();
      // Without a focused record the first row supplies the grouping values.
      if (templ < 0 && c->GetRowCount() > 0) templ = c->GetRowInfo(0).RecordIndex;
      groupValues = c->GetGroupValues(templ);
      fEditingRecordIndex = c->GetNewItemRowRecordIndex();
      fPrevRecordIndex = fNextRecordIndex = kcNoRecordIndex;
      c->SetNewItemRowFocused(true);
    } else {
      if (!AAppend) c->ClearSelection();
      // In grid mode no record is created here: the current one is taken, and templ is still -1
      // when the group values are read.
      if (IsGridMode()) {
        groupValues = c->GetGroupValues(templ);
        fEditingRecordIndex = c->GetCurrentRecordIndex();
      } else if (AAppend) {
        templ = c->GetLastRecordIndex();
        groupValues = c->GetGroupValues(templ);
        fEditingRecordIndex = c->AppendNewRecord();
        // The former last record is the neighbour: with 10 records the template is 9, and it keeps
        // that index since the new record goes after it.
        fPrevRecordIndex = templ >= 0 ? templ : kcNoRecordIndex;
        fNextRecordIndex = kcNoRecordIndex;
      } else {
        templ = c->GetFocusedRecordIndex();
        groupValues = c->GetGroupValues(templ);
        const int at = templ >= 0 ? templ : 0;
        fEditingRecordIndex = c->InsertNewRecord(at);
        fPrevRecordIndex = kcNoRecordIndex;
        // The new record may not land where it was asked to. If at is 3 and the record lands at 3,
        // the template has moved to 4; if it lands at the end, say at 10, the template is still 3.
        fNextRecordIndex = templ >= 0 ? (at >= fEditingRecordIndex ? at + 1 : at) : kcNoRecordIndex;
        if (fNextRecordIndex >= c->GetRecordCount()) fNextRecordIndex = kcNoRecordIndex;
      }
    }
    AssignDefaultValues(fEditingRecordIndex, groupValues);
    fChanging = false;
    fInserting = true;
  } catch (...) {
    c->EndUpdate();
    throw;
  }
  c->EndUpdate();
  // Focus moves only after the update has ended. The new item row's negative index is skipped, as
  // that row was already focused above.
  if (fEditingRecordIndex >= 0) c->FocusRecord(fEditingRecordIndex);
  c->FireAfterInsert();
}

// Posts the edited record, or cancels an insert in which nothing was modified. UpdateData comes
// before that choice, so that a value still in the editor is applied first.
void TkcCustomDataProvider::Post() {
  TkcCustomDataController* c = fDataController;
  c->BeginOwnerUpdate();
  bool posted = false;
  int record = -1;
  try {
    UpdateData();
    if (!IsInserting() || IsModified()) {
      c->FireBeforePost();
      record = fEditingRecordIndex;
      if (IsInserting() && c->UseNewItemRowForEditing() && fEditingRecordIndex != kcNoRecordIndex &&
          c->IsNewItemRowRecord(fEditingRecordIndex)) {
        // Appending to an external source can report a data change while this runs. With the lock
        // on, DataChanged ends the changing state but does not call ResetEditing, which would
        // delete the new item row's record before its values are copied below.
        if (fRecordSource) fDataChangedLocked = true;
        try {
          fInsertedRecordIndex = c->AppendNewRecord();
        } catch (...) {
          fDataChangedLocked = false;
          throw;
        }
        fDataChangedLocked = false;
        c->CopyRecordData(fEditingRecordIndex, fInsertedRecordIndex);
        record = fInsertedRecordIndex;
      }
      // The values must have been copied by now, as this deletes the new item row's record. It
      // also clears fEditingRecordIndex, which is why the posted index was put in record.
      ResetEditing();
      posted = true;
    } else {
      Cancel();
    }
    // After a cancelled insert record is still -1, so the change is reported without a particular
    // record.
    c->DataChanged(dcRecord, -1, record);
  } catch (...) {
    c->EndOwnerUpdate();
    throw;
  }
  c->EndOwnerUpdate();
  // Fires only for a real post, and once the owner update is closed; the cancel path has fired its
  // own events.
  if (posted) c->FireAfterPost();
}

// Undoes the edit in one of two ways: an inserted record is removed, while an existing one gets
// its values back from the saved copy, if there is one. ResetEditing must follow, since it drops
// that copy.
void TkcCustomDataProvider::Cancel() {
  TkcCustomDataController* c = fDataController;
  c->FireBeforeCancel();
  c->BeginUpdate();
  try {
    const int editing = fEditingRecordIndex;
    if (editing != kcNoRecordIndex && (editing >= 0 || c->IsNewItemRowRecord(editing))) {
      if (IsInserting()) {
        const int focused = c->GetFocusedRecordIndex();
        fEditingRecordIndex = kcNoRecordIndex;
        if (editing >= 0) c->RemoveRecord(editing);
        // Removing the last record can leave the focus past the end: with 5 records and focus on
        // 4, 4 remain and record 3 gets the focus. This is left out while the controller's
        // fInCancel is set.
        if (!c->fInCancel && focused >= c->GetRecordCount() && c->GetRecordCount() > 0)
          c->FocusRecord(c->GetRecordCount() - 1);
      } else if (fSavedRecordIndex != 0) {
        c->CopyRecordData(fSavedRecordIndex, editing);
      }
    }
    ResetEditing();
  } catch (...) {
    c->EndUpdate();
    throw;
  }
  c->EndUpdate();
  c->FireAfterCancel();
}

// Returns to the state of no editing. The new item row's record is deleted while
// fEditingRecordIndex still names it, and the controller's index goes to 0, meaning none. Calling
// it again with nothing being edited does no harm, as both deletions are guarded.
void TkcCustomDataProvider::ResetEditing() {
  if (fEditingRecordIndex != kcNoRecordIndex && fDataController->IsNewItemRowRecord(fEditingRecordIndex)) {
    fDataController->GetDataStorage()->DeleteRecord(fEditingRecordIndex);
    fDataController->fNewItemRowRecordIndex = 0;
  }
  fEditingRecordIndex = fPrevRecordIndex = fNextRecordIndex = kcNoRecordIndex;
  fInserting = fChanging = fModified = false;
  DropSavedRecord();
}

void TkcCustomDataProvider::Delete() {
  TkcCustomDataController* c = fDataController;
  const int record = c->GetFocusedRecordIndex();
  if (record < 0) return;
  c->FireBeforeDelete(record);
  const bool keys = c->IsProviderMode();
  // Key saving spans both the removal and the restoring of focus, and is closed on the exception
  // path too.
  if (keys) c->BeginKeysSaving();
  try {
    c->RemoveRecord(record);
    if (c->RecordToFocusAfterDeletion() == -1 && c->GetFocusedRecordIndex() < 0) c->SetRecordToFocusAfterDeletion(-1);
    c->RestoreFocusAfterDelete();
  } catch (...) {
    if (keys) c->EndKeysSaving();
    throw;
  }
  if (keys) c->EndKeysSaving();
  c->FireAfterDelete();
}

void TkcCustomDataProvider::DeleteRecords(std::vector<int>& AList) {
  TkcCustomDataController* c = fDataController;
  const bool keys = fRecordSource != nullptr;
  if (keys) c->BeginKeysSaving();
  try {
    c->BeginOwnerUpdate();
    try {
      if (!c->OnBeforeDelete && !c->OnAfterDelete) {
        // Nobody to tell of each record: all go in one pass.
        c->RemoveRecords(AList);
      } else {
        // Going from the back keeps the remaining indexes valid, provided the list is ascending:
        // for 2, 5, 7 the removal of 7 leaves 2 and 5 in place, whereas removing 2 first would
        // shift the others.
        for (auto it = AList.rbegin(); it != AList.rend(); ++it) {
          c->FireBeforeDelete(*it);
          c->RemoveRecord(*it);
          c->FireAfterDelete();
        }
      }
      // DeleteSelection sets this flag; a plain list of records leaves the selection alone.
      if (c->DeletingSelection()) c->ClearSelection();
    } catch (...) {
      c->EndOwnerUpdate();
      throw;
    }
    c->EndOwnerUpdate();
    c->RestoreFocusAfterDelete();
  } catch (...) {
    if (keys) c->EndKeysSaving();
    throw;
  }
  if (keys) c->EndKeysSaving();
}

// Gathers all record indexes before deleting anything, because row and selection indexes change
// once records go.
void TkcCustomDataProvider::DeleteSelection() {
  TkcCustomDataController* c = fDataController;
  std::vector<int> records;
  for (int i = 0; i < c->GetSelectedCount(); ++i) {
    const int row = c->GetSelectedRowIndex(i);
    if (row < 0) continue;
    TkcRowInfo info = c->GetRowInfo(row);
    // Group rows have levels below the group level count, data rows the count itself: with two
    // grouping levels, 0 and 1 are groups. A selected group row stands for the records under it.
    if (info.Level < c->DataControllerInfo()->DataGroups()->GetLevelCount())
      c->Groups()->CollectRowRecordIndexes(records, row);
    else
      records.push_back(info.RecordIndex);
  }
  c->SetDeletingSelection(true);
  try {
    c->DeleteRecordList(records);
  } catch (...) {
    c->SetDeletingSelection(false);
    throw;
  }
  c->SetDeletingSelection(false);
}

// Chooses the record to focus after a deletion while the rows still exist; EndDeleting clears the
// choice.
void TkcCustomDataProvider::BeginDeleting() {
  TkcCustomDataController* c = fDataController;
  if (IsGridMode()) return;
  const int row = c->GetFocusedRowIndex();
  if (row < 0) return;
  // The focused row goes in single selection, when it is itself selected, or when nothing is
  // selected. Otherwise it survives, and its own record keeps the focus.
  const bool focusedGoes = !c->MultiSelect() || c->IsRowSelected(row) || c->GetSelectedCount() == 0;
  if (focusedGoes) {
    const int next = c->DataControllerInfo()->GetNearestRowIndex(row);
    c->SetRecordToFocusAfterDeletion(next >= 0 ? c->GetRowInfo(next).RecordIndex : -1);
  } else {
    c->SetRecordToFocusAfterDeletion(c->GetRowInfo(row).RecordIndex);
  }
}

void TkcCustomDataProvider::EndDeleting() { fDataController->SetRecordToFocusAfterDeletion(-1); }

// ---- External record source ---------------------------------------------------------------------------

void TkcCustomDataProvider::SetRecordSource(IkcRecordSource* ASource) {
  if (!IsCustomSourceSupported() || ASource == fRecordSource) return;
  if (fRecordSource) {
    auto& list = fRecordSource->Providers;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (fRecordSource->CurrentProvider == this) fRecordSource->CurrentProvider = nullptr;
  }
  fRecordSource = ASource;
  // The lookup was built for the previous source's records, so it must not answer for the new one.
  InvalidateHandles();
  if (fRecordSource) fRecordSource->Providers.push_back(this);
  if (!fDataController->IsLoading()) fDataController->UpdateStructure();
}

// The handle is stored in the record itself, in the column of the handle field. A result of 0 also
// covers a missing field, a missing column and a null value.
int TkcCustomDataProvider::HandleOfRecord(int ARecordIndex) {
  TkcCustomDataField* f = fDataController->HandleField();
  if (!f || !f->ValueColumn()) return 0;
  Variant v = fDataController->GetDataStorage()->GetValue(ARecordIndex, f->ValueColumn());
  return v.IsNull() ? 0 : v.AsInteger();
}

// Finds a record by handle through a sorted list of handle and record pairs, built on the first
// lookup after InvalidateHandles. Whatever shifts record indexes must invalidate the list or
// update it, as AppendSourceRecord does.
int TkcCustomDataProvider::RecordOfHandle(int AHandle) {
  if (!fHandleIndexValid) {
    fHandleIndex.clear();
    const int count = fDataController->GetRecordCount();
    fHandleIndex.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) fHandleIndex.emplace_back(HandleOfRecord(r), r);
    std::sort(fHandleIndex.begin(), fHandleIndex.end());
    fHandleIndexValid = true;
  }
  // Pairing the handle with -1 sorts before any real record, so the search stops at the first pair
  // with that handle. With (5,2), (7,0), (7,3), handle 7 gives record 0; handle 6 also stops at
  // (7,0), doesn't match, and gives -1.
  auto it = std::lower_bound(fHandleIndex.begin(), fHandleIndex.end(), std::make_pair(AHandle, -1));
  return it != fHandleIndex.end() && it->first == AHandle ? it->second : -1;
}

int TkcCustomDataProvider::AppendSourceRecord(int AHandle) {
  TkcDataStorage* storage = fDataController->GetDataStorage();
  const int r = storage->AppendRecord();
  if (TkcCustomDataField* f = fDataController->HandleField())
    if (f->ValueColumn()) storage->SetValue(r, f->ValueColumn(), Variant(AHandle));
  // Putting the pair in its sorted place keeps a valid list valid without a full rebuild for each
  // appended record. An invalid list is left for the next lookup to build.
  if (fHandleIndexValid) {
    auto entry = std::make_pair(AHandle, r);
    fHandleIndex.insert(std::lower_bound(fHandleIndex.begin(), fHandleIndex.end(), entry), entry);
  }
  return r;
}

void TkcCustomDataProvider::RefreshSource() {
  if (!fRecordSource) return;
  InvalidateHandles();
  CallSource();
  fRecordSource->RefreshRecords();
}

int TkcCustomDataProvider::NewSourceRecord() {
  if (!fRecordSource) return -1;
  CallSource();
  const int handle = fRecordSource->AddRecord();
  return RecordOfHandle(handle);
}

void TkcCustomDataProvider::DeleteSourceRecord(int ARecordIndex) {
  if (!fRecordSource) return;
  CallSource();
  // The handle is read while the record still exists; the lookup is invalidated afterwards because
  // later records move down.
  fRecordSource->DropRecord(HandleOfRecord(ARecordIndex));
  InvalidateHandles();
}

bool TkcCustomDataProvider::SourceHasDetails(int ARecordIndex, int ARelationIndex) {
  if (!fRecordSource) return false;
  CallSource();
  return fRecordSource->RecordHasDetails(ARecordIndex, ARelationIndex);
}

String TkcCustomDataProvider::GetDisplayText(int ARecordIndex, TkcCustomDataField* AField) {
  if (!fRecordSource) return String();
  CallSource();
  return fRecordSource->ReadItemText(HandleOfRecord(ARecordIndex),
                                     fRecordSource->ItemHandleOf(fDataController->Fields()->IndexOf(AField)));
}

Variant TkcCustomDataProvider::GetRecordKey(int ARecordIndex) {
  if (!fRecordSource) return Null();
  CallSource();
  return fRecordSource->ReadRecordKey(HandleOfRecord(ARecordIndex));
}

Variant TkcCustomDataProvider::GetValue(int ARecordIndex, TkcCustomDataField* AField) {
  if (!fRecordSource) return Null();
  CallSource();
  return fRecordSource->ReadItemValue(HandleOfRecord(ARecordIndex),
                                      fRecordSource->ItemHandleOf(fDataController->Fields()->IndexOf(AField)));
}

int TkcCustomDataProvider::InsertRecord(int ARecordIndex) {
  if (!fRecordSource) return -1;
  CallSource();
  int handle;
  // If the source can't insert before a record, or the index is past the end, the record is added
  // by AddRecord instead. Callers should use the returned index and not assume it equals
  // ARecordIndex.
  if (fRecordSource->CanInsertBefore() && ARecordIndex < fDataController->GetRecordCount())
    handle = fRecordSource->InsertRecordBefore(HandleOfRecord(ARecordIndex));
  else
    handle = fRecordSource->AddRecord();
  // Records after the insertion point may have new indexes, so the lookup is rebuilt before the
  // handle is translated.
  InvalidateHandles();
  return RecordOfHandle(handle);
}

// Compares two records of which either may be internal, with a negative index. Internal values
// come from the storage and the others from the source, so an internal record can be compared with
// an ordinary one.
int TkcCustomDataProvider::CompareRecords(int ARecordIndex1, int ARecordIndex2, TkcCustomDataField* AField) {
  TkcDataStorage* storage = fDataController->GetDataStorage();
  TkcValueDef* column = AField->ValueColumn();
  if (ARecordIndex1 < 0 && ARecordIndex2 < 0)
    return column ? storage->CompareRecords(ARecordIndex1, ARecordIndex2, column) : 0;
  if (!column || !fRecordSource) return 0;
  const int item = fRecordSource->ItemHandleOf(fDataController->Fields()->IndexOf(AField));
  auto read = [&](int r, const void*& p) -> bool {
    // The two readers report in opposite senses: true from GetCompareInfo is taken as null, true
    // from ReadCompareValue as a value being present. The negation brings both to the latter.
    if (r < 0) return !storage->GetCompareInfo(r, column, p);
    CallSource();
    return fRecordSource->ReadCompareValue(HandleOfRecord(r), item, p);
  };
  const void *p1 = nullptr, *p2 = nullptr;
  const bool has1 = read(ARecordIndex1, p1), has2 = read(ARecordIndex2, p2);
  return column->CompareWithNulls(!has1, !has2, p1, p2);
}

int TkcCustomDataProvider::CustomCompareRecords(int ARecordIndex1, int ARecordIndex2, TkcCustomDataField* AField) {
  CallSource();
  return fRecordSource->CompareHandles(HandleOfRecord(ARecordIndex1), HandleOfRecord(ARecordIndex2),
                                       fRecordSource->ItemHandleOf(fDataController->Fields()->IndexOf(AField)));
}

void TkcCustomDataProvider::SetRecordCount(int ACount) {
  if (!fRecordSource) return;
  CallSource();
  fRecordSource->ChangeRecordCount(ACount);
  InvalidateHandles();
}

void TkcCustomDataProvider::SetSourceValue(int ARecordIndex, TkcCustomDataField* AField, const Variant& AValue) {
  if (!fRecordSource) return;
  CallSource();
  fRecordSource->WriteItemValue(HandleOfRecord(ARecordIndex),
                                fRecordSource->ItemHandleOf(fDataController->Fields()->IndexOf(AField)), AValue);
}

void TkcCustomDataProvider::ActiveChanged(bool AActive) {
  fDataController->ActiveChanged(AActive);
  ResetEditing();
}

// Freezing holds back only the controller's notification; the editing state is still reset. While
// Post appends its record under the lock, just the changing state ends, so the edited record stays
// known.
void TkcCustomDataProvider::DataChanged(TkcDataChangeKind AKind, int AItemIndex, int ARecordIndex) {
  if (fFreezeCount == 0) fDataController->DataChanged(AKind, AItemIndex, ARecordIndex);
  if (fDataChangedLocked)
    EndChanging();
  else
    ResetEditing();
}

// Unlike DataChanged, scrolling ends only the changing state and does not reset the edited record.
void TkcCustomDataProvider::LayoutChanged(int ADistance) {
  fDataController->DataScrolled(ADistance);
  EndChanging();
}

void TkcCustomDataProvider::StructureChanged(bool AFlag) { fDataController->StructureChanged(AFlag); }
