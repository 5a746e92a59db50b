/*
 * Each call of Step picks one operation and its random arguments, runs it through Both on the two
 * controllers in turn, and brings the plain rows in fRows up to date. Check then compares the
 * controllers with each other and, if they agree, compares the fast one with results worked out
 * from fRows and fTypes. Arguments are drawn before Both is entered, because its callback runs
 * twice and must do the same thing each time. After an exception or a pending edit the plain rows
 * are not predicted but copied back from the fast controller. Steps gives the log of what was
 * done, so a reported difference can be followed to the operations that led to it.
 */
#pragma once
// Operation sequences over two unbound controllers, one taking every fast path and one held to
// the general paths, beside a plain copy of the records: records, values, filtered sets, rows,
// groups, footer and group summaries and value lists are compared after every step, and the
// summaries, filters and value lists also against plain arithmetic over the values. Shared by
// the random-sequence test and the fuzz target, which choose the operations.

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/DataControllerTestSupport.h"
#include "data/kcDataSummary.h"
#include "platform/core/DateUtils.h"

class TControllerOps {
public:
  // AChoose(n) gives a choice in [0, n).
  explicit TControllerOps(std::function<int(int)> AChoose) : fChoose(std::move(AChoose)) {
    // Both controllers get the same summary items in the same order, since their summary arrays
    // are compared position by position. CheckPlain also relies on this order: five footer items
    // per column, for columns 0, 1, 2 and 5, so the currency column's sum stands at index 15.
    for (TControllerFixture* f : {&fFast, &fGeneral}) {
      TkcDataSummary* summary = f->Fixture.dc.Summary();
      summary->BeginUpdate();
      for (int column : {0, 1, 2, 5})
        for (TkcSummaryKind kind : {skSum, skCount, skMin, skMax, skAverage})
          for (TkcDataSummaryItems* items : {static_cast<TkcDataSummaryItems*>(summary->FooterSummaryItems()),
                                             static_cast<TkcDataSummaryItems*>(summary->DefaultGroupSummaryItems())}) {
            TkcDataSummaryItem* item = items->Add();
            item->SetItemLink(f->Fixture.items[static_cast<std::size_t>(column)].get());
            item->SetKind(kind);
          }
      summary->EndUpdate();
    }
  }

  // The switch lives outside this object, so it is turned on again for code that runs later. This
  // matters when something other than the library's Exception leaves Both during the general pass,
  // while the switch is still off.
  ~TControllerOps() { kcSetFastPathsAllowed(true); }

  // One operation on both controllers and the plain records.
  void Step() {
    // An insert left pending may be posted or cancelled by whatever comes next.
    fResync = fFast.Fixture.dc.Provider()->IsEditing();
    // Inserting a record and setting a value have two of the twelve numbers each, which makes them
    // twice as likely as the others under an even choice.
    switch (Pick(12)) {
      case 0:
      case 1: AddRecord(); break;
      case 2: RemoveOne(); break;
      case 3: RemoveList(); break;
      case 4:
      case 5: SetOneValue(); break;
      case 6: Sort(); break;
      case 7: Group(); break;
      case 8: SetFilter(); break;
      case 9: Edit(); break;
      case 10: PendingInsert(); break;
      default: ChangeType(); break;
    }
    // The rows are copied back when an edit was pending before the operation, when the operation
    // threw, or when an edit is pending now. This also overwrites what the operation did to fRows
    // itself, such as RemoveOne erasing a row although the controllers refused the removal.
    if (fResync || fFast.Fixture.dc.Provider()->IsEditing()) TakeRecords();
  }

  // The first difference found, empty when none.
  std::string Check() {
    // A difference in exceptions, stored by Both, comes first and is not cleared, so once set it
    // is returned by later checks as well. The plain comparison looks at the fast controller
    // alone, which is enough because it runs after the two were found equal.
    std::string error = fError;
    if (error.empty()) CheckSame(error);
    if (error.empty()) CheckPlain(error);
    return error;
  }

  // One line per logged operation, in the order they ran; a refused operation is followed by a
  // line with its exception.
  const std::string& Steps() const { return fSteps; }

private:
  // The width of each plain row. It must equal the number of types listed in TControllerFixture
  // and in fTypes.
  static constexpr int kColumns = 10;
  // Makes the support fixture default constructible with ten columns, so both controllers start
  // with the same types. The order here must match the initial fTypes, by which RandomValue and
  // the plain checks interpret a column.
  struct TControllerFixture {
    TControllerFixture()
        : Fixture({TkcIntegerValueType::Class(), TkcLargeIntValueType::Class(), TkcSmallintValueType::Class(),
                   TkcWordValueType::Class(), TkcFloatValueType::Class(), TkcCurrencyValueType::Class(),
                   TkcStringValueType::Class(), TkcDateTimeValueType::Class(), TkcFMTBcdValueType::Class(),
                   TkcBooleanValueType::Class()}) {}
    ControllerFixture Fixture;
  };

  // With one possibility or none the callback is not asked, so no choice is used up. The remainder
  // brings a too large choice into range, but the callback must not return a negative number, as %
  // would keep its sign.
  int Pick(int n) { return n <= 1 ? 0 : fChoose(n) % n; }
  int RecordCount() { return static_cast<int>(fRows.size()); }

