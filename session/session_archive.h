// Keep every session: while it is on, each port session (from the opening of a COM port until
// it is closed or another source is chosen; a device that goes away and comes back stays in
// the same session) is recorded into the recordings folder as "COM1-2026-12-24-131500.pcap",
// and once such files hold more than the size limit together the oldest go. Only files of
// that form are ever removed: the user's own recordings and those made on an alarm stay.
//
// Owned by LinkSession, which tells it when port sessions begin and end and looks at it on its
// deadline timer. Window's thread only; the recorder's tap runs on the source's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/capture_recorder.h"
#include "session/source_switch.h"

class SessionArchive {
  public:
    static constexpr int64_t kDefaultLimitBytes = int64_t{2048} << 20;

    struct Hooks {
        std::function<void(ReadTap*)> addTap;
        std::function<void(ReadTap*)> removeTap;
        std::function<void(const std::string&)> log;
        std::function<void(const std::string& path)> started;  // may be empty
    };

    explicit SessionArchive(Hooks hooks);
    ~SessionArchive();  // ends a recording under way; the owner's taps are still there
    SessionArchive(const SessionArchive&) = delete;
    SessionArchive& operator=(const SessionArchive&) = delete;

    // Turning it on during a port session starts recording it from now; off ends it.
    void SetEnabled(bool enabled);
    bool enabled() const { return m_enabled; }
    void SetLimitBytes(int64_t bytes) { m_limitBytes = bytes; }
    int64_t limitBytes() const { return m_limitBytes; }
    // Where the sessions go; by default RecordingsFolder().
    void SetFolder(const std::string& folder) { m_folder = folder; }
    const std::string& folder() const { return m_folder; }

    // Follows `sources`: a port opened starts a port session, any source closed ends it (a
    // device that went away and came back stays in it).
    void Follow(SourceSwitch& sources);
    // Port COM `port` opened (not a reopening after its device came back).
    void PortOpened(int port);
    // The port session ended (closed, another port or source chosen, the program ending).
    void PortClosed();
    // The session's clock: a recording that could not be written is ended and said.
    void OnClock();

    bool running() const { return m_recorder.running(); }
    const std::string& path() const { return m_path; }

    // Removes the oldest "COMn-<date>-<time>[-k].pcap" files of `folder` (with their
    // ".marks") until the rest hold at most `limitBytes`, never `keep`. Returns the paths
    // removed, oldest first.
    static std::vector<std::string> Prune(const std::string& folder, int64_t limitBytes,
                                          const std::string& keep);

  private:
    void Start();
    void Stop();

    Hooks m_hooks;
    bool m_enabled = false;
    int64_t m_limitBytes = kDefaultLimitBytes;
    std::string m_folder;
    int m_port = 0;  // the port session under way, 0: none
    CaptureRecorder m_recorder;
    std::string m_path;
};
