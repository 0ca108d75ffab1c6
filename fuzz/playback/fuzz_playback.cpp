// libFuzzer entry point for recordings as the dashboard opens them: the input is a file (in
// memory, through memfd) read as a capture, indexed, read again from every checkpoint and
// exported as CSV; the same bytes are read as a marks file's lines. Nothing may crash, hang
// or assert; every record must lie inside the file, and a checkpoint's record must read back
// at its offset with its time, also from a reader that has read nothing before (as the
// player's and the export's have not).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/diag.h"
#include "comm/capture_export.h"
#include "comm/capture_index.h"
#include "comm/marks_file.h"
#include "platform/seekable_capture.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void FailOnAssertion(const char* text, std::size_t) {
    Check(std::strstr(text, "ASSERTION FAILED") == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    SetTraceWriter(&FailOnAssertion);
    const int fd = ::memfd_create("capture", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && ::write(fd, data, size) != static_cast<ssize_t>(size)) {
        ::close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    SeekableCapture capture;
    if (capture.Open(path)) {
        CaptureIndex index;
        std::string error;
        if (index.Build(capture, {}, error)) {
            Check(index.records() > 0 && index.lastNs() >= index.firstNs());
            for (const CaptureIndex::Checkpoint& checkpoint : index.checkpoints()) {
                Check(checkpoint.offset < size);
                Check(capture.Seek(checkpoint.offset));
                CaptureRecordAt record;
                Check(capture.Read(record) == SeekableCapture::kRecord);
                Check(record.offset == checkpoint.offset);
                Check(record.count <= size);
            }
            SeekableCapture fresh;
            CaptureRecordAt first;
            CaptureRecordAt again;
            const uint64_t last = index.checkpoints().back().offset;
            Check(fresh.Open(path) && fresh.Seek(last));
            Check(fresh.Read(first) == SeekableCapture::kRecord && first.offset == last);
            Check(capture.Seek(last) && capture.Read(again) == SeekableCapture::kRecord);
            Check(first.count == again.count && first.unixTimeNs == again.unixTimeNs &&
                  std::memcmp(first.bytes, again.bytes, first.count) == 0);
            // The export writes beside its target and renames: a folder of its own.
            std::string message;
            char folder[] = "/tmp/orvane-fuzz-XXXXXX";
            if (::mkdtemp(folder) != nullptr) {
                const std::string target = std::string(folder) + "/range.csv";
                ExportCaptureRange(path, index, {index.firstNs(), index.lastNs()},
                                   ExportFormat::kCsv, target, message);
                ::unlink(target.c_str());
                ::rmdir(folder);
            }
        }
    }

    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        Mark mark;
        if (ParseMarkLine(text.substr(0, end), mark)) {
            Mark again;
            Check(ParseMarkLine(FormatMarkLine(mark), again));
            Check(again.unixTimeNs == mark.unixTimeNs && again.kind == mark.kind);
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    ::close(fd);
    return 0;
}
