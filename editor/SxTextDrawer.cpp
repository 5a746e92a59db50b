/*
 * Draws editor text on a fixed character grid, using fonts that are created and measured on demand
 * and shared between drawers. Calls pass from the drawer to its font stock, which finds the shared
 * entry for its base font in the process-wide manager and asks it for one handle and one set of
 * metrics per style. A stock holds two claims on an entry, a reference that keeps it listed and a
 * lock that keeps its handles alive, and gives the lock back first. Output needs an open
 * BeginDrawing, and each BeginDrawing needs its EndDrawing.
 */
#include "editor/SxTextDrawer.h"

#include <cstring>
#include <limits>

#include "platform/core/Utf8.h"

// The result lies between 0 and 15 and so indexes FontsData directly: bold with underline gives 1
// | 4 = 5.
TheStyleIndex StyleIndexOf(TFontStyles Style) {
  return (Style.Contains(fsBold) ? 1 : 0) | (Style.Contains(fsItalic) ? 2 : 0) | (Style.Contains(fsUnderline) ? 4 : 0) |
         (Style.Contains(fsStrikeOut) ? 8 : 0);
}

TFontStyles StylesOfIndex(TheStyleIndex Index) {
  TFontStyles s;
  if (Index & 1) s.Include(fsBold);
  if (Index & 2) s.Include(fsItalic);
  if (Index & 4) s.Include(fsUnderline);
  if (Index & 8) s.Include(fsStrikeOut);
  return s;
}

namespace {

TheFontsInfoManager* gManager = nullptr;

// The key: the logical font without italic, underline and strike-out, and with every byte
// after the face name's terminator cleared, so that equal fonts compare equal byte for byte.
LOGFONT FontKey(TFont* Font) {
  LOGFONT lf{};
  lf.lfWeight = 0;
  const LOGFONT src = Font->LogFont();
  lf.lfHeight = src.lfHeight;
  lf.lfWidth = src.lfWidth;
  lf.lfEscapement = src.lfEscapement;
  lf.lfOrientation = src.lfOrientation;
  // The weight stays in the key, so fonts of different weight get separate entries, while fonts
  // differing only in italic, underline or strike-out share one.
  lf.lfWeight = src.lfWeight;
  lf.lfCharSet = src.lfCharSet;
  lf.lfOutPrecision = src.lfOutPrecision;
  lf.lfClipPrecision = src.lfClipPrecision;
  lf.lfQuality = src.lfQuality;
  lf.lfPitchAndFamily = src.lfPitchAndFamily;
  // The rest of lf is zero, so the name stays terminated and what follows it cleared.
  std::memcpy(lf.lfFaceName, src.lfFaceName, strnlen(src.lfFaceName, sizeof lf.lfFaceName - 1));
  return lf;
}

}  // namespace

TheFontsInfoManager::~TheFontsInfoManager() {
  if (gManager == this) gManager = nullptr;
  for (auto& info : fList)
    for (auto& d : info->FontsData)
      if (d.Handle) DeleteObject(d.Handle);
}

TheFontsInfoManager& TheFontsInfoManager::Instance() {
  static TheFontsInfoManager manager;
  gManager = &manager;
  return manager;
}

// Adds a reference whether the entry is found or created, so each call must be matched by a
// ReleaseFontInfo.
TheSharedFontsInfo* TheFontsInfoManager::GetFontInfo(TFont* Font) {
  const LOGFONT key = FontKey(Font);
  for (auto& info : fList)
    if (std::memcmp(&info->BaseLF, &key, sizeof key) == 0) {
      ++info->RefCount;
      return info.get();
    }
  auto info = std::make_unique<TheSharedFontsInfo>();
  info->RefCount = 1;
  info->BaseFont = std::make_unique<TFont>();
  info->BaseFont->Assign(Font);
  info->BaseLF = key;
  info->IsTrueType = (key.lfPitchAndFamily & 4) != 0;
  // Every character is one cell (UTF-8 throughout), so no font is double-byte here.
  info->IsDBCSFont = false;
  // The list owns entries through pointers, so the raw pointers held by font stocks stay valid
  // when the vector grows or another entry is erased.
  fList.push_back(std::move(info));
  return fList.back().get();
}

