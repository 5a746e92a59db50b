// The editor control: construction, properties, metrics and coordinates, caret, scrolling,
// painting, invalidation, following the line buffer, marks and bookmarks.
#include "editor/SxEdit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/SxEditInternal.h"
#include "editor/SxWordWrap.h"
#include "platform/core/Math.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Forms.h"
#include "platform/win/ShellApi.h"

namespace {

THintWindow* gScrollHint = nullptr;

THintWindow* ScrollHintWindow() {
  if (!gScrollHint) gScrollHint = new THintWindow(Application);
  return gScrollHint;
}

bool IsBlank(char32_t c) { return c == ' ' || c == '\t'; }

// Lines at least this long keep their painted token runs while their text is unchanged, or,
// with a highlighter that can scan from inside a line, points where its scan can go on.
constexpr std::size_t kKeptRunsBytes = 4096;
bool longLinesFromPoints = true;
// Characters between the points of a long line's scan.
constexpr int kScanStep = 128;
// How far a token looks past its end: a point this close before a change may no longer start
// a token.
constexpr int kScanMargin = 8;
// The margin in bytes at most (a character takes four at most).
constexpr std::size_t kScanMarginBytes = 4 * kScanMargin;

}  // namespace

void SxPaintLongLinesFromPoints(bool On) { longLinesFromPoints = On; }

// ---- construction -------------------------------------------------------------------------

TCustomSxEdit::TCustomSxEdit(TComponent* AOwner)
    : TCustomControl(AOwner),
      fLines(std::make_unique<TSxEditStringList>()),
      fUndoList(std::make_unique<TSxEditUndoList>()),
      fRedoList(std::make_unique<TSxEditUndoList>()),
      fKeystrokes(std::make_unique<TSxEditKeyStrokes>(this)),
      fGutter(std::make_unique<TSxGutter>()),
      fSelectedColor(std::make_unique<TSxSelectedColor>()),
      fBookMarkOpt(std::make_unique<TSxBookMarkOpt>(this)),
      fWordWrapGlyph(std::make_unique<TSxGlyph>("SxEditWrapped", clLime)),
      fMarks(std::make_unique<TSxEditMarkList>(this)),
      fFixedPitchFont(std::make_unique<TFont>()) {
  fFixedPitchFont->SetName("Courier New");
  fFixedPitchFont->SetSize(10);
  Font()->Assign(fFixedPitchFont.get());
  fTextDrawer = std::make_unique<TheTextDrawer>(TFontStyles{}, Font());
  fGutterWidth = fGutter->Width();
  fTextOffset = fGutterWidth + 2;
  SetBounds(0, 0, 200, 150);
  SetCursor(crIBeam);
  SetColor(clWindow);
  fParentColor = false;
  fParentFont = false;
  fControlStyle = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks, csOpaque, csNeedsBorderPaint};
  fTabStop = true;
  fBorderStyle = bsSingle;

  fLines->OnChange = [this](TObject* s) { LinesChanged(s); };
  fLines->OnChanging = [this](TObject* s) { LinesChanging(s); };
  fLines->OnCleared = [this](TObject* s) { ListCleared(s); };
  fLines->OnLinesDeleted = [this](TObject* s, int i, int n) { ListDeleted(s, i, n); };
  fLines->OnLinesInserted = [this](TObject* s, int i, int n) { ListInserted(s, i, n); };
  fLines->OnLinesChanged = [this](TObject* s, int i, int n) { ListPutted(s, i, n); };
  fUndoList->OnAddedUndo = [this](TSxEditUndoList* l) { ChangeRecorded(l); };
  fRedoList->OnAddedUndo = [this](TSxEditUndoList* l) { ChangeRecorded(l); };
  fSelectedColor->OnChange = [this](TObject*) { InvalidateSelection(); };
  fBookMarkOpt->OnChange = [this](TObject*) { InvalidateGutter(); };
  fMarks->OnChange = [this](TObject*) { InvalidateGutter(); };
  fGutter->OnChange = [this](TObject*) { GutterChanged(); };
  fWordWrapGlyph->OnChange = [this](TObject*) { InvalidateGutter(); };
  Font()->OnChange = [this](TObject*) {
    // A proportional font is replaced by the fixed-pitch one with its colour, size, style.
    HDC dc = CreateMeasureDC();
    HFONT f = CreateFontIndirect(Font()->LogFont());
    HFONT old = SelectObject(dc, f);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(f);
    DeleteDC(dc);
    if (tm.tmAveCharWidth != tm.tmMaxCharWidth && Font()->Pitch() != fpFixed) {
      auto onChange = Font()->OnChange;
      Font()->OnChange = nullptr;
      fFixedPitchFont->SetColor(Font()->Color());
      fFixedPitchFont->SetSize(Font()->Size());
      fFixedPitchFont->SetStyle(Font()->Style());
      fFixedPitchFont->SetName(Font()->Name());
      fFixedPitchFont->SetPitch(fpFixed);
      Font()->Assign(fFixedPitchFont.get());
      Font()->OnChange = onChange;
    }
    FontChanged();
    if (fGutter->ShowLineNumbers()) GutterChanged();
  };
  fAttrChangeHook = TNotifyEvent(this, 1, [this](TObject* s) { HighlighterAttrChanged(s); });

  fScrollTimer = new TTimer(this);
  fScrollTimer->SetEnabled(false);
  fScrollTimer->SetInterval(100);
  fScrollTimer->SetOnTimer([this](TObject* s) { ScrollTimerTick(s); });

  SetDefaultKeystrokes();
  FontChanged();
}

TCustomSxEdit::~TCustomSxEdit() {
  fLines->OnChange = nullptr;
  fLines->OnChanging = nullptr;
  fLines->OnCleared = nullptr;
  fLines->OnLinesDeleted = nullptr;
  fLines->OnLinesInserted = nullptr;
  fLines->OnLinesChanged = nullptr;
  fUndoList->OnAddedUndo = nullptr;
  fRedoList->OnAddedUndo = nullptr;
  fMarks->OnChange = nullptr;
  fGutter->OnChange = nullptr;
  Font()->OnChange = nullptr;
}

void TCustomSxEdit::BeforeDestruction() {
  SetHighlighter(nullptr);
  TCustomControl::BeforeDestruction();
}

void TCustomSxEdit::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.WindowClass.style &= ~(CS_HREDRAW | CS_VREDRAW);
  Params.Style |= WS_CLIPCHILDREN;
  if (fBorderStyle == bsSingle) {
    Params.Style &= ~WS_BORDER;
    Params.ExStyle |= WS_EX_CLIENTEDGE;
  }
  if (fOptions & eoDropFiles) Params.ExStyle |= WS_EX_ACCEPTFILES;
}

void TCustomSxEdit::CreateWnd() {
  fBarShown[0] = fBarShown[1] = -1;
  TCustomControl::CreateWnd();
  SizeOrFontChanged(true);
  UpdateScrollBars();
}

void TCustomSxEdit::DestroyWnd() {
  if (fScrollHintShown) {
    ScrollHintWindow()->ReleaseHandle();
    fScrollHintShown = false;
  }
  TCustomControl::DestroyWnd();
}

void TCustomSxEdit::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == fHighlighter) {
    fHighlighter = nullptr;
    if (!ComponentState().Contains(csDestroying)) HighlighterAttrChanged(this);
  }
  if (fBookMarkOpt && AComponent == fBookMarkOpt->BookmarkImages()) {
    fBookMarkOpt->SetBookmarkImages(nullptr);
    InvalidateGutter();
  }
}

// ---- simple properties --------------------------------------------------------------------

String TCustomSxEdit::LineAt(int Line) const {
  if (Line < 1 || Line > fLines->Count()) return String();
  return fLines->Get(Line - 1);
}

int TCustomSxEdit::LineLength(int Line) const {
  return Line < 1 || Line > fLines->Count() ? 0 : fLines->CharCount(Line - 1);
}

String TCustomSxEdit::GetText() { return fLines->Text(); }

void TCustomSxEdit::SetTextValue(const String& v) { fLines->SetText(v); }

String TCustomSxEdit::LineText() { return LineAt(fCaretPos.Line); }

void TCustomSxEdit::SetLineText(const String& Value) {
  if (fCaretPos.Line >= 1 && fCaretPos.Line <= std::max(fLines->Count(), 1)) {
    if (fCaretPos.Line > fLines->Count())
      fLines->Add(Value);
    else
      fLines->Put(fCaretPos.Line - 1, Value);
  }
}

void TCustomSxEdit::SetHighlighter(TSxCustomHighlighter* Value) {
  if (Value == fHighlighter) return;
  if (fHighlighter) {
    fHighlighter->UnhookAttrChangeEvent(fAttrChangeHook);
    fHighlighter->RemoveFreeNotification(this);
  }
  if (Value) {
    Value->HookAttrChangeEvent(fAttrChangeHook);
    Value->FreeNotification(this);
  }
  fHighlighter = Value;
  if (!ComponentState().Contains(csDestroying)) HighlighterAttrChanged(Value ? static_cast<TObject*>(Value) : this);
}

void TCustomSxEdit::SetOptions(TSxEditorOptions Value) {
  if (Value == fOptions) return;
  const TSxEditorOptions scrollBits = eoDisableScrollArrows | eoHideShowScrollbars | eoScrollPastEof | eoScrollPastEol;
  const TSxEditorOptions old = fOptions;
  fOptions = Value;
  if (!(old & eoScrollPastEol)) SetLeftColumn(fLeftColumn);
  if (!(old & eoScrollPastEof)) SetTopRow(fTopRow);
  SetCaretPosInternal(fCaretPos);
  if (fOptions & eoScrollPastEol) {
    const TBufferCoord b = BlockFirst(), e = BlockLast();
    SetSelBegin(b);
    SetSelEnd(e);
  }
  if ((old ^ fOptions) & eoShowSpecialChars) Invalidate();
  if (((old ^ fOptions) & eoDropFiles) && HandleAllocated()) DragAcceptFiles(Handle(), (fOptions & eoDropFiles) != 0);
  if ((old ^ fOptions) & scrollBits) UpdateScrollBars();
}

void TCustomSxEdit::SetReadOnly(bool Value) {
  if (fReadOnly == Value) return;
  fReadOnly = Value;
  StatusChanged(scReadOnly);
}

void TCustomSxEdit::SetInsertMode(bool Value) {
  if (fInsertMode == Value) return;
  fInsertMode = Value;
  if (!Designing()) InitializeCaret();
  StatusChanged(scInsertMode);
}

void TCustomSxEdit::SetTabWidth(int Value) {
  Value = MinMax(Value, 1, 256);
  if (Value == fTabWidth) return;
  fTabWidth = Value;
  fLines->SetTabWidth(Value);
  Invalidate();
  if (fWrapPlugin) {
    fWrapPlugin->Reset();
    InvalidateGutter();
  }
}

void TCustomSxEdit::SetRightEdge(int Value) {
  if (fRightEdge == Value) return;
  fRightEdge = Value;
  Invalidate();
}

void TCustomSxEdit::SetRightEdgeColor(TColor Value) {
  if (fRightEdgeColor == Value) return;
  fRightEdgeColor = Value;
  if (HandleAllocated()) {
    const int x = fTextOffset + fRightEdge * fCharWidth;
    InvalidateRect(RECT{x - 1, 0, x + 1, ClientHeight()}, false);
  }
}

void TCustomSxEdit::SetActiveLineColor(TColor Value) {
  if (fActiveLineColor == Value) return;
  fActiveLineColor = Value;
  InvalidateLine(fCaretPos.Line);
}

void TCustomSxEdit::SetMaxScrollWidth(int Value) {
  Value = MinMax(Value, 1, 2147483646);
  if (fMaxScrollWidth == Value) return;
  fMaxScrollWidth = Value;
  if (HasOption(eoScrollPastEol)) UpdateScrollBars();
}

void TCustomSxEdit::SetMaxUndo(int Value) {
  if (Value < 0) return;
  fUndoList->SetMaxUndoActions(Value);
  fRedoList->SetMaxUndoActions(Value);
}

void TCustomSxEdit::SetExtraLineSpacing(int Value) {
  fExtraLineSpacing = Value;
  FontChanged();
}

void TCustomSxEdit::SetHideSelection(bool Value) {
  if (fHideSelection == Value) return;
  fHideSelection = Value;
  InvalidateSelection();
}

void TCustomSxEdit::SetInsertCaret(TSxEditCaretType Value) {
  if (fInsertCaret == Value) return;
  fInsertCaret = Value;
  InitializeCaret();
}

void TCustomSxEdit::SetOverwriteCaret(TSxEditCaretType Value) {
  if (fOverwriteCaret == Value) return;
  fOverwriteCaret = Value;
  InitializeCaret();
}

void TCustomSxEdit::SetScrollBars(TScrollStyle Value) {
  if (fScrollBars == Value) return;
  fScrollBars = Value;
  UpdateScrollBars();
  Invalidate();
}

void TCustomSxEdit::SetKeystrokes(TSxEditKeyStrokes* Value) {
  if (!Value)
    fKeystrokes->Clear();
  else
    fKeystrokes->Assign(Value);
}

bool TCustomSxEdit::Focusing() { return Focused() || CaretAlwaysShown; }

// ---- status and paint lock ----------------------------------------------------------------

void TCustomSxEdit::StatusChanged(TSxStatusChanges AChanges) {
  fPendingStatusChanges |= AChanges;
  if (fPaintLock == 0) FireStatusChange();
}

void TCustomSxEdit::FireStatusChange() {
  if (OnStatusChange) {
    const TSxStatusChanges changes = fPendingStatusChanges;
    fPendingStatusChanges = 0;
    OnStatusChange(this, changes);
  }
}

void TCustomSxEdit::DecPaintLock() {
  if (fPaintLock > 0) --fPaintLock;
  if (fPaintLock != 0) return;
  fScrollsInLock = 0;
  if (!HandleAllocated()) return;
  if (fStateFlags & stScrollBarsPending) UpdateScrollBars();
  if (fWrapPlugin && (fPendingStatusChanges & (scCaretX | scCaretY))) {
    TDisplayPoint p = CaretDisplayPos();
    if (fColumnsInWindow > 0 && p.Column > fColumnsInWindow + 1) {
      if (fCaretAtRowEnd) {
        fCaretAtRowEnd = false;
      } else if ((fPendingStatusChanges & scCaretY) && fCaretPos.Char > TypedBlanksReach(fCaretPos.Line)) {
        // A caret that blanks typed at the line's end (trimmed away) took there stays: what is
        // typed next goes after them.
        p.Column = fColumnsInWindow + 1;
        fCaretPos = DisplayToBufferPos(p);
        fPendingStatusChanges |= scCaretX;
        UpdateLastCaretColumn();
      }
      fStateFlags |= stCaretPending;
    }
  }
  if (fStateFlags & stCaretPending) UpdateCaret();
  if (fPendingStatusChanges) FireStatusChange();
}

// ---- metrics ------------------------------------------------------------------------------

