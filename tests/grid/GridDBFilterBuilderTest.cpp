// The filter builder dialog over a grid of a real database (the embedded engine), driven by
// keys and clicks: a range with an empty bound is refused when applied, whatever the column's
// type, and the grid keeps its rows; a range with both bounds filters them.

#include <gtest/gtest.h>

#include "editors/kcFormats.h"
#include "filter-builder/kcFilterControlDialog.h"
#include "grid/kcGridDBTableView.h"
#include "grid/kcGridFilterBox.h"
#include "grid/kcGridFiltering.h"
#include "grid/kcGridTableViewInfo.h"
#include "support/FbDataSet.h"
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
  explicit RangeGrid(const std::string& database)
      : q(database, {}, "SELECT ID, BI, D, DT, CAST(O AS BLOB SUB_TYPE BINARY) AS BB FROM ET ORDER BY ID"),
        f(Fetched(q.ds), 280) {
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
