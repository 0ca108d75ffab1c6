#include "ui/plot_model.h"

#include <algorithm>
#include <cmath>

#include "ui/plot_signals.h"

namespace {

bool IsBreakBetween(const PacketHistory::Entry& earlier, const PacketHistory::Entry& later) {
    return PacketHistory::IsGapBetween(earlier, later) ||
           later.timeNs - earlier.timeNs > PlotModel::kMaxJoinNs;
}

}  // namespace

PlotModel::PlotModel(const PacketHistory& history) : m_history(history) {
    m_navigator.SetFollowSpan(int64_t{m_windowSeconds} * 1'000'000'000);
}

void PlotModel::SetWindowSeconds(int seconds) {
    seconds = std::clamp(seconds, kMinWindowSeconds, kMaxWindowSeconds);
    // The window applies its choices again after every change: the same length must leave a
    // zoomed view as it is.
    if (seconds == m_windowSeconds) return;
    m_windowSeconds = seconds;
    m_navigator.SetFollowSpan(int64_t{m_windowSeconds} * 1'000'000'000);
}

void PlotModel::Freeze() { m_navigator.Freeze(); }

void PlotModel::Follow() { m_navigator.Follow(); }

// The moves take the history's bounds as the last Refresh saw them, and the next Refresh
// reads what they uncovered.
void PlotModel::ZoomAround(int64_t anchorNs, double factor) {
    m_navigator.ZoomAround(anchorNs, factor);
}

void PlotModel::PanBy(int64_t deltaNs) { m_navigator.PanBy(deltaNs); }

bool PlotModel::Refresh(int64_t nowNs) {
    m_navigator.Update(nowNs, OldestTimeNs(nowNs));
    const TimeRange& range = m_navigator.range();
    // A frozen view is a copy: the history moving on does not change it, and packets it no
    // longer holds stay on the screen.
    const bool grown = m_history.Count() != m_loadedCount;
    if (m_loadedOnce && range == m_loaded && (!following() || !grown)) return false;
    Load(range);
    return true;
}

int64_t PlotModel::OldestTimeNs(int64_t nowNs) const {
    // The oldest slot may be overwritten while it is read; the next one is then the oldest.
    PacketHistory::Entry entry;
    for (uint64_t i = m_history.Oldest(); i < m_history.Count(); ++i) {
        if (m_history.Read(i, entry)) return std::min(entry.timeNs, nowNs);
    }
    return nowNs;
}

void PlotModel::Load(const TimeRange& range) {
    m_loaded = range;
    m_loadedOnce = true;
    m_loadedCount = m_history.Count();
    m_view.clear();
    const int64_t startNs = range.startNs;
    const int64_t endNs = range.endNs;
    // Accept times never decrease along the history, so the range's first packet is found
    // by bisection; a slot being overwritten lies at the oldest end and counts as too old.
    uint64_t lo = m_history.Oldest();
    uint64_t hi = m_loadedCount;
    PacketHistory::Entry entry;
    while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        if (!m_history.Read(mid, entry) || entry.timeNs < startNs) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    for (uint64_t i = lo; i < m_loadedCount; ++i) {
        if (!m_history.Read(i, entry) || entry.timeNs < startNs) continue;
        if (entry.timeNs > endNs) break;
        m_view.push_back(entry);
    }
}

const PacketHistory::Entry* PlotModel::EntryAt(int64_t timeNs) const {
    const auto after =
        std::upper_bound(m_view.begin(), m_view.end(), timeNs,
                         [](int64_t t, const PacketHistory::Entry& e) { return t < e.timeNs; });
    return after == m_view.begin() ? nullptr : &*(after - 1);
}

void PlotModel::BuildSeries(int id, double width, Series& out) const {
    out.points.clear();
    out.runStarts.clear();
    if (m_view.empty() || width <= 0) return;
    const bool step = IsStepSignal(id);
    const int64_t start = viewStartNs();
    const double scale = width / static_cast<double>(std::max<int64_t>(1, viewSpanNs()));

    bool newRun = true;
    const auto emit = [&](const Point& p) {
        if (newRun) {
            out.runStarts.push_back(out.points.size());
            newRun = false;
        } else if (step && out.points.back().value != p.value) {
            out.points.push_back({p.x, out.points.back().value});
        }
        out.points.push_back(p);
    };

    // The packets of the current pixel column that are drawn: first, lowest, highest, last.
    struct Pick {
        std::size_t index;
        Point point;
    };
    Pick first{}, low{}, high{}, last{};
    long column = -1;
    double lo = PlotValue(m_view.front().packet, id);
    double hi = lo;
    const auto flush = [&] {
        if (column < 0) return;
        emit(first.point);
        const Pick* inner[2] = {&low, &high};
        if (high.index < low.index) std::swap(inner[0], inner[1]);
        for (const Pick* pick : inner) {
            if (pick->index != first.index && pick->index != last.index &&
                (pick == inner[0] || inner[0]->index != pick->index)) {
                emit(pick->point);
            }
        }
        if (last.index != first.index) emit(last.point);
        column = -1;
    };

    for (std::size_t i = 0; i < m_view.size(); ++i) {
        if (i > 0 && IsBreakBetween(m_view[i - 1], m_view[i])) {
            flush();
            newRun = true;
        }
        const Pick pick{i, {(m_view[i].timeNs - start) * scale, PlotValue(m_view[i].packet, id)}};
        const long c = static_cast<long>(std::floor(pick.point.x));
        if (c != column) {
            flush();
            column = c;
            first = low = high = pick;
        }
        lo = std::min(lo, pick.point.value);
        hi = std::max(hi, pick.point.value);
        if (pick.point.value < low.point.value) low = pick;
        if (pick.point.value > high.point.value) high = pick;
        last = pick;
    }
    flush();
    out.lo = lo;
    out.hi = hi;
}
