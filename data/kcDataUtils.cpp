/*
 * Compares and tests variants, derives locale-dependent formats and week starts, and moves typed
 * values to and from a stream. CompareVariants is the centre of the comparing part: the equality
 * tests call it, and the lookup list's binary search depends on its order. WriteVariant and
 * ReadVariant mirror each other and recurse through arrays, so a changed tag or field order in one
 * must be matched in the other. A lookup entry is added by a Find that misses, then an Insert at
 * the index Find gave. The fast-path switch is the one variable kept at file scope.
 */
#include "data/kcDataUtils.h"

#include <cmath>

#include "platform/core/FMTBcd.h"

// ---- Locale and date helpers -----------------------------------------------------------------

String CurrencyDisplayFormat() {
  const TFormatSettings& fs = FormatSettings;
  // Two decimals give ",0.00". A negative count is clamped to 0 first, because the cast to size_t
  // would turn it into an enormous string length.
  String format = ",0." + String(static_cast<std::size_t>(std::max(fs.CurrencyDecimals, 0)), '0');
  String symbol;
  for (char c : fs.CurrencyString) {
    // "," and "." would be read as format characters: quote them.
    if (c == ',' || c == '.')
      symbol += String("'") + c + "'";
    else
      symbol += c;
  }
  if (symbol.empty()) return format;
  // CurrencyFormat places the symbol before or after the amount, without a space (0, 1) or with
  // one (2, 3). Another value drops the symbol and shows the bare amount.
  switch (fs.CurrencyFormat) {
    case 0: return symbol + format;
    case 1: return format + symbol;
    case 2: return symbol + " " + format;
    case 3: return format + " " + symbol;
    default: return format;
  }
}

// Truncation goes toward zero, so -1.25 splits into the date -1 and the time -0.25; the two parts
// add up to Value on both sides of day zero.
TDateTime DatePart(TDateTime Value) { return std::trunc(Value); }
TDateTime TimePart(TDateTime Value) { return Value - std::trunc(Value); }

int LocaleFirstWeekDay() {
  // The locale counts from Monday (0) to Sunday (6); ours from Sunday.
  int first = FormatSettings.FirstDayOfWeek;
  // An out-of-range setting counts as Monday, so the result stays within 0..6 and can index a
  // week.
  if (first < 0 || first > 6) first = 0;
  // Monday 0 becomes 1 and Sunday 6 becomes 7 % 7 = 0.
  return (first + 1) % 7;
}

TDateTime WeekStartOf(TDateTime Value) {
  int f = LocaleFirstWeekDay();
  int d = DayOfWeek(Value) - 1;
  TDateTime date = DatePart(Value);
  // With Monday first (f = 1), a Wednesday (d = 3) goes back 2 days. A Sunday (d = 0) lies before
  // f in the numbering, so it goes back 7 - 1 = 6 days to the Monday of the week it closes.
  return f <= d ? date - (d - f) : date - 7 + (f - d);
}

bool MatchTextCaseInsensitive(const String& Text, const String& SubText, bool Partial) {
  String text = AnsiUpperCase(Text);
  String sub = AnsiUpperCase(SubText);
  // An empty SubText matches an empty Text and nothing else, also with Partial set; the prefix
  // test below would otherwise accept it for every text.
  if (sub.empty()) return text.empty();
  if (!Partial) return text == sub;
  return text.size() >= sub.size() && text.compare(0, sub.size(), sub) == 0;
}

// ---- Variant comparison and tests -----------------------------------------------------------

namespace {

int CompareScalarVariants(const Variant& V1, const Variant& V2) {
  try {
    // One three-way compare (Null first) instead of an equality and then an order test.
    const int r = VarCompare(V1, V2);
    // Reduced to -1, 0 or 1 whatever size of number the comparison gave.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
  } catch (const EVariantTypeCastError&) {
    // The conversion error ends here, so searches, sorts and equality tests built on this order
    // see an unequal pair instead of an exception.
    return -1;
  }
}

}  // namespace

