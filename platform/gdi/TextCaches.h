#pragma once
// Private to platform/gdi: what the text output keeps of the fonts it has resolved, and the one
// bound on all of it. Every font's shaped clusters, texts and parts, its glyph pictures and its
// own tables count against one budget in bytes; past it, what was used least recently goes,
// whichever font it belongs to, and a font not used since goes with all it keeps.
//
// What the caches hand out lives at least until the next text call begins (`Begin`, when the
// call resolves its DC's font): what a call has used is never let go during that call. The font a
// call begins with keeps its own tables through the call; when those alone pass the bound, what
// they only remember of look-ups goes as the call begins.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gdi {

// ---- The bounds ----
// What the text output may cost the heap, all fonts together.
inline constexpr std::size_t kTextCacheBytes = 64u << 20;
// The part of it left to the heap's free space: entries let go leave holes among those kept, which
// the allocator holds on to (up to 12.5 MB over a stream of distinct cells once 64 MB were kept),
// so what is kept is bounded to the rest.
inline constexpr std::size_t kHeapFreeSharePercent = 25;
// Once over, the lowest ranked entries go until this share of what may be kept has gone (a
// quarter): letting go looks only at the entries about to go (text_caches::Filed), so what a call
// pays for it is what it lets go of, not what stays.
inline constexpr std::size_t kTextCacheLetGoShare = 4;
// The entries are filed by rank in generations of about this share of what may be kept each.
inline constexpr std::size_t kGenerationShare = 128;
// Generations kept at most: past it the two oldest are one (a generation emptied without being let
// go, as when a font goes, still counts what was filed in it).
inline constexpr std::size_t kGenerationsKept = 1024;
// Small tables of a font bounded by a count (each is counted in the font's bytes as well):
// clusters of several characters asked whether they show as one emoji picture, and the
// characters met alone in rows of pictographs (slots, each the last character met there).
inline constexpr std::size_t kColourSequencesKept = 4096;
inline constexpr std::size_t kRowClustersKept = 1024;
// Slots that find the parts of up to three characters again, each the last part met there.
inline constexpr std::size_t kShortPartsKept = 2048;
// Pairs of neighbours across a fallback face's edge proved to stand side by side as plain text.
inline constexpr std::size_t kFallbackPairsKept = 65536;
// Characters beside runs of digits proved to leave the digits as they are alone.
inline constexpr std::size_t kDigitNeighboursKept = 1024;
// Slots that find a pair of syllables about spaces proved again by its characters packed, two a
// hash, each pair met last there (a line of new words asks a few such pairs, most of them new; 24
// bytes each).
inline constexpr std::size_t kSpacedPairSlots = 8192;
// Characters common to scripts proved to keep their face beside the letters of a script.
inline constexpr std::size_t kCommonFacesKept = 4096;
// A text shorter than this (characters) that is put together from kept parts is not kept itself:
// putting it together again costs less than the new memory a kept text's pieces take, which a
// screen of texts never drawn before pays for each of them.
inline constexpr std::size_t kAssembledTextsKeptFrom = 256;
// What a kept glyph picture costs beyond its pixels: its image's own record.
inline constexpr std::size_t kPictureRecordBytes = 320;
// The text calls a part of pictures and spaces, and a picture's cluster, rank as if already used
// over when kept: Qt decodes a colour glyph's image at every shaping of it, which costs as much as
// shaping a few dozen words, while such parts and clusters are few and small (a few thousand
// pictures exist) and come back on screen after screen of new words that would otherwise push
// them out.
inline constexpr std::uint64_t kPictureEntryCalls = 1u << 18;

// ---- What the heap holds ----
// Everything kept is counted as the allocator holds it, not as requested: a block of `requested`
// bytes takes a header and is rounded up (the C library's allocator on 64-bit Linux: 8 bytes of
// header, 16-byte steps, 32 at least; `HeldBytesModel` in the tests compares it with the
// allocator's own answer). Counting requests let small entries (a map's node, a short key) grow
// the heap by up to twice what was counted.
inline constexpr std::size_t HeldBytes(std::size_t requested) {
  if (requested == 0) return 0;
  const std::size_t chunk = (requested + sizeof(std::size_t) + 15) & ~std::size_t(15);
  return chunk < 32 ? 32 : chunk;
}
template <typename T>
std::size_t HeldBytes(const std::vector<T>& v) {
  return HeldBytes(v.capacity() * sizeof(T));
}
// A string short enough to stay inside its object holds nothing more.
inline std::size_t HeldBytes(const std::u32string& s) {
  static const std::size_t inPlace = std::u32string().capacity();
  return s.capacity() > inPlace ? HeldBytes((s.capacity() + 1) * sizeof(char32_t)) : 0;
}
// A hash map's nodes (its next pointer, its element and, at most, the element's hash) and its
// buckets, the elements' own heap aside; a tree map's nodes (three links and a colour).
template <typename Map>
std::size_t HashMapHeldBytes(const Map& m) {
  return m.size() * HeldBytes(2 * sizeof(void*) + sizeof(typename Map::value_type)) +
         (m.bucket_count() > 1 ? HeldBytes(m.bucket_count() * sizeof(void*)) : 0);
}
template <typename Map>
std::size_t TreeMapHeldBytes(const Map& m) {
  return m.size() * HeldBytes(4 * sizeof(void*) + sizeof(typename Map::value_type));
}

