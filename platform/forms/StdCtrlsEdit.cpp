// The standard controls: edit and memo.
#include "platform/forms/StdCtrls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/core/Clock.h"
#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Forms.h"
#include "platform/forms/FormsInternal.h"
#include "platform/forms/StdCtrlsInternal.h"

using namespace stdctrls_detail;

// ---- TCustomEdit ----------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TComponent* AOwner) : TCustomControl(AOwner) {
  fWidth = 121;
  fHeight = 21;
  fTabStop = true;
  fColor = clWindow;
  fParentColor = false;
  fBorderStyle = bsSingle;
  fCursor = crIBeam;
  fControlStyle.Exclude(csSetCaption);
  fControlStyle.Include(csDoubleClicks);
}

void TCustomEdit::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.Caption.clear();
}

int TCustomEdit::CharCount() const { return static_cast<int>(Utf8Length(fText)); }

// Stops are found from the character at hand, looking only as far as the cluster rules do.
int TCustomEdit::ClusterStop(int pos, bool up) const {
  if (!WholeClusters()) return std::clamp(pos, 0, CharCount());
  if (pos <= 0) return 0;
  const std::size_t at = Utf8OffsetOf(fText, static_cast<std::size_t>(pos));
  if (at >= fText.size()) return static_cast<int>(Utf8Length(fText));
  int stop = pos;
  for (std::size_t p = at; !SyllableStartsAt(fText, p);) {
    p = up ? Utf8Next(fText, p) : Utf8Prev(fText, p);
    stop += up ? 1 : -1;
  }
  return stop;
}

int TCustomEdit::PrevClusterStop(int pos) const {
  if (!WholeClusters()) return std::clamp(pos - 1, 0, CharCount());
  if (pos <= 0) return 0;
  const std::size_t at = Utf8OffsetOf(fText, static_cast<std::size_t>(pos));
  int stop = static_cast<int>(Utf8IndexOf(fText, at));
  std::size_t p = at;
  do {
    p = Utf8Prev(fText, p);
    --stop;
  } while (p > 0 && !SyllableStartsAt(fText, p));
  return stop;
}

int TCustomEdit::NextClusterStop(int pos) const {
  if (!WholeClusters()) return std::clamp(pos + 1, 0, CharCount());
  pos = std::max(pos, 0);
  std::size_t p = Utf8OffsetOf(fText, static_cast<std::size_t>(pos));
  if (p >= fText.size()) return static_cast<int>(Utf8Length(fText));
  int stop = static_cast<int>(Utf8IndexOf(fText, p));
  do {
    p = Utf8Next(fText, p);
    ++stop;
  } while (p < fText.size() && !SyllableStartsAt(fText, p));
  return stop;
}

String TCustomEdit::DisplayText() const {
  if (!fPasswordChar) return fText;
  String s;
  for (int i = 0, n = CharCount(); i < n; ++i) Utf8Append(s, fPasswordChar);
  return s;
}

void TCustomEdit::Change() {
  Modified = true;
  if (OnChange) OnChange(this);
}

void TCustomEdit::SetTextValue(const String& v) {
  String t = v;
  if (fCharCase == TEditCharCase::ecUpperCase)
    t = Utf8UpperCase(t);
  else if (fCharCase == TEditCharCase::ecLowerCase)
    t = Utf8LowerCase(t);
  if (t == fText) return;
  fText = t;
  fSelStart = fSelEnd = fAnchor = 0;
  fHasUndo = fTypingRun = false;  // a text set by the program cannot be undone
  fCaretInView = true;
  fScroll = 0;
  Invalidate();
  Perform(CM_TEXTCHANGED, 0, 0);
  Change();
}

void TCustomEdit::SetReadOnly(bool v) {
  fReadOnly = v;
  Invalidate();
}
void TCustomEdit::SetPasswordChar(char32_t v) {
  fPasswordChar = v;
  Invalidate();
}
void TCustomEdit::SetCharCase(TEditCharCase v) {
  fCharCase = v;
  SetTextValue(fText);
}

void TCustomEdit::SelectionMoved(int AOldStart, int AOldEnd, int AOldAnchor) {
  if (fSelStart == AOldStart && fSelEnd == AOldEnd && fAnchor == AOldAnchor) return;
  if (OnSelChange) OnSelChange(this);
}

void TCustomEdit::SetSelStart(int v) {
  EnsureText();
  fTypingRun = false;
  v = ClusterStop(Clamp(v, 0, CharCount()), false);
  const int start = fSelStart, end = fSelEnd, anchor = fAnchor;
  fSelStart = fSelEnd = fAnchor = v;
  Invalidate();
  SelectionMoved(start, end, anchor);
}
void TCustomEdit::SetSelLength(int v) {
  EnsureText();
  const int start = fSelStart, end = fSelEnd, anchor = fAnchor;
  fSelEnd = ClusterStop(Clamp(fSelStart + v, fSelStart, CharCount()), true);
  fAnchor = fSelStart;
  Invalidate();
  SelectionMoved(start, end, anchor);
}
String TCustomEdit::SelText() {
  EnsureText();
  return Utf8Copy(fText, fSelStart, fSelEnd - fSelStart);
}
void TCustomEdit::SetSelText(const String& v) { ReplaceSelection(v, false); }
void TCustomEdit::SelectAll() {
  EnsureText();
  fTypingRun = false;
  const int start = fSelStart, end = fSelEnd, anchor = fAnchor;
  fSelStart = fAnchor = 0;
  fSelEnd = CharCount();
  Invalidate();
  SelectionMoved(start, end, anchor);
}
void TCustomEdit::ClearSelection() {
  if (fSelEnd > fSelStart) ReplaceSelection("", true);
}
void TCustomEdit::CopyToClipboard() {
  EnsureText();
  if (fSelEnd > fSelStart && !fPasswordChar) Clipboard()->SetAsText(SelText());
}
void TCustomEdit::CutToClipboard() {
  if (fReadOnly) return;
  CopyToClipboard();
  ClearSelection();
}
void TCustomEdit::PasteFromClipboard() {
  if (!fReadOnly) ReplaceSelection(Clipboard()->AsText(), true);
}
void TCustomEdit::Undo() {
  EnsureText();
  if (!fHasUndo) return;
  String t = fUndoText;
  fUndoText = fText;
  fText = t;
  fSelStart = fSelEnd = fAnchor = CharCount();
  Invalidate();
  Perform(CM_TEXTCHANGED, 0, 0);
  Change();
}

