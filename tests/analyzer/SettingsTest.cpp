#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <future>
#include <random>
#include <thread>

#include "analyzer/Settings.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class SettingsFile : public ::testing::Test {
protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    fRoot = fs::temp_directory_path() / ("vt-settings-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(fRoot);
    fs::create_directories(fRoot);
  }
  void TearDown() override { fs::remove_all(fRoot); }

  String Path(const String& name) const { return (fRoot / name).string(); }
  static void Write(const String& file, const String& text) { std::ofstream(file, std::ios::binary) << text; }
  static String Read(const String& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static fs::perms Mode(const String& file) { return fs::status(file).permissions() & fs::perms::mask; }
  static constexpr fs::perms kPrivate = fs::perms::owner_read | fs::perms::owner_write;

  fs::path fRoot;
};

bool SameOptions(const TAnalyzerOptions& a, const TAnalyzerOptions& b) {
  return a.WarnIfHigh == b.WarnIfHigh && a.WarningThreshold == b.WarningThreshold &&
         a.ErrorThreshold == b.ErrorThreshold && a.IncludeSystemTables == b.IncludeSystemTables &&
         a.EnableQueryCancellation == b.EnableQueryCancellation &&
         a.PacketRecordsForFetching == b.PacketRecordsForFetching &&
         a.MaximumParserRecursionDepth == b.MaximumParserRecursionDepth;
}

TRememberedConnection Connection(const String& database, const String& user = "U", const String& charset = "UTF8") {
  return {database, user, "pw-" + database, "R", charset};
}

}  // namespace

TEST_F(SettingsFile, OptionDefaultsOnMissingOrUnreadableValues) {
  const TAnalyzerOptions defaults;
  EXPECT_TRUE(defaults.WarnIfHigh && defaults.IncludeSystemTables && defaults.EnableQueryCancellation);
  EXPECT_EQ(defaults.WarningThreshold, 2);
  EXPECT_EQ(defaults.ErrorThreshold, 100);
  EXPECT_EQ(defaults.PacketRecordsForFetching, 200);
  EXPECT_EQ(defaults.MaximumParserRecursionDepth, 200);

  EXPECT_TRUE(SameOptions(ReadOptions(Path("missing.ini")), defaults));
  EXPECT_FALSE(fs::exists(Path("missing.ini")));  // reading creates nothing
  fs::create_directories(Path("a folder.ini"));
  EXPECT_TRUE(SameOptions(ReadOptions(Path("a folder.ini")), defaults));

  Write(Path("s.ini"),
        "[selectivityoptions]\nWarnIfHigh=abc\nWarningThreshold=\nErrorThreshold=0x10\n"
        "[Statistics]\nIncludeSystemTables=0\n[QueryOptions]\nEnableQueryCancellation=5\n"
        "[AdvancedOptions]\nPacketRecordsForFetching=-3\nMaximumParserRecursionDepth=1.5\n");
  const TAnalyzerOptions o = ReadOptions(Path("s.ini"));
  EXPECT_TRUE(o.WarnIfHigh);
  EXPECT_EQ(o.WarningThreshold, 2);
  EXPECT_EQ(o.ErrorThreshold, 16);
  EXPECT_FALSE(o.IncludeSystemTables);
  EXPECT_TRUE(o.EnableQueryCancellation);
  EXPECT_EQ(o.PacketRecordsForFetching, -3);
  EXPECT_EQ(o.MaximumParserRecursionDepth, 200);
}

TEST_F(SettingsFile, OptionsWrittenKeyByKeyAsOneAndZero) {
  TAnalyzerOptions o;
  o.WarnIfHigh = false;
  o.WarningThreshold = 99;
  o.EnableQueryCancellation = false;
  o.MaximumParserRecursionDepth = 0;
  WriteOptions(Path("s.ini"), o);
  const String text = Read(Path("s.ini"));
  for (const char* line :
       {"WarnIfHigh=0", "WarningThreshold=99", "ErrorThreshold=100", "IncludeSystemTables=1",
        "EnableQueryCancellation=0", "PacketRecordsForFetching=200", "MaximumParserRecursionDepth=0"})
    EXPECT_NE(text.find(line), String::npos) << line << " in\n" << text;
  EXPECT_TRUE(SameOptions(ReadOptions(Path("s.ini")), o));
  EXPECT_EQ(Mode(Path("s.ini")), kPrivate);
}

