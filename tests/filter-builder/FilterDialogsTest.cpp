// The Custom Filter dialog's rules and the filter builder dialog's files, run modally in the
// headless session.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editors-extended/kcCheckBox.h"
#include "editors-extended/kcDateEdit.h"
#include "editors-extended/kcImage.h"
#include "editors/kcFormats.h"
#include "editors/kcTextEditControl.h"
#include "filter-builder/FakeLink.h"
#include "filter-builder/kcFilterControlDialog.h"
#include "filter-builder/kcFilterDialog.h"
#include "filter-builder/kcFilterExtendedEditHelpers.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/forms/FormsTestUtil.h"
#include "platform/forms/LineEditReference.h"
#include "platform/win/QtShell.h"

namespace {

TObject* Column(int AId) { return reinterpret_cast<TObject*>(std::intptr_t(AId)); }

template <class F>
F* Active() {
  return dynamic_cast<F*>(Screen->ActiveForm());
}

TkcCustomEdit* Editor(TkcFilterDialog* d, int ARow) { return d->ValueEdit(ARow)->GetFilterEditControl(); }
String EditorText(TkcFilterDialog* d, int ARow) {
  auto* text = dynamic_cast<TkcCustomTextEdit*>(Editor(d, ARow));
  return text ? text->Text() : String();
}
void SetValue(TkcFilterDialog* d, int ARow, const Variant& AValue) { d->ValueEdit(ARow)->SetFilterEditValue(AValue); }

// Drops the box down by a click and clicks the entry of AOperator.
void PickOperator(TFormsSession& session, TkcFilterDialog* d, TkcComboBox* ABox, TkcConditionOperator AOperator) {
  session.Click(TFormsSession::At(ABox, ABox->Width() / 2, ABox->Height() / 2));
  session.ProcessMessages();
  ASSERT_TRUE(ABox->DroppedDown());
  const TRect item = ABox->List()->ItemRect(d->IndexOfOperator(ABox, AOperator));
  session.Click(TFormsSession::At(ABox->List(), (item.left + item.right) / 2, (item.top + item.bottom) / 2));
  session.ProcessMessages();
}

// Clicks into the row's value editor and types AText.
void TypeValue(TFormsSession& session, TkcFilterDialog* d, int ARow, const char* AText) {
  TkcCustomEdit* edit = Editor(d, ARow);
  session.Click(TFormsSession::At(edit, 10, edit->Height() / 2));
  session.ProcessMessages();
  session.Type(AText);
  session.ProcessMessages();
}

}  // namespace

TEST(CustomFilterDialog, ComplexFilters) {
  TkcFilterControlModel owner;
  struct Case {
    const char* Name;
    std::function<void(TkcFilterCriteria&)> Build;
    bool Complex;
  } cases[] = {
      {"empty", [](TkcFilterCriteria&) {}, false},
      {"root OR", [](TkcFilterCriteria& c) { c.Root()->SetBoolOperatorKind(fboOr); }, true},
      {"same column twice at the root",
       [](TkcFilterCriteria& c) {
         c.AddItem(nullptr, Column(10), foEqual, 1, "1");
         c.AddItem(nullptr, Column(10), foLess, 5, "5");
       },
       true},
      {"between",
       [](TkcFilterCriteria& c) {
         c.AddItem(nullptr, Column(10), foBetween, VarArrayOf({1, 2}), "1;2");
       },
       true},
      {"group of three",
       [](TkcFilterCriteria& c) {
         auto* g = c.Root()->AddItemList(fboOr);
         for (int i = 0; i < 3; ++i) c.AddItem(g, Column(10), foEqual, i, "");
       },
       true},
      {"OR pair on one column and another column",
       [](TkcFilterCriteria& c) {
         auto* g = c.Root()->AddItemList(fboOr);
         c.AddItem(g, Column(10), foEqual, 1, "1");
         c.AddItem(g, Column(10), foGreater, 7, "7");
         c.AddItem(nullptr, Column(20), foLike, String("a%"), "a%");
       },
       false},
      {"pair on two columns",
       [](TkcFilterCriteria& c) {
         auto* g = c.Root()->AddItemList(fboAnd);
         c.AddItem(g, Column(10), foEqual, 1, "1");
         c.AddItem(g, Column(20), foEqual, 1, "1");
       },
       true},
  };
  for (const Case& c : cases) {
    TkcFilterControlCriteria criteria(&owner);
    c.Build(criteria);
    EXPECT_EQ(IsComplexFilter(&criteria), c.Complex) << c.Name;
  }
}

