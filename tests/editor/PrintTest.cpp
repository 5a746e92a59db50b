// Printing: page geometry and margins, header and footer items, and whole jobs checked on the
// drawing calls the printer's device context received, page by page; one job goes to a real
// PDF that is read back.

#include <gtest/gtest.h>

#include <unistd.h>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "editor/SxEditPrint.h"
#include "editor/SxHighlighterSQL.h"
#include "platform/core/DateUtils.h"
#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/Printers.h"
#include "platform/gdi/TextReference.h"
#include "support/Shell.h"

namespace {

// Every character 25 pixels wide and 50 high (ascent 40), as a fixed-pitch font at 300 DPI.
std::shared_ptr<FontSource> PrinterCells() { return std::make_shared<FixedFontSource>(25, 40, 10, 0); }

struct Text {
  int x, y;
  std::string text;
  bool bold, italic;
  friend bool operator==(const Text&, const Text&) = default;
};

std::ostream& operator<<(std::ostream& o, const Text& t) {
  return o << "(" << t.x << "," << t.y << " '" << t.text << "'" << (t.bold ? " bold" : "")
           << (t.italic ? " italic" : "") << ")";
}

// The text calls in one face: the printed lines are "Courier New", headers and footers "Arial".
std::vector<Text> Texts(const std::vector<GdiRecord>& records, const std::string& face = "Courier New") {
  std::vector<Text> out;
  for (const GdiRecord& r : records)
    if (r.op == "ExtTextOut" && r.font.lfFaceName == face)
      out.push_back(Text{r.points[0].x, r.points[0].y, r.text, r.font.lfWeight >= FW_BOLD, r.font.lfItalic != 0});
  return out;
}

std::vector<std::string> Numbered(int count, const std::string& prefix) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) lines.push_back(prefix + std::to_string(i));
  return lines;
}

// What a job did: the drawing calls per printed page, the status and line callbacks.
struct Job {
  std::vector<std::vector<GdiRecord>> pages;
  std::string statuses;                    // "B1 N1 N2 E2"
  std::vector<std::pair<int, int>> lines;  // (line, page)
};

class PrintJob : public ::testing::Test {
protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  void SetUp() override {
    SetFontSource(PrinterCells());
    file = std::filesystem::temp_directory_path() / ("vt_editprint_" + std::to_string(::getpid()) + ".pdf");
    printer.SetOutputFileName(file.string());
    print.SetPrinter(&printer);
  }
  void TearDown() override {
    SetFontSource(nullptr);
    std::filesystem::remove(file);
  }
  void SetText(const std::vector<std::string>& lines) {
    TStringList list;
    list.AddStrings(lines);
    print.SetLines(&list);
  }
  // Runs PrintRange; abortAt > 0 aborts when that page starts, -1 when the job starts.
  Job Run(int first = 1, int last = -1, int abortAt = 0) {
    Job job;
    HDC dc = printer.Handle();
    std::vector<std::size_t> starts;
    print.OnPrintStatus = [&](TObject*, TSxPrintStatus s, int page, bool& abort) {
      job.statuses += std::string(job.statuses.empty() ? "" : " ") + "BNE"[s] + std::to_string(page);
      if (s == psNewPage) starts.push_back(RecordedCalls(dc).size());
      abort = (s == psNewPage && page == abortAt) || (s == psBegin && abortAt < 0);
    };
    print.OnPrintLine = [&](TObject*, int line, int page) { job.lines.emplace_back(line, page); };
    printer.SetOutputFileName(file.string());  // each job writes the one file, picked anew
    StartRecording(dc);
    print.PrintRange(first, last);
    const std::vector<GdiRecord> all = StopRecording(dc);
    starts.push_back(all.size());
    for (std::size_t i = 0; i + 1 < starts.size(); ++i)
      job.pages.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(starts[i]),
                             all.begin() + static_cast<std::ptrdiff_t>(starts[i + 1]));
    return job;
  }

  // Prints the whole text, recording the calls, with the printer's resolution and the page's
  // physical offsets, which place the calls on the PDF's first page.
  struct Recorded {
    std::vector<GdiRecord> calls;
    int dpi = 0, offsetX = 0, offsetY = 0;
  };
  Recorded PrintRecorded() {
    Recorded out;
    print.OnPrintStatus = [&](TObject*, TSxPrintStatus st, int, bool&) {
      if (st != psBegin) return;
      out.dpi = GetDeviceCaps(printer.Handle(), LOGPIXELSX);
      out.offsetX = GetDeviceCaps(printer.Handle(), PHYSICALOFFSETX);
      out.offsetY = GetDeviceCaps(printer.Handle(), PHYSICALOFFSETY);
    };
    HDC dc = printer.Handle();
    StartRecording(dc);
    print.Print();
    out.calls = StopRecording(dc);
    return out;
  }

  std::filesystem::path file;
  TPrinter printer;
  TSxEditPrint print;
  TSxSQLSx sql{nullptr};
};

}  // namespace

// ---- Geometry and margins -------------------------------------------------------------------

