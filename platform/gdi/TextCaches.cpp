// The one budget of what the text output keeps of all fonts: entries counted as they are kept
// and let go, the fonts' own tables counted when a call uses the font, and the least recently
// used let go across fonts, a share at a time, once the whole passes the bound.

#include "platform/gdi/TextCaches.h"

#include <algorithm>
#include <limits>

#include "platform/gdi/TextSeams.h"

namespace gdi {

namespace {

// A span of ranks, from its start to the next generation's, and the bytes filed in it since: what
// its entries hold at most, but for what went with a font or was kept again in place.
struct Generation {
  UseStamp start;
  std::size_t filed;
};

struct Budget {
  std::vector<const TextCacheOwner*> owners;
  std::size_t bytes = 0;
  std::size_t bound = kTextCacheBytes;
  // The last letting go: its call, and what was left, which it could not bring under the bound.
  UseStamp trimmedAt = 0;
  std::size_t left = 0;
  std::size_t forgotten = 0;
  bool trimming = false;
  // By start, the oldest first; the first from no rank at all.
  std::vector<Generation> generations{Generation{0, 0}};
};

// Kept to the end of the process: fonts held by statics leave it after static destructors.
Budget& budget() {
  static auto* b = new Budget;
  return *b;
}

// What may be kept under the bound: the rest is the heap's free space among it.
std::size_t KeptBound(const Budget& b) { return b.bound / 100 * (100 - kHeapFreeSharePercent); }

// What one letting go lets go of, about.
std::size_t LetGoBytes(const Budget& b) { return KeptBound(b) / kTextCacheLetGoShare; }

// The entries of all fonts go, lowest ranked first (the least recently used, an entry used over a
// span of calls as if used that much later), until a share of what may be kept has gone: the
// oldest generations, as many as were filed with that much, and again while it is not enough (some
// of their entries were used since, or went already). What the current call has used stays; when
// only the newest generation is left, everything else goes.
void Trim() {
  Budget& b = budget();
  b.trimming = true;
  const std::size_t target = KeptBound(b) - LetGoBytes(b);
  bool all = false;
  while (b.bytes > target && !all) {
    std::vector<Generation>& generations = b.generations;
    std::size_t taken = 0, filed = 0;
    while (taken + 1 < generations.size() && filed < b.bytes - target) filed += generations[taken++].filed;
    all = taken == 0;
    const UseStamp limit = all ? std::numeric_limits<UseStamp>::max() : generations[taken].start - 1;
    for (const TextCacheOwner* owner : std::vector<const TextCacheOwner*>(b.owners)) owner->LetGo(limit);
    // Each generation wholly at or below the limit was emptied (what the call used, filed again).
    while (generations.size() > 1 && generations[1].start - 1 <= limit) generations.erase(generations.begin());
    if (all) generations.front().filed = b.bytes;
  }
  b.trimmedAt = text_caches::now;
  b.left = b.bytes;
  b.trimming = false;
}

// Lets go when over the bound; within one call, only once more for each share let go added.
void TrimIfOver() {
  Budget& b = budget();
  if (b.bytes <= KeptBound(b) || b.trimming) return;
  if (b.trimmedAt == text_caches::now && b.bytes <= b.left + LetGoBytes(b)) return;
  Trim();
}

}  // namespace

TextCacheOwner::TextCacheOwner() { budget().owners.push_back(this); }

TextCacheOwner::~TextCacheOwner() {
  Budget& b = budget();
  b.owners.erase(std::remove(b.owners.begin(), b.owners.end(), this), b.owners.end());
  b.bytes -= tableBytes;
}

namespace text_caches {

// Counted from past the longest span an entry is kept as if used over, so that one kept in the
// first calls has all of it.
UseStamp now = kPictureEntryCalls + 1;
std::uint64_t passed = 0;

UseStamp Filed(UseStamp rank, std::size_t bytes) {
  Budget& b = budget();
  std::vector<Generation>& generations = b.generations;
  // Ranked below every generation, as what is kept now once letting go passed it: the first
  // starts from there.
  if (generations.front().start > rank) generations.front().start = rank;
  // Mostly the newest: what is kept now.
  auto at = generations.end() - 1;
  if (at->start > rank)
    at = std::upper_bound(generations.begin(), generations.end(), rank,
                          [](UseStamp r, const Generation& g) { return r < g.start; }) - 1;
  auto k = static_cast<std::size_t>(at - generations.begin());
  if (generations[k].filed >= KeptBound(b) / kGenerationShare && generations[k].start < rank) {
    generations.insert(generations.begin() + static_cast<std::ptrdiff_t>(++k), Generation{rank, 0});
    if (generations.size() > kGenerationsKept) {  // the two oldest as one
      generations[0].filed += generations[1].filed;
      generations.erase(generations.begin() + 1);
      --k;
    }
  }
  generations[k].filed += bytes;
  return generations[k].start;
}

void Begin(const TextCacheOwner& font) {
  font.used = ++now;
  font.forgotten = false;
  TablesCounted(font);
  TrimIfOver();
  // Still over, with nothing of this call kept yet: the font's own tables are what is left.
  if (budget().bytes > KeptBound(budget())) {
    font.ForgetLookUps();
    TablesCounted(font);
  }
}

void Added(std::size_t bytes) {
  budget().bytes += bytes;
  TrimIfOver();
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
  for (const TextCacheOwner* owner : std::vector<const TextCacheOwner*>(budget().owners))
    owner->LetGo(std::numeric_limits<UseStamp>::max());
  budget().generations.assign(1, Generation{0, 0});
}

std::size_t FontsForgotten() { return budget().forgotten; }

}  // namespace text_caches

}  // namespace gdi

std::size_t TextCacheBytes() { return gdi::text_caches::Bytes(); }

void SetTextCacheBound(std::size_t bytes) { gdi::budget().bound = bytes > 0 ? bytes : gdi::kTextCacheBytes; }

std::size_t TextCacheBound() { return gdi::budget().bound; }

void ForgetTextCaches() { gdi::text_caches::ForgetAll(); }
