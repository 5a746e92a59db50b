// Controllers over client datasets, one taking every fast path and one held to the general
// paths, given the same seeded random operations on their own copies of one dataset: appends and
// inserts on the dataset, edits and deletes, sorts, two-level grouping with expansion and
// successive filters. Records, filtered records, rows, groups, focus and the value lists of a
// column (a time of day keeps its field's display texts) must agree after every step; a failure
// prints the seed and the steps.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/DataControllerTestSupport.h"
#include "data/kcDBData.h"
#include "platform/db/DBClient.h"

namespace {

// One complete chain from dataset through source to controller; two of these are given the same
// steps. dc is declared after ds and source, so it is destroyed before them. Each item is a plain
// object that serves as the identity of a column, and its place in the loop is the column number
// used below, from 0 for ID to 6 for N.
struct TDBSide {
  TDBSide() {
    ds.FieldDefs().Add("ID", ftInteger, 0, true);
    ds.FieldDefs().Add("C", ftInteger);
    ds.FieldDefs().Add("L", ftString, 10);
    ds.FieldDefs().Add("F", ftInteger);
    ds.FieldDefs().Add("TM", ftTime);
    ds.FieldDefs().Add("DT", ftDateTime);
    ds.FieldDefs().Add("N", ftFMTBcd, 2);
    ds.CreateDataSet();
    source.SetDataSet(&ds);
    for (const char* name : {"ID", "C", "L", "F", "TM", "DT", "N"}) {
      items.push_back(std::make_unique<TObject>());
      dc.AddItem(items.back().get());
      dc.SetItemFieldName(dc.GetItemCount() - 1, name);
    }
    dc.SetKeyFieldNames("ID");
    dc.SetDataSource(&source);
  }
  TClientDataSet ds{nullptr};
  TDataSource source{nullptr};
  TkcDBDataController dc{nullptr};
  std::vector<std::unique_ptr<TObject>> items;
};

// Step carries out one random operation on both sides, and Check then looks for a difference
// between them. All randomness comes through fChoose, so the same choices repeat the same run.
class TDBControllerOps {
public:
  explicit TDBControllerOps(std::function<int(int)> AChoose) : fChoose(std::move(AChoose)) {}
  // The fast path switch is global, so it is turned on again for whatever runs next.
  ~TDBControllerOps() { kcSetFastPathsAllowed(true); }

  void Step() {
    switch (Pick(8)) {
      case 0: AddRecord(true); break;
      case 1: AddRecord(false); break;
      case 2: EditRecord(); break;
      case 3: DeleteRecord(); break;
      case 4: Sort(); break;
      case 5: Group(); break;
      // Picks 6 and 7 both land here, so filters come up twice as often as sorts or groupings.
      default: SetFilter(); break;
    }
  }

