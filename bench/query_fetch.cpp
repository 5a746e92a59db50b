// Fetching 1,000,000 rows of five columns (integer, varchar(30), numeric(18,4), date, double)
// from an embedded database: through the query engine (prepare, open, packets of 200 into the
// dataset's storage, then freeing it all) and through a bare isc_dsql_fetch loop over the same
// statement, in interleaved rounds (which goes first alternates); the median of the rounds'
// ratios shows the engine's own cost.
//
// Memory, measured first in the fresh process: the bytes each holder keeps per row after the
// fetch, as the main window holds a result: the engine's dataset (its storage, of which a large
// result's is mapped outside the heap), then by their heap the result grid bound to
// it (its data controller's record buffers, the rest of the controller, the grid's own), set
// against the engine's bytes and the raw bytes of the values (the process's resident growth is
// shown beside them). The last line is the fetch ratio.
//
// With --processes, each road runs as a whole process of its own (this program again: start,
// attach, one fetch, the result freed, exit), in the same interleaved rounds over one database;
// a process's start and end are part of what the user waits for.
//
// With --grid, the program's own road from Execute to the last row on screen, in one process: the
// main window, shown and connected, runs its Execute action on the statement (the real query
// engine fetching in packets, the rows read ahead for the grid while they come, the completion
// binding the result grid), then the window is painted; against the bare loop in the same
// interleaved rounds. The time from the last packet to the painted grid is reported on its own
// (goal 60 ms for a million rows); the ratio comes last.
//
// With --server, the database is made and read through the loopback server that scripts/fbserver
// starts (VT_FB_SERVER_HOST, VT_FB_SERVER_PORT, VT_FB_SYSDBA_PASSWORD), not the embedded engine.
//
//   bench_query_fetch [--processes | --grid] [--server] [rows]   (default 1000000; the database
//                                                                 is built in a scratch folder)
//
// VT_BENCH_CHARSET=<set> (WIN1251, say) makes the database's default set and the connection's that
// set, with Cyrillic names: the engine then reads every name through the set's table.

#include "analyzer/QueryDM.h"
#include "analyzer/ServerConnectionDM.h"
#include "analyzer/ui/MainForm.h"
#include "bench/BenchGrid.h"
#include "bench/BenchTiming.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/ib/IBErrors.h"
#include "platform/ib/IBIntf.h"
#include "platform/win/TestDriver.h"

#include <malloc.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* SelectText = "SELECT ID, NAME, AMOUNT, SOLD_ON, V FROM BIG";
constexpr int kColumns = 5;

std::size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Resident bytes of the whole process.
std::size_t Resident() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The character set of the database and the connection (VT_BENCH_CHARSET), UTF8 by default.
std::string CharSet() {
  const char* set = std::getenv("VT_BENCH_CHARSET");
  return set && *set ? set : "UTF8";
}

// The loopback server's address and password, when --server asks for it.
std::string gServer, gPassword;

std::string MakeDatabase(const std::string& dir, long rows) {
  std::string path = gServer.empty() ? dir + "/bench.fdb" : gServer + ":" + dir + "/bench.fdb";
  std::string script = dir + "/bench.isql";
  std::ofstream out(script);
  const bool utf8 = CharSet() == "UTF8";
  const std::string password = gPassword.empty() ? "" : " PASSWORD '" + gPassword + "'";
  out << "SET SQL DIALECT 3;\nSET NAMES UTF8;\n"
      << "CREATE DATABASE '" << path << "' USER 'SYSDBA'" << password << " DEFAULT CHARACTER SET " << CharSet()
      << ";\n"
      << "CREATE TABLE BIG (ID INTEGER NOT NULL, NAME VARCHAR(30), AMOUNT NUMERIC(18,4), SOLD_ON DATE,"
      << " V DOUBLE PRECISION);\nCOMMIT;\n"
      << "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN\n"
      << "  WHILE (I <= " << rows << ") DO BEGIN INSERT INTO BIG VALUES (:I, '" << (utf8 ? "customer " : "клиент ")
      << "' || :I || '" << (utf8 ? " of " : " из ") << "'"
      << " || MOD(:I, 97), :I * 1.2345, DATE '2020-01-01' + MOD(:I, 3000), :I * 0.5); I = I + 1; END\n"
      << "END^\nSET TERM ;^\nCOMMIT;\n";
  out.close();
  std::string command = "isql-fb -q -b -i '" + script + "' > '" + dir + "/bench.log' 2>&1";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("isql-fb failed; see " + dir + "/bench.log");
  return path;
}

