// The parts a line is shaped in, each shaped once and kept.
#include "platform/gdi/TextShaperInternal.h"
#include "platform/gdi/TextShaperShared.h"

#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <tuple>

#include "platform/core/Graphemes.h"
#include "platform/core/Utf8.h"
#include "platform/gdi/TextItems.h"
#include "platform/gdi/TextPlain.h"
#include "platform/gdi/TextProofs.h"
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
    ShapedPart part = LayOut(key, *ClusterBounds(key), rtl);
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

namespace {
// Parts holding characters of the Hebrew block laid out by Qt, put together in visual order (tests).
std::size_t hebrewParts[2] = {0, 0};
std::size_t hebrewCharacters = 0;  // characters of the parts put together in visual order (tests)
bool picturesLaidOut = false;    // SetLayOutPicturesBesideSpaces
bool plainPartsLaidOut = false;  // SetLayOutPlainParts
bool accentedPartsLaidOut = false;  // SetLayOutAccentedParts
bool arabicPartsLaidOut = false;    // SetLayOutArabicParts
std::size_t arabicPartsInForms = 0;  // TextArabicPartsInForms

// The letters an Arabic part put together from its forms may hold, and the space: those that join
// (no hamza, tatweel or letter beyond the basic alphabet), proved as one alphabet once per font.
const std::u32string& ArabicAlphabet() {
  static const std::u32string alphabet = [] {
    std::u32string a = U" ";
    for (char32_t c = 0x622; c <= 0x64A; ++c)
      if ((c <= 0x63A || c >= 0x641) && LayoutProofs::OwnAdvanceJoining(c) != 0) a += c;
    return a;
  }();
  return alphabet;
}

// A combining accent of the first block, which a letter's face places on it as it does alone:
// nothing reorders or joins it across letters.
bool Accent(char32_t c) { return c >= 0x300 && c < 0x370; }

// The faces a layout hands out (the font's own face is kept apart from them) for the faces glyphs
// are looked up in, as a laid-out part's glyphs have them, which the proofs and the drawing
// compare; none for a slanted face. Looked up again only where the face changes.
class LaidOutFaces {
public:
  explicit LaidOutFaces(const FontFaces& faces) : faces_(faces) {}
  const QRawFont* Of(const QRawFont* face) {
    if (face != found_) {
      found_ = face;
      kept_ = face && !faces_.Slanted(face) ? faces_.KeptFace(*face, false) : nullptr;
    }
    return kept_;
  }

private:
  const FontFaces& faces_;
  const QRawFont* found_ = nullptr;
  const QRawFont* kept_ = nullptr;
};
}  // namespace

