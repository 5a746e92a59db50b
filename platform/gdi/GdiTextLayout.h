#pragma once
// Private to platform/gdi: DrawText's lines and the layout of its rows, which GdiText.cpp draws and
// the cutter (TextCut.h) cuts to their box.

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Graphemes.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/TextCut.h"
#include "platform/gdi/TextShaperInternal.h"

namespace gdi {

// Advances as the text output measures and draws them (GdiText.cpp).
bool Shaped(const FontMetrics& m, const std::u32string& text, bool rtl);
void AddCharExtra(DcObj& dc, std::vector<int>& a, bool shaped);
std::vector<int> ExtraAdvances(DcObj& dc, const FontMetrics& m, const std::u32string& text, bool rtl);
std::vector<int> Advances(DcObj& dc, const FontMetrics& m, const std::u32string& text, bool rtl = false);
int Sum(const std::vector<int>& v);

struct Line {
  std::u32string text;
  int underline = -1;  // index of the prefixed character
  // Of a line cut to the middle its box shows: the whole line's width, which places it, and how
  // far from the whole line's start the text kept starts (-1, 0: the text is all of the line).
  int width = -1, left = 0;
  int measured = -1;  // its width as drawn where wrapping measured it, -1: not measured
};

struct TextRow {
  std::size_t start, shown;
  int width = -1;  // as drawn, where the wrapping measured it (-1: not measured)
};

// Lines longer than this are cut to what their box shows before they are shaped.
inline constexpr std::size_t kLongLine = 256;
inline constexpr std::size_t kAllRows = std::numeric_limits<std::size_t>::max();

inline int Width(const std::vector<int>& adv, std::size_t from, std::size_t to) {
  long long s = 0;
  for (std::size_t i = from; i < to; ++i) s += adv[i];
  return static_cast<int>(s);
}

// How much of `head` an end ellipsis keeps: the syllables its advances fit into `room`, fewer
// while what is drawn does not fit (`fits(end)`, with the head kept up to `end`: drawn alone, a
// joining letter takes another form than inside its word).
template <class Fits>
std::size_t EllipsisEnd(const std::u32string& head, const std::vector<int>& adv, long long room, Fits&& fits) {
  // The edges of the syllables that fit by their advances, found only as far as they reach.
  std::vector<std::size_t> edges;
  edges.reserve(std::min<std::size_t>(head.size() + 1, 64));  // a cell's syllables, grown only for longer rows
  edges.push_back(0);
  for (long long x = 0; edges.back() < head.size();) {
    const std::size_t next = SyllableEnd(head, edges.back());
    x += Width(adv, edges.back(), next);
    if (x > room) break;
    edges.push_back(next);
  }
  std::size_t e = edges.size() - 1;
  while (e > 0 && !fits(edges[e])) --e;
  return edges[e];
}

class TextLayout {
public:
  TextLayout(DcObj& dc, const FontMetrics& m, UINT fmt, int tabLength) : fDc(dc), fM(m), fFmt(fmt) {
    fTabStep = (tabLength > 0 ? tabLength : 8) * m.tm.tmAveCharWidth;
  }
  std::vector<int> Adv(const std::u32string& t) const {
    std::vector<int> a = Advances(fDc, fM, t, Rtl());
    if (fFmt & DT_EXPANDTABS) {
      int x = 0;
      for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\t') a[i] = fTabStep > 0 ? (x / fTabStep + 1) * fTabStep - x : 0;
        x += a[i];
      }
    }
    return a;
  }
  int W(const std::u32string& t) const { return Sum(Adv(t)); }
  bool Rtl() const { return (fFmt & DT_RTLREADING) != 0; }
  DcObj& Dc() const { return fDc; }
  const FontMetrics& Metrics() const { return fM; }

  // Breaks one paragraph at spaces to fit `width`; a longer word is cut only for edit controls.
  // At most `maxRows` rows. A row that is all of the paragraph takes its text, not a copy.
  void Wrap(Line& para, int width, std::vector<Line>& out, std::size_t maxRows = kAllRows) const {
    std::u32string& t = para.text;
    for (const TextRow& row : Rows(t, width, maxRows)) {
      Line l;
      if (row.start == 0 && row.shown == t.size())
        l.text = std::move(t);
      else
        l.text = t.substr(row.start, row.shown);
      if (para.underline >= static_cast<int>(row.start) && para.underline < static_cast<int>(row.start + row.shown))
        l.underline = para.underline - static_cast<int>(row.start);
      l.measured = row.width;
      out.push_back(std::move(l));
    }
  }

