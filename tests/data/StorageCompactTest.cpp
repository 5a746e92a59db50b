// The compact forms of the record storage: texts past their data area packed into shared slabs
// (and moved out of slabs deletes left sparse), BCD numbers of up to 19 digits packed into their
// 12-byte data area, and what a row of a fetched result and deleted or cleared texts cost.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "data/kcCustomData.h"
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

// A text of any bytes: mostly past the data area and short, some multi-byte, with NUL bytes, or
// long enough for a slab's longest text or a heap block.
std::string AnyText(std::mt19937& rng) {
  static const std::size_t lengths[] = {0, 11, 12, 4095, 4096, 4097, 70000};
  static const char* const pieces[] = {"a", "Z", "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  const std::size_t n = rng() % 8 == 0 ? lengths[rng() % std::size(lengths)] : 12 + rng() % 48;
  std::string t;
  while (t.size() < n) {
    const unsigned pick = rng() % 6;
    t += pick == 5 ? std::string(1, '\0') : std::string(pieces[pick]);
  }
  return t;
}

// Seeded random inserts, deletes one by one and in lists, edits, nulls and internal records over
// two text columns, while texts are moved out of sparse slabs; every record reads back as a
// plain copy (checked in full now and then, and at the end).
TEST(StorageCompactValues, TextsMovedOutOfSlabsReadBackAsPlainCopies) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::mt19937 rng(seed);
    TkcDataStorage s;
    TkcValueDef* columns[] = {s.ValueDefs()->AddColumn(TkcStringValueType::Class(), true, false, nullptr),
                              s.ValueDefs()->AddColumn(TkcStringValueType::Class(), true, false, nullptr)};
    using TRow = std::array<std::optional<std::string>, 2>;
    std::vector<TRow> plain;
    TRow internal;  // the one internal record, -1
    s.AddInternalRecord();
    auto check = [&](int r) {
      const TRow& row = r < 0 ? internal : plain[static_cast<std::size_t>(r)];
      for (int c = 0; c < 2; ++c) {
        const Variant v = s.GetValue(r, columns[c]);
        const std::optional<std::string>& want = row[static_cast<std::size_t>(c)];
        if (want ? v.IsNull() || v.AsString() != *want : !v.IsNull()) return false;
      }
      return true;
    };
    for (int step = 0; step < 8000; ++step) {
      const unsigned op = rng() % 16;
      int touched = -2;
      if (op < 4 || plain.size() < 50) {
        const int at = static_cast<int>(rng() % (plain.size() + 1));
        s.InsertRecord(at);
        plain.insert(plain.begin() + at, TRow());
        for (int c = 0; c < 2; ++c) {
          const std::string t = AnyText(rng);
          s.SetValue(at, columns[c], Variant(t));
          plain[static_cast<std::size_t>(at)][static_cast<std::size_t>(c)] = t;
        }
        touched = at;
      } else if (op < 7) {
        const int at = static_cast<int>(rng() % plain.size());
        s.DeleteRecord(at);
        plain.erase(plain.begin() + at);
      } else if (op == 7 && rng() % 16 == 0) {
        // A list of about half the records.
        std::vector<int> doomed;
        for (int r = 0; r < static_cast<int>(plain.size()); ++r)
          if (rng() % 2) doomed.push_back(r);
        s.DeleteRecords(doomed);
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) plain.erase(plain.begin() + *it);
      } else if (op < 14) {
        const int at = static_cast<int>(rng() % plain.size());
        const int c = static_cast<int>(rng() % 2);
        auto& cell = plain[static_cast<std::size_t>(at)][static_cast<std::size_t>(c)];
        if (rng() % 8 == 0) {
          s.SetValue(at, columns[c], Null());
          cell.reset();
        } else {
          cell = AnyText(rng);
          s.SetValue(at, columns[c], Variant(*cell));
        }
        touched = at;
      } else {
        const int c = static_cast<int>(rng() % 2);
        internal[static_cast<std::size_t>(c)] = AnyText(rng);
        s.SetValue(-1, columns[c], Variant(*internal[static_cast<std::size_t>(c)]));
        touched = -1;
      }
      ASSERT_EQ(s.RecordCount(), static_cast<int>(plain.size())) << "seed " << seed << ", step " << step;
      if (touched > -2) {
        ASSERT_TRUE(check(touched)) << "record " << touched << ", seed " << seed << ", step " << step;
      }
      if (step % 1000 == 999 || step == 7999) {
        ASSERT_TRUE(check(-1)) << "the internal record, seed " << seed << ", step " << step;
        for (int r = 0; r < static_cast<int>(plain.size()); ++r)
          ASSERT_TRUE(check(r)) << "record " << r << ", seed " << seed << ", step " << step;
      }
    }
  }
}

