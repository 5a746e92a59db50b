// Printing to PDF, the named bitmaps, the check-box bitmap and image lists.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include "platform/gdi/FontMetrics.h"
#include "platform/gdi/GdiResources.h"
#include "platform/gdi/GuiApplication.h"
#include "platform/gdi/ImageList.h"
#include "platform/gdi/Printers.h"
#include "platform/gdi/WinGdi.h"
#include "platform/gdi/TextPicture.h"
#include "support/Shell.h"

namespace {

// The installed fonts and the PDF writer need the GUI application object.
class GuiEnvironment : public ::testing::Environment {
public:
  void SetUp() override { EnsureGuiApplication(); }
};
const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

TEST(GdiPrinter, TwoPageDocumentToPdf) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "vt_gdi_print_test.pdf";
  std::filesystem::remove(file);
  TPrinter printer;
  ASSERT_EQ(printer.PrinterCount(), 0);  // no printer installed here: the no-printer geometry
  EXPECT_EQ(printer.PageWidth(), 2358);
  EXPECT_EQ(printer.PageHeight(), 3407);
  EXPECT_EQ(GetDeviceCaps(printer.Handle(), PHYSICALWIDTH), 2481);
  EXPECT_EQ(GetDeviceCaps(printer.Handle(), PHYSICALOFFSETX), 65);
  EXPECT_EQ(GetDeviceCaps(printer.Handle(), LOGPIXELSY), 300);

