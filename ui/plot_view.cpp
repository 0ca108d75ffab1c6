#include "ui/plot_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "session/stream_model.h"
#include "ui/plot_clock.h"
#include "ui/plot_signals.h"

namespace {

// Room for the value labels on the left and the time labels below.
constexpr int kLeftMargin = 44;
constexpr int kRightMargin = 8;
constexpr int kTopMargin = 6;
constexpr int kBottomMargin = 20;
// Used between stacked lanes and also between the shared legend and its lane.
constexpr int kLaneGap = 6;
constexpr int kMaxTimeTicks = 10;
constexpr int kTimeLabelGap = 24;
// Sets how many value ticks a lane asks for: 120 pixels of height allow 5.
constexpr int kMinPixelsPerValueTick = 24;
// The shared axis's legend: a stroke of the colour, then the name, entries this far apart;
// a long name is cut to kMaxLegendName pixels; the legend takes at most half the height.
constexpr int kSwatch = 14;
constexpr int kSwatchGap = 4;
constexpr int kLegendGap = 14;
constexpr int kMaxLegendName = 220;
constexpr int kTitlePadding = 4;

const QColor kBackground(0, 0, 0);
const QColor kFrame(80, 80, 80);
const QColor kGrid(38, 38, 38);
const QColor kAxisText(170, 170, 170);
const QColor kTitleText(230, 230, 230);
const QColor kCursor(200, 200, 200);

// Tick values come from floating-point steps, so one within 1e-9 of a whole number is written as
// that number: 3.0000000001 reads "3". Others get four significant digits, as in "12.25".
QString ValueTickText(double value) {
    return std::abs(value - std::round(value)) < 1e-9 ? QString::number(std::lround(value))
                                                      : QString::number(value, 'g', 4);
}

}  // namespace

const QColor PlotView::kTriggerColour(255, 230, 0);

PlotView::PlotView(const PlotModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_repaints(kMinRepaintIntervalMs, [this] { update(); }) {
    // Without tracking, Qt sends move events only while a button is down, and hovering would
    // report nothing.
    setMouseTracking(true);
    // Promises Qt that each paint covers the whole widget; the layer does so, as it is filled with
    // the background at full size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::CrossCursor);
    setMinimumSize(240, 120);
    setToolTip(
        tr("Wheel: zoom the time axis around the pointer. Drag: pan. Click: pick the "
           "lane whose range the Y range controls set.\nKeys: Left/Right pan, +/- zoom, "
           "Home: the oldest packet, End: follow."));
}

// The series aren't touched here: they still belong to the old traces until the next paint
// rebuilds them.
void PlotView::SetTraces(std::vector<Trace> traces) {
    m_traces = std::move(traces);
    Relayout();
    RequestRepaint();
}

void PlotView::SetStacked(bool stacked) {
    m_stacked = stacked;
    Relayout();
    RequestRepaint();
}

// Needs no Relayout, as the legend's size doesn't depend on the value range.
void PlotView::SetSharedRange(std::optional<ValueAxis> range) {
    m_sharedRange = range;
    RequestRepaint();
}

void PlotView::SetCursorTime(std::optional<int64_t> timeNs) {
    // The same time again costs no repaint.
    if (timeNs == m_cursorNs) return;
    m_cursorNs = timeNs;
    RequestRepaint();
}

void PlotView::SetTriggerMark(std::optional<int64_t> timeNs) {
    if (timeNs == m_triggerNs) return;
    m_triggerNs = timeNs;
    RequestRepaint();
}

// An empty function turns the reports off; Hover and leaveEvent test for one before calling.
void PlotView::SetHoverHandler(std::function<void(std::optional<double>)> onHover) {
    m_onHover = std::move(onHover);
}

// A widget of 800 by 400 without a legend leaves 748 by 374 pixels, starting at x 44, y 6.
QRect PlotView::PlotArea() const {
    return rect().adjusted(kLeftMargin, kTopMargin + m_legendHeight, -kRightMargin, -kBottomMargin);
}

// Recomputes the legend boxes and the height they take from the plot. Stacked lanes carry their
// own names, so there, and with no traces, the height is 0 and PlotArea gets the room.
void PlotView::Relayout() {
    m_legendRects.clear();
    m_legendHeight = 0;
    if (m_stacked || m_traces.empty()) return;
    const QFontMetrics metrics(font());
    std::vector<int> widths;
    for (const Trace& trace : m_traces) {
        // A pixel to spare: eliding measures the text a little wider than its advance.
        widths.push_back(kSwatch + kSwatchGap +
                         std::min(metrics.horizontalAdvance(trace.name) + 2, kMaxLegendName));
    }
    const int rowWidth = width() - kLeftMargin - kRightMargin;
    const int rowHeight = metrics.height();
    // With a height of 326 and rows of 15 pixels this allows (326 - 26) / 2 / 15 = 10 rows. A very
    // low widget still gets one.
    const int maxRows = std::max(1, (height() - kTopMargin - kBottomMargin) / 2 / rowHeight);
    const std::vector<LegendBox> boxes = LayOutLegend(widths, rowWidth, kLegendGap, maxRows);
    for (const LegendBox& box : boxes) {
        m_legendRects.emplace_back(kLeftMargin + box.x, kTopMargin + box.row * rowHeight, box.width,
                                   rowHeight);
    }
    // A gap under the last row, so the legend stands clear of the lane's frame.
    m_legendHeight = LegendRows(boxes) * rowHeight + kLaneGap;
}

void PlotView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Relayout();
}

