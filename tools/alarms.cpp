// orvane-tool alarms: runs a capture, or a live port, through the dashboard link and the
// alarm engine, with the capture's record times (or the reads' own) as the clock, and prints
// every alarm that fires or clears.
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alarms/alarm_monitor.h"
#include "base/diag.h"
#include "comm/port_open.h"
#include "platform/capture_file.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/text_codec.h"
#include "tools/rules_option.h"
#include "tools/stop_signal.h"
#include "tools/tool_verbs.h"

namespace {

// Kept apart from the failure statuses, so a script can tell a critical alarm from a run that went
// wrong.
constexpr int kExitCritical = 1;
constexpr int64_t kNsPerSecond = 1'000'000'000;

const OptionDef kOptions[] = {
    {"port", 0, "COMn|DEVICE",
     "watch a live port instead of a capture: COMn as the\n"
     "dashboard names it, or a device path; runs until\n"
     "SIGINT or SIGTERM"},
    {"rules", 0, "FILE",
     "the alarm rules (default: alarms.ini in the config\n"
     "folder, or the default rules when it does not exist)"},
    {"json", 0, nullptr,
     "one JSON object per event instead of a text line:\n"
     "  {\"event\":\"fired\",\"time\":12.5,\"utc\":\"...\",\n"
     "   \"rule\":\"battery-low\",\"name\":\"Battery low\",\n"
     "   \"value\":10.9,\"severity\":\"warning\",\n"
     "   \"message\":\"Battery below 11.0 V\"}\n"
     "  {\"event\":\"cleared\",...,\"value\":11.2,\n"
     "   \"severity\":\"warning\",\"duration\":3.25}"},
};

}  // namespace

const CommandDef kAlarmsCommand{
    "orvane-tool alarms", "CAPTURE | --port COMn|DEVICE",
    "Runs a capture (pcap, as 'orvane-tool record' and File > Record Stream... write\n"
    "it; '-' is standard input) through the dashboard link and the alarm rules, with\n"
    "the capture's record times as the clock, and prints every alarm that fires or\n"
    "clears: the time since the capture's first record, the UTC time, the event, the\n"
    "rule, the value and the severity, then the message (fired) or how long the alarm\n"
    "was active (cleared):\n"
    "  2.000000000 2024-05-01T18:04:07.000000000Z fired no-packet 2.000 critical "
    "No packet for 2 s\n"
    "  3.013000000 2024-05-01T18:04:08.013000000Z cleared no-packet 3.013 critical "
    "after 1.013000000 s\n"
    "Between two records the clock runs through every deadline of the rules, so a\n"
    "silence in the capture raises \"no packet\" when it would have live.\n"
    "With --port it reads the port as the dashboard does and prints each event as it\n"
    "happens, its time counted from the opening of the port.",
    kOptions,
    "Rules that cannot be read are named with their line on standard error; the\n"
    "others still apply.\n"
    "Exit status: 1 when a critical alarm fired, 0 when none did, 2 for a bad option,\n"
    "an unreadable capture, an unreadable rules file, or a port that cannot be opened\n"
    "or went away."};

namespace {

// Filled by ParseOptions. After it succeeds, either `capture` or `port` is set and the other is
// null; RunAlarms picks its path by testing `port`. The strings are borrowed, not owned.
struct AlarmsOptions {
    const char* rules = nullptr;  // null: the config folder's file
    bool json = false;
    const char* capture = nullptr;
    const char* port = nullptr;
};

// Returns -1 to go on, or an exit status of 0 or more at which the tool must stop. LoadRules
// follows the same convention.
int ParseOptions(int argc, char** argv, AlarmsOptions& options) {
    ParsedCommandLine parsed;
    if (int status = ParseCommandLine(kAlarmsCommand, argc, argv, parsed); status >= 0) {
        return status;
    }
    options.rules = parsed.Value("rules");
    options.json = parsed.Has("json");
    options.port = parsed.Value("port");
    // A port takes the place of the capture operand, so `--port COM3 run.pcap` is refused with
    // 'run.pcap' as the unexpected argument. The same number is the index of the first surplus
    // operand in the message below.
    const std::size_t wanted = options.port != nullptr ? 0 : 1;
    if (parsed.operands.size() < wanted) return UsageError(kAlarmsCommand, "no capture given");
    if (parsed.operands.size() > wanted) {
        return UsageError(kAlarmsCommand, "unexpected argument '%s'", parsed.operands[wanted]);
    }
    if (options.port == nullptr) options.capture = parsed.operands[0];
    return -1;
}

// The records of a capture, one read each.
class CaptureSource : public TimedReads {
  public:
    // Keeps the pointer, not a copy: the name must outlive the source, since Read still uses it in
    // its messages.
    explicit CaptureSource(const char* name) : m_name(name) {}