TEST_F(SettingsFile, LocationFolderAndFirstUseCopy) {
  const String program = Path("bin/vantorelle");
  fs::create_directories(Path("bin"));
  Write(Path("bin/vantorelle.ini"), "[AdvancedOptions]\nPacketRecordsForFetching=7\n");
  fs::permissions(Path("bin/vantorelle.ini"), fs::perms::all);

  // No per-user folder: the file beside the program.
  EXPECT_EQ(GetSettingsFileName("", program), Path("bin/vantorelle.ini"));

  const String file = GetSettingsFileName(Path("cfg"), program);
  EXPECT_EQ(file, Path("cfg/Kestrum/InterBase Vantorelle/InterBase Vantorelle settings.ini"));
  EXPECT_EQ(ReadOptions(file).PacketRecordsForFetching, 7);
  EXPECT_EQ(Mode(file), kPrivate);

  // The copy is made once and never overwritten.
  Write(Path("bin/vantorelle.ini"), "[AdvancedOptions]\nPacketRecordsForFetching=8\n");
  EXPECT_EQ(GetSettingsFileName(Path("cfg"), program), file);
  EXPECT_EQ(ReadOptions(file).PacketRecordsForFetching, 7);

  // Without a file beside the program only the folder is made.
  const String other = GetSettingsFileName(Path("cfg2"), Path("bin/nothing"));
  EXPECT_TRUE(fs::is_directory(Path("cfg2/Kestrum/InterBase Vantorelle")));
  EXPECT_FALSE(fs::exists(other));

  Write(Path("plain"), "x");
  try {
    GetSettingsFileName(Path("plain"), program);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Could not create folder \"" + Path("plain") +
                               "/Kestrum/InterBase Vantorelle/\".  InterBase Vantorelle will use this folder to "
                               "store your personal settings.");
  }
}

// The settings folders are private to the user, whatever the umask, as the file is; folders
// that were there keep their modes.
TEST_F(SettingsFile, FoldersAreMadePrivateUnderAnyUmask) {
  fs::permissions(fRoot, fs::perms::all);
  const mode_t saved = ::umask(0);
  const String file = GetSettingsFileName(Path("cfg/user"), Path("bin/nothing"));
  ::umask(saved);
  EXPECT_EQ(file, Path("cfg/user/Kestrum/InterBase Vantorelle/InterBase Vantorelle settings.ini"));
  for (const char* folder : {"cfg", "cfg/user", "cfg/user/Kestrum", "cfg/user/Kestrum/InterBase Vantorelle"})
    EXPECT_EQ(Mode(Path(folder)), fs::perms::owner_all) << folder;
  EXPECT_EQ(Mode(fRoot.string()), fs::perms::all);
  WriteOptions(file, TAnalyzerOptions{});
  EXPECT_EQ(Mode(file), kPrivate);
  EXPECT_EQ(XdgBaseFolder("VT_NO_SUCH_VARIABLE"), "");
}

TEST_F(SettingsFile, AppDataFolderFollowsTheEnvironment) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const String savedValue = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", Path("xdg").c_str(), 1);
  EXPECT_EQ(GetAppDataFolder(), Path("xdg"));
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // only an absolute path counts
  EXPECT_NE(GetAppDataFolder(), "relative");
  if (saved)
    ::setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_FALSE(GetProgramFileName().empty());
}

TEST_F(SettingsFile, RememberedConnectionsNewestFirst) {
  const String file = Path("s.ini");
  WriteOptions(file, TAnalyzerOptions{});
  TRememberedConnections r;
  r.LoadFromFile(file);
  EXPECT_EQ(r.Count(), 0);
  EXPECT_FALSE(r.RememberDatabase);
  EXPECT_FALSE(r.RememberUsername);

  for (int i = 1; i <= 10; ++i) r.Remember(-1, Connection("D" + std::to_string(i)), true);
  r.RememberDatabase = true;
  r.RememberUsername = true;
  r.SaveToFile(file);
  EXPECT_EQ(Mode(file), kPrivate);

  TRememberedConnections loaded;
  loaded.LoadFromFile(file);
  ASSERT_EQ(loaded.Count(), 10);
  EXPECT_EQ(loaded.Items(0).DatabaseName, "D10");
  EXPECT_EQ(loaded.Items(0).Password, "pw-D10");
  EXPECT_EQ(loaded.Items(9).DatabaseName, "D1");
  EXPECT_TRUE(loaded.RememberDatabase);
  EXPECT_EQ(ReadOptions(file).PacketRecordsForFetching, 200);  // the rest of the file is kept

  // An eleventh drops the oldest.
  loaded.Remember(loaded.FindIndex("D11"), Connection("D11"), true);
  EXPECT_EQ(loaded.Count(), 10);
  EXPECT_EQ(loaded.Items(9).DatabaseName, "D2");
  loaded.SaveToFile(file);
  TRememberedConnections eleven;
  eleven.LoadFromFile(file);
  ASSERT_EQ(eleven.Count(), 10);
  EXPECT_EQ(eleven.Items(0).DatabaseName, "D11");
  EXPECT_EQ(eleven.Items(9).DatabaseName, "D2");
  EXPECT_EQ(OpenSettingsFile(file)->ReadString("DatabaseNames", "Database11", "none"), "none");
}

