#include "platform/ib/IBSQL.h"

#include "platform/core/DateUtils.h"
#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"
#include "platform/ib/IBCharSet.h"
#include "platform/ib/IBErrors.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
template <typename T>
T Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::string FormatScaled(std::int64_t v, int scale) {
  if (scale >= 0) return std::to_string(v);
  bool negative = v < 0;
  // Magnitude as unsigned, so that the smallest int64 survives.
  std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string digits = std::to_string(m);
  size_t places = static_cast<size_t>(-scale);
  if (digits.size() <= places) digits.insert(0, places - digits.size() + 1, '0');
  digits.insert(digits.size() - places, ".");
  return negative ? "-" + digits : digits;
}

std::string FormatDouble(double d) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", d);
  return buffer;
}

// Days between the server's day zero (17 Nov 1858) and the framework's (30 Dec 1899).
constexpr int kDateOffset = 15018;
constexpr double kTimeUnitsPerDay = 864000000.0;

std::string FormatDateTime(TDateTime t, bool date, bool time) {
  int y, m, d, h, n, sec, ms;
  DecodeDateTime(t, y, m, d, h, n, sec, ms);
  char buffer[64];
  std::string out;
  if (date) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
    out = buffer;
  }
  if (time) {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", h, n, sec);
    if (!out.empty()) out += ' ';
    out += buffer;
  }
  return out;
}

[[noreturn]] void NotAnInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}
[[noreturn]] void NotAFloat(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

bool StoredRange(short sqlType, std::int64_t& lo, std::int64_t& hi) {
  switch (sqlType) {
    case SQL_SHORT: lo = INT16_MIN, hi = INT16_MAX; return true;
    case SQL_LONG: lo = INT32_MIN, hi = INT32_MAX; return true;
    case SQL_INT64: lo = INT64_MIN, hi = INT64_MAX; return true;
    default: return false;
  }
}

// A decimal text of the platform's number form (blanks around, sign, locale separator,
// exponent) as an integer of `places` decimals, exactly; digits beyond them round halves away
// from zero, as the server rounds a text it assigns to a scaled number. False on overflow.
bool ScaledFromText(const std::string& text, int places, std::int64_t& result) {
  std::string plain = Trim(text);
  int exponent = 0;
  if (size_t e = plain.find_first_of("eE"); e != std::string::npos) {
    // The text is well formed: the exponent is a signed run of digits; a huge one only
    // saturates (a zero mantissa stays zero, anything else overflows).
    long long x = 0;
    size_t i = e + 1;
    bool negative = i < plain.size() && plain[i] == '-';
    if (i < plain.size() && (plain[i] == '-' || plain[i] == '+')) ++i;
    for (; i < plain.size(); ++i) x = std::min(x * 10 + (plain[i] - '0'), 100000LL);
    exponent = static_cast<int>(negative ? -x : x);
    plain.resize(e);
  }
  if (const std::string& sep = FormatSettings.DecimalSeparator; sep != ".")
    if (std::size_t p = plain.find(sep); p != std::string::npos) plain.replace(p, sep.size(), ".");
  TDecimalText d = DecimalFromPlainText(plain);
  if (d.IsZero()) {
    result = 0;
    return true;
  }
  d.Exponent += exponent;
  RoundDecimalAt(d, places);
  if (d.IsZero()) {
    result = 0;
    return true;
  }
  int wholeDigits = d.Exponent + places;  // digits of the scaled integer
  if (wholeDigits > 19) return false;
  std::string digits = d.Digits;
  digits.resize(static_cast<size_t>(wholeDigits), '0');
  return TryStrToInt64((d.Negative ? "-" : "") + digits, result);
}

// Names arrive in the connection's character set.
TIBColumnDesc Describe(const XSQLVAR& v, const TIBDatabase& db) {
  TIBColumnDesc d;
  d.Name = db.DecodeServerText(std::string_view(v.aliasname, static_cast<size_t>(v.aliasname_length)));
  d.FieldName = db.DecodeServerText(std::string_view(v.sqlname, static_cast<size_t>(v.sqlname_length)));
  d.RelationName = db.DecodeServerText(std::string_view(v.relname, static_cast<size_t>(v.relname_length)));
  d.SQLType = static_cast<short>(v.sqltype & ~1);
  d.Nullable = (v.sqltype & 1) != 0;
  d.SubType = v.sqlsubtype;
  d.Scale = v.sqlscale;
  d.Length = v.sqllen;
  d.NoneCharSet = db.TextCharSet();
  return d;
}

template <typename T>
void Store(char* out, T v) {
  std::memcpy(out, &v, sizeof v);
}

// The words the server reads as a moment of its own clock: such a text goes to it as text.
bool IsServerDateWord(const std::string& text) {
  const std::string u = UpperCase(Trim(text));
  return u == "NOW" || u == "TODAY" || u == "TOMORROW" || u == "YESTERDAY";
}

// A date, time or timestamp text as the user's locale writes it, or in ISO order with a
// four-digit year. The server would read "03/04/2026" month first whatever the locale, so the
// client reads it. A date takes no time of day; a time no date; a timestamp needs its date.
TDateTime DateTimeOfText(short sqlType, const std::string& text) {
  TDateTime v = 0;
  switch (sqlType) {
    case SQL_TYPE_DATE:
      if (TryStrToTypedDate(text, v, FormatSettings)) return v;
      throw EConvertError("'" + text + "' is not a valid date");
    case SQL_TYPE_TIME:
      if (TryStrToTypedTime(text, v, FormatSettings)) return v;
      throw EConvertError("'" + text + "' is not a valid time");
    default:
      if (TryStrToTypedDateTime(text, v, FormatSettings)) return v;
      throw EConvertError("'" + text + "' is not a valid date and time");
  }
}

// The server's day number and its time of day in units of 100 microseconds.
ISC_DATE ServerDate(TDateTime v) { return static_cast<ISC_DATE>(std::trunc(v)) + kDateOffset; }
ISC_TIME ServerTime(TDateTime v) { return static_cast<ISC_TIME>(TimeOfDayTenths(v)); }

// Converts a parameter's text to the value its declared type holds and writes it in the type's
// own format to `out` (8 bytes at least): numbers, truth values, dates and times. Texts and blobs
// answer false and go as text, as do the server's own date words. Raises EConvertError when the
// type cannot take the text.
bool EncodeParamText(const TIBColumnDesc& d, const std::string& text, char* out) {
  switch (d.SQLType) {
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: {
      if (IsServerDateWord(text)) return false;
      const TDateTime v = DateTimeOfText(d.SQLType, text);
      if (d.SQLType == SQL_TYPE_DATE)
        Store(out, ServerDate(v));
      else if (d.SQLType == SQL_TYPE_TIME)
        Store(out, ServerTime(v));
      else
        Store(out, ISC_TIMESTAMP{ServerDate(v), ServerTime(v)});
      return true;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      std::int64_t lo = 0, hi = 0, v = 0;
      StoredRange(d.SQLType, lo, hi);
      if (d.Scale >= 0) {
        if (!TryStrToInt64(text, v) || v < lo || v > hi) NotAnInteger(text);
      } else {
        double check = 0;
        if (!TryStrToFloat(text, check) || !ScaledFromText(text, -d.Scale, v) || v < lo || v > hi) NotAFloat(text);
      }
      if (d.SQLType == SQL_SHORT)
        Store(out, static_cast<std::int16_t>(v));
      else if (d.SQLType == SQL_LONG)
        Store(out, static_cast<std::int32_t>(v));
      else
        Store(out, v);
      return true;
    }
    case SQL_FLOAT: {
      double v = 0;
      if (!TryStrToFloat(text, v) || std::fabs(v) > FLT_MAX) NotAFloat(text);
      Store(out, static_cast<float>(v));
      return true;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: Store(out, StrToFloat(text)); return true;
    case SQL_BOOLEAN: {
      // "True" or "False" or a leading part of either in any letter case, or 1 or 0.
      std::string u = UpperCase(Trim(text));
      auto startOf = [&](const char* word) { return !u.empty() && std::string(word).compare(0, u.size(), u) == 0; };
      bool v;
      if (startOf("TRUE") || u == "1")
        v = true;
      else if (startOf("FALSE") || u == "0")
        v = false;
      else
        throw EConvertError("'" + text + "' is not a valid boolean value");
      Store(out, static_cast<unsigned char>(v ? 1 : 0));
      return true;
    }
    default: return false;
  }
}
}  // namespace

int TIBColumnDesc::CharSet() const {
  if (IsText()) return IBCharSetOfSubType(SubType);
  if (IsBlob()) return IsTextBlob() ? IBCharSetOfSubType(Scale) : IBCharSetOctets;
  return IBCharSetNone;
}

int TIBColumnDesc::TextCharSet() const {
  int set = CharSet();
  return set == IBCharSetNone ? NoneCharSet : set;
}

// ---- TIBValue ----

std::int64_t TIBValue::ScaledInt() const {
  switch (fDesc->SQLType) {
    case SQL_SHORT: return Load<std::int16_t>(fData);
    case SQL_LONG: return Load<std::int32_t>(fData);
    case SQL_INT64: return Load<std::int64_t>(fData);
    default: return 0;
  }
}

std::string TIBValue::AsString() const {
  if (IsNull()) return {};
  switch (fDesc->SQLType) {
    case SQL_TEXT: {
      std::string text = IBDecodeText(fDesc->TextCharSet(), Bytes());
      // A CHAR(n) of a multi-byte set arrives padded to n times the widest character: keep n
      // characters.
      if (int perChar = IBCharSetBytesPerChar(fDesc->CharSet()); perChar > 1) {
        size_t end = Utf8OffsetOf(text, static_cast<size_t>(fDesc->Length / perChar));
        if (text.find_first_not_of(' ', end) == std::string::npos) text.resize(end);
      }
      return text;
    }
    case SQL_VARYING:
    case SQL_BLOB: return IBDecodeText(fDesc->TextCharSet(), Bytes());
    // The elements of an array are not read: a value shows that there is one.
    case SQL_ARRAY: return "(ARRAY)";
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return FormatScaled(ScaledInt(), fDesc->Scale);
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return FormatDouble(AsDouble());
    case SQL_BOOLEAN: return AsBoolean() ? "True" : "False";
    case SQL_TYPE_DATE: return FormatDateTime(AsDateTime(), true, false);
    case SQL_TYPE_TIME: return FormatDateTime(AsDateTime(), false, true);
    case SQL_TIMESTAMP: return FormatDateTime(AsDateTime(), true, true);
    default: return {};
  }
}

std::int64_t TIBValue::AsInt64() const {
  if (IsNull()) return 0;
  switch (fDesc->SQLType) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
      std::int64_t v = ScaledInt();
      for (int s = fDesc->Scale; s < 0; ++s) v /= 10;
      return v;
    }
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return static_cast<std::int64_t>(std::llround(AsDouble()));
    case SQL_BOOLEAN: return AsBoolean() ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
      std::string s = AsString();
      try {
        size_t used = 0;
        long long v = std::stoll(s, &used);
        if (s.find_first_not_of(' ', used) == std::string::npos) return v;
      } catch (...) {}
      throw EConvertError("'" + s + "' is not a valid integer value");
    }
    default: throw EConvertError("Invalid type conversion");
  }
}