void Attach(TIBDatabase& db, const std::string& path) {
  db.SetDatabaseName(path);
  db.Params().SetValues("user_name", "SYSDBA");
  if (!gPassword.empty()) db.Params().SetValues("password", gPassword);
  db.Params().SetValues("lc_ctype", CharSet());
  db.Open();
}

// The engine's road: ExecuteSQL on the user-interface thread, fetched in packets of 200, and
// the result freed at the end. Kept reports the heap the fetched rows hold.
double ThroughEngine(TIBDatabase& db, long expected, double& kept) {
  auto start = std::chrono::steady_clock::now();
  auto* q = new TdmQuery;
  q->SetDatabase(&db);
  q->PacketRecords = 200;
  q->SetSQL(SelectText);
  std::size_t heapBefore = HeapInUse();
  q->ExecuteSQL();
  kept = static_cast<double>(HeapInUse() - heapBefore);
  std::printf("  engine: prepare %d ms, execution %d ms, fetch %d ms\n", q->PrepareTime(), q->ExecutionTime(),
              q->FetchTime());
  if (q->IBDataSet.RecordCount() != expected)
    throw std::runtime_error("engine fetched " + std::to_string(q->IBDataSet.RecordCount()) + " rows");
  q->CommitIfActive();
  delete q;
  return Seconds(start);
}

// The same statement with the client library alone: one buffer per column, fetch until the end.
// Raw reports the bytes of the values themselves (a VARCHAR by its length).
double BareFetch(TIBDatabase& db, long expected, double& raw) {
  const TIBClientLibrary& ib = IBClient();
  TIBTransaction t;
  t.SetDefaultDatabase(&db);
  // The engine's own transaction kind, so that only the engine's work differs.
  for (const char* p : {"read_committed", "rec_version", "nowait"}) t.Params().Add(p);
  t.StartTransaction();
  ISC_STATUS_ARRAY status{};
  auto start = std::chrono::steady_clock::now();
  isc_stmt_handle stmt = 0;
  ib.isc_dsql_allocate_statement(status, db.HandleAddress(), &stmt);
  IBCheck(status);
  std::unique_ptr<char[]> area(new char[XSQLDA_LENGTH(kColumns)]());
  XSQLDA* da = reinterpret_cast<XSQLDA*>(area.get());
  da->version = SQLDA_VERSION1;
  da->sqln = kColumns;
  ib.isc_dsql_prepare(status, t.HandleAddress(), &stmt, 0, SelectText, 3, da);
  IBCheck(status);
  std::vector<std::vector<char>> buffers(static_cast<size_t>(da->sqld));
  std::vector<short> nulls(static_cast<size_t>(da->sqld));
  for (int i = 0; i < da->sqld; ++i) {
    XSQLVAR& v = da->sqlvar[i];
    buffers[static_cast<size_t>(i)].resize(static_cast<size_t>(v.sqllen) + 2);
    v.sqldata = buffers[static_cast<size_t>(i)].data();
    v.sqlind = &nulls[static_cast<size_t>(i)];
  }
  ib.isc_dsql_execute(status, t.HandleAddress(), &stmt, 1, nullptr);
  IBCheck(status);
  long rows = 0;
  long long checksum = 0;
  raw = 0;
  while (ib.isc_dsql_fetch(status, &stmt, 1, da) == 0) {
    ++rows;
    checksum += *reinterpret_cast<const ISC_LONG*>(da->sqlvar[0].sqldata);
    for (int i = 0; i < da->sqld; ++i) {
      const XSQLVAR& v = da->sqlvar[i];
      if ((v.sqltype & ~1) == SQL_VARYING)
        raw += *reinterpret_cast<const unsigned short*>(v.sqldata);
      else
        raw += v.sqllen;
    }
  }
  IBCheck(status);
  ib.isc_dsql_free_statement(status, &stmt, DSQL_drop);
  double s = Seconds(start);
  t.Commit();
  if (rows != expected) throw std::runtime_error("bare loop fetched " + std::to_string(rows) + " rows");
  if (checksum == 0) std::printf("  (empty checksum)\n");
  return s;
}

