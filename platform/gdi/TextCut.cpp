// Cutting a long line to the stretch its box shows (TextCut.h).

#include "platform/gdi/TextCut.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "platform/core/Graphemes.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiTextLayout.h"
#include "platform/gdi/TextItems.h"
#include "platform/gdi/TextSeams.h"
#include "platform/gdi/TextProofs.h"
#include "platform/gdi/TextShaperInternal.h"
#include "platform/gdi/TextShaperShared.h"

namespace gdi::box_cuts {

namespace {

std::size_t centredBySums[2] = {0, 0};  // lines not proved to sum, lines placed by their sums (tests)
std::size_t centredByUnits[2] = {0, 0};  // lines whose units do not sum, lines placed by their units' sums (tests)
std::size_t unitsSummed[2] = {0, 0};     // units a line's walk summed, those found by one look-up (tests)
std::size_t centredByParts = 0;          // lines cut to a middle placed by their parts' widths (tests)
std::size_t centredByScripts[2] = {0, 0};  // lines not proved to sum script by script, lines placed so (tests)
std::size_t startCutsWalked = 0;         // characters whose clusters OneWayCutsBefore walked (tests)
bool itemsByLevelRuns = true;            // stretches in short level runs need no line's items (tests)
std::size_t stretchesInShortRuns = 0;    // stretches found so (tests)

// Whether a stretch of a text, cut at edges of the text's parts, has the text's parts there as its
// own: what comes after it in the text (a right-to-left word) may make the text's parts longer.
// With soft hyphens, the text is shaped without them, in other parts: never.
bool OwnPartsAreTheWhole(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& oneWayCuts,
                         std::size_t first, std::size_t last) {
  if (t.find(kSoftHyphen) != std::u32string::npos) return false;
  const std::u32string stretch = t.substr(oneWayCuts[first], oneWayCuts[last] - oneWayCuts[first]);
  std::vector<std::size_t> own(oneWayCuts.begin() + static_cast<std::ptrdiff_t>(first),
                               oneWayCuts.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  for (std::size_t& edge : own) edge -= oneWayCuts[first];
  return m.OneWayCuts(stretch, *ClusterBounds(stretch), false) == own;
}

// Where a text read left to right can end and still reach `width` as its whole would: the end
// of the first parts that do (the text's end when it cannot be cut). Only those are shaped, and
// the cuts are looked for in a start four times as long each time its parts do not reach.
std::size_t ShownEnd(const LineLayout& m, const std::u32string& t, double width) {
  for (std::size_t upTo = 2 * kLongLine;; upTo *= 4) {
    const std::vector<std::size_t> oneWayCuts = OneWayCutsBefore(m, t, upTo);
    const bool all = oneWayCuts.back() == t.size();
    if (all && oneWayCuts.size() <= 2) return t.size();  // one part: shaped whole, once, where it is drawn
    double x = 0;
    for (std::size_t p = 0; p < oneWayCuts.size(); ++p) {
      if (all && p + 1 == oneWayCuts.size()) return t.size();
      if (x > width) return OwnPartsAreTheWhole(m, t, oneWayCuts, 0, p) ? oneWayCuts[p] : t.size();
      if (p + 1 == oneWayCuts.size()) break;  // the start's last cut: the parts after it in a longer start
      x += m.Part(std::u32string_view(t).substr(oneWayCuts[p], oneWayCuts[p + 1] - oneWayCuts[p]), false).width;
    }
  }
}

// Whether a piece starts at a whole pixel, and so does the glyph drawn leftmost (a mark placed left
// of its letter).
bool AtWholePixels(const LineLayout::Piece& piece) {
  double leftmost = piece.left;
  for (const LineLayout::PlacedGlyph& g : piece.glyphs) leftmost = std::min(leftmost, piece.left + g.place.x());
  return piece.left == std::floor(piece.left) && leftmost == std::floor(leftmost);
}

// Where a text read left to right can start and still reach `width` back from its end, drawn
// from its end where the whole text puts it: the start of the last parts that do, when their
// own parts are the whole's and all their places are whole pixels (then where the parts before
// them end does not move them). 0 when it cannot be cut.
std::size_t ShownStart(const LineLayout& m, const std::u32string& t, double width) {
  const std::vector<std::size_t> oneWayCuts = m.OneWayCuts(t, *ClusterBounds(t), false);
  const std::size_t count = oneWayCuts.size() - 1;
  if (count < 3) return 0;  // a text of one part is shaped whole, once, where it is drawn
  auto whole = [](double x) { return x >= 0 && x == std::floor(x); };
  double x = 0;
  std::size_t p = count;  // the tail's first part
  // At least two parts, so that the tail is shaped from the parts kept, not once more alone.
  while (p > 0 && (x <= width || p + 1 >= count)) {
    --p;
    const double w = m.Part(t.substr(oneWayCuts[p], oneWayCuts[p + 1] - oneWayCuts[p]), false).width;
    if (!whole(w)) return 0;
    x += w;
  }
  if (p == 0 || !OwnPartsAreTheWhole(m, t, oneWayCuts, p, count) || !ItemsAsInLine(t, false, oneWayCuts[p], t.size()))
    return 0;
  for (const LineLayout::Piece& piece : m.ShapeText(t.substr(oneWayCuts[p]), false).visual)
    if (piece.left < 0 || !AtWholePixels(piece)) return 0;
  return oneWayCuts[p];
}

// Whether every piece of the text laid out stands at a whole pixel from its left and the text
// is a whole number of pixels wide: then its advances are the same wherever a line puts it.
bool WholePlaces(const LineLayout& m, const std::u32string& t, bool rtl) {
  auto whole = [](double x) { return x == std::floor(x); };
  const LineLayout::ShapedText& shaped = m.ShapeText(t, rtl);
  if (!whole(shaped.width)) return false;
  for (const LineLayout::Piece& piece : shaped.visual)
    if (!AtWholePixels(piece)) return false;
  return true;
}

// Where ShapeText puts the runs of a text put together from parts (a row side by side, or Cut's
// parts), found without putting the text together: its runs from the left, where each starts
// (`left`, one more: where the last ends) and the sum of the advances it gives the text. False for
// a text laid out whole (one part, soft hyphens, a space without its glyph) or with a piece drawn
// character by character, whose advances do not follow from the places. `levels`: the text's
// implicit levels where they were found already.
struct RunPlaces {
  std::vector<LineLayout::PartRun> runs;
  std::vector<double> left;
  long long advance = 0;
  std::vector<unsigned char> levels;  // the text's implicit levels where its cuts found them
  bool withinRuns = true;  // every piece stands between where its run starts and ends
};
bool PlaceRuns(const LineLayout& m, const std::u32string& t, bool rtl, RunPlaces& out,
               const std::vector<unsigned char>* levels) {
  out = RunPlaces{};
  if (t.find(kSoftHyphen) != std::u32string::npos) return false;
  out.runs = m.RunsFromLeft(t, rtl, out.levels, levels);
  if (out.runs.empty()) return false;
  // As PutSideBySide puts them: each run from where the ones before it end, the advances summing
  // up to the last piece's right, rounded.
  out.left.reserve(out.runs.size() + 1);
  double x = 0, lastLeft = 0;
  for (const LineLayout::PartRun& run : out.runs) {
    out.left.push_back(x);
    out.withinRuns = out.withinRuns && run.x0 <= run.x1;
    for (std::size_t k = run.k0; k < run.k1; ++k) {
      const LineLayout::Piece& piece = run.part->pieces[k];
      if (piece.perChar) return false;
      out.withinRuns = out.withinRuns && piece.left >= run.x0 && piece.left <= run.x1;
      lastLeft = piece.left + (x - run.x0);
    }
    x += run.x1 - run.x0;
  }
  out.left.push_back(x);
  out.advance = std::lround(std::max(x, lastLeft));
  return true;
}

// Whether a mark stands after a space (which may be a mark on it, keeping the whole text one part).
bool MarkAfterSpace(std::u32string_view t) {
  for (std::size_t i = 0; i + 1 < t.size(); ++i)
    if (t[i] == ' ') {
      const QChar::Category k = QChar::category(t[i + 1]);
      if (k >= QChar::Mark_NonSpacing && k <= QChar::Mark_Enclosing) return true;
    }
  return false;
}

// The start of `t` up to the cut after the first at or past `need` (`at`) that a start of it has
// where a mark on a space keeps the text one part (OneWayCuts `ofStart`), found in starts four
// times longer each time, or 0. Laid out whole (a mark on a space among its words keeps it one
// part), or in its own parts where they are the text's cuts, such a start shows as the text's start.
std::size_t StartWithMarksOnSpaces(const LineLayout& m, const std::u32string& t, std::size_t need, std::size_t& at) {
  for (std::size_t upTo = std::max(2 * need, 2 * kLongLine); upTo < t.size(); upTo *= 4) {
    std::vector<std::size_t> bounds = GraphemeBounds(std::u32string_view(t).substr(0, upTo));
    bounds.pop_back();
    startCutsWalked += bounds.back();
    std::vector<std::size_t> cuts = m.OneWayCuts(t, bounds, false, true);
    cuts.pop_back();
    const auto edge = std::lower_bound(cuts.begin() + 1, cuts.end(), need);
    if (edge == cuts.end() || edge + 1 == cuts.end()) continue;
    // Without such a mark, the start is shaped in its own parts: where they are the text's.
    if (!MarkAfterSpace(std::u32string_view(t).substr(0, *(edge + 1))) &&
        !OwnPartsAreTheWhole(m, t, cuts, 0, static_cast<std::size_t>(edge + 1 - cuts.begin())))
      return 0;
    at = *edge;
    return *(edge + 1);
  }
  return 0;
}

}  // namespace

std::vector<int> StartAdvances(const LineLayout& m, const std::u32string& t, const std::vector<std::size_t>& oneWayCuts,
                               std::size_t need) {
  if (oneWayCuts.size() == 2 && need < t.size()) {
    std::size_t at = 0;
    if (const std::size_t end = StartWithMarksOnSpaces(m, t, need, at)) {
      std::vector<int> adv = m.ShapeText(t.substr(0, end), false).adv;
      adv.resize(at);
      return adv;
    }
  }
  // The first edge at or past `need`, and the part after it, whose end is not the text's.
  const auto at = std::lower_bound(oneWayCuts.begin() + 1, oneWayCuts.end(), need);
  if (need >= t.size() || at == oneWayCuts.end() || at + 1 == oneWayCuts.end() || *(at + 1) == t.size())
    return m.ShapeText(t, false).adv;
  const std::size_t last = static_cast<std::size_t>(at + 1 - oneWayCuts.begin());
  if (!OwnPartsAreTheWhole(m, t, oneWayCuts, 0, last)) return m.ShapeText(t, false).adv;
  std::vector<int> adv = m.ShapeText(t.substr(0, oneWayCuts[last]), false).adv;
  adv.resize(*at);
  return adv;
}

std::vector<std::size_t> OneWayCutsBefore(const LineLayout& m, const std::u32string& t, std::size_t upTo) {
  if (upTo >= t.size() || MarkAfterSpace(t)) {
    startCutsWalked += t.size();
    return m.OneWayCuts(t, *ClusterBounds(t), false);
  }
  // The start's clusters are the whole's but for its last, which may go on past it. OneWayCuts
  // decides a cut before a cluster by the edges about it and the text before and after it, so
  // given those edges it finds the whole's cuts before the last; the end it adds is dropped.
  std::vector<std::size_t> bounds = GraphemeBounds(std::u32string_view(t).substr(0, upTo));
  bounds.pop_back();
  startCutsWalked += bounds.back();
  std::vector<std::size_t> at = m.OneWayCuts(t, bounds, false);
  at.pop_back();
  return at;
}

// A start of a long line, laid out alone, whose advances before `last` (a cut at or after `want`)
// are the line's: it ends at the next cut, and the first character after `last` that is not
// neutral is a letter before that end, which settles the levels before it as in the line; all its
// places are whole pixels, so they do not depend on where the line puts it. Its end, or 0.
std::size_t CutStart(const QtMetrics& m, const LineCuts& cuts, const std::u32string& t, bool rtl, std::size_t want,
                      std::size_t& last) {
  const std::size_t n = t.size();
  for (last = cuts.Forward(want, LineCuts::Level::Any); last < n; last = cuts.Forward(last + 1, LineCuts::Level::Any)) {
    const std::size_t end = cuts.Forward(last + 1, LineCuts::Level::Any);
    if (end >= n) return 0;
    const std::size_t fixed = cuts.NextFixed(last);
    // Of an open text, only a letter inside it settles the levels before it.
    if (fixed >= n && cuts.OpenLevels()) return 0;
    if (fixed < n && (fixed >= end || !cuts.Strong(fixed))) continue;
    const std::u32string kept = t.substr(0, end);
    // A start drawn glyph by glyph (the shaped word lies past it) is not laid out as in the line: a
    // longer one that holds it is.
    if (!Shaped(m, kept, rtl)) continue;
    return WholePlaces(m.Layout(), kept, rtl) ? end : 0;
  }
  return 0;
}

namespace {

// Of a stretch known to hold no end of Qt's items.
const QtItemCaps kNoItemEnds(std::u32string_view(), {});

// The levels the bidirectional algorithm gives a line's characters, found when first asked, and
// only as far from either end as asked where the line has no bracket: a stretch from the line's
// start to after a letter, or from a letter to its end, takes alone the levels the line gives it
// (nothing before a letter settles a level after it, nor anything after it one before it), so a
// long line whose box shows one end of it does not find the levels of all of it.
// `unembedded`: the line is known to hold no embedding or isolate (LineCuts took it), so each
// letter's level has its class's parity even where the implicit levels leave a class to the layout
// (a memo's line ends): its short level runs are told without them.
class LineLevels {
public:
  LineLevels(const std::u32string& t, bool rtl, bool unembedded = false) : t_(t), rtl_(rtl), unembedded_(unembedded) {}
  // Whether the implicit levels settle the line (none where it has what they leave to the layout:
  // embeddings, tabs).
  bool Known() const {
    // Read right to left, no line is all at level 0: nothing more is gathered.
    if (known_ < 0) known_ = !t_.empty() && ImplicitLevelsSettle(t_, mirrored_, rtl_ ? nullptr : &otherWay_) ? 1 : 0;
    return known_ == 1;
  }
  // Whether the line's levels are all 0, told by the walk that found them Known: read left to right,
  // with no letter or number read the other way.
  bool AllLeftToRight() const { return Known() && !rtl_ && !otherWay_; }
  // The level of character i (the line's levels Known).
  unsigned char operator[](std::size_t i) const {
    if (whole_.empty() && i >= head_.size() && i < t_.size() - tail_.size()) Extend(i);
    if (i < head_.size()) return head_[i];
    if (i >= t_.size() - tail_.size()) return tail_[i - (t_.size() - tail_.size())];
    return i < whole_.size() ? whole_[i] : static_cast<unsigned char>(rtl_);
  }
  // The levels of the whole line where found, for another walk of it to take.
  const std::vector<unsigned char>* Whole() const { return whole_.empty() ? nullptr : &whole_; }
  // The line's levels as another walk of it found them (ImplicitLevels of the same line).
  void Found(std::vector<unsigned char>&& levels) const {
    if (whole_.empty() && !levels.empty() && levels.size() == t_.size()) {
      whole_ = std::move(levels);
      known_ = 1;
    }
  }
  // Where a line read left to right that has no letter read so, no bracket and no character the
  // algorithm passes over starts its run of higher levels that lasts to its end but for the neutrals
  // there: at its first right-to-left letter (numbers before that take the paragraph's level,
  // those after it, and the separators and spaces between, levels above it). The line's length
  // for any other line.
  std::size_t RunToEnd() const {
    if (runToEnd_ > t_.size()) {
      runToEnd_ = t_.size();
      bool one = !rtl_ && Known() && !mirrored_;
      std::size_t first = t_.size();
      for (std::size_t i = 0; one && i < t_.size(); ++i) {
        const QChar::Direction d = DirectionOf(t_[i]);
        one = d != QChar::DirL && d != QChar::DirBN;
        if (first == t_.size() && (d == QChar::DirR || d == QChar::DirAL)) first = i;
      }
      if (one) runToEnd_ = first;
    }
    return runToEnd_;
  }
  // Whether the stretches [a0, b0) and [a1, b1) side by side, laid out alone, take the levels the
  // line gives them.
  bool Alone(std::size_t a0, std::size_t b0, std::size_t a1 = 0, std::size_t b1 = 0) const {
    const std::u32string kept = t_.substr(a0, b0 - a0) + t_.substr(a1, b1 - a1);
    const std::vector<unsigned char> alone = ImplicitLevels(kept, rtl_);
    if (alone.size() != kept.size()) return false;
    for (std::size_t k = 0; k < kept.size(); ++k)
      if (alone[k] != (*this)[k < b0 - a0 ? a0 + k : a1 + (k - (b0 - a0))]) return false;
    return true;
  }
  // Whether [a, b) laid out alone is cut into Qt's items as the line is there (ItemsAsInLine): the
  // line's items found once for all the stretches a cut tries, by its levels where found. Where
  // every run of one level the stretch reaches is shorter than an item, none ends inside it for its
  // length, and the line's items are not found (where the implicit levels settle the line, as
  // they must for those to be). Out of line (asked a few times a line), as InShortLevelRuns, so
  // the roads' walks stay inline.
  [[gnu::noinline]] bool ItemsAsInLine(std::size_t a, std::size_t b) const {
    return gdi::ItemsAsInLine(t_, a, b, [&]() -> const QtItemCaps& {
      if (!items_ && itemsByLevelRuns && InShortLevelRuns(a, b) && (unembedded_ || Known())) {
        ++stretchesInShortRuns;
        return kNoItemEnds;
      }
      if (!items_) items_.emplace(QtItemCaps::Of(t_, rtl_, Whole()));
      return *items_;
    });
  }
  // Where a stretch from `from` that the line continues after `end` ends so that nothing after it
  // settles its levels: after its last character that is no space, neutral or separator.
  std::size_t SettledEnd(std::size_t from, std::size_t end) const {
    while (end > from && Settled(t_[end - 1])) --end;
    return end;
  }

private:
  // Whether every run of one level that holds a character of [a, b) is shorter than one of Qt's
  // items, which ends for its length only inside a longer one; told by the characters' classes
  // alone, no level found: a letter read right to left stands at an odd level, one read left to
  // right and a number at an even one, so a run lies between the last change of that parity among
  // them before it and the first after it. Such stretches (windows) from the last change at or
  // before a to the first past b must each be shorter than an item.
  [[gnu::noinline]] bool InShortLevelRuns(std::size_t a, std::size_t b) const {
    const std::array<unsigned char, kDirectionsTabled>& directions = DirectionTable();
    auto parity = [&](char32_t c) {  // -1: neither (neutrals, marks)
      switch (DirectionOf(directions, c)) {
        case QChar::DirR:
        case QChar::DirAL:
          return 1;
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirAN:
          return 0;
        default:
          return -1;
      }
    };
    const std::size_t n = t_.size();
    std::size_t start = 0, units = 0;
    for (std::size_t i = std::min(a + 1, n), next = n; i-- > 0;) {
      if (const int p = parity(t_[i]); p >= 0) {
        if (next < n && p != parity(t_[next])) {
          start = i + 1;
          break;
        }
        next = i;
      }
      if (QtItemCaps::Overfills(units += QtItemCaps::UnitsOf(t_[i]))) return false;
    }
    units = 0;
    std::size_t sinceLast = 0, last = n;  // the units after the last letter or number, and where it stands
    for (std::size_t i = start; i < n; ++i) {
      if (const int p = parity(t_[i]); p >= 0) {
        // A change of level after `last`: the window ends before i, the next starts after `last`.
        if (last < n && p != parity(t_[last])) {
          if (last + 1 >= b) return true;
          units = sinceLast;
        }
        last = i;
        sinceLast = 0;
      }
      const std::size_t u = QtItemCaps::UnitsOf(t_[i]);
      sinceLast += u;
      if (QtItemCaps::Overfills(units += u)) return false;
    }
    return true;
  }
  static bool Settled(char32_t c) {
    const QChar::Direction d = DirectionOf(c);
    return d == QChar::DirWS || d == QChar::DirON || d == QChar::DirCS || d == QChar::DirES || d == QChar::DirET ||
           d == QChar::DirBN;
  }
  static bool Letter(char32_t c) {
    const QChar::Direction d = DirectionOf(c);
    return d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL;
  }
  // Finds the levels of a longer stretch from the end nearer i, through i: twice as long as before,
  // out to a letter; those of the whole line where the stretches would meet, or a bracket may pair
  // across.
  void Extend(std::size_t i) const {
    const std::size_t n = t_.size();
    Known();
    if (!mirrored_) {
      if (i < n / 2) {
        std::size_t end = std::max({i + 1, 2 * head_.size(), kFirstStretch});
        while (end < n && !Letter(t_[end - 1])) ++end;
        if (end < n - tail_.size() && end <= n / 2) {
          head_ = ImplicitLevels(std::u32string_view(t_).substr(0, end), rtl_);
          return;
        }
      } else {
        std::size_t length = std::max({n - i, 2 * tail_.size(), kFirstStretch});
        std::size_t start = length < n ? n - length : 0;
        while (start > 0 && !Letter(t_[start])) --start;
        if (start >= head_.size() && start >= n / 2) {
          tail_ = ImplicitLevels(std::u32string_view(t_).substr(start), rtl_);
          return;
        }
      }
    }
    whole_ = ImplicitLevels(t_, rtl_);
    head_.clear();
    tail_.clear();
  }
  static constexpr std::size_t kFirstStretch = 512;
  const std::u32string& t_;
  bool rtl_, unembedded_;
  mutable int known_ = -1;
  mutable std::size_t runToEnd_ = static_cast<std::size_t>(-1);
  mutable bool mirrored_ = true, otherWay_ = true;
  mutable std::vector<unsigned char> whole_, head_, tail_;
  mutable std::optional<QtItemCaps> items_;
};

// The characters of the part whose run the line puts at `x` from its left (before the line: its
// first run's part; past it: its last run's).
std::pair<std::size_t, std::size_t> PartAt(const RunPlaces& places, double x) {
  const auto r = std::upper_bound(places.left.begin() + 1, places.left.end() - 1, x) - places.left.begin() - 1;
  const LineLayout::PartRun& run = places.runs[static_cast<std::size_t>(r)];
  std::size_t end = run.from;
  for (const LineLayout::Piece& piece : run.part->pieces) end = std::max(end, run.from + piece.end);
  return {run.from, end};
}

// The middle between the cuts of `level` about the parts at either edge of what shows, `from` to
// `to` from the line's left: its start and end.
std::pair<std::size_t, std::size_t> CutsAboutEdges(const RunPlaces& places, const LineCuts& cuts,
                                                   LineCuts::Level level, double from, double to) {
  const auto [leftFrom, leftEnd] = PartAt(places, from);
  const auto [rightFrom, rightEnd] = PartAt(places, to);
  return {cuts.Backward(std::min(leftFrom, rightFrom), level), cuts.Forward(std::max(leftEnd, rightEnd), level)};
}

// The middle [a, end) of a line of `n` characters three times as wide: as many characters again on
// either side, out to cuts of `level` (or the line's ends).
void Widen(const LineCuts& cuts, LineCuts::Level level, std::size_t n, std::size_t& a, std::size_t& end) {
  const std::size_t size = end - a;
  a = a > size ? cuts.Backward(a - size, level) : 0;
  end = n - end > size ? cuts.Forward(end + size, level) : n;
}

// Where the line puts a middle's leftmost piece (infinity: it has none), and the first piece right
// of it that is not the middle's (none: where the line ends).
struct MiddlePlace {
  double left, next;
};

// The place of the middle [a, b) among the pieces of the line's runs. Only the runs of the parts
// the middle holds have its pieces (the parts tile the line: of those starting before it, only the
// last may reach into it); where every piece stands within its run, the first piece not its own
// from its left on is among the runs from there to the first that starts past it.
MiddlePlace PlaceOfMiddle(const RunPlaces& places, std::size_t a, std::size_t b) {
  const std::vector<LineLayout::PartRun>& runs = places.runs;
  auto eachPiece = [&](std::size_t r, auto&& fn) {
    for (std::size_t k = runs[r].k0; k < runs[r].k1; ++k) {
      const LineLayout::Piece& piece = runs[r].part->pieces[k];
      const std::size_t first = runs[r].from + piece.first;
      fn(piece.left + (places.left[r] - runs[r].x0), first >= a && first < b);
    }
  };
  std::size_t lastBefore = 0;  // where the last part starting before the middle starts
  for (const LineLayout::PartRun& run : runs)
    if (run.from < a) lastBefore = std::max(lastBefore, run.from);
  MiddlePlace at{std::numeric_limits<double>::infinity(), places.left.back()};
  for (std::size_t r = 0; r < runs.size(); ++r)
    if (runs[r].from < b && (runs[r].from >= a || runs[r].from == lastBefore))
      eachPiece(r, [&](double x, bool inMiddle) {
        if (inMiddle) at.left = std::min(at.left, x);
      });
  auto next = [&](double x, bool inMiddle) {
    if (!inMiddle && x >= at.left) at.next = std::min(at.next, x);
  };
  if (!places.withinRuns) {
    for (std::size_t r = 0; r < runs.size(); ++r) eachPiece(r, next);
    return at;
  }
  // The runs from the left: the first whose end reaches the middle's left, then on while they
  // start before what was found.
  std::size_t r = static_cast<std::size_t>(
      std::lower_bound(places.left.begin() + 1, places.left.end(), at.left) - (places.left.begin() + 1));
  for (; r < runs.size() && places.left[r] <= at.next; ++r) eachPiece(r, next);
  return at;
}

// Keeps the middle [a, b) of a centred line `whole` pixels wide, drawn from `shownFrom` from its left.
void KeepMiddle(Line& l, std::u32string kept, std::size_t a, std::size_t b, int whole, long long shownFrom) {
  l.underline =
      l.underline >= static_cast<int>(a) && l.underline < static_cast<int>(b) ? l.underline - static_cast<int>(a) : -1;
  l.text = std::move(kept);
  l.width = whole;
  l.left = static_cast<int>(shownFrom);
}

// The runs of a line's implicit levels (at most 2; none: all at the paragraph's) about a stretch of
// it, and where the line shows the stretch as a block, from the sums of the widths before its
// characters in the line's order.
class LevelRuns {
public:
  LevelRuns(const LineLevels* levels, std::size_t n, bool rtl) : levels_(levels), n_(n), rtl_(rtl) {}
  unsigned char operator[](std::size_t i) const { return levels_ ? (*levels_)[i] : static_cast<unsigned char>(rtl_); }
  // The run of levels above `above` about i: [s, e).
  void About(std::size_t i, std::size_t& s, std::size_t& e, unsigned above = 0) const {
    if (i >= last_.s && i < last_.e && above == last_.above) {  // a long run is asked about again and again
      s = last_.s;
      e = last_.e;
      return;
    }
    if (const std::vector<unsigned char>* whole = levels_ ? levels_->Whole() : nullptr) {
      // The run may be all of a long line: its levels read at once.
      const unsigned char* level = whole->data();
      for (s = i; s > 0 && level[s - 1] > above;) --s;
      for (e = i; e < n_ && level[e] > above;) ++e;
    } else {
      for (s = i; s > 0 && (*this)[s - 1] > above;) --s;
      for (e = i; e < n_ && (*this)[e] > above;) ++e;
    }
    if (e > i) last_ = {s, e, above};
  }
  // Whether a cut before i lies inside a run of levels above `above`.
  bool Inside(std::size_t i, unsigned above) const {
    return levels_ && i > 0 && i < n_ && (*this)[i - 1] > above && (*this)[i] > above;
  }
  // Where the line shows the stretch [a, b), which laid out alone takes the levels the line gives it,
  // from its left (`at(i, x)`: the sum before i, false where unknown; `whole`: the line's): at the
  // paragraph's level where it starts and ends, or inside one run of the levels above it where it
  // starts and ends there; read right to left, wherever it neither starts nor ends inside a run of
  // level 2, or (`inRunOfTwo`) inside one such run where it starts and ends there, which the line
  // shows left to right. False where it does not show as a block so.
  template <class T, class At>
  bool BlockLeft(std::size_t a, std::size_t b, T whole, At&& at, T& x, bool inRunOfTwo = false) const {
    T sa{}, sb{}, ss{}, se{};
    if (!at(b, sb)) return false;
    const unsigned base = rtl_ ? 1 : 0;
    if (!Inside(a, base) && !Inside(b, base)) {
      x = whole - sb;
      return rtl_ || at(a, x);
    }
    if (rtl_ && !inRunOfTwo) return false;
    // Inside one run of higher levels, which the line shows reversed (read right to left: the run
    // of level 2 shows left to right in the line reversed).
    std::size_t s = 0, e = 0;
    About(Inside(a, base) ? a : b - 1, s, e, base);
    const LevelRuns& levels = *this;
    if (Inside(a, base + 1) || Inside(b, base + 1) || a < s || b > e || levels[a] == base || levels[b - 1] == base)
      return false;
    if (!at(s, ss) || !at(e, se) || !at(a, sa)) return false;
    x = rtl_ ? whole - se + (sa - ss) : ss + se - sb;
    return true;
  }

private:
  const LineLevels* levels_;
  std::size_t n_;
  bool rtl_;
  mutable struct {
    std::size_t s = 0, e = 0;
    unsigned above = 0;
  } last_;
};

// Moves [a, b) to start or end where one of Qt's items ends for its length (`caps`) outside what
// shows (`shown` to `shownLast`); false where one ends inside it.
bool InOneItem(std::span<const std::size_t> caps, std::size_t& a, std::size_t& b, std::size_t shown,
               std::size_t shownLast) {
  for (const std::size_t cap : caps) {
    if (cap <= a || cap >= b) continue;
    if (cap <= shown)
      a = cap;
    else if (cap > shownLast)
      b = cap;
    else
      return false;
  }
  return true;
}

// What of a line of `n` characters shows at x pixels from its left, by `sums` of the widths before
// its characters in the line's order (Whole, IndexAt, SumBefore; in Sums::kUnit to the pixel):
// inside a level run read against the paragraph (words read left to right in a paragraph read right
// to left, or the other way), the run's own order where the run shows. Near it where the sums know
// no sum at the run's ends (inside a part).
template <class Sums>
std::size_t ShownAtBySums(const Sums& sums, std::size_t n, double x, const LevelRuns& levels, bool rtl) {
  using T = decltype(sums.Whole());
  // Whole sums count the units a place lies in (one short of the width at most); others are places.
  constexpr T grain = std::is_integral_v<T> ? 1 : 0;
  const T W = sums.Whole();
  T at{};
  if constexpr (std::is_integral_v<T>)
    at = std::clamp<T>(std::llround(x * Sums::kUnit), 0, W - grain);
  else
    at = std::clamp<T>(x * Sums::kUnit, 0, W);
  std::size_t s = 0, e = 0;
  T xs{}, xe{};
  if (rtl) {
    const std::size_t i = sums.IndexAt(W - grain - at, 0, n);
    if (levels[i] <= 1) return i;
    levels.About(i, s, e, 1);
    return sums.SumBefore(s, xs) && sums.SumBefore(e, xe) ? sums.IndexAt(xs + at - (W - xe), s, e) : i;
  }
  const std::size_t i = sums.IndexAt(at, 0, n);
  if (levels[i] == 0) return i;
  levels.About(i, s, e);
  return sums.SumBefore(s, xs) && sums.SumBefore(e, xe) ? sums.IndexAt(xs + xe - grain - at, s, e) : i;
}

// Where the middle of a line placed by sums of advances may start and end: at any of the line's
// cuts (LineCuts), which nothing is shaped across.
class AtAnyCut {
public:
  explicit AtAnyCut(const LineCuts& cuts) : cuts_(cuts) {}
  std::size_t Before(std::size_t i) const { return cuts_.Backward(i, LineCuts::Level::Any); }
  std::size_t After(std::size_t i) const { return cuts_.Forward(i, LineCuts::Level::Any); }
  void Widen(std::size_t& a, std::size_t& end) const {
    box_cuts::Widen(cuts_, LineCuts::Level::Any, t_->size(), a, end);
  }

protected:
  const LineCuts& cuts_;
  const std::u32string* t_ = nullptr;  // the line, once summed
};

// The sums of a line's advances where each of its characters keeps one advance in a line of them
// (LayoutProofs::SummableLine: the letters their own, a character common to scripts the one it takes
// after the letters of the script before it, a combining mark what it adds to the letter it stands
// on, an Arabic letter its form's beside its neighbours, a ligature's pair theirs on the first),
// found by one walk over the line, the sum at every 256th character kept to find the others from.
class OwnAdvanceSums : public AtAnyCut {
public:
  // In 64ths of a pixel; the middle lies between cuts of any kind.
  static constexpr double kUnit = 64;
  explicit OwnAdvanceSums(const LineCuts& cuts) : AtAnyCut(cuts) {}
  // Whether the line's advances are so (LayoutProofs::SummableLine); `caps`: where Qt's items end
  // for their length (QtItemCaps), which nothing joins across.
  bool Proved(const LineLayout& m, const std::u32string& t, std::span<const std::size_t> caps = {}) {
    t_ = &t;
    caps_ = caps;
    capAt_ = 0;
    pictures_.clear();
    std::u32string alphabet;
    const LayoutProofs::OwnAdvances* own = m.Proofs().SummableLine(t, alphabet, caps);
    return own && Tabled(alphabet, own->scripts, [&](int) { return own; }) && Summed();
  }
  // Whether the line's advances are so with its alphabet proved script by script
  // (LayoutProofs::SummableByScripts: words of several scripts), and emoji pictures among them
  // (Pictures). `levels`: the line's implicit levels; `caps` as for Proved.
  bool ProvedByScripts(const LineLayout& m, const std::u32string& t, const std::vector<unsigned char>& levels,
                       std::span<const std::size_t> caps) {
    t_ = &t;
    caps_ = caps;
    capAt_ = 0;
    pictures_.clear();
    std::u32string alphabet;
    std::vector<int> scripts;
    std::vector<const LayoutProofs::OwnAdvances*> proofs;
    if (!m.Proofs().SummableByScripts(t, alphabet, scripts, proofs)) return false;
    auto proofOf = [&](int script) { return proofs[ScriptIndex(scripts, script)]; };
    return Tabled(alphabet, scripts, proofOf) && Pictures(m, levels) && Summed();
  }
  long long Whole() const { return whole_; }
  // The sum of the advances before i.
  long long At(std::size_t i) const {
    long long x = 0;
    std::size_t before = 0;
    SumTo(i, x, before);
    return x;
  }
  bool At(std::size_t i, long long& x) const {
    x = At(i);
    return true;
  }
  bool SumBefore(std::size_t i, long long& x) const { return At(i, x); }
  // The character in [from, to) whose advance holds x (sums from the line's start), or the nearer end.
  std::size_t IndexAt(long long x, std::size_t from, std::size_t to) const {
    if (from >= to) return from;
    std::size_t chunk = from / kStep;
    while ((chunk + 1) * kStep < to && sums_[chunk + 1].first <= x) ++chunk;
    std::size_t i = std::max(from, chunk * kStep);
    long long at = 0;
    std::size_t before = 0;
    SumTo(i, at, before);
    for (; i + 1 < to; ++i) {
      Step(i, at, before);
      if (at > x) break;
    }
    return i;
  }

private:
  static std::size_t OwnSlot(const LayoutProofs::OwnAdvances& own, char32_t c) {
    return static_cast<std::size_t>(std::lower_bound(own.alphabet.begin(), own.alphabet.end(), c) -
                                    own.alphabet.begin());
  }
  static std::size_t ScriptIndex(const std::vector<int>& scripts, int script) {
    return static_cast<std::size_t>(std::lower_bound(scripts.begin(), scripts.end(), script) - scripts.begin());
  }
  // The tables of the line's `alphabet` (sorted), whose letters are of `scripts` (sorted): each
  // character's advances after the letters of each script, and the forms, ligatures and marks of
  // the letters, from the proof `proof(script)` gives of that script. False where one is not proved.
  template <class Proof>
  bool Tabled(const std::u32string& alphabet, const std::vector<int>& scripts, Proof&& proof) {
    scripts_ = scripts.size();
    advance_.clear();
    script_.clear();
    joining_.clear();
    formed_.clear();
    ligatureAdvance_.clear();
    const LayoutProofs::OwnAdvances* joined = nullptr;  // the proof of the line's Arabic letters
    for (std::size_t k = 0; k < alphabet.size(); ++k) {
      const char32_t c = alphabet[k];
      slot_[c] = static_cast<short>(k);
      const int script = QChar::script(c);
      script_.push_back(script > QChar::Script_Common ? static_cast<int>(ScriptIndex(scripts, script)) : -1);
      joining_.push_back(static_cast<char>(LayoutProofs::OwnAdvanceJoining(c)));
      for (std::size_t s = 0; s < scripts_; ++s) {
        // A letter is stepped past with its own script before it.
        const int after = scripts[script_.back() >= 0 ? static_cast<std::size_t>(script_.back()) : s];
        const LayoutProofs::OwnAdvances& own = *proof(after);
        const std::size_t at = OwnSlot(own, c);
        // A mark adds to its letter what that proof found, and has no advance of its own.
        const long long a = at == own.alphabet.size() || own.alphabet[at] != c
                                ? (LayoutProofs::OwnAdvanceMark(c) ? 0 : -1)
                                : own.advance[at * own.scripts.size() + ScriptIndex(own.scripts, after)];
        if (a < 0 && !joining_.back()) return false;  // never met so: not proved
        advance_.push_back(a);
      }
      const LayoutProofs::OwnAdvances* own = joining_.back() ? proof(script) : nullptr;
      if (own) joined = own;
      for (std::size_t form = 0; form < 4; ++form) formed_.push_back(own ? own->formed[OwnSlot(*own, c) * 4 + form] : -1);
    }
    // Which pairs of the line's Arabic letters a ligature joins, by the line's own slots.
    ligature_.assign(!joined || joined->ligates.empty() ? 0 : alphabet.size() * alphabet.size(), kApart);
    for (std::size_t a = 0; a < alphabet.size() && !ligature_.empty(); ++a)
      for (std::size_t b = 0; b < alphabet.size(); ++b) {
        if (!joining_[a] || !joining_[b]) continue;
        const std::size_t size = joined->alphabet.size(),
                          pair = OwnSlot(*joined, alphabet[a]) * size + OwnSlot(*joined, alphabet[b]);
        const signed char ligates = joined->ligates[pair];
        if (ligates < 0) {
          ligature_[a * alphabet.size() + b] = kUnmet;
        } else if (ligates > 0) {
          ligature_[a * alphabet.size() + b] = static_cast<int>(ligatureAdvance_.size());
          for (std::size_t form = 0; form < 4; ++form) {
            const auto it = std::lower_bound(joined->ligature.begin(), joined->ligature.end(),
                                             std::make_pair(pair * 4 + form, std::numeric_limits<long long>::min()));
            ligatureAdvance_.push_back(it != joined->ligature.end() && it->first == pair * 4 + form ? it->second : -1);
          }
        }
      }
    // What each mark adds to the letter it stands on, by the line's own slots: of the letter's
    // script's proof, where it was proved with the mark.
    withMark_.clear();
    mark_.assign(alphabet.size(), 0);
    const std::size_t here = alphabet.size();
    for (std::size_t k = 0; k < here; ++k) mark_[k] = LayoutProofs::OwnAdvanceMark(alphabet[k]);
    if (std::find(mark_.begin(), mark_.end(), 1) == mark_.end()) return true;
    withMark_.assign(here * here, LayoutProofs::OwnAdvances::kUnproved);
    for (std::size_t a = 0; a < here; ++a) {
      if (script_[a] < 0) continue;
      const LayoutProofs::OwnAdvances& own = *proof(scripts[static_cast<std::size_t>(script_[a])]);
      if (own.withMark.empty()) continue;
      const std::size_t size = own.alphabet.size(), letter = OwnSlot(own, alphabet[a]);
      for (std::size_t b = 0; b < here; ++b) {
        const std::size_t mark = OwnSlot(own, alphabet[b]);
        if (mark_[b] && mark < size && own.alphabet[mark] == alphabet[b])
          withMark_[a * here + b] = own.withMark[letter * size + mark];
      }
    }
    return true;
  }
  // The advance of each picture of the line, where each is proved to keep one: a pictograph (an
  // emoji's picture or a sign, the emoji presentation selector after it or not), between spaces or
  // beside another picture, takes the advance it has after a letter of the script before it (Qt
  // gives it that script, and a face by it; LayoutProofs::UnitOf), and keeps it beside its
  // neighbours, as the spaces keep theirs (UnitsMeet, by `levels`). No picture of several (a skin
  // tone, a sequence joined), no other character past the tables.
  bool Pictures(const LineLayout& m, const std::vector<unsigned char>& levels) {
    const std::u32string& t = *t_;
    const std::u32string_view view(t);
    const LayoutProofs& proofs = m.Proofs();
    const std::size_t n = t.size();
    std::size_t letter = 0;  // the last letter before i
    auto meeting = [&](std::size_t a, std::size_t b) { return levels[a] != levels[b] ? 2 : levels[a] % 2; };
    for (std::size_t i = 0; i < n; ++i) {
      const char32_t c = t[i];
      if (c < kTabled) {
        if (script_[static_cast<std::size_t>(slot_[c])] >= 0) letter = i;
        continue;
      }
      if (c == kEmojiPresentation && Pictograph(t[i - 1])) continue;  // its picture's
      const std::size_t end = i + 1 < n && t[i + 1] == kEmojiPresentation ? i + 2 : i + 1;
      const std::u32string_view picture = view.substr(i, end - i);
      if (!Pictograph(c)) return false;
      // What stands before it: spaces, or a picture.
      const bool spaceBefore = t[i - 1] == U' ', spaceAfter = end < n && t[end] == U' ',
                 pictureAfter = end < n && t[end] >= kTabled;
      if ((!spaceBefore && t[i - 1] < kTabled) || (end < n && !spaceAfter && !pictureAfter)) return false;
      const std::size_t s = static_cast<std::size_t>(script_[static_cast<std::size_t>(slot_[t[letter]])]);
      const int script = QChar::script(t[letter]);
      const std::u32string_view context = view.substr(letter, 1), space = U" ";
      const LayoutProofs::Unit unit = proofs.UnitOf(picture, script, context);
      const bool spaced = spaceBefore || spaceAfter;
      const LayoutProofs::Unit spaceUnit = spaced ? proofs.UnitOf(space, script, context) : LayoutProofs::Unit{};
      // The spaces about it as wide as the line's proof has them after that script.
      if (unit.advance < 0 ||
          (spaced && spaceUnit.advance != advance_[static_cast<std::size_t>(slot_[U' ']) * scripts_ + s]))
        return false;
      // Beside the spaces or the picture before it, and the spaces after it.
      const std::size_t from = spaceBefore ? i - 1 : t[i - 1] == kEmojiPresentation ? i - 2 : i - 1;
      const std::u32string_view left = view.substr(from, i - from);
      const LayoutProofs::Unit leftUnit = spaceBefore ? spaceUnit : proofs.UnitOf(left, script, context);
      if (!proofs.UnitsMeet(context, left, leftUnit, picture, unit, meeting(from, i)) ||
          (spaceAfter && !proofs.UnitsMeet(context, picture, unit, space, spaceUnit, meeting(i, end))))
        return false;
      const auto [at, fresh] = pictures_.try_emplace(PictureKey(i, s), unit.advance);
      if (!fresh && at->second != unit.advance) return false;
    }
    return true;
  }
  // A picture at i after the letters of the script of index `before`.
  std::uint64_t PictureKey(std::size_t i, std::size_t before) const {
    const std::u32string& t = *t_;
    const bool selector = i + 1 < t.size() && t[i + 1] == kEmojiPresentation;
    return (std::uint64_t{t[i]} << 24) | (std::uint64_t{selector} << 23) | before;
  }
  // Every 256th sum, and the script before there; the line's sum. False where an advance is not proved.
  bool Summed() {
    const std::u32string& t = *t_;
    sums_.clear();
    long long x = 0;
    std::size_t before = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (i % kStep == 0) sums_.push_back({x, before});
      if (!Step(i, x, before)) return false;
    }
    sums_.push_back({x, before});
    whole_ = x;
    return true;
  }
  // The sum before i, and the script before i.
  void SumTo(std::size_t i, long long& x, std::size_t& before) const {
    std::tie(x, before) = sums_[i / kStep];
    for (std::size_t k = i / kStep * kStep; k < i; ++k) Step(k, x, before);
  }
  // The advance of character i after the script `before` (its own, where it is a letter): an
  // Arabic letter's by the form its neighbours give it (LayoutProofs::ArabicForm), a ligature's on
  // its first letter and none on its second. -1: not proved.
  long long Advance(std::size_t i, std::size_t before) const {
    const std::u32string& t = *t_;
    const std::size_t k = static_cast<std::size_t>(slot_[t[i]]);
    if (!joining_[k]) return advance_[k * scripts_ + before];
    const std::size_t size = joining_.size();
    auto slot = [&](std::size_t j) { return static_cast<std::size_t>(slot_[t[j]]); };
    auto joining = [&](std::size_t j) { return j < t.size() && t[j] < kTabled ? joining_[slot(j)] : 0; };
    const ArabicForm at = ArabicForm::At(
        i, joining, [&](std::size_t j) { return ItemStarts(j); },
        [&](std::size_t j) { return ligature_[slot(j) * size + slot(j + 1)]; });
    if (at.ligature == ArabicForm::kUnmet) return -1;
    if (at.ligature == ArabicForm::kSecond) return 0;  // joined into the letter before it
    return at.ligature >= 0 ? ligatureAdvance_[static_cast<std::size_t>(at.ligature) + at.form] : formed_[k * 4 + at.form];
  }
  // Past character i: its advance, and what a mark on it adds (a picture's, on its pictograph).
  // False where it is not proved.
  bool Step(std::size_t i, long long& x, std::size_t& before) const {
    const std::u32string& t = *t_;
    if (t[i] >= kTabled) {
      if (t[i] == kEmojiPresentation && i > 0 && Pictograph(t[i - 1])) return true;
      const auto it = pictures_.find(PictureKey(i, before));
      if (it == pictures_.end()) return false;
      x += it->second;
      return true;
    }
    const std::size_t k = static_cast<std::size_t>(slot_[t[i]]);
    if (script_[k] >= 0) before = static_cast<std::size_t>(script_[k]);
    const long long advance = Advance(i, before);
    x += advance;
    if (!withMark_.empty() && i + 1 < t.size() && t[i + 1] < kTabled) {
      const std::size_t next = static_cast<std::size_t>(slot_[t[i + 1]]);
      if (mark_[next]) {
        const long long with = withMark_[k * mark_.size() + next];
        if (with == LayoutProofs::OwnAdvances::kUnproved) return false;
        x += with;
      }
    }
    return advance >= 0;
  }
  bool ItemStarts(std::size_t i) const {
    // Most asks lie after the end found last and before the next one: answered at once.
    const std::size_t c = capAt_;
    if (caps_.empty() || ((c == caps_.size() || i < caps_[c]) && (c == 0 || caps_[c - 1] < i))) return false;
    return ItemStartsAmongCaps(i);
  }
  // Kept out of the walk's loop, so that its step stays inline there.
  [[gnu::noinline]] bool ItemStartsAmongCaps(std::size_t i) const {
    // Asked about each character of a walk in the line's order: from the end found last.
    std::size_t c = capAt_;
    if (c > 0 && caps_[c - 1] >= i)
      c = static_cast<std::size_t>(std::lower_bound(caps_.begin(), caps_.end(), i) - caps_.begin());
    while (c < caps_.size() && caps_[c] < i) ++c;
    capAt_ = c;
    return c < caps_.size() && caps_[c] == i;
  }

public:
  // Moves [a, b) to start or end where an item ends outside what shows (`shown` to `shownLast`);
  // false where one ends inside it.
  bool InOneItem(std::size_t& a, std::size_t& b, std::size_t shown, std::size_t shownLast, bool) const {
    return box_cuts::InOneItem(caps_, a, b, shown, shownLast);
  }

private:
  static constexpr char32_t kTabled = LayoutProofs::kCharsBelow;
  static constexpr std::size_t kStep = 256;
  std::span<const std::size_t> caps_;
  mutable std::size_t capAt_ = 0;  // the first of caps_ at or after the character ItemStarts was asked last
  std::array<short, kTabled> slot_;
  std::vector<int> script_;         // by slot: the index of its script, -1: common to scripts
  std::vector<long long> advance_;  // by slot and the script before it
  std::vector<long long> withMark_;  // none, or by the letter's slot and the mark's
  std::vector<char> mark_;           // by slot
  // Of Arabic letters: by slot, how they join (LayoutProofs::OwnAdvanceJoining); by slot and form,
  // the advance; by the slots of a pair, whether a ligature joins it (its index among the ligatures,
  // kApart, kUnmet: the proof never met the two side by side); from that index by form, the advance.
  using ArabicForm = LayoutProofs::ArabicForm;
  static constexpr int kApart = ArabicForm::kApart, kUnmet = ArabicForm::kUnmet;
  std::vector<char> joining_;
  std::vector<long long> formed_;
  std::vector<int> ligature_;
  std::vector<long long> ligatureAdvance_;
  std::size_t scripts_ = 0;
  static constexpr char32_t kEmojiPresentation = LayoutProofs::kEmojiPresentation;
  std::unordered_map<std::uint64_t, long long> pictures_;  // by PictureKey: the picture's advance
  std::vector<std::pair<long long, std::size_t>> sums_;
  long long whole_ = 0;
};

// Where a centred line `whole` pixels wide stands in a box `width` wide: what of it shows, `from` to
// `to` from its left (`shownLeft`, `shownRight` from the left of the box's margins).
struct CentredShown {
  CentredShown(int width, int whole, double shownLeft, double shownRight)
      : whole(whole), from(shownLeft - (width - whole) / 2), to(shownRight - (width - whole) / 2) {}
  bool All() const { return from <= 0 && to >= whole; }
  int whole;
  double from, to;
};

enum class Middle { kKept, kWider, kNone };

// Keeps [a, b) as the middle a centred line shows where, laid out alone, it is laid out as in the
// line (`alike`) and as wide as the line shows it (`inLine` pixels, from `left` from its left: a
// block), and it covers what shows. kWider: a wider middle may; kNone: none will.
template <class Alike>
Middle KeepShownMiddle(const QtMetrics& m, Line& l, bool rtl, std::size_t a, std::size_t b, const CentredShown& shown,
                       Alike&& alike, double left, double inLine) {
  std::u32string kept = l.text.substr(a, b - a);
  if (!Shaped(m, kept, rtl)) return Middle::kWider;
  if (!alike(kept)) return Middle::kNone;
  const LineLayout::ShapedText& alone = m.Layout().ShapeText(kept, rtl);
  if (alone.visual.empty() || alone.visual.front().left != 0 || alone.width != inLine) return Middle::kNone;
  const long long shownFrom = std::llround(left);
  if (shownFrom > shown.from || shownFrom + Sum(alone.adv) < shown.to) return Middle::kWider;
  KeepMiddle(l, std::move(kept), a, b, shown.whole, shownFrom);
  return Middle::kKept;
}

enum class Centred { kNot, kAllShows, kKept };

// Cuts a long centred line to the middle its box shows, placed by `sums` of widths before its
// characters in the line's order (the sums of its advances, OwnAdvanceSums; of its parts' widths,
// PartWidthSums; in `Sums::kUnit` to the pixel), the middle found through the levels the line gives
// its characters (`lineLevels`, at most 2, its implicit ones; none: all at the paragraph's, read left
// to right) without laying out or ordering any of it. The middle lies between the edges `sums`
// gives (Before, After, Widen), never from inside a run of level 2 to outside it; laid out alone it
// takes the levels the line gives it, and shows in the line as a block (LevelRuns::BlockLeft). It is
// kept where it lies at whole pixels as wide as its sums say. kNot where the line is not so, or no
// such middle shows all the box shows.
template <class Sums, class Alike>
Centred CutCentredBySums(const QtMetrics& m, const Sums& sums, const LineLevels* lineLevels, Line& l, bool rtl,
                         int width, double shownLeft, double shownRight, Alike&& alike) {
  const std::size_t n = l.text.size();
  using T = decltype(sums.Whole());
  const T W = sums.Whole();
  if (W / Sums::kUnit > std::numeric_limits<int>::max() / 4) return Centred::kNot;
  const CentredShown shown(width, static_cast<int>(std::llround(static_cast<double>(W) / Sums::kUnit)), shownLeft,
                           shownRight);
  if (shown.All()) return Centred::kAllShows;
  const LevelRuns levels(lineLevels, n, rtl);
  auto at = [&](std::size_t i, T& x) { return sums.At(i, x); };
  const std::size_t left = ShownAtBySums(sums, n, shown.from, levels, rtl),
                    right = ShownAtBySums(sums, n, shown.to, levels, rtl);
  std::size_t a = sums.Before(std::min(left, right)), end = sums.After(std::max(left, right) + 1);
  for (int wider = 0; wider < 6; ++wider) {
    if (wider > 0) sums.Widen(a, end);
    // Not from inside a run of level 2 (a number's digits, words read left to right in a paragraph
    // read right to left) to outside it.
    std::size_t s = 0, e = 0;
    while (levels.Inside(a, 1) && (levels.About(a, s, e, 1), end > e)) a = sums.Before(s);
    while (levels.Inside(end, 1) && (levels.About(end - 1, s, e, 1), a < s)) end = sums.After(e);
    std::size_t b = end;
    if (a == 0 && b >= n) return Centred::kNot;
    if (lineLevels && b < n && !lineLevels->Alone(a, b)) b = lineLevels->SettledEnd(a, b);
    // Laid out alone, the middle is shaped as in the line only inside one of Qt's items.
    if (!sums.InOneItem(a, b, std::min(left, right), std::max(left, right), rtl)) return Centred::kNot;
    if (b <= a || (lineLevels && !lineLevels->Alone(a, b))) continue;
    T x{}, xa{}, xb{};
    if (!levels.BlockLeft(a, b, W, at, x, true) || !at(a, xa) || !at(b, xb)) continue;
    const Middle kept = KeepShownMiddle(m, l, rtl, a, b, shown, alike, static_cast<double>(x) / Sums::kUnit,
                                        static_cast<double>(xb - xa) / Sums::kUnit);
    if (kept == Middle::kKept) return Centred::kKept;
    if (kept == Middle::kNone) return Centred::kNot;
  }
  return Centred::kNot;
}

// A long centred line's implicit levels and where Qt's items end for its length, each found once
// for the sums' roads that ask (each a walk over all of the line).
class CentredLineItems {
public:
  CentredLineItems(const std::u32string& t, bool rtl, const LineLevels& lineLevels)
      : t_(t), rtl_(rtl), lineLevels_(lineLevels) {}
  // Where they settle the line, the line's levels keep them, for every road after and the cut.
  const std::vector<unsigned char>& Levels() {
    if (const std::vector<unsigned char>* whole = lineLevels_.Whole()) return *whole;
    if (!levelsFound_) {
      levelsFound_ = true;
      levels_ = lineLevels_.AllLeftToRight() ? std::vector<unsigned char>(t_.size(), 0) : ImplicitLevels(t_, rtl_);
      if (lineLevels_.Known()) {
        lineLevels_.Found(std::move(levels_));
        if (const std::vector<unsigned char>* whole = lineLevels_.Whole()) return *whole;
      }
    }
    return levels_;
  }
  // Null where the line is too short for an item to end for its length, or its levels are not found.
  const QtItemCaps* Items() {
    if (!mayCap_) mayCap_ = QtItemCaps::MayCap(t_) && Levels().size() == t_.size() && LevelRunOverfillsAnItem();
    if (!*mayCap_) return nullptr;
    if (!items_) items_.emplace(t_, Levels());
    return &*items_;
  }
  // For a road of units' or characters' sums: the line's levels where the implicit ones settle it at
  // most 2 (else null), and where its items end (`caps`: all ends, or only those before letters);
  // null where one ends inside a character.
  const std::vector<unsigned char>* SumsLevels(const LineLevels& lineLevels, bool beforeLetters,
                                               std::vector<std::size_t>& caps) {
    if (!lineLevels.Known()) return nullptr;
    const std::vector<unsigned char>& found = Levels();
    if (found.size() != t_.size() || *std::max_element(found.begin(), found.end()) > 2) return nullptr;
    caps.clear();
    if (const QtItemCaps* ends = Items()) {
      if (ends->splitsCharacter) return nullptr;
      caps = beforeLetters ? ends->BeforeLetters(t_) : ends->at;
    }
    return &found;
  }

private:
  // Whether a run of one level is long enough for one of Qt's items to end inside it for its
  // length: an item starts where the level changes, so a line of short runs (words and their
  // numbers read the other way) has none, found without reading the characters' scripts.
  bool LevelRunOverfillsAnItem() {
    const std::vector<unsigned char>& levels = Levels();
    std::size_t units = 0;  // UTF-16 units since the run started
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (i > 0 && levels[i] != levels[i - 1]) units = 0;
      units += QtItemCaps::UnitsOf(t_[i]);
      if (QtItemCaps::Overfills(units)) return true;
    }
    return false;
  }
  const std::u32string& t_;
  const bool rtl_;
  const LineLevels& lineLevels_;
  std::vector<unsigned char> levels_;  // where the line's levels do not keep them
  bool levelsFound_ = false;
  std::optional<bool> mayCap_;
  std::optional<QtItemCaps> items_;
};

// The sums of a line's units' advances where its characters do not keep their own (shaped scripts:
// syllables, conjuncts, emoji pictures; LayoutProofs::UnitOf), and every two units side by side
// keep theirs (UnitsMeet), found by one walk over the line, the walk's state at the first unit
// from every 256th character kept to find the others from: each unit met is laid out once per
// font, so a line of new words costs its walk and its few new units and meetings.
class UnitSums : public AtAnyCut {
public:
  static constexpr double kUnit = 64;  // 64ths of a pixel
  explicit UnitSums(const LineCuts& cuts) : AtAnyCut(cuts) {}
  // Whether the line's units keep their advances; `levels`: the line's implicit levels; `caps`: where
  // Qt's items end for their length (no two units meet across one; a unit one ends inside is laid
  // out as the line lays it out there, LayoutProofs::UnitAcrossItems).
  bool Proved(const LineLayout& m, const std::u32string& t, const std::vector<unsigned char>& levels,
              std::vector<std::size_t> caps) {
    proofs_ = &m.Proofs();
    t_ = &t;
    levels_ = &levels;
    caps_ = std::move(caps);
    chunks_.clear();
    countedTo_ = 0;
    bounded_ = LayoutProofs::CircleCountsBounded();
    const std::size_t n = t.size();
    Walk w;
    LetterBefore before;
    LayoutProofs::Unit last, lastFirst;  // lastFirst: the first side of the unit before, as Step placed it
    // Where the last unit was a quick one, its unit in the quick table, taken into `last` only where a
    // meeting asks it of the maps: nothing but the long way below keeps quick units.
    const LayoutProofs::Unit* lastQuick = nullptr;
    const std::u32string_view view(t);
    const std::size_t laidOut = proofs_->UnitLayouts();
    // Past a unit laid out alone (new), the new units a stretch ahead are laid out together: a line
    // of known units asks nothing more, one with a few new ones looks at little of it twice.
    std::size_t scanned = 0;
    std::vector<LayoutProofs::MeetingAsked> asked;
    // The walk goes forward: the first of Qt's item ends past the unit's start, and how far into
    // the unit before one ended.
    std::size_t capAt = 0, splitBefore = 0;
    std::uint32_t lastEnds = 0;  // of the last unit where it was a quick one (LayoutProofs::QuickUnit)
    const std::size_t capCount = caps_.size(), mostLayouts = laidOut + std::max(kMostLayouts, n / 2);
    std::size_t nextChunk = 0;
    std::size_t levelRunEnd = 0;  // the end of the run of one level the last quick unit started in
    while (w.i < n) {
      // A line of units mostly new costs a short layout each: past one for every two characters,
      // laid out in parts instead (what it met is kept for the next line).
      if (proofs_->UnitLayouts() > mostLayouts) return false;
      if (w.i >= nextChunk) {
        chunks_.push_back(w);
        nextChunk = chunks_.size() * kStep;
      }
      while (capAt < capCount && caps_[capAt] <= w.i) ++capAt;
      // Most units are a letter's of a character or two met before, in a meeting met before, with no
      // item of Qt's starting at or inside either: found by one look-up each.
      // Past a dotted circle kept, every unit's syllables count (Step): not found so.
      std::size_t size = 0;
      const bool uncounted = w.circles.since == LayoutProofs::CircleRun::kNone ||
                             w.circles.since == LayoutProofs::CircleRun::kUnknown;
      // So is a space between words after a letter's unit.
      if (w.i > 0 && !splitBefore && uncounted) {
        if (const LayoutProofs::QuickUnit* q = proofs_->QuickUnitAt(view, w.i, size, w.letterEnd ? w.script : 0)) {
          const std::size_t start = w.i, e = start + size, a = w.previous;
          const bool itemStarts = capAt > 0 && caps_[capAt - 1] == start;
          const int meeting = levels[a] != levels[start] ? 2 : levels[a] % 2;
          if (!itemStarts && (capAt == capCount || caps_[capAt] >= e) &&
              QuickMeets(q, meeting, lastQuick ? *lastQuick : last, lastEnds)) {
            TakeQuick(w, q, start, e, levels[start - 1] != levels[start], before, lastQuick, lastEnds);
            // The units after it that start inside the same run of a level, short of the next of
            // Qt's item ends: each meets the one before at that level, and no level starts a shaping
            // run there. A long line of one level takes most of its units here.
            if (w.previous >= levelRunEnd) {
              levelRunEnd = w.previous + 1;
              while (levelRunEnd < n && levels[levelRunEnd] == levels[w.previous]) ++levelRunEnd;
            }
            const std::size_t capEnd = capAt < capCount ? caps_[capAt] : n,
                              limit = std::min(levelRunEnd, capEnd);
            const int level = levels[w.previous] % 2;
            while (w.i < limit) {
              if (w.i >= nextChunk) {
                chunks_.push_back(w);
                nextChunk = chunks_.size() * kStep;
              }
              const LayoutProofs::QuickUnit* next = proofs_->QuickUnitAt(view, w.i, size, w.letterEnd ? w.script : 0);
              if (!next || w.i + size > capEnd || !QuickMeets(next, level, *lastQuick, lastEnds)) break;
              TakeQuick(w, next, w.i, w.i + size, false, before, lastQuick, lastEnds);
            }
            continue;
          }
        }
      }
      lastEnds = 0;
      if (lastQuick) {
        last = *lastQuick;
        lastQuick = nullptr;
      }
      ++unitsSummed[0];
      Found found;
      const std::size_t start = w.i, e = found.end = EndAt(view, start, found.hash, found.script);
      const bool itemStarts = capAt > 0 && caps_[capAt - 1] == start;
      const std::size_t split = found.split = capAt < caps_.size() && caps_[capAt] < e ? caps_[capAt] - start : 0;
      // Past a circle kept, Step asks each unit's syllables: those of a stretch ahead are proved together.
      if (!bounded_ && w.circles.since >= 0 && start >= countedTo_) CountAhead(view, w, std::min(n, start + kAhead));
      const Walk prior = w;
      LayoutProofs::Unit u, firstSide;
      const std::size_t layouts = proofs_->UnitLayouts();
      // Never kept as a quick unit: it is asked here wherever it stands, after a space or not.
      const bool moved = MovedByTheOneBefore(view, start);
      if (!Step(w, found, &u, &firstSide)) return false;
      if (!split && !moved && found.script > QChar::Script_Common)
        proofs_->KeepQuickUnit(view, start, e, found.script, u);
      else if (!split && found.script == QChar::Script_Common && prior.letterEnd)
        proofs_->KeepQuickUnit(view, start, e, found.script, u, prior.script);
      if (proofs_->UnitLayouts() != layouts && e >= scanned) {
        scanned = LayOutNewUnits(view, w, std::min(n, e + kAhead));
      }
      if (start > 0 && !itemStarts) {
        const std::size_t a = prior.previous;
        const int meeting = levels[a] != levels[start] ? 2 : levels[a] % 2;
        // Where the unit before is common to scripts, it was laid out after the letter's before it.
        auto context = [&] {
          return prior.letter == a ? std::u32string_view() : view.substr(before.letter, before.letterEnd - before.letter);
        };
        // New meetings are proved together, several in one layout.
        auto ask = [&](const LayoutProofs::MeetingAsked& m) {
          asked.push_back(m);
          if (asked.size() < LayoutProofs::kMeetingsTogether) return true;
          const bool met = proofs_->UnitsMeetAll(asked);
          asked.clear();
          return met;
        };
        if (moved) {
          // Its meeting is proved of the two syllables as they are, never kept by its glyphs.
          if (meeting != 0 || split || splitBefore) return false;
          if (!ask({context(), view.substr(a, start - a), view.substr(start, e - start), last, u, true})) return false;
        } else if (splitBefore) {
          // The unit before is shaped in two items: it meets this one as the line lays it out.
          if (proofs_
                  ->UnitAcrossItems(view.substr(a, start - a), splitBefore, before.script, context(),
                                    view.substr(start, e - start), &u, meeting,
                                    lastFirst.advance >= 0 ? &lastFirst : nullptr)
                  .advance < 0)
            return false;
        } else {
          // A first side whose circle its run leaves out meets the unit before as it ends its item, so
          // laid out (LayoutProofs::BareUnitsMeet).
          const bool bare = split && firstSide.bare;
          const std::u32string_view first = view.substr(a, start - a),
                                    second = view.substr(start, (bare ? start + split : e) - start);
          // Where this unit is common to scripts, it stands after the letter's the walk met last.
          const LayoutProofs::Unit ub =
              !split ? u
              : bare ? firstSide
              : found.script > QChar::Script_Common
                  ? proofs_->UnitOf(second, 0, {})
                  : proofs_->UnitOf(second, prior.script, view.substr(prior.letter, prior.letterEnd - prior.letter));
          if (meeting != 0) {
            if (!proofs_->UnitsMeet(context(), first, last, second, ub, meeting)) return false;
          } else if (const std::optional<bool> known = proofs_->UnitsMet(last, ub, 0)) {
            if (!*known) return false;
          } else {
            if (!ask({context(), first, second, last, ub})) return false;
          }
        }
      }
      before = {prior.letter, prior.letterEnd, prior.script};
      last = u;
      lastFirst = firstSide;
      splitBefore = split;
    }
    if (!proofs_->UnitsMeetAll(asked)) return false;
    whole_ = w.x;
    return true;
  }
  long long Whole() const { return whole_; }
  // Whether the face may move the syllable at i of t by the marks of the one before it (and the
  // space between them: LayoutProofs::NoneReached): a meeting is kept by the glyphs at its units'
  // edges alone, and RO bare starts with the glyph RO with a vowel above does, so a meeting of one
  // would answer for the other.
  bool MovedByTheOneBefore(std::u32string_view t, std::size_t i) const {
    const UnspacedScript* script = UnspacedScriptOf(t[i]);
    if (!script || script->spaced || MarkChar(t[i])) return false;
    const LayoutProofs::AloneSyllables& alone = proofs_->SyllablesAlone(script->script);
    return alone.proved && alone.firstConsonant != 0 && !proofs_->NoneReached(alone, t, i);
  }
  // The sum before the unit at i; false inside a unit.
  bool At(std::size_t i, long long& x) const {
    Walk w = From(i);
    while (w.i < i) Step(w, Find(w.i));
    x = w.x;
    return w.i == i;
  }
  // The sum before the first unit at or after i.
  bool SumBefore(std::size_t i, long long& x) const {
    At(i, x);
    return true;
  }
  // The start of the unit in [from, to) whose advance holds x (sums from the line's start), or of
  // the nearer end's.
  std::size_t IndexAt(long long x, std::size_t from, std::size_t to) const {
    if (from >= to) return from;
    std::size_t c = static_cast<std::size_t>(
        std::upper_bound(chunks_.begin(), chunks_.end(), x, [](long long v, const Walk& w) { return v < w.x; }) -
        chunks_.begin());
    c = std::max<std::size_t>(c, 1) - 1;
    while (c > 0 && chunks_[c].i >= to) --c;
    Walk w = chunks_[c];
    if (w.i < from) w = From(from);
    while (w.i < from) Step(w, Find(w.i));
    std::size_t found = std::min(w.i, to - 1);
    while (w.i < to) {
      found = w.i;
      Step(w, Find(w.i));
      if (w.x > x) break;
    }
    return found;
  }
  // Moves [a, b) to start or end where an item ends outside what shows (`shown` to `shownLast`);
  // false where one ends inside it.
  bool InOneItem(std::size_t& a, std::size_t& b, std::size_t shown, std::size_t shownLast, bool) const {
    return box_cuts::InOneItem(caps_, a, b, shown, shownLast);
  }

private:
  struct Place {
    std::size_t i = 0;                      // the next unit's start
    long long x = 0;                        // the sum before it
    int script = 0;                         // of the last letter's unit
    std::size_t letter = 0, letterEnd = 0;  // the last letter's unit
    std::size_t previous = 0;               // the last unit's start
    std::size_t shaped = 0;                 // where its shaper's run holds it from (past an item's end inside it)
    LayoutProofs::CircleRun circles;        // of the shaping run the next unit stands in
  };
  // Of the walk before the last unit, what its meeting with the next asks: the letter's unit then.
  struct LetterBefore {
    std::size_t letter = 0, letterEnd = 0;
    int script = 0;
  };
  // Whether the quick unit `q` meets the unit before it (`last`; quick, by `lastEnds`, where that is
  // not 0) keeping their advances at `meeting`: by the quick meetings where they know it.
  bool QuickMeets(const LayoutProofs::QuickUnit* q, int meeting, const LayoutProofs::Unit& last,
                  std::uint32_t lastEnds) const {
    std::optional<bool> met = lastEnds ? proofs_->QuickMet(lastEnds, q->ends, meeting) : std::nullopt;
    if (!met && (met = proofs_->UnitsMet(last, q->unit, meeting)) && lastEnds)
      proofs_->KeepQuickMet(lastEnds, q->ends, meeting, *met);
    return met && *met;
  }
  struct Walk : Place {
    Place exact;  // the last place its count of syllables was proved at, where it rests on bounds now
  };
  // Past the quick unit `q` at [start, e) (`levelStarts`: its level starts a shaping run there).
  static void TakeQuick(Walk& w, const LayoutProofs::QuickUnit* q, std::size_t start, std::size_t e, bool levelStarts,
                        LetterBefore& before, const LayoutProofs::Unit*& lastQuick, std::uint32_t& lastEnds) {
    ++unitsSummed[1];
    lastEnds = q->ends;
    before = {w.letter, w.letterEnd, w.script};
    w.x += q->unit.advance;
    // A shaping run starts where the level or a letter's script changes (as Step keeps it).
    if (levelStarts || (q->script && q->script != w.script)) w.circles = LayoutProofs::CircleRun{};
    if (q->script) {
      w.script = q->script;
      w.letter = start;
      w.letterEnd = e;
    }
    w.previous = start;
    w.shaped = start;
    w.circles.lastCircle = w.circles.lastBare = false;
    w.i = e;
    lastQuick = &q->unit;
  }
  // The walk's state at the last kept one at or before i.
  Walk From(std::size_t i) const {
    const auto it =
        std::upper_bound(chunks_.begin(), chunks_.end(), i, [](std::size_t v, const Walk& w) { return v < w.i; });
    return it == chunks_.begin() ? Walk{} : *(it - 1);
  }
  // A unit at its start: where it ends, its text's hash, its first character's script, and how far
  // into it one of Qt's items ends (0: none).
  struct Found {
    std::size_t end = 0;
    std::uint64_t hash = 0;
    int script = 0;
    std::size_t split = 0;
  };
  Found Find(std::size_t i) const {
    Found f;
    f.end = EndAt(*t_, i, f.hash, f.script);
    f.split = SplitAt(i, f.end);
    return f;
  }
  // Past the unit at w.i (`found`): its advance, a letter's alone, any other after the letter
  // before it. False where it keeps none.
  bool Step(Walk& w, const Found& found, LayoutProofs::Unit* out = nullptr, LayoutProofs::Unit* firstOut = nullptr,
            bool exactly = false) const {
    const std::size_t e = found.end, split = found.split;
    const std::u32string_view t(*t_), unit = t.substr(w.i, e - w.i);
    const int script = found.script;
    const bool letter = script > QChar::Script_Common;
    if (!letter && (w.letterEnd == 0 || script != QChar::Script_Common)) return false;
    const int before = letter ? 0 : w.script;
    const std::u32string_view context = letter ? std::u32string_view() : t.substr(w.letter, w.letterEnd - w.letter);
    const LayoutProofs::Unit* known = split ? nullptr : proofs_->FoundUnit(unit, before, found.hash);
    const bool starts = w.i == 0 || std::binary_search(caps_.begin(), caps_.end(), w.i) ||
                        (letter && script != w.script) || (*levels_)[w.i] != (*levels_)[w.i - 1];
    const std::u32string_view letterBefore = t.substr(w.letter, w.letterEnd - w.letter),
                              prior = t.substr(w.shaped, w.i - w.shaped);
    // Units whose syllables are not proved yet are counted by bounds, counted again from the place the
    // count was exact at where those leave a circle in doubt.
    if (!w.circles.unproved) w.exact = w;
    const LayoutProofs::ExactRun again = [&](LayoutProofs::CircleRun& run) { return CountAgain(w, run); };
    const LayoutProofs::ExactRun* exact = bounded_ && !exactly ? &again : nullptr;
    // A first side on a dotted circle (marks on a space, one of Qt's items ending after them) ends its
    // run: its circle is kept or left out as the syllables before it in that run tell.
    LayoutProofs::Unit firstSide{-1};
    if (split) {
      const std::u32string_view side = unit.substr(0, split);
      firstSide = proofs_->UnitOf(side, before, context);
      if (firstSide.advance >= 0 && firstSide.circle &&
          !proofs_->CirclesAlong(w.circles, starts, side, before, letter ? script : w.script, letterBefore, prior,
                                 LayoutProofs::Unit(firstSide), firstSide, exact))
        return false;
    }
    const LayoutProofs::Unit u = split   ? proofs_->UnitAcrossItems(unit, split, before, context, {}, nullptr, 0,
                                                                    firstSide.advance >= 0 ? &firstSide : nullptr)
                                 : known ? *known
                                         : proofs_->UnitOf(unit, before, context);
    if (u.advance < 0) return false;
    // Where its shaper sets it on dotted circles, it keeps the first as the syllables before it tell.
    LayoutProofs::Unit placed = u;
    if (split)
      proofs_->CirclesFromItemStart(w.circles, unit.substr(split));
    else if (!proofs_->CirclesAlong(w.circles, starts, unit, before, letter ? script : w.script, letterBefore, prior, u,
                                    placed, exact))
      return false;
    w.x += placed.advance;
    if (letter) {
      w.script = script;
      w.letter = w.i;
      w.letterEnd = e;
    }
    w.previous = w.i;
    w.shaped = w.i + split;
    w.i = e;
    if (out) *out = placed;
    if (firstOut) *firstOut = firstSide;
    return true;
  }
  // Visits the units Step would ask for from the walk's place `from` up to `to` (as UnitOf's
  // arguments, with their hashes), but for those one of Qt's items ends inside, while `visit` asks
  // for more; where it stopped.
  template <class Visit>
  std::size_t UnitsAhead(std::u32string_view t, const Walk& from, std::size_t to, Visit&& visit) const {
    std::size_t letter = from.letter, letterEnd = from.letterEnd, i = from.i;
    int script = from.script;
    while (i < to) {
      std::uint64_t hash = 0;
      int s = 0;
      const std::size_t e = EndAt(t, i, hash, s);
      const bool isLetter = s > QChar::Script_Common;
      if (!isLetter && (letterEnd == 0 || s != QChar::Script_Common)) break;
      const bool more =
          SplitAt(i, e) ||
          visit(LayoutProofs::UnitAsked{t.substr(i, e - i),
                                        isLetter ? std::u32string_view() : t.substr(letter, letterEnd - letter),
                                        isLetter ? 0 : script},
                i, hash);
      if (isLetter) {
        script = s;
        letter = i;
        letterEnd = e;
      }
      i = e;
      if (!more) break;
    }
    return i;
  }
  // Lays out the new units of the line from the walk's place `from` (those Step would ask for) up
  // to `to` together, several in one layout, before the walk asks for each; where it stopped.
  std::size_t LayOutNewUnits(std::u32string_view t, const Walk& from, std::size_t to) {
    std::vector<LayoutProofs::UnitAsked> asked, counted;
    bool circles = false;  // one of them holds a dotted circle
    auto layOut = [&] {
      proofs_->UnitsOfAll(asked);
      for (const LayoutProofs::UnitAsked& a : asked)
        if (const std::optional<LayoutProofs::Unit> u = proofs_->KnownUnit(a.unit, a.script); u && u->circle)
          circles = true;
      asked.clear();
    };
    std::size_t count = 0;
    const std::size_t end = UnitsAhead(t, from, to, [&](const LayoutProofs::UnitAsked& one, std::size_t i,
                                                         std::uint64_t hash) {
      const std::optional<LayoutProofs::Unit> known = proofs_->KnownUnit(one.unit, one.script, hash);
      if (!known) {
        asked.push_back(one);
        ++count;
      } else {
        circles = circles || known->circle;
      }
      // Those counted before (CountAhead) but new then.
      if (!known || i >= countedTo_) counted.push_back(one);
      if (asked.size() == LayoutProofs::kMeetingsTogether) layOut();
      return count < kMostUnitsTogether;
    });
    layOut();
    // Their syllables too, which the count of dotted circles asks of each unit past a circle kept:
    // where the walk counts them there, or one of them holds a circle (a line without marks on a
    // space asks none).
    if (!bounded_ && (from.circles.since >= 0 || circles)) {
      proofs_->CountsOfAll(counted);
      countedTo_ = std::max(countedTo_, end);
    }
    return end;
  }
  // Proves together the syllables of the known units from the walk's place `from` up to `to`, which
  // the count of dotted circles asks of each (a run past a circle kept, where no new unit laid the
  // stretch out).
  void CountAhead(std::u32string_view t, const Walk& from, std::size_t to) {
    std::vector<LayoutProofs::UnitAsked> counted;
    countedTo_ = UnitsAhead(t, from, to, [&](const LayoutProofs::UnitAsked& one, std::size_t, std::uint64_t) {
      counted.push_back(one);
      return true;
    });
    proofs_->CountsOfAll(counted);
  }
  // The run before the unit at `w` as proved (its count of syllables resting on bounds): its units
  // counted again from the place it was proved at, their syllables proved together first.
  bool CountAgain(const Walk& w, LayoutProofs::CircleRun& run) const {
    Walk a;
    static_cast<Place&>(a) = w.exact;
    std::vector<LayoutProofs::UnitAsked> counted;
    UnitsAhead(*t_, a, w.i, [&](const LayoutProofs::UnitAsked& one, std::size_t, std::uint64_t) {
      counted.push_back(one);
      return true;
    });
    proofs_->CountsOfAll(counted);
    while (a.i < w.i)
      if (!Step(a, Find(a.i), nullptr, nullptr, true)) return false;
    if (a.i != w.i) return false;
    run = a.circles;
    return true;
  }
  // The end of the unit at i of t (LayoutProofs::UnitEnd, its `hash` and `script`), but for a virama
  // alone on a space (a nukta before it or not): Qt's shaper goes on with the syllable such a virama
  // starts into the consonants after it (on a dotted circle, RA and its virama then show as a letter,
  // not as a reph over the consonant after them), so the letter's unit after it is one unit with it,
  // laid out, met and counted whole, where no item of Qt's ends inside the two and both stand at one
  // level. Apart, where that is so, their advances would not add up.
  std::size_t EndAt(std::u32string_view t, std::size_t i, std::uint64_t& hash, int& script) const {
    const std::size_t e = proofs_->UnitEnd(t, i, hash, script);
    if (script != QChar::Script_Common || e >= t.size() || e - i < 2 || QChar::isMark(t[i]) ||
        QChar::combiningClass(t[e - 1]) != 9 || !QChar::isLetter(t[e]) || QChar::script(t[e]) != QChar::script(t[e - 1]) ||
        (*levels_)[e - 1] != (*levels_)[e])
      return e;
    for (std::size_t k = i + 1; k + 1 < e; ++k)
      if (QChar::combiningClass(t[k]) != 7) return e;
    std::uint64_t letterHash = 0;
    int letterScript = 0;
    const std::size_t joined = proofs_->UnitEnd(t, e, letterHash, letterScript);
    if (SplitAt(i, joined)) return e;
    hash = LayoutProofs::UnitHash(t.substr(e, joined - e), hash);
    return joined;
  }
  // How far into the unit [i, e) one of Qt's items ends (0: none).
  std::size_t SplitAt(std::size_t i, std::size_t e) const {
    const auto it = std::upper_bound(caps_.begin(), caps_.end(), i);
    return it != caps_.end() && *it < e ? *it - i : 0;
  }