  // Draws a value for the type the column has now, which ChangeType may have changed. One draw in
  // eight gives Null and one an edge value; the rest come from a handful of small values, so that
  // duplicates, ties and groups of several records turn up even among few records.
  Variant RandomValue(int AColumn) {
    const TkcValueTypeClass type = fTypes[static_cast<std::size_t>(AColumn)];
    const int k = Pick(8);
    if (k == 0) return Null();
    const bool extreme = k == 1;
    const int small = Pick(7) - 3;
    if (type == TkcIntegerValueType::Class()) return extreme ? Variant(Pick(2) ? INT_MAX : INT_MIN) : Variant(small);
    if (type == TkcLargeIntValueType::Class())
      return Variant::FromInt64(extreme ? (Pick(2) ? INT64_MAX : INT64_MIN) : small);
    if (type == TkcSmallintValueType::Class()) return Variant(extreme ? (Pick(2) ? 32767 : -32768) : small);
    // A word has no negative values, so the range -3 to 3 is moved to 0 to 6.
    if (type == TkcWordValueType::Class()) return Variant(extreme ? 65535 : small + 3);
    if (type == TkcFloatValueType::Class()) {
      // -0.0 equals 0.0: the list keeps the form met first.
      if (extreme) return Variant(Pick(3) == 0 ? -0.0 : Pick(2) ? std::nan("") : -HUGE_VAL);
      // Quarters from -0.75 to 0.75 have exact binary forms, so equal draws are exactly equal
      // doubles.
      return Variant(small / 4.0);
    }
    if (type == TkcDateTimeValueType::Class()) {
      // Days and times of day on both sides of 1899-12-30, -0.0 (0.0), the first and last dates,
      // NaN.
      if (extreme) {
        const double edges[] = {-0.0, MinDateTime, MaxDateTime, std::nan("")};
        return Variant::FromDate(edges[Pick(4)]);
      }
      // The sum mixes a negative day with a positive fraction: -2 + 0.25 gives -1.75, which
      // PlainCompare reads as day -1 at time 0.75. And -1 + 0.75 gives -0.25, which it holds equal
      // to 0.25.
      return Variant::FromDate(small + Pick(4) * 0.25);
    }
    if (type == TkcFMTBcdValueType::Class()) {
      // NUMERIC(9,2) values; 1.5 also with one decimal and as 0001.5, and one past 19 digits.
      if (extreme) {
        // The digits are packed two to a byte, so the three bytes hold 0, 0, 0, 1, 5 and one
        // unused half byte. Precision counts the leading zeros and must be 5; the single decimal
        // comes from ScaledToBcd.
        TBcd padded = ScaledToBcd(15, 1);
        padded.Precision = 5;
        padded.Fraction[0] = 0x00;
        padded.Fraction[1] = 0x01;
        padded.Fraction[2] = 0x50;
        const TBcd edges[] = {ScaledToBcd(15, 1), padded, StrToBcd("1e25"), ScaledToBcd(INT64_MIN, 2)};
        return Variant(edges[Pick(4)]);
      }
      // A small value of 2 gives 150 with two decimals, that is 1.50, so this form can meet the
      // two other forms of 1.5 among the edge values in one column.
      return Variant(ScaledToBcd(small * 75, 2));
    }
    if (type == TkcBooleanValueType::Class()) return Variant(Pick(2) == 0);
    if (type == TkcCurrencyValueType::Class()) {
      // Large amounts a ten-thousandth apart, which no double tells apart.
      if (extreme) return Variant(Currency::FromRaw(Pick(2) ? INT64_MAX : INT64_MIN));
      // Raw units are ten-thousandths. Doubles near 10 to the 18th are 128 units apart, so the
      // seven large amounts, from -3 to +3 units around it, would all become the same number if a
      // path went through double. The small amounts run from -1.5 to 1.5 in halves.
      return Variant(Currency::FromRaw(Pick(3) == 0 ? 1000000000000000000 + small : small * 5000));
    }
    // The set holds an empty text, which must stay distinct from Null, a pair that differs by case
    // alone, and long texts with a common start. The two longest agree in their first 21 bytes, so
    // a comparison of a short prefix cannot order them.
    const char* texts[] = {"", "a", "B", "b", "pear", "a long text past the inline bytes", "a long text",
                           "a long text past the end"};
    return Variant(std::string(texts[Pick(8)]));
  }

  // Runs an operation on the fast controller and then, with the fast paths off, on the general
  // one. An exception of the library (a refused operation) must be thrown by both; the plain
  // records then take the controller's.
  void Both(const std::function<void(TkcDataController&)>& AOp) {
    // The fast controller goes first and uses slot 0, the general one slot 1. An empty slot means
    // that the operation did not throw.
    std::string thrown[2];
    int i = 0;
    for (TkcDataController* dc : {&fFast.Fixture.dc, &fGeneral.Fixture.dc}) {
      kcSetFastPathsAllowed(i == 0);
      try {
        AOp(*dc);
      } catch (const Exception& e) {
        // The prefix keeps the slot non-empty even for an exception without a message.
        thrown[i] = "threw " + e.Message();
      }
      ++i;
    }
    kcSetFastPathsAllowed(true);
    // The first difference is kept, as later ones may merely follow from it.
    if (thrown[0] != thrown[1] && fError.empty()) fError = "exceptions differ: " + thrown[0] + " / " + thrown[1];
    // Looking at the fast slot is enough: if the general controller alone threw, the texts differ
    // and fError is already set.
    if (!thrown[0].empty()) {
      Log(thrown[0]);
      fResync = true;
    }
  }

  void Log(const std::string& AStep) { fSteps += AStep + "\n"; }

  // The plain records take the fast controller's values (after edits, whose defaults and
  // placement the plain records do not model); the general one is compared with it first.
  void TakeRecords() {
    // The row count is taken anew too, since a cancelled or posted insert changes how many records
    // there are.
    TkcDataController& dc = fFast.Fixture.dc;
    fRows.assign(static_cast<std::size_t>(dc.GetRecordCount()), std::vector<Variant>(kColumns));
    for (int r = 0; r < dc.GetRecordCount(); ++r)
      for (int c = 0; c < kColumns; ++c) fRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = dc.GetValue(r, c);
  }

