// The proofs of Qt's layout the cutter and the sums rely on, each laid out once per font: syllables
// shaped alone, digits apart, parts among words, characters that keep their own advances.
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextShaperShared.h"

#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/TextItems.h"
#include "platform/gdi/TextSeams.h"

namespace gdi {

bool LayoutProofs::DigitsSideBySide(char32_t a, char32_t b) const {
  if (!digitPairsProved) {
    digitPairsProved = true;
    // Every pair of digits in a line, the last with a space after it, laid out whole and a digit
    // at a time: a digit that differs is joined to the digits about it (a kerning pair).
    std::u32string line;
    std::vector<std::size_t> edges{0};
    for (char32_t d = U'0'; d <= U'9'; ++d)
      for (char32_t e = U'0'; e <= U'9'; ++e)
        for (char32_t c : {d, e}) edges.push_back((line += c).size());
    edges.back() = (line += U' ').size();
    const KeepLaidOutCount keep;
    const std::vector<bool> asInLine = PartsAsInLine(line, edges);
    auto join = [&](std::size_t n, std::size_t m) { joinedDigits[(line[n] - U'0') * 10 + (line[m] - U'0')] = true; };
    for (std::size_t n = 0; n < asInLine.size(); ++n)
      if (!asInLine[n]) {
        if (n > 0) join(n - 1, n);
        if (n + 1 < asInLine.size()) join(n, n + 1);
      }
  }
  return !joinedDigits[(a - U'0') * 10 + (b - U'0')];
}

int LayoutProofs::OwnAdvanceJoining(char32_t c) {
  if (c < 0x620 || c > 0x64A || c == 0x640) return 0;  // tatweel joins as no letter does
  switch (QChar::joiningType(c)) {
    case QChar::Joining_Dual: return 2;
    case QChar::Joining_Right: return 1;
    default: return 0;
  }
}

bool LayoutProofs::ControlOrSeparator(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
  }
}

bool LayoutProofs::MayKeepOwnAdvance(char32_t c) {
  if (OwnAdvanceMark(c) || OwnAdvanceJoining(c)) return true;
  if (c < U' ' || c >= 0x800 || c == kSoftHyphen || QChar::mirroredChar(c) != c ||
      QChar::joiningType(c) != QChar::Joining_None)
    return false;
  if (QChar::isMark(c) || ControlOrSeparator(c)) return false;
  // Scripts whose letters take no contextual forms in the shaping Qt gives them.
  switch (QChar::script(c)) {
    case QChar::Script_Common:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Hebrew: return true;
    default: return false;
  }
}

namespace {

// Every ordered three of `letters` once: a de Bruijn sequence of order 3 (the Lyndon words of
// lengths that divide 3, in order), closed round (its first two again at its end).
std::u32string EveryThree(const std::u32string& letters) {
  std::u32string out;
  const long k = static_cast<long>(letters.size());
  std::vector<long> w{-1};
  while (!w.empty()) {
    ++w.back();
    if (3 % w.size() == 0)
      for (long i : w) out += letters[static_cast<std::size_t>(i)];
    const std::size_t m = w.size();
    while (w.size() < 3) w.push_back(w[w.size() - m]);
    while (!w.empty() && w.back() == k - 1) w.pop_back();
  }
  for (std::size_t i = 0, n = out.size(); i < 2 && n > 0; ++i) out += out[i % n];
  return out;
}

// A proof line's Arabic letters as it was laid out: each one's advance in 64ths and glyph, or
// `joined` into the letter before it (a ligature's second, a piece of no glyph of its own).
struct FormLine {
  std::u32string text;
  std::vector<long long> width;
  std::vector<std::pair<const QRawFont*, quint32>> glyph;
  std::vector<char> joined;
};

// Reads the Arabic letters' pieces of `part`, laid out from `line` (the other characters' pieces
// left to the caller). False where one is not a piece of one character of one glyph at whole 64ths,
// or of none joined into the letter before it.
bool ReadForms(const LineLayout::ShapedPart& part, std::u32string line, FormLine& out) {
  out.width.assign(line.size(), -1);
  out.glyph.assign(line.size(), {nullptr, 0});
  out.joined.assign(line.size(), 0);
  for (std::size_t k = 0; k < part.pieces.size(); ++k) {
    const LineLayout::Piece& piece = part.pieces[k];
    if (!LayoutProofs::OwnAdvanceJoining(line[piece.first])) continue;
    const double right = k + 1 < part.pieces.size() ? part.pieces[k + 1].left : part.width;
    const double sixtyFourths = (right - piece.left) * 64;
    const bool second = piece.owner != LineLayout::kNoOwner;
    if (piece.perChar || piece.end != piece.first + 1 || sixtyFourths != std::round(sixtyFourths) || sixtyFourths < 0 ||
        piece.glyphs.size() != (second ? 0u : 1u) ||
        (second && (piece.owner + 1 != piece.first || !LayoutProofs::OwnAdvanceJoining(line[piece.owner]))))
      return false;
    out.width[piece.first] = std::llround(sixtyFourths);
    if (!second) out.glyph[piece.first] = {piece.glyphs[0].font, piece.glyphs[0].glyph};
    out.joined[piece.first] = second;
  }
  out.text = std::move(line);
  return true;
}

using ArabicForm = LayoutProofs::ArabicForm;

// The advances of the Arabic letters of proof lines by joining form, and of the pairs ligatures
// join (OwnAdvances::formed, ligates, ligature). False where one key meets two advances or glyphs,
// a pair joins in one place and not in another, or a letter is a ligature's second and another's
// first (where a ligature starts would rest on more than its pair).
bool ProveForms(const std::vector<FormLine>& lines, LayoutProofs::OwnAdvances& own) {
  const std::u32string& alphabet = own.alphabet;
  const std::size_t size = alphabet.size();
  auto slotOf = [&](char32_t c) {
    return static_cast<std::size_t>(std::lower_bound(alphabet.begin(), alphabet.end(), c) - alphabet.begin());
  };
  // By key, the advance and glyph first seen (a proof line meets each key hundreds of times: a
  // table, not a sorted list of them all).
  struct Seen {
    long long advance = -1;
    const QRawFont* font = nullptr;
    quint32 glyph = 0;
    bool met = false;
  };
  auto sameAsSeen = [](Seen& seen, long long advance, const QRawFont* font, quint32 glyph) {
    if (!seen.met) {
      seen = Seen{advance, font, glyph, true};
      return true;
    }
    return seen.advance == advance && seen.font == font && seen.glyph == glyph;
  };
  std::vector<Seen> formed(size * 4), ligatures(size * size * 4);
  std::vector<char> first(size, 0), second(size, 0);
  for (const FormLine& l : lines) {
    const std::u32string& line = l.text;
    auto joining = [&](std::size_t i) { return i < line.size() ? LayoutProofs::OwnAdvanceJoining(line[i]) : 0; };
    // A proof line is one item; a ligature joins two letters where the layout joined the second into the first.
    const auto oneItem = [](std::size_t) { return false; };
    const auto pair = [&](std::size_t j) { return l.joined[j + 1] ? 0 : ArabicForm::kApart; };
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (!joining(i)) continue;
      const std::size_t c = slotOf(line[i]);
      const bool ligature = i + 1 < line.size() && l.joined[i + 1];
      if (joining(i + 1)) {
        signed char& ligates = own.ligates[c * size + slotOf(line[i + 1])];
        if (ligates >= 0 && ligates != ligature) return false;
        ligates = ligature;
      }
      const ArabicForm at = ArabicForm::At(i, joining, oneItem, pair);
      if (at.ligature == ArabicForm::kSecond) continue;
      const auto [font, glyph] = l.glyph[i];
      if (l.width[i] < 0 || !font) return false;
      if (at.ligature >= 0) {
        const std::size_t d = slotOf(line[i + 1]);
        first[c] = second[d] = 1;
        if (!sameAsSeen(ligatures[(c * size + d) * 4 + at.form], l.width[i] + l.width[i + 1], font, glyph)) return false;
      } else if (!sameAsSeen(formed[c * 4 + at.form], l.width[i], font, glyph)) {
        return false;
      }
    }
  }
  for (std::size_t c = 0; c < size; ++c)
    if (first[c] && second[c]) return false;
  own.formedGlyph.assign(own.formed.size(), {nullptr, 0});
  for (std::size_t k = 0; k < formed.size(); ++k)
    if (formed[k].met) {
      own.formed[k] = formed[k].advance;
      own.formedGlyph[k] = {formed[k].font, formed[k].glyph};
    }
  for (std::size_t k = 0; k < ligatures.size(); ++k)
    if (ligatures[k].met) own.ligature.emplace_back(k, ligatures[k].advance);
  return true;
}

}  // namespace

