// libFuzzer entry point for what a remote viewer reads from a broker: any bytes as a reads
// message, a status payload and a topic. A reads message that decodes must encode back to the
// same bytes (as version 2, with its session); a status must come out as one of its kinds with
// a bounded state; a topic the viewer takes a name from must be the one that name makes; a
// hostile sequence number must never wrap the viewer's counts, nor a hostile stamp or session
// upset its checks; and nothing may crash, read out of bounds or assert.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "comm/remote_checks.h"
#include "comm/remote_payload.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    ReadsMessage read;
    if (DecodeReadsMessage(data, size, read) == ReadsError::kNone) {
        const bool first = data[0] == 1;
        const std::size_t header = first ? kReadsHeaderSizeV1 : kReadsHeaderSize;
        Check(read.count == size - header && read.count <= kMaxReadBytes);
        Check(!first || read.session == 0);
        std::vector<uint8_t> again;
        EncodeReadsMessage(read.unixTimeNs, read.sequence, read.session, read.bytes, read.count,
                           again);
        Check(again.size() == kReadsHeaderSize + read.count &&
              std::memcmp(again.data() + 4, data + 4, 16) == 0 &&
              std::memcmp(again.data() + kReadsHeaderSize, data + header, read.count) == 0);
        if (!first) Check(std::memcmp(again.data(), data, size) == 0);
        // The same sequence twice, then its neighbours: a restart and plain counting.
        SequenceTracker tracker;
        tracker.Note(read.sequence);
        tracker.Note(read.sequence);
        tracker.Note(read.sequence / 2);
        tracker.Note(read.sequence);
        Check(tracker.restarts() >= 1 && tracker.gaps() <= 1);
        // A stamp the checks pass on is the stamp or lies within the stream's own clock.
        StampCheck stamps;
        bool replaced = false;
        const int64_t now = 1750000000000000000;
        const int64_t kept = stamps.Check(read.unixTimeNs, now, 1000, replaced);
        Check(replaced ? kept == now : kept == read.unixTimeNs);
        Check(kept >= 0);
        PublisherSessions sessions;
        Check(sessions.Note(read.session, 0));
        sessions.Note(read.session ^ 1, 1);
        sessions.Note(read.session, 2);
    }

    std::string state;
    const StatusKind kind = ParseStatusPayload(data, size, state);
    Check(kind == StatusKind::kOnline || state.empty());
    Check(state.size() <= 256);
    Check((kind == StatusKind::kCleared) == (size == 0));

    const std::string_view topic(reinterpret_cast<const char*>(data), size);
    for (const char* leaf : {kReadsLeaf, kPacketsLeaf, kStatusLeaf}) {
        std::string name;
        if (RemoteNameOfTopic(topic, leaf, name)) {
            Check(IsValidRemoteName(name));
            Check(RemoteTopic(name, leaf) == topic);
        }
    }
    return 0;
}