TEST(CustomFilterDialog, OperatorsAndLoadedRows) {
  TFormsSession session;
  TkcFilterControlModel owner;
  TkcFilterControlCriteria criteria(&owner);
  TkcTextEditProperties properties(nullptr);
  TkcFilterDialog text(nullptr);
  ASSERT_TRUE(text.Prepare(&criteria, Column(20), &properties, TkcStringValueType::Class(), "B"));
  EXPECT_EQ(text.GetSelectedOperator(text.cbOperator1), kcoLike);
  EXPECT_TRUE(text.lblSingle->Visible());
  EXPECT_EQ(text.lblSingle->Caption(), "Use _ to represent any single character");
  EXPECT_EQ(text.lblColumnCaption->Caption(), "B ");
  EXPECT_EQ(text.cbOperator2->Properties()->Items()->Count(), text.cbOperator1->Properties()->Items()->Count() + 1);
  EXPECT_EQ(text.GetSelectedOperator(text.cbOperator2), kcoNone);
  // An OR pair on the column comes back in both rows.
  auto* g = criteria.Root()->AddItemList(fboOr);
  criteria.AddItem(g, Column(10), foEqual, Null(), "blank");
  criteria.AddItem(g, Column(10), foGreater, 7, "7");
  TkcFilterDialog number(nullptr);
  ASSERT_TRUE(number.Prepare(&criteria, Column(10), &properties, TkcIntegerValueType::Class(), "A"));
  EXPECT_EQ(number.Operators().Bits(), 1662u);
  EXPECT_EQ(number.GetSelectedOperator(number.cbOperator1), kcoBlanks);
  EXPECT_EQ(number.GetSelectedOperator(number.cbOperator2), kcoGreater);
  EXPECT_EQ(EditorText(&number, 1), "7");
  EXPECT_TRUE(number.rbOr->Checked());
  EXPECT_FALSE(number.lblSingle->Visible());
}

TEST(CustomFilterDialog, SecondRowWithoutOperatorIsSkippedAndBadValuesKeepItOpen) {
  TFormsSession session;
  TkcFilterControlModel owner;
  TkcFilterControlCriteria criteria(&owner);
  criteria.AddItem(nullptr, Column(20), foLike, String("x%"), "x%");
  TkcTextEditProperties properties(nullptr);
  session.Script([&] {
    auto* d = Active<TkcFilterDialog>();
    ASSERT_TRUE(d);
    PickOperator(session, d, d->cbOperator1, kcoGreaterEqual);
    EXPECT_EQ(d->GetSelectedOperator(d->cbOperator1), kcoGreaterEqual);
    TypeValue(session, d, 0, "12");
    TypeValue(session, d, 1, "not a number");  // no operator in row 2: never read
    session.QueueKey(VK_RETURN, true);
    session.QueueKey(VK_RETURN, false);
  });
  ASSERT_TRUE(
      ExecuteFilterDialog(&criteria, Column(10), &properties, nullptr, nullptr, TkcIntegerValueType::Class(), "A"));
  ASSERT_EQ(criteria.Root()->GetCount(), 2);
  auto* added = static_cast<TkcFilterCriteriaItem*>(criteria.Root()->GetItem(1));
  EXPECT_EQ(added->OperatorKind(), foGreaterEqual);
  EXPECT_EQ(added->Value().VarType(), varInteger);
  EXPECT_EQ(added->Value().AsInteger(), 12);
  EXPECT_EQ(criteria.GetFilterText(), "( LIKE 'x%') AND ( >= 12)");

  // "is blank" with an invalid second row: refused, open; Cancel leaves the criteria alone.
  std::vector<String> shown;
  Application->OnException = [&](TObject*, Exception& e) { shown.push_back(e.Message()); };
  String before = criteria.GetFilterText();
  session.Script([&] {
    auto* d = Active<TkcFilterDialog>();
    ASSERT_TRUE(d);
    d->cbOperator1->SetItemIndex(d->IndexOfOperator(d->cbOperator1, kcoBlanks));
    d->cbOperator2->SetItemIndex(d->IndexOfOperator(d->cbOperator2, kcoLess));
    SetValue(d, 1, String("abc"));
    session.QueueKey(VK_RETURN, true);
    session.QueueKey(VK_RETURN, false);
  });
  session.Script([&] {
    EXPECT_TRUE(Active<TkcFilterDialog>());
    session.QueueKey(VK_ESCAPE, true);
    session.QueueKey(VK_ESCAPE, false);
  });
  EXPECT_FALSE(
      ExecuteFilterDialog(&criteria, Column(10), &properties, nullptr, nullptr, TkcIntegerValueType::Class(), "A"));
  EXPECT_EQ(shown, std::vector<String>{"Invalid value"});
  EXPECT_EQ(criteria.GetFilterText(), before);

  // Both rows joined by OR replace the column's condition; "is blank" is equal with Null.
  session.Script([&] {
    auto* d = Active<TkcFilterDialog>();
    d->cbOperator1->SetItemIndex(d->IndexOfOperator(d->cbOperator1, kcoBlanks));
    d->cbOperator2->SetItemIndex(d->IndexOfOperator(d->cbOperator2, kcoLess));
    SetValue(d, 1, String("3"));
    d->rbOr->SetChecked(true);
    session.QueueKey(VK_RETURN, true);
    session.QueueKey(VK_RETURN, false);
  });
  ASSERT_TRUE(
      ExecuteFilterDialog(&criteria, Column(10), &properties, nullptr, nullptr, TkcIntegerValueType::Class(), "A"));
  ASSERT_EQ(criteria.Root()->GetCount(), 2);
  auto* group = dynamic_cast<TkcFilterCriteriaItemList*>(criteria.Root()->GetItem(1));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->BoolOperatorKind(), fboOr);
  auto* blank = static_cast<TkcFilterCriteriaItem*>(group->GetItem(0));
  EXPECT_EQ(blank->OperatorKind(), foEqual);
  EXPECT_TRUE(blank->Value().IsNull());
  EXPECT_EQ(blank->DisplayValue(), "blank");
  EXPECT_FALSE(IsComplexFilter(&criteria));
}

