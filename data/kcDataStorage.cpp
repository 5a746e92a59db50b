/*
 * Keeps records as byte buffers and converts their cells to and from variants, texts and streams.
 * A value type handles the bytes of one kind of cell, a column knows where its cell and null bit
 * lie, and the storage owns the buffers and passes reads and writes through the two. What does not
 * fit a cell lives in holder tables, text slabs or heap blocks, so a cell must be released before
 * its bytes are dropped. Negative indexes address internal records, whose columns mirror the
 * ordinary ones. On a column change buffers move to the new layout before InitStructure updates
 * the columns.
 */
#include "data/kcDataStorage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "data/kcDataUtils.h"
#include "platform/core/FMTBcd.h"
#include "platform/core/Math.h"
#include "platform/core/SqlTimSt.h"

namespace {

// ---- Unaligned access to data areas ------------------------------------------------------------

using kcUnaligned::Get;
using kcUnaligned::Put;

// Compares rather than subtracts, because the difference of two 32-bit or 64-bit values can
// overflow: INT32_MIN against 1 has to answer -1.
template <class T>
int ThreeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// ---- Holder tables ----------------------------------------------------------------------------
// Holders are cells in process-wide tables addressed by 32-bit handles (index + 1, 0 = none).
// Cells sit in fixed-size chunks, so growing a table never moves or copies the cells.

template <class T>
class THolderTable {
public:
  // A chunk has 4096 cells. Handle 4097 is index 4096, which lies in chunk 1 at cell 0.
  static constexpr std::uint32_t kChunkBits = 12;
  static constexpr std::uint32_t kChunkSize = 1u << kChunkBits;

  // Released handles are used again, the latest first. A new chunk is needed only when fCount is a
  // multiple of the chunk size, which means that the chunks so far are full.
  std::uint32_t Allocate() {
    if (!fFree.empty()) {
      std::uint32_t h = fFree.back();
      fFree.pop_back();
      return h;
    }
    if ((fCount & (kChunkSize - 1)) == 0) fChunks.push_back(std::make_unique<T[]>(kChunkSize));
    return ++fCount;
  }
  // The handle must not be 0: h - 1 would wrap around and point far past the chunks.
  T& At(std::uint32_t h) { return fChunks[(h - 1) >> kChunkBits][(h - 1) & (kChunkSize - 1)]; }
  // Tells that a handle lies in the range given out so far, not that it is in use. A released one
  // still passes, and its cell then holds the default value.
  bool IsValid(std::uint32_t h) const { return h != 0 && h <= fCount; }
  // Assigning a default cell frees what the old one owned. A handle may be released only once per
  // allocation, since the test below takes the length of fFree as the number of unused cells.
  void Release(std::uint32_t h) {
    At(h) = T();
    fFree.push_back(h);
    if (fFree.size() == fCount) {
      // The last holder went away (a storage was cleared): give the memory back.
      fChunks.clear();
      fFree.clear();
      fFree.shrink_to_fit();
      fCount = 0;
    }
  }

private:
  std::vector<std::unique_ptr<T[]>> fChunks;
  std::vector<std::uint32_t> fFree;
  std::uint32_t fCount = 0;
};

// A byte string in 16 bytes: up to 12 bytes inline, longer ones in a heap block.
class StringCell {
public:
  StringCell() = default;
  StringCell(const StringCell&) = delete;
  StringCell& operator=(const StringCell&) = delete;
  // Takes over the heap block by copying the bytes that hold its address. Setting the other size
  // to 0 keeps that cell's destructor from deleting the same block. THolderTable::Release clears a
  // cell through this operator.
  StringCell& operator=(StringCell&& other) noexcept {
    if (this != &other) {
      FreeHeap();
      fSize = other.fSize;
      std::memcpy(fData, other.fData, sizeof(fData));
      other.fSize = 0;
    }
    return *this;
  }
  ~StringCell() { FreeHeap(); }

  // The old text is freed before the new one is copied, so s must not point into this cell.
  void Assign(std::string_view s) {
    FreeHeap();
    fSize = static_cast<std::uint32_t>(s.size());
    if (fSize <= kInline) {
      std::memcpy(fData, s.data(), s.size());
    } else {
      char* p = new char[s.size()];
      std::memcpy(p, s.data(), s.size());
      // The address goes in bytes 4 to 11 of fData by memcpy, as a char array gives no alignment
      // for a pointer. The first 4 bytes stay unused for a long text.
      std::memcpy(fData + 4, &p, sizeof(p));
    }
  }
  // The view points into the cell or its block, and it ends with the next Assign or release.
  std::string_view View() const {
    if (fSize <= kInline) return {fData, fSize};
    return {HeapPtr(), fSize};
  }

private:
  static constexpr std::uint32_t kInline = 12;
  char* HeapPtr() const {
    char* p;
    std::memcpy(&p, fData + 4, sizeof(p));
    return p;
  }
  // fSize alone decides whether there is a block: 12 bytes lie inline, 13 have one. Setting it to
  // 0 makes a second call do nothing.
  void FreeHeap() {
    if (fSize > kInline) delete[] HeapPtr();
    fSize = 0;
  }
  std::uint32_t fSize = 0;
  char fData[12];
};
static_assert(sizeof(StringCell) == 16, "a string cell is 16 bytes");

// Holds display texts. The values of string columns do not come here; they lie in their slots, in
// the text slabs or in blocks of their own.
THolderTable<StringCell>& Strings() {
  static THolderTable<StringCell> table;
  return table;
}
THolderTable<WideString>& WideStrings() {
  static THolderTable<WideString> table;
  return table;
}
THolderTable<Variant>& Variants() {
  static THolderTable<Variant> table;
  return table;
}
// The table holds plain pointers, so releasing a handle does not delete the object; ReleaseObject
// does that.
THolderTable<TObject*>& Objects() {
  static THolderTable<TObject*> table;
  return table;
}

std::uint32_t HandleAt(const void* Data) { return Get<std::uint32_t>(Data); }

// The holder whose handle a slot holds: nil when none / created when missing / freed.
template <class T>
const T* HolderOf(THolderTable<T>& table, const void* Data) {
  std::uint32_t h = HandleAt(Data);
  return h ? &table.At(h) : nullptr;
}
template <class T>
T& HolderAt(THolderTable<T>& table, void* Data) {
  // The new handle is written into the slot at once, so the slot must lie in a buffer that stays,
  // not in a copy.
  std::uint32_t h = HandleAt(Data);
  if (h == 0) {
    h = table.Allocate();
    Put(Data, h);
  }
  return table.At(h);
}
template <class T>
void ReleaseHolder(THolderTable<T>& table, void* Data) {
  // The slot is set to 0 as well, so releasing it again finds no holder.
  if (std::uint32_t h = HandleAt(Data)) {
    Put<std::uint32_t>(Data, 0);
    table.Release(h);
  }
}

StringCell& StringCellAt(void* Data) { return HolderAt(Strings(), Data); }
const StringCell* StringCellOf(const void* Data) { return HolderOf(Strings(), Data); }

// Number texts in streams must read the same whatever the user's locale is. So the global settings
// are copied and both separators are fixed.
TFormatSettings DotSettings() {
  TFormatSettings s = FormatSettings;
  s.DecimalSeparator = ".";
  s.ThousandSeparator = ",";
  return s;
}

}  // namespace

// ---- TkcValueType --------------------------------------------------------------------------------

TkcValueTypeClass TkcValueType::Class() {
  // One instance stands for the type and its address is its identity: code below compares types by
  // comparing these pointers.
  static const TkcValueType instance;
  return &instance;
}

// Comparison has two steps. ResolveCompareData turns a slot address into whatever CompareRaw of
// the same type expects, which for holder types is the held value or nil. CompareRaw must
// therefore get resolved pointers, not slots.
int TkcValueType::CompareData(const void* Data1, const void* Data2) const {
  ResolveCompareData(Data1);
  ResolveCompareData(Data2);
  return CompareRaw(Data1, Data2);
}

// The default for types whose slot bytes are the whole value. A type that owns something outside
// the slot has to override it, or that memory is lost with the record.
void TkcValueType::ReleaseData(void*) const {}

void TkcValueType::ReleaseText(void* TextBuffer) const { ReleaseHolder(Strings(), TextBuffer); }

Variant TkcValueType::LoadValue(const void*) const { return Null(); }

// A value that the variant code cannot turn into text shows as empty instead of failing the
// caller.
String TkcValueType::DefaultText(const void* Data) const {
  try {
    return VarToStr(LoadValue(Data));
  } catch (const EVariantTypeCastError&) {
    return String();
  }
}

String TkcValueType::LoadText(const void* TextBuffer) const {
  const StringCell* cell = StringCellOf(TextBuffer);
  return cell ? String(cell->View()) : String();
}

void TkcValueType::StreamInValue(void* Data, TStream* Stream) const { StoreValue(Data, StreamReadVariant(Stream)); }

void TkcValueType::StreamInText(void* TextBuffer, TStream* Stream) const {
  StoreText(TextBuffer, StreamReadString(Stream));
}

void TkcValueType::StoreValue(void*, const Variant&) const {}

// Any text makes a holder, an empty one too; only a slot that was not written or was released has
// handle 0.
void TkcValueType::StoreText(void* TextBuffer, const String& Text) const { StringCellAt(TextBuffer).Assign(Text); }

void TkcValueType::StreamOutValue(const void* Data, TStream* Stream) const {
  StreamWriteVariant(Stream, LoadValue(Data));
}

void TkcValueType::StreamOutText(const void* TextBuffer, TStream* Stream) const {
  StreamWriteString(Stream, LoadText(TextBuffer));
}

// Strips the prefix and the 9 letters of ValueType: TkcStringValueType becomes StringValueType and
// then String. ItemByCaption finds types by this result, so renaming a class changes its caption.
String TkcValueType::Caption() const {
  String name = ClassName();
  if (name.rfind("Tkc", 0) == 0) name.erase(0, 3);
  auto pos = name.find("ValueType");
  if (pos != String::npos) name.erase(pos, 9);
  return name;
}

// The general way, through two variants. Types that can compare their bytes or held values
// directly override it to avoid that cost.
int TkcValueType::CompareRaw(const void* P1, const void* P2) const {
  return CompareVariants(LoadPreparedValue(P1), LoadPreparedValue(P2));
}

// P is what ResolveCompareData left. By default that is still the slot, so LoadValue can read it;
// a type that changes P there has to override this method too.
Variant TkcValueType::LoadPreparedValue(const void* P) const { return LoadValue(P); }

// Null passes as it is, and so does any value for a type that takes every variant. On failure
// Value is unchanged, because the conversion throws before the assignment.
bool TkcValueType::TryConvert(Variant& Value) const {
  if (Value.IsNull() || VariantKind() == varVariant) return true;
  try {
    Value = VarAsType(Value, VariantKind());
    return true;
  } catch (const EVariantTypeCastError&) {
    return false;
  } catch (const EConvertError&) {  // text that is no number or date
    return false;
  }
}

void TkcValueType::ResolveCompareData(const void*&) const {}

// ---- String and WideString -------------------------------------------------------------------

namespace {
// A string slot has 12 bytes: one marker byte and up to 11 bytes of text. The marker of an inline
// text is at most 12, so it cannot be mistaken for 0xFE or 0xFF.
constexpr std::size_t kSlotInline = 11;
constexpr unsigned char kSlotInSlab = 0xFE;
constexpr unsigned char kSlotOnHeap = 0xFF;

// Texts too long for their data area but short enough to share: packed one after the other into
// slabs, each counting its live texts and their bytes; a slab goes when its last text does. A
// million such texts cost their bytes, not a heap block (with its header and rounding) each. A
// text is named by its slab's number and its offset there. Process-wide, as the holder tables.
// A new slab's size follows the bytes of live texts (16 KB to 1 MB), so few texts take little
// room. Deletions leave slabs partly empty: a storage moves its texts out of slabs at most half
// full when the slabs hold more than twice as many empty bytes as live ones (CompactTexts), so
// they go.
class TTextSlabs {
public:
  static constexpr std::size_t kSmallestSlab = std::size_t{1} << 14, kLargestSlab = std::size_t{1} << 20;
  static constexpr std::size_t kLongest = 4096;  // longer texts take a heap block of their own