void TCustomEdit::ReplaceSelection(const String& s, bool byUser, bool typing) {
  EnsureText();
  if (byUser && fReadOnly) return;
  String ins = s;
  if (!MultiLine()) {
    auto cut = ins.find_first_of("\r\n");
    if (cut != String::npos) ins.resize(cut);
  } else if (ins.find_first_of("\r\n") != String::npos) {
    // Every line break becomes CR LF (a lone LF, a lone CR, LF CR).
    String norm;
    norm.reserve(ins.size() + 8);
    for (std::size_t i = 0; i < ins.size(); ++i) {
      char c = ins[i];
      if (c == '\r' || c == '\n') {
        char other = c == '\r' ? '\n' : '\r';
        if (i + 1 < ins.size() && ins[i + 1] == other) ++i;
        norm += "\r\n";
      } else {
        norm += c;
      }
    }
    ins = std::move(norm);
  }
  if (fCharCase == TEditCharCase::ecUpperCase)
    ins = Utf8UpperCase(ins);
  else if (fCharCase == TEditCharCase::ecLowerCase)
    ins = Utf8LowerCase(ins);
  int selLen = fSelEnd - fSelStart;
  if (fMaxLength > 0) {
    int room = fMaxLength - (CharCount() - selLen);
    if (room <= 0) {
      ins.clear();
    } else if (static_cast<int>(Utf8Length(ins)) > room) {
      // The limit keeps whole syllables of the text as it reads with what stands before it.
      const String head = Utf8Copy(fText, 0, static_cast<std::size_t>(fSelStart)) + ins;
      const std::size_t before = head.size() - ins.size();
      ins.resize(std::max(SyllableCut(head, static_cast<std::size_t>(fSelStart + room)), before) - before);
    }
  }
  if (ins.empty() && selLen == 0) return;
  if (!(typing && fTypingRun && selLen == 0)) {
    fUndoText = fText;
    fHasUndo = true;
  }
  fTypingRun = typing;
  fCaretInView = true;
  std::size_t a = Utf8OffsetOf(fText, fSelStart), b = Utf8OffsetOf(fText, fSelEnd);
  fText = fText.substr(0, a) + ins + fText.substr(b);
  // Inserted text may join the cluster after it (a mark typed before a mark), a deletion the
  // clusters on its sides (two halves of a flag): the caret goes to that cluster's edge, after
  // what was typed, before what was joined.
  fSelStart = fSelEnd = fAnchor = ClusterStop(fSelStart + static_cast<int>(Utf8Length(ins)), !ins.empty());
  Invalidate();
  Perform(CM_TEXTCHANGED, 0, 0);
  Change();
}

void TCustomEdit::MoveCaret(int pos, bool extend) {
  EnsureText();
  fTypingRun = false;
  fCaretInView = true;
  pos = ClusterStop(Clamp(pos, 0, CharCount()), false);
  const int start = fSelStart, end = fSelEnd, anchor = fAnchor;
  if (extend) {
    fSelStart = std::min(fAnchor, pos);
    fSelEnd = std::max(fAnchor, pos);
    // the caret is at `pos`; keep the anchor
    if (pos < fAnchor) {
      fSelStart = pos;
      fSelEnd = fAnchor;
    }
  } else {
    fSelStart = fSelEnd = fAnchor = pos;
  }
  Invalidate();
  SelectionMoved(start, end, anchor);
}