TEST(CustomFilterDialog, ValueEditorsAreTheColumnsKind) {
  TFormsSession session;
  RegisterExtendedFilterEditHelpers();
  TkcFilterControlModel owner;
  TkcFilterControlCriteria criteria(&owner);
  criteria.AddItem(nullptr, Column(10), foLess, Variant::FromDate(EncodeDate(2024, 3, 5)), "05.03.2024");
  TkcDateEditProperties date(nullptr);
  TkcFilterDialog dates(nullptr);
  ASSERT_TRUE(dates.Prepare(&criteria, Column(10), &date, TkcDateTimeValueType::Class(), "D"));
  EXPECT_TRUE(dynamic_cast<TkcCustomDateEdit*>(Editor(&dates, 0)));
  EXPECT_EQ(Editor(&dates, 0)->Parent(), &dates);
  EXPECT_EQ(Editor(&dates, 1)->BoundsRect(), dates.lblEdit2PlaceHolder->BoundsRect());
  EXPECT_EQ(dates.GetSelectedOperator(dates.cbOperator1), kcoLess);
  EXPECT_EQ(VarToDateTime(dates.ValueEdit(0)->GetFilterEditValue()), EncodeDate(2024, 3, 5));
  TkcLookAndFeel look(nullptr);
  dates.SetLookAndFeel(&look);
  EXPECT_EQ(dates.cbOperator2->Style()->LookAndFeel()->MasterLookAndFeel(), &look);
  EXPECT_EQ(Editor(&dates, 1)->Style()->LookAndFeel()->MasterLookAndFeel(), &look);
  // A Boolean picks from a fixed list of its two texts.
  TkcCheckBoxProperties check(nullptr);
  TkcFilterDialog checks(nullptr);
  ASSERT_TRUE(checks.Prepare(&criteria, Column(20), &check, TkcBooleanValueType::Class(), "C"));
  auto* list = dynamic_cast<TkcComboBox*>(Editor(&checks, 0));
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Properties()->DropDownListStyle(), lsFixedList);
  // An image column has no helper: nothing is shown.
  TkcImageProperties image(nullptr);
  EXPECT_FALSE(ExecuteFilterDialog(&criteria, Column(30), &image, nullptr, nullptr, nullptr, "I"));
}

// A date value that is no date as the locale reads one (a year of three digits) is refused with
// the editor's message and kept as typed; Cancel, clicked or by Esc, still closes the dialog over
// it and leaves the filter alone. Reopened, the dialog shows the condition's date with its year.
TEST(CustomFilterDialog, ARefusedDateIsKeptAndCancelStillCloses) {
  TFormsSession session;
  FormatSettingsScope scope(GetLocaleFormatSettings("en_GB"));
  GetFormatController()->Refresh();
  RegisterExtendedFilterEditHelpers();
  TkcFilterControlModel owner;
  TkcFilterControlCriteria criteria(&owner);
  criteria.AddItem(nullptr, Column(10), foLess, Variant::FromDate(EncodeDate(202, 4, 3)), "03/04/0202");
  const String before = criteria.GetFilterText();
  TkcDateEditProperties date(nullptr);
  std::vector<String> shown;
  Application->OnException = [&](TObject*, Exception& e) { shown.push_back(e.Message()); };
  for (const char* way : {"Cancel clicked", "Esc"}) {
    SCOPED_TRACE(way);
    shown.clear();
    session.Script([&] {
      auto* d = Active<TkcFilterDialog>();
      ASSERT_TRUE(d);
      EXPECT_EQ(EditorText(d, 0), "03/04/0202");
      TypeValue(session, d, 0, "");
      dynamic_cast<TkcCustomTextEdit*>(Editor(d, 0))->SelectAll();
      session.Type("03/04/202");
      session.QueueKey(VK_RETURN, true);
      session.QueueKey(VK_RETURN, false);
    });
    session.Script([&] {
      auto* d = Active<TkcFilterDialog>();
      ASSERT_TRUE(d);
      EXPECT_EQ(shown, std::vector<String>{"Invalid Date"});
      EXPECT_EQ(EditorText(d, 0), "03/04/202");
      if (way[0] == 'C') {
        session.QueueMove(TFormsSession::At(d->btnCancel, 5, 5));
        session.QueuePress();
        session.QueueRelease();
      } else {
        for (int i = 0; i < 2; ++i) {
          session.QueueKey(VK_ESCAPE, true, "\x1b");
          session.QueueKey(VK_ESCAPE, false);
        }
      }
    });
    EXPECT_FALSE(
        ExecuteFilterDialog(&criteria, Column(10), &date, nullptr, nullptr, TkcDateTimeValueType::Class(), "D"));
    EXPECT_EQ(criteria.GetFilterText(), before);
  }
  UnregisterExtendedFilterEditHelpers();
  GetFormatController()->Refresh();
}

namespace {

// The Custom Filter shown for a text column, in the installed faces, fallback included.
struct TextValueDialog {
  TFormsSession session;
  TkcFilterControlModel owner;
  TkcFilterControlCriteria criteria{&owner};
  TkcTextEditProperties properties{nullptr};
  TkcFilterDialog d{nullptr};
  TextValueDialog() {
    SetFontSource(nullptr);
    EnsureGuiApplication();
    if (d.Prepare(&criteria, Column(20), &properties, TkcStringValueType::Class(), "B")) d.Show();
  }
  // Row 0's value editor (null when the dialog was not prepared).
  TkcCustomTextEdit* Edit() { return d.ValueEdit(0) ? dynamic_cast<TkcCustomTextEdit*>(Editor(&d, 0)) : nullptr; }
};

}  // namespace

