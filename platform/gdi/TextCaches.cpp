// The one budget of what the text output keeps of all fonts: entries counted as they are kept
// and let go, the fonts' own tables counted when a call uses the font, and the least recently
// used let go across fonts, a step at a time as more is kept past the level held, and all at once
// only when what is kept passes its bound.

#include "platform/gdi/TextCaches.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/gdi/TextSeams.h"

namespace gdi {

namespace {

// The ranks and sizes the hand keeps of a round's entries: past this many, neighbours are merged
// into one, so that finding the next round's rank costs the same however many entries there are.
constexpr std::size_t kRoundRanksKept = 8192;

struct Budget {
  std::vector<const TextCacheOwner*> owners;
  std::size_t bytes = 0;
  std::size_t bound = kTextCacheBytes;
  // The last letting go of all at once: its call, and what was left, which it could not bring
  // under the bound.
  UseStamp trimmedAt = 0;
  std::size_t left = 0;
  std::size_t forgotten = 0;
  bool trimming = false;
  // The ranks and sizes of the entries the hand left in this round, or of every entry at the last
  // letting go of all at once: its room kept, since a table of a budget's entries grown anew costs
  // more in fresh pages than the walk that fills it.
  std::vector<std::pair<UseStamp, std::size_t>> entries;
  // The hand: the font it is at, the highest rank it left there, the rank at or below which
  // entries go in this round (0: none), and the bytes kept past the level since its last step.
  std::size_t hand = 0;
  UseStamp handTop = 0;
  UseStamp limit = 0;
  std::size_t owed = 0;
  // The call in which the hand last ended a round: it walks no further in that call, where all
  // it would pass again is what the call itself keeps.
  UseStamp roundEndedAt = 0;
};

// Kept to the end of the process: fonts held by statics leave it after static destructors.
Budget& budget() {
  static auto* b = new Budget;
  return *b;
}

// What may be kept under the bound: the rest is the heap's free space among it.
std::size_t KeptBound(const Budget& b) { return b.bound / 100 * (100 - kHeapFreeSharePercent); }

// The level the hand holds what is kept about.
std::size_t Level(const Budget& b) { return KeptBound(b) / 100 * kTextCacheKeptPercent; }

// The bytes kept past the level that the hand takes a step for: a few hundred entries passed.
std::size_t StepBytes(const Budget& b) { return std::min<std::size_t>(64u << 10, KeptBound(b) / 64); }

void StartRound(Budget& b) {
  ++text_caches::walk.round;
  b.hand = 0;
  b.handTop = 0;
  b.entries.clear();
}

// Each two neighbours one entry, of their bytes together, ranked as the larger of them: the maps'
// order is their hashes', so the merged stand for the ranks of all as a sample does, and an entry
// far larger than its neighbour keeps its own rank.
void Halve(std::vector<std::pair<UseStamp, std::size_t>>& entries) {
  std::size_t out = 0;
  for (std::size_t k = 0; k + 1 < entries.size(); k += 2) {
    const auto [rank0, bytes0] = entries[k];
    const auto [rank1, bytes1] = entries[k + 1];
    entries[out++] = {bytes0 >= bytes1 ? rank0 : rank1, bytes0 + bytes1};
  }
  if (entries.size() % 2 != 0) entries[out++] = entries.back();
  entries.resize(out);
}

// The hand's step: it passes `allowance` bytes of entries from where it stopped, letting go of
// those ranked at or below the round's limit. At a round's end (once in a call at most), the next
// round's limit is the rank that brings what is kept back to the level, found among the ranks the
// hand left: what the current call has used is not among them, nor what was kept behind the hand,
// which is newer.
void Step(Budget& b, std::size_t allowance) {
  text_caches::Walk& walk = text_caches::walk;
  b.trimming = true;
  walk.allowance = allowance;
  walk.survey = true;
  while (walk.allowance > 0) {
    if (b.hand >= b.owners.size()) {
      const std::size_t level = Level(b);
      b.limit = text_caches::LimitToLetGo(b.entries, b.bytes > level ? b.bytes - level : 0).value_or(0);
      StartRound(b);
      b.roundEndedAt = text_caches::now;
      break;
    }
    const TextCacheOwner* owner = b.owners[b.hand];
    walk.stopped = false;
    owner->LetGo(b.limit);
    if (walk.stopped) break;
    // A font's own tables go only with all its entries: they rank with the highest of them.
    if (owner->used < text_caches::now) text_caches::Kept(std::max(owner->used, b.handTop), owner->tableBytes);
    ++b.hand;
    b.handTop = 0;
  }
  walk.allowance = 0;
  walk.survey = false;
  b.trimming = false;
}

// Lets go of every entry ranked at or below `limit` in one walk; the hand starts its round again.
void LetGoOfAll(Budget& b, UseStamp limit) {
  text_caches::Walk& walk = text_caches::walk;
  ++walk.round;
  walk.allowance = std::numeric_limits<std::size_t>::max();
  for (const TextCacheOwner* owner : std::vector<const TextCacheOwner*>(b.owners)) owner->LetGo(limit);
  walk.allowance = 0;
  StartRound(b);
}

// The entries of all fonts go, lowest ranked first (the least recently used, an entry used over a
// span of calls as if used that much later), until what is kept is back at the level; what the
// current call has used stays. All at once: when the hand falls behind what one call keeps.
void Trim() {
  Budget& b = budget();
  b.trimming = true;
  std::vector<std::pair<UseStamp, std::size_t>>& entries = b.entries;
  entries.clear();
  for (const TextCacheOwner* owner : b.owners) {
    const std::size_t first = entries.size();
    owner->Collect(entries);
    // A font's own tables go only with all its entries: they rank with the highest of them.
    UseStamp tables = owner->used;
    for (std::size_t k = first; k < entries.size(); ++k) tables = std::max(tables, entries[k].first);
    if (owner->used < text_caches::now) entries.emplace_back(tables, owner->tableBytes);
  }
  const std::size_t target = Level(b);
  // What the current call has used is not among the entries.
  const std::optional<UseStamp> limit = text_caches::LimitToLetGo(entries, b.bytes > target ? b.bytes - target : 0);
  if (limit) {
    LetGoOfAll(b, *limit);
  } else {
    StartRound(b);
  }
  b.trimmedAt = text_caches::now;
  b.left = b.bytes;
  b.trimming = false;
}

// Lets go of all at once when over the bound; within one call, only once more for each quarter of
// it added.
void TrimIfOver() {
  Budget& b = budget();
  if (b.bytes <= KeptBound(b) || b.trimming) return;
  if (b.trimmedAt == text_caches::now && b.bytes <= b.left + b.bound / 4) return;
  Trim();
}

// What is kept grew by `added`: past the level, the hand steps on as far as the pace asks.
void Grown(std::size_t added) {
  Budget& b = budget();
  if (b.trimming) return;
  if (b.bytes <= Level(b) || b.roundEndedAt == text_caches::now) {
    b.owed = 0;
    TrimIfOver();
    return;
  }
  b.owed += added;
  if (b.owed >= StepBytes(b)) {
    const std::size_t owed = b.owed;
    b.owed = 0;
    // Four times as fast past halfway to the bound: entries used again before the hand came to them
    // stay, and a round's rank may leave more than planned.
    const bool behind = b.bytes > (Level(b) + KeptBound(b)) / 2;
    Step(b, owed * kTextCacheWalkPace * (behind ? 4 : 1));
  }
  TrimIfOver();
}

}  // namespace

TextCacheOwner::TextCacheOwner() { budget().owners.push_back(this); }

TextCacheOwner::~TextCacheOwner() {
  Budget& b = budget();
  const auto at = std::find(b.owners.begin(), b.owners.end(), this);
  if (at != b.owners.end()) {
    // The hand stays at the font it was at, or moves on to the next.
    const auto place = static_cast<std::size_t>(at - b.owners.begin());
    if (place < b.hand) {
      --b.hand;
    } else if (place == b.hand) {
      b.handTop = 0;
    }
    b.owners.erase(at);
  }
  b.bytes -= tableBytes;
}

namespace text_caches {

// Counted from past the longest span an entry is kept as if used over, so that one kept in the
// first calls has all of it.
UseStamp now = kPictureEntryCalls + 1;
Walk walk;

void Kept(UseStamp rank, std::size_t bytes) {
  Budget& b = budget();
  b.handTop = std::max(b.handTop, rank);
  b.entries.emplace_back(rank, bytes);
  if (b.entries.size() >= kRoundRanksKept) Halve(b.entries);
}

std::optional<UseStamp> LimitToLetGo(std::vector<std::pair<UseStamp, std::size_t>>& entries, std::size_t excess) {
  if (excess == 0 || entries.empty()) return std::nullopt;
  std::size_t total = 0;
  for (const auto& entry : entries) total += entry.second;
  if (total < excess) return std::max_element(entries.begin(), entries.end())->first;
  // The entry at which the sizes summed in rank order first reach `excess` lies in [lo, hi); `need`
  // is what is left to reach after the entries ranked before lo. Each round halves the range.
  auto lo = entries.begin(), hi = entries.end();
  std::size_t need = excess;
  while (hi - lo > 1) {
    const auto mid = lo + (hi - lo - 1) / 2;  // before hi - 1: either way the range shrinks
    std::nth_element(lo, mid, hi);
    std::size_t upToMid = 0;
    for (auto it = lo; it <= mid; ++it) upToMid += it->second;
    if (upToMid >= need) {
      hi = mid + 1;
    } else {
      need -= upToMid;
      lo = mid + 1;
    }
  }
  return lo->first;
}

void Begin(const TextCacheOwner& font) {
  font.used = ++now;
  font.forgotten = false;
  const std::size_t before = budget().bytes;
  TablesCounted(font);
  Grown(budget().bytes > before ? budget().bytes - before : 0);
  // Still over, with nothing of this call kept yet: the font's own tables are what is left.
  if (budget().bytes > KeptBound(budget())) {
    font.ForgetLookUps();
    TablesCounted(font);
  }
}

void Added(std::size_t bytes) {
  budget().bytes += bytes;
  Grown(bytes);
}

void Removed(std::size_t bytes) { budget().bytes -= bytes; }

void TablesCounted(const TextCacheOwner& font) {
  const std::size_t now = font.TableBytes();
  budget().bytes += now - font.tableBytes;
  font.tableBytes = now;
}

void Forgotten(const TextCacheOwner& font) {
  TablesCounted(font);
  font.forgotten = true;
  ++budget().forgotten;
}

std::size_t Bytes() { return budget().bytes; }

void ForgetAll() {
  ++now;
  Budget& b = budget();
  LetGoOfAll(b, std::numeric_limits<UseStamp>::max());
  b.limit = 0;
  b.owed = 0;
}

std::size_t FontsForgotten() { return budget().forgotten; }

}  // namespace text_caches

}  // namespace gdi

std::size_t TextCacheBytes() { return gdi::text_caches::Bytes(); }

void SetTextCacheBound(std::size_t bytes) { gdi::budget().bound = bytes > 0 ? bytes : gdi::kTextCacheBytes; }

std::size_t TextCacheBound() { return gdi::budget().bound; }

void ForgetTextCaches() { gdi::text_caches::ForgetAll(); }
