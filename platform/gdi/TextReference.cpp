#include "platform/gdi/TextReference.h"
#include "platform/gdi/TextReferenceFont.h"

#include <QChar>
#include <QFont>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>

#include "platform/gdi/FontMetrics.h"

namespace {

// `text` laid out as one line in `face`, as the font source sets it up.
void LayOutLine(QTextLayout& layout, const char* face, int px, bool rtl, int tabStep = 0) {
  layout.setFont(ReferenceFont(face, px));
  QTextOption option;
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  // A step of 0 leaves the option untouched, so Qt's default stops apply.
  if (tabStep > 0) option.setTabStopDistance(tabStep);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
}

}  // namespace

QFont ReferenceFont(const char* face, int px) {
  QFont font(QString::fromStdString(SubstituteFaceName(face)));
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setWeight(QFont::Normal);
  font.setPixelSize(px);
  return font;
}

TReferenceLine ReferenceTextLine(const char* face, int px, const std::string& text, POINT at, int ascent, bool rtl,
                                 int width, int height, int tabStep) {
  QTextLayout layout(QString::fromStdString(text));
  LayOutLine(layout, face, px, rtl, tabStep);
  const QTextLine line = layout.lineAt(0);

  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner scope ends the painter before the image's pixels are read.
    QPainter p(&image);
    p.setPen(Qt::black);
    // Qt places a layout by its top, so the line's own ascent is taken off to land the baseline on
    // at.y + ascent: with at.y 10, ascent 15 and a line ascent of 14.5, the top goes to 10.5 and
    // the baseline to 25. Taking off the natural left edge starts the text at at.x wherever the
    // layout aligned it.
    layout.draw(&p, QPointF(at.x - line.naturalTextRect().left(), at.y + ascent - line.ascent()));
  }
  TReferenceLine result;
  // Taken from the layout, not the picture, so text cropped by `width` still reports its full
  // advance.
  result.Advance = static_cast<int>(std::lround(line.horizontalAdvance()));
  result.Height = static_cast<int>(std::lround(line.height()));
  result.Pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  // The mask drops the alpha byte, which an RGB32 image reports as 0xFF: white 0xFFFFFFFF becomes
  // 0xFFFFFF.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) result.Pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
  return result;
}

std::vector<TReferenceCaret> ReferenceCarets(const char* face, int px, const std::string& text) {
  const QString s = QString::fromStdString(text);
  QTextLayout layout(s);
  LayOutLine(layout, face, px, false);
  const QTextLine line = layout.lineAt(0);
  std::vector<TReferenceCaret> out;
  int pos = 0;  // in code points
  // Runs to s.size() inclusive, since a caret can also stand after the last character.
  for (int u = 0; u <= s.size(); ++u) {
    // The second half of a surrogate pair is passed over without counting. For a letter, an emoji
    // of two units and a letter, u = 0, 1, 3, 4 gives pos = 0, 1, 2, 3.
    if (u > 0 && u < s.size() && s[u].isLowSurrogate() && s[u - 1].isHighSurrogate()) continue;
    if (layout.isValidCursorPosition(u)) {
      // cursorToX may move the position it is given, so it gets a copy and the loop's counter
      // stays put.
      int at = u;
      out.push_back(TReferenceCaret{pos, line.cursorToX(&at) - line.naturalTextRect().left()});
    }
    // Counts even where no caret may stand, so later positions remain true code point indices.
    ++pos;
  }
  return out;
}

TEXTLINEBOX ReferenceLineEditBox(const char* face, int px, const std::string& text) {
  const QFontMetrics metrics(ReferenceFont(face, px));
  QTextLayout layout(QString::fromStdString(text));
  LayOutLine(layout, face, px, false);
  const double ascent = layout.lineAt(0).ascent();
  // The last value is the signed rounding remainder: an ascent of 14.25 gives 0.25, and 14.5
  // rounds up to 15 and gives -0.5.
  return TEXTLINEBOX{std::max(metrics.height(), metrics.boundingRect(QString::fromStdString(text)).height()),
                     metrics.ascent(), ascent - std::round(ascent)};
}

