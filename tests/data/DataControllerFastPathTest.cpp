// The fast paths against the general paths and plain arithmetic, over seeded random operation
// sequences; a failure prints the seed and the steps that led to it.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "data/DataControllerOps.h"

TEST(DataControllerFastPaths, RandomSequencesAgreeWithTheGeneralPathsAndPlainArithmetic) {
  constexpr int kSequences = 400, kSteps = 30;
  for (int seed = 1; seed <= kSequences; ++seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    TControllerOps ops([&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); });
    for (int step = 0; step < kSteps; ++step) {
      ops.Step();
      const std::string error = ops.Check();
      if (!error.empty()) {
        FAIL() << "seed " << seed << ", step " << step << ": " << error << "\nsteps:\n" << ops.Steps();
        return;
      }
    }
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
