// An unbound data controller over 1,000,000 records of five columns (a random integer, a text of
// (almost) distinct values, a grouping integer of 1,000 random values, float, date). Each timed
// operation runs in rounds interleaved with its anchor, plain code over plain vectors of the same
// values; a round's ratio is operation / anchor of that round, and the median of the per-round
// ratios is reported (the machine is shared: two medians of separate lists could mislead):
// - filter value list of the text column / the column's distinct values by sort and unique;
// - footer summaries of five kinds (the items exist; the timing is their recalculation) / five
//   plain loops, one per kind;
// - group by the 1,000-value column / std::stable_sort of (key, record index) pairs;
// - group sums over those groups (recalculation) / one pass adding into 1,000 slots;
// - filter integer > c / a plain loop over the integers keeping the passing indexes;
// - sort by the integer column / std::stable_sort of (key, record index) pairs;
// - filter LIKE / the same pattern matched over the texts;
// - filter value list of the integer column, capped at 1,000 entries as the program's drop-down
//   is, and uncapped / the column's distinct values by sort and unique;
// - deleting every other record (a footer sum keeps the column's packed copy) / erase-remove of
//   the same rows from a plain vector of rows of the same values.
// Every ratio is printed with its goal; the worst against its goal comes last.
//
// With --types: a dataset controller over a client dataset of 1,000,000 rows, one column per type
// the server gives (DATE, TIME, TIMESTAMP, NUMERIC(18,4), DOUBLE PRECISION, VARCHAR), each of
// distinct values in random order, as the result grid holds them. Per type, in interleaved rounds:
// - the filter value list of all 1,000,000 values, and capped at 1,000 entries as the program's
//   drop-down is / sort and unique of the same values in a plain vector (double, the scaled
//   integer of the number, std::string); and the list's heap / that vector's heap.
// The worst ratio against its goal comes last. (Header sorts of every type are measured on the
// engine's result through the grid: bench_header_sort.)
// Before the timings, the memory the records' texts hold (the heap in use by mallinfo2, and the
// text slabs' own count) against a std::vector<std::string> of the same texts: after deleting
// 999 of every 1,000 records of 20-byte texts, after clearing them, and through a long random run
// of inserts, deletes and edits over 20,000 records.

#include <malloc.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchHeap.h"
#include "bench/BenchTiming.h"
#include "data/kcDBData.h"
#include "data/kcDataSummary.h"
#include "platform/db/DBClient.h"

#include <cstring>
#include <stdexcept>

#include "platform/core/DateUtils.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kRuns = 7;

struct Bench {
  Bench() {
    TkcValueTypeClass types[] = {TkcIntegerValueType::Class(), TkcStringValueType::Class(),
                                 TkcIntegerValueType::Class(), TkcFloatValueType::Class(),
                                 TkcDateTimeValueType::Class()};
    for (int i = 0; i < 5; ++i) {
      items.push_back(std::make_unique<TObject>());
      dc.AddItem(items.back().get());
      dc.ChangeValueTypeClass(i, types[i]);
    }
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> any(0, 1 << 30), group(0, 999);
    const char* syllables[] = {"ka", "ro", "mi", "ab", "tel", "us", "ve", "qo"};
    ints.resize(kRecords);
    groups.resize(kRecords);
    texts.resize(kRecords);
    for (int r = 0; r < kRecords; ++r) {
      const auto i = static_cast<std::size_t>(r);
      ints[i] = any(rng);
      groups[i] = group(rng);
      std::string t;
      while (t.size() < 16 + static_cast<std::size_t>(r % 13)) t += syllables[any(rng) % 8];
      texts[i] = t;
    }
  }

  void Load() {
    dc.BeginUpdate();
    dc.SetRecordCount(0);
    dc.SetRecordCount(kRecords);
    for (int r = 0; r < kRecords; ++r) {
      const auto i = static_cast<std::size_t>(r);
      dc.SetValue(r, 0, Variant(ints[i]));
      dc.SetValue(r, 1, Variant(texts[i]));
      dc.SetValue(r, 2, Variant(groups[i]));
      dc.SetValue(r, 3, Variant(r * 0.25));
      dc.SetValue(r, 4, Variant::FromDate(45000.0 + r % 3000));
    }
    dc.EndUpdate();
  }