const LayoutProofs::OwnAdvances* LayoutProofs::OwnAdvancesOf(const std::u32string& alphabet) const {
  for (auto it = ownAdvances.rbegin(); it != ownAdvances.rend(); ++it)
    if ((*it)->proved ? std::includes((*it)->alphabet.begin(), (*it)->alphabet.end(), alphabet.begin(), alphabet.end())
                      : (*it)->alphabet == alphabet)
      return (*it)->proved ? it->get() : nullptr;
  if (ownAdvances.size() >= OwnAdvances::kKept) {
    const std::size_t bytes = HeldBytesOf(*ownAdvances.front());
    layout_.HoldThroughCall(std::move(ownAdvances.front()), bytes);  // it may have been handed out during this call
    ownAdvances.erase(ownAdvances.begin());
  }
  OwnAdvances& own = *ownAdvances.emplace_back(std::make_shared<OwnAdvances>());
  own.alphabet = alphabet;
  if (alphabet.empty() || alphabet.size() > OwnAdvances::kMostChars) return nullptr;
  std::u32string letters, common, marks, unmarked, arabic;
  for (char32_t c : alphabet) {
    if (!MayKeepOwnAdvance(c)) return nullptr;
    const int script = QChar::script(c);
    (OwnAdvanceMark(c) ? marks : script > QChar::Script_Common ? letters : common) += c;
    if (!OwnAdvanceMark(c)) unmarked += c;
    if (OwnAdvanceJoining(c)) arabic += c;
    if (script > QChar::Script_Common && std::find(own.scripts.begin(), own.scripts.end(), script) == own.scripts.end())
      own.scripts.push_back(script);
  }
  if (letters.empty() || (!arabic.empty() && !marks.empty())) return nullptr;
  std::sort(own.scripts.begin(), own.scripts.end());
  // A letter first (common characters before any take the script of those after them), every
  // ordered pair, then two common characters after the first letter of each script, then every
  // letter with each mark on it.
  std::u32string line(1, letters[0]);
  for (char32_t a : unmarked)
    for (char32_t b : unmarked) line += {a, b};
  for (int script : own.scripts) {
    const char32_t letter =
        *std::find_if(letters.begin(), letters.end(), [&](char32_t c) { return QChar::script(c) == script; });
    for (char32_t a : common)
      for (char32_t b : common) line += {letter, a, b};
  }
  for (char32_t letter : letters)
    for (char32_t mark : marks) line += {letter, mark};
  // Every ordered three of the Arabic letters (a de Bruijn sequence, closed round), then each of
  // them alone and every pair of them between two characters that join nothing, in lines of their
  // own each one of Qt's items (QtItemCaps), each starting with the last two letters of the one
  // before. Where the line of pairs is not so short, Arabic is not proved. (The line above shows a
  // letter alone only after a character that joins nothing and before the next: not the last
  // letter where one such character comes before the Arabic ones.)
  constexpr std::size_t kShortOfItem = QtItemCaps::kShortOfItem;
  std::vector<std::u32string> formLines;
  if (!arabic.empty()) {
    if (line.size() > kShortOfItem) return nullptr;
    const std::u32string threes = EveryThree(arabic);
    for (std::size_t from = 0; from + 2 < threes.size(); from += kShortOfItem - 2)
      formLines.push_back(threes.substr(from, kShortOfItem));
    const auto apart = std::find_if(unmarked.begin(), unmarked.end(), [](char32_t c) { return !OwnAdvanceJoining(c); });
    if (apart != unmarked.end())
      for (char32_t x : arabic) {
        if (formLines.back().size() + 4 * arabic.size() + 3 > kShortOfItem) formLines.emplace_back();
        formLines.back() += {*apart, x, *apart};
        for (char32_t y : arabic) formLines.back() += {*apart, x, y, *apart};
      }
  }
  const std::size_t scripts = own.scripts.size(), size = alphabet.size();
  auto slotOf = [&](char32_t c) {
    return static_cast<std::size_t>(std::lower_bound(alphabet.begin(), alphabet.end(), c) - alphabet.begin());
  };
  if (!arabic.empty()) {
    own.formed.assign(size * 4, -1);
    own.ligates.assign(size * size, -1);
  }
  own.advance.assign(size * scripts, -1);
  for (char32_t mark : marks) std::fill_n(own.advance.begin() + static_cast<std::ptrdiff_t>(slotOf(mark) * scripts), scripts, 0);
  if (!marks.empty()) own.withMark.assign(size * size, OwnAdvances::kUnproved);
  std::vector<const QRawFont*> faces(own.advance.size(), nullptr);
  std::vector<quint32> glyphs(own.advance.size(), 0);
  const KeepLaidOutCount keep;
  const ShapedPart whole = layout_.LayOutPart(line, GraphemeBounds(line), false);
  if (whole.pieces.size() != line.size() - letters.size() * marks.size()) return nullptr;
  std::vector<std::size_t> at(line.size(), 0);  // the script before each character, as an index
  for (std::size_t i = 0, before = 0; i < line.size(); ++i) {
    const int script = QChar::script(line[i]);
    if (script > QChar::Script_Common)
      before = static_cast<std::size_t>(std::lower_bound(own.scripts.begin(), own.scripts.end(), script) -
                                        own.scripts.begin());
    at[i] = before;
  }
  // The Arabic letters' pieces, of this line and of the lines of their own.
  std::vector<FormLine> forms(arabic.empty() ? 0 : 1 + formLines.size());
  if (!arabic.empty()) {
    if (!ReadForms(whole, line, forms[0])) return nullptr;
    for (std::size_t k = 0; k < formLines.size(); ++k) {
      const ShapedPart part = layout_.LayOutPart(formLines[k], GraphemeBounds(formLines[k]), false);
      if (part.pieces.size() != formLines[k].size() || !ReadForms(part, std::move(formLines[k]), forms[k + 1]))
        return nullptr;
    }
  }
  for (std::size_t k = 0; k < whole.pieces.size(); ++k) {
    const Piece& piece = whole.pieces[k];
    const double right = k + 1 < whole.pieces.size() ? whole.pieces[k + 1].left : whole.width;
    const double sixtyFourths = (right - piece.left) * 64;
    if (OwnAdvanceJoining(line[piece.first])) continue;
    if (piece.perChar || piece.owner != kNoOwner || sixtyFourths != std::round(sixtyFourths) || sixtyFourths <= 0)
      return nullptr;
    const std::size_t c = slotOf(line[piece.first]);
    // A letter with a mark on it: one piece, composed or not, as wide as it is wherever it stands
    // (it stands once in the line).
    if (piece.end == piece.first + 2 && OwnAdvanceMark(line[piece.first + 1]) && !own.withMark.empty()) {
      own.withMark[c * size + slotOf(line[piece.first + 1])] = std::llround(sixtyFourths);
      continue;
    }
    if (piece.end != piece.first + 1 || piece.glyphs.size() != 1) return nullptr;
    const std::size_t slot = c * scripts + at[piece.first];
    const PlacedGlyph& g = piece.glyphs[0];
    if (own.advance[slot] < 0) {
      own.advance[slot] = std::llround(sixtyFourths);
      faces[slot] = g.font;
      glyphs[slot] = g.glyph;
    } else if (own.advance[slot] != std::llround(sixtyFourths) || faces[slot] != g.font || glyphs[slot] != g.glyph) {
      return nullptr;
    }
  }
  if (!forms.empty() && !ProveForms(forms, own)) return nullptr;
  // What a mark adds to the letter it stands on.
  for (std::size_t c = 0; c < own.withMark.size() / std::max<std::size_t>(size, 1); ++c)
    for (char32_t mark : marks) {
      long long& with = own.withMark[c * size + slotOf(mark)];
      const int script = QChar::script(alphabet[c]);
      if (with == OwnAdvances::kUnproved || script <= QChar::Script_Common) continue;
      const auto s = static_cast<std::size_t>(std::lower_bound(own.scripts.begin(), own.scripts.end(), script) -
                                              own.scripts.begin());
      if (own.advance[c * scripts + s] < 0) return nullptr;
      with -= own.advance[c * scripts + s];
    }
  own.proved = true;
  return &own;
}

namespace {

// The line's distinct characters (sorted) where its first is a letter and each MayKeepOwnAdvance,
// at most kMost of them; one past kCharsBelow refused, or, kPictures, left out where a pictograph or
// the emoji presentation selector (`pictures` then set). Asked of every character of a long line: a
// walk of its own for each road.
template <std::size_t kMost, bool kPictures>
bool OwnAdvanceAlphabet(const std::u32string& line, std::u32string& alphabet, bool& pictures) {
  alphabet.clear();
  pictures = false;
  if (line.empty() || QChar::script(line[0]) <= QChar::Script_Common) return false;
  std::bitset<LayoutProofs::kCharsBelow> seen;
  for (char32_t c : line) {
    if (c >= LayoutProofs::kCharsBelow) {
      if (!kPictures || (!Pictograph(c) && c != LayoutProofs::kEmojiPresentation)) return false;
      pictures = true;
      continue;
    }
    if (seen[c]) continue;
    if (alphabet.size() >= kMost || !LayoutProofs::MayKeepOwnAdvance(c)) return false;
    seen[c] = true;
    alphabet += c;
  }
  std::sort(alphabet.begin(), alphabet.end());
  return true;
}

}  // namespace

const LayoutProofs::OwnAdvances* LayoutProofs::SummableLine(const std::u32string& line, std::u32string& alphabet,
                                                            std::span<const std::size_t> caps) const {
  bool pictures = false;
  if (!OwnAdvanceAlphabet<OwnAdvances::kMostChars, false>(line, alphabet, pictures)) return nullptr;
  const OwnAdvances* own = OwnAdvancesOf(alphabet);
  if (own && !JoinsAsProved(*own, line, caps)) return nullptr;
  if (!own || own->withMark.empty()) return own;
  // A mark stands on a letter it was proved with, one to a letter.
  const std::size_t size = own->alphabet.size();
  auto slot = [&](char32_t c) {
    return static_cast<std::size_t>(std::lower_bound(own->alphabet.begin(), own->alphabet.end(), c) -
                                    own->alphabet.begin());
  };
  for (std::size_t i = 0; i < line.size(); ++i)
    if (OwnAdvanceMark(line[i]) &&
        (i == 0 || own->withMark[slot(line[i - 1]) * size + slot(line[i])] == OwnAdvances::kUnproved))
      return nullptr;
  return own;
}

