// The LIKE matcher, wildcard classification and the display-text hook.

#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "data/FilterTestSupport.h"
#include "data/kcFilter.h"
#include "platform/core/Utf8.h"
#include "platform/db/DBClient.h"
#include "support/LikeReference.h"

namespace {

// Each row gives a pattern, a text and whether the whole text must match. Once the text is used
// up, a single last "%" may still stand for nothing, so "a%" matches "a", but "a%%" does not, and
// "%%" needs at least one character. A doubled wildcard before more pattern does no harm: in "%%a"
// both take nothing and "a" is still compared. Case counts here, as "ABC%" against "abc" shows.
TEST(FilterLike, PatternTable) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"abc%", "abc", true},
      {"abc%", "abcdef", true},
      {"abc%", "xabc", false},
      {"%abc", "xxabc", true},
      {"%abc", "abcx", false},
      {"%b%", "abc", true},
      {"a_c", "abc", true},
      {"a_c", "ac", false},
      {"a_c", "abbc", false},
      {"%", "", true},
      {"%", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"%_", "", false},
      {"%_", "a", true},
      {"a%", "a", true},
      {"a%%", "a", false},
      {"%%a", "a", true},
      {"%%", "", false},
      {"%%", "a", true},
      {"ABC%", "abc", false},
      {"a%b%c", "aXbYc", true},
      {"a%b%c", "aXcYb", false},
      // Characters, not bytes.
      {"ä_c", "äbc", true},
      {"_", "ä", true},
      {"_", "ää", false},
      {"%ö", "xyö", true},
      {"__", "€", false},
      {"a_", "a日", true},
  };
  // The escape argument is left out here. "€" takes three bytes in UTF-8 but must count as one
  // character, so "__" has to fail on it.
  for (const Case& c : cases)
    EXPECT_EQ(MatchLikePattern(c.text, c.pattern, U'%', U'_'), c.matches) << c.pattern << " / " << c.text;
}

TEST(FilterLike, OtherWildcardsAndEscapes) {
  EXPECT_TRUE(MatchLikePattern("abc", "a*", U'*', U'?'));
  EXPECT_TRUE(MatchLikePattern("a%c", "a%c", U'*', U'?'));  // % is a plain character here
  EXPECT_TRUE(MatchLikePattern("abc", "a?c", U'*', U'?'));
  // With an escape character, the character after it is compared literally, even an ordinary one:
  // "\a%" behaves like "a%". An escape at the very end of the pattern has nothing to protect and
  // is dropped, so "ab\" matches "ab". In "%\%" the first sign is a wildcard and the second must
  // be a real percent sign, hence "50%" passes and "50" fails.
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"a\\%b", "a%b", true}, {"a\\%b", "axb", false}, {"a\\_", "a_", true},
      {"a\\_", "ab", false},  {"ab\\", "ab", true},    {"a\\\\", "a\\", true},
      {"\\a%", "abc", true},  {"%\\%", "50%", true},   {"%\\%", "50", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchLikePattern(c.text, c.pattern, U'%', U'_', U'\\'), c.matches) << c.pattern << " / " << c.text;
}

// Random short pairs are checked against ReferenceLike as the oracle. The fixed seed makes a
// failing round repeatable, and the tiny alphabet makes real matches frequent enough to test both
// outcomes.
TEST(FilterLike, AgreesWithTheBacktrackingWalk) {
  std::mt19937 rng(12345);
  const char32_t patternChars[] = {U'a', U'b', U'%', U'_', U'\\'};
  const char32_t textChars[] = {U'a', U'b', U'%', U'_', U'\\'};
  for (int n = 0; n < 20000; ++n) {
    std::u32string p, t;
    // Lengths run from 0 to 6, so empty patterns and empty texts occur as well.
    for (int i = rng() % 7; i > 0; --i) p += patternChars[rng() % 5];
    for (int i = rng() % 7; i > 0; --i) t += textChars[rng() % 5];
    // The same pair is judged twice: with 0 there is no escape and the backslash is a plain
    // character, with U'\\' it protects its successor.
    for (char32_t esc : {char32_t(0), U'\\'}) {
      bool expected = ReferenceLike(t, 0, p, 0, esc);
      ASSERT_EQ(MatchLikePattern(Ucs4ToUtf8(t), Ucs4ToUtf8(p), U'%', U'_', esc), expected)
          << Ucs4ToUtf8(p) << " / " << Ucs4ToUtf8(t) << " escape " << int(esc);
    }
  }
}

