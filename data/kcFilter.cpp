/*
 * Evaluates a tree of filter conditions against records, renders it as an expression or display
 * text, streams it, and keeps the ordered list of values offered for filtering. Groups own their
 * children, conditions own an operator object, and a deleted node unlinks itself from its parent.
 * A change raises fChangeGeneration; once no update is open, operators are recalculated and
 * OnChanged fires. Evaluation prepares a condition on first use in a generation, tries a quick
 * LIKE or integer test, and otherwise asks the operator. The value list may hold part of its
 * entries as packed numbers until they are needed.
 */
#include "data/kcFilter.h"

#include <algorithm>
#include <memory>

#include "platform/core/Utf8.h"

// ---- Display-text hook -----------------------------------------------------------------------

namespace {
// Shared by the whole process. While it is null, TranslateDisplayText returns its argument
// unchanged.
TkcDisplayTextHook gDisplayTextHook = nullptr;
}

void SetFilterDisplayTextHook(TkcDisplayTextHook AHook) { gDisplayTextHook = AHook; }
TkcDisplayTextHook GetFilterDisplayTextHook() { return gDisplayTextHook; }

namespace {
// Runs `work` as one update of the criteria, so that its changes notify once; the update ends
// also when the work fails.
template <class F>
void InUpdate(TkcFilterCriteria& criteria, F&& work) {
  criteria.BeginUpdate();
  try {
    work();
  } catch (...) {
    criteria.EndUpdate();
    throw;
  }
  // Outside the try block on purpose: if the notification itself throws, the handler above must
  // not lower the lock count a second time.
  criteria.EndUpdate();
}
}  // namespace

String TranslateDisplayText(const String& Text) { return gDisplayTextHook ? gDisplayTextHook(Text) : Text; }

// ---- LIKE ------------------------------------------------------------------------------------

void TkcLikePattern::Prepare(std::string_view Pattern, char32_t PercentChar, char32_t UnderscoreChar,
                             char32_t EscapeChar, bool FoldCase) {
  // Cleared first, so that a failure while the matcher is being built cannot leave the object
  // claiming to hold the previous pattern.
  fPrepared = false;
  fRules = {PercentChar, UnderscoreChar, EscapeChar, true, FoldCase};
  fMatcher.Prepare(Pattern, fRules);
  fSource.assign(Pattern);
  fPrepared = true;
}

// The rules are compared before the text, because they are the cheaper part and a mismatch there
// settles it.
bool TkcLikePattern::PreparedFor(std::string_view Pattern, char32_t PercentChar, char32_t UnderscoreChar,
                                 char32_t EscapeChar, bool FoldCase) const {
  return PreparedWith(PercentChar, UnderscoreChar, EscapeChar, FoldCase) && fSource == Pattern;
}

// Tests the matching rules only. It serves callers that know by other means, such as an unchanged
// generation, that the pattern text is still the same.
bool TkcLikePattern::PreparedWith(char32_t PercentChar, char32_t UnderscoreChar, char32_t EscapeChar,
                                  bool FoldCase) const {
  return fPrepared && fRules.Percent == PercentChar && fRules.Underscore == UnderscoreChar &&
         fRules.Escape == EscapeChar && fRules.FoldCase == FoldCase;
}

// Prepares the pattern anew on each call. Code that tests many texts against one pattern should
// keep a TkcLikePattern instead.
bool MatchLikePattern(const String& Text, const String& Pattern, char32_t PercentChar, char32_t UnderscoreChar,
                      char32_t EscapeChar) {
  TkcLikePattern pattern;
  pattern.Prepare(Pattern, PercentChar, UnderscoreChar, EscapeChar);
  return pattern.Matches(Text);
}

// Reduces a run of wildcards of any length to one: "a%%%b" becomes "a%b". The text is walked by
// code point, so a wildcard outside ASCII is compared as one character and the other bytes are
// copied as they stand.
void CollapseDoubledWildcard(String& Text, char32_t WildcardChar) {
  String out;
  out.reserve(Text.size());
  bool previousWasWildcard = false;
  for (std::size_t pos = 0; pos < Text.size();) {
    std::size_t start = pos;
    char32_t c = Utf8Decode(Text, pos);
    bool wildcard = c == WildcardChar;
    if (!(wildcard && previousWasWildcard)) out.append(Text, start, pos - start);
    previousWasWildcard = wildcard;
  }
  Text = std::move(out);
}

// Returns 1 for a trailing wildcard, 2 for a leading one, 3 for both and 0 for neither, and strips
// them: "abc%" gives 1 and "abc", "%abc%" gives 3 and "abc". A wildcard further inside stays, so
// "a%b%" gives 1 and "a%b".
int ClassifyLikePattern(String& Text, char32_t WildcardChar) {
  CollapseDoubledWildcard(Text, WildcardChar);
  std::u32string chars = Utf8ToUcs4(Text);
  // A lone wildcard, or "%%" collapsed to one, stays as it is and counts as a plain pattern. Text
  // may already have been collapsed when 0 is returned.
  if (chars.size() < 2) return 0;
  bool first = chars.front() == WildcardChar;
  bool last = chars.back() == WildcardChar;
  if (last) chars.pop_back();
  if (first) chars.erase(chars.begin());
  Text = Ucs4ToUtf8(chars);
  return (last ? 1 : 0) + (first ? 2 : 0);
}

// ---- Text routines ---------------------------------------------------------------------------

String ExtractSemicolonItem(const String& Text, int& Position) {
  // Position counts from 1 and is moved past the separator. For "a; b" the calls give "a" with
  // Position 3, then "b" with Position 5, which is beyond the text and ends a loop over the
  // pieces.
  int length = static_cast<int>(Text.size());
  int start = std::max(Position, 1);
  int i = start;
  while (i <= length && Text[static_cast<std::size_t>(i - 1)] != ';') ++i;
  // The bounds are clamped so that a Position beyond the end yields an empty item instead of an
  // out-of-range substring.
  String item = Trim(Text.substr(static_cast<std::size_t>(std::min(start, length + 1) - 1),
                                 static_cast<std::size_t>(std::max(i - start, 0))));
  Position = i <= length ? i + 1 : i;
  return item;
}

namespace {
// Whether the plain ";" join of Texts reads back as the same texts (pieces are trimmed, and an
// empty last one is no piece).
bool PlainJoinReadsBack(const std::vector<String>& Texts) {
  // The texts "a" and "" would join to "a;", which reads back as "a" alone; such a list needs the
  // marked form. An empty text in front of others is no problem.
  return (Texts.empty() || !Texts.back().empty()) &&
         std::all_of(Texts.begin(), Texts.end(),
                     [](const String& t) { return t.find(';') == String::npos && Trim(t) == t; });
}

// The texts of the marked form (Text starts with ";").
std::vector<String> SplitMarkedTexts(const String& Text) {
  // Starts with one empty text because the marker stands before the first text and separates
  // nothing.
  std::vector<String> texts(1);
  for (std::size_t i = 1; i < Text.size(); ++i) {
    const char c = Text[i];
    // A backslash makes the next character literal, so ";a\;b;c" gives "a;b" and "c". A backslash
    // at the very end has nothing to escape and is kept as text.
    if (c == '\\' && i + 1 < Text.size())
      texts.back() += Text[++i];
    else if (c == ';')
      texts.emplace_back();
    else
      texts.back() += c;
  }
  return texts;
}
}  // namespace

// Uses the plain ";" join when it can be read back, otherwise a leading ";" as marker with ";" and
// backslash escaped. SplitDisplayTexts is the inverse and needs the number of texts to tell the
// two forms apart.
String JoinDisplayTexts(const std::vector<String>& Texts) {
  const bool plain = PlainJoinReadsBack(Texts);
  String text = plain ? "" : ";";
  for (std::size_t i = 0; i < Texts.size(); ++i) {
    if (i > 0) text += ';';
    if (plain) {
      text += Texts[i];
      continue;
    }
    for (char c : Texts[i]) {
      if (c == '\\' || c == ';') text += '\\';
      text += c;
    }
  }
  return text;
}

std::vector<String> SplitDisplayTexts(const String& Text, int Count) {
  // A plain text of N pieces never reads as N marked texts: its marker is one of its ";".
  if (!Text.empty() && Text.front() == ';') {
    std::vector<String> marked = SplitMarkedTexts(Text);
    // The count decides. The plain join of "" and "b" is ";b", which read as marked gives one text
    // instead of two, so the plain reading below is used.
    if (static_cast<int>(marked.size()) == Count) return marked;
  }
  std::vector<String> texts;
  int position = 1;
  while (position <= static_cast<int>(Text.size())) texts.push_back(ExtractSemicolonItem(Text, position));
  // The number of pieces may differ from Count here; callers have to cope with fewer or more.
  return texts;
}

String ValueDisplayText(const Variant& Value) {
  // Only a real Null is shown as the translated word. An empty string stays an empty text, since
  // the soft-null option is not consulted here.
  return Value.IsNull() ? TranslateDisplayText("blank") : VarToStr(Value);
}

String WithReadableYear(const String& AText, TDateTime ADate) {
  const String shortText = DateToStr(ADate);
  // A text that does not begin with the short date is not one this routine can rewrite, so it is
  // returned untouched.
  if (AText.compare(0, shortText.size(), shortText) != 0) return AText;
  const String wide = WithFourDigitYears(FormatSettings.ShortDateFormat);
  const bool shortYear = wide != FormatSettings.ShortDateFormat;
  TDateTime back = 0;
  // The text stays when the locale's format already shows four-digit years or when the short date
  // reads back as the same day. It is rewritten when a two-digit year would be read as another
  // century.
  if (!shortYear || (TryStrToDate(shortText, back) && back == DateOf(ADate))) return AText;
  TFormatSettings settings = FormatSettings;
  settings.ShortDateFormat = wide;
  // Replaces the date part alone; what follows it in AText, such as a time, is kept.
  return DateToStr(ADate, settings) + AText.substr(shortText.size());
}

// ---- Operators -------------------------------------------------------------------------------

namespace {

// The integer kinds whose values all compare as signed 64-bit numbers.
bool IsInt64Kind(TVarType AType) {
  // The type code is compared unmasked, so arrays do not qualify. Unsigned 64-bit numbers are not
  // listed, as their upper half does not fit a signed comparison.
  switch (AType) {
    case varShortInt:
    case varByte:
    case varSmallint:
    case varWord:
    case varInteger:
    case varLongWord:
    case varInt64: return true;
    default: return false;
  }
}

// The items of a list value: a scalar counts as a list of one.
std::vector<Variant> ListItems(const Variant& Value) {
  std::vector<Variant> items;
  if (Value.IsArray()) {
    for (int i = 0, n = Value.ArrayCount(); i < n; ++i) items.push_back(Value.GetItem(i));
  } else {
    items.push_back(Value);
  }
  return items;
}

bool IsPair(const Variant& Value) { return Value.IsArray() && Value.ArrayCount() == 2; }

}  // namespace

