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
    m_scale = 1;
    m_dpr = 1;
    m_picture = m_loadedPicture;
    m_lamps.clear();
}

void DashboardArt::UseScale(qreal scale, qreal dpr) {
    if (scale == m_scale && dpr == m_dpr) return;
    const bool newScale = scale != m_scale;
    m_scale = scale;
    m_dpr = dpr;
    if (newScale) m_lamps.clear();
    for (Lamp& lamp : m_lamps) lamp.pixmap.setDevicePixelRatio(dpr);
    m_picture = m_loadedPicture;
    if (scale == 1 || m_loadedPicture.isNull()) return;
    if (!art::LetteringFontAvailable()) {
        m_picture = m_loadedPicture.scaled(qRound(m_loadedPicture.width() * scale),
                                           qRound(m_loadedPicture.height() * scale),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        m_picture = QPixmap::fromImage(art::MakePicture(scale));
    }
    m_picture.setDevicePixelRatio(dpr);
}

void DashboardArt::DrawLamp(QPainter& painter, int color, QPoint place, QPoint origin,
                            bool dimmed) {
    const QPixmap& loaded = m_loadedLamps[color];
    if (loaded.isNull()) return;
    if (m_scale == 1) {
        if (dimmed && m_dimmedLamps[color].isNull())
            m_dimmedLamps[color] = QPixmap::fromImage(HalfBright(loaded.toImage()));
        const QPixmap& lamp = dimmed ? m_dimmedLamps[color] : loaded;
        painter.drawPixmap(origin + place, lamp, QRect(0, 0, art::kLampSize, art::kLampSize));
        return;
    }
    // A lamp's image depends on where its edges fall between device pixels, which at a
    // fractional scale differs from place to place.
    const int phaseX = Phase(place.x(), m_scale), phaseY = Phase(place.y(), m_scale);
    const Lamp* lamp = nullptr;
    for (const Lamp& drawn : m_lamps) {
        if (drawn.color == color && drawn.dimmed == dimmed && drawn.phaseX == phaseX &&
            drawn.phaseY == phaseY)
            lamp = &drawn;
    }
    if (lamp == nullptr) {
        QImage image = art::MakeLedLamp(color, m_scale, place);
        QPixmap pixmap = QPixmap::fromImage(dimmed ? HalfBright(image) : image);
        pixmap.setDevicePixelRatio(m_dpr);
        m_lamps.push_back({color, dimmed, phaseX, phaseY, pixmap});
        lamp = &m_lamps.back();
    }
    const QRect device = art::LampDeviceRect(place, m_scale).translated(origin);
    painter.drawPixmap(QPointF(device.left() / m_dpr, device.top() / m_dpr), lamp->pixmap);
}
