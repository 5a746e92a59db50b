#include "editor/SxEditMiscProcs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/core/Utf8.h"
#include "platform/gdi/WinGdi.h"

TSxCharSet SxCharSet(std::string_view chars) {
  TSxCharSet set;
  for (unsigned char c : chars) set.set(c);
  return set;
}

TSxCharSet SxCharRange(unsigned char lo, unsigned char hi) {
  if (lo > hi) return {};
  // Word-wise: the word characters of a walk are built from ranges for each word move.
  return (~TSxCharSet() >> (255 - hi)) & (~TSxCharSet() << lo);
}

int SxCharCount(std::string_view s) { return static_cast<int>(Utf8Length(s)); }

std::size_t SxCharOffset(std::string_view s, int charIndex) {
  return charIndex <= 0 ? 0 : Utf8OffsetOf(s, static_cast<std::size_t>(charIndex));
}

char32_t SxCharAt(std::string_view line, std::size_t p, int& n) {
  std::size_t next = p;
  const char32_t c = Utf8Decode(line, next);
  n = static_cast<int>(next - p);
  return c;
}

namespace {

bool clusterCellsKept = true;

// The ends and cells of clusters met lately. A cluster's end is where the break rules first part
// two characters, which they decide from the cluster's characters and the one after it alone: the
// same well-formed bytes from the cluster's start to the end of the character after it (or to the
// text's end) have the same end and cells. A long line of a script of marks and stacks meets its
// few hundred clusters again and again, and every walk through it (painting, the caret's columns,
// an edit's index) asks each of them.
class TClusterCells {
public:
  // The cluster that starts at byte P (a cluster start): its end and cells.
  int CellsAt(std::string_view Line, std::size_t P, std::size_t& End) {
    const std::size_t rest = Line.size() - P;
    const std::uint64_t head = Head(Line.data() + P, rest);
    Set& set = sets_[SetOf(head)];
    for (const Entry& e : set.Ways)
      if (e.Bytes != 0 && (head & e.Mask) == e.Head && e.Bytes <= rest && (e.Followed || e.Bytes == rest) &&
          (e.Bytes <= 8 || std::memcmp(e.Text + 8, Line.data() + P + 8, e.Bytes - 8u) == 0)) {
        End = P + e.Cluster;
        return e.Cells;
      }
    End = GraphemeEnd(Line, P);
    const int cells = GraphemeCells(Line.substr(P, End - P));
    const bool followed = End < Line.size();
    const std::size_t bytes = End - P + (followed ? Utf8CharLen(Line, End) : 0);
    if (bytes <= sizeof(Entry::Text) && cells <= 127 && Utf8IsValid(Line.substr(P, bytes))) {
      Entry& e = set.Ways[set.Next];
      set.Next = (set.Next + 1) % kWays;
      e.Bytes = static_cast<std::uint8_t>(bytes);
      e.Cluster = static_cast<std::uint8_t>(End - P);
      e.Cells = static_cast<std::int8_t>(cells);
      e.Followed = followed;
      std::memcpy(e.Text, Line.data() + P, bytes);
      e.Head = Head(e.Text, bytes);
      e.Mask = 0;
      std::memset(&e.Mask, 0xFF, std::min<std::size_t>(bytes, 8));
    }
    return cells;
  }

private:
  static constexpr std::size_t kSets = 128, kWays = 16;
  struct Entry {
    std::uint64_t Head = 0, Mask = 0;  // Text's first eight bytes (fewer: the others 0), and which count
    std::uint8_t Bytes = 0;  // of Text, compared; none when 0
    std::uint8_t Cluster = 0;
    std::int8_t Cells = 0;
    bool Followed = false;  // Text ends with the character after the cluster, else at its text's end
    char Text[28];
  };
  struct Set {
    Entry Ways[kWays];
    std::size_t Next = 0;
  };
  // The first eight bytes of a text of Bytes bytes, those past its end 0.
  static std::uint64_t Head(const char* s, std::size_t Bytes) {
    std::uint64_t v = 0;
    std::memcpy(&v, s, std::min<std::size_t>(Bytes, 8));
    return v;
  }
  // From the first six bytes (a cluster's first characters, whatever follows).
  static std::size_t SetOf(std::uint64_t Head) {
    return static_cast<std::size_t>(((Head & 0xFFFFFFFFFFFFull) * 0x9E3779B97F4A7C15ull) >> 57) % kSets;
  }
  Set sets_[kSets];
};

}  // namespace

