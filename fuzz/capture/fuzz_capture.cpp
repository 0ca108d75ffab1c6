// libFuzzer entry point for the capture reader: any bytes as a capture file, opened both as a
// path names it and behind the few bytes decode takes out first to tell a capture from raw
// bytes. Both readings must give the same records and the same ending; every record's time
// must be a nanosecond count from 1970 and its bytes must be there; the records go through
// the dashboard link as decode feeds them. The seeds are in corpus/ (make_corpus.py).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/diag.h"
#include "link/dash_link.h"
#include "link/dash_sink.h"
#include "platform/capture_file.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void FailOnAssertion(const char* text, std::size_t) {
    Check(std::strstr(text, "ASSERTION FAILED") == nullptr);
}

struct Reading {
    bool opened = false;
    CaptureReader::Next end = CaptureReader::kError;
    uint64_t records = 0;
    uint64_t digest = 1469598103934665603ull;
};

void Mix(Reading& reading, uint64_t value) {
    reading.digest = (reading.digest ^ value) * 1099511628211ull;
}

// Reads every record of `data`, with the first `sniffed` bytes handed over separately.
Reading Read(const uint8_t* data, std::size_t size, std::size_t sniffed, DashLink* link) {
    Reading reading;
    // A file with a descriptor, as decode and replay read: a memory file.
    const int fd = ::memfd_create("capture", MFD_CLOEXEC);
    Check(fd >= 0);
    Check(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
    Check(::lseek(fd, 0, SEEK_SET) == 0);
    FILE* in = ::fdopen(fd, "rb");
    Check(in != nullptr);
    uint8_t first[4] = {};
    Check(::read(fd, first, sniffed) == static_cast<ssize_t>(sniffed));
    const std::size_t got = sniffed;
    {
        CaptureReader reader;
        reading.opened = reader.Open(in, first, got);
        if (!reading.opened) Check(!reader.message().empty());
        CaptureRecord record;
        while (reading.opened && (reading.end = reader.Read(record)) == CaptureReader::kRecord) {
            Check(record.unixTimeNs >= 0);
            Check(record.count == 0 || record.bytes != nullptr);
            ++reading.records;
            Mix(reading, static_cast<uint64_t>(record.unixTimeNs));
            Mix(reading, record.count);
            Mix(reading, record.originalCount);
            for (uint32_t i = 0; i < record.count; ++i) Mix(reading, record.bytes[i]);
            if (link != nullptr) {
                link->NoteRead(record.count);
                link->RxProcessBytes(static_cast<int>(record.count), record.bytes);
            }
        }
        if (reading.opened && reading.end != CaptureReader::kEnd) {
            Check(!reader.message().empty());
        }
    }
    std::fclose(in);
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    SetTraceWriter(&FailOnAssertion);
    NullSink sink;
    DashLink link(sink);
    link.ResetStats();
    const Reading whole = Read(data, size, 0, &link);
    const Reading sniffed = Read(data, size, size < 4 ? size : 4, nullptr);
    Check(whole.opened == sniffed.opened);
    Check(whole.end == sniffed.end);
    Check(whole.records == sniffed.records);
    Check(whole.digest == sniffed.digest);
    Check(link.Stat(kStatRxOk) <= link.Stat(kStatRxAttn));
    return 0;
}