void PlotView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Legend widths and row heights are measured in the font, so a new one makes the old boxes
    // wrong.
    if (event->type() == QEvent::FontChange) Relayout();
}

// At least 1 even with no traces, so an empty plot still has a framed lane and LaneRect never
// divides by zero.
int PlotView::LaneCount() const {
    return m_stacked ? std::max<int>(1, static_cast<int>(m_traces.size())) : 1;
}

QRect PlotView::LaneRect(int lane) const {
    const QRect area = PlotArea();
    const int lanes = LaneCount();
    // Three lanes in 374 pixels get (374 - 12) / 3 = 120 each; the 2 pixels left over stay empty
    // at the bottom. The floor of 1 keeps a lane's rectangle from turning empty when there are
    // more lanes than room.
    const int height = std::max(1, (area.height() - kLaneGap * (lanes - 1)) / lanes);
    return QRect(area.left(), area.top() + lane * (height + kLaneGap), area.width(), height);
}

// Gives -1 in the gap between two lanes and outside all of them, so a click there picks nothing.
int PlotView::LaneAt(int y) const {
    for (int lane = 0; lane < LaneCount(); ++lane) {
        const QRect r = LaneRect(lane);
        if (y >= r.top() && y <= r.bottom()) return lane;
    }
    return -1;
}

ValueAxis PlotView::LaneAxis(int lane) const {
    // The axes are filled by the first paint; until then, and for lanes added since the last one,
    // 0..1 stands in.
    return lane < static_cast<int>(m_laneAxes.size()) ? m_laneAxes[lane] : ValueAxis{0, 1};
}

// The high end falls on the lane's first pixel row and the low end on its last, hence height - 1.
// On a 0..255 axis, a lane with top 6 and height 256 puts 255 at 6 and 0 at 261. Values outside
// the axis give a row outside the lane; callers clip or skip them. The axis must not have equal
// ends.
double PlotView::YOf(int lane, double value) const {
    const QRect r = LaneRect(lane);
    const ValueAxis axis = LaneAxis(lane);
    return r.top() + (axis.hi - value) / (axis.hi - axis.lo) * (r.height() - 1);
}

// The view's start lies on the first pixel column and its end on the last. Times are subtracted as
// integers, before the switch to double, so large clock readings lose no precision.
double PlotView::XOf(int64_t timeNs) const {
    const QRect area = PlotArea();
    const double span = static_cast<double>(std::max<int64_t>(1, m_model.viewSpanNs()));
    return area.left() + (timeNs - m_model.viewStartNs()) * (area.width() - 1) / span;
}

// The inverse of XOf, rounded to the nanosecond. With a 60 s view and 601 columns, 10 pixels from
// the left edge is 1 s after the start.
int64_t PlotView::TimeAt(double x) const {
    const QRect area = PlotArea();
    const double span = static_cast<double>(m_model.viewSpanNs());
    return m_model.viewStartNs() + static_cast<int64_t>(std::llround(
                                       (x - area.left()) * span / std::max(1, area.width() - 1)));
}

