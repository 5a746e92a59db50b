/*
 * Runs a modal window around a filter builder control, with buttons to open, save, apply, accept
 * or cancel a filter. ExecuteFilterControlDialog is the entry point: it creates the form and the
 * control, links the control to the component being filtered, hands it to InitializeDialog and
 * shows the form. InitializeDialog must run before the form is shown, because the button handlers
 * use the control it stores without checking it. The buttons only pass work on to that control,
 * which holds the filter. The window's bounds outlive the form in file-level variables, so the
 * next dialog opens where the last one closed.
 */
#include "filter-builder/kcFilterControlDialog.h"

#include <algorithm>

#include "controls/kcControlUtils.h"
#include "controls/kcLocalize.h"

namespace {
// -1 means nothing is remembered yet. One set serves every instance of the dialog.
int gLeft = -1, gTop = -1, gWidth = -1, gHeight = -1;
}  // namespace

void TfmFilterControlDialog::ForgetBounds() { gLeft = gTop = gWidth = gHeight = -1; }

// Captions are left to InitializeDialog. The child controls are owned by the form and freed with
// it.
TfmFilterControlDialog::TfmFilterControlDialog(TComponent* AOwner) : TForm(AOwner) {
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetBounds(0, 0, 526, 363);
  Constraints()->MinWidth = 520;
  Constraints()->MinHeight = 165;
  SetKeyPreview(true);
  pnlBottom = new TPanel(this);
  pnlBottom->SetParent(this);
  pnlBottom->SetHeight(38);
  pnlBottom->SetAlign(alBottom);
  pnlBottom->SetBevelOuter(bvNone);
  pnlBottomRight = new TPanel(this);
  pnlBottomRight->SetParent(pnlBottom);
  pnlBottomRight->SetWidth(248);
  pnlBottomRight->SetAlign(alRight);
  pnlBottomRight->SetBevelOuter(bvNone);
  auto button = [this](TWinControl* AParent, int x, int w) {
    auto* b = new TkcButton(this);
    b->SetParent(AParent);
    b->SetBounds(x, 8, w, 23);
    return b;
  };
  btOpen = button(pnlBottom, 6, 74);
  btSave = button(pnlBottom, 85, 76);
  btOk = button(pnlBottomRight, 7, 74);
  btCancel = button(pnlBottomRight, 88, 75);
  btApply = button(pnlBottomRight, 167, 75);
  btOpen->SetHint("Open|Opens an existing filter");
  btSave->SetHint("Save As|Saves the active filter with a new name");
  btOk->SetModalResult(mrOk);
  btCancel->SetModalResult(mrCancel);
  btCancel->SetCancel(true);
  btOpen->OnClick = [this](TObject* Sender) { acOpenExecute(Sender); };
  btSave->OnClick = [this](TObject* Sender) { acSaveExecute(Sender); };
  btOk->OnClick = [this](TObject* Sender) { acOkExecute(Sender); };
  btApply->OnClick = [this](TObject* Sender) { acApplyExecute(Sender); };
  OpenDialog = new TOpenDialog(this);
  SaveDialog = new TSaveDialog(this);
  SaveDialog->Options = TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofEnableSizing};
  // Runs however the dialog is closed, so a cancelled one also leaves its bounds for the next.
  OnClose = [this](TObject*, TCloseAction&) {
    gLeft = Left();
    gTop = Top();
    gWidth = Width();
    gHeight = Height();
  };
}

// The form parents AControl but does not own it; the caller frees it.
void TfmFilterControlDialog::InitializeDialog(TkcCustomFilterControl* AControl, const String& AInitialDir) {
  fFilterControl = AControl;
  SetFileName(LocalizeText("untitled.flt"));
  OpenDialog->InitialDir = AInitialDir;
  OpenDialog->Title = LocalizeText("Open an existing filter");
  OpenDialog->DefaultExt = "flt";
  OpenDialog->Filter = LocalizeText("Filters (*.flt)|*.flt");
  SaveDialog->InitialDir = AInitialDir;
  SaveDialog->Title = LocalizeText("Save the active filter to file");
  SaveDialog->DefaultExt = OpenDialog->DefaultExt;
  SaveDialog->Filter = OpenDialog->Filter;
  btSave->SetCaption(LocalizeText("&Save As..."));
  btOpen->SetCaption(LocalizeText("&Open..."));
  btApply->SetCaption(LocalizeText("&Apply"));
  btOk->SetCaption(LocalizeText("OK"));
  btCancel->SetCaption(LocalizeText("Cancel"));
  AControl->SetAlign(alClient);
  AControl->SetParent(this);
  // Keeps the form from placing itself when shown, which would override the bounds set below.
  SetPosition(poDesigned);
  int width = gWidth > 0 && gHeight > 0 ? gWidth : Width();
  int height = gWidth > 0 && gHeight > 0 ? gHeight : Height();
  TPoint at{gLeft, gTop};
  if (gLeft == -1 || gTop == -1) {
    // The first time centred on the window it is shown from (the work area without one).
    TCustomForm* over = Screen->ActiveForm();
    if (!over || over == this || !over->Visible()) over = Application->MainForm();
    const TRect around = over && over != this && over->Visible() ? over->BoundsRect() : Screen->WorkAreaRect();
    // For example, a 526 x 363 dialog over an area of 1920 x 1040 at 0,0 goes to 697,338.
    at = TPoint{around.left + (around.right - around.left - width) / 2,
                around.top + (around.bottom - around.top - height) / 2};
  }
  // Whole on the screen it is mostly on, whatever was remembered or the window's place.
  const TPoint middle{at.x + width / 2, at.y + height / 2};
  const TRect work = GetDesktopWorkArea(middle);
  // Shrinks before moving, as a window larger than the work area could not fit at any position:
  // 800 wide on a 640 wide area becomes 640.
  width = std::min<int>(width, work.right - work.left);
  height = std::min<int>(height, work.bottom - work.top);
  TRect bounds{at.x, at.y, at.x + width, at.y + height};
  FitRectToDesktop(bounds, middle);
  SetBounds(bounds.left, bounds.top, width, height);
}

