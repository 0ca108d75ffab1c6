/*
 * Works out axis limits, tick positions, label texts and legend boxes for a plot as plain numbers
 * and strings, without drawing anything. On the value side AutoValueAxis sets the limits,
 * ValueTicks picks round values inside them, and PlaceValueLabels takes the pixel rows of ticks
 * and drops labels that would collide. On the time side both tick functions share the step chosen
 * by TimeTickStepNs and differ in where they start counting and how they write the label. The
 * functions keep no state between calls.
 */
#include "ui/plot_axes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

constexpr double kMargin = 0.05;  // of the span, above and below the data
constexpr double kMinSpan = 2;    // so a flat line is drawn mid-lane, not on its edge

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kSecond = 1000 * kMs;
constexpr int64_t kMinute = 60 * kSecond;
constexpr int64_t kHour = 60 * kMinute;
constexpr int64_t kDay = 24 * kHour;

// The remainder that is never negative, for times before an origin.
int64_t FloorMod(int64_t value, int64_t step) {
    // In C++ the remainder takes the sign of the value: -3 % 10 is -3, which the next line raises
    // to 7.
    const int64_t r = value % step;
    return r < 0 ? r + step : r;
}

// The digits after the point a label at `stepNs` needs: 0 from a second up, 1 for tenths.
int Decimals(int64_t stepNs) {
    if (stepNs % kSecond == 0) return 0;
    // The steps of 10, 20 and 50 ms need two digits, while 100, 200 and 500 ms need one.
    return stepNs % (100 * kMs) == 0 ? 1 : 2;
}

}  // namespace

// An LED lane has the fixed axis -0.05 to 1.05 whatever its data. A flat line at 7 is first
// widened to 6 to 8 and then gets a margin of 0.1, which gives 5.9 to 8.1.
ValueAxis AutoValueAxis(bool isLed, double dataLo, double dataHi) {
    if (isLed) {
        dataLo = 0;
        dataHi = 1;
    } else if (dataHi - dataLo < kMinSpan) {
        const double mid = (dataLo + dataHi) / 2;
        dataLo = mid - kMinSpan / 2;
        dataHi = mid + kMinSpan / 2;
    }
    const double margin = (dataHi - dataLo) * kMargin;
    return {dataLo - margin, dataHi + margin};
}

ValueAxis Union(ValueAxis a, ValueAxis b) { return {std::min(a.lo, b.lo), std::max(a.hi, b.hi)}; }

