// The result grid as the main window makes it, for the benchmarks that show a result.
#pragma once

#include "grid/kcGridDBTableView.h"
#include "platform/forms/Forms.h"

// A table view in a 640 x 480 grid on a form, its data controller bound to `source`.
struct TBenchResultGrid {
  TForm form{nullptr};
  TkcGridDBTableView* view = nullptr;
  TkcGridDBDataController* dc = nullptr;

  explicit TBenchResultGrid(TDataSource* source) {
    form.SetBounds(0, 0, 660, 500);
    auto* grid = new TkcGrid(&form);
    view = CreateGridView<TkcGridDBTableView>(&form);
    grid->Levels()->Add()->SetGridView(view);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 640, 480);
    dc = view->DataController();
    dc->SetDataSource(source);
  }
};