bool LayoutProofs::SummableByScripts(const std::u32string& line, std::u32string& alphabet, std::vector<int>& scripts,
                                     std::vector<const OwnAdvances*>& proofs) const {
  scripts.clear();
  proofs.clear();
  bool pictures = false;
  if (!OwnAdvanceAlphabet<std::numeric_limits<std::size_t>::max(), true>(line, alphabet, pictures)) return false;
  std::u32string common, marks;
  for (const char32_t c : alphabet) {
    const int script = QChar::script(c);
    if (OwnAdvanceMark(c))
      marks += c;
    else if (script <= QChar::Script_Common)
      common += c;
    else if (std::find(scripts.begin(), scripts.end(), script) == scripts.end())
      scripts.push_back(script);
  }
  // One script and no picture: the line is SummableLine's.
  if (scripts.size() < 2 && !pictures) return false;
  std::sort(scripts.begin(), scripts.end());
  for (const int script : scripts) {
    std::u32string own;
    for (const char32_t c : alphabet)
      if (QChar::script(c) == script) own += c;
    const bool joins = std::any_of(own.begin(), own.end(), OwnAdvanceJoining);
    own += common;
    if (!joins) own += marks;
    std::sort(own.begin(), own.end());
    proofs.push_back(OwnAdvancesOf(own));
    if (!proofs.back()) return false;
  }
  return true;
}

bool LayoutProofs::JoinsAsProved(const OwnAdvances& own, std::u32string_view line, std::span<const std::size_t> caps) {
  if (own.formed.empty()) return true;  // no Arabic letter
  const std::size_t size = own.alphabet.size(), n = line.size();
  // By character, its index in the alphabet and how it joins: only the line's characters, all of
  // it, are asked.
  std::array<unsigned char, kCharsBelow> slot;
  std::array<char, kCharsBelow> joining;
  for (std::size_t k = 0; k < size; ++k) {
    slot[own.alphabet[k]] = static_cast<unsigned char>(k);
    joining[own.alphabet[k]] = static_cast<char>(OwnAdvanceJoining(own.alphabet[k]));
  }
  const auto joiningAt = [&](std::size_t j) { return j < n ? joining[line[j]] : 0; };
  // The rule asks about the letter at i and the two after it: of the item ends, from the first at
  // or after i (`cap`, moved on as i is), at most three.
  std::size_t cap = 0;
  const auto itemStarts = [&](std::size_t j) {
    for (std::size_t c = cap; c < caps.size() && caps[c] <= j; ++c)
      if (caps[c] == j) return true;
    return false;
  };
  // Of two letters side by side, as ArabicForm numbers them: the proof's 1 (a ligature joins them)
  // is ligature 0, its 0 (none) kApart, its -1 (never met so) kUnmet.
  static_assert(ArabicForm::kApart == -1 && ArabicForm::kUnmet == -2);
  const auto pair = [&](std::size_t j) { return own.ligates[slot[line[j]] * size + slot[line[j + 1]]] - 1; };
  for (std::size_t i = 0; i < n; ++i) {
    if (!joiningAt(i)) continue;
    while (cap < caps.size() && caps[cap] < i) ++cap;
    const ArabicForm at = ArabicForm::At(i, joiningAt, itemStarts, pair);
    if (at.ligature == ArabicForm::kUnmet) return false;
    if (at.ligature == ArabicForm::kSecond) continue;  // the first one's form holds it
    if (at.ligature == ArabicForm::kApart) {
      if (own.formed[slot[line[i]] * 4 + at.form] < 0) return false;
      continue;
    }
    const std::size_t key = (slot[line[i]] * size + slot[line[i + 1]]) * 4 + at.form;
    const auto it = std::lower_bound(own.ligature.begin(), own.ligature.end(),
                                     std::make_pair(key, std::numeric_limits<long long>::min()));
    if (it == own.ligature.end() || it->first != key || it->second < 0) return false;
  }
  return true;
}

bool LayoutProofs::DigitsApartBeside(char32_t c) const {
  if (const auto it = digitNeighbours.find(c); it != digitNeighbours.end()) return it->second;
  if (digitNeighbours.size() >= kDigitNeighboursKept) digitNeighbours.clear();
  // Runs of three digits between two of c, each digit in turn first, laid out whole and cut
  // between the digits as the cutter cuts them: the digits beside c and those a digit away from it.
  std::u32string line(1, c);
  std::vector<std::size_t> edges{0};
  for (char32_t d = 0; d < 10; ++d) {
    for (char32_t k = 0; k < 3; ++k) {
      if (k > 0) edges.push_back(line.size());
      line += static_cast<char32_t>(U'0' + (d + k) % 10);
    }
    line += c;
  }
  edges.push_back(line.size());
  const KeepLaidOutCount keep;
  const std::vector<bool> asInLine = PartsAsInLine(line, edges);
  return digitNeighbours[c] = std::all_of(asInLine.begin(), asInLine.end(), [](bool same) { return same; });
}

namespace {

// Whether two texts put side by side show the same: the same advances, and the same pieces with the
// same glyphs at the same places.
bool SameText(const LineLayout::ShapedText& a, const LineLayout::ShapedText& b) {
  auto samePiece = [](const LineLayout::Piece& p, const LineLayout::Piece& q) {
    return p.first == q.first && p.end == q.end && p.left == q.left && p.perChar == q.perChar && p.owner == q.owner &&
           std::equal(p.glyphs.begin(), p.glyphs.end(), q.glyphs.begin(), q.glyphs.end(),
                      [](const LineLayout::PlacedGlyph& g, const LineLayout::PlacedGlyph& h) {
                        return g.glyph == h.glyph && g.font == h.font && g.place == h.place;
                      });
  };
  return a.adv == b.adv && a.width == b.width &&
         std::equal(a.visual.begin(), a.visual.end(), b.visual.begin(), b.visual.end(), samePiece);
}

}  // namespace

bool LayoutProofs::AssembledAsWhole(const std::u32string& line, bool rtl, bool& cut) const {
  const KeepLaidOutCount keep;
  const std::vector<std::size_t> bounds = GraphemeBounds(line);
  const std::vector<PartRun> runs = layout_.Cutter().SortedRuns(line, bounds, rtl);
  if (runs.empty()) return true;  // laid out whole: nothing to prove
  cut = true;
  ShapedPart alone = layout_.LayOutPart(line, bounds, rtl);
  const PartRun whole{&alone, 0, 0, alone.pieces.size(), 0, alone.width, 0};
  ShapedText assembled, laidOut;
  layout_.PutSideBySide(line, runs, assembled);
  layout_.PutSideBySide(line, std::span<const PartRun>(&whole, 1), laidOut);
  return SameText(assembled, laidOut);
}

bool LayoutProofs::ApartAmongWords(char32_t letter, AmongWords kind) const {
  const auto key = std::make_pair(static_cast<int>(QChar::script(static_cast<char32_t>(letter))), static_cast<int>(kind));
  auto [it, added] = apartAmongWords.try_emplace(key, true);  // assumed while it is proved
  if (!added) return it->second;
  // Words of the letter with numbers (every pair of digits among them), signs after them, or
  // pictures (alone, side by side, with a variation selector, a skin tone, a flag, pictographs no
  // colour face draws among them) between them, at either end as well, read either way; the cutter
  // must cut one of them.
  const std::u32string w(2, letter);
  std::vector<std::u32string> lines;
  if (kind == kDigitsApart) {
    std::u32string pairs;
    for (char32_t d = U'0'; d <= U'9'; ++d)
      for (char32_t e = U'0'; e <= U'9'; ++e) pairs += {d, e};
    lines = {w + U" " + pairs + U" " + w + U" 7 " + w + U" 12, " + w + U" 3.5", U"908 " + w + U" 6 " + w + U" 31"};
  } else if (kind == kDigitsAfterLetters) {
    std::u32string numbered;
    for (char32_t d = U'0'; d <= U'9'; ++d) numbered += w + d + U"0" + d + U" ";
    lines = {numbered + w + U"3.5 " + w + U"12, " + w + U"7", U"908 " + w + U"6 " + w + U"31: " + w + U"45;"};
  } else if (kind == kSignsApart) {
    lines = {w + U"...", U"ab " + w + U"... " + w + U", cd", U"\U0001F34E " + w + U" " + w + U"!?",
             U"(" + w + U") " + w + U"%:; 12 " + w + U"-/$", U"ab " + w + U"  ..."};
  } else {
    lines = {w + U" \U0001F34E " + w + U" \U0001F350\U0001F680 " + w + U" \u26BD " + w + U" \u2764\uFE0F " + w +
                 U" \U0001F44D\U0001F3FD " + w + U" \U0001F1E9\U0001F1EA " + w + U" \U0001F600",
             U"\U0001F34E " + w + U" \U0001F680", w + U" \U0001F600 \U0001F42D \u26BD " + w + U" \U0001F42D"};
  }
  bool proved = true, cut = false;
  for (const std::u32string& line : lines)
    for (const bool rtl : {false, true}) proved = proved && AssembledAsWhole(line, rtl, cut);
  return apartAmongWords[key] = proved && cut;
}

bool LayoutProofs::DotsApartAfter(char32_t c) const {
  if (const auto it = dotsAfter.find(c); it != dotsAfter.end()) return it->second;
  if (dotsAfter.size() >= kDigitNeighboursKept) dotsAfter.clear();
  const KeepLaidOutCount keep;
  const std::u32string line{c, U'.', U'.', U'.'};
  const std::vector<std::size_t> bounds = GraphemeBounds(line);
  bool same = bounds.size() == line.size() + 1;
  for (const bool rtl : {false, true}) {
    if (!same) break;
    const ShapedPart whole = layout_.LayOutPart(line, bounds, rtl);
    const ShapedPart& picture = layout_.Part(std::u32string_view(line).substr(0, 1), rtl);
    const ShapedPart& dots = layout_.Part(std::u32string_view(line).substr(1), rtl);
    // As SideBySideTexts::RowRuns puts them: read right to left, the dots on the left.
    PartRun runs[2] = {PartRun{&picture, 0, 0, picture.pieces.size(), 0, picture.width, 0},
                       PartRun{&dots, 1, 0, dots.pieces.size(), 0, dots.width, 1}};
    if (rtl) {
      std::swap(runs[0], runs[1]);
      runs[0].place = 0;
      runs[1].place = 1;
    }
    const PartRun all{&whole, 0, 0, whole.pieces.size(), 0, whole.width, 0};
    ShapedText assembled, laidOut;
    layout_.PutSideBySide(line, runs, assembled);
    layout_.PutSideBySide(line, std::span<const PartRun>(&all, 1), laidOut);
    same = SameText(assembled, laidOut);
  }
  return dotsAfter[c] = same;
}

