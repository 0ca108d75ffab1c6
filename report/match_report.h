// The match report in one call: the figures of a capture (report/match_figures.h) written as
// one self-contained HTML page (report/report_html.h). What `orvane-tool report` runs, and
// what a window calls for the recording it has open. No Qt; blocks for the time one pass
// over the capture takes (an hour of stream: a fraction of a second), on any thread.
#pragma once

#include <string>

#include "report/match_figures.h"

// Writes the report of the capture at `capturePath` to `htmlPath`, replacing the file in one
// step (a reader sees the old report or the new one). True, or false with `error` set:
// "cannot read match.pcap: ..." or "cannot write match.html: ...".
bool WriteMatchReport(const std::string& capturePath, const std::string& htmlPath,
                      const MatchReportOptions& options, std::string& error);

// The report's name beside its capture: "match.pcap" -> "match.html"; any other name gets
// ".html" added.
std::string MatchReportPath(const std::string& capturePath);