TEST(PrintGeometry, NoPrinterPageAndMarginsInUnits) {
  SetFontSource(PrinterCells());
  TPrinter printer;
  TSxEditPrinterInfo info(&printer);
  EXPECT_FALSE(info.IsUpdated());
  EXPECT_EQ(info.PrintableWidth(), 2358);
  EXPECT_TRUE(info.IsUpdated());
  EXPECT_EQ(info.PrintableHeight(), 3407);
  EXPECT_EQ(info.PhysicalWidth(), 2481);
  EXPECT_EQ(info.RightGutter(), 58);
  EXPECT_EQ(info.BottomGutter(), 50);
  EXPECT_EQ(info.XPixPrmm(), 300 / 25.4f);

  TMeasureCanvas canvas;
  TSxEditPrintMargins m;
  struct Case {
    const char* what;
    int page;
    bool mirror, numbers, inMargin;
    double gutter;
    std::array<int, 10> expected;  // L R T B Header Footer HFMargin LIndent RIndent Gutter
  };
  const Case cases[] = {
      {"defaults", 1, false, false, false, 0, {230, 2239, 245, 3162, 127, 3280, 6, 254, 2215, 0}},
      {"width of \"99: \" before the text",
       1,
       false,
       true,
       false,
       0,
       {330, 2239, 245, 3162, 127, 3280, 6, 354, 2215, 0}},
      {"numbers in the margin", 1, false, true, true, 0, {230, 2239, 245, 3162, 127, 3280, 6, 254, 2215, 0}},
      {"gutter on the left of odd pages",
       3,
       true,
       false,
       false,
       10,
       {348, 2239, 245, 3162, 127, 3280, 6, 372, 2215, 118}},
      {"mirrored even page", 2, true, false, false, 10, {112, 2003, 245, 3162, 127, 3280, 6, 136, 1979, 118}},
  };
  for (const Case& c : cases) {
    m.SetMirrorMargins(c.mirror);
    m.SetGutter(c.gutter);
    m.InitPage(&canvas, c.page, &info, c.numbers, c.inMargin, 99);
    const std::array<int, 10> got{m.PLeft,
                                  m.PRight,
                                  m.PTop,
                                  m.PBottom,
                                  m.PHeader,
                                  m.PFooter,
                                  m.PHFInternalMargin,
                                  m.PLeftHFTextIndent,
                                  m.PRightHFTextIndent,
                                  m.PGutter};
    EXPECT_EQ(got, c.expected) << c.what;
  }

  // Lengths are kept in millimetres; the unit system only changes how they read and write.
  m.SetUnitSystem(usInch);
  m.SetLeft(1);
  EXPECT_DOUBLE_EQ(m.Left(), 1);
  m.SetUnitSystem(usMM);
  EXPECT_DOUBLE_EQ(m.Left(), 25.4);
  EXPECT_DOUBLE_EQ(m.Right(), 15);
  m.SetUnitSystem(usCM);
  EXPECT_DOUBLE_EQ(m.Right(), 1.5);
  m.SetUnitSystem(muThousandthsOfInches);
  EXPECT_DOUBLE_EQ(m.Left(), 1000);
  m.SetTop(500);
  m.SetUnitSystem(usMM);
  EXPECT_DOUBLE_EQ(m.Top(), 12.7);
  TSxEditPrintMargins copy;
  copy.Assign(&m);
  EXPECT_DOUBLE_EQ(copy.Left(), 25.4);
  EXPECT_TRUE(copy.MirrorMargins());
  SetFontSource(nullptr);
}

TEST(PrintRoutines, RomanNumeralsAndWrapPositions) {
  const std::pair<int, const char*> roman[] = {{1994, "MCMXCIV"}, {4, "IV"},      {3999, "MMMCMXCIX"}, {0, ""},
                                               {-3, ""},          {4000, "MMMM"}, {49, "XLIX"},        {12, "XII"}};
  for (const auto& [n, text] : roman) EXPECT_EQ(IntToRoman(n), text) << n;

  const TSxCharSet blanks = SxCharSet(" ,");
  struct Case {
    std::string line;
    int maxCol;
    bool result;
    std::vector<int> positions;
  };
  const Case cases[] = {
      {std::string(30, 'a'), 20, false, {}},  // too long, nothing to break at
      {"short", 20, true, {}},                // fits
      {"aaaa bbbb cccc", 10, true, {10}},     // the row ends on the break character
      {"aaaa bbbb,cccc dddd eeee", 10, true, {10, 20}},
      {"ab cd ef gh", 5, true, {3, 9}},  // the blank that triggers a wrap starts no row
      {"\xC3\xA4\xC3\xA4 \xC3\xA4\xC3\xA4 \xC3\xA4\xC3\xA4", 4, true, {3, 6}},  // characters, not bytes
      {"a b c", 0, true, {2, 4}},                                               // no width counts as one column
  };
  for (const Case& c : cases) {
    std::vector<TWrapPos> got{TWrapPos{99}};  // the caller's positions stay
    EXPECT_EQ(WrapTextEx(c.line, blanks, c.maxCol, got), c.result) << c.line;
    std::vector<int> indexes;
    for (std::size_t i = 1; i < got.size(); ++i) indexes.push_back(got[i].Index);
    EXPECT_EQ(indexes, c.positions) << c.line;
  }
}