// A value in a script whose fallback face reaches far beyond the font's cell (Myanmar's stacked
// consonants) shows whole in the value editor, which keeps the height its place gives it: the
// line is centred in the editor, none of its ink on the editor's bottom row, as a Latin value's
// is not either.
TEST(CustomFilterDialog, AValueInATallScriptShowsWholeInItsEditor) {
  TextValueDialog t;
  TFormsSession& session = t.session;
  TkcFilterDialog& d = t.d;
  auto* edit = t.Edit();
  ASSERT_TRUE(edit);
  TCustomEdit* inner = edit->InnerEdit();
  for (const char* value : {"Abgj Qy", "\u1000\u1019\u1039\u1018\u102C \u1017\u102F\u1012\u1039\u1013"}) {
    SCOPED_TRACE(value);
    edit->SetText(value);
    d.btnOK->SetFocus();
    session.ProcessMessages();
    EXPECT_EQ(edit->BoundsRect(), d.lblEdit1PlaceHolder->BoundsRect());
    const Surface snap = session.Snapshot(inner->Handle());
    // The rows with dark ink: the text's black, not the frame's light lines.
    int first = -1, last = -1;
    for (int y = 0; y < snap.Height(); ++y)
      for (int x = 0; x < snap.Width(); ++x)
        if (std::max({(snap.At(x, y) >> 16) & 0xFF, (snap.At(x, y) >> 8) & 0xFF, snap.At(x, y) & 0xFF}) < 0x80) {
          if (first < 0) first = y;
          last = y;
        }
    ASSERT_GE(first, 0) << "drawn";
    EXPECT_GT(last, first + 5) << "a whole line";
    EXPECT_LT(last, snap.Height() - 1) << "clear of the bottom row";
  }
}

// A Boolean condition in the dialog: the active "= True" shows in the value list; "False"
// picked there by a click gives "= False", not a condition on blanks.
TEST(CustomFilterDialog, BooleanConditionRoundTrips) {
  TFormsSession session;
  RegisterExtendedFilterEditHelpers();
  TkcFilterControlModel owner;
  TkcFilterControlCriteria criteria(&owner);
  criteria.AddItem(nullptr, Column(20), foEqual, Variant(true), "True");
  TkcCheckBoxProperties check(nullptr);
  session.Script([&] {
    auto* d = Active<TkcFilterDialog>();
    ASSERT_TRUE(d);
    auto* list = dynamic_cast<TkcComboBox*>(Editor(d, 0));
    ASSERT_TRUE(list);
    EXPECT_EQ(d->GetSelectedOperator(d->cbOperator1), kcoEqual);
    EXPECT_EQ(list->ItemIndex(), 0);
    EXPECT_EQ(list->Text(), "True");
    session.Click(TFormsSession::At(list, list->Width() - 6, list->Height() / 2));  // its button
    session.ProcessMessages();
    ASSERT_TRUE(list->DroppedDown());
    const TRect item = list->List()->ItemRect(1);
    session.Click(TFormsSession::At(list->List(), (item.left + item.right) / 2, (item.top + item.bottom) / 2));
    session.ProcessMessages();
    EXPECT_EQ(list->Text(), "False");
    session.QueueKey(VK_RETURN, true);
    session.QueueKey(VK_RETURN, false);
  });
  ASSERT_TRUE(
      ExecuteFilterDialog(&criteria, Column(20), &check, nullptr, nullptr, TkcBooleanValueType::Class(), "C_BOOL"));
  ASSERT_EQ(criteria.Root()->GetCount(), 1);
  auto* condition = static_cast<TkcFilterCriteriaItem*>(criteria.Root()->GetItem(0));
  EXPECT_EQ(condition->OperatorKind(), foEqual);
  EXPECT_EQ(condition->Value().VarType(), varBoolean);
  EXPECT_FALSE(condition->Value().AsBoolean());
  EXPECT_EQ(condition->DisplayValue(), "False");
  // Opened again, the dialog shows the new value.
  TkcFilterDialog again(nullptr);
  ASSERT_TRUE(again.Prepare(&criteria, Column(20), &check, TkcBooleanValueType::Class(), "C_BOOL"));
  EXPECT_EQ(dynamic_cast<TkcComboBox*>(Editor(&again, 0))->Text(), "False");
  UnregisterExtendedFilterEditHelpers();
}

TEST(CustomFilterDialog, OkIsTheLibrarysButtonAndAClickAccepts) {
  TFormsSession session;
  TkcFilterControlModel owner;
  TkcFilterControlCriteria criteria(&owner);
  criteria.AddItem(nullptr, Column(10), foLess, 5, "5");
  TkcTextEditProperties properties(nullptr);
  TkcLookAndFeel look(nullptr);
  session.Script([&] {
    auto* d = Active<TkcFilterDialog>();
    ASSERT_TRUE(d);
    TkcButton* ok = nullptr;
    for (int i = 0; i < d->ControlCount(); ++i)
      if (d->Controls(i)->Caption() == "OK") ok = dynamic_cast<TkcButton*>(d->Controls(i));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->LookAndFeel()->MasterLookAndFeel(), &look);
    EXPECT_EQ(d->rbOr->LookAndFeel()->MasterLookAndFeel(), &look);
    session.QueueMove(TFormsSession::At(ok, 5, 5));
    session.QueuePress();
    session.QueueRelease();
  });
  EXPECT_TRUE(
      ExecuteFilterDialog(&criteria, Column(10), &properties, nullptr, &look, TkcIntegerValueType::Class(), "A"));
}