void TCustomSxEdit::RecalcCharExtent() {
  bool used[4] = {false, false, false, false};  // [], [italic], [bold], [bold, italic]
  bool any = false;
  if (fHighlighter && fHighlighter->GetAttribCount() > 0) {
    for (int i = 0; i < fHighlighter->GetAttribCount(); ++i) {
      const TSxFontStyles s = fHighlighter->GetAttribute(i)->Style();
      used[((s & sxfsBold) ? 2 : 0) + ((s & sxfsItalic) ? 1 : 0)] = true;
      any = true;
    }
  }
  if (!any) {
    const TFontStyles s = Font()->Style();
    used[(s.Contains(fsBold) ? 2 : 0) + (s.Contains(fsItalic) ? 1 : 0)] = true;
  }
  fRowHeight = 0;
  fCharWidth = 0;
  fTextDrawer->SetBaseFont(Font());
  static const TFontStyles styles[4] = {TFontStyles{}, TFontStyles{fsItalic}, TFontStyles{fsBold},
                                        TFontStyles{fsBold, fsItalic}};
  for (int i = 0; i < 4; ++i) {
    if (!used[i]) continue;
    fTextDrawer->SetBaseStyle(styles[i]);
    fRowHeight = std::max(fRowHeight, fTextDrawer->GetCharHeight());
    fCharWidth = std::max(fCharWidth, fTextDrawer->GetCharWidth());
  }
  fRowHeight += fExtraLineSpacing;
  if (fRowHeight < 1) fRowHeight = 1;
  if (fCharWidth < 1) fCharWidth = 1;
}

void TCustomSxEdit::FontChanged() {
  RecalcCharExtent();
  SizeOrFontChanged(true);
}

void TCustomSxEdit::SizeOrFontChanged(bool FontChanged) {
  if (!HandleAllocated() || fCharWidth == 0) return;
  fColumnsInWindow = std::max(ClientWidth() - fGutterWidth - 2, 0) / fCharWidth;
  fRowsInWindow = ClientHeight() / fRowHeight;
  if (fWrapPlugin) {
    fWrapPlugin->DisplayChanged();
    Invalidate();
  }
  if (FontChanged) {
    if (fGutter->ShowLineNumbers())
      GutterChanged();
    else
      UpdateScrollBars();
    InitializeCaret();
    fStateFlags &= ~stCaretPending;
    Invalidate();
  } else {
    UpdateScrollBars();
  }
  fStateFlags &= ~stScrollBarsPending;
  if (!HasOption(eoScrollPastEol)) SetLeftColumn(fLeftColumn);
  if (!HasOption(eoScrollPastEof)) SetTopRow(fTopRow);
}

void TCustomSxEdit::Resize() {
  TCustomControl::Resize();
  SizeOrFontChanged(false);
}

void TCustomSxEdit::GutterChanged() {
  if (ComponentState().Contains(csLoading)) return;
  if (fGutter->ShowLineNumbers() && fGutter->AutoSize()) {
    auto onChange = fGutter->OnChange;
    fGutter->OnChange = nullptr;
    fGutter->AutoSizeDigitCount(fLines->Count());
    fGutter->OnChange = onChange;
  }
  int w;
  if (fGutter->UseFontStyle()) {
    fTextDrawer->SetBaseFont(fGutter->Font());
    w = fGutter->RealGutterWidth(fTextDrawer->GetCharWidth());
    fTextDrawer->SetBaseFont(Font());
  } else {
    w = fGutter->RealGutterWidth(fCharWidth);
  }
  if (w == fGutterWidth)
    InvalidateGutter();
  else
    SetGutterWidth(w);
}

void TCustomSxEdit::SetGutterWidth(int Value) {
  Value = std::max(Value, 0);
  if (fGutterWidth == Value) return;
  fGutterWidth = Value;
  fTextOffset = fGutterWidth + 2 - (fLeftColumn - 1) * fCharWidth;
  if (HandleAllocated()) {
    fColumnsInWindow = std::max(ClientWidth() - fGutterWidth - 2, 0) / fCharWidth;
    if (fWrapPlugin) fWrapPlugin->Reset();
    UpdateScrollBars();
    Invalidate();
  }
}

void TCustomSxEdit::HighlighterAttrChanged(TObject* Sender) {
  fPaintRuns = TPaintRuns();
  fLongScan.Line = -1;
  fSpareScans.clear();
  RecalcCharExtent();
  if (Sender && dynamic_cast<TSxCustomHighlighter*>(Sender)) {
    fLines->BeginUpdate();
    try {
      RescanAll();
    } catch (...) {
      fLines->EndUpdate();
      throw;
    }
    fLines->EndUpdate();
  } else {
    Invalidate();
  }
  SizeOrFontChanged(true);
}

// ---- coordinates --------------------------------------------------------------------------

int TCustomSxEdit::DisplayRowCount() {
  if (fWrapPlugin) return fLines->Count() == 0 ? 0 : fWrapPlugin->RowCount();
  return fLines->Count();
}

TDisplayPoint TCustomSxEdit::PixelsToRowColumn(int aX, int aY) const {
  return {std::max(1, fLeftColumn + (aX - fGutterWidth - 2) / fCharWidth), std::max(1, fTopRow + aY / fRowHeight)};
}

TDisplayPoint TCustomSxEdit::PixelsToNearestRowColumn(int aX, int aY) const {
  if (aY >= fRowsInWindow * fRowHeight) aY = std::max(fRowsInWindow * fRowHeight - 1, 0);
  const double f = static_cast<double>(aX - fGutterWidth - 2) / fCharWidth;
  const int col = static_cast<int>(std::nearbyint(f));  // halves to even
  return {std::max(1, fLeftColumn + col), std::max(1, fTopRow + aY / fRowHeight)};
}

TPoint TCustomSxEdit::RowColumnToPixels(const TDisplayPoint& RowCol) const {
  return TPoint{(RowCol.Column - 1) * fCharWidth + fTextOffset, (RowCol.Row - fTopRow) * fRowHeight};
}

TDisplayPoint TCustomSxEdit::BufferToDisplayPos(const TBufferCoord& p) const {
  TDisplayPoint r{LineColumn(p), p.Line};
  if (fWrapPlugin) r = fWrapPlugin->BufferToDisplayPos(BufferCoord(r.Column, r.Row));
  return r;
}

int TCustomSxEdit::LineColumn(const TBufferCoord& p) const {
  return p.Line >= 1 && p.Line <= fLines->Count() ? fLines->CharToColumn(p.Line - 1, p.Char) : p.Char;
}

int TCustomSxEdit::CharAtColumn(int Line, int Column, bool PastWide) const {
  if (Line < 1 || Line > fLines->Count()) return Column;
  const int l = Line - 1;
  const int c = fLines->ColumnToChar(l, Column);
  // A column inside a wide character is the position after it (the caret never stops inside
  // one); a column inside a tab is the tab's.
  if (PastWide && !fLines->IsPlainLine(l) && c <= fLines->CharCount(l) && Column > fLines->CharToColumn(l, c) &&
      fLines->LineRef(l)[fLines->CharOffset(l, c)] != '\t')
    return fLines->ClusterEnd(l, c);
  return c;
}

TBufferCoord TCustomSxEdit::DisplayToBufferPos(const TDisplayPoint& p) const { return DisplayToBufferPos(p, true); }

int TCustomSxEdit::ScrollWidthColumns() const { return std::max(fMaxScrollWidth, fLines->LengthOfLongestLine()); }

int TCustomSxEdit::LastCharAtColumn(int Line, int Column) const {
  const bool exists = Line >= 1 && Line <= fLines->Count();
  const int chars = exists ? fLines->CharCount(Line - 1) : 0, cells = exists ? fLines->ExpandedLength(Line - 1) : 0;
  return chars + 1 + std::max(Column - 1 - cells, 0);
}

int TCustomSxEdit::TypedBlanksReach(int Line) const {
  return Line == fTypedBlanksEnd.Line && fLines->TextSerial() == fTypedBlanksSerial ? fTypedBlanksEnd.Char : 0;
}

void TCustomSxEdit::KeepTypedBlanksReach(const TBufferCoord& Caret) {
  // With word wrap any caret past the line's end is kept: releasing the paint lock would take
  // one past the window's edge back to it.
  if (fWrapPlugin ? Caret.Char <= LineLength(Caret.Line) + 1
                  : Caret.Char <= LastCharAtColumn(Caret.Line, ScrollWidthColumns() + 1))
    return;
  fTypedBlanksEnd = Caret;
  fTypedBlanksSerial = fLines->TextSerial();
}

TBufferCoord TCustomSxEdit::DisplayToBufferPos(const TDisplayPoint& p, bool PastWide) const {
  TBufferCoord r{p.Column, p.Row};
  if (fWrapPlugin) r = fWrapPlugin->DisplayToBufferPos(p);
  r.Char = CharAtColumn(r.Line, r.Char, PastWide);
  return r;
}

int TCustomSxEdit::LineToRow(int aLine) const {
  if (!fWrapPlugin) return aLine;
  return BufferToDisplayPos(BufferCoord(1, aLine)).Row;
}

int TCustomSxEdit::RowToLine(int aRow) {
  if (!fWrapPlugin) return aRow;
  // Only the line: its character is not looked up (a walk through a long line's index).
  return fWrapPlugin->DisplayToBufferPos(DisplayCoord(1, aRow)).Line;
}

TDisplayPoint TCustomSxEdit::CaretDisplayPos() {
  TDisplayPoint p = BufferToDisplayPos(fCaretPos);
  if (fWrapPlugin && fCaretAtRowEnd) {
    if (p.Column == 1 && p.Row > 1) {
      p.Row -= 1;
      p.Column = fWrapPlugin->GetRowLength(p.Row) + 1;
    } else {
      fCaretAtRowEnd = false;
    }
  }
  return p;
}

bool TCustomSxEdit::CaretInView() {
  const TDisplayPoint p = CaretDisplayPos();
  return p.Column >= fLeftColumn && p.Column <= fLeftColumn + fColumnsInWindow && p.Row >= fTopRow &&
         p.Row <= fTopRow + fRowsInWindow;
}

// ---- caret --------------------------------------------------------------------------------

void TCustomSxEdit::SetCaretPosEx(bool EnsureVisible, TBufferCoord Value) {
  fCaretAtRowEnd = false;
  const bool hasWindow = HandleAllocated();
  if (hasWindow) FirePaintTransient(ttBefore);
  int limit = INT32_MAX;
  Value.Line = std::min(Value.Line, fLines->Count());
  if (Value.Line < 1) {
    Value.Line = 1;
    if (!HasOption(eoScrollPastEol)) limit = 1;
  } else if (!HasOption(eoScrollPastEol)) {
    limit = LineLength(Value.Line) + 1;
  }
  if (HasOption(eoScrollPastEol) && !fWrapPlugin)
    limit = std::max(LastCharAtColumn(Value.Line, ScrollWidthColumns() + 1), TypedBlanksReach(Value.Line));
  if (Value.Char > limit && !(HasOption(eoScrollPastEol) && HasOption(eoAutoSizeMaxScrollWidth))) Value.Char = limit;
  if (Value.Char < 1) Value.Char = 1;
  // Never inside a cluster: at its start. An edit under way places the caret where its text
  // went (the rest of the edit works from there) and settles it on a cluster when it ends.
  if (Value.Line <= fLines->Count() && !EditUnderWay()) {
    if (Value.Char > 1 && !AtFoundClusterStart(Value)) Value.Char = fLines->ClusterStart(Value.Line - 1, Value.Char);
    // A word walk from the caret then starts at a cluster's start without looking it up again
    // (within the line: a selection's end put past it goes back to its end).
    if (Value.Char <= fLines->CharCount(Value.Line - 1) + 1) fFoundClusterStart = {Value, fLines->TextSerial()};
  }
  if (Value == fCaretPos) {
    UpdateLastCaretColumn();
  } else {
    IncPaintLock();
    try {
      if (Value.Char != fCaretPos.Char) {
        fCaretPos.Char = Value.Char;
        StatusChanged(scCaretX);
      }
      if (Value.Line != fCaretPos.Line) {
        if (fActiveLineColor != clNone) {
          InvalidateLine(Value.Line);
          InvalidateLine(fCaretPos.Line);
        }
        fCaretPos.Line = Value.Line;
        StatusChanged(scCaretY);
      }
      UpdateLastCaretColumn();
      if (EnsureVisible) EnsureCaretVisible();
      fStateFlags |= stCaretPending | stScrollBarsPending;
    } catch (...) {
      DecPaintLock();
      throw;
    }
    DecPaintLock();
  }
  if (hasWindow) FirePaintTransient(ttAfter);
}

void TCustomSxEdit::PlaceCaret(const TBufferCoord& Value) {
  IncPaintLock();
  try {
    StatusChanged(scSelection);
    SetCaretPosEx(true, Value);
    if (HasSelection()) InvalidateSelection();
    fSelBegin = fCaretPos;
    fSelEnd = fCaretPos;
  } catch (...) {
    DecPaintLock();
    throw;
  }
  DecPaintLock();
}

void TCustomSxEdit::PlaceCaretAndSelection(const TBufferCoord& Caret, const TBufferCoord& Begin,
                                           const TBufferCoord& End) {
  const TSxSelectionMode mode = fActiveSelMode;
  IncPaintLock();
  try {
    SetCaretPosInternal(Caret);
    SetSelBegin(Begin);
    SetSelEnd(End);
  } catch (...) {
    fActiveSelMode = mode;
    DecPaintLock();
    throw;
  }
  fActiveSelMode = mode;
  DecPaintLock();
}

void TCustomSxEdit::SetCaretDisplayPos(const TDisplayPoint& aPos) {
  IncPaintLock();
  try {
    SetCaretPosInternal(DisplayToBufferPos(aPos));
    fCaretAtRowEnd = fWrapPlugin && aPos.Row <= fWrapPlugin->RowCount() &&
                     aPos.Column > fWrapPlugin->GetRowLength(aPos.Row) && CaretDisplayPos().Row != aPos.Row;
  } catch (...) {
    DecPaintLock();
    throw;
  }
  DecPaintLock();
  UpdateLastCaretColumn();
}

void TCustomSxEdit::UpdateLastCaretColumn() {
  fMbcsStepAside = false;
  fLastCaretColumn = CaretDisplayColumn();
}

int TCustomSxEdit::CaretCharCells() {
  const int l = fCaretPos.Line - 1;
  if (l < 0 || l >= fLines->Count() || fLines->IsPlainLine(l) || fCaretPos.Char > fLines->CharCount(l) ||
      fLines->LineRef(l)[fLines->CharOffset(l, fCaretPos.Char)] == '\t')
    return 1;
  const int from = fLines->CharToColumn(l, fCaretPos.Char);
  return std::max(1, fLines->CharToColumn(l, fLines->ClusterEnd(l, fCaretPos.Char)) - from);
}

void TCustomSxEdit::InitializeCaret() {
  if (!HandleAllocated()) return;
  const TSxEditCaretType ct = fInsertMode ? fInsertCaret : fOverwriteCaret;
  // A caret as wide as a character covers a wide one whole.
  fCaretCells = ct == ctVerticalLine ? 1 : CaretCharCells();
  int cw, ch;
  switch (ct) {
    case ctHorizontalLine:
      cw = fCharWidth * fCaretCells;
      ch = 2;
      fCaretOffset = TPoint{0, fRowHeight - 2};
      break;
    case ctHalfBlock:
      cw = fCharWidth * fCaretCells;
      ch = (fRowHeight - 2) / 2;
      fCaretOffset = TPoint{0, ch};
      break;
    case ctBlock:
      cw = fCharWidth * fCaretCells;
      ch = fRowHeight - 2;
      fCaretOffset = TPoint{0, 0};
      break;
    default:
      cw = 2;
      ch = fRowHeight - 2;
      fCaretOffset = TPoint{-1, 0};
      break;
  }
  fStateFlags &= ~stCaretShown;
  if (Focusing()) {
    CreateCaret(Handle(), HBITMAP(), cw, ch);
    UpdateCaret();
  }
}

