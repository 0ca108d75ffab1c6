#include "robots/robot_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "comm/remote_payload.h"

namespace {

constexpr char kNone[] = "\xE2\x80\x94";  // an em dash: nothing known
constexpr int64_t kSecondNs = 1'000'000'000;

std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void AppendNumberOrNull(bool known, double value, int decimals, std::string& out) {
    out += known ? Fixed(value, decimals) : "null";
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Pads `text` to `width` columns (UTF-8 characters, not bytes).
std::string Pad(const std::string& text, std::size_t width) {
    std::size_t columns = 0;
    for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns >= width ? text + ' ' : text + std::string(width - columns, ' ');
}

std::string PadLeft(const std::string& text, std::size_t width) {
    std::size_t columns = 0;
    for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns >= width ? text : std::string(width - columns, ' ') + text;
}

}  // namespace

const char* RobotLinkWord(RobotLink link) {
    switch (link) {
        case RobotLink::kOnline:
            return "online";
        case RobotLink::kStale:
            return "silent";
        case RobotLink::kOffline:
            return "offline";
    }
    return "silent";
}

const char* RobotRankWord(RobotRank rank) {
    switch (rank) {
        case RobotRank::kCritical:
            return "critical";
        case RobotRank::kWarning:
            return "warning";
        case RobotRank::kOffline:
            return "offline";
        case RobotRank::kOk:
            return "ok";
    }
    return "ok";
}

std::string SpanText(int64_t ns) {
    const int64_t s = std::max<int64_t>(ns, 0) / kSecondNs;
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min";
    if (s < 86400) return std::to_string(s / 3600) + " h";
    return std::to_string(s / 86400) + " d";
}

std::string RobotLinkText(const RobotRow& row) {
    if (row.link == RobotLink::kStale && row.linkForNs <= 0) return RobotLinkWord(row.link);
    return std::string(RobotLinkWord(row.link)) + ' ' + SpanText(row.linkForNs);
}

std::string BatteryText(const RobotRow& row) {
    return row.batteryVolts < 0 ? kNone : Fixed(row.batteryVolts, 1) + " V";
}

std::string FramesText(const RobotRow& row) {
    return row.framesPerSecond < 0 ? kNone : Fixed(row.framesPerSecond, 1);
}

std::string LostText(const RobotRow& row) {
    return row.lostOrDamagedPerMinute < 0 ? kNone : Fixed(row.lostOrDamagedPerMinute, 0);
}

std::string AlarmText(const RobotRow& row) {
    if (!row.hasAlarm) return row.statusUnreadable ? "status unreadable" : "";
    std::string text = SeverityWord(row.alarmSeverity);
    text += ": " + row.alarmName;
    if (!row.alarmMessage.empty()) text += " (" + row.alarmMessage + ")";
    return text;
}

std::string SinceReadText(const RobotRow& row) {
    if (row.sinceReadNs < 0) return kNone;
    if (row.sinceReadNs < 10 * kSecondNs) return Fixed(double(row.sinceReadNs) / 1e9, 1) + " s";
    return SpanText(row.sinceReadNs);
}

std::string FormatRobotTable(const std::vector<RobotRow>& rows) {
    std::string out = Pad("ROBOT", 17) + PadLeft("TEAM", 5) + PadLeft("CH", 4) + "  " +
                      Pad("LINK", 16) + PadLeft("BATTERY", 8) + PadLeft("FRAMES/S", 10) +
                      PadLeft("LOST/MIN", 10) + PadLeft("LAST READ", 11) + "  ALARM\n";
    for (const RobotRow& row : rows) {
        out += Pad(row.name, 17);
        out += PadLeft(row.team >= 0 ? std::to_string(row.team) : kNone, 5);
        out += PadLeft(row.channel >= 0 ? std::to_string(row.channel) : kNone, 4);
        out += "  " + Pad(RobotLinkText(row), 16);
        out += PadLeft(BatteryText(row), 8);
        out += PadLeft(FramesText(row), 10);
        out += PadLeft(LostText(row), 10);
        out += PadLeft(SinceReadText(row), 11);
        const std::string alarm = AlarmText(row);
        if (!alarm.empty()) out += "  " + alarm;
        out += '\n';
    }
    return out;
}

std::string RobotJson(const RobotRow& row) {
    std::string out = "{\"name\":";
    AppendJsonString(row.name, out);
    out += ",\"team\":";
    out += row.team >= 0 ? std::to_string(row.team) : "null";
    out += ",\"channel\":";
    out += row.channel >= 0 ? std::to_string(row.channel) : "null";
    out += ",\"rank\":\"";
    out += RobotRankWord(row.rank);
    out += "\",\"link\":\"";
    out += RobotLinkWord(row.link);
    out += "\",\"link_for_s\":";
    out += Fixed(double(row.linkForNs) / 1e9, 1);
    out += ",\"state\":";
    AppendJsonString(row.publisherState, out);
    out += ",\"battery_volts\":";
    AppendNumberOrNull(row.batteryVolts >= 0, row.batteryVolts, 1, out);
    out += ",\"battery_trend\":[";
    for (std::size_t i = 0; i < row.batteryTrend.size(); ++i) {
        if (i != 0) out += ',';
        AppendNumberOrNull(row.batteryTrend[i] >= 0, row.batteryTrend[i], 1, out);
    }
    out += "],\"frames_per_s\":";
    AppendNumberOrNull(row.framesPerSecond >= 0, row.framesPerSecond, 1, out);
    out += ",\"lost_or_damaged_per_min\":";
    AppendNumberOrNull(row.lostOrDamagedPerMinute >= 0, row.lostOrDamagedPerMinute, 0, out);
    out += ",\"alarm\":";
    if (row.hasAlarm) {
        out += "{\"severity\":\"";
        out += SeverityWord(row.alarmSeverity);
        out += "\",\"id\":";
        AppendJsonString(row.alarmRuleId, out);
        out += ",\"name\":";
        AppendJsonString(row.alarmName, out);
        out += ",\"message\":";
        AppendJsonString(row.alarmMessage, out);
        out += '}';
    } else {
        out += "null";
    }
    out += ",\"active_alarms\":" + std::to_string(row.activeAlarms);
    out += ",\"since_read_s\":";
    AppendNumberOrNull(row.sinceReadNs >= 0, double(row.sinceReadNs) / 1e9, 2, out);
    out += ",\"reads_lost\":" + std::to_string(row.readsLost);
    out += ",\"malformed_statuses\":" + std::to_string(row.malformedStatuses);
    out += '}';
    return out;
}

bool RowMatches(const RobotRow& row, const std::string& filter) {
    if (filter.empty()) return true;
    const std::string wanted = Lower(filter);
    for (const std::string& field :
         {row.name, row.team >= 0 ? std::to_string(row.team) : std::string(),
          std::string(RobotLinkWord(row.link)), row.publisherState, AlarmText(row)}) {
        if (Lower(field).find(wanted) != std::string::npos) return true;
    }
    return false;
}

std::vector<RobotRow> FilterRows(const std::vector<RobotRow>& rows, const std::string& filter) {
    std::vector<RobotRow> kept;
    for (const RobotRow& row : rows) {
        if (RowMatches(row, filter)) kept.push_back(row);
    }
    return kept;
}
