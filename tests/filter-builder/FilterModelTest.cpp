/*
 * Exercises a filter builder: the operator tables, the helpers that prepare value editors, and the
 * model that holds the condition rows. In the model tests, rows are turned into criteria, written
 * to a stream or file and read back into rows, and the results are compared as bytes, filter text
 * and row counts. Several tests start from a criteria object instead, which yields files that need
 * not match what rows would give. A model gets its columns from a link, set before rows are added
 * or a file is loaded. Row counts include the root group, which is row 0 and remains after
 * clearing.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "editors/kcComboBox.h"
#include "editors/kcMaskEdit.h"
#include "editors/kcTextEdit.h"
#include "filter-builder/FakeLink.h"
#include "filter-builder/kcFilterControlModel.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace {

// Makes a pointer value out of a number, to serve as an item's identity in criteria. No object
// lives at that address, so the result must not be dereferenced. The tests use 10 for the integer
// column A, 20 for the text column B and 99 for an item the link does not know.
TObject* Link(int AId) { return reinterpret_cast<TObject*>(std::intptr_t(AId)); }

struct FilterModel : ::testing::Test {
  // Declared before the model, so it is destroyed after it; the model keeps working with this
  // address from the constructor on.
  TFakeLink link;
  TkcFilterControlModel model;
  FilterModel() { model.SetLink(&link); }

  // Adds a finished row under AGroup, or under the root when AGroup is null. The item has to be
  // set before the operator, because SetItem can replace the operator: moving a new row from the
  // integer column to the text column turns equal into like. The values come last and are stored
  // as given, with no check or conversion here.
  TkcConditionViewInfo* Condition(TkcGroupViewInfo* AGroup, int AItem, TkcConditionOperator AOperator,
                                  std::initializer_list<std::pair<Variant, String>> AValues) {
    TkcConditionViewInfo* row = model.AddCondition(AGroup);
    row->SetItem(AItem);
    row->SetOperator(AOperator);
    // A new row already holds one value, so without this the given values would follow a leftover
    // one.
    row->Values()->Clear();
    for (auto& [value, text] : AValues) {
      TkcValueInfo* info = row->Values()->AddValue();
      info->Value = value;
      info->ValueText = text;
    }
    return row;
  }
  // A second model over the same link, loaded from AData.
  std::unique_ptr<TkcFilterControlModel> Loaded(const std::string& AData) {
    // The write leaves the position at the end, so the stream must be rewound before loading. The
    // link goes in before the load because the conditions in the file are matched to its items.
    // The returned model refers to the fixture's link and must not outlive the fixture.
    TMemoryStream stream;
    stream.WriteBuffer(AData.data(), AData.size());
    stream.SetPosition(0);
    auto other = std::make_unique<TkcFilterControlModel>();
    other->SetLink(&link);
    other->LoadFromStream(&stream);
    return other;
  }
  // Copies the bytes out by length, since the data is binary and may hold zeros, and because the
  // memory belongs to the local stream.
  std::string Saved() {
    TMemoryStream stream;
    model.SaveToStream(&stream);
    return std::string(static_cast<const char*>(stream.Memory()), stream.Size());
  }
};

}  // namespace

TEST(FilterOperators, TextsKindsAndWayBack) {
  EXPECT_EQ(GetConditionOperatorText(kcoNone), "");
  EXPECT_EQ(GetConditionOperatorText(kcoInList), "in");
  EXPECT_EQ(GetConditionOperatorText(kcoNextYear), "is next year");
  // Blanks and non-blanks have no kind of their own: they are stored as equal and not equal, and a
  // null value tells them apart on the way back.
  EXPECT_EQ(ConditionOperatorKind(kcoBlanks), foEqual);
  EXPECT_EQ(ConditionOperatorKind(kcoNonBlanks), foNotEqual);
  for (int op = kcoEqual; op <= kLastConditionOperator; ++op) {
    // These two share their kinds with equal and not equal, so with the null flag false they would
    // come back as those operators and fail the round trip.
    if (op == kcoBlanks || op == kcoNonBlanks) continue;
    auto o = static_cast<TkcConditionOperator>(op);
    EXPECT_EQ(ConditionOperatorOf(ConditionOperatorKind(o), false), o) << op;
  }
  EXPECT_EQ(ConditionOperatorOf(foEqual, true), kcoBlanks);
  EXPECT_EQ(ConditionOperatorOf(foNotEqual, true), kcoNonBlanks);
  // The null flag matters for equal and not equal; like stays like.
  EXPECT_EQ(ConditionOperatorOf(foLike, true), kcoLike);
  // The sets are compared as bit masks: 2046 is bits 1 to 10, 32766 is bits 1 to 14, and 384 is
  // bits 7 and 8, the two like operators. Inserting an operator in the middle of the enumeration
  // would shift these numbers.
  EXPECT_EQ(kcSimpleConditionOperators.Bits(), 2046u);
  EXPECT_EQ(kcExtendedConditionOperators.Bits(), 32766u);
  EXPECT_EQ(kcLikeConditionOperators.Bits(), 384u);
}

// Only the string types keep the like operators. For the others the mask is the full set less 384:
// 32766 - 384 = 32382 extended, and 2046 - 384 = 1662 simple. A null value type is treated like a
// non-string type.
TEST(FilterOperators, SupportedSetsPerValueType) {
  struct Case {
    TkcValueTypeClass Type;
    bool Extended;
    std::uint32_t Bits;
  } cases[] = {
      {TkcIntegerValueType::Class(), true, 32382},
      {TkcIntegerValueType::Class(), false, 1662},
      {TkcStringValueType::Class(), true, 32766},
      {TkcStringValueType::Class(), false, 2046},
      {TkcWideStringValueType::Class(), true, 32766},
      {TkcDateTimeValueType::Class(), true, 32382},
      {nullptr, true, 32382},
      {nullptr, false, 1662},
  };
  TkcTextEditProperties properties(nullptr);
  for (const Case& c : cases)
    EXPECT_EQ(TkcCustomFilterEditHelper::Class()->GetSupportedOperators(&properties, c.Type, c.Extended).Bits(), c.Bits)
        << (c.Type ? c.Type->ClassName() : "none") << " " << c.Extended;
}

// The value is checked and converted in place, so each step assigns v afresh where it needs a new
// input. An empty text becomes Null in an integer column but stays a string in a text column.
TEST(FilterOperators, ValidateConditionValue) {
  TkcFilterEditHelperClass helper = TkcFilterTextEditHelper::Class();
  Variant v = String("");
  ValidateConditionValue(nullptr, v, kcoEqual, TkcIntegerValueType::Class(), helper);
  EXPECT_TRUE(v.IsNull());
  v = String("");
  ValidateConditionValue(nullptr, v, kcoEqual, TkcStringValueType::Class(), helper);
  EXPECT_TRUE(v.IsStr());
  // A like pattern is not converted to the column's type, so the same "abc" that passes here is
  // refused for equal just below.
  v = String("abc");
  ValidateConditionValue(nullptr, v, kcoLike, TkcIntegerValueType::Class(), helper);
  EXPECT_EQ(VarToStr(v), "abc");
  // A try block rather than EXPECT_THROW, because the message is checked too; ADD_FAILURE reports
  // the case where nothing is thrown.
  try {
    ValidateConditionValue(nullptr, v, kcoEqual, TkcIntegerValueType::Class(), helper);
    ADD_FAILURE() << "abc accepted in an integer column";
  } catch (const EkcFilterControlError& e) {
    EXPECT_EQ(e.Message(), "Invalid value");
  }
  v = String("12");
  ValidateConditionValue(nullptr, v, kcoEqual, TkcIntegerValueType::Class(), helper);
  EXPECT_EQ(v.VarType(), varInteger);
  EXPECT_EQ(v.AsInteger(), 12);
  // With no value type there is nothing to convert to, so the text goes through unchanged.
  v = String("anything");
  ValidateConditionValue(nullptr, v, kcoEqual, nullptr, helper);
  EXPECT_EQ(VarToStr(v), "anything");
}

// The source is given settings that a filter editor must not inherit: read-only, beeping, right
// alignment, a button and an event handler. After the copy the target must be editable again,
// validate on enter and carry no handler that would fire column code. The last argument decides
// whether the buttons are kept.
TEST(FilterEditHelpers, InitializePropertiesResetsTheCopy) {
  TkcTextEditProperties source(nullptr), target(nullptr);
  source.SetReadOnly(true);
  source.BeepOnError = true;
  source.Alignment()->SetHorz(taRightJustify);
  source.Buttons()->Add();
  source.OnChange = [](TObject*) {};
  TkcFilterTextEditHelper::Class()->InitializeProperties(&target, &source, false);
  EXPECT_FALSE(target.ReadOnly());
  EXPECT_FALSE(target.BeepOnError);
  EXPECT_TRUE(target.ValidateOnEnter);
  EXPECT_EQ(target.Alignment()->Horz(), taLeftJustify);
  EXPECT_EQ(target.Buttons()->Count(), 0);
  EXPECT_FALSE(target.OnChange);
  TkcTextEditProperties kept(nullptr);
  TkcFilterTextEditHelper::Class()->InitializeProperties(&kept, &source, true);
  EXPECT_EQ(kept.Buttons()->Count(), source.Buttons()->Count());
}

namespace {
// A descendant of the text properties that gets a helper of its own below, to show that such a
// pair does not affect its base or its siblings.
class TMyTextProperties : public TkcTextEditProperties {
  VT_CLASS(TMyTextProperties, TkcTextEditProperties)
public:
  using TkcTextEditProperties::TkcTextEditProperties;
};
// Is never registered itself, so a lookup for it has to find the helper through its base class.
class TMyMaskProperties : public TkcMaskEditProperties {
  VT_CLASS(TMyMaskProperties, TkcMaskEditProperties)
public:
  using TkcMaskEditProperties::TkcMaskEditProperties;
};
class TMyHelper : public TkcFilterTextEditHelper {
  KC_FILTER_EDIT_HELPER(TMyHelper, TkcFilterTextEditHelper)
};
}  // namespace

// The controller is a global that exists while pairs are registered. The test empties it first, so
// that the result does not depend on what was registered earlier, and registers the standard
// helpers again at the end for the tests that follow.
TEST(FilterEditHelpers, ControllerKeysByImmediateBaseAndFreesItselfWhenEmpty) {
  UnregisterStandardFilterEditHelpers();
  EXPECT_FALSE(FilterEditsControllerExists());
  RegisterStandardFilterEditHelpers();
  auto* controller = GetFilterEditsController();
  // Pairs are keyed by the immediate base: the mask kinds sit below the text key.
  EXPECT_EQ(controller->GetHelperClass(TkcTextEditProperties::StaticClass()), TkcFilterTextEditHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TMyMaskProperties::StaticClass()), TkcFilterMaskEditHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TkcMaskEditProperties::StaticClass()), TkcFilterMaskEditHelper::Class());
  // A class registered below another kind's key wins for itself only.
  controller->Register(TMyTextProperties::StaticClass(), TMyHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TMyTextProperties::StaticClass()), TMyHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TkcTextEditProperties::StaticClass()), TkcFilterTextEditHelper::Class());
  EXPECT_EQ(controller->GetHelperClass(TkcMaskEditProperties::StaticClass()), TkcFilterMaskEditHelper::Class());
  // A lookup climbs towards base classes and never down, so the common base of the registered
  // kinds has no helper.
  EXPECT_EQ(controller->GetHelperClass(TkcCustomEditProperties::StaticClass()), nullptr);
  // The extra pair has to go first: while it remained, the controller would not be empty and would
  // not free itself. After the standard pairs are removed the local pointer is dangling, which is
  // why the last check fetches the controller again.
  controller->Unregister(TMyTextProperties::StaticClass(), TMyHelper::Class());
  UnregisterStandardFilterEditHelpers();
  EXPECT_FALSE(FilterEditsControllerExists());
  RegisterStandardFilterEditHelpers();
  EXPECT_TRUE(FilterEditsControllerExists());
  EXPECT_EQ(GetFilterEditsController()->GetHelperClass(TkcTextEditProperties::StaticClass()),
            TkcFilterTextEditHelper::Class());
}

TEST_F(FilterModel, NewConditionTakesTheDefaultItemAndOperator) {
  TkcConditionViewInfo* row = model.AddCondition(nullptr);
  EXPECT_EQ(row->ItemIndex, 0);
  EXPECT_EQ(row->Operator(), kcoEqual);  // an integer column offers no like
  EXPECT_EQ(row->SupportedOperators().Bits(), 32382u);
  // Changing the item also brings in the default operator of the new column, which is like for
  // text, and the row still holds a single value.
  row->SetItem(1);
  EXPECT_EQ(row->Operator(), kcoLike);
  EXPECT_EQ(row->Values()->Count(), 1);
  // With sorting on, the default item is the first one by name. The final count of three is the
  // root and two conditions.
  model.SortItems = true;
  link.Count = 3;
  TkcConditionViewInfo* sorted = model.AddCondition(nullptr);
  EXPECT_EQ(sorted->ItemText, "A");
  EXPECT_EQ(model.Rows().size(), 3u);
}

TEST_F(FilterModel, RowsToCriteriaAndBackForNestedGroupsAndEveryOperatorClass) {
  // (A = 1 OR B LIKE 'x%') AND NOT (C BETWEEN 1 AND 5 AND A IN (1,2,3) AND B is blank AND A is today)
  TkcGroupViewInfo* g1 = model.AddGroup(nullptr);
  g1->BoolOperator = fboOr;
  Condition(g1, 0, kcoEqual, {{1, "1"}});
  Condition(g1, 1, kcoLike, {{String("x%"), "x%"}});
  // The rows end up in depth-first order: 0 root, 1 the first group, 2 and 3 its conditions, 4
  // this group, 5 to 7 its conditions, 8 the inner group, 9 and 10 its conditions. The indexes
  // used after the rebuild rely on this.
  TkcGroupViewInfo* g2 = model.AddGroup(nullptr);
  g2->BoolOperator = fboNotAnd;
  // The bounds are entered in the wrong order. The criteria hold them as 5 and 10, and their texts
  // move along with them, giving "5;10".
  Condition(g2, 2, kcoBetween, {{10, "10"}, {5, "5"}});
  Condition(g2, 0, kcoInList, {{1, "a"}, {2, "b"}, {3, "c"}});
  Condition(g2, 1, kcoBlanks, {{Null(), ""}});
  TkcGroupViewInfo* g3 = model.AddGroup(g2);
  Condition(g3, 0, kcoToday, {{Null(), ""}});
  // Equal with a Null value is stored the same way as blanks, so this row comes back with the
  // blanks operator.
  Condition(g3, 2, kcoEqual, {{Null(), ""}});
  std::string first = Saved();

  TkcFilterCriteria* c = model.Criteria();
  auto* between =
      static_cast<TkcFilterCriteriaItem*>(static_cast<TkcFilterCriteriaItemList*>(c->Root()->GetItem(1))->GetItem(0));
  EXPECT_EQ(between->OperatorKind(), foBetween);
  EXPECT_EQ(between->Value()[0].AsInteger(), 5);
  EXPECT_EQ(between->Value()[1].AsInteger(), 10);
  EXPECT_EQ(between->DisplayValue(), "5;10");
  auto* in =
      static_cast<TkcFilterCriteriaItem*>(static_cast<TkcFilterCriteriaItemList*>(c->Root()->GetItem(1))->GetItem(1));
  EXPECT_EQ(in->Value().ArrayCount(), 3);
  EXPECT_EQ(in->DisplayValue(), "a;b;c");

  // The rows are built anew from the criteria, so from here on they are looked up by index and the
  // pointers taken earlier are left alone.
  model.BuildRowsFromCriteria();
  ASSERT_EQ(model.Rows().size(), 11u);
  auto* g2back = dynamic_cast<TkcGroupViewInfo*>(model.Rows()[4]);
  ASSERT_TRUE(g2back);
  EXPECT_EQ(g2back->BoolOperator, fboNotAnd);
  auto* inBack = dynamic_cast<TkcConditionViewInfo*>(model.Rows()[6]);
  ASSERT_TRUE(inBack);
  EXPECT_EQ(inBack->Operator(), kcoInList);
  ASSERT_EQ(inBack->Values()->Count(), 3);
  EXPECT_EQ(inBack->Values()->Items(2)->ValueText, "c");
  EXPECT_EQ(dynamic_cast<TkcConditionViewInfo*>(model.Rows()[7])->Operator(), kcoBlanks);
  EXPECT_EQ(dynamic_cast<TkcConditionViewInfo*>(model.Rows()[9])->Operator(), kcoToday);
  EXPECT_EQ(dynamic_cast<TkcConditionViewInfo*>(model.Rows()[10])->Operator(), kcoBlanks);
  // The root is level 0, the outer group 1, the inner group 2, hence 3 for this condition.
  EXPECT_EQ(dynamic_cast<TkcCustomRowViewInfo*>(model.Rows()[10])->Level(), 3);
  EXPECT_EQ(Saved(), first);
}

TEST_F(FilterModel, IncompleteRowLeavesCriteriaAndOperatorChangesFitValues) {
  Condition(nullptr, 0, kcoEqual, {{7, "7"}});
  model.BuildCriteriaFromRows();
  String before = model.Criteria()->GetFilterText();
  TkcConditionViewInfo* incomplete = model.AddCondition(nullptr);
  // A row without an item cannot be turned into a condition. The whole build is then dropped and
  // the criteria keep their former content, here A = 7, instead of losing just that row.
  incomplete->ItemText.clear();
  model.BuildCriteriaFromRows();
  EXPECT_EQ(model.Criteria()->GetFilterText(), before);

  TkcConditionViewInfo* row = Condition(nullptr, 0, kcoEqual, {{1, "1"}});
  row->SetOperator(kcoBetween);
  // True keeps the values that still fit: going from one value to a range pads {1} to {1, Null},
  // and going from the list {1, 2, 3} to equal cuts it to one. False discards the contents and
  // leaves a single Null.
  row->AdjustValues(true);
  ASSERT_EQ(row->Values()->Count(), 2);
  EXPECT_EQ(row->Values()->Items(0)->Value.AsInteger(), 1);
  EXPECT_TRUE(row->Values()->Items(1)->Value.IsNull());
  row = Condition(nullptr, 0, kcoInList, {{1, "1"}, {2, "2"}, {3, "3"}});
  row->SetOperator(kcoEqual);
  row->AdjustValues(true);
  EXPECT_EQ(row->Values()->Count(), 1);
  row->AdjustValues(false);
  EXPECT_TRUE(row->Values()->Items(0)->Value.IsNull());
}

TEST_F(FilterModel, ApplyFilterHandsTheConditionsToTheLinkCriteria) {
  TkcFilterControlCriteria target(&model);
  link.Target = &target;
  int applied = 0;
  model.OnApplyFilter = [&](TObject*) { ++applied; };
  Condition(nullptr, 0, kcoGreater, {{3, "3"}});
  model.ApplyFilter();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(target.Root()->GetCount(), 1);
  // Applying leaves the rows in place, the root and one condition; clearing removes the condition
  // and empties the model's criteria, but the root row stays.
  EXPECT_EQ(model.Rows().size(), 2u);
  model.ClearAll();
  EXPECT_EQ(model.Rows().size(), 1u);
  EXPECT_TRUE(model.Criteria()->IsEmpty());
}

// A range with an empty bound is kept as typed in the criteria and the file, and is refused
// when applied; the filter in force stays. A file written when such a range was put in order
// (the empty bound first) reads and writes as it did.
TEST_F(FilterModel, RangeWithAnEmptyBoundIsKeptAsTypedAndNotApplied) {
  TkcFilterControlCriteria target(&model);
  // The filter in force, A = 1. A refused apply must leave exactly this text in the target.
  target.AddItem(nullptr, Link(10), foEqual, 1, "1");
  link.Target = &target;
  const String inForce = target.GetFilterText();
  int applied = 0;
  model.OnApplyFilter = [&](TObject*) { ++applied; };
  struct Case {
    const char* Name;
    int Item;
    TkcConditionOperator Operator;
    Variant Low, High;
    // Index of the first empty bound, 0 for the lower and 1 for the upper; with both empty it is
    // 0.
    int EmptyBound;
    const char* Text;
  } cases[] = {
      {"upper Null", 0, kcoBetween, 100, Null(), 1, "(A BETWEEN 100 AND NULL)"},
      {"lower Null", 2, kcoNotBetween, Null(), 5, 0, "(C NOT BETWEEN NULL AND 5)"},
      {"empty text", 1, kcoBetween, String("m"), String(""), 1, "(B BETWEEN 'm' AND '')"},
      {"both empty", 0, kcoBetween, Null(), Null(), 0, "(A BETWEEN NULL AND NULL)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    model.ClearAll();
    // A complete condition next to the open range shows that the apply is refused as a whole, and
    // that FindOpenRange passes over rows that are not ranges.
    Condition(nullptr, 0, kcoEqual, {{3, "3"}});
    TkcConditionViewInfo* range = Condition(nullptr, c.Item, c.Operator, {{c.Low, VarToStr(c.Low)}, {c.High, VarToStr(c.High)}});
    EXPECT_EQ(model.GetFilterText(), String("(A = 3) AND ") + c.Text);
    // Starts at -1, which is no valid index, so the check proves that the call wrote the bound.
    int bound = -1;
    EXPECT_EQ(model.FindOpenRange(bound), range);
    EXPECT_EQ(bound, c.EmptyBound);
    try {
      model.ApplyFilter();
      ADD_FAILURE() << "applied";
    } catch (const EkcFilterControlError& e) {
      EXPECT_EQ(e.Message(), "A range needs both of its values");
    }
    // The counter is never reset between the cases, so one handler call in any of them would show
    // here and in the count of 1 further down.
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(target.GetFilterText(), inForce);
    // Saved and read back as typed.
    EXPECT_EQ(Loaded(Saved())->GetFilterText(), model.GetFilterText());
  }
  // Both bounds typed, the larger first: put in order and applied.
  model.ClearAll();
  Condition(nullptr, 0, kcoBetween, {{100, "100"}, {7, "7"}});
  model.ApplyFilter();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(target.GetFilterText(), "(A BETWEEN 7 AND 100)");
  int bound = -1;
  EXPECT_EQ(model.FindOpenRange(bound), nullptr);

  // Written before: "between <empty> and 100".
  TkcFilterControlCriteria old(&model);
  // The display text ";100" splits at the semicolon into an empty text and "100", one for each
  // bound. The bytes are copied before loading, to compare them with what the model saves.
  old.AddItem(nullptr, Link(10), foBetween, VarArrayOf({Null(), 100}), ";100");
  TMemoryStream oldFile;
  old.WriteData(&oldFile);
  const std::string oldBytes(static_cast<const char*>(oldFile.Memory()), oldFile.Size());
  oldFile.SetPosition(0);
  model.LoadFromStream(&oldFile);
  auto* row = static_cast<TkcConditionViewInfo*>(model.Rows()[1]);
  ASSERT_EQ(row->Values()->Count(), 2);
  EXPECT_TRUE(row->Values()->Items(0)->Value.IsNull());
  EXPECT_EQ(row->Values()->Items(1)->Value.AsInteger(), 100);
  EXPECT_EQ(row->Values()->Items(1)->ValueText, "100");
  EXPECT_EQ(Saved(), oldBytes);
}

namespace {
// Binary mode keeps line ends untouched, which a byte comparison needs. A file that cannot be
// opened yields an empty string.
std::string ReadFile(const std::string& AName) {
  std::ifstream in(AName, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight after.
void WriteFile(const std::string& AName, const std::string& AData) { std::ofstream(AName, std::ios::binary) << AData; }
}  // namespace

TEST_F(FilterModel, FileWrittenReadAndWrittenAgainIsByteIdentical) {
  TkcGroupViewInfo* g = model.AddGroup(nullptr);
  g->BoolOperator = fboNotOr;
  Condition(g, 1, kcoNotLike, {{String("a_c"), "a_c"}});
  Condition(g, 2, kcoNotInList, {{1, "1"}, {200000, "200000"}});
  Condition(nullptr, 0, kcoLessEqual, {{-5, "-5"}});
  std::string a = ::testing::TempDir() + "filter_a.flt", b = ::testing::TempDir() + "filter_b.flt";
  model.SaveToFile(a);
  TkcFilterControlModel other;
  other.SetLink(&link);
  other.LoadFromFile(a);
  // The root, the group with its two conditions, and the condition beside the group.
  EXPECT_EQ(other.Rows().size(), 5u);
  other.SaveToFile(b);
  EXPECT_EQ(ReadFile(a), ReadFile(b));
  // Two unreadable files would both read as empty and compare equal, so the content must be shown
  // to exist.
  EXPECT_FALSE(ReadFile(a).empty());
  std::remove(a.c_str());
  std::remove(b.c_str());
}

// Texts holding ";" (or blanks at their ends) come back one per value, and a file written before
// the marked form existed reads as it always did.
TEST_F(FilterModel, ListTextsWithSemicolonsComeBackWhole) {
  Condition(nullptr, 1, kcoNotInList, {{String("a;b"), "a;b"}, {String("c"), "c"}});
  // The first text starts with a blank and holds the separator; the second ends in a single
  // backslash. Plain joining and trimming would lose the blank and split the text at the
  // semicolon.
  Condition(nullptr, 0, kcoBetween, {{1, " 1;"}, {5, "5\\"}});
  Condition(nullptr, 1, kcoInList, {{String("x"), "x"}, {String("y"), "y"}});
  const std::string first = Saved();
  // The caption shows the texts as typed, without any marking, so the leading blank of " 1;" gives
  // two blanks after "between".
  EXPECT_EQ(model.GetFilterCaption(), "(B not in (a;b, c)) and (A between  1; and 5\\) and (B in (x, y))");
  TMemoryStream stream;
  stream.WriteBuffer(first.data(), first.size());
  stream.SetPosition(0);
  TkcFilterControlModel other;
  other.SetLink(&link);
  other.LoadFromStream(&stream);
  ASSERT_EQ(other.Rows().size(), 4u);
  const std::vector<std::vector<String>> expected = {{"a;b", "c"}, {" 1;", "5\\"}, {"x", "y"}};
  // Row 0 is the root, so expected entry r belongs to row r + 1.
  for (std::size_t r = 0; r < expected.size(); ++r) {
    auto* row = static_cast<TkcConditionViewInfo*>(other.Rows()[r + 1]);
    ASSERT_EQ(row->Values()->Count(), static_cast<int>(expected[r].size())) << r;
    for (std::size_t i = 0; i < expected[r].size(); ++i)
      EXPECT_EQ(row->Values()->Items(static_cast<int>(i))->ValueText, expected[r][i]) << r << " " << i;
  }
  EXPECT_EQ(other.GetFilterCaption(), model.GetFilterCaption());
  TMemoryStream again;
  other.SaveToStream(&again);
  EXPECT_EQ(std::string(static_cast<const char*>(again.Memory()), again.Size()), first);

  // Written before: plain joins, also with an empty first text.
  TkcFilterControlCriteria old(&model);
  // The blank after a separator is dropped in a plain join, so ";q; r" gives an empty text, "q"
  // and "r". The empty first text must keep its place, or each later text would be paired with the
  // wrong value.
  old.AddItem(nullptr, Link(20), foInList, VarArrayOf({String(""), String("q"), String("r")}), ";q; r");
  TMemoryStream oldFile;
  old.WriteData(&oldFile);
  oldFile.SetPosition(0);
  other.LoadFromStream(&oldFile);
  auto* row = static_cast<TkcConditionViewInfo*>(other.Rows()[1]);
  ASSERT_EQ(row->Values()->Count(), 3);
  EXPECT_EQ(row->Values()->Items(0)->ValueText, "");
  EXPECT_EQ(row->Values()->Items(1)->ValueText, "q");
  EXPECT_EQ(row->Values()->Items(2)->ValueText, "r");
}

TEST_F(FilterModel, BadFilesAreRefusedAndTheFilterInForceStays) {
  Condition(nullptr, 0, kcoEqual, {{1, "1"}});
  std::string good = Saved();
  model.BuildRowsFromCriteria();

  // An integer column holding "abc" and a condition on an unknown item (link 99).
  TkcFilterControlCriteria bad(&model);
  bad.AddItem(nullptr, Link(10), foEqual, String("abc"), "abc");
  TMemoryStream badValue;
  bad.WriteData(&badValue);
  bad.Clear();
  bad.AddItem(nullptr, Link(99), foEqual, 1, "1");
  TMemoryStream unknown;
  bad.WriteData(&unknown);

  struct Case {
    const char* Name;
    std::string Data;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 3)},
      {"empty", ""},
      {"damaged kind",
       [&] {
         // Works on a copy, so the good data stays available for the comparisons and for the last
         // load.
         std::string d = good;
         d[9] = char(0x7F);
         d[10] = char(0x7F);
         return d;
       }()},
      {"trailing bytes", good + "xyz"},
      {"bad value", std::string(static_cast<const char*>(badValue.Memory()), badValue.Size())},
      {"unknown field", std::string(static_cast<const char*>(unknown.Memory()), unknown.Size())},
  };
  std::string name = ::testing::TempDir() + "filter_bad.flt";
  // Each refused load must leave the rows and the saved bytes as they were; that is also what lets
  // the next case start from the same state.
  for (const Case& c : cases) {
    WriteFile(name, c.Data);
    EXPECT_THROW(model.LoadFromFile(name), EkcFilterControlError) << c.Name;
    EXPECT_EQ(model.Rows().size(), 2u) << c.Name;
    EXPECT_EQ(Saved(), good) << c.Name;
  }
  std::remove(name.c_str());
  // With no items in the link, even the undamaged data is refused, since its condition has no
  // column to belong to.
  link.Count = 0;
  TMemoryStream stream;
  stream.WriteBuffer(good.data(), good.size());
  stream.SetPosition(0);
  EXPECT_THROW(model.LoadFromStream(&stream), EkcFilterControlError);
}

// A range condition holds exactly two values and a single-value condition no list: a file that
// says otherwise is refused with the builder's own error and changes nothing, and a condition
// made by other code is shown and saved with the values its operator takes.
TEST_F(FilterModel, ValueCountsFitTheOperator) {
  Condition(nullptr, 0, kcoEqual, {{1, "1"}});
  std::string good = Saved();
  model.BuildRowsFromCriteria();
  struct Case {
    const char* Name;
    TkcFilterOperatorKind Kind;
    Variant Value;
  } cases[] = {
      {"between without values", foBetween, Variant::MakeArray(0)},
      {"between with a scalar", foBetween, Variant(1)},
      {"between with three values", foBetween, VarArrayOf({1, 2, 3})},
      {"not between with one value", foNotBetween, VarArrayOf({1})},
      {"equals with a list", foEqual, VarArrayOf({1, 2})},
      {"less with a list", foLess, VarArrayOf({1})},
      {"in with an empty list", foInList, Variant::MakeArray(0)},
  };
  // The check looks at the shape of the value and not just at the count: a list of one is refused
  // for less, and a scalar is refused for between. The display text is the same for all cases and
  // plays no part in the result.
  for (const Case& c : cases) {
    TkcFilterControlCriteria bad(&model);
    bad.AddItem(nullptr, Link(10), c.Kind, c.Value, "1;2;3");
    TMemoryStream stream;
    bad.WriteData(&stream);
    stream.SetPosition(0);
    try {
      model.LoadFromStream(&stream);
      ADD_FAILURE() << c.Name << " loaded";
    } catch (const EkcFilterControlError& e) {
      EXPECT_EQ(e.Message(), "Invalid value") << c.Name;
    }
    EXPECT_EQ(model.Rows().size(), 2u) << c.Name;
    EXPECT_EQ(Saved(), good) << c.Name;
  }
  // The same conditions put into the criteria directly become rows with fitting values.
  for (const Case& c : cases) {
    // Writing to the model's own criteria skips the check made on loading, so here the rows have
    // to fit the values themselves.
    model.Criteria()->Clear();
    model.Criteria()->AddItem(nullptr, Link(10), c.Kind, c.Value, "1;2;3");
    model.BuildRowsFromCriteria();
    auto* row = static_cast<TkcConditionViewInfo*>(model.Rows()[1]);
    // A range always shows two values and the other kinds here one, even the list operator when
    // its list is empty.
    const int expected = c.Kind == foBetween || c.Kind == foNotBetween ? 2 : 1;
    EXPECT_EQ(row->Values()->Count(), expected) << c.Name;
    // A list given to a single-value operator must be taken apart; an array left inside one value
    // would be written out in a form the load refuses.
    for (int i = 0; i < row->Values()->Count(); ++i) EXPECT_FALSE(row->Values()->Items(i)->Value.IsArray()) << c.Name;
    EXPECT_NO_THROW(Saved()) << c.Name;
  }
}

TEST(FilterEditHelpers, MaskHelperPreparesMaskedValuesAndOffersNoLikeWhenMasked) {
  RegisterStandardFilterEditHelpers();
  TkcFilterEditHelperClass mask = GetFilterEditsController()->GetHelperClass(TkcMaskEditProperties::StaticClass());
  ASSERT_EQ(mask, TkcFilterMaskEditHelper::Class());
  TkcMaskEditProperties p(nullptr);
  EXPECT_EQ(mask->GetSupportedOperators(&p, TkcStringValueType::Class(), false).Bits(), 2046u);
  p.SetEditMask("000;0;_");
  // Once an edit mask is set, the like operators drop out: 2046 - 384 = 1662.
  EXPECT_EQ(mask->GetSupportedOperators(&p, TkcStringValueType::Class(), false).Bits(), 1662u);
  TkcMaskEditProperties source(nullptr), target(nullptr);
  source.SetMaskKind(emkRegExpr);
  source.SetEditMask("\\d\\d");
  mask->InitializeProperties(&target, &source, false);
  // The mask text is copied unchanged, but the plain regular expression kind becomes the extended
  // one.
  EXPECT_EQ(target.MaskKind(), emkRegExprEx);
  EXPECT_EQ(target.EditMask(), "\\d\\d");
  EXPECT_FALSE(target.AutoSelect());
}

// A combo box column edits its values in a combo box prepared as a plain edit list that keeps
// its drop-down button; text and mask columns in their own kinds.
TEST(FilterEditHelpers, ComboHelperMakesAPlainEditListComboBox) {
  // Declared first, so it is destroyed after the edits created below.
  TFormsSession session;
  RegisterStandardFilterEditHelpers();
  TkcFilterEditHelperClass helper = GetFilterEditsController()->GetHelperClass(TkcComboBoxProperties::StaticClass());
  ASSERT_EQ(helper, TkcFilterComboBoxHelper::Class());
  EXPECT_TRUE(helper->KeepsEditButtons());
  TkcComboBoxProperties source(nullptr);
  source.Items()->Add("x");
  source.SetDropDownListStyle(lsFixedList);
  source.SetDropDownRows(3);
  source.Revertable = true;
  // CreateFilterEdit hands over a raw pointer that the caller owns. The combo box taken from it
  // below belongs to the edit and must not be deleted separately.
  std::unique_ptr<IkcFilterEdit> edit(CreateFilterEdit(helper, &source));
  ASSERT_NE(edit, nullptr);
  auto* combo = dynamic_cast<TkcComboBox*>(edit->GetFilterEditControl());
  ASSERT_NE(combo, nullptr);
  EXPECT_TRUE(combo->IsInplace());
  auto* p = combo->Properties();
  // Style, row count and revert setting are replaced by the editor's own (fixed list to edit list,
  // 3 rows to 8), while the item "x" is carried over and the drop-down button stays.
  EXPECT_EQ(p->DropDownListStyle(), lsEditList);
  EXPECT_EQ(p->DropDownRows(), 8);
  EXPECT_FALSE(p->Revertable);
  EXPECT_FALSE(p->ImmediateDropDown);
  EXPECT_EQ(p->Items()->Count(), 1);
  EXPECT_EQ(p->Buttons()->Count(), 1);
  edit->SetFilterEditValue(Variant(String("x")));
  EXPECT_EQ(VarToStr(edit->GetFilterEditValue()), "x");
  for (auto [cls, kind] : {std::pair{TkcTextEditProperties::StaticClass(), TkcTextEdit::StaticClass()},
                           {TkcMaskEditProperties::StaticClass(), TkcMaskEdit::StaticClass()}}) {
    TkcFilterEditHelperClass h = GetFilterEditsController()->GetHelperClass(cls);
    // Creates properties of the class held in cls at run time. They are declared before the edit
    // and so outlive it.
    std::unique_ptr<TkcCustomEditProperties> props(TkcCustomEditPropertiesClass(cls).Create(nullptr));
    std::unique_ptr<IkcFilterEdit> e(CreateFilterEdit(h, props.get()));
    // Compares the exact class, where a dynamic_cast would also accept a descendant.
    EXPECT_EQ(e->GetFilterEditControl()->ClassType(), kind);
  }
}
