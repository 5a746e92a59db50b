/*
 * Splits SQL text into tokens for colouring, with a word table and character rules that depend on
 * the dialect. InitializeKeywordLists builds the hashed table from the dialect's lists and
 * fTableNames, and again when either changes. A scan starts with SetLine or SetLineFrom, which
 * take the first token; each Next then moves fRun past one more, until sqtNull. The scanning rules
 * read a buffer of one unit per character, which Fill extends and Forget trims. fRange carries an
 * open comment or string into the next line.
 */
#include "editor/SxHighlighterSQL.h"

#include <algorithm>
#include <cctype>

namespace {

// Letters have the values 2 to 27 whatever their case, '_' has 1, '@' has 28 in the B set, and the
// rest have 0. As 'a' and 'A' share a value, hashing and comparing by these values ignores case
// without converting the text.
struct CharTables {
  std::array<bool, 128> identA{}, identB{};
  std::array<std::uint8_t, 128> valuesA{}, valuesB{};
  CharTables() {
    for (int c = 0; c < 128; ++c) {
      identA[c] = std::isalnum(c) || c == '_' || c == '#' || c == '$';
      identB[c] = identA[c] || c == '@';
      if (c == '_') valuesA[c] = 1;
      if (c >= 'a' && c <= 'z') valuesA[c] = static_cast<std::uint8_t>(c - 'a' + 2);
      if (c >= 'A' && c <= 'Z') valuesA[c] = static_cast<std::uint8_t>(c - 'A' + 2);
    }
    valuesB = valuesA;
    valuesB['@'] = 28;
  }
};

// Built on first use and then kept for the program's life, so a highlighter can hold plain
// pointers to the arrays inside.
const CharTables& Tables() {
  static const CharTables tables;
  return tables;
}

// In these dialects '@' is a word character with its own hash value; the scanner also asks this
// for "@@" names and for [bracketed] identifiers.
bool UsesTableB(TSQLDialect d) { return d == sqlMSSQL7 || d == sqlMSSQL2K; }

// The constructor of this static object registers the class during static initialisation, so no
// other code has to call it.
struct Registration {
  Registration() { RegisterPlaceableHighlighter(TSxSQLSx::StaticClass()); }
} registration;

}  // namespace

TSxSQLSx::TSxSQLSx(TComponent* AOwner)
    : TSxCustomHighlighter(AOwner),
      fTableNames(std::make_unique<TStringList>()),
      fIdentTable(&Tables().identA),
      fLetterValues(&Tables().valuesA) {
  auto make = [this](const char* name, TSxFontStyles style) {
    auto* a = new TSxHighlighterAttributes(name);
    a->SetStyle(style);
    AddAttribute(a);
    return a;
  };
  CommentAttri = make("Comment", sxfsItalic);
  ConditionalCommentAttri = make("Conditional Comment", sxfsItalic);
  DataTypeAttri = make("Data Type", sxfsBold);
  DefaultPackageAttri = make("Default Packages", sxfsBold);
  DelimitedIdentifierAttri = make("Delimited Identifier", 0);
  ExceptionAttri = make("Exception", sxfsItalic);
  FunctionAttri = make("Function", sxfsBold);
  IdentifierAttri = make("Identifier", 0);
  KeyAttri = make("Reserved Word", sxfsBold);
  NumberAttri = make("Number", 0);
  PLSQLAttri = make("PL/SQL Reserved Word", sxfsBold);
  SpaceAttri = make("Space", 0);
  SQLPlusAttri = make("SQL*Plus Command", sxfsBold);
  StringAttri = make("String", 0);
  SymbolAttri = make("Symbol", 0);
  TableNameAttri = make("Table Name", 0);
  VariableAttri = make("Variable", 0);
  SetAttributesOnChange(TNotifyEvent(static_cast<TSxCustomHighlighter*>(this), &TSxSQLSx::DefHighlightChange));
  SetDefaultFilter(kDefaultFilter);
  // Table names live in the same hash table as the keywords, so a change to the list rebuilds the
  // whole table.
  fTableNames->OnChange = [this](TObject*) { InitializeKeywordLists(); };
  InitializeKeywordLists();
  fChars.push_back(0);
}