  TkcDataController dc{nullptr};
  std::vector<std::unique_ptr<TObject>> items;
  std::vector<int> ints, groups;
  std::vector<std::string> texts;
};

// One row of the table: the operation's and the anchor's times and the per-round ratios.
struct Row {
  const char* name;
  const char* anchor;
  double goal;
  std::vector<double> op, ref, ratio;
  Row(const char* AName, const char* AAnchor, double AGoal) : name(AName), anchor(AAnchor), goal(AGoal) {}
  void Add(double AOp, double ARef) {
    op.push_back(AOp);
    ref.push_back(ARef);
    ratio.push_back(AOp / ARef);
  }
};

volatile std::int64_t gSink;

std::size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

double KB(std::size_t ABytes) { return static_cast<double>(ABytes) / 1024.0; }

// The heap a vector of the texts takes (its array and the texts' own blocks).
std::size_t VectorHeap(const std::vector<std::string>& ATexts) {
  const std::size_t before = HeapInUse();
  std::vector<std::string> copy(ATexts);
  return HeapInUse() - before;
}

// One text column of an unbound controller; the memory it holds, measured from before it was made
// (the plain lists of this function are made before that).
void MemoryFigures() {
  std::printf("memory: heap in use by the controller; text slabs: held / live bytes\n");
  {
    constexpr int kMany = 1000000;
    std::vector<std::string> texts(kMany), kept;
    std::vector<int> doomed;
    char buffer[32];
    for (int r = 0; r < kMany; ++r) {
      std::snprintf(buffer, sizeof buffer, "text %015d", r);  // 20 bytes
      texts[static_cast<std::size_t>(r)] = buffer;
      if (r % 1000 == 0)
        kept.push_back(buffer);
      else
        doomed.push_back(r);
    }
    const std::size_t vector = VectorHeap(kept);
    TObject item;
    const std::size_t base = HeapInUse();
    auto dc = std::make_unique<TkcDataController>(nullptr);
    dc->AddItem(&item);
    dc->ChangeValueTypeClass(0, TkcStringValueType::Class());
    auto load = [&] {
      dc->BeginUpdate();
      dc->SetRecordCount(kMany);
      for (int r = 0; r < kMany; ++r) dc->SetValue(r, 0, Variant(texts[static_cast<std::size_t>(r)]));
      dc->EndUpdate();
    };
    load();
    const std::size_t loaded = HeapInUse() - base;
    dc->DeleteRecordList(doomed);
    const std::size_t afterDelete = HeapInUse() - base;
    const TkcTextSlabUsage slabs = kcTextSlabUsage();
    std::printf("  1,000,000 records of 20-byte texts: controller %.1f MB\n", KB(loaded) / 1024);
    std::printf("  999 of each 1,000 deleted in one list: controller %.1f KB, slabs %.1f / %.1f KB, vector of the %zu "
                "texts %.1f KB\n",
                KB(afterDelete), KB(slabs.Held), KB(slabs.Live), kept.size(), KB(vector));
    std::printf("  ratio slabs / vector after the scattered delete %.2f (goal <= 2.0), controller / vector %.2f\n",
                static_cast<double>(slabs.Held) / static_cast<double>(vector),
                static_cast<double>(afterDelete) / static_cast<double>(vector));
    load();
    dc->SetRecordCount(0);
    const std::size_t cleared = HeapInUse() - base;
    std::printf("  1,000,000 records loaded again and cleared: controller %.1f KB, slabs %.1f KB (goal < 1 MB)\n",
                KB(cleared), KB(kcTextSlabUsage().Held));
  }
  {
    // A long random run: inserts, deletes and edits of texts of 12 to 40 bytes over about 20,000
    // records; the heap is read every 50,000 steps.
    TkcDataController dc{nullptr};
    TObject item;
    dc.AddItem(&item);
    dc.ChangeValueTypeClass(0, TkcStringValueType::Class());
    std::mt19937 rng(7);
    auto text = [&rng] {
      std::string t(12 + rng() % 29, ' ');
      for (char& c : t) c = static_cast<char>('a' + rng() % 26);
      return t;
    };
    const std::size_t start = HeapInUse();
    dc.BeginUpdate();
    dc.SetRecordCount(20000);
    for (int r = 0; r < 20000; ++r) dc.SetValue(r, 0, Variant(text()));
    std::size_t peak = 0, peakSlabs = 0;
    for (int step = 1; step <= 1000000; ++step) {
      const int count = dc.GetRecordCount();
      switch (rng() % 3) {
        case 0: {
          const int r = count == 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(count + 1));
          dc.InsertNewRecord(r);
          dc.SetValue(r, 0, Variant(text()));
          break;
        }
        case 1:
          if (count > 0) {
            std::vector<int> one{static_cast<int>(rng() % static_cast<unsigned>(count))};
            dc.DeleteRecordList(one);
          }
          break;
        default:
          if (count > 0) dc.SetValue(static_cast<int>(rng() % static_cast<unsigned>(count)), 0, Variant(text()));
      }
      if (step % 50000 == 0) {
        peak = std::max(peak, HeapInUse() - start);
        peakSlabs = std::max(peakSlabs, kcTextSlabUsage().Held);
      }
    }
    dc.EndUpdate();
    std::vector<std::string> texts;
    for (int r = 0; r < dc.GetRecordCount(); ++r) texts.push_back(dc.GetValue(r, 0).AsString());
    const std::size_t vector = VectorHeap(texts);
    std::printf("  random run, 1,000,000 steps over %zu records: controller peak %.1f KB, slabs peak %.1f KB "
                "(live now %.1f KB), vector %.1f KB\n",
                texts.size(), KB(peak), KB(peakSlabs), KB(kcTextSlabUsage().Live), KB(vector));
    std::printf("  ratio slabs / vector in the random run %.2f (goal <= 2.0), controller / vector %.2f\n",
                static_cast<double>(peakSlabs) / static_cast<double>(vector),
                static_cast<double>(peak) / static_cast<double>(vector));
  }
}

}  // namespace

