#pragma once
// Real Firebird engines for the database tests: the embedded engine with a database made from a
// SQL script of tests/fixtures, and the loopback server that scripts/test starts.

#include <string>
#include <vector>

class TIBDatabase;
class TIBTransaction;

// The folder for this test run's files; FIREBIRD_LOCK is set to a lock folder inside it
// before the client library is first used.
std::string FbScratchDir();

// A fresh database made from tests/fixtures/<script>.sql (read as UTF-8) with the embedded
// engine, once per process and default character set (a path for a local attachment). Raises
// std::runtime_error when isql-fb fails.
std::string FbFixtureDatabase(const std::string& script, const std::string& charSet = "UTF8");

// Opens `db` on `name` (a fixture database) as SYSDBA with text in `charSet` (lc_ctype; empty:
// none given); `password` for the server, `dialect` the client's SQL dialect.
void FbAttach(TIBDatabase& db, const std::string& name, const std::string& password = {}, int dialect = 3,
              const std::string& charSet = "UTF8");

// Gives `column` (an INTEGER array of 3 elements) of the rows of `table` that `where` selects the
// value {1, 2, 3}, through the client library's array calls (SQL has no way to write one).
void FbPutArray(TIBDatabase& db, TIBTransaction& tr, const std::string& table, const std::string& column,
                const std::string& where);

// The loopback server: available when scripts/fbserver started one for this run.
bool FbServerAvailable();
// VT_REQUIRE_FB_SERVER=1 (CI): a test that needs the server fails without it, never skips.
bool FbServerRequired();
std::string FbServerHost();
int FbServerPort();
std::string FbSysdbaPassword();
// The same fixture created through the server; answers "host/port:path".
std::string FbServerFixtureDatabase(const std::string& script, const std::string& charSet = "UTF8");

// A loopback server of the test's own (scripts/fbserver in the test's scratch folder), which a
// test may stop (SIGSTOP), resume or kill without touching any other test. It is killed when it
// goes (a stopped one too).
class TFbPrivateServer {
public:
  // Starts the server; Available() says whether it runs (Error() why not).
  TFbPrivateServer();
  ~TFbPrivateServer();
  TFbPrivateServer(const TFbPrivateServer&) = delete;
  TFbPrivateServer& operator=(const TFbPrivateServer&) = delete;

  bool Available() const { return fPid > 0; }
  const std::string& Error() const { return fError; }
  int Pid() const { return fPid; }
  int Port() const { return fPort; }
  const std::string& Password() const { return fPassword; }
  // A database made from tests/fixtures/<script>.sql through this server, once per script:
  // "127.0.0.1/port:path".
  std::string FixtureDatabase(const std::string& script);
  // The server process stops answering (SIGSTOP) / answers again (SIGCONT) / dies (SIGKILL).
  void Stop();
  void Resume();
  void Kill();
  bool Stopped() const { return fStopped; }
  // Runs `sql` through isql-fb on `database` of this server; answers what isql wrote.
  std::string Isql(const std::string& database, const std::string& sql);

private:
  std::string fDir;
  std::string fError;
  std::string fPassword;
  int fPid = 0;
  int fPort = 0;
  bool fStopped = false;
  bool fDead = false;
};

// Spoils the first record of the first user table with rows in the database file at `path` (no
// engine may have it open): its compressed data overruns, and reading it makes the server fail
// an internal consistency check (a bugcheck). False when no such record was found.
bool FbSpoilFirstRecord(const std::string& path);

// Skips the current test when `server` (a TFbPrivateServer) did not start (fails instead when
// the server is required).
#define VT_REQUIRE_PRIVATE_SERVER(server)                                                \
  do {                                                                                   \
    if (!(server).Available()) {                                                         \
      if (FbServerRequired()) FAIL() << "no private server: " << (server).Error();       \
      GTEST_SKIP() << "no private server: " << (server).Error();                         \
    }                                                                                    \
  } while (0)

// Skips the current test with a clear message when no loopback server runs (fails instead
// when the server is required).
#define VT_REQUIRE_FB_SERVER()                                                                      \
  do {                                                                                              \
    if (!FbServerAvailable()) {                                                                     \
      if (FbServerRequired()) FAIL() << "the loopback Firebird server is required but not running"; \
      GTEST_SKIP() << "the loopback Firebird server is not running (scripts/test starts it)";       \
    }                                                                                               \
  } while (0)