namespace {

// The edit's line as the text output draws it: its clusters from left to right (those its font
// joins into one syllable taken together, as the caret steps over them), and the line's width.
// Positions count characters. The caret stands where the layout's own caret does: before a
// character where its glyphs start in its reading direction (but at the end of the text before a
// run read right to left), at the end where the last character's end; so a letter typed at the
// caret shows beside it, in right-to-left text too.
struct TEditLine {
  TEditLine(HDC dc, std::string_view text) {
    const std::vector<TEXTCLUSTER> clusters = GetTextClusters(dc, text, 0);
    std::vector<std::size_t> byteOf;  // each character's first byte
    for (std::size_t p = 0; p < text.size(); p = Utf8Next(text, p)) byteOf.push_back(p);
    byteOf.push_back(text.size());
    for (const TEXTCLUSTER& c : clusters) {
      const std::size_t first = static_cast<std::size_t>(c.first);
      if (!Clusters.empty() && Clusters.back().end == c.first && first < byteOf.size() &&
          SyllableJoinsAt(text, byteOf[first])) {
        TEXTCLUSTER& before = Clusters.back();
        before.end = c.end;
        before.left = std::min(before.left, c.left);
        before.right = std::max(before.right, c.right);
      } else {
        Clusters.push_back(c);
      }
      Count = std::max(Count, c.end);
    }
    Of.assign(static_cast<std::size_t>(Count), 0);
    for (std::size_t v = 0; v < Clusters.size(); ++v) {
      const TEXTCLUSTER& c = Clusters[v];
      Width = std::max(Width, c.right);
      for (int i = std::max(c.first, 0); i < c.end; ++i) Of[static_cast<std::size_t>(i)] = v;
    }
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    Ascent = tm.tmAscent;
    Cell = tm.tmHeight;
    Reach = GetTextLineExtent(dc, text, 0);
    if (Reach.Height() > Cell) Box = GetLineEditBox(dc, text);
  }
  // Where the text's cell (TextOut's top) goes in a box `height` pixels high: centred. A line whose
  // faces reach further than the font's cell (a fallback face's tall and deep script) is centred
  // as the text stack's own line edit centres it (its glyphs' boxes, the baseline its rounded
  // ascent below their top), so such a script neither sinks onto the box's bottom edge nor shows
  // other rows than that edit does.
  int Top(int height) const {
    if (Reach.Height() <= Cell) return std::max(1, (height - Cell) / 2);
    return (height - Box.height + 1) / 2 + Box.ascent - Ascent;
  }
  // The rows the caret and the selection take, from the text's cell top `top`: the faces' reach.
  std::pair<int, int> Rows(int top) const { return {top + Ascent - Reach.ascent, top + Ascent + Reach.descent}; }
  // The cluster that holds character `pos`, or nullptr at the end.
  const TEXTCLUSTER* At(int pos) const {
    return pos >= 0 && pos < Count ? &Clusters[Of[static_cast<std::size_t>(pos)]] : nullptr;
  }
  // Where the caret before character `pos` is drawn: beside the cluster `beside` (nullptr in an
  // empty line), at its trailing edge when `after`.
  struct TPlace {
    int x = 0;
    const TEXTCLUSTER* beside = nullptr;
    bool after = false;
  };
  TPlace PlaceOf(int pos) const {
    const TEXTCLUSTER* c = At(pos);
    // Where a run read right to left starts after text read left to right, the caret stays at the
    // end of that text, where the layout's own caret stands.
    const TEXTCLUSTER* before = pos > 0 ? At(pos - 1) : nullptr;
    if (before && (!c || (c->rtl && !before->rtl)))
      return TPlace{before->rtl ? before->left : before->right, before, true};
    if (!c) return TPlace{};
    return TPlace{c->rtl ? c->right : c->left, c, false};
  }
  // The x of the caret before character `pos`.
  int XOf(int pos) const { return PlaceOf(pos).x; }
  // The pixels the caret before `pos` and the glyphs it stands beside take, and whether the text
  // read after it goes to its left.
  std::pair<int, int> SpanOf(int pos, bool& leftward) const {
    const TPlace p = PlaceOf(pos);
    leftward = p.beside && p.beside->rtl && !p.after;
    if (!p.beside) return {p.x, p.x};
    return {std::min(p.x, p.beside->left), std::max(p.x, p.beside->right)};
  }
  // The caret position drawn at the edge of the cluster under `x` nearest to it: the cluster's own
  // edge, or where another position's caret stands there (the end of a run read the other way).
  int PosAt(int x) const {
    if (Clusters.empty()) return 0;
    const TEXTCLUSTER* under = &Clusters.back();
    if (x < Clusters.front().left) under = &Clusters.front();
    for (const TEXTCLUSTER& c : Clusters)
      if (x >= c.left && x < c.right) {
        under = &c;
        break;
      }
    const bool leftHalf = x < under->left + (under->right - under->left) / 2;
    const int edge = leftHalf ? under->left : under->right;
    const int own = leftHalf != under->rtl ? under->first : under->end;
    if (XOf(own) == edge) return own;
    int best = Count, distance = std::abs(XOf(Count) - edge);
    for (const TEXTCLUSTER& c : Clusters) {
      const int d = std::abs(XOf(c.first) - edge);
      if (d < distance || (d == distance && c.first < best)) {
        best = c.first;
        distance = d;
      }
    }
    return best;
  }
  // The first cluster edge at or right of `x`.
  int EdgeFrom(int x) const {
    int edge = Width;
    for (const TEXTCLUSTER& c : Clusters)
      if (c.left >= x) edge = std::min(edge, c.left);
    return edge;
  }
  std::vector<TEXTCLUSTER> Clusters;
  std::vector<std::size_t> Of;  // each character's cluster
  int Width = 0, Count = 0;
  int Ascent = 0, Cell = 0;  // the font's
  TEXTLINEEXTENT Reach;      // of the faces the line is drawn in
  TEXTLINEBOX Box;           // the text stack's line edit's, for a line beyond the font's cell
};

}  // namespace

int TCustomEdit::PosFromPoint(TPoint p) {
  EnsureText();
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  c.TextExtent("");  // selects the font
  const TEditLine line(c.Handle(), DisplayText());
  return line.PosAt(p.x - TextOrigin(line.Width));
}

TPoint TCustomEdit::PointFromPos(int pos) {
  EnsureText();
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  c.TextExtent("");  // selects the font
  const TEditLine line(c.Handle(), DisplayText());
  return TPoint{TextOrigin(line.Width) + line.XOf(pos), line.Top(ClientHeight())};
}

void TCustomEdit::SetAlignment(TAlignment v) {
  if (fAlignment == v) return;
  fAlignment = v;
  Invalidate();
}

int TCustomEdit::TextOrigin(int width) {
  const int room = ClientWidth() - fLeftMargin - fRightMargin;
  if (width > room) return fLeftMargin - fScroll;
  // A text that fits shows whole, placed by the alignment; a longer one scrolls from the left.
  if (fAlignment == taRightJustify) return fLeftMargin + room - width;
  if (fAlignment == taCenter) return fLeftMargin + (room - width) / 2;
  return fLeftMargin;
}

