/*
 * Makes a small sales database for a first start, names the connection to it and prepares the
 * embedded engine's lock folder. EnsureDemoDatabase locks the target folder, has CreateEmpty and
 * Fill build the database under a temporary name, and renames it once Fill has disconnected.
 * RememberDemoConnection then offers it in the settings file through the same DemoConnection that
 * the connect dialog uses when saving.
 */
#include "analyzer/ui/DemoDatabase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "analyzer/Settings.h"
#include "platform/ib/IBDatabase.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBIntf.h"
#include "platform/ib/IBSQL.h"

namespace fs = std::filesystem;

// ORDER BY 3 sorts by the third column, REVENUE. The generated order dates run from 2024-01-01
// over 730 days, to 2025-12-30, so the date condition keeps roughly their last quarter, and the
// status condition drops the open and cancelled orders.
const char* const DemoSQL =
    "SELECT P.CATEGORY, COUNT(*) AS LINE_COUNT, SUM(L.QUANTITY * L.PRICE) AS REVENUE\r\n"
    "FROM ORDERS O\r\n"
    "JOIN ORDER_LINES L ON L.ORDER_ID = O.ID\r\n"
    "JOIN PRODUCTS P ON P.ID = L.PRODUCT_ID\r\n"
    "WHERE O.ORDER_DATE >= DATE '2025-07-01' AND O.STATUS = 'SHIPPED'\r\n"
    "GROUP BY P.CATEGORY\r\n"
    "ORDER BY 3 DESC";

namespace {
// An unset variable and an empty one both come back as an empty string, so callers test just for
// empty.
String Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? String(v) : String();
}

// Tables first with their keys, then the rows, then the secondary indexes, so that their
// statistics describe the rows.
const char* const kSchema[] = {
    "CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) NOT NULL, "
    "CITY VARCHAR(30), COUNTRY VARCHAR(20))",
    "CREATE TABLE PRODUCTS (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(40) NOT NULL, "
    "CATEGORY VARCHAR(20), PRICE NUMERIC(10,2))",
    "CREATE TABLE ORDERS (ID INTEGER NOT NULL PRIMARY KEY, CUSTOMER_ID INTEGER NOT NULL, "
    "ORDER_DATE DATE NOT NULL, STATUS VARCHAR(10), TOTAL NUMERIC(12,2), "
    "CONSTRAINT FK_ORDERS_CUSTOMER FOREIGN KEY (CUSTOMER_ID) REFERENCES CUSTOMERS (ID))",
    "CREATE TABLE ORDER_LINES (ORDER_ID INTEGER NOT NULL, LINE_NO SMALLINT NOT NULL, "
    "PRODUCT_ID INTEGER NOT NULL, QUANTITY INTEGER, PRICE NUMERIC(10,2), "
    "CONSTRAINT PK_ORDER_LINES PRIMARY KEY (ORDER_ID, LINE_NO), "
    "CONSTRAINT FK_LINES_ORDER FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ID), "
    "CONSTRAINT FK_LINES_PRODUCT FOREIGN KEY (PRODUCT_ID) REFERENCES PRODUCTS (ID))",
};

// The values come from MOD arithmetic on the counters, so every run makes the same rows. Parents
// go in before the rows that refer to them, and the MOD ranges stay within their keys: customers 1
// to 2000, products 1 to 500. Order 3 gets 1 + MOD(3, 4) = 4 lines; over 20000 orders that makes
// 50000 lines. TOTAL starts as 0 and is summed by the last UPDATE, when the lines exist.
const char* const kRows =
    "EXECUTE BLOCK AS\n"
    "  DECLARE I INTEGER = 1;\n"
    "  DECLARE L INTEGER;\n"
    "BEGIN\n"
    "  WHILE (I <= 2000) DO BEGIN\n"
    "    INSERT INTO CUSTOMERS VALUES (:I, 'Customer ' || :I, 'City ' || MOD(:I * 7, 150),\n"
    "      DECODE(MOD(:I, 5), 0, 'Norway', 1, 'Portugal', 2, 'Canada', 3, 'Japan', 'Chile'));\n"
    "    I = I + 1;\n"
    "  END\n"
    "  I = 1;\n"
    "  WHILE (I <= 500) DO BEGIN\n"
    "    INSERT INTO PRODUCTS VALUES (:I, 'Product ' || :I, 'Category ' || MOD(:I, 12), 5 + MOD(:I * 37, 400));\n"
    "    I = I + 1;\n"
    "  END\n"
    "  I = 1;\n"
    "  WHILE (I <= 20000) DO BEGIN\n"
    "    INSERT INTO ORDERS VALUES (:I, 1 + MOD(:I * 13, 2000), DATE '2024-01-01' + MOD(:I * 7, 730),\n"
    "      DECODE(MOD(:I, 10), 0, 'OPEN', 1, 'CANCELLED', 'SHIPPED'), 0);\n"
    "    L = 1;\n"
    "    WHILE (L <= 1 + MOD(:I, 4)) DO BEGIN\n"
    "      INSERT INTO ORDER_LINES VALUES (:I, :L, 1 + MOD(:I * 31 + :L * 17, 500), 1 + MOD(:I + :L, 9),\n"
    "        5 + MOD(:I * 11 + :L, 400));\n"
    "      L = L + 1;\n"
    "    END\n"
    "    I = I + 1;\n"
    "  END\n"
    "  UPDATE ORDERS O SET TOTAL = (SELECT SUM(QUANTITY * PRICE) FROM ORDER_LINES WHERE ORDER_ID = O.ID);\n"
    "END";

