// The fast paths against the general paths and plain arithmetic, over seeded random operation
// sequences; a failure prints the seed and the steps that led to it.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "data/DataControllerOps.h"

TEST(DataControllerFastPaths, RandomSequencesAgreeWithTheGeneralPathsAndPlainArithmetic) {
  const std::string difference = FirstSeededDifference<TControllerOps>(400, 30);
  EXPECT_TRUE(difference.empty()) << difference;
}

// A record being inserted is grouped through its next neighbour, also when a filter hides that
// neighbour: the fast keys read it as the general compare does.
TEST(DataControllerFastPaths, AnInsertGroupedThroughAFilteredOutNeighbour) {
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast" : "general");
    kcSetFastPathsAllowed(fast);
    ControllerFixture f({TkcIntegerValueType::Class(), TkcSmallintValueType::Class()});
    f.Load({{Variant(0), Null()}, {Variant(0), Null()}});
    f.dc.Filter()->AddItem(nullptr, f.items[0].get(), foLessEqual, Variant(1), "");
    f.dc.Filter()->SetActive(true);
    f.dc.Groups()->SetItemGroupIndex(1, 0);
    f.dc.Groups()->ExpandAll();
    f.dc.FocusRecord(0);
    f.dc.Insert();
    const int next = f.dc.Provider()->NextEditingNeighbour();
    ASSERT_GE(next, 0);
    f.dc.SetValue(next, 0, Variant(2));  // the neighbour leaves the filter
    EXPECT_EQ(f.dc.DataControllerInfo()->DataGroups()->GetCount(), 1);
    EXPECT_EQ(f.RowRecords().size(), 3u);  // one group: the other record and the new one
    kcSetFastPathsAllowed(true);
  }
}

// A list deleted in one pass leaves what one removal per record from the last leaves (the
// controller takes that path when a delete event handler is set): values, focus, selection,
// bookmark, and an edit's record and neighbours.
TEST(DataControllerFastPaths, DeletingAListInOnePassMatchesOneRemovalEach) {
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    const int n = 2 + static_cast<int>(rng() % 30);
    std::vector<int> doomed;
    for (int i = static_cast<int>(rng() % static_cast<unsigned>(n)) + 1; i > 0; --i)
      doomed.push_back(static_cast<int>(rng() % static_cast<unsigned>(n)));
    const int focus = static_cast<int>(rng() % static_cast<unsigned>(n)), edit = static_cast<int>(rng() % 3);
    std::vector<int> selected;
    for (int i = 0; i < 4; ++i) selected.push_back(static_cast<int>(rng() % static_cast<unsigned>(n)));
    struct Outcome {
      std::vector<int> values, selection;
      int focused, bookmark, editing, next;
      bool operator==(const Outcome&) const = default;
    };
    auto run = [&](bool AOneEach) {
      ControllerFixture f({TkcIntegerValueType::Class()});
      std::vector<std::vector<Variant>> rows;
      for (int r = 0; r < n; ++r) rows.push_back({Variant(r)});
      f.Load(rows);
      f.dc.SetItemSortOrder(0, soDescending);
      if (AOneEach) f.dc.OnBeforeDelete = [](TkcCustomDataController*, int) {};
      f.dc.SetMultiSelect(true);
      for (int r : selected) f.dc.ChangeRowSelection(f.dc.GetRowIndexByRecordIndex(r, false), true);
      f.dc.FocusRecord(focus);
      f.dc.StoreBookmark();
      if (edit == 1) f.dc.Insert();
      if (edit == 2) f.dc.SetItemEditValue(0, Variant(99), evsValue);
      std::vector<int> list = doomed;
      f.dc.DeleteRecordList(list);
      Outcome o{{}, {}, f.dc.GetFocusedRecordIndex(), f.dc.IsBookmarkAvailable() ? 1 : 0,
                f.dc.Provider()->EditingRecordIndex(), f.dc.Provider()->NextEditingNeighbour()};
      for (int r = 0; r < f.dc.GetRecordCount(); ++r)
        o.values.push_back(f.dc.GetValue(r, 0).IsNull() ? -1 : f.dc.GetValue(r, 0).AsInteger());
      for (int i = 0; i < f.dc.GetSelectedCount(); ++i) o.selection.push_back(f.dc.GetSelectedRowIndex(i));
      return o;
    };
    EXPECT_TRUE(run(false) == run(true)) << "round " << round;
  }
}