// The handler captures this; it is detached first so that the list cannot call back into an object
// that is being destroyed.
TSxSQLSx::~TSxSQLSx() { fTableNames->OnChange = nullptr; }

TSxHighlighterAttributes* TSxSQLSx::GetDefaultAttribute(int Index) const {
  switch (Index) {
    case 0: return CommentAttri;
    case 1: return IdentifierAttri;
    case 2: return KeyAttri;
    case 3: return StringAttri;
    case 4: return SpaceAttri;
    case 5: return SymbolAttri;
    default: return nullptr;
  }
}

namespace {
// Works on bytes: the ranges above 191 are the Latin-1 letters, leaving out 215 and 247, which are
// the multiplication and division signs there.
TSxCharSet IdentCharsOf(TSQLDialect Dialect) {
  TSxCharSet set = SxCharRange('0', '9') | SxCharRange('A', 'Z') | SxCharRange('a', 'z') | SxCharSet("_") |
                   SxCharRange(192, 214) | SxCharRange(216, 246) | SxCharRange(248, 255);
  if (UsesTableB(Dialect)) set.set('@');
  if (Dialect == sqlOracle) set |= SxCharSet("#$");
  return set;
}
}  // namespace

// Unknown characters are shown like identifiers. At the end of the text (sqtNull) the result is
// nullptr, which callers must expect.
TSxHighlighterAttributes* TSxSQLSx::GetTokenAttribute() const {
  switch (fTokenID) {
    case sqtComment: return CommentAttri;
    case sqtDataType: return DataTypeAttri;
    case sqtDefaultPackage: return DefaultPackageAttri;
    case sqtException: return ExceptionAttri;
    case sqtFunction: return FunctionAttri;
    case sqtIdentifier: return IdentifierAttri;
    case sqtKey: return KeyAttri;
    case sqtNumber: return NumberAttri;
    case sqtSpace: return SpaceAttri;
    case sqtPLSQL: return PLSQLAttri;
    case sqtSQLPlus: return SQLPlusAttri;
    case sqtString: return StringAttri;
    case sqtSymbol: return SymbolAttri;
    case sqtTableName: return TableNameAttri;
    case sqtUnknown: return IdentifierAttri;
    case sqtVariable: return VariableAttri;
    case sqtConditionalComment: return ConditionalCommentAttri;
    case sqtDelimitedIdentifier: return DelimitedIdentifierAttri;
    default: return nullptr;
  }
}

String TSxSQLSx::GetTokenText() const {
  At(fRun);  // the token's end is read
  const std::size_t a = ByteAt(fTokenPos), b = ByteAt(fRun);
  return fText->substr(a, b - a);
}

// The dialect goes through SetSQLDialect rather than a plain copy, because the word table has to
// be rebuilt with it.
void TSxSQLSx::Assign(TPersistent* Source) {
  inherited::Assign(Source);
  if (auto* src = dynamic_cast<TSxSQLSx*>(Source)) SetSQLDialect(src->SQLDialect());
}

// ---------------------------------------------------------------------------------------------
// Keyword table

unsigned TSxSQLSx::HashKey(const char32_t* p, int& Length) const {
  // The text must end in a unit that is no identifier character, as nothing else stops the loop.
  // "as" and "AS" both give 2, then 2*2+20 = 24. Doubling at each step means that only the last
  // eight characters reach the low byte, which picks the chain.
  unsigned h = 0;
  Length = 0;
  while (IsIdentChar(*p)) {
    h = (2 * h + (*fLetterValues)[*p]) & 0xFFFFFF;
    ++p;
    ++Length;
  }
  return h & 0xFF;
}