  // Returns the first difference as text, or an empty string for agreement. Counts are compared
  // before contents because the loops run to a's counts and use the same indexes on b.
  std::string Check() {
    if (!fError.empty()) return fError;
    TkcDBDataController& a = fFast.dc;
    TkcDBDataController& b = fGeneral.dc;
    if (a.GetRecordCount() != b.GetRecordCount()) return "record counts differ";
    // Values must agree in type as well as content; two nulls are tested separately and count as
    // equal.
    for (int r = 0; r < a.GetRecordCount(); ++r)
      for (int c = 0; c < kColumns; ++c)
        if (!(a.GetValue(r, c).EqualsWithType(b.GetValue(r, c)) || (a.GetValue(r, c).IsNull() && b.GetValue(r, c).IsNull())))
          return "value " + std::to_string(r) + "," + std::to_string(c) + ": " + VarDebugText(a.GetValue(r, c)) +
                 " / " + VarDebugText(b.GetValue(r, c));
    if (a.GetRowCount() != b.GetRowCount()) return "row counts differ";
    for (int row = 0; row < a.GetRowCount(); ++row) {
      const TkcRowInfo x = a.GetRowInfo(row), y = b.GetRowInfo(row);
      if (x.Level != y.Level || x.RecordIndex != y.RecordIndex || x.Expanded != y.Expanded)
        return "row " + std::to_string(row) + " differs: record " + std::to_string(x.RecordIndex) + " / " +
               std::to_string(y.RecordIndex) + ", level " + std::to_string(x.Level) + " / " +
               std::to_string(y.Level) + ", expanded " + std::to_string(x.Expanded) + " / " +
               std::to_string(y.Expanded);
    }
    TkcDataGroups* ga = a.DataControllerInfo()->DataGroups();
    TkcDataGroups* gb = b.DataControllerInfo()->DataGroups();
    if (ga->GetCount() != gb->GetCount()) return "group counts differ";
    for (int g = 0; g < ga->GetCount(); ++g)
      if (ga->GetItem(g)->IsExpanded != gb->GetItem(g)->IsExpanded ||
          ga->GetItem(g)->BeginIndex != gb->GetItem(g)->BeginIndex)
        return "group " + std::to_string(g) + " differs";
    if (a.GetFocusedRecordIndex() != b.GetFocusedRecordIndex())
      return "focused records differ: " + std::to_string(a.GetFocusedRecordIndex()) + " / " +
             std::to_string(b.GetFocusedRecordIndex());
    // One column's value lists a check, each column in turn.
    const int listed = fChecks++ % kColumns;
    for (int cap : {0, 3}) {
      const auto la = ValueList(fFast, listed, cap, true), lb = ValueList(fGeneral, listed, cap, false);
      if (la.size() != lb.size()) return "value list sizes of " + std::to_string(listed);
      for (std::size_t i = 0; i < la.size(); ++i)
        if (la[i].Kind != lb[i].Kind || la[i].DisplayText != lb[i].DisplayText ||
            !(la[i].Value.EqualsWithType(lb[i].Value) || (la[i].Value.IsNull() && lb[i].Value.IsNull())))
          return "value list of " + std::to_string(listed) + " entry " + std::to_string(i) + ": " +
                 la[i].DisplayText + " / " + lb[i].DisplayText;
    }
    return "";
  }

  const std::string& Steps() const { return fSteps; }

private:
  static constexpr int kColumns = 7;

  // The switch is set for this side during the load and put back on before the items are read.
  // They are copied out because the list is freed on return.
  static std::vector<TkcFilterValueItem> ValueList(TDBSide& ASide, int AColumn, int ACap, bool AFast) {
    kcSetFastPathsAllowed(AFast);
    ASide.dc.Filter()->SetMaxValueListCount(ACap);
    std::unique_ptr<TkcDataFilterValueList> list(ASide.dc.Filter()->CreateValueList());
    list->Load(AColumn, true);
    kcSetFastPathsAllowed(true);
    std::vector<TkcFilterValueItem> out;
    for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetItem(i));
    return out;
  }

  // Yields 0 to n - 1. For n of 0 or 1 it returns 0 without drawing, so an empty dataset causes no
  // division by zero.
  int Pick(int n) { return n <= 1 ? 0 : fChoose(n) % n; }
  // One draw in six is null, the others are whole numbers from -2 to 2; so few values make sort
  // ties and groups of several records likely.
  Variant Small() { return Pick(6) == 0 ? Null() : Variant(Pick(5) - 2); }
  // Times of day, date-times, numbers of two decimals.
  Variant Time() { return Pick(6) == 0 ? Null() : Variant::FromDate(Pick(5) * 0.125); }
  Variant Stamp() {
    if (Pick(6) == 0) return Null();
    // Days -2 to 1 plus nothing, a quarter or half a day, so values fall on both sides of day
    // zero: draws 0 and 1 give -2 + 0.25 = -1.75.
    return Variant::FromDate(Pick(4) - 2 + Pick(3) * 0.25);
  }
  // Steps of 0.25 from -0.75 to 0.75: draw 1 gives 25 - 75 = -50, which with two decimals is
  // -0.50.
  Variant Number() { return Pick(6) == 0 ? Null() : Variant(ScaledToBcd(Pick(7) * 25 - 75, 2)); }
  Variant Text() {
    const char* texts[] = {"", "a", "b", "pear"};
    return Pick(6) == 0 ? Null() : Variant(std::string(texts[Pick(4)]));
  }

