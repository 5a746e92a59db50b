// The row engine's small parts: sort and group lists, the record sort, data groups with row
// numbering, focusing and expanding infos, the selection, notification and locate objects.

#include <algorithm>
#include <bit>

#include "data/kcCustomData.h"
#include "data/kcDataSummary.h"

// Keeps the ordered field lists behind sorting and grouping, sorts arrays of record indexes, and
// maps displayed rows to groups and record list positions. Groups are added and filled in first,
// then Renumber gives them their rows; the row lookups depend on those numbers, while the parent
// and last-level tables are built on demand. The selection holds its entries in a vector beside a
// bitmap of selected records, and its methods change both together. The locate objects load wanted
// values into an internal storage record and compare the real records with it.
const char* const kcRecordIndexError = "RecordIndex out of range";
const char* const kcRowIndexError = "RowIndex out of range";
const char* const kcItemIndexError = "ItemIndex out of range";
const char* const kcItemExistsError = "Item already exists";
const char* const kcInvalidStreamFormat = "Invalid stream format";
const char* const kcNotSupportedInProvider = "This operation is not supported in provider mode";

// ---- Sorting and grouping lists ---------------------------------------------------------------

void TkcSortingFieldList::Add(TkcCustomDataField* AField, TkcDataSortOrder AOrder) {
  fItems.push_back({AField, AOrder});
  Changed();
}

void TkcSortingFieldList::Insert(int AIndex, TkcCustomDataField* AField, TkcDataSortOrder AOrder) {
  AIndex = std::clamp(AIndex, 0, GetCount());
  fItems.insert(fItems.begin() + AIndex, {AField, AOrder});
  Changed();
}

void TkcSortingFieldList::Delete(int AIndex) {
  if (AIndex < 0 || AIndex >= GetCount()) throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
  fItems.erase(fItems.begin() + AIndex);
  Changed();
}

void TkcSortingFieldList::Remove(TkcCustomDataField* AField) {
  int i = Find(AField);
  if (i >= 0) Delete(i);
}

// Goes through Delete, so Changed runs once per removed entry and not at all for an empty list.
void TkcSortingFieldList::Clear() {
  while (!fItems.empty()) Delete(0);
}

// ANewIndex is the position after the entry has been taken out. With A B C, Move(0, 2) erases A,
// clamps 2 to the two entries left and inserts at the end, giving B C A.
void TkcSortingFieldList::Move(int ACurIndex, int ANewIndex) {
  if (ACurIndex == ANewIndex) return;
  TkcDataSortInfo info = fItems.at(static_cast<std::size_t>(ACurIndex));
  fItems.erase(fItems.begin() + ACurIndex);
  ANewIndex = std::clamp(ANewIndex, 0, GetCount());
  fItems.insert(fItems.begin() + ANewIndex, info);
  Changed();
}

void TkcSortingFieldList::SetEntryOrder(int AIndex, TkcDataSortOrder AOrder) {
  auto& info = fItems.at(static_cast<std::size_t>(AIndex));
  if (info.SortOrder == AOrder) return;
  info.SortOrder = AOrder;
  Changed();
}

// soNone takes a listed field out; another order updates it in place, or appends it as the least
// significant key if it was not listed.
void TkcSortingFieldList::SetFieldSortOrder(TkcCustomDataField* AField, TkcDataSortOrder AOrder) {
  int i = Find(AField);
  if (i >= 0) {
    if (AOrder == soNone)
      Delete(i);
    else
      SetEntryOrder(i, AOrder);
  } else if (AOrder != soNone) {
    Add(AField, AOrder);
  }
}

void TkcSortingFieldList::NotifyIfListed(TkcCustomDataField* AField) {
  if (Find(AField) >= 0) Changed();
}

int TkcSortingFieldList::Find(TkcCustomDataField* AField) const {
  for (std::size_t i = 0; i < fItems.size(); ++i)
    if (fItems[i].Field == AField) return static_cast<int>(i);
  return -1;
}

TkcDataSortOrder TkcSortingFieldList::FieldSortOrder(TkcCustomDataField* AField) const {
  int i = Find(AField);
  return i >= 0 ? fItems[static_cast<std::size_t>(i)].SortOrder : soNone;
}

// Fields already listed keep their place and order; the missing ones go to the end in the order of
// AList.
void TkcSortingFieldList::AddMissingFrom(const TkcSortingFieldList* AList) {
  for (const auto& info : AList->fItems)
    if (Find(info.Field) < 0) Add(info.Field, info.SortOrder);
}

// A grouped field needs a direction, so soNone turns into soAscending here and cannot remove the
// field from the grouping as it would in the base list. Removal goes through SetFieldGroupIndex
// with a negative index.
void TkcGroupingFieldList::SetFieldSortOrder(TkcCustomDataField* AField, TkcDataSortOrder AOrder) {
  TkcSortingFieldList::SetFieldSortOrder(AField, AOrder == soNone ? soAscending : AOrder);
}

