// Header sorts of every type in the result grid, as a user clicks them over a result of the query
// engine: a SELECT of 1,000,000 rows of one column per type the server gives (INTEGER,
// VARCHAR(40), DATE, TIME, TIMESTAMP, NUMERIC(18,4), DOUBLE PRECISION), each column of distinct
// values, fetched by the query engine from the embedded engine and shown in the result grid as
// the main window shows it (the values stored as the load leaves them). The values come in four
// orders, a table each: random (each column in its own order), ordered (a table read in the order
// its rows were written), reversed, and nearly ordered (one value in a hundred at a random place).
// A timing is a click on a column's header, the rows then in the order of the column clicked
// before, up to the grid painted again; its anchor is std::stable_sort of (value, row index)
// pairs of the same values read from the result (the integers, the texts, the dates, times and
// numbers as doubles, the NUMERIC as its scaled integer). Seven rounds after a first one that
// warms up; in each, every column is clicked once, and which of a click and its anchor goes first
// alternates. Per order and type: the median of the rounds' ratios, and the most heap a click
// takes beyond what was held before it, per row (goal 8 bytes). The worst ratio comes last.
//
//   bench_header_sort [rows]   (default 1000000; the database is built in a scratch folder)

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "analyzer/QueryDM.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchGrid.h"
#include "bench/BenchHeap.h"
#include "bench/BenchTiming.h"
#include "grid/kcGridDBTableView.h"
#include "platform/core/DateUtils.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/win/TestDriver.h"

namespace fs = std::filesystem;

