#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "EditorTestUtil.h"
#include "ScriptLines.h"
#include "editor/SxEditFileEncoding.h"
#include "editor/SxEditHighlighter.h"
#include "editor/SxEditTextBuffer.h"
#include "platform/core/Utf8.h"
#include "support/SqlFileKinds.h"

namespace {
struct Recorded : TSxEditStringList {
  std::vector<std::string> log;
  Recorded() {
    OnLinesInserted = [this](TObject*, int i, int n) {
      log.push_back("ins " + std::to_string(i) + "," + std::to_string(n));
    };
    OnLinesDeleted = [this](TObject*, int i, int n) {
      log.push_back("del " + std::to_string(i) + "," + std::to_string(n));
    };
    OnLinesChanged = [this](TObject*, int i, int n) {
      log.push_back("chg " + std::to_string(i) + "," + std::to_string(n));
    };
    OnChanging = [this](TObject*) { log.push_back("changing"); };
    OnChange = [this](TObject*) { log.push_back("change"); };
    OnCleared = [this](TObject*) { log.push_back("cleared"); };
  }
};

std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void WriteFile(const std::string& name, const std::string& data) { std::ofstream(name, std::ios::binary) << data; }

// Line `index` of l is s, and maps characters, bytes and columns as a list given s afresh does.
void ExpectIndexAsFresh(TSxEditStringList& l, int index, const std::string& s) {
  ASSERT_EQ(l.Get(index), s);
  TSxEditStringList fresh;
  fresh.SetTabWidth(l.TabWidth());
  fresh.Add(s);
  ASSERT_EQ(l.CharCount(index), fresh.CharCount(0));
  EXPECT_EQ(l.ExpandedLength(index), fresh.ExpandedLength(0));
  EXPECT_EQ(l.ExpandedString(index), fresh.ExpandedString(0));
  for (int c = 1; c <= fresh.CharCount(0) + 2; ++c) {
    ASSERT_EQ(l.CharOffset(index, c), fresh.CharOffset(0, c)) << c;
    ASSERT_EQ(l.CharToColumn(index, c), fresh.CharToColumn(0, c)) << c;
  }
  for (int col = 1; col <= fresh.ExpandedLength(0) + 2; ++col)
    ASSERT_EQ(l.ColumnToChar(index, col), fresh.ColumnToChar(0, col)) << col;
}
}  // namespace

TEST(SxEditStringList, CallbacksAndIndexErrors) {
  Recorded l;
  l.Add("a");
  l.Add("b");
  l.log.clear();
  l.Put(2, "x");  // Put at Count appends
  EXPECT_EQ(l.log, (std::vector<std::string>{"changing", "ins 2,1", "change"}));
  l.log.clear();
  try {
    l.Delete(3);
    FAIL();
  } catch (const ESxEditStringList& e) {
    EXPECT_STREQ(e.what(), "Invalid stringlist index 3");
  }
  EXPECT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Get(-1), "");
  EXPECT_EQ(l.Get(3), "");
  EXPECT_EQ(l.Range(7), 0);
  EXPECT_EQ(l.Text(), "a\r\nb\r\nx");
  EXPECT_THROW(l.Insert(5, "y"), ESxEditStringList);
  EXPECT_THROW(l.SetRange(3, 1), ESxEditStringList);
  l.BeginUpdate();
  l.Put(0, "A");
  l.Put(1, "B");
  l.EndUpdate();
  EXPECT_EQ(l.log, (std::vector<std::string>{"changing", "chg 0,1", "chg 1,1", "change"}));
  EXPECT_THROW(l.SetCapacity(2), EListError);
  try {
    l.SetCapacity(l.Count() - 1);
    FAIL();
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "Stringlist capacity cannot be smaller than count");
  }
  EXPECT_EQ(l.Count(), 3);
  l.log.clear();
  l.InsertLines(1, 7);
  EXPECT_EQ(l.Count(), 10);
  EXPECT_EQ(l.Range(1), -1);
  l.DeleteLines(8, 5);
  EXPECT_EQ(l.Count(), 8);
  l.DeleteLines(0, 0);
  EXPECT_EQ(l.log, (std::vector<std::string>{"changing", "ins 1,7", "change", "changing", "del 8,2", "change"}));
  l.log.clear();
  l.Clear();
  l.Clear();
  EXPECT_EQ(l.log, (std::vector<std::string>{"changing", "cleared", "change"}));
  EXPECT_TRUE(l.IsEmptyText());
}

