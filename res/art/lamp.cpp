#include <iterator>

#include "res/art/artwork.h"
#include "res/art/palette.h"

namespace art {

QRect LampDeviceRect(QPoint origin, qreal scale) {
    const QPoint topLeft(qRound(origin.x() * scale), qRound(origin.y() * scale));
    const QPoint end(qRound((origin.x() + kLampSize) * scale),
                     qRound((origin.y() + kLampSize) * scale));
    return QRect(topLeft, end - QPoint(1, 1));
}

QImage MakeLamp(QRgb face, QRgb rim, qreal scale, QPoint origin) {
    const QRect place = LampDeviceRect(origin, scale);
    QImage lamp = BlackCanvas(place.width(), place.height());
    // A pixel belongs to a disc when its centre does. At scale 1 the outer disc gives rows of
    // 5, 9, 11, 13, 13 and 15 pixels, and the inner one leaves a rim of one pixel at the row
    // ends, two on the second and second-to-last rows and the whole of the first and last.
    const qreal cx = (origin.x() + kLampSize / 2.0) * scale - place.left();
    const qreal cy = (origin.y() + kLampSize / 2.0) * scale - place.top();
    const qreal outer = kLampSize / 2.0 * scale;
    const qreal inner = outer - 1;
    for (int y = 0; y < lamp.height(); ++y) {
        for (int x = 0; x < lamp.width(); ++x) {
            const qreal dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const qreal d2 = dx * dx + dy * dy;
            if (d2 > outer * outer) continue;
            lamp.setPixel(x, y, d2 > inner * inner ? rim : face);
        }
    }
    return ToPalette(lamp);
}

QImage MakeLedLamp(int colourIndex, qreal scale, QPoint origin) {
    struct Look {
        QRgb face, rim;
    };
    const Look looks[] = {{kGrey, kGrey}, {kLime, kGreen}, {kRed, kMaroon}, {kYellow, kOlive}};
    if (colourIndex < 0 || colourIndex >= int(std::size(looks))) return {};
    return MakeLamp(looks[colourIndex].face, looks[colourIndex].rim, scale, origin);
}

}  // namespace art