void TCustomSxEdit::UpdateCaret() {
  if (fPaintLock > 0 || !HandleAllocated() || !Focusing()) {
    fStateFlags |= stCaretPending;
    return;
  }
  fStateFlags &= ~stCaretPending;
  if ((fInsertMode ? fInsertCaret : fOverwriteCaret) != ctVerticalLine && CaretCharCells() != fCaretCells) {
    InitializeCaret();  // made again as wide as the character it now stands on
    return;
  }
  TDisplayPoint p = CaretDisplayPos();
  if (fWrapPlugin && p.Column > fColumnsInWindow + 1) p.Column = fColumnsInWindow + 1;
  TPoint xy = RowColumnToPixels(p);
  xy.x += fCaretOffset.x;
  xy.y += fCaretOffset.y + 1;
  SetCaretPos(xy.x, xy.y);
  const TRect cr = ClientRect();
  if (xy.x >= cr.left + fGutterWidth && xy.x < cr.right && xy.y >= cr.top && xy.y < cr.bottom)
    ShowCaretIfHidden();
  else
    HideCaretIfShown();
}

void TCustomSxEdit::ShowCaretIfHidden() {
  if (HasOption(eoNoCaret) || (fStateFlags & stCaretShown)) return;
  if (ShowCaret(Handle())) fStateFlags |= stCaretShown;
}

void TCustomSxEdit::HideCaretIfShown() {
  if ((fStateFlags & stCaretShown) && HideCaret(Handle())) fStateFlags &= ~stCaretShown;
}

// ---- scrolling ----------------------------------------------------------------------------

void TCustomSxEdit::SetTopRow(int Value) {
  // A window reaching provisional rows, or the end, needs them laid for good.
  if (fWrapPlugin) fWrapPlugin->FinishRows(Value > INT32_MAX - fRowsInWindow ? INT32_MAX : Value + fRowsInWindow);
  const int count = DisplayRowCount();
  const int largest = HasOption(eoScrollPastEof) ? count : count - fRowsInWindow + 1;
  Value = std::max(1, std::min(Value, largest));
  if (Value == fTopRow) return;
  const int delta = fTopRow - Value;
  fTopRow = Value;
  if (HandleAllocated()) {
    // One scroll of the picture per paint lock: a long replay (undo of a block of many lines)
    // would otherwise move the whole picture once per line.
    if (std::abs(delta) < fRowsInWindow && !(fPaintLock > 0 && fScrollsInLock++ > 0))
      ScrollWindowEx(Handle(), 0, fRowHeight * delta, nullptr, nullptr, HRGN(), nullptr, SW_INVALIDATE);
    else
      Invalidate();
  }
  UpdateScrollBars();
  StatusChanged(scTopLine);
}

void TCustomSxEdit::SetLeftColumn(int Value) {
  int largest;
  if (!HasOption(eoScrollPastEol))
    largest = std::max(fLines->LengthOfLongestLine() - fColumnsInWindow + 1, 1);
  else if (HasOption(eoAutoSizeMaxScrollWidth))
    largest = 2147483647 - fColumnsInWindow;
  else
    largest = std::max(fMaxScrollWidth, fLines->LengthOfLongestLine() + 1) - fColumnsInWindow + 1;
  if (fWrapPlugin) Value = 1;
  Value = std::max(1, std::min(Value, largest));
  if (Value == fLeftColumn) return;
  const int delta = fLeftColumn - Value;
  const int oldEdgeX = fTextOffset + fRightEdge * fCharWidth;
  fLeftColumn = Value;
  fTextOffset = fGutterWidth + 2 - (fLeftColumn - 1) * fCharWidth;
  // Rectangles put off while the lines change are where the text stood: a part of a row becomes
  // the row.
  for (int i = 0; i < fPendingInvalid.Count; ++i) {
    LONG& left = fPendingInvalid.Rects[static_cast<std::size_t>(i)].left;
    left = std::min(left, static_cast<LONG>(fGutterWidth));
  }
  if (HandleAllocated()) {
    RECT r{fGutterWidth + 2, 0, ClientWidth(), ClientHeight()};
    if (std::abs(delta) < fColumnsInWindow && !(fPaintLock > 0 && fScrollsInLock++ > 0)) {
      ScrollWindowEx(Handle(), delta * fCharWidth, 0, &r, &r, HRGN(), nullptr, SW_INVALIDATE);
    } else {
      // A jump repaints the text: a later scroll in the same lock has no picture to move.
      if (fPaintLock > 0) ++fScrollsInLock;
      // Below the last line only the background and the right edge show: a jump repaints the
      // lines, and there only the edge where it was and where it is now (unless a paint handler
      // may draw there too).
      const LONG textBottom = static_cast<LONG>(DisplayRowCount() - fTopRow + 1) * fRowHeight;
      if (!OnPaint && textBottom >= 0 && textBottom < r.bottom) {
        InvalidateRect(RECT{r.left, r.top, r.right, textBottom}, false);
        if (fRightEdge > 0)
          for (const int x : {oldEdgeX, fTextOffset + fRightEdge * fCharWidth})
            if (x >= r.left && x < r.right) InvalidateRect(RECT{x, textBottom, x + 1, r.bottom}, false);
      } else {
        InvalidateRect(r, false);
      }
    }
  }
  if (HasOption(eoScrollPastEol) && HasOption(eoAutoSizeMaxScrollWidth) &&
      fLeftColumn + fColumnsInWindow > fMaxScrollWidth)
    SetMaxScrollWidth(fLeftColumn + fColumnsInWindow);
  else
    UpdateScrollBars();
  StatusChanged(scLeftChar);
}

void TCustomSxEdit::EnsureCaretVisibleEx(bool ForceToMiddle) {
  IncPaintLock();
  try {
    const TDisplayPoint p = CaretDisplayPos();
    if (p.Column < fLeftColumn)
      SetLeftColumn(p.Column);
    else if (fColumnsInWindow > 0 && p.Column >= fLeftColumn + fColumnsInWindow)
      SetLeftColumn(p.Column - fColumnsInWindow + 1);
    else
      SetLeftColumn(fLeftColumn);
    if (ForceToMiddle) {
      if (p.Row < fTopRow - 1) {
        SetTopRow(p.Row - fRowsInWindow / 2 < 0 ? 1 : p.Row - fRowsInWindow / 2 + 1);
      } else if (p.Row > fTopRow + fRowsInWindow - 2) {
        SetTopRow(p.Row - (fRowsInWindow - 1) + fRowsInWindow / 2);
      }
    } else {
      if (p.Row < fTopRow)
        SetTopRow(p.Row);
      else if (p.Row > fTopRow + std::max(1, fRowsInWindow) - 1)
        SetTopRow(p.Row - (fRowsInWindow - 1));
      else
        SetTopRow(fTopRow);
    }
  } catch (...) {
    DecPaintLock();
    throw;
  }
  DecPaintLock();
}

void TCustomSxEdit::SetWordWrap(bool Value) {
  if (Value == WordWrap()) return;
  Invalidate();
  const bool inView = CaretInView();
  const int topLine = RowToLine(fTopRow);
  if (Value) {
    fWrapPlugin = std::make_unique<TSxWordWrapPlugin>(this);
    SetLeftColumn(1);
  } else {
    fWrapPlugin.reset();
  }
  SetTopRow(LineToRow(topLine));
  UpdateScrollBars();
  if (HasOption(eoScrollPastEol)) {
    SetCaretPosInternal(fCaretPos);
    const TBufferCoord b = BlockFirst(), e = BlockLast();
    SetSelBegin(b);
    SetSelEnd(e);
  }
  if (inView) EnsureCaretVisible();
}

void TCustomSxEdit::UpdateScrollBars() {
  if (!HandleAllocated() || fPaintLock > 0) {
    fStateFlags |= stScrollBarsPending;
    return;
  }
  fStateFlags &= ~stScrollBarsPending;
  HWND h = Handle();
  auto hide = [&](int bar) {
    if (fBarShown[bar] != 0) ShowScrollBar(h, bar, FALSE);
    fBarShown[bar] = 0;
  };
  if (fScrollBars == ssNone) {
    hide(SB_HORZ);
    hide(SB_VERT);
    return;
  }
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  if (!HasOption(eoHideShowScrollbars)) si.fMask |= SIF_DISABLENOSCROLL;
  auto apply = [&](int bar, int m, int page, int pos) {
    bool unscaled = m <= 32767;
    if (unscaled) {
      si.nMin = 1;
      si.nMax = m;
      si.nPage = static_cast<UINT>(std::max(page, 0));
      si.nPos = pos;
    } else {
      si.nMin = 0;
      si.nMax = 32767;
      si.nPage = static_cast<UINT>(std::max(MulDiv(page, 32767, m), 0));
      si.nPos = MulDiv(pos, 32767, m);
    }
    const bool show = !(HasOption(eoHideShowScrollbars) && unscaled && page >= si.nMax);
    // Showing or hiding a bar changes the client area and repaints it all: only on a change.
    if (fBarShown[bar] != static_cast<int>(show)) {
      ShowScrollBar(h, bar, show ? TRUE : FALSE);
      fBarShown[bar] = show ? 1 : 0;
    }
    SetScrollInfo(h, bar, &si, TRUE);
    if (HasOption(eoDisableScrollArrows) || page >= m) {
      const bool atStart = pos <= 1,
                 atEnd = bar == SB_HORZ ? pos + page - 1 >= m : pos > 1 && DisplayRowCount() - pos - page == -1;
      if (pos > 1 || pos + page - 1 < m) {
        EnableScrollBar(h, static_cast<UINT>(bar), ESB_ENABLE_BOTH);
        if (atStart)
          EnableScrollBar(h, static_cast<UINT>(bar), ESB_DISABLE_LTUP);
        else if (atEnd)
          EnableScrollBar(h, static_cast<UINT>(bar), ESB_DISABLE_RTDN);
      } else {
        EnableScrollBar(h, static_cast<UINT>(bar), ESB_DISABLE_BOTH);
      }
    } else {
      EnableScrollBar(h, static_cast<UINT>(bar), ESB_ENABLE_BOTH);
    }
  };
  if ((fScrollBars == ssHorizontal || fScrollBars == ssBoth) && !fWrapPlugin) {
    const int m = HasOption(eoScrollPastEol) ? std::max(fMaxScrollWidth, fLines->LengthOfLongestLine() + 1)
                                             : std::max(fLines->LengthOfLongestLine(), 1);
    apply(SB_HORZ, m, fColumnsInWindow, fLeftColumn);
  } else {
    hide(SB_HORZ);
  }
  if (fScrollBars == ssVertical || fScrollBars == ssBoth) {
    int m = DisplayRowCount();
    if (HasOption(eoScrollPastEof)) m += fRowsInWindow - 1;
    apply(SB_VERT, std::max(m, 1), fRowsInWindow, fTopRow);
  } else {
    hide(SB_VERT);
  }
}

void TCustomSxEdit::HandleHScroll(WPARAM wParam) {
  const int code = LOWORD(static_cast<std::uintptr_t>(wParam));
  const int page = HasOption(eoScrollByOneLess) ? fColumnsInWindow - 1 : fColumnsInWindow;
  const int extent = HasOption(eoScrollPastEol) ? std::max(fMaxScrollWidth, fLines->LengthOfLongestLine() + 1)
                                                : std::max(fLines->LengthOfLongestLine(), 1);
  switch (code) {
    case SB_LINELEFT: SetLeftColumn(fLeftColumn - 1); break;
    case SB_LINERIGHT: SetLeftColumn(fLeftColumn + 1); break;
    case SB_PAGELEFT: SetLeftColumn(fLeftColumn - page); break;
    case SB_PAGERIGHT: SetLeftColumn(fLeftColumn + page); break;
    case SB_LEFT: SetLeftColumn(1); break;
    case SB_RIGHT:
      SetLeftColumn(HasOption(eoScrollPastEol) ? fMaxScrollWidth - fColumnsInWindow + 1
                                               : fLines->LengthOfLongestLine());
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      fThumbTracking = true;
      int pos = HIWORD(static_cast<std::uintptr_t>(wParam));
      if (extent >= 32768) pos = static_cast<int>(static_cast<long long>(pos) * extent / 32767);
      SetLeftColumn(pos);
      break;
    }
    case SB_ENDSCROLL: fThumbTracking = false; break;
    default: break;
  }
  if (OnScroll) OnScroll(this, SB_HORZ);
}

void TCustomSxEdit::HandleVScroll(WPARAM wParam) {
  const int code = LOWORD(static_cast<std::uintptr_t>(wParam));
  const int page = HasOption(eoScrollByOneLess) ? fRowsInWindow - 1 : fRowsInWindow;
  // The bar's positions are in rows of the whole text.
  if (fWrapPlugin) fWrapPlugin->FinishRows(INT32_MAX);
  switch (code) {
    case SB_LINEUP: SetTopRow(fTopRow - 1); break;
    case SB_LINEDOWN: SetTopRow(fTopRow + 1); break;
    case SB_PAGEUP: SetTopRow(fTopRow - page); break;
    case SB_PAGEDOWN: SetTopRow(fTopRow + page); break;
    case SB_TOP: SetTopRow(1); break;
    case SB_BOTTOM: SetTopRow(DisplayRowCount()); break;
    case SB_ENDSCROLL:
      fThumbTracking = false;
      if (HasOption(eoShowScrollHint) && fScrollHintShown) {
        ScrollHintWindow()->ReleaseHandle();
        fScrollHintShown = false;
      }
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: {
      fThumbTracking = true;
      const int count = DisplayRowCount();
      int pos = HIWORD(static_cast<std::uintptr_t>(wParam));
      if (count >= 32768) pos = static_cast<int>(static_cast<long long>(count + fRowsInWindow - 1) * pos / 32767);
      SetTopRow(pos);
      if (HasOption(eoShowScrollHint)) ShowScrollHint();
      break;
    }
    default: break;
  }
  Update();
  if (OnScroll) OnScroll(this, SB_VERT);
}

void TCustomSxEdit::ShowScrollHint() {
  THintWindow* hint = ScrollHintWindow();
  hint->SetColor(ScrollHintColor);
  String text;
  if (ScrollHintFormat == shfTopToBottom)
    text = std::to_string(RowToLine(fTopRow)) + " - " +
           std::to_string(RowToLine(fTopRow + std::min(fRowsInWindow, DisplayRowCount() - fTopRow)));
  else
    text = "Top Line: " + std::to_string(RowToLine(fTopRow));
  TRect r = hint->CalcHintRect(200, text);
  const int w = r.right - r.left, h = r.bottom - r.top;
  int y = 10;
  if (HasOption(eoScrollHintFollows)) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(Handle(), SB_VERT, &si);
    const int b = GetSystemMetrics(SM_CYVSCROLL);
    y = b +
        static_cast<int>(
            std::lround(static_cast<double>(ClientHeight() - 2 * b) * si.nTrackPos / std::max(si.nMax, 1))) +
        h / 2;
  }
  const TPoint p = ClientToScreen(TPoint{ClientWidth() - w - 4, y});
  hint->ActivateHint(Bounds(p.x, p.y, w, h), text);
  hint->Update();
  fScrollHintShown = true;
}

