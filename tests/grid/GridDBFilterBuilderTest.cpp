// The filter builder dialog over a grid of a real database (the embedded engine), driven by
// keys and clicks: a range with an empty bound is refused when applied, whatever the column's
// type, and the grid keeps its rows; a range with both bounds filters them.

#include <gtest/gtest.h>

#include "editors/kcFormats.h"
#include "filter-builder/kcFilterControlDialog.h"
#include "filter-builder/kcFilterExtendedEditHelpers.h"
#include "grid/kcGridDBTableView.h"
#include "grid/kcGridFilterBox.h"
#include "grid/kcGridFiltering.h"
#include "grid/kcGridTableViewInfo.h"
#include "platform/forms/Clipbrd.h"
#include "support/FbDataSet.h"
#include "tests/platform/core/LocaleEnvironment.h"
#include "tests/grid/GridDBTestSupport.h"

namespace {

TDataSet& Fetched(TIBDataSet& ADataSet) {
  ADataSet.FetchAll();
  return ADataSet;
}

// The grid over ID, BIGINT, DOUBLE PRECISION, DATE and a binary blob, with its filter box.
struct RangeGrid {
  FbOpenDataSet q;
  DBGridFixture f;
  TFormsSession& session = f.session;
  explicit RangeGrid(const std::string& database,
                     const std::string& sql = "SELECT ID, BI, D, DT, CAST(O AS BLOB SUB_TYPE BINARY) AS BB FROM ET "
                                              "ORDER BY ID")
      : q(database, {}, sql), f(Fetched(q.ds), 280) {
    f.view->FilterBox()->SetVisible(fvAlways);
    f.view->DataController()->CreateAllItems();
    session.ProcessMessages();
  }
  ~RangeGrid() { f.view->DataController()->SetDataSource(nullptr); }
  TkcCustomDataController* dc() { return f.dc(); }
  std::vector<int> Ids() {
    std::vector<int> ids;
    const int item = f.view->GetColumnByFieldName("ID")->ItemIndex();
    for (int r = 0; r < dc()->GetRowCount(); ++r)
      ids.push_back(dc()->GetValue(dc()->GetRowInfo(r).RecordIndex, item).AsInteger());
    return ids;
  }
  void ClickAt(TControl* AControl, const TRect& R) {
    session.Click(TFormsSession::At(AControl, (R.left + R.right) / 2, (R.top + R.bottom) / 2));
    session.ProcessMessages();
  }
  // Picks the entry AText from the builder's drop-down list, opened by Enter on the focused part.
  void Pick(TkcFilterControl* fc, const String& AText) {
    session.Key(VK_RETURN, "\r");
    TkcComboBox* list = fc->ListEditor();
    ASSERT_TRUE(list->DroppedDown()) << AText;
    const int index = list->Properties()->Items()->IndexOf(AText);
    ASSERT_GE(index, 0) << AText << " is not offered";
    ClickAt(list->List(), list->List()->ItemRect(index));
  }
  // Types AText into the focused value of the builder (nothing when empty).
  void TypeValue(const char* AText) {
    if (!*AText) return;
    session.Key(VK_RETURN, "\r");
    session.Type(AText);
    session.Key(VK_RETURN, "\r");
  }
  // Pastes AText into the focused value of the builder.
  void PasteValue(const char* AText) {
    session.Key(VK_RETURN, "\r");
    Clipboard()->SetAsText(AText);
    session.KeyDown(VK_CONTROL);
    session.Key('V');
    session.KeyUp(VK_CONTROL);
    session.Key(VK_RETURN, "\r");
  }
  // Opens the builder by the filter box's customize button and runs AStep in it.
  void InBuilder(const std::function<void(TfmFilterControlDialog*, TkcFilterControl*)>& AStep) {
    session.Script([AStep] {
      auto* d = dynamic_cast<TfmFilterControlDialog*>(Screen->ActiveForm());
      ASSERT_NE(d, nullptr);
      AStep(d, dynamic_cast<TkcFilterControl*>(d->FilterControl()));
    });
    TkcGridFilterViewInfo* bar = f.view->TableViewInfo()->FilterViewInfo();
    ASSERT_NE(bar, nullptr);
    ClickAt(f.view->Site(), bar->Buttons()[2]->Bounds);
  }
};

}  // namespace