// The text is one line of the text output (shaped, in visual order); the selection's clusters
// are drawn again over the highlight, clipped to their places.
void TCustomEdit::Paint() {
  EnsureText();
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
  c->FillRect(r);
  const String shown = DisplayText();
  HDC dc = c->Handle();
  c->Font()->Assign(Font());
  c->TextExtent("");  // selects the objects
  const TEditLine line(dc, shown);
  // Keep the caret and the glyphs it stands before in view, the line's left edge on a cluster's.
  // Scrolled back to a caret, the text read after it shows: right of it, or left of it in text
  // read right to left (Home on a line that starts right to left shows its first words).
  const int caret = fSelEnd == fAnchor ? fSelStart : fSelEnd;
  const int caretX = line.XOf(caret);
  bool leftward = false;
  const auto [from, to] = line.SpanOf(caret, leftward);
  const int room = r.right - fLeftMargin - fRightMargin;
  if (line.Width <= room)
    fScroll = 0;
  else if (from < fScroll)
    fScroll = leftward ? line.EdgeFrom(to - room) : from;
  else if (to - fScroll > room)
    fScroll = line.EdgeFrom(to - room);
  const int y = line.Top(r.bottom);
  const auto [rowsTop, rowsBottom] = line.Rows(y);
  const int x = TextOrigin(line.Width);
  SetBkMode(dc, TRANSPARENT);
  const int saved = SaveDC(dc);
  if (fScroll > 0) IntersectClipRect(dc, fLeftMargin, 0, r.right, r.bottom);
  // A tall line's glyphs go on the text stack's edit's baseline to its fraction of a pixel (a
  // stacked consonant hanging below it lands on that edit's row); restored with the DC.
  SetTextBaselineFraction(dc, line.Box.baselineFraction);
  SetTextColor(dc, Ref(Enabled() ? Font()->Color() : clGrayText));
  TextOut(dc, x, y, shown);
  if ((Focused() || !HideSelection) && fSelEnd > fSelStart) {
    std::vector<RECT> parts;  // the selected clusters' places, joined where they touch
    for (const TEXTCLUSTER& k : line.Clusters) {
      if (k.end <= fSelStart || k.first >= fSelEnd) continue;
      if (!parts.empty() && parts.back().right == x + k.left)
        parts.back().right = x + k.right;
      else
        parts.push_back(RECT{x + k.left, rowsTop, x + k.right, rowsBottom});
    }
    SetTextColor(dc, Ref(clHighlightText));
    for (const RECT& part : parts) {
      FillSolid(dc, part, clHighlight);
      const int inner = SaveDC(dc);
      IntersectClipRect(dc, part.left, part.top, part.right, part.bottom);
      TextOut(dc, x, y, shown);
      RestoreDC(dc, inner);
    }
  }
  RestoreDC(dc, saved);
  if (Focused()) {
    // The caret spans the line's rows inside the box.
    const int caretTop = std::max(rowsTop, 0);
    CreateCaret(Handle(), HBITMAP(), 1, std::min(rowsBottom, static_cast<int>(r.bottom)) - caretTop);
    SetCaretPos(x + caretX, caretTop);
    ShowCaret(Handle());
  }
}

void TCustomEdit::Dispatch(TMessage& m) {
  EnsureText();
  static constexpr TMessageMethod<TCustomEdit> kMessages[] = {
      {WM_GETTEXTLENGTH, &TCustomEdit::WMGetTextLength},
      {WM_GETTEXT, &TCustomEdit::WMGetText},
      {WM_SETTEXT, &TCustomEdit::WMSetText},
      {EM_GETSEL, &TCustomEdit::EMGetSel},
      {EM_SETSEL, &TCustomEdit::EMSetSel},
      {EM_REPLACESEL, &TCustomEdit::EMReplaceSel},
      {EM_CANUNDO, &TCustomEdit::EMCanUndo},
      {EM_UNDO, &TCustomEdit::EMUndo},
      {EM_GETMODIFY, &TCustomEdit::EMGetModify},
      {EM_SETMODIFY, &TCustomEdit::EMSetModify},
      {EM_SETMARGINS, &TCustomEdit::EMSetMargins},
      {EM_POSFROMCHAR, &TCustomEdit::EMPosFromChar},
      {EM_CHARFROMPOS, &TCustomEdit::EMCharFromPos},
      {WM_SETFONT, &TCustomEdit::WMSetFont},
      {WM_GETFONT, &TCustomEdit::WMGetFont},
      {EM_EMPTYUNDOBUFFER, &TCustomEdit::EMEmptyUndoBuffer},
      {EM_SETREADONLY, &TCustomEdit::EMSetReadOnly},
      {EM_LIMITTEXT, &TCustomEdit::EMLimitText},
      {WM_CUT, &TCustomEdit::WMCut},
      {WM_COPY, &TCustomEdit::WMCopy},
      {WM_PASTE, &TCustomEdit::WMPaste},
      {WM_CLEAR, &TCustomEdit::WMClear},
      {WM_UNDO, &TCustomEdit::EMUndo},
      {WM_SETFOCUS, &TCustomEdit::WMSetFocus},
      {CM_ENTER, &TCustomEdit::CMEnter},
      {WM_KILLFOCUS, &TCustomEdit::WMKillFocus},
      {WM_LBUTTONDOWN, &TCustomEdit::WMLButtonDown},
      {WM_LBUTTONDBLCLK, &TCustomEdit::WMLButtonDblClk},
      {WM_MOUSEMOVE, &TCustomEdit::WMMouseMove},
      {WM_KEYDOWN, &TCustomEdit::WMKeyDown},
      {WM_CHAR, &TCustomEdit::WMChar},
  };
  if (!DispatchMessageMethod(*this, kMessages, m)) TCustomControl::Dispatch(m);
}

void TCustomEdit::WMGetTextLength(TMessage& m) { m.Result = static_cast<LRESULT>(GetText().size()); }

void TCustomEdit::WMGetText(TMessage& m) {
  String t = GetText();
  if (m.WParam == 0) return;
  std::size_t n = std::min<std::size_t>(t.size(), m.WParam - 1);
  std::copy_n(t.data(), n, reinterpret_cast<char*>(m.LParam));
  reinterpret_cast<char*>(m.LParam)[n] = 0;
  m.Result = static_cast<LRESULT>(n);
}

void TCustomEdit::WMSetText(TMessage& m) {
  SetText(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "");
  m.Result = 1;
}

void TCustomEdit::EMGetSel(TMessage& m) {
  if (m.WParam) *reinterpret_cast<DWORD*>(m.WParam) = static_cast<DWORD>(fSelStart);
  if (m.LParam) *reinterpret_cast<DWORD*>(m.LParam) = static_cast<DWORD>(fSelEnd);
  m.Result = MAKELONG(static_cast<WORD>(fSelStart), static_cast<WORD>(fSelEnd));
}

