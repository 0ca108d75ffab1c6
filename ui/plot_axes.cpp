#include "ui/plot_axes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMargin = 0.05;  // of the span, above and below the data
constexpr double kMinSpan = 2;    // so a flat line is drawn mid-lane, not on its edge

}  // namespace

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
    if (!(span > 0) || maxTicks < 1) return ticks;
    double step = std::pow(10.0, std::floor(std::log10(span / maxTicks)));
    for (double factor : {1.0, 2.0, 5.0, 10.0}) {
        if (span / (step * factor) <= maxTicks) {
            step *= factor;
            break;
        }
    }
    for (double v = std::ceil(axis.lo / step) * step; v <= axis.hi + step * 1e-9; v += step) {
        ticks.push_back(std::abs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

int TimeTickSeconds(int windowSeconds, int maxTicks) {
    static const int kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600};
    for (int step : kSteps) {
        if (windowSeconds / step <= maxTicks) return step;
    }
    return kSteps[std::size(kSteps) - 1];
}

std::string TimeTickLabel(int secondsBefore) {
    if (secondsBefore == 0) return "0";
    const bool minutes = secondsBefore % 60 == 0 && secondsBefore >= 120;
    std::string label(1, '-');
    label += std::to_string(minutes ? secondsBefore / 60 : secondsBefore);
    label += minutes ? " min" : " s";
    return label;
}