// Null while the condition does not hang in a tree that belongs to a criteria object, hence the
// checks in the callers.
TkcFilterCriteria* TkcFilterOperator::Criteria() const { return fCriteriaItem->GetCriteria(); }

// Prepares the record's value the way the condition's value was prepared and then matches the two.
// C has to be the prepared value already; only V is converted here.
bool TkcFilterOperator::MatchesDataValue(const Variant& V, const Variant& C) {
  TkcFilterCriteria* criteria = Criteria();
  if (!criteria) return Matches(V, C);
  // A buffer kept in the condition and reused from record to record. Its content lasts until the
  // next call for the same condition.
  Variant& r = fCriteriaItem->fPreparedDataValue;
  criteria->PrepareValue(V, r);
  // With fcoIgnoreNull a null value fails every operator that is not itself a null test, the
  // negated ones included.
  if (criteria->Options().Contains(fcoIgnoreNull) && !IsNullTest() && criteria->ValueIsNull(r)) return false;
  return Matches(r, C);
}

String TkcFilterOperator::FieldName() const { return fCriteriaItem->GetFieldName(); }

bool TkcFilterOperator::ShowsDescription() const {
  TkcFilterCriteria* criteria = Criteria();
  return criteria && criteria->Options().Contains(fcoShowOperatorDescription);
}

String TkcFilterOperator::FormattedValue(const Variant& Value) {
  String text;
  FormatValue(Value, text);
  return text;
}

String TkcFilterOperator::GetOwnExpression(const Variant& Value) { return FormattedValue(Value); }

void TkcFilterOperator::FormatValue(const Variant& Value, String& Text) {
  // The operator gets the first say, as BETWEEN and IN write arrays in their own form. The
  // formatting hook at the end is then skipped for the array and runs for its items instead.
  if (FormatArrayValue(Value, Text)) return;
  TkcFilterCriteria* criteria = Criteria();
  TVarType kind = Value.VarType() & varTypeMask;
  if (Value.IsArray()) {
    // No operator writes this array itself: list its items rather than fail the whole text.
    String items;
    // Each item goes through the full formatting again, so nested arrays come out as nested
    // parentheses.
    for (const Variant& item : ListItems(Value)) items += (items.empty() ? "" : ", ") + FormattedValue(item);
    Text = "(" + items + ")";
  } else if (Value.IsStr()) {
    // Quotes inside the text are doubled: it's becomes 'it''s'.
    Text = QuotedStr(Value.AsString());
  } else if (IsDateVarType(kind)) {
    Text = "'" + (criteria ? criteria->DateValueText(Value) : VarToStr(Value)) + "'";
  } else if (kind == varBoolean) {
    Text = criteria ? criteria->BooleanValueText(Value) : VarToStr(Value);
  } else if (Value.IsNull()) {
    Text = "NULL";
  } else {
    Text = VarToStr(Value);
  }
  // The hook comes last, so it sees the finished text and can replace it.
  if (criteria) criteria->DoFormatFilterTextValue(fCriteriaItem, Value, Text);
}

// Equal and NotEqual.

bool TkcFilterEqualOperator::Matches(const Variant& R, const Variant& C) { return CompareVariants(R, C) == 0; }
String TkcFilterEqualOperator::GetDisplayWord() { return TranslateDisplayText("equals"); }
// An array value means one value per field, which a single "field = value" cannot express.
bool TkcFilterEqualOperator::HasOwnExpression() { return CriteriaItem()->Value().IsArray(); }

// For the field names "A;B" and the values {1, 2} this gives "(A = 1) AND (B = 2)". Names and
// values are paired by position.
String TkcFilterEqualOperator::GetOwnExpression(const Variant& Value) {
  if (!Value.IsArray()) return inherited::GetOwnExpression(Value);
  String names = FieldName(), text;
  int position = 1;
  for (int i = 0, n = Value.ArrayCount(); i < n; ++i) {
    String name = ExtractSemicolonItem(names, position);
    if (i > 0) text += " AND ";
    text += "(" + name + " = " + FormattedValue(Value.GetItem(i)) + ")";
  }
  return text;
}

String TkcFilterNotEqualOperator::GetDisplayWord() { return TranslateDisplayText("does not equal"); }
// The parentheses make NOT cover the whole inherited expression, including one made of several AND
// parts.
String TkcFilterNotEqualOperator::GetOwnExpression(const Variant& Value) {
  return "NOT (" + inherited::GetOwnExpression(Value) + ")";
}

String TkcFilterLessOperator::GetDisplayWord() { return TranslateDisplayText("is less than"); }
String TkcFilterLessEqualOperator::GetDisplayWord() { return TranslateDisplayText("is less than or equal to"); }
String TkcFilterGreaterOperator::GetDisplayWord() { return TranslateDisplayText("is greater than"); }
String TkcFilterGreaterEqualOperator::GetDisplayWord() { return TranslateDisplayText("is greater than or equal to"); }

// Like and NotLike.

TkcFilterLikeOperator::TKeptPattern& TkcFilterLikeOperator::PatternFor(const Variant& C, bool FoldCase) {
  TkcFilterCriteria* criteria = Criteria();
  char32_t percent = criteria ? criteria->PercentWildcard() : U'%';
  char32_t underscore = criteria ? criteria->UnderscoreWildcard() : U'_';
  // The record evaluation passes the condition's prepared value, which stays while its
  // generation does: then the pattern needs neither reading nor comparing. Other callers' values
  // are compared with the kept pattern and read again only when they differ.
  TkcFilterCriteriaItem* item = CriteriaItem();
  // Folded and unfolded patterns are kept apart, so calls that alternate between the two do not
  // keep rebuilding one pattern.
  TKeptPattern& kept = FoldCase ? fFoldedPattern : fPattern;
  // Compares addresses, not contents: only the condition's own prepared value is covered by its
  // generation number.
  const bool fromItem = &C == &item->fPreparedValue;
  if (!fromItem || !kept.FromItem || kept.Generation != item->fPreparedGeneration ||
      !kept.Pattern.PreparedWith(percent, underscore, 0, FoldCase)) {
    String pattern = VarToStr(C);
    kept.FromItem = false;  // stays so if preparing fails
    if (!kept.Pattern.PreparedFor(pattern, percent, underscore, 0, FoldCase))
      kept.Pattern.Prepare(pattern, percent, underscore, 0, FoldCase);
    // Generation 0 marks a prepared value that is being replaced, so a pattern read during that
    // time must not be accepted later on the strength of its number.
    kept.FromItem = fromItem && item->fPreparedGeneration != 0;
    kept.Generation = item->fPreparedGeneration;
  }
  return kept;
}

bool TkcFilterLikeOperator::Matches(const Variant& R, const Variant& C) {
  // Matches without folding. In a case-insensitive filter both R and C arrive in upper case from
  // PrepareValue.
  const TkcLikePattern& pattern = PatternFor(C, false).Pattern;
  if (const std::string* text = R.StringPtr()) return pattern.Matches(*text);
  return pattern.Matches(VarToStr(R));
}

// Replaces the inherited route for text values: case is folded inside the matcher, which saves an
// upper-cased copy of each record's text. A small set of fields remembers the pattern, negation
// and null option for the records that follow.
bool TkcFilterLikeOperator::MatchesDataValue(const Variant& V, const Variant& C) {
  const std::string* text = V.StringPtr();
  TkcFilterCriteriaItem* item = CriteriaItem();
  // Within one criteria change the kept pattern still stands for the prepared value (any other
  // caller's pattern clears FromItem).
  if (text && fRecordPattern && fRecordPattern->FromItem && fRecordPattern->Generation == item->fPreparedGeneration &&
      &C == &item->fPreparedValue && !fRecordIgnoresNull)
    return fRecordPattern->Pattern.Matches(*text) != fRecordNegated;
  TkcFilterCriteria* criteria = Criteria();
  // Numbers, dates and other non-text values need the conversion that the inherited method and
  // Matches perform.
  if (!text || !criteria) return inherited::MatchesDataValue(V, C);
  // Cleared before the pattern is looked up, so that a failure there does not leave the shortcut
  // above pointing at the former state.
  fRecordPattern = nullptr;
  TKeptPattern& kept = PatternFor(C, criteria->Options().Contains(fcoCaseInsensitive));
  fRecordPattern = &kept;
  fRecordIgnoresNull = criteria->Options().Contains(fcoIgnoreNull);
  fRecordNegated = Negated();
  // Upper case changes no text's emptiness, so the null test reads the value as it is.
  if (fRecordIgnoresNull && criteria->ValueIsNull(V)) return false;
  return kept.Pattern.Matches(*text) != fRecordNegated;
}

int TkcFilterLikeOperator::PatternKind() const {
  const Variant& value = CriteriaItem()->Value();
  if (value.IsArray()) return 0;
  // A copy, because ClassifyLikePattern strips the wildcards from its argument and the condition's
  // value must keep them.
  String text = VarToStr(value);
  TkcFilterCriteria* criteria = Criteria();
  return ClassifyLikePattern(text, criteria ? criteria->PercentWildcard() : U'%');
}

String TkcFilterLikeOperator::GetDisplayWord() {
  switch (PatternKind()) {
    case 1: return TranslateDisplayText("begins with");
    case 2: return TranslateDisplayText("ends with");
    case 3: return TranslateDisplayText("contains");
    default: return TranslateDisplayText("like");
  }
}

void TkcFilterLikeOperator::AdjustDisplayValue(String& Text) {
  // Once the operator is described as "begins with", the value "abc%" reads better as "abc".
  // Without descriptions the wildcards stay visible. ShowsDescription is true only with a criteria
  // object, so the dereference is covered.
  if (ShowsDescription()) ClassifyLikePattern(Text, Criteria()->PercentWildcard());
}

String TkcFilterNotLikeOperator::GetDisplayWord() {
  switch (PatternKind()) {
    case 1: return TranslateDisplayText("does not begin with");
    case 2: return TranslateDisplayText("does not end with");
    case 3: return TranslateDisplayText("does not contain");
    default: return TranslateDisplayText("not like");
  }
}

