#include "tools/alarm_monitor.h"

#include <cstdlib>

#include "platform/clock.h"

AlarmMonitor::AlarmMonitor(std::vector<AlarmRule> rules, AlarmEngine::Listener listener)
    : m_alarms(
          m_core.history(), [this] { return m_core.sources().StreamNow(); },
          [this] { return Counters(); }) {
    m_alarms.SetRules(std::move(rules));
    m_alarms.SetListener(std::move(listener));
}

LinkCounters AlarmMonitor::Counters() {
    const DashLink& link = m_core.link();
    return {link.Stat(kStatRxOk), link.Stat(kStatBadCk), link.Stat(kStatRunt),
            link.Stat(kStatWrongPkt)};
}

void AlarmMonitor::Open(int64_t timeNs) {
    m_opened = true;
    m_openedNs = timeNs;
    m_alarms.SourceOpened(timeNs);
}

void AlarmMonitor::Feed(const uint8_t* bytes, uint32_t count, int64_t timeNs) {
    if (!m_opened) Open(timeNs);
    m_alarms.RunDeadlinesUntil(timeNs);
    // The capture's own time is the clock the packets are stamped with.
    m_core.receive().OnRead(SourceRead{bytes, count, timeNs, timeNs});
    m_alarms.OnClock(timeNs);
}

bool AlarmMonitor::WatchPort(const std::string& port, const std::function<bool()>& done,
                             PortFailure& failure, SourceEnd& lost, bool& wentAway) {
    SourceSwitch& sources = m_core.sources();
    // A tool ends with its port: a device that goes away is not waited for.
    sources.SetReconnect(false);
    wentAway = false;
    sources.Subscribe([&](const SourceEvent& e) {
        if (e.kind == SourceEvent::Kind::kOpened) Open(e.clockNs);
        if (e.kind == SourceEvent::Kind::kLost) {
            lost = e.end;
            wentAway = true;
        }
    });
    // COMn as the dashboard names it, anything else a device path.
    int n = 1;
    char* end = nullptr;
    const bool named = port.size() > 3 && port.compare(0, 3, "COM") == 0 &&
                       (n = static_cast<int>(std::strtol(port.c_str() + 3, &end, 10))) > 0 &&
                       *end == '\0';
    if (!named) {
        n = 1;
        sources.SetPortPath(1, port);
    }
    if (!sources.OpenPort(n, &failure)) return false;
    m_core.receive().AskForPacketNotice();
    m_core.SetWake([this] {
        m_core.receive().AskForPacketNotice();
        m_alarms.TakePackets();
        m_alarms.LinkReceived();
        if (m_alarms.figuresAtRest()) m_core.receive().AskForReadNotice();
    });
    m_core.SetClockPart([this] { return m_alarms.NextDeadline(); },
                        [this](int64_t now) {
                            const int64_t due = m_alarms.NextDeadline();
                            if (due >= 0 && now >= due) m_alarms.OnClock(now);
                            if (m_alarms.figuresAtRest()) m_core.receive().AskForReadNotice();
                        });
    m_core.Run([&] { return wentAway || done(); });
    sources.Shutdown();
    return true;
}
