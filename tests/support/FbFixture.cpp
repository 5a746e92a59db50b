/*
 * Makes real Firebird databases for tests by running isql-fb over fixture scripts, either with the
 * embedded engine or through a loopback server, and reuses each one by its tag. Database files,
 * scripts and logs go into the folder FbScratchDir() creates on its first call, which also sets
 * FIREBIRD_LOCK and registers the cleanup at exit. TFbPrivateServer starts a separate server
 * through a shell script, reads its port, password and process id back from files, and controls it
 * with signals. The remaining functions attach a database, write an array value and damage a
 * record on disk.
 */
#include "support/FbFixture.h"
#include "support/Sanitized.h"

#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBIntf.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The client library's connections and threads end with the tests, not during exit.
class TClientShutdown : public ::testing::Environment {
public:
  void TearDown() override { IBShutdown(); }
};
// GoogleTest takes ownership of the environment, so nothing deletes it here. The constant exists
// to make the registration run during static initialisation, before the tests start.
[[maybe_unused]] const ::testing::Environment* const gClientShutdown =
    ::testing::AddGlobalTestEnvironment(new TClientShutdown);

// Guards gMade and gFiles while a fixture is looked up or made. It is not recursive:
// FbScratchDir() and RunIsql() run with it held and must not lock it.
std::mutex gMutex;
// Keys carry "local:" or "server:" before the tag, so the same script can have one database for
// each engine.
std::map<std::string, std::string> gMade;
std::vector<std::string> gFiles;
// Copy of the scratch path for the exit handler. The static inside FbScratchDir() finishes
// construction after the handler is registered, so it is already destroyed when the handler runs.
std::string gProcessDir;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

void RemoveFiles() {
  for (const std::string& f : gFiles) {
    std::error_code ec;
    fs::remove(f, ec);
  }
}

// Runs isql-fb over a generated script: create the database, then read the fixture script.
void RunIsql(const std::string& createLine, const std::string& script, const std::string& tag) {
  std::string source = std::string(VT_SOURCE_DIR) + "/tests/fixtures/" + script + ".sql";
  if (!fs::exists(source)) throw std::runtime_error("no fixture script " + source);
  std::string dir = FbScratchDir();
  std::string input = dir + "/" + tag + ".isql";
  std::string log = dir + "/" + tag + ".log";
  // A script whose first line is "-- SQL dialect 1" makes a database of that dialect.
  std::string firstLine;
  {
    std::ifstream in(source);
    std::getline(in, firstLine);
  }
  // rfind with position 0 matches only at the start of the line, so it is a prefix test.
  const char* dialect = firstLine.rfind("-- SQL dialect 1", 0) == 0 ? "1" : "3";
  {
    // The inner block closes the file, so the whole script is on disk before isql-fb reads it. The
    // dialect comes before the create line because the new database takes it from there.
    std::ofstream out(input);
    // The scripts are UTF-8 text.
    out << "SET SQL DIALECT " << dialect << ";\nSET NAMES UTF8;\n" << createLine << "\nINPUT '" << source
        << "';\nCOMMIT;\n";
  }
  // With -b isql-fb stops at the first error and exits with a nonzero code, which is what the test
  // below relies on. The log then supplies the exception text.
  std::string command = "isql-fb -q -b -i '" + input + "' > '" + log + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    throw std::runtime_error("isql-fb failed for " + script + ": " + text);
  }
}
}  // namespace