  // Room for ASize bytes: answers where they go, and names the place.
  char* Allocate(std::size_t ASize, std::uint32_t& ASlab, std::uint32_t& AOffset) {
    // A text does not span two slabs. When the rest of the current slab is too short, that rest
    // stays unused and a new slab starts; even the smallest one has room for the longest text
    // allowed here.
    if (fCurrent == kNone || fSlabs[fCurrent].Size - fUsed < ASize) {
      LeaveCurrent();
      fCurrent = NewSlab();
    }
    // The reference is taken only now, since NewSlab may grow fSlabs and move its entries. The
    // bytes themselves do not move, so pointers to texts stay good.
    TSlab& slab = fSlabs[fCurrent];
    ++slab.Live;
    slab.LiveBytes += ASize;
    fLive += ASize;
    ASlab = fCurrent;
    AOffset = static_cast<std::uint32_t>(fUsed);
    fUsed += ASize;
    return slab.Bytes.get() + AOffset;
  }
  const char* At(std::uint32_t ASlab, std::uint32_t AOffset) const { return fSlabs[ASlab].Bytes.get() + AOffset; }
  // ASize must be the size the text was allocated with. Room inside a slab is not used again after
  // a text goes; memory comes back only when the slab has no live text left.
  void Free(std::uint32_t ASlab, std::size_t ASize) {
    TSlab& slab = fSlabs[ASlab];
    slab.LiveBytes -= ASize;
    fLive -= ASize;
    ++fFreed;
    if (--slab.Live != 0) return;
    // The current slab is let go before Release, which may clear the whole slab table. The next
    // Allocate then starts a new slab.
    if (ASlab == fCurrent) {
      fCurrent = kNone;
      fUsed = 0;
    }
    Release(ASlab);
  }

  // Whether a text in the slab is better moved: the slab is at most half full of live texts.
  bool IsSparse(std::uint32_t ASlab) const {
    const TSlab& slab = fSlabs[ASlab];
    return ASlab != fCurrent && slab.LiveBytes * 2 <= slab.Size;
  }
  // Whether moving texts out of sparse slabs would give back memory worth a pass over records:
  // the slabs hold more than twice as many empty bytes as live ones (deleting every other record
  // does not make a pass), and more than a few small slabs' worth.
  bool WorthCompacting() const {
    // With 300 KB held, 90 KB live is worth a pass, as 210 KB is more than 180 KB and more than 64
    // KB. With 100 KB live it is not, since 200 KB is not more than 200 KB.
    const std::size_t empty = fHeld - fLive;
    return empty > 2 * fLive && empty > 4 * kSmallestSlab;
  }
  // Before a compaction: the current slab, when sparse itself, takes no more texts.
  void LeaveSparseCurrent() {
    // IsSparse passes over the current slab, so without this step its few texts would stay where
    // they are and hold the slab.
    if (fCurrent != kNone && fSlabs[fCurrent].LiveBytes * 2 <= fSlabs[fCurrent].Size) LeaveCurrent();
  }
  std::uint64_t FreedCount() const { return fFreed; }
  std::size_t HeldBytes() const { return fHeld; }
  std::size_t LiveBytes() const { return fLive; }

private:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  struct TSlab {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;
    std::size_t LiveBytes = 0;
    std::uint32_t Live = 0;
  };
  // A slab with live texts stays in the table without being current; Free gives it back when the
  // last of them goes.
  void LeaveCurrent() {
    if (fCurrent == kNone) return;
    const std::uint32_t left = fCurrent;
    fCurrent = kNone;
    fUsed = 0;
    if (fSlabs[left].Live == 0) Release(left);
  }
  void Release(std::uint32_t ASlab) {
    TSlab& slab = fSlabs[ASlab];
    fHeld -= slab.Size;
    slab.Bytes.reset();
    slab.Size = 0;
    // The number can be given out again, because no slot names a slab that has no live text.
    fFreeNumbers.push_back(ASlab);
    if (fFreeNumbers.size() == fSlabs.size()) {
      // No text left anywhere: the tables go as well.
      fSlabs.clear();
      fSlabs.shrink_to_fit();
      fFreeNumbers.clear();
      fFreeNumbers.shrink_to_fit();
    }
  }
  // The bytes are left unset, since a text is copied into its place before it is read.
  std::uint32_t NewSlab() {
    std::uint32_t n;
    if (!fFreeNumbers.empty()) {
      n = fFreeNumbers.back();
      fFreeNumbers.pop_back();
    } else {
      n = static_cast<std::uint32_t>(fSlabs.size());
      fSlabs.emplace_back();
    }
    // Sizes are powers of two near a quarter of the live bytes. With 1,000,000 live bytes, 250,001
    // rounds up to 262,144. With none the result is 16 KB, and from 4 MB on it is 1 MB.
    const std::size_t size = std::clamp(std::bit_ceil(fLive / 4 + 1), kSmallestSlab, kLargestSlab);
    fSlabs[n].Bytes = std::make_unique_for_overwrite<char[]>(size);
    fSlabs[n].Size = size;
    fHeld += size;
    return n;
  }
  std::vector<TSlab> fSlabs;
  std::vector<std::uint32_t> fFreeNumbers;
  std::uint32_t fCurrent = kNone;
  std::size_t fUsed = 0;
  std::size_t fHeld = 0;     // bytes of all slabs
  std::size_t fLive = 0;     // bytes of live texts in them
  std::uint64_t fFreed = 0;  // texts freed so far
};

// Never destroyed: storages freed at exit may still give their texts back.
TTextSlabs& TextSlabs() {
  static TTextSlabs* slabs = new TTextSlabs;
  return *slabs;
}

// A string data area starts with 0 when it holds no string (read as null, ordered first, as a
// missing holder is), with 1 + the length of up to 11 bytes that follow, with the slab marker,
// a 24-bit length and (at offsets 4 and 8) the slab's number and the offset of the bytes there,
// or with the heap marker and (at offset 4) the address of a block holding the 32-bit length and
// the bytes.
bool SlotHasText(const void* Data) { return *static_cast<const unsigned char*>(Data) != 0; }

// The length of a text in a slab, from its slot.
std::size_t SlabTextSize(const unsigned char* p) { return p[1] | p[2] << 8u | static_cast<std::size_t>(p[3]) << 16u; }

// Marker 1 is an empty text, which is not the same as no text; marker 4 means 3 bytes follow. For
// an inline text the view points into the slot itself, so it ends when the slot changes or its
// buffer moves.
std::string_view SlotText(const void* Data) {
  auto* p = static_cast<const unsigned char*>(Data);
  if (p[0] < kSlotInSlab) return {reinterpret_cast<const char*>(p + 1), p[0] == 0 ? 0u : p[0] - 1u};
  if (p[0] == kSlotInSlab)
    return {TextSlabs().At(Get<std::uint32_t>(p + 4), Get<std::uint32_t>(p + 8)), SlabTextSize(p)};
  const char* block = Get<const char*>(p + 4);
  return {block + 4, Get<std::uint32_t>(block)};
}

// Clearing the 12 bytes leaves a slot without text, so a second call frees nothing. Without it,
// the next assignment would free the same text again.
void FreeSlotText(void* Data) {
  auto* p = static_cast<unsigned char*>(Data);
  if (p[0] == kSlotInSlab)
    TextSlabs().Free(Get<std::uint32_t>(p + 4), SlabTextSize(p));
  else if (p[0] == kSlotOnHeap)
    delete[] Get<char*>(p + 4);
  std::memset(p, 0, 12);
}

// The new slot is built aside and the old text is freed last. An exception while room is being
// found therefore leaves the old text in place.
void AssignSlotText(void* Data, std::string_view Text) {
  unsigned char slot[12] = {};
  if (Text.size() <= kSlotInline) {
    slot[0] = static_cast<unsigned char>(Text.size() + 1);
    if (!Text.empty()) std::memcpy(slot + 1, Text.data(), Text.size());
  } else if (Text.size() <= TTextSlabs::kLongest) {
    std::uint32_t slab = 0, offset = 0;
    // Text may itself lie in a slab. It still counts as live there, so taking room for the copy
    // cannot release that slab.
    std::memcpy(TextSlabs().Allocate(Text.size(), slab, offset), Text.data(), Text.size());
    // The length takes three bytes, lowest first: 300 is 0x012C, stored as 0x2C, 0x01, 0x00.
    // SlabTextSize puts it together again.
    slot[0] = kSlotInSlab;
    slot[1] = static_cast<unsigned char>(Text.size());
    slot[2] = static_cast<unsigned char>(Text.size() >> 8);
    slot[3] = static_cast<unsigned char>(Text.size() >> 16);
    Put(slot + 4, slab);
    Put(slot + 8, offset);
  } else {
    char* block = new char[4 + Text.size()];
    Put(block, static_cast<std::uint32_t>(Text.size()));
    std::memcpy(block + 4, Text.data(), Text.size());
    slot[0] = kSlotOnHeap;
    Put(slot + 4, block);
  }
  FreeSlotText(Data);  // after the copy: Text may be this slot's own
  std::memcpy(Data, slot, sizeof slot);
}

// Moves the slot's text out of a sparse slab into the current one.
void MoveSparseSlotText(void* Data) {
  // Assigning a slot its own text makes a copy in the current slab and then frees the old place.
  // Texts in the current slab are not sparse and stay.
  auto* p = static_cast<const unsigned char*>(Data);
  if (p[0] == kSlotInSlab && TextSlabs().IsSparse(Get<std::uint32_t>(p + 4))) AssignSlotText(Data, SlotText(Data));
}
}  // namespace

TkcTextSlabUsage kcTextSlabUsage() { return {TextSlabs().HeldBytes(), TextSlabs().LiveBytes()}; }

void TkcStringValueType::ReleaseData(void* Data) const { FreeSlotText(Data); }

// Gives the text without copying it. The view holds only until the cell is changed or released,
// and AText is left alone when the answer is False.
bool TkcStringValueType::StoredText(const void* Data, std::string_view& AText) {
  if (!SlotHasText(Data)) return false;
  AText = SlotText(Data);
  return true;
}

void TkcStringValueType::AssignText(void* Data, std::string_view AText) { AssignSlotText(Data, AText); }

String TkcStringValueType::DefaultText(const void* Data) const {
  return SlotHasText(Data) ? String(SlotText(Data)) : String();
}

Variant TkcStringValueType::LoadValue(const void* Data) const {
  return SlotHasText(Data) ? Variant(std::string(SlotText(Data))) : Null();
}

void TkcStringValueType::StoreValue(void* Data, const Variant& Value) const {
  // A string in the variant is copied from where it is; other kinds go through VarToStr first.
  if (const std::string* text = Value.StringPtr()) {
    AssignSlotText(Data, *text);
    return;
  }
  AssignSlotText(Data, VarToStr(Value));
}

void TkcStringValueType::StreamInValue(void* Data, TStream* Stream) const {
  String text = StreamReadString(Stream);
  AssignSlotText(Data, text);
}

// A slot without text writes an empty string. The difference between null and empty does not
// travel here; TkcValueDef::WriteValueTo writes a null flag before the value.
void TkcStringValueType::StreamOutValue(const void* Data, TStream* Stream) const {
  StreamWriteString(Stream, String(SlotText(Data)));
}

int TkcStringValueType::CompareRaw(const void* P1, const void* P2) const {
  // A missing text comes before every other, even an empty one: against an empty text the result
  // is 0 - 1 = -1, and two missing ones are equal.
  if (!SlotHasText(P1) || !SlotHasText(P2)) return (SlotHasText(P1) ? 1 : 0) - (SlotHasText(P2) ? 1 : 0);
  int c = SlotText(P1).compare(SlotText(P2));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
const WideString* WideOf(const void* Data) { return HolderOf(WideStrings(), Data); }
WideString& WideAt(void* Data) { return HolderAt(WideStrings(), Data); }
}  // namespace

void TkcWideStringValueType::ReleaseData(void* Data) const { ReleaseHolder(WideStrings(), Data); }

