// The row engine: the change set, the update pipeline (load and filter, sort, group, restore
// state, notify) and the row, focus, expansion, selection, sorting and grouping operations.

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <utility>

#include "data/kcCustomData.h"
#include "data/kcDataSummary.h"
#include "data/kcValueKeys.h"

// ---- Sort keys --------------------------------------------------------------------------------

class TkcSortKeys {
public:
  // AInfos is in order of weight: entry 0 decides first. ARecords names the records whose keys are
  // read. Keys are stored under the record index, not the list position, so the list can be
  // reordered while the keys stay right.
  TkcSortKeys(TkcCustomDataController* AController, std::vector<TkcDataSortInfo> AInfos,
              const std::vector<int>& ARecords);

  // The compare of one entry (order applied), as CompareRecordsBySortInfo answers it.
  int Compare(std::size_t AEntry, int A, int B) const;
  std::size_t Count() const { return fColumns.size(); }
  const TkcDataSortInfo& Info(std::size_t AEntry) const { return fColumns[AEntry].Info; }
  // One integer key: the record list can be sorted as (key, record) pairs.
  bool IsSingleInteger() const { return fColumns.size() == 1 && fColumns[0].Kind == kInt; }
  // One byte-string key in the storage, compared by bytes.
  bool IsSingleText() const {
    return fColumns.size() == 1 && fColumns[0].Kind == kRaw && fColumns[0].Type == TkcStringValueType::Class();
  }
  // The text of a non-null key of IsSingleText.
  std::string TextKey(int ARecord) const;
  // Holds for the kinds that fill Nulls, kInt and kRaw. For the other kinds the array stays empty
  // and must not be indexed.
  bool IsNull(std::size_t AEntry, int ARecord) const {
    return fColumns[AEntry].Nulls[static_cast<std::size_t>(ARecord)] != 0;
  }
  // Whether the first key is an integer: PrefetchFirst then applies.
  bool FirstIsInteger() const { return !fColumns.empty() && fColumns[0].Kind == kInt; }
  // Asks for the first integer key of a record that will be compared soon: a walk over a sorted
  // list reads the keys in random order. (Integer addresses: nothing is dereferenced.)
  void PrefetchFirst(int ARecord) const {
    const auto r = static_cast<std::uintptr_t>(ARecord);
    const TColumn& c = fColumns[0];
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(c.Nulls.data()) + r));
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(c.Ints.data()) + r * sizeof(std::int64_t)));
  }
  // A Null record answers 0 here, the same as a real zero, so callers test IsNull first.
  std::int64_t IntKey(std::size_t AEntry, int ARecord) const {
    return fColumns[AEntry].Ints[static_cast<std::size_t>(ARecord)];
  }

private:
  // How an entry is compared. kNone finds all records equal (a field without a value column), kInt
  // compares numbers, kRaw compares stored bytes through the value type, kValue compares variants
  // read beforehand, and kCall keeps no keys and asks the controller at each compare.
  enum TKind { kNone, kInt, kRaw, kValue, kCall };
  // The keys of one sort entry. Just the arrays its Kind needs are sized, each to the full record
  // count, and a slot is filled for the listed records and the neighbours of an edited one.
  // Comparing any other record would read the empty default.
  struct TColumn {
    TKind Kind = kNone;
    TkcDataSortInfo Info;
    TkcValueTypeClass Type = nullptr;
    bool Event = false;      // OnCompare decides
    bool UpperText = false;  // texts are stored upper-cased and compared ordinally
    std::vector<std::uint8_t> Nulls;
    std::vector<std::int64_t> Ints;
    // Addresses handed out by the storage, not copies; nullptr stands for Null. They must not
    // outlive a change to the records, which is why Update drops the keys as soon as sorting and
    // grouping are through.
    std::vector<const void*> Ptrs;
    std::vector<Variant> Values;
  };
  int CompareValues(const TColumn& C, int A, int B) const;

  TkcCustomDataController* fController;
  std::vector<TColumn> fColumns;
};

namespace {
bool IsIntegerKind(TVarType AKind) {
  return AKind == varSmallint || AKind == varInteger || AKind == varWord || AKind == varInt64 || AKind == varShortInt ||
         AKind == varByte || AKind == varLongWord;
}
}  // namespace

// Chooses the cheapest way to compare each entry and reads its keys once, so that the many
// compares of a sort do not go back to the records. The choice runs from the most general to the
// fastest: controller call, variant, then stored integer or stored bytes.
TkcSortKeys::TkcSortKeys(TkcCustomDataController* AController, std::vector<TkcDataSortInfo> AInfos,
                         const std::vector<int>& ARecords)
    : fController(AController) {
  TkcDataStorage* storage = AController->GetDataStorage();
  const auto size = static_cast<std::size_t>(AController->GetRecordCount());
  const TkcDataControllerOptions options = AController->Options();
  // A record being edited is compared through its neighbours, which a filter may leave out of
  // the list: their keys are read too.
  std::vector<int> neighbours;
  TkcCustomDataProvider* provider = AController->Provider();
  for (int r : {provider->PrevEditingNeighbour(), provider->NextEditingNeighbour()})
    if (r >= 0 && static_cast<std::size_t>(r) < size) neighbours.push_back(r);
  auto forEachRecord = [&](auto&& AVisit) {
    for (int r : ARecords) AVisit(r);
    for (int r : neighbours) AVisit(r);
  };
  for (const auto& info : AInfos) {
    TColumn c;
    c.Info = info;
    TkcCustomDataField* field = info.Field;
    // Internal fields are kept from the OnCompare handler and take the ordinary paths even when
    // one is assigned.
    const bool byEvent = static_cast<bool>(AController->OnCompare) && !field->Internal();
    if (!kcFastPathsAllowed()) {
      c.Kind = kCall;  // every compare through the controller
    } else if (byEvent || AController->IsCompareByController(field)) {
      IkcRecordSource* source = AController->Provider()->RecordSource();
      // A source that compares records itself has its own order, so reading values here would be
      // wasted. An OnCompare handler takes precedence over it and still needs the values.
      if (!byEvent && AController->IsProviderMode() && source->ComparesRecords()) {
        c.Kind = kCall;
      } else {
        c.Kind = kValue;
        c.Event = byEvent;
        // Upper-casing once here turns each later compare into a plain byte compare. With
        // dcoAnsiSort the texts are kept as they are and go to CompareItemTexts, and an OnCompare
        // handler also gets them unchanged.
        c.UpperText = !byEvent && options.Contains(dcoCaseInsensitive) && !options.Contains(dcoAnsiSort);
        c.Values.resize(size);
        forEachRecord([&](int r) {
          Variant v = AController->GetCompareValue(r, field);
          if (c.UpperText && v.IsStr()) v = Variant(AnsiUpperCase(v.AsString()));
          c.Values[static_cast<std::size_t>(r)] = std::move(v);
        });
      }
    } else if (AController->IsProviderMode()) {
      c.Kind = kCall;
    } else if (TkcValueDef* column = field->ValueColumn()) {
      c.Type = column->ValueTypeClass();
      c.Nulls.assign(size, 0);
      // Types derived from TkcObjectValueType are left out even if their variant kind is an
      // integer one: they keep the compare of their own type through CompareRaw.
      const bool integer =
          IsIntegerKind(c.Type->VariantKind()) && !c.Type->ClassType()->InheritsFrom(TkcObjectValueType::StaticClass());
      c.Kind = integer ? kInt : kRaw;
      if (integer)
        c.Ints.assign(size, 0);
      else
        c.Ptrs.assign(size, nullptr);
      forEachRecord([&](int r) {
        const void* p = nullptr;
        const auto i = static_cast<std::size_t>(r);
        // A true answer means Null. The key slot then keeps its 0 or nullptr and Nulls or the null
        // pointer speaks for it.
        if (storage->GetCompareInfo(r, column, p)) {
          c.Nulls[i] = 1;
        } else if (integer && c.Type == TkcIntegerValueType::Class()) {
          std::int32_t v;  // the common case read in place, without a variant
          std::memcpy(&v, p, sizeof v);
          c.Ints[i] = v;
        } else if (integer) {
          c.Ints[i] = c.Type->LoadPreparedValue(p).AsInt64();
        } else {
          c.Ptrs[i] = p;
        }
      });
    }
    fColumns.push_back(std::move(c));
  }
}

std::string TkcSortKeys::TextKey(int ARecord) const {
  const TColumn& c = fColumns[0];
  return c.Type->LoadPreparedValue(c.Ptrs[static_cast<std::size_t>(ARecord)]).AsString();
}

