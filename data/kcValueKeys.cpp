#include "data/kcValueKeys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
// The NaN a double has a key for (the one the run-time library makes); it orders first, as
// every NaN does.
constexpr std::uint64_t kNaNBits = 0x7FF8000000000000ull;
constexpr std::uint64_t kNaNKey = 0;

using kcUnaligned::Get;
using kcUnaligned::Put;

std::uint64_t SignedKey(std::int64_t V) { return static_cast<std::uint64_t>(V) ^ kSignBit; }
std::int64_t FromSignedKey(std::uint64_t K) { return static_cast<std::int64_t>(K ^ kSignBit); }

// A double's bits turned so that unsigned order is numeric order (no NaN, no -0.0 here).
std::uint64_t OrderedBits(double V) {
  const auto bits = std::bit_cast<std::uint64_t>(V);
  return bits & kSignBit ? ~bits : bits | kSignBit;
}
double FromOrderedBits(std::uint64_t K) { return std::bit_cast<double>(K & kSignBit ? K & ~kSignBit : ~K); }

// A double other than 0 and NaN: its key; NaN of the usual bits: the first key; -0.0 and other
// NaNs: none.
bool FloatKey(double V, std::uint64_t& AKey) {
  const auto bits = std::bit_cast<std::uint64_t>(V);
  if (std::isnan(V)) {
    AKey = kNaNKey;
    return bits == kNaNBits;
  }
  if (bits == kSignBit) return false;
  AKey = OrderedBits(V);
  return true;
}

// Date-times by day, then time of day: before day 0 a value d (day trunc(d), time |d - day|)
// is placed at day + time, which is exact in doubles. Values between -1 and 0 are times of day 0
// written negatively (the positive form has the key), and only finite ones below 2^52 in size.
constexpr double kLargestDateTime = 4503599627370496.0;  // 2^52: every double beyond is a whole day
bool DateTimeKey(double V, std::uint64_t& AKey) {
  if (std::isnan(V)) return FloatKey(V, AKey);
  if (!(std::fabs(V) < kLargestDateTime) || (V < 0 && V > -1) || std::bit_cast<std::uint64_t>(V) == kSignBit)
    return false;
  AKey = OrderedBits(V >= 0 ? V : 2 * std::trunc(V) - V);
  return true;
}
double DateTimeOfKey(std::uint64_t K) {
  if (K == kNaNKey) return std::bit_cast<double>(kNaNBits);
  const double placed = FromOrderedBits(K);
  return placed >= 0 ? placed : 2 * std::floor(placed) - placed;
}

// BCD data areas (see TkcFMTBcdValueType): precision, sign-and-places byte, two zero bytes and
// the digits as one 64-bit number, or a heap marker. The form with a key is the one a number of
// that many decimals reads as from its text (ScaledToBcd): 0 as precision 1 without decimals,
// any other number with precision max(its digits, its places).
constexpr unsigned char kBcdOnHeap = 0xFF;
// Decimal digits of V (0 for 0): a number of b bits has floor(b log10 2) of them or one more
// (1233 / 4096 is log10 2 closely enough for 64 bits); no division per digit.
constexpr auto kPowersOf10 = [] {
  std::array<std::uint64_t, 20> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10;
  return p;
}();
int DigitCount(std::uint64_t V) {
  const int guess = std::bit_width(V) * 1233 >> 12;
  return guess + (V >= kPowersOf10[static_cast<std::size_t>(guess)] ? 1 : 0);
}

}  // namespace

TkcValueKeys::TkcValueKeys(TkcValueTypeClass AType) {
  if (AType == TkcSmallintValueType::Class())
    fForm = kInt16;
  else if (AType == TkcWordValueType::Class())
    fForm = kUInt16;
  else if (AType == TkcIntegerValueType::Class())
    fForm = kInt32;
  else if (AType == TkcLargeIntValueType::Class() || AType == TkcCurrencyValueType::Class())
    fForm = kInt64;
  else if (AType == TkcBooleanValueType::Class())
    fForm = kBoolean;
  else if (AType == TkcFloatValueType::Class())
    fForm = kFloat;
  else if (AType == TkcDateTimeValueType::Class())
    fForm = kDateTime;
  else if (AType == TkcFMTBcdValueType::Class())
    fForm = kBcd;
}

bool TkcValueKeys::Key(const std::uint8_t* AData, std::uint64_t& AKey) {
  switch (fForm) {
    case kInt16: AKey = SignedKey(Get<std::int16_t>(AData)); return true;
    case kUInt16: AKey = Get<std::uint16_t>(AData); return true;
    case kInt32: AKey = SignedKey(Get<std::int32_t>(AData)); return true;
    case kInt64: AKey = SignedKey(Get<std::int64_t>(AData)); return true;
    case kBoolean:
      AKey = AData[0];
      return AData[0] <= 1;
    case kFloat: return FloatKey(Get<double>(AData), AKey);
    case kDateTime: return DateTimeKey(Get<double>(AData), AKey);
    case kBcd: {
      const unsigned precision = AData[0], signPlaces = AData[1];
      if (precision == kBcdOnHeap || AData[2] != 0 || AData[3] != 0) return false;
      const auto digits = Get<std::uint64_t>(AData + 4);
      if (digits == 0) {
        AKey = SignedKey(0);
        return precision == 1 && signPlaces == 0;
      }
      const int places = static_cast<int>(signPlaces & 0x3F);
      const bool negative = (signPlaces & 0x80) != 0;
      // Numbers an int64 holds, as the server's scaled integers.
      const std::uint64_t largest = static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0);
      if ((signPlaces & 0x40) != 0 || digits > largest ||
          precision != static_cast<unsigned>(std::max(DigitCount(digits), places)))
        return false;
      if (fPlaces < 0) fPlaces = places;
      if (places != fPlaces) return false;
      AKey = SignedKey(static_cast<std::int64_t>(negative ? 0 - digits : digits));
      return true;
    }
    case kNone: break;
  }
  return false;
}

