// The server connection module: its rules with a scripted services manager, and the real
// embedded engine and loopback server.
#include "analyzer/ServerConnectionDM.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBSQL.h"
#include "support/Elapsed.h"
#include "support/FbFixture.h"
#include "support/SilentHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

// A client whose services manager answers a scripted version text (what Firebird cannot give).
namespace fake {
// The version text that Query sends back. The fixture's SetUp does not reset it, so a test that
// reads a version sets it before the module first asks.
std::string version;
// The service names in the order Attach received them. Tests use it to check how a name was built
// and, through its size, how often the module attached.
std::vector<std::string> attachedNames;
// Stands in for the client's services attach. The name comes with its length, so it is copied by
// that length and not up to a terminator. The handle is set to 1 because zero means "not attached"
// in the client interface.
ISC_STATUS Attach(ISC_STATUS* st, unsigned short len, const ISC_SCHAR* name, isc_svc_handle* h, unsigned short,
                  const ISC_SCHAR*) {
  attachedNames.emplace_back(name, len);
  *h = 1;
  // A status vector that reports success: the error argument tag 1 with error code 0, then the end
  // mark 0. Detach and Query fill it in the same way.
  st[0] = 1, st[1] = 0, st[2] = 0;
  return 0;
}
ISC_STATUS Detach(ISC_STATUS* st, isc_svc_handle* h) {
  *h = 0;
  st[0] = 1, st[1] = 0, st[2] = 0;
  return 0;
}
ISC_STATUS Query(ISC_STATUS* st, isc_svc_handle*, isc_resv_handle*, unsigned short, const ISC_SCHAR*, unsigned short,
                 const ISC_SCHAR*, unsigned short size, ISC_SCHAR* out) {
  std::memset(out, 0, size);
  out[0] = isc_info_svc_server_version;
  out[1] = static_cast<char>(version.size() & 0xFF);
  out[2] = static_cast<char>(version.size() >> 8);
  std::memcpy(out + 3, version.data(), version.size());
  out[3 + version.size()] = isc_info_end;
  st[0] = 1, st[1] = 0, st[2] = 0;
  return 0;
}
}  // namespace fake

// Swaps the three services calls of the client library for the scripted ones while a test runs.
// The other entries stay as they were, so a test on this fixture can still open a real database
// and get a scripted version for it.
struct ScriptedServices : ::testing::Test {
  TIBClientLibrary table;
  const TIBClientLibrary* previous = nullptr;
  void SetUp() override {
    // Copies the table now in use before changing it. Starting from an empty table would leave the
    // database calls without an entry.
    table = IBClient();
    table.isc_service_attach = fake::Attach;
    table.isc_service_detach = fake::Detach;
    table.isc_service_query = fake::Query;
    // The library is given the address of the member, not a copy, so a test can still change an
    // entry of the table after SetUp. The returned pointer is kept for TearDown.
    previous = SetIBClientLibrary(&table);
    fake::attachedNames.clear();
  }
  // Puts the earlier table back before this object and its table are destroyed. Without it, later
  // tests would call through a pointer to a dead fixture.
  void TearDown() override { SetIBClientLibrary(previous); }
};

}  // namespace