// Passwords stay in the file only while both boxes are on: turning either off takes every
// password out (also of entries after a gap), and the greyed second box is written off.
TEST_F(SettingsFile, PasswordsStayOnlyWhileBothBoxesAreOn) {
  struct Case {
    bool database, username;
  };
  const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
  for (const Case& c : cases) {
    const String file = Path("s.ini");
    Write(file,
          "[DatabaseNames]\nDatabase1=D1\nDatabase2=D2\nDatabase4=D4\n"
          "[Passwords]\nPassword1=secret1\nPassword2=secret2\nPassword4=secret4\n"
          "[ConnectDialogOptions]\nRememberDatabase=1\nRememberUsername=1\n");
    TRememberedConnections r;
    r.LoadFromFile(file);
    ASSERT_EQ(r.Count(), 2);
    r.RememberDatabase = c.database;
    r.RememberUsername = c.username;
    r.Remember(1, Connection("D2"), true);
    r.SaveToFile(file);
    const String text = Read(file);
    const bool kept = c.database && c.username;
    EXPECT_EQ(text.find("secret") != String::npos, kept) << text;
    EXPECT_EQ(text.find("pw-D2") != String::npos, kept) << text;
    auto ini = OpenSettingsFile(file);
    EXPECT_EQ(ini->ReadString("UserNames", "UserName1", ""), "U") << "user names stay";
    EXPECT_EQ(ini->ReadBool("ConnectDialogOptions", "RememberUsername", !kept), kept);
    EXPECT_EQ(ini->ReadBool("ConnectDialogOptions", "RememberDatabase", !c.database), c.database);
  }
}

TEST_F(SettingsFile, RememberMovesPickedEntryToFront) {
  const String file = Path("s.ini");
  Write(file,
        "[DatabaseNames]\nDatabase1=D1\nDatabase2=D2\nDatabase3=D3\nDatabase5=D5\n"
        "[UserNames]\nUserName3=OLD\n[ConnectDialogOptions]\nRememberUsername=1\n");
  TRememberedConnections r;
  r.LoadFromFile(file);
  ASSERT_EQ(r.Count(), 3);  // up to the first empty entry
  EXPECT_EQ(r.Items(1).CharacterSet, "NONE");
  EXPECT_EQ(r.Items(2).UserName, "OLD");
  EXPECT_TRUE(r.RememberUsername);

  EXPECT_EQ(r.FindIndex("d3"), 2);
  EXPECT_EQ(r.FindIndex("D4"), -1);
  r.Remember(r.FindIndex("d3"), Connection("d3", "NEW", "WIN1252"), false);
  r.Remember(-1, Connection(""), true);  // an empty name changes nothing
  r.SaveToFile(file);

  auto ini = OpenSettingsFile(file);
  EXPECT_EQ(ini->ReadString("DatabaseNames", "Database1", ""), "D3");
  EXPECT_EQ(ini->ReadString("DatabaseNames", "Database2", ""), "D1");
  EXPECT_EQ(ini->ReadString("DatabaseNames", "Database3", ""), "D2");
  EXPECT_EQ(ini->ReadString("CharacterSets", "CharacterSet1", ""), "WIN1252");
  // Not remembering the user: user name, password and role are stored empty.
  EXPECT_EQ(ini->ReadString("UserNames", "UserName1", "x"), "");
  EXPECT_EQ(ini->ReadString("Passwords", "Password1", "x"), "");
  EXPECT_EQ(ini->ReadString("Roles", "Role1", "x"), "");
  EXPECT_EQ(ini->ReadString("CharacterSets", "CharacterSet2", ""), "NONE");

  r.Remember(0, Connection("D3", "ME"), true);
  EXPECT_EQ(r.Items(0).UserName, "ME");
  EXPECT_EQ(r.Items(0).Role, "R");
}

// Two programs with the connect dialog open at once: each save makes its own changes to the
// list the file holds then, so that neither loses what the other remembered (the list read at
// the opening was written back whole: the first save was lost).
TEST_F(SettingsFile, TwoListsOpenAtOnceKeepEachOthersConnections) {
  const String file = Path("s.ini");
  Write(file,
        "[DatabaseNames]\nDatabase1=D1\nDatabase2=D2\nDatabase3=D3\n[Passwords]\nPassword3=kept3\n"
        "[ConnectDialogOptions]\nRememberDatabase=1\nRememberUsername=1\n");
  TRememberedConnections a, b;
  a.LoadFromFile(file);
  b.LoadFromFile(file);
  a.Remember(-1, Connection("/db/A.fdb"), true);
  a.SaveToFile(file);
  b.Remember(b.FindIndex("D2"), Connection("D2", "B2"), true);  // picked in B: moves to the front
  b.Remember(-1, Connection("/db/B.fdb"), false);
  b.SaveToFile(file);
  TRememberedConnections read;
  read.LoadFromFile(file);
  std::vector<String> names, users, passwords;
  for (int i = 0; i < read.Count(); ++i) {
    names.push_back(read.Items(i).DatabaseName);
    users.push_back(read.Items(i).UserName);
    passwords.push_back(read.Items(i).Password);
  }
  EXPECT_EQ(names, (std::vector<String>{"/db/B.fdb", "D2", "/db/A.fdb", "D1", "D3"}));
  EXPECT_EQ(users, (std::vector<String>{"", "B2", "U", "", ""}));
  EXPECT_EQ(passwords, (std::vector<String>{"", "pw-D2", "pw-/db/A.fdb", "", "kept3"}));

  // The boxes: only those a list turned are written; the others stay as the file has them.
  TRememberedConnections c, d;
  c.LoadFromFile(file);
  d.LoadFromFile(file);
  c.RememberUsername = false;  // turned off here: every password leaves the file
  c.SaveToFile(file);
  d.Remember(-1, Connection("/db/D.fdb"), true);
  d.SaveToFile(file);
  read.LoadFromFile(file);
  EXPECT_TRUE(read.RememberDatabase);
  EXPECT_FALSE(read.RememberUsername) << "turned off by the other list";
  EXPECT_EQ(Read(file).find("pw-"), String::npos) << Read(file);
  EXPECT_EQ(read.Items(0).DatabaseName, "/db/D.fdb");
  EXPECT_EQ(read.Count(), 6);
}