// ---- Headers and footers --------------------------------------------------------------------

TEST(PrintHeaderFooter, MacroTexts) {
  struct Case {
    const char* text;
    bool roman;
    const char* expected;
  };
  const Case cases[] = {
      {"Page $PAGENUM$ of $PAGECOUNT$", false, "Page 3 of 12"},
      {"Page $PAGENUM$ of $PAGECOUNT$", true, "Page III of XII"},
      {"$pagenum$/$PageCount$", false, "3/12"},
      {"$FOO$x", false, "$FOO$x"},
      {"$FOO$PAGENUM$", false, "$FOO3"},  // a closing "$" may open the next macro
      {"costs $5", false, "costs $5"},
      {"$$", false, "$$"},
      {"$TITLE$: $DATE$ $TIME$", false, "q.sql: d t"},
      {"$DATETIME$|$TIMEDATE$", false, "d t|t d"},
      {"   ", false, ""},
  };
  THeaderFooterItem item;
  for (const Case& c : cases) {
    item.Text = c.text;
    EXPECT_EQ(item.GetText(12, 3, c.roman, "q.sql", "t", "d"), c.expected) << c.text;
  }
}

TEST(PrintHeaderFooter, LinesAlignmentMirrorAndFrames) {
  SetFontSource(PrinterCells());
  TPrinter printer;
  TSxEditPrinterInfo info(&printer);
  TMeasureCanvas canvas;
  TSxEditPrintMargins margins;
  margins.InitPage(&canvas, 1, &info, false, false, 1);
  HDC dc = canvas.Handle();

  THeader header;
  header.Add("right", nullptr, taRightJustify, 5);
  header.Add("left", nullptr, taLeftJustify, 2);
  header.Add("centre", nullptr, taCenter, 2);
  header.MirrorPosition = true;
  header.InitPrint(&canvas, 4, "t", &margins);
  // Two lines of 50 pixels and the internal margin (6) above and below.
  EXPECT_EQ(header.FrameHeight(), 112);
  EXPECT_EQ(header.LineCount(), 2);
  EXPECT_EQ(header.Item(2)->Text, "right");
  EXPECT_EQ(header.Item(2)->LineNumber, 2);

  StartRecording(dc);
  header.Print(&canvas, 1);
  header.Print(&canvas, 2);
  const std::vector<GdiRecord> records = StopRecording(dc);
  // Text at the baseline: the frame's top (127 - 112) + 6 + ascent 40, then one line lower.
  EXPECT_EQ(Texts(records, "Arial"),
            (std::vector<Text>{{254, 61, "left", false, false},
                               {1159, 61, "centre", false, false},
                               {2090, 111, "right", false, false},
                               {2115, 61, "left", false, false},  // page 2: left and right exchanged
                               {1159, 61, "centre", false, false},
                               {254, 111, "right", false, false}}));
  EXPECT_EQ(records[0].op, "MoveTo");
  EXPECT_EQ(records[0].points[0], (POINT{230, 127}));  // the header's bottom edge

  TFooter footer;
  footer.Add("$PAGENUM$", nullptr, taLeftJustify, 1);
  footer.InitPrint(&canvas, 4, "t", &margins);
  for (const TFrameTypes& frame : {TFrameTypes{ftLine}, TFrameTypes{}, TFrameTypes{ftBox, ftShaded}}) {
    footer.FrameTypes = frame;
    StartRecording(dc);
    footer.Print(&canvas, 3);
    std::string ops;
    for (const GdiRecord& r : StopRecording(dc)) {
      ops += r.op + " ";
      if (r.op == "LineTo") {
        EXPECT_EQ(r.points[1], (POINT{2239, 3280})) << "above the footer's text";
      }
      if (r.op == "Rectangle") {
        EXPECT_EQ(r.rect, (RECT{230, 3280, 2239, 3342}));
        EXPECT_EQ(r.brushColor, ColorToRGB(clSilver));
      }
      if (r.op == "ExtTextOut") {
        EXPECT_EQ(r.points[0], (POINT{254, 3326}));
      }
    }
    EXPECT_EQ(ops, frame.Empty()            ? "ExtTextOut "
                   : frame.Contains(ftLine) ? "MoveTo LineTo ExtTextOut "
                                            : "Rectangle ExtTextOut ");
  }

  TFooter empty;
  empty.InitPrint(&canvas, 4, "t", &margins);
  EXPECT_EQ(empty.FrameHeight(), -1);
  StartRecording(dc);
  empty.Print(&canvas, 1);
  EXPECT_TRUE(StopRecording(dc).empty());
  SetFontSource(nullptr);
}

// ---- Print jobs -----------------------------------------------------------------------------