// Qt lays out a word it has not met at a cost far above drawing it, and a cut around an emoji's
// picture makes each word beside it a part of its own, new in every new cell. A part that the
// glyph-by-glyph road proves plain (each character its face's glyph at its whole-pixel advance, as
// Qt lays it out alone) is those glyphs side by side, each character its cluster, as that road
// draws them. So is one whose letters of the face itself carry combining accents, where the letters
// alone are plain: each such cluster is the glyphs it takes alone (a letter and its accents, or the
// one letter they compose), at its whole-pixel advance, where Qt lays out a line of it twice over
// so (ClusterCache::TwiceOverAsAlone), since nothing the face does with accents reaches across
// letters. PlainPartsEqualThemLaidOut and AccentedPartsEqualThemLaidOut compare.
bool LineLayout::GlyphsSideBySide(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                  ShapedPart& out) const {
  if (rtl || wholeLines || plainPartsLaidOut || t.empty() || bounds.size() < 2 || bounds.back() != t.size()) return false;
  const bool accented = bounds.size() != t.size() + 1;
  if (accented && accentedPartsLaidOut) return false;
  // Controls, soft hyphens and separators keep the rules Qt's layout gives them.
  if (std::any_of(t.begin(), t.end(), [](char32_t c) {
        return c < U' ' || (c >= 0x7F && c < 0xA0) || c == kSoftHyphen || c == kLineSeparator ||
               c == kParagraphSeparator;
      }))
    return false;
  // The letters without their accents must be plain; each letter that carries them is of the face
  // itself, and carries nothing else.
  thread_local std::u32string letters;
  if (accented) {
    letters.clear();
    for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
      const char32_t c = t[bounds[b]];
      if (bounds[b + 1] - bounds[b] > 1 &&
          (!ScriptLetter(c) || faces_.Glyph(c).second != &faces_.Raw() ||
           !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(bounds[b] + 1),
                        t.begin() + static_cast<std::ptrdiff_t>(bounds[b + 1]), Accent)))
        return false;
      letters += c;
    }
  }
  if (!plain_.Plain(accented ? letters : t)) return false;
  out.pieces.reserve(bounds.size() - 1);
  LaidOutFaces laidOut(faces_);
  int x = 0;
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const std::size_t i = bounds[b];
    const auto [glyph, face] = faces_.Glyph(t[i]);
    const QRawFont* kept = laidOut.Of(face);
    const Shaped* alone = nullptr;
    const auto own = [&](const PlacedGlyph& g) { return g.font == kept; };
    if (kept && bounds[b + 1] - i > 1) {
      alone = &Cluster(std::u32string_view(t.data() + i, bounds[b + 1] - i));
      const auto drawnAsText = [&](const PlacedGlyph& g) { return !faces_.InColour(g.font) && !faces_.Slanted(g.font); };
      if (!clusters_->TwiceOverAsAlone(*alone) || std::none_of(alone->glyphs.begin(), alone->glyphs.end(), own) ||
          !std::all_of(alone->glyphs.begin(), alone->glyphs.end(), drawnAsText))
        kept = nullptr;
    }
    if (!kept) {
      out = ShapedPart{};
      return false;
    }
    Piece& piece = out.pieces.emplace_back();
    piece.first = i;
    piece.end = bounds[b + 1];
    piece.left = x;
    if (alone) {
      // Qt draws a line's glyphs of the face itself before those of its fallback faces, which
      // blend otherwise where they meet; its runs of the cluster alone come in no such order.
      piece.glyphs = alone->glyphs;
      // In place, as std::stable_partition is not: a cluster's few glyphs need no buffer of their own.
      auto others = piece.glyphs.begin();
      for (auto g = piece.glyphs.begin(); g != piece.glyphs.end(); ++g)
        if (own(*g)) std::rotate(others++, g, g + 1);
      x += static_cast<int>(alone->advance);
    } else {
      piece.glyphs.push_back(PlacedGlyph{glyph, kept, QPointF(0, 0)});
      x += faces_.Advance(t[i]);
    }
  }
  out.width = x;
  return true;
}

// Qt lays out such a part at the cost of decoding each picture's image again, and a part of an
// emoji with the space after it, or the dots of an ellipsis, is new wherever an emoji meets a word
// read another way. Its characters are all neutrals (the pictures' own too: no keycap's digit, no
// flag's letters), at the paragraph's level, so they stand in the text's order, reversed when it
// reads right to left; Qt shapes the pictures in their colour face apart from the rest, in the
// font's. So each picture is its cluster, as a part of its own is, and each stretch between them its
// own part, side by side. TextsShapedInPartsEqualTextsShapedWhole and
// PicturesBesideSpacesEqualThemLaidOut compare.
bool LineLayout::PicturesBesideSpaces(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                      ShapedPart& out) const {
  if (wholeLines || picturesLaidOut || bounds.size() < 3) return false;
  struct Stretch {
    std::size_t from, to;
    bool picture;
  };
  std::vector<Stretch> stretches;
  bool pictures = false;
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const std::u32string_view chars(t.data() + bounds[b], bounds[b + 1] - bounds[b]);
    const bool picture = EmojiCandidate(chars) && std::all_of(chars.begin(), chars.end(), [](char32_t c) {
                           const QChar::Direction d = DirectionOf(c);
                           return d == QChar::DirON || d == QChar::DirNSM || d == QChar::DirBN;
                         }) && ColourPicture(chars);
    if (!picture && !(chars.size() == 1 && (chars[0] == U' ' || chars[0] == U'.'))) return false;
    pictures = pictures || picture;
    if (picture || stretches.empty() || stretches.back().picture)
      stretches.push_back(Stretch{bounds[b], bounds[b + 1], picture});
    else
      stretches.back().to = bounds[b + 1];
  }
  if (!pictures) return false;
  double x = 0;
  for (std::size_t k = 0; k < stretches.size(); ++k) {
    const Stretch& s = stretches[rtl ? stretches.size() - 1 - k : k];
    const std::u32string_view chars(t.data() + s.from, s.to - s.from);
    if (s.picture) {
      const Shaped& shaped = Cluster(chars);
      Piece piece;
      piece.first = s.from;
      piece.end = s.to;
      piece.left = x;
      piece.glyphs = shaped.glyphs;
      out.pieces.push_back(std::move(piece));
      x += shaped.advance;
      continue;
    }
    const ShapedPart& rest = parts_->Part(chars, rtl);  // copied before anything else is kept
    for (const Piece& p : rest.pieces) {
      Piece piece = p;
      piece.first += s.from;
      piece.end += s.from;
      if (piece.owner != kNoOwner) piece.owner += s.from;
      piece.left += x;
      out.pieces.push_back(std::move(piece));
    }
    x += rest.width;
  }
  out.width = x;
  return true;
}

