/*
 * Supplies the dashboard's picture and lamps in two ways: at a ratio of 1 from the loaded bitmaps,
 * at other ratios from images it can make out of the artwork. SetBitmaps() comes first, then
 * UseRatio() before the draws at that ratio. Changing the ratio empties the lamp cache, which
 * DrawLamp() refills as new combinations of colour, dimming and phase turn up.
 */
#include "ui/dashboard_art.h"

#include <QPainter>
#include <cmath>

#include "res/art/artwork.h"
#include "res/art/lettering.h"

namespace {

// Every colour channel halved with a shift, so none rounds up past half of its live value.
QImage HalfBright(QImage image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(qRed(line[x]) >> 1, qGreen(line[x]) >> 1, qBlue(line[x]) >> 1,
                            qAlpha(line[x]));
    }
    return image;
}

// The fraction of a device pixel at which a coordinate lands, as a whole number so that it
// compares exactly: 3 at a ratio of 1.25 is 3.75, giving 768, while 4 is 5.0, giving 0. Whole
// ratios always give 0.
int Phase(int logical, qreal dpr) {
    const qreal device = logical * dpr;
    return qRound((device - std::floor(device)) * 1024);
}

}  // namespace

void DashboardArt::SetBitmaps(const QPixmap& picture, const QPixmap (&lamps)[kLedColorCount]) {
    m_loadedPicture = picture;
    for (int i = 0; i < kLedColorCount; ++i) {
        m_loadedLamps[i] = lamps[i];
        m_dimmedLamps[i] = QPixmap();
    }
    // Back to a ratio of 1, so the next UseRatio() with another ratio makes the picture anew.
    m_dpr = 1;
    m_picture = m_loadedPicture;
    m_lamps.clear();
}

void DashboardArt::UseRatio(qreal dpr) {
    if (dpr == m_dpr) return;
    m_dpr = dpr;
    m_lamps.clear();
    m_picture = m_loadedPicture;
    if (dpr == 1 || m_loadedPicture.isNull() || !art::LetteringFontAvailable()) return;
    m_picture = QPixmap::fromImage(art::MakePicture(dpr));
    m_picture.setDevicePixelRatio(dpr);
}

void DashboardArt::DrawLamp(QPainter& painter, int color, const QRect& place, bool dimmed) {
    const QPixmap& loaded = m_loadedLamps[color];
    if (loaded.isNull()) return;
    if (m_dpr == 1) {
        if (dimmed && m_dimmedLamps[color].isNull())
            m_dimmedLamps[color] = QPixmap::fromImage(HalfBright(loaded.toImage()));
        const QPixmap& lamp = dimmed ? m_dimmedLamps[color] : loaded;
        painter.drawPixmap(place.topLeft(), lamp, QRect(QPoint(0, 0), place.size()));
        return;
    }
    // A lamp's image depends on where its edges fall between device pixels, which at a
    // fractional ratio differs from place to place.
    const int phaseX = Phase(place.x(), m_dpr), phaseY = Phase(place.y(), m_dpr);
    const Lamp* lamp = nullptr;
    for (const Lamp& drawn : m_lamps) {
        if (drawn.color == color && drawn.dimmed == dimmed && drawn.phaseX == phaseX &&
            drawn.phaseY == phaseY)
            lamp = &drawn;
    }
    if (lamp == nullptr) {
        QImage image = art::MakeLedLamp(color, m_dpr, place.topLeft());
        QPixmap pixmap = QPixmap::fromImage(dimmed ? HalfBright(image) : image);
        pixmap.setDevicePixelRatio(m_dpr);
        m_lamps.push_back({color, dimmed, phaseX, phaseY, pixmap});
        // Taken after push_back(), which may move the vector's elements.
        lamp = &m_lamps.back();
    }
    // Divided by the ratio because the painter multiplies by it, so the lamp's corner meets a
    // whole device pixel.
    const QRect device = art::LampDeviceRect(place.topLeft(), m_dpr);
    painter.drawPixmap(QPointF(device.left() / m_dpr, device.top() / m_dpr), lamp->pixmap);
}