  static constexpr std::size_t kStep = 256;
  static constexpr std::size_t kMostLayouts = 1024;
  static constexpr std::size_t kMostUnitsTogether = LayoutProofs::kUnitsKept / 2;
  static constexpr std::size_t kAhead = 1024;
  const LayoutProofs* proofs_ = nullptr;
  const std::vector<unsigned char>* levels_ = nullptr;
  std::vector<std::size_t> caps_;
  std::vector<Walk> chunks_;
  std::size_t countedTo_ = 0;  // the walk's units up to here have their syllables proved (CountsOfAll)
  bool bounded_ = true;        // LayoutProofs::CircleCountsBounded
  long long whole_ = 0;
};

// A centred road of proved sums (`Sums`, proved by `prove` over the line's text, levels and
// Qt's item ends): its levels found once for every road (`lineLevels`), `counted` by lines it
// gives up on and lines it places.
template <class Sums, class Prove, class Alike>
bool CutCentredByProvedSums(const QtMetrics& m, const LineCuts& cuts, const LineLevels& lineLevels,
                            CentredLineItems& items, bool beforeLetters, std::size_t (&counted)[2], Prove&& prove,
                            Line& l, bool rtl, int width, double shownLeft, double shownRight, Alike&& alike) {
  std::vector<std::size_t> caps;
  const std::vector<unsigned char>* found = items.SumsLevels(lineLevels, beforeLetters, caps);
  if (!found) return false;
  Sums sums(cuts);
  if (!prove(sums, *found, caps)) {  // the sums may keep a view of `caps`: it lives to the end
    ++counted[0];
    return false;
  }
  if (CutCentredBySums(m, sums, &lineLevels, l, rtl, width, shownLeft, shownRight, alike) == Centred::kNot)
    return false;
  ++counted[1];
  return true;
}

// The sums of the widths of a line's parts (LineLayout::SumsOfParts), at the edges of their
// stretches, or where a part's text ends before the spaces that end it. The parts' road rests on the
// cutter's: a part laid out alone shows in the line as wide as alone, each piece within it (what
// SumsOfParts refuses otherwise), so a middle may end only at such an edge (At). The kParts rows of
// GdiShapedText.LongCentredLinesCutToTheirBoxDrawAsWhole check it against the line laid out whole.
class PartWidthSums {
public:
  using Sums = LineLayout::PartSums;
  static constexpr double kUnit = 1;  // pixels
  bool Found(const LineLayout& m, const std::u32string& t, bool rtl, const std::vector<unsigned char>* levels) {
    m_ = &m;
    t_ = &t;
    return m.SumsOfParts(t, rtl, sums_, levels);
  }
  // The levels found, for the line's levels to keep (none: all at the paragraph's, read left to right).
  std::vector<unsigned char>& Levels() { return sums_.levels; }
  void KeptIn(const LineLevels* levels) { levels_ = levels; }
  double Whole() const { return sums_.before.back(); }
  // The sum before i, where it is known.
  bool At(std::size_t i, double& x) const {
    const std::size_t j = EdgeAtOrAfter(i);
    if (j == sums_.edge.size()) return false;
    if (Place(j) == i) {
      x = sums_.before[j];
      return true;
    }
    // Inside a part: only before the spaces it ends with, at its level.
    const std::size_t from = Place(j - 1), to = Place(j);
    if (Spaces(j - 1) || Spaces(j)) return false;
    for (std::size_t k = i; k < to; ++k)
      if ((*t_)[k] != ' ') return false;
    const bool partRtl = levels_ && (*levels_)[from] % 2 != 0;
    const LineLayout::ShapedPart& part = m_->Part(std::u32string_view(*t_).substr(from, to - from), partRtl);
    // Its spaces are its last pieces read left to right, its first ones read right to left.
    const std::size_t size = part.pieces.size();
    std::size_t k = 0;
    while (k < size && (part.pieces[k].first >= i - from) == partRtl) ++k;
    const double edge = k < size ? part.pieces[k].left : part.width;
    x = sums_.before[j - 1] + (partRtl ? part.width - edge : edge);
    return true;
  }
  // The edge of a stretch whose widths hold x, within [from, to).
  std::size_t IndexAt(double x, std::size_t from, std::size_t to) const {
    const std::size_t j = static_cast<std::size_t>(
        std::upper_bound(sums_.before.begin(), sums_.before.end(), x) - sums_.before.begin());
    return std::clamp(Place(j > 0 ? j - 1 : 0), from, to > from ? to - 1 : from);
  }
  bool SumBefore(std::size_t i, double& x) const { return At(i, x); }
  std::size_t Before(std::size_t i) const { return PartBefore(i); }
  std::size_t After(std::size_t i) const { return PartAfter(i); }
  // As many characters again on either side, out to the parts' edges (or the line's ends).
  void Widen(std::size_t& a, std::size_t& end) const {
    const std::size_t n = t_->size(), size = end - a;
    a = a > size ? PartBefore(a - size) : 0;
    end = n - end > size ? PartAfter(end + size) : n;
  }
  // The start of the part at or before i; the end of the part at or after i (the line's ends).
  std::size_t PartBefore(std::size_t i) const {
    std::size_t j = EdgeAtOrAfter(i);
    if (j == sums_.edge.size() || Place(j) > i) --j;
    while (Spaces(j)) --j;
    return Place(j);
  }
  std::size_t PartAfter(std::size_t i) const {
    std::size_t j = EdgeAtOrAfter(i);
    if (j == sums_.edge.size()) return t_->size();
    while (Spaces(j)) ++j;
    return Place(j);
  }