bool LayoutProofs::DigitsBeside(char32_t c, bool syllableStart) const {
  const UnspacedScript* script = UnspacedScriptOf(c);
  if (!script || (syllableStart && MarkChar(c))) return false;
  const AloneSyllables& alone = SyllablesAlone(script->script);
  return alone.digitsApart && (!syllableStart || alone.Starts(c));
}

bool LayoutProofs::SameUnspacedScript(char32_t a, char32_t b) {
  return UnspacedScriptOf(a) != nullptr && UnspacedScriptOf(a) == UnspacedScriptOf(b);
}

namespace {

// The letters of the script that start a syllable (those the face has), and what follows a
// consonant in its syllable (marks, and letters such as Thai's SARA AM), but not a stacker, which
// joins the next letter to it.
void SyllableLettersAndMarks(const LineLayout& m, const UnspacedScript& unspaced, std::u32string& letters,
                             std::u32string& marks) {
  for (char32_t c = unspaced.first; c <= unspaced.last; ++c) {
    if (QChar::script(c) != unspaced.script || QChar::category(c) == QChar::Other_NotAssigned || c == 0x17B4 ||
        c == 0x17B5)  // Khmer's inherent vowels show nothing
      continue;
    const std::u32string after{unspaced.firstConsonant, c};
    if (GraphemeEnd(after, 0) == 1 && !MarkChar(c)) {
      if (m.Faces().Glyph(c).first != 0) letters += c;
    } else if (!JoinsSyllable(after, unspaced.firstConsonant)) {
      marks += c;
    }
  }
}

// The line of `a` before each of the letters in turn, `mark` after every other `a` (none: 0), and
// where its syllables start (and the line's end).
std::u32string PairsLine(char32_t a, std::u32string_view letters, char32_t mark, std::vector<std::size_t>& syllables) {
  std::u32string line;
  syllables.assign(1, 0);
  for (std::size_t n = 0; n < letters.size(); ++n) {
    const char32_t b = letters[n];
    line += a;
    if (mark != 0 && n % 2 == 0) line += mark;
    syllables.push_back(line.size());
    line += b;
    syllables.push_back(line.size());
  }
  return line;
}

bool SameGlyphs(const LineLayout::Piece& a, const LineLayout::Piece& b) {
  return std::equal(a.glyphs.begin(), a.glyphs.end(), b.glyphs.begin(), b.glyphs.end(),
                    [](const LineLayout::PlacedGlyph& g, const LineLayout::PlacedGlyph& h) {
                      return g.glyph == h.glyph && g.font == h.font && g.place == h.place;
                    });
}

// Whether a piece of a syllable laid out alone is the line's piece, glyph for glyph.
bool SamePiece(const LineLayout::Piece* inLine, const LineLayout::Piece& alone, std::size_t from) {
  return inLine && inLine->end == from + alone.end && !inLine->perChar && !alone.perChar &&
         inLine->owner == LineLayout::kNoOwner && alone.owner == LineLayout::kNoOwner && SameGlyphs(*inLine, alone);
}

// Whether the pieces of `alone`, laid out from the line's `from` and put at `left`, are the line's
// there, glyph for glyph: ligatures over clusters (a syllable's stacks) too.
bool PiecesInLine(const std::vector<const LineLayout::Piece*>& byFirst, const LineLayout::ShapedPart& alone,
                  std::size_t from, double left) {
  for (const LineLayout::Piece& piece : alone.pieces) {
    const LineLayout::Piece* w = byFirst[from + piece.first];
    const std::size_t owner = piece.owner != LineLayout::kNoOwner ? from + piece.owner : LineLayout::kNoOwner;
    if (!w || w->end != from + piece.end || w->perChar != piece.perChar || w->left != left + piece.left ||
        w->owner != owner || !SameGlyphs(*w, piece))
      return false;
  }
  return true;
}

}  // namespace

namespace {
bool spacedPairsKept = true;        // SetKeepSpacedPairs
bool spacedPairsInLines = true;     // SetProveSpacedPairsInLines
std::size_t spacedPairLayouts = 0;  // TextSpacedPairLayouts
std::size_t spacedPairLines = 0;    // TextSpacedPairLines
}  // namespace

LayoutProofs::SpacedPairKey LayoutProofs::PackedPair(std::u32string_view pair) {
  constexpr std::size_t kBits = 12, kPerWord = 5;
  static_assert(kUnspacedTo - kUnspacedFrom + 4 < (1u << kBits));
  if (pair.size() > 2 * kPerWord) return {};
  SpacedPairKey key;
  for (std::size_t k = 0; k < pair.size(); ++k) {
    const char32_t c = pair[k];
    std::uint64_t code = 0;
    if (c >= kUnspacedFrom && c < kUnspacedTo)
      code = c - kUnspacedFrom + 1;
    else if (c == U' ' || c == 0x200C || c == 0x200D)
      code = kUnspacedTo - kUnspacedFrom + 1 + (c == U' ' ? 0 : c - 0x200C + 1);
    else
      return {};
    (k < kPerWord ? key.low : key.high) |= code << (kBits * (k % kPerWord));
  }
  return key;
}

LayoutProofs::SpacedPairSlot* LayoutProofs::PairSlots(const SpacedPairKey& packed) const {
  if (packed.low == 0 || !spacedPairsKept) return nullptr;
  if (spacedPairSlots.empty()) [[unlikely]]
    spacedPairSlots.resize(kSpacedPairSlots);
  // Two slots a hash (its high bits), the one met last first.
  const std::uint64_t h = (packed.low * 0x9E3779B97F4A7C15ull) ^ (packed.high * 0xBF58476D1CE4E5B9ull);
  return &spacedPairSlots[2 * static_cast<std::size_t>((h >> 32) * (kSpacedPairSlots / 2) >> 32)];
}

const LayoutProofs::SpacedPairSlot* LayoutProofs::FoundIn(SpacedPairSlot* slot, const SpacedPairKey& packed) {
  if (slot[0].key == packed) return slot;
  if (slot[1].key != packed) return nullptr;
  std::swap(slot[0], slot[1]);
  return slot;
}

void LayoutProofs::Keep(SpacedPairSlot* slot, const SpacedPairKey& packed, bool unmoved) {
  slot[1] = slot[0];
  slot[0] = {packed, unmoved};
}

std::optional<bool> LayoutProofs::SpacedPairKept(std::u32string_view pair) const {
  const SpacedPairKey packed = PackedPair(pair);
  SpacedPairSlot* slot = PairSlots(packed);
  const SpacedPairSlot* found = slot ? FoundIn(slot, packed) : nullptr;
  return found ? std::optional<bool>(found->unmoved) : std::nullopt;
}

bool LayoutProofs::SpacesUnmoved(std::u32string_view pair, std::size_t after) const {
  const SpacedPairKey packed = PackedPair(pair);
  SpacedPairSlot* slot = PairSlots(packed);
  if (slot)
    if (const SpacedPairSlot* found = FoundIn(slot, packed)) return found->unmoved;
  std::u32string line;
  if (!slot && spacedPairsKept) {
    line.assign(pair);
    if (const auto it = spacesUnmoved.find(line); it != spacesUnmoved.end()) return it->second;
    if (spacesUnmoved.size() >= kDigitNeighboursKept) {
      spacesUnmoved.clear();
      spacesUnmovedKeyBytes = 0;
    }
  }
  // The pair laid out whole and let go; its two sides kept as parts, which other pairs share.
  const KeepLaidOutCount keep;
  ++spacedPairLayouts;
  const std::u32string whole(pair);
  const ShapedPart laidOut = layout_.LayOutPart(whole, GraphemeBounds(whole), false);
  const ShapedPart &before = layout_.Part(pair.substr(0, after), false), &rest = layout_.Part(pair.substr(after), false);
  std::vector<const Piece*> byFirst(whole.size() + 1, nullptr);
  for (const Piece& w : laidOut.pieces) byFirst[w.first] = &w;
  const bool same = before.pieces.size() + rest.pieces.size() == laidOut.pieces.size() &&
                    before.width + rest.width == laidOut.width && PiecesInLine(byFirst, before, 0, 0) &&
                    PiecesInLine(byFirst, rest, after, before.width);
  if (slot) {
    Keep(slot, packed, same);
  } else if (spacedPairsKept) {
    spacesUnmovedKeyBytes += HeldBytes(line);
    spacesUnmoved.emplace(std::move(line), same);
  }
  return same;
}

