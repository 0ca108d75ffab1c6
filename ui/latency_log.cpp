#include "ui/latency_log.h"

#ifdef ORVANE_LATENCY
#include <time.h>

#include <cstdio>
#include <cstdlib>

void LatencyLogPaint(uint32_t ledMask) {
    static FILE* file = [] {
        const char* path = std::getenv("ORVANE_LATENCY_LOG");
        return path != nullptr ? std::fopen(path, "w") : nullptr;
    }();
    static bool logged = false;
    static uint32_t last = 0;
    if (file == nullptr || (logged && ledMask == last)) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(file, "%lld %08x\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, ledMask);
    std::fflush(file);
    logged = true;
    last = ledMask;
}
#endif