TEST_F(PrintJob, HundredHighlightedLinesMakeTwoPages) {
  std::vector<std::string> lines = Numbered(100, "SELECT a FROM t");
  SetText(lines);
  print.SetHighlighter(&sql);
  const Job job = Run();
  EXPECT_EQ(print.PageCount(), 2);
  EXPECT_EQ(job.statuses, "B1 N1 N2 E2");
  ASSERT_EQ(job.pages.size(), 2u);
  ASSERT_EQ(job.lines.size(), 100u);
  EXPECT_EQ(job.lines[57], std::make_pair(58, 1));
  EXPECT_EQ(job.lines[58], std::make_pair(59, 2));
  // 58 lines of 50 pixels from the top margin; tokens on the 25-pixel grid from the left one.
  const std::vector<Text> first = Texts(job.pages[0]), second = Texts(job.pages[1]);
  EXPECT_EQ(first[0], (Text{230, 245, "SELECT", true, false}));
  EXPECT_EQ(first[2], (Text{405, 245, "a", false, false}));
  EXPECT_EQ(first.back(), (Text{580, 3095, "t58", false, false}));
  EXPECT_EQ(second[0], (Text{230, 245, "SELECT", true, false}));
  EXPECT_EQ(second.back(), (Text{580, 2295, "t100", false, false}));
  // The paper colour under the text area comes first on each page.
  EXPECT_EQ(job.pages[1][0].op, "FillRect");
  EXPECT_EQ(job.pages[1][0].rect, (RECT{230, 245, 2239, 3162}));
  EXPECT_EQ(printer.PageNumber(), 2);
}

TEST_F(PrintJob, LongLinesWrapIntoTheRowsThatWereCounted) {
  // 240 characters without a break character: three rows of 80.
  SetText({std::string(240, 'x'), "next"});
  Job job = Run();
  EXPECT_EQ(Texts(job.pages[0]), (std::vector<Text>{{230, 245, std::string(80, 'x'), false, false},
                                                    {230, 295, std::string(80, 'x'), false, false},
                                                    {230, 345, std::string(80, 'x'), false, false},
                                                    {230, 395, "next", false, false}}));
  // Without wrapping the line is cut at the right margin.
  print.Wrap = false;
  job = Run();
  EXPECT_EQ(Texts(job.pages[0]),
            (std::vector<Text>{{230, 245, std::string(80, 'x'), false, false}, {230, 295, "next", false, false}}));

  // Highlighted: the blank after "select" ends row 1; the identifier after "t." is longer than
  // a row, so it is cut on the grid, its first piece at its own column of row 2.
  print.Wrap = true;
  print.SetHighlighter(&sql);
  SetText({"select t." + std::string(200, 'x'), "from t"});
  job = Run();
  EXPECT_EQ(Texts(job.pages[0]), (std::vector<Text>{{230, 245, "select", true, false},
                                                    {380, 245, " ", false, false},
                                                    {230, 295, "t", false, false},
                                                    {255, 295, ".", false, false},
                                                    {280, 295, std::string(78, 'x'), false, false},
                                                    {230, 345, std::string(80, 'x'), false, false},
                                                    {230, 395, std::string(42, 'x'), false, false},
                                                    {230, 445, "from", true, false},
                                                    {330, 445, " ", false, false},
                                                    {355, 445, "t", false, false}}));

  // Pagination counts the wrapped rows: 20 lines of 3 rows fill a page with 19 of them.
  std::vector<std::string> many(20, std::string(240, 'y'));
  SetText(many);
  print.SetHighlighter(nullptr);
  job = Run();
  EXPECT_EQ(job.statuses, "B1 N1 N2 E2");
  EXPECT_EQ(job.lines[18], std::make_pair(19, 1));
  EXPECT_EQ(job.lines[19], std::make_pair(20, 2));

  // A text area narrower than one character still makes rows of one character.
  print.Margins()->SetLeft(100);
  print.Margins()->SetRight(108);
  SetText({"abc"});
  job = Run();
  EXPECT_EQ(Texts(job.pages[0]),
            (std::vector<Text>{
                {1116, 245, "a", false, false}, {1116, 295, "b", false, false}, {1116, 345, "c", false, false}}));
}

TEST_F(PrintJob, LineNumbersMoveTheTextOrSitInTheMargin) {
  SetText(Numbered(12, "line "));
  print.LineNumbers = true;
  Job job = Run();
  // The widest number, "12: ", is reserved before the text.
  std::vector<Text> texts = Texts(job.pages[0]);
  EXPECT_EQ(texts[0], (Text{255, 245, "1: ", false, false}));
  EXPECT_EQ(texts[1], (Text{330, 245, "line 1", false, false}));
  EXPECT_EQ(texts[22], (Text{230, 795, "12: ", false, false}));
  EXPECT_EQ(texts[23], (Text{330, 795, "line 12", false, false}));

  print.LineNumbersInMargin = true;
  print.LineOffset = 99;
  job = Run();
  texts = Texts(job.pages[0]);
  EXPECT_EQ(texts[0], (Text{105, 245, "100: ", false, false}));
  EXPECT_EQ(texts[1], (Text{230, 245, "line 1", false, false}));
}