// With TranslateLike set the negation is written around a plain LIKE instead of using a NOT LIKE
// operator word.
bool TkcFilterNotLikeOperator::HasOwnExpression() {
  TkcFilterCriteria* criteria = Criteria();
  return criteria && criteria->TranslateLike();
}

String TkcFilterNotLikeOperator::GetOwnExpression(const Variant& Value) {
  return " NOT (" + FieldName() + " LIKE " + FormattedValue(Value) + ")";
}

// Between and NotBetween.

bool TkcFilterBetweenOperator::Matches(const Variant& R, const Variant& C) {
  // A value that is not exactly a pair matches nothing. Both ends belong to the range, so 5 lies
  // between 1 and 5.
  if (!IsPair(C)) return false;
  return CompareVariants(C.GetItem(0), R) <= 0 && CompareVariants(R, C.GetItem(1)) <= 0;
}

String TkcFilterBetweenOperator::GetDisplayWord() { return TranslateDisplayText("between"); }

bool TkcFilterBetweenOperator::HasOwnExpression() {
  TkcFilterCriteria* criteria = Criteria();
  return criteria && criteria->TranslateBetween() && IsPair(CriteriaItem()->Value());
}

String TkcFilterBetweenOperator::GetOwnExpression(const Variant& Value) {
  if (!IsPair(Value)) return inherited::GetOwnExpression(Value);
  String f = FieldName();
  // The pair {1, 5} becomes "(F >= 1) AND (F <= 5)", inclusive at both ends just as Matches is.
  return "(" + f + " >= " + FormattedValue(Value.GetItem(0)) + ") AND (" + f +
         " <= " + FormattedValue(Value.GetItem(1)) + ")";
}

bool TkcFilterBetweenOperator::FormatArrayValue(const Variant& Value, String& Text) {
  if (!IsPair(Value)) return false;
  // Gives "1 AND 5", the part that follows the operator word when the expression is not translated
  // into two comparisons.
  Text = FormattedValue(Value.GetItem(0)) + " AND " + FormattedValue(Value.GetItem(1));
  return true;
}

void TkcFilterBetweenOperator::AdjustDisplayValue(String& Text) {
  std::vector<String> pair = SplitDisplayTexts(Text, 2);
  // Ensures two elements, so a display text with a missing end shows an empty end instead of being
  // read out of bounds. Pieces beyond the second are ignored.
  pair.resize(std::max<std::size_t>(pair.size(), 2));
  Text = pair[0] + " " + TranslateDisplayText("and") + " " + pair[1];
}

String TkcFilterNotBetweenOperator::GetDisplayWord() { return TranslateDisplayText("not between"); }
String TkcFilterNotBetweenOperator::GetOwnExpression(const Variant& Value) {
  return "NOT (" + inherited::GetOwnExpression(Value) + ")";
}

// InList and NotInList.

bool TkcFilterInListOperator::Matches(const Variant& R, const Variant& C) {
  // The variant type's own equality: an uncomparable pair is a conversion error here.
  for (const Variant& item : ListItems(C))
    if (R == item) return true;
  // A conversion error leaves this method. EvaluateItem turns it into a non-match when
  // fcoSoftCompare is set and lets it pass on otherwise.
  return false;
}

String TkcFilterInListOperator::GetDisplayWord() { return TranslateDisplayText("in"); }

bool TkcFilterInListOperator::HasOwnExpression() {
  TkcFilterCriteria* criteria = Criteria();
  return criteria && criteria->TranslateIn();
}

// The values {1, 2} become "(F = 1) OR (F = 2)", for targets without an IN operator.
String TkcFilterInListOperator::GetOwnExpression(const Variant& Value) {
  String f = FieldName(), text;
  for (const Variant& item : ListItems(Value)) {
    if (!text.empty()) text += " OR ";
    text += "(" + f + " = " + ItemText(item) + ")";
  }
  return text;
}

// The flag breaks a cycle: FormattedValue asks FormatArrayValue, which treats a scalar as a list
// of one and would call back here without end. The former state is restored on failure too,
// because the operator object lives on.
String TkcFilterInListOperator::ItemText(const Variant& Item) {
  // Items are formatted as plain values, never as lists of their own.
  bool saved = fFormattingItem;
  fFormattingItem = true;
  String text;
  try {
    text = FormattedValue(Item);
  } catch (...) {
    fFormattingItem = saved;
    throw;
  }
  fFormattingItem = saved;
  return text;
}

bool TkcFilterInListOperator::FormatArrayValue(const Variant& Value, String& Text) {
  // A scalar is a list of one, so the expression stays "F IN (v)" as it matches.
  if (fFormattingItem) return false;
  String items;
  // The values {1, 2} give "(1, 2)".
  for (const Variant& item : ListItems(Value)) items += (items.empty() ? "" : ", ") + ItemText(item);
  Text = "(" + items + ")";
  return true;
}

void TkcFilterInListOperator::AdjustDisplayValue(String& Text) {
  const Variant& value = CriteriaItem()->Value();
  // The number of values is passed along so that a joined text with escaped semicolons is
  // recognised and split at the right places.
  const std::vector<String> texts = SplitDisplayTexts(Text, value.IsArray() ? value.ArrayCount() : 1);
  String items;
  for (std::size_t i = 0; i < texts.size(); ++i) items += (i > 0 ? ", " : "") + texts[i];
  Text = "(" + items + ")";
}

String TkcFilterNotInListOperator::GetDisplayWord() { return TranslateDisplayText("not in"); }
String TkcFilterNotInListOperator::GetOwnExpression(const Variant& Value) {
  return "NOT (" + inherited::GetOwnExpression(Value) + ")";
}

// Null and NotNull.

bool TkcFilterNullOperator::Matches(const Variant& R, const Variant& /*C*/) { return CriteriaItem()->ValueIsNull(R); }
String TkcFilterNullOperator::GetDisplayWord() { return TranslateDisplayText("is blank"); }
void TkcFilterNullOperator::AdjustDisplayValue(String& Text) {
  // The words "is blank" say it all; the stored text would only repeat them.
  if (ShowsDescription()) Text.clear();
}
String TkcFilterNotNullOperator::GetDisplayWord() { return TranslateDisplayText("is not blank"); }

// Date ranges.

bool TkcFilterDateOperator::Matches(const Variant& R, const Variant& /*C*/) {
  // A null value lies in no date range and is turned away before it can take part in the
  // comparisons below.
  if (CriteriaItem()->ValueIsNull(R)) return false;
  // Compared by the variant type, so a text that is no date is a conversion error.
  return !(R < Variant::FromDate(fStart)) && R < Variant::FromDate(fEnd);
}

String TkcFilterDateOperator::GetOwnExpression(const Variant& /*Value*/) {
  // Spells out the half-open range that Matches tests: the start belongs to it, the end does not.
  String f = FieldName();
  return "(" + f + " >= " + FormattedValue(Variant::FromDate(fStart)) + ") AND (" + f + " < " +
         FormattedValue(Variant::FromDate(fEnd)) + ")";
}

namespace {

TDateTime FirstOfMonth(TDateTime Today, int MonthOffset) {
  int y, m, d;
  DecodeDate(Today, y, m, d);
  // Counts months from year 0, so that crossing a year needs no special case. January 2024 with
  // offset -1 gives 2024 * 12 + 0 - 1 = 24287, which is year 2023 and remainder 11, December.
  int months = y * 12 + (m - 1) + MonthOffset;
  return EncodeDate(months / 12, months % 12 + 1, 1);
}

TDateTime FirstOfYear(TDateTime Today, int YearOffset) {
  int y, m, d;
  DecodeDate(Today, y, m, d);
  return EncodeDate(y + YearOffset, 1, 1);
}

}  // namespace

// Defines Recalculate and GetDisplayWord for one range operator. The two range expressions may use
// T, today, and W, the start of the current week. The range is fixed when Recalculate runs, so
// "today" moves on only after PrepareOperators has been called again.
#define VT_DATE_OPERATOR_BODY(Name, Word, StartExpr, EndExpr) \
  void Name::Recalculate() {                                  \
    TDateTime T = Date();                                     \
    TDateTime W = WeekStartOf(T);                             \
    (void)W;                                                  \
    SetRange(StartExpr, EndExpr);                             \
  }                                                           \
  String Name::GetDisplayWord() { return TranslateDisplayText(Word); }

// The second bound is the first moment after the period, so "today" is T up to but not including T
// + 1 and times late in the day still belong to it.
VT_DATE_OPERATOR_BODY(TkcFilterYesterdayOperator, "is yesterday", T - 1, T)
VT_DATE_OPERATOR_BODY(TkcFilterTodayOperator, "is today", T, T + 1)
VT_DATE_OPERATOR_BODY(TkcFilterTomorrowOperator, "is tomorrow", T + 1, T + 2)
VT_DATE_OPERATOR_BODY(TkcFilterLastWeekOperator, "is last week", W - 7, W)
VT_DATE_OPERATOR_BODY(TkcFilterLastMonthOperator, "is last month", FirstOfMonth(T, -1), FirstOfMonth(T, 0))
VT_DATE_OPERATOR_BODY(TkcFilterLastYearOperator, "is last year", FirstOfYear(T, -1), FirstOfYear(T, 0))
VT_DATE_OPERATOR_BODY(TkcFilterThisWeekOperator, "is this week", W, W + 7)
VT_DATE_OPERATOR_BODY(TkcFilterThisMonthOperator, "is this month", FirstOfMonth(T, 0), FirstOfMonth(T, 1))
VT_DATE_OPERATOR_BODY(TkcFilterThisYearOperator, "is this year", FirstOfYear(T, 0), FirstOfYear(T, 1))
VT_DATE_OPERATOR_BODY(TkcFilterNextWeekOperator, "is next week", W + 7, W + 14)
VT_DATE_OPERATOR_BODY(TkcFilterNextMonthOperator, "is next month", FirstOfMonth(T, 1), FirstOfMonth(T, 2))
VT_DATE_OPERATOR_BODY(TkcFilterNextYearOperator, "is next year", FirstOfYear(T, 1), FirstOfYear(T, 2))
#undef VT_DATE_OPERATOR_BODY

