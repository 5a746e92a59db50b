/*
 * Asks for a statement's parameter values in a modal dialog. ShowParamsDialog takes the list from
 * the query engine, has AddParam make one row per name, and after OK reads each row back through
 * GetParamValue and hands it to the engine. Within a row the value and the Null box keep each
 * other consistent through their change handlers. A timer that runs only while the dialog is
 * visible ends it with a result other than OK.
 */
#include "analyzer/ui/ParamDialog.h"

#include <exception>

#include "analyzer/QueryDM.h"
#include "analyzer/ui/UiUtils.h"

TfrmParamEditor::TfrmParamEditor(TComponent* AOwner) : TFrame(AOwner) {
  SetBounds(0, 0, 360, 37);
  edtValue = new TLabeledEdit(this);
  edtValue->SetName("edtValue");
  edtValue->SetLabelPosition(lpLeft);
  edtValue->SetLabelSpacing(3);
  edtValue->SetParent(this);
  edtValue->SetBounds(152, 8, 137, 21);
  chkNull = new TCheckBox(this);
  chkNull->SetName("chkNull");
  chkNull->SetParent(this);
  chkNull->SetCaption("Null");
  chkNull->SetBounds(296, 10, 50, 17);
  chkNull->SetChecked(true);
  // The handlers are attached last, so the initial tick above does not run them.
  edtValue->OnChange = [this](TObject*) { ValueChanged(); };
  chkNull->OnClick = [this](TObject*) { NullClicked(); };
}

// A typed value always wins over Null.
void TfrmParamEditor::ValueChanged() {
  // Empty text leaves the box alone. Otherwise the clearing done by NullClicked could untick the
  // box the user has just ticked; it also lets an empty value that is not Null be given, by
  // unticking the box.
  if (!edtValue->Text().empty()) chkNull->SetChecked(false);
}

void TfrmParamEditor::NullClicked() {
  if (chkNull->Checked()) edtValue->SetText("");
}

TdlgSetParameterValues::TdlgSetParameterValues(TComponent* AOwner) : TForm(AOwner) {
  SetName("dlgSetParameterValues");
  SetCaption("Set Parameter Values");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poMainFormCenter);
  SetClientSize(460, 326);
  pnlButtons = new TPanel(this);
  pnlButtons->SetParent(this);
  pnlButtons->SetAlign(alRight);
  pnlButtons->SetWidth(92);
  pnlButtons->SetBevelOuter(bvNone);
  pnlButtons->SetCaption("");
  btnOK = new TButton(this);
  btnOK->SetParent(pnlButtons);
  btnOK->SetCaption("OK");
  btnOK->SetDefault(true);
  btnOK->SetModalResult(mrOk);
  btnOK->SetBounds(8, 8, 75, 25);
  btnCancel = new TButton(this);
  btnCancel->SetParent(pnlButtons);
  btnCancel->SetCaption("Cancel");
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetBounds(8, 40, 75, 25);
  sboParamEditors = new TScrollBox(this);
  sboParamEditors->SetParent(this);
  sboParamEditors->SetAlign(alClient);
  sboParamEditors->SetBorderStyle(bsNone);
  Timer = new TTimer(this);
  Timer->SetEnabled(false);
  Timer->SetInterval(SetParameterValuesTimeoutMs);
  // Left open too long, the dialog gives up as a cancel would.
  Timer->SetOnTimer([this](TObject*) {
    // Stopped first, so that it fires once for each showing.
    Timer->SetEnabled(false);
    SetModalResult(mrAbort);
  });
  OnShow = [this](TObject*) {
    // fFirst is null while no row has been added.
    if (fFirst && fFirst->edtValue->CanFocus()) SetActiveControl(fFirst->edtValue);
    Timer->SetEnabled(true);
  };
  OnHide = [this](TObject*) { Timer->SetEnabled(false); };
}

TfrmParamEditor* TdlgSetParameterValues::FindRow(const String& name) const {
  for (TfrmParamEditor* row : fRows)
    if (row->ParamName == name) return row;
  return nullptr;
}

void TdlgSetParameterValues::AddParam(const String& name, const String& value, bool isNull) {
  if (FindRow(name)) return;
  auto* row = new TfrmParamEditor(sboParamEditors);
  row->SetName("frmParamEditor" + IntToStr(static_cast<int>(fRows.size()) + 1));
  row->ParamName = name;
  row->edtValue->EditLabel()->SetCaption(name);
  // The text goes in before the box is set: a text that is not empty unticks Null through
  // ValueChanged, so isNull must have the last word.
  row->edtValue->SetText(value);
  row->chkNull->SetChecked(isNull);
  row->SetParent(sboParamEditors);
  // Rows are stacked by their running height: at 37 each, they start at 0, 37 and 74.
  row->SetTop(fTop);
  fTop += row->Height();
  fRows.push_back(row);
  if (!fFirst) fFirst = row;
}

void TdlgSetParameterValues::GetParamValue(const String& name, String& value, bool& isNull) const {
  TfrmParamEditor* row = FindRow(name);
  if (!row) throw Exception("TdlgSetParameterValues.GetParamValue: Param \"" + name + "\" unknown.");
  value = row->edtValue->Text();
  isNull = row->chkNull->Checked();
}

void ShowParamsDialog(TdmQuery* query) {
  const std::vector<TParamLine> params = query->GetParamList();
  if (params.empty()) return;
  TOwned<TdlgSetParameterValues> dialog(new TdlgSetParameterValues(nullptr));
  for (const TParamLine& line : params) {
    // A name met twice shows the value of its first occurrence.
    const TParamLine* first = &line;
    for (const TParamLine& l : params)
      if (l.Name == line.Name) {
        first = &l;
        break;
      }
    dialog->AddParam(line.Name, first->Value, line.IsNull);
  }
  // Nothing has been given to the engine yet, so giving up leaves its values as they were.
  if (dialog->ShowModal() != mrOk) throw EAbort("");
  // Every value is given, so that one refused leaves the others remembered; the first refusal
  // is then told.
  std::exception_ptr refused;
  for (const TParamLine& line : params) {
    String value;
    bool isNull = true;
    // A name that occurs twice reads the same row both times, so all its occurrences get one
    // value.
    dialog->GetParamValue(line.Name, value, isNull);
    try {
      query->SetParamValue(line.Name, value, isNull);
    } catch (const EConvertError&) {
      // Only conversion errors wait for the end of the loop; any other exception leaves at once,
      // with the later values not given.
      if (!refused) refused = std::current_exception();
    }
  }
  if (refused) std::rethrow_exception(refused);
}
