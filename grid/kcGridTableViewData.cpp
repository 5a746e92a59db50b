/*
 * Implements the records that stand for a table view's rows, the container that makes and keeps
 * them, and the posted changes that repaint them. A record holds a row index and a copy of that
 * row's information, and passes reads, writes, selection and expansion on to the data controller,
 * which owns the state. The container makes a record when its row is first asked for and frees the
 * row records in Refresh, so a record pointer must not be kept across one. Changes and hit tests
 * therefore name a record by kind and row and look it up again through RecordOfKind.
 */
#include "grid/kcGridTableViewData.h"

#include <algorithm>

#include "grid/kcGridTableController.h"
#include "grid/kcGridTableView.h"

// ---- Records --------------------------------------------------------------------------------

TkcGridTableView* TkcCustomGridRecord::GridView() const { return fViewData->TableView(); }
TkcCustomDataController* TkcCustomGridRecord::DataController() const { return fViewData->DataController(); }

// The new-item record has no row to read, so it gets blank information at level 0 with the
// controller's new-item record index. For another record, an index outside 0 .. fRecordCount - 1
// leaves the old copy in place.
void TkcCustomGridRecord::RefreshRecordInfo() {
  if (IsNewItemRecord()) {
    RowInfo = TkcRowInfo{};
    RowInfo.Expanded = false;
    RowInfo.Level = 0;
    RowInfo.RecordIndex = DataController()->GetNewItemRowRecordIndex();
  } else if (fViewData->IsRowIndexValid(Index)) {
    RowInfo = DataController()->GetRowInfo(Index);
  }
}

// Data rows lie one level below the last grouping item. With two grouped columns, group rows have
// levels 0 and 1 and data rows level 2, which equals GroupingItemCount().
bool TkcCustomGridRecord::IsMasterRecord() {
  TkcGridTableView* view = GridView();
  return !IsNewItemRecord() && view->HasVisibleDetails() && RowInfo.Level == view->GroupingItemCount() &&
         RecordIndex() >= 0;
}

bool TkcCustomGridRecord::IsGroupRecord() {
  return !IsNewItemRecord() && RowInfo.Level < GridView()->GroupingItemCount();
}

// With dcoGroupsAlwaysExpanded a group row answers no, so ExpandRow and CollapseRow leave it
// alone. A master row without children is expandable only when ExpandButtonsForEmptyDetails is
// set; otherwise the active detail's relation must have children.
bool TkcCustomGridRecord::GetExpandable() {
  if (IsGroupRecord()) return !DataController()->Options().Contains(dcoGroupsAlwaysExpanded);
  if (!IsMasterRecord()) return false;
  TkcGridTableView* view = GridView();
  if (view->OptionsView()->ExpandButtonsForEmptyDetails()) return true;
  return DataController()->HasDetailChildren(RecordIndex(), view->GetActiveDetailIndex(RecordIndex()));
}

bool TkcCustomGridRecord::GetExpanded() {
  if (IsGroupRecord()) return RowInfo.Expanded;
  return IsMasterRecord() && DataController()->IsDetailExpanded(RecordIndex());
}

void TkcCustomGridRecord::DoExpand(bool ARecursive) {
  if (IsGroupRecord()) {
    DataController()->Groups()->SetRowExpanded(Index, true, ARecursive);
  } else if (IsMasterRecord()) {
    // The expansion may remake this record: nothing of it is used after.
    TkcGridTableView* view = GridView();
    TkcCustomDataController* dc = DataController();
    int record = RecordIndex();
    // The recursion runs only when the controller reports the expansion as done. A relation whose
    // detail view is nil or not a table view is passed over by the cast.
    if (dc->SetDetailExpanded(record, true) && ARecursive)
      for (int i = 0; i < dc->GetRelations()->GetCount(); ++i)
        if (auto* detail = dynamic_cast<TkcGridTableView*>(view->GetDetailView(record, i)))
          detail->TableViewData()->ExpandAll(true);
  }
}

void TkcCustomGridRecord::DoCollapse(bool ARecursive) {
  if (IsGroupRecord())
    DataController()->Groups()->SetRowExpanded(Index, false, ARecursive);
  else if (IsMasterRecord())
    DataController()->SetDetailExpanded(RecordIndex(), false);
}

bool TkcCustomGridRecord::GetIsLast() { return Index == fViewData->GetRecordCount() - 1; }