    // On failure the message is already printed and `status` holds the exit status; on success
    // `status` is left as it was.
    bool Open(int& status) {
        if (m_capture.Open(m_name)) return true;
        status = CommandFailure(kAlarmsCommand, "cannot read %s: %s", m_name,
                                m_capture.message().c_str());
        return false;
    }

    // The deadline is ignored because a capture never has to wait. This source therefore never
    // returns kIdle, and moving the clock through the silence between two records is left to the
    // loop.
    Next Read(TimedRead& read, int64_t) override {
        CaptureRecord record;
        switch (m_capture.Read(record)) {
            case CaptureReader::kRecord:
                // Counts whole records only. If the capture is cut after 7 of them, the warning
                // below names record 8.
                ++m_index;
                read = {record.bytes, record.count, record.unixTimeNs};
                return kRead;
            case CaptureReader::kEnd:
                return kEnd;
            case CaptureReader::kTruncated:
                // A cut capture ends the run like a complete one: the exit status still depends on
                // the alarms that fired.
                CommandWarning(kAlarmsCommand,
                               "%s ends inside record %llu; read up to the last whole record",
                               m_name, static_cast<unsigned long long>(m_index + 1));
                return kEnd;
            case CaptureReader::kError:
                break;
        }
        // The message is printed here, where the reader's text is at hand, and the status it
        // returns is dropped. RunAlarms turns kError into the exit status without printing again.
        CommandFailure(kAlarmsCommand, "cannot read %s: %s", m_name, m_capture.message().c_str());
        return kError;
    }

  private:
    const char* m_name;
    CaptureReader m_capture;
    unsigned long long m_index = 0;
};

// A live port's reads, handed over from its reader thread through a ring of fixed slots (the
// reader never waits on the loop; a loop that falls a whole ring behind loses reads, and
// says how many). Times are the wall clock as the reader's monotonic clock runs from the
// opening, so the deadlines the loop waits for and the reads' times are on one clock.
class PortReads : public TimedReads, public ReadReceiver {
  public:
    // Each slot holds a full read chunk inside the object, which makes the object large; WatchPort
    // puts it on the heap for that reason.
    static constexpr int kSlots = 256;
    // The longest single wait in Read, 100 ms, and so about the longest a stop signal goes
    // unnoticed while the port is silent.
    static constexpr int64_t kStopLookNs = 100'000'000;

    // The offset is taken once. If the system's wall clock is set while the port is watched,
    // neither the read times nor the deadlines jump with it.
    PortReads() : m_offsetNs(ClockNs(CLOCK_REALTIME) - ClockNs(CLOCK_MONOTONIC)) {}

    int64_t NowNs() const { return ClockNs(CLOCK_MONOTONIC) + m_offsetNs; }
    // Copies the reason out under the lock, since the reader thread writes it. `end` is filled
    // even when the source has not ended, and then means nothing.
    bool ended(SourceEnd& end) {
        std::lock_guard<std::mutex> lock(m_mutex);
        end = m_end;
        return m_ended;
    }
    // Takes no lock, so call it only once the source has been stopped and OnRead can no longer
    // run, as WatchPort does.
    uint64_t lost() const { return m_lost; }