  void AddRecord() {
    // One more position than there are records, so that the new record can also go after the last
    // one, or into an empty controller at 0.
    const int at = Pick(RecordCount() + 1);
    std::vector<Variant> row;
    for (int c = 0; c < kColumns; ++c) row.push_back(RandomValue(c));
    Log("insert at " + std::to_string(at));
    // The new record and its ten values are set within one update, so they reach the controller as
    // one change.
    Both([&](TkcDataController& dc) {
      dc.BeginUpdate();
      dc.InsertNewRecord(at);
      for (int c = 0; c < kColumns; ++c) dc.SetValue(at, c, row[static_cast<std::size_t>(c)]);
      dc.EndUpdate();
    });
    // Inserting an empty row first shifts the later records up as the controller did. The values
    // are then read back instead of copied from the drawn row, because a column may keep a value
    // in another form than it was given.
    fRows.insert(fRows.begin() + at, std::vector<Variant>(kColumns));
    for (int c = 0; c < kColumns; ++c)  // as the column keeps it
      fRows[static_cast<std::size_t>(at)][static_cast<std::size_t>(c)] = fFast.Fixture.dc.GetValue(at, c);
  }

  void RemoveOne() {
    if (fRows.empty()) return;
    const int r = Pick(RecordCount());
    Log("remove " + std::to_string(r));
    Both([&](TkcDataController& dc) { dc.RemoveRecord(r); });
    fRows.erase(fRows.begin() + r);
  }

  void RemoveList() {
    if (fRows.empty()) return;
    std::vector<int> list;
    // Draws between one entry and as many as there are records, in no order and possibly with
    // repeats, so DeleteRecordList has to cope with unsorted and duplicate indexes.
    for (int i = Pick(RecordCount()) + 1; i > 0; --i) list.push_back(Pick(RecordCount()));
    Log("delete a list of " + std::to_string(list.size()));
    Both([&](TkcDataController& dc) {
      // Each controller gets its own copy, so whatever the call does to its argument cannot change
      // the list for the second controller or for the plain rows below.
      std::vector<int> copy = list;
      dc.DeleteRecordList(copy);
    });
    // The set drops repeats, and erasing from the highest index down leaves the lower ones valid.
    // The list 3, 1, 3 erases row 3 and then row 1; the other way round, removing row 1 would
    // first move row 3 to place 2.
    std::set<int> gone(list.begin(), list.end());
    for (auto it = gone.rbegin(); it != gone.rend(); ++it) fRows.erase(fRows.begin() + *it);
  }

  void SetOneValue() {
    if (fRows.empty()) return;
    const int r = Pick(RecordCount()), c = Pick(kColumns);
    const Variant v = RandomValue(c);
    Log("set " + std::to_string(r) + "," + std::to_string(c) + " = " + VarDebugText(v));
    Both([&](TkcDataController& dc) { dc.SetValue(r, c, v); });
    // Read back from the controller for the same reason as in AddRecord: the column may hold the
    // value in a converted form.
    fRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = fFast.Fixture.dc.GetValue(r, c);
  }

  void Sort() {
    // Order 0 clears the sorting, 1 sorts ascending and 2 descending.
    const int c = Pick(kColumns), order = Pick(3);
    Log("sort " + std::to_string(c) + " order " + std::to_string(order));
    Both([&](TkcDataController& dc) {
      if (order == 0)
        dc.ClearSorting(true);
      else
        dc.SetItemSortOrder(c, order == 1 ? soAscending : soDescending);
    });
  }

  void Group() {
    // All four choices are drawn even when no level is asked for, so one step uses the same number
    // of choices whatever the outcome.
    const int levels = Pick(3), first = Pick(kColumns), second = Pick(kColumns), expand = Pick(3);
    Log("group " + std::to_string(levels) + " levels by " + std::to_string(first) + "," + std::to_string(second) +
        " expand " + std::to_string(expand));
    Both([&](TkcDataController& dc) {
      dc.BeginUpdate();
      dc.Groups()->ClearGrouping();
      if (levels > 0) dc.Groups()->SetItemGroupIndex(first, 0);
      // When both draws name the same column, a single level is grouped.
      if (levels > 1 && second != first) dc.Groups()->SetItemGroupIndex(second, 1);
      dc.EndUpdate();
      if (expand == 1) dc.Groups()->ExpandAll();
      // A filter may leave no rows at all, so row 0 is addressed after a check of the count.
      if (expand == 2 && dc.GetRowCount() > 0) dc.Groups()->SetRowExpanded(0, true, false);
    });
  }

  // The controller's own item object of a column (an unbound controller lists no items itself).
  TObject* ItemOf(TkcDataController& dc, int AColumn) {
    // The fixtures own separate item objects, so a filter condition must be linked to the one of
    // the controller it is added to. The controller's address tells which fixture that is.
    TControllerFixture& f = &dc == &fFast.Fixture.dc ? fFast : fGeneral;
    return f.Fixture.items[static_cast<std::size_t>(AColumn)].get();
  }

