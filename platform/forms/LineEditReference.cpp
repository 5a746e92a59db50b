/*
 * Renders an unfocused QLineEdit into an image without showing it on screen and returns the pixels
 * as a reference picture.
 */
#include "platform/forms/LineEditReference.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>

#include "platform/gdi/TextReferenceFont.h"

std::vector<Pixel> ReferenceLineEdit(const char* face, int px, const std::string& text, int width, int height,
                                     bool framed) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return {};
  QLineEdit edit;
  edit.setFrame(framed);
  edit.setFont(ReferenceFont(face, px));
  QPalette palette = edit.palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  edit.setPalette(palette);
  edit.setText(QString::fromStdString(text));
  // setText leaves the cursor at the end, which would scroll a long text away from its start.
  edit.setCursorPosition(0);
  edit.setFixedSize(width, height);
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  edit.render(&image);
  std::vector<Pixel> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // Format_RGB32 reads back with alpha 0xFF, so the mask turns black from 0xFF000000 into 0.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(image.pixel(x, y) & 0xFFFFFF);
  return pixels;
}