bool TCustomSxEdit::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  if (Designing()) return false;
  int step;
  if (Shift.Contains(ssCtrl) && HasOption(eoHalfPageScroll)) {
    step = fRowsInWindow >> 1;
  } else {
    UINT lines = 3;
    SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    step = static_cast<int>(lines);
    if (lines == 0xFFFFFFFFu) step = -1;
  }
  fWheelRemainder += WheelDelta;
  const int clicks = fWheelRemainder / 120;
  fWheelRemainder %= 120;
  if (step == -1 || step > fRowsInWindow) step = fRowsInWindow;
  SetTopRow(fTopRow - clicks * step);
  Update();
  if (OnScroll) OnScroll(this, SB_VERT);
  return true;
}

// ---- invalidation -------------------------------------------------------------------------

void TCustomSxEdit::InvalidateRect(const RECT& aRect, bool aErase) {
  if (HandleAllocated()) ::InvalidateRect(Handle(), &aRect, aErase ? TRUE : FALSE);
}

namespace {
long long Area(const RECT& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); }
RECT Bounds(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}
}  // namespace

void TSxPendingRects::Add(const RECT& R) {
  if (R.right <= R.left || R.bottom <= R.top) return;
  int best = -1;
  long long growth = 0;
  for (int i = 0; i < Count; ++i) {
    RECT& r = Rects[static_cast<std::size_t>(i)];
    const long long g = Area(Bounds(r, R)) - Area(r);
    if (g <= Area(R)) {
      r = Bounds(r, R);
      return;
    }
    if (best < 0 || g < growth) {
      best = i;
      growth = g;
    }
  }
  if (Count < static_cast<int>(Rects.size())) {
    Rects[static_cast<std::size_t>(Count++)] = R;
  } else {
    RECT& r = Rects[static_cast<std::size_t>(best)];
    r = Bounds(r, R);
  }
}

void TCustomSxEdit::InvalidateOrDefer(const RECT& R) {
  if (fStateFlags & stLinesChanging)
    fPendingInvalid.Add(R);
  else
    InvalidateRect(R, false);
}

void TCustomSxEdit::InvalidateLines(int FirstLine, int LastLine) {
  if (!Visible() || !HandleAllocated()) return;
  if (FirstLine == -1 && LastLine == -1) {
    const RECT r{fGutterWidth, 0, ClientWidth(), ClientHeight()};
    InvalidateOrDefer(r);
    return;
  }
  FirstLine = std::max(FirstLine, 1);
  LastLine = std::max(LastLine, 1);
  if (LastLine < FirstLine) std::swap(FirstLine, LastLine);
  int a = FirstLine, b = LastLine;
  if (b >= fLines->Count()) {
    b = fTopRow + fRowsInWindow;
    if (fWrapPlugin) a = LineToRow(a);
  } else if (fWrapPlugin) {
    a = LineToRow(a);
    b = LineToRow(b + 1) - 1;
  }
  InvalidateRows(a, b);
}

void TCustomSxEdit::InvalidateRows(int FirstRow, int LastRow) {
  if (!Visible() || !HandleAllocated()) return;
  const int a = std::max(FirstRow, fTopRow), b = std::min(LastRow, fTopRow + fRowsInWindow);
  if (b < a) return;
  const RECT r{fGutterWidth, (a - fTopRow) * fRowHeight, ClientWidth(), (b - fTopRow + 1) * fRowHeight};
  InvalidateOrDefer(r);
}

bool TCustomSxEdit::InvalidateEditedRows(int Index, int RowsAdded) {
  int first = 0, last = 0;
  if (!fWrapPlugin || !fWrapPlugin->LastChangedRows(first, last)) return false;
  if (fHighlighter) {
    // Colours change only where the long line's rescan found them changed.
    const TLongLineScan& ls = fLongScan;
    if (ls.Line != Index || ls.ChangedSerial != fLines->TextSerial()) return false;
    // The row of the cell at the 0-based column.
    auto rowOf = [&](int col) { return fWrapPlugin->BufferToDisplayPos(BufferCoord(col + 1, Index + 1)).Row; };
    first = std::min(first, rowOf(fLines->CharToColumn(Index, ls.ChangedFrom + 1) - 1));
    // The last row whose colours may have changed.
    auto coloursEnd = [&] {
      if (ls.ChangedTo == INT32_MAX) return INT32_MAX;
      if (ls.ChangedTo <= ls.ChangedFrom) return last;
      // A change reaching below the window is not looked up there: those rows may be provisional.
      const int col = fLines->CharToColumn(Index, ls.ChangedTo + 1) - 2;
      const TBufferCoord below = fWrapPlugin->DisplayToBufferPos(DisplayCoord(1, fTopRow + fRowsInWindow + 1));
      return below.Line == Index + 1 && col + 1 >= below.Char ? INT32_MAX : rowOf(col);
    };
    int end = coloursEnd();
    // Looked for only when the rows laid again do not take in the colours' change, or the
    // window's last row, already.
    if (end > last && last < fTopRow + fRowsInWindow && fNarrowable) {
      NarrowInsertedColours();
      end = coloursEnd();
    }
    last = std::max(last, end);
  }
  // Rows added or removed move every row below.
  InvalidateRows(first, RowsAdded != 0 ? INT32_MAX : last);
  return true;
}

bool TCustomSxEdit::InvalidateEditedColumns(int Index) {
  const TSxInLineEdit& e = fLines->LastLineEdit();
  const std::uint64_t serial = fLines->TextSerial();
  if (fWrapPlugin || OnSpecialLineColors || e.Line != Index || e.Serial != serial || e.Joined != 0) return false;
  int from = e.Char;  // 0-based
  if (fHighlighter) {
    // Colours change only where the long line's rescan found them changed.
    const TLongLineScan& ls = fLongScan;
    if (ls.Line != Index || ls.ChangedSerial != serial || ls.ChangedFrom < 0) return false;
    from = std::min(from, ls.ChangedFrom);
  }
  if (!Visible() || !HandleAllocated()) return true;
  const int line = Index + 1;
  if (line < fTopRow || line > fTopRow + fRowsInWindow) return true;
  // The cluster before the change may have taken characters of it (a mark), and the syllable that
  // cluster ends, or one the change ended, may take another shape: from that syllable's start.
  // The clusters before that syllable, and their joins, are the same in the old text. A syllable
  // that starts left of the window repaints the row whole: the walk goes no further back.
  int start = from > 0 ? fLines->ClusterStart(Index, from) : 1;  // 1-based
  const String& text = fLines->LineRef(Index);
  std::u32string before;
  while (start > 1 && fLines->CharToColumn(Index, start) > fLeftColumn) {
    const int prev = fLines->ClusterStart(Index, start - 1);
    std::size_t p = fLines->CharOffset(Index, prev);
    const std::size_t end = fLines->CharOffset(Index, start);
    before.clear();
    while (p < end) before += Utf8Decode(text, p);
    if (!JoinsSyllable(before, Utf8Decode(text, p))) break;
    start = prev;
  }
  const int x = fGutterWidth + 2 + (fLines->CharToColumn(Index, start) - fLeftColumn) * fCharWidth;
  if (x >= ClientWidth()) return true;
  const RECT r{std::max(x, fGutterWidth), (line - fTopRow) * fRowHeight, ClientWidth(),
               (line - fTopRow + 1) * fRowHeight};
  InvalidateOrDefer(r);
  return true;
}

void TCustomSxEdit::WrapRowsDeferred() {
  if (HandleAllocated()) SetTimer(Handle(), sxedit::kFinishRowsTimer, 0);
}

void TCustomSxEdit::WrapRowsRelaid(int FirstRow, int LastRow, int RowsAdded) {
  if (RowsAdded == 0) {
    InvalidateRows(FirstRow, LastRow);
    return;
  }
  // Rows added or removed move every row below, and their line numbers.
  InvalidateRows(FirstRow, INT32_MAX);
  InvalidateGutterRows(LastRow + 1 - std::max(RowsAdded, 0), INT32_MAX);
  UpdateScrollBars();
}

void TCustomSxEdit::InvalidateLine(int Line) {
  if (!HandleAllocated() || Line < 1 || Line > fLines->Count() || !Visible()) return;
  if (fWrapPlugin) {
    InvalidateLines(Line, Line);
    return;
  }
  if (Line < fTopRow || Line > fTopRow + fRowsInWindow) return;
  const RECT r{fGutterWidth, (Line - fTopRow) * fRowHeight, ClientWidth(), (Line - fTopRow + 1) * fRowHeight};
  InvalidateOrDefer(r);
}

void TCustomSxEdit::InvalidateGutterLines(int FirstLine, int LastLine) {
  if (!Visible() || !HandleAllocated()) return;
  RECT r;
  if (FirstLine == -1 && LastLine == -1) {
    r = RECT{0, 0, fGutterWidth, ClientHeight()};
  } else {
    FirstLine = std::max(FirstLine, 1);
    LastLine = std::max(LastLine, 1);
    if (LastLine < FirstLine) std::swap(FirstLine, LastLine);
    int a = FirstLine, b = LastLine;
    if (fWrapPlugin) {
      a = LineToRow(a);
      b = b > fLines->Count() ? fTopRow + fRowsInWindow : LineToRow(b);
    }
    InvalidateGutterRows(a, b);
    return;
  }
  InvalidateOrDefer(r);
}

void TCustomSxEdit::InvalidateGutterRows(int FirstRow, int LastRow) {
  if (!Visible() || !HandleAllocated()) return;
  const int a = std::max(FirstRow, fTopRow), b = std::min(LastRow, fTopRow + fRowsInWindow);
  if (b < a) return;
  InvalidateOrDefer(RECT{0, (a - fTopRow) * fRowHeight, fGutterWidth, (b - fTopRow + 1) * fRowHeight});
}

void TCustomSxEdit::InvalidateSelection() { InvalidateLines(BlockFirst().Line, BlockLast().Line); }

// ---- painting -----------------------------------------------------------------------------

void TCustomSxEdit::FirePaint() {
  if (!OnPaint) return;
  Canvas()->Font()->Assign(Font());
  Canvas()->Brush()->SetColor(Color());
  OnPaint(this, Canvas());
}

void TCustomSxEdit::FirePaintTransientEx(TSxTransientType TransientType, bool Lock) {
  const bool fire = fTransientLock == 0 || (Lock && TransientType == ttAfter && fTransientLock == 1);
  if (Lock) {
    if (TransientType == ttBefore)
      ++fTransientLock;
    else if (fTransientLock > 0)
      --fTransientLock;
  }
  if (!fire || !OnPaintTransient || !HandleAllocated()) return;
  Canvas()->Font()->Assign(Font());
  Canvas()->Brush()->SetColor(Color());
  HideCaretIfShown();
  OnPaintTransient(this, Canvas(), TransientType);
  ShowCaretIfHidden();
}

bool TCustomSxEdit::FireSpecialLineColors(int Line, TColor& Foreground, TColor& Background) {
  bool special = false;
  if (OnSpecialLineColors) OnSpecialLineColors(this, Line, special, Foreground, Background);
  return special;
}

namespace {
// Whether the region's rectangles are painted one by one: when their bounding box is more than
// twice their area. Each pass has its own costs, so a region of many is painted as its box.
bool PaintApart(const std::vector<RECT>& Rects) {
  if (Rects.size() < 2 || Rects.size() > 8) return false;
  long long area = 0;
  RECT box = Rects.front();
  for (const RECT& r : Rects) {
    area += Area(r);
    box = Bounds(box, r);
  }
  return Area(box) > 2 * area;
}
}  // namespace

void TCustomSxEdit::Paint() {
  HideCaretIfShown();
  try {
    // Each rectangle of a region on its own: an edit deep in a wrapped line invalidates its rows
    // and its first row's gutter, and their bounding box would repaint every row in between.
    if (PaintApart(fPaintRects)) {
      HDC dc = Canvas()->Handle();
      for (const RECT& r : fPaintRects) {
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        try {
          PaintClipBox();
        } catch (...) {
          RestoreDC(dc, saved);
          throw;
        }
        RestoreDC(dc, saved);
      }
    } else {
      PaintClipBox();
    }
    PaintImeComposition();
    FirePaint();
    FirePaintTransient(ttAfter);
  } catch (...) {
    UpdateCaret();
    throw;
  }
  UpdateCaret();
}

void TCustomSxEdit::PaintImeComposition() {
  if (fImeComposition.empty()) return;
  // On the grid from the caret on, in the editor's colours, underlined; cut at the window's edge.
  const std::string_view text(fImeComposition);
  std::vector<int> cells;
  for (std::size_t p = 0; p < text.size();) {
    int n;
    cells.push_back(SxCellsAt(text, p, 0, fTabWidth, n));
    p += static_cast<std::size_t>(n);
  }
  int width = 0;
  for (int c : cells) width += c;
  const TPoint at = RowColumnToPixels(CaretDisplayPos());
  const RECT r{std::max(at.x, fGutterWidth + 2), at.y, std::min(at.x + width * fCharWidth, ClientWidth()),
               at.y + fRowHeight};
  if (r.right <= r.left) return;
  HDC dc = Canvas()->Handle();
  fTextDrawer->BeginDrawing(dc);
  fTextDrawer->SetStyle(Font()->Style() + TFontStyles{fsUnderline});
  fTextDrawer->SetForeColor(Font()->Color());
  fTextDrawer->SetBackColor(Color());
  ::SetTextColor(dc, ColorToRGB(Font()->Color()));
  ::SetBkColor(dc, ColorToRGB(Color()));
  fTextDrawer->ExtTextOutCells(at.x, at.y, ETO_OPAQUE | ETO_CLIPPED, &r, text, cells);
  fTextDrawer->EndDrawing();
  Canvas()->Refresh();
}

void TCustomSxEdit::PaintClipBox() {
  RECT clip;
  GetClipBox(Canvas()->Handle(), &clip);
  const int textLeft = fGutterWidth + 2;
  const int firstCol = clip.left > textLeft ? fLeftColumn + (clip.left - textLeft) / fCharWidth : fLeftColumn;
  const int lastCol = fLeftColumn + (clip.right - textLeft + fCharWidth - 1) / fCharWidth;
  const int firstRow = std::max(fTopRow, fTopRow + clip.top / fRowHeight);
  // The painted rows and the one below them (is a painted line's last row the last?) are final.
  if (fWrapPlugin) fWrapPlugin->FinishRows(fTopRow + (clip.bottom + fRowHeight - 1) / fRowHeight + 1);
  // The last row the clip reaches into: the row below a clip that ends on a row's edge is not
  // built (a region of a few rows paints each apart, and a long line's row would be built again).
  const int lastRow =
      MinMax(fTopRow + (std::max(clip.bottom, clip.top + 1) - 1) / fRowHeight, 1, std::max(DisplayRowCount(), 1));
  if (clip.left < fGutterWidth) {
    RECT g = clip;
    g.right = fGutterWidth;
    PaintGutter(g, firstRow, lastRow);
  }
  if (fGutterWidth < clip.right) {
    RECT t = clip;
    t.left = std::max(clip.left, static_cast<LONG>(fGutterWidth));
    PaintTextLines(t, firstRow, lastRow, firstCol, lastCol);
  }
}