std::string FbScratchDir() {
  static const std::string dir = [] {
    // The leak checker's tracer crashes now and then at the exit of a process that loaded the
    // client library; the build labels suites named "Db..." to run with it off. Say so here
    // rather than fail one run in many.
    if (VT_SANITIZED && Env("ASAN_OPTIONS").find("detect_leaks=0") == std::string::npos)
      ADD_FAILURE() << "this test loads the database client with the leak check on: name its suite "
                       "\"Db...\" (or run it with ASAN_OPTIONS=detect_leaks=0)";
    std::string base = Env("VT_TEST_SCRATCH");
    if (base.empty()) base = std::string(VT_BINARY_DIR) + "/test-scratch";
    // The lock folder lies under the shared base, not the process folder, so test processes
    // running side by side agree on it. A FIREBIRD_LOCK that is already set is kept.
    fs::create_directories(base + "/lock");
    // One lock folder per run: every engine opening the same files must share it.
    if (Env("FIREBIRD_LOCK").empty()) setenv("FIREBIRD_LOCK", (base + "/lock").c_str(), 1);
    // The process id keeps parallel test processes from writing the same script, log or database
    // names.
    std::string mine = base + "/p" + std::to_string(getpid());
    fs::create_directories(mine);
    gProcessDir = mine;
    std::atexit([] {
      RemoveFiles();
      std::error_code ec;
      fs::remove_all(gProcessDir, ec);
    });
    return mine;
  }();
  return dir;
}

// The lock is held while isql-fb runs, so a second caller waits and then finds the finished
// database. Script "a" with WIN1252 gets the tag "a-WIN1252", while UTF8 gives plain "a".
std::string FbFixtureDatabase(const std::string& script, const std::string& charSet) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::string tag = charSet == "UTF8" ? script : script + "-" + charSet;
  auto it = gMade.find("local:" + tag);
  if (it != gMade.end()) return it->second;
  std::string path = FbScratchDir() + "/" + tag + ".fdb";
  // CREATE DATABASE refuses an existing file, such as one left by an attempt that failed halfway.
  fs::remove(path);
  RunIsql("CREATE DATABASE '" + path + "' USER 'SYSDBA' DEFAULT CHARACTER SET " + charSet + ";", script, tag);
  // Reached only when the script succeeded: a failure throws before this, so the next call tries
  // again.
  gFiles.push_back(path);
  gMade["local:" + tag] = path;
  return path;
}

bool FbServerAvailable() { return !Env("VT_FB_SERVER_PORT").empty() && !Env("VT_FB_SYSDBA_PASSWORD").empty(); }
bool FbServerRequired() { return Env("VT_REQUIRE_FB_SERVER") == "1"; }
std::string FbServerHost() { return Env("VT_FB_SERVER_HOST").empty() ? "127.0.0.1" : Env("VT_FB_SERVER_HOST"); }
int FbServerPort() { return std::atoi(Env("VT_FB_SERVER_PORT").c_str()); }
std::string FbSysdbaPassword() { return Env("VT_FB_SYSDBA_PASSWORD"); }

std::string FbServerFixtureDatabase(const std::string& script, const std::string& charSet) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::string tag = charSet == "UTF8" ? script : script + "-" + charSet;
  auto it = gMade.find("server:" + tag);
  if (it != gMade.end()) return it->second;
  // A file of its own: the server's engine must never open a file the embedded one uses.
  std::string path = FbScratchDir() + "/server-" + tag + ".fdb";
  fs::remove(path);
  std::string name = FbServerHost() + "/" + std::to_string(FbServerPort()) + ":" + path;
  RunIsql("CREATE DATABASE '" + name + "' USER 'SYSDBA' PASSWORD '" + FbSysdbaPassword() +
              "' DEFAULT CHARACTER SET " + charSet + ";",
          script, "server-" + tag);
  gFiles.push_back(path);
  gMade["server:" + tag] = name;
  return name;
}

namespace {
// True once the kernel completes the handshake, which does not show that a server would answer. A
// socket that cannot be made counts as no connection.
bool PortTakesConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool taken = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return taken;
}
}  // namespace

