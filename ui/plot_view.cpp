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
    const int height = std::max(1, (area.height() - kLaneGap * (lanes - 1)) / lanes);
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
    m_series.resize(m_traces.size());
    for (std::size_t i = 0; i < m_traces.size(); ++i)
        m_model.BuildSeries(m_traces[i].id, PlotArea().width() - 1, m_series[i]);
    UpdateLaneAxes();
    UpdateLayer();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_layer);
    for (std::size_t i = 0; i < m_traces.size(); ++i) DrawTrace(painter, static_cast<int>(i));
    for (const auto& [at, legend] : m_legends) painter.drawPixmap(at, legend);
    if (m_drawCursor) DrawCursor(painter);
}

// Each lane's axis: fixed, or from the values of the signals drawn in it.
void PlotView::UpdateLaneAxes() {
    m_laneAxes.assign(LaneCount(), ValueAxis{0, 1});
    for (int lane = 0; lane < LaneCount(); ++lane) {
        std::optional<ValueAxis> axis = m_fixedRange;
        for (std::size_t i = 0; !m_fixedRange && i < m_traces.size(); ++i) {
            if (LaneOf(static_cast<int>(i)) != lane) continue;
            const PlotModel::Series& series = m_series[i];
            const int id = m_traces[i].id;
            if (series.points.empty() && id >= kLedCount) continue;
            const ValueAxis own = AutoValueAxis(id < kLedCount, series.lo, series.hi);
            axis = axis ? Union(*axis, own) : own;
        }
        m_laneAxes[lane] = axis.value_or(AutoValueAxis(false, 0, 0));
    }
}

// Compared field by field, so the paints that only blit the layer allocate nothing.
bool PlotView::LayerIsCurrent() const {
    const LayerKey& key = m_layerKey;
    if (m_layer.isNull() || key.size != size() || key.pixelRatio != devicePixelRatioF() ||
        key.stacked != m_stacked || key.windowSeconds != m_model.windowSeconds() ||
        key.axes != m_laneAxes || key.traces.size() != m_traces.size()) {
        return false;
    }
    for (std::size_t i = 0; i < m_traces.size(); ++i) {
        if (key.traces[i].first != m_traces[i].colour.rgba() ||
            key.traces[i].second != m_traces[i].name) {
            return false;
        }
    }
    return true;
}

void PlotView::UpdateLayer() {
    if (LayerIsCurrent()) return;
    m_layerKey = {size(), devicePixelRatioF(), m_stacked, m_model.windowSeconds(), m_laneAxes, {}};
    for (const Trace& trace : m_traces)
        m_layerKey.traces.emplace_back(trace.colour.rgba(), trace.name);

    m_layer = QPixmap(size() * devicePixelRatioF());
    m_layer.setDevicePixelRatio(devicePixelRatioF());
    m_layer.fill(kBackground);
    QPainter painter(&m_layer);
    painter.setFont(font());
    DrawTimeGrid(painter);
    for (int lane = 0; lane < LaneCount(); ++lane) DrawLane(painter, lane, m_laneAxes[lane]);
    if (m_traces.empty()) {
        painter.setPen(kAxisText);
        painter.drawText(PlotArea(), Qt::AlignCenter, tr("Pick signals to plot from the list."));
    }
    m_legends.clear();
    for (int lane = 0; lane < LaneCount(); ++lane) DrawLegends(lane);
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

void PlotView::DrawTrace(QPainter& painter, int traceIndex) {
    const Trace& trace = m_traces[traceIndex];
    const PlotModel::Series& series = m_series[traceIndex];
    const int lane = LaneOf(traceIndex);
    const ValueAxis& axis = m_laneAxes[lane];
    const QRect r = LaneRect(lane);
    const double left = PlotArea().left();
    const double yScale = (r.height() - 1) / (axis.hi - axis.lo);

    painter.save();
    painter.setClipRect(r);
    painter.setPen(QPen(trace.colour, 0));
    const std::vector<PlotModel::Point>& points = series.points;
    for (std::size_t run = 0; run < series.runStarts.size(); ++run) {
        const std::size_t begin = series.runStarts[run];
        const std::size_t end =
            run + 1 < series.runStarts.size() ? series.runStarts[run + 1] : points.size();
        // Whole pixels: points that land on the pixel before add nothing to an aliased line.
        m_polyline.clear();
        for (std::size_t i = begin; i < end; ++i) {
            const QPoint p(
                static_cast<int>(std::lround(left + points[i].x)),
                static_cast<int>(std::lround(r.top() + (axis.hi - points[i].value) * yScale)));
            if (m_polyline.isEmpty() || m_polyline.back() != p) m_polyline.append(p);
        }
        if (m_polyline.size() == 1) {
            painter.drawPoint(m_polyline[0]);
        } else {
            painter.drawPolyline(m_polyline);
        }
    }
    painter.restore();
}

void PlotView::DrawLegends(int lane) {
    const QRect r = LaneRect(lane);
    const QFontMetrics metrics(font());
    int y = r.top() + 3;
    for (std::size_t i = 0; i < m_traces.size(); ++i) {
        if (LaneOf(static_cast<int>(i)) != lane) continue;
        const QSize box(metrics.horizontalAdvance(m_traces[i].name) + 6, metrics.height());
        if (y + box.height() > r.bottom()) break;
        QPixmap legend(box * devicePixelRatioF());
        legend.setDevicePixelRatio(devicePixelRatioF());
        legend.fill(QColor(0, 0, 0, 170));
        QPainter painter(&legend);
        painter.setFont(font());
        painter.setPen(m_traces[i].colour);
        painter.drawText(QRect(3, 0, box.width() - 3, box.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_traces[i].name);
        m_legends.emplace_back(QPoint(r.left() + 4, y), std::move(legend));
        y += box.height();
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