void TCustomSxEdit::PaintGutter(const RECT& AClip, int aFirstRow, int aLastRow) {
  TCanvas* c = Canvas();
  HDC dc = c->Handle();
  const int firstLine = RowToLine(aFirstRow), lastLine = RowToLine(aLastRow);
  if (fGutter->Gradient())
    GradientFill(dc, fGutter->GradientStartColor(), fGutter->GradientEndColor(), fGutter->GradientSteps(),
                 RECT{0, 0, fGutterWidth, ClientHeight()}, false);
  c->Brush()->SetColor(fGutter->Color());
  if (fGutter->ShowLineNumbers()) {
    if (fGutter->UseFontStyle())
      fTextDrawer->SetBaseFont(fGutter->Font());
    else
      fTextDrawer->SetStyle({});
    fTextDrawer->BeginDrawing(dc);
    try {
      fTextDrawer->SetForeColor(fGutter->UseFontStyle() ? fGutter->Font()->Color() : Font()->Color());
      fTextDrawer->SetBackColor(fGutter->Color());
      RECT lr{AClip.left, 0, std::max(AClip.right, static_cast<LONG>(fGutterWidth - 2)), 0};
      int prevBottom = (aFirstRow - fTopRow) * fRowHeight;
      for (int line = firstLine; line <= lastLine && line <= std::max(fLines->Count(), 1); ++line) {
        const int row = LineToRow(line);
        const int top = (row - fTopRow) * fRowHeight;
        if (fWrapPlugin && !fGutter->Gradient() && top > prevBottom) {
          RECT band{AClip.left, prevBottom, AClip.right, top};
          c->FillRect(band);
        }
        lr.top = top;
        lr.bottom = top + fRowHeight;
        prevBottom = lr.bottom;
        String s = fGutter->FormatLineNumber(line);
        if (OnGutterGetText) OnGutterGetText(this, line, s);
        SIZE ext{};
        GetTextExtentPoint32(dc, s, &ext);
        const int x = fGutterWidth - fGutter->RightOffset() - 2 - ext.cx;
        const int y = top + (fRowHeight - ext.cy) / 2;
        if (fGutter->Gradient()) {
          SetBkMode(dc, TRANSPARENT);
          fTextDrawer->ExtTextOut(x, y, ETO_CLIPPED, &lr, s);
          SetBkMode(dc, OPAQUE);
        } else {
          fTextDrawer->ExtTextOut(x, y, ETO_OPAQUE | ETO_CLIPPED, &lr, s);
        }
      }
      if (!fGutter->Gradient() && prevBottom < AClip.bottom) {
        RECT rest{AClip.left, prevBottom, AClip.right, AClip.bottom};
        c->FillRect(rest);
      }
    } catch (...) {
      fTextDrawer->EndDrawing();
      if (fGutter->UseFontStyle()) fTextDrawer->SetBaseFont(Font());
      throw;
    }
    fTextDrawer->EndDrawing();
    if (fGutter->UseFontStyle()) fTextDrawer->SetBaseFont(Font());
  } else if (!fGutter->Gradient()) {
    c->FillRect(AClip);
  }
  if (fWrapPlugin && fWordWrapGlyph->Visible()) {
    for (int row = aFirstRow; row <= aLastRow; ++row)
      if (LineToRow(RowToLine(row)) != row)
        fWordWrapGlyph->Draw(c, fGutterWidth - fGutter->RightOffset() - 2 - fWordWrapGlyph->Width(),
                             (row - fTopRow) * fRowHeight, fRowHeight);
  }
  if (fGutter->BorderStyle() != gbsNone && AClip.right >= fGutterWidth - 2) {
    c->Pen()->SetColor(fGutter->BorderColor());
    c->Pen()->SetWidth(1);
    if (fGutter->BorderStyle() == gbsMiddle) {
      c->MoveTo(fGutterWidth - 2, AClip.top);
      c->LineTo(fGutterWidth - 2, AClip.bottom);
      c->Pen()->SetColor(fGutter->Color());
    }
    c->MoveTo(fGutterWidth - 1, AClip.top);
    c->LineTo(fGutterWidth - 1, AClip.bottom);
  }
  bool marksDrawn = false;
  if (fBookMarkOpt->GlyphsVisible() && fMarks->Count() > 0 && lastLine >= firstLine) {
    marksDrawn = true;
    std::vector<int> offsets(static_cast<std::size_t>(aLastRow - aFirstRow + 1), 0);
    auto drawMark = [&](TSxEditMark* m, int& o, int row) {
      const int y = (row - fTopRow) * fRowHeight;
      TCustomImageList* images = fBookMarkOpt->BookmarkImages();
      if (images && !m->InternalImage()) {
        if (m->ImageIndex() >= 0 && m->ImageIndex() < images->Count()) {
          if (m->IsBookmark() == fBookMarkOpt->DrawBookmarksFirst())
            o = 0;
          else if (o == 0)
            o = fBookMarkOpt->Xoffset();
          images->Draw(c, fBookMarkOpt->LeftMargin() + o, y, m->ImageIndex());
          o += fBookMarkOpt->Xoffset();
        }
      } else if (m->ImageIndex() >= 0 && m->ImageIndex() <= 9) {
        if (!fInternalImages) fInternalImages = std::make_unique<TSxInternalImage>("SxEditInternalImages", 10);
        if (o == 0) fInternalImages->Draw(c, m->ImageIndex(), fBookMarkOpt->LeftMargin(), y, fRowHeight);
        o += fBookMarkOpt->Xoffset();
      }
    };
    bool second = false;
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1 && !second) break;
      for (int i = 0; i < fMarks->Count(); ++i) {
        TSxEditMark* m = fMarks->Items(i);
        if (!m->Visible() || m->Line() < firstLine || m->Line() > lastLine) continue;
        const bool first = m->IsBookmark() == fBookMarkOpt->DrawBookmarksFirst();
        if (first != (pass == 0)) {
          second = true;
          continue;
        }
        const int row = LineToRow(m->Line());
        if (row < aFirstRow || row > aLastRow) continue;
        drawMark(m, offsets[static_cast<std::size_t>(row - aFirstRow)], row);
      }
    }
    if (OnGutterPaint)
      for (int line = firstLine; line <= lastLine; ++line) {
        const int row = LineToRow(line);
        const int o = row >= aFirstRow && row <= aLastRow ? offsets[static_cast<std::size_t>(row - aFirstRow)] : 0;
        OnGutterPaint(this, line, o, (row - fTopRow) * fRowHeight);
      }
  }
  if (!marksDrawn && OnGutterPaint)
    for (int line = firstLine; line <= lastLine; ++line)
      OnGutterPaint(this, line, 0, (LineToRow(line) - fTopRow) * fRowHeight);
}

// One call of PaintTextLines: what it paints, the selection, and its steps per line and row.
struct TCustomSxEdit::TTextPaint {
  // One cell of a painted row; the characters of no cells drawn with its character stay in the
  // line's cell (Cell), which a row's cells are not copied with.
  struct CellLook {
    char32_t ch = ' ';
    TFontStyles style;
    TColor fg = clNone, bg = clNone;
    bool blank = true;
    bool sel = false;
    bool tabMark = false;  // the middle of a tab's span, with special characters shown
    bool fill = false;     // past the row's text: filled, not drawn as text
    bool wide = false;     // the first cell of a character (ch) of several cells
    bool cont = false;     // a further cell of the character ch
    int span = 1;          // the cells of ch
    int part = 0;          // which of them this one is (0 the first)
  };
  struct Cell : CellLook {
    std::u32string joined;  // characters of no cells drawn with ch (accents, joiners, skin tones)
  };
  // Walks a line once, character by character: its column, byte and character index.
  struct Walker {
    const String& s;
    int tabWidth;
    std::size_t pos = 0;
    int ci = 0, x = 0;
    std::size_t clusterEnd = 0;  // see SxCellsAt; before pos when it is not known
    // The column of character index `target` (0-based), or of the line's end.
    int ColumnOf(int target) {
      if (target < ci) return -1;
      while (ci < target && pos < s.size()) {
        int n;
        x += SxCellsAt(s, pos, x, tabWidth, n, &clusterEnd);
        pos += static_cast<std::size_t>(n);
        ++ci;
      }
      return x;
    }
  };

  TTextPaint(TCustomSxEdit& E, const RECT& Clip, int FirstRow, int LastRow, int FirstCol, int LastCol)
      : e(E),
        c(E.Canvas()),
        dc(c->Handle()),
        clip(Clip),
        firstRow(FirstRow),
        lastRow(LastRow),
        firstCol(FirstCol),
        lastCol(LastCol),
        firstLine(E.RowToLine(FirstRow)),
        lastLine(E.RowToLine(LastRow)),
        count(E.fLines->Count()),
        edgeX(E.fTextOffset + E.fRightEdge * E.fCharWidth),
        drawEdge(E.fRightEdge > 0 && edgeX >= Clip.left && edgeX <= Clip.right),
        fontColor(E.Font()->Color()) {}

  TCustomSxEdit& e;
  TCanvas* c;
  HDC dc;
  RECT clip;
  const int firstRow, lastRow, firstCol, lastCol;
  const int firstLine, lastLine, count;
  const int edgeX;
  const bool drawEdge;
  const TColor fontColor;
  // The selection in display positions.
  bool hasSel = false;
  TDisplayPoint s1, s2;
  // The line being painted: its colours, the expanded columns [winFrom, winTo) that the painted
  // rows show, as cells, and the colours past its text.
  bool caretLine = false, special = false, lineEndShown = false;
  TColor lineFG = clNone, lineBG = clNone, selFG = clNone, selBG = clNone, endFG = clNone, endBG = clNone;
  int winFrom = 0, winTo = 0;
  // Where BuildCells started: the character holding the window's first column, its byte and column;
  // the column before each character it walked and after the last (winCols), and where it stopped.
  std::size_t winByte = 0;
  int winChar = 0, winCol = 0;
  std::vector<int> winCols;
  std::size_t winEndByte = 0, winEndCluster = 0;
  int winEndChar = 0;
  // The columns beyond the painted ones that become cells, for a syllable they cut.
  static constexpr int kSyllableReach = 8;
  // The line cell of the first painted cell of the row being painted.
  int rowCell = 0;
  // Storage reused by every line, row and run of the paint.
  std::vector<CellLook> cells;
  std::vector<Cell> lineCells;
  String run;
  std::vector<int> runCells;

  TColor EditorBG(bool CaretLine) const {
    if (CaretLine && e.fActiveLineColor != clNone) return e.fActiveLineColor;
    if (e.fHighlighter) {
      TSxHighlighterAttributes* ws = e.fHighlighter->GetDefaultAttribute(1);
      if (ws && ws->Background() != clNone) return ws->Background();
    }
    return e.Color();
  }
  void Fill(const RECT& r, TColor color) const {
    if (r.right <= r.left || r.bottom <= r.top) return;
    c->Brush()->SetColor(color);
    c->FillRect(r);
  }
  void DrawEdge(int yFrom, int yTo) const {
    if (!drawEdge) return;
    c->Pen()->SetColor(e.fRightEdgeColor);
    c->Pen()->SetWidth(1);
    c->MoveTo(edgeX, yFrom);
    c->LineTo(edgeX, yTo);
  }
  Cell* CellAt(int col) {
    const int k = col - winFrom;
    return k >= 0 && k < static_cast<int>(lineCells.size()) ? &lineCells[static_cast<std::size_t>(k)] : nullptr;
  }

  void FindSelection();
  // The rows of one line in the painted rows; returns the bottom of the last row painted, or
  // Bottom when it painted none.
  int PaintLine(int Line, int Bottom);
  void BuildCells(const String& Text, int Line);
  void ColourTokens(const String& Text, int Line);
  void ScanLongLine(TPaintRuns& Runs, const String& Text, int Line);
  void ScanLine(TPaintRuns& Runs, const String& Text, int Line, bool Keep);
  void ColourLineEnd(const TPaintRuns& Runs);
  void PaintRow(int Row, int LastRowOfLine);
  void DrawCells(int Y);
  // Cells [First, End) are drawn as one run from From: clusters of the line that their font joins
  // into one syllable with the run's first or last (a selection's end between them, the painted
  // columns' edge) are drawn with it, clipped to the run, so that the syllable keeps its shape;
  // From moves left over those before.
  void JoinSyllables(std::size_t First, std::size_t End, int& From);
};

void TCustomSxEdit::TTextPaint::FindSelection() {
  hasSel = e.HasSelection() && !(e.fHideSelection && !e.Focused());
  const TBufferCoord b1 = e.BlockFirst(), b2 = e.BlockLast();
  if (hasSel && (b2.Line < firstLine || b1.Line > lastLine)) hasSel = false;
  if (!hasSel) return;
  if (e.fActiveSelMode == smColumn) {
    s1 = e.BufferToDisplayPos(e.fSelBegin);
    s2 = e.BufferToDisplayPos(e.fSelEnd);
    if (s1.Row > s2.Row) std::swap(s1.Row, s2.Row);
    if (s2.Column < s1.Column) std::swap(s1.Column, s2.Column);
  } else if (e.fActiveSelMode == smLine) {
    s1 = DisplayCoord(1, e.LineToRow(b1.Line));
    s2 = DisplayCoord(1, b2.Line < count ? e.LineToRow(b2.Line + 1) - 1 : e.DisplayRowCount());
  } else {
    s1 = e.BufferToDisplayPos(b1);
    s2 = e.BufferToDisplayPos(b2);
  }
}

int TCustomSxEdit::TTextPaint::PaintLine(int Line, int Bottom) {
  const String& text = e.fLines->LineRef(Line - 1);
  caretLine = Line == e.fCaretPos.Line;
  lineFG = fontColor;
  lineBG = EditorBG(caretLine);
  special = e.FireSpecialLineColors(Line, lineFG, lineBG);
  selFG = special ? lineBG : e.fSelectedColor->Foreground();
  selBG = special ? lineFG : e.fSelectedColor->Background();
  // The rows of the line that are painted.
  const int firstRowOfLine = e.LineToRow(Line);
  // A line that goes on below the painted rows is not asked where it ends: its later rows
  // may be provisional.
  const int lastRowOfLine = Line == lastLine && e.fWrapPlugin && e.RowToLine(lastRow + 1) == Line ? lastRow + 1
                            : Line < count ? e.LineToRow(Line + 1) - 1
                                           : std::max(e.DisplayRowCount(), firstRowOfLine);
  const int paintFrom = std::max(firstRowOfLine, firstRow), paintTo = std::min(lastRowOfLine, lastRow);
  if (paintFrom > paintTo) return Bottom;
  // Only the expanded columns that the painted rows show become cells, so a very long line
  // costs no more to paint than its visible part.
  winFrom = firstCol - 1;
  winTo = lastCol + 1;
  if (e.fWrapPlugin) {
    winFrom += e.fWrapPlugin->DisplayToBufferPos(DisplayCoord(1, paintFrom)).Char - 1;
    winTo += e.fWrapPlugin->DisplayToBufferPos(DisplayCoord(1, paintTo)).Char - 1;
  }
  // A few columns more on either side: a syllable cut by the painted columns is drawn whole.
  winFrom = std::max(0, winFrom - kSyllableReach);
  winTo += kSyllableReach;
  BuildCells(text, Line);
  endFG = lineFG;
  endBG = lineBG;
  if (e.fHighlighter && e.fHighlighter->Enabled()) ColourTokens(text, Line);
  if (special) {
    for (Cell& cell : lineCells) {
      cell.bg = lineBG;
      if (!e.HasOption(eoSpecialLineDefaultFg)) cell.fg = lineFG;
    }
  }
  if (e.HasOption(eoShowSpecialChars) && lineEndShown) {
    Cell p;
    p.ch = U'\u00B6';
    p.blank = false;
    p.fg = endFG;
    p.bg = endBG;
    p.style = e.Font()->Style();
    lineCells.push_back(p);
  }
  for (int row = paintFrom; row <= paintTo; ++row) PaintRow(row, lastRowOfLine);
  return (paintTo - e.fTopRow) * e.fRowHeight + e.fRowHeight;
}