Variant TkcWideStringValueType::LoadValue(const void* Data) const {
  const WideString* w = WideOf(Data);
  return w ? Variant(*w) : Null();
}

void TkcWideStringValueType::StoreValue(void* Data, const Variant& Value) const {
  // The conversion runs before WideAt, which may create a holder. If it throws, the slot still has
  // its old content.
  WideString text = VarToWideStr(Value);
  WideAt(Data) = std::move(text);
}

void TkcWideStringValueType::StreamInValue(void* Data, TStream* Stream) const {
  // Read fully before the slot is touched, so a stream that ends early does not leave a new, empty
  // holder behind.
  WideString text = StreamReadWideString(Stream);
  WideAt(Data) = std::move(text);
}

void TkcWideStringValueType::StreamOutValue(const void* Data, TStream* Stream) const {
  const WideString* w = WideOf(Data);
  StreamWriteWideString(Stream, w ? *w : WideString());
}

// From here on P is the held string or nil, not the slot. CompareRaw and LoadPreparedValue of this
// class expect that form.
void TkcWideStringValueType::ResolveCompareData(const void*& P) const { P = WideOf(P); }

int TkcWideStringValueType::CompareRaw(const void* P1, const void* P2) const {
  if (!P1 || !P2) return (P1 ? 1 : 0) - (P2 ? 1 : 0);
  int c = static_cast<const WideString*>(P1)->compare(*static_cast<const WideString*>(P2));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

Variant TkcWideStringValueType::LoadPreparedValue(const void* P) const {
  return P ? Variant(*static_cast<const WideString*>(P)) : Null();
}

// ---- Integers, Boolean, Float, Currency, DateTime, LargeInt, FMTBcd -------------------------

Variant TkcSmallintValueType::ToVariant(std::int16_t V) { return Variant(V); }
// The cast keeps the low 16 bits, so 70000 would be stored as 4464. Callers that need a range
// check have to make it before.
std::int16_t TkcSmallintValueType::FromVariant(const Variant& Value) {
  return static_cast<std::int16_t>(Value.AsInteger());
}
std::int16_t TkcSmallintValueType::Read(TStream* Stream) { return StreamReadSmallInt(Stream); }
void TkcSmallintValueType::Write(TStream* Stream, std::int16_t V) { StreamWriteSmallInt(Stream, V); }
// Both operands are widened to int, so the difference cannot overflow. Only its sign matters: 5
// against 2 answers 3, not 1.
int TkcSmallintValueType::Compare(std::int16_t A, std::int16_t B) { return A - B; }

Variant TkcIntegerValueType::ToVariant(std::int32_t V) { return Variant(V); }
std::int32_t TkcIntegerValueType::FromVariant(const Variant& Value) {
  return static_cast<std::int32_t>(Value.AsInteger());
}
std::int32_t TkcIntegerValueType::Read(TStream* Stream) { return StreamReadInteger(Stream); }
void TkcIntegerValueType::Write(TStream* Stream, std::int32_t V) { StreamWriteInteger(Stream, V); }
int TkcIntegerValueType::Compare(std::int32_t A, std::int32_t B) { return ThreeWay(A, B); }

Variant TkcWordValueType::ToVariant(std::uint16_t V) { return Variant(V); }
std::uint16_t TkcWordValueType::FromVariant(const Variant& Value) {
  return static_cast<std::uint16_t>(Value.AsInteger());
}
std::uint16_t TkcWordValueType::Read(TStream* Stream) { return StreamReadWord(Stream); }
void TkcWordValueType::Write(TStream* Stream, std::uint16_t V) { StreamWriteWord(Stream, V); }
int TkcWordValueType::Compare(std::uint16_t A, std::uint16_t B) { return A - B; }

Variant TkcBooleanValueType::ToVariant(std::uint8_t V) { return Variant(V != 0); }
std::uint8_t TkcBooleanValueType::FromVariant(const Variant& Value) { return Value.AsBoolean() ? 1 : 0; }
std::uint8_t TkcBooleanValueType::Read(TStream* Stream) { return StreamReadBoolean(Stream) ? 1 : 0; }
void TkcBooleanValueType::Write(TStream* Stream, std::uint8_t V) { StreamWriteBoolean(Stream, V != 0); }
// Compares truth, not bytes: 1 and 255 both count as True and are equal.
int TkcBooleanValueType::Compare(std::uint8_t A, std::uint8_t B) { return (A != 0) - (B != 0); }
String TkcBooleanValueType::DefaultText(const void* Data) const { return Load(Data) != 0 ? "True" : "False"; }

Variant TkcFloatValueType::ToVariant(double V) { return Variant(V); }
double TkcFloatValueType::FromVariant(const Variant& Value) { return Value.AsDouble(); }
// The stream holds 10 bytes; they are rounded to the 8-byte double of the record, never copied
// over the slot that follows.
double TkcFloatValueType::Read(TStream* Stream) { return StreamReadExtended(Stream); }
void TkcFloatValueType::Write(TStream* Stream, double V) { StreamWriteExtended(Stream, V); }
int TkcFloatValueType::Compare(double A, double B) { return CompareDoubles(A, B); }

// The slot holds the raw scaled integer. The scale is the same for all values, so Compare can
// order them by the raw numbers.
Variant TkcCurrencyValueType::ToVariant(std::int64_t V) { return Variant(Currency::FromRaw(V)); }
std::int64_t TkcCurrencyValueType::FromVariant(const Variant& Value) { return Value.AsCurrency().Val; }
std::int64_t TkcCurrencyValueType::Read(TStream* Stream) { return StreamReadCurrency(Stream).Val; }
void TkcCurrencyValueType::Write(TStream* Stream, std::int64_t V) { StreamWriteCurrency(Stream, Currency::FromRaw(V)); }
int TkcCurrencyValueType::Compare(std::int64_t A, std::int64_t B) { return ThreeWay(A, B); }

Variant TkcDateTimeValueType::ToVariant(double V) { return Variant::FromDate(V); }
double TkcDateTimeValueType::FromVariant(const Variant& Value) { return static_cast<double>(Value.AsDateTime()); }
double TkcDateTimeValueType::Read(TStream* Stream) { return static_cast<double>(StreamReadDateTime(Stream)); }
void TkcDateTimeValueType::Write(TStream* Stream, double V) { StreamWriteDateTime(Stream, V); }
int TkcDateTimeValueType::Compare(double A, double B) { return CompareDateTimes(A, B); }
// When the variant route refuses the date, the text is made directly from the stored number.
String TkcDateTimeValueType::DefaultText(const void* Data) const {
  try {
    return VarToStr(LoadValue(Data));
  } catch (const EVariantTypeCastError&) {
    return DateTimeToStr(Load(Data));
  }
}

Variant TkcLargeIntValueType::ToVariant(std::int64_t V) { return Variant::FromInt64(V); }
std::int64_t TkcLargeIntValueType::FromVariant(const Variant& Value) { return Value.AsInt64(); }
std::int64_t TkcLargeIntValueType::Read(TStream* Stream) { return StreamReadLargeInt(Stream); }
void TkcLargeIntValueType::Write(TStream* Stream, std::int64_t V) { StreamWriteLargeInt(Stream, V); }
int TkcLargeIntValueType::Compare(std::int64_t A, std::int64_t B) { return ThreeWay(A, B); }

namespace {
// The first byte of a packed slot is the precision, at most 19, so 0xFF is free to mark a slot
// that holds an address.
constexpr unsigned char kBcdOnHeap = 0xFF;
constexpr int kBcdPackedDigits = 19;  // 10^19 - 1 still fits 64 bits

// The digits of a BCD as one number when it has at most 19 of them, each 0 to 9, and nothing
// past them: then the precision, the sign-and-places byte and that number say every byte.
bool PackBcd(const TBcd& B, std::uint64_t& Digits) {
  if (B.Precision > kBcdPackedDigits) return false;
  Digits = 0;
  // All digit places are visited, not just the first Precision ones. A digit left over past the
  // precision would be lost in packing, so such a record goes to the heap whole. In each byte the
  // high half comes first: 0x12 0x50 with precision 3 gives 125.
  for (int i = 0; i < static_cast<int>(sizeof B.Fraction) * 2; ++i) {
    const unsigned nibble = i % 2 == 0 ? B.Fraction[i / 2] >> 4 : B.Fraction[i / 2] & 0x0F;
    if (i >= B.Precision) {
      if (nibble != 0) return false;
    } else if (nibble > 9) {
      return false;
    } else {
      Digits = Digits * 10 + nibble;
    }
  }
  return true;
}

// Works from the last digit back: 125 with precision 3 puts 5 in the high half of byte 1, then 2
// and 1 in byte 0. Leading zeros come back because the loop counts places, not the digits of the
// number.
TBcd UnpackBcd(const unsigned char* Data) {
  TBcd b;
  b.Precision = Data[0];
  b.SignSpecialPlaces = Data[1];
  std::uint64_t digits = Get<std::uint64_t>(Data + 4);
  for (int i = b.Precision - 1; i >= 0; --i, digits /= 10) {
    const auto nibble = static_cast<std::uint8_t>(digits % 10);
    b.Fraction[i / 2] = static_cast<std::uint8_t>(b.Fraction[i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
  }
  return b;
}

// The slot must be zeroed or hold a stored value; other bytes might start with the heap marker.
// Clearing it makes a second call harmless to the heap.
void FreeBcdSlot(void* Data) {
  auto* p = static_cast<unsigned char*>(Data);
  if (p[0] == kBcdOnHeap) delete Get<TBcd*>(p + 4);
  std::memset(p, 0, 12);
}

TBcd ReadBcd(TStream* Stream) {
  Variant v = StreamReadVariant(Stream);
  if (v.IsStr()) {
    // Written with '.', but streams of older builds used the writer's locale separator.
    String text = v.AsString();
    TBcd bcd;
    TFormatSettings comma = DotSettings();
    comma.DecimalSeparator = ",";
    comma.ThousandSeparator = ".";
    // The order matters where a text is valid with either separator: the form with the dot is
    // tried first. A text that neither accepts goes on to VarToBcd.
    if (TryStrToBcd(text, bcd, DotSettings()) || TryStrToBcd(text, bcd, comma)) return bcd;
  }
  return VarToBcd(v);
}
}  // namespace

TBcd TkcFMTBcdValueType::LoadBcd(const void* Data) {
  auto* p = static_cast<const unsigned char*>(Data);
  if (p[0] == kBcdOnHeap) return *Get<const TBcd*>(p + 4);
  return UnpackBcd(p);
}

// A packed slot has the precision in byte 0, the sign and places in byte 1 and the digits as one
// number from byte 4. Anything PackBcd refuses is copied to a heap record whose address takes the
// place of the number.
void TkcFMTBcdValueType::StoreBcd(void* Data, const TBcd& Value) {
  unsigned char slot[12] = {};
  std::uint64_t digits = 0;
  if (PackBcd(Value, digits)) {
    slot[0] = Value.Precision;
    slot[1] = Value.SignSpecialPlaces;
    Put(slot + 4, digits);
  } else {
    slot[0] = kBcdOnHeap;
    Put(slot + 4, new TBcd(Value));
  }
  FreeBcdSlot(Data);  // after the copy: Value may be this slot's own
  std::memcpy(Data, slot, sizeof slot);
}

void TkcFMTBcdValueType::StoreScaled(void* Data, std::int64_t AValue, int APlaces) {
  // The packed form of ScaledToBcd's record: a magnitude of at most 19 digits.
  unsigned char slot[12] = {};
  // Zero is one digit 0 without sign or places, whatever APlaces says.
  if (AValue == 0) {
    slot[0] = 1;
  } else {
    // The negation is done unsigned, because the smallest 64-bit integer has no positive
    // counterpart; its magnitude still has only 19 digits.
    const std::uint64_t magnitude =
        AValue < 0 ? 0 - static_cast<std::uint64_t>(AValue) : static_cast<std::uint64_t>(AValue);
    int digits = 0;
    for (std::uint64_t m = magnitude; m != 0; m /= 10) ++digits;
    // The places must be covered by digits: 5 with 2 places has precision 2, the digits 0 and 5,
    // or 0.05. For -1234 with 2 places the precision is 4 and the next byte 0x82, which means
    // -12.34.
    slot[0] = static_cast<unsigned char>(std::max(digits, APlaces));
    slot[1] = static_cast<unsigned char>(APlaces | (AValue < 0 ? 0x80 : 0));
    Put(slot + 4, magnitude);
  }
  FreeBcdSlot(Data);
  std::memcpy(Data, slot, sizeof slot);
}

void TkcFMTBcdValueType::ReleaseData(void* Data) const { FreeBcdSlot(Data); }

Variant TkcFMTBcdValueType::LoadValue(const void* Data) const { return VarFMTBcdCreate(LoadBcd(Data)); }
void TkcFMTBcdValueType::StoreValue(void* Data, const Variant& Value) const { StoreBcd(Data, VarToBcd(Value)); }
void TkcFMTBcdValueType::StreamInValue(void* Data, TStream* Stream) const { StoreBcd(Data, ReadBcd(Stream)); }
// Written as text inside a variant, which ReadBcd turns back; the slot's own form, packed or on
// the heap, does not reach the stream.
void TkcFMTBcdValueType::StreamOutValue(const void* Data, TStream* Stream) const {
  StreamWriteVariant(Stream, Variant(BcdStreamText(LoadBcd(Data))));
}
int TkcFMTBcdValueType::CompareRaw(const void* P1, const void* P2) const {
  int c = BcdCompare(LoadBcd(P1), LoadBcd(P2));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
String TkcFMTBcdValueType::DefaultText(const void* Data) const { return BcdToStrF(LoadBcd(Data), ffGeneral, 0, 0); }

// ---- SQLTimeStamp -----------------------------------------------------------------------------

Variant TkcSQLTimeStampValueType::LoadValue(const void* Data) const {
  return Variant::FromDate(SQLTimeStampToDateTime(Get<TSQLTimeStamp>(Data)));
}
void TkcSQLTimeStampValueType::StoreValue(void* Data, const Variant& Value) const {
  TSQLTimeStamp ts = VarToSQLTimeStamp(Value);
  // An invalid time stamp would fail every later read of the record.
  if (!IsValidSQLTimeStamp(ts))
    throw EVariantOverflowError("Overflow while converting variant into type (SQLTimeStamp)");
  // The slot is written only after the check, so a refused value does not change its bytes.
  Put(Data, ts);
}
int TkcSQLTimeStampValueType::CompareRaw(const void* P1, const void* P2) const {
  auto c = Get<TSQLTimeStamp>(P1) <=> Get<TSQLTimeStamp>(P2);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- Variant and Object ---------------------------------------------------------------------

namespace {
const Variant* VariantOf(const void* Data) { return HolderOf(Variants(), Data); }
}  // namespace

void TkcVariantValueType::ReleaseData(void* Data) const { ReleaseHolder(Variants(), Data); }
Variant TkcVariantValueType::LoadValue(const void* Data) const {
  const Variant* v = VariantOf(Data);
  return v ? *v : Null();
}
void TkcVariantValueType::StoreValue(void* Data, const Variant& Value) const { HolderAt(Variants(), Data) = Value; }
void TkcVariantValueType::StreamOutValue(const void* Data, TStream* Stream) const {
  StreamWriteVariant(Stream, LoadValue(Data), true);  // a stored Integer reads back as an Integer
}
// As with wide strings, P becomes the held variant or nil, and a missing holder is ordered before
// any variant.
void TkcVariantValueType::ResolveCompareData(const void*& P) const { P = VariantOf(P); }
int TkcVariantValueType::CompareRaw(const void* P1, const void* P2) const {
  if (!P1 || !P2) return (P1 ? 1 : 0) - (P2 ? 1 : 0);
  return CompareVariants(*static_cast<const Variant*>(P1), *static_cast<const Variant*>(P2));
}
Variant TkcVariantValueType::LoadPreparedValue(const void* P) const {
  return P ? *static_cast<const Variant*>(P) : Null();
}

// Each call makes a new handle, even for an object that has one already. A nil object takes none
// and is the value 0.
Variant TkcObjectValueType::ObjectToValue(TObject* Object) {
  if (!Object) return Variant(0);
  std::uint32_t h = Objects().Allocate();
  Objects().At(h) = Object;
  return Variant(static_cast<int>(h));
}

// Null, empty, 0 and numbers beyond the table all answer nil. So does a released handle, as long
// as it has not been given out again.
TObject* TkcObjectValueType::ValueToObject(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return nullptr;
  auto h = static_cast<std::uint32_t>(Value.AsInteger());
  return Objects().IsValid(h) ? Objects().At(h) : nullptr;
}

void TkcObjectValueType::ReleaseObject(const Variant& Value) {
  if (Value.IsNull() || Value.IsEmpty()) return;
  auto h = static_cast<std::uint32_t>(Value.AsInteger());
  if (!Objects().IsValid(h) || !Objects().At(h)) return;
  TObject* object = Objects().At(h);
  // The handle is given back before the object is deleted, so a destructor that asks for the same
  // handle again no longer finds the object.
  Objects().Release(h);
  delete object;
}

// The cell owns its object: clearing the value or deleting the record deletes the object too.
void TkcObjectValueType::ReleaseData(void* Data) const {
  ReleaseObject(Variant(static_cast<int>(HandleAt(Data))));
  Put<std::uint32_t>(Data, 0);
}

// An object in the variant gets a new handle here. Any other value is stored as an integer and is
// taken to be a handle already.
void TkcObjectValueType::StoreValue(void* Data, const Variant& Value) const {
  if (Value.VarType() == varUnknown) {
    Put(Data, static_cast<std::int32_t>(ObjectToValue(static_cast<TObject*>(Value.AsObject())).AsInteger()));
    return;
  }
  TkcIntegerValueType::StoreValue(Data, Value);
}

// Objects do not travel.
void TkcObjectValueType::StreamInValue(void*, TStream*) const {}
void TkcObjectValueType::StreamOutValue(const void*, TStream*) const {}

// ---- Registry -----------------------------------------------------------------------------------

void TkcValueTypeClassList::Register(TkcValueTypeClass AClass) {
  if (std::find(fItems.begin(), fItems.end(), AClass) == fItems.end()) fItems.push_back(AClass);
}

void TkcValueTypeClassList::Unregister(TkcValueTypeClass AClass) {
  fItems.erase(std::remove(fItems.begin(), fItems.end(), AClass), fItems.end());
}

TkcValueTypeClass TkcValueTypeClassList::ItemByCaption(const String& Text) const {
  for (TkcValueTypeClass c : fItems)
    if (c->Caption() == Text) return c;
  return nullptr;
}

TkcValueTypeClassList* GetValueTypeClassList() {
  // Built on the first call, with the types of this unit already registered, so callers need no
  // setup step.
  static std::unique_ptr<TkcValueTypeClassList> list = [] {
    auto l = std::make_unique<TkcValueTypeClassList>();
    for (TkcValueTypeClass c :
         {TkcStringValueType::Class(), TkcWideStringValueType::Class(), TkcSmallintValueType::Class(),
          TkcIntegerValueType::Class(), TkcWordValueType::Class(), TkcBooleanValueType::Class(),
          TkcFloatValueType::Class(), TkcCurrencyValueType::Class(), TkcDateTimeValueType::Class(),
          TkcLargeIntValueType::Class(), TkcFMTBcdValueType::Class(), TkcSQLTimeStampValueType::Class(),
          TkcVariantValueType::Class(), TkcObjectValueType::Class()})
      l->Register(c);
    return l;
  }();
  return list.get();
}

// ---- TkcValueDefReader ----------------------------------------------------------------------

String TkcValueDefReader::GetDisplayText(TkcValueDef*) { return String(); }
Variant TkcValueDefReader::GetValue(TkcValueDef*) { return Null(); }
bool TkcValueDefReader::IsInternalColumn(TkcValueDef*) { return false; }

// ---- TkcValueDef ------------------------------------------------------------------------------

TkcValueDef::TkcValueDef(TkcValueDefs* AOwner, TkcValueTypeClass AValueTypeClass)
    : fValueDefs(AOwner), fValueTypeClass(AValueTypeClass) {}

// Deleting a column is the way to remove it: the list moves the record buffers while the column's
// type and places can still be read.
TkcValueDef::~TkcValueDef() {
  if (fValueDefs && fValueDefs->IndexOf(this) >= 0) fValueDefs->RemoveColumn(this);
}

// The flag counts only when the storage keeps stored values only; otherwise every column has a
// slot.
bool TkcValueDef::IsKeptInRecord() const { return fKeptInRecord || !fValueDefs->Storage()->StoredValuesOnly(); }

void TkcValueDef::Assign(TkcValueDef* Source) {
  fKeptInRecord = Source->IsKeptInRecord();
  fKeepsDisplayText = Source->KeepsDisplayText();
}

void TkcValueDef::SetKeptInRecord(bool Value) {
  if (fKeptInRecord == Value) return;
  fKeptInRecord = Value;
  // The flag is changed first: ResizeColumnSlot plans the new layout from the flags and finds the
  // old one in the places that the columns still remember.
  fValueDefs->fStorage->ResizeColumnSlot(this);
  fValueDefs->ColumnChanged(this, false);
}

void TkcValueDef::SetKeepsDisplayText(bool Value) {
  if (fKeepsDisplayText == Value) return;
  fKeepsDisplayText = Value;
  // The value is carried over. A text that was kept is released, and a new one starts empty until
  // it is filled.
  fValueDefs->fStorage->ResizeColumnSlot(this);
  fValueDefs->ColumnChanged(this, true);
}

void TkcValueDef::Layout(int& Offset) {
  fDataSize = fValueTypeClass->DataSize();
  fValueOffset = Offset;
  // A display text adds the 4 bytes of a holder handle behind the value, so a 4-byte value with
  // text takes 8. A column that is not kept takes none.
  fSlotSize = IsKeptInRecord() ? fDataSize + (KeepsDisplayText() ? 4 : 0) : 0;
  Offset += fSlotSize;
}

// A set bit means there is a value, so a zeroed buffer is all nulls. Going to null releases the
// value and clears its bytes, since a later store may read the slot to free what it held. Without
// a slot nothing happens.
void TkcValueDef::MarkNull(std::uint8_t* R, bool IsNull) {
  if (fNullMask == 0) return;
  if (IsNull) {
    if (!IsNullAt(R)) {
      fValueTypeClass->ReleaseData(DataAt(R));
      std::memset(DataAt(R), 0, static_cast<std::size_t>(fDataSize));
    }
    R[fNullByte] = static_cast<std::uint8_t>(R[fNullByte] & ~fNullMask);
  } else {
    R[fNullByte] = static_cast<std::uint8_t>(R[fNullByte] | fNullMask);
  }
}

Variant TkcValueDef::FetchValue(const std::uint8_t* R) const {
  if (IsNullInRecord(R)) return Null();
  return fValueTypeClass->LoadValue(DataAt(R));
}

// A column without a slot drops the value silently. Null goes through MarkNull, so that what the
// old value owned is given back.
void TkcValueDef::PutValue(std::uint8_t* R, const Variant& Value) {
  if (fNullMask == 0) return;
  if (Value.IsNull()) {
    MarkNull(R, true);
    return;
  }
  MarkNull(R, false);
  fValueTypeClass->StoreValue(DataAt(R), Value);
}

String TkcValueDef::FetchText(const std::uint8_t* R) const {
  if (R == nullptr || fNullMask == 0) return String();
  // A kept text is answered even when the value is null; otherwise the text is made from the value
  // at each call.
  if (KeepsDisplayText()) return fValueTypeClass->LoadText(TextAt(R));
  if (IsNullAt(R)) return String();
  return fValueTypeClass->DefaultText(DataAt(R));
}

void TkcValueDef::PutText(std::uint8_t* R, const String& Text) {
  if (KeepsDisplayText()) fValueTypeClass->StoreText(TextAt(R), Text);
}

// The null bit stays set, so this is for buffers that are given up or moved on right after, not
// for clearing a value in a live record. MarkNull does that.
void TkcValueDef::ReleaseValues(std::uint8_t* R) {
  if (fNullMask == 0) return;
  if (!IsNullAt(R)) fValueTypeClass->ReleaseData(DataAt(R));
  if (KeepsDisplayText()) fValueTypeClass->ReleaseText(TextAt(R));
}

int TkcValueDef::CompareInRecords(const std::uint8_t* R1, const std::uint8_t* R2) const {
  const bool n1 = IsNullInRecord(R1), n2 = IsNullInRecord(R2);
  // Null is ordered first: null against a value is 0 - 1 = -1, and two nulls are equal.
  if (n1 || n2) return (n1 ? 0 : 1) - (n2 ? 0 : 1);
  return fValueTypeClass->CompareData(DataAt(R1), DataAt(R2));
}

// P1 and P2 must have gone through ResolveCompareData, as GetCompareInfo does; hence CompareRaw
// here and not CompareData.
int TkcValueDef::CompareWithNulls(bool IsNull1, bool IsNull2, const void* P1, const void* P2) const {
  if (IsNull1 || IsNull2) return (IsNull1 ? 0 : 1) - (IsNull2 ? 0 : 1);
  return fValueTypeClass->CompareRaw(P1, P2);
}

// One byte goes first, 1 for null and 0 for a value that follows. ReadValueFrom depends on it to
// know whether to read on.
void TkcValueDef::WriteValueTo(const std::uint8_t* R, TStream* Stream) const {
  const bool isNull = IsNullInRecord(R);
  StreamWriteByte(Stream, isNull ? 1 : 0);
  if (!isNull) fValueTypeClass->StreamOutValue(DataAt(R), Stream);
}

void TkcValueDef::ReadValueFrom(std::uint8_t* R, TStream* Stream) {
  const bool isNull = StreamReadByte(Stream) != 0;
  if (fNullMask == 0) {
    // No room in the record: the value is read past and dropped.
    if (!isNull) {
      // The scratch slot starts zeroed, as a slot in a new record does, because storing may free
      // what it finds there. The extra byte keeps the vector from being empty, and the value is
      // released at once.
      std::vector<std::uint8_t> scratch(static_cast<std::size_t>(fDataSize) + 1, 0);
      fValueTypeClass->StreamInValue(scratch.data(), Stream);
      fValueTypeClass->ReleaseData(scratch.data());
    }
    return;
  }
  if (isNull) {
    MarkNull(R, true);
    return;
  }
  // Marked only once the value is read: a failed read leaves the cell as it was.
  fValueTypeClass->StreamInValue(DataAt(R), Stream);
  MarkNull(R, false);
}

// Nothing marks in the stream whether a text follows. Writer and reader must agree on
// KeepsDisplayText, or everything behind it is read from the wrong place.
void TkcValueDef::WriteTextTo(const std::uint8_t* R, TStream* Stream) const {
  if (KeepsDisplayText()) fValueTypeClass->StreamOutText(TextAt(R), Stream);
}

void TkcValueDef::ReadTextFrom(std::uint8_t* R, TStream* Stream) {
  if (KeepsDisplayText()) fValueTypeClass->StreamInText(TextAt(R), Stream);
}

// ---- TkcValueDefs ---------------------------------------------------------------------------

namespace {
// Where a column lies in a record of its list.
struct TkcRecordPlace {
  int NullByte = 0;
  std::uint8_t NullMask = 0;  // 0: no slot
  int Offset = 0;
  int SlotSize = 0;
};

// Lays the columns out after AFirstOffset (the null bits, then the slots in column order);
// answers the record length.
int PlanRecord(const std::vector<TkcValueDef*>& AColumns, int AFirstOffset, std::vector<TkcRecordPlace>& APlaces) {
  int kept = 0;
  for (TkcValueDef* column : AColumns) kept += column->IsKeptInRecord() ? 1 : 0;
  // The null bits take whole bytes: 8 kept columns need one, 9 need two. With a 1-byte header and
  // kept slots of 8 and 12 bytes, the bits are in byte 1, the slots start at 2 and 10, and the
  // length is 22.
  int offset = AFirstOffset + (kept + 7) / 8, bit = 0;
  APlaces.clear();
  for (TkcValueDef* column : AColumns) {
    TkcRecordPlace place;
    // A column that is not kept gets an offset too, but mask 0 and size 0, and the mask is what
    // other code tests.
    place.Offset = offset;
    if (column->IsKeptInRecord()) {
      place.NullByte = AFirstOffset + bit / 8;
      place.NullMask = static_cast<std::uint8_t>(1u << (bit % 8));
      ++bit;
      place.SlotSize = column->ValueTypeClass()->DataSize() + (column->KeepsDisplayText() ? 4 : 0);
      offset += place.SlotSize;
    }
    APlaces.push_back(place);
  }
  return offset;
}

// The places the columns have now.
std::vector<TkcRecordPlace> CurrentPlaces(const std::vector<TkcValueDef*>& AColumns) {
  std::vector<TkcRecordPlace> places;
  // Right only until LayOut runs; the functions that move buffers take these places before
  // InitStructure replaces them.
  for (TkcValueDef* column : AColumns)
    places.push_back({column->NullByte(), column->NullMask(), column->ValueOffset(), column->SlotSize()});
  return places;
}

// Carries a column's null bit and its first Bytes slot bytes from one layout to the other.
void CarryColumn(const std::uint8_t* From, const TkcRecordPlace& Old, std::uint8_t* To, const TkcRecordPlace& New,
                 int Bytes) {
  // To must start zeroed, since a bit is only set here, not cleared. Copying the bytes moves what
  // the value owns, such as a slab text or a handle, so the old buffer must be dropped without
  // releasing it.
  if ((From[Old.NullByte] & Old.NullMask) != 0)
    To[New.NullByte] = static_cast<std::uint8_t>(To[New.NullByte] | New.NullMask);
  std::memcpy(To + New.Offset, From + Old.Offset, static_cast<std::size_t>(Bytes));
}
}  // namespace

TkcValueDefs::TkcValueDefs(TkcDataStorage* AStorage) : fStorage(AStorage) {}

TkcValueDefs::~TkcValueDefs() { ClearColumns(); }

void TkcValueDefs::ColumnChanged(TkcValueDef* AColumn, bool AResyncNeeded) {
  fStorage->ColumnsChanged(AColumn, AResyncNeeded);
}

TkcValueDefClass TkcValueDefs::ColumnClass() const { return TkcValueDef::StaticClass(); }

// Changes only what the columns know, not the records. Live buffers must already have the planned
// layout.
void TkcValueDefs::LayOut(int AFirstOffset) {
  std::vector<TkcRecordPlace> places;
  fFirstOffset = AFirstOffset;
  fRecordLength = PlanRecord(fItems, AFirstOffset, places);
  for (std::size_t i = 0; i < fItems.size(); ++i) {
    TkcValueDef* column = fItems[i];
    column->fDataSize = column->ValueTypeClass()->DataSize();
    column->fValueOffset = places[i].Offset;
    column->fSlotSize = places[i].SlotSize;
    column->fNullByte = places[i].NullByte;
    column->fNullMask = places[i].NullMask;
  }
}

TkcValueDef* TkcValueDefs::AddColumn(TkcValueTypeClass AValueTypeClass, bool AKeptInRecord, bool AKeepsDisplayText,
                                     TObject* ALinkedObject) {
  TkcValueDef* column = ColumnClass().Create(this, AValueTypeClass);
  column->SetLinkedObject(ALinkedObject);
  column->fKeptInRecord = AKeptInRecord;
  column->fKeepsDisplayText = AKeepsDisplayText;
  int offset = 0;
  column->Layout(offset);
  // Comes before push_back: the storage needs the list without the new column to know the old
  // layout. The new column still has null mask 0 then.
  fStorage->InsertColumn(Count(), column);
  fItems.push_back(column);
  // A column added while streaming is on goes to the end of the streaming order, as Columns
  // answers from that list.
  if (fStorage->fStreamingOrder && this == fStorage->fValueDefs.get()) fStorage->fStreamingOrder->push_back(column);
  fStorage->InitStructure(this);
  return column;
}

void TkcValueDefs::RemoveColumn(TkcValueDef* AColumn) {
  int index = IndexOf(AColumn);
  if (index < 0) return;
  // The column must still be in fItems and have its old places here, since the storage uses both
  // to release its values and carry the others over.
  fStorage->RemoveColumn(AColumn);
  fItems.erase(fItems.begin() + index);
  if (fStorage->fStreamingOrder) {
    auto& order = *fStorage->fStreamingOrder;
    order.erase(std::remove(order.begin(), order.end(), AColumn), order.end());
  }
  fStorage->InitStructure(this);
}

// Each deleted column removes itself from fItems. Going from the back means that no entries have
// to move down.
void TkcValueDefs::ClearColumns() {
  while (!fItems.empty()) delete fItems.back();
}

// While streaming, the ordinary columns are answered in the streaming order. Items keeps to the
// layout order, so an index from one must not be used with the other.
TkcValueDef* TkcValueDefs::Columns(int Index) const {
  if (fStorage->fStreamingOrder && this == fStorage->fValueDefs.get())
    return fStorage->fStreamingOrder->at(static_cast<std::size_t>(Index));
  return fItems.at(static_cast<std::size_t>(Index));
}

int TkcValueDefs::IndexOf(const TkcValueDef* AColumn) const {
  auto it = std::find(fItems.begin(), fItems.end(), AColumn);
  return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
}

int TkcValueDefs::KeptCount() const {
  return static_cast<int>(
      std::count_if(fItems.begin(), fItems.end(), [](TkcValueDef* c) { return c->IsKeptInRecord(); }));
}

// ---- Internal columns -----------------------------------------------------------------------

TObject* TkcInternalValueDef::GetLinkedObject() const {
  TkcValueDef* source = SourceColumn();
  return source ? source->GetLinkedObject() : nullptr;
}

TkcValueDef* TkcInternalValueDef::SourceColumn() const {
  // The base method is named outright: the raw link is the mirrored column, and the override above
  // would come back here without end.
  return dynamic_cast<TkcValueDef*>(TkcValueDef::GetLinkedObject());
}

TkcValueDefClass TkcInternalValueDefs::ColumnClass() const { return TkcInternalValueDef::StaticClass(); }

TkcInternalValueDef* TkcInternalValueDefs::FindByLinkedObject(TObject* AColumn) const {
  for (int i = Count() - 1; i >= 0; --i) {
    // The cast holds because ColumnClass makes this list create internal columns only.
    auto* column = static_cast<TkcInternalValueDef*>(Items(i));
    if (column->SourceColumn() == AColumn) return column;
  }
  return nullptr;
}

// Deleting nil does nothing, so a column without a mirror needs no test; a found one leaves its
// list in its destructor.
void TkcInternalValueDefs::RemoveByLinkedObject(TObject* AColumn) { delete FindByLinkedObject(AColumn); }

// ---- TkcRecordBlocks ------------------------------------------------------------------------

std::uint32_t TkcRecordBlocks::Allocate() {
  std::uint32_t handle;
  if (!fFree.empty()) {
    handle = fFree.back();
    fFree.pop_back();
  } else {
    std::size_t chunk, offset;
    ChunkOf(fCount, chunk, offset);
    if (chunk == fChunks.size()) {
      // Chunks double in size up to a limit: the second has twice the blocks of the first, the
      // third four times. Small storages stay small, and large ones need few chunks.
      std::size_t blocks = kFirstChunkBlocks << std::min<std::size_t>(chunk, kDoublings);
      fChunks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(blocks * static_cast<std::size_t>(fBlockSize)));
    }
    handle = ++fCount;
  }
  // Reused blocks still have old bytes, and new chunks are not set at all. Zeros make all values
  // null and the record ID 0, which means none.
  std::memset(At(handle), 0, static_cast<std::size_t>(fBlockSize));
  return handle;
}

// The block is only put up for reuse. Its values must be released before, and the memory goes when
// the whole pool is replaced.
void TkcRecordBlocks::Free(std::uint32_t Block) {
  if (Block) fFree.push_back(Block);
}

// ---- TkcDataStorage -------------------------------------------------------------------------

TkcDataStorage::TkcDataStorage() {
  fInternalValueDefs = std::make_unique<TkcInternalValueDefs>(this);
  InitStructure(fInternalValueDefs.get());
  fValueDefs = std::make_unique<TkcValueDefs>(this);
  InitStructure(fValueDefs.get());
}

TkcDataStorage::~TkcDataStorage() {
  // With this flag set, removing an ordinary column leaves its internal mirror alone; the mirrors
  // go together in the last step. The records go first, so that removing columns has no buffers to
  // move.
  fDestroying = true;
  Clear(false);
  fStreamingOrder.reset();
  // The ordinary columns go first: each takes its internal mirror with it.
  fValueDefs->ClearColumns();
  fInternalValueDefs->ClearColumns();
}

void TkcDataStorage::InitStructure(TkcValueDefs* AValueDefs) {
  DropPacked();
  AValueDefs->LayOut(HeaderSize());
  TkcRecordBlocks& blocks = BlocksOf(AValueDefs);
  if (blocks.BlockSize() != AValueDefs->RecordLength()) {
    // Only reached with no live buffers of the list (column changes re-allocate them first).
    blocks = TkcRecordBlocks(AValueDefs->RecordLength());
  }
}

void TkcDataStorage::ColumnsChanged(TkcValueDef*, bool) { DropPacked(); }

// The sign of the index picks the list: 0 and up are ordinary records, below 0 internal ones.
TkcValueDefs* TkcDataStorage::ColumnListOf(int ARecordIndex) const {
  return ARecordIndex < 0 ? static_cast<TkcValueDefs*>(fInternalValueDefs.get()) : fValueDefs.get();
}

TkcRecordBlocks& TkcDataStorage::BlocksOf(const TkcValueDefs* AList) {
  return AList == fInternalValueDefs.get() ? fInternalBlocks : fBlocks;
}

std::vector<std::uint32_t>& TkcDataStorage::BuffersOf(const TkcValueDefs* AList) {
  return AList == fInternalValueDefs.get() ? fInternalRecords : fRecords;
}

std::uint8_t* TkcDataStorage::Buffer(int ARecordIndex) const {
  if (ARecordIndex < 0) {
    // Index -1 is place 0 and -2 is place 1. An internal index past the end answers nil here,
    // while an ordinary one throws in at.
    auto p = static_cast<std::size_t>(-(ARecordIndex + 1));
    return p < fInternalRecords.size() ? fInternalBlocks.At(fInternalRecords[p]) : nullptr;
  }
  return fBlocks.At(fRecords.at(static_cast<std::size_t>(ARecordIndex)));
}

std::uint32_t& TkcDataStorage::HandleRef(int ARecordIndex) {
  if (ARecordIndex < 0) return fInternalRecords.at(static_cast<std::size_t>(-(ARecordIndex + 1)));
  return fRecords.at(static_cast<std::size_t>(ARecordIndex));
}

// Buffers are made at the first write, so a record that was only added may cost no more than its
// handle. Callers that only look use Buffer instead and get nil.
std::uint8_t* TkcDataStorage::CheckBuffer(int ARecordIndex) {
  std::uint32_t& handle = HandleRef(ARecordIndex);
  TkcRecordBlocks& blocks = BlocksOf(ColumnListOf(ARecordIndex));
  if (!handle) handle = blocks.Allocate();
  return blocks.At(handle);
}

bool TkcDataStorage::HasBuffer(int ARecordIndex) const { return Buffer(ARecordIndex) != nullptr; }

void TkcDataStorage::ReleaseRecordValues(std::uint8_t* ABuffer, const TkcValueDefs* AList) {
  for (int i = 0; i < AList->Count(); ++i) AList->Items(i)->ReleaseValues(ABuffer);
}

// The handle is taken by reference and set to 0, so the record stays in its list but reads as one
// without values.
void TkcDataStorage::FreeBuffer(std::uint32_t& AHandle, const TkcValueDefs* AList) {
  if (!AHandle) return;
  TkcRecordBlocks& blocks = BlocksOf(AList);
  ReleaseRecordValues(blocks.At(AHandle), AList);
  blocks.Free(AHandle);
  AHandle = 0;
}

// ACopy gets each old buffer once with a zeroed new one, and must carry over or release all that
// the old one owns, because the old blocks are then dropped as plain bytes. Records without a
// buffer stay so.
void TkcDataStorage::RebuildBuffers(const TkcValueDefs* AList, int ANewLength,
                                    const std::function<void(std::uint8_t* From, std::uint8_t* To)>& ACopy) {
  DropPacked();
  TkcRecordBlocks& blocks = BlocksOf(AList);
  TkcRecordBlocks newBlocks(ANewLength);
  for (std::uint32_t& handle : BuffersOf(AList)) {
    if (!handle) continue;
    std::uint32_t moved = newBlocks.Allocate();
    ACopy(blocks.At(handle), newBlocks.At(moved));
    handle = moved;
  }
  blocks = std::move(newBlocks);
}

void TkcDataStorage::SetRecordCount(int Value) {
  // A negative count is taken as 0. Records are added and deleted at the end, so the ones that
  // stay keep their indexes.
  Value = std::max(Value, 0);
  if (Value == 0) {
    // Every block given back at once; the packed copies stay (empty), as deletions keep them.
    std::vector<std::unique_ptr<TPacked>> packed = std::move(fPacked);
    ClearRecords(true);
    for (const auto& p : packed) p->Data = TPackedInts();
    fPacked = std::move(packed);
    return;
  }
  while (RecordCount() < Value) AppendRecord();
  while (RecordCount() > Value) DeleteRecord(RecordCount() - 1);
}

int TkcDataStorage::AppendRecord() {
  fRecords.push_back(0);
  // A record without a buffer holds no value.
  for (const auto& packed : fPacked) {
    packed->Data.Values.push_back(0);
    packed->Data.Has.push_back(0);
  }
  int index = RecordCount() - 1;
  AssignRecordID(index);
  return index;
}

// An index outside the list is moved to the nearest end. The packed copies get their entry at the
// same place, since they are indexed by record.
void TkcDataStorage::InsertRecord(int AIndex) {
  AIndex = std::clamp(AIndex, 0, RecordCount());
  fRecords.insert(fRecords.begin() + AIndex, 0);
  for (const auto& packed : fPacked) {
    packed->Data.Values.insert(packed->Data.Values.begin() + AIndex, 0);
    packed->Data.Has.insert(packed->Data.Has.begin() + AIndex, 0);
  }
  AssignRecordID(AIndex);
}

void TkcDataStorage::DeleteRecord(int AIndex) {
  if (AIndex < 0) {
    auto p = static_cast<std::size_t>(-(AIndex + 1));
    // An internal record only loses its buffer. Its place stays, so the indexes of the other
    // internal records do not shift, and AddInternalRecord can fill it again.
    if (p < fInternalRecords.size()) FreeBuffer(fInternalRecords[p], fInternalValueDefs.get());
    return;
  }
  FreeBuffer(fRecords.at(static_cast<std::size_t>(AIndex)), fValueDefs.get());
  fRecords.erase(fRecords.begin() + AIndex);
  for (const auto& packed : fPacked) {
    packed->Data.Values.erase(packed->Data.Values.begin() + AIndex);
    packed->Data.Has.erase(packed->Data.Has.begin() + AIndex);
  }
  // With no record left, no ID is in use and numbering can start at 1 again.
  if (fRecords.empty()) fRecordIDCounter = 1;
  CheckRecordBlocks();
  CheckTextSlabs();
}

std::vector<TkcValueDef*> TkcDataStorage::ReleasingColumns() const {
  std::vector<TkcValueDef*> columns;
  for (int i = 0; i < fValueDefs->Count(); ++i)
    if (fValueDefs->Items(i)->ReleasesValues()) columns.push_back(fValueDefs->Items(i));
  return columns;
}

// The indexes must be ascending and without duplicates: compact starts at the first and steps
// through them in one pass.
void TkcDataStorage::DeleteRecords(const std::vector<int>& AIndexes) {
  if (AIndexes.empty()) return;
  for (int r : AIndexes) static_cast<void>(fRecords.at(static_cast<std::size_t>(r)));  // all checked first
  // Only the columns whose values own something are visited in each buffer.
  const std::vector<TkcValueDef*> releasing = ReleasingColumns();
  // A buffer a few deletions ahead is fetched while one is released.
  constexpr std::size_t kAhead = 8;
  const TkcRecordBlocks::TView blocks = fBlocks.View();
  for (std::size_t i = 0; i < AIndexes.size(); ++i) {
    // Fetching ahead pays only when buffers are read, so it is left out when no column has
    // anything to release.
    if (!releasing.empty() && i + kAhead < AIndexes.size())
      if (const std::uint8_t* ahead = blocks.At(fRecords[static_cast<std::size_t>(AIndexes[i + kAhead])]))
        __builtin_prefetch(ahead);
    std::uint32_t& handle = fRecords[static_cast<std::size_t>(AIndexes[i])];
    if (!handle) continue;
    std::uint8_t* buffer = blocks.At(handle);
    for (TkcValueDef* column : releasing) column->ReleaseValues(buffer);
    fBlocks.Free(handle);
    handle = 0;
  }
  // Each kept entry moves down once, past the deleted ones below it.
  auto compact = [&AIndexes](auto& AVector) {
    // With entries 0 to 5 and the indexes 1 and 3, entry 2 moves to place 1, 4 to 2 and 5 to 3,
    // and the list is cut to 4. The same pass over records and packed copies keeps them in step.
    std::size_t write = static_cast<std::size_t>(AIndexes.front()), next = 0;
    for (std::size_t read = write; read < AVector.size(); ++read) {
      if (next < AIndexes.size() && read == static_cast<std::size_t>(AIndexes[next])) {
        ++next;
        continue;
      }
      AVector[write++] = AVector[read];
    }
    AVector.resize(write);
  };
  compact(fRecords);
  for (const auto& packed : fPacked) {
    compact(packed->Data.Values);
    compact(packed->Data.Has);
  }
  if (fRecords.empty()) fRecordIDCounter = 1;
  // Lists that lost most of their entries give their room back.
  auto shrink = [](auto& AVector) {
    // The 1024 keeps short lists from being moved again and again: with 100 entries left, the room
    // goes only when it is above 1424.
    if (AVector.capacity() > 4 * AVector.size() + 1024) AVector.shrink_to_fit();
  };
  shrink(fRecords);
  for (const auto& packed : fPacked) {
    shrink(packed->Data.Values);
    shrink(packed->Data.Has);
  }
  CheckRecordBlocks();
  CheckTextSlabs();
}

void TkcDataStorage::CheckRecordBlocks() {
  // Blocks of records mostly deleted are moved together, so that their chunks go.
  if (fBlocks.LiveCount() * 4 >= fBlocks.HandedOut() || fBlocks.HandedOut() < 4096) return;
  TkcRecordBlocks moved(fBlocks.BlockSize());
  for (std::uint32_t& handle : fRecords) {
    if (!handle) continue;
    const std::uint32_t to = moved.Allocate();
    // The layout is the same, so a plain copy moves the values along with what they own, and the
    // old pool goes without a release. Records keep their indexes; only handles change.
    std::memcpy(moved.At(to), fBlocks.At(handle), static_cast<std::size_t>(fBlocks.BlockSize()));
    handle = to;
  }
  fBlocks = std::move(moved);
}

void TkcDataStorage::CheckTextSlabs() {
  TTextSlabs& slabs = TextSlabs();
  if (!slabs.WorthCompacting()) return;
  // A pass visits every record: it waits until texts freed since the last one (by any storage)
  // pay for it.
  const std::uint64_t freed = slabs.FreedCount();
  // With 80,000 records a pass needs 10,000 texts freed since the last one. The mark is set before
  // the pass, so the texts that it moves itself count toward the next.
  if ((freed - fTextsFreedMark) * 8 < fRecords.size() + fInternalRecords.size()) return;
  fTextsFreedMark = freed;
  CompactTexts();
}

void TkcDataStorage::CompactTexts() {
  // Must come first: texts in the current slab are not moved, and this step lets them move if it
  // is sparse.
  TextSlabs().LeaveSparseCurrent();
  for (TkcValueDefs* list : {fValueDefs.get(), static_cast<TkcValueDefs*>(fInternalValueDefs.get())}) {
    std::vector<TkcValueDef*> texts;
    // Only cells of exactly the string type have the slot form that MoveSparseSlotText reads.
    // Texts of other storages in the same slabs are not touched.
    for (int i = 0; i < list->Count(); ++i)
      if (list->Items(i)->ValueTypeClass() == TkcStringValueType::Class() && list->Items(i)->ReleasesValues())
        texts.push_back(list->Items(i));
    if (texts.empty()) continue;
    const TkcRecordBlocks::TView blocks = BlocksOf(list).View();
    for (std::uint32_t handle : BuffersOf(list)) {
      std::uint8_t* buffer = blocks.At(handle);
      if (!buffer) continue;
      for (TkcValueDef* column : texts)
        if (!column->IsNullInRecord(buffer)) MoveSparseSlotText(column->DataAt(buffer));
    }
  }
}

// Takes the first place that has no buffer or no in-use flag, and adds one when there is none.
// Place 0 is answered as -1, place 1 as -2, the reverse of the step in Buffer.
int TkcDataStorage::AddInternalRecord() {
  std::size_t p = 0;
  while (p < fInternalRecords.size() && fInternalRecords[p] &&
         (fInternalBlocks.At(fInternalRecords[p])[0] & kcRecordInUse))
    ++p;
  if (p == fInternalRecords.size()) fInternalRecords.push_back(0);
  int index = -static_cast<int>(p) - 1;
  CheckBuffer(index)[0] |= kcRecordInUse;
  return index;
}

void TkcDataStorage::ClearInternalRecords() {
  for (auto& buffer : fInternalRecords) FreeBuffer(buffer, fInternalValueDefs.get());
  fInternalRecords.clear();
  // Called when the list is already empty, so a handler that adds internal records starts again
  // from -1.
  if (OnClearInternalRecords) OnClearInternalRecords(this);
}

void TkcDataStorage::ClearRecords(bool ARemoveRecords) {
  DropPacked();
  if (ARemoveRecords) {
    // The blocks go whole: only what values own (long texts, large numbers) is given back, by
    // the columns whose values may own something.
    const std::vector<TkcValueDef*> owning = ReleasingColumns();
    if (!owning.empty()) {
      const TkcRecordBlocks::TView blocks = fBlocks.View();
      for (const std::uint32_t handle : fRecords)
        if (std::uint8_t* buffer = blocks.At(handle))
          for (TkcValueDef* column : owning) column->ReleaseValues(buffer);
    }
  } else {
    // Without ARemoveRecords the records stay, each without its buffer. Where IDs are used,
    // AssignAllRecordIDs below gives them new ones, and that makes new buffers.
    for (auto& buffer : fRecords) FreeBuffer(buffer, fValueDefs.get());
  }
  if (ARemoveRecords) {
    fRecords.clear();
    fRecords.shrink_to_fit();
    fBlocks = TkcRecordBlocks(fValueDefs->RecordLength());
  }
  if (fRecords.empty()) fRecordIDCounter = 1;
  AssignAllRecordIDs();
}

void TkcDataStorage::Clear(bool AKeepInternal) {
  if (!AKeepInternal) ClearInternalRecords();
  ClearRecords(true);
}

// Moves all records at once without reading a value. That works only if this storage is empty and
// both layouts agree in every offset, mask, size and type; otherwise the answer is False and both
// are as before. Internal records are not moved.
bool TkcDataStorage::TakeRecords(TkcDataStorage& AFrom) {
  if (&AFrom == this || RecordCount() != 0 || fUseRecordID != AFrom.fUseRecordID ||
      fStoredValuesOnly != AFrom.fStoredValuesOnly)
    return false;
  const TkcValueDefs &mine = *fValueDefs, &theirs = *AFrom.fValueDefs;
  if (mine.Count() != theirs.Count() || mine.RecordLength() != theirs.RecordLength() ||
      mine.FirstOffset() != theirs.FirstOffset())
    return false;
  for (int i = 0; i < mine.Count(); ++i) {
    const TkcValueDef *a = mine.Items(i), *b = theirs.Items(i);
    if (a->ValueTypeClass() != b->ValueTypeClass() || a->ValueOffset() != b->ValueOffset() ||
        a->NullByte() != b->NullByte() || a->NullMask() != b->NullMask() || a->SlotSize() != b->SlotSize() ||
        a->DataSize() != b->DataSize() || a->KeepsDisplayText() != b->KeepsDisplayText())
      return false;
  }
  // The buffers, their texts (in the shared slabs) and their record IDs go as they are.
  DropPacked();
  AFrom.DropPacked();
  fRecords = std::move(AFrom.fRecords);
  fBlocks = std::move(AFrom.fBlocks);
  // The counter comes along so that new records do not get an ID which a taken one already has.
  fRecordIDCounter = AFrom.fRecordIDCounter;
  AFrom.fRecords.clear();
  // A moved-from pool must not be used further, so the source gets a new one for the same record
  // length.
  AFrom.fBlocks = TkcRecordBlocks(theirs.RecordLength());
  AFrom.fRecordIDCounter = 1;
  return true;
}

void TkcDataStorage::AssignRecordID(int ARecordIndex) {
  if (!fUseRecordID) return;
  // ID 0 means none yet, so a record that has an ID keeps it, and the counter moves only when one
  // is given.
  if (GetRecordID(ARecordIndex) == 0) SetRecordID(ARecordIndex, fRecordIDCounter++);
}

void TkcDataStorage::AssignAllRecordIDs() {
  if (!fUseRecordID) return;
  for (int i = 0; i < RecordCount(); ++i) AssignRecordID(i);
}

// Callers name the ordinary column for internal records too; here it is changed for its mirror.
// The answer is nil when there is none, and callers read that as no value.
TkcValueDef* TkcDataStorage::ColumnFor(int ARecordIndex, TkcValueDef* AValueDef) const {
  if (ARecordIndex < 0 && AValueDef && AValueDef->ValueDefs() != fInternalValueDefs.get())
    return fInternalValueDefs->FindByLinkedObject(AValueDef);
  return AValueDef;
}

Variant TkcDataStorage::GetValue(int ARecordIndex, TkcValueDef* AValueDef) const {
  TkcValueDef* column = ColumnFor(ARecordIndex, AValueDef);
  std::uint8_t* buffer = Buffer(ARecordIndex);
  if (!column || !buffer) return Null();
  return column->FetchValue(buffer);
}

void TkcDataStorage::SetValue(int ARecordIndex, TkcValueDef* AValueDef, const Variant& Value) {
  TkcValueDef* column = ColumnFor(ARecordIndex, AValueDef);
  if (!column) return;
  {
    // The guard has the packed copies updated when it goes out of scope, even if storing throws.
    // The inner block ends it before the slabs are checked.
    TRepackGuard repack{this, ARecordIndex};
    column->PutValue(CheckBuffer(ARecordIndex), Value);
  }
  CheckTextSlabs();
}

String TkcDataStorage::GetDisplayText(int ARecordIndex, TkcValueDef* AValueDef) const {
  TkcValueDef* column = ColumnFor(ARecordIndex, AValueDef);
  std::uint8_t* buffer = Buffer(ARecordIndex);
  if (!column || !buffer) return String();
  return column->FetchText(buffer);
}

void TkcDataStorage::SetDisplayText(int ARecordIndex, TkcValueDef* AValueDef, const String& Value) {
  TkcValueDef* column = ColumnFor(ARecordIndex, AValueDef);
  if (!column) return;
  TRepackGuard repack{this, ARecordIndex};
  column->PutText(CheckBuffer(ARecordIndex), Value);
}

int TkcDataStorage::GetRecordID(int ARecordIndex) {
  if (!fUseRecordID) return 0;
  // The ID follows the flag byte at the start of the record. Asking for it makes a buffer if there
  // is none, so this is no pure read.
  return Get<std::int32_t>(CheckBuffer(ARecordIndex) + 1);
}

void TkcDataStorage::SetRecordID(int ARecordIndex, int Value) {
  if (!fUseRecordID) return;
  Put<std::int32_t>(CheckBuffer(ARecordIndex) + 1, Value);
}

int TkcDataStorage::CompareRecords(int ARecordIndex1, int ARecordIndex2, TkcValueDef* AValueDef) const {
  TkcValueDef* c1 = ColumnFor(ARecordIndex1, AValueDef);
  TkcValueDef* c2 = ColumnFor(ARecordIndex2, AValueDef);
  // Two records of the same kind share a column and are compared in place. Without a column, all
  // records are equal.
  if (c1 == c2) return c1 ? c1->CompareInRecords(Buffer(ARecordIndex1), Buffer(ARecordIndex2)) : 0;
  // An internal record against an ordinary one: the two slots lie in different layouts.
  const void *p1 = nullptr, *p2 = nullptr;
  bool n1 = GetCompareInfo(ARecordIndex1, AValueDef, p1);
  bool n2 = GetCompareInfo(ARecordIndex2, AValueDef, p2);
  return AValueDef->CompareWithNulls(n1, n2, p1, p2);
}

// True means null, and P is then not set. Otherwise P is resolved for CompareRaw and holds as long
// as the value is not changed.
bool TkcDataStorage::GetCompareInfo(int ARecordIndex, TkcValueDef* AValueDef, const void*& P) const {
  TkcValueDef* column = ColumnFor(ARecordIndex, AValueDef);
  std::uint8_t* buffer = Buffer(ARecordIndex);
  if (!column || !buffer || column->IsNullInRecord(buffer)) return true;
  P = column->DataAt(buffer);
  column->ValueTypeClass()->ResolveCompareData(P);
  return false;
}

namespace {

// The form is a number chosen in PackedInts. Reading with the right sign matters: the same two
// bytes are 40000 as a Word and -25536 as a Smallint.
std::int32_t LoadPackedInt(int AForm, const std::uint8_t* AData) {
  if (AForm == 0) return Get<std::int32_t>(AData);
  if (AForm == 1) return Get<std::int16_t>(AData);
  return Get<std::uint16_t>(AData);
}

}  // namespace

// The copy is built at the first request and then kept in step with the records, so later calls
// just find it. The pointer holds until DropPacked, which changes of columns or layout call. Nil
// means the column is no ordinary one of these three integer types.
const TkcDataStorage::TPackedInts* TkcDataStorage::PackedInts(const TkcValueDef* AColumn) const {
  if (!AColumn || AColumn->ValueDefs() != fValueDefs.get()) return nullptr;
  for (const auto& packed : fPacked)
    if (packed->Column == AColumn) return &packed->Data;
  const TkcValueTypeClass type = AColumn->ValueTypeClass();
  int form;
  if (type == TkcIntegerValueType::Class())
    form = 0;
  else if (type == TkcSmallintValueType::Class())
    form = 1;
  else if (type == TkcWordValueType::Class())
    form = 2;
  else
    return nullptr;
  auto packed = std::make_unique<TPacked>(TPacked{AColumn, form, {}});
  const std::size_t count = fRecords.size();
  packed->Data.Values.resize(count);
  packed->Data.Has.resize(count);
  const TRecordBuffers buffers = RecordBuffers();
  const int nullByte = AColumn->NullByte(), offset = AColumn->ValueOffset();
  const std::uint8_t mask = AColumn->NullMask();
  for (std::size_t r = 0; r < count; ++r) {
    const std::uint8_t* buffer = buffers[static_cast<int>(r)];
    // A column not kept in the record (no null bit) holds no value.
    const bool has = buffer && (buffer[nullByte] & mask) != 0;
    packed->Data.Has[r] = has;
    // Null and 0 both give 0 here; only Has tells them apart.
    packed->Data.Values[r] = has ? LoadPackedInt(form, buffer + offset) : 0;
  }
  // Each copy has a heap block of its own, so pointers given out before stay good when this vector
  // grows.
  fPacked.push_back(std::move(packed));
  return &fPacked.back()->Data;
}

void TkcDataStorage::RepackRecord(int ARecordIndex) {
  // Internal records have no entries in the packed copies.
  if (ARecordIndex < 0 || fPacked.empty()) return;
  const auto r = static_cast<std::size_t>(ARecordIndex);
  const std::uint8_t* buffer = Buffer(ARecordIndex);
  for (const auto& packed : fPacked) {
    const TkcValueDef* column = packed->Column;
    const bool has = !column->IsNullInRecord(buffer);
    packed->Data.Has.at(r) = has;
    packed->Data.Values.at(r) = has ? LoadPackedInt(packed->Form, column->DataAt(buffer)) : 0;
  }
}

void TkcDataStorage::ReadRecord(int ARecordIndex, TkcValueDefReader* AReader) {
  TRepackGuard repack{this, ARecordIndex};
  std::uint8_t* buffer = CheckBuffer(ARecordIndex);
  TkcValueDefs* list = ColumnListOf(ARecordIndex);
  // The reader may fill the whole buffer itself. If it answers False, each column is asked for:
  // first by a direct store, then by way of a variant.
  if (!AReader->ReadValues(list, buffer))
    for (int i = 0; i < list->Count(); ++i) {
      TkcValueDef* column = list->Items(i);
      // Internal columns are passed over, so their values survive when the record is read again.
      if (AReader->IsInternalColumn(column)) continue;
      if (!AReader->StoreValue(column, buffer)) column->PutValue(buffer, AReader->GetValue(column));
      if (column->KeepsDisplayText()) column->PutText(buffer, AReader->GetDisplayText(column));
    }
  CheckTextSlabs();
}

void TkcDataStorage::ReadRecordFrom(int ARecordIndex, int AArgument, TkcValueDefReader* AReader,
                                    const TkcValueDefReadProc& ACallback) {
  TkcValueDefs* list = ColumnListOf(ARecordIndex);
  // The callback may write through any path: the record's entries are read again after it.
  TRepackGuard repack{this, ARecordIndex};
  for (int i = 0; i < list->Count(); ++i) ACallback(list->Items(i), ARecordIndex, AReader, AArgument);
}

// The records stay, but their values are lost. The buffers must be freed before the flag changes,
// because releasing them needs the old places.
void TkcDataStorage::ChangeLayout(bool& AFlag, bool Value) {
  if (AFlag == Value) return;
  DropPacked();
  for (auto& buffer : fRecords) FreeBuffer(buffer, fValueDefs.get());
  // Drops the old chunks at once. InitStructure then makes a pool of the right size, unless the
  // record length is 1, which this one already fits.
  fBlocks = TkcRecordBlocks(1);
  AFlag = Value;
  InitStructure(fValueDefs.get());
  InitStructure(fInternalValueDefs.get());
  AssignAllRecordIDs();
}

// Internal columns are created as kept, so this flag does not move their slots, and internal
// records can stay.
void TkcDataStorage::SetStoredValuesOnly(bool Value) { ChangeLayout(fStoredValuesOnly, Value); }

void TkcDataStorage::SetUseRecordID(bool Value) {
  if (fUseRecordID != Value && !fInternalRecords.empty()) {
    // Internal buffers would keep the old header; they are dropped like the ordinary ones.
    ClearInternalRecords();
  }
  ChangeLayout(fUseRecordID, Value);
}

// A column change moves every buffer of the list to the new layout: the header as it is, then
// each column's null bit and slot from its old place to its new one.

void TkcDataStorage::InsertColumn(int AIndex, TkcValueDef* AColumn) {
  DropPacked();
  TkcValueDefs* list = AColumn->ValueDefs();
  // An ordinary column gets its mirror at once, always kept in the record. That AddColumn comes
  // back here for the internal list, where this test fails and the nesting ends.
  if (list == fValueDefs.get())
    fInternalValueDefs->AddColumn(AColumn->ValueTypeClass(), true, AColumn->fKeepsDisplayText, AColumn);
  // Without a slot no other column moves, so the buffers can stay as they are.
  if (!AColumn->IsKeptInRecord()) return;
  const std::vector<TkcValueDef*>& columns = list->fItems;
  const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max(AIndex, 0)), columns.size());
  std::vector<TkcValueDef*> order = columns;
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), AColumn);
  std::vector<TkcRecordPlace> places;
  const int length = PlanRecord(order, list->FirstOffset(), places);
  const std::vector<TkcRecordPlace> old = CurrentPlaces(columns);
  const int header = list->FirstOffset();
  RebuildBuffers(list, length, [&](std::uint8_t* buffer, std::uint8_t* grown) {
    std::memcpy(grown, buffer, static_cast<std::size_t>(header));
    // Columns from the insert place on move up by one: with a new column at 1, the old ones 0, 1,
    // 2 go to 0, 2, 3. The new slot and its bit stay zero, so it starts as null in each record.
    for (std::size_t i = 0; i < old.size(); ++i)
      if (old[i].NullMask) CarryColumn(buffer, old[i], grown, places[i < at ? i : i + 1], old[i].SlotSize);
  });
}