// Qt lays out a word of Hebrew letters at the cost of shaping it, and a line of new words is a part
// for each. Where each of its characters is proved to be its glyph at its advance read right to left,
// and each pair of neighbours their two glyphs (GlyphByGlyph::InVisualOrder), the part is those
// glyphs side by side in the order of the characters' levels: each character a piece, from the left.
// HebrewPartsInVisualOrderEqualThemLaidOut compares.
bool LineLayout::GlyphsInVisualOrder(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                     ShapedPart& out) const {
  std::vector<unsigned char> levels;
  const bool hebrew = std::any_of(t.begin(), t.end(), [](char32_t c) { return c >= 0x590 && c < 0x600; });
  if (wholeLines || bounds.size() != t.size() + 1 || !plain_.InVisualOrder(t, rtl, levels)) {
    hebrewParts[0] += hebrew;
    return false;
  }
  out.pieces.reserve(t.size());
  LaidOutFaces laidOut(faces_);  // a Hebrew letter's face is one already
  double x = 0;
  // A word's order on the stack: a new cell's parts are mostly short.
  std::array<std::size_t, 32> shortOrder;
  std::vector<std::size_t> longOrder(t.size() > shortOrder.size() ? t.size() : 0);
  const std::span<std::size_t> order = longOrder.empty() ? std::span(shortOrder).first(t.size()) : std::span(longOrder);
  VisualOrder(levels, order);
  for (const std::size_t i : order) {
    const auto [glyph, face] = plain_.InOrderGlyph(t[i]);
    const QRawFont* kept = laidOut.Of(face);
    if (!kept) {
      out = ShapedPart{};
      hebrewParts[0] += hebrew;
      return false;
    }
    Piece& piece = out.pieces.emplace_back();
    piece.first = i;
    piece.end = i + 1;
    piece.left = x;
    piece.glyphs.push_back(PlacedGlyph{glyph, kept, QPointF(0, 0)});
    x += plain_.InOrderAdvance(t[i]);
  }
  ++hebrewParts[1];
  hebrewCharacters += t.size();
  out.width = x;
  return true;
}

// Qt lays out a word of Arabic letters at the cost of shaping it, and a line of new words is a part
// for each. Where the font is proved to give each letter of the alphabet one glyph and advance per
// joining form, no ligature between them, in every three of them and beside spaces, each glyph on
// the baseline where the one left of it ends (LayoutProofs::ArabicForms, proved once the parts the
// font laid out without it repay its cost), a word read right to left with the spaces after it is those glyphs in visual order: every character
// at the paragraph's level, so the last one leftmost, each at the sum of the advances left of it.
// A space before the first letter, whose script Qt takes from the letters after it, is left to the
// layout. ArabicPartsInFormsEqualThemLaidOut compares.
bool LineLayout::ArabicInForms(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                               ShapedPart& out) const {
  if (!rtl || wholeLines || arabicPartsLaidOut || GlyphByGlyph::ShapesAll() || t.empty() || t[0] == U' ' ||
      t.size() >= QtItemCaps::kShortOfItem || bounds.size() != t.size() + 1)
    return false;
  const std::u32string& alphabet = ArabicAlphabet();
  if (!std::all_of(t.begin(), t.end(), [&](char32_t c) { return std::binary_search(alphabet.begin(), alphabet.end(), c); }))
    return false;
  const LayoutProofs::OwnAdvances* own = proofs_->ArabicForms(alphabet);
  if (!own || !own->glyphsOnBaseline || own->formed.empty()) return false;
  const std::u32string& proved = own->alphabet;
  const std::size_t size = proved.size(), scripts = own->scripts.size();
  const auto arabic = std::lower_bound(own->scripts.begin(), own->scripts.end(), int(QChar::Script_Arabic));
  if (arabic == own->scripts.end() || *arabic != QChar::Script_Arabic) return false;
  const auto script = static_cast<std::size_t>(arabic - own->scripts.begin());
  auto slotOf = [&](char32_t c) {
    return static_cast<std::size_t>(std::lower_bound(proved.begin(), proved.end(), c) - proved.begin());
  };
  thread_local std::vector<unsigned char> forms;
  LayoutProofs::FormGlyphs::FormsOf(t, forms);
  out.pieces.resize(t.size());
  long long x = 0;  // in 64ths of a pixel
  for (std::size_t n = t.size(); n-- > 0;) {
    const std::size_t c = slotOf(t[n]);
    long long advance = -1;
    std::pair<const QRawFont*, quint32> glyph{nullptr, 0};
    if (t[n] == U' ') {
      advance = own->advance[c * scripts + script];
      glyph = own->glyph[c * scripts + script];
    } else if (n + 1 == t.size() || t[n + 1] == U' ' || own->ligates[c * size + slotOf(t[n + 1])] == 0) {
      // (two letters side by side that a ligature joins are left to the layout)
      advance = own->formed[c * 4 + forms[n]];
      glyph = own->formedGlyph[c * 4 + forms[n]];
    }
    if (advance < 0 || !glyph.first) {
      out = ShapedPart{};
      return false;
    }
    Piece& piece = out.pieces[t.size() - 1 - n];
    piece.first = n;
    piece.end = n + 1;
    piece.left = static_cast<double>(x) / 64;
    piece.glyphs.push_back(PlacedGlyph{glyph.second, glyph.first, QPointF(0, 0)});
    x += advance;
  }
  out.width = static_cast<double>(x) / 64;
  ++arabicPartsInForms;
  return true;
}