// A value list whose integers are kept as numbers until read answers every read, search, insertion
// and deletion as the list the general path fills, over seeded random edits: entries added before,
// among and after the values, recently used ones, removals and appends.
TEST(DataControllerFastPaths, PackedValueListEditsAsAFilledOne) {
  for (int seed = 1; seed <= 60; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    ControllerFixture f({TkcIntegerValueType::Class(), TkcSmallintValueType::Class(), TkcLargeIntValueType::Class()});
    std::vector<std::vector<Variant>> rows;
    for (int r = 0, n = 1 + pick(25); r < n; ++r)
      rows.push_back({pick(5) == 0 ? Null() : Variant(pick(40) - 20), Variant(static_cast<std::int16_t>(pick(9))),
                      pick(4) == 0 ? Null() : Variant::FromInt64(pick(2) ? INT64_MAX - pick(3) : INT64_MIN + pick(3))});
    f.Load(rows);
    const int column = pick(3);
    f.dc.Filter()->SetMaxValueListCount(pick(3) == 0 ? 4 : 0);
    auto load = [&](bool AFast) {
      kcSetFastPathsAllowed(AFast);
      std::unique_ptr<TkcDataFilterValueList> list(f.dc.Filter()->CreateValueList());
      list->Load(column, true);
      kcSetFastPathsAllowed(true);
      return list;
    };
    auto packed = load(true), filled = load(false);
    std::string steps;
    for (int step = 0; step < 25; ++step) {
      const int count = filled->GetCount();
      const int value = pick(50) - 25;
      switch (pick(6)) {
        case 0:
          steps += "add value " + std::to_string(value) + "\n";
          for (auto* l : {packed.get(), filled.get()}) l->Add(fviValue, Variant(value), IntToStr(value), false);
          break;
        case 1:
          steps += "add recently used " + std::to_string(value) + "\n";
          for (auto* l : {packed.get(), filled.get()}) l->Add(fviMRU, Variant(value), IntToStr(value), false);
          break;
        case 2:
          steps += "add user entry\n";
          for (auto* l : {packed.get(), filled.get()}) l->Add(fviUser, Null(), "user", false);
          break;
        case 3:
          steps += "append " + std::to_string(value) + "\n";
          for (auto* l : {packed.get(), filled.get()}) l->Add(fviValue, Variant(value), IntToStr(value), true);
          break;
        case 4: {
          if (count == 0) break;
          const int index = pick(2) ? count / 2 : count - 1;
          steps += "delete " + std::to_string(index) + "\n";
          for (auto* l : {packed.get(), filled.get()}) l->Delete(index);
          break;
        }
        default: {
          steps += "find " + std::to_string(value) + "\n";
          int i1 = -1, i2 = -1;
          const bool f1 = packed->Find(Variant(value), IntToStr(value), i1);
          const bool f2 = filled->Find(Variant(value), IntToStr(value), i2);
          ASSERT_TRUE(f1 == f2 && i1 == i2) << "seed " << seed << "\n" << steps;
        }
      }
      ASSERT_EQ(packed->GetCount(), filled->GetCount()) << "seed " << seed << "\n" << steps;
      ASSERT_EQ(packed->MRUSeparatorIndex(), filled->MRUSeparatorIndex()) << "seed " << seed << "\n" << steps;
      ASSERT_EQ(packed->FirstValueIndex(), filled->FirstValueIndex()) << "seed " << seed << "\n" << steps;
      for (int i = 0; i < packed->GetCount(); ++i) {
        const TkcFilterValueItem a = packed->GetItem(i), b = filled->GetItem(i);
        ASSERT_TRUE(a.Kind == b.Kind && a.DisplayText == b.DisplayText &&
                    (a.Value.EqualsWithType(b.Value) || (a.Value.IsNull() && b.Value.IsNull())))
            << "seed " << seed << ", entry " << i << ": " << a.DisplayText << " / " << b.DisplayText << "\n" << steps;
      }
    }
  }
}

