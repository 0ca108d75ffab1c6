#include "session/session_archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>

#include "platform/config_folder.h"
#include "platform/data_folder.h"

namespace {

// What this class names its files; nothing else in the folder is ever removed.
const std::regex kArchiveName(R"(COM[0-9]+-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}(-[0-9]+)?\.pcap)");

// Zero becomes EIO, so a failure without a code is not reported as success.
std::string ErrorText(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace

SessionArchive::SessionArchive(Hooks hooks)
    : m_hooks(std::move(hooks)), m_folder(RecordingsFolder()) {}

SessionArchive::~SessionArchive() { Stop(); }

void SessionArchive::SetEnabled(bool enabled) {
    if (enabled == m_enabled) return;
    m_enabled = enabled;
    if (!enabled) {
        Stop();
    } else if (m_port != 0) {
        Start();
    }
}

void SessionArchive::Follow(SourceSwitch& sources) {
    sources.Subscribe([this, &sources](const SourceEvent& e) {
        if (e.kind == SourceEvent::Kind::kOpened && e.source == SourceKind::kPort)
            PortOpened(sources.openPort());
        if (e.kind == SourceEvent::Kind::kClosed) PortClosed();
    });
}

void SessionArchive::PortOpened(int port) {
    // Ends a recording still under way when one port follows another without PortClosed between
    // them.
    Stop();
    m_port = port;
    if (m_enabled) Start();
}

void SessionArchive::PortClosed() {
    Stop();
    m_port = 0;
}

void SessionArchive::Start() {
    if (m_folder.empty() || !MakeFolders(m_folder, 0700)) {
        m_hooks.log("keeping sessions: cannot make " +
                    (m_folder.empty() ? std::string("the recordings folder") : m_folder) + ": " +
                    ErrorText(m_folder.empty() ? ENOENT : errno));
        return;
    }
    const std::string path = FreeRecordingPath(m_folder, "COM" + std::to_string(m_port),
                                               int64_t{std::time(nullptr)} * 1'000'000'000);
    // The limit is applied only here, before the new file grows, so the folder can exceed it by
    // what this session records.
    for (const std::string& removed : Prune(m_folder, m_limitBytes, path))
        m_hooks.log("keeping sessions: removed " + removed + " (over the size limit)");
    int error = 0;
    if (path.empty() || !m_recorder.Start(path, error, CaptureWriter::Target::kRegularFile)) {
        m_hooks.log("keeping sessions: cannot record to " + path + ": " +
                    ErrorText(error != 0 ? error : EEXIST));
        return;
    }
    m_path = path;
    // Added only once the recorder runs, and Stop removes it before stopping the recorder, so
    // reads are not sent to one that is not running.
    m_hooks.addTap(&m_recorder);
    m_hooks.log("keeping this session in " + path);
    if (m_hooks.started) m_hooks.started(path);
}

void SessionArchive::Stop() {
    // Makes Stop harmless when nothing is recorded, as the destructor and PortOpened need.
    if (!m_recorder.running()) return;
    m_hooks.removeTap(&m_recorder);
    const int error = m_recorder.Stop();
    if (error != 0) {
        m_hooks.log("keeping sessions: could not write " + m_path + ": " + ErrorText(error));
    }
    m_path.clear();
}

void SessionArchive::OnClock() {
    if (m_recorder.running() && m_recorder.failure() != 0) {
        // m_port and m_enabled stay set, but nothing retries from the clock: the next Start comes
        // from PortOpened or from switching off and on.
        Stop();
        m_hooks.log("keeping sessions: stopped until the next port session");
    }
}

std::vector<std::string> SessionArchive::Prune(const std::string& folder, int64_t limitBytes,
                                               const std::string& keep) {
    struct Kept {
        std::string path;
        int64_t bytes;
        int64_t modifiedNs;
    };
    std::vector<Kept> kept;
    int64_t total = 0;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The whole name must match: "COM1-2026-12-24-131500-2.pcap" does, the same name with
        // ".marks" after it does not.
        if (!std::regex_match(name, kArchiveName)) continue;
        struct stat st {};
        // Only regular files of its own naming count; a link is never followed.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const int64_t bytes = static_cast<int64_t>(st.st_size);
        total += bytes;
        // The kept file counts towards the total but is no candidate, so older files make room for
        // it.
        if (entry.path().string() != keep) {
            kept.push_back({entry.path().string(), bytes,
                            int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec});
        }
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        // Equal times fall back to the path, which keeps the order of removal definite.
        return a.modifiedNs != b.modifiedNs ? a.modifiedNs < b.modifiedNs : a.path < b.path;
    });
    std::vector<std::string> removed;
    for (const Kept& k : kept) {
        // Files of 3, 2 and 2 bytes, oldest first, under a limit of 4: removing the first brings 7
        // down to 4 and the loop ends.
        if (total <= limitBytes) break;
        // A file that cannot be removed stays in the total, so the next oldest goes in its place.
        if (::unlink(k.path.c_str()) != 0) continue;
        ::unlink((k.path + ".marks").c_str());
        total -= k.bytes;
        removed.push_back(k.path);
    }
    return removed;
}
