#include "ui/dashboard_art.h"

#include <QPainter>
#include <cmath>

#include "res/art/artwork.h"
#include "res/art/lettering.h"

namespace {

int Phase(int logical, qreal dpr) {
    const qreal device = logical * dpr;
    return qRound((device - std::floor(device)) * 1024);
}

}  // namespace

void DashboardArt::SetBitmaps(const QPixmap& picture, const QPixmap (&lamps)[NLEDSTATES]) {
    m_loadedPicture = picture;
    for (int i = 0; i < NLEDSTATES; ++i) m_loadedLamps[i] = lamps[i];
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

void DashboardArt::DrawLamp(QPainter& painter, int nColor, const QRect& place) {
    const QPixmap& loaded = m_loadedLamps[nColor];
    if (loaded.isNull()) return;
    if (m_dpr == 1) {
        painter.drawPixmap(place.topLeft(), loaded, QRect(QPoint(0, 0), place.size()));
        return;
    }
    // A lamp's image depends on where its edges fall between device pixels, which at a
    // fractional ratio differs from place to place.
    const int phaseX = Phase(place.x(), m_dpr), phaseY = Phase(place.y(), m_dpr);
    const Lamp* lamp = nullptr;
    for (const Lamp& drawn : m_lamps) {
        if (drawn.nColor == nColor && drawn.phaseX == phaseX && drawn.phaseY == phaseY)
            lamp = &drawn;
    }
    if (lamp == nullptr) {
        QPixmap pixmap = QPixmap::fromImage(art::MakeLedLamp(nColor, m_dpr, place.topLeft()));
        pixmap.setDevicePixelRatio(m_dpr);
        m_lamps.push_back({nColor, phaseX, phaseY, pixmap});
        lamp = &m_lamps.back();
    }
    const QRect device = art::LampDeviceRect(place.topLeft(), m_dpr);
    painter.drawPixmap(QPointF(device.left() / m_dpr, device.top() / m_dpr), lamp->pixmap);
}