void TkcGroupingFieldList::SetFieldGroupIndex(TkcCustomDataField* AField, int AGroupIndex) {
  int i = Find(AField);
  if (AGroupIndex < 0) {
    if (i >= 0) Delete(i);
  } else if (i < 0) {
    Insert(std::min(AGroupIndex, GetCount()), AField, soAscending);
  } else {
    // The field is already counted, so the last valid target is GetCount() - 1: with three grouped
    // fields, a requested index of 5 becomes 2.
    Move(i, std::min(AGroupIndex, GetCount() - 1));
  }
}

// Copies the directions of the sorting list to the grouped fields; a field that is not sorted
// there falls back to ascending.
void TkcGroupingFieldList::SyncOrders(const TkcSortingFieldList* ASortingList) {
  for (int i = 0; i < GetCount(); ++i) {
    TkcDataSortOrder order = ASortingList->FieldSortOrder(fItems[static_cast<std::size_t>(i)].Field);
    SetEntryOrder(i, order == soNone ? soAscending : order);
  }
}

// ---- Record sort ------------------------------------------------------------------------------

namespace {

void InsertionSort(int* A, int L, int R, const TkcListCompare& ACompare) {
  for (int i = L + 1; i <= R; ++i) {
    int v = A[i];
    int j = i - 1;
    // Stopping at equal entries keeps them in their order within this step; L guards the lower
    // end, as the range may start inside a larger array.
    while (j >= L && ACompare(A[j], v) > 0) {
      A[j + 1] = A[j];
      --j;
    }
    A[j + 1] = v;
  }
}

// Restores the heap, largest entry on top, below ARoot. ARoot and ACount are relative to AStart,
// so the heap can lie anywhere in the array.
void SiftDown(int* A, int AStart, int ARoot, int ACount, const TkcListCompare& ACompare) {
  for (;;) {
    int child = 2 * ARoot + 1;
    if (child >= ACount) return;
    if (child + 1 < ACount && ACompare(A[AStart + child], A[AStart + child + 1]) < 0) ++child;
    if (ACompare(A[AStart + ARoot], A[AStart + child]) >= 0) return;
    std::swap(A[AStart + ARoot], A[AStart + child]);
    ARoot = child;
  }
}

void HeapSort(int* A, int L, int R, const TkcListCompare& ACompare) {
  int n = R - L + 1;
  // Entries from n / 2 on have no children, so building the heap starts at the last parent: 7 for
  // n = 17, whose children are 15 and 16.
  for (int i = n / 2 - 1; i >= 0; --i) SiftDown(A, L, i, n, ACompare);
  for (int end = n - 1; end > 0; --end) {
    std::swap(A[L], A[L + end]);
    SiftDown(A, L, 0, end, ACompare);
  }
}

// Partitions until at most 16 entries are left, then finishes with InsertionSort. ABudget is
// passed by value, so it limits the partitions along one path of recursion; when it runs out,
// HeapSort takes over and keeps bad inputs from going quadratic. Equal entries may change places,
// so a caller that needs a fixed order must break ties in ACompare.
void QuickSort(int* A, int L, int R, const TkcListCompare& ACompare, int ABudget) {
  while (R - L >= 16) {
    if (ABudget-- <= 0) {
      HeapSort(A, L, R, ACompare);
      return;
    }
    // Adding as unsigned avoids signed overflow when L + R exceeds the int range.
    int M = static_cast<int>((static_cast<unsigned>(L) + static_cast<unsigned>(R)) >> 1);
    // Median of the first, middle and last entries: sorted, reversed and organ-pipe inputs
    // split evenly.
    int a = A[L], b = A[M], c = A[R];
    int pivot;
    if (ACompare(a, b) < 0)
      pivot = ACompare(b, c) < 0 ? b : (ACompare(a, c) < 0 ? c : a);
    else
      pivot = ACompare(a, c) < 0 ? a : (ACompare(b, c) < 0 ? c : b);
    int I = L, J = R;
    // The scans stop at entries equal to the pivot, which keeps the parts balanced when there are
    // many duplicates. The tests against L and R hold both scans inside the range. Afterwards L..J
    // holds nothing greater than the pivot and I..R nothing smaller.
    do {
      while (I < R && ACompare(A[I], pivot) < 0) ++I;
      while (J > L && ACompare(A[J], pivot) > 0) --J;
      if (I <= J) {
        std::swap(A[I], A[J]);
        // Both indexes move on even after swapping equal entries; otherwise the loop would not
        // end.
        ++I;
        --J;
      }
    } while (I <= J);
    // Recurse into the smaller part, loop over the larger one.
    if (J - L < R - I) {
      // Recursing only into the smaller part keeps the stack depth logarithmic.
      if (L < J) QuickSort(A, L, J, ACompare, ABudget);
      L = I;
    } else {
      if (I < R) QuickSort(A, I, R, ACompare, ABudget);
      R = J;
    }
  }
  if (L < R) InsertionSort(A, L, R, ACompare);
}

}  // namespace

void SortRecordList(int* AList, int L, int R, const TkcListCompare& ACompare) {
  if (!AList || L >= R) return;
  // L and R are both inclusive, hence the + 1. The budget is a little over twice the binary
  // logarithm of the count: 1000 entries need 10 bits, which gives 2 * (10 + 1) = 22 partitions.
  int budget = 2 * (std::bit_width(static_cast<unsigned>(R - L + 1)) + 1);
  QuickSort(AList, L, R, ACompare, budget);
}

