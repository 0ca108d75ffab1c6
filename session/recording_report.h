// The match report of a recording as the session's views make it (File > Match Report...):
// where it is written beside the recording, what it holds and how it is written. The views
// include this rather than the report's own header.
#pragma once

#include "report/match_report.h"
