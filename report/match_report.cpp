#include "report/match_report.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file_replace.h"
#include "report/report_html.h"

bool WriteMatchReport(const std::string& capturePath, const std::string& htmlPath,
                      const MatchReportOptions& options, std::string& error) {
    auto figures = std::make_unique<MatchFigures>();
    if (!ComputeMatchFigures(capturePath, options, *figures, error)) return false;
    const std::string html = MatchReportHtml(*figures);
    if (UpdateFile(htmlPath.c_str(), [&](std::string_view) { return html; }) == 0) {
        error = "cannot write " + htmlPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string MatchReportPath(const std::string& capturePath) {
    for (const char* suffix : {".pcap", ".pcapng"}) {
        const std::size_t n = std::strlen(suffix);
        if (capturePath.size() > n && capturePath.compare(capturePath.size() - n, n, suffix) == 0) {
            return capturePath.substr(0, capturePath.size() - n) + ".html";
        }
    }
    return capturePath + ".html";
}