void SortRecordList(std::vector<int>& AList, int L, int R, const TkcListCompare& ACompare) {
  // An empty list with L = 0 and R = -1 passes this check and is left alone by the overload below
  // it.
  if (L < 0 || R >= static_cast<int>(AList.size())) throw EListError("List index out of bounds");
  SortRecordList(AList.data(), L, R, ACompare);
}

// ---- Data groups ------------------------------------------------------------------------------

TkcDataGroupInfo* TkcDataGroups::AddGroup() {
  // Each group is a separate heap object owned by the list, so the returned pointer stays valid
  // when the vector grows. The caller fills in the group and calls Renumber once all are added.
  fItems.push_back(std::make_unique<TkcDataGroupInfo>());
  fIndexValid = false;
  return fItems.back().get();
}

// Takes ownership of AGroup and destroys the group that was in the slot.
void TkcDataGroups::SetItem(int APosition, TkcDataGroupInfo* AGroup) {
  fItems.at(static_cast<std::size_t>(APosition)).reset(AGroup);
  fIndexValid = false;
}

// Hands ownership to the caller and leaves a null slot. The slot must be filled with SetItem
// before anything walks the groups, since the other methods dereference every item they visit.
TkcDataGroupInfo* TkcDataGroups::Extract(int APosition) {
  fIndexValid = false;
  return fItems.at(static_cast<std::size_t>(APosition)).release();
}

void TkcDataGroups::Clear() {
  fFields.clear();
  fItems.clear();
  fRowCount = 0;
  fIndexValid = false;
}

// Rebuilds the parent table and the list of last-level groups after a change to the items. A
// parent stands before its sub-groups, so one pass is enough: open holds the latest position seen
// at each level. With levels 0, 1, 1, 0, 1 the parents are -1, 0, 0, -1, 3 and the last-level list
// is 1, 2, 4.
void TkcDataGroups::CheckIndex() const {
  if (fIndexValid) return;
  const int n = GetCount();
  fParents.assign(static_cast<std::size_t>(n), -1);
  fLastLevel.clear();
  std::vector<int> open(static_cast<std::size_t>(std::max(GetLevelCount(), 1)), -1);
  const int last = GetLevelCount() - 1;
  for (int i = 0; i < n; ++i) {
    int level = fItems[static_cast<std::size_t>(i)]->GroupLevel;
    if (level > 0 && level - 1 < static_cast<int>(open.size()))
      fParents[static_cast<std::size_t>(i)] = open[static_cast<std::size_t>(level - 1)];
    if (level >= 0 && level < static_cast<int>(open.size())) open[static_cast<std::size_t>(level)] = i;
    if (level == last) fLastLevel.push_back(i);
  }
  // Groups sorted by a summary no longer follow the list positions of their records.
  auto byBegin = [this](int a, int b) {
    return fItems[static_cast<std::size_t>(a)]->BeginIndex < fItems[static_cast<std::size_t>(b)]->BeginIndex;
  };
  // GetLastLevelGroupOf does a binary search by BeginIndex and needs this order; the check first
  // saves the sort when the groups already follow the records.
  if (!std::is_sorted(fLastLevel.begin(), fLastLevel.end(), byBegin))
    std::stable_sort(fLastLevel.begin(), fLastLevel.end(), byBegin);
  fIndexValid = true;
}

// Gives -1 for a top-level group as well as for a bad position, which is what ends the loops that
// climb the parents.
int TkcDataGroups::GetParentPosition(int AGroupPosition) const {
  if (AGroupPosition < 0 || AGroupPosition >= GetCount()) return -1;
  CheckIndex();
  return fParents[static_cast<std::size_t>(AGroupPosition)];
}

// Numbers the rows from the expanded flags; it must run after each change to them. Take an
// expanded group at level 0, then at level 1 an expanded one with 3 records and a collapsed one,
// then a collapsed level 0 group with one sub-group. Their rows are 0, 1, 5, 6 and 6, and the row
// count is 7. A hidden sub-group shares the row of the collapsed group around it.
void TkcDataGroups::Renumber() {
  const int last = GetLevelCount() - 1;
  int counter = 0;
  int collapsedLevel = -1;  // level of the visible collapsed group whose sub-groups are hidden
  for (auto& g : fItems) {
    // A group at the same or an outer level ends the hidden run, and only now is the row of the
    // collapsed group counted.
    if (collapsedLevel >= 0 && g->GroupLevel <= collapsedLevel) {
      ++counter;
      collapsedLevel = -1;
    }
    g->GroupRow = counter;
    if (collapsedLevel >= 0) continue;
    if (g->IsExpanded)
      counter += 1 + (g->GroupLevel == last ? g->EndIndex - g->BeginIndex + 1 : 0);
    else
      collapsedLevel = g->GroupLevel;
  }
  // A collapsed group at the end of the list has no follower to count its row.
  if (collapsedLevel >= 0) ++counter;
  fRowCount = counter;
}

