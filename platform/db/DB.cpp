// The dataset: cursor, editing, bookmarks, locate, filter view, control disabling; data sources
// and links.
#include "platform/db/DB.h"

#include "platform/core/Utf8.h"

#include <algorithm>

// Does not return: both paths throw. Callers rely on this, for example InternalPost, which has no
// return statement after the call. The component's name, when it has one, goes in front of the
// message.
void DatabaseError(const String& Message, TComponent* Component) {
  if (Component && !Component->Name().empty()) throw EDatabaseError(Component->Name() + ": " + Message);
  throw EDatabaseError(Message);
}

void DatabaseErrorFmt(const String& Message, const std::vector<TVarRec>& Args, TComponent* Component) {
  DatabaseError(Format(Message, Args), Component);
}

// ---- Field definitions ----------------------------------------------------------------------

TFieldDef& TFieldDefs::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return *fItems[static_cast<size_t>(Index)];
}

// FieldNo is the one-based position at the time of adding, so the first definition gets 1; Edit
// and GetFieldValue rely on number minus one being the index of the value. The returned reference
// survives later additions because each definition has its own allocation. Names that differ in
// case alone count as duplicates.
TFieldDef& TFieldDefs::Add(const String& Name, TFieldType DataType, int Size, bool Required) {
  if (IndexOf(Name) >= 0) DatabaseErrorFmt("Duplicate field name '%s'", {Name});
  auto d = std::make_unique<TFieldDef>();
  d->Name = Name;
  d->DataType = DataType;
  d->Size = Size;
  d->Required = Required;
  d->FieldNo = Count() + 1;
  fItems.push_back(std::move(d));
  return *fItems.back();
}

