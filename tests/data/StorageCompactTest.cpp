// The compact forms of the record storage: texts past their data area packed into shared slabs,
// BCD numbers of up to 19 digits packed into their 12-byte data area, and what a row of a
// fetched result costs.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/kcDataStorage.h"
#include "platform/core/FMTBcd.h"
#include "support/HeapInUse.h"

namespace {

TBcd RandomBcd(std::mt19937& rng) {
  TBcd b;
  // Mostly what a server sends (up to 18 digits), sometimes the longest numbers.
  b.Precision = static_cast<std::uint8_t>(rng() % 4 ? rng() % 21 : 1 + rng() % 64);
  const int places = b.Precision ? static_cast<int>(rng() % (b.Precision + 1u)) : 0;
  b.SignSpecialPlaces = static_cast<std::uint8_t>(places | (rng() % 2 ? 0x80 : 0));
  for (int i = 0; i < b.Precision; ++i) {
    auto nibble = static_cast<std::uint8_t>(rng() % 10);
    b.Fraction[i / 2] = static_cast<std::uint8_t>(b.Fraction[i / 2] | (i % 2 == 0 ? nibble << 4 : nibble));
  }
  // Now and then a byte past the digits, which only the long form keeps.
  if (rng() % 16 == 0) b.Fraction[rng() % sizeof b.Fraction] |= 0x01;
  return b;
}

std::string RandomText(std::mt19937& rng) {
  static const std::size_t lengths[] = {0, 1, 11, 12, 13, 255, 256, 4095, 4096, 4097, 70000};
  std::size_t n = rng() % 2 ? lengths[rng() % std::size(lengths)] : rng() % 64;
  std::string t(n, ' ');
  for (char& c : t) c = static_cast<char>('a' + rng() % 26);
  return t;
}

// Seeded random writes, nulls, inserts, deletes and clears over a text and a BCD column, each
// record read back against plain copies kept beside the storage.
TEST(StorageCompactValues, RandomEditsReadBackAsPlainCopies) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    std::mt19937 rng(seed);
    TkcDataStorage s;
    TkcValueDef* text = s.ValueDefs()->AddColumn(TkcStringValueType::Class(), true, false, nullptr);
    TkcValueDef* bcd = s.ValueDefs()->AddColumn(TkcFMTBcdValueType::Class(), true, false, nullptr);
    std::vector<std::optional<std::string>> texts;
    std::vector<std::optional<TBcd>> bcds;
    std::string steps;
    for (int step = 0; step < 300; ++step) {
      const unsigned op = rng() % 10;
      if (op < 2 || texts.empty()) {
        const int at = texts.empty() ? 0 : static_cast<int>(rng() % (texts.size() + 1));
        s.InsertRecord(at);
        texts.insert(texts.begin() + at, std::nullopt);
        bcds.insert(bcds.begin() + at, std::nullopt);
        steps += " insert " + std::to_string(at);
      } else if (op == 2) {
        const int at = static_cast<int>(rng() % texts.size());
        s.DeleteRecord(at);
        texts.erase(texts.begin() + at);
        bcds.erase(bcds.begin() + at);
        steps += " delete " + std::to_string(at);
      } else if (op < 6) {
        const int at = static_cast<int>(rng() % texts.size());
        std::string t = RandomText(rng);
        s.SetValue(at, text, Variant(t));
        texts[static_cast<std::size_t>(at)] = t;
        steps += " text " + std::to_string(at) + ":" + std::to_string(t.size());
      } else if (op < 9) {
        const int at = static_cast<int>(rng() % texts.size());
        TBcd b = RandomBcd(rng);
        s.SetValue(at, bcd, VarFMTBcdCreate(b));
        bcds[static_cast<std::size_t>(at)] = b;
        steps += " bcd " + std::to_string(at);
      } else if (rng() % 8 == 0) {
        s.ClearRecords(true);
        texts.clear();
        bcds.clear();
        steps += " clear";
      } else {
        const int at = static_cast<int>(rng() % texts.size());
        s.SetValue(at, text, Null());
        s.SetValue(at, bcd, Null());
        texts[static_cast<std::size_t>(at)].reset();
        bcds[static_cast<std::size_t>(at)].reset();
        steps += " null " + std::to_string(at);
      }
      ASSERT_EQ(s.RecordCount(), static_cast<int>(texts.size())) << "seed " << seed << ", steps:" << steps;
      if (texts.size() >= 2) {
        const int a = static_cast<int>(rng() % texts.size()), b = static_cast<int>(rng() % texts.size());
        const auto &x = bcds[static_cast<std::size_t>(a)], &y = bcds[static_cast<std::size_t>(b)];
        if (x && y) {
          const int plain = BcdCompare(*x, *y);
          ASSERT_EQ(s.CompareRecords(a, b, bcd), (plain > 0) - (plain < 0))
              << "records " << a << ", " << b << ", seed " << seed << ", steps:" << steps;
        }
      }
      for (std::size_t r = 0; r < texts.size(); ++r) {
        const int i = static_cast<int>(r);
        Variant v = s.GetValue(i, text);
        if (texts[r])
          ASSERT_EQ(v.AsString(), *texts[r]) << "record " << r << ", seed " << seed << ", steps:" << steps;
        else
          ASSERT_TRUE(v.IsNull()) << "record " << r << ", seed " << seed << ", steps:" << steps;
        const std::uint8_t* data = s.StoredData(i, bcd);
        ASSERT_EQ(data != nullptr, bcds[r].has_value()) << "record " << r << ", seed " << seed << ", steps:" << steps;
        if (data) {
          TBcd back = TkcFMTBcdValueType::LoadBcd(data);
          ASSERT_EQ(std::memcmp(&back, &*bcds[r], sizeof back), 0)
              << "record " << r << ", seed " << seed << ", steps:" << steps;
        }
      }
    }
  }
}