int TIBValue::AsInteger() const { return static_cast<int>(AsInt64()); }

double TIBValue::AsDouble() const {
  if (IsNull()) return 0;
  switch (fDesc->SQLType) {
    case SQL_FLOAT: return Load<float>(fData);
    case SQL_DOUBLE:
    case SQL_D_FLOAT: return Load<double>(fData);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: return static_cast<double>(ScaledInt()) * std::pow(10.0, fDesc->Scale);
    case SQL_TEXT:
    case SQL_VARYING: {
      std::string s = AsString();
      try {
        return std::stod(s);
      } catch (...) {
        throw EConvertError("'" + s + "' is not a valid floating point value");
      }
    }
    default: return static_cast<double>(AsInt64());
  }
}

bool TIBValue::AsBoolean() const {
  if (IsNull()) return false;
  if (fDesc->SQLType == SQL_BOOLEAN) return fData[0] != 0;
  return AsInt64() != 0;
}

TDateTime TIBValue::AsDateTime() const {
  if (IsNull()) return 0;
  switch (fDesc->SQLType) {
    case SQL_TYPE_DATE: return Load<ISC_DATE>(fData) - kDateOffset;
    case SQL_TYPE_TIME: return Load<ISC_TIME>(fData) / kTimeUnitsPerDay;
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP ts = Load<ISC_TIMESTAMP>(fData);
      return CombineDateTime(ts.timestamp_date - kDateOffset, ts.timestamp_time / kTimeUnitsPerDay);
    }
    default: return AsDouble();
  }
}

// ---- parameters ----

const std::string& TIBParam::Name() const { return fOwner->fSlots[fSlot].name; }
bool TIBParam::IsNull() const { return fOwner->fSlots[fSlot].kind == TIBParams::Kind::Null; }

std::string TIBParam::AsString() const {
  const auto& s = fOwner->fSlots[fSlot];
  switch (s.kind) {
    case TIBParams::Kind::Text: return s.text;
    case TIBParams::Kind::Int64: return std::to_string(s.i);
    case TIBParams::Kind::Double: return FormatDouble(s.d);
    default: return {};
  }
}

void TIBParam::SetAsString(const std::string& value) {
  fOwner->CheckText(fSlot, value);
  auto& s = fOwner->fSlots[fSlot];
  s.kind = TIBParams::Kind::Text;
  s.text = value;
}

void TIBParam::SetAsInt64(std::int64_t value) {
  auto& s = fOwner->fSlots[fSlot];
  s.kind = TIBParams::Kind::Int64;
  s.i = value;
}