void TkcDataStorage::RemoveColumn(TkcValueDef* AColumn) {
  DropPacked();
  TkcValueDefs* list = AColumn->ValueDefs();
  // While the storage is being destroyed the mirrors are left to its destructor.
  if (list == fValueDefs.get() && !fDestroying) fInternalValueDefs->RemoveByLinkedObject(AColumn);
  if (AColumn->NullMask() == 0) return;
  const std::vector<TkcValueDef*>& columns = list->fItems;
  std::vector<TkcValueDef*> order;
  for (TkcValueDef* column : columns)
    if (column != AColumn) order.push_back(column);
  std::vector<TkcRecordPlace> places;
  const int length = PlanRecord(order, list->FirstOffset(), places);
  const std::vector<TkcRecordPlace> old = CurrentPlaces(columns);
  const int header = list->FirstOffset();
  // Even when this was the last kept column the buffers stay (shrunk to the header): internal
  // records keep their in-use flag and records keep their IDs.
  RebuildBuffers(list, length, [&](std::uint8_t* buffer, std::uint8_t* shrunk) {
    // The leaving column's values are released from the old buffer, as they are the only ones not
    // carried over.
    AColumn->ReleaseValues(buffer);
    std::memcpy(shrunk, buffer, static_cast<std::size_t>(header));
    // i counts the old columns and j the remaining ones: without column 1, the old column 2 takes
    // place 1.
    for (std::size_t i = 0, j = 0; i < old.size(); ++i) {
      if (columns[i] == AColumn) continue;
      if (old[i].NullMask) CarryColumn(buffer, old[i], shrunk, places[j], old[i].SlotSize);
      ++j;
    }
  });
}