  // A condition on one column replaces the filter, or joins the conditions already there.
  void SetFilter() {
    // Kinds 0 to 8 index the operators below, while 9 and 10 add no condition. The bound of 9 used
    // further down must follow the length of that table.
    const int c = Pick(kColumns), kind = Pick(11), join = Pick(3) == 0;
    const TkcFilterOperatorKind ops[] = {foEqual,   foNotEqual,     foLess, foLessEqual, foGreater,
                                         foGreaterEqual, foLike, foBetween, foInList};
    Variant v;
    // A pattern is made for text columns alone; on other columns the LIKE operator gets an
    // ordinary random value. The two bounds of a range are not put in order either, so a range
    // from 3 to -2, which holds nothing, can occur.
    if (kind == 6 && fTypes[static_cast<std::size_t>(c)] == TkcStringValueType::Class())
      v = Variant(std::string(Pick(2) ? "%a%" : "p%"));
    else if (kind == 7)
      v = Variant::MakeArray({RandomValue(c), RandomValue(c)});
    else if (kind == 8) {
      std::vector<Variant> items;
      for (int i = Pick(3); i >= 0; --i) items.push_back(RandomValue(c));
      v = Variant::MakeArray(std::move(items));
    } else
      v = RandomValue(c);
    Log("filter " + std::to_string(c) + " op " + std::to_string(kind) + " " + VarDebugText(v) + (join ? " joined" : ""));
    Both([&](TkcDataController& dc) {
      TkcDataFilterCriteria* filter = dc.Filter();
      filter->BeginUpdate();
      if (!join) filter->Clear();
      if (kind < 9 && !v.IsNull()) filter->AddItem(nullptr, ItemOf(dc, c), ops[kind], v, "");
      // Kinds below 9 turn the filter on even when a Null value added no condition. Kind 9 with
      // join turns the kept conditions on again, and kind 10 with join turns the filter off but
      // leaves them for a later step.
      filter->SetActive(kind < 9 || (join && kind == 9));
      filter->EndUpdate();
    });
  }

  void Edit() {
    if (fRows.empty()) return;
    const int r = Pick(RecordCount()), c = Pick(kColumns), post = Pick(2);
    const Variant v = RandomValue(c);
    Log("edit " + std::to_string(r) + "," + std::to_string(c) + " = " + VarDebugText(v) + (post ? " post" : " cancel"));
    Both([&](TkcDataController& dc) {
      dc.FocusRecord(r);
      // Posting or cancelling follows an accepted value; when the controller refuses the edit,
      // neither is called.
      if (dc.SetItemEditValue(c, v, evsValue)) {
        if (post)
          dc.Post();
        else
          dc.Cancel();
      }
    });
    // Done without looking at the outcome, because moving the focus may itself settle an edit left
    // pending by an earlier step.
    TakeRecords();
  }

  void PendingInsert() {
    // Change 0 leaves the other records alone, 1 removes one, 2 inserts one and 3 removes several.
    // Post 1 posts, 0 cancels and 2 leaves the insert pending for the next step.
    const int append = Pick(2), c = Pick(kColumns), change = Pick(4), post = Pick(3);
    const int focus = fRows.empty() ? -1 : Pick(RecordCount());
    const int other = Pick(RecordCount() + 1), spread = Pick(3) + 1;
    const Variant v = RandomValue(c);
    Log(std::string(append ? "append" : "insert") + " at focus " + std::to_string(focus) + ", edit " +
        std::to_string(c) + " = " + VarDebugText(v) + ", change " + std::to_string(change) + " of " +
        std::to_string(other) + " by " + std::to_string(spread) +
        (post == 2 ? ", kept pending" : post ? ", post" : ", cancel"));
    Both([&](TkcDataController& dc) {
      if (focus >= 0) dc.FocusRecord(focus);
      if (append)
        dc.Append();
      else
        dc.Insert();
      dc.SetItemEditValue(c, v, evsValue);
      // The count and the edited record's index are asked after the insert has begun, since the
      // numbers drawn earlier refer to the records before it.
      const int count = dc.GetRecordCount();
      const int editing = dc.Provider()->EditingRecordIndex();
      if (change == 1 && other < count && other != editing) dc.RemoveRecord(other);
      if (change == 3) {  // every spread-th record from the other on, the edited one kept
        std::vector<int> list;
        // With 8 records, a start of 2, a spread of 3 and record 5 being edited, the list is 2 and
        // 7's predecessor range yields no more, so 2 alone is removed. A start past the end gives
        // an empty list, which is passed on as well.
        for (int r = std::min(other, count); r < count; r += spread)
          if (r != editing) list.push_back(r);
        dc.RemoveRecords(list);
      }
      if (change == 2) {
        dc.BeginUpdate();
        dc.InsertNewRecord(std::min(other, count));
        dc.EndUpdate();
      }
      // The second edit comes after records were removed or added around the edited one. If a
      // controller lost track of its shifted index, the value would land in another record and the
      // comparison would show it.
      dc.SetItemEditValue(c, v, evsValue);
      if (post == 1)
        dc.Post();
      else if (post == 0)
        dc.Cancel();
    });
    TakeRecords();
  }

  void ChangeType() {
    // Together with the one in twelve of Step, this makes a type change about one step in 48 under
    // an even choice.
    if (Pick(4) != 0) return;  // rare: the columns keep their types most of the time
    const int c = Pick(kColumns);
    const TkcValueTypeClass types[] = {TkcIntegerValueType::Class(), TkcLargeIntValueType::Class(),
                                       TkcCurrencyValueType::Class(), TkcStringValueType::Class()};
    const TkcValueTypeClass type = types[Pick(4)];
    Log("type of " + std::to_string(c) + " to " + type->Caption());
    Both([&](TkcDataController& dc) { dc.ChangeValueTypeClass(c, type); });
    // A real change of type empties the column, so its plain values become Null; setting the type
    // it already has keeps them.
    if (fTypes[static_cast<std::size_t>(c)] != type) {
      fTypes[static_cast<std::size_t>(c)] = type;
      for (auto& row : fRows) row[static_cast<std::size_t>(c)] = Null();
    }
  }

  // ---- Fast against general ----

