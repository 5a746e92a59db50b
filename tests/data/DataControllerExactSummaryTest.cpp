// Summaries that are exact or say they cannot be: sums of 64-bit integers and currencies whose
// way passes outside the range, results that fit no kind, summaries after a type change, and
// float sums that do not depend on how the rows are sorted, grouped or expanded.

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "DataControllerTestSupport.h"
#include "data/kcDataSummary.h"
#include "data/kcDataUtils.h"

namespace {

struct SummaryFixture : ControllerFixture {
  SummaryFixture(TkcValueTypeClass AType, const std::vector<Variant>& AValues)
      : ControllerFixture({AType, TkcIntegerValueType::Class()}) {
    std::vector<std::vector<Variant>> rows;
    for (const Variant& v : AValues) rows.push_back({v, Variant(1)});
    Load(rows);
    TkcDataSummary* summary = dc.Summary();
    summary->BeginUpdate();
    for (TkcSummaryKind k : {skSum, skAverage, skCount})
      for (TkcDataSummaryItems* items : {static_cast<TkcDataSummaryItems*>(summary->FooterSummaryItems()),
                                         static_cast<TkcDataSummaryItems*>(summary->DefaultGroupSummaryItems())}) {
        TkcDataSummaryItem* item = items->Add();
        item->SetItemLink(this->items[0].get());
        item->SetKind(k);
      }
    summary->EndUpdate();
  }
  // Footer and then the one group's values: sum, average, count.
  std::vector<Variant> Footer() {
    return {dc.Summary()->FooterValue(0), dc.Summary()->FooterValue(1), dc.Summary()->FooterValue(2)};
  }
  std::vector<Variant> Group() {
    dc.Groups()->SetItemGroupIndex(1, 0);
    const Variant v = dc.DataControllerInfo()->DataGroups()->GetItem(0)->SummaryValues;
    return {v.GetItem(0), v.GetItem(1), v.GetItem(2)};
  }
};

Variant Int64(std::int64_t v) { return Variant::FromInt64(v); }
Variant Money(std::int64_t raw) { return Variant(Currency::FromRaw(raw)); }

// Fast paths allowed or not while it lives.
struct FastPathsScope {
  explicit FastPathsScope(bool AAllowed) { kcSetFastPathsAllowed(AAllowed); }
  ~FastPathsScope() { kcSetFastPathsAllowed(true); }
};

}  // namespace

