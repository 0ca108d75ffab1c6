#include "alarms/alarm_monitor.h"

AlarmMonitor::AlarmMonitor(std::vector<AlarmRule> rules, AlarmEngine::Listener listener)
    : m_link(m_sink),
      m_alarms(
          m_history, [this] { return m_nowNs; }, [this] { return CountersOf(m_link); }) {
    m_link.SetPacketHistory(&m_history);
    m_alarms.SetRules(std::move(rules));
    m_alarms.SetListener(std::move(listener));
}

void AlarmMonitor::Open(int64_t timeNs) {
    m_opened = true;
    m_openedNs = timeNs;
    m_nowNs = timeNs;
    m_alarms.SourceOpened(timeNs);
}

void AlarmMonitor::Feed(const uint8_t* bytes, uint32_t count, int64_t timeNs) {
    if (!m_opened) Open(timeNs);
    m_alarms.RunDeadlinesUntil(timeNs);
    m_nowNs = timeNs;
    // The record's time stamps the packets it completes.
    m_link.SetReceiveTime(timeNs);
    m_link.NoteRead(count);
    m_link.RxProcessBytes(static_cast<int>(count), bytes);
    m_alarms.OnClock(timeNs);
}