  // Whether [a, b) lies inside one of Qt's items, as laid out alone it must to be shaped as in the line.
  bool InOneItem(std::size_t& a, std::size_t& b, std::size_t, std::size_t, bool rtl) const {
    return levels_ ? levels_->ItemsAsInLine(a, b) : ItemsAsInLine(*t_, rtl, a, b);
  }

private:
  std::size_t Place(std::size_t j) const { return sums_.edge[j] & ~Sums::kSpaces; }
  bool Spaces(std::size_t j) const { return (sums_.edge[j] & Sums::kSpaces) != 0; }
  std::size_t EdgeAtOrAfter(std::size_t i) const {
    return static_cast<std::size_t>(
        std::lower_bound(sums_.edge.begin(), sums_.edge.end(), i,
                         [](std::uint32_t e, std::size_t at) { return (e & ~Sums::kSpaces) < at; }) -
        sums_.edge.begin());
  }
  const LineLayout* m_ = nullptr;
  const std::u32string* t_ = nullptr;
  const LineLevels* levels_ = nullptr;
  Sums sums_;
};

// The centred road of a line that no proved sums place (CutCentredByProvedSums),
// placed by the widths of its parts summed (parts kept: a line of known words shapes nothing for
// it), what is kept lying between edges of parts, or ending before the spaces a part ends with.
template <class Alike>
bool CutCentredByParts(const QtMetrics& m, const LineLevels& lineLevels, Line& l, bool rtl, int width,
                       double shownLeft, double shownRight, Alike&& alike) {
  PartWidthSums sums;
  if (!sums.Found(m.Layout(), l.text, rtl, lineLevels.Whole())) return false;
  const bool ordered = !sums.Levels().empty();
  if (ordered && *std::max_element(sums.Levels().begin(), sums.Levels().end()) > 2) return false;
  if (ordered) {
    lineLevels.Found(std::move(sums.Levels()));
    sums.KeptIn(&lineLevels);
  }
  const Centred cut =
      CutCentredBySums(m, sums, ordered ? &lineLevels : nullptr, l, rtl, width, shownLeft, shownRight, alike);
  if (cut == Centred::kKept) ++centredByParts;
  return cut != Centred::kNot;
}

// Cuts a long centred line (no ellipsis) to the middle its box shows, `shownLeft` to `shownRight` from
// the left of the box's margins: by proved sums of its advances (CutCentredByProvedSums), or of its parts'
// widths (CutCentredByParts), or else as follows. The line's place is its whole width's: the sum of
// its advances, which its parts' widths side by side give (`PlaceRuns`, parts kept: a line of known
// words shapes nothing for it), without putting the line together. The middle kept lies between two cuts of the
// level `level` (of a line read against its paragraph, the spaces before the end cut left out),
// which, laid out alone, is laid out as the line lays it out there (`alike`: at whole pixels); it
// is drawn from where the line puts its leftmost piece, when the line shows no other piece among
// its own. Anything else stays whole.
template <class Alike>
void CutCentredToBox(const QtMetrics& m, const LineCuts& cuts, LineCuts::Level level, const LineLevels& lineLevels,
                     Line& l, bool rtl, int width, double shownLeft, double shownRight, Alike&& alike) {
  CentredLineItems items(l.text, rtl, lineLevels);
  auto bySums = [&]<class Sums>(std::type_identity<Sums>, bool beforeLetters, std::size_t(&counted)[2], auto&& prove) {
    return CutCentredByProvedSums<Sums>(m, cuts, lineLevels, items, beforeLetters, counted, prove, l, rtl, width,
                                        shownLeft, shownRight, alike);
  };
  using Levels = std::vector<unsigned char>;
  using Caps = std::vector<std::size_t>;
  // Characters that keep their own advances (all of the Basic Multilingual Plane where proved, so no
  // item of Qt's ends inside one); units that keep theirs where characters do not (shaped scripts);
  // characters that keep theirs script by script (words of several scripts, emoji pictures among them).
  if (bySums(std::type_identity<OwnAdvanceSums>{}, true, centredBySums,
             [&](OwnAdvanceSums& sums, const Levels&, Caps& caps) { return sums.Proved(m.Layout(), l.text, caps); }) ||
      bySums(std::type_identity<UnitSums>{}, false, centredByUnits,
             [&](UnitSums& sums, const Levels& levels, Caps& caps) {
               return sums.Proved(m.Layout(), l.text, levels, std::move(caps));
             }) ||
      bySums(std::type_identity<OwnAdvanceSums>{}, true, centredByScripts,
             [&](OwnAdvanceSums& sums, const Levels& levels, Caps& caps) {
               return sums.ProvedByScripts(m.Layout(), l.text, levels, caps);
             }) ||
      CutCentredByParts(m, lineLevels, l, rtl, width, shownLeft, shownRight, alike))
    return;
  const std::u32string& t = l.text;
  const std::size_t n = t.size();
  RunPlaces places;
  if (!PlaceRuns(m.Layout(), t, rtl, places, lineLevels.Whole()) ||
      places.advance > std::numeric_limits<int>::max() / 4)
    return;
  lineLevels.Found(std::move(places.levels));
  const CentredShown shown(width, static_cast<int>(places.advance), shownLeft, shownRight);
  const double from = shown.from, to = shown.to;
  if (shown.All()) return;
  // The middle between cuts of the level, or, where none fits (numbers and their separators among
  // right-to-left words), between any cuts where the middle alone takes the levels the line gives
  // it, ending after its last character that is no space or separator (the line's characters after
  // it settle those). A middle of the level that holds most of the line (its cuts all near one end:
  // right-to-left words with their numbers straight after them) is kept only where the levels cut none.
  enum Pass { kLevel, kByLevels, kWideLevel };
  for (const Pass pass : {kLevel, kByLevels, kWideLevel}) {
    const bool byLevels = pass == kByLevels;
    if (byLevels && (level == LineCuts::Level::Any || !lineLevels.Known())) continue;
    const LineCuts::Level cutLevel = byLevels ? LineCuts::Level::Any : level;
    auto [a, end] = CutsAboutEdges(places, cuts, cutLevel, from, to);
    const bool wide = 2 * (end - a) > n;
    if ((pass == kLevel && wide) || (pass == kWideLevel && !wide)) continue;
    // A middle drawn glyph by glyph (as the line does not draw it: a line of Latin words with a few
    // Hebrew ones), or that the box shows beyond (the spaces left out at its end): one three times
    // as wide, a few times.
    for (int wider = 0; wider < 4; ++wider) {
      if (wider > 0) Widen(cuts, cutLevel, n, a, end);
      std::size_t b = end;
      // Inside a run read against the paragraph, spaces at the end of a stretch alone would stand at
      // the paragraph's level.
      if (level == LineCuts::Level::Against && b < n)
        while (b > a && t[b - 1] == ' ') --b;
      if (byLevels && b < n) b = lineLevels.SettledEnd(a, b);
      if (b <= a || (a == 0 && b >= n) || !lineLevels.ItemsAsInLine(a, b)) break;
      // A middle without a piece of its own (at.left infinite) is as wide as no text alone.
      const MiddlePlace at = PlaceOfMiddle(places, a, b);
      const std::size_t start = a;  // a structured binding, which a lambda may not name
      const Middle kept = KeepShownMiddle(
          m, l, rtl, a, b, shown,
          [&](const std::u32string& stretch) { return alike(stretch) && (!byLevels || lineLevels.Alone(start, b)); },
          at.left, at.next - at.left);
      if (kept == Middle::kKept) return;
      if (kept == Middle::kNone) break;
    }
  }
}

// How many characters a stretch of a long line that reaches `needed` pixels across is looked for
// with first: as many as the font's average characters fill it, and a few more (a cell shows a few
// dozen), twice as many each time it does not reach.
std::size_t FirstWant(const TextLayout& layout, double needed) {
  const int average = std::max(1, static_cast<int>(layout.Metrics().tm.tmAveCharWidth));
  return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0.0, needed) / average) + 8, 16, kLongLine);
}