TEST(SxEditStringList, ExpandedLengthsAndLongestLine) {
  TSxEditStringList l;
  l.Add("a\tb");              // 9 with tab width 8
  l.Add("0123456789");        // 10
  l.Add("\xC3\xA9\xC3\xA9");  // 2 characters
  EXPECT_EQ(l.ExpandedLength(0), 9);
  EXPECT_EQ(l.ExpandedLength(2), 2);
  EXPECT_EQ(l.LengthOfLongestLine(), 10);
  l.Exchange(0, 1);  // the cached index follows the longest line
  EXPECT_EQ(l.LengthOfLongestLine(), 10);
  l.Put(0, "x");
  EXPECT_EQ(l.LengthOfLongestLine(), 9);
  l.SetTabWidth(4);
  EXPECT_EQ(l.ExpandedLength(1), 5);
  EXPECT_EQ(l.ExpandedString(1), "a\t\t\tb");
  EXPECT_EQ(l.ExpandedString(5), "");
  EXPECT_EQ(l.ExpandedLength(-1), 0);
  TSxEditStringList empty;
  empty.Add("");
  EXPECT_EQ(empty.LengthOfLongestLine(), 0);
}

TEST(SxEditStringList, LoadStylesAndRoundTrips) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
    TLineBreakStyle style;
    bool roundTrip;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b", ""}, lbsCrLf, true},
      {"a\nb", {"a", "b"}, lbsLf, true},
      {"a\rb", {"a", "b"}, lbsCr, true},
      {"a\n\rb", {"a", "", "b"}, lbsCrLf, false},
      {"abc", {"abc"}, lbsCrLf, true},
      {"", {}, lbsCrLf, true},
      {"\xC3\xA9t\xC3\xA9\n\xE2\x82\xAC \xF0\x9F\x98\x80\n",
       {"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC \xF0\x9F\x98\x80", ""},
       lbsLf,
       true},
      // Not UTF-8: Windows-1252 text.
      {"bad \xFF\xC3 bytes\r\n", {"bad \xC3\xBF\xC3\x83 bytes", ""}, lbsCrLf, true},
  };
  const std::string dir = ::testing::TempDir();
  for (const auto& c : cases) {
    TSxEditStringList l;
    TStringStream in(c.bytes);
    in.SetPosition(static_cast<std::int64_t>(c.bytes.size() / 2));  // loading starts at 0 anyway
    l.LoadFromStream(&in);
    EXPECT_EQ(l.ToVector(), c.lines) << c.bytes;
    EXPECT_EQ(l.LineBreakStyle(), c.style) << c.bytes;
    if (!c.roundTrip) continue;
    TStringStream out;
    l.SaveToStream(&out);
    EXPECT_EQ(out.DataString(), c.bytes);
    const std::string name = dir + "/sx_roundtrip.sql";
    WriteFile(name, "previous");
    l.SaveToFile(name);
    EXPECT_EQ(ReadFile(name), c.bytes);
    TSxEditStringList back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.ToVector(), c.lines);
  }
  TSxEditStringList l;
  l.SetAppendLineBreakAtEnd(true);
  TStringStream in("a\n");
  l.LoadFromStream(&in);
  EXPECT_EQ(l.ToVector(), (std::vector<std::string>{"a"}));
  TStringStream out;
  l.SaveToStream(&out);
  EXPECT_EQ(out.DataString(), "a\n");
}

// SQL files in the encodings users have them: loaded into the editor, edited and saved back
// byte for byte; a character the file's encoding cannot hold is refused, never replaced.
TEST(SxEditFileEncoding, EachKindOfFileLoadsEditsAndSavesByteExact) {
  TEditorSession s;
  TEditorForm f;
  const std::string name = ::testing::TempDir() + "/sx_kinds.sql";
  for (const TSqlFileKind& k : SqlFileKinds()) {
    SCOPED_TRACE(k.Name);
    const std::string saved = k.Saved.empty() ? k.Bytes : k.Saved;
    // The line buffer alone, through a stream and through a file.
    TSxEditStringList l;
    TStringStream in(k.Bytes);
    l.LoadFromStream(&in);
    EXPECT_EQ(l.ToVector(), k.Lines);
    TStringStream out;
    l.SaveToStream(&out);
    EXPECT_EQ(out.DataString(), saved);
    // The editor: loaded, saved unchanged, then with "é" typed at the end of the first line.
    WriteFile(name, k.Bytes);
    f.Edit->Lines()->LoadFromFile(name);
    EXPECT_EQ(f.Edit->Lines()->ToVector(), k.Lines);
    f.Edit->Lines()->SaveToFile(name);
    EXPECT_EQ(ReadFile(name), saved);
    f.Edit->ProcessCommand(ecEditorTop, 0, nullptr);
    f.Edit->ProcessCommand(ecLineEnd, 0, nullptr);
    f.Edit->ProcessCommand(ecChar, U'\u00E9', nullptr);
    f.Edit->Lines()->SaveToFile(name);
    EXPECT_EQ(ReadFile(name), k.Edited);
  }
  std::remove(name.c_str());
}

