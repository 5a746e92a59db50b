// The Custom Filter over a result read from a database: a date or a number typed key by key or
// pasted into the value editor filters the rows holding the value the locale means, as a
// statement's parameter would take it; a text the locale does not read so is refused with a
// message, the dialog open on what was typed.

#include <gtest/gtest.h>

#include <memory>

#include "filter-builder/kcFilterDialog.h"
#include "filter-builder/kcFilterExtendedEditHelpers.h"
#include "editors/kcFormats.h"
#include "editors/kcTextEditControl.h"
#include "grid/kcGridDBTableView.h"
#include "grid/kcGridFiltering.h"
#include "platform/forms/Clipbrd.h"
#include "support/FbDataSet.h"
#include "tests/platform/core/LocaleEnvironment.h"
#include "tests/platform/forms/FormsTestUtil.h"

namespace {

// Rows of FV (tests/fixtures/filter_values.sql) by ID; none means the text is refused.
using Ids = std::vector<int>;

struct FilterGrid {
  TFormsSession session;
  FbOpenDataSet q;
  TPlainForm form{700, 300};
  TDataSource source{nullptr};
  TkcGridDBTableView* view;
  std::vector<String> shown;  // the messages shown
  int calls = 0;
  FilterGrid() : q(FbFixtureDatabase("filter_values"), {}, "SELECT * FROM FV ORDER BY ID") {
    RegisterExtendedFilterEditHelpers();
    q.ds.FetchAll();
    source.SetDataSet(&q.ds);
    auto* grid = new TkcGrid(&form);
    view = CreateGridView<TkcGridDBTableView>(&form);
    view->OptionsView()->SetGroupByBox(false);
    grid->Levels()->Add()->SetGridView(view);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 680, 280);
    view->DataController()->SetDataSource(&source);
    view->DataController()->CreateAllItems();
    form.Show();
    session.ProcessMessages();
    Application->OnException = [this](TObject*, Exception& e) { shown.push_back(e.Message()); };
  }
  ~FilterGrid() {
    view->DataController()->SetDataSource(nullptr);
    UnregisterExtendedFilterEditHelpers();
  }
  TkcCustomDataController* dc() { return view->DataController(); }
  Ids Shown() {
    Ids ids;
    const int item = view->GetColumnByFieldName("ID")->ItemIndex();
    for (int r = 0; r < dc()->GetRowCount(); ++r)
      ids.push_back(dc()->GetValue(dc()->GetRowInfo(r).RecordIndex, item).AsInteger());
    return ids;
  }
  // Opens the column's Custom Filter, types (or pastes) AText as the value of "equals" and
  // presses Enter. Taken: the rows then shown. Refused: none, with the message and the text the
  // dialog kept, which is then cancelled and leaves the filter as it was.
  Ids Filter(const char* AColumn, const String& AText, bool APaste, String* AMessage = nullptr) {
    dc()->Filter()->Clear();
    shown.clear();
    // The dialog closes or refuses after the step that pressed Enter; a second step sees which.
    // Left over when the dialog closed, it runs in the next one's loop and does nothing there.
    struct Outcome {
      int call;
      bool refused = false;
      String kept;
    };
    const auto outcome = std::make_shared<Outcome>(Outcome{++calls, false, String()});
    session.Script([&] {
      auto* d = dynamic_cast<TkcFilterDialog*>(Screen->ActiveForm());
      ASSERT_TRUE(d);
      ASSERT_EQ(d->GetSelectedOperator(d->cbOperator1), kcoEqual);
      auto* edit = dynamic_cast<TkcCustomTextEdit*>(d->ValueEdit(0)->GetFilterEditControl());
      ASSERT_TRUE(edit);
      session.Click(TFormsSession::At(edit, 10, edit->Height() / 2));
      if (APaste) {
        Clipboard()->SetAsText(AText);
        session.KeyDown(VK_CONTROL);
        session.Key('V');
        session.KeyUp(VK_CONTROL);
      } else {
        session.Type(AText);
      }
      session.QueueKey(VK_RETURN, true);
      session.QueueKey(VK_RETURN, false);
    });
    session.Script([this, outcome] {
      auto* d = dynamic_cast<TkcFilterDialog*>(Screen->ActiveForm());
      if (!d || outcome->call != calls) return;
      outcome->refused = true;
      outcome->kept = dynamic_cast<TkcCustomTextEdit*>(d->ValueEdit(0)->GetFilterEditControl())->Text();
      d->SetModalResult(mrCancel);
    });
    view->Filtering()->RunCustomizeDialog(view->GetColumnByFieldName(AColumn));
    session.ProcessMessages();
    if (!outcome->refused) {
      EXPECT_TRUE(shown.empty()) << (shown.empty() ? String() : shown[0]);
      return Shown();
    }
    EXPECT_EQ(outcome->kept, AText) << "the text as typed";
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(Shown(), (Ids{1, 2, 3, 4, 5, 6})) << "the filter as it was";
    if (AMessage) *AMessage = shown.empty() ? String() : shown[0];
    return {};
  }
};