// A table of database names with the protocol and server expected from each. A letter and a colon
// mean a local drive when a slash or backslash follows, so "C:/data/x.gdb" is Local while
// "C:x.gdb" is TCP to host "C". An unclosed bracket gets no special treatment: "[::1" is cut at
// its first colon, which leaves the server "[".
TEST(ServerConnection, ProtocolAndServerNameFromTheDatabaseName) {
  struct Case {
    const char* name;
    TProtocol protocol;
    const char* server;
  };
  const Case cases[] = {
      {"C:\\data\\x.gdb", Local, ""},
      {"C:/data/x.gdb", Local, ""},
      {"srv:C:\\data\\x.gdb", TCP, "srv"},
      {"srv:/data/x.gdb", TCP, "srv"},
      {"\\\\srv\\d\\x.gdb", NamedPipe, "srv"},
      {"\\\\srv", NamedPipe, ""},
      // A host, a colon and anything after it: TCP to that host.
      {"srv:alias", TCP, "srv"},
      {"localhost:employee", TCP, "localhost"},
      {"127.0.0.1/3050:h7/db/t.fdb", TCP, "127.0.0.1/3050"},
      {"srv@net:alias", TCP, "srv@net"},
      {"C:x.gdb", TCP, "C"},
      {"/var/db/x.fdb", Local, ""},
      {"employee", Local, ""},
      {"localhost/3051:/db.fdb", TCP, "localhost/3051"},
      {"inet://localhost/db.fdb", TCP, "localhost"},
      {"INET4://10.0.0.1:3051/var/x.fdb", TCP, "10.0.0.1:3051"},
      {"inet6://[::1]", TCP, "[::1]"},
      // A bracketed IPv6 address is one host, its colons included.
      {"[::1]/3050:/db/x.fdb", TCP, "[::1]/3050"},
      {"[::1]:/db/x.fdb", TCP, "[::1]"},
      {"[fe80::1%eth0]/3051:alias", TCP, "[fe80::1%eth0]/3051"},
      {"[::1", TCP, "["},
      {"srv:", TCP, "srv"},
      {":x.fdb", Local, ""},
      {"\\", Local, ""},
      {"", Local, ""},
  };
  // A new module for each row, so no protocol or server name is carried over from the row before.
  for (const Case& c : cases) {
    TdmServerProperties dm;
    dm.SetDatabaseName(c.name);
    EXPECT_EQ(dm.Protocol(), c.protocol) << c.name;
    EXPECT_EQ(dm.ServerName(), c.server) << c.name;
  }
}

// Follows the name=value lines that the setters keep in two lists, one for the database attach and
// one for the services attach. The full texts are compared, so the order of the lines and their CR
// LF ends count too.
TEST(ServerConnection, ParameterLinesInBothLists) {
  TdmServerProperties dm;
  dm.SetUserName("SYSDBA");
  dm.SetPassword("pw");
  dm.SetRole("READER");
  dm.SetCharacterSet("UTF8");
  EXPECT_EQ(dm.IBDatabase.Params().Text(),
            "user_name=SYSDBA\r\npassword=pw\r\nsql_role_name=READER\r\nlc_ctype=UTF8\r\n");
  // The services list gets the user and the password but neither the role nor the character set.
  EXPECT_EQ(dm.IBServerProperties.Params().Text(), "user_name=SYSDBA\r\npassword=pw\r\n");
  // An empty value removes the line instead of leaving "sql_role_name=" behind, which is why the
  // name is looked up in the list afterwards.
  dm.SetRole("");
  EXPECT_EQ(dm.Role(), "");
  EXPECT_EQ(dm.IBDatabase.Params().IndexOfName("sql_role_name"), -1);
  dm.SetUserName("OTHER");
  EXPECT_EQ(dm.UserName(), "OTHER");
  EXPECT_EQ(dm.IBDatabase.Params().Strings(0), "user_name=OTHER");
  // Loaded drops the login lines from both lists. The character set stays in the database list,
  // and the services list ends up empty.
  dm.Loaded();
  EXPECT_EQ(dm.IBDatabase.Params().Text(), "lc_ctype=UTF8\r\n");
  EXPECT_EQ(dm.IBServerProperties.Params().Count(), 0);
}