QImage PlotView::Picture() {
    // The grab paints the widget before it returns, so the flag is off for just that paint. The
    // trigger mark stays in the picture; the pointer's cursor doesn't.
    m_drawCursor = false;
    const QImage image = grab().toImage();
    m_drawCursor = true;
    return image;
}

// One line above the plot: the signals on the left, cut short when they do not all fit, and
// the time span on the right, whole.
QImage PlotView::TitledPicture(const PlotTitle& title) {
    const QImage plot = Picture();
    const qreal ratio = plot.devicePixelRatio();
    const QFontMetrics metrics(font());
    const int titleHeight = metrics.height() + 2 * kTitlePadding;
    // Image sizes are in device pixels, the title's height in logical ones: 23 at a ratio of 1.5
    // is 34.5, rounded up to 35 so the text isn't cut.
    QImage image(plot.width(), plot.height() + static_cast<int>(std::ceil(titleHeight * ratio)),
                 plot.format());
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the title's strip has no other background.
    image.fill(kBackground);
    QPainter painter(&image);
    painter.setFont(font());
    painter.setPen(kTitleText);
    // Back to logical pixels, in which the painter works once the image has its ratio.
    const int width = static_cast<int>(plot.width() / ratio);
    const QString span = QString::fromStdString(title.span);
    const int spanWidth = metrics.horizontalAdvance(span);
    const QRect line(kTitlePadding, 0, width - 2 * kTitlePadding, titleHeight);
    painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, span);
    // The span is measured first and the names get the rest: a line of 792 with a span of 300
    // leaves 478 after the gap. When nothing is left, the width stops at 0.
    const int namesWidth = std::max(0, line.width() - spanWidth - kLegendGap);
    painter.drawText(
        line.adjusted(0, 0, -(line.width() - namesWidth), 0), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(QString::fromStdString(title.signalNames), Qt::ElideRight, namesWidth));
    painter.drawImage(QPointF(0, titleHeight), plot);
    return image;
}

QPaintEngine* PlotView::paintEngine() const {
    return m_surface.attached() ? nullptr : QWidget::paintEngine();
}

void PlotView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // In its window by now: the window of its own goes there.
    if (!m_surfaceTried) m_surface.Attach(*this);
    m_surfaceTried = true;
}

void PlotView::paintEvent(QPaintEvent* event) {
    m_series.resize(m_traces.size());
    for (std::size_t i = 0; i < m_traces.size(); ++i)
        m_model.BuildSeries(m_traces[i].id, PlotArea().width() - 1, m_series[i]);
    UpdateLaneAxes();
    UpdateLayer();
    // A paint Qt redirects (a grab) goes the usual way.
    if (!m_surface.attached() || redirected(nullptr) != nullptr) {
        QPainter painter(this);
        Paint(painter);
        return;
    }
    if (QImage* image = m_surface.image()) {
        {
            QPainter painter(image);
            painter.setClipRegion(event->region());
            Paint(painter);
        }
        m_surface.Present(event->region());
    }
}

void PlotView::Paint(QPainter& painter) {
    painter.setFont(font());
    painter.drawPixmap(0, 0, m_layer);
    for (std::size_t i = 0; i < m_traces.size(); ++i) {
        DrawThresholds(painter, static_cast<int>(i));
        DrawTrace(painter, static_cast<int>(i));
    }
    for (const auto& [at, legend] : m_laneLegends) painter.drawPixmap(at, legend);
    DrawTriggerMark(painter);
    if (m_drawCursor) DrawCursor(painter);
}