TFormatSettings LocaleOf(std::initializer_list<std::pair<const char*, const char*>> AVariables) {
  LocaleEnvironment environment(AVariables);
  return GetLocaleFormatSettings();
}

struct FixedToday {
  FixedToday() { SetNowProvider([] { return EncodeDate(2026, 6, 1) + 0.5; }); }
  ~FixedToday() { SetNowProvider(nullptr); }
};

}  // namespace

// A date as ISO writes it with a four-digit year, or in the locale's order with any of the usual
// separators: the rows of that day (1 and 5 hold 3 April 2026, 2 holds 4 March 2026, 3 the year
// 202; "today" and its offsets as before). A three-digit year is a slip of the keys, refused;
// no text becomes another year.
TEST(DbGridCustomFilter, DatesTypedAndPastedAsTheLocaleMeansThem) {
  FixedToday today;
  FilterGrid g;
  struct Case {
    const char* text;
    Ids ids;
  };
  const struct {
    const char* locale;
    std::vector<Case> cases;
  } locales[] = {
      {"en_GB.UTF-8",
       {{"2026-04-03", {1, 5}},
        {"03/04/2026", {1, 5}},
        {"03-04-2026", {1, 5}},
        {"3.4.2026", {1, 5}},
        {"03/04/26", {1, 5}},
        {"2026-03-04", {2}},
        {"2026/03/04", {2}},
        {"0202-04-03", {3}},
        {"20/04/2026", {4}},
        {"today-59", {1, 5}},
        {"today x", {}},
        {"03/04/202", {}},
        {"03-04-202", {}},
        {"2026-04-31", {}},
        {"x", {}}}},
      {"de_DE.UTF-8",
       {{"2026-04-03", {1, 5}},
        {"03.04.2026", {1, 5}},
        {"3.4.2026", {1, 5}},
        {"03/04/2026", {1, 5}},
        {"04.03.2026", {2}},
        {"03.04.202", {}},
        {"202-04-03", {}}}},
      {"en_US.UTF-8",
       {{"2026-04-03", {1, 5}},
        {"4/3/2026", {1, 5}},
        {"04-03-2026", {1, 5}},
        {"3/4/2026", {2}},
        {"4/20/2026", {4}},
        {"20/4/2026", {}},
        {"4/3/202", {}}}},
      {"ja_JP.UTF-8",
       {{"2026-04-03", {1, 5}},
        {"2026/04/03", {1, 5}},
        {"2026/4/3", {1, 5}},
        {"26/04/03", {1, 5}},
        {"2026/03/04", {2}},
        {"202/04/03", {}},
        {"03/04/2026", {}}}},
  };
  for (const auto& l : locales) {
    FormatSettingsScope scope(LocaleOf({{"LANG", l.locale}}));
    GetFormatController()->Refresh();
    for (const Case& c : l.cases)
      for (bool paste : {false, true}) {
        SCOPED_TRACE(std::string(l.locale) + " '" + c.text + "'" + (paste ? " pasted" : " typed"));
        String message;
        EXPECT_EQ(g.Filter("D", c.text, paste, &message), c.ids);
        if (c.ids.empty()) {
          EXPECT_EQ(message, "Invalid Date");
        }
      }
  }
  GetFormatController()->Refresh();
}