// Counts what a map allocates, as the allocator holds it: its nodes and, apart, its buckets
// (arrays of pointers).
struct MapHeld {
  std::size_t nodes = 0, buckets = 0;
  std::size_t Total() const { return nodes + buckets; }
};
template <typename T>
struct CountedAllocator {
  using value_type = T;
  MapHeld* held;
  explicit CountedAllocator(MapHeld* h) noexcept : held(h) {}
  template <typename U>
  CountedAllocator(const CountedAllocator<U>& other) noexcept : held(other.held) {}
  T* allocate(std::size_t n) {
    (std::is_pointer_v<T> ? held->buckets : held->nodes) += HeldBytes(n * sizeof(T));
    return std::allocator<T>{}.allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    (std::is_pointer_v<T> ? held->buckets : held->nodes) -= HeldBytes(n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <typename U>
  bool operator==(const CountedAllocator<U>& other) const noexcept {
    return held == other.held;
  }
};

// Empties a table and gives back what it holds: clear() and `= {}` keep a string's or a vector's
// capacity and a hash map's buckets, which a font let go would hold on to for good.
template <typename T>
void Release(T& table) {
  T().swap(table);
}

using UseStamp = std::uint64_t;

// One font's caches, as the budget sees them.
class TextCacheOwner {
public:
  TextCacheOwner();
  virtual ~TextCacheOwner();
  TextCacheOwner(const TextCacheOwner&) = delete;
  TextCacheOwner& operator=(const TextCacheOwner&) = delete;
  // Lets go of every entry ranked at or below `limit` that the current call has not used, and of
  // the font's own tables as well when the font was.
  virtual void LetGo(UseStamp limit) const = 0;
  // The bytes the font's own tables hold now.
  virtual std::size_t TableBytes() const = 0;
  // Lets go of what the font's own tables only remember of look-ups (pairs, pages of characters,
  // the columns of glyphs, what was put together last), which nothing holds between text calls:
  // when a call begins and its font's tables alone pass the bound.
  virtual void ForgetLookUps() const {}

  mutable UseStamp used = 0;          // the last text call that used the font
  mutable std::size_t tableBytes = 0;  // its tables as last counted
  mutable bool forgotten = false;      // all it kept was let go; the font's source may drop it
};

namespace text_caches {
extern UseStamp now;
// The current text call.
inline UseStamp Now() { return now; }
// A text call begins with `font`: what earlier calls used may go from now on.
void Begin(const TextCacheOwner& font);
// An entry was kept or let go.
void Added(std::size_t bytes);
void Removed(std::size_t bytes);
// The font's tables were counted again.
void TablesCounted(const TextCacheOwner& font);
// The font let go of all it kept, its tables as well.
void Forgotten(const TextCacheOwner& font);
// What is kept of all fonts, as counted.
std::size_t Bytes();
// Entries are filed by rank in generations, each a span of ranks from its start to the next one's:
// an entry lies in a generation whose start is at or below its rank (using it only raises its
// rank, so it stays right where it was filed until letting go passes it again). Letting go takes
// the oldest generations, as many as hold what must go, and looks only at their entries: those
// ranked below the next start go; the others, used since they were filed, are filed again by their
// rank. A generation is split where an entry is filed in it once it holds its share.
// Files `bytes` of an entry ranked `rank` (one kept now: `Now()` and a span); the start of its
// generation.
UseStamp Filed(UseStamp rank, std::size_t bytes);
// The entries letting go has looked at so far: what it costs, which follows what goes and what was
// used since it was filed, not what is kept.
extern std::uint64_t passed;
// Lets go of everything every font keeps (between text calls only).
void ForgetAll();
// Fonts whose entries were all let go so far: a source drops them when it changes.
std::size_t FontsForgotten();
}  // namespace text_caches

// Texts looked up by a view of them, which costs no copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::u32string_view t) const { return std::hash<std::u32string_view>{}(t); }
};

// A map whose entries count against the budget, each with its last use.
template <typename Key, typename Value, typename Hash = std::hash<Key>, typename Equal = std::equal_to<Key>>
class KeptMap {
public:
  struct Entry {
    // The stamps, size and link first, beside the node's own link: letting go reads only these of
    // the entries it passes, so a large value after them adds no cache line to the walk.
    mutable UseStamp used = 0;
    UseStamp added = 0;  // the text call that kept it (earlier: see Add)
    std::size_t bytes = 0;
    void* next = nullptr;  // the next node of its generation in the map (Filing)
    Value value;
    void Touch() const { used = text_caches::Now(); }
    // Letting go goes by rank: an entry used over a span of calls ranks as if used as much later
    // again, so a screen of texts drawn once goes before the parts and pictures every screen uses,
    // and what was used for a while (a font's size left) goes a while after its last use.
    UseStamp Rank() const { return used + (used - added); }
    bool LetGoAt(UseStamp limit) const { return Rank() <= limit && used < text_caches::Now(); }
  };
  KeptMap() = default;
  KeptMap(const KeptMap&) = delete;
  KeptMap& operator=(const KeptMap&) = delete;
  ~KeptMap() { Clear(); }

