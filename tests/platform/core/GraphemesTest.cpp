#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"

namespace {

constexpr const char* kBreakTest = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";

// Unicode's own cases, but for those with CR, LF or other controls, which no line of the
// editor holds: every boundary found forward, and each character asked whether one starts there.
// Files before Unicode 15.1 know no conjunct rule; none of their cases has a virama that links
// consonants, so they hold under it unchanged (and a newer file is run whole).
TEST(Graphemes, UnicodeBreakTestData) {
  std::ifstream in(kBreakTest);
  ASSERT_TRUE(in) << kBreakTest << " is missing: scripts/setup installs it (unicode-data)";
  int cases = 0;
  for (std::string line; std::getline(in, line);) {
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    std::istringstream words(line);
    std::string text, word;
    std::vector<std::size_t> starts;  // byte offsets where a cluster starts, and the text's end
    std::vector<std::size_t> chars;   // byte offsets of the characters
    bool control = false;
    while (words >> word) {
      if (word == "\xC3\xB7") {  // ÷
        starts.push_back(text.size());
      } else if (word != "\xC3\x97") {  // a code point (× joins it to the one before)
        const char32_t c = static_cast<char32_t>(std::stoul(word, nullptr, 16));
        const GraphemeClass g = GraphemeClassOf(c);
        control = control || g == GraphemeClass::Control || g == GraphemeClass::CR || g == GraphemeClass::LF;
        chars.push_back(text.size());
        Utf8Append(text, c);
      }
    }
    if (control) continue;
    ++cases;
    SCOPED_TRACE(line);
    std::vector<std::size_t> forward{0};
    for (std::size_t p = 0; p < text.size();) forward.push_back(p = GraphemeEnd(text, p));
    EXPECT_EQ(forward, starts);
    // The same clusters found in the text's characters.
    const std::u32string characters = Utf8ToUcs4(text);
    std::vector<std::size_t> counted{0};
    for (std::size_t p = 0; p < characters.size();) counted.push_back(p = GraphemeEnd(std::u32string_view(characters), p));
    std::vector<std::size_t> bytes;
    for (std::size_t p : counted) bytes.push_back(p < chars.size() ? chars[p] : text.size());
    EXPECT_EQ(bytes, starts);
    EXPECT_EQ(GraphemeBounds(characters), counted);
    for (std::size_t p : chars) {
      const bool starts_here = std::find(starts.begin(), starts.end(), p) != starts.end();
      EXPECT_EQ(GraphemeStartsAt(text, p), starts_here) << "at byte " << p;
    }
    // A step back from each character's end lands on the start of its cluster.
    for (std::size_t i = 0; i < chars.size(); ++i) {
      const std::size_t end = i + 1 < chars.size() ? chars[i + 1] : text.size();
      EXPECT_EQ(GraphemeStartBefore(text, end), *(std::upper_bound(starts.begin(), starts.end(), chars[i]) - 1))
          << "before byte " << end;
    }
  }
  EXPECT_GT(cases, 400);
}

// Conjuncts: a consonant of Devanagari, Bengali, Gujarati, Oriya, Telugu or Malayalam, marks and at
// least one virama of those scripts (a nukta or a joiner may stand among them), and the next
// consonant are one cluster. Each case lists its clusters.
TEST(Graphemes, IndicConjuncts) {
  struct Case {
    const char* what;
    std::vector<std::string> clusters;
  };
  const Case cases[] = {
      {"KA VIRAMA SSA", {"\u0915\u094D\u0937"}},
      {"SA VIRAMA TA VOWEL SIGN E", {"\u0938\u094D\u0924\u0947", "x"}},
      {"three consonants", {"\u0915\u094D\u0937\u094D\u092E"}},
      {"a joiner after the virama", {"\u0915\u094D\u200D\u0937"}},
      {"a nukta before the virama, two viramas", {"\u0915\u093C\u094D\u0937", "\u0915\u094D\u094D\u0937"}},
      {"Bengali, Gujarati, Oriya, Telugu, Malayalam",
       {"\u0995\u09CD\u09B7", "\u0A95\u0ACD\u0AB7", "\u0B15\u0B4D\u0B37", "\u0C15\u0C4D\u0C37",
        "\u0D15\u0D4D\u0D37"}},
      {"no virama: a nukta alone", {"\u0915\u093C", "\u0937"}},
      {"a vowel sign of no combining class between", {"\u0915\u094D\u0941", "\u0937"}},
      {"a virama after a vowel letter or a Latin letter", {"\u0905\u094D", "\u0915", "a\u094D", "\u0915"}},
      {"Tamil is not among the scripts", {"\u0B95\u0BCD", "\u0BB7"}},
      {"a virama then a letter", {"\u0915\u094D", "a"}},
  };
  for (const Case& c : cases) {
    std::string text;
    std::vector<std::size_t> starts{0};
    for (const std::string& cl : c.clusters) starts.push_back((text += cl).size());
    std::vector<std::size_t> forward{0};
    for (std::size_t p = 0; p < text.size();) forward.push_back(p = GraphemeEnd(text, p));
    EXPECT_EQ(forward, starts) << c.what;
    const std::u32string characters = Utf8ToUcs4(text);
    std::vector<std::size_t> counted{0};
    for (std::size_t p = 0; p < characters.size();) counted.push_back(p = GraphemeEnd(std::u32string_view(characters), p));
    EXPECT_EQ(GraphemeBounds(characters), counted) << c.what;
    for (std::size_t p = 0; p < text.size(); p = Utf8Next(text, p))
      EXPECT_EQ(GraphemeStartsAt(text, p), std::find(starts.begin(), starts.end(), p) != starts.end())
          << c.what << " at byte " << p;
  }
  // After a virama the consonant is not settled: the text before decides.
  const std::string tail = "\u094D\u0937x";
  EXPECT_EQ(GraphemeSettledStart(tail, 0), tail.size() - 1);
}

// Stackers that Unicode's clusters leave apart from the letter they stack, and marks that start
// clusters of their own: the two clusters are one syllable to the font, but only within a script.
TEST(Graphemes, SyllablesJoinClustersOfTheirScript) {
  struct Case {
    const char* what;
    std::u32string before;
    char32_t next;
    bool joins;
  } cases[] = {
      {"Khmer coeng, MO", U"\u1781\u17D2", U'\u1798', true},
      {"Myanmar virama, BA", U"\u1019\u1039", U'\u1018', true},
      {"Myanmar kinzi", U"\u1004\u103A\u1039", U'\u1002', true},
      {"Tai Tham sakot", U"\u1A26\u1A60", U'\u1A36', true},
      {"Balinese adeg adeg", U"\u1B13\u1B44", U'\u1B13', true},
      {"Javanese pangkon", U"\uA98F\uA9C0", U'\uA9A0', true},
      {"Kannada virama", U"\u0C95\u0CCD", U'\u0C95', true},
      {"Sinhala al-lakuna and a joiner", U"\u0D9A\u0DCA\u200D", U'\u0DC2', true},
      {"a stacker and an independent vowel", U"\u1780\u17D2", U'\u17A2', true},
      {"a non-joiner after the stacker", U"\u1781\u17D2\u200C", U'\u1798', false},
      {"a stacker and a Latin letter", U"\u1781\u17D2", U'a', false},
      {"a stacker and a letter of another script", U"\u1781\u17D2", U'\u1018', false},
      {"a stacker and a digit of its script", U"\u1781\u17D2", U'\u17E1', false},
      {"Myanmar asat kills, stacks nothing", U"\u1014\u103A", U'\u1010', false},
      {"Khmer viriam", U"\u1781\u17D1", U'\u1798', false},
      {"Thai phinthu", U"\u0E01\u0E3A", U'\u0E01', false},
      {"a vowel sign", U"\u1798\u17C2", U'\u179A', false},
      {"nothing before", U"", U'\u1798', false},
      {"Myanmar AA after its consonant", U"\u1018", U'\u102C', true},
      {"after a consonant with a vowel sign", U"\u1000\u1031", U'\u102C', true},
      {"visarga after AA", U"\u102C", U'\u1038', true},
      {"Tai Tham AA", U"\u1A20", U'\u1A63', true},
      {"AA after a Khmer letter", U"\u1781", U'\u102C', false},
      {"AA after a Myanmar digit", U"\u1041", U'\u102C', false},
      // A stacker without its letter: where the layout's own caret stops.
      {"a Khmer coeng alone", U"\u17D2", U'\u1798', true},
      {"a Myanmar virama after a space", U" \u1039", U'\u1018', true},
      {"a Khmer coeng after a Latin letter", U"a\u17D2", U'\u1798', false},
      {"a Myanmar virama after AA", U"\u102C\u1039", U'\u1018', false},
      {"a Myanmar virama after a letter and its anusvara", U"\u1000\u1036\u1039", U'\u1018', true},
      {"a Devanagari virama alone", U"\u094D", U'\u0937', false},
      {"a Devanagari virama after a space", U" \u094D", U'\u0937', false},
      {"a Devanagari virama after a Latin letter", U"a\u094D", U'\u0937', false},
      {"a Kannada virama alone", U"\u0CCD", U'\u0C95', false},
      {"a virama after a vowel sign", U"\u0915\u093F\u094D", U'\u0937', false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinsSyllable(c.before, c.next), c.joins) << c.what;
    // Unicode's clusters keep them apart all the same.
    if (c.joins) {
      const std::string text = Ucs4ToUtf8(c.before + c.next);
      EXPECT_TRUE(GraphemeStartsAt(text, Ucs4ToUtf8(c.before).size())) << c.what;
    }
  }
}

TEST(Graphemes, CellsOfClusters) {
  struct Case {
    const char* what;
    const char* text;
    std::vector<int> cells;  // of each cluster in turn
  };
  const Case cases[] = {
      {"letter and accent", "e\xCC\x81x", {1, 1}},
      {"accent alone", "\xCC\x81", {1}},
      {"consonant and spacing vowel sign", "\xE0\xA4\x95\xE0\xA4\xBF", {2}},
      {"Thai consonant and SARA AM", "\xE0\xB8\x81\xE0\xB8\xB3", {2}},
      {"Thai consonant and a vowel above", "\u0E01\u0E34", {1}},
      {"conjuncts", "\u0915\u094D\u0937\u0938\u094D\u0924\u0947", {2, 2}},
      {"ideograph and a spacing mark", "\u4E2D\u0903", {3}},
      {"Hangul jamo L V T", "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", {2}},
      {"Hangul vowel jamo alone", "a\xE1\x85\xA1", {1, 1}},
      {"ideograph", "\xE4\xB8\xAD", {2}},
      {"flag, then a lone regional indicator", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB", {2, 2}},
      {"family of three", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", {2}},
      {"narrow pictographs joined", "\xC2\xA9\xE2\x80\x8D\xC2\xAE", {2}},
      {"heart as emoji, heart as text", "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x9D\xA4", {2, 1}},
      {"keycap", "#\xEF\xB8\x8F\xE2\x83\xA3", {2}},
      {"pointing finger with skin tone", "\xE2\x98\x9D\xF0\x9F\x8F\xBD", {2}},
      {"prepended mark and a letter", "\xD8\x80" "a", {2}},
      {"byte that is not UTF-8 and an accent", "\xA9\xCC\x81", {1}},
  };
  for (const Case& c : cases) {
    const std::string_view s(c.text);
    std::vector<int> cells;
    for (std::size_t p = 0; p < s.size();) {
      const std::size_t e = GraphemeEnd(s, p);
      cells.push_back(GraphemeCells(s.substr(p, e - p)));
      p = e;
    }
    EXPECT_EQ(cells, c.cells) << c.what;
  }
  // Before VARIATION SELECTOR-16 an ASCII character makes an emoji where the width table gives it
  // an emoji's form (a keycap's digit, # or *), whatever was asked before.
  for (char a = 0x20; a < 0x7F; ++a)
    EXPECT_EQ(GraphemeCells(std::string{a} + "\uFE0F"),
              UnicodeCellWidth(static_cast<char32_t>(a), kEmojiPresentationSelector))
        << a;
}

// Characters whose codes end in the same byte (or in that byte's other half), which share the
// places where what was met last is remembered, met in seeded random orders: each cluster keeps
// its own extent and cells, found forward and on a walk back, whichever character was asked
// before it.
TEST(Graphemes, CharactersMetInAnyOrderKeepTheirOwnClassAndCells) {
  struct Cluster {
    const char* text;
    int cells;
  };
  const Cluster clusters[] = {
      {"\u0E01", 1},      {"\u3001", 2},          {"\u2601", 1},        {"\u2601\uFE0F", 2},
      {"\U0001F301", 2},  {"a\u0301", 1},         {"\u1101\u1161", 2}, {"x\uFE01", 1},
      {"\u0E01\u0901", 1}, {"\u3001\u0301", 2}, {"1\uFE0F", 2},       {"\U0001F301\u0301", 2},
      {"\u0E81", 1},        {"\u3081", 2},        {"\u3081\u0301", 2},
  };
  std::mt19937 rng(1218);
  for (int round = 0; round < 400; ++round) {
    std::string line;
    std::vector<std::size_t> starts{0};
    std::vector<int> cells;
    for (int n = 1 + static_cast<int>(rng() % 12); n > 0; --n) {
      const Cluster& c = clusters[rng() % std::size(clusters)];
      line += c.text;
      starts.push_back(line.size());
      cells.push_back(c.cells);
    }
    std::vector<int> forward;
    for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
      ASSERT_EQ(GraphemeEnd(line, starts[k]), starts[k + 1]) << line;
      forward.push_back(GraphemeCells(std::string_view(line).substr(starts[k], starts[k + 1] - starts[k])));
    }
    EXPECT_EQ(forward, cells) << line;
    std::vector<int> back;
    for (GraphemeWalkBack walk(line, line.size()); walk.Pos() > 0;) {
      walk.Step();
      ASSERT_TRUE(std::binary_search(starts.begin(), starts.end(), walk.Pos())) << line;
      back.insert(back.begin(), walk.Cells());
    }
    EXPECT_EQ(back, cells) << line;
  }
}

}  // namespace

// Whether a cluster joins the syllable before it, asked of a line at a byte that starts a
// cluster: the cluster before is found by a short walk back over marks; it must answer as the
// grapheme tables do for the whole cluster before. Seeded random lines of Khmer, Myanmar, Tai
// Tham, Devanagari conjuncts, joiners, a prepended mark, emoji and Latin. The syllables' edges
// found one after another are those listed for the whole line.
TEST(Graphemes, SyllablesJoinAtAByteAsTheTablesSay) {
  const std::u32string pool =
      U"\u1781\u1798\u179A\u17D2\u17C2\u17B8\u1000\u1019\u1018\u1039\u103A\u102C\u1038\u1031\u102F"
      U"\u1A20\u1A60\u1A63\u0915\u094D\u0937\u093F\u200D\u200C\u0600\U0001F468\U0001F1E9a \u0301";
  std::mt19937 rng(107);
  int joins = 0;
  for (int round = 0; round < 400; ++round) {
    std::u32string chars;
    const int length = 1 + static_cast<int>(rng() % 12);
    for (int i = 0; i < length; ++i) chars += pool[rng() % pool.size()];
    const std::string line = Ucs4ToUtf8(chars);
    std::size_t before = 0;
    for (std::size_t p = GraphemeEnd(line, 0); p < line.size(); p = GraphemeEnd(line, p)) {
      std::size_t at = p;
      const bool expected = JoinsSyllable(Utf8ToUcs4(line.substr(before, p - before)), Utf8Decode(line, at));
      EXPECT_EQ(SyllableJoinsAt(line, p), expected) << line << " at byte " << p;
      joins += expected;
      before = p;
    }
    // Walking syllable by syllable finds the edges listed for the whole line.
    std::vector<std::size_t> walked{0};
    while (walked.back() < chars.size()) walked.push_back(SyllableEnd(chars, walked.back()));
    EXPECT_EQ(walked, SyllableEdges(chars)) << line;
  }
  EXPECT_GT(joins, 20);  // the lines hold syllables that join
}

// A length limit keeps whole syllables: a flag, a family, a keycap, a Khmer or Myanmar stacked
// syllable that the limit would cut goes whole; text that fits stays.
TEST(Graphemes, ALengthLimitCutsWhereASyllableEnds) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t chars;
    std::string kept;
  } cases[] = {
      {"a flag", "12\U0001F1E9\U0001F1EA", 3, "12"},
      {"a whole flag", "12\U0001F1E9\U0001F1EA", 4, "12\U0001F1E9\U0001F1EA"},
      {"a family", "x\U0001F468\u200D\U0001F469\u200D\U0001F467", 4, "x"},
      {"a keycap", "a1\uFE0F\u20E3", 3, "a"},
      {"Khmer stacked", "\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A", 6, "\u1797\u17B6\u179F\u17B6"},
      {"Khmer whole", "\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2\u179A", 8,
       "\u1797\u17B6\u179F\u17B6\u1781\u17D2\u1798\u17C2"},
      {"Myanmar stacked and AA", "\u1000\u1019\u1039\u1018\u102C", 4, "\u1000"},
      {"an accent", "e\u0301", 1, ""},
      {"more than the text", "abc", 10, "abc"},
      {"nothing", "abc", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text.substr(0, SyllableCut(c.text, c.chars)), c.kept) << c.what;
}