  static std::string Text(const Variant& v) { return VarDebugText(v); }

  // Strict on type: values of equal size but different variant types count as different. Arrays,
  // such as summary values of several group levels, are compared element by element, and two empty
  // variants are equal.
  static bool Same(const Variant& a, const Variant& b) {
    if (a.IsArray() != b.IsArray()) return false;
    if (!a.IsArray()) return a.EqualsWithType(b) || (a.IsEmpty() && b.IsEmpty());
    if (a.ArrayCount() != b.ArrayCount()) return false;
    for (int i = 0; i < a.ArrayCount(); ++i)
      if (!Same(a.GetItem(i), b.GetItem(i))) return false;
    return true;
  }

  void CheckSame(std::string& AError) {
    TkcDataController& a = fFast.Fixture.dc;
    TkcDataController& b = fGeneral.Fixture.dc;
    // Keeps the first message. The checks run from raw values to filter, rows, groups, summaries
    // and lists, so the message names the earliest stage that differs.
    auto fail = [&](const std::string& AWhat) {
      if (AError.empty()) AError = AWhat;
    };
    if (a.GetRecordCount() != b.GetRecordCount()) return fail("record counts differ");
    for (int r = 0; r < a.GetRecordCount(); ++r)
      for (int c = 0; c < kColumns; ++c)
        if (!Same(a.GetValue(r, c), b.GetValue(r, c)))
          return fail("value " + std::to_string(r) + "," + std::to_string(c) + ": " + Text(a.GetValue(r, c)) +
                      " / " + Text(b.GetValue(r, c)));
    // Order matters in this comparison, unlike in CheckPlain, which sorts the filtered records
    // first.
    if (fFast.Fixture.FilteredRecords() != fGeneral.Fixture.FilteredRecords()) return fail("filtered records differ");
    if (fFast.Fixture.RowRecords() != fGeneral.Fixture.RowRecords())
      return fail("rows differ: " + List(fFast.Fixture.RowRecords()) + " / " + List(fGeneral.Fixture.RowRecords()));
    if (a.GetFocusedRecordIndex() != b.GetFocusedRecordIndex() || a.GetFocusedRowIndex() != b.GetFocusedRowIndex())
      return fail("focus differs: record " + std::to_string(a.GetFocusedRecordIndex()) + " / " +
                  std::to_string(b.GetFocusedRecordIndex()));
    TkcDataGroups* ga = a.DataControllerInfo()->DataGroups();
    TkcDataGroups* gb = b.DataControllerInfo()->DataGroups();
    if (ga->GetCount() != gb->GetCount()) return fail("group counts differ");
    for (int g = 0; g < ga->GetCount(); ++g) {
      const TkcDataGroupInfo* x = ga->GetItem(g);
      const TkcDataGroupInfo* y = gb->GetItem(g);
      if (!Same(x->Value, y->Value) || x->BeginIndex != y->BeginIndex || x->EndIndex != y->EndIndex ||
          x->IsExpanded != y->IsExpanded)
        return fail("group " + std::to_string(g) + " differs: " + Text(x->Value) + " / " + Text(y->Value));
      if (!Same(x->SummaryValues, y->SummaryValues))
        return fail("group " + std::to_string(g) + " summaries: " + Text(x->SummaryValues) + " / " +
                    Text(y->SummaryValues));
    }
    if (!Same(a.Summary()->FooterSummaryValues(), b.Summary()->FooterSummaryValues()))
      return fail("footer: " + Text(a.Summary()->FooterSummaryValues()) + " / " +
                  Text(b.Summary()->FooterSummaryValues()));
    // One column's lists a check, each column in turn (the lists are the costly part).
    const int listed = fChecks++ % kColumns;
    for (int c = listed; c == listed; ++c)
      for (int cap : {0, 5}) {
        // Limits of 0 and 5 are tried, as a shortened list may be built differently; CheckPlain
        // expects 0 to list all values. The last argument sets the switch, so the first controller
        // loads with fast paths and the second without.
        const auto la = ValueList(a, c, cap, true), lb = ValueList(b, c, cap, false);
        if (la.size() != lb.size()) return fail("value list sizes of " + std::to_string(c));
        for (std::size_t i = 0; i < la.size(); ++i)
          if (la[i].Kind != lb[i].Kind || !Same(la[i].Value, lb[i].Value) || la[i].DisplayText != lb[i].DisplayText)
            return fail("value list of " + std::to_string(c) + " entry " + std::to_string(i) + ": " +
                        Text(la[i].Value) + " / " + Text(lb[i].Value));
      }
  }

  static std::vector<TkcFilterValueItem> ValueList(TkcDataController& dc, int AColumn, int ACap, bool AFast) {
    kcSetFastPathsAllowed(AFast);
    // The limit belongs to the controller's filter and outlives this call, so it is put back once
    // the list is loaded. The entries are copied out because the list object is destroyed on
    // return.
    const int saved = dc.Filter()->MaxValueListCount();
    dc.Filter()->SetMaxValueListCount(ACap);
    std::unique_ptr<TkcDataFilterValueList> list(dc.Filter()->CreateValueList());
    list->Load(AColumn, true);
    dc.Filter()->SetMaxValueListCount(saved);
    kcSetFastPathsAllowed(true);
    std::vector<TkcFilterValueItem> out;
    for (int i = 0; i < list->GetCount(); ++i) out.push_back(list->GetItem(i));
    return out;
  }

  // ---- Plain arithmetic ----