// Lists opened and saved in a random interleaving, against a plain model of the file: each
// save moves every connection its list remembered, in order, to the front of the list the file
// holds then (letter case ignored), adding it when it is not there, ten at most.
TEST_F(SettingsFile, InterleavedListsAgreeWithAModelOfTheFile) {
  const String file = Path("s.ini");
  struct Entry {
    String Name, User;
  };
  struct Session {
    TRememberedConnections List;
    std::vector<Entry> Remembered;
  };
  for (unsigned seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    fs::remove(file);
    std::vector<Entry> model;
    std::vector<std::unique_ptr<Session>> open;
    for (int step = 0; step < 60; ++step) {
      const int action = pick(4);
      if (open.empty() || action == 0) {
        open.push_back(std::make_unique<Session>());
        open.back()->List.LoadFromFile(file);
        open.back()->List.RememberDatabase = true;
      } else if (action == 3) {
        const int s = pick(static_cast<int>(open.size()));
        open[s]->List.SaveToFile(file);
        for (const Entry& e : open[s]->Remembered) {
          auto same = [&](const Entry& m) { return AnsiSameText(m.Name, e.Name); };
          const auto at = std::find_if(model.begin(), model.end(), same);
          Entry front = at == model.end() ? e : Entry{at->Name, e.User};
          if (at != model.end()) model.erase(at);
          model.insert(model.begin(), front);
          if (model.size() > 10) model.pop_back();
        }
        open.erase(open.begin() + s);
        TRememberedConnections read;
        read.LoadFromFile(file);
        ASSERT_EQ(read.Count(), static_cast<int>(model.size()));
        for (int i = 0; i < read.Count(); ++i) {
          EXPECT_EQ(read.Items(i).DatabaseName, model[i].Name) << i;
          EXPECT_EQ(read.Items(i).UserName, model[i].User) << i;
        }
      } else {
        Session& session = *open[pick(static_cast<int>(open.size()))];
        TRememberedConnections& list = session.List;
        const bool user = pick(2) == 0;
        const String userName = user ? "U" + std::to_string(step) : String();
        // An entry of the list picked, or a name typed (in either case) that may be there.
        const bool picked = action == 1 && list.Count() > 0;
        const int index = picked ? pick(list.Count()) : -1;
        String name = "D" + std::to_string(pick(14));
        if (pick(2) == 0) name = "d" + name.substr(1);
        if (picked) name = list.Items(index).DatabaseName;
        list.Remember(picked ? index : list.FindIndex(name), Connection(name, userName), user);
        // As the list spells it: an entry found keeps its own name.
        session.Remembered.push_back(Entry{list.Items(0).DatabaseName, userName});
      }
    }
  }
}

// Options dialogs opened and saved in a random interleaving, against a plain model of the file:
// a save writes each option its dialog changed (against what it showed) and keeps every other as
// the file holds it then; a save that would leave the thresholds out of order with one saved
// meanwhile writes nothing, and its dialog then shows the file's threshold.
TEST_F(SettingsFile, InterleavedOptionSavesAgreeWithAModelOfTheFile) {
  const String file = Path("s.ini");
  using TMember = std::int32_t TAnalyzerOptions::*;
  using TFlag = bool TAnalyzerOptions::*;
  const TMember numbers[] = {&TAnalyzerOptions::WarningThreshold, &TAnalyzerOptions::ErrorThreshold,
                             &TAnalyzerOptions::PacketRecordsForFetching,
                             &TAnalyzerOptions::MaximumParserRecursionDepth};
  const TFlag flags[] = {&TAnalyzerOptions::WarnIfHigh, &TAnalyzerOptions::IncludeSystemTables,
                         &TAnalyzerOptions::EnableQueryCancellation};
  struct Dialog {
    TAnalyzerOptions Shown, Edited;
  };
  int refusals = 0;
  for (unsigned seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    fs::remove(file);
    TAnalyzerOptions model;
    WriteOptions(file, model);
    std::vector<Dialog> open;
    for (int step = 0; step < 80; ++step) {
      const int action = pick(4);
      if (open.empty() || action == 0) {
        open.push_back({ReadOptions(file), ReadOptions(file)});
      } else if (action == 1) {
        Dialog& d = open[pick(static_cast<int>(open.size()))];
        if (pick(2) == 0)
          d.Edited.*numbers[pick(4)] = pick(40);
        else
          d.Edited.*flags[pick(3)] ^= true;
      } else {
        const int at = pick(static_cast<int>(open.size()));
        Dialog& d = open[at];
        // The dialog refuses its own thresholds out of order before it saves.
        if (d.Edited.WarningThreshold >= d.Edited.ErrorThreshold) continue;
        TAnalyzerOptions expected = model;
        for (TMember m : numbers)
          if (d.Edited.*m != d.Shown.*m) expected.*m = d.Edited.*m;
        for (TFlag f : flags)
          if (d.Edited.*f != d.Shown.*f) expected.*f = d.Edited.*f;
        const bool outOfOrder = expected.WarningThreshold >= expected.ErrorThreshold;
        try {
          WriteOptions(file, d.Edited, &d.Shown);
          EXPECT_FALSE(outOfOrder) << "step " << step;
          model = expected;
          open.erase(open.begin() + at);
        } catch (const EOptionsOutOfOrder& e) {
          EXPECT_TRUE(outOfOrder) << "step " << step;
          EXPECT_TRUE(SameOptions(e.Held, model));
          ++refusals;
          // As the dialog does: the threshold it did not change now shows the file's.
          TMember kept = d.Edited.WarningThreshold == d.Shown.WarningThreshold ? numbers[0] : numbers[1];
          d.Shown.*kept = d.Edited.*kept = model.*kept;
        }
        ASSERT_TRUE(SameOptions(ReadOptions(file), model)) << "step " << step;
      }
    }
  }
  EXPECT_GT(refusals, 0) << "the sequences met thresholds out of order";
}

