// The data controller core: owned objects, options, update locks, change merging and
// notifications, items, records and values, loading, comparison, sorting and filtering API,
// rows, focus, selection and editing through the provider.

#include "data/kcCustomData.h"

#include "data/kcDataSummary.h"
#include "data/kcValueKeys.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <unordered_set>

// Bit i of the result stands for the option with ordinal i, so the options with ordinals 0 and 2
// give 1 + 4 = 5. The loop ends at dcoInsertOnNewItemRowFocusing; an option declared after that
// one would be left out unless the bound moves too.
int DataControllerOptionsValue(TkcDataControllerOptions AOptions) {
  int value = 0;
  for (int i = 0; i <= static_cast<int>(dcoInsertOnNewItemRowFocusing); ++i)
    if (AOptions.Contains(static_cast<TkcDataControllerOption>(i))) value |= 1 << i;
  return value;
}

// ---- Search ---------------------------------------------------------------------------------------

void TkcDataControllerSearch::Cancel() {
  // SendChanges cancels the search when the focus moves. FocusFound holds the lock around its own
  // move, since otherwise a search would end itself by going to the record it has found. The
  // search field survives a cancel; the flag and the text do not.
  if (fLocked || !fDataController->Searching()) return;
  fDataController->SetSearchState(fDataController->SearchField(), false, String());
  fDataController->AddChanges(dccSearch);
}

// -1 without a search field, and also for a hidden field, because GetItemIndexOfField knows
// visible items alone.
int TkcDataControllerSearch::GetItemIndex() const {
  return fDataController->SearchField() ? fDataController->GetItemIndexOfField(fDataController->SearchField()) : -1;
}

bool TkcDataControllerSearch::GetSearching() const { return fDataController->Searching(); }
String TkcDataControllerSearch::GetSearchText() const { return fDataController->SearchText(); }

// AFrom, ATo and the result are positions in the filtered record list, not record indexes. ATo of
// -1 means the last position going forward and position 0 going backward. The result is the first
// match in walking order, or -1.
int TkcDataControllerSearch::FindFrom(int AFrom, int ATo, const String& AText, bool AForward) {
  const int count = fDataController->GetFilteredRecordCount();
  if (ATo == -1) ATo = AForward ? count - 1 : 0;
  const int item = GetItemIndex();
  for (int p = AFrom; AForward ? p <= ATo : p >= ATo; p += AForward ? 1 : -1) {
    // A position outside the list ends the walk instead of being skipped, so a start before the
    // list finds nothing going forward even though later steps would enter it.
    if (p < 0 || p >= count) break;
    const int record = fDataController->GetFilteredRecordIndex(p);
    if (MatchTextCaseInsensitive(fDataController->GetSearchDisplayText(record, item), AText, true)) return p;
  }
  return -1;
}

// APosition must be a position FindFrom returned. The lock is released on an exception as well, or
// later focus changes could no longer cancel the search.
void TkcDataControllerSearch::FocusFound(int APosition) {
  Lock();
  try {
    fDataController->FocusRecord(fDataController->GetFilteredRecordIndex(APosition));
    fDataController->ResetSelectionToFocused();
  } catch (...) {
    Unlock();
    throw;
  }
  Unlock();
}

// Looks for AText from the focused record onward, then wraps to the records before it. Success
// makes AText the current search; an empty text or an empty list gives false with nothing changed.
bool TkcDataControllerSearch::Locate(int AItemIndex, const String& AText) {
  if (AText.empty() || fDataController->GetFilteredRecordCount() == 0) return false;
  TkcCustomDataField* field = fDataController->GetItemField(AItemIndex);
  // FindFrom takes its item from the search field, so the field has to be set before the walk. The
  // searching flag and the text keep their values until something is found.
  fDataController->SetSearchState(field, fDataController->Searching(), fDataController->SearchText());
  bool found;
  if (fDataController->IsGridMode()) {
    found = fDataController->FindInSource(AText, true, false);
  } else {
    const int focused = fDataController->GetFocusedRecordIndex();
    // The focused record itself is tried first. With the focus at position 5 of 8, positions 5 to
    // 7 are walked and then 0 to 4. A focused record that is not in the filtered list gives a
    // negative position, which max turns into 0.
    const int start =
        focused >= 0 ? std::max(fDataController->DataControllerInfo()->GetRecordListIndex(focused), 0) : 0;
    int p = FindFrom(start, -1, AText, true);
    if (p < 0 && start > 0) p = FindFrom(0, start - 1, AText, true);
    found = p >= 0;
    if (found) FocusFound(p);
  }
  if (found) {
    // Written once the focus has moved, so a cancel that comes with the move cannot wipe the new
    // search.
    fDataController->SetSearchState(field, true, AText);
    fDataController->AddChanges(dccSearch);
    fDataController->SelectFocusedRow();
  }
  return found;
}

// Repeats the current search from the neighbour of the focused record and does not wrap. From
// position 7 of 8 going forward the start would be 8, outside the list, so the answer is false.
bool TkcDataControllerSearch::LocateNext(bool AForward) {
  if (!fDataController->Searching() || fDataController->SearchText().empty() || !fDataController->SearchField() ||
      fDataController->GetFilteredRecordCount() == 0)
    return false;
  bool found;
  if (fDataController->IsGridMode()) {
    found = fDataController->FindInSource(fDataController->SearchText(), AForward, true);
  } else {
    const int focused = fDataController->GetFocusedRecordIndex();
    if (focused < 0) return false;
    int start = fDataController->DataControllerInfo()->GetRecordListIndex(focused) + (AForward ? 1 : -1);
    if (start < 0 || start >= fDataController->GetFilteredRecordCount()) return false;
    const int p = FindFrom(start, -1, fDataController->SearchText(), AForward);
    found = p >= 0;
    if (found) FocusFound(p);
  }
  if (found) fDataController->SelectFocusedRow();
  return found;
}

// ---- Filter bound to the controller ----------------------------------------------------------------

TkcCustomDataField* TkcDataFilterCriteriaItem::Field() const {
  // The criteria turn every item link into the controller's field (or nil) before a condition
  // is made, and a filter pass asks for it once per record: no dynamic cast here.
  return static_cast<TkcCustomDataField*>(ItemLink());
}

// The controller is remembered on first use, because a filter pass calls this once per record. A
// condition whose link is gone yields Null rather than failing.
Variant TkcDataFilterCriteriaItem::GetDataValue(int ARecordIndex) {
  TkcCustomDataField* field = Field();
  if (!field) return Null();
  if (!fDataController) fDataController = static_cast<TkcDataFilterCriteria*>(GetCriteria())->DataController();
  return fDataController->GetFilterFieldValue(ARecordIndex, field);
}

String TkcDataFilterCriteriaItem::GetFieldCaption() {
  TkcCustomDataField* field = Field();
  if (!field || !field->ItemObject()) return String();
  return static_cast<TkcDataFilterCriteria*>(GetCriteria())
      ->DataController()
      ->GetFilterItemFieldCaption(field->ItemObject());
}

String TkcDataFilterCriteriaItem::GetFieldName() {
  TkcCustomDataField* field = Field();
  if (!field || !field->ItemObject()) return String();
  return static_cast<TkcDataFilterCriteria*>(GetCriteria())
      ->DataController()
      ->GetFilterItemFieldName(field->ItemObject());
}

// The link stored inside is the controller's field, but callers get the item object behind it.
// Compare with FieldOf, which turns items back into fields.
TObject* TkcDataFilterCriteriaItem::GetItemLink() {
  TkcCustomDataField* field = Field();
  return field ? field->ItemObject() : nullptr;
}

TkcDataFilterCriteria::TkcDataFilterCriteria(TkcCustomDataController* AController) : fDataController(AController) {}

// The flag goes up first: DoChanged returns at once while it is set, and the controller's
// FieldRemoved leaves a filter in this state alone. FilterList() can be null here when the
// controller is itself being destroyed.
TkcDataFilterCriteria::~TkcDataFilterCriteria() {
  fDestroying = true;
  if (fDataController && fDataController->FilterList()) fDataController->FilterList()->Remove(this);
  fActive = false;
}

void TkcDataFilterCriteria::Assign(TPersistent* Source) {
  if (auto* s = dynamic_cast<TkcDataFilterCriteria*>(Source)) {
    // Conditions and the active flag are taken over inside one update, so the rows need not be
    // filtered in between with new conditions and the old flag.
    kcBracket([this] { BeginUpdate(); },
              [&] {
                TkcFilterCriteria::Assign(Source);
                SetActive(s->Active());
              },
              [this] { EndUpdate(); });
    return;
  }
  TkcFilterCriteria::Assign(Source);
}

// Goes from a field to its item's ID; GetItemLinkByID goes the other way, through the item to the
// field. A link that is not a field gives -1.
int TkcDataFilterCriteria::GetIDByItemLink(TObject* AItemLink) {
  auto* field = dynamic_cast<TkcCustomDataField*>(AItemLink);
  return field ? fDataController->GetItemID(field->ItemObject()) : -1;
}

TObject* TkcDataFilterCriteria::GetItemLinkByID(int AID) {
  TObject* item = fDataController->FindItemByID(AID);
  return item ? fDataController->GetFieldByItem(item) : nullptr;
}

// Callers may pass an item or a field. AddItem and FindItemByItemLink both come through here, so
// stored links and searched links are compared field with field.
TObject* TkcDataFilterCriteria::FieldOf(TObject* AItemLink) {
  if (!AItemLink || dynamic_cast<TkcCustomDataField*>(AItemLink)) return AItemLink;
  return fDataController->GetFieldByItem(AItemLink);
}

TkcFilterCriteriaItem* TkcDataFilterCriteria::AddItem(TkcFilterCriteriaItemList* AParent, TObject* AItemLink,
                                                      TkcFilterOperatorKind AOperatorKind, const Variant& AValue,
                                                      const String& ADisplayValue) {
  return TkcFilterCriteria::AddItem(AParent, FieldOf(AItemLink), AOperatorKind, AValue, ADisplayValue);
}

TkcFilterCriteriaItem* TkcDataFilterCriteria::FindItemByItemLink(TObject* AItemLink) {
  return TkcFilterCriteria::FindItemByItemLink(FieldOf(AItemLink));
}

TkcFilterValueListClass TkcDataFilterCriteria::GetValueListClass() { return TkcDataFilterValueList::StaticClass(); }

TkcDataFilterValueList* TkcDataFilterCriteria::CreateValueList() {
  return static_cast<TkcDataFilterValueList*>(GetValueListClass().Create(this));
}

void TkcDataFilterCriteria::AssignEvents(TPersistent* Source) {
  TkcFilterCriteria::AssignEvents(Source);
  if (auto* s = dynamic_cast<TkcDataFilterCriteria*>(Source)) OnGetValueList = s->OnGetValueList;
}

void TkcDataFilterCriteria::DefineProperties(TFiler* Filer) {
  TkcFilterCriteria::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      "Criteria", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); }, HasData());
}

namespace {

// The first 16 bytes of a text from APos on as two big-endian numbers, zero-padded: two texts
// whose heads differ are ordered as their heads are (a shorter text's padding is never above the
// other's byte), so most compares of a sort need not read the texts.
std::uint64_t TextHead(std::string_view AText, std::size_t APos) {
  unsigned char bytes[8] = {};
  // "AB" at APos 0 gives the bytes 41 42 and six zeros. A position at or past the end gives 0, and
  // the size test also keeps the subtraction from wrapping.
  if (APos < AText.size()) std::memcpy(bytes, AText.data() + APos, std::min<std::size_t>(8, AText.size() - APos));
  std::uint64_t v = 0;
  for (unsigned char b : bytes) v = v << 8 | b;
  return v;
}

}  // namespace

// The short cuts append values that are already in order. That needs a list with no value in it
// yet, which is what FirstValueIndex() == GetCount() tests, and an order by stored value instead
// of display text.
bool TkcDataFilterValueList::CanListStoredValues(TkcCustomDataField* AField) {
  auto* criteria = static_cast<TkcDataFilterCriteria*>(Criteria());
  return kcFastPathsAllowed() && criteria->DataController()->IsFilterValueStored(AField) && !SortByDisplayText() &&
         !criteria->Options().Contains(fcoCaseInsensitive) && !criteria->Options().Contains(fcoSoftNull) &&
         MRUSeparatorIndex() < 0 && FirstValueIndex() == GetCount();
}

// Ordered by the stored bytes, as the list orders byte strings.
bool TkcDataFilterValueList::CanListStoredTexts(TkcCustomDataField* AField) {
  return CanListStoredValues(AField) && AField->ValueColumn()->ValueTypeClass() == TkcStringValueType::Class();
}

namespace {

// The distinct keys AForEach visits (APresent of them, none below ALow, each less than 2^ABits
// above it), sorted: their distances from ALow as TKey, radix-sorted.
template <class TKey, class TForEach>
std::vector<std::int64_t> SortedDistinctKeys(const TForEach& AForEach, std::size_t APresent, std::uint64_t ALow,
                                             int ABits) {
  // Keys 1000, 1003, 1000 with ALow 1000 become 0, 3, 0, sort to 0, 0, 3 and come out as 1000 and
  // 1003. TKey must have room for ABits, or the cast would fold different keys into one.
  std::vector<TKey> keys;
  keys.reserve(APresent);
  AForEach([&](std::uint64_t AKey, int) { keys.push_back(static_cast<TKey>(AKey - ALow)); });
  kcRadixSort(keys, ABits);
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::vector<std::int64_t> numbers(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) numbers[i] = static_cast<std::int64_t>(keys[i] + ALow);
  return numbers;
}

// Sorts (key, record) entries by key, then record: each key's distance from ALow and its record
// packed into one number and radix-sorted when they fit in 64 bits, else compared.
template <class TEntry>
void SortKeyEntries(std::vector<TEntry>& AEntries, std::uint64_t ALow, std::uint64_t AHigh, int ARecordCount) {
  if (AEntries.empty()) return;
  // Bits needed for the highest record index: 1000 records give 999, which takes 10 bits. With
  // keys at most 500 apart (9 bits) an entry fits in 19.
  const int recordBits = std::bit_width(static_cast<std::uint32_t>(std::max(ARecordCount - 1, 0)));
  const int bits = recordBits + std::bit_width(AHigh - ALow);
  if (bits > 64) {
    std::sort(AEntries.begin(), AEntries.end(), [](const TEntry& a, const TEntry& b) {
      return a.Key < b.Key || (a.Key == b.Key && a.Record < b.Record);
    });
    return;
  }
  std::vector<std::uint64_t> packed;
  packed.reserve(AEntries.size());
  // The key's distance sits above the record, so ordering the numbers orders by key first and
  // record second. A distance of 7 and record 3 with 10 record bits give 7 * 1024 + 3 = 7171.
  for (const TEntry& e : AEntries) packed.push_back((e.Key - ALow) << recordBits | static_cast<std::uint64_t>(e.Record));
  kcRadixSort(packed, bits);
  const std::uint64_t recordMask = (std::uint64_t{1} << recordBits) - 1;
  for (std::size_t i = 0; i < packed.size(); ++i)
    AEntries[i] = {(packed[i] >> recordBits) + ALow, static_cast<int>(packed[i] & recordMask)};
}

}  // namespace

// Values whose type orders them by their keys (integers, Boolean, currency, float, date-time, BCD).
bool TkcDataFilterValueList::CanListStoredKeys(TkcCustomDataField* AField) {
  return CanListStoredValues(AField) && TkcValueKeys(AField->ValueColumn()->ValueTypeClass()).Valid();
}

