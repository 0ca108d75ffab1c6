#include "alarms/alarm_monitor.h"

namespace {

// A minute after the counters last changed, the figures made from them change no more
// (frames/s looks back 5 s, damaged frames a minute); only the seconds since the last
// packet go on growing, and the look at the end of the silence sees those.
constexpr int64_t kFiguresSettleNs = 61'000'000'000;

}  // namespace

AlarmMonitor::AlarmMonitor(std::vector<AlarmRule> rules, AlarmEngine::Listener listener)
    : m_link(m_sink), m_engine(std::move(rules), std::move(listener)) {
    m_link.SetPacketHistory(&m_history);
}

void AlarmMonitor::Open(int64_t timeNs) {
    m_opened = true;
    m_openedNs = timeNs;
    m_lastPacketNs = timeNs;
    m_lastReadNs = timeNs;
    m_meter.Add(timeNs, Counters());
    m_engine.SourceOpened(timeNs);
}

LinkCounters AlarmMonitor::Counters() const {
    return {m_link.Stat(kStatRxOk), m_link.Stat(kStatBadCk), m_link.StreamRunts(),
            m_link.Stat(kStatWrongPkt)};
}

void AlarmMonitor::Feed(const uint8_t* bytes, uint32_t count, int64_t timeNs) {
    if (!m_opened) Open(timeNs);
    RunClockUntil(timeNs);
    m_link.SetReceiveTime(timeNs);
    m_link.NoteRead(count);
    m_link.RxProcessBytes(static_cast<int>(count), bytes);
    m_lastReadNs = timeNs;
    PacketHistory::Entry entry;
    for (; m_taken < m_history.Count(); ++m_taken) {
        // Only this thread writes the history, so every packet is still held.
        if (!m_history.Read(m_taken, entry)) continue;
        m_engine.OnPacket(entry.packet, entry.timeNs);
        m_lastPacketNs = entry.timeNs;
    }
    Clock(timeNs);
}

void AlarmMonitor::Idle(int64_t nowNs) {
    if (!m_opened) Open(nowNs);
    RunClockUntil(nowNs);
    Clock(nowNs);
}

void AlarmMonitor::RunClockUntil(int64_t nowNs) {
    for (;;) {
        int64_t due = m_engine.NextDeadline();
        if (due > nowNs) return;
        // In a long silence only the delays and timeouts matter until the end of it: the
        // looks at settled figures in between would change nothing and could be millions.
        if (due - m_lastReadNs > kFiguresSettleNs) {
            due = m_engine.NextTimerDeadline();
            if (due > nowNs) return;
        }
        Clock(due);
    }
}

void AlarmMonitor::Clock(int64_t nowNs) {
    m_meter.Add(nowNs, Counters());
    m_engine.OnClock(nowNs, m_meter.Figures(nowNs, m_lastPacketNs));
}

TimedReads::Next RunAlarmLoop(TimedReads& source, AlarmMonitor& monitor) {
    for (;;) {
        TimedRead read;
        const TimedReads::Next next = source.Read(read, monitor.NextDeadline());
        switch (next) {
            case TimedReads::kRead:
                monitor.Feed(read.bytes, read.count, read.timeNs);
                break;
            case TimedReads::kIdle:
                monitor.Idle(read.timeNs);
                break;
            case TimedReads::kEnd:
            case TimedReads::kError:
                return next;
        }
    }
}