// A settings path that is no regular file (a FIFO, which would hold an open() for ever) is
// refused with a message, and reading it gives the defaults at once.
TEST_F(SettingsFile, APathThatIsNoRegularFileIsRefusedWithoutBlocking) {
  const String folder = Path("config/Kestrum/InterBase Vantorelle/");
  ASSERT_TRUE(ForcePrivateFolders(folder));
  const String fifo = folder + "InterBase Vantorelle settings.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto refused = std::async(std::launch::async, [&] {
    String message;
    try {
      GetSettingsFileName(Path("config"), "");
    } catch (const Exception& e) {
      message = e.Message();
    }
    return message + "|" + std::to_string(ReadOptions(fifo).ErrorThreshold);
  });
  const bool answered = refused.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!answered) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked reader go
  ASSERT_TRUE(answered) << "reading the settings blocked";
  const String answer = refused.get();
  EXPECT_NE(answer.find(fifo), String::npos) << answer;
  EXPECT_NE(answer.find("is not a regular file"), String::npos) << answer;
  EXPECT_EQ(answer.substr(answer.find('|')), "|100");
}

// One save of the options is one rewrite of the file, so that an end at any moment leaves the
// options of one save or the other, never a mix.
TEST_F(SettingsFile, SavingTheOptionsRewritesTheFileOnce) {
  const String file = Path("s.ini");
  Write(file, "[Other]\nKept=1\n");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, fRoot.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  TAnalyzerOptions o;
  o.WarningThreshold = 7;
  WriteOptions(file, o);
  int replaced = 0;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
      if (reinterpret_cast<inotify_event*>(p)->mask & IN_MOVED_TO) ++replaced;
  ::close(watch);
  EXPECT_EQ(replaced, 1);
  EXPECT_TRUE(SameOptions(ReadOptions(file), o));
  EXPECT_NE(Read(file).find("Kept=1"), String::npos);
}

