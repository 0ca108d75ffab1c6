// The 16-colour palette every picture is drawn in, and the conversion of a drawn image to it.
#pragma once

#include <QColor>
#include <QImage>
#include <QVector>

namespace art {

inline const QRgb kBlack = qRgb(0, 0, 0);
inline const QRgb kMaroon = qRgb(128, 0, 0);
inline const QRgb kGreen = qRgb(0, 128, 0);
inline const QRgb kOlive = qRgb(128, 128, 0);
inline const QRgb kNavy = qRgb(0, 0, 128);
inline const QRgb kPurple = qRgb(128, 0, 128);
inline const QRgb kTeal = qRgb(0, 128, 128);
inline const QRgb kSilver = qRgb(192, 192, 192);
inline const QRgb kGrey = qRgb(128, 128, 128);
inline const QRgb kRed = qRgb(255, 0, 0);
inline const QRgb kLime = qRgb(0, 255, 0);
inline const QRgb kYellow = qRgb(255, 255, 0);
inline const QRgb kBlue = qRgb(0, 0, 255);
inline const QRgb kFuchsia = qRgb(255, 0, 255);
inline const QRgb kAqua = qRgb(0, 255, 255);
inline const QRgb kWhite = qRgb(255, 255, 255);

// The classic 16-colour table, black first.
QVector<QRgb> Palette16();

// An opaque RGB32 canvas filled with black.
QImage BlackCanvas(int width, int height);

// `image` as an indexed image over Palette16(); each pixel takes the nearest entry. With
// `transparent`, fully transparent pixels map to an extra 17th, transparent entry.
QImage ToPalette(const QImage& image, bool transparent = false);

}  // namespace art