void TCustomEdit::EMSetSel(TMessage& m) {
  int a = static_cast<int>(static_cast<std::intptr_t>(m.WParam)), b = static_cast<int>(m.LParam);
  int n = CharCount();
  const int start = fSelStart, end = fSelEnd, anchor = fAnchor;
  if (a < 0) {
    fSelStart = fSelEnd = fAnchor = fSelEnd;
  } else {
    if (b < 0 || b > n) b = n;
    a = std::min(a, n);
    // The selection's ends go out to whole clusters; a caret inside one goes to its start.
    if (a == b) {
      a = b = ClusterStop(a, false);
    } else {
      a = ClusterStop(a, a > b);
      b = ClusterStop(b, b > a);
    }
    fAnchor = a;
    fSelStart = std::min(a, b);
    fSelEnd = std::max(a, b);
  }
  Invalidate();
  SelectionMoved(start, end, anchor);
}

void TCustomEdit::EMReplaceSel(TMessage& m) {
  ReplaceSelection(m.LParam ? reinterpret_cast<const char*>(m.LParam) : "", m.WParam != 0);
}

void TCustomEdit::EMCanUndo(TMessage& m) { m.Result = fHasUndo ? 1 : 0; }

void TCustomEdit::EMGetModify(TMessage& m) { m.Result = Modified ? 1 : 0; }

void TCustomEdit::EMSetModify(TMessage& m) { Modified = m.WParam != 0; }

void TCustomEdit::EMSetMargins(TMessage& m) {
  if (m.WParam & EC_LEFTMARGIN) fLeftMargin = LOWORD(static_cast<std::uintptr_t>(m.LParam));
  if (m.WParam & EC_RIGHTMARGIN) fRightMargin = HIWORD(static_cast<std::uintptr_t>(m.LParam));
  Invalidate();
}

void TCustomEdit::EMPosFromChar(TMessage& m) {
  TPoint p = PointFromPos(static_cast<int>(m.WParam));
  m.Result = MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

void TCustomEdit::EMCharFromPos(TMessage& m) {
  int pos = PosFromPoint(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
  m.Result = MAKELONG(static_cast<WORD>(pos), 0);
}

void TCustomEdit::WMSetFont(TMessage& m) {
  if (m.WParam) Font()->SetHandle(HFONT(static_cast<std::uintptr_t>(m.WParam)));
}

void TCustomEdit::WMGetFont(TMessage& m) { m.Result = static_cast<LRESULT>(Font()->Handle().value); }

void TCustomEdit::EMEmptyUndoBuffer(TMessage&) { fHasUndo = false; }

void TCustomEdit::EMSetReadOnly(TMessage& m) {
  SetReadOnly(m.WParam != 0);
  m.Result = 1;
}

void TCustomEdit::EMLimitText(TMessage& m) { fMaxLength = static_cast<int>(m.WParam); }

void TCustomEdit::WMCut(TMessage&) { CutToClipboard(); }

void TCustomEdit::WMCopy(TMessage&) { CopyToClipboard(); }

void TCustomEdit::WMPaste(TMessage&) { PasteFromClipboard(); }

void TCustomEdit::WMClear(TMessage&) { ClearSelection(); }

void TCustomEdit::EMUndo(TMessage& m) {
  m.Result = fHasUndo ? 1 : 0;
  Undo();
}

void TCustomEdit::WMSetFocus(TMessage& m) {
  TCustomControl::Dispatch(m);
  Invalidate();
}

// The text is selected when the edit becomes the form's active control, not each time its window
// gets the focus back (from a popup it opened, say), which would replace what is being typed.
void TCustomEdit::CMEnter(TMessage& m) {
  TCustomControl::Dispatch(m);
  if (AutoSelect && !MultiLine() && !(GetKeyState(VK_LBUTTON) < 0)) SelectAll();
}

void TCustomEdit::WMKillFocus(TMessage& m) {
  DestroyCaret();
  Invalidate();
  TCustomControl::Dispatch(m);
}

void TCustomEdit::WMLButtonDown(TMessage& m) {
  TCustomControl::Dispatch(m);
  if (!Focused() && CanFocus()) SetFocus();
  bool shift = GetKeyState(VK_SHIFT) < 0;
  MoveCaret(PosFromPoint(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}), shift);
}

void TCustomEdit::WMLButtonDblClk(TMessage& m) {
  TCustomControl::Dispatch(m);
  SelectAll();
}

void TCustomEdit::WMMouseMove(TMessage& m) {
  TCustomControl::Dispatch(m);
  if (m.WParam & MK_LBUTTON) MoveCaret(PosFromPoint(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)}), true);
}

void TCustomEdit::WMKeyDown(TMessage& m) {
  TCustomControl::Dispatch(m);  // OnKeyDown first; a cleared key stops here
  WORD key = static_cast<WORD>(m.WParam);
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  int caret = (fSelEnd != fAnchor) ? fSelEnd : fSelStart;
  switch (key) {
    case VK_LEFT:
      MoveCaret(shift ? PrevClusterStop(caret) : (fSelEnd > fSelStart ? fSelStart : PrevClusterStop(caret)), shift);
      break;
    case VK_RIGHT:
      MoveCaret(shift ? NextClusterStop(caret) : (fSelEnd > fSelStart ? fSelEnd : NextClusterStop(caret)), shift);
      break;
    case VK_HOME: MoveCaret(0, shift); break;
    case VK_END: MoveCaret(CharCount(), shift); break;
    case VK_DELETE:
      if (fReadOnly) break;
      if (shift) {
        Perform(WM_CUT, 0, 0);
      } else {
        if (fSelEnd == fSelStart) fSelEnd = NextClusterStop(fSelEnd);
        ReplaceSelection("", true);
      }
      break;
    case VK_INSERT:
      if (ctrl)
        Perform(WM_COPY, 0, 0);
      else if (shift)
        Perform(WM_PASTE, 0, 0);
      break;
  }
}

