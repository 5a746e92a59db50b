// The statement dataset: field definitions from the output columns, rows fetched on demand into
// chunked storage.
#include "platform/ib/IBCustomDataSet.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include <sys/mman.h>

#include "platform/core/Utf8.h"
#include "platform/ib/IBCharSet.h"

namespace {
constexpr size_t kArenaBlock = 1 << 20;
// A result's storage past this size comes from regions aligned to the kernel's large pages
// (kLargePage), its blocks one after the other across the pages, so that only the last page is
// part used; a small result keeps to the heap's own pages. A region is mapped without being
// touched: the pages not yet written hold no memory.
constexpr size_t kSmallBytes = size_t{1} << 20;
constexpr size_t kLargePage = size_t{2} << 20;
constexpr size_t kRegionBytes = size_t{64} << 20;
constexpr size_t kMaxRegionBytes = size_t{1} << 30;

template <class T>
T Load(const char* P) {
  T v;
  std::memcpy(&v, P, sizeof(T));
  return v;
}

TFieldType FieldTypeOf(const TIBColumnDesc& c) {
  switch (c.SQLType) {
    case SQL_TEXT:
    case SQL_VARYING: return ftString;
    case SQL_BLOB: return c.SubType == 1 ? ftMemo : ftBlob;
    case SQL_SHORT: return c.Scale < 0 ? ftFMTBcd : ftSmallint;
    case SQL_LONG: return c.Scale < 0 ? ftFMTBcd : ftInteger;
    case SQL_INT64: return c.Scale < 0 ? ftFMTBcd : ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return ftFloat;
    case SQL_BOOLEAN: return ftBoolean;
    case SQL_TYPE_DATE: return ftDate;
    case SQL_TYPE_TIME: return ftTime;
    case SQL_TIMESTAMP: return ftDateTime;
    default: return ftString;  // shown as text
  }
}

// The scaled integer of a NUMERIC kept in a row (2, 4 or 8 bytes).
std::int64_t ScaledAt(const char* P, std::uint32_t Size) {
  if (Size == 2) return Load<std::int16_t>(P);
  if (Size == 4) return Load<std::int32_t>(P);
  if (Size == 8) return Load<std::int64_t>(P);
  return 0;
}
}  // namespace

TIBDataSet::TIBDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

TIBDataSet::~TIBDataSet() {
  try {
    Close();
  } catch (...) {}
}

void TIBDataSet::SetDatabase(TIBDatabase* Value) {
  CheckInactive();
  TIBDatabase* old = fStatement.Database();
  fStatement.SetDatabase(Value);
  IBLinkComponent(this, old, Value);
}

void TIBDataSet::SetTransaction(TIBTransaction* Value) {
  CheckInactive();
  TIBTransaction* old = fStatement.Transaction();
  fStatement.SetTransaction(Value);
  IBLinkComponent(this, old, Value);
}

void TIBDataSet::Notification(TComponent* AComponent, TOperation Operation) {
  TDataSet::Notification(AComponent, Operation);
  // The rows fetched so far stay readable; no more can be fetched.
  if (Operation == opRemove) fStatement.ForgetLink(AComponent);
}

void TIBDataSet::SetSelectSQL(const String& Value) {
  Close();
  fStatement.SetSQL(Value);
}

void TIBDataSet::Prepare() {
  if (!fStatement.Prepared()) fStatement.Prepare();
}

void TIBDataSet::Unprepare() {
  Close();
  fStatement.Unprepare();
}

String TIBDataSet::Plan() {
  Prepare();
  return fStatement.Plan();
}

TIBParam& TIBDataSet::ParamByName(const String& Name) {
  Prepare();
  return fStatement.Params().ByName(Name);
}

void TIBDataSet::ExecSQL() {
  CheckInactive();
  Prepare();
  fStatement.ExecQuery();
  fStatement.Close();
}