void TCustomSxEdit::TTextPaint::BuildCells(const String& Text, int Line) {
  // Cells of the window in the line's colours; the tokens colour them after.
  lineCells.clear();
  Walker build{Text, e.fTabWidth};
  if (winFrom > 0) {
    // Straight to the character at the window's first column, through the line's index.
    const int chars = e.fLines->CharCount(Line - 1);
    std::size_t byte;
    int col;
    const int first = e.fLines->ColumnPlace(Line - 1, winFrom + 1, byte, col);
    if (first > chars) {
      build.pos = Text.size();
      build.ci = chars;
      build.x = e.fLines->ExpandedLength(Line - 1);
    } else {
      build.pos = byte;
      build.ci = first - 1;
      build.x = col - 1;
      build.clusterEnd = build.pos;  // the character whose cells hold a column starts a cluster
    }
  }
  winByte = build.pos;
  winChar = build.ci;
  winCol = build.x;
  winCols.clear();
  const bool specialChars = e.HasOption(eoShowSpecialChars);
  const TFontStyles style = e.Font()->Style();
  // The window's cells and a few more: the paint's storage grows once, not cell by cell.
  lineCells.reserve(static_cast<std::size_t>(std::max(winTo - winFrom, 0)) + 2);
  // Where the line's index keeps a walk (the caret's stretch of it, End's), the cells are read from
  // it rather than found again: kept, the characters from the present one on (and the one after
  // them); nextTry, the character from which the index may keep more.
  const TSxEditStringList::TWalkedChar* kept = nullptr;
  std::size_t keptLeft = 0;
  int nextTry = 0;
  while (build.pos < Text.size() && build.x < winTo) {
    winCols.push_back(build.x);
    if (keptLeft < 2 && build.ci + 1 >= nextTry) {
      kept = e.fLines->KeptWalkFrom(Line - 1, build.ci + 1, keptLeft, nextTry);
      if (kept && (kept->Byte != build.pos || kept->Col != build.x)) keptLeft = 0;
    }
    int n, w;
    if (keptLeft >= 2) {
      w = kept[1].Col - kept[0].Col;
      n = static_cast<int>(kept[1].Byte - kept[0].Byte);
      // Where its cluster ends, for a walk on from the next character.
      const std::size_t toEnd = static_cast<std::size_t>(kept->End - (build.ci + 1));
      build.clusterEnd = toEnd < keptLeft ? kept[toEnd].Byte : 0;
      ++kept;
      --keptLeft;
    } else {
      w = SxCellsAt(Text, build.pos, build.x, e.fTabWidth, n, &build.clusterEnd);
    }
    const char32_t ch = Utf8DecodeOf(Text, build.pos, static_cast<std::size_t>(n));
    if (w == 0) {
      // Drawn with the character before it, in that character's cell.
      if (build.x > winFrom && !lineCells.empty()) {
        // Every cell of the character holds them: a run may start on any of its cells.
        const std::size_t last = lineCells.size() - 1, part = static_cast<std::size_t>(lineCells.back().part);
        const std::size_t first = last >= part ? last - part : 0;
        lineCells[first].joined += ch;
        for (std::size_t k = first + 1; k <= last; ++k) lineCells[k].joined = lineCells[first].joined;
      }
    }
    for (int k = 0; k < w; ++k) {
      if (build.x + k < winFrom) continue;
      Cell cell;
      cell.ch = ch == '\t' ? U' ' : ch;
      cell.blank = IsBlank(ch);
      cell.fg = lineFG;
      cell.bg = lineBG;
      cell.style = style;
      if (ch == '\t' && specialChars && k == (w - 1) / 2) cell.tabMark = true;
      if (ch == ' ' && specialChars) cell.ch = U'\u00B7';
      if (ch != '\t' && w >= 2) {
        (k == 0 ? cell.wide : cell.cont) = true;
        cell.span = w;
        cell.part = k;
      }
      lineCells.push_back(std::move(cell));
    }
    build.x += w;
    build.pos += static_cast<std::size_t>(n);
    ++build.ci;
  }
  winCols.push_back(build.x);
  winEndByte = build.pos;
  winEndChar = build.ci;
  winEndCluster = build.clusterEnd;
  lineEndShown = build.pos >= Text.size() && build.x >= winFrom && build.x < winTo;
}

void TCustomSxEdit::TTextPaint::ColourTokens(const String& Text, int Line) {
  TSxCustomHighlighter* hl = e.fHighlighter;
  if (Line == 1)
    hl->ResetRange();
  else
    hl->SetRange(e.fLines->Range(Line - 1));
  // The line's tokens as column runs, up to the window's end; a long line keeps all of them
  // while its text is unchanged, so moving the caret on it scans it no more.
  const bool keep = Text.size() >= kKeptRunsBytes && longLinesFromPoints;
  TPaintRuns local;
  TPaintRuns& runs = keep ? e.fPaintRuns : local;
  const TSxRange start = Line == 1 ? 0 : e.fLines->Range(Line - 1);
  if (keep && e.LongLineScan(Line - 1, start))
    ScanLongLine(runs, Text, Line);
  else if (!keep || runs.Line != Line || runs.Stamp != e.fLines->ChangeStamp())
    ScanLine(runs, Text, Line, keep);
  // The runs that reach into the window.
  auto r = std::lower_bound(runs.Runs.begin(), runs.Runs.end(), winFrom,
                            [](const TPaintRuns::Run& x, int col) { return x.To <= col; });
  for (; r != runs.Runs.end() && r->From < winTo; ++r) {
    TSxHighlighterAttributes* a = r->Attr;
    if (!a) continue;
    for (int k = std::max(r->From, winFrom); k < std::min(r->To, winTo); ++k) {
      Cell* cell = CellAt(k);
      if (!cell) break;
      cell->style = SxFontStyles(a->Style());
      cell->bg = a->Background() == clNone || (caretLine && e.fActiveLineColor != clNone) ? lineBG : a->Background();
      cell->fg = a->Foreground() == clNone ? fontColor : a->Foreground();
    }
  }
  ColourLineEnd(runs);
}

void TCustomSxEdit::TTextPaint::ScanLongLine(TPaintRuns& Runs, const String& Text, int Line) {
  // Scanned from the last point before the window to the window's end.
  TSxCustomHighlighter* hl = e.fHighlighter;
  Runs.Runs.clear();
  Runs.Line = 0;
  Runs.Stopped = false;
  const auto& pts = e.fLongScan.Points;
  const int firstChar = winChar;
  const TLongLineScanPoint p =
      pts.At(pts.CountBefore([firstChar](const TLongLineScanPoint& q) { return q.Char <= firstChar; }, 1) - 1);
  if (p.Char < e.fLongScan.EndChar && hl->SetLineFrom(Text, Line, p.Char, p.Byte, p.Range)) {
    // The columns of the window's characters are BuildCells': a token that ends before its first
    // character colours nothing, one that goes on into it is coloured from there, and columns past
    // its last one are walked on from there.
    Walker cols{Text, e.fTabWidth, winEndByte, winEndChar, winCols.back(), winEndCluster};
    auto columnOf = [&](int c) {
      const int k = c - winChar;
      return k < static_cast<int>(winCols.size()) ? winCols[static_cast<std::size_t>(k)] : cols.ColumnOf(c);
    };
    while (!hl->AtLineEnd()) {
      const int pos = hl->GetTokenPos();
      const int len = hl->GetTokenLength();
      if (pos + len > firstChar) {
        const int from = pos <= firstChar ? winCol : columnOf(pos);
        if (from >= winTo) break;
        Runs.Add(from, columnOf(pos + len), hl->GetTokenAttribute());
      }
      hl->Next();
    }
  }
  Runs.Last = e.fLongScan.LastAttr;
  Runs.EndCol = e.fLongScan.EndChar < e.fLines->CharCount(Line - 1)
                    ? e.fLines->CharToColumn(Line - 1, e.fLongScan.EndChar + 1) - 1
                    : -1;
}

void TCustomSxEdit::TTextPaint::ScanLine(TPaintRuns& Runs, const String& Text, int Line, bool Keep) {
  TSxCustomHighlighter* hl = e.fHighlighter;
  // Cleared, not replaced: the runs' storage is reused from one change to the next.
  Runs.Runs.clear();
  Runs.Last = nullptr;
  Runs.Stopped = false;
  Runs.EndCol = -1;
  Runs.Line = Line;
  Runs.Stamp = e.fLines->ChangeStamp();
  hl->SetLine(Text, Line);
  int endPos = 0;
  Walker cols{Text, e.fTabWidth};
  while (!hl->AtLineEnd()) {
    const int pos = hl->GetTokenPos();
    const int len = hl->GetTokenLength();
    TSxHighlighterAttributes* a = hl->GetTokenAttribute();
    Runs.Last = a;
    const int from = cols.ColumnOf(pos);
    if (!Keep && from >= winTo) {
      // Past the window: the rest of the line is not painted.
      Runs.Stopped = true;
      break;
    }
    Runs.Add(from, cols.ColumnOf(pos + len), a);
    endPos = pos + len;
    hl->Next();
  }
  // A NUL stops the scanner: the rest takes the colours of the last comment or blanks.
  if (!Runs.Stopped) {
    const int endCol = cols.ColumnOf(endPos);
    if (cols.pos < Text.size()) Runs.EndCol = endCol;
  }
}

void TCustomSxEdit::TTextPaint::ColourLineEnd(const TPaintRuns& Runs) {
  TSxCustomHighlighter* hl = e.fHighlighter;
  TSxHighlighterAttributes* last = Runs.Last;
  TSxHighlighterAttributes* restAttr = last && last == hl->GetDefaultAttribute(0) ? last : hl->GetDefaultAttribute(1);
  if (restAttr) {
    endFG = restAttr->Foreground() == clNone ? fontColor : restAttr->Foreground();
    endBG = restAttr->Background() == clNone || (caretLine && e.fActiveLineColor != clNone) ? lineBG
                                                                                             : restAttr->Background();
  }
  if (Runs.EndCol >= 0)
    for (int k = std::max(Runs.EndCol, winFrom); k < winTo; ++k) {
      Cell* cell = CellAt(k);
      if (!cell) break;
      cell->fg = endFG;
      cell->bg = endBG;
    }
}

void TCustomSxEdit::TTextPaint::PaintRow(int Row, int LastRowOfLine) {
  ISxEditBufferPlugin* wrap = e.fWrapPlugin.get();
  int rowStart = 0;  // the line's column shown at display column 1
  if (wrap) rowStart = wrap->DisplayToBufferPos(DisplayCoord(1, Row)).Char - 1;
  int rowLen = INT32_MAX;
  if (wrap && Row <= wrap->RowCount()) rowLen = wrap->GetRowLength(Row);
  if (wrap && Row == LastRowOfLine) rowLen = INT32_MAX;
  // Selection columns of this row.
  int selFrom = 0, selTo = 0;
  if (hasSel && Row >= s1.Row && Row <= s2.Row) {
    if (e.fActiveSelMode == smColumn) {
      // An edge inside a wide character takes it whole.
      auto cellAt = [&](int col) -> const Cell* {
        const int k = rowStart + col - 1 - winFrom;
        return k >= 0 && k < static_cast<int>(lineCells.size()) ? &lineCells[static_cast<std::size_t>(k)] : nullptr;
      };
      const Cell* left = cellAt(s1.Column);
      const Cell* right = cellAt(s2.Column);
      selFrom = s1.Column - (left && left->cont ? left->part : 0);
      selTo = s2.Column + (right && right->cont ? right->span - right->part : 0);
    } else if (e.fActiveSelMode == smLine) {
      selFrom = firstCol;
      selTo = lastCol + 1;
    } else {
      selFrom = Row == s1.Row ? s1.Column : firstCol;
      selTo = Row == s2.Row ? s2.Column : lastCol + 1;
    }
  }
  cells.clear();
  cells.reserve(static_cast<std::size_t>(std::max(lastCol - firstCol + 1, 0)));
  rowCell = rowStart + firstCol - 1 - winFrom;
  for (int col = firstCol; col <= lastCol; ++col) {
    const int k = rowStart + col - 1 - winFrom;
    CellLook cell;
    const bool inRow = col - 1 < rowLen;
    if (inRow && k >= 0 && k < static_cast<int>(lineCells.size())) {
      cell = lineCells[static_cast<std::size_t>(k)];
    } else {
      cell.fg = lineFG;
      cell.bg = lineBG;
      cell.style = e.Font()->Style();
      cell.ch = ' ';
    }
    cell.fill = !(inRow && k >= 0 && k < static_cast<int>(lineCells.size()));
    cell.sel = col >= selFrom && col < selTo;
    if (cell.sel) {
      cell.fg = selFG;
      cell.bg = selBG;
    }
    cells.push_back(std::move(cell));
  }
  const int y = (Row - e.fTopRow) * e.fRowHeight;
  DrawCells(y);
  const int rowRight = e.fTextOffset + lastCol * e.fCharWidth;
  if (rowRight < clip.right) Fill(RECT{rowRight, y, clip.right, y + e.fRowHeight}, lineBG);
  DrawEdge(y, y + e.fRowHeight + 1);
}

void TCustomSxEdit::TTextPaint::JoinSyllables(std::size_t First, std::size_t End, int& From) {
  // The line's cells, those left and right of the painted ones too (see kSyllableReach); n: none.
  const std::size_t n = lineCells.size();
  auto lineCell = [&](std::size_t k) { return static_cast<std::size_t>(rowCell) + k; };
  // The first cell of the cluster at line cell k (n when it is left of the line's cells).
  auto start = [&](std::size_t k) {
    const std::size_t part = lineCells[k].cont ? static_cast<std::size_t>(lineCells[k].part) : 0;
    return part <= k ? k - part : n;
  };
  // A cluster's characters, from the first of its cells.
  auto chars = [this](std::size_t k, std::u32string& out) {
    out.assign(1, lineCells[k].ch);
    out += lineCells[k].joined;
  };
  if (rowCell < 0 || lineCell(End - 1) >= n) return;
  std::u32string before, after;
  // Clusters before the run that its first one joins.
  std::size_t first = start(lineCell(First));
  String head;
  std::vector<int> headCells;
  while (first > 0 && first < n) {
    const std::size_t k = start(first - 1);
    if (k >= n) break;
    chars(k, before);
    if (!JoinsSyllable(before, lineCells[first].ch)) break;
    String c;
    for (char32_t z : before) Utf8Append(c, z);
    head.insert(0, c);
    headCells.insert(headCells.begin(), before.size() - 1, 0);
    headCells.insert(headCells.begin(), lineCells[k].span);
    From -= lineCells[k].span * e.fCharWidth;
    first = k;
  }
  if (!head.empty()) {
    run.insert(0, head);
    runCells.insert(runCells.begin(), headCells.begin(), headCells.end());
  }
  // Clusters after the run that its last one joins.
  std::size_t last = start(lineCell(End - 1));
  if (last >= n) return;
  for (std::size_t k = last + static_cast<std::size_t>(lineCells[last].span); k < n;
       k += static_cast<std::size_t>(lineCells[k].span)) {
    if (lineCells[k].cont) break;
    chars(last, before);
    if (!JoinsSyllable(before, lineCells[k].ch)) break;
    chars(k, after);
    for (char32_t z : after) Utf8Append(run, z);
    runCells.push_back(lineCells[k].span);
    runCells.insert(runCells.end(), after.size() - 1, 0);
    last = k;
  }
}