    // Reader thread.
    void OnRead(const SourceRead& read) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // When the ring is full the newest read is dropped and the queued ones stay, so the
            // order of what the loop sees is kept. No wake-up is needed, as there is already
            // plenty to take.
            if (m_count == kSlots) {
                ++m_lost;
                return;
            }
            // The free slot after the newest read, wrapped around: with m_first at 250 and 10
            // reads queued it is 260 % 256 = 4.
            Slot& slot = m_slots[(m_first + m_count) % kSlots];
            // Bounds the copy to the slot's array; bytes beyond a full chunk would be cut off
            // rather than written past it.
            slot.count = std::min<uint32_t>(read.count, SerialSource::kReadChunk);
            std::copy(read.bytes, read.bytes + slot.count, slot.bytes);
            slot.timeNs = read.monotonicNs + m_offsetNs;
            ++m_count;
        }
        // Called after the lock is released, so the woken loop does not run straight into a held
        // mutex. One waiter exists, so notify_one is enough.
        m_changed.notify_one();
    }
    // Only sets the flag. Reads still in the ring stay there, and Read hands them out before it
    // reports the end.
    void OnSourceEnded(const SourceEnd& end) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
            m_end = end;
        }
        m_changed.notify_one();
    }

    // The loop's thread: the next read, kIdle at `untilNs`, kEnd at a stop signal, kError
    // when the port went away.
    Next Read(TimedRead& read, int64_t untilNs) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // Queued reads come before every other outcome, so data that arrived before the port
            // went away, or before a stop signal, still reaches the alarms.
            if (m_count > 0) {
                const Slot& slot = m_slots[m_first];
                // Copied out under the lock, because the reader may refill the slot as soon as it
                // is released. The pointer given to the caller is good until the next call of
                // Read.
                std::copy(slot.bytes, slot.bytes + slot.count, m_current);
                read = {m_current, slot.count, slot.timeNs};
                m_first = (m_first + 1) % kSlots;
                --m_count;
                return kRead;
            }
            // Tested before the stop flag: if both are set, the run ends as a port failure, not as
            // a normal stop.
            if (m_ended) return kError;
            if (StopRequested().load()) return kEnd;
            const int64_t now = NowNs();
            // An idle result carries no bytes, only the time. That time may be a little past
            // `untilNs`, as the wait can end late.
            if (untilNs != AlarmEngine::kNoDeadline && now >= untilNs) {
                read = {nullptr, 0, now};
                return kIdle;
            }
            // A stop signal cannot wake the wait: it is looked for a few times a second.
            const int64_t waitNs = std::min(
                kStopLookNs, untilNs == AlarmEngine::kNoDeadline ? kStopLookNs : untilNs - now);
            // The wait releases the mutex so that the reader can queue. A deadline 30 ms away
            // waits 30 ms, one 2 s away waits 100 ms; early or spurious wake-ups do no harm
            // because the loop tests everything again.
            m_changed.wait_for(lock, std::chrono::nanoseconds(waitNs));
        }
    }

  private:
    // The bytes are stored inline, so queueing a read on the reader thread allocates nothing.
    struct Slot {
        uint8_t bytes[SerialSource::kReadChunk];
        uint32_t count;
        int64_t timeNs;
    };

    // Read by both threads without the lock, which is sound because it never changes after
    // construction.
    const int64_t m_offsetNs;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Slot m_slots[kSlots];                         // guarded by m_mutex
    // The oldest queued read. Only this index and the count are kept; the place to write is worked
    // out from them.
    int m_first = 0;                              // guarded by m_mutex
    int m_count = 0;                              // guarded by m_mutex
    uint64_t m_lost = 0;                          // guarded by m_mutex
    bool m_ended = false;                         // guarded by m_mutex
    SourceEnd m_end;                              // guarded by m_mutex
    uint8_t m_current[SerialSource::kReadChunk];  // the loop's copy of the read it took
};

// "12.345000000": seconds to the nanosecond.
std::string Seconds(int64_t ns) {
    char text[40];
    // The sign is kept apart because the whole part may be zero: half a second before the start
    // must give "-0.500000000", and a whole part of 0 cannot carry the minus.
    const char* sign = ns < 0 ? "-" : "";
    // Negated as an unsigned number, because the lowest int64_t has no positive counterpart and
    // negating it directly would overflow.
    const uint64_t magnitude = ns < 0 ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
    std::snprintf(text, sizeof text, "%s%llu.%09llu", sign,
                  static_cast<unsigned long long>(magnitude / kNsPerSecond),
                  static_cast<unsigned long long>(magnitude % kNsPerSecond));
    return text;
}