void TIBParam::SetAsDouble(double value) {
  auto& s = fOwner->fSlots[fSlot];
  s.kind = TIBParams::Kind::Double;
  s.d = value;
}

void TIBParam::Clear() { fOwner->fSlots[fSlot].kind = TIBParams::Kind::Null; }

TIBParam* TIBParams::FindParam(const std::string& name) {
  for (auto& p : fParams)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TIBParam& TIBParams::ByName(const std::string& name) {
  if (TIBParam* p = FindParam(name)) return *p;
  throw EIBClientError("Field \"" + name + "\" not found");
}

void TIBParams::ClearAll() {
  for (auto& s : fSlots) s.kind = Kind::Null;
}

// Every place of the name must take the text, each as its own type.
void TIBParams::CheckText(size_t slot, const std::string& value) const {
  char scratch[16];
  for (size_t p = 0; p < fParams.size(); ++p)
    if (fParams[p]->fSlot == slot) EncodeParamText(fDescs[p], value, scratch);
}

void TIBParams::Reset(const std::vector<std::string>& names, std::vector<TIBColumnDesc> descs) {
  fSlots.clear();
  fParams.clear();
  descs.resize(names.size());
  fDescs = std::move(descs);
  for (const std::string& name : names) {
    size_t slot = fSlots.size();
    for (size_t i = 0; i < fSlots.size(); ++i)
      if (SameText(fSlots[i].name, name)) slot = i;
    if (slot == fSlots.size()) {
      Slot fresh;
      fresh.name = name;
      fSlots.push_back(std::move(fresh));
    }
    auto p = std::make_unique<TIBParam>();
    p->fOwner = this;
    p->fSlot = slot;
    fParams.push_back(std::move(p));
  }
}

namespace {
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// The pieces of a statement's text as the server's lexer tells them apart.
enum class TSqlPiece { Other, Word, Literal, QuotedName, Comment };

// The kind and the end of the piece that starts at `i`: a string (also q'{…}', doubled quotes
// inside), a name in double quotes (in dialect 1 a string), a comment, a word, or one other
// character. A string, name or comment left open runs to the end of the text.
TSqlPiece ScanPiece(std::string_view sql, size_t i, int dialect, size_t& end) {
  const size_t n = sql.size();
  const char c = sql[i];
  if ((c == 'q' || c == 'Q') && i + 2 < n && sql[i + 1] == '\'' && (i == 0 || !IdentChar(sql[i - 1]))) {
    // q'<d>…<d>' where the closing <d> of (, [, { and < is its pair.
    char open = sql[i + 2];
    char close = open == '(' ? ')' : open == '[' ? ']' : open == '{' ? '}' : open == '<' ? '>' : open;
    size_t at = sql.find(std::string{close, '\''}, i + 3);
    end = at == std::string_view::npos ? n : at + 2;
    return TSqlPiece::Literal;
  }
  if (c == '\'' || c == '"') {
    size_t j = i + 1;
    while (j < n) {
      if (sql[j] == c) {
        if (j + 1 < n && sql[j + 1] == c) {
          j += 2;
          continue;
        }
        break;
      }
      ++j;
    }
    end = std::min(j + 1, n);
    return c == '"' && dialect >= 3 ? TSqlPiece::QuotedName : TSqlPiece::Literal;
  }
  if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
    size_t j = sql.find('\n', i);
    end = j == std::string_view::npos ? n : j;
    return TSqlPiece::Comment;
  }
  if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
    size_t j = sql.find("*/", i + 2);
    end = j == std::string_view::npos ? n : j + 2;
    return TSqlPiece::Comment;
  }
  if (IdentChar(c)) {
    end = i;
    while (end < n && IdentChar(sql[end])) ++end;
    return TSqlPiece::Word;
  }
  // A character beyond ASCII outside strings, names and comments is a piece of its own, whole,
  // so that it is encoded as the character it is.
  end = static_cast<unsigned char>(c) >= 0x80 ? Utf8Next(sql, i) : i + 1;
  return TSqlPiece::Other;
}
}  // namespace

size_t IBSourceOffset(const TIBTextPlaces& places, size_t made) {
  auto after = std::upper_bound(places.begin(), places.end(), made,
                                [](size_t m, const std::pair<size_t, size_t>& p) { return m < p.first; });
  if (after == places.begin()) return made;
  const auto& [at, source] = *std::prev(after);
  const size_t offset = source + (made - at);
  return after == places.end() ? offset : std::min(offset, after->second);
}

