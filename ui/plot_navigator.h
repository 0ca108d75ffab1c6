// Where a plot looks on the time axis: following the stream (the window ending now, as long as
// the window-length choice says) or frozen at a range the user paused at, zoomed to or panned
// to. Zooming keeps the time under the pointer where it is; panning and zooming stay inside
// the history (the oldest packet it holds .. now) and between 1 s and the whole history.
//
// "Now" is whatever the plot's clock said at the last Update: the receive path's monotonic
// clock when live, a player's position in a recording. A clock that stands still leaves the
// range where it is; a clock that goes back (a seek) brings a frozen range back to end there.
//
// A value owned by one plot model; window's thread only. Pure arithmetic, no I/O.
#pragma once

#include <cstdint>

struct TimeRange {
    int64_t startNs = 0;
    int64_t endNs = 0;

    int64_t spanNs() const { return endNs - startNs; }
    bool operator==(const TimeRange&) const = default;
};

class PlotNavigator {
  public:
    static constexpr int64_t kMinSpanNs = 1'000'000'000;

    // The span while following (the window-length choice). Frozen, the range takes this span
    // ending where it ends now.
    void SetFollowSpan(int64_t spanNs);
    int64_t followSpanNs() const { return m_followSpanNs; }

    bool following() const { return m_following; }
    // Pause: the range stays where it is.
    void Freeze() { m_following = false; }
    // Back to the window ending now, at the follow span, from the next Update on.
    void Follow();

    // The user's moves; each freezes the range first. ZoomAround scales the span by `factor`
    // (below 1 zooms in) keeping `anchorNs` at the same place in the range; PanBy moves it
    // `deltaNs` later (negative: earlier). Both are kept within the bounds of the last Update.
    void ZoomAround(int64_t anchorNs, double factor);
    void PanBy(int64_t deltaNs);
    // Frozen at `range` as it is (a trigger's picture); one that ends after now ends at now
    // from the next Update on.
    void FreezeAt(const TimeRange& range) {
        m_following = false;
        m_range = range;
    }

    // Takes the clock's `nowNs` and the accept time of the oldest packet the history holds
    // (`nowNs` when it holds none). Following, the range becomes the one ending now. Frozen,
    // it stays, even where the history no longer holds it, unless the clock went back: then
    // it keeps its span and moves to end at the new now.
    void Update(int64_t nowNs, int64_t oldestNs);

    const TimeRange& range() const { return m_range; }
    // The clock's reading at the last Update.
    int64_t nowNs() const { return m_nowNs; }
    // The widest span a zoom can reach: the whole history, and never less than the follow
    // span.
    int64_t MaxSpanNs() const;

  private:
    // Moves `range` inside oldest .. now, ending at now when it is wider than that.
    TimeRange Clamped(TimeRange range) const;

    int64_t m_followSpanNs = 60'000'000'000;
    bool m_following = true;
    TimeRange m_range{-60'000'000'000, 0};
    int64_t m_nowNs = 0;
    int64_t m_oldestNs = 0;
    bool m_updated = false;  // m_nowNs holds a clock reading
};