// Each lane's axis: fixed, or from the values of the signals drawn in it. A stacked lane
// has the range of its one signal; the shared axis has one range for all.
void PlotView::UpdateLaneAxes() {
    // Also sets the size of the list to the lane count, which the drawing functions index without
    // a check.
    m_laneAxes.assign(LaneCount(), ValueAxis{0, 1});
    for (int lane = 0; lane < LaneCount(); ++lane) {
        std::optional<ValueAxis> axis =
            m_stacked ? (lane < static_cast<int>(m_traces.size()) ? m_traces[lane].fixedRange
                                                                  : std::nullopt)
                      : m_sharedRange;
        // A fixed axis skips the loop below, so neither values nor thresholds widen it.
        const bool fixed = axis.has_value();
        for (std::size_t i = 0; !fixed && i < m_traces.size(); ++i) {
            if (LaneOf(static_cast<int>(i)) != lane) continue;
            const PlotModel::Series& series = m_series[i];
            const int id = m_traces[i].id;
            // An analog signal without points says nothing about the range and is left out. An LED
            // stays in, because its axis is chosen by its kind.
            if (series.points.empty() && id >= kLedCount) continue;
            // A threshold close to the values is worth seeing: the range takes it in.
            double lo = series.lo, hi = series.hi;
            // Only an LED gets here without points. Its bounds start at the first threshold, so
            // the bounds of an empty series don't count.
            if (series.points.empty() && !m_traces[i].thresholds.empty())
                lo = hi = m_traces[i].thresholds.front().value;
            for (const Threshold& t : m_traces[i].thresholds) {
                lo = std::min(lo, t.value);
                hi = std::max(hi, t.value);
            }
            const ValueAxis own = AutoValueAxis(id < kLedCount, lo, hi);
            // With the shared axis each trace widens the range: 0..10 and 5..20 become 0..20. A
            // stacked lane has one trace and takes its range as it is.
            axis = axis ? Union(*axis, own) : own;
        }
        // Nothing with values in this lane: it gets the automatic axis for 0, so ticks and scaling
        // still have a range.
        m_laneAxes[lane] = axis.value_or(AutoValueAxis(false, 0, 0));
    }
}

// While following, the grid stands still against the right edge: only its span matters.
TimeRange PlotView::LayerRange() const {
    // A 60 s window gives 0..60 s at each paint while the stream moves on, so the layer is reused.
    // Frozen, the real ends count, because the labels show clock times.
    return m_model.following() ? TimeRange{0, m_model.viewSpanNs()}
                               : TimeRange{m_model.viewStartNs(), m_model.viewEndNs()};
}

// Compared field by field, so the paints that only blit the layer allocate nothing.
bool PlotView::LayerIsCurrent() const {
    // The key covers what is painted into the layer or the lane legends. Thresholds, the trigger
    // mark and the cursor are missing on purpose: they are drawn anew at each paint.
    const LayerKey& key = m_layerKey;
    if (m_layer.isNull() || key.size != size() || key.pixelRatio != devicePixelRatioF() ||
        key.stacked != m_stacked || key.following != m_model.following() ||
        key.range != LayerRange() || key.axes != m_laneAxes ||
        key.traces.size() != m_traces.size()) {
        return false;
    }
    // The counts were found equal above, so both lists can be indexed together.
    for (std::size_t i = 0; i < m_traces.size(); ++i) {
        if (key.traces[i].first != m_traces[i].colour.rgba() ||
            key.traces[i].second != m_traces[i].name) {
            return false;
        }
    }
    return true;
}

void PlotView::UpdateLayer() {
    // Needs the axes of this paint; called before UpdateLaneAxes it would compare and draw the old
    // ones.
    if (LayerIsCurrent()) return;
    m_layerKey = {size(),       devicePixelRatioF(), m_stacked, m_model.following(),
                  LayerRange(), m_laneAxes,          {}};
    for (const Trace& trace : m_traces)
        m_layerKey.traces.emplace_back(trace.colour.rgba(), trace.name);

    // Made in device pixels and then given the ratio, so the text is sharp on a scaled screen
    // while the drawing below keeps to logical coordinates.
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
    DrawSharedLegend(painter);
    // The lane names are kept as pictures of their own, since they go over the traces and the
    // layer lies under them. Their text and colour are in the key, so they are renewed along with
    // it. On a shared axis the list stays empty.
    m_laneLegends.clear();
    if (m_stacked) {
        for (int lane = 0; lane < LaneCount(); ++lane) DrawLaneLegend(lane);
    }
}