TEST(SxEditFileEncoding, Detection) {
  struct Case {
    std::string bytes;
    TSxFileEncoding encoding;
  } cases[] = {
      {"", feUtf8},
      {"SELECT 1", feUtf8},
      {"\xEF\xBB\xBF", feUtf8Bom},
      {std::string("\xFF\xFE", 2), feUtf16LE},
      {std::string("\xFE\xFF\0a", 4), feUtf16BE},
      {std::string("a\0b", 3), feUtf8},  // NUL bytes without a UTF-16 mark: not text, refused by the window
      {"caf\xE9", feAnsi},
      {"\xC3", feAnsi},          // a sequence cut off at the end
      {"\xC0\xAF", feAnsi},      // an over-long form
      {"\xED\xA0\x80", feAnsi},  // a surrogate written as UTF-8
      // UTF-16 marks before what is not UTF-16: an odd byte, a lone surrogate, a missing partner.
      {std::string("\xFF\xFE"
                   "a",
                   3),
       feAnsi},
      {std::string("\xFF\xFE\x00\xDC", 4), feAnsi},
      {std::string("\xFE\xFF\xD8\x3D\x00\x61", 6), feAnsi},
      {std::string("\xFE\xFF\xD8\x3D", 4), feAnsi},
  };
  for (const Case& c : cases) EXPECT_EQ(SxDetectFileEncoding(c.bytes), c.encoding) << ::testing::PrintToString(c.bytes);
  // A file holding only a byte-order mark keeps it.
  for (const std::string& bom : {std::string("\xEF\xBB\xBF"), std::string("\xFE\xFF")}) {
    TSxEditStringList l;
    TStringStream in(bom);
    l.LoadFromStream(&in);
    EXPECT_EQ(l.Count(), 0);
    TStringStream out;
    l.SaveToStream(&out);
    EXPECT_EQ(out.DataString(), bom);
  }
}

// Bytes after a UTF-16 byte-order mark that are no UTF-16 are read as Windows-1252; what is wrong
// with them is told, where it is (line and column in the text before it, and the byte).
TEST(SxEditFileEncoding, WhatMakesBytesAfterAUtf16MarkNoUtf16) {
  const std::string lone = "it starts with a UTF-16 byte-order mark but holds a lone surrogate, ";
  const std::string half = "it starts with a UTF-16 byte-order mark but ends in half a character ";
  struct Case {
    std::string bytes;
    std::string fault;
  } cases[] = {
      {std::string("\xFF\xFE"
                   "a\0\n\0b\0\x00\xDC",
                   10),
       lone + "0xDC00 (line 2, column 2, byte 8)."},
      {std::string("\xFE\xFF\xD8\x3D\x00\x61", 6), lone + "0xD83D (line 1, column 1, byte 2)."},
      {std::string("\xFE\xFF\x00"
                   "a\xD8\x3D",
                   6),
       lone + "0xD83D (line 1, column 2, byte 4)."},
      // CR LF is one line break; a surrogate pair is one character.
      {std::string("\xFF\xFE"
                   "a\0\r\0\n\0\x3D\xD8\x00\xDE"
                   "c",
                   13),
       half + "(line 2, column 2, byte 12): it has an odd number of bytes."},
      {std::string("\xFF\xFE"
                   "a\0",
                   4),
       ""},
      {std::string("a\0b", 3), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SxUtf16Fault(c.bytes), c.fault) << ::testing::PrintToString(c.bytes);
    // The line buffer keeps it from its last load.
    TSxEditStringList l;
    TStringStream in(c.bytes);
    l.LoadFromStream(&in);
    EXPECT_EQ(l.Utf16Fault(), c.fault) << ::testing::PrintToString(c.bytes);
  }
}

TEST(SxEditFileEncoding, EveryWindows1252ByteRoundTrips) {
  std::string all;
  for (int b = 1; b < 256; ++b)
    if (b != '\r' && b != '\n') all += static_cast<char>(b);
  all += '\xFF';  // not UTF-8 whatever comes before
  const std::string text = SxDecodeFileText(all, feAnsi);
  EXPECT_TRUE(Utf8IsValid(text));
  EXPECT_EQ(SxFindUnencodable(text, feAnsi), std::string::npos);
  std::string back;
  SxAppendEncoded(back, text, feAnsi);
  EXPECT_EQ(back, all);
}

// A character the file's encoding cannot hold is refused with a message naming it; the file on
// disk stays as it was, and nothing is written to a stream.
TEST(SxEditFileEncoding, ACharacterTheEncodingCannotHoldIsRefused) {
  struct Case {
    std::string file;
    std::string put;  // the new second line
    std::string message;
  } cases[] = {
      {"a\r\ncaf\xE9", "x \xE6\x97\xA5 y",
       "The character \"\xE6\x97\xA5\" (U+65E5) in line 2, column 3 cannot be saved in Windows-1252, the encoding "
       "of the file; nothing was saved."},
      {"a\r\ncaf\xE9", "\xC2\x80",  // U+0080: the byte 0x80 is the euro sign
       "The character \"\xC2\x80\" (U+0080) in line 2, column 1 cannot be saved in Windows-1252, the encoding of "
       "the file; nothing was saved."},
      {"a\r\ncaf\xE9", "\xF0\x9F\x98\x80",
       "The character \"\xF0\x9F\x98\x80\" (U+1F600) in line 2, column 1 cannot be saved in Windows-1252, the "
       "encoding of the file; nothing was saved."},
      {"a\r\ncaf\xE9", "\xC3\xA9\xFF",
       "The byte 0xFF in line 2, column 2 is not a character and cannot be saved in Windows-1252, the encoding of "
       "the file; nothing was saved."},
      {std::string("\xFF\xFE"
                   "a\0",
                   4),
       "\xE6\x97\xA5\xC3",
       "The byte 0xC3 in line 2, column 2 is not a character and cannot be saved in UTF-16, the encoding of the "
       "file; nothing was saved."},
  };
  const std::string name = ::testing::TempDir() + "/sx_refused.sql";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TSxEditStringList l;
    TStringStream in(c.file);
    l.LoadFromStream(&in);
    if (l.Count() < 2) l.Add("");
    l.Put(1, c.put);
    WriteFile(name, c.file);
    try {
      l.SaveToFile(name);
      ADD_FAILURE() << "saved";
    } catch (ESxEditStringList& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(ReadFile(name), c.file);
    TStringStream out;
    EXPECT_THROW(l.SaveToStream(&out), ESxEditStringList);
    EXPECT_EQ(out.DataString(), "");
  }
  std::remove(name.c_str());
}