// Cuts a long line with an end ellipsis to a start that reaches past `needed` before its last cut.
void CutForEllipsis(const TextLayout& layout, const QtMetrics& m, const LineCuts& cuts, Line& l, bool rtl,
                    double needed) {
  const std::u32string& t = l.text;
  for (std::size_t want = FirstWant(layout, needed); want < t.size(); want *= 2) {
    std::size_t last = 0;
    const std::size_t end = CutStart(m, cuts, t, rtl, want, last);
    if (end == 0) return;
    std::u32string kept = t.substr(0, end);
    if (Width(layout.Adv(kept), 0, last) > needed) {
      if (l.underline >= static_cast<int>(end)) l.underline = -1;
      l.text = std::move(kept);
      return;
    }
  }
}

// Cuts a long line aligned left or right to the end it shows there, its start when `start`, which
// reaches past `needed` (`alike` as for CutCentredToBox). `shownEnd`: where a line separator the line
// still holds ends what it shows. An end kept then holds the separator and all that follows it,
// which settle the levels and the separator's room as in the line; a start kept is put beside the
// line's last word before the separator and what follows that (its last cut of the paragraph's
// level before it on), for the room Qt's line leaves there: both laid out with the line's levels
// (both cuts stand between letters read the paragraph's way), the start's glyphs where the line's
// are from the end it shows.
template <class Alike>
void CutEndToBox(const TextLayout& layout, const LineCuts& cuts, LineCuts::Level level, const LineLevels& lineLevels,
                 Line& l, bool start, double needed, Alike&& alike, std::size_t shownEnd = std::u32string::npos) {
  const std::u32string& t = l.text;
  const std::size_t n = t.size(), end = std::min(n, shownEnd);
  // The end beside which a start is kept, from the last cut before the separator.
  std::size_t tail = n;
  if (start && end < n) {
    tail = level == LineCuts::Level::Paragraph ? cuts.Backward(end, level) : 0;
    if (tail == 0 || !lineLevels.ItemsAsInLine(tail, n)) return;
  }
  for (std::size_t want = FirstWant(layout, needed); want < end; want *= 2) {
    std::size_t cut = start ? cuts.Forward(want, level) : cuts.Backward(end - want, level);
    if (cut == 0 || cut >= std::min(end, tail)) return;
    // The start of such a line ends before the spaces at the cut: alone, they would stand at the
    // paragraph's level, in the line they are inside its run.
    if (level == LineCuts::Level::Against && start)
      while (cut > 0 && t[cut - 1] == ' ') --cut;
    if (cut == 0 || !lineLevels.ItemsAsInLine(start ? 0 : cut, n)) return;
    std::u32string kept = start ? t.substr(0, cut) + t.substr(tail) : t.substr(cut);
    if (!alike(kept)) return;
    const std::vector<int> adv = layout.Adv(kept);
    if (start ? Width(adv, 0, cut) > needed : Sum(adv) > needed) {
      if (start)
        l.underline = l.underline >= static_cast<int>(cut) ? -1 : l.underline;
      else
        l.underline = l.underline >= static_cast<int>(cut) ? l.underline - static_cast<int>(cut) : -1;
      l.text = std::move(kept);
      return;
    }
  }
}

