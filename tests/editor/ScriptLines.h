#pragma once
// Lines of a given number of characters in scripts whose characters outnumber their cells (Thai,
// Khmer and Myanmar with their marks and stacked consonants, Hindi conjuncts and vowel signs,
// emoji sequences, CJK of two cells, Arabic and Hebrew with their points, Latin with combining
// accents, tabs, a mix), and in Latin, which takes a cell a character, beside them; and texts of
// such lines compared briefly.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"

namespace scriptlines {

struct TScript {
  const char* Name;
  const char* Words;  // repeated, a blank between, to the line's length
};

inline constexpr TScript kScripts[] = {
    {"Latin", "SELECT a.ID, 'text' FROM T1 WHERE x = 12"},
    {"Thai", "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A \u0E17\u0E35\u0E48\u0E19\u0E35\u0E48 "
             "\u0E19\u0E49\u0E33 \u0E01\u0E33\u0E25\u0E31\u0E07 \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22"},
    {"Khmer", "\u179F\u17D2\u179A\u17B8 \u1781\u17D2\u1798\u17C2\u179A \u1797\u17B6\u179F\u17B6 "
              "\u1780\u1798\u17D2\u1796\u17BB\u1787\u17B6"},
    {"Myanmar", "\u1019\u103C\u1014\u103A\u1019\u102C \u1019\u1014\u1039\u1010\u101C\u1031\u1038 "
                "\u1000\u103B\u103D\u1014\u103A\u1010\u1031\u102C\u103A "
                "\u101E\u1004\u103A\u1039\u1001\u103B\u102D\u102F\u1004\u103A\u1038"},
    {"Hindi", "\u0939\u093F\u0928\u094D\u0926\u0940 \u0915\u094D\u0937\u0924\u094D\u0930\u093F\u092F "
              "\u0938\u0902\u0938\u094D\u0915\u0943\u0924"},
    {"emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F44D\U0001F3FD \U0001F1E9\U0001F1EA 1\uFE0F\u20E3 "
              "\u2764\uFE0F"},
    // Wide characters, right-to-left text, accents that combine, tabs, and all of them mixed.
    {"CJK", "\u6F22\u5B57\u3068\u304B\u306A \uD55C\uAD6D\uC5B4 \u4E2D\u6587\u5B57 \uFF21\uFF22"},
    {"Arabic", "\u0627\u0644\u0633\u0651\u064E\u0644\u0627\u0645 \u0639\u0644\u064A\u0652\u0643\u064F\u0645 "
               "\u0661\u0662\u0663"},
    {"Hebrew", "\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u05E2\u05D5\u05B9\u05DC\u05B8\u05DD "
               "\u05D8\u05B6\u05E7\u05E1\u05D8"},
    {"Latin accents", "Cafe\u0301 nai\u0308ve a\u030A\u0323 r\u00E9sum\u00E9 x\u0336y\u0336"},
    {"tabs", "SELECT\ta,\tb\t\tFROM t\tWHERE\tx = 1"},
    {"mixed", "\u0E2A\u0E27\u0E31 \u179F\u17D2\u179A\u17B8 \u1019\u103C\u1014\u103A \u0915\u094D\u0937 "
              "\U0001F44D\U0001F3FD \u6F22\u5B57 \u0633\u0651\u064E \u05E9\u05B8\u05C1\tx\u0301 ab"},
};
// The first scripts, which the editor's fuzz fixtures number (their corpus keeps its meaning);
// kEveryScript counts them all.
inline constexpr int kScriptCount = 6;
inline constexpr int kEveryScript = static_cast<int>(std::size(kScripts));

// The clusters of every script's words, in the words' order (a cluster met again comes again).
inline std::vector<std::string> EveryScriptsClusters() {
  std::vector<std::string> out;
  for (const TScript& script : kScripts) {
    const std::string words = script.Words;
    for (std::size_t p = 0; p < words.size();) {
      const std::size_t e = GraphemeEnd(words, p);
      out.push_back(words.substr(p, e - p));
      p = e;
    }
  }
  return out;
}

// The script's words to exactly Chars characters (the last word cut wherever the count falls),
// ending in no blank (nor tab), which trimming would take.
inline std::string ScriptLine(int Script, int Chars) {
  const std::u32string words = Utf8ToUcs4(kScripts[Script % kEveryScript].Words);
  std::u32string s;
  s.reserve(static_cast<std::size_t>(Chars) + words.size() + 1);
  while (static_cast<int>(s.size()) < Chars) {
    if (!s.empty()) s += U' ';
    s += words;
  }
  s.resize(static_cast<std::size_t>(Chars));
  if (!s.empty() && (s.back() == U' ' || s.back() == U'\t')) s.back() = U'x';
  return Ucs4ToUtf8(s);
}

inline int CountChars(const std::string& S) { return static_cast<int>(Utf8ToUcs4(S).size()); }

// Where two texts first differ, briefly (their lines may be long); empty when they do not.
inline std::string Difference(const std::vector<std::string>& Got, const std::vector<std::string>& Want) {
  if (Got.size() != Want.size())
    return std::to_string(Got.size()) + " lines, wanted " + std::to_string(Want.size());
  for (std::size_t i = 0; i < Got.size(); ++i) {
    if (Got[i] == Want[i]) continue;
    std::size_t k = 0;
    while (k < Got[i].size() && k < Want[i].size() && Got[i][k] == Want[i][k]) ++k;
    k -= std::min<std::size_t>(k, 8);
    return "line " + std::to_string(i + 1) + " of " + std::to_string(CountChars(Got[i])) + " characters (wanted " +
           std::to_string(CountChars(Want[i])) + ") from byte " + std::to_string(k) + ": \"" + Got[i].substr(k, 40) +
           "\", wanted \"" + Want[i].substr(k, 40) + "\"";
  }
  return std::string();
}

}  // namespace scriptlines
