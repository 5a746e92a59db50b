// Summaries that are exact or say they cannot be: sums of 64-bit integers and currencies whose
// way passes outside the range, results that fit no kind, and summaries after a type change.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "DataControllerTestSupport.h"
#include "data/kcDataSummary.h"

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
