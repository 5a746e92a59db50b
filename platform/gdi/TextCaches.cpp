// The one budget of what the text output keeps of all fonts: entries counted as they are kept
// and let go, the fonts' own tables counted when a call uses the font, and the least recently
// used let go across fonts once the whole passes the bound.

#include "platform/gdi/TextCaches.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/gdi/TextSeams.h"

namespace gdi {

namespace {

struct Budget {
  std::vector<const TextCacheOwner*> owners;
  std::size_t bytes = 0;
  std::size_t bound = kTextCacheBytes;
  // The last letting go: its call, and what was left, which it could not bring under the bound.
  UseStamp trimmedAt = 0;
  std::size_t left = 0;
  std::size_t forgotten = 0;
  bool trimming = false;
  // Every entry's rank and size at the last letting go, its room kept for the next: grown anew
  // each time, a table of a budget's entries costs more in fresh pages than the walk that fills it.
  std::vector<std::pair<UseStamp, std::size_t>> entries;
};

// Kept to the end of the process: fonts held by statics leave it after static destructors.
Budget& budget() {
  static auto* b = new Budget;
  return *b;
}

// What may be kept under the bound: the rest is the heap's free space among it.
std::size_t KeptBound(const Budget& b) { return b.bound / 100 * (100 - kHeapFreeSharePercent); }

// The entries of all fonts go, lowest ranked first (the least recently used, an entry used over a
// span of calls as if used that much later), until what is kept is back under its share of the
// bound; what the current call has used stays.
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
  const std::size_t target = KeptBound(b) / 100 * kTextCacheKeptPercent;
  // What the current call has used is not among the entries.
  if (const std::optional<UseStamp> limit = text_caches::LimitToLetGo(entries, b.bytes > target ? b.bytes - target : 0))
    for (const TextCacheOwner* owner : std::vector<const TextCacheOwner*>(b.owners)) owner->LetGo(*limit);
  b.trimmedAt = text_caches::now;
  b.left = b.bytes;
  b.trimming = false;
}

// Lets go when over the bound; within one call, only once more for each quarter of it added.
void TrimIfOver() {
  Budget& b = budget();
  if (b.bytes <= KeptBound(b) || b.trimming) return;
  if (b.trimmedAt == text_caches::now && b.bytes <= b.left + b.bound / 4) return;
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
}

std::size_t FontsForgotten() { return budget().forgotten; }

}  // namespace text_caches

}  // namespace gdi

std::size_t TextCacheBytes() { return gdi::text_caches::Bytes(); }

void SetTextCacheBound(std::size_t bytes) { gdi::budget().bound = bytes > 0 ? bytes : gdi::kTextCacheBytes; }

std::size_t TextCacheBound() { return gdi::budget().bound; }

void ForgetTextCaches() { gdi::text_caches::ForgetAll(); }
