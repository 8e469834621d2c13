/*
 * Decodes the file's bytes as JPEG and falls back to a drawn gradient with a title. A file that
 * won't open and bytes that won't decode both leave the image null, so one test covers both.
 */
#include "idle_picture.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>

namespace tavrin {
namespace {

QImage drawnPicture() {
    QImage image(kIdlePictureWidth, kIdlePictureHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, 0, image.height());
    fill.setColorAt(0, QColor(29, 59, 114));
    fill.setColorAt(1, QColor(11, 22, 48));
    // A new QImage starts with uninitialised pixels, so the fill must cover all of it.
    painter.fillRect(image.rect(), fill);
    painter.setPen(Qt::white);
    QFont font;
    font.setPixelSize(64);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Tavrin"));
    return image;
}

} // namespace

QImage LoadIdlePicture(const QString &path, bool *decoded) {
    QImage image;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        image.loadFromData(file.readAll(), "JPG");
    if (decoded)
        *decoded = !image.isNull();
    return image.isNull() ? drawnPicture() : image;
}

} // namespace tavrin
