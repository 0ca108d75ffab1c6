// A stretch of a recording written out: as a capture of its own (the records of the stretch,
// as recorded) or as `orvane-tool decode --csv` writes it (one row per packet accepted in the
// stretch, exactly the rows the decode of the whole capture has for it: times from the
// capture's first record, the packet count and stream offset of the whole). The rows come
// from a link started at the index's checkpoint before the stretch, so a stretch at the end of
// a long capture costs no more than one at its start.
//
// The new file is written beside the target under a hidden name and renamed into place once
// whole, so a failed export leaves no half file. A target that is a symbolic link keeps it:
// the file it leads to is replaced. No Qt; any thread; reads the capture through its own
// reader.
#pragma once

#include <cstdint>
#include <string>

#include "comm/capture_index.h"

enum class ExportFormat { kCapture, kCsv };

struct ExportRange {
    int64_t fromNs;  // records with times in [fromNs, toNs], on the index's clock
    int64_t toNs;
};

// Writes the stretch of `capturePath` (indexed as `index`) to `outPath`. Returns 0, or an
// errno value with `message` saying what failed in words. `written` (may be null) gets the
// records (capture) or rows (CSV) written.
int ExportCaptureRange(const std::string& capturePath, const CaptureIndex& index, ExportRange range,
                       ExportFormat format, const std::string& outPath, std::string& message,
                       uint64_t* written = nullptr);