void SxKeepClusterCells(bool On) { clusterCellsKept = On; }

int SxClusterCellsAt(std::string_view line, std::size_t p, int& n, std::size_t* clusterEnd) {
  n = SxCharBytes(line, p);
  // A walk knows whether a cluster starts here unless it jumped past the end it carries.
  const bool starts = clusterEnd && *clusterEnd >= p ? *clusterEnd == p : GraphemeStartsAt(line, p);
  if (!starts) return 0;
  std::size_t end;
  int cells;
  if (clusterCellsKept) {
    thread_local std::unique_ptr<TClusterCells> kept;
    if (!kept) kept = std::make_unique<TClusterCells>();
    cells = kept->CellsAt(line, p, end);
  } else {
    end = GraphemeEnd(line, p);
    cells = GraphemeCells(line.substr(p, end - p));
  }
  if (clusterEnd) *clusterEnd = end;
  return cells;
}

std::size_t SxClusterBytes(std::string_view line, std::size_t p) {
  std::size_t q = p + static_cast<std::size_t>(SxCharBytes(line, p));
  while (q < line.size() && SxJoinsBefore(line, q)) q += static_cast<std::size_t>(SxCharBytes(line, q));
  return q - p;
}

int SxClusterChars(std::string_view line, std::size_t p) {
  int k = 1;
  for (std::size_t q = p + static_cast<std::size_t>(SxCharBytes(line, p)); q < line.size() && SxJoinsBefore(line, q);
       q += static_cast<std::size_t>(SxCharBytes(line, q)))
    ++k;
  return k;
}

int MinMax(int x, int lo, int hi) { return std::max(lo, std::min(x, hi)); }

void SwapInt(int& a, int& b) { std::swap(a, b); }

TBufferCoord MinPoint(const TBufferCoord& a, const TBufferCoord& b) {
  if (b.Line < a.Line || (b.Line == a.Line && b.Char < a.Char)) return b;
  return a;
}

void GradientFill(HDC dc, TColor startColor, TColor endColor, int steps, const RECT& rect, bool horizontal) {
  GradientBands(ColorToRGB(startColor), ColorToRGB(endColor), steps, rect.left, rect.top, rect.right, rect.bottom,
                horizontal, [dc](const TSxGradientBand& b) {
                  const RECT band{b.Left, b.Top, b.Right, b.Bottom};
                  const HBRUSH brush = CreateSolidBrush(b.Color);
                  FillRect(dc, &band, brush);
                  DeleteObject(brush);
                });
}

bool GetHasTabs(std::string_view line, int& charsBefore) {
  const std::size_t tab = line.find('\t');
  charsBefore = SxCharCount(line.substr(0, tab == std::string_view::npos ? line.size() : tab));
  return tab != std::string_view::npos;
}

namespace {

// Builds the expanded line in two passes: count the target length, then fill it.
template <class NextStop>
String ExpandTabs(std::string_view line, bool& hasTabs, char fill, NextStop nextStop) {
  const std::size_t first = line.find('\t');
  hasTabs = first != std::string_view::npos;
  if (!hasTabs) return String(line);
  auto walk = [&](auto&& emit) {
    int col = 0;
    std::size_t clusterEnd = 0;
    for (std::size_t i = 0; i < first;) {
      int n;
      col += SxCellsAt(line, i, col, 0, n, &clusterEnd);
      i += static_cast<std::size_t>(n);
    }
    for (std::size_t i = first; i < line.size();) {
      if (line[i] == '\t') {
        const int stop = nextStop(col);
        emit(stop - col, std::string_view());
        col = stop;
        ++i;
      } else {
        int n;
        col += SxCellsAt(line, i, col, 0, n, &clusterEnd);
        emit(0, line.substr(i, static_cast<std::size_t>(n)));
        i += static_cast<std::size_t>(n);
      }
    }
  };
  std::size_t size = first;
  walk([&](int cells, std::string_view ch) { size += cells + ch.size(); });
  String out;
  out.reserve(size);
  out.append(line.substr(0, first));
  walk([&](int cells, std::string_view ch) {
    if (cells)
      out.append(static_cast<std::size_t>(cells), fill);
    else
      out.append(ch);
  });
  return out;
}

}  // namespace