void LayoutProofs::SpacesUnmovedInLine(std::u32string_view t, std::span<const SpacedPair> pairs) const {
  if (!spacedPairsKept || !spacedPairsInLines) return;
  // The pairs one after another, a space between each two.
  std::u32string line;
  for (const SpacedPair& p : pairs) {
    if (!line.empty()) line += U' ';
    line += t.substr(p.from, p.end - p.from);
  }
  const KeepLaidOutCount keep;
  ++spacedPairLines;
  const ShapedPart laidOut = layout_.LayOutPart(line, GraphemeBounds(line), false);
  std::vector<const Piece*> byFirst(line.size() + 1, nullptr);
  for (const Piece& w : laidOut.pieces) byFirst[w.first] = &w;
  std::size_t from = 0;
  for (const SpacedPair& p : pairs) {
    const std::size_t after = from + p.after - p.from, end = from + p.end - p.from;
    const std::u32string_view pair = std::u32string_view(line).substr(from, end - from);
    const std::size_t at = std::exchange(from, end + 1);
    const SpacedPairKey packed = PackedPair(pair);
    SpacedPairSlot* slot = PairSlots(packed);
    if (!slot || FoundIn(slot, packed) || !byFirst[at]) continue;
    const ShapedPart &before = layout_.Part(pair.substr(0, after - at), false),
                     &rest = layout_.Part(pair.substr(after - at), false);
    // The pair's glyphs in the line are its two sides' side by side, from the left of its first
    // piece to the left of the piece after it; no piece of the line starts inside one of theirs.
    const double left = byFirst[at]->left;
    const double right = end == line.size() ? laidOut.width : byFirst[end] ? byFirst[end]->left : -1;
    std::size_t pieces = 0;
    for (std::size_t k = at; k < end; ++k) pieces += byFirst[k] != nullptr;
    // A pair that differs here is proved alone when asked: the pair beside it may be what moved it.
    if (pieces == before.pieces.size() + rest.pieces.size() && right - left == before.width + rest.width &&
        PiecesInLine(byFirst, before, at, left) && PiecesInLine(byFirst, rest, after, left + before.width))
      Keep(slot, packed, true);
  }
}

bool LayoutProofs::MovesSpaces(int script) const {
  if (const auto it = movesSpaces.find(script); it != movesSpaces.end()) return it->second;
  bool& moves = movesSpaces[script] = true;
  const UnspacedScript* unspaced = nullptr;
  for (const UnspacedScript& s : kUnspacedScripts)
    if (s.script == script) unspaced = &s;
  if (!unspaced) return moves;
  std::u32string letters, marks, consonants;
  SyllableLettersAndMarks(layout_, *unspaced, letters, marks);
  for (char32_t c : letters)
    if (c >= unspaced->firstConsonant && c <= unspaced->lastConsonant) consonants += c;
  if (consonants.empty()) return moves;
  const KeepLaidOutCount keep;
  // Each line: a syllable with the line's mark (none: a letter alone) before each of the others in
  // turn, a space between each two; the consonants (or letters) taken in turn.
  const std::u32string forms = std::u32string(1, U'\0') + marks;
  std::size_t turn = 0;
  std::map<std::u32string, ShapedPart, std::less<>> own;
  for (const char32_t first : forms) {
    std::u32string line;
    std::vector<std::size_t> starts;
    for (const char32_t second : forms)
      for (const char32_t mark : {first, second}) {
        if (!line.empty()) line += U' ';
        starts.push_back(line.size());
        line += (mark != 0 ? consonants : letters)[turn++ % (mark != 0 ? consonants.size() : letters.size())];
        if (mark != 0) line += mark;
      }
    starts.push_back(line.size());
    const ShapedPart whole = layout_.LayOutPart(line, GraphemeBounds(line), false);
    std::vector<const Piece*> byFirst(line.size() + 1, nullptr);
    for (const Piece& w : whole.pieces) byFirst[w.first] = &w;
    double left = 0;
    for (std::size_t n = 0; n + 1 < starts.size(); ++n) {
      const ShapedPart& part = OwnPart(own, std::u32string_view(line).substr(starts[n], starts[n + 1] - starts[n]));
      if (!PiecesInLine(byFirst, part, starts[n], left)) return moves;
      left += part.width;
    }
  }
  return moves = false;
}

const LineLayout::ShapedPart& LayoutProofs::OwnPart(std::map<std::u32string, ShapedPart, std::less<>>& own,
                                                    std::u32string_view text) const {
  auto it = own.find(text);
  if (it == own.end()) {
    const std::u32string t(text);
    it = own.emplace(t, layout_.LayOutPart(t, GraphemeBounds(t), false)).first;
  }
  return it->second;
}

// The line laid out whole and syllable by syllable: each syllable against the one before it in the
// line (where that one starts, plus its width). A syllable whose glyphs or places differ is joined
// with the syllable before it, and with the one after it.
std::vector<bool> LayoutProofs::PartsAsInLine(const std::u32string& line, const std::vector<std::size_t>& edges) const {
  const ShapedPart whole = layout_.LayOutPart(line, GraphemeBounds(line), false);
  std::vector<const Piece*> byFirst(line.size() + 1, nullptr);
  for (const Piece& w : whole.pieces) byFirst[w.first] = &w;
  std::vector<bool> asInLine;
  double expected = 0;
  for (std::size_t n = 0; n + 1 < edges.size(); ++n) {
    const std::size_t from = edges[n];
    const std::u32string_view text = std::u32string_view(line).substr(from, edges[n + 1] - from);
    const ShapedPart& part = layout_.Part(text, false);
    bool same = !part.pieces.empty();
    double start = 0;
    for (std::size_t k = 0; k < part.pieces.size(); ++k) {
      const Piece& piece = part.pieces[k];
      const Piece* w = byFirst[from + piece.first];
      if (!SamePiece(w, piece, from)) {
        same = false;
        break;
      }
      if (k == 0) start = w->left - piece.left;
      same = same && w->left == start + piece.left && (n == 0 || start == expected);
    }
    asInLine.push_back(same);
    expected = start + part.width;
  }
  return asInLine;
}

void LayoutProofs::JoinedInLine(const std::u32string& line, const std::vector<std::size_t>& syllables,
                              AloneSyllables& alone) const {
  const std::vector<bool> asInLine = PartsAsInLine(line, syllables);
  for (std::size_t n = 0; n < asInLine.size(); ++n)
    if (!asInLine[n]) {
      if (n > 0) alone.Join(line[syllables[n - 1]], line[syllables[n]]);
      if (n + 2 < syllables.size()) alone.Join(line[syllables[n]], line[syllables[n + 1]]);
    }
}

bool LayoutProofs::DigitsAsInLines(std::u32string_view letters, std::u32string_view marks, char32_t firstConsonant,
                                 char32_t lastConsonant) const {
  // Parts as the cutter makes them: digits starting a line before a syllable, after one, between
  // two, before spaces and one; each letter in turn (a consonant every other time with a mark),
  // the digits turning; and every pair of digits after the first letter.
  std::size_t consonants = 0;
  auto check = [&](const std::vector<std::u32string>& parts) {
    std::u32string line;
    std::vector<std::size_t> edges{0};
    for (const std::u32string& p : parts) edges.push_back((line += p).size());
    const std::vector<bool> asInLine = PartsAsInLine(line, edges);
    return std::all_of(asInLine.begin(), asInLine.end(), [](bool same) { return same; });
  };
  for (std::size_t n = 0; n < letters.size(); ++n) {
    const char32_t a = letters[n];
    std::u32string syllable(1, a);
    if (a >= firstConsonant && a <= lastConsonant && !marks.empty() && n % 2 == 0)
      syllable += marks[consonants++ % marks.size()];
    auto digit = [&](std::size_t k) { return std::u32string(1, static_cast<char32_t>(U'0' + (n + k) % 10)); };
    if (!check({digit(0), digit(1) + U" ", syllable, digit(2), digit(3), syllable, digit(4) + U" ", syllable, digit(5),
                digit(6)}))
      return false;
  }
  std::vector<std::u32string> pairs{std::u32string(1, letters[0])};
  for (char32_t d = U'0'; d <= U'9'; ++d)
    for (char32_t e = U'0'; e <= U'9'; ++e) {
      pairs.push_back(std::u32string(1, d));
      pairs.push_back(std::u32string(1, e));
    }
  return check(pairs);
}

const LayoutProofs::AloneSyllables& LayoutProofs::SyllablesAlone(int script) const {
  // A line asks at each syllable, of one script: the last answer stands (the map's entries stay put).
  if (lastAlone && lastAloneScript == script) return *lastAlone;
  auto it = aloneSyllables.find(script);
  if (it != aloneSyllables.end()) {
    lastAloneScript = script;
    return *(lastAlone = &it->second);
  }
  AloneSyllables& alone = aloneSyllables[script];
  const KeepLaidOutCount keep;
  const UnspacedScript* unspaced = nullptr;
  for (const UnspacedScript& s : kUnspacedScripts)
    if (s.script == script) unspaced = &s;
  if (!unspaced) return alone;
  static_assert(std::all_of(std::begin(kUnspacedScripts), std::end(kUnspacedScripts),
                            [](const UnspacedScript& s) { return s.last - s.first + 1 == AloneSyllables::kBlock; }));
  alone.block = unspaced->first;
  if (unspaced->spaced) {
    ProveSpacedSyllables(*unspaced, alone);
    // A face that chooses forms by syllables further on may stop at the sign between them (Noto
    // Serif Tibetan's signs above, by those up to a tsheg): proved again of cuts after that alone.
    if (!alone.proved && unspaced->between != 0) {
      AloneSyllables after;
      after.block = alone.block;
      after.onlyAfter = unspaced->between;
      ProveSpacedSyllables(*unspaced, after);
      if (after.proved) alone = after;
    }
    return alone;
  }
  std::u32string letters, marks;
  SyllableLettersAndMarks(layout_, *unspaced, letters, marks);
  // Every ordered pair of letters side by side, and every other time after a consonant one of the
  // others (a consonant takes one of them, each is taken in turn), in lines as short as a cell's
  // (a long line finds its glyphs otherwise), each laid out whole and syllable by syllable. A pair
  // whose glyphs or places differ is joined (a ligature or a contextual form across, kerning); the
  // face is proved when few are.
  std::size_t consonants = 0;
  std::vector<std::size_t> syllables;
  for (char32_t a : letters) {
    const bool consonant = a >= unspaced->firstConsonant && a <= unspaced->lastConsonant;
    const char32_t mark = consonant && !marks.empty() ? marks[consonants++ % marks.size()] : 0;
    const std::u32string line = PairsLine(a, letters, mark, syllables);
    JoinedInLine(line, syllables, alone);
  }
  MarksDrawnFirst(*unspaced, letters, marks, alone);
  alone.marks = marks;
  const auto firstConsonant = std::find_if(letters.begin(), letters.end(), [&](char32_t c) {
    return c >= unspaced->firstConsonant && c <= unspaced->lastConsonant;
  });
  for (char32_t c : letters)
    if (c >= unspaced->firstConsonant && c <= unspaced->lastConsonant) alone.consonants += c;
  if (firstConsonant != letters.end()) {
    alone.firstConsonant = *firstConsonant;
    for (char32_t c = unspaced->first; c <= unspaced->last && alone.stacker == 0; ++c)
      if (JoinsSyllable(std::u32string{alone.firstConsonant, c}, alone.firstConsonant)) alone.stacker = c;
  }
  alone.proved = !letters.empty() && alone.joinedCount * 20 < letters.size() * letters.size();
  alone.digitsApart =
      alone.proved && DigitsAsInLines(letters, marks, unspaced->firstConsonant, unspaced->lastConsonant);
  return alone;
}