// Keeps each chain sorted by length, shortest first, which IdentKind relies on. A word already
// present in any case throws, so callers adding names that may repeat must look first.
void TSxSQLSx::AddKeyword(const String& AKeyword, TSxSQLTokenKind AKind) {
  const std::u32string word(AKeyword.begin(), AKeyword.end());  // the lists are ASCII
  int walked = 0;
  auto& chain = fKeywords[HashKey(word.c_str(), walked)];
  const int length = static_cast<int>(word.size());
  const String upper = UpperCase(AKeyword);
  auto pos = chain.end();
  for (auto it = chain.begin(); it != chain.end(); ++it) {
    if (UpperCase(it->Keyword) == upper) throw Exception("Keyword \"" + it->Keyword + "\" already in list");
    // Remembers the first longer entry, but the walk goes on to the end so that a duplicate
    // further along is still found.
    if (pos == chain.end() && length < it->Length) pos = it;
  }
  chain.insert(pos, TSxHashEntry{AKeyword, length, AKind});
}

// Looks up the identifier run at p and returns its size in Length even when no entry matches; such
// a word is sqtIdentifier.
TSxSQLTokenKind TSxSQLSx::IdentKind(const char32_t* p, int& Length) const {
  const auto& chain = fKeywords[HashKey(p, Length)];
  const auto& values = Tables().valuesA;  // digits, '#', '$', '@' all compare equal
  for (const auto& e : chain) {
    // Chains are sorted by length, so no later entry can match either.
    if (e.Length > Length) break;
    if (e.Length < Length) continue;
    int i = 0;
    for (; i < Length; ++i) {
      const char32_t c = p[i];
      const auto k = static_cast<unsigned char>(e.Keyword[static_cast<std::size_t>(i)]);
      if (values[k & 0x7F] != (c < 128 ? values[c] : 0)) break;
    }
    if (i == Length) return e.Kind;
  }
  return sqtIdentifier;
}

// The whole string has to be one identifier run: for "select x" the lookup stops after 6 of 8
// units, so the answer is sqtIdentifier and not the kind of "select".
TSxSQLTokenKind TSxSQLSx::WordKind(const String& AWord) const {
  std::u32string w;
  for (std::size_t i = 0; i < AWord.size(); i += static_cast<std::size_t>(SxCharBytes(AWord, i)))
    w.push_back(SxCharBytes(AWord, i) == 1 ? static_cast<unsigned char>(AWord[i]) : 0x80);
  int length = 0;
  const TSxSQLTokenKind kind = IdentKind(w.c_str(), length);
  return length == static_cast<int>(w.size()) ? kind : sqtIdentifier;
}

bool TSxSQLSx::IsKeyword(const String& AKeyword) const {
  switch (WordKind(AKeyword)) {
    case sqtDataType:
    case sqtDefaultPackage:
    case sqtException:
    case sqtFunction:
    case sqtKey:
    case sqtPLSQL: return true;
    default: return false;
  }
}

void TSxSQLSx::SetSQLDialect(TSQLDialect Value) {
  if (Value == fDialect) return;
  fDialect = Value;
  InitializeKeywordLists();
}

void TSxSQLSx::InitializeKeywordLists() {
  for (auto& chain : fKeywords) chain.clear();
  // The tables must be switched before any word is added: AddKeyword and the later lookups have to
  // hash with the same values, or words would be sought in the wrong chain.
  fIdentTable = UsesTableB(fDialect) ? &Tables().identB : &Tables().identA;
  fLetterValues = UsesTableB(fDialect) ? &Tables().valuesB : &Tables().valuesA;
  fIdentChars = IdentCharsOf(fDialect);
  TSxCharSet wordChars = fIdentChars;
  if (fDialect == sqlStandard) wordChars.set('-');
  for (const auto& list : SQLDialectWordLists(fDialect)) {
    const String text = list.Words;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && !wordChars.test(static_cast<unsigned char>(text[i]))) ++i;
      std::size_t e = i;
      while (e < text.size() && wordChars.test(static_cast<unsigned char>(text[e]))) ++e;
      if (e > i) AddKeyword(text.substr(i, e - i), list.Kind);
      i = e;
    }
  }
  for (int i = 0; i < fTableNames->Count(); ++i) {
    const String name = fTableNames->Get(i);
    if (name.empty()) continue;
    std::u32string w(name.begin(), name.end());
    int walked = 0;
    const auto& chain = fKeywords[HashKey(w.c_str(), walked)];
    const String upper = UpperCase(name);
    bool found = false;
    for (const auto& e : chain) found = found || UpperCase(e.Keyword) == upper;
    // A keyword wins over a table name spelled the same, and a name listed twice is added once;
    // without this test AddKeyword would throw.
    if (!found) AddKeyword(name, sqtTableName);
  }
  DefHighlightChange(this);
}