// Date-times before 1899-12-30 sort and list by day, then time of day, as later ones do: 18:00 on
// 1899-12-29 after 06:00 that day, and that day after the one before; the fast paths as the general.
TEST(DataControllerFastPaths, OldTimeStampsSortAndListByDayThenTime) {
  // 1899-12-29 18:00, 1899-12-28 12:00, 1899-12-29 06:00, 1899-12-30 06:00, 1899-12-29 00:00,
  // 1899-12-31 18:00.
  const double stamps[] = {-1.75, -2.5, -1.25, 0.25, -1.0, 1.75};
  std::vector<std::vector<Variant>> rows;
  for (double d : stamps) rows.push_back({Variant::FromDate(d)});
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast ? "fast paths" : "general paths");
    kcSetFastPathsAllowed(fast);
    ControllerFixture f({TkcDateTimeValueType::Class()});
    f.Load(rows);
    f.dc.SetItemSortOrder(0, soAscending);
    EXPECT_EQ(f.RowRecords(), (std::vector<int>{1, 4, 2, 0, 3, 5}));
    f.dc.SetItemSortOrder(0, soDescending);
    EXPECT_EQ(f.RowRecords(), (std::vector<int>{5, 3, 0, 2, 4, 1}));
    struct Case {
      int cap;
      std::vector<double> listed;
    } cases[] = {{0, {-2.5, -1.0, -1.25, -1.75, 0.25, 1.75}}, {5, {-2.5, -1.25, -1.75}}};
    for (const Case& c : cases) {
      f.dc.Filter()->SetMaxValueListCount(c.cap);
      std::unique_ptr<TkcDataFilterValueList> list(f.dc.Filter()->CreateValueList());
      list->Load(0, true);
      std::vector<double> listed;
      for (int i = list->FirstValueIndex(); i < list->GetCount(); ++i) listed.push_back(list->GetItem(i).Value.AsDouble());
      EXPECT_EQ(listed, c.listed) << "capped at " << c.cap;
    }
    kcSetFastPathsAllowed(true);
  }
}