TEST_F(ScriptedServices, VersionNumbersAndCancelCapability) {
  struct Case {
    const char* version;
    const char* database;
    int major, minor;
    // "supports" depends on the version alone; "can" also needs a TCP database name. The rows with
    // 7.1 show the difference: true for "srv:alias", false for "/data/x.gdb".
    bool supports, can;
  };
  const Case cases[] = {
      {"WI-V6.5.0.28", "srv:C:\\x.gdb", 6, 5, true, true},
      {"LI-V7.1.0.131", "srv:/x.gdb", 7, 1, true, true},
      {"WI-V6.0.1.6", "srv:/x.gdb", 6, 0, false, false},
      {"WI-V6.4.0.0", "srv:/x.gdb", 6, 4, false, false},  // cancel starts at 6.5
      {"6.5", "srv:/x.gdb", 6, 0, false, false},          // a run reaching the end is not converted
      {"V0.0.7.2 x", "srv:/x.gdb", 7, 2, true, true},
      {"V99999999999.3 x", "srv:/x.gdb", 1, 3, false, false},  // not a valid integer: 1
      {"WI-V7.1.0.131", "srv:alias", 7, 1, true, true},        // a host: TCP
      {"WI-V7.1.0.131", "/data/x.gdb", 7, 1, true, false},     // local whatever the version
      {"WI-V7.1.0.131", "C:\\x.gdb", 7, 1, true, false},
      {"LI-V3.0.11.33637 Firebird 3.0", "inet://localhost/x.fdb", 3, 0, true, true},
      {"LI-V2.5.9.1 Firebird 2.5", "srv:/x.fdb", 2, 5, true, true},
      {"LI-V2.1.7.1 Firebird 2.1", "srv:/x.fdb", 2, 1, false, false},
      {"LI-V3.0.11.33637 Firebird 3.0", "/var/x.fdb", 3, 0, true, false},
  };
  for (const Case& c : cases) {
    fake::version = c.version;
    TdmServerProperties dm;
    dm.SetDatabaseName(c.database);
    EXPECT_EQ(dm.ServerMajorVersion(), c.major) << c.version;
    EXPECT_EQ(dm.ServerMinorVersion(), c.minor) << c.version;
    EXPECT_EQ(dm.SupportsQueryCancel(), c.supports) << c.version;
    EXPECT_EQ(dm.CanCancelQueries(), c.can) << c.version << " " << c.database;
    // Asking for the version attaches to the services manager, and the module must not leave that
    // attachment open afterwards.
    EXPECT_FALSE(dm.IBServerProperties.Active());
  }
  // With no database name the protocol is Local, as the empty row of the protocol table shows, so
  // there is nothing to cancel on.
  TdmServerProperties empty;
  EXPECT_FALSE(empty.CanCancelQueries());
}

TEST_F(ScriptedServices, ServiceNamesFollowTheProtocol) {
  fake::version = "LI-V3.0.11.33637 Firebird 3.0";
  for (const char* name :
       {"srv:/x.fdb", "inet://h:3051/x.fdb", "/x.fdb", "\\\\pipe\\x.gdb", "srv:alias", "127.0.0.1/3050:h7/db/t.fdb",
        "[::1]/3050:/db/x.fdb", "inet6://[::1]:3051/x.fdb"}) {
    TdmServerProperties dm;
    dm.SetDatabaseName(name);
    // The result is not needed; the call is made because it causes the attach that the script
    // records.
    dm.ServerVersion();
  }
  // Comparing the whole list also checks the number of attaches: eight names, eight entries, so
  // one version request attaches once.
  EXPECT_EQ(fake::attachedNames,
            (std::vector<std::string>{"srv:service_mgr", "inet://h:3051/service_mgr", "service_mgr",
                                      "\\\\pipe\\service_mgr", "srv:service_mgr", "127.0.0.1/3050:service_mgr",
                                      "[::1]/3050:service_mgr", "inet://[::1]:3051/service_mgr"}));
}