// Cuts a long line aligned left or right to the stretch its box shows, found by the levels the line
// gives its characters where no cut of one level fits (numbers and their separators among
// right-to-left words, a line read against its paragraph up to a separator at the paragraph's
// level). The side where the paragraph starts (`startSide`) shows its logical start, or, where the
// line's first run of higher levels is long, what precedes that run and the run's logical end,
// which it shows reversed there; the other side its logical end, or the logical start of its last
// run of higher levels and what follows that run. What is kept is put together from those
// stretches: laid out alone, each character takes the level the line gives it, nothing is shaped
// across where they meet (a change of level), what follows the run takes its faces from the same
// script, and the right side is kept at whole pixels (`alike`), so it shows as the line does there.
template <class Alike>
void CutByLevelsToBox(const TextLayout& layout, const LineCuts& cuts, const LineLevels& lineLevels, Line& l, bool rtl,
                      bool startSide, bool rightSide, double needed, Alike&& alike) {
  const std::u32string& t = l.text;
  const std::size_t n = t.size();
  if (!lineLevels.Known()) return;
  const LineLevels& levels = lineLevels;
  const unsigned base = rtl ? 1 : 0;
  // Whether a cut before i lies inside a run of levels above `above`.
  auto inside = [&](std::size_t i, unsigned above) { return i > 0 && i < n && levels[i - 1] > above && levels[i] > above; };
  // The first run of higher levels on the side where the paragraph starts, the last one on the
  // other: [first, firstEnd), [last, lastEnd) (the levels found from that end only).
  std::size_t first = 0, firstEnd = 0, lastEnd = n, last = n;
  // A run that lasts to the line's end (RunToEnd) has its other end found from the line's end.
  const std::size_t toEnd = lineLevels.RunToEnd();
  if (startSide) {
    while (first < n && levels[first] == base) ++first;
    firstEnd = first;
    while (firstEnd < n && firstEnd < toEnd && levels[firstEnd] > base) ++firstEnd;
    if (firstEnd == toEnd && toEnd < n)
      for (firstEnd = n; firstEnd > first && levels[firstEnd - 1] == base;) --firstEnd;
    else
      while (firstEnd < n && levels[firstEnd] > base) ++firstEnd;
  } else {
    while (lastEnd > 0 && levels[lastEnd - 1] == base) --lastEnd;
    last = lastEnd > toEnd ? toEnd : lastEnd;
    while (last > 0 && levels[last - 1] > base) --last;
  }
  // The script that the characters after i - 1 take from the letters before them.
  auto scriptBefore = [&](std::size_t i) {
    for (std::size_t k = i; k-- > 0;)
      if (QChar::script(static_cast<char32_t>(t[k])) > QChar::Script_Common) return QChar::script(static_cast<char32_t>(t[k]));
    return QChar::Script_Common;
  };
  // Keeps the stretches [a0, b0) and [a1, b1) side by side where they show as in the line.
  auto keep = [&](std::size_t a0, std::size_t b0, std::size_t a1, std::size_t b1) {
    if (b0 <= a0 && b1 <= a1) return false;
    if (!lineLevels.Alone(a0, b0, a1, b1) || !lineLevels.ItemsAsInLine(a0, b0) || !lineLevels.ItemsAsInLine(a1, b1))
      return false;
    if (a1 < b1 && b0 > a0 && a1 != b0 && QChar::script(static_cast<char32_t>(t[a1])) <= QChar::Script_Common &&
        scriptBefore(b0) != scriptBefore(a1))
      return false;
    std::u32string kept = t.substr(a0, b0 - a0) + t.substr(a1, b1 - a1);
    if (!Shaped(layout.Metrics(), kept, rtl) || (rightSide && !alike(kept)) || Sum(layout.Adv(kept)) <= needed)
      return false;
    const int u = l.underline;
    l.underline = u >= static_cast<int>(a0) && u < static_cast<int>(b0)   ? u - static_cast<int>(a0)
                  : u >= static_cast<int>(a1) && u < static_cast<int>(b1) ? static_cast<int>(b0 - a0) + u - static_cast<int>(a1)
                                                                          : -1;
    l.text = std::move(kept);
    return true;
  };
  for (std::size_t want = FirstWant(layout, needed); want < n; want *= 2) {
    if (startSide) {
      // What precedes the first run, and the run's logical end, where the run is longer than wanted.
      if (first < want && firstEnd - first > want) {
        const std::size_t a = cuts.Backward(firstEnd - want, LineCuts::Level::Any);
        if (a > first && !inside(a, base + 1) && keep(0, first, a, firstEnd)) return;
        continue;
      }
      const std::size_t b = lineLevels.SettledEnd(0, cuts.Forward(want, LineCuts::Level::Any));
      if (b >= n) return;
      if (!inside(b, base) && keep(0, b, b, b)) return;
    } else {
      // The last run's logical start, and what follows the run, where the run is longer than wanted.
      if (n - lastEnd < want && lastEnd - last > want) {
        const std::size_t b = lineLevels.SettledEnd(last, cuts.Forward(last + want, LineCuts::Level::Any));
        if (b > last && b < lastEnd && !inside(b, base + 1) && keep(last, b, lastEnd, n)) return;
        continue;
      }
      const std::size_t a = cuts.Backward(n - want, LineCuts::Level::Any);
      if (a == 0) return;
      if (!inside(a, base) && keep(a, n, n, n)) return;
    }
  }
}