TFbPrivateServer::TFbPrivateServer() {
  static int made = 0;
  fDir = FbScratchDir() + "/private-server-" + std::to_string(++made);
  // The log lies beside the folder because the shell opens it before the script runs, when the
  // folder may not exist yet.
  const std::string log = fDir + ".log";
  const std::string command = "'" + std::string(VT_SOURCE_DIR) + "/scripts/fbserver' start '" + fDir + "' > '" + log + "' 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::ifstream in(log);
    fError.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return;
  }
  std::ifstream env(fDir + "/fbserver.env");
  for (std::string line; std::getline(env, line);) {
    // Splits at the first '=', so a value may itself contain that sign.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq), value = line.substr(eq + 1);
    if (name == "VT_FB_SERVER_PORT") fPort = std::atoi(value.c_str());
    if (name == "VT_FB_SYSDBA_PASSWORD") fPassword = value;
  }
  std::ifstream pid(fDir + "/fbserver.pid");
  pid >> fPid;
  // A missing file leaves the number at 0. Resetting fPid makes Available() false and turns the
  // signal methods into no-ops, which leaves the destructor's stop command to end the process.
  if (fPid <= 0 || fPort <= 0) {
    fError = "the private server started without its process id or port";
    fPid = 0;
  }
}

TFbPrivateServer::~TFbPrivateServer() {
  // Nothing of it is kept: it ends at once.
  Kill();
  const std::string command = "'" + std::string(VT_SOURCE_DIR) + "/scripts/fbserver' stop '" + fDir + "' > /dev/null 2>&1";
  [[maybe_unused]] const int rc = std::system(command.c_str());
  std::error_code ec;
  fs::remove_all(fDir, ec);
  fs::remove(fDir + ".log", ec);
}

// fStopped changes only if the signal was delivered; a dead or never started server is left alone.
void TFbPrivateServer::Stop() {
  if (fPid > 0 && !fDead && ::kill(fPid, SIGSTOP) == 0) fStopped = true;
}

void TFbPrivateServer::Resume() {
  if (fPid > 0 && !fDead) ::kill(fPid, SIGCONT);
  fStopped = false;
}

// SIGKILL also ends a stopped process. Setting fDead keeps later calls from signalling a process
// id the system may have given to another process. Each of the two waits lasts at most about 100
// times 20 ms, or 2 seconds.
void TFbPrivateServer::Kill() {
  if (fPid <= 0 || fDead) return;
  ::kill(fPid, SIGKILL);
  fDead = true;
  fStopped = false;
  // Gone once its parent (the shell that started it is gone: init) has reaped it.
  for (int i = 0; i < 100 && ::kill(fPid, 0) == 0; ++i) {
    // Signal 0 still succeeds for a zombie, so the state, the third word of the stat line, is
    // checked too. It stays empty when the entry has already gone.
    std::ifstream stat("/proc/" + std::to_string(fPid) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    if (state == "Z" || state.empty()) break;
    ::usleep(20000);
  }
  // A killed leader is a zombie while its other threads still exit with the listening socket
  // open: a connect then is taken and dropped. Gone means refused.
  for (int i = 0; i < 100 && PortTakesConnections(fPort); ++i) ::usleep(20000);
}

std::string TFbPrivateServer::FixtureDatabase(const std::string& script) {
  const std::string path = fDir + "/" + script + ".fdb";
  const std::string name = "127.0.0.1/" + std::to_string(fPort) + ":" + path;
  // The file's presence marks the fixture as made; no map or lock is involved.
  if (fs::exists(path)) return name;
  RunIsql("CREATE DATABASE '" + name + "' USER 'SYSDBA' PASSWORD '" + fPassword + "' DEFAULT CHARACTER SET UTF8;",
          script, "private-" + script);
  return name;
}

std::string TFbPrivateServer::Isql(const std::string& database, const std::string& sql) {
  const std::string input = fDir + "/isql-input.sql";
  // The temporary stream closes at the end of this statement, so isql-fb finds the complete text.
  std::ofstream(input) << sql << "\n";
  const std::string command = "isql-fb -q -user SYSDBA -password '" + fPassword + "' '" + database + "' -i '" +
                              input + "' 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  return out;
}

// Walks the file page by page and overwrites the first suitable record in place. With page size
// 8192, a record at offset 8100 of length 60 keeps its 16 header bytes, and bytes 8116 to 8159 of
// the page are replaced.
bool FbSpoilFirstRecord(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  if (!file) return false;
  auto u16 = [](const unsigned char* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); };
  // The header page holds the page size at byte 16.
  unsigned char header[18] = {};
  file.read(reinterpret_cast<char*>(header), sizeof header);
  const unsigned pageSize = u16(header + 16);
  // A short read leaves the header zeroed, so it ends here as well, before a page size of 0 could
  // reach the loop.
  if (pageSize < 1024) return false;
  std::vector<unsigned char> page(pageSize);
  // Page 0 is the header page. The failing read at the end of the file ends the search.
  for (std::streamoff number = 1;; ++number) {
    file.seekg(number * pageSize);
    if (!file.read(reinterpret_cast<char*>(page.data()), pageSize)) return false;
    // A data page (type 5) of a user relation (id 128 and up) with a record: its first one,
    // after the record header, becomes runs that reach past the record's end.
    if (page[0] != 5 || u16(&page[20]) < 128 || u16(&page[22]) == 0) continue;
    const unsigned offset = u16(&page[24]), length = u16(&page[26]);
    if (length <= 16 || offset + length > pageSize) return false;
    for (unsigned i = 16; i < length; ++i) page[offset + i] = 0x7f;
    // The read moved the file position on to the next page; without this seek that page would be
    // overwritten.
    file.seekp(number * pageSize);
    file.write(reinterpret_cast<const char*>(page.data()), pageSize);
    return static_cast<bool>(file);
  }
}