TEST(FilterBuilderDialog, SavesOpensAppliesAndRemembersBounds) {
  TFormsSession session;
  TfmFilterControlDialog::ForgetBounds();
  TLinkComponent link;
  TkcFilterControlModel owner;
  TkcFilterControlCriteria target(&owner);
  target.AddItem(nullptr, Column(30), foGreater, 4, "4");
  link.Target = &target;
  std::string file = ::testing::TempDir() + "dialog_filter";
  auto previous = SetFileDialogProvider([&](TOpenDialog& d) {
    d.FileName = file;
    return true;
  });
  int applied = 0;
  session.Script([&] {
    auto* d = Active<TfmFilterControlDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Caption(), "Filter builder - [untitled.flt]");
    EXPECT_EQ(d->FilterControl()->Model()->Rows().size(), 2u);
    d->acSaveExecute(nullptr);
    EXPECT_EQ(d->Caption(), "Filter builder - [" + file + ".flt]");
    d->FilterControl()->ClearAll();
    d->acOpenExecute(nullptr);
    EXPECT_EQ(d->FilterControl()->Model()->Rows().size(), 2u);
    d->FilterControl()->AddCondition(nullptr);
    d->SetBounds(10, 20, 600, 400);
    session.QueueMove(TFormsSession::At(d->btOk, 5, 5));
    session.QueuePress();
    session.QueueRelease();
  });
  ASSERT_TRUE(
      ExecuteFilterControlDialog(&link, nullptr, clDefault, nullptr, "", nullptr, [&](TObject*) { ++applied; }));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(target.Root()->GetCount(), 2);
  session.Script([&] {
    auto* d = Active<TfmFilterControlDialog>();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Left(), 10);
    EXPECT_EQ(d->Width(), 600);
    session.QueueKey(VK_ESCAPE, true);
    session.QueueKey(VK_ESCAPE, false);
  });
  EXPECT_FALSE(ExecuteFilterControlDialog(&link, nullptr, clDefault, nullptr, "", nullptr, nullptr));
  SetFileDialogProvider(previous);
  std::remove((file + ".flt").c_str());
  TfmFilterControlDialog::ForgetBounds();
}

namespace {

// The builder dialog over A, B, C holding "A = 7"; the messages shown are kept in shown.
struct BuilderDialog {
  TFormsSession session;
  TLinkComponent link;
  TkcFilterControlModel owner;
  TkcFilterControlCriteria target{&owner};
  std::vector<String> shown;
  int applied = 0;
  BuilderDialog() {
    target.AddItem(nullptr, Column(10), foEqual, 7, "7");
    link.Target = &target;
    Application->OnException = [this](TObject*, Exception& e) { shown.push_back(e.Message()); };
  }
  // AStep runs once the dialog is shown; the answer is what the dialog returned.
  bool Run(const std::function<void(TfmFilterControlDialog*, TkcFilterControl*)>& AStep) {
    session.Script([AStep] {
      auto* d = Active<TfmFilterControlDialog>();
      ASSERT_TRUE(d);
      auto* fc = dynamic_cast<TkcFilterControl*>(d->FilterControl());
      fc->Calculate();
      AStep(d, fc);
    });
    return ExecuteFilterControlDialog(&link, nullptr, clDefault, nullptr, "", nullptr, [this](TObject*) { ++applied; });
  }
  void Click(TControl* AControl, const TRect& R) {
    session.Click(TFormsSession::At(AControl, (R.left + R.right) / 2, (R.top + R.bottom) / 2));
    session.ProcessMessages();
  }
  // A step that closes the dialog when it is still open, and tells so in AStuck.
  void QueueCloseIfOpen(bool& AStuck) {
    session.Script([&AStuck] {
      if (auto* d = Active<TfmFilterControlDialog>()) {
        AStuck = true;
        d->SetModalResult(mrCancel);
        PostMessage(d->Handle(), WM_NULL);
      }
    });
  }
};

TkcConditionViewInfo* FirstCondition(TkcFilterControl* fc) {
  return dynamic_cast<TkcConditionViewInfo*>(fc->Model()->Rows()[1]);
}

}  // namespace

