// The server's character sets to and from UTF-8: names, every set's texts, bytes a set does not
// define, characters it cannot hold, and random texts against reading and writing one
// character at a time. IBCharSetServerTest compares every character with the server itself.
#include "platform/core/Utf8.h"
#include "platform/ib/IBCharSet.h"
#include "platform/ib/IBErrors.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(IBCharSet, NamesAliasesAndWidths) {
  struct Case {
    const char* name;
    int id;
  } cases[] = {{"WIN1252", 53}, {" win_1252 ", 53}, {"UTF8", 4},     {"utf-8", 4},   {"", 0},      {"NONE", 0},
               {"OCTETS", 1},   {"ISO8859_1", 21}, {"LATIN2", 22},  {"KOI8U", 64},  {"SJIS", 5},  {"KSC_5601", 44},
               {"GB18030", 69}, {"CP943C", 68},    {"CYRL", 50},    {"bogus", -1}, {"WIN125", -1}};
  for (const Case& c : cases) EXPECT_EQ(IBCharSetByName(c.name), c.id) << c.name;
  EXPECT_EQ(IBCharSetName(53), "WIN1252");
  EXPECT_EQ(IBCharSetName(200), "200");
  EXPECT_EQ(IBCharSetOfSubType(772), 4);  // UTF8 with a collation
  EXPECT_EQ(IBCharSetBytesPerChar(4), 4);
  EXPECT_EQ(IBCharSetBytesPerChar(3), 3);
  EXPECT_EQ(IBCharSetBytesPerChar(5), 2);
  EXPECT_EQ(IBCharSetBytesPerChar(53), 1);
}

// Texts of many sets, as their bytes and as UTF-8, both ways.
TEST(IBCharSet, EverySetReadsAndWritesItsOwnCharacters) {
  struct Case {
    const char* set;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"WIN1252", "Gr\xFC\xDF" "e \x80", "Grüße €"},
      {"WIN1252", "\x8C\x9C \x8A \x9A \x9F \x9E \x89 \x85", "Œœ Š š Ÿ ž ‰ …"},
      {"WIN1252", "\xC3\xA9\xC3\xA9", "Ã©Ã©"},  // valid UTF-8 as bytes: still WIN1252
      {"WIN1250", "\x8A\x9A \xB9", "Šš ą"},
      {"WIN1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет"},
      {"WIN1253", "\xC1\xE2", "Αβ"},
      {"WIN1254", "\xD0\xFE", "Ğş"},
      {"WIN1255", "\xF9\xEC\xE5\xED", "שלום"},
      {"WIN1256", "\xC7\xE1", "ال"},
      {"WIN1257", "\xC0\xE0", "Ąą"},
      {"WIN1258", "Vi\xEA\xF2t", "Vi\u00EA\u0323t"},  // the server keeps a letter and its marks apart
      {"ISO8859_1", "\xE9\xFF", "éÿ"},
      {"ISO8859_2", "\xA1\xB1", "Ąą"},
      {"ISO8859_5", "\xBF\xE0", "Пр"},
      {"ISO8859_7", "\xC1", "Α"},
      {"ISO8859_13", "\xC0", "Ą"},
      {"KOI8R", "\xF0\xD2\xC9", "При"},
      {"KOI8U", "\xB4\xA4", "Єє"},
      {"DOS437", "\x82\x9B", "é¢"},
      {"DOS850", "\x82\xD5", "éı"},
      {"DOS866", "\x8F\xE0", "Пр"},
      {"DOS858", "\xD5", "€"},
      {"TIS620", "\xA1", "ก"},
      {"ASCII", "plain", "plain"},
      {"SJIS_0208", "\x93\xFA\x96\x7B", "日本"},
      {"EUCJ_0208", "\xC6\xFC\xCB\xDC", "日本"},
      {"GB_2312", "\xD6\xD0\xCE\xC4", "中文"},
      {"GBK", "\xD6\xD0\xCE\xC4", "中文"},
      {"GB18030", "\xD6\xD0\x81\x30\x81\x30", "中\u0080"},
      {"BIG_5", "\xA4\xA4\xA4\xE5", "中文"},
      {"KSC_5601", "\xC7\xD1\xB1\xDB", "한글"},
      {"CP943C", "\x93\xFA", "日"},
      {"UTF8", "Gr\xC3\xBC\xC3\x9F" "e", "Grüße"},
      {"UNICODE_FSS", "\xE2\x82\xAC", "€"},
  };
  for (const Case& c : cases) {
    int id = IBCharSetByName(c.set);
    ASSERT_GE(id, 0) << c.set;
    EXPECT_EQ(IBDecodeText(id, c.bytes), c.text) << c.set;
    EXPECT_EQ(IBEncodeText(id, c.text), c.bytes) << c.set;
  }
}