  // The entry, used now; null when there is none.
  template <typename K>
  const Entry* Find(const K& key) const {
    auto it = map_.find(key);
    if (it == map_.end()) return nullptr;
    it->second.Touch();
    return &it->second;
  }
  // Keeps `value` (`bytes`: what the heap holds of it beyond the entry) under `key`, in place of
  // what it held; ranked as if used over the `span` calls before (kPictureEntryCalls).
  const Entry& Add(Key key, Value value, std::size_t bytes, UseStamp span = 0) {
    const std::size_t before = Bytes();
    auto [it, added] = map_.try_emplace(std::move(key));
    Entry& entry = it->second;
    if (!added) contents_ -= entry.bytes;
    entry.value = std::move(value);
    entry.used = text_caches::Now();
    entry.added = entry.used > span ? entry.used - span : 0;
    entry.bytes = bytes;
    contents_ += bytes;
    // One kept again stays where it was: its rank now is no lower than its generation's start.
    if (added) File(&*it, text_caches::Filed(entry.Rank(), bytes + NodeBytes()));
    Counted(before);  // its node, and the buckets and generations when they grew
    return entry;
  }
  // Lets go of the entries ranked at or below `limit` that the current call has not used;
  // `gone(key, value)` sees each first. Only the generations that may hold them are looked at, the
  // entries found there ranked higher filed again by their rank.
  template <typename Fn>
  void LetGo(UseStamp limit, Fn&& gone) {
    const std::size_t before = Bytes();
    std::size_t taken = 0;
    while (taken < generations_.size() && generations_[taken].start <= limit) ++taken;
    if (taken > 0) {
      // Their entries in one chain, the generations gone before any entry is filed again.
      Node* chain = nullptr;
      for (std::size_t k = taken; k-- > 0;) {
        generations_[k].last->second.next = chain;
        chain = generations_[k].first;
      }
      generations_.erase(generations_.begin(), generations_.begin() + static_cast<std::ptrdiff_t>(taken));
      const std::size_t node = NodeBytes();
      while (chain != nullptr) {
        Node* const at = chain;
        Entry& entry = at->second;
        chain = static_cast<Node*>(entry.next);
        ++text_caches::passed;
        if (!entry.LetGoAt(limit)) {
          File(at, text_caches::Filed(entry.Rank(), entry.bytes + node));
          continue;
        }
        gone(at->first, entry.value);
        contents_ -= entry.bytes;
        map_.erase(map_.find(at->first));
      }
    }
    if (map_.empty()) {  // its buckets go with its last entry
      Map(map_.get_allocator()).swap(map_);
      Release(generations_);
    }
    Counted(before);
  }
  void LetGo(UseStamp limit) {
    LetGo(limit, [](const Key&, const Value&) {});
  }
  void Clear() {
    const std::size_t before = Bytes();
    Map(map_.get_allocator()).swap(map_);  // its buckets go as well
    Release(generations_);
    contents_ = 0;
    Counted(before);
  }
  // What the heap holds for the map: its entries' contents, nodes and buckets.
  std::size_t Bytes() const { return contents_ + held_.Total() + HeldBytes(generations_); }
  bool empty() const { return map_.empty(); }
  std::size_t size() const { return map_.size(); }

private:
  using Map = std::unordered_map<Key, Entry, Hash, Equal, CountedAllocator<std::pair<const Key, Entry>>>;
  using Node = typename Map::value_type;
  // The map's entries of one generation (by its start), linked through their entries.
  struct Generation {
    UseStamp start;
    Node* first;
    Node* last;
  };
  // Puts a node in the map's generation of `start`.
  void File(Node* node, UseStamp start) {
    auto at = generations_.end();
    if (generations_.empty() || generations_.back().start < start) {
      // A generation the map has none of yet, mostly the newest.
    } else if (generations_.back().start == start) {
      at = generations_.end() - 1;
    } else {
      at = std::lower_bound(generations_.begin(), generations_.end(), start,
                            [](const Generation& g, UseStamp s) { return g.start < s; });
    }
    if (at == generations_.end() || at->start != start) {
      node->second.next = nullptr;
      generations_.insert(at, Generation{start, node, node});
      return;
    }
    node->second.next = at->first;
    at->first = node;
  }
  // Every node is as large: each entry's share of them.
  std::size_t NodeBytes() const { return map_.empty() ? 0 : held_.nodes / map_.size(); }
  // Tells the budget how far the map's bytes moved from `before`.
  void Counted(std::size_t before) {
    const std::size_t now = Bytes();
    if (now < before) text_caches::Removed(before - now);
    if (now > before) text_caches::Added(now - before);
  }
  MapHeld held_;  // before the map, which counts into it to its end
  Map map_{CountedAllocator<std::pair<const Key, Entry>>(&held_)};
  std::size_t contents_ = 0;
  // Its entries by generation, the oldest first; none empty.
  std::vector<Generation> generations_;
};

}  // namespace gdi