// Where the locale writes its times with ".", a time typed with ":" after the date is read as
// the locale's own is.
TEST(DbGridCustomFilter, TimestampsWithTimesTypedWithAColon) {
  FixedToday today;
  FilterGrid g;
  for (const char* locale : {"fi_FI.UTF-8", "da_DK.UTF-8"}) {
    FormatSettingsScope scope(LocaleOf({{"LANG", locale}}));
    GetFormatController()->Refresh();
    for (const char* text : {"5.3.2011 16:41:09", "5.3.2011 16.41.09", "2011-03-05 16:41:09", "05.03.2011 16:41:09"})
      for (bool paste : {false, true}) {
        SCOPED_TRACE(std::string(locale) + " '" + text + "'" + (paste ? " pasted" : " typed"));
        EXPECT_EQ(g.Filter("TS", text, paste), (Ids{2}));
      }
  }
  GetFormatController()->Refresh();
}

namespace {
// The rows SQL gives for a condition on FV.
Ids SqlIds(const String& ACondition) {
  FbOpenDataSet q(FbFixtureDatabase("filter_values"), {}, "SELECT ID FROM FV WHERE " + ACondition + " ORDER BY ID");
  Ids ids;
  for (q.ds.First(); !q.ds.Eof(); q.ds.Next()) ids.push_back(q.ds.FieldByName("ID")->AsInteger());
  return ids;
}
}  // namespace

// A time of day is read as a statement's TIME parameter is: the locale's twelve-hour forms, the
// 24-hour ones, fractions to the ten-thousandth; the rows are those SQL gives for the time meant
// (TM holds 16:41:09, 16:41:09.5, 04:41:09, 16:41:00 and 16:41:09.1234). A text that is no time of
// day is refused with a message, never typed into other digits.
TEST(DbGridCustomFilter, TimesTypedAndPastedAsTheParameterDialogReadsThem) {
  FilterGrid g;
  struct Case {
    const char* text;
    const char* meant;  // the SQL literal; none: refused
  };
  const std::vector<Case> common = {
      {"16:41:09", "16:41:09"},     {"16:41:09.5", "16:41:09.5"}, {"16:41:09.1234", "16:41:09.1234"},
      {"04:41:09", "04:41:09"},     {"16:41", "16:41:00"},        {"25:41:09", nullptr},
      {"16:41:09x", nullptr},       {"x", nullptr},
  };
  const struct {
    const char* locale;
    std::vector<Case> cases;
  } locales[] = {
      {"en_US.UTF-8",
       {{"4:41:09 PM", "16:41:09"}, {"4:41 PM", "16:41:00"}, {"4:41:09 AM", "04:41:09"},
        {"4:41:09 pm", "16:41:09"}, {"13:41:09 PM", nullptr}}},
      {"en_GB.UTF-8", {{"4:41:09 pm", "16:41:09"}, {"4:41 pm", "16:41:00"}}},
      {"de_DE.UTF-8", {}},
      {"ja_JP.UTF-8", {}},
      {"fi_FI.UTF-8", {{"16.41.09", "16:41:09"}, {"16.41", "16:41:00"}}},
  };
  for (const auto& l : locales) {
    FormatSettingsScope scope(LocaleOf({{"LANG", l.locale}}));
    GetFormatController()->Refresh();
    std::vector<Case> cases = common;
    cases.insert(cases.end(), l.cases.begin(), l.cases.end());
    for (const Case& c : cases)
      for (bool paste : {false, true}) {
        SCOPED_TRACE(std::string(l.locale) + " '" + c.text + "'" + (paste ? " pasted" : " typed"));
        const Ids expected = c.meant ? SqlIds(String("TM = '") + c.meant + "'") : Ids{};
        if (c.meant) {
          ASSERT_FALSE(expected.empty());
        }
        String message;
        EXPECT_EQ(g.Filter("TM", c.text, paste, &message), expected);
        if (!c.meant) {
          EXPECT_EQ(message, "Invalid value");
        }
      }
  }
  GetFormatController()->Refresh();
}