void TCustomEdit::WMChar(TMessage& m) {
  TCustomControl::Dispatch(m);  // OnKeyPress; a zero character stops here
  char32_t ch = static_cast<char32_t>(m.WParam);
  if (ch == 0) return;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  if (ch == 8) {
    if (fReadOnly) return;
    if (fSelEnd == fSelStart) fSelStart = PrevClusterStop(fSelStart);
    ReplaceSelection("", true);
  } else if (ctrl && (ch == 1 || ch == U'a' || ch == U'A')) {
    SelectAll();
  } else if (ctrl && (ch == 3 || ch == U'c')) {
    // The clipboard keys send the clipboard messages, as the system's edit does, so that a
    // control hooking them (a masked edit) handles the keys too.
    Perform(WM_COPY, 0, 0);
  } else if (ctrl && (ch == 22 || ch == U'v')) {
    Perform(WM_PASTE, 0, 0);
  } else if (ctrl && (ch == 24 || ch == U'x')) {
    Perform(WM_CUT, 0, 0);
  } else if (ctrl && (ch == 26 || ch == U'z')) {
    Undo();
  } else if (ch == '\r' && MultiLine()) {
    ReplaceSelection("\r\n", true);
  } else if (ch == '\t' && MultiLine()) {
    ReplaceSelection("\t", true);
  } else if (ch >= 32 && !ctrl) {
    ReplaceSelection(Utf8Encode(ch), true, true);
  }
}

// ---- TCustomMemo ----------------------------------------------------------------------------

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), fLines(std::make_unique<TStringList>()) {
  fWidth = 185;
  fHeight = 89;
  AutoSelect = false;
  fLines->OnChange = TNotifyEvent(this, &TCustomMemo::LinesChanged);
}
TCustomMemo::~TCustomMemo() { fLines->OnChange = nullptr; }

TStrings* TCustomMemo::Lines() { return fLines.get(); }

void TCustomMemo::LinesChanged(TObject*) {
  if (fSyncing) return;
  // Joining on every change would make adding N lines quadratic: the text is joined later.
  fTextDirty = true;
  ++fTextVersion;
  fHasUndo = false;
  Invalidate();
  if (OnChange) OnChange(this);
}

void TCustomMemo::EnsureText() {
  if (!fTextDirty) return;
  fTextDirty = false;
  String t = fLines->Text();
  if (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0)
    t.resize(t.size() - 2);
  else if (!t.empty() && t.back() == '\n')
    t.pop_back();
  fText = std::move(t);
  int n = CharCount();
  fSelStart = std::min(fSelStart, n);
  fSelEnd = std::min(fSelEnd, n);
  fAnchor = std::min(fAnchor, n);
}

String TCustomMemo::GetText() {
  EnsureText();
  return fText;
}

void TCustomMemo::SetTextValue(const String& v) {
  fTextDirty = false;
  fSyncing = true;
  try {
    fLines->SetText(v);
  } catch (...) {
    fSyncing = false;
    throw;
  }
  fSyncing = false;
  ++fTextVersion;
  TCustomEdit::SetTextValue(v);
}

void TCustomMemo::Change() {
  ++fTextVersion;
  if (!fSyncing) {
    fSyncing = true;
    fLines->SetText(fText);
    fSyncing = false;
  }
  TCustomEdit::Change();
}

void TCustomMemo::SetScrollBars(TScrollStyle v) {
  fScrollBars = v;
  RecreateWnd();
}

void TCustomMemo::CreateParams(TCreateParams& p) {
  TCustomEdit::CreateParams(p);
  if (fScrollBars == ssVertical || fScrollBars == ssBoth) p.Style |= WS_VSCROLL;
  if (fScrollBars == ssHorizontal || fScrollBars == ssBoth) p.Style |= WS_HSCROLL;
}

LRESULT TCustomMemo::DialogCode() {
  LRESULT r = DLGC_WANTARROWS | DLGC_WANTCHARS;
  if (WantReturns) r |= DLGC_WANTALLKEYS;
  if (WantTabs) r |= DLGC_WANTTAB;
  return r;
}

int TCustomMemo::LineHeight() {
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  return c.TextHeight("Qq");
}

TPoint TCustomMemo::LineColOf(int pos) {
  EnsureText();
  int line = 0, col = 0, i = 0;
  for (std::size_t p = 0; p < fText.size() && i < pos; p = Utf8Next(fText, p), ++i) {
    if (fText[p] == '\n') {
      ++line;
      col = 0;
    } else if (fText[p] != '\r') {
      ++col;
    }
  }
  return TPoint{col, line};
}

TPoint TCustomMemo::CaretPos() { return LineColOf(fSelEnd != fAnchor ? fSelEnd : fSelStart); }

int TCustomMemo::PosOf(int line, int col) {
  EnsureText();
  int lines = fLines->Count();
  if (lines == 0) return 0;
  line = std::clamp(line, 0, lines - 1);
  int pos = 0;
  for (int i = 0; i < line; ++i) pos += static_cast<int>(Utf8Length((*fLines)[i])) + 2;
  return pos + std::clamp(col, 0, static_cast<int>(Utf8Length((*fLines)[line])));
}

int TCustomMemo::VisibleLines() { return std::max(1, ClientHeight() / std::max(LineHeight(), 1)); }

const std::vector<TCustomMemo::TRow>& TCustomMemo::Rows() {
  EnsureText();
  const bool wrap = Wraps();
  const int width = ClientWidth() - fLeftMargin - fRightMargin;
  if (fRowsVersion == fTextVersion && fRowsWrapped == wrap && (!wrap || fRowsWidth == width) && fRowsFont &&
      fRowsFont->Equals(*Font()))
    return fRows;
  fRows.clear();
  ++fRowsBuild;
  fRowsVersion = fTextVersion;
  fRowsWrapped = wrap;
  fRowsWidth = width;
  if (!fRowsFont) fRowsFont = std::make_unique<TFont>();
  fRowsFont->Assign(Font());
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  int pos = 0;
  for (int i = 0; i < fLines->Count(); ++i) {
    const String& line = (*fLines)[i];
    const int length = static_cast<int>(Utf8Length(line));
    // Without room for a character nothing wraps (a memo not laid out yet).
    const std::vector<int> starts =
        wrap && width > 0 ? GetWordBreakRows(c.Handle(), line, width, DT_EXPANDTABS | DT_EDITCONTROL) : std::vector{0};
    for (std::size_t k = 0; k < starts.size(); ++k) {
      const int end = k + 1 < starts.size() ? starts[k + 1] : length;
      fRows.push_back(TRow{i, starts[k], end, pos + starts[k]});
    }
    pos += length + 2;
  }
  return fRows;
}