void TkcDataGroups::SetExpanded(int ARowIndex, bool AExpanded, bool ARecursive) {
  TkcDataGroupInfo* group = nullptr;
  int pos = FindByRowIndex(ARowIndex, group);
  // For a data row FindByRowIndex returns -1, so only group rows can be expanded or collapsed.
  if (pos < 0) return;
  group->IsExpanded = AExpanded;
  // Sub-groups directly follow their group in the list, so the run ends at the first group that is
  // not deeper. Last-level groups hold records only and have nothing to pass the state on to.
  if (ARecursive && group->GroupLevel < GetLevelCount() - 1)
    for (int i = pos + 1; i < GetCount() && GetItem(i)->GroupLevel > group->GroupLevel; ++i)
      GetItem(i)->IsExpanded = AExpanded;
  Renumber();
}

void TkcDataGroups::SetAllExpanded(bool AExpanded) {
  for (auto& g : fItems) g->IsExpanded = AExpanded;
  Renumber();
}

// Expands the collapsed ancestors of the group, and the group itself only on request. The result
// tells whether rows were renumbered, so row indexes taken earlier may no longer hold.
bool TkcDataGroups::MakeVisible(int AGroupPosition, bool AExpandItself) {
  bool changed = false;
  for (int pos = AGroupPosition; pos >= 0; pos = GetParentPosition(pos)) {
    TkcDataGroupInfo* g = GetItem(pos);
    if (!g->IsExpanded && (pos != AGroupPosition || AExpandItself)) {
      g->IsExpanded = true;
      changed = true;
    }
  }
  if (changed) Renumber();
  return changed;
}

int TkcDataGroups::ShownGroupAt(int APosition) const {
  // The outermost collapsed group of the run of groups sharing this row (the one shown).
  int row = GetItem(APosition)->GroupRow;
  int answer = APosition;
  int minLevel = GetItem(APosition)->GroupLevel;
  // Only groups at an outer level than those met so far are looked at, which skips siblings and
  // follows the ancestors. An expanded ancestor in this run is hidden itself, so the walk goes on
  // past it to find the collapsed one.
  for (int i = APosition - 1; i >= 0 && minLevel > 0; --i) {
    TkcDataGroupInfo* g = GetItem(i);
    if (g->GroupRow != row) break;
    if (g->GroupLevel < minLevel) {
      minLevel = g->GroupLevel;
      if (!g->IsExpanded) answer = i;
    }
  }
  return answer;
}

// Has three outcomes: a group row gives its position and group; a data row gives -1 but sets
// AGroup to the group above it; with no group at or before the row, the result is -1 and AGroup is
// null. Callers tell the last two apart by AGroup. The binary search relies on the ascending
// GroupRow values set by Renumber.
int TkcDataGroups::FindByRowIndex(int ARowIndex, TkcDataGroupInfo*& AGroup) const {
  AGroup = nullptr;
  if (fItems.empty()) return -1;
  // The last group whose row is at or before the row.
  auto it = std::upper_bound(fItems.begin(), fItems.end(), ARowIndex,
                             [](int row, const std::unique_ptr<TkcDataGroupInfo>& g) { return row < g->GroupRow; });
  if (it == fItems.begin()) return -1;
  int pos = static_cast<int>(it - fItems.begin()) - 1;
  if (fItems[static_cast<std::size_t>(pos)]->GroupRow == ARowIndex) {
    pos = ShownGroupAt(pos);
    AGroup = GetItem(pos);
    return pos;
  }
  AGroup = GetItem(pos);
  return -1;
}

TkcRowInfo TkcDataGroups::GetRowInfo(int ARowIndex) const {
  TkcRowInfo info;
  if (fItems.empty()) return info;
  TkcDataGroupInfo* group = nullptr;
  int pos = FindByRowIndex(ARowIndex, group);
  if (!group) return info;
  if (pos >= 0) {
    info.Level = group->GroupLevel;
    info.Expanded = group->IsExpanded;
    // BeginIndex is a record list index only in last-level groups; in outer groups it is the
    // position of the first sub-group. Following it down leads to the first record under the
    // group.
    int p = pos;
    while (GetItem(p)->GroupLevel < GetLevelCount() - 1) p = GetItem(p)->BeginIndex;
    info.RecordListIndex = GetItem(p)->BeginIndex;
  } else {
    info.Level = GetLevelCount();
    // The first record lies one row below its group. For a group at row 1 with BeginIndex 10, row
    // 3 gives 3 + 10 - 1 - 1 = 11, its second record.
    info.RecordListIndex = ARowIndex + group->BeginIndex - group->GroupRow - 1;
  }
  return info;
}

