// A single-line edit's text as its readers read it: drawn as one shaped line (the picture the
// text stack draws of it), caret and selection stepping over whole clusters.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "FormsTestUtil.h"
#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Clipbrd.h"
#include "platform/forms/Mask.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/TextReference.h"

namespace {

// The plain model of an edit: its text's cluster stops found by walking the text from its
// start, the caret and the anchor in characters.
struct TEditModel {
  std::string Text;
  int Anchor = 0, Caret = 0;

  std::vector<int> Stops() const {
    std::vector<int> stops{0};
    int chars = 0;
    for (std::size_t p = 0; p < Text.size();) {
      const std::size_t e = GraphemeEnd(Text, p);
      chars += static_cast<int>(Utf8Length(std::string_view(Text).substr(p, e - p)));
      stops.push_back(chars);
      p = e;
    }
    return stops;
  }
  int Count() const { return Stops().back(); }
  int Down(int pos) const {
    const std::vector<int> s = Stops();
    return *std::prev(std::upper_bound(s.begin(), s.end(), std::clamp(pos, 0, s.back())));
  }
  int Up(int pos) const {
    const std::vector<int> s = Stops();
    return *std::lower_bound(s.begin(), s.end(), std::clamp(pos, 0, s.back()));
  }
  int Prev(int pos) const { return pos <= 0 ? 0 : Down(pos - 1); }
  int Next(int pos) const { return pos >= Count() ? Count() : Up(pos + 1); }
  int Start() const { return std::min(Anchor, Caret); }
  int End() const { return std::max(Anchor, Caret); }
  void Move(int pos, bool extend) {
    Caret = pos;
    if (!extend) Anchor = pos;
  }
  // Typed or pasted text lands after the cluster it joins; a deletion's caret goes before the
  // cluster its two sides make.
  void Replace(const std::string& with) {
    if (with.empty() && Start() == End()) return;
    const std::size_t a = Utf8OffsetOf(Text, static_cast<std::size_t>(Start()));
    const std::size_t b = Utf8OffsetOf(Text, static_cast<std::size_t>(End()));
    const int at = Start() + static_cast<int>(Utf8Length(with));
    Text = Text.substr(0, a) + with + Text.substr(b);
    Anchor = Caret = with.empty() ? Down(at) : Up(at);
  }
};

// Characters that make clusters with their neighbours or stand alone: marks, joiners, regional
// indicators, skin tones, viramas, vowel signs, jamo, keycap parts, right-to-left letters.
const char* const kPieces[] = {
    "a",          "b",          " ",          "\u00E9",     "\u0301",     "\U0001F1E9", "\U0001F1EA",
    "\U0001F44D", "\U0001F3FD", "\u200D",     "\U0001F468", "\U0001F469", "1",          "\uFE0F",
    "\u20E3",     "\u0915",     "\u094D",     "\u0937",     "\u093F",     "\u0E01",     "\u0E33",
    "\u0645",     "\u0631",     "\u05E9",     "\u05B8",     "\u1100",     "\u1161",
};

std::string RandomPieces(std::mt19937& rng, int most) {
  std::string s;
  const int n = std::uniform_int_distribution<int>(0, most)(rng);
  for (int i = 0; i < n; ++i) {
    s += kPieces[std::uniform_int_distribution<std::size_t>(0, std::size(kPieces) - 1)(rng)];
  }
  return s;
}

}  // namespace