void TkcValueKeys::Data(std::uint64_t AKey, std::uint8_t* AData) const {
  switch (fForm) {
    case kInt16: Put(AData, static_cast<std::int16_t>(FromSignedKey(AKey))); break;
    case kUInt16: Put(AData, static_cast<std::uint16_t>(AKey)); break;
    case kInt32: Put(AData, static_cast<std::int32_t>(FromSignedKey(AKey))); break;
    case kInt64: Put(AData, FromSignedKey(AKey)); break;
    case kBoolean: AData[0] = static_cast<std::uint8_t>(AKey); break;
    case kFloat: Put(AData, AKey == kNaNKey ? std::bit_cast<double>(kNaNBits) : FromOrderedBits(AKey)); break;
    case kDateTime: Put(AData, DateTimeOfKey(AKey)); break;
    case kBcd: {
      const std::int64_t value = FromSignedKey(AKey);
      std::memset(AData, 0, 12);
      if (value == 0) {
        AData[0] = 1;
        break;
      }
      const std::uint64_t digits = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
      AData[0] = static_cast<std::uint8_t>(std::max(DigitCount(digits), fPlaces));
      AData[1] = static_cast<std::uint8_t>(fPlaces | (value < 0 ? 0x80 : 0));
      Put(AData + 4, digits);
      break;
    }
    case kNone: break;
  }
}

std::uint64_t kcTextKey(std::string_view AText, std::size_t ADepth) {
  const std::size_t from = 7 * ADepth;
  const std::size_t left = AText.size() > from ? AText.size() - from : 0;
  unsigned char bytes[7] = {};
  if (left > 0) std::memcpy(bytes, AText.data() + from, std::min<std::size_t>(left, 7));
  std::uint64_t key = 0;
  for (unsigned char b : bytes) key = key << 8 | b;
  return key << 8 | std::min<std::size_t>(left, 8);
}

namespace {

// Takes the pairs out of order into a list of their own, sorts it and merges it back: each pair
// less than the last one kept either takes the place of the few kept ones greater than it (they
// were out of place ahead) or goes to the list. False, with the pairs in another order, when the
// list would pass a sixteenth of them.
bool MergeOutOfPlace(std::uint64_t* K, int* R, std::size_t N) {
  using TPair = std::pair<std::uint64_t, int>;
  constexpr std::size_t kTakeBack = 8;
  const std::size_t most = N / 16 + kTakeBack;
  std::vector<TPair> aside;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const TPair p{K[i], R[i]};
    if (kept == 0 || TPair{K[kept - 1], R[kept - 1]} < p) {
      K[kept] = p.first;
      R[kept++] = p.second;
      continue;
    }
    std::size_t from = kept;
    while (from > 0 && kept - from <= kTakeBack && p < TPair{K[from - 1], R[from - 1]}) --from;
    if (kept - from <= kTakeBack) {
      for (std::size_t j = from; j < kept; ++j) aside.emplace_back(K[j], R[j]);
      kept = from;
      K[kept] = p.first;
      R[kept++] = p.second;
    } else {
      aside.push_back(p);
    }
    if (aside.size() > most) {
      for (const TPair& a : aside) {
        K[kept] = a.first;
        R[kept++] = a.second;
      }
      return false;
    }
  }
  std::sort(aside.begin(), aside.end());
  // From the back: the kept pairs move up by as many as are still to come from the list.
  for (std::size_t out = N, j = aside.size(); j > 0;) {
    --out;
    if (kept > 0 && aside[j - 1] < TPair{K[kept - 1], R[kept - 1]}) {
      --kept;
      K[out] = K[kept];
      R[out] = R[kept];
    } else {
      --j;
      K[out] = aside[j].first;
      R[out] = aside[j].second;
    }
  }
  return true;
}

}  // namespace

bool kcSortNearlyOrdered(std::uint64_t* AKeys, int* ARecords, std::size_t ACount) {
  if (ACount < 2) return true;
  // Pairs out of order, and keys rising (a reverse order has none of them).
  std::size_t falls = 0, rises = 0;
  for (std::size_t i = 1; i < ACount; ++i) {
    falls += AKeys[i - 1] > AKeys[i] || (AKeys[i - 1] == AKeys[i] && ARecords[i - 1] > ARecords[i]);
    rises += AKeys[i - 1] < AKeys[i];
  }
  if (falls == 0) return true;
  const std::size_t few = ACount / 16;
  if (falls <= few) return MergeOutOfPlace(AKeys, ARecords, ACount);
  if (rises > few) return false;
  std::reverse(AKeys, AKeys + ACount);
  std::reverse(ARecords, ARecords + ACount);
  // Equal keys back in the order of their records.
  for (std::size_t i = 0; i < ACount;) {
    std::size_t j = i + 1;
    while (j < ACount && AKeys[j] == AKeys[i]) ++j;
    std::reverse(ARecords + i, ARecords + j);
    i = j;
  }
  return MergeOutOfPlace(AKeys, ARecords, ACount);
}