TEST(IBCharSet, NoneGuessesOctetsAreHexAndUndefinedBytesShow) {
  EXPECT_EQ(IBDecodeText(IBCharSetNone, "Gr\xC3\xBC\xC3\x9F" "e"), "Grüße");   // valid UTF-8
  EXPECT_EQ(IBDecodeText(IBCharSetNone, "Gr\xFC\xDF" "e \x80"), "Grüße \u0080");  // else Latin-1
  EXPECT_EQ(IBEncodeText(IBCharSetNone, "Grüße €"), "Grüße €");
  EXPECT_EQ(IBDecodeText(IBCharSetOctets, std::string("\x00\xFF\x10\xAB", 4)), "00FF10AB");
  EXPECT_EQ(IBDecodeText(IBCharSetOctets, ""), "");
  EXPECT_EQ(IBEncodeText(IBCharSetOctets, "\xC3\xA9"), "\xC3\xA9");
  // A byte or sequence the set does not define is marked, never taken as another character;
  // the text after it still reads.
  EXPECT_EQ(IBDecodeText(53, "a\x81" "b"), "a\uFFFDb");
  EXPECT_EQ(IBDecodeText(5, "a\x81\x20" "b\x93"), "a\uFFFD b\uFFFD");
  EXPECT_EQ(IBDecodeText(68, "a\x81\xAD" "b"), "a\uFFFDb");  // an undefined pair is one mark, its trail no kana
  EXPECT_EQ(IBDecodeText(4, "a\xFF" "b"), "a\uFFFDb");
  EXPECT_EQ(IBDecodeText(2, "a\xE9"), "a\uFFFD");
}

TEST(IBCharSet, ACharacterTheSetCannotHoldOrASetWithoutConversionIsAnError) {
  struct Case {
    int set;
    const char* text;
    const char* message;
  } cases[] = {
      {53, "ab日c", "The character '日' cannot be written in character set WIN1252"},
      {21, "€", "The character '€' cannot be written in character set ISO8859_1"},
      {2, "é", "The character 'é' cannot be written in character set ASCII"},
      {5, "x😀", "The character '😀' cannot be written in character set SJIS_0208"},
      {50, "aé", "The character 'é' cannot be written in character set CYRL"},
      {200, "aé", "Text of character set 200 cannot be converted on this system; connect with character set UTF8"},
  };
  for (const Case& c : cases) {
    try {
      IBEncodeText(c.set, c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EIBClientError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  EXPECT_THROW(IBDecodeText(200, "a\xE9"), EIBClientError);
  // ASCII reads and writes in a set the server does not have too: SQL text and names of plain
  // letters still work.
  EXPECT_EQ(IBDecodeText(200, "SELECT 1"), "SELECT 1");
  EXPECT_EQ(IBEncodeText(201, "SELECT 1"), "SELECT 1");
}

// Random texts of every kind of set read as their characters read one at a time (the plain
// model: a byte, a pair, a four-byte sequence, an undefined pair, each read alone), and write as
// their characters write one at a time.
TEST(IBCharSet, RandomTextsReadAndWriteAsTheirCharactersDo) {
  std::mt19937 random(78);
  struct Set {
    int id;
    std::vector<std::string> pieces;
  } sets[] = {
      {53, {"a", "\x80", "\xE9", "\x81", " ", "\x9F"}},                     // WIN1252
      {65, {"e", "\xEA", "\xF2", "\xD2", "\xDE", "\x80"}},                  // WIN1258 letters and marks
      {66, {"\xA1", "\xDB", "\xFC", "x"}},                                  // TIS620
      {5, {"\\", "~", "\x93\xFA", "\x89\x7F", "\xB1", "\x81\x5F", "A"}},   // SJIS_0208
      {67, {"\xD6\xD0", "\xA2\x41", "A", "\x80"}},                        // GBK
      {69, {"\xD6\xD0", "\x81\x30\x81\x30", "\x90\x30\x81\x30", "0"}},  // GB18030
      {56, {"\xA4\xA4", "\xC6\xE6", "\xA1\x45", "Z"}},                    // BIG_5
  };
  for (const Set& set : sets) {
    for (int round = 0; round < 200; ++round) {
      std::string bytes, model;
      for (size_t n = random() % 12; n > 0; --n) {
        const std::string& piece = set.pieces[random() % set.pieces.size()];
        bytes += piece;
        model += IBDecodeText(set.id, piece);
      }
      std::string text = IBDecodeText(set.id, bytes);
      ASSERT_EQ(text, model) << IBCharSetName(set.id) << " " << IBDecodeText(IBCharSetOctets, bytes);
      if (text.find("\uFFFD") != std::string::npos) continue;
      std::string back;
      bool held = true;
      for (size_t pos = 0; pos < text.size();) {
        size_t at = pos;
        Utf8Decode(text, pos);
        try {
          back += IBEncodeText(set.id, text.substr(at, pos - at));
        } catch (const EIBClientError&) {
          held = false;  // the server reads the character but does not write it
        }
      }
      if (held)
        ASSERT_EQ(IBEncodeText(set.id, text), back) << IBCharSetName(set.id);
      else
        ASSERT_THROW(IBEncodeText(set.id, text), EIBClientError) << IBCharSetName(set.id);
    }
  }
}