// Cuts a long centred line read right to left that is drawn glyph by glyph where read left to right
// (ideographs and their punctuation, Latin words) to the middle its box shows, placed by the sum of
// its advances. Such a line holds no right-to-left letter, so from its first letter read left to
// right to its last such letter or digit (which that letter makes one) it is one run of level 2,
// laid out as read left to right. The few signs and spaces before and after those stand at the
// paragraph's level at the other ends, their widths those they take beside that letter or digit
// (Qt shapes them apart from it). The middle kept starts with such a letter and ends with one or a
// digit, so alone it is that run too. False where the line is not so, or the box shows an end of it.
bool CutPlainAgainstCentred(const QtMetrics& m, Line& l, int width, double shownLeft, double shownRight) {
  const std::u32string& t = l.text;
  const std::size_t n = t.size();
  auto leftToRight = [](char32_t c) { return QChar::direction(c) == QChar::DirL; };
  auto inRun = [](char32_t c) { return QChar::direction(c) == QChar::DirL || QChar::direction(c) == QChar::DirEN; };
  constexpr std::size_t kEnds = 16;
  std::size_t first = 0, last = n;
  while (first < n && first <= kEnds && !leftToRight(t[first])) ++first;
  while (last > first && n - last <= kEnds && !inRun(t[last - 1])) --last;
  if (first > kEnds || n - last > kEnds || last <= first + 1) return false;
  // Before and after the run: neutrals that no digit beside makes part of a number, and no bracket,
  // which would pair with one inside the run and take the paragraph's level there.
  auto apart = [](char32_t c) {
    const QChar::Direction d = QChar::direction(c);
    return (d == QChar::DirON || d == QChar::DirCS || d == QChar::DirES || d == QChar::DirET || d == QChar::DirWS) &&
           !QChar::hasMirrored(c);
  };
  if (!std::all_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(first), apart) ||
      !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(last), t.end(), apart))
    return false;
  if (last < n && QChar::direction(t[last]) == QChar::DirET && QChar::direction(t[last - 1]) == QChar::DirEN)
    return false;
  // Segment and paragraph separators stand at the paragraph's level wherever they are.
  for (char32_t c : t)
    if (c < ' ' || c == 0x85 || c == kLineSeparator || c == kParagraphSeparator) return false;
  if (!m.Plain(t)) return false;
  // The widths of the ends, laid out beside the run's letter or digit next to them.
  auto endWidth = [&](std::size_t from, std::size_t to, std::size_t a, std::size_t b) {
    if (to <= from) return 0LL;
    const LineLayout::ShapedText& shaped = m.Layout().ShapeText(t.substr(a, b - a), true);
    long long w = 0;
    for (std::size_t i = from - a; i < to - a; ++i) w += shaped.adv[i];
    return w;
  };
  const long long before = endWidth(0, first, 0, first + 1), after = endWidth(last, n, last - 1, n);
  long long whole = before + after;
  for (std::size_t i = first; i < last; ++i) whole += m.Advance(t[i]);
  if (whole > std::numeric_limits<int>::max() / 4) return false;
  const CentredShown shown(width, static_cast<int>(whole), shownLeft, shownRight);
  if (shown.All()) return false;
  // The run stands after the end of the line, at the left.
  long long x = after;
  if (shown.from < static_cast<double>(x)) return false;
  std::size_t from = first;
  for (int a = 0; from < last && x + (a = m.Advance(t[from])) <= shown.from; ++from) x += a;
  if (from == last) return false;
  while (from > first && !leftToRight(t[from])) x -= m.Advance(t[--from]);
  const long long left = x;
  std::size_t to = from;
  for (; to < last && x < shown.to; ++to) x += m.Advance(t[to]);
  if (x < shown.to) return false;
  while (to < last && !inRun(t[to - 1])) ++to;
  KeepMiddle(l, t.substr(from, to - from), from, to, static_cast<int>(whole), left);
  return true;
}

