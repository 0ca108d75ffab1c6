// The drawing surface of a plot window: one lane per signal (stacked) or one lane for all,
// each lane with its own value axis (fixed, or fitted to its data), a time grid (counted back
// from now while following, the time of day once frozen), every signal's line in its colour
// with its name in a legend (in the lane's corner when stacked, in rows of its own above the
// shared axis), the alarm rules' thresholds as dashed lines, the trigger's level and mark, and
// the cursor line. The mouse wheel zooms the time axis around the pointer,
// a drag pans it, a click picks a lane; the arrow, +/- and Home/End keys do the same. It draws
// what the model holds when asked and hands the moves to its window; it reads nothing itself.
//
// Owned by its plot window, which owns the model too; window's thread only. Repaints are
// paced to at most one per 33 ms, however often they are asked for. On X the picture, large
// and new at every repaint while following, is shown from shared memory
// (platform/qt/shared_image_surface.h).
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPolygon>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/qt/shared_image_surface.h"
#include "ui/plot_axes.h"
#include "ui/plot_model.h"
#include "ui/plot_title.h"
#include "ui/repaint_pacer.h"

class PlotView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kMinRepaintIntervalMs = 33;
    // One wheel notch (or key press) zooms in to this share of the span, or out by its
    // inverse; a pan key moves by this share of it.
    static constexpr double kZoomStep = 0.8;
    static constexpr double kPanStep = 0.1;

    // A level drawn across the lane of its trace: an alarm rule's, dashed; the trigger's,
    // dotted in the trigger mark's colour.
    struct Threshold {
        double value;
        QColor colour;
        Qt::PenStyle style = Qt::DashLine;
    };
    static const QColor kTriggerColour;
    struct Trace {
        int id;  // plot signal ID
        QColor colour;
        QString name;
        std::optional<ValueAxis> fixedRange;  // its lane's when stacked; none: automatic
        std::vector<Threshold> thresholds;    // an automatic range takes them in
    };
    // Where the user's moves go; the window moves the model and asks for a repaint.
    struct Navigation {
        std::function<void(int64_t anchorNs, double factor)> zoom;
        std::function<void(int64_t deltaNs)> pan;
        std::function<void()> follow;        // End
        std::function<void(int lane)> pick;  // a click on a lane, without a drag
    };

    explicit PlotView(const PlotModel& model, QWidget* parent = nullptr);

    void SetTraces(std::vector<Trace> traces);
    const std::vector<Trace>& traces() const { return m_traces; }
    void SetStacked(bool stacked);
    // The shared axis's fixed range, or none for the automatic one.
    void SetSharedRange(std::optional<ValueAxis> range);
    // The cursor line at an accept time (null: none).
    void SetCursorTime(std::optional<int64_t> timeNs);
    // The trigger's event, marked with a line and a flag (null: none).
    void SetTriggerMark(std::optional<int64_t> timeNs);
    std::optional<int64_t> triggerMark() const { return m_triggerNs; }
    // Called with the column under the mouse as it moves over the lanes (TimeAt gives its
    // time, as the view moves under a mouse that stands still), null when it leaves.
    void SetHoverHandler(std::function<void(std::optional<double> x)> onHover);
    void SetNavigation(Navigation navigation) { m_navigation = std::move(navigation); }
    // What turns a history time into UTC (see PlotWindow::SetWallOffset).
    void SetWallOffset(std::function<int64_t()> offset) { m_wallOffset = std::move(offset); }

    // Asks for a paced repaint.
    void RequestRepaint() { m_repaints.Request(0); }

    // Geometry, in widget pixels: where the lanes lie and where a value or a time is drawn.
    // The view's start is drawn on a lane's left column and its end on its right column.
    int LaneCount() const;
    QRect LaneRect(int lane) const;
    // The lane at row `y`, or -1 between and around them.
    int LaneAt(int y) const;
    // Lane of trace `index`, and the axis it was last painted with.
    int LaneOf(int traceIndex) const { return m_stacked ? traceIndex : 0; }
    ValueAxis LaneAxis(int lane) const;
    double YOf(int lane, double value) const;
    double XOf(int64_t timeNs) const;
    // The time drawn at column `x`.
    int64_t TimeAt(double x) const;
    // Where the shared axis's legend entries were laid out (empty when stacked).
    const std::vector<QRect>& LegendRects() const { return m_legendRects; }
    // The rendering without the cursor, and with a title line above it, as exported.
    QImage Picture();
    QImage TitledPicture(const PlotTitle& title);

    // True while the picture is shown from shared memory (on X); paintEngine() is null then:
    // the paints draw into that memory.
    bool sharedMemory() const { return m_surface.attached(); }
    QPaintEngine* paintEngine() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    // What the layer under the lines (background, grid, axis labels, legends) was drawn for.
    struct LayerKey {
        QSize size;
        qreal pixelRatio = 0;
        bool stacked = true;
        bool following = true;
        TimeRange range;  // its span only, while following: the grid then stands still
        std::vector<ValueAxis> axes;
        std::vector<std::pair<QRgb, QString>> traces;
    };

    QRect PlotArea() const;
    // Lays the shared axis's legend out again for the traces, the width and the font.
    void Relayout();
    void UpdateLaneAxes();
    TimeRange LayerRange() const;
    bool LayerIsCurrent() const;
    // Draws the layer again when what it shows has changed; most paints only blit it.
    void UpdateLayer();
    void DrawLane(QPainter& painter, int lane, const ValueAxis& axis);
    void DrawTimeGrid(QPainter& painter);
    void DrawSharedLegend(QPainter& painter);
    void DrawLaneLegend(int lane);
    void DrawTrace(QPainter& painter, int traceIndex);
    void DrawCursor(QPainter& painter);
    void DrawThresholds(QPainter& painter, int traceIndex);
    void DrawTriggerMark(QPainter& painter);
    void Paint(QPainter& painter);
    void Hover(QPointF at);

    const PlotModel& m_model;
    std::vector<Trace> m_traces;
    bool m_stacked = true;
    std::optional<ValueAxis> m_sharedRange;
    std::optional<int64_t> m_cursorNs;
    std::optional<int64_t> m_triggerNs;
    bool m_drawCursor = true;
    std::function<void(std::optional<double>)> m_onHover;
    Navigation m_navigation;
    std::function<int64_t()> m_wallOffset;
    std::vector<ValueAxis> m_laneAxes;  // as last painted

    // The shared axis's legend: its entries' places and the room above the lane it takes.
    std::vector<QRect> m_legendRects;
    int m_legendHeight = 0;

    // A press of the left button, until its release: a drag once it has moved far enough.
    std::optional<double> m_pressX;
    double m_lastDragX = 0;
    bool m_dragging = false;

    LayerKey m_layerKey;
    QPixmap m_layer;
    std::vector<std::pair<QPoint, QPixmap>> m_laneLegends;  // drawn over the lines

    // Reused on every paint so a steady stream allocates nothing.
    std::vector<PlotModel::Series> m_series;  // one per trace
    QPolygon m_polyline;
    RepaintPacer m_repaints;
    SharedImageSurface m_surface;
    bool m_surfaceTried = false;
};