void LayoutProofs::MarksDrawnFirst(const UnspacedScript& unspaced, std::u32string_view letters,
                                   std::u32string_view marks, AloneSyllables& alone) const {
  const auto consonant = std::find_if(letters.begin(), letters.end(), [&](char32_t c) {
    return c >= unspaced.firstConsonant && c <= unspaced.lastConsonant;
  });
  if (consonant == letters.end() || marks.empty()) return;
  // Khmer's coeng stands for the stack it makes, on the consonant itself.
  std::u32string forms(marks);
  if (unspaced.script == QChar::Script_Khmer) forms += char32_t{0x17D2};
  std::map<std::u32string, ShapedPart, std::less<>> own;
  const ShapedPart& letter = OwnPart(own, std::u32string(1, *consonant));
  // Which pairs a face moves so depends on the consonants under both syllables as well, which a
  // sample of lines cannot settle, and every consonant beside every form costs seconds of layouts a
  // font and size: a form drawn first is not cut from whatever syllable stands before it.
  for (const char32_t form : forms) {
    if (form < alone.block || form - alone.block >= AloneSyllables::kBlock) continue;
    std::u32string syllable{*consonant, form};
    if (form == 0x17D2) syllable += *consonant;
    const ShapedPart& whole = OwnPart(own, syllable);
    alone.drawnFirst[form - alone.block] =
        whole.pieces.empty() || letter.pieces.empty() || whole.pieces[0].glyphs.empty() ||
        letter.pieces[0].glyphs.empty() || whole.pieces[0].glyphs[0].glyph != letter.pieces[0].glyphs[0].glyph ||
        whole.pieces[0].glyphs[0].font != letter.pieces[0].glyphs[0].font;
  }
}

bool LayoutProofs::AloneSyllables::NoneDrawnFirst(std::u32string_view t, std::size_t i) const {
  if (drawnFirst.none()) return true;
  const std::size_t end = SyllableEnd(t, i);
  for (std::size_t k = i + 1; k < end; ++k)
    if (t[k] >= block && t[k] - block < kBlock && MarkChar(t[k]) && drawnFirst[t[k] - block]) return false;
  return true;
}

bool LayoutProofs::NoneReached(const AloneSyllables& alone, std::u32string_view t, std::size_t i,
                               bool afterSpace) const {
  const std::size_t end = SyllableEnd(t, i);
  const char32_t letter = t[i];
  const auto inBlock = [&](char32_t c) { return c >= alone.block && c - alone.block < AloneSyllables::kBlock; };
  if (!inBlock(letter) || alone.firstConsonant == 0) return !afterSpace;
  // After a space the letter bare is asked too (its own index stands for it), and a character of
  // another block (a joiner) is never proved.
  for (std::size_t k = afterSpace ? i : i + 1; k < end; ++k) {
    const char32_t mark = t[k];
    if (!inBlock(mark)) {
      if (afterSpace) return false;
      continue;
    }
    const std::size_t at = (letter - alone.block) * AloneSyllables::kBlock + (mark - alone.block);
    if (!alone.reachedAsked[at]) [[unlikely]]
      ProveReached(alone, letter, mark, at);
    if ((afterSpace ? alone.reachedAfterSpace : alone.reached)[at]) return false;
  }
  return true;
}

void LayoutProofs::ProveReached(const AloneSyllables& alone, char32_t letter, char32_t mark, std::size_t at) const {
  alone.reachedAsked[at] = true;
  const bool bare = mark == letter, stack = mark == alone.stacker;
  // A letter of the syllable's own (a consonant under a stack) stands for nothing.
  if (!bare && !stack && alone.marks.find(mark) == std::u32string::npos) return;
  const KeepLaidOutCount keep;
  const char32_t k = alone.firstConsonant;
  std::u32string syllable(1, letter);
  if (!bare) syllable += mark;
  if (stack) syllable += k;
  // The syllable after its own letter and after the first consonant, bare, with each mark and with a
  // stack under it, each before it once right beside it and once with a space
  // between: the syllables before it are the first consonant's, shared by every letter's proof (a
  // proof of its letter with each mark as well cost a third of a screen of new cells' time, each
  // laid out alone).
  // Lines of a few of them: a line's layout reads its clusters at a cost that grows faster than its
  // length (all of them in one line cost a new Khmer cell's time thirty times over per letter and mark).
  constexpr std::size_t kBeforeInLine = 8;
  std::u32string line;
  std::vector<std::size_t> edges{0};
  const auto prove = [&] {
    const std::vector<bool> asInLine = PartsAsInLine(line, edges);
    for (std::size_t n = 1; n < asInLine.size(); n += 2)
      if (!asInLine[n]) (n % 4 == 1 ? alone.reached : alone.reachedAfterSpace)[at] = true;
    line.clear();
    edges.assign(1, 0);
  };
  const auto add = [&](const std::u32string& before) {
    for (const char32_t* between : {U"", U" "}) {
      edges.push_back((line += before + between).size());
      edges.push_back((line += syllable).size());
    }
    if (edges.size() > 4 * kBeforeInLine) prove();
  };
  add(std::u32string(1, letter));
  add(std::u32string(1, k));
  for (const char32_t m : alone.marks) add(std::u32string{k, m});
  // A stack's own letter decides where it reaches (Noto's Khmer faces move RO with a vowel below
  // after MO under KA, not after KA under KA): each consonant under the first.
  if (alone.stacker != 0)
    for (const char32_t under : alone.consonants) add(std::u32string{k, alone.stacker, under});
  if (edges.size() > 1) prove();
}

bool LayoutProofs::AloneSyllables::MayCut(std::u32string_view t, std::size_t before, std::size_t i) const {
  // A cluster that starts with a mark (after a space) is its letter's: back to that.
  while (before > 0 && MarkChar(t[before])) --before;
  if (!Starts(t[i]) || JoinsSyllable(t.substr(before, i - before), t[i])) return false;
  // Cut only after the sign between syllables, the syllable before it held to what the proof laid
  // out as the one after is.
  std::size_t from = before;
  if (onlyAfter != 0) {
    if (i != before + 1 || t[before] != onlyAfter) return false;
    while (from > 0 && MarkChar(t[from - 1])) --from;
    if (from > 0) --from;
  }
  // The syllables about the cut hold nothing the proof did not lay out (no joiner, which asks for a
  // form across; no mark of another block) and nothing it refused on that side of a cut.
  const std::size_t end = SyllableEnd(t, i);
  for (std::size_t k = from; k < end; ++k)
    if (!LaidOut(t[k]) || (k < i ? refusedAfter : refusedBefore)[t[k] - block]) return false;
  return true;
}

namespace {

// Whether a part laid out alone shows a dotted circle (where Qt's shaper finds a syllable broken: a
// sign with no letter before it in its item), or a character it has no glyph for.
class Circles {
public:
  bool In(const LineLayout::ShapedPart& part) {
    for (const LineLayout::Piece& piece : part.pieces) {
      if (piece.perChar) return true;
      for (const LineLayout::PlacedGlyph& g : piece.glyphs) {
        if (!g.font || g.glyph == 0) return true;
        auto [it, added] = circle_.try_emplace(g.font, 0);
        if (added) {
          const QList<quint32> glyphs = g.font->glyphIndexesForString(QString(QChar(0x25CC)));
          it->second = glyphs.isEmpty() ? 0 : glyphs[0];
        }
        if (it->second != 0 && g.glyph == it->second) return true;
      }
    }
    return part.pieces.empty();
  }

private:
  std::map<const QRawFont*, quint32> circle_;
};

// Where the pieces of `alone` (laid out from the line's `from`) that stand for the line's characters
// [a, b) are in the line: the one offset that puts each on the line's piece, glyph for glyph; none
// where one differs, none stands there or one reaches into them from before a.
std::optional<double> OffsetInLine(const std::vector<const LineLayout::Piece*>& byFirst,
                                   const LineLayout::ShapedPart& alone, std::size_t from, std::size_t a, std::size_t b) {
  std::optional<double> offset;
  for (const LineLayout::Piece& piece : alone.pieces) {
    const std::size_t first = from + piece.first;
    if (first < a && from + piece.end > a) return std::nullopt;
    if (first < a || first >= b) continue;
    const LineLayout::Piece* w = byFirst[first];
    if (!SamePiece(w, piece, from) || (offset && *offset != w->left - piece.left)) return std::nullopt;
    offset = w->left - piece.left;
  }
  return offset;
}

}  // namespace