// A DATE holds no time of day: a date with one is refused, as SQL refuses the literal, while the
// TIMESTAMP beside it takes it.
TEST(DbGridCustomFilter, DateWithATimeOfDayIsRefused) {
  FilterGrid g;
  FormatSettingsScope scope(LocaleOf({{"LANG", "en_GB.UTF-8"}}));
  GetFormatController()->Refresh();
  for (const char* text : {"2026-04-03 16:41:09", "03/04/2026 16:41:09", "03/04/2026 00:00:01"})
    for (bool paste : {false, true}) {
      SCOPED_TRACE(std::string(text) + (paste ? " pasted" : " typed"));
      String message;
      EXPECT_EQ(g.Filter("D", text, paste, &message), Ids{});
      EXPECT_EQ(message, "Invalid Date");
    }
  EXPECT_EQ(g.Filter("D", "2026-04-03", true), SqlIds("D = '2026-04-03'"));
  EXPECT_EQ(g.Filter("TS", "2011-03-05 16:41:09", true), SqlIds("TS = '2011-03-05 16:41:09'"));
  GetFormatController()->Refresh();
}

// A number is read with the decimal separator of the locale LC_NUMERIC names and no other, as a
// statement's parameter is: where the point groups thousands "1.200" is refused, never 1.2, and
// an integer column takes no fraction. NUMERIC N holds 1200, 1.2, 1.23, 1200.5, 12; DECIMAL DC
// 1200, 1.2, 1.23, 1234567.8901, 12; INTEGER I and BIGINT BI 1200, 1, 12, 2 (BI: its largest),
// 1201; DOUBLE DBL as N.
TEST(DbGridCustomFilter, NumbersAsTheNumbersLocaleWritesThem) {
  FilterGrid g;
  struct Case {
    const char* column;
    const char* text;
    Ids ids;
  };
  const std::vector<Case> comma = {
      {"N", "1.200", {}},         {"N", "1,2", {2}},         {"N", "1,23", {3}},       {"N", "1200", {1}},
      {"N", "1200,5", {4}},       {"N", "1.23", {}},         {"N", "1.200,5", {}},     {"DC", "1.200", {}},
      {"DC", "1,2", {2}},         {"DC", "1234567,8901", {4}}, {"I", "1.200", {}},     {"I", "1200", {1}},
      {"I", "1,5", {}},           {"I", "1,0", {}},          {"DBL", "1.200", {}},     {"DBL", "1,2", {2}},
      {"DBL", "1200,5", {4}},     {"BI", "1.200", {}},       {"BI", "1200", {1}},      {"BI", "9223372036854775807", {4}},
      {"BI", "1,5", {}},
  };
  const std::vector<Case> point = {
      {"N", "1.2", {2}},          {"N", "1,200", {}},        {"N", "1,2", {}},         {"N", "1200.5", {4}},
      {"DC", "1234567.8901", {4}}, {"DC", "1,234,567.8901", {}}, {"I", "1,200", {}},   {"I", "1.5", {}},
      {"I", "1201", {5}},         {"DBL", "1.23", {3}},      {"DBL", "1,200", {}},     {"BI", "1,201", {}},
      {"BI", "12", {3}},
  };
  const struct {
    std::initializer_list<std::pair<const char*, const char*>> variables;
    const std::vector<Case>* cases;
  } pairs[] = {
      {{{"LANG", "de_DE.UTF-8"}}, &comma},
      {{{"LANG", "en_US.UTF-8"}, {"LC_NUMERIC", "de_DE.UTF-8"}}, &comma},
      {{{"LANG", "en_US.UTF-8"}}, &point},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_NUMERIC", "en_US.UTF-8"}}, &point},
  };
  for (const auto& p : pairs) {
    FormatSettingsScope scope(LocaleOf(p.variables));
    GetFormatController()->Refresh();
    for (const Case& c : *p.cases)
      for (bool paste : {false, true}) {
        SCOPED_TRACE(std::string(p.variables.begin()->second) + (p.variables.size() > 1 ? " LC_NUMERIC" : "") + " " +
                     c.column + " '" + c.text + "'" + (paste ? " pasted" : " typed"));
        String message;
        EXPECT_EQ(g.Filter(c.column, c.text, paste, &message), c.ids);
        if (c.ids.empty()) {
          EXPECT_EQ(message, "Invalid value");
        }
      }
  }
  GetFormatController()->Refresh();
}