  // The advances Adv gives a paragraph for the text from a row's start (tabs and justification
  // depend on it), found as far as the rows walked reach: asked for its first rows only, a long
  // paragraph is shaped only as far as they reach when a start of it laid out alone keeps its
  // advances (CutStart: read right to left, or with words whose order the bidirectional algorithm
  // decides), or when it is read left to right.
  class ParagraphAdvances {
  public:
    ParagraphAdvances(const TextLayout& layout, const std::u32string& t, std::size_t maxRows)
        : l_(layout), t_(t),
          partial_(maxRows != kAllRows && t.size() > kLongLine && !layout.Rtl() && Shaped(layout.fM, t, false)) {
      if (maxRows != kAllRows && t.size() > kLongLine && !layout.fM.BoxGlyphs() &&
          (layout.Rtl() || std::any_of(t.begin(), t.end(), OrderingChar)))
        cuts_.emplace(static_cast<const QtMetrics&>(layout.fM).Layout(), t, layout.Rtl());
    }
    int operator[](std::size_t i) {
      std::size_t last = 0, end = 0;
      if (i >= base_.size() && cuts_ && cuts_->Usable() &&
          (end = box_cuts::CutStart(static_cast<const QtMetrics&>(l_.fM), *cuts_, t_, l_.Rtl(),
                           std::max({i + 1, 2 * base_.size(), kLongLine}), last)) != 0) {
        base_ = ExtraAdvances(l_.fDc, l_.fM, t_.substr(0, end), l_.Rtl());
        base_.resize(last);
      }
      if (i >= base_.size()) {
        if (partial_) {
          const QtMetrics& m = static_cast<const QtMetrics&>(l_.fM);
          const std::size_t need = std::max({i + 1, 2 * base_.size(), kLongLine});
          // The cuts of a start that holds two edges at or past `need` (the part after the first
          // one is shaped too), twice as long while it does not: not the whole of a long text.
          auto reaches = [&] {
            return oneWayCuts_.back() == t_.size() ||  // all of them
                   oneWayCuts_.end() - std::lower_bound(oneWayCuts_.begin() + 1, oneWayCuts_.end(), need) >= 2;
          };
          while (oneWayCuts_.empty() || !reaches()) {
            oneWayCutsTo_ = std::max(2 * oneWayCutsTo_, 2 * need);
            oneWayCuts_ = box_cuts::OneWayCutsBefore(m.Layout(), t_, oneWayCutsTo_);
          }
          base_ = box_cuts::StartAdvances(m.Layout(), t_, oneWayCuts_, need);
          AddCharExtra(l_.fDc, base_, true);
        } else if (Shaped(l_.fM, t_, l_.Rtl())) {
          // Only the rows are drawn: the paragraph shaped is not kept.
          base_ = static_cast<const QtMetrics&>(l_.fM).Layout().AdvancesOfText(t_, l_.Rtl());
          AddCharExtra(l_.fDc, base_, true);
        } else {
          base_ = ExtraAdvances(l_.fDc, l_.fM, t_, l_.Rtl());
        }
      }
      return base_[i];
    }

  private:
    const TextLayout& l_;
    const std::u32string& t_;
    const bool partial_;
    std::optional<LineCuts> cuts_;
    std::vector<int> base_;
    std::vector<std::size_t> oneWayCuts_;  // OneWayCuts of the text before oneWayCutsTo_
    std::size_t oneWayCutsTo_ = 0;
  };

