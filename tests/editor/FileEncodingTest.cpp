// SQL files in the encodings users have them: loaded into the editor, edited and saved back
// byte for byte; a character the file's encoding cannot hold is refused, never replaced.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "EditorTestUtil.h"
#include "editor/SxEditFileEncoding.h"
#include "editor/SxEditTextBuffer.h"
#include "platform/core/Utf8.h"
#include "support/SqlFileKinds.h"

namespace {
std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void WriteAll(const std::string& name, const std::string& data) { std::ofstream(name, std::ios::binary) << data; }
}  // namespace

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
    WriteAll(name, k.Bytes);
    f.Edit->Lines()->LoadFromFile(name);
    EXPECT_EQ(f.Edit->Lines()->ToVector(), k.Lines);
    f.Edit->Lines()->SaveToFile(name);
    EXPECT_EQ(ReadAll(name), saved);
    f.Edit->ProcessCommand(ecEditorTop, 0, nullptr);
    f.Edit->ProcessCommand(ecLineEnd, 0, nullptr);
    f.Edit->ProcessCommand(ecChar, U'\u00E9', nullptr);
    f.Edit->Lines()->SaveToFile(name);
    EXPECT_EQ(ReadAll(name), k.Edited);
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
      {std::string("\xFF\xFE" "a", 3), feAnsi},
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
      {std::string("\xFF\xFE" "a\0", 4), "\xE6\x97\xA5\xC3",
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
    WriteAll(name, c.file);
    try {
      l.SaveToFile(name);
      ADD_FAILURE() << "saved";
    } catch (ESxEditStringList& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(ReadAll(name), c.file);
    TStringStream out;
    EXPECT_THROW(l.SaveToStream(&out), ESxEditStringList);
    EXPECT_EQ(out.DataString(), "");
  }
  std::remove(name.c_str());
}