std::vector<double> ValueTicks(ValueAxis axis, int maxTicks) {
    std::vector<double> ticks;
    const double span = axis.hi - axis.lo;
    // Written as a negation so that a span that is not a number is turned away as well.
    if (!(span > 0) || maxTicks < 1) return ticks;
    // Starts from the power of ten at or below the ideal step and tries 1, 2, 5 and 10 times that.
    // For 5.9 to 8.1 and five ticks the ideal is 0.44, so the base is 0.1; factor 5 is the first
    // to fit, and the ticks are 6, 6.5, 7, 7.5 and 8.
    double step = std::pow(10.0, std::floor(std::log10(span / maxTicks)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (span / (step * factor) <= maxTicks) {
            step *= factor;
            break;
        }
    }
    // Repeated adding gathers rounding errors. The small allowance keeps a last tick that lies on
    // the upper limit, and values that should be zero are set to exactly 0.
    for (double v = std::ceil(axis.lo / step) * step; v <= axis.hi + step * 1e-9; v += step) {
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

std::vector<PlacedLabel> PlaceValueLabels(const std::vector<int>& tickRows, int laneTop,
                                          int laneBottom, int textHeight) {
    std::vector<PlacedLabel> placed;
    // A lane lower than one line of text gets no labels. This also keeps the bounds of the clamp
    // below in order, which std::clamp requires.
    if (textHeight < 1 || laneBottom - laneTop + 1 < textHeight) return placed;
    std::vector<std::size_t> order(tickRows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Indices are sorted instead of rows, so each placed label still names its tick in the
    // caller's order.
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return tickRows[a] < tickRows[b]; });
    for (std::size_t tick : order) {
        const int top =
            std::clamp(tickRows[tick] - textHeight / 2, laneTop, laneBottom - textHeight + 1);
        // Going down the lane, a label that would overlap the one placed before it is left out.
        // With text 10 high in a lane from 0 to 49, the rows 3, 9 and 30 give the tops 0, 4 and
        // 25, and the second is dropped.
        if (!placed.empty() && top < placed.back().top + textHeight) continue;
        placed.push_back({tick, top});
    }
    return placed;
}

int64_t TimeTickStepNs(int64_t spanNs, int maxTicks) {
    static constexpr int64_t kSteps[] = {
        10 * kMs, 20 * kMs,    50 * kMs,    100 * kMs,    200 * kMs,    500 * kMs,
        kSecond,  2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
        kMinute,  2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
        kHour,    2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   kDay,
    };
    // The count is used as a divisor after the loop, so it must not be zero.
    maxTicks = std::max(1, maxTicks);
    for (int64_t step : kSteps) {
        // Takes the finest step that fits: 60 s with at most 6 gives 10 s. Beyond the table the
        // step is in whole days, so 30 days with at most 6 gives 6 days.
        if (spanNs / step <= maxTicks) return step;
    }
    // Whole days beyond a day's step, so a history that spans weeks still has few lines.
    return (spanNs / maxTicks / kDay + 1) * kDay;
}

std::vector<TimeTick> RelativeTimeTicks(TimeRange range, int maxTicks) {
    std::vector<TimeTick> ticks;
    const int64_t step = TimeTickStepNs(range.spanNs(), maxTicks);
    const int decimals = Decimals(step);
    // Counts back from the end of the range, so the ticks come out newest first and the end itself
    // is labelled 0.
    for (int64_t before = 0; before <= range.spanNs(); before += step) {
        char text[48];
        if (before == 0) {
            // Whole minutes are used from two minutes on. With a step of 30 s the labels run 0,
            // -30 s, -60 s, -90 s, -2 min, -150 s.
            std::snprintf(text, sizeof text, "0");
        } else if (before % kMinute == 0 && before >= 2 * kMinute) {
            std::snprintf(text, sizeof text, "-%lld min", static_cast<long long>(before / kMinute));
        } else if (decimals == 0) {
            std::snprintf(text, sizeof text, "-%lld s", static_cast<long long>(before / kSecond));
        } else {
            // Integer arithmetic: printf's %f would follow the user's locale, which Qt sets.
            const int64_t unit = decimals == 1 ? 100 * kMs : 10 * kMs;
            // The fraction is padded with zeros to the number of digits: 1.05 s at a step of 50 ms
            // leaves 5 units of 10 ms and is written -1.05 s.
            std::snprintf(text, sizeof text, "-%lld.%0*lld s",
                          static_cast<long long>(before / kSecond), decimals,
                          static_cast<long long>(before % kSecond / unit));
        }
        ticks.push_back({range.endNs - before, text});
    }
    return ticks;
}

std::vector<TimeTick> ClockTimeTicks(TimeRange range, int64_t localOffsetNs, int maxTicks) {
    std::vector<TimeTick> ticks;
    const int64_t step = TimeTickStepNs(range.spanNs(), maxTicks);
    const int decimals = Decimals(step);
    // Moves the start up to the next multiple of the step in local time, so the lines fall on
    // round clock times. From a local 10:00:07 with a step of 5 s it adds 3 s and begins at
    // 10:00:10.
    for (int64_t t = range.startNs + FloorMod(-(range.startNs + localOffsetNs), step);
         t <= range.endNs; t += step) {
        const int64_t ofDay = FloorMod(t + localOffsetNs, kDay);
        const int hours = static_cast<int>(ofDay / kHour);
        const int minutes = static_cast<int>(ofDay / kMinute % 60);
        const int seconds = static_cast<int>(ofDay / kSecond % 60);
        char text[48];
        if (step % kMinute == 0) {
            std::snprintf(text, sizeof text, "%02d:%02d", hours, minutes);
        } else if (decimals == 0) {
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", hours, minutes, seconds);
        } else {
            const int64_t unit = decimals == 1 ? 100 * kMs : 10 * kMs;
            std::snprintf(text, sizeof text, "%02d:%02d:%02d.%0*lld", hours, minutes, seconds,
                          decimals, static_cast<long long>(ofDay % kSecond / unit));
        }
        // The tick keeps the time without the offset, in the same terms as the range; the local
        // offset affects the alignment and the text.
        ticks.push_back({t, text});
    }
    return ticks;
}

std::vector<LegendBox> LayOutLegend(const std::vector<int>& widths, int rowWidth, int gap,
                                    int maxRows) {
    std::vector<LegendBox> boxes;
    if (rowWidth < 1) return boxes;
    int x = 0, row = 0;
    for (int width : widths) {
        // A box wider than the row is cut to the row's width, so it always fits on a row of its
        // own.
        width = std::clamp(width, 0, rowWidth);
        // With rows of 100 and a gap of 10, the widths 40 and 50 fill the first row exactly, and a
        // third of 30 starts the second. The gap after the last box does not count.
        if (x > 0 && x + width > rowWidth) {
            x = 0;
            ++row;
        }
        // Boxes that do not fit in the allowed rows are left out, so the result can be shorter
        // than the widths; box i still belongs to width i.
        if (row >= maxRows) break;
        boxes.push_back({x, row, width});
        x += width + gap;
    }
    return boxes;
}

int LegendRows(const std::vector<LegendBox>& boxes) {
    // Boxes are laid out row by row, so the last one is on the lowest row.
    return boxes.empty() ? 0 : boxes.back().row + 1;
}
