/*
 * Tests UTF-8 stepping, validation, conversion, case mapping and the number of terminal-like cells
 * a character fills. One rule runs through the stepping and decoding tests: an invalid byte counts
 * as one character and decodes to kReplacementChar, so forward steps, backward steps and
 * whole-text decoding agree on any input tried. Positions are byte offsets, while indexes and
 * counts are in characters, and kMixed, with characters of one to four bytes, makes the two
 * differ.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Utf8.h"

namespace {

// "a", e-acute (2 bytes), euro (3 bytes), grinning face (4 bytes), "z".
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";

TEST(Utf8Stepping, WholeCharactersForwardAndBack) {
  std::vector<std::size_t> forward;
  for (std::size_t p = 0; p < kMixed.size(); p = Utf8Next(kMixed, p)) forward.push_back(p);
  EXPECT_EQ(forward, (std::vector<std::size_t>{0, 1, 3, 6, 10}));
  std::vector<std::size_t> back;
  // The loop has no step of its own: Utf8Prev must move back each time, and offset 0 is stored
  // before the loop ends.
  for (std::size_t p = kMixed.size(); p > 0;) back.push_back(p = Utf8Prev(kMixed, p));
  EXPECT_EQ(back, (std::vector<std::size_t>{10, 6, 3, 1, 0}));
  EXPECT_EQ(Utf8Length(kMixed), 5u);
  EXPECT_EQ(Utf8OffsetOf(kMixed, 3), 6u);
  // An index past the last character gives the size, 11, not an error.
  EXPECT_EQ(Utf8OffsetOf(kMixed, 9), kMixed.size());
  // Bytes 6 to 9 belong to the character with index 3, so an offset in the middle counts as that
  // character.
  EXPECT_EQ(Utf8IndexOf(kMixed, 7), 3u);  // inside the 4-byte character
  // Start and count are characters: from index 1, two characters cover bytes 1 to 5.
  EXPECT_EQ(Utf8Copy(kMixed, 1, 2), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_TRUE(Utf8IsBoundary(kMixed, 6));
  EXPECT_FALSE(Utf8IsBoundary(kMixed, 7));
}

TEST(Utf8Stepping, InvalidBytesAreSingleCharacters) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t chars;
  };
  // A broken sequence is not skipped as a unit: F0 9F 98 before z gives three invalid characters
  // and the z, so 4. Overlong forms, surrogates and values past U+10FFFF are well shaped but
  // forbidden, and split up the same way.
  const Case cases[] = {
      {"lone continuation", "\x80", 1},
      {"truncated 3-byte", "\xE2\x82", 2},
      {"truncated 4-byte then ASCII", "\xF0\x9F\x98z", 4},
      {"overlong slash", "\xC0\xAF", 2},
      {"surrogate", "\xED\xA0\x80", 3},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 4},
      {"FF byte",
       "a\xFF"
       "b",
       3},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Utf8IsValid(c.bytes)) << c.what;
    EXPECT_EQ(Utf8Length(c.bytes), c.chars) << c.what;
    std::size_t back = 0;
    // Walking back must find as many characters as walking forward, or a caret would stop at
    // different places in each direction.
    for (std::size_t p = c.bytes.size(); p > 0; p = Utf8Prev(c.bytes, p)) ++back;
    EXPECT_EQ(back, c.chars) << c.what;
    EXPECT_EQ(Utf8ToUcs4(c.bytes).size(), c.chars) << c.what;
  }
  std::size_t pos = 0;
  EXPECT_EQ(Utf8Decode("\xE2\x82", pos), kReplacementChar);
  // The position moves by one byte, not two, so the next call looks at 82 by itself.
  EXPECT_EQ(pos, 1u);
  EXPECT_TRUE(Utf8IsValid(kMixed));
  // Long ASCII runs are checked eight bytes at a time: a bad byte anywhere still counts.
  for (std::size_t at = 0; at < 20; ++at) {
    std::string text(20, 'a');
    EXPECT_TRUE(Utf8IsValid(text + kMixed + text));
    // Twenty positions cover two full blocks of eight and the four bytes left over.
    text[at] = '\xFF';
    EXPECT_FALSE(Utf8IsValid(text)) << at;
  }
}

TEST(Utf8Conversion, WideAndUcs4RoundTrips) {
  WideString w = Utf8ToWide(kMixed);
  // Four characters take one 16-bit unit each and the last kind takes two: 4 + 2 = 6.
  EXPECT_EQ(w.size(), 6u);  // the emoji is a surrogate pair
  EXPECT_EQ(WideToUtf8(w), kMixed);
  EXPECT_EQ(Ucs4ToUtf8(Utf8ToUcs4(kMixed)), kMixed);
  // A surrogate without its partner has no UTF-8 form, so it becomes U+FFFD, as does a value
  // beyond the last code point.
  EXPECT_EQ(WideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(Utf8Encode(0x110000), "\xEF\xBF\xBD");
  std::size_t pos = 0;
  // The assignment sets the start and still passes pos itself, which Utf8Decode takes by reference
  // and advances.
  EXPECT_EQ(Utf8Decode(kMixed, pos = 6), U'\U0001F600');
}

// The one-pass decoding of a whole text against decoding it character by character, over seeded
// random bytes drawn from pieces of every length, valid and broken (stray continuations, cut
// sequences, overlongs, surrogates, bytes past U+10FFFF) at every position.
TEST(Utf8Conversion, Ucs4DecodesAsCharacterByCharacter) {
  const std::string pieces[] = {"a", " ", "\xC3\xA9", "\xE0\xB8\x81", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                "\x80", "\xBF", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF", "\xED\xA0\x80",
                                "\xF4\x90\x80\x80", "\xFF", "\xE0\x80\x80", "\xC2"};
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same texts in each
  // run, so a reported round can be repeated.
  unsigned x = 12345;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Round 0 and every fortieth after it test the empty text; the longest has 39 pieces.
    for (int k = 0, n = round % 40; k < n; ++k) {
      x = x * 1103515245u + 12345u;
      // The low bits of such a generator repeat after a short period, so the upper ones pick the
      // piece.
      text += pieces[(x >> 16) % std::size(pieces)];
    }
    std::u32string expected;
    for (std::size_t p = 0; p < text.size();) expected += Utf8Decode(text, p);
    ASSERT_EQ(Utf8ToUcs4(text), expected) << round;
    // Read back from every byte: where Utf8Prev steps and what Utf8Decode reads there.
    for (std::size_t end = 0; end <= text.size() + 1; ++end) {
      // Starts may lie inside a character or one byte past the end, and both functions have to
      // cope with them alike.
      std::size_t back = end, at = Utf8Prev(text, end);
      const char32_t c = Utf8DecodeBefore(text, back);
      ASSERT_EQ(back, at) << round << " before byte " << end;
      // This decode advances at, so the comparison with back has to come first. Before byte 0
      // there is nothing to read, and the result is 0.
      ASSERT_EQ(c, end ? Utf8Decode(text, at) : 0) << round << " before byte " << end;
    }
  }
}

TEST(Utf8Case, MappingAndClasses) {
  // Sharp s stays as it is, because its capital form would be two letters. The literals are split
  // where a hex escape would otherwise take the following letter as another digit.
  EXPECT_EQ(Utf8UpperCase("stra\xC3\x9F"
                          "e \xC3\xA9t\xC3\xA9 \xD0\xB4"),
            "STRA\xC3\x9F"
            "E \xC3\x89T\xC3\x89 \xD0\x94");
  EXPECT_EQ(Utf8LowerCase("\xC3\x89T\xC3\x89 ABC"), "\xC3\xA9t\xC3\xA9 abc");
  EXPECT_EQ(Utf8UpperCase("a\xFF"
                          "b"),
            "A\xFF"
            "B");  // invalid bytes pass unchanged
  EXPECT_EQ(UnicodeUpper(U'\u00E9'), U'\u00C9');
  EXPECT_TRUE(IsUnicodeLetter(U'\u00E9'));
  EXPECT_TRUE(IsUnicodeLetter(U'\u0434'));
  EXPECT_FALSE(IsUnicodeLetter(U'_'));
  EXPECT_TRUE(IsUnicodeWordChar(U'_'));
  EXPECT_TRUE(IsUnicodeDigit(U'7'));
  EXPECT_TRUE(IsUnicodeSpace(U'\u00A0'));
  EXPECT_FALSE(IsUnicodeWordChar(U'('));
}

}  // namespace

TEST(Utf8CellWidth, WideZeroWidthAndSingleCharacters) {
  struct Case {
    char32_t c;
    int cells;
    const char* what;
  };
  // Cells add up over a sequence: a leading Hangul consonant (2) and its vowel (0) fill as much as
  // the finished syllable (2), and a skin tone adds nothing to the hand before it. Being a format
  // character does not mean zero: the soft hyphen and the Arabic number sign take a cell.
  const Case cases[] = {
      {U'a', 1, "ASCII"},
      {U'\u00E9', 1, "precomposed e acute"},
      {U'\u00AD', 1, "soft hyphen shows"},
      {U'\u0301', 0, "combining acute"},
      {U'\u20DD', 0, "enclosing circle"},
      {U'\u200D', 0, "zero width joiner"},
      {U'\u200B', 0, "zero width space"},
      {U'\uFE0F', 0, "variation selector 16"},
      {U'\U000E0100', 0, "variation selector 17"},
      {U'\u1161', 0, "conjoining Hangul vowel"},
      {U'\U0001F3FD', 0, "skin tone modifier"},
      {U'\u0600', 1, "Arabic number sign shows"},
      {U'\u05D0', 1, "Hebrew letter"},
      {U'\u0627', 1, "Arabic letter"},
      {U'\u1100', 2, "leading Hangul consonant"},
      {U'\u65E5', 2, "ideograph"},
      {U'\u3400', 2, "extension A ideograph"},
      {U'\U00020000', 2, "extension B ideograph"},
      {U'\U0002FFFD', 2, "unassigned in the wide plane"},
      {U'\uD55C', 2, "Hangul syllable"},
      {U'\u3042', 2, "hiragana"},
      {U'\u30C6', 2, "katakana"},
      {U'\u3000', 2, "ideographic space"},
      {U'\uFF21', 2, "full-width A"},
      {U'\uFF71', 1, "half-width katakana"},
      {U'\U0001F600', 2, "grinning face"},
      {U'\U0001F44D', 2, "thumbs up"},
      {U'\u2764', 1, "heart without emoji presentation"},
      {U'\u231A', 2, "watch with emoji presentation"},
      {kReplacementChar, 1, "replacement character"},
      {U'\U0010FFFF', 1, "last code point"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeCellWidth(c.c), c.cells) << c.what;
}

TEST(Utf8CellWidth, EmojiPresentationSelectorMakesTwoCells) {
  struct Case {
    char32_t c, next;
    int cells;
    const char* what;
  };
  // The selector after a character can widen it from 1 to 2 if it has an emoji form, but the text
  // selector does not narrow one that is wide already. The selector itself measures 0, so heart
  // and selector together fill 2 cells.
  const Case cases[] = {
      {U'\u2764', U'\uFE0F', 2, "heart as emoji"},
      {U'\u263A', U'\uFE0F', 2, "smiling face as emoji"},
      {U'\u00A9', U'\uFE0F', 2, "copyright sign as emoji"},
      {U'1', U'\uFE0F', 2, "keycap digit"},
      {U'#', U'\uFE0F', 2, "keycap number sign"},
      {U'\U0001F5E8', U'\uFE0F', 2, "speech bubble of the last plane"},
      {U'\u2764', U'\uFE0E', 1, "text presentation keeps one"},
      {U'\u263A', U'\uFE0E', 1, "smiling face as text"},
      {U'\u2764', U'a', 1, "nothing after it"},
      {U'a', U'\uFE0F', 1, "a letter has no emoji form"},
      {U'\u00E9', U'\uFE0F', 1, "nor an accented one"},
      {U'\u2765', U'\uFE0F', 1, "a heart with no emoji form"},
      {kReplacementChar, U'\uFE0F', 1, "a byte that is not UTF-8"},
      {U'\u65E5', U'\uFE0F', 2, "wide stays two"},
      {U'\u231A', U'\uFE0E', 2, "wide with the text selector stays two"},
      {U'\u0301', U'\uFE0F', 0, "zero width stays none"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnicodeCellWidth(c.c, c.next), c.cells) << c.what;
}
