// Records removed, inserted and reloaded while a new record waits for its post: the record being
// edited and the rows that hold it in place keep naming the same records.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DataControllerTestSupport.h"

namespace {

// The rows by the first column's values; the pending record reads "new".
std::vector<std::string> RowTexts(ControllerFixture& f) {
  std::vector<std::string> out;
  const int editing = f.dc.Provider()->EditingRecordIndex();
  for (int r : f.RowRecords()) {
    if (r < 0)
      out.push_back("group");
    else if (r == editing)
      out.push_back("new");
    else
      out.push_back(std::to_string(f.dc.GetValue(r, 0).AsInteger()));
  }
  return out;
}

}  // namespace

TEST(DataControllerPendingInsert, RecordsComingAndGoingKeepTheNewRowInPlace) {
  using Texts = std::vector<std::string>;
  struct Case {
    const char* name;
    std::function<void(ControllerFixture&)> change;
    Texts rows;  // after the change and one unrelated edit
    int editing;
  } cases[] = {
      {"remove the new row's neighbour", [](ControllerFixture& f) { f.dc.RemoveRecord(3); },
       {"10", "20", "new", "40"}, 2},
      {"remove an earlier record", [](ControllerFixture& f) { f.dc.RemoveRecord(0); }, {"20", "new", "30", "40"}, 1},
      {"remove the last record", [](ControllerFixture& f) { f.dc.RemoveRecord(4); },
       {"10", "20", "new", "30"}, 2},
      {"remove the neighbour and its follower", [](ControllerFixture& f) {
         f.dc.BeginUpdate();
         f.dc.RemoveRecord(4);
         f.dc.RemoveRecord(3);
         f.dc.EndUpdate();
       },
       {"10", "20", "new"}, 2},
      {"insert an earlier record", [](ControllerFixture& f) {
         f.dc.BeginUpdate();
         f.dc.SetValue(f.dc.InsertNewRecord(0), 0, Variant(5));
         f.dc.EndUpdate();
       },
       {"5", "10", "20", "new", "30", "40"}, 3},
      {"insert a record after it", [](ControllerFixture& f) {
         f.dc.BeginUpdate();
         f.dc.SetValue(f.dc.InsertNewRecord(3), 0, Variant(35));
         f.dc.EndUpdate();
       },
       {"10", "20", "new", "30", "35", "40"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ControllerFixture f({TkcIntegerValueType::Class(), TkcIntegerValueType::Class()});
    f.Load({{Variant(10), Variant(0)}, {Variant(20), Variant(0)}, {Variant(30), Variant(0)}, {Variant(40), Variant(0)}});
    f.dc.SetItemSortOrder(0, soAscending);
    f.dc.FocusRecord(2);
    f.dc.Insert();  // new record 2, held before 30
    ASSERT_EQ(f.dc.Provider()->EditingRecordIndex(), 2);
    c.change(f);
    f.dc.SetValue(0, 1, Variant(1));  // any change sorts again
    EXPECT_EQ(f.dc.Provider()->EditingRecordIndex(), c.editing);
    EXPECT_EQ(RowTexts(f), c.rows);
    // The values typed now still post into the new record.
    ASSERT_TRUE(f.dc.IsEditing());
    ASSERT_TRUE(f.dc.SetItemEditValue(1, Variant(99), evsValue));
    f.dc.Post();
    EXPECT_EQ(f.dc.GetRecordCount(), static_cast<int>(c.rows.size()));
    std::vector<int> posted;
    for (int r = 0; r < f.dc.GetRecordCount(); ++r)
      if (f.dc.GetValue(r, 1) == Variant(99)) posted.push_back(r);
    EXPECT_EQ(posted, (std::vector<int>{c.editing}));
  }
}

TEST(DataControllerPendingInsert, AReloadWithFewerRecordsEndsOrKeepsTheInsertSoundly) {
  for (int keep : {1, 2, 3}) {
    SCOPED_TRACE(keep);
    ControllerFixture f({TkcIntegerValueType::Class()});
    f.Load({{Variant(10)}, {Variant(20)}, {Variant(30)}});
    f.dc.SetItemSortOrder(0, soDescending);
    f.dc.FocusRecord(1);
    f.dc.Insert();  // record 1, held before 20 (record 2)
    f.dc.SetRecordCount(keep);
    f.dc.SetValue(0, 0, Variant(15));  // any change sorts again
    const int editing = f.dc.Provider()->EditingRecordIndex();
    if (keep <= 1) {
      EXPECT_EQ(editing, kcNoRecordIndex);
    } else {
      EXPECT_EQ(editing, 1);
      EXPECT_EQ(f.dc.GetRowCount(), keep);
      ASSERT_TRUE(f.dc.SetItemEditValue(0, Variant(50), evsValue));
    }
    f.dc.Post();
    EXPECT_EQ(f.dc.GetRecordCount(), keep);
  }
}

// A new record's edited grouping value names nothing until the post: the group it sits in keeps
// the value of its posted records, and the expansion saved by that value holds.
TEST(DataControllerPendingInsert, GroupsAreNamedByPostedValues) {
  for (bool append : {false, true}) {
    SCOPED_TRACE(append ? "append" : "insert");
    ControllerFixture f({TkcIntegerValueType::Class(), TkcIntegerValueType::Class()});
    f.Load({{Variant(1), Variant(0)}, {Variant(1), Variant(1)}, {Variant(1), Variant(2)}, {Variant(5), Variant(3)}});
    f.dc.Groups()->SetItemGroupIndex(0, 0);
    // Insert goes before the focused first record of group 1; append after the last, in group 5.
    const int group = append ? 1 : 0;
    f.dc.Groups()->SetRowExpanded(group == 0 ? 0 : 1, true, false);
    f.dc.FocusRecord(append ? 3 : 0);
    if (append)
      f.dc.Append();
    else
      f.dc.Insert();
    ASSERT_TRUE(f.dc.SetItemEditValue(0, Variant(7), evsValue));
    TkcDataGroups* groups = f.dc.DataControllerInfo()->DataGroups();
    ASSERT_EQ(groups->GetCount(), 2);
    EXPECT_EQ(groups->GetItem(0)->Value, Variant(1));
    EXPECT_EQ(groups->GetItem(1)->Value, Variant(5));
    EXPECT_TRUE(groups->GetItem(group)->IsExpanded);
    EXPECT_FALSE(groups->GetItem(1 - group)->IsExpanded);
    f.dc.Post();  // now the record forms group 7
    ASSERT_EQ(groups->GetCount(), 3);
    EXPECT_EQ(groups->GetItem(2)->Value, Variant(7));
  }
}