// Sorts and value lists of thousands of records of every keyed type and of texts (long runs of
// equal keys, texts alike in their first 7, 14 or 60 bytes, NUL bytes, Nulls) give the general
// paths' rows and entries; so do sorts that start from the rows in another column's order (a
// header click after another), over all records and over those a filter keeps.
TEST(DataControllerFastPaths, SortsAndListsOfManyRecordsAgreeWithTheGeneralPaths) {
  const TkcValueTypeClass types[] = {TkcIntegerValueType::Class(),  TkcWordValueType::Class(),
                                     TkcLargeIntValueType::Class(), TkcCurrencyValueType::Class(),
                                     TkcFloatValueType::Class(),    TkcDateTimeValueType::Class(),
                                     TkcFMTBcdValueType::Class(),   TkcBooleanValueType::Class(),
                                     TkcStringValueType::Class()};
  std::mt19937 rng(89);
  for (TkcValueTypeClass type : types) {
    SCOPED_TRACE(type->Caption());
    for (int round = 0; round < 3; ++round) {
      const int n = round == 0 ? 40 : 5000;
      const int spread = round == 2 ? 7 : 100000;  // few distinct values: long runs of equal keys
      auto any = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
      std::vector<std::vector<Variant>> rows;
      for (int r = 0; r < n; ++r) {
        const int v = any(spread) - spread / 2;
        Variant value;
        if (any(10) == 0)
          value = Null();
        else if (type == TkcWordValueType::Class())
          value = Variant(static_cast<std::uint16_t>(v + spread / 2));
        else if (type == TkcLargeIntValueType::Class())
          value = Variant::FromInt64(static_cast<std::int64_t>(v) << 40);
        else if (type == TkcCurrencyValueType::Class())
          value = Variant(Currency::FromRaw(static_cast<std::int64_t>(v) * 37));
        else if (type == TkcFloatValueType::Class())
          value = Variant(v / 3.0);
        else if (type == TkcDateTimeValueType::Class())
          value = Variant::FromDate(v + any(4) * 0.25);
        else if (type == TkcFMTBcdValueType::Class())
          value = Variant(ScaledToBcd(static_cast<std::int64_t>(v) * 1234567, 4));
        else if (type == TkcBooleanValueType::Class())
          value = Variant(v % 2 == 0);
        else if (type == TkcStringValueType::Class()) {
          const std::string heads[] = {"", "abcdefg", "abcdefghijklmn", std::string(60, 'x'), std::string("a\0b", 3)};
          value = Variant(heads[any(5)] + std::string(static_cast<std::size_t>(any(3)), '\0') + std::to_string(v));
        } else
          value = Variant(v);
        rows.push_back({value, Variant(any(1000))});
      }
      ControllerFixture fast({type, TkcIntegerValueType::Class()}), general({type, TkcIntegerValueType::Class()});
      fast.Load(rows);
      general.Load(rows);
      for (TkcDataSortOrder order : {soAscending, soDescending}) {
        kcSetFastPathsAllowed(false);
        general.dc.SetItemSortOrder(0, order);
        kcSetFastPathsAllowed(true);
        fast.dc.SetItemSortOrder(0, order);
        ASSERT_EQ(fast.RowRecords(), general.RowRecords()) << "round " << round << ", order " << order;
      }
      for (int cap : {0, 50}) {
        std::vector<TkcFilterValueItem> lists[2];
        for (int i = 0; i < 2; ++i) {
          ControllerFixture& f = i == 0 ? fast : general;
          kcSetFastPathsAllowed(i == 0);
          f.dc.Filter()->SetMaxValueListCount(cap);
          std::unique_ptr<TkcDataFilterValueList> list(f.dc.Filter()->CreateValueList());
          list->Load(0, true);
          kcSetFastPathsAllowed(true);
          for (int e = 0; e < list->GetCount(); ++e) lists[i].push_back(list->GetItem(e));
        }
        ASSERT_EQ(lists[0].size(), lists[1].size()) << "round " << round << ", cap " << cap;
        for (std::size_t e = 0; e < lists[0].size(); ++e)
          ASSERT_TRUE(lists[0][e].Kind == lists[1][e].Kind && lists[0][e].DisplayText == lists[1][e].DisplayText &&
                      (lists[0][e].Value.EqualsWithType(lists[1][e].Value) ||
                       (lists[0][e].Value.IsNull() && lists[1][e].Value.IsNull())))
              << "round " << round << ", cap " << cap << ", entry " << e << ": " << lists[0][e].DisplayText << " / "
              << lists[1][e].DisplayText;
      }
      for (bool filtered : {false, true})
        for (TkcDataSortOrder order : {soAscending, soDescending}) {
          for (ControllerFixture* f : {&fast, &general}) {
            kcSetFastPathsAllowed(f == &fast);
            if (filtered && !f->dc.Filter()->IsFiltering()) {
              f->dc.Filter()->AddItem(nullptr, f->items[1].get(), foLess, Variant(600), "");
              f->dc.Filter()->SetActive(true);
            }
            f->dc.ClearSorting(false);
            f->dc.SetItemSortOrder(1, order == soAscending ? soDescending : soAscending);
            f->dc.BeginUpdate();
            f->dc.ClearSorting(false);
            f->dc.SetItemSortOrder(0, order);
            f->dc.EndUpdate();
            kcSetFastPathsAllowed(true);
          }
          ASSERT_EQ(fast.RowRecords(), general.RowRecords()) << "round " << round << ", after another column's order, "
                                                             << (filtered ? "filtered, " : "") << "order " << order;
        }
    }
  }
}

