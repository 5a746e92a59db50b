/*
 * Exercises a data controller's summaries, filters, incremental search, selection and editing from
 * the outside: a test loads rows into a fixture, configures the controller, and compares what it
 * reports with values worked out separately. Summary tests check results against a plain loop over
 * the same values, or against a second calculation forced onto the variant path by a handler that
 * does nothing. Filter tests compare the record indexes that pass, and also cover errors, column
 * type changes and streaming. The random data comes from fixed seeds, so a failing case repeats,
 * and tests that switch the fast paths off switch them back on before going on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

#include "data/kcDataSummary.h"
#include "tests/data/DataControllerTestSupport.h"

namespace {

// ---- Summaries against a reference ----------------------------------------------------------------

// The summary of one kind over values, as the calculation defines it (Null: no value).
Variant ReferenceSummary(const std::vector<Variant>& values, TkcSummaryKind kind, bool nullIgnore) {
  // The loop keeps two things: the running result v and the number n of values that were not
  // skipped. For Null, 3, 1 the sum is 4 either way, but the average is 4 / 3 when Nulls count and
  // 4 / 2 when they are ignored.
  Variant v;  // Empty: nothing yet
  int n = 0;
  for (const Variant& x : values) {
    // An ignored Null is skipped before n is raised, so it affects neither the count nor the
    // divisor of the average.
    if (nullIgnore && x.IsNull()) continue;
    if (v.IsEmpty()) {
      // The first value starts the result, with two exceptions: a Null starts a sum or average at
      // 0, and it leaves a minimum or maximum unstarted so that a later number can start it. For a
      // count v stays Empty throughout and only n matters.
      if (kind != skCount && !(x.IsNull() && (kind == skMin || kind == skMax)))
        v = (x.IsNull() && (kind == skSum || kind == skAverage)) ? Variant(0) : x;
    } else if (!x.IsNull() && !v.IsNull()) {
      // Sums run in 64-bit integers, so this reference fits integer columns only; fractions would
      // be lost here.
      if (kind == skSum || kind == skAverage) v = Variant(v.AsInt64() + x.AsInt64());
      if (kind == skMin && x.AsInt64() < v.AsInt64()) v = x;
      if (kind == skMax && x.AsInt64() > v.AsInt64()) v = x;
    }
    // A Null that is not ignored still counts, even though it adds nothing to the sum.
    ++n;
  }
  // The result is still Empty when there were no values, or when a minimum or maximum met nothing
  // but Nulls; both are reported as Null. A count also arrives here Empty, but the next line
  // answers it from n.
  if (v.IsEmpty()) v = Null();
  if (kind == skCount) return Variant(n);
  // The test for n guards the division, and dividing as a double keeps the fraction that the
  // integer sum does not have.
  if (kind == skAverage && n > 0 && !v.IsNull()) return Variant(v.AsDouble() / n);
  return v;
}

// Runs the same 200 records with Nulls counted and with Nulls ignored, and checks the footer over
// all of them and every group over its own records. The order of kinds ties the loops together:
// item i calculates kinds[i] in the footer and in the groups alike.
TEST(DataControllerSummary, FooterAndGroupValuesMatchReferenceWithNulls) {
  std::mt19937 rng(99);
  std::uniform_int_distribution<int> value(-20, 20), pick(0, 9), group(0, 3);
  for (bool nullIgnore : {false, true}) {
    ControllerFixture f({TkcIntegerValueType::Class(), TkcIntegerValueType::Class()});
    std::vector<std::vector<Variant>> rows;
    // Two of the ten values pick can give make a Null, so about a fifth of the summed column is
    // Null, while the grouping column has none.
    for (int r = 0; r < 200; ++r) rows.push_back({pick(rng) < 2 ? Null() : Variant(value(rng)), Variant(group(rng))});
    f.Load(rows);
    TkcDataSummary* summary = f.dc.Summary();
    summary->SetOptions(nullIgnore ? TkcSummaryOptions{soNullIgnore} : TkcSummaryOptions{});
    const TkcSummaryKind kinds[] = {skSum, skMin, skMax, skCount, skAverage};
    // The five footer calls name the same column and position, so they keep changing the kind of
    // one item, while the Add calls give the groups five separate items. That is why the footer is
    // cleared and refilled with Add below.
    for (TkcSummaryKind k : kinds) {
      summary->FooterSummaryItems()->SetDataItemKind(0, spFooter, k);  // one item per kind
      TkcDataSummaryItem* item = summary->DefaultGroupSummaryItems()->Add();
      item->SetItemLink(f.items[0].get());
      item->SetKind(k);
    }
    ASSERT_EQ(summary->FooterSummaryItems()->Count(), 1);  // the same column's footer item was reused
    summary->FooterSummaryItems()->Clear();
    for (TkcSummaryKind k : kinds) {
      TkcDataSummaryItem* item = summary->FooterSummaryItems()->Add();
      item->SetItemLink(f.items[0].get());
      item->SetKind(k);
    }
    std::vector<Variant> all;
    for (const auto& row : rows) all.push_back(row[0]);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(std::to_string(i) + (nullIgnore ? " null ignore" : ""));
      const Variant expected = ReferenceSummary(all, kinds[i], nullIgnore);
      const Variant got = summary->FooterValue(i);
      // Whether there is a value at all is checked first, so a Null is never read as a number and
      // mistaken for 0.
      ASSERT_EQ(got.IsNull(), expected.IsNull());
      if (!expected.IsNull()) {
        EXPECT_DOUBLE_EQ(got.AsDouble(), expected.AsDouble());
      }
    }
    // Group values: one per group item, each over exactly the records of its group.
    f.dc.Groups()->SetItemGroupIndex(1, 0);
    // The groups are read only after the grouping is set, and more than one is required so that
    // the loop below does not merely repeat the footer check.
    TkcDataGroups* groups = f.dc.DataControllerInfo()->DataGroups();
    ASSERT_GT(groups->GetCount(), 1);
    for (int g = 0; g < groups->GetCount(); ++g) {
      TkcDataGroupInfo* info = groups->GetItem(g);
      std::vector<Variant> values;
      // BeginIndex and EndIndex are positions in the controller's row order, both inclusive.
      // Grouping reorders the records, so each position has to be translated to a record index
      // before it can be used on the rows as loaded.
      for (int p = info->BeginIndex; p <= info->EndIndex; ++p)
        values.push_back(rows[static_cast<std::size_t>(f.dc.GetFilteredRecordIndex(p))][0]);
      for (int i = 0; i < 5; ++i) {
        const Variant expected = ReferenceSummary(values, kinds[i], nullIgnore);
        const Variant got = info->SummaryValues.GetItem(i);
        ASSERT_EQ(got.IsNull(), expected.IsNull());
        if (!expected.IsNull()) {
          EXPECT_DOUBLE_EQ(got.AsDouble(), expected.AsDouble());
        }
      }
    }
  }
}

// Numbers kept in the storage are summed without variants; the results, kinds included, are
// those of the variant path (which an OnSummary handler forces).
TEST(DataControllerSummary, StoredNumbersGiveTheVariantPathsValuesAndKinds) {
  // Calculates everything twice on one fixture, first from the stored numbers and then with
  // handlers set, and compares footer and groups value by value. The first results are copied into
  // a vector before the handlers are set, because the second calculation replaces those held by
  // the controller.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> value(-30000, 30000), pick(0, 9), group(0, 5);
  const TkcValueTypeClass types[] = {TkcSmallintValueType::Class(), TkcWordValueType::Class(),
                                     TkcIntegerValueType::Class(), TkcFloatValueType::Class()};
  const TkcSummaryKind kinds[] = {skSum, skMin, skMax, skCount, skAverage};
  for (TkcValueTypeClass type : types)
    for (bool nullIgnore : {false, true}) {
      SCOPED_TRACE(type->Caption() + (nullIgnore ? " null ignore" : ""));
      ControllerFixture f({type, TkcIntegerValueType::Class()});
      std::vector<std::vector<Variant>> rows;
      for (int r = 0; r < 300; ++r) {
        // The range is fitted to the narrowest types: -30000 to 30000 fits a signed 16-bit
        // integer, and for the unsigned word column the shift by 30000 makes it 0 to 60000, below
        // the limit of 65535.
        Variant v = pick(rng) < 2 ? Null() : Variant(type == TkcWordValueType::Class() ? value(rng) + 30000 : value(rng));
        // About one in ten of the floats that are not Null becomes a NaN, which compares false
        // with every number and so tests the minimum and maximum. The others are divided by 7 so
        // that they have fractions.
        if (type == TkcFloatValueType::Class() && !v.IsNull())
          v = pick(rng) == 0 ? Variant(std::nan("")) : Variant(v.AsInteger() / 7.0);
        // The random groups are 0 to 5, so 99 here and 98 below cannot collide with them.
        rows.push_back({v, Variant(r == 0 ? 99 : group(rng))});  // group 99: one record
      }
      // A group without any number shows whether both paths give the same result, Null or 0, for
      // each kind and each setting of the Null option.
      rows.push_back({Null(), Variant(98)});  // group 98: only a Null
      f.Load(rows);
      TkcDataSummary* summary = f.dc.Summary();
      summary->SetOptions(nullIgnore ? TkcSummaryOptions{soNullIgnore} : TkcSummaryOptions{});
      // The ten items are added as one update instead of one change at a time.
      summary->BeginUpdate();
      for (TkcSummaryKind k : kinds) {
        for (TkcDataSummaryItems* items :
             {static_cast<TkcDataSummaryItems*>(summary->FooterSummaryItems()),
              static_cast<TkcDataSummaryItems*>(summary->DefaultGroupSummaryItems())}) {
          TkcDataSummaryItem* item = items->Add();
          item->SetItemLink(f.items[0].get());
          item->SetKind(k);
        }
      }
      summary->EndUpdate();
      f.dc.Groups()->SetItemGroupIndex(1, 0);
      // Collects the footer values at index 0 and then those of the groups in order, so equal
      // indexes in the two runs mean the same set of records.
      auto values = [&] {
        std::vector<Variant> out{summary->FooterSummaryValues()};
        TkcDataGroups* groups = f.dc.DataControllerInfo()->DataGroups();
        for (int g = 0; g < groups->GetCount(); ++g) out.push_back(groups->GetItem(g)->SummaryValues);
        return out;
      };
      const std::vector<Variant> stored = values();
      // The handler changes no result; it matters only that one is set.
      auto none = [](TkcDataSummaryItems*, const TkcSummaryEventArguments&, TkcSummaryEventOutArguments&) {};
      summary->FooterSummaryItems()->OnSummary = none;
      summary->DefaultGroupSummaryItems()->OnSummary = none;
      // Asks for a new calculation now that the handlers are set; without it the second reading
      // could return the values of the first.
      f.dc.DataControllerInfo()->SummaryChanged(false);
      const std::vector<Variant> variants = values();
      ASSERT_EQ(stored.size(), variants.size());
      for (std::size_t g = 0; g < stored.size(); ++g)
        for (int i = 0; i < 5; ++i) {
          SCOPED_TRACE("values " + std::to_string(g) + ", kind " + std::to_string(i));
          const Variant a = stored[g].GetItem(i), b = variants[g].GetItem(i);
          // The type is checked apart from the value, since a sum held in another numeric type
          // could compare equal and still differ for the caller.
          EXPECT_EQ(a.VarType(), b.VarType());
          EXPECT_EQ(CompareVariants(a, b), 0) << VarDebugText(a) << " " << VarDebugText(b);
        }
    }
}

// Group sums of stored integers read the records in record order and find each one's group by
// its grouping value: every group still gets exactly the values of its own rows (those of the
// variant path) with Null grouping values, a filter, two levels and a record whose grouping
// value is being edited (it stays in its group until the post).
TEST(DataControllerSummary, StoredGroupSumsFollowTheGroupsRows) {
  // Each case arranges grouping, filter, edit or changes on a fresh fixture whose summary items
  // are already in place. The group values are then calculated without a handler and again with
  // one, and must agree in number, type and value.
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> value(-50, 50), pick(0, 9), group(0, 6);
  const TkcSummaryKind kinds[] = {skSum, skMin, skMax, skCount, skAverage};
  // Column 0 is summed, column 1 groups with values that are multiples of 3 from 0 to 18 or Null,
  // and column 2 serves as a second grouping level.
  const std::vector<std::function<void(ControllerFixture&)>> cases = {
      [](ControllerFixture& f) { f.dc.Groups()->SetItemGroupIndex(1, 0); },
      [](ControllerFixture& f) {
        f.dc.Groups()->SetItemGroupIndex(1, 0);
        // With records filtered out, a group must add up only the records that still pass,
        // although the storage holds the others too.
        f.dc.Filter()->AddItem(nullptr, f.items[0].get(), foGreater, Variant(0), "0");
        f.dc.Filter()->SetActive(true);
      },
      [](ControllerFixture& f) {
        f.dc.Groups()->SetItemGroupIndex(1, 0);
        f.dc.Groups()->SetItemGroupIndex(2, 1);
      },
      [](ControllerFixture& f) {
        f.dc.Groups()->SetItemGroupIndex(1, 0);
        f.dc.Groups()->ExpandAll();
        // The groups are expanded first so that row 2 is a record; on a group row there would be
        // no record to edit, which the check on the focused record index guards. The value 18 is 6
        // * 3, the largest the random data can give.
        f.dc.FocusRow(2);  // a record of the first group, given the last group's value
        ASSERT_GE(f.dc.GetFocusedRecordIndex(), 0);
        ASSERT_TRUE(f.dc.SetItemEditValue(1, Variant(18), evsValue));
      },
      [](ControllerFixture& f) {
        // Changes after a calculation: the next one reads the changed values.
        f.dc.Groups()->SetItemGroupIndex(1, 0);
        // Forces one calculation before the changes, so that anything kept from it would show up
        // as a stale result afterwards.
        f.dc.DataControllerInfo()->SummaryChanged(false);
        f.dc.SetValue(3, 0, Variant(1000));
        f.dc.SetValue(4, 0, Null());
        // The value -21 occurs nowhere in the loaded data, so this record has to get a group of
        // its own.
        f.dc.SetValue(5, 1, Variant(-21));
        // Removing record 0 moves the later ones down by one, and the insertion at 7 moves those
        // behind it up again. Anything remembered by record index from the first calculation no
        // longer fits.
        f.dc.RemoveRecord(0);
        f.dc.InsertNewRecord(7);
        f.dc.SetValue(7, 0, Variant(-4));
        f.dc.SetValue(7, 1, Variant(3));
      },
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    SCOPED_TRACE("case " + std::to_string(n));
    ControllerFixture f({TkcIntegerValueType::Class(), TkcIntegerValueType::Class(), TkcIntegerValueType::Class()});
    std::vector<std::vector<Variant>> rows;
    for (int r = 0; r < 300; ++r)
      rows.push_back({pick(rng) == 0 ? Null() : Variant(value(rng)), pick(rng) == 0 ? Null() : Variant(group(rng) * 3),
                      Variant(group(rng))});
    // The value -7 is no multiple of 3, so no random record can join this group. Its summed value
    // 5 is above 0, so it also survives the filter of the second case.
    rows.push_back({Variant(5), Variant(-7), Variant(0)});  // a group of one record
    f.Load(rows);
    TkcDataSummary* summary = f.dc.Summary();
    summary->BeginUpdate();
    for (TkcSummaryKind k : kinds)
      for (TkcDataSummaryItems* items : {static_cast<TkcDataSummaryItems*>(summary->DefaultGroupSummaryItems()),
                                         static_cast<TkcDataSummaryItems*>(summary->FooterSummaryItems())}) {
        TkcDataSummaryItem* item = items->Add();
        item->SetItemLink(f.items[0].get());
        item->SetKind(k);
      }
    summary->EndUpdate();
    // The case runs after the items exist and before either calculation, so both runs see the same
    // state.
    cases[n](f);
    auto values = [&] {
      std::vector<Variant> out;
      TkcDataGroups* groups = f.dc.DataControllerInfo()->DataGroups();
      for (int g = 0; g < groups->GetCount(); ++g) out.push_back(groups->GetItem(g)->SummaryValues);
      return out;
    };
    f.dc.DataControllerInfo()->SummaryChanged(false);
    const std::vector<Variant> stored = values();
    // Guards against passing with too few groups to compare.
    ASSERT_GT(stored.size(), 3u);
    // Only the group items get a handler, because only group values are compared here.
    summary->DefaultGroupSummaryItems()->OnSummary = [](TkcDataSummaryItems*, const TkcSummaryEventArguments&,
                                                        TkcSummaryEventOutArguments&) {};
    f.dc.DataControllerInfo()->SummaryChanged(false);
    const std::vector<Variant> variants = values();
    ASSERT_EQ(stored.size(), variants.size());
    for (std::size_t g = 0; g < stored.size(); ++g)
      for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("group " + std::to_string(g) + ", kind " + std::to_string(i));
        const Variant a = stored[g].GetItem(i), b = variants[g].GetItem(i);
        EXPECT_EQ(a.VarType(), b.VarType());
        EXPECT_EQ(CompareVariants(a, b), 0) << VarDebugText(a) << " " << VarDebugText(b);
      }
  }
}

// Goes through the footer first, then the group texts, then the options, on one fixture. The
// footer items are addressed by index in the order they were made: sum, date average, text sum,
// minimum.
TEST(DataControllerSummary, TextsAndEdgeCases) {
  ControllerFixture f({TkcIntegerValueType::Class(), TkcDateTimeValueType::Class(), TkcStringValueType::Class(),
                       TkcIntegerValueType::Class()});
  TkcDataSummary* summary = f.dc.Summary();
  TkcDataFooterSummaryItems* footer = summary->FooterSummaryItems();
  footer->SetDataItemKind(0, spFooter, skSum);
  EXPECT_TRUE(summary->FooterValue(0).IsNull());  // over no records
  EXPECT_EQ(summary->GetFooterSummaryText(0), "");
  f.Load({{Null(), Variant::FromDate(45292.0), Variant("b"), Variant(1)},
          {Variant(3), Variant::FromDate(45294.0), Variant("a"), Variant(1)},
          {Variant(1), Null(), Null(), Variant(2)}});
  // Ignoring Nulls makes the average (45292 + 45294) / 2 = 45293. With the Null counted the
  // divisor would be 3 and the result no date between the two.
  summary->SetOptions({soNullIgnore});  // the Null date does not count in the average
  footer->SetDataItemKind(1, spFooter, skAverage);
  footer->SetDataItemKind(2, spFooter, skSum);  // text does not add up: skipped, not an error
  TkcDataSummaryItem* min = footer->Add();
  min->SetItemLink(f.items[0].get());
  min->SetKind(skMin);
  EXPECT_EQ(summary->FooterValue(0).AsInteger(), 4);  // Null, 3, 1
  EXPECT_EQ(summary->FooterValue(3).AsInteger(), 1);  // the Null does not start the minimum
  // The average of dates has to come back as a date, not as a plain number, or its text would be
  // that of a number.
  EXPECT_TRUE(IsDateVariant(summary->FooterValue(1)));
  EXPECT_DOUBLE_EQ(summary->FooterValue(1).AsDouble(), 45293.0);  // 2 January between 1 and 3
  EXPECT_EQ(summary->GetFooterSummaryText(0), "4.00");
  EXPECT_EQ(summary->GetFooterSummaryText(3), "MIN=1.00");
  // Setting the kind back to none with no format frees the item.
  footer->SetDataItemKind(2, spFooter, skNone);
  EXPECT_EQ(footer->IndexOfItemLink(f.items[2].get()), -1);
  // Group row text: only the spGroup items, joined and bracketed.
  TkcDataGroupSummaryItems* group = summary->DefaultGroupSummaryItems();
  // Sum and maximum keep the position they are created with and appear in the group row text. The
  // count is moved to the footer position, so it is absent from that text and is read through the
  // group footer instead.
  TkcDataSummaryItem* sum = group->Add();
  sum->SetItemLink(f.items[0].get());
  sum->SetKind(skSum);
  TkcDataSummaryItem* max = group->Add();
  max->SetItemLink(f.items[0].get());
  max->SetKind(skMax);
  TkcDataSummaryItem* inFooter = group->Add();
  inFooter->SetItemLink(f.items[0].get());
  inFooter->SetKind(skCount);
  inFooter->SetPosition(spFooter);
  // Column 3 puts records 0 and 1 in the first group and record 2 in the second. The first sums
  // Null and 3 to 3, the second holds the single value 1.
  f.dc.Groups()->SetItemGroupIndex(3, 0);
  EXPECT_EQ(summary->GetGroupSummaryText(0), "(SUM=3.00, MAX=3.00)");
  EXPECT_EQ(summary->GetGroupSummaryText(1), "(SUM=1.00, MAX=1.00)");
  EXPECT_EQ(summary->GetGroupFooterSummaryText(0, 0, 2), "1");  // Null and 3, the Null ignored
  // Both selection options: the one added last wins.
  summary->SetOptions({soSelectedRecords});
  summary->SetOptions({soSelectedRecords, soMultipleSelectedRecords});
  EXPECT_FALSE(summary->Options().Contains(soSelectedRecords));
  EXPECT_TRUE(summary->Options().Contains(soMultipleSelectedRecords));
}

TEST(DataControllerSummary, GroupsSortBySummaryDescending) {
  ControllerFixture f({TkcIntegerValueType::Class(), TkcIntegerValueType::Class()});
  f.Load({{Variant(1), Variant(10)},
          {Variant(1), Variant(1)},
          {Variant(2), Variant(50)},
          {Variant(3), Variant(20)},
          {Variant(3), Variant(25)}});
  TkcDataSummaryItem* sum = f.dc.Summary()->DefaultGroupSummaryItems()->Add();
  sum->SetItemLink(f.items[1].get());
  sum->SetKind(skSum);
  // Marks this item's result as the key that orders the groups in place of the grouping value; the
  // direction still comes from the sort order of the grouping column.
  sum->SetSorted(true);
  f.dc.Groups()->SetItemGroupIndex(0, 0);
  // Descending applies to the sums, which gives 50, 45, 11 and so the groups 2, 3, 1. In the
  // expected rows -1 stands for a group row and the other numbers are record indexes.
  f.dc.SetItemSortOrder(0, soDescending);
  f.dc.Groups()->ExpandAll();
  // Sums: group 1 = 11, group 2 = 50, group 3 = 45; records keep their order inside a group.
  EXPECT_EQ(f.RowRecords(), (std::vector<int>{-1, 2, -1, 3, 4, -1, 0, 1}));
  sum->SetSorted(false);  // back to grouping-value order
  EXPECT_EQ(f.RowRecords(), (std::vector<int>{-1, 3, 4, -1, 2, -1, 0, 1}));
}

// Without multi-select the option for selected records follows the focused record, here the value
// 2. With multi-select it follows the selection, and rows 1 and 2 give 2 + 4 = 6.
TEST(DataControllerSummary, SelectedRecordsOnlyWithMultiSelect) {
  ControllerFixture f({TkcIntegerValueType::Class()});
  f.Load({{Variant(1)}, {Variant(2)}, {Variant(4)}});
  TkcDataSummary* summary = f.dc.Summary();
  summary->FooterSummaryItems()->SetDataItemKind(0, spFooter, skSum);
  summary->SetOptions({soSelectedRecords});
  f.dc.FocusRow(1);
  EXPECT_EQ(summary->FooterValue(0).AsInteger(), 2);  // the focused record only
  f.dc.SetMultiSelect(true);
  f.dc.SelectRows(1, 2);
  EXPECT_EQ(summary->FooterValue(0).AsInteger(), 6);
}

// ---- Filter value list and the "Criteria" property -------------------------------------------------

std::vector<std::string> Texts(TkcFilterValueList* list) {
  // Returns the display texts in list order, so a comparison checks the order of the entries as
  // well as their presence.
  std::vector<std::string> out;
  for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetItem(i).DisplayText);
  return out;
}

// The entries for blanks and non-blanks appear only when the column holds a Null, which is why the
// second fixture, with the single value 5, lists just the two leading entries.
TEST(DataControllerFilter, ValueListSortedDistinctCappedWithBlanks) {
  ControllerFixture f({TkcIntegerValueType::Class()});
  f.Load({{Variant(3)}, {Variant(1)}, {Variant(2)}, {Variant(1)}, {Null()}, {Variant(7)}});
  // A filter hides records; their values are still offered.
  f.dc.Filter()->AddItem(nullptr, f.items[0].get(), foLess, Variant(3), "3");
  f.dc.Filter()->SetActive(true);
  // The list comes back as a plain pointer and the caller has to free it, so it goes straight into
  // a unique_ptr.
  std::unique_ptr<TkcDataFilterValueList> list(f.dc.Filter()->CreateValueList());
  list->Load(0, true);
  EXPECT_EQ(Texts(list.get()),
            (std::vector<std::string>{"(All)", "(Custom...)", "(Blanks)", "(NonBlanks)", "1", "2", "3", "7"}));
  // In record order the values are 3, 1, 2 and so on, so the limit is reached after 3 and 1. The
  // value 2 is left out although it is smaller than 3, and sorting is what puts 1 first.
  f.dc.Filter()->SetMaxValueListCount(4);  // the two specials count: the first two distinct values met
  list->Load(0, true);
  EXPECT_EQ(Texts(list.get()), (std::vector<std::string>{"(All)", "(Custom...)", "(Blanks)", "(NonBlanks)", "1", "3"}));
  ControllerFixture g({TkcIntegerValueType::Class()});
  g.Load({{Variant(5)}});
  std::unique_ptr<TkcDataFilterValueList> plain(g.dc.Filter()->CreateValueList());
  plain->Load(0, true);
  EXPECT_EQ(Texts(plain.get()), (std::vector<std::string>{"(All)", "(Custom...)", "5"}));
}

// Currency conditions compare exactly, on currency and BCD columns alike: a double would take
// 100000000000000.0001 for 100000000000000.0000.
TEST(DataControllerFilter, CurrencyConditionsCompareExactly) {
  // Raw currency values count ten-thousandths, so the first two differ by 0.0001. Near
  // 100000000000000 neighbouring doubles are about 0.016 apart, so both would become the same
  // double; the third is 0.0005.
  const Currency high = Currency::FromRaw(1000000000000000001), even = Currency::FromRaw(1000000000000000000),
                 small = Currency::FromRaw(5);
  // The passing lists hold record indexes: 0 is the high value, 1 the even one and 2 the small
  // one. The range from even to even must still pass record 1, since both ends belong to it.
  struct Case {
    TkcFilterOperatorKind op;
    Variant value;
    std::vector<int> passing;
  } cases[] = {
      {foNotEqual, Variant(even), {0, 2}},
      {foEqual, Variant(high), {0}},
      {foLess, Variant(high), {1, 2}},
      {foGreaterEqual, Variant(high), {0}},
      {foBetween, CreateVariantPair(Variant(even), Variant(even)), {1}},
      {foInList, CreateSingleVariantArray(Variant(high)), {0}},
  };
  for (TkcValueTypeClass type : {TkcCurrencyValueType::Class(), TkcFMTBcdValueType::Class()}) {
    ControllerFixture f({type});
    f.Load({{Variant(high)}, {Variant(even)}, {Variant(small)}});
    for (const Case& c : cases)
      for (bool fast : {true, false}) {
        SCOPED_TRACE(type->Caption() + " operator " + std::to_string(c.op) + (fast ? " fast" : " general"));
        // The switch is set before the update block and put back only after it ends, because the
        // changes made inside the block take effect at EndUpdate.
        kcSetFastPathsAllowed(fast);
        TkcDataFilterCriteria* filter = f.dc.Filter();
        filter->BeginUpdate();
        filter->Clear();
        filter->AddItem(nullptr, f.items[0].get(), c.op, c.value, "");
        filter->SetActive(true);
        filter->EndUpdate();
        kcSetFastPathsAllowed(true);
        EXPECT_EQ(f.FilteredRecords(), c.passing);
      }
  }
}

// A filter that cannot be evaluated (a date past the calendar has no text for LIKE) raises once
// and stops reading active; the rows, groups and footer are those of the unfiltered records, and
// later changes do not raise again. The same when a value stored under the filter is the one.
TEST(DataControllerFilter, AFilterThatRaisesLeavesTheControllerWhole) {
  // Brings the failure about in two ways, by activating the filter over the bad date and by
  // storing the bad date under an active filter, and then expects the same state from both.
  const Variant pastTheCalendar = Variant::FromDate(MaxDateTime + 10);
  for (bool setFirst : {true, false}) {
    SCOPED_TRACE(setFirst ? "filter applied over the value" : "value stored under the filter");
    ControllerFixture f({TkcDateTimeValueType::Class(), TkcIntegerValueType::Class()});
    f.Load({{Variant::FromDate(EncodeDate(2020, 1, 2)), Variant(1)},
            {Variant::FromDate(EncodeDate(2021, 1, 2)), Variant(2)},
            {setFirst ? pastTheCalendar : Variant::FromDate(EncodeDate(2020, 5, 6)), Variant(1)}});
    // The count in the footer and the two groups are set up before the filter, so that the test
    // sees whether they too return to the unfiltered records.
    f.dc.Summary()->FooterSummaryItems()->SetDataItemKind(1, spFooter, skCount);
    f.dc.Groups()->SetItemGroupIndex(1, 0);
    TkcDataFilterCriteria* filter = f.dc.Filter();
    filter->AddItem(nullptr, f.items[0].get(), foLike, Variant(std::string("%2020%")), "");
    if (setFirst) {
      EXPECT_THROW(filter->SetActive(true), EVariantTypeCastError);
    } else {
      filter->SetActive(true);
      ASSERT_EQ(f.FilteredRecords(), (std::vector<int>{0, 2}));  // grouped: in the groups' order
      EXPECT_THROW(f.dc.SetValue(2, 0, pastTheCalendar), EVariantTypeCastError);
    }
    EXPECT_FALSE(filter->Active());
    // All three records are back, in group order: records 0 and 2 have the grouping value 1 and
    // record 1 has 2.
    EXPECT_EQ(f.FilteredRecords(), (std::vector<int>{0, 2, 1}));
    EXPECT_EQ(f.dc.Summary()->FooterSummaryValues().GetItem(0).AsInteger(), 3);
    EXPECT_EQ(f.dc.DataControllerInfo()->DataGroups()->GetCount(), 2);
    // This change makes the controller regroup and recalculate. It would raise again if the failed
    // condition were still evaluated, because the bad date can still be in the data.
    EXPECT_NO_THROW(f.dc.SetValue(0, 1, Variant(2)));
    EXPECT_EQ(f.dc.Summary()->FooterSummaryValues().GetItem(0).AsInteger(), 3);
  }
}

// Comparisons on a column whose value type changes take values of the new type, or go when a
// value does not convert; LIKE keeps its pattern and the other conditions stay, and records
// inserted afterwards are filtered and counted without an error.
TEST(DataControllerFilter, ConditionValuesFollowTheirColumnsValueType) {
  // Every case joins two conditions with OR: the one under test on column 0, and one on column 1
  // that must survive the type change untouched. A list or range is dropped whole when one value
  // fails: "a" is no integer, and 99999 exceeds the smallint limit of 32767 although 5 would fit.
  const Variant text5(std::string("5")), like(std::string("%a%"));
  struct Case {
    TkcFilterOperatorKind op;
    Variant value;
    TkcValueTypeClass type;
    Variant converted;  // Null: the condition is dropped
  } cases[] = {
      {foEqual, text5, TkcIntegerValueType::Class(), Variant(5)},
      {foLike, like, TkcIntegerValueType::Class(), like},  // a pattern for the values' texts
      {foInList, CreateVariantPair(Variant(std::string("a")), text5), TkcIntegerValueType::Class(), Null()},
      {foInList, CreateVariantPair(Variant(std::string("1.5")), text5), TkcCurrencyValueType::Class(),
       CreateVariantPair(Variant(Currency::FromRaw(15000)), Variant(Currency(5)))},
      {foBetween, CreateVariantPair(text5, Variant(std::string("99999"))), TkcSmallintValueType::Class(), Null()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("operator " + std::to_string(c.op) + " to " + c.type->Caption());
    ControllerFixture f({TkcStringValueType::Class(), TkcIntegerValueType::Class()});
    f.Load({{text5, Variant(1)}, {Variant(std::string("a")), Variant(2)}});
    f.dc.Summary()->FooterSummaryItems()->SetDataItemKind(1, spFooter, skCount);
    TkcDataFilterCriteria* filter = f.dc.Filter();
    filter->BeginUpdate();
    TkcFilterCriteriaItemList* group = filter->Root()->AddItemList(fboOr);
    group->AddItem(f.items[0].get(), c.op, c.value, "");
    group->AddItem(f.items[1].get(), foGreater, Variant(1), "");
    filter->SetActive(true);
    filter->EndUpdate();
    // Changing the type is the step under test; the condition is looked up again afterwards,
    // because a pointer taken earlier could belong to an item that was dropped.
    f.dc.ChangeValueTypeClass(0, c.type);
    TkcFilterCriteriaItem* condition = filter->FindItemByItemLink(f.items[0].get());
    if (c.converted.IsNull()) {
      EXPECT_EQ(condition, nullptr);
    } else {
      ASSERT_NE(condition, nullptr);
      EXPECT_EQ(VarDebugText(condition->Value()), VarDebugText(c.converted));
    }
    ASSERT_NE(filter->FindItemByItemLink(f.items[1].get()), nullptr);
    // The new record is filled within one update so that the filter does not judge it half filled.
    // Its 0 in column 1 fails the second condition, so whether it passes rests on the first one
    // alone.
    f.dc.BeginUpdate();
    f.dc.InsertNewRecord(0);
    f.dc.SetValue(0, 0, Variant(5));
    f.dc.SetValue(0, 1, Variant(0));
    EXPECT_NO_THROW(f.dc.EndUpdate());
    EXPECT_EQ(f.dc.GetRecordCount(), 3);
    // The expected records come from evaluating the filter on each record, since they differ from
    // case to case. The row list and the footer count must both agree with that.
    std::vector<int> passing;
    for (int r = 0; r < 3; ++r)
      if (filter->EvaluateRecord(r)) passing.push_back(r);
    EXPECT_EQ(f.FilteredRecords(), passing);
    EXPECT_EQ(f.dc.Summary()->FooterSummaryValues().GetItem(0).AsInteger(), static_cast<int>(passing.size()));
  }
}

// Writes the filter of one controller to a stream and reads it into another. Both controllers
// share the same item objects and the same ids, so a column stored by the first can be found again
// by the second.
TEST(DataControllerFilter, CriteriaPropertyRoundTrip) {
  struct Ids : TkcDataController {
    using TkcDataController::TkcDataController;
    // The id is the item's position plus 10, so item 1 has the id 11, which cannot be confused
    // with an index into the two items. An unknown item gives -1.
    int GetItemID(TObject* AItem) override {
      for (std::size_t i = 0; i < Items->size(); ++i)
        if ((*Items)[i].get() == AItem) return static_cast<int>(i) + 10;
      return -1;
    }
    std::vector<std::unique_ptr<TObject>>* Items = nullptr;
  };
  // Declared before the controllers and therefore destroyed after them, since they hold plain
  // pointers to the vector and its items.
  std::vector<std::unique_ptr<TObject>> items;
  Ids a(nullptr), b(nullptr);
  // Set before the first AddItem, because GetItemID reads through this pointer.
  a.Items = b.Items = &items;
  for (int i = 0; i < 2; ++i) {
    items.push_back(std::make_unique<TObject>());
    a.AddItem(items.back().get());
    b.AddItem(items.back().get());
  }
  {
    TBinaryPropertyFiler empty(a.Filter());
    ASSERT_NE(empty.Find("Criteria"), nullptr);
    EXPECT_FALSE(empty.Find("Criteria")->HasData);  // nothing to store
  }
  a.Filter()->AddItem(nullptr, items[1].get(), foGreater, Variant(5), "5");
  a.Filter()->Root()->SetBoolOperatorKind(fboOr);
  // A new filer is made after the condition is added, so that HasData reflects the filter as it is
  // now.
  TBinaryPropertyFiler from(a.Filter());
  ASSERT_TRUE(from.Find("Criteria")->HasData);
  TMemoryStream stream;
  from.Find("Criteria")->WriteData(&stream);
  // Writing leaves the position at the end of the stream, so it must go back to the start before
  // reading.
  stream.SetPosition(0);
  TBinaryPropertyFiler to(b.Filter());
  to.Find("Criteria")->ReadData(&stream);
  ASSERT_EQ(b.Filter()->Root()->GetCount(), 1);
  EXPECT_EQ(b.Filter()->Root()->BoolOperatorKind(), fboOr);
  auto* condition = static_cast<TkcDataFilterCriteriaItem*>(b.Filter()->Root()->GetItem(0));
  // The condition has to refer to the second controller's own field for item 1, not to the field
  // of the controller that wrote it.
  EXPECT_EQ(condition->Field(), b.GetItemField(1));
  EXPECT_EQ(condition->Value().AsInteger(), 5);
}

// ---- Incremental search ------------------------------------------------------------------------------

TEST(DataControllerSearch, LocateWrapsAndLocateNextStops) {
  // The steps depend on one another, as a search starts from the row focused by the step before.
  // No sort is set, so rows and records have the same indexes.
  ControllerFixture f({TkcStringValueType::Class()});
  f.Load({{Variant("apple")}, {Variant("Banana")}, {Variant("apricot")}});
  TkcDataControllerSearch* search = f.dc.Search();
  f.dc.FocusRecord(1);
  // The focused "Banana" does not match, so the search goes on to "apricot" in row 2 and does not
  // go back to "apple".
  EXPECT_TRUE(search->Locate(0, "ap"));
  EXPECT_EQ(f.dc.GetFocusedRecordIndex(), 2);
  EXPECT_TRUE(search->Locate(0, "apr"));  // the focused row still matches
  EXPECT_EQ(f.dc.GetFocusedRecordIndex(), 2);
  // The lower-case "b" finds "Banana", so case is ignored. The match lies above the focused row 2
  // and is reached only by wrapping.
  EXPECT_TRUE(search->Locate(0, "b"));  // wraps around
  EXPECT_EQ(f.dc.GetFocusedRecordIndex(), 1);
  EXPECT_TRUE(search->Locate(0, "a"));
  EXPECT_EQ(f.dc.GetFocusedRecordIndex(), 2);
  EXPECT_FALSE(search->LocateNext(true));  // last match: no wrap
  // The argument false searches backwards: from row 2 past "Banana" to "apple" in row 0.
  EXPECT_TRUE(search->LocateNext(false));
  EXPECT_EQ(f.dc.GetFocusedRecordIndex(), 0);
  EXPECT_FALSE(search->Locate(0, ""));
  f.dc.FocusRecord(1);  // focusing by other means ends the search
  EXPECT_FALSE(search->GetSearching());
  EXPECT_FALSE(search->LocateNext(true));
}

// ---- Selection across sort and filter changes, anchors ---------------------------------------------

TEST(DataControllerSelection, RangesAnchorsAndSingleSelection) {
  // Record r holds 7 - r, so sorting ascending turns the rows round exactly, and record r moves to
  // row 7 - r.
  ControllerFixture f({TkcIntegerValueType::Class()});
  std::vector<std::vector<Variant>> rows;
  for (int r = 0; r < 8; ++r) rows.push_back({Variant(7 - r)});
  f.Load(rows);
  EXPECT_EQ(f.dc.GetSelectedCount(), 0);
  f.dc.FocusRow(3);
  EXPECT_EQ(f.dc.GetSelectedCount(), 1);
  // Without multi-select the focused row is the selection, yet it can be deselected.
  f.dc.SetFocusedSelected(false);
  EXPECT_EQ(f.dc.GetSelectedCount(), 0);
  f.dc.SetMultiSelect(true);
  f.dc.SelectFromAnchor(5, false);  // no anchor: nothing
  EXPECT_EQ(f.dc.GetSelectedCount(), 1);
  f.dc.SetSelectionAnchor(2);
  // The range runs from the anchor to the given row with both ends included.
  f.dc.SelectFromAnchor(4, false);
  std::vector<int> rowsSelected;
  for (int i = 0; i < f.dc.GetSelectedCount(); ++i) rowsSelected.push_back(f.dc.GetSelectedRowIndex(i));
  EXPECT_EQ(rowsSelected, (std::vector<int>{2, 3, 4}));
  // Re-sorting reverses the rows; the same records stay selected, in row order.
  f.dc.SetItemSortOrder(0, soAscending);
  // Records 2, 3 and 4 now stand in rows 5, 4 and 3. The selection follows the records and is
  // listed by row, so row 3 comes first and shows record 4.
  rowsSelected.clear();
  for (int i = 0; i < f.dc.GetSelectedCount(); ++i) rowsSelected.push_back(f.dc.GetSelectedRowIndex(i));
  EXPECT_EQ(rowsSelected, (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(f.dc.GetRowInfo(3).RecordIndex, 4);
  // Moving up from the first row must leave the focus there, neither wrapping nor clearing it.
  f.dc.MoveToFirstRow();
  f.dc.MoveToPriorRow();
  EXPECT_EQ(f.dc.GetFocusedRowIndex(), 0);
  f.dc.FocusRow(3);
  // Row 3 moved by -10 would be -7; the move stops at the first row.
  f.dc.MoveFocusBy(-10);
  EXPECT_EQ(f.dc.GetFocusedRowIndex(), 0);
}

}  // namespace

namespace {

// ---- Editing through the controller: new-item row, group deletion, cancel -------------------------

TEST(DataControllerEditing, NewItemRowInsertsAndPostsWhenLeft) {
  // Follows one record from focusing the new-item row, through typing, to leaving the row. The
  // record count shows when it really joins the data: 2 while typing, 3 after the row is left.
  ControllerFixture f({TkcIntegerValueType::Class()});
  f.Load({{Variant(1)}, {Variant(2)}});
  f.dc.SetUseNewItemRowForEditing(true);
  // The option is added to those already set, so the others stay as they were.
  f.dc.SetOptions(f.dc.Options() + TkcDataControllerOptions{dcoInsertOnNewItemRowFocusing});
  f.dc.SetNewItemRowFocused(true);
  EXPECT_TRUE(f.dc.GetNewItemRowFocused());
  EXPECT_TRUE(f.dc.Provider()->IsInserting());  // focusing it started an insert
  EXPECT_TRUE(f.dc.GetItemEditValue(0, evsValue).IsNull());
  ASSERT_TRUE(f.dc.SetItemEditValue(0, Variant(42), evsValue));
  EXPECT_EQ(f.dc.GetRecordCount(), 2);  // typed into the row's own record
  f.dc.SetNewItemRowFocused(false);     // leaving the row posts
  // Stops the test if nothing was posted, since the next line reads record 2.
  ASSERT_EQ(f.dc.GetRecordCount(), 3);
  EXPECT_EQ(f.dc.GetValue(2, 0).AsInteger(), 42);
  EXPECT_FALSE(f.dc.Provider()->IsEditing());
}

TEST(DataControllerEditing, DeletingAGroupRowDeletesItsRecordsOnly) {
  ControllerFixture f({TkcIntegerValueType::Class(), TkcIntegerValueType::Class()});
  f.Load({{Variant(1), Variant(10)}, {Variant(2), Variant(20)}, {Variant(1), Variant(30)}, {Variant(3), Variant(40)}});
  f.dc.Groups()->SetItemGroupIndex(0, 0);
  // Row 0 is the group row itself, so the deletion covers records 0 and 2, which are not adjacent
  // in storage. Records 1 and 3 remain and move to the indexes 0 and 1.
  f.dc.FocusRow(0);  // the group of value 1
  f.dc.DeleteFocused();
  ASSERT_EQ(f.dc.GetRecordCount(), 2);
  EXPECT_EQ(f.dc.GetValue(0, 1).AsInteger(), 20);
  EXPECT_EQ(f.dc.GetValue(1, 1).AsInteger(), 40);
}

TEST(DataControllerEditing, CancelledAppendFocusesTheLastRow) {
  ControllerFixture f({TkcIntegerValueType::Class()});
  f.Load({{Variant(1)}, {Variant(2)}, {Variant(3)}});
  f.dc.FocusRow(2);
  // The appended record is counted at once and takes the focus at index 3. Cancelling removes it,
  // so the focus needs another row and goes to the last remaining one, row 2.
  f.dc.Append();
  EXPECT_EQ(f.dc.GetRecordCount(), 4);
  EXPECT_EQ(f.dc.GetFocusedRecordIndex(), 3);
  f.dc.Cancel();
  EXPECT_EQ(f.dc.GetRecordCount(), 3);
  EXPECT_EQ(f.dc.GetFocusedRowIndex(), 2);
  // With immediate posting every value is posted at once.
  f.dc.SetOptions(f.dc.Options() + TkcDataControllerOptions{dcoImmediatePost});
  f.dc.FocusRow(0);
  // No separate post follows: setting the value must both store it and end the edit.
  f.dc.SetItemEditValue(0, Variant(9), evsValue);
  EXPECT_FALSE(f.dc.IsEditing());
  EXPECT_EQ(f.dc.GetValue(0, 0).AsInteger(), 9);
}

}  // namespace