// Runs the same steps for both setters through member pointers. New login lines would not reach a
// services attachment that is already open, so the setter has to close it.
TEST_F(ScriptedServices, WritingUserOrPasswordDetachesTheServicesManagerFirst) {
  for (auto write : {&TdmServerProperties::SetUserName, &TdmServerProperties::SetPassword}) {
    TdmServerProperties dm;
    dm.SetDatabaseName("srv:/x.gdb");
    ASSERT_TRUE(dm.AttachServices());
    ASSERT_TRUE(dm.IBServerProperties.Active());
    (dm.*write)("SYSDBA");
    EXPECT_FALSE(dm.IBServerProperties.Active());
    // The module is new in each round, so the one line is the value just written: the detach did
    // not swallow the write.
    EXPECT_EQ(dm.IBServerProperties.Params().Count(), 1);
  }
}

TEST_F(ScriptedServices, ClientWithoutServicesManagerCountsAsVersion5_6) {
  // Takes effect although SetUp has already run, because the library reads this very table. A null
  // entry stands for a client without the services calls. The scripted 7.1 must therefore not show
  // up, and the fallback 5.6 lies below 6.5, so cancel is refused even for a TCP name.
  table.isc_service_attach = nullptr;
  fake::version = "WI-V7.1.0.131";
  TdmServerProperties dm;
  dm.SetDatabaseName("srv:/x.gdb");
  EXPECT_EQ(dm.ServerVersion(), "(Services manager not supported.)");
  EXPECT_EQ(dm.ServerMajorVersion(), 5);
  EXPECT_EQ(dm.ServerMinorVersion(), 6);
  EXPECT_FALSE(dm.CanCancelQueries());
}

// Walks one module through connect, disconnect and forced close on the embedded engine and counts
// the OnChange calls after each step. The counts are running totals, so a step added in between
// shifts the later ones.
TEST(DbServerConnection, EmbeddedConnectReportsTheVersionAndResetsOnEveryConnect) {
  TdmServerProperties dm;
  int changes = 0;
  dm.OnChange = [&](TdmServerProperties*) { ++changes; };
  dm.SetDatabaseName(FbFixtureDatabase("ib_basic"));
  dm.SetUserName("SYSDBA");
  dm.SetCharacterSet("UTF8");
  dm.IBDatabase.SetSQLDialect(1);  // the module asks for dialect 3 before every connect
  dm.SetConnected(true);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(dm.IBDatabase.SQLDialect(), 3);
  EXPECT_NE(dm.ServerVersion().find("Firebird 3.0"), std::string::npos) << dm.ServerVersion();
  EXPECT_EQ(dm.ServerMajorVersion(), 3);
  EXPECT_EQ(dm.ServerMinorVersion(), 0);
  EXPECT_EQ(dm.Protocol(), Local);
  EXPECT_TRUE(dm.SupportsQueryCancel());
  EXPECT_FALSE(dm.CanCancelQueries());
  dm.SetConnected(true);  // no change: nothing happens
  EXPECT_EQ(changes, 1);
  dm.SetConnected(false);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(dm.ServerMajorVersion(), 3);  // asked again, fetched again
  // The connection is already closed here, yet a forced disconnect still announces itself, which
  // takes the count from 2 to 3.
  dm.ForceDisconnect();
  EXPECT_EQ(changes, 3);
  // A forced close of a live attachment announces itself once.
  dm.SetConnected(true);
  EXPECT_EQ(changes, 4);
  dm.ForceDisconnect();
  EXPECT_FALSE(dm.Connected());
  EXPECT_EQ(changes, 5);
}

// The module asks for dialect 3, but the database itself is dialect 1, so the connection must come
// down to 1. The query then proves that statements really run in that dialect.
TEST(DbServerConnection, OldDialectDatabaseLowersTheConnectionsDialect) {
  TdmServerProperties dm;
  dm.SetDatabaseName(FbFixtureDatabase("dialect1"));
  dm.SetUserName("SYSDBA");
  dm.SetConnected(true);  // asks for dialect 3
  EXPECT_EQ(dm.IBDatabase.DBSQLDialect(), 1);
  EXPECT_EQ(dm.IBDatabase.SQLDialect(), 1);
  TIBTransaction tr;
  tr.SetDefaultDatabase(&dm.IBDatabase);
  tr.StartTransaction();
  TIBSQL q;
  q.SetDatabase(&dm.IBDatabase);
  q.SetTransaction(&tr);
  q.SetSQL("SELECT COUNT(*) FROM T WHERE ID = \"1\"");  // a text in double quotes: dialect 1 only
  q.ExecQuery();
  EXPECT_EQ(q.Fields(0).AsString(), "1");
  q.Close();
  tr.Commit();
  dm.SetConnected(false);
  EXPECT_EQ(dm.IBDatabase.SQLDialect(), 3);  // the next database is asked for 3 again
}

