// Every set of the server against its own transliteration, through the embedded engine: every
// byte sequence of a set reads as the server reads it (one query per set), and every code point
// is written as the bytes the server writes for it, as nothing where the server drops it, or
// refused where the server refuses it (one more query). The basic plane is compared whole; the
// planes above it, which only GB18030 holds, at every 61st code point (and so are GB18030's
// four-byte sequences for them; scripts/charset-tables read them all once).
#include "platform/core/Utf8.h"
#include "platform/ib/IBCharSet.h"
#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBSQL.h"
#include "support/FbFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <utility>

namespace {

const char* const kSets[] = {"ASCII",     "SJIS_0208", "EUCJ_0208",  "DOS737",    "DOS437",    "DOS850",  "DOS865",
                             "DOS860",    "DOS863",    "DOS775",     "DOS858",    "DOS862",    "DOS864",  "NEXT",
                             "ISO8859_1", "ISO8859_2", "ISO8859_3",  "ISO8859_4", "ISO8859_5", "ISO8859_6",
                             "ISO8859_7", "ISO8859_8", "ISO8859_9",  "ISO8859_13", "KSC_5601", "DOS852",  "DOS857",
                             "DOS861",    "DOS866",    "DOS869",     "CYRL",      "WIN1250",   "WIN1251", "WIN1252",
                             "WIN1253",   "WIN1254",   "BIG_5",      "GB_2312",   "WIN1255",   "WIN1256", "WIN1257",
                             "KOI8R",     "KOI8U",     "WIN1258",    "TIS620",    "GBK",       "CP943C",  "GB18030"};

// A block that makes the byte sequence S of each step and returns it with what the server makes
// of it (R; null when the server refuses it, or with `onlyTaken`, no row at all).
std::string Block(const std::string& loop, const std::string& convert, bool onlyTaken) {
  std::string step = "BEGIN Q = S; R = " + convert + "; SUSPEND; WHEN ANY DO BEGIN R = NULL;" +
                     (onlyTaken ? "" : " SUSPEND;") + " END END";
  std::string body = loop;
  for (size_t at = body.find('@'); at != std::string::npos; at = body.find('@', at + step.size()))
    body.replace(at, 1, step);
  return "EXECUTE BLOCK RETURNS (Q VARCHAR(4) CHARACTER SET OCTETS, R VARCHAR(16) CHARACTER SET OCTETS) AS\n"
         "DECLARE S VARCHAR(4) CHARACTER SET NONE; DECLARE A INTEGER; DECLARE B INTEGER; DECLARE C INTEGER;\n"
         "DECLARE D INTEGER; DECLARE CP INTEGER;\nBEGIN\n" +
         body + "\nEND";
}

const char* kSingles = "A = 0; WHILE (A < 256) DO BEGIN S = ASCII_CHAR(A); @ A = A + 1; END";
const char* kPairs =
    "A = 128; WHILE (A < 256) DO BEGIN B = 0; WHILE (B < 256) DO BEGIN "
    "S = ASCII_CHAR(A) || ASCII_CHAR(B); @ B = B + 1; END A = A + 1; END";
// GB18030's four-byte sequences by their linear index: all of those with a first byte of 81 to 84
// (the basic plane), every 61st of the others (the planes above it).
const char* kQuads =
    "CP = 0; WHILE (CP < 1587600) DO BEGIN "
    "S = ASCII_CHAR(129 + CP / 12600) || ASCII_CHAR(48 + MOD(CP / 1260, 10)) || ASCII_CHAR(129 + MOD(CP / 10, 126)) "
    "|| ASCII_CHAR(48 + MOD(CP, 10)); @ IF (CP < 50400) THEN CP = CP + 1; ELSE CP = CP + 61; END";

// Code points from 0 to `last` (the surrogates left out) at every `step`-th above the basic plane,
// each as its UTF-8 bytes.
std::string CodePoints(int last, int step) {
  return "CP = 0; WHILE (CP <= " + std::to_string(last) +
         ") DO BEGIN IF (CP = 55296) THEN CP = 57344;\n"
         "IF (CP < 128) THEN S = ASCII_CHAR(CP);\n"
         "ELSE IF (CP < 2048) THEN S = ASCII_CHAR(192 + BIN_SHR(CP, 6)) || ASCII_CHAR(128 + BIN_AND(CP, 63));\n"
         "ELSE IF (CP < 65536) THEN S = ASCII_CHAR(224 + BIN_SHR(CP, 12)) || "
         "ASCII_CHAR(128 + BIN_AND(BIN_SHR(CP, 6), 63)) || ASCII_CHAR(128 + BIN_AND(CP, 63));\n"
         "ELSE S = ASCII_CHAR(240 + BIN_SHR(CP, 18)) || ASCII_CHAR(128 + BIN_AND(BIN_SHR(CP, 12), 63)) || "
         "ASCII_CHAR(128 + BIN_AND(BIN_SHR(CP, 6), 63)) || ASCII_CHAR(128 + BIN_AND(CP, 63));\n"
         "@ IF (CP < 65536) THEN CP = CP + 1; ELSE CP = CP + " +
         std::to_string(step) + "; END";
}

std::string Hex(std::string_view bytes) { return IBDecodeText(IBCharSetOctets, bytes); }

// An attachment to a database of the tests and a transaction for one test's queries.
struct ServerDb {
  TIBDatabase db;
  TIBTransaction tr;
  ServerDb() {
    FbAttach(db, FbFixtureDatabase("charset"));
    tr.SetDefaultDatabase(&db);
    tr.StartTransaction();
  }
  ~ServerDb() {
    if (tr.InTransaction()) tr.Commit();
  }
  // The bytes of each row's two columns (the second nullopt when null).
  template <class F>
  void Rows(const std::string& sql, F&& each) {
    TIBSQL q;
    q.SetDatabase(&db);
    q.SetTransaction(&tr);
    q.SetSQL(sql);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
      TIBSQLField r = q.Fields(1);
      each(q.Fields(0).AsBytes(), r.IsNull() ? std::nullopt : std::optional<std::string>(r.AsBytes()));
    }
  }
};