namespace {
// Forks two writers. Each gets its save from `writer` (given 0 or 1), saves `times` times and
// exits with the number of saves that threw (at most 100).
std::vector<pid_t> ForkTwoWriters(int times, const std::function<std::function<void()>(int)>& writer) {
  std::vector<pid_t> writers;
  for (int w = 0; w < 2; ++w) {
    const pid_t child = ::fork();
    if (child == 0) {
      const std::function<void()> save = writer(w);
      int failures = 0;
      for (int i = 0; i < times; ++i) {
        try {
          save();
        } catch (...) {
          ++failures;
        }
      }
      ::_exit(std::min(failures, 100));
    }
    writers.push_back(child);
  }
  return writers;
}

// The ways the settings are saved: the options and the remembered connections (each a whole
// file under its lock, which says when the settings were not saved), and one key.
struct TSaveForm {
  const char* name;
  std::function<void(const String& file)> save;
  bool toldNotSaved;
};
std::vector<TSaveForm> SaveForms() {
  auto list = std::make_shared<TRememberedConnections>();
  list->RememberDatabase = true;
  list->Remember(-1, Connection("kept.fdb"), false);
  return {
      {"options", [](const String& f) { WriteOptions(f, TAnalyzerOptions{}); }, true},
      {"remembered connections", [list](const String& f) { list->SaveToFile(f); }, true},
      {"one key", [](const String& f) { OpenSettingsFile(f)->WriteInteger("AdvancedOptions", "X", 1); }, false},
  };
}

// Waits for forked children; answers the exit codes, -1 for one that did not exit.
std::vector<int> WaitAll(const std::vector<pid_t>& children) {
  std::vector<int> codes;
  for (pid_t child : children) {
    int status = 0;
    codes.push_back(::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}
}  // namespace

// Two programs saving at once never fail, and a reader always finds one whole list.
TEST_F(SettingsFile, TwoProcessesSavingAtOnceNeitherFailNorShowHalfAList) {
  const String file = Path("s.ini");
  constexpr int kSaves = 300;
  const std::vector<pid_t> writers = ForkTwoWriters(kSaves, [&](int w) -> std::function<void()> {
    auto list = std::make_shared<TRememberedConnections>();
    list->RememberDatabase = true;
    for (int n = 0; n < TRememberedConnections::MaxRemembered; ++n)
      list->Remember(-1, Connection("db" + std::to_string(w) + "-" + std::to_string(n) + String(200, 'x')), false);
    return [list, &file] { list->SaveToFile(file); };
  });
  for (pid_t child : writers) ASSERT_GE(child, 0);
  int reads = 0, partial = 0;
  for (bool running = true; running;) {
    TRememberedConnections seen;
    seen.LoadFromFile(file);
    ++reads;
    if (seen.Count() != 0 && seen.Count() != TRememberedConnections::MaxRemembered) ++partial;
    running = false;
    for (pid_t child : writers) {
      siginfo_t info{};
      running = running || (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                            info.si_pid == 0);
    }
  }
  for (pid_t child : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed";
  }
  EXPECT_EQ(partial, 0) << "of " << reads << " reads";
}

// A file the settings create is private to the user and readable by its writer whatever the
// umask (under 0477 it was made write-only, never read back, and the next save lost the list).
TEST_F(SettingsFile, NewFilesArePrivateAndReadableUnderAnyUmask) {
  TRememberedConnections list;
  list.RememberDatabase = true;
  list.Remember(-1, Connection("kept.fdb"), false);
  const struct {
    const char* name;
    std::function<void(const String&)> save;
  } writers[] = {
      {"options", [](const String& f) { WriteOptions(f, TAnalyzerOptions{}); }},
      {"remembered connections", [&](const String& f) { list.SaveToFile(f); }},
      {"one key", [](const String& f) { OpenSettingsFile(f)->WriteInteger("AdvancedOptions", "X", 1); }},
  };
  for (const mode_t mask : {mode_t(0477), mode_t(0077), mode_t(0)}) {
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(w.name) + ", umask " + std::to_string(mask));
      const String file = Path(std::string(w.name) + std::to_string(mask) + ".ini");
      const mode_t saved = ::umask(mask);
      w.save(file);
      ::umask(saved);
      EXPECT_EQ(Mode(file), kPrivate);
    }
  }
  // Saved under 0477, the list is read back and kept by the next save of the options.
  const String file = Path("remembered connections" + std::to_string(0477) + ".ini");
  WriteOptions(file, TAnalyzerOptions{});
  TRememberedConnections read;
  read.LoadFromFile(file);
  ASSERT_EQ(read.Count(), 1);
  EXPECT_EQ(read.Items(0).DatabaseName, "kept.fdb");
}

