/*
 * Turns numbers into decimal digit strings, rounds those strings and lays them out as text. Two
 * builders, from a double and from plain text, produce the 0.Digits x 10^Exponent form;
 * FormatDecimal rounds it to the precision, then for the fixed formats at a decimal place, and
 * chooses between plain and exponent layout. Trimming after building and rounding keeps outer
 * zeros out, and the layout code relies on that: no digits means zero.
 */
#include "platform/core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Dropping a leading zero lowers Exponent, dropping a trailing one does not: "0012300" with
// Exponent 5 becomes "123" with Exponent 3. Negative stays as it is, even for zero.
void Trim(TDecimalText& d) {
  std::size_t first = d.Digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d.Digits.clear();
    d.Exponent = 0;
    return;
  }
  d.Digits.erase(0, first);
  d.Exponent -= static_cast<int>(first);
  d.Digits.erase(d.Digits.find_last_not_of('0') + 1);
}

// Keeps `keep` leading digits, rounding half away from zero.
void RoundKeep(TDecimalText& d, int keep) {
  if (keep >= static_cast<int>(d.Digits.size())) return;
  // The value is below a tenth of the rounding unit: 0.004 at one decimal has Exponent -2, so keep
  // is -1 and the result is zero.
  if (keep < 0) {
    d.Digits.clear();
    d.Exponent = 0;
    return;
  }
  // The first dropped digit alone decides. With keep 0 it is the leading one: 0.06 at one decimal
  // keeps no digit, rounds up and becomes 0.1 through the insert below.
  bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9') {
      d.Digits[static_cast<std::size_t>(i)] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.Digits[static_cast<std::size_t>(i)];
    } else {
      // All kept digits were nines: 99.96 kept to three digits turns 999 into 1000 and Exponent 2
      // into 3, which is 100.
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Exponent;
    }
  }
  Trim(d);
}

std::string GroupThousands(const std::string& intDigits, const TFormatSettings& s) {
  if (s.ThousandSeparator.empty()) return intDigits;
  std::string out;
  int n = static_cast<int>(intDigits.size());
  for (int i = 0; i < n; ++i) {
    out += intDigits[static_cast<std::size_t>(i)];
    // The count passed is of the digits still to the right: 6 after the first digit of "1234567".
    if (IsGroupBoundary(n - 1 - i, s)) out += s.ThousandSeparator;
  }
  return out;
}

// Integer and fraction digits of d with exactly `decimals` fraction digits (d already rounded).
void SplitFixed(const TDecimalText& d, int decimals, std::string& intPart, std::string& frac) {
  intPart.clear();
  frac.clear();
  int n = static_cast<int>(d.Digits.size());
  for (int i = 0; i < d.Exponent; ++i) intPart += i < n ? d.Digits[static_cast<std::size_t>(i)] : '0';
  if (intPart.empty()) intPart = "0";
  for (int i = 0; i < decimals; ++i) {
    // Negative for the zeros right after the point: 0.05 is "5" with Exponent -1, so two decimals
    // read indexes -1 and 0 and give "05".
    int idx = d.Exponent + i;
    frac += (idx >= 0 && idx < n) ? d.Digits[static_cast<std::size_t>(idx)] : '0';
  }
}

std::string ExponentText(const TDecimalText& d, int precision, int expDigits, bool general,
                         const std::string& decimalSeparator) {
  std::string digits = d.Digits.empty() ? std::string("0") : d.Digits;
  std::string out(1, digits[0]);
  std::string rest = digits.substr(1);
  // The caller has already rounded to precision digits, so this only pads.
  if (!general) rest.resize(static_cast<std::size_t>(std::max(0, precision - 1)), '0');
  if (!rest.empty()) out += decimalSeparator + rest;
  // One digit stands before the point here, none in the stored form: 1234.5 has Exponent 4 and is
  // written with 3.
  int e = d.Digits.empty() ? 0 : d.Exponent - 1;
  out += 'E';
  if (e < 0)
    out += '-';
  else if (!general)
    out += '+';
  std::string ed = std::to_string(std::abs(e));
  if (static_cast<int>(ed.size()) < expDigits) ed.insert(0, static_cast<std::size_t>(expDigits) - ed.size(), '0');
  return out + ed;
}

}  // namespace

TDecimalText DoubleToDecimal(double value, int precision) {
  TDecimalText d;
  // signbit also sees minus zero, which keeps Negative without digits; FormatDecimal drops that
  // sign.
  d.Negative = std::signbit(value);
  precision = std::clamp(precision, 1, 18);
  if (value == 0) return d;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
  std::string text(buf, res.ptr);
  std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.Digits += text[i];
  // "1.2345e+03" becomes "12345" with Exponent 4, since the point moves before the first digit.
  d.Exponent = std::stoi(text.substr(e + 1)) + 1;
  Trim(d);
  return d;
}

