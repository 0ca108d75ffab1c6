// The overview's rows as people and scripts read them: the words of each column, one text
// table for a terminal, and one JSON object per robot for scripts (`orvane-tool robots`). The
// Robots window shows the same words. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "robots/robot_board.h"

// "online", "silent" (stale: nothing heard for a while), "offline".
const char* RobotLinkWord(RobotLink link);
// "critical", "warning", "offline", "ok".
const char* RobotRankWord(RobotRank rank);
// "4 s", "3 min", "2 h", "5 d": whole units, rounded down.
std::string SpanText(int64_t ns);
// "online 3 min", "offline 12 s"; "silent" alone while the time is not known.
std::string RobotLinkText(const RobotRow& row);
// "12.1 V", "—" before the first packet.
std::string BatteryText(const RobotRow& row);
// "73.8", "—" while not known.
std::string FramesText(const RobotRow& row);
// "3", "—" while not known.
std::string LostText(const RobotRow& row);
// "critical: Battery critical (Battery below 10.5 V: stop and change it)", "" without one.
std::string AlarmText(const RobotRow& row);
// "0.0 s", "12 s", "—" before the first read.
std::string SinceReadText(const RobotRow& row);

// The table `orvane-tool robots` prints: a header and one line per row.
std::string FormatRobotTable(const std::vector<RobotRow>& rows);
// {"name":"1234","team":1234,"channel":7,"rank":"critical","link":"online","link_for_s":12.5,
//  "state":"receiving","battery_volts":10.2,"battery_trend":[12.4,...,null],"frames_per_s":
//  73.8,"lost_or_damaged_per_min":0,"alarm":{"severity":"critical","id":"battery-critical",
//  "name":"Battery critical","message":"..."},"active_alarms":1,"since_read_s":0.02,
//  "reads_lost":0,"malformed_statuses":0}: unknown numbers and a missing alarm are null.
std::string RobotJson(const RobotRow& row);

// Rows whose name, team, link, state or alarm holds `filter` (ignoring case); all for "".
std::vector<RobotRow> FilterRows(const std::vector<RobotRow>& rows, const std::string& filter);
bool RowMatches(const RobotRow& row, const std::string& filter);