int TCustomMemo::RowOf(int pos) {
  const std::vector<TRow>& rows = Rows();
  auto after = std::upper_bound(rows.begin(), rows.end(), pos, [](int p, const TRow& r) { return p < r.Pos; });
  return std::max(0, static_cast<int>(after - rows.begin()) - 1);
}

String TCustomMemo::RowText(const TRow& row) { return Utf8Copy((*fLines)[row.Line], row.Start, row.End - row.Start); }

int TCustomMemo::RowLimit(int row) {
  const std::vector<TRow>& rows = Rows();
  const TRow& r = rows[row];
  const bool wrapped = row + 1 < static_cast<int>(rows.size()) && rows[row + 1].Line == r.Line;
  return r.Pos + (wrapped ? std::max(0, r.End - r.Start - 1) : r.End - r.Start);
}

int TCustomMemo::PosInRow(int row, int x) {
  const TRow& r = Rows()[row];
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  std::vector<int> adv = GetDrawTextAdvances(c.Handle(), RowText(r), DT_EXPANDTABS);
  const int count = RowLimit(row) - r.Pos;
  int left = fLeftMargin - fHScroll, col = 0;
  while (col < count && col < static_cast<int>(adv.size()) && x >= left + adv[col] / 2) left += adv[col++];
  return r.Pos + col;
}

int TCustomMemo::PosFromPoint(TPoint p) {
  const int rows = RowCount();
  if (rows == 0) return 0;
  int row = fScroll + std::max(0, static_cast<int>(p.y) - 1) / std::max(LineHeight(), 1);
  return PosInRow(std::min(row, rows - 1), p.x);
}

TPoint TCustomMemo::PointFromPos(int pos) {
  if (RowCount() == 0) return TPoint{fLeftMargin, 1 - fScroll * LineHeight()};
  const int row = RowOf(pos);
  const TRow& r = Rows()[row];
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  std::vector<int> adv = GetDrawTextAdvances(c.Handle(), RowText(r), DT_EXPANDTABS);
  int x = fLeftMargin - fHScroll;
  for (int i = 0; i < pos - r.Pos && i < static_cast<int>(adv.size()); ++i) x += adv[i];
  return TPoint{x, 1 + (row - fScroll) * LineHeight()};
}

// The bars the memo asks for stay, disabled while everything fits, as the system's memo keeps
// them: the width the rows wrap in does not change with their count.
void TCustomMemo::UpdateScrollBar() {
  if (!HandleAllocated()) return;
  SCROLLINFO si;
  si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  if (fScrollBars == ssVertical || fScrollBars == ssBoth) {
    si.nMax = std::max(0, RowCount() - 1);
    si.nPage = static_cast<UINT>(VisibleLines());
    si.nPos = fScroll;
    SetScrollInfo(Handle(), SB_VERT, &si, TRUE);
  }
  if (fScrollBars == ssHorizontal || fScrollBars == ssBoth) {
    // One pixel more than the widest row: the caret after its last character.
    si.nMax = Wraps() ? 0 : WidestRow();
    si.nPage = static_cast<UINT>(ViewWidth());
    si.nPos = fHScroll;
    SetScrollInfo(Handle(), SB_HORZ, &si, TRUE);
  }
}

int TCustomMemo::ViewWidth() { return std::max(1, ClientWidth() - fLeftMargin - fRightMargin); }

int TCustomMemo::WidestRow() {
  const std::vector<TRow>& rows = Rows();
  if (fWidestBuild == fRowsBuild) return fWidest;
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  int widest = 0;
  for (const TRow& r : rows) {
    int w = 0;
    for (int a : GetDrawTextAdvances(c.Handle(), RowText(r), DT_EXPANDTABS)) w += a;
    widest = std::max(widest, w);
  }
  fWidest = widest;
  fWidestBuild = fRowsBuild;
  return fWidest;
}

int TCustomMemo::LastHScroll() { return Wraps() ? 0 : std::max(0, WidestRow() + 1 - ViewWidth()); }

void TCustomMemo::ScrollSideways(int x) {
  x = std::clamp(x, 0, LastHScroll());
  if (x == fHScroll) return;
  fHScroll = x;
  UpdateScrollBar();
  Invalidate();
}

void TCustomMemo::ScrollTo(int line) {
  line = std::clamp(line, 0, fScroller.LastTop());
  if (line == fScroll) return;
  fScroll = line;
  if (HandleAllocated()) {
    UpdateScrollBar();
    if (HWND parent = GetParent(Handle()))
      SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetWindowLong(Handle(), GWL_ID)), EN_VSCROLL),
                  static_cast<LPARAM>(Handle().value));
  }
  Invalidate();
}

