/*
 * Builds the options dialog in code and carries the options between its controls and the settings
 * file. Each showing runs LoadSettings, so SettingsFileName must be set before the dialog is
 * shown; a close with OK runs SaveSettings, and an exception from it keeps the dialog open. fShown
 * and the two threshold fields hold what was last loaded or saved: a blank edit falls back on
 * them, and WriteOptions gets fShown as the state the user started from.
 */
#include "analyzer/ui/OptionsDialog.h"

#include "analyzer/Settings.h"
#include "analyzer/ui/HelpPages.h"
#include "analyzer/ui/Images.h"
#include "analyzer/ui/UiUtils.h"

#include <limits>

namespace {
TCheckBox* NewCheckBox(TForm* owner, TWinControl* parent, const String& caption, int left, int top, int width) {
  auto* box = new TCheckBox(owner);
  box->SetParent(parent);
  box->SetCaption(caption);
  box->SetBounds(left, top, width, 17);
  return box;
}

TImage* NewMark(TForm* owner, TWinControl* parent, TCustomImageList* images, int index, int left, int top) {
  auto* image = new TImage(owner);
  image->SetParent(parent);
  image->SetBounds(left, top, 16, 16);
  TBitmap picture(16, 16);
  images->GetBitmap(index, &picture);
  image->Picture()->SetGraphic(&picture);
  image->SetTransparent(true);
  return image;
}

TMaskEdit* NewThresholdEdit(TForm* owner, TWinControl* parent, int left, int top) {
  auto* edit = new TMaskEdit(owner);
  edit->SetParent(parent);
  // The mask takes optional digits, more of them than an int can hold, so 9999999999 can be typed
  // here and is refused only by WholeNumberOf at the save.
  edit->SetEditMask("9999999999999;0; ");
  edit->SetBounds(left, top, 90, 21);
  return edit;
}

TButton* NewButton(TForm* owner, TWinControl* parent, const String& caption, int left, int top) {
  auto* button = new TButton(owner);
  button->SetParent(parent);
  button->SetCaption(caption);
  button->SetBounds(left, top, 75, 25);
  return button;
}
}  // namespace