// The compare of a kValue entry, before the sort order is applied. The handler comes first, then
// text against text, and any other pair, including a text against a number or Null, goes to
// CompareVariants.
int TkcSortKeys::CompareValues(const TColumn& C, int A, int B) const {
  const Variant& v1 = C.Values[static_cast<std::size_t>(A)];
  const Variant& v2 = C.Values[static_cast<std::size_t>(B)];
  if (C.Event) {
    // Starts at 0, so a handler that leaves the result alone has declared the two records equal,
    // and the next sort entry decides.
    int result = 0;
    fController->OnCompare(fController, A, B, fController->GetItemIndexOfField(C.Info.Field), v1, v2, result);
    return result;
  }
  if (v1.IsStr() && v2.IsStr()) {
    if (C.UpperText) {
      int r = v1.AsString().compare(v2.AsString());
      return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return fController->CompareItemTexts(v1.AsString(), v2.AsString());
  }
  return CompareVariants(v1, v2);
}

int TkcSortKeys::Compare(std::size_t AEntry, int A, int B) const {
  const TColumn& c = fColumns[AEntry];
  int r = 0;
  switch (c.Kind) {
    case kNone: return 0;
    case kInt: {
      const auto a = static_cast<std::size_t>(A), b = static_cast<std::size_t>(B);
      // Null sorts below every value: with A Null and B not, the result is 0 - 1 = -1; with both
      // Null it is 0. The keys themselves are not looked at when either is Null.
      if (c.Nulls[a] | c.Nulls[b])
        r = (c.Nulls[a] ? 0 : 1) - (c.Nulls[b] ? 0 : 1);
      else
        r = c.Ints[a] < c.Ints[b] ? -1 : (c.Ints[a] > c.Ints[b] ? 1 : 0);
      break;
    }
    case kRaw: {
      const void* p1 = c.Ptrs[static_cast<std::size_t>(A)];
      const void* p2 = c.Ptrs[static_cast<std::size_t>(B)];
      r = (!p1 || !p2) ? (p1 ? 1 : 0) - (p2 ? 1 : 0) : c.Type->CompareRaw(p1, p2);
      break;
    }
    case kValue: r = CompareValues(c, A, B); break;
    // Returned at once because CompareRecordsBySortInfo has already applied the sort order;
    // passing through the negation below would turn a descending entry back to ascending.
    case kCall: return fController->CompareRecordsBySortInfo(A, B, c.Info);
  }
  // The negation also moves Nulls to the end when descending. The pair and radix sorts place their
  // Nulls the same way, so the paths agree.
  return c.Info.SortOrder == soDescending ? -r : r;
}

namespace {

// The non-null keys packed with their records and sorted; the Nulls (sorted) first, or last
// when descending.
template <class TPacked>
void SortPacked(std::vector<int>& AList, const TkcSortKeys& AKeys, std::uint64_t ABase, bool ADescending,
                int ARecordBits, int ABits, const std::vector<int>& ANulls) {
  // ANulls holds the Null records of AList, so the difference is the exact number of packed
  // entries.
  std::vector<TPacked> packed;
  packed.reserve(AList.size() - ANulls.size());
  for (int r : AList) {
    if (AKeys.IsNull(0, r)) continue;
    const auto key = static_cast<std::uint64_t>(AKeys.IntKey(0, r));
    // Unsigned arithmetic gives the right distance for negative keys too: from a base of -3, key 5
    // lies at 8. Descending, from a base of 5, key -3 lies at 8 as well, so an ascending sort of
    // distances serves both orders.
    const std::uint64_t distance = ADescending ? ABase - key : key - ABase;
    // The key sits above the record, so equal keys fall into record order. With 3 record bits,
    // distance 2 and record 5 become 2 * 8 + 5 = 21, and 21 & 7 gives the record back. If all keys
    // are equal the distance is 0 and the record stands alone.
    packed.push_back(static_cast<TPacked>(ABits == ARecordBits
                                              ? static_cast<std::uint64_t>(r)
                                              : distance << ARecordBits | static_cast<std::uint64_t>(r)));
  }
  kcRadixSort(packed, ABits);
  // Zero record bits occur when record 0 is the highest listed; the mask is then 0 and each entry
  // unpacks to record 0.
  const TPacked recordMask = ARecordBits == 0 ? 0 : static_cast<TPacked>((std::uint64_t{1} << ARecordBits) - 1);
  std::size_t out = 0;
  if (!ADescending)
    for (int r : ANulls) AList[out++] = r;
  for (TPacked v : packed) AList[out++] = static_cast<int>(v & recordMask);
  if (ADescending)
    for (int r : ANulls) AList[out++] = r;
}

// One integer key: each key's distance from the least (from the greatest when descending) and
// the record index packed into one number (32 bits when they fit, else 64), sorted by a radix
// sort: the list the (key, record) pairs give, in a few passes over it. False (nothing done)
// when they do not fit in 64 bits.
bool SortByPackedIntegers(std::vector<int>& AList, const TkcSortKeys& AKeys) {
  // The limits start crossed, so low > high afterwards means that no record had a value.
  std::int64_t low = INT64_MAX, high = INT64_MIN;
  int maxRecord = 0;
  std::vector<int> nulls;
  for (int r : AList) {
    maxRecord = std::max(maxRecord, r);
    if (AKeys.IsNull(0, r)) {
      nulls.push_back(r);
    } else {
      low = std::min(low, AKeys.IntKey(0, r));
      high = std::max(high, AKeys.IntKey(0, r));
    }
  }
  const bool descending = AKeys.Info(0).SortOrder == soDescending;
  // Enough bits for the highest record index, not for the number of records: a filter can leave a
  // short list with high indexes. A highest record of 1000 takes 10 bits.
  const int recordBits = std::bit_width(static_cast<std::uint32_t>(maxRecord));
  // The spread is taken unsigned because high - low can exceed the signed range. Keys from 100 to
  // 355 spread over 255 and take 8 bits; with 10 record bits that makes 18, which fits the 32-bit
  // form.
  const int keyBits =
      low > high ? 0 : std::bit_width(static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low));
  const int bits = recordBits + keyBits;
  if (bits > 64) return false;
  // Nulls are in ascending record order whichever way the keys are sorted, as in the record
  // compare, where the sort order does not touch the tie on the record index.
  std::sort(nulls.begin(), nulls.end());
  const auto base = static_cast<std::uint64_t>(descending ? high : low);
  if (bits <= 32)
    SortPacked<std::uint32_t>(AList, AKeys, base, descending, recordBits, bits, nulls);
  else
    SortPacked<std::uint64_t>(AList, AKeys, base, descending, recordBits, bits, nulls);
  return true;
}

// One key of a total order: the records sorted as (key, record) pairs give the same list as the
// record compare (whose last word is the record index), with each key read once. Nulls come
// first, or last when descending.
template <class TKey, class TRead>
void SortByPairs(std::vector<int>& AList, const TkcSortKeys& AKeys, const TRead& ARead) {
  struct TPair {
    TKey Key;
    int Record;
  };
  std::vector<TPair> pairs;
  std::vector<int> nulls;
  pairs.reserve(AList.size());
  for (int r : AList)
    if (AKeys.IsNull(0, r))
      nulls.push_back(r);
    else
      pairs.push_back({ARead(r), r});
  const bool descending = AKeys.Info(0).SortOrder == soDescending;
  std::sort(pairs.begin(), pairs.end(), [descending](const TPair& a, const TPair& b) {
    // Only the key compare turns round when descending. Equal keys stay in ascending record order,
    // which makes the order total, so the unstable std::sort has one possible result.
    if (a.Key != b.Key) return descending ? b.Key < a.Key : a.Key < b.Key;
    return a.Record < b.Record;
  });
  std::sort(nulls.begin(), nulls.end());
  std::size_t out = 0;
  if (!descending)
    for (int r : nulls) AList[out++] = r;
  for (const auto& p : pairs) AList[out++] = p.Record;
  if (descending)
    for (int r : nulls) AList[out++] = r;
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

TkcCustomDataControllerInfo::TkcCustomDataControllerInfo(TkcCustomDataController* AController)
    : fDataController(AController),
      fDataGroups(std::make_unique<TkcDataGroups>()),
      fExpandingInfos(std::make_unique<TkcDataExpandingInfos>()),
      fFocusingInfo(std::make_unique<TkcDataFocusingInfo>(this)),
      fPrevFocusingInfo(std::make_unique<TkcDataFocusingInfo>(this)),
      fGroupingFieldList(std::make_unique<TkcGroupingFieldList>()),
      fSortingFieldList(std::make_unique<TkcSortingFieldList>()),
      fTotalSortingFieldList(std::make_unique<TkcSortingFieldList>()) {
  fSelection.reset(AController->GetDataSelectionClass().Create(AController));
  // The callbacks only note what has to be redone; the operation that changed the list calls
  // CheckUpdate when it is finished. Grouping fields lead the sort and decide which rows the group
  // summaries cover, so a change of them brings sorting and summaries along.
  fGroupingFieldList->OnChanged = [this] { fChanges |= ciGrouping | ciSorting | ciSummary; };
  fSortingFieldList->OnChanged = [this] { fChanges |= ciSorting; };
  fSelection->OnChanged = [this] {
    fChanges |= ciSelection;
    // Only summaries that count the selected records depend on the selection; the others need no
    // new calculation.
    if (fDataController->Summary() && fDataController->Summary()->CountsSelection()) fChanges |= ciSummary;
  };
}

TkcCustomDataControllerInfo::~TkcCustomDataControllerInfo() = default;

// ---- Change set and update ---------------------------------------------------------------------

void TkcCustomDataControllerInfo::EndUpdate() {
  // Pairs with BeginUpdate. Changes made inside the bracket gather in fChanges, and the outermost
  // EndUpdate runs them as one update.
  --fLockCount;
  CheckUpdate();
}

void TkcCustomDataControllerInfo::CheckUpdate() {
  // fInfoCalculation keeps an update from starting inside another. Operations called from within
  // the pipeline, such as ChangeFocusedRow, add their bits, and the Notify that ends the running
  // update reports them.
  if (fChanges != 0 && fLockCount == 0 && !fInfoCalculation) Update();
}

void TkcCustomDataControllerInfo::Refresh(bool /*ADataChanged*/) {
  // Reloading puts the list back into record order, so sorting and grouping must be run again, but
  // only when there are fields for them: without any, the loaded order is already the final one.
  fChanges |= ciLoad;
  if (!fDataController->IsGridModeReloadPending()) fChanges |= ciSummary;
  if (fSortingFieldList->GetCount() > 0) fChanges |= ciSorting;
  if (fGroupingFieldList->GetCount() > 0) fChanges |= ciGrouping;
  CheckUpdate();
}

void TkcCustomDataControllerInfo::ResetFocus() {
  fChanges |= ciResetFocus;
  fFocusingInfo->ResetFromController();
  CheckUpdate();
}

void TkcCustomDataControllerInfo::SummaryChanged(bool ADisplayOnly) {
  fChanges |= ADisplayOnly ? ciView : ciSummary;
  // Groups ordered by a summary are rebuilt, also when the ordering item went away.
  if (fGroupsSortedBySummary || fDataController->Summary()->HasSortingItems()) fChanges |= ciSummary | ciGrouping;
  CheckUpdate();
}

void TkcCustomDataControllerInfo::FocusedRecordChanged(bool AFlag) {
  // Marks the change without starting an update; the mark goes out with the next one.
  fChanges |= ciFocusedRecord;
  if (AFlag) fPrevFocusingInfo->Changed = true;
}

bool TkcCustomDataControllerInfo::IsGroupsAlwaysExpanded() const {
  return fDataController->Options().Contains(dcoGroupsAlwaysExpanded);
}

bool TkcCustomDataControllerInfo::IsSummaryForSelection() const {
  TkcSummaryOptions o = fDataController->Summary()->Options();
  // soMultipleSelectedRecords turns to the selection from two selected rows on; with one or none
  // the summaries cover the rows as usual.
  return o.Contains(soSelectedRecords) || (o.Contains(soMultipleSelectedRecords) && fSelection->GetCount() > 1);
}

void TkcCustomDataControllerInfo::Update() {
  // Up until just before Notify. Every way out, by return or by exception, must lower it again, or
  // CheckUpdate would never start another update.
  fInfoCalculation = true;
  TkcCustomDataProvider* provider = fDataController->Provider();
  const bool wasGridMode = provider->IsGridMode();
  // Groups can only be built with all records at hand, so grouping may take the provider out of
  // grid mode, and clearing the grouping may bring it back. The structure is then renewed before
  // anything is read, with the flag lowered so that updates it causes can run.
  provider->SetLoadAllNeeded(fGroupingFieldList->GetCount() > 0);
  if (provider->IsGridMode() != wasGridMode) {
    fInfoCalculation = false;
    fDataController->UpdateStructure();
    fInfoCalculation = true;
  }
  if (fDataController->SummarySortChanged()) fChanges |= ciGrouping | ciSorting | ciSummary;
  const bool summaries = (fChanges & ciSummary) && !fDataController->IsDestroying() &&
                         !(fDataController->Owner() && fDataController->Owner()->ComponentState().Contains(csReading));
  // Tells whether groups were opened on the way, for example to show the focused record. The
  // selected rows have then shifted and are worked out again near the end.
  fExpanding = false;
  std::exception_ptr filterFailure;
  try {
    // Must come before any rebuilding: expansion and selected groups are read from the old groups,
    // which BuildGroups clears.
    SaveState();
    if (fChanges & ciLoad) {
      LoadRecordList();
      try {
        Filter();
      } catch (...) {
        // A filter that cannot be evaluated stops reading active: the rows, groups and summaries
        // are built without it, so that nothing is left half done and the error reaches the
        // caller once, when the update is complete.
        filterFailure = std::current_exception();
        if (TkcDataFilterCriteria* criteria = fDataController->Filter()) criteria->DeactivateQuietly();
        LoadRecordList();
      }
      // Needed even when no sort follows: restoring the focus and the selection finds rows through
      // this index.
      RebuildRecordListIndex();
    }
    if (summaries) fDataController->Summary()->BeginCalculate();
    if (fChanges & (ciGrouping | ciSorting)) Sort();
    if (fChanges & ciGrouping) BuildGroups();
    // Sort leaves its keys for BuildGroups, and this is the last use of them. They hold addresses
    // into the records and must not be met by a later update.
    fKeys.reset();
    if (fChanges & (ciGrouping | ciSorting)) FocusTopRowAfterSorting();
    if (summaries) fDataController->Summary()->EndCalculate();
    // Remembered so that SummaryChanged can rebuild the groups when the last sorting summary item
    // has been removed and HasSortingItems no longer tells. The ordering itself waits for
    // EndCalculate, as it goes by the calculated values.
    fGroupsSortedBySummary = IsGrouped() && fDataController->Summary()->HasSortingItems();
    if (fGroupsSortedBySummary) fDataController->Summary()->SortGroupsBySummary();
    RestoreState();
  } catch (...) {
    // A failed update still ends in order: temporary state is dropped, selected rows are brought
    // in line, and Notify clears the change set, so the same failing step is not repeated by the
    // next CheckUpdate.
    fKeys.reset();
    fExpandingInfos->Clear();
    if (fExpanding) UpdateSelectionRows();
    fInfoCalculation = false;
    Notify();
    throw;
  }
  fExpandingInfos->Clear();
  if (fExpanding) UpdateSelectionRows();
  if (fChanges & (ciSorting | ciExpanding)) fDataController->UpdateSelectionSnapshot();
  fInfoCalculation = false;
  Notify();
  // Raised after Notify, when rows and listeners already agree on the unfiltered state.
  if (filterFailure) std::rethrow_exception(filterFailure);
}

namespace {
// A list of the records that lost most of them (records deleted or cleared) gives its room back.
void ShrinkToRecords(std::vector<int>& AList) {
  // With 500 entries left the limit is 4 * 500 + 1024 = 3024: room for 10000 is given back, room
  // for 3000 is kept. The constant part spares small lists from repeated reallocation.
  if (AList.capacity() > 4 * AList.size() + 1024) AList.shrink_to_fit();
}
}  // namespace

// The starting list: every record at its own index. Filter and Sort work on it afterwards, and
// callers follow with RebuildRecordListIndex because the inverse no longer matches.
void TkcCustomDataControllerInfo::LoadRecordList() {
  const int count = fDataController->GetRecordCount();
  fRecordList.resize(static_cast<std::size_t>(count));
  ShrinkToRecords(fRecordList);
  for (int i = 0; i < count; ++i) fRecordList[static_cast<std::size_t>(i)] = i;
}

// Builds the inverse of fRecordList, from record index to list position, with -1 for records that
// are not listed. For three records and the list 2, 0 it becomes 1, -1, 0. It must be rebuilt
// after each change of the list or its order.
void TkcCustomDataControllerInfo::RebuildRecordListIndex() {
  fRecordListIndex.assign(static_cast<std::size_t>(std::max(fDataController->GetRecordCount(), 0)), -1);
  ShrinkToRecords(fRecordListIndex);
  for (std::size_t p = 0; p < fRecordList.size(); ++p) {
    const auto r = static_cast<std::size_t>(fRecordList[p]);
    if (r < fRecordListIndex.size()) fRecordListIndex[r] = static_cast<int>(p);
  }
}

// Removes the records that fail the filters from fRecordList, keeping the order of the rest. A
// filter of the criteria alone may take one of two quick paths that read stored bytes; otherwise
// each record passes through the event, the incremental filter and the criteria in turn.
void TkcCustomDataControllerInfo::Filter() {
  const bool byEvent = fDataController->HasFilterRecordEvent() && !fDataController->IsGridMode();
  const bool incremental = fDataController->HasIncrementalFilter();
  TkcDataFilterCriteria* criteria = fDataController->Filter();
  const bool byCriteria = criteria && criteria->IsFiltering();
  if (!byEvent && !incremental && !byCriteria) return;
  const int editing = fDataController->Provider()->EditingRecordIndex();
  const std::size_t n = fRecordList.size();
  // An integer column against a constant: its stored values are compared as they lie in the
  // records; Null values take the criteria's own path.
  // Both stored paths apply only to a filter of the criteria alone.
  const bool stored = kcFastPathsAllowed() && byCriteria && !byEvent && !incremental;
  TkcFilterOperatorKind compare = foEqual;
  std::int64_t constant = 0;
  bool inverted = false;
  TkcFilterCriteriaItem* item = stored ? criteria->PreparedIntegerCompare(compare, constant, inverted) : nullptr;
  TkcCustomDataField* field = item ? static_cast<TkcDataFilterCriteriaItem*>(item)->Field() : nullptr;
  // A column is set only if the filter compares what the storage holds. If the field is filtered
  // by some other value, both quick paths are skipped and the criteria get it in their own way.
  TkcValueDef* column = field && fDataController->IsFilterValueStored(field) ? field->ValueColumn() : nullptr;
  const TkcValueTypeClass type = column ? column->ValueTypeClass() : nullptr;
  const bool integers = type == TkcIntegerValueType::Class() || type == TkcSmallintValueType::Class() ||
                        type == TkcWordValueType::Class();
  // A LIKE over texts kept in the storage: matched where they lie, without a copy each.
  const TkcLikePattern* pattern = nullptr;
  bool likeNegated = false;
  TkcValueDef* texts = nullptr;
  if (!item && stored)
    if (TkcFilterCriteriaItem* like = criteria->PreparedLike(pattern, likeNegated, inverted)) {
      TkcCustomDataField* f = static_cast<TkcDataFilterCriteriaItem*>(like)->Field();
      if (f && fDataController->IsFilterValueStored(f) &&
          f->ValueColumn()->ValueTypeClass() == TkcStringValueType::Class())
        texts = f->ValueColumn();
    }
  // Tested from the last record to the first (the order the event sees); the survivors are
  // written back from the end in the same pass, keeping their order. The record being edited
  // always stays. A failing test leaves every record listed rather than a half-compacted list.
  std::size_t write = n;
  auto compact = [&](auto&& accepts) {
    try {
      // Since write is always above i before a record is tested, a survivor never overwrites one
      // not yet read. From 0, 1, 2, 3 with 1 and 3 accepted, 3 stays in slot 3, 1 goes to slot 2
      // and write ends at 2; the first two entries are then erased.
      for (std::size_t i = n; i-- > 0;) {
        const int r = fRecordList[i];
        if (r == editing || accepts(r)) fRecordList[--write] = r;
      }
    } catch (...) {
      // List and index are reset together, so that they agree before the error goes on to Update.
      LoadRecordList();
      RebuildRecordListIndex();
      throw;
    }
  };
  if (integers) {
    TkcDataStorage* storage = fDataController->GetDataStorage();
    auto passes = [&](std::int64_t v) {
      switch (compare) {
        case foEqual: return v == constant;
        case foNotEqual: return v != constant;
        case foLess: return v < constant;
        case foLessEqual: return v <= constant;
        case foGreater: return v > constant;
        default: return v >= constant;
      }
    };
    compact([&](int r) {
      const std::uint8_t* data = storage->StoredData(r, column);
      if (!data) return criteria->IsRecordAccepted(r);
      std::int64_t v;
      // The bytes are copied out at the width of the column type, as a stored value need not be
      // aligned for a direct read. Word is unsigned and must not be read as a signed 16-bit
      // number.
      if (type == TkcIntegerValueType::Class()) {
        std::int32_t x;
        std::memcpy(&x, data, sizeof x);
        v = x;
      } else if (type == TkcSmallintValueType::Class()) {
        std::int16_t x;
        std::memcpy(&x, data, sizeof x);
        v = x;
      } else {
        std::uint16_t x;
        std::memcpy(&x, data, sizeof x);
        v = x;
      }
      // inverted stands for a negation around the whole condition. Nulls never get here, so a
      // negation does not accept them by accident; the criteria decide about them above.
      return passes(v) != inverted;
    });
  } else if (texts) {
    TkcDataStorage* storage = fDataController->GetDataStorage();
    compact([&](int r) {
      std::string_view text;
      const std::uint8_t* data = storage->StoredData(r, texts);
      // Two negations apply in turn, NOT LIKE and one around the condition. A matching text gives
      // false with one of them set and true with both.
      if (data && TkcStringValueType::StoredText(data, text)) return (pattern->Matches(text) != likeNegated) != inverted;
      return criteria->IsRecordAccepted(r);
    });
  } else {
    compact([&](int r) {
      // A record refused by the event is not shown to the incremental filter, nor one refused by
      // that to the criteria, so a handler cannot count on seeing each record in the later tests.
      if (byEvent && !fDataController->DoFilterRecord(r)) return false;
      if (incremental && !fDataController->DoIncrementalFilterRecord(r)) return false;
      return !byCriteria || criteria->IsRecordAccepted(r);
    });
  }
  // Nothing was removed: list, selection and marks stay as they are.
  if (write == 0) return;
  fRecordList.erase(fRecordList.begin(), fRecordList.begin() + static_cast<std::ptrdiff_t>(write));
  if (fSelection->GetCount() > 0) {
    RebuildRecordListIndex();  // the selection's check reads it
    fSelection->RemoveFilteredOut();
  }
  // If records dropped out while the posting mark was set, the posted one may be among them. The
  // mark turns into a request to refocus, which RestoreState honours if no row has the focus by
  // then.
  if (fDataController->PostingMark()) {
    fDataController->SetPostingMark(false);
    fDataController->SetRefocusMark(true);
  }
}

// The full sort order: grouping fields first, then the sorting fields not already grouped.
// Grouping by B and sorting by A, B gives B, A. Entry i therefore belongs to group level i as long
// as i is below the number of levels, and the group compare relies on it.
void TkcCustomDataControllerInfo::BuildTotalSorting() {
  auto* total = fTotalSortingFieldList.get();
  // The callback is taken off while the list is refilled, since this derived list is no change by
  // the user, and put back at the end.
  auto saved = std::move(total->OnChanged);
  total->Clear();
  for (int i = 0; i < fGroupingFieldList->GetCount(); ++i)
    total->Add(fGroupingFieldList->GetItem(i).Field, fGroupingFieldList->GetItem(i).SortOrder);
  for (int i = 0; i < fSortingFieldList->GetCount(); ++i) {
    const auto& info = fSortingFieldList->GetItem(i);
    if (fGroupingFieldList->Find(info.Field) < 0) total->Add(info.Field, info.SortOrder);
  }
  total->OnChanged = std::move(saved);
}

std::vector<TkcDataSortInfo> TkcCustomDataControllerInfo::TotalSortInfos() const {
  std::vector<TkcDataSortInfo> infos;
  for (int i = 0; i < fTotalSortingFieldList->GetCount(); ++i) infos.push_back(fTotalSortingFieldList->GetItem(i));
  return infos;
}

// Fixes for each sort field how its records are compared during the run: -1 not by the controller,
// 1 by the controller, 2 by the controller through the display text. ResetCompareModes sets 0
// again and must follow on every path, also after an exception.
void TkcCustomDataControllerInfo::PrepareCompareModes(const std::vector<TkcDataSortInfo>& AInfos) {
  for (const auto& info : AInfos) {
    int mode = -1;
    if (fDataController->IsCompareByController(info.Field))
      mode = fDataController->IsFieldSortedByDisplayText(info.Field) ? 2 : 1;
    fDataController->SetFieldCompareMode(info.Field, mode);
  }
}

void TkcCustomDataControllerInfo::ResetCompareModes(const std::vector<TkcDataSortInfo>& AInfos) {
  for (const auto& info : AInfos) fDataController->SetFieldCompareMode(info.Field, 0);
}

// The compare for sorting the list record by record. The keys decide entry by entry and the record
// index settles what is left, so two different records are not left tied merely because their
// values are equal.
int TkcCustomDataControllerInfo::CompareRecords(int A, int B) {
  if (A == B) return 0;
  TkcCustomDataProvider* provider = fDataController->Provider();
  const int editing = provider->EditingRecordIndex();
  if (editing != kcNoRecordIndex && (A == editing || B == editing)) {
    if (provider->PrevEditingNeighbour() != kcNoRecordIndex) return A == editing ? 1 : -1;
    const int next = provider->NextEditingNeighbour();
    if (next != kcNoRecordIndex) {
      // With just a next neighbour, the edited record stands directly before it and borrows its
      // keys towards others. If record 7 is edited and 3 is next, 7 against 3 is -1, and 7 against
      // 9 is compared as 3 against 9. The direct pair is settled first, as the borrowing would
      // compare 3 with itself.
      if (A == editing && B == next) return -1;
      if (B == editing && A == next) return 1;
      if (A == editing) A = next;
      if (B == editing) B = next;
    }
  }
  // fKeys must be set: Sort creates it before it uses this compare.
  for (std::size_t e = 0; e < fKeys->Count(); ++e)
    if (int r = fKeys->Compare(e, A, B)) return r;
  return fDataController->CompareRecordIndexes(A, B);
}

// Puts fRecordList into the total order and renews its index. It tries the quickest method that
// applies and falls back step by step: stored keys, packed integers, pairs, and last the general
// record compare.
void TkcCustomDataControllerInfo::Sort() {
  // Done even when no sort follows, because BuildGroups reads the group levels from this list.
  BuildTotalSorting();
  if (fDataController->IsGridMode() || fRecordList.empty()) return;
  const auto infos = TotalSortInfos();
  PrepareCompareModes(infos);
  try {
    TkcCustomDataProvider* provider = fDataController->Provider();
    if (provider->RecordSource() && provider->SourceSortsItself()) {
      provider->SortBySource();
    } else if (infos.empty()) {
      // Unsorted: back to record order.
      SortRecordList(fRecordList, 0, static_cast<int>(fRecordList.size()) - 1,
                     [this](int a, int pivot) { return fDataController->CompareRecordIndexes(a, pivot); });
    } else {
      const bool neighbours =
          provider->EditingRecordIndex() != kcNoRecordIndex &&
          (provider->PrevEditingNeighbour() != kcNoRecordIndex || provider->NextEditingNeighbour() != kcNoRecordIndex);
      // The pair sorts give the record compare's list, except around a record held in place by
      // its neighbours.
      const bool pairs = kcFastPathsAllowed() && !neighbours;
      // Grouped, the groups are built with the sort's keys: they are read once, for both.
      if (!(pairs && infos.size() == 1 && fGroupingFieldList->GetCount() == 0 && SortByStoredKeys(infos.front()))) {
        fKeys = std::make_unique<TkcSortKeys>(fDataController, infos, fRecordList);
        if (pairs && fKeys->IsSingleInteger()) {
          // Spread and record index can need more than 64 bits together, for example keys across
          // the whole 64-bit range. Nothing has been moved then, and the pair sort takes over.
          if (!SortByPackedIntegers(fRecordList, *fKeys))
            SortByPairs<std::int64_t>(fRecordList, *fKeys, [this](int r) { return fKeys->IntKey(0, r); });
        } else if (pairs && fKeys->IsSingleText()) {
          SortByPairs<std::string>(fRecordList, *fKeys, [this](int r) { return fKeys->TextKey(r); });
        } else {
          SortRecordList(fRecordList, 0, static_cast<int>(fRecordList.size()) - 1,
                         [this](int a, int pivot) { return CompareRecords(a, pivot); });
        }
      }
    }
  } catch (...) {
    // The list may be half reordered when a compare fails. The index is rebuilt to match it as it
    // stands, so that lookups by record stay right.
    ResetCompareModes(infos);
    RebuildRecordListIndex();
    throw;
  }
  ResetCompareModes(infos);
  RebuildRecordListIndex();
}

// Sorts by one field without a TkcSortKeys: each value becomes an unsigned 64-bit number whose
// order is that of the values, read directly from the record buffers. False means the method does
// not apply; the list then still holds the same records, though perhaps in record order.
bool TkcCustomDataControllerInfo::SortByStoredKeys(const TkcDataSortInfo& AInfo) {
  TkcCustomDataController* c = fDataController;
  TkcCustomDataField* field = AInfo.Field;
  TkcDataStorage* storage = c->GetDataStorage();
  TkcValueDef* column = field->ValueColumn();
  // The keys TkcSortKeys reads from the storage itself (not through the controller).
  if ((c->OnCompare && !field->Internal()) || c->IsCompareByController(field) || c->IsProviderMode() || !column ||
      column->ValueDefs() != storage->ValueDefs())
    return false;
  const TkcValueTypeClass type = column->ValueTypeClass();
  const bool text = type == TkcStringValueType::Class();
  TkcValueKeys keys(type);
  if (!text && !keys.Valid()) return false;

  // Nulls first (last when descending), in record order; the rest sorted by (key, record). That
  // order depends only on which records are listed, not on the list's order now (the previous
  // sort's): the records are read in record order, as they lie in memory, each once.
  const bool descending = AInfo.SortOrder == soDescending;
  const TkcDataStorage::TRecordBuffers buffers = storage->RecordBuffers();
  const std::size_t listed = fRecordList.size();
  const auto recordCount = static_cast<std::size_t>(storage->RecordCount());
  // Which records are listed (empty: all of them, as the list holds each record once).
  std::vector<std::uint64_t> member;
  // One bit per record. Record 70 is bit 6 of word 1. This marks the listed records before the
  // list is overwritten as output, and lets them be visited in memory order.
  if (listed != recordCount) {
    member.assign((recordCount + 63) / 64, 0);
    for (int r : fRecordList) member[static_cast<std::size_t>(r) / 64] |= std::uint64_t{1} << (r % 64);
  }
  auto forEachListed = [&](auto&& AVisit) {
    for (std::size_t r = 0; r < recordCount; ++r)
      if (member.empty() || (member[r / 64] >> (r % 64) & 1)) {
        if (!AVisit(static_cast<int>(r))) return false;
      }
    return true;
  };
  // The values' records go to the front of the list in record order and their keys into
  // sortKeys, the Nulls' records to its back; a value without a key leaves the list holding its
  // records in record order for the general path.
  const std::uint64_t flip = descending ? UINT64_MAX : 0;
  std::vector<std::uint64_t> sortKeys;
  sortKeys.reserve(listed);
  std::size_t count = 0;
  auto readKeys = [&](auto&& AKeyOf) {
    std::size_t back = listed;
    const bool read = forEachListed([&](int r) {
      const std::uint8_t* data = TkcDataStorage::StoredDataIn(buffers[r], column);
      // Values fill the list from the front and Nulls from the back. Each listed record takes one
      // slot, so the two ends cannot cross, and the old contents are no longer needed: the records
      // come from the bits.
      if (!data) {
        fRecordList[--back] = r;
        return true;
      }
      std::uint64_t key;
      if (!AKeyOf(data, key)) return false;
      sortKeys.push_back(key ^ flip);
      fRecordList[count++] = r;
      return true;
    });
    if (!read) {
      std::size_t i = 0;
      forEachListed([&](int r) {
        fRecordList[i++] = r;
        return true;
      });
      return false;
    }
    // The Nulls in record order, first when ascending.
    std::reverse(fRecordList.begin() + static_cast<std::ptrdiff_t>(count), fRecordList.end());
    if (!descending)
      std::rotate(fRecordList.begin(), fRecordList.begin() + static_cast<std::ptrdiff_t>(count), fRecordList.end());
    return true;
  };
  // Orders a run of records with equal keys. Such a run needs no further look at the values.
  auto byRecord = [](std::uint64_t*, int* ARecords, std::size_t ACount) { std::sort(ARecords, ARecords + ACount); };
  if (!text) {
    if (!readKeys([&](const std::uint8_t* AData, std::uint64_t& AKey) { return keys.Key(AData, AKey); })) return false;
    if (count == 0) return true;
    // The part of the list that holds values: it begins after the listed - count Nulls when
    // ascending and at the front when descending.
    int* records = &fRecordList[descending ? 0 : listed - count];
    // Values stored in order or nearly, either way (the usual table): a pass or two.
    if (kcSortNearlyOrdered(sortKeys.data(), records, count)) return true;
    const auto [lowest, highest] = std::minmax_element(sortKeys.begin(), sortKeys.end());
    const std::uint64_t low = *lowest, high = *highest;
    // Where the keys' spread and the records fit in 64 bits together, each record goes into its
    // key: no two keys are equal then (runs of equal values need no ordering by record after);
    // in 32 bits, a radix sort of 4-byte numbers through a second array of them is quicker.
    // (The records may be out of their order now.)
    const int recordBits = std::bit_width(static_cast<std::uint32_t>(*std::max_element(records, records + count)));
    // A spread of 1000 takes 10 bits and a highest record of 99999 takes 17; 27 bits fit the
    // 32-bit path. Subtracting the lowest key makes this depend on the spread and not on the size
    // of the values.
    const int bits = std::bit_width(high - low) + recordBits;
    if (bits <= 32) {
      // The numbers take the records' place, the keys' room is given back for the scratch.
      auto* numbers = reinterpret_cast<std::uint32_t*>(records);
      for (std::size_t i = 0; i < count; ++i)
        numbers[i] = static_cast<std::uint32_t>((sortKeys[i] - low) << recordBits | numbers[i]);
      // The 8-byte keys are freed before the 4-byte scratch array is allocated, which keeps the
      // peak of memory down on large lists.
      std::vector<std::uint64_t>().swap(sortKeys);
      const std::uint32_t mask = (std::uint32_t{1} << recordBits) - 1;
      auto unpack = [&] {
        for (std::size_t i = 0; i < count; ++i) records[i] = static_cast<int>(numbers[i] & mask);
      };
      try {
        std::vector<std::uint32_t> scratch(count);
        kcRadixSort(numbers, scratch.data(), count, bits);
      } catch (...) {
        unpack();  // a sort that found no memory leaves every record listed
        throw;
      }
      unpack();
      return true;
    }
    if (bits <= 64)
      for (std::size_t i = 0; i < count; ++i)
        sortKeys[i] = (sortKeys[i] - low) << recordBits | static_cast<std::uint64_t>(records[i]);
    kcSortKeyedRecords(sortKeys.data(), records, count, byRecord);
    return true;
  }
  // Texts: by 7 bytes at a time, read from the records in place for each run of equal keys;
  // past 8 keys a run (long texts alike in their first 56 bytes) is sorted by comparing them.
  auto textOf = [&](int r) {
    std::string_view t;
    TkcStringValueType::StoredText(TkcDataStorage::StoredDataIn(buffers[r], column), t);
    return t;
  };
  if (!readKeys([](const std::uint8_t* AData, std::uint64_t& AKey) {
        std::string_view t;
        if (!TkcStringValueType::StoredText(AData, t)) return false;
        AKey = kcTextKey(t, 0);
        return true;
      }))
    return false;
  if (count == 0) return true;
  int* records = &fRecordList[descending ? 0 : listed - count];
  constexpr std::size_t kKeyDepth = 8;
  // Orders a run of records whose text keys are equal up to ADepth, by the next 7 bytes.
  // kcSortKeyedRecords calls back here for each run still equal, one depth further, until the
  // texts end or the depth limit is met. Depth 0 covers bytes 0 to 6, depth 1 bytes 7 to 13.
  std::function<void(std::uint64_t*, int*, std::size_t, std::size_t)> refine =
      [&](std::uint64_t* AKeys, int* ARecords, std::size_t ACount, std::size_t ADepth) {
        const std::string_view first = textOf(ARecords[0]);
        // A text this short lies wholly within the keys already compared, so equal keys leave
        // nothing more to read. At depth 0 that is a text of up to 7 bytes.
        if (first.size() <= 7 * (ADepth + 1)) {
          std::sort(ARecords, ARecords + ACount);  // equal texts
          return;
        }
        const std::size_t depth = ADepth + 1;
        if (depth >= kKeyDepth) {
          const std::size_t from = 7 * depth;
          // At depth 8 the compare starts at byte 56, past what the keys have shown to be equal.
          // Descending turns only the text compare; equal texts stay in ascending record order.
          std::sort(ARecords, ARecords + ACount, [&](int a, int b) {
            const int r = textOf(a).substr(from).compare(textOf(b).substr(from));
            return descending ? r > 0 || (r == 0 && a < b) : r < 0 || (r == 0 && a < b);
          });
          return;
        }
        // The key array is reused for the next depth; the keys of the run were all equal and carry
        // nothing more. The same flip applies at each depth, or a descending sort would change
        // direction within a run.
        for (std::size_t i = 0; i < ACount; ++i) AKeys[i] = kcTextKey(textOf(ARecords[i]), depth) ^ flip;
        kcSortKeyedRecords(AKeys, ARecords, ACount,
                           [&](std::uint64_t* K, int* R, std::size_t N) { refine(K, R, N, depth); });
      };
  kcSortKeyedRecords(sortKeys.data(), records, count,
                     [&](std::uint64_t* K, int* R, std::size_t N) { refine(K, R, N, 0); });
  return true;
}

// Whether two records differ at one group level: 0 means the same group. ALevel indexes the total
// sort list, whose first entries are the grouping fields.
int TkcCustomDataControllerInfo::CompareGroupRecords(int A, int B, int ALevel) {
  if (A == B) return 0;
  TkcCustomDataProvider* provider = fDataController->Provider();
  const int editing = provider->EditingRecordIndex();
  const TkcDataSortInfo& info = fTotalSortingFieldList->GetItem(ALevel);
  if (editing != kcNoRecordIndex && (A == editing || B == editing)) {
    if (provider->SavedRecordIndex() != 0) {
      // Compared through the copy taken when editing began: no group change before the post.
      if (A == editing) A = provider->SavedRecordIndex();
      if (B == editing) B = provider->SavedRecordIndex();
      // Goes to the controller and not to fKeys, because the saved copy is not a listed record and
      // has no keys there.
      return fDataController->CompareRecordsBySortInfo(A, B, info);
    }
    if (provider->PrevEditingNeighbour() != kcNoRecordIndex) return 0;
    const int next = provider->NextEditingNeighbour();
    if (next != kcNoRecordIndex) {
      // The edited record is placed by its next neighbour's values, so a half-typed value does not
      // split a group. If both sides become the same record they are equal without a compare.
      if (A == editing) A = next;
      if (B == editing) B = next;
      if (A == B) return 0;
    }
  }
  if (fKeys && static_cast<std::size_t>(ALevel) < fKeys->Count())
    return fKeys->Compare(static_cast<std::size_t>(ALevel), A, B);
  return fDataController->CompareRecordsBySortInfo(A, B, info);
}

// Builds the groups in one walk over the sorted list, so equal values must already lie together.
// Groups are stored flat, each parent before its children. A last-level group spans positions of
// the record list, an upper one the positions of its descendants in the group list.
void TkcCustomDataControllerInfo::BuildGroups() {
  fDataGroups->Clear();
  const int levels = fGroupingFieldList->GetCount();
  for (int i = 0; i < levels; ++i) fDataGroups->AddField(fGroupingFieldList->GetItem(i).Field);
  if (fRecordList.empty() || levels == 0) {
    fDataGroups->Renumber();
    return;
  }
  if (fTotalSortingFieldList->GetCount() < levels) BuildTotalSorting();
  const auto infos = TotalSortInfos();
  PrepareCompareModes(infos);
  try {
    // Missing when Sort had no need of keys, as when the source sorted the records or the list was
    // not sorted again.
    if (!fKeys) fKeys = std::make_unique<TkcSortKeys>(fDataController, infos, fRecordList);
    const int last = levels - 1;
    const TkcCustomDataProvider* provider = fDataController->Provider();
    std::vector<int> open(static_cast<std::size_t>(levels));
    std::vector<int> first(static_cast<std::size_t>(levels));
    int level0 = 0;
    auto openGroup = [&](int ALevel, int APosition) {
      const int pos = fDataGroups->GetCount();
      TkcDataGroupInfo* g = fDataGroups->AddGroup();
      g->GroupLevel = ALevel;
      // The number of the top-level group it lies in, which is that group's row while all groups
      // are collapsed. Renumber runs when all groups are in.
      g->GroupRow = level0;
      // An upper group begins at the next group to be added, its first child. For values (A,x),
      // (A,y), (B,x) the groups are A, x, y, B, x: A spans groups 1 to 2, B group 4, and the three
      // inner ones one list position each.
      g->BeginIndex = ALevel == last ? APosition : pos + 1;
      open[static_cast<std::size_t>(ALevel)] = pos;
      const int record = fRecordList[static_cast<std::size_t>(APosition)];
      first[static_cast<std::size_t>(ALevel)] = record;
      // A record being edited still belongs to the group of posted values.
      g->Value = fDataController->GetSourceValue(provider->PostedValuesRecord(record), fDataGroups->GetField(ALevel));
    };
    auto closeGroup = [&](int ALevel, int ALastPosition) {
      TkcDataGroupInfo* g = fDataGroups->GetItem(open[static_cast<std::size_t>(ALevel)]);
      g->EndIndex = ALevel == last ? ALastPosition : fDataGroups->GetCount() - 1;
    };
    // The first record opens a group at every level, so open and first are filled before the loop
    // reads them.
    for (int l = 0; l < levels; ++l) openGroup(l, 0);
    const int n = static_cast<int>(fRecordList.size());
    constexpr int kAhead = 16;
    const bool prefetch = fKeys->FirstIsInteger();
    for (int p = 1; p < n; ++p) {
      const int r = fRecordList[static_cast<std::size_t>(p)];
      // The key of a record 16 places ahead is requested now, so it is likely in the cache when
      // its turn comes. This affects speed alone.
      if (prefetch && p + kAhead < n) fKeys->PrefetchFirst(fRecordList[static_cast<std::size_t>(p + kAhead)]);
      int differs = -1;
      for (int l = 0; l < levels && differs < 0; ++l)
        if (CompareGroupRecords(r, first[static_cast<std::size_t>(l)], l) != 0) differs = l;
      if (differs < 0) continue;
      if (differs == 0) ++level0;
      // Close every level first: a closing group ends at its last descendant so far.
      for (int l = last; l >= differs; --l) closeGroup(l, p - 1);
      for (int l = differs; l < levels; ++l) openGroup(l, p);
    }
    // The groups still open end with the last record of the list.
    for (int l = last; l >= 0; --l) closeGroup(l, n - 1);
  } catch (...) {
    ResetCompareModes(infos);
    throw;
  }
  ResetCompareModes(infos);
  fDataGroups->Renumber();
}

void TkcCustomDataControllerInfo::FocusTopRowAfterSorting() {
  TkcCustomDataController* c = fDataController;
  if (!c->Options().Contains(dcoFocusTopRowAfterSorting) || c->InNotify()) return;
  if (!(c->SortingChangedMark() || c->GroupingChangedMark() || c->LoadedWhileActivating())) return;
  // Cleared first, as ChangeFocusedRow does nothing when the row number stays the same, and row 0
  // may hold another record after the sort.
  fFocusingInfo->Clear();
  ChangeFocusedRow(0);
  if (fSelection->GetCount() > 0) fSelection->Clear();
}

// ---- Saving and restoring expansion, selection and focus ---------------------------------------

void TkcCustomDataControllerInfo::SaveState() {
  // Bit 1 asks for the expansion to be kept, bit 2 for the selection. Each is set only if a
  // pending change can disturb it.
  std::uint8_t states = 0;
  if (fDataController->Options().Contains(dcoSaveExpanding) && (fChanges & (ciLoad | ciGrouping))) states |= 1;
  if (fSelection->GetCount() > 0 && (fChanges & (ciLoad | ciGrouping | ciSorting | ciExpanding))) states |= 2;
  if (states == fExpandingInfos->SaveStates) return;
  // The groups still standing come from the previous update. If the grouping fields have changed
  // since, their values belong to other fields and nothing is saved.
  bool match = fDataGroups->GetLevelCount() == fGroupingFieldList->GetCount();
  for (int l = 0; match && l < fDataGroups->GetLevelCount(); ++l)
    match = fDataGroups->GetField(l) == fGroupingFieldList->GetItem(l).Field;
  fExpandingInfos->Clear();
  if (states == 0 || !match || fDataController->GetRecordCount() == 0) return;
  for (int l = 0; l < fDataGroups->GetLevelCount(); ++l) fExpandingInfos->AddField(fDataGroups->GetField(l));
  fExpandingInfos->SaveStates = states;
  // The selected group rows, found once.
  std::vector<std::uint8_t> selectedGroups(static_cast<std::size_t>(fDataGroups->GetCount()), 0);
  // A selected group row is an entry of Level -1 with the group's position in RecordValue. These
  // positions lose their meaning with the rebuild, so the group values are saved in their place.
  for (int i = 0; i < fSelection->GetCount(); ++i) {
    const auto& e = fSelection->GetEntry(i);
    if (e.Level == -1 && e.RecordValue >= 0 && e.RecordValue < fDataGroups->GetCount())
      selectedGroups[static_cast<std::size_t>(e.RecordValue)] = 1;
  }
  const int last = fDataGroups->GetLevelCount() - 1;
  const bool alwaysExpanded = IsGroupsAlwaysExpanded();
  int i = 0;
  while (i < fDataGroups->GetCount()) {
    TkcDataGroupInfo* g = fDataGroups->GetItem(i);
    std::uint8_t state = 0;
    // With groups always expanded and nothing selected there is nothing to note: RestoreState
    // opens them all anyway. With a selection the opened groups are noted too, as they form the
    // path to a selected inner group.
    if (g->IsExpanded) state = (fSelection->GetCount() == 0 && alwaysExpanded) ? 0 : 1;
    if ((states & 2) && selectedGroups[static_cast<std::size_t>(i)]) state |= 2;
    if (state != 0) fExpandingInfos->AddItem(g->GroupLevel, g->Value, state);
    // A collapsed group is skipped with its descendants: if the one at 0 ends at 2, the walk goes
    // on at 3. So a saved group has its parents saved before it, which RestoreState needs, and
    // openings hidden inside a collapsed group are not kept.
    if (g->IsExpanded || g->GroupLevel == last)
      ++i;
    else
      i = g->EndIndex + 1;
  }
}

// Turns a position in the record list into a row, or -1 if the record is hidden in a collapsed
// group. With AMakeVisible the groups around it are opened, which shifts the rows below and is
// reported as a change of expansion.
int TkcCustomDataControllerInfo::DataRowOfListPosition(int APosition, bool AMakeVisible) {
  if (APosition < 0) return -1;
  if (!IsGrouped()) return APosition;
  const int pos = fDataGroups->GetLastLevelGroupOf(APosition);
  if (pos < 0) return -1;
  if (AMakeVisible) {
    if (fDataGroups->MakeVisible(pos, true)) ExpandingChanged();
  } else if (!fDataGroups->IsVisible(pos) || !fDataGroups->GetItem(pos)->IsExpanded) {
    return -1;
  }
  TkcDataGroupInfo* g = fDataGroups->GetItem(pos);
  // The data rows follow their group's row. With the group in row 4 and starting at position 10,
  // position 12 is row 4 + 2 + 1 = 7.
  return g->GroupRow + (APosition - g->BeginIndex) + 1;
}

int TkcCustomDataControllerInfo::RowOfSelectionEntry(const TkcDataSelectionEntry& AEntry) {
  if (AEntry.Level == -1)
    return AEntry.RecordValue >= 0 && AEntry.RecordValue < fDataGroups->GetCount()
               ? fDataGroups->GetItem(AEntry.RecordValue)->GroupRow
               : -1;
  // Never opens a group: a selected record in a collapsed one gets -1.
  return DataRowOfListPosition(GetRecordListIndex(AEntry.RecordValue), false);
}

// Works out the selected rows anew after the rows have changed. Entries without a row are dropped
// and the rest sorted by row, since the selection is searched and merged in row order.
void TkcCustomDataControllerInfo::RestoreSelectionRows(bool AGrouped) {
  std::vector<TkcDataSelectionEntry> entries;
  entries.reserve(static_cast<std::size_t>(fSelection->GetCount()));
  for (int i = 0; i < fSelection->GetCount(); ++i) {
    TkcDataSelectionEntry e = fSelection->GetEntry(i);
    e.RowIndex = AGrouped ? RowOfSelectionEntry(e) : GetRecordListIndex(e.RecordValue);
    if (e.RowIndex >= 0) entries.push_back(e);
  }
  std::stable_sort(entries.begin(), entries.end(), [](const TkcDataSelectionEntry& a, const TkcDataSelectionEntry& b) {
    return a.RowIndex < b.RowIndex;
  });
  const int anchor = fSelection->AnchorRowIndex();
  fSelection->ReplaceEntries(std::move(entries));
  // An anchor left on a row that is no longer selected would start the next range from an
  // unrelated place.
  if (anchor != -1 && !fSelection->IsRowSelected(anchor)) fSelection->ClearAnchor();
}

void TkcCustomDataControllerInfo::RestoreState() {
  const bool grouped = IsGrouped();
  if (grouped && IsGroupsAlwaysExpanded()) fDataGroups->SetAllExpanded(true);
  TkcDataExpandingInfos* saved = fExpandingInfos.get();
  if (saved->SaveStates != 0) {
    bool same = saved->GetFieldCount() == fGroupingFieldList->GetCount();
    for (int l = 0; same && l < saved->GetFieldCount(); ++l)
      same = saved->GetField(l) == fGroupingFieldList->GetItem(l).Field;
    if (same) {
      const int depth = fDataGroups->GetLevelCount();
      // Entries of data rows have the number of group levels as their Level and are kept. Group
      // entries are dropped, because their positions refer to the old groups; the saved values
      // bring them back below.
      fSelection->KeepEntries([depth](const TkcDataSelectionEntry& e) { return e.Level == depth; });
      if (grouped) {
        std::vector<TkcDataSelectionEntry> groupEntries;
        if (saved->GetCount() > 0) {
          TkcDataControllerGroupLocateObject locate(fDataController);
          std::vector<Variant> path(static_cast<std::size_t>(depth));
          for (int i = 0; i < saved->GetCount(); ++i) {
            const TkcDataExpandingInfo& info = saved->GetItem(i);
            if (info.Level < 0 || info.Level >= depth) continue;
            // path holds the values from the top level down to this group. Parents are saved
            // before children, so the upper entries are already those of this group's parents when
            // it is looked up.
            path[static_cast<std::size_t>(info.Level)] = info.Value;
            TkcValueDefUnboundReader reader;
            for (int l = 0; l <= info.Level; ++l)
              if (TkcValueDef* column = fDataGroups->GetField(l)->ValueColumn())
                reader.SetValue(column, path[static_cast<std::size_t>(l)]);
            locate.LoadFromReader(&reader);
            locate.SetLevel(info.Level);
            // A group is found by way of a record: one with the group's values is located, its
            // list position looked up, and the group of that level covering the position taken. A
            // group that no longer has records, or whose record is filtered out, is skipped.
            const int record = locate.FindRecordIndex();
            if (record < 0) continue;
            const int pos = fDataGroups->GetGroupPositionByRecordListIndex(GetRecordListIndex(record), info.Level);
            if (pos < 0) continue;
            if ((info.State & 1) && (saved->SaveStates & 1)) fDataGroups->GetItem(pos)->IsExpanded = true;
            if (info.State & 2) groupEntries.push_back({-1, pos, -1});
          }
        }
        // The rows must be renumbered for the new expansion before the selection reads them.
        if ((saved->SaveStates & 1) && !IsGroupsAlwaysExpanded()) fDataGroups->Renumber();
        for (const auto& e : groupEntries) fSelection->InsertEntry(-1, e.RowIndex, e.RecordValue, e.Level);
        RestoreSelectionRows(true);
      } else if ((saved->SaveStates & 2) && !fDataController->IsGridMode()) {
        RestoreSelectionRows(false);
      }
    } else if (saved->SaveStates & 2) {
      fSelection->Clear();
    }
  }
  // Focus: the focused record's row, expanding its groups when needed.
  const int focusedRow = fFocusingInfo->RowIndex;
  const int row = LocateFocusedRow(false);
  // The focus is moved only if the record is no longer in its old row. It is forced, as the record
  // itself stays focused and CanFocusRecord has nothing to refuse.
  if (row != focusedRow) {
    const bool outOfRange = focusedRow < 0 || focusedRow >= GetRowCount();
    if (outOfRange || GetRowInfo(focusedRow).RecordIndex != fFocusingInfo->RecordIndex) ChangeFocusedRow(row, true);
  }
  if ((fChanges & ciFocusedRow) && fPrevFocusingInfo->RowIndex >= GetRowCount()) fPrevFocusingInfo->RowIndex = -1;
  if (fDataController->RefocusMark() && fFocusingInfo->RowIndex < 0 && !fDataController->GetNewItemRowFocused()) {
    fDataController->SetRefocusMark(false);
    if (fDataController->Provider()->LocateCount() == 0) ChangeFocusedRow(0);
  }
  fDataController->CheckBookmark(-1);
}

// Translates the change set into the flags the controller passes on. Several internal changes can
// share one flag: loading, grouping and expanding all mean that the rows changed.
void TkcCustomDataControllerInfo::Notify() {
  std::uint16_t flags = 0;
  if (fChanges & (ciSorting | ciView)) flags |= dccLayout;
  if (fChanges & (ciLoad | ciGrouping | ciExpanding)) flags |= dccData;
  if (fChanges & (ciFocusedRow | ciResetFocus | ciFocusedRecord)) flags |= dccFocus;
  if (fChanges & ciSelection) flags |= dccSelection;
  if (fChanges & ciSummary) flags |= dccSummary;
  if (fDataController->SortingChangedMark()) flags |= dccSorting;
  if (fDataController->GroupingChangedMark()) flags |= dccGrouping;
  // The set and the marks are cleared before the changes are handed on, after both have been read,
  // so that whatever a listener changes starts a new set and is not wiped out.
  fChanges = 0;
  fDataController->ClearRowEngineMarks();
  fDataController->AddChanges(flags);
}

// Drops selection entries whose record index lies past the end after records have gone. With no
// records left the anchor goes as well.
void TkcCustomDataControllerInfo::ValidateSelection() {
  if (fSelection->GetCount() == 0) return;
  const int count = fDataController->GetRecordCount();
  if (count == 0) {
    fSelection->ClearWithAnchor();
    return;
  }
  if (fDataController->DeletingSelection()) return;
  // Grid mode selects records beyond the rows: its selection checks its own bookmarks.
  if (fDataController->IsKeyBased() || fDataController->IsGridMode()) return;
  fSelection->KeepEntries([count](const TkcDataSelectionEntry& e) { return e.RecordValue < count; });
}

// ---- Rows and records -------------------------------------------------------------------------

void TkcCustomDataControllerInfo::CheckRowIndex(int ARowIndex) {
  if (ARowIndex < 0 || ARowIndex >= GetRowCount()) throw EkcInvalidDataControllerOperation(kcRowIndexError);
}

int TkcCustomDataControllerInfo::GetRowCount() const {
  return IsGrouped() ? fDataGroups->GetRowCount() : static_cast<int>(fRecordList.size());
}

TkcRowInfo TkcCustomDataControllerInfo::GetRowInfo(int ARowIndex) {
  CheckRowIndex(ARowIndex);
  TkcRowInfo info;
  if (IsGrouped())
    info = fDataGroups->GetRowInfo(ARowIndex);
  else
    info.RecordListIndex = ARowIndex;
  info.RecordIndex = info.RecordListIndex >= 0 && info.RecordListIndex < GetRecordListCount()
                         ? fRecordList[static_cast<std::size_t>(info.RecordListIndex)]
                         : -1;
  return info;
}

int TkcCustomDataControllerInfo::GetRowIndexByRecordIndex(int ARecordIndex, bool AMakeVisible) {
  const int pos = GetRecordListIndex(ARecordIndex);
  if (pos < 0) return -1;
  if (!IsGrouped()) return pos;
  // The expansion flag may have been set earlier by someone else. An update is run only if this
  // very call opened a group, and the row is then looked up again, since the update can change the
  // rows.
  const bool before = fExpanding;
  int row = DataRowOfListPosition(pos, AMakeVisible);
  if (AMakeVisible && fExpanding && !before) {
    CheckUpdate();
    row = DataRowOfListPosition(GetRecordListIndex(ARecordIndex), false);
  }
  return row;
}

// The row to go to when ARowIndex goes away. Ungrouped it is the next row, or the previous one
// from the last: of 5 rows, 2 gives 3 and 4 gives 3, and a single row gives -1. Grouped, a
// neighbour of the same level is preferred, the one after before the one before.
int TkcCustomDataControllerInfo::GetNearestRowIndex(int ARowIndex) {
  CheckRowIndex(ARowIndex);
  const int count = GetRowCount();
  if (!IsGrouped()) {
    if (count == 1) return -1;
    return ARowIndex < count - 1 ? ARowIndex + 1 : ARowIndex - 1;
  }
  const int level = GetRowInfo(ARowIndex).Level;
  if (ARowIndex + 1 < count && GetRowInfo(ARowIndex + 1).Level == level) return ARowIndex + 1;
  if (ARowIndex > 0 && GetRowInfo(ARowIndex - 1).Level == level) return ARowIndex - 1;
  if (count == 1) return ARowIndex;
  if (ARowIndex + 1 >= count) return ARowIndex - 1;
  return ARowIndex + 1;
}

// ---- Focus ------------------------------------------------------------------------------------

int TkcCustomDataControllerInfo::GetFocusedRecordIndex() const {
  const int row = fFocusingInfo->RowIndex;
  if (row < 0 || row >= GetRowCount()) return -1;
  return const_cast<TkcCustomDataControllerInfo*>(this)->GetRowInfo(row).RecordIndex;
}

bool TkcCustomDataControllerInfo::CanFocusedRowChanging(int ARowIndex) {
  // Raised while the controller is asked, and lowered on both ways out.
  fInCanFocusedRowChanging = true;
  try {
    const int record = ARowIndex >= 0 && ARowIndex < GetRowCount() ? GetRowInfo(ARowIndex).RecordIndex : -1;
    bool result = fDataController->CanFocusRecord(record);
    fInCanFocusedRowChanging = false;
    return result;
  } catch (...) {
    fInCanFocusedRowChanging = false;
    throw;
  }
}

void TkcCustomDataControllerInfo::ChangeFocusedRow(int ARowIndex, bool AForce) {
  // With no rows the upper bound is -1 too, which means no focus.
  ARowIndex = std::clamp(ARowIndex, -1, GetRowCount() - 1);
  if (ARowIndex == fFocusingInfo->RowIndex) return;
  fFocusing = true;
  // The previous focus is noted once per update. Several moves within one bracket are compared
  // with where the focus stood before the first, so going there and back counts as no change.
  if (!(fChanges & ciFocusedRow)) fPrevFocusingInfo->Assign(*fFocusingInfo);
  bool allowed = false;
  std::exception_ptr failure;
  try {
    // AForce skips the question whether the focus may move. The engine uses it when the row of the
    // same focused record has changed.
    allowed = AForce || CanFocusedRowChanging(ARowIndex);
    if (allowed) {
      fDataController->FocusedRowChanging(ARowIndex);
      fFocusingInfo->RowIndex = ARowIndex;
    }
  } catch (...) {
    // Held back so that the focus is put in order first. A handler may have changed the rows
    // before it failed, so the count is taken again and the indexes checked against it.
    failure = std::current_exception();
  }
  const int count = GetRowCount();
  if (fFocusingInfo->RowIndex >= count) fFocusingInfo->RowIndex = -1;
  if (fPrevFocusingInfo->RowIndex >= count) fPrevFocusingInfo->RowIndex = -1;
  if (fPrevFocusingInfo->RowIndex >= 0 || allowed) {
    fFocusingInfo->UpdateFromRow();
    // If the row does not show the record the focusing info names, the row follows the record.
    // Collapsed groups are left closed, so the focus can land on an enclosing group.
    if (fFocusingInfo->RowIndex >= 0 && GetRowInfo(fFocusingInfo->RowIndex).RecordIndex != fFocusingInfo->RecordIndex) {
      fFocusingInfo->RowIndex = std::min(LocateFocusedRow(true), count - 1);
    }
  }
  if (!fFocusingInfo->IsEqual(*fPrevFocusingInfo)) {
    fChanges |= ciFocusedRow | ciFocusedRecord;
    if (fDataController->IsSelectionByFocus() && fDataController->Summary()->CountsSelection()) fChanges |= ciSummary;
    fDataController->ResetNewItemRowFocused();
    fDataController->FocusedRecordChanged();
    fDataController->SetFocusedSelected(true);
  }
  fFocusing = false;
  // Raised before CheckUpdate: the changes noted so far stay in the set and go out with the next
  // update.
  if (failure) std::rethrow_exception(failure);
  CheckUpdate();
}

void TkcCustomDataControllerInfo::FocusRowAfterClear(int ARowIndex) {
  // Without the clearing, an unchanged row number would count as no move, although another record
  // may now be in that row.
  fFocusingInfo->Clear();
  ChangeFocusedRow(ARowIndex);
}

void TkcCustomDataControllerInfo::ChangeFocusedRowInOwnerUpdate(int ARowIndex) {
  kcBracket([this] { fDataController->BeginOwnerUpdate(); }, [&] { ChangeFocusedRow(ARowIndex); },
            [this] { fDataController->EndOwnerUpdate(); });
}

// The row of the focused record, or -1 if it is not listed. A group row shows the first record of
// its group, so the saved Level tells whether the group row or the data row had the focus. With
// AKeepCollapsed no group is opened and a hidden record gives way to its enclosing group.
int TkcCustomDataControllerInfo::LocateFocusedRow(bool AKeepCollapsed) {
  const int record = fFocusingInfo->RecordIndex;
  const int pos = GetRecordListIndex(record);
  if (record < 0 || pos < 0) return -1;
  if (!IsGrouped()) return pos;
  const int groupPos = fDataGroups->GetLastLevelGroupOf(pos);
  if (groupPos < 0) return -1;
  TkcDataGroupInfo* group = fDataGroups->GetItem(groupPos);
  const int levels = fDataGroups->GetLevelCount();
  int level = fFocusingInfo->Level;
  if (!AKeepCollapsed) {
    const bool firstInGroup = pos == group->BeginIndex;
    if (firstInGroup && level >= 0 && level < levels) {
      int p = groupPos;
      // Climbs from the innermost group to the level that had the focus, but only while each group
      // is the first of its parent: otherwise the upper group begins with another record and its
      // row would not be that of the focused one. The data row is used then.
      while (fDataGroups->GetLevel(p) > level) {
        const int parent = fDataGroups->GetParentPosition(p);
        if (parent < 0 || fDataGroups->GetItem(parent)->BeginIndex != p) break;
        p = parent;
      }
      if (fDataGroups->GetLevel(p) == level) {
        if (fDataGroups->MakeVisible(p, false)) ExpandingChanged();
        return fDataGroups->GetItem(p)->GroupRow;
      }
    }
    if (firstInGroup && level == -1) {
      if (fDataGroups->MakeVisible(groupPos, false)) ExpandingChanged();
      return group->GroupRow;
    }
    return DataRowOfListPosition(pos, true);
  }
  // A data row that is still in view is kept. If its group is closed, the search goes on from the
  // innermost group level.
  if (level >= levels) {
    if (fDataGroups->IsVisible(groupPos) && group->IsExpanded) return DataRowOfListPosition(pos, false);
    level = levels - 1;
  }
  // Without a level to climb to, the innermost group row is taken if it can be seen.
  if (level < 0) return fDataGroups->IsVisible(groupPos) ? group->GroupRow : -1;
  int p = groupPos;
  while (p >= 0 && fDataGroups->GetLevel(p) > level) p = fDataGroups->GetParentPosition(p);
  return p >= 0 ? fDataGroups->GetItem(p)->GroupRow : -1;
}

void TkcCustomDataControllerInfo::RefocusAfterCollapse() {
  const int row = LocateFocusedRow(true);
  if (row == fFocusingInfo->RowIndex) return;
  // With smart refresh the focus is cleared first, so the move counts even where the row number
  // alone would not show it.
  if (fDataController->IsSmartRefresh())
    FocusRowAfterClear(row);
  else
    ChangeFocusedRow(row);
}

void TkcCustomDataControllerInfo::FocusFirstRowIfNone() {
  if (fFocusingInfo->RowIndex >= 0 || fDataController->GetNewItemRowFocused()) return;
  fDataController->SetRefocusMark(false);
  if (fDataController->Provider()->LocateCount() == 0) ChangeFocusedRow(0);
}

// ---- Expansion --------------------------------------------------------------------------------

void TkcCustomDataControllerInfo::ChangeExpanding(int ARowIndex, bool AExpanded, bool ARecursive) {
  CheckRowIndex(ARowIndex);
  if (!IsGrouped() || IsGroupsAlwaysExpanded()) return;
  // An edit in a row about to disappear is finished while the row still exists.
  if (!AExpanded && fFocusingInfo->RowIndex >= 0 &&
      fDataController->Groups()->IsRowInGroup(fFocusingInfo->RowIndex, ARowIndex))
    fDataController->FinishEditing();
  fDataGroups->SetExpanded(ARowIndex, AExpanded, ARecursive);
  ExpandingChanged();
  // The bracket joins the new expansion and the move of the focus into one update; EndUpdate runs
  // it even if the focus did not move.
  kcBracket([this] { BeginUpdate(); },
            [&] {
              if (!AExpanded) RefocusAfterCollapse();
            },
            [this] { EndUpdate(); });
}

void TkcCustomDataControllerInfo::CollapseAll() {
  if (!IsGrouped() || IsGroupsAlwaysExpanded()) return;
  fDataGroups->SetAllExpanded(false);
  ExpandingChanged();
  kcBracket([this] { BeginUpdate(); }, [this] { RefocusAfterCollapse(); }, [this] { EndUpdate(); });
}

void TkcCustomDataControllerInfo::ExpandAll() {
  if (!IsGrouped() || IsGroupsAlwaysExpanded()) return;
  fDataGroups->SetAllExpanded(true);
  ExpandingChanged();
  CheckUpdate();
}

// ---- Selection --------------------------------------------------------------------------------

void TkcCustomDataControllerInfo::ChangeRowSelection(int ARowIndex, bool ASelect) {
  CheckRowIndex(ARowIndex);
  int position = 0;
  // FindByRowIndex also gives the place where a missing row belongs, and Add uses it to keep the
  // entries in row order.
  const bool selected = fSelection->FindByRowIndex(ARowIndex, position);
  if (selected && !ASelect) {
    fSelection->Delete(position);
  } else if (!selected && ASelect && fDataController->CanSelectRow(ARowIndex)) {
    TkcRowInfo info = GetRowInfo(ARowIndex);
    // Rows at a level below the number of group levels are group rows. They are kept by group
    // position with Level -1, data rows by record index with their own level.
    const bool group = info.Level < fDataGroups->GetLevelCount();
    if (group)
      fSelection->Add(position, ARowIndex, fDataGroups->GetRowGroupPosition(ARowIndex), -1);
    else
      fSelection->Add(position, ARowIndex, info.RecordIndex, info.Level);
  }
  CheckUpdate();
}

// Adds a range by merging it with the entries already selected, both in row order, instead of
// inserting row by row. With 2, 5 and 9 selected, the range 4 to 6 gives 2, 4, 5, 6, 9. The ends
// may come in either order.
void TkcCustomDataControllerInfo::SelectRowRange(int AFromRow, int AToRow) {
  if (AFromRow > AToRow) std::swap(AFromRow, AToRow);
  CheckRowIndex(AFromRow);
  CheckRowIndex(AToRow);
  std::vector<TkcDataSelectionEntry> merged;
  merged.reserve(static_cast<std::size_t>(fSelection->GetCount() + (AToRow - AFromRow + 1)));
  int i = 0;
  const int count = fSelection->GetCount();
  bool added = false;
  const bool grouped = IsGrouped();
  const int levels = fDataGroups->GetLevelCount();
  while (i < count && fSelection->GetEntry(i).RowIndex < AFromRow) merged.push_back(fSelection->GetEntry(i++));
  for (int row = AFromRow; row <= AToRow; ++row) {
    if (i < count && fSelection->GetEntry(i).RowIndex == row) {
      merged.push_back(fSelection->GetEntry(i++));
      continue;
    }
    // A row that may not be selected is passed over and does not stop the range.
    if (!fDataController->CanSelectRow(row)) continue;
    if (!grouped) {
      merged.push_back({0, fRecordList[static_cast<std::size_t>(row)], row});
    } else {
      TkcRowInfo info = GetRowInfo(row);
      if (info.Level < levels)
        merged.push_back({-1, fDataGroups->GetRowGroupPosition(row), row});
      else
        merged.push_back({info.Level, info.RecordIndex, row});
    }
    added = true;
  }
  while (i < count) merged.push_back(fSelection->GetEntry(i++));
  // Replaced in one go, and left alone when every row of the range was selected already or
  // refused.
  if (added) fSelection->ReplaceEntries(std::move(merged));
  CheckUpdate();
}

void TkcCustomDataControllerInfo::ClearSelection() {
  if (fSelection->GetCount() > 0) fSelection->Clear();
  CheckUpdate();
}

bool TkcCustomDataControllerInfo::IsRowSelected(int ARowIndex) {
  CheckRowIndex(ARowIndex);
  return fSelection->IsRowSelected(ARowIndex);
}

void TkcCustomDataControllerInfo::UpdateSelectionRows() {
  // Keeps each entry and renews only its row; those hidden by a collapsed group get -1 and receive
  // a row again once the group is opened.
  for (int i = 0; i < fSelection->GetCount(); ++i)
    fSelection->SetEntryRowIndex(i, RowOfSelectionEntry(fSelection->GetEntry(i)));
}

// ---- Sorting and grouping ---------------------------------------------------------------------

void TkcCustomDataControllerInfo::ChangeFieldSorting(TkcCustomDataField* AField, TkcDataSortOrder AOrder) {
  fSortingFieldList->SetFieldSortOrder(AField, AOrder);
  // A field can be in both lists. The grouping list takes over the order, or the groups would
  // still run the old way.
  fGroupingFieldList->SyncOrders(fSortingFieldList.get());
  CheckUpdate();
}

void TkcCustomDataControllerInfo::ChangeSortIndex(TkcCustomDataField* AField, int AIndex) {
  const int current = fSortingFieldList->Find(AField);
  if (current < 0) return;
  // An index out of range means the first or the last place. The list has at least one entry here,
  // as the field was found in it.
  AIndex = std::clamp(AIndex, 0, fSortingFieldList->GetCount() - 1);
  if (AIndex != current) {
    fSortingFieldList->Move(current, AIndex);
    // An edit in progress is posted before the update sorts the rows by the new order.
    fDataController->PostIfEditing();
    fDataController->MarkSortingChanged();
  }
  CheckUpdate();
}

void TkcCustomDataControllerInfo::ClearSorting(bool AKeepGrouped) {
  const int before = fSortingFieldList->GetCount();
  if (AKeepGrouped) {
    // From the end, so that a deletion does not shift the entries still to be looked at.
    for (int i = fSortingFieldList->GetCount() - 1; i >= 0; --i)
      if (fGroupingFieldList->Find(fSortingFieldList->GetItem(i).Field) < 0) fSortingFieldList->Delete(i);
  } else {
    fSortingFieldList->Clear();
    // Grouped fields keep sorting the rows even without a sorting entry, so their order is set
    // back to ascending.
    for (int i = 0; i < fGroupingFieldList->GetCount(); ++i) fGroupingFieldList->SetEntryOrder(i, soAscending);
  }
  if (fSortingFieldList->GetCount() != before) {
    fDataController->PostIfEditing();
    fDataController->MarkSortingChanged();
  }
  CheckUpdate();
}

void TkcCustomDataControllerInfo::ChangeFieldGrouping(TkcCustomDataField* AField, int AGroupIndex) {
  fGroupingFieldList->SetFieldGroupIndex(AField, AGroupIndex);
  fGroupingFieldList->SyncOrders(fSortingFieldList.get());
  CheckUpdate();
}

void TkcCustomDataControllerInfo::ClearGrouping() {
  fGroupingFieldList->Clear();
  CheckUpdate();
}

void TkcCustomDataControllerInfo::RemoveField(TkcCustomDataField* AField) {
  fSortingFieldList->Remove(AField);
  // Asked before the field is removed, while Find can still tell that it was grouped. The groups
  // are about to change, and the selected group positions with them.
  if (fGroupingFieldList->Find(AField) >= 0) fSelection->ClearWithAnchor();
  fGroupingFieldList->Remove(AField);
  fGroupingFieldList->SyncOrders(fSortingFieldList.get());
  fExpandingInfos->ClearIfListed(AField);
  CheckUpdate();
}

void TkcCustomDataControllerInfo::FieldChanged(TkcCustomDataField* AField) {
  fChanges |= ciView;
  fSortingFieldList->NotifyIfListed(AField);
  fGroupingFieldList->NotifyIfListed(AField);
  if (fGroupingFieldList->Find(AField) >= 0) fSelection->ClearWithAnchor();
  // Values saved for this field may no longer match what it now yields, so they are not used to
  // reopen groups.
  fExpandingInfos->ClearIfListed(AField);
  CheckUpdate();
}
