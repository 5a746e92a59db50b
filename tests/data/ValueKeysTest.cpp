// Keys of stored values against the value types' own compares (dates against day, then time of
// day), their way back to the stored bytes, the forms without a key, text keys against byte
// order, and the keyed sort against a plain sort of pairs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/kcValueKeys.h"
#include "platform/core/DateUtils.h"

namespace {

// Room for the stored bytes of one value. Copying a TStored copies just these bytes, not data they
// may refer to.
struct TStored {
  std::uint8_t Bytes[16] = {};
};

TStored Store(TkcValueTypeClass AType, const Variant& AValue) {
  TStored s;
  AType->StoreValue(s.Bytes, AValue);
  return s;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Day, then time of day: before day 0 the fraction counts away from it.
int CompareByDayThenTime(double a, double b) {
  // NaN equals NaN and sorts before every number, which gives it a fixed place that a plain <
  // would not.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
  // For -1.25 and -1.75 the day is -1 in both, and the times are 0.25 and 0.75. So -1.25 comes
  // first, although it is the greater number.
  const double da = std::trunc(a), db = std::trunc(b);
  if (da != db) return da < db ? -1 : 1;
  const double ta = std::fabs(a - da), tb = std::fabs(b - db);
  return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

// Each type gets its limits, the values around zero and some random ones, as keys are most likely
// to go wrong where the sign changes or the range ends.
std::vector<Variant> ValuesOf(TkcValueTypeClass AType, std::mt19937& ARng) {
  std::vector<Variant> v;
  // Both ends are included. For the full 32-bit range the divisor is 2^32, which is why the sum is
  // done in 64 bits.
  auto any = [&](std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(ARng() % static_cast<std::uint64_t>(hi - lo + 1));
  };
  if (AType == TkcSmallintValueType::Class()) {
    for (int x : {-32768, -1, 0, 1, 32767}) v.push_back(Variant(static_cast<std::int16_t>(x)));
    for (int i = 0; i < 20; ++i) v.push_back(Variant(static_cast<std::int16_t>(any(-32768, 32767))));
  } else if (AType == TkcWordValueType::Class()) {
    for (int x : {0, 1, 32768, 65535}) v.push_back(Variant(static_cast<std::uint16_t>(x)));
    for (int i = 0; i < 20; ++i) v.push_back(Variant(static_cast<std::uint16_t>(any(0, 65535))));
  } else if (AType == TkcIntegerValueType::Class()) {
    for (int x : {INT32_MIN, -1, 0, 1, INT32_MAX}) v.push_back(Variant(x));
    for (int i = 0; i < 20; ++i) v.push_back(Variant(static_cast<int>(any(INT32_MIN, INT32_MAX))));
  } else if (AType == TkcLargeIntValueType::Class()) {
    for (std::int64_t x : {INT64_MIN, INT64_MIN + 1, std::int64_t{-1}, std::int64_t{0}, INT64_MAX})
      v.push_back(Variant::FromInt64(x));
    // Shifting by 20 spreads the 32 random bits up to 2^52, beyond what an Integer column could
    // hold.
    for (int i = 0; i < 20; ++i) v.push_back(Variant::FromInt64(static_cast<std::int64_t>(ARng()) << 20));
  } else if (AType == TkcCurrencyValueType::Class()) {
    for (std::int64_t x : {INT64_MIN, std::int64_t{-10000}, std::int64_t{0}, std::int64_t{1}, INT64_MAX})
      v.push_back(Variant(Currency::FromRaw(x)));
    for (int i = 0; i < 20; ++i) v.push_back(Variant(Currency::FromRaw(any(-1000000, 1000000))));
  } else if (AType == TkcBooleanValueType::Class()) {
    v = {Variant(false), Variant(true)};
  } else if (AType == TkcFloatValueType::Class()) {
    // One zero and one NaN are enough here: -0.0 and the negative NaN have no key and are tested
    // separately.
    for (double x : {-HUGE_VAL, -1e300, -1.0, -1e-300, 0.0, 1e-300, 0.5, 1.0, 1e300, HUGE_VAL, std::nan("")})
      v.push_back(Variant(x));
    for (int i = 0; i < 20; ++i) v.push_back(Variant(static_cast<double>(any(-1000, 1000)) / 8));
  } else if (AType == TkcDateTimeValueType::Class()) {
    // Whole days and times of day on both sides of 1899-12-30, the first and last dates.
    for (double x : {MinDateTime, -2.0, -1.75, -1.5, -1.25, -1.0, 0.0, 0.25, 0.75, 1.0, 1.5, 45000.5, MaxDateTime})
      v.push_back(Variant::FromDate(x));
    v.push_back(Variant::FromDate(std::nan("")));
    for (int i = 0; i < 20; ++i) {
      // Before day 0 the time is subtracted, so day -2 at 06:00 becomes -2.25. Adding it would
      // give -1.75, which is another day.
      const auto day = static_cast<double>(any(-700000, 3000000));
      const double time = static_cast<double>(any(0, 86399)) / 86400;
      v.push_back(Variant::FromDate(day < 0 ? day - time : day + time));
    }
  } else if (AType == TkcFMTBcdValueType::Class()) {
    // One count of decimals, as a NUMERIC column's values.
    for (std::int64_t x : {INT64_MIN, std::int64_t{-125000}, std::int64_t{-1}, std::int64_t{0}, std::int64_t{5},
                           std::int64_t{125000}, INT64_MAX})
      v.push_back(Variant(ScaledToBcd(x, 4)));
    for (int i = 0; i < 20; ++i) v.push_back(Variant(ScaledToBcd(any(-100000000, 100000000), 4)));
  }
  return v;
}

}  // namespace

TEST(ValueKeys, KeysOrderAndGiveBackTheStoredValues) {
  // With a fixed seed a failing run can be repeated with the same values.
  std::mt19937 rng(5);
  for (TkcValueTypeClass type :
       {TkcSmallintValueType::Class(), TkcWordValueType::Class(), TkcIntegerValueType::Class(),
        TkcLargeIntValueType::Class(), TkcCurrencyValueType::Class(), TkcBooleanValueType::Class(),
        TkcFloatValueType::Class(), TkcDateTimeValueType::Class(), TkcFMTBcdValueType::Class()}) {
    SCOPED_TRACE(type->Caption());
    // One object serves all values of the type, as it remembers the decimals of the first BCD
    // number it meets.
    TkcValueKeys keys(type);
    ASSERT_TRUE(keys.Valid());
    const std::vector<Variant> values = ValuesOf(type, rng);
    std::vector<TStored> stored;
    std::vector<std::uint64_t> k(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      stored.push_back(Store(type, values[i]));
      ASSERT_TRUE(keys.Key(stored[i].Bytes, k[i])) << VarDebugText(values[i]);
      TStored back;
      // The way back has to restore the very bytes, not just an equal value, so the result is
      // compared with memcmp.
      keys.Data(k[i], back.Bytes);
      EXPECT_EQ(std::memcmp(back.Bytes, stored[i].Bytes, static_cast<std::size_t>(type->DataSize())), 0)
          << VarDebugText(values[i]);
    }
    for (std::size_t a = 0; a < values.size(); ++a)
      for (std::size_t b = 0; b < values.size(); ++b) {
        // Dates are checked against the separate compare above, the other types against their own
        // CompareRaw. All pairs are tried in both orders and with themselves, so equal values must
        // also have equal keys.
        const int expected = type == TkcDateTimeValueType::Class()
                                 ? CompareByDayThenTime(values[a].AsDouble(), values[b].AsDouble())
                                 : Sign(type->CompareRaw(stored[a].Bytes, stored[b].Bytes));
        const int got = k[a] < k[b] ? -1 : (k[a] > k[b] ? 1 : 0);
        ASSERT_EQ(got, expected) << VarDebugText(values[a]) << " / " << VarDebugText(values[b]);
      }
  }
  // Types that cannot be put into 64-bit keys this way say so through Valid(), which callers have
  // to ask first.
  EXPECT_FALSE(TkcValueKeys(TkcStringValueType::Class()).Valid());
  EXPECT_FALSE(TkcValueKeys(TkcObjectValueType::Class()).Valid());
  EXPECT_FALSE(TkcValueKeys(TkcSQLTimeStampValueType::Class()).Valid());
}

// A value with several stored forms has a key in one of them only; a loop meeting another takes
// the general road, which keeps the form met first.
TEST(ValueKeys, OtherFormsOfAValueHaveNoKey) {
  struct Case {
    TkcValueTypeClass type;
    Variant first;  // met before, sets a BCD column's decimals
    Variant value;
  } cases[] = {
      {TkcFloatValueType::Class(), Null(), Variant(-0.0)},
      {TkcFloatValueType::Class(), Null(), Variant(-std::numeric_limits<double>::quiet_NaN())},
      {TkcDateTimeValueType::Class(), Null(), Variant::FromDate(-0.0)},
      {TkcDateTimeValueType::Class(), Null(), Variant::FromDate(-0.25)},  // 06:00 on 1899-12-30, written negatively
      {TkcDateTimeValueType::Class(), Null(), Variant::FromDate(HUGE_VAL)},
      {TkcFMTBcdValueType::Class(), Variant(ScaledToBcd(15, 1)), Variant(ScaledToBcd(150, 2))},  // 1.50 after 1.5
      {TkcFMTBcdValueType::Class(), Null(), Variant(StrToBcd("1e30"))},  // beyond the packed digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(VarDebugText(c.value));
    TkcValueKeys keys(c.type);
    std::uint64_t key = 0;
    if (!c.first.IsNull()) {
      // The key of 1.5 fixes the column at one decimal. After that 1.50 is refused, because
      // turning its key back would give the bytes of 1.5.
      const TStored first = Store(c.type, c.first);
      ASSERT_TRUE(keys.Key(first.Bytes, key));
    }
    TStored s = Store(c.type, c.value);
    EXPECT_FALSE(keys.Key(s.Bytes, key));
    c.type->ReleaseData(s.Bytes);
  }
  // BCD numbers of other digits than their texts read as: 12 as 0012, 0 with three decimals.
  TBcd padded;
  padded.Precision = 4;
  // Digits are packed two to a byte, so this second byte holds the last two of the four: 0012.
  padded.Fraction[1] = 0x12;
  TBcd zero;
  zero.Precision = 3;
  zero.SignSpecialPlaces = 3;
  for (const TBcd& b : {padded, zero}) {
    TStored s = Store(TkcFMTBcdValueType::Class(), Variant(b));
    TkcValueKeys keys(TkcFMTBcdValueType::Class());
    std::uint64_t key;
    EXPECT_FALSE(keys.Key(s.Bytes, key)) << BcdToStr(b);
  }
}

TEST(ValueKeys, TextKeysOrderTextsByTheirBytes) {
  std::mt19937 rng(3);
  // Lengths are given for texts with a zero byte, as a plain literal would end there. Those of 7,
  // 8, 14 and 15 bytes end at or just past a key's edge.
  std::vector<std::string> texts = {"", std::string(1, '\0'), "a", std::string("a\0", 2), "ab", "abcdefg",
                                    "abcdefg" + std::string(1, '\0'), "abcdefgh", "abcdefghijklmn", "abcdefghijklmno",
                                    "\xff", "\xff\xff\xff\xff\xff\xff\xff\xff"};
  for (int i = 0; i < 300; ++i) {
    std::string t(rng() % 24, ' ');
    // Four bytes, the lowest and the highest among them, give many texts with long common
    // beginnings. Lengths run from 0 to 23, so some need several keys.
    for (char& ch : t) ch = "ab\0\xff"[rng() % 4];
    texts.push_back(t);
  }
  auto byKeys = [](const std::string& a, const std::string& b) {
    for (std::size_t depth = 0;; ++depth) {
      const std::uint64_t ka = kcTextKey(a, depth), kb = kcTextKey(b, depth);
      if (ka != kb) return ka < kb ? -1 : 1;
      // The low byte of a key leaves seven for text, and a value below 8 there says that the text
      // ends in this key. Both keys are equal at this point, so looking at one is enough.
      if ((ka & 0xFF) < 8) return 0;
    }
  };
  for (const std::string& a : texts)
    for (const std::string& b : texts) ASSERT_EQ(byKeys(a, b), Sign(a.compare(b))) << a << " / " << b;
}

TEST(ValueKeys, KeyedSortGivesTheOrderOfASortOfPairs) {
  std::mt19937_64 rng(17);
  for (int round = 0; round < 300; ++round) {
    // The first round is large and the others small, so different sizes of input are sorted,
    // possibly an empty one too.
    const std::size_t n = round == 0 ? 200000 : rng() % 3000;
    const int bits = static_cast<int>(rng() % 65);
    const std::uint64_t base = rng();
    std::vector<std::uint64_t> keys(n);
    // With few bits many keys are equal: 3 bits allow 8 different ones. Zero bits are handled
    // apart, since a shift by 64 is undefined. The sum may wrap past the top of the range, which
    // puts keys at both ends of it.
    for (auto& k : keys) k = base + (bits == 0 ? 0 : rng() >> (64 - bits));
    std::vector<int> records(n);
    for (std::size_t i = 0; i < n; ++i) records[i] = static_cast<int>(i);
    std::shuffle(records.begin(), records.end(), rng);
    std::vector<std::pair<std::uint64_t, int>> pairs(n);
    // Filled before the keyed sort runs, because that gets writable pointers to both arrays. Pairs
    // sort by key and then by record number.
    for (std::size_t i = 0; i < n; ++i) pairs[i] = {keys[i], records[i]};
    std::sort(pairs.begin(), pairs.end());
    // The callback puts records in order without touching the keys, which is right just for a run
    // of equal keys. Ascending numbers there match the order of the pairs.
    kcSortKeyedRecords(keys.data(), records.data(), n,
                       [](std::uint64_t*, int* R, std::size_t N) { std::sort(R, R + N); });
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(records[i], pairs[i].second) << "round " << round << ", " << i;
  }
}