int TFieldDefs::IndexOf(const String& Name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(fItems[static_cast<size_t>(i)]->Name, Name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(const String& Name) const {
  int i = IndexOf(Name);
  return i < 0 ? nullptr : fItems[static_cast<size_t>(i)].get();
}

// ---- The field list ---------------------------------------------------------------------------

TField* TFields::Fields(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return fList[static_cast<size_t>(Index)];
}

// Returns the first match without regard to case, or null; FieldByName is the variant that raises
// instead.
TField* TFields::FindField(const String& Name) const {
  for (TField* f : fList)
    if (AnsiSameText(f->FieldName(), Name)) return f;
  return nullptr;
}

TField* TFields::FieldByName(const String& Name) const {
  TField* f = FindField(Name);
  if (!f) DatabaseErrorFmt("Field '%s' not found", {Name}, fDataSet);
  return f;
}

// Looks up the number of the definition, not the position in the list. The two can differ, since
// CreateFields skips types that have no field class.
TField* TFields::FieldByNumber(int FieldNo) const {
  for (TField* f : fList)
    if (f->FieldNo() == FieldNo) return f;
  return nullptr;
}

int TFields::IndexOf(const TField* Field) const {
  auto it = std::find(fList.begin(), fList.end(), Field);
  return it == fList.end() ? -1 : static_cast<int>(it - fList.begin());
}

void TFields::Add(TField* Field) {
  fList.push_back(Field);
  ++fStamp;
}

// The stamp moves on even when the field was not in the list, so a changed stamp means "look
// again", not "something surely changed".
void TFields::Remove(TField* Field) {
  auto it = std::find(fList.begin(), fList.end(), Field);
  if (it != fList.end()) fList.erase(it);
  ++fStamp;
}

// The list is emptied before the first field is freed, so a notification that walks the fields
// meanwhile finds none rather than a dangling pointer. Clearing fDataSet first also cuts each
// field's way back to this dataset.
void TFields::Clear() {
  std::vector<TField*> list;
  list.swap(fList);
  ++fStamp;
  for (TField* f : list) {
    f->fDataSet = nullptr;
    f->Free();
  }
}

// ---- Blob streams -----------------------------------------------------------------------------

TBlobStream::TBlobStream(TField* Field, TBlobStreamMode Mode) : fField(Field), fMode(Mode) {
  // In bmWrite the stream starts empty, so the old value is replaced as a whole. The other modes
  // load the current value and rewind, since filling the buffer leaves the position at its end.
  if (Mode != bmWrite) {
    String s = Field->AsString();
    WriteBuffer(s.data(), static_cast<std::int64_t>(s.size()));
    SetPosition(0);
  }
}

// This is where written data reaches the field: until the stream is destroyed, the field keeps its
// old value.
TBlobStream::~TBlobStream() {
  if (fMode == bmRead) return;
  try {
    fField->SetAsString(String(static_cast<const char*>(Memory()), static_cast<size_t>(Size())));
  } catch (...) {
    // A destructor cannot report; the value stays as it was.
  }
}

// ---- The dataset ----------------------------------------------------------------------------

namespace {
// Restores a value on leaving a scope (also on failure).
template <class T>
struct Restore {
  T& ref;
  T saved;
  explicit Restore(T& r) : ref(r), saved(r) {}
  ~Restore() { ref = saved; }
};

// Pieces are trimmed and empty ones dropped: "ID; Name;" gives "ID" and "Name". The loop condition
// admits a start equal to the size, and it ends because the last piece sets start to size plus
// one. An empty string gives an empty list.
std::vector<String> SplitNames(const String& Names) {
  std::vector<String> out;
  size_t start = 0;
  while (start <= Names.size()) {
    size_t end = Names.find(';', start);
    if (end == String::npos) end = Names.size();
    String n = Trim(Names.substr(start, end - start));
    if (!n.empty()) out.push_back(n);
    start = end + 1;
  }
  return out;
}
}  // namespace

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

// The sources are walked from a copy because SetDataSet(nullptr) calls RemoveDataSource, which
// erases from fDataSources during the loop.
TDataSet::~TDataSet() {
  std::vector<TDataSource*> sources = fDataSources;
  for (TDataSource* s : sources) s->SetDataSet(nullptr);
  // Fields owned elsewhere stay alive, unbound; the ones this dataset owns go now, while the
  // list they leave still exists.
  std::vector<TField*> fields;
  for (int i = 0; i < fFields.Count(); ++i) fields.push_back(fFields[i]);
  for (TField* f : fields) {
    // Out of the list first: freeing a field notifies this dataset, which walks the list.
    fFields.Remove(f);
    f->fDataSet = nullptr;
    if (f->Owner() == this) f->Free();
  }
  fAggFields.Clear();
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", const_cast<TDataSet*>(this));
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", const_cast<TDataSet*>(this));
}

void TDataSet::CheckEditing() const {
  if (fState != dsEdit && fState != dsInsert)
    DatabaseError("Dataset not in edit or insert mode", const_cast<TDataSet*>(this));
}

// Announces the change at once. Post, InternalCancelEdit and Delete therefore assign fState
// directly and send deUpdateState later, when cursor and view agree again.
void TDataSet::SetState(TDataSetState Value) {
  if (fState == Value) return;
  fState = Value;
  DataEvent(deUpdateState, 0);
}

void TDataSet::SetActive(bool Value) {
  if (Value == Active()) return;
  if (Value) {
    if (BeforeOpen) BeforeOpen(this);
    try {
      // Written directly, so that no link hears of a half-open dataset. ViewCount accepts this
      // state, which the EnsureView call below needs in order to find the first record.
      fState = dsOpening;
      InternalInitFieldDefs();
      InternalOpen();
      if (fFields.Count() == 0) CreateFields();
      // Comes after CreateFields, as both given and default fields need their numbers before a
      // filter or control can read values.
      BindFields(true);
      fFilterView.clear();
      fFilterScanned = 0;
      // The cursor is a zero-based view position, and -1 means there is no row. With a filter on,
      // this may fetch many records before the first accepted one turns up.
      fCur = EnsureView(1) ? 0 : -1;
      fActivePos = fCur;
      fBof = true;
      fEof = fCur < 0;
      fModified = false;
      fState = dsInactive;
    } catch (...) {
      fState = dsInactive;
      // A second failure while cleaning up is swallowed, so that the caller gets the error that
      // stopped the opening.
      try {
        InternalClose();
      } catch (...) {}
      if (fDefaultFields) fFields.Clear();
      throw;
    }
    SetState(dsBrowse);
    if (AfterOpen) AfterOpen(this);
  } else {
    if (BeforeClose) BeforeClose(this);
    // A pending edit is dropped here, not posted. Whoever wants to keep it must post before
    // closing, at the latest in BeforeClose.
    fEditValues.clear();
    fInsertPos = -1;
    InternalClose();
    BindFields(false);
    if (fDefaultFields) {
      fFields.Clear();
      fDefaultFields = false;
    }
    fFilterView.clear();
    fFilterScanned = 0;
    fCur = fActivePos = -1;
    fBof = fEof = true;
    // Sent last, when the fields are unbound and the cursor is -1, so that links which react by
    // reading find nothing of the closed data.
    SetState(dsInactive);
    if (AfterClose) AfterClose(this);
  }
}

// Builds one field per definition and marks the set as default, which makes closing destroy it
// again. Fields that existed before the opening are not touched by that. A type without a field
// class is skipped, so the index in the field list is not a substitute for FieldNo.
void TDataSet::CreateFields() {
  for (int i = 0; i < fFieldDefs.Count(); ++i) {
    const TFieldDef& d = fFieldDefs[i];
    TFieldClass cls = DefaultFieldClass(d.DataType);
    if (!cls) continue;
    TField* f = cls.Create(this);
    f->fFieldName = d.Name;
    f->fSize = d.Size;
    f->fRequired = d.Required;
    f->fReadOnly = d.ReadOnly;
    // A precision of 0 means the definition gives none, and the field keeps the one of its class.
    if (d.Precision > 0) {
      if (auto* ff = dynamic_cast<TFloatField*>(f)) ff->SetPrecision(d.Precision);
      if (auto* bf = dynamic_cast<TBCDField*>(f)) bf->SetPrecision(d.Precision);
      if (auto* mf = dynamic_cast<TFMTBCDField*>(f)) mf->SetPrecision(d.Precision);
    }
    f->fDataSet = this;
    fFields.Add(f);
  }
  fDefaultFields = true;
}

// Number 0 means unbound: GetFieldValue answers Null for it and SetFieldValue refuses it. Lookup
// fields stay at 0, as they have no column of their own. A data field without a definition raises,
// which makes the opening fail.
void TDataSet::BindFields(bool Binding) {
  for (int i = 0; i < fFields.Count(); ++i) {
    TField* f = fFields[i];
    f->fFieldNo = 0;
    if (!Binding || f->FieldKind() != fkData) continue;
    TFieldDef* d = fFieldDefs.Find(f->FieldName());
    if (!d) DatabaseErrorFmt("Field '%s' not found", {f->FieldName()}, this);
    f->fFieldNo = d->FieldNo;
  }
}

void TDataSet::GetFieldList(std::vector<TField*>& List, const String& FieldNames) const {
  for (const String& n : SplitNames(FieldNames)) List.push_back(FieldByName(n));
}

void TDataSet::GetFieldNames(TStrings* List) const {
  List->Clear();
  if (fFields.Count() > 0) {
    for (int i = 0; i < fFields.Count(); ++i) List->Add(fFields[i]->FieldName());
  } else {
    for (int i = 0; i < fFieldDefs.Count(); ++i) List->Add(fFieldDefs[i].Name);
  }
}

// One name gives the plain value; any other count gives an array in the order of the names, so
// "A;B" gives [A, B].
Variant TDataSet::FieldValues(const String& FieldNames) const {
  std::vector<TField*> list;
  GetFieldList(list, FieldNames);
  if (list.size() == 1) return list[0]->Value();
  std::vector<Variant> items;
  for (TField* f : list) items.push_back(f->Value());
  return Variant::MakeArray(std::move(items));
}

// The counterpart of FieldValues. A single name also accepts an array and takes its item 0.
// Several names with a plain value raise in GetItem. Surplus items are ignored, and if the array
// is too short, the fields before the gap have been set by the time it raises.
void TDataSet::SetFieldValues(const String& FieldNames, const Variant& Value) {
  std::vector<TField*> list;
  GetFieldList(list, FieldNames);
  if (list.size() == 1 && !Value.IsArray()) {
    list[0]->SetValue(Value);
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetValue(Value.GetItem(static_cast<int>(i)));
}

// ---- The view ---------------------------------------------------------------------------------

bool TDataSet::FilterActive() const { return fFiltered && (fFilterExpr || OnFilterRecord); }

bool TDataSet::Accepts(int Rec, FilterPass& Pass) const {
  // While fFilterRec is set, GetFieldValue reads that record whatever the cursor or edit buffer
  // says. Both guards undo the redirection even when the expression or the handler throws.
  Restore<int> r1(fFilterRec);
  auto* self = const_cast<TDataSet*>(this);
  Restore<TDataSetState> r2(self->fState);
  fFilterRec = Rec;
  self->fState = dsFilter;
  bool accept = true;
  if (fFilterExpr) accept = EvalFilter(Pass);
  // The handler sees just the records that passed the expression and starts with accept set, so
  // the two filters combine as "and".
  if (accept && OnFilterRecord) OnFilterRecord(self, accept);
  return accept;
}

void TDataSet::RebuildFilterView() {
  fFilterView.clear();
  fFilterScanned = 0;
  if (FilterActive()) ExtendFilterView();
}

// Counts what has been fetched so far, plus one for the row being inserted: three accepted records
// during an insert give 4. Use EnsureView or FetchAll first when the answer must not depend on how
// much was fetched.
int TDataSet::ViewCount() const {
  if (!Active() && fState != dsOpening) return 0;
  int n;
  if (FilterActive()) {
    ExtendFilterView();
    n = static_cast<int>(fFilterView.size());
  } else {
    n = InternalRecordCount();
  }
  return fState == dsInsert ? n + 1 : n;
}

// Fetches until Count rows are visible. This has to be a loop, because under a filter a fetch may
// bring records without adding a row. False means that the source ran out first.
bool TDataSet::EnsureView(int Count) const {
  auto* self = const_cast<TDataSet*>(this);
  while (ViewCount() < Count)
    if (!self->InternalFetchMore()) return ViewCount() >= Count;
  return true;
}

void TDataSet::FetchAll() const {
  auto* self = const_cast<TDataSet*>(this);
  while (self->InternalFetchMore()) {}
}

// Maps a view position to a record number. With an insert at position 2, positions 0 and 1 map as
// usual, 2 gives -1 as it has no record yet, and 3 is looked up as 2. Without a filter the
// position comes back unchecked, so callers compare it with InternalRecordCount where it may be
// too large.
int TDataSet::RecOfView(int Pos) const {
  if (fState == dsInsert) {
    if (Pos == fInsertPos) return -1;
    if (Pos > fInsertPos) --Pos;
  }
  if (FilterActive()) {
    ExtendFilterView();
    return Pos >= 0 && Pos < static_cast<int>(fFilterView.size()) ? fFilterView[static_cast<size_t>(Pos)] : -1;
  }
  return Pos;
}

// The inverse of RecOfView. The binary search requires fFilterView to hold ascending record
// numbers; a record the filter hides gives -1.
int TDataSet::ViewOfRec(int Rec) const {
  if (Rec < 0) return -1;
  int pos = Rec;
  if (FilterActive()) {
    ExtendFilterView();
    auto it = std::lower_bound(fFilterView.begin(), fFilterView.end(), Rec);
    if (it == fFilterView.end() || *it != Rec) return -1;
    pos = static_cast<int>(it - fFilterView.begin());
  }
  // Rows at or after the insert position sit one lower on screen: with an insert at 2, the record
  // from position 2 shows at 3.
  if (fState == dsInsert && pos >= fInsertPos) ++pos;
  return pos;
}

// ---- Values -------------------------------------------------------------------------------------

Variant TDataSet::GetFieldValue(const TField* Field) const {
  // A lookup field has no stored value: it reads its key fields here and searches the other
  // dataset on each read. A closed or absent lookup dataset gives Null.
  if (Field->FieldKind() == fkLookup) {
    TDataSet* lds = Field->LookupDataSet();
    if (!lds || !lds->Active()) return Null();
    std::vector<TField*> keys;
    GetFieldList(keys, Field->KeyFields);
    Variant kv;
    if (keys.size() == 1) {
      kv = keys[0]->Value();
    } else {
      std::vector<Variant> items;
      for (TField* k : keys) items.push_back(k->Value());
      kv = Variant::MakeArray(std::move(items));
    }
    // Skips the search for a single Null key. A composite key is an array, which is not Null
    // itself, so it is searched even when its items are Null.
    if (VarIsNull(kv)) return Null();
    return lds->Lookup(Field->LookupKeyFields, kv, Field->LookupResultField);
  }
  int no = Field->FieldNo();
  if (no <= 0) return Null();
  // Must come before the edit buffer check, so that filters and ReadFieldsAt see stored values
  // even while a row is being edited.
  if (fFilterRec >= 0) return InternalGetValue(fFilterRec, no);
  if (!Active() || fActivePos < 0) return Null();
  // The buffer stands in for the cursor's row alone. When a data link has moved fActivePos to
  // paint another row, that row still comes from its record.
  if ((fState == dsEdit || fState == dsInsert) && fActivePos == fCur) {
    return static_cast<size_t>(no) <= fEditValues.size() ? fEditValues[static_cast<size_t>(no - 1)] : Null();
  }
  int rec = RecOfView(fActivePos);
  if (rec < 0 || rec >= InternalRecordCount()) return Null();
  return InternalGetValue(rec, no);
}

int TDataSet::FieldsRecord() const {
  // Where GetFieldValue reads the subclass's record.
  if (fFilterRec >= 0) return fFilterRec;
  // Follows the same order of choices as GetFieldValue, and the two must stay in step. The result
  // -1 covers a closed dataset, no row, and the edited row, whose values are in fEditValues and
  // not in a record.
  if (!Active() || fActivePos < 0 || ((fState == dsEdit || fState == dsInsert) && fActivePos == fCur)) return -1;
  const int rec = RecOfView(fActivePos);
  return rec < InternalRecordCount() ? rec : -1;
}

// Rec is a record number, not a view position. Fields used inside Read answer for that record, and
// the earlier redirection returns afterwards, so calls may nest.
void TDataSet::ReadFieldsAt(int Rec, const std::function<void()>& Read) const {
  Restore<int> r(fFilterRec);
  fFilterRec = Rec;
  Read();
}

// False means that there is no stored data to hand out directly, as for lookup fields or the row
// under edit.
bool TDataSet::GetFieldData(const TField* Field, TFieldData& Data) const {
  const int no = Field->FieldNo();
  if (Field->FieldKind() != fkData || no <= 0) return false;
  const int rec = FieldsRecord();
  return rec >= 0 && InternalGetData(rec, no, Data);
}

// Pos is a view position, in contrast to ReadFieldsAt. The cursor stays where it is and no event
// is sent; just the row that fields read from is switched for the call.
Variant TDataSet::ReadValueAt(int Pos, const TField* Field) const {
  auto* self = const_cast<TDataSet*>(this);
  Restore<int> r(self->fActivePos);
  self->fActivePos = Pos;
  return GetFieldValue(Field);
}

void TDataSet::SetFieldValue(TField* Field, const Variant& Value) {
  CheckEditing();
  if (Field->FieldNo() <= 0 || Field->ReadOnly())
    DatabaseErrorFmt("Field '%s' cannot be modified", {Field->DisplayName()}, this);
  // A link may have left the active row elsewhere. Without this, the handlers below would read a
  // stored record instead of the value being set.
  fActivePos = fCur;
  size_t i = static_cast<size_t>(Field->FieldNo() - 1);
  if (i >= fEditValues.size()) fEditValues.resize(i + 1, Null());
  if (Field->OnValidate) {
    // The new value goes in before OnValidate so that the handler can read it through the field.
    // If the handler throws, the old value returns and fModified is not touched.
    Variant old = fEditValues[i];
    fEditValues[i] = Value;
    try {
      Field->OnValidate(Field);
    } catch (...) {
      fEditValues[i] = old;
      throw;
    }
  } else {
    fEditValues[i] = Value;
  }
  fModified = true;
  if (Field->OnChange) Field->OnChange(Field);
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(Field));
}

// ---- The cursor -------------------------------------------------------------------------------

bool TDataSet::IsEmpty() const {
  if (!Active()) return true;
  return !EnsureView(1);
}

int TDataSet::RecordCount() const { return Active() ? ViewCount() : 0; }

int TDataSet::RecNo() const { return Active() && fCur >= 0 ? fCur + 1 : 0; }

// The number is one-based and clamped: 10 in a view of 4 rows goes to row 4, and 0 goes to row 1.
// CheckBrowseMode runs first because posting can change both the cursor and the count.
void TDataSet::SetRecNo(int Value) {
  CheckBrowseMode();
  if (Value < 1) Value = 1;
  EnsureView(Value);
  if (Value > ViewCount()) Value = ViewCount();
  if (Value == RecNo() || Value < 1) return;
  MoveBy(Value - RecNo());
}

// Cursor and active row move together before the event, since links compute their windows from
// them while handling it.
void TDataSet::MoveTo(int Pos, TDataEvent Event, std::intptr_t Info) {
  fCur = Pos;
  fActivePos = Pos;
  DataEvent(Event, Info);
}

void TDataSet::First() {
  CheckBrowseMode();
  DoScrollEvent(BeforeScroll);
  int pos = EnsureView(1) ? 0 : -1;
  fBof = true;
  fEof = pos < 0;
  MoveTo(pos, deDataSetChange, 0);
  DoScrollEvent(AfterScroll);
}

// All records must be fetched first, as the last row is not known earlier.
void TDataSet::Last() {
  CheckBrowseMode();
  DoScrollEvent(BeforeScroll);
  FetchAll();
  int pos = ViewCount() - 1;
  fEof = true;
  fBof = pos < 0;
  MoveTo(pos, deDataSetChange, 0);
  DoScrollEvent(AfterScroll);
}

// Returns the distance really moved. With 5 rows and the cursor at position 3, a distance of 4
// wants position 7, stops at 4, sets fEof and returns 1. A distance of 1 also lands on 4 but
// leaves fEof false: the flag is set by trying to pass the end, which lets a loop until Eof visit
// the last row.
int TDataSet::MoveBy(int Distance) {
  CheckBrowseMode();
  if (Distance == 0) return 0;
  DoScrollEvent(BeforeScroll);
  int target = fCur;
  if (fCur < 0) {
    fBof = fEof = true;
  } else if (Distance > 0) {
    fBof = false;
    std::int64_t want = static_cast<std::int64_t>(fCur) + Distance;
    // The sum is formed in 64 bits because cursor plus distance may exceed an int; the cap leaves
    // room for the limit + 1 below.
    int limit = static_cast<int>(std::min<std::int64_t>(want, INT32_MAX - 1));
    EnsureView(limit + 1);
    int n = ViewCount();
    if (want >= n) {
      target = n - 1;
      fEof = true;
    } else {
      target = static_cast<int>(want);
    }
  } else {
    fEof = false;
    std::int64_t want = static_cast<std::int64_t>(fCur) + Distance;
    // From position 2, a distance of -2 lands on 0 with fBof still false, while -3 lands there and
    // sets it.
    if (want < 0) {
      target = 0;
      fBof = true;
    } else {
      target = static_cast<int>(want);
    }
  }
  int moved = fCur < 0 ? 0 : target - fCur;
  MoveTo(target, deDataSetScroll, moved);
  DoScrollEvent(AfterScroll);
  return moved;
}

// ---- Bookmarks ----------------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const { return Active() && fCur >= 0 && fState != dsInsert; }

// The bookmark of the active record: the current one, or the row a data link reads.
String TDataSet::Bookmark() const {
  if (!BookmarkAvailable() || fActivePos < 0) return String();
  int rec = RecOfView(fActivePos);
  return rec < 0 ? String() : InternalGetBookmark(rec);
}

// Finding the record is not enough: one that the current filter hides is not a valid target, in
// line with GotoBookmark, which would raise for it.
bool TDataSet::BookmarkValid(const String& Value) const {
  if (!Active() || Value.empty()) return false;
  int rec = InternalFindBookmark(Value);
  return rec >= 0 && ViewOfRec(rec) >= 0;
}

void TDataSet::GotoBookmark(const String& Value) {
  CheckBrowseMode();
  int rec = Value.empty() ? -1 : InternalFindBookmark(Value);
  int pos = ViewOfRec(rec);
  // Raised before the scroll event and before the flags change, so a failed jump leaves the cursor
  // as it was.
  if (pos < 0) DatabaseError("Record not found", this);
  DoScrollEvent(BeforeScroll);
  fBof = fEof = false;
  MoveTo(pos, deDataSetChange, 0);
  DoScrollEvent(AfterScroll);
}

// Gives -1, 0 or 1 by record order, with an empty bookmark before any other.
int TDataSet::CompareBookmarks(const String& Bookmark1, const String& Bookmark2) const {
  if (Bookmark1.empty() || Bookmark2.empty()) {
    if (Bookmark1.empty() && Bookmark2.empty()) return 0;
    return Bookmark1.empty() ? -1 : 1;
  }
  int a = InternalFindBookmark(Bookmark1), b = InternalFindBookmark(Bookmark2);
  if (a < 0 || b < 0) {
    // A bookmark of a deleted record: order by the texts, so that the answer is still a
    // consistent order.
    int c = CompareStr(Bookmark1, Bookmark2);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

// ---- Editing ----------------------------------------------------------------------------------

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(this);
}

// On an empty dataset this turns into an insert. Calling it while already editing does nothing, so
// the buffer is not reloaded over pending changes.
void TDataSet::Edit() {
  if (fState == dsEdit || fState == dsInsert) return;
  CheckActive();
  CheckCanModify();
  if (IsEmpty()) {
    Insert();
    return;
  }
  if (BeforeEdit) BeforeEdit(this);
  fEditRec = RecOfView(fCur);
  fEditValues.assign(static_cast<size_t>(fFieldDefs.Count()), Null());
  // Every defined column is copied, including those without a field object, so InternalPost
  // receives a complete row and not just the visible part.
  for (int i = 0; i < fFieldDefs.Count(); ++i) fEditValues[static_cast<size_t>(i)] = InternalGetValue(fEditRec, i + 1);
  fActivePos = fCur;
  fModified = false;
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  if (AfterEdit) AfterEdit(this);
}

void TDataSet::Insert() { StartInsert(false); }

void TDataSet::Append() { StartInsert(true); }

void TDataSet::StartInsert(bool atEnd) {
  CheckActive();
  CheckBrowseMode();
  CheckCanModify();
  if (BeforeInsert) BeforeInsert(this);
  DoScrollEvent(BeforeScroll);
  if (atEnd) FetchAll();
  // Taken while the state is not yet dsInsert, as ViewCount would otherwise include the new row.
  // An insert goes in front of the cursor's row, or at 0 when there is none.
  fInsertPos = atEnd ? ViewCount() : std::max(fCur, 0);
  fEditRec = -1;
  fEditValues.assign(static_cast<size_t>(fFieldDefs.Count()), Null());
  fCur = fActivePos = fInsertPos;
  fBof = false;
  fEof = atEnd;
  SetState(dsInsert);
  DoOnNewRecord();
  // Cleared after OnNewRecord, so defaults filled in by the handler do not count as changes.
  // CheckBrowseMode then cancels an untouched new row instead of posting it.
  fModified = false;
  DataEvent(deDataSetChange, 0);
  if (AfterInsert) AfterInsert(this);
  DoScrollEvent(AfterScroll);
}

// Lets the controls write text still being typed into their fields, by way of the links'
// UpdateData.
void TDataSet::UpdateRecord() {
  CheckEditing();
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Post() {
  CheckActive();
  CheckEditing();
  // The order matters: controls deliver their values first, then BeforePost may fill in more, and
  // after that the required fields are checked. An error in any of these leaves the dataset in
  // edit mode with its buffer intact.
  UpdateRecord();
  if (BeforePost) BeforePost(this);
  for (int i = 0; i < fFields.Count(); ++i) {
    TField* f = fFields[i];
    if (f->Required() && f->FieldKind() == fkData && f->FieldNo() > 0 && f->IsNull())
      DatabaseErrorFmt("Field '%s' must have a value", {f->DisplayName()}, this);
  }
  int rec;
  bool inserting = fState == dsInsert;
  if (inserting) {
    int before;
    // Takes off the pending row that ViewCount adds during an insert.
    int baseCount = ViewCount() - 1;
    if (fInsertPos >= baseCount) {
      // Past the last visible row the record goes behind all fetched records, including any the
      // filter hides after that row.
      before = InternalRecordCount();
    } else {
      Restore<TDataSetState> r(fState);
      // In dsInsert, RecOfView would answer -1 for this position. In dsBrowse it gives the record
      // now there: with a filter view of 1, 4, 6 and an insert position of 1, the new record goes
      // before record 4.
      fState = dsBrowse;
      before = RecOfView(fInsertPos);
    }
    rec = InternalPost(-1, before, fEditValues);
  } else {
    rec = InternalPost(fEditRec, -1, fEditValues);
  }
  int oldPos = fCur;
  fState = dsBrowse;  // the event goes out below, once the cursor is right
  fEditValues.clear();
  fInsertPos = fEditRec = -1;
  fModified = false;
  RebuildFilterView();
  int pos = ViewOfRec(rec);
  int n = ViewCount();
  // The filter may reject the record just posted. The cursor then stays at its old position or on
  // the last row, and becomes -1 when no row is left.
  if (pos < 0) pos = std::min(oldPos, n - 1);
  fCur = fActivePos = pos;
  fBof = fEof = false;
  if (n == 0) fBof = fEof = true;
  DataEvent(deUpdateState, 0);
  DataEvent(deDataSetChange, 0);
  if (AfterPost) AfterPost(this);
}

// Drops the buffer and repairs the cursor but sends no events; Cancel sends them afterwards.
void TDataSet::InternalCancelEdit() {
  bool inserting = fState == dsInsert;
  int insertPos = fInsertPos;
  fState = dsBrowse;
  fEditValues.clear();
  fInsertPos = fEditRec = -1;
  fModified = false;
  if (inserting) {
    int n = ViewCount();
    // The inserted row vanishes, so the cursor goes to the row that followed it, or to the last
    // one. Cancelling an append to 3 rows gives min(3, 2) = 2, with fEof set.
    fCur = std::min(insertPos, n - 1);
    fActivePos = fCur;
    fBof = fCur <= 0 && n == 0;
    fEof = n == 0 || insertPos >= n;
  }
  fActivePos = fCur;
}

void TDataSet::Cancel() {
  if (fState != dsEdit && fState != dsInsert) return;
  if (BeforeCancel) BeforeCancel(this);
  InternalCancelEdit();
  DataEvent(deUpdateState, 0);
  DataEvent(deDataSetChange, 0);
  if (AfterCancel) AfterCancel(this);
}

void TDataSet::Delete() {
  CheckActive();
  // A row being inserted has no record yet, so deleting it is the same as cancelling.
  if (fState == dsInsert) {
    Cancel();
    return;
  }
  if (IsEmpty()) DatabaseError("Cannot perform this operation on an empty dataset", this);
  CheckCanModify();
  DataEvent(deCheckBrowseMode, 0);
  if (BeforeDelete) BeforeDelete(this);
  DoScrollEvent(BeforeScroll);
  // During an edit the record number was saved when the edit began; otherwise it is derived from
  // the cursor. It must be read before InternalDelete, which may renumber the records.
  int rec = fState == dsEdit ? fEditRec : RecOfView(fCur);
  InternalDelete(rec);
  bool wasEditing = fState == dsEdit;
  fState = dsBrowse;
  fEditValues.clear();
  fEditRec = -1;
  fModified = false;
  RebuildFilterView();
  int n = ViewCount();
  // Tries to fetch a record to take the place of the deleted one.
  if (!EnsureView(fCur + 1)) n = ViewCount();
  n = ViewCount();
  // The cursor keeps its position, so the following row moves under it. Deleting position 2 of 3
  // leaves 2 rows and puts the cursor at 1.
  fCur = fActivePos = std::min(fCur, n - 1);
  fBof = n == 0;
  fEof = n == 0;
  if (wasEditing) DataEvent(deUpdateState, 0);
  DataEvent(deDataSetChange, 0);
  if (AfterDelete) AfterDelete(this);
  DoScrollEvent(AfterScroll);
}

// Settles a pending edit before the cursor or view changes. UpdateRecord must precede the test of
// fModified, because text still in a control sets that flag on arrival. If Post raises, the
// caller's move does not take place.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode, 0);
  if (fState == dsEdit || fState == dsInsert) {
    UpdateRecord();
    if (fModified)
      Post();
    else
      Cancel();
  }
}

// Values go by position in the field list, and surplus ones are ignored. An Empty item leaves the
// default in place, while Null overwrites it with Null.
void TDataSet::AppendRecord(const std::vector<Variant>& Values) {
  Append();
  for (size_t i = 0; i < Values.size() && i < static_cast<size_t>(fFields.Count()); ++i)
    if (!Values[i].IsEmpty()) fFields[static_cast<int>(i)]->SetValue(Values[i]);
  Post();
}

void TDataSet::InsertRecord(const std::vector<Variant>& Values) {
  Insert();
  for (size_t i = 0; i < Values.size() && i < static_cast<size_t>(fFields.Count()); ++i)
    if (!Values[i].IsEmpty()) fFields[static_cast<int>(i)]->SetValue(Values[i]);
  Post();
}

// A subclass that allows modification must override this and InternalDelete; the base versions
// raise.
int TDataSet::InternalPost(int, int, const std::vector<Variant>&) {
  DatabaseError("Cannot modify a read-only dataset", this);
}

void TDataSet::InternalDelete(int) { DatabaseError("Cannot modify a read-only dataset", this); }

void TDataSet::Refresh() {
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(this);
  // Taken before the reload, since record numbers may mean something else afterwards.
  String bm = Bookmark();
  InternalRefresh();
  RebuildFilterView();
  int pos = bm.empty() ? -1 : ViewOfRec(InternalFindBookmark(bm));
  int n = EnsureView(1) ? ViewCount() : 0;
  // If the record is gone or hidden, the cursor stays near its old position; with no rows the
  // minimum comes out as -1.
  if (pos < 0) pos = std::min(std::max(fCur, 0), n - 1);
  fCur = fActivePos = pos;
  fBof = fEof = n == 0;
  DataEvent(deDataSetChange, 0);
  if (AfterRefresh) AfterRefresh(this);
}

void TDataSet::Resync() {
  if (!Active()) return;
  RebuildFilterView();
  // EnsureView is called for its fetching, and the count is wanted whatever it returns.
  int n = EnsureView(std::max(fCur, 0) + 1) ? ViewCount() : ViewCount();
  // A cursor of -1 moves to 0 once rows exist: with 3 rows, max(-1, 0) = 0 and min(0, 2) = 0. With
  // no rows the result is -1.
  fCur = fActivePos = std::min(std::max(fCur, n > 0 ? 0 : -1), n - 1);
  fBof = n == 0 || (fBof && fCur == 0);
  fEof = n == 0;
  DataEvent(deDataSetChange, 0);
}

// ---- Searching ------------------------------------------------------------------------------

bool TDataSet::KeyMatches(const Variant& Value, const Variant& Key, TLocateOptions Options) {
  // A Null or Empty key finds just Null or Empty values, and the two kinds match each other here,
  // unlike in VarCompare.
  if (VarIsClear(Key)) return VarIsClear(Value);
  if (VarIsClear(Value)) return false;
  // The kind of the stored value decides: against a string, even a numeric key is compared as
  // text.
  if (Value.IsStr()) {
    String v = VarToStr(Value), k = VarToStr(Key);
    if (Options.Contains(loCaseInsensitive)) {
      v = Utf8UpperCase(v);
      k = Utf8UpperCase(k);
    }
    // The key must be a prefix of the value, so "Sm" finds "Smith", and an empty key matches any
    // string.
    if (Options.Contains(loPartialKey)) return v.compare(0, k.size(), k) == 0;
    return v == k;
  }
  try {
    return VarSameValue(Value, Key);
  } catch (const EVariantError&) {
    // Kinds that cannot be compared count as no match, so one unreadable value does not abort the
    // search.
    return false;
  }
}

int TDataSet::LocateRecord(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options,
                           std::vector<TField*>& Fields) const {
  GetFieldList(Fields, KeyFields);
  if (Fields.empty()) return -1;
  if (Fields.size() > 1 && (!KeyValues.IsArray() || KeyValues.ArrayCount() < static_cast<int>(Fields.size())))
    DatabaseError("Locate needs one value per key field", const_cast<TDataSet*>(this));
  if (!FilterActive()) {
    // The subclass may answer by its own means, such as an index. The result -2 means it declines
    // and the walk below is needed; -1 is a final "not found". This path is taken without a
    // filter, since its answer is not limited to visible rows.
    int rec = InternalLocate(Fields, KeyValues, Options);
    if (rec != -2) return ViewOfRec(rec);
  }
  // Walks view positions, so hidden records are not found, and fetches just as far as the first
  // match.
  for (int pos = 0; EnsureView(pos + 1); ++pos) {
    bool match = true;
    for (size_t i = 0; i < Fields.size() && match; ++i) {
      // A single key may be given plainly or as an array, whose item 0 is then used.
      const Variant& key =
          Fields.size() == 1 && !KeyValues.IsArray() ? KeyValues : KeyValues.GetItem(static_cast<int>(i));
      match = KeyMatches(ReadValueAt(pos, Fields[i]), key, Options);
    }
    if (match) return pos;
  }
  return -1;
}

// On failure the cursor stays and no scroll event fires, yet a pending edit has already been
// posted or cancelled by then.
bool TDataSet::Locate(const String& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  CheckBrowseMode();
  std::vector<TField*> fields;
  int pos = LocateRecord(KeyFields, KeyValues, Options, fields);
  if (pos < 0) return false;
  DoScrollEvent(BeforeScroll);
  fBof = fEof = false;
  MoveTo(pos, deDataSetChange, 0);
  DoScrollEvent(AfterScroll);
  return true;
}

// Searches like Locate, but exactly and without moving the cursor, settling an edit or sending
// events. One result field gives a plain value, several give an array, and no match gives Null.
Variant TDataSet::Lookup(const String& KeyFields, const Variant& KeyValues, const String& ResultFields) {
  CheckActive();
  std::vector<TField*> fields;
  int pos = LocateRecord(KeyFields, KeyValues, {}, fields);
  if (pos < 0) return Null();
  std::vector<TField*> result;
  GetFieldList(result, ResultFields);
  if (result.size() == 1) return ReadValueAt(pos, result[0]);
  std::vector<Variant> items;
  for (TField* f : result) items.push_back(ReadValueAt(pos, f));
  return Variant::MakeArray(std::move(items));
}

// ---- Filters --------------------------------------------------------------------------------

void TDataSet::SetFilter(const String& Value) {
  // Parsed before anything is stored, so text that fails to parse leaves the old filter in force.
  auto expr = Trim(Value).empty() ? nullptr : ParseFilterText(Value);
  fFilterText = Value;
  fFilterExpr = expr;
  if (Active() && fFiltered) RefilterRecords();
}

void TDataSet::SetFiltered(bool Value) {
  if (fFiltered == Value) return;
  // A pending edit is settled while the old view still applies, as its row may not be in the new
  // one.
  if (Active()) CheckBrowseMode();
  fFiltered = Value;
  if (Active()) RefilterRecords();
}

void TDataSet::SetFilterOptions(TFilterOptions Value) {
  if (fFilterOptions == Value) return;
  fFilterOptions = Value;
  if (Active() && fFiltered) RefilterRecords();
}

void TDataSet::RefilterRecords() {
  if (!Active()) return;
  CheckBrowseMode();
  RebuildFilterView();
  First();
}

// ---- Notifications ----------------------------------------------------------------------------

void TDataSet::DisableControls() {
  if (fDisableCount == 0) {
    fDisableState = fState;
    fEnableEvent = deDataSetChange;
    SendEvent(deDisabledStateChange, 1);
  }
  ++fDisableCount;
}

// The controls hear one change for whatever happened meanwhile, even when nothing did: a
// layout change when the fields may have been re-created (closed or re-laid out meanwhile).
void TDataSet::EnableControls() {
  if (fDisableCount == 0) return;
  if (--fDisableCount != 0) return;
  SendEvent(deDisabledStateChange, 0);
  if (fDisableState != fState) SendEvent(deUpdateState, 0);
  // No data event when the dataset was or is closed: the links learn of opening and closing from
  // deUpdateState.
  if (fDisableState != dsInactive && fState != dsInactive) SendEvent(fEnableEvent, 0);
  fEnableEvent = deDataSetChange;
}

void TDataSet::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // Change events are held back here, but deUpdateRecord and deCheckBrowseMode still go through,
  // so a Post made meanwhile collects what the controls hold.
  if (fDisableCount > 0) {
    switch (Event) {
      case deLayoutChange:
        fEnableEvent = deLayoutChange;
        SyncLinkWindows();
        return;
      case deFieldChange:
      case deRecordChange:
      case deDataSetChange:
      case deDataSetScroll: SyncLinkWindows(); return;
      case deUpdateState:
        if (fState == dsInactive) fEnableEvent = deLayoutChange;
        return;
      default: break;
    }
  }
  SendEvent(Event, Info);
}

// While the controls are disabled the links hear nothing, but their windows still follow the
// cursor, so that ActiveRecord stays a row of the window (a reader may save and restore it).
void TDataSet::SyncLinkWindows() {
  for (TDataSource* s : fDataSources)
    for (TDataLink* l : s->fLinks)
      if (l->fActive) l->UpdateRange();
}

void TDataSet::SendEvent(TDataEvent Event, std::intptr_t Info) {
  // A source may leave (or others come) while it hears the event: the others are called from a
  // copy, those that left are skipped. One source needs no copy (it is called once either way);
  // a cursor walk sends an event per record.
  if (fDataSources.size() == 1) {
    fDataSources.front()->DataEvent(Event, Info);
    return;
  }
  std::vector<TDataSource*> sources = fDataSources;
  for (TDataSource* s : sources)
    if (std::find(fDataSources.begin(), fDataSources.end(), s) != fDataSources.end()) s->DataEvent(Event, Info);
}

void TDataSet::AddDataSource(TDataSource* S) { fDataSources.push_back(S); }

void TDataSet::RemoveDataSource(TDataSource* S) {
  auto it = std::find(fDataSources.begin(), fDataSources.end(), S);
  if (it != fDataSources.end()) fDataSources.erase(it);
}

// Lookup fields of this dataset may point to a component that is being freed; clearing the pointer
// makes them read as Null.
void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  for (int i = 0; i < fFields.Count(); ++i)
    if (fFields[i]->fLookupDataSet == AComponent) fFields[i]->fLookupDataSet = nullptr;
}

TStream* TDataSet::CreateBlobStream(TField* Field, TBlobStreamMode Mode) {
  // Checked at creation, because the write happens in the stream's destructor, where an error
  // would be swallowed. The value is written when the returned stream is deleted.
  if (Mode != bmRead) CheckEditing();
  return new TBlobStream(Field, Mode);
}

// ---- Data sources -----------------------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  std::vector<TDataLink*> links = fLinks;
  for (TDataLink* l : links) l->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (fDataSet == Value) return;
  if (fDataSet) {
    fDataSet->RemoveDataSource(this);
    fDataSet->RemoveFreeNotification(this);
  }
  fDataSet = Value;
  if (fDataSet) {
    fDataSet->AddDataSource(this);
    fDataSet->FreeNotification(this);
  }
  std::vector<TDataLink*> links = fLinks;
  // The links work out their state from the new dataset themselves, as the old one no longer
  // reaches them with events.
  for (TDataLink* l : links) l->UpdateState();
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::SetEnabled(bool Value) {
  if (fEnabled == Value) return;
  fEnabled = Value;
  std::vector<TDataLink*> links = fLinks;
  for (TDataLink* l : links) l->UpdateState();
}

// Does nothing unless AutoEdit is on and the dataset is browsing; TDataLink::Edit therefore
// returns the resulting state instead of assuming success.
void TDataSource::Edit() {
  if (AutoEdit && fDataSet && fDataSet->State() == dsBrowse) fDataSet->Edit();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == fDataSet) {
    // Cleared before the links are told, so that they see no dataset and turn inactive rather than
    // query one being destroyed.
    fDataSet = nullptr;
    std::vector<TDataLink*> links = fLinks;
    for (TDataLink* l : links) l->UpdateState();
  }
}