void FbAttach(TIBDatabase& db, const std::string& name, const std::string& password, int dialect,
              const std::string& charSet) {
  db.SetDatabaseName(name);
  db.Params().SetValues("user_name", "SYSDBA");
  if (!password.empty()) db.Params().SetValues("password", password);
  db.Params().SetValues("lc_ctype", charSet);
  db.SetSQLDialect(dialect);
  db.Open();
}

void FbPutArray(TIBDatabase& db, TIBTransaction& tr, const std::string& table, const std::string& column,
                const std::string& where) {
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so the calls below
  // work on the same copy that issued the database and transaction handles.
  void* lib = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) throw std::runtime_error("the client library is not loaded");
  auto lookup = reinterpret_cast<decltype(&isc_array_lookup_bounds)>(dlsym(lib, "isc_array_lookup_bounds"));
  auto put = reinterpret_cast<decltype(&isc_array_put_slice)>(dlsym(lib, "isc_array_put_slice"));
  auto immediate = reinterpret_cast<decltype(&isc_dsql_execute_immediate)>(dlsym(lib, "isc_dsql_execute_immediate"));
  if (!lookup || !put || !immediate) throw std::runtime_error("the client library has no array calls");
  ISC_STATUS_ARRAY status{};
  ISC_ARRAY_DESC desc{};
  std::string t = table, c = column;
  lookup(status, db.HandleAddress(), tr.HandleAddress(), t.data(), c.data(), &desc);
  IBCheck(status);
  ISC_QUAD array{};
  ISC_LONG values[3] = {1, 2, 3};
  ISC_LONG size = sizeof values;
  // The zeroed id asks for a new array, and the call fills in the id that the UPDATE then stores
  // in the column. The size is in bytes: 3 values of 4 make 12.
  put(status, db.HandleAddress(), tr.HandleAddress(), &array, &desc, values, &size);
  IBCheck(status);
  std::vector<char> raw(XSQLDA_LENGTH(1), 0);
  auto* in = reinterpret_cast<XSQLDA*>(raw.data());
  in->version = SQLDA_VERSION1;
  in->sqln = in->sqld = 1;
  short notNull = 0;
  // The added 1 marks the parameter as nullable, so the indicator is read; its 0 means a value is
  // present.
  in->sqlvar[0].sqltype = SQL_ARRAY + 1;
  in->sqlvar[0].sqllen = sizeof array;
  in->sqlvar[0].sqldata = reinterpret_cast<char*>(&array);
  in->sqlvar[0].sqlind = &notNull;
  std::string sql = "UPDATE " + table + " SET " + column + " = ? WHERE " + where;
  immediate(status, db.HandleAddress(), tr.HandleAddress(), 0, sql.c_str(), 3, in);
  IBCheck(status);
}