TkcFilterOperatorClass FilterOperatorClassOfKind(TkcFilterOperatorKind AKind) {
  // Indexed by the operator kind, so the order has to follow the kind enumeration up to
  // kLastFilterOperatorKind. A new kind needs its class at the same position.
  static const TClass classes[] = {
      TkcFilterEqualOperator::StaticClass(),     TkcFilterNotEqualOperator::StaticClass(),
      TkcFilterLessOperator::StaticClass(),      TkcFilterLessEqualOperator::StaticClass(),
      TkcFilterGreaterOperator::StaticClass(),   TkcFilterGreaterEqualOperator::StaticClass(),
      TkcFilterLikeOperator::StaticClass(),      TkcFilterNotLikeOperator::StaticClass(),
      TkcFilterBetweenOperator::StaticClass(),   TkcFilterNotBetweenOperator::StaticClass(),
      TkcFilterInListOperator::StaticClass(),    TkcFilterNotInListOperator::StaticClass(),
      TkcFilterYesterdayOperator::StaticClass(), TkcFilterTodayOperator::StaticClass(),
      TkcFilterTomorrowOperator::StaticClass(),  TkcFilterLastWeekOperator::StaticClass(),
      TkcFilterLastMonthOperator::StaticClass(), TkcFilterLastYearOperator::StaticClass(),
      TkcFilterThisWeekOperator::StaticClass(),  TkcFilterThisMonthOperator::StaticClass(),
      TkcFilterThisYearOperator::StaticClass(),  TkcFilterNextWeekOperator::StaticClass(),
      TkcFilterNextMonthOperator::StaticClass(), TkcFilterNextYearOperator::StaticClass(),
      TkcFilterNullOperator::StaticClass(),      TkcFilterNotNullOperator::StaticClass(),
  };
  // Kinds past the last give no class; RecreateOperator turns that into an exception.
  if (AKind > kLastFilterOperatorKind) return nullptr;
  return classes[AKind];
}

// ---- Criteria items --------------------------------------------------------------------------

TkcCustomFilterCriteriaItem::~TkcCustomFilterCriteriaItem() {
  // A dying node takes itself out of its parent, so a group holds no pointer to a deleted child.
  // This also reports the change.
  if (fParent) fParent->Remove(this);
}

void TkcCustomFilterCriteriaItem::Changed() {
  // A node that is detached, or whose tree has no criteria, changes silently.
  if (TkcFilterCriteria* criteria = GetCriteria()) criteria->Changed();
}

TkcFilterCriteria* TkcCustomFilterCriteriaItem::GetCriteria() { return fParent ? fParent->GetCriteria() : nullptr; }

// The leading byte tells ReadNodes whether a group or a condition follows. Descendants have to
// write it first.
void TkcCustomFilterCriteriaItem::WriteToStream(TStream* Stream) { StreamWriteBoolean(Stream, IsItemList()); }

TkcFilterCriteriaItemList::~TkcFilterCriteriaItemList() { Clear(); }

TkcFilterCriteria* TkcFilterCriteriaItemList::GetCriteria() {
  // The root knows its criteria directly; groups below it ask upward through their parents.
  return fCriteria ? fCriteria : TkcCustomFilterCriteriaItem::GetCriteria();
}

void TkcFilterCriteriaItemList::WriteToStream(TStream* Stream) {
  TkcCustomFilterCriteriaItem::WriteToStream(Stream);
  // Kind, count, then the children in order. ReadNodes reads them in this sequence.
  StreamWriteByte(Stream, fBoolOperatorKind);
  StreamWriteInteger(Stream, GetCount());
  for (TkcCustomFilterCriteriaItem* item : fItems) item->WriteToStream(Stream);
}

// Unlinks without freeing: destructors call it for a node that is going away, and PruneGroup for a
// child that moves to another group. An unknown node changes nothing and reports nothing.
void TkcFilterCriteriaItemList::Remove(TkcCustomFilterCriteriaItem* Node) {
  auto it = std::find(fItems.begin(), fItems.end(), Node);
  if (it == fItems.end()) return;
  fItems.erase(it);
  Changed();
}

TkcFilterCriteriaItem* TkcFilterCriteriaItemList::AddItem(TObject* AItemLink, TkcFilterOperatorKind AOperatorKind,
                                                          const Variant& AValue, const String& ADisplayValue) {
  TkcFilterCriteria* criteria = GetCriteria();
  if (!criteria) throw EInvalidOperation("Filter group without criteria");
  // Goes through the criteria, so that the item class, the update bracket and the hand-over of
  // ownership are the same however a condition is added.
  return criteria->AddItem(this, AItemLink, AOperatorKind, AValue, ADisplayValue);
}

TkcFilterCriteriaItemList* TkcFilterCriteriaItemList::AddItemList(TkcFilterBoolOperatorKind AKind) {
  // The constructor only records the parent; the group becomes its child with the next line. The
  // returned pointer stays owned by this group.
  auto* group = new TkcFilterCriteriaItemList(this, AKind);
  fItems.push_back(group);
  Changed();
  return group;
}

void TkcFilterCriteriaItemList::Clear() {
  TkcFilterCriteria* criteria = GetCriteria();
  // The lock merges the notifications of the single deletions into one at the end.
  if (criteria) criteria->BeginUpdate();
  try {
    while (!fItems.empty()) delete fItems.back();  // each takes itself out
  } catch (...) {
    if (criteria) criteria->EndUpdate();
    throw;
  }
  if (criteria) criteria->EndUpdate();
}

TkcCustomFilterCriteriaItem* TkcFilterCriteriaItemList::GetItem(int Index) const {
  // Out of range gives null here, unlike the list classes, which raise an error.
  if (Index < 0 || Index >= GetCount()) return nullptr;
  return fItems[static_cast<std::size_t>(Index)];
}

void TkcFilterCriteriaItemList::SetBoolOperatorKind(TkcFilterBoolOperatorKind Value) {
  if (Value == fBoolOperatorKind) return;
  fBoolOperatorKind = Value;
  Changed();
}

TkcFilterCriteriaItem::TkcFilterCriteriaItem(TkcFilterCriteriaItemList* AParent, TObject* AItemLink,
                                             TkcFilterOperatorKind AOperatorKind, Variant AValue, String ADisplayValue)
    : TkcCustomFilterCriteriaItem(AParent),
      fDisplayValue(std::move(ADisplayValue)),
      fItemLink(AItemLink),
      fOperatorKind(AOperatorKind),
      fValue(std::move(AValue)) {}

TkcFilterCriteriaItem::~TkcFilterCriteriaItem() { delete fOperator; }

void TkcFilterCriteriaItem::AfterConstruction() {
  // Runs after the constructor, because choosing the operator class involves the criteria and the
  // finished object. AddItem calls it before the condition joins its group.
  RecreateOperator();
  if (fOperator && fOperator->InheritsFrom(TkcFilterNullOperator::StaticClass()) && fDisplayValue.empty())
    fDisplayValue = TranslateDisplayText("blank");
}

void TkcFilterCriteriaItem::WriteToStream(TStream* Stream) {
  TkcCustomFilterCriteriaItem::WriteToStream(Stream);
  // The kind as it was set is stored, not the operator class in use: an "equals Null" condition
  // stays foEqual in the stream and gets its null test again on loading.
  StreamWriteByte(Stream, fOperatorKind);
  StreamWriteString(Stream, fDisplayValue);
  TkcFilterCriteria* criteria = GetCriteria();
  // Links are pointers and cannot be stored, so the criteria translates them to an id and back.
  StreamWriteInteger(Stream, criteria ? criteria->GetIDByItemLink(fItemLink) : -1);
  StreamWriteVariant(Stream, fValue);
}

String TkcFilterCriteriaItem::GetDisplayValue() {
  // Adjusts a copy. The stored text keeps its separators and wildcards for streaming and for the
  // next adjustment.
  String text = fDisplayValue;
  if (fOperator) fOperator->AdjustDisplayValue(text);
  return text;
}

String TkcFilterCriteriaItem::GetValueText(bool IsDisplay) {
  if (IsDisplay) return GetDisplayValue();
  String text;
  if (fOperator) fOperator->FormatValue(fValue, text);
  return text;
}

TkcFilterOperatorClass TkcFilterCriteriaItem::GetFilterOperatorClass() {
  // Comparing with Null is a test for blank, whatever the operator: foEqual and foLike become the
  // null test, foNotEqual and foNotLike its opposite. ValueIsNull decides, so with fcoSoftNull an
  // empty string has the same effect.
  switch (fOperatorKind) {
    case foEqual:
    case foLike:
      if (ValueIsNull(fValue)) return TkcFilterNullOperator::StaticClass();
      break;
    case foNotEqual:
    case foNotLike:
      if (ValueIsNull(fValue)) return TkcFilterNotNullOperator::StaticClass();
      break;
    default: break;
  }
  return FilterOperatorClassOfKind(fOperatorKind);
}

void TkcFilterCriteriaItem::RecreateOperator() {
  delete fOperator;
  // Reset at once, because the lines below can throw and the destructor would otherwise delete the
  // old operator again.
  fOperator = nullptr;
  TkcFilterOperatorClass cls = GetFilterOperatorClass();
  if (!cls) throw EInvalidOperation("Unknown filter operator kind " + IntToStr(fOperatorKind));
  fOperator = cls.Create(this);
  // Moves the generation on, which makes the prepared value and pattern of the former operator
  // stale.
  Changed();
}

void TkcFilterCriteriaItem::SetValue(const Variant& AValue) {
  fValue = AValue;
  // The operator depends on the value: changing an "equals 5" condition to Null needs the
  // null-test class.
  RecreateOperator();
}

const Variant& TkcFilterCriteriaItem::GetDataValueRef(int ARecordIndex, Variant& Buffer) {
  // The reference points into Buffer and holds until something else is read into it.
  return Buffer = GetDataValue(ARecordIndex);
}

bool TkcFilterCriteriaItem::ValueIsNull(const Variant& V) {
  TkcFilterCriteria* criteria = GetCriteria();
  return criteria ? criteria->ValueIsNull(V) : V.IsNull();
}

// ---- Criteria --------------------------------------------------------------------------------

TkcFilterCriteria::TkcFilterCriteria() : fRoot(new TkcFilterCriteriaItemList(nullptr, fboAnd)) {
  // The link that GetCriteria finds from any depth. The root itself lives as long as the criteria
  // and is not replaced when the tree is cleared or read.
  fRoot->fCriteria = this;
}

TkcFilterCriteria::~TkcFilterCriteria() {
  // Held for good, so that freeing the tree reports nothing to a half-destroyed owner.
  ++fLockCount;
  delete fRoot;
}

