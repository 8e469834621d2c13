#pragma once
// The idle and splash picture: the JPEG resource "WELJPG", or a picture drawn in its place when
// the resource is missing or damaged, so the windows never show a hole.
#include <QImage>
#include <QString>

namespace tavrin {

inline const QString kIdlePictureResource = QStringLiteral(":/JPG/WELJPG");
constexpr int kIdlePictureWidth = 760;
constexpr int kIdlePictureHeight = 475;

// The decoded picture; `decoded` tells whether the resource itself could be used.
QImage LoadIdlePicture(const QString &path = kIdlePictureResource, bool *decoded = nullptr);

} // namespace tavrin
