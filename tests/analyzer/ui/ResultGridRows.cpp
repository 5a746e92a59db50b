// What the window's result grid holds, for tests whose other headers cannot meet the grid's.
#include "MainFormTestUtil.h"

#include "grid/kcGridDBTableView.h"

int ResultGridRecordCount(TfrmMain* f) { return f->dbgrdResultsDBTableView1->DataController()->GetRecordCount(); }

Variant ResultGridValue(TfrmMain* f, int record, int item) {
  return f->dbgrdResultsDBTableView1->DataController()->GetValue(record, item);
}