// A settings file that is there but cannot be read (here one owned by another user, mode 0600)
// is said to be unreadable by every reading and every save, and never replaced.
TEST_F(SettingsFile, AFileThatCannotBeReadIsToldAndNeverReplaced) {
  const String file = Path("s.ini");
  TRememberedConnections list;
  list.RememberDatabase = true;
  list.Remember(-1, Connection("kept.fdb"), false);
  list.SaveToFile(file);
  const String before = Read(file);
  fs::permissions(fRoot, fs::perms::all);  // the other user may write beside it
  const std::function<void()> steps[] = {
      [&] { ReadOptions(file); },
      [&] { WriteOptions(file, TAnalyzerOptions{}); },
      [&] { TRememberedConnections().LoadFromFile(file); },
      [&] { list.SaveToFile(file); },
      [&] { LoadSettingsFile(file); },
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another user: root reads every file, so it becomes nobody; anyone else loses the read bit.
    if (::geteuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    } else {
      fs::permissions(file, fs::perms::owner_write);
    }
    int wrong = 0;
    for (int i = 0; i < static_cast<int>(std::size(steps)); ++i) {
      try {
        steps[i]();
        wrong |= 1 << i;  // no error
      } catch (const Exception& e) {
        if (e.Message().find(file) == String::npos || e.Message().find(SettingsUnreadableText) == String::npos)
          wrong |= 1 << i;
      }
    }
    ::_exit(wrong);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::permissions(file, kPrivate);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "steps (bits) that did not say the file cannot be read";
  EXPECT_EQ(Read(file), before) << "the file is as it was";
}

// Two programs saving keys of their own into one file at once: every save reads and writes the
// file under its lock, so no key of either is lost (without the lock, about half were).
TEST_F(SettingsFile, TwoProcessesSavingTheirOwnKeysLoseNone) {
  constexpr int kSaves = 120;
  const struct {
    const char* name;
    std::function<void(const String& file, const String& section, const String& key)> save;
  } forms[] = {
      {"whole file",
       [](const String& f, const String& section, const String& key) {
         ChangeSettingsFile(f, [&](TMemIniFile& ini) {
           ini.WriteString(section, key, "1");
           return true;
         });
       }},
      {"key by key",
       [](const String& f, const String& section, const String& key) {
         OpenSettingsFile(f)->WriteString(section, key, "1");
       }},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    const String file = Path(std::string(form.name) + ".ini");
    const std::vector<pid_t> writers = ForkTwoWriters(kSaves, [&](int w) -> std::function<void()> {
      auto saved = std::make_shared<int>(0);
      return [&form, &file, w, saved] { form.save(file, "Writer" + std::to_string(w), "Key" + std::to_string((*saved)++)); };
    });
    for (pid_t child : writers) ASSERT_GE(child, 0);
    EXPECT_EQ(WaitAll(writers), (std::vector<int>{0, 0})) << "saves that failed";
    auto ini = LoadSettingsFile(file);
    for (int w = 0; w < 2; ++w) {
      TStringList keys;
      ini->ReadSection("Writer" + std::to_string(w), &keys);
      EXPECT_EQ(keys.Count(), kSaves) << "keys of writer " << w;
    }
  }
}

// A settings file the user made read-only (0400) is never replaced: every save says that it
// cannot write there and that the settings were not saved, and the file stays as it was. Run
// as another user than root (nobody), which the mode binds.
TEST_F(SettingsFile, AReadOnlyFileIsToldAndLeftAsItWas) {
  const fs::path folder = fRoot / "ro";
  fs::create_directories(folder);
  const String file = (folder / "s.ini").string();
  Write(file, "[QueryOptions]\nEnableQueryCancellation=1\n");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  const std::vector<TSaveForm> saves = SaveForms();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    int wrong = 0;
    for (int i = 0; i < static_cast<int>(std::size(saves)); ++i) {
      try {
        saves[i].save(file);
        wrong |= 1 << i;  // no error
      } catch (const Exception& e) {
        if (e.Message().find(file) == String::npos || e.Message().find("Permission denied") == String::npos ||
            (saves[i].toldNotSaved && e.Message().find(SettingsNotSavedText) == String::npos))
          wrong |= 1 << i;
      }
    }
    ::_exit(wrong);
  }
  EXPECT_EQ(WaitAll({child}), std::vector<int>{0}) << "saves (bits) that did not say the file cannot be written";
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
  EXPECT_EQ(after.st_mode & 0777, 0400u);
  EXPECT_EQ(Read(file), "[QueryOptions]\nEnableQueryCancellation=1\n");
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path(), file) << "left behind";
}

// A settings file that is a symbolic link (kept in a dotfiles folder) stays a link: every save
// writes the file it leads to, through a chain of links too, and makes it there when it is not
// there yet.
TEST_F(SettingsFile, ALinkedFileIsWrittenThroughToItsTarget) {
  fs::create_directories(fRoot / "dotfiles");
  TRememberedConnections list;
  list.RememberDatabase = true;
  list.Remember(-1, Connection("kept.fdb"), false);
  const struct {
    const char* name;
    std::function<void(const String&)> save;
    std::function<bool(const String&)> saved;  // read through the link
  } saves[] = {
      {"options",
       [](const String& f) {
         TAnalyzerOptions o;
         o.WarningThreshold = 9;
         WriteOptions(f, o);
       },
       [](const String& f) { return ReadOptions(f).WarningThreshold == 9; }},
      {"remembered connections", [&](const String& f) { list.SaveToFile(f); },
       [](const String& f) {
         TRememberedConnections read;
         read.LoadFromFile(f);
         return read.Count() == 1 && read.Items(0).DatabaseName == "kept.fdb";
       }},
      {"one key", [](const String& f) { OpenSettingsFile(f)->WriteInteger("AdvancedOptions", "X", 7); },
       [](const String& f) { return OpenSettingsFile(f)->ReadInteger("AdvancedOptions", "X", 0) == 7; }},
  };
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> links;  // name -> what it holds, in order
    bool targetThere;
  } shapes[] = {
      {"relative", {{"s.ini", "dotfiles/s.ini"}}, true},
      {"absolute", {{"s.ini", "@dotfiles/s.ini"}}, true},
      {"a link to a link", {{"mid.ini", "dotfiles/s.ini"}, {"s.ini", "mid.ini"}}, true},
      {"to a file not there yet", {{"s.ini", "dotfiles/s.ini"}}, false},
  };
  for (const auto& shape : shapes) {
    for (const auto& save : saves) {
      SCOPED_TRACE(std::string(shape.name) + ", " + save.name);
      const String target = Path("dotfiles/s.ini");
      fs::remove(target);
      if (shape.targetThere) Write(target, "[Other]\nKept=1\n");
      for (const auto& [name, to] : shape.links) {
        fs::remove(fRoot / name);
        fs::create_symlink(to[0] == '@' ? fRoot / (to + 1) : fs::path(to), fRoot / name);
      }
      const String link = Path("s.ini");
      save.save(link);
      EXPECT_TRUE(fs::is_symlink(link)) << "the link was replaced";
      EXPECT_TRUE(save.saved(link));
      EXPECT_TRUE(save.saved(target)) << "the target holds the save";
      if (shape.targetThere) {
        EXPECT_NE(Read(target).find("Kept=1"), String::npos);
      }
      EXPECT_EQ(Mode(target), kPrivate);
    }
  }
}