void PlotView::DrawTimeGrid(QPainter& painter) {
    const QRect area = PlotArea();
    const QFontMetrics metrics = painter.fontMetrics();
    const TimeRange range{m_model.viewStartNs(), m_model.viewEndNs()};
    // As many lines as their widest labels leave room for.
    const bool following = m_model.following();
    const int labelWidth = metrics.horizontalAdvance(following ? "-00.00 s" : "00:00:00.00");
    const int maxTicks = std::clamp(area.width() / (labelWidth + kTimeLabelGap), 1, kMaxTimeTicks);
    std::vector<TimeTick> ticks;
    if (following) {
        ticks = RelativeTimeTicks(range, maxTicks);
    } else {
        const int64_t wallOffset = m_wallOffset ? m_wallOffset() : RealtimeOffsetNs();
        ticks = ClockTimeTicks(range, wallOffset + LocalZoneOffsetNs(range.endNs + wallOffset),
                               maxTicks);
    }
    for (const TimeTick& tick : ticks) {
        const int x = static_cast<int>(std::lround(XOf(tick.timeNs)));
        painter.setPen(kGrid);
        for (int lane = 0; lane < LaneCount(); ++lane) {
            const QRect r = LaneRect(lane);
            painter.drawLine(x, r.top(), x, r.bottom());
        }
        painter.setPen(kAxisText);
        const QString label = QString::fromStdString(tick.label);
        const int width = metrics.horizontalAdvance(label);
        const int left = std::clamp(x - width / 2, 0, this->width() - width);
        painter.drawText(left, area.bottom() + metrics.ascent() + 3, label);
    }
}

void PlotView::DrawLane(QPainter& painter, int lane, const ValueAxis& axis) {
    const QRect r = LaneRect(lane);
    const int maxTicks = std::max(1, r.height() / kMinPixelsPerValueTick);
    const QFontMetrics metrics = painter.fontMetrics();
    const std::vector<double> values = ValueTicks(axis, maxTicks);
    std::vector<int> rows;
    // Stays parallel to the values, so a placed label's tick index finds its text there.
    for (double value : values) rows.push_back(static_cast<int>(std::lround(YOf(lane, value))));
    painter.setPen(kGrid);
    for (int y : rows) painter.drawLine(r.left(), y, r.right(), y);
    // The labels stay inside their lane, so the top one of a lane never meets the bottom
    // one of the lane above it.
    painter.setPen(kAxisText);
    for (const PlacedLabel& label : PlaceValueLabels(rows, r.top(), r.bottom(), metrics.height())) {
        const QString text = ValueTickText(values[label.tick]);
        painter.drawText(r.left() - 4 - metrics.horizontalAdvance(text),
                         label.top + metrics.ascent(), text);
    }
    painter.setPen(kFrame);
    // A rectangle drawn with a one-pixel pen comes out a pixel wider and higher than its size, so
    // it is shrunk to stay inside the lane. It comes last, over the ends of the grid lines.
    painter.drawRect(r.adjusted(0, 0, -1, -1));
}

// The shared axis's legend, in rows of its own above the lane.
void PlotView::DrawSharedLegend(QPainter& painter) {
    const QFontMetrics metrics = painter.fontMetrics();
    // Box i belongs to trace i. In stacked mode Relayout left no boxes, so nothing is drawn.
    for (std::size_t i = 0; i < m_legendRects.size() && i < m_traces.size(); ++i) {
        const QRect& box = m_legendRects[i];
        painter.setPen(QPen(m_traces[i].colour, 2));
        const int y = box.center().y();
        painter.drawLine(box.left() + 1, y, box.left() + kSwatch - 2, y);
        const QRect text = box.adjusted(kSwatch + kSwatchGap, 0, 0, 0);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(m_traces[i].name, Qt::ElideRight, text.width()));
    }
}

void PlotView::DrawTrace(QPainter& painter, int traceIndex) {
    const Trace& trace = m_traces[traceIndex];
    const PlotModel::Series& series = m_series[traceIndex];
    const int lane = LaneOf(traceIndex);
    const ValueAxis& axis = m_laneAxes[lane];
    const QRect r = LaneRect(lane);
    const double left = PlotArea().left();
    // The same mapping as YOf with the division done once, since it is used for each point.
    const double yScale = (r.height() - 1) / (axis.hi - axis.lo);

    painter.save();
    // A fixed range can be narrower than the values; without the clip such a line would run into
    // the neighbouring lanes. The restore at the end lifts the clip for what is drawn next.
    painter.setClipRect(r);
    // Width 0 is Qt's cosmetic pen: one device pixel at any scale.
    painter.setPen(QPen(trace.colour, 0));
    const std::vector<PlotModel::Point>& points = series.points;
    // Each run is a line of its own, so no stroke bridges the gap between two runs. A run ends
    // where the next one starts, the last at the end of the points.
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
            // Only neighbours are compared, so a line that comes back to an earlier pixel keeps
            // its shape.
            if (m_polyline.isEmpty() || m_polyline.back() != p) m_polyline.append(p);
        }
        // A polyline of one point draws nothing, so a run that shrinks to one pixel is drawn as a
        // dot.
        if (m_polyline.size() == 1) {
            painter.drawPoint(m_polyline[0]);
        } else {
            painter.drawPolyline(m_polyline);
        }
    }
    painter.restore();
}