void TkcDataStorage::ResizeColumnSlot(TkcValueDef* AColumn) {
  DropPacked();
  TkcValueDefs* list = AColumn->ValueDefs();
  const int index = list->IndexOf(AColumn);
  if (index < 0) return;
  const std::vector<TkcValueDef*>& columns = list->fItems;
  std::vector<TkcRecordPlace> places;
  const int length = PlanRecord(columns, list->FirstOffset(), places);
  const std::vector<TkcRecordPlace> old = CurrentPlaces(columns);
  const auto i = static_cast<std::size_t>(index);
  if (places[i].NullMask != 0 || old[i].NullMask != 0) {
    if ((places[i].NullMask != 0) != (old[i].NullMask != 0) || places[i].SlotSize != old[i].SlotSize) {
      const int dataSize = AColumn->DataSize();
      // The flags already show the new state, so whether there was a text is told by the old slot
      // size: the value's bytes plus a 4-byte handle.
      const bool oldText = old[i].NullMask && old[i].SlotSize == dataSize + 4;
      // False when the column gains or loses its slot. On losing it the value is released below;
      // on gaining one it starts as null.
      const bool keepValue = old[i].NullMask && places[i].NullMask;
      const TkcValueTypeClass type = AColumn->ValueTypeClass();
      const int header = list->FirstOffset();
      RebuildBuffers(list, length, [&](std::uint8_t* buffer, std::uint8_t* resized) {
        std::memcpy(resized, buffer, static_cast<std::size_t>(header));
        for (std::size_t k = 0; k < old.size(); ++k) {
          if (k == i) continue;
          if (old[k].NullMask) CarryColumn(buffer, old[k], resized, places[k], old[k].SlotSize);
        }
        // The value stays while the column stays kept; a display text starts empty.
        if (keepValue)
          CarryColumn(buffer, old[i], resized, places[i], dataSize);
        else if (old[i].NullMask && (buffer[old[i].NullByte] & old[i].NullMask))
          type->ReleaseData(buffer + old[i].Offset);
        // The handle is not carried into the new slot, so its text has to be given back here.
        if (oldText) type->ReleaseText(buffer + old[i].Offset + dataSize);
      });
    }
  }
  // Runs even when no buffer moved, so that the columns' places and sizes match their flags.
  InitStructure(list);
}

