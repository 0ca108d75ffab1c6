#include "session/link_status.h"

#include <algorithm>
#include <cstdio>

#include "base/error_text.h"

namespace {

constexpr int64_t kMinuteNs = 60 * kSecondNs;

std::string OneLine(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        // Without the cast, where char is signed, the bytes of a UTF-8 character would compare
        // below 0x20 and each turn into '?'.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return line;
}

}  // namespace

bool IsStale(PortState state, int64_t lastAcceptNs, int64_t nowNs, int64_t staleAfterNs) {
    if (state != PortState::kOpen || lastAcceptNs < 0) return true;
    // The limit itself is stale: with 1 s allowed, a packet exactly 1 s old already counts as too
    // old.
    return nowNs - lastAcceptNs >= staleAfterNs;
}

int64_t NewestPacketTimeNs(const PacketHistory& history) {
    const uint64_t count = history.Count();
    PacketHistory::Entry newest;
    if (count == 0 || !history.Read(count - 1, newest)) return -1;
    return newest.timeNs;
}

double FramesInLastSecond(const PacketHistory& history, int64_t nowNs) {
    const uint64_t count = history.Count();
    const uint64_t oldest = history.Oldest();
    int packets = 0;
    // Newest first; at the line rate that is some 74 packets to look at.
    for (uint64_t i = count; i > oldest; --i) {
        // i is one past the entry read, so the unsigned index never wraps below zero, even with an
        // empty history.
        PacketHistory::Entry entry;
        if (!history.Read(i - 1, entry)) break;
        // A packet exactly one second old is outside the window. Stopping here relies on entries
        // being in time order; those later than nowNs are passed over, not counted.
        if (entry.timeNs <= nowNs - kSecondNs) break;
        if (entry.timeNs <= nowNs) ++packets;
    }
    return packets;
}

LinkMeter::Sample LinkMeter::Take(const DashLink& link, int64_t nowNs) {
    return {nowNs, link.Stat(kStatRxOk), link.Stat(kStatBadCk), link.StreamRunts(),
            link.Stat(kStatWrongPkt)};
}

void LinkMeter::Start(const Sample& first) {
    m_figures.Reset();
    Add(first);
}

void LinkMeter::Add(const Sample& sample) {
    m_figures.Add(sample.timeNs, {sample.rxOk, sample.badCk, sample.runt, sample.wrongSeq});
}

double LinkMeter::RatePerSecond(int32_t LinkCounters::*counter) const {
    return m_figures.RatePerSecond(counter, kMinuteNs);
}

int LinkMeter::DamagedLastMinute() const {
    return static_cast<int>(m_figures.Increase(&LinkCounters::badCk, kMinuteNs) +
                            m_figures.Increase(&LinkCounters::runt, kMinuteNs));
}

int LinkMeter::GapsLastMinute() const {
    return static_cast<int>(m_figures.Increase(&LinkCounters::wrongSeq, kMinuteNs));
}

std::string RecordingSuffix(const std::string& path, int64_t forNs) {
    if (path.empty()) return std::string();
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    std::string name = path.substr(path.rfind('/') + 1);
    // A file named just ".pcap" keeps its name, which would otherwise be empty.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".pcap") == 0)
        name.resize(name.size() - 5);
    const long long seconds = std::max<int64_t>(forNs, 0) / kSecondNs;
    char duration[32];
    // Hours are not wrapped at a day: 93784 s reads 26:03:04.
    std::snprintf(duration, sizeof duration, "%02lld:%02lld:%02lld", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return " \u00b7 \u25cf REC " + OneLine(name) + " " + duration;
}

std::string StatusLineText(const StatusLine& status) {
    char state[160];
    switch (status.state) {
        case PortState::kOpen:
            if (status.stale) {
                std::snprintf(state, sizeof state, "open, no data for %lld s",
                              static_cast<long long>(status.quietForNs / kSecondNs));
            } else {
                std::snprintf(state, sizeof state, "receiving");
            }
            break;
        case PortState::kLost:
            std::snprintf(state, sizeof state, "device lost, reconnecting");
            break;
        case PortState::kClosed:
            std::snprintf(state, sizeof state, "closed");
            break;
        case PortState::kFailed: {
            char buf[128];
            const char* reason = SystemErrorText(status.error, buf, sizeof buf);
            if (reason != nullptr) {
                std::snprintf(state, sizeof state, "failed: %s", reason);
            } else {
                std::snprintf(state, sizeof state, "failed: error #%d", status.error);
            }
            break;
        }
    }
    std::string text;
    if (status.comPort > 0) {
        text = "COM" + std::to_string(status.comPort);
        if (!status.device.empty()) text += " \u2192 " + OneLine(status.device);
        text += " \u00b7 ";
    }
    text += state;
    char figures[96];
    // With 2 damaged and 3 gaps the line reads "5 lost or damaged/min".
    const int damaged = status.damagedLastMinute + status.gapsLastMinute;
    std::snprintf(figures, sizeof figures, " \u00b7 %.1f frames/s \u00b7 %d %s/min",
                  status.framesPerSecond, damaged,
                  status.gapsLastMinute > 0 ? "lost or damaged" : "damaged");
    text += figures;
    return text + RecordingSuffix(status.recording, status.recordingForNs);
}
