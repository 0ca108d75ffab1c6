#include "ui/playback_slider.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <bit>
#include <cmath>

#include "session/playback_status.h"
#include "session/recording_playback.h"

namespace {

// Has to hold the rows set by Groove and Strip: the groove takes rows 8 to 17 and the strip rows
// 20 to 27, which fits in 30.
constexpr int kHeight = 30;
constexpr int kSideMargin = 6;  // the handle's half width fits inside
constexpr int kHandleHalfWidth = 4;
// Pixels the pointer must travel from the press before a click turns into a range drag.
constexpr int kDragThreshold = 4;
constexpr int kTipReach = 2;  // markers this many pixels either side go into the tooltip

QColor KindColor(int kind) {
    switch (kind) {
        case kMarkerDamaged:
            return QColor(210, 30, 30);
        case kMarkerGap:
            return QColor(240, 140, 0);
        case kMarkerLost:
        case kMarkerReconnected:
            return QColor(110, 110, 110);
        case kMarkerBookmark:
            return QColor(90, 160, 255);
        case kMarkerWarning:
            return QColor(230, 190, 0);
        case kMarkerCritical:
            return QColor(200, 0, 120);
        default:
            // Start and end markers have no case of their own and get their black from here.
            return QColor(0, 0, 0);
    }
}

// When several kinds share a column the one that matters most is drawn.
constexpr int kStripOrder[] = {kMarkerDamaged,     kMarkerGap,   kMarkerLost,
                               kMarkerReconnected, kMarkerStart, kMarkerEnd};
// Flags stand above the groove and are chosen apart from the strip's ticks, so one column can show
// a damaged frame below and a warning above.
constexpr int kFlagOrder[] = {kMarkerCritical, kMarkerWarning, kMarkerBookmark};

const char* KindName(int kind) {
    switch (kind) {
        case kMarkerStart:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "start");
        case kMarkerEnd:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "end");
        case kMarkerDamaged:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "damaged frame");
        case kMarkerGap:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "sequence gap");
        case kMarkerLost:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "device lost");
        case kMarkerReconnected:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "reconnected");
        case kMarkerBookmark:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "bookmark");
        case kMarkerWarning:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "warning");
        case kMarkerCritical:
            return QT_TRANSLATE_NOOP("PlaybackSlider", "critical");
        default:
            return "";
    }
}

}  // namespace

QString MarkerKindText(int kind) { return PlaybackSlider::tr(KindName(kind)); }