// Run in this order after the rows. The last entry makes no index but describes IDX_ORDERS_DATE,
// so it has to stay behind the statement that creates it.
const char* const kIndexes[] = {
    "CREATE INDEX IDX_CUSTOMERS_CITY ON CUSTOMERS (CITY)",
    "CREATE INDEX IDX_CUSTOMERS_NAME_UPPER ON CUSTOMERS COMPUTED BY (UPPER(NAME))",
    "CREATE INDEX IDX_ORDERS_DATE ON ORDERS (ORDER_DATE)",
    "CREATE INDEX IDX_ORDERS_STATUS ON ORDERS (STATUS)",
    "CREATE DESCENDING INDEX IDX_ORDERS_TOTAL_DESC ON ORDERS (TOTAL)",
    "CREATE INDEX IDX_PRODUCTS_CATEGORY ON PRODUCTS (CATEGORY, PRICE)",
    "COMMENT ON INDEX IDX_ORDERS_DATE IS 'Orders by the day they were placed'",
};

// Creates the database and lets go of it again, so that Fill can open it through its own
// connection. AnsiQuotedStr keeps a quote in the path from ending the SQL literal. The dialect
// passed, 3, is the one Fill sets too.
void CreateEmpty(const String& fileName) {
  ISC_STATUS_ARRAY status{};
  isc_db_handle db = 0;
  isc_tr_handle tr = 0;
  const String create =
      "CREATE DATABASE " + AnsiQuotedStr(fileName, '\'') + " USER 'SYSDBA' PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8";
  const TIBClientLibrary& ib = IBClient();
  ib.isc_dsql_execute_immediate(status, &db, &tr, 0, create.c_str(), 3, nullptr);
  IBCheck(status);
  ISC_STATUS_ARRAY detach{};
  ib.isc_detach_database(detach, &db);
}

void Fill(const String& fileName) {
  TIBDatabase database;
  database.SetDatabaseName(fileName);
  database.Params().Add("user_name=SYSDBA");
  database.LoginPrompt = false;
  database.SetSQLDialect(3);
  TIBTransaction transaction;
  transaction.SetDefaultDatabase(&database);
  TIBSQL sql;
  sql.SetDatabase(&database);
  sql.SetTransaction(&transaction);
  database.SetConnected(true);
  auto run = [&](const char* text) {
    // Each statement is committed on its own: a table or index has to be committed before later
    // statements can rely on it.
    if (!transaction.InTransaction()) transaction.StartTransaction();
    sql.Close();
    sql.SetSQL(text);
    sql.ExecQuery();
    sql.Close();
    transaction.Commit();
  };
  for (const char* s : kSchema) run(s);
  run(kRows);
  for (const char* s : kIndexes) run(s);
  // The keys' indexes were made before the rows: their statistics are brought up to date.
  std::vector<String> indexes;
  // The names are gathered completely before any statistics are set, because run uses this same
  // sql object and commits this same transaction, which would end the open cursor. TRIM removes
  // the padding of the system table's names, which would otherwise end up inside the quoted
  // identifier.
  transaction.StartTransaction();
  sql.SetSQL("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
  for (sql.ExecQuery(); !sql.Eof(); sql.Next()) indexes.push_back(sql.Fields(0).AsString());
  sql.Close();
  transaction.Commit();
  for (const String& index : indexes) run(("SET STATISTICS INDEX \"" + index + "\"").c_str());
  database.SetConnected(false);
}
}  // namespace

String GetUserDataFolder() {
  String base = XdgBaseFolder("XDG_DATA_HOME");
  if (base.empty()) {
    const String home = Env("HOME");
    if (home.empty()) return String();
    base = home + "/.local/share";
  }
  // The closing slash matters: DemoDatabaseFileName appends the file name directly.
  return base + "/Kestrum/InterBase Vantorelle/";
}

// The fields are database, user, password, role and character set. UTF8 matches the default set
// that CreateEmpty gives the database.
TRememberedConnection DemoConnection(const String& demoFileName) {
  return TRememberedConnection{demoFileName, "SYSDBA", String(), String(), "UTF8"};
}

