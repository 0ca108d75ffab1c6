#include "ui/dashboard_picture.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <bit>
#include <cmath>
#include <utility>

#include "base/diag.h"
#include "platform/qt/bitmaps.h"
#include "res/art/artwork.h"
#include "res/resource_ids.h"
#include "session/link_session.h"
#include "ui/dashboard_layout.h"
#include "ui/latency_log.h"

namespace {

constexpr int kLedBitmapIds[kLedColorCount] = {IDB_LED_GREY, IDB_LED_GREEN, IDB_LED_RED,
                                               IDB_LED_YELLOW};
const QColor kInk(255, 255, 255);  // the picture's own white: labels and panel read-outs
constexpr Qt::Alignment kReadoutAlignment = Qt::AlignHCenter | Qt::AlignVCenter;
constexpr int kLabelFlags =
    Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextForceLeftToRight;

bool IsReadoutStop(int stop) { return stop >= layout::kReadoutStop; }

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

QFont DashboardPicture::BaseFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(13);
    return font;
}

DashboardPicture::DashboardPicture(LinkSession& session, QWidget* parent)
    : QWidget(parent),
      m_session(session),
      m_panelInk(kInk),
      m_boxInk(Qt::black),
      m_staleInk(QColor(128, 128, 128)),
      m_font(BaseFont()),
      m_repaints(kDisplayFrameMs, [this] { RepaintChanges(); }) {
    QPixmap picture;
    QPixmap lamps[kLedColorCount];
    m_havePicture = LoadBitmapResource(IDB_BG, picture);
    if (!m_havePicture) Trace("DashboardPicture: IDB_BG failed to load\n");
    for (int i = 0; i < kLedColorCount; ++i) {
        if (!LoadBitmapResource(kLedBitmapIds[i], lamps[i]))
            Trace("DashboardPicture failed loading LED bitmap %d\n", kLedBitmapIds[i]);
    }
    m_art.SetBitmaps(picture, lamps);
    LoadBitmapResource(IDR_MAINFRAME, m_icon);
    // Everything is painted here, black where the picture does not reach.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_focusStop = 0;
    for (int i = 0; i < layout::kFocusStopCount; ++i) {
        if (layout::kFocusOrder[i] == layout::kFirstFocus) m_focusStop = i;
    }
    connect(&session, &LinkSession::displayChanged, this, [this] { m_repaints.Request(0); });
    connect(&session, &LinkSession::staleChanged, this, [this] { RepaintLiveLook(); });
    connect(&session, &LinkSession::playbackChanged, this, [this] { RepaintLiveLook(); });
    connect(&session.labels(), &LabelModel::changed, this, [this](int label) { ShowLabel(label); });
}

QSize DashboardPicture::sizeHint() const { return layout::kPictureSize; }
QSize DashboardPicture::minimumSizeHint() const { return layout::kPictureSize; }

int DashboardPicture::LampColor(int led) const { return m_session.display().LampColor(led); }
bool DashboardPicture::LampLit(int led) const { return m_session.display().LampLit(led); }

void DashboardPicture::resizeEvent(QResizeEvent*) {
    const QSize own = layout::kPictureSize;
    m_zoom = std::max(1.0, std::min(qreal(width()) / own.width(), qreal(height()) / own.height()));
    // Centred, on whole device pixels, so the picture's pixels are the screen's.
    const qreal dpr = devicePixelRatioF();
    const QSizeF drawn = QSizeF(own) * m_zoom * dpr;
    m_originDevice = QPoint(std::max(0, int((width() * dpr - drawn.width()) / 2)),
                            std::max(0, int((height() * dpr - drawn.height()) / 2)));
    QFont font = BaseFont();
    font.setPixelSize(std::max(1, qRound(13 * m_zoom)));
    m_font = font;
    m_placesDpr = 0;
}

QRect DashboardPicture::Scaled(const QRect& place, qreal dpr) const {
    const QPointF origin = QPointF(m_originDevice) / dpr;
    if (m_zoom == 1) return place.translated(origin.toPoint());
    const auto at = [&](qreal x, qreal y) {
        return QPoint(qRound(origin.x() + x * m_zoom), qRound(origin.y() + y * m_zoom));
    };
    return QRect(at(place.left(), place.top()),
                 at(place.left() + place.width(), place.top() + place.height()) - QPoint(1, 1));
}

const DashboardPicture::Places& DashboardPicture::places() const {
    const qreal dpr = devicePixelRatioF();
    if (dpr == m_placesDpr) return m_places;
    m_placesDpr = dpr;
    m_places.picture = Scaled(QRect(QPoint(0, 0), layout::kPictureSize), dpr);
    for (int n = 0; n < kLedCount; ++n) m_places.lamps[n] = Scaled(layout::Lamp(n), dpr);
    for (int k = 0; k < kLabelCount; ++k) m_places.labels[k] = Scaled(layout::Label(k), dpr);
    for (int k = 0; k < kReadoutCount; ++k) m_places.readouts[k] = Scaled(layout::Readout(k), dpr);
    m_places.instruction = Scaled(layout::Instruction(), dpr);
    return m_places;
}