void TCustomMemo::Paint() {
  EnsureText();
  TCanvas* c = Canvas();
  TRect r = ClientRect();
  c->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
  c->FillRect(r);
  c->Font()->Assign(Font());
  HDC dc = c->Handle();
  c->TextExtent("");
  int lh = LineHeight();
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Ref(Font()->Color()));
  const int caret = fSelEnd != fAnchor ? fSelEnd : fSelStart;
  const std::vector<TRow>& rows = Rows();
  if (fCaretInView) {
    fCaretInView = false;
    fScroll = fScroller.TopToShow(RowOf(caret));
    const int x = PointFromPos(caret).x;
    if (x < fLeftMargin) fHScroll -= fLeftMargin - x;
    else if (x >= fLeftMargin + ViewWidth()) fHScroll += x - (fLeftMargin + ViewWidth()) + 1;
  }
  fScroll = std::clamp(fScroll, 0, std::max(0, static_cast<int>(rows.size()) - 1));
  fHScroll = std::clamp(fHScroll, 0, LastHScroll());
  UpdateScrollBar();
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, fLeftMargin, 0, fLeftMargin + ViewWidth(), r.bottom);
  int y = 1;
  for (int i = fScroll; i < static_cast<int>(rows.size()) && y < r.bottom; ++i, y += lh) {
    RECT lr{fLeftMargin - fHScroll, y, r.right - fRightMargin, y + lh};
    DrawText(dc, RowText(rows[i]), &lr, DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS | DT_SINGLELINE);
  }
  RestoreDC(dc, saved);
  if (Focused()) {
    const TPoint at = PointFromPos(caret);
    CreateCaret(Handle(), HBITMAP(), 1, lh);
    SetCaretPos(at.x, at.y);
    ShowCaret(Handle());
  }
}

void TCustomMemo::Dispatch(TMessage& m) {
  EnsureText();
  static constexpr TMessageMethod<TCustomMemo> kMessages[] = {
      {EM_GETLINECOUNT, &TCustomMemo::EMGetLineCount}, {EM_GETFIRSTVISIBLELINE, &TCustomMemo::EMGetFirstVisibleLine},
      {EM_LINESCROLL, &TCustomMemo::EMLineScroll},     {EM_LINEINDEX, &TCustomMemo::EMLineIndex},
      {EM_GETLINE, &TCustomMemo::EMGetLine},           {EM_CHARFROMPOS, &TCustomMemo::EMCharFromPos},
      {WM_VSCROLL, &TCustomMemo::WMVScroll},           {WM_HSCROLL, &TCustomMemo::WMHScroll},
      {WM_MOUSEWHEEL, &TCustomMemo::WMMouseWheel},
      {WM_KEYDOWN, &TCustomMemo::WMKeyDown},           {WM_WINDOWPOSCHANGED, &TCustomMemo::WMWindowPosChanged},
  };
  if (!DispatchMessageMethod(*this, kMessages, m)) TCustomEdit::Dispatch(m);
}

void TCustomMemo::EMGetLineCount(TMessage& m) { m.Result = std::max(1, RowCount()); }

void TCustomMemo::EMGetFirstVisibleLine(TMessage& m) { m.Result = fScroll; }

void TCustomMemo::EMLineScroll(TMessage& m) {
  ScrollTo(fScroll + static_cast<int>(m.LParam));
  m.Result = 1;
}

void TCustomMemo::EMLineIndex(TMessage& m) {
  int line = static_cast<int>(static_cast<std::intptr_t>(m.WParam));
  if (line < 0) line = RowOf(fSelEnd != fAnchor ? fSelEnd : fSelStart);
  const int rows = RowCount();
  m.Result = line > std::max(0, rows - 1) ? -1 : rows == 0 ? 0 : Rows()[line].Pos;
}

void TCustomMemo::EMGetLine(TMessage& m) {
  int line = static_cast<int>(m.WParam);
  auto* buf = reinterpret_cast<char*>(m.LParam);
  if (!buf || line < 0 || line >= RowCount()) {
    m.Result = 0;
    return;
  }
  WORD room = 0;
  std::memcpy(&room, buf, sizeof room);  // the first word holds the buffer's size
  String t = RowText(Rows()[line]);
  std::size_t n = std::min<std::size_t>(t.size(), room);
  std::memcpy(buf, t.data(), n);
  m.Result = static_cast<LRESULT>(n);
}

void TCustomMemo::EMCharFromPos(TMessage& m) {
  int pos = PosFromPoint(TPoint{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)});
  m.Result = MAKELONG(static_cast<WORD>(pos), static_cast<WORD>(RowOf(pos)));
}

void TCustomMemo::WMVScroll(TMessage& m) { ScrollTo(fScroller.ScrollPos(m.WParam)); }

void TCustomMemo::WMHScroll(TMessage& m) {
  TMeasureCanvas c;
  c.Font()->Assign(Font());
  ScrollSideways(ScrollMessagePos(this, SB_HORZ, m.WParam, fHScroll, std::max(1, c.TextWidth("0")), ViewWidth(),
                                  LastHScroll()));
}

void TCustomMemo::WMMouseWheel(TMessage& m) {
  TCustomControl::Dispatch(m);
  if (!m.Result) ScrollTo(fScroller.WheelPos(m.WParam));
  m.Result = 1;
}

void TCustomMemo::WMKeyDown(TMessage& m) {
  if (m.WParam == VK_UP || m.WParam == VK_DOWN || m.WParam == VK_PRIOR || m.WParam == VK_NEXT ||
      ((m.WParam == VK_HOME || m.WParam == VK_END) && GetKeyState(VK_CONTROL) >= 0)) {
    TCustomControl::Dispatch(m);
    const int rows = RowCount();
    if (rows == 0) return;
    // Up and down keep the caret's place across the rows; Home and End go to the row's ends.
    const int caret = fSelEnd != fAnchor ? fSelEnd : fSelStart;
    const int row = RowOf(caret);
    int target = row;
    switch (m.WParam) {
      case VK_UP: target -= 1; break;
      case VK_DOWN: target += 1; break;
      case VK_PRIOR: target -= VisibleLines(); break;
      case VK_NEXT: target += VisibleLines(); break;
    }
    if (target < 0 || target >= rows) {
      if (m.WParam == VK_UP || m.WParam == VK_DOWN) return;
      target = std::clamp(target, 0, rows - 1);
    }
    const int pos = m.WParam == VK_HOME  ? Rows()[row].Pos
                    : m.WParam == VK_END ? RowLimit(row)
                                         : PosInRow(target, PointFromPos(caret).x);
    MoveCaret(pos, GetKeyState(VK_SHIFT) < 0);
    return;
  }
  TCustomEdit::Dispatch(m);
}

void TCustomMemo::WMWindowPosChanged(TMessage& m) {
  TCustomEdit::Dispatch(m);
  Invalidate();
}
