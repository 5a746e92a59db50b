/*
 * Holds one value of a run-time kind: a tag (fType) says what it is and a payload (fValue) carries
 * it, and conversion, comparison, arithmetic and arrays are built on that pair. Several kinds
 * share one payload type, so code must look at the tag before it reads the payload. The As methods
 * convert to a C++ type and AsType to another kind, throwing a cast error when the kind does not
 * fit and an overflow error when the value is out of range. Arithmetic first turns its operands
 * into numbers or dates, while comparison settles Null, arrays and Empty before it compares
 * scalars. Arrays sit behind a shared pointer and are cloned on write.
 */
#include "platform/core/Variants.h"

#include <cmath>
#include <functional>

#include "platform/core/DateUtils.h"
#include "platform/core/Math.h"
#include "platform/core/Utf8.h"

// Lets the helpers below reach the private tag and payload. Make checks nothing: the caller must
// pair a kind with the payload type that kind is read back with, or a later std::get throws
// std::bad_variant_access.
struct VariantAccess {
  static const Variant::Payload& Value(const Variant& v) { return v.fValue; }
  static Variant Make(TVarType type, Variant::Payload payload) {
    Variant v;
    v.fType = type;
    v.fValue = std::move(payload);
    return v;
  }
  static std::shared_ptr<Variant::ArrayData> Array(const Variant& v) {
    return std::get<std::shared_ptr<Variant::ArrayData>>(v.fValue);
  }
  static Variant::ArrayData& MutableArray(Variant& v) {
    auto& p = std::get<std::shared_ptr<Variant::ArrayData>>(v.fValue);
    // Copy on write: a block that another Variant also holds is cloned first, so the write stays
    // invisible there. The clone copies one level; nested arrays go on sharing their blocks until
    // they are written themselves.
    if (p.use_count() > 1) p = std::make_shared<Variant::ArrayData>(*p);
    return *p;
  }
};

namespace {

using I128 = __int128;

std::string KindName(TVarType t) {
  // The array flag is tested first because an array's tag is combined with its element kind
  // (varArray | varVariant) and would match none of the cases below.
  if (t & varArray) return "Array";
  switch (t) {
    case varEmpty: return "Empty";
    case varNull: return "Null";
    case varSmallint: return "Smallint";
    case varInteger: return "Integer";
    case varSingle: return "Single";
    case varDouble: return "Double";
    case varCurrency: return "Currency";
    case varDate: return "Date";
    case varOleStr: return "OleStr";
    case varBoolean: return "Boolean";
    case varVariant: return "Variant";
    case varUnknown: return "Unknown";
    case varShortInt: return "ShortInt";
    case varByte: return "Byte";
    case varWord: return "Word";
    case varLongWord: return "LongWord";
    case varInt64: return "Int64";
    case varUInt64: return "UInt64";
    case varString: return "String";
    case varFMTBcd: return "FMTBcd";
    case varSQLTimeStamp: return "SQLTimeStamp";
    default: return "Unknown";
  }
}

// Reports a kind that has no conversion to the target, or text that does not parse. Being
// noreturn, it can end a switch branch in a function that must return a value.
[[noreturn]] void CastError(TVarType from, TVarType to) {
  throw EVariantTypeCastError("Could not convert variant of type (" + KindName(from) + ") into type (" + KindName(to) +
                              ")");
}

// Reports a value whose kind converts but whose size does not fit the target, which callers can
// tell from CastError by the exception type.
[[noreturn]] void OverflowError(TVarType from, TVarType to) {
  throw EVariantOverflowError("Overflow while converting variant of type (" + KindName(from) + ") into type (" +
                              KindName(to) + ")");
}

// Integer kinds as a 128-bit value (uint64 included).
I128 IntValue(const Variant& v) {
  // varUInt64 is the one integer kind with an unsigned payload; the others hold an int64. The
  // caller must pass an ordinal kind, since a Boolean or a double would make std::get throw.
  const auto& p = VariantAccess::Value(v);
  if (v.VarType() == varUInt64) return static_cast<I128>(std::get<std::uint64_t>(p));
  return static_cast<I128>(std::get<std::int64_t>(p));
}

// Reads the payload without converting, so it is for varSingle, varDouble and varDate; other kinds
// go through AsDouble.
double DoubleValue(const Variant& v) { return std::get<double>(VariantAccess::Value(v)); }

// Integer quotient x / n rounded half to even.
I128 DivRoundEven(I128 x, I128 n) {
  // C++ division truncates toward zero and gives the remainder the sign of x. n must not be 0;
  // VarDiv checks that before it calls.
  I128 q = x / n, r = x % n;
  I128 ar = r < 0 ? -r : r, an = n < 0 ? -n : n;
  // Moves q one step away from zero when the remainder is over half of n, or exactly half with q
  // odd: 25000 / 10000 stays 2, 35000 / 10000 becomes 4. The direction comes from the operands'
  // signs because q may be 0, as in -6000 / 10000, which must give -1.
  if (2 * ar > an || (2 * ar == an && (q & 1))) q += ((x < 0) != (n < 0)) ? -1 : 1;
  return q;
}

// A date the calendar can show (years 1 to 9999; before day 0 the time counts away from day 0,
// so 0001-01-01 holds the values down to, not including, MinDateTime - 1); NaN is none.
bool DateInRange(double d) { return d > MinDateTime - 1 && d < MaxDateTime + 1; }

// The text of a date: the date alone at midnight, the time alone on day 0, else both.
std::string DateText(TDateTime d) {
  int h, n, s, ms;
  DecodeTime(d, h, n, s, ms);
  bool noTime = h == 0 && n == 0 && s == 0 && ms == 0;
  // Tested before the day 0 case, so day 0 at midnight shows as a date and not as an empty time.
  if (noTime) return DateToStr(d);
  if (DateOf(d) == 0) return TimeToStr(d);
  return DateToStr(d) + " " + TimeToStr(d);
}

// A string read as a number: an int64 when it is an integer text, else a double.
Variant NumberFromText(const Variant& v) {
  std::string s = v.AsString();
  std::int64_t i = 0;
  // The integer reading comes first because a double holds whole numbers exactly only up to 2^53:
  // 9007199254740993 keeps its last digit here and would lose it below.
  if (TryStrToInt64(s, i)) return Variant(static_cast<long long>(i));
  double d = 0;
  if (TryStrToFloat(s, d)) return Variant(d);
  CastError(v.VarType(), varDouble);
}

// Operand prepared for arithmetic: strings read as numbers, Booleans and Empty as integers,
// time stamps as dates.
Variant ArithmeticOperand(const Variant& v) {
  // Null passes through unchanged, so AddSub and VarDiv return before calling this when an operand
  // is Null.
  switch (v.VarType()) {
    case varEmpty: return Variant(0);
    // True counts as -1, as in AsInt64 and AsDouble, so True + 1 gives 0.
    case varBoolean: return Variant(v.AsBoolean() ? -1 : 0);
    case varString:
    case varOleStr: return NumberFromText(v);
    case varSQLTimeStamp: return Variant::FromDate(v.AsDateTime());
    default:
      // Arrays and objects stop here, which lets the arithmetic after this call assume a number or
      // a date.
      if (v.IsArray() || v.VarType() == varUnknown) CastError(v.VarType(), varDouble);
      return v;
  }
}

// Picks the first of varInteger, varInt64 and varUInt64 that holds r: 2147483647 + 1 becomes a
// varInt64, and INT64_MAX + 1 a varUInt64. The sum or difference of two 64-bit values cannot
// overflow the 128-bit input, so checking the range afterwards is enough.
Variant IntResult(I128 r, TVarType from) {
  if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<int>(r));
  if (r >= INT64_MIN && r <= INT64_MAX) return Variant::FromInt64(static_cast<std::int64_t>(r));
  if (r >= 0 && r <= static_cast<I128>(UINT64_MAX)) return Variant(static_cast<unsigned long long>(r));
  OverflowError(from, varInt64);
}