namespace {
// The settings folder's temporary files: those of saves.
std::vector<String> TemporaryFiles(const fs::path& folder) {
  std::vector<String> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
  return found;
}
}  // namespace

// Saves killed at random moments, and as soon as a save's temporary file is there, leave
// temporary files; the next save of the file takes them away (they stayed for ever), and the
// file is one whole save.
TEST_F(SettingsFile, SavesKilledInALoopLeaveNoTemporaryFiles) {
  const String file = Path("s.ini");
  const String big(256 * 1024, 'x');  // a write long enough to be cut
  std::mt19937 random(7);
  const int made = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(made, 0);
  ASSERT_GE(::inotify_add_watch(made, fRoot.c_str(), IN_CREATE), 0);
  // Waits (two seconds at most) until a temporary file is made.
  auto waitForTemporaryFile = [made] {
    alignas(inotify_event) char buffer[8192];
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
         std::chrono::steady_clock::now() < end;) {
      pollfd ready{made, POLLIN, 0};
      if (::poll(&ready, 1, 10) <= 0) continue;
      for (ssize_t n; (n = ::read(made, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
          if (const auto* event = reinterpret_cast<inotify_event*>(p); event->len > 0 && String(event->name).ends_with(".tmp"))
            return;
    }
  };
  int leftBehind = 0, kills = 0;
  for (; kills < 400 && (kills < 50 || leftBehind == 0); ++kills) {
    for (alignas(inotify_event) char buffer[8192]; ::read(made, buffer, sizeof buffer) > 0;) {
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        TRememberedConnections list;
        list.RememberDatabase = true;
        list.Remember(-1, Connection("d" + std::to_string(i % 3)), false);
        try {
          if (i % 2 == 0) {
            ChangeSettingsFile(file, [&](TMemIniFile& ini) {
              ini.WriteString("Other", "Big", big + std::to_string(i));
              return true;
            });
          } else {
            list.SaveToFile(file);
          }
        } catch (...) {
          ::_exit(1);
        }
      }
    }
    if (kills % 2 == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    else
      waitForTemporaryFile();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "a save failed";
    leftBehind = static_cast<int>(TemporaryFiles(fRoot).size());
  }
  ::close(made);
  EXPECT_GT(leftBehind, 0) << "no save was cut in " << kills << " kills";
  TAnalyzerOptions o;
  o.WarningThreshold = 42;
  WriteOptions(file, o);
  EXPECT_EQ(TemporaryFiles(fRoot), std::vector<String>{}) << "after " << kills << " kills";
  EXPECT_EQ(ReadOptions(file).WarningThreshold, 42);
  // Another file's temporary files, and names that only look alike, are not its own.
  for (const char* name : {"t.ini.123-4.tmp", "s.ini.123.tmp", "s.ini.12-x.tmp", "s.ini.1-2.tmp.keep"})
    Write(Path(name), "x");
  WriteOptions(file, o);
  EXPECT_EQ(TemporaryFiles(fRoot).size(), 3u);
}

// A save while another program holds the file's lock (stopped while saving, say) waits a bounded
// time, then says that the settings were not saved because another program holds them (it
// waited for ever, and the window froze).
TEST_F(SettingsFile, ASaveBlockedByAHeldLockReturnsWithAMessage) {
  const String file = Path("s.ini");
  WriteOptions(file, TAnalyzerOptions{});
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    TIniFileLock lock(file);
    ::close(ready[0]);
    ::close(ready[1]);  // the lock is held
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte;
  ASSERT_EQ(::read(ready[0], &byte, 1), 0);
  ::close(ready[0]);
  for (const TSaveForm& save : SaveForms()) {
    SCOPED_TRACE(save.name);
    const auto start = std::chrono::steady_clock::now();
    auto answer = std::async(std::launch::async, [&] {
      try {
        save.save(file);
      } catch (const Exception& e) {
        return e.Message();
      }
      return String("saved");
    });
    const bool answered = answer.wait_for(std::chrono::milliseconds(IniFileLockWaitMs + 3000)) == std::future_status::ready;
    if (!answered) ::kill(holder, SIGKILL);  // lets the blocked save go
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const String message = answer.get();
    ASSERT_TRUE(answered) << "the save waited for ever";
    EXPECT_GE(waited.count(), IniFileLockWaitMs - 100);
    EXPECT_NE(message.find(file), String::npos) << message;
    EXPECT_NE(message.find(IniFileHeldText), String::npos) << message;
    EXPECT_EQ(message.find(SettingsNotSavedText) != String::npos, save.toldNotSaved) << message;
  }
  ::kill(holder, SIGKILL);
  EXPECT_EQ(WaitAll({holder}), std::vector<int>{-1});
  WriteOptions(file, TAnalyzerOptions{});  // once it is let go, saves go on
}