// Lists the distinct values by their numeric keys. False is returned before anything has been
// appended, so Load can go on with the general path; ABlanks may already have been set by then.
bool TkcDataFilterValueList::LoadStoredKeys(TkcCustomDataField* AField, int AItemIndex, bool& ABlanks) {
  if (!CanListStoredKeys(AField)) return false;
  auto* criteria = static_cast<TkcDataFilterCriteria*>(Criteria());
  TkcCustomDataController* c = criteria->DataController();
  const TkcValueDef* column = AField->ValueColumn();
  const TkcValueTypeClass type = column->ValueTypeClass();
  TkcValueKeys keys(type);
  const int count = c->GetRecordCount();
  const int maxCount = criteria->MaxValueListCount();
  // A maximum of 0 means no limit. Otherwise entries already in the list count: with a maximum of
  // 100 and 2 entries there is room for 98. A list that is already full gives 0, not a wrapped
  // number.
  const std::size_t room =
      maxCount == 0 ? SIZE_MAX : static_cast<std::size_t>(std::max(0, maxCount - GetCount()));
  const TkcDataStorage::TRecordBuffers buffers = c->GetDataStorage()->RecordBuffers();
  // Where the display text is the value's default text, or one the controller makes from the
  // value alone, an entry stays a key until it is read and the value type makes its variant
  // (and text) from the bytes the key gives back, as the general path reads them.
  const bool defaultText = c->IsFilterDisplayTextDefaultText(AField);
  std::function<String(const Variant&)> maker;
  if (!defaultText) maker = c->FilterDisplayTextMaker(AField);
  const bool packed = defaultText || maker;
  // The function passed on runs later, when an entry is read. It therefore captures the keys, type
  // and text maker by value; a reference to a local would dangle by then.
  auto appendKeys = [&](std::vector<std::int64_t>&& AKeys) {
    AppendPackedValues(std::move(AKeys), [keys, type, maker](std::int64_t AKey, Variant& AValue, String& AText) {
      std::uint8_t data[TkcValueKeys::kMaxDataSize];
      keys.Data(static_cast<std::uint64_t>(AKey), data);
      AValue = type->LoadValue(data);
      AText = maker ? maker(AValue) : type->DefaultText(data);
    });
  };
  // Every record's key; false (the general path then) at a value without one.
  auto forEachKey = [&](const auto& AVisit) {
    for (int r = 0; r < count; ++r) {
      std::uint64_t key;
      if (const std::uint8_t* data = TkcDataStorage::StoredDataIn(buffers[r], column)) {
        if (!keys.Key(data, key)) return false;
        AVisit(key, r);
      } else {
        ABlanks = true;
      }
    }
    return true;
  };
  struct TEntry {
    std::uint64_t Key;
    int Record;
  };
  std::vector<TEntry> entries;
  if (room == SIZE_MAX) {
    std::uint64_t low = UINT64_MAX, high = 0;
    std::size_t present = 0;
    // This first pass finds the range and the count, and shows that each stored value has a key.
    // The passes after it visit the same buffers, so their result need not be tested again.
    if (!forEachKey([&](std::uint64_t AKey, int) {
          low = std::min(low, AKey);
          high = std::max(high, AKey);
          ++present;
        }))
      return false;
    if (packed) {
      // Every distinct value, no record needed: the keys' distances from the least, sorted.
      const int bits = present == 0 ? 0 : std::bit_width(high - low);
      appendKeys(bits <= 32 ? SortedDistinctKeys<std::uint32_t>(forEachKey, present, low, bits)
                            : SortedDistinctKeys<std::uint64_t>(forEachKey, present, low, bits));
      return true;
    }
    // Every distinct value with the first record holding it, whose display text is listed.
    entries.reserve(present);
    forEachKey([&](std::uint64_t AKey, int ARecord) { entries.push_back({AKey, ARecord}); });
    // Equal keys end up next to each other with the lowest record first, and unique keeps the
    // first of a run. That is how the first record holding a value becomes its representative.
    SortKeyEntries(entries, low, high, count);
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const TEntry& a, const TEntry& b) { return a.Key == b.Key; }),
                  entries.end());
  } else {
    // The first `room` distinct values met in record order; past them only blanks are looked for.
    std::unordered_set<std::uint64_t> met;
    met.reserve(std::min<std::size_t>(room, static_cast<std::size_t>(count)));
    for (int r = 0; r < count; ++r) {
      const std::uint8_t* data = TkcDataStorage::StoredDataIn(buffers[r], column);
      if (!data) {
        ABlanks = true;
      } else if (entries.size() < room) {
        std::uint64_t key;
        if (!keys.Key(data, key)) return false;
        if (met.insert(key).second) entries.push_back({key, r});
      } else if (ABlanks) {
        break;
      }
    }
    // No record as a tie-breaker here: the set has let each key in once, so no two entries are
    // equal.
    std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.Key < b.Key; });
    if (packed) {
      std::vector<std::int64_t> numbers(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) numbers[i] = static_cast<std::int64_t>(entries[i].Key);
      appendKeys(std::move(numbers));
      return true;
    }
  }
  ReserveValueEntries(entries.size());
  // Counts what was really appended. A display text that throws half-way leaves the list as it was
  // before this call, since DropLast takes back that many entries.
  std::size_t appended = 0;
  try {
    for (const TEntry& e : entries) {
      std::uint8_t data[TkcValueKeys::kMaxDataSize];
      keys.Data(e.Key, data);
      AppendValueEntry(type->LoadValue(data), c->GetFilterDisplayText(e.Record, AItemIndex));
      ++appended;
    }
  } catch (...) {
    DropLast(appended);
    throw;
  }
  return true;
}

bool TkcDataFilterValueList::LoadStoredTexts(TkcCustomDataField* AField, int AItemIndex, bool& ABlanks) {
  if (!CanListStoredTexts(AField)) return false;
  auto* criteria = static_cast<TkcDataFilterCriteria*>(Criteria());
  TkcCustomDataController* c = criteria->DataController();
  // The records holding a text with where their texts lie, sorted by the text's head (the text
  // read only when the heads are equal), equal texts in record order.
  struct TEntry {
    std::uint64_t High, Low;
    // Points into the record buffers, so a text costs no copy while sorting. The storage must not
    // change until the texts have been copied further down.
    const char* Text;
    std::uint32_t Size;
    int Record;
    std::string_view View() const { return {Text, Size}; }
  };
  std::vector<TEntry> entries;
  const int count = c->GetRecordCount();
  entries.reserve(static_cast<std::size_t>(count));
  {
    const TkcDataStorage::TRecordBuffers buffers = c->GetDataStorage()->RecordBuffers();
    const TkcValueDef* column = AField->ValueColumn();
    for (int r = 0; r < count; ++r) {
      std::string_view text;
      const std::uint8_t* data = TkcDataStorage::StoredDataIn(buffers[r], column);
      // Counts as blank both a record without data and data from which StoredText takes no text.
      if (data && TkcStringValueType::StoredText(data, text))
        entries.push_back(
            {TextHead(text, 0), TextHead(text, 8), text.data(), static_cast<std::uint32_t>(text.size()), r});
      else
        ABlanks = true;
    }
  }
  auto compare = [](const TEntry& a, const TEntry& b) {
    if (a.High != b.High) return a.High < b.High ? -1 : 1;
    if (a.Low != b.Low) return a.Low < b.Low ? -1 : 1;
    // Equal heads and equal sizes of at most 16 mean all bytes have been compared. The size must
    // match too: "a" and "a" followed by a zero byte have the same heads. Longer texts go on to
    // the full compare.
    if (a.Size <= 16 && b.Size <= 16 && a.Size == b.Size) return 0;
    const int r = a.View().compare(b.View());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  };
  std::sort(entries.begin(), entries.end(), [&](const TEntry& a, const TEntry& b) {
    const int r = compare(a, b);
    return r < 0 || (r == 0 && a.Record < b.Record);
  });
  // The first record of each run of equal texts stands for it (its display text is listed).
  std::size_t distinct = 0;
  // Compacts in place: distinct is the number kept so far, and entries[distinct - 1] is the last
  // one kept. It can do no harm to entries still to be read, because distinct is never above i.
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (i == 0 || compare(entries[i], entries[distinct - 1]) != 0) entries[distinct++] = entries[i];
  entries.resize(distinct);
  // A full list keeps the distinct values met first, in record order.
  const int maxCount = criteria->MaxValueListCount();
  if (maxCount != 0) {
    const auto room = static_cast<std::size_t>(std::max(0, maxCount - GetCount()));
    // Nothing fits, but the list is still handled: ABlanks is known from the scan above. Returning
    // here also keeps room - 1 below from wrapping.
    if (room == 0) return true;
    if (room < entries.size()) {
      std::vector<int> met(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) met[i] = entries[i].Record;
      // Puts the room-th smallest record index in place. For records 9, 2, 7, 4 and room 2 that
      // index is 4, so the entries of records 2 and 4 stay, still in text order.
      std::nth_element(met.begin(), met.begin() + static_cast<std::ptrdiff_t>(room - 1), met.end());
      const int last = met[room - 1];
      std::erase_if(entries, [last](const TEntry& e) { return e.Record > last; });
    }
  }
  // Each listed text copied at the list's end, in list order; the texts ahead are fetched while
  // one is copied.
  constexpr std::size_t kAhead = 8;
  if (c->IsFilterDisplayTextDefaultText(AField)) {
    // A text that is its own display text: every listed text in one block, each after its length,
    // an entry being where it starts there until it is read.
    std::size_t bytes = 0;
    // The length is written in groups of 7 bits, and a 32-bit length needs at most 5 such bytes.
    // The block therefore does not grow while it is filled.
    for (const TEntry& e : entries) bytes += e.Size + 5;
    auto block = std::make_shared<std::string>();
    block->reserve(bytes);
    std::vector<std::int64_t> places(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + kAhead < entries.size()) __builtin_prefetch(entries[i + kAhead].Text);
      places[i] = static_cast<std::int64_t>(block->size());
      // The low 7 bits go first, with the top bit set while more follow. A size of 300 is written
      // as AC 02.
      for (std::uint32_t n = entries[i].Size;; n >>= 7) {
        block->push_back(static_cast<char>((n & 0x7F) | (n >= 0x80 ? 0x80 : 0)));
        if (n < 0x80) break;
      }
      block->append(entries[i].View());
    }
    block->shrink_to_fit();
    // The function holds a share of the block, which keeps the texts alive as long as the list can
    // still read an entry.
    AppendPackedValues(std::move(places), [block](std::int64_t APlace, Variant& AValue, String& AText) {
      const char* at = block->data() + APlace;
      std::size_t size = 0;
      // Mirrors the writing loop: AC 02 gives 44 + (2 << 7) = 300. Change the two together.
      for (int shift = 0;; shift += 7) {
        const auto b = static_cast<unsigned char>(*at++);
        size |= static_cast<std::size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
      }
      AText.assign(at, size);
      AValue = Variant(AText);
    });
    return true;
  }
  ReserveValueEntries(entries.size());
  std::size_t appended = 0;
  try {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + kAhead < entries.size()) __builtin_prefetch(entries[i + kAhead].Text);
      std::string text(entries[i].View());
      String display = c->GetFilterDisplayText(entries[i].Record, AItemIndex);
      AppendValueEntry(Variant(std::move(text)), std::move(display));
      ++appended;
    }
  } catch (...) {
    // As in LoadStoredKeys, a failure takes back the entries appended so far.
    DropLast(appended);
    throw;
  }
  return true;
}

// Fills the list for one item: fixed entries, then the values by the quickest path that applies,
// then the blank entries, and last the event. Existing entries are cleared first, which the fast
// paths rely on.
void TkcDataFilterValueList::Load(int AItemIndex, bool AInitSortByDisplayText) {
  auto* criteria = static_cast<TkcDataFilterCriteria*>(Criteria());
  TkcCustomDataController* c = criteria->DataController();
  TkcCustomDataField* field = c->GetItemField(AItemIndex);
  Clear();
  if (AInitSortByDisplayText) SetSortByDisplayText(c->IsItemSortedByText(AItemIndex));
  Add(fviAll, Null(), TranslateDisplayText("(All)"), false);
  Add(fviCustom, Null(), TranslateDisplayText("(Custom...)"), false);
  // No records are scanned in grid mode, so whether there are blanks is not known and both blank
  // entries are offered.
  bool blanks = c->IsGridMode();
  // Tried in this order: texts, keyed values, then the general loop. A path that answers false has
  // appended nothing, so the next one starts from the same list.
  if (!c->IsGridMode() && !LoadStoredTexts(field, AItemIndex, blanks) &&
      !LoadStoredKeys(field, AItemIndex, blanks)) {
    // One sort for all values instead of one sorted insertion per record.
    std::vector<TkcFilterValueItem> values;
    const int count = c->GetRecordCount();
    values.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r) {
      Variant v = c->GetFilterFieldValue(r, field);
      if (criteria->ValueIsNull(v))
        blanks = true;
      else
        values.push_back({fviValue, std::move(v), c->GetFilterDisplayText(r, AItemIndex)});
    }
    AddValues(values);
  }
  if (blanks) {
    Add(fviBlanks, Null(), TranslateDisplayText("(Blanks)"), false);
    Add(fviNonBlanks, Null(), TranslateDisplayText("(NonBlanks)"), false);
  }
  // Called last, so the handler sees the finished list and can change it.
  if (criteria->OnGetValueList) criteria->OnGetValueList(criteria, AItemIndex, this);
}

// Grid mode answers false even with active conditions: the controller then does not test the
// records itself.
bool TkcDataFilterCriteria::IsFiltering() { return fActive && !IsEmpty() && !fDataController->IsGridMode(); }

void TkcDataFilterCriteria::SetActive(bool Value) {
  if (fActive == Value) return;
  fActive = Value;
  Changed();
}

void TkcDataFilterCriteria::DoChanged() {
  // Criteria in the controller's FilterList are left out, so changing one of them does not filter
  // the rows again. The other tests keep a filter quiet while its owner is being built up, loaded
  // or torn down.
  if (fDestroying || fDataController->FilterList()->Contains(this) || fDataController->IsDestroying() ||
      fDataController->IsLoading())
    return;
  if (!fDataController->Provider()->IsActive()) fDataController->PostIfEditing();
  fDataController->FilterChanged();
  if (OnChanged) OnChanged(this);
}

void TkcDataFilterList::Remove(TkcDataFilterCriteria* ACriteria) {
  auto it = std::find(fItems.begin(), fItems.end(), ACriteria);
  if (it != fItems.end()) fItems.erase(it);
}

bool TkcDataFilterList::Contains(const TkcDataFilterCriteria* ACriteria) const {
  return std::find(fItems.begin(), fItems.end(), ACriteria) != fItems.end();
}

// Each entry is popped before it is deleted, because the criteria's destructor calls Remove on
// this same list. It then finds nothing to erase, and the loop is not disturbed.
void TkcDataFilterList::Clear() {
  while (!fItems.empty()) {
    TkcDataFilterCriteria* c = fItems.back();
    fItems.pop_back();
    delete c;
  }
}

void TkcDataFilterList::DropFieldConditions(TkcCustomDataField* AField) {
  for (auto* c : fItems) c->DropFieldConditions(AField);
}

void TkcDataFilterList::ConvertFieldConditions(TkcCustomDataField* AField, TkcValueTypeClass AType) {
  for (auto* c : fItems) c->ConvertFieldConditions(AField, AType);
}

