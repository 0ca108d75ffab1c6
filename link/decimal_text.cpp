#include "link/decimal_text.h"

#include <cmath>
#include <cstdio>

std::string DecimalText(double value, int decimals) {
    static constexpr long long kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    const int d = decimals < 0 ? 0 : decimals > 6 ? 6 : decimals;
    if (!std::isfinite(value) || std::fabs(value) > 1e12) return "?";
    const long long scaled = std::llround(value * static_cast<double>(kScales[d]));
    const unsigned long long m =
        scaled < 0 ? 0ULL - static_cast<unsigned long long>(scaled) : scaled;
    const auto scale = static_cast<unsigned long long>(kScales[d]);
    char text[48];
    if (d == 0) {
        std::snprintf(text, sizeof text, "%s%llu", scaled < 0 ? "-" : "", m);
    } else {
        std::snprintf(text, sizeof text, "%s%llu.%0*llu", scaled < 0 ? "-" : "", m / scale, d,
                      m % scale);
    }
    return text;
}