  printer.SetTitle("Plan");
  printer.SetOutputFileName(file.string());
  printer.BeginDoc();
  EXPECT_THROW(printer.BeginDoc(), EPrinter);
  HDC dc = printer.Handle();
  HFONT font = CreateFont(-50, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  HFONT old = SelectObject(dc, font);
  TextOut(dc, 100, 100, "First page text");
  RECT box{100, 300, 1000, 400};
  FillRect(dc, &box, GetStockBrush(GRAY_BRUSH));
  printer.NewPage();
  TextOut(dc, 100, 100, "Second page text");
  EXPECT_EQ(printer.PageNumber(), 2);
  printer.EndDoc();
  printer.EndDoc();  // harmless
  SelectObject(dc, old);
  DeleteObject(font);

  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string info = ShellOutput("pdfinfo '" + file.string() + "'");
  const std::size_t pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  EXPECT_EQ(std::stoi(info.substr(pages + 6)), 2) << info;
  const std::string text = ShellOutput("pdftotext '" + file.string() + "' -");
  EXPECT_NE(text.find("First page text"), std::string::npos) << text;
  EXPECT_NE(text.find("Second page text"), std::string::npos) << text;

  // An aborted job leaves no file, and EndDoc afterwards does nothing.
  std::filesystem::remove(file);
  printer.BeginDoc();
  printer.Abort();
  printer.EndDoc();
  EXPECT_TRUE(printer.Aborted());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Without a printer and a chosen file every job lands in a file of its own: the documents folder
// is made when missing, the home folder takes the job when it cannot be, and a taken name gets
// a number. The printer's setup (file, orientation) holds for the jobs after it.
TEST(GdiPrinter, EachJobLandsInAFileOfItsOwn) {
  namespace fs = std::filesystem;
  const fs::path home = fs::temp_directory_path() / ("vt_gdi_print_home_" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "config");
  const char* oldHome = std::getenv("HOME");
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedHome = oldHome ? oldHome : "", savedConfig = oldConfig ? oldConfig : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  TPrinter printer;
  ASSERT_EQ(printer.PrinterCount(), 0);
  auto job = [&](const String& title) {
    printer.SetTitle(title);
    printer.BeginDoc();
    TextOut(printer.Handle(), 100, 100, "text");
    printer.EndDoc();
    return printer.LastOutputFile();
  };
  const fs::path documents = home / "Documents";
  EXPECT_EQ(job("Plan"), (documents / "Plan.pdf").string());
  EXPECT_EQ(job("Plan"), (documents / "Plan (2).pdf").string());
  EXPECT_EQ(job("A/B"), (documents / "A_B.pdf").string());
  EXPECT_TRUE(fs::exists(documents / "Plan (2).pdf"));
  // A documents folder that cannot be made: the home folder.
  fs::remove_all(documents);
  { std::ofstream(documents.string()) << "a file where the folder would be"; }
  EXPECT_EQ(job("Plan"), (home / "Plan.pdf").string());

  // The setup's file and orientation apply to the next jobs.
  TPrinterSetup setup = printer.Setup();
  EXPECT_EQ(setup.Orientation, poPortrait);
  setup.OutputFileName = (home / "chosen.pdf").string();
  setup.Orientation = poLandscape;
  printer.SetSetup(setup);
  EXPECT_GT(printer.PageWidth(), printer.PageHeight());
  EXPECT_EQ(job("Plan"), setup.OutputFileName);
  const std::string info = ShellOutput("pdfinfo '" + setup.OutputFileName + "'");
  EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;  // A4 landscape
  // The chosen file was picked for one job: the jobs after it never write over it, nor over
  // each other; a file picked again (it exists) is written over by the next job.
  EXPECT_EQ(job("SQL"), (home / "chosen (2).pdf").string());
  EXPECT_EQ(job("Chart"), (home / "chosen (3).pdf").string());
  const auto size = fs::file_size(setup.OutputFileName);
  printer.SetSetup(setup);
  printer.SetTitle("Again");
  printer.BeginDoc();
  printer.EndDoc();
  EXPECT_EQ(printer.LastOutputFile(), setup.OutputFileName);
  EXPECT_NE(fs::file_size(setup.OutputFileName), size);
  EXPECT_EQ(job("SQL"), (home / "chosen (4).pdf").string());
  printer.SetSetup(TPrinterSetup{});
  EXPECT_EQ(printer.PageWidth(), 2358);

  ::setenv("HOME", savedHome.c_str(), 1);
  if (oldConfig)
    ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  fs::remove_all(home);
}

// A printout never goes through a symbolic link: a dangling link under the next free name is
// passed over, and a picked file that is a link is refused; the links' targets stay unmade.
TEST(GdiPrinter, APrintoutIsNeverWrittenThroughALink) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vt_gdi_print_links_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::create_symlink(dir / "target (2).pdf", dir / "chosen (2).pdf");
  fs::create_symlink(dir / "target.pdf", dir / "link.pdf");
  TPrinter printer;
  printer.SetTitle("Plan");
  auto job = [&] {
    printer.BeginDoc();
    TextOut(printer.Handle(), 100, 100, "text");
    printer.EndDoc();
    return printer.LastOutputFile();
  };
  printer.SetOutputFileName((dir / "chosen.pdf").string());
  EXPECT_EQ(job(), (dir / "chosen.pdf").string());
  EXPECT_EQ(job(), (dir / "chosen (3).pdf").string());
  EXPECT_TRUE(fs::is_symlink(dir / "chosen (2).pdf"));
  EXPECT_FALSE(fs::exists(dir / "target (2).pdf"));
  printer.SetOutputFileName((dir / "link.pdf").string());
  try {
    job();
    ADD_FAILURE() << "a printout went through a link";
  } catch (EPrinter& e) {
    EXPECT_NE(e.Message().find("link.pdf\": it is a symbolic link"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(printer.Printing());
  EXPECT_FALSE(fs::exists(dir / "target.pdf"));
  fs::remove_all(dir);
}

// A document that cannot be written whole is an error naming the file, not a saved print: no
// space left (the write fails at the end), a folder that is not there (the file cannot be made).
TEST(GdiPrinter, AFileThatCannotBeWrittenIsAnError) {
  namespace fs = std::filesystem;
  struct Case {
    std::string file;
    int error;
  };
  const Case cases[] = {
      {"/dev/full", ENOSPC},
      {(fs::temp_directory_path() / "vt-no-such-folder" / "out.pdf").string(), ENOENT},
  };
  for (const Case& c : cases) {
    TPrinter printer;
    printer.SetTitle("Plan");
    printer.SetOutputFileName(c.file);
    std::string message;
    try {
      printer.BeginDoc();
      TextOut(printer.Handle(), 100, 100, "text");
      printer.EndDoc();
    } catch (EPrinter& e) {
      message = e.Message();
    }
    EXPECT_NE(message.find("\"" + c.file + "\""), std::string::npos) << message;
    // The system's own words for the error: in the user's language (read after the printer ran,
    // since the application's start takes the user's locale) or, from Qt's files, in English.
    const locale_t english = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string own = std::strerror(c.error), plain = ::strerror_l(c.error, english);
    ::freelocale(english);
    EXPECT_TRUE(message.find(own) != std::string::npos || message.find(plain) != std::string::npos) << message;
    EXPECT_FALSE(printer.Printing()) << c.file;
    EXPECT_EQ(printer.LastOutputFile(), "") << c.file;
  }
  EXPECT_TRUE(fs::exists("/dev/full"));  // a device is never removed as a partial file
}

TEST(GdiResources, NamedBitmapsAndCheckBoxes) {
  for (const std::string& name : NamedBitmapNames()) {
    HBITMAP b = LoadNamedBitmap(name);
    EXPECT_TRUE(b) << name;
    DeleteObject(b);
  }
  struct Case {
    const char* name;
    SIZE size;
  };
  for (const Case& c : {Case{"KCEXPANDBUTTON_PLUS", {11, 11}}, Case{"kc_arrowbitmap", {8, 9}},
                        Case{"SxEditInternalImages", {160, 16}}}) {
    HBITMAP b = LoadBitmap(HINSTANCE(), c.name);
    EXPECT_EQ(GetBitmapSize(b), c.size) << c.name;
    DeleteObject(b);
  }
  EXPECT_FALSE(LoadNamedBitmap("NO_SUCH_BITMAP"));

  // The check-box bitmap: 4 x 3 cells of 13; a checked cell differs from an unchecked one.
  HBITMAP boxes = LoadBitmap(HINSTANCE(), OBM_CHECKBOXES);
  ASSERT_EQ(GetBitmapSize(boxes), (SIZE{52, 39}));
  const Surface& s = *BitmapSurface(boxes);
  int differing = 0;
  for (int y = 0; y < 13; ++y)
    for (int x = 0; x < 13; ++x) differing += s.At(x, y) != s.At(13 + x, y);
  EXPECT_GT(differing, 10);
  DeleteObject(boxes);
}

TEST(GdiImageList, MaskedDrawingNormalAndDisabled) {
  // Two 2 x 1 images: [red, olive] and [olive, black]; olive is the mask colour.
  const COLORREF red = RGB(255, 0, 0), olive = RGB(128, 128, 0), white = RGB(255, 255, 255);
  HBITMAP strip = CreateBitmap(4, 1, 1, 32, nullptr);
  Surface& px = *BitmapSurface(strip);
  px.Set(0, 0, PixelFromColor(red));
  px.Set(1, 0, PixelFromColor(olive));
  px.Set(2, 0, PixelFromColor(olive));
  px.Set(3, 0, PixelFromColor(RGB(0, 0, 0)));
  HIMAGELIST list = ImageList_Create(2, 1, ILC_MASK | ILC_COLOR32, 2, 2);
  EXPECT_EQ(ImageList_AddMasked(list, strip, olive), 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 2);

  auto surface = std::make_shared<Surface>(4, 2);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL);
  EXPECT_EQ(ColorFromPixel(surface->At(0, 0)), red);
  EXPECT_EQ(ColorFromPixel(surface->At(1, 0)), white);  // transparent
  // Disabled: the shape in button highlight at (+1, +1), then in button shadow.
  ImageList_DrawDisabled(list, 1, dc, 2, 0);
  EXPECT_EQ(ColorFromPixel(surface->At(2, 0)), white);
  EXPECT_EQ(ColorFromPixel(surface->At(3, 0)), GetSysColor(COLOR_BTNSHADOW));
  ImageList_Remove(list, 0);
  EXPECT_EQ(ImageList_GetImageCount(list), 1);
  EXPECT_FALSE(ImageList_Draw(list, 1, dc, 0, 0, ILD_NORMAL));
  DeleteDC(dc);
  ImageList_Destroy(list);
  DeleteObject(strip);
}

TEST(GdiInstalledFonts, SubstitutedFacesMeasureWhatTheyDraw) {
  EXPECT_EQ(SubstituteFaceName("Courier New"), "Liberation Mono");
  EXPECT_EQ(SubstituteFaceName("tahoma"), "Liberation Sans");
  EXPECT_EQ(SubstituteFaceName(""), "DejaVu Sans");

  auto surface = std::make_shared<Surface>(200, 40);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");
  HFONT old = SelectObject(dc, font);
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0);  // fixed pitch
  EXPECT_GE(tm.tmHeight, 16);
  SIZE size;
  GetTextExtentPoint32(dc, "MiW", &size);
  EXPECT_EQ(size.cx, 3 * GetCharAdvances(dc, "M")[0]);
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 10, 5, "MiW");
  // Ink only inside the measured cell.
  int inside = 0, outside = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      if ((surface->At(x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
      const bool in = x >= 10 && x < 10 + size.cx && y >= 5 && y < 5 + size.cy;
      (in ? inside : outside)++;
    }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
}

// A character neither the face nor the fallback face has comes from another installed font
// that has it, not as the face's missing-glyph box: "⌒" is in DejaVu Sans Mono only, of the
// fonts the project installs; a private-use character no font has stays a box.
TEST(GdiInstalledFonts, CharactersTheFacesLackComeFromAnInstalledFontThatHasThem) {
  HFONT font = CreateFont(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");
  const auto arc = TextPicture(font, "\u2312"), box = TextPicture(font, "\ue000");
  EXPECT_NE(arc, box);
  EXPECT_TRUE(std::any_of(arc.begin(), arc.end(), [](Pixel p) { return p != 0xFFFFFF; }));
  DeleteObject(font);
}

// On a grid of cells every glyph stays inside its cells, whatever its own width or the font
// it comes from: ideographs, Hangul, kana and full-width letters in two cells, an accent on its
// letter in one, a glyph wider than its cell cut at its edges.
TEST(GdiInstalledFonts, CellsHoldEveryGlyph) {
  HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");
  struct Case {
    const char* text;
    std::vector<int> cells;
  };
  std::map<std::string, int> cellInk;  // the first cell's
  const Case cases[] = {
      {"e", {1}}, {"\u65E5\u672C\u8A9E", {2, 2, 2}}, {"\uD55C\uAE00", {2, 2}},   {"\u306B\u30C6", {2, 2}},
      {"\uFF21\uFF22\uFF23", {2, 2, 2}}, {"e\u0301x", {1, 0, 1}},      {"\U0001F600x", {2, 1}},
      {"\uFF37W", {1, 1}},                {"\u05E9\u05DC\u05D5\u05DD", {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    auto surface = std::make_shared<Surface>(200, 40);
    HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
    HFONT old = SelectObject(dc, font);
    const int w = GetCharAdvances(dc, "M")[0];
    std::vector<int> adv, edges{10};
    for (int n : c.cells) {
      adv.push_back(n * w);
      if (n > 0) edges.push_back(edges.back() + n * w);
    }
    SetBkMode(dc, TRANSPARENT);
    ExtTextOut(dc, 10, 5, ETO_CELLS, nullptr, c.text, adv.data());
    // Each cell's ink, and ink outside every cell.
    std::vector<int> ink(edges.size() + 1);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 200; ++x) {
        if ((surface->At(x, y) & 0xFFFFFF) == 0xFFFFFF) continue;
        std::size_t k = 0;
        while (k < edges.size() && x >= edges[k]) ++k;
        ++ink[k];
      }
    EXPECT_EQ(ink.front() + ink.back(), 0) << c.text;
    cellInk[c.text] = ink[1];
    for (std::size_t k = 1; k + 1 < ink.size(); ++k) EXPECT_GT(ink[k], 0) << c.text << " cell " << k;
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  // The accent shows on its letter (from another face than the letter's).
  EXPECT_GT(cellInk["e\u0301x"], cellInk["e"] + 3);
  DeleteObject(font);
}

// An accent from another face than its letter's shows whole on the letter in every style:
// upright, italic (leaning as the letter leans), bold and both.
TEST(GdiInstalledFonts, AnAccentShowsOnItsLetterInEveryStyle) {
  for (const auto& [weight, italic] : {std::pair{FW_NORMAL, 0}, {FW_NORMAL, 1}, {FW_BOLD, 0}, {FW_BOLD, 1}}) {
    const std::string style = "weight " + std::to_string(weight) + " italic " + std::to_string(italic);
    HFONT font = CreateFont(-13, 0, 0, 0, weight, static_cast<BYTE>(italic), 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");
    auto surface = std::make_shared<Surface>(60, 40);
    HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
    HFONT old = SelectObject(dc, font);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    const int w = GetCharAdvances(dc, "M")[0];
    const int adv[] = {w, 0, w};
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE);
    ExtTextOut(dc, 10, 30, ETO_CELLS, nullptr, "e\u0301e", adv);
    // The ink above the letters' top (the plain letter's, in the second cell) is the accent's.
    auto inked = [&](int x, int y) { return (surface->At(x, y) & 0xFFFFFF) != 0xFFFFFF; };
    int top = 40, outside = 0;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x)
        if (inked(x, y)) {
          if (x < 10 || x >= 10 + 2 * w) ++outside;
          if (x >= 10 + w) top = std::min(top, y);
        }
    int accentFrom = 60, accentTo = -1, letterFrom = 60, letterTo = -1;
    for (int y = 0; y < 40; ++y)
      for (int x = 10; x < 10 + w; ++x)
        if (inked(x, y)) {
          int& from = y < top ? accentFrom : letterFrom;
          int& to = y < top ? accentTo : letterTo;
          from = std::min(from, x);
          to = std::max(to, x);
        }
    EXPECT_EQ(outside, 0) << style;
    ASSERT_GE(accentTo, accentFrom + 1) << style << ": no accent";
    // Whole (not cut at the cell's left edge) and over the letter, to its right in italic.
    EXPECT_GT(accentFrom, 10) << style;
    const int lean = (accentFrom + accentTo) - (letterFrom + letterTo);  // twice the offset
    EXPECT_GE(lean, italic ? 0 : -3) << style;
    EXPECT_LE(lean, italic ? 7 : 3) << style;
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
  }
}

// A DC keeps what draws its text between calls: the text still goes to the pixels the DC has
// now (another bitmap, a resized surface) and each call's clip is its own.
TEST(GdiInstalledFonts, TextFollowsTheTargetAndItsClip) {
  HFONT font = CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");
  auto inked = [](const Surface& s, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < s.Height(); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, s.Width()); ++x) n += (s.At(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  };
  HDC mem = CreateCompatibleDC(HDC());
  HBITMAP a = CreateBitmap(60, 30, 1, 32, nullptr), b = CreateBitmap(90, 30, 1, 32, nullptr);
  HFONT oldFont = SelectObject(mem, font);
  SetBkMode(mem, TRANSPARENT);
  HBITMAP oldBitmap = SelectObject(mem, a);
  TextOut(mem, 2, 2, "WW");
  SelectObject(mem, b);
  TextOut(mem, 40, 2, "WW");
  EXPECT_GT(inked(*BitmapSurface(b), 40, 90), 20);
  EXPECT_EQ(inked(*BitmapSurface(b), 0, 40), 0);
  SelectObject(mem, oldBitmap);
  SelectObject(mem, oldFont);
  DeleteDC(mem);
  DeleteObject(a);
  DeleteObject(b);

  auto surface = std::make_shared<Surface>(100, 30);
  HDC dc = CreateSurfaceDC(surface, POINT{}, HRGN());
  oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const RECT left{0, 0, 20, 30};
  ExtTextOut(dc, 2, 2, ETO_CLIPPED, &left, "WWWWWW", nullptr);
  EXPECT_GT(inked(*surface, 0, 20), 10);
  EXPECT_EQ(inked(*surface, 20, 100), 0);
  TextOut(dc, 40, 2, "WW");  // not held to the last call's clip
  EXPECT_GT(inked(*surface, 40, 100), 20);
  surface->Resize(300, 30);  // new pixel memory
  surface->Fill(0xFFFFFFFFu);
  TextOut(dc, 40, 2, "WW");
  EXPECT_GT(inked(*surface, 40, 100), 20);
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  DeleteObject(font);
}
