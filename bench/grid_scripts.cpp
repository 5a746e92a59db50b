// Grid pages of text in each script, drawn with the installed fonts, on two roads:
// - the result grid as the main window shows a SELECT: each script's rows in a table of a UTF8
//   database of the embedded engine, fetched by the program's query and bound to the database
//   table view (12,000 rows a script);
// - a table view of 200,000 rows held by its data controller.
// The rows' two text columns hold Latin, Arabic, Hindi, Hebrew mixed with Latin and digits, Hebrew
// with numbers of every value, Hebrew and Arabic words with emoji between them, Thai, CJK, Khmer,
// Myanmar, emoji, flags, families (emoji joined into one) or keycaps, every row's text its own.
// Each round pages down 50 times through every table (the scripts in turn, the order turning from
// round to round), each page painted into a bitmap; then one DrawText of each of 3,000 cells of 20
// characters of the script (Tahoma 11 px, 120 pixels, DT_END_ELLIPSIS), every text new (cold: as
// a screen of new data draws them), and one cell's text redrawn 2,000 times (warm: what the caches
// keep). Latin is the anchor: each ratio is the median of the rounds' ratios of a script's time to
// Latin's in the same round. The ratios come last, the result grid's last of them, the worst on the
// last line.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "analyzer/QueryDM.h"
#include "bench/BenchDatabase.h"
#include "bench/BenchGrid.h"
#include "bench/BenchTiming.h"
#include "grid/kcGridTableView.h"
#include "platform/core/Utf8.h"
#include "platform/forms/Forms.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/win/TestDriver.h"

