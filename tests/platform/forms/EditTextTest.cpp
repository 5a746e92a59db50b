// A single-line edit's text as its readers read it: drawn as one shaped line (the picture the
// text stack draws of it), caret and selection stepping over whole clusters.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstdlib>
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

  // A cluster that its font joins to the one before it (a stacked consonant) adds no stop.
  std::vector<int> Stops() const {
    std::vector<int> stops{0};
    int chars = 0;
    std::u32string before;
    for (std::size_t p = 0; p < Text.size();) {
      const std::size_t e = GraphemeEnd(Text, p);
      const std::u32string cluster = Utf8ToUcs4(std::string_view(Text).substr(p, e - p));
      if (!before.empty() && JoinsSyllable(before, cluster[0])) stops.pop_back();
      chars += static_cast<int>(cluster.size());
      stops.push_back(chars);
      before = cluster;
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
// indicators, skin tones, viramas, vowel signs, jamo, keycap parts, right-to-left letters, and
// Khmer and Myanmar letters, stackers and vowel signs that make stacked syllables.
const char* const kPieces[] = {
    "a",          "b",          " ",          "\u00E9",     "\u0301",     "\U0001F1E9", "\U0001F1EA",
    "\U0001F44D", "\U0001F3FD", "\u200D",     "\U0001F468", "\U0001F469", "1",          "\uFE0F",
    "\u20E3",     "\u0915",     "\u094D",     "\u0937",     "\u093F",     "\u0E01",     "\u0E33",
    "\u0645",     "\u0631",     "\u05E9",     "\u05B8",     "\u1100",     "\u1161",     "\u1781",
    "\u17D2",     "\u1798",     "\u17C2",     "\u1019",     "\u1039",     "\u1018",     "\u102C",
    "\u17D2\u1798", "\u1039\u1018", "\u05D5",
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
TEXTMETRIC MetricsOf(TFont* font) {
  TMeasureCanvas c;
  c.Font()->Assign(font);
  TEXTMETRIC tm;
  c.TextExtent("");  // selects the font
  GetTextMetrics(c.Handle(), &tm);
  return tm;
}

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
    const int top = static_cast<short>(HIWORD(e->Perform(EM_POSFROMCHAR, 0, 0)));
    const TEXTMETRIC tm = MetricsOf(e->Font());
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
    // As web forms and phone books store right-to-left names and numbers.
    {"marks about hebrew", "\u200E\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\u200F"},
    {"marks about arabic", "\u200E\u0645\u0631\u062D\u0628\u0627\u200F 050-1234567"},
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
  // The Hebrew word reads right to left: its second letter's edge is right of its last one's; its
  // first letter's caret stays at the end of the text before the word, as the layout's does.
  EXPECT_GT(xOf(7), xOf(9));
  EXPECT_LT(xOf(5), xOf(6));
  EXPECT_LT(xOf(6), xOf(9));
  // A click just right of a stop's place, inside the cluster that starts there, gives that stop.
  for (int pos : {0, 1, 3, 11}) EXPECT_EQ(charAt(xOf(pos) + 1), pos) << pos;
  EXPECT_EQ(charAt(xOf(7) - 1), 7) << "a right-to-left letter's start is its right edge";
  EXPECT_EQ(charAt(1000), static_cast<int>(Utf8Length(text)));
  // The highlight is the selected clusters' places: Latin and a flag, two Hebrew letters (the
  // first one rightmost), read on the text cell's top row.
  struct Selected {
    int start, length, left, right;
  } selections[] = {{0, 5, xOf(0), xOf(5)}, {6, 2, xOf(8), xOf(10)}};
  const int border = (e->Width() - e->ClientWidth()) / 2;
  const Pixel highlight = PixelFromColor(ColorToRGB(clHighlight)) & 0xFFFFFF;
  const int y = border + static_cast<short>(HIWORD(e->Perform(EM_POSFROMCHAR, 0, 0)));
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

namespace {

// The positions where the text stack's layout of the line lets a caret stand.
std::vector<int> ReferenceStops(const std::string& text) {
  std::vector<int> stops;
  for (const TReferenceCaret& c : ReferenceCarets(kFace, kPx, text)) stops.push_back(c.Pos);
  return stops;
}

int CaretX(TCustomEdit* e, int pos) {
  return static_cast<short>(LOWORD(e->Perform(EM_POSFROMCHAR, static_cast<WPARAM>(pos), 0)));
}

int CharAtX(TCustomEdit* e, int x) {
  return static_cast<int>(LOWORD(e->Perform(EM_CHARFROMPOS, 0, MAKELPARAM(x, 8))));
}

std::string Without(const std::string& text, int from, int to) {
  return Utf8Copy(text, 0, static_cast<std::size_t>(from)) + Utf8Copy(text, static_cast<std::size_t>(to));
}

// The caret's place after the edit, focused with `text`, took `keys` and painted.
int CaretAfterKeys(TShapedEdits& t, TCustomEdit* e, const std::string& text, std::initializer_list<WORD> keys) {
  e->SetText(text);
  e->SetFocus();
  for (WORD key : keys) {
    t.s.Key(key);
    t.s.ProcessMessages();
  }
  POINT caret{};
  GetCaretPos(&caret);
  return caret.x;
}

}  // namespace

// A syllable its font stacks (Khmer's coeng, Myanmar's virama and the consonant after it, Myanmar's
// AA) is one stop, as the text stack's caret goes: Right and Left, Shift+Right, Backspace, Delete
// and clicks all stop where it does, so a letter typed after a click never lands inside a stack.
TEST(EditText, AStackedSyllableIsOneStopAsTheTextStacksCaretGoes) {
  TShapedEdits t;
  auto* e = t.Add<TEdit>(400);
  const std::string khmer = "\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A";
  const std::string texts[] = {khmer, "\u1000\u1019\u1039\u1018\u102C \u1017\u102F\u1012\u1039\u1013",
                               "\u1781\u17D2\u1798\u17C2\u179A \u1797\u17B6\u179F\u17B6"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::vector<int> stops = ReferenceStops(text);
    ASSERT_GE(stops.size(), 2u);
    e->SetText(text);
    e->SetFocus();
    t.s.Key(VK_HOME);
    std::vector<int> right{e->SelStart()};
    for (std::size_t k = 1; k < stops.size() + 2; ++k) {
      t.s.Key(VK_RIGHT);
      if (e->SelStart() != right.back()) right.push_back(e->SelStart());
    }
    EXPECT_EQ(right, stops) << "Right";
    t.s.Key(VK_END);
    std::vector<int> left{e->SelStart()};
    for (std::size_t k = 1; k < stops.size() + 2; ++k) {
      t.s.Key(VK_LEFT);
      if (e->SelStart() != left.back()) left.push_back(e->SelStart());
    }
    std::reverse(left.begin(), left.end());
    EXPECT_EQ(left, stops) << "Left";
    t.s.Key(VK_HOME);
    for (std::size_t k = 1; k < stops.size(); ++k) {
      t.s.KeyDown(VK_SHIFT);
      t.s.Key(VK_RIGHT);
      t.s.KeyUp(VK_SHIFT);
      EXPECT_EQ(e->SelLength(), stops[k]) << "Shift+Right " << k;
    }
    for (std::size_t k = 1; k < stops.size(); ++k) {
      e->SetText(text);
      e->SetSelStart(stops[k]);
      t.s.Key(VK_BACK, "\b");
      EXPECT_EQ(e->Text(), Without(text, stops[k - 1], stops[k])) << "Backspace at " << stops[k];
      e->SetText(text);
      e->SetSelStart(stops[k - 1]);
      t.s.Key(VK_DELETE);
      EXPECT_EQ(e->Text(), Without(text, stops[k - 1], stops[k])) << "Delete at " << stops[k - 1];
    }
    // Every click lands on a stop.
    e->SetText(text);
    for (int x = 0; x < CaretX(e, 0) + 200; ++x) {
      const int pos = CharAtX(e, x);
      EXPECT_TRUE(std::find(stops.begin(), stops.end(), pos) != stops.end()) << "click at " << x << ": " << pos;
    }
  }
  // A click on the left half of the stacked syllable, then a letter: it goes before the syllable,
  // which keeps its stack.
  e->SetText(khmer);
  e->SetFocus();
  const int left = CaretX(e, 4), right = CaretX(e, 8);
  ASSERT_LT(left, right);
  t.s.Click(TFormsSession::At(e, left + (right - left) / 4, 8));
  t.s.Type("\u1780");
  EXPECT_EQ(e->Text(), "\u1797\u17B6\u179F\u17B6\u1780\u1781\u17D2\u1798\u17C2\u179A");
}

namespace {

// Each position where both the edit and the text stack's layout let a caret stand: the edit's
// caret within a pixel of the layout's, and a click there landing on a position drawn there.
void ExpectCaretsAsTheLayoutPutsThem(TCustomEdit* e, const std::string& text) {
  e->SetText(text);
  for (const TReferenceCaret& c : ReferenceCarets(kFace, kPx, text)) {
    const int x = CaretX(e, c.Pos);
    EXPECT_LE(std::abs(x - 2 - c.X), 1.0) << "position " << c.Pos << ": " << x - 2 << ", the layout's " << c.X;
    EXPECT_EQ(CaretX(e, CharAtX(e, x)), x) << "a click at the caret of " << c.Pos;
  }
}

}  // namespace

// The caret stands where the line's layout puts its position: in a right-to-left run at the right
// edge of the character after it, at the end of a text that ends right to left at its last
// character's left edge, a run of one letter included; keys still go in the text's order.
TEST(EditText, TheCaretStandsWhereTheLayoutPutsItsPosition) {
  TShapedEdits t;
  auto* e = t.Add<TEdit>(400);
  const char* const texts[] = {
      "\u05D5",
      "\U0001F1E9\u05D5",
      "\u0645\u0631\u062D\u0628\u0627",
      "abc \u05D0\u05D1\u05D2",
      "\u05D0\u05D1\u05D2 abc",
      "a \u05D5 b",
      "\u05E9\u05DC\u05D5\u05DD 123 \u05E2\u05D5\u05DC\u05DD",
      "\u0645\u0631\u062D\u0628\u0627 12",
      "(\u05D0\u05D1\u05D2) x",
      "abc \u0645\u0631\u062D\u0628\u0627 def",
      "\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD!",
      "x \u05D0\u200D\u05D1 y",
      "\u1781\u17D2\u1798\u17C2\u179A \u05D0\u05D1",
      // A haraka placed left of its letter: the caret keeps to the letters' advances.
      "\u0628\u064E\u0628\u064E",
      "\u0628\u064E\u0645\u0631",
      "\u0645\u0631\u0628\u064E\u0628\u064E\u1797\u17B6",
      ".\u0628\u064E\u0645\u0631 \u0645\u0631",
      // Inside a lam-alef ligature: each letter's caret where the layout puts it. Not before a run
      // read the other way: there the layout takes the run's count of glyphs for a position and
      // puts that position's caret at the next run's edge, where the edit keeps to the letters.
      "\u0633\u0644\u0627\u0645",
      "abc \u0644\u0627 \u0641\u0644\u0627",
      // Directional marks about a run: the caret after the last one stands where the layout's does.
      "\u200E\u05E9\u05DC\u05D5\u05DD\u200F",
      "\u200E\u0645\u0631\u062D\u0628\u0627\u200F",
      "\u200Eabc\u200F",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    ExpectCaretsAsTheLayoutPutsThem(e, text);
  }
  // End on an Arabic word: the caret at its left end, where a letter typed there shows.
  EXPECT_LE(CaretAfterKeys(t, e, "\u0645\u0631\u062D\u0628\u0627", {VK_END}), 3);
  t.s.Key(VK_LEFT);
  EXPECT_EQ(e->SelStart(), 4) << "Left goes back in the text's order";
}

// Seeded random lines of Hebrew and Arabic letters and marks, Latin, digits, spaces, brackets,
// stacked syllables and marks without a letter: every caret where the layout puts it.
TEST(EditText, RandomMixedLinesPutTheCaretWhereTheLayoutDoes) {
  TShapedEdits t;
  auto* e = t.Add<TEdit>(400);
  const char* const pieces[] = {"a",
                                "bc",
                                " ",
                                " ",
                                "12",
                                "(",
                                ")",
                                ".",
                                "-",
                                "\u05D0\u05D1",
                                "\u05D5",
                                "\u05E9\u05B8\u05C1",
                                "\u0645\u0631",
                                "\u0628\u064E",
                                "\u0661\u0662",
                                "\u1781\u17D2\u1798\u17C2",
                                "\u1797\u17B6",
                                "\u200E",
                                "\u200F"};
  // Lines that start with a mark without its letter. Not after a letter, mark or space of another
  // script: Unicode's cluster keeps the mark with it, where the layout parts the scripts and gives
  // the mark a base of its own.
  const char* const loneMarks[] = {"\u0301",       "\u05B8",       "\u064E",       "\u17C2",       "\u102C",
                                   "\u0E33",       "\u093F",       "\u0301\u0308", "\u05B8\u05C1", "\u064E\u0651",
                                   "\u0E31\u0E49", "\u17D2\u1798", "\u1039\u1018", "\u094D\u0937"};
  std::mt19937 rng(114);
  int compared = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string text = round % 3 == 0 ? loneMarks[round / 3 % std::size(loneMarks)] : "";
    const int n = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int i = 0; i < n; ++i) text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
    SCOPED_TRACE("round " + std::to_string(round) + ": " + text);
    ExpectCaretsAsTheLayoutPutsThem(e, text);
    compared += static_cast<int>(ReferenceCarets(kFace, kPx, text).size());
  }
  EXPECT_GT(compared, 300);
}

// Home after End on a line that starts right to left shows its first words: the caret's glyphs and
// the text read after them, left of the caret, come into view.
TEST(EditText, HomeShowsTheStartOfALineThatStartsRightToLeft) {
  TShapedEdits t;
  auto* e = t.Add<TEdit>(90);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"hebrew", "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD and more latin text after it"},
      {"arabic", "\u0645\u0631\u062D\u0628\u0627 and more latin text after it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int caret = CaretAfterKeys(t, e, c.text, {VK_END, VK_HOME});
    EXPECT_EQ(caret, CaretX(e, 0));
    // The first words fit the box: the line shows from its left end, as it does unscrolled.
    EXPECT_EQ(t.Differing(e, c.text, 2), 0);
  }
  // Words read right to left that overflow the box: the caret stands at the box's right part with
  // its glyph and the words read after it left of it.
  const std::string longer = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD "
                             "\u05E2\u05D5\u05DC\u05DD \u05E9\u05DC\u05D5\u05DD and more latin text";
  const int caret = CaretAfterKeys(t, e, longer, {VK_END, VK_HOME});
  EXPECT_EQ(caret, CaretX(e, 0));
  EXPECT_LE(caret, e->ClientWidth() - 2);
  EXPECT_GT(caret, e->ClientWidth() / 2);
}