PlaybackSlider::PlaybackSlider(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // A click on the slider leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PlaybackSlider::sizeHint() const { return QSize(200, kHeight); }

void PlaybackSlider::SetSpan(int64_t firstNs, int64_t lastNs) {
    m_firstNs = firstNs;
    // Keeps the span at least 1 ns long, because XOf divides by it: a recording with a single
    // record at 500 gets the span 500 to 501.
    m_lastNs = std::max(lastNs, firstNs + 1);
    RebuildColumns();
    update();
}

void PlaybackSlider::SetPosition(int64_t timeNs) {
    if (timeNs == m_positionNs) return;
    const int before = static_cast<int>(std::lround(XOf(m_positionNs)));
    m_positionNs = timeNs;
    const int after = static_cast<int>(std::lround(XOf(m_positionNs)));
    // The exact time is already stored, so positionNs() is right even when the handle stays on the
    // same pixel and nothing is repainted.
    if (before == after) return;
    // Only the handle's old and new places: the slider moves ten times a second.
    const int reach = kHandleHalfWidth + 2;
    update(QRect(before - reach, 0, 2 * reach + 1, height()));
    update(QRect(after - reach, 0, 2 * reach + 1, height()));
}

void PlaybackSlider::SetRange(bool shown, int64_t fromNs, int64_t toNs) {
    m_rangeShown = shown;
    // The ends are put in order here, so a drag to the left still gives from <= to. mouseMoveEvent
    // relies on this when it passes the two members to the range handler.
    m_fromNs = std::min(fromNs, toNs);
    m_toNs = std::max(fromNs, toNs);
    update();
}

// The kinds are a mask of MarkerBit values. The pointer is kept, not the markers; null is allowed
// and leaves no ticks and a tooltip with the time alone.
void PlaybackSlider::SetMarkers(const PlaybackMarkers* markers, uint32_t kinds) {
    m_markers = markers;
    m_kinds = kinds;
    RebuildColumns();
    update();
}

void PlaybackSlider::MarkersChanged() {
    RebuildColumns();
    update();
}

QRect PlaybackSlider::Groove() const {
    // The groove stays at least one pixel wide even when the margins take up the whole widget, so
    // there is always a column to map to.
    return QRect(kSideMargin, 8, std::max(1, width() - 2 * kSideMargin), 10);
}

QRect PlaybackSlider::Strip() const {
    const QRect groove = Groove();
    return QRect(groove.left(), groove.bottom() + 3, groove.width(), 8);
}

int64_t PlaybackSlider::TimeAt(double x) const {
    const QRect groove = Groove();
    // The first column stands for the start and the last for the end, hence the width less one. In
    // a widget 200 wide the groove begins at 6 and is 188 wide, so x = 6 gives the first time and
    // x = 193 the last. Positions in the margins are clamped to the ends, and the inner max avoids
    // a division by zero for a groove of one pixel.
    const double f = std::clamp((x - groove.left()) / std::max(1, groove.width() - 1), 0.0, 1.0);
    return m_firstNs +
           static_cast<int64_t>(std::llround(f * static_cast<double>(m_lastNs - m_firstNs)));
}

double PlaybackSlider::XOf(int64_t timeNs) const {
    const QRect groove = Groove();
    // Times outside the span are clamped too, so the result lies within the groove's columns.
    const double f = static_cast<double>(std::clamp(timeNs, m_firstNs, m_lastNs) - m_firstNs) /
                     static_cast<double>(m_lastNs - m_firstNs);
    return groove.left() + f * (groove.width() - 1);
}

void PlaybackSlider::RebuildColumns() {
    const QRect groove = Groove();
    m_columns.assign(static_cast<std::size_t>(groove.width()), 0);
    if (m_markers == nullptr) return;
    m_markers->ForEach(m_kinds, [this, &groove](int64_t timeNs, int kind) {
        // A marker outside the span lands in the first or last column. A negative difference would
        // become a huge unsigned number, which the size check also rejects.
        const auto column = static_cast<std::size_t>(std::lround(XOf(timeNs)) - groove.left());
        if (column < m_columns.size()) m_columns[column] |= MarkerBit(kind);
    });
}

void PlaybackSlider::resizeEvent(QResizeEvent* event) {
    // The number of columns follows the groove's width, so the old masks do not fit after a
    // resize.
    QWidget::resizeEvent(event);
    RebuildColumns();
}

void PlaybackSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect groove = Groove();
    const QRect strip = Strip();
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QColor(120, 120, 120));
    painter.setBrush(QColor(235, 235, 235));
    // A one pixel pen draws a rectangle's outline one pixel further right and down than its size,
    // so the size is reduced to keep the outline inside the groove.
    painter.drawRect(groove.adjusted(0, 0, -1, -1));
    if (m_rangeShown) {
        const int from = static_cast<int>(std::lround(XOf(m_fromNs)));
        const int to = static_cast<int>(std::lround(XOf(m_toNs)));
        // Both end columns belong to the band, hence the + 1; a range with equal ends still shows
        // as one pixel.
        painter.fillRect(
            QRect(from, groove.top() + 1, std::max(1, to - from + 1), groove.height() - 2),
            QColor(120, 170, 240));
    }
    // The part played so far.
    const int x = static_cast<int>(std::lround(XOf(m_positionNs)));
    painter.fillRect(
        QRect(groove.left() + 1, groove.center().y() - 1, std::max(0, x - groove.left()), 3),
        QColor(60, 60, 60));

    // Each column gets at most one tick and one flag, so the cost depends on the width and not on
    // the number of markers.
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const uint32_t kinds = m_columns[c];
        if (kinds == 0) continue;
        const int cx = groove.left() + static_cast<int>(c);
        for (int kind : kStripOrder) {
            if ((kinds & MarkerBit(kind)) == 0) continue;
            painter.fillRect(QRect(cx, strip.top(), 1, strip.height()), KindColor(kind));
            break;
        }
        for (int kind : kFlagOrder) {
            if ((kinds & MarkerBit(kind)) == 0) continue;
            // Three pixels wide around the column, so that a single flag is easy to see.
            painter.fillRect(QRect(cx - 1, 0, 3, groove.top() - 1), KindColor(kind));
            break;
        }
    }

    // The handle, over everything.
    painter.setPen(QColor(40, 40, 40));
    painter.setBrush(QColor(250, 250, 250));
    painter.drawRect(
        QRect(x - kHandleHalfWidth, groove.top() - 4, 2 * kHandleHalfWidth, groove.height() + 7));
}

void PlaybackSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double x = event->position().x();
    m_pressX = static_cast<int>(x);
    // A press within five pixels of the handle's centre takes hold of it. Elsewhere it is not yet
    // known whether a click or a range drag follows, and nothing is sought until the release.
    m_drag =
        std::abs(x - XOf(m_positionNs)) <= kHandleHalfWidth + 1 ? Drag::kHandle : Drag::kPending;
}

void PlaybackSlider::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (m_drag == Drag::kHandle) {
        // The handler runs first and the position is set afterwards, so the handle ends up under
        // the pointer even if the handler moved it.
        if (m_onSeek) m_onSeek(TimeAt(x));
        SetPosition(TimeAt(x));
        return;
    }
    // After a press at 100, a move to 103 is still a click and a move to 104 starts a range. The
    // state does not fall back when the pointer returns.
    if (m_drag == Drag::kPending && std::abs(static_cast<int>(x) - m_pressX) >= kDragThreshold)
        m_drag = Drag::kRange;
    if (m_drag == Drag::kRange) {
        // The range starts where the button went down, not where the threshold was crossed.
        SetRange(true, TimeAt(m_pressX), TimeAt(x));
        if (m_onRange) m_onRange(m_fromNs, m_toNs);
    }
}

void PlaybackSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const double x = event->position().x();
    // A press that never became a range drag counts as a click and seeks. After a range drag there
    // is nothing left to do, since the last move already reported the range.
    if (m_drag == Drag::kPending || m_drag == Drag::kHandle) {
        if (m_onSeek) m_onSeek(TimeAt(x));
        SetPosition(TimeAt(x));
    }
    m_drag = Drag::kNone;
}

QString PlaybackSlider::TipAt(double x) const {
    const int64_t t = TimeAt(x);
    QString tip =
        QString::fromStdString(PlaybackClockText(t - m_firstNs) + "  " + PlaybackUtcText(t));
    if (m_markers == nullptr) return tip;
    QStringList near;
    m_markers->ForEach(m_kinds, [&](int64_t timeNs, int kind) {
        if (std::abs(XOf(timeNs) - x) > kTipReach || near.size() >= 8) return;
        near << QString::fromUtf8(KindName(kind));
    });
    for (const Mark& mark : m_markers->marks()) {
        const int kind = MarkerKindOf(mark);
        if ((m_kinds & MarkerBit(kind)) == 0 || mark.text.empty()) continue;
        if (std::abs(XOf(mark.unixTimeNs) - x) > kTipReach) continue;
        near << tr("%1: %2").arg(tr(KindName(kind)), QString::fromStdString(mark.text));
    }
    near.removeDuplicates();
    if (!near.isEmpty()) tip += "\n" + near.join("\n");
    return tip;
}

bool PlaybackSlider::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), TipAt(help->pos().x()), this);
        return true;
    }
    // Other events have to reach the base class, which hands them on to the paint, resize and
    // mouse handlers above.
    return QWidget::event(event);
}