// Uses a real embedded database with scripted versions, so the "server" can change between two
// connects of the same module. A version kept from the first connect would still give minor 5
// instead of 1.
TEST_F(ScriptedServices, ReconnectingToAnotherServerFetchesTheVersionAgain) {
  TdmServerProperties dm;
  dm.SetDatabaseName(FbFixtureDatabase("ib_basic"));
  dm.SetUserName("SYSDBA");
  fake::version = "WI-V6.5.0.28";
  dm.SetConnected(true);
  EXPECT_EQ(dm.ServerMinorVersion(), 5);
  dm.SetConnected(false);
  fake::version = "LI-V7.1.0.131";
  dm.SetConnected(true);
  EXPECT_EQ(dm.ServerVersion(), "LI-V7.1.0.131");
  EXPECT_EQ(dm.ServerMinorVersion(), 1);
  // Three version questions but two attaches: within one connection the fetched text is used
  // again, and the reconnect causes one new fetch.
  EXPECT_EQ(fake::attachedNames.size(), 2u);
  dm.SetConnected(false);
}

TEST(DbServerConnectionTcp, LoopbackServerVersionCancelAndForcedClose) {
  VT_REQUIRE_FB_SERVER();
  std::string database = FbServerFixtureDatabase("ib_basic");
  const std::string path = database.substr(database.find(':') + 1);
  const std::string inet = "inet://" + FbServerHost() + ":" + std::to_string(FbServerPort()) + "/" + path;
  for (const std::string& name : {database, inet}) {
    TdmServerProperties dm;
    int changes = 0;
    dm.OnChange = [&](TdmServerProperties*) { ++changes; };
    dm.SetDatabaseName(name);
    dm.SetUserName("SYSDBA");
    dm.SetPassword(FbSysdbaPassword());
    dm.SetRole("READER");
    dm.SetCharacterSet("UTF8");
    dm.SetConnected(true);
    EXPECT_EQ(dm.Protocol(), TCP) << name;
    EXPECT_NE(dm.ServerVersion().find("Firebird 3.0"), std::string::npos) << dm.ServerVersion();
    EXPECT_EQ(dm.ServerMajorVersion(), 3);
    EXPECT_TRUE(dm.CanCancelQueries()) << name;
    dm.ForceDisconnect();
    EXPECT_FALSE(dm.Connected());
    EXPECT_EQ(changes, 2);  // the connect and the forced close, each announced once
  }
}

