// LinkWatch: the main window's watch over its link, on the window's own timers. It tells the
// window when its values turn stale and live again, keeps the status line under the picture
// and the counters' rates (LinkMeter) current, and reopens a port whose device went away.
//
// It reads only what the link already keeps (the packet history, the counters, the port
// connection's record), so it costs nothing per packet. A lost device is reopened through
// the connection's ordinary CommShutdown and CommInit, never from a reader: on a hot-plug
// event where the device manager announces the device, else (pseudo-terminals) at most once a
// second, without boxes; the CommPort mark stays on the port being reopened.
//
// Owned by the main window, which outlives it together with everything passed in. Window's
// thread only.
#pragma once

#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "comm/comm_port.h"
#include "link/packet_history.h"
#include "platform/serial_devices.h"
#include "ui/link_status.h"

class QLabel;

class LinkWatch {
  public:
    // What the watch changes in the window.
    class Window {
      public:
        virtual ~Window() = default;
        // Draw the values as stale (dimmed lamps, grey read-outs) or live.
        virtual void ShowStale(bool stale) = 0;
    };
    using DeviceSourceFactory = std::function<std::unique_ptr<SerialDeviceSource>()>;

    LinkWatch(CommPort& comm, CommHost& host, const DashLink& link, const PacketHistory& history,
              Window& window);
    ~LinkWatch();

    // Starts the timers; the status text goes to `statusLine` (may be null).
    void Start(QLabel* statusLine);
    // The window is ending: no more ticks, no more reopening.
    void Stop();

    // The user or a settings file chose port n: a reopening in progress ends.
    void OnPortChosen(int n);
    // The port being reopened, 0 when none: what the settings save as the port meanwhile.
    int reconnectingPort() const { return m_reconnectPort; }
    PortState state() const;
    bool stale() const { return m_stale; }
    const LinkMeter& meter() const { return m_meter; }
    // Monotonic time of the newest accepted packet; < 0 when there is none.
    int64_t lastAcceptNs() const { return m_lastAcceptNs; }
    static int64_t NowNs();

    // Seams: the stale time, and where hot-plug notices come from.
    void SetStaleAfterNs(int64_t ns) { m_staleAfterNs = ns; }
    void SetDeviceSourceFactory(DeviceSourceFactory factory) { m_factory = std::move(factory); }

  private:
    void Tick();
    void NoteNewestPacket();
    void OnDeviceLost();
    void WaitForDevice();
    void TryReopen();
    void EndReopening();
    void ShowStatus(int64_t nowNs);

    CommPort& m_comm;
    CommHost& m_host;
    const DashLink& m_link;
    const PacketHistory& m_history;
    Window& m_window;
    DeviceSourceFactory m_factory;

    QTimer m_tick;
    QTimer m_retry;
    QLabel* m_statusLine = nullptr;
    int64_t m_statusNs = 0;  // when the status line was last refreshed; 0: never
    int64_t m_staleAfterNs = kStaleAfterNs;
    bool m_stale = false;
    bool m_staleShown = false;  // m_stale has been passed to the window at least once

    uint64_t m_seenCount = 0;
    int64_t m_lastAcceptNs = -1;
    int64_t m_openedNs = 0;    // when the open port was first seen open
    int32_t m_openSeen = -1;   // generation of the open that m_openedNs belongs to
    bool m_announced = false;  // the open port's device comes back as a hot-plug event
    int m_chosenPort = 0;      // the port asked for last, for the status line

    int m_reconnectPort = 0;
    bool m_needsLink = false;  // the lost device was reached through its port link
    std::unique_ptr<SerialDeviceSource> m_devices;  // while reopening
    std::unique_ptr<QSocketNotifier> m_notifier;
    LinkMeter m_meter;
};