TfrmOptions::TfrmOptions(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmOptions");
  SetCaption("Options");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poMainFormCenter);
  SetClientSize(337, 248);

  auto* bottom = new TPanel(this);
  bottom->SetParent(this);
  bottom->SetAlign(alBottom);
  bottom->SetHeight(41);
  bottom->SetBevelOuter(bvNone);
  bottom->SetCaption("");
  btnOK = NewButton(this, bottom, "OK", 93, 8);
  btnOK->SetDefault(true);
  btnOK->SetModalResult(mrOk);
  btnCancel = NewButton(this, bottom, "Cancel", 174, 8);
  btnCancel->SetCancel(true);
  btnCancel->SetModalResult(mrCancel);
  btnHelp = NewButton(this, bottom, "Help", 255, 8);
  btnHelp->OnClick = [this](TObject*) { btnHelpClick(); };

  PageControl = new TPageControl(this);
  PageControl->SetParent(this);
  PageControl->SetAlign(alClient);
  auto page = [this](const String& caption) {
    auto* sheet = new TTabSheet(this);
    sheet->SetPageControl(PageControl);
    sheet->SetCaption(caption);
    return sheet;
  };
  tshtDisplay = page("Display");
  tshtQuery = page("Query");
  tshtAdvanced = page("Advanced");

  // The list has no owner and lives only for this constructor; NewMark must draw its pictures from
  // it before the end.
  TImageList marks(nullptr);
  LoadAnalyzerImages(&marks);
  auto* selectivity = new TGroupBox(this);
  selectivity->SetParent(tshtDisplay);
  selectivity->SetCaption("Selectivity");
  selectivity->SetBounds(8, 8, 313, 97);
  chkSelectivityWarn = NewCheckBox(this, selectivity, "Display warnings for poor selectivity", 12, 20, 290);
  auto* thresholds = new TLabel(this);
  thresholds->SetParent(selectivity);
  thresholds->SetCaption("Thresholds:");
  thresholds->SetBounds(12, 46, 80, 13);
  imgOK = NewMark(this, selectivity, &marks, imgIndexGood, 12, 66);
  edtSelectivityWarning = NewThresholdEdit(this, selectivity, 32, 64);
  imgWarning = NewMark(this, selectivity, &marks, imgIndexWarning, 126, 66);
  edtSelectivityError = NewThresholdEdit(this, selectivity, 146, 64);
  imgError = NewMark(this, selectivity, &marks, imgIndexError, 240, 66);
  auto* graph = new TGroupBox(this);
  graph->SetParent(tshtDisplay);
  graph->SetCaption("Statistics graph");
  graph->SetBounds(8, 112, 313, 49);
  chkShowSystemTables = NewCheckBox(this, graph, "Include system tables in results", 12, 20, 290);

  chkEnableQueryCancellation = NewCheckBox(this, tshtQuery, "Enable query cancellation", 12, 12, 300);
  auto* note = new TLabel(this);
  note->SetParent(tshtQuery);
  note->SetAutoSize(false);
  note->SetWordWrap(true);
  note->SetBounds(12, 40, 300, 48);
  note->SetCaption(
      "This option has no effect unless you remotely connect to an InterBase version 6.5 (or higher) server.");

  auto labeled = [this](const String& caption, int top) {
    auto* edit = new TLabeledEdit(this);
    edit->SetParent(tshtAdvanced);
    edit->SetLabelPosition(lpLeft);
    edit->SetBounds(190, top, 100, 21);
    edit->EditLabel()->SetCaption(caption);
    return edit;
  };
  edtPacketRecords = labeled("Packet records for fetching", 16);
  edtParserRecursionDepth = labeled("Maximum parser recursion depth", 48);
  // Captures only `this`, so the copy OnShow keeps stays valid after the constructor returns and
  // reads the client width anew at each call.
  auto align = [this] { AlignLeftLabeledEdits({edtPacketRecords, edtParserRecursionDepth}, 12, ClientWidth() - 20); };
  align();

  // The settings are read at every showing, not in the constructor, so edits given up by a Cancel
  // do not come back when the same dialog is shown again.
  OnShow = [this, align](TObject*) {
    align();  // in the font the dialog shows
    // A file that cannot be read: the dialog shows the defaults, and OK says why it saves nothing.
    try {
      LoadSettings();
    } catch (Exception& e) {
      Application->ShowException(e);
    }
    PageControl->SetActivePageIndex(0);
  };
  OnClose = [this](TObject*, TCloseAction& action) { FormClose(action); };
}

void TfrmOptions::LoadSettings() {
  // Back to the defaults before the read: if ReadOptions throws, the baseline is the defaults and
  // not the values of an earlier showing.
  fShown = TAnalyzerOptions();
  TAnalyzerOptions o = ReadOptions(SettingsFileName);
  fShown = o;
  chkSelectivityWarn->SetChecked(o.WarnIfHigh);
  edtSelectivityWarning->SetText(IntToStr(o.WarningThreshold));
  edtSelectivityError->SetText(IntToStr(o.ErrorThreshold));
  fWarningThreshold = o.WarningThreshold;
  fErrorThreshold = o.ErrorThreshold;
  chkShowSystemTables->SetChecked(o.IncludeSystemTables);
  chkEnableQueryCancellation->SetChecked(o.EnableQueryCancellation);
  edtPacketRecords->SetText(IntToStr(o.PacketRecordsForFetching));
  edtParserRecursionDepth->SetText(IntToStr(o.MaximumParserRecursionDepth));
}