// Arrows, Shift, Home and End, Backspace, Delete, typing, pasting over a selection and positions a
// caller sets, at random over mixed-script text: the edit agrees with the plain model at every
// step, so the caret never stands inside a cluster and a deletion never takes half of one.
TEST(EditText, KeysStepAndDeleteWholeClustersAsThePlainModelDoes) {
  TFormsSession s;
  TPlainForm f;
  auto* e = new TEdit(&f);
  e->SetParent(&f);
  e->SetBounds(10, 10, 200, 21);
  f.Show();
  e->SetFocus();
  s.ProcessMessages();
  auto shifted = [&](WORD key, bool shift) {
    if (shift) s.KeyDown(VK_SHIFT);
    s.Key(key);
    if (shift) s.KeyUp(VK_SHIFT);
  };
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    TEditModel m;
    m.Text = RandomPieces(rng, 12);
    e->SetText(m.Text);
    for (int step = 0; step < 150; ++step) {
      const int op = std::uniform_int_distribution<int>(0, 10)(rng);
      const bool shift = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
      std::string what;
      switch (op) {
        case 0:
        case 1:
          what = shift ? "Shift+Left" : "Left";
          shifted(VK_LEFT, shift);
          m.Move(shift || m.Start() == m.End() ? m.Prev(m.Caret) : m.Start(), shift);
          break;
        case 2:
        case 3:
          what = shift ? "Shift+Right" : "Right";
          shifted(VK_RIGHT, shift);
          m.Move(shift || m.Start() == m.End() ? m.Next(m.Caret) : m.End(), shift);
          break;
        case 4:
          what = shift ? "Shift+Home" : "Home";
          shifted(VK_HOME, shift);
          m.Move(0, shift);
          break;
        case 5:
          what = shift ? "Shift+End" : "End";
          shifted(VK_END, shift);
          m.Move(m.Count(), shift);
          break;
        case 6:
          what = "Backspace";
          s.Key(VK_BACK, "\b");
          if (m.Start() == m.End()) m.Anchor = m.Prev(m.Caret);
          m.Replace("");
          break;
        case 7:
          what = "Delete";
          s.Key(VK_DELETE);
          if (m.Start() == m.End()) m.Anchor = m.Next(m.Caret);
          m.Replace("");
          break;
        case 8: {
          const std::string typed = RandomPieces(rng, 1);
          if (typed.empty()) continue;
          what = "typing " + typed;
          s.Type(typed);
          m.Replace(typed);
          break;
        }
        case 9: {
          const std::string pasted = RandomPieces(rng, 4);
          what = "pasting " + pasted;
          Clipboard()->SetAsText(pasted);
          s.KeyDown(VK_CONTROL);
          s.Key('V', "\x16");
          s.KeyUp(VK_CONTROL);
          m.Replace(pasted);
          break;
        }
        case 10: {
          const int count = static_cast<int>(Utf8Length(m.Text));
          const int at = std::uniform_int_distribution<int>(0, count)(rng);
          const int length = std::uniform_int_distribution<int>(0, count - at)(rng);
          what = "SelStart " + std::to_string(at) + " SelLength " + std::to_string(length);
          e->SetSelStart(at);
          e->SetSelLength(length);
          m.Anchor = m.Caret = m.Down(at);
          m.Caret = m.Up(std::clamp(m.Anchor + length, m.Anchor, count));
          break;
        }
      }
      SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + ": " + what);
      ASSERT_EQ(e->Text(), m.Text);
      ASSERT_EQ(e->SelStart(), m.Start());
      ASSERT_EQ(e->SelLength(), m.End() - m.Start());
    }
  }
}