// Heap per row of each holder once the result is fetched and shown as the main window shows it.
struct Holders {
  double engine = 0, buffers = 0, texts = 0, controller = 0, grid = 0, resident = 0;
  double Program() const { return engine + buffers + texts + controller + grid; }
};

// The bytes of the texts too long for their data area (those kept outside the record buffers).
std::size_t OutsideTexts(const TkcDataStorage* storage) {
  std::size_t bytes = 0;
  for (int i = 0; i < storage->ValueDefs()->Count(); ++i) {
    const TkcValueDef* column = storage->ValueDefs()->Items(i);
    if (column->ValueTypeClass() != TkcStringValueType::Class()) continue;
    for (int r = 0; r < storage->RecordCount(); ++r) {
      std::string_view text;
      const std::uint8_t* data = storage->StoredData(r, column);
      if (data && TkcStringValueType::StoredText(data, text) && text.size() > 11) bytes += text.size();
    }
  }
  return bytes;
}

// The result grid as the main window makes it: a table view on a form, one reload for the
// dataset and the columns made from its fields, laid out and painted. Answers the heap it
// keeps and, through the others, the bytes of its record buffers and their handles, of its
// texts kept past their data area, the heap a data controller alone keeps, and the process's
// resident bytes with the grid shown (the grid goes first: the program loads nothing else).
std::size_t ShowInGrid(TTestSession& session, TDataSet* data, long expected, std::size_t& buffers, std::size_t& texts,
                       std::size_t& controllerOnly, std::size_t& resident) {
  TDataSource source(nullptr);
  std::size_t kept = 0;
  {
    TBenchResultGrid shown(&source);
    TkcGridDBTableView* view = shown.view;
    TkcGridDBDataController* dc = shown.dc;
    shown.form.Show();
    session.ProcessMessages();
    const std::size_t emptyGrid = HeapInUse();
    dc->LockDataReload();
    source.SetDataSet(data);
    view->ClearItems();
    dc->CreateAllItems();
    dc->UnlockDataReload();
    session.ProcessMessages();
    TBitmap bitmap(640, 480);
    TkcCanvas canvas(bitmap.Canvas());
    view->Painter()->Paint(&canvas);
    if (dc->GetRecordCount() != expected) throw std::runtime_error("grid loaded too few rows");
    kept = HeapInUse() - emptyGrid;
    resident = Resident();
    const TkcDataStorage* storage = dc->GetDataStorage();
    buffers = static_cast<std::size_t>(storage->RecordCount()) *
              (static_cast<std::size_t>(storage->ValueDefs()->RecordLength()) + sizeof(std::uint32_t));
    texts = OutsideTexts(storage);
    dc->SetDataSource(nullptr);
  }
  {
    // Then a dataset-bound data controller alone, to tell its holders from the grid's.
    const std::size_t heapBefore = HeapInUse();
    TkcDBDataController dc(nullptr);
    std::vector<std::unique_ptr<TObject>> items;
    for (int i = 0; i < data->FieldCount(); ++i) {
      items.push_back(std::make_unique<TObject>());
      dc.AddItem(items.back().get());
      dc.SetItemFieldName(i, data->Fields()[i]->FieldName());
    }
    source.SetDataSet(data);
    dc.SetDataSource(&source);
    if (dc.GetRecordCount() != expected) throw std::runtime_error("controller loaded too few rows");
    controllerOnly = HeapInUse() - heapBefore;
    dc.SetDataSource(nullptr);
  }
  source.SetDataSet(nullptr);
  return kept;
}