namespace {
// The field's conditions under AGroup, depth first.
void CollectFieldConditions(TkcFilterCriteriaItemList* AGroup, TObject* AField,
                            std::vector<TkcFilterCriteriaItem*>& AConditions) {
  for (int i = 0; i < AGroup->GetCount(); ++i) {
    TkcCustomFilterCriteriaItem* node = AGroup->GetItem(i);
    if (node->IsItemList())
      CollectFieldConditions(static_cast<TkcFilterCriteriaItemList*>(node), AField, AConditions);
    else if (static_cast<TkcFilterCriteriaItem*>(node)->ItemLink() == AField)
      AConditions.push_back(static_cast<TkcFilterCriteriaItem*>(node));
  }
}

// Value (an array item by item) as AType keeps it; false when some item does not convert.
bool ConvertConditionValue(Variant& AValue, TkcValueTypeClass AType) {
  if (!AValue.IsArray()) return AType->TryConvert(AValue);
  std::vector<Variant> items;
  // Works on copies, so an array with one item that does not convert leaves AValue untouched. The
  // caller can then drop the condition as a whole.
  for (int i = 0; i < AValue.ArrayCount(); ++i) {
    items.push_back(AValue.GetItem(i));
    if (!AType->TryConvert(items.back())) return false;
  }
  AValue = Variant::MakeArray(std::move(items));
  return true;
}
}  // namespace

void TkcDataFilterCriteria::ConvertFieldConditions(TkcCustomDataField* AField, TkcValueTypeClass AType) {
  // Collected before anything is changed: RemoveCondition alters the tree, and walking it at the
  // same time would go wrong.
  std::vector<TkcFilterCriteriaItem*> conditions;
  CollectFieldConditions(Root(), AField, conditions);
  if (conditions.empty() || !AType) return;
  kcBracket([this] { BeginUpdate(); },
            [&] {
              for (TkcFilterCriteriaItem* condition : conditions) {
                // Only comparisons hold values of the column: a LIKE pattern matches the
                // values' texts, and the date ranges and null tests take no value.
                const TkcFilterOperatorKind kind = condition->OperatorKind();
                if (kind > foNotInList || kind == foLike || kind == foNotLike) continue;
                Variant value = condition->Value();
                if (ConvertConditionValue(value, AType))
                  condition->SetValue(value);
                else
                  RemoveCondition(condition);  // frees only it and emptied groups
              }
            },
            [this] { EndUpdate(); });
}

// ---- Grouping interface -----------------------------------------------------------------------------

TkcCustomDataControllerInfo* TkcDataControllerGroups::DataControllerInfo() const {
  return fDataController->DataControllerInfo();
}
TkcDataGroups* TkcDataControllerGroups::DataGroups() const { return DataControllerInfo()->DataGroups(); }

void TkcDataControllerGroups::SetItemGroupIndex(int AItemIndex, int AGroupIndex) {
  TkcCustomDataField* field = fDataController->GetItemField(AItemIndex);
  const int current = DataControllerInfo()->GroupingFieldList()->FieldGroupIndex(field);
  // Negative indexes all mean "not grouped", so going from one to another is no change. Past this
  // point the record being edited is posted first, because regrouping moves the rows.
  if (current == AGroupIndex || (current < 0 && AGroupIndex < 0)) return;
  fDataController->PostIfEditing();
  fDataController->MarkGroupingChanged();
  DataControllerInfo()->ChangeFieldGrouping(field, AGroupIndex);
}

void TkcDataControllerGroups::ClearGrouping() {
  if (DataControllerInfo()->GroupingFieldList()->GetCount() > 0) {
    fDataController->PostIfEditing();
    // Marked only if there was something to ungroup, so clearing an ungrouped view does not count
    // as a grouping change.
    fDataController->MarkGroupingChanged();
  }
  DataControllerInfo()->ClearGrouping();
}

int TkcDataControllerGroups::GetGroupingItemCount() const {
  return DataControllerInfo()->GroupingFieldList()->GetCount();
}

int TkcDataControllerGroups::GetGroupingItemIndex(int ALevel) const {
  return fDataController->GetItemIndexOfField(DataControllerInfo()->GroupingFieldList()->GetItem(ALevel).Field);
}

int TkcDataControllerGroups::GetItemGroupIndex(int AItemIndex) const {
  return DataControllerInfo()->GroupingFieldList()->FieldGroupIndex(fDataController->GetItemField(AItemIndex));
}

void TkcDataControllerGroups::SetRowExpanded(int ARowIndex, bool AExpanded, bool ARecursive) {
  DataControllerInfo()->ChangeExpanding(ARowIndex, AExpanded, ARecursive);
}
void TkcDataControllerGroups::CollapseAll() { DataControllerInfo()->CollapseAll(); }
void TkcDataControllerGroups::ExpandAll() { DataControllerInfo()->ExpandAll(); }
int TkcDataControllerGroups::GetRowGroupPosition(int ARowIndex) const {
  return DataGroups()->GetRowGroupPosition(ARowIndex);
}
int TkcDataControllerGroups::GetLevel(int AGroupPosition) const { return DataGroups()->GetLevel(AGroupPosition); }
int TkcDataControllerGroups::GetChildCount(int AGroupPosition) const {
  return DataGroups()->GetChildCount(AGroupPosition);
}
int TkcDataControllerGroups::GetChildGroupPosition(int AGroupPosition, int AIndex) const {
  return DataGroups()->GetChildGroupPosition(AGroupPosition, AIndex);
}

// The group knows its children by position in the record list. That position is turned into a
// record index here, and a negative one stays -1.
int TkcDataControllerGroups::GetChildRecordIndex(int AGroupPosition, int AIndex) const {
  const int p = DataGroups()->GetChildRecordListIndex(AGroupPosition, AIndex);
  return p < 0 ? -1 : DataControllerInfo()->GetRecordListItem(p);
}

bool TkcDataControllerGroups::IsRowInGroup(int ARowIndex, int AGroupRowIndex) const {
  if (!DataControllerInfo()->IsGrouped()) return false;
  const int row = GetRowGroupPosition(ARowIndex);
  const int group = GetRowGroupPosition(AGroupRowIndex);
  if (row < 0 || group < 0) return false;
  if (row == group) return true;
  TkcDataGroupInfo* g = DataGroups()->GetItem(group);
  // A last-level group's BeginIndex and EndIndex are positions in the record list, while those of
  // a higher group are positions in the group list. Comparing row, a group position, with the
  // former would mix the two, so the answer is given before that.
  if (g->GroupLevel == DataGroups()->GetLevelCount() - 1) return false;
  return DataGroups()->GetLevel(row) > g->GroupLevel && row >= g->BeginIndex && row <= g->EndIndex;
}

// Appends to AList without clearing it, so several groups can be gathered in one list. A position
// outside the groups adds nothing.
void TkcDataControllerGroups::CollectRecordIndexes(std::vector<int>& AList, int AGroupPosition) const {
  TkcDataGroups* groups = DataGroups();
  if (AGroupPosition < 0 || AGroupPosition >= groups->GetCount()) return;
  const int last = groups->GetLevelCount() - 1;
  TkcDataGroupInfo* g = groups->GetItem(AGroupPosition);
  // For a last-level group the range names record list positions, which are mapped to record
  // indexes one by one.
  auto addRecords = [&](TkcDataGroupInfo* leaf) {
    for (int p = leaf->BeginIndex; p <= leaf->EndIndex; ++p)
      AList.push_back(DataControllerInfo()->GetRecordListItem(p));
  };
  if (g->GroupLevel == last) {
    addRecords(g);
    return;
  }
  // Pre-order: the last-level groups of the range come in display order.
  for (int i = g->BeginIndex; i <= g->EndIndex; ++i)
    if (groups->GetItem(i)->GroupLevel == last) addRecords(groups->GetItem(i));
}

void TkcDataControllerGroups::CollectRowRecordIndexes(std::vector<int>& AList, int ARowIndex) const {
  CollectRecordIndexes(AList, GetRowGroupPosition(ARowIndex));
}

// ---- Controller: construction and destruction --------------------------------------------------------

TkcCustomDataController::TkcCustomDataController(TComponent* AOwner) : fOwner(AOwner) { CreateOwnedObjects(); }

// Leaves the owned objects uncreated. The Get...Class methods are virtual, and a call from this
// base constructor would not reach a descendant's override. A descendant that replaces those
// classes uses this form and calls CreateOwnedObjects from its own constructor.
TkcCustomDataController::TkcCustomDataController(TComponent* AOwner, TDeferCreation) : fOwner(AOwner) {}

void TkcCustomDataController::CreateOwnedObjects() {
  fDataStorage = std::make_unique<TkcDataStorage>();
  fGroups = std::make_unique<TkcDataControllerGroups>(this);
  fFields = std::make_unique<TkcCustomDataFieldList>(this);
  fFilterList = std::make_unique<TkcDataFilterList>();
  fFilter.reset(GetFilterCriteriaClass().Create(this));
  fSearch.reset(GetSearchClass().Create(this));
  fSummary.reset(GetSummaryClass().Create(this));
  fProvider.reset(GetDataProviderClass().Create(this));
  fInfo = std::make_unique<TkcCustomDataControllerInfo>(this);
  fNotifier = std::make_unique<TkcDataControllerNotifier>(this);
  fDataStorage->OnClearInternalRecords = [this](TkcDataStorage*) { ResetInternalRecords(); };
  // Needs the provider, since IsUseRecordID asks it through CanUseStorage, so this cannot move
  // above its creation. The default options are then written straight to the field, because
  // SetOptions would refresh the rows.
  fDataStorage->SetUseRecordID(IsUseRecordID());
  fOptions = {dcoAssignGroupingValues, dcoAssignMasterDetailKeys, dcoSaveExpanding};
}

void TkcCustomDataController::BeforeDestruction() {
  // Raised before the destructors run, so code called from a descendant's destructor already sees
  // IsDestroying().
  fDestroying = true;
  TInterfacedPersistent::BeforeDestruction();
}

TkcCustomDataController::~TkcCustomDataController() {
  fDestroying = true;
  // A template that goes before its master leaves the relation without a template.
  if (fMasterRelation && fMasterRelation->fDetailDataController == this)
    fMasterRelation->fDetailDataController = nullptr;
  // The order matters. FieldRemoved, reached while fields go, tests the relations, info, summary
  // and filters for null and so tolerates their absence, but it uses fSearch untested, so the
  // search outlives the fields. The records are cleared while the storage, and the provider its
  // callback asks, still exist.
  fNotifier.reset();
  fRelations.reset();
  fInfo.reset();
  fSummary.reset();
  fFilter.reset();
  fFilterList.reset();
  fDataStorage->ClearRecords(true);
  fGroups.reset();
  fFields.reset();
  fDataStorage.reset();
  fProvider.reset();
  fSearch.reset();
  fDataChangedListeners.clear();
  // A Post further up the call stack may hold one of these links. An empty Ref tells it that the
  // controller is gone; the link object itself is then deleted by Post.
  for (auto* link : fListenerLinks) link->Ref = nullptr;
  fListenerLinks.clear();
}

TkcDataController::TkcDataController(TComponent* AOwner) : TkcCustomDataController(AOwner) { ActiveChanged(true); }

TkcCustomDataProviderClass TkcCustomDataController::GetDataProviderClass() {
  return TkcCustomDataProvider::StaticClass();
}
TkcDataSelectionClass TkcCustomDataController::GetDataSelectionClass() { return TkcDataSelection::StaticClass(); }
TkcCustomDataFieldClass TkcCustomDataController::GetItemFieldClass() { return TkcCustomDataField::StaticClass(); }
TkcDataFilterCriteriaClass TkcCustomDataController::GetFilterCriteriaClass() {
  return TkcDataFilterCriteria::StaticClass();
}
TkcCustomDataRelationClass TkcCustomDataController::GetRelationClass() { return TkcCustomDataRelation::StaticClass(); }
TkcDataControllerSearchClass TkcCustomDataController::GetSearchClass() {
  return TkcDataControllerSearch::StaticClass();
}
TkcDataSummaryClass TkcCustomDataController::GetSummaryClass() { return TkcDataSummary::StaticClass(); }
TCollectionItemClass TkcCustomDataController::GetSummaryItemClass() { return TkcDataSummaryItem::StaticClass(); }
TCollectionItemClass TkcCustomDataController::GetSummaryGroupItemLinkClass() {
  return TkcDataSummaryGroupItemLink::StaticClass();
}
void TkcCustomDataController::SetSummary(TkcDataSummary* Value) { fSummary->Assign(Value); }

void TkcCustomDataController::Assign(TPersistent* Source) {
  // A source of another class goes to the base class. Options, filter, summary and the filter
  // event go through their own methods, which may rebuild the rows; the other events are copied
  // plainly. Items, records, sorting and grouping are not taken over.
  auto* s = dynamic_cast<TkcCustomDataController*>(Source);
  if (!s) {
    TPersistent::Assign(Source);
    return;
  }
  SetOptions(s->Options());
  fFilter->Assign(s->Filter());
  fSummary->Assign(s->Summary());
  OnAfterCancel = s->OnAfterCancel;
  OnAfterDelete = s->OnAfterDelete;
  OnAfterInsert = s->OnAfterInsert;
  OnAfterPost = s->OnAfterPost;
  OnBeforeCancel = s->OnBeforeCancel;
  OnBeforeDelete = s->OnBeforeDelete;
  OnBeforeInsert = s->OnBeforeInsert;
  OnBeforePost = s->OnBeforePost;
  SetOnFilterRecord(s->OnFilterRecord());
  OnNewRecord = s->OnNewRecord;
  OnCompare = s->OnCompare;
  OnDataChanged = s->OnDataChanged;
  OnDetailCollapsed = s->OnDetailCollapsed;
  OnDetailCollapsing = s->OnDetailCollapsing;
  OnDetailExpanded = s->OnDetailExpanded;
  OnDetailExpanding = s->OnDetailExpanding;
  OnGroupingChanged = s->OnGroupingChanged;
  OnRecordChanged = s->OnRecordChanged;
  OnSortingChanged = s->OnSortingChanged;
}

bool TkcCustomDataController::IsDestroying() {
  return fDestroying || (fOwner && fOwner->ComponentState().Contains(csDestroying));
}

bool TkcCustomDataController::IsLoading() { return fOwner && fOwner->ComponentState().Contains(csLoading); }

bool TkcCustomDataController::IsProviderLocked() { return fProvider && fProvider->FreezeCount() != 0; }

void TkcCustomDataController::NotifyProviderStructureChanged() {
  if (fProvider) fProvider->StructureChanged(true);
}

void TkcCustomDataController::SetOptions(TkcDataControllerOptions Value) {
  if (Value == fOptions) return;
  fOptions = Value;
  RefreshRows();
}

void TkcCustomDataController::SetOnFilterRecord(const TkcDataFilterRecordEvent& Value) {
  // Two handlers cannot be compared, so setting one over another filters again even if they are
  // the same. Going from none to none is the one case known to change nothing.
  if (!Value && !fOnFilterRecord) return;
  fOnFilterRecord = Value;
  fFilter->Changed();
}

// ---- Update locks and notifications -------------------------------------------------------------------

void TkcCustomDataController::BeginUpdate() { fInfo->BeginUpdate(); }

void TkcCustomDataController::EndUpdate() {
  // The lock is given back first, because CheckChanges sends nothing while the lock count is above
  // 0. With nested updates the collected changes therefore go out at the outermost EndUpdate.
  fInfo->EndUpdate();
  CheckChanges();
}

void TkcCustomDataController::AddChanges(std::uint16_t AChanges) {
  // The flags are merged, so many changes of one kind inside an update lead to one notification.
  // Outside an update they are sent right here.
  fChanges |= AChanges;
  CheckChanges();
}

void TkcCustomDataController::CheckChanges() {
  // fInfo is null early in the creation and late in the destruction. While locked or calculating,
  // the flags simply stay in fChanges until a later call.
  if (!fInfo || fInfo->LockCount() > 0 || fInfo->InfoCalculation()) return;
  BeforeSendChanges();
  if (fChanges == 0) return;
  if (fGridModeReloadPending) {
    // Cleared before the reload, since the reload comes back through this method.
    // CheckStructureChanged sets the flag when a grid mode change arrives under a lock.
    fGridModeReloadPending = false;
    StructureChanged(true);
  }
  SendChanges();
}