  // Where the row from `start` ends, from its start, as its advances reach `width`: at its last
  // break, or for a word longer than the row after it (edit controls) or at the word's end; the
  // row's end when it fits. `breaks`: where it may end before that.
  std::size_t RowEnd(const std::u32string& t, std::size_t start, int width, ParagraphAdvances& advance,
                     std::vector<std::size_t>& breaks) const {
    const bool justify = fDc.s.justBreaks > 0;
    const int each = justify ? fDc.s.justExtra / fDc.s.justBreaks : 0;
    const int remainder = justify ? fDc.s.justExtra % fDc.s.justBreaks : 0;
    const std::size_t n = t.size() - start;
    std::size_t lastBreak = std::string::npos;
    long long x = 0;
    int spaces = 0;
    breaks.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t c = t[start + i];
      long long a = advance[start + i];
      if (c == ' ' && justify) a += each + (spaces++ < remainder ? 1 : 0);
      if (c == '\t' && (fFmt & DT_EXPANDTABS)) a = fTabStep > 0 ? (x / fTabStep + 1) * fTabStep - x : 0;
      if ((c == ' ' || c == '\t') && i > 0) {  // spaces that start a row (after a separator) break nothing
        lastBreak = i;
        breaks.push_back(i);
      } else if (c == kParagraphSeparator) {  // a break after it, as in Qt's layout: it takes no room
        lastBreak = i + 1;
        breaks.push_back(i + 1);
      }
      x += a;
      if (x > width && c != ' ') {
        if (lastBreak != std::string::npos) return lastBreak;
        if (fFmt & DT_EDITCONTROL) return std::max<std::size_t>(i, 1);
        std::size_t j = i;  // the whole word stays on the line
        while (j < n && t[start + j] != ' ' && t[start + j] != kParagraphSeparator) ++j;
        return j < n && t[start + j] == kParagraphSeparator ? j + 1 : j;
      }
    }
    return n;
  }

  // The rows Wrap makes of a paragraph: where each starts and how many of its characters are
  // shown (the spaces at a break are not). The advances are those Adv gives for the text from the
  // row's start, computed while walking the paragraph, so a long one costs linear time. An empty
  // paragraph is one empty row.
  std::vector<TextRow> Rows(const std::u32string& t, int width, std::size_t maxRows = kAllRows) const {
    if (t.find(kLineSeparator) != std::u32string::npos) return RowsBetweenSeparators(t, width, maxRows);
    std::vector<TextRow> rows;
    if (t.empty() || maxRows == 0) {
      if (maxRows > 0) rows.push_back(TextRow{0, 0});
      return rows;
    }
    ParagraphAdvances advance(*this, t, maxRows);
    // Shaped text drawn a row at a time may take other faces, forms and rounded places than in its
    // paragraph: a row is measured as it is drawn.
    const bool shaped = Shaped(fM, t, Rtl());
    std::vector<std::size_t> breaks;  // of the row, where it may end
    std::size_t start = 0;
    while (start < t.size()) {
      const std::size_t n = t.size() - start;
      std::size_t end = RowEnd(t, start, width, advance, breaks);
      auto shown = [&](std::size_t e) {
        // Trailing spaces are not drawn, nor a paragraph separator, which shows nothing.
        while (e > 0 && (t[start + e - 1] == ' ' || t[start + e - 1] == kParagraphSeparator)) --e;
        return e;
      };
      int measured = -1;  // the row's width as drawn, where found
      if (shaped) {
        // A row wider as drawn than its box ends at an earlier break, while it has one.
        std::size_t b = static_cast<std::size_t>(std::lower_bound(breaks.begin(), breaks.end(), end) - breaks.begin());
        while (b > 0) {
          const int w = W(t.substr(start, shown(end)));
          if (w <= width) {
            measured = w;
            break;
          }
          end = breaks[--b];
        }
      }
      const std::size_t keep = shown(end);
      rows.push_back(TextRow{start, keep, measured});
      if (rows.size() == maxRows) break;
      std::size_t next = end;
      while (next < n && t[start + next] == ' ') ++next;  // the break's spaces are consumed
      if (next == 0) next = 1;
      start += next;
    }
    return rows;
  }

  // A line separator ends its row, as Qt's layout ends it (after a separator at the end, an empty
  // row follows): the text between two is wrapped as a paragraph of its own, never shaped across
  // one (Qt's line would end there), and the separator, which shows nothing, is not shown.
  std::vector<TextRow> RowsBetweenSeparators(const std::u32string& t, int width, std::size_t maxRows) const {
    std::vector<TextRow> rows;
    for (std::size_t from = 0; rows.size() < maxRows;) {
      const std::size_t separator = t.find(kLineSeparator, from);
      const std::size_t end = separator == std::u32string::npos ? t.size() : separator;
      for (const TextRow& row : Rows(t.substr(from, end - from), width, maxRows - rows.size()))
        rows.push_back(TextRow{from + row.start, row.shown, row.width});
      if (separator == std::u32string::npos) break;
      from = separator + 1;
    }
    return rows;
  }

  // Shortens a line to `width` with "..." at its end, or before the last path element.
  // Answers whether it shortened the line.
  bool Ellipsis(Line& l, int width) const {
    std::vector<int> whole = Adv(l.text);
    if (Sum(whole) <= width) return false;
    const std::u32string dots = U"...";
    const int dotsW = W(dots);
    std::u32string head = l.text, tail;
    if (fFmt & DT_PATH_ELLIPSIS) {
      const std::size_t sep = l.text.find_last_of(U"\\/");
      if (sep != std::u32string::npos && sep > 0) {
        head = l.text.substr(0, sep);
        tail = l.text.substr(sep);
        if (dotsW + W(tail) > width) head = l.text, tail.clear();
      }
    }
    const int tailW = W(tail);
    // Whole syllables only: no half a flag, no family without its children, no stacker without
    // the consonant it stacks before the dots; and the line as drawn fits. The whole line's
    // advances are the head's when it is the whole line.
    const std::size_t end = EllipsisEnd(head, tail.empty() ? std::move(whole) : Adv(head),
                                        static_cast<long long>(width) - dotsW - tailW,
                                        [&](std::size_t e) { return W(head.substr(0, e) + dots + tail) <= width; });
    if (l.underline >= static_cast<int>(end)) l.underline = -1;
    l.text = head.substr(0, end) + dots + tail;
    l.measured = -1;
    return true;
  }

private:
  DcObj& fDc;
  const FontMetrics& fM;
  UINT fFmt;
  int fTabStep = 0;
};

}  // namespace gdi