TEST_F(PrintJob, CopiesRangesAndAbort) {
  SetText(Numbered(120, "l"));  // 58 + 58 + 4 lines
  print.Copies = 2;
  Job job = Run();
  EXPECT_EQ(job.statuses, "B1 N1 N2 N3 N1 N2 N3 E3");
  EXPECT_EQ(printer.PageNumber(), 6);
  EXPECT_TRUE(std::filesystem::exists(file));

  print.Copies = 1;
  job = Run(2, 2);
  EXPECT_EQ(job.statuses, "B2 N2 E2");
  EXPECT_EQ(Texts(job.pages[0])[0].text, "l59");
  // A range beyond the text prints no page, and the job still ends.
  job = Run(5, 9);
  EXPECT_EQ(job.statuses, "B5 E3");
  EXPECT_FALSE(printer.Printing());

  // Aborting when page 2 starts: page 1 only, no end status, and no document is left.
  std::filesystem::remove(file);
  job = Run(1, -1, 2);
  EXPECT_EQ(job.statuses, "B1 N1 N2");
  EXPECT_EQ(job.lines.size(), 58u);
  EXPECT_TRUE(printer.Aborted());
  EXPECT_FALSE(printer.Printing());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(print.Printing());
  job = Run(1, -1, -1);
  EXPECT_EQ(job.statuses, "B1");
  EXPECT_TRUE(printer.Aborted());

  // A printer busy with another job refuses this one and keeps its own.
  printer.BeginDoc();
  EXPECT_THROW(print.Print(), EPrinter);
  EXPECT_TRUE(printer.Printing());
  printer.EndDoc();
  EXPECT_FALSE(print.Printing());
}

TEST_F(PrintJob, SelectedOnlyPrintsTheSelectedParts) {
  SetText({"abcdef", "ghijkl", "mnopqr", "stuvwx"});
  print.SelectedOnly = true;
  Job job = Run();
  EXPECT_EQ(job.statuses, "") << "no selection: no job at all";
  EXPECT_FALSE(std::filesystem::exists(file));

  struct Case {
    TSxSelectionMode mode;
    TBufferCoord begin, end;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {smNormal, {3, 3}, {2, 2}, {"hijkl", "mn"}},  // given in either order
      {smColumn, {5, 1}, {2, 2}, {"bcd", "hij"}},
      {smLine, {4, 3}, {2, 4}, {"mnopqr", "stuvwx"}},
  };
  for (const Case& c : cases) {
    print.SetSelection(c.mode, c.begin, c.end);
    job = Run();
    std::vector<std::string> texts;
    for (const Text& t : Texts(job.pages[0])) {
      texts.push_back(t.text);
      EXPECT_EQ(t.x, 230);
    }
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(job.lines.front().first, std::min(c.begin.Line, c.end.Line));
  }

  // A column block takes cells, as on screen: its edges are the columns of its corners, and an
  // edge inside a wide character takes it whole.
  SetText({"ab\u65E5cd", "\u65E5\u672C\u8A9Ex", "abcdef"});
  const Case wide[] = {
      {smColumn, {2, 1}, {4, 3}, {"b\u65E5", "\u65E5\u672C", "bc"}},
      {smColumn, {3, 2}, {2, 1}, {"b\u65E5", "\u65E5\u672C"}},  // 語 stands at column 5
      {smColumn, {1, 2}, {5, 3}, {"\u65E5\u672C", "abcd"}},
  };
  for (const Case& c : wide) {
    print.SetSelection(c.mode, c.begin, c.end);
    job = Run();
    std::vector<std::string> texts;
    for (const Text& t : Texts(job.pages[0])) texts.push_back(t.text);
    EXPECT_EQ(texts, c.texts) << c.begin.Char << "," << c.begin.Line;
  }
}

TEST_F(PrintJob, NewTextIsScannedAgainForTheNextJob) {
  print.SetHighlighter(&sql);
  SetText({"select 1", "from t"});
  Run();
  // A comment opened on line 1 still colours line 2 in the next job.
  SetText({"select /* open", "still comment */ x"});
  Job job = Run();
  const std::vector<Text> texts = Texts(job.pages[0]);
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[3], (Text{230, 295, "still comment */", false, true}));
  // So is a change made through the list itself.
  print.Lines()->Put(0, "select 1");
  job = Run();
  EXPECT_EQ(Texts(job.pages[0])[3], (Text{230, 295, "still", false, false}));

  // With the highlighter's colours a token takes its attribute's colour; without, the font's.
  sql.KeyAttri->SetForeground(clNavy);
  print.Colors = true;
  job = Run();
  EXPECT_EQ(job.pages[0][1].textColor, ColorToRGB(clNavy));
  print.Colors = false;
  job = Run();
  EXPECT_EQ(job.pages[0][1].textColor, ColorToRGB(clBlack));
  // Tabs are expanded when the text is handed over.
  SetText({"a\tb"});
  print.SetHighlighter(nullptr);
  job = Run();
  EXPECT_EQ(Texts(job.pages[0])[0].text, "a       b");
  print.TabWidth = 0;
  SetText({"a\tb"});
  print.SetLines(print.Lines());  // handing over its own list keeps the text
  job = Run();
  EXPECT_EQ(Texts(job.pages[0])[0].text, "a b");
}

