// DashboardWindow: the picture, the LED lamps and the read-outs, all drawn by the window in one
// paint, and their stale look. The stale look is decided when a paint runs, so a packet that
// has arrived makes its lamps live in the same paint.
#include <QPainter>
#include <bit>
#include <utility>

#include "base/diag.h"
#include "platform/qt/read_only_field.h"
#include "ui/dashboard_window.h"
#include "ui/latency_log.h"

void DashboardWindow::OnFieldTextChanged(int id, const ReadOnlyField& field) {
    const int k = id - IDC_FIELD0;
    if (k < 0 || k >= kReadoutCount) {
        Dialog::OnFieldTextChanged(id, field);
        return;
    }
    m_dirtyReadouts |= 1u << k;
    m_repaints.Request(1);  // writes in a row share one paint
}

namespace {

// Changed places that share a column (left edge and width: a panel's lamps, a panel's
// read-outs) are repainted as one rectangle, which holds nothing else but picture; a paint
// then sends a few rectangles to the screen instead of one per lamp and read-out.
class Columns {
  public:
    void Add(const QRect& place) {
        for (int i = 0; i < m_count; ++i) {
            if (m_rect[i].left() == place.left() && m_rect[i].width() == place.width()) {
                m_rect[i] |= place;
                return;
            }
        }
        if (m_count < kMax) m_rect[m_count++] = place;
    }
    QRegion Region() const {
        QRegion region;
        for (int i = 0; i < m_count; ++i) region += m_rect[i];
        return region;
    }

  private:
    static constexpr int kMax = kLedCount + kReadoutCount;
    QRect m_rect[kMax];
    int m_count = 0;
};

}  // namespace

void DashboardWindow::RepaintChanges() {
    const DisplayState::Changes fromSource = m_session.display().TakeChanges();
    for (uint32_t dirty = fromSource.readouts; dirty != 0; dirty &= dirty - 1) {
        const int k = std::countr_zero(dirty);
        if (m_readouts[k] != nullptr)
            m_readouts[k]->setText(QString::fromStdString(m_session.display().ReadoutText(k)));
    }
    const uint32_t readouts = fromSource.readouts | std::exchange(m_dirtyReadouts, 0);
    if (fromSource.leds == 0 && readouts == 0) return;
    Columns changed;
    for (uint32_t dirty = fromSource.leds; dirty != 0; dirty &= dirty - 1)
        changed.Add(m_ledRect[std::countr_zero(dirty)]);
    for (uint32_t dirty = readouts; dirty != 0; dirty &= dirty - 1) {
        const ReadOnlyField* field = m_readouts[std::countr_zero(dirty)];
        if (field != nullptr) changed.Add(field->geometry());
    }
    // At once: this runs paced already, and waiting for Qt's own update pass would cost
    // another turn of the event loop. What the source changes from now on asks again.
    client()->repaint(changed.Region());
}

void DashboardWindow::RepaintLiveLook() {
    // The values stay; the lit lamps and the read-outs are drawn again in their other look.
    QRegion changed;
    for (int n = 0; n < kLedCount; ++n) {
        if (m_session.display().LampLit(n)) changed += m_ledRect[n];
    }
    for (const ReadOnlyField* field : m_readouts) {
        if (field != nullptr) changed += field->geometry();
    }
    client()->update(changed);
}

void DashboardWindow::DrawLed(QPainter& painter, int n, int color, bool dimmed) {
    if (!m_ledExists[n]) {
        Trace("ASSERT: ! wndLed, id=%d\n", IDC_LED0 + n);
        return;
    }
    ORV_ASSERT_AS(color >= 0 && color < kLedColorCount, "nColor >= 0 && nColor < NLEDSTATES");
    // An index without a bitmap, or a bitmap that failed to load, draws nothing.
    if (color < 0 || color >= kLedColorCount) return;
    m_art.DrawLamp(painter, color, m_ledRect[n], dimmed);
}

void DashboardWindow::DrawReadout(QPainter& painter, int k, bool stale) {
    const ReadOnlyField& field = *m_readouts[k];
    // The voltage, team and channel boxes lie on the picture's white boxes, which are their
    // frames; the other read-outs sit on the panels' black. Values not live are grey on both.
    const bool onBox = k >= kReadoutVoltage && !m_art.picture().isNull();
    (stale ? m_staleInk : onBox ? m_boxInk : m_panelInk).Draw(painter, field);
}

void DashboardWindow::PaintMinimised(QPainter& painter) {
    const int cx = 32;  // the system icon size
    const int cy = 32;
    const QRect area = client()->rect();
    painter.fillRect(area, palette().color(QPalette::Window));  // the icon's background
    const int x = (area.width() - cx + 1) / 2;
    const int y = (area.height() - cy + 1) / 2;
    m_icon.paint(&painter, QRect(x, y, cx, cy));
}

// Everything a paint draws, bottom first, limited to `area`: the picture, the lamps in the
// colours the display state recorded, the read-outs' texts.
void DashboardWindow::PaintArea(QPainter& painter, const QRect& area, bool stale) {
    if (!m_art.picture().isNull()) painter.drawPixmap(0, 0, m_art.picture());
    const DisplayState& display = m_session.display();
    for (int n = 0; n < kLedCount; ++n) {
        if (!area.intersects(m_ledRect[n])) continue;
        const bool lit = display.LampLit(n);
        DrawLed(painter, n, display.LampColor(n), stale && lit);
        m_paintedLive = !stale;
        m_paintedStates = lit ? m_paintedStates | 1u << n : m_paintedStates & ~(1u << n);
    }
    for (int k = 0; k < kReadoutCount; ++k) {
        if (m_readouts[k] != nullptr && !m_readouts[k]->isHidden() &&
            area.intersects(m_readouts[k]->geometry()))
            DrawReadout(painter, k, stale);
    }
}

void DashboardWindow::OnPaint(QPainter& painter, const QRegion& dirty) {
    if (isMinimized()) {
        PaintMinimised(painter);
        return;
    }
    m_art.UseRatio(painter.device()->devicePixelRatio());
    const bool stale = m_session.IsStale(m_session.Now());
    // One rectangle at a time: with a plain rectangle as its clip, Qt copies just that part of
    // the picture instead of working through the whole region for every picture row.
    for (const QRect& area : dirty) {
        painter.setClipRect(area);
        PaintArea(painter, area, stale);
    }
    LatencyLogPaint(m_paintedStates, m_paintedLive);
}