void TkcCustomDataController::NotifyControl(TkcUpdateControlInfo* AInfo) {
  // Takes over AInfo, which is freed on return, on an exception and when no handler is set. A
  // handler must not keep the pointer.
  std::unique_ptr<TkcUpdateControlInfo> owned(AInfo);
  if (!OnUpdateControl) return;
  // The old value is restored instead of false, because a handler can cause another notification
  // inside this one.
  const bool wasInNotify = fInNotify;
  fInNotify = true;
  try {
    OnUpdateControl(AInfo);
  } catch (...) {
    fInNotify = wasInNotify;
    throw;
  }
  fInNotify = wasInNotify;
}

void TkcCustomDataController::SendSelectionChanged() {
  const int count = GetSelectedCount();
  const int row = count == 1 ? GetSelectedRowIndex(0) : -1;
  // With at most one row selected before and after, the old and the new row are passed: a snapshot
  // of row 3 and row 5 now give (3, 5). With more rows on either side (-1, -1) is passed. The
  // snapshot then becomes the current state.
  if (count <= 1 && fSelectionSnapshotCount <= 1)
    NotifyControl(new TkcSelectionChangedInfo(fSelectionSnapshotRow, row));
  else
    NotifyControl(new TkcSelectionChangedInfo(-1, -1));
  fSelectionSnapshotCount = count;
  fSelectionSnapshotRow = row;
}

void TkcCustomDataController::UpdateSelectionSnapshot() {
  // Brings the snapshot up to date without a notification, for rows that moved under an unchanged
  // selection. Snapshots of no row or of several are left as they are.
  if (fSelectionSnapshotCount == 1) {
    fSelectionSnapshotCount = GetSelectedCount();
    fSelectionSnapshotRow = fSelectionSnapshotCount == 1 ? GetSelectedRowIndex(0) : -1;
  }
}

void TkcCustomDataController::SendChanges() {
  const std::uint16_t changes = fChanges;
  // Cleared before the handlers run. What they change is collected in fChanges anew and sent in a
  // round of its own, instead of being wiped at the end.
  fChanges = 0;
  // (1) data, else layout, else one record
  if (changes & dccData) {
    TkcDataChangeKind kind = fPendingKind;
    int item = fPendingItem, record = fPendingRecord;
    // A field change without an item becomes a record change, and a record change without a record
    // becomes a total one. The new item row is asked about separately because its record has a
    // negative index too.
    if (kind == dcField && item == -1) kind = dcRecord;
    if (kind < dcNew && record == -1 && !IsNewItemRowRecord(record)) kind = dcTotal;
    fPendingKind = dcTotal;
    fPendingItem = fPendingRecord = -1;
    NotifyControl(new TkcDataChangedInfo(kind, item, record));
    DoDataChanged();
  } else if (changes & (dccLayout | dccDetailExpanding | dccSummary)) {
    NotifyControl(new TkcLayoutChangedInfo());
  } else if (changes & dccUpdateRecord) {
    fSearch->Cancel();
    NotifyControl(new TkcUpdateRecordInfo(GetFocusedRecordIndex()));
  }
  // (2) focus
  if (changes & dccFocus) {
    TkcDataFocusingInfo* prev = fInfo->PrevFocusingInfo();
    TkcDataFocusingInfo* cur = fInfo->FocusingInfo();
    const int prevRow = prev->RowIndex, row = cur->RowIndex;
    const int prevRecord = prev->RecordIndex, record = cur->RecordIndex;
    const bool newItemRowChanged = prev->Changed;
    // The values needed are in locals by now, since this call overwrites the previous focus. It
    // comes before the notifications so that a handler moving the focus again starts from the
    // current state.
    fInfo->SyncPrevFocusing();
    if (prevRow != row) NotifyControl(new TkcFocusedRowChangedInfo(prevRow, row));
    if (prevRecord >= 0 || record >= 0 || newItemRowChanged)
      NotifyControl(new TkcFocusedRecordChangedInfo(prevRecord, record, prevRow, row, newItemRowChanged));
    fSearch->Cancel();
  }
  if (changes & dccSelection) SendSelectionChanged();
  if (changes & dccSearch) NotifyControl(new TkcSearchChangedInfo());
  if (changes & dccBookmark) NotifyControl(new TkcBookmarkChangedInfo());
  const bool reading = fOwner && fOwner->ComponentState().Contains(csReading);
  if ((changes & dccGrouping) && !reading && OnGroupingChanged) OnGroupingChanged(this);
  if ((changes & dccSorting) && !reading && !fInSortingChanged && OnSortingChanged) {
    // Guards against a handler that changes the sorting itself and would otherwise be called again
    // from inside its own call.
    fInSortingChanged = true;
    try {
      OnSortingChanged(this);
    } catch (...) {
      fInSortingChanged = false;
      throw;
    }
    fInSortingChanged = false;
  }
  // A detail on its way out (its master clearing its records) moves no focus: the master would
  // make the detail again into records that are being freed.
  if ((changes & dccDetailData) && !IsDestroying() && GetMasterRecordIndex() >= 0 && GetMasterRelation()) {
    // A detail's data has changed, so the relation's template works out the focus again.
    if (TkcCustomDataController* templ = GetMasterRelation()->DetailDataController()) templ->UpdateFocusing();
  }
}

void TkcCustomDataController::DoDataChanged() {
  if (IsDestroying()) return;
  if (!OnDataChanged && !OnRecordChanged && fDataChangedListeners.empty()) return;
  if (IsLoading()) {
    // Handlers are not called while the owner is loading. The flag makes Loaded() catch up once,
    // however many changes came in.
    fDataChangedWhileLoading = true;
    return;
  }
  fDataChangedWhileLoading = false;
  if (OnRecordChanged && fPendingKind < dcNew && (fPendingRecord != -1 || IsNewItemRowRecord(fPendingRecord)))
    OnRecordChanged(this, fPendingRecord, fPendingItem);
  if (OnDataChanged) OnDataChanged(this);
  if (IsGridMode() && fProvider->LocateCount() > 0) return;
  // A copy, so a listener may remove itself or others during the loop without upsetting it. One
  // removed that way is still called in this round.
  const auto listeners = fDataChangedListeners;
  for (const auto& l : listeners) l(this);
}

void TkcCustomDataController::Loaded() {
  if (fDataChangedWhileLoading) DoDataChanged();
}

void TkcCustomDataController::DataChanged(TkcDataChangeKind AKind, int AItemIndex, int ARecordIndex) {
  const bool recordPending = fPendingRecord != -1 || IsNewItemRowRecord(fPendingRecord);
  // A change of another record than the pending one cannot be told as one record: record 5
  // followed by record 7 becomes a total change.
  if (recordPending && ARecordIndex != fPendingRecord) {
    fPendingKind = dcTotal;
    fPendingItem = AItemIndex;
  } else if (AKind != dcField || fPendingItem == -1 || fPendingItem == AItemIndex || fPendingKind != dcField) {
    fPendingKind = (fPendingKind == dcTotal && recordPending) ? dcTotal : AKind;
    fPendingItem = AItemIndex;
  } else {
    fPendingKind = dcRecord;
    fPendingItem = -1;
  }
  fPendingRecord = ARecordIndex;
  // A total change goes through the structure check, which may load everything again. The others
  // only rebuild the rows, inside an update so that the notifications follow once the rows are
  // right.
  if (AKind == dcTotal) {
    ApplyStructureChange(false);
  } else {
    // New or deleted records can move the focus, so the info is told before the rows are rebuilt.
    // Changes inside a record skip this.
    if (AKind == dcNew || AKind == dcDeleted) fInfo->FocusedRecordChanged(false);
    BeginUpdate();
    try {
      fInfo->Refresh(true);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  }
  CheckMasterHasChildren();
}

void TkcCustomDataController::RemoveDataChangedListener(const TNotifyEvent& AEvent) {
  // Removes the first entry for the same method and stops, so a listener added twice must be
  // removed twice.
  for (auto it = fDataChangedListeners.begin(); it != fDataChangedListeners.end(); ++it)
    if (it->SameMethod(AEvent)) {
      fDataChangedListeners.erase(it);
      return;
    }
}

// Gives the caller a way to find out whether the controller died during a call. While Ref is set
// the link goes back through RemoveListenerLink; once Ref is null the caller deletes the link
// itself.
TkcDataListenerLink* TkcCustomDataController::AddListenerLink() {
  auto* link = new TkcDataListenerLink(this);
  fListenerLinks.push_back(link);
  return link;
}

void TkcCustomDataController::RemoveListenerLink(TkcDataListenerLink* ALink) {
  auto it = std::find(fListenerLinks.begin(), fListenerLinks.end(), ALink);
  if (it != fListenerLinks.end()) fListenerLinks.erase(it);
  delete ALink;
}

void TkcCustomDataController::UnlockDataReload() {
  // Calls must be paired with the lock. ApplyStructureChange notes a reload that was asked for
  // meanwhile, and the last unlock carries it out once.
  if (--fDataReloadLockCount == 0 && fDataReloadPending) {
    fDataReloadPending = false;
    StructureChanged(true);
  }
}

void TkcCustomDataController::BeginKeysSaving() {
  // The outermost call saves; nested ones just count. The owner's update starts before the saving,
  // so it also covers what happens between here and EndKeysSaving.
  if (fKeysSavingCount++ == 0) {
    BeginOwnerUpdate();
    fSaveObject = std::make_unique<TkcSaveObject>();
    fSaveObject->Save(this);
  }
}

// The state is restored before the owner's update ends, so the owner does not show the view
// without its saved state in between. The saved object is dropped in the closing step.
void TkcCustomDataController::EndKeysSaving() {
  if (--fKeysSavingCount != 0) return;
  kcBracket([] {},
            [this] {
              if (fSaveObject) fSaveObject->Restore(this);
            },
            [this] {
              fSaveObject.reset();
              EndOwnerUpdate();
            });
}

void TkcCustomDataController::ClearRowEngineMarks() {
  fSortingChanged = fGroupingChanged = fLoadedWhileActivating = fRefocus = fSummarySortChanged = false;
}

// ---- Items ----------------------------------------------------------------------------------------------

void TkcCustomDataController::CheckItemIndex(int AItemIndex) {
  if (AItemIndex < 0 || AItemIndex >= GetItemCount()) throw EkcInvalidDataControllerOperation(kcItemIndexError);
}

TkcCustomDataField* TkcCustomDataController::GetItemField(int AItemIndex) {
  CheckItemIndex(AItemIndex);
  return fFields->Fields(AItemIndex);
}

int TkcCustomDataController::GetItemIndexOfField(TkcCustomDataField* AField) const {
  const int i = fFields->IndexOf(AField);
  // The list keeps the items' fields ahead of the hidden ones, so an index at or above ItemCount()
  // is a hidden field and gives -1. A field not in the list is -1 already.
  return i < fFields->ItemCount() ? i : -1;
}

TObject* TkcCustomDataController::GetItem(int /*AItemIndex*/) { throw EAbstractError("Abstract error"); }

TkcCustomDataField* TkcCustomDataController::CreateItemField() {
  TkcCustomDataField* f = GetItemFieldClass().Create(fFields.get());
  fFields->Add(f);
  return f;
}

TkcCustomDataField* TkcCustomDataController::CreateHiddenField() {
  TkcCustomDataField* f = GetItemFieldClass().Create(fFields.get());
  // Marked before it joins the list, so the list sees a hidden field, not an item's, when it is
  // added.
  f->SetInternal(true);
  fFields->Add(f);
  return f;
}

TkcCustomDataField* TkcCustomDataController::AddItem(TObject* AItem) {
  // An item may have one field only. The test is skipped for null, so several fields without an
  // item can be added.
  if (AItem && fFields->FieldByItem(AItem)) throw EkcInvalidDataControllerOperation(kcItemExistsError);
  TkcCustomDataField* f = CreateItemField();
  f->SetItemObject(AItem);
  return f;
}

void TkcCustomDataController::RemoveItem(TObject* AItem) {
  TkcCustomDataField* f = fFields->FieldByItem(AItem);
  if (!f) return;
  kcBracket([this] { BeginUpdate(); },
            [&] {
              // The info lets go of the field before it is deleted, and the update keeps the rows
              // from being rebuilt in between with a field on its way out.
              fInfo->RemoveField(f);
              delete f;
            },
            [this] { EndUpdate(); });
}

void TkcCustomDataController::UpdateItemIndexes() {
  // Brings the fields into the order in which GetItem now lists the items. Items without a field
  // are passed over.
  for (int i = 0; i < GetItemCount(); ++i)
    if (TkcCustomDataField* f = fFields->FieldByItem(GetItem(i))) f->SetPosition(i);
  AddChanges(dccLayout);
}

TObject* TkcCustomDataController::FindItemByID(int AID) {
  // A linear search over the items' fields; hidden fields are not looked at. Null if no item has
  // the ID.
  for (int i = 0; i < GetItemCount(); ++i) {
    TObject* item = fFields->Fields(i)->ItemObject();
    if (GetItemID(item) == AID) return item;
  }
  return nullptr;
}

TkcValueTypeClass TkcCustomDataController::GetItemValueTypeClass(int AItemIndex) {
  return GetItemField(AItemIndex)->ColumnTypeClass();
}

void TkcCustomDataController::ChangeValueTypeClass(int AItemIndex, TkcValueTypeClass AClass) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  if (f->ColumnTypeClass() == AClass) return;
  kcBracket([this] { BeginUpdate(); },
            [&] {
              // The new type comes first, since the structure, the row engine and the conversion
              // of conditions below all work with the column as it is now.
              f->SetColumnTypeClass(AClass);
              if (IsProviderMode()) UpdateStructure();
              fInfo->FieldChanged(f);
              ItemValueTypeClassChanged(AItemIndex);
              // Conditions compare the column's values with values of its new type.
              if (fFilterList) fFilterList->ConvertFieldConditions(f, AClass);
              if (fFilter) fFilter->ConvertFieldConditions(f, AClass);
              // The column's values are gone (every record reads Null): filters, sorts and
              // summaries follow.
              DataChanged(dcField, AItemIndex, -1);
            },
            [this] { EndUpdate(); });
}

bool TkcCustomDataController::GetItemTextStored(int AItemIndex) { return GetItemField(AItemIndex)->KeepsText(); }

void TkcCustomDataController::ChangeTextStored(int AItemIndex, bool AFlag) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  if (f->KeepsText() == AFlag) return;
  f->SetKeepsText(AFlag);
  fInfo->FieldChanged(f);
}

void TkcCustomDataController::SetItemTextFlag(int AItemIndex, bool AFlag) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  if (AFlag == ItemTextFlag(AItemIndex)) return;
  // Membership in this list is what ItemCustomCompare reads, and through it IsCompareByController,
  // so the flag decides who compares the field's values. The info is told afterwards because
  // existing rows may be ordered differently.
  auto it = std::find(fCustomCompareFields.begin(), fCustomCompareFields.end(), f);
  if (AFlag && it == fCustomCompareFields.end()) fCustomCompareFields.push_back(f);
  if (!AFlag && it != fCustomCompareFields.end()) fCustomCompareFields.erase(it);
  fInfo->FieldChanged(f);
}

bool TkcCustomDataController::ItemCustomCompare(TkcCustomDataField* AField) const {
  return std::find(fCustomCompareFields.begin(), fCustomCompareFields.end(), AField) != fCustomCompareFields.end();
}