// Deletes scattered over many records and a clear give the memory of the texts back: the slabs
// hold at most twice what a vector of the same texts takes, and a cleared controller about
// nothing. Over a long random run the slabs stay within the same bound.
TEST(StorageCompactValues, DeletesAndClearsGiveTextMemoryBack) {
  if (!VT_HEAP_COUNTED) GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
  auto heap = [] { return mallinfo2().uordblks + mallinfo2().hblkhd; };
  auto vectorHeap = [&heap](const std::vector<std::string>& ATexts) {
    const std::size_t before = heap();
    std::vector<std::string> copy(ATexts);
    return heap() - before;
  };
  constexpr int kRecords = 50000;
  std::vector<std::string> texts, kept;
  std::vector<int> doomed;
  for (int r = 0; r < kRecords; ++r) {
    texts.push_back("text " + std::to_string(1000000000000000 + r));  // 21 bytes
    if (r % 50 == 0)
      kept.push_back(texts.back());
    else
      doomed.push_back(r);
  }
  TObject item;
  const std::size_t base = heap();
  {
    TkcDataController dc{nullptr};
    dc.AddItem(&item);
    dc.ChangeValueTypeClass(0, TkcStringValueType::Class());
    auto load = [&] {
      dc.BeginUpdate();
      dc.SetRecordCount(kRecords);
      for (int r = 0; r < kRecords; ++r) dc.SetValue(r, 0, Variant(texts[static_cast<std::size_t>(r)]));
      dc.EndUpdate();
    };
    load();
    dc.DeleteRecordList(doomed);
    ASSERT_EQ(dc.GetRecordCount(), static_cast<int>(kept.size()));
    EXPECT_EQ(dc.GetValue(7, 0).AsString(), kept[7]);
    const std::size_t vector = vectorHeap(kept);
    EXPECT_LE(kcTextSlabUsage().Held, 2 * vector);
    EXPECT_LE(heap() - base, 2 * vector) << "the controller after the scattered delete";
    load();
    dc.SetRecordCount(0);
    EXPECT_EQ(kcTextSlabUsage().Held, 0u);
    EXPECT_LT(heap() - base, std::size_t{64} << 10) << "the cleared controller";
  }
  {
    TkcDataStorage s;
    TkcValueDef* column = s.ValueDefs()->AddColumn(TkcStringValueType::Class(), true, false, nullptr);
    std::mt19937 rng(5);
    std::vector<std::string> plain;
    auto text = [&rng] { return std::string(12 + rng() % 29, static_cast<char>('a' + rng() % 26)); };
    for (int step = 0; step < 60000; ++step) {
      const unsigned op = plain.size() < 2000 ? 0 : rng() % 3;
      if (op == 0) {
        const int at = static_cast<int>(rng() % (plain.size() + 1));
        s.InsertRecord(at);
        plain.insert(plain.begin() + at, text());
        s.SetValue(at, column, Variant(plain[static_cast<std::size_t>(at)]));
      } else if (op == 1) {
        const int at = static_cast<int>(rng() % plain.size());
        s.DeleteRecord(at);
        plain.erase(plain.begin() + at);
      } else {
        const int at = static_cast<int>(rng() % plain.size());
        plain[static_cast<std::size_t>(at)] = text();
        s.SetValue(at, column, Variant(plain[static_cast<std::size_t>(at)]));
      }
      if (step % 10000 == 9999) {
        ASSERT_LE(kcTextSlabUsage().Held, 2 * vectorHeap(plain)) << "step " << step << ", " << plain.size() << " texts";
      }
    }
  }
}

}  // namespace