TEST(SxEditStringList, SaveKeepsPreviousFileOnWriteFailureAndKeepsMode) {
  namespace fs = std::filesystem;
  const std::string dir = ::testing::TempDir() + "/sx_save";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string name = dir + "/query.sql";
  WriteFile(name, "old text");
  chmod(name.c_str(), 0600);
  TSxEditStringList l;
  l.Add(std::string(200000, 'x'));
  // A file-size limit makes every write past 1000 bytes fail, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_THROW(l.SaveToFile(name), EStreamError);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(ReadFile(name), "old text");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
  l.Put(0, "new");
  l.SaveToFile(name);
  EXPECT_EQ(ReadFile(name), "new");
  struct stat st {};
  stat(name.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  fs::remove_all(dir);
}

TEST(SxHighlighterAttributes, RegistryForms) {
  const std::string file = ::testing::TempDir() + "/sx_highlighters.ini";
  std::remove(file.c_str());
  TMemIniFile ini(file);
  TSxHighlighterAttributes a("Comment");
  int changes = 0;
  a.OnChange = [&](TObject*) { ++changes; };
  a.SetStyle(sxfsBold | sxfsUnderline);
  a.SetForeground(clNavy);
  a.SetForeground(clNavy);
  EXPECT_EQ(changes, 2);
  TSxRegistry reg(&ini);
  ASSERT_TRUE(reg.OpenKey("\\Software\\Highlighters\\SQL", true));
  EXPECT_TRUE(a.SaveToRegistry(reg));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Highlighters\\SQL");
  EXPECT_EQ(ini.ReadString("Software\\Highlighters\\SQL\\Comment", "Style", ""), "5");
  TSxHighlighterAttributes b("Comment");
  EXPECT_TRUE(b.LoadFromRegistry(reg));
  EXPECT_EQ(b.Style(), sxfsBold | sxfsUnderline);
  EXPECT_EQ(b.Foreground(), clNavy);
  EXPECT_EQ(b.Background(), clNone);
  TSxHighlighterAttributes missing("Nothing");
  EXPECT_FALSE(missing.LoadFromRegistry(reg));
  // Assign: once when anything differs, never when all is equal.
  changes = 0;
  a.Assign(&b);
  EXPECT_EQ(changes, 0);
  b.SetBackground(clWhite);
  a.Assign(&b);
  EXPECT_EQ(changes, 1);

  // Older layouts.
  ini.WriteString("Old", "Comment", ",,BU,0,1,2,3");
  TSxHighlighterAttributes o("Comment");
  EXPECT_TRUE(o.LoadFromOldRegistry(&ini, "Old", "Comment", true));
  EXPECT_EQ(o.Background(), clWindow);
  EXPECT_EQ(o.Foreground(), clGreen);
  EXPECT_EQ(o.Style(), sxfsBold | sxfsUnderline);
  ini.WriteString("Old", "Bad", ",,B,0,0,16,3");
  EXPECT_FALSE(o.LoadFromOldRegistry(&ini, "Old", "Bad", true));  // palette index out of range
  for (auto [name, value] : {std::pair{"Foreground Color New", "clRed"},
                             {"Background Color", "15"},
                             {"Bold", "FALSE"},
                             {"Italic", "1"},
                             {"Default Foreground", "0"},
                             {"Default Background", "0"}})
    ini.WriteString("Keys\\Number", name, value);
  TSxHighlighterAttributes k("Number");
  EXPECT_FALSE(k.LoadFromOldRegistry(&ini, "Keys", "Number", false));  // "Underline" missing
  EXPECT_EQ(k.Foreground(), clNone);
  ini.WriteString("Keys\\Number", "Underline", "true");
  EXPECT_TRUE(k.LoadFromOldRegistry(&ini, "Keys", "Number", false));
  EXPECT_EQ(k.Foreground(), clRed);
  EXPECT_EQ(k.Background(), clWhite);
  EXPECT_EQ(k.Style(), sxfsItalic | sxfsUnderline);
}

TEST(SxEditStringList, FileWriterAndNewFileMode) {
  // The writer flushes what is left when it is destroyed, and grows its buffer for a long line.
  const std::string written = ::testing::TempDir() + "/sx_writer.txt";
  {
    TSxEditFileWriter w(new TFileStream(written, fmCreate));
    w.SetLineBreakStyle(lbsCr);
    w.WriteLine(std::string(20000, 'y'));
    w.Flush();
    w.Write("tail");
  }
  EXPECT_EQ(ReadFile(written), std::string(20000, 'y') + "\rtail");
  std::remove(written.c_str());
  // A file that did not exist gets the permissions of any new file (0666 less the umask).
  const std::string name = ::testing::TempDir() + "/sx_new_mode.sql";
  std::remove(name.c_str());
  const mode_t mask = umask(027);
  TSxEditStringList l;
  l.Add("x");
  l.SaveToFile(name);
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  std::remove(name.c_str());
}

TEST(SxEditStringList, SaveRefusesAReadOnlyFile) {
  if (geteuid() == 0) GTEST_SKIP() << "every file is writable for root";
  const std::string name = ::testing::TempDir() + "/sx_read_only.sql";
  std::remove(name.c_str());
  WriteFile(name, "kept");
  chmod(name.c_str(), 0444);
  TSxEditStringList l;
  l.Add("new");
  EXPECT_THROW(l.SaveToFile(name), EStreamError);
  EXPECT_EQ(ReadFile(name), "kept");
  chmod(name.c_str(), 0644);
  std::remove(name.c_str());
}

// A line's index kept through edits inside the line, joins with a neighbour and the breaks
// that undo them maps characters, bytes and columns as an index built afresh for the same text
// does; the edit reported is the one made.
TEST(SxEditStringList, IndexKeptThroughEditsMatchesARebuiltOne) {
  auto line = [](int words, bool mixed) {
    std::string s;
    for (int i = 0; i < words; ++i) s += mixed ? (i % 3 == 0 ? "\t\xC3\xA9t\xC3\xA9 " : i % 3 == 1 ? "ab\tc " : "\xE6\x97\xA5x ") : "word ";
    return s;
  };
  struct Edit {
    double at;  // where, as a fraction of the line's bytes
    int cut;    // bytes removed (extended to whole characters)
    std::string put;
    int join = 0;  // -1: the line above joins it with put between, 1: the line below; then broken again;
                   // 2: broken in two at `at`, both parts long, and joined again with put between
    bool inPlace = false;  // through EditLine rather than Put
    int times = 1;  // made again after the text put, as typing or Delete does
  };
  const Edit edits[] = {{0, 0, "q"},  {0.5, 0, "q"},   {1, 0, "q"},      {0.3, 0, "\t"},  {0.31, 1, ""},
                        {0.7, 0, "\xC3\xA9"}, {0.2, 300, ""}, {0.6, 5, "x\ty"}, {0.99, 2, ""}, {0.4, 0, std::string(400, 'z')},
                        {0, 1, ""}, {0.5, 1, "\t\t"}, {0, 0, "", -1}, {0, 0, "\t\xC3\xA9", -1}, {0, 0, "", 1}, {0, 0, "\t", 1},
                        {0, 0, "q", 0, true}, {1, 0, "\t", 0, true}, {0, 3, "", 0, true}, {0.5, 300, "\xC3\xA9\t", 0, true},
                        {0.1, 0, std::string(300, '\t'), 0, true}, {0.37, 0, "", 2}, {0.61, 0, " ", 2},
                        {0.5, 0, "\t", 2},
                        // Typed and deleted in one place past two mark steps.
                        {0.5, 0, "q", 0, true, 300}, {0, 0, "\xC3\xA9", 0, true, 300}, {0.5, 1, "", 0, true, 300},
                        {0.2, 0, "\t", 0, true, 40}};
  for (int tabWidth : {8, 3, 1}) {
    for (bool mixed : {false, true}) {
      TSxEditStringList l;
      l.SetTabWidth(tabWidth);
      l.Add("x");
      l.Add(line(400, mixed));
      l.Add("y\t\xC3\xA9");
      l.CharCount(1);  // the index exists before the edits
      auto same = [&](int index, const std::string& s) { ExpectIndexAsFresh(l, index, s); };
      for (const Edit& e : edits) {
        SCOPED_TRACE(testing::Message() << "tab " << tabWidth << (mixed ? " mixed" : " ascii") << " at " << e.at
                                        << " join " << e.join);
        std::string s = l.Get(1);
        if (e.join == 2) {
          // The joined line takes the other part's marks (moved, re-aligned past a tab).
          std::size_t at = static_cast<std::size_t>(e.at * static_cast<double>(s.size()));
          while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
          l.SplitLine(1, at);
          ASSERT_NO_FATAL_FAILURE(same(1, s.substr(0, at)));
          ASSERT_NO_FATAL_FAILURE(same(2, s.substr(at)));
          l.JoinLines(1, e.put);
          ASSERT_NO_FATAL_FAILURE(same(1, s.substr(0, at) + e.put + s.substr(at)));
          continue;
        }
        if (e.join != 0) {
          const std::string other = l.Get(1 + e.join);
          const int first = e.join < 0 ? 0 : 1;
          l.JoinLines(first, e.put);
          ASSERT_EQ(l.Count(), 2);
          const std::string joined = e.join < 0 ? other + e.put + s : s + e.put + other;
          ASSERT_NO_FATAL_FAILURE(same(first, joined));
          const std::size_t cut = e.join < 0 ? other.size() : s.size();
          l.SplitLine(first, cut);
          ASSERT_EQ(l.Count(), 3);
          ASSERT_NO_FATAL_FAILURE(same(first, joined.substr(0, cut)));
          ASSERT_NO_FATAL_FAILURE(same(first + 1, joined.substr(cut)));
          continue;
        }
        std::size_t at = static_cast<std::size_t>(e.at * static_cast<double>(s.size()));
        while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
        for (int t = 0; t < e.times; ++t, at += e.put.size()) {
          std::size_t end = std::min(s.size(), at + static_cast<std::size_t>(e.cut));
          while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
          s.replace(at, end - at, e.put);
          if (e.inPlace)
            l.EditLine(1, at, end - at, e.put);
          else
            l.Put(1, s);
        }
        const TSxInLineEdit& edit = l.LastLineEdit();
        ASSERT_EQ(edit.Line, 1);
        EXPECT_EQ(edit.Char, SxCharCount(s.substr(0, edit.Byte)));
        EXPECT_EQ(edit.NewChars, SxCharCount(s.substr(edit.Byte, edit.NewBytes)));
        ASSERT_NO_FATAL_FAILURE(same(1, s));
      }
    }
  }
}

// A long line of plain text (a character is a byte and a column) that gets its first tab or
// multi-byte character, wherever the edit falls against the index's steps and whatever it
// replaced, maps as an index built afresh does.
TEST(SxEditStringList, FirstTabOrAccentInAPlainLineMatchesAFreshIndex) {
  struct Case {
    std::size_t at, cut;
    std::string put;
  } cases[] = {
      {0, 0, "\t"},     {127, 0, "\t"},    {128, 0, "\xC3\xA9"}, {129, 3, "\t\t"}, {255, 1, "\xE6\x97\xA5"},
      {256, 0, "a\tb"}, {1000, 700, "\t"}, {4999, 1, "\t"},      {5000, 0, "x\t"}, {300, 0, std::string(300, '\t')},
      {700, 0, "\xA9"}, {10, 2, "x\xC3"},  {0, 5000, "\xC3\xA9"}};
  std::string plain;
  while (plain.size() < 5000) plain += "select a.b from t ";
  plain.resize(5000);
  for (int tabWidth : {8, 3, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "tab " << tabWidth << " at " << c.at << " cut " << c.cut);
      TSxEditStringList l;
      l.SetTabWidth(tabWidth);
      l.Add(plain);
      ASSERT_EQ(l.CharCount(0), 5000);  // the plain line's index exists before the edit
      std::string s = std::string(plain).replace(c.at, c.cut, c.put);
      l.EditLine(0, c.at, c.cut, c.put);
      ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, 0, s));
      // Typing on in the line keeps it so.
      l.EditLine(0, c.at / 2, 0, "\t\xC3\xA4");
      ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, 0, s.insert(c.at / 2, "\t\xC3\xA4")));
    }
  }
}

