// StreamShare: File > Share Stream...: whatever the session receives (a port, a remote stream,
// later a recording being played) published to an MQTT broker, so other dashboards can watch
// it. It owns the remote publisher (comm/remote_publisher.h), which the session adds to its
// read taps beside the recorder, and says what the status line and the event log are to tell
// about it. The publisher subscribes to nothing: no message on the broker reaches this
// dashboard through it.
//
// Owner's thread (the window's) only; the receive path calls the publisher's OnRead, never
// this.
#pragma once

#include <string>

#include "comm/remote_payload.h"
#include "comm/remote_publisher.h"
#include "session/link_status.h"
#include "session/remote_watch.h"

// The status line's suffix for a publisher: " · sharing as 1234" while the broker has it,
// else " · sharing: connecting", " · sharing: reconnecting", " · sharing: refused", or
// " · sharing: waiting for a packet" while the name is to be the first packet's team number.
// Empty when it is stopped.
std::string ShareStatusSuffix(const PublisherStats& stats);

class StreamShare {
  public:
    StreamShare() = default;
    ~StreamShare();  // stops
    StreamShare(const StreamShare&) = delete;
    StreamShare& operator=(const StreamShare&) = delete;

    // Starts the publisher. False with a one-line `error` for a name or client options that
    // cannot work, or for the stream `watched` (when active) on the same broker under that
    // name, which would come back to itself; nothing runs then.
    bool Start(PublisherOptions options, const RemoteWatch& watched, std::string& error);
    // True, with `error`, when watching `options` would send this dashboard's shared stream
    // back to itself.
    bool WouldWatchItself(const RemoteSourceOptions& options, std::string& error) const;
    // Publishes what is queued and "offline", and stops (bounded). Remove the publisher from
    // the read taps first. Safe to call twice.
    void Stop();

    bool active() const { return m_active; }
    RemotePublisher& publisher() { return m_publisher; }
    // The broker as "host:port", and the name asked for (empty: the first packet's team
    // number), of the sharing started last.
    const std::string& broker() const { return m_broker; }
    const std::string& requestedName() const { return m_requestedName; }
    PublisherStats stats() const { return m_publisher.stats(); }
    // What the status says the session's source is doing when it is not a running stream
    // ("device lost, reconnecting", "port failed", "closed"); nothing while it runs (its status
    // then says "receiving" or "no data" by itself).
    void SetSourceState(PortState state);
    // The connection's words (MqttStatusText) when they differ from the last call's, for the
    // event log; false when unchanged.
    bool StateChanged(const PublisherStats& stats, std::string& words);

  private:
    RemotePublisher m_publisher;
    bool m_active = false;
    std::string m_broker;
    std::string m_requestedName;
    std::string m_loggedState;
};