// Scans upwards for the nearest row of a lower level. For a level 2 row with levels 0, 1, 2, 2
// above it, the scan passes both level 2 rows and stops at level 1.
TkcCustomGridRecord* TkcCustomGridRecord::GetParentRecord() {
  if (Level() == 0) return nullptr;
  // Row information only: walking up must not make a record for every row passed.
  TkcCustomDataController* dc = DataController();
  for (int row = Index - 1; row >= 0; --row)
    if (dc->GetRowInfo(row).Level < Level()) return fViewData->GetRecord(row);
  return nullptr;
}

bool TkcCustomGridRecord::GetSelected() {
  if (IsNewItemRecord()) return DataController()->GetNewItemRowFocused();
  return DataController()->IsRowSelected(Index);
}

bool TkcCustomGridRecord::GetVisible() {
  if (IsNewItemRecord()) return true;
  return HasViewInfo();
}

void TkcCustomGridRecord::SetSelected(bool Value) {
  if (IsNewItemRecord())
    DataController()->SetNewItemRowFocused(Value);
  else if (DataController()->MultiSelect())
    DataController()->ChangeRowSelection(Index, Value);
}

// A group record at level 1 reads items with group index 0 or 1 from the posted values' record; an
// item with index 2, or a negative one, is read from the record's own index.
int TkcCustomGridRecord::ReadRecordIndex(int AItemIndex) {
  if (!IsGroupRecord()) return RecordIndex();
  // A group record's own grouping values are its group's, named by posted values until the post.
  const int level = DataController()->Groups()->GetItemGroupIndex(AItemIndex);
  return level >= 0 && level <= Level() ? DataController()->Provider()->PostedValuesRecord(RecordIndex())
                                        : RecordIndex();
}

String TkcCustomGridRecord::GetDisplayText(int AItemIndex) {
  return DataController()->GetDisplayText(ReadRecordIndex(AItemIndex), AItemIndex);
}

int TkcCustomGridRecord::GetValueCount() { return DataController()->GetItemCount(); }

Variant TkcCustomGridRecord::GetValue(int AItemIndex) {
  return DataController()->GetValue(ReadRecordIndex(AItemIndex), AItemIndex);
}

// Writes go to RecordIndex() itself: the redirection in ReadRecordIndex serves reads only.
void TkcCustomGridRecord::SetDisplayText(int AItemIndex, const String& AText) {
  DataController()->SetDisplayText(RecordIndex(), AItemIndex, AText);
}

void TkcCustomGridRecord::SetValue(int AItemIndex, const Variant& AValue) {
  DataController()->SetValue(RecordIndex(), AItemIndex, AValue);
}

bool TkcCustomGridRecord::CanFocus() {
  TkcGridTableView* view = GridView();
  bool allow = true;
  if (view->OnCanFocusRecord) view->OnCanFocusRecord(view, this, allow);
  return allow;
}

void TkcCustomGridRecord::Invalidate(TkcGridColumn* AItem) {
  GridView()->Changed(new TkcGridRecordChange(GridView(), AItem, Index, fViewData->KindOfRecord(this)));
}

void TkcCustomGridRecord::KeyDown(WORD& AKey, TShiftState) {
  if ((AKey == VK_ADD || AKey == VK_SUBTRACT) && GetExpandable()) {
    // Set before the expansion, since that may remake this record. The keypad keys also bring a
    // character, which ProcessKeyPress swallows while the flag is set; the arrows bring none and
    // leave it alone.
    KeyExpandPending = true;
    SetRowExpanded(AKey == VK_ADD);
    AKey = 0;
    return;
  }
  // The arrows open and close group rows as in a tree; on a master row they stay with the
  // columns, since its detail has its own place to go.
  bool arrow = AKey == VK_LEFT || AKey == VK_RIGHT;
  if (AKey == 0 || (arrow && IsMasterRecord()) || !GetExpandable()) return;
  if (arrow) {
    // Left goes on only when the row is expanded, right only when it is collapsed. In the two
    // other cases AKey keeps its value, so the key can still serve another handler.
    if (GetExpanded() != (AKey == VK_LEFT)) return;
    SetRowExpanded(AKey == VK_RIGHT);
    AKey = 0;
  } else if (AKey == VK_MULTIPLY) {
    KeyExpandPending = true;
    ExpandRow(true);
    AKey = 0;
  }
}

void TkcCustomGridRecord::KeyPress(char32_t&) {}

TkcCustomGridRowViewInfo* TkcCustomGridRecord::ViewInfo() const {
  if (IsNewItemRecord()) return nullptr;
  TkcGridTableViewInfo* info = GridView()->TableViewInfo();
  return info ? info->RowByIndex(Index) : nullptr;
}