// "2024-05-01T18:04:05.123456789Z".
std::string Utc(int64_t unixNs) {
    int64_t second = unixNs / kNsPerSecond;
    int64_t ns = unixNs % kNsPerSecond;
    // Division rounds towards zero, so times before 1970 leave a negative rest. For -1 ns, second
    // 0 and rest -1 become second -1 and 999999999, which prints as
    // 1969-12-31T23:59:59.999999999Z.
    if (ns < 0) {
        ns += kNsPerSecond;
        --second;
    }
    const time_t t = static_cast<time_t>(second);
    struct tm utc;
    char date[32] = "";
    if (::gmtime_r(&t, &utc) == nullptr ||
        std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
        // strftime leaves the buffer's contents unspecified when it returns 0, so it is emptied
        // before it is printed.
        date[0] = '\0';
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s.%09lldZ", date, static_cast<long long>(ns));
    return text;
}

// `text` as a JSON string: UTF-8 as it is, control characters escaped, and each byte that
// is not part of valid UTF-8 as U+FFFD, so the line is always valid JSON.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    // The header has no increment: each branch moves `i` by the number of bytes it used.
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else {
            // The first byte gives the length of the sequence. 0x80 to 0xC1 cannot start a valid
            // one and get 0: they are continuation bytes or the start of an overlong form.
            const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            const std::string piece = length != 0 ? text.substr(i, length) : std::string();
            // substr returns fewer bytes when the text ends inside a sequence, which the size test
            // catches.
            if (length != 0 && piece.size() == length && IsValidUtf8(piece)) {
                out += piece;
                i += length;
            } else {
                // Only one byte is skipped, so a valid character right after the damage survives:
                // E2 82 41 gives two U+FFFD and then "A".
                out += "\\ufffd";
                ++i;
            }
        }
    }
    return out + "\"";
}

// Message text on one line: control characters become spaces.
std::string OneLine(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Without the cast, a plain char that is signed would make every UTF-8 byte from 0x80 up
        // negative, and non-English messages would turn into spaces.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return out;
}

// Turns each alarm event into one line on standard output and remembers whether a critical one has
// fired, which decides the exit status at the end.
class EventPrinter {
  public:
    explicit EventPrinter(bool json) : m_json(json) {}

    bool criticalFired() const { return m_criticalFired; }

    // `e`, with its time counted from `startNs`.
    void Print(const AlarmEvent& e, int64_t startNs) {
        const bool fired = e.kind == AlarmEvent::Kind::kFired;
        // Stays set for the rest of the run: a critical alarm that clears again still counts, and
        // a clearing by itself never sets it.
        if (fired && e.severity == AlarmSeverity::kCritical) m_criticalFired = true;
        const AlarmRule& r = *e.rule;
        const std::string since = Seconds(e.timeNs - startNs);
        // Goes into the JSON without quotes, so the text made here has to be a valid JSON number.
        const std::string value = FormatAlarmValue(r, e.value);
        std::string line;
        if (m_json) {
            line = std::string("{\"event\":\"") + (fired ? "fired" : "cleared") +
                   "\",\"time\":" + since + ",\"utc\":\"" + Utc(e.timeNs) +
                   "\",\"rule\":" + JsonString(r.id) + ",\"name\":" + JsonString(r.name) +
                   ",\"value\":" + value + ",\"severity\":\"" + SeverityWord(e.severity) + "\"";
            line += fired ? ",\"message\":" + JsonString(r.message)
                          : ",\"duration\":" + Seconds(e.durationNs);
            line += "}\n";
        } else {
            // Fields are separated by single spaces, with the message last because it may hold
            // spaces itself. An empty message adds nothing, not even a trailing space.
            line = since + ' ' + Utc(e.timeNs) + (fired ? " fired " : " cleared ") + r.id + ' ' +
                   value + ' ' + SeverityWord(e.severity);
            if (!fired) {
                line += " after " + Seconds(e.durationNs) + " s";
            } else if (!r.message.empty()) {
                line += ' ' + OneLine(r.message);
            }
            line += '\n';
        }
        std::fputs(line.c_str(), stdout);
    }