void TkcDataStorage::BeginStreaming(const TkcValueDefCompareProc& ACompareFunction) {
  auto order = std::make_unique<std::vector<TkcValueDef*>>(fValueDefs->fItems);
  // The sort is stable: columns that the function calls equal keep their order, so writer and
  // reader agree if their columns were added alike.
  if (ACompareFunction)
    std::stable_sort(order->begin(), order->end(),
                     [&](TkcValueDef* a, TkcValueDef* b) { return ACompareFunction(a, b) < 0; });
  fStreamingOrder = std::move(order);
}

void TkcDataStorage::EndStreaming() { fStreamingOrder.reset(); }

// A record without a buffer is one byte, 1. Otherwise 0 is followed by the ID, if IDs are used,
// and by the streamed columns in streaming order. ReadRecordFromStream has to take the same steps
// under the same settings.
void TkcDataStorage::WriteRecord(int AIndex, TStream* Stream) {
  std::uint8_t* buffer = Buffer(AIndex);
  StreamWriteByte(Stream, buffer ? 0 : 1);
  if (!buffer) return;
  if (fUseRecordID) StreamWriteInteger(Stream, GetRecordID(AIndex));
  for (int i = 0; i < fValueDefs->Count(); ++i) {
    TkcValueDef* column = fValueDefs->Columns(i);
    if (!column->Streamed()) continue;
    column->WriteValueTo(buffer, Stream);
    column->WriteTextTo(buffer, Stream);
  }
}