// Drops each reference the controller holds to a field that is going away. It also runs during the
// controller's destruction, which explains the null tests. A new member that points to a field
// needs a line here too.
void TkcCustomDataController::FieldRemoved(TkcCustomDataField* AField) {
  if (fHandleField == AField) fHandleField = nullptr;
  if (fRelations) fRelations->FieldRemoved(AField);
  if (fFilterList) fFilterList->DropFieldConditions(AField);
  if (fFilter && !fFilter->Destroying()) fFilter->DropFieldConditions(AField);
  if (fSummary) fSummary->RemoveField(AField);
  if (fIncrementalFilterField == AField) ResetIncrementalFilter();
  if (fSortBySummaryField == AField) fSortBySummaryField = nullptr;
  if (fSearchField == AField) {
    fSearch->Cancel();
    fSearchField = nullptr;
  }
  auto it = std::find(fCustomCompareFields.begin(), fCustomCompareFields.end(), AField);
  if (it != fCustomCompareFields.end()) fCustomCompareFields.erase(it);
  if (fInfo) fInfo->RemoveField(AField);
}

void TkcCustomDataController::ComponentRemoved(TComponent* AComponent) { fFields->ComponentRemoved(AComponent); }

// ---- Records ----------------------------------------------------------------------------------------------

void TkcCustomDataController::CheckRecordIndex(int ARecordIndex) {
  if (ARecordIndex >= 0 && ARecordIndex < GetRecordCount()) return;
  // Negative indexes name internal records kept outside the normal range. Two are accepted: the
  // new item row's, which is made by this very call if there is none yet, and the one the provider
  // has saved, where 0 means none.
  if (ARecordIndex < 0 && (ARecordIndex == GetNewItemRowRecordIndex() ||
                           (fProvider->SavedRecordIndex() != 0 && ARecordIndex == fProvider->SavedRecordIndex())))
    return;
  throw EkcInvalidDataControllerOperation(kcRecordIndexError);
}

bool TkcCustomDataController::CanUseStorage() { return fProvider->IsCustomSourceSupported() && !IsProviderMode(); }

// Record IDs come from the storage, so they are used only where the storage holds the records
// itself, not in provider mode.
bool TkcCustomDataController::IsUseRecordID() { return CanUseStorage() && UseRecordIDs(); }

void TkcCustomDataController::SetRecordCount(int ACount) {
  if (IsGridMode()) return;
  // A negative count is taken as 0. In provider mode the source is asked to change and nothing
  // further is done here; grid mode ignores the call.
  ACount = std::max(ACount, 0);
  if (ACount == GetRecordCount()) return;
  if (IsProviderMode()) {
    fProvider->SetRecordCount(ACount);
    return;
  }
  const int before = GetRecordCount();
  fDataStorage->SetRecordCount(ACount);
  // -1 because no single record was removed: the test is then just whether the edited record still
  // lies below the new count.
  CheckEditingAfterRemoval(-1);
  DataChanged(ACount > before ? dcNew : dcDeleted, -1, -1);
}

int TkcCustomDataController::AppendNewRecord() {
  // Provider record mode appends to the storage and fills the record from the source, plain
  // provider mode has the source add one, and otherwise an empty stored record is added.
  if (IsProviderRecordMode()) return AppendRecordFromSource();
  if (IsProviderMode()) return fProvider->NewSourceRecord();
  const int r = fDataStorage->AppendRecord();
  DataChanged(dcNew, -1, -1);
  return r;
}

int TkcCustomDataController::InsertNewRecord(int ARecordIndex) {
  // An index equal to the record count is allowed and adds at the end. In provider record mode the
  // new record is appended whatever index was asked for, so use the returned one.
  if (ARecordIndex < 0 || ARecordIndex > GetRecordCount()) throw EkcInvalidDataControllerOperation(kcRecordIndexError);
  if (IsProviderRecordMode()) return AppendRecordFromSource();
  if (IsProviderMode()) return fProvider->InsertRecord(ARecordIndex);
  fDataStorage->InsertRecord(ARecordIndex);
  fProvider->FollowInsertion(ARecordIndex);
  RecordAdded(ARecordIndex);
  // Focus and selection name records by index: later records moved up by one.
  TkcDataFocusingInfo* focus = fInfo->FocusingInfo();
  // Inserting at 3 turns a focus on 3 into 4 and leaves one on 2. Without this the focus would
  // silently pass to the new record.
  if (focus->RecordIndex >= ARecordIndex) ++focus->RecordIndex;
  TkcDataSelection* selection = fInfo->Selection();
  for (int i = 0; i < selection->GetCount(); ++i) {
    const auto& e = selection->GetEntry(i);
    // Entries of level -1 are left alone; the others hold a record index and move like the focus.
    if (e.Level != -1 && e.RecordValue >= ARecordIndex) selection->SetEntryRecordValue(i, e.RecordValue + 1);
  }
  if (fBookmarkRecordIndex >= ARecordIndex) ++fBookmarkRecordIndex;
  DataChanged(dcNew, -1, -1);
  return ARecordIndex;
}

int TkcCustomDataController::AppendRecordFromSource() {
  std::unique_ptr<TkcValueDefReader> reader(fProvider->CreateValueDefReader());
  const int r = fDataStorage->AppendRecord();
  fDataStorage->ReadRecord(r, reader.get());
  DataChanged(dcNew, -1, -1);
  return r;
}

void TkcCustomDataController::DeleteRecordFromSource(int ARecordIndex) {
  // The source deletes first and the stored record goes after it. Neither focus nor selection is
  // adjusted here, unlike in RemoveRecord.
  if (IsProviderMode()) fProvider->DeleteSourceRecord(ARecordIndex);
  fDataStorage->DeleteRecord(ARecordIndex);
}

void TkcCustomDataController::RemoveRecord(int ARecordIndex) {
  CheckRecordIndex(ARecordIndex);
  // The provider forgets the edited record before it goes, or it would point at the one that takes
  // over its index.
  if (fProvider->EditingRecordIndex() == ARecordIndex) fProvider->ClearEditingRecord();
  if (IsProviderMode() && ARecordIndex >= 0) {
    fProvider->DeleteSourceRecord(ARecordIndex);
    return;
  }
  int leader = -1, follower = -1;
  // Looked up before the deletion: the neighbours are found through the rows, which still use the
  // old indexes.
  if (ARecordIndex >= 0) EditingNeighboursOf(ARecordIndex, leader, follower);
  fDataStorage->DeleteRecord(ARecordIndex);
  if (ARecordIndex >= 0) {
    fProvider->FollowRemoval(ARecordIndex, leader, follower);
    RecordRemoved(ARecordIndex);
    // Focus, selection and bookmark name records by index: later records moved down by one.
    TkcDataFocusingInfo* focus = fInfo->FocusingInfo();
    if (focus->RecordIndex == ARecordIndex)
      focus->RecordIndex = -1;
    else if (focus->RecordIndex > ARecordIndex)
      --focus->RecordIndex;
    TkcDataSelection* selection = fInfo->Selection();
    // Entries of the removed record go first. Shifting before that would give the record above it
    // the same index, and the two could no longer be told apart.
    selection->KeepEntries(
        [ARecordIndex](const TkcDataSelectionEntry& e) { return e.Level == -1 || e.RecordValue != ARecordIndex; });
    for (int i = 0; i < selection->GetCount(); ++i) {
      const auto& e = selection->GetEntry(i);
      if (e.Level != -1 && e.RecordValue > ARecordIndex) selection->SetEntryRecordValue(i, e.RecordValue - 1);
    }
    // The bookmark is dropped if it was on the removed record or is no longer in the rows, and
    // only a surviving one is moved down.
    CheckBookmark(ARecordIndex);
    if (fBookmarkRecordIndex > ARecordIndex) --fBookmarkRecordIndex;
  }
  // 0 makes GetNewItemRowRecordIndex create a fresh internal record at the next request.
  if (ARecordIndex == fNewItemRowRecordIndex) fNewItemRowRecordIndex = 0;
  DataChanged(dcDeleted, -1, -1);
}

// ARecordIndexes must be in ascending order without duplicates: front(), back() and the binary
// searches rely on it. Removal runs from the last to the first, so the indexes still to come stay
// right.
void TkcCustomDataController::RemoveRecords(const std::vector<int>& ARecordIndexes) {
  if (ARecordIndexes.empty()) return;
  if (IsProviderMode() || ARecordIndexes.size() == 1) {
    for (auto it = ARecordIndexes.rbegin(); it != ARecordIndexes.rend(); ++it) RemoveRecord(*it);
    return;
  }
  // All indexes are checked before the first change, so a wrong one throws with the records
  // untouched.
  for (int r : ARecordIndexes) CheckRecordIndex(r);
  // The record being edited and its neighbours, from the last removal to the first.
  for (auto it = ARecordIndexes.rbegin(); it != ARecordIndexes.rend(); ++it) {
    if (fProvider->EditingRecordIndex() == *it) fProvider->ClearEditingRecord();
    int leader = -1, follower = -1;
    EditingNeighboursOf(*it, leader, follower);
    fProvider->FollowRemoval(*it, leader, follower);
  }
  fDataStorage->DeleteRecords(ARecordIndexes);
  RecordRemoved(ARecordIndexes.front());
  // Focus, selection and bookmark name records by index: later records moved down past the
  // removed ones.
  auto removed = [&](int r) { return std::binary_search(ARecordIndexes.begin(), ARecordIndexes.end(), r); };
  // Subtracts the number of removed records below r. With 2 and 5 removed, 3 becomes 2 and 7
  // becomes 5. It is meant for records that stay.
  auto shifted = [&](int r) {
    return r - static_cast<int>(std::lower_bound(ARecordIndexes.begin(), ARecordIndexes.end(), r) -
                                ARecordIndexes.begin());
  };
  TkcDataFocusingInfo* focus = fInfo->FocusingInfo();
  if (focus->RecordIndex >= 0) focus->RecordIndex = removed(focus->RecordIndex) ? -1 : shifted(focus->RecordIndex);
  TkcDataSelection* selection = fInfo->Selection();
  selection->KeepEntries([&](const TkcDataSelectionEntry& e) { return e.Level == -1 || !removed(e.RecordValue); });
  for (int i = 0; i < selection->GetCount(); ++i) {
    const auto& e = selection->GetEntry(i);
    // Entries below the first removed record do not move, so they need no search.
    if (e.Level != -1 && e.RecordValue > ARecordIndexes.front())
      selection->SetEntryRecordValue(i, shifted(e.RecordValue));
  }
  // A bookmark on a removed record is passed as itself and dropped. Otherwise back() is passed,
  // which cannot equal it, leaving just the test whether it is still in the rows.
  CheckBookmark(removed(fBookmarkRecordIndex) ? fBookmarkRecordIndex : ARecordIndexes.back());
  if (fBookmarkRecordIndex > 0) fBookmarkRecordIndex = shifted(fBookmarkRecordIndex);
  DataChanged(dcDeleted, -1, -1);
}

void TkcCustomDataController::CheckEditingAfterRemoval(int ARecordIndex) {
  // ARecordIndex is the removed record, or -1 for no particular one. A removal above the edited
  // record cannot touch it; otherwise editing is reset if its index now lies beyond the last
  // record.
  fProvider->CheckNeighbours(GetRecordCount());
  const int editing = fProvider->EditingRecordIndex();
  if (ARecordIndex != -1 && ARecordIndex > editing) return;
  if (editing >= GetRecordCount()) fProvider->ResetEditing();
}

void TkcCustomDataController::EditingNeighboursOf(int ARecordIndex, int& ALeader, int& AFollower) {
  ALeader = AFollower = -1;
  // Only a removal of one of the edited record's two neighbours needs replacements. In other cases
  // both results stay -1.
  if (ARecordIndex != fProvider->PrevEditingNeighbour() && ARecordIndex != fProvider->NextEditingNeighbour()) return;
  // The rows as last built; a list left stale by earlier changes in this update may name
  // records that are gone, so only indexes still in range are taken.
  const int p = fInfo->GetRecordListIndex(ARecordIndex);
  if (p < 0) return;
  const int editing = fProvider->EditingRecordIndex();
  auto at = [&](int APosition) {
    const int r = APosition >= 0 && APosition < fInfo->GetRecordListCount() ? fInfo->GetRecordListItem(APosition) : -1;
    return r >= 0 && r < GetRecordCount() ? r : -1;
  };
  int before = p - 1, after = p + 1;
  // The edited record cannot be its own neighbour, so it is stepped over. With rows 4, 5, 6, 7,
  // record 6 edited and 5 removed, the leader is 4 and the follower 7.
  if (at(before) == editing && editing >= 0) --before;
  if (at(after) == editing && editing >= 0) ++after;
  ALeader = at(before);
  AFollower = at(after);
}

Variant TkcCustomDataController::GetRecordId(int ARecordIndex) {
  if (ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) throw EkcInvalidDataControllerOperation(kcRecordIndexError);
  // The storage's own ID is preferred, then the source's key. Null tells the caller that the
  // record has no lasting identity, just its index.
  if (fDataStorage->UseRecordID()) return Variant(fDataStorage->GetRecordID(ARecordIndex));
  if (IsProviderMode() && fProvider->SupportsRecordKeys()) return fProvider->GetRecordKey(ARecordIndex);
  return Null();
}

// One value per grouping level, outermost first. An invalid record index still gives an array of
// the full length, filled with Null.
Variant TkcCustomDataController::GetGroupValues(int ARecordIndex) {
  TkcGroupingFieldList* list = fInfo->GroupingFieldList();
  Variant values = Variant::MakeArray(list->GetCount());
  const bool valid = ARecordIndex >= 0 && ARecordIndex < GetRecordCount();
  for (int l = 0; l < list->GetCount(); ++l)
    values.SetItem(l, valid ? GetGroupingFieldValue(ARecordIndex, list->GetItem(l).Field) : Null());
  return values;
}

// ---- Values -----------------------------------------------------------------------------------------------

bool TkcCustomDataController::IsSourceField(TkcCustomDataField* AField) {
  // A hidden field counts as coming from the source when it shares the column of a field that is
  // not hidden.
  if (!AField->Internal()) return true;
  return AField->SharedField() && !AField->SharedField()->Internal();
}

Variant TkcCustomDataController::GetLocalValue(int ARecordIndex, TkcCustomDataField* AField) {
  // Grid mode stores no source values, so they are read from the provider. Fields that are not
  // from the source still have a column in the storage; one without a column reads Null.
  if (IsGridMode() && IsSourceField(AField)) return fProvider->GetExternalValue(ARecordIndex, AField);
  if (TkcValueDef* column = AField->ValueColumn()) return fDataStorage->GetValue(ARecordIndex, column);
  return Null();
}

String TkcCustomDataController::GetLocalDisplayText(int ARecordIndex, TkcCustomDataField* AField) {
  if (IsGridMode() && IsSourceField(AField)) return fProvider->GetExternalDisplayText(ARecordIndex, AField);
  if (TkcValueDef* column = AField->ValueColumn()) return fDataStorage->GetDisplayText(ARecordIndex, column);
  return String();
}

Variant TkcCustomDataController::GetSourceValue(int ARecordIndex, TkcCustomDataField* AField) {
  // Internal records have negative indexes and live in the storage even in provider mode, so they
  // take the local way. The text version below follows the same rule.
  if (ARecordIndex >= 0 && IsProviderMode() && IsSourceField(AField)) return fProvider->GetValue(ARecordIndex, AField);
  return GetLocalValue(ARecordIndex, AField);
}

String TkcCustomDataController::GetSourceDisplayText(int ARecordIndex, TkcCustomDataField* AField) {
  if (ARecordIndex >= 0 && IsProviderMode() && IsSourceField(AField))
    return fProvider->GetDisplayText(ARecordIndex, AField);
  return GetLocalDisplayText(ARecordIndex, AField);
}

Variant TkcCustomDataController::GetValue(int ARecordIndex, int AItemIndex) {
  CheckRecordIndex(ARecordIndex);
  return GetSourceValue(ARecordIndex, GetItemField(AItemIndex));
}

String TkcCustomDataController::GetDisplayText(int ARecordIndex, int AItemIndex) {
  CheckRecordIndex(ARecordIndex);
  return GetSourceDisplayText(ARecordIndex, GetItemField(AItemIndex));
}