// The builder opens centred on the window it is shown from, then where it was closed, never
// lower or further each time; a place or size partly off the screen is brought whole onto it.
TEST(FilterBuilderDialog, OpensCentredThenWhereItWasAlwaysOnTheScreen) {
  BuilderDialog b;
  TfmFilterControlDialog::ForgetBounds();
  TForm window(nullptr);
  window.SetBounds(40, 30, 900, 700);
  window.Show();
  const TRect work = Screen->WorkAreaRect();
  struct Case {
    TRect moveTo;    // where the user leaves it (empty: not moved)
    TRect expected;  // where it opens next
  } cases[] = {
      {TRect{}, TRect{40 + (900 - 526) / 2, 30 + (700 - 363) / 2, 40 + (900 - 526) / 2 + 526, 30 + (700 - 363) / 2 + 363}},
      {TRect{}, TRect{227, 198, 227 + 526, 198 + 363}},
      {TRect{300, 250, 900, 650}, TRect{300, 250, 900, 650}},
      {TRect{300, 250, 900, 650}, TRect{300, 250, 900, 650}},
      {TRect{700, 600, 1300, 1000}, TRect{work.right - 600, work.bottom - 400, work.right, work.bottom}},
      {TRect{-200, -50, 400, 350}, TRect{work.left, work.top, work.left + 600, work.top + 400}},
      {TRect{10, 10, 10 + 2000, 10 + 1500}, work},
  };
  TRect shown;
  for (const Case& c : cases) {
    b.Run([&](TfmFilterControlDialog* d, TkcFilterControl*) {
      if (!IsRectEmpty(&c.moveTo))
        d->SetBounds(c.moveTo.left, c.moveTo.top, c.moveTo.right - c.moveTo.left, c.moveTo.bottom - c.moveTo.top);
      d->SetModalResult(mrCancel);
      PostMessage(d->Handle(), WM_NULL);
    });
    b.session.Script([&] {
      auto* d = Active<TfmFilterControlDialog>();
      ASSERT_TRUE(d);
      shown = d->BoundsRect();
      d->SetModalResult(mrCancel);
      PostMessage(d->Handle(), WM_NULL);
    });
    ExecuteFilterControlDialog(&b.link, nullptr, clDefault, nullptr, "", nullptr, nullptr);
    EXPECT_EQ(shown, c.expected) << c.moveTo.left << "," << c.moveTo.top;
  }
  TfmFilterControlDialog::ForgetBounds();
}

// Esc in a dropped-down list or a value editor closes only that, choosing nothing; the next Esc
// closes the dialog without applying.
TEST(FilterBuilderDialog, EscapeClosesTheOpenListOrEditorFirst) {
  struct Case {
    const char* Name;
    TkcFilterHitPart Part;
  } cases[] = {{"column list", fhpItem},
               {"operator list", fhpOperator},
               {"bool operator list", fhpBoolOperator},
               {"value editor", fhpValue}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    BuilderDialog b;
    const String before = b.target.GetFilterText();
    bool stayed = false;
    EXPECT_FALSE(b.Run([&](TfmFilterControlDialog* d, TkcFilterControl* fc) {
      TkcConditionViewInfo* cond = FirstCondition(fc);
      const TRect part = c.Part == fhpItem       ? cond->ItemRect
                         : c.Part == fhpOperator ? cond->OperatorRect
                         : c.Part == fhpValue    ? cond->Values()->Items(0)->ValueRect
                                                 : fc->Model()->Root()->BoolOperatorRect;
      b.Click(fc, part);
      if (c.Part == fhpValue) {
        ASSERT_NE(fc->ValueEditor(), nullptr);
        b.session.Key(VK_END);
        b.session.Type("9");
      } else {
        ASSERT_TRUE(fc->ListEditor()->DroppedDown());
        b.session.Key(VK_DOWN);
      }
      b.session.Key(VK_ESCAPE, "\x1b");
      stayed = d->ModalResult() == mrNone;
      EXPECT_EQ(fc->OpenEditor(), foeNone);
      EXPECT_FALSE(fc->ListEditor()->Visible());
      EXPECT_EQ(fc->ValueEditor(), nullptr);
      EXPECT_TRUE(fc->Focused());
      // Nothing chosen.
      EXPECT_EQ(fc->Model()->Root()->BoolOperator, fboAnd);
      EXPECT_EQ(cond->ItemText, "A");
      EXPECT_EQ(cond->Operator(), kcoEqual);
      EXPECT_EQ(VarToStr(cond->Values()->Items(0)->Value), "7");
      b.session.QueueKey(VK_ESCAPE, true, "\x1b");
      b.session.QueueKey(VK_ESCAPE, false);
    }));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(b.applied, 0);
    EXPECT_EQ(b.target.GetFilterText(), before);
    EXPECT_TRUE(b.shown.empty());
  }
}

// A value the column refuses does not hold the dialog: Cancel closes it without a word and
// without applying, clicked, by Esc (the first closing the editor) or by closing the window; OK
// still refuses it.
TEST(FilterBuilderDialog, CancelClosesOverARefusedValue) {
  for (const char* way : {"Cancel clicked", "Esc", "window closed"}) {
    SCOPED_TRACE(way);
    BuilderDialog b;
    const String before = b.target.GetFilterText();
    bool stuck = false;
    EXPECT_FALSE(b.Run([&](TfmFilterControlDialog* d, TkcFilterControl* fc) {
      b.Click(fc, FirstCondition(fc)->Values()->Items(0)->ValueRect);
      ASSERT_NE(fc->ValueEditor(), nullptr);
      fc->ValueEditor()->SelectAll();
      b.session.Type("abc");
      b.QueueCloseIfOpen(stuck);
      if (way[0] == 'C') {
        b.Click(d->btOk, d->btOk->ClientRect());
        ASSERT_FALSE(b.shown.empty());
        EXPECT_EQ(b.shown.front(), "Invalid value");
        EXPECT_EQ(d->ModalResult(), mrNone);
        EXPECT_TRUE(fc->ValueEditor() && fc->ValueEditor()->Focused());
        b.shown.clear();
        b.session.QueueMove(TFormsSession::At(d->btCancel, 5, 5));
        b.session.QueuePress();
        b.session.QueueRelease();
      } else if (way[0] == 'E') {
        for (int i = 0; i < 2; ++i) {
          b.session.QueueKey(VK_ESCAPE, true, "\x1b");
          b.session.QueueKey(VK_ESCAPE, false);
        }
      } else {
        PostMessage(d->Handle(), WM_CLOSE);
      }
    }));
    EXPECT_FALSE(stuck);
    EXPECT_TRUE(b.shown.empty());
    EXPECT_EQ(b.applied, 0);
    EXPECT_EQ(b.target.GetFilterText(), before);
  }
}

