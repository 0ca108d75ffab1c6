// What one plot window shows, worked out from the packet history without Qt: the packets of
// the visible time range (following the stream, or frozen where the user paused, zoomed or
// panned while the history goes on filling; plot_navigator.h), each signal as runs of points
// decimated to the plot's pixel columns and broken where packets were lost, the value range
// of a signal, and the packet under the cursor.
//
// Owned by its plot window; window's thread only. It reads the history lock-free and never
// writes it; the history must outlive the model. The view is a copy of the packets of the
// visible range (at most the whole history: 65 536 entries, 2 MB), so a frozen view survives
// the history moving on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "session/stream_model.h"
#include "ui/plot_navigator.h"

class PlotModel {
  public:
    static constexpr int kMinWindowSeconds = 5;
    static constexpr int kMaxWindowSeconds = 600;
    // Packets further apart than this are not joined even when their sequence numbers follow:
    // far above the reader's 25 ms rhythm on a busy machine, and it catches the loss of a
    // whole multiple of 256 packets, which the sequence number cannot show.
    static constexpr int64_t kMaxJoinNs = 1'000'000'000;

    struct Point {
        double x;  // pixels from the view's left edge
        double value;
    };
    // One signal over the view: runs of points, each run a line without a gap, and the
    // signal's lowest and highest value (when there are points).
    struct Series {
        std::vector<Point> points;
        std::vector<std::size_t> runStarts;  // the first point of each run, ascending
        double lo = 0;
        double hi = 0;
    };

    explicit PlotModel(const PacketHistory& history);

    // The span while following, clamped to 5 s .. 10 min; frozen, the view takes it around
    // its right end.
    void SetWindowSeconds(int seconds);
    int windowSeconds() const { return m_windowSeconds; }

    bool following() const { return m_navigator.following(); }
    // Pause: the view stays where it is while the history goes on filling.
    void Freeze();
    // Back to the window ending now.
    void Follow();
    // The user's moves, which freeze the view (plot_navigator.h).
    void ZoomAround(int64_t anchorNs, double factor);
    void PanBy(int64_t deltaNs);
    // Frozen at exactly `range` (a trigger's picture).
    void FreezeAt(const TimeRange& range) { m_navigator.FreezeAt(range); }

    // Takes the clock's `nowNs` (the history's clock) and reads the history again where the
    // view needs it. True when the view changed, so there is something new to draw: a clock
    // that stands still over a history that does not grow changes nothing.
    bool Refresh(int64_t nowNs);

    // The clock's reading at the last Refresh.
    int64_t nowNs() const { return m_navigator.nowNs(); }
    int64_t viewStartNs() const { return m_loaded.startNs; }
    int64_t viewEndNs() const { return m_loaded.endNs; }
    int64_t viewSpanNs() const { return m_loaded.spanNs(); }
    // The packets accepted in [viewStartNs, viewEndNs], oldest first.
    const std::vector<PacketHistory::Entry>& view() const { return m_view; }

    // The packet the dashboard was showing at `timeNs`: the last one accepted at or before
    // it; null when the view holds none.
    const PacketHistory::Entry* EntryAt(int64_t timeNs) const;
    // Signal `id` for a plot `width` pixels wide: in each pixel column the first, lowest,
    // highest and last packet, in time order, so the line looks as if drawn through every
    // packet; step signals hold each value until the next packet. A run ends at every gap.
    void BuildSeries(int id, double width, Series& out) const;

  private:
    // The accept time of the oldest packet the history holds, or `nowNs` when it holds none.
    int64_t OldestTimeNs(int64_t nowNs) const;
    void Load(const TimeRange& range);

    const PacketHistory& m_history;
    int m_windowSeconds = 60;
    PlotNavigator m_navigator;
    TimeRange m_loaded;          // what m_view holds
    uint64_t m_loadedCount = 0;  // the history's count when it was read
    bool m_loadedOnce = false;
    std::vector<PacketHistory::Entry> m_view;
};