void TkcCustomDataController::SetValue(int ARecordIndex, int AItemIndex, const Variant& AValue) {
  // Both indexes are checked before grid mode returns, so a wrong index throws even where nothing
  // can be written.
  CheckRecordIndex(ARecordIndex);
  TkcCustomDataField* f = GetItemField(AItemIndex);
  if (IsGridMode()) return;
  if (IsProviderMode() && ARecordIndex >= 0)
    fProvider->SetSourceValue(ARecordIndex, f, AValue);
  else if (TkcValueDef* column = f->ValueColumn())
    fDataStorage->SetValue(ARecordIndex, column, AValue);
  // Merged with other pending changes and followed by a refresh, because a new value can move or
  // hide the record. Put many calls inside BeginUpdate and EndUpdate to have the notifications
  // sent together.
  DataChanged(dcField, AItemIndex, ARecordIndex);
}

void TkcCustomDataController::SetDisplayText(int ARecordIndex, int AItemIndex, const String& AText) {
  CheckRecordIndex(ARecordIndex);
  TkcCustomDataField* f = GetItemField(AItemIndex);
  if (IsGridMode()) return;
  if (IsProviderMode() && ARecordIndex >= 0)
    fProvider->SetDisplayText(ARecordIndex, f, AText);
  else if (TkcValueDef* column = f->ValueColumn())
    fDataStorage->SetDisplayText(ARecordIndex, column, AText);
  DataChanged(dcField, AItemIndex, ARecordIndex);
}

Variant TkcCustomDataController::GetRecordFieldsValue(int ARecordIndex,
                                                      const std::vector<TkcCustomDataField*>& AFields) {
  // The shape depends on the count: no fields give the source's record key (Null outside provider
  // mode), one field gives its plain value, and several give an array in the order of AFields.
  if (AFields.empty()) return IsProviderMode() ? fProvider->GetRecordKey(ARecordIndex) : Null();
  if (AFields.size() == 1) return GetSourceValue(ARecordIndex, AFields[0]);
  Variant values = Variant::MakeArray(static_cast<int>(AFields.size()));
  for (std::size_t i = 0; i < AFields.size(); ++i)
    values.SetItem(static_cast<int>(i), GetSourceValue(ARecordIndex, AFields[i]));
  return values;
}

Variant TkcCustomDataController::GetCompareValue(int ARecordIndex, TkcCustomDataField* AField) {
  // Mode 2 compares the display texts; the other modes compare the values.
  if (FieldCompareMode(AField) == 2) return Variant(GetSourceDisplayText(ARecordIndex, AField));
  return GetSourceValue(ARecordIndex, AField);
}

// ---- Structure and loading ----------------------------------------------------------------------------------

void TkcCustomDataController::UpdateStructure() {
  // Adapts storage, hidden handle field and data to the provider's present mode, all inside one
  // owner update. Editing is reset first, because the records being edited may not survive.
  kcBracket([this] { BeginOwnerUpdate(); },
            [this] {
              fProvider->ResetEditing();
              // A storage that holds the data itself is not cleared here, so unbound records are
              // kept.
              if (!CanUseStorage()) fDataStorage->Clear(false);
              ForgetBookmark();
              fInfo->Refresh(true);
              CheckBookmark(-1);
              fDataStorage->SetStoredValuesOnly(IsProviderMode() || IsGridMode());
              fDataStorage->SetUseRecordID(IsUseRecordID());
              if (IsProviderMode()) {
                // The hidden integer field exists in provider mode and is taken away outside it.
                // It is added once and kept over later calls.
                if (!fHandleField) {
                  fHandleField = CreateHiddenField();
                  fHandleField->SetColumnTypeClass(TkcIntegerValueType::Class());
                }
              } else if (fHandleField) {
                TkcCustomDataField* f = fHandleField;
                fHandleField = nullptr;
                delete f;
              }
              // Must be set before the next call, which may load the data again;
              // ApplyStructureChange takes the mark back when it is done.
              fStructureRefreshed = true;
              StructureChanged(true);
            },
            [this] { EndOwnerUpdate(); });
}

void TkcCustomDataController::StructureChanged(bool /*AFlag*/) { CheckStructureChanged(fProvider->IsDataActive()); }

void TkcCustomDataController::CheckStructureChanged(bool AActive) {
  // Loading can report structure changes of its own, and those must not start a second load inside
  // the first. In grid mode under a lock the work waits for CheckChanges.
  if (fInStructureCheck) return;
  if (fInfo->LockCount() > 0 && IsGridMode()) {
    fGridModeReloadPending = true;
    return;
  }
  if (NeedsStructureCheck()) ApplyStructureChange(AActive);
}

void TkcCustomDataController::ApplyStructureChange(bool AReloadFields) {
  // Taken back in the closing step together with fStructureRefreshed. If it stayed set,
  // CheckStructureChanged would ignore later changes.
  fInStructureCheck = true;
  kcBracket([this] { BeginOwnerUpdate(); },
            [&] {
              if (NeedsStructureCheck()) {
                // While reloading is locked the one reload waits for the unlock: a structure
                // built field by field reads the records once, not once per field.
                if (fDataReloadLockCount > 0) {
                  fDataReloadPending = true;
                } else {
                  if (AReloadFields || fProvider->HasFieldList()) UpdateFields();
                  if (!IsGridModeReloadPending()) LoadData();
                }
              }
              // Runs even if nothing was loaded, so a total change still rebuilds the rows.
              fInfo->Refresh(true);
            },
            [this] {
              fInStructureCheck = false;
              fStructureRefreshed = false;
              EndOwnerUpdate();
            });
}

void TkcCustomDataController::UpdateFields() {
  // Refreshing a field can add or delete others, which shifts the positions. Each field is
  // therefore remembered by pointer and refreshed once, however often the scan starts again.
  std::vector<TkcCustomDataField*> updated;
  bool restart = true;
  while (restart) {
    restart = false;
    for (int i = 0; i < fFields->Count(); ++i) {
      TkcCustomDataField* f = fFields->Fields(i);
      if (std::find(updated.begin(), updated.end(), f) != updated.end()) continue;
      const int before = fFields->Count();
      RefreshField(f);
      updated.push_back(f);
      if (fFields->Count() != before || fFields->IndexOf(f) < 0) {
        // A field went away during the scan: start again from the first field.
        std::vector<TkcCustomDataField*> alive;
        // Pointers of deleted fields are dropped here. A field created later could get the same
        // address and would wrongly be skipped as already refreshed.
        for (auto* u : updated)
          if (fFields->IndexOf(u) >= 0) alive.push_back(u);
        updated.swap(alive);
        restart = true;
        break;
      }
    }
  }
}

void TkcCustomDataController::LoadData() {
  fDataStorage->Clear(fProvider->DataChangedLocked());
  if (fProvider->IsDataActive() && !IsProviderRecordMode()) {
    // A detail controller without a master record, such as a relation's template, has no records
    // of its own to load. In provider mode loading is called regardless.
    if (!(GetMasterRelation() && GetMasterRecordIndex() == -1 && !IsProviderMode())) LoadAllRecords();
    AfterLoadData();
  }
  // Sent even if nothing was loaded, so the control also learns of a storage that has just been
  // emptied.
  AddChanges(dccData);
  DataLoaded();
}

void TkcCustomDataController::AfterLoadData() {
  fInfo->Refresh(true);
  UpdateFocusing();
}

void TkcCustomDataController::DataLoaded() {
  // For a detail with a master record, this flag makes SendChanges have the template's focus
  // worked out again.
  if (GetMasterRelation() && GetMasterRecordIndex() >= 0) AddChanges(dccDetailData);
  AfterDataLoaded();
}

void TkcCustomDataController::LoadAllRecords() {
  // In grid mode the provider loads on its own terms, without saving and restoring the source's
  // position.
  if (fProvider->IsGridMode()) {
    fDataStorage->BeginLoad();
    kcBracket([] {}, [this] { fProvider->LoadRecords(); }, [this] { fDataStorage->EndLoad(); });
    return;
  }
  fProvider->BeginFreeze();
  kcBracket([] {},
            [this] {
              // The walk below moves the source's current record, so the position is saved first
              // and restored in the closing step. The freeze stands around both.
              fProvider->SavePosition();
              fProvider->First();
              // Going to the first record may have recreated the source's fields. They must be
              // bound again before a reader is made, since it reads through them.
              if (fProvider->RecreatedFieldsAfterFirst()) UpdateFields();
              fDataStorage->BeginLoad();
              kcBracket([] {},
                        [this] {
                          if (IsProviderMode()) {
                            fProvider->RefreshSource();
                          } else if (!fProvider->TakeLoadedRecords()) {
                            std::unique_ptr<TkcValueDefReader> reader(fProvider->CreateValueDefReader());
                            while (!fProvider->IsEOF()) {
                              const int r = fDataStorage->AppendRecord();
                              fDataStorage->ReadRecord(r, reader.get());
                              AfterRecordRead(r);
                              fProvider->Next();
                            }
                          }
                        },
                        [this] { fDataStorage->EndLoad(); });
              fLoadedWhileActivating = fProvider->ActiveChanging();
            },
            [this] {
              fProvider->RestorePosition();
              fProvider->EndFreeze();
            });
}

void TkcCustomDataController::AfterRecordRead(int ARecordIndex) { fProvider->SyncRecordPosition(ARecordIndex); }

int TkcCustomDataController::AppendRecordFrom(TkcValueDefReader* AReader, int AHandle) {
  // AHandle is used in provider mode and AReader otherwise, so a caller has to supply the one that
  // fits.
  if (IsProviderMode()) return fProvider->AppendSourceRecord(AHandle);
  const int r = fDataStorage->AppendRecord();
  fDataStorage->ReadRecord(r, AReader);
  AfterRecordRead(r);
  return r;
}

void TkcCustomDataController::BeginRecordsReading() {
  // Must be paired with EndRecordsReading, which undoes the three steps in reverse order and then
  // updates focus and rows. Use AppendRecordFrom in between.
  fProvider->BeginFreeze();
  fProvider->SavePosition();
  fDataStorage->BeginLoad();
}

void TkcCustomDataController::EndRecordsReading() {
  fDataStorage->EndLoad();
  fProvider->RestorePosition();
  fProvider->EndFreeze();
  UpdateFocusing();
  fInfo->Refresh(true);
}

void TkcCustomDataController::CopyRecordData(int ASourceRecord, int ADestinationRecord) {
  TkcValueDefRecordReader reader(this, ASourceRecord);
  // A source cannot take over a record whole, so the values are written column by column. Stored
  // and internal records are copied by one read through the same reader.
  if (IsProviderMode() && ADestinationRecord >= 0) {
    TkcValueDefs* defs = fDataStorage->ValueDefs();
    for (int i = 0; i < defs->Count(); ++i)
      WriteRecordToSource(defs->Items(i), ASourceRecord, ADestinationRecord, &reader);
  } else {
    fDataStorage->ReadRecord(ADestinationRecord, &reader);
  }
  // Internal records take part in no row, so copying into one is not announced.
  if (ADestinationRecord >= 0) DataChanged(dcRecord, -1, -1);
}

void TkcCustomDataController::WriteRecordToSource(TkcValueDef* AValueDef, int /*ASourceRecord*/, int ADestinationRecord,
                                                  TkcValueDefReader* AReader) {
  // Internal columns and columns without a field have no counterpart in the source and are
  // skipped.
  if (AReader->IsInternalColumn(AValueDef)) return;
  TkcCustomDataField* field = FieldOfValueDef(AValueDef);
  if (!field) return;
  fProvider->SetSourceValue(ADestinationRecord, field, AReader->GetValue(AValueDef));
  // Written after the value, so the kept text is the last word for a column that stores both.
  if (AValueDef->KeepsDisplayText())
    fProvider->SetDisplayText(ADestinationRecord, field, AReader->GetDisplayText(AValueDef));
}

void TkcCustomDataController::ResetInternalRecords() {
  // The storage calls this when it clears its internal records. The indexes remembered for them
  // would otherwise name records that no longer exist.
  fNewItemRowRecordIndex = 0;
  if (fProvider) fProvider->ForgetSavedRecord();
}

void TkcCustomDataController::ActiveChanged(bool AActive) {
  fActive = AActive;
  CheckStructureChanged(fProvider->IsDataActive());
  CheckMasterHasChildren();
}

void TkcCustomDataController::RecordAdded(int ARecordIndex) {
  // Detail controllers held for later masters follow their record.
  if (!HasRelations()) return;
  for (int r = ARecordIndex + 1; r < GetRecordCount(); ++r)
    for (int i = 0; i < fRelations->GetCount(); ++i)
      if (TkcCustomDataController* d = GetDetailDataController(r, i)) d->fMasterRecordIndex = r;
}

void TkcCustomDataController::RecordRemoved(int ARecordIndex) {
  CheckEditingAfterRemoval(ARecordIndex);
  if (!HasRelations()) return;
  // Starts at the removed index itself, because the next record has moved into that place.
  for (int r = ARecordIndex; r < GetRecordCount(); ++r)
    for (int i = 0; i < fRelations->GetCount(); ++i)
      if (TkcCustomDataController* d = GetDetailDataController(r, i)) d->fMasterRecordIndex = r;
}

void TkcCustomDataController::UpdateFocusing() {
  // While the provider is locating a record and the focus is on its way, resetting would undo the
  // move.
  if (fProvider->LocateCount() > 0 && fInfo->Focusing()) return;
  fInfo->ResetFocus();
}

void TkcCustomDataController::RefreshRows() {
  BeginUpdate();
  kcBracket([] {}, [this] { fInfo->Refresh(true); }, [this] { EndUpdate(); });
}

// ---- Comparison, sorting and filtering --------------------------------------------------------------------

int TkcCustomDataController::FieldCompareMode(TkcCustomDataField* AField) const {
  const int i = fFields->IndexOf(AField);
  // The modes lie in a list by field position, which may be shorter than the field list; a field
  // beyond its end has mode 0. In IsCompareByController 0 means undecided, above 0 the controller
  // compares and below 0 the stored values are compared.
  return i >= 0 && static_cast<std::size_t>(i) < fCompareModes.size() ? fCompareModes[static_cast<std::size_t>(i)] : 0;
}

void TkcCustomDataController::SetFieldCompareMode(TkcCustomDataField* AField, int AMode) {
  const int i = fFields->IndexOf(AField);
  if (i < 0) return;
  if (static_cast<std::size_t>(i) >= fCompareModes.size())
    fCompareModes.resize(static_cast<std::size_t>(fFields->Count()), 0);
  fCompareModes[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(AMode);
}

bool TkcCustomDataController::NeedsLocaleCompare(TkcCustomDataField* AField) {
  // Both options change how texts are ordered, which the stored compare does not know about.
  // Columns that are not text are unaffected.
  return (fOptions.Contains(dcoAnsiSort) || fOptions.Contains(dcoCaseInsensitive)) && AField->ValueColumn() &&
         AField->ValueColumn()->IsTextType();
}

bool TkcCustomDataController::IsFieldSortedByDisplayText(TkcCustomDataField* AField) {
  if (AField->Internal()) return false;
  const int item = GetItemIndexOfField(AField);
  // The option serves as the default answer, which the item may override. IsItemSortedByText
  // passes true as the default, so the two can differ for the same item.
  return item >= 0 && GetItemSortByDisplayText(item, fOptions.Contains(dcoSortByDisplayText));
}

bool TkcCustomDataController::IsItemSortedByText(int AItemIndex) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  return GetItemSortByDisplayText(AItemIndex, true) ||
         (fOptions.Contains(dcoAnsiSort) && f->ValueColumn() && f->ValueColumn()->IsTextType());
}