TEST_F(PrintJob, HeaderAndFooterOnEveryPage) {
  SetNowProvider([] { return EncodeDateTime(2024, 1, 2, 3, 4, 5, 0); });
  SetText(Numbered(100, "x"));
  print.Header()->Add("Page $PAGENUM$ of $PAGECOUNT$", nullptr, taCenter, 1);
  print.Footer()->Add("$DATE$", nullptr, taRightJustify, 1);
  print.Footer()->FrameTypes = TFrameTypes{ftBox, ftShaded};
  print.PageOffset = 10;
  print.Title = "q.sql";
  const Job job = Run();
  SetNowProvider(nullptr);
  EXPECT_EQ(printer.Title(), "q.sql");
  ASSERT_EQ(job.pages.size(), 2u);
  const std::vector<Text> texts = Texts(job.pages[1], "Arial");
  ASSERT_EQ(texts.size(), 2u);
  // Centred between the header indents; the page count stays the text's own.
  EXPECT_EQ(texts[0], (Text{1084, 111, "Page 12 of 2", false, false}));
  EXPECT_EQ(texts[1], (Text{2215 - 8 * 25, 3326, "1/2/2024", false, false}));
  int boxes = 0;
  for (const GdiRecord& r : job.pages[1]) boxes += r.op == "Rectangle";
  EXPECT_EQ(boxes, 1);
}

// The real path: installed fonts, a PDF file, read back as text and drawn as a picture.
// Wide characters print in two cells of the grid and every glyph stays inside its cells on the
// page: between glyphs set two blanks apart, the blank cells stay white in the rendered PDF.
// The highlighter makes a token of a character the statement's syntax does not know, and of an
// emoji selector or accent after it: printed, each token takes the characters of no cells after
// it, so an emoji, a keycap, an accented letter or an Indic conjunct is drawn whole in its cells.
TEST_F(PrintJob, TokensPrintWholeClusters) {
  print.SetHighlighter(&sql);
  SetText({"select x\u2764\uFE0Fy, 1\uFE0F\u20E3 + cafe\u0301 from t -- \u0915\u093F \U0001F1E9\U0001F1EA "
           "\U0001F468\u200D\U0001F469\u200D\U0001F467 \u0E01\u0E33",
           "select a+\u0915\u094D\u0937-\u0938\u094D\u0924\u0947 from t"});
  const Job job = Run();
  std::map<std::string, const GdiRecord*> calls;
  for (const GdiRecord& r : job.pages.at(0))
    if (r.op == "ExtTextOut") {
      calls[r.text] = &r;
      // The consonant after a virama neither: a conjunct is one cluster.
      for (const char* mark : {"\uFE0F", "\u0301", "\u20E3", "\u093F", "\U0001F1EA", "\u200D", "\u0E33", "\u094D",
                               "\u0937", "\u0924"})
        EXPECT_FALSE(r.text.rfind(mark, 0) == 0) << "drawn apart from its character: " << r.text;
    }
  struct Case {
    std::string text;
    int column;
    std::vector<int> dx;
  } cases[] = {
      {"\u2764\uFE0F", 8, {50, 0}},
      {"y", 10, {25}},
      {"1\uFE0F\u20E3", 13, {50, 0, 0}},
      {"cafe\u0301", 18, {25, 25, 25, 25, 0}},
      {"-- \u0915\u093F \U0001F1E9\U0001F1EA \U0001F468\u200D\U0001F469\u200D\U0001F467 \u0E01\u0E33", 30,
       {25, 25, 25, 50, 0, 25, 50, 0, 25, 50, 0, 0, 0, 0, 25, 50, 0}},
      // Conjuncts: one cluster of two cells each, drawn as one piece.
      {"\u0915\u094D\u0937", 9, {50, 0, 0}},
      {"\u0938\u094D\u0924\u0947", 12, {50, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(calls.count(c.text)) << c.text;
    const GdiRecord& r = *calls[c.text];
    EXPECT_EQ(r.points.at(0).x, 230 + 25 * c.column) << c.text;
    EXPECT_EQ(r.dx, c.dx) << c.text;
  }
}

namespace {

// The first page of a printed PDF as grey pixels at the printer's resolution.
struct GreyPage {
  int width = 0, height = 0;
  std::vector<unsigned char> px;
  bool Dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           px[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] < 160;
  }
};

GreyPage ReadFirstPage(const std::filesystem::path& file, int dpi) {
  const std::string pgm = file.string() + ".pgm";
  ShellOutput("pdftoppm -r " + std::to_string(dpi) + " -gray -singlefile -f 1 -l 1 '" + file.string() + "' '" +
              file.string() + "' && mv '" + file.string() + ".pgm' '" + pgm + "'");
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  GreyPage page;
  int maxval = 0;
  in >> magic >> page.width >> page.height >> maxval;
  in.get();
  page.px.resize(static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height));
  in.read(reinterpret_cast<char*>(page.px.data()), static_cast<std::streamsize>(page.px.size()));
  std::filesystem::remove(pgm);
  EXPECT_EQ(magic, "P5");
  return page;
}

}  // namespace