// ---------------------------------------------------------------------------------------------
// Scanning

void TSxSQLSx::SetLine(const String& NewValue, int LineNumber) {
  // The line is copied, so the caller's string may go away during the scan. fRange is not reset
  // here: a comment or string left open by the line before goes on in this one.
  fLine = NewValue;
  fText = &fLine;
  fLineNumber = LineNumber;
  fBase = 0;
  fBaseByte = 0;
  fReadByte = 0;
  fFirstWide = INT32_MAX;
  fReadAll = false;
  fChars.clear();
  fOffsets.clear();
  fChars.reserve(fLine.size() + 1);
  Fill(fLine.size());
  fRun = 0;
  Next();
}

// Starts a scan inside a line. Char and Byte must name the same character, counted from 0, and
// Range must be the state there. The line is not copied, so it has to stay alive and unchanged
// while tokens are read.
bool TSxSQLSx::SetLineFrom(const String& Line, int LineNumber, int Char, std::size_t Byte, TSxRange Range) {
  fText = &Line;
  fLineNumber = LineNumber;
  fBase = Char;
  fBaseByte = Byte;
  fReadByte = Byte;
  fFirstWide = INT32_MAX;
  fReadAll = false;
  fChars.clear();
  fOffsets.clear();
  SetRange(Range);
  fRun = Char;
  Next();
  return true;
}

// Extends fChars until it holds index k, counted from fBase, or the text ends. While all is ASCII,
// a unit's index gives its byte. From the first wide character on, each unit also gets an entry in
// fOffsets: "aé b" gives fFirstWide 1 and the offsets 1, 3, 4 and, for the terminator, 5.
void TSxSQLSx::Fill(std::size_t k) const {
  const String& line = *fText;
  const std::size_t size = line.size();
  if (fReadAll) return;
  // A scan from inside a line reads on in steps, so that it costs what it reaches.
  const std::size_t want = std::max(k + 1, fChars.size() + 256);
  while (fChars.size() < want && fReadByte < size) {
    const auto c = static_cast<unsigned char>(line[fReadByte]);
    if (c < 0x80 && fFirstWide == INT32_MAX) {
      fChars.push_back(c);
      ++fReadByte;
      continue;
    }
    if (fFirstWide == INT32_MAX) fFirstWide = static_cast<int>(fChars.size());
    const int n = SxCharBytes(line, fReadByte);
    // Any character outside ASCII scans as one unknown character, as a byte 128..255 would.
    fChars.push_back(n == 1 ? c : 0x80);
    fOffsets.push_back(fReadByte);
    fReadByte += static_cast<std::size_t>(n);
  }
  // The 0 that ends the text is added only when there is room below want; if the last byte just
  // filled the buffer, the next call adds it.
  if (fReadByte >= size && fChars.size() < want) {
    fReadAll = true;
    fChars.push_back(0);
    if (fFirstWide != INT32_MAX) fOffsets.push_back(size);
  }
}

// Drops the units before fRun so that a scan along a huge line keeps a small buffer. Call it only
// at the start of a token, since the text of the token before can no longer be found afterwards.
void TSxSQLSx::Forget() {
  const int drop = fRun - fBase;
  // A line read whole at once (SetLine) is not cut: its rest would move at every cut.
  if (fReadAll) return;
  At(fRun);
  const auto k = static_cast<std::size_t>(drop);
  if (k >= fChars.size()) return;
  // Taken before anything is erased, because the lookup still depends on the old base and offsets.
  const std::size_t byte = ByteAt(fRun);
  fChars.erase(fChars.begin(), fChars.begin() + drop);
  if (fFirstWide != INT32_MAX) {
    // With fFirstWide 300, dropping 500 units removes the first 200 offsets and leaves fFirstWide
    // 0; dropping 200 removes none and leaves 100.
    if (drop >= fFirstWide) {
      fOffsets.erase(fOffsets.begin(), fOffsets.begin() + (drop - fFirstWide));
      fFirstWide = 0;
    } else {
      fFirstWide -= drop;
    }
  }
  fBase = fRun;
  fBaseByte = byte;
}