bool TkcCustomDataController::IsCompareByController(TkcCustomDataField* AField) {
  const int mode = FieldCompareMode(AField);
  // A mode set beforehand is taken as final. This saves the tests below, which would otherwise run
  // for each pair a sort compares.
  if (mode != 0) return mode > 0;
  if (ItemCustomCompare(AField) || NeedsLocaleCompare(AField) || IsFieldSortedByDisplayText(AField)) return true;
  return IsProviderMode() && !fProvider->RecordSource()->StorageComparable();
}

int TkcCustomDataController::CompareStoredValues(int ARecordIndex1, int ARecordIndex2, TkcCustomDataField* AField) {
  TkcValueDef* column = AField->ValueColumn();
  // In provider mode the source compares, so a field without a column still works there; elsewhere
  // such a field makes all records equal.
  if (!column && !IsProviderMode()) return 0;
  if (IsProviderMode()) return fProvider->CompareRecords(ARecordIndex1, ARecordIndex2, AField);
  return fDataStorage->CompareRecords(ARecordIndex1, ARecordIndex2, column);
}

int TkcCustomDataController::CompareItemTexts(const String& AText1, const String& AText2) {
  const bool ansi = fOptions.Contains(dcoAnsiSort), nocase = fOptions.Contains(dcoCaseInsensitive);
  int r;
  if (ansi && nocase)
    r = AnsiCompareText(AText1, AText2);
  else if (ansi)
    r = AnsiCompareStr(AText1, AText2);
  else if (nocase)
    r = AnsiUpperCase(AText1).compare(AnsiUpperCase(AText2));
  else
    return CompareVariants(Variant(AText1), Variant(AText2));
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int TkcCustomDataController::CompareRecordsByField(int ARecordIndex1, int ARecordIndex2, TkcCustomDataField* AField) {
  const bool byEvent = static_cast<bool>(OnCompare) && !AField->Internal();
  if (byEvent || IsCompareByController(AField)) {
    // The source's own compare is used if no event wants the values and both records are real
    // ones, since it knows nothing of internal records with negative indexes.
    if (!byEvent && IsProviderMode() && fProvider->RecordSource()->ComparesRecords() && ARecordIndex1 >= 0 &&
        ARecordIndex2 >= 0)
      return fProvider->CustomCompareRecords(ARecordIndex1, ARecordIndex2, AField);
    const Variant v1 = GetCompareValue(ARecordIndex1, AField);
    const Variant v2 = GetCompareValue(ARecordIndex2, AField);
    // The event gets both records and their values and decides alone. A handler that leaves result
    // alone makes the records equal.
    if (byEvent) {
      int result = 0;
      OnCompare(this, ARecordIndex1, ARecordIndex2, GetItemIndexOfField(AField), v1, v2, result);
      return result;
    }
    if (v1.IsStr() && v2.IsStr()) return CompareItemTexts(v1.AsString(), v2.AsString());
    return CompareVariants(v1, v2);
  }
  return CompareStoredValues(ARecordIndex1, ARecordIndex2, AField);
}

int TkcCustomDataController::CompareRecordsBySortInfo(int ARecordIndex1, int ARecordIndex2,
                                                      const TkcDataSortInfo& AInfo) {
  const int r = CompareRecordsByField(ARecordIndex1, ARecordIndex2, AInfo.Field);
  // The direction is applied here and nowhere in the compare functions above, which always answer
  // for ascending order.
  return AInfo.SortOrder == soDescending ? -r : r;
}

void TkcCustomDataController::SetItemSortIndex(int AItemIndex, int ASortIndex) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  if (GetItemSortIndex(AItemIndex) == ASortIndex) return;
  kcBracket([this] { BeginUpdate(); },
            [&] {
              TkcGroupingFieldList* grouping = fInfo->GroupingFieldList();
              // A grouped field needs an order, and ascending is its default. Taking it out of the
              // sorting therefore means dropping its own order, not changing a place in the list.
              if (grouping->Find(f) >= 0 && GetItemSortOrder(AItemIndex) == soAscending && ASortIndex == -1) {
                SetItemSortOrder(AItemIndex, soNone);
                return;
              }
              // A grouped field can have an order without being in the sorting list. Setting the
              // same order again puts it there, so that it has an index to change.
              if (fInfo->SortingFieldList()->Find(f) < 0) SetItemSortOrder(AItemIndex, GetItemSortOrder(AItemIndex));
              if (GetItemSortOrder(AItemIndex) != soNone) fInfo->ChangeSortIndex(f, ASortIndex);
            },
            [this] { EndUpdate(); });
}

void TkcCustomDataController::SetItemSortOrder(int AItemIndex, TkcDataSortOrder AOrder) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  TkcSortingFieldList* sorting = fInfo->SortingFieldList();
  // No change means the same order for a field in the sorting list, or soNone for one neither
  // sorted nor grouped. A grouped field goes on, since its order may still have to be changed.
  if (sorting->Find(f) >= 0 ? sorting->FieldSortOrder(f) == AOrder
                            : (AOrder == soNone && fInfo->GroupingFieldList()->Find(f) < 0))
    return;
  // The edited record is saved before the rows move, so the edit is not carried through the new
  // order.
  PostIfEditing();
  fSortingChanged = true;
  BeginUpdate();
  kcBracket([] {}, [&] { fInfo->ChangeFieldSorting(f, AOrder); }, [this] { EndUpdate(); });
}

TkcDataSortOrder TkcCustomDataController::GetItemSortOrder(int AItemIndex) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  // The sorting list has the first word; the grouping list answers for fields that are grouped
  // without being sorted.
  TkcDataSortOrder order = fInfo->SortingFieldList()->FieldSortOrder(f);
  return order != soNone ? order : fInfo->GroupingFieldList()->FieldSortOrder(f);
}

int TkcCustomDataController::GetItemSortIndex(int AItemIndex) {
  return fInfo->SortingFieldList()->Find(GetItemField(AItemIndex));
}

int TkcCustomDataController::GetSortingItemIndex(int APosition) {
  return GetItemIndexOfField(fInfo->SortingFieldList()->GetItem(APosition).Field);
}

void TkcCustomDataController::ClearSorting(bool AKeepGroupedItems) { fInfo->ClearSorting(AKeepGroupedItems); }

bool TkcCustomDataController::RefreshItemSorting(int AItemIndex) {
  // -1 asks for a refresh whatever is sorted. For an item that is not sorted nothing would move,
  // so false is returned and the rows stay as they are.
  if (AItemIndex == -1 || GetItemSortOrder(AItemIndex) != soNone) {
    RefreshRows();
    return true;
  }
  return false;
}

int TkcCustomDataController::GetSortingBySummaryItemIndex() {
  return fSortBySummaryField ? GetItemIndexOfField(fSortBySummaryField) : -1;
}

void TkcCustomDataController::SetSortingBySummaryItemIndex(int AItemIndex) {
  if (AItemIndex == GetSortingBySummaryItemIndex()) return;
  // -1 stands for no item. The mark tells the row engine that the order of groups has changed
  // although the grouping itself has not.
  fSortBySummaryField = AItemIndex == -1 ? nullptr : GetItemField(AItemIndex);
  fSummarySortChanged = true;
  AddChanges(dccGrouping);
}

TkcDataSortOrder TkcCustomDataController::GetSortingBySummaryOrder() {
  const int item = GetSortingBySummaryItemIndex();
  return item == -1 ? soNone : GetItemSortOrder(item);
}

bool TkcCustomDataController::DoFilterRecord(int ARecordIndex) {
  // Without a handler each record is accepted, and a handler that does not touch accept lets the
  // record through.
  bool accept = true;
  if (fOnFilterRecord) fOnFilterRecord(this, ARecordIndex, accept);
  return accept;
}

bool TkcCustomDataController::DoIncrementalFilterRecord(int ARecordIndex) {
  return MatchTextCaseInsensitive(GetSourceDisplayText(ARecordIndex, fIncrementalFilterField), fIncrementalFilterText,
                                  true);
}

TkcDataFilterCriteria* TkcCustomDataController::CreateFilterCriteria() {
  TkcDataFilterCriteria* c = GetFilterCriteriaClass().Create(this);
  fFilterList->Add(c);
  return c;
}

void TkcCustomDataController::FilterChanged() {
  fRefilterAfterPost = true;
  // The edit is given up before the rows are filtered, since the edited record may drop out of
  // them. Afterwards the bookmark is checked, because its record may be hidden now.
  Cancel();
  RefreshRows();
  CheckBookmark(-1);
  UpdateSelectionSnapshot();
}

void TkcCustomDataController::SummaryChanged(bool /*ARegroup*/) { fInfo->SummaryChanged(false); }

int TkcCustomDataController::SetIncrementalFilter(int AItemIndex, const String& AText) {
  fIncrementalFilterField = GetItemField(AItemIndex);
  fIncrementalFilterText = AText;
  RefreshRows();
  // The first record left, so the caller can focus it, or -1 if nothing matches. An index here is
  // a record index, not a position.
  return GetFilteredRecordCount() > 0 ? GetFilteredRecordIndex(0) : -1;
}

void TkcCustomDataController::ResetIncrementalFilter() {
  if (!HasIncrementalFilter()) return;
  fIncrementalFilterField = nullptr;
  fIncrementalFilterText.clear();
  // FieldRemoved calls this during destruction too, when there are no rows left to refresh.
  if (!IsDestroying()) RefreshRows();
}

bool TkcCustomDataController::ChangeIncrementalFilterText(const String& AText) {
  // False for an unchanged text spares the rows a refresh. True means they were filtered again,
  // not that something matched.
  if (!HasIncrementalFilter() || AText == fIncrementalFilterText) return false;
  SetIncrementalFilter(GetItemIndexOfField(fIncrementalFilterField), AText);
  return true;
}

int TkcCustomDataController::FindRecordByDisplayText(int AStartPosition, int AItemIndex, const String& AText,
                                                     bool APartial, bool AWrap, bool AForward) {
  CheckItemIndex(AItemIndex);
  const int count = GetFilteredRecordCount();
  // The start is a position in the filtered list, while the result is a record index. A start
  // outside the list gives -1.
  if (AStartPosition < 0 || AStartPosition >= count) return -1;
  auto matches = [&](int p) {
    const int r = GetFilteredRecordIndex(p);
    return MatchTextCaseInsensitive(GetSearchDisplayText(r, AItemIndex), AText, APartial);
  };
  if (AForward) {
    for (int p = AStartPosition; p < count; ++p)
      if (matches(p)) return GetFilteredRecordIndex(p);
    // Wrapping covers the positions before the start, so none is tried twice: from 3 of 5 forward
    // the order is 3, 4, 0, 1, 2. A start at 0 has already covered everything.
    if (AWrap && AStartPosition != 0)
      for (int p = 0; p < AStartPosition; ++p)
        if (matches(p)) return GetFilteredRecordIndex(p);
  } else {
    for (int p = AStartPosition; p >= 0; --p)
      if (matches(p)) return GetFilteredRecordIndex(p);
    // A backward search wraps unless it started at the last position (which it has covered).
    if (AWrap && AStartPosition != count - 1)
      for (int p = count - 1; p > AStartPosition; --p)
        if (matches(p)) return GetFilteredRecordIndex(p);
  }
  return -1;
}

// ---- Rows, focus, bookmark and selection --------------------------------------------------------------------

int TkcCustomDataController::GetRowIndexByRecordIndex(int ARecordIndex, bool AMakeVisible) {
  CheckRecordIndex(ARecordIndex);
  // With AMakeVisible the info may open collapsed groups to give the record a row, which changes
  // the row indexes obtained before.
  return fInfo->GetRowIndexByRecordIndex(ARecordIndex, AMakeVisible);
}

int TkcCustomDataController::GetLastRecordIndex() {
  // The last row may be a group row; its record index is what the row info gives for it. -1
  // without rows.
  const int rows = GetRowCount();
  return rows > 0 ? GetRowInfo(rows - 1).RecordIndex : -1;
}

bool TkcCustomDataController::FocusRow(int ARowIndex) {
  // Where the source follows the focus, it must agree to leave the current record. During an
  // insertion, or if the row stays the same, it is not asked.
  if (fProvider->IsSyncMode() && !fProvider->IsInserting() && ARowIndex != GetFocusedRowIndex() &&
      !CanFocusedRowChange())
    return false;
  // Details finish their editing before the focus leaves their master row. The result true says
  // the change was allowed, not that the row exists.
  if (ARowIndex != GetFocusedRowIndex()) FinishDetailsEditing();
  fInfo->ChangeFocusedRow(ARowIndex);
  return true;
}

bool TkcCustomDataController::FocusRecord(int ARecordIndex) {
  // The record is made visible first, since a record inside a collapsed group has no row to focus.
  return FocusRow(GetRowIndexByRecordIndex(ARecordIndex, true));
}

void TkcCustomDataController::EnsureFocusedRow() {
  // A focused new item row also has no row index, so it is tested separately; otherwise the focus
  // would be pulled away from it.
  if (GetFocusedRowIndex() < 0 && !GetNewItemRowFocused() && GetRowCount() > 0) FocusRow(0);
}

bool TkcCustomDataController::FocusSelectedRow(int AIndex) {
  const int row = GetSelectedRowIndex(AIndex);
  FocusRow(row);
  // Checks where the focus really is, because FocusRow can be refused or end on another row.
  return row >= 0 && GetFocusedRowIndex() == row;
}

int TkcCustomDataController::GetSourceCurrentRecordIndex() {
  if (fProvider->IsActive() && fProvider->IsSyncMode()) return fProvider->GetActiveRecordIndex();
  return GetFocusedRecordIndex();
}

bool TkcCustomDataController::CanFocusRecord(int ARecordIndex) {
  // Leaving the edited record posts it when the provider is not active. The answer is true in
  // either case; a failing post stops the move by its exception.
  if (!fProvider->IsActive() && ARecordIndex != fProvider->EditingRecordIndex()) PostIfEditing();
  return true;
}

void TkcCustomDataController::ForEachRow(bool ASelectedOnly, const std::function<void(int, const TkcRowInfo&)>& AProc) {
  // Counts and rows are read anew at each step, so AProc may change them, but rows it removes
  // shift later ones and some may then be missed.
  if (ASelectedOnly) {
    for (int i = 0; i < GetSelectedCount(); ++i) {
      const int row = GetSelectedRowIndex(i);
      AProc(row, GetRowInfo(row));
    }
  } else {
    for (int row = 0; row < GetRowCount(); ++row) AProc(row, GetRowInfo(row));
  }
}

bool TkcCustomDataController::StoreBookmark() {
  const int record = GetFocusedRecordIndex();
  // False if the bookmark was there already, which lets SaveBookmark skip the notification. With
  // no focused record, -1 is stored and there is no bookmark.
  if (record == fBookmarkRecordIndex) return false;
  fBookmarkRecordIndex = record;
  return true;
}

void TkcCustomDataController::SaveBookmark() {
  if (StoreBookmark()) AddChanges(dccBookmark);
}

void TkcCustomDataController::GotoBookmark() {
  if (IsBookmarkAvailable()) FocusBookmark();
}

void TkcCustomDataController::ClearBookmark() {
  const bool was = IsBookmarkAvailable();
  ForgetBookmark();
  // Announced only when a bookmark was really lost; clearing twice sends one change.
  if (was != IsBookmarkAvailable()) AddChanges(dccBookmark);
}

bool TkcCustomDataController::IsBookmarkRow(int ARowIndex) {
  return IsBookmarkAvailable() && GetRowInfo(ARowIndex).RecordIndex == fBookmarkRecordIndex;
}

bool TkcCustomDataController::IsBookmarkInvalid(int ARecordIndex) {
  // Invalid if it is on the given record, or if its record is not in the record list, for example
  // because a filter hides it. -1 asks for the second test alone.
  if (ARecordIndex != -1 && ARecordIndex == fBookmarkRecordIndex) return true;
  return fInfo->GetRecordListIndex(fBookmarkRecordIndex) < 0;
}

