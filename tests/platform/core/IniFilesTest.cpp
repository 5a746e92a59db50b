/*
 * Checks that ini files are read, changed and saved correctly through TIniFile, whose writes reach
 * the disk at once, and TMemIniFile, which holds changes until UpdateFile. The fixture gives each
 * test a path of its own and clears it before and after. An fsync defined here stands in front of
 * the C library's: while a path is watched it notes what is synced and what the watched file
 * holds, and the last test reads those notes to prove the order of a save.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/IniFiles.h"

namespace {

// Binary mode keeps line ends as stored, so tests compare exact bytes. A file that cannot be
// opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every fsync of this program while `gSyncWatched` names a file: what was synced and what the
// file held at that moment.
struct TSync {
  std::string synced, fileHeld;
};
std::string gSyncWatched;
std::vector<TSync> gSyncs;

}  // namespace

// Seen before the C library's own: the program's fsync calls are watched, then made.
extern "C" int fsync(int fd) {
  using TFsync = int (*)(int);
  // RTLD_NEXT finds the definition after this one in the search order; calling fsync by name here
  // would recurse for ever.
  static const auto real = reinterpret_cast<TFsync>(::dlsym(RTLD_NEXT, "fsync"));
  if (!gSyncWatched.empty()) {
    char target[PATH_MAX] = {};
    // On Linux this link names the file behind the descriptor. readlink adds no terminator, so the
    // text is built from the returned length, and a failure is noted as an empty name.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    // Noted before the real call and read through the path, so the text shows whether the rename
    // has already happened.
    gSyncs.push_back({n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string(), ReadWhole(gSyncWatched)});
  }
  return real(fd);
}

namespace {

class IniFiles : public ::testing::Test {
protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart.
    path = ::testing::TempDir() + "coreB_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
    // A leftover from an earlier run would break tests that start without a file.
    std::remove(path.c_str());
  }
  void TearDown() override {
    std::remove(path.c_str());
    std::remove((path + ".lock").c_str());
  }
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // caller goes on.
  void WriteFile(const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  std::string ReadFile() { return ReadWhole(path); }
  std::string path;
};

TEST_F(IniFiles, IntegersAndBooleansWithDefaults) {
  WriteFile(
      "[Opts]\nOn=1\nOff=0\nTwo=2\nNeg=-1\nHex=0x1F\nBad=abc\nEmpty=\nSpaced =  7  \nBig=99999999999\n"
      "Frac=2.5\nPlus=+5\nPlusMinus=+-5\n");
  TIniFile ini(path);
  struct Case {
    const char* key;
    int asInt;    // with default -7
    bool asBool;  // with default true
  };
  // Texts that are not wholly a 32-bit integer give the default -7: 2.5, +-5, and 99999999999,
  // which is above 2147483647. Off is the one row whose stored value overturns the boolean
  // default.
  const Case cases[] = {
      {"On", 1, true},    {"Off", 0, false},   {"Two", 2, true},        {"Neg", -1, true}, {"Hex", 31, true},
      {"Bad", -7, true},  {"Empty", -7, true}, {"Spaced", 7, true},     {"Big", -7, true}, {"Missing", -7, true},
      {"Frac", -7, true}, {"Plus", 5, true},   {"PlusMinus", -7, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadInteger("opts", c.key, -7), c.asInt) << c.key;
    EXPECT_EQ(ini.ReadBool("OPTS", c.key, true), c.asBool) << c.key;
  }
  EXPECT_FALSE(ini.ReadBool("Opts", "Missing", false));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Opts", "Frac", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Opts", "Bad", 1.25), 1.25);
  EXPECT_EQ(ini.ReadString("Nope", "On", "dflt"), "dflt");
}

TEST_F(IniFiles, MissingFileReadsDefaultsAndIsCreatedByFirstWriteWithMode) {
  TIniFile ini(path, 0600);
  EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("S"));
  struct stat st {};
  EXPECT_NE(::stat(path.c_str(), &st), 0);  // reading does not create it
  ini.WriteBool("S", "On", true);
  ini.WriteBool("S", "Off", false);
  ini.WriteInteger("S", "N", -5);
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask strips the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadFile(), "[S]\nOn=1\nOff=0\nN=-5\n");
  // Every write is on disk at once: a second object sees it.
  TIniFile other(path);
  EXPECT_EQ(other.ReadInteger("s", "n", 0), -5);
  EXPECT_TRUE(other.ValueExists("S", "off"));
}

TEST_F(IniFiles, RewriteNeverWidensThePermissions) {
  TIniFile(path, 0600).WriteString("Passwords", "Password1", "secret");
  // The file already has 0600 here, and those rights must outlast a writer that asked for none in
  // particular.
  TIniFile(path).WriteBool("Options", "WarnIfHigh", true);  // a writer with the default mode
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  TMemIniFile mem(path);
  mem.WriteString("Roles", "Role1", "admin");
  mem.UpdateFile();
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(mem.ReadString("Passwords", "Password1", ""), "secret");
}

TEST_F(IniFiles, OrderCommentsAndCaseKept) {
  WriteFile("; settings\n[B]\nx=1\n\n[A]\ny=2\n");
  TIniFile ini(path);
  ini.WriteString("b", "X", "10");
  ini.WriteString("B", "z", "3");
  ini.WriteString("C", "w", "4");
  // The existing key keeps its spelling x though written as X; z goes before the blank line that
  // ends the section, and the new section goes last.
  EXPECT_EQ(ReadFile(), "; settings\n[B]\nx=10\nz=3\n\n[A]\ny=2\n[C]\nw=4\n");
  TStringList sections, keys, values;
  ini.ReadSections(&sections);
  EXPECT_EQ(sections.CommaText(), "B,A,C");
  ini.ReadSection("B", &keys);
  EXPECT_EQ(keys.CommaText(), "x,z");
  ini.ReadSectionValues("b", &values);
  EXPECT_EQ(values.Values("Z"), "3");
  ini.DeleteKey("B", "x");
  ini.EraseSection("a");
  EXPECT_EQ(ReadFile(), "; settings\n[B]\nz=3\n\n[C]\nw=4\n");
}

TEST_F(IniFiles, ValuesSurviveRoundTrip) {
  TIniFile ini(path);
  // Each value holds something a plain line parser could lose or misread: outer spaces, quotes, an
  // equals sign, comment and section marks, or nothing at all.
  const std::string values[] = {"  padded ", "\"quoted\"", "a=b", "p\xC3\xA4ss;#[x]", ""};
  int i = 0;
  for (const auto& v : values) ini.WriteString("V", "k" + std::to_string(i++), v);
  i = 0;
  // The default "?" tells a stored empty value from a missing key.
  for (const auto& v : values) EXPECT_EQ(ini.ReadString("V", "k" + std::to_string(i++), "?"), v);
  EXPECT_THROW(ini.WriteString("V", "k", "two\nlines"), EIniFileException);
}

TEST_F(IniFiles, WriteFailureRaises) {
  // Built outside the try block: opening must not raise for a missing folder, the write must.
  TIniFile ini(::testing::TempDir() + "coreB-no-such-folder/x.ini");
  try {
    ini.WriteString("S", "K", "V");
    FAIL();
  } catch (const EIniFileException& e) {
    EXPECT_NE(std::string(e.what()).find("Unable to write to"), std::string::npos);
  }
}

TEST_F(IniFiles, MemIniFileWritesOnlyOnUpdate) {
  WriteFile("[Conn]\nDatabase1=a.fdb\n");
  TMemIniFile mem(path, 0600);
  mem.WriteString("Conn", "Database2", "b.fdb");
  EXPECT_EQ(ReadFile(), "[Conn]\nDatabase1=a.fdb\n");
  EXPECT_EQ(mem.ReadString("conn", "database2", ""), "b.fdb");
  mem.UpdateFile();
  EXPECT_EQ(ReadFile(), "[Conn]\nDatabase1=a.fdb\nDatabase2=b.fdb\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // WriteFile created this file with the usual rights, so the update has to narrow them to the
  // given mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A save reaches the disk before it replaces the file (the new file is synced while the old one
// is still in place), and the rename reaches it after (the folder is synced once the file holds
// the new text): a crash never leaves an empty or lost settings file.
TEST_F(IniFiles, ASaveIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> save;
  } writers[] = {
      {"key by key", [](const std::string& f) { TIniFile(f, 0600).WriteString("S", "K", "new"); }},
      {"whole file", [](const std::string& f) {
         TMemIniFile ini(f, 0600);
         ini.WriteString("S", "K", "new");
         ini.UpdateFile();
       }},
  };
  char folder[PATH_MAX] = {};
  // The link read in fsync is a resolved path, so the folder is resolved too before the two are
  // compared.
  ASSERT_TRUE(::realpath(::testing::TempDir().c_str(), folder));
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    WriteFile("[S]\nK=old\n");
    gSyncs.clear();
    gSyncWatched = path;
    w.save(path);
    // Switched off before the assertions, since a failing ASSERT leaves the test at once.
    gSyncWatched.clear();
    ASSERT_EQ(gSyncs.size(), 2u);
    EXPECT_NE(gSyncs[0].synced.find(".tmp"), std::string::npos) << gSyncs[0].synced;
    EXPECT_EQ(gSyncs[0].fileHeld, "[S]\nK=old\n");
    EXPECT_EQ(gSyncs[1].synced, folder);
    EXPECT_EQ(gSyncs[1].fileHeld, "[S]\nK=new\n");
  }
}

}  // namespace
