#include "platform/gdi/TextReference.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

#include "platform/gdi/FontMetrics.h"

TReferenceLine ReferenceTextLine(const char* face, int px, const std::string& text, POINT at, int ascent, bool rtl,
                                 int width, int height) {
  QFont font(QString::fromStdString(SubstituteFaceName(face)));
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setWeight(QFont::Normal);
  font.setPixelSize(px);
  QTextLayout layout(QString::fromStdString(text), font);
  QTextOption option;
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QTextLine line = layout.lineAt(0);

  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    p.setPen(Qt::black);
    layout.draw(&p, QPointF(at.x - line.naturalTextRect().left(), at.y + ascent - line.ascent()));
  }
  TReferenceLine result;
  result.Advance = static_cast<int>(std::lround(line.horizontalAdvance()));
  result.Pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) result.Pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
  return result;
}
