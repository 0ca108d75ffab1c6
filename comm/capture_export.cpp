#include "comm/capture_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "comm/packet_csv.h"
#include "link/dash_sink.h"
#include "link/packet_feed.h"
#include "platform/capture_file.h"
#include "platform/file_replace.h"
#include "platform/seekable_capture.h"

namespace {

// ".<name>.exporting" in the target's folder: renamed over the target once it is whole.
std::string PartPath(const std::string& outPath) {
    const std::size_t slash = outPath.rfind('/');
    // The slash stays with the folder, so "/tmp/a.csv" gives "/tmp/.a.csv.exporting" and a bare
    // "a.csv" gives ".a.csv.exporting". Sharing the folder keeps both names on one file system, as
    // rename needs.
    const std::string folder = slash == std::string::npos ? "" : outPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
    return folder + "." + name + ".exporting";
}

// Walks the records of the stretch, from the checkpoint before it: `feed(record, timeNs,
// inside)` sees every record from there, `inside` true for those of the stretch.
template <typename Feed>
int WalkRange(SeekableCapture& capture, const CaptureIndex& index, ExportRange range,
              const CaptureIndex::Checkpoint& from, std::string& message, Feed&& feed) {
    if (!capture.Seek(from.offset)) {
        message = "the capture changed since it was opened";
        return EIO;
    }
    // The same clamp as in CaptureIndex::Build, seeded with the checkpoint's time, so a record
    // gets the time the index gave it: own times 5, 3, 7 become 5, 5, 7.
    int64_t floorNs = from.timeNs;
    CaptureRecordAt record;
    for (uint64_t r = from.record; r < index.records(); ++r) {
        if (capture.Read(record) != SeekableCapture::kRecord) {
            message = capture.message().empty() ? "the capture changed since it was opened"
                                                : capture.message();
            return EIO;
        }
        const int64_t timeNs = std::max(record.unixTimeNs, floorNs);
        floorNs = timeNs;
        // Held times do not go back, so once a record is past the end, no later one can be inside.
        if (timeNs > range.toNs) break;
        feed(record, timeNs, timeNs >= range.fromNs);
    }
    return 0;
}

int WriteCapture(SeekableCapture& capture, const CaptureIndex& index, ExportRange range,
                 const std::string& part, std::string& message, uint64_t& written) {
    CaptureWriter writer;
    int error = 0;
    if (!writer.Open(part, error)) {
        message = std::strerror(error);
        return error;
    }
    // Records need no link: the walk starts at the checkpoint just before the stretch.
    const CaptureIndex::Checkpoint& from = index.CheckpointFor(range.fromNs - 1);
    error = WalkRange(capture, index, range, from, message,
                      [&](const CaptureRecordAt& record, int64_t timeNs, bool inside) {
                          if (!inside) return;
                          writer.Write(record.bytes, record.count, timeNs);
                          ++written;
                      });
    int closeError = 0;
    // Close runs even after a failed walk; the walk's error came first and is the one kept.
    if (!writer.Close(closeError) && error == 0) {
        message = std::strerror(closeError);
        error = closeError;
    }
    return error;
}

int WriteCsv(SeekableCapture& capture, const CaptureIndex& index, ExportRange range,
             const std::string& part, std::string& message, uint64_t& written) {
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FILE* out = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (out == nullptr) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        message = std::strerror(error);
        return error;
    }
    // A link that shows nothing, started where the index saved it before the stretch; the
    // rows then count packets and bytes as the decode of the whole capture does.
    NullSink sink;
    DashLink link(sink);
    link.set_verbosity(2);
    // One less than the start, because records can share a time: with checkpoints at 10 and 20 and
    // a stretch from 20, asking for 19 picks the one at 10, so records at 20 lying just before the
    // second checkpoint are not missed.
    const CaptureIndex::Checkpoint& from = index.CheckpointFor(range.fromNs - 1);
    link.RestoreState(from.link);
    PacketFeed feed(link);
    // The feed's totals must come from the same checkpoint as the link's state, or packet numbers
    // and offsets would not match the bytes that follow.
    feed.Resume(from.link, static_cast<long long>(from.streamBytes),
                static_cast<long long>(from.accepted));
    auto csv = std::make_unique<CsvWriter>(out);
    csv->Header();
    int error = WalkRange(
        capture, index, range, from, message,
        [&](const CaptureRecordAt& record, int64_t timeNs, bool inside) {
            // The record's own time, as decode writes it; one without takes the
            // time it plays at.
            const int64_t at = record.unixTimeNs != kNoTime ? record.unixTimeNs : timeNs;
            link.NoteRead(record.count);
            feed.Feed(
                record.bytes, record.count,
                [&](const uint8_t* packet, long long number, long long offset) {
                    // Packets accepted before the stretch are decoded but get no row. A packet
                    // counts where it is accepted, so one begun in an earlier record and finished
                    // inside the stretch is written.
                    if (!inside) return;
                    csv->Row(packet, PacketPlace{number, offset, true, at - index.firstNs(), at});
                    ++written;
                });
        });
    // Cleared so that a leftover errno is not taken for the cause; EIO stands in when a failed
    // flush sets none. The value is read before fclose, which may change it.
    errno = 0;
    const bool flushed = csv->Flush();
    const int flushError = errno != 0 ? errno : EIO;
    if (std::fclose(out) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
        message = std::strerror(error);
    }
    if (!flushed && error == 0) {
        error = flushError;
        message = std::strerror(error);
    }
    return error;
}

}  // namespace

int ExportCaptureRange(const std::string& capturePath, const CaptureIndex& index, ExportRange range,
                       ExportFormat format, const std::string& outPath, std::string& message,
                       uint64_t* written) {
    uint64_t count = 0;
    if (written != nullptr) *written = 0;
    if (index.records() == 0 || range.toNs < range.fromNs) {
        message = "the range holds nothing";
        return EINVAL;
    }
    // A symbolic link stays: the file it leads to is what is written, as a settings save
    // does. Anything there but a regular file is no place for an export.
    std::string target;
    if (const int error = ResolveWriteTarget(outPath.c_str(), target); error != 0) {
        message = std::strerror(error);
        return error;
    }
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        message = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file";
        return error;
    }
    SeekableCapture capture;
    if (!capture.Open(capturePath)) {
        message = capture.message();
        return EIO;
    }
    const std::string part = PartPath(target);
    const int error = format == ExportFormat::kCapture
                          ? WriteCapture(capture, index, range, part, message, count)
                          : WriteCsv(capture, index, range, part, message, count);
    if (error == 0 && ::rename(part.c_str(), target.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(part.c_str());
        message = std::strerror(renameError);
        return renameError;
    }
    if (error != 0) {
        ::unlink(part.c_str());
        return error;
    }
    if (written != nullptr) *written = count;
    return 0;
}
