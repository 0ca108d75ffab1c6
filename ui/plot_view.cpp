#include "ui/plot_view.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "link/packet_map.h"
#include "ui/plot_signals.h"

namespace {

// Room for the value labels on the left and the time labels below.
constexpr int kLeftMargin = 44;
constexpr int kRightMargin = 8;
constexpr int kTopMargin = 6;
constexpr int kBottomMargin = 20;
constexpr int kLaneGap = 6;
constexpr int kTimeTicks = 8;
constexpr int kMinPixelsPerValueTick = 24;

const QColor kBackground(0, 0, 0);
const QColor kFrame(80, 80, 80);
const QColor kGrid(38, 38, 38);
const QColor kAxisText(170, 170, 170);
const QColor kCursor(200, 200, 200);

QString ValueTickText(double value) {
    return std::abs(value - std::round(value)) < 1e-9 ? QString::number(std::lround(value))
                                                      : QString::number(value, 'g', 4);
}

}  // namespace

PlotView::PlotView(const PlotModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_repaints(kMinRepaintIntervalMs, [this] { update(); }) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 120);
}

void PlotView::SetTraces(std::vector<Trace> traces) {
    m_traces = std::move(traces);
    RequestRepaint();
}

void PlotView::SetStacked(bool stacked) {
    m_stacked = stacked;
    RequestRepaint();
}

void PlotView::SetFixedRange(std::optional<ValueAxis> range) {
    m_fixedRange = range;
    RequestRepaint();
}

void PlotView::SetCursorTime(std::optional<int64_t> timeNs) {
    if (timeNs == m_cursorNs) return;
    m_cursorNs = timeNs;
    RequestRepaint();
}

void PlotView::SetHoverHandler(std::function<void(std::optional<int64_t>)> onHover) {
    m_onHover = std::move(onHover);
}

QRect PlotView::PlotArea() const {
    return rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

int PlotView::LaneCount() const {
    return m_stacked ? std::max<int>(1, static_cast<int>(m_traces.size())) : 1;
}

QRect PlotView::LaneRect(int lane) const {
    const QRect area = PlotArea();
    const int lanes = LaneCount();
    const int height = (area.height() - kLaneGap * (lanes - 1)) / lanes;
    return QRect(area.left(), area.top() + lane * (height + kLaneGap), area.width(), height);
}

ValueAxis PlotView::LaneAxis(int lane) const {
    return lane < static_cast<int>(m_laneAxes.size()) ? m_laneAxes[lane] : ValueAxis{0, 1};
}

double PlotView::YOf(int lane, double value) const {
    const QRect r = LaneRect(lane);
    const ValueAxis axis = LaneAxis(lane);
    return r.top() + (axis.hi - value) / (axis.hi - axis.lo) * (r.height() - 1);
}

double PlotView::XOf(int64_t timeNs) const {
    const QRect area = PlotArea();
    const double span = static_cast<double>(m_model.viewEndNs() - m_model.viewStartNs());
    return area.left() + (timeNs - m_model.viewStartNs()) * (area.width() - 1) / span;
}

QImage PlotView::Picture() {
    m_drawCursor = false;
    const QImage image = grab().toImage();
    m_drawCursor = true;
    return image;
}

void PlotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    painter.setFont(font());

    // Each lane's axis: fixed, or from the data of the signals drawn in it.
    m_laneAxes.assign(LaneCount(), ValueAxis{0, 1});
    for (int lane = 0; lane < LaneCount(); ++lane) {
        std::optional<ValueAxis> axis = m_fixedRange;
        for (std::size_t i = 0; !m_fixedRange && i < m_traces.size(); ++i) {
            if (LaneOf(static_cast<int>(i)) != lane) continue;
            double lo = 0, hi = 0;
            const int id = m_traces[i].id;
            if (!m_model.ValueRange(id, lo, hi) && id >= kLedCount) continue;
            const ValueAxis own = AutoValueAxis(id < kLedCount, lo, hi);
            axis = axis ? Union(*axis, own) : own;
        }
        m_laneAxes[lane] = axis.value_or(AutoValueAxis(false, 0, 0));
    }

    DrawTimeGrid(painter);
    for (int lane = 0; lane < LaneCount(); ++lane) DrawLane(painter, lane, m_laneAxes[lane]);
    for (std::size_t i = 0; i < m_traces.size(); ++i) {
        const int lane = LaneOf(static_cast<int>(i));
        DrawTrace(painter, static_cast<int>(i), m_laneAxes[lane]);
    }
    for (int lane = 0; lane < LaneCount(); ++lane) DrawLegend(painter, lane);
    if (m_traces.empty()) {
        painter.setPen(kAxisText);
        painter.drawText(PlotArea(), Qt::AlignCenter, tr("Pick signals to plot from the list."));
    }
    if (m_drawCursor) DrawCursor(painter);
}