// Finds the group at ALevel that belongs to the row; a negative ALevel takes the group of the row
// itself. For a deeper level the answer is the first such sub-group below, for an outer level the
// ancestor, and -1 if there is none.
int TkcDataGroups::GetGroupPosition(int ARowIndex, int ALevel) const {
  TkcDataGroupInfo* group = nullptr;
  int pos = FindByRowIndex(ARowIndex, group);
  if (!group) return -1;
  if (pos < 0) {
    CheckIndex();
    // A data row: its group is the group found (the last group above it).
    auto it = std::upper_bound(fItems.begin(), fItems.end(), ARowIndex,
                               [](int row, const std::unique_ptr<TkcDataGroupInfo>& g) { return row < g->GroupRow; });
    pos = static_cast<int>(it - fItems.begin()) - 1;
  }
  if (ALevel < 0) return pos;
  int level = GetItem(pos)->GroupLevel;
  if (level < ALevel) {
    for (int i = pos + 1; i < GetCount(); ++i) {
      int l = GetItem(i)->GroupLevel;
      if (l == ALevel) return i;
      // Reaching the same or an outer level means the sub-groups of the starting group are used
      // up.
      if (l <= level) break;
    }
    return -1;
  }
  while (pos >= 0 && GetItem(pos)->GroupLevel > ALevel) pos = GetParentPosition(pos);
  return pos;
}

int TkcDataGroups::GetLastLevelGroupOf(int ARecordListIndex) const {
  CheckIndex();
  auto it = std::upper_bound(fLastLevel.begin(), fLastLevel.end(), ARecordListIndex,
                             [this](int index, int pos) { return index < GetItem(pos)->BeginIndex; });
  if (it == fLastLevel.begin()) return -1;
  int pos = *(it - 1);
  // The search looks only at where groups begin, so an index past the end of the group found must
  // still be turned down.
  return ARecordListIndex <= GetItem(pos)->EndIndex ? pos : -1;
}

int TkcDataGroups::GetGroupPositionByRecordListIndex(int ARecordListIndex, int ALevel) const {
  int pos = GetLastLevelGroupOf(ARecordListIndex);
  while (pos >= 0 && GetItem(pos)->GroupLevel > ALevel) pos = GetParentPosition(pos);
  // The climb can stop above the wanted level when ALevel is deeper than the last one; that counts
  // as not found.
  return pos >= 0 && GetItem(pos)->GroupLevel == ALevel ? pos : -1;
}

int TkcDataGroups::GetChildCount(int AGroupPosition) const {
  // Position -1 stands for the root, whose children are the top-level groups.
  if (AGroupPosition == -1) {
    int n = 0;
    for (auto& g : fItems) n += g->GroupLevel == 0 ? 1 : 0;
    return n;
  }
  if (AGroupPosition < -1 || AGroupPosition >= GetCount()) return 0;
  TkcDataGroupInfo* g = GetItem(AGroupPosition);
  if (g->GroupLevel == GetLevelCount() - 1) return g->EndIndex - g->BeginIndex + 1;
  int n = 0;
  // In outer groups BeginIndex..EndIndex spans positions in the group list and can include deeper
  // descendants, so only the next level is counted.
  for (int i = g->BeginIndex; i <= g->EndIndex; ++i) n += GetItem(i)->GroupLevel == g->GroupLevel + 1 ? 1 : 0;
  return n;
}

int TkcDataGroups::GetChildGroupPosition(int AGroupPosition, int AIndex) const {
  if (AIndex < 0) return -1;
  int from = 0, to = GetCount() - 1, level = 0;
  if (AGroupPosition != -1) {
    if (AGroupPosition < 0 || AGroupPosition >= GetCount()) return -1;
    TkcDataGroupInfo* g = GetItem(AGroupPosition);
    if (g->GroupLevel == GetLevelCount() - 1) return -1;
    from = g->BeginIndex;
    to = g->EndIndex;
    level = g->GroupLevel + 1;
  }
  // AIndex counts down only on groups of the right level, because the level is tested first; it
  // reaches 0 at the child asked for.
  for (int i = from; i <= to; ++i)
    if (GetItem(i)->GroupLevel == level && AIndex-- == 0) return i;
  return -1;
}

int TkcDataGroups::GetChildRecordListIndex(int AGroupPosition, int AIndex) const {
  if (AGroupPosition < 0 || AGroupPosition >= GetCount()) return -1;
  TkcDataGroupInfo* g = GetItem(AGroupPosition);
  // Only last-level groups have records as direct children; in other groups BeginIndex is not a
  // record list index.
  if (g->GroupLevel != GetLevelCount() - 1 || AIndex < 0 || AIndex > g->EndIndex - g->BeginIndex) return -1;
  return g->BeginIndex + AIndex;
}

int TkcDataGroups::GetLevel(int AGroupPosition) const {
  return AGroupPosition >= 0 && AGroupPosition < GetCount() ? GetItem(AGroupPosition)->GroupLevel : -1;
}

bool TkcDataGroups::IsVisible(int AGroupPosition) const {
  if (AGroupPosition < 0 || AGroupPosition >= GetCount()) return false;
  // A group inside a collapsed one shares its row, and ShownGroupAt then answers with the outer
  // group. The result is as current as the last Renumber.
  return ShownGroupAt(AGroupPosition) == AGroupPosition;
}

// ---- Focusing and expanding infos --------------------------------------------------------------

void TkcDataFocusingInfo::Assign(const TkcDataFocusingInfo& Source) {
  Level = Source.Level;
  PrevRecordIndex = Source.PrevRecordIndex;
  RecordIndex = Source.RecordIndex;
  RowIndex = Source.RowIndex;
  // The two flags are reset rather than copied from Source.
  Changed = false;
  PrevNewItemRowFocused = false;
}

