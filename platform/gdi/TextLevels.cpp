// The implicit part of the bidirectional algorithm: the levels of one line's characters and their
// order from left to right, so that a line can be cut into parts whose order is known without
// laying the whole line out.

#include "platform/gdi/TextShaperInternal.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <utility>

namespace gdi {

const std::array<unsigned char, kDirectionsTabled>& DirectionTable() {
  static const std::array<unsigned char, kDirectionsTabled> table = [] {
    std::array<unsigned char, kDirectionsTabled> t{};
    for (char32_t k = 0; k < kDirectionsTabled; ++k) t[k] = static_cast<unsigned char>(QChar::direction(k));
    return t;
  }();
  return table;
}

namespace {

enum class Bidi : unsigned char { L, R, AL, EN, ES, ET, AN, CS, NSM, WS, ON };

bool Strong(Bidi b) { return b == Bidi::L || b == Bidi::R || b == Bidi::AL; }

// Numbers count as right to left among neutrals.
Bidi Side(Bidi b) { return b == Bidi::L ? Bidi::L : Bidi::R; }

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> BracketPairs(std::u32string_view t) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  std::vector<std::pair<char32_t, std::size_t>> open;  // the closer each waits for, and where
  auto canonical = [](char32_t c) -> char32_t { return c == 0x2329 ? 0x3008 : c == 0x232A ? 0x3009 : c; };
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    if (DirectionOf(c) != QChar::DirON) continue;
    const QChar::Category cat = QChar::category(c);
    const char32_t mirror = QChar::mirroredChar(c);
    if (mirror == c) continue;
    if (cat == QChar::Punctuation_Open) {
      if (open.size() == 63) break;
      open.emplace_back(canonical(mirror), i);
    } else if (cat == QChar::Punctuation_Close) {
      for (std::size_t k = open.size(); k-- > 0;)
        if (open[k].first == canonical(c)) {
          pairs.emplace_back(open[k].second, i);
          open.resize(k);
          break;
        }
    }
  }
  std::sort(pairs.begin(), pairs.end());
  return pairs;
}

