// The link's life: its start values and the one log-line formatter of the receive path.
#include "link/dash_link.h"

#include <cstdarg>

#include "base/diag.h"

DashLink::DashLink(DashSink& sink) : m_sink(sink) { Init(); }

void DashLink::Init() {
    for (auto& b : m_rxBuffer) b = 0x55;
    m_rxFill = 0;
    m_rxInSync = 0;
    m_rxPrevByte = 0;
    m_rxSeeking = 1;
    m_expectedSeq = -1;
    m_teamFilter = -1;
    m_channelFilter = -1;
    for (auto& led : m_ledState) led.store(0, std::memory_order_relaxed);
    m_ledOn = 0;
    m_ledOdd = 0;
    for (auto& slot : m_numCache) slot = -1;
    m_skipCountdown = 0;
}

void DashLink::RestartStream() {
    m_rxFill = 0;
    m_rxInSync = 0;
    m_rxPrevByte = 0;
    m_rxSeeking = 1;
    m_expectedSeq = -1;
}

void DashLink::Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    FormatLogLine(line, format, args);
    va_end(args);
    m_sink.Log(line);
}