class IBCharSetServer : public ::testing::TestWithParam<const char*> {
protected:
  ServerDb server;
  template <class F>
  void Rows(const std::string& sql, F&& each) {
    server.Rows(sql, std::forward<F>(each));
  }
};

}  // namespace

TEST_P(IBCharSetServer, EverySequenceReadsAndEveryCodePointIsWrittenAsTheServerDoes) {
  const std::string name = GetParam();
  const int id = IBCharSetByName(name);
  ASSERT_GE(id, 0);
  const std::string read = "CAST(CAST(CAST(S AS VARCHAR(4) CHARACTER SET " + name +
                           ") AS VARCHAR(4) CHARACTER SET UTF8) AS VARCHAR(16) CHARACTER SET OCTETS)";
  std::string loop = std::string(kSingles);
  if (IBCharSetBytesPerChar(id) > 1) loop += "\n" + std::string(kPairs);
  if (name == "GB18030") loop += "\n" + std::string(kQuads);
  int mismatches = 0, compared = 0;
  Rows(Block(loop, read, false), [&](const std::string& bytes, const std::optional<std::string>& shown) {
    std::string mine = IBDecodeText(id, bytes);
    // The server reads a byte it has no character for as U+0000: that shows as U+FFFD.
    bool marked = shown && shown->find('\0') != std::string::npos && bytes.find('\0') == std::string::npos;
    ++compared;
    if (shown && !marked ? mine != *shown : mine.find("\uFFFD") == std::string::npos) {
      if (++mismatches <= 10)
        ADD_FAILURE() << name << " " << Hex(bytes) << ": the server shows "
                      << (shown ? (marked ? "no character" : Hex(*shown)) : "an error") << ", we show " << Hex(mine);
    }
  });
  EXPECT_EQ(mismatches, 0) << "of " << compared << " sequences";
  EXPECT_GE(compared, 256);

  const std::string write = "CAST(CAST(CAST(S AS VARCHAR(1) CHARACTER SET UTF8) AS VARCHAR(1) CHARACTER SET " + name +
                            ") AS VARCHAR(16) CHARACTER SET OCTETS)";
  const int step = 61;
  std::map<char32_t, std::string> written;
  Rows(Block(CodePoints(0x10FFFF, step), write, true), [&](const std::string& utf8, const std::optional<std::string>& bytes) {
    size_t pos = 0;
    written[Utf8Decode(utf8, pos)] = bytes.value_or("");
  });
  mismatches = 0;
  compared = 0;
  for (char32_t c = 0; c <= 0x10FFFF; c = c < 0x10000 ? c + 1 : c + static_cast<char32_t>(step)) {
    if (c == 0xD800) c = 0xE000;
    std::string mine;
    bool held = true;
    try {
      mine = IBEncodeText(id, Utf8Encode(c));
    } catch (const EIBClientError&) {
      held = false;
    }
    auto it = written.find(c);
    ++compared;
    if (held != (it != written.end()) || (held && mine != it->second)) {
      if (++mismatches <= 10)
        ADD_FAILURE() << name << " U+" << std::hex << static_cast<unsigned>(c) << ": the server writes "
                      << (it != written.end() ? Hex(it->second) : "nothing") << ", we write " << (held ? Hex(mine) : "nothing");
    }
  }
  EXPECT_EQ(mismatches, 0) << "of " << compared << " code points";
}

INSTANTIATE_TEST_SUITE_P(Sets, IBCharSetServer, ::testing::ValuesIn(kSets),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The comparison above covers every set the server has but those without a transliteration.
TEST(IBCharSetServerList, EverySetOfTheServerIsCompared) {
  ServerDb server;
  std::set<std::string> names, compared(std::begin(kSets), std::end(kSets));
  server.Rows("SELECT TRIM(RDB$CHARACTER_SET_NAME), NULL FROM RDB$CHARACTER_SETS",
              [&](const std::string& name, const std::optional<std::string>&) { names.insert(name); });
  for (const char* plain : {"NONE", "OCTETS", "UTF8", "UNICODE_FSS"}) EXPECT_EQ(names.erase(plain), 1u) << plain;
  EXPECT_EQ(names, compared);
}
