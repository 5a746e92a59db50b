// What the settings file keeps of a connection: the demo's entry on a first start, and a real
// connection's password only after the user agreed to the warning.

#include "MainFormTestUtil.h"

#include "analyzer/ServerConnectionDM.h"
#include "analyzer/ui/ConnectDialog.h"
#include "analyzer/ui/DemoDatabase.h"
#include "analyzer/ui/UiUtils.h"
#include "support/FbFixture.h"

namespace {
// Restores an environment variable at the end of a test.
struct TSavedVariable {
  const char* name;
  String value;
  bool set;
  explicit TSavedVariable(const char* n) : name(n), set(std::getenv(n) != nullptr) {
    if (set) value = std::getenv(n);
  }
  ~TSavedVariable() {
    if (set)
      ::setenv(name, value.c_str(), 1);
    else
      ::unsetenv(name);
  }
};
}  // namespace

// The demo database becomes the first remembered connection with its own user name; whether
// user names and passwords are remembered stays as the user left it: off on a new machine.
TEST(DemoSettings, FirstStartRemembersTheDemoAndLeavesPasswordsOff) {
  TWindowSession s;
  struct Case {
    const char* before;  // the settings file before the first start
    const char* after;   // what it holds afterwards
  };
  const Case cases[] = {
      {"",
       "[DatabaseNames]\nDatabase1=/data/demo.fdb\n[UserNames]\nUserName1=SYSDBA\n[Passwords]\nPassword1=\n"
       "[Roles]\nRole1=\n[CharacterSets]\nCharacterSet1=UTF8\n"
       "[ConnectDialogOptions]\nRememberDatabase=1\nRememberUsername=0\n"},
      {"[ConnectDialogOptions]\nRememberDatabase=1\nRememberUsername=1\n",
       "[ConnectDialogOptions]\nRememberDatabase=1\nRememberUsername=1\n[DatabaseNames]\nDatabase1=/data/demo.fdb\n"
       "[UserNames]\nUserName1=SYSDBA\n[Passwords]\nPassword1=\n[Roles]\nRole1=\n[CharacterSets]\nCharacterSet1=UTF8\n"},
      {"[DatabaseNames]\nDatabase1=/srv/x.fdb\n", "[DatabaseNames]\nDatabase1=/srv/x.fdb\n"},
  };
  for (const Case& c : cases) {
    const String file = s.Path("settings.ini");
    std::filesystem::remove(file);
    if (*c.before) s.Write(file, c.before);
    RememberDemoConnection(file, "/data/demo.fdb");
    String text = s.Read(file);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    EXPECT_EQ(text, c.after) << c.before;
  }
  // A relative data folder is ignored, as the XDG rules say.
  TSavedVariable data("XDG_DATA_HOME"), home("HOME");
  ::setenv("HOME", "/home/someone", 1);
  ::setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(GetUserDataFolder(), "/home/someone/.local/share/Kestrum/InterBase Vantorelle/");
  ::setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(GetUserDataFolder(), "/xdg/data/Kestrum/InterBase Vantorelle/");
}

// After the demo's first start, a connection to a server keeps no password; it does once the
// user ticked the box and said Yes to the warning; unticking either box takes it out again.
// Connecting to the demo again keeps the demo's user name.
TEST(DbRememberedSecrets, APasswordIsKeptOnlyAfterTheUserAgreed) {
  VT_REQUIRE_FB_SERVER();
  TWindowSession s;
  TSavedVariable data("XDG_DATA_HOME");
  ::setenv("XDG_DATA_HOME", s.Path("data").c_str(), 1);
  std::filesystem::create_directories(GetUserDataFolder());
  std::filesystem::copy_file(FbFixtureDatabase("query"), DemoDatabaseFileName());
  const String database = FbServerFixtureDatabase("query");
  const String password = FbSysdbaPassword();
  const String settings = GetSettingsFileName();
  RememberDemoConnection(settings, DemoDatabaseFileName());
  TOwned<TfrmMain> f(new TfrmMain(nullptr));
  f->Show();
  // Connects through the dialog; `act` sees and changes its boxes first.
  auto connect = [&](const String& name, std::function<void(TdlgConnectToDB&)> act) {
    s.Script([&s, &act, name, password] {
      auto* d = dynamic_cast<TdlgConnectToDB*>(Screen->ActiveForm());
      ASSERT_TRUE(d);
      d->SetDatabaseName(name);
      d->SetUserName("SYSDBA");
      d->SetPassword(password);
      act(*d);
      s.QueuePress(VK_RETURN);
    });
    f->actConnect->Execute();
    EXPECT_TRUE(f->dmServerProperties->Connected()) << name;
    f->actDisconnectExecute();
  };
  auto file = [&] { return OpenSettingsFile(settings); };

  connect(database, [](TdlgConnectToDB& d) {
    EXPECT_TRUE(d.chkRememberDatabase->Checked());
    EXPECT_FALSE(d.chkRememberUsername->Checked());
  });
  EXPECT_EQ(s.Read(settings).find(password), String::npos);
  EXPECT_EQ(file()->ReadString("DatabaseNames", "Database1", ""), database);
  EXPECT_EQ(file()->ReadString("UserNames", "UserName1", "x"), "");
  EXPECT_EQ(file()->ReadString("UserNames", "UserName2", ""), "SYSDBA") << "the demo's entry";

  // Ticks "Remember User name / Password / Role" and says Yes to the warning.
  String warning;
  auto agree = [&](TdlgConnectToDB& d) {
    s.Script([&] {
      auto* box = dynamic_cast<TMessageForm*>(Screen->ActiveForm());
      ASSERT_TRUE(box);
      warning = box->MessageText();
      box->FindButton("Yes")->Click();
      PostMessage(box->Handle(), WM_NULL);
    });
    d.chkRememberUsername->SetChecked(true);
    EXPECT_TRUE(d.chkRememberUsername->Checked());
  };
  connect(database, agree);
  EXPECT_EQ(warning, RememberPasswordsWarningText);
  EXPECT_EQ(file()->ReadString("Passwords", "Password1", ""), password);
  EXPECT_TRUE(file()->ReadBool("ConnectDialogOptions", "RememberUsername", false));

  // The demo again, the box unticked: no password stays, and the demo keeps its user name.
  connect(DemoDatabaseFileName(), [](TdlgConnectToDB& d) { d.chkRememberUsername->SetChecked(false); });
  EXPECT_EQ(s.Read(settings).find(password), String::npos) << "unticked: no password stays";
  EXPECT_EQ(file()->ReadString("DatabaseNames", "Database1", ""), DemoDatabaseFileName());
  EXPECT_EQ(file()->ReadString("UserNames", "UserName1", ""), "SYSDBA");

  // Ticked again (and agreed), then "Remember Database" unticked: the greyed box counts as off.
  connect(database, agree);
  EXPECT_NE(s.Read(settings).find(password), String::npos);
  connect(database, [](TdlgConnectToDB& d) {
    EXPECT_TRUE(d.chkRememberUsername->Checked()) << "loaded as the user left it, without a warning";
    d.chkRememberDatabase->SetChecked(false);
  });
  EXPECT_EQ(s.Read(settings).find(password), String::npos);
  EXPECT_FALSE(file()->ReadBool("ConnectDialogOptions", "RememberUsername", true));
  EXPECT_FALSE(file()->ReadBool("ConnectDialogOptions", "RememberDatabase", true));
}