namespace {
// Pieces of lines of every script for seeded random lines: letters with marks, emoji sequences,
// flags, joiners, conjuncts, marks alone, tabs, bytes that are not UTF-8, runs longer than a
// look back keeps.
const char* const kPieces[] = {
    "a", " ", "x\u0301\u0302", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
    "\U0001F44D\U0001F3FD", "\U0001F3FD", "\u200D", "\U0001F1E9", "\U0001F1EA\U0001F1E9\U0001F1EA",
    "1\uFE0F\u20E3", "\u2764\uFE0F", "\u1100\u1161\u11A8", "\uD55C", "\u1161", "\u11A8",
    "\u0915\u094D\u0937", "\u0915\u093C\u094D\u200D", "\u094D", "\u0938\u094D\u0924\u0947",
    // A consonant with a nukta and no virama, a virama after a vowel, a Bengali conjunct through a
    // nukta: what joins a consonant after them is settled by what stands back to a consonant.
    "\u0915\u093C", "\u0905\u094D", "\u0995\u09BC\u09CD\u09B7",
    "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35", "\u0E33", "\u1781\u17D2\u1798\u17C2", "\u17D2",
    "\u1019\u1039\u1018\u102C\u1038", "\u0600", "\xA9", "\xE0\xA4", "\u6F22",
    // Bytes that look like a character but are none: overlong forms, surrogates, past U+10FFFF.
    "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF0\x80\x80\x80", "\xF4\x90\x80\x80", "\xF5\x80",
    "\xE0\xA0\x80\xED\x9F\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\xC1\xBF", "\xF7\xBF\xBF\xBF",
    "\xC2\x80\xDF\xBF\xEF\xBF\xBF\xEE\x80\x80", "\xF0\x9F\xBF",
    "\u05E9\u05B8\u05C1", "\u0633\u0651\u064E", "\t",
    // Runs longer than a look back keeps: 39 regional indicators, a letter with 38 accents.
    "\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA"
    "\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA"
    "\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA"
    "\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9\U0001F1EA\U0001F1E9",
    "e\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301"
    "\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302\u0301\u0302"
    "\u0301\u0302\u0301\u0302"};
}  // namespace