void TkcCustomDataController::CheckBookmark(int ARecordIndex) {
  if (IsBookmarkAvailable() && IsBookmarkInvalid(ARecordIndex)) {
    ForgetBookmark();
    AddChanges(dccBookmark);
  }
}

void TkcCustomDataController::SetMultiSelect(bool Value) {
  if (fMultiSelect == Value) return;
  fMultiSelect = Value;
  // In the other mode this flag says whether the focused row counts as selected, so returning to
  // single select starts from its default.
  fFocusedSelected = true;
  kcBracket([this] { BeginUpdate(); },
            [&] {
              if (!Value)
                ClearSelection();
              else if (GetFocusedRowIndex() >= 0)
                ChangeRowSelection(GetFocusedRowIndex(), true);
            },
            [this] { EndUpdate(); });
  if (fSummary->CountsSelection()) fInfo->SummaryChanged(false);
}

void TkcCustomDataController::SetFocusedSelected(bool Value) {
  // With multi-select the selection is a list of its own and this flag has no say, so it is not
  // changed.
  if (fMultiSelect || fFocusedSelected == Value) return;
  fFocusedSelected = Value;
  if (GetFocusedRowIndex() >= 0) {
    fSelectionSnapshotCount = 1;
    fSelectionSnapshotRow = GetFocusedRowIndex();
    AddChanges(dccSelection);
  }
}

int TkcCustomDataController::GetSelectedCount() {
  if (fMultiSelect) return fInfo->GetSelectedCount();
  // Without multi-select the selection follows the focus: one row if there is a focused row that
  // counts, otherwise none.
  return fFocusedSelected && GetFocusedRowIndex() >= 0 ? 1 : 0;
}

int TkcCustomDataController::GetSelectedRowIndex(int AIndex) {
  if (fMultiSelect) return fInfo->GetSelectedRowIndex(AIndex);
  // The single selected row has index 0; a higher index gives -1 instead of failing.
  return AIndex == 0 && fFocusedSelected ? GetFocusedRowIndex() : -1;
}

bool TkcCustomDataController::IsRowSelected(int ARowIndex) {
  if (fMultiSelect) return fInfo->IsRowSelected(ARowIndex);
  return fFocusedSelected && ARowIndex == GetFocusedRowIndex();
}

void TkcCustomDataController::ChangeRowSelection(int ARowIndex, bool ASelect) {
  if (fMultiSelect) fInfo->ChangeRowSelection(ARowIndex, ASelect);
}

void TkcCustomDataController::SelectRows(int AFromRow, int AToRow) {
  if (!fMultiSelect) return;
  kcBracket([this] { BeginUpdate(); }, [&] { fInfo->SelectRowRange(AFromRow, AToRow); }, [this] { EndUpdate(); });
}

void TkcCustomDataController::SelectAll() {
  if (GetRowCount() > 0) SelectRows(0, GetRowCount() - 1);
}

void TkcCustomDataController::SetSelectionAnchor(int ARowIndex) {
  // The anchor must be an existing row, unlike the focus, which may be -1.
  if (ARowIndex < 0 || ARowIndex >= GetRowCount()) throw EkcInvalidDataControllerOperation(kcRowIndexError);
  fInfo->Selection()->SetAnchorRowIndex(ARowIndex);
}

int TkcCustomDataController::GetSelectionAnchorRowIndex() { return fInfo->Selection()->AnchorRowIndex(); }

void TkcCustomDataController::SelectFromAnchor(int ARowIndex, bool AKeepSelection) {
  if (!HasSelectionAnchor()) return;
  // Read before the selection is cleared, so the range does not depend on what clearing does to
  // the anchor.
  const int anchor = GetSelectionAnchorRowIndex();
  kcBracket([this] { BeginUpdate(); },
            [&] {
              if (!AKeepSelection) ClearSelection();
              SelectRows(anchor, ARowIndex);
            },
            [this] { EndUpdate(); });
}

void TkcCustomDataController::ClearSelection() {
  BeginUpdate();
  kcBracket([] {}, [this] { fInfo->ClearSelection(); }, [this] { EndUpdate(); });
}

void TkcCustomDataController::SelectFocusedRow() {
  if (fMultiSelect) ResetSelectionToFocused();
}

void TkcCustomDataController::ResetSelectionToFocused() {
  // Clearing and selecting sit in one update, so listeners hear of the final selection and not of
  // an empty one in between.
  kcBracket([this] { BeginUpdate(); },
            [&] {
              ClearSelection();
              if (GetFocusedRowIndex() >= 0) SelectRows(GetFocusedRowIndex(), GetFocusedRowIndex());
            },
            [this] { EndUpdate(); });
}

TkcDataSelection* TkcCustomDataController::GetSelectionObject() { return fInfo->Selection(); }

// ---- Editing --------------------------------------------------------------------------------------------------

int TkcCustomDataController::GetActiveRecordIndex() {
  // The new item row comes first, because it has no row index and would otherwise look like no
  // focus. kcNoRecordIndex keeps "nothing" apart from the negative indexes of internal records.
  if (GetNewItemRowFocused()) return GetNewItemRowRecordIndex();
  if (GetFocusedRowIndex() < 0) return kcNoRecordIndex;
  return GetFocusedRecordIndex();
}

int TkcCustomDataController::GetEditingRecordIndex() {
  // While editing, the provider's record counts even if the focus has moved on; otherwise an edit
  // would start on the active record.
  return fProvider->IsEditing() ? fProvider->EditingRecordIndex() : GetActiveRecordIndex();
}

int TkcCustomDataController::GetNewItemRowRecordIndex() {
  // Made on first need. 0 can mean "none" because the internal records have negative indexes.
  if (fNewItemRowRecordIndex == 0) fNewItemRowRecordIndex = fDataStorage->AddInternalRecord();
  return fNewItemRowRecordIndex;
}

bool TkcCustomDataController::IsEditing() {
  // An edit state alone is not enough: the provider must also have a record it applies to.
  return (GetEditState() & (dcesInserting | dcesEditing)) && fProvider->EditingRecordIndex() != kcNoRecordIndex;
}

int TkcCustomDataController::GetEditOperations() {
  int ops = 0;
  if (fProvider->CanAppend()) ops |= dceoAppend;
  if (fProvider->CanDelete()) ops |= dceoDelete;
  if (fProvider->CanModify()) ops |= dceoModify;
  if (fProvider->CanInsert()) ops |= dceoInsert;
  // An inactive provider can always show an editor; an active one can if its current record
  // follows the focus.
  if (!fProvider->IsActive() || fProvider->IsSyncMode()) ops |= dceoShowEdit;
  return ops;
}

int TkcCustomDataController::GetEditState() {
  if (!fProvider->IsEditing()) return 0;
  // Inserting and editing exclude each other, while changing and modified are added on top. 0
  // means no edit is going on.
  int state = fProvider->IsInserting() ? dcesInserting : dcesEditing;
  if (fProvider->IsChanging()) state |= dcesChanging;
  if (fProvider->IsModified()) state |= dcesModified;
  return state;
}

bool TkcCustomDataController::IsImmediatePost() {
  return fOptions.Contains(dcoImmediatePost) || fProvider->IsReadOnly();
}

bool TkcCustomDataController::IsKeyBased() { return IsProviderMode() && fProvider->SupportsRecordKeys(); }

void TkcCustomDataController::Append() {
  if (fProvider->CanAppend()) fProvider->Append();
}

void TkcCustomDataController::Insert() {
  if (fProvider->CanInsert()) fProvider->Insert();
}

void TkcCustomDataController::StartEdit() {
  if (fProvider->CanModify()) fProvider->Edit();
}

void TkcCustomDataController::Post() {
  fRefilterAfterPost = true;
  fPosting = true;
  // Posting runs event handlers that may destroy this controller. The link outlives it and tells
  // below whether members may still be touched.
  TkcDataListenerLink* link = AddListenerLink();
  try {
    if (fProvider->IsEditing()) fProvider->Post();
  } catch (...) {
    if (link->Ref) {
      fPosting = false;
      RemoveListenerLink(link);
    } else {
      // The controller is gone and has already let go of the link, so only the link itself is
      // deleted. RemoveListenerLink would be a call on a destroyed object.
      delete link;
    }
    throw;
  }
  if (link->Ref) {
    fProvider->SetInsertedRecordIndex(-1);
    fPosting = false;
    RemoveListenerLink(link);
  } else {
    delete link;
  }
}

void TkcCustomDataController::Cancel() {
  // Cancelling moves the focus, and moving the focus can ask for a cancel again; the flag breaks
  // that circle.
  if (fInCancel) return;
  fInCancel = true;
  try {
    int row = GetFocusedRowIndex();
    if (fProvider->IsEditing()) fProvider->Cancel();
    // Cancelling an insertion may take a row away. A focus on row 5 with 5 rows left goes to row
    // 4, and with no rows left to -1.
    row = std::min(row, GetRowCount() - 1);
    if (!fInfo->InCanFocusedRowChanging()) FocusRow(row);
  } catch (...) {
    fInCancel = false;
    throw;
  }
  fInCancel = false;
}

void TkcCustomDataController::UpdateEditingRecord() { fProvider->PostEditingData(); }

bool TkcCustomDataController::InitItemEditing(int AItemIndex) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  // A field not bound to the source can be edited even if the source allows no changes. The
  // field's own rule and the provider still have to agree after that.
  if (!fProvider->CanModify() && !f->IsUnbound()) return false;
  if (!f->CanModify(GetItemValueSource(AItemIndex))) return false;
  return fProvider->CanInitEditing(GetEditingRecordIndex());
}

Variant TkcCustomDataController::GetItemEditValue(int AItemIndex, TkcDataEditValueSource AValueSource) {
  TkcCustomDataField* f = GetItemField(AItemIndex);
  // The focused new item row shows empty values until an edit starts, whatever its internal record
  // holds.
  if (fUseNewItemRowForEditing && GetNewItemRowFocused() && !fProvider->IsEditing()) return Null();
  return fProvider->GetEditValue(GetEditingRecordIndex(), f, AValueSource);
}

bool TkcCustomDataController::SetItemEditValue(int AItemIndex, const Variant& AValue,
                                               TkcDataEditValueSource AValueSource) {
  // False means the value was not taken, either because editing could not start or because the
  // provider refused it. With immediate posting a failed post throws instead.
  if (!InitItemEditing(AItemIndex)) return false;
  if (!fProvider->SetEditValue(GetEditingRecordIndex(), GetItemField(AItemIndex), AValue, AValueSource)) return false;
  if (IsImmediatePost()) Post();
  return true;
}

bool TkcCustomDataController::GetNewItemRowFocused() {
  // All three must hold: the row was focused, it is in use, and no record has the focus. The
  // stored flag alone can therefore be out of date without doing harm.
  return fNewItemRowFocused && fUseNewItemRowForEditing && GetFocusedRecordIndex() < 0;
}

void TkcCustomDataController::SetNewItemRowFocused(bool Value) {
  if (fNewItemRowFocused == Value) return;
  kcBracket([this] { BeginUpdate(); },
            [&] {
              if (Value)
                FocusRow(-1);
              else if (!IsDestroying())
                Post();
              fInfo->FocusedRecordChanged(true);
              fNewItemRowFocused = Value;
            },
            [this] { EndUpdate(); });
  // After the update, so the insertion starts from the settled focus. The getter is asked again
  // because the focus may have ended elsewhere.
  if (fOptions.Contains(dcoInsertOnNewItemRowFocusing) && GetNewItemRowFocused() && !fProvider->IsInserting()) Insert();
}

void TkcCustomDataController::SetUseNewItemRowForEditing(bool Value) {
  if (fUseNewItemRowForEditing == Value) return;
  // Both happen under the old setting, since the edit and the selection belong to the way of
  // working that is being left.
  Cancel();
  ClearSelection();
  fUseNewItemRowForEditing = Value;
  AddChanges(dccData);
}

void TkcCustomDataController::ResetNewItemRowFocused() {
  // Tells SendChanges that the new item row lost the focus, so a focus notification goes out even
  // if no record had or has it.
  if (fNewItemRowFocused) fInfo->PrevFocusingInfo()->Changed = true;
  fNewItemRowFocused = false;
}

void TkcCustomDataController::RestoreFocusAfterDelete() {
  // -1 means no particular record: if the deletion left nothing focused, the last row's record
  // gets the focus, but not under an update lock. Otherwise the remembered record is focused if it
  // still exists.
  if (fRecordToFocusAfterDeletion == -1) {
    if (fInfo->LockCount() == 0 && GetFocusedRecordIndex() < 0) {
      const int last = GetLastRecordIndex();
      if (last >= 0) FocusRecord(last);
    }
  } else if (fRecordToFocusAfterDeletion >= 0 && fRecordToFocusAfterDeletion < GetRecordCount()) {
    FocusRecord(fRecordToFocusAfterDeletion);
  }
}

void TkcCustomDataController::DeleteFocused() {
  const int row = GetFocusedRowIndex();
  if (row < 0 || !fProvider->CanDelete()) return;
  fProvider->BeginDeleting();
  kcBracket([] {},
            [&] {
              // A row above the record level is a group row, and then its records are deleted,
              // those of its inner groups included.
              if (GetRowInfo(row).Level < fInfo->DataGroups()->GetLevelCount()) {
                std::vector<int> records;
                fGroups->CollectRowRecordIndexes(records, row);
                DeleteRecordList(records);
              } else {
                DeleteFocusedRecord();
              }
              ClearSelection();
            },
            [this] { fProvider->EndDeleting(); });
}

void TkcCustomDataController::DeleteSelectedRecords() {
  if (GetSelectedCount() == 0 || !fProvider->CanDelete()) return;
  fProvider->BeginDeleting();
  kcBracket([] {},
            [this] {
              // If the selection is just the focused row, its record is deleted directly; a real
              // selection is left to the provider.
              if (IsSelectionByFocus())
                DeleteFocusedRecord();
              else
                fProvider->DeleteSelection();
            },
            [this] { fProvider->EndDeleting(); });
}

void TkcCustomDataController::DeleteFocusedRecord() {
  const int focused = GetFocusedRecordIndex();
  // The record to focus moves down with the deletion: record 6 becomes 5 when 4 is deleted. It is
  // done beforehand, because the provider may restore the focus from inside Delete.
  if (fRecordToFocusAfterDeletion >= focused && fRecordToFocusAfterDeletion >= 0) --fRecordToFocusAfterDeletion;
  try {
    fProvider->Delete();
  } catch (...) {
    // Nothing was deleted as planned, so the focus is to return to the record it was on.
    fRecordToFocusAfterDeletion = focused;
    throw;
  }
}

void TkcCustomDataController::DeleteRecordList(std::vector<int>& AList) {
  // RemoveRecords needs ascending indexes without duplicates, and a list gathered from rows is in
  // display order. The caller's list itself is changed.
  if (!std::is_sorted(AList.begin(), AList.end())) std::sort(AList.begin(), AList.end());
  AList.erase(std::unique(AList.begin(), AList.end()), AList.end());
  if (fRecordToFocusAfterDeletion >= 0) {
    // Counts the deleted indexes up to and including the record to focus. Deleting 2, 4 and 9 with
    // record 6 to focus gives 2, so it becomes 4.
    const auto below = std::upper_bound(AList.begin(), AList.end(), fRecordToFocusAfterDeletion) - AList.begin();
    fRecordToFocusAfterDeletion -= static_cast<int>(below);
  }
  const int focused = GetFocusedRecordIndex();
  try {
    fProvider->DeleteRecords(AList);
  } catch (...) {
    fRecordToFocusAfterDeletion = focused;
    throw;
  }
}