void ReferenceDrawLines(const char* face, int px, const std::vector<std::string>& texts, int width, int height,
                        bool elide) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  const QFont font = ReferenceFont(face, px);
  p.setFont(font);
  p.setPen(Qt::black);
  const QFontMetrics metrics(font);
  int y = 0;
  for (const std::string& text : texts) {
    const QString s = QString::fromStdString(text);
    const QRect box(0, y, width, metrics.height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               elide ? metrics.elidedText(s, Qt::ElideRight, width) : s);
    // Goes back to the top once the next row would start at or below the bottom, painting over
    // earlier rows. With rows of 20 in a height of 50, y runs 0, 20, 40, 0; the row at 40 is cut
    // off by the edge.
    y = y + metrics.height() < height ? y + metrics.height() : 0;
  }
}

std::vector<char32_t> ReferenceScriptLetters(const char* face, int px) {
  const QFont font = ReferenceFont(face, px);
  std::map<int, int> tried;  // per script, letters laid out; -1 once one is drawn
  std::vector<char32_t> letters;
  constexpr int kTriedPerScript = 16;
  for (char32_t c = U'A'; c < 0x32000; ++c) {
    const QChar::Category kind = QChar::category(c);
    if (kind != QChar::Letter_Lowercase && kind != QChar::Letter_Uppercase && kind != QChar::Letter_Other) continue;
    // A script met for the first time starts at 0; the reference lets the updates below reach the
    // map.
    int& n = tried[QChar::script(c)];
    if (n < 0 || n >= kTriedPerScript) continue;
    ++n;
    QTextLayout layout(QString::fromUcs4(&c, 1), font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Glyph 0 is a font's missing glyph, and value(0) also yields 0 for a run without glyphs, so
    // both count as not drawn.
    if (runs.size() != 1 || runs[0].glyphIndexes().value(0) == 0) continue;
    letters.push_back(c);
    n = -1;
  }
  return letters;
}

std::vector<int> ReferenceWrappedRows(const char* face, int px, const std::string& text, int width) {
  const QString s = QString::fromStdString(text);
  QTextLayout layout(s, ReferenceFont(face, px));
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  std::vector<int> starts;
  int unit = 0, chars = 0;  // a row's start in UTF-16 units and in characters
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width fixes where this row ends, and so where the next createLine starts.
    line.setLineWidth(width);
    // `unit` carries on from the row before, so the text is walked just once. Low surrogates add
    // nothing: a row starting at unit 4, after a letter, a two-unit emoji and a space, starts at
    // character 3.
    for (; unit < line.textStart(); ++unit) chars += !s[unit].isLowSurrogate();
    starts.push_back(chars);
  }
  layout.endLayout();
  return starts;
}

TReferenceCharacter ReferenceCharacter(char32_t c) {
  // Indexed by the value of QChar::Direction, so the order must match that enum: 0 is "L", 13 is
  // "AL".
  static constexpr const char* kDirections[] = {"L",   "R",   "EN",  "ES",  "ET",  "AN",  "CS",  "B",
                                                "S",   "WS",  "ON",  "LRE", "LRO", "AL",  "RLE", "RLO",
                                                "PDF", "NSM", "BN",  "LRI", "RLI", "FSI", "PDI"};
  const QChar::Script script = QChar::script(c);
  const QChar::Category category = QChar::category(c);
  const auto direction = static_cast<std::size_t>(QChar::direction(c));
  return {script > QChar::Script_Common ? static_cast<int>(script) : 0,
          category >= QChar::Mark_NonSpacing && category <= QChar::Mark_Enclosing,
          direction < std::size(kDirections) ? kDirections[direction] : ""};
}