void TkcFilterCriteria::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkcFilterCriteria*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  InUpdate(*this, [&] {
    SetDateTimeFormat(source->fDateTimeFormat);
    fMaxValueListCount = source->fMaxValueListCount;
    // Set before the items are copied, because the null option takes part in choosing the operator
    // class of each new condition.
    SetOptions(source->fOptions);
    SetPercentWildcard(source->fPercentWildcard);
    fTranslateBetween = source->fTranslateBetween;
    fTranslateLike = source->fTranslateLike;
    fTranslateIn = source->fTranslateIn;
    fSupportedLike = source->fSupportedLike;
    SetUnderscoreWildcard(source->fUnderscoreWildcard);
    AssignItems(source);
    // The lock is still held, so the one notification at the end of the update goes to the handler
    // taken over here.
    AssignEvents(source);
  });
}

void TkcFilterCriteria::CheckChanges() {
  if (!fChanged || fLockCount != 0) return;
  // Reset before the handler runs: a change made inside it sets the flag again and gets its own
  // notification. Resetting it afterwards would lose that change.
  fChanged = false;
  // Comes before DoChanged, so the handler already works with up-to-date date ranges.
  PrepareOperators();
  DoChanged();
}

String TkcFilterCriteria::BooleanValueText(const Variant& Value) { return VarToStr(Value); }

String TkcFilterCriteria::DateValueText(const Variant& Value) {
  // Without a format of its own the date uses the locale's text, with the year widened where two
  // digits would be ambiguous.
  if (fDateTimeFormat.empty()) return WithReadableYear(VarToStr(Value), Value.AsDateTime());
  return FormatDateTime(fDateTimeFormat, Value.AsDateTime());
}

// Puts parentheses around each child and joins the children with the group's word: "(A = 1) AND (B
// = 2)". A negated kind wraps the result once more as "NOT ((A = 1) AND (B = 2))". The recursion
// handles nested groups.
String TkcFilterCriteria::GroupText(TkcFilterCriteriaItemList* AGroup, bool IsDisplay) {
  TkcFilterBoolOperatorKind kind = AGroup->BoolOperatorKind();
  bool isAnd = kind == fboAnd || kind == fboNotAnd;
  String word = IsDisplay ? TranslateDisplayText(isAnd ? "and" : "or") : String(isAnd ? "AND" : "OR");
  String text;
  for (int i = 0, n = AGroup->GetCount(); i < n; ++i) {
    TkcCustomFilterCriteriaItem* child = AGroup->GetItem(i);
    if (i > 0) text += " " + word + " ";
    if (child->IsItemList())
      text += "(" + GroupText(static_cast<TkcFilterCriteriaItemList*>(child), IsDisplay) + ")";
    else
      text += "(" + GetItemText(static_cast<TkcFilterCriteriaItem*>(child), IsDisplay) + ")";
  }
  if (kind == fboNotAnd || kind == fboNotOr)
    text = (IsDisplay ? TranslateDisplayText("not") : String("NOT")) + " (" + text + ")";
  return text;
}

String TkcFilterCriteria::BuildFilterText(bool IsDisplay) { return GroupText(fRoot, IsDisplay); }

TkcFilterCriteriaItemClass TkcFilterCriteria::GetItemClass() { return TkcFilterCriteriaItem::StaticClass(); }

String TkcFilterCriteria::GetItemText(TkcFilterCriteriaItem* AItem, bool IsDisplay) {
  // Own expressions replace field, operator and value together, and only in the filter expression;
  // display text is assembled from the parts below.
  if (!IsDisplay && AItem->Operator()->HasOwnExpression()) return AItem->Operator()->GetOwnExpression(AItem->Value());
  String text = GetItemFieldText(AItem, IsDisplay) + " " + GetItemOperatorText(AItem, IsDisplay);
  String value = GetItemValueText(AItem, IsDisplay);
  // An empty value adds no trailing space, as with a null test whose description says everything.
  if (!value.empty()) text += " " + value;
  return text;
}

String TkcFilterCriteria::GetItemFieldText(TkcFilterCriteriaItem* AItem, bool IsDisplay) {
  return IsDisplay ? AItem->GetFieldCaption() : AItem->GetFieldName();
}

String TkcFilterCriteria::GetItemOperatorText(TkcFilterCriteriaItem* AItem, bool IsDisplay) {
  TkcFilterOperator* op = AItem->Operator();
  // Display text uses the descriptive word if the operator insists or the option is set; in other
  // cases both texts share the expression word.
  if (IsDisplay && (op->AlwaysShowsWord() || fOptions.Contains(fcoShowOperatorDescription)))
    return op->GetDisplayWord();
  return op->GetExpressionWord();
}

String TkcFilterCriteria::GetItemValueText(TkcFilterCriteriaItem* AItem, bool IsDisplay) {
  return AItem->GetValueText(IsDisplay);
}

TkcFilterValueListClass TkcFilterCriteria::GetValueListClass() { return TkcFilterValueList::StaticClass(); }

void TkcFilterCriteria::PrepareOperators() {
  ForEachCondition([](TkcFilterCriteriaItem* AItem) {
    AItem->Operator()->Recalculate();
    // False keeps the walk going, so all conditions are recalculated.
    return false;
  });
}

// Brings a value into the form used for comparing: strings go to upper case when the filter
// ignores case, the rest is copied. Condition and record values both pass through here, otherwise
// "abc" would never equal "ABC".
void TkcFilterCriteria::PrepareValue(const Variant& Value, Variant& Result) {
  TVarType kind = Value.VarType() & varTypeMask;
  if (Value.IsArray()) {
    std::vector<Variant> items;
    items.reserve(static_cast<std::size_t>(Value.ArrayCount()));
    for (int i = 0, n = Value.ArrayCount(); i < n; ++i) {
      Variant prepared;
      // Items are prepared one by one, so the members of an IN list or the ends of a range are
      // folded too.
      PrepareValue(Value.GetItem(i), prepared);
      items.push_back(std::move(prepared));
    }
    Result = Variant::MakeArray(std::move(items));
  } else if (Value.IsStr() && fOptions.Contains(fcoCaseInsensitive)) {
    Result =
        kind == varOleStr ? Variant(WideUpperCase(Value.AsWideString())) : Variant(AnsiUpperCase(Value.AsString()));
  } else {
    Result = Value;
  }
}

void TkcFilterCriteria::DoChanged() {
  if (OnChanged) OnChanged(this);
}

void TkcFilterCriteria::AssignEvents(TPersistent* Source) {
  if (auto* source = dynamic_cast<TkcFilterCriteria*>(Source)) OnChanged = source->OnChanged;
}

void TkcFilterCriteria::AssignItems(TkcFilterCriteria* Source) {
  TMemoryStream mine, theirs;
  WriteData(&mine);
  Source->WriteData(&theirs);
  // Both trees are compared by their streamed form. If the bytes agree nothing is rebuilt, so
  // existing conditions keep their identity and no change is reported. The sizes are compared
  // first, as the byte comparison relies on equal lengths.
  if (mine.Size() == theirs.Size() &&
      std::equal(static_cast<const char*>(mine.Memory()), static_cast<const char*>(mine.Memory()) + mine.Size(),
                 static_cast<const char*>(theirs.Memory())))
    return;
  InUpdate(*this, [&] {
    Clear();
    // Writing has left the position at the end, so it must go back before reading.
    theirs.SetPosition(0);
    ReadData(&theirs);
  });
}

TkcFilterCriteriaItem* TkcFilterCriteria::AddItem(TkcFilterCriteriaItemList* AParent, TObject* AItemLink,
                                                  TkcFilterOperatorKind AOperatorKind, const Variant& AValue,
                                                  const String& ADisplayValue) {
  TkcFilterCriteriaItem* item = nullptr;
  // Creating the operator already reports a change while the condition is not yet in its group.
  // The lock holds the notification back until it is.
  InUpdate(*this, [&] {
    TkcFilterCriteriaItemList* parent = AParent ? AParent : fRoot;
    // Owned by the smart pointer until the group has it. If the operator kind is unknown,
    // AfterConstruction throws, the condition is freed, and its destructor finds nothing to
    // unlink.
    std::unique_ptr<TkcFilterCriteriaItem> created(
        GetItemClass().Create(parent, AItemLink, AOperatorKind, Variant(AValue), String(ADisplayValue)));
    created->AfterConstruction();
    parent->fItems.push_back(created.get());
    item = created.release();
  });
  return item;
}

void TkcFilterCriteria::Changed() {
  // Raised at once, even during an update, so a record evaluated before EndUpdate does not use
  // values prepared for the former state.
  ++fChangeGeneration;
  fChanged = true;
  CheckChanges();
}

TkcFilterCriteriaItem* TkcFilterCriteria::ForEachCondition(const std::function<bool(TkcFilterCriteriaItem*)>& AVisit) {
  // Depth first in child order, with an explicit stack so that deep trees need no call stack.
  std::vector<std::pair<TkcFilterCriteriaItemList*, int>> stack{{fRoot, 0}};
  while (!stack.empty()) {
    // The references point into the stack's storage. The index is advanced before a child group is
    // pushed, because the push may move that storage.
    auto& [group, index] = stack.back();
    if (index >= group->GetCount()) {
      stack.pop_back();
      continue;
    }
    TkcCustomFilterCriteriaItem* child = group->GetItem(index++);
    if (child->IsItemList()) {
      stack.emplace_back(static_cast<TkcFilterCriteriaItemList*>(child), 0);
    } else {
      auto* item = static_cast<TkcFilterCriteriaItem*>(child);
      // A visitor that returns true ends the walk and its condition becomes the result. It must
      // not add or remove nodes, since the stack holds groups and positions.
      if (AVisit(item)) return item;
    }
  }
  return nullptr;
}

TkcFilterCriteriaItem* TkcFilterCriteria::FindItemByItemLink(TObject* AItemLink) {
  // Gives the first such condition in tree order, or null.
  return ForEachCondition([AItemLink](TkcFilterCriteriaItem* AItem) { return AItem->ItemLink() == AItemLink; });
}

// Resets the options, wildcards and LIKE, BETWEEN and IN settings. The conditions, the date format
// and the value list limit are left alone.
void TkcFilterCriteria::RestoreDefaults() {
  BeginUpdate();
  SetOptions({});
  SetPercentWildcard(U'%');
  fSupportedLike = true;
  fTranslateBetween = fTranslateLike = fTranslateIn = false;
  SetUnderscoreWildcard(U'_');
  EndUpdate();
}

bool TkcFilterCriteria::ValueIsNull(const Variant& Value) {
  // With fcoSoftNull the empty string counts as null as well, which affects the operator choice,
  // fcoIgnoreNull and the blank tests alike.
  return fOptions.Contains(fcoSoftNull) ? IsSoftNullVariant(Value) : Value.IsNull();
}