namespace {

constexpr unsigned char kOther = 0xFF;  // a class ImplicitLevels does not settle

// The class of each character below U+3000 (the alphabets, their signs and the general
// punctuation), looked up once: a long line asks it of every character.
const std::array<unsigned char, 0x3000>& ClassTable() {
  static const std::array<unsigned char, 0x3000> table = [] {
    std::array<unsigned char, 0x3000> t{};
    for (char32_t c = 0; c < t.size(); ++c) {
      Bidi b = Bidi::ON;
      switch (DirectionOf(c)) {
        case QChar::DirL: b = Bidi::L; break;
        case QChar::DirR: b = Bidi::R; break;
        case QChar::DirAL: b = Bidi::AL; break;
        case QChar::DirEN: b = Bidi::EN; break;
        case QChar::DirES: b = Bidi::ES; break;
        case QChar::DirET: b = Bidi::ET; break;
        case QChar::DirAN: b = Bidi::AN; break;
        case QChar::DirCS: b = Bidi::CS; break;
        case QChar::DirNSM: b = Bidi::NSM; break;
        case QChar::DirWS:
          // A form feed is whitespace to the levels, but a line end Qt shows as nothing: left to
          // the layout, as the other line ends are (whose class is none settled here).
          if (ShowsNothing(c)) {
            t[c] = kOther;
            continue;
          }
          b = Bidi::WS;
          break;
        case QChar::DirON: b = Bidi::ON; break;
        default: t[c] = kOther; continue;
      }
      t[c] = static_cast<unsigned char>(b);
    }
    return t;
  }();
  return table;
}

unsigned char ClassOf(const std::array<unsigned char, 0x3000>& table, char32_t c) {
  if (c < table.size()) return table[c];
  switch (DirectionOf(c)) {
    case QChar::DirL: return static_cast<unsigned char>(Bidi::L);
    case QChar::DirR: return static_cast<unsigned char>(Bidi::R);
    case QChar::DirAL: return static_cast<unsigned char>(Bidi::AL);
    case QChar::DirEN: return static_cast<unsigned char>(Bidi::EN);
    case QChar::DirES: return static_cast<unsigned char>(Bidi::ES);
    case QChar::DirET: return static_cast<unsigned char>(Bidi::ET);
    case QChar::DirAN: return static_cast<unsigned char>(Bidi::AN);
    case QChar::DirCS: return static_cast<unsigned char>(Bidi::CS);
    case QChar::DirNSM: return static_cast<unsigned char>(Bidi::NSM);
    case QChar::DirWS: return static_cast<unsigned char>(Bidi::WS);
    case QChar::DirON: return static_cast<unsigned char>(Bidi::ON);
    default: return kOther;  // embeddings, isolates, joiners, tabs, line ends
  }
}

// What the classes of a line hold, so that a step with nothing to settle is passed over.
struct Present {
  bool separators = false, terminators = false, brackets = false;
  bool rightToLeft = false;  // a letter or number read right to left
};

constexpr unsigned Bit(Bidi b) { return 1u << static_cast<unsigned>(b); }
// The classes read right to left.
constexpr unsigned kOtherWay = Bit(Bidi::R) | Bit(Bidi::AL) | Bit(Bidi::AN);

// The characters' classes, a mark taking the class of what it marks, digits after Arabic letters
// Arabic numbers and Arabic letters right to left, in one walk; false where a character other than
// those ImplicitLevels settles takes part in the order. A long line asks it of every character:
// the walk keeps its choices out of branches that text of words and numbers alternates.
bool ClassesOf(std::u32string_view t, Bidi edge, std::span<Bidi> type, Present& present) {
  const std::array<unsigned char, 0x3000>& table = ClassTable();
  Bidi marked = edge, strong = edge;
  unsigned seen = 0;  // the classes met, as bits
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char32_t c = t[i];
    const unsigned char code = c < table.size() ? table[c] : ClassOf(table, c);
    if (code == kOther) return false;
    seen |= 1u << code;
    Bidi b = static_cast<Bidi>(code);
    if (b == Bidi::NSM) b = marked;
    marked = b;
    strong = Strong(b) ? b : strong;
    b = b == Bidi::EN && strong == Bidi::AL ? Bidi::AN : b;
    b = b == Bidi::AL ? Bidi::R : b;
    type[i] = b;
  }
  // A mark takes a class met before it (or the edge's), so the marks add none of these.
  present.brackets = (seen & Bit(Bidi::ON)) != 0;
  present.separators = (seen & (Bit(Bidi::ES) | Bit(Bidi::CS))) != 0;
  present.terminators = (seen & Bit(Bidi::ET)) != 0;
  present.rightToLeft = (seen & (Bit(Bidi::R) | Bit(Bidi::AL) | Bit(Bidi::AN))) != 0;
  return true;
}

// Separators and terminators that stay neutrals are neutrals; European numbers after a left-to-right
// letter are left to right.
class SettleRest {
public:
  explicit SettleRest(Bidi edge) : strong_(edge) {}
  Bidi operator()(Bidi b) {
    b = b == Bidi::ES || b == Bidi::ET || b == Bidi::CS ? Bidi::ON : b;
    strong_ = b == Bidi::L || b == Bidi::R ? b : strong_;
    return b == Bidi::EN && strong_ == Bidi::L ? Bidi::L : b;
  }

private:
  Bidi strong_;
};

// Numbers and their separators and terminators settled: what is left is letters of either
// direction, numbers and neutrals, and separators and terminators, which SettleRest settles.
void SettleNumbers(std::span<Bidi> type, const Present& present) {
  const std::size_t n = type.size();
  // A single separator between two numbers of a kind joins them.
  for (std::size_t i = 1; present.separators && i + 1 < n; ++i) {
    if (type[i] != Bidi::ES && type[i] != Bidi::CS) continue;
    const Bidi before = type[i - 1], after = type[i + 1];
    if (before != after) continue;
    if (before == Bidi::EN) type[i] = Bidi::EN;
    if (type[i] == Bidi::CS && before == Bidi::AN) type[i] = Bidi::AN;
  }
  // Terminators next to a European number belong to it.
  for (std::size_t i = 0; present.terminators && i < n;) {
    if (type[i] != Bidi::ET) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && type[j] == Bidi::ET) ++j;
    if ((i > 0 && type[i - 1] == Bidi::EN) || (j < n && type[j] == Bidi::EN))
      std::fill(type.begin() + static_cast<std::ptrdiff_t>(i), type.begin() + static_cast<std::ptrdiff_t>(j), Bidi::EN);
    i = j;
  }
}