// Lone lead and continuation bytes are a character each; an edit that puts them beside others
// (joining them into a valid sequence or parting one) leaves the line's index as a fresh index
// of the same text, in a short line and in a long one with marks.
TEST(SxEditStringList, LoneBytesEditedIndexEqualsAFreshOne) {
  struct Case {
    const char* line;
    std::size_t at, count;
    const char* text;
  } cases[] = {
      {"x 'a' (1, 2", 4, 0, "\xA9\xC3"}, {"ab\xC3 cd", 3, 1, "\xA9"},     {"\xE6\x97 q", 2, 0, "\x97"},
      {"a\xA9\xA9\xA9 b", 1, 2, ""},     {"\xC3\xA9x", 1, 0, "Z"},        {"p\xF0\x9F\x98 q", 4, 1, "\x80"},
      {"\xC3\xA9\xC3\xA9", 2, 1, ""},    {"tab\there\xE6", 8, 0, "\x97\xA5"},
  };
  std::string pad;
  while (pad.size() < 600) pad += "\xC3\x84x\t";
  for (const Case& c : cases)
    for (const bool longLine : {false, true}) {
      const std::string head = longLine ? pad : std::string();
      TSxEditStringList edited;
      edited.Add(head + c.line + (longLine ? pad : std::string()));
      (void)edited.CharCount(0);
      edited.EditLine(0, head.size() + c.at, c.count, c.text);
      TSxEditStringList fresh;
      fresh.Add(edited.Get(0));
      SCOPED_TRACE(std::string(c.line) + (longLine ? " (long)" : ""));
      ASSERT_EQ(edited.CharCount(0), fresh.CharCount(0));
      for (int ch = 1; ch <= fresh.CharCount(0) + 1; ++ch) {
        ASSERT_EQ(edited.CharOffset(0, ch), fresh.CharOffset(0, ch)) << ch;
        ASSERT_EQ(edited.CharToColumn(0, ch), fresh.CharToColumn(0, ch)) << ch;
      }
    }
  // Joins of lines, the longer either one, whose seam joins a lead byte to continuation
  // bytes, and breaks that part such a sequence.
  auto same = [](TSxEditStringList& edited) {
    TSxEditStringList fresh;
    for (int i = 0; i < edited.Count(); ++i) fresh.Add(edited.Get(i));
    for (int i = 0; i < edited.Count(); ++i) {
      ASSERT_EQ(edited.CharCount(i), fresh.CharCount(i)) << i;
      for (int ch = 1; ch <= fresh.CharCount(i) + 1; ++ch) ASSERT_EQ(edited.CharOffset(i, ch), fresh.CharOffset(i, ch)) << ch;
    }
  };
  for (const char* between : {"", "\xA9", "x"})
    for (const bool upperLonger : {false, true}) {
      TSxEditStringList edited;
      edited.Add((upperLonger ? pad : std::string()) + "a\xE6\x97");
      edited.Add(std::string("\xA5\xA9 b") + (upperLonger ? std::string() : pad));
      for (int i = 0; i < 2; ++i) (void)edited.CharCount(i);
      edited.JoinLines(0, between);
      SCOPED_TRACE(std::string("join ") + between + (upperLonger ? " upper longer" : ""));
      same(edited);
      const std::size_t cut = edited.Get(0).find('\xA5');
      edited.SplitLine(0, cut);
      same(edited);
    }
}