QString DashboardPicture::readoutText(int readout) const {
    return readout >= 0 && readout < kReadoutCount ? m_readouts[readout] : QString();
}

int DashboardPicture::labelAt(QPoint point) const {
    for (int label = 0; label < kLabelCount; ++label) {
        if (labelRect(label).contains(point)) return label;
    }
    return -1;
}

int DashboardPicture::FocusStopAt(QPoint point) const {
    for (int i = 0; i < layout::kFocusStopCount; ++i) {
        const int stop = layout::kFocusOrder[i];
        const QRect place =
            IsReadoutStop(stop) ? readoutRect(stop - layout::kReadoutStop) : labelRect(stop);
        if (place.contains(point)) return i;
    }
    return -1;
}

int DashboardPicture::focusedLabel() const {
    if (!hasFocus()) return -1;
    const int stop = layout::kFocusOrder[m_focusStop];
    return IsReadoutStop(stop) ? -1 : stop;
}

void DashboardPicture::FocusLabel(int label) {
    for (int i = 0; i < layout::kFocusStopCount; ++i) {
        if (layout::kFocusOrder[i] == label) {
            update(FocusRect());
            m_focusStop = i;
            m_showFocus = true;
            setFocus(Qt::OtherFocusReason);
            update(FocusRect());
        }
    }
}

QRect DashboardPicture::FocusRect() const {
    const int stop = layout::kFocusOrder[m_focusStop];
    const QRect place =
        IsReadoutStop(stop) ? readoutRect(stop - layout::kReadoutStop) : labelRect(stop);
    return place.adjusted(-1, -1, 1, 1);
}

bool DashboardPicture::LabelCut(int label) const {
    const QString text = QString::fromStdString(m_session.labels().text(label));
    return QFontMetrics(m_font).horizontalAdvance(text) > labelRect(label).width();
}

void DashboardPicture::ShowLabel(int label) { update(labelRect(label)); }

void DashboardPicture::RepaintChanges() {
    const DisplayState::Changes fromSource = m_session.display().TakeChanges();
    uint32_t readouts = 0;
    for (uint32_t dirty = fromSource.readouts; dirty != 0; dirty &= dirty - 1) {
        const int k = std::countr_zero(dirty);
        QString text = QString::fromStdString(m_session.display().ReadoutText(k));
        if (text == m_readouts[k]) continue;
        m_readouts[k] = std::move(text);
        readouts |= 1u << k;
    }
    if (fromSource.leds == 0 && readouts == 0) return;
    const Places& at = places();
    Columns changed;
    for (uint32_t dirty = fromSource.leds; dirty != 0; dirty &= dirty - 1)
        changed.Add(at.lamps[std::countr_zero(dirty)]);
    for (uint32_t dirty = readouts; dirty != 0; dirty &= dirty - 1)
        changed.Add(at.readouts[std::countr_zero(dirty)]);
    // At once: this runs paced already, and waiting for Qt's own update pass would cost
    // another turn of the event loop. What the source changes from now on asks again.
    repaint(changed.Region());
}

void DashboardPicture::RepaintLiveLook() {
    // The values stay; the lit lamps and the read-outs are drawn again in their other look.
    QRegion changed;
    for (int n = 0; n < kLedCount; ++n) {
        if (LampLit(n)) changed += lampRect(n);
    }
    for (int k = 0; k < kReadoutCount; ++k) changed += readoutRect(k);
    update(changed);
}

void DashboardPicture::PaintMinimised(QPainter& painter) {
    const int cx = 32;  // the system icon size
    const int cy = 32;
    painter.fillRect(rect(), Qt::black);  // the icon's background
    const int x = (width() - cx + 1) / 2;
    const int y = (height() - cy + 1) / 2;
    painter.drawPixmap(QRect(x, y, cx, cy), m_icon);
}

