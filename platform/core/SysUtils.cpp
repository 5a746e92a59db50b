/*
 * Turns numbers, currency amounts and strings into text and back, and adds string, file name, file
 * and command line helpers. Parsing goes through two local checkers, one for integers and one for
 * floats; the Try functions build on them and report failure by returning false, while their
 * siblings throw EConvertError or give a default. Float and currency output meets in a decimal
 * digit form, so that rounding works on decimal digits and currency needs no double for its plain
 * text. Overloads without a settings argument read the global FormatSettings, and the collation
 * cache watches its locale name.
 */
#include "platform/core/SysUtils.h"
#include "platform/core/CurrencyFormat.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/core/NumberText.h"
#include "platform/core/Utf8.h"

namespace {

// The cast keeps the bytes of multi-byte UTF-8 characters (0x80 and up) from counting as blanks
// where char is signed; control characters do count.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

QString ToQ(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string FromQ(const QString& s) {
  QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

[[noreturn]] void ThrowInvalidInteger(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid integer value");
}
[[noreturn]] void ThrowInvalidFloat(const std::string& text) {
  throw EConvertError("'" + text + "' is not a valid floating point value");
}

// Parses [sign] digits | [sign] ($|0x) hexdigits into a magnitude and a sign.
bool ParseInteger(std::string_view s, bool& negative, std::uint64_t& magnitude) {
  // Only the magnitude is range-checked here, against 64 unsigned bits; each caller applies its
  // own limits for the sign. Both "-$10" and "-0x10" give negative with magnitude 16.
  s = TrimView(s);
  negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    // The prefix must go first, because from_chars does not accept "0x" itself even in base 16.
    s.remove_prefix(2);
  }
  // Catches blank text as well as a lone sign or a lone prefix such as "$".
  if (s.empty()) return false;
  auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  // Both tests are needed: ec reports missing digits and overflow, while ptr short of the end
  // reveals trailing characters, as in "12a". A second sign fails too, since from_chars into an
  // unsigned type takes none.
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Checks [blanks][sign]digits[sep digits][(e|E)[sign]digits][blanks] and gives it with '.'.
bool NormalizeFloatText(std::string_view s, std::string_view decimalSeparator, std::string& out) {
  // On success the text holds nothing but an optional minus, digits, '.' and an exponent, so
  // callers can give it to strtod_l or scan it without further checks. On failure out may hold a
  // partial text and must not be used. Thousand separators are refused.
  s = TrimView(s);
  out.clear();
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    if (s[i] == '-') out += '-';
    ++i;
  }
  int mantissaDigits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') out += s[i++], ++mantissaDigits;
  // The separator is a string and may be longer than one byte, so it is compared and skipped by
  // its own length.
  if (!decimalSeparator.empty() && s.substr(i, decimalSeparator.size()) == decimalSeparator) {
    out += '.';
    i += decimalSeparator.size();
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') out += s[i++], ++mantissaDigits;
  }
  // Digits may be missing on one side of the separator but not on both: ".5" and "5." pass, "."
  // does not.
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    out += 'e';
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) out += s[i++];
    int expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') out += s[i++], ++expDigits;
    // An "e" without digits is refused here, because strtod_l would quietly stop before it and
    // read "1e" as 1.
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

std::string SpecialFloatText(double value) {
  // NaN has to be tested first: its comparison with 0 is false, so it would otherwise be shown as
  // "INF".
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

// ---- Currency ----------------------------------------------------------------------------

bool Currency::TryFromDouble(double value, Currency& result) {
  // Through the shortest text that reads back as the same double, so that a value shown as
  // 0.00015 is a tie (and goes to the even 0.0002) rather than the binary 0.000149999...
  if (!std::isfinite(value)) return false;
  // This exit also keeps tiny values away from the buffer below. In fixed notation 1e-300 needs
  // about three hundred characters, so it would be reported as a failure instead of becoming zero.
  if (std::fabs(value) < 1e-5) {  // below half of the last decimal
    result = Currency();
    return true;
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // After the exit above, only a huge magnitude can fail to fit in 64 characters, and that lies
  // far beyond the currency range of about 9.2e14.
  if (res.ec != std::errc()) return false;
  // to_chars writes '.' whatever the locale, so the text is read with settings of its own rather
  // than with the global ones, whose separator can change.
  static const TFormatSettings cSettings;
  return TryStrToCurr(std::string(buf, res.ptr), result, cSettings);
}

Currency Currency::FromDouble(double value) {
  Currency c;
  if (!TryFromDouble(value, c)) throw EConvertError("Floating point value out of currency range");
  return c;
}

// ---- Rounding ----------------------------------------------------------------------------

bool TryRound(double value, std::int64_t& result) {
  double r = std::nearbyint(value);  // the default mode rounds halves to even
  // The upper bound is 2^63 and is excluded, because INT64_MAX itself has no exact double. The
  // condition is written as a negated range so that NaN, which fails both comparisons, is refused
  // too.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return false;
  result = static_cast<std::int64_t>(r);
  return true;
}

// Cuts towards zero, so -2.7 gives -2 and not -3.
double Int(double value) { return std::trunc(value); }

// ---- 80-bit extended ----------------------------------------------------------------------

TExtended80 DoubleToExtended80(double value) {
  // The extended format stores the leading 1 of the mantissa explicitly in bit 63, where a double
  // only implies it. The 52 fraction bits therefore move up by 11 and the exponent is rebiased
  // from 1023 to 16383: 1.0 becomes exponent 16383 with mantissa 2^63. Each double fits exactly,
  // so nothing is rounded.
  std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  std::uint16_t sign = (bits >> 63) ? 0x8000 : 0;
  int exp = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t frac = bits & ((std::uint64_t(1) << 52) - 1);
  std::uint64_t mant = 0;
  std::uint16_t exp15 = 0;
  if (exp == 0x7FF) {
    exp15 = 0x7FFF;
    // The fraction is carried along, so infinity (fraction 0) and the different NaN payloads stay
    // distinct.
    mant = (std::uint64_t(1) << 63) | (frac << 11);
  } else if (exp == 0) {
    if (frac != 0) {  // a denormal double is a normal extended
      // A denormal is frac x 2^-1074. Moving its highest set bit to bit 63 normalises it, and that
      // bit's weight gives the exponent: for frac = 1, top is 0 and exp15 is -1074 + 16383 =
      // 15309. Zero skips this block and keeps mantissa and exponent 0.
      int top = 63 - std::countl_zero(frac);
      mant = frac << (63 - top);
      exp15 = static_cast<std::uint16_t>(top - 1074 + 16383);
    }
  } else {
    mant = (std::uint64_t(1) << 63) | (frac << 11);
    exp15 = static_cast<std::uint16_t>(exp - 1023 + 16383);
  }
  exp15 |= sign;
  TExtended80 out{};
  // Bytes are stored lowest first by shifting, so the layout does not depend on the machine's byte
  // order.
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(mant >> (8 * i));
  out[8] = static_cast<std::uint8_t>(exp15);
  out[9] = static_cast<std::uint8_t>(exp15 >> 8);
  return out;
}

double Extended80ToDouble(const TExtended80& b) {
  std::uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= std::uint64_t(b[static_cast<std::size_t>(i)]) << (8 * i);
  int exp15 = b[8] | (b[9] << 8);
  std::uint64_t sign = (exp15 & 0x8000) ? (std::uint64_t(1) << 63) : 0;
  exp15 &= 0x7FFF;
  const std::uint64_t infBits = std::uint64_t(0x7FF) << 52;
  if (exp15 == 0x7FFF) {
    // Shifting left by one drops the integer bit, and shifting right by 12 leaves the top 52
    // fraction bits in a double's position.
    std::uint64_t payload = (mant << 1) >> 12;  // the 52 bits under the integer bit
    if ((mant << 1) == 0) return std::bit_cast<double>(sign | infBits);
    // Setting bit 51 keeps a NaN a NaN even when its only payload bits were among the 11 cut off;
    // with a zero fraction the result would read as infinity.
    return std::bit_cast<double>(sign | infBits | (std::uint64_t(1) << 51) | payload);
  }
  if (mant == 0) return std::bit_cast<double>(sign);
  // A stored exponent of 0 has the same scale as 1, as is usual for denormals.
  int e = (exp15 == 0 ? 1 : exp15) - 16383;  // value = mant x 2^(e - 63)
  // Mantissas without their integer bit are normalised here, so the steps below can rely on bit 63
  // being set and on e being the true exponent of the value.
  int lead = std::countl_zero(mant);
  mant <<= lead;
  e -= lead;
  if (e > 1023) return std::bit_cast<double>(sign | infBits);
  // Keep 53 bits for a normal double, fewer for a denormal one; round the rest to even.
  int shift = e >= -1022 ? 11 : 11 + (-1022 - e);
  std::uint64_t kept;
  // From 65 on the value is less than half of the smallest denormal, so it rounds to zero. A shift
  // of exactly 64 can still round up to that denormal and takes the other branch.
  if (shift >= 65) {
    kept = 0;
  } else {
    // 128 bits are needed because the shift can reach 64, which is undefined for a 64-bit operand.
    unsigned __int128 wide = static_cast<unsigned __int128>(mant);
    kept = static_cast<std::uint64_t>(wide >> shift);
    unsigned __int128 rest = wide & ((static_cast<unsigned __int128>(1) << shift) - 1);
    unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (rest > half || (rest == half && (kept & 1))) ++kept;
  }
  if (e >= -1022) {
    // Rounding up 53 one-bits carries into a 54th. Halving restores the width and the exponent
    // takes the step, which may in turn push the value to infinity.
    if (kept == (std::uint64_t(1) << 53)) {
      kept >>= 1;
      ++e;
      if (e > 1023) return std::bit_cast<double>(sign | infBits);
    }
    std::uint64_t bits = sign | (std::uint64_t(e + 1023) << 52) | (kept & ((std::uint64_t(1) << 52) - 1));
    return std::bit_cast<double>(bits);
  }
  return std::bit_cast<double>(sign | kept);  // a carry into bit 52 gives the smallest normal
}

// ---- Integers ----------------------------------------------------------------------------

std::string IntToStr(std::int64_t value) { return std::to_string(value); }
std::string UIntToStr(std::uint64_t value) { return std::to_string(value); }

std::string IntToHex(std::int64_t value, int digits) {
  static const char hex[] = "0123456789ABCDEF";
  // Negative values appear as 64-bit two's complement, so -1 gives sixteen F. The digits argument
  // is a minimum width: 255 with 4 gives "00FF", and longer numbers are not cut.
  std::uint64_t u = static_cast<std::uint64_t>(value);
  std::string out;
  // The body runs at least once, so zero yields "0" rather than an empty text.
  do {
    out.insert(out.begin(), hex[u & 15]);
    u >>= 4;
  } while (u != 0);
  if (static_cast<int>(out.size()) < digits) out.insert(0, static_cast<std::size_t>(digits) - out.size(), '0');
  return out;
}

bool TryStrToInt64(const std::string& text, std::int64_t& result) {
  bool negative = false;
  std::uint64_t m = 0;
  if (!ParseInteger(text, negative, m)) return false;
  if (negative) {
    // The negative side reaches one further than the positive one. For a magnitude of 2^63 the
    // unsigned subtraction below wraps to the bit pattern of INT64_MIN, without negating a signed
    // value that has no positive counterpart.
    if (m > std::uint64_t(1) << 63) return false;
    result = static_cast<std::int64_t>(0 - m);
  } else {
    if (m > static_cast<std::uint64_t>(INT64_MAX)) return false;
    result = static_cast<std::int64_t>(m);
  }
  return true;
}

bool TryStrToUInt64(const std::string& text, std::uint64_t& result) {
  bool negative = false;
  std::uint64_t m = 0;
  // A minus is tolerated on zero only, so "-0" reads as 0 and "-1" fails.
  if (!ParseInteger(text, negative, m) || (negative && m != 0)) return false;
  result = m;
  return true;
}

bool TryStrToInt(const std::string& text, int& result) {
  std::int64_t v = 0;
  // The range test applies to hexadecimal text as well: "$FFFFFFFF" is 4294967295 and is refused,
  // not read as -1.
  if (!TryStrToInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  result = static_cast<int>(v);
  return true;
}

int StrToInt(const std::string& text) {
  int v = 0;
  if (!TryStrToInt(text, v)) ThrowInvalidInteger(text);
  return v;
}

int StrToIntDef(const std::string& text, int defaultValue) {
  int v = 0;
  return TryStrToInt(text, v) ? v : defaultValue;
}

std::int64_t StrToInt64(const std::string& text) {
  std::int64_t v = 0;
  if (!TryStrToInt64(text, v)) ThrowInvalidInteger(text);
  return v;
}

std::int64_t StrToInt64Def(const std::string& text, std::int64_t defaultValue) {
  std::int64_t v = 0;
  return TryStrToInt64(text, v) ? v : defaultValue;
}

// ---- Floats ------------------------------------------------------------------------------

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings); }

std::string FloatToStr(double value, const TFormatSettings& settings) {
  // Fifteen significant digits hide the binary tail of a double: the sum of 0.1 and 0.2 rounds to
  // 0.3 instead of showing 0.30000000000000004.
  return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(value, format, precision, digits, FormatSettings);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& settings) {
  if (!std::isfinite(value)) return SpecialFloatText(value);
  // DoubleToDecimal is asked for 18 digits below, so a higher precision would have nothing more to
  // show.
  precision = std::clamp(precision, 1, 18);
  // 18 digits first, then rounding halves away from zero on the decimal digits.
  TDecimalText d = DoubleToDecimal(value, 18);
  return FormatDecimal(d, format, precision, digits, settings);
}

bool TryStrToFloat(const std::string& text, double& result, const TFormatSettings& settings) {
  std::string normal;
  // This check also keeps out forms that strtod_l would accept on its own, such as "inf", "nan"
  // and hexadecimal floats, and it makes the end pointer unnecessary.
  if (!NormalizeFloatText(text, settings.DecimalSeparator, normal)) return false;
  // The "C" locale, whatever the process locale says about LC_NUMERIC; an underflow gives the
  // nearest denormal or zero, an overflow is not a value.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  double v = strtod_l(normal.c_str(), nullptr, cLocale);
  // strtod_l returns an infinity for text such as "1e400"; result then keeps its former value.
  if (!std::isfinite(v)) return false;
  result = v;
  return true;
}

bool TryStrToFloat(const std::string& text, double& result) { return TryStrToFloat(text, result, FormatSettings); }

double StrToFloat(const std::string& text) {
  double v = 0;
  if (!TryStrToFloat(text, v)) ThrowInvalidFloat(text);
  return v;
}

double StrToFloatDef(const std::string& text, double defaultValue) {
  double v = 0;
  return TryStrToFloat(text, v) ? v : defaultValue;
}

namespace {

// One section of a float format, parsed.
struct FloatSection {
  // The raw section with quotes and backslashes still in it, because RenderSection walks it a
  // second time to place the literals.
  std::string text;
  bool hasDigits = false;
  bool thousands = false;
  bool scientific = false;
  // Counts both '0' and '#' before the point; RenderSection aligns the digits on this number.
  int intPlaceholders = 0;
  // In "#,##0" this is 1 and in "0##" it is 3, as a '#' after the first '0' also forces its digit.
  int minInt = 0;  // '0' placeholders from the first '0' to the point
  // The position of the last '0' after the point, so "0.0#0#" has minFrac 3 and maxFrac 4.
  int minFrac = 0;
  int maxFrac = 0;
};

std::vector<std::string> SplitSections(const std::string& format) {
  // Returns one to three sections. A ';' inside quotes or after a backslash belongs to the text,
  // and quotes and backslashes are copied along so that the later passes see the same literals.
  std::vector<std::string> sections(1);
  char quote = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\\' && i + 1 < format.size()) {
      // The backslash is added here and the character after it by the common line at the end of
      // the loop, so an escaped quote does not open a quotation.
      sections.back() += c;
      c = format[++i];
    } else if (c == ';') {
      if (sections.size() < 3) {
        sections.emplace_back();
        continue;
      }
      // A third ';' ends the format, and whatever follows it is ignored.
      break;
    }
    sections.back() += c;
  }
  return sections;
}

bool IsExponentAt(const std::string& f, std::size_t i) {
  // The letter counts as an exponent only with a sign right after it; any other E is a literal.
  // The caller must pass an index inside the string.
  return (f[i] == 'E' || f[i] == 'e') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-');
}

FloatSection ParseSection(const std::string& f) {
  FloatSection s;
  // Gathers the counts before anything is printed, because aligning the integer digits needs the
  // total number of placeholders in advance.
  s.text = f;
  bool afterPoint = false;
  bool sawZero = false;
  char quote = 0;
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\\') {
      ++i;
    } else if (IsExponentAt(f, i)) {
      s.scientific = true;
      // Stops here so that the zeros of "E+00" are not counted as fraction placeholders.
      break;
    } else if (c == '0' || c == '#') {
      s.hasDigits = true;
      if (afterPoint) {
        ++s.maxFrac;
        // Takes the current count rather than adding one, so that a '0' also makes the '#' places
        // before it mandatory.
        if (c == '0') s.minFrac = s.maxFrac;
      } else {
        ++s.intPlaceholders;
        if (c == '0') sawZero = true;
        if (sawZero) ++s.minInt;
      }
    } else if (c == '.') {
      afterPoint = true;
    } else if (c == ',') {
      if (!afterPoint) s.thousands = true;
    }
  }
  return s;
}

