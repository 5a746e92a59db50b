#pragma once
// Private to the line layout's files (TextShaper.cpp, TextParts.cpp, TextCutter.cpp,
// TextProofs.cpp): the kinds of characters they all ask about, and the switch and counts that tests
// read.

#include <QChar>
#include <QString>

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/gdi/TextShaperInternal.h"

namespace gdi {

// Every text shaped whole (SetShapeWholeLines), and what the layout has laid out, walked and put
// together so far (tests).
extern bool wholeLines;
extern std::size_t laidOut, runsWalked, charactersPlaced;

inline bool RightToLeftClass(QChar::Direction d) { return d == QChar::DirR || d == QChar::DirAL; }

// No character below the Hebrew block, nor between the blocks of scripts read right to left and
// the right-to-left mark, takes part in ordering; the explicit ones lie between that mark and the
// isolates' end.
constexpr char32_t kFirstOrderingChar = 0x0590, kAfterRightToLeftBlocks = 0x0900, kFirstOrderingMark = 0x200F,
                   kFirstExplicitChar = 0x202A, kLastExplicitChar = 0x2069;

inline bool ExplicitClass(QChar::Direction d) {
  return d == QChar::DirLRE || d == QChar::DirLRO || d == QChar::DirRLE || d == QChar::DirRLO || d == QChar::DirPDF ||
         d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI || d == QChar::DirPDI;
}

// `c` written to a layout's text: straight where the decoder takes it as it is (no surrogate, byte
// order mark or value beyond the code space), a pair beyond the basic plane, any other through the
// decoder alone.
inline void AppendToLayoutText(QString& s, char32_t c) {
  if (c < 0xD800 || (c >= 0xE000 && c <= 0xFFFF && c != 0xFEFF)) {
    s += QChar(static_cast<char16_t>(c));
  } else if (c >= 0x10000 && c <= 0x10FFFF) {
    const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
    s.append(pair, 2);
  } else {
    s += QString::fromUcs4(&c, 1);
  }
}

inline bool AsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// ASCII punctuation that takes its level from the text about it.
inline bool SignOfNoDirection(char32_t c) {
  if (c < U'!' || c > U'~') return false;
  const QChar::Direction d = QChar::direction(c);
  return d == QChar::DirON || d == QChar::DirCS || d == QChar::DirES || d == QChar::DirET;
}

// A pictograph, or a flag's letter.
inline bool Pictograph(char32_t c) {
  // Asked at every cluster of a line: the letters below its ranges are answered at once.
  return c >= 0x2190 && (c < 0x2400 || (c >= 0x2600 && c < 0x27C0) || (c >= 0x2B00 && c < 0x2C00) ||
                         (c >= 0x1F000 && c < 0x1FB00));
}

// A skin tone (an emoji modifier) and a flag's letter: never the start of a picture of their own.
inline bool SkinTone(char32_t c) { return c >= 0x1F3FB && c <= 0x1F3FF; }
inline bool FlagLetter(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// Characters that show nothing and take no room (bidirectional marks, joiners, a zero-width space):
// Qt gives each the space's glyph at no advance, where the layout puts the character (relied on to
// place them as pieces of their own; RandomLinesOfDigitsJoinersAndMarksDrawAsQtDrawsThem checks it).
inline bool FormatOnly(std::u32string_view chars) {
  return std::all_of(chars.begin(), chars.end(),
                     [](char32_t c) { return c != kSoftHyphen && QChar::category(c) == QChar::Other_Format; });
}

// A soft hyphen shows nothing and takes no room inside a line; Qt shows the one that ends a line.
inline bool SoftHyphenInside(const std::u32string& t) {
  const std::size_t at = t.find(kSoftHyphen);
  return at != std::u32string::npos && at + 1 < t.size();
}

// A cluster that may be an emoji's picture: pictographs, flags' letters, keycaps.
inline bool EmojiCandidate(std::u32string_view chars) {
  return Pictograph(chars[0]) || (chars.size() > 1 && chars.find(U'\u20E3') != std::u32string_view::npos);
}

// Scripts whose lines are cut between syllables: those written without spaces between words (a
// line of them is one word to the cuts at spaces), and those whose words are spaced but whose
// syllables, a conjunct or a stack each, repeat from word to word (`spaced`: cut only where the face
// shapes no pair of them across at all, a syllable starting with a letter or digit only).
struct UnspacedScript {
  QChar::Script script;
  char32_t first, last;                    // its block (the letters that start syllables)
  char32_t firstConsonant, lastConsonant;  // which take its marks
  bool spaced = false;
  char32_t marksTo = last;  // its marks lie in first..marksTo (Tibetan's subjoined letters past its block)
  // The sign written between a spaced word's syllables (Tibetan's tsheg): a face that shapes across
  // syllables may still shape nothing across it, and be cut after it alone.
  char32_t between = 0;
};
constexpr UnspacedScript kUnspacedScripts[] = {
    {QChar::Script_Devanagari, 0x0900, 0x097F, 0x0915, 0x0939, true},
    {QChar::Script_Bengali, 0x0980, 0x09FF, 0x0995, 0x09B9, true},
    {QChar::Script_Tamil, 0x0B80, 0x0BFF, 0x0B95, 0x0BB9, true},
    {QChar::Script_Thai, 0x0E00, 0x0E7F, 0x0E01, 0x0E2E},
    {QChar::Script_Lao, 0x0E80, 0x0EFF, 0x0E81, 0x0EAE},
    // Its signs past the first 128 (LCE TSA CAN and others) are not cut; its subjoined letters are marks.
    {QChar::Script_Tibetan, 0x0F00, 0x0F7F, 0x0F40, 0x0F6C, true, 0x0FBC, 0x0F0B},
    {QChar::Script_Khmer, 0x1780, 0x17FF, 0x1780, 0x17A2},
    // Its extended letters past the first 128 (Shan, Mon and others) are not cut.
    {QChar::Script_Myanmar, 0x1000, 0x107F, 0x1000, 0x1021},
};

inline bool MarkCategory(char32_t c) {
  const QChar::Category k = QChar::category(c);
  return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing;
}

// The blocks of those scripts, asked at every syllable of a line: each character's script among
// them (its index + 1, 0: none) and whether it is a mark, looked up once for all of them.
constexpr char32_t kUnspacedFrom = 0x0900, kUnspacedTo = 0x1800;
static_assert(std::all_of(std::begin(kUnspacedScripts), std::end(kUnspacedScripts), [](const UnspacedScript& s) {
  return s.first >= kUnspacedFrom && s.last < kUnspacedTo && s.marksTo >= s.last && s.marksTo < kUnspacedTo;
}));
static_assert(std::size(kUnspacedScripts) < 0x80);
constexpr unsigned char kUnspacedMark = 0x80;
inline const std::array<unsigned char, kUnspacedTo - kUnspacedFrom>& UnspacedChars() {
  static const auto table = [] {
    std::array<unsigned char, kUnspacedTo - kUnspacedFrom> chars{};
    for (char32_t c = kUnspacedFrom; c < kUnspacedTo; ++c) {
      unsigned char facts = MarkCategory(c) ? kUnspacedMark : 0;
      for (std::size_t s = 0; s < std::size(kUnspacedScripts); ++s)
        if (c >= kUnspacedScripts[s].first && c <= kUnspacedScripts[s].last && QChar::script(c) == kUnspacedScripts[s].script)
          facts |= static_cast<unsigned char>(s + 1);
      chars[c - kUnspacedFrom] = facts;
    }
    return chars;
  }();
  return table;
}

inline const UnspacedScript* UnspacedScriptOf(char32_t c) {
  if (c < kUnspacedFrom || c >= kUnspacedTo) return nullptr;
  const unsigned char script = UnspacedChars()[c - kUnspacedFrom] & ~kUnspacedMark;
  return script ? &kUnspacedScripts[script - 1] : nullptr;
}

inline bool MarkChar(char32_t c) {
  if (c >= kUnspacedFrom && c < kUnspacedTo) return (UnspacedChars()[c - kUnspacedFrom] & kUnspacedMark) != 0;
  return MarkCategory(c);
}

// What the font is learnt from, as its pairs are (LookUpPair), is not the texts' shaping: what it
// lays out, walks and puts together is not counted.
struct KeepLaidOutCount {
  std::size_t before = laidOut, walked = runsWalked, placed = charactersPlaced;
  ~KeepLaidOutCount() {
    laidOut = before;
    runsWalked = walked;
    charactersPlaced = placed;
  }
};

}  // namespace gdi