// A long line emptied (by an edit in place or by Put) and then joined with its neighbour, the
// emptied line above or below it, by Delete at its end or Backspace at the next line's start:
// the joined line maps as a fresh one does, whatever script the emptied line held (Latin the
// control), and so do the lines broken from it again.
TEST(SxEditStringList, LongLineEmptiedAndJoinedMatchesAFreshIndex) {
  for (int script = 0; script < scriptlines::kEveryScript; ++script)
    for (const int chars : {200, 2000})
      for (const int other : {0, 9})  // the neighbour: Latin, Latin with accents
        for (const bool below : {false, true})
          for (const bool inPlace : {false, true}) {
            SCOPED_TRACE(testing::Message() << scriptlines::kScripts[script].Name << ", " << chars << " characters, "
                                            << scriptlines::kScripts[other].Name << (below ? " above it" : " below it")
                                            << (inPlace ? ", cut in place" : ", put empty"));
            const std::string line = scriptlines::ScriptLine(script, chars), next = scriptlines::ScriptLine(other, 300);
            TSxEditStringList l;
            l.Add(below ? next : line);
            l.Add(below ? line : next);
            l.Add("end");
            for (int i = 0; i < 3; ++i) (void)l.CharCount(i);
            const int emptied = below ? 1 : 0;
            if (inPlace)
              l.EditLine(emptied, 0, line.size(), std::string_view());
            else
              l.Put(emptied, std::string());
            ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, emptied, ""));
            l.JoinLines(0);
            ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, 0, next));
            // Typed at the joined line's end, broken and joined again.
            l.EditLine(0, next.size(), 0, "Z");
            ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, 0, next + "Z"));
            l.SplitLine(0, 0);
            ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, 0, ""));
            ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, 1, next + "Z"));
            l.JoinLines(0);
            ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, 0, next + "Z"));
          }
}