// The new-item record is told by identity, not by its Index.
bool TkcCustomGridRecord::IsNewItemRecord() const { return this == fViewData->NewItemRecord(); }
bool TkcCustomGridRecord::IsEditing() const { return this == fViewData->RecordInEdit(); }
bool TkcCustomGridRecord::Focused() const {
  return !IsNewItemRecord() && DataController()->GetFocusedRowIndex() == Index;
}

// Removing the focus acts only when this record holds it, so it cannot take the focus from another
// row.
void TkcCustomGridRecord::SetFocused(bool Value) {
  if (Value)
    DataController()->FocusRow(Index);
  else if (Focused())
    DataController()->FocusRow(-1);
}

bool TkcCustomGridRecord::IsValid() const {
  return RecordIndex() >= 0 && RecordIndex() < DataController()->GetRecordCount();
}

void TkcCustomGridRecord::SetRowExpanded(bool Value) {
  if (GetExpanded() == Value) return;
  if (Value)
    ExpandRow(false);
  else
    CollapseRow(false);
}

void TkcCustomGridRecord::ExpandRow(bool ARecursive) {
  if (GetExpandable()) DoExpand(ARecursive);
}

void TkcCustomGridRecord::CollapseRow(bool ARecursive) {
  if (GetExpandable()) DoCollapse(ARecursive);
}

// With top row 10 and five fitting rows, 10 .. 14 are in view: index 7 makes 7 the top row, and
// index 16 makes 12 the top row, which puts 16 last. The fit is at least 1, so a missing view info
// still gives a usable range.
void TkcCustomGridRecord::MakeVisible() {
  TkcGridTableView* view = GridView();
  TkcGridTableViewInfo* info = view->TableViewInfo();
  int top = view->TopRowIndex(), fit = std::max(info ? info->VisibleRowCount() : 1, 1);
  if (Index < top)
    view->SetTopRowIndex(Index);
  else if (Index >= top + fit)
    view->SetTopRowIndex(Index - fit + 1);
}

// Tells whether the group ALevelOffset levels out ends with this row. At level 2, offset 0 needs a
// next row at level 1 or 0, and offset 1 one at level 0. The last row is answered first, so Index
// + 1 is not asked for past the end.
bool TkcCustomGridRecord::IsLastInParentLevel(int ALevelOffset) {
  if (GetIsLast()) return true;
  return DataController()->GetRowInfo(Index + 1).Level < Level() - ALevelOffset;
}

// Counts the enclosing groups that end here. A level 2 row followed by a level 0 row gives 2;
// followed by a level 1 row it gives 1.
int TkcCustomGridRecord::GetLastParentLevelCount() {
  int count = 0;
  while (count < Level() && IsLastInParentLevel(count)) ++count;
  return count;
}

void TkcCustomGridRecord::ProcessKeyPress(char32_t& AKey) {
  if (KeyExpandPending)
    KeyExpandPending = false;
  else
    KeyPress(AKey);
}

// ---- View data ------------------------------------------------------------------------------

TkcCustomGridTableViewData::TkcCustomGridTableViewData(TkcGridTableView* AView) : TkcCustomGridViewData(AView) {}

TkcCustomGridTableViewData::~TkcCustomGridTableViewData() { FreeRecords(); }

TkcGridTableView* TkcCustomGridTableViewData::TableView() const { return static_cast<TkcGridTableView*>(GridView()); }
TkcCustomDataController* TkcCustomGridTableViewData::DataController() const { return TableView()->DataController(); }

TkcCustomGridRecord* TkcCustomGridTableViewData::RecordOfKind(int AKind, int AIndex) {
  if (AKind == kcGridRecordKindNewItem) return fNewItemRecord.get();
  return RecordAtRow(AIndex);
}

// Runs from the last row up: a collapse removes rows below the group, so the indexes still to come
// keep their rows. The update lock is released on an exception too.
void TkcCustomGridTableViewData::CollapseAll(bool ARecursive) {
  TableView()->BeginUpdate();
  try {
    for (int i = GetRecordCount() - 1; i >= 0; --i)
      if (TkcCustomGridRecord* r = RecordAtRow(i)) r->CollapseRow(ARecursive);
  } catch (...) {
    TableView()->EndUpdate();
    throw;
  }
  TableView()->EndUpdate();
}

void TkcCustomGridTableViewData::ExpandAll(bool ARecursive) {
  TableView()->BeginUpdate();
  try {
    // The count is the controller's and is read again on each pass, while RecordAtRow checks
    // against the count of the last Refresh; a row beyond that gives nil and is passed over.
    for (int i = 0; i < GetRecordCount(); ++i)
      if (TkcCustomGridRecord* r = RecordAtRow(i)) r->ExpandRow(ARecursive);
  } catch (...) {
    TableView()->EndUpdate();
    throw;
  }
  TableView()->EndUpdate();
}