// A pair of brackets goes the way of what it holds: the paragraph's way when it holds a
// letter going so, else the other way when it holds such a letter and one precedes it.
void SettleBrackets(std::u32string_view t, std::span<Bidi> type, Bidi edge) {
  const std::size_t n = type.size();
  for (const auto& [open, close] : BracketPairs(t)) {
    const auto strongAt = [&](std::size_t k) { return type[k] == Bidi::L || type[k] == Bidi::R || type[k] == Bidi::EN || type[k] == Bidi::AN; };
    bool same = false, other = false;
    for (std::size_t k = open + 1; k < close; ++k)
      if (strongAt(k)) (Side(type[k]) == edge ? same : other) = true;
    if (!same && !other) continue;
    Bidi to = edge;
    if (!same) {
      Bidi before = edge;
      for (std::size_t k = open; k-- > 0;)
        if (strongAt(k)) {
          before = Side(type[k]);
          break;
        }
      if (before != edge) to = before;
    }
    for (const std::size_t k : {open, close}) {
      type[k] = to;
      // Marks on a bracket go with it.
      for (std::size_t m = k + 1; m < n && DirectionOf(t[m]) == QChar::DirNSM; ++m) type[m] = to;
    }
  }
}

// The levels of characters of settled classes on a paragraph of level `base`, neutrals between
// two sides of one direction taking it and others the paragraph's; `settle` settles each class
// first (SettleRest), where no bracket pair needed them settled before.
template <bool kSettle>
std::vector<unsigned char> LevelsOf(std::u32string_view t, std::span<const Bidi> type, Bidi edge,
                                    unsigned char base) {
  const std::size_t n = type.size();
  std::vector<unsigned char> levels(n, base);
  auto level = [base](Bidi b) -> unsigned char {
    if (base == 0) return b == Bidi::R ? 1 : b == Bidi::L ? 0 : 2;
    return b == Bidi::R ? 1 : 2;
  };
  SettleRest settle(edge);
  Bidi before = edge;  // the side of the last character that is not neutral
  std::size_t neutrals = 0, i = 0;  // where the neutrals before i start
  auto fillNeutrals = [&](Bidi after) {
    std::fill(levels.begin() + static_cast<std::ptrdiff_t>(neutrals), levels.begin() + static_cast<std::ptrdiff_t>(i),
              level(before == after ? before : edge));
  };
  for (; i < n; ++i) {
    const Bidi b = kSettle ? settle(type[i]) : type[i];
    if (b == Bidi::WS || b == Bidi::ON) continue;
    const Bidi side = Side(b);
    if (neutrals < i) fillNeutrals(side);
    levels[i] = level(b);
    before = side;
    neutrals = i + 1;
  }
  if (neutrals < n) fillNeutrals(edge);
  // Spaces at the line's end are at the paragraph's level.
  for (std::size_t k = n; k-- > 0 && DirectionOf(t[k]) == QChar::DirWS;) levels[k] = base;
  return levels;
}

}  // namespace

namespace {

// ImplicitLevelsSettle, the classes met gathered only where asked: every character of a long line
// passes here.
template <bool kClassesMet>
bool Settle(std::u32string_view t, bool& mirrored, unsigned& met) {
  const std::array<unsigned char, 0x3000>& table = ClassTable();
  mirrored = false;
  for (const char32_t c : t) {
    const unsigned char code = c < table.size() ? table[c] : ClassOf(table, c);
    if (code == kOther) return false;
    if constexpr (kClassesMet) met |= 1u << code;
    mirrored = mirrored || (code == static_cast<unsigned char>(Bidi::ON) && QChar::mirroredChar(c) != c);
  }
  return true;
}

}  // namespace

bool ImplicitLevelsSettle(std::u32string_view t, bool& mirrored, bool* otherWay) {
  unsigned met = 0;  // the classes met, as bits
  if (!otherWay) return Settle<false>(t, mirrored, met);
  if (!Settle<true>(t, mirrored, met)) return false;
  *otherWay = (met & kOtherWay) != 0;
  return true;
}