void TIBDataSet::InternalInitFieldDefs() {
  Prepare();
  FieldDefs().Clear();
  for (int i = 0; i < fStatement.FieldCount(); ++i) {
    const TIBColumnDesc& c = fStatement.Column(i);
    String name = c.Name.empty() ? "F_" + IntToStr(i + 1) : c.Name;
    for (int n = 1; FieldDefs().IndexOf(name) >= 0; ++n) name = (c.Name.empty() ? "F" : c.Name) + "_" + IntToStr(n);
    TFieldType t = FieldTypeOf(c);
    int size = 0;
    // Characters of the text shown: OCTETS show two digits per byte.
    if (t == ftString)
      size = std::max(1, c.CharSet() == IBCharSetOctets ? c.Length * 2 : c.Length / IBCharSetBytesPerChar(c.CharSet()));
    if (t == ftFMTBcd) size = -c.Scale;
    TFieldDef& d = FieldDefs().Add(name, t, size, !c.Nullable);
    d.ReadOnly = true;
    if (t == ftFMTBcd) d.Precision = c.SQLType == SQL_SHORT ? 4 : c.SQLType == SQL_LONG ? 9 : 18;
  }
}

void TIBDataSet::InternalOpen() {
  Prepare();
  size_t n = static_cast<size_t>(fStatement.FieldCount());
  fPlan.clear();
  size_t offset = (n + 7) / 8;
  for (size_t i = 0; i < n; ++i) {
    const TIBColumnDesc& c = fStatement.Column(static_cast<int>(i));
    TColumnPlan plan{TColumnPlan::Fixed, static_cast<std::uint32_t>(offset), 0, FieldTypeOf(c), c.SQLType == SQL_VARYING,
                     nullptr, nullptr};
    fStatement.OutputBuffer(static_cast<int>(i), plan.Data, plan.Null);
    switch (plan.Type) {
      case ftSmallint:
      case ftInteger:
      case ftLargeint:
      case ftFMTBcd:
      case ftFloat:
      case ftBoolean:
      case ftDate:
      case ftTime:
      case ftDateTime: plan.Size = static_cast<std::uint32_t>(c.Length); break;
      default:
        // Bytes that are valid UTF-8 read as themselves in these sets only.
        plan.Kind = (c.SQLType == SQL_VARYING || c.IsBlob()) &&
                            (c.TextCharSet() == IBCharSetNone || c.TextCharSet() == IBCharSetUtf8 ||
                             c.TextCharSet() == IBCharSetUnicodeFss)
                        ? TColumnPlan::RawText
                        : TColumnPlan::Text;
        plan.Size = sizeof(std::uint64_t);
        break;
    }
    offset += plan.Size;
    fPlan.push_back(plan);
  }
  fRowSize = offset;
  ClearStorage();
  fStatement.ExecQuery();
  bool select = fStatement.SQLType() == SQLSelect || fStatement.SQLType() == SQLSelectForUpdate;
  fExhausted = !select;
  if (!select && fStatement.HasCurrentRow()) StoreCurrentRow();
}

void TIBDataSet::InternalClose() {
  fStatement.Close();
  ClearStorage();
  fExhausted = true;
}

void TIBDataSet::ClearStorage() {
  fRowCount.store(0, std::memory_order_relaxed);
  fReadRow = -1;
  fRowBlocks.Clear();
  fArena.Clear();
  fArenaBlock = nullptr;
  fArenaUsed = fArenaSize = 0;
}