int TkcCustomGridTableViewData::GetRecordCount() { return DataController()->GetRowCount(); }

void TkcCustomGridTableViewData::FreeRecords() {
  fRecordInEdit = nullptr;
  fRecords.clear();
}

// The order matters. The new-item record comes first because the search for the record in edit may
// return it, and that search comes last because it needs the new fRecordCount and an emptied
// record map. A negative count is taken as 0.
void TkcCustomGridTableViewData::Refresh(int ARecordCount) {
  CheckNewItemRecord();
  FreeRecords();
  fRecordCount = std::max(ARecordCount, 0);
  UpdateRecordInEdit();
  TableView()->SizeChanged();
}

TkcCustomGridRecord* TkcCustomGridTableViewData::CreateRecord(const TkcRowInfo& ARowInfo, int AIndex) {
  return new TkcCustomGridRecord(this, ARowInfo, AIndex);
}

// Makes the record on the first request and returns the same object until FreeRecords. The index
// is not checked here; RecordAtRow does that.
TkcCustomGridRecord* TkcCustomGridTableViewData::GetRecord(int AIndex) {
  auto& slot = fRecords[AIndex];
  if (!slot) slot.reset(CreateRecord(DataController()->GetRowInfo(AIndex), AIndex));
  return slot.get();
}

TkcCustomGridRecord* TkcCustomGridTableViewData::GetRecordByRecordIndex(int ARecordIndex) {
  TkcCustomDataController* dc = DataController();
  if (HasNewItemRecord() && fNewItemRecord && ARecordIndex == dc->GetNewItemRowRecordIndex())
    return fNewItemRecord.get();
  if (ARecordIndex < 0 || ARecordIndex >= dc->GetRecordCount()) return nullptr;
  // While updates are locked or the row information is not ready, only records already made are
  // searched. Several of them can share a record index, and the map has no order, so the lowest
  // row is picked explicitly.
  if (TableView()->IsUpdateLocked() || !dc->IsRowInfoReady()) {
    TkcCustomGridRecord* found = nullptr;
    for (auto& [row, record] : fRecords)
      if (record->RecordIndex() == ARecordIndex && (!found || row < found->Index)) found = record.get();
    return found;
  }
  return RecordAtRow(dc->GetRowIndexByRecordIndex(ARecordIndex, false));
}

void TkcCustomGridTableViewData::UpdateRecordInEdit() {
  TkcCustomDataController* dc = DataController();
  fRecordInEdit = dc->IsEditing() ? GetRecordByRecordIndex(dc->GetEditingRecordIndex()) : nullptr;
}

void TkcCustomGridTableViewData::CheckNewItemRecord() {
  fNewItemRecord.reset();
  if (!HasNewItemRecord()) return;
  fNewItemRecord.reset(CreateNewItemRecord());
  // Runs after the pointer is stored: only then does IsNewItemRecord hold for the record, so that
  // the right branch of RefreshRecordInfo is taken.
  if (fNewItemRecord) fNewItemRecord->RefreshRecordInfo();
}

void TkcCustomGridTableViewData::RefreshRecords() {
  if (fNewItemRecord) fNewItemRecord->RefreshRecordInfo();
  for (auto& [row, record] : fRecords) record->RefreshRecordInfo();
  UpdateRecordInEdit();
}

// A row outside the valid range has no record to show the handler and counts as selectable.
bool CanSelectGridRow(TkcGridTableView* AView, int ARowIndex) {
  if (!AView->OnCanSelectRecord) return true;
  bool allow = true;
  if (TkcCustomGridRecord* record = AView->TableViewData()->RecordAtRow(ARowIndex))
    AView->OnCanSelectRecord(AView, record, allow);
  return allow;
}

// ---- Record hit tests -----------------------------------------------------------------------

TkcCustomGridRecord* TkcGridRecordHitTest::GetGridRecord() {
  TkcCustomGridTableViewData* data = HitViewData;
  if (!data) {
    auto* view = dynamic_cast<TkcGridTableView*>(GridView);
    data = view ? view->TableViewData() : nullptr;
  }
  return data ? data->RecordOfKind(HitRecordKind, RowIndex) : nullptr;
}

// A nil record leaves row -1 and kind -1, which GetGridRecord turns back into nil.
void TkcGridRecordHitTest::SetGridRecord(TkcCustomGridRecord* ARecord) {
  HitViewData = ARecord ? ARecord->ViewData() : nullptr;
  RowIndex = ARecord ? ARecord->Index : -1;
  HitRecordKind = ARecord ? ARecord->ViewData()->KindOfRecord(ARecord) : -1;
}

