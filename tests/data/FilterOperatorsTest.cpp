// Filter operators: each kind's test, words and expression, the null substitution and the
// date ranges around a fixed today.

#include <gtest/gtest.h>

#include "data/FilterTestSupport.h"

namespace {

// Each kind is added with a plain value and the operator object it produces is asked for its class
// and words. The expression word and the display word differ for the comparisons but are the same
// text for the date kinds. Nothing is evaluated here, so date kinds can sit on the Qty item
// without a date to compare.
TEST(FilterOperators, ClassesAndWordsPerKind) {
  struct Case {
    TkcFilterOperatorKind kind;
    const char* className;
    const char* expressionWord;
    const char* displayWord;
  } cases[] = {
      {foEqual, "TkcFilterEqualOperator", "=", "equals"},
      {foNotEqual, "TkcFilterNotEqualOperator", "<>", "does not equal"},
      {foLess, "TkcFilterLessOperator", "<", "is less than"},
      {foLessEqual, "TkcFilterLessEqualOperator", "<=", "is less than or equal to"},
      {foGreater, "TkcFilterGreaterOperator", ">", "is greater than"},
      {foGreaterEqual, "TkcFilterGreaterEqualOperator", ">=", "is greater than or equal to"},
      {foLike, "TkcFilterLikeOperator", "LIKE", "like"},
      {foNotLike, "TkcFilterNotLikeOperator", "NOT LIKE", "not like"},
      {foBetween, "TkcFilterBetweenOperator", "BETWEEN", "between"},
      {foNotBetween, "TkcFilterNotBetweenOperator", "NOT BETWEEN", "not between"},
      {foInList, "TkcFilterInListOperator", "IN", "in"},
      {foNotInList, "TkcFilterNotInListOperator", "NOT IN", "not in"},
      {foYesterday, "TkcFilterYesterdayOperator", "is yesterday", "is yesterday"},
      {foToday, "TkcFilterTodayOperator", "is today", "is today"},
      {foTomorrow, "TkcFilterTomorrowOperator", "is tomorrow", "is tomorrow"},
      {foLastWeek, "TkcFilterLastWeekOperator", "is last week", "is last week"},
      {foLastMonth, "TkcFilterLastMonthOperator", "is last month", "is last month"},
      {foLastYear, "TkcFilterLastYearOperator", "is last year", "is last year"},
      {foThisWeek, "TkcFilterThisWeekOperator", "is this week", "is this week"},
      {foThisMonth, "TkcFilterThisMonthOperator", "is this month", "is this month"},
      {foThisYear, "TkcFilterThisYearOperator", "is this year", "is this year"},
      {foNextWeek, "TkcFilterNextWeekOperator", "is next week", "is next week"},
      {foNextMonth, "TkcFilterNextMonthOperator", "is next month", "is next month"},
      {foNextYear, "TkcFilterNextYearOperator", "is next year", "is next year"},
      {foNull, "TkcFilterNullOperator", "=", "is blank"},
      {foNotNull, "TkcFilterNotNullOperator", "<>", "is not blank"},
  };
  // One criteria serves all rows: the items pile up in it, which does no harm while only the
  // operator of the newest item is read.
  TTestCriteria criteria;
  for (const Case& c : cases) {
    // The value must not be Null, or foEqual and foNotEqual would come back as the null operators
    // and their rows would fail.
    TkcFilterCriteriaItem* item = criteria.AddItem(nullptr, criteria.Qty(), c.kind, 1, "1");
    // ClassName gives a C string, so the characters have to be compared; EXPECT_EQ would compare
    // two pointers.
    EXPECT_STREQ(item->Operator()->ClassName(), c.className);
    EXPECT_EQ(item->Operator()->GetExpressionWord(), c.expressionWord) << c.className;
    EXPECT_EQ(item->Operator()->GetDisplayWord(), c.displayWord) << c.className;
  }
  // The table has 26 rows, and the number 26 itself must yield no class instead of a wrong one. A
  // new kind that takes this number needs a row above and a higher number here.
  EXPECT_FALSE(FilterOperatorClassOfKind(static_cast<TkcFilterOperatorKind>(26)));
}

// The record value stands on the left of the operator and the filter value on the right: foLess
// with value 5 passes record 4, because 4 < 5. Both ends of a BETWEEN pair count, so 1 to 5
// matches 5 but not 6, and a reversed pair such as 5 to 1 is not swapped and matches nothing.
TEST(FilterOperators, MatchesTable) {
  struct Case {
    TkcFilterOperatorKind kind;
    // value is the operand stored in the filter item, record is what the tested row holds.
    Variant value, record;
    bool matches;
  } cases[] = {
      {foEqual, 5, 5, true},
      {foEqual, 5, 6, false},
      {foEqual, 5, "abc", false},  // uncomparable: smaller, not equal
      {foNotEqual, 5, 6, true},
      {foLess, 5, 4, true},
      {foLess, 5, "abc", true},
      {foLess, 5, Null(), true},  // Null sorts first
      {foLessEqual, 5, 5, true},
      {foGreater, 5, 5, false},
      {foGreaterEqual, 5, 5, true},
      {foLike, "ab%", "abc", true},
      {foLike, "ab%", "xab", false},
      {foLike, "1%", 15, true},  // texts of both values
      {foNotLike, "ab%", "xab", true},
      {foLike, "%", Null(), true},  // a Null record value is the empty text, not an error
      {foNotLike, "ab%", Null(), true},
      {foBetween, CreateVariantPair(1, 5), 3, true},
      {foBetween, CreateVariantPair(1, 5), 5, true},
      {foBetween, CreateVariantPair(1, 5), 6, false},
      {foBetween, CreateVariantPair(5, 1), 3, false},
      {foBetween, CreateVariantPair(1, 1), 1, true},
      {foBetween, 3, 3, false},                        // not a pair: matches nothing
      {foBetween, Variant::MakeArray({Variant(1)}), 1, false},  // too short
      {foNotBetween, CreateVariantPair(1, 5), 6, true},
      {foInList, Variant::MakeArray({1, 2, Null()}), 2, true},
      {foInList, Variant::MakeArray({1, 2, Null()}), Null(), true},
      {foInList, Variant::MakeArray({1, 2}), 3, false},
      {foInList, 7, 7, true},  // a scalar is a one-item list
      {foNotInList, Variant::MakeArray({1, 2}), 3, true},
      {foEqual, Null(), Null(), true},  // the null test
      {foEqual, Null(), 0, false},
      {foNotEqual, Null(), 0, true},
      {foLike, Null(), Null(), true},
      {foNotLike, Null(), "x", true},
  };
  for (const Case& c : cases) {
    // Passes evaluates the whole criteria, so each row needs a new one; an item left from an
    // earlier row would take part in the result.
    TTestCriteria criteria;
    // The choice of Qty is arbitrary, as Passes puts the same record value in every column.
    criteria.AddItem(nullptr, criteria.Qty(), c.kind, c.value, "");
    EXPECT_EQ(criteria.Passes(c.record), c.matches)
        << int(c.kind) << " " << VarDebugText(c.value) << " on " << VarDebugText(c.record);
  }
}

// The operator is picked from the kind and the value together, so the class can differ from the
// kind asked for.
TEST(FilterOperators, NullSubstitutionFollowsSoftNull) {
  TTestCriteria criteria;
  EXPECT_STREQ(criteria.AddItem(nullptr, criteria.Name(), foEqual, Null(), "")->Operator()->ClassName(),
               "TkcFilterNullOperator");
  // Without fcoSoftNull an empty text is an ordinary value, and the equal operator stays.
  EXPECT_STREQ(criteria.AddItem(nullptr, criteria.Name(), foEqual, "", "")->Operator()->ClassName(),
               "TkcFilterEqualOperator");
  TkcFilterCriteriaItem* notNull = criteria.AddItem(nullptr, criteria.Name(), foNotEqual, Null(), "");
  EXPECT_STREQ(notNull->Operator()->ClassName(), "TkcFilterNotNullOperator");
  // The null operators supply their own display value, here in place of the empty display text
  // passed in.
  EXPECT_EQ(notNull->DisplayValue(), "blank");
  // foLess has no null counterpart, so it keeps its class even with a Null value, and its display
  // value stays empty.
  TkcFilterCriteriaItem* less = criteria.AddItem(nullptr, criteria.Name(), foLess, Null(), "");
  EXPECT_STREQ(less->Operator()->ClassName(), "TkcFilterLessOperator");
  EXPECT_EQ(less->DisplayValue(), "");
  // The option has to be set before the next item is added, since that item's operator is what
  // shows its effect. An empty text now counts as Null, and even foLike turns into the null test.
  criteria.SetOptions({fcoSoftNull});
  EXPECT_STREQ(criteria.AddItem(nullptr, criteria.Name(), foLike, "", "")->Operator()->ClassName(),
               "TkcFilterNullOperator");
}

// Checks how values are written into the filter expression: texts and dates in single quotes with
// inner quotes doubled, numbers and booleans bare, Null as a word.
TEST(FilterOperators, ExpressionValues) {
  TTestCriteria criteria;
  // The date row depends on this format; it gives 2024-03-15 before the quotes are added.
  criteria.SetDateTimeFormat("yyyy-mm-dd");
  // The item only provides an operator to call. FormatValue gets its value as an argument, so the
  // item's own 1 never appears in the results.
  TkcFilterCriteriaItem* item = criteria.AddItem(nullptr, criteria.Name(), foLess, 1, "");
  struct Case {
    Variant value;
    const char* text;
  } cases[] = {
      {"O'Neil", "'O''Neil'"},
      {u"wide", "'wide'"},
      {Null(), "NULL"},
      {true, "True"},
      {2.5, "2.5"},
      {Variant::FromDate(EncodeDate(2024, 3, 15)), "'2024-03-15'"},
      {Variant::MakeArray({1, "a"}), "(1, 'a')"},  // an array no operator writes itself
  };
  for (const Case& c : cases) {
    // A new string per row keeps one row's text out of the next.
    String text;
    item->Operator()->FormatValue(c.value, text);
    EXPECT_EQ(text, c.text);
  }
}

// 15 March 2024 is a Friday. With Monday as first day its week starts four days back, on the 11th;
// with Sunday (6) it starts five days back, on the 10th. Sunday the 17th under a Monday start goes
// back six days, to the 11th again. The month rows cross year ends: last month seen from 20
// January 2024 starts on 1 December 2023.
TEST(FilterOperators, DateRangesAroundAFixedToday) {
  struct Case {
    int y, m, d;
    int firstDay;  // the locale's 0 = Monday .. 6 = Sunday
    TkcFilterOperatorKind kind;
    // start belongs to the range, end is the first day after it: today on the 15th runs from the
    // 15th to the 16th.
    TDateTime start, end;
  } cases[] = {
      {2024, 3, 15, 0, foYesterday, EncodeDate(2024, 3, 14), EncodeDate(2024, 3, 15)},
      {2024, 3, 15, 0, foToday, EncodeDate(2024, 3, 15), EncodeDate(2024, 3, 16)},
      {2024, 3, 15, 0, foTomorrow, EncodeDate(2024, 3, 16), EncodeDate(2024, 3, 17)},
      {2024, 3, 15, 0, foThisWeek, EncodeDate(2024, 3, 11), EncodeDate(2024, 3, 18)},
      {2024, 3, 15, 0, foLastWeek, EncodeDate(2024, 3, 4), EncodeDate(2024, 3, 11)},
      {2024, 3, 15, 0, foNextWeek, EncodeDate(2024, 3, 18), EncodeDate(2024, 3, 25)},
      {2024, 3, 15, 6, foThisWeek, EncodeDate(2024, 3, 10), EncodeDate(2024, 3, 17)},
      {2024, 3, 17, 0, foThisWeek, EncodeDate(2024, 3, 11), EncodeDate(2024, 3, 18)},  // a Sunday
      {2024, 1, 20, 0, foLastMonth, EncodeDate(2023, 12, 1), EncodeDate(2024, 1, 1)},
      {2024, 12, 5, 0, foNextMonth, EncodeDate(2025, 1, 1), EncodeDate(2025, 2, 1)},
      {2024, 11, 30, 0, foNextMonth, EncodeDate(2024, 12, 1), EncodeDate(2025, 1, 1)},
      {2024, 12, 31, 0, foThisMonth, EncodeDate(2024, 12, 1), EncodeDate(2025, 1, 1)},
      {2024, 2, 29, 0, foThisMonth, EncodeDate(2024, 2, 1), EncodeDate(2024, 3, 1)},
      {2024, 3, 15, 0, foLastYear, EncodeDate(2023, 1, 1), EncodeDate(2024, 1, 1)},
      {2024, 12, 31, 0, foThisYear, EncodeDate(2024, 1, 1), EncodeDate(2025, 1, 1)},
      {2024, 3, 15, 0, foNextYear, EncodeDate(2025, 1, 1), EncodeDate(2026, 1, 1)},
  };
  for (const Case& c : cases) {
    FormatSettingsScope scope;
    // This is a global setting that decides where weeks begin, so it must be in place before the
    // range is read.
    FormatSettings.FirstDayOfWeek = c.firstDay;
    // The time of 10:30 shows that the ranges start at midnight whatever the hour. The scope must
    // outlive the RangeStart and RangeEnd calls below, as its destructor removes the fixed time.
    TodayScope today(EncodeDateTime(c.y, c.m, c.d, 10, 30, 0, 0));
    TTestCriteria criteria;
    // The cast is unchecked, so the table may hold date kinds only. Their range comes from today,
    // not from the item's value, which is why Null will do. The criteria must stay alive while op
    // is used.
    auto* op =
        static_cast<TkcFilterDateOperator*>(criteria.AddItem(nullptr, criteria.Day(), c.kind, Null(), "")->Operator());
    EXPECT_EQ(op->RangeStart(), c.start) << c.y << "-" << c.m << "-" << c.d << " kind " << int(c.kind);
    EXPECT_EQ(op->RangeEnd(), c.end) << c.y << "-" << c.m << "-" << c.d << " kind " << int(c.kind);
  }
}

TEST(FilterOperators, TodayMatchesAndExpression) {
  TodayScope today(EncodeDateTime(2024, 3, 15, 9, 0, 0, 0));
  TTestCriteria criteria;
  criteria.SetDateTimeFormat("yyyy-mm-dd");
  // The display text has no effect for this kind: the caption checked below does not contain it.
  criteria.AddItem(nullptr, criteria.Day(), foToday, Null(), "ignored");
  // Later than the fixed 9:00 but still the same day, so it matches; the range covers the day, not
  // the time up to now.
  EXPECT_TRUE(criteria.Passes(Variant::FromDate(EncodeDateTime(2024, 3, 15, 23, 59, 0, 0))));
  EXPECT_FALSE(criteria.Passes(Variant::FromDate(EncodeDateTime(2024, 3, 14, 23, 59, 0, 0))));
  // Midnight of the 16th is exactly the end of the range, which is excluded.
  EXPECT_FALSE(criteria.Passes(Variant::FromDate(EncodeDate(2024, 3, 16))));
  // Null lies in no date range and gives no match without an error, unlike foLess, where Null
  // sorts first and passes.
  EXPECT_FALSE(criteria.Passes(Null()));
  // The expression spells out the range as two comparisons on the field name DAY, while the
  // caption uses the field caption Day and the operator's words.
  EXPECT_EQ(criteria.GetFilterText(), "((DAY >= '2024-03-15') AND (DAY < '2024-03-16'))");
  EXPECT_EQ(criteria.GetFilterCaption(), "(Day is today)");

  // A text that is no date: a conversion error, which only soft compare turns into no match.
  EXPECT_THROW(criteria.Passes("not a date"), EVariantTypeCastError);
  // An empty text is not Null by default, so it is converted like any other text and fails.
  EXPECT_THROW(criteria.Passes(""), EVariantTypeCastError);
  // With soft null the empty text is treated as Null, which matches nothing, so no conversion
  // error arises.
  criteria.SetOptions({fcoSoftNull});
  EXPECT_FALSE(criteria.Passes(""));
  criteria.SetOptions({fcoSoftCompare});
  EXPECT_FALSE(criteria.Passes("not a date"));
}

}  // namespace