namespace {

const char* const kTypes[] = {"INTEGER",       "VARCHAR(40)",     "DATE", "TIME", "TIMESTAMP",
                              "NUMERIC(18,4)", "DOUBLE PRECISION"};
constexpr int kColumns = 7;
constexpr int kRounds = 7;

// The orders of the values: a table of `rows` rows each.
struct TShape {
  const char* Name;
  const char* Table;
};
const TShape kShapes[] = {
    {"random", "R_RANDOM"}, {"ordered", "R_ORDERED"}, {"reversed", "R_REVERSED"}, {"nearly ordered", "R_NEARLY"}};

// The row number of column c's value (0 .. rows - 1, all distinct) for a shape, from a helper table
// K of row numbers K and random numbers R1 .. R7.
std::string Position(const std::string& shape, int c, long rows) {
  const std::string r = "R" + std::to_string(c);
  if (shape == "random") return "ROW_NUMBER() OVER (ORDER BY " + r + ") - 1";
  if (shape == "ordered") return "K";
  if (shape == "reversed") return std::to_string(rows - 1) + " - K";
  // One in a hundred moved to a random place (R is uniform on [0, 0.01) there).
  return "ROW_NUMBER() OVER (ORDER BY CASE WHEN " + r + " < 0.01 THEN " + r + " * 100 * " + std::to_string(rows) +
         " ELSE K END, K) - 1";
}

std::string MakeDatabase(const std::string& dir, long rows) {
  const std::string path = dir + "/bench.fdb";
  const std::string script = dir + "/bench.isql";
  std::ofstream out(script);
  out << "SET SQL DIALECT 3;\n"
      << "CREATE DATABASE '" << path << "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n"
      << "CREATE TABLE K (K INTEGER, R1 DOUBLE PRECISION, R2 DOUBLE PRECISION, R3 DOUBLE PRECISION,"
      << " R4 DOUBLE PRECISION, R5 DOUBLE PRECISION, R6 DOUBLE PRECISION, R7 DOUBLE PRECISION);\n";
  for (const TShape& shape : kShapes)
    out << "CREATE TABLE " << shape.Table
        << " (I INTEGER, S VARCHAR(40), D DATE, TM TIME, TS TIMESTAMP, N NUMERIC(18,4), F DOUBLE PRECISION);\n";
  out << "COMMIT;\n"
      << "SET TERM ^;\nEXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN\n"
      << "  WHILE (I < " << rows << ") DO BEGIN\n"
      << "    INSERT INTO K VALUES (:I, RAND(), RAND(), RAND(), RAND(), RAND(), RAND(), RAND()); I = I + 1;\n"
      << "  END\nEND^\nSET TERM ;^\nCOMMIT;\n";
  for (const TShape& shape : kShapes) {
    out << "INSERT INTO " << shape.Table << " SELECT P1 * " << 2000000000 / rows << " - 1000000000,\n"
        << "  'customer ' || P2 || ' of ' || MOD(P2, 97),\n"
        << "  DATEADD(P3 DAY TO DATE '0600-01-01'),\n"
        << "  DATEADD(P4 * " << 86400000 / rows << " MILLISECOND TO TIME '00:00:00'),\n"
        << "  DATEADD(MOD(P5 * 7919, 86400000) MILLISECOND TO DATEADD(P5 / 3 DAY TO TIMESTAMP '1850-01-01 00:00:00')),\n"
        << "  P6 * 1234567.8901 - 600000000000,\n"
        << "  P7 * 0.37e0 - 1e5\n"
        << "FROM (SELECT K,\n";
    for (int c = 1; c <= kColumns; ++c)
      out << "  " << Position(shape.Name, c, rows) << " AS P" << c << (c < kColumns ? ",\n" : "\n");
    out << "  FROM K) ORDER BY K;\nCOMMIT;\n";
  }
  out << "DROP TABLE K;\nCOMMIT;\n";
  out.close();
  RunIsqlScript(dir, script, "bench.log");
  return path;
}

// A column's values as the result holds them, in row order.
struct TValues {
  std::variant<std::vector<std::int64_t>, std::vector<double>, std::vector<std::string>> Values;
  bool DateTimes = false;  // ordered by day, then time of day
};

TValues ReadColumn(const TDataSet& ADataSet, int AFieldNo, int ARows) {
  std::vector<std::int64_t> ints;
  std::vector<double> numbers;
  std::vector<std::string> texts;
  TValues v;
  for (int r = 0; r < ARows; ++r) {
    TFieldData d;
    if (!ADataSet.GetRecordData(r, AFieldNo, d) || d.Kind == TFieldData::fdNull)
      throw std::runtime_error("a value of the result cannot be read in its binary form");
    if (d.Kind == TFieldData::fdText)
      texts.emplace_back(d.Text);
    else if (d.Kind == TFieldData::fdInteger || d.Kind == TFieldData::fdScaled)
      ints.push_back(d.Integer);
    else
      numbers.push_back(d.Float);
    v.DateTimes = d.Kind == TFieldData::fdDateTime;
  }
  if (!texts.empty())
    v.Values = std::move(texts);
  else if (!ints.empty())
    v.Values = std::move(ints);
  else
    v.Values = std::move(numbers);
  return v;
}

// std::stable_sort of (value, row index) pairs of the values.
double StableSortPairs(const TValues& AValues) {
  return std::visit(
      [](const auto& AColumn) {
        using T = typename std::decay_t<decltype(AColumn)>::value_type;
        std::vector<std::pair<T, int>> pairs(AColumn.size());
        for (std::size_t i = 0; i < AColumn.size(); ++i) pairs[i] = {AColumn[i], static_cast<int>(i)};
        return Seconds([&] { std::stable_sort(pairs.begin(), pairs.end()); });
      },
      AValues.Values);
}

// The row of the least value as the grid orders them (the first of equal ones).
int FirstOfSort(const TValues& AValues) {
  return std::visit(
      [&](const auto& AColumn) {
        using T = typename std::decay_t<decltype(AColumn)>::value_type;
        auto less = [&](const T& a, const T& b) {
          if constexpr (std::is_same_v<T, double>)
            if (AValues.DateTimes) return CompareDateTimes(a, b) < 0;
          return a < b;
        };
        return static_cast<int>(std::min_element(AColumn.begin(), AColumn.end(), less) - AColumn.begin());
      },
      AValues.Values);
}

struct TTypeFigures {
  std::vector<double> click, anchor, ratio;
  double extra = 0;  // the most heap a click took beyond what was held before it, per row
};

// Seven rounds of clicks on every column of a shape's table, each beside its anchor.
std::vector<TTypeFigures> ClickRounds(TTestSession& session, TIBDatabase& db, const TShape& shape, long rows) {
  std::vector<TTypeFigures> figures(kColumns);
  TdmQuery q;
  q.SetDatabase(&db);
  q.PacketRecords = 200;
  q.SetSQL(std::string("SELECT I, S, D, TM, TS, N, F FROM ") + shape.Table);
  q.ExecuteSQL();
  TDataSet* result = q.ResultDataSet();
  if (!result || result->RecordCount() != rows) throw std::runtime_error("the engine fetched too few rows");
  std::vector<TValues> values;
  for (int c = 0; c < kColumns; ++c) values.push_back(ReadColumn(*result, c + 1, static_cast<int>(rows)));

  TDataSource source(nullptr);
  TBenchResultGrid shown(&source);
  TkcGridDBTableView* view = shown.view;
  TkcGridDBDataController* dc = shown.dc;
  shown.Show(session);
  shown.Bind(&source, result);
  if (dc->GetRecordCount() != rows || view->ColumnCount() != kColumns)
    throw std::runtime_error("the grid shows too few rows");
  for (int c = 0; c < kColumns; ++c) view->Columns(c)->SetWidth(85);  // every header on the screen
  shown.Paint(session);

  auto click = [&](int c) {
    TkcGridColumnHeaderViewInfo* header = view->TableViewInfo()->Headers()[static_cast<std::size_t>(c)].get();
    const POINT p = view->Site()->ClientToScreen(TPoint{header->Bounds.left + 5, header->Bounds.top + 5});
    const std::size_t before = gHeld;
    gPeak = before;
    const double s = Seconds([&] {
      session.Click(p);
      shown.Paint(session);
    });
    figures[static_cast<std::size_t>(c)].extra = std::max(
        figures[static_cast<std::size_t>(c)].extra, static_cast<double>(gPeak - before) / static_cast<double>(rows));
    if (view->Columns(c)->SortOrder() != soAscending ||
        dc->GetFilteredRecordIndex(0) != FirstOfSort(values[static_cast<std::size_t>(c)]))
      throw std::runtime_error(std::string("a click did not sort by ") + kTypes[c]);
    return s;
  };
  for (int c = 0; c < kColumns; ++c) click(c);  // warms up
  for (int round = 0; round < kRounds; ++round) {
    for (int c = 0; c < kColumns; ++c) {
      TTypeFigures& f = figures[static_cast<std::size_t>(c)];
      double s = 0, a = 0;
      if ((round + c) % 2) {
        a = StableSortPairs(values[static_cast<std::size_t>(c)]);
        s = click(c);
      } else {
        s = click(c);
        a = StableSortPairs(values[static_cast<std::size_t>(c)]);
      }
      f.click.push_back(s);
      f.anchor.push_back(a);
      f.ratio.push_back(s / a);
    }
  }
  dc->SetDataSource(nullptr);
  source.SetDataSet(nullptr);
  q.CommitIfActive();
  return figures;
}

int Run(long rows) {
  const std::string dir = (fs::temp_directory_path() / ("vt-bench-sort-" + std::to_string(getpid()))).string();
  fs::create_directories(dir + "/lock");
  setenv("FIREBIRD_LOCK", (dir + "/lock").c_str(), 1);
  struct TRemove {
    std::string Dir;
    ~TRemove() {
      std::error_code ec;
      fs::remove_all(Dir, ec);
    }
  } remove{dir};
  const double built = Seconds([&] { MakeDatabase(dir, rows); });
  std::printf("database of %ld rows a table built in %.1f s\n", rows, built);
  TTestSession session;
  SetFontSource(std::make_shared<FixedFontSource>());
  TIBDatabase db;
  db.SetDatabaseName(dir + "/bench.fdb");
  db.Params().SetValues("user_name", "SYSDBA");
  db.Params().SetValues("lc_ctype", "UTF8");
  db.Open();
  double worstRatio = 0;
  std::string worst;
  for (const TShape& shape : kShapes) {
    const std::vector<TTypeFigures> figures = ClickRounds(session, db, shape, rows);
    for (int c = 0; c < kColumns; ++c) {
      const TTypeFigures& f = figures[static_cast<std::size_t>(c)];
      if (Median(f.ratio) > worstRatio) {
        worstRatio = Median(f.ratio);
        worst = std::string(shape.Name) + " " + kTypes[c];
      }
      std::printf(
          "%-14s %-17s header click %7.1f ms, stable_sort of (value, index) pairs %7.1f ms: ratio %.2f (goal <= 1.5); "
          "extra heap %.1f bytes per row (goal <= 8)\n",
          shape.Name, kTypes[c], Median(f.click) * 1e3, Median(f.anchor) * 1e3, Median(f.ratio), f.extra);
    }
  }
  db.Close();
  SetFontSource(nullptr);
  std::printf("worst header click / stable_sort of (value, index) pairs: %s %.2f (goal <= 1.5)\n", worst.c_str(),
              worstRatio);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  try {
    return Run(rows);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_header_sort: %s\n", e.what());
    return 1;
  }
}