// The source's own handlers run before the links. OnDataChange gets a field for deFieldChange
// alone; null means that more than one field may have changed.
void TDataSource::DataEvent(TDataEvent Event, std::intptr_t Info) {
  switch (Event) {
    case deUpdateState:
      if (OnStateChange) OnStateChange(this);
      break;
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, Event == deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
  if (fLinks.size() == 1) {  // as in TDataSet::SendEvent: no copy for one
    fLinks.front()->DataEvent(Event, Info);
    return;
  }
  std::vector<TDataLink*> links = fLinks;
  for (TDataLink* l : links)
    if (std::find(fLinks.begin(), fLinks.end(), l) != fLinks.end()) l->DataEvent(Event, Info);
}

// ---- Data links ---------------------------------------------------------------------------------

TDataLink::TDataLink() = default;

// Leaves the list directly and not through SetDataSource, so ActiveChanged and EditingChanged are
// not called on a link being destroyed.
TDataLink::~TDataLink() {
  if (fDataSource) {
    auto& v = fDataSource->fLinks;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (fDataSource == Value) return;
  if (fDataSource) {
    auto& v = fDataSource->fLinks;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  fDataSource = Value;
  if (fDataSource) fDataSource->fLinks.push_back(this);
  UpdateState();
}

void TDataLink::SetReadOnly(bool Value) {
  if (fReadOnly == Value) return;
  fReadOnly = Value;
  UpdateState();
}

// Recomputes both flags and reports just the ones that changed, so extra calls are harmless. The
// window is placed before ActiveChanged, whose handler may read ActiveRecord.
void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  bool active = fDataSource && fDataSource->Enabled() && ds && ds->Active();
  if (active != fActive) {
    fActive = active;
    fFirst = 0;
    if (active) UpdateRange();
    ActiveChanged();
  }
  // A false fActive ends the test early, which keeps a null ds from being used.
  bool editing = fActive && !fReadOnly && (ds->State() == dsEdit || ds->State() == dsInsert);
  if (editing != fEditing) {
    fEditing = editing;
    EditingChanged();
  }
}

// Scrolls the window as little as needed to show the cursor and returns the shift. With 5 rows
// from 0 and the cursor at 7, fFirst becomes 3 and the result is 3.
int TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active()) {
    fFirst = 0;
    return 0;
  }
  int old = fFirst;
  int cur = ds->fCur;
  if (cur < 0) {
    fFirst = 0;
  } else {
    if (cur < fFirst) fFirst = cur;
    if (cur >= fFirst + fBufferCount) fFirst = cur - fBufferCount + 1;
    // Keep the window full when records exist below it.
    ds->EnsureView(fFirst + fBufferCount);
    int count = ds->ViewCount();
    // Pulls the window up over a shortened view: with fFirst 3, 5 rows and a count of 6, it
    // becomes 1.
    if (fFirst + fBufferCount > count) fFirst = std::max(0, std::min(fFirst, count - fBufferCount));
  }
  return fFirst - old;
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  if (!fActive || !ds || ds->fActivePos < 0) return 0;
  return ds->fActivePos - fFirst;
}