// "A between 100 and <empty>" typed: OK refuses it with a message and focuses the empty bound,
// where typing goes on; then OK applies the range with the smaller bound first.
TEST(FilterBuilderDialog, OkRefusesARangeWithAnEmptyBound) {
  BuilderDialog b;
  const String before = b.target.GetFilterText();
  bool refused = false;
  EXPECT_TRUE(b.Run([&](TfmFilterControlDialog* d, TkcFilterControl* fc) {
    TkcConditionViewInfo* cond = FirstCondition(fc);
    b.Click(fc, cond->OperatorRect);
    TkcComboBox* list = fc->ListEditor();
    ASSERT_TRUE(list->DroppedDown());
    const int between = list->Properties()->Items()->IndexOf("between");
    ASSERT_GE(between, 0);
    const TRect item = list->List()->ItemRect(between);
    b.Click(list->List(), item);
    ASSERT_EQ(cond->Operator(), kcoBetween);
    ASSERT_EQ(fc->FocusInfo().HitPart, fhpValue);
    b.session.Key(VK_RETURN, "\r");
    fc->ValueEditor()->SelectAll();
    b.session.Type("100");
    b.session.Key(VK_RETURN, "\r");
    b.Click(d->btOk, d->btOk->ClientRect());
    refused = d->ModalResult() == mrNone;
    EXPECT_EQ(b.shown, std::vector<String>{"A range needs both of its values"});
    EXPECT_EQ(b.applied, 0);
    EXPECT_EQ(b.target.GetFilterText(), before);
    EXPECT_EQ(fc->FocusInfo().Row, cond);
    EXPECT_EQ(fc->FocusInfo().HitPart, fhpValue);
    EXPECT_EQ(fc->FocusInfo().ValueIndex, 1);
    EXPECT_TRUE(fc->Focused());
    b.session.Type("5");
    ASSERT_NE(fc->ValueEditor(), nullptr);
    b.session.Key(VK_RETURN, "\r");
    b.session.QueueMove(TFormsSession::At(d->btOk, 5, 5));
    b.session.QueuePress();
    b.session.QueueRelease();
  }));
  EXPECT_TRUE(refused);
  EXPECT_EQ(b.applied, 1);
  EXPECT_EQ(b.target.GetFilterText(), "( BETWEEN 5 AND 100)");
}