// A length limit keeps the last whole cluster or stacked syllable that fits, pasted or put in by
// the program: never half a flag, a family or a stack.
TEST(EditText, ALengthLimitCutsAtAWholeSyllable) {
  TFormsSession s;
  TPlainForm f;
  auto* e = new TEdit(&f);
  e->SetParent(&f);
  f.Show();
  e->SetFocus();
  struct Case {
    const char* what;
    int limit;
    std::string before, pasted, kept;
  } cases[] = {
      {"a flag", 22, "", "123456789012345678901\U0001F1E9\U0001F1EA", "123456789012345678901"},
      {"a flag that fits", 23, "", "123456789012345678901\U0001F1E9\U0001F1EA",
       "123456789012345678901\U0001F1E9\U0001F1EA"},
      {"a family", 4, "x", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "x"},
      {"a stacked syllable", 7, "\u1797\u17B6\u179F\u17B6", "\u1781\u17D2\u1798\u17C2\u179A",
       "\u1797\u17B6\u179F\u17B6"},
      {"a stacked syllable that fits", 8, "\u1797\u17B6\u179F\u17B6", "\u1781\u17D2\u1798\u17C2\u179A",
       "\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2"},
      {"Myanmar", 4, "", "\u1000\u1019\u1039\u1018\u102C", "\u1000"},
  };
  for (const Case& c : cases) {
    e->SetMaxLength(0);
    e->SetText(c.before);
    e->SetMaxLength(c.limit);
    e->SetSelStart(static_cast<int>(Utf8Length(c.before)));
    Clipboard()->SetAsText(c.pasted);
    e->Perform(WM_PASTE, 0, 0);
    EXPECT_EQ(e->Text(), c.kept) << c.what << " pasted";
    e->SetText(c.before);
    e->SetSelStart(static_cast<int>(Utf8Length(c.before)));
    e->SetSelText(c.pasted);
    EXPECT_EQ(e->Text(), c.kept) << c.what << " set";
  }
}