TEST(DbGridFilterBuilder, RangeWithAnEmptyBoundIsRefusedForEveryType) {
  FormatSettingsScope scope(DefaultFormatSettings());
  GetFormatController()->Refresh();
  {
    RangeGrid g(FbFixtureDatabase("every_type"));
    ASSERT_EQ(g.Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    std::vector<String> shown;
    Application->OnException = [&](TObject*, Exception& e) { shown.push_back(e.Message()); };
    struct Case {
      const char* Field;
      const char* Low;
      const char* High;
    } cases[] = {
        {"ID", "100", ""}, {"ID", "", "4"},          {"BI", "1", ""},  {"D", "", "1.5"},
        {"DT", "1/1/1993", ""}, {"BB", "A", ""},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Field) + " between '" + c.Low + "' and '" + c.High + "'");
      shown.clear();
      bool stayed = false;
      g.InBuilder([&](TfmFilterControlDialog* d, TkcFilterControl* fc) {
        g.session.Key(VK_INSERT);
        g.Pick(fc, c.Field);
        g.Pick(fc, "between");
        g.TypeValue(c.Low);
        g.session.Key(VK_RIGHT);
        g.TypeValue(c.High);
        g.ClickAt(d->btOk, d->btOk->ClientRect());
        stayed = d->ModalResult() == mrNone;
        g.session.QueueKey(VK_ESCAPE, true, "\x1b");
        g.session.QueueKey(VK_ESCAPE, false);
      });
      EXPECT_TRUE(stayed);
      EXPECT_EQ(shown, std::vector<String>{"A range needs both of its values"});
      EXPECT_TRUE(g.dc()->Filter()->IsEmpty());
      EXPECT_EQ(g.Ids(), (std::vector<int>{1, 2, 3, 4, 5}));
    }
    // Both bounds, the larger first: the rows between them.
    shown.clear();
    g.InBuilder([&](TfmFilterControlDialog* d, TkcFilterControl* fc) {
      g.session.Key(VK_INSERT);
      g.Pick(fc, "ID");
      g.Pick(fc, "between");
      g.TypeValue("4");
      g.session.Key(VK_RIGHT);
      g.TypeValue("2");
      g.ClickAt(d->btOk, d->btOk->ClientRect());
    });
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(g.Ids(), (std::vector<int>{2, 3, 4}));
  }
  GetFormatController()->Refresh();
}

// A time of day typed or pasted as the builder's value is read as a statement's TIME parameter
// is, twelve-hour forms and fractions included, and gives the rows SQL gives for it; a text that
// is no time of day is refused and the builder stays open.
TEST(DbGridFilterBuilder, TimesReadAsTheParameterDialogReadsThem) {
  const std::string database = FbFixtureDatabase("filter_values");
  auto sqlIds = [&](const std::string& ATime) {
    FbOpenDataSet q(database, {}, "SELECT ID FROM FV WHERE TM = '" + ATime + "' ORDER BY ID");
    std::vector<int> ids;
    for (q.ds.First(); !q.ds.Eof(); q.ds.Next()) ids.push_back(q.ds.FieldByName("ID")->AsInteger());
    return ids;
  };
  const struct {
    const char* locale;
    const char* text;
    const char* meant;  // none: refused
  } cases[] = {
      {"en_US.UTF-8", "4:41:09 PM", "16:41:09"},   {"en_US.UTF-8", "4:41 PM", "16:41:00"},
      {"en_US.UTF-8", "16:41:09.5", "16:41:09.5"}, {"en_GB.UTF-8", "4:41:09 pm", "16:41:09"},
      {"de_DE.UTF-8", "16:41:09.1234", "16:41:09.1234"}, {"ja_JP.UTF-8", "16:41:09.5", "16:41:09.5"},
      {"fi_FI.UTF-8", "16:41:09", "16:41:09"},     {"fi_FI.UTF-8", "16.41.09", "16:41:09"},
      {"en_US.UTF-8", "4:41:09 XM", nullptr},      {"de_DE.UTF-8", "25:00", nullptr},
  };
  RegisterExtendedFilterEditHelpers();  // as the program does
  for (const auto& c : cases)
    for (bool paste : {false, true}) {
      SCOPED_TRACE(std::string(c.locale) + " '" + c.text + "'" + (paste ? " pasted" : " typed"));
      LocaleEnvironment environment({{"LANG", c.locale}});
      FormatSettingsScope scope(GetLocaleFormatSettings());
      GetFormatController()->Refresh();
      {
        RangeGrid g(database, "SELECT ID, TM FROM FV ORDER BY ID");
        std::vector<String> shown;
        Application->OnException = [&](TObject*, Exception& e) { shown.push_back(e.Message()); };
        bool stayed = false;
        // Opened as the filter box's customize button opens it.
        g.session.Script([&] {
          auto* d = dynamic_cast<TfmFilterControlDialog*>(Screen->ActiveForm());
          ASSERT_NE(d, nullptr);
          auto* fc = dynamic_cast<TkcFilterControl*>(d->FilterControl());
          g.session.Key(VK_INSERT);
          g.Pick(fc, "TM");
          g.Pick(fc, "equals");
          if (paste)
            g.PasteValue(c.text);
          else
            g.TypeValue(c.text);
          g.ClickAt(d->btOk, d->btOk->ClientRect());
          stayed = d->ModalResult() == mrNone;
          if (!stayed) return;
          // The refused value's editor stays open: Escape leaves it, then the builder.
          for (int i = 0; i < 2; ++i) {
            g.session.QueueKey(VK_ESCAPE, true, "\x1b");
            g.session.QueueKey(VK_ESCAPE, false);
          }
        });
        g.f.view->Filtering()->RunCustomizeDialog(nullptr);
        g.session.ProcessMessages();
        if (!c.meant) {
          EXPECT_TRUE(stayed);
          EXPECT_FALSE(shown.empty());
          EXPECT_EQ(g.Ids(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
          continue;
        }
        const std::vector<int> expected = sqlIds(c.meant);
        ASSERT_FALSE(expected.empty());
        EXPECT_FALSE(stayed);
        EXPECT_TRUE(shown.empty()) << (shown.empty() ? String() : shown[0]);
        EXPECT_EQ(g.Ids(), expected);
      }
    }
  UnregisterExtendedFilterEditHelpers();
  GetFormatController()->Refresh();
}