void PlotView::DrawTimeGrid(QPainter& painter) {
    const QRect area = PlotArea();
    const int window = m_model.windowSeconds();
    const int step = TimeTickSeconds(window, kTimeTicks);
    const int64_t end = m_model.viewEndNs();
    painter.setPen(kAxisText);
    for (int before = 0; before <= window; before += step) {
        const int x = static_cast<int>(std::lround(XOf(end - int64_t{before} * 1'000'000'000)));
        painter.setPen(kGrid);
        for (int lane = 0; lane < LaneCount(); ++lane) {
            const QRect r = LaneRect(lane);
            painter.drawLine(x, r.top(), x, r.bottom());
        }
        painter.setPen(kAxisText);
        const QString label = QString::fromStdString(TimeTickLabel(before));
        const int width = painter.fontMetrics().horizontalAdvance(label);
        const int left = std::clamp(x - width / 2, 0, this->width() - width);
        painter.drawText(left, area.bottom() + painter.fontMetrics().ascent() + 3, label);
    }
}

void PlotView::DrawLane(QPainter& painter, int lane, const ValueAxis& axis) {
    const QRect r = LaneRect(lane);
    const int maxTicks = std::max(1, r.height() / kMinPixelsPerValueTick);
    const QFontMetrics metrics = painter.fontMetrics();
    for (double value : ValueTicks(axis, maxTicks)) {
        const int y = static_cast<int>(std::lround(YOf(lane, value)));
        painter.setPen(kGrid);
        painter.drawLine(r.left(), y, r.right(), y);
        painter.setPen(kAxisText);
        const QString text = ValueTickText(value);
        painter.drawText(r.left() - 4 - metrics.horizontalAdvance(text),
                         y + metrics.ascent() / 2 - 1, text);
    }
    painter.setPen(kFrame);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

void PlotView::DrawTrace(QPainter& painter, int traceIndex, const ValueAxis& axis) {
    const Trace& trace = m_traces[traceIndex];
    const int lane = LaneOf(traceIndex);
    const QRect r = LaneRect(lane);
    const double left = PlotArea().left();
    const double yScale = (r.height() - 1) / (axis.hi - axis.lo);
    m_model.BuildSeries(trace.id, PlotArea().width() - 1, m_series);

    painter.save();
    painter.setClipRect(r);
    painter.setPen(QPen(trace.colour, 1));
    const std::vector<PlotModel::Point>& points = m_series.points;
    for (std::size_t run = 0; run < m_series.runStarts.size(); ++run) {
        const std::size_t begin = m_series.runStarts[run];
        const std::size_t end =
            run + 1 < m_series.runStarts.size() ? m_series.runStarts[run + 1] : points.size();
        m_polyline.resize(static_cast<qsizetype>(end - begin));
        for (std::size_t i = begin; i < end; ++i) {
            m_polyline[static_cast<qsizetype>(i - begin)] =
                QPointF(left + points[i].x, r.top() + (axis.hi - points[i].value) * yScale);
        }
        if (m_polyline.size() == 1) {
            painter.drawPoint(m_polyline[0]);
        } else {
            painter.drawPolyline(m_polyline);
        }
    }
    painter.restore();
}

void PlotView::DrawLegend(QPainter& painter, int lane) {
    const QRect r = LaneRect(lane);
    const QFontMetrics metrics = painter.fontMetrics();
    int y = r.top() + 3;
    for (std::size_t i = 0; i < m_traces.size(); ++i) {
        if (LaneOf(static_cast<int>(i)) != lane) continue;
        const QRect box(r.left() + 4, y, metrics.horizontalAdvance(m_traces[i].name) + 6,
                        metrics.height());
        if (box.bottom() > r.bottom()) break;
        painter.fillRect(box, QColor(0, 0, 0, 170));
        painter.setPen(m_traces[i].colour);
        painter.drawText(box.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         m_traces[i].name);
        y += metrics.height();
    }
}

void PlotView::DrawCursor(QPainter& painter) {
    if (!m_cursorNs) return;
    const int x = static_cast<int>(std::lround(XOf(*m_cursorNs)));
    const QRect area = PlotArea();
    if (x < area.left() || x > area.right()) return;
    painter.setPen(QPen(kCursor, 1, Qt::DashLine));
    painter.drawLine(x, area.top(), x, area.bottom());
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_onHover) return;
    const QRect area = PlotArea();
    const double x = event->position().x();
    if (x < area.left() || x > area.right() || event->position().y() < area.top() ||
        event->position().y() > area.bottom()) {
        m_onHover(std::nullopt);
        return;
    }
    const double span = static_cast<double>(m_model.viewEndNs() - m_model.viewStartNs());
    m_onHover(m_model.viewStartNs() +
              static_cast<int64_t>((x - area.left()) * span / (area.width() - 1)));
}

void PlotView::leaveEvent(QEvent*) {
    if (m_onHover) m_onHover(std::nullopt);
}