TEST_F(PrintJob, WideCharactersPrintInsideTheirCells) {
  SetFontSource(nullptr);
  // Emoji print in their two cells (from a colour face as their pictures, where one is installed).
  const std::string line =
      "\uFF37  \u65E5  \uD55C  \u30C6  e\u0301  \uFF21\uFF22\uFF23  W  \U0001F600  \U0001F1E9\U0001F1EA  "
      "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  SetText({line});
  print.Wrap = false;
  const auto [calls, dpi, offsetX, offsetY] = PrintRecorded();
  const GdiRecord* text = nullptr;
  for (const GdiRecord& r : calls)
    if (r.op == "ExtTextOut" && r.text == line) text = &r;
  ASSERT_NE(text, nullptr);
  ASSERT_TRUE(text->flags & ETO_CELLS);
  const int cw = text->dx.at(1);  // a blank: one cell
  EXPECT_EQ(text->dx.at(0), 2 * cw);
  EXPECT_EQ(text->dx.at(13), 0);  // the accent
  // The cells that must stay white, from the text's start: the two blanks after each glyph.
  const std::vector<std::pair<int, int>> glyphs{{0, 2},   {4, 6},   {8, 10},  {12, 14}, {16, 17},
                                                {19, 25}, {27, 28}, {30, 32}, {34, 36}, {38, 40}};
  const GreyPage page = ReadFirstPage(file, dpi);
  const int x0 = offsetX + text->points[0].x, y0 = offsetY + text->points[0].y;
  // Ink per cell over the line's height.
  std::vector<int> ink(42);
  for (int y = std::max(y0 - cw, 0); y < std::min(y0 + 3 * cw, page.height); ++y)
    for (int x = x0 - cw; x < x0 + 42 * cw && x < page.width; ++x)
      if (page.Dark(x, y)) {
        const int cell = x < x0 ? -1 : (x - x0) / cw;
        ASSERT_GE(cell, 0) << "ink left of the text at " << x;
        // The renderer's smoothing and the page's millimetre margins may darken a pixel or two
        // beyond a cell's edge; a glyph drawn over the next cell would reach far further.
        const int off = (x - x0) % cw;
        if (off >= 2 && off < cw - 2) ++ink[static_cast<std::size_t>(std::min(cell, 41))];
      }
  std::vector<bool> inked(42, false);
  for (const auto& [from, to] : glyphs) {
    int n = 0;
    for (int c = from; c < to; ++c) {
      n += ink[static_cast<std::size_t>(c)];
      inked[static_cast<std::size_t>(c)] = true;
    }
    EXPECT_GT(n, 0) << "cells " << from << "-" << to;
  }
  for (int c = 0; c < 42; ++c) {
    if (!inked[static_cast<std::size_t>(c)]) {
      EXPECT_EQ(ink[static_cast<std::size_t>(c)], 0) << "cell " << c;
    }
  }
}

// An accent on its letter prints whole over it in an italic comment as in upright text.
TEST_F(PrintJob, AccentsPrintOnTheirLettersInItalicToo) {
  SetFontSource(nullptr);
  SetText({"-- e\u0301 e", "select 'e\u0301 e'"});
  print.SetHighlighter(&sql);
  const auto [calls, dpi, offsetX, offsetY] = PrintRecorded();
  const GreyPage page = ReadFirstPage(file, dpi);
  // The comment (italic) and the string (upright): the cells of the accented letter and of the
  // plain one after it.
  struct Case {
    std::string token;
    bool italic;
    int accented, plain;
  } cases[] = {{"-- e\u0301 e", true, 3, 5}, {"'e\u0301 e'", false, 1, 3}};
  for (const Case& c : cases) {
    const GdiRecord* text = nullptr;
    for (const GdiRecord& r : calls)
      if (r.op == "ExtTextOut" && r.text == c.token) text = &r;
    ASSERT_NE(text, nullptr) << c.token;
    EXPECT_EQ(text->font.lfItalic != 0, c.italic) << c.token;
    const int cw = text->dx.at(0), x0 = offsetX + text->points[0].x, y0 = offsetY + text->points[0].y;
    // The plain letter's top; the ink above it in the accented letter's cell is the accent's.
    int top = y0 + 3 * cw;
    for (int y = y0 - cw; y < y0 + 3 * cw; ++y)
      for (int x = x0 + c.plain * cw; x < x0 + (c.plain + 1) * cw; ++x)
        if (page.Dark(x, y)) top = std::min(top, y);
    int accent = 0, from = x0 + (c.accented + 1) * cw;
    for (int y = y0 - cw; y < top; ++y)
      for (int x = x0 + c.accented * cw; x < x0 + (c.accented + 1) * cw; ++x)
        if (page.Dark(x, y)) {
          ++accent;
          from = std::min(from, x);
        }
    EXPECT_GT(accent, 20) << c.token;
    EXPECT_GT(from, x0 + c.accented * cw + 2) << c.token << ": the accent is cut at its cell's edge";
  }
}