void TfmFilterControlDialog::DoShow() {
  // The base call comes first, so the caller's OnShow handler runs before the focus moves to the
  // builder.
  TForm::DoShow();
  if (fFilterControl && fFilterControl->CanFocus()) SetActiveControl(fFilterControl);
}

// Returning early keeps Esc from btCancel, which would otherwise end the dialog with mrCancel.
void TfmFilterControlDialog::Dispatch(TMessage& m) {
  // Esc closes the builder's open list or value editor first (choosing nothing), not the dialog.
  if (m.Msg == CM_DIALOGKEY && m.WParam == VK_ESCAPE && fFilterControl && fFilterControl->IsEditing()) return;
  TForm::Dispatch(m);
}

void TfmFilterControlDialog::SetFileName(const String& AName) {
  SaveDialog->FileName = AName;
  SetCaption(LocalizeText("Filter builder") + " - [" + AName + "]");
}

void TfmFilterControlDialog::acOpenExecute(TObject*) {
  OpenDialog->FileName.clear();
  if (!OpenDialog->Execute()) return;
  // The name changes only after loading succeeds; an exception leaves the old one in the caption.
  fFilterControl->LoadFromFile(OpenDialog->FileName);
  SetFileName(OpenDialog->FileName);
}

void TfmFilterControlDialog::acSaveExecute(TObject*) {
  if (!SaveDialog->Execute()) return;
  fFilterControl->SaveToFile(SaveDialog->FileName);
  SetFileName(SaveDialog->FileName);
}

void TfmFilterControlDialog::acApplyExecute(TObject*) { fFilterControl->ApplyFilter(); }

// The click has already set mrOk from the button when this handler runs, so a failed apply must
// reset it to stop the closing.
void TfmFilterControlDialog::acOkExecute(TObject*) {
  try {
    fFilterControl->ApplyFilter();
  } catch (...) {
    // The dialog stays open with what could not be applied.
    SetModalResult(mrNone);
    throw;
  }
}

// Returns true only for OK. A false result does not mean nothing was applied, since Apply may have
// been pressed before Cancel.
bool ExecuteFilterControlDialog(TComponent* ALinkComponent, TkcLookAndFeel* ALookAndFeel, TColor AColor, TFont* AFont,
                                const String& AInitialDir, TNotifyEvent AOnShow, TNotifyEvent AOnApplyFilter) {
  auto form = std::make_unique<TfmFilterControlDialog>(Application);
  auto control = std::make_unique<TkcFilterControl>(nullptr);
  if (ALookAndFeel) {
    control->LookAndFeel()->SetMasterLookAndFeel(ALookAndFeel);
    for (TkcButton* button : {form->btOpen, form->btSave, form->btOk, form->btCancel, form->btApply})
      button->LookAndFeel()->SetMasterLookAndFeel(ALookAndFeel);
  }
  if (AFont) form->Font()->Assign(AFont);
  IkcFilterControlLinkSetter* setter = nullptr;
  if (Supports(static_cast<TObject*>(control.get()), IkcFilterControlLinkSetter::IID,
               reinterpret_cast<void**>(&setter)))
    setter->SetLinkComponent(ALinkComponent);
  if (AColor != clDefault) control->SetColor(AColor);
  control->OnApplyFilter = AOnApplyFilter;
  form->InitializeDialog(control.get(), AInitialDir);
  form->OnShow = AOnShow;
  bool ok = form->ShowModal() == mrOk;
  // Detaches the control before both objects are destroyed, as it belongs to this function and not
  // to the form.
  control->SetParent(nullptr);
  return ok;
}
