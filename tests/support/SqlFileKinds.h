#pragma once
// SQL files as users have them: the bytes on disk, the lines the editor shows, the bytes saved
// unchanged and the bytes saved after "é" is typed at the end of the first line.

#include <string>
#include <vector>

struct TSqlFileKind {
  const char* Name;
  std::string Bytes;
  std::vector<std::string> Lines;
  std::string Saved;  // saved unchanged; empty: the bytes loaded
  std::string Edited;
};

inline std::vector<TSqlFileKind> SqlFileKinds() {
  using std::string;
  const string le = string("\xFF\xFE", 2), be = string("\xFE\xFF", 2);
  return {
      {"UTF-8", "SELECT '\xC3\xA9t\xC3\xA9' \xE6\x97\xA5\nFROM T\n", {"SELECT '\xC3\xA9t\xC3\xA9' \xE6\x97\xA5", "FROM T", ""}, "",
       "SELECT '\xC3\xA9t\xC3\xA9' \xE6\x97\xA5\xC3\xA9\nFROM T\n"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFSELECT 1 FROM RDB$DATABASE\r\n", {"SELECT 1 FROM RDB$DATABASE", ""}, "",
       "\xEF\xBB\xBFSELECT 1 FROM RDB$DATABASE\xC3\xA9\r\n"},
      {"UTF-8 with a byte-order mark and a byte that is not UTF-8", "\xEF\xBB\xBF-- \xFF\n", {"-- \xFF", ""}, "",
       "\xEF\xBB\xBF-- \xFF\xC3\xA9\n"},
      {"Windows-1252", "SELECT '\x80 \x93" "caf\xE9\x94'\r\n-- \x85\x8A\x9F",
       {"SELECT '\xE2\x82\xAC \xE2\x80\x9C" "caf\xC3\xA9\xE2\x80\x9D'", "-- \xE2\x80\xA6\xC5\xA0\xC5\xB8"}, "",
       "SELECT '\x80 \x93" "caf\xE9\x94'\xE9\r\n-- \x85\x8A\x9F"},
      // Latin-1 letters, and the five bytes Windows-1252 leaves free: control characters.
      {"Latin-1", "-- na\xEFve \xA0\xFF\xC0\r-- \x81\x8D\x8F\x90\x9D\r",
       {"-- na\xC3\xAFve \xC2\xA0\xC3\xBF\xC3\x80", "-- \xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", ""}, "",
       "-- na\xEFve \xA0\xFF\xC0\xE9\r-- \x81\x8D\x8F\x90\x9D\r"},
      {"UTF-16 LE", le + string("S\0E\0L\0 \0\xE5\x65\x3D\xD8\x00\xDE\r\0\n\0x\0", 20),
       {"SEL \xE6\x97\xA5\xF0\x9F\x98\x80", "x"}, "",
       le + string("S\0E\0L\0 \0\xE5\x65\x3D\xD8\x00\xDE\xE9\0\r\0\n\0x\0", 22)},
      {"UTF-16 BE", be + string("\0S\0E\0L\0 \x65\xE5\xD8\x3D\xDE\x00\0\n\0x", 18),
       {"SEL \xE6\x97\xA5\xF0\x9F\x98\x80", "x"}, "", be + string("\0S\0E\0L\0 \x65\xE5\xD8\x3D\xDE\x00\0\xE9\0\n\0x", 20)},
      // Mixed line breaks are saved in CR LF, as a file with CR LF among them is taken to be.
      {"mixed line breaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd", "a\xC3\xA9\r\nb\r\nc\r\nd"},
  };
}