// With VT_SCREENSHOT_DIR set and a real X server: the dialog with a nested filter, on the Qt
// shell, saved as filter-builder.png there.
TEST(FilterBuilderDialog, PictureOnTheQtShell) {
  const char* dir = std::getenv("VT_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "VT_SCREENSHOT_DIR not set";
  EnsureShellApplication();
  InstallQtShell();
  TLinkComponent link;
  TkcFilterControlModel owner;
  TkcFilterControlCriteria target(&owner);
  auto* g = target.Root()->AddItemList(fboOr);
  target.AddItem(g, Column(10), foEqual, 1, "1");
  target.AddItem(g, Column(20), foLike, String("x%"), "x%");
  auto* n = target.Root()->AddItemList(fboNotAnd);
  target.AddItem(n, Column(30), foBetween, VarArrayOf({1, 5}), "1;5");
  target.AddItem(n, Column(10), foInList, VarArrayOf({2, 4, Null()}), "2;4;");
  target.AddItem(nullptr, Column(20), foEqual, Null(), "blank");
  link.Target = &target;
  TTimer timer(nullptr);
  timer.SetInterval(800);
  timer.SetOnTimer([&](TObject*) {
    timer.SetEnabled(false);
    String cmd = "import -window root '" + String(dir) + "/filter-builder.png'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    if (auto* d = Active<TfmFilterControlDialog>()) d->SetModalResult(mrCancel);
  });
  ExecuteFilterControlDialog(&link, nullptr, clDefault, nullptr, "", nullptr, nullptr);
  RemoveQtShell();
}

// With VT_SCREENSHOT_DIR set: the Custom Filter dialog for a date column with two conditions,
// painted into a bitmap saved as custom-filter.bmp there.
TEST(CustomFilterDialog, Picture) {
  const char* dir = std::getenv("VT_SCREENSHOT_DIR");
  if (!dir) GTEST_SKIP() << "VT_SCREENSHOT_DIR not set";
  TFormsSession session;
  RegisterExtendedFilterEditHelpers();
  TkcFilterControlModel owner;
  TkcFilterControlCriteria criteria(&owner);
  auto* g = criteria.Root()->AddItemList(fboOr);
  criteria.AddItem(g, Column(10), foLess, Variant::FromDate(EncodeDate(2024, 3, 5)), "05.03.2024");
  criteria.AddItem(g, Column(10), foEqual, Null(), "blank");
  TkcDateEditProperties date(nullptr);
  session.Script([&] {
    auto* d = Active<TkcFilterDialog>();
    ASSERT_TRUE(d);
    TBitmap bitmap;
    bitmap.SetSize(d->ClientWidth(), d->ClientHeight());
    d->PaintTo(bitmap.Canvas()->Handle(), 0, 0);
    bitmap.SaveToFile(String(dir) + "/custom-filter.bmp");
    d->SetModalResult(mrCancel);
  });
  ExecuteFilterDialog(&criteria, Column(10), &date, nullptr, nullptr, TkcDateTimeValueType::Class(), "Order date");
}


namespace {

// The filter builder with a condition on the text column, its value editor open, in the installed
// faces at `px` pixels, values in black.
struct BuilderValueEditor {
  TFormsSession session;
  TFakeLink link;
  TkcFilterControlModel owner;
  TkcFilterControlCriteria target{&owner};
  TPlainForm form{500, 300};
  TkcFilterControl* fc = nullptr;
  explicit BuilderValueEditor(int px) {
    SetFontSource(nullptr);
    EnsureGuiApplication();
    target.AddItem(nullptr, Column(20), foEqual, String("x"), "x");
    link.Target = &target;
    fc = new TkcFilterControl(&form);
    fc->SetParent(&form);
    fc->SetBounds(0, 0, 480, 280);
    fc->Font()->SetHeight(-px);
    fc->FontValue()->SetColor(clBlack);
    fc->SetLink(&link);
    form.Show();
    fc->SetFocus();
    session.ProcessMessages();
    fc->Calculate();
    const TRect r = dynamic_cast<TkcConditionViewInfo*>(fc->Model()->Rows()[1])->Values()->Items(0)->ValueRect;
    session.Click(TFormsSession::At(fc, (r.left + r.right) / 2, (r.top + r.bottom) / 2));
    session.ProcessMessages();
  }
  TkcCustomTextEdit* Edit() { return dynamic_cast<TkcCustomTextEdit*>(fc->ValueEditor()); }
};

// The pixels of what an editor shows of itself (its window region hides its transparent border)
// that differ from the toolkit's framed line edit of the editor's size showing `text` in the
// editor's font.
int DifferFromLineEdit(TFormsSession& session, TkcCustomTextEdit* edit, const std::string& text) {
  TCustomEdit* inner = edit->InnerEdit();
  const int width = edit->Width(), height = edit->Height();
  const std::vector<Pixel> qt =
      ReferenceLineEdit(inner->Font()->Name().c_str(), -inner->Font()->Height(), text, width, height, true);
  if (qt.empty()) return -1;  // no application with widgets
  RECT shown{0, 0, width, height};
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (GetWindowRgn(edit->Handle(), region) != ERROR) GetRgnBox(region, &shown);
  DeleteObject(region);
  const Surface snap = session.Snapshot(edit->Handle());
  int differing = 0;
  for (int y = shown.top; y < shown.bottom; ++y)
    for (int x = shown.left; x < shown.right; ++x)
      differing += (snap.At(x, y) & 0xFFFFFF) != qt[static_cast<std::size_t>(y * width + x)];
  return differing;
}

}  // namespace

// A value whose faces reach beyond the font's cell (Myanmar's stacked consonants from their
// fallback face, a `b` beside them) shows in the Custom Filter's and the filter builder's value
// editors the rows and columns the toolkit's line edit of the editor's size shows, pixel for pixel,
// at every font size: none lost under the editor's hidden border, none drawn a row higher; a value
// in the font's own faces keeps the inner window one font row high.
TEST(FilterValueEditors, ATallLineShowsAsInALineEditOfTheEditorsSize) {
  EnsureShellApplication();  // the line edit's application
  if (ReferenceLineEdit("Tahoma", 11, "b", 4, 4).empty())
    GTEST_SKIP() << "an earlier test in this process made an application without widgets";
  const std::string latin = "Abgj bdl";
  // Stacked consonants hang a fraction of a pixel below the baseline: that edit rounds them onto
  // its rows from its line's fractional ascent.
  const std::string tall[] = {"bd \u1000\u1019\u1039\u1018\u102C", "\u1000\u1019\u1039\u1018\u102C \u1000\u102D\u102F",
                              "\u1017\u102F\u1012\u1039\u1013", "\u1019\u1014\u1039\u1010\u101C\u1031\u1038",
                              "\u1015\u1005\u1039\u1005\u100A\u103A\u1038 b"};
  auto check = [&](TFormsSession& session, TkcCustomTextEdit* edit) {
    ASSERT_TRUE(edit);
    TCustomEdit* inner = edit->InnerEdit();
    edit->SetText("");
    session.ProcessMessages();
    const TRect row = inner->BoundsRect();
    edit->SetText(latin);
    session.ProcessMessages();
    EXPECT_EQ(inner->BoundsRect(), row) << "latin";
    for (const std::string& text : tall) {
      SCOPED_TRACE(text);
      edit->SetText(text);
      session.ProcessMessages();
      EXPECT_EQ(DifferFromLineEdit(session, edit, text), 0);
    }
  };
  {
    SCOPED_TRACE("Custom Filter");
    TextValueDialog t;
    t.d.btnOK->SetFocus();
    check(t.session, t.Edit());
  }
  for (int px = 9; px <= 20; ++px) {
    SCOPED_TRACE("filter builder at " + std::to_string(px) + " px");
    BuilderValueEditor b(px);
    check(b.session, b.Edit());
  }
}