Holders MeasureMemory(TIBDatabase& db, long rows) {
  TTestSession session;
  SetFontSource(std::make_shared<FixedFontSource>());
  malloc_trim(0);
  const std::size_t resident0 = Resident();
  auto q = std::make_unique<TdmQuery>();
  q->SetDatabase(&db);
  q->PacketRecords = 200;
  q->SetSQL(SelectText);
  q->ExecuteSQL();
  if (q->IBDataSet.RecordCount() != rows) throw std::runtime_error("engine fetched too few rows");
  // The dataset's storage, wherever it lives (a large result's is mapped outside the heap).
  const std::size_t stored = q->IBDataSet.StorageBytes();
  std::size_t buffers = 0, texts = 0, controllerOnly = 0, resident = 0;
  const std::size_t shown = ShowInGrid(session, &q->IBDataSet, rows, buffers, texts, controllerOnly, resident);
  Holders h;
  const double n = static_cast<double>(rows);
  h.engine = static_cast<double>(stored) / n;
  h.buffers = static_cast<double>(buffers) / n;
  h.texts = static_cast<double>(texts) / n;
  h.controller = static_cast<double>(controllerOnly - buffers - texts) / n;
  h.grid = (static_cast<double>(shown) - static_cast<double>(controllerOnly)) / n;
  h.resident = (static_cast<double>(resident) - static_cast<double>(resident0)) / n;
  q->CommitIfActive();
  q.reset();
  SetFontSource(nullptr);
  return h;
}

// The main window as the user has it: shown, connected to the database, the statement typed.
struct TBenchWindow {
  TfrmMain* form;
  TBenchWindow(TTestSession& session, const std::string& path) : form(new TfrmMain(nullptr)) {
    form->SetBounds(0, 0, 1200, 800);
    form->Show();
    session.ProcessMessages();
    TdmServerProperties& server = *form->dmServerProperties;
    server.SetDatabaseName(path);
    server.SetUserName("SYSDBA");
    if (!gPassword.empty()) server.SetPassword(gPassword);
    server.SetCharacterSet(CharSet());
    server.SetConnected(true);
    if (!server.Connected()) throw std::runtime_error("the window did not connect");
    form->memSQL->SetText(SelectText);
    session.ProcessMessages();
  }
  ~TBenchWindow() {
    if (form->dmServerProperties->Connected()) form->actDisconnectExecute();
    form->Free();
  }
};