  static std::string Int128Text(__int128 v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    std::string s;
    // Digits are taken lowest first and the sign of each is dropped singly, so the value is never
    // negated and the smallest 128-bit number works too. For -120 the text grows as 021- and is
    // returned reversed.
    while (v != 0) {
      const int digit = static_cast<int>(v % 10);
      s += static_cast<char>('0' + (digit < 0 ? -digit : digit));
      v /= 10;
    }
    if (negative) s += '-';
    return {s.rbegin(), s.rend()};
  }

  static bool IsInteger(TkcValueTypeClass AType) {
    return AType == TkcIntegerValueType::Class() || AType == TkcLargeIntValueType::Class() ||
           AType == TkcSmallintValueType::Class() || AType == TkcWordValueType::Class();
  }

  // A value as the plain filter compares it: Null first, then integers and currency in
  // ten-thousandths (exact), or texts byte by byte; false for any other kind.
  struct TPlainValue {
    bool Null = false, Text = false;
    __int128 Units = 0;
    std::string Bytes;
    // Two Nulls are equal and a Null is below any value, so a Null record passes a condition such
    // as less than 2. Both sides must be of the same sort, text or number, which PlainFilter
    // ensures by reading them with one flag.
    int Compare(const TPlainValue& AOther) const {
      if (Null || AOther.Null) return Null == AOther.Null ? 0 : (Null ? -1 : 1);
      if (Text) return Bytes < AOther.Bytes ? -1 : (Bytes == AOther.Bytes ? 0 : 1);
      return Units < AOther.Units ? -1 : (Units == AOther.Units ? 0 : 1);
    }
  };

  static bool PlainValue(const Variant& v, bool AText, TPlainValue& AOut) {
    AOut = {};
    if (v.IsNull()) return AOut.Null = true;
    if (AText) {
      if (v.VarType() != varString) return false;
      AOut.Text = true;
      AOut.Bytes = v.AsString();
      return true;
    }
    // The common unit lets an integer be compared with a currency amount: 2 becomes 20000 and 1.5
    // becomes 15000. The product needs 128 bits, as a large 64-bit integer times 10000 does not
    // fit in 64.
    if (v.VarType() == varCurrency) AOut.Units = v.AsCurrency().Val;
    else if (v.IsOrdinal() && v.VarType() != varBoolean) AOut.Units = static_cast<__int128>(v.AsInt64()) * 10000;
    else return false;
    return true;
  }