std::vector<unsigned char> ImplicitLevels(std::u32string_view t, bool rtl) {
  // Read left to right, a line with nothing read the other way is all at level 0: found by its
  // classes alone, before any is kept (a long line of one script left to right asks it of every
  // character).
  if (!rtl) {
    const std::array<unsigned char, 0x3000>& table = ClassTable();
    std::size_t i = 0;
    for (; i < t.size(); ++i) {
      const unsigned char code = t[i] < table.size() ? table[t[i]] : ClassOf(table, t[i]);
      if (code == kOther) return {};
      if ((1u << code) & kOtherWay) break;
    }
    if (i == t.size()) return std::vector<unsigned char>(t.size(), 0);
  }
  const Bidi edge = rtl ? Bidi::R : Bidi::L;
  // The classes of a short line on the stack: a cell's line and each word of it ask for levels.
  std::array<Bidi, 128> shortType;
  std::vector<Bidi> longType(t.size() > shortType.size() ? t.size() : 0);
  const std::span<Bidi> type = longType.empty() ? std::span(shortType).first(t.size()) : std::span(longType);
  Present present;
  if (!ClassesOf(t, edge, type, present)) return {};
  // Read left to right with nothing read the other way, numbers take the letters' level and so does
  // every neutral and bracket: all of the line is at the paragraph's.
  if (!rtl && !present.rightToLeft) return std::vector<unsigned char>(t.size(), 0);
  SettleNumbers(type, present);
  const unsigned char base = rtl ? 1 : 0;
  if (!present.brackets) return LevelsOf<true>(t, type, edge, base);
  SettleRest settle(edge);
  for (Bidi& b : type) b = settle(b);
  SettleBrackets(t, type, edge);
  return LevelsOf<false>(t, type, edge, base);
}

std::vector<std::size_t> VisualOrder(const std::vector<unsigned char>& levels) {
  std::vector<std::size_t> order(levels.size());
  VisualOrder(levels, order);
  return order;
}

void VisualOrder(const std::vector<unsigned char>& levels, std::span<std::size_t> order) {
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (levels.empty()) return;
  const unsigned high = *std::max_element(levels.begin(), levels.end());
  const unsigned lowOdd = *std::min_element(levels.begin(), levels.end()) | 1u;
  // From the highest level down to the lowest odd one, each run at or above it reverses.
  for (unsigned level = high; level >= lowOdd; --level)
    for (std::size_t i = 0; i < order.size();) {
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
}

VisualPlaces::VisualPlaces(const std::vector<unsigned char>& levels) {
  std::size_t runs = levels.empty() ? 0 : 1;
  for (std::size_t i = 1; i < levels.size(); ++i) runs += levels[i] != levels[i - 1];
  runs_.reserve(runs);  // one block, not one for each doubling
  for (std::size_t i = 0; i < levels.size(); ++i)
    if (runs_.empty() || runs_.back().level != levels[i])
      runs_.push_back(Run{i, i + 1, 0, levels[i]});
    else
      runs_.back().end = i + 1;
  if (runs_.empty()) return;
  // The runs from left to right, reversed as VisualOrder reverses the characters; a cell's few
  // on the stack.
  std::array<std::size_t, 32> shortOrder;
  std::vector<std::size_t> longOrder(runs_.size() > shortOrder.size() ? runs_.size() : 0);
  const std::span<std::size_t> order =
      longOrder.empty() ? std::span(shortOrder).first(runs_.size()) : std::span(longOrder);
  for (std::size_t r = 0; r < order.size(); ++r) order[r] = r;
  unsigned high = 0, lowOdd = 255;
  for (const Run& run : runs_) high = std::max<unsigned>(high, run.level), lowOdd = std::min<unsigned>(lowOdd, run.level);
  lowOdd |= 1u;
  for (unsigned level = high; level >= lowOdd; --level)
    for (std::size_t i = 0; i < order.size();) {
      if (runs_[order[i]].level < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < order.size() && runs_[order[j]].level >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i), order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  std::size_t place = 0;
  for (std::size_t r : order) {
    runs_[r].place = place;
    place += runs_[r].end - runs_[r].start;
  }
}

std::size_t VisualPlaces::operator()(std::size_t i) const {
  if (last_ >= runs_.size() || i < runs_[last_].start) last_ = 0;
  if (i >= runs_[last_].end && last_ + 1 < runs_.size() && i < runs_[last_ + 1].end) {
    ++last_;
  } else if (i >= runs_[last_].end) {
    const auto after =
        std::upper_bound(runs_.begin(), runs_.end(), i, [](std::size_t k, const Run& run) { return k < run.start; });
    last_ = static_cast<std::size_t>(std::prev(after) - runs_.begin());
  }
  const Run& run = runs_[last_];
  // A run at an odd level reads right to left: its last character stands leftmost.
  return run.place + (run.level % 2 ? run.end - 1 - i : i - run.start);
}

}  // namespace gdi