String DemoDatabaseFileName() {
  const String folder = GetUserDataFolder();
  return folder.empty() ? String() : folder + "demo.fdb";
}

namespace {
// Held while the demo database is made: two programs on their first start make one, the second
// waits for the first (a program that ends lets it go, whatever its end).
class TDemoFolderLock {
public:
  // Locks the folder itself, so no separate lock file is left behind. The lock is tried without
  // blocking every 50 ms, which is what lets the wait end at a deadline; the steady clock keeps
  // that deadline unaffected by changes to the system time.
  explicit TDemoFolderLock(const String& folder) {
    fFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fFd < 0) throw Exception("Could not open the folder \"" + folder + "\": " + std::strerror(errno));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DemoDatabaseWaitMs);
    while (::flock(fFd, LOCK_EX | LOCK_NB) != 0) {
      // Kept at once, since the calls that follow may overwrite errno before the message is made.
      const int error = errno;
      // A lock held elsewhere or an interrupted call is tried again until the deadline; other
      // errors end the wait immediately. The descriptor is closed by hand here because a
      // constructor that throws never gets its destructor run.
      if ((error != EWOULDBLOCK && error != EINTR) || std::chrono::steady_clock::now() >= deadline) {
        ::close(fFd);
        throw Exception(error == EWOULDBLOCK ? String(DemoDatabaseHeldText)
                                             : "Could not lock the folder \"" + folder + "\": " + std::strerror(error));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  // Closing the descriptor releases the lock, so no explicit unlock is needed.
  ~TDemoFolderLock() { ::close(fFd); }
  TDemoFolderLock(const TDemoFolderLock&) = delete;
  TDemoFolderLock& operator=(const TDemoFolderLock&) = delete;

private:
  int fFd = -1;
};
}  // namespace

void EnsureDemoDatabase(const String& fileName) {
  if (fs::exists(fileName)) return;
  std::error_code ec;
  const String folder = fs::path(fileName).parent_path().string();
  if (!ForcePrivateFolders(folder))
    throw Exception("Could not create folder \"" + folder + "\": " + std::generic_category().message(errno));
  // The folder has to exist before it can be opened for locking, and the lock is held until the
  // function returns, past the rename.
  const TDemoFolderLock lock(folder);
  // Another program may have made it meanwhile.
  if (fs::exists(fileName)) return;
  // A part file left by an interrupted run is cleared away under the lock, as CREATE DATABASE
  // would not replace it.
  const String part = fileName + ".part";
  fs::remove(part, ec);
  try {
    CreateEmpty(part);
    Fill(part);
  } catch (...) {
    // The error code form does not throw, so a failed removal cannot take the place of the
    // original exception.
    fs::remove(part, ec);
    throw;
  }
  // Both names are in one folder, so the rename is a single step and the final name appears only
  // with complete contents.
  fs::rename(part, fileName, ec);
  if (ec) throw Exception("Could not make the demo database \"" + fileName + "\": " + ec.message());
}

void RememberDemoConnection(const String& settingsFileName, const String& demoFileName) {
  ChangeSettingsFile(settingsFileName, [&](TMemIniFile& ini) {
    TRememberedConnections remembered;
    remembered.Load(ini);
    // With a connection already remembered, the callback ends before it changes or saves anything.
    if (remembered.Count() > 0) return false;
    // Remembering user names and passwords stays as the user left it: the demo's own user name
    // (it has no password) is no secret of theirs.
    remembered.RememberDatabase = true;
    // The index -1 stands for no existing entry, and the last argument keeps the user name with
    // this one.
    remembered.Remember(-1, DemoConnection(demoFileName), true);
    remembered.Save(ini);
    return true;
  });
}

void PrepareEmbeddedEngineLock() {
  if (!Env("FIREBIRD_LOCK").empty()) return;
  // The system's lock folder, when it can be used, is shared with other tools of this user.
  if (access("/tmp/firebird", R_OK | W_OK | X_OK) == 0 || !fs::exists("/tmp/firebird")) return;
  // Reached only when /tmp/firebird exists but this user cannot read, write and enter it.
  String folder = XdgBaseFolder("XDG_RUNTIME_DIR");
  if (folder.empty()) {
    const String home = Env("HOME");
    // Without a home, the user's number in the name keeps the folders of different users apart.
    folder = home.empty() ? String("/tmp/firebird-") + std::to_string(getuid()) : home + "/.cache";
  }
  folder += "/Kestrum/firebird-lock";
  ForcePrivateFolders(folder);
  // The embedded engine reads this process's environment, so the variable must be set before the
  // engine first looks for it.
  setenv("FIREBIRD_LOCK", folder.c_str(), 1);
}