// Past the "*/" that closes the comment (leaving the comment), or to the end of the line.
void TSxSQLSx::RunToCommentEnd() {
  while (!AtEol(fRun)) {
    if (At(fRun) == '*' && At(fRun + 1) == '/') {
      fRun += 2;
      fRange = srsUnknown;
      return;
    }
    ++fRun;
  }
}

void TSxSQLSx::CommentOpen() {
  const bool conditional = fDialect == sqlMySQL && At(fRun + 2) == '!';
  fTokenID = conditional ? sqtConditionalComment : sqtComment;
  fRange = conditional ? srsConditionalComment : srsComment;
  fRun += 2;
  RunToCommentEnd();
}

void TSxSQLSx::CommentContinue() {
  const char32_t c = At(fRun);
  if (c == 0) {
    fTokenID = sqtNull;
    return;
  }
  // A line break inside a comment is a space token of its own; fRange stays, so the comment goes
  // on after it.
  if (c == '\n' || c == '\r') {
    fTokenID = sqtSpace;
    fRun += c == '\r' && At(fRun + 1) == '\n' ? 2 : 1;
    return;
  }
  fTokenID = fRange == srsConditionalComment ? sqtConditionalComment : sqtComment;
  RunToCommentEnd();
}

void TSxSQLSx::StringRule() {
  if (At(fRun) == 0) {
    fTokenID = sqtNull;
    return;
  }
  fTokenID = sqtString;
  const bool mysql = fDialect == sqlMySQL;
  // A quote at the very start of a continued line closes the string at once. In other cases the
  // first character is skipped unseen, being the opening quote or text of the string. A doubled
  // quote needs no rule: 'it''s' comes out as two string tokens, 'it' and 's'. In MySQL a quote
  // after a backslash does not close.
  if (fRun > 0 || fRange != srsString || At(fRun) != '\'') {
    fRange = srsString;
    do {
      ++fRun;
    } while (!(AtEol(fRun) || (At(fRun) == '\'' && !(mysql && At(fRun - 1) == '\\'))));
  }
  if (At(fRun) == '\'') {
    ++fRun;
    fRange = srsUnknown;
  }
}

// A doubled closing character belongs to the name, so "a""b" is one token. fRange is not set: an
// unclosed name ends with its line.
void TSxSQLSx::DelimitedUntil(char32_t close) {
  fTokenID = sqtDelimitedIdentifier;
  ++fRun;
  while (!AtEol(fRun)) {
    if (At(fRun) == close) {
      if (At(fRun + 1) == close) {
        fRun += 2;
        continue;
      }
      ++fRun;
      return;
    }
    ++fRun;
  }
}

void TSxSQLSx::WordRule() {
  int length = 0;
  int e = fRun;
  while (IsIdentChar(At(e))) ++e;  // the word is read whole
  // The pointer is taken after the loop above, since reading on may move the buffer; that loop
  // also made sure the unit that stops the lookup is there.
  fTokenID = IdentKind(fChars.data() + (fRun - fBase), length);
  fRun += length > 0 ? length : 1;
  // A word listed with the kind sqtComment turns the rest of its line into a comment.
  if (fTokenID == sqtComment) ToEol();
}

