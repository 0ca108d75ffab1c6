/*
 * Compares each paint's lamp mask and look with those last written, kept in function statics, and
 * writes a timestamped line on a change.
 */
#include "ui/latency_log.h"

#ifdef ORVANE_LATENCY
#include <time.h>

#include <cstdio>
#include <cstdlib>

void LatencyLogPaint(uint32_t ledMask, bool live) {
    // Opened once, on the first call; mode "w" empties an earlier log.
    static FILE* file = [] {
        const char* path = std::getenv("ORVANE_LATENCY_LOG");
        return path != nullptr ? std::fopen(path, "w") : nullptr;
    }();
    static bool logged = false;
    static uint32_t last = 0;
    static bool lastLive = false;
    // `logged` lets the first paint through even when it equals the initial 0 and false.
    if (file == nullptr || (logged && ledMask == last && live == lastLive)) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(file, "%lld %08x %d\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, ledMask,
                 live ? 1 : 0);
    std::fflush(file);
    logged = true;
    last = ledMask;
    lastLive = live;
}
#endif