  private:
    bool m_json;
    bool m_criticalFired = false;
};

// Trace copies of the link's lines are not part of this output.
void DiscardTrace(const char*, std::size_t) {}

}  // namespace

namespace {

// Watches the port until a stop signal or until the port goes away, and returns the exit status. A
// stop signal is the normal end here, so the status then depends on the alarms.
int WatchPort(const AlarmsOptions& options, std::vector<AlarmRule> rules) {
    // Installed before the port is opened, so a signal that arrives during the opening is noted
    // and ends the loop.
    InstallStopHandlers();
    PortOpening opening = OpenPort(options.port);
    if (opening.source == nullptr) {
        return CommandFailure(kAlarmsCommand, "cannot watch %s: %s", options.port,
                              DescribeFailure(opening).c_str());
    }
    SetTraceWriter(&DiscardTrace);
    // Each event goes out as it happens: a pipe would otherwise hold them back.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    EventPrinter printer(options.json);
    // The callback names `monitor` inside its own initializer. It holds only a reference, which is
    // valid to use once construction is done, so no event may fire from the constructor. The
    // printer is declared first and so outlives the monitor.
    AlarmMonitor monitor(std::move(rules),
                         [&](const AlarmEvent& e) { printer.Print(e, monitor.openedNs()); });
    auto reads = std::make_unique<PortReads>();
    SourceEnd startError;
    if (!opening.source->Start(*reads, startError)) {
        return CommandFailure(kAlarmsCommand, "cannot read %s: %s", options.port,
                              std::strerror(startError.error));
    }
    // Opened on the reads' own clock, so event times minus the opening time give a meaningful
    // difference.
    monitor.Open(reads->NowNs());
    const TimedReads::Next end = RunAlarmLoop(*reads, monitor);
    // Must come before the return: `reads` is declared after `opening` and is destroyed first, so
    // the source must no longer deliver to it. It also makes the count of lost reads final.
    opening.source->Stop();
    if (reads->lost() > 0) {
        CommandWarning(kAlarmsCommand, "%llu reads were lost: the events fell behind",
                       static_cast<unsigned long long>(reads->lost()));
    }
    // The events are flushed before a lost port is reported, so they are out ahead of that
    // message.
    if (std::fflush(stdout) != 0) return CommandFailure(kAlarmsCommand, "cannot write the output");
    SourceEnd ended;
    // A port that went away sets the failure status even if a critical alarm fired before.
    if (end == TimedReads::kError && reads->ended(ended)) {
        return CommandFailure(kAlarmsCommand, "%s (%s) stopped delivering: %s", options.port,
                              opening.device.c_str(),
                              ended.what.empty() ? "it went away" : ended.what.c_str());
    }
    return printer.criticalFired() ? kExitCritical : kExitOk;
}

}  // namespace

int RunAlarms(int argc, char** argv) {
    AlarmsOptions options;
    if (int status = ParseOptions(argc, argv, options); status >= 0) return status;
    std::vector<AlarmRule> rules;
    if (int status = LoadToolRules(kAlarmsCommand, options.rules, rules); status >= 0) {
        return status;
    }
    if (options.port != nullptr) return WatchPort(options, std::move(rules));

    CaptureSource capture(options.capture);
    if (int status = -1; !capture.Open(status)) return status;

    SetTraceWriter(&DiscardTrace);
    EventPrinter printer(options.json);
    // Times count from the opening, which is the first record's time.
    AlarmMonitor monitor(std::move(rules),
                         [&](const AlarmEvent& e) { printer.Print(e, monitor.openedNs()); });
    const TimedReads::Next end = RunAlarmLoop(capture, monitor);
    if (std::fflush(stdout) != 0) return CommandFailure(kAlarmsCommand, "cannot write the output");
    if (end == TimedReads::kError) return kExitFailure;
    return printer.criticalFired() ? kExitCritical : kExitOk;
}
