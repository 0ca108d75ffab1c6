// RemoteWatch: what the session knows of a robot's stream from an MQTT broker watched in place of
// a port (CommPort > Remote Stream..., orvane --remote): its options, and what the status line and
// the link's event log are to tell about it. The source switch owns the remote source
// (comm/remote_source.h) and keeps everything else (the receive path, the stale look, the rates)
// exactly as for a port.
// Reconnecting is the MQTT client's own: a broker that goes away is tried again with back-off
// while the values look stale, and the first packet after it makes them live again.
//
// Owner's thread (the window's) only; the source's thread reaches the session's receive path,
// never this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "comm/read_source.h"
#include "comm/remote_directory.h"
#include "comm/remote_payload.h"
#include "comm/remote_source.h"

// What the status line shows of a remote stream.
struct RemoteLine {
    std::string title;       // "remote 1234 @ 127.0.0.1:1883"
    std::string state;       // RemoteStatus::state
    bool stale = false;      // no packet within the stale time
    int64_t quietForNs = 0;  // since the last packet (or the start)
    double framesPerSecond = 0;
    bool hasDelay = false;
    int64_t delayNs = 0;
    int damagedLastMinute = 0;  // bad CRCs and runts
    int gapsLastMinute = 0;     // sequence gaps
};

// "remote 1234 @ 127.0.0.1:1883 · receiving · 73.8 frames/s · 45 ms behind", with
// " · N damaged/min" (or "lost or damaged") when the last minute had any; "... · no data for
// N s" while the publisher is quiet; any other state as the source words it ("reconnecting:
// connection refused", "refused: not authorised", "no data: publisher offline"). UTF-8, one
// line.
std::string RemoteStatusLineText(const RemoteLine& line);

class RemoteWatch {
  public:
    // The stream watched from now on is `options.name`.
    void Describe(const RemoteSourceOptions& options);
    // The source that delivers it while it runs; null once it stopped.
    void Attach(const RemoteSource* source) { m_source = source; }

    bool active() const { return m_source != nullptr; }
    // Of the stream watched last: the robot's name, the broker as "host:port", and both as
    // the status line names them, "remote 1234 @ 127.0.0.1:1883".
    const std::string& name() const { return m_name; }
    const std::string& broker() const { return m_broker; }
    std::string Title() const;
    // What the stream watched last was started with, so it can be watched again (a password in
    // it stays in memory only, as the client itself keeps it for reconnecting).
    const RemoteSourceOptions& options() const { return m_options; }
    // The source's figures; state "stopped" when not active.
    RemoteStatus status() const;
    // True when `status` says another state than at the last call (or the start), for the
    // event log.
    bool StateChanged(const RemoteStatus& status);

  private:
    const RemoteSource* m_source = nullptr;
    RemoteSourceOptions m_options;
    std::string m_name;
    std::string m_broker;
    std::string m_loggedState;
};