// Giving back the last reference deletes the handles and destroys the entry, so the caller must
// not use Info afterwards. Null is ignored.
void TheFontsInfoManager::ReleaseFontInfo(TheSharedFontsInfo* Info) {
  if (!Info) return;
  if (Info->RefCount < 2) {
    for (std::size_t i = 0; i < fList.size(); ++i)
      if (fList[i].get() == Info) {
        for (auto& d : Info->FontsData)
          if (d.Handle) DeleteObject(d.Handle);
        fList.erase(fList.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    return;
  }
  --Info->RefCount;
}

// The last unlock deletes the handles but keeps the entry and its measured widths. Clearing each
// handle makes SetStyle create the font again when it is next needed.
void TheFontsInfoManager::UnlockFontsInfo(TheSharedFontsInfo* Info) {
  if (--Info->LockCount > 0) return;
  Info->LockCount = 0;
  for (auto& d : Info->FontsData) {
    if (d.Handle) DeleteObject(d.Handle);
    d.Handle = HFONT();
  }
}

// ---- TheFontStock -----------------------------------------------------------------------------

TheFontStock::TheFontStock(TFont* InitialFont) { SetBaseFont(InitialFont); }

TheFontStock::~TheFontStock() { ReleaseFontsInfo(); }

// The unlock comes first because ReleaseFontInfo may destroy the entry. fCurrentData points into
// that entry, so it is cleared too.
void TheFontStock::ReleaseFontsInfo() {
  if (!fFontsInfo) return;
  auto& m = TheFontsInfoManager::Instance();
  if (fUsingFontHandles) {
    m.UnlockFontsInfo(fFontsInfo);
    fUsingFontHandles = false;
  }
  m.ReleaseFontInfo(fFontsInfo);
  fFontsInfo = nullptr;
  fCurrentData = nullptr;
  fCurrentFont = HFONT();
}

HDC TheFontStock::InternalGetDC() {
  if (fDCRefCount++ == 0) fDC = CreateMeasureDC();
  return fDC;
}

void TheFontStock::InternalReleaseDC(HDC dc) {
  if (--fDCRefCount <= 0) {
    fDCRefCount = 0;
    DeleteDC(dc);
    fDC = HDC();
  }
}

// The weight comes from the style alone: a base font of weight 600 yields 400 without fsBold and
// 700 with it.
HFONT TheFontStock::InternalCreateFont(TFontStyles Style) {
  LOGFONT lf = fBaseLF;
  lf.lfWeight = Style.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = Style.Contains(fsItalic) ? 1 : 0;
  lf.lfUnderline = Style.Contains(fsUnderline) ? 1 : 0;
  lf.lfStrikeOut = Style.Contains(fsStrikeOut) ? 1 : 0;
  return CreateFontIndirect(lf);
}

// The advance is the full width of 'M' plus the overhang: A 1, B 7, C 0 and overhang 0 give 8.
// Without ABC widths the average character width stands in, with the overhang zeroed so that it is
// not added on top.
int TheFontStock::CalcFontAdvance(HDC dc, int* CharHeight, int* DBCharAdvance) {
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  ABC abc;
  const bool hasABC = GetCharABCWidths(dc, 'M', 'M', &abc) != 0;
  if (!hasABC) {
    abc.abcA = 0;
    abc.abcB = static_cast<UINT>(tm.tmAveCharWidth);
    abc.abcC = 0;
    tm.tmOverhang = 0;
  }
  const int advance = abc.abcA + static_cast<int>(abc.abcB) + abc.abcC + tm.tmOverhang;
  if (CharHeight) *CharHeight = tm.tmHeight < 0 ? -tm.tmHeight : tm.tmHeight;
  if (DBCharAdvance) *DBCharAdvance = std::numeric_limits<int>::max();
  return advance;
}

void TheFontStock::SetBaseFont(TFont* Value) {
  if (!Value) throw EheFontStockException("SetBaseFont: 'Value' must be specified.");
  auto& m = TheFontsInfoManager::Instance();
  // The new entry is taken before the old one is released. If both are the same, only the extra
  // reference goes back and the live handles survive; the current style is then left alone.
  TheSharedFontsInfo* info = m.GetFontInfo(Value);
  if (info == fFontsInfo) {
    m.ReleaseFontInfo(info);
    return;
  }
  ReleaseFontsInfo();
  fFontsInfo = info;
  fBaseLF = Value->LogFont();
  fStyleSet = false;
  SetStyle(Value->Style());
}

// The stock locks the entry once, on its first style. A handle already made, perhaps by another
// stock sharing the entry, is reused with its metrics; otherwise the font is created and measured
// here.
void TheFontStock::SetStyle(TFontStyles Value) {
  if (!fFontsInfo) return;
  if (!fUsingFontHandles) {
    TheFontsInfoManager::Instance().LockFontsInfo(fFontsInfo);
    fUsingFontHandles = true;
  }
  TheFontData* data = GetFontData(StyleIndexOf(Value));
  if (fStyleSet && data == fCurrentData && data->Handle) return;
  fCurrentData = data;
  fCurrentStyle = Value;
  fStyleSet = true;
  if (data->Handle) {
    fCurrentFont = data->Handle;
    return;
  }
  HFONT font = InternalCreateFont(Value);
  HDC dc = InternalGetDC();
  HFONT old = SelectObject(dc, font);
  int height = 0, db = 0;
  const int adv = CalcFontAdvance(dc, &height, fFontsInfo->IsDBCSFont ? &db : nullptr);
  // The old font goes back in before the DC is released, so the new handle is not left selected in
  // a deleted DC.
  SelectObject(dc, old);
  InternalReleaseDC(dc);
  data->Style = Value;
  data->Handle = font;
  data->CharAdv = adv;
  data->CharHeight = height;
  data->DBCharAdv = fFontsInfo->IsDBCSFont ? db : std::numeric_limits<int>::max();
  fCurrentFont = font;
}

// Gives up the lock but not the reference. The metrics stay readable through fCurrentData, and the
// next SetStyle locks again and fetches a handle.
void TheFontStock::ReleaseFontHandles() {
  if (fUsingFontHandles && fFontsInfo) {
    TheFontsInfoManager::Instance().UnlockFontsInfo(fFontsInfo);
    fUsingFontHandles = false;
    fStyleSet = false;
    fCurrentFont = HFONT();
  }
}

// ---- TheTextDrawer ----------------------------------------------------------------------------

TheTextDrawer::TheTextDrawer(TFontStyles CalcExtentBaseStyle, TFont* BaseFont)
    : fFontStock(std::make_unique<TheFontStock>(BaseFont)), fCalcExtentBaseStyle(CalcExtentBaseStyle) {
  // The stock already holds this font, so this call serves to measure the cell in the base style
  // and then select the font's own style.
  SetBaseFont(BaseFont);
}

TheTextDrawer::~TheTextDrawer() {
  while (fDrawingCount > 0) EndDrawing();
}

void TheTextDrawer::SetBaseFont(TFont* Value) {
  if (!Value) throw EheTextDrawerException("SetBaseFont: 'Value' must be specified.");
  ReleaseETODist();
  fFontStock->SetBaseFont(Value);
  // The cell is measured in fCalcExtentBaseStyle, not in the font's own style, so the grid stays
  // the same whichever style is drawn later.
  fFontStock->SetStyle(fCalcExtentBaseStyle);
  fBaseCharWidth = fFontStock->GetCharAdvance();
  fBaseCharHeight = fFontStock->GetCharHeight();
  SetStyle(Value->Style());
}

void TheTextDrawer::SetBaseStyle(TFontStyles Value) {
  if (fCalcExtentBaseStyle == Value) return;
  fCalcExtentBaseStyle = Value;
  ReleaseETODist();
  fFontStock->SetStyle(Value);
  fBaseCharWidth = fFontStock->GetCharAdvance();
  fBaseCharHeight = fFontStock->GetCharHeight();
}

void TheTextDrawer::SetStyle(TFontStyles Value) {
  fFontStock->SetStyle(Value);
  AfterStyleSet();
}

// The handle is remembered even without a DC, so that BeginDrawing can select it.
void TheTextDrawer::AfterStyleSet() {
  fCurrentFont = fFontStock->FontHandle();
  if (fDC) SelectObject(fDC, fCurrentFont);
}

// A nested call with the same DC only raises the count. The first one saves the DC's state, then
// applies the font, colors and spacing that were set while no DC was open.
void TheTextDrawer::BeginDrawing(HDC dc) {
  if (fDC != dc) {
    fDC = dc;
    fSaveDC = SaveDC(dc);
    SelectObject(dc, fCurrentFont);
    ::SetTextColor(dc, ColorToRGB(fColor));
    ::SetBkColor(dc, ColorToRGB(fBkColor));
    DoSetCharExtra(fCharExtra);
  }
  ++fDrawingCount;
}

// Only the outermost call restores the DC: after two BeginDrawing calls the count goes 2, 1, 0.
// Surplus calls do nothing.
void TheTextDrawer::EndDrawing() {
  if (fDrawingCount <= 0) return;
  if (--fDrawingCount == 0) {
    if (fSaveDC) RestoreDC(fDC, fSaveDC);
    fSaveDC = 0;
    fDC = HDC();
  }
}

void TheTextDrawer::SetForeColor(TColor Value) {
  if (fColor == Value) return;
  fColor = Value;
  if (fDC) ::SetTextColor(fDC, ColorToRGB(Value));
}

void TheTextDrawer::SetBackColor(TColor Value) {
  if (fBkColor == Value) return;
  fBkColor = Value;
  if (fDC) ::SetBkColor(fDC, ColorToRGB(Value));
}

void TheTextDrawer::SetCharExtra(int Value) {
  if (fCharExtra == Value) return;
  fCharExtra = Value;
  DoSetCharExtra(Value);
}

void TheTextDrawer::DoSetCharExtra(int Value) {
  if (fDC) SetTextCharacterExtra(fDC, Value);
}

// Passes no advances, so spacing follows the font and the DC's character extra rather than the
// grid.
void TheTextDrawer::TextOut(int X, int Y, std::string_view Text) { ::TextOut(fDC, X, Y, Text); }

void TheTextDrawer::ExtTextOut(int X, int Y, UINT Options, const RECT* ARect, std::string_view Text) {
  // Advances are per character, so the length counts characters, not UTF-8 bytes.
  const int length = static_cast<int>(Utf8Length(Text));
  if (static_cast<int>(fETODist.size()) < length) {
    // Rounds up to the next block of 64, so the buffer rarely grows: 10 characters give 64
    // entries, and 64 give 128.
    const std::size_t size = static_cast<std::size_t>((length / 64) * 64 + 64);
    fETODist.assign(size, GetCharWidth());
  }
  ::ExtTextOut(fDC, X, Y, Options, ARect, Text, fETODist.data());
}

void TheTextDrawer::ExtTextOutCells(int X, int Y, UINT Options, const RECT* ARect, std::string_view Text,
                                    const std::vector<int>& Cells) {
  fCellDist.resize(Cells.size());
  // With a cell width of 8, a wide character of 2 cells advances 16, and one of 0 cells advances
  // nothing.
  for (std::size_t i = 0; i < Cells.size(); ++i) fCellDist[i] = Cells[i] * GetCharWidth();
  ::ExtTextOut(fDC, X, Y, Options | ETO_CELLS, ARect, Text, fCellDist.data());
}