  // Runs one step on both sides, with fast paths on for the first and off for the second. AOp is
  // called twice, so random draws must be made beforehand and captured; a Pick inside it would
  // give the sides different data. The step is logged before it runs, so the log includes one that
  // throws.
  void Both(const std::string& AStep, const std::function<void(TDBSide&)>& AOp) {
    fSteps += AStep + "\n";
    std::string thrown[2];
    int i = 0;
    for (TDBSide* side : {&fFast, &fGeneral}) {
      kcSetFastPathsAllowed(i == 0);
      try {
        AOp(*side);
      } catch (const Exception& e) {
        thrown[i] = e.Message();
      }
      ++i;
    }
    kcSetFastPathsAllowed(true);
    // The same message from both sides counts as agreement. The first mismatch is kept in fError,
    // which Check returns ahead of its comparisons.
    if (thrown[0] != thrown[1] && fError.empty()) fError = "exceptions differ: " + thrown[0] + " / " + thrown[1];
    if (!thrown[0].empty()) fSteps += "threw " + thrown[0] + "\n";
  }

  // A new record on the dataset, appended or inserted at a record of it; an insert may stay
  // pending into the next step.
  void AddRecord(bool AAppend) {
    // Asking the fast side is enough, as both went through the same steps. While an insert is
    // pending, adding, editing and deleting do nothing, and only sorts, groupings and filters act.
    if (fFast.ds.State() != dsBrowse) return;
    // Record numbers start at 1, so 0 means no move and the insert happens at the current record.
    // Ids only grow, which keeps the key unique after deletes.
    const int at = Pick(fFast.ds.RecordCount() + 1), id = ++fLastID, post = Pick(2);
    // Declarators are evaluated from left to right, so the draws have a fixed order; as function
    // arguments they would not.
    const Variant c = Small(), l = Text(), f = Small(), tm = Time(), dt = Stamp(), n = Number();
    Both(std::string(AAppend ? "append" : "insert at " + std::to_string(at)) + " id " + std::to_string(id) + " " +
             VarDebugText(c) + " " + VarDebugText(l) + " " + VarDebugText(f) + " " + VarDebugText(tm) + " " +
             VarDebugText(dt) + " " + VarDebugText(n) + (AAppend || post ? "" : " kept pending"),
         [&](TDBSide& s) {
           if (AAppend) {
             s.ds.AppendRecord({Variant(id), c, l, f, tm, dt, n});
             return;
           }
           if (at > 0) s.ds.SetRecNo(at);
           s.ds.Insert();
           s.ds.FieldByName("ID")->SetAsVariant(Variant(id));
           s.ds.FieldByName("C")->SetAsVariant(c);
           s.ds.FieldByName("L")->SetAsVariant(l);
           s.ds.FieldByName("F")->SetAsVariant(f);
           s.ds.FieldByName("TM")->SetAsVariant(tm);
           s.ds.FieldByName("DT")->SetAsVariant(dt);
           s.ds.FieldByName("N")->SetAsVariant(n);
           if (post) s.ds.Post();
         });
  }

  void EditRecord() {
    if (fFast.ds.RecordCount() == 0 || fFast.ds.State() != dsBrowse) return;
    const int at = Pick(fFast.ds.RecordCount()) + 1;
    // C may be the sorted, grouped or filtered column, so the new value can move the record or
    // hide it.
    const Variant c = Small();
    Both("edit record " + std::to_string(at) + " C = " + VarDebugText(c), [&](TDBSide& s) {
      s.ds.SetRecNo(at);
      s.ds.Edit();
      s.ds.FieldByName("C")->SetAsVariant(c);
      s.ds.Post();
    });
  }