namespace {

struct Script {
  const char* name;
  std::vector<std::u32string> words;
  bool spaced = true;  // words apart
  bool cut = true;     // a cell's text may end inside a word (not inside an emoji sequence)
  bool numbers = false;                // a number of any value in place of every third word or so
  std::vector<std::u32string> between = {};  // pictures in place of every third word or so
};

// An emoji sequence: the parts joined by ZERO WIDTH JOINER.
std::u32string Zwj(std::initializer_list<std::u32string> parts) {
  std::u32string t;
  for (const std::u32string& p : parts) t += (t.empty() ? U"" : U"\u200D") + p;
  return t;
}
std::u32string Flag(const char* code) {
  return {static_cast<char32_t>(0x1F1E6 + (code[0] - 'A')), static_cast<char32_t>(0x1F1E6 + (code[1] - 'A'))};
}
std::u32string Keycap(char32_t c) { return {c, 0xFE0F, 0x20E3}; }

const std::u32string kMan = U"\U0001F468", kWoman = U"\U0001F469", kGirl = U"\U0001F467", kBoy = U"\U0001F466",
                     kPerson = U"\U0001F9D1";

const Script kScripts[] = {
    {"latin",
     {U"select", U"employee", U"salary", U"from", U"where", U"order", U"name", U"value", U"table", U"customer",
      U"invoice", U"amount", U"city", U"street", U"country", U"price", U"date", U"total"}},
    {"arabic",
     {U"\u0645\u0631\u062D\u0628\u0627", U"\u0628\u0627\u0644\u0639\u0627\u0644\u0645", U"\u0643\u062A\u0627\u0628",
      U"\u0645\u062F\u0631\u0633\u0629", U"\u0633\u0644\u0627\u0645", U"\u0634\u0643\u0631\u0627", U"مدينة", U"شارع",
      U"سيارة", U"طالب", U"معلم", U"جامعة", U"الاسم", U"القيمة", U"التاريخ", U"بيت"}},
    {"hindi",
     {U"\u0928\u092E\u0938\u094D\u0924\u0947", U"\u0926\u0941\u0928\u093F\u092F\u093E",
      U"\u0939\u093F\u0928\u094D\u0926\u0940", U"\u0915\u093F\u0924\u093E\u092C",
      U"\u0935\u093F\u0926\u094D\u092F\u093E\u0932\u092F", U"नाम", U"पानी", U"घर", U"शहर", U"भाषा", U"देश",
      U"मूल्य", U"तारीख"}},
    {"hebrew mixed",
     {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"abc", U"123", U"\u05E1\u05E4\u05E8", U"2024",
      U"name", U"בית", U"עיר", U"מחיר", U"תאריך", U"42", U"7.5", U"id"}},
    {"thai",
     {U"สวัสดี", U"ภาษา", U"ประเทศ", U"โรงเรียน", U"หนังสือ", U"ขอบคุณ", U"ไทย", U"น้ำ", U"บ้าน", U"รถ",
      U"ข้อมูล", U"ตาราง", U"ชื่อ", U"ราคา", U"วันที่", U"เมือง"},
     false},
    {"cjk",
     {U"数据", U"表格", U"名称", U"价格", U"日期", U"北京", U"東京", U"学校", U"图书", U"你好", U"世界", U"中文",
      U"日本語", U"漢字", U"サーバー", U"データ", U"테이블", U"이름"},
     false},
    {"khmer",
     {U"ភាសា", U"កម្ពុជា", U"សួស្តី", U"សាលា", U"សៀវភៅ", U"អរគុណ", U"ទឹក", U"ផ្ទះ", U"ឈ្មោះ", U"តម្លៃ", U"ខ្មែរ",
      U"ភ្នំពេញ"},
     false},
    {"myanmar",
     {U"\u1019\u103C\u1014\u103A\u1019\u102C", U"\u1005\u102C\u1021\u102F\u1015\u103A",
      U"\u1000\u103B\u1031\u102C\u1004\u103A\u1038", U"\u1014\u102C\u1019\u100A\u103A",
      U"\u1010\u1014\u103A\u1016\u102D\u102F\u1038", U"\u101B\u1000\u103A\u1005\u103D\u1032",
      U"\u1019\u103C\u102D\u102F\u1037", U"\u101C\u1019\u103A\u1038", U"\u1014\u102D\u102F\u1004\u103A\u1004\u1036",
      U"\u1008\u1031\u1038\u1014\u103E\u102F\u1014\u103A\u1038",
      U"\u1005\u102F\u1005\u102F\u1015\u1031\u102B\u1004\u103A\u1038",
      U"\u1019\u1004\u103A\u1039\u1002\u101C\u102C\u1015\u102B", U"\u101B\u1014\u103A\u1000\u102F\u1014\u103A",
      U"\u101E\u1010\u1004\u103A\u1038", U"\u1012\u1031\u1010\u102C", U"\u1007\u101A\u102C\u1038",
      U"\u1015\u102F\u1002\u1039\u1002\u102D\u102F\u101C\u103A"},
     false},
    {"hebrew numbers",
     {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"\u05E1\u05E4\u05E8", U"בית", U"עיר",
      U"מחיר", U"תאריך", U"שם", U"לקוח", U"חשבון", U"סכום"},
     true, true, true},
    {"rtl and emoji",
     {U"\u05E9\u05DC\u05D5\u05DD", U"\u05E2\u05D5\u05DC\u05DD", U"בית", U"מחיר", U"תאריך",
      U"\u0645\u0631\u062D\u0628\u0627", U"\u0643\u062A\u0627\u0628", U"مدينة", U"شارع", U"القيمة"},
     true, true, false,
     {U"\U0001F34E", U"\U0001F525", U"\U0001F680", U"\U0001F31F", U"\U0001F389", U"\U0001F436", U"\U0001F308",
      U"\U0001F3B5", U"\U0001F347"}},
    {"emoji",
     {U"\U0001F34E", U"\U0001F350", U"\U0001F600", U"\U0001F680", U"\U0001F31F", U"\U0001F389", U"\U0001F431",
      U"\U0001F30D", U"\U0001F44D", U"\u2764\uFE0F", U"\U0001F347", U"\U0001F349", U"\U0001F697", U"\U0001F3B5",
      U"\U0001F308", U"\U0001F525", U"\U0001F4A1", U"\U0001F4DA", U"\u26BD", U"\u2615"},
     false, false},
    {"flags",
     {Flag("FR"), Flag("DE"), Flag("JP"), Flag("US"), Flag("BR"), Flag("IN"), Flag("TH"), Flag("KH"), Flag("IL"),
      Flag("EG"), Flag("CN"), Flag("KR"), Flag("IT"), Flag("ES"), Flag("GB"), Flag("CA")},
     false, false},
    {"families",
     {Zwj({kMan, kWoman, kGirl}), Zwj({kMan, kWoman, kGirl, kBoy}), Zwj({kWoman, kWoman, kBoy}),
      Zwj({kMan, kMan, kGirl}), Zwj({kMan, kGirl}), Zwj({kWoman, kBoy}), Zwj({kPerson, U"\U0001F91D", kPerson}),
      Zwj({kWoman, U"\U0001F4BB"}), Zwj({kMan, U"\U0001F373"}), Zwj({kPerson, U"\U0001F680"}),
      Zwj({kWoman, U"\U0001F52C"}), Zwj({kMan + U"\U0001F3FD", U"\U0001F4BB"}),
      Zwj({kWoman + U"\U0001F3FF", U"\U0001F373"}), Zwj({kPerson + U"\U0001F3FB", U"\U0001F393"}),
      Zwj({kWoman, U"\u2764\uFE0F", kMan}), Zwj({U"\U0001F3F3\uFE0F", U"\U0001F308"})},
     false, false},
    {"keycaps",
     {Keycap(U'0'), Keycap(U'1'), Keycap(U'2'), Keycap(U'3'), Keycap(U'4'), Keycap(U'5'), Keycap(U'6'),
      Keycap(U'7'), Keycap(U'8'), Keycap(U'9'), Keycap(U'#'), Keycap(U'*')},
     false, false},
};
constexpr int kScriptCount = sizeof(kScripts) / sizeof(kScripts[0]);

// The next word of a script's text from `x`, after a space where its words are apart (not first):
// now and then a number or a picture in its place where the script has them.
std::u32string NextWord(const Script& s, unsigned& x, bool first) {
  x = x * 1103515245u + 12345u;
  const unsigned pick = x >> 16;
  std::u32string w = !first && s.spaced ? U" " : U"";
  if (s.numbers && pick % 3 == 0) {
    x = x * 1103515245u + 12345u;
    for (const char d : std::to_string((x >> 16) % (pick % 2 ? 100000 : 1000))) w += static_cast<char32_t>(d);
  } else if (!s.between.empty() && pick % 3 == 0) {
    w += s.between[(pick / 3) % s.between.size()];
  } else {
    w += s.words[pick % s.words.size()];
  }
  return w;
}

// About `length` characters of the script's words, different for every seed.
std::string Text(const Script& s, unsigned seed, std::size_t length) {
  std::u32string t;
  unsigned x = seed * 2654435761u + 12345u;
  while (t.size() < length) t += NextWord(s, x, t.empty());
  return Ucs4ToUtf8(t);
}

// A cell's text of 20 characters of the script's words, the last word cut where the script allows
// it (an emoji sequence is never cut: its cell holds fewer).
std::string CellText(const Script& s, unsigned seed) {
  constexpr std::size_t kLength = 20;
  std::u32string t;
  unsigned x = seed * 2246822519u + 374761393u;
  for (;;) {
    const std::u32string w = NextWord(s, x, t.empty());
    if (t.size() + w.size() > kLength) {
      if (s.cut) t += w.substr(0, kLength - t.size());
      break;
    }
    t += w;
  }
  return Ucs4ToUtf8(t);
}

struct Table : TBenchTableGrid {
  Table(const Script& s, int ARows) {
    TkcCustomDataController* dc = view->DataController();
    AddIdNameNoteColumns();
    dc->BeginUpdate();
    dc->SetRecordCount(ARows);
    for (int r = 0; r < ARows; ++r) {
      dc->SetValue(r, 0, Variant(r));
      dc->SetValue(r, 1, Variant(Text(s, static_cast<unsigned>(r), 20)));
      dc->SetValue(r, 2, Variant(Text(s, static_cast<unsigned>(r) + 7919u, 40)));
    }
    dc->EndUpdate();
    form.Show();
    view->SetTopRowIndex(0);
    view->TableViewInfo()->Recalculate();
    Paint();
  }
  double PagesDown();
};

// Fifty pages down a view from where the last call left off (from the top again near the end),
// each painted by `paint`.
double FiftyPagesDown(TkcGridTableView* view, const std::function<void()>& paint) {
  if (view->TopRowIndex() + 60 * view->TableViewInfo()->VisibleRowCount() > view->MaxTopRowIndex())
    view->SetTopRowIndex(0);
  return Seconds([&] {
    for (int k = 0; k < 50; ++k) {
      view->SetTopRowIndex(view->TopRowIndex() + view->TableViewInfo()->VisibleRowCount());
      paint();
    }
  });
}

// Each script's rows as table Tn of a UTF8 database, made with isql in `dir`: texts of their own,
// none of the table views' (whose texts would be shaped already).
constexpr unsigned kResultSeed = 1000000u;
std::string MakeScriptsDatabase(const std::string& dir, int rows) {
  const std::string path = dir + "/scripts.fdb", script = dir + "/scripts.isql";
  std::ofstream out(script);
  out << "SET NAMES UTF8;\nCREATE DATABASE '" << path << "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n";
  for (int i = 0; i < kScriptCount; ++i) {
    out << "CREATE TABLE T" << i << " (ID INTEGER NOT NULL, NAME VARCHAR(40), NOTE VARCHAR(80));\nCOMMIT;\n";
    for (int r = 0; r < rows; ++r)
      out << "INSERT INTO T" << i << " VALUES (" << r << ", '" << Text(kScripts[i], kResultSeed + r, 20)
          << "', '" << Text(kScripts[i], kResultSeed + 7919u + r, 40) << "');\n";
    out << "COMMIT;\n";
  }
  out.close();
  RunIsqlScript(dir, script, "scripts.log");
  return path;
}

// A script's table fetched by the program's query and shown in the result grid.
struct ResultTable {
  TTestSession& session;
  TdmQuery query;
  TDataSource source{nullptr};
  TBenchResultGrid shown{&source};
  ResultTable(TTestSession& ASession, TIBDatabase& db, int table, int rows) : session(ASession) {
    query.SetDatabase(&db);
    query.PacketRecords = 200;
    query.SetSQL("SELECT ID, NAME, NOTE FROM T" + std::to_string(table));
    query.ExecuteSQL();
    if (query.IBDataSet.RecordCount() != rows) throw std::runtime_error("engine fetched too few rows");
    shown.Show(session);
    shown.Bind(&source, &query.IBDataSet);
    shown.view->SetTopRowIndex(0);
    shown.Paint(session);
  }
  ~ResultTable() {
    shown.dc->SetDataSource(nullptr);
    source.SetDataSet(nullptr);
    query.CommitIfActive();
  }
  double PagesDown() { return FiftyPagesDown(shown.view, [this] { shown.Paint(session); }); }
};

double Table::PagesDown() { return FiftyPagesDown(view, [this] { Paint(); }); }

// One cell's text shortened by DrawText's own end ellipsis, as headers, labels and painters draw
// it (the grid's cells fit their dots on a road of their own).
void Cell(HDC dc, const std::string& text) {
  RECT r{2, 2, 122, 20};
  DrawText(dc, text, &r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS);
}

// Each cell's DrawText once: texts never drawn before, as a screen of new data shows them.
double ColdCells(HDC dc, const std::vector<std::string>& texts) {
  return Seconds([&] {
    for (const std::string& t : texts) Cell(dc, t);
  });
}

// One cell's DrawText `times` times: after the first, what the caches keep.
double WarmCells(HDC dc, const std::string& text, int times) {
  return Seconds([&] {
    for (int k = 0; k < times; ++k) Cell(dc, text);
  });
}

// `rounds` sets of `count` cell texts of the script, none of them twice.
std::vector<std::vector<std::string>> ColdTexts(const Script& s, int rounds, int count) {
  std::vector<std::vector<std::string>> sets(static_cast<std::size_t>(rounds));
  std::unordered_set<std::string> seen;
  unsigned seed = 5000000u;
  for (auto& set : sets)
    while (set.size() < static_cast<std::size_t>(count)) {
      std::string t = CellText(s, seed++);
      if (seen.insert(t).second) set.push_back(std::move(t));
    }
  return sets;
}

}  // namespace