// A stacked lane's name in its corner, over a dimmed patch of the lines.
void PlotView::DrawLaneLegend(int lane) {
    // With no traces there is still one lane, which has no name to show.
    if (lane >= static_cast<int>(m_traces.size())) return;
    const QRect r = LaneRect(lane);
    const QFontMetrics metrics(font());
    const QSize box(metrics.horizontalAdvance(m_traces[lane].name) + 6, metrics.height());
    // In a lane too low for the text the name is left out rather than drawn over the next lane.
    if (r.top() + 3 + box.height() > r.bottom()) return;
    QPixmap legend(box * devicePixelRatioF());
    legend.setDevicePixelRatio(devicePixelRatioF());
    // Black at 170 of 255, about two thirds opaque, so the lines stay visible behind the name.
    legend.fill(QColor(0, 0, 0, 170));
    QPainter painter(&legend);
    painter.setFont(font());
    painter.setPen(m_traces[lane].colour);
    painter.drawText(QRect(3, 0, box.width() - 3, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     m_traces[lane].name);
    m_laneLegends.emplace_back(QPoint(r.left() + 4, r.top() + 3), std::move(legend));
}

void PlotView::DrawThresholds(QPainter& painter, int traceIndex) {
    const Trace& trace = m_traces[traceIndex];
    if (trace.thresholds.empty()) return;
    const int lane = LaneOf(traceIndex);
    const ValueAxis& axis = m_laneAxes[lane];
    const QRect r = LaneRect(lane);
    for (const Threshold& t : trace.thresholds) {
        if (t.value < axis.lo || t.value > axis.hi) continue;
        const int y = static_cast<int>(std::lround(YOf(lane, t.value)));
        painter.setPen(QPen(t.colour, 1, t.style));
        painter.drawLine(r.left() + 1, y, r.right() - 1, y);
    }
}

// A line through every lane at the event, with a flag at the top naming it.
void PlotView::DrawTriggerMark(QPainter& painter) {
    if (!m_triggerNs) return;
    const int x = static_cast<int>(std::lround(XOf(*m_triggerNs)));
    const QRect area = PlotArea();
    if (x < area.left() || x > area.right()) return;
    painter.setPen(QPen(PlotView::kTriggerColour, 1, Qt::SolidLine));
    painter.drawLine(x, area.top(), x, area.bottom());
    const QFontMetrics metrics(font());
    const QString flag = tr("T");
    const QRect box(x - 1, area.top(), metrics.horizontalAdvance(flag) + 6, metrics.height());
    painter.fillRect(box, PlotView::kTriggerColour);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, flag);
}

void PlotView::DrawCursor(QPainter& painter) {
    // Kept as a time like the trigger's event, so the cursor moves with the data and not with the
    // pointer.
    if (!m_cursorNs) return;
    const int x = static_cast<int>(std::lround(XOf(*m_cursorNs)));
    const QRect area = PlotArea();
    if (x < area.left() || x > area.right()) return;
    painter.setPen(QPen(kCursor, 1, Qt::DashLine));
    painter.drawLine(x, area.top(), x, area.bottom());
}

void PlotView::Hover(QPointF at) {
    if (!m_onHover) return;
    const QRect area = PlotArea();
    if (at.x() < area.left() || at.x() > area.right() || at.y() < area.top() ||
        at.y() > area.bottom()) {
        // Over the margins the handler hears that there is no position, so it can tell them from
        // the plot.
        m_onHover(std::nullopt);
        return;
    }
    m_onHover(at.x());
}