// The road from Execute to the painted grid in the main window: its Execute action (on a worker
// when the server can cancel, as the window runs it), the messages handled until the run has
// ended, the window painted. Timed up to the paint; `afterLast` is the part after the last packet.
double ThroughWindow(TTestSession& session, TBenchWindow& window, long expected, double& afterLast) {
  TfrmMain* f = window.form;
  std::chrono::steady_clock::time_point fetchStart{}, lastPacket{};
  const TdmQuery::TQueryEvent pump = f->dmQuery->OnFetchProgress, started = f->dmQuery->OnFetchStart;
  f->dmQuery->OnFetchProgress = [&](TdmQuery* q) {
    lastPacket = std::chrono::steady_clock::now();
    if (pump) pump(q);
  };
  f->dmQuery->OnFetchStart = [&](TdmQuery* q) {
    fetchStart = std::chrono::steady_clock::now();
    if (started) started(q);
  };
  auto start = std::chrono::steady_clock::now();
  f->actExecuteSQL->Execute();
  while (f->dmQuery->Running()) {
    session.ProcessMessages();
    if (f->dmQuery->Running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  session.ProcessMessages();
  session.Snapshot(f->Handle());
  const double s = Seconds(start);
  f->dmQuery->OnFetchProgress = pump;
  f->dmQuery->OnFetchStart = started;
  afterLast = Seconds(lastPacket);
  const double beforeFetch = std::chrono::duration<double>(fetchStart - start).count();
  TkcGridDBDataController* dc = f->dbgrdResultsDBTableView1->DataController();
  if (dc->GetRecordCount() != expected || f->dbgrdResultsDBTableView1->ColumnCount() != kColumns)
    throw std::runtime_error("the grid shows " + std::to_string(dc->GetRecordCount()) + " rows");
  std::printf("  window: the fetch starts after %.3f s, its last packet after %.3f s, then bound, loaded and painted "
              "%.3f s later\n",
              beforeFetch, s - afterLast, afterLast);
  return s;
}

// Seven rounds of a road and the bare loop, which goes first alternating: their seconds and the
// rounds' ratios, each round printed as `report` says.
void InterleavedRounds(const std::function<double()>& road, const std::function<double()>& bare, const char* report,
                       std::vector<double>& roadSeconds, std::vector<double>& bareSeconds, std::vector<double>& ratios) {
  for (int round = 1; round <= 7; ++round) {
    double r = 0, b = 0;
    if (round % 2) {
      r = road();
      b = bare();
    } else {
      b = bare();
      r = road();
    }
    roadSeconds.push_back(r);
    bareSeconds.push_back(b);
    ratios.push_back(r / b);
    std::printf(report, round, r, b, r / b);
  }
}

void WholeRoad(TIBDatabase& db, const std::string& path, long rows, const std::string& dir) {
  TTestSession session;
  SetFontSource(std::make_shared<FixedFontSource>());
  // The window's settings in the scratch folder: the options as a first start has them.
  setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  Application->SetTerminated(false);
  double unused = 0, afterLast = 0;
  std::vector<double> grid, bare, ratios, after;
  {
    TBenchWindow window(session, path);
    // A first pair warms the page cache for both roads.
    ThroughWindow(session, window, rows, afterLast);
    BareFetch(db, rows, unused);
    InterleavedRounds(
        [&] {
          const double s = ThroughWindow(session, window, rows, afterLast);
          after.push_back(afterLast);
          return s;
        },
        [&] { return BareFetch(db, rows, unused); },
        "round %d: Execute to the painted grid %.3f s, bare isc_dsql_fetch %.3f s, ratio %.3f\n", grid, bare, ratios);
  }
  SetFontSource(nullptr);
  std::printf("medians: Execute to the painted grid %.3f s, bare loop %.3f s; after the last packet %.3f s (goal 0.060)\n",
              Median(grid), Median(bare), Median(after));
  std::printf("ratio Execute to the painted grid / bare loop (median of 7 interleaved rounds' ratios, %s): %.3f "
              "(goal 1.15)\n",
              gServer.empty() ? "embedded engine" : "loopback server", Median(ratios));
}

// One road as a process of its own: `--road engine|bare <database> <rows>`.
int RunRoad(const std::string& road, const std::string& path, long rows) {
  TIBDatabase db;
  Attach(db, path);
  double unused = 0;
  if (road == "engine")
    ThroughEngine(db, rows, unused);
  else
    BareFetch(db, rows, unused);
  db.Close();
  return 0;
}

// Seconds from the start of a process running `road` to its end; `cpu` is the processor time
// it used (user and system), which a busy machine's waits do not inflate, `faults` its minor page
// faults and `resident` its peak resident megabytes.
double RoadProcess(const char* road, const std::string& path, long rows, double& cpu, long& faults, double& resident) {
  const std::string count = std::to_string(rows);
  const char* args[] = {"bench_query_fetch", "--road", road, path.c_str(), count.c_str(), nullptr};
  std::fflush(stdout);  // what this process printed comes before the child's lines
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, const_cast<char**>(args), environ) != 0)
    throw std::runtime_error("cannot start a process");
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  double s = Seconds(start);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  faults = usage.ru_minflt;
  resident = static_cast<double>(usage.ru_maxrss) / 1024;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(std::string(road) + " process failed");
  return s;
}

