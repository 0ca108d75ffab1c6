#include "comm/playback_clock.h"

#include <cmath>

int64_t PlayedTo(int64_t fromNs, int64_t sinceNs, double speed, int64_t nowNs, int64_t lastNs) {
    if (fromNs >= lastNs) return lastNs;
    const __int128 elapsed = __int128{nowNs} - sinceNs;
    if (elapsed <= 0 || !(speed > 0)) return fromNs;
    // In long double: the span up to the last record is below 2^64, and so is what it is
    // compared with once it is known to be smaller.
    const long double ran = static_cast<long double>(elapsed) * speed;
    const long double room = static_cast<long double>(__int128{lastNs} - fromNs);
    if (!(ran < room)) return lastNs;
    return static_cast<int64_t>(__int128{fromNs} + static_cast<__int128>(ran));
}

int64_t SteadyTimeAt(int64_t fromNs, int64_t sinceNs, double speed, int64_t targetNs) {
    const __int128 ahead = __int128{targetNs} - fromNs;
    if (ahead <= 0) return sinceNs;
    if (!(speed > 0) || !std::isfinite(speed)) return kNeverNs;
    const long double wait = std::ceil(static_cast<long double>(ahead) / speed);
    const long double room = static_cast<long double>(__int128{kNeverNs} - sinceNs);
    if (!(wait < room)) return kNeverNs;
    return static_cast<int64_t>(__int128{sinceNs} + static_cast<__int128>(wait));
}