namespace {
// An edit's whole number: empty, or as it was shown, keeps the value shown; anything else must be
// digits only, from `least` to `most`.
bool WholeNumberOf(TCustomEdit* edit, int shown, int least, int most, int& value) {
  // Blanks around the number, such as unfilled places of the mask, do not count as part of it.
  const String text = Trim(edit->Text());
  // Set before the tests, so that the early return hands back the value shown.
  value = shown;
  // The value shown passes without the range test. A file that holds 0 where the least is 1 can
  // still have its other options saved while that edit is left alone.
  if (text.empty() || text == IntToStr(shown)) return true;
  // The digits test comes first because it refuses signs and other notations the conversion might
  // take, such as "-5"; the conversion then refuses what overflows an int. With the limits 1 and
  // 1000000, "1000000" is taken and "1000001" is not.
  return text.find_first_not_of("0123456789") == String::npos && TryStrToInt(text, value) && value >= least &&
         value <= most;
}

// Any int from 0 up is taken here; how the two thresholds stand to each other is tested in
// SaveSettings, once both are known.
int ThresholdOf(TMaskEdit* edit, const String& name, int shown) {
  int value = shown;
  if (!WholeNumberOf(edit, shown, 0, std::numeric_limits<int>::max(), value))
    throw Exception(ThresholdNotTakenText(name, Trim(edit->Text())));
  return value;
}

// The edit's own label names the value in the message, so the text follows the caption given in
// the constructor.
int AdvancedValueOf(TLabeledEdit* edit, int shown) {
  int value = shown;
  if (!WholeNumberOf(edit, shown, AdvancedOptionLeast, AdvancedOptionMost, value))
    throw Exception(AdvancedOptionNotTakenText(edit->EditLabel()->Caption(), Trim(edit->Text())));
  return value;
}
}  // namespace

// Everything is checked before anything is written: each edit is read through a function that
// throws on a refused value, and the members change only after WriteOptions returns, or when it
// reports thresholds out of order.
void TfrmOptions::SaveSettings() {
  const int warning = ThresholdOf(edtSelectivityWarning, "warning", fWarningThreshold);
  const int error = ThresholdOf(edtSelectivityError, "error", fErrorThreshold);
  // Equal thresholds are refused too: 2 and 100 pass, 100 and 100 do not.
  if (warning >= error) throw Exception(ThresholdOrderText);
  TAnalyzerOptions o;
  o.WarnIfHigh = chkSelectivityWarn->Checked();
  o.WarningThreshold = warning;
  o.ErrorThreshold = error;
  o.IncludeSystemTables = chkShowSystemTables->Checked();
  o.EnableQueryCancellation = chkEnableQueryCancellation->Checked();
  o.PacketRecordsForFetching = AdvancedValueOf(edtPacketRecords, fShown.PacketRecordsForFetching);
  o.MaximumParserRecursionDepth = AdvancedValueOf(edtParserRecursionDepth, fShown.MaximumParserRecursionDepth);
  try {
    // fShown goes along so that the options changed here can be told from those merely shown.
    WriteOptions(SettingsFileName, o, &fShown);
  } catch (EOptionsOutOfOrder& e) {
    // The threshold another program saved is shown, and kept unless it is changed here.
    if (warning == fShown.WarningThreshold) {
      // The user left the warning threshold alone, so the one now in the file replaces it in the
      // edit and in the baseline. Say 2 and 100 were shown, the user typed 50 for the error, and
      // the file now holds a warning of 60: the edits then show 60 and 50, and a further OK is
      // refused by the order test until one of them is changed.
      fShown.WarningThreshold = fWarningThreshold = e.Held.WarningThreshold;
      edtSelectivityWarning->SetText(IntToStr(fWarningThreshold));
    } else {
      // The user changed the warning threshold, so the error threshold is the one refreshed; the
      // warning typed stays in its edit.
      fShown.ErrorThreshold = fErrorThreshold = e.Held.ErrorThreshold;
      edtSelectivityError->SetText(IntToStr(fErrorThreshold));
    }
    // Goes on to FormClose, which shows the message and keeps the dialog open with the refreshed
    // threshold.
    throw;
  }
  // The saved options become the baseline, and WarningThreshold() and ErrorThreshold() report them
  // from here on.
  fShown = o;
  fWarningThreshold = warning;
  fErrorThreshold = error;
}

void TfrmOptions::FormClose(TCloseAction& action) {
  // Cancel, Help and the window's close box end here, with nothing checked or written.
  if (ModalResult() != mrOk) return;
  // A refused value or a file that cannot be written: the message, and the dialog stays.
  try {
    SaveSettings();
  } catch (Exception& e) {
    Application->ShowException(e);
    // Without this the dialog would close after the message and the user's entries would be lost.
    action = caNone;
  }
}

void TfrmOptions::btnHelpClick() {
  // The page name is worked out from the program's own file name.
  OpenHelpPage(Handle(), HelpPageFileName(GetProgramFileName(), "OptionsDialog.html"));
  // Help also closes the dialog, with the result of a Cancel, so FormClose saves nothing and
  // changes made so far are dropped.
  SetModalResult(mrCancel);
}