void WholeProcesses(const std::string& path, long rows) {
  // A first pair warms the page cache for both roads.
  double ec = 0, bc = 0, er = 0, br = 0;
  long ef = 0, bf = 0;
  RoadProcess("engine", path, rows, ec, ef, er);
  RoadProcess("bare", path, rows, bc, bf, br);
  std::vector<double> ratios;
  for (int round = 1; round <= 7; ++round) {
    double e = 0, b = 0;
    if (round % 2) {
      e = RoadProcess("engine", path, rows, ec, ef, er);
      b = RoadProcess("bare", path, rows, bc, bf, br);
    } else {
      b = RoadProcess("bare", path, rows, bc, bf, br);
      e = RoadProcess("engine", path, rows, ec, ef, er);
    }
    ratios.push_back(e / b);
    std::printf("round %d: engine process %.3f s (processor %.3f s, %ld page faults, %.0f MB), bare loop process %.3f s "
                "(processor %.3f s, %ld page faults, %.0f MB), ratio %.3f\n",
                round, e, ec, ef, er, b, bc, bf, br, e / b);
  }
  std::printf("ratio of whole processes engine / bare loop (median of 7 interleaved rounds' ratios): %.3f (goal 1.05)\n",
              Median(ratios));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--road") {
    try {
      return RunRoad(argv[2], argv[3], std::atol(argv[4]));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_query_fetch: %s\n", e.what());
      return 1;
    }
  }
  const bool processes = argc > 1 && std::string(argv[1]) == "--processes";
  if (processes) --argc, ++argv;
  const bool whole = argc > 1 && std::string(argv[1]) == "--grid";
  if (whole) --argc, ++argv;
  if (argc > 1 && std::string(argv[1]) == "--server") {
    --argc, ++argv;
    const char* host = std::getenv("VT_FB_SERVER_HOST");
    const char* port = std::getenv("VT_FB_SERVER_PORT");
    const char* password = std::getenv("VT_FB_SYSDBA_PASSWORD");
    if (!port || !password) {
      std::fprintf(stderr, "bench_query_fetch: --server needs the loopback server (scripts/fbserver start DIR)\n");
      return 1;
    }
    gServer = std::string(host && *host ? host : "127.0.0.1") + "/" + port;
    gPassword = password;
  }
  long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string dir = (fs::temp_directory_path() / ("vt-bench-query-" + std::to_string(getpid()))).string();
  fs::create_directories(dir + "/lock");
  setenv("FIREBIRD_LOCK", (dir + "/lock").c_str(), 1);
  int rc = 0;
  try {
    auto built = std::chrono::steady_clock::now();
    std::string path = MakeDatabase(dir, rows);
    std::printf("database of %ld rows built in %.2f s\n", rows, Seconds(built));
    if (processes) {
      WholeProcesses(path, rows);
      fs::remove_all(dir);
      return 0;
    }
    TIBDatabase db;
    Attach(db, path);
    if (whole) {
      WholeRoad(db, path, rows, dir);
      db.Close();
      fs::remove_all(dir);
      return 0;
    }
    double raw = 0, kept = 0;
    // Memory first, while the process is fresh; the bare pass only counts the values' bytes.
    BareFetch(db, rows, raw);
    Holders h = MeasureMemory(db, rows);
    // A first pass warms the page cache for both roads.
    ThroughEngine(db, rows, kept);
    std::vector<double> engine, bare, ratios;
    InterleavedRounds([&] { return ThroughEngine(db, rows, kept); }, [&] { return BareFetch(db, rows, raw); },
                      "round %d: engine %.3f s, bare isc_dsql_fetch %.3f s, ratio %.3f\n", engine, bare, ratios);
    double e = Median(engine), b = Median(bare);
    std::printf("medians: engine %.3f s (%.0f rows/s), bare loop %.3f s (%.0f rows/s)\n", e, rows / e, b, rows / b);
    std::printf("raw value bytes per row: %.1f\n", raw / rows);
    std::printf("heap per row by holder after the fetch, result shown in the grid:\n");
    std::printf("  engine's dataset (row blocks, text arena)          %6.1f\n", h.engine);
    std::printf("  data controller's record buffers and handles       %6.1f\n", h.buffers);
    std::printf("  data controller's texts past their data area       %6.1f (their bytes)\n", h.texts);
    std::printf("  data controller's other holders (text blocks, lists) %4.1f\n", h.controller);
    std::printf("  grid's own (view, view info, rows)                 %6.1f\n", h.grid);
    std::printf("  whole program                                      %6.1f (resident growth %.1f)\n", h.Program(),
                h.resident);
    std::printf("memory: engine / raw values %.2f; resident growth / engine %.2f; whole program / engine %.2f (goal at most "
                "2.5)\n",
                h.engine / (raw / rows), h.resident / h.engine, h.Program() / h.engine);
    std::printf("ratio engine / bare loop (median of 7 interleaved rounds' ratios, freeing included): %.3f (goal 1.05)\n",
                Median(ratios));
    db.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_query_fetch: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return rc;
}