// A host and a name after the colon that is not an absolute path (here a path relative to the
// server's working folder; an alias is the same): the attachment, the services manager, the
// version shown and Cancel all go to that server.
TEST(DbServerConnectionTcp, AHostAndAnyNameAfterItGoToThatServer) {
  VT_REQUIRE_FB_SERVER();
  const std::string database = FbServerFixtureDatabase("ib_basic");
  const std::string host = database.substr(0, database.find(':'));
  // The server's process number leads to its working folder through the /proc link. A relative
  // database name is resolved against that folder, not against the folder of the test program.
  std::ifstream pidFile(std::string(std::getenv("VT_FB_SERVER_DIR")) + "/fbserver.pid");
  std::string pid;
  pidFile >> pid;
  const std::filesystem::path serverFolder = std::filesystem::read_symlink("/proc/" + pid + "/cwd");
  // lexically_relative works on the text of the two paths and gives an empty path when it can't
  // relate them. The two assertions after it make sure that the name is neither empty nor
  // absolute, or the test would not cover the relative case.
  const std::string relative =
      std::filesystem::path(database.substr(database.find(':') + 1)).lexically_relative(serverFolder).string();
  ASSERT_FALSE(relative.empty());
  ASSERT_NE(relative[0], '/');
  const std::string name = host + ":" + relative;
  TdmServerProperties dm;
  dm.SetDatabaseName(name);
  dm.SetUserName("SYSDBA");
  dm.SetPassword(FbSysdbaPassword());
  dm.SetConnected(true);
  EXPECT_EQ(dm.Protocol(), TCP) << name;
  EXPECT_EQ(dm.ServerName(), host);
  EXPECT_NE(dm.ServerVersion().find("Firebird 3.0"), std::string::npos) << dm.ServerVersion();
  EXPECT_EQ(dm.IBServerProperties.Protocol, TCP);
  EXPECT_EQ(dm.IBServerProperties.ServerName, host);
  EXPECT_TRUE(dm.CanCancelQueries());
  dm.SetConnected(false);
}

// Three refused connects: a wrong password, a missing file and an unknown character set. Each must
// raise EIBError with the expected text and code and leave the module disconnected.
TEST(DbServerConnectionTcp, AttachErrorsGiveTheServerMessages) {
  VT_REQUIRE_FB_SERVER();
  const std::string database = FbServerFixtureDatabase("ib_basic");
  struct Case {
    std::string name, password, charset, text;
    long gds;
    // True compares the whole message. False compares only its beginning, as for the missing file,
    // where the text goes on after the part given here.
    bool exact;
  };
  const Case cases[] = {
      {database, "wrong", "",
       "Your user name and password are not defined. Ask your database administrator to set up a Firebird login",
       335544472, true},
      {database + ".missing", FbSysdbaPassword(), "", "I/O error during \"open\" operation for file", 335544344, false},
      {database, FbSysdbaPassword(), "XYZ",
       "bad parameters on attach or create database\r\nCHARACTER SET XYZ is not defined", 335544325, true},
  };
  for (const Case& c : cases) {
    TdmServerProperties dm;
    dm.SetDatabaseName(c.name);
    dm.SetUserName("SYSDBA");
    dm.SetPassword(c.password);
    dm.SetCharacterSet(c.charset);
    try {
      dm.SetConnected(true);
      // Reached only if the connect succeeds. It records a failure without throwing, so the
      // remaining rows still run.
      ADD_FAILURE() << "connected: " << c.name;
    } catch (const EIBError& e) {
      if (c.exact)
        EXPECT_EQ(e.Message(), c.text);
      else
        EXPECT_EQ(e.Message().find(c.text), 0u) << e.Message();
      EXPECT_EQ(e.IBErrorCode(), c.gds) << e.Message();
    }
    EXPECT_FALSE(dm.Connected());
  }
}

namespace {
// The fixture on every road there is: the embedded engine, and the loopback server by its
// host/port name and its inet:// name when it runs.
std::vector<std::string> AttachRoads() {
  // The embedded name is put in unconditionally, so the list is not empty when no server runs and
  // the tests looping over it still check something.
  std::vector<std::string> names{FbFixtureDatabase("ib_basic")};
  if (FbServerAvailable()) {
    std::string database = FbServerFixtureDatabase("ib_basic");
    names.push_back(database);
    names.push_back("inet://" + FbServerHost() + ":" + std::to_string(FbServerPort()) + "/" +
                    database.substr(database.find(':') + 1));
  }
  return names;
}

void Login(TdmServerProperties& dm, const std::string& name) {
  dm.SetDatabaseName(name);
  dm.SetUserName("SYSDBA");
  // A colon marks the names that go to the loopback server, which wants a password. The embedded
  // engine is given the user name alone.
  if (name.find(':') != std::string::npos) dm.SetPassword(FbSysdbaPassword());
}

// Runs a query in the caller's transaction, which must already be started, and returns the first
// column of the first row as text. A failing statement throws out of here, which the test with the
// killed attachment relies on.
std::string Scalar(TIBDatabase& db, TIBTransaction& tr, const std::string& sql) {
  TIBSQL q;
  q.SetDatabase(&db);
  q.SetTransaction(&tr);
  q.SetSQL(sql);
  q.ExecQuery();
  return q.Fields(0).AsString();
}
}  // namespace