  void DeleteRecord() {
    if (fFast.ds.RecordCount() == 0 || fFast.ds.State() != dsBrowse) return;
    const int at = Pick(fFast.ds.RecordCount()) + 1;
    Both("delete record " + std::to_string(at), [&](TDBSide& s) {
      s.ds.SetRecNo(at);
      s.ds.Delete();
    });
  }

  void Sort() {
    const int c = Pick(kColumns), order = Pick(3);
    Both("sort " + std::to_string(c) + " order " + std::to_string(order), [&](TDBSide& s) {
      if (order == 0)
        s.dc.ClearSorting(true);
      else
        s.dc.SetItemSortOrder(c, order == 1 ? soAscending : soDescending);
    });
  }

  void Group() {
    const int levels = Pick(3), first = Pick(kColumns), second = Pick(kColumns), expand = Pick(3);
    Both("group " + std::to_string(levels) + " levels by " + std::to_string(first) + "," + std::to_string(second) +
             " expand " + std::to_string(expand),
         [&](TDBSide& s) {
           s.dc.BeginUpdate();
           s.dc.Groups()->ClearGrouping();
           if (levels > 0) s.dc.Groups()->SetItemGroupIndex(first, 0);
           if (levels > 1 && second != first) s.dc.Groups()->SetItemGroupIndex(second, 1);
           s.dc.EndUpdate();
           // Expanding waits until EndUpdate has ended the batch, so that row 0 is a row of the
           // new grouping.
           if (expand == 1) s.dc.Groups()->ExpandAll();
           if (expand == 2 && s.dc.GetRowCount() > 0) s.dc.Groups()->SetRowExpanded(0, true, false);
         });
  }

  // A condition replacing the filter or joining it; a text column gets a LIKE.
  void SetFilter() {
    // c covers ID, C, L and F. Kinds 0 to 5 add a condition, and 6 and 7 switch the filter off
    // without adding one. A joined step keeps the earlier conditions, so those switched off that
    // way can become active again in a later joined step.
    const int c = Pick(4), kind = Pick(8), join = Pick(3) == 0;
    const TkcFilterOperatorKind ops[] = {foEqual, foNotEqual, foLess, foLessEqual, foGreater, foGreaterEqual};
    const TkcFilterOperatorKind op = c == 2 ? foLike : ops[kind % 6];
    // Of the texts in use, %a% matches a and pear, while p% matches only pear.
    Variant v = c == 2 ? Variant(std::string(Pick(2) ? "%a%" : "p%")) : Variant(Pick(5) - 2);
    Both("filter " + std::to_string(c) + " op " + std::to_string(op) + " " + VarDebugText(v) +
             (kind >= 6 ? " off" : "") + (join ? " joined" : ""),
         [&](TDBSide& s) {
           TkcDataFilterCriteria* filter = s.dc.Filter();
           filter->BeginUpdate();
           if (!join) filter->Clear();
           if (kind < 6) filter->AddItem(nullptr, s.items[static_cast<std::size_t>(c)].get(), op, v, "");
           filter->SetActive(kind < 6);
           filter->EndUpdate();
         });
  }

  std::function<int(int)> fChoose;
  TDBSide fFast, fGeneral;
  std::string fSteps, fError;
  int fLastID = 0;
  int fChecks = 0;
};

TEST(DBDataControllerFastPaths, RandomSequencesOverADataSetAgreeWithTheGeneralPaths) {
  const std::string difference = FirstSeededDifference<TDBControllerOps>(150, 30);
  EXPECT_TRUE(difference.empty()) << difference;
}

}  // namespace