TEST(FilterLike, APreparedPatternAgreesOverManyTexts) {
  // One pattern object across texts of every length, so its kept buffers are reused.
  std::mt19937 rng(777);
  // The two-byte letter makes byte and character positions differ, so a buffer indexed by the
  // wrong unit would show up.
  const char32_t chars[] = {U'a', U'b', U'%', U'_', U'\\', U'\u00e4'};
  TkcLikePattern pattern;
  for (int n = 0; n < 2000; ++n) {
    std::u32string p;
    for (int i = rng() % 7; i > 0; --i) p += chars[rng() % 6];
    // Switching the escape on every round means a pattern object must drop what it kept from the
    // previous rule as well as the previous text.
    char32_t esc = n % 2 ? U'\\' : 0;
    pattern.Prepare(Ucs4ToUtf8(p), U'%', U'_', esc);
    ASSERT_TRUE(pattern.PreparedFor(Ucs4ToUtf8(p), U'%', U'_', esc));
    for (int k = 0; k < 20; ++k) {
      std::u32string t;
      // Texts reach 8 characters and patterns only 6, so a long text is often followed by a
      // shorter one, where leftovers from the longer run would give a wrong answer.
      for (int i = rng() % 9; i > 0; --i) t += chars[rng() % 6];
      ASSERT_EQ(pattern.Matches(Ucs4ToUtf8(t)), ReferenceLike(t, 0, p, 0, esc))
          << Ucs4ToUtf8(p) << " / " << Ucs4ToUtf8(t) << " escape " << int(esc);
    }
  }
}

TEST(FilterLike, ConditionFollowsChangesAfterAFirstEvaluation) {
  TTestCriteria criteria;
  // With the default wildcards "*" is an ordinary character, so this condition first accepts just
  // the literal text "a*c".
  TkcFilterCriteriaItem* item = criteria.AddItem(nullptr, criteria.Name(), foLike, "a*c", "a*c");
  EXPECT_TRUE(criteria.Passes("a*c"));
  EXPECT_FALSE(criteria.Passes("abbc"));
  // The condition has already been evaluated, so the new wildcard must replace the prepared
  // pattern. "abbc" now passes because "*" covers "bb", while "a*" lacks the final "c".
  criteria.SetPercentWildcard(U'*');
  EXPECT_TRUE(criteria.Passes("abbc"));
  EXPECT_FALSE(criteria.Passes("a*"));
  criteria.SetPercentWildcard(U'%');
  criteria.SetUnderscoreWildcard(U'*');
  EXPECT_TRUE(criteria.Passes("abc"));  // "*" now stands for one character
  EXPECT_FALSE(criteria.Passes("abbc"));

  criteria.RestoreDefaults();
  // The pointer is dead from here on; the lookup by item link further down reaches the condition
  // added next, which uses the same name.
  delete item;
  criteria.AddItem(nullptr, criteria.Name(), foLike, "ab%", "ab%");
  EXPECT_FALSE(criteria.Passes("ABC"));
  // Switching the option on and off again must take effect on the very next evaluation, in both
  // directions, without the condition being touched.
  criteria.SetOptions({fcoCaseInsensitive});
  EXPECT_TRUE(criteria.Passes("ABC"));
  EXPECT_TRUE(criteria.Passes("abc"));
  criteria.SetOptions({});
  EXPECT_FALSE(criteria.Passes("ABC"));

  // A caller's own value is matched as given, also between record evaluations.
  TkcFilterOperator* op = criteria.FindItemByItemLink(criteria.Name())->Operator();
  // These calls bring their own pattern, while the record evaluation between them must go back to
  // the stored "ab%". If the pattern left by the caller were reused, "abc" would be tested against
  // "x%" and fail.
  EXPECT_TRUE(op->Matches("xyz", "x%"));
  EXPECT_FALSE(op->Matches("abc", "x%"));
  EXPECT_TRUE(criteria.Passes("abc"));
  EXPECT_TRUE(op->Matches("xyz", "%z"));
}