// A step back over a cluster lands where the forward walk starts one, and counts the characters it
// stepped over as a count forward does: from every character's
// end (a cluster's or within one) of seeded random lines, built of pieces that make clusters
// (emoji ZWJ sequences, skin tones, runs of regional indicators of any length, keycaps, Hangul
// jamo, Indic conjuncts, Thai, Khmer and Myanmar syllables, accents, a prepended mark, bytes that
// are not UTF-8) among ASCII, so that long clusters and long look-backs meet.
TEST(Graphemes, AStepBackLandsWhereTheForwardWalkStartsACluster) {
  std::mt19937 rng(1207);
  int longest = 0;
  for (int round = 0; round < 600; ++round) {
    std::string line;
    const int length = 1 + static_cast<int>(rng() % (round % 10 == 0 ? 200 : 24));
    for (int i = 0; i < length; ++i) line += kPieces[rng() % std::size(kPieces)];
    std::vector<std::size_t> starts{0};
    while (starts.back() < line.size()) starts.push_back(GraphemeEnd(line, starts.back()));
    for (std::size_t p = Utf8Next(line, 0);; p = Utf8Next(line, p)) {
      const std::size_t expected = *(std::lower_bound(starts.begin(), starts.end(), p) - 1);
      std::size_t chars = 0;
      ASSERT_EQ(GraphemeStartBefore(line, p, &chars), expected) << "before byte " << p << " of " << line;
      // The characters stepped over, as counted forward (a byte that is not UTF-8 is one).
      ASSERT_EQ(chars, Utf8Length(std::string_view(line).substr(expected, p - expected)))
          << "before byte " << p << " of " << line;
      longest = std::max(longest, static_cast<int>(p - expected));
      // A walk back over several clusters from here, each step a step back from where it stands
      // (what the walk carries from one step to the next changes nothing); from the end, all.
      GraphemeWalkBack walk(line, p);
      const int steps = p >= line.size() ? 1 << 30 : 1 + static_cast<int>(rng() % 8);
      for (int step = 0; step < steps && walk.Pos() > 0; ++step) {
        const std::size_t from = walk.Pos();
        const std::size_t stepped = walk.Step();
        std::size_t at = 0;
        ASSERT_EQ(walk.Pos(), GraphemeStartBefore(line, from, &at)) << "step " << step << " from byte " << p << " of " << line;
        ASSERT_EQ(stepped, at) << "step " << step << " from byte " << p << " of " << line;
        std::size_t first = walk.Pos();
        ASSERT_EQ(walk.First(), Utf8Decode(line, first)) << "step " << step << " from byte " << p << " of " << line;
        // The cells of the cluster stepped over, from the characters the step read.
        ASSERT_EQ(walk.Cells(), GraphemeCells(std::string_view(line).substr(walk.Pos(), from - walk.Pos())))
            << "step " << step << " from byte " << p << " of " << line;
      }
      if (p >= line.size()) break;
    }
    // Walked back cluster by cluster, the starts of the whole line.
    std::vector<std::size_t> back{line.size()};
    while (back.back() > 0) back.push_back(GraphemeStartBefore(line, back.back()));
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, starts) << line;
    std::vector<std::size_t> walked{line.size()};
    for (GraphemeWalkBack walk(line, line.size()); walk.Pos() > 0; walked.push_back(walk.Pos())) walk.Step();
    std::reverse(walked.begin(), walked.end());
    EXPECT_EQ(walked, starts) << line;
  }
  EXPECT_EQ(GraphemeStartBefore("ab", 0), 0u);
  EXPECT_EQ(GraphemeStartBefore("ab", 5), 1u);  // past the end: from the end
  GraphemeWalkBack none("ab", 0);
  EXPECT_EQ(none.Step(), 0u);
  EXPECT_EQ(none.Pos(), 0u);
  EXPECT_GT(longest, 40);                       // long clusters were met
}