int CompareVariants(const Variant& V1, const Variant& V2) {
  bool a1 = V1.IsArray(), a2 = V2.IsArray();
  if (!a1 && !a2) return CompareScalarVariants(V1, V2);
  if (!a2) return 1;
  if (!a1) return -1;
  // Lengths are compared before contents: an array of 2 items against one of 5 gives -3. Callers
  // have to test the sign and not look for exactly -1 or 1.
  int d = V1.ArrayHighBound() - V2.ArrayHighBound();
  if (d != 0) return d;
  // The first unequal item decides, so {1, 5} against {1, 7} gives the result of 5 against 7.
  // Nested arrays go through the same rules by recursion.
  for (int i = 0, n = V1.ArrayCount(); i < n; ++i)
    if (int r = CompareVariants(V1.GetItem(i), V2.GetItem(i))) return r;
  return 0;
}

bool VariantsEqual(const Variant& V1, const Variant& V2) {
  // Null is sent to the ordering even when the other side is a Boolean, so the text comparison
  // below never has to deal with Null.
  if (V1.IsNull() || V2.IsNull() || (V1.VarType() != varBoolean && V2.VarType() != varBoolean))
    return CompareVariants(V1, V2) == 0;
  try {
    return V1.AsString() == V2.AsString();
  } catch (const EVariantTypeCastError&) {
    // A value that cannot be turned into text is simply not equal to the Boolean.
    return false;
  }
}

// Plain ordering equality: unlike VariantsEqual it gives Booleans no treatment of their own.
bool VariantsSame(const Variant& V1, const Variant& V2) { return CompareVariants(V1, V2) == 0; }

bool IsDateVarType(TVarType AVarType) {
  // The mask removes the flag bits, so an array of dates passes as a date type as well. That is
  // why IsDateVariant rules out arrays before asking.
  TVarType t = AVarType & varTypeMask;
  return t == varDate || t == varSQLTimeStamp;
}

bool IsDateVariant(const Variant& V) { return !V.IsArray() && IsDateVarType(V.VarType()); }

bool IsNumericVariant(const Variant& V) { return V.IsNumeric(); }

bool IsSoftNullVariant(const Variant& V) {
  // A value that exposes its string is tested in place, without a copy; other string kinds are
  // converted to wide text below.
  if (const std::string* text = V.StringPtr()) return text->empty();
  return V.IsNull() || (V.IsStr() && V.AsWideString().empty());
}

bool IsCurrencyVarType(TVarType AVarType) {
  TVarType t = AVarType & varTypeMask;
  return t == varCurrency || t == varFMTBcd;
}

Variant CreateVariantPair(const Variant& A, const Variant& B) { return Variant::MakeArray({A, B}); }

Variant CreateSingleVariantArray(const Variant& A) { return Variant::MakeArray({A}); }

// Each call copies the items, so building a list of n values this way costs n * n / 2 copies. A is
// copied before AArray is replaced and may therefore refer to AArray itself.
void AppendVariantArrayItem(Variant& AArray, const Variant& A) {
  std::vector<Variant> items;
  if (AArray.IsArray()) {
    items.reserve(static_cast<std::size_t>(AArray.ArrayCount()) + 1);
    for (int i = 0, n = AArray.ArrayCount(); i < n; ++i) items.push_back(AArray.GetItem(i));
  }
  items.push_back(A);
  AArray = Variant::MakeArray(std::move(items));
}

// ---- Stream primitives ------------------------------------------------------------------------

std::uint8_t StreamReadByte(TStream* Stream) { return Stream->ReadUInt8(); }
void StreamWriteByte(TStream* Stream, std::uint8_t Value) { Stream->WriteUInt8(Value); }
bool StreamReadBoolean(TStream* Stream) { return Stream->ReadUInt8() != 0; }
void StreamWriteBoolean(TStream* Stream, bool Value) { Stream->WriteUInt8(Value ? 1 : 0); }
std::int16_t StreamReadSmallInt(TStream* Stream) { return Stream->ReadInt16(); }
void StreamWriteSmallInt(TStream* Stream, std::int16_t Value) { Stream->WriteInt16(Value); }
std::uint16_t StreamReadWord(TStream* Stream) { return Stream->ReadUInt16(); }
void StreamWriteWord(TStream* Stream, std::uint16_t Value) { Stream->WriteUInt16(Value); }
std::int32_t StreamReadInteger(TStream* Stream) { return Stream->ReadInt32(); }
void StreamWriteInteger(TStream* Stream, std::int32_t Value) { Stream->WriteInt32(Value); }
std::int64_t StreamReadLargeInt(TStream* Stream) { return Stream->ReadInt64(); }
void StreamWriteLargeInt(TStream* Stream, std::int64_t Value) { Stream->WriteInt64(Value); }
// The raw scaled integer travels, so an amount is not rounded through a floating-point number.
Currency StreamReadCurrency(TStream* Stream) { return Currency::FromRaw(Stream->ReadInt64()); }
void StreamWriteCurrency(TStream* Stream, Currency Value) { Stream->WriteInt64(Value.Val); }
TDateTime StreamReadDateTime(TStream* Stream) { return Stream->ReadDouble(); }
void StreamWriteDateTime(TStream* Stream, TDateTime Value) { Stream->WriteDouble(Value); }