std::string IBPreprocessSQL(const std::string& sql, std::vector<std::string>& names, TIBTextPlaces* places) {
  names.clear();
  if (places) places->clear();
  std::string out;
  out.reserve(sql.size());
  size_t i = 0, n = sql.size();
  int unnamed = 0;
  while (i < n) {
    size_t j = 0;
    TSqlPiece piece = ScanPiece(sql, i, 3, j);
    char c = sql[i];
    if (piece == TSqlPiece::Word) {
      std::string word = sql.substr(i, j - i);
      out += word;
      i = j;
      if (UpperCase(word) == "BEGIN") {  // a procedure body: its ":name" are variables
        out.append(sql, i, n - i);
        break;
      }
    } else if (piece != TSqlPiece::Other) {  // strings, quoted names and comments as they are
      out.append(sql, i, j - i);
      i = j;
    } else if (c == '?') {
      names.push_back("PARAM_" + std::to_string(++unnamed));
      out += '?';
      ++i;
    } else if (c == ':' && i + 1 < n && (IdentChar(sql[i + 1]) || sql[i + 1] == '"')) {
      j = i + 1;
      std::string name;
      if (sql[j] == '"') {
        size_t e = sql.find('"', j + 1);
        e = e == std::string::npos ? n : e;
        name = sql.substr(j + 1, e - j - 1);
        j = std::min(e + 1, n);
      } else {
        while (j < n && IdentChar(sql[j])) ++j;
        name = sql.substr(i + 1, j - i - 1);
      }
      names.push_back(name);
      if (places) places->push_back({out.size(), i});
      out += '?';
      if (places) places->push_back({out.size(), j});
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace {
// The text between a string's quotes as the server reads it: without its quotes (a q-string's
// delimiters too) and with doubled quotes single.
std::string LiteralContent(std::string_view literal) {
  if (literal.empty()) return {};
  if (literal[0] == 'q' || literal[0] == 'Q') {
    std::string_view inner = literal.substr(std::min<size_t>(3, literal.size()));
    if (literal.size() >= 5 && literal.back() == '\'') inner.remove_suffix(2);
    return std::string(inner);
  }
  const char quote = literal[0];
  std::string_view inner = literal.substr(1);
  if (inner.size() >= 1 && inner.back() == quote) inner.remove_suffix(1);
  std::string out;
  for (size_t i = 0; i < inner.size(); ++i) {
    out += inner[i];
    if (inner[i] == quote && i + 1 < inner.size() && inner[i + 1] == quote) ++i;
  }
  return out;
}
}  // namespace

std::string IBStatementBytes(std::string_view sql, int charSet, bool overNone, int dialect,
                             std::vector<TIBSentText>* sent, TIBTextPlaces* places) {
  // Over NONE only strings take the set; there a string goes marked with it.
  const bool byPiece = overNone && charSet != IBCharSetNone && charSet != IBCharSetOctets;
  std::string out;
  out.reserve(sql.size() + 16);
  // The introducer the next string takes: the last word when only blanks and comments follow it.
  std::string_view word;
  if (places) places->clear();
  for (size_t i = 0, n = sql.size(); i < n;) {
    size_t j = 0;
    TSqlPiece piece = ScanPiece(sql, i, dialect, j);
    std::string_view text = sql.substr(i, j - i);
    if (places) places->push_back({out.size(), i});
    i = j;
    if (piece != TSqlPiece::Literal) {
      out += byPiece ? std::string(text) : IBEncodeText(charSet, text);
      if (piece == TSqlPiece::Word)
        word = text;
      else if (piece == TSqlPiece::QuotedName || (piece == TSqlPiece::Other && !std::isspace(static_cast<unsigned char>(text[0]))))
        word = {};
      continue;
    }
    // A string typed with a set (_KOI8R 'текст') goes in that set whatever the connection's;
    // _NONE, _OCTETS and a set unknown here take the bytes unmarked text takes. Over NONE any
    // other string beyond ASCII, or that the set writes otherwise (a backslash in SJIS), goes
    // in the database's set, marked with it.
    const bool introduced = word.size() > 1 && word[0] == '_';
    int own = introduced ? IBCharSetByName(word.substr(1)) : -1;
    if (own == IBCharSetNone || own == IBCharSetOctets) own = -1;
    const int set = own >= 0 ? own : charSet;
    std::string bytes = IBEncodeText(set, text);
    if (byPiece && !introduced && (bytes != text || !IBIsAscii(text))) {
      if (!out.empty() && IdentChar(out.back())) out += ' ';
      out += '_' + IBCharSetName(charSet) + ' ';
      if (places) places->push_back({out.size(), static_cast<size_t>(text.data() - sql.data())});
    }
    out += bytes;
    if (sent && !IBIsAscii(text)) sent->push_back({IBEncodeText(set, LiteralContent(text)), set});
    word = {};
  }
  return out;
}

namespace {
// A statement's pieces without the blanks between them.
struct TSqlToken {
  TSqlPiece Piece;
  std::string_view Text;
  std::string Word;  // a word in upper case
  int Depth;         // parentheses open before it
};

std::vector<TSqlToken> SqlTokens(std::string_view sql, int dialect) {
  std::vector<TSqlToken> tokens;
  int depth = 0;
  for (size_t i = 0, n = sql.size(); i < n;) {
    size_t j = 0;
    TSqlPiece piece = ScanPiece(sql, i, dialect, j);
    std::string_view text = sql.substr(i, j - i);
    i = j;
    if (piece == TSqlPiece::Other && std::isspace(static_cast<unsigned char>(text[0]))) continue;
    if (text == ")") depth = std::max(0, depth - 1);
    tokens.push_back({piece, text, piece == TSqlPiece::Word ? UpperCase(std::string(text)) : std::string(), depth});
    if (text == "(") ++depth;
  }
  return tokens;
}

// Whether tokens [from, to) hold text beyond ASCII the server would keep other than as typed: a
// string typed with a set of its own (comments may stand between) is kept in hexadecimal over
// every connection, so the connection loses nothing of it.
bool LosesText(const std::vector<TSqlToken>& tokens, size_t from, size_t to) {
  std::string_view introducer;
  for (size_t i = from; i < to && i < tokens.size(); ++i) {
    const TSqlToken& t = tokens[i];
    if (t.Piece == TSqlPiece::Comment && IBIsAscii(t.Text)) continue;
    const bool introduced = t.Piece == TSqlPiece::Literal && !introducer.empty();
    if (!introduced && !IBIsAscii(t.Text)) return true;
    introducer = t.Piece == TSqlPiece::Word && t.Word.size() > 1 && t.Word[0] == '_' &&
                         IBCharSetByName(std::string_view(t.Word).substr(1)) >= 0
                     ? std::string_view(t.Word)
                     : std::string_view();
  }
  return false;
}

// The end of the parenthesized group that opens at `open` (past its closing parenthesis).
size_t GroupEnd(const std::vector<TSqlToken>& tokens, size_t open) {
  size_t i = open + 1;
  while (i < tokens.size() && !(tokens[i].Text == ")" && tokens[i].Depth == tokens[open].Depth)) ++i;
  return std::min(i + 1, tokens.size());
}

// The end of a default value that starts at `from` at parenthesis depth `depth`: before a comma
// at that depth, the parenthesis that closes the list it stands in, or a clause that follows a
// default.
size_t DefaultEnd(const std::vector<TSqlToken>& tokens, size_t from, int depth) {
  static constexpr std::string_view kAfter[] = {"NOT",     "CHECK",  "CONSTRAINT", "COLLATE",
                                                "PRIMARY", "UNIQUE", "REFERENCES"};
  size_t i = from;
  for (; i < tokens.size(); ++i) {
    const TSqlToken& t = tokens[i];
    if (t.Depth < depth) break;
    if (t.Depth == depth && (t.Text == "," || t.Text == ";" ||
                             std::find(std::begin(kAfter), std::end(kAfter), t.Word) != std::end(kAfter)))
      break;
  }
  return i;
}

bool SourceLosesText(std::string_view sql, int dialect, int nesting) {
  const std::vector<TSqlToken> tokens = SqlTokens(sql, dialect);
  size_t i = 0;
  while (i < tokens.size() && tokens[i].Piece == TSqlPiece::Comment) ++i;
  if (i >= tokens.size()) return false;
  const std::string& first = tokens[i].Word;
  if (first == "EXECUTE") {
    // EXECUTE BLOCK: the text each EXECUTE STATEMENT runs, joined from the strings it is given.
    // A statement built at run time (from a variable, an expression) is not seen whole: any
    // string of the block beyond ASCII may be in it.
    if (nesting > 4 || i + 1 >= tokens.size() || tokens[i + 1].Word != "BLOCK") return false;
    static constexpr std::string_view kEnd[] = {"INTO", "WITH", "ON", "AS", "PASSWORD", "ROLE", "DO"};
    const bool blockHasText =
        std::any_of(tokens.begin() + static_cast<std::ptrdiff_t>(i), tokens.end(),
                    [](const TSqlToken& t) { return t.Piece == TSqlPiece::Literal && !IBIsAscii(t.Text); });
    for (size_t k = i + 2; k + 1 < tokens.size(); ++k) {
      if (tokens[k].Word != "EXECUTE" || tokens[k + 1].Word != "STATEMENT") continue;
      std::string text;
      bool whole = true;
      for (k += 2; k < tokens.size() && tokens[k].Text != ";" &&
                   std::find(std::begin(kEnd), std::end(kEnd), tokens[k].Word) == std::end(kEnd);
           ++k) {
        const TSqlToken& t = tokens[k];
        if (t.Piece == TSqlPiece::Literal)
          text += LiteralContent(t.Text);
        else if (t.Piece != TSqlPiece::Comment && t.Text != "|" && t.Text != "(" && t.Text != ")" &&
                 !(t.Piece == TSqlPiece::Word && t.Word[0] == '_' && k + 1 < tokens.size() &&
                   tokens[k + 1].Piece == TSqlPiece::Literal))
          whole = false;
      }
      if ((!whole && blockHasText) || SourceLosesText(text, dialect, nesting + 1)) return true;
    }
    return false;
  }
  if (first != "CREATE" && first != "ALTER" && first != "RECREATE") return false;
  // What is made: a module or a view keeps what follows its AS, and its parameters' defaults.
  static constexpr std::string_view kModules[] = {"PROCEDURE", "TRIGGER", "VIEW", "FUNCTION", "PACKAGE"};
  size_t k = i + 1;
  while (k < tokens.size() && (tokens[k].Word == "OR" || tokens[k].Word == "ALTER")) ++k;
  if (k < tokens.size() && std::find(std::begin(kModules), std::end(kModules), tokens[k].Word) != std::end(kModules)) {
    for (; k < tokens.size(); ++k) {
      const TSqlToken& t = tokens[k];
      if (t.Depth == 0 && t.Word == "AS") return LosesText(tokens, k, tokens.size());
      if (t.Depth > 0 && (t.Word == "DEFAULT" || t.Text == "=")) {
        const size_t end = DefaultEnd(tokens, k + 1, t.Depth);
        if (LosesText(tokens, k, end)) return true;
        k = end - 1;
      }
    }
    return false;
  }
  // A table, a domain or an index keeps its defaults, checks and computed expressions.
  for (; k < tokens.size(); ++k) {
    const TSqlToken& t = tokens[k];
    const std::string& before = tokens[k - 1].Word;
    if (t.Word == "DEFAULT" && before != "BY" && before != "DROP") {
      const size_t end = DefaultEnd(tokens, k + 1, t.Depth);
      if (LosesText(tokens, k, end)) return true;
      k = end - 1;
    } else if (t.Text == "(" && (before == "CHECK" || before == "COMPUTED" || before == "BY" ||
                                 (before == "AS" && k >= 2 && tokens[k - 2].Word == "ALWAYS"))) {
      // BY: COMPUTED BY; a key's or index's columns after ORDER BY or the like hold only names.
      if (before == "BY" && (k < 2 || tokens[k - 2].Word != "COMPUTED")) continue;
      const size_t end = GroupEnd(tokens, k);
      if (LosesText(tokens, k, end)) return true;
      k = end - 1;
    }
  }
  return false;
}
}  // namespace

bool IBSourceLosesText(std::string_view sql, int dialect) { return SourceLosesText(sql, dialect, 0); }

// ---- TIBStatement ----

struct TIBStatement::Sqlda {
  std::vector<char> raw;
  std::vector<char> data;
  std::vector<short> nulls;
  explicit Sqlda(int n) : raw(XSQLDA_LENGTH(std::max(n, 1)), 0) {
    da()->version = SQLDA_VERSION1;
    da()->sqln = static_cast<ISC_SHORT>(std::max(n, 1));
  }
  XSQLDA* da() { return reinterpret_cast<XSQLDA*>(raw.data()); }
  XSQLVAR& var(int i) { return da()->sqlvar[i]; }
  // Gives every column a buffer of its described size.
  void AllocateBuffers() {
    int n = da()->sqld;
    size_t total = 0;
    std::vector<size_t> offsets(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      XSQLVAR& v = var(i);
      size_t size = static_cast<size_t>(v.sqllen) + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
      offsets[static_cast<size_t>(i)] = total;
      total += (size + 7) & ~size_t(7);
    }
    data.assign(total + 8, 0);
    nulls.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
      var(i).sqldata = data.data() + offsets[static_cast<size_t>(i)];
      var(i).sqlind = &nulls[static_cast<size_t>(i)];
    }
  }
};

TIBStatement::TIBStatement() = default;

TIBStatement::~TIBStatement() {
  try {
    Unprepare();
  } catch (...) {}
  if (fDatabase) fDatabase->RemoveClient(this);
  if (fTransaction) fTransaction->RemoveClient(this);
}

void TIBStatement::SetDatabase(TIBDatabase* database) {
  if (database == fDatabase) return;
  Unprepare();
  if (fDatabase) fDatabase->RemoveClient(this);
  fDatabase = database;
  if (fDatabase) fDatabase->AddClient(this);
}

void TIBStatement::SetTransaction(TIBTransaction* transaction) {
  if (transaction == fTransaction) return;
  Close();
  if (fTransaction) fTransaction->RemoveClient(this);
  fTransaction = transaction;
  if (fTransaction) fTransaction->AddClient(this);
}

void TIBStatement::SetSQL(const std::string& sql) {
  Unprepare();
  fSQL = sql;
}

void TIBStatement::Check(const ISC_STATUS* status) const {
  if (!IBStatusFailed(status)) return;
  // A message may quote the statement's strings and parameters: they read in the sets they went in.
  std::vector<TIBSentText> sent = fSentLiterals;
  for (size_t i = 0; i < fInTexts.size() && i < fParams.fDescs.size(); ++i) {
    const std::string& bytes = fInTexts[i];
    const int set = fParams.fDescs[i].TextCharSet();
    if (set != IBCharSetOctets && !IBIsAscii(bytes))
      sent.push_back({bytes, set});
  }
  std::string token;
  const std::vector<ISC_STATUS> typed = WithTypedPosition(status, token);
  // The token quoted is the text typed, in UTF-8.
  if (!token.empty()) sent.push_back({token, IBCharSetUtf8});
  throw IBDataBaseError(typed.empty() ? status : typed.data(), fDatabase, sent);
}

// Over NONE the server counts a position ("At line 1, column 26") in the bytes it was sent: with
// the set a string was marked with, UTF-8 names and "?" for ":NAME". The copy of the status
// tells the line and column in the text typed instead (columns counted in characters), and quotes
// the text typed where the server quotes the token it met there; empty when there is nothing to
// tell otherwise.
std::vector<ISC_STATUS> TIBStatement::WithTypedPosition(const ISC_STATUS* status, std::string& token) const {
  std::vector<ISC_STATUS> out;
  if (!fDatabase || fDatabase->CharSet() != IBCharSetNone || fProcessedSQL.empty()) return out;
  bool changed = false;
  for (const ISC_STATUS* p = status; *p != isc_arg_end;) {
    const ISC_STATUS kind = *p++;
    out.push_back(kind);
    if (kind == isc_arg_cstring) out.push_back(*p++);
    const ISC_STATUS value = *p++;
    out.push_back(value);
    if (kind != isc_arg_gds || (value != isc_dsql_line_col_error && value != isc_dsql_token_unk_err) ||
        p[0] != isc_arg_number || p[2] != isc_arg_number)
      continue;
    // The sent text's offset of the position, back to the typed text's.
    const long line = static_cast<long>(p[1]), column = static_cast<long>(p[3]);
    size_t at = 0;
    for (long l = 1; l < line && at < fProcessedSQL.size(); ++l) {
      const size_t end = fProcessedSQL.find('\n', at);
      at = end == std::string::npos ? fProcessedSQL.size() : end + 1;
    }
    at = std::min(at + static_cast<size_t>(std::max(column - 1, 0L)), fProcessedSQL.size());
    const size_t typedAt =
        std::min(IBSourceOffset(fPreprocessedPlaces, IBSourceOffset(fSentPlaces, at)), fSQL.size());
    const size_t lineStart = fSQL.rfind('\n', typedAt == 0 ? 0 : typedAt - 1);
    const size_t from = lineStart == std::string::npos || typedAt == 0 ? 0 : lineStart + 1;
    const auto lineBegin = fSQL.begin() + static_cast<std::ptrdiff_t>(from);
    const long typedLine = 1 + static_cast<long>(std::count(fSQL.begin(), lineBegin, '\n'));
    const long typedColumn = 1 + static_cast<long>(Utf8Length(std::string_view(fSQL).substr(from, typedAt - from)));
    out.insert(out.end(), {isc_arg_number, typedLine, isc_arg_number, typedColumn});
    changed = changed || typedLine != line || typedColumn != column;
    p += 4;
    // The token met there, as the server read the bytes sent: the text typed in their place.
    if (value != isc_dsql_token_unk_err || !token.empty() || p[0] != isc_arg_gds || p[1] != isc_random ||
        p[2] != isc_arg_string || !p[3])
      continue;
    const std::string_view quoted(reinterpret_cast<const char*>(p[3]));
    if (std::string_view(fProcessedSQL).substr(at, quoted.size()) != quoted) continue;
    size_t typedEnd =
        std::min(IBSourceOffset(fPreprocessedPlaces, IBSourceOffset(fSentPlaces, at + quoted.size())), fSQL.size());
    // Never part of a character.
    while (typedEnd < fSQL.size() && (static_cast<unsigned char>(fSQL[typedEnd]) & 0xC0) == 0x80) ++typedEnd;
    token = fSQL.substr(typedAt, typedEnd > typedAt ? typedEnd - typedAt : 0);
    if (token.empty() || token == quoted) {
      token.clear();
      continue;
    }
    out.insert(out.end(), {isc_arg_gds, isc_random, isc_arg_string, reinterpret_cast<ISC_STATUS>(token.c_str())});
    changed = true;
    p += 4;
  }
  out.push_back(isc_arg_end);
  if (!changed) out.clear();
  return out;
}

void TIBStatement::CheckPrepared() const {
  if (!fHandle) throw EIBClientError("Statement not prepared");
}

void TIBStatement::Prepare() {
  Unprepare();
  if (!fDatabase) throw EIBClientError("Database not assigned");
  if (!fTransaction) throw EIBClientError("Transaction not assigned");
  fDatabase->CheckActive();
  fTransaction->CheckInTransaction();
  if (fSQL.find_first_not_of(" \t\r\n") == std::string::npos) throw EIBClientError("Empty query");
  std::vector<std::string> names;
  fSentLiterals.clear();
  fProcessedSQL = IBStatementBytes(IBPreprocessSQL(fSQL, names, &fPreprocessedPlaces), fDatabase->TextCharSet(),
                                   fDatabase->CharSet() == IBCharSetNone, fDatabase->SQLDialect(), &fSentLiterals,
                                   &fSentPlaces);
  const TIBClientLibrary& ib = IBClient();
  TIBCallGuard guard(fTransaction);
  ISC_STATUS_ARRAY status{};
  isc_stmt_handle handle = 0;
  ib.isc_dsql_allocate_statement(status, fDatabase->HandleAddress(), &handle);
  Check(status);
  fHandle = handle;
  try {
    auto out = std::make_unique<Sqlda>(1);
    unsigned short dialect = static_cast<unsigned short>(fDatabase->SQLDialect());
    ib.isc_dsql_prepare(status, fTransaction->HandleAddress(), &fHandle, 0, fProcessedSQL.c_str(), dialect, out->da());
    Check(status);
    fType = static_cast<TIBSQLTypes>(InfoInt(isc_info_sql_stmt_type));
    int columns = out->da()->sqld;
    if (columns > out->da()->sqln) {
      out = std::make_unique<Sqlda>(columns);
      ib.isc_dsql_describe(status, &fHandle, 1, out->da());
      Check(status);
    }
    out->AllocateBuffers();
    fColumns.clear();
    fBlobColumns.clear();
    for (int i = 0; i < columns; ++i) {
      fColumns.push_back(Describe(out->var(i), *fDatabase));
      if (fColumns.back().IsBlob()) fBlobColumns.push_back(static_cast<size_t>(i));
    }
    fOut = std::move(out);
    auto in = std::make_unique<Sqlda>(static_cast<int>(names.size()));
    ib.isc_dsql_describe_bind(status, &fHandle, 1, in->da());
    Check(status);
    if (in->da()->sqld > in->da()->sqln) {
      in = std::make_unique<Sqlda>(in->da()->sqld);
      ib.isc_dsql_describe_bind(status, &fHandle, 1, in->da());
      Check(status);
    }
    // The server counts the placeholders; a name list of another length would misbind.
    names.resize(static_cast<size_t>(in->da()->sqld));
    for (size_t k = 0; k < names.size(); ++k)
      if (names[k].empty()) names[k] = "PARAM_" + std::to_string(k + 1);
    in->AllocateBuffers();
    std::vector<TIBColumnDesc> descs;
    for (int i = 0; i < in->da()->sqld; ++i) descs.push_back(Describe(in->var(i), *fDatabase));
    fInDescribed.assign(in->da()->sqlvar, in->da()->sqlvar + in->da()->sqld);
    fIn = std::move(in);
    fParams.Reset(names, std::move(descs));
  } catch (...) {
    Unprepare();
    throw;
  }
}

void TIBStatement::Unprepare() {
  fCursorOpen = false;
  fHasRow = false;
  if (fHandle) {
    ISC_STATUS_ARRAY status{};
    IBClient().isc_dsql_free_statement(status, &fHandle, DSQL_drop);
    fHandle = 0;
  }
  fType = SQLUnknown;
  fColumns.clear();
  fBlobColumns.clear();
  fOut.reset();
  fIn.reset();
  fInDescribed.clear();
  fInTexts.clear();
  fBlobs.clear();
}

ISC_LONG TIBStatement::InfoInt(char item) {
  const TIBClientLibrary& ib = IBClient();
  ISC_STATUS_ARRAY status{};
  char answer[16] = {};
  ib.isc_dsql_sql_info(status, &fHandle, 1, &item, sizeof answer, answer);
  Check(status);
  if (answer[0] != item) return 0;
  short len = static_cast<short>(ib.isc_vax_integer(answer + 1, 2));
  return ib.isc_vax_integer(answer + 3, len);
}

std::string TIBStatement::Plan() {
  CheckPrepared();
  switch (fType) {
    case SQLSelect:
    case SQLUpdate:
    case SQLDelete:
    case SQLSelectForUpdate:
    case SQLInsert:
    case SQLExecProcedure: break;  // INSERT…SELECT, MERGE, RETURNING have plans too
    default: return {};
  }
  const TIBClientLibrary& ib = IBClient();
  TIBCallGuard guard(fTransaction);
  std::vector<char> buffer(16385, '\0');
  char item = isc_info_sql_get_plan;
  ISC_STATUS_ARRAY status{};
  ib.isc_dsql_sql_info(status, &fHandle, 1, &item, static_cast<short>(buffer.size()), buffer.data());
  Check(status);
  if (buffer[0] != isc_info_sql_get_plan) throw EIBPlanError("Unable to retrieve the PLAN of the statement");
  size_t len = static_cast<unsigned short>(ib.isc_vax_integer(buffer.data() + 1, 2));
  len = std::min(len, buffer.size() - 3);
  std::string plan = fDatabase->DecodeServerText(std::string_view(buffer.data() + 3, len));
  size_t b = plan.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = plan.find_last_not_of(" \t\r\n");
  return plan.substr(b, e - b + 1);
}

void TIBStatement::BindParams() {
  fInTexts.assign(static_cast<size_t>(fIn->da()->sqld), std::string());
  fInBlobs.resize(static_cast<size_t>(fIn->da()->sqld));
  for (int i = 0; i < fIn->da()->sqld; ++i) {
    XSQLVAR& v = fIn->var(i);
    v = fInDescribed[static_cast<size_t>(i)];  // each run starts from the described type and buffer
    TIBParams::Slot& s = fParams.fSlots[fParams.fParams[static_cast<size_t>(i)]->fSlot];
    short declared = static_cast<short>(v.sqltype & ~1);
    short& indicator = fIn->nulls[static_cast<size_t>(i)];
    indicator = 0;
    v.sqltype = static_cast<ISC_SHORT>(declared | 1);
    // Texts of numbers, truth values, dates and times go converted in the parameter's own type
    // (they were checked when set); other values go as text or as a number, and the server
    // converts them.
    switch (s.kind) {
      case TIBParams::Kind::Null: indicator = -1; break;
      case TIBParams::Kind::Text: {
        const TIBColumnDesc& d = fParams.fDescs[static_cast<size_t>(i)];
        if (EncodeParamText(d, s.text, v.sqldata)) break;
        // A text for a text or a text blob goes in that one's character set, a text of no set
        // as the statement's own text goes; OCTETS and binary blobs take the bytes the text
        // shows. Other types take it as text of no set.
        int charSet = d.TextCharSet();
        std::string& bytes = fInTexts[static_cast<size_t>(i)];
        bytes = charSet == IBCharSetOctets ? IBOctetsOfText(s.text) : IBEncodeText(charSet, s.text);
        if (declared == SQL_BLOB || bytes.size() > 32767) {
          // A blob is written as one, whatever its length; so is a text too long to go as text
          // in one piece: the server reads it and refuses what does not fit, nothing is cut.
          if (declared != SQL_BLOB) {
            v.sqlsubtype = charSet == IBCharSetOctets ? 0 : 1;
            v.sqlscale = static_cast<ISC_SHORT>(charSet);
          }
          fInBlobs[static_cast<size_t>(i)] = WriteBlob(bytes);
          v.sqltype = SQL_BLOB | 1;
          v.sqllen = sizeof(ISC_QUAD);
          v.sqldata = reinterpret_cast<char*>(&fInBlobs[static_cast<size_t>(i)]);
          break;
        }
        v.sqltype = SQL_TEXT | 1;
        if (!d.IsText()) v.sqlsubtype = static_cast<ISC_SHORT>(charSet);
        v.sqlscale = 0;
        v.sqllen = static_cast<ISC_SHORT>(bytes.size());
        v.sqldata = bytes.data();
        break;
      }
      case TIBParams::Kind::Int64:
        v.sqltype = SQL_INT64 | 1;
        v.sqlscale = 0;
        v.sqllen = sizeof(std::int64_t);
        v.sqldata = reinterpret_cast<char*>(&s.i);
        break;
      case TIBParams::Kind::Double:
        v.sqltype = SQL_DOUBLE | 1;
        v.sqlscale = 0;
        v.sqllen = sizeof(double);
        v.sqldata = reinterpret_cast<char*>(&s.d);
        break;
    }
    v.sqlind = &indicator;
  }
}

void TIBStatement::ExecQuery() {
  CheckPrepared();
  Close();
  fTransaction->CheckInTransaction();
  const TIBClientLibrary& ib = IBClient();
  TIBCallGuard guard(fTransaction);
  BindParams();
  ISC_STATUS_ARRAY status{};
  XSQLDA* in = fIn->da()->sqld > 0 ? fIn->da() : nullptr;
  if (fType == SQLSelect || fType == SQLSelectForUpdate) {
    ib.isc_dsql_execute(status, fTransaction->HandleAddress(), &fHandle, 1, in);
    Check(status);
    fCursorOpen = true;
  } else {
    XSQLDA* out = fOut->da()->sqld > 0 ? fOut->da() : nullptr;
    ib.isc_dsql_execute2(status, fTransaction->HandleAddress(), &fHandle, 1, in, out);
    Check(status);
    if (out) AfterRowFetched();
  }
}

bool TIBStatement::FetchNext() {
  if (!fCursorOpen) return false;
  TIBCallGuard guard(fTransaction);
  ISC_STATUS_ARRAY status{};
  ISC_STATUS rc = IBClient().isc_dsql_fetch(status, &fHandle, 1, fOut->da());
  if (rc == 100) {
    fHasRow = false;
    return false;
  }
  Check(status);
  AfterRowFetched();
  return true;
}

void TIBStatement::AfterRowFetched() {
  fHasRow = true;
  // Only blob columns hold anything here: the others are read from the row's own buffers.
  if (fBlobColumns.empty()) return;
  fBlobs.resize(fColumns.size());
  for (size_t i : fBlobColumns) {
    if (fOut->nulls[i] >= 0)
      fBlobs[i] = ReadBlob(Load<ISC_QUAD>(fOut->var(static_cast<int>(i)).sqldata));
    else
      fBlobs[i].clear();
  }
}

ISC_QUAD TIBStatement::WriteBlob(std::string_view content) {
  const TIBClientLibrary& ib = IBClient();
  ISC_STATUS_ARRAY status{};
  isc_blob_handle blob = 0;
  ISC_QUAD id{};
  ib.isc_create_blob2(status, fDatabase->HandleAddress(), fTransaction->HandleAddress(), &blob, &id, 0, nullptr);
  Check(status);
  for (size_t at = 0; at < content.size();) {
    unsigned short part = static_cast<unsigned short>(std::min<size_t>(content.size() - at, 32768));
    ib.isc_put_segment(status, &blob, part, content.data() + at);
    if (IBStatusFailed(status)) {
      ISC_STATUS_ARRAY ignored{};
      ib.isc_close_blob(ignored, &blob);
      Check(status);
    }
    at += part;
  }
  ib.isc_close_blob(status, &blob);
  Check(status);
  return id;
}

std::string TIBStatement::ReadBlob(const ISC_QUAD& id) {
  const TIBClientLibrary& ib = IBClient();
  ISC_STATUS_ARRAY status{};
  isc_blob_handle blob = 0;
  ISC_QUAD quad = id;
  ib.isc_open_blob2(status, fDatabase->HandleAddress(), fTransaction->HandleAddress(), &blob, &quad, 0, nullptr);
  Check(status);
  std::string content;
  char buffer[32768];
  for (;;) {
    unsigned short got = 0;
    ISC_STATUS rc = ib.isc_get_segment(status, &blob, &got, sizeof buffer, buffer);
    if (rc == 0 || rc == isc_segment) {
      content.append(buffer, got);
      continue;
    }
    if (rc == isc_segstr_eof) break;
    ISC_STATUS_ARRAY ignored{};
    ib.isc_close_blob(ignored, &blob);
    Check(status);
  }
  ib.isc_close_blob(status, &blob);
  return content;
}

void TIBStatement::Close() {
  fHasRow = false;
  if (!fCursorOpen) return;
  fCursorOpen = false;
  ISC_STATUS_ARRAY status{};
  IBClient().isc_dsql_free_statement(status, &fHandle, DSQL_close);
}

int TIBStatement::RowsAffected() {
  // UPDATE OR INSERT and MERGE are typed as inserts but also update and delete: every statement
  // that changes rows counts all three kinds (a plain one has only its own kind).
  if (fType != SQLInsert && fType != SQLUpdate && fType != SQLDelete) return -1;
  CheckPrepared();
  const TIBClientLibrary& ib = IBClient();
  char item = isc_info_sql_records;
  char answer[128] = {};
  ISC_STATUS_ARRAY status{};
  ib.isc_dsql_sql_info(status, &fHandle, 1, &item, sizeof answer, answer);
  Check(status);
  if (answer[0] != isc_info_sql_records) return -1;
  int total = static_cast<int>(ib.isc_vax_integer(answer + 1, 2));
  const char* p = answer + 3;
  const char* end = answer + std::min<int>(3 + total, sizeof answer);
  std::int64_t rows = 0;
  while (p + 3 <= end && *p != isc_info_end) {
    int code = static_cast<unsigned char>(*p);
    int len = static_cast<int>(ib.isc_vax_integer(p + 1, 2));
    if (p + 3 + len > end) break;
    if (code == isc_info_req_insert_count || code == isc_info_req_update_count || code == isc_info_req_delete_count)
      rows += ib.isc_vax_integer(p + 3, static_cast<short>(len));
    p += 3 + len;
  }
  return static_cast<int>(std::min<std::int64_t>(rows, INT_MAX));
}

int TIBStatement::FieldIndex(const std::string& name) const {
  for (size_t i = 0; i < fColumns.size(); ++i)
    if (SameText(fColumns[i].Name, name)) return static_cast<int>(i);
  return -1;
}

void TIBStatement::OutputBuffer(int i, const char*& data, const short*& indicator) const {
  CheckPrepared();
  (void)fColumns.at(static_cast<size_t>(i));  // out of range throws, as Value does
  const XSQLVAR& v = fOut->var(i);
  data = v.sqldata;
  indicator = &fOut->nulls[static_cast<size_t>(i)];
}

TIBValue TIBStatement::Value(int i) const {
  if (!fHasRow) throw EIBClientError("No current record");
  const TIBColumnDesc& d = fColumns.at(static_cast<size_t>(i));
  XSQLVAR& v = fOut->var(i);
  bool isNull = fOut->nulls[static_cast<size_t>(i)] < 0;
  if (d.IsBlob()) {
    const std::string& b = fBlobs[static_cast<size_t>(i)];
    return TIBValue(&d, b.data(), b.size(), isNull);
  }
  if (d.SQLType == SQL_VARYING) {
    unsigned short len = Load<unsigned short>(v.sqldata);
    return TIBValue(&d, v.sqldata + 2, len, isNull);
  }
  return TIBValue(&d, v.sqldata, static_cast<size_t>(v.sqllen), isNull);
}

void TIBStatement::DatabaseClosing(bool force) {
  if (force) {
    // The handles die with the attachment; no server call on a broken connection.
    fHandle = 0;
  }
  Unprepare();
}

void TIBStatement::ForgetLink(const TComponent* gone) {
  if (!gone) return;
  if (gone == fTransaction) {
    fCursorOpen = false;
    fHasRow = false;
    fTransaction = nullptr;
  }
  if (gone == fDatabase) {
    fHandle = 0;
    Unprepare();
    fDatabase = nullptr;
  }
}

// Keeps free notification on the statement's database and transaction in step with its links.
void IBLinkComponent(TComponent* self, TComponent* oldLink, TComponent* newLink) {
  if (oldLink == newLink) return;
  if (oldLink) oldLink->RemoveFreeNotification(self);
  if (newLink) newLink->FreeNotification(self);
}

// ---- TIBSQL ----

void TIBSQL::SetDatabase(TIBDatabase* d) {
  TIBDatabase* old = Database();
  fStatement.SetDatabase(d);
  IBLinkComponent(this, old, d);
}

void TIBSQL::SetTransaction(TIBTransaction* t) {
  TIBTransaction* old = Transaction();
  fStatement.SetTransaction(t);
  fEof = true;
  IBLinkComponent(this, old, t);
}

void TIBSQL::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove) fStatement.ForgetLink(AComponent);
}

void TIBSQL::ExecQuery() {
  Prepare();
  fStatement.ExecQuery();
  fEof = true;
  if (fStatement.Open()) fEof = !fStatement.FetchNext();
}

void TIBSQL::Next() {
  if (!fEof) fEof = !fStatement.FetchNext();
}

TIBSQLField TIBSQL::FieldByName(const std::string& name) const {
  int i = fStatement.FieldIndex(name);
  if (i < 0) throw EIBClientError("Field \"" + name + "\" not found");
  return fStatement.Value(i);
}