// A combo box's text ends where its drop-down button begins: End on a long path shows its end and
// the caret beside the button.
TEST(EditText, AComboBoxTextEndsAtItsButton) {
  TShapedEdits t;
  auto* c = t.Add<TComboBox>(160);
  const std::string path = "/home/user/databases/projects/analysis/employee_history_2024.fdb";
  const int caret = CaretAfterKeys(t, c, path, {VK_END});
  const int button = c->ClientWidth() - 17;
  EXPECT_EQ(caret, CaretX(c, static_cast<int>(Utf8Length(path))));
  EXPECT_LT(caret, button);
  EXPECT_GT(caret, button / 2);
}

namespace {

// The first and last rows of a picture `width` pixels wide that hold ink (-1, -1: none).
std::pair<int, int> InkRows(const std::vector<Pixel>& pixels, int width) {
  int first = -1, last = -1;
  for (std::size_t k = 0; k < pixels.size(); ++k)
    if (pixels[k] != 0xFFFFFF) {
      const int row = static_cast<int>(k) / width;
      if (first < 0) first = row;
      last = row;
    }
  return {first, last};
}

}  // namespace

// A line whose faces reach far above and below the font's cell (Myanmar's and Khmer's stacked
// consonants from their fallback faces) sits in the connect dialog's combo box as the text stack's
// own line edit puts it: the line's rows centred in the box, the baseline the font's ascent below
// their top; all its ink inside the box, none on its bottom edge. A Latin line keeps its place.
TEST(EditText, AComboBoxCentresALineItsFallbackFacesMakeTaller) {
  TShapedEdits t;
  auto* c = t.Add<TComboBox>(360);
  c->SetHeight(21);
  c->Font()->SetName("MS Sans Serif");
  c->Font()->SetHeight(-11);
  const char* const face = "MS Sans Serif";
  const TEXTMETRIC tm = MetricsOf(c->Font());
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"latin", "Abgj Qy"},
      {"myanmar", "\u1000\u1019\u1039\u1018\u102C \u1017\u102F\u1012\u1039\u1013"},
      {"khmer", "\u1781\u17D2\u1798\u17C2\u179A \u179F\u17D2\u179A\u17B8"},
  };
  const int height = c->ClientHeight(), border = (c->Width() - c->ClientWidth()) / 2;
  const int textRight = border + c->ClientWidth() - 17;  // the drop-down button's left
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->SetText(k.text);
    t.other->SetFocus();
    const Surface snap = t.s.Snapshot(c->Handle());
    const int top = static_cast<short>(HIWORD(c->Perform(EM_POSFROMCHAR, 0, 0)));
    const TReferenceLine qt = ReferenceTextLine(face, 11, k.text, POINT{border + 2, border + top}, tm.tmAscent, false,
                                                snap.Width(), snap.Height());
    EXPECT_EQ(top, (height - std::max<int>(qt.Height, tm.tmHeight) + 1) / 2) << "the line's rows " << qt.Height;
    int differing = 0;
    for (int y = border; y < border + height; ++y)
      for (int x = border + 2; x < textRight; ++x)
        differing += (snap.At(x, y) & 0xFFFFFF) != qt.Pixels[static_cast<std::size_t>(y * snap.Width() + x)];
    EXPECT_EQ(differing, 0);
    // The whole line's ink, drawn unclipped at the same place, lies inside the box.
    constexpr int kAbove = 20;
    const TReferenceLine whole =
        ReferenceTextLine(face, 11, k.text, POINT{0, kAbove + top}, tm.tmAscent, false, 300, height + 2 * kAbove);
    const auto [first, last] = InkRows(whole.Pixels, 300);
    EXPECT_GE(first - kAbove, 0);
    EXPECT_LT(last - kAbove, height - 1) << "clear of the bottom edge";
  }
}
