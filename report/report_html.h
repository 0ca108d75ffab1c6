// The match report as one self-contained HTML page: the capture, the link, the battery, the
// alarms and every signal, with inline SVG pictures and inline styles; no script, no font or
// picture from anywhere else, laid out to print on A4 or Letter from any browser.
//
// Each figure's cell carries data-figure="NAME" (and each event data-time="SECONDS", the
// exact time since the capture's first record, as decode --csv's time column), so programs
// and tests can read the page as well as people. Pure function; any thread.
#pragma once

#include <string>

#include "report/match_figures.h"

std::string MatchReportHtml(const MatchFigures& figures);