void TkcDataFocusingInfo::Clear() {
  Level = -1;
  RecordIndex = -1;
  RowIndex = -1;
}

bool TkcDataFocusingInfo::IsEqual(const TkcDataFocusingInfo& Other) const {
  if (RecordIndex != Other.RecordIndex || Level != Other.Level) return false;
  // Row indexes count only while a sorting change is pending; otherwise the same record at the
  // same level is equal even if its row has moved.
  return !(fInfo->Changes() & ciSorting) || RowIndex == Other.RowIndex;
}

void TkcDataFocusingInfo::ResetFromController() {
  Level = -1;
  RecordIndex = fInfo->DataController()->GetSourceCurrentRecordIndex();
}

void TkcDataFocusingInfo::UpdateFromRow() {
  if (RowIndex == -1) {
    Level = -1;
    RecordIndex = -1;
  } else {
    Level = fInfo->GetRowInfo(RowIndex).Level;
    RecordIndex = fInfo->DataController()->GetSourceCurrentRecordIndex();
  }
  // Bringing the previous record in line leaves no difference between it and the current one.
  PrevRecordIndex = RecordIndex;
}

void TkcDataExpandingInfos::AddField(TkcCustomDataField* AField) {
  if (IndexOfField(AField) >= 0) throw EkcInvalidDataControllerOperation(kcItemExistsError);
  fFields.push_back(AField);
  // Adding a field drops the saved items, so all fields must be added before items are stored.
  fItems.clear();
}

void TkcDataExpandingInfos::ClearIfListed(TkcCustomDataField* AField) {
  if (IndexOfField(AField) >= 0) Clear();
}

void TkcDataExpandingInfos::Clear() {
  fFields.clear();
  fItems.clear();
  SaveStates = 0;
}

int TkcDataExpandingInfos::IndexOfField(TkcCustomDataField* AField) const {
  auto it = std::find(fFields.begin(), fFields.end(), AField);
  return it == fFields.end() ? -1 : static_cast<int>(it - fFields.begin());
}

// ---- Selection --------------------------------------------------------------------------------

void TkcDataSelection::MarkRecord(const TkcDataSelectionEntry& AEntry, bool ASelected) {
  // In an entry with Level -1, RecordValue is a group position and must not reach the record
  // bitmap.
  if (AEntry.Level == -1 || AEntry.RecordValue < 0) return;
  auto index = static_cast<std::size_t>(AEntry.RecordValue);
  // Each word covers 64 records: record 130 is bit 2 of word 2, so the bitmap needs three words.
  // Clearing a record beyond the end needs no growth, as it counts as unselected.
  if (index / 64 >= fSelectedRecords.size()) {
    if (!ASelected) return;
    fSelectedRecords.resize(index / 64 + 1, 0);
  }
  std::uint64_t bit = std::uint64_t(1) << (index % 64);
  bool was = (fSelectedRecords[index / 64] & bit) != 0;
  // Returning when the bit already has the wanted state keeps fSelectedRecordCount equal to the
  // number of set bits, and makes the flip below correct.
  if (was == ASelected) return;
  fSelectedRecords[index / 64] ^= bit;
  fSelectedRecordCount += ASelected ? 1 : -1;
}

bool TkcDataSelection::IsRecordSelected(int ARecordIndex) const {
  if (ARecordIndex < 0) return false;
  auto index = static_cast<std::size_t>(ARecordIndex);
  return index / 64 < fSelectedRecords.size() && ((fSelectedRecords[index / 64] >> (index % 64)) & 1);
}

// Adds the entry without calling Changed, so callers can make several changes and notify once. A
// position outside the list, such as -1, appends.
void TkcDataSelection::InsertEntry(int APosition, int ARowIndex, int ARecordValue, int ALevel) {
  TkcDataSelectionEntry e{ALevel, ARecordValue, ARowIndex};
  if (APosition < 0 || APosition >= GetCount())
    fEntries.push_back(e);
  else
    fEntries.insert(fEntries.begin() + APosition, e);
  MarkRecord(e, true);
}

void TkcDataSelection::ClearEntries() {
  fFields.clear();
  fEntries.clear();
  fSelectedRecords.clear();
  fSelectedRecordCount = 0;
}

void TkcDataSelection::DeleteEntry(int APosition) {
  const auto& e = fEntries.at(static_cast<std::size_t>(APosition));
  // The anchor goes with its entry. Both this and the bitmap update must come before the erase,
  // because e refers into the vector.
  if (e.RowIndex == fAnchorRowIndex) ClearAnchor();
  MarkRecord(e, false);
  fEntries.erase(fEntries.begin() + APosition);
}

void TkcDataSelection::SetEntryCount(int ACount) {
  ACount = std::max(ACount, 0);
  while (GetCount() > ACount) DeleteEntry(GetCount() - 1);
  // New entries are placeholders whose row and record both equal their position, at level 0.
  for (int n = GetCount(); n < ACount; ++n) InsertEntry(-1, n, n, 0);
}