void TCustomSxEdit::TTextPaint::DrawCells(int Y) {
  // Runs of cells drawn with one text output each.
  const int h = e.fRowHeight, w = e.fCharWidth;
  std::size_t i = 0;
  while (i < cells.size()) {
    const CellLook& head = cells[i];
    std::size_t j = i + 1;
    const int x = e.fTextOffset + (firstCol + static_cast<int>(i) - 1) * w;
    if (head.fill) {
      while (j < cells.size() && cells[j].fill && cells[j].bg == head.bg) ++j;
      Fill(RECT{std::max(x, static_cast<int>(clip.left)), Y,
                std::min(x + static_cast<int>(j - i) * w, static_cast<int>(clip.right)), Y + h},
           head.bg);
      i = j;
      continue;
    }
    const bool lineStyle = head.style.Contains(fsUnderline) || head.style.Contains(fsStrikeOut);
    while (j < cells.size()) {
      const CellLook& n = cells[j];
      if (n.fill || n.bg != head.bg || n.sel != head.sel) break;
      if (n.blank && !lineStyle && !n.style.Contains(fsUnderline) && !n.style.Contains(fsStrikeOut)) {
        ++j;
        continue;
      }
      if (!(n.style == head.style) || n.fg != head.fg) break;
      ++j;
    }
    // A character of several cells takes one advance of them all; characters of no cells go
    // with the one before them. A run that starts on a further cell of a character draws it
    // from its first, clipped to the run.
    run.clear();
    runCells.clear();
    bool onGrid = false;
    int from = x;
    for (std::size_t k = i; k < j; ++k) {
      const CellLook& cell = cells[k];
      if (cell.cont && k > i) continue;
      if (cell.cont) from -= cell.part * w;
      Utf8Append(run, cell.ch);
      runCells.push_back(cell.span);
      // A cell drawn as text is the line's cell rowCell + k.
      const std::u32string& joined = lineCells[static_cast<std::size_t>(rowCell) + k].joined;
      for (char32_t z : joined) {
        Utf8Append(run, z);
        runCells.push_back(0);
      }
      onGrid = onGrid || cell.ch >= 0x80 || !joined.empty();
    }
    if (onGrid) JoinSyllables(i, j, from);
    RECT rr{std::max(x, static_cast<int>(clip.left)), Y,
            std::min(x + static_cast<int>(j - i) * w, static_cast<int>(clip.right)), Y + h};
    TheTextDrawer* drawer = e.fTextDrawer.get();
    drawer->SetStyle(head.style);
    drawer->SetForeColor(head.fg);
    drawer->SetBackColor(head.bg);
    // The canvas's fills may have set the device's colours behind the drawer's back.
    ::SetTextColor(dc, ColorToRGB(head.fg));
    ::SetBkColor(dc, ColorToRGB(head.bg));
    // Text beyond ASCII is drawn glyph by glyph inside its cells (a glyph of another width or
    // face never spills into the next cell); ASCII keeps its overhang (an italic last letter).
    if (onGrid)
      drawer->ExtTextOutCells(from, Y, ETO_OPAQUE | ETO_CLIPPED, &rr, run, runCells);
    else
      drawer->ExtTextOut(x, Y, ETO_OPAQUE | ETO_CLIPPED, &rr, run);
    for (std::size_t k = i; k < j; ++k)
      if (cells[k].tabMark) {
        SetBkMode(dc, TRANSPARENT);
        const int mx = e.fTextOffset + (firstCol + static_cast<int>(k) - 1) * w;
        RECT mr{mx, Y, mx + w, Y + h};
        drawer->ExtTextOut(mx, Y, ETO_CLIPPED, &mr, "\xC2\xBB");
        SetBkMode(dc, OPAQUE);
      }
    i = j;
  }
}

void TCustomSxEdit::PaintTextLines(RECT AClip, int aFirstRow, int aLastRow, int FirstCol, int LastCol) {
  TTextPaint paint(*this, AClip, aFirstRow, aLastRow, FirstCol, LastCol);
  RECT& clip = paint.clip;
  if (clip.left < fGutterWidth + 2) {
    paint.Fill(RECT{std::max(clip.left, static_cast<LONG>(fGutterWidth)), clip.top, fGutterWidth + 2, clip.bottom},
               paint.EditorBG(false));
    clip.left = fGutterWidth + 2;
  }
  int bottom = clip.top;
  if (paint.count > 0 && aLastRow >= aFirstRow && paint.firstLine <= paint.count) {
    paint.FindSelection();
    fTextDrawer->SetStyle(Font()->Style());
    fTextDrawer->BeginDrawing(paint.dc);
    try {
      for (int line = paint.firstLine; line <= paint.lastLine && line <= paint.count; ++line)
        bottom = paint.PaintLine(line, bottom);
    } catch (...) {
      fTextDrawer->EndDrawing();
      throw;
    }
    fTextDrawer->EndDrawing();
    // The drawer gave the DC its saved state back, taking away the pen the canvas had selected.
    paint.c->Refresh();
  }
  if (bottom < clip.bottom) {
    paint.Fill(RECT{clip.left, bottom, clip.right, clip.bottom}, paint.EditorBG(false));
    paint.DrawEdge(bottom, clip.bottom);
  }
}

// ---- following the line buffer ------------------------------------------------------------

void TCustomSxEdit::LinesChanging(TObject*) { fStateFlags |= stLinesChanging; }

void TCustomSxEdit::LinesChanged(TObject*) {
  fStateFlags &= ~stLinesChanging;
  RescanDirtyRanges();
  if (!HandleAllocated()) return;
  UpdateScrollBars();
  const TSxSelectionMode mode = fActiveSelMode;
  SetSelBegin(fCaretPos);
  fActiveSelMode = mode;
  for (int i = 0; i < fPendingInvalid.Count; ++i) InvalidateRect(fPendingInvalid.Rects[static_cast<std::size_t>(i)], false);
  fPendingInvalid.Count = 0;
  if (fGutter->ShowLineNumbers() && fGutter->AutoSize()) fGutter->AutoSizeDigitCount(fLines->Count());
  if (!HasOption(eoScrollPastEof)) SetTopRow(fTopRow);
}

void TCustomSxEdit::ListCleared(TObject*) {
  fLongScan.Line = -1;
  fSpareScans.clear();
  fDirtyFirst = fDirtyLast = -1;
  if (fWrapPlugin) fWrapPlugin->Reset();
  ClearUndo();
  fPendingInvalid.Count = 0;
  Invalidate();
  PlaceCaret(BufferCoord(1, 1));
  SetTopRow(1);
  SetLeftColumn(1);
  StatusChanged(scAll);
}

int TCustomSxEdit::RescanFrom(int Index, int Last) {
  if (!fHighlighter || fLines->Count() == 0) return Index;
  return SxScanRanges(fHighlighter, fLines.get(), Index, std::max(Index, Last),
                      [this](int Line, TSxRange Start, TSxRange& End) {
                        if (!LongLineScan(Line, Start)) return false;
                        End = fLongScan.EndRange;
                        return true;
                      });
}

bool TCustomSxEdit::LongLineScan(int Index, TSxRange Start) {
  if (!fHighlighter || Index < 0 || Index >= fLines->Count()) return false;
  const String& text = fLines->LineRef(Index);
  if (text.size() < kKeptRunsBytes) return false;
  TLongLineScan& ls = fLongScan;
  const std::uint64_t serial = fLines->TextSerial();
  if (ls.Line != Index || ls.Serial != serial) {
    TLongLineScan found;
    if (TLongLineScan* kept = SpareScan(Index, serial)) {
      found = std::move(*kept);
      fSpareScans.erase(fSpareScans.begin() + (kept - fSpareScans.data()));
    }
    ParkLongScan();
    ls = std::move(found);
  }
  if (ls.Line == Index) {
    if (ls.Partial) {
      // The points so far are right: scanned on from the last one.
      const TLongLineScanPoint p = ls.Points.At(ls.Points.size() - 1);
      if (ls.Start == Start && fHighlighter->SetLineFrom(text, Index, p.Char, p.Byte, p.Range)) {
        ls.Partial = false;
        LongLineScanOn(ls.Points.size());
        return true;
      }
    } else if (ls.Start == Start && !ls.StartGuessed) {
      return true;
    } else if (fHighlighter->SetLineFrom(text, Index, 0, 0, Start)) {
      // Another start state: scanned again from the start until it agrees with the old scan.
      ls.Points.List[0].Range = Start;
      ls.Start = Start;
      ls.StartGuessed = false;
      LongLineScanOn(1);
      return true;
    }
  }
  ls = TLongLineScan();
  if (!fHighlighter->SetLineFrom(text, Index, 0, 0, Start)) return false;
  ls.Points.List.push_back({0, 0, Start});
  ls.Line = Index;
  ls.Serial = serial;
  ls.Start = Start;
  LongLineScanOn(1);
  return true;
}

TCustomSxEdit::TLongLineScan* TCustomSxEdit::SpareScan(int Line, std::uint64_t Serial) {
  const auto kept = std::find_if(fSpareScans.begin(), fSpareScans.end(),
                                 [&](const TLongLineScan& s) { return s.Line == Line && s.Serial == Serial; });
  return kept == fSpareScans.end() ? nullptr : &*kept;
}

void TCustomSxEdit::KeepSpareScan(TLongLineScan&& Scan) {
  Scan.Points.Settle();
  const int line = Scan.Line;
  std::erase_if(fSpareScans, [&](const TLongLineScan& s) { return s.Line == line; });
  fSpareScans.insert(fSpareScans.begin(), std::move(Scan));
  if (fSpareScans.size() > kSpareScans) fSpareScans.pop_back();
}

void TCustomSxEdit::ParkLongScan() {
  TLongLineScan& ls = fLongScan;
  if (ls.Line < 0 || ls.Serial != fLines->TextSerial()) return;
  KeepSpareScan(std::move(ls));
  ls = TLongLineScan();
}

void TCustomSxEdit::FollowLongScans(int Index, int Inserted, int Deleted, bool Current) {
  const std::uint64_t serial = fLines->TextSerial();
  auto follow = [&](TLongLineScan& ls) {
    if (ls.Line < 0) return;
    if (ls.Serial + 1 != serial || (ls.Line >= Index && ls.Line < Index + Deleted)) {
      ls.Line = -1;
      return;
    }
    if (ls.Line >= Index) ls.Line += Inserted - Deleted;
    ls.Serial = serial;
  };
  if (Current) follow(fLongScan);
  for (TLongLineScan& s : fSpareScans) follow(s);
  std::erase_if(fSpareScans, [](const TLongLineScan& s) { return s.Line < 0; });
}

void TCustomSxEdit::SeedCutScan(int Index) {
  TLongLineScan& ls = fLongScan;
  if (!fHighlighter || ls.Line < 0 || ls.Partial || ls.Serial != fLines->TextSerial()) return;
  if (ls.Line != Index + 1 && ls.Line != Index - 1) return;
  const String& part = fLines->LineRef(Index);
  const String& whole = fLines->LineRef(ls.Line);
  if (part.size() < kKeptRunsBytes || part.size() >= whole.size()) return;
  ls.Points.Settle();
  // A line the buffer cut from the scanned one is its part; another is compared with it.
  const bool cut = fLines->CuttingFrom() == ls.Line;
  TLongLineScan e;
  e.Line = Index;
  e.Serial = ls.Serial;
  if (ls.Line == Index + 1) {
    // The first part: the points well before its end, the rest scanned when it is needed.
    if (!cut && whole.compare(0, part.size(), part) != 0) return;
    const auto end =
        std::lower_bound(ls.Points.List.begin(), ls.Points.List.end(), part.size(),
                         [](const TLongLineScanPoint& p, std::size_t b) { return p.Byte + kScanMarginBytes < b; });
    e.Points.List.assign(ls.Points.List.begin(), end);
    e.Start = ls.Start;
    e.Partial = true;
    fLongScan.LosingHead = part.size();
  } else {
    // The last part: the points after the cut, moved; its start state is known only when the
    // line before it is scanned, and the scan from there agrees with them where it can.
    const std::size_t at = whole.size() - part.size();
    if (!cut && whole.compare(at, part.size(), part) != 0) return;
    const auto after = std::upper_bound(ls.Points.List.begin(), ls.Points.List.end(), at,
                                        [](std::size_t b, const TLongLineScanPoint& p) { return b < p.Byte; });
    // The part counts its first bytes on its own (the rest of a character the cut split, bytes
    // that are no UTF-8 after one that is cut off, each one character): its characters agree
    // with the whole line's from the first point after the cut on, counted back from there.
    const int cutChars = after != ls.Points.List.end()
                             ? after->Char - SxCharCount(std::string_view(part).substr(0, after->Byte - at))
                             : ls.EndChar - fLines->CharCount(Index);
    if (ls.EndChar <= cutChars) return;  // the scan stopped before the cut
    e.Points.List.reserve(static_cast<std::size_t>(ls.Points.List.end() - after) + 1);
    e.Points.List.push_back({0, 0, ls.Start});
    for (auto it = after; it != ls.Points.List.end(); ++it)
      e.Points.List.push_back({it->Char - cutChars, it->Byte - at, it->Range});
    e.Start = ls.Start;
    e.StartGuessed = true;
    e.EndRange = ls.EndRange;
    e.EndChar = ls.EndChar - cutChars;
    e.LastAttr = ls.LastAttr;
  }
  KeepSpareScan(std::move(e));
}

bool TCustomSxEdit::LongLineScanOn(std::size_t Tail, int EditChar, std::size_t Stale) {
  // Points from Tail on are the old scan's (moved with the text), the first Stale of them no
  // longer right; new ones take the place of those the scan passes.
  TLongLineScan& ls = fLongScan;
  auto& pts = ls.Points;
  TSxCustomHighlighter* hl = fHighlighter;
  std::vector<TLongLineScanPoint>& fresh = fFreshPoints;
  fresh.clear();
  int lastPoint = pts.At(Tail - 1).Char;
  std::size_t k = Tail + Stale;
  TSxHighlighterAttributes* attr = nullptr;
  // Tokens that end before the character in front of the edit are scanned as before; the one
  // before the token holding that character is taken too, for a scanner that looked ahead.
  int tokenStart = hl->GetTokenPos(), prevStart = tokenStart;
  ls.ChangedFrom = EditChar < 0 ? -1 : INT32_MAX;
  fEditBounds.clear();
  while (!hl->AtLineEnd()) {
    attr = hl->GetTokenAttribute();
    const TSxRange r = hl->GetRange();
    hl->Next();
    const int pos = hl->GetTokenPos();
    if (EditChar >= 0 && pos >= EditChar) fEditBounds.emplace_back(pos, r);
    if (ls.ChangedFrom == INT32_MAX && pos >= EditChar) ls.ChangedFrom = prevStart;
    prevStart = tokenStart;
    tokenStart = pos;
    while (k < pts.size() && pts.At(k).Char < pos) ++k;
    if (k < pts.size() && pts.At(k).Char == pos && pts.At(k).Range == r) {
      // The scan agrees with the old one from here on. The new points take the place of the
      // old ones before k; a last new one goes when it would lengthen the list and the points
      // around it stay under two steps apart (else the points after it would move at each
      // keystroke typed in one place).
      if (fresh.size() > k - Tail &&
          pos - (fresh.size() > 1 ? fresh[fresh.size() - 2].Char : pts.At(Tail - 1).Char) < 2 * kScanStep)
        fresh.pop_back();
      pts.Replace(Tail, k - Tail, fresh);
      ls.ChangedFrom = std::min(ls.ChangedFrom, prevStart);
      ls.ChangedTo = pos;
      return true;
    }
    if (pos >= lastPoint + kScanStep && !hl->AtLineEnd()) {
      fresh.push_back({pos, fLines->CharOffset(ls.Line, pos + 1), r});
      lastPoint = pos;
    }
  }
  pts.Replace(Tail, pts.size() - Tail, fresh);
  ls.ChangedFrom = std::min(ls.ChangedFrom, prevStart);
  ls.ChangedTo = INT32_MAX;
  ls.EndRange = hl->GetRange();
  ls.EndChar = hl->GetTokenPos();
  ls.LastAttr = attr;
  return false;
}