TEST(DataControllerExactSummary, SumsAreExactOrNull) {
  struct Case {
    const char* name;
    TkcValueTypeClass type;
    std::vector<Variant> values;
    Variant sum, average;  // Null: no kind holds the sum
  } cases[] = {
      {"int64 back into range", TkcLargeIntValueType::Class(), {Int64(INT64_MIN), Int64(-1), Int64(1)},
       Int64(INT64_MIN), Variant(static_cast<double>(INT64_MIN) / 3)},
      {"int64 out and back", TkcLargeIntValueType::Class(), {Int64(INT64_MAX), Int64(INT64_MAX), Int64(-INT64_MAX)},
       Int64(INT64_MAX), Variant(static_cast<double>(INT64_MAX) / 3)},
      {"int64 below every kind", TkcLargeIntValueType::Class(), {Int64(INT64_MIN), Int64(INT64_MIN), Null()}, Null(),
       Variant(static_cast<double>(INT64_MIN) * 2 / 3)},
      {"int64 above int64 fits unsigned", TkcLargeIntValueType::Class(), {Int64(INT64_MAX), Int64(INT64_MAX)},
       Variant(static_cast<unsigned long long>(INT64_MAX) * 2), Variant(static_cast<double>(INT64_MAX))},
      {"currency back into range", TkcCurrencyValueType::Class(), {Money(INT64_MIN), Money(-1), Money(1)},
       Money(INT64_MIN), Money(INT64_MIN / 3 - 1)},  // rounded half to even
      {"currency past its range", TkcCurrencyValueType::Class(), {Money(INT64_MAX), Money(1)}, Null(),
       Money(INT64_MAX / 2 + 1)},
      {"currency of only Nulls", TkcCurrencyValueType::Class(), {Null(), Null()}, Money(0), Money(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SummaryFixture f(c.type, c.values);
    const Variant count(static_cast<int>(c.values.size()));
    for (const auto& got : {f.Footer(), f.Group()}) {
      EXPECT_TRUE(got[0].EqualsWithType(c.sum)) << VarDebugText(got[0]) << " / " << VarDebugText(c.sum);
      EXPECT_TRUE(got[1].EqualsWithType(c.average)) << VarDebugText(got[1]) << " / " << VarDebugText(c.average);
      EXPECT_TRUE(got[2].EqualsWithType(count));
    }
  }
}

// A handler's sums take the variant path: past the range they read Null, never a wrong number.
TEST(DataControllerExactSummary, AHandlersSumPastTheRangeIsNull) {
  SummaryFixture f(TkcLargeIntValueType::Class(), {Int64(INT64_MIN), Int64(-1), Int64(1)});
  f.dc.Summary()->FooterSummaryItems()->OnSummary = [](TkcDataSummaryItems*, const TkcSummaryEventArguments&,
                                                        TkcSummaryEventOutArguments&) {};
  f.dc.DataControllerInfo()->SummaryChanged(false);
  EXPECT_TRUE(f.Footer()[0].IsNull());
  EXPECT_EQ(f.Footer()[2], Variant(3));
}

TEST(DataControllerExactSummary, SummariesFollowAValueTypeChange) {
  SummaryFixture f(TkcIntegerValueType::Class(), {Variant(1), Variant(2), Variant(3)});
  ASSERT_EQ(f.Footer()[0], Variant(6));
  f.dc.ChangeValueTypeClass(0, TkcStringValueType::Class());
  ASSERT_TRUE(f.dc.GetValue(0, 0).IsNull());
  EXPECT_EQ(f.Footer()[0], Variant(0));  // Nulls add nothing
  EXPECT_EQ(f.Footer()[2], Variant(3));
  f.dc.BeginUpdate();
  f.dc.SetValue(1, 0, Variant("5"));
  f.dc.EndUpdate();
  EXPECT_EQ(f.Footer()[0], Variant(5));
}

// Every first-level grouping value Null: the integer group pass has no key range to build.
TEST(DataControllerExactSummary, GroupsOfOnlyNullValues) {
  ControllerFixture f({TkcIntegerValueType::Class(), TkcIntegerValueType::Class()});
  f.Load({{Null(), Variant(4)}, {Null(), Variant(5)}});
  TkcDataSummaryItem* item = f.dc.Summary()->DefaultGroupSummaryItems()->Add();
  item->SetItemLink(f.items[1].get());
  item->SetKind(skSum);
  f.dc.Groups()->SetItemGroupIndex(0, 0);
  TkcDataGroups* groups = f.dc.DataControllerInfo()->DataGroups();
  ASSERT_EQ(groups->GetCount(), 1);
  EXPECT_EQ(groups->GetItem(0)->SummaryValues.GetItem(0), Variant(9));
}

// Float sums read the records in record order, however the rows stand: seeded random sorts,
// groupings, expansions, group sorting by a summary and edits, each followed by a comparison of
// the footer and every group's sum, average and count with plain arithmetic in record order. The
// same doubles are kept in a Float column (read from the record buffers where fast paths are
// allowed) and in a Variant column (always added as variants).
TEST(DataControllerExactSummary, FloatSumsFollowRecordOrderWhateverTheView) {
  const Variant pool[] = {Variant(0.1), Variant(0.2), Variant(0.3),   Variant(1e16),   Variant(-1e16),
                          Variant(0.7), Variant(1.5), Variant(-2.25), Variant(1e-3), Null()};
  constexpr int kRecords = 40, kSteps = 300;
  for (const bool fast : {true, false}) {
    FastPathsScope scope(fast);
    for (const unsigned seed : {1u, 2u, 3u}) {
      std::mt19937 rng(seed);
      auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
      // Items: 0 Float, 1 Variant (the same values), 2 and 3 grouping keys.
      ControllerFixture f({TkcFloatValueType::Class(), TkcVariantValueType::Class(), TkcIntegerValueType::Class(),
                           TkcIntegerValueType::Class()});
      std::vector<std::vector<Variant>> rows;
      for (int r = 0; r < kRecords; ++r) {
        const Variant v = pool[pick(10)];
        rows.push_back({v, v, Variant(pick(4)), Variant(pick(3))});
      }
      f.Load(rows);
      TkcDataSummary* summary = f.dc.Summary();
      summary->BeginUpdate();
      for (int column : {0, 1})
        for (TkcSummaryKind kind : {skSum, skAverage, skCount})
          for (TkcDataSummaryItems* items : {static_cast<TkcDataSummaryItems*>(summary->FooterSummaryItems()),
                                             static_cast<TkcDataSummaryItems*>(summary->DefaultGroupSummaryItems())}) {
            TkcDataSummaryItem* item = items->Add();
            item->SetItemLink(f.items[static_cast<std::size_t>(column)].get());
            item->SetKind(kind);
          }
      summary->EndUpdate();
      std::string steps;
      for (int step = 0; step < kSteps; ++step) {
        switch (pick(7)) {
          case 0:
            f.dc.ClearSorting(false);
            f.dc.SetItemSortOrder(pick(4), pick(2) ? soAscending : soDescending);
            steps += " sort";
            break;
          case 1: {
            const int how = pick(3);
            f.dc.Groups()->ClearGrouping();
            if (how > 0) f.dc.Groups()->SetItemGroupIndex(2, 0);
            if (how > 1) f.dc.Groups()->SetItemGroupIndex(3, 1);
            steps += " group" + std::to_string(how);
            break;
          }
          case 2:
            if (pick(2))
              f.dc.Groups()->ExpandAll();
            else
              f.dc.Groups()->CollapseAll();
            steps += " expand";
            break;
          case 3:
            if (f.dc.GetRowCount() > 0) f.dc.Groups()->SetRowExpanded(pick(f.dc.GetRowCount()), pick(2), pick(2));
            steps += " row";
            break;
          case 4: {
            // The group sum sorts the groups, or stops sorting them.
            TkcDataSummaryItem* item = summary->DefaultGroupSummaryItems()->GetItem(pick(2));
            item->SetSorted(!item->Sorted());
            steps += " by-summary";
            break;
          }
          default: {
            const int r = pick(kRecords);
            if (pick(3) == 0) {
              rows[static_cast<std::size_t>(r)][2] = Variant(pick(4));
              f.dc.SetValue(r, 2, rows[static_cast<std::size_t>(r)][2]);
            } else {
              const Variant v = pool[pick(10)];
              rows[static_cast<std::size_t>(r)][0] = rows[static_cast<std::size_t>(r)][1] = v;
              f.dc.SetValue(r, 0, v);
              f.dc.SetValue(r, 1, v);
            }
            steps += " edit";
            break;
          }
        }
        // Plain sums, in record order, of the footer (key -1) and of each group position.
        struct Plain {
          double Sum = 0;
          bool Any = false;
          int Count = 0;
        };
        std::map<int, Plain> plain;
        TkcCustomDataControllerInfo* info = f.dc.DataControllerInfo();
        TkcDataGroups* groups = info->DataGroups();
        for (int r = 0; r < kRecords; ++r) {
          std::vector<int> keys{-1};
          for (int level = 0; level < groups->GetLevelCount(); ++level) {
            const int g = groups->GetGroupPositionByRecordListIndex(info->GetRecordListIndex(r), level);
            ASSERT_GE(g, 0) << "record " << r << ", seed " << seed << ":" << steps;
            keys.push_back(g);
          }
          for (int key : keys) {
            Plain& p = plain[key];
            const Variant& v = rows[static_cast<std::size_t>(r)][0];
            p.Sum = p.Any || v.IsNull() ? p.Sum + (v.IsNull() ? 0.0 : v.AsDouble()) : v.AsDouble();
            p.Any = true;
            ++p.Count;
          }
        }
        auto check = [&](const Variant& AValues, const Plain& p, const char* where) {
          for (int column : {0, 1}) {
            const Variant sum = AValues.GetItem(column * 3), average = AValues.GetItem(column * 3 + 1);
            ASSERT_EQ(sum.AsDouble(), p.Sum) << where << " item " << column << ", seed " << seed << ":" << steps;
            ASSERT_EQ(average.AsDouble(), p.Sum / p.Count) << where << ", seed " << seed << ":" << steps;
            ASSERT_EQ(AValues.GetItem(column * 3 + 2).AsInteger(), p.Count) << where << ":" << steps;
          }
        };
        std::vector<Variant> footer;
        for (int i = 0; i < 6; ++i) footer.push_back(summary->FooterValue(i));
        check(Variant::MakeArray(footer), plain[-1], "footer");
        for (int g = 0; g < groups->GetCount(); ++g) check(groups->GetItem(g)->SummaryValues, plain[g], "group");
      }
    }
  }
}