// A syllable whose font stacks a consonant under another (Khmer's coeng, Myanmar's virama) is
// several clusters, each a token of the highlighter, but prints as one text output over their cells, and
// on the page looks as Qt draws the syllable: their dark pixels agree but for the renderers'
// smoothing, wherever in its cells the syllable stands.
TEST_F(PrintJob, StackedSyllablesPrintAsTheirFontShapesThem) {
  SetFontSource(nullptr);
  struct Case {
    std::string line, syllable;
    std::vector<int> cells;  // of the syllable's characters
  } cases[] = {
      {"select \u1781\u17D2\u1798\u17C2\u179A", "\u1781\u17D2\u1798\u17C2", {1, 0, 2, 0}},
      {"select \u1000\u1019\u1039\u1018\u102C", "\u1019\u1039\u1018\u102C", {1, 0, 1, 1}},
  };
  SetText({cases[0].line, "", "", cases[1].line});  // the pixels compared take a line above and below
  print.SetHighlighter(&sql);
  print.Wrap = false;
  const auto [calls, dpi, offsetX, offsetY] = PrintRecorded();
  const GreyPage page = ReadFirstPage(file, dpi);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.syllable);
    const GdiRecord* text = nullptr;
    for (const GdiRecord& r : calls)
      if (r.op == "ExtTextOut" && r.text == c.syllable) text = &r;
    ASSERT_NE(text, nullptr) << "not one text output";
    ASSERT_TRUE(text->flags & ETO_CELLS);
    const int cw = text->dx.at(0);
    std::vector<int> cells;
    int width = 0;
    for (int d : text->dx) {
      cells.push_back(d / cw);
      width += d;
    }
    EXPECT_EQ(cells, c.cells);
    HDC measure = printer.Handle();
    HFONT font = CreateFontIndirect(text->font), old = SelectObject(measure, font);
    TEXTMETRIC tm;
    GetTextMetrics(measure, &tm);
    SelectObject(measure, old);
    DeleteObject(font);
    const int margin = 2 * cw, pictureWidth = width + 2 * margin, height = 3 * tm.tmHeight;
    const TReferenceLine qt = ReferenceTextLine(text->font.lfFaceName, -text->font.lfHeight, c.syllable,
                                                POINT{margin, tm.tmHeight}, tm.tmAscent, false, pictureWidth, height);
    const int x0 = offsetX + text->points[0].x, y0 = offsetY + text->points[0].y - tm.tmHeight;
    auto qtDark = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < pictureWidth && y < height &&
             (qt.Pixels[static_cast<std::size_t>(y * pictureWidth + x)] & 0xFF) < 160;
    };
    int ink = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < pictureWidth; ++x) ink += qtDark(x, y);
    ASSERT_GT(ink, 100);
    // A dark pixel of one picture with none in the other a pixel about it.
    auto near = [](auto&& dark, int x, int y) {
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if (dark(x + dx, y + dy)) return true;
      return false;
    };
    int best = ink;
    for (int shift = 0; shift <= 2 * margin; ++shift) {
      auto printed = [&](int x, int y) { return x >= 0 && x < width && page.Dark(x0 + x, y0 + y); };
      auto drawn = [&](int x, int y) { return qtDark(x + shift, y); };
      int alone = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          alone += (printed(x, y) && !near(drawn, x, y)) + (drawn(x, y) && !near(printed, x, y));
      best = std::min(best, alone);
    }
    EXPECT_LT(best * 20, ink) << best << " of " << ink << " dark pixels stand alone";
  }
}

TEST_F(PrintJob, PdfReadsBackWithPagesAndHeaders) {
  SetFontSource(nullptr);
  std::vector<std::string> lines;
  for (int i = 1; i <= 100; ++i)
    lines.push_back("SELECT name, total FROM orders WHERE id = " + std::to_string(i) + " /* row */");
  SetText(lines);
  print.SetHighlighter(&sql);
  print.LineNumbers = true;
  print.Header()->Add("Page $PAGENUM$ of $PAGECOUNT$", nullptr, taCenter, 1);
  print.Footer()->Add("$TITLE$", nullptr, taLeftJustify, 1);
  print.Title = "orders.sql";
  print.Print();
  const std::string info = ShellOutput("pdfinfo '" + file.string() + "'");
  const std::size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << info;
  const std::string page1 = ShellOutput("pdftotext -layout -f 1 -l 1 '" + file.string() + "' -");
  const std::string page2 = ShellOutput("pdftotext -layout -f 2 -l 2 '" + file.string() + "' -");
  EXPECT_NE(page1.find("Page 1 of 2"), std::string::npos) << page1;
  EXPECT_NE(page1.find("1: SELECT name, total FROM orders WHERE id = 1 /* row */"), std::string::npos) << page1;
  EXPECT_NE(page1.find("orders.sql"), std::string::npos) << page1;
  EXPECT_NE(page2.find("Page 2 of 2"), std::string::npos) << page2;
  EXPECT_NE(page2.find("100: SELECT"), std::string::npos) << page2;
  EXPECT_EQ(page2.find("id = 1 /*"), std::string::npos) << page2;
  if (const char* keep = std::getenv("VT_KEEP_PRINT_PDF"))
    std::filesystem::copy_file(file, keep, std::filesystem::copy_options::overwrite_existing);
}