void TCustomSxEdit::LongLineEdited(int Index) {
  fNarrowable = false;
  TLongLineScan& ls = fLongScan;
  const std::uint64_t serial = fLines->TextSerial();
  if (ls.Line != Index)
    // The edited line's kept scan becomes the present one.
    if (TLongLineScan* kept = SpareScan(Index, serial - 1)) {
      ls.Points.Settle();
      std::swap(*kept, ls);
    }
  // The other kept scans follow, as if the line were replaced: its own goes.
  FollowLongScans(Index, 1, 1, false);
  if (ls.Line < 0) return;
  const TSxInLineEdit& e = fLines->LastLineEdit();
  const bool losingHead = ls.LosingHead != 0 && Index == ls.Line && e.Line == Index && e.Byte == 0 &&
                          e.OldBytes == ls.LosingHead && e.NewBytes == 0;
  ls.LosingHead = 0;
  if (ls.Serial + 1 != serial || !fHighlighter) {
    ls.Line = -1;
    return;
  }
  if (Index != ls.Line) {
    ls.Serial = serial;  // another line changed
    return;
  }
  const String& text = fLines->LineRef(Index);
  if (e.Line != Index || e.Serial != serial || text.size() < kKeptRunsBytes) {
    ls.Line = -1;
    return;
  }
  // From the last point well before the change; the points after it move with the text, those
  // inside it (Stale of them after k0) are scanned again.
  auto& pts = ls.Points;
  std::size_t k0 = pts.CountBefore([&](const TLongLineScanPoint& p) { return p.Char <= e.Char - kScanMargin; }, 1) - 1;
  const int dChar = e.NewChars - e.OldChars;
  const std::ptrdiff_t dByte = static_cast<std::ptrdiff_t>(e.NewBytes) - static_cast<std::ptrdiff_t>(e.OldBytes);
  const std::size_t first =
      pts.CountBefore([&](const TLongLineScanPoint& p) { return p.Char < e.Char + e.OldChars; }, k0 + 1);
  const std::size_t stale = first - (k0 + 1);
  pts.Move(first, {dChar, dByte});
  if (k0 == 0) {
    // From the line's start, in the state the line starts in now (a line joined to its end
    // starts as that line did).
    const TSxRange start = Index == 0 ? 0 : fLines->Range(Index);
    if (start != -1) pts.List[0].Range = ls.Start = start;
    if (e.Byte == 0 && e.OldBytes == 0 && Index > 0) {
      // The line above joined in front: its scan's points are right for its text, and the
      // rescan goes from the last of them until it agrees with the old points.
      const String& prev = fLines->LineRef(Index - 1);
      const TLongLineScan* kept = SpareScan(Index - 1, serial);
      if (kept && !kept->Partial && !kept->StartGuessed && kept->Start == pts.List[0].Range &&
          prev.size() <= e.NewBytes && (e.Joined < 0 || text.compare(0, prev.size(), prev) == 0)) {
        std::size_t n = 1;
        while (n < kept->Points.size() && kept->Points.List[n].Byte + kScanMarginBytes < prev.size()) ++n;
        pts.Replace(0, 1, {kept->Points.List.data(), n});
        k0 = n - 1;
      }
    }
  }
  const TLongLineScanPoint from = pts.At(k0);
  ls.Serial = serial;
  int endChar = ls.EndChar;
  if (e.OldBytes == 0 && e.Byte + e.NewBytes == text.size() && Index + 1 < fLines->Count()) {
    // The next line joined to the end: its scan's points, moved, are where the rescan can
    // agree with it.
    const String& next = fLines->LineRef(Index + 1);
    const TLongLineScan* kept = SpareScan(Index + 1, serial);
    if (kept && !kept->Partial && !kept->StartGuessed && next.size() <= e.NewBytes &&
        (e.Joined > 0 || text.compare(text.size() - next.size(), next.size(), next) == 0)) {
      const std::size_t byte = text.size() - next.size();
      const int chr = e.Char + e.NewChars - fLines->CharCount(Index + 1);
      pts.Settle();
      pts.List.reserve(pts.size() + kept->Points.size());
      for (const TLongLineScanPoint& p : kept->Points.List) pts.List.push_back({p.Char + chr, p.Byte + byte, p.Range});
      endChar = chr + kept->EndChar - dChar;
      ls.EndRange = kept->EndRange;
      ls.LastAttr = kept->LastAttr;
    }
  }
  if (losingHead) {
    // Its start state is known only when the line above is scanned: the scan from the start
    // then agrees with the moved points where it can.
    ls.StartGuessed = true;
    ls.EndChar = endChar + dChar;
    pts.Replace(k0 + 1, stale, {});
    return;
  }
  if (!fHighlighter->SetLineFrom(text, Index, from.Char, from.Byte, from.Range)) {
    ls.Line = -1;
    return;
  }
  if (LongLineScanOn(k0 + 1, e.Char, stale)) {
    ls.EndChar = endChar + dChar;
    // Only wrapped rows are repainted by the changed colours (an unwrapped line is one row).
    fNarrowable = fWrapPlugin && e.OldBytes == 0 && e.Joined == 0;
    fEditScanFrom = from;
  }
  ls.ChangedSerial = serial;
}

void TCustomSxEdit::NarrowInsertedColours() {
  // The rescan ran on to a kept point, often a row or more past the edit; colours agree again
  // from the first token start after the inserted text where old and new scans are in the same
  // state, for the text after it is the same. Typing then repaints only the rows it changed.
  fNarrowable = false;
  TLongLineScan& ls = fLongScan;
  const String& Text = fLines->LineRef(ls.Line);
  const TLongLineScanPoint& From = fEditScanFrom;
  const TSxInLineEdit& E = fLines->LastLineEdit();
  const int agreed = ls.ChangedTo - E.NewChars;  // where the old scan's point was, in the old text
  if (fEditBounds.empty() || agreed <= E.Char || From.Char > E.Char) return;
  // The old text from the point to a little past that point (a token looks ahead a little).
  const int chars = fLines->CharCount(ls.Line);
  const std::size_t after = E.Byte + E.NewBytes;
  const std::size_t end = fLines->CharOffset(ls.Line, std::min(ls.ChangedTo + kScanMargin, chars) + 1);
  String& old = fOldScanText;
  old.assign(Text, From.Byte, E.Byte - From.Byte);
  old.append(Text, after, end - after);
  TSxCustomHighlighter* hl = fHighlighter;
  if (!hl->SetLineFrom(old, ls.Line, From.Char, 0, From.Range)) return;
  std::size_t k = 0;
  while (!hl->AtLineEnd()) {
    const TSxRange r = hl->GetRange();
    hl->Next();
    const int pos = hl->GetTokenPos();
    if (pos >= agreed) break;
    if (pos < E.Char) continue;
    const int moved = pos + E.NewChars;
    while (k < fEditBounds.size() && fEditBounds[k].first < moved) ++k;
    if (k < fEditBounds.size() && fEditBounds[k].first == moved && fEditBounds[k].second == r) {
      ls.ChangedTo = moved;
      break;
    }
  }
}

void TCustomSxEdit::RescanAll() {
  if (!fHighlighter || fLines->Count() == 0) return;
  RescanFrom(0, fLines->Count() - 1);
}

void TCustomSxEdit::MarkRangesDirty(int First, int Last) {
  fDirtyFirst = fDirtyFirst < 0 ? First : std::min(fDirtyFirst, First);
  fDirtyLast = std::max(fDirtyLast, Last);
}

void TCustomSxEdit::RescanDirtyRanges() {
  if (fDirtyFirst < 0) return;
  const int count = fLines->Count();
  const int first = std::min(fDirtyFirst, std::max(count - 1, 0));
  const int last = std::min(fDirtyLast, count - 1);
  fDirtyFirst = fDirtyLast = -1;
  if (!fHighlighter || count == 0) return;
  const int scanned = RescanFrom(first, std::max(first, last));
  // Lines whose colours changed through a changed start state are repainted too.
  if (scanned > last) InvalidateLines(last + 2, scanned + 1);
}

void TCustomSxEdit::ListInserted(TObject*, int Index, int Count) {
  // The scanned long lines move down; a line cut from one of them takes its points.
  FollowLongScans(Index, Count, 0);
  if (Count == 1) SeedCutScan(Index);
  if (fHighlighter && fLines->Count() > 0) {
    // Inside an update the ranges are scanned once when it ends: one scan per changed line
    // would rescan new lines to the end of the block each time.
    if (fDirtyLast >= Index) fDirtyLast += Count;
    if (fDirtyFirst > Index) fDirtyFirst += Count;
    MarkRangesDirty(Index, Index + Count - 1);
    if (!(fStateFlags & stLinesChanging)) RescanDirtyRanges();
  }
  if (fWrapPlugin) fWrapPlugin->LinesInserted(Index, Count);
  InvalidateLines(Index + 1, INT32_MAX);
  InvalidateGutterLines(Index + 1, INT32_MAX);
  if (HasOption(eoAutoSizeMaxScrollWidth)) {
    const int len = fLines->ExpandedLength(Index);
    if (len > fMaxScrollWidth) SetMaxScrollWidth(len);
  }
}

void TCustomSxEdit::ListDeleted(TObject*, int Index, int Count) {
  FollowLongScans(Index, 0, Count);
  if (fHighlighter && fLines->Count() > 0) {
    if (fDirtyLast >= Index + Count)
      fDirtyLast -= Count;
    else if (fDirtyLast >= Index)
      fDirtyLast = Index;
    if (fDirtyFirst > Index) fDirtyFirst = Index;
    MarkRangesDirty(std::max(Index - 1, 0), Index);
    if (!(fStateFlags & stLinesChanging)) RescanDirtyRanges();
  }
  if (fWrapPlugin) fWrapPlugin->LinesDeleted(Index, Count);
  InvalidateLines(Index + 1, INT32_MAX);
  InvalidateGutterLines(Index + 1, INT32_MAX);
}

void TCustomSxEdit::ListPutted(TObject*, int Index, int Count) {
  int last = Index + Count - 1;
  LongLineEdited(Index);
  bool rowsDone = false;
  if (fWrapPlugin) {
    const int added = fWrapPlugin->LinesChanged(Index, Count);
    int first = 0, last = 0;
    if (added == 0)
      InvalidateGutterLines(Index + 1, Index + Count);
    else if (Count == 1 && fWrapPlugin->LastChangedRows(first, last))
      // The gutter changes where rows of other lines moved: from the rows the line gained on.
      InvalidateGutterRows(last + 1 - std::max(added, 0), INT32_MAX);
    else
      InvalidateGutterLines(Index + 1, INT32_MAX);
    rowsDone = Count == 1 && InvalidateEditedRows(Index, added);
  }
  if (fHighlighter) {
    MarkRangesDirty(Index, last);
    if (!(fStateFlags & stLinesChanging)) RescanDirtyRanges();
  }
  if (!rowsDone && Count == 1) rowsDone = InvalidateEditedColumns(Index);
  if (!rowsDone) InvalidateLines(Index + 1, last + 1);
  if (HasOption(eoAutoSizeMaxScrollWidth)) {
    const int len = fLines->ExpandedLength(Index);
    if (len > fMaxScrollWidth) SetMaxScrollWidth(len);
  }
}

// ---- marks and bookmarks ------------------------------------------------------------------

void TCustomSxEdit::FirePlaceBookmark(TSxEditMark*& Mark) {
  if (OnPlaceBookmark) OnPlaceBookmark(this, Mark);
}

void TCustomSxEdit::FireClearBookmark(TSxEditMark*& Mark) {
  if (OnClearBookmark) OnClearBookmark(this, Mark);
}

void TCustomSxEdit::SetBookmark(int Number, int Char, int Line) {
  if (Number < 0 || Number > 9 || Line < 1 || Line > std::max(fLines->Count(), 1)) return;
  auto* mark = new TSxEditMark(this);
  mark->SetLine(Line);
  mark->SetChar(Char);
  mark->SetImageIndex(Number);
  mark->SetBookmarkNumber(Number);
  mark->SetVisible(true);
  mark->SetInternalImage(fBookMarkOpt->BookmarkImages() == nullptr);
  FirePlaceBookmark(mark);
  if (!mark) return;  // the handler took it
  if (fBookmarks[static_cast<std::size_t>(Number)]) ClearBookmark(Number);
  fBookmarks[static_cast<std::size_t>(Number)] = mark;
  fMarks->Add(mark);
}

void TCustomSxEdit::ClearBookmark(int Number) {
  if (Number < 0 || Number > 9) return;
  TSxEditMark*& slot = fBookmarks[static_cast<std::size_t>(Number)];
  if (!slot) return;
  TSxEditMark* mark = slot;
  FireClearBookmark(mark);
  fMarks->Remove(slot);
  delete slot;
  slot = nullptr;
}

void TCustomSxEdit::GotoBookmark(int Number) {
  if (Number < 0 || Number > 9) return;
  TSxEditMark* mark = fBookmarks[static_cast<std::size_t>(Number)];
  if (!mark || mark->Line() > fLines->Count()) return;
  IncPaintLock();
  try {
    SetCaretPosEx(false, BufferCoord(mark->Char(), mark->Line()));
    EnsureCaretVisibleEx(true);
    if (HasSelection()) InvalidateSelection();
    fSelBegin = fCaretPos;
    fSelEnd = fCaretPos;
    StatusChanged(scSelection);
  } catch (...) {
    DecPaintLock();
    throw;
  }
  DecPaintLock();
}

void TCustomSxEdit::ShiftMarksInserted(int FirstLine, int Count) {
  for (int i = 0; i < fMarks->Count(); ++i) {
    TSxEditMark* m = fMarks->Items(i);
    if (m->Line() >= FirstLine) m->SetLine(m->Line() + Count);
  }
}

void TCustomSxEdit::ShiftMarksDeleted(int FirstLine, int Count) {
  for (int i = 0; i < fMarks->Count(); ++i) {
    TSxEditMark* m = fMarks->Items(i);
    if (m->Line() >= FirstLine + Count)
      m->SetLine(m->Line() - Count);
    else if (m->Line() > FirstLine)
      m->SetLine(FirstLine);
  }
}

void TCustomSxEdit::FireGutterClick(TMouseButton Button, int X, int Y) {
  if (!OnGutterClick) return;
  const int line = RowToLine(PixelsToRowColumn(X, Y).Row);
  if (line > fLines->Count()) return;
  TSxEditMark* hit = nullptr;
  int offset = 0;
  for (TSxEditMark* m : fMarks->GetMarksForLine(line)) {
    if (X < offset + fBookMarkOpt->Xoffset()) {
      hit = m;
      break;
    }
    offset += fBookMarkOpt->Xoffset();
  }
  OnGutterClick(this, Button, X, Y, line, hit);
}