// EM_SETSEL takes the selection's ends out to whole clusters and puts a caret inside one at its
// start; EM_GETSEL and SelText read what the edit holds.
TEST(EditText, PositionsInsideAClusterGoToItsEdges) {
  TFormsSession s;
  TPlainForm f;
  auto* e = new TEdit(&f);
  e->SetParent(&f);
  // a, thumb with skin tone (2), flag (2), keycap (3), e + acute (2), b
  e->SetText("a\U0001F44D\U0001F3FD\U0001F1E9\U0001F1EA1\uFE0F\u20E3e\u0301b");
  struct Case {
    int from, to;    // asked
    int start, end;  // given
  } cases[] = {
      {2, 2, 1, 1}, {2, 4, 1, 5}, {4, 2, 1, 5}, {6, 9, 5, 10}, {0, 9, 0, 10}, {9, 9, 8, 8}, {0, -1, 0, 11},
  };
  for (const Case& c : cases) {
    e->Perform(EM_SETSEL, static_cast<WPARAM>(c.from), c.to);
    DWORD a = 0, b = 0;
    e->Perform(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(static_cast<int>(a), c.start) << c.from << ".." << c.to;
    EXPECT_EQ(static_cast<int>(b), c.end) << c.from << ".." << c.to;
  }
  e->SetSelStart(7);  // inside the keycap
  e->SetSelLength(1);
  EXPECT_EQ(e->SelStart(), 5);
  EXPECT_EQ(e->SelText(), "1\uFE0F\u20E3");
}

// A masked edit keeps its positions, one character each, even where characters make one cluster:
// a letter and its accent in two positions are two steps and two deletions.
TEST(EditText, AMaskedEditStepsByItsPositions) {
  TFormsSession s;
  TPlainForm f;
  auto* e = new TMaskEdit(&f);
  e->SetParent(&f);
  e->SetEditMask("CCC;1;_");
  f.Show();
  e->SetFocus();
  s.Type("e\u0301x");
  ASSERT_EQ(e->EditText(), "e\u0301x");
  s.Key(VK_LEFT);
  s.Key(VK_LEFT);
  EXPECT_EQ(e->SelStart(), 1);
  e->SetSelStart(1);
  e->SetSelLength(1);
  EXPECT_EQ(e->SelText(), "\u0301");
  s.Key(VK_DELETE);
  EXPECT_EQ(e->EditText(), "ex");
}

namespace {

constexpr const char* kFace = "Tahoma";
constexpr int kPx = 16;

// An edit in an installed face beside another edit that holds the focus, so neither caret nor
// selection shows.
struct TShapedEdits {
  TShapedEdits() : f(420, 80) {
    SetFontSource(nullptr);
    EnsureGuiApplication();
    f.Show();
    other = new TEdit(&f);
    other->SetParent(&f);
    other->SetBounds(0, 56, 50, 21);
  }
  template <class T>
  T* Add(int width) {
    auto* e = new T(&f);
    e->SetParent(&f);
    e->SetBounds(0, 26 * added++, width, 24);
    e->Font()->SetName(kFace);
    e->Font()->SetHeight(-kPx);
    e->SetColor(clWhite);
    e->Font()->SetColor(clBlack);
    return e;
  }
  // Differing pixels between the edit's text area and the text stack's drawing of `text` at
  // client x `origin` (the edit's text colours black on white). `ownLine`: the reference is the
  // platform's own TextOut of the line instead, for emoji sequences the text stack draws in
  // pieces (a keycap, a skin tone) and the platform whole from the colour face.
  int Differing(TCustomEdit* e, const std::string& text, int origin, bool ownLine = false) {
    other->SetFocus();
    const Surface snap = s.Snapshot(e->Handle());
    const int border = (e->Width() - e->ClientWidth()) / 2;
    const int top = HIWORD(e->Perform(EM_POSFROMCHAR, 0, 0));
    TMeasureCanvas c;
    c.Font()->Assign(e->Font());
    TEXTMETRIC tm;
    c.TextExtent("");  // selects the font
    GetTextMetrics(c.Handle(), &tm);
    TReferenceLine qt = ReferenceTextLine(kFace, kPx, text, POINT{border + origin, border + top}, tm.tmAscent, false,
                                          snap.Width(), snap.Height());
    if (ownLine) {
      auto line = std::make_shared<Surface>(snap.Width(), snap.Height());
      HDC dc = CreateSurfaceDC(line, POINT{}, HRGN());
      RECT all{0, 0, snap.Width(), snap.Height()};
      HBRUSH white = CreateSolidBrush(clWhite);
      FillRect(dc, &all, white);
      DeleteObject(white);
      HFONT old = SelectObject(dc, e->Font()->Handle());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, clBlack);
      TextOut(dc, border + origin, border + top, text);
      SelectObject(dc, old);
      DeleteDC(dc);
      for (int y = 0; y < snap.Height(); ++y)
        for (int x = 0; x < snap.Width(); ++x)
          qt.Pixels[static_cast<std::size_t>(y * snap.Width() + x)] = line->At(x, y) & 0xFFFFFF;
    }
    int differing = 0;
    // Inside the margins: the text is clipped at the left one when scrolled.
    for (int y = border; y < snap.Height() - border; ++y)
      for (int x = border + 2; x < snap.Width() - border; ++x) {
        differing += (snap.At(x, y) & 0xFFFFFF) != qt.Pixels[static_cast<std::size_t>(y * snap.Width() + x)];
      }
    return differing;
  }
  TFormsSession s;  // before the form: the session outlives it
  TPlainForm f;
  TEdit* other = nullptr;
  int added = 0;
};

struct TScriptLine {
  const char* name;
  std::string text;
  bool ownLine = false;  // compared with the platform's own line (see Differing)
};
const TScriptLine kScriptLines[] = {
    {"arabic", "\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"},
    {"hebrew", "\u05E9\u05DC\u05D5\u05DD abc"},
    {"hindi", "\u0928\u092E\u0938\u094D\u0924\u0947 \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F \u0915\u093F"},
    {"thai", "\u0E01\u0E33 \u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35"},
    {"flags", "\U0001F1E9\U0001F1EA \U0001F1EB\U0001F1F7"},
    {"family", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 ok"},
    {"keycap and skin tone", "1\uFE0F\u20E3 \U0001F44D\U0001F3FD \u00E9 \u05E9\u05DC\u05D5\u05DD", true},
};

}  // namespace

// Each script's line in an edit and in a masked edit is the picture the text stack draws of it in the same face: letters joined, marks on their bases,
// emoji sequences whole, right-to-left runs in visual order.
TEST(EditText, AnEditDrawsItsTextAsTheTextStackDrawsTheLine) {
  TShapedEdits t;
  auto* edit = t.Add<TEdit>(400);
  auto* masked = t.Add<TMaskEdit>(400);
  for (const TScriptLine& l : kScriptLines) {
    SCOPED_TRACE(l.name);
    edit->SetText(l.text);
    EXPECT_EQ(t.Differing(edit, l.text, 2, l.ownLine), 0);
    // A position of any character for each one typed, then a literal: typed through the mask,
    // the text and the literal draw shaped too.
    masked->SetEditMask(std::string(Utf8Length(l.text), 'C') + "\\-;1;_");
    masked->SetText("");
    masked->SetFocus();
    t.s.Type(l.text + "-");
    ASSERT_EQ(masked->EditText(), l.text + "-");
    EXPECT_EQ(t.Differing(masked, l.text + "-", 2, l.ownLine), 0) << "masked";
  }
}

// A line longer than the box scrolls by the shaped widths: End shows the caret inside the box
// with the line's end, Home its start, and the picture is the same line moved.
TEST(EditText, ALongLineScrollsToKeepTheCaretInView) {
  TShapedEdits t;
  auto* e = t.Add<TEdit>(90);
  for (const TScriptLine& l : kScriptLines) {
    // The line's origin is read from its first character's place: lines that start left to right.
    if (std::string(l.name) == "arabic" || std::string(l.name) == "hebrew") continue;
    SCOPED_TRACE(l.name);
    const std::string text = l.text + " " + l.text + " " + l.text;
    e->SetText(text);
    e->SetFocus();
    t.s.Key(VK_END);
    t.s.ProcessMessages();
    POINT caret{};
    GetCaretPos(&caret);
    const int count = static_cast<int>(Utf8Length(text));
    EXPECT_EQ(caret.x, static_cast<short>(LOWORD(e->Perform(EM_POSFROMCHAR, static_cast<WPARAM>(count), 0))));
    EXPECT_GE(caret.x, 2);
    EXPECT_LE(caret.x, e->ClientWidth() - 2);
    const int origin = static_cast<short>(LOWORD(e->Perform(EM_POSFROMCHAR, 0, 0)));
    EXPECT_LT(origin, 2) << "scrolled";
    EXPECT_EQ(t.Differing(e, text, origin, l.ownLine), 0);
    e->SetFocus();
    t.s.Key(VK_HOME);
    t.s.ProcessMessages();
    GetCaretPos(&caret);
    EXPECT_EQ(caret.x, 2);
    EXPECT_EQ(t.Differing(e, text, 2, l.ownLine), 0);
  }
}

// The selection's highlight covers its clusters' places in the line and a click puts the caret
// at the edge of the cluster clicked nearest to it.
TEST(EditText, SelectionAndClicksFollowTheShapedLine) {
  TShapedEdits t;
  auto* e = t.Add<TEdit>(400);
  // Latin, a flag, Hebrew read right to left, a family
  const std::string text = "ab \U0001F1E9\U0001F1EA \u05E9\u05DC\u05D5\u05DD \U0001F468\u200D\U0001F469\u200D\U0001F467";
  e->SetText(text);
  e->SetFocus();
  t.s.ProcessMessages();
  auto xOf = [&](int pos) { return static_cast<int>(static_cast<short>(LOWORD(e->Perform(EM_POSFROMCHAR, pos, 0)))); };
  auto charAt = [&](int x) { return static_cast<int>(LOWORD(e->Perform(EM_CHARFROMPOS, 0, MAKELPARAM(x, 8)))); };
  // Left to right: each stop right of the one before; the flag and the family one step each.
  EXPECT_LT(xOf(0), xOf(1));
  EXPECT_LT(xOf(3), xOf(5));
  EXPECT_EQ(xOf(4), xOf(3)) << "inside the flag: its start";
  // The Hebrew word reads right to left: its first letter's edge is right of its last one's.
  EXPECT_GT(xOf(6), xOf(9));
  // A click just right of a stop's place, inside the cluster that starts there, gives that stop.
  for (int pos : {0, 1, 3, 11}) EXPECT_EQ(charAt(xOf(pos) + 1), pos) << pos;
  EXPECT_EQ(charAt(xOf(6) - 1), 6) << "a right-to-left letter's start is its right edge";
  EXPECT_EQ(charAt(1000), static_cast<int>(Utf8Length(text)));
  // The highlight is the selected clusters' places: Latin and a flag, two Hebrew letters (the
  // first one rightmost), read on the text cell's top row.
  struct Selected {
    int start, length, left, right;
  } selections[] = {{0, 5, xOf(0), xOf(5)}, {6, 2, xOf(8), xOf(6)}};
  const int border = (e->Width() - e->ClientWidth()) / 2;
  const Pixel highlight = PixelFromColor(ColorToRGB(clHighlight)) & 0xFFFFFF;
  const int y = border + HIWORD(e->Perform(EM_POSFROMCHAR, 0, 0));
  for (const Selected& c : selections) {
    e->SetSelStart(c.start);
    e->SetSelLength(c.length);
    const Surface snap = t.s.Snapshot(e->Handle());
    int from = -1, to = -1;
    for (int x = 0; x < snap.Width(); ++x)
      if ((snap.At(x, y) & 0xFFFFFF) == highlight) {
        if (from < 0) from = x;
        to = x + 1;
      }
    EXPECT_EQ(from, border + c.left) << c.start;
    EXPECT_EQ(to, border + c.right) << c.start;
  }
}
