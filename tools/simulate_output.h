// Where the simulator and the replay write: a file or standard output, a serial device set to
// raw 19200 8N1, or a pseudo-terminal it creates, optionally published as a COMn port link.
// Each function returns a descriptor to write to, or -1 with a message already printed on
// standard error, after `program` ("orvane-tool simulate"). Single-threaded.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// "-" is standard output.
int OpenFileOutput(const char* program, const char* path);
int OpenDeviceOutput(const char* program, const char* path);

class PtyOutput {
  public:
    explicit PtyOutput(const char* program = "orvane-tool") : m_program(program) {}
    ~PtyOutput();  // closes both ends and removes the port link it made
    PtyOutput(const PtyOutput&) = delete;
    PtyOutput& operator=(const PtyOutput&) = delete;

    // Creates the pseudo-terminal (raw, 19200) and keeps a slave descriptor open so writes
    // do not fail before a reader opens it. Returns the master, or -1.
    int Open();
    // Makes the port link COMn point at the slave: folders are created 0700, and an existing
    // link is replaced unless the device it points at is open in another process (a running
    // simulator, the dashboard), which `force` overrides; anything else than a link is left
    // alone and refused. The destructor removes the link only while it still points here.
    bool PublishAs(const char* comName, bool force = false);
    // Waits up to `timeoutMs` until a reader has taken every byte written; true when it has.
    bool WaitDrained(int timeoutMs) const;

    const std::string& slavePath() const { return m_slavePath; }
    const std::string& linkPath() const { return m_linkPath; }

  private:
    const char* m_program;
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    std::string m_linkPath;  // set once the link is ours
};

// Where a verb's options say to write: a pseudo-terminal (`pty`, published as `as` when
// given), a serial device (`port`), or a file (`out`; none or "-": standard output).
struct OutputTarget {
    bool pty = false;
    const char* as = nullptr;
    bool force = false;  // take the link `as` over even while its device is in use
    const char* port = nullptr;
    const char* out = nullptr;
};

// The output a verb writes its stream to, opened as its target says.
class StreamOutput {
  public:
    explicit StreamOutput(const char* program) : m_pty(program), m_program(program) {}
    ~StreamOutput();
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;

    // The descriptor to write to, or -1 with a message already printed. A pseudo-terminal's
    // path is printed on standard output first, for whoever opens it.
    int Open(const OutputTarget& target);
    // Closes what Open opened; returns `error`, or the error of a failed close when `error`
    // is 0 (close reports a write the kernel could not complete: a full disk, NFS).
    int Close(int error);
    // What messages call the output: the terminal's or device's path, the file, or
    // "standard output".
    const char* name() const { return m_name; }
    PtyOutput& pty() { return m_pty; }

  private:
    PtyOutput m_pty;
    const char* m_program;
    const char* m_name = "standard output";
    int m_fd = -1;
    bool m_ownFd = false;
};

// Writes all of data, waiting while a non-blocking output is full; false when the output is
// gone or `stop` is raised.
bool WriteAll(int fd, const uint8_t* data, std::size_t size, const std::atomic<bool>& stop);