void PlotView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // A set value means a left press is under way; the move and release handlers depend on it.
    m_pressX = event->position().x();
    m_lastDragX = *m_pressX;
    m_dragging = false;
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (m_pressX && (event->buttons() & Qt::LeftButton)) {
        // Until the pointer has gone Qt's drag distance, the press still counts as a click, so a
        // slight shake doesn't spoil a pick. Once dragging, coming back to the start doesn't undo
        // it.
        if (!m_dragging && std::abs(x - *m_pressX) >= QApplication::startDragDistance()) {
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
        }
        if (m_dragging && x != m_lastDragX && m_navigation.pan) {
            // The time under the pointer moves with it: a drag to the right shows earlier.
            const double perPixel =
                static_cast<double>(m_model.viewSpanNs()) / std::max(1, PlotArea().width() - 1);
            // The first pan covers the whole way since the press, as the last position starts
            // there. With 60 s over 600 pixels, 10 pixels to the right pan by -1 s.
            m_navigation.pan(static_cast<int64_t>(std::llround((m_lastDragX - x) * perPixel)));
            m_lastDragX = x;
        }
    }
    Hover(event->position());
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressX) return QWidget::mouseReleaseEvent(event);
    // A drag picks nothing, even when it ends in a lane.
    if (!m_dragging && m_navigation.pick) {
        const int lane = LaneAt(static_cast<int>(event->position().y()));
        if (lane >= 0) m_navigation.pick(lane);
    }
    m_pressX.reset();
    m_dragging = false;
    setCursor(Qt::CrossCursor);
}

void PlotView::wheelEvent(QWheelEvent* event) {
    // A notch is 120; touchpads send finer steps, which zoom as far as their share of one.
    const QPoint delta = event->angleDelta();
    // A pointer over the margins zooms around the nearest edge of the plot, not around a time
    // outside the view.
    const double x =
        std::clamp<double>(event->position().x(), PlotArea().left(), PlotArea().right());
    if (delta.y() != 0 && !(event->modifiers() & Qt::ShiftModifier)) {
        // The step is raised to the share of a notch, so two events of 60 multiply to the same
        // factor as one of 120.
        if (m_navigation.zoom) m_navigation.zoom(TimeAt(x), std::pow(kZoomStep, delta.y() / 120.0));
    } else if (delta.x() != 0 || delta.y() != 0) {
        // Sideways (or with Shift): a notch pans by a pan key's step, towards the past first.
        const int notches = delta.x() != 0 ? delta.x() : delta.y();
        if (m_navigation.pan) {
            // A delta of 120 gives minus one step times the span: towards the past. A delta of 60
            // moves half as far.
            m_navigation.pan(static_cast<int64_t>(-notches / 120.0 * kPanStep *
                                                  static_cast<double>(m_model.viewSpanNs())));
        }
    }
    // Accepted even without a handler, so a surrounding scroll area doesn't move as well.
    event->accept();
}

void PlotView::keyPressEvent(QKeyEvent* event) {
    const int64_t span = m_model.viewSpanNs();
    // Keys have no pointer position, so they zoom around the middle of the view.
    const int64_t middle = m_model.viewStartNs() + span / 2;
    const auto pan = [&](double share) {
        if (m_navigation.pan) m_navigation.pan(static_cast<int64_t>(share * span));
    };
    const auto zoom = [&](double factor) {
        if (m_navigation.zoom) m_navigation.zoom(middle, factor);
    };
    switch (event->key()) {
        case Qt::Key_Left:
            pan(-kPanStep);
            break;
        case Qt::Key_Right:
            pan(kPanStep);
            break;
        case Qt::Key_Plus:
        // On many layouts plus is Shift with the equals key, so that key zooms in without Shift
        // too.
        case Qt::Key_Equal:
            zoom(kZoomStep);
            break;
        case Qt::Key_Minus:
            zoom(1 / kZoomStep);
            break;
        // The distance just has to exceed any history; half the smallest value leaves room to add
        // a time to it without overflow.
        case Qt::Key_Home:
            // As far back as the history goes: the pan stops at its oldest packet.
            if (m_navigation.pan) m_navigation.pan(INT64_MIN / 2);
            break;
        case Qt::Key_End:
            if (m_navigation.follow) m_navigation.follow();
            break;
        default:
            QWidget::keyPressEvent(event);
            // Leaves without accepting, so keys not used here go on to the parent.
            return;
    }
    event->accept();
}

void PlotView::leaveEvent(QEvent*) {
    // No move event comes once the pointer is outside the widget, so the last hover position has
    // to be cleared here.
    if (m_onHover) m_onHover(std::nullopt);
}