String ConvertTabs1Ex(std::string_view line, int, bool& hasTabs) {
  return ExpandTabs(line, hasTabs, ' ', [](int c) { return c + 1; });
}

String ConvertTabs2nEx(std::string_view line, int tabWidth, bool& hasTabs) {
  const int mask = ~(tabWidth - 1);
  return ExpandTabs(line, hasTabs, '\t', [=](int c) { return (c + tabWidth) & mask; });
}

String ConvertTabsGeneralEx(std::string_view line, int tabWidth, bool& hasTabs) {
  return ExpandTabs(line, hasTabs, '\t', [=](int c) { return c + tabWidth - c % tabWidth; });
}

String ConvertTabs1(std::string_view line, int tabWidth) {
  bool h;
  return ConvertTabs1Ex(line, tabWidth, h);
}
String ConvertTabs2n(std::string_view line, int tabWidth) {
  bool h;
  return ConvertTabs2nEx(line, tabWidth, h);
}
String ConvertTabsGeneral(std::string_view line, int tabWidth) {
  bool h;
  return ConvertTabsGeneralEx(line, tabWidth, h);
}

namespace {
bool IsPowerOfTwoUpTo64K(int w) { return w > 1 && w <= 65536 && (w & (w - 1)) == 0; }
}  // namespace

TConvertTabsProcEx GetBestConvertTabsProcEx(int tabWidth) {
  if (tabWidth <= 1) return &ConvertTabs1Ex;
  if (IsPowerOfTwoUpTo64K(tabWidth)) return &ConvertTabs2nEx;
  return &ConvertTabsGeneralEx;
}

TConvertTabsProc GetBestConvertTabsProc(int tabWidth) {
  if (tabWidth <= 1) return &ConvertTabs1;
  if (IsPowerOfTwoUpTo64K(tabWidth)) return &ConvertTabs2n;
  return &ConvertTabsGeneral;
}

int GetExpandedLength(std::string_view line, int tabWidth) { return ExpandedColumnAfter(line, 0, tabWidth); }

int ExpandedColumnAfter(std::string_view text, int column, int tabWidth) {
  // A width of 0 or 1 gives one cell per tab (no division by zero).
  int col = column;
  std::size_t clusterEnd = 0;
  for (std::size_t i = 0; i < text.size();) {
    int n;
    col += SxCellsAt(text, i, col, tabWidth, n, &clusterEnd);
    i += static_cast<std::size_t>(n);
  }
  return col;
}

int CharIndexToColumn(int index, int tabWidth, std::string_view line) {
  if (index < 2) return 1;
  int col = 0, k = 0;  // 0-based column and character index
  std::size_t i = 0, clusterEnd = 0;
  for (; k < index - 1 && i < line.size(); ++k) {
    int n;
    col += SxCellsAt(line, i, col, tabWidth, n, &clusterEnd);
    i += static_cast<std::size_t>(n);
  }
  return col + (index - 1 - k) + 1;
}

namespace {
bool InSet(std::string_view line, std::size_t i, int n, const TSxCharSet& chars) {
  return n == 1 && chars.test(static_cast<unsigned char>(line[i]));
}
}  // namespace

int StrScanForCharInSet(std::string_view line, int start, const TSxCharSet& chars) {
  if (start <= 0) return 0;
  int k = 1;
  for (std::size_t i = 0; i < line.size(); ++k) {
    const int n = SxCharBytes(line, i);
    if (k >= start && InSet(line, i, n, chars)) return k;
    i += n;
  }
  return 0;
}

