// The transport bar's slider: the recording from its first to its last record, the position
// as a handle, the range to export as a band, and the markers as ticks in a strip under the
// groove (damaged frames red, sequence gaps orange, the device lost and back grey, start and
// end black, bookmarks blue, alarms yellow and red). Dragging the handle scrubs; a click
// elsewhere jumps there; a drag from elsewhere picks the range. The tooltip tells the time
// under the pointer, on the recording's clock and in UTC, and the markers there.
//
// Window's thread only. The markers are the playback's (the playback outlives the slider);
// the ticks are worked out per pixel column once whenever the markers, the shown kinds or the
// width change, so a paint costs the same for ten markers or a quarter of a million.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

// "damaged frame", "bookmark", "warning": a marker kind (PlaybackMarkerKind) in words.
QString MarkerKindText(int kind);

class PlaybackMarkers;

class PlaybackSlider : public QWidget {
    Q_OBJECT

  public:
    explicit PlaybackSlider(QWidget* parent);

    // The recording's span and what is in it.
    void SetSpan(int64_t firstNs, int64_t lastNs);
    void SetPosition(int64_t timeNs);
    void SetRange(bool shown, int64_t fromNs, int64_t toNs);
    void SetMarkers(const PlaybackMarkers* markers, uint32_t kinds);
    // The markers changed (one added).
    void MarkersChanged();

    // What the user asks for: a position (while scrubbing, on every move), a range.
    void SetSeekHandler(std::function<void(int64_t timeNs)> onSeek) {
        m_onSeek = std::move(onSeek);
    }
    void SetRangeHandler(std::function<void(int64_t fromNs, int64_t toNs)> onRange) {
        m_onRange = std::move(onRange);
    }

    int64_t positionNs() const { return m_positionNs; }
    // The time at client x, and back.
    int64_t TimeAt(double x) const;
    double XOf(int64_t timeNs) const;
    // The tooltip's text for the time at client x.
    QString TipAt(double x) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

  private:
    enum class Drag { kNone, kHandle, kPending, kRange };
    QRect Groove() const;
    QRect Strip() const;
    void RebuildColumns();

    int64_t m_firstNs = 0;
    int64_t m_lastNs = 1;
    int64_t m_positionNs = 0;
    bool m_rangeShown = false;
    int64_t m_fromNs = 0;
    int64_t m_toNs = 0;
    const PlaybackMarkers* m_markers = nullptr;
    uint32_t m_kinds = 0;
    // Per pixel column of the groove: the kinds of the markers that fall in it (bit n).
    std::vector<uint32_t> m_columns;

    Drag m_drag = Drag::kNone;
    int m_pressX = 0;
    std::function<void(int64_t)> m_onSeek;
    std::function<void(int64_t, int64_t)> m_onRange;
};