bool LayoutProofs::PartsBlamed(const std::u32string& line, const std::vector<std::size_t>& edges,
                               std::map<std::u32string, ShapedPart, std::less<>>& own,
                               std::vector<std::vector<std::size_t>>& blamed) const {
  const ShapedPart whole = layout_.LayOutPart(line, GraphemeBounds(line), false);
  std::vector<const Piece*> byFirst(line.size() + 1, nullptr);
  for (const Piece& w : whole.pieces) byFirst[w.first] = &w;
  const std::u32string_view text(line);
  auto part = [&](std::size_t n, std::size_t m) -> const ShapedPart& {  // parts n to m - 1 as one
    return OwnPart(own, text.substr(edges[n], edges[m] - edges[n]));
  };
  const std::size_t parts = edges.size() - 1;
  std::vector<std::optional<double>> offset(parts);
  for (std::size_t n = 0; n < parts; ++n) offset[n] = OffsetInLine(byFirst, part(n, n + 1), edges[n], edges[n], edges[n + 1]);
  bool same = true;
  for (std::size_t n = 0; n < parts; ++n) {
    // A part where the one before it leaves off, or not: the cut before it moves it (kerning, or an
    // advance another in the line).
    if (offset[n]) {
      if (n > 0 && offset[n - 1] && *offset[n] != *offset[n - 1] + part(n - 1, n).width) {
        blamed.push_back({n});
        same = false;
      }
      continue;
    }
    // A part whose glyphs differ: the cut on the side whose part, laid out with it, puts it as the
    // line does (either where both do, both where neither does).
    same = false;
    const bool withBefore = n > 0 && OffsetInLine(byFirst, part(n - 1, n + 1), edges[n - 1], edges[n], edges[n + 1]);
    const bool withAfter = n + 1 < parts && OffsetInLine(byFirst, part(n, n + 2), edges[n], edges[n], edges[n + 1]);
    if (withBefore && withAfter) {
      blamed.push_back({n, n + 1});
    } else {
      if (n > 0 && !withAfter) blamed.push_back({n});
      if (n + 1 < parts && !withBefore) blamed.push_back({n + 1});
    }
  }
  return same;
}

void LayoutProofs::ProveSpacedSyllables(const UnspacedScript& s, AloneSyllables& alone) const {
  alone.spaced = true;
  // Its syllables' clusters go with it, not kept for the rest of the text call.
  const ClusterCache::Apart clustersApart(*layout_.clusters_);
  // Its letters (those that start a cluster after a consonant), its marks (those that stay in the
  // consonant's cluster) and its virama (which joins the next consonant into it), each one the face
  // has.
  std::u32string letters, marks, consonants;
  char32_t virama = 0;
  for (char32_t c = s.first; c <= s.marksTo; ++c) {
    if (QChar::script(c) != s.script || QChar::category(c) == QChar::Other_NotAssigned ||
        layout_.Faces().Glyph(c).first == 0)
      continue;
    const std::u32string after{s.firstConsonant, c};
    if (GraphemeEnd(after, 0) == 1) {
      if (c > s.last || MarkChar(c)) continue;
      letters += c;
      if (c >= s.firstConsonant && c <= s.lastConsonant) consonants += c;
    } else if (GraphemeEnd(after + s.firstConsonant, 0) == 3 || JoinsSyllable(after, s.firstConsonant)) {
      if (virama != 0) continue;
      virama = c;
    } else {
      marks += c;
    }
    alone.laidOut[c - s.first] = true;
  }
  // A part may start with a letter or digit (not a sign) that Qt shows alone as it is, on no circle.
  // The parts are laid out for the proof and let go after it, not kept as a text's parts are.
  std::map<std::u32string, ShapedPart, std::less<>> own;
  Circles circles;
  for (char32_t c : letters) {
    const QChar::Category k = QChar::category(c);
    if ((k == QChar::Letter_Other || k == QChar::Number_DecimalDigit) &&
        !circles.In(OwnPart(own, std::u32string_view(&c, 1))))
      alone.starts[c - s.first] = true;
  }
  if (alone.starts.none() || consonants.empty()) return;
  constexpr std::size_t kPairsInLine = 24;
  // A consonant's syllable as words have it, the forms taken in turn: alone, with a mark (a vowel
  // sign, one written before it too, a nukta, a sign after it, a subjoined letter), with two, a
  // conjunct with the next consonant (a reph where it is RA), with a mark after that, a dead
  // consonant (its virama before a letter it does not join); a form that Qt shows on a dotted
  // circle is left for the consonant alone.
  std::size_t form = 0, mark = 0, second = 0;
  const std::size_t forms = marks.empty() ? 1 : virama != 0 ? 6 : 3;
  auto syllable = [&](char32_t x, char32_t next) {
    std::u32string out(1, x);
    if (x < s.firstConsonant || x > s.lastConsonant) return out;
    const std::size_t f = form++ % forms;
    const char32_t m = marks.empty() ? 0 : marks[mark++ % marks.size()];
    const char32_t c = consonants[second++ % consonants.size()];
    if (f == 1) out += m;
    if (f == 2) out += {m, marks[(mark * 5 + 3) % marks.size()]};
    if (f == 3 || f == 4) out += {virama, c};
    if (f == 4) out += m;
    if (f == 5) out += next >= s.firstConsonant && next <= s.lastConsonant ? m : virama;
    if (out.size() > 1 && circles.In(OwnPart(own, out))) out.resize(1);
    return out;
  };
  // The proof's lines, as short as a cell's, each made when first asked for (in turn: a face that
  // shapes much across is given up after a few). Each mark on every consonant in turn, after the
  // first (a vowel sign written before its consonant takes another form at a word's start); then
  // every ordered pair of letters, each letter in turn first.
  const std::size_t chunks = (letters.size() + kPairsInLine - 1) / kPairsInLine;
  const std::size_t lineCount = marks.size() + letters.size() * chunks;
  std::vector<std::u32string> lines;
  auto lineAt = [&](std::size_t l) -> const std::u32string& {
    if (l < lines.size()) return lines[l];
    std::u32string& line = lines.emplace_back();
    if (l < marks.size()) {
      const char32_t m = marks[l];
      for (std::size_t k = 0; k < kPairsInLine; ++k) {
        line += {consonants[0], consonants[(m + k) % consonants.size()], m};
        if (alone.onlyAfter != 0) line += alone.onlyAfter;
      }
      return line;
    }
    const std::size_t a = (l - marks.size()) / chunks, from = (l - marks.size()) % chunks * kPairsInLine;
    for (std::size_t b = from; b < std::min(letters.size(), from + kPairsInLine); ++b) {
      line += syllable(letters[a], letters[b]);
      line += syllable(letters[b], letters[a]);
      // Cut only after the sign between syllables: runs of two and four syllables about it.
      if (alone.onlyAfter != 0 && b % 3 != 1) line += alone.onlyAfter;
    }
    return line;
  };
  // The face is proved where each part of every line, cut where the cutter would cut it, laid out
  // alone is the line's, glyph for glyph: no kerning and no form across syllables. Where a part is
  // not, the cut it blames is explained by a character beside it, refused on that side: the one
  // beside the most blamed cuts for the cuts it stands beside, so the character that shapes across
  // (beside nearly every cut it meets that differs) goes, not the letters that happen to meet it.
  // Then the lines whose cuts changed are proved again. A face that needs more than a few refused
  // is not proved (its advances are fractional, say, and any cut may move what follows).
  constexpr std::size_t kMostRefused = 8, kMostRounds = 6;
  struct Cut {
    std::size_t before, at, end;  // the cluster before it, the syllable after it
  };
  std::vector<std::vector<Cut>> cuts(lineCount);
  std::vector<bool> proved(lineCount, false);
  auto cutsOf = [&](const std::u32string& line) {
    const std::vector<std::size_t> bounds = GraphemeBounds(line);
    std::vector<Cut> out;
    for (std::size_t k = 1; k + 1 < bounds.size(); ++k)
      if (alone.MayCut(line, bounds[k - 1], bounds[k])) {
        std::size_t before = bounds[k - 1];
        while (before > 0 && MarkChar(line[before])) --before;
        out.push_back({before, bounds[k], SyllableEnd(line, bounds[k])});
      }
    return out;
  };
  // A character beside a cut, on its side: 2 * (c - block), + 1 after it.
  auto besideCut = [&](const std::u32string& line, const Cut& cut) {
    std::vector<std::size_t> out;
    for (std::size_t k = cut.before; k < cut.end; ++k) out.push_back(2 * (line[k] - s.first) + (k < cut.at ? 1 : 0));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  // The characters to refuse for the blamed cuts, each of which one will do: in turn the one beside
  // the most of them for the cuts it stands beside (`beside`), until each is explained.
  auto refusals = [](std::vector<std::vector<std::size_t>> blamed, const std::vector<std::size_t>& beside) {
    std::vector<std::size_t> out;
    while (!blamed.empty()) {
      std::vector<std::size_t> count(beside.size(), 0);
      for (const std::vector<std::size_t>& chars : blamed)
        for (std::size_t c : chars) ++count[c];
      std::size_t pick = 0;
      for (std::size_t c = 1; c < count.size(); ++c)
        if (count[c] * beside[pick] > count[pick] * beside[c] ||
            (count[c] * beside[pick] == count[pick] * beside[c] && count[c] > count[pick]))
          pick = c;
      out.push_back(pick);
      std::erase_if(blamed, [&](const std::vector<std::size_t>& chars) {
        return std::find(chars.begin(), chars.end(), pick) != chars.end();
      });
    }
    return out;
  };
  // The marks' lines first, whose refusals (a vowel sign written first, a sign that kerns what
  // follows) the lines of pairs then meet already.
  std::size_t refused = 0, upTo = marks.size();
  for (std::size_t round = 0;; ++round) {
    std::vector<std::size_t> beside(4 * AloneSyllables::kBlock, 0);
    std::vector<std::vector<std::size_t>> blamed;  // each: the characters of which one will do
    bool same = true;
    for (std::size_t l = 0; l < upTo; ++l) {
      std::vector<Cut> now = cutsOf(lineAt(l));
      for (const Cut& cut : now)
        for (std::size_t c : besideCut(lines[l], cut)) ++beside[c];
      if (proved[l] && now.size() == cuts[l].size()) continue;  // its cuts as they were
      cuts[l] = std::move(now);
      std::vector<std::size_t> edges{0};
      for (const Cut& cut : cuts[l]) edges.push_back(cut.at);
      edges.push_back(lines[l].size());
      std::vector<std::vector<std::size_t>> cutsBlamed;
      proved[l] = PartsBlamed(lines[l], edges, own, cutsBlamed);
      if (proved[l]) continue;
      same = false;
      for (const std::vector<std::size_t>& either : cutsBlamed) {
        std::vector<std::size_t>& chars = blamed.emplace_back();
        for (std::size_t edge : either) {
          const std::vector<std::size_t> b = besideCut(lines[l], cuts[l][edge - 1]);
          chars.insert(chars.end(), b.begin(), b.end());
        }
      }
      // A face that shapes much across is given up as soon as it shows (the characters found so far
      // from the lines so far, well over the few).
      if (refused + refusals(blamed, beside).size() > 2 * kMostRefused) return;
    }
    if (same && upTo == lineCount) {
      alone.proved = true;
      return;
    }
    if (same) {
      upTo = lineCount;
      continue;
    }
    if (round + 1 == kMostRounds) return;
    for (std::size_t pick : refusals(std::move(blamed), beside)) {
      ++refused;
      (pick % 2 ? alone.refusedAfter : alone.refusedBefore)[pick / 2] = true;
    }
  }
}

namespace {
std::size_t arabicFormsProofs = 0;  // TextArabicFormsProved
bool arabicFormsAtOnce = false;     // SetProveArabicFormsAtOnce
}  // namespace

const LayoutProofs::OwnAdvances* LayoutProofs::ArabicForms(const std::u32string& alphabet) const {
  if (arabicForms) return arabicForms->proved && arabicForms->alphabet == alphabet ? arabicForms.get() : nullptr;
  if (++arabicFormsAsked < kArabicPartsRepaying && !arabicFormsAtOnce) return nullptr;
  ++arabicFormsProofs;
  arabicForms = std::make_unique<OwnAdvances>();
  OwnAdvances& own = *arabicForms;
  own.alphabet = alphabet;
  const std::size_t size = alphabet.size();
  if (size < 2 || alphabet[0] != U' ' || !std::is_sorted(alphabet.begin(), alphabet.end()) ||
      !std::all_of(alphabet.begin() + 1, alphabet.end(), [](char32_t c) { return OwnAdvanceJoining(c) != 0; }))
    return nullptr;
  const std::u32string letters = alphabet.substr(1);
  constexpr std::size_t kShortOfItem = QtItemCaps::kShortOfItem;
  // Every ordered three, each line starting with the last two letters of the one before; then each
  // letter alone and every pair between spaces (so a space after a space too).
  std::vector<std::u32string> lines;
  const std::u32string threes = EveryThree(letters);
  for (std::size_t from = 0; from + 2 < threes.size(); from += kShortOfItem - 2)
    lines.push_back(threes.substr(from, kShortOfItem));
  lines.emplace_back();
  for (char32_t x : letters) {
    if (lines.back().size() + 4 * letters.size() + 3 > kShortOfItem) lines.emplace_back();
    lines.back() += {U' ', x, U' '};
    for (char32_t y : letters) lines.back() += {U' ', x, y, U' '};
  }
  own.scripts = {QChar::Script_Arabic};
  own.advance.assign(size, -1);
  own.glyph.assign(size, {nullptr, 0});
  own.formed.assign(size * 4, -1);
  own.ligates.assign(size * size, -1);
  const auto lamAlef = [](char32_t a, char32_t b) {
    return a == 0x644 && (b == 0x622 || b == 0x623 || b == 0x625 || b == 0x627);
  };
  const KeepLaidOutCount keep;
  std::vector<FormLine> forms(lines.size());
  std::vector<PlacedGlyph> glyphs;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::u32string& line = lines[k];
    double width = 0;
    if (!layout_.GlyphsRightToLeft(line, glyphs, width)) return nullptr;
    std::size_t joined = 0;
    for (std::size_t i = 1; i < line.size(); ++i) joined += lamAlef(line[i - 1], line[i]);
    if (glyphs.size() + joined != line.size()) return nullptr;
    FormLine& l = forms[k];
    l.text = line;
    l.width.assign(line.size(), 0);
    l.glyph.assign(line.size(), {nullptr, 0});
    l.joined.assign(line.size(), 0);
    // From the right: each glyph reaches to where the one before it (right of it) starts.
    double right = width;
    for (std::size_t i = 0, g = 0; i < line.size(); ++i) {
      if (i > 0 && lamAlef(line[i - 1], line[i])) {
        l.joined[i] = 1;
        continue;
      }
      const PlacedGlyph& glyph = glyphs[g++];
      const double sixtyFourths = (right - glyph.place.x()) * 64;
      right = glyph.place.x();
      if (sixtyFourths != std::round(sixtyFourths) || sixtyFourths < 0) return nullptr;
      if (glyph.place.y() != 0) own.glyphsOnBaseline = false;
      l.width[i] = std::llround(sixtyFourths);
      l.glyph[i] = {glyph.font, glyph.glyph};
      if (line[i] != U' ') continue;
      if (own.advance[0] < 0) {
        own.advance[0] = l.width[i];
        own.glyph[0] = l.glyph[i];
      } else if (own.advance[0] != l.width[i] || own.glyph[0] != l.glyph[i]) {
        return nullptr;
      }
    }
    if (right != 0) return nullptr;  // the glyphs do not fill the line from its left
  }
  if (!ProveForms(forms, own)) return nullptr;
  own.proved = true;
  return &own;
}