// raw counts ten-thousandths, the unit of Currency::Val, so the limits checked are those of its
// 64-bit field.
Variant CurrencyResult(I128 raw, TVarType from) {
  if (raw < INT64_MIN || raw > INT64_MAX) OverflowError(from, varCurrency);
  return Variant(Currency::FromRaw(static_cast<std::int64_t>(raw)));
}

enum class Op { Add, Sub };

// The kind of the result follows a fixed precedence: BCD, date, floating point, currency, integer.
// Each test relies on the earlier ones having returned; the last line, for one, may call IntValue
// because just integers are left. Text operands are read as numbers, so "1" + "2" is 3 and not
// "12".
Variant AddSub(const Variant& a0, const Variant& b0, Op op) {
  if (a0.IsNull() || b0.IsNull()) return Null();
  Variant a = ArithmeticOperand(a0), b = ArithmeticOperand(b0);
  TVarType ta = a.VarType(), tb = b.VarType();
  if (ta == varFMTBcd || tb == varFMTBcd) {
    TBcd r;
    if (op == Op::Add)
      BcdAdd(a.AsBcd(), b.AsBcd(), r);
    else
      BcdSubtract(a.AsBcd(), b.AsBcd(), r);
    return Variant(r);
  }
  // A date on either side makes the result a date, also for date minus date, where the value is
  // the number of days between them. The result is not checked against the calendar range here;
  // AsString does that when the date is shown.
  bool date = ta == varDate || tb == varDate;
  bool floating = date || a.IsFloat() || b.IsFloat();
  if (floating) {
    double r = op == Op::Add ? a.AsDouble() + b.AsDouble() : a.AsDouble() - b.AsDouble();
    return date ? Variant::FromDate(r) : Variant(r);
  }
  if (ta == varCurrency || tb == varCurrency) {
    // An integer is scaled to ten-thousandths before it meets a currency: 1.5 + 2 is 15000 + 20000
    // = 35000, which is 3.5. In 128 bits the scaling cannot overflow, even for the largest uint64.
    I128 x = ta == varCurrency ? a.AsCurrency().Val : IntValue(a) * 10000;
    I128 y = tb == varCurrency ? b.AsCurrency().Val : IntValue(b) * 10000;
    return CurrencyResult(op == Op::Add ? x + y : x - y, ta);
  }
  I128 r = op == Op::Add ? IntValue(a) + IntValue(b) : IntValue(a) - IntValue(b);
  return IntResult(r, ta);
}