// The record evaluation's short road for one LIKE keeps the root's negation, NOT LIKE, folded
// case and values that are not texts.
TEST(FilterLike, OneConditionAtTheRootKeepsEveryRule) {
  // The two negations combine: for "xyz" the pattern "%abc%" fails, NOT LIKE turns that into true,
  // and the fboNotOr root turns it back into false. The number 12 does not match, so it fails
  // under fboAnd and passes under fboNotAnd.
  struct Case {
    TkcFilterOperatorKind op;
    TkcFilterBoolOperatorKind root;
    bool nocase;
    Variant value;
    bool passes;
  } cases[] = {
      {foLike, fboAnd, false, Variant("xabcx"), true},     {foLike, fboNotAnd, false, Variant("xabcx"), false},
      {foNotLike, fboAnd, false, Variant("xabcx"), false}, {foNotLike, fboNotOr, false, Variant("xyz"), false},
      {foLike, fboAnd, true, Variant("xABcx"), true},      {foLike, fboAnd, false, Variant("xABcx"), false},
      {foLike, fboAnd, false, Variant(12), false},         {foLike, fboNotAnd, false, Variant(12), true},
  };
  for (const Case& c : cases) {
    TTestCriteria criteria;
    criteria.Root()->SetBoolOperatorKind(c.root);
    criteria.SetOptions(c.nocase ? TkcFilterCriteriaOptions{fcoCaseInsensitive} : TkcFilterCriteriaOptions{});
    criteria.AddItem(nullptr, criteria.Name(), c.op, "%abc%", "%abc%");
    criteria.Passes(Variant("warm-up"));  // the first evaluation prepares the condition
    EXPECT_EQ(criteria.Passes(c.value), c.passes) << VarToStr(c.value) << " op " << c.op << " root " << c.root;
  }
}

// Two of the texts are split into adjacent literals because a hex escape takes in every hex digit
// that follows; without the break, the "c" or "B" would become part of the escape.
TEST(FilterLike, TheDatasetFilterAgreesWhereTheRulesAreTheSame) {
  // The rules differ only for a wildcard before an empty remainder, which these patterns avoid.
  const char* texts[] = {"abc",
                         "xabcx",
                         "ABC",
                         "a\xC3\xA4"
                         "c",
                         "\xC3\x84"
                         "BC",
                         "th\xC4\xB1s",
                         "THIS",
                         "",
                         "a_c",
                         "50%"};
  const char* patterns[] = {"abc", "abc%",       "%abc", "%abc%", "a_c",  "%_%", "_\xC3\xA4%",
                            "%IS", "%\xC3\xA4%", "%b%c", "%",     "a%c%", "__"};
  TClientDataSet ds(nullptr);
  ds.FieldDefs().Add("T", ftString, 20);
  ds.CreateDataSet();
  for (const char* t : texts) ds.AppendRecord({Variant(t)});
  for (bool caseInsensitive : {false, true}) {
    ds.SetFilterOptions(caseInsensitive ? TFilterOptions{foCaseInsensitive} : TFilterOptions{});
    for (const char* p : patterns) {
      TTestCriteria criteria;
      criteria.SetOptions(caseInsensitive ? TkcFilterCriteriaOptions{fcoCaseInsensitive} : TkcFilterCriteriaOptions{});
      criteria.AddItem(nullptr, criteria.Name(), foLike, p, p);
      // Both lists are compared element by element, so the dataset must also return the matching
      // records in the order they were appended.
      std::vector<String> expected, got;
      for (const char* t : texts)
        if (criteria.Passes(t)) expected.push_back(t);
      // The filter is off while its text changes and is switched on again afterwards, so the walk
      // from First sees the records of the new pattern.
      ds.SetFiltered(false);
      ds.SetFilter(String("T LIKE ") + QuotedStr(p));
      ds.SetFiltered(true);
      for (ds.First(); !ds.Eof(); ds.Next()) got.push_back(ds.FieldByName("T")->AsString());
      EXPECT_EQ(got, expected) << p << (caseInsensitive ? " (case ignored)" : "");
    }
  }
}