// Everything a paint draws, bottom first, limited to `area`: the picture, the lamps from their
// recorded states, the read-outs' and the labels' texts, the keyboard's outline.
void DashboardPicture::PaintArea(QPainter& painter, const QRect& area, bool stale) {
    const Places& at = places();
    const QRect& shown = at.picture;
    if (!m_havePicture || !shown.contains(area)) painter.fillRect(area, Qt::black);
    const qreal dpr = painter.device()->devicePixelRatio();
    if (!m_art.picture().isNull()) {
        painter.save();
        painter.setClipRect(shown, Qt::IntersectClip);
        painter.drawPixmap(QPointF(m_originDevice) / dpr, m_art.picture());
        painter.restore();
    }
    for (int n = 0; n < kLedCount; ++n) {
        const bool lit = LampLit(n);
        if (!area.intersects(at.lamps[n])) continue;
        m_art.DrawLamp(painter, LampColor(n), layout::Lamp(n).topLeft(), m_originDevice,
                       stale && lit);
        m_paintedLive = !stale;
        m_paintedStates = lit ? m_paintedStates | 1u << n : m_paintedStates & ~(1u << n);
    }
    for (int k = 0; k < kReadoutCount; ++k) {
        const QRect& place = at.readouts[k];
        if (!area.intersects(place)) continue;
        // The voltage, team and channel boxes lie on the picture's white boxes, which are
        // their frames; the other read-outs sit on the panels' black. Values not live are grey.
        const bool onBox = k >= kReadoutVoltage && m_havePicture;
        FieldTextPainter& ink = stale ? m_staleInk : onBox ? m_boxInk : m_panelInk;
        const int margin = qRound(m_zoom);
        ink.Draw(painter, m_readouts[k], place.adjusted(margin, 0, -margin, 0), kReadoutAlignment,
                 m_font);
    }
    painter.setPen(kInk);
    painter.setFont(m_font);
    for (int label = 0; label < kLabelCount; ++label) {
        const QRect& place = at.labels[label];
        if (!area.intersects(place)) continue;
        // A label longer than its place shows what fits; the tooltip shows it whole.
        painter.save();
        painter.setClipRect(place, Qt::IntersectClip);
        painter.drawText(place, kLabelFlags,
                         QString::fromStdString(m_session.labels().text(label)));
        painter.restore();
    }
    if (area.intersects(at.instruction)) {
        painter.save();
        painter.setClipRect(at.instruction, Qt::IntersectClip);
        painter.drawText(
            at.instruction,
            Qt::AlignTop | Qt::AlignHCenter | Qt::TextWordWrap | Qt::TextForceLeftToRight,
            tr(layout::kInstructionText));
        painter.restore();
    }
    if (hasFocus() && m_showFocus && area.intersects(FocusRect())) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(FocusRect().adjusted(0, 0, -1, -1));
    }
}

void DashboardPicture::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (window()->isMinimized()) {
        PaintMinimised(painter);
        return;
    }
    m_art.UseScale(m_zoom * painter.device()->devicePixelRatio(),
                   painter.device()->devicePixelRatio());
    const bool stale = m_session.IsStale(m_session.Now());
    // One rectangle at a time: with a plain rectangle as its clip, Qt copies just that part of
    // the picture instead of working through the whole region for every picture row.
    for (const QRect& area : event->region()) {
        painter.setClipRect(area);
        PaintArea(painter, area, stale);
    }
    LatencyLogPaint(m_paintedStates, m_paintedLive);
}

void DashboardPicture::mousePressEvent(QMouseEvent* event) {
    const int stop = FocusStopAt(event->position().toPoint());
    if (stop < 0) return;
    update(FocusRect());
    m_focusStop = stop;
    m_showFocus = true;
    setFocus(Qt::MouseFocusReason);
    update(FocusRect());
}

void DashboardPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint point = event->position().toPoint();
    Trace("DashboardPicture: double-click @ (%d,%d)\n", point.x(), point.y());
    const int label = labelAt(point);
    if (label >= 0) emit editLabel(label);
}

void DashboardPicture::keyPressEvent(QKeyEvent* event) {
    const int label = focusedLabel();
    const bool rename = event->key() == Qt::Key_F2 || event->key() == Qt::Key_Return ||
                        event->key() == Qt::Key_Enter;
    if (rename && event->modifiers() == Qt::NoModifier && label >= 0) {
        emit editLabel(label);
        return;
    }
    QWidget::keyPressEvent(event);
}

void DashboardPicture::focusInEvent(QFocusEvent* event) {
    if (event->reason() == Qt::TabFocusReason) m_focusStop = 0;
    if (event->reason() == Qt::BacktabFocusReason) m_focusStop = layout::kFocusStopCount - 1;
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        m_showFocus = true;
    update(FocusRect());
}

void DashboardPicture::focusOutEvent(QFocusEvent*) { update(FocusRect()); }

bool DashboardPicture::focusNextPrevChild(bool next) {
    const int to = m_focusStop + (next ? 1 : -1);
    if (!hasFocus() || to < 0 || to >= layout::kFocusStopCount)
        return QWidget::focusNextPrevChild(next);
    update(FocusRect());
    m_focusStop = to;
    m_showFocus = true;
    update(FocusRect());
    return true;
}

bool DashboardPicture::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int label = labelAt(help->pos());
        if (label >= 0 && LabelCut(label)) {
            QToolTip::showText(help->globalPos(),
                               QString::fromStdString(m_session.labels().text(label)), this,
                               labelRect(label));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}