int main() {
  EnsureGuiApplication();
  TTestSession session;
  SetFontSource(nullptr);  // the installed fonts
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("vt-bench-scripts-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir + "/lock");
  setenv("FIREBIRD_LOCK", (dir + "/lock").c_str(), 1);
  int rc = 0;
  try {
    constexpr int kResultRows = 12000;
    TIBDatabase db;
    db.SetDatabaseName(MakeScriptsDatabase(dir, kResultRows));
    db.Params().SetValues("user_name", "SYSDBA");
    db.Params().SetValues("lc_ctype", "UTF8");
    db.Open();
    std::vector<std::unique_ptr<ResultTable>> results;
    for (int i = 0; i < kScriptCount; ++i) results.push_back(std::make_unique<ResultTable>(session, db, i, kResultRows));
    std::vector<std::unique_ptr<Table>> tables;
    for (const Script& s : kScripts) tables.push_back(std::make_unique<Table>(s, 200000));
    session.ProcessMessages();

    TBitmap cellBitmap(200, 30);
    HDC cellDc = cellBitmap.Canvas()->Handle();
    HFONT font = CreateFont(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HFONT oldFont = SelectObject(cellDc, font);
    SetBkMode(cellDc, TRANSPARENT);
    constexpr int kRounds = 7, kColdCells = 3000, kWarmTimes = 2000;
    std::vector<std::string> warmTexts;
    std::vector<std::vector<std::vector<std::string>>> coldTexts;
    for (const Script& s : kScripts) {
      warmTexts.push_back(CellText(s, 1));
      coldTexts.push_back(ColdTexts(s, kRounds, kColdCells));
    }

    std::vector<double> resultPages[kScriptCount], pages[kScriptCount], cold[kScriptCount], warm[kScriptCount];
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < kScriptCount; ++k) {
        const auto i = static_cast<std::size_t>((k + round) % kScriptCount);
        resultPages[i].push_back(results[i]->PagesDown());
        pages[i].push_back(tables[i]->PagesDown());
        cold[i].push_back(ColdCells(cellDc, coldTexts[i][static_cast<std::size_t>(round)]));
        warm[i].push_back(WarmCells(cellDc, warmTexts[i], kWarmTimes));
      }
    }
    SelectObject(cellDc, oldFont);
    DeleteObject(font);

    for (int i = 0; i < kScriptCount; ++i)
      std::printf("%-15s 50 pages: result grid %7.1f ms, table view %7.1f ms   cell: cold %7.2f us, warm %6.2f us\n",
                  kScripts[i].name, Median(resultPages[i]) * 1e3, Median(pages[i]) * 1e3,
                  Median(cold[i]) / kColdCells * 1e6, Median(warm[i]) / kWarmTimes * 1e6);
    auto ratio = [](const std::vector<double>& v, const std::vector<double>& anchor) {
      std::vector<double> r;
      for (std::size_t k = 0; k < v.size(); ++k) r.push_back(v[k] / anchor[k]);
      return Median(r);
    };
    double worstResult = 0, worstPages = 0, worstCold = 0, worstWarm = 0;
    for (int i = 1; i < kScriptCount; ++i) {
      const double p = ratio(pages[i], pages[0]), c = ratio(cold[i], cold[0]), w = ratio(warm[i], warm[0]);
      std::printf("%-15s / latin: table view 50 pages %5.2f   cell: cold %5.2f, warm %5.2f\n", kScripts[i].name, p, c, w);
      worstPages = std::max(worstPages, p);
      worstCold = std::max(worstCold, c);
      worstWarm = std::max(worstWarm, w);
    }
    for (int i = 1; i < kScriptCount; ++i) {
      const double r = ratio(resultPages[i], resultPages[0]);
      std::printf("%-15s / latin: result grid 50 pages %5.2f\n", kScripts[i].name, r);
      worstResult = std::max(worstResult, r);
    }
    std::printf("worst ratio to latin: result grid 50 pages %.2f, table view 50 pages %.2f (goal 1.5), "
                "cell cold %.2f (goal 5), warm %.2f\n",
                worstResult, worstPages, worstCold, worstWarm);
    tables.clear();
    results.clear();
    db.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_grid_scripts: %s\n", e.what());
    rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return rc;
}