void TkcDataStorage::ReadRecordFromStream(int AIndex, TStream* Stream) {
  // Whatever the stream holds or however it ends, the record's entries are read again.
  TRepackGuard repack{this, AIndex};
  // The stream says the record had no buffer, so the one here goes, with its values and its ID.
  if (StreamReadByte(Stream) != 0) {
    FreeBuffer(HandleRef(AIndex), fValueDefs.get());
    return;
  }
  const bool hadBuffer = Buffer(AIndex) != nullptr;
  std::uint8_t* buffer = CheckBuffer(AIndex);
  try {
    if (fUseRecordID) {
      int id = StreamReadInteger(Stream);
      SetRecordID(AIndex, id);
      // Later IDs must lie above the ones read: with the counter at 5, reading 9 sets it to 10.
      // The largest integer is left out, because adding 1 to it would overflow.
      if (fRecordIDCounter <= id && id < INT32_MAX) fRecordIDCounter = id + 1;
    }
    for (int i = 0; i < fValueDefs->Count(); ++i) {
      TkcValueDef* column = fValueDefs->Columns(i);
      if (!column->Streamed()) continue;
      column->ReadValueFrom(buffer, Stream);
      column->ReadTextFrom(buffer, Stream);
    }
  } catch (...) {
    // Half a record is no record: it ends as it was without a buffer, or with every value null.
    if (!hadBuffer) {
      FreeBuffer(HandleRef(AIndex), fValueDefs.get());
    } else {
      // MarkNull also releases the values read before the failure, so nothing that they own is
      // lost.
      for (int i = 0; i < fValueDefs->Count(); ++i) fValueDefs->Columns(i)->MarkNull(buffer, true);
    }
    throw;
  }
}