void TkcDataSelection::Add(int APosition, int ARowIndex, int ARecordValue, int ALevel) {
  InsertEntry(APosition, ARowIndex, ARecordValue, ALevel);
  Changed();
}

// Needs the entries in ascending row order; SortByRowIndex restores it. If the row is not found,
// APosition is where an entry for it belongs, ready to pass to Add.
bool TkcDataSelection::FindByRowIndex(int ARowIndex, int& APosition) const {
  auto it = std::lower_bound(fEntries.begin(), fEntries.end(), ARowIndex,
                             [](const TkcDataSelectionEntry& e, int row) { return e.RowIndex < row; });
  APosition = static_cast<int>(it - fEntries.begin());
  return it != fEntries.end() && it->RowIndex == ARowIndex;
}

void TkcDataSelection::Clear() {
  ClearEntries();
  Changed();
}

void TkcDataSelection::ClearWithAnchor() {
  ClearAnchor();
  ClearEntries();
  Changed();
}

void TkcDataSelection::Delete(int APosition) {
  DeleteEntry(APosition);
  Changed();
}

int TkcDataSelection::FindGroupEntry(int AGroupPosition) const {
  for (std::size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i].Level == -1 && fEntries[i].RecordValue == AGroupPosition) return static_cast<int>(i);
  return -1;
}

int TkcDataSelection::FindRecordEntry(int ARecordIndex) const {
  // The bitmap answers for unselected records without a scan of the entries.
  if (!IsRecordSelected(ARecordIndex)) return -1;
  for (std::size_t i = 0; i < fEntries.size(); ++i)
    if (fEntries[i].Level != -1 && fEntries[i].RecordValue == ARecordIndex) return static_cast<int>(i);
  return -1;
}

void TkcDataSelection::SortByRowIndex() {
  std::stable_sort(
      fEntries.begin(), fEntries.end(),
      [](const TkcDataSelectionEntry& a, const TkcDataSelectionEntry& b) { return a.RowIndex < b.RowIndex; });
}

void TkcDataSelection::RemoveFilteredOut() {
  TkcCustomDataControllerInfo* info = fDataController->DataControllerInfo();
  // Group entries stay; a record entry goes when its record has no place in the record list.
  KeepEntries(
      [info](const TkcDataSelectionEntry& e) { return e.Level == -1 || info->GetRecordListIndex(e.RecordValue) >= 0; });
}

void TkcDataSelection::SetEntryRecordValue(int APosition, int ARecordValue) {
  auto& e = fEntries.at(static_cast<std::size_t>(APosition));
  // The old bit must be cleared before RecordValue changes, or the former record would stay marked
  // as selected.
  MarkRecord(e, false);
  e.RecordValue = ARecordValue;
  MarkRecord(e, true);
}

void TkcDataSelection::ReplaceEntries(std::vector<TkcDataSelectionEntry> AEntries) {
  fEntries = std::move(AEntries);
  // The bitmap is rebuilt from the new entries, since nothing ties the old bits to them. The
  // anchor is left as it was.
  fSelectedRecords.clear();
  fSelectedRecordCount = 0;
  for (const auto& e : fEntries) MarkRecord(e, true);
  Changed();
}

// Moves the kept entries forward in place, in their order, and calls Changed at most once. AKeep
// runs in the middle of this, so it must not change the selection.
void TkcDataSelection::KeepEntries(const std::function<bool(const TkcDataSelectionEntry&)>& AKeep) {
  std::size_t out = 0;
  bool removed = false;
  for (std::size_t i = 0; i < fEntries.size(); ++i) {
    if (AKeep(fEntries[i])) {
      fEntries[out++] = fEntries[i];
    } else {
      if (fEntries[i].RowIndex == fAnchorRowIndex) ClearAnchor();
      MarkRecord(fEntries[i], false);
      removed = true;
    }
  }
  fEntries.resize(out);
  if (removed) Changed();
}

// ---- Notifications and locate objects ----------------------------------------------------------

TkcSelectionChangedInfo::TkcSelectionChangedInfo(int ARow1, int ARow2) {
  // -1 means no row, and a row passed twice is listed once: (3, 3) gives just 3, and (-1, 5) just
  // 5.
  if (ARow1 != -1) fRows.push_back(ARow1);
  if (ARow2 != -1 && ARow2 != ARow1) fRows.push_back(ARow2);
}

void TkcDataControllerLocateObject::Clear() {
  if (fInternalRecord != 0) {
    TkcDataStorage* storage = fDataController->GetDataStorage();
    // A storage that is being destroyed must not be asked to delete a record; the handle is then
    // just forgotten.
    if (!storage->Destroying()) storage->DeleteRecord(fInternalRecord);
    fInternalRecord = 0;
  }
}

void TkcDataControllerLocateObject::LoadFromReader(TkcValueDefReader* AReader) {
  TkcDataStorage* storage = fDataController->GetDataStorage();
  // The internal record is created on first use and overwritten by later loads, until Clear
  // deletes it.
  if (fInternalRecord == 0) fInternalRecord = storage->AddInternalRecord();
  fDataController->BeginUnboundCopy();
  try {
    storage->ReadRecord(fInternalRecord, AReader);
  } catch (...) {
    // The unbound copy has to be ended on failure too, or the controller would stay in that state
    // after the exception.
    fDataController->EndUnboundCopy();
    throw;
  }
  fDataController->EndUnboundCopy();
}