int Sign(I128 v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The zero value of the other operand's kind, standing in for Empty.
Variant EmptyAs(const Variant& other) {
  switch (other.VarType()) {
    case varString: return Variant(std::string());
    case varOleStr: return Variant(WideString());
    case varBoolean: return Variant(false);
    case varDate:
    case varSQLTimeStamp: return Variant::FromDate(0);
    case varCurrency: return Variant(Currency());
    case varFMTBcd: return Variant(IntegerToBcd(0));
    // Empty thus equals a null object reference, in line with AsObject, which returns nullptr for
    // Empty.
    case varUnknown: return Variant::FromObject(nullptr);
    // Integer 0 serves the remaining integer and floating kinds, since CompareScalars compares
    // across number kinds.
    default: return Variant(0);
  }
}

// Returns -1, 0 or 1. Null, arrays and Empty must be settled by the caller, as VarCompare does.
// The order of the tests matters: each one narrows the kinds that the later ones have to handle.
int CompareScalars(const Variant& a, const Variant& b) {
  TVarType ta = a.VarType(), tb = b.VarType();
  if (ta == varUnknown || tb == varUnknown) {
    // An object compares with another object and nothing else; the error names the kind of the
    // other side.
    if (ta != tb) CastError(ta == varUnknown ? tb : ta, varUnknown);
    // std::less gives a total order over unrelated pointers, which the built-in < does not
    // promise.
    return std::less<void*>()(a.AsObject(), b.AsObject()) ? -1 : a.AsObject() == b.AsObject() ? 0 : 1;
  }
  if (ta == varString && tb == varString) {
    // Byte strings compare in place: sorting a million texts copies none of them.
    int r = std::get<std::string>(VariantAccess::Value(a)).compare(std::get<std::string>(VariantAccess::Value(b)));
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  // At least one side is wide here, so both are compared as UTF-8 bytes, which sorts well-formed
  // text by code point.
  if (a.IsStr() && b.IsStr()) {
    int r = a.AsString().compare(b.AsString());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  if (a.IsStr() || b.IsStr()) {
    const Variant& s = a.IsStr() ? a : b;
    const Variant& o = a.IsStr() ? b : a;
    // The converted text always goes on the left of the recursive call, so the sign is turned back
    // when it came from b: for 5 against "7" the call compares 7 with 5 and gives 1, and the flip
    // makes it -1. The converted value is no longer text, so the recursion ends after one step.
    int flip = a.IsStr() ? 1 : -1;
    Variant converted;
    switch (o.VarType()) {
      case varDate:
      case varSQLTimeStamp: converted = Variant::FromDate(s.AsDateTime()); break;
      case varBoolean: converted = Variant(s.AsBoolean()); break;
      case varFMTBcd: converted = Variant(s.AsBcd()); break;
      default: converted = NumberFromText(s); break;
    }
    return flip * CompareScalars(converted, o);
  }
  if (ta == varSQLTimeStamp && tb == varSQLTimeStamp) {
    auto r = a.AsSQLTimeStamp() <=> b.AsSQLTimeStamp();
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  // Between two Booleans False sorts before True. Against a number, further down, True counts as
  // -1 and so sorts below 0.
  if (ta == varBoolean && tb == varBoolean)
    return Sign(static_cast<int>(a.AsBoolean()) - static_cast<int>(b.AsBoolean()));
  // NaN first, before the BCD path (a BCD has no NaN).
  bool nanA = (a.IsFloat() || ta == varDate) && std::isnan(DoubleValue(a));
  // The kind is tested before DoubleValue is called, because std::get would throw for a payload
  // that is not a double.
  bool nanB = (b.IsFloat() || tb == varDate) && std::isnan(DoubleValue(b));
  // NaN equals NaN and sorts before every other number, so sorting gets a consistent order that
  // the built-in comparisons, all false for NaN, would not give.
  if (nanA || nanB) return nanA == nanB ? 0 : nanA ? -1 : 1;
  // The other side is converted to BCD, so an infinite double throws a cast error here.
  if (ta == varFMTBcd || tb == varFMTBcd) return BcdCompare(a.AsBcd(), b.AsBcd());
  if (ta == varDate || tb == varDate || ta == varSQLTimeStamp || tb == varSQLTimeStamp)
    return CompareDateTimes(a.AsDouble(), b.AsDouble());
  auto intLike = [](const Variant& v) { return VarTypeIsOrdinal(v.VarType()) || v.VarType() == varBoolean; };
  if (intLike(a) && intLike(b)) {
    // 128 bits let a varUInt64 meet a negative integer without wrapping, and the difference cannot
    // overflow.
    I128 x = a.VarType() == varBoolean ? (a.AsBoolean() ? -1 : 0) : IntValue(a);
    I128 y = b.VarType() == varBoolean ? (b.AsBoolean() ? -1 : 0) : IntValue(b);
    return Sign(x - y);
  }
  if ((ta == varCurrency || intLike(a)) && (tb == varCurrency || intLike(b))) {
    // 128 bits: the whole uint64 range orders against currency without overflow.
    auto scaled = [](const Variant& v) -> I128 {
      if (v.VarType() == varCurrency) return v.AsCurrency().Val;
      return (v.VarType() == varBoolean ? (v.AsBoolean() ? -1 : 0) : IntValue(v)) * 10000;
    };
    I128 x = scaled(a), y = scaled(b);
    return Sign(x - y);
  }
  // At least one side is a varSingle or varDouble by now, and the other is widened to double.
  return CompareDoubles(a.AsDouble(), b.AsDouble());
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------------

Variant::Variant(bool v) : fType(varBoolean), fValue(v) {}
// The integer constructors up to 32 bits store an int64, which holds their whole range signed or
// unsigned; the tag alone remembers the width.
Variant::Variant(std::int8_t v) : fType(varShortInt), fValue(std::int64_t(v)) {}
Variant::Variant(std::uint8_t v) : fType(varByte), fValue(std::int64_t(v)) {}
Variant::Variant(std::int16_t v) : fType(varSmallint), fValue(std::int64_t(v)) {}
Variant::Variant(std::uint16_t v) : fType(varWord), fValue(std::int64_t(v)) {}
Variant::Variant(int v) : fType(varInteger), fValue(std::int64_t(v)) {}
Variant::Variant(unsigned v) : fType(varLongWord), fValue(std::int64_t(v)) {}
// long and long long share one path, so the resulting kind does not depend on which of them the
// platform uses for 64 bits.
Variant::Variant(long v) : Variant(static_cast<long long>(v)) {}
// The kind follows the value: 5LL becomes a varInteger. Use FromInt64 where the kind must be
// varInt64 whatever the value.
Variant::Variant(long long v)
    : fType(v >= INT32_MIN && v <= INT32_MAX ? varInteger : varInt64), fValue(std::int64_t(v)) {}
Variant::Variant(unsigned long v) : Variant(static_cast<unsigned long long>(v)) {}
// Unlike the signed constructor, this keeps varUInt64 for small values too, and it is the one kind
// with a uint64 payload.
Variant::Variant(unsigned long long v) : fType(varUInt64), fValue(std::uint64_t(v)) {}
Variant::Variant(float v) : fType(varSingle), fValue(double(v)) {}
Variant::Variant(double v) : fType(varDouble), fValue(v) {}
Variant::Variant(Currency v) : fType(varCurrency), fValue(v) {}
// A null pointer becomes the empty string, since building a std::string from null is undefined.
Variant::Variant(const char* v) : fType(varString), fValue(std::string(v ? v : "")) {}
Variant::Variant(std::string v) : fType(varString), fValue(std::move(v)) {}
Variant::Variant(std::string_view v) : fType(varString), fValue(std::string(v)) {}
Variant::Variant(WideString v) : fType(varOleStr), fValue(std::move(v)) {}
Variant::Variant(const char16_t* v) : fType(varOleStr), fValue(WideString(v ? v : u"")) {}
Variant::Variant(const TBcd& v) : fType(varFMTBcd), fValue(v) {}
Variant::Variant(const TSQLTimeStamp& v) : fType(varSQLTimeStamp), fValue(v) {}

// Dates share the double payload with varDouble, so the tag has to be set by name. The value is
// not checked: one outside the calendar can be stored and is refused later, when it is turned into
// text.
Variant Variant::FromDate(TDateTime value) { return VariantAccess::Make(varDate, value); }
Variant Variant::FromInt64(std::int64_t value) { return VariantAccess::Make(varInt64, value); }
// Keeps the bare pointer as the payload, so the object's lifetime stays with the caller.
Variant Variant::FromObject(void* object) { return VariantAccess::Make(varUnknown, object); }
Variant Variant::MakeNull() { return VariantAccess::Make(varNull, std::monostate()); }

// A count of 0 is allowed and gives an array whose high bound is -1.
Variant Variant::MakeArray(int count) {
  if (count < 0) throw EVariantArrayError("Invalid variant array bounds");
  return VariantAccess::Make(varArray | varVariant, std::make_shared<ArrayData>(static_cast<std::size_t>(count)));
}

Variant Variant::MakeArray(std::initializer_list<Variant> items) {
  return VariantAccess::Make(varArray | varVariant, std::make_shared<ArrayData>(items));
}

Variant Variant::MakeArray(std::vector<Variant> items) {
  return VariantAccess::Make(varArray | varVariant, std::make_shared<ArrayData>(std::move(items)));
}

bool Variant::IsOrdinal() const { return VarTypeIsOrdinal(fType); }
// varDate is left out although its payload is a double; code that wants dates as well tests for
// them separately, as AddSub does.
bool Variant::IsFloat() const { return fType == varSingle || fType == varDouble; }
bool Variant::IsNumeric() const { return IsOrdinal() || IsFloat() || fType == varCurrency || fType == varFMTBcd; }

// ---- Arrays ---------------------------------------------------------------------------

int Variant::ArrayLowBound() const {
  // Arrays start at 0, but the kind is still checked so that asking a scalar for its bound throws.
  if (!IsArray()) throw EVariantArrayError("Variant is not an array");
  return 0;
}

// -1 for an empty array, so a loop from the low to the high bound runs zero times.
int Variant::ArrayHighBound() const { return ArrayCount() - 1; }

int Variant::ArrayCount() const {
  if (!IsArray()) throw EVariantArrayError("Variant is not an array");
  return static_cast<int>(std::get<std::shared_ptr<ArrayData>>(fValue)->size());
}

// The reference points into the array's shared block, so copy the item if it must outlive the
// array or a later write to it.
const Variant& Variant::GetItem(int index) const {
  if (!IsArray()) throw EVariantArrayError("Variant is not an array");
  const ArrayData& items = *std::get<std::shared_ptr<ArrayData>>(fValue);
  if (index < 0 || static_cast<std::size_t>(index) >= items.size())
    throw EVariantBadIndexError("Variant or safe array index out of bounds");
  return items[static_cast<std::size_t>(index)];
}

// Taking the value by copy allows an array to be stored in itself: the copy shares the block,
// MutableArray clones it, and the item refers to the old block, so no cycle forms. A bad index
// throws after a possible clone, with the contents unchanged.
void Variant::SetItem(int index, Variant value) {
  if (!IsArray()) throw EVariantArrayError("Variant is not an array");
  ArrayData& items = VariantAccess::MutableArray(*this);
  if (index < 0 || static_cast<std::size_t>(index) >= items.size())
    throw EVariantBadIndexError("Variant or safe array index out of bounds");
  items[static_cast<std::size_t>(index)] = std::move(value);
}

// ---- Conversions -------------------------------------------------------------------------

std::string Variant::AsString() const {
  // Empty reads as empty text, but Null, arrays and objects throw a cast error through the default
  // branch; VarToStr is the form that accepts Null.
  switch (fType) {
    case varEmpty: return {};
    case varBoolean: return std::get<bool>(fValue) ? "True" : "False";
    // Needs its own case: varUInt64 is ordinal too, but the default branch reads an int64 payload.
    case varUInt64: return UIntToStr(std::get<std::uint64_t>(fValue));
    // Seven significant digits hide the noise of widening: 0.1f is held as about 0.10000000149 and
    // still prints as 0.1.
    case varSingle: return FloatToStrF(std::get<double>(fValue), ffGeneral, 7, 0);
    case varDouble: return FloatToStr(std::get<double>(fValue));
    case varCurrency: return CurrToStr(std::get<Currency>(fValue));
    case varDate: {
      // A date outside the calendar has no text; showing it as 12/30/1899 would be a wrong value.
      double d = std::get<double>(fValue);
      if (!DateInRange(d)) OverflowError(fType, varString);
      return DateText(d);
    }
    case varString: return std::get<std::string>(fValue);
    case varOleStr: return WideToUtf8(std::get<WideString>(fValue));
    case varFMTBcd: return BcdToStr(std::get<TBcd>(fValue));
    case varSQLTimeStamp: return DateText(AsDateTime());
    default:
      if (IsOrdinal()) return IntToStr(std::get<std::int64_t>(fValue));
      CastError(fType, varString);
  }
}

WideString Variant::AsWideString() const {
  if (fType == varOleStr) return std::get<WideString>(fValue);
  try {
    return Utf8ToWide(AsString());
  } catch (const EVariantTypeCastError&) {
    // Throws again so that the message names the wide string that was asked for instead of the
    // intermediate varString.
    CastError(fType, varOleStr);
  }
}

std::int64_t Variant::AsInt64() const {
  switch (fType) {
    case varEmpty: return 0;
    case varBoolean: return std::get<bool>(fValue) ? -1 : 0;
    case varUInt64: {
      std::uint64_t u = std::get<std::uint64_t>(fValue);
      if (u > static_cast<std::uint64_t>(INT64_MAX)) OverflowError(fType, varInt64);
      return static_cast<std::int64_t>(u);
    }
    // Rounds half to even in integers: 2.5 is held as 25000 and gives 2, 3.5 gives 4.
    case varCurrency: return static_cast<std::int64_t>(DivRoundEven(std::get<Currency>(fValue).Val, 10000));
    case varString:
    case varOleStr: {
      std::string s = AsString();
      std::int64_t i = 0;
      // Integer text is read directly to keep all its digits; other numeric text, such as "2.7",
      // goes through a double and is rounded.
      if (TryStrToInt64(s, i)) return i;
      double d = 0;
      if (!TryStrToFloat(s, d)) CastError(fType, varInt64);
      if (!TryRound(d, i)) OverflowError(fType, varInt64);
      return i;
    }
    case varFMTBcd: {
      const TBcd& b = std::get<TBcd>(fValue);
      // A BCD without decimals converts exactly, and a failure is reported as a variant overflow.
      // One with decimals falls through and is rounded by way of a double.
      if (BcdScale(b) == 0) {
        try {
          return BcdToInt64(b);
        } catch (const EBcdException&) {
          OverflowError(fType, varInt64);
        }
      }
      [[fallthrough]];
    }
    case varSingle:
    case varDouble:
    case varDate:
    case varSQLTimeStamp: {
      std::int64_t i = 0;
      if (!TryRound(AsDouble(), i)) OverflowError(fType, varInt64);
      return i;
    }
    default:
      if (IsOrdinal()) return std::get<std::int64_t>(fValue);
      CastError(fType, varInt64);
  }
}

// The range check comes after AsInt64, so fractions are rounded first and the limits apply to the
// rounded value.
int Variant::AsInteger() const {
  std::int64_t v = AsInt64();
  if (v < INT32_MIN || v > INT32_MAX) OverflowError(fType, varInteger);
  return static_cast<int>(v);
}

// Floating kinds and dates come back as stored, NaN and infinity included; a date gives its day
// number. Null, arrays and objects throw.
double Variant::AsDouble() const {
  switch (fType) {
    case varEmpty: return 0;
    case varBoolean: return std::get<bool>(fValue) ? -1 : 0;
    case varUInt64: return static_cast<double>(std::get<std::uint64_t>(fValue));
    case varSingle:
    case varDouble:
    case varDate: return std::get<double>(fValue);
    case varCurrency: return std::get<Currency>(fValue).ToDouble();
    case varString:
    case varOleStr: {
      double d = 0;
      if (!TryStrToFloat(AsString(), d)) CastError(fType, varDouble);
      return d;
    }
    case varFMTBcd: return BcdToDouble(std::get<TBcd>(fValue));
    case varSQLTimeStamp: return AsDateTime();
    default:
      if (IsOrdinal()) return static_cast<double>(std::get<std::int64_t>(fValue));
      CastError(fType, varDouble);
  }
}

Currency Variant::AsCurrency() const {
  switch (fType) {
    case varCurrency: return std::get<Currency>(fValue);
    case varString:
    case varOleStr: {
      Currency c;
      if (!TryStrToCurr(AsString(), c)) CastError(fType, varCurrency);
      return c;
    }
    case varFMTBcd: {
      Currency c;
      if (!BCDToCurr(std::get<TBcd>(fValue), c)) OverflowError(fType, varCurrency);
      return c;
    }
    default:
      if (IsOrdinal() || fType == varBoolean || fType == varEmpty) {
        // Whole numbers are scaled in 128 bits and checked afterwards, which is exact where a
        // double would round: 922337203685477 still fits, 922337203685478 overflows. varUInt64 is
        // read directly because AsInt64 would throw for its upper half and name the wrong target
        // kind.
        I128 raw = static_cast<I128>(fType == varUInt64 ? static_cast<I128>(std::get<std::uint64_t>(fValue))
                                                        : static_cast<I128>(AsInt64())) *
                   10000;
        if (raw < INT64_MIN || raw > INT64_MAX) OverflowError(fType, varCurrency);
        return Currency::FromRaw(static_cast<std::int64_t>(raw));
      }
      Currency c;
      if (!Currency::TryFromDouble(AsDouble(), c)) OverflowError(fType, varCurrency);
      return c;
  }
}

TDateTime Variant::AsDateTime() const {
  switch (fType) {
    // A stored date is returned without a range check, so AsString and AsSQLTimeStamp check it
    // themselves.
    case varDate: return std::get<double>(fValue);
    case varString:
    case varOleStr: {
      TDateTime d = 0;
      if (!TryStrToDateTime(AsString(), d)) CastError(fType, varDate);
      return d;
    }
    case varSQLTimeStamp: {
      const TSQLTimeStamp& ts = std::get<TSQLTimeStamp>(fValue);
      // A stamp with all fields at their defaults is let through although it is no valid calendar
      // date; other invalid stamps throw.
      if (!IsValidSQLTimeStamp(ts) && !(ts == TSQLTimeStamp{})) CastError(fType, varDate);
      return SQLTimeStampToDateTime(ts);
    }
    default: {
      // A number is taken as a count of days and must fall within the calendar range, which also
      // refuses NaN.
      double d = AsDouble();
      if (!DateInRange(d)) OverflowError(fType, varDate);
      return d;
    }
  }
}

bool Variant::AsBoolean() const {
  switch (fType) {
    case varEmpty: return false;
    case varBoolean: return std::get<bool>(fValue);
    case varString:
    case varOleStr: {
      // The words are tried before the number, so "True" and "False" work in either case and with
      // blanks around them; other text must be numeric, where "0" is false and "2" is true.
      std::string s = Trim(AsString());
      if (SameText(s, "True")) return true;
      if (SameText(s, "False")) return false;
      double d = 0;
      if (!TryStrToFloat(s, d)) CastError(fType, varBoolean);
      return d != 0;
    }
    case varFMTBcd: return BcdCompare(std::get<TBcd>(fValue), IntegerToBcd(0)) != 0;
    case varCurrency: return std::get<Currency>(fValue).Val != 0;
    case varUInt64: return std::get<std::uint64_t>(fValue) != 0;
    case varSingle:
    case varDouble:
    // NaN differs from 0 and therefore reads as true.
    case varDate: return std::get<double>(fValue) != 0;
    default:
      if (IsOrdinal()) return std::get<std::int64_t>(fValue) != 0;
      CastError(fType, varBoolean);
  }
}

TBcd Variant::AsBcd() const {
  switch (fType) {
    case varFMTBcd: return std::get<TBcd>(fValue);
    case varCurrency: return CurrencyToBcd(std::get<Currency>(fValue));
    // Goes through decimal text because AsInt64 refuses values above INT64_MAX.
    case varUInt64: return StrToBcd(UIntToStr(std::get<std::uint64_t>(fValue)));
    case varString:
    case varOleStr: {
      TBcd b;
      if (!TryStrToBcd(AsString(), b)) CastError(fType, varFMTBcd);
      return b;
    }
    case varSingle:
    case varDouble:
    case varDate:
    case varSQLTimeStamp: {
      double d = AsDouble();
      // NaN and infinity have no decimal digits, so they are a cast error and not an overflow.
      if (!std::isfinite(d)) CastError(fType, varFMTBcd);
      return DoubleToBcd(d);
    }
    default:
      if (IsOrdinal() || fType == varBoolean || fType == varEmpty) return IntegerToBcd(AsInt64());
      CastError(fType, varFMTBcd);
  }
}

TSQLTimeStamp Variant::AsSQLTimeStamp() const {
  if (fType == varSQLTimeStamp) return std::get<TSQLTimeStamp>(fValue);
  // Text is parsed straight into a stamp instead of going through the double that AsDateTime
  // returns.
  if (fType == varString || fType == varOleStr) {
    TSQLTimeStamp ts;
    if (!TryStrToSQLTimeStamp(AsString(), ts)) CastError(fType, varSQLTimeStamp);
    return ts;
  }
  TDateTime d = AsDateTime();
  if (!DateInRange(d)) OverflowError(fType, varSQLTimeStamp);
  return DateTimeToSQLTimeStamp(d);
}

void* Variant::AsObject() const {
  if (fType == varUnknown) return std::get<void*>(fValue);
  if (fType == varEmpty) return nullptr;
  CastError(fType, varUnknown);
}

Variant Variant::AsType(TVarType kind) const {
  // These early returns must come before the check below: they let an array or Null be asked for
  // its own kind and let any value become Empty or Null.
  if (kind == varVariant || kind == fType) return *this;
  if (kind == varEmpty) return Variant();
  if (kind == varNull) return Null();
  if (fType == varNull || IsArray() || (kind & varArray)) CastError(fType, kind);
  // For the kinds with an int64 payload narrower than 64 bits. The value is rounded by AsInt64,
  // then checked: 300 as varByte overflows, and so does True, which is -1.
  auto ranged = [&](std::int64_t lo, std::int64_t hi) {
    std::int64_t v = AsInt64();
    if (v < lo || v > hi) OverflowError(fType, kind);
    return VariantAccess::Make(kind, v);
  };
  switch (kind) {
    case varShortInt: return ranged(INT8_MIN, INT8_MAX);
    case varByte: return ranged(0, UINT8_MAX);
    case varSmallint: return ranged(INT16_MIN, INT16_MAX);
    case varWord: return ranged(0, UINT16_MAX);
    case varInteger: return ranged(INT32_MIN, INT32_MAX);
    case varLongWord: return ranged(0, UINT32_MAX);
    // Built with Make because the constructor would tag a small value as varInteger.
    case varInt64: return VariantAccess::Make(varInt64, AsInt64());
    case varUInt64: {
      if (fType == varUInt64) return *this;
      std::int64_t v = AsInt64();
      if (v < 0) OverflowError(fType, kind);
      return Variant(static_cast<unsigned long long>(v));
    }
    case varSingle: {
      double d = AsDouble();
      float f = static_cast<float>(d);
      // A finite double such as 1e39 lies beyond the float range and is an overflow, while an
      // infinity or NaN that was there before passes through.
      if (std::isfinite(d) && !std::isfinite(f)) OverflowError(fType, kind);
      return Variant(f);
    }
    case varDouble: return Variant(AsDouble());
    case varCurrency: return Variant(AsCurrency());
    case varDate: return FromDate(AsDateTime());
    case varBoolean: return Variant(AsBoolean());
    case varString: return Variant(AsString());
    case varOleStr: return Variant(AsWideString());
    case varFMTBcd: return Variant(AsBcd());
    case varSQLTimeStamp: return Variant(AsSQLTimeStamp());
    case varUnknown: return FromObject(AsObject());
    default: CastError(fType, kind);
  }
}

// Stricter than VarCompare: the kinds must match as well, so integer 1 and double 1.0 differ here.
// Kinds that do not convert into each other give false instead of an error.
bool Variant::EqualsWithType(const Variant& other) const {
  if (fType != other.fType) return false;
  if (IsArray()) {
    const ArrayData& x = *std::get<std::shared_ptr<ArrayData>>(fValue);
    const ArrayData& y = *std::get<std::shared_ptr<ArrayData>>(other.fValue);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!x[i].EqualsWithType(y[i])) return false;
    return true;
  }
  switch (fType) {
    case varSingle:
    case varDouble:
    case varDate: {
      double x = std::get<double>(fValue), y = std::get<double>(other.fValue);
      // NaN matches NaN, so a value always equals its own copy.
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    // Compared by numeric value and not by stored form, so trailing zeros make no difference.
    case varFMTBcd: return BcdCompare(std::get<TBcd>(fValue), std::get<TBcd>(other.fValue)) == 0;
    default: return fValue == other.fValue;
  }
}

// ---- Free functions --------------------------------------------------------------------

bool VarIsNumeric(const Variant& v) { return v.IsNumeric(); }
bool VarIsOrdinal(const Variant& v) { return v.IsOrdinal(); }

// The default branches of the As methods read an int64 payload once this returns true. A kind
// added here must store an int64, or get its own case in each of them as varUInt64 has. Boolean
// stays out because its payload is a bool.
bool VarTypeIsOrdinal(TVarType kind) {
  switch (kind) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64: return true;
    default: return false;
  }
}
bool VarIsFloat(const Variant& v) { return v.IsFloat(); }
bool VarIsStr(const Variant& v) { return v.IsStr(); }
bool VarIsClear(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

Variant VarArrayCreate(int lowBound, int highBound) {
  // Bounds are inclusive and start at 0: a high bound of 4 gives five items, and -1 an empty
  // array.
  if (lowBound != 0 || highBound < -1) throw EVariantArrayError("Invalid variant array bounds");
  return Variant::MakeArray(highBound + 1);
}

Variant VarArrayOf(std::initializer_list<Variant> items) { return Variant::MakeArray(items); }
// An array has one dimension; arrays inside it are ordinary items and do not add to the count.
int VarArrayDimCount(const Variant& v) { return v.IsArray() ? 1 : 0; }

int VarArrayLowBound(const Variant& v, int dim) {
  // Dimensions are numbered from 1, unlike items, which are numbered from 0.
  if (dim != 1) throw EVariantBadIndexError("Variant or safe array index out of bounds");
  return v.ArrayLowBound();
}

int VarArrayHighBound(const Variant& v, int dim) {
  if (dim != 1) throw EVariantBadIndexError("Variant or safe array index out of bounds");
  return v.ArrayHighBound();
}

Variant VarAsType(const Variant& v, TVarType kind) { return v.AsType(kind); }
// Null becomes empty text, where AsString alone would throw.
std::string VarToStr(const Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }
std::string VarToStrDef(const Variant& v, const std::string& defaultValue) {
  // The default replaces Null alone; Empty still gives empty text.
  return v.IsNull() ? defaultValue : v.AsString();
}
WideString VarToWideStr(const Variant& v) { return v.IsNull() ? WideString() : v.AsWideString(); }
TDateTime VarToDateTime(const Variant& v) { return v.AsDateTime(); }
Variant VarFMTBcdCreate(const TBcd& value) { return Variant(value); }
Variant VarSQLTimeStampCreate(const TSQLTimeStamp& value) { return Variant(value); }
Variant VarSQLTimeStampCreate(TDateTime value) { return Variant(DateTimeToSQLTimeStamp(value)); }
TBcd VarToBcd(const Variant& v) { return v.AsBcd(); }
TSQLTimeStamp VarToSQLTimeStamp(const Variant& v) { return v.AsSQLTimeStamp(); }

// Orders whole values and returns -1, 0 or 1. Null equals Null and comes before everything else,
// so sorted data has its Nulls first.
int VarCompare(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : a.IsNull() ? -1 : 1;
  if (a.IsArray() || b.IsArray()) {
    // Checked before Empty is, so an array against Empty throws too instead of treating Empty as a
    // zero.
    if (!a.IsArray() || !b.IsArray()) CastError(a.IsArray() ? b.VarType() : a.VarType(), varArray | varVariant);
    int n = std::min(a.ArrayCount(), b.ArrayCount());
    for (int i = 0; i < n; ++i)
      if (int r = VarCompare(a.GetItem(i), b.GetItem(i))) return r;
    return a.ArrayCount() < b.ArrayCount() ? -1 : a.ArrayCount() > b.ArrayCount() ? 1 : 0;
  }
  if (a.IsEmpty() || b.IsEmpty()) {
    if (a.IsEmpty() && b.IsEmpty()) return 0;
    // Empty takes the zero value of the other side's kind, so it equals 0, False and the empty
    // string alike.
    return a.IsEmpty() ? CompareScalars(EmptyAs(b), b) : CompareScalars(a, EmptyAs(a));
  }
  return CompareScalars(a, b);
}

bool VarSameValue(const Variant& a, const Variant& b) { return VarCompare(a, b) == 0; }

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) {
  // A single Null gives not equal instead of the order VarCompare would return; two Nulls are
  // equal.
  if (a.IsNull() != b.IsNull()) return vrNotEqual;
  int r = VarCompare(a, b);
  return r < 0 ? vrLessThan : r > 0 ? vrGreaterThan : vrEqual;
}

// Both operators go through VarCompare, so they throw for kinds that do not compare, such as a
// number against text that is not numeric.
bool operator==(const Variant& a, const Variant& b) { return VarSameValue(a, b); }
bool operator<(const Variant& a, const Variant& b) { return VarCompare(a, b) < 0; }

Variant VarAdd(const Variant& a, const Variant& b) { return AddSub(a, b, Op::Add); }
Variant VarSub(const Variant& a, const Variant& b) { return AddSub(a, b, Op::Sub); }

// Text and Booleans are converted as in AddSub, but two integers divide as doubles, so 7 / 2 is
// 3.5.
Variant VarDiv(const Variant& a0, const Variant& b0) {
  if (a0.IsNull() || b0.IsNull()) return Null();
  Variant a = ArithmeticOperand(a0), b = ArithmeticOperand(b0);
  TVarType ta = a.VarType(), tb = b.VarType();
  // Tested ahead of all the branches, because doubles would quietly give infinity and DivRoundEven
  // needs a divisor other than 0. A BCD is compared in its own kind, without rounding to a double.
  bool zero = tb == varFMTBcd ? BcdCompare(b.AsBcd(), IntegerToBcd(0)) == 0 : b.AsDouble() == 0;
  if (zero) throw EZeroDivide("Floating point division by zero");
  if (ta == varFMTBcd || tb == varFMTBcd) {
    TBcd r;
    BcdDivide(a.AsBcd(), b.AsBcd(), r);
    return Variant(r);
  }
  // Currency divided by an integer stays currency, rounded half to even: 10 / 3 is 100000 / 3 =
  // 33333, which is 3.3333. Currency divided by currency is a plain ratio and falls through to
  // double.
  if (ta == varCurrency && b.IsOrdinal()) return CurrencyResult(DivRoundEven(a.AsCurrency().Val, IntValue(b)), ta);
  return Variant(a.AsDouble() / b.AsDouble());
}

// Shows kind and value, as in "varInteger 5"; an array lists its items the same way, in brackets
// and nested if need be.
std::string VarDebugText(const Variant& v) {
  std::string text;
  if (v.IsArray()) {
    text = "[";
    for (int i = 0; i < v.ArrayCount(); ++i) text += (i ? ", " : "") + VarDebugText(v.GetItem(i));
    return text + "]";
  }
  try {
    text = v.IsNull() ? std::string() : v.AsString();
  } catch (const Exception&) {
    // A value without text, such as an object or a date outside the calendar, shows as a question
    // mark, so the debug output does not fail on it.
    text = "?";
  }
  return "var" + KindName(v.VarType()) + (text.empty() ? "" : " " + text);
}