int StrRScanForCharInSet(std::string_view line, int start, const TSxCharSet& chars) {
  if (start <= 0) return 0;
  int k = 1, hit = 0;
  std::size_t i = 0;
  for (; i < line.size() && k <= start; ++k) {
    const int n = SxCharBytes(line, i);
    if (InSet(line, i, n, chars)) hit = k;
    i += n;
  }
  return k <= start ? 0 : hit;  // start past the end
}

int StrScanForMultiByteChar(std::string_view line, int start) {
  if (start <= 0) return 0;
  int k = 1;
  for (std::size_t i = 0; i < line.size(); ++k) {
    const int n = SxCharBytes(line, i);
    if (k >= start && n > 1) return k;
    i += n;
  }
  return 0;
}

int StrRScanForMultiByteChar(std::string_view line, int start) {
  if (start <= 0) return 0;
  int k = 1, hit = 0;
  for (std::size_t i = 0; i < line.size() && k <= start; ++k) {
    const int n = SxCharBytes(line, i);
    if (n > 1) hit = k;
    i += n;
  }
  return hit;
}

const char* GetEOL(const char* p) {
  if (!p) return nullptr;
  while (*p && *p != '\n' && *p != '\r') ++p;
  return p;
}

int CharClassOfType3(unsigned flags) {
  if (flags == C3_SYMBOL) return 9;
  if (flags & C3_HALFWIDTH) {
    if (flags == C3_HALFWIDTH || flags == (C3_HALFWIDTH | C3_ALPHA)) return 1;
    if (flags & (C3_SYMBOL | C3_LEXICAL)) return 2;
    if (flags & C3_KATAKANA) return 3;
    return 0;
  }
  if (flags == C3_FULLWIDTH || flags == (C3_FULLWIDTH | C3_ALPHA)) return 4;
  if (flags & (C3_SYMBOL | C3_LEXICAL)) return 5;
  if (flags & C3_KATAKANA) return 6;
  if (flags & C3_HIRAGANA) return 7;
  if (flags & C3_IDEOGRAPH) return 8;
  return 0;
}

namespace {
unsigned CharType3Of(char32_t c) {
  auto in = [c](char32_t lo, char32_t hi) { return c >= lo && c <= hi; };
  if (c < 0x20 || IsUnicodeSpace(c) || (c >= 0x7F && c < 0xA0)) return 0;
  if (in(0x3041, 0x3096) || in(0x309D, 0x309F)) return C3_HIRAGANA | C3_ALPHA;
  // The prolonged sound mark and the iteration marks belong to the kana they follow.
  if (in(0x30A1, 0x30FA) || in(0x30FC, 0x30FF) || in(0x31F0, 0x31FF)) return C3_KATAKANA | C3_ALPHA;
  if (in(0xFF66, 0xFF9F)) return C3_HALFWIDTH | C3_KATAKANA | C3_ALPHA;
  if (c == 0x3005 || c == 0x3007 || in(0x3021, 0x3029) || in(0x3038, 0x303B) || in(0x3400, 0x4DBF) ||
      in(0x4E00, 0x9FFF) || in(0xF900, 0xFAFF) || in(0x20000, 0x3FFFD))
    return C3_IDEOGRAPH | C3_ALPHA;
  const bool word = IsUnicodeLetter(c) || IsUnicodeDigit(c) || c == '_';
  if (in(0xFF01, 0xFF60) || in(0xFFE0, 0xFFE6)) return C3_FULLWIDTH | (word ? C3_ALPHA : C3_SYMBOL);
  if (UnicodeCellWidth(c) == 2) return word ? C3_ALPHA : C3_SYMBOL | C3_FULLWIDTH;
  return C3_HALFWIDTH | (word ? C3_ALPHA : C3_SYMBOL);
}
}  // namespace

unsigned CharType3(char32_t c) {
  // The characters met last remembered: word moves ask each cluster's first character, and a
  // text uses few characters, whose classification costs a search of the character tables.
  struct Met {
    char32_t c = 0xFFFFFFFF;
    unsigned type = 0;
  };
  thread_local std::array<Met, 256> met;
  Met& slot = met[c & 0xFF];
  if (slot.c != c) slot = Met{c, CharType3Of(c)};
  return slot.type;
}
