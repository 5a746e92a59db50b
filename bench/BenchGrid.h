// The result grid as the main window makes it, for the benchmarks that show a result.
#pragma once

#include <memory>

#include "grid/kcGridDBTableView.h"
#include "grid/kcGridTableView.h"
#include "platform/forms/Forms.h"
#include "platform/win/TestDriver.h"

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

  // Shown, with the bitmap Paint paints on.
  void Show(TTestSession& ASession) {
    form.Show();
    ASession.ProcessMessages();
    fBitmap = std::make_unique<TBitmap>(640, 480);
    fCanvas = std::make_unique<TkcCanvas>(fBitmap->Canvas());
  }
  // As the main window binds a result: one reload for the dataset and the columns made anew.
  void Bind(TDataSource* ASource, TDataSet* AResult) {
    dc->LockDataReload();
    ASource->SetDataSet(AResult);
    view->ClearItems();
    dc->CreateAllItems();
    dc->UnlockDataReload();
  }
  // What follows a change on the screen of a shown grid: the pending messages, then the view
  // painted.
  void Paint(TTestSession& ASession) {
    ASession.ProcessMessages();
    view->Painter()->Paint(fCanvas.get());
  }

private:
  std::unique_ptr<TBitmap> fBitmap;
  std::unique_ptr<TkcCanvas> fCanvas;
};

// An unbound table view in a 640 x 480 grid on a form, and the bitmap its pages are painted on.
struct TBenchTableGrid {
  TForm form{nullptr};
  TkcGrid* grid;
  TkcGridTableView* view;
  TBitmap bitmap{640, 480};
  TkcCanvas canvas{bitmap.Canvas()};
  TBenchTableGrid() {
    form.SetBounds(0, 0, 660, 500);
    grid = new TkcGrid(&form);
    view = CreateGridView<TkcGridTableView>(&form);
    grid->Levels()->Add()->SetGridView(view);
    grid->SetParent(&form);
    grid->SetBounds(0, 0, 640, 480);
  }
  void Paint() { view->Painter()->Paint(&canvas); }
  // An integer column "ID" and two text columns, "Name" (200 pixels) and "Note" (300).
  void AddIdNameNoteColumns() {
    view->CreateColumn()->SetCaption("ID");
    view->CreateColumn()->SetCaption("Name");
    view->CreateColumn()->SetCaption("Note");
    view->Columns(0)->SetValueTypeClass(TkcIntegerValueType::Class());
    view->Columns(1)->SetValueTypeClass(TkcStringValueType::Class());
    view->Columns(2)->SetValueTypeClass(TkcStringValueType::Class());
    view->Columns(1)->SetWidth(200);
    view->Columns(2)->SetWidth(300);
  }
};