bool HangsUnseen(char32_t c);

// Cuts a long centred line that still holds a line separator (what follows it settles the levels
// before it) to the middle its box shows of what stands before the separator. The line is its head,
// up to its last cut of the paragraph's level before the separator, and its tail, the rest (its last
// words, the separator and what follows it): laid out alone, the tail is laid out as the line lays
// out its end, the room Qt's line leaves beside the separator with it (at the line's left, read right
// to left), and the head takes the levels the line gives it (both sides of the cut read the
// paragraph's way). So the head is cut as a centred line of its own, standing beside the tail (and
// the front, below) in a line as wide as all: only those and the middle are laid out. False (the
// line as it was) where it is not so. `separator`: where its first line separator stands.
template <class Alike>
bool CutCentredBeforeSeparator(const TextLayout& layout, const QtMetrics& m, const LineCuts& cuts,
                               LineCuts::Level level, Line& l, std::size_t separator, bool rtl, int width,
                               double shownLeft, double shownRight, Alike&& alike) {
  std::u32string& t = l.text;
  // Read right to left, a line of words read left to right (one run against its paragraph) is cut
  // inside that run, between letters: the head starts the line, the tail's words stand right of it.
  // Marks and spaces before the run (its front) stand at the paragraph's level, at the line's right
  // end, shaped apart from the run (the level ends Qt's item): laid out alone, as wide as there.
  std::size_t front = 0;
  if (rtl && level == LineCuts::Level::Paragraph && cuts.AgainstFrom() != std::u32string::npos) {
    front = cuts.AgainstFrom();
    level = LineCuts::Level::Against;
  }
  const bool against = level == LineCuts::Level::Against;
  // A shorter line is laid out whole by one layout, not in parts beside its tail.
  if (separator == std::u32string::npos || separator == 0 ||
      (level != LineCuts::Level::Paragraph && !(against && rtl)) || t.size() < kWholeWithSeparatorBelow)
    return false;
  const std::size_t head = cuts.Backward(separator, level);
  if (head <= front || !ItemsAsInLine(t, rtl, head, t.size())) return false;
  std::u32string tail = t.substr(head), frontText = t.substr(0, front);
  if (!alike(tail) || (front > 0 && !alike(frontText))) return false;
  const long long besideWidth = Sum(layout.Adv(tail)) + (front > 0 ? Sum(layout.Adv(frontText)) : 0);
  if (besideWidth > std::numeric_limits<int>::max() / 4) return false;
  // Spaces that hang before the separator take no room in the line's width, but Qt's line gives the
  // first its glyph's room where it shows it, and what stands right of it stands that much further
  // right: read right to left, the head. The tail alone places it among its own pieces.
  std::size_t hangs = separator;
  while (hangs > head && HangsBeforeLineSeparator(t[hangs - 1])) {
    // A control or a space with a glyph of its own Qt lays out otherwise: the whole line places it.
    if (!HangsUnseen(t[--hangs])) return false;
  }
  int room = 0;
  if (rtl && hangs < separator) {
    const std::optional<double> found =
        LineCutter::HangingSpaceRoom(t, separator, m.Layout().ShapeText(tail, rtl).visual, head);
    if (!found || *found != std::round(*found)) return false;
    room = static_cast<int>(*found);
  }
  // Read against its paragraph, the head starts the line; the room Qt's line gives the first space
  // hanging before the separator puts it that much left.
  const int beside = static_cast<int>(besideWidth), lead = against ? -room : rtl ? beside + room : 0;
  const int underline = l.underline, whole = l.width;
  if (l.underline >= static_cast<int>(head) || l.underline < static_cast<int>(front)) l.underline = -1;
  if (l.underline >= 0) l.underline -= static_cast<int>(front);
  l.width = -1;
  t.resize(head);
  t.erase(0, front);
  const LineCuts headCuts(m.Layout(), t, rtl);
  if (headCuts.Usable()) {
    const LineLevels headLevels(t, rtl);
    // Centred in a box narrower by the tail and the front, the head stands where it does in the whole
    // line, less the tail's width and the hanging space's room when the tail stands left of it.
    CutCentredToBox(m, headCuts, headCuts.Against() ? LineCuts::Level::Against : LineCuts::Level::Paragraph,
                    headLevels, l, rtl, width - beside, shownLeft - lead, shownRight - lead, alike);
  }
  if (l.width < 0) {
    t = frontText + t + tail;
    l.underline = underline;
    l.width = whole;
    return false;
  }
  l.width += beside;
  l.left += lead;
  return true;
}

