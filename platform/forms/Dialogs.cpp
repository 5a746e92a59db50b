/*
 * Runs the file, printer setup and message dialogs. The two Execute methods call replaceable
 * provider functions, kept in shared statics, whose defaults open Qt dialogs or answer at once
 * when there is no visible screen. They then finish the result, by adding a file extension or
 * handing the setup to the printer. The message functions turn their arguments into caption and
 * result pairs for RunBox, which builds a TMessageForm, shows it modally and frees it.
 */
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

#include "platform/core/SysUtils.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Menus.h"
#include "platform/win/QtShell.h"

namespace {

const char* TypeCaption(TMsgDlgType t) {
  switch (t) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    default: return "";
  }
}

// Qt widgets need a QApplication, and the offscreen and minimal platforms show nothing, so a modal
// dialog would wait there for an answer no user can give.
bool Headless() {
  return !qobject_cast<QApplication*>(QCoreApplication::instance()) || QGuiApplication::platformName() == "offscreen" ||
         QGuiApplication::platformName() == "minimal";
}

// The static is created on first use and returned by reference, which lets SetFileDialogProvider
// assign a new function to it.
TFileDialogProvider& FileProvider() {
  static TFileDialogProvider p = [](TOpenDialog& d) -> bool {
    // Without a screen the file dialog counts as cancelled, whereas the printer setup below counts
    // as accepted unchanged.
    if (Headless()) return false;
    // Qt wants "Text files (*.txt);;All files (*)".
    std::vector<String> parts;
    // "Text|*.txt;*.log|All|*.*" splits into four parts, captions at even places and patterns at
    // odd ones.
    String cur;
    for (char c : d.Filter) {
      if (c == '|') {
        parts.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    parts.push_back(cur);
    QStringList filters;
    // Takes the parts in pairs; a last caption without a pattern is dropped, and an empty Filter
    // gives no pairs at all.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
      QString pat = QString::fromStdString(parts[i + 1]).replace(';', ' ');
      // The caption is cut at its first bracket because the pattern is added anew: "Text files
      // (*.txt)" with "*.txt;*.log" becomes "Text files (*.txt *.log)".
      filters << QString::fromStdString(parts[i]).section('(', 0, 0).trimmed() + " (" + pat + ")";
    }
    QFileDialog dlg(nullptr, QString::fromStdString(d.Title), QString::fromStdString(d.InitialDir));
    dlg.setNameFilters(filters);
    // FilterIndex counts from 1 and the list from 0; an index out of range leaves Qt's own choice.
    if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size()) dlg.selectNameFilter(filters[d.FilterIndex - 1]);
    dlg.setAcceptMode(d.IsSave() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a new name. When opening, multiple selection is tested first and takes
    // existing files only, even without ofFileMustExist.
    dlg.setFileMode(d.IsSave()                               ? QFileDialog::AnyFile
                    : d.Options.Contains(ofAllowMultiSelect) ? QFileDialog::ExistingFiles
                    : d.Options.Contains(ofFileMustExist)    ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
    // Qt asks before overwriting by default, so the question has to be switched off when the
    // option is absent.
    if (!d.Options.Contains(ofOverwritePrompt)) dlg.setOption(QFileDialog::DontConfirmOverwrite);
    if (!d.FileName.empty()) dlg.selectFile(QString::fromStdString(d.FileName));
    if (dlg.exec() != QDialog::Accepted) return false;
    d.Files()->Clear();
    for (const QString& f : dlg.selectedFiles()) d.Files()->Add(f.toStdString());
    d.FileName = d.Files()->Count() ? (*d.Files())[0] : String();
    // indexOf gives -1 for a filter not in the list, which becomes 0 and is raised to 1.
    d.FilterIndex = std::max(1, static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1);
    return !d.FileName.empty();
  };
  return p;
}

TPrinterSetupProvider& PrinterProvider() {
  static TPrinterSetupProvider p = [](TPrinterSetup& setup) -> bool {
    if (Headless()) return true;
    // The dialog starts from the setup in force and hands back what the user chose.
    QPrinter printer(QPrinter::HighResolution);
    if (!setup.PrinterName.empty()) printer.setPrinterName(QString::fromStdString(setup.PrinterName));
    if (!setup.OutputFileName.empty()) printer.setOutputFileName(QString::fromStdString(setup.OutputFileName));
    printer.setPageOrientation(setup.Orientation == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setCopyCount(setup.Copies);
    QPrintDialog dlg(&printer);
    // Qt's print dialog confirms with "Print"; as the setup it prints nothing, so it says OK.
    dlg.setWindowTitle(QPrintDialog::tr("Print Setup"));
    // Either lookup may find nothing; the button then keeps Qt's text.
    if (auto* box = dlg.findChild<QDialogButtonBox*>())
      if (QPushButton* ok = box->button(QDialogButtonBox::Ok)) ok->setText(QDialogButtonBox::tr("OK"));
    if (dlg.exec() != QDialog::Accepted) return false;
    // A chosen output file and a printer name exclude each other: with a PDF file name the printer
    // name is emptied, otherwise the printer's name is kept.
    setup.OutputFileName = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName().toStdString() : String();
    setup.PrinterName = setup.OutputFileName.empty() ? printer.printerName().toStdString() : String();
    setup.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
    setup.Copies = printer.copyCount();
    return true;
  };
  return p;
}

}  // namespace

// Returns the provider in force before the call, so a caller can put it back later. An empty
// function changes nothing and just reads the current one.
TFileDialogProvider SetFileDialogProvider(TFileDialogProvider p) {
  TFileDialogProvider old = FileProvider();
  if (p) FileProvider() = std::move(p);
  return old;
}
TPrinterSetupProvider SetPrinterSetupProvider(TPrinterSetupProvider p) {
  TPrinterSetupProvider old = PrinterProvider();
  if (p) PrinterProvider() = std::move(p);
  return old;
}

namespace {

// The extension of a pattern of one kind of file ("*.sql"); empty for a pattern of many
// ("*.*", "*", "data*.txt").
String PatternExtension(const String& APattern) {
  // "*.tar.gz" gives "tar.gz", while "data*.txt" fails the prefix test and "*.*" the wildcard
  // test.
  if (APattern.rfind("*.", 0) != 0) return String();
  const String ext = APattern.substr(2);
  return ext.find_first_of("*?") == String::npos ? ext : String();
}

// The extension the chosen filter names by its first pattern ("SQL file (*.sql)|*.sql"), else
// the default one (which may be given as a pattern, "*.txt").
String ChosenExtension(const String& AFilter, int AFilterIndex, const String& ADefaultExt) {
  std::vector<String> parts;
  for (std::size_t start = 0;;) {
    const std::size_t bar = AFilter.find('|', start);
    parts.push_back(AFilter.substr(start, bar == String::npos ? String::npos : bar - start));
    if (bar == String::npos) break;
    start = bar + 1;
  }
  // Filter 1 has its patterns in part 1, filter 2 in part 3. For index 0 the unsigned sum wraps to
  // a huge number, which is why the index is tested before it is used.
  const std::size_t patterns = 2 * static_cast<std::size_t>(AFilterIndex) - 1;
  if (AFilterIndex >= 1 && patterns < parts.size()) {
    const String& list = parts[patterns];
    // Of "*.htm; *.html" only "*.htm" is looked at, giving "htm".
    const String ext = PatternExtension(Trim(list.substr(0, list.find(';'))));
    if (!ext.empty()) return ext;
  }
  // Leading stars and dots are skipped, so "*.txt", ".txt" and "txt" all give "txt"; a text of
  // nothing else gives an empty extension.
  const auto start = ADefaultExt.find_first_not_of("*.");
  return start == String::npos ? String() : ADefaultExt.substr(start);
}

}  // namespace

bool TOpenDialog::Execute() {
  if (OnShow) OnShow(this);
  bool ok = FileProvider()(*this);
  // An empty DefaultExt turns the completion off altogether, even when the chosen filter names an
  // extension.
  if (ok && !DefaultExt.empty() && !FileName.empty()) {
    auto slash = FileName.find_last_of('/');
    auto dot = FileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: in "/a.b/report" the dot is at 2 and the
    // slash at 4, so the name counts as having no extension.
    if (dot == String::npos || (slash != String::npos && dot < slash)) {
      // A name typed without an extension takes the chosen type's, as the user picked it.
      const String ext = ChosenExtension(Filter, FilterIndex, DefaultExt);
      // Opening takes a typed name that exists as it stands.
      if (!ext.empty() && (IsSave() || !FileExists(FileName))) FileName += "." + ext;
    }
  }
  // A provider may set FileName alone; if the list is empty, that name becomes its one entry.
  if (ok && fFiles.Count() == 0) fFiles.Add(FileName);
  if (OnClose) OnClose(this);
  return ok;
}

// The provider works on a copy of the setup, and the printer receives it only on acceptance, so
// cancelling leaves the old setup in force. OnClose runs either way.
bool TPrinterSetupDialog::Execute() {
  if (OnShow) OnShow(this);
  TPrinterSetup setup = Printer().Setup();
  bool ok = PrinterProvider()(setup);
  if (ok) Printer().SetSetup(setup);
  if (OnClose) OnClose(this);
  return ok;
}

// ---- message boxes --------------------------------------------------------------------------

namespace {
// The platform's own picture for the box's kind, drawn at `size` on the box's colour; false without a
// widget style (the headless test driver).
bool LoadStandardIcon(TBitmap& bitmap, TMsgDlgType type, TColor background, int size) {
  // The style exists only with a QApplication. The caller then keeps an empty picture and the
  // layout stays the same.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QStyle* style = QApplication::style();
  const QStyle::StandardPixmap which = type == mtError          ? QStyle::SP_MessageBoxCritical
                                       : type == mtWarning      ? QStyle::SP_MessageBoxWarning
                                       : type == mtConfirmation ? QStyle::SP_MessageBoxQuestion
                                                                : QStyle::SP_MessageBoxInformation;
  const QIcon icon = style->standardIcon(which);
  if (icon.isNull()) return false;
  // ColorToRGB turns a system colour into real red, green and blue values, which QColor needs.
  const COLORREF c = ColorToRGB(background);
  QImage image(size, size, QImage::Format_ARGB32);
  // The background is painted first because icons have transparent parts, which would otherwise
  // show undefined pixels.
  image.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  QPainter painter(&image);
  icon.paint(&painter, 0, 0, size, size);
  // Painting must be finished before the image's memory is read below.
  painter.end();
  // The row length is passed in pixels, at 4 bytes each: a row of 32 pixels takes 128 bytes and
  // gives 32.
  bitmap.AssignPixels(size, size, reinterpret_cast<const Pixel*>(image.constBits()), image.bytesPerLine() / 4);
  return true;
}
}  // namespace

// Works in two passes: it measures the text and settles all sizes first, then creates the controls
// to those sizes. Each button is a caption with the modal result it ends the box with. The
// controls are owned by the form and go with it.
TMessageForm::TMessageForm(const String& caption, const String& text, TMsgDlgType type,
                           const std::vector<std::pair<String, int>>& buttons, int defaultIndex, int cancelResult)
    : TForm(nullptr), fMessage(text), fType(type) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetCaption(caption);
  Font()->SetName("Tahoma");
  constexpr int margin = 12, gap = 8, bw = 75, bh = 25, iconSize = 32;
  const int n = static_cast<int>(buttons.size());
  // Three buttons need 3 * 75 + 2 * 8 = 241 pixels.
  const int buttonsW = n * bw + (n - 1) * gap;
  const int iconW = type == mtCustom ? 0 : iconSize + gap;
  // This comes to 12 + 16 + 25 + 12 = 65 pixels.
  const int fixedH = margin + 2 * gap + bh + margin;  // all but the text
  // The box fits the work area with its frame (known once the window is), leaving a tenth of
  // it for what the window system may add around a window.
  SetClientSize(buttonsW + 2 * margin, fixedH);
  const TRect work = Screen->WorkAreaRect();
  // A work area 1920 wide leaves 1728, less the frame, which is the difference between the outer
  // and the client width.
  const int roomW = (work.right - work.left) * 9 / 10 - (Width() - ClientWidth());
  const int roomH = (work.bottom - work.top) * 9 / 10 - (Height() - ClientHeight());
  const int scrollW = GetSystemMetrics(SM_CXVSCROLL) + 4;  // the bar and a gap before it

  // Lines wrap at 400 pixels, or narrower where the screen is.
  TMeasureCanvas mc;
  // The text must be measured in the form's own font, or the label's lines would break elsewhere
  // than computed.
  mc.Font()->Assign(Font());
  // With roomW 300, an icon (40) and a scrollW of 20, lines wrap at 300 - 24 - 40 - 20 = 216. The
  // scroll bar's room is set aside before it is known whether the text scrolls.
  const int wrapW = std::clamp(roomW - 2 * margin - iconW - scrollW, 40, 400);
  RECT tr{0, 0, wrapW, 0};
  // DT_CALCRECT draws nothing and only stores the needed size in tr. An empty text is measured as
  // a blank so that it still has a line's height.
  DrawText(mc.Handle(), text.empty() ? String(" ") : text, &tr, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // Measuring can widen the rectangle for a word longer than the wrap width, so the width is
  // limited again to the room there is.
  const int textW = std::min<int>(tr.right, roomW - 2 * margin - iconW - scrollW);
  const int textH = tr.bottom;
  // Past the room left by the buttons the text scrolls, its start (the message) in view.
  const bool scrolls = fixedH + std::max(textH, iconW ? iconSize : 0) > roomH;
  // At least two lines stay visible when scrolling, even if the box then becomes taller than
  // roomH.
  const int shownH =
      scrolls ? std::max(roomH - fixedH, 2 * mc.TextHeight("Ag")) : std::max(textH, iconW ? iconSize : 0);
  // The box is wide enough for the window system to write its caption whole in its title bar.
  const int clientW = std::min(std::max({iconW + textW + (scrolls ? scrollW : 0) + 2 * margin, buttonsW + 2 * margin,
                                         TitleBarWidth(caption) - (Width() - ClientWidth())}),
                               roomW);
  const int clientH = fixedH + shownH;

  if (iconW) {
    auto* icon = new TImage(this);
    icon->SetName("Image");
    icon->SetParent(this);
    icon->SetBounds(margin, margin, iconSize, iconSize);
    TBitmap picture;
    if (LoadStandardIcon(picture, type, Color(), iconSize)) icon->Picture()->SetGraphic(&picture);
  }
  TScrollBox* box = nullptr;
  if (scrolls) {
    // Created before the label, which needs it as its parent.
    box = new TScrollBox(this);
    box->SetName("MessageScroll");
    box->SetParent(this);
    box->SetBorderStyle(bsNone);
  }
  auto* label = new TLabel(this);
  label->SetName("Message");
  label->SetParent(box ? static_cast<TWinControl*>(box) : this);
  // An ampersand in a message is shown as it is, in line with DT_NOPREFIX in the measuring above.
  label->ShowAccelChar = false;
  // The size comes from the measuring, so the label must not resize itself.
  label->SetAutoSize(false);
  label->SetWordWrap(true);
  // Inside the scroll box positions count from the box's own corner, so margin and icon are left
  // to the box.
  label->SetBounds(box ? 0 : margin + iconW, box ? 0 : margin, textW, textH);
  label->SetCaption(text);
  if (box) {
    // Placed once it holds the text, so that its scroll bar covers the text.
    box->HandleNeeded();
    box->SetBounds(margin + iconW, margin, textW + scrollW, shownH);
    // The wheel scrolls the text wherever the focus is (on a button, as a rule).
    UINT wheelLines = 3;
    // wheelLines starts at 3, which stands if the call does not fill it in.
    SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &wheelLines, 0);
    const int step = static_cast<int>(wheelLines) * mc.TextHeight("Ag");
    OnMouseWheel = [box, step](TObject*, TShiftState, int delta, TPoint, bool& handled) {
      // A positive delta moves towards the start of the text. With a step of 48 pixels, one notch
      // back (-120) scrolls 48 pixels down.
      box->SetVertPosition(box->VertPosition() - delta * step / WHEEL_DELTA);
      handled = true;
    };
  }

  // Centres the row of buttons: a client width of 265 with 241 of buttons starts them at 12.
  int x = (clientW - buttonsW) / 2;
  for (int i = 0; i < n; ++i) {
    auto* b = new TButton(this);
    b->SetParent(this);
    b->SetCaption(buttons[i].first);
    b->SetModalResult(buttons[i].second);
    b->SetBounds(x, clientH - margin - bh, bw, bh);
    // The default button answers Enter and the cancel button Escape; one button may be both, as in
    // a box with only OK.
    if (i == defaultIndex) b->SetDefault(true);
    if (buttons[i].second == cancelResult) b->SetCancel(true);
    x += bw + gap;
    fButtons.push_back(b);
  }
  SetClientSize(clientW, clientH);
  // An index out of range leaves the form without a preset active control.
  if (defaultIndex >= 0 && defaultIndex < n) fActiveControl = fButtons[defaultIndex];
}

// Letter case and hotkey marks are ignored on both sides, so "yes" finds "&Yes". The first match
// in display order is returned, or null if there is none.
TButton* TMessageForm::FindButton(const String& caption) const {
  for (TButton* b : fButtons)
    if (SameText(StripHotkey(b->Caption()), StripHotkey(caption))) return b;
  return nullptr;
}

namespace {
// Owns the form for the length of the call and frees it on both ways out, passing an exception on
// to the caller.
int RunBox(const String& caption, const String& text, TMsgDlgType type,
           const std::vector<std::pair<String, int>>& buttons, int defaultIndex, int cancelResult,
           HWND owner = HWND()) {
  auto* f = new TMessageForm(caption, text, type, buttons, defaultIndex, cancelResult);
  int r;
  try {
    // Without an owner of the caller's, the box belongs to the program's active window.
    if (IsWindow(owner)) SetWindowLong(f->Handle(), GWL_HWNDPARENT, static_cast<LONG_PTR>(owner.value));
    // Blocks until the box is closed; the owner has to be set before this, while the window is not
    // yet shown.
    r = f->ShowModal();
  } catch (...) {
    f->Free();
    throw;
  }
  f->Free();
  return r;
}
}  // namespace

// The flags hold the button set in their lowest hex digit, the icon in the next and the default
// button in the third. Unknown button sets get a single OK.
int MessageBox(HWND owner, const String& text, const String& caption, UINT flags) {
  std::vector<std::pair<String, int>> b;
  switch (flags & 0xF) {
    case MB_OKCANCEL: b = {{"OK", IDOK}, {"Cancel", IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE: b = {{"&Abort", IDABORT}, {"&Retry", IDRETRY}, {"&Ignore", IDIGNORE}}; break;
    case MB_YESNOCANCEL: b = {{"&Yes", IDYES}, {"&No", IDNO}, {"Cancel", IDCANCEL}}; break;
    case MB_YESNO: b = {{"&Yes", IDYES}, {"&No", IDNO}}; break;
    case MB_RETRYCANCEL: b = {{"&Retry", IDRETRY}, {"Cancel", IDCANCEL}}; break;
    default: b = {{"OK", IDOK}}; break;
  }
  // Without a known icon flag the type stays mtCustom, for which the form reserves no icon space.
  TMsgDlgType type = mtCustom;
  switch (flags & 0xF0) {
    case MB_ICONSTOP: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONWARNING: type = mtWarning; break;
    case MB_ICONINFORMATION: type = mtInformation; break;
  }
  // MB_DEFBUTTON2 is 0x100 and gives index 1. An index past the last button falls back to the
  // first, as 2 does for a Yes/No box.
  int def = static_cast<int>((flags >> 8) & 0xF);
  if (def >= static_cast<int>(b.size())) def = 0;
  int cancel = (flags & 0xF) == MB_YESNO              ? IDNO
               : (flags & 0xF) == MB_ABORTRETRYIGNORE ? IDABORT
               : (flags & 0xF) == MB_OK               ? IDOK
                                                      : IDCANCEL;
  // The test below relies on mrCancel and IDCANCEL being the same number. A Yes/No box closed by
  // its title bar returns mrCancel, has no Cancel button, and so answers IDNO.
  int r = RunBox(caption, text, type, b, def, cancel, owner);
  // A box closed without a button answers its cancel value.
  return r == mrCancel && cancel != IDCANCEL &&
                 std::none_of(b.begin(), b.end(), [](auto& p) { return p.second == IDCANCEL; })
             ? cancel
             : r;
}

// Buttons appear in the order of this table, not in that of the caller's set, and the first one
// shown is the default.
int MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int) {
  static const std::pair<TMsgDlgBtn, std::pair<const char*, int>> kButtons[] = {
      {mbYes, {"&Yes", mrYes}},
      {mbNo, {"&No", mrNo}},
      {mbOK, {"OK", mrOk}},
      {mbCancel, {"Cancel", mrCancel}},
      {mbAbort, {"&Abort", mrAbort}},
      {mbRetry, {"&Retry", mrRetry}},
      {mbIgnore, {"&Ignore", mrIgnore}},
      {mbAll, {"&All", mrAll}},
      {mbNoToAll, {"N&o to All", mrNoToAll}},
      {mbYesToAll, {"Yes to &All", mrYesToAll}},
      {mbHelp, {"&Help", mrNone}}};
  std::vector<std::pair<String, int>> b;
  for (const auto& k : kButtons)
    if (Buttons.Contains(k.first)) b.push_back({k.second.first, k.second.second});
  // An empty set still gets an OK button, so the box can be answered.
  if (b.empty()) b.push_back({"OK", mrOk});
  // Escape goes to Cancel if present, then No, then OK.
  int cancel = Buttons.Contains(mbCancel) ? mrCancel : Buttons.Contains(mbNo) ? mrNo : mrOk;
  // With none of those three the last button shown takes the part: Abort, Retry and Ignore give
  // mrIgnore.
  if (!Buttons.Contains(mbCancel) && !Buttons.Contains(mbNo) && !Buttons.Contains(mbOK)) cancel = b.back().second;
  // TypeCaption has no text for mtCustom, so such a box carries the program's title.
  String caption = DlgType == mtCustom ? Application->Title() : TypeCaption(DlgType);
  return RunBox(caption, Msg, DlgType, b, 0, cancel);
}

// The single OK button is both default and cancel, so Enter and Escape each close the box.
void ShowMessage(const String& Msg) { RunBox(Application->Title(), Msg, mtCustom, {{"OK", mrOk}}, 0, mrOk); }