void TkcFilterCriteria::WriteData(TStream* Stream) {
  // No count can be negative, so -1 announces that the root's kind byte follows. ReadData also
  // accepts a stream that begins with the count itself.
  StreamWriteInteger(Stream, -1);
  StreamWriteByte(Stream, fRoot->BoolOperatorKind());
  StreamWriteInteger(Stream, fRoot->GetCount());
  for (int i = 0; i < fRoot->GetCount(); ++i) fRoot->GetItem(i)->WriteToStream(Stream);
}

namespace {
[[noreturn]] void FilterReadError() { throw EReadError("Stream read error"); }

TkcFilterBoolOperatorKind ReadBoolKind(TStream* Stream) {
  std::uint8_t kind = StreamReadByte(Stream);
  // Checked before the cast, because evaluation has rules for these four kinds and no others.
  if (kind > fboNotOr) FilterReadError();
  return static_cast<TkcFilterBoolOperatorKind>(kind);
}

std::int32_t ReadCount(TStream* Stream) {
  std::int32_t count = StreamReadInteger(Stream);
  // Every node takes at least one byte.
  if (count < 0 || count > Stream->Remaining()) FilterReadError();
  return count;
}
}  // namespace

void TkcFilterCriteria::ReadNodes(TStream* Stream, TkcFilterCriteriaItemList* AGroup, std::int32_t ACount, int ADepth) {
  for (std::int32_t i = 0; i < ACount; ++i) {
    TkcCustomFilterCriteriaItem* node;
    if (StreamReadByte(Stream) != 0) {
      // Limits the recursion for nested groups; the root's own children are read at depth 1.
      if (ADepth >= kMaxStreamDepth) FilterReadError();
      auto* group = AGroup->AddItemList(ReadBoolKind(Stream));
      ReadNodes(Stream, group, ReadCount(Stream), ADepth + 1);
      node = group;
    } else {
      // The fields are read into variables one after another in the order WriteToStream wrote
      // them. Reading them inside the call below would leave the order to the compiler, as C++
      // does not fix the order of arguments.
      std::uint8_t kind = StreamReadByte(Stream);
      if (kind > kLastFilterOperatorKind) FilterReadError();
      String displayValue = StreamReadString(Stream);
      std::int32_t id = StreamReadInteger(Stream);
      Variant value = StreamReadVariant(Stream);
      node = AddItem(AGroup, GetItemLinkByID(id), static_cast<TkcFilterOperatorKind>(kind), value, displayValue);
    }
    // Called when the node is in the tree and its children have been read, so extra data has to
    // follow them in the stream.
    node->ReadExtraData(Stream);
  }
}

void TkcFilterCriteria::ReadData(TStream* Stream) {
  InUpdate(*this, [&] {
    // The former tree is gone before the first byte is read. If reading fails, the nodes read up
    // to then remain, and the update still ends with its notification.
    Clear();
    std::int32_t count = StreamReadInteger(Stream);
    if (count == -1) {
      fRoot->SetBoolOperatorKind(ReadBoolKind(Stream));
      count = ReadCount(Stream);
    } else if (count < 0 || count > Stream->Remaining()) {
      FilterReadError();
    }
    ReadNodes(Stream, fRoot, count, 1);
  });
}

void TkcFilterCriteria::EndUpdate() {
  --fLockCount;
  // While an outer update is still open the count is not zero and nothing is reported yet.
  CheckChanges();
}

void TkcFilterCriteria::Clear() {
  InUpdate(*this, [&] {
    // Clearing an empty AND tree marks no change, as neither step finds anything to do.
    fRoot->Clear();
    fRoot->SetBoolOperatorKind(fboAnd);
  });
}

void TkcFilterCriteria::SetDateTimeFormat(const String& Value) {
  if (Value == fDateTimeFormat) return;
  fDateTimeFormat = Value;
  Changed();
}

void TkcFilterCriteria::SetOptions(TkcFilterCriteriaOptions Value) {
  if (Value == fOptions) return;
  fOptions = Value;
  // The options take part in preparing values and testing for null, so conditions prepared under
  // the old ones must be prepared again. The new generation brings that about.
  Changed();
}

void TkcFilterCriteria::SetPercentWildcard(char32_t Value) {
  if (Value == fPercentWildcard) return;
  fPercentWildcard = Value;
  // Prepared patterns have the wildcard built in and are rebuilt in the next generation.
  Changed();
}

void TkcFilterCriteria::SetUnderscoreWildcard(char32_t Value) {
  if (Value == fUnderscoreWildcard) return;
  fUnderscoreWildcard = Value;
  Changed();
}

void TkcFilterCriteria::PruneGroup(TkcFilterCriteriaItemList* AGroup) {
  // The root stays, however few children it has.
  if (AGroup == fRoot) return;
  if (AGroup->GetCount() == 0) {
    // An emptied group goes, and so do the groups it leaves empty above it.
    while (AGroup != fRoot && AGroup->GetCount() == 0) {
      // Read before the deletion, which frees the group and takes it out of this parent's list.
      TkcFilterCriteriaItemList* parent = AGroup->Parent();
      delete AGroup;
      AGroup = parent;
    }
    return;
  }
  // Only AND and OR groups of one child are dissolved: a NOT group keeps its negation.
  if (AGroup->GetCount() != 1 || (AGroup->BoolOperatorKind() != fboAnd && AGroup->BoolOperatorKind() != fboOr)) return;
  TkcFilterCriteriaItemList* parent = AGroup->Parent();
  TkcCustomFilterCriteriaItem* child = AGroup->GetItem(0);
  // Detached first, because deleting the group deletes the children it still has. The child is
  // then appended to the parent, so it may come after conditions it stood before.
  AGroup->Remove(child);
  parent->fItems.push_back(child);
  // The child has to know its new parent before the old group goes; its destructor and GetCriteria
  // follow this pointer.
  child->fParent = parent;
  parent->Changed();
  delete AGroup;
}

