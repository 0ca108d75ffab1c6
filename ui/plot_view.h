// The drawing surface of a plot window: one lane per signal (stacked) or one lane for all,
// each with its value axis, a time grid counted back from the view's right edge, every
// signal's line in its colour with its name in the lane's legend, and the cursor line. It
// draws what the model holds when asked; it reads nothing itself.
//
// Owned by its plot window, which owns the model too; window's thread only. Repaints are
// paced to at most one per 33 ms, however often they are asked for.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QPolygon>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/plot_axes.h"
#include "ui/plot_model.h"
#include "ui/repaint_pacer.h"

class PlotView : public QWidget {
  public:
    static constexpr int kMinRepaintIntervalMs = 33;

    struct Trace {
        int id;  // plot signal ID
        QColor colour;
        QString name;
    };

    explicit PlotView(const PlotModel& model, QWidget* parent = nullptr);

    void SetTraces(std::vector<Trace> traces);
    const std::vector<Trace>& traces() const { return m_traces; }
    void SetStacked(bool stacked);
    // The fixed value range of every lane, or none for the automatic one.
    void SetFixedRange(std::optional<ValueAxis> range);
    // The cursor line at an accept time (null: none).
    void SetCursorTime(std::optional<int64_t> timeNs);
    // Called with the time under the mouse as it moves over the lanes, null when it leaves.
    void SetHoverHandler(std::function<void(std::optional<int64_t>)> onHover);

    // Asks for a paced repaint.
    void RequestRepaint() { m_repaints.Request(0); }

    // Geometry, in widget pixels: where the lanes lie and where a value or a time is drawn.
    // The view's start is drawn on a lane's left column and its end on its right column.
    int LaneCount() const;
    QRect LaneRect(int lane) const;
    // Lane of trace `index`, and the axis it was last painted with.
    int LaneOf(int traceIndex) const { return m_stacked ? traceIndex : 0; }
    ValueAxis LaneAxis(int lane) const;
    double YOf(int lane, double value) const;
    double XOf(int64_t timeNs) const;
    // The rendering without the cursor, as exported.
    QImage Picture();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    // What the layer under the lines (background, grid, axis labels, legends) was drawn for.
    struct LayerKey {
        QSize size;
        qreal pixelRatio = 0;
        bool stacked = true;
        int windowSeconds = 0;
        std::vector<ValueAxis> axes;
        std::vector<std::pair<QRgb, QString>> traces;
    };

    QRect PlotArea() const;
    void UpdateLaneAxes();
    bool LayerIsCurrent() const;
    // Draws the layer again when what it shows has changed; most paints only blit it.
    void UpdateLayer();
    void DrawLane(QPainter& painter, int lane, const ValueAxis& axis);
    void DrawTimeGrid(QPainter& painter);
    void DrawLegends(int lane);
    void DrawTrace(QPainter& painter, int traceIndex);
    void DrawCursor(QPainter& painter);

    const PlotModel& m_model;
    std::vector<Trace> m_traces;
    bool m_stacked = true;
    std::optional<ValueAxis> m_fixedRange;
    std::optional<int64_t> m_cursorNs;
    bool m_drawCursor = true;
    std::function<void(std::optional<int64_t>)> m_onHover;
    std::vector<ValueAxis> m_laneAxes;  // as last painted

    LayerKey m_layerKey;
    QPixmap m_layer;
    std::vector<std::pair<QPoint, QPixmap>> m_legends;  // drawn over the lines

    // Reused on every paint so a steady stream allocates nothing.
    std::vector<PlotModel::Series> m_series;  // one per trace
    QPolygon m_polyline;
    RepaintPacer m_repaints;
};
