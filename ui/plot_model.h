// What one plot window shows, worked out from the packet history without Qt: the packets of
// the visible time window (following the stream, or frozen by Pause while the history goes on
// filling), each signal as runs of points decimated to the plot's pixel columns and broken
// where packets were lost, the value range of a signal, and the packet under the cursor.
//
// Owned by its plot window; window's thread only. It reads the history lock-free and never
// writes it; the history must outlive the model. The view is a copy of at most one window of
// packets (10 minutes: about 44 400 entries), so a paused view survives the history moving on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/packet_history.h"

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

    void SetWindowSeconds(int seconds);  // clamped to 5 s .. 10 min
    int windowSeconds() const { return m_windowSeconds; }
    // Pausing freezes the view where it stands; resuming follows the stream from the next
    // Refresh on.
    void SetPaused(bool paused);
    bool paused() const { return m_paused; }

    // Live: the view becomes the window ending at `nowNs` (the history's clock). Paused: the
    // view stays, unless the window length changed, when it is read again for the window
    // ending where it was frozen (as far as the history still holds it).
    void Refresh(int64_t nowNs);

    int64_t viewStartNs() const { return m_endNs - WindowNs(); }
    int64_t viewEndNs() const { return m_endNs; }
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
    int64_t WindowNs() const { return int64_t{m_windowSeconds} * 1'000'000'000; }
    void Load(int64_t startNs, int64_t endNs);

    const PacketHistory& m_history;
    int m_windowSeconds = 60;
    bool m_paused = false;
    bool m_reloadPaused = false;
    int64_t m_endNs = 0;
    std::vector<PacketHistory::Entry> m_view;
};