// ---- Changes --------------------------------------------------------------------------------

namespace {

TkcGridDataCellViewInfo* CellOf(TkcCustomGridRowViewInfo* ARow, TkcGridColumn* AItem) {
  for (auto& cell : ARow->Cells)
    if (auto* data = dynamic_cast<TkcGridDataCellViewInfo*>(cell.get()); data && data->Column == AItem) return data;
  return nullptr;
}

// Repaints a laid-out row, or one item's cell of it; with ARecalculate its cells first take
// their texts and colours again (only where no relayout of the view is pending, as its cells
// may name columns that are gone).
void InvalidateRow(TkcGridTableView* AView, int ARowIndex, TkcGridColumn* AItem, bool ARecalculate = true) {
  TkcGridTableViewInfo* info = AView->TableViewInfo();
  TkcCustomGridRowViewInfo* row = info ? info->RowByIndex(ARowIndex) : nullptr;
  if (!row) return;
  // Cells of columns freed since the last layout wait for the new one (compared by address
  // only: a freed column is not touched).
  for (auto& cell : row->Cells)
    if (auto* data = dynamic_cast<TkcGridDataCellViewInfo*>(cell.get());
        data && !row->IsGroup() && AView->IndexOfColumn(data->Column) < 0) {
      AView->LayoutChanged();
      return;
    }
  if (AItem) {
    TkcGridDataCellViewInfo* cell = CellOf(row, AItem);
    if (!cell) return;
    if (ARecalculate) cell->Recalculate();
    AView->ViewChanged(cell->Bounds);
    return;
  }
  if (ARecalculate)
    for (auto& cell : row->Cells)
      if (cell) cell->Recalculate();
  AView->ViewChanged(row->Bounds);
}

}  // namespace

void TkcGridRecordChange::Execute() {
  auto* view = dynamic_cast<TkcGridTableView*>(View());
  if (!view || ChangedRecordKind != kcGridRecordKindRow) return;
  // The column may have been hidden, or be another view's, by the time the change runs.
  if (ChangedItem && (ChangedItem->GridView() != view || ChangedItem->VisibleIndex() < 0)) return;
  if (!view->IsVisible() || !view->Site()) return;
  InvalidateRow(view, ChangedRowIndex, ChangedItem);
}

bool TkcGridRecordChange::IsSupersededBy(TkcCustomGridChange* AChange) {
  if (TkcCustomGridViewChange::IsSupersededBy(AChange)) return true;
  auto* other = dynamic_cast<TkcCustomGridViewChange*>(AChange);
  return other && View() && other->View() == View() &&
         (dynamic_cast<TkcGridLayoutChange*>(AChange) || dynamic_cast<TkcGridSizeChange*>(AChange) ||
          dynamic_cast<TkcGridDataChange*>(AChange));
}

bool TkcGridRecordChange::Matches(TkcCustomGridChange* AChange) {
  if (!TkcCustomGridViewChange::Matches(AChange)) return false;
  auto* other = static_cast<TkcGridRecordChange*>(AChange);
  return other->ChangedItem == ChangedItem && other->ChangedRowIndex == ChangedRowIndex &&
         other->ChangedRecordKind == ChangedRecordKind;
}

// Changes that Matches accepts must have equal keys. The record kind is left out of the key, which
// is allowed because Matches compares it.
std::size_t TkcGridRecordChange::MatchKey() const {
  return TkcCustomGridViewChange::MatchKey() ^ (std::hash<int>()(ChangedRowIndex) * 31) ^
         std::hash<const void*>()(ChangedItem);
}

void TkcGridFocusedRecordChange::Execute() {
  auto* view = dynamic_cast<TkcGridTableView*>(View());
  if (!view) return;
  // Scrolling comes before the repaints below, as it can move the rows whose bounds they use.
  if ((PrevRowIndex != NewRowIndex || NewItemRowChanged) && view->ViewInfo()->IsCalculated())
    view->TableController()->MakeFocusedRowVisible();
  if (view->IsVisible() && view->Site()) {
    // The view lays its rows out again for their focus colours; the rows are repainted here.
    InvalidateRow(view, PrevRowIndex, nullptr, false);
    InvalidateRow(view, NewRowIndex, nullptr, false);
  }
  if (view->OnFocusedRecordChanged) {
    // The handler's records are looked up now; a row of -1, or one that is gone, is passed as nil.
    TkcCustomGridTableViewData* data = view->TableViewData();
    view->OnFocusedRecordChanged(view, data->RecordAtRow(PrevRowIndex), data->RecordAtRow(NewRowIndex),
                                 NewItemRowChanged);
  }
}