namespace {

// ---- Per type (--types) ---------------------------------------------------------------------

struct TTypeColumn {
  const char* Name;
  TFieldType Type;
  std::vector<double> Numbers;     // dates, times, time stamps, doubles
  std::vector<std::int64_t> Scaled;  // NUMERIC(18,4) as the server sends it
  std::vector<std::string> Texts;
};

// The plain anchor of a column: sort and unique of its values in a vector; answers the vector's
// heap in AHeap.
double SortUnique(const TTypeColumn& AColumn, std::size_t& AHeap, std::size_t& ADistinct) {
  const std::size_t before = gHeld;
  double seconds = 0;
  if (!AColumn.Texts.empty()) {
    std::vector<std::string> v(AColumn.Texts);
    AHeap = gHeld - before;
    seconds = Seconds([&] {
      std::sort(v.begin(), v.end());
      ADistinct = static_cast<std::size_t>(std::unique(v.begin(), v.end()) - v.begin());
    });
  } else if (!AColumn.Scaled.empty()) {
    std::vector<std::int64_t> v(AColumn.Scaled);
    AHeap = gHeld - before;
    seconds = Seconds([&] {
      std::sort(v.begin(), v.end());
      ADistinct = static_cast<std::size_t>(std::unique(v.begin(), v.end()) - v.begin());
    });
  } else {
    std::vector<double> v(AColumn.Numbers);
    AHeap = gHeld - before;
    seconds = Seconds([&] {
      std::sort(v.begin(), v.end());
      ADistinct = static_cast<std::size_t>(std::unique(v.begin(), v.end()) - v.begin());
    });
  }
  return seconds;
}

int RunTypes() {
  constexpr int kRows = kRecords;
  std::mt19937 rng(89);
  std::vector<int> order(kRows);
  for (int i = 0; i < kRows; ++i) order[static_cast<std::size_t>(i)] = i;
  auto shuffled = [&] {
    std::shuffle(order.begin(), order.end(), rng);
    return order;
  };
  std::vector<TTypeColumn> columns(6);
  columns[0] = {"DATE", ftDate, {}, {}, {}};
  columns[1] = {"TIME", ftTime, {}, {}, {}};
  columns[2] = {"TIMESTAMP", ftDateTime, {}, {}, {}};
  columns[3] = {"NUMERIC(18,4)", ftFMTBcd, {}, {}, {}};
  columns[4] = {"DOUBLE PRECISION", ftFloat, {}, {}, {}};
  columns[5] = {"VARCHAR(40)", ftString, {}, {}, {}};
  {
    // Distinct values: days from 0358 on (some before 1899-12-30), times of day 80 ms apart, time
    // stamps 8 h 52 min apart from 1897 on (the first ones before day 0), numbers, doubles, texts.
    auto k = shuffled();
    for (int i : k) columns[0].Numbers.push_back(-560000.0 + 3.0 * i);
    k = shuffled();
    for (int i : k) columns[1].Numbers.push_back(static_cast<double>(i) * 80.0 / 86400000.0);
    k = shuffled();
    for (int i : k) columns[2].Numbers.push_back(CombineDateTime(-1000.0 + std::floor(i * 0.37), (i * 0.37) - std::floor(i * 0.37)));
    k = shuffled();
    for (int i : k) columns[3].Scaled.push_back(static_cast<std::int64_t>(i) * 12345 - 6000000000LL);
    k = shuffled();
    for (int i : k) columns[4].Numbers.push_back(i * 0.37 - 1e5);
    k = shuffled();
    char buffer[48];
    for (int i : k) {
      std::snprintf(buffer, sizeof buffer, "customer %d of %d", i, i % 97);
      columns[5].Texts.push_back(buffer);
    }
  }
  TClientDataSet ds(nullptr);
  const char* names[] = {"D", "T", "TS", "N", "F", "S"};
  for (std::size_t c = 0; c < columns.size(); ++c)
    ds.FieldDefs().Add(names[c], columns[c].Type, columns[c].Type == ftString ? 40 : columns[c].Type == ftFMTBcd ? 4 : 0);
  ds.CreateDataSet();
  for (int r = 0; r < kRows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    ds.AppendRecord({Variant::FromDate(columns[0].Numbers[i]), Variant::FromDate(columns[1].Numbers[i]),
                     Variant::FromDate(columns[2].Numbers[i]), Variant(ScaledToBcd(columns[3].Scaled[i], 4)),
                     Variant(columns[4].Numbers[i]), Variant(columns[5].Texts[i])});
  }
  TDataSource source(nullptr);
  source.SetDataSet(&ds);
  TkcDBDataController dc(nullptr);
  std::vector<std::unique_ptr<TObject>> items;
  for (const char* name : names) {
    items.push_back(std::make_unique<TObject>());
    dc.AddItem(items.back().get());
    dc.SetItemFieldName(dc.GetItemCount() - 1, name);
  }
  const double load = Seconds([&] { dc.SetDataSource(&source); });
  if (dc.GetRecordCount() != kRows) throw std::runtime_error("the controller loaded too few rows");
  std::printf("%d rows loaded into the dataset controller in %.2f s\n", kRows, load);

  struct TTypeRows {
    Row list{"value list, 1,000,000 distinct", "sort and unique of a vector", 2.0};
    Row capped{"value list, capped at 1,000", "sort and unique of a vector", 2.0};
    double listHeap = 0, vectorHeap = 0;
  };
  std::vector<TTypeRows> rows(columns.size());
  std::size_t checksum = 0;
  TkcDataFilterCriteria* filter = dc.Filter();
  for (int run = 0; run < kRuns; ++run) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
      TTypeRows& t = rows[c];
      const int item = static_cast<int>(c);
      std::size_t vectorHeap = 0, distinct = 0;
      {
        filter->SetMaxValueListCount(0);
        std::unique_ptr<TkcDataFilterValueList> list(filter->CreateValueList());
        const double anchor = SortUnique(columns[c], vectorHeap, distinct);
        const std::size_t before = gHeld;
        t.list.Add(Seconds([&] { list->Load(item, true); }), anchor);
        t.listHeap = static_cast<double>(gHeld - before);
        t.vectorHeap = static_cast<double>(vectorHeap);
        checksum += static_cast<std::size_t>(list->GetCount()) + distinct;
        if (list->GetCount() != kRows + 2) throw std::runtime_error("the value list of " + std::string(names[c]) + " misses values");
      }
      {
        filter->SetMaxValueListCount(1000);
        std::unique_ptr<TkcDataFilterValueList> list(filter->CreateValueList());
        const double anchor = SortUnique(columns[c], vectorHeap, distinct);
        t.capped.Add(Seconds([&] { list->Load(item, true); }), anchor);
        checksum += static_cast<std::size_t>(list->GetCount());
      }
    }
  }
  dc.SetDataSource(nullptr);
  std::printf("checksum %zu\n", checksum);
  auto ms = [](const std::vector<double>& v) { return Median(v) * 1e3; };
  const Row* worst = nullptr;
  std::string worstName;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    TTypeRows& t = rows[c];
    std::printf("%s:\n", columns[c].Name);
    for (Row* r : {&t.list, &t.capped}) {
      std::printf("  %-34s %8.1f ms (%s %.1f ms): ratio %5.2f (goal <= %.1f)\n", r->name, ms(r->op), r->anchor, ms(r->ref),
                  Median(r->ratio), r->goal);
      if (!worst || Median(r->ratio) / r->goal > Median(worst->ratio) / worst->goal) {
        worst = r;
        worstName = columns[c].Name;
      }
    }
    std::printf("  value list heap %.1f MB, vector %.1f MB: ratio %.2f (goal <= 1.5)\n", t.listHeap / 1048576,
                t.vectorHeap / 1048576, t.listHeap / t.vectorHeap);
  }
  std::printf("worst ratio against its goal: %s %s %.2f (goal <= %.1f)\n", worstName.c_str(), worst->name,
              Median(worst->ratio), worst->goal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--types") {
    try {
      return RunTypes();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_data_controller: %s\n", e.what());
      return 1;
    }
  }
  MemoryFigures();
  Bench b;
  Row valueList{"filter value list, 1,000,000 distinct", "sort and unique of the texts", 2.0};
  Row footer{"footer summaries, 5 kinds", "five plain loops, one per kind", 10.0};
  Row group{"group by 1,000 random values", "stable_sort of (key, index) pairs", 1.5};
  Row groupSums{"group sums, 1,000 groups", "one pass adding into 1,000 slots", 10.0};
  Row filterCmp{"filter integer > c", "plain loop over the integers", 3.0};
  Row sortInt{"sort by integer", "stable_sort of (key, index) pairs", 1.5};
  Row filterLike{"filter LIKE", "the pattern over the texts", 2.0};
  Row intList{"integer value list, capped at 1,000", "sort and unique of the integers", 2.0};
  Row intListAll{"integer value list, 1,000,000 distinct", "sort and unique of the integers", 2.0};
  Row deleteList{"delete 500,000 of 1,000,000 records", "erase-remove from a vector of rows", 2.0};
  std::vector<double> load, sortText, expand, selectAll, selectRange;

  load.push_back(Seconds([&] { b.Load(); }));

  const int threshold = 1 << 29;
  const char* pattern = "%ab%ka%";
  TkcLikePattern like;
  like.Prepare(pattern, U'%', U'_');
  std::size_t checksum = 0;
  TkcDataSummary* summary = b.dc.Summary();
  TkcDataFilterCriteria* filter = b.dc.Filter();
  std::vector<int> kept;
  kept.reserve(kRecords);

  for (int run = 0; run < kRuns; ++run) {
    // Integer sort against std::stable_sort of (key, index) pairs of the same values.
    {
      std::vector<std::pair<int, int>> pairs(kRecords);
      for (int r = 0; r < kRecords; ++r) pairs[static_cast<std::size_t>(r)] = {b.ints[static_cast<std::size_t>(r)], r};
      const double ref = Seconds([&] { std::stable_sort(pairs.begin(), pairs.end()); });
      b.dc.ClearSorting(false);
      sortInt.Add(Seconds([&] { b.dc.SetItemSortOrder(0, soAscending); }), ref);
      checksum += static_cast<std::size_t>(b.dc.GetFilteredRecordIndex(0) == pairs[0].second);
      b.dc.ClearSorting(false);
      sortText.push_back(Seconds([&] { b.dc.SetItemSortOrder(1, soAscending); }));
      b.dc.ClearSorting(false);
    }

    // Grouping against std::stable_sort of (group value, index) pairs.
    {
      std::vector<std::pair<int, int>> pairs(kRecords);
      for (int r = 0; r < kRecords; ++r)
        pairs[static_cast<std::size_t>(r)] = {b.groups[static_cast<std::size_t>(r)], r};
      const double ref = Seconds([&] { std::stable_sort(pairs.begin(), pairs.end()); });
      group.Add(Seconds([&] { b.dc.Groups()->SetItemGroupIndex(2, 0); }), ref);
      checksum += static_cast<std::size_t>(b.dc.GetRowCount());
    }

    // Group sums (the item exists; its values are recalculated) against 1,000 slots.
    {
      summary->BeginUpdate();
      TkcDataSummaryItem* item = summary->DefaultGroupSummaryItems()->Add();
      item->SetItemLink(b.items[0].get());
      item->SetKind(skSum);
      summary->EndUpdate();
      std::vector<std::int64_t> slots(1000);
      const double ref = Seconds([&] {
        std::fill(slots.begin(), slots.end(), 0);
        for (int r = 0; r < kRecords; ++r)
          slots[static_cast<std::size_t>(b.groups[static_cast<std::size_t>(r)])] += b.ints[static_cast<std::size_t>(r)];
      });
      gSink = slots[7];
      groupSums.Add(Seconds([&] { b.dc.DataControllerInfo()->SummaryChanged(false); }), ref);
      summary->DefaultGroupSummaryItems()->Clear();
      expand.push_back(Seconds([&] { b.dc.Groups()->ExpandAll(); }));
      checksum += static_cast<std::size_t>(b.dc.GetRowCount());
      b.dc.Groups()->ClearGrouping();
    }

    // Footer summaries of five kinds (the items exist) against five plain loops.
    {
      summary->BeginUpdate();
      for (TkcSummaryKind kind : {skSum, skCount, skMin, skMax, skAverage}) {
        TkcDataSummaryItem* item = summary->FooterSummaryItems()->Add();
        item->SetItemLink(b.items[0].get());
        item->SetKind(kind);
      }
      summary->EndUpdate();
      const double ref = Seconds([&] {
        const std::vector<int>& v = b.ints;
        std::int64_t sum = 0, count = 0, sum2 = 0;
        int low = INT_MAX, high = INT_MIN;
        for (int x : v) sum += x;
        for (int x : v) count += x != INT_MIN;
        for (int x : v) low = std::min(low, x);
        for (int x : v) high = std::max(high, x);
        for (int x : v) sum2 += x;
        gSink = sum + count + low + high + sum2 / static_cast<std::int64_t>(v.size());
      });
      footer.Add(Seconds([&] { b.dc.DataControllerInfo()->SummaryChanged(false); }), ref);
      checksum += static_cast<std::size_t>(summary->FooterValue(1).AsInteger());
      summary->FooterSummaryItems()->Clear();
    }

    // Filter passes against plain loops over the same values.
    {
      filter->Clear();
      filter->AddItem(nullptr, b.items[0].get(), foGreater, Variant(threshold), "");
      const double ref = Seconds([&] {
        kept.clear();
        for (int r = 0; r < kRecords; ++r)
          if (b.ints[static_cast<std::size_t>(r)] > threshold) kept.push_back(r);
      });
      filterCmp.Add(Seconds([&] { filter->SetActive(true); }), ref);
      const int passed = b.dc.GetFilteredRecordCount();
      filter->SetActive(false);
      if (static_cast<int>(kept.size()) != passed) std::printf("mismatch: %d vs %zu\n", passed, kept.size());

      filter->Clear();
      filter->AddItem(nullptr, b.items[1].get(), foLike, Variant(pattern), pattern);
      const double likeRef = Seconds([&] {
        kept.clear();
        for (int r = 0; r < kRecords; ++r)
          if (like.Matches(b.texts[static_cast<std::size_t>(r)])) kept.push_back(r);
      });
      filterLike.Add(Seconds([&] { filter->SetActive(true); }), likeRef);
      const int likePassed = b.dc.GetFilteredRecordCount();
      filter->SetActive(false);
      if (static_cast<int>(kept.size()) != likePassed) std::printf("mismatch: %d vs %zu\n", likePassed, kept.size());
      filter->Clear();
    }

    b.dc.SetMultiSelect(true);
    selectAll.push_back(Seconds([&] { b.dc.SelectAll(); }));
    checksum += static_cast<std::size_t>(b.dc.GetSelectedCount());
    b.dc.ClearSelection();
    b.dc.ChangeRowSelection(10, true);
    b.dc.ChangeRowSelection(900000, true);
    b.dc.SetSelectionAnchor(100);
    selectRange.push_back(Seconds([&] { b.dc.SelectFromAnchor(800000, true); }));
    checksum += static_cast<std::size_t>(b.dc.GetSelectedCount());
    b.dc.SetMultiSelect(false);

    // The value list of the text column against its distinct values by sort and unique.
    {
      std::unique_ptr<TkcDataFilterValueList> list(filter->CreateValueList());
      std::size_t distinct = 0;
      const double ref = Seconds([&] {
        std::vector<std::string> values(b.texts);
        std::sort(values.begin(), values.end());
        distinct = static_cast<std::size_t>(std::unique(values.begin(), values.end()) - values.begin());
      });
      valueList.Add(Seconds([&] { list->Load(1, true); }), ref);
      checksum += static_cast<std::size_t>(list->GetCount()) + distinct;
    }

    // The value list of the integer column, capped and not, against sort and unique.
    {
      std::unique_ptr<TkcDataFilterValueList> list(filter->CreateValueList());
      std::size_t distinct = 0;
      auto sortUnique = [&] {
        return Seconds([&] {
          std::vector<int> values(b.ints);
          std::sort(values.begin(), values.end());
          distinct = static_cast<std::size_t>(std::unique(values.begin(), values.end()) - values.begin());
        });
      };
      filter->SetMaxValueListCount(1000);
      intList.Add(Seconds([&] { list->Load(0, true); }), sortUnique());
      checksum += static_cast<std::size_t>(list->GetCount());
      filter->SetMaxValueListCount(0);
      intListAll.Add(Seconds([&] { list->Load(0, true); }), sortUnique());
      checksum += static_cast<std::size_t>(list->GetCount()) + distinct;
    }

    // Every other record deleted, with a footer sum over the integer column, against erase-remove
    // of the same rows; the records are loaded again for the next round.
    {
      struct PlainRow {
        int Int;
        std::string Text;
        int Group;
        double Float, Date;
      };
      std::vector<PlainRow> rows;
      rows.reserve(kRecords);
      for (int r = 0; r < kRecords; ++r) {
        const auto i = static_cast<std::size_t>(r);
        rows.push_back({b.ints[i], b.texts[i], b.groups[i], r * 0.25, 45000.0 + r % 3000});
      }
      std::vector<int> doomed;
      for (int r = 0; r < kRecords; r += 2) doomed.push_back(r);
      const double ref = Seconds([&] {
        std::size_t i = 0;
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const PlainRow&) { return i++ % 2 == 0; }),
                   rows.end());
      });
      summary->BeginUpdate();
      TkcDataSummaryItem* item = summary->FooterSummaryItems()->Add();
      item->SetItemLink(b.items[0].get());
      item->SetKind(skSum);
      summary->EndUpdate();
      deleteList.Add(Seconds([&] { b.dc.DeleteRecordList(doomed); }), ref);
      checksum += static_cast<std::size_t>(b.dc.GetRecordCount()) + rows.size();
      summary->FooterSummaryItems()->Clear();
      b.Load();
    }
  }

  auto ms = [](const std::vector<double>& v) { return Median(v) * 1e3; };
  std::printf("records                    %d (checksum %zu)\n", kRecords, checksum);
  std::printf("load                       %8.1f ms\n", ms(load));
  std::printf("sort by text               %8.1f ms\n", ms(sortText));
  std::printf("expand all                 %8.1f ms\n", ms(expand));
  std::printf("select all                 %8.1f ms\n", ms(selectAll));
  std::printf("select a range of 700,000  %8.1f ms\n", ms(selectRange));
  Row* rows[] = {&valueList, &footer,     &group,     &groupSums, &filterCmp,
                 &sortInt,   &filterLike, &intList,   &intListAll, &deleteList};
  for (Row* r : rows)
    std::printf("%-38s %8.1f ms   (%s %.1f ms)\n", r->name, ms(r->op), r->anchor, ms(r->ref));
  std::printf("filter value list: %.3f s (goal < 0.5 s)\n", Median(valueList.op));
  Row* worst = nullptr;
  for (Row* r : rows) {
    const double ratio = Median(r->ratio);
    std::printf("ratio %-38s %6.2f (goal <= %.1f)\n", r->name, ratio, r->goal);
    if (!worst || ratio / r->goal > Median(worst->ratio) / worst->goal) worst = r;
  }
  std::printf("worst ratio against its goal: %s %.2f (goal <= %.1f)\n", worst->name, Median(worst->ratio),
              worst->goal);
  return 0;
}