// Magnitude: the absolute value's digits.
std::string RenderSection(const FloatSection& sec, const TDecimalText& magnitude, bool showMinus,
                          const TFormatSettings& st, bool generalDigits = false) {
  // Works in two steps: the digits are first rounded and cut into integer and fraction strings,
  // then the section is walked and each placeholder takes its share. In TDecimalText the first
  // Exponent digits stand before the point, and an Exponent of zero or less means that the value
  // is below 1.
  const std::string& f = sec.text;
  if (generalDigits && !sec.scientific && sec.hasDigits) {
    // The number once, where its placeholders begin; the section's own texts stay around it.
    TDecimalText d = magnitude;
    // The sign is written separately at the start of the result, so the number placed in the
    // middle must not bring its own.
    d.Negative = false;
    const std::string number = FormatDecimal(d, ffGeneral, 15, 0, st);
    std::string out = showMinus && !d.IsZero() ? "-" : "";
    bool placed = false;
    char quote = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const char c = f[i];
      if (quote) {
        if (c == quote)
          quote = 0;
        else
          out += c;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '\\' && i + 1 < f.size()) {
        out += f[++i];
      } else if (c == '0' || c == '#' || c == '.' || c == ',') {
        // The first placeholder, point or comma takes the whole number and the later ones vanish,
        // while literals stay where they are.
        if (!placed) out += number;
        placed = true;
      } else {
        out += c;
      }
    }
    return out;
  }
  std::string intDigits, fracDigits;
  int exponent = 0;
  if (sec.scientific) {
    // The significant digits are those the mantissa can show, limited to 18. For 12345 and
    // "0.00E+00" that is 1 + 2 = 3, leaving "123", an exponent of 5 - 1 = 4, and the text
    // "1.23E+04".
    int sig = std::clamp(std::max(sec.intPlaceholders, 1) + sec.maxFrac, 1, 18);
    TDecimalText d = magnitude;
    RoundDecimalDigits(d, sig);
    int intCount = std::max(sec.intPlaceholders, 1);
    // Read after the rounding, since a carry such as 9.99 to 10.0 can move the point. Zero has no
    // meaningful exponent and shows 0.
    exponent = d.IsZero() ? 0 : d.Exponent - intCount;
    // Placeholders beyond the significant digits show zeros.
    std::string all = d.Digits;
    all.resize(static_cast<std::size_t>(sig), '0');
    all.resize(static_cast<std::size_t>(std::max(sig, intCount + sec.maxFrac)), '0');
    intDigits = all.substr(0, static_cast<std::size_t>(intCount));
    fracDigits = all.substr(static_cast<std::size_t>(intCount));
  } else {
    TDecimalText d = magnitude;
    // Rounding comes before the split, so a carry out of the fraction reaches the integer digits.
    RoundDecimalAt(d, sec.maxFrac);
    // An Exponent larger than the stored digits means trailing zeros, which are filled in here. A
    // value below 1 leaves intDigits empty, so "#.##" shows 0.5 without a leading zero.
    for (int i = 0; i < d.Exponent; ++i)
      intDigits += i < static_cast<int>(d.Digits.size()) ? d.Digits[static_cast<std::size_t>(i)] : '0';
    for (int i = 0; i < sec.maxFrac; ++i) {
      // A negative index stands for a zero between the point and the first digit: 0.05 has digit
      // "5" and Exponent -1, which gives '0' and then '5'.
      int idx = d.Exponent + i;
      fracDigits +=
          (idx >= 0 && idx < static_cast<int>(d.Digits.size())) ? d.Digits[static_cast<std::size_t>(idx)] : '0';
    }
  }
  if (static_cast<int>(intDigits.size()) < sec.minInt)
    intDigits.insert(0, static_cast<std::size_t>(sec.minInt) - intDigits.size(), '0');
  // Drops zeros that only '#' places would show: 1.5 with "0.0##" goes from "500" to "5".
  while (static_cast<int>(fracDigits.size()) > sec.minFrac && !fracDigits.empty() && fracDigits.back() == '0')
    fracDigits.pop_back();
  if (showMinus && intDigits.find_first_not_of('0') == std::string::npos &&
      fracDigits.find_first_not_of('0') == std::string::npos && (exponent == 0 || true))
    showMinus = false;  // a value that shows as zero has no sign

  std::string out = showMinus ? "-" : "";
  int intTotal = static_cast<int>(intDigits.size());
  int intSeen = 0;
  std::size_t fracPos = 0;
  bool afterPoint = false;
  char quote = 0;
  auto emitIntDigit = [&](int index) {
    if (index < 0 || index >= intTotal) return;
    out += intDigits[static_cast<std::size_t>(index)];
    // The separator follows a digit according to how many digits remain to its right, so grouping
    // does not depend on where the commas stand in the format.
    int remaining = intTotal - 1 - index;
    if (sec.thousands && IsGroupBoundary(remaining, st) && !sec.scientific) out += st.ThousandSeparator;
  };
  for (std::size_t i = 0; i < f.size(); ++i) {
    char c = f[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\\' && i + 1 < f.size()) {
      out += f[++i];
    } else if (IsExponentAt(f, i)) {
      char sign = f[i + 1];
      // Steps over the letter and its sign; after the placeholders are counted, i moves back by
      // one because the loop increments it again.
      i += 2;
      // The exponent's placeholders: each "0" is a digit always shown, a "#" one shown when needed.
      int minExp = 0;
      while (i < f.size() && (f[i] == '0' || f[i] == '#')) minExp += f[i++] == '0' ? 1 : 0;
      --i;
      out += c;
      // "E+" shows a sign for either direction, whereas "E-" shows one only for negative
      // exponents.
      if (exponent < 0)
        out += '-';
      else if (sign == '+')
        out += '+';
      std::string e = std::to_string(std::abs(exponent));
      if (static_cast<int>(e.size()) < minExp) e.insert(0, static_cast<std::size_t>(minExp) - e.size(), '0');
      out += e;
    } else if ((c == '0' || c == '#') && !afterPoint) {
      // The placeholders are right-aligned on the digits; the first takes any surplus.
      int placeholdersLeft = sec.intPlaceholders - intSeen;
      // Digits are matched from the right so that literals between placeholders keep their place.
      // With "00-00", 12345 gives firstIndex 1: the first placeholder prints "12", the second "3",
      // and the result is "123-45". When there are fewer digits than placeholders the index is
      // negative and nothing is printed for that place.
      int firstIndex = intTotal - placeholdersLeft;
      if (intSeen == 0)
        for (int k = 0; k < firstIndex; ++k) emitIntDigit(k);
      if (firstIndex >= 0) emitIntDigit(firstIndex);
      ++intSeen;
    } else if ((c == '0' || c == '#') && afterPoint) {
      // Trailing zeros trimmed earlier leave fracDigits shorter than the placeholders, and the
      // surplus ones print nothing.
      if (fracPos < fracDigits.size()) out += fracDigits[fracPos];
      ++fracPos;
    } else if (c == '.') {
      if (!afterPoint) {
        afterPoint = true;
        // Without fraction digits the separator is dropped too, so 5 with "0.##" gives "5" and not
        // "5.".
        if (!fracDigits.empty()) out += st.DecimalSeparator;
      }
    } else if (c == ',') {
      // thousands flag, placed by the digits
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string FormatFloat(const std::string& format, double value) { return FormatFloat(format, value, FormatSettings); }

// The section of a float format for a value (its absolute digits and sign), rendered.
std::string FormatFloatSections(const std::string& format, const TDecimalText& magnitude, bool negative,
                                const TFormatSettings& st, bool generalDigits) {
  // The caller passes the magnitude and the sign apart, since each section decides for itself
  // whether a minus is shown. An empty second or third section counts as absent and falls back on
  // the first.
  std::vector<std::string> parts = SplitSections(format);
  FloatSection positive = ParseSection(parts[0]);
  // The zero section applies to values that show as zero in the positive section.
  if (parts.size() >= 3 && !parts[2].empty()) {
    // Rounding works on a copy, as the other sections still need the full digits. With "0.00;;nil"
    // the value 0.004 rounds to zero and shows "nil"; so does -0.004, because this test comes
    // before the one for the sign.
    TDecimalText d = magnitude;
    if (!positive.scientific) RoundDecimalAt(d, positive.maxFrac);
    if (d.IsZero()) return RenderSection(ParseSection(parts[2]), TDecimalText(), false, st);
  }
  if (negative && parts.size() >= 2 && !parts[1].empty())
    return RenderSection(ParseSection(parts[1]), magnitude, false, st, generalDigits);
  // A section without placeholders is plain text, and a minus in front of it would make no sense.
  if (!positive.hasDigits) return RenderSection(positive, magnitude, false, st);
  return RenderSection(positive, magnitude, negative, st, generalDigits);
}

std::string FormatFloat(const std::string& format, double value, const TFormatSettings& st) {
  if (!std::isfinite(value)) return SpecialFloatText(value);
  if (format.empty()) return FloatToStr(value, st);
  // Past 18 integer digits a double holds no digits to show: its general form instead of a
  // run of hundreds of made-up digits.
  const bool general = std::fabs(value) >= 1e18;
  return FormatFloatSections(format, DoubleToDecimal(std::fabs(value), general ? 15 : 18), value < 0, st, general);
}

// ---- Currency text -----------------------------------------------------------------------

namespace {

std::string CurrencyPlainText(Currency value) {
  // Val counts ten-thousandths. Negating in unsigned arithmetic gives the right magnitude even for
  // the lowest 64-bit value, whose positive counterpart does not fit in the signed type.
  std::uint64_t m = value.Val < 0 ? 0 - static_cast<std::uint64_t>(value.Val) : static_cast<std::uint64_t>(value.Val);
  std::string digits = std::to_string(m);
  // Five digits guarantee one before the point: a Val of 5 becomes "00005" and then "0.0005".
  if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
  std::string text =
      (value.Val < 0 ? "-" : "") + digits.substr(0, digits.size() - 4) + "." + digits.substr(digits.size() - 4);
  return text;
}

}  // namespace

std::string CurrToStr(Currency value) { return CurrToStr(value, FormatSettings); }

std::string CurrToStr(Currency value, const TFormatSettings& settings) {
  // The digits come from the integer text and not from a double, and 19 of them are enough for the
  // largest amount, 922337203685477.5807.
  return FormatDecimal(DecimalFromPlainText(CurrencyPlainText(value)), ffGeneral, 19, 0, settings);
}

std::string CurrToStrF(Currency value, TFloatFormat format, int digits) {
  return FormatDecimal(DecimalFromPlainText(CurrencyPlainText(value)), format, 19, digits, FormatSettings);
}

std::string FormatCurr(const std::string& format, Currency value) { return FormatCurr(format, value, FormatSettings); }

std::string FormatCurr(const std::string& format, Currency value, const TFormatSettings& settings) {
  if (format.empty()) return CurrToStr(value, settings);
  TDecimalText magnitude = DecimalFromPlainText(CurrencyPlainText(value));
  // FormatFloatSections expects absolute digits and takes the sign as a separate argument.
  magnitude.Negative = false;
  return FormatFloatSections(format, magnitude, value.Val < 0, settings);
}

bool TryStrToCurr(const std::string& text, Currency& result, const TFormatSettings& settings) {
  std::string normal;
  if (!NormalizeFloatText(text, settings.DecimalSeparator, normal)) return false;
  // Text with an exponent takes the way through a double. TryFromDouble calls back here with fixed
  // notation, which has no 'e', so the recursion ends after one round.
  if (normal.find('e') != std::string::npos) {
    double d = 0;
    if (!TryStrToFloat(text, d, settings)) return false;
    return Currency::TryFromDouble(d, result);
  }
  // Exact decimal: amount x 10000, the fifth decimal onwards rounded half to even.
  TDecimalText d = DecimalFromPlainText(normal);
  if (d.IsZero()) {
    result = Currency();
    return true;
  }
  // The number of digits up to the fourth decimal, which form the scaled integer. "12.34567" has
  // Exponent 2, so 6 digits are kept: "123456", with "7" left over, rounds up to 123457, which is
  // 12.3457.
  int keep = d.Exponent + 4;
  // INT64_MAX has 19 digits, so a longer integer is out of range whatever its digits are.
  if (keep > 19) return false;
  // The first significant digit lies beyond the fifth decimal, so the amount is below half a unit
  // and becomes zero. With keep equal to 0 the fifth decimal itself is significant and has to go
  // through the rounding below.
  if (keep < 0) {
    result = Currency();
    return true;
  }
  std::string digits = d.Digits;
  bool roundUp = false;
  if (static_cast<int>(digits.size()) > keep) {
    std::string rest = digits.substr(static_cast<std::size_t>(keep));
    digits.resize(static_cast<std::size_t>(keep));
    // A tie is a 5 followed by nothing but zeros. It goes up only after an odd digit: 0.00015
    // keeps "1" and becomes 0.0002, while 0.00005 keeps no digit, counts as even and becomes 0.
    bool exactHalf = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
    int lastDigit = digits.empty() ? 0 : digits.back() - '0';
    roundUp = rest[0] > '5' || (rest[0] == '5' && (!exactHalf || (lastDigit & 1)));
  } else {
    digits.append(static_cast<std::size_t>(keep) - digits.size(), '0');
  }
  // Nineteen digits plus a round-up stay well inside 128 bits, so the range can be checked once at
  // the end.
  unsigned __int128 v = 0;
  for (char c : digits) v = v * 10 + static_cast<unsigned>(c - '0');
  if (roundUp) ++v;
  // Negative amounts reach one unit further, down to the lowest 64-bit value.
  unsigned __int128 limit = static_cast<unsigned __int128>(INT64_MAX) + (d.Negative ? 1 : 0);
  if (v > limit) return false;
  result = Currency::FromRaw(d.Negative ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v))
                                        : static_cast<std::int64_t>(v));
  return true;
}

