// How tall a line of text is drawn: the faces its glyphs come from, fallback faces included.

#include <algorithm>
#include <cmath>

#include "platform/core/Utf8.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/TextShaperInternal.h"

#include <QFontMetrics>
#include <QString>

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

TEXTLINEBOX GetLineEditBox(HDC h, std::string_view text) {
  DcObj* dc = GetDC(h);
  if (!dc) return {};
  auto m = BeginTextCall(*dc);
  if (m->BoxGlyphs()) return TEXTLINEBOX{static_cast<int>(m->tm.tmHeight), static_cast<int>(m->tm.tmAscent)};
  const QFontMetrics fm(static_cast<const QtMetrics&>(*m).Faces().Font());
  const QRect glyphs = fm.boundingRect(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  return TEXTLINEBOX{std::max(fm.height(), glyphs.height()), fm.ascent()};
}