// The same sign differs by dialect: ":id" is one variable token in Oracle and Ingres, but a symbol
// and then a word elsewhere. "@@name" in the MSSQL dialects goes through the word table, while
// "@name" there is a variable.
void TSxSQLSx::VariableRule() {
  const char32_t c = At(fRun);
  if (UsesTableB(fDialect) && c == '@' && At(fRun + 1) == '@') {
    WordRule();
  } else if ((fDialect == sqlMySQL || fDialect == sqlOracle) && c == '@') {
    fTokenID = sqtSymbol;
    ++fRun;
  } else if (fDialect != sqlOracle && fDialect != sqlIngres && c == ':') {
    fTokenID = sqtSymbol;
    ++fRun;
  } else {
    fTokenID = sqtVariable;
    ++fRun;
    while (IsIdentChar(At(fRun))) ++fRun;
  }
}

void TSxSQLSx::Next() {
  fTokenPos = fRun;
  // Trimming waits until kKeptUnits units lie behind, so that the cost of moving the rest is not
  // paid at every token.
  if (fRun - fBase >= kKeptUnits) Forget();
  // An open comment or string comes before the character rules, as its text must not be read as
  // SQL.
  if (fRange == srsComment || fRange == srsConditionalComment) {
    CommentContinue();
    return;
  }
  if (fRange == srsString) {
    StringRule();
    return;
  }
  const char32_t c = At(fRun);
  auto symbol = [&](int n) {
    fTokenID = sqtSymbol;
    fRun += n;
  };
  auto next = [&](int k) { return At(fRun + k); };
  switch (c) {
    case 0: fTokenID = sqtNull; return;
    case '\n':
      fTokenID = sqtSpace;
      ++fRun;
      return;
    case '\r':
      fTokenID = sqtSpace;
      fRun += next(1) == '\n' ? 2 : 1;
      return;
    case '!':
    case '%':
    case '*':
    case '^': symbol(next(1) == '=' ? 2 : 1); return;
    case '"': DelimitedUntil('"'); return;
    case '#':
      if (fDialect == sqlMySQL) {
        fTokenID = sqtComment;
        ToEol();
      } else {
        fTokenID = sqtUnknown;
        ++fRun;
      }
      return;
    case '&': symbol(next(1) == '&' || next(1) == '=' ? 2 : 1); return;
    case '\'': StringRule(); return;
    case '+': symbol(next(1) == '+' || next(1) == '=' ? 2 : 1); return;
    case '-':
      if (next(1) == '-') {
        fTokenID = sqtComment;
        ToEol();
      } else {
        symbol(1);
      }
      return;
    case '/':
      if (next(1) == '*')
        CommentOpen();
      else
        symbol(next(1) == '=' ? 2 : 1);
      return;
    case ':':
    case '@': VariableRule(); return;
    case '<':
      if (next(1) == '<')
        symbol(next(2) == '=' ? 3 : 2);
      else
        symbol(next(1) == '=' ? 2 : 1);
      return;
    case '=':
    case '>': symbol(next(1) == '=' || next(1) == '>' ? 2 : 1); return;
    case '[':
      if (UsesTableB(fDialect))
        DelimitedUntil(']');
      else
        symbol(1);
      return;
    case '`':
      if (fDialect == sqlMySQL) {
        DelimitedUntil('`');
      } else {
        fTokenID = sqtUnknown;
        ++fRun;
      }
      return;
    case '|': symbol(next(1) == '=' || next(1) == '|' ? 2 : 1); return;
    default: break;
  }
  if (c < 33) {
    fTokenID = sqtSpace;
    do {
      ++fRun;
    } while (At(fRun) >= 1 && At(fRun) <= 32 && At(fRun) != '\n' && At(fRun) != '\r');
  } else if (c >= '0' && c <= '9') {
    fTokenID = sqtNumber;
    ++fRun;
    for (;;) {
      const char32_t d = At(fRun);
      // Two dots are a range and not part of the number: "1..10" gives 1, two dot symbols and 10.
      if (d == '.' && At(fRun + 1) == '.') break;
      if (!((d >= '0' && d <= '9') || d == '-' || d == '.')) break;
      ++fRun;
    }
  } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
    WordRule();
  } else if (c == '$' || c == '\\' || c >= 127) {
    // Each character outside ASCII arrives here as one unit and becomes a token by itself.
    fTokenID = sqtUnknown;
    ++fRun;
  } else {
    symbol(1);
  }
}
