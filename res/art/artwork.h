// The product's pictures, drawn from their geometry: the dashboard picture, the LED lamps and
// the icon. `scale` is device pixels per picture pixel. At 1 each drawing is its committed
// resource pixel for pixel (orvane-artgen writes them from here); at other scales the same
// geometry is drawn for the device with its edges snapped to the device's pixel grid, so a
// dense screen gets sharp lines of even thickness instead of enlarged pixels.
//
// Lettering needs DejaVu Sans Bold (see LetteringFontAvailable). Any thread that may paint on
// a QImage; no shared state.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>

namespace art {

inline constexpr int kPictureWidth = 530;
inline constexpr int kPictureHeight = 527;
inline constexpr int kLampSize = 15;

// The dashboard picture: title, five panels and three read-out boxes, in 16 colours;
// round(530 * scale) x round(527 * scale) device pixels.
QImage MakePicture(qreal scale = 1);

// The device pixels a lamp whose top-left corner is at `origin` (picture pixels) covers.
QRect LampDeviceRect(QPoint origin, qreal scale);
// A lamp: a disc in `face` with a rim one device pixel wide in `rim` (no rim when the two
// are equal), black in the corners, covering LampDeviceRect(origin, scale). The disc is
// centred on the lamp's true centre, so lamps at any place look alike at any scale.
QImage MakeLamp(QRgb face, QRgb rim, qreal scale = 1, QPoint origin = {});
// The lamp of an LED colour index (0 grey, 1 green, 2 red, 3 yellow: bitmaps 133, 134, 135,
// 139); a null image for any other index.
QImage MakeLedLamp(int colourIndex, qreal scale = 1, QPoint origin = {});

// The program icon, `size` x `size` pixels, transparent around the drawing: at 32 the
// 16-colour resource, at other sizes the same drawing smoothly scaled.
QImage MakeIcon(int size = 32);
// The icon as an SVG document, for desktops that take a scalable icon.
QByteArray MakeIconSvg();

}  // namespace art