// Header sorts of values stored in order, in reverse, nearly so (a few moved, in either
// direction), in ascending runs or in none, with ties and Nulls, either way: the rows
// std::stable_sort gives the records by value (Nulls first ascending, last descending, each in
// record order), for keys that pack with their records into 32 or 64 bits and keys that do not.
TEST(DataControllerFastPaths, SortsOfValuesInOrderNearlyOrNoneGiveTheStableOrder) {
  const TkcValueTypeClass types[] = {TkcIntegerValueType::Class(), TkcLargeIntValueType::Class(),
                                     TkcFloatValueType::Class(), TkcDateTimeValueType::Class()};
  enum TShape { kOrdered, kReversed, kNearly, kNearlyReversed, kRuns, kRandom };
  constexpr int n = 3000;
  std::mt19937 rng(101);
  auto any = [&](int k) { return static_cast<int>(rng() % static_cast<unsigned>(k)); };
  for (TkcValueTypeClass type : types)
    for (TShape shape : {kOrdered, kReversed, kNearly, kNearlyReversed, kRuns, kRandom})
      for (int tie : {1, 7})
        for (bool nulls : {false, true}) {
          SCOPED_TRACE(std::string(type->Caption()) + ", shape " + std::to_string(shape) + ", tie " +
                       std::to_string(tie) + (nulls ? ", Nulls" : ""));
          std::vector<int> v(n);
          for (int r = 0; r < n; ++r) v[r] = (shape == kReversed || shape == kNearlyReversed ? n - r : r) / tie;
          if (shape == kRuns)
            for (int r = 0; r < n; ++r) v[r] = r % 250;
          if (shape == kRandom) std::shuffle(v.begin(), v.end(), rng);
          if (shape == kNearly || shape == kNearlyReversed)
            for (int moved = 0; moved < n / 50; ++moved) {
              // Taken out and put back elsewhere, a run of up to 12 at times.
              const int from = any(n), length = any(8) == 0 ? 1 + any(12) : 1;
              const int to = any(n - length);
              std::vector<int> run(v.begin() + from, v.begin() + std::min(n, from + length));
              v.erase(v.begin() + from, v.begin() + from + static_cast<int>(run.size()));
              v.insert(v.begin() + std::min(to, static_cast<int>(v.size())), run.begin(), run.end());
            }
          std::vector<bool> null(n);
          std::vector<std::vector<Variant>> rows;
          for (int r = 0; r < n; ++r) {
            null[r] = nulls && any(20) == 0;
            Variant value;
            if (null[r])
              value = Null();
            else if (type == TkcLargeIntValueType::Class())
              value = Variant::FromInt64((static_cast<std::int64_t>(v[r]) << 40) - (std::int64_t{1} << 50));
            else if (type == TkcFloatValueType::Class())
              value = Variant(v[r] / 3.0 - 500);
            else if (type == TkcDateTimeValueType::Class())
              value = Variant::FromDate(v[r] * 0.25);
            else
              value = Variant(static_cast<int>(std::int64_t{v[r]} * 1000003 - 1500000000));
            rows.push_back({value});
          }
          ControllerFixture f({type});
          f.Load(rows);
          for (TkcDataSortOrder order : {soAscending, soDescending}) {
            std::vector<int> expected(n);
            for (int r = 0; r < n; ++r) expected[r] = r;
            const bool down = order == soDescending;
            std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) -> bool {
              if (null[a] != null[b]) return down ? null[b] : null[a];
              if (null[a]) return false;
              return down ? v[a] > v[b] : v[a] < v[b];
            });
            f.dc.SetItemSortOrder(0, order);
            ASSERT_EQ(f.RowRecords(), expected) << "order " << order;
          }
        }
}