// A short line joined before a long one that starts with marks no letter carried (a variation
// selector, a virama, an accent), which now go on the short line's last letter: the joined
// line's measures are those of the line measured afresh, whatever script follows the marks
// (Latin the control).
TEST(SxEditStringList, MarksJoinedOntoTheLineBeforeMatchAFreshIndex) {
  for (int script = 0; script < scriptlines::kEveryScript; ++script)
    for (const char* upper : {"(", "a"})
      for (const char* lead : {"\uFE0F\uFE0F", "\u094D", "\u0301"}) {
        SCOPED_TRACE(testing::Message() << scriptlines::kScripts[script].Name << ", " << upper << " joined to "
                                        << lead);
        const std::string line = lead + scriptlines::ScriptLine(script, 300);
        TSxEditStringList l;
        l.Add(upper);
        l.Add(line);
        for (int i = 0; i < 2; ++i) (void)l.CharCount(i);
        l.JoinLines(0);
        ASSERT_NO_FATAL_FAILURE(ExpectIndexAsFresh(l, 0, upper + line));
      }
}

// Every character's byte and column, the index marks' own among them (a caret at a long line's
// start), as one walk from the line's start gives them, on lines of every script.
TEST(SxEditStringList, OffsetsAndColumnsAsAWalkFromTheLineStart) {
  for (int script = 0; script < scriptlines::kEveryScript; ++script) {
    SCOPED_TRACE(scriptlines::kScripts[script].Name);
    const std::string s = scriptlines::ScriptLine(script, 700) + "\t" + scriptlines::ScriptLine(script, 300);
    TSxEditStringList l;
    l.Add(s);
    const int chars = l.CharCount(0);
    std::size_t pos = 0, clusterEnd = 0;
    int x = 0;
    for (int c = 1; c <= chars + 1; ++c) {
      ASSERT_EQ(l.CharOffset(0, c), pos) << c;
      ASSERT_EQ(l.CharToColumn(0, c), x + 1) << c;
      if (pos < s.size()) {
        int n = 1;
        x += SxCellsAt(s, pos, x, l.TabWidth(), n, &clusterEnd);
        pos += static_cast<std::size_t>(n);
      }
    }
  }
}

