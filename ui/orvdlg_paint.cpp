// OrvDlg: the picture, the LED lamps, the stale look and the hand-over of LED changes to the
// window's thread.
#include <QPainter>
#include <QStyle>

#include "base/diag.h"
#include "ui/latency_log.h"
#include "ui/orvdlg.h"

void OrvDlg::PostLampRepaint() { m_lampWake->Post(); }

void OrvDlg::RepaintChanges() {
    uint32_t dirty = m_sink.TakeDirtyLeds();
    for (int n = 0; dirty != 0; ++n, dirty >>= 1) {
        if (dirty & 1u) client()->update(m_ledRect[n]);
    }
    for (QWidget* field : m_heldFields) field->setUpdatesEnabled(true);  // repaints it
    m_heldFields.clear();
}

namespace {

// Every colour channel halved with a shift, so none rounds up past half of its live value.
QPixmap HalfBright(const QPixmap& lamp) {
    QImage image = lamp.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgba(qRed(line[x]) >> 1, qGreen(line[x]) >> 1, qBlue(line[x]) >> 1,
                            qAlpha(line[x]));
    }
    return QPixmap::fromImage(image);
}

}  // namespace

void OrvDlg::ShowStale(bool stale) {
    m_stale = stale;
    for (int n = 0; n < NLEDS; ++n) {
        if (m_link.LedState(n) != 0) client()->update(m_ledRect[n]);
    }
    // The read-outs keep their last values, drawn grey while they are not live.
    for (int id = IDC_FIELD0; id <= IDC_CHANNEL; ++id) {
        QWidget* field = GetDlgItem(id);
        if (field == nullptr) continue;
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text,
                         stale ? QColor(128, 128, 128) : palette.color(QPalette::WindowText));
        field->setPalette(palette);
    }
}

void OrvDlg::DrawLed(QPainter& painter, int n, int nColor, bool dimmed) {
    if (!m_ledExists[n]) {
        Trace("ASSERT: ! wndLed, id=%d\n", IDC_LED0 + n);
        return;
    }
    ORV_ASSERT(nColor >= 0 && nColor < NLEDSTATES);
    // An index without a bitmap, or a bitmap that failed to load, draws nothing.
    if (nColor < 0 || nColor >= NLEDSTATES || m_ledBitmap[nColor].isNull()) return;
    const QRect& place = m_ledRect[n];
    if (dimmed && m_dimLedBitmap[nColor].isNull())
        m_dimLedBitmap[nColor] = HalfBright(m_ledBitmap[nColor]);
    const QPixmap& bitmap = dimmed ? m_dimLedBitmap[nColor] : m_ledBitmap[nColor];
    painter.drawPixmap(place.topLeft(), bitmap, QRect(QPoint(0, 0), place.size()));
}

void OrvDlg::PaintMinimised(QPainter& painter) {
    const int cx = 32;  // the system icon size
    const int cy = 32;
    const QRect area = client()->rect();
    const int x = (area.width() - cx + 1) / 2;
    const int y = (area.height() - cy + 1) / 2;
    m_hIcon.paint(&painter, QRect(x, y, cx, cy));
}

void OrvDlg::OnPaint(QPainter& painter, const QRect& dirty) {
    if (isMinimized()) {
        PaintMinimised(painter);
        return;
    }
    if (!m_bgBitmap.isNull()) painter.drawPixmap(0, 0, m_bgBitmap);
    for (int n = 0; n < NLEDS; ++n) {
        const int value = m_link.LedState(n);
        ORV_ASSERT(value == 0 || value == 1);
        ORV_ASSERT(n >= 0 && n < NLEDS);
        // Qt clips to the dirty region; lamps outside it are left as they are on screen.
        if (!dirty.intersects(m_ledRect[n])) continue;
        DrawLed(painter, n, LedColors[n][value == 0 ? 0 : 1], m_stale && value != 0);
        m_paintedStates = value == 0 ? m_paintedStates & ~(1u << n) : m_paintedStates | 1u << n;
    }
    LatencyLogPaint(m_paintedStates);
}
