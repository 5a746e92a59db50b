// How tall a line of text is drawn: the faces its glyphs come from, fallback faces included.

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "platform/core/Utf8.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/TextShaperInternal.h"

#include <QFontMetrics>
#include <QString>
#include <QTextLayout>

using namespace gdi;

TEXTLINEEXTENT GetTextLineExtent(HDC h, std::string_view text, UINT options) {
  DcObj* dc = GetDC(h);
  if (!dc) return {};
  auto m = BeginTextCall(*dc);
  TEXTLINEEXTENT out{static_cast<int>(m->tm.tmAscent), static_cast<int>(m->tm.tmDescent)};
  if (m->BoxGlyphs()) return out;
  const auto& q = static_cast<const QtMetrics&>(*m);
  const bool rtl = (options & ETO_RTLREADING) != 0;
  const std::u32string t = Utf8ToUcs4(text);
  // Text drawn glyph by glyph has every glyph in the face itself.
  if (!rtl && q.Plain(t)) return out;
  auto take = [&](const QRawFont* face) {
    if (!face || face == &q.Faces().Raw()) return;
    out.ascent = std::max(out.ascent, static_cast<int>(std::ceil(face->ascent())));
    out.descent = std::max(out.descent, static_cast<int>(std::ceil(face->descent())));
  };
  for (const LineLayout::Piece& piece : q.Layout().ShapeText(t, rtl).visual) {
    if (piece.perChar) continue;  // the face's own missing glyphs, or nothing at all
    for (const LineLayout::PlacedGlyph& g : piece.glyphs) take(g.font);
  }
  return out;
}

namespace {

// The line boxes measured last. An edit measures its line on every paint, and measuring shapes the
// whole line anew, though moving the caret or the selection leaves the line and its font as they
// were. Each is kept with the font it was measured in, held weakly: a font resolved again (its
// source changed, or dropped it) is another. A few short lines only, so they cost next to nothing.
struct KeptBox {
  std::weak_ptr<const FontMetrics> font;
  std::string text;
  TEXTLINEBOX box;
};
constexpr std::size_t kBoxesKept = 4;
constexpr std::size_t kBoxTextBytesKept = 4096;
thread_local std::array<KeptBox, kBoxesKept> keptBoxes;
thread_local std::size_t nextKeptBox = 0;

bool SameFont(const std::weak_ptr<const FontMetrics>& kept, const std::shared_ptr<const FontMetrics>& font) {
  return !kept.expired() && !kept.owner_before(font) && !font.owner_before(kept);
}

}  // namespace

TEXTLINEBOX GetLineEditBox(HDC h, std::string_view text) {
  DcObj* dc = GetDC(h);
  if (!dc) return {};
  auto m = BeginTextCall(*dc);
  if (m->BoxGlyphs()) return TEXTLINEBOX{static_cast<int>(m->tm.tmHeight), static_cast<int>(m->tm.tmAscent)};
  for (const KeptBox& k : keptBoxes)
    if (k.text == text && SameFont(k.font, m)) return k.box;
  const QFont& font = static_cast<const QtMetrics&>(*m).Faces().Font();
  const QFontMetrics fm(font);
  const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const QRect glyphs = fm.boundingRect(shown);
  // The edit puts its line's top its rounded ascent above the font's baseline, so the glyphs sit
  // on the line's own ascent: the font's, or a taller fallback face's, to a fraction of a pixel.
  QTextLayout layout(shown, font);
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();  // lays the line out, as wide as its text
  const double lineAscent = line.ascent();
  const TEXTLINEBOX box{std::max(fm.height(), glyphs.height()), fm.ascent(), lineAscent - std::round(lineAscent)};
  if (text.size() <= kBoxTextBytesKept) {
    keptBoxes[nextKeptBox] = KeptBox{m, std::string(text), box};
    nextKeptBox = (nextKeptBox + 1) % kBoxesKept;
  }
  return box;
}