bool TryStrToCurr(const std::string& text, Currency& result) { return TryStrToCurr(text, result, FormatSettings); }

Currency StrToCurr(const std::string& text) {
  Currency c;
  if (!TryStrToCurr(text, c)) ThrowInvalidFloat(text);
  return c;
}

Currency StrToCurrDef(const std::string& text, Currency defaultValue) {
  Currency c;
  return TryStrToCurr(text, c) ? c : defaultValue;
}

// ---- Format ------------------------------------------------------------------------------

std::string Format(const std::string& format, const std::vector<TVarRec>& args) {
  return Format(format, args, FormatSettings);
}

std::string Format(const std::string& format, const std::vector<TVarRec>& args, const TFormatSettings& st) {
  // Builds the exception and leaves the throw to the caller, so that each failure in the format
  // carries the same message.
  auto invalid = [&]() -> EConvertError {
    return EConvertError("Format '" + format + "' invalid or incompatible with argument");
  };
  std::string out;
  std::size_t argIndex = 0;
  std::size_t i = 0;
  // Widths, precisions and indexes beyond this are refused: a few bytes of format must not
  // make a piece of gigabytes (or overflow the count).
  constexpr std::int64_t kMaxFormatNumber = 65535;
  // Reads a number at i, or takes the next argument for '*', and moves the shared i and argIndex
  // along. It returns false with value 0 when there is neither, which lets the caller keep its
  // default.
  auto readNumber = [&](int& value) -> bool {
    if (i < format.size() && format[i] == '*') {
      ++i;
      if (argIndex >= args.size() || args[argIndex].kind() != TVarRec::vtInt64) throw invalid();
      const std::int64_t v = args[argIndex++].asInt();
      if (v > kMaxFormatNumber) throw invalid();
      // Negative arguments collapse to -1, the same mark as "not given": "%.*f" with -1 falls back
      // to two decimals.
      value = static_cast<int>(std::max<std::int64_t>(v, -1));
      return true;
    }
    bool any = false;
    value = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      value = value * 10 + (format[i++] - '0');
      // Checked after each digit, so value cannot overflow on a long run of digits.
      if (value > kMaxFormatNumber) throw invalid();
      any = true;
    }
    return any;
  };
  while (i < format.size()) {
    char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    int width = -1, precision = -1, number = 0;
    bool left = false;
    // Digits after '%' may be an argument index or a width, and only the ':' behind them tells
    // which. The scan therefore looks ahead without moving i: "%2:d" picks argument 2, "%2d" has
    // width 2.
    std::size_t digitsEnd = i;
    while (digitsEnd < format.size() && format[digitsEnd] >= '0' && format[digitsEnd] <= '9') ++digitsEnd;
    if (digitsEnd > i && digitsEnd < format.size() && format[digitsEnd] == ':') {
      int index = 0;
      readNumber(index);
      // The index is zero-based and lasts: the specifiers that follow continue from the argument
      // after it.
      argIndex = static_cast<std::size_t>(index);
      i = digitsEnd + 1;
    }
    if (i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    if (readNumber(number)) width = number;
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A point without digits means precision 0, which differs from no point at all (-1, the
      // default of the type).
      precision = readNumber(number) ? number : 0;
    }
    if (i >= format.size()) throw invalid();
    // The type letter may be in either case. The cast to unsigned char is required, because
    // tolower is undefined for negative values other than EOF.
    char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
    // Catches both a list that is too short and an explicit index past its end.
    if (argIndex >= args.size()) throw invalid();
    const TVarRec& a = args[argIndex++];
    bool isInt = a.kind() == TVarRec::vtInt64 || a.kind() == TVarRec::vtUInt64;
    auto asDouble = [&]() -> double {
      switch (a.kind()) {
        case TVarRec::vtDouble: return a.asDouble();
        // A currency argument holds ten-thousandths, so it is scaled back to units here.
        case TVarRec::vtCurrency: return static_cast<double>(a.asInt()) / 10000.0;
        case TVarRec::vtInt64: return static_cast<double>(a.asInt());
        case TVarRec::vtUInt64: return static_cast<double>(a.asUInt());
        default: throw invalid();
      }
    };
    std::string piece;
    switch (type) {
      case 'd':
      case 'u': {
        if (!isInt) throw invalid();
        bool neg = a.kind() == TVarRec::vtInt64 && a.asInt() < 0;
        std::uint64_t m = a.kind() == TVarRec::vtUInt64 ? a.asUInt()
                          : neg                         ? 0 - static_cast<std::uint64_t>(a.asInt())
                                                        : static_cast<std::uint64_t>(a.asInt());
        if (type == 'u' && neg) {
          m = static_cast<std::uint64_t>(a.asInt());
          // A negative value that fits in 32 bits is shown as its 32-bit pattern, so -1 gives
          // 4294967295; a lower one keeps its 64-bit pattern.
          if (a.asInt() >= INT32_MIN) m &= 0xFFFFFFFFu;
          neg = false;
        }
        piece = std::to_string(m);
        // The precision is a minimum number of digits and is filled before the sign is added:
        // "%.4d" with -7 gives "-0007".
        if (precision > static_cast<int>(piece.size()))
          piece.insert(0, static_cast<std::size_t>(precision) - piece.size(), '0');
        if (neg) piece.insert(piece.begin(), '-');
        break;
      }
      case 'x': {
        if (!isInt) throw invalid();
        std::int64_t v = a.kind() == TVarRec::vtInt64 ? a.asInt() : static_cast<std::int64_t>(a.asUInt());
        // The same 32-bit rule as for 'u': -1 gives "FFFFFFFF", not sixteen digits.
        if (a.kind() == TVarRec::vtInt64 && v < 0 && v >= INT32_MIN) v &= 0xFFFFFFFF;
        piece = IntToHex(v, std::max(precision, 0));
        break;
      }
      case 'p':
        if (a.kind() != TVarRec::vtPointer) throw invalid();
        piece = IntToHex(static_cast<std::int64_t>(a.asUInt()), 16);
        break;
      case 's':
        if (a.kind() != TVarRec::vtString) throw invalid();
        piece = a.asString();
        // The precision counts characters, while resize needs bytes; converting it keeps the cut
        // from falling inside a multi-byte character.
        if (precision >= 0) piece.resize(Utf8OffsetOf(piece, static_cast<std::size_t>(precision)));
        break;
      case 'f': piece = FloatToStrF(asDouble(), ffFixed, 18, precision < 0 ? 2 : precision, st); break;
      case 'n': piece = FloatToStrF(asDouble(), ffNumber, 18, precision < 0 ? 2 : precision, st); break;
      case 'm':
        piece = FloatToStrF(asDouble(), ffCurrency, 18, precision < 0 ? st.CurrencyDecimals : precision, st);
        break;
      case 'g': piece = FloatToStrF(asDouble(), ffGeneral, precision <= 0 ? 15 : precision, 3, st); break;
      case 'e': piece = FloatToStrF(asDouble(), ffExponent, precision <= 0 ? 15 : precision, 3, st); break;
      default: throw invalid();
    }
    // The width counts characters as well, so text with accents lines up. Longer pieces are not
    // cut.
    int chars = static_cast<int>(Utf8Length(piece));
    if (width > chars) {
      std::string pad(static_cast<std::size_t>(width - chars), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

// ---- Strings -----------------------------------------------------------------------------

std::string Trim(const std::string& s) { return std::string(TrimView(s)); }

std::string TrimLeft(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string TrimRight(const std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

std::string UpperCase(const std::string& s) {
  std::string r = s;
  // Only ASCII letters change and the length stays the same, so multi-byte UTF-8 characters come
  // through intact.
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

std::string LowerCase(const std::string& s) {
  std::string r = s;
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string AnsiUpperCase(const std::string& s) {
  // Pure ASCII text takes the short way; the first byte from 0x80 up sends the whole string to the
  // UTF-8 version.
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return Utf8UpperCase(s);
  return UpperCase(s);
}

std::string AnsiLowerCase(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return Utf8LowerCase(s);
  return LowerCase(s);
}

WideString WideUpperCase(const WideString& s) {
  // The length is passed explicitly, so embedded zeros survive. The result can be longer than the
  // input, as "ß" becomes "SS".
  QString q = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toUpper();
  return WideString(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
}

WideString WideLowerCase(const WideString& s) {
  QString q = QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toLower();
  return WideString(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
}

int CompareStr(const std::string& a, const std::string& b) {
  int r = a.compare(b);
  // Reduced to -1, 0 or 1, since std::string::compare promises no more than the sign.
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int CompareText(const std::string& a, const std::string& b) { return CompareStr(LowerCase(a), LowerCase(b)); }
bool SameStr(const std::string& a, const std::string& b) { return a == b; }
// The size test is a valid shortcut because LowerCase never changes the length.
bool SameText(const std::string& a, const std::string& b) { return a.size() == b.size() && CompareText(a, b) == 0; }

namespace {

// Creating a collator is costly; keep one per thread and case mode, made again only when the
// collation locale of the settings changes.
QCollator& Collator(bool caseSensitive) {
  struct Cached {
    bool made = false;
    std::string locale;
    QCollator collator;
  };
  thread_local Cached cache[2];
  Cached& c = cache[caseSensitive ? 1 : 0];
  const std::string& name = FormatSettings.CollationLocale;
  // The made flag is needed because an empty locale name, which stands for the system locale,
  // equals the initial value of the cached one. The reference returned is shared within the
  // thread, and a later call may reconfigure the object behind it.
  if (!c.made || c.locale != name) {
    QLocale locale = name.empty() ? QLocale::system() : QLocale(QString::fromStdString(name));
    c.collator = QCollator(locale);
    c.collator.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    c.locale = name;
    c.made = true;
  }
  return c.collator;
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

int AnsiCompareStr(const std::string& a, const std::string& b) {
  int r = Sign(Collator(true).compare(ToQ(a), ToQ(b)));
  // Thanks to the byte comparison 0 comes back only for identical strings, which agrees with
  // AnsiSameStr and gives sorting a definite order.
  return r != 0 ? r : CompareStr(a, b);  // texts the collation holds equal still differ
}

int AnsiCompareText(const std::string& a, const std::string& b) {
  return Sign(Collator(false).compare(ToQ(a), ToQ(b)));
}

bool AnsiSameStr(const std::string& a, const std::string& b) { return a == b; }
bool AnsiSameText(const std::string& a, const std::string& b) {
  // Folds case without the collator, so the collation locale has no influence here.
  return ToQ(a).compare(ToQ(b), Qt::CaseInsensitive) == 0;
}

std::string StringReplace(const std::string& s, const std::string& oldPattern, const std::string& newPattern,
                          TReplaceFlags flags) {
  // An empty pattern would be found at the same place again and again, and replacing all of them
  // would never end.
  if (oldPattern.empty()) return s;
  bool all = (flags & rfReplaceAll) != 0;
  std::string out;
  if (!(flags & rfIgnoreCase)) {
    std::size_t from = 0;
    while (true) {
      std::size_t hit = s.find(oldPattern, from);
      if (hit == std::string::npos) break;
      out.append(s, from, hit - from);
      out += newPattern;
      // The search goes on behind the match, so inserted text is not searched again: replacing
      // "aa" by "a" in "aaa" gives "aa".
      from = hit + oldPattern.size();
      if (!all) break;
    }
    out.append(s, from, std::string::npos);
    return out;
  }
  // Case-folded search over UTF-16, mapped back to whole characters of the UTF-8 text.
  QString text = ToQ(s);
  QString pattern = ToQ(oldPattern);
  qsizetype from = 0;
  QString result;
  while (true) {
    qsizetype hit = text.indexOf(pattern, from, Qt::CaseInsensitive);
    if (hit < 0) break;
    result += text.mid(from, hit - from);
    result += ToQ(newPattern);
    from = hit + pattern.size();
    if (!all) break;
  }
  result += text.mid(from);
  return FromQ(result);
}

int Pos(const std::string& sub, const std::string& s, int offset) {
  // Positions are byte offsets counted from 1, which leaves 0 free to mean "not found".
  if (sub.empty() || offset < 1) return 0;
  std::size_t hit = s.find(sub, static_cast<std::size_t>(offset - 1));
  return hit == std::string::npos ? 0 : static_cast<int>(hit) + 1;
}

std::string Copy(const std::string& s, int index, int count) {
  // An index below 1 is moved to 1 without shortening count. A count past the end is cut by
  // substr, and the index check below keeps substr from throwing.
  if (index < 1) index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size()) return {};
  return s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

std::string AnsiQuotedStr(const std::string& s, char quote) {
  std::string out(1, quote);
  for (char c : s) {
    out += c;
    if (c == quote) out += c;
  }
  out += quote;
  return out;
}

std::string QuotedStr(const std::string& s) { return AnsiQuotedStr(s, '\''); }

std::string AnsiExtractQuotedStr(const std::string& s, std::size_t& pos, char quote) {
  // pos stays put when there is no opening quote; that is how a caller can tell this case from an
  // empty quoted text, which also returns "".
  if (pos >= s.size() || s[pos] != quote) return {};
  std::string out;
  std::size_t i = pos + 1;
  while (i < s.size()) {
    if (s[i] == quote) {
      // Two quotes in a row stand for one. Reading 'it''s' from position 0 gives it's and leaves
      // pos at 7, just behind the closing quote.
      if (i + 1 < s.size() && s[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    out += s[i++];
  }
  // If the closing quote is missing, the rest of the string is taken and pos ends at its size.
  pos = i;
  return out;
}

std::string AnsiDequotedStr(const std::string& s, char quote) {
  if (s.empty() || s[0] != quote) return s;
  std::size_t pos = 0;
  // Text behind the closing quote is dropped, as pos is not looked at again.
  return AnsiExtractQuotedStr(s, pos, quote);
}

bool IsValidIdent(const std::string& ident, bool allowDots) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  auto alnum = [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); };
  if (ident.empty() || !alpha(ident[0])) return false;
  for (std::size_t i = 1; i < ident.size(); ++i) {
    char c = ident[i];
    if (alnum(c)) continue;
    // A dot must be followed by a letter or underscore, which rules out "a.", "a..b" and "a.1".
    if (allowDots && c == '.' && i + 1 < ident.size() && alpha(ident[i + 1])) continue;
    return false;
  }
  return true;
}

// ---- File names and files -----------------------------------------------------------------

std::string ExtractFileName(const std::string& fileName) {
  std::size_t p = fileName.rfind(PathDelim);
  return p == std::string::npos ? fileName : fileName.substr(p + 1);
}

std::string ExtractFilePath(const std::string& fileName) {
  std::size_t p = fileName.rfind(PathDelim);
  // The delimiter stays at the end, so this result followed by ExtractFileName gives the original
  // name again.
  return p == std::string::npos ? std::string() : fileName.substr(0, p + 1);
}

std::string ExtractFileDir(const std::string& fileName) {
  std::size_t p = fileName.rfind(PathDelim);
  if (p == std::string::npos) return {};
  // For a file directly under the root the delimiter itself is the directory; cutting it off would
  // leave an empty name.
  return p == 0 ? std::string(1, PathDelim) : fileName.substr(0, p);
}

std::string ExtractFileExt(const std::string& fileName) {
  std::size_t dot = fileName.rfind('.');
  std::size_t slash = fileName.rfind(PathDelim);
  // A dot before the last delimiter belongs to a directory: "/a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return fileName.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
  std::string ext = ExtractFileExt(fileName);
  // The extension is appended as given, so it has to bring its own dot; an empty one removes the
  // old extension.
  return fileName.substr(0, fileName.size() - ext.size()) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return (!path.empty() && path.back() == PathDelim) ? path : path + PathDelim;
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  // The length test leaves "/" alone, since an empty path would no longer mean the root.
  return (path.size() > 1 && path.back() == PathDelim) ? path.substr(0, path.size() - 1) : path;
}

bool FileExists(const std::string& fileName) {
  std::error_code ec;
  // The overload with an error code does not throw for a failed lookup; a file that cannot be
  // examined counts as not existing.
  return !fileName.empty() && std::filesystem::is_regular_file(fileName, ec);
}

bool DirectoryExists(const std::string& directory) {
  std::error_code ec;
  return !directory.empty() && std::filesystem::is_directory(directory, ec);
}

bool ForceDirectories(const std::string& directory) {
  if (directory.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  // create_directories returns false when the directory is already there, so its result is ignored
  // and the state on disk decides.
  return DirectoryExists(directory);
}

bool DeleteFile(const std::string& fileName) {
  std::error_code ec;
  // The check comes first because remove would delete an empty directory too.
  return FileExists(fileName) && std::filesystem::remove(fileName, ec);
}

bool CopyFile(const std::string& existingFileName, const std::string& newFileName, bool failIfExists, unsigned rights) {
  int in = ::open(existingFileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st {};
  // Asks the open descriptor and not the name, so the answer concerns the very file that is read.
  // Directories, devices and pipes are refused.
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // O_EXCL: the target is checked and created in one step, so a copy never overwrites.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  // The rights take effect only when the file is created, and the process umask still limits them.
  int out = ::open(newFileName.c_str(), flags, static_cast<mode_t>(rights));
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  while (ok) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    // A read interrupted by a signal has failed without moving any data, so it is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the normal end of the file; a negative count is an error.
      ok = n == 0;
      break;
    }
    // write may accept fewer bytes than offered, so the loop continues from done until the block
    // is out.
    for (ssize_t done = 0; ok && done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        ok = false;
      else
        done += w;
    }
  }
  ::close(in);
  // Some file systems report a failed write only on close, so its result decides about success as
  // well.
  if (::close(out) != 0) ok = false;
  // Removes a partial copy. This point is reached only after the target was opened here, so a file
  // that made O_EXCL fail is not deleted.
  if (!ok) ::unlink(newFileName.c_str());
  return ok;
}

namespace {
std::vector<std::string> CommandLine() {
  std::vector<std::string> args;
  // Linux lists the arguments here, each ended by a zero byte, so they can be read without main's
  // argv. The zero also closes the last one, which is why nothing is pushed after the loop, and
  // empty arguments are kept.
  std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (!f) return args;
  std::string arg;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(c);
    }
  }
  std::fclose(f);
  return args;
}
}  // namespace

std::string ParamStr(int index) {
  // Index 0 gives the path of the running executable as the kernel knows it, not the first command
  // line entry, which the starting process can choose freely.
  if (index == 0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
  }
  std::vector<std::string> args = CommandLine();
  return index > 0 && static_cast<std::size_t>(index) < args.size() ? args[static_cast<std::size_t>(index)]
                                                                    : std::string();
}

int ParamCount() {
  std::size_t n = CommandLine().size();
  // The program name is the first entry and does not count. An unreadable list gives 0 rather than
  // -1.
  return n > 0 ? static_cast<int>(n - 1) : 0;
}