  // The records the fast controller's filter passes, worked out from the plain values: false
  // when a condition is beyond the plain model (float columns, LIKE, nested groups).
  bool PlainFilter(std::vector<int>& APassing) {
    TkcDataFilterCriteria* filter = fFast.Fixture.dc.Filter();
    // False means that the model has no answer, not that no record passes, and the caller then
    // skips the comparison.
    if (!filter->IsFiltering()) return false;
    TkcFilterCriteriaItemList* root = filter->Root();
    if (root->BoolOperatorKind() != fboAnd) return false;
    struct TCondition {
      int Column;
      TkcFilterOperatorKind Op;
      std::vector<TPlainValue> Values;
    };
    std::vector<TCondition> conditions;
    for (int i = 0; i < root->GetCount(); ++i) {
      auto* item = dynamic_cast<TkcFilterCriteriaItem*>(root->GetItem(i));
      if (!item) return false;
      int column = -1;
      for (int c = 0; c < kColumns; ++c)
        if (item->GetItemLink() == fFast.Fixture.items[static_cast<std::size_t>(c)].get()) column = c;
      // An item linked to none of the columns leaves a null type, which the test below turns down
      // with the unsupported ones.
      const TkcValueTypeClass type = column < 0 ? nullptr : fTypes[static_cast<std::size_t>(column)];
      const bool text = type == TkcStringValueType::Class();
      if (!text && !IsInteger(type) && type != TkcCurrencyValueType::Class()) return false;
      TCondition condition{column, item->OperatorKind(), {}};
      if (condition.Op > foInList || condition.Op == foLike) return false;
      for (const Variant& v : item->Value().IsArray() ? ArrayItems(item->Value()) : std::vector<Variant>{item->Value()}) {
        TPlainValue plain;
        // A condition can outlive the type its value was drawn for. If a column changed from float
        // to integer, a condition value of 0.75 is still a double and the model gives up.
        if (!PlainValue(v, text, plain)) return false;
        condition.Values.push_back(plain);
      }
      conditions.push_back(std::move(condition));
    }
    APassing.clear();
    const int editing = fFast.Fixture.dc.Provider()->EditingRecordIndex();
    for (int r = 0; r < RecordCount(); ++r) {
      bool passes = true;
      if (r == editing) {  // the record being edited stays
        APassing.push_back(r);
        continue;
      }
      for (const TCondition& condition : conditions) {
        TPlainValue x;
        const bool text = fTypes[static_cast<std::size_t>(condition.Column)] == TkcStringValueType::Class();
        // APassing may be partly filled at this point, so its content counts only when the method
        // returns true.
        if (!PlainValue(fRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(condition.Column)], text, x))
          return false;
        // Needs at least one value in each condition; SetFilter supplies one, two for a range, or
        // one to three for a list.
        const int d = x.Compare(condition.Values[0]);
        switch (condition.Op) {
          case foEqual: passes = passes && d == 0; break;
          case foNotEqual: passes = passes && d != 0; break;
          case foLess: passes = passes && d < 0; break;
          case foLessEqual: passes = passes && d <= 0; break;
          case foGreater: passes = passes && d > 0; break;
          case foGreaterEqual: passes = passes && d >= 0; break;
          case foBetween:
            // Both bounds are included. A Null lower bound lets Null records pass, as the
            // comparison gives 0.
            passes = passes && condition.Values.size() == 2 && d >= 0 && x.Compare(condition.Values[1]) <= 0;
            break;
          default:
            // One match in the list is enough, and a Null in the list matches Null records.
            passes = passes && std::any_of(condition.Values.begin(), condition.Values.end(),
                                           [&](const TPlainValue& v) { return x.Compare(v) == 0; });
        }
      }
      if (passes) APassing.push_back(r);
    }
    return true;
  }

  static std::vector<int> Sorted(std::vector<int> AList) {
    std::sort(AList.begin(), AList.end());
    return AList;
  }

  static std::string List(const std::vector<int>& AList) {
    std::string text;
    for (int i : AList) text += (text.empty() ? "" : " ") + std::to_string(i);
    return "{" + text + "}";
  }

  static std::vector<Variant> ArrayItems(const Variant& v) {
    std::vector<Variant> items;
    for (int i = 0; i < v.ArrayCount(); ++i) items.push_back(v.GetItem(i));
    return items;
  }

  void CheckPlain(std::string& AError) {
    TkcDataController& dc = fFast.Fixture.dc;
    auto fail = [&](const std::string& AWhat) {
      if (AError.empty()) AError = AWhat;
    };
    if (dc.GetRecordCount() != RecordCount()) return fail("record count against the plain records");
    for (int r = 0; r < RecordCount(); ++r)
      for (int c = 0; c < kColumns; ++c)
        if (!Same(dc.GetValue(r, c), fRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]))
          return fail("value " + std::to_string(r) + "," + std::to_string(c) + " against the plain records: " +
                      Text(dc.GetValue(r, c)));
    // The controller's filtered records may come in another order, so they are sorted to match the
    // ascending plain list.
    if (std::vector<int> passing; PlainFilter(passing) && passing != Sorted(fFast.Fixture.FilteredRecords()))
      return fail("filtered records against the plain values: " + List(Sorted(fFast.Fixture.FilteredRecords())) +
                  " / " + List(passing));
    // Footer sums, counts, minimums and maximums of the integer and currency columns over the
    // filtered records, exact or Null when no kind holds them.
    const std::vector<int> filtered = fFast.Fixture.FilteredRecords();
    const Variant footer = dc.Summary()->FooterSummaryValues();
    int item = 0;
    // Must repeat the constructor's columns in the same order, because item advances through the
    // footer in step with it.
    for (int column : {0, 1, 2, 5}) {
      const TkcValueTypeClass type = fTypes[static_cast<std::size_t>(column)];
      const bool currency = type == TkcCurrencyValueType::Class();
      __int128 sum = 0;
      bool any = false;
      __int128 low = 0, high = 0;
      for (int r : filtered) {
        const Variant& v = fRows[static_cast<std::size_t>(r)][static_cast<std::size_t>(column)];
        if (v.IsNull()) continue;
        if (!IsInteger(type) && !currency) continue;
        const __int128 x = currency ? v.AsCurrency().Val : v.AsInt64();
        sum += x;
        low = any ? std::min(low, x) : x;
        high = any ? std::max(high, x) : x;
        any = true;
      }
      // Five footer items a column: sum, count, minimum, maximum, average.
      const Variant gotSum = footer.GetItem(item), gotCount = footer.GetItem(item + 1);
      const Variant gotMin = footer.GetItem(item + 2), gotMax = footer.GetItem(item + 3);
      item += 5;
      // The count is of records, Nulls included: for 5, Null and 7 the sum is 12 but the count 3.
      // It is checked for a column of any type, before the unsupported types are left out.
      if (gotCount.AsInteger() != static_cast<int>(filtered.size()))
        return fail("footer count of " + std::to_string(column));
      if (!IsInteger(type) && !currency) continue;
      // Integer sums may use the unsigned 64-bit range: twice INT64_MAX still fits, three times
      // does not and must give Null. Currency sums must stay within signed raw units, so there
      // twice the maximum is already too much.
      const __int128 limit = currency ? INT64_MAX : static_cast<__int128>(UINT64_MAX);
      const bool fits = sum >= INT64_MIN && sum <= limit;
      if (filtered.empty()) continue;
      if (!fits) {
        if (!gotSum.IsNull()) return fail("footer sum of " + std::to_string(column) + " past the range: " + Text(gotSum));
        continue;
      }
      // If the filtered records hold nothing but Null, the expected sum is 0 and not Null. Minimum
      // and maximum are then left unchecked, as there is no value to compare.
      const std::string expected = Int128Text(sum);
      const std::string got =
          gotSum.IsNull() ? "Null" : (currency ? Int128Text(gotSum.AsCurrency().Val) : gotSum.AsString());
      if (got != expected) return fail("footer sum of " + std::to_string(column) + ": " + got + " / " + expected);
      auto units = [currency](const Variant& v) -> __int128 { return currency ? v.AsCurrency().Val : v.AsInt64(); };
      if (any && (gotMin.IsNull() || gotMax.IsNull() || units(gotMin) != low || units(gotMax) != high))
        return fail("footer minimum or maximum of " + std::to_string(column));
    }
    // The value list of an integer column: its distinct values over all records, sorted.
    for (int c = 0; c < kColumns; ++c) {
      if (!IsInteger(fTypes[static_cast<std::size_t>(c)])) continue;
      // The set gives the distinct values in ascending order, so one comparison checks content,
      // order and absence of repeats. Rows hidden by the filter are included, and list entries of
      // other kinds are passed over.
      std::set<std::int64_t> distinct;
      for (const auto& row : fRows)
        if (!row[static_cast<std::size_t>(c)].IsNull()) distinct.insert(row[static_cast<std::size_t>(c)].AsInt64());
      std::vector<std::int64_t> listed;
      for (const TkcFilterValueItem& e : ValueList(dc, c, 0, true))
        if (e.Kind == fviValue) listed.push_back(e.Value.AsInt64());
      if (listed != std::vector<std::int64_t>(distinct.begin(), distinct.end()))
        return fail("value list of " + std::to_string(c) + " against the plain values");
    }
    // The value lists of the other columns: the distinct values in the plain order, each one
    // listed once as a form of it met in the records.
    for (int c = 0; c < kColumns; ++c) {
      if (IsInteger(fTypes[static_cast<std::size_t>(c)])) continue;
      std::vector<Variant> distinct;
      for (const auto& row : fRows)
        if (!row[static_cast<std::size_t>(c)].IsNull()) distinct.push_back(row[static_cast<std::size_t>(c)]);
      std::sort(distinct.begin(), distinct.end(),
                [&](const Variant& a, const Variant& b) { return PlainCompare(c, a, b) < 0; });
      // Sorting has brought equal values together, which unique needs. Which form survives is left
      // open, since the lists are matched below through PlainCompare, where 1.5 and 1.50 or 0.0
      // and -0.0 are equal.
      distinct.erase(std::unique(distinct.begin(), distinct.end(),
                                 [&](const Variant& a, const Variant& b) { return PlainCompare(c, a, b) == 0; }),
                     distinct.end());
      std::vector<Variant> listed;
      for (const TkcFilterValueItem& e : ValueList(dc, c, 0, true))
        if (e.Kind == fviValue) listed.push_back(e.Value);
      bool same = listed.size() == distinct.size();
      for (std::size_t i = 0; same && i < listed.size(); ++i) same = PlainCompare(c, listed[i], distinct[i]) == 0;
      if (!same) return fail("value list of " + std::to_string(c) + " against the plain values");
    }
    // Rows sorted by one column, not grouped: in the plain order, equal values by record.
    auto* info = dc.DataControllerInfo();
    // With several sort fields, grouping or a record being edited, the row order does not follow
    // from one column, so this check is left out.
    if (info->SortingFieldList()->GetCount() == 1 && info->GroupingFieldList()->GetCount() == 0 &&
        !dc.Provider()->IsEditing()) {
      const TkcDataSortInfo& sorted = info->SortingFieldList()->GetItem(0);
      const int c = dc.GetItemIndexOfField(sorted.Field);
      const int sign = sorted.SortOrder == soDescending ? -1 : 1;
      const std::vector<int> rows = fFast.Fixture.RowRecords();
      for (std::size_t i = 1; i < rows.size(); ++i) {
        const int a = rows[i - 1], b = rows[i];
        const int d = sign * PlainCompare(c, fRows[static_cast<std::size_t>(a)][static_cast<std::size_t>(c)],
                                          fRows[static_cast<std::size_t>(b)][static_cast<std::size_t>(c)]);
        // The sign turns the order of the values but not that of ties: even in a descending sort,
        // equal values at records 1 and 4 must appear as 1 and then 4.
        if (d > 0 || (d == 0 && a > b))
          return fail("rows sorted by " + std::to_string(c) + " out of the plain order at " + std::to_string(i));
      }
    }
  }

  // The plain order of a column's values: Null first; numbers by value (doubles with NaN first),
  // dates by day and then time of day, texts by their bytes.
  int PlainCompare(int AColumn, const Variant& a, const Variant& b) const {
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (a.IsNull() ? -1 : 1);
    const TkcValueTypeClass type = fTypes[static_cast<std::size_t>(AColumn)];
    auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (type == TkcStringValueType::Class()) return three(a.AsString(), b.AsString());
    if (type == TkcBooleanValueType::Class()) return three(a.AsBoolean(), b.AsBoolean());
    if (type == TkcCurrencyValueType::Class()) return three(a.AsCurrency().Val, b.AsCurrency().Val);
    if (IsInteger(type)) return three(a.AsInt64(), b.AsInt64());
    const double x = type == TkcFMTBcdValueType::Class() ? BcdToDouble(a.AsBcd()) : a.AsDouble();
    const double y = type == TkcFMTBcdValueType::Class() ? BcdToDouble(b.AsBcd()) : b.AsDouble();
    // Handled before the general comparison, which would find NaN equal to any number. That would
    // break the consistent order std::sort needs in CheckPlain.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) == std::isnan(y) ? 0 : (std::isnan(x) ? -1 : 1);
    if (type != TkcDateTimeValueType::Class()) return three(x, y);
    // Before day zero the fraction still counts forward: -1.75 is day -1 at 0.75 and so comes
    // after -1.25, though it is the smaller double. Hence the day is compared first and then the
    // size of the fraction.
    const double dx = std::trunc(x), dy = std::trunc(y);
    if (dx != dy) return three(dx, dy);
    return three(std::fabs(x - dx), std::fabs(y - dy));
  }

  std::function<int(int)> fChoose;
  TControllerFixture fFast, fGeneral;
  // The current type of each column, changed by ChangeType alone. It starts with the same list as
  // the fixtures and must stay in step with them.
  std::vector<TkcValueTypeClass> fTypes{TkcIntegerValueType::Class(),  TkcLargeIntValueType::Class(),
                                        TkcSmallintValueType::Class(), TkcWordValueType::Class(),
                                        TkcFloatValueType::Class(),    TkcCurrencyValueType::Class(),
                                        TkcStringValueType::Class(),   TkcDateTimeValueType::Class(),
                                        TkcFMTBcdValueType::Class(),   TkcBooleanValueType::Class()};
  // Indexed by record and then by column, in the controller's record order and not in the order of
  // the sorted rows.
  std::vector<std::vector<Variant>> fRows;
  std::string fSteps, fError;
  bool fResync = false;
  int fChecks = 0;
};