// Qt lays out a word of Hebrew and Arabic letters at the cost of shaping it, and a cell of such
// words is a part for each. Qt shapes each script's stretch as an item of its own, nothing joined,
// substituted or placed across the change (a Hebrew letter joins nothing, so an Arabic letter beside
// one takes the form it takes at a word's edge), and read right to left every letter and the spaces
// that end the word stand at the paragraph's level, each glyph where the one left of it ends: the
// word is its stretches in visual order, the last leftmost, each put together as a part of its own
// is (ArabicInForms, GlyphsInVisualOrder), the spaces after the word in the last stretch, whose
// script Qt gives them. A space inside the word, whose script Qt takes from either side, is left to
// the layout, as is the word where either road refuses a stretch.
// HebrewAndArabicWordsEqualThemLaidOut compares.
bool LineLayout::ScriptsSideBySide(const std::u32string& t, const std::vector<std::size_t>& bounds, bool rtl,
                                   ShapedPart& out) const {
  if (!rtl || wholeLines || t.size() < 2 || bounds.size() != t.size() + 1) return false;
  const auto hebrew = [](char32_t c) { return c >= 0x5D0 && c <= 0x5EA; };
  const auto arabic = [](char32_t c) { return c >= LayoutProofs::FormGlyphs::kFirst && c <= LayoutProofs::FormGlyphs::kLast; };
  const std::size_t letters = t.find_last_not_of(U' ') + 1;
  const auto end = t.begin() + static_cast<std::ptrdiff_t>(letters);
  if (letters == 0 || std::any_of(t.begin(), end, [&](char32_t c) { return !hebrew(c) && !arabic(c); }) ||
      std::none_of(t.begin(), end, hebrew) || std::none_of(t.begin(), end, arabic))
    return false;
  std::u32string stretch;
  std::vector<std::size_t> stretchBounds;
  ShapedPart part;
  double x = 0;
  out.pieces.reserve(t.size());
  // From the last stretch, which holds the spaces, back to the first.
  for (std::size_t to = t.size(), from = letters; to > 0; to = from) {
    for (--from; from > 0 && hebrew(t[from - 1]) == hebrew(t[from]);) --from;
    stretch.assign(t, from, to - from);
    stretchBounds.resize(stretch.size() + 1);
    for (std::size_t i = 0; i < stretchBounds.size(); ++i) stretchBounds[i] = i;
    part = ShapedPart{};
    if (!(hebrew(stretch[0]) ? GlyphsInVisualOrder(stretch, stretchBounds, true, part)
                             : ArabicInForms(stretch, stretchBounds, true, part))) {
      out = ShapedPart{};
      return false;
    }
    for (Piece& piece : part.pieces) {
      piece.first += from;
      piece.end += from;
      piece.left += x;
      out.pieces.push_back(std::move(piece));
    }
    x += part.width;
  }
  out.width = x;
  return true;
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

void SetLayOutPicturesBesideSpaces(bool on) { gdi::picturesLaidOut = on; }
std::size_t TextHebrewParts(bool inOrder) { return gdi::hebrewParts[inOrder ? 1 : 0]; }
std::size_t TextHebrewCharacters() { return gdi::hebrewCharacters; }
void SetLayOutPlainParts(bool on) { gdi::plainPartsLaidOut = on; }
void SetLayOutAccentedParts(bool on) { gdi::accentedPartsLaidOut = on; }
void SetLayOutArabicParts(bool on) { gdi::arabicPartsLaidOut = on; }
std::size_t TextArabicPartsInForms() { return gdi::arabicPartsInForms; }