double StreamReadExtended(TStream* Stream) {
  TExtended80 bytes;
  Stream->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  return Extended80ToDouble(bytes);
}

void StreamWriteExtended(TStream* Stream, double Value) {
  // Widening a double to ten bytes loses nothing. Rounding can occur only in StreamReadExtended,
  // for a number stored with more precision than a double has.
  TExtended80 bytes = DoubleToExtended80(Value);
  Stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

String StreamReadString(TStream* Stream) { return Stream->ReadAnsiString(); }
void StreamWriteString(TStream* Stream, const String& Value) { Stream->WriteAnsiString(Value); }
WideString StreamReadWideString(TStream* Stream) { return Stream->ReadWideString(); }
void StreamWriteWideString(TStream* Stream, const WideString& Value) { Stream->WriteWideString(Value); }

// ---- Variant stream -------------------------------------------------------------------------

namespace {

// The tag byte in front of each streamed variant. The numbers are part of the stored format:
// changing one makes existing streams unreadable, and a value not listed here ends in ReadError.
enum : std::uint8_t {
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaFalse = 8,
  vaTrue = 9,
  vaLString = 12,
  vaNil = 13,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
};

[[noreturn]] void ReadError() { throw EReadError("Stream read error"); }
[[noreturn]] void WriteError() { throw EWriteError("Stream write error"); }

// Chooses the width by value: 127 takes a tag and one byte, 128 a tag and two, 40000 a tag and
// four. Array counts are written through here too, which is why ReadVariant accepts these three
// tags for a count.
void WriteTaggedInteger(TStream* Stream, std::int32_t Value) {
  if (Value >= -128 && Value <= 127) {
    Stream->WriteUInt8(vaInt8);
    Stream->WriteInt8(static_cast<std::int8_t>(Value));
  } else if (Value >= -32768 && Value <= 32767) {
    Stream->WriteUInt8(vaInt16);
    Stream->WriteInt16(static_cast<std::int16_t>(Value));
  } else {
    Stream->WriteUInt8(vaInt32);
    Stream->WriteInt32(Value);
  }
}

}  // namespace

String BcdStreamText(const TBcd& Value) {
  // Works on a copy, so the separator of the global settings stays as the locale has it.
  TFormatSettings fs = FormatSettings;
  fs.DecimalSeparator = ".";
  String text = BcdToStr(Value, fs);  // without trailing zeros
  const auto point = text.find('.');
  const std::size_t places = point == String::npos ? 0 : text.size() - point - 1;
  const auto scale = static_cast<std::size_t>(BcdScale(Value));
  // BcdToStr has dropped trailing zeros, so they are put back up to the number's scale. The value
  // 2 with scale 2 arrives as "2", has no places yet, and gets "." and "00" to become "2.00".
  if (scale > places) text += (places == 0 ? "." : "") + String(scale - places, '0');
  return text;
}

namespace {

// Up to 255 bytes the length fits one byte; from 256 on the long tag with its 32-bit count is
// used.
void WriteByteString(TStream* Stream, const String& Text) {
  if (Text.size() <= 255) {
    Stream->WriteUInt8(vaString);
    Stream->WriteUInt8(static_cast<std::uint8_t>(Text.size()));
    Stream->WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
  } else {
    Stream->WriteUInt8(vaLString);
    Stream->WriteAnsiString(Text);
  }
}

// The text a kind without a tag of its own travels as; BCD with "." so that the stream does not
// depend on the locale it was written under.
String TextForStream(const Variant& Value) {
  try {
    if (Value.VarType() == varFMTBcd) return BcdStreamText(Value.AsBcd());
    return Value.AsString();
  } catch (const std::exception&) {
    // Whatever the conversion threw becomes the one write error that callers of the stream
    // routines expect.
    WriteError();
  }
}

void WriteVariant(TStream* Stream, const Variant& Value, int Depth, bool KeepIntegerKinds) {
  if (Value.IsArray()) {
    // The same depth limit as in ReadVariant, so an array accepted here is not refused for its
    // nesting when read back. The test precedes this array's tag, but outer levels have been
    // written by then.
    if (VarArrayDimCount(Value) != 1 || Depth >= kMaxStreamVariantDepth) WriteError();
    Stream->WriteUInt8(vaList);
    WriteTaggedInteger(Stream, Value.ArrayCount());
    for (int i = 0, n = Value.ArrayCount(); i < n; ++i)
      WriteVariant(Stream, Value.GetItem(i), Depth + 1, KeepIntegerKinds);
    return;
  }
  const int kind = Value.VarType() & varTypeMask;
  // Only these two kinds keep their width; bytes and short integers still go by value below. The
  // flag is handed down to array items.
  if (KeepIntegerKinds && (kind == varSmallint || kind == varInteger)) {
    // The tag of the kind's own width, so that it reads back as that kind.
    if (kind == varSmallint) {
      Stream->WriteUInt8(vaInt16);
      Stream->WriteInt16(static_cast<std::int16_t>(Value.AsInteger()));
    } else {
      Stream->WriteUInt8(vaInt32);
      Stream->WriteInt32(Value.AsInteger());
    }
    return;
  }
  switch (kind) {
    case varShortInt:
    case varByte:
    case varSmallint:
    // Goes by value, not by kind: a byte of 200 does not fit the signed 8-bit tag and travels as a
    // 16-bit integer.
    case varInteger: WriteTaggedInteger(Stream, Value.AsInteger()); return;
    case varSingle:
      Stream->WriteUInt8(vaSingle);
      Stream->WriteSingle(static_cast<float>(Value.AsDouble()));
      return;
    case varDouble:
      Stream->WriteUInt8(vaExtended);
      StreamWriteExtended(Stream, Value.AsDouble());
      return;
    case varCurrency:
      Stream->WriteUInt8(vaCurrency);
      StreamWriteCurrency(Stream, Value.AsCurrency());
      return;
    case varDate:
    case varSQLTimeStamp:
      Stream->WriteUInt8(vaDate);
      Stream->WriteDouble(Value.AsDateTime());
      return;
    case varOleStr:
      Stream->WriteUInt8(vaWString);
      Stream->WriteWideString(Value.AsWideString());
      return;
    case varBoolean: Stream->WriteUInt8(Value.AsBoolean() ? vaTrue : vaFalse); return;
    case varString: WriteByteString(Stream, Value.AsString()); return;
    // Empty and Null have different tags, so the difference survives a round trip.
    case varEmpty: Stream->WriteUInt8(vaNil); return;
    case varNull: Stream->WriteUInt8(vaNull); return;
    default: WriteByteString(Stream, TextForStream(Value)); return;
  }
}

Variant ReadVariant(TStream* Stream, int Depth) {
  std::uint8_t tag = Stream->ReadUInt8();
  switch (tag) {
    case vaNull: return Null();
    case vaList: {
      // Nesting and counts are bounded by what is left in the stream: a damaged or hostile
      // stream must fail cleanly, never recurse without end or allocate hugely.
      if (Depth >= kMaxStreamVariantDepth) ReadError();
      std::int64_t count;
      switch (Stream->ReadUInt8()) {
        case vaInt8: count = Stream->ReadInt8(); break;
        case vaInt16: count = Stream->ReadInt16(); break;
        case vaInt32: count = Stream->ReadInt32(); break;
        default: ReadError();
      }
      // An item takes at least its tag byte, so a count above the bytes left cannot be genuine.
      // Testing it before reserve keeps the allocation in proportion to the stream.
      if (count < 0 || count > Stream->Remaining()) ReadError();
      std::vector<Variant> items;
      items.reserve(static_cast<std::size_t>(count));
      for (std::int64_t i = 0; i < count; ++i) items.push_back(ReadVariant(Stream, Depth + 1));
      return Variant::MakeArray(std::move(items));
    }
    case vaInt8: return Variant(Stream->ReadInt8());
    case vaInt16: return Variant(Stream->ReadInt16());
    case vaInt32: return Variant(static_cast<int>(Stream->ReadInt32()));
    case vaExtended: return Variant(StreamReadExtended(Stream));
    case vaString: {
      std::uint8_t length = Stream->ReadUInt8();
      String s(length, '\0');
      Stream->ReadBuffer(s.data(), length);
      return Variant(std::move(s));
    }
    case vaFalse: return Variant(false);
    case vaTrue: return Variant(true);
    case vaLString: return Variant(Stream->ReadAnsiString());
    case vaNil: return Unassigned();
    case vaSingle: return Variant(Stream->ReadSingle());
    case vaCurrency: return Variant(StreamReadCurrency(Stream));
    case vaDate: return Variant::FromDate(Stream->ReadDouble());
    case vaWString: return Variant(Stream->ReadWideString());
    default: ReadError();
  }
}

}  // namespace

Variant StreamReadVariant(TStream* Stream) { return ReadVariant(Stream, 0); }
void StreamWriteVariant(TStream* Stream, const Variant& Value, bool KeepIntegerKinds) {
  WriteVariant(Stream, Value, 0, KeepIntegerKinds);
}

// ---- TkcCollection --------------------------------------------------------------------------

void TkcCollection::Assign(TPersistent* Source) {
  // Any collection is accepted as a source, not just one of this class; other objects are left to
  // the inherited Assign.
  auto* source = dynamic_cast<TCollection*>(Source);
  if (!source) {
    TCollection::Assign(Source);
    return;
  }
  if (Count() == 0 && source->Count() == 0) return;
  BeginUpdate();
  try {
    // With 5 items here and 3 in the source, items 0 to 2 are reassigned, then index 4 and index 3
    // are deleted. With too few items the missing ones are added on the way.
    for (int i = 0; i < source->Count(); ++i) {
      TCollectionItem* item = i < Count() ? Items(i) : Add();
      item->Assign(source->Items(i));
    }
    while (Count() > source->Count()) Delete(Count() - 1);
  } catch (...) {
    // The update count must come back down on failure too, or the collection would stay locked.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---- TkcCustomDataBinding -------------------------------------------------------------------

void TkcCustomDataBinding::SetVisualControl(TComponent* AControl) {
  // Setting the same control again does not call the hook. The field is stored before
  // VisualControlChanged, so an override sees the new control.
  if (AControl == fVisualControl) return;
  fVisualControl = AControl;
  VisualControlChanged();
}

// The three notify methods forward to their event and do nothing while it is unassigned.
void TkcCustomDataBinding::NotifyHandlerA(TObject* Sender) {
  if (OnHandlerA) OnHandlerA(Sender);
}

void TkcCustomDataBinding::NotifyHandlerB(TObject* Sender) {
  if (OnHandlerB) OnHandlerB(Sender);
}

void TkcCustomDataBinding::NotifyHandlerC(TObject* Sender) {
  if (OnHandlerC) OnHandlerC(Sender);
}

// ---- TkcLookupList --------------------------------------------------------------------------

bool TkcLookupList::Find(const Variant& Value, int& Index) const {
  int low = 0, high = Count() - 1;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    // The stored value is the first operand. As an uncomparable pair counts as smaller, the search
    // then moves to the right half.
    int c = CompareVariants(fItems[static_cast<std::size_t>(mid)].Value, Value);
    if (c == 0) {
      Index = mid;
      return true;
    }
    if (c < 0)
      low = mid + 1;
    else
      high = mid - 1;
  }
  // Everything before low sorts below Value. For keys 10, 20, 30 and the value 25 the search tries
  // 20, then 30, and ends with low = 2, the place between them.
  Index = low;
  return false;
}

// The position is taken on trust: an index that breaks the sort order makes later Find calls miss
// entries. An index equal to Count appends.
void TkcLookupList::Insert(int Index, const Variant& Value, const String& DisplayText) {
  if (Index < 0 || Index > Count()) TList::Error("List index out of bounds (%d)", Index);
  fItems.insert(fItems.begin() + Index, TkcLookupListItem{Value, DisplayText});
}

const TkcLookupListItem& TkcLookupList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) TList::Error("List index out of bounds (%d)", Index);
  return fItems[static_cast<std::size_t>(Index)];
}

namespace {
// One switch for the whole process, on from the start.
bool gFastPathsAllowed = true;
}  // namespace

bool kcFastPathsAllowed() { return gFastPathsAllowed; }
void kcSetFastPathsAllowed(bool AAllowed) { gFastPathsAllowed = AAllowed; }