// A row of a fetched result (INTEGER, a VARCHAR of 21 bytes, NUMERIC(18,4), DATE, DOUBLE) costs
// its record buffer, its handle and the text's bytes: no heap block per text, no 34-byte BCD.
TEST(StorageCompactValues, ARowOfAFetchedResultCostsItsBytes) {
  if (!VT_HEAP_COUNTED) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
  constexpr int kRows = 200000;
  const std::size_t before = HeapInUse();
  {
    TkcDataStorage s;
    TkcValueTypeClass types[] = {TkcIntegerValueType::Class(), TkcStringValueType::Class(),
                                 TkcFMTBcdValueType::Class(), TkcDateTimeValueType::Class(),
                                 TkcFloatValueType::Class()};
    std::vector<TkcValueDef*> columns;
    for (TkcValueTypeClass t : types) columns.push_back(s.ValueDefs()->AddColumn(t, true, false, nullptr));
    for (int r = 0; r < kRows; ++r) {
      const int i = s.AppendRecord();
      s.SetValue(i, columns[0], r);
      s.SetValue(i, columns[1], "customer " + std::to_string(100000 + r) + " of 42");
      s.SetValue(i, columns[2], VarFMTBcdCreate(StrToBcd(std::to_string(r) + ".2345")));
      s.SetValue(i, columns[3], Variant::FromDate(45000 + r % 3000));
      s.SetValue(i, columns[4], r * 0.5);
    }
    const double perRow = static_cast<double>(HeapInUse() - before) / kRows;
    // Flags, null bits, 4 + 12 + 12 + 8 + 8 bytes of values, a 4-byte handle, the text's 21 bytes:
    // 71, with room for the rounding of the record chunks, the handle list and the 1 MB slabs
    // (about 81 here); a heap block per text and a 34-byte BCD made 120.
    EXPECT_LE(perRow, 90.0) << "record length " << s.ValueDefs()->RecordLength();
    EXPECT_EQ(s.GetValue(kRows - 1, columns[1]).AsString(), "customer 299999 of 42");
    EXPECT_EQ(BcdToStr(VarToBcd(s.GetValue(7, columns[2]))), "7.2345");
  }
}

}  // namespace