TDecimalText DecimalFromPlainText(const std::string& text) {
  TDecimalText d;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) d.Negative = text[i++] == '-';
  int intDigits = 0;
  bool seenPoint = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      seenPoint = true;
      continue;
    }
    // Taken as a digit without a check. "0.05" collects "005" with one integer digit, which Trim
    // turns into "5" with Exponent -1.
    d.Digits += c;
    if (!seenPoint) ++intDigits;
  }
  d.Exponent = intDigits;
  Trim(d);
  return d;
}

// Exponent counts the digits before the point, so 123.456 at two decimals keeps 3 + 2 digits and
// gives 123.46.
void RoundDecimalAt(TDecimalText& d, int decimals) { RoundKeep(d, d.Exponent + decimals); }

void RoundDecimalDigits(TDecimalText& d, int precision) { RoundKeep(d, precision); }

std::string ApplyCurrencyFormat(const std::string& m, bool negative, const TFormatSettings& s) {
  const std::string& c = s.CurrencyString;
  if (!negative) {
    switch (s.CurrencyFormat) {
      case 1: return m + c;
      case 2: return c + " " + m;
      case 3: return m + " " + c;
      default: return c + m;
    }
  }
  // Format 0 and values not listed take the default, parentheses around the currency string and
  // the magnitude.
  switch (s.NegCurrFormat) {
    case 1: return "-" + c + m;
    case 2: return c + "-" + m;
    case 3: return c + m + "-";
    case 4: return "(" + m + c + ")";
    case 5: return "-" + m + c;
    case 6: return m + "-" + c;
    case 7: return m + c + "-";
    case 8: return "-" + m + " " + c;
    case 9: return "-" + c + " " + m;
    case 10: return m + " " + c + "-";
    case 11: return c + " " + m + "-";
    case 12: return c + " -" + m;
    case 13: return m + "- " + c;
    case 14: return "(" + c + " " + m + ")";
    case 15: return "(" + m + " " + c + ")";
    default: return "(" + c + m + ")";
  }
}

std::string FormatDecimal(TDecimalText d, TFloatFormat format, int precision, int digits, const TFormatSettings& s) {
  // The recursion ends only if AmountFormatSettings returns settings with these three fields empty
  // or not positive.
  if (format == ffCurrency &&
      (!s.CurrencyDecimalSeparator.empty() || !s.CurrencyThousandSeparator.empty() || s.CurrencyGroupSize > 0))
    return FormatDecimal(std::move(d), format, precision, digits, AmountFormatSettings(s));
  precision = std::clamp(precision, 1, 64);
  RoundKeep(d, precision);
  bool negative = d.Negative && !d.IsZero();
  std::string sign = negative ? "-" : "";
  switch (format) {
    case ffExponent: return sign + ExponentText(d, precision, std::clamp(digits, 0, 4), false, s.DecimalSeparator);
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      // The integer part has more digits than the precision kept, so the exponent form is used:
      // 123456 at precision 3 gives 1.23E5, without a currency string even for ffCurrency.
      if (d.Exponent > precision) return sign + ExponentText(d, precision, 0, true, s.DecimalSeparator);
      digits = std::clamp(digits, 0, 18);
      RoundDecimalAt(d, digits);
      // The sign is decided again because this rounding can reach zero: -0.004 at two digits is
      // 0.00 with no minus.
      negative = d.Negative && !d.IsZero();
      std::string intPart, frac;
      SplitFixed(d, digits, intPart, frac);
      // Grouping follows rounding so that a carry is counted: 999.996 at two digits has the
      // integer part 1000.
      if (format != ffFixed) intPart = GroupThousands(intPart, s);
      std::string m = intPart;
      if (digits > 0) m += s.DecimalSeparator + frac;
      if (format == ffCurrency) return ApplyCurrencyFormat(m, negative, s);
      return (negative ? "-" : "") + m;
    }
    case ffGeneral:
    default: {
      if (d.IsZero()) return "0";
      // 0.0001 has Exponent -3 and stays plain; 0.00001 has -4 and takes the exponent form.
      if (d.Exponent > precision || d.Exponent < -3)
        return sign + ExponentText(d, precision, digits, true, s.DecimalSeparator);
      std::string intPart, frac;
      // 12.5 needs 3 - 2 = 1 decimal; 1200, held as "12" with Exponent 4, needs none and so gets
      // no separator.
      int decimals = std::max(0, static_cast<int>(d.Digits.size()) - d.Exponent);
      SplitFixed(d, decimals, intPart, frac);
      return sign + intPart + (frac.empty() ? std::string() : s.DecimalSeparator + frac);
    }
  }
}
