// The parts a line is shaped in, each shaped once and kept.
#include "platform/gdi/TextShaperInternal.h"
#include "platform/gdi/TextShaperShared.h"

#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <tuple>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/TextSeams.h"

namespace gdi {

const PartCache::ShapedPart& PartCache::Part(std::u32string_view t, bool rtl) const { return KeptPart(t, rtl).value; }

std::uint64_t PartCache::ShortPartKey(std::u32string_view t, bool rtl) {
  if (t.empty() || t.size() > 3) return 0;
  std::uint64_t key = rtl ? std::uint64_t(1) << 63 : 0;
  for (std::size_t k = 0; k < t.size(); ++k) {
    if (t[k] == 0 || t[k] > 0x10FFFF) return 0;  // would not tell the part from a shorter one
    key |= std::uint64_t(t[k]) << (21 * k);
  }
  return key;
}

const PartCache::TextMap<PartCache::ShapedPart>::Entry& PartCache::KeptPart(std::u32string_view t, bool rtl) const {
  const std::uint64_t shortKey = ShortPartKey(t, rtl);
  if (shortKey != 0) {
    if (shortParts.empty()) shortParts.resize(kShortPartsKept);
    const ShortPart& slot = shortParts[ShortPartSlot(shortKey)];
    if (slot.key == shortKey) {
      slot.entry->Touch();
      return *slot.entry;
    }
  }
  TextMap<ShapedPart>& kept = parts[rtl ? 1 : 0];
  const auto* entry = kept.Find(t);
  if (!entry) {
    std::u32string key(t);
    ShapedPart part = LayOut(key, GraphemeBounds(key), rtl);
    part.withinWidth = std::all_of(part.pieces.begin(), part.pieces.end(), [&](const Piece& piece) {
      return !piece.perChar && piece.left >= 0 && piece.left <= part.width;
    });
    std::size_t bytes = HeldBytes(key) + HeldBytes(part.pieces);
    for (const Piece& p : part.pieces) bytes += p.glyphs.HeldBytes();
    // Pictures and spaces alone (an emoji's part among words) come back in line after line.
    const auto pictureOrSpace = [&](const Piece& p) {
      return std::all_of(key.begin() + static_cast<std::ptrdiff_t>(p.first),
                         key.begin() + static_cast<std::ptrdiff_t>(p.end), [](char32_t c) { return c == ' '; }) ||
             std::any_of(p.glyphs.begin(), p.glyphs.end(),
                         [&](const LineLayout::PlacedGlyph& g) { return layout_.Faces().InColour(g.font); });
    };
    const bool pictures = !part.pieces.empty() && std::all_of(part.pieces.begin(), part.pieces.end(), pictureOrSpace);
    // Keeping it may let others go and empty their slots: this one is filled after.
    entry = &kept.Add(std::move(key), std::move(part), bytes, pictures ? kPictureEntryCalls : 0);
  }
  if (shortKey != 0) shortParts[ShortPartSlot(shortKey)] = ShortPart{shortKey, entry};
  return *entry;
}

bool PartCache::LetGo(UseStamp limit, const std::function<void(const std::u32string&, bool)>& gone) const {
  bool partsGone = false;
  for (std::size_t rtl = 0; rtl < parts.size(); ++rtl)
    parts[rtl].LetGo(limit, [&](const std::u32string& key, const ShapedPart&) {
      partsGone = true;
      if (const std::uint64_t shortKey = ShortPartKey(key, rtl == 1); shortKey != 0 && !shortParts.empty()) {
        ShortPart& slot = shortParts[ShortPartSlot(shortKey)];
        if (slot.key == shortKey) slot = ShortPart{};
      }
      gone(key, rtl == 1);
    });
  return partsGone;
}

}  // namespace gdi
