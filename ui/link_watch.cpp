#include "ui/link_watch.h"

#include <time.h>

#include <QLabel>

#include "base/diag.h"
#include "platform/port_names.h"

namespace {

// Often enough to notice a lost device within 100 ms and a packet after a quiet spell at
// once. The status line changes 4 times a second, by the clock: a busy event loop runs late
// ticks only once.
constexpr int kTickMs = 50;
constexpr int64_t kStatusEveryNs = 250'000'000;
// Reopening a device that announces no return (a pseudo-terminal): at most once a second.
constexpr int kUnannouncedRetryMs = 1000;
// A device that should announce its return is still tried now and then, in case its port
// link was pointed elsewhere meanwhile.
constexpr int kAnnouncedRetryMs = 5000;

}  // namespace

LinkWatch::LinkWatch(CommPort& comm, CommHost& host, const DashLink& link,
                     const PacketHistory& history, Window& window)
    : m_comm(comm),
      m_host(host),
      m_link(link),
      m_history(history),
      m_window(window),
      m_factory(&MakeUdevSerialDevices) {
    m_tick.setInterval(kTickMs);
    QObject::connect(&m_tick, &QTimer::timeout, [this] { Tick(); });
    QObject::connect(&m_retry, &QTimer::timeout, [this] { TryReopen(); });
}

LinkWatch::~LinkWatch() = default;

int64_t LinkWatch::NowNs() {
    struct timespec t;
    ::clock_gettime(CLOCK_MONOTONIC, &t);  // the clock the receive path stamps packets with
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

void LinkWatch::Start(QLabel* statusLine) {
    m_statusLine = statusLine;
    m_tick.start();
    Tick();
}

void LinkWatch::Stop() {
    m_tick.stop();
    EndReopening();
}

void LinkWatch::OnPortChosen(int n) {
    m_chosenPort = n;
    EndReopening();
}

PortState LinkWatch::state() const {
    if (m_reconnectPort != 0) return PortState::kLost;
    if (m_comm.port() != 0) return PortState::kOpen;
    return m_comm.lastError() != 0 ? PortState::kFailed : PortState::kClosed;
}

void LinkWatch::NoteNewestPacket() {
    const uint64_t count = m_history.Count();
    if (count == m_seenCount) return;
    PacketHistory::Entry newest;
    if (m_history.Read(count - 1, newest)) {
        m_lastAcceptNs = newest.timeNs;
        m_seenCount = count;
    }
}

void LinkWatch::Tick() {
    const int64_t now = NowNs();
    if (m_comm.ReaderStopped()) OnDeviceLost();
    if (m_comm.port() != 0 && m_openSeen != m_comm.reader().generation.load()) {
        m_openSeen = m_comm.reader().generation.load();
        m_openedNs = now;
        if (!m_comm.devicePath().empty()) {
            const std::unique_ptr<SerialDeviceSource> devices = m_factory();
            m_announced = devices->Announces(m_comm.devicePath());
        }
    }

    NoteNewestPacket();
    const bool stale = IsStale(state(), m_lastAcceptNs, now, m_staleAfterNs);
    if (stale != m_stale || !m_staleShown) {
        m_stale = stale;
        m_staleShown = true;
        m_window.ShowStale(stale);
    }
    if (m_statusNs == 0 || now - m_statusNs >= kStatusEveryNs) {
        m_statusNs = now;
        m_meter.Add(LinkMeter::Take(m_link, now));
        ShowStatus(now);
    }
}

void LinkWatch::ShowStatus(int64_t nowNs) {
    if (m_statusLine == nullptr) return;
    StatusLine status;
    status.state = state();
    status.comPort = m_comm.port() != 0     ? m_comm.port()
                     : m_reconnectPort != 0 ? m_reconnectPort
                                            : m_chosenPort;
    if (status.state != PortState::kClosed) status.device = m_comm.devicePath();
    status.error = m_comm.lastError();
    status.stale = m_stale;
    const int64_t since = m_lastAcceptNs > m_openedNs ? m_lastAcceptNs : m_openedNs;
    status.quietForNs = nowNs - since;
    // Nothing arrives without an open port, whatever the last seconds' samples say.
    status.framesPerSecond = status.state == PortState::kOpen ? m_meter.FramesPerSecond() : 0;
    status.damagedLastMinute = m_meter.DamagedLastMinute();
    const QString text = QString::fromStdString(StatusLineText(status));
    if (m_statusLine->text() != text) m_statusLine->setText(text);
}

void LinkWatch::OnDeviceLost() {
    const int n = m_comm.port();
    Trace("LinkWatch: COM%d lost, reopening\n", n);
    m_needsLink = m_comm.openedThroughLink();
    // The ordinary close: the ended reader is joined and the dead device let go at once, so
    // the kernel may give a replugged adapter its old node again.
    m_comm.CommShutdown();
    m_reconnectPort = n;
    m_comm.CheckPortMenu(m_host.GetMenu(), n);
    WaitForDevice();
}

void LinkWatch::WaitForDevice() {
    m_devices = m_factory();
    const int fd = m_announced ? m_devices->EventFd() : -1;
    if (fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            if (m_devices->TakeEvents()) TryReopen();
        });
    }
    m_retry.start(fd >= 0 ? kAnnouncedRetryMs : kUnannouncedRetryMs);
}

void LinkWatch::TryReopen() {
    const int n = m_reconnectPort;
    if (n == 0) return;
    // A device behind a port link comes back behind that link: while the link is gone (a
    // simulator removes its link when it ends) COMn would mean /dev/ttyS<n-1>, another device.
    if (m_needsLink && !HasPortLink(n)) return;
    if (m_comm.CommInit(n, CommPort::Failures::kQuiet) == 1) {
        Trace("LinkWatch: COM%d reopened\n", n);
        EndReopening();
        return;
    }
    m_comm.CheckPortMenu(m_host.GetMenu(), n);  // the failed open cleared it
}

void LinkWatch::EndReopening() {
    m_retry.stop();
    m_notifier.reset();
    m_devices.reset();
    m_reconnectPort = 0;
}