// The stretches of a line kept between its index marks answer as a walk from the mark does, through
// edits in and across lines, lines moved and tab widths changed, asked over and again near the
// last place as a caret's keys ask, and at a line's end as End asks.
TEST(SxEditStringList, KeptStretchesAnswerAsWalksFromTheMarks) {
  std::mt19937 rng(1216);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto line = [&](int chars) {
    const std::string words = scriptlines::kScripts[pick(scriptlines::kEveryScript)].Words;
    std::string s = scriptlines::ScriptLine(pick(scriptlines::kEveryScript), chars);
    return pick(3) == 0 ? s + "\t" + words : s;
  };
  auto charStart = [](const std::string& s, std::size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return std::min(at, s.size());
  };
  TSxEditStringList l;
  for (int i = 0; i < 4; ++i) l.Add(line(50 + pick(1500)));
  int near = 1;
  for (int step = 0; step < 2000; ++step) {
    const int index = pick(l.Count());
    const std::string s = l.Get(index);
    switch (pick(12)) {
      case 0: l.Put(index, s.substr(0, charStart(s, rng() % (s.size() + 1))) + line(pick(300))); break;
      case 1: {
        const std::size_t at = charStart(s, rng() % (s.size() + 1)), end = charStart(s, at + rng() % 12);
        // Now and then bytes that start no character, or a sequence cut short.
        l.EditLine(index, at, end - at,
                   pick(2)   ? "\u0E31"
                   : pick(2) ? "q\t"
                   : pick(3) ? "\U0001F44D\U0001F3FD"
                   : pick(2) ? "\xE0\xB8"
                             : "\x80\u0301");
        break;
      }
      case 2:
        if (l.Count() > 2) l.JoinLines(std::min(index, l.Count() - 2), pick(2) ? "" : "\u0301");
        break;
      case 3: l.SplitLine(index, charStart(s, rng() % (s.size() + 1))); break;
      case 4: l.Insert(index, line(pick(900))); break;
      case 5:
        if (l.Count() > 2) l.Delete(index);
        break;
      case 6: l.Exchange(index, pick(l.Count())); break;
      case 7: l.SetTabWidth(1 + pick(8)); break;
      default: break;
    }
    // Widths known before the edit and moved by it, as measured afresh.
    for (int i = 0; i < l.Count(); ++i)
      ASSERT_EQ(l.ExpandedLength(i), GetExpandedLength(l.Get(i), l.TabWidth())) << "step " << step << " line " << i;
    for (int q = 0; q < 20; ++q) {
      const int i = pick(l.Count());
      const int chars = l.CharCount(i);
      // Now and then End's caret, whose first ask walks the line's last stretch whole.
      near = pick(4) == 0   ? 1 + pick(chars + 3)
             : pick(6) == 0 ? chars + 1
                            : std::max(1, near + pick(5) - 2);
      const int c = near;
      const int column = std::max(1, l.CharToColumn(i, c) + pick(7) - 3);
      auto answers = [&] {
        int start = 0, end = 0;
        if (c >= 1 && c <= chars) l.ClusterAround(i, c, start, end);
        // The column's character with its byte and column from one walk, asked first (its
        // stretch not yet kept) and again, as its three questions apart give them.
        std::size_t byte = 0;
        int col = 0;
        const int at = l.ColumnPlace(i, column, byte, col);
        const std::vector<long long> place{at, static_cast<long long>(byte), col};
        EXPECT_EQ(place, (std::vector<long long>{l.ColumnToChar(i, column), static_cast<long long>(l.CharOffset(i, at)),
                                                 l.CharToColumn(i, at)}))
            << "line " << i << " column " << column;
        return std::vector<long long>{static_cast<long long>(l.CharOffset(i, c)), l.CharToColumn(i, c),
                                      l.ClusterStart(i, c), l.ClusterEnd(i, c), start, end, l.ColumnToChar(i, column),
                                      at, static_cast<long long>(byte), col};
      };
      const std::vector<long long> kept = answers();
      SxKeepLineStretches(false);
      const std::vector<long long> walked = answers();
      SxKeepLineStretches(true);
      ASSERT_EQ(kept, walked) << "step " << step << " line " << i << " char " << c << " of " << chars;
    }
  }
}