// Changes which row the fields read, not the cursor. A painter must put the old value back when
// done, or later reads go to the wrong row.
void TDataLink::SetActiveRecord(int Value) {
  TDataSet* ds = DataSet();
  if (fActive && ds) ds->fActivePos = fFirst + Value;
}

void TDataLink::SetBufferCount(int Value) {
  fBufferCount = std::max(1, Value);
  if (fActive) UpdateRange();
}

// The number of window rows that hold data: a window of 10 over a view of 3 gives 3.
int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!fActive || !ds) return 0;
  return std::max(0, std::min(fBufferCount, ds->ViewCount() - fFirst));
}

bool TDataLink::Edit() {
  if (!fReadOnly && fDataSource) fDataSource->Edit();
  // Already up to date here, since the dataset's change to dsEdit comes back through UpdateState
  // during the call.
  return fEditing;
}

void TDataLink::UpdateRecord() {
  // Writing to a field sends deFieldChange back to this link. The flag makes DataEvent skip it, so
  // the control does not reload while handing over its text.
  fUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    fUpdating = false;
    throw;
  }
  fUpdating = false;
}

void TDataLink::DataEvent(TDataEvent Event, std::intptr_t Info) {
  // Handled ahead of the activity test, as this event is what makes an inactive link active.
  if (Event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!fActive) return;
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!fUpdating) RecordChanged(reinterpret_cast<TField*>(Info));
      break;
    case deDataSetChange:
      UpdateRange();
      DataSetChanged();
      break;
    case deLayoutChange:
      UpdateRange();
      LayoutChanged();
      break;
    // The shift is passed on so that a control can scroll its rows by that many; 0 means the
    // window stayed in place.
    case deDataSetScroll: DataSetScrolled(UpdateRange()); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField**>(Info)); break;
    default: break;
  }
}