void TkcFilterCriteria::RemoveItemByItemLink(TObject* AItemLink) {
  BeginUpdate();
  bool removed = false;
  try {
    // Searches from the start after each removal, since pruning may delete groups that a walk in
    // progress would still point to.
    while (TkcFilterCriteriaItem* item = FindItemByItemLink(AItemLink)) {
      RemoveCondition(item);
      removed = true;
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  // Only a removal ends through EndUpdate, which checks for changes and notifies.
  if (removed)
    EndUpdate();
  else
    CancelUpdate();
}

void TkcFilterCriteria::RemoveCondition(TkcFilterCriteriaItem* AItem) {
  // The group is fetched while the condition still exists. Deleting it shortens the group's list,
  // so PruneGroup sees the remaining count.
  TkcFilterCriteriaItemList* group = AItem->Parent();
  delete AItem;
  PruneGroup(group);
}

bool TkcFilterCriteria::EvaluateRecord(int ARecordIndex) {
  // The usual filter, one condition at the root, needs no group walk.
  const std::vector<TkcCustomFilterCriteriaItem*>& children = fRoot->fItems;
  if (children.size() == 1 && !children[0]->fIsGroup) {
    auto* item = static_cast<TkcFilterCriteriaItem*>(children[0]);
    const TkcFilterBoolOperatorKind kind = fRoot->BoolOperatorKind();
    // In a group of one condition the negated kinds simply reverse the result. Comparing the
    // outcome with this flag by != does the reversal.
    const bool inverted = !(kind == fboAnd || kind == fboOr);
    // A prepared LIKE over a text value goes straight to the matcher: a filter pass runs this
    // once per record, and each step less lets the reads of the next records overlap.
    if (item->fRecordTest == TkcFilterCriteriaItem::rtLike && !item->fRecordIgnoresNull &&
        item->fPreparedGeneration == fChangeGeneration) {
      const std::string* text = nullptr;
      try {
        text = item->GetDataValueRef(ARecordIndex, item->fDataValue).StringPtr();
      } catch (const EVariantTypeCastError&) {
        // A failed conversion counts as no match, false, and false != inverted is inverted.
        if (fOptions.Contains(fcoSoftCompare)) return inverted;
        throw;
      }
      // Two reversals cancel out: a NOT LIKE condition in a negated group accepts what the pattern
      // matches. A value without text falls through to the general evaluation.
      if (text) return (item->fRecordPattern.Matches(*text) != item->fRecordNegated) != inverted;
    }
    return EvaluateItem(item, ARecordIndex) != inverted;
  }
  return EvaluateGroup(fRoot, ARecordIndex);
}

// If the whole filter is one integer comparison, hands out its kind and constant so the caller can
// test numbers itself. The outcome has to be reversed when AInverted is set. For any other filter
// the result is null and the arguments are not touched.
TkcFilterCriteriaItem* TkcFilterCriteria::PreparedIntegerCompare(TkcFilterOperatorKind& AKind,
                                                                  std::int64_t& AConstant, bool& AInverted) {
  const std::vector<TkcCustomFilterCriteriaItem*>& children = fRoot->fItems;
  if (children.size() != 1 || children[0]->fIsGroup) return nullptr;
  auto* item = static_cast<TkcFilterCriteriaItem*>(children[0]);
  // Prepares on demand, as no record need have been evaluated since the last change.
  if (item->fPreparedGeneration != fChangeGeneration) PrepareItem(item);
  if (item->fRecordTest != TkcFilterCriteriaItem::rtCompare) return nullptr;
  const TkcFilterBoolOperatorKind kind = fRoot->BoolOperatorKind();
  AInverted = !(kind == fboAnd || kind == fboOr);
  AKind = item->fRecordCompare;
  AConstant = item->fRecordConstant;
  return item;
}

// The LIKE counterpart: a text passes when (matches != ANegated) != AInverted. Filters that ignore
// nulls are refused, because the pattern alone cannot tell which values are null.
TkcFilterCriteriaItem* TkcFilterCriteria::PreparedLike(const TkcLikePattern*& APattern, bool& ANegated,
                                                        bool& AInverted) {
  const std::vector<TkcCustomFilterCriteriaItem*>& children = fRoot->fItems;
  if (children.size() != 1 || children[0]->fIsGroup) return nullptr;
  auto* item = static_cast<TkcFilterCriteriaItem*>(children[0]);
  if (item->fPreparedGeneration != fChangeGeneration) PrepareItem(item);
  if (item->fRecordTest != TkcFilterCriteriaItem::rtLike || item->fRecordIgnoresNull) return nullptr;
  const TkcFilterBoolOperatorKind kind = fRoot->BoolOperatorKind();
  AInverted = !(kind == fboAnd || kind == fboOr);
  ANegated = item->fRecordNegated;
  // Points into the condition, so it is good only until the condition is prepared again or
  // deleted.
  APattern = &item->fRecordPattern;
  return item;
}

bool TkcFilterCriteria::EvaluateGroup(TkcFilterCriteriaItemList* AGroup, int ARecordIndex) {
  TkcFilterBoolOperatorKind kind = AGroup->BoolOperatorKind();
  // The result of a group without children, whatever its kind.
  bool result = true;
  const std::vector<TkcCustomFilterCriteriaItem*>& children = AGroup->fItems;
  for (std::size_t i = 0, n = children.size(); i < n; ++i) {
    TkcCustomFilterCriteriaItem* child = children[i];
    // Each child is evaluated even when the result is already settled, so a conversion error in a
    // later child surfaces regardless of the earlier ones.
    bool x = child->fIsGroup ? EvaluateGroup(static_cast<TkcFilterCriteriaItemList*>(child), ARecordIndex)
                             : EvaluateItem(static_cast<TkcFilterCriteriaItem*>(child), ARecordIndex);
    if (i == 0) {
      // The first child sets the starting value, already negated for the two NOT kinds.
      result = kind == fboAnd || kind == fboOr ? x : !x;
      continue;
    }
    switch (kind) {
      case fboAnd: result = result && x; break;
      case fboOr: result = result || x; break;
      // NOT (a AND b) is computed as NOT a OR NOT b. With a true and b false the start is false,
      // then false or true gives true. The case below is the counterpart for OR.
      case fboNotAnd: result = result || !x; break;
      case fboNotOr: result = result && !x; break;
    }
  }
  return result;
}

void TkcFilterCriteria::PrepareItem(TkcFilterCriteriaItem* AItem) {
  AItem->fPreparedGeneration = 0;  // no generation while the value is being replaced
  // The general path holds until one of the quick tests below proves to apply.
  AItem->fRecordTest = TkcFilterCriteriaItem::rtGeneral;
  PrepareValue(AItem->Value(), AItem->fPreparedValue);
  const Variant& c = AItem->fPreparedValue;
  // Only the operators' own classes: a descendant may match otherwise.
  const TClass cls = AItem->Operator()->ClassType();
  AItem->fRecordIgnoresNull = fOptions.Contains(fcoIgnoreNull);
  // The quick LIKE needs a text as its pattern; a number as pattern is left to the operator.
  if ((cls == TkcFilterLikeOperator::StaticClass() || cls == TkcFilterNotLikeOperator::StaticClass()) && c.IsStr()) {
    AItem->fRecordPattern.Prepare(VarToStr(c), fPercentWildcard, fUnderscoreWildcard, 0,
                                  fOptions.Contains(fcoCaseInsensitive));
    AItem->fRecordNegated = cls == TkcFilterNotLikeOperator::StaticClass();
    AItem->fRecordTest = TkcFilterCriteriaItem::rtLike;
  } else if (IsInt64Kind(c.VarType())) {
    // The classes whose result is a plain comparison of two integers. The operator's class is
    // looked up, not the condition's kind, because a null value may have replaced it by a null
    // test.
    static const std::pair<TClass, TkcFilterOperatorKind> kCompares[] = {
        {TkcFilterEqualOperator::StaticClass(), foEqual},
        {TkcFilterNotEqualOperator::StaticClass(), foNotEqual},
        {TkcFilterLessOperator::StaticClass(), foLess},
        {TkcFilterLessEqualOperator::StaticClass(), foLessEqual},
        {TkcFilterGreaterOperator::StaticClass(), foGreater},
        {TkcFilterGreaterEqualOperator::StaticClass(), foGreaterEqual}};
    for (const auto& [compareClass, kind] : kCompares) {
      if (cls != compareClass) continue;
      AItem->fRecordConstant = c.AsInt64();
      AItem->fRecordCompare = kind;
      AItem->fRecordTest = TkcFilterCriteriaItem::rtCompare;
    }
  }
  // Set last: if anything above throws, the generation stays 0 and the condition is prepared again
  // next time.
  AItem->fPreparedGeneration = fChangeGeneration;
}

// Returns true when the quick test applied and AResult holds the outcome. False means that the
// value is of another type and the operator has to decide; AResult is then not set.
inline bool TkcFilterCriteria::TestPrepared(TkcFilterCriteriaItem* AItem, const Variant& AValue, bool& AResult) {
  switch (AItem->fRecordTest) {
    case TkcFilterCriteriaItem::rtLike:
      // Case is folded while matching: the same characters PrepareValue would make.
      if (const std::string* text = AValue.StringPtr()) {
        // An ignored null is false before the negation comes into play, so NOT LIKE does not
        // accept it either.
        AResult = !(AItem->fRecordIgnoresNull && ValueIsNull(AValue)) &&
                  AItem->fRecordPattern.Matches(*text) != AItem->fRecordNegated;
        return true;
      }
      return false;
    case TkcFilterCriteriaItem::rtCompare:
      // Both sides must be integers. A value of 2.5 against the constant 2 goes to the operator,
      // since converting it would change the result.
      if (IsInt64Kind(AValue.VarType())) {
        if (AItem->fRecordIgnoresNull && ValueIsNull(AValue)) {
          AResult = false;
          return true;
        }
        const std::int64_t v = AValue.AsInt64(), c = AItem->fRecordConstant;
        switch (AItem->fRecordCompare) {
          case foEqual: AResult = v == c; break;
          case foNotEqual: AResult = v != c; break;
          case foLess: AResult = v < c; break;
          case foLessEqual: AResult = v <= c; break;
          case foGreater: AResult = v > c; break;
          // What remains is foGreaterEqual; PrepareItem stores no kind beyond the six.
          default: AResult = v >= c; break;
        }
        return true;
      }
      return false;
    default: return false;
  }
}

bool TkcFilterCriteria::EvaluateItem(TkcFilterCriteriaItem* AItem, int ARecordIndex) {
  try {
    const Variant& value = AItem->GetDataValueRef(ARecordIndex, AItem->fDataValue);
    bool result;
    // A condition not yet prepared in this generation is handled by EvaluateItemValue, which
    // prepares it first.
    if (AItem->fPreparedGeneration == fChangeGeneration && TestPrepared(AItem, value, result)) return result;
    return EvaluateItemValue(AItem, value);
  } catch (const EVariantTypeCastError&) {
    // False is the condition's own result; a negated group around it still turns it into true.
    if (fOptions.Contains(fcoSoftCompare)) return false;
    throw;
  }
}

bool TkcFilterCriteria::EvaluateItemValue(TkcFilterCriteriaItem* AItem, const Variant& AValue) {
  if (AItem->fPreparedGeneration != fChangeGeneration) {
    PrepareItem(AItem);
    bool result;
    // Tried here only right after preparing; for a condition that was current, EvaluateItem has
    // already made the attempt.
    if (TestPrepared(AItem, AValue, result)) return result;
  }
  // The record's value is passed unprepared, as MatchesDataValue prepares it itself.
  return AItem->Operator()->MatchesDataValue(AValue, AItem->fPreparedValue);
}

// ---- Filter value list -----------------------------------------------------------------------

TkcFilterValueList::TSortKey TkcFilterValueList::SortKeyOf(const Variant& Value, const String& DisplayText) const {
  TSortKey key;
  if (fSortByDisplayText)
    key.Text = fCriteria->Options().Contains(fcoCaseInsensitive) ? AnsiUpperCase(DisplayText) : DisplayText;
  else
    fCriteria->PrepareValue(Value, key.Value);
  return key;
}

int TkcFilterValueList::CompareSortKeys(const TSortKey& A, const TSortKey& B) const {
  return fSortByDisplayText ? AnsiCompareStr(A.Text, B.Text) : CompareVariants(A.Value, B.Value);
}

int TkcFilterValueList::Compare(int Index, const Variant& Value, const String& DisplayText) {
  // A copy, since a packed entry does not exist as an object and is made on request.
  const TkcFilterValueItem item = GetItem(Index);
  return CompareSortKeys(SortKeyOf(item.Value, item.DisplayText), SortKeyOf(Value, DisplayText));
}

namespace {

// Stable bottom-up merge sort of indices. Variant orderings are not strict weak orders (an
// uncomparable pair is "smaller" both ways), so no standard sort may be given one; this one only
// ever reads inside its ranges.
template <class TLess>
void StableSortIndices(std::vector<std::size_t>& Indices, TLess Less) {
  std::vector<std::size_t> buffer(Indices.size());
  // Merges runs of 1, 2, 4 and so on: five indices take three passes. The clamped bounds let a
  // last run without a partner be copied as it is.
  for (std::size_t width = 1; width < Indices.size(); width *= 2) {
    for (std::size_t low = 0; low < Indices.size(); low += 2 * width) {
      std::size_t mid = std::min(low + width, Indices.size());
      std::size_t high = std::min(low + 2 * width, Indices.size());
      std::size_t i = low, j = mid, k = low;
      while (i < mid && j < high) buffer[k++] = Less(Indices[j], Indices[i]) ? Indices[j++] : Indices[i++];
      while (i < mid) buffer[k++] = Indices[i++];
      while (j < high) buffer[k++] = Indices[j++];
    }
    // After each pass the merged order is back in Indices, and the old content becomes the buffer
    // of the next pass.
    Indices.swap(buffer);
  }
}

}  // namespace

// Has the effect of adding the values one by one, but sorts them once and merges them, where
// single insertions would shift the tail each time.
void TkcFilterValueList::AddValues(const std::vector<TkcFilterValueItem>& AValues) {
  // The code below reads fItems by list index, which is correct only when nothing is packed.
  Unpack();
  const int maxCount = fCriteria->MaxValueListCount();
  // The limit counts all entries, including the recently used and special ones; 0 means no limit.
  if (AValues.empty() || (maxCount != 0 && GetCount() >= maxCount)) return;
  const std::size_t room = maxCount == 0 ? AValues.size() : static_cast<std::size_t>(maxCount - GetCount());

  std::vector<TSortKey> keys;
  keys.reserve(AValues.size());
  for (const TkcFilterValueItem& v : AValues) keys.push_back(SortKeyOf(v.Value, v.DisplayText));
  std::vector<std::size_t> order(AValues.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts positions, not values, so the order of arrival stays known for the limit below.
  StableSortIndices(order, [&](std::size_t a, std::size_t b) { return CompareSortKeys(keys[a], keys[b]) < 0; });

  // The entries a new value may equal: the recently used ones and the values already listed.
  std::vector<TSortKey> recent, listed;
  // Without recently used entries the separator index is -1 and the loop does not run.
  for (int i = 0, separator = MRUSeparatorIndex(); i < separator; ++i)
    recent.push_back(
        SortKeyOf(fItems[static_cast<std::size_t>(i)].Value, fItems[static_cast<std::size_t>(i)].DisplayText));
  const int first = FirstValueIndex();
  // Everything from the first value to the end is taken as sorted values, so special entries have
  // to stand before it.
  for (int i = first; i < GetCount(); ++i)
    listed.push_back(
        SortKeyOf(fItems[static_cast<std::size_t>(i)].Value, fItems[static_cast<std::size_t>(i)].DisplayText));
  auto isListed = [&](const TSortKey& key) {
    // The recent entries are in order of use, not sorted, and have to be tried one by one; the
    // listed ones allow a binary search.
    for (const TSortKey& r : recent)
      if (CompareSortKeys(r, key) == 0) return true;
    std::size_t low = 0, high = listed.size();
    while (low < high) {
      std::size_t mid = low + (high - low) / 2;
      int c = CompareSortKeys(listed[mid], key);
      if (c == 0) return true;
      if (c < 0)
        low = mid + 1;
      else
        high = mid;
    }
    return false;
  };

  // One value per run of equal ones: the first met, which the stable sort put first. Adding one by
  // one keeps the first `room` new values in the order they are met.
  std::vector<char> candidate(AValues.size(), 0);
  // For keys B, A, B the order is 1, 0, 2: the run of A marks position 1, and the run of B marks
  // position 0 and skips position 2.
  for (std::size_t i = 0; i < order.size();) {
    std::size_t run = i + 1;
    while (run < order.size() && CompareSortKeys(keys[order[i]], keys[order[run]]) == 0) ++run;
    if (!isListed(keys[order[i]])) candidate[order[i]] = 1;
    i = run;
  }
  std::size_t taken = 0;
  // The limit applies in order of arrival. With room for one, B at position 0 is kept in the
  // example above, although A sorts first.
  for (std::size_t i = 0; i < candidate.size(); ++i)
    if (candidate[i]) {
      if (taken < room)
        ++taken;
      else
        candidate[i] = 0;
    }
  if (taken == 0) return;

  // Merge the new values into the listed ones; both are in list order.
  std::vector<TkcFilterValueItem> merged(fItems.begin(), fItems.begin() + first);
  merged.reserve(fItems.size() + taken);
  std::size_t e = 0;
  for (std::size_t index : order) {
    if (!candidate[index]) continue;
    // Listed entries that sort below the new value go first. They are moved out of fItems, which
    // is replaced as a whole at the end.
    while (e < listed.size() && CompareSortKeys(listed[e], keys[index]) < 0)
      merged.push_back(std::move(fItems[static_cast<std::size_t>(first) + e++]));
    merged.push_back(TkcFilterValueItem{fviValue, AValues[index].Value, AValues[index].DisplayText});
  }
  for (; e < listed.size(); ++e) merged.push_back(std::move(fItems[static_cast<std::size_t>(first) + e]));
  fItems = std::move(merged);
}

void TkcFilterValueList::InsertItem(int Index, TkcFilterValueItemKind Kind, const Variant& Value,
                                    const String& DisplayText) {
  // An entry before or after the packed ones leaves them packed.
  const int packed = static_cast<int>(fPacked.size());
  // Only a place strictly inside the packed block forces it to be expanded.
  if (packed > 0 && Index > fPackedAt && Index < fPackedAt + packed) Unpack();
  if (fPacked.empty() || Index <= fPackedAt) {
    fItems.insert(fItems.begin() + Index, TkcFilterValueItem{Kind, Value, DisplayText});
    // An entry in front of the block moves its start by one.
    if (!fPacked.empty()) ++fPackedAt;
  } else {
    // Behind the block the position in fItems is smaller by the packed count: with 2 entries in
    // front and 100 packed, list index 102 is position 2.
    fItems.insert(fItems.begin() + (Index - packed), TkcFilterValueItem{Kind, Value, DisplayText});
  }
}

// Takes the numbers as they come: they are not sorted, checked for duplicates or held to the limit
// here, so the caller must deliver them in list order.
void TkcFilterValueList::AppendPackedValues(std::vector<std::int64_t>&& ANumbers, TPackedValueMaker AMaker) {
  // There is room for one packed block only, so an earlier one becomes ordinary entries first.
  Unpack();
  fPackedAt = static_cast<int>(fItems.size());
  fPacked = std::move(ANumbers);
  fPackedMaker = std::move(AMaker);
}

void TkcFilterValueList::Unpack() {
  if (fPacked.empty()) return;
  // All entries are made before the list is touched, so a maker that throws leaves the list as it
  // was.
  std::vector<TkcFilterValueItem> made(fPacked.size());
  for (std::size_t i = 0; i < fPacked.size(); ++i) fPackedMaker(fPacked[i], made[i].Value, made[i].DisplayText);
  fItems.insert(fItems.begin() + fPackedAt, std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
  fPacked.clear();
  fPacked.shrink_to_fit();
  fPackedAt = 0;
}

TkcFilterValueItemKind TkcFilterValueList::KindAt(int Index) const {
  if (IsPacked(Index)) return fviValue;
  // Positions behind the packed block are shifted by its length, since fItems has no slots for
  // packed entries.
  const int at = Index < fPackedAt ? Index : Index - static_cast<int>(fPacked.size());
  return fItems[static_cast<std::size_t>(at)].Kind;
}

void TkcFilterValueList::Add(TkcFilterValueItemKind Kind, const Variant& Value, const String& DisplayText,
                             bool Append) {
  int index;
  switch (Kind) {
    case fviMRU:
      // A new recent entry goes right before the separator, after the older ones. The first one
      // creates the separator at 0 and then pushes it to 1.
      index = MRUSeparatorIndex();
      if (index < 0) {
        InsertItem(0, fviMRUSeparator, Null(), String());
        index = 0;
      }
      break;
    case fviValue:
      // Appending skips the limit, the duplicate check and the search for a place, so it suits
      // only values that arrive in order.
      if (Append) {
        index = GetCount();
        break;
      }
      if (fCriteria->MaxValueListCount() != 0 && GetCount() >= fCriteria->MaxValueListCount()) return;
      // A value already listed, also among the recent ones, is not added again. Otherwise Find has
      // set the place that keeps the order.
      if (Find(Value, DisplayText, index)) return;
      break;
    // The other kinds go behind the entries that precede the values, right before the first value.
    default: index = FirstValueIndex(); break;
  }
  InsertItem(index, Kind, Value, DisplayText);
}

// Looks through the recent entries one by one, then through the values by halving. Without a match
// Index is the place where the value belongs.
bool TkcFilterValueList::Find(const Variant& Value, const String& DisplayText, int& Index) {
  int separator = MRUSeparatorIndex();
  for (int i = 0; i < separator; ++i)
    if (Compare(i, Value, DisplayText) == 0) {
      Index = i;
      return true;
    }
  int low = FirstValueIndex(), high = GetCount() - 1;
  bool found = false;
  while (low <= high) {
    // Added as unsigned numbers, so the sum cannot overflow an int.
    int mid = static_cast<int>((static_cast<unsigned>(low) + static_cast<unsigned>(high)) / 2);
    int c = Compare(mid, Value, DisplayText);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) {
        found = true;
        // Puts low above high, which ends the loop with Index at this match.
        low = mid;
      }
    }
  }
  Index = low;
  return found;
}

int TkcFilterValueList::GetIndexByCriteriaItem(TkcFilterCriteriaItem* AItem) {
  // No condition at all corresponds to the "all" entry.
  if (!AItem) return IndexOfKind(fviAll);
  TkcFilterOperatorKind kind = AItem->OperatorKind();
  // Equality with a null value is shown as the blanks or non-blanks entry and not looked up among
  // the values.
  if (AItem->ValueIsNull(AItem->Value()) && (kind == foEqual || kind == foNotEqual))
    return IndexOfKind(kind == foEqual ? fviBlanks : fviNonBlanks);
  int index;
  // Only an equality directly under the root corresponds to one listed value. Conditions in deeper
  // groups, other operators and values not listed are shown as custom.
  if (AItem->Parent() == fCriteria->Root() && kind == foEqual && Find(AItem->Value(), AItem->DisplayValue(), index))
    return index;
  return IndexOfKind(fviCustom);
}

// Returns by value, because a packed entry is made from its number on each call and not stored.
TkcFilterValueItem TkcFilterValueList::GetItem(int Index) const {
  if (Index < 0 || Index >= GetCount()) TList::Error("List index out of bounds (%d)", Index);
  if (IsPacked(Index)) {
    TkcFilterValueItem item;
    fPackedMaker(fPacked[static_cast<std::size_t>(Index - fPackedAt)], item.Value, item.DisplayText);
    return item;
  }
  const int at = Index < fPackedAt ? Index : Index - static_cast<int>(fPacked.size());
  return fItems[static_cast<std::size_t>(at)];
}

void TkcFilterValueList::Delete(int Index) {
  if (Index < 0 || Index >= GetCount()) TList::Error("List index out of bounds (%d)", Index);
  if (IsPacked(Index)) {
    // The rest of the block stays packed, since removing a number does not disturb the others.
    fPacked.erase(fPacked.begin() + (Index - fPackedAt));
  } else if (Index < fPackedAt) {
    fItems.erase(fItems.begin() + Index);
    // The block's start moves down with the entry removed in front of it.
    --fPackedAt;
  } else {
    fItems.erase(fItems.begin() + (Index - static_cast<int>(fPacked.size())));
  }
}

int TkcFilterValueList::IndexOfKind(TkcFilterValueItemKind Kind) const {
  // Asks for the kind alone, so packed entries need not be made during the search.
  for (int i = 0; i < GetCount(); ++i)
    if (KindAt(i) == Kind) return i;
  return -1;
}

int TkcFilterValueList::FirstValueIndex() const {
  int i = IndexOfKind(fviValue);
  // Without any value this is the end of the list, which is also where the first one is to be
  // inserted.
  return i < 0 ? GetCount() : i;
}

// Recent entries are expected at the head of the list with the separator directly behind them. If
// it is missing the result is -1, and callers treat the list as having no recent part.
int TkcFilterValueList::MRUSeparatorIndex() const {
  int i = 0;
  while (i < GetCount() && KindAt(i) == fviMRU) ++i;
  return i < GetCount() && KindAt(i) == fviMRUSeparator ? i : -1;
}