// Scans the records in index order and returns the first whose key fields all equal the loaded
// values. Gives -1 if nothing is loaded or there are no key fields, as without keys every record
// would match.
int TkcDataControllerKeyLocateObject::FindRecordIndex() {
  if (fInternalRecord == 0 || KeyFields.empty()) return -1;
  std::vector<TkcDataSortInfo> infos;
  for (auto* f : KeyFields) infos.push_back({f, soAscending});
  TkcCustomDataControllerInfo* info = fDataController->DataControllerInfo();
  // The compare modes stay prepared for the whole scan and are reset on both ways out, normal and
  // by exception.
  info->PrepareCompareModes(infos);
  int found = -1;
  try {
    const int count = fDataController->GetRecordCount();
    for (int r = 0; r < count && found < 0; ++r) {
      bool all = true;
      for (auto* f : KeyFields)
        if (fDataController->CompareRecordsByField(r, fInternalRecord, f) != 0) {
          all = false;
          break;
        }
      if (all) found = r;
    }
  } catch (...) {
    info->ResetCompareModes(infos);
    throw;
  }
  info->ResetCompareModes(infos);
  return found;
}

// Takes a copy of the grouping fields as they are now. If one of them is sorted by display text,
// the record list does not follow the stored values, so FindRecordIndex must scan instead of doing
// a binary search.
TkcDataControllerGroupLocateObject::TkcDataControllerGroupLocateObject(TkcCustomDataController* AController)
    : TkcDataControllerLocateObject(AController) {
  TkcGroupingFieldList* list = AController->DataControllerInfo()->GroupingFieldList();
  for (int i = 0; i < list->GetCount(); ++i) {
    TkcCustomDataField* f = list->GetItem(i).Field;
    fGroupingFields.push_back(f);
    if (AController->IsFieldSortedByDisplayText(f)) fFindByGroupOrder = false;
  }
}

void TkcDataControllerGroupLocateObject::SetLevel(int Value) {
  Value = std::max(Value, 0);
  if (Value == fLevel) return;
  fLevel = Value;
  // A group at level n is identified by the values of the n + 1 outermost fields: level 1 with
  // three grouping fields uses the first two.
  fFindFields.assign(fGroupingFields.begin(),
                     fGroupingFields.begin() +
                         std::min<std::ptrdiff_t>(Value + 1, static_cast<std::ptrdiff_t>(fGroupingFields.size())));
}

// A record being edited is still in the group of posted values until the post.
int TkcDataControllerGroupLocateObject::GroupedValuesOf(int ARecordIndex) const {
  return fDataController->Provider()->PostedValuesRecord(ARecordIndex);
}

int TkcDataControllerGroupLocateObject::FindRecordIndex() {
  if (fInternalRecord == 0 || fFindFields.empty()) return -1;
  TkcCustomDataControllerInfo* info = fDataController->DataControllerInfo();
  std::vector<TkcDataSortInfo> infos;
  TkcGroupingFieldList* grouping = info->GroupingFieldList();
  // The binary search needs each field's own direction, since a descending group runs the other
  // way in the record list.
  for (auto* f : fFindFields) infos.push_back({f, grouping->FieldSortOrder(f)});
  if (!fFindByGroupOrder) {
    // Display-text grouping: the key scan over the find fields, comparing stored values.
    const int count = fDataController->GetRecordCount();
    for (int r = 0; r < count; ++r) {
      bool all = true;
      for (auto* f : fFindFields)
        if (fDataController->CompareRecordsByField(GroupedValuesOf(r), fInternalRecord, f) != 0) {
          all = false;
          break;
        }
      if (all) return r;
    }
    return -1;
  }
  info->PrepareCompareModes(infos);
  int found = -1;
  try {
    // This relies on the record list being sorted by the grouping fields first. The result is a
    // record index, not a list position, and may be any record of the matching group rather than
    // its first.
    int lo = 0, hi = info->GetRecordListCount() - 1;
    while (lo <= hi) {
      int mid = lo + (hi - lo) / 2;
      int rec = info->GetRecordListItem(mid);
      int c = 0;
      // Fields are compared from the outermost in, and the first difference decides which half to
      // search.
      for (std::size_t l = 0; l < infos.size() && c == 0; ++l)
        c = fDataController->CompareRecordsBySortInfo(GroupedValuesOf(rec), fInternalRecord, infos[l]);
      if (c == 0) {
        found = rec;
        break;
      }
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid - 1;
    }
  } catch (...) {
    info->ResetCompareModes(infos);
    throw;
  }
  info->ResetCompareModes(infos);
  return found;
}

void TkcDataControllerNotifier::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // The controller is told only of other components being removed, and only while the notifier
  // still has a controller.
  if (Operation == opRemove && AComponent != this && fDataController) fDataController->ComponentRemoved(AComponent);
}