TEST(DbServerConnection, AttachSendsUserRoleCharacterSetAndDialect3) {
  for (const std::string& name : AttachRoads()) {
    TdmServerProperties dm;
    Login(dm, name);
    dm.SetRole("READER");
    dm.SetCharacterSet("UTF8");
    dm.SetConnected(true);
    TIBTransaction tr;
    tr.SetDefaultDatabase(&dm.IBDatabase);
    tr.StartTransaction();
    EXPECT_EQ(dm.IBDatabase.SQLDialect(), 3) << name;
    // Asks the server what it holds for this very attachment instead of reading the module's own
    // settings back. TRIM is needed because the system table pads the character set name with
    // blanks, which would spoil the comparison.
    EXPECT_EQ(
        Scalar(dm.IBDatabase, tr,
               "SELECT CURRENT_USER || '/' || CURRENT_ROLE || '/' || TRIM(C.RDB$CHARACTER_SET_NAME) "
               "FROM MON$ATTACHMENTS M JOIN RDB$CHARACTER_SETS C ON C.RDB$CHARACTER_SET_ID = M.MON$CHARACTER_SET_ID "
               "WHERE M.MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
        "SYSDBA/READER/UTF8")
        << name;
    tr.Commit();
  }
}

TEST(DbServerConnection, ForceDisconnectAfterTheAttachmentWasKilled) {
  for (const std::string& name : AttachRoads()) {
    TdmServerProperties dm;
    int changes = 0;
    dm.OnChange = [&](TdmServerProperties*) { ++changes; };
    Login(dm, name);
    dm.SetConnected(true);
    TIBTransaction tr;
    tr.SetDefaultDatabase(&dm.IBDatabase);
    tr.StartTransaction();
    TIBSQL cursor;
    cursor.SetDatabase(&dm.IBDatabase);
    cursor.SetTransaction(&tr);
    cursor.SetSQL("SELECT ID FROM A");
    // Leaves a cursor open in a running transaction, so the forced close has both to clean up and
    // not just a bare attachment.
    cursor.ExecQuery();
    const std::string id = Scalar(dm.IBDatabase, tr, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
    {  // an administrator ends the attachment from elsewhere
      TdmServerProperties admin;
      Login(admin, name);
      admin.SetConnected(true);
      TIBTransaction t;
      t.SetDefaultDatabase(&admin.IBDatabase);
      t.StartTransaction();
      TIBSQL kill;
      kill.SetDatabase(&admin.IBDatabase);
      kill.SetTransaction(&t);
      // Deleting an attachment's row from MON$ATTACHMENTS makes Firebird end that attachment.
      kill.SetSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " + id);
      kill.ExecQuery();
      t.Commit();
    }
    // Confirms that the attachment is really dead before the forced close is tried; otherwise the
    // test would only repeat an ordinary disconnect.
    EXPECT_THROW(Scalar(dm.IBDatabase, tr, "SELECT 1 FROM RDB$DATABASE"), EIBError) << name;
    // The server can no longer answer for this attachment, so errors during the close must stay
    // inside. The transaction and the cursor must still come out as ended and unprepared, because
    // their owners go on using those objects.
    EXPECT_NO_THROW(dm.ForceDisconnect()) << name;
    EXPECT_FALSE(dm.Connected());
    EXPECT_FALSE(tr.InTransaction());
    EXPECT_FALSE(cursor.Statement().Prepared());
    EXPECT_EQ(changes, 2);  // the connect and the forced close, each announced once
    dm.SetConnected(true);  // the module is usable again
    EXPECT_EQ(dm.ServerMajorVersion(), 3) << name;
    dm.SetConnected(false);
  }
}

// User and role names longer than the server takes (31 bytes of the text as sent) are refused
// before anything reaches the server, which would otherwise end on them; the server stays up.
TEST(DbServerConnectionTcp, NamesLongerThanTheServerTakesAreRefusedBeforeTheAttach) {
  TFbPrivateServer server;
  VT_REQUIRE_PRIVATE_SERVER(server);
  const std::string database = server.FixtureDatabase("query");
  struct Case {
    // "refused" is the word the message must contain. In the role row the user name is short
    // enough, so the complaint has to be about the role.
    std::string user, role, refused;
  } cases[] = {
      {std::string(40, 'U'), "", "user name"},
      {std::string(32, 'U'), "", "user name"},
      {"\u00c4" + std::string(30, 'U'), "", "user name"},  // 31 characters, 32 bytes
      {"SYSDBA", std::string(32, 'R'), "role"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.role);
    TdmServerProperties dm;
    dm.SetDatabaseName(database);
    dm.SetUserName(c.user);
    dm.SetPassword(server.Password());
    dm.SetRole(c.role);
    // Stays empty if the connect goes through, and then the searches below find nothing and the
    // row fails.
    std::string message;
    try {
      dm.SetConnected(true);
    } catch (const Exception& e) {
      message = e.Message();
    }
    EXPECT_NE(message.find(c.refused), std::string::npos) << message;
    EXPECT_NE(message.find("31 bytes"), std::string::npos) << message;
    EXPECT_FALSE(dm.Connected());
  }
  // The longest names the server takes still go, and the server is up.
  TdmServerProperties dm;
  dm.SetDatabaseName(database);
  dm.SetUserName("SYSDBA");
  dm.SetPassword(server.Password());
  // Exactly at the limit: 31 bytes go through where the row with 32 was refused.
  dm.SetRole(std::string(31, 'R'));
  dm.SetConnected(true);
  EXPECT_TRUE(dm.Connected());
}

// A server that never answers the connect, be it the handshake (which the client's own time-out
// does not cover) or its protocol (a stopped server): after the time-out the message says so.
TEST(DbServerConnectionTcp, AConnectTheServerNeverAnsweredSaysItTimedOut) {
  TSilentHost host;
  ASSERT_TRUE(host.Available()) << host.Error();
  TFbPrivateServer server;
  VT_REQUIRE_PRIVATE_SERVER(server);
  const std::string stopped = server.FixtureDatabase("query");
  // The server is halted, not ended, since Resume lets it go on after the loop. The loop uses
  // EXPECT and not ASSERT, because an ASSERT would leave the test before Resume is reached.
  server.Stop();
  for (const std::string& name : {host.DatabaseName(), stopped}) {
    SCOPED_TRACE(name);
    TdmServerProperties dm;
    dm.SetConnectTimeout(2);
    dm.SetDatabaseName(name);
    dm.SetUserName("SYSDBA");
    dm.SetPassword(server.Password());
    const auto started = TestClock::now();
    std::string message;
    try {
      dm.SetConnected(true);
    } catch (const Exception& e) {
      message = e.Message();
    }
    // The time-out is 2 seconds; the limit of 6 leaves room for a slow machine and still catches a
    // connect that hangs.
    EXPECT_LT(MsSince(started), 6000);
    // rfind with position 0 tests whether the message begins with this text. The "(2 s)" must
    // match the value given to SetConnectTimeout above.
    EXPECT_EQ(message.rfind(String(ConnectTimedOutText) + " (2 s).", 0), 0u) << message;
    EXPECT_FALSE(dm.Connected());
  }
  server.Resume();
}