namespace {
size_t RoundUp(size_t Bytes, size_t Unit) { return (Bytes + Unit - 1) / Unit * Unit; }

// Whole large pages at an address aligned to them: a mapping one page longer, trimmed.
char* MapLargePages(size_t Size) {
  const size_t span = Size + kLargePage;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* start = static_cast<char*>(mapped);
  char* aligned = start + (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
  if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
  if (start + span > aligned + Size) munmap(aligned + Size, static_cast<size_t>(start + span - (aligned + Size)));
  // Only advice: without large pages the region works page by page.
  madvise(aligned, Size, MADV_HUGEPAGE);
  return aligned;
}
}  // namespace

char* TIBDataSet::TBlocks::Add(size_t Bytes) {
  char* block = nullptr;
  if (fBytes + Bytes <= kSmallBytes) {
    block = static_cast<char*>(std::malloc(Bytes));
    if (!block) throw std::bad_alloc();
    fHeap.push_back(block);
  } else {
    if (fRegionLeft < Bytes) NewRegion(Bytes);
    block = fRegionFree;
    fRegionFree += Bytes;
    fRegionLeft -= Bytes;
    PrepareAhead(Bytes);
  }
  fHeld += Bytes;
  fBytes += Bytes;
  if (fCount == fCapacity) {
    // A larger copy of the table; a reader still holding the old one finds every block it knows.
    const size_t capacity = std::max<size_t>(16, fCapacity * 2);
    auto table = std::make_unique<char*[]>(capacity);
    if (fCount) std::memcpy(table.get(), fTables.back().get(), fCount * sizeof(char*));
    fTables.push_back(std::move(table));
    fCapacity = capacity;
    fHeld += capacity * sizeof(char*);
    fTable.store(fTables.back().get(), std::memory_order_release);
  }
  fTables.back()[fCount++] = block;
  return block;
}

void TIBDataSet::TBlocks::NewRegion(size_t Bytes) {
  // What the last region's end was prepared for goes back: the block did not fit there.
  DropSpare();
  // Larger regions as the result grows: fewer ends left part used.
  const size_t size = RoundUp(std::max(Bytes, std::clamp(fBytes, kRegionBytes, kMaxRegionBytes)), kLargePage);
  fRegions.reserve(fRegions.size() + 1);
  fRegionFree = fPrepared = MapLargePages(size);
  fRegions.emplace_back(fRegionFree, size);
  fRegionLeft = size;
}

void TIBDataSet::TBlocks::PrepareAhead(size_t Bytes) {
  // The pages up to the end of the next block of this size (or of this block when the next one
  // will not fit), the current block's own pages among them.
  char* const upTo = PageEnd(fRegionLeft >= Bytes ? Bytes : 0);
  if (upTo <= fPrepared) return;
  if (fPreparing.valid()) fPreparing.get();
  char* const from = fPrepared;
  try {
    fPreparing = std::async(std::launch::async, [from, upTo] {
      // Takes the pages without touching their bytes, so the fetch may write them meanwhile;
      // where the kernel cannot, the fetch takes them as it writes.
      madvise(from, static_cast<size_t>(upTo - from), MADV_POPULATE_WRITE);
    });
  } catch (const std::system_error&) {
    return;  // no thread to spare: the fetch takes its pages as it writes them
  }
  fPrepared = upTo;
}

void TIBDataSet::TBlocks::Clear() {
  if (fPreparing.valid()) fPreparing.get();
  for (void* memory : fHeap) std::free(memory);
  for (const auto& [region, size] : fRegions) munmap(region, size);
  fHeap.clear();
  fRegions.clear();
  fTables.clear();
  fTable.store(nullptr, std::memory_order_relaxed);
  fCount = fCapacity = 0;
  fRegionFree = fPrepared = nullptr;
  fRegionLeft = fBytes = fHeld = 0;
}

void TIBDataSet::TBlocks::DropSpare() {
  if (fPreparing.valid()) fPreparing.get();
  if (fRegions.empty()) return;
  // Past the page the last block ends in.
  char* const used = PageEnd(0);
  if (fPrepared <= used) return;
  madvise(used, static_cast<size_t>(fPrepared - used), MADV_DONTNEED);
  fPrepared = used;
}

char* TIBDataSet::TBlocks::PageEnd(size_t Ahead) const {
  const auto [region, size] = fRegions.back();
  char* const start = static_cast<char*>(region);
  return start + std::min(size, RoundUp(static_cast<size_t>(fRegionFree - start) + Ahead, kLargePage));
}

bool TIBDataSet::InternalFetchMore() {
  if (fExhausted) return false;
  if (!fStatement.Open() || !fStatement.FetchNext()) {
    fExhausted = true;
    fStatement.Close();
    DropSpareStorage();
    return false;
  }
  StoreCurrentRow();
  return true;
}

void TIBDataSet::FetchAll() {
  CheckActive();
  while (InternalFetchMore()) {}
  Resync();
}

int TIBDataSet::FetchRows(int Count) {
  CheckActive();
  int n = 0;
  while (n < Count && InternalFetchMore()) ++n;
  return n;
}

void TIBDataSet::CloseCursor() {
  fExhausted = true;
  if (fStatement.Open()) fStatement.Close();
  DropSpareStorage();
}

void TIBDataSet::DropSpareStorage() {
  fRowBlocks.DropSpare();
  fArena.DropSpare();
}

char* TIBDataSet::RowAt(int Row) const {
  size_t per = static_cast<size_t>(fBufferChunks);
  size_t r = static_cast<size_t>(Row);
  return fRowBlocks[r / per] + (r % per) * fRowSize;
}

const char* TIBDataSet::ReadRowAt(int Row) const {
  if (Row != fReadRow) {
    fReadRowData = RowAt(Row);
    fReadRow = Row;
  }
  return fReadRowData;
}

std::uint64_t TIBDataSet::PutText(std::string_view Text) {
  unsigned char length[10];
  size_t lengthBytes = 0;
  for (std::uint64_t v = Text.size();; v >>= 7) {
    length[lengthBytes++] = static_cast<unsigned char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
    if (v < 0x80) break;
  }
  size_t need = lengthBytes + Text.size();
  if (fArena.Count() == 0 || fArenaSize - fArenaUsed < need) {
    size_t size = std::max(kArenaBlock, need);
    fArenaBlock = fArena.Add(size);
    fArenaSize = size;
    fArenaUsed = 0;
  }
  char* at = fArenaBlock + fArenaUsed;
  std::memcpy(at, length, lengthBytes);
  if (!Text.empty()) std::memcpy(at + lengthBytes, Text.data(), Text.size());
  std::uint64_t place = (static_cast<std::uint64_t>(fArena.Count() - 1) << 32) | fArenaUsed;
  fArenaUsed += need;
  return place;
}

std::string_view TIBDataSet::TextAt(std::uint64_t Place) const {
  const auto* at = reinterpret_cast<const unsigned char*>(fArena[Place >> 32] + (Place & 0xFFFFFFFFu));
  std::uint64_t length = 0;
  for (int shift = 0;; shift += 7) {
    unsigned char b = *at++;
    length |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  return {reinterpret_cast<const char*>(at), static_cast<size_t>(length)};
}

void TIBDataSet::StoreCurrentRow() {
  // Only this thread writes the count.
  const int count = fRowCount.load(std::memory_order_relaxed);
  size_t per = static_cast<size_t>(fBufferChunks);
  if (static_cast<size_t>(count) % per == 0 && static_cast<size_t>(count) / per >= fRowBlocks.Count())
    fRowBlocks.Add(per * fRowSize);
  char* row = RowAt(count);
  std::memset(row, 0, fRowSize);
  for (size_t i = 0; i < fPlan.size(); ++i) {
    const TColumnPlan& plan = fPlan[i];
    // Straight from the statement's buffers: a row costs no call per value.
    if (*plan.Null < 0) {
      row[i / 8] = static_cast<char>(row[i / 8] | (1 << (i % 8)));
      continue;
    }
    if (plan.Kind == TColumnPlan::Fixed) {
      // The usual sizes as single moves rather than a call each.
      switch (plan.Size) {
        case 4: std::memcpy(row + plan.Offset, plan.Data, 4); break;
        case 8: std::memcpy(row + plan.Offset, plan.Data, 8); break;
        default: std::memcpy(row + plan.Offset, plan.Data, plan.Size); break;
      }
      continue;
    }
    std::uint64_t place = 0;
    if (plan.Kind == TColumnPlan::RawText) {
      // Texts as they are when they are UTF-8 already.
      std::string_view bytes = plan.Varying ? std::string_view(plan.Data + 2, Load<std::uint16_t>(plan.Data))
                                            : fStatement.Value(static_cast<int>(i)).Bytes();
      if (Utf8IsValid(bytes))
        place = PutText(bytes);
      else
        place = PutText(fStatement.Value(static_cast<int>(i)).AsString());
    } else {
      place = PutText(fStatement.Value(static_cast<int>(i)).AsString());
    }
    std::memcpy(row + plan.Offset, &place, sizeof place);
  }
  // The row counts, for a reader on another thread, once its bytes are in place.
  fRowCount.store(count + 1, std::memory_order_release);
}

Variant TIBDataSet::InternalGetValue(int Rec, int FieldNo) const {
  if (Rec < 0 || Rec >= InternalRecordCount() || FieldNo < 1 || FieldNo > static_cast<int>(fPlan.size())) return Null();
  const char* row = RowAt(Rec);
  size_t i = static_cast<size_t>(FieldNo - 1);
  if (row[i / 8] & (1 << (i % 8))) return Null();
  const TColumnPlan& plan = fPlan[i];
  if (plan.Kind != TColumnPlan::Fixed) {
    std::uint64_t place;
    std::memcpy(&place, row + plan.Offset, sizeof place);
    return String(TextAt(place));
  }
  // The kept bytes are the server's: read them as the fetched value was read.
  const TIBColumnDesc& c = fStatement.Column(FieldNo - 1);
  TIBValue v(&c, row + plan.Offset, plan.Size, false);
  switch (plan.Type) {
    case ftSmallint:
    case ftInteger: return static_cast<int>(v.AsInt64());
    case ftLargeint: return Variant::FromInt64(v.AsInt64());
    case ftFMTBcd: return VarFMTBcdCreate(ScaledToBcd(ScaledAt(row + plan.Offset, plan.Size), -c.Scale));
    case ftBoolean: return v.AsBoolean();
    case ftFloat: return v.AsDouble();
    case ftDate:
    case ftTime:
    case ftDateTime: return Variant::FromDate(v.AsDateTime());
    default: return Null();
  }
}

bool TIBDataSet::InternalGetData(int Rec, int FieldNo, TFieldData& Data) const {
  if (Rec < 0 || Rec >= InternalRecordCount() || FieldNo < 1 || FieldNo > static_cast<int>(fPlan.size())) return false;
  const char* row = ReadRowAt(Rec);
  const size_t i = static_cast<size_t>(FieldNo - 1);
  if (row[i / 8] & (1 << (i % 8))) {
    Data.Kind = TFieldData::fdNull;
    return true;
  }
  const TColumnPlan& plan = fPlan[i];
  if (plan.Kind != TColumnPlan::Fixed) {
    std::uint64_t place;
    std::memcpy(&place, row + plan.Offset, sizeof place);
    Data.Kind = TFieldData::fdText;
    Data.Text = TextAt(place);
    return true;
  }
  // As InternalGetValue reads the kept bytes (integers of no scale as they are, a FLOAT widened).
  const char* at = row + plan.Offset;
  const TIBColumnDesc& c = fStatement.Column(FieldNo - 1);
  switch (plan.Type) {
    case ftSmallint:
    case ftInteger:
    case ftLargeint:
      Data.Kind = TFieldData::fdInteger;
      Data.Integer = ScaledAt(at, plan.Size);
      return true;
    case ftFMTBcd:
      Data.Kind = TFieldData::fdScaled;
      Data.Integer = ScaledAt(at, plan.Size);
      Data.Places = -c.Scale;
      return true;
    case ftBoolean:
      Data.Kind = TFieldData::fdBoolean;
      Data.Integer = at[0] != 0 ? 1 : 0;
      return true;
    case ftFloat:
      Data.Kind = TFieldData::fdFloat;
      Data.Float = plan.Size == sizeof(float) ? Load<float>(at) : Load<double>(at);
      return true;
    case ftDate:
    case ftTime:
    case ftDateTime:
      Data.Kind = TFieldData::fdDateTime;
      Data.Float = TIBValue(&c, at, plan.Size, false).AsDateTime();
      return true;
    default: return false;
  }
}

String TIBDataSet::InternalGetBookmark(int Rec) const {
  std::int32_t r = Rec;
  String b(sizeof r, '\0');
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

int TIBDataSet::InternalFindBookmark(const String& Bookmark) const {
  std::int32_t r;
  if (Bookmark.size() != sizeof r) return -1;
  std::memcpy(&r, Bookmark.data(), sizeof r);
  return r >= 0 && r < InternalRecordCount() ? r : -1;
}