std::size_t LayoutProofs::TableBytes() const {
  std::size_t bytes = HashMapHeldBytes(digitNeighbours) + HashMapHeldBytes(dotsAfter) + HashMapHeldBytes(spacesUnmoved);
  bytes += spacesUnmovedKeyBytes + HeldBytes(spacedPairSlots);
  bytes += TreeMapHeldBytes(aloneSyllables) + TreeMapHeldBytes(apartAmongWords) + TreeMapHeldBytes(movesSpaces);
  bytes += HeldBytes(ownAdvances);
  if (arabicForms) bytes += HeldBytesOf(*arabicForms);
  if (letterForms) bytes += HeldBytes(sizeof(FormGlyphs));
  if (const UnitTables* t = unitTables.get())
    bytes += HeldBytes(sizeof(UnitTables)) + t->units.Bytes() + HeldBytes(t->key) + t->meetings.Bytes() +
             TreeMapHeldBytes(t->ends) + HashMapHeldBytes(t->sides) + t->syllables.Bytes() +
             TreeMapHeldBytes(t->references) + TreeMapHeldBytes(t->joins) + t->itemStarts.Bytes() +
             t->itemStartLines.Bytes();
  for (const std::shared_ptr<OwnAdvances>& kept : ownAdvances) bytes += HeldBytesOf(*kept);
  return bytes;
}

std::size_t LayoutProofs::HeldBytesOf(const OwnAdvances& own) {
  return HeldBytes(sizeof(OwnAdvances)) + HeldBytes(own.alphabet) + HeldBytes(own.scripts) + HeldBytes(own.advance) +
         HeldBytes(own.withMark) + HeldBytes(own.formed) + HeldBytes(own.ligates) + HeldBytes(own.ligature) +
         HeldBytes(own.glyph) + HeldBytes(own.formedGlyph);
}

void LayoutProofs::Forget() const {
  letterForms.reset();
  aloneSyllables.clear();
  digitPairsProved = false;
  joinedDigits.reset();
  apartAmongWords.clear();
  Release(digitNeighbours);
  Release(dotsAfter);
  Release(spacesUnmoved);
  spacesUnmovedKeyBytes = 0;
  Release(spacedPairSlots);
  movesSpaces.clear();
  Release(ownAdvances);
  arabicForms.reset();
  arabicFormsAsked = 0;
  unitTables.reset();
  lastAlone = nullptr;
}

}  // namespace gdi

void SetProveArabicFormsAtOnce(bool on) { gdi::arabicFormsAtOnce = on; }
std::size_t TextArabicFormsProved() { return gdi::arabicFormsProofs; }

void SetKeepSpacedPairs(bool on) { gdi::spacedPairsKept = on; }

std::size_t TextSpacedPairLayouts() { return gdi::spacedPairLayouts; }
void SetProveSpacedPairsInLines(bool on) { gdi::spacedPairsInLines = on; }
std::size_t TextSpacedPairLines() { return gdi::spacedPairLines; }

std::vector<int> TextSpacesUnmoved(HDC h, const std::vector<std::pair<std::u32string, std::size_t>>& pairs) {
  gdi::DcObj* dc = gdi::GetDC(h);
  if (!dc) return {};
  auto m = gdi::BeginTextCall(*dc);
  if (m->BoxGlyphs()) return {};
  const gdi::LayoutProofs& proofs = static_cast<const gdi::QtMetrics&>(*m).Layout().Proofs();
  std::vector<int> answers;
  for (const auto& [pair, after] : pairs) answers.push_back(proofs.SpacesUnmoved(pair, after));
  return answers;
}