// The word before every place of seeded random lines of every script, in one walk, against a
// step of GraphemeWalkBack at a time and the words' groups asked of each cluster's first
// character: where the word starts, the characters and cells stepped over (none counted past a
// tab), the word's group.
TEST(Graphemes, AWordBeforeAPlaceIsWhatStepsOverClustersFind) {
  // Groups that change within a script and between scripts; blanks, tabs and commas no word.
  const auto groupOf = [](char32_t c) { return c == ' ' || c == '\t' || c == ',' ? 0 : 1 + static_cast<int>(c % 3); };
  const auto check = [&](const std::string& line) {
    for (std::size_t p = 0;; p = Utf8Next(line, p)) {
      GraphemeWord expected{p, 0, 0, 0};
      GraphemeWalkBack walk(line, p);
      while (walk.Pos() > 0) {
        const std::size_t chars = walk.Step();
        const int g = groupOf(walk.First());
        if (expected.Group != 0 && g != expected.Group) break;
        expected.Group = g;
        expected.Pos = walk.Pos();
        expected.Chars += chars;
        if (walk.First() == '\t') expected.Cells = -1;
        if (expected.Cells >= 0) expected.Cells += walk.Cells();
      }
      const GraphemeWord word = GraphemeWordBefore(line, p, groupOf);
      const auto at = [&] { return "before byte " + std::to_string(p) + " of " + line; };
      ASSERT_EQ(word.Pos, expected.Pos) << at();
      ASSERT_EQ(word.Chars, expected.Chars) << at();
      ASSERT_EQ(word.Cells, expected.Cells) << at();
      ASSERT_EQ(word.Group, expected.Group) << at();
      if (p >= line.size()) break;
    }
  };
  // A joiner after a tab, before a pictograph: no emoji sequence.
  check("a\t\u200D\U0001F468\u200D\U0001F469 b");
  std::mt19937 rng(1812);
  for (int round = 0; round < 500; ++round) {
    std::string line;
    const int length = 1 + static_cast<int>(rng() % (round % 10 == 0 ? 120 : 16));
    for (int i = 0; i < length; ++i) {
      line += kPieces[rng() % std::size(kPieces)];
      // Between pieces now and then a blank, a comma or a selector that makes no emoji (whose
      // cells, none, are then known).
      const char* const between[] = {" ", ",", "x\uFE0F"};
      if (rng() % 3 == 0) line += between[rng() % 3];
    }
    check(line);
  }
  // Lines of emoji pieces alone: sequences of every kind (families, skin tones, tags, keycaps of
  // any ASCII character, selectors, older pictographs), flags in odd and even runs, joiners astray,
  // marks and bytes that are no emoji's, a pictograph in the text's first bytes.
  const char* const emoji[] = {
      "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F44D\U0001F3FD", "\U0001F3FD", "\U0001F44D",
      "\U0001F1E9", "\U0001F1EA\U0001F1E9", "1\uFE0F\u20E3", "#\u20E3", "\u2764\uFE0F", "\u2764", "\u200D",
      "\uFE0F", "\u20E3", "\U0001F3F4\U000E0067\U000E0062\U000E007F", "\U000E0001", "\U0001F321",
      "\U0001F468\U0001F3FD\u200D\U0001F9B0", "\u2028", "\u200B", "x\u0301", "\u0600", "\u0915\u094D",
      "\xF0\x9F\x98", "\x9F\x98\x80", "\xE2\x80", " ", "a", "\t"};
  for (int round = 0; round < 400; ++round) {
    std::string line;
    const int length = 1 + static_cast<int>(rng() % 14);
    for (int i = 0; i < length; ++i) line += emoji[rng() % std::size(emoji)];
    check(line);
  }
}