// Cuts a long line to the stretch its box shows where that stretch, laid out alone, is laid out as the
// line lays it out there, for a paragraph read either way; a line no cut fits is left whole.
// - An end ellipsis reads the advances of the line's start only: a start that reaches past the box
//   before its last cut, the letter after that cut settling the levels before it as in the line.
// - Aligned left or right, the line shows one end of it: the stretch between that end and a cut at
//   the paragraph's level, which the bidirectional algorithm orders as a block of its own; or, of a
//   line that is one level run read against its paragraph, between that end and a cut inside the
//   level run with letters on both sides, the stretch keeping the levels it has there.
// - Centred, the middle the box shows (CutCentredToBox), between cuts of the same kind.
// Tabs, character extra taken away and justification, which depend on the line's start, stay
// whole, as does a centred line with character extra, which its parts' widths do not count.
// `width`: the box's, less its margins. `reachRight`, `reachLeft`: how far what shows reaches from
// the line's left start, and back from its right end when aligned right. `separator`: where a line
// separator the line still holds stands (it is aligned left or right, and only its ends are cut).
void CutToBox(const TextLayout& layout, const QtMetrics& m, Line& l, UINT fmt, int width, double reachRight,
              double reachLeft, double margin, bool openEnd = false, std::size_t separator = std::u32string::npos) {
  DcObj& dc = layout.Dc();
  const bool endEllipsis = (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
  const bool centred = !endEllipsis && (fmt & DT_CENTER);
  if ((fmt & DT_PATH_ELLIPSIS) || (centred && dc.s.charExtra != 0) || dc.s.charExtra < 0 || dc.s.justBreaks > 0)
    return;
  const bool rtl = layout.Rtl();
  if (!Shaped(m, l.text, rtl)) return;
  if (centred && rtl && CutPlainAgainstCentred(m, l, width, width - reachLeft - margin, reachRight + margin)) return;
  const std::size_t centredSeparator = centred ? l.text.find(kLineSeparator) : std::u32string::npos;
  // A start kept for an end ellipsis is cut only where nothing is shaped across, and one end a box
  // shows beside a letter read the paragraph's way, which a memo's line ends do not change: its
  // cuts are looked for among them.
  const LineCuts cuts(m.Layout(), l.text, rtl, openEnd, !centred);
  if (!cuts.Usable()) return;
  if (endEllipsis) return CutForEllipsis(layout, m, cuts, l, rtl, reachRight + margin);
  // Whether a stretch is laid out as in the line: shaped too, and at whole pixels.
  auto alike = [&](const std::u32string& kept) { return Shaped(m, kept, rtl) && WholePlaces(m.Layout(), kept, rtl); };
  const bool against = cuts.Against();
  const LineCuts::Level level = against ? LineCuts::Level::Against : LineCuts::Level::Paragraph;
  if (centred && CutCentredBeforeSeparator(layout, m, cuts, level, l, centredSeparator, rtl, width,
                                           width - reachLeft - margin, reachRight + margin, alike))
    return;
  const LineLevels lineLevels(l.text, rtl);
  if (centred)
    return CutCentredToBox(m, cuts, level, lineLevels, l, rtl, width, width - reachLeft - margin, reachRight + margin,
                           alike);
  const bool leftEnd = !(fmt & DT_RIGHT);
  // A paragraph read left to right shows its start at its left end, one read right to left its end;
  // a line that is one run read against its paragraph the other way round.
  const bool start = (leftEnd != rtl) != against;
  const std::size_t size = l.text.size();
  // A line with line ends (none of its levels worked out here) keeps the end it shows from beside
  // a letter read the paragraph's way, its run ending or starting there whatever lies beyond; one
  // that still holds a line separator stays whole.
  if (cuts.Controls()) {
    if (separator != std::u32string::npos) return;
    return CutEndToBox(layout, cuts, start ? LineCuts::Level::Start : LineCuts::Level::End, LineLevels(l.text, rtl, true),
                       l, start, (leftEnd ? reachRight : reachLeft) + margin, alike);
  }
  CutEndToBox(layout, cuts, level, lineLevels, l, start, (leftEnd ? reachRight : reachLeft) + margin, alike, separator);
  if (l.text.size() == size && separator == std::u32string::npos)
    CutByLevelsToBox(layout, cuts, lineLevels, l, rtl, leftEnd != rtl, !leftEnd, (leftEnd ? reachRight : reachLeft) + margin,
                     alike);
}

// Cuts a long line drawn glyph by glyph (plain, read left to right) to the stretch its box shows.
// Each glyph stands at the sum of the advances before it, so a stretch draws as the line does there:
// - an end ellipsis, or a line aligned left, keeps a start that reaches past the box;
// - aligned right, an end that reaches back past the box's left (tabs expanded depend on the start);
// - centred, the middle the box shows, placed by the whole line's width (`Line::width`, `left`),
//   which the sum of its advances gives without listing them (not with tabs expanded).
// Only the advances of what is kept are listed. Justification and character extra taken away,
// which make advances depend on the whole line or shrink them, keep the line whole.
// `width`: the box's, less its margins; `reachRight`, `reachLeft` as for CutToBox.
// `endOnly`: of a line not known to be plain, only the end kept need be (its glyphs stand where the
// line's do whatever lies beyond the box); false where it is not, or the line is centred.
bool CutPlainToBox(const TextLayout& layout, const QtMetrics& m, Line& l, UINT fmt, int width, double reachRight,
                   double reachLeft, double margin, bool endOnly = false) {
  DcObj& dc = layout.Dc();
  if ((fmt & DT_PATH_ELLIPSIS) || dc.s.charExtra < 0 || dc.s.justBreaks > 0) return !endOnly;
  const std::u32string& t = l.text;
  const std::size_t n = t.size();
  const bool expandTabs = (fmt & DT_EXPANDTABS) != 0;
  auto keep = [&](std::size_t from, std::size_t to) {
    l.underline = l.underline >= static_cast<int>(from) && l.underline < static_cast<int>(to)
                      ? l.underline - static_cast<int>(from)
                      : -1;
    l.text = t.substr(from, to - from);
  };
  // A start or an end of `length` characters, while it does not reach past `needed`: twice as long.
  // An end starts with a letter, so that the signs after it take their faces as in the line.
  auto keepEnd = [&](bool start, double needed) {
    for (std::size_t length = 64; length < n; length *= 2) {
      std::size_t from = start ? 0 : n - length;
      while (endOnly && !start && from > 0 && !ScriptLetter(t[from])) --from;
      const std::u32string end = t.substr(from, start ? length : n - from);
      if (endOnly && !m.Plain(end)) return false;
      if (Sum(layout.Adv(end)) > needed) {
        keep(from, from + end.size());
        return true;
      }
    }
    return !endOnly || m.Plain(t);
  };
  if ((fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) || !(fmt & (DT_RIGHT | DT_CENTER)))
    return keepEnd(true, reachRight + margin);
  if (expandTabs && t.find(U'\t') != std::u32string::npos) return !endOnly;
  if (!(fmt & DT_CENTER)) return keepEnd(false, reachLeft + margin);
  if (endOnly) return false;
  std::array<int, 256> low;  // the advances of the first 256 characters, at hand
  for (char32_t c = 0; c < 256; ++c) low[c] = m.Advance(c) + dc.s.charExtra;
  auto advance = [&](char32_t c) { return c < 256 ? low[c] : m.Advance(c) + dc.s.charExtra; };
  long long whole = 0;
  for (char32_t c : t) whole += advance(c);
  if (whole > std::numeric_limits<int>::max() / 4) return true;
  // Where DrawText places the line, from the left of its box's margins; what shows, from there.
  const long long x0 = (width - whole) / 2;
  const double shownLeft = width - reachLeft - margin, shownRight = reachRight + margin;
  long long x = x0;
  std::size_t from = 0;
  for (int a = 0; from < n && x + (a = advance(t[from])) <= shownLeft; ++from) x += a;
  const long long left = x - x0;
  std::size_t to = from;
  for (; to < n && x < shownRight; ++to) x += advance(t[to]);
  if (from == 0 && to == n) return true;
  keep(from, to);
  l.width = static_cast<int>(whole);
  l.left = static_cast<int>(left);
  return true;
}

// `shortened`, when given, receives the single line as shown if an ellipsis shortened it.
// Cuts a long line that a box shows only one end of to that end, at an edge of its parts read left
// to right (its start when it overflows to the right or an ellipsis shortens it, its end when it is
// aligned right), kept only where it reaches past the box with the advances it is drawn with.
void CutShapedLineToBox(const TextLayout& layout, const QtMetrics& qm, Line& l, UINT fmt, double reachRight,
                        double reachLeft, double margin) {
  DcObj& dc = layout.Dc();
  const bool endEllipsis = (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
  // What is kept must reach past the box with the advances it is drawn with (a part's width
  // counts a tab as the text stack sets it): asked to reach further until it does.
  auto further = [](double reach) { return std::max(2 * reach, reach + kLongLine); };
  if (!(fmt & (DT_RIGHT | DT_CENTER)) || endEllipsis) {
    // A line that overflows its box to the right, or that an ellipsis shortens, shows only
    // its start: what is kept reaches past the box as the whole line does, so an ellipsis
    // shortens it the same.
    const double needed = reachRight + margin;
    for (double reach = needed;; reach = further(reach)) {
      const std::size_t end = ShownEnd(qm.Layout(), l.text, reach);
      if (end >= l.text.size()) break;
      std::u32string kept = l.text.substr(0, end);
      if (!Shaped(qm, kept, false)) break;
      if (Sum(layout.Adv(kept)) > needed) {
        l.text = std::move(kept);
        break;
      }
    }
  } else if (!(fmt & DT_CENTER) && dc.s.charExtra >= 0 && dc.s.justBreaks <= 0 &&
             !((fmt & DT_EXPANDTABS) && l.text.find(U'\t') != std::u32string::npos)) {
    // Right-aligned, it shows only its end, at the places the whole line gives it (its tabs
    // and justification would depend on its start).
    const double needed = reachLeft + margin;
    for (double reach = needed;; reach = further(reach)) {
      const std::size_t start = ShownStart(qm.Layout(), l.text, reach);
      if (start == 0) break;
      std::u32string kept = l.text.substr(start);
      if (!Shaped(qm, kept, false)) break;
      if (Sum(layout.Adv(kept)) > needed) {
        l.text = std::move(kept);
        l.underline = l.underline >= static_cast<int>(start) ? l.underline - static_cast<int>(start) : -1;
        break;
      }
    }
  }
}

// What a character weighs among neutrals once the classes are settled, by its own class alone:
// left to right, right to left (numbers too), or neither (a neutral, a mark, a number's sign).
enum class Side : unsigned char { None, L, R, EN };
Side SideOf(char32_t c) {
  switch (DirectionOf(c)) {
    case QChar::DirL: return Side::L;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN: return Side::R;
    case QChar::DirEN: return Side::EN;  // left to right after a left-to-right letter, else right to left
    default: return Side::None;
  }
}

// A space Qt hangs before a line separator, outside the line, that draws nothing.
bool HangsUnseen(char32_t c) {
  return c == U' ' || c == 0x3000 || c == 0x205F || (c >= 0x2000 && c <= 0x200A && c != 0x2007);
}

// Whether spaces hang before a line separator (from `hangs` to `separator`) after a number, the
// neutrals after it aside: Qt's line then puts what stands before them further than their widths say.
bool HangAfterNumber(const std::u32string& t, std::size_t hangs, std::size_t separator) {
  if (hangs == separator) return false;
  std::size_t k = hangs;
  while (k > 0 && SideOf(t[k - 1]) == Side::None) --k;
  return k > 0 && (DirectionOf(t[k - 1]) == QChar::DirEN || DirectionOf(t[k - 1]) == QChar::DirAN);
}

// A line shows nothing after its first line separator, and its items end there, so nothing shaped
// before it depends on what follows. Its levels do only through the neutrals before the separator,
// which the first letter or number after it settles, and through the brackets open there that
// close further on: kept up to that letter or number (its marks with it) and those closers, the
// line is laid out as the whole line is where it shows. Without a letter of a script before the
// separator, it is kept up to the first one after it too, whose script the characters common to
// scripts at the line's start take. Kept whole where an embedding or isolate stands in what is
// kept, where more than spaces and signs stand between the separator and that letter, or where a
// tab, a control or a mark on a space follows what is kept: the whole line places what stands
// beside the separator then. Read left to right, where the text before the separator alone takes
// the levels it takes in the line, it is kept alone, without the spaces that hang before the
// separator, and is cut to its box as any line is (read right to left, the line's runs leave room
// for the separator, which the text alone does not); elsewhere the line kept holds the separator,
// and only the roads that keep it and what follows it cut it further (CutEndToBox). Laid out whole,
// the line costs all of what follows.
void KeepBeforeLineSeparator(Line& l, bool rtl) {
  const std::u32string& t = l.text;
  const std::size_t separator = t.find(kLineSeparator), n = t.size();
  if (separator == std::u32string::npos) return;
  bool letter = false;
  for (std::size_t i = 0; i < separator && !letter; ++i) letter = ScriptLetter(t[i]);
  // The text before the separator without the spaces that hang there, where it may be kept alone:
  // it ends in no other space and holds no control.
  std::size_t before = separator;
  while (before > 0 && HangsUnseen(t[before - 1])) --before;
  bool alone = letter && !rtl && before > 0 && !QChar::isSpace(t[before - 1]) &&
               !HangAfterNumber(t, before, separator);
  for (std::size_t i = 0; alone && i < before; ++i) {
    const char32_t c = t[i];
    alone = !(c < U' ' || c == 0x85 || c == kSoftHyphen || c == kParagraphSeparator);
  }
  const bool ordered = rtl || std::any_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(separator), OrderingChar);
  // Read left to right with nothing that orders it, all of it is at the paragraph's level.
  if (alone && !ordered) {
    if (l.underline >= static_cast<int>(before)) l.underline = -1;
    l.text.resize(before);
    return;
  }
  // The first letter or number after the separator, and the first letter of a script.
  std::size_t first = separator + 1, end = separator + 1;
  while (first < n && SideOf(t[first]) == Side::None) ++first;
  if (first == n) return;
  // Only spaces and signs between them: what else the line lays out beside the separator (a tab,
  // a control, a mark) is laid out as the whole line places it.
  for (std::size_t i = separator + 1; i < first; ++i) {
    const QChar::Direction d = DirectionOf(t[i]);
    if (t[i] < U' ' || t[i] == 0x85 || !(d == QChar::DirWS || d == QChar::DirON || d == QChar::DirES ||
                                          d == QChar::DirET || d == QChar::DirCS))
      return;
  }
  end = first + 1;
  if (!letter) {
    std::size_t scriptLetter = separator + 1;
    while (scriptLetter < n && !ScriptLetter(t[scriptLetter])) ++scriptLetter;
    if (scriptLetter == n) return;
    end = std::max(end, scriptLetter + 1);
  }
  bool pairedAcross = false;  // a bracket before the separator paired with one after it
  for (const auto& [open, close] : BracketPairs(t)) {
    if (open >= first) break;
    pairedAcross = pairedAcross || (open < separator && close > separator);
    end = std::max(end, close + 1);
  }
  while (end < n && MarkChar(t[end])) ++end;
  // What leaves a line without its levels found (a tab, a control) is laid out beside what its whole
  // line holds: a line that holds one after what is kept is kept whole. A mark on a space after it
  // does not reach back: the separator ends Qt's items, so its dotted circles count from there.
  bool mirrored = false;
  if (!ImplicitLevelsSettle(std::u32string_view(t).substr(end), mirrored)) return;
  if (n >= kWholeWithSeparatorBelow) end = std::max(end, kWholeWithSeparatorBelow);
  while (end < n && MarkChar(t[end])) ++end;
  if (end >= n || std::any_of(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(end), ExplicitChar)) return;

  // The text before the separator alone: its last letter or number, and the last letter before
  // each of that and the first after the separator (or the paragraph's way), which settle a
  // European number's way. The neutrals after it (the spaces that hang left out: they take no
  // room) take the paragraph's level in the line too unless both sides of them go the other way.
  alone = alone && !pairedAcross;
  std::size_t last = before;
  while (last > 0 && SideOf(t[last - 1]) == Side::None) --last;
  std::size_t neutrals = last;  // past the marks on it
  while (neutrals < before && DirectionOf(t[neutrals]) == QChar::DirNSM) ++neutrals;
  if (alone && last > 0 && neutrals < before) {
    const Side paragraph = rtl ? Side::R : Side::L;
    auto settled = [&](std::size_t i) {
      const Side side = SideOf(t[i]);
      if (side != Side::EN) return side;
      Side strong = paragraph;
      for (std::size_t k = std::min(i, separator); k-- > 0;)
        if (const Side s = SideOf(t[k]); s == Side::L || (s == Side::R && DirectionOf(t[k]) != QChar::DirAN)) {
          strong = s;
          break;
        }
      return strong == Side::L ? Side::L : Side::R;
    };
    const Side lastSide = settled(last - 1);
    alone = !(lastSide != paragraph && lastSide == settled(first));
  }
  if (alone) end = before;
  if (l.underline >= static_cast<int>(end)) l.underline = -1;
  l.text.resize(end);
}

}  // namespace

// Cuts the long lines shown of a clipped box to what the box (`shows`: what the device's clip lets
// show of it, unclipped) shows of them.
bool CutLinesToBox(const TextLayout& layout, const QtMetrics& qm, std::vector<Line>& lines, std::size_t shown,
                   UINT fmt, const RECT& box, const RECT& shows, bool noClip, int leftMargin, int rightMargin,
                   bool openEnd) {
  const DcObj& dc = layout.Dc();
  const int width = (box.right - box.left) - leftMargin - rightMargin;
  // Ink this far past the box does not reach into it.
  const double margin = 2.0 * (qm.tm.tmMaxCharWidth + dc.s.charExtra);
  // How far what shows reaches from a line's start at the left, and back from its end at the right.
  double reachRight = std::max(width, width + rightMargin), reachLeft = width + leftMargin;
  if (noClip) {
    reachRight = std::max(width, shows.right - (box.left + leftMargin));
    reachLeft = (box.right - rightMargin) - shows.left;
  }
  // A line drawn glyph by glyph is cut anywhere; a shaped one where cuts are found about the
  // box's edge first, where they find none at the edges of the line's parts (which walk all of it).
  std::vector<std::size_t> sizes;
  std::vector<bool> plain;
  const bool endShown = (fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) || !(fmt & DT_CENTER);
  // A line that still holds a line separator is cut as any line where it shows its start (an end
  // ellipsis, aligned left read left to right) or is centred; aligned right or read right to left,
  // only by the road that keeps the separator and what follows it (the others would show that).
  std::vector<bool> whole(shown, false);
  for (std::size_t k = 0; k < shown; ++k) {
    if (!openEnd && lines[k].text.size() > kLongLine) KeepBeforeLineSeparator(lines[k], layout.Rtl());
    whole[k] = (layout.Rtl() || (fmt & DT_RIGHT)) && !(fmt & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) &&
               !(layout.Rtl() && (fmt & DT_CENTER)) && lines[k].text.find(kLineSeparator) != std::u32string::npos;
    sizes.push_back(lines[k].text.size());
    plain.push_back(false);
    if (whole[k]) {
      if (openEnd) return false;
      // Aligned left or right, it shows one end: a start before the separator, or an end that
      // keeps the separator and what follows it.
      if (sizes[k] > kLongLine && !(fmt & DT_CENTER))
        CutToBox(layout, qm, lines[k], fmt, width, reachRight, reachLeft, margin, false,
                 lines[k].text.find(kLineSeparator));
      continue;
    }
    // A start or an end shown needs only itself plain: a line's pairs are each proved by a layout.
    plain[k] = sizes[k] > kLongLine && !layout.Rtl() && !qm.BoxGlyphs() && endShown &&
               CutPlainToBox(layout, qm, lines[k], fmt, width, reachRight, reachLeft, margin, true);
    if (!plain[k] && sizes[k] > kLongLine && !layout.Rtl() && !endShown && !Shaped(qm, lines[k].text, false)) {
      plain[k] = true;
      CutPlainToBox(layout, qm, lines[k], fmt, width, reachRight, reachLeft, margin);
    } else if (!plain[k] && sizes[k] > kLongLine)
      CutToBox(layout, qm, lines[k], fmt, width, reachRight, reachLeft, margin, openEnd);
    // An open line is sure of its start only where a road that asks nothing of its end kept one.
    if (openEnd && lines[k].text.size() == sizes[k]) return false;
  }
  if (openEnd) return true;
  for (std::size_t k = 0; k < shown; ++k) {
    Line& l = lines[k];
    if (plain[k] || whole[k] || l.text.size() != sizes[k] || l.text.size() <= kLongLine ||
        (fmt & (DT_RTLREADING | DT_PATH_ELLIPSIS)) || !Shaped(qm, l.text, false))
      continue;
    CutShapedLineToBox(layout, qm, l, fmt, reachRight, reachLeft, margin);
  }
  return true;
}

void CutToEllipsisStart(const TextLayout& layout, const QtMetrics& qm, Line& l, int width) {
  CutShapedLineToBox(layout, qm, l, DT_END_ELLIPSIS, width, width, 0);
}

}  // namespace gdi::box_cuts

std::size_t TextCentredBySums(bool summed) { return gdi::box_cuts::centredBySums[summed ? 1 : 0]; }
std::size_t TextCentredByParts() { return gdi::box_cuts::centredByParts; }
std::size_t TextCentredByUnits(bool summed) { return gdi::box_cuts::centredByUnits[summed ? 1 : 0]; }
std::size_t TextUnitsSummed(bool quickly) {
  return gdi::box_cuts::unitsSummed[1] + (quickly ? 0 : gdi::box_cuts::unitsSummed[0]);
}
std::size_t TextCentredByScripts(bool summed) { return gdi::box_cuts::centredByScripts[summed ? 1 : 0]; }
std::size_t TextStartCutsWalked() { return gdi::box_cuts::startCutsWalked; }
void SetFindLineItemsAlways(bool on) { gdi::box_cuts::itemsByLevelRuns = !on; }
std::size_t TextStretchesInShortLevelRuns() { return gdi::box_cuts::stretchesInShortRuns; }