// The text has no "b", so the first call can fail only after all possibilities are ruled out. A
// matcher that retried every earlier wildcard would face a number of splits that explodes with
// each further "%a". The time limit covers both calls together.
TEST(FilterLike, ManyWildcardsOnALongTextStayFast) {
  String text(20000, 'a');
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(MatchLikePattern(text, "%a%a%a%a%a%a%a%a%b", U'%', U'_'));
  EXPECT_TRUE(MatchLikePattern(text + "b", "%a%a%a%a%a%a%a%a%b", U'%', U'_'));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// The kind is 1 for a fixed start, 2 for a fixed end, 3 for text contained anywhere, and 0 when
// none of these applies. The text is passed by reference and rewritten: for kinds 1 to 3 the outer
// wildcards are removed, and runs are reduced to one even for kind 0, as "a%%b" becomes "a%b". A
// lone "%" stays as it is.
TEST(FilterLike, ClassifyAndCollapse) {
  struct Case {
    const char* pattern;
    int kind;
    const char* rest;
  } cases[] = {
      {"%abc%", 3, "abc"}, {"abc%", 1, "abc"}, {"%abc", 2, "abc"}, {"a%%%", 1, "a"}, {"%", 0, "%"},
      {"%%", 0, "%"},      {"ab", 0, "ab"},    {"%ä", 2, "ä"},     {"", 0, ""},      {"a%%b", 0, "a%b"},
  };
  for (const Case& c : cases) {
    String text = c.pattern;
    EXPECT_EQ(ClassifyLikePattern(text, U'%'), c.kind) << c.pattern;
    EXPECT_EQ(text, c.rest) << c.pattern;
  }
  // Runs of any length shrink to one wildcard, at the start and in the middle alike; single ones
  // remain.
  String text = "**a***b*";
  CollapseDoubledWildcard(text, U'*');
  EXPECT_EQ(text, "*a*b*");
}

// The added brackets make it visible whether a text went through the hook.
String Shout(const String& s) { return "<" + s + ">"; }

TEST(FilterLike, DisplayTextHook) {
  // The hook is shared by the whole process, so the checks below make sense only if no one has
  // left one installed.
  ASSERT_EQ(GetFilterDisplayTextHook(), nullptr);
  EXPECT_EQ(TranslateDisplayText("blank"), "blank");
  SetFilterDisplayTextHook(&Shout);
  EXPECT_EQ(TranslateDisplayText("blank"), "<blank>");
  // A null value gets the text "blank", which passes through the hook too.
  EXPECT_EQ(ValueDisplayText(Null()), "<blank>");
  // Removing the hook keeps it from changing display texts in tests that run later in the same
  // process.
  SetFilterDisplayTextHook(nullptr);
  EXPECT_EQ(TranslateDisplayText("and"), "and");
}

TEST(FilterLike, SemicolonTexts) {
  // Positions count from 1, and each call moves the position past the semicolon it stopped at. In
  // " a ; b;;c" the first one is at 4, so the next item starts at 5.
  int position = 1;
  String text = " a ; b;;c";
  EXPECT_EQ(ExtractSemicolonItem(text, position), "a");
  EXPECT_EQ(position, 5);
  EXPECT_EQ(ExtractSemicolonItem(text, position), "b");
  EXPECT_EQ(ExtractSemicolonItem(text, position), "");
  EXPECT_EQ(ExtractSemicolonItem(text, position), "c");
  // The text has 9 characters, so 10 means used up. A further call returns an empty text, just
  // like the empty item between the two semicolons, so only the position tells them apart.
  EXPECT_EQ(position, 10);
  EXPECT_EQ(ExtractSemicolonItem(text, position), "");

  // Display texts of a list: plain joins while they read back, the marked form otherwise; a
  // plain text is never taken for a marked one, so texts written before still read the same.
  struct Case {
    // The marked form starts with a semicolon and puts a backslash before each semicolon or
    // backslash inside a text. It is needed when plain reading would trim or split a text, as with
    // " a" or "a;b", or lose a last empty one. {"", "b"} stays plain as ";b": read as marked it
    // would hold one text, and the expected count of 2 rules that out.
    std::vector<String> Texts;
    String Joined;
  } cases[] = {
      {{"a", "b", "c"}, "a;b;c"},
      {{"", "b"}, ";b"},
      {{"", ""}, ";;"},
      {{"a", ""}, ";a;"},
      {{""}, ";"},
      {{"a\\b", "c"}, "a\\b;c"},
      {{"a;b", "c"}, ";a\\;b;c"},
      {{" a", "b"}, "; a;b"},
      {{";", "\\"}, ";\\;;\\\\"},
      {{"x;"}, ";x\\;"},
      {{"", "a\\;b", ""}, ";;a\\\\\\;b;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinDisplayTexts(c.Texts), c.Joined) << c.Joined;
    EXPECT_EQ(SplitDisplayTexts(c.Joined, static_cast<int>(c.Texts.size())), c.Texts) << c.Joined;
  }
  // Plain texts as earlier files hold them: trimmed pieces, as many as there are.
  EXPECT_EQ(SplitDisplayTexts("a; b ;c", 3), (std::vector<String>{"a", "b", "c"}));
  EXPECT_EQ(SplitDisplayTexts(";b;c", 3), (std::vector<String>{"", "b", "c"}));
  // The count helps to choose the form but does not force the result: too few or too many plain
  // pieces are returned as they are.
  EXPECT_EQ(SplitDisplayTexts("7", 2), (std::vector<String>{"7"}));
  EXPECT_EQ(SplitDisplayTexts("", 0), std::vector<String>{});
  EXPECT_EQ(SplitDisplayTexts("a;b;c", 2), (std::vector<String>{"a", "b", "c"}));
  // Read as marked, this would be the single text "a;b". Three are expected, so it is read as
  // plain and the backslash stays an ordinary character.
  EXPECT_EQ(SplitDisplayTexts(";a\\;b", 3), (std::vector<String>{"", "a\\", "b"}));

  // Any texts of the troublesome characters come back as they were.
  std::mt19937 random(71);
  const char alphabet[] = {'a', ';', '\\', ' '};
  for (int round = 0; round < 2000; ++round) {
    // There are one to four texts of zero to three characters, so empty texts and texts made up
    // only of spaces or separators are included.
    std::vector<String> texts(random() % 4 + 1);
    for (String& t : texts)
      for (int n = static_cast<int>(random() % 4); n > 0; --n) t += alphabet[random() % 4];
    const String joined = JoinDisplayTexts(texts);
    // The number of texts has to be passed along, since the joined string alone can be ambiguous
    // between the two forms.
    ASSERT_EQ(SplitDisplayTexts(joined, static_cast<int>(texts.size())), texts) << "round " << round << ": " << joined;
  }
}

}  // namespace
